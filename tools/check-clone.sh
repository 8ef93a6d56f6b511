#!/usr/bin/env bash
# Checks that a clone alone builds, runs and tests the way a new user meets it: every CTest entry that
# needs the test data (label "testdata") is skipped, naming the path it looked for, and every other
# one passes.
#
#   tools/check-clone.sh --build DIR
#     The quick form, which ./test.sh runs: the CTest entries of the build in DIR run once more with
#     BRINVALE_TESTDATA_DIR pointed at a folder that does not exist. Takes as long as the entries that
#     need no data (a minute or less on 8 cores).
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

# check_ctest BUILD DATA: runs the CTest entries of BUILD (all of them are under its tests/) with the
# test data looked for in DATA, which is not there, and checks what they report. CTest keeps its
# records (Testing/) in the folder it runs in, so this run may go on beside one in BUILD itself, and
# its durations do not order the next run with the data.
check_ctest() {
  local build=$1 data=$2
  cd "$build/tests"
  local status=0
  BRINVALE_TESTDATA_DIR=$data SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
    ctest -j"$jobs" --output-on-failure --output-junit ctest-no-data.xml >ctest-no-data.log || status=$?
  if ((status != 0)); then
    tail -n 40 ctest-no-data.log
    echo "ctest failed without the test data (status $status; $build/tests/ctest-no-data.log)" >&2
    return 1
  fi
  "$tools/testdata-skips.sh" ctest-no-data.xml >skips-no-data.log || true

  # The skipped entries are exactly the ones that need the data, each naming a path in DATA.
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
  # A temporary folder of its own: a few tests use fixed file names there, and the same tests may be
  # running beside these in the build's own CTest run (./test.sh). The test data is looked for in a
  # folder that is not there, as in a clone without ../shared.
  TMPDIR=$(mktemp -d)
  export TMPDIR
  trap 'rm -rf "$TMPDIR"' EXIT
  check_ctest "$build" "$TMPDIR/testdata"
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
