#!/usr/bin/env bash
# Layering check: every quoted #include of a library folder must point at its
# own folder or one below it in the order
#     core <- render <- {world, meshgen, sound} <- game
# with editor/ beside world. world and editor may include each other (their
# libraries link as a cycle); no other pair of folders on one level may.
# core/Main.cpp, the executable's entry, may include render, sound and world.
# tests/, bench/ and tools/ may include anything. In every folder a header of
# the repository is included by its path from the root ("core/Vector.h", never
# "Vector.h"). Prints one line per offending include and exits 1 when there is any.
# Usage: tools/check_layering.sh [repository root]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

files=$(find core render world meshgen sound game editor tests bench tools \( -name '*.h' -o -name '*.cpp' \) \
  2>/dev/null | sort)
[ -n "$files" ] || { echo "check_layering: no sources found in $(pwd)"; exit 1; }

# shellcheck disable=SC2086
awk '
function rank(f) {
    if (f == "core") return 0
    if (f == "render") return 1
    if (f == "world" || f == "meshgen" || f == "sound" || f == "editor") return 2
    if (f == "game") return 3
    return -1
}
function allowed(file, from, to) {
    if (from == to) return 1
    if ((from == "world" && to == "editor") || (from == "editor" && to == "world")) return 1
    if (file == "core/Main.cpp" && (to == "render" || to == "sound" || to == "world")) return 1
    if (rank(to) < 0) return 0
    return rank(to) < rank(from)
}
function exists(path,    line, ok) {
    ok = (getline line < path) >= 0
    close(path)
    return ok
}
FNR == 1 {
    split(FILENAME, parts, "/")
    from = parts[1]
    dir = FILENAME
    sub(/[^\/]*$/, "", dir)
    layered = rank(from) >= 0
}
/^[ \t]*#[ \t]*include[ \t]*"/ {
    line = $0
    sub(/^[^"]*"/, "", line)
    sub(/".*$/, "", line)
    to = from
    rootedPath = 0
    if (index(line, "/") > 0) {
        split(line, p, "/")
        if (p[1] == "core" || p[1] == "render" || p[1] == "world" || p[1] == "meshgen" || p[1] == "sound" ||
            p[1] == "game" || p[1] == "editor" || p[1] == "tests" || p[1] == "tools" || p[1] == "bench")
            rootedPath = 1
        if (rootedPath)
            to = p[1]
    }
    if (!rootedPath && exists(dir line)) {
        printf "%s:%d: include \"%s\" by its path from the repository root\n", FILENAME, FNR, line
        bad++
    }
    if (layered && !allowed(FILENAME, from, to)) {
        printf "%s:%d: %s/ may not include \"%s\"\n", FILENAME, FNR, from, line
        bad++
    }
}
END {
    if (bad) { printf "check_layering: %d include(s) against the layering or not rooted\n", bad; exit 1 }
}
' $files
