#!/usr/bin/env bash
# Builds the machine, serial-bus and monitor tests with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs only the fuzz tests: a fixed number of damaged save files fed to the loader of a booted
# machine (also aimed at the IDE64 cartridge's chunk), damaged disk images through the image layer and a
# drive, and random monitor command lines; and the inputs the coverage-guided fuzz targets once failed on
# (tests/fuzz/regressions, see tools/fuzz.sh).
# Any sanitizer report aborts the run with a non-zero status. Every run boots the free ROMs and reads
# the media or the test programs: without the test data (README.md, "Test data") nothing is built and
# each run is named skipped, with the paths it looked for (cmake/testdata-gate.sh).
#   JOBS                              parallel compile jobs (default: all cores)
#   BRINVALE_STATE_FUZZ_ITERATIONS    damaged files to try (default here: 600)
#   BRINVALE_TESTDATA_DIR             the test data (default: the build's, ../shared/testdata)
#   BRINVALE_SKIP_LOG                 a file the skipped runs are added to, a line each
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
build=build-asan
# -O1 without debug information keeps the sanitizer build cheap enough to run on every CI pass.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1" -DBRINVALE_SANITIZE=ON \
  -DBRINVALE_BUILD_BENCH=OFF ${BRINVALE_TESTDATA_DIR:+-DBRINVALE_TESTDATA_DIR="$BRINVALE_TESTDATA_DIR"} >/dev/null
runs=("tests/test_machine StateFuzz.*:MonitorChipCommandsFuzz.*:Ide64StateFuzz.*"
      "tests/test_iec DiskFiles.MutatedTestDiskNeverHangsOrCrashes:DiskFiles.DamagedChainsEndWithAMessage:D1541Mount.MutatedImagesNeverCrashTheDrive"
      "tests/test_monitor MonitorFuzz.*"
      "tests/fuzz/test_fuzz_replay *ReplayWithoutFault*")
testdata=$(sed -n 's/^BRINVALE_TESTDATA_DIR:PATH=//p' "$build/CMakeCache.txt")
gate=0
said=$(sh cmake/testdata-gate.sh "$testdata/roms-free" "$testdata/media" "$testdata/testprogs" -- true) || gate=$?
if ((gate == 77)); then
  echo "The sanitized runs: $said"
  for run in "${runs[@]}"; do
    run=${run#tests/}
    echo "sanitized ${run%% *} [${run#* }]: ${said#skipped: test data not found: }" >>"${BRINVALE_SKIP_LOG:-/dev/null}"
  done
  exit 0
elif ((gate != 0)); then
  echo "$said" >&2
  exit "$gate"
fi
cmake --build "$build" --target test_machine test_iec test_monitor test_fuzz_replay -j"$jobs"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export BRINVALE_STATE_FUZZ_ITERATIONS=${BRINVALE_STATE_FUZZ_ITERATIONS:-600}
cd "$build"
for run in "${runs[@]}"; do
  "./${run%% *}" --gtest_filter="${run#* }"
done
