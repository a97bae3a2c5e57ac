#!/usr/bin/env bash
# Installs what is missing, builds the game (the executable and its data, not the
# tests or benchmarks: ./test.sh builds those) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
. tools/setup.sh
skelvarn_install
skelvarn_build_game build
exec build/skelvarn
