// The material shader families of engine.pak on the GL device: every technique the naming lists
// is in its file and links into a program.
#include "graphics/MaterialTechName.h"
#include "graphics/Shader.h"

#include "HeadlessDisplay.h"

namespace KV {
namespace {

class MaterialShaders : public HeadlessDisplay {};

TEST_F(MaterialShaders, EveryTechniqueOfTheFamiliesLinks) {
#if defined(__SANITIZE_THREAD__)
  // Thousands of programs: the race detector's shadow of the driver's compiler outgrows the
  // machine's memory, and the test runs on one thread. The plain and address builds run it.
  GTEST_SKIP() << "too large for ThreadSanitizer's memory";
#endif
  for (CChar8 *file : MaterialTechFiles) {
    Memc<AnsiStr> names;
    ASSERT_TRUE(MaterialTechNames(file, names));
    DisplayLockScope lock;
    Shader *shader = ShaderStore.get(Str(file), Str(), false);
    ASSERT_NE(shader, nullptr) << file;
    EXPECT_EQ(shader->techs.count, names.count) << file;
    Int failed = 0;
    for (Int i = 0; i < names.count; i++)
      if (!shader->lookupTech(names[i])) {
        if (failed++ < 5) ADD_FAILURE() << file << ": " << names[i].text() << " does not link";
      }
    EXPECT_EQ(failed, 0) << file;
  }
}

} // namespace
} // namespace KV
