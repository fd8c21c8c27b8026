#!/usr/bin/env bash
# Installs everything lumaread needs to build, run and test on Debian 12.
# Safe to run again: apt skips what is already there.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev libqt5svg5
  # the same module for Qt 6 hosts (LUMAREAD_QT_MAJOR=6)
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-tools-dev-tools
  # TIFF, WebP and other formats Qt reads through plug-ins (the viewer tests
  # read them, and name the package when it is missing)
  qt5-image-formats-plugins qt6-image-formats-plugins
  # recognition; German beside English for the tests of the layer's languages,
  # Hebrew for the test of cuts in right-to-left lines
  tesseract-ocr tesseract-ocr-eng tesseract-ocr-deu tesseract-ocr-heb
  # the warm recogniser links Tesseract's library (without it every piece is
  # a run of the program)
  libtesseract-dev libleptonica-dev
  # the benchmarks write picture bombs with zlib
  zlib1g-dev
  # metric-compatible fonts so that font fitting measures like the named families do
  fontconfig fonts-liberation fonts-liberation2 fonts-crosextra-carlito
  fonts-crosextra-caladea fonts-dejavu-core
  # headless and real-window tests
  xvfb xauth
  # the screen reader test: a private session bus, the accessibility bus and
  # registry, the root window's bus address (xprop), keys (xdotool) and an
  # AT-SPI client (pyatspi for Debian's python3)
  dbus dbus-bin at-spi2-core x11-utils xdotool python3-pyatspi gir1.2-glib-2.0
  # the Debian package (dpkg-shlibdeps finds its library dependencies) and the
  # install test's check of the menu entry
  dpkg-dev desktop-file-utils
  # fuzzing and sanitizers
  clang libclang-rt-14-dev
)

exec "$(dirname "$0")/install-packages.sh" "${packages[@]}"
