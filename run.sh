#!/usr/bin/env bash
# Builds Brinvale and starts the emulator in this folder, where it reads commodore.cfg
# (emulator-early with --early first); the other options are passed on (see README.md).
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
program=emulator
if [[ "${1:-}" == "--early" ]]; then
  program=emulator-early
  shift
fi
cmake --build build -j"$(nproc)" --target "$program"
exec "./build/$program" "$@"
