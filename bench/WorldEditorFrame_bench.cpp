// The World Editor's frame over the demo land, at 1280 x 720 on the GL device: the editor program's
// controls built, the land's editor world (KV_DEMO_LAND, else the folder the editor's ctest fixture
// makes with worldgen) opened as the program opens it, every area in view. EditorView/0 is one
// maximised view, EditorView/1 the four views; a frame is the Gui's update, the World Editor's cursor
// and mode, and the Gui's drawing (the views draw the areas), waited for with a one-pixel read.
// Beside it (GameView/0, GameView/1) the game's world of the same land (data.pak's "world/land.world",
// which the data build makes from the same source) with every area streamed in, drawn by the
// renderer into the same views' rectangles from the same cameras, with the same wait; before each
// view's render the world collects the areas in its view, the call the game's frame makes through
// the renderer's prepare hook (InstallWorldDrawHooks), which this program does not install.
// Both take turns in one loop, so that a shared machine loads them alike: ratio = editor / game.
// Both report "covered", the pixels inside the shown views (outside the editor's windows over them)
// that are not black, so that a side drawing a different picture shows; the pictures are left
// beside the program.
// Its own program: the frame needs the real device and the editor host, which the other World
// Editor benchmarks replace with a recording device and a bare editor.
#include "BenchDisplay.h"
#include "edit/EditorFrame.h"
#include "edit/world/WorldEditor.h"
#include "edit/world/WorldEditorScreen.h"
#include "game/World.h"
#include "graphics/Camera.h"
#include "graphics/Light.h"
#include "graphics/Renderer.h"
#include "gui/Desktop.h"
#include "gui/Gui.h"
#include "input/Mouse.h"
#include "misc/App.h"
#include "physics/Physics.h"
#include "misc/Clock.h"
#include "misc/Memc.h"
#include "misc/PakSet.h"
#include "misc/Secure.h"
#include "port/gpu/Device.h"
#include "Source/GameSettings.h"
#include "tools/editor/EditorHost.h"
#include "tools/editor/WorldEditorHost.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

void RegisterGameObjects();

using namespace KV;
using namespace KV::Edit;

