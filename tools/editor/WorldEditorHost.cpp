// The World Editor in the host: menus, the mode list, hooks, the screen and the frame's work.
// Sections: menus, modes, hooks, screen, per frame.
#include "tools/editor/WorldEditorHost.h"
#include "edit/EditorFrame.h"
#include "edit/browser/OpenInEditor.h"
#include "edit/model/ModelEditor.h"
#include "edit/material/MaterialEditor.h"
#include "edit/material/MaterialList.h"
#include "edit/world/EditMode.h"
#include "edit/world/Environment.h"
#include "edit/world/ObjectProperties.h"
#include "edit/world/ObjectWindows.h"
#include "edit/world/PathMode.h"
#include "edit/world/WaterMode.h"
#include "edit/world/WaypointMode.h"
#include "edit/world/WorldToolWindows.h"
#include "edit/world/WorldEditor.h"
#include "edit/world/WorldEditorScreen.h"
#include "edit/world/tools/HeightmapResize.h"
#include "edit/world/tools/MaterialBrush.h"
#include "edit/world/tools/ModeHeightmap.h"
#include "edit/world/tools/ObjBrush.h"
#include "edit/world/tools/TerrainImport.h"
#include "edit/world/WorldSync.h"
#include "edit/world/WorldSyncRestore.h"
#include "edit/DataServerConnect.h"
#include "gui/Desktop.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "mesh/Material.h"
#include "misc/FileSystem.h"

#include <cstring>

using namespace KV;
using namespace KV::Edit;

// --- modes ---

namespace {
EditMode *const ModeOrder[5] = {&ModeHeightmap, &ModeObject, &ModeWaypoint, &ModeWater, &ModePath};
CChar *const ModeNames[5] = {u"Terrain", u"Objects", u"Waypoints", u"Water", u"Paths"};
} // namespace

// --- menus ---

static void ToggleViewOption() { WorldEditorObj.updateViewOptions(); }

// The environment window becomes the World Editor's tool window the first time it is asked for,
// over what the renderer holds then (the editors' environment and the display's settings), so
// that showing it changes nothing until a value is changed; from then on every activation of the
// World Editor pushes it.
void ShowEnvironmentWindow() {
  WorldEditor &we = WorldEditorObj;
  if (!we.screen) return;
  WorldEditorScreen &g = we.gui();
  if (!g.toolWindow) {
    EnvironmentWindow *env = new EnvironmentWindow;
    env->create(*Gui.activeDesktop);
    env->fromRenderer();
    g.toolWindow = env;
  }
  g.toolWindow->activate();
}

