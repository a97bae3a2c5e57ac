#!/usr/bin/env bash
# Soak: plays the real game under its own Xvfb for a given time with random but
# plausible input through xdotool, restarting it whenever it quits, and fails on
# - a crash: an exit code other than 0, or a signal;
# - a hang: no new frame for 10 s. Progress is read from the screen: the
#   always-on overlay's "Time:" line (top-left, 200 x 14 pixels) changes on
#   every frame the game draws, so a crop of it is hashed about every second;
# - an error.log written by the game;
# - memory: in a play run, resident memory (VmRSS) at the title menu more than
#   10 MB above its level in the run's first minutes. VmRSS is recorded every
#   10 s, but what it reads in play depends on the view: Mesa's software renderer
#   bins each frame in blocks that take from 20 to over 100 MB with the trees in
#   sight. So growth is judged at one view, the title menu's still camera: about
#   every two minutes (the first 80 s into a run) the soak goes back to the title
#   menu (Esc and "Back to menu" from wherever it is), waits there 10 s and takes
#   the lowest of three samples 5 s apart. The first two checks set the run's
#   level: the first rides of a run still add one-time memory (the software
#   renderer's code for each new drawing state, caches filling), which the slow
#   renderer spreads beyond the first two minutes.
# Play runs ride, steer, swing, pause and click the menu, pause and end-screen
# buttons (the lower button quits from the title menu: that run ends, the next
# starts). Editor runs (SKELVARN_EDITOR=1) add the editor's digit menus, camera
# flights and drags, strokes, panel clicks, Delete, Ctrl+S and F9/F10; they are
# not held to the memory limit, since painting meshes adds entities. Each run
# starts a random level (SKELVARN_START_LEVEL). The game runs from a copy of the
# build's executable and data folder, so saves and error.log stay in OUT.
#
# usage: tools/soak.sh [-t SECONDS] [-b BUILD_DIR] [-o OUT_DIR] [-d DISPLAY_NUMBER]
#   -t  how long to play (default 1800)   -b  build tree (default build)
#   -o  where the logs go (default a new folder under /tmp)
#   -d  the Xvfb display number (default the first free one)
# OUT holds events.log, rss.csv (soak s, run, kind, pid, age s, VmRSS kB),
# each run's output and, on a failure, a screenshot and a backtrace.
# SOAK_BASE_CHECKS and SOAK_RSS_LIMIT_KB change the memory rule, to try the soak itself.
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
duration=1800
build="$repo/build"
out=""
display=""
while getopts "t:b:o:d:" opt; do
  case $opt in
    t) duration=$OPTARG ;;
    b) build=$(cd "$OPTARG" && pwd) ;;
    o) out=$OPTARG ;;
    d) display=$OPTARG ;;
    *) sed -n '/^# usage/,/^# each run/p' "$0"; exit 2 ;;
  esac
done
[ -x "$build/skelvarn" ] || { echo "soak: no game at $build/skelvarn (build it first)"; exit 2; }
[ -n "$out" ] || out=$(mktemp -d /tmp/skv-soak-XXXXXX)
mkdir -p "$out"
out=$(cd "$out" && pwd)

HANG_SECONDS=10
NO_PICTURE=d41d8cd98f00b204e9800998ecf8427e  # md5 of an empty capture: the window is not there
RSS_PERIOD=10
BASE_CHECKS=${SOAK_BASE_CHECKS:-2}        # the title-menu checks that set a run's memory level
RSS_LIMIT_KB=${SOAK_RSS_LIMIT_KB:-10240}  # 10 MB
CHECK_FIRST=80                            # the first title-menu check, s into a run
CHECK_PERIOD=120                          # and the checks after it
PLAY_CAP=$((duration * 6 / 10 > 60 ? duration * 6 / 10 : 60))
EDIT_CAP=$((duration * 4 / 10 < 180 ? duration * 4 / 10 : 180))

game="$out/game"
rm -rf "$game"
mkdir -p "$game"
cp "$build/skelvarn" "$game/"
cp -r "$build/SkelvarnGame" "$game/"
rm -f "$game/SkelvarnGame/error.log"

