#!/usr/bin/env bash
# Frame-rate probe: plays one level under an X server (DISPLAY) with a scripted ride and
# reports Mesa's own frame counter and the game's peak resident memory.
#   bench/fps_probe.sh [LEVEL 1-5] [SECONDS] [BUILD_DIR]
# The ride: Space skips the intro, "Start" is clicked (SKELVARN_START_LEVEL picks the level),
# then Up is held for SECONDS while Left and Right take turns every two seconds.
set -euo pipefail
level=${1:-1}
seconds=${2:-20}
build=${3:-build}
: "${DISPLAY:?the probe needs an X server}"
dump=$(mktemp -d /tmp/skv-fps-XXXXXX)
trap 'rm -rf "$dump"' EXIT

SKELVARN_START_LEVEL=$level ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null} GALLIUM_HUD=fps GALLIUM_HUD_VISIBLE=false \
    GALLIUM_HUD_DUMP_DIR=$dump "$build/skelvarn" > "$dump/stdout.txt" 2>&1 &
pid=$!
for _ in $(seq 100); do
    xdotool search --onlyvisible --class skelvarn > /dev/null 2>&1 && break
    sleep 0.1
done
sleep 2
hold() { xdotool keydown "$1"; sleep "$2"; xdotool keyup "$1"; }
hold space 0.4
sleep 1
xdotool mousemove 511 360 mousedown 1
sleep 0.4
xdotool mouseup 1
sleep 4
start=$(wc -l < "$dump/fps" 2> /dev/null || echo 0)
xdotool keydown Up
end=$((SECONDS + seconds))
side=Left
while [ $SECONDS -lt $end ]; do
    hold $side 2
    [ $side = Left ] && side=Right || side=Left
done
xdotool keyup Up
peak=$(awk '/VmHWM/ {print $2}' /proc/$pid/status)
frames=$(tail -n +$((start + 1)) "$dump/fps")
xdotool key alt+F4 > /dev/null 2>&1 || true
wait $pid || true
echo "level $level, ${seconds} s ride: $(echo "$frames" | awk '{s += $1; n++; if (n == 1 || $1 < lo) lo = $1; if ($1 > hi) hi = $1}
    END {if (n) printf "mean %.1f frames/s (min %.1f, max %.1f over %d samples)", s / n, lo, hi, n; else print "no samples"}')"
echo "peak resident memory: $((peak / 1024)) MB"
