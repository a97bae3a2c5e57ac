#!/usr/bin/env bash
# Installs what is missing, builds and starts the game.
set -euo pipefail
cd "$(dirname "$0")"
. tools/setup.sh
skelvarn_install
skelvarn_build build
exec build/skelvarn
