#!/usr/bin/env bash
# Frame-rate probe: plays one level under an X server (DISPLAY) with a scripted ride and
# reports Mesa's own frame counter and the game's peak resident memory.
#   bench/fps_probe.sh [LEVEL 1-5 or title] [SECONDS] [BUILD_DIR]
#   bench/fps_probe.sh --compare LEVEL SECONDS BUILD_A BUILD_B [RIDES]
# The ride: Space skips the intro, "Start" is clicked (SKELVARN_START_LEVEL picks the level),
# then Up is held for SECONDS while Left and Right take turns every two seconds.
# LEVEL "title" stays on the title menu for SECONDS instead.
# --compare rides A, B, A, B ... RIDES times each (default 3) and prints both means and B / A.
#
# Environment:
#   PROBE_SEED=N      tree seed (default 1), passed as SKELVARN_TREE_SEED
#   PROBE_AT=start|mid|Y  where the ride starts: the level's start (default), mid-slope (y 0)
#                     or any y, passed as SKELVARN_RIDER_Y
#   PROBE_EDITOR=1    every level in edit mode (SKELVARN_EDITOR=1)
#   PROBE_COUNTERS=1  also the renderer's work per frame: primitives, vertex and pixel
#                     shader runs (Mesa's pipeline statistics)
# A build that reads neither variable (the baseline) rides with trees placed from the clock
# and from the level's start whatever PROBE_AT says; the probe says so in its output.
set -euo pipefail

# User and system clock ticks of every thread of the process.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# The same for the main thread alone (vertex shading, clipping, set-up and binning run there).
main_ticks() { awk '{print $14 + $15}' "/proc/$1/task/$1/stat"; }

# One ride; prints "fps MEAN", "mb PEAK" and, with PROBE_COUNTERS, the counters' means.
ride() {
    local level=$1 seconds=$2 build=$3
    : "${DISPLAY:?the probe needs an X server}"
    local dump
    dump=$(mktemp -d /tmp/skv-fps-XXXXXX)
    local hud=fps
    [ "${PROBE_COUNTERS:-0}" = 1 ] && hud="fps,primitives-generated,vs-invocations,ps-invocations"
    local at=${PROBE_AT:-start}
    case $at in start) at=1700 ;; mid) at=0 ;; esac
    if ! grep -q SKELVARN_TREE_SEED "$build/skelvarn"; then
        echo "note: $build reads no tree seed or rider place: random trees, ride from the start" >&2
    fi
    local editor=()
    [ "${PROBE_EDITOR:-0}" = 1 ] && editor=(SKELVARN_EDITOR=1)
    env "${editor[@]}" SKELVARN_START_LEVEL=${level/title/1} SKELVARN_TREE_SEED=${PROBE_SEED:-1} SKELVARN_RIDER_Y=$at \
        ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null} GALLIUM_HUD=$hud GALLIUM_HUD_VISIBLE=false \
        GALLIUM_HUD_DUMP_DIR=$dump "$build/skelvarn" > "$dump/stdout.txt" 2>&1 &
    local pid=$!
    for _ in $(seq 100); do
        xdotool search --onlyvisible --class skelvarn > /dev/null 2>&1 && break
        sleep 0.1
    done
    sleep 2
    hold() { xdotool keydown "$1"; sleep "$2"; xdotool keyup "$1"; }
    hold space 0.4
    sleep 1
    if [ "$level" != title ]; then
        xdotool mousemove 511 360 mousedown 1
        sleep 0.4
        xdotool mouseup 1
    fi
    sleep 4
    local start
    start=$(wc -l < "$dump/fps" 2> /dev/null || echo 0)
    local cpu0 t0
    cpu0=$(cpu_ticks $pid)
    local main0
    main0=$(main_ticks $pid)
    t0=$(date +%s.%N)
    if [ "$level" = title ]; then
        sleep "$seconds"
    else
        xdotool keydown Up
        local end=$((SECONDS + seconds)) side=Left
        while [ $SECONDS -lt $end ]; do
            hold $side 2
            [ $side = Left ] && side=Right || side=Left
        done
        xdotool keyup Up
    fi
    local peak
    peak=$(awk '/VmHWM/ {print $2}' /proc/$pid/status)
    local cpu1 t1 fps
    cpu1=$(cpu_ticks $pid)
    local main1
    main1=$(main_ticks $pid)
    t1=$(date +%s.%N)
    fps=$(tail -n +$((start + 1)) "$dump/fps" | awk '{s += $1; n++} END {if (n) printf "%.2f", s / n; else print 0}')
    echo "fps $fps"
    # CPU time of every thread per frame: steadier than frames/s on a shared machine.
    awk -v c="$((cpu1 - cpu0))" -v hz="$(getconf CLK_TCK)" -v t="$t0 $t1" -v f="$fps" \
        'BEGIN {split(t, w, " "); n = f * (w[2] - w[1]); if (n > 0) printf "cpu %.0f\n", c / hz * 1000 / n}'
    awk -v c="$((main1 - main0))" -v hz="$(getconf CLK_TCK)" -v t="$t0 $t1" -v f="$fps" \
        'BEGIN {split(t, w, " "); n = f * (w[2] - w[1]); if (n > 0) printf "main %.0f\n", c / hz * 1000 / n}'
    echo "mb $((peak / 1024))"
    if [ "${PROBE_COUNTERS:-0}" = 1 ]; then
        local f
        for f in primitives_generated vs_invocations ps_invocations; do
            # Mesa dumps these as the mean per frame over each second.
            tail -n +$((start + 1)) "$dump/$f" |
                awk -v name=$f '{s += $1; n++} END {if (n) printf "%s %.3f M/frame\n", name, s / n / 1e6}'
        done
    fi
    xdotool key alt+F4 > /dev/null 2>&1 || true
    wait $pid || true
    rm -rf "$dump"
}

