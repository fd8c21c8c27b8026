#!/usr/bin/env bash
# Installs what is missing, builds the module and the viewer (progress on
# standard error), and prints the text of samples/sample.png, or of the
# pictures given. No display needed; LUMAREAD_BUILD_DIR picks another build
# folder than build/, LUMAREAD_QT_MAJOR=6 builds against Qt 6 (in build-qt6/
# unless LUMAREAD_BUILD_DIR says otherwise).
# Exit status as lumaread-viewer --print-text: 0 when every picture gave
# text, 1 when some gave none, 2 when some were rejected.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qt="${LUMAREAD_QT_MAJOR:-5}"
if [ "$qt" = 6 ]; then
  build="${LUMAREAD_BUILD_DIR:-$root/build-qt6}"
else
  build="${LUMAREAD_BUILD_DIR:-$root/build}"
fi

"$root/scripts/install-deps.sh" >&2

echo "== building in $build" >&2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMAREAD_QT_MAJOR="$qt" >&2
cmake --build "$build" -j"$(nproc)" --target lumaread-viewer >&2

if [ $# -eq 0 ]; then
  set -- "$root/samples/sample.png"
fi
echo "== text of $*" >&2
exec "$build/host/lumaread-viewer" --print-text "$@"
