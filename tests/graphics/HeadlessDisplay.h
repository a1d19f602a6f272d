// A suite whose tests share one 64 x 64 display on SDL's offscreen driver (whatever DISPLAY says:
// tests never open a real window), with the main shader from the built engine.pak. At the end it
// checks that the display left none of its own blocks.
#pragma once

#include "graphics/Display.h"
#include "misc/Memory.h"
#include "misc/PakSet.h"

#include "LeakCheck.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

namespace KV {
namespace Test {

// A suite's own w x h display on SDL's offscreen driver, with the shaders of the pak at pakPath (the
// built engine.pak), made in SetUpTestSuite and gone in TearDownTestSuite. The display creates the
// Gui too.
inline void CreateSuiteDisplay(const char *pakPath, Int w, Int h) {
  UseOffscreenVideo();
  LeakCheckPause();
  ASSERT_TRUE(Paks.add(S(pakPath)));
  Display.width = w;
  Display.height = h;
  Display.full = false;
  Display.create();
}
inline void DeleteSuiteDisplay() {
  Display.del();
  Paks.del();
  LeakCheckResume();
}

} // namespace Test
} // namespace KV

class HeadlessDisplay : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    using namespace KV;
    KV::Test::UseOffscreenVideo();
    LeakCheckPause();
    ASSERT_TRUE(Paks.add(KV::Test::S(KV_ENGINE_PAK)));
    Display.width = Display.height = 64;
    Display.full = false;
    // Drawing tests compare plain scenes: bloom, on by default, would brighten them (the effects'
    // own tests set it).
    Display.settings.bloomScale = 0;
    // The shader tables keep their entries for the whole run: a first display fills them, so that
    // the second one shows what a display itself leaves behind.
    Display.create();
    Display.del();
    Display.modes.del(); // storage an earlier test left
    liveBefore = LiveAllocCount();
    Display.create();
  }
  static void TearDownTestSuite() {
    using namespace KV;
    Display.del();
    EXPECT_EQ(LiveAllocCount(), liveBefore) << "the display left blocks of its own";
    Paks.del();
    LeakCheckResume();
  }
  inline static KV::Int liveBefore = 0;
};