pid=""
xvfb_pid=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -n "$display" ]; then
  Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp -noreset -s 0 >"$out/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do xdpyinfo -display ":$display" >/dev/null 2>&1 && echo "$display" >"$out/display" && break; sleep 0.1; done
else
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset -s 0 3>"$out/display" >"$out/xvfb.log" 2>&1 &
  xvfb_pid=$!
fi
for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.1; done
{ [ -s "$out/display" ] && kill -0 "$xvfb_pid" 2>/dev/null; } || { echo "soak: Xvfb did not start"; cat "$out/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$out/display")"
export ALSOFT_DRIVERS=null

start=$(date +%s)
now() { echo $(( $(date +%s) - start )); }
log() { echo "[$(printf '%5d' "$(now)") s] $*" | tee -a "$out/events.log"; }
echo "soak_s,run,kind,pid,age_s,rss_kb" > "$out/rss.csv"   # kind "title": a title-menu check

failures=0
restarts=0
run=0
fail() { failures=$((failures + 1)); log "FAILURE run $run: $*"; }

# Random helpers: an integer below N, a time in seconds between two millisecond bounds.
rnd() { echo $((RANDOM % $1)); }
secs() { local ms=$(($1 + RANDOM % ($2 - $1 + 1))); printf '%d.%03d' $((ms / 1000)) $((ms % 1000)); }
x() { xdotool "$@" >/dev/null 2>&1; }

