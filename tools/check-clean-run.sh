#!/usr/bin/env bash
# Checks that running the programs leaves the checkout as it was: no file git tracks is changed and
# no new file appears that git does not ignore.
#
#   tools/check-clean-run.sh [--build DIR]
#     Starts DIR/emulator and DIR/emulator-early (DIR defaults to build) in the checkout, as ./run.sh
#     does, each for a few seconds on SDL's offscreen driver, then asks it to quit as the window's
#     close button does (SIGTERM, which SDL turns into a quit). The user's settings (the window
#     layout) go to a temporary HOME. Without commodore.cfg in the checkout one naming the free ROMs
#     of the test data is written for the runs and removed after them.
#   tools/check-clean-run.sh -- COMMAND [ARGUMENTS...]
#     Runs COMMAND in the checkout instead (for example ./test.sh) and checks the same.
#
#   SECONDS_PER_RUN   how long each program runs (default 5)
#   BRINVALE_TESTDATA_DIR   the test data (default ../shared/testdata beside the checkout)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
command=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --) shift; command=("$@"); break ;;
    *) echo "usage: $0 [--build DIR] [-- COMMAND...]" >&2; exit 2 ;;
  esac
done

# What git sees of the checkout: the status of every path it does not ignore, and the changes'
# contents (a file changed again shows here, not in the status).
snapshot() {
  git status --porcelain=v1 --untracked-files=all
  git diff HEAD --binary | sha256sum
}

before=$(snapshot)
scratch=$(mktemp -d)
made_config=
cleanup() {
  [[ -n $made_config ]] && rm -f commodore.cfg
  rm -rf "$scratch"
}
trap cleanup EXIT

if [[ ${#command[@]} -gt 0 ]]; then
  "${command[@]}"
else
  if [[ ! -f commodore.cfg ]]; then
    roms=$(cd "${BRINVALE_TESTDATA_DIR:-../shared/testdata}/roms-free" && pwd)
    printf 'c64.Video.MODE=PAL\nc64.Kernal.ROM=%s\nc64.BASIC.ROM=%s\nc64.CHAR.ROM=%s\n' \
      "$roms/kernal_generic.rom" "$roms/basic_generic.rom" "$roms/chargen_openroms.rom" > commodore.cfg
    made_config=1
  fi
  for program in emulator emulator-early; do
    [[ -x $build/$program ]] || { echo "$build/$program is not built" >&2; exit 2; }
    status=0
    env -u XDG_CONFIG_HOME HOME="$scratch" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
      timeout -s TERM -k 10 "${SECONDS_PER_RUN:-5}" "$build/$program" > "$scratch/$program.log" 2>&1 || status=$?
    # 124: stopped by the timeout, as meant; anything else is the program's own failure.
    if [[ $status -ne 124 ]]; then
      echo "$program ended by itself (status $status):" >&2
      cat "$scratch/$program.log" >&2
      exit 1
    fi
  done
fi

after=$(snapshot)
if [[ "$before" != "$after" ]]; then
  echo "the run changed the checkout:" >&2
  diff <(echo "$before") <(echo "$after") >&2 || true
  exit 1
fi
echo "the checkout is as it was"
