#!/usr/bin/env bash
# How much of each loader's parsing code the fuzz corpus reaches: builds the fuzz targets with clang's
# source-based coverage (build-fuzz-coverage, no sanitizers), runs every target once over its corpus
# and seeds as tools/fuzz.sh left them in build-fuzz/fuzz/, and prints per loader the share of the
# lines of its parsing functions that ran, and the share of their branch outcomes (each condition
# true, each false) that happened. A loader is a list of source files and the functions in them that
# turn bytes into the loader's in-memory form (LOADERS below).
#   tools/fuzz-coverage.sh [LOADER...]      (default: every loader)
#   JOBS             compile jobs and targets run at once (default: all cores)
#   FUZZ_COVERAGE_MISSED=1                  also lists each loader's lines that did not run
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
build=$PWD/build-fuzz-coverage
work=$PWD/build-fuzz/fuzz
profiles=$build/profiles

# loader: the targets whose corpora feed it | files | function name pattern (extended regex, matched
# against the demangled name). Left out as no file reaches them: CBMImage::validate (every image kind
# has its own), Cartridge::kindSupported (only a state's cartridge chunk asks it now) and the tape's
# chunk reader TAP::loadState (the state loader's; so is the IDE64 controller's, which only a save state
# feeds, and its saveState writes; and the cartridge exchange's restoreReplaced, which only a refused
# state's rollback calls). The tape loader's file reading (TapeImage) is the
# T64's too, and both tape formats' corpora feed it.
declare -A LOADERS=(
  [cartridge]="cartridge cartridge_parse|cartridge/Cartridge.cpp cartridge/CrtParser.cpp cartridge/CartridgeImageReader.cpp cartridge/CartridgeExchange.cpp cartridge/KindLoadRules.cpp|Cartridge::loadCartridge|CrtParser::|CartridgeImageReader::|CartridgeExchange::(replaceWith|commit|settleReplaced)|KindLoadRules::"
  [tap]="tap tap_parse t64 t64_parse|board/TAP.cpp board/TapeImage.cpp|TAP::(load[(]|loadBytes|parseImage|validateHeader|decodePulses|readValue|addPulse|readFile)|TapeImage::(readWholeFile|create)"
  [t64]="t64 t64_parse|board/T64.cpp|T64::"
  [program]="program program_parse|machine/MediaManager.cpp machine/MediaManagerPrograms.cpp|MediaManager::(readProgramFile|programLayout|loadProgram|loadProgramImage|startBasicProgram|tickAutoload)"
  [ide64]="ide64 ide64_parse|cartridge/IDE64ImageDevice.cpp cartridge/IDE64ATAController.cpp|IDE64ImageDevice::(loadFromFile|loadFromBytes|acceptableSize|takeImage|readSector|writeSector|setSectorCount|cylindersFor|isValid)|IDE64ATAController::(attachDevice|buildIdentify|command|commitWriteSector|computeLba|executeCommand|goIdle|nextReadSector|readRegister|readyStatus|requestedCount|reset|restoreTaskDefaults|selectedDevice|startTransfer|usable|writeDeviceControl|writeRegister)"
  [state]="state state_parse state_video|machine/StateManager.cpp diagnostics/StateReader.cpp board/CIA1.cpp board/CIA2.cpp board/Cassette.cpp board/Memory.cpp board/PLA.cpp board/TAP.cpp cpu/CPUState.cpp video/VicStateLoad.cpp video/VicStateChunks.cpp sound/SIDStateCodec.cpp iec/IECBUS.cpp iec/D1541State.cpp iec/D1571State.cpp iec/D1581State.cpp frontend/InputManager.cpp machine/MediaManager.cpp cartridge/CartridgeState.cpp cartridge/REU.cpp cartridge/IDE64ATAController.cpp cartridge/CartridgeExchange.cpp|StateManager::(load|loadFromBuffer|loadFromReader|scanFile|readSystemChunk|applyChunks|applyChunk)|CartridgeExchange::restoreReplaced|StateReader::|::loadState|Vic::load|D15[0-9]1State::load|openVicChunk|readVic(Register|Runtime)Chunk|::read(Logs?|Change|Write|Mask|Sprite|SpriteLine|CollisionLine|BusLine|Line)[(<]"
  [disk]="disk disk_parse|iec/CBMImage.cpp iec/D64.cpp iec/D71.cpp iec/D81.cpp iec/D81Blocks.cpp iec/DiskFactory.cpp iec/G64.cpp|CBMImage::(load|loadFile|acceptBytes|readImageFile|listDirectory|readFile|sectorOffset|readSector|validBlock|freeBlocks|walkChain|layoutTracks)|D(64|71|81)::(tracksForSize|zoneSectors|sectorsPerTrack|validate|bamEntry|buildTrackLayout)|DiskFactory::(typeFromExtension|makeImage)|G64::(load|parse|serialize|track|refuse)"
  [config]="config|program/ProgramOptions.cpp|ProgramOptions::(configFileOptions|splitString|parseJoystickBinding|defaultBinding|applyConfiguration)"
  [monitor]="monitor monitor_parse|monitor/MonitorArguments.cpp monitor/Assembler.cpp monitor/MLMonitor.cpp|^(convertUnsigned|parseAddressValue|parseReuAddress|parseAddressRange|parseCount|readDecimalInt|normalizeNumberToken|trimWhitespace)|Assembler::|MLMonitor::(handleLine|executeCommand|handleOutCommand)"
)
loaders=${*:-cartridge tap t64 program disk ide64 state config monitor}

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O0" \
  -DBRINVALE_FUZZ_COVERAGE=ON -DBRINVALE_BUILD_BENCH=OFF >/dev/null
