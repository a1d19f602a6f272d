// The World Editor: the open world (folders and settings), the grid of editor areas, the editor's
// objects and world-global objects (lakes, rivers, waypoints), the undo snapshots, and what the
// world build needs of it. One instance, WorldEditorObj.
//
// Its screen: four views over the areas, the mode tabs and the image tabs, the cursor found on the
// terrain, the view options applied through the display's technique hooks, and the drop of files.
// Progress is kept in atomics (for programs without the screen) and shown in the screen's progress
// window, which the setters change under the Gui lock.
//
// Threads: the Gui thread; the build thread, or the brushes' workers (forEachAreaParallel), while
// the Gui thread waits; a synchronisation or restore thread (WorldSync.h) while the host leaves the
// editor alone. snapshotLock guards `snapshots` and each area's snapshotTaken; areaLock the
// display's technique hooks while terrain meshes pick their techniques; worldChanged is atomic; the
// Gui lock `screen` while another thread reads it (the progress setters) and the progress window's
// controls.
#pragma once
#include <atomic>
#include "edit/world/EditArea.h"
#include "edit/world/EditObj.h"
#include "edit/world/EditWater.h"
#include "edit/world/EditWaypoint.h"
#include "edit/world/ObjGlobal.h"
#include "graphics/Display.h"
#include "game/PathSettings.h"
#include "game/WorldSettings.h"
#include "misc/CellGrid.h"
#include "misc/Thread.h"

namespace KV {
struct Viewport;
struct GuiObj;
namespace Edit {

struct EditWorldSettings {
  WorldSettings world;
  PathSettings path;
  DateTime times[6]; // controller radius, controller height, max climb, max slope, cell size, cell height

  EditWorldSettings() { reset(); }
  void reset();
  void save(File &f) const;
  Bool load(File &f);

  void setControllerRadius(Flt v);
  void setControllerHeight(Flt v);
  void setMaxClimbHeight(Flt v);
  void setMaxSlopeAngle(Flt v);
  void setCellSize(Flt v);
  Bool newerThan(const EditWorldSettings &other) const;
  Bool merge(const EditWorldSettings &other);
};

struct EditMode;
struct WorldEditorScreen;

// The menu states "WE View/Textures", "WE View/Heightmaps with no Material" and "WE View/Heightmaps
// number of Materials".
extern Bool viewTextures, viewNoMaterial, viewMaterialCount;

struct WorldEditor {
  // --- cursor (updateCursor) ---
  Bool cursorValid = false, cursorHit = false, cursorOnTerrain = false;
  Vec cursorPos = Vec(0, 0, 0), cursorPrevPos = Vec(0, 0, 0);
  VecI2 cursorCell = VecI2(0, 0), cursorGridCell = VecI2(0, 0);
  Flt cursorMove[4] = {0, 0, 0, 0}; // x, z of cursorPos, then of cursorPrevPos
  Obj *cursorObject = nullptr;
  Viewport *cursorView = nullptr;   // the view of the last update
  Bool cursorFrozen = false;        // the object mode holds the cursor still while it drags

  // --- world and areas ---
  CellGrid areas;       // cells to Area
  Bool worldDataPending = true;
  std::atomic<Bool> worldChanged{false}; // raised by the brushes' workers too
  Str sessionFolder, worldFolder, worldEditFolder, pendingOpen;
  EditWorldSettings settings;
  Byte terrainDetail = 255;
  Int mode = -1; // the active edit mode: 0 terrain, 1 objects, 2 waypoints, 3 water, 4 paths
  Flt gridLevel = 0;
  RectangleI loadedCells = RectangleI(0, 0, -1, -1);
  Flt gridStepH = 0, gridStepV = 0; // the object grid in metres, 0: no aligning
  Int viewRange = 4;                // rings of cells around the camera the cursor ray tests
  Int sizeInfo = 0;                 // the path tool's size
  RectangleI terrainCells = RectangleI(0, 0, -1, -1), objectCells = RectangleI(0, 0, -1, -1);
  Bool gridAlign = false, gridRound = false, fullRebuild = false;
  Str saveMessage; // why the last saveWorld refused
  Bool physStorage[3] = {false, false, false}; // geometry, cooked forms: the build's storage switches
  Area::Data *(*areaDataFactory)(Area &area) = nullptr; // null: a plain Area::Data

