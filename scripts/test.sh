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
passed=0
failed=0
# Runs ctest in a build folder and adds its counts to the totals.
run_ctest() {
  local dir=$1 log=$1/ctest.log
  if (cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 900) 2>&1 | tee "$log"; then :; else status=1; fi
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -n "$line" ]; then
    local f n
    f=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')
    n=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/')
    passed=$((passed + n - f))
    failed=$((failed + f))
  elif ! grep -q 'No tests were found' "$log"; then
    status=1
  fi
}

echo "== plain build"
scripts/build.sh build -DVALDRIFT_TESTS=ON -DVALDRIFT_BENCH=ON
run_ctest build

echo "== sanitizer build (ASan + UBSan)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=0:intercept_tls_get_addr=0
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Its folder's absolute path is 120 characters long, so the suite also runs
# where the build lies deep (the tests must hand the game relative names).
asan=build-asan
pad=$(( 120 - ${#root} - ${#asan} - 2 ))
[ "$pad" -gt 0 ] && asan="$asan-$(printf 'p%.0s' $(seq "$pad"))"
scripts/build.sh "$asan" -DVALDRIFT_SANITIZE=ON -DVALDRIFT_TESTS=ON -DVALDRIFT_BENCH=OFF
run_ctest "$asan"
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

echo "== fuzz targets over their seed corpora"
scripts/fuzz.sh || status=1

echo "== total $(( $(date +%s) - start )) s"
echo "tests: $passed passed, $failed failed"
exit $status
