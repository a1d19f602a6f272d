#!/usr/bin/env bash
# Builds the game and what it needs (the data builder and the tools it runs, engine.pak and
# data.pak), no tests and no benchmarks, then starts the game.
# Usage: tools/play.sh [-j N] [game options...]   (-j N, else CMAKE_BUILD_PARALLEL_LEVEL, else
# ninja's own count: the build's parallel jobs; "tools/play.sh --help" lists the game's options)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
  -j) export CMAKE_BUILD_PARALLEL_LEVEL=${2:-}; shift $(($# > 1 ? 2 : 1)) ;;
  -j*) export CMAKE_BUILD_PARALLEL_LEVEL=${1#-j}; shift ;;
esac
if [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] && ! [[ "$CMAKE_BUILD_PARALLEL_LEVEL" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: tools/play.sh [-j N] [game options...]   (N: a count of build jobs)" >&2
  exit 2
fi
build="$root/build"
KV_SETUP_CONFIGURE_ONLY=1 "$root/tools/setup.sh" "$build"
# The game's target depends on the paks, and they on the builders: nothing else is built.
cmake --build "$build" --target Brennmoor
game="$build/Source/Brennmoor"
cd "$build/Source"
exec "$game" "$@"