  // --- containers ---
  MemvOf<Obj> objects{32};
  Memc<Obj *> selection, pendingObjects;
  Int changeDepth = 0;
  Memc<ObjClass::Create> classTable;
  MemvOf<GlobalType> globalTypes{32};
  MemvOf<Lake> lakes{32};
  MemvOf<River> rivers{32};
  MemvOf<Waypoint> waypoints{32};
  Memc<Lake *> lakeList;
  Memc<River *> riverList;
  Memc<Waypoint *> waypointList;
  Memb<AreaSnapshot> snapshots{32};
  ThreadLock snapshotLock, areaLock;
  MaterialRef brushMaterial; // the material brush's current material: a new heightmap's material
  Memc<EditMode *> modes;    // in tab order; mode indexes it
  ShaderTech *cursorTech = nullptr, *cursorTechTextured = nullptr;
  Int brushShape = 0;        // 0 circle, 1 square
  Flt brushRadius = 4;
  Bool brushShown = false;   // the brush window is shown
  Bool toolSelectedState = false;
  Bool objectBrushShown = false;     // the object brush window is shown
  Flt objectGridH = 0, objectGridV = 0; // the object grid window's steps while its options are on
  const Flt *lakeCursorHeight = nullptr; // the water mode's selected lake point height
  Bool pathSizeShown = false;        // the path mode's "2D" button is on
  // The tools' share of drops (brush slots, import windows, the water editor): true when taken.
  Bool (*dropHook)(const Str &path) = nullptr;
  // What the object windows (ObjectWindows.cpp, ObjectProperties.cpp) do when objects change; the
  // object mode installs them, so a tool without the Gui links none.
  struct ObjectHooks {
    const Vec *moveOffset = nullptr;              // the position window's pending move
    void (*applyMove)() = nullptr;                // the position window applies that move
    void (*selectionEnded)() = nullptr;           // the outermost selection change ended
    void (*objectChanged)(Obj &obj, Bool refreshWindows) = nullptr;
    void (*objectRemoved)(Obj &obj) = nullptr;    // before it is destroyed
    void (*listChanged)() = nullptr;              // the object list rebuilds when next shown
    // The object to insert without a source into out: 1 the object brush's pick, 2 what the
    // properties window shows; 0 leaves duplicating the selection.
    Int (*insertSource)(ObjectParams &out) = nullptr;
    Bool (*drop)(const Str &path) = nullptr; // an ".obj", mesh, body or material over the windows
    Bool (*typeShown)(const Str &type) = nullptr; // the view menu's switch of an object type
  } objectHooks;
  // The object brush's share of insertObject without an object of its own: true when it inserted.
  Bool (*objectBrushInsert)(const Vec &pos, Bool randomAngle, Bool normalAlign) = nullptr;
  void (*settingsLoaded)() = nullptr; // the path settings window reloads (a new or opened world)

  // --- screen (the Gui thread) ---
  // The views, tabs, overlay, mini map and dialogs (WorldEditorScreen.h); made by create. Held
  // apart so that the tools that build worlds link the editor's data without the Gui.
  WorldEditorScreen *screen = nullptr;
  void (*clearSessionList)() = nullptr; // set by the session list: openSession empties it

  // --- progress (any thread) ---
  std::atomic<Flt> progress{0};
  std::atomic<Int> progressVersion{0}; // raised by every text change
  mutable ThreadLock progressLock;     // guards progressText
  Str progressText;

  WorldEditor();
  ~WorldEditor();

  Flt areaSize() const { return settings.world.areaSize; }
  VecI2 areaCell(const Vec &pos) const;
  RectangleI areaRect(const Rectangle &r) const;
  Matrix areaMatrix(VecI2 cell) const;
  Flt heightAt(const Vec2 &xz, Bool *found = nullptr) const;
  Area *findArea(VecI2 cell) const;
  Area *getArea(VecI2 cell); // created when missing
  typedef void (*AreaFunc)(Area &area, Int thread, Ptr threadData, Ptr user);
  // func on every existing area inside cells, on the processor's threads, with threadData element
  // t (of the caller's type) belonging to thread t.
  void forEachAreaParallel(const RectangleI &cells, AreaFunc func, Ptr user, _Memc &threadData);