# The game's window: a visible window of class skelvarn.
left=0
top=0
find_window() {
  local id info
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || return 1
    id=$(xdotool search --onlyvisible --class skelvarn 2>/dev/null | head -n1)
    if [ -n "$id" ]; then
      info=$(xwininfo -id "$id")
      left=$(echo "$info" | sed -n 's/.*Absolute upper-left X: *//p')
      top=$(echo "$info" | sed -n 's/.*Absolute upper-left Y: *//p')
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Pointer at a point of the 1024 x 576 window.
point() { x mousemove $((left + $1)) $((top + $2)); }
hold() { x keydown "$1"; sleep "$2"; x keyup "$1"; }
click() { point "$1" "$2"; x mousedown "${3:-1}"; sleep "$(secs 300 500)"; x mouseup "${3:-1}"; }
upper_button() { click $((341 + $(rnd 341))) $((324 + $(rnd 72))); }
lower_button() { click $((341 + $(rnd 341))) $((432 + $(rnd 72))); }
view_point() { point $((40 + $(rnd 760))) $((40 + $(rnd 500))); }
# Drags the given button along a few random steps in the 3D view.
drag() {
  view_point
  x mousedown "$1"
  for _ in $(seq $((2 + $(rnd 5)))); do
    x mousemove_relative -- $(($(rnd 121) - 60)) $(($(rnd 81) - 40))
    sleep "$(secs 100 300)"
  done
  x mouseup "$1"
}

play_action() {
  local r=$(rnd 100)
  point 512 288
  if [ "$r" -lt 28 ]; then        # ride: push, steering now and then
    x keydown Up
    sleep "$(secs 500 1500)"
    [ "$(rnd 2)" -eq 0 ] && hold "$([ "$(rnd 2)" -eq 0 ] && echo Left || echo Right)" "$(secs 300 1200)"
    x keyup Up
  elif [ "$r" -lt 42 ]; then      # steer
    hold "$([ "$(rnd 2)" -eq 0 ] && echo Left || echo Right)" "$(secs 300 1500)"
  elif [ "$r" -lt 47 ]; then      # brake
    hold Down "$(secs 300 1000)"
  elif [ "$r" -lt 62 ]; then      # swing, with Space or 'a'
    hold "$([ "$(rnd 4)" -eq 0 ] && echo a || echo space)" "$(secs 300 500)"
  elif [ "$r" -lt 70 ]; then      # pause, then Continue, Back to menu or Esc again
    hold Escape 0.35
    sleep "$(secs 300 2000)"
    r=$(rnd 20)
    if [ "$r" -lt 14 ]; then upper_button; elif [ "$r" -lt 17 ]; then lower_button; else hold Escape 0.35; fi
  elif [ "$r" -lt 82 ]; then      # Start, Continue, Retry level or Restart game
    upper_button
  elif [ "$r" -lt 84 ]; then      # Quit, Back to menu
    lower_button
  elif [ "$r" -lt 90 ]; then      # the pointer wanders
    point $(rnd 1024) $(rnd 576)
    sleep "$(secs 200 800)"
  else
    sleep "$(secs 300 2000)"
  fi
}

edit_action() {
  local r=$(rnd 100) key
  if [ "$r" -lt 18 ]; then        # a menu option or back; option 1 of the meshes menu opens the picker
    key=$(rnd 6)
    point 512 288
    hold "$key" 0.35
    if [ "$key" -eq 1 ]; then
      sleep "$(secs 300 1000)"
      for _ in $(seq "$(rnd 4)"); do hold Down 0.3; done
      hold "$([ "$(rnd 3)" -eq 0 ] && echo Escape || echo Return)" 0.35
    fi
  elif [ "$r" -lt 30 ]; then      # fly the editor camera, Left Shift for speed now and then
    view_point
    key=$(echo w s a d | cut -d' ' -f$((1 + $(rnd 4))))
    [ "$(rnd 3)" -eq 0 ] && key="shift+$key"
    hold "$key" "$(secs 400 2000)"
  elif [ "$r" -lt 40 ]; then      # turn the camera with the right button
    drag 3
  elif [ "$r" -lt 58 ]; then      # sculpt, paint, select or drag the gizmo; with a modifier sometimes
    key=$(echo "" Shift_L Control_L Alt_L | cut -d' ' -f$((1 + $(rnd 4))))
    [ "$(rnd 2)" -eq 0 ] && key=""
    [ -n "$key" ] && x keydown "$key"
    drag 1
    [ -n "$key" ] && x keyup "$key"
  elif [ "$r" -lt 70 ]; then      # the side panel's rows: clicks and drags
    point $((824 + $(rnd 200))) $((20 + $(rnd 540)))
    x mousedown 1
    x mousemove_relative -- $(($(rnd 81) - 40)) 0
    sleep "$(secs 200 600)"
    x mouseup 1
  elif [ "$r" -lt 74 ]; then
    point 512 288
    hold Delete 0.35
  elif [ "$r" -lt 77 ]; then      # save
    point 512 288
    hold ctrl+s 0.35
  elif [ "$r" -lt 80 ]; then      # debug lines and boxes
    point 512 288
    hold "$([ "$(rnd 2)" -eq 0 ] && echo F9 || echo F10)" 0.35
  else
    play_action
  fi
}

# The game's resident size in kB, or nothing once it is gone.
rss_now() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null; }

# Samples VmRSS every RSS_PERIOD and the overlay's Time: line about every second.
kind=""
run_start=0
next_rss=0
baseline=0              # the highest of the run's first BASE_CHECKS title-menu checks
checks=0
grew=0
title_ref=""            # the title logo's crop, read when the run starts
next_check=0
last_shot=""
last_change=0
drawing=0               # whether the Time: line has changed once in this run
START_SECONDS=60        # the window's first frame may take this long (start-up builds the tree)
monitor() {
  local t rss shot
  t=$(now)
  if [ "$t" -ge "$next_rss" ]; then
    next_rss=$((t + RSS_PERIOD))
    rss=$(rss_now)
    [ -n "$rss" ] && echo "$t,$run,$kind,$pid,$((t - run_start)),$rss" >> "$out/rss.csv"
  fi
  shot=$(import -window root -crop "200x14+$left+$top" -depth 8 rgb:- 2>/dev/null | md5sum | cut -d' ' -f1)
  [ "$shot" = "$NO_PICTURE" ] && return 0   # skip the sample
  if [ "$shot" != "$last_shot" ]; then
    [ -n "$last_shot" ] && drawing=1
    last_shot=$shot
    last_change=$t
  elif [ "$drawing" -eq 0 ]; then
    if [ $((t - run_start)) -ge $START_SECONDS ]; then
      hung "no frame within $START_SECONDS s of the start"
      return 1
    fi
  elif [ $((t - last_change)) -ge $HANG_SECONDS ]; then
    hung "no new frame for $((t - last_change)) s"
    return 1
  fi
  return 0
}

