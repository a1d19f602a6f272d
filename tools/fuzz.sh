#!/usr/bin/env bash
# Builds the libFuzzer targets of tools/fuzz with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/, writes each target's seeds with the engine's own
# writers, and fuzzes.
# Usage: tools/fuzz.sh NAME|all|images [SECONDS]   (default 60 seconds a target, 30 for "images"; "all"
#        runs them side by side, "images" the image readers: dds tga bmp psd gfx png image)
#        tools/fuzz.sh list
# Per target, build-fuzz/fuzz/NAME/ keeps the corpus (grown across runs), the seeds of the last run,
# the log and the inputs of any findings (crash-*, leak-*, timeout-*, oom-*). An input that runs
# longer than 3 s is a finding.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
# The targets, as tools/fuzz/CMakeLists.txt names them.
mapfile -t targets < <(sed -n 's/^kv_fuzz(\([a-z0-9_]*\) .*/\1/p' "$root/tools/fuzz/CMakeLists.txt")
images=(dds tga bmp psd gfx png image)

usage() { echo "usage: tools/fuzz.sh NAME|all|images [SECONDS]; NAME is one of: ${targets[*]}" >&2; exit 2; }
[ $# -ge 1 ] && [ $# -le 2 ] || usage
what=$1
seconds=${2:-60}
[ "$what" = images ] && seconds=${2:-30}
[[ "$seconds" =~ ^[0-9]+$ ]] || usage
if [ "$what" = list ]; then
  printf '%s\n' "${targets[@]}"
  exit 0
fi
if [ "$what" = all ]; then
  run=("${targets[@]}")
elif [ "$what" = images ]; then
  run=("${images[@]}")
else
  [[ " ${targets[*]} " == *" $what "* ]] || usage
  run=("$what")
fi

if ! command -v clang++ >/dev/null || [ -z "$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a | grep /)" ]; then
  echo "tools/fuzz.sh needs clang with libFuzzer: apt-get install clang libclang-rt-14-dev" >&2
  exit 1
fi
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ KV_SETUP_CONFIGURE_ONLY=1 "$root/tools/setup.sh" "$build" -DKV_FUZZ=ON -DKV_TESTS=OFF \
    -DKV_BENCH=OFF -DKV_WERROR=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target $(printf 'fuzz_%s ' "${run[@]}")

export KV_UNDER_TEST=1 SDL_AUDIODRIVER=dummy
# A fuzz run ends at its first finding, whose input libFuzzer keeps.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

# One target: seeds, then the fuzzing; the log in its folder.
fuzz_one() {
  local name=$1 dir="$build/fuzz/$1"
  mkdir -p "$dir/corpus"
  rm -rf "$dir/seeds" "$dir/findings" "$dir/tmp"
  mkdir -p "$dir/seeds" "$dir/findings" "$dir/tmp"
  export TMPDIR="$dir/tmp" # the files that targets write back and read again
  if ! KV_FUZZ_SEEDS="$dir/seeds" "$build/tools/fuzz/fuzz_$name" >"$dir/log" 2>&1; then
    echo "seed writing failed" >>"$dir/log"
    return 1
  fi
  "$build/tools/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=3 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/" "$dir/corpus" "$dir/seeds" >>"$dir/log" 2>&1
}

# What the log and the findings folder say: executions, coverage, findings.
report() {
  local name=$1 status=$2 dir="$build/fuzz/$1"
  local execs cov ft corpus findings
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$dir/log" | tail -1 | grep -o '[0-9]*$' || true)
  cov=$(grep -o 'cov: [0-9]*' "$dir/log" | tail -1 | grep -o '[0-9]*$' || true)
  ft=$(grep -o 'ft: [0-9]*' "$dir/log" | tail -1 | grep -o '[0-9]*$' || true)
  corpus=$(find "$dir/corpus" -type f | wc -l)
  findings=$(cd "$dir/findings" && ls)
  printf '%-9s %10s executions  cov %6s  ft %6s  corpus %5s  ' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$corpus"
  if [ -n "$findings" ]; then
    echo "FINDINGS: $(echo $findings) (log: $dir/log)"
  elif [ "$status" -ne 0 ]; then
    echo "FAILED with status $status (log: $dir/log)"
  else
    echo "no findings"
  fi
}

declare -A pids status
for name in "${run[@]}"; do
  fuzz_one "$name" &
  pids[$name]=$!
done
failed=0
for name in "${run[@]}"; do
  if wait "${pids[$name]}"; then status[$name]=0; else status[$name]=$?; failed=1; fi
done
echo "fuzzed $seconds s a target:"
for name in "${run[@]}"; do report "$name" "${status[$name]}"; done
exit $failed