  void clearSnapshots();
  // Restores the snapshots of the current step (the areas' content before it), keeping what they
  // replace as the redo step; redo swaps back.
  Bool undo();
  Bool redo();
  Memb<AreaSnapshot> redoSnapshots{32}; // the content undo replaced
  // Any thread; they take the Gui lock (hold no lock ordered after it, misc/EngineLocks.h).
  void setProgress(Flt v);
  void setProgress(Int done, Int total);
  void setProgressText(const Str &text);
  void showProgress(Bool on); // the progress window; nothing without the editor's screen
  Str getProgressText() const;

  // --- screen (WorldEditorScreen.cpp) ---
  // Builds the views, the overlay, the tabs, the image buttons, the mini map and the dialogs.
  void create(GuiObj &parent);
  void delScreen();
  WorldEditorScreen &gui() const { return *screen; } // while created
  void setActive(Bool on);
  void setMode(Int index);
  void layout();
  void updateViewOptions();
  void updateCursor(Viewport *view);
  // The nearest terrain (inside terrainCells) or object (inside objectCells) hit along the ray,
  // walking rings of cells out from the camera's cell.
  Bool rayHitAreas(const Vec &start, const Vec &move, Bool terrain, Bool objects, Flt &frac, Bool &onTerrain,
                   Obj *&object) const;
  Bool menuOn(const Str &path, Bool missing) const; // a menu state; missing when the menu lacks it
  DisplayClass::TechHook pushTechHooks();
  void popTechHooks(DisplayClass::TechHook previous);
  void focusCell(VecI2 cell);
  // The environment window held as toolWindow (Environment.h), when it is one, into the renderer.
  void pushEnvironment();
  Bool drop(const Str &path);
  // The areas of the views: the solid parts in the prepare step, the cursor and unloaded cells in
  // the blend pass.
  void renderAreas();
  // Loads and builds the terrain of every area file of the world (its meshes in the views).
  void loadAllAreas();

  // --- folders, sessions, settings ---
  static Str sessionParent(); // the user's data folder, without the trailing separator
  void open(const Str &world, Bool askSave);
  void saveSettings();
  Bool loadSettings(const Str &folder);
  void setPaths(const Str &world, const Str &session);
  void createFolders();
  void closeWorld();
  void newWorld(Int areaSize, Int heightmapRes, Int pathRes);
  void openSession(const Str &world, const Str &session);
  void loadWorldData();
  void saveAll();
  void saveAndUnloadAll();
  Bool saveWorld(const Str &path);
  void listAreaFiles(Memc<VecI2> &cells) const;
  void del();

  // --- world-global objects ---
  GlobalType &registerGlobalType(const Str &name, Memv &objects, _Memc &list, GlobalType::CopyFunc copy);
  // "Lakes", "Rivers" and "Waypoints", as the water and waypoint modes do when they are built.
  void registerGlobalTypes();
  Bool loadGlobals(GlobalType &type, const Str &folder);
  void saveGlobals(GlobalType &type, const Str &folder);

  // --- selection ---
  void setSelected(Obj *obj, Bool on);
  void deselectAll();
  void select(Obj *obj);
  void selectOnly(Obj *obj);
  void endChange();
  // Inserting at pos: a copy of src placed and selected alone, or without src copies of the
  // selection laid out around pos (only the copies stay selected). The object mode's menu options
  // (random angle, grid aligning with gridStepH, terrain-normal aligning) come as arguments.
  void insertObject(const Vec &pos, const ObjectParams *src, Bool randomAngle = false, Bool gridAlign = false,
                    Bool normalAlign = false);
  // insertObject with the options of the "Object" menu ("Grid Aligning", "Random Object Angle on
  // Insert", "Heightmap Normal Aligning").
  void insertObjectWithMenu(const Vec &pos, const ObjectParams *src);
  Obj &newObject(); // an object added to `objects`
  void removeObject(Obj &obj);
};
extern WorldEditor WorldEditorObj;

} // namespace Edit
} // namespace KV
