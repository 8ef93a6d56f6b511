#!/usr/bin/env bash
# Builds Brinvale and runs every test:
#   1. the build in build/ (RelWithDebInfo, Ninja): the programs, every test binary, the benchmarks;
#   2. every CTest entry (arguments are passed on to ctest), and beside them the same entries once more
#      with the test data looked for where it is not, as a clone without the data meets them:
#      those that need it are skipped, naming the path, and every other one passes
#      (tools/check-clone.sh --build build), and the window check (tools/window-check.sh build: both
#      programs in a real X window; skipped, saying why, without Xvfb); both are left out when
#      arguments narrow the run;
#   3. from the start, at the lowest priority so that it takes only the cores the steps above leave
#      idle, and all of them once those are done: the sanitizer build in build-asan and its fuzz runs
#      (tools/sanitize-fuzz.sh).
# Whatever needs the test data (BRINVALE_TESTDATA_DIR, by default ../shared/testdata) or a tool and does
# not find it is skipped, never passed; the last lines list every skip (a CTest entry, a sanitized
# run, the window check, a case inside a test binary, from its GoogleTest report) with what it missed,
# and count them. With BRINVALE_REQUIRE_TESTDATA set (.ci/run) a skip fails the run. Ends with the
# time each step took.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
jobs=$(nproc)
# Let a fresh clone in another folder reuse the compiler cache of an earlier one.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# A build folder made before keeps the generator it was made with.
export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}

# Each step's wall time, and the processor time (user and system, all cores added up) of the step's
# own processes, whatever ran beside it: each step is a subshell (timed) that writes what its
# children took to build/times/<step> when they are done.
mkdir -p build/times
rm -f build/times/*
ticks=$(getconf CLK_TCK)
started=$SECONDS
timed() {
  local name=$1 begun=$SECONDS status=0
  shift
  "$@" || status=$?
  awk -v ticks="$ticks" -v name="$name" -v wall=$((SECONDS - begun)) \
    '{ printf "  %-40s %5d s %7d s\n", name, wall, ($16 + $17) / ticks }' /proc/$BASHPID/stat >"build/times/$name"
  return "$status"
}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
skip_log=$PWD/build/testdata-skipped.txt
: >"$skip_log"
testdata=$(sed -n 's/^BRINVALE_TESTDATA_DIR:PATH=//p' build/CMakeCache.txt)
# The sanitizer build and runs start now, in a process group of their own (ended with the script),
# at the lowest priority: they take the cores the build and the entries leave idle, and all of them
# once those are done.
sanitizer_log=$PWD/build/sanitize-fuzz.log
set -m
(timed "3 sanitizer build and runs" env BRINVALE_TESTDATA_DIR="$testdata" BRINVALE_SKIP_LOG="$skip_log" \
  JOBS="$jobs" nice -n 19 ./tools/sanitize-fuzz.sh) >"$sanitizer_log" 2>&1 &
sanitizer=$!
set +m
clone_check=
window_check=
trap 'kill -- -"$sanitizer" ${clone_check:+-"$clone_check"} ${window_check:+-"$window_check"} 2>/dev/null || true' EXIT
# Back to the ordinary priority, a process and all below it (ninja starts each compiler in a process
# group of its own; renicing needs root: as another user the build stays low).
renice_tree() {
  local child
  renice -n 0 -p "$1" >/dev/null 2>&1 || return 0
  for child in $(pgrep -P "$1"); do renice_tree "$child"; done
}

(timed "1 build" cmake --build build -j"$jobs")

status=0
# The clone-alone check and the window check run beside the entries: the first's own are the quick
# ones without the data, and the second waits on its X servers most of its time; the longest entries
# with the data outlast both.
clone_log=$PWD/build/check-clone.log
window_log=$PWD/build/window-check.log
if (($# == 0)); then
  set -m
  (timed "2 the entries without the test data" env JOBS="$jobs" ./tools/check-clone.sh --build build) \
    >"$clone_log" 2>&1 &
  clone_check=$!
  (timed "2 the window check" env BRINVALE_SKIP_LOG="$skip_log" ./tools/window-check.sh build) >"$window_log" 2>&1 &
  window_check=$!
  set +m
fi
# CTest counts a test binary whose cases skipped as passed: each binary writes a GoogleTest report of
# its own cases into build/gtest-reports, where the list at the end finds the skipped ones.
rm -f build/ctest-report.xml
rm -rf build/gtest-reports
(timed "2 CTest entries" env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
  GTEST_OUTPUT="xml:$PWD/build/gtest-reports/" \
  ctest --test-dir build --output-on-failure -j"$jobs" --output-junit "$PWD/build/ctest-report.xml" "$@") || status=$?

if (($# == 0)); then
  wait "$clone_check" || status=1
  clone_check=
  cat "$clone_log"
  wait "$window_check" || status=1
  window_check=
  cat "$window_log"
fi

# Nothing is left for the sanitizer build to yield to.
renice_tree "$sanitizer"
if wait "$sanitizer"; then
  tail -n 4 "$sanitizer_log"
else
  status=1
  tail -n 60 "$sanitizer_log"
  echo "The sanitized fuzz runs failed: $sanitizer_log" >&2
fi

./tools/testdata-skips.sh build/ctest-report.xml "$skip_log" build/gtest-reports || status=1
echo "Time taken (wall, processor; the steps 2 ran side by side, step 3 beside 1 and 2):"
cat build/times/*
awk -v ticks="$ticks" -v wall=$((SECONDS - started)) \
  '{ printf "  %-40s %5d s %7d s\n", "in all", wall, ($16 + $17) / ticks }' /proc/$$/stat
exit "$status"
