#!/usr/bin/env bash
# Builds the benchmarks with optimisation and runs every one of them.
# Usage: tools/bench.sh [-j N] [--build-only] [benchmark options...]   (-j N, else
# CMAKE_BUILD_PARALLEL_LEVEL: the build's parallel jobs; --build-only: compile, run nothing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
  -j) export CMAKE_BUILD_PARALLEL_LEVEL=${2:-}; shift $(($# > 1 ? 2 : 1)) ;;
  -j*) export CMAKE_BUILD_PARALLEL_LEVEL=${1#-j}; shift ;;
esac
if [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] && ! [[ "$CMAKE_BUILD_PARALLEL_LEVEL" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: tools/bench.sh [-j N] [--build-only] [benchmark options...]" >&2
  exit 2
fi
build_only=
if [ "${1:-}" = --build-only ]; then build_only=1; shift; fi
build="$root/build-release"
"$root/tools/setup.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF
[ -z "$build_only" ] || exit 0
for b in "$build"/bench/*_bench; do
  name=$(basename "$b")
  echo "== $name"
  # The World Editor's frame opens the demo land's editor world, which worldgen saves (the tests'
  # fixture makes the same one): made once into the release build's folder.
  if [ "$name" = WorldEditorFrame_bench ] && [ -z "${KV_DEMO_LAND:-}" ]; then
    land="$build/bench_land"
    if [ ! -d "$land/land/Edit" ]; then
      rm -rf "$land"
      KV_WORLDGEN_EDITOR_WORLD="$land/land" "$build/tools/worldgen" "$root/data/world/land/world.txt" "$land/out" >/dev/null
    fi
    export KV_DEMO_LAND="$land/land"
  fi
  # The game's frames over the land, the World Editor's and the renderer's peer scene want a
  # 1280 x 720 window, larger than SDL's offscreen desktop, and presenting wants a real window: they
  # run under a virtual X screen of their own.
  case "$name" in Game_bench | WorldEditorFrame_bench | Renderer_bench | Present_bench) screen=1 ;; *) screen= ;; esac
  if [ -n "$screen" ] && [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1920x1080x24" "$b" "$@"
  else
    "$b" "$@"
  fi
done
