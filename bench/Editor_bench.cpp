// The editor frame at 1280 × 720 headless: the four views of a 10,000-triangle ball with their
// orientation cubes, the top rows (combo box, editor tabs, menu bar) and a property window of 40
// rows, updated and drawn each frame and waited for (glFinish). Reference: the same four views and
// cubes drawn by the renderer straight into their rectangles, and the Gui drawing the same
// controls as plain Tabs, ComboBox, Menu and Window rows, the views and cubes as plain Viewports:
// the frame's own cost is the difference.
// Then ConvertImageToGfx of a 2048² PNG (import and the ".gfx" written) against stb_image's load
// of the same file plus libsquish's DXT5 compression of its pixels.
#include "BenchDisplay.h"
#include "edit/EditServices.h"
#include "edit/EditWidgets.h"
#include "edit/EditorFrame.h"
#include "edit/Viewport4.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Image.h"
#include "graphics/RenderState.h"
#include "gui/Gui.h"
#include "input/Mouse.h"
#include "math/Ball.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "misc/App.h"
#include "misc/Clock.h"
#include "misc/FileSystem.h"
#include "misc/PakSet.h"

#include <GL/gl.h>
#include <squish.h>
#include <stb_image.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <utime.h>
#include <vector>

using namespace KV;
using namespace KV::Edit;

namespace {

constexpr Int W = 1280, H = 720, ROWS = 40;

struct Scene {
  Material shade;
  Mesh ball;
  Scene() {
    CreateBenchDisplay(W, H);
    App.active = true;
    DisplayLockScope lock;
    ball.createParts(1);
    // 100 sides by 52 rings: 2 × 100 × 49 + 2 × 100 = 10,000 triangles.
    ball.parts[0].geometry.createBall(Ball(1, Vec(0, 0, 0)), 0, 100, 52);
    ball.parts[0].buildRender(true);
    ball.computeBox();
    shade.reset();
    shade.color = Vec4(0.8f, 0.45f, 0.3f, 1);
    ball.parts[0].setMaterial(MaterialRef::Of(&shade), 0);
    ball.pickTechniques();
  }
  ~Scene() {
    {
      DisplayLockScope lock;
      ball.del();
    }
    Display.del();
    Paks.del();
  }
};

struct Record {
  Flt values[ROWS];
};

Scene *TheScene = nullptr;

void SetCameras(Camera cams[4]) {
  const Flt turns[4][2] = {{0, 0}, {0, -1.5f}, {1.57f, 0}, {0.78f, -0.5f}};
  for (Int k = 0; k < 4; k++) cams[k].setOrbit(Vec(0, 0, 0), turns[k][0], turns[k][1], 0, 3);
}

void Sweep(Int frame) {
  Vec2 p(-Display.extent.x + 2 * Display.extent.x * Flt(frame % 240) / 240, 0.3f * std::sin(frame * 0.05f));
  Mouse.delta = p - Mouse.pos;
  Mouse.pos = p;
  Mouse.inWindow = true;
  Clock.delta = 1.0f / 60;
}

// --- ours: the editor frame ---

Viewport4 *Views = nullptr;

void DrawView(Viewport &v) {
  if (Viewport4::View *view = Views->viewOf(v)) view->camera.makeActive();
  ClearColorDepth(Color(40, 44, 52, 255));
  TheScene->ball.drawTinted(Matrix(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), Vec(0, 0, 0)), nullptr);
}