namespace {

Byte FramePixel[4];
std::string Why; // empty once the land is open in both

struct Land {
  std::string folder;
  Land() {
    std::string land = std::getenv("KV_DEMO_LAND") ? std::getenv("KV_DEMO_LAND") : KV_EDITOR_LAND;
    if (!std::filesystem::exists(land + "/Edit")) {
      Why = "no editor land at " + land + ": run tools/bench.sh (which makes it), ctest -R EditorLandWorld, or set KV_DEMO_LAND";
      return;
    }
    folder = (std::filesystem::temp_directory_path() / ("kv-we-frame-" + std::to_string(getpid()))).string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/xdg");
    // The editor writes into the world it opens: a copy, and the session in our own folders.
    std::filesystem::copy(land, folder + "/land", std::filesystem::copy_options::recursive);
    setenv("XDG_DATA_HOME", (folder + "/xdg").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/xdg").c_str(), 1);
    // SDL's offscreen desktop is 1024 x 768, too small for the window: run under an X server of a
    // larger screen (xvfb-run -s "-screen 0 1920x1080x24"), whose DISPLAY picks SDL's X11 driver.
    CreateBenchDisplay(1280, 720, std::getenv("DISPLAY") ? "x11" : "offscreen");
    if (Display.width != 1280 || Display.height != 720) {
      Why = "a display of " + std::to_string(Display.width) + " x " + std::to_string(Display.height) +
            ", not 1280 x 720: run under xvfb-run -s \"-screen 0 1920x1080x24\"";
      return;
    }
    // The land's objects and materials: the game's data beside the programs, as the editor has it.
    Paks.dataFolder(Str(KV_SOURCE_BUILD "/"));
    static Secure cipher = DataPakSecure();
    if (!Paks.add(Str(KV_SOURCE_BUILD "/data.pak"), &cipher)) {
      Why = "no data.pak";
      return;
    }
    App.active = true;
    BuildEditorControls(*Gui.activeDesktop);
    SetActiveEditor(EDITOR_WORLD);
    if (!OpenInWorldEditor(Str((folder + "/land").c_str())) || !WorldEditorObj.worldFolder.length()) {
      Why = "the editor did not open the land";
      return;
    }
    WorldEditorObj.setMode(0);
    // The game's world of the same land, every area in.
    RegisterGameObjects();
    Physics.create(1, false, u"Bin").setGravity(Vec(0, -25, 0)); // the game's, for the areas' bodies
    const Flt s = WorldEditorObj.areaSize();
    const RectangleI &c = WorldEditorObj.loadedCells;
    const Vec2 mid((c.min.x + c.max.x + 1) * 0.5f * s, (c.min.y + c.max.y + 1) * 0.5f * s);
    TheWorld.setStreamingMode(0, Flt(c.max.x - c.min.x + c.max.y - c.min.y + 4) * s);
    if (!TheWorld.loadTry(u"world/land.world")) {
      Why = "the game did not load world/land.world";
      return;
    }
    for (Int i = 0; i < 4; i++) TheWorld.update(mid);
    Why.clear();
  }
  ~Land() {
    if (folder.empty()) return;
    TheWorld.del();
    Physics.del();
    WorldEditorObj.closeWorld();
    DeleteEditorControls();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

Land &TheLand() {
  static Land l;
  return l;
}

void Wait() {
  DisplayLockScope lock;
  D3DDevice->readBackBuffer(0, 0, 1, 1, FramePixel);
}

// A frame's picture, read before the present (top row first), left as a PNG.
struct Shot {
  const char *png = nullptr;
  std::vector<Byte> px;
  void take() {
    px.resize(size_t(Display.width) * Display.height * 4);
    D3DDevice->readBackBuffer(0, 0, Display.width, Display.height, px.data());
    if (png) Renderer.saveImage(Str(png));
  }
};

// The editor program's frame, as its loop runs it.
void EditorFrame(Shot *shot = nullptr) {
  Clock.update();
  Gui.update();
  UpdateWorldEditor();
  Mouse.clear();
  {
    DisplayLockScope lock;
    Renderer.update();
    Display.viewRect(nullptr);
    ClearColor(Color(0, 0, 0, 255));
    Gui.draw();
    if (shot) shot->take();
    Present();
  }
  Wait();
}

// The world's passes, lit as the editor's views are (WorldEditor::renderAreas submits this light in
// place of the game's sun, which neither side has here).
void DrawGameWorld() {
  if (Renderer.drawPass == PASS_PREPARE) {
    LightDir light;
    light.dir = Normalize(Vec(0.4f, -1, 0.7f));
    light.color = Vec(1, 1, 1) - Display.settings.ambientColor;
    light.submit(false, nullptr);
  }
  TheWorld.draw(WorldView::Current());
}

Bool Shown(const Viewport4 &v, Int k) { return v.maximized < 0 || v.maximized == k; }

// The game's world into the shown views' rectangles from their cameras.
void GameFrame(Shot *shot = nullptr) {
  Clock.update();
  Viewport4 &v = WorldEditorObj.gui().views;
  {
    DisplayLockScope lock;
    Renderer.update();
    Display.viewRect(nullptr);
    ClearColor(Color(0, 0, 0, 255));
    for (Int k = 0; k < 4; k++) {
      if (!Shown(v, k)) continue;
      v.views[k].setView();
      TheWorld.collectDrawAreas(WorldView::Current());
      Renderer.render(DrawGameWorld);
    }
    Display.viewRect(nullptr);
    if (shot) shot->take();
    Present();
  }
  Wait();
}

// Pixels of the shown views' rectangles that are not black, leaving out those under the editor's
// windows (the mode's tool windows lie over the views): the same pixels on both sides.
Int CoveredInViews(const Shot &shot) {
  const Viewport4 &v = WorldEditorObj.gui().views;
  const Int w = Display.width, h = Display.height;
  const Vec2 e = Display.extent;
  Memc<Rectangle> windows;
  GuiObjChildren &top = Gui.activeDesktop->children;
  for (Int i = 0; i < top.count(); i++)
    if (top[i]->type == GO_WINDOW && !top[i]->hidden) windows.add(top[i]->rect);
  auto px = [&](Flt x) { return Int(std::lround((x + e.x) * w / (2 * e.x))); };
  auto py = [&](Flt y) { return Int(std::lround((e.y - y) * h / (2 * e.y))); };
  Int n = 0;
  for (Int k = 0; k < 4; k++) {
    if (!Shown(v, k)) continue;
    const Viewport &view = v.views[k].viewport;
    const Vec2 p = view.screenPos();
    const Int x0 = Max(px(p.x), 0), x1 = Min(px(p.x + view.rect.width()), w);
    const Int y0 = Max(py(p.y), 0), y1 = Min(py(p.y - view.rect.height()), h);
    for (Int y = y0; y < y1; y++)
      for (Int x = x0; x < x1; x++) {
        const Vec2 at((x + 0.5f) * 2 * e.x / w - e.x, e.y - (y + 0.5f) * 2 * e.y / h);
        Bool under = false;
        for (Int i = 0; i < windows.count && !under; i++) under = Cuts(at, windows[i]);
        const Byte *c = &shot.px[(size_t(y) * w + x) * 4];
        n += !under && (c[0] || c[1] || c[2]);
      }
  }
  return n;
}

void Frames(benchmark::State &state, Bool editorTimed) {
  Land &l = TheLand();
  if (!Why.empty()) {
    state.SkipWithError(Why.c_str());
    return;
  }
  (void)l;
  Viewport4 &v = WorldEditorObj.gui().views;
  v.maximized = state.range(0) ? -1 : 0;
  v.setRect(v.rect);
  v.showViews(true);
  for (Int i = 0; i < 3; i++) EditorFrame(), GameFrame();
  // The two pictures of the case, to look at side by side.
  const std::string views = std::to_string(state.range(0) ? 4 : 1);
  const std::string editorPng = std::string(KV_BENCH_DIR) + "/world_editor_frame_" + views + ".png";
  const std::string gamePng = std::string(KV_BENCH_DIR) + "/world_editor_frame_" + views + "_game.png";
  Shot editorShot, gameShot;
  editorShot.png = editorPng.c_str();
  gameShot.png = gamePng.c_str();
  EditorFrame(&editorShot);
  GameFrame(&gameShot);
  using Time = std::chrono::steady_clock;
  Dbl editor = 0, game = 0;
  Int n = 0;
  for (auto _ : state) {
    const auto a = Time::now();
    EditorFrame();
    const auto b = Time::now();
    GameFrame();
    const auto c = Time::now();
    const Dbl e = std::chrono::duration<Dbl>(b - a).count(), g = std::chrono::duration<Dbl>(c - b).count();
    state.SetIterationTime(editorTimed ? e : g);
    editor += e;
    game += g;
    n++;
  }
  benchmark::DoNotOptimize(FramePixel[0]);
  state.counters["editor_ms"] = editor / n * 1000;
  state.counters["game_ms"] = game / n * 1000;
  state.counters["ratio"] = game > 0 ? editor / game : 0;
  state.counters["covered"] = Dbl(CoveredInViews(editorTimed ? editorShot : gameShot));
  state.counters["editor_covered"] = Dbl(CoveredInViews(editorShot));
  state.counters["game_covered"] = Dbl(CoveredInViews(gameShot));
}

void EditorView(benchmark::State &state) { Frames(state, true); }
void GameView(benchmark::State &state) { Frames(state, false); }

} // namespace

BENCHMARK(EditorView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
BENCHMARK(GameView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
