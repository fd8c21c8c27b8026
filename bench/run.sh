#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench/) and runs every one of them:
# each executable named bench_* under build-bench/bench/. Prints one line per
# figure: name, median, min, max, unit and, where there is a reference, the
# ratio. Lines starting with # are context. Each program's whole output and
# its standard error (Tesseract's own chatter among it) go to
# build-bench/bench/logs/.
#
#   bench/run.sh            the full run (about 15 minutes, 3 of them the soak)
#   bench/run.sh --quick    fewer repetitions and a one-minute soak
#   bench/run.sh NAME...    only the benchmarks whose names contain NAME
#
# Environment: BENCH_REPS (repetitions of the Tesseract runs), SOAK_MINUTES,
# LUMAREAD_BENCH_BUILD (the build folder), LUMAREAD_QT_MAJOR (6: against Qt
# 6, in build-bench-qt6/ by default).
set -uo pipefail
cd "$(dirname "$0")/.."
qt=${LUMAREAD_QT_MAJOR:-5}
if [ "$qt" = 6 ]; then
  build=${LUMAREAD_BENCH_BUILD:-build-bench-qt6}
else
  build=${LUMAREAD_BENCH_BUILD:-build-bench}
fi

soak_minutes=${SOAK_MINUTES:-3}
filters=()
for arg in "$@"; do
  case "$arg" in
    --quick) export BENCH_REPS=${BENCH_REPS:-3}; soak_minutes=${SOAK_MINUTES:-1} ;;
    *) filters+=("$arg") ;;
  esac
done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi

bench/install-bench-deps.sh >&2 || { echo "installing what the benchmarks need failed" >&2; exit 2; }

echo "== building in $build (Release)" >&2
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLUMAREAD_QT_MAJOR="$qt" -DLUMAREAD_BUILD_BENCH=ON \
      -DLUMAREAD_BUILD_HOST=OFF >/dev/null || exit 2
targets=$(cmake --build "$build" --target help | grep -oE '\bbench_[A-Za-z0-9_]+' | sort -u)
# shellcheck disable=SC2086
cmake --build "$build" -j"$(nproc)" --target lumaread_sdk lumaread_resources $targets >/dev/null \
  || { echo "build failed" >&2; exit 2; }

logs="$build/bench/logs"
mkdir -p "$logs"
status=0
printf '%-52s %10s %10s %10s %-3s %s\n' name median min max unit ratio
while IFS= read -r exe; do
  name=$(basename "$exe")
  if [ ${#filters[@]} -gt 0 ]; then
    keep=0
    for f in "${filters[@]}"; do [[ "$name" == *"$f"* ]] && keep=1; done
    [ $keep = 1 ] || continue
  fi
  args=()
  case "$name" in
    bench_soak) args=(--minutes "$soak_minutes") ;;
    bench_sweep) args=(-silent) ;;
  esac
  echo "# == $name ${args[*]}"
  "$exe" "${args[@]}" 2>"$logs/$name.err" | tee "$logs/$name.out"
  rc=${PIPESTATUS[0]}
  if [ "$rc" != 0 ]; then
    echo "# $name FAILED (exit $rc); see $logs/$name.out and .err"
    status=1
  fi
done < <(find "$build/bench" -type f -executable -name 'bench_*' | sort)
exit $status