# Waits the given seconds, watching for frames; false when the game hung or ended.
wait_watching() {
  local until=$(($(now) + $1))
  while [ "$(now)" -lt "$until" ]; do
    kill -0 "$pid" 2>/dev/null || return 1
    monitor || return 1
    sleep 1
  done
}

# The title logo, top middle of the window: only the title menu draws it there.
logo() { import -window root -crop "520x80+$((left + 250))+$((top + 85))" -depth 8 rgb:- 2>/dev/null | md5sum | cut -d' ' -f1; }
at_title() { [ -n "$title_ref" ] && [ "$(logo)" = "$title_ref" ]; }
# Reads the logo once the intro is gone (Space again, for a game that took the
# first press before its first frame): two equal crops a second apart.
read_title() {
  local a b
  title_ref=""
  wait_watching 2 || return 0
  hold space 0.35
  wait_watching 2 || return 0
  a=$(logo)
  for _ in $(seq 10); do
    sleep 1
    b=$(logo)
    [ "$a" = "$b" ] && [ "$a" != "$NO_PICTURE" ] && { title_ref=$a; return 0; }
    a=$b
  done
  log "run $run: the title menu did not settle; no memory checks in this run"
}

# Back to the title menu from the ride, the pause or the end screen: Esc pauses a
# ride (and resumes a paused one), "Back to menu" is the lower button of both
# panels, and neither key nor click is taken on the title menu once it shows.
to_title() {
  x keyup Up Down Left Right space
  for _ in 1 2 3 4; do
    at_title && return 0
    point 512 288
    hold Escape 0.35
    sleep 1
    at_title && return 0
    lower_button
    for _ in $(seq 8); do
      wait_watching 1 || return 1
      at_title && return 0
    done
  done
  return 1
}

# The memory check at the title menu: the lowest of three samples after 10 s there.
title_check() {
  local t rss low=""
  if ! to_title; then
    kill -0 "$pid" 2>/dev/null && log "run $run: the title menu was not reached; check skipped"
    return 0
  fi
  point 512 40
  wait_watching 10 || return 1
  for i in 1 2 3; do
    rss=$(rss_now)
    [ -n "$rss" ] && { [ -z "$low" ] || [ "$rss" -lt "$low" ]; } && low=$rss
    [ "$i" -lt 3 ] && { wait_watching 5 || return 1; }
  done
  [ -n "$low" ] || return 0
  t=$(now)
  echo "$t,$run,title,$pid,$((t - run_start)),$low" >> "$out/rss.csv"
  if [ $((checks += 1)) -le "$BASE_CHECKS" ]; then
    [ "$low" -gt "$baseline" ] && baseline=$low
  elif [ "$grew" -eq 0 ] && [ "$low" -gt $((baseline + RSS_LIMIT_KB)) ]; then
    grew=1
    fail "resident memory at the title menu $low kB is more than $RSS_LIMIT_KB kB above the $baseline kB of the run's first $BASE_CHECKS checks"
  fi
  upper_button    # Start: the run rides on
  return 0
}

# Records a hang: a screenshot and every thread's stack, then the game is killed.
hung() {
  fail "hang: $1"
  import -window root "$out/run-$run-hang.png" 2>/dev/null
  command -v gdb >/dev/null && timeout 60 gdb -p "$pid" -batch -ex "thread apply all bt" >"$out/run-$run-hang-bt.txt" 2>&1
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
}

# Waits for the game to end by itself and checks how it ended.
finished() {
  local rc
  wait "$pid"
  rc=$?
  if [ "$rc" -gt 128 ]; then
    fail "killed by signal $((rc - 128)) (see run-$run.log)"
  elif [ "$rc" -ne 0 ]; then
    fail "exit code $rc (see run-$run.log)"
  else
    log "run $run ($kind) ended with exit code 0 after $(($(now) - run_start)) s"
  fi
  pid=""
}

