#!/usr/bin/env bash
# Builds Brinvale, runs the fuzz tests under AddressSanitizer and UndefinedBehaviorSanitizer
# (tools/sanitize-fuzz.sh), then every CTest entry; arguments go to ctest. Whatever needs the test
# data (BRINVALE_TESTDATA_DIR; README.md, "Test data") and does not find it is skipped, never passed;
# the last lines list it with the paths it looked for. With BRINVALE_REQUIRE_TESTDATA set (.ci/run) a
# skip fails the run.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
jobs=$(nproc)
# Let a fresh clone in another folder reuse the compiler cache of an earlier one.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
skip_log=$PWD/build/testdata-skipped.txt
: >"$skip_log"
testdata=$(sed -n 's/^BRINVALE_TESTDATA_DIR:PATH=//p' build/CMakeCache.txt)
BRINVALE_TESTDATA_DIR=$testdata BRINVALE_SKIP_LOG=$skip_log JOBS=$jobs ./tools/sanitize-fuzz.sh
cd build
rm -f ctest-report.xml
status=0
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ctest --output-on-failure -j"$jobs" --output-junit ctest-report.xml \
  "$@" || status=$?
../tools/testdata-skips.sh ctest-report.xml "$skip_log" || status=1
exit "$status"
