#!/usr/bin/env bash
# Builds the coverage-guided fuzz targets of tests/fuzz (libFuzzer; clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs each one for SECONDS (default 20), several at
# once. Fails when any target finds a crash, a hang (an input that runs longer than FUZZ_TIMEOUT
# seconds), a leak, a sanitizer report or a fault of its own; the input that did it is kept in
# build-fuzz/fuzz/artifacts/<target>/, and belongs, once the fault is mended, in
# tests/fuzz/regressions/<target>/ where the normal tests replay it.
#   tools/fuzz.sh [SECONDS]
#   tools/fuzz.sh --build    only builds the targets (.ci/run builds them beside the tests)
#   JOBS           compile jobs and targets run at once (default: all cores)
#   FUZZ_TARGETS   the targets to run, separated by blanks (default: all)
#   FUZZ_TIMEOUT   seconds one input may take (default 30: inputs run whole machines, sanitized)
# Each target keeps what it learnt in build-fuzz/fuzz/corpus/<target>/ for the next run; its seeds,
# made from the project's own test images, are written to build-fuzz/fuzz/seeds/<target>/. A format's
# dictionary (magic strings, chunk tags, field values) is tests/fuzz/dictionaries/<format>.dict, the
# format being the target's name without "_parse", "_video" (a chunk family's target) and "_early".
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
if [[ ${1:-} == --build ]]; then
  build_only=1
  shift
fi
seconds=${1:-20}
jobs=${JOBS:-$(nproc)}
timeout=${FUZZ_TIMEOUT:-30}
all_targets="cartridge cartridge_parse tap tap_parse t64 t64_parse program program_parse disk disk_parse ide64 ide64_parse
  state state_parse state_video state_early state_parse_early state_video_early config monitor monitor_parse
  disk_parse_early cartridge_parse_early program_parse_early"
targets=${FUZZ_TARGETS:-$all_targets}
build=$PWD/build-fuzz
work=$build/fuzz

# Let a fresh clone in another folder reuse the compiler cache of an earlier one.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}
# -O1 with line tables (-g1) keeps the instrumented build cheap enough for every CI pass.
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -g1" \
  -DBRINVALE_FUZZ=ON -DBRINVALE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_all -j"$jobs"
((build_only)) && exit 0

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
# A smaller quarantine than the default 256 MB, and fresh blocks left unfilled: an input's blocks are
# then reused while still in the cache instead of faulted in anew, which halves what a parse-only
# input costs. A freed block is still caught for the next 32 MB of allocations.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=32:max_malloc_fill_size=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan-suppressions.txt}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_target() {
  local name=$1
  local format=${name%_early}
  format=${format%_parse}
  format=${format%_video}
  local options=()
  [[ -f tests/fuzz/dictionaries/$format.dict ]] && options+=(-dict="tests/fuzz/dictionaries/$format.dict")
  # A tape's first pulses reach every branch of its reader (4 KB of leader is 80 frames of
  # pulses); a whole tape only costs time.
  [[ $format == tap ]] && options+=(-max_len=4096)
  mkdir -p "$work/corpus/$name" "$work/seeds/$name" "$work/artifacts/$name"
  BRINVALE_FUZZ_SEEDS="$work/seeds/$name" "$build/tests/fuzz/fuzz_$name" "${options[@]}" -max_total_time="$seconds" \
    -timeout="$timeout" -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/$name/" \
    "$work/corpus/$name" "$work/seeds/$name" >"$work/$name.log" 2>&1
}

mkdir -p "$work"
rm -f "$work"/*.status
running=()
for name in $targets; do
  [[ -x $build/tests/fuzz/fuzz_$name ]] || { echo "no fuzz target $name" >&2; exit 2; }
  while ((${#running[@]} >= jobs)); do
    wait -n || true
    still=()
    for pid in "${running[@]}"; do kill -0 "$pid" 2>/dev/null && still+=("$pid"); done
    running=("${still[@]}")
  done
  (
    set +e
    run_target "$name"
    echo $? >"$work/$name.status"
  ) &
  running+=($!)
done
wait

failed=0
printf '%-18s %12s %8s %8s %8s %8s  %s\n' target executions exec/s cov ft corpus result
for name in $targets; do
  log=$work/$name.log
  code=$(cat "$work/$name.status" 2>/dev/null || echo 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  result=ok
  if [[ $code != 0 ]]; then
    result="FAILED (exit $code, see $log)"
    failed=1
  fi
  printf '%-18s %12s %8s %8s %8s %8s  %s\n' "$name" "${runs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$result"
done
if ((failed)); then
  for name in $targets; do
    [[ $(cat "$work/$name.status" 2>/dev/null || echo 1) == 0 ]] && continue
    echo "---- $name ----" >&2
    grep -E -A30 'ERROR: |runtime error|fuzz target fault|Test unit written|SUMMARY' "$work/$name.log" | head -80 >&2 || tail -40 "$work/$name.log" >&2
  done
  exit 1
fi
