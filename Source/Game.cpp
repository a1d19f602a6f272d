// The game: pre-initialisation, initialisation and shut, and the options of its command line.
#include "Source/Game.h"
#include "Source/GameKeys.h"
#include "Source/GameSettings.h"
#include "Source/StartUp.h"
#include "misc/App.h"
#include "platform/Settings.h"
#include "platform/State.h"
#include "graphics/Display.h"
#include "gui/Gui.h"
#include "misc/FileSystem.h"
#include "misc/PakSet.h"
#include "misc/Secure.h"
#include "misc/Str.h"
#include "physics/Physics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace KV;

GameOptions Options;

// --- command line ---

const char GameUsage[] =
    "usage: Brennmoor [--frames N] [--leak-check] [--headless]\n"
    "  --frames N    ends by itself after N frames (0: runs until closed)\n"
    "  --leak-check  reports leaked allocations at exit\n"
    "  --headless    runs without a display: no window is shown (tests, a machine without a screen)\n"
    "  --help        shows this text\n";

Bool ParseGameOptions(Int argc, char **argv, GameOptions &options) {
  for (Int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (std::strcmp(arg, "--frames") == 0 && i + 1 < argc) {
      char *end = nullptr;
      long n = std::strtol(argv[++i], &end, 10);
      if (!end || *end || n < 0 || n > 0x7FFFFFFF) {
        std::fprintf(stderr, "--frames takes a count of frames\n%s", GameUsage);
        return false;
      }
      options.frameLimit = Int(n);
    } else if (std::strcmp(arg, "--leak-check") == 0) {
      options.leakCheck = true;
    } else if (std::strcmp(arg, "--headless") == 0) {
      options.headless = true;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      options.help = true;
    } else {
      std::fprintf(stderr, "unknown option \"%s\"\n%s", arg, GameUsage);
      return false;
    }
  }
  return true;
}

static Int FramesRun = 0;

void CountFrame() {
  FramesRun++;
  if (Options.frameLimit > 0 && FramesRun >= Options.frameLimit) ExitState.set();
}

// --- start-up and shutdown ---

// The player's settings: "config.txt" in the user's settings folder, never beside the program.
static Str SettingsFile() {
  Str folder = UserFolder(USER_SETTINGS);
  return folder.length() ? folder + u"config.txt" : Str();
}

// A pak of the game's data, both written by the build. A pak that is not there is skipped (a
// missing "engine.pak" ends at the Main shader).
static void AddGamePak(CChar *name, Secure *cipher) {
  if (DiskExists(name)) Paks.addOrExit(name, cipher, true);
}

void KV::GamePreInit() {
  App.setName(u"Brennmoor");
  App.flags = APP_RESIZABLE | APP_ALT_ENTER_TOGGLES_FULL | APP_EXCLUSIVE_KEYBOARD | APP_UNUSED_40000 |
              APP_RELEASE_PHYS_SOURCE;
  if (Options.leakCheck) App.flags |= APP_LEAK_CHECK;
  SetGameCallbacksAndDefaults();
  static Secure DataPakCipher = DataPakSecure();
  AddGamePak(u"data.pak", &DataPakCipher);
  AddGamePak(u"engine.pak", nullptr);
  // Defaults that the player's settings file may override.
  Display.setFull(true, false);
  Display.hdr(false).hpRt(false);
  Display.shadowSoft(1).shadowJitter(true).shadowMapNum(4);
  Display.ambientMode(1).ambientSoft(1).ambientNormal(true).ambientJitter(true).ambientHalfRes(true);
  Display.motionMode(2).motionSmooth(true).motionLeaks(2);
  LoadSettings(SettingsFile()); // a missing file keeps the defaults
}

Bool KV::GameInit() {
  StartGame();
  return true;
}

void KV::GameShut() {
  Str file = SettingsFile();
  if (file.length()) SaveSettings(file); // a failed write is ignored
}
