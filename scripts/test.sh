#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test without a display:
# the normal build against Qt 5 and again against Qt 6 (build-qt6/), then the
# Qt 5 suite under AddressSanitizer and UBSan, the threading tests under
# ThreadSanitizer, and a bounded fuzz run of the TSV reader.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${LUMAREAD_JOBS:-$(nproc)}

scripts/install-deps.sh >&2

export QT_QPA_PLATFORM=offscreen
# A new warning fails the run: every build here makes warnings errors.
strict=-DCMAKE_COMPILE_WARNING_AS_ERROR=ON

echo "== build and test (Qt 5)" >&2
cmake -S . -B build "$strict" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMAREAD_QT_MAJOR=5 \
      -DLUMAREAD_BUILD_HOST=ON -DLUMAREAD_BUILD_BENCH=ON >/dev/null
cmake --build build -j"$jobs" >&2
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== build and test (Qt 6)" >&2
cmake -S . -B build-qt6 "$strict" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMAREAD_QT_MAJOR=6 \
      -DLUMAREAD_BUILD_HOST=ON -DLUMAREAD_BUILD_BENCH=ON >/dev/null
cmake --build build-qt6 -j"$jobs" >&2
ctest --test-dir build-qt6 --output-on-failure -j"$jobs"

if [ "${LUMAREAD_SKIP_SANITIZERS:-0}" != 1 ]; then
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer" >&2
  cmake -S . -B build-asan "$strict" -DCMAKE_BUILD_TYPE=Debug -DLUMAREAD_QT_MAJOR=5 -DLUMAREAD_SANITIZE=address,undefined \
        -DLUMAREAD_BUILD_HOST=ON -DLUMAREAD_BUILD_BENCH=OFF >/dev/null
  cmake --build build-asan -j"$jobs" >&2
  # intercept_tls_get_addr=0: up to GCC 13 the runtime's __tls_get_addr
  # interceptor takes some dynamic TLS blocks for an old glibc's and the
  # leak check's tracer then dies at exit ("Tracer caught signal 11",
  # no leak reported), now and then, more often on a loaded machine.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 \
  LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE slow

  echo "== ThreadSanitizer (threading tests)" >&2
  cmake -S . -B build-tsan "$strict" -DCMAKE_BUILD_TYPE=Debug -DLUMAREAD_QT_MAJOR=5 -DLUMAREAD_SANITIZE=thread \
        -DLUMAREAD_BUILD_HOST=ON -DLUMAREAD_BUILD_BENCH=OFF >/dev/null
  cmake --build build-tsan -j"$jobs" >&2
  TSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L threads
fi

if [ "${LUMAREAD_SKIP_FUZZ:-0}" != 1 ]; then
  echo "== fuzzing the TSV reader" >&2
  tests/engine/fuzz/run-fuzz.sh "${LUMAREAD_FUZZ_SECONDS:-30}"
fi
