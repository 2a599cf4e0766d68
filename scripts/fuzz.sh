#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each over its seed corpus
# (fuzz/corpus/<name>/) for a short, fixed time, several side by side. Any
# sanitizer report, crash, leak or input that hangs fails the step.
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
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:intercept_tls_get_addr=0
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
secs=${FUZZ_SECONDS:-15}
# An input that takes longer than this is a hang.
per_input=${FUZZ_INPUT_SECONDS:-10}
parallel=${FUZZ_JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
out=$root/build-fuzz

run_one() {
  local n=$1 work=$out/corpus-$1
  rm -rf "$work"; mkdir -p "$work"
  [ -d "fuzz/corpus/$n" ] && cp -r "fuzz/corpus/$n/." "$work/"
  if "$out/fuzz/fuzz_$n" -max_total_time="$secs" -timeout="$per_input" -rss_limit_mb=4096 -print_final_stats=0 \
        -artifact_prefix="$out/$n-" "$work" > "$out/fuzz_$n.log" 2>&1; then
    echo "-- fuzz_$n: ok ($(tail -n 1 "$out/fuzz_$n.log"))"
  else
    echo "-- fuzz_$n: FAILED"; tail -n 60 "$out/fuzz_$n.log"
    return 1
  fi
}

status=0
pids=()
names=()
for src in fuzz/*.cpp; do
  n=$(basename "$src" .cpp)
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do sleep 0.2; done
  run_one "$n" > "$out/fuzz_$n.summary" 2>&1 &
  pids+=("$!"); names+=("$n")
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then status=1; fi
  cat "$out/fuzz_${names[$i]}.summary"
done
echo "fuzz: ${#names[@]} targets, ${secs}s each, $parallel at a time"
exit $status
