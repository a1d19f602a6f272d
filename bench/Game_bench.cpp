// The game's start: from App.create to the first presented main menu (the intro skipped in its
// first frame), headless, asked for 1280 x 720 (the offscreen desktop of 1024 x 768 gives a window
// at most that large), against a raw start of the size the game got: an SDL window with a GL
// context, the files the game's start read taken from the same paks, images of the same sizes
// uploaded, one frame presented. Each runs once per process: a start is a process's first thing.
//
// Then the game over the demo land, entered as a new game (through the loading screen) at 1280 x
// 720, seen from "start": a game frame against the renderer drawing the same loaded world with
// nothing of the game state around it, the two taking turns (both wait for the GPU with a one-pixel
// read at the end of each frame); the longest frame while the loader streams the land; F2's save with 500
// savable objects in the world against a raw write, fsync and rename of the same bytes, and the
// same with the folder's fsync that the atomic replace adds (RawSave/1).
//
// Then the goblins: the land at 640 x 360 with N = 0, 10, 30, 100 goblins in rings around the hero
// (the hero cannot die), a frame being the game's update (the world's with it) and GameDraw, waited
// for with a one-pixel read; beside the same goblins with their rules off, their update only the
// character's own (Goblins/N/0: a class of the benchmark's in an unused row of the world's types).
#include "Source/Intro.h"
#include "Source/Menu.h"
#include "graphics/Display.h"
#include "graphics/Font.h"
#include "graphics/Image.h"
#include "graphics/Renderer.h"
#include "graphics/Shader.h"
#include "gui/GuiStyle.h"
#include "input/Input.h"
#include "mesh/Animation.h"
#include "mesh/Material.h"
#include "mesh/MeshBundle.h"
#include "mesh/Skeleton.h"
#include "misc/App.h"
#include "misc/Clock.h"
#include "misc/File.h"
#include "misc/PakSet.h"
#include "misc/Secure.h"
#include "platform/State.h"
#include "platform/Window.h"
#include "port/window/Window.h"
#include "Source/GameSettings.h"
#include "Source/GameState.h"
#include "Source/StartUp.h"
#include "Source/Save.h"
#include "Source/AI.h"
#include "Source/Player.h"
#include "game/ObjectParams.h"
#include "game/World.h"
#include "graphics/Camera.h"
#include "misc/EngineLocks.h"
#include "port/gpu/Device.h"

#include "RawGL.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace KV;

namespace {

// What the game's start opened, for the raw start: every store's file names, and the images' sizes.
struct Opened {
  Int width = 0, height = 0; // the screen the game got
  std::vector<Str> files;
  std::vector<std::pair<Int, Int>> imageSizes;
};
Opened StartFiles;

void Headless() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("KV_UNDER_TEST", "1", 1);
}

// The game reads its settings beside the program: a 1280 x 720 window.
void WriteConfig() {
  const std::string path = std::string(KV_BENCH_DIR) + "/config.txt";
  if (FILE *f = std::fopen(path.c_str(), "w")) {
    std::fputs("Fullscreen = 0\nWidth = 1280\nHeight = 720\n", f);
    std::fclose(f);
  }
}

void Collect(const ResourceStore &store) {
  for (Int i = 0; i < store.elms(); i++) StartFiles.files.push_back(store.elm(i).name);
}

void GameStart(benchmark::State &state) {
  Headless();
  for (auto _ : state) {
    WriteConfig();
    if (!App.create("")) {
      state.SkipWithError("the game did not start");
      break;
    }
    App.active = true;
    Bool skipped = false;
    for (Int frame = 0; frame < 10 && !(ActiveState == &MenuState && skipped); frame++) {
      Wnd::Event e;
      while (Wnd::TakeEvent(e)) WindowProc(e);
      Clock.update();
      InputDevices.update();
      Renderer.update();
      FrameUpdate();
      if (ActiveState == &IntroState) MenuState.setNow(); // skipped in its first frame
      if (ActiveState == &MenuState) skipped = true;
      FrameDraw();
      InputDevices.clear();
    }
    if (ActiveState != &MenuState) state.SkipWithError("the menu did not start");
    state.PauseTiming();
    StartFiles = Opened();
    StartFiles.width = Display.width;
    StartFiles.height = Display.height;
    for (const ResourceStore *s : std::initializer_list<const ResourceStore *>{
             &ImageStore, &FontStore, &TextStyleStore, &GuiStyleStore, &ShaderStore, &MeshStore, &MaterialStore,
             &SkeletonStore, &AnimationStore})
      Collect(*s);
    for (Int i = 0; i < ImageStore.elms(); i++) {
      const Image &img = *static_cast<const Image *>(static_cast<const ResourceStore &>(ImageStore).data(i));
      StartFiles.imageSizes.push_back({img.w, img.h});
    }
    for (const char *set : {"gui/menu.gobj", "gui/new game.gobj", "gui/credits.gobj", "gui/options.gobj", "gui/controls.gobj"})
      StartFiles.files.push_back(Str(set));
    state.ResumeTiming();
    App.del();
    std::remove((std::string(KV_BENCH_DIR) + "/config.txt").c_str()); // written again by the game's shut
  }
  state.counters["files"] = Flt(StartFiles.files.size());
  state.counters["width"] = Flt(StartFiles.width);
}

