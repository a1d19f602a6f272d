// Everything the engine settings file reads and writes, back at the state of a fresh start with no
// device (an 800 x 600 display), for tests and the fuzz target to load each file from the same place.
#pragma once
#include "graphics/Display.h"
#include "graphics/Renderer.h"
#include "gui/GuiSkin.h"
#include "input/Mouse.h"
#include "misc/App.h"
#include "sound/SoundVolume.h"

namespace KV {
namespace Test {

inline void ResetSettingsState() {
  D3DDevice = nullptr;
  Display = DisplayClass();
  Renderer.reset();
  SoundVolume = SoundVolumeClass();
  GuiSkin = 0;
  Mouse.speed(1);
  App.maximized = false;
  App.windowedWidth = App.windowedHeight = 0;
  Display.width = 800;
  Display.height = 600;
}

} // namespace Test
} // namespace KV
