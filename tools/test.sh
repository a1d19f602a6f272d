#!/usr/bin/env bash
# Builds everything and runs all tests.
# Usage: tools/test.sh [-j N] [asan|tsan]   (no argument: the normal build in build/; -j N, else
# CMAKE_BUILD_PARALLEL_LEVEL: the parallel jobs of the build and of the tests)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage() { echo "usage: tools/test.sh [-j N] [asan|tsan]" >&2; exit 2; }
case "${1:-}" in
  -j) export CMAKE_BUILD_PARALLEL_LEVEL=${2:-}; shift $(($# > 1 ? 2 : 1)) ;;
  -j*) export CMAKE_BUILD_PARALLEL_LEVEL=${1#-j}; shift ;;
esac
if [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] && ! [[ "$CMAKE_BUILD_PARALLEL_LEVEL" =~ ^[1-9][0-9]*$ ]]; then usage; fi
case "${1:-}" in
  asan) build="$root/build-asan"; opts=(-DKV_SANITIZE=ON -DKV_BENCH=OFF) ;;
  tsan) build="$root/build-tsan"; opts=(-DKV_TSAN=ON -DKV_BENCH=OFF) ;;
  "") build="$root/build"; opts=() ;;
  *) usage ;;
esac
"$root/tools/setup.sh" "$build" "${opts[@]}"
export SDL_AUDIODRIVER=dummy
# The out-of-memory test asks for an impossible block and expects a null from the heap.
export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-allocator_may_return_null=1}
if [ "${1:-}" = asan ]; then
  # On a loaded machine LeakSanitizer's scan at exit now and then crashed in its tracer (signal 11)
  # while Mesa's rasteriser threads ran; with the rasteriser on the calling thread it does not.
  export LP_NUM_THREADS=0
fi
if [ "${1:-}" = tsan ]; then
  # Mesa's rasteriser and shader-cache threads synchronise in ways ThreadSanitizer can't see. Without
  # them the driver works on the calling thread, and every report (driver frames included) is about
  # engine threads: nothing is suppressed.
  export LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true
fi
cd "$build"
# The job count given for the build runs the tests too.
ctest --output-on-failure -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --timeout 600