struct Frame {
  Viewport4 views;
  PropWin props;
  Record rec = {};
  Frame() {
    Views = &views;
    MenuNode root;
    root.create(u"");
    root.add(u"File").add(u"Open");
    MainMenu.create(root);
    MainMenuCombo.create();
    static CChar *const tabs[5] = {u"Data Browser", u"Model Editor", u"World Editor", u"Gui Editor", u"Code Editor"};
    ModeTabs.create(tabs, 5, true);
    Gui.activeDesktop->add(MainMenu);
    Gui.activeDesktop->add(ModeTabs);
    Gui.activeDesktop->add(MainMenuCombo);
    MainMenu.relayout();
    views.create(DrawView, *Gui.activeDesktop);
    BuildCubeMesh(views.cubeMesh);
    views.cubeMesh.pickTechniques();
    Camera cams[4];
    SetCameras(cams);
    for (Int k = 0; k < 4; k++) views.views[k].camera = cams[k];
    views.setRect(Rectangle(-Display.extent.x, -Display.extent.y, Display.extent.x, Display.extent.y - 0.1f));
    views.showViews(true);
    for (Int i = 0; i < ROWS; i++) {
      Str name(u"Value ");
      name += i;
      CreateFlt(props.rows.add(), name, Int(sizeof(Flt)) * i);
    }
    props.create(u"Properties", Vec2(0.01f, -0.01f), nullptr);
    for (Int i = 0; i < ROWS; i++) props.rows.elm(i).setTarget(&rec);
    props.show();
  }
  ~Frame() {
    props.del();
    views.del();
    ModeTabs.del();
    MainMenu.del();
    MainMenuCombo.del();
  }
};

// The measured frames: the mouse's sweep, the Gui's update and draw, to the end of the GPU's work.
void DrawFrames(benchmark::State &state) {
  Int frame = 0;
  for (auto _ : state) {
    Sweep(frame++);
    Gui.update();
    DisplayLockScope lock;
    ClearColor(Color(30, 30, 30, 255));
    Gui.draw();
    glFinish();
  }
}

void BM_EditorFrame(benchmark::State &state) {
  Scene scene;
  TheScene = &scene;
  Frame f;
  DrawFrames(state);
}

// --- the reference: the renderer and the Gui on their own ---
// The same controls as the Gui's plain classes, the views and cubes as plain Viewports whose
// callbacks draw the ball and the cube mesh.

struct Plain {
  Tabs tabs;
  ComboBox combo;
  Menu menu;
  Window win;
  MemvOf<Property> rows{32};
  Record rec = {};
  Mesh cube;
  Rectangle viewRects[4], cubeRects[4];
  Camera cams[4];
  // The Gui's own 3D controls: a view's callback draws the ball, a cube's the cube mesh.
  Viewport views[4], cubes[4];
  Plain() {
    MenuNode root;
    root.create(u"");
    root.add(u"File").add(u"Open");
    menu.create(root);
    combo.create();
    static CChar *const names[5] = {u"Data Browser", u"Model Editor", u"World Editor", u"Gui Editor", u"Code Editor"};
    tabs.create(names, 5, true);
    Gui.activeDesktop->add(menu);
    Gui.activeDesktop->add(tabs);
    Gui.activeDesktop->add(combo);
    menu.relayout();
    Flt w = Display.extent.x, h = Display.extent.y;
    combo.setRect(Rectangle(-w, h - 0.05f, -w + 0.05f, h));
    tabs.place(Rectangle(-w + 0.05f, h - 0.05f, -w + 1.15f, h), 0, true);
    menu.move(Vec2(-w - menu.rect.min.x, h - 0.05f - menu.rect.max.y));
    for (Int i = 0; i < ROWS; i++) {
      Str name(u"Value ");
      name += i;
      CreateFlt(rows.add(), name, Int(sizeof(Flt)) * i);
    }
    win.create(u"Properties");
    win.setBarHeight(0.045f).setLevel(0xCA);
    Gui.activeDesktop->add(win);
    Rectangle covered;
    TextStyle style = DefaultTextStyle;
    style.align = Vec2(1, 0);
    style.size = Vec2(0.036f, 0.036f);
    static TextStyle kept;
    kept = style;
    AddPropertyRows(covered, rows, win, Vec2(0.01f, -0.01f), &kept, nullptr, 0.3f);
    win.setRect(Rectangle(w - covered.width() - 0.02f, -h, w, -h + 0.02f + 0.045f + covered.height()));
    for (Int i = 0; i < ROWS; i++) rows.elm(i).setTarget(&rec);
    BuildCubeMesh(cube);
    cube.pickTechniques();
    SetCameras(cams);
    Rectangle r(-w, -h, w, h - 0.1f);
    Vec2 mid((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
    viewRects[0] = Rectangle(r.min.x, mid.y, mid.x, r.max.y);
    viewRects[1] = Rectangle(mid.x, mid.y, r.max.x, r.max.y);
    viewRects[2] = Rectangle(r.min.x, r.min.y, mid.x, mid.y);
    viewRects[3] = Rectangle(mid.x, r.min.y, r.max.x, mid.y);
    for (Int k = 0; k < 4; k++) {
      cubeRects[k] = Rectangle(viewRects[k].min.x + 0.018f, viewRects[k].max.y - 0.228f, viewRects[k].min.x + 0.228f,
                               viewRects[k].max.y - 0.018f);
      views[k].create(DrawPlainView, this);
      views[k].setRect(viewRects[k]);
      Gui.activeDesktop->add(views[k]);
      cubes[k].create(DrawPlainCube, this);
      cubes[k].color = Color(0, 0, 0, 0);
      cubes[k].fov = 0.5235988f;
      cubes[k].fovMode = 2;
      cubes[k].from = 0.1f;
      cubes[k].range = 100;
      cubes[k].setRect(cubeRects[k]);
      Gui.activeDesktop->add(cubes[k]);
    }
  }
  static void DrawPlainView(Viewport &v) {
    Plain &p = *static_cast<Plain *>(v.user);
    Int k = Int(&v - p.views);
    p.cams[k].makeActive();
    ClearColorDepth(Color(40, 44, 52, 255));
    TheScene->ball.drawTinted(Matrix(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), Vec(0, 0, 0)), nullptr);
  }
  static void DrawPlainCube(Viewport &v) {
    Plain &p = *static_cast<Plain *>(v.user);
    Int k = Int(&v - p.cubes);
    p.cams[k].makeActive();
    SetDepthTestLocked(false);
    p.cube.drawTinted(Matrix(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), p.cams[k].matrix.pos + p.cams[k].matrix.z * 3.3f),
                      nullptr);
    UnlockDepthTest();
  }
  ~Plain() {
    for (Int k = 0; k < 4; k++) {
      views[k].del();
      cubes[k].del();
    }
    win.del();
    tabs.del();
    menu.del();
    combo.del();
    cube.del();
  }
};

