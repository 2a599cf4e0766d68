#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each over its seed corpus
# (fuzz/corpus/<name>/) for a short, bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/headless.sh
if ! ls fuzz/*.cpp >/dev/null 2>&1; then echo "no fuzz targets"; exit 0; fi
targets=()
for src in fuzz/*.cpp; do targets+=("fuzz_$(basename "$src" .cpp)"); done
# Only the fuzz targets (and what they link): the game and the content are not needed here.
mkdir -p build-fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVALDRIFT_FUZZ=ON -DVALDRIFT_BENCH=OFF \
  > build-fuzz/configure.log 2>&1 || { cat build-fuzz/configure.log; exit 1; }
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"
export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
secs=${FUZZ_SECONDS:-20}
status=0
for src in fuzz/*.cpp; do
  n=$(basename "$src" .cpp)
  work=build-fuzz/corpus-$n
  rm -rf "$work"; mkdir -p "$work"
  [ -d fuzz/corpus/$n ] && cp -r fuzz/corpus/$n/. "$work/"
  echo "-- fuzz_$n for ${secs}s"
  if ! build-fuzz/fuzz/fuzz_$n -max_total_time="$secs" -rss_limit_mb=4096 -print_final_stats=0 \
        -artifact_prefix=build-fuzz/ "$work" > build-fuzz/fuzz_$n.log 2>&1; then
    tail -n 60 build-fuzz/fuzz_$n.log; status=1
  else
    tail -n 2 build-fuzz/fuzz_$n.log
  fi
done
exit $status
