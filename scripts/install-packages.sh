#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are not
# installed yet; the one installer of scripts/install-deps.sh and
# bench/install-bench-deps.sh. Safe to run again: what is there is skipped.
set -euo pipefail

missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  command -v fc-cache >/dev/null && fc-cache -f >/dev/null 2>&1 || true
fi
