#!/usr/bin/env bash
# Fuzzes the TSV reader for a bounded time: run-fuzz.sh [SECONDS] (default 60).
# Builds the libFuzzer target with AddressSanitizer and UBSan into
# build-fuzz/tsvreader/, replays the recorded regressions, then fuzzes from
# the seed corpus. Exits non-zero on a crash and copies every crashing input
# into tests/engine/fuzz/regressions/ so that it stays a regression fixture.
set -euo pipefail

seconds="${1:-60}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
work="$root/build-fuzz/tsvreader"
binary="$work/fuzz_tsvreader"
regressions="$here/regressions"

command -v clang++ >/dev/null || { echo "run-fuzz.sh: clang++ is missing (apt-get install clang libclang-rt-14-dev)" >&2; exit 2; }
mkdir -p "$work/corpus" "$work/artifacts"

# QT_FORCE_ASSERTS turns Qt's inline index checks (QList::at, ...) into
# aborts, so an out-of-range read is a crash even in Qt's inline code.
# shellcheck disable=SC2046
clang++ -std=c++17 -g -O1 -fPIC -Wall -Wextra \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer \
  -DQT_FORCE_ASSERTS -I"$root/src" $(pkg-config --cflags Qt5Core) \
  "$here/fuzz_tsvreader.cpp" "$root/src/engine/tsvreader.cpp" "$root/src/model/ocrresultnode.cpp" \
  $(pkg-config --libs Qt5Core) -o "$binary"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

keep_artifacts() {
  local found=0
  for f in "$work"/artifacts/*; do
    [ -f "$f" ] || continue
    cp "$f" "$regressions/"
    echo "run-fuzz.sh: kept $(basename "$f") in tests/engine/fuzz/regressions/" >&2
    rm -f "$f"
    found=1
  done
  return $found
}

# Inputs that once crashed must still read cleanly.
mapfile -t recorded < <(find "$regressions" -maxdepth 1 -type f ! -name 'README*' | sort)
if [ ${#recorded[@]} -gt 0 ]; then
  echo "== replaying ${#recorded[@]} regression input(s)"
  "$binary" "${recorded[@]}"
fi

echo "== fuzzing the TSV reader for ${seconds} s"
status=0
# The first folder collects new inputs (scratch); the seed corpus is only read.
"$binary" -max_total_time="$seconds" -timeout=10 -max_len=4096 \
  -dict="$here/tsv.dict" -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
  "$work/corpus" "$here/corpus" || status=$?

if ! keep_artifacts || [ "$status" -ne 0 ]; then
  echo "run-fuzz.sh: the fuzzer found a crash (exit $status)" >&2
  exit 1
fi
echo "== no crash in ${seconds} s"