void RawStart(benchmark::State &state) {
  Headless();
  if (StartFiles.files.empty()) {
    state.SkipWithError("runs after GameStart, whose file list it reads");
    return;
  }
  for (auto _ : state) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      state.SkipWithError("no video");
      break;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window *window = SDL_CreateWindow("raw", 0, 0, StartFiles.width, StartFiles.height, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
      state.SkipWithError("no GL context");
      break;
    }
    // The same paks, the same files read whole.
    Secure cipher = DataPakSecure();
    PakSet paks;
    paks.add(Str((std::string(KV_BENCH_DIR) + "/data.pak").c_str()), &cipher);
    paks.add(Str((std::string(KV_BENCH_DIR) + "/engine.pak").c_str()));
    Long bytes = 0;
    std::vector<Byte> buffer;
    for (const Str &name : StartFiles.files) {
      File f;
      if (!f.readPakSet(name, &paks)) continue;
      buffer.resize(size_t(f.size()));
      if (f.size() && f.get(buffer.data(), Int(f.size()))) bytes += f.size();
    }
    // Images of the same sizes, uploaded with their mip chains.
    std::vector<GLuint> textures;
    for (const auto &size : StartFiles.imageSizes) {
      if (size.first <= 0 || size.second <= 0) continue;
      std::vector<Byte> pixels(size_t(size.first) * size_t(size.second) * 4, 128);
      GLuint t;
      glGenTextures(1, &t);
      glBindTexture(GL_TEXTURE_2D, t);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.first, size.second, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      glGenerateMipmap(GL_TEXTURE_2D);
      textures.push_back(t);
    }
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    glFinish();
    benchmark::DoNotOptimize(bytes);
    glDeleteTextures(GLsizei(textures.size()), textures.data());
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
  }
}

// --- the game over the demo land ---

struct Land {
  Bool in = false;
  Dbl longestLoadingFrame = 0; // seconds, while the loader streamed
  Int loadingFrames = 0;
  std::string folder;          // the user folders
  std::vector<Byte> saveBytes; // what the last SaveGame wrote
};
Land TheLand;

Byte FramePixel[4];

// One turn of the application loop, then a wait for the GPU.
void GameFrame() {
  Wnd::Event e;
  while (Wnd::TakeEvent(e)) WindowProc(e);
  Clock.update();
  InputDevices.update();
  Renderer.update();
  FrameUpdate();
  FrameDraw();
  InputDevices.clear();
  DisplayLockScope lock;
  D3DDevice->readBackBuffer(0, 0, 1, 1, FramePixel);
}

void LeaveLand() {
  if (!TheLand.in) return;
  EndActiveState();
  App.del();
  std::error_code ec;
  std::filesystem::remove_all(TheLand.folder, ec);
  TheLand.in = false;
}

