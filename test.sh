#!/usr/bin/env bash
# Builds Brinvale, runs the save-state fuzz test under AddressSanitizer and UndefinedBehaviorSanitizer,
# then runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
jobs=$(nproc)
# Let a fresh clone in another folder reuse the compiler cache of an earlier one.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
JOBS=$jobs ./tools/sanitize-fuzz.sh
cd build
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ctest --output-on-failure -j"$jobs" "$@"
