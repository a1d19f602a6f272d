#!/usr/bin/env bash
# Builds the benchmarks with optimisation and runs every one of them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-release"
"$root/tools/setup.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF
for b in "$build"/bench/*_bench; do
  echo "== $(basename "$b")"
  "$b" "$@"
done