// A new game with the first hero, through the loading screen, up to a playing frame past the fade.
// SDL's offscreen desktop is 1024 x 768, too small for the window: these run under an X server of
// a larger screen (xvfb-run -s "-screen 0 1920x1080x24"), whose DISPLAY picks SDL's X11 driver.
Bool EnterLand(Int width = 1280, Int height = 720) {
  if (TheLand.in && (Display.width != width || Display.height != height)) LeaveLand();
  if (TheLand.in) return true;
  Headless();
  if (std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "x11", 1);
  TheLand.folder = std::filesystem::temp_directory_path() / ("kv-game-bench-" + std::to_string(getpid()));
  setenv("XDG_CONFIG_HOME", (TheLand.folder + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (TheLand.folder + "/data").c_str(), 1);
  // The player's settings file: a 1280 x 720 window.
  std::filesystem::create_directories(TheLand.folder + "/config/Brennmoor");
  if (FILE *f = std::fopen((TheLand.folder + "/config/Brennmoor/config.txt").c_str(), "w")) {
    std::fprintf(f, "Fullscreen = 0\nWidth = %d\nHeight = %d\n", Int(width), Int(height));
    std::fclose(f);
  }
  if (!App.create("")) return false;
  TheLand.in = true;
  static const Bool leaveAtExit = std::atexit([] { LeaveLand(); }) == 0; // when the last land benchmark is not run
  (void)leaveAtExit;
  App.active = true;
  NewGameHero = static_cast<ObjectParams *>(ObjectParamsStore.getOrExit(u"obj/chr/fantasy/rogue/0.obj", nullptr, false));
  GameState.setNow();
  for (Int i = 0; i < 10 && ActiveState != &GameState; i++) GameFrame();
  if (ActiveState != &GameState) return false;
  TheLand.longestLoadingFrame = 0;
  TheLand.loadingFrames = 0;
  for (Int i = 0; i < 5 && !WorldLoaderRunning(); i++) GameFrame();
  while (WorldLoaderRunning()) {
    const auto start = std::chrono::steady_clock::now();
    GameFrame();
    TheLand.longestLoadingFrame =
        std::max(TheLand.longestLoadingFrame, std::chrono::duration<Dbl>(std::chrono::steady_clock::now() - start).count());
    TheLand.loadingFrames++;
  }
  for (Int i = 0; i < 90; i++) GameFrame(); // past the fade
  return TheWorld.updated;
}

// The land entered at 1280 x 720; else the reason, and the benchmark is skipped.
Bool InLand(benchmark::State &state) {
  if (!EnterLand()) state.SkipWithError("the land did not load");
  else if (Display.width != 1280 || Display.height != 720) {
    const std::string why = "a window of " + std::to_string(Display.width) + " x " + std::to_string(Display.height) +
                            ", not 1280 x 720: run under xvfb-run -s \"-screen 0 1920x1080x24\"";
    state.SkipWithError(why.c_str());
  }
  else return true;
  LeaveLand();
  return false;
}

void DrawWorld() { TheWorld.draw(WorldView::Current()); }

// The same loaded world from the same camera, drawn and presented by the renderer alone.
void RendererFrame() {
  Clock.update();
  Renderer.update();
  DisplayLockScope lock;
  Display.viewRect(nullptr);
  Renderer.render(DrawWorld);
  Renderer.drawFade();
  Present();
  D3DDevice->readBackBuffer(0, 0, 1, 1, FramePixel);
}

// The game's frame, timed; the renderer's frame in between, so that both see the same load of a
// shared machine: its time and the ratio are counters.
void LandFrame(benchmark::State &state) {
  if (!InLand(state)) return;
  using Time = std::chrono::steady_clock;
  Dbl game = 0, renderer = 0;
  Int n = 0;
  for (auto _ : state) {
    const auto a = Time::now();
    GameFrame();
    const auto b = Time::now();
    RendererFrame();
    const auto c = Time::now();
    const Dbl g = std::chrono::duration<Dbl>(b - a).count(), r = std::chrono::duration<Dbl>(c - b).count();
    state.SetIterationTime(g);
    game += g;
    renderer += r;
    n++;
  }
  benchmark::DoNotOptimize(FramePixel[0]);
  state.counters["renderer_ms"] = renderer / n * 1000;
  state.counters["ratio"] = renderer > 0 ? game / renderer : 0;
  state.counters["longest_loading_frame_ms"] = TheLand.longestLoadingFrame * 1000;
  state.counters["loading_frames"] = TheLand.loadingFrames;
}

// The door: land -> dungeon -> land through GameSave::changeWorld (the dungeon fresh the first
// time, the land rebuilt from its record), each followed by one world update, beside loading each
// target world fresh and updating it once. Both are counters of the same iteration, so that both
// see the same load of a shared machine.
void DoorChange(benchmark::State &state) {
  if (!EnterLand()) {
    state.SkipWithError("the land did not load");
    LeaveLand();
    return;
  }
  using Time = std::chrono::steady_clock;
  auto update = [] { TheWorld.update(Vec2(CurrentCamera.at.x, CurrentCamera.at.z)); };
  Dbl door = 0, fresh = 0;
  for (auto _ : state) {
    GameSave.worlds.clear(); // the dungeon is entered fresh every time
    const auto a = Time::now();
    GameSave.changeWorld(u"world/dungeon.world", u"entry");
    update();
    GameSave.changeWorld(u"world/land.world", u"dungeon");
    update();
    const auto b = Time::now();
    TheWorld.load(u"world/dungeon.world");
    update();
    TheWorld.load(u"world/land.world");
    update();
    const auto c = Time::now();
    door += std::chrono::duration<Dbl>(b - a).count();
    fresh += std::chrono::duration<Dbl>(c - b).count();
    // The fresh loads dropped the player: the next round trip starts from a new game's land.
    GameSave.startWorld(u"world/land.world");
    GameFrame();
  }
  state.counters["door_ms"] = door / Dbl(state.iterations()) * 1000;
  state.counters["fresh_ms"] = fresh / Dbl(state.iterations()) * 1000;
  state.counters["ratio"] = fresh > 0 ? door / fresh : 0;
  LeaveLand();
}

std::vector<Byte> ReadFile(const std::string &path) {
  std::vector<Byte> out;
  if (FILE *f = std::fopen(path.c_str(), "rb")) {
    Byte buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return out;
}

// F2 with 500 savable objects in the world: a grid of road slabs beside the start, made through
// the world as a game makes objects.
void QuickSave500(benchmark::State &state) {
  if (!EnterLand()) {
    state.SkipWithError("the land did not load");
    LeaveLand();
    return;
  }
  ObjectParams *slab = static_cast<ObjectParams *>(ObjectParamsStore.getOrExit(u"obj/road.obj", nullptr, false));
  const Vec at = CurrentCamera.at;
  for (Int i = 0; i < 500; i++) {
    Matrix m;
    m.identity();
    m.pos = at + Vec(Flt(i % 25) * 0.8f - 10, 0.2f, Flt(i / 25) * 0.8f - 8);
    if (!TheWorld.createObject(*slab, m)) {
      state.SkipWithError("an object was not made");
      LeaveLand();
      return;
    }
  }
  GameFrame(); // the new objects are linked and filed
  const Str path = SaveFilePath();
  for (auto _ : state)
    if (!SaveGame(path)) state.SkipWithError("the save failed");
  TheLand.saveBytes = ReadFile(AnsiStr(path).text());
  state.counters["bytes"] = Flt(TheLand.saveBytes.size());
  LeaveLand();
}

// The same bytes written to a temporary file, synced and moved over the file; with durable, the
// folder is synced after the move too, as the engine's atomic replace does (a second fsync).
void RawSave(benchmark::State &state) {
  const Bool durable = state.range(0) != 0;
  if (TheLand.saveBytes.empty()) {
    state.SkipWithError("runs after QuickSave500, whose bytes it writes");
    return;
  }
  const std::string folder = std::filesystem::temp_directory_path() / ("kv-raw-save-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string dest = folder + "/save.sav", temp = dest + "@new";
  for (auto _ : state) {
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const Bool ok = fd >= 0 && write(fd, TheLand.saveBytes.data(), TheLand.saveBytes.size()) == ssize_t(TheLand.saveBytes.size()) &&
                    fsync(fd) == 0;
    if (fd >= 0) close(fd);
    if (!ok || rename(temp.c_str(), dest.c_str()) != 0) state.SkipWithError("the raw save failed");
    if (durable) {
      const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir < 0 || fsync(dir) != 0) state.SkipWithError("the folder's sync failed");
      if (dir >= 0) close(dir);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

// --- goblins around the hero ---

// A goblin whose rules are off: only the character's own update runs.
struct InertGoblin : AI {
  Bool update() override { return Chr::update(); }
};
MemvOf<InertGoblin> InertGoblins(32);
constexpr Int INERT_ROW = 6; // a row of the world's types the game leaves free

void Goblins(benchmark::State &state) {
  const Int n = Int(state.range(0));
  const Bool rules = state.range(1) != 0;
  LeaveLand(); // a fresh land for each count
  if (!EnterLand(640, 360)) {
    state.SkipWithError("the land did not load");
    LeaveLand();
    return;
  }
  TheWorld.registerObjType(InertGoblins, INERT_ROW);
  Player *hero = ThePlayer();
  if (!hero) {
    state.SkipWithError("no hero");
    LeaveLand();
    return;
  }
  hero->health = hero->maxHealth = 1e9f;
  ObjectParams goblin;
  goblin.setBase(ObjectParamsRef().load(u"obj/goblin.obj"));
  if (!rules) goblin.setType(true, u"OBJ_CHR");
  const Vec centre = hero->pos();
  for (Int i = 0; i < n; i++) {
    // Rings of 10 from 4 units out, 2 apart.
    const Flt a = Flt(i % 10) * 0.62831853f + Flt(i / 10) * 0.3f, r = 4 + 2 * Flt(i / 10);
    Matrix m;
    m.identity();
    m.orn().scale(goblin.scale());
    m.pos = centre + Vec(std::cos(a) * r, 0.5f, std::sin(a) * r);
    if (!TheWorld.spawnObject(goblin, m)) {
      state.SkipWithError("a goblin was not made");
      LeaveLand();
      return;
    }
  }
  for (Int i = 0; i < 30; i++) GameFrame(); // placed, settled, noticed
  for (auto _ : state) {
    GameFrame();
    hero->health = hero->maxHealth;
  }
  state.counters["goblins"] = Flt(rules ? AIs.count() : InertGoblins.count());
  LeaveLand();
}

} // namespace

BENCHMARK(GameStart)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawStart)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LandFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
BENCHMARK(DoorChange)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QuickSave500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Goblins)
    ->Args({0, 1})
    ->Args({10, 1})
    ->Args({10, 0})
    ->Args({30, 1})
    ->Args({30, 0})
    ->Args({100, 1})
    ->Args({100, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
