#!/usr/bin/env bash
# Builds the Debian package of lumaread (module, viewer, host header) in
# build-package/ and prints the path of the .deb. Installs what is missing
# first. The package depends on Debian's Qt and Tesseract packages; install it
# with: apt-get install ./lumaread_<version>_<arch>.deb
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LUMAREAD_PACKAGE_BUILD_DIR:-$root/build-package}"

"$root/scripts/install-deps.sh"

echo "== building the package in $build" >&2
# The installed module folder links Debian's Tesseract, wherever this
# machine's lies.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
      -DLUMAREAD_BUILD_TESTS=OFF -DLUMAREAD_BUILD_BENCH=OFF -DLUMAREAD_BUILD_HOST=ON \
      -DLUMAREAD_INSTALL_TESSERACT=/usr/bin/tesseract >&2
cmake --build "$build" -j"$(nproc)" >&2
(cd "$build" && cpack -G DEB >&2)
ls "$build"/lumaread_*.deb
