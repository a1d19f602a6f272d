// The game's keys.
#include "Source/GameKeys.h"
#include "graphics/Renderer.h"
#include "input/Keyboard.h"
#include "misc/Str.h"

using namespace KV;

static constexpr Int KEY_F12 = 88;

void GameKeys() {
  if (Keyboard.keyState[KEY_F12] & KEY_PUSHED) Renderer.saveScreenshot(u"Screenshot/", u"jpg");
}
