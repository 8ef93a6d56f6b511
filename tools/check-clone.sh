#!/usr/bin/env bash
# Checks that a clone alone builds, runs and tests the way a new user meets it: clones this checkout's
# last commit into a temporary folder with no test data beside it, configures and builds `emulator`
# (the target ./run.sh builds, which must not need the data), then everything, runs the CTest entries
# and checks their report: every entry that needs the test data (label "testdata") is skipped, naming
# the path it looked for, and every other one passed. Uncommitted changes are not part of the check.
#   tools/check-clone.sh
#   JOBS   parallel jobs (default: all cores)
#   WORK   the folder the clone is made in, emptied first (default: $TMPDIR/brinvale-clone-check); the
#          same folder each time lets the compiler cache serve the test sources, whose build names the
#          test data's path
#   KEEP   when set, the clone is kept instead of deleted
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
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
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
unset BRINVALE_REQUIRE_TESTDATA
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >build-configure.log
testdata=$(sed -n 's/^BRINVALE_TESTDATA_DIR:PATH=//p' build/CMakeCache.txt)
testdata=$(realpath -m "$testdata")
[[ $testdata == "$work/shared/testdata" ]] || { echo "test data expected beside the clone, not at $testdata" >&2; exit 1; }
cmake --build build -j"$jobs" --target emulator emulator-early >build-emulator.log
cmake --build build -j"$jobs" >build-all.log

cd build
status=0
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ctest -j"$jobs" --output-on-failure --output-junit ctest-report.xml \
  >ctest.log || status=$?
tail -n 25 ctest.log
((status == 0)) || { echo "ctest failed in a clone without the test data (status $status)" >&2; exit 1; }
../tools/testdata-skips.sh ctest-report.xml | tee skips.log

# The skipped entries are exactly the ones that need the data, each naming a path in the missing folder.
wanted=$(ctest -N -L testdata | sed -n 's/^ *Test *#[0-9]*: //p' | sort)
got=$(sed -n 's/^  \([^:]*\): .*/\1/p' skips.log | sort)
if [[ $wanted != "$got" ]]; then
  echo "skipped entries differ from the entries that need the test data:" >&2
  diff <(echo "$wanted") <(echo "$got") >&2 || true
  exit 1
fi
if grep '^  ' skips.log | grep -v -F ": $testdata" >&2; then
  echo "a skipped entry does not name a path in $testdata" >&2
  exit 1
fi
echo "A clone alone: emulator built, $(grep -c '^  ' skips.log) entries skipped for want of the test data, the rest passed."
