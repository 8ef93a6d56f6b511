#!/usr/bin/env bash
# The window as its users meet it: each program (build/emulator, build/emulator-early) runs in a real
# X window on an X server of its own (Xvfb) with the free ROMs of the test data, and is driven with X
# key and pointer events (xdotool). It checks, for each program:
#   typing   ten key presses, each released 2 ms after it went down, sent one after another as fast
#            as X takes them, all reach the C64 screen in order (read back through the monitor: F12,
#            "out on FILE", "m $0400 1000");
#   held     paused (Ctrl+Space, with "Paused" on screen), a file dialog open, the monitor focused:
#            the process uses under 10 % of one core (its processor time in /proc over five seconds),
#            printed beside the figure of the machine running at READY;
#   journeys the user's: Ctrl+S, a name typed 5, 40, 150 and 500 ms a key, Return: a state file of
#            that name each time; Ctrl+L, a name typed, Return: the saved screen is back; File ->
#            Disk -> Drive 8 -> Create Blank Disk -> D64, a name typed, Return: a blank D64 of that
#            name (the free ROMs have no drive ROM: the window says it is in no drive); ten quick
#            Shift+2: ten quotes; 300 characters from `xdotool type`, 12 ms apart: all on the screen,
#            in order; a key held when the monitor opens and let go in it: up on the C64;
#   random   WINDOW_CHECK_SECONDS (120) of random keys and clicks (menus, dialogs, the monitor,
#            resets; never the Quit entry or a window close) leave it running.
# The two programs run at once, each on its own server. Exits 1 when a check fails; skips (exit 0,
# with a message) when Xvfb, xdotool, ImageMagick or the test data is missing, unless
# BRINVALE_REQUIRE_TESTDATA is set (CI), where that fails. tools/install-deps.sh installs the tools.
#   tools/window-check.sh [BUILD_DIR]
# Environment: BRINVALE_TESTDATA_DIR (else the build's cache, else ../shared/testdata),
# WINDOW_CHECK_SECONDS, WINDOW_CHECK_SEED (the random phase's seed, printed), WINDOW_CHECK_PROGRAMS
# ("emulator emulator-early"), WINDOW_CHECK_KEEP=1 keeps the work folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${1:-build}")
seconds=${WINDOW_CHECK_SECONDS:-120}
seed=${WINDOW_CHECK_SEED:-$((RANDOM * 32768 + RANDOM))}
read -r -a programs <<<"${WINDOW_CHECK_PROGRAMS:-emulator emulator-early}"
held_limit=10

skip() {
  echo "window-check: skipped: $*"
  # ./test.sh lists every skip at its end (tools/testdata-skips.sh).
  [[ -n ${BRINVALE_SKIP_LOG:-} ]] && echo "window-check: $*" >>"$BRINVALE_SKIP_LOG"
  if [[ -n ${BRINVALE_REQUIRE_TESTDATA:-} ]]; then
    echo "window-check: BRINVALE_REQUIRE_TESTDATA is set: what the check needs must be here." >&2
    exit 1
  fi
  exit 0
}

