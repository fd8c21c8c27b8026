#!/usr/bin/env bash
# The suite's check that nothing of the users' pictures is left behind.
#   temp-folders.sh setup ROOT   empties ROOT (the test processes' own
#                                temporary folders) and notes the time
#   temp-folders.sh check ROOT   fails, naming them, when a lumaread* file or
#                                folder is left in ROOT's folders, or in the
#                                shared /tmp from this user since the setup
#                                (where recognitions fall back to)
set -u
mode=$1
root=$2
stamp="$root/.started"
case "$mode" in
  setup)
    mkdir -p "$root"
    find "$root" -mindepth 2 -maxdepth 2 -name 'lumaread*' -exec rm -rf {} + 2>/dev/null
    touch "$stamp"
    ;;
  check)
    left=$(find "$root" -mindepth 2 -maxdepth 2 -name 'lumaread*' 2>/dev/null)
    if [ -f "$stamp" ]; then
      left="$left
$(find /tmp -maxdepth 1 -name 'lumaread*' -user "$(id -u)" -newer "$stamp" 2>/dev/null)"
    fi
    left=$(printf '%s\n' "$left" | sed '/^$/d')
    if [ -n "$left" ]; then
      echo "left behind in the temporary folders:"
      printf '  %s\n' $left
      exit 1
    fi
    echo "nothing left behind in the temporary folders"
    ;;
esac