void BuildWorldEditorMenus(MenuNode &root) {
  MenuNode &world = root.add(u"World");
  static void (*const modeCalls[5])() = {[] { WorldEditorObj.setMode(0); }, [] { WorldEditorObj.setMode(1); },
                                         [] { WorldEditorObj.setMode(2); }, [] { WorldEditorObj.setMode(3); },
                                         [] { WorldEditorObj.setMode(4); }};
  for (Int i = 0; i < 5; i++) world.add(ModeNames[i], modeCalls[i]).setFlags(CMENU_CHECKABLE);
  world.add(u"Mini Map", [] { WorldEditorObj.gui().miniMap.show(); });
  world.add(u"New World", [] { NewWorldWin.show(); });
  world.add(u"Go To", [] { GoToWin.show(); });
  // The server's stored versions of the world, listed into the restore window.
  world.add(u"Restore", [] { WorldSyncObj.startVersionList(); });
  world.add(u"Grid Plane Level", [] { GridPlaneLevelWin.show(); });
  world.add(u"Environment", ShowEnvironmentWindow);
  world.add(u"Save", [] {
    WorldEditor &we = WorldEditorObj;
    if (we.worldFolder.length()) we.saveWorld(we.worldFolder);
    else we.gui().dialogs[0].openSave();
  });
  MenuNode &view = root.add(u"WE View").setDisplayName(u"View");
  view.add(u"Textures", ToggleViewOption).setFlags(CMENU_CHECKABLE);
  view.add(u"Heightmaps with no Material", ToggleViewOption).setFlags(CMENU_CHECKABLE);
  view.add(u"Heightmaps number of Materials", ToggleViewOption).setFlags(CMENU_CHECKABLE);
  view.add(u"Cursor Position Information").setFlags(CMENU_CHECKABLE);
  MenuNode &edit = root.add(u"WE Edit").setDisplayName(u"Edit");
  KeyShortcut undo, redo;
  undo.flags = redo.flags = 0x1; // Ctrl
  undo.type = redo.type = SHORTCUT_CHAR;
  undo.code = 'Z';
  redo.code = 'Y';
  edit.add(u"Undo", [] { WorldEditorObj.undo(); }).setShortcut(undo);
  edit.add(u"Redo", [] { WorldEditorObj.redo(); }).setShortcut(redo);
  edit.add(u"Cursor Collides with Objects").setFlags(CMENU_CHECKABLE);
  edit.add(u"Cursor Collides with Heightmaps").setFlags(CMENU_CHECKABLE);
  MenuNode &object = root.add(u"Object");
  object.add(u"Grid Aligning").setFlags(CMENU_CHECKABLE);
  object.add(u"Random Object Angle on Insert").setFlags(CMENU_CHECKABLE);
  object.add(u"Heightmap Normal Aligning").setFlags(CMENU_CHECKABLE);
  object.add(u"Set Grid Size", [] { ObjectGridWin.activate(); });
  object.add(u"Object List", [] { ObjListWin.activate(); });
  MenuNode &heightmap = root.add(u"Heightmap");
  heightmap.add(u"Affect Waypoints").setFlags(CMENU_CHECKABLE);
  heightmap.add(u"Affect Objects").setFlags(CMENU_CHECKABLE);
  heightmap.add(u"Import Heightmap", [] { HeightmapImportWin.activate(); });
  heightmap.add(u"Import Colormap", [] { ColormapImportWin.activate(); });
  heightmap.add(u"Import Materialmap", [] { MaterialImportWin.activate(); });
  heightmap.add(u"Resize Heightmap", [] { HeightmapResizeWin.activate(); });
  root.add(u"Waypoint").add(u"Heightmap Aligning").setFlags(CMENU_CHECKABLE);
  root.add(u"Water");
  MenuNode &path = root.add(u"Path");
  path.add(u"Slope Based").setFlags(CMENU_CHECKABLE);
  path.add(u"Resize Paths", [] { PathResizeWin.activate(); });
}

// --- hooks ---

void InstallWorldEditor() {
  Editors[EDITOR_WORLD].setActive = [](Bool on) { WorldEditorObj.setActive(on); };
  Editors[EDITOR_WORLD].drop = [](const Str &path) { return WorldEditorObj.drop(path); };
  Openers.openWorld = [](const Str &path) { OpenInWorldEditor(path); };
  // The connect window starts a synchronisation of the open world with the server.
  DataServerConnectCalls.worldSync = [](const SocketAddress &address, const Str &user, const Str &password) {
    if (!WorldSyncObj.running() && WorldSyncObj.connect(address, user, password)) WorldSyncObj.startSync();
  };
}

// The material brush's and the material import's slots and the Material Editor with its list
// reach each other here.
static void LinkMaterialBrush() {
  MaterialBrush::EditMaterial = [](const MaterialRef &m) { MaterialEditorObj.setMaterial(MaterialRef(m), true); };
  MaterialBrush::ChooseMaterial = [](Ptr target) { MaterialListWin.toggle(target); };
  MaterialLinks.worldToolMode = [] { return WorldEditorObj.mode; };
  MaterialLinks.worldSetBrushMaterial = [](const MaterialRef &m) {
    MaterialBrushWin.setMaterial(MaterialBrushWin.selected, m);
  };
  MaterialLinks.worldBrushMaterials = [](MaterialRef &selected, Memc<MaterialRef> &filled) {
    selected = MaterialBrushWin.material(false);
    for (const MaterialRef &m : MaterialBrushWin.materials)
      if (m) filled.New() = m;
  };
  MaterialLinks.worldBrushReapply = [] { MaterialBrushWin.refreshSlots(); };
  MaterialLinks.worldBrushTarget = &MaterialBrushWin;
  // The import window's slots open the same list; its pick goes to the slot that asked.
  MaterialImport::ChooseMaterial = [](Ptr target) { MaterialListWin.toggle(target); };
  MaterialLinks.worldImportSlotTake = [](Ptr target, const MaterialRef &m) {
    const Int slot = MaterialImportWin.slotOf(target);
    if (slot < 0) return false;
    MaterialImportWin.setMaterial(slot, m);
    return true;
  };
}