void BM_RendererAndGuiAlone(benchmark::State &state) {
  Scene scene;
  TheScene = &scene;
  Plain p;
  DrawFrames(state);
}

// --- images ---

const char *PngPath() { return "/tmp/kv_editor_bench_2048.png"; }

void MakePng() {
  if (DiskExists(Str(PngPath()))) return;
  Image img;
  img.createTry(2048, 2048, 1, R8G8B8A8, IMAGE_SOFT, 1, false);
  for (Int y = 0; y < 2048; y++)
    for (Int x = 0; x < 2048; x++)
      img.color(x, y, Color(Byte(x * 7 + y), Byte(y * 3 ^ x), Byte((x * y) >> 5), 255));
  img.exportPNG(Str(PngPath()));
}

void BM_ConvertImageToGfx(benchmark::State &state) {
  MakePng();
  Str png(PngPath()), gfx(u"/tmp/kv_editor_bench_2048.gfx");
  for (auto _ : state) {
    FileDelete(gfx); // every run converts
    benchmark::DoNotOptimize(ConvertImageToGfx(png));
  }
  FileDelete(gfx);
}

void BM_StbLoadSquishDxt5(benchmark::State &state) {
  MakePng();
  std::vector<unsigned char> blocks(size_t(2048 / 4) * (2048 / 4) * 16);
  for (auto _ : state) {
    int w, h, n;
    stbi_uc *px = stbi_load(PngPath(), &w, &h, &n, 4);
    squish::CompressImage(px, w, h, blocks.data(), squish::kDxt5 | squish::kColourRangeFit);
    stbi_image_free(px);
    benchmark::DoNotOptimize(blocks.data());
  }
}

} // namespace

// The frame's window title comes through the application frame, whose game hooks this program,
// which never starts the frame, leaves empty.
void KV::GamePreInit() {}
Bool KV::GameInit() { return true; }
void KV::GameShut() {}

BENCHMARK(BM_EditorFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RendererAndGuiAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertImageToGfx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbLoadSquishDxt5)->Unit(benchmark::kMillisecond);
