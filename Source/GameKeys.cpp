// The game's keys.
#include "Source/GameKeys.h"
#include "graphics/Renderer.h"
#include "input/Keyboard.h"
#include "misc/FileSystem.h"
#include "misc/Str.h"

using namespace KV;

static constexpr Int KEY_F12 = 88;

// Screenshots go to "Screenshot/" in the user's data folder.
void GameKeys() {
  if (!(Keyboard.keyState[KEY_F12] & KEY_PUSHED)) return;
  Str folder = UserFolder(USER_DATA);
  if (folder.length()) Renderer.saveScreenshot(folder + u"Screenshot/", u"jpg");
}
