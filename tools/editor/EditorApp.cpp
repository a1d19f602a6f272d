// The editors' program: options, the four views of the empty frame, the state that runs the Gui,
// start-up and shutdown.
// Sections: command line, the four views of the empty frame, state, start-up and shutdown.
#include "tools/editor/EditorApp.h"
#include "physics/Physics.h"
#include "tools/editor/EditorHost.h"
#include "tools/editor/CodeEditorHost.h"
#include "tools/editor/ModelEditorHost.h"
#include "tools/editor/WorldEditorHost.h"
#include "Source/GameSettings.h"
#include "tools/editor/GuiMaterialHost.h"
#include "edit/EditorFrame.h"
#include "edit/Viewport4.h"
#include "edit/browser/DataBrowser.h"
#include "edit/browser/MiniDataBrowser.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "gui/Gui.h"
#include "math/Ball.h"
#include "math/Solids.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "misc/App.h"
#include "misc/FileSystem.h"
#include "misc/PakSet.h"
#include "misc/System.h"
#include "platform/State.h"
#include "port/os/Utf8.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace KV;
using namespace KV::Edit;

EditorOptions EditorOpts;

// --- command line ---

const char *const EditorUsage =
    "usage: Editor [--frames N] [--leak-check] [--headless] [--shot FILE] [--views] [--open FILE]...\n"
    "  --frames N    ends by itself after N frames (0: runs until closed)\n"
    "  --leak-check  reports leaked allocations at exit\n"
    "  --headless    runs without a display: no window is shown (tests, a machine without a screen)\n"
    "  --shot FILE   writes the last frame drawn into a PNG file\n"
    "  --views       shows the four views over a mesh of shapes on the empty frame\n"
    "  --open FILE   opens a file at start: a code project (.kxproj) or a source in the Code Editor, a\n"
    "                Gui objects file (.gobj) in the Gui Editor, a material (.mtrl) in the Material\n"
    "                Editor, any other in the Model Editor (repeatable)\n"
    "  --help        prints this\n";

Bool ParseEditorOptions(Int argc, char **argv, EditorOptions &options) {
  for (Int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      options.help = true;
    } else if (std::strcmp(arg, "--frames") == 0 && i + 1 < argc) {
      char *end = nullptr;
      long n = std::strtol(argv[++i], &end, 10);
      if (!end || *end || n < 0 || n > 0x7FFFFFFF) {
        std::fprintf(stderr, "--frames takes a count of frames\n");
        return false;
      }
      options.frameLimit = Int(n);
    } else if (std::strcmp(arg, "--leak-check") == 0) {
      options.leakCheck = true;
    } else if (std::strcmp(arg, "--shot") == 0 && i + 1 < argc) {
      options.shotPath = argv[++i];
    } else if (std::strcmp(arg, "--headless") == 0) {
      options.headless = true;
    } else if (std::strcmp(arg, "--open") == 0 && i + 1 < argc) {
      options.openPaths.New() = Str(argv[++i]);
    } else if (std::strcmp(arg, "--views") == 0) {
      options.views = true;
    } else {
      std::fprintf(stderr, "Editor: unknown option or missing value \"%s\"\n%s", arg, EditorUsage);
      return false;
    }
  }
  return true;
}

// --- the four views of the empty frame ---

// "--views" puts the frame's own four views over a mesh of shapes on the empty frame, so that the
// views, their cubes and the layout can be seen and driven without an editor's data.
static Viewport4 PreviewViews;
static Mesh PreviewMesh;
static Material PreviewShades[6]; // the mesh's three parts, then the cube's faces, edges, corners

static void DrawPreviewView(Viewport &viewport) {
  if (Viewport4::View *v = PreviewViews.viewOf(viewport)) v->camera.makeActive();
  ClearColorDepth(Color(40, 44, 52, 255));
  SetDepthTest(true);
  SetDepthWrite(true);
  PreviewMesh.drawTinted(Matrix(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), Vec(0, 0, 0)), nullptr);
  SetDepthTest(false);
}

// A ball, a box and a ring about them, each in its own colour.
static void BuildPreviewMesh() {
  const Vec colours[3] = {Vec(0.8f, 0.35f, 0.28f), Vec(0.3f, 0.62f, 0.36f), Vec(0.85f, 0.7f, 0.25f)};
  for (Int i = 0; i < 3; i++) {
    PreviewShades[i].reset();
    PreviewShades[i].color = Vec4(colours[i].x, colours[i].y, colours[i].z, 1);
  }
  PreviewMesh.createParts(3);
  PreviewMesh.parts[0].geometry.createBall(Ball(0.42f, Vec(-0.5f, 0.1f, 0)), VTX_NRM, 32, 16);
  PreviewMesh.parts[1].geometry.createBox(Box(Vec(0.15f, -0.3f, -0.35f), Vec(0.85f, 0.4f, 0.35f)));
  PreviewMesh.parts[1].geometry.computeNormals(true);
  PreviewMesh.parts[2].geometry.createTorus(Torus(1.0f, 0.08f, Vec(0, -0.3f, 0), Vec(0, 1, 0)), VTX_NRM, 48, 12);
  for (Int i = 0; i < 3; i++) {
    PreviewMesh.parts[i].buildRender(false);
    PreviewMesh.parts[i].setMaterial(MaterialRef::Of(&PreviewShades[i]), 0);
  }
  PreviewMesh.computeBox();
  PreviewMesh.pickTechniques();
}

