// The game's start: from App.create to the first presented main menu (the intro skipped in its
// first frame), headless, asked for 1280 x 720 (the offscreen desktop of 1024 x 768 gives a window
// at most that large), against a raw start of the size the game got: an SDL window with a GL
// context, the files the game's start read taken from the same paks, images of the same sizes
// uploaded, one frame presented. Each runs once per process: a start is a process's first thing.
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

#include "RawGL.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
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

} // namespace

BENCHMARK(GameStart)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawStart)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
