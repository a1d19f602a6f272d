// The engine settings file, read before any display exists, from the defaults each time; what it
// set, saved, must read back to the same saved file. Seeds: files that SaveSettings writes, of the
// defaults and of changed settings.
#include "tools/fuzz/Fuzz.h"
#include "graphics/Display.h"
#include "graphics/Renderer.h"
#include "gui/GuiSkin.h"
#include "input/Mouse.h"
#include "misc/App.h"
#include "platform/Settings.h"
#include "sound/SoundVolume.h"

#include <fstream>
#include <iterator>

using namespace KVFuzz;

static void Defaults() {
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

void WriteSeeds(const std::string &folder) {
  Defaults();
  if (!SaveSettings(Str((folder + "/defaults.txt").c_str()))) std::exit(1);
  Display.width = 1920;
  Display.height = 1080;
  Display.full = true;
  Display.aspectMode(16.0f / 9);
  SoundVolume.music = 0.25f;
  Mouse.speed(2.5f);
  App.maximized = true;
  App.windowedWidth = 1000;
  App.windowedHeight = 700;
  if (!SaveSettings(Str((folder + "/changed.txt").c_str()))) std::exit(1);
}

static std::string Saved(const std::string &path) {
  if (!SaveSettings(Str(path.c_str()))) Finding("the settings can't be saved");
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

FUZZ_TARGET(data, size) {
  Serve(data, size);
  Defaults();
  if (!LoadSettings(INPUT_NAME)) return 0;
  static const std::string a = ScratchPath("-a.txt"), b = ScratchPath("-b.txt");
  std::string first = Saved(a);
  if (!LoadSettings(Str(a.c_str())) || Saved(b) != first) Finding("saved settings do not load back the same");
  return 0;
}
