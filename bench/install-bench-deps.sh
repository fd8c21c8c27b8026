#!/usr/bin/env bash
# Installs what only the benchmarks need on Debian 12, beside what
# scripts/install-deps.sh installs for the suite. Safe to run again.
#   bench_realscreens: an X server, the programs it photographs (xterm, GTK 3
#   through python3-gi, headless Chromium), xdotool to find their windows and
#   ImageMagick to take the pictures and draw desktop backgrounds.
set -euo pipefail

packages=(
  xvfb xauth xterm xdotool imagemagick
  python3 python3-gi gir1.2-gtk-3.0 chromium
  fonts-dejavu-core fonts-liberation
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
