#!/usr/bin/env bash
# Installs the packages scripts/package.sh made into a clean Debian 12 root
# and reads the sample there, as a user of a fresh machine would:
#   packaging/check-in-bookworm.sh ROOT
# ROOT: a folder made by `debootstrap --variant=minbase bookworm ROOT
# <the mirror apt uses here>` (made when missing). Needs root. Checks that
#   - lumaread, lumaread-qt6, lumaread-dev and lumaread-qt6-dev install side
#     by side with apt, pulling only what they depend on;
#   - lumaread-viewer --print-text reads the sample with the Qt 5 module;
#   - the Qt 6 build's viewer reads it with /usr/lib/lumaread-qt6;
#   - the Qt 5 viewer turns the Qt 6 module away with a message;
#   - the example host of docs/hosting.md (from a test build's
#     docs/example-host, or LUMAREAD_EXAMPLE_HOST_DIR) builds for Qt 5 and
#     for Qt 6 against the installed packages, each finding its own, and
#     reads the sample;
#   - both packages are removed without leaving files behind.
set -euo pipefail
root_dir=${1:?usage: check-in-bookworm.sh ROOT}
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
qt5_build="${LUMAREAD_PACKAGE_BUILD_DIR:-$source_dir/build-package}"
qt6_build="$qt5_build-qt6"
mirror=${LUMAREAD_DEBIAN_MIRROR:-http://deb.debian.org/debian}
example_dir=${LUMAREAD_EXAMPLE_HOST_DIR:-$source_dir/build/docs/example-host}

if [ ! -x "$root_dir/bin/sh" ]; then
  debootstrap --variant=minbase bookworm "$root_dir" "$mirror" >&2
fi
mount -t proc proc "$root_dir/proc"
trap 'umount "$root_dir/proc"' EXIT
cp /etc/resolv.conf "$root_dir/etc/resolv.conf"

in_root() { chroot "$root_dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }

mkdir -p "$root_dir/tmp/lumaread-check"
cp "$qt5_build"/*.deb "$qt6_build"/*.deb "$source_dir/samples/sample.png" "$root_dir/tmp/lumaread-check/"
cp "$qt6_build/host/lumaread-viewer" "$root_dir/tmp/lumaread-check/viewer-qt6"

debs=()
for deb in "$root_dir"/tmp/lumaread-check/*.deb; do
  debs+=("/tmp/lumaread-check/$(basename "$deb")")
done
[ ${#debs[@]} -eq 4 ] || { echo "expected the four packages, found: ${debs[*]}" >&2; exit 1; }
in_root apt-get update -qq >&2
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${debs[@]}" >&2
in_root dpkg-query -W -f='${Package} ${Version} ${Status}\n' lumaread lumaread-qt6 lumaread-dev lumaread-qt6-dev

expected="A sample page for lumaread"
echo "== Qt 5: lumaread-viewer --print-text"
out=$(in_root lumaread-viewer --print-text /tmp/lumaread-check/sample.png)
printf '%s\n' "$out"
[ "$(printf '%s\n' "$out" | head -1)" = "$expected" ]
echo "== Qt 6: the Qt 6 viewer with /usr/lib/lumaread-qt6"
out6=$(in_root /tmp/lumaread-check/viewer-qt6 --module /usr/lib/lumaread-qt6 --print-text /tmp/lumaread-check/sample.png)
[ "$out6" = "$out" ]
echo "same text"
echo "== Qt 5 viewer, Qt 6 module"
if refusal=$(in_root lumaread-viewer --module /usr/lib/lumaread-qt6 --print-text /tmp/lumaread-check/sample.png 2>&1); then
  echo "the Qt 6 module was not turned away" >&2
  exit 1
fi
printf '%s\n' "$refusal"
printf '%s\n' "$refusal" | grep -q "is built for Qt 6 and this program runs on Qt 5"

echo "== the example host, for Qt 5 and for Qt 6"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends cmake g++ make >&2
rm -rf "$root_dir/tmp/lumaread-check/example"
cp -r "$example_dir" "$root_dir/tmp/lumaread-check/example"
for qt in 5 6; do
  build=/tmp/lumaread-check/example-build-qt$qt
  in_root cmake -S /tmp/lumaread-check/example -B $build -DHOST_QT_MAJOR=$qt >&2
  grep "^lumaread_DIR" "$root_dir$build/CMakeCache.txt"
  in_root cmake --build $build >&2
  host_out=$(in_root env QT_QPA_PLATFORM=offscreen $build/example-host /tmp/lumaread-check/sample.png)
  [ "$host_out" = "$out" ]
  echo "Qt $qt example host: same text"
done

echo "== removing"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq lumaread lumaread-qt6 lumaread-dev lumaread-qt6-dev >&2
left=$(find "$root_dir/usr" -path '*lumaread*' | sed "s|^$root_dir||")
if [ -n "$left" ]; then
  echo "left behind: $left" >&2
  exit 1
fi
echo "nothing of lumaread left below /usr"
