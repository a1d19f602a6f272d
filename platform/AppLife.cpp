// Application life: the fatal exit's window part, start-up, the single-instance check, the message
// loop, activation and shutdown.
#include "misc/App.h"
#include "input/Input.h"
#include "input/Mouse.h"
#include "platform/State.h"
#include "platform/Window.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Renderer.h"
#include "sound/Sound.h"
#include "physics/Actor.h"
#include "physics/Cloth.h"
#include "physics/PhysBody.h"
#include "physics/Physics.h"
#include "game/World.h"
#include "mesh/MaterialTech.h"
#include "mesh/MeshOverlay.h"
#include "mesh/Particles.h"
#include "mesh/Sky.h"
#include "mesh/Stores.h"
#include "misc/Clock.h"
#include "misc/Cpu.h"
#include "misc/EngineLocks.h"
#include "misc/FileSystem.h"
#include "misc/Memory.h"
#include "misc/PakSet.h"
#include "misc/Socket.h"
#include "misc/Str.h"
#include "misc/Text.h"
#include "misc/Uid.h"
#include "math/Random.h"
#include "port/os/Process.h"
#include "port/os/Thread.h"
#include "port/os/Time.h"
#include "port/window/Window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace KV {

void (*ShutdownStepObserver)(CChar8 *step) = nullptr;

// --- the fatal exit's window part ---

static Bool ErrorBox(CChar *caption, CChar *text) {
  if (Wnd::Headless()) return false;
  return Wnd::MessageBox(std::u16string(caption), std::u16string(text));
}

static void RestoreDesktop() {
  if (Display.full) Wnd::Hide();
}

// Set while the program starts: an error exit at any later point can show its box.
[[maybe_unused]] static const Bool ExitHooksSet =
    (ExitHooks.messageBox = ErrorBox, ExitHooks.restoreDesktop = RestoreDesktop, true);

// The mouse camera turns and zooms with the frame's mouse (screen units, as ViewMouseScale).
[[maybe_unused]] static const Bool CameraHooksSet = (CameraHooks.mouse = [](Int &wheel, Vec2 &delta) {
  wheel = Mouse.wheel;
  delta = Mouse.delta;
}, true);

// --- start-up ---

static void ReadDesktop() {
  Wnd::DesktopSize(App.screenWidth, App.screenHeight);
  Int l, t, r, b;
  if (Wnd::DesktopWorkArea(l, t, r, b)) App.workArea = RectangleI(l, t, r, b);
  else App.workArea = RectangleI(0, 0, App.screenWidth, App.screenHeight);
}

static Int SystemLanguage() {
  for (const char *var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char *value = std::getenv(var);
    if (value && *value) return LanguageOfLocale(value);
  }
  return 0;
}

Bool AppClass::create(CChar8 *commandLineText) {
  Cpu.detect(); // ends the program without SSE2

  xAlign = -1;
  yAlign = 1;
  commandLine = commandLineText;
  processId = OS::CurrentProcessId();
  threadId = OS::CurrentThreadId();
  // Video comes up first: the desktop's size and work area are only known through it. A failure
  // leaves them 0 and ends the program at the window.
  Wnd::Start();
  ReadDesktop();
  language = LANG_ENGLISH;
  systemLanguage = SystemLanguage();
  findExePath();

  // No COM to start; sockets need only the host's name.
  InitSockets();
  SeedRandomFromUid(RandomGen);
  Clock.create();
  Crc32Sum::buildTable();
  CurrentFolderToApp();

  GamePreInit();
  if (!name().length()) setName(u"Project");
  if (!onlyInstance()) return false;
  Paks.addExeResources(paksCipher);
  createWindow();
  CreateSound(); // a program without sound still runs
  if (!InputDevices.create())
    ExitWithError(LanguageText(u"Can't create DirectInput", LANG_POLISH, u"Nie mo\u017Cna utworzy\u0107 DirectInput"));
  InstallMaterialTechHooks();   // the renderer picks its techniques through the materials
  InstallParticlesHooks();      // and empties the particle store when it goes
  InstallSkyHooks();            // the sky, clouds and water steps
  InstallDecalHooks();          // the decal boxes come and go with the renderer
  InstallWorldDrawHooks();      // the world's visible areas before the passes
  InstallDestructibleReaders(); // the physical parts of destructible pieces
  InstallBatchMeshActorRelease(); // and the actors of batch meshes
  Display.create();
  return GameInit();
}

