#!/usr/bin/env bash
# Builds the machine, serial-bus, monitor and video tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs only the fuzz tests: a fixed number of damaged save files fed to
# the loader of a booted machine (also aimed at the IDE64 cartridge's chunk), damaged video chip chunks
# (its register-write logs among them) loaded into the chip and run for a frame, damaged disk images
# through the image layer and a drive, and random monitor command lines; and the inputs the
# coverage-guided fuzz targets once failed on (tests/fuzz/regressions, see tools/fuzz.sh).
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
export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}
runs=("tests/test_machine StateFuzz.*:MonitorChipCommandsFuzz.*:Ide64StateFuzz.*"
      "tests/test_iec DiskFiles.MutatedTestDiskNeverHangsOrCrashes:DiskFiles.DamagedChainsEndWithAMessage:D1541Mount.MutatedImagesNeverCrashTheDrive"
      "tests/test_monitor MonitorFuzz.*"
      "tests/test_video VicFuzz.*"
      "tests/fuzz/test_fuzz_replay *ReplayWithoutFault*")

# A test source compiles several times slower with the sanitizers than without, so the folder
# binaries are built from only the files that define the cases the runs name (BRINVALE_TEST_SOURCES),
# found here by the suite and case names; the replay binary is one file. A pattern no file defines
# stops the script.
sources=()
for run in "${runs[@]}"; do
  binary=${run%% *}
  [[ $binary == tests/test_* ]] || continue
  folder=${binary#tests/test_}
  IFS=: read -ra patterns <<<"${run#* }"
  for pattern in "${patterns[@]}"; do
    suite=${pattern%%.*}
    name=${pattern#*.}
    definition="TEST(_F|_P)?\\($suite, "
    [[ $name == '*' ]] || definition+="$name\\)"
    found=$(grep -lE "$definition" tests/"$folder"/*.cpp) || { echo "no file in tests/$folder defines $pattern" >&2; exit 1; }
    sources+=($found)
  done
done
selected=$(printf '%s\n' "${sources[@]}" | sort -u | paste -sd';')

# -O1 without debug information keeps the sanitizer build cheap enough to run on every CI pass.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1" -DBRINVALE_SANITIZE=ON \
  -DBRINVALE_BUILD_BENCH=OFF -DBRINVALE_TEST_SOURCES="$selected" \
  ${BRINVALE_TESTDATA_DIR:+-DBRINVALE_TESTDATA_DIR="$BRINVALE_TESTDATA_DIR"} >/dev/null
testdata=$(sed -n 's/^BRINVALE_TESTDATA_DIR:PATH=//p' "$build/CMakeCache.txt")
gate=0
said=$(sh cmake/testdata-gate.sh "$testdata" roms-free media testprogs -- true) || gate=$?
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
cmake --build "$build" --target test_machine test_iec test_monitor test_video test_fuzz_replay -j"$jobs"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan-suppressions.txt}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export BRINVALE_STATE_FUZZ_ITERATIONS=${BRINVALE_STATE_FUZZ_ITERATIONS:-600}
cd "$build"
# The runs are one process each and share nothing: side by side, each into a log of its own.
pids=()
for run in "${runs[@]}"; do
  binary=${run%% *}
  "./$binary" --gtest_filter="${run#* }" >"${binary##*/}.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!runs[@]}"; do
  run=${runs[$i]}
  binary=${run%% *}
  if wait "${pids[$i]}" && ! grep -q '^\[==========\] Running 0 tests' "${binary##*/}.log"; then
    echo "sanitized ${binary##*/} [${run#* }]: $(grep -E '^\[  PASSED  \]' "${binary##*/}.log" || echo passed)"
  else
    failed=1
    tail -n 80 "${binary##*/}.log"
    echo "sanitized ${binary##*/} [${run#* }] failed: $build/${binary##*/}.log" >&2
  fi
done
exit "$failed"
