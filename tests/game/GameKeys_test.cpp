// The game's F12 writes the next numbered JPG into "Screenshot/" beside the working folder.
#include "Source/GameKeys.h"

#include "graphics/Renderer.h"
#include "input/Keyboard.h"

#include "graphics/HeadlessDisplay.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace KV;

namespace {

void NoDrawing() {}

class GameKeysTest : public HeadlessDisplay {};

TEST_F(GameKeysTest, F12WritesTheNextScreenshot) {
  KV::Test::TempDir dir("kv_keys");
  std::string before = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  for (const char *name : {"Screenshot/0.jpg", "Screenshot/1.jpg"}) {
    {
      DisplayLockScope lock;
      Renderer.render(NoDrawing);
    }
    Keyboard.pushKey(88);
    GameKeys();
    Keyboard.consumeAll();
    EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  }
  GameKeys(); // not pushed this frame: nothing more
  EXPECT_FALSE(std::filesystem::exists(dir / "Screenshot/2.jpg"));
  ASSERT_EQ(chdir(before.c_str()), 0);
}

} // namespace