static void BuildPreviewViews() {
  BuildPreviewMesh();
  PreviewViews.create(DrawPreviewView, *Gui.activeDesktop);
  BuildCubeMesh(PreviewViews.cubeMesh);
  // Faces light, edges darker, corners darkest, so that the cube's parts read apart.
  const Flt grey[3] = {0.85f, 0.6f, 0.4f};
  for (Int i = 0; i < 3; i++) {
    Material &m = PreviewShades[3 + i];
    m.reset();
    m.color = Vec4(grey[i], grey[i], grey[i] + 0.08f, 1);
    m.cull = true; // the cube draws without the depth test: its far sides must not show
  }
  MeshParts &parts = PreviewViews.cubeMesh.parts;
  for (Int i = 0; i < parts.count; i++) {
    Int letters = Int(std::strlen(parts[i].name));
    parts[i].setMaterial(MaterialRef::Of(&PreviewShades[3 + letters - 1]), 0);
  }
  PreviewViews.cubeMesh.pickTechniques();
  // Front, top, side and a view from above the corner, as modelling programs arrange them.
  const Flt turns[4][2] = {{0, 0}, {0, -1.5707964f}, {1.5707964f, 0}, {0.7853982f, -0.5f}};
  for (Int k = 0; k < 4; k++) PreviewViews.views[k].camera.setOrbit(Vec(0, 0, 0), turns[k][0], turns[k][1], 0, 3);
  Flt w = Display.extent.x, h = Display.extent.y;
  PreviewViews.setRect(Rectangle(-w, -h, w, h - 0.1f));
  PreviewViews.showViews(true);
}

static void DeletePreviewViews() {
  PreviewViews.del();
  DisplayLockScope lock;
  PreviewMesh.del();
}

// --- state ---

static Int FramesRun = 0;
static Bool LastFrame() { return EditorOpts.frameLimit > 0 && FramesRun + 1 >= EditorOpts.frameLimit; }

static Bool HostUpdate() {
  Gui.update();
  UpdateWorldEditor();
  return true;
}

static void HostDraw() {
  ClearColor(Color(64, 64, 64, 255));
  Gui.draw();
  if (LastFrame() && EditorOpts.shotPath.length() && !Renderer.saveImage(EditorOpts.shotPath))
    std::fprintf(stderr, "Error: the frame could not be written to the picture file\n");
  FramesRun++;
  if (EditorOpts.frameLimit > 0 && FramesRun >= EditorOpts.frameLimit) ExitState.set();
}

static State EditorState(HostUpdate, HostDraw);

// --- start-up and shutdown ---

void KV::GamePreInit() {
  App.setName(u"Editor");
  App.flags = APP_RESIZABLE | APP_MINIMIZABLE | APP_MAXIMIZABLE | APP_ALT_ENTER_TOGGLES_FULL |
              APP_EXCLUSIVE_KEYBOARD | APP_WORK_IN_BACKGROUND;
  if (EditorOpts.leakCheck) App.flags |= APP_LEAK_CHECK;
  InstallWindowDrops();
  // The game's data, which the editors browse and edit, read through the game's own key.
  static Secure DataPakCipher = DataPakSecure();
  if (DiskExists(u"data.pak")) Paks.addOrExit(u"data.pak", &DataPakCipher, true);
  if (DiskExists(u"engine.pak")) Paks.addOrExit(u"engine.pak", nullptr, true);
  // A window of 1280 x 720 where the screen is larger; else the screen, full.
  Display.setFull(false, false);
  Display.width = 1280;
  Display.height = 720;
}

Bool KV::GameInit() {
  // The data folder is where the build puts the paks, unless a pak set named one.
  if (!DataFolder().length()) Paks.dataFolder(PathFolder(FullPath(u"data.pak")));
  // The editors cook physical bodies (convex and mesh parts need the physics); the application's
  // end deletes it.
  Physics.createTry(1, false, u"Bin");
  InstallDataBrowser();
  InstallMiniDataBrowser();
  DataBrowserObj.build(*Gui.activeDesktop);
  MiniDataBrowserObj.build(*Gui.activeDesktop);
  BuildEditorControls(*Gui.activeDesktop);
  if (EditorOpts.views) {
    // The four views over a mesh of shapes are shown on the empty frame (ActiveEditor is already
    // -1, so the frame's state for it is applied directly).
    ApplyActiveEditor(EDITOR_NONE);
  } else {
    // The editor opens on the Data Browser, showing the data folder with its data pak selected;
    // "--open" then shows the Model Editor.
    SetActiveEditor(EDITOR_DATA_BROWSER);
    DataBrowserObj.setPath(DataFolder(), u"data.pak");
  }
  UpdateEditorTitle();
  if (EditorOpts.views) BuildPreviewViews();
  for (Int i = 0; i < EditorOpts.openPaths.count; i++)
    if (!OpenInCodeEditor(EditorOpts.openPaths[i]) && !OpenGuiOrMaterialFile(EditorOpts.openPaths[i]) &&
        !OpenInWorldEditor(EditorOpts.openPaths[i]) &&
        !OpenInModelEditor(EditorOpts.openPaths[i]))
      std::fprintf(stderr, "Editor: no editor opens \"%s\"\n", OS::Utf8FromText(EditorOpts.openPaths[i].text()).c_str());
  EditorState.setNow();
  return true;
}

void KV::GameShut() {
  DeletePreviewViews();
  MiniDataBrowserObj.del();
  DataBrowserObj.del();
  DeleteEditorControls();
}