for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || skip "$tool not found (tools/install-deps.sh installs it)"
done
testdata=${BRINVALE_TESTDATA_DIR:-$(sed -n 's/^BRINVALE_TESTDATA_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)}
testdata=$(realpath -m "${testdata:-../shared/testdata}")
roms=$testdata/roms-free
for rom in basic_generic.rom kernal_generic.rom chargen_openroms.rom; do
  [[ -r $roms/$rom ]] || skip "test data not found: $roms/$rom"
done
for program in "${programs[@]}"; do
  if [[ ! -x $build/$program ]]; then
    echo "window-check: $build/$program is not built (cmake --build $build --target $program)" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/brinvale-window-check.XXXXXX")
chmod 755 "$work"
cleanup() {
  local file
  for file in "$work"/*/pids; do
    [[ -f $file ]] || continue
    while read -r pid; do kill "$pid" 2>/dev/null || true; done <"$file"
  done
  if [[ -n ${WINDOW_CHECK_KEEP:-} ]]; then
    echo "window-check: work folder kept: $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

# Run as root (CI), the programs run as nobody: a random click in a save dialog can then write only
# where anyone may.
as_user=()
if [[ $(id -u) -eq 0 ]] && command -v setpriv >/dev/null &&
   setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$build/${programs[0]}" 2>/dev/null; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

# ---- one program's run; everything it says goes to its own folder ----

say() { echo "$*" >>"$dir/report"; }
fail() {
  say "FAIL: $*"
  failed=1
}

alive() { [[ -d /proc/$pid ]] && ! grep -q '^[^)]*) Z' "/proc/$pid/stat" 2>/dev/null; }

# Processor time (user + system, every thread) in clock ticks.
cpu_ticks() { { sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null || echo '0 0 0 0 0 0 0 0 0 0 0 0 0'; } | awk '{print $12 + $13}'; }

# False, with the failure said, once the program has ended.
still_running() {
  alive && return 0
  fail "the program ended $1; its last words:"
  tail -5 "$dir/program.log" | sed 's/^/      |/' >>"$dir/report"
  return 1
}

# Per cent of one core over five seconds.
cpu_percent() {
  local t0 t1 w0 w1
  t0=$(cpu_ticks); w0=$(date +%s%N)
  sleep 5
  t1=$(cpu_ticks); w1=$(date +%s%N)
  awk -v t="$((t1 - t0))" -v hz="$(getconf CLK_TCK)" -v w="$((w1 - w0))" 'BEGIN {printf "%.1f", 100 * t / hz / (w / 1e9)}'
}

x() { DISPLAY=$display xdotool "$@"; }

focus() { x windowfocus --sync "$1" 2>/dev/null || true; }

# A click (or `$3` clicks in a row) at window coordinates of the main window.
click() { x mousemove --window "$window" "$1" "$2" click --repeat "${3:-1}" --delay 80 1 2>/dev/null || true; }

# The main window's picture; prints the pixel count of a colour (#RRGGBB) in its bottom rows.
count_in_strip() {
  local colour=$1 geometry shot=$dir/shot.png
  geometry=$(x getwindowgeometry --shell "$window")
  local X Y WIDTH HEIGHT
  eval "$(grep -E '^(X|Y|WIDTH|HEIGHT)=' <<<"$geometry")"
  DISPLAY=$display import -window root -crop "${WIDTH}x24+${X}+$((Y + HEIGHT - 24))" "$shot" 2>/dev/null || { echo 0; return; }
  convert "$shot" -format %c histogram:info:- | awk -v c="$colour" 'index(toupper($0), c) {n += $1} END {print n + 0}'
}

# Opens the monitor (F12) and gives it the focus; its window id, empty when it did not open.
open_monitor() {
  x key F12
  monitor=$(timeout 10 env DISPLAY="$display" xdotool search --sync --name '^ML Monitor$' 2>/dev/null | head -1) || true
  [[ -n $monitor ]] && focus "$monitor"
}

# Dumps screen RAM through the open monitor into screen.txt, closes the monitor ("g") and gives the
# main window the focus again.
dump_and_close_monitor() {
  local line
  rm -f "$dir/screen.txt"
  for line in "out on $dir/screen.txt" 'm $0400 1000' 'out off' 'g'; do
    x type --delay 15 "$line"
    x key Return
    sleep 0.3
  done
  focus "$window"
  [[ -s $dir/screen.txt ]]
}

# The dumped screen RAM as 25 lines of text.
screen_text() {
  awk '
    /^[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]: / { for (i = 2; i <= 17; ++i) bytes[n++] = toupper($i) }
    END {
      for (row = 0; row < 25; ++row) {
        text = ""
        for (col = 0; col < 40; ++col) {
          code = bytes[row * 40 + col]
          value = index("0123456789ABCDEF", substr(code, 1, 1)) * 16 + index("0123456789ABCDEF", substr(code, 2, 1)) - 17
          value = value % 128
          if (value >= 1 && value <= 26) text = text sprintf("%c", 64 + value)
          else if (value >= 32 && value <= 63) text = text sprintf("%c", value)
          else if (value == 0) text = text "@"
          else text = text "?"
        }
        print text
      }
    }' "$dir/screen.txt"
}

# Ten presses, each down for 2 ms, one right after the other.
type_ten() {
  local keys=() key
  for key in a b c d e f g h i j; do keys+=(keydown "$key" sleep 0.002 keyup "$key"); done
  x "${keys[@]}"
}

# The File menu's first entry opens the program browser in both programs; the browser's close button
# stands at the right end of its title bar (it is centred in the space between the bars, 48 points
# smaller than that space or 760 x 520, and the bars are one line each here).
open_dialog() {
  click 25 9
  sleep 0.3
  click 60 33
}
close_dialog() {
  local geometry WIDTH HEIGHT bar=19 work width height
  geometry=$(x getwindowgeometry --shell "$window")
  eval "$(grep -E '^(WIDTH|HEIGHT)=' <<<"$geometry")"
  work=$((HEIGHT - 2 * bar))
  width=$((WIDTH - 48 < 760 ? WIDTH - 48 : 760))
  height=$((work - 48 < 520 ? work - 48 : 520))
  click $((WIDTH / 2 + width / 2 - 12)) $((bar + (work - height) / 2 + 9))
}

# ---- the user's journeys ----

# Shift+Home: the C64's screen is clear, the cursor at its top. (No Return: it would run the typed
# line; and no journey leaves quote mode on, in which Shift+Home would be typed instead.)
clear_screen() {
  focus "$window"
  x keydown shift
  sleep 0.1
  x key Home
  sleep 0.1
  x keyup shift
  sleep 0.4
}

# Escape held a moment, so that an open file dialog sees it and closes.
close_with_escape() {
  x keydown Escape
  sleep 0.15
  x keyup Escape
  sleep 0.3
}

# The first $1 characters of the C64's screen (read through the monitor), its rows joined.
# On a busy host the monitor's input line may take the keyboard a frame late and lose what is typed:
# a dump that wrote nothing is tried once more, the monitor closed first if it is still open.
screen_start() {
  local attempt
  for attempt in 1 2; do
    if open_monitor && dump_and_close_monitor; then
      screen_text | tr -d '\n' | cut -c "1-$1"
      return 0
    fi
    close_monitor_if_open
    sleep 1
  done
  return 1
}

close_monitor_if_open() {
  local open
  open=$(x search --onlyvisible --name '^ML Monitor$' 2>/dev/null | head -1) || true
  if [[ -n $open ]]; then
    focus "$open"
    x key F12
    sleep 0.5
  fi
  focus "$window"
}

# Clicks the middle of what the main window shows in colour $1 (#RRGGBB); false when nothing is.
click_colour() {
  local shot=$dir/shot.png geometry X Y WIDTH HEIGHT box w h left top
  geometry=$(x getwindowgeometry --shell "$window")
  eval "$(grep -E '^(X|Y|WIDTH|HEIGHT)=' <<<"$geometry")"
  DISPLAY=$display import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shot" 2>/dev/null || return 1
  box=$(convert "$shot" -fill black +opaque "$1" -fill white -opaque "$1" -format '%[fx:maxima.r] %@' info: 2>/dev/null)
  [[ ${box%% *} == 1 ]] || return 1
  read -r w h left top <<<"$(tr 'x+' '  ' <<<"${box#* }")"
  click $((left + w / 2)) $((top + h / 2))
}

# A state saved under names typed at four speeds, and loaded back by its typed name. A dialog a
# journey leaves open is closed with Escape, so that the next journeys find the machine running.
journey_state_names() {
  local delay name saved=() missing=() before shown
  clear_screen
  x type --delay 40 hello
  sleep 1
  for delay in 5 40 150 500; do
    name=state$delay
    x key ctrl+s
    sleep 0.5
    x type --delay "$delay" "$name"
    x key Return
    sleep 1
    if [[ -f $dir/$name.sav ]]; then
      saved+=("$name")
    else
      missing+=("$name")
      close_with_escape
    fi
  done
  if ((${#missing[@]} == 0)); then
    say "names     Ctrl+S, a name typed 5/40/150/500 ms a key, Return: ${saved[*]} saved"
  else
    fail "Ctrl+S, typed name, Return: no state file for ${missing[*]}; the folder holds: $(cd "$dir" && ls -- *.sav 2>/dev/null | tr '\n' ' ')"
  fi
  clear_screen
  x type --delay 40 world
  sleep 1
  before=$(screen_start 5 || true)
  x key ctrl+l
  sleep 0.5
  x type --delay 40 state40
  x key Return
  sleep 1
  shown=$(screen_start 5 || true)
  if [[ $before == WORLD && $shown == HELLO ]]; then
    say "names     Ctrl+L, state40 typed, Return: the saved screen is back"
  else
    fail "Ctrl+L, state40 typed, Return: the screen read \"$before\" before and \"$shown\" after (saved: \"HELLO\")"
    close_with_escape
  fi
}

# File -> Disk -> Drive 8 -> Create Blank Disk -> D64 (each menu opened by a click, the pointer moved
# along the row first), a name typed, Return. The File menu of emulator-early has one entry fewer.
journey_blank_disk() {
  local row=72 drive=330 create=420 d64=583
  if [[ $program == emulator-early ]]; then row=55 drive=225 create=315 d64=478; fi
  focus "$window"
  click 25 9
  sleep 0.3
  x mousemove --window "$window" 42 "$row"; sleep 0.2; click 40 "$row"; sleep 0.3
  x mousemove --window "$window" "$drive" "$row"; sleep 0.2; click $((drive + 2)) "$row"; sleep 0.3
  x mousemove --window "$window" "$create" "$row"; sleep 0.2
  x mousemove --window "$window" "$create" $((row + 17)); sleep 0.2; click $((create + 2)) $((row + 17)); sleep 0.3
  x mousemove --window "$window" "$d64" $((row + 17)); sleep 0.2; click $((d64 + 2)) $((row + 17)); sleep 0.5
  x type --delay 40 blank1
  x key Return
  sleep 1
  local size
  size=$(stat -c %s "$dir/blank1.d64" 2>/dev/null || echo none)
  if [[ $size == 174848 ]]; then
    say "disk      Create Blank Disk, blank1 typed, Return: blank1.d64 made (174848 bytes)"
  else
    fail "Create Blank Disk, blank1 typed, Return: blank1.d64 is $size"
    close_with_escape
  fi
  # Without a drive ROM two messages follow (why no drive started, and that the disk is in none):
  # each is acknowledged with its OK button. The second box's button may come up under the pointer
  # that pressed the first, lit as the pointer's (#4296FA) rather than in its own colour.
  local told=0
  while ((told < 4)) && { click_colour '#284A76' || click_colour '#4296FA'; }; do
    told=$((told + 1))
    sleep 0.5
  done
  ((told == 2)) || fail "Create Blank Disk without a drive ROM: $told messages acknowledged, not 2"
}

# Shift+2 ten times, 20 ms a key (as `xdotool key` sends it: Shift goes up before the 2). Ten quotes
# leave quote mode off again.
journey_quotes() {
  clear_screen
  x key --delay 20 shift+2 shift+2 shift+2 shift+2 shift+2 shift+2 shift+2 shift+2 shift+2 shift+2
  sleep 2
  local shown
  shown=$(screen_start 11 || true)
  if [[ $shown == '"""""""""" ' ]]; then
    say "quotes    ten quick Shift+2: ten quotes"
  else
    fail "ten quick Shift+2: the screen starts '$shown' ($(tr -cd '"' <<<"$shown" | wc -c) quotes of 10)"
  fi
}

# 300 letters and digits from `xdotool type`, 12 ms apart; read back once typing has had its time.
journey_pasted() {
  local text shown want
  text=$(awk 'BEGIN {srand(80); for (i = 0; i < 300; ++i) printf "%s", substr("abcdefghijklmnopqrstuvwxyz0123456789", int(rand() * 36) + 1, 1)}')
  want=$(tr 'a-z' 'A-Z' <<<"$text")
  clear_screen
  x type --delay 12 "$text"
  sleep 10
  shown=$(screen_start 300 || true)
  if [[ $shown != "$want" ]]; then
    sleep 5
    shown=$(screen_start 300 || true)
  fi
  if [[ $shown == "$want" ]]; then
    say "pasted    300 characters, 12 ms apart: all 300 on the screen, in order"
  else
    local arrived
    arrived=$(awk -v a="$want" -v b="$shown" 'BEGIN {n = 0; for (i = 1; i <= length(a) && substr(a, i, 1) == substr(b, i, 1); ++i) n++; print n}')
    fail "300 characters, 12 ms apart: the first $arrived arrived in order; the screen starts '${shown:0:60}...'"
  fi
}

# Q held down, F12 (the monitor takes the focus), Q let go there, the monitor closed; then W typed.
# The C64 must have let go of Q: W follows the Qs, and nothing more comes after it.
journey_key_across_monitor() {
  local first second
  clear_screen
  x keydown q
  sleep 0.3
  if ! open_monitor; then
    x keyup q
    fail "a key held across the monitor: the monitor did not open"
    return
  fi
  x keyup q
  sleep 0.3
  dump_and_close_monitor || true
  sleep 0.5
  x key w
  sleep 1
  first=$(screen_start 40 || true)
  sleep 1.5
  second=$(screen_start 40 || true)
  if [[ $first =~ ^Q+W\ *$ && $first == "$second" ]]; then
    say "monitor   a key let go while the monitor had the focus is up on the C64"
  else
    fail "a key held across the monitor stays down: the screen starts '${first%% }' and then '${second%% }'"
  fi
}

journeys() {
  journey_state_names
  still_running "after the typed names" || return 0
  journey_quotes
  journey_pasted
  journey_key_across_monitor
  still_running "after the typing journeys" || return 0
  journey_blank_disk
}

# ---- the random phase ----

keys=(a b c d e f g h i j k l m n o p q r s t u v w x y z 0 1 2 3 4 5 6 7 8 9 Return space BackSpace
      Up Down Left Right Home Tab Escape F1 F2 F3 F5 F7 shift+a shift+2 ctrl+space ctrl+w ctrl+shift+r
      Prior alt+p alt+s alt+r alt+e ctrl+s ctrl+l F12)
# No breakpoints: one the machine keeps reaching would hold it in the monitor for the rest of the run.
monitor_lines=(help 'm $0400 32' 'd $e000' r cpu vic cia sid pla g q n t xyz '?' 'a $c000' 'nop' '')

random_phase() {
  local end=$(( $(date +%s) + seconds )) actions=0 geometry WIDTH HEIGHT monitor cx cy choice line
  RANDOM=$1
  geometry=$(x getwindowgeometry --shell "$window")
  eval "$(grep -E '^(WIDTH|HEIGHT)=' <<<"$geometry")"
  while (( $(date +%s) < end )); do
    choice=$((RANDOM % 100))
    if ((choice < 35)); then
      focus "$window"
      x key --delay $((RANDOM % 40)) "${keys[RANDOM % ${#keys[@]}]}" 2>/dev/null || true
    elif ((choice < 75)); then
      cx=$((RANDOM % WIDTH)); cy=$((RANDOM % HEIGHT))
      # Around the Quit entry of an open File menu (in either program) nothing is clicked.
      if ((cx < 330 && cy > 95 && cy < 150)); then continue; fi
      click "$cx" "$cy" $((RANDOM % 6 == 0 ? 2 : 1))
    elif ((choice < 85)); then
      # A menu title of the bar, then somewhere its menus open.
      click $((10 + RANDOM % 260)) 9
      cx=$((RANDOM % 500)); cy=$((20 + RANDOM % 240))
      if ((cx < 330 && cy > 95 && cy < 150)); then continue; fi
      click "$cx" "$cy"
    elif ((choice < 93)); then
      # A few monitor commands; mostly the monitor is closed again, so that it does not cover
      # the main window for long.
      monitor=$(DISPLAY=$display xdotool search --name '^ML Monitor$' 2>/dev/null | head -1 || true)
      if [[ -z $monitor ]]; then
        focus "$window"
        x key F12 2>/dev/null || true
        sleep 0.3
        monitor=$(DISPLAY=$display xdotool search --name '^ML Monitor$' 2>/dev/null | head -1 || true)
        [[ -n $monitor ]] || continue
      fi
      focus "$monitor"
      for ((line = RANDOM % 3; line >= 0; --line)); do
        x type --delay 5 "${monitor_lines[RANDOM % ${#monitor_lines[@]}]}" 2>/dev/null || true
        x key Return 2>/dev/null || true
      done
      if ((RANDOM % 4 != 0)); then
        # A blank line first ends the assembler's input, should "a" have started it.
        x key Return 2>/dev/null || true
        x type g 2>/dev/null || true
        x key Return 2>/dev/null || true
      fi
    else
      focus "$window"
      x type --delay 5 "$(tr -dc 'a-z0-9 ' </dev/urandom 2>/dev/null | head -c $((1 + RANDOM % 12)) || true)" 2>/dev/null || true
    fi
    sleep "0.0$((RANDOM % 10))"
    if ((++actions % 10 == 0)) && ! alive; then break; fi
  done
  say "random    $actions actions in $seconds s"
}

check_program() {
  local program=$1 jobseed=$2
  dir=$work/$program
  failed=0
  mkdir -p "$dir/home"
  chmod 777 "$dir" "$dir/home"
  : >"$dir/report"
  cat >"$dir/commodore.cfg" <<EOF
c64.Video.MODE=PAL
c64.BASIC.ROM=$roms/basic_generic.rom
c64.Kernal.ROM=$roms/kernal_generic.rom
c64.CHAR.ROM=$roms/chargen_openroms.rom
EOF
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
  echo $! >>"$dir/pids"
  for _ in $(seq 100); do [[ -s $dir/display ]] && break; sleep 0.1; done
  [[ -s $dir/display ]] || { fail "Xvfb did not start"; return; }
  display=:$(head -1 "$dir/display")
  (cd "$dir" && exec env HOME="$dir/home" DISPLAY="$display" SDL_AUDIODRIVER=dummy "${as_user[@]}" \
    "$build/$program" >"$dir/program.log" 2>&1) &
  pid=$!
  echo "$pid" >>"$dir/pids"
  window=$(timeout 20 env DISPLAY="$display" xdotool search --sync --name '^Brinvale$' | head -1) || true
  if [[ -z $window ]]; then
    fail "no window"
    return
  fi
  # The free KERNAL's start, however long a loaded host makes it.
  local tries
  for tries in $(seq 15); do
    sleep 1
    focus "$window"
    open_monitor && dump_and_close_monitor && screen_text | grep -q '^READY\.' && break
  done
  if ! screen_text 2>/dev/null | grep -q '^READY\.'; then
    fail "the machine did not reach READY."
    return
  fi
  x mousemove --window "$window" 400 300

  local running paused dialog screen amber_running amber_paused
  running=$(cpu_percent)
  type_ten
  sleep 1
  still_running "after the typing" || return 0

  amber_running=$(count_in_strip '#FFBE28')
  x key ctrl+space
  sleep 0.5
  amber_paused=$(count_in_strip '#FFBE28')
  paused=$(cpu_percent)
  x key ctrl+space
  if ((amber_paused < 50 || amber_running > 0)); then
    fail "\"Paused\" is not on screen while paused alone (amber pixels running $amber_running, paused $amber_paused)"
  else
    say "paused    \"Paused\" on screen while paused, not while running"
  fi
  still_running "while paused" || return 0

  open_dialog
  sleep 0.5
  dialog=$(cpu_percent)
  close_dialog
  sleep 0.3
  still_running "with a file dialog open" || return 0

  held_monitor=
  if open_monitor; then
    sleep 1  # the monitor window's own start is not what is measured
    held_monitor=$(cpu_percent)
    dump_and_close_monitor || fail "the screen could not be read through the monitor"
  else
    fail "the monitor did not open"
  fi
  screen=$(screen_text 2>/dev/null || true)
  if grep -q '^ABCDEFGHIJ ' <<<"$screen"; then
    say "typing    ten presses of 2 ms: ABCDEFGHIJ on the screen"
  else
    fail "ten presses of 2 ms did not all reach the screen; it reads:"
    sed 's/^/      |/' <<<"$screen" >>"$dir/report"
  fi

  local state figure
  for state in "paused:$paused" "file dialog open:$dialog" "monitor focused:$held_monitor"; do
    figure=${state##*:}
    [[ -n $figure ]] || continue
    if awk -v f="$figure" -v l="$held_limit" 'BEGIN {exit !(f >= l)}'; then
      fail "${state%:*}: $figure % of a core (held, it must stay under $held_limit %)"
    fi
  done
  say "$(printf 'cpu       running %s %%   paused %s %%   file dialog %s %%   monitor focused %s %%   (of one core)' \
    "$running" "$paused" "$dialog" "${held_monitor:--}")"

  still_running "with the monitor open" || return 0
  journeys
  still_running "after the journeys" || return 0
  focus "$window"
  random_phase "$jobseed"
  still_running "during the random input" && say "random    still running"
  return 0
}

run_one() {
  local program=$1 jobseed=$2
  check_program "$program" "$jobseed"
  echo "$failed" >"$work/$program/failed"
}

echo "window-check: ${programs[*]} under Xvfb, random phase ${seconds} s, seed $seed"
jobs_started=()
index=0
for program in "${programs[@]}"; do
  mkdir -p "$work/$program"
  run_one "$program" $(((seed + index) % 32768)) &
  jobs_started+=($!)
  index=$((index + 1))
done
for job in "${jobs_started[@]}"; do wait "$job" || true; done

status=0
for program in "${programs[@]}"; do
  echo "$program:"
  sed 's/^/  /' "$work/$program/report" 2>/dev/null || true
  if [[ ! -f $work/$program/failed ]]; then
    echo "  FAIL: the check stopped early"
  fi
  if [[ $(cat "$work/$program/failed" 2>/dev/null || echo 1) != 0 ]]; then
    status=1
    if [[ -s $work/$program/program.log ]]; then
      echo "  program output:"
      tail -20 "$work/$program/program.log" | sed 's/^/    |/'
    fi
  fi
done
if ((status == 0)); then
  echo "window-check: passed"
else
  echo "window-check: FAILED (seed $seed; WINDOW_CHECK_SEED=$seed repeats the random phase)"
fi
exit "$status"
