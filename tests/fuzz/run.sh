#!/usr/bin/env bash
# One fuzz harness, in a fresh folder of its own (work):
#   run.sh run    HARNESS NAME WORK SECONDS  mutates corpus/NAME for SECONDS; new inputs stay in WORK
#   run.sh replay HARNESS NAME WORK          runs every file of regressions/NAME once
# A replay skips the files that regressions/pending.txt lists (NAME/FILE and the
# reason, one a line), and a timed run is skipped when the list holds "NAME/*".
# Anything libFuzzer reports (crash, sanitizer error, leak, timeout over 10 s,
# more than 2 GB) fails the test; the input is saved in WORK/artifacts.
set -euo pipefail
mode=$1 harness=$(realpath "$2") name=$3 work=$(realpath -m "$4") seconds=${5:-12}
here=$(cd "$(dirname "$0")" && pwd)
pending="$here/regressions/pending.txt"

rm -rf "$work"
mkdir -p "$work/cwd" "$work/corpus" "$work/artifacts"
cd "$work/cwd"
opts=(-timeout=10 -rss_limit_mb=2048 -close_fd_mask=1 -artifact_prefix="$work/artifacts/")

is_pending() {
  [ -f "$pending" ] && grep -q "^$1[[:space:]]" "$pending"
}

if [ "$mode" = run ]; then
  if is_pending "$name/\*"; then
    echo "SKIPPED timed run of $name: $(grep "^$name/\*" "$pending")"
    exit 0
  fi
  exec "$harness" "${opts[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    "$work/corpus" "$here/corpus/$name"
fi

files=()
for f in "$here/regressions/$name"/*; do
  [ -f "$f" ] || continue
  if is_pending "$name/$(basename "$f")"; then
    echo "SKIPPED $name/$(basename "$f"): $(grep "^$name/$(basename "$f")" "$pending" | cut -f2-)"
    continue
  fi
  files+=("$f")
done
if [ ${#files[@]} -eq 0 ]; then
  echo "no regression inputs to replay for $name"
  exit 0
fi
exec "$harness" "${opts[@]}" "${files[@]}"