targets=()
for loader in $loaders; do
  IFS='|' read -r feeds _ _ <<<"${LOADERS[$loader]}"
  for name in $feeds; do targets+=("fuzz_$name"); done
done
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
rm -rf "$profiles"
mkdir -p "$profiles"
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  folders=()
  for folder in "$work/corpus/$name" "$work/seeds/$name"; do [[ -d $folder ]] && folders+=("$folder"); done
  ((${#folders[@]})) || { echo "no corpus for $name: run tools/fuzz.sh first" >&2; continue; }
  # -runs=0 runs each file once and stops; the profile of every process goes to its own file.
  LLVM_PROFILE_FILE="$profiles/$name-%p.profraw" "$build/tests/fuzz/$target" -runs=0 "${folders[@]}" \
    >"$profiles/$name.log" 2>&1 || echo "$name: the corpus run ended with a fault (see $profiles/$name.log)" >&2
done

# The compiler cache (CCACHE_BASEDIR) has the build record sources as <build>/../<file>; either form
# names the checkout's file.
equivalence=(-path-equivalence="$build/..,$PWD")
printf '%-10s %8s %8s %8s %9s %8s %8s\n' loader lines reached share branches taken share
for loader in $loaders; do
  IFS='|' read -r feeds files functions <<<"${LOADERS[$loader]}"
  raws=()
  for name in $feeds; do
    for raw in "$profiles/$name"-*.profraw; do [[ -f $raw ]] && raws+=("$raw"); done
  done
  ((${#raws[@]})) || { printf '%-10s no profile: run tools/fuzz.sh first\n' "$loader"; continue; }
  llvm-profdata merge -sparse "${raws[@]}" -o "$profiles/$loader.profdata"
  objects=()
  for name in $feeds; do objects+=(-object "$build/tests/fuzz/fuzz_$name"); done
  sources=()
  for file in $files; do sources+=("$PWD/$file"); done
  llvm-cov report -show-functions "${equivalence[@]}" -instr-profile="$profiles/$loader.profdata" "${objects[@]:1}" \
    "${sources[@]}" -Xdemangler=c++filt >"$profiles/$loader.functions" 2>/dev/null || true
  # Columns: name, then a count, a missed count and a share for regions, lines and (where llvm-cov
  # counts them) branches; the header says how many groups follow the name, which may hold blanks.
  awk -v pattern="$functions" -v loader="$loader" '
    $1 == "Name" { groups = (NF - 1) / 3; next }
    groups >= 2 && NF >= 1 + 3 * groups && $(NF-1) ~ /^[0-9]+$/ {
      first = NF - 3 * groups
      name = $1; for (i = 2; i <= first; ++i) name = name " " $i
      if (name ~ pattern && !(name in seen)) {
        seen[name] = 1
        lines += $(first + 4); missed += $(first + 5)
        if (groups >= 3) { branches += $(first + 7); untaken += $(first + 8) }
      }
    }
    function share(all, left) { return all ? sprintf("%.1f%%", 100 * (all - left) / all) : "-" }
    END {
      printf "%-10s %8d %8d %8s %9d %8d %8s\n", loader, lines, lines - missed, share(lines, missed),
        branches, branches - untaken, share(branches, untaken)
    }
  ' "$profiles/$loader.functions"
  if [[ ${FUZZ_COVERAGE_MISSED:-0} == 1 ]]; then
    # -name-regex is matched against the mangled names, where "Class::name" reads "5Class4name"; without
    # the argument lists the listing may take in a few functions more than the table.
    mangled=$(sed -e 's/::/.*/g' -e 's/\^//g' -e 's/\[(\]//g' <<<"$functions")
    llvm-cov show -instr-profile="$profiles/$loader.profdata" "${objects[@]:1}" \
      -show-line-counts-or-regions -name-regex=".*($mangled).*" 2>/dev/null |
      grep -E '^ *[0-9]+\| *0\|' >"$profiles/$loader.missed" || true
    echo "  lines not reached: $profiles/$loader.missed"
  fi
done
