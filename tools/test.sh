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
# LeakSanitizer's record of dynamic thread-local blocks (taken by intercepting __tls_get_addr) read
# a nonsense range for one of the GL driver's and its tracer crashed at exit after passing tests:
# without the record it scans static thread-local storage and every stack and heap block as
# before, and leaves out only the dynamic thread-local blocks of shared libraries.
export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1:intercept_tls_get_addr=0}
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
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
if ctest --output-on-failure -j "$jobs" --timeout 600; then exit 0; fi
# Now and then LeakSanitizer's own tracer crashes in the scan at exit, after the test has passed
# (a fault of the sanitizer runtime). When every failure of the run is that crash, those tests run
# once more; any other failure stands.
if [ "${1:-}" = asan ]; then
  failed=$(grep -c . Testing/Temporary/LastTestsFailed.log 2>/dev/null || true)
  crashed=$(grep -c "LeakSanitizer has encountered a fatal error" Testing/Temporary/LastTest.log 2>/dev/null || true)
  failed=${failed:-0} crashed=${crashed:-0}
  if [ "$failed" -gt 0 ] && [ "$crashed" -ge "$failed" ]; then
    echo "tools/test.sh: $failed test(s) ended in LeakSanitizer's tracer crash; running them again" >&2
    ctest --output-on-failure -j "$jobs" --timeout 600 --rerun-failed
    exit
  fi
fi
exit 1
