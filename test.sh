#!/usr/bin/env bash
# Builds Brinvale and runs every test:
#   1. the build in build/ (RelWithDebInfo, Ninja): the programs, every test binary, the benchmarks;
#   2. every CTest entry (arguments are passed on to ctest), and beside them, at the lowest priority so
#      that it only takes the cores the entries leave idle, the sanitizer build in build-asan and its
#      fuzz runs (tools/sanitize-fuzz.sh);
#   3. the CTest entries once more with the test data's place pointed at an empty folder, as a clone
#      without the data meets them: those that need it are skipped, naming the path, and every other
#      one passes (tools/check-clone.sh --build build; left out when arguments narrow the run).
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

times=()
started=$SECONDS
step_started=$SECONDS
step_done() {
  times+=("$(printf '  %-44s %4d s' "$1" $((SECONDS - step_started)))")
  step_started=$SECONDS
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
trap 'kill -- -"$sanitizer" 2>/dev/null || true' EXIT

cmake --build build -j"$jobs"
step_done "build"

status=0
(
  cd build
  rm -f ctest-report.xml
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ctest --output-on-failure -j"$jobs" --output-junit ctest-report.xml "$@"
) || status=$?
step_done "CTest entries"

if (($# == 0)); then
  JOBS=$jobs ./tools/check-clone.sh --build build || status=1
  step_done "the same entries without the test data"
fi

if ! wait "$sanitizer"; then
  status=1
  tail -n 60 "$sanitizer_log"
  echo "The sanitized fuzz runs failed: $sanitizer_log" >&2
fi
times+=("$(printf '  %-44s %4d s' "sanitizer build and runs (beside the above)" $((SECONDS - sanitizer_started)))")
step_started=$SECONDS

./tools/testdata-skips.sh build/ctest-report.xml "$skip_log" || status=1
echo "Time taken:"
printf '%s\n' "${times[@]}"
printf '  %-44s %4d s\n' "in all" $((SECONDS - started))
exit "$status"
