#!/usr/bin/env bash
# Builds the Debian packages of lumaread and prints their paths
# (LUMAREAD_JOBS: parallel build jobs, default all CPUs):
#   lumaread       the module for Qt 5 hosts and the demo viewer
#   lumaread-dev   the host header and CMake package for Qt 5 hosts
#   lumaread-qt6   the module for Qt 6 hosts (/usr/lib/lumaread-qt6)
#   lumaread-qt6-dev  the host header and CMake package for Qt 6 hosts
# in build-package/ (Qt 5) and build-package-qt6/ (Qt 6), with Debian's
# build flags. Installs what is missing first. The packages depend on
# Debian's Qt and Tesseract packages and install side by side:
#   apt-get install ./lumaread_<version>_<arch>.deb ./lumaread-qt6_<version>_<arch>.deb
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LUMAREAD_PACKAGE_BUILD_DIR:-$root/build-package}"
jobs=${LUMAREAD_JOBS:-$(nproc)}

"$root/scripts/install-deps.sh"

# Hardening (all of it, bindnow included) and optimisation as Debian builds
# its packages.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

for qt in 5 6; do
  dir="$build"
  [ "$qt" = 6 ] && dir="$build-qt6"
  echo "== building the Qt $qt packages in $dir" >&2
  # The installed module folder links Debian's Tesseract, wherever this
  # machine's lies.
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DLUMAREAD_QT_MAJOR="$qt" \
        -DLUMAREAD_BUILD_TESTS=OFF -DLUMAREAD_BUILD_BENCH=OFF -DLUMAREAD_BUILD_HOST=ON \
        -DLUMAREAD_INSTALL_TESSERACT=/usr/bin/tesseract -DCMAKE_CXX_FLAGS="$cxxflags" \
        -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" \
        -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" >&2
  cmake --build "$dir" -j"$jobs" >&2
  rm -f "$dir"/*.deb
  (cd "$dir" && cpack -G DEB >&2)
  ls "$dir"/*.deb
done
