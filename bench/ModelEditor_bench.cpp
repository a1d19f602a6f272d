// The Model Editor at 1280 × 720 headless, over a 100,000-triangle ball skinned to a chain of 20
// bones with 10 animation files.
// Opening: loadMesh (the mesh, its parts completed, its skeleton loaded and bound) and loadAnimation
// of each of the 10 animations, against the stores' own loads of the same files (MeshStore,
// SkeletonStore, AnimationStore, emptied after each round).
// A frame: the editor in Animation mode, its four views rendering the posed mesh, the overlay and
// the timeline, updated and drawn and waited for (glFinish), against the renderer drawing the same
// posed mesh into the same four rectangles with nothing else.
// Simplifying: one pass of the simplify window over a 100,000-triangle ball (the source copied, the
// worker's simplification, the hand-over under lock and the result's render data), against the
// same copy, simplification and render data done directly on the calling thread, and done with the
// simplification on a thread of its own. On a shared machine compare the CPU columns too: the
// clock also counts the time a new thread waits for a core.
#include "BenchDisplay.h"
#include "edit/EditorFrame.h"
#include "edit/model/ModelEditor.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Light.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "gui/Gui.h"
#include "math/Ball.h"
#include "mesh/MaterialTech.h"
#include "mesh/Sky.h"
#include "misc/App.h"
#include "misc/Clock.h"
#include "misc/FileSystem.h"
#include "misc/PakSet.h"

#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

using namespace KV;
using namespace KV::Edit;

