#!/usr/bin/env bash
# Checks that a clone alone builds, runs and tests the way a new user meets it: every CTest entry that
# needs the test data (label "testdata") is skipped, naming the path it looked for, and every other
# one passes.
#
#   tools/check-clone.sh --build DIR
#     The quick form, which ./test.sh runs: the CTest entries of the build in DIR run once more with
#     BRINVALE_TESTDATA_DIR pointed at an empty folder. Takes as long as the entries that need no data.
#   tools/check-clone.sh
#     The whole form (about half an hour on 8 cores): clones this checkout's last commit into a
#     temporary folder with no test data beside it, configures and builds `emulator` (the target
#     ./run.sh builds, which must not need the data), then everything, and checks its CTest run as
#     the quick form does. It also finds a build step that needs the data. Uncommitted changes are
#     not part of it.
#
#   JOBS   parallel jobs (default: all cores)
#   WORK   the folder the clone is made in, emptied first (default: $TMPDIR/brinvale-clone-check)
#   KEEP   when set, the clone is kept instead of deleted
set -euo pipefail
cd "$(dirname "$0")/.."
tools=$PWD/tools
jobs=${JOBS:-$(nproc)}

# check_ctest BUILD DATA: runs the CTest entries of BUILD with the test data looked for in DATA, where
# there is none, and checks what they report.
check_ctest() {
  local build=$1 data=$2
  cd "$build"
  # The durations of this run say nothing of a run with the data; CTest would order the next one by them.
  local costs=Testing/Temporary/CTestCostData.txt
  [[ -f $costs ]] && cp "$costs" "$costs.with-data"
  local status=0
  BRINVALE_TESTDATA_DIR=$data SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
    ctest -j"$jobs" --output-on-failure --output-junit ctest-no-data.xml >ctest-no-data.log || status=$?
  [[ -f $costs.with-data ]] && mv "$costs.with-data" "$costs"
  if ((status != 0)); then
    tail -n 40 ctest-no-data.log
    echo "ctest failed without the test data (status $status; $build/ctest-no-data.log)" >&2
    return 1
  fi
  "$tools/testdata-skips.sh" ctest-no-data.xml >skips-no-data.log || true

  # The skipped entries are exactly the ones that need the data, each naming a path in the empty folder.
  local wanted got
  wanted=$(ctest -N -L testdata | sed -n 's/^ *Test *#[0-9]*: //p' | sort)
  got=$(sed -n 's/^  \([^:]*\): .*/\1/p' skips-no-data.log | sort)
  if [[ $wanted != "$got" ]]; then
    echo "skipped entries differ from the entries that need the test data:" >&2
    diff <(echo "$wanted") <(echo "$got") >&2 || true
    return 1
  fi
  if grep '^  ' skips-no-data.log | grep -v -F ": $data" >&2; then
    echo "a skipped entry does not name a path in $data" >&2
    return 1
  fi
  local passed
  passed=$(grep -c '^ *[0-9]*/[0-9]* Test *#[0-9]*: .* Passed' ctest-no-data.log || true)
  echo "A clone alone: $passed entries passed, $(grep -c '^  ' skips-no-data.log) skipped for want of the test data."
}

unset BRINVALE_REQUIRE_TESTDATA
if [[ ${1:-} == --build ]]; then
  build=$(realpath "${2:?usage: tools/check-clone.sh [--build DIR]}")
  empty=$(mktemp -d)
  trap 'rm -rf "$empty"' EXIT
  check_ctest "$build" "$empty"
  exit
fi

commit=$(git rev-parse HEAD)
work=${WORK:-${TMPDIR:-/tmp}/brinvale-clone-check}
rm -rf "$work/brinvale"
mkdir -p "$work"
if [[ -n ${KEEP:-} ]]; then
  echo "The clone stays in $work/brinvale"
else
  trap 'rm -rf "$work/brinvale"' EXIT
fi
clone=$work/brinvale
git clone -q --no-checkout . "$clone"
git -C "$clone" checkout -q --detach "$commit"
[[ ! -e $work/shared ]]
cd "$clone"

# The compiler cache of this machine serves the clone as it serves ./test.sh in another folder.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}
unset BRINVALE_TESTDATA_DIR
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >build-configure.log
testdata=$(sed -n 's/^BRINVALE_TESTDATA_DIR:PATH=//p' build/CMakeCache.txt)
testdata=$(realpath -m "$testdata")
[[ $testdata == "$work/shared/testdata" ]] || { echo "test data expected beside the clone, not at $testdata" >&2; exit 1; }
cmake --build build -j"$jobs" --target emulator emulator-early >build-emulator.log
cmake --build build -j"$jobs" >build-all.log
check_ctest "$clone/build" "$testdata"
