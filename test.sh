#!/usr/bin/env bash
# Builds Brinvale and runs every test:
#   1. the build in build/ (RelWithDebInfo, Ninja): the programs, every test binary, the benchmarks;
#   2. every CTest entry (arguments are passed on to ctest), and beside them the same entries once more
#      with the test data looked for where it is not, as a clone without the data meets them:
#      those that need it are skipped, naming the path, and every other one passes
#      (tools/check-clone.sh --build build; left out when arguments narrow the run);
#   3. from the start, at the lowest priority so that it takes only the cores the steps above leave
#      idle, and all of them once those are done: the sanitizer build in build-asan and its fuzz runs
#      (tools/sanitize-fuzz.sh).
# Whatever needs the test data (BRINVALE_TESTDATA_DIR, by default ../shared/testdata) and does not find
# it is skipped, never passed; the last lines list it with the paths it looked for. With
# BRINVALE_REQUIRE_TESTDATA set (.ci/run) a skip fails the run. Ends with the time each step took.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
jobs=$(nproc)
# Let a fresh clone in another folder reuse the compiler cache of an earlier one.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# A build folder made before keeps the generator it was made with.
export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}

# Each step's wall time, and the processor time of the processes it waited for (user and system,
# all cores added up); a step done beside others shows its own.
times=()
ticks=$(getconf CLK_TCK)
cpu_seconds() { awk -v ticks="$ticks" '{ printf "%d", ($16 + $17) / ticks }' /proc/$$/stat; }
started=$SECONDS
step_started=$SECONDS
step_cpu=$(cpu_seconds)
step_done() {
  local cpu
  cpu=$(cpu_seconds)
  times+=("$(printf '  %-46s %5d s %7d s' "$1" $((SECONDS - step_started)) $((cpu - step_cpu)))")
  step_started=$SECONDS
  step_cpu=$cpu
}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
skip_log=$PWD/build/testdata-skipped.txt
: >"$skip_log"
testdata=$(sed -n 's/^BRINVALE_TESTDATA_DIR:PATH=//p' build/CMakeCache.txt)
# The sanitizer build and runs start now, in a process group of their own (ended with the script),
# at the lowest priority: they take the cores the build and the entries leave idle, and all of them
# once those are done.
sanitizer_log=$PWD/build/sanitize-fuzz.log
sanitizer_started=$SECONDS
set -m
BRINVALE_TESTDATA_DIR=$testdata BRINVALE_SKIP_LOG=$skip_log JOBS=$jobs \
  nice -n 19 ./tools/sanitize-fuzz.sh >"$sanitizer_log" 2>&1 &
sanitizer=$!
set +m
clone_check=
trap 'kill -- -"$sanitizer" ${clone_check:+-"$clone_check"} 2>/dev/null || true' EXIT

cmake --build build -j"$jobs"
step_done "build"

status=0
# The clone-alone check runs beside the entries: its own are the quick ones without the data, which
# the longest entries with the data outlast.
clone_log=$PWD/build/check-clone.log
if (($# == 0)); then
  set -m
  JOBS=$jobs ./tools/check-clone.sh --build build >"$clone_log" 2>&1 &
  clone_check=$!
  set +m
fi
(
  cd build
  rm -f ctest-report.xml
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ctest --output-on-failure -j"$jobs" --output-junit ctest-report.xml "$@"
) || status=$?
step_done "CTest entries"

if (($# == 0)); then
  wait "$clone_check" || status=1
  clone_check=
  cat "$clone_log"
  step_done "the entries without the test data (beside them)"
fi

if wait "$sanitizer"; then
  tail -n 4 "$sanitizer_log"
else
  status=1
  tail -n 60 "$sanitizer_log"
  echo "The sanitized fuzz runs failed: $sanitizer_log" >&2
fi
step_done "waiting for the sanitizer build and runs"
sanitizer_wall=$((SECONDS - sanitizer_started))

./tools/testdata-skips.sh build/ctest-report.xml "$skip_log" || status=1
echo "Time taken (wall, processor):"
printf '%s\n' "${times[@]}"
echo "  (the processor time of the last step is the whole sanitizer build and runs, $sanitizer_wall s of wall)"
printf '  %-46s %5d s %7d s\n' "in all" $((SECONDS - started)) "$(cpu_seconds)"
exit "$status"
