#!/usr/bin/env bash
# Installs what only the benchmarks need, beside scripts/install-deps.sh
# (which the suite needs and bench/run.sh does not run). Safe to run again:
# apt skips what is already there.
set -euo pipefail

packages=(
  # bench_scripts: the Tesseract languages of its pictures, and faces that
  # draw them (Noto Sans CJK; Noto Naskh Arabic, Noto Sans Devanagari, ...)
  tesseract-ocr-chi-sim tesseract-ocr-chi-tra tesseract-ocr-jpn tesseract-ocr-kor
  tesseract-ocr-rus tesseract-ocr-ell tesseract-ocr-ara tesseract-ocr-heb tesseract-ocr-hin
  fonts-noto-cjk fonts-noto-core
  # bench_realscreens: an X server, the programs it photographs (xterm, GTK 3
  # through python3-gi, headless Chromium), xdotool to find their windows and
  # ImageMagick to take the pictures and draw desktop backgrounds; bench_rows
  # takes its xterm screenshots with the same
  xvfb xauth xterm xdotool imagemagick
  python3 python3-gi gir1.2-gtk-3.0 chromium
  fonts-dejavu-core fonts-liberation
)

exec "$(dirname "$0")/../scripts/install-packages.sh" "${packages[@]}"