namespace {

constexpr Int W = 1280, H = 720, BONES = 20, ANIMS = 10;

struct Files {
  std::string folder;
  Str mesh, skel, anims[ANIMS];
  Files() {
    folder = (std::filesystem::temp_directory_path() / "kv_model_bench").string();
    std::filesystem::create_directories(folder);
    Str f = Str(folder.c_str()) + u"/";
    mesh = f + u"ball.mesh";
    skel = f + u"ball.skel";
    Skeleton s;
    s.setBoneCount(BONES);
    for (Int i = 0; i < BONES; i++) {
      std::snprintf(s.bones[i].name, SKEL_NAME, "bone%d", i);
      s.bones[i].parent = i ? Byte(i - 1) : BONE_NONE;
      s.bones[i].pos = Vec(0, -1 + 2.0f * i / BONES, 0);
      s.bones[i].dir = Vec(0, 1, 0);
      s.bones[i].perp = Vec(0, 0, 1);
      s.bones[i].length = 2.0f / BONES;
    }
    s.save(skel);
    Skeleton *stored = SkeletonStore.get(skel);
    Mesh m;
    m.createParts(1);
    // 250 sides by 202 rings: 2 × 250 × 199 + 2 × 250 = 100,000 triangles.
    MeshGeometry &g = m.parts[0].geometry;
    g.createBall(Ball(1, Vec(0, 0, 0)), 0, 250, 202);
    g.addComponents(VTX_MATRIX | VTX_BLEND);
    for (Int v = 0; v < g.vtx.count; v++) {
      Int bone = Int((g.vtx.pos[v].y + 1) / 2 * BONES);
      bone = bone < 0 ? 0 : bone >= BONES ? BONES - 1 : bone;
      g.vtx.matrix[v] = {{Byte(bone + 1), Byte(bone + 1), 0, 0}};
      g.vtx.blend[v] = 1;
    }
    m.parts[0].setName("ball");
    m.buildRender(true);
    m.computeBox();
    m.bindSkeleton(stored);
    m.save(mesh);
    m.del();
    SkeletonStore.release(stored);
    SkeletonStore.del();
    for (Int a = 0; a < ANIMS; a++) {
      anims[a] = f + u"a" + a + u".anim";
      Animation anim;
      anim.length = 1;
      anim.flags = ANIM_LOOP;
      anim.setTrackCount(BONES);
      for (Int b = 0; b < BONES; b++) {
        std::snprintf(anim.tracks[b].name, SKEL_NAME, "bone%d", b);
        AnimationKeys &k = anim.tracks[b].keys;
        k.orns.setNum(30);
        for (Int i = 0; i < 30; i++) {
          Flt t = i / 30.0f, angle = 0.1f * std::sin(6.2831853f * t + b + a);
          k.orns[i].time = t;
          k.orns[i].orn = Orientation(Vec(std::sin(angle), 0, std::cos(angle)), Vec(0, 1, 0));
          k.orns[i].tan = Orientation(Vec(0, 0, 0), Vec(0, 0, 0));
        }
      }
      anim.applyLoopFlag();
      anim.save(anims[a]);
    }
  }
  ~Files() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

struct Scene {
  Scene() {
    static Bool hooks = false;
    if (!hooks) {
      InstallMaterialTechHooks();
      InstallSkyHooks();
      hooks = true;
    }
    CreateBenchDisplay(W, H);
    App.active = true;
    MenuNode root;
    root.create(u"");
    MainMenu.create(root);
    MainMenuCombo.create();
    static CChar *const tabs[5] = {u"Data Browser", u"Model Editor", u"World Editor", u"Gui Editor", u"Code Editor"};
    ModeTabs.create(tabs, 5, true);
    Gui.activeDesktop->add(MainMenu);
    Gui.activeDesktop->add(ModeTabs);
    Gui.activeDesktop->add(MainMenuCombo);
    MainMenu.relayout();
    ModelEditorObj.create(*Gui.activeDesktop);
    Editors[EDITOR_MODEL].setActive = [](Bool on) { ModelEditorObj.setActive(on); };
  }
  ~Scene() {
    {
      DisplayLockScope lock;
      ModelEditorObj.del();
      ModeTabs.del();
      MainMenu.del();
      MainMenuCombo.del();
      Editors[EDITOR_MODEL] = EditorHooks();
      ActiveEditor = EDITOR_NONE;
      MeshStore.del();
      SkeletonStore.del();
      AnimationStore.del();
    }
    Display.del();
    Paks.del();
  }
};

// --- opening ---

void BM_ModelEditorOpen(benchmark::State &state) {
  Scene scene;
  Files files;
  for (auto _ : state) {
    DisplayLockScope lock;
    ModelEditorObj.loadMesh(files.mesh, false);
    for (const Str &a : files.anims) ModelEditorObj.loadAnimation(a, false);
    benchmark::DoNotOptimize(ModelEditorObj.mesh.parts.count);
    state.PauseTiming();
    state.counters["triangles"] = ModelEditorObj.mesh.triangleEquivalents();
    state.counters["tracks"] = ModelEditorObj.animation.tracks.count;
    MeshStore.del();
    SkeletonStore.del();
    AnimationStore.del();
    state.ResumeTiming();
  }
}

void BM_StoresOpen(benchmark::State &state) {
  Scene scene;
  Files files;
  for (auto _ : state) {
    DisplayLockScope lock;
    Mesh *m = MeshStore.get(files.mesh);
    benchmark::DoNotOptimize(m);
    Animation *last = nullptr;
    for (const Str &a : files.anims) benchmark::DoNotOptimize(last = AnimationStore.get(a));
    state.PauseTiming();
    state.counters["triangles"] = m ? m->triangleEquivalents() : 0;
    state.counters["tracks"] = last ? last->tracks.count : 0;
    MeshStore.del();
    SkeletonStore.del();
    AnimationStore.del();
    state.ResumeTiming();
  }
}

// --- a frame ---

void BM_ModelEditorFrame(benchmark::State &state) {
  Scene scene;
  Files files;
  {
    DisplayLockScope lock;
    SetActiveEditor(EDITOR_MODEL);
    ModelEditorObj.loadMesh(files.mesh, false);
    ModelEditorObj.loadAnimation(files.anims[0], false);
  }
  Int frame = 0;
  for (auto _ : state) {
    Clock.delta = 1.0f / 60;
    ModelEditorObj.setAnimTime(frame++ / 60.0f);
    Gui.update();
    DisplayLockScope lock;
    Renderer.update();
    ClearColor(Color(30, 30, 30, 255));
    Gui.draw();
    glFinish();
  }
}

SkelInstance *Posed = nullptr;
const Mesh *PosedMesh = nullptr;

void RenderPosed() {
  if (Renderer.drawPass != PASS_PREPARE) return;
  LightDir light;
  light.dir = Normalize(Vec(1, -1, 2));
  light.submit(false, nullptr);
  PosedMesh->submitSkinned(*Posed);
}

void BM_RendererPosedMesh(benchmark::State &state) {
  Scene scene;
  Files files;
  Mesh mesh;
  Skeleton skel;
  Animation anim;
  SkelInstance pose;
  SkelAnim bound;
  Rectangle rects[4];
  Camera cams[4];
  const Viewport &v0 = ModelEditorObj.views.views[0].viewport;
  {
    DisplayLockScope lock;
    SetActiveEditor(EDITOR_MODEL);
    ModelEditorObj.loadMesh(files.mesh, false);
    ModelEditorObj.setMode(ModelEditor::MODE_ANIMATION);
    for (Int k = 0; k < 4; k++) {
      rects[k] = ModelEditorObj.views.views[k].viewport.rect;
      cams[k] = ModelEditorObj.views.views[k].camera;
    }
    ModelEditorObj.setActive(false);
    mesh.load(files.mesh);
    skel.loadFile(files.skel);
    mesh.bindSkeleton(&skel);
    anim.loadFile(files.anims[0]);
    bound.create(skel, &anim);
    pose.create(&skel, 1, Matrix().identity());
  }
  Posed = &pose;
  PosedMesh = &mesh;
  Int frame = 0;
  for (auto _ : state) {
    pose.resetPose();
    pose.applyAnim(&bound, frame++ / 60.0f, 1);
    pose.computeMatrices(Matrix().identity());
    DisplayLockScope lock;
    Renderer.update();
    ClearColor(Color(30, 30, 30, 255));
    for (Int k = 0; k < 4; k++) {
      Vec2 fov(v0.fov, v0.fov);
      Display.viewScreen(rects[k], v0.from, v0.range, &fov, v0.fovMode);
      SetClipRect(&rects[k]); // as a view clips its passes to its rectangle
      cams[k].makeActive();
      Renderer.render(RenderPosed);
    }
    SetClipRect(nullptr);
    Display.viewRect(nullptr);
    glFinish();
  }
  DisplayLockScope lock;
  mesh.del();
}

// Tolerances that leave about a tenth of the ball's faces.
constexpr Flt SIMPLIFY_NORMAL_COS = 0.5f, SIMPLIFY_POS_DISTANCE = 0.08f, SIMPLIFY_NORMAL_DISTANCE = 1;

void Ball100k(MeshLevel &level) {
  level.create(1);
  level.parts[0].geometry.createBall(Ball(1, Vec(0, 0, 0)), 0, 250, 202);
}

void BM_SimplifyWindowPass(benchmark::State &state) {
  Scene scene;
  MeshSimplifyClass &w = MeshSimplifyWin;
  {
    DisplayLockScope lock;
    Ball100k(ModelEditorObj.mesh);
    ModelEditorObj.mesh.computeBox();
    w.create();
    w.rows.elm(1).setValue(SIMPLIFY_NORMAL_DISTANCE);
    w.rows.elm(2).setValue(SIMPLIFY_NORMAL_COS);
    w.rows.elm(3).setValue(SIMPLIFY_POS_DISTANCE);
    w.show();
  }
  GuiContext c;
  for (auto _ : state) {
    {
      DisplayLockScope lock;
      w.update(c); // hands the last pass over and starts the next
    }
    w.worker.waitEnd(-1);
  }
  DisplayLockScope lock;
  w.update(c);
  state.counters["faces%"] = 100.0 * w.shown.faceCount() / ModelEditorObj.mesh.faceCount();
  w.del();
  ModelEditorObj.mesh.del();
}

void BM_SimplifyDirect(benchmark::State &state) {
  Scene scene;
  MeshLevel ball, source, result;
  Ball100k(ball);
  for (auto _ : state) {
    DisplayLockScope lock;
    source.copy(ball, ~0u);
    source.reduceFaces(SIMPLIFY_NORMAL_COS, SIMPLIFY_POS_DISTANCE, SIMPLIFY_NORMAL_DISTANCE, &result);
    for (Int i = 0; i < result.parts.count; i++) {
      result.parts[i].buildRender(false);
      result.parts[i].pickTechniques(0);
    }
  }
  state.counters["faces%"] = 100.0 * result.faceCount() / ball.faceCount();
  DisplayLockScope lock;
  result.del();
}

// The direct work with the simplification on a thread started for it, as the window's pass starts
// its worker: what the window costs beyond this is its own hand-over.
void BM_SimplifyDirectOnThread(benchmark::State &state) {
  Scene scene;
  MeshLevel ball, source, result;
  Ball100k(ball);
  for (auto _ : state) {
    {
      DisplayLockScope lock;
      source.copy(ball, ~0u);
    }
    std::thread t([&] { source.reduceFaces(SIMPLIFY_NORMAL_COS, SIMPLIFY_POS_DISTANCE, SIMPLIFY_NORMAL_DISTANCE, &result); });
    t.join();
    DisplayLockScope lock;
    for (Int i = 0; i < result.parts.count; i++) {
      result.parts[i].buildRender(false);
      result.parts[i].pickTechniques(0);
    }
  }
  DisplayLockScope lock;
  result.del();
}

} // namespace
BENCHMARK(BM_SimplifyDirectOnThread)->Unit(benchmark::kMillisecond)->MinTime(2)->MeasureProcessCPUTime()->UseRealTime();

BENCHMARK(BM_ModelEditorOpen)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_StoresOpen)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ModelEditorFrame)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_RendererPosedMesh)->Unit(benchmark::kMillisecond)->MinTime(2);
// The window's work runs on its worker: the CPU column counts every thread of the process, and the
// iterations go by the clock, so both sides are timed alike.
BENCHMARK(BM_SimplifyWindowPass)->Unit(benchmark::kMillisecond)->MinTime(2)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_SimplifyDirect)->Unit(benchmark::kMillisecond)->MinTime(2)->MeasureProcessCPUTime()->UseRealTime();

// The application's start-up, which links in beside the editor: nothing of it runs here.
void KV::GamePreInit() {}
Bool KV::GameInit() { return true; }
void KV::GameShut() {}
