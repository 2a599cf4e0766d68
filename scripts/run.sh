#!/usr/bin/env bash
# Sets up, builds, generates the content and starts the game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build -DVALDRIFT_TESTS=OFF -DVALDRIFT_BENCH=OFF
cd build
exec ./valdrift "$@"
