#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the full suite under
# its own Xvfb; under sanitizers, the display-free unit tests and the e2e tests
# on the sanitized game; the fuzz harnesses (build-fuzz, clang) for a short time
# each with their replays; then a 2-minute soak of the game (tools/soak.sh).
# ./test.sh --quick builds and runs only the first tree (no sanitizer or fuzz tree,
# no soak), for the inner loop; the full ./test.sh is what CI runs.
set -euo pipefail
cd "$(dirname "$0")"
quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: ./test.sh [--quick]"; exit 2 ;;
esac
. tools/setup.sh
skelvarn_install
skelvarn_build build
[ $quick -eq 1 ] || skelvarn_build build-asan -DSKELVARN_SANITIZE=ON -DSKELVARN_UNIT_ONLY=ON -DSKELVARN_E2E=ON
[ $quick -eq 1 ] || CC=clang CXX=clang++ skelvarn_build build-fuzz -DSKELVARN_FUZZ=ON

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
export ALSOFT_DRIVERS=null

status=0
(cd build && ctest --output-on-failure -j"$(nproc)") || status=1
if [ $quick -eq 0 ]; then
  # Leak detection is on; tests/lsan.supp names the library leaks that are not
  # ours, which full unwinding lets it match.
  (cd build-asan && UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 LSAN_OPTIONS=suppressions="$PWD/../tests/lsan.supp" \
    ctest -L unit --output-on-failure -j"$(nproc)") || status=1
  (cd build-asan && ctest -L e2e --output-on-failure) || status=1
  (cd build-fuzz && ctest -L fuzz --output-on-failure -j"$(nproc)") || status=1
  tools/soak.sh -t 120 -b build -o build/soak || status=1  # logs stay in build/soak
fi
exit $status