static void UnlinkMaterialBrush() {
  MaterialBrush::EditMaterial = nullptr;
  MaterialBrush::ChooseMaterial = nullptr;
  MaterialLinks.worldToolMode = nullptr;
  MaterialLinks.worldSetBrushMaterial = nullptr;
  MaterialLinks.worldBrushMaterials = nullptr;
  MaterialLinks.worldBrushReapply = nullptr;
  MaterialLinks.worldBrushTarget = nullptr;
  MaterialImport::ChooseMaterial = nullptr;
  MaterialLinks.worldImportSlotTake = nullptr;
}

static Bool IsWorldFolder(const Str &path) {
  FileInfo fi;
  return path.length() && fi.get(path + u"/Edit") && fi.type == FINFO_FOLDER;
}

void WorldEditorLoadAreas() {
  WorldEditor &we = WorldEditorObj;
  we.loadAllAreas();
  // The cursor may hit the terrain and the objects of every area the world has.
  we.terrainCells = we.objectCells = we.loadedCells;
  Int w = we.loadedCells.max.x - we.loadedCells.min.x + 1, h = we.loadedCells.max.y - we.loadedCells.min.y + 1;
  we.viewRange = (w > h ? w : h) / 2 + 1;
  we.updateViewOptions();
  // The views look over the middle of the world from above its south-west corner.
  Flt s = we.areaSize();
  Vec mid((we.loadedCells.min.x + w * 0.5f) * s, 0, (we.loadedCells.min.y + h * 0.5f) * s);
  Flt d = (w > h ? w : h) * s * 1.1f;
  static const Flt turns[4][2] = {{0.0f, -1.5607f}, {0.6f, -0.45f}, {0.6f, -0.6f}, {2.2f, -0.5f}};
  for (Int k = 0; k < 4; k++) {
    Viewport4::View &v = we.gui().views.views[k];
    v.camera.setOrbit(mid, turns[k][0], turns[k][1], 0, d);
    // The whole world in view: the depth range reaches past its far corner.
    v.viewport.from = 0.5f;
    v.viewport.range = d * 3;
  }
  we.cursorPos = mid;
}

Bool OpenInWorldEditor(const Str &path) {
  if (!IsWorldFolder(path)) return false;
  SetActiveEditor(EDITOR_WORLD);
  WorldEditor &we = WorldEditorObj;
  we.open(FullPath(path), true);
  if (we.worldFolder.length()) {
    WorldEditorLoadAreas();
    EditorDocs.worldName = we.worldFolder;
    UpdateEditorTitle();
  }
  return true;
}

// --- screen ---

static Material CubeShades[3];

static void BuildViews() {
  Viewport4 &v = WorldEditorObj.gui().views;
  BuildCubeMesh(v.cubeMesh);
  const Flt grey[3] = {0.85f, 0.6f, 0.4f};
  for (Int i = 0; i < 3; i++) {
    CubeShades[i].reset();
    CubeShades[i].color = Vec4(grey[i], grey[i], grey[i] + 0.08f, 1);
    CubeShades[i].cull = true;
  }
  MeshParts &parts = v.cubeMesh.parts;
  for (Int i = 0; i < parts.count; i++) {
    Int letters = Int(std::strlen(parts[i].name));
    parts[i].setMaterial(MaterialRef::Of(&CubeShades[letters - 1]), 0);
  }
  v.cubeMesh.pickTechniques();
  v.linked = false;
  for (Int k = 0; k < 4; k++) v.views[k].camera.setOrbit(Vec(32, 0, 32), 0.6f, -0.5f, 0, 120);
}

