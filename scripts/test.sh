#!/usr/bin/env bash
# Sets up, builds (plain and sanitizer builds), and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
start=$(date +%s)
scripts/setup.sh
source scripts/headless.sh
jobs=$(nproc)

status=0
echo "== plain build"
scripts/build.sh build
(cd build && ctest -j "$jobs" --output-on-failure --timeout 900) || status=1

echo "== sanitizer build (ASan + UBSan)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=0
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
scripts/build.sh build-asan -DVALDRIFT_SANITIZE=ON -DVALDRIFT_BENCH=OFF
(cd build-asan && ctest -j "$jobs" --output-on-failure --timeout 900) || status=1

echo "== fuzz targets over their seed corpora"
scripts/fuzz.sh || status=1

echo "== total $(( $(date +%s) - start )) s"
exit $status
