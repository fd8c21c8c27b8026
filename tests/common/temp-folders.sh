#!/usr/bin/env bash
# The suite's check that nothing of the users' pictures is left behind.
#   temp-folders.sh setup ROOT   empties ROOT's folders (the test processes'
#                                own temporary and runtime folders) of
#                                lumaread* entries and makes the runtime
#                                folders private, as a runtime folder is
#   temp-folders.sh check ROOT   fails, naming them, when a lumaread* file or
#                                folder is left in ROOT's folders
# The shared /tmp is not looked at: other programs of this user (an open
# viewer, another checkout's tests) make and remove their entries there
# while the suite runs, and the suite's processes never go there but
# through the tests that give /tmp a folder of their own.
set -u
mode=$1
root=$2
case "$mode" in
  setup)
    mkdir -p "$root"
    find "$root" -mindepth 2 -maxdepth 2 -name 'lumaread*' -exec rm -rf {} + 2>/dev/null
    find "$root" -mindepth 1 -maxdepth 1 -type d -name '*.runtime' -exec chmod 0700 {} +
    ;;
  check)
    left=$(find "$root" -mindepth 2 -maxdepth 2 -name 'lumaread*' 2>/dev/null)
    if [ -n "$left" ]; then
      echo "left behind in the temporary folders:"
      printf '  %s\n' $left
      exit 1
    fi
    echo "nothing left behind in the temporary folders"
    ;;
esac