void BuildWorldEditor(Desktop &desk) {
  WorldEditor &we = WorldEditorObj;
  we.create(desk);
  BuildViews();
  WorldEditSessionsWin.create(desk);
  SyncRestoreWin.create(desk); // shown with the server's version list ("World/Restore")
  we.registerGlobalTypes();
  we.modes.clear();
  for (Int i = 0; i < 5; i++) {
    ModeOrder[i]->name = ModeNames[i];
    we.modes.add(ModeOrder[i]);
    we.gui().modeTabs.add(ModeNames[i]);
  }
  WorldEditorScreen &g = we.gui();
  g.modeTabs.setCallback([](Ptr) { WorldEditorObj.setMode(WorldEditorObj.gui().modeTabs.selected); }, nullptr);
  g.imageTabs.add(u"Select");
  g.imageTabs.add(u"Brush");
  g.imageTabs.hide();
  ObjectProperties::OpenInModelEditor = [](const ObjectParams &params, Int mode) {
    ModelEditorObj.openObj(params);
    ModelEditorObj.setMode(mode);
  };
  ObjectProperties::EditMaterials = [](const Memc<MaterialRef> &list) { MaterialEditorObj.pickNext(list); };
  LinkMaterialBrush();
  for (EditMode *m : ModeOrder) m->create();
  MainMenu.setEntryVisible(u"Heightmap", false);
  CreateWorldToolWindows(desk);
  we.settingsLoaded = [] { PathMeshPropsWin.refresh(); };
  MainMenu.setOn(u"WE View/Textures", viewTextures, true);
  MainMenu.setOn(u"WE View/Heightmaps with no Material", viewNoMaterial, true);
  MainMenu.setOn(u"WE View/Cursor Position Information", true, true);
  MainMenu.setOn(u"WE Edit/Cursor Collides with Objects", true, true);
  MainMenu.setOn(u"WE Edit/Cursor Collides with Heightmaps", true, true);
  g.dialogs[0].createDirectory();
  g.dialogs[0].setCallbacks(nullptr, [](const Str &path, Ptr) { WorldEditorObj.saveWorld(path); }, &we);
  // Every mode starts hidden: its menu entry and windows show when it becomes the active one.
  for (EditMode *m : ModeOrder) m->setActive(false);
  we.setMode(1);
  we.setActive(false);
}

void DeleteWorldEditor() {
  WorldEditor &we = WorldEditorObj;
  if (we.mode >= 0 && we.mode < we.modes.count) we.modes[we.mode]->setActive(false);
  WorldEditSessionsWin.del();
  SyncRestoreWin.del();
  WorldSyncObj.thread.del(); // a run ends before the world it works on
  WorldSyncObj.disconnect();
  DeleteWorldToolWindows();
  WaypointsEditWin.del();
  WaterEditWin.del();
  WaterParamsWin.del();
  PathMeshPropsWin.del();
  PathModeWin.del();
  we.settingsLoaded = nullptr;
  UninstallWaterDropHook();
  we.closeWorld();
  ModeObject.del();
  ObjectProperties::OpenInModelEditor = nullptr;
  ObjectProperties::EditMaterials = nullptr;
  UnlinkMaterialBrush();
  we.delScreen();
  for (Material &m : CubeShades) m.reset();
  ObjParamTypeMenu.children.clear();
  ObjParamTypeMenu.create(u"");
  Editors[EDITOR_WORLD] = EditorHooks();
  Openers.openWorld = nullptr;
}

// --- per frame ---

void UpdateWorldEditor() {
  // While a synchronisation, restore or version listing runs the world is its own: Escape asks it
  // to stop. Once it ended (however briefly it ran) its progress window goes; the areas a
  // synchronisation or restore left are loaded again, and a version listing's times fill the
  // restore window.
  WorldSync &sync = WorldSyncObj;
  if (sync.running()) {
    if (Keyboard.keyState[1] & KEY_PUSHED) sync.stop(); // Escape
    return;
  }
  if (sync.thread.created()) {
    if (sync.finish() == WorldSync::RUN_VERSIONS) {
      if (sync.lastResult.load()) {
        Memc<DateTime> times;
        for (const DateTime &t : sync.restoreTimes) times.add(t);
        SyncRestoreWin.setTimes(times);
        SyncRestoreWin.show();
        SyncRestoreWin.activate();
      }
    } else if (WorldEditorObj.screen && WorldEditorObj.worldFolder.length()) {
      WorldEditorLoadAreas();
    }
  }
  if (GetActiveEditor() != EDITOR_WORLD) return;
  WorldEditor &we = WorldEditorObj;
  if (!we.screen) return;
  Viewport4::View *v = we.screen->views.hoveredView();
  we.updateCursor(v ? &v->viewport : nullptr);
  if (we.mode >= 0 && we.mode < we.modes.count && we.modes[we.mode]) we.modes[we.mode]->update();
  // The object mode's "Brush" tab shows the object brush.
  if (we.mode == 1 && we.screen->imageTabs.selected == 1) ObjBrushWin.show();
  else ObjBrushWin.hide();
}
