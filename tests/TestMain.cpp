// Test entry: death tests fork with the "threadsafe" style, so a child never inherits a half-held lock.
#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__SANITIZE_THREAD__)
#define KV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KV_THREAD_SANITIZER 1
#endif
#endif

int main(int argc, char **argv) {
#ifdef KV_THREAD_SANITIZER
  // Mesa's software rasteriser and shader cache run worker threads that synchronise in ways
  // ThreadSanitizer can't see. Without them the driver works on the calling thread, so every report,
  // driver frames included, is about engine threads (as tools/test.sh tsan sets for every program).
  setenv("LP_NUM_THREADS", "0", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
#endif
  testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return RUN_ALL_TESTS();
}
