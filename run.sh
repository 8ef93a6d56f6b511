#!/usr/bin/env bash
# Builds Brinvale and starts the emulator in this folder, where it reads commodore.cfg
# (emulator-early with --early first); the other options are passed on (see README.md).
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
# The same build folder as ./test.sh's, made with the same generator.
export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}
# Let a fresh clone in another folder reuse the compiler cache of an earlier one.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
program=emulator
if [[ "${1:-}" == "--early" ]]; then
  program=emulator-early
  shift
fi
cmake --build build -j"$(nproc)" --target "$program"
exec "./build/$program" "$@"