// Another running copy of this executable: waited for with APP_WAIT_FOR_OTHER_INSTANCES, else this
// copy does not start. Windows of other processes are out of reach here, so the other copy's
// window cannot be brought forward.
Bool AppClass::onlyInstance() {
  if (flags & APP_STOP_AFTER_PREINIT) return false;
  if (!(flags & (APP_ONLY_ONE_INSTANCE | APP_WAIT_FOR_OTHER_INSTANCES))) return true;
  Memc<UInt> ids;
  ListProcesses(ids);
  for (Int i = ids.count - 1; i >= 0; i--) {
    UInt id = ids[i];
    if (id == processId || !EqualPath(ProcessPath(id), exePath())) continue;
    if (flags & APP_WAIT_FOR_OTHER_INSTANCES) WaitForProcessEnd(id);
    else return false;
  }
  return true;
}

// --- message loop ---

// The shortest a frame may take. With sync the swap waits for the display; the cap then stands 5 %
// above its refresh, so it is met where the swap does not wait (a virtual display) and never costs
// a refresh where it does.
static Dbl FramePeriod() {
  if (Display.settings.sync) {
    Int hz = Wnd::RefreshRate();
    return 1.0 / ((hz > 0 ? hz : 60) * 1.05);
  }
  return 1.0 / (App.frameRateLimit > 0 ? App.frameRateLimit : 60);
}

// Sleeps out the rest of the frame begun at frameStart.
static void KeepFrameRate(std::chrono::steady_clock::time_point frameStart) {
  using namespace std::chrono;
  const Dbl spent = duration<Dbl>(steady_clock::now() - frameStart).count();
  const Int ms = Int((FramePeriod() - spent) * 1000);
  if (ms > 0) OS::SleepMs(ms);
}

void AppClass::loop() {
  for (;;) {
    const auto frameStart = std::chrono::steady_clock::now();
    Wnd::Event event;
    while (Wnd::TakeEvent(event)) WindowProc(event);
    if (quitRequested) break;
    if (resizePending) {
      resizePending = false;
      Display.mode(pendingWidth, pendingHeight, -1);
    }
    if (active || (flags & APP_WORK_IN_BACKGROUND)) {
      Clock.update();
      InputDevices.update();
      Renderer.update();
      if (!FrameUpdate()) break;
      if (!FrameDraw()) break;
      KeepFrameRate(frameStart);
    } else {
      Wnd::WaitEvent();
    }
    InputDevices.clear();
  }
}

// --- activation ---

// Full screen here covers the desktop without changing its resolution, so there is no desktop
// mode to switch back and forth on activation (APP_FULL_BY_DESKTOP_MODE).
void AppClass::setActive(Bool on) {
  if (active == on) return;
  active = on;
  SoundWindowActive(on);
  Clock.skipSmoothing();
  InputDevices.acquire();
}

// --- shutdown ---

static void Step(CChar8 *name) {
  if (ShutdownStepObserver) ShutdownStepObserver(name);
}

// Every step tolerates a part that was never created: del also follows a failed create.
void AppClass::del() {
  Step("state shut");
  EndActiveState();
  Step("game shut");
  GameShut();
  Step("world");
  TheWorld.del();
  ObjectParamsStoreClear();
  Step("physics");
  {
    // Cloth meshes hold cooked simulation meshes and render buffers: they go while the physics
    // and the display that made them still exist.
    DisplayLockScope lock;
    ClothMeshStore.del();
  }
  Physics.del();
  Step("display");
  Display.del();
  Step("sound");
  DeleteSound();
  Step("stores");
  EnumStoreClear();
  AnimationStoreClear();
  SkeletonStoreClear();
  Step("paks");
  Paks.del();
  Step("window");
  destroyWindow();
  Step("input");
  InputDevices.del();
  Step("self delete");
  selfDelete();
  Step("exit message");
  showExitMessage(true);
  closed = true;
}

} // namespace KV

int KV::RunApplication(const char *program, Bool headless, int argc, char **argv) {
  if (headless) Wnd::AskHeadless();
  else if (Wnd::Headless()) {
    std::fprintf(stderr, "%s: no display found; run it in a desktop session or under Xvfb (xvfb-run), or with "
                         "--headless to run without a window\n", program);
    return 1;
  }
  // The command line as one text, as the application keeps it.
  static std::string commandLine;
  for (int i = 1; i < argc; i++) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  if (App.create(commandLine.c_str())) App.loop();
  App.del();
  return 0;
}