# Ends the game with Alt+F4; it must be gone within 20 s.
close_game() {
  point 512 288
  x keyup Up Down Left Right space
  hold alt+F4 0.4
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || { finished; return; }
    sleep 0.1
  done
  hung "still running 20 s after Alt+F4"
}

check_error_log() {
  if [ -e "$game/SkelvarnGame/error.log" ]; then
    fail "error.log written: $(head -c 300 "$game/SkelvarnGame/error.log" | tr '\n' ' ')"
    mv "$game/SkelvarnGame/error.log" "$out/run-$run-error.log"
  fi
}

log "soak of $duration s, game copied from $build, logs in $out"
while [ "$(now)" -lt "$duration" ]; do
  run=$((run + 1))
  [ "$run" -gt 1 ] && restarts=$((restarts + 1))
  if [ "$run" -eq 2 ] || { [ "$run" -gt 2 ] && [ "$(rnd 3)" -eq 0 ]; }; then kind=edit; else kind=play; fi
  level=$((1 + $(rnd 5)))
  if [ "$kind" = edit ]; then cap=$EDIT_CAP; else cap=$PLAY_CAP; fi
  run_start=$(now)
  baseline=0
  checks=0
  grew=0
  next_check=$((run_start + CHECK_FIRST))
  next_rss=$run_start
  last_shot=""
  last_change=$run_start
  drawing=0
  (cd "$game" && if [ "$kind" = edit ]; then export SKELVARN_EDITOR=1; fi &&
    SKELVARN_START_LEVEL=$level exec ./skelvarn) >"$out/run-$run.log" 2>&1 &
  pid=$!
  log "run $run: $kind, level $level, pid $pid"
  if ! find_window; then
    if kill -0 "$pid" 2>/dev/null; then hung "no window within 60 s"; else finished; fi
    check_error_log
    continue
  fi
  hold space 0.35   # past the intro
  if [ "$kind" = play ]; then
    read_title
    upper_button    # Start: the first check then comes after a ride, past the first level's load
  fi
  while kill -0 "$pid" 2>/dev/null; do
    if [ "$(now)" -ge "$duration" ] || [ $(($(now) - run_start)) -ge "$cap" ]; then
      close_game
      break
    fi
    if [ "$kind" = edit ]; then edit_action; else play_action; fi
    monitor || break
    if [ "$kind" = play ] && [ -n "$title_ref" ] && [ "$(now)" -ge "$next_check" ]; then
      next_check=$(($(now) + CHECK_PERIOD))
      title_check || break
    fi
  done
  [ -n "$pid" ] && finished
  check_error_log
done

# The memory curve: the sample nearest to each mark of soak time.
{
  echo "runs $run, restarts $restarts, failures $failures"
  echo "VmRSS at soak minutes (nearest sample: soak s, run, kind, age s, kB):"
  for m in 2 5 10 20 30; do
    [ $((m * 60)) -le "$duration" ] || continue
    awk -F, -v t=$((m * 60)) 'NR > 1 { d = $1 - t; if (d < 0) d = -d; if (best == "" || d < bd) { bd = d; best = $0 } }
      END { if (best != "") { split(best, f, ","); printf "  %2d min: %s s, run %s, %s, %s s, %s kB\n", t / 60, f[1], f[2], f[3], f[5], f[6] } }' \
      "$out/rss.csv"
  done
  echo "VmRSS at the title-menu checks (run: age s kB, ...):"
  awk -F, '$3 == "title" { line[$2] = line[$2] sprintf(" %s s %s,", $5, $6) }
    END { for (r in line) printf "  run %s:%s\n", r, substr(line[r], 1, length(line[r]) - 1) }' "$out/rss.csv" | sort -n -k2
} | tee -a "$out/events.log"
[ "$failures" -eq 0 ] || { echo "soak: $failures failure(s); see $out/events.log"; exit 1; }
echo "soak: passed; logs in $out"
