#!/usr/bin/env bash
# What ./run.sh builds: runs a copy of run.sh with cmake recorded instead of run
# and the game replaced by a stub, then asks the configured BUILD_DIR which
# commands run.sh's build would run (make -n -B). They must make the game
# (skelvarn and makedata's data) and compile nothing of tests/ or bench/; a
# compiler warning anywhere in the tree is reported by the build itself.
# Usage: tools/check_run_build.sh REPOSITORY_ROOT BUILD_DIR
set -euo pipefail
root=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/tree/tools" "$work/tree/build" "$work/bin"
cp "$root/run.sh" "$work/tree/"
cp "$root/tools/setup.sh" "$work/tree/tools/"
printf '#!/bin/sh\necho "game started"\n' >"$work/tree/build/skelvarn"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/cmake.log"\n' "$work" >"$work/bin/cmake"
chmod +x "$work/tree/build/skelvarn" "$work/bin/cmake"

out=$(PATH="$work/bin:$PATH" "$work/tree/run.sh" 2>&1) || { echo "run.sh failed: $out"; exit 1; }
grep -q "game started" <<<"$out" || { echo "run.sh did not start the game: $out"; exit 1; }
line=$(grep -e '--build' "$work/cmake.log" | tail -n1) || { echo "run.sh built nothing"; exit 1; }

# The recorded build, on the real build tree, printed instead of run.
read -r -a args <<<"$line"
[ "${args[0]}" = "--build" ] || { echo "unexpected build line: $line"; exit 1; }
args[1]="$build"
case " ${args[*]} " in
  *" -- "*) args+=(-n -B) ;;
  *) args+=(-- -n -B) ;;
esac
commands=$(cmake "${args[@]}" 2>&1)
status=0
if grep -Eq "$root/(tests|bench)/" <<<"$commands"; then
  echo "run.sh builds tests or benchmarks:"
  grep -E "$root/(tests|bench)/" <<<"$commands" | head -n 5 || true
  status=1
fi
grep -q "makedata" <<<"$commands" || { echo "run.sh does not write the game's data"; status=1; }
grep -q "skelvarn.dir/link.txt" <<<"$commands" || { echo "run.sh does not link the game"; status=1; }
exit $status