if [ "${1:-}" = --compare ]; then
    level=${2:?level}
    seconds=${3:?seconds}
    a=${4:?build A}
    b=${5:?build B}
    rides=${6:-3}
    fa=() fb=() ma=() mb=() ca=() cb=() ta=() tb=()
    for i in $(seq "$rides"); do
        for which in a b; do
            [ $which = a ] && dir=$a || dir=$b
            out=$(ride "$level" "$seconds" "$dir")
            f=$(awk '$1 == "fps" {print $2}' <<< "$out")
            m=$(awk '$1 == "mb" {print $2}' <<< "$out")
            c=$(awk '$1 == "cpu" {print $2}' <<< "$out")
            t=$(awk '$1 == "main" {print $2}' <<< "$out")
            echo "ride $i $dir: $f frames/s, $c ms CPU/frame ($t ms main thread), peak $m MB$(grep M/frame <<< "$out" | tr '\n' ',' | sed 's/^/, /;s/,$//')"
            if [ $which = a ]; then fa+=("$f"); ma+=("$m"); ca+=("$c"); ta+=("$t"); else fb+=("$f"); mb+=("$m"); cb+=("$c"); tb+=("$t"); fi
        done
    done
    mean() { printf '%s\n' "$@" | awk '{s += $1; n++} END {printf "%.2f", s / n}'; }
    spread() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%s-%s", lo, hi}'; }
    A=$(mean "${fa[@]}") B=$(mean "${fb[@]}")
    echo "level $level, ${seconds} s rides, at ${PROBE_AT:-start}, seed ${PROBE_SEED:-1}:"
    echo "  A $a: mean $A frames/s ($(spread "${fa[@]}")), $(mean "${ca[@]}") ms CPU/frame ($(mean "${ta[@]}") main thread), peak $(mean "${ma[@]}") MB ($(spread "${ma[@]}"))"
    echo "  B $b: mean $B frames/s ($(spread "${fb[@]}")), $(mean "${cb[@]}") ms CPU/frame ($(mean "${tb[@]}") main thread), peak $(mean "${mb[@]}") MB ($(spread "${mb[@]}"))"
    echo "  B / A: $(awk -v a="$A" -v b="$B" 'BEGIN {if (a > 0) printf "%.2f", b / a; else print "n/a"}') (frames/s)," \
        "$(awk -v a="$(mean "${ca[@]}")" -v b="$(mean "${cb[@]}")" 'BEGIN {printf "%.2f", b / a}') (CPU/frame)," \
        "$(awk -v a="$(mean "${ta[@]}")" -v b="$(mean "${tb[@]}")" 'BEGIN {printf "%.2f", b / a}') (main thread/frame)," \
        "$(awk -v a="$(mean "${ma[@]}")" -v b="$(mean "${mb[@]}")" 'BEGIN {printf "%.2f", b / a}') (peak memory)"
    exit 0
fi

level=${1:-1}
seconds=${2:-20}
build=${3:-build}
out=$(ride "$level" "$seconds" "$build")
echo "level $level, ${seconds} s ride: mean $(awk '$1 == "fps" {print $2}' <<< "$out") frames/s"
echo "CPU per frame (all threads): $(awk '$1 == "cpu" {print $2}' <<< "$out") ms, main thread $(awk '$1 == "main" {print $2}' <<< "$out") ms"
echo "peak resident memory: $(awk '$1 == "mb" {print $2}' <<< "$out") MB"
grep M/frame <<< "$out" || true
