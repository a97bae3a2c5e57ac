#!/usr/bin/env bash
# Start-up probe: seconds from the process's start to its first swapped frame, with an
# empty shader cache (cold) and with the cache that run filled (warm), for one build or
# alternating two builds.
#   bench/startup_probe.sh BUILD_A [BUILD_B] [RUNS]
# bench/first_frame_shim.c, preloaded, ends each run at its first SDL_GL_SwapBuffers, so
# any build is timed the same way. Needs an X server (DISPLAY) and a C compiler.
set -euo pipefail
: "${DISPLAY:?the probe needs an X server}"
a=${1:?build}
b=${2:-}
runs=${3:-3}
work=$(mktemp -d /tmp/skv-start-XXXXXX)
trap 'rm -rf "$work"' EXIT
cc -O2 -shared -fPIC -o "$work/shim.so" "$(dirname "$0")/first_frame_shim.c" -ldl

# One start of build with shader cache folder cache; prints the seconds.
start() {
    LD_PRELOAD=$work/shim.so MESA_SHADER_CACHE_DIR=$2 ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null} "$1/skelvarn" 2>&1 > /dev/null |
        awk '/^first frame/ {print $3}'
}
builds=("$a")
[ -n "$b" ] && builds+=("$b")
declare -A cold warm
for i in $(seq "$runs"); do
    for dir in "${builds[@]}"; do
        cache=$work/cache-$i-$(echo "$dir" | md5sum | cut -c1-8)
        c=$(start "$dir" "$cache")
        w=$(start "$dir" "$cache")
        echo "run $i $dir: cold $c s, warm $w s"
        cold[$dir]="${cold[$dir]:-} $c"
        warm[$dir]="${warm[$dir]:-} $w"
    done
done
mean() { echo "$@" | tr ' ' '\n' | awk 'NF {s += $1; n++} END {printf "%.3f", s / n}'; }
for dir in "${builds[@]}"; do
    echo "$dir: cold mean $(mean ${cold[$dir]}) s, warm mean $(mean ${warm[$dir]}) s"
done
if [ -n "$b" ]; then
    echo "B / A: cold $(awk -v x="$(mean ${cold[$a]})" -v y="$(mean ${cold[$b]})" 'BEGIN {printf "%.2f", y / x}')," \
        "warm $(awk -v x="$(mean ${warm[$a]})" -v y="$(mean ${warm[$b]})" 'BEGIN {printf "%.2f", y / x}')"
fi
