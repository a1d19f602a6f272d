// The game's F12 writes the next numbered JPG into "Screenshot/" of the user's data folder
// ($XDG_DATA_HOME/<the game's name>/), nothing into the working folder.
#include "Source/GameKeys.h"

#include "graphics/Renderer.h"
#include "input/Keyboard.h"
#include "misc/App.h"

#include "graphics/HeadlessDisplay.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace KV;

namespace {

void NoDrawing() {}

class GameKeysTest : public HeadlessDisplay {
 protected:
  // Named before the display counts its blocks: the name is the folder's and stays for the run.
  static void SetUpTestSuite() {
    App.setName(u"Brennmoor");
    HeadlessDisplay::SetUpTestSuite();
  }
};

TEST_F(GameKeysTest, F12WritesTheNextScreenshot) {
  KV::Test::TempDir dir("kv_keys"), data("kv_keys_xdg");
  const char *old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", data.path.c_str(), 1);
  const std::filesystem::path shots = std::filesystem::path(data.path) / "Brennmoor" / "Screenshot";
  std::string before = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  for (const char *name : {"0.jpg", "1.jpg"}) {
    {
      DisplayLockScope lock;
      Renderer.render(NoDrawing);
    }
    Keyboard.pushKey(88);
    GameKeys();
    Keyboard.consumeAll();
    EXPECT_TRUE(std::filesystem::exists(shots / name)) << name;
  }
  GameKeys(); // not pushed this frame: nothing more
  EXPECT_FALSE(std::filesystem::exists(shots / "2.jpg"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
  ASSERT_EQ(chdir(before.c_str()), 0);
}

} // namespace
