// The World Editor's screen: activation and modes, the view options and the technique hooks that
// apply them to the terrain, the cursor found along the mouse ray, the cursor information, the
// areas drawn in the views, dropped files, opening and undo.
// Sections: building, activation, view options and hooks, cursor, drawing, drops, worlds, undo.
#include "edit/world/WorldEditorScreen.h"
#include "edit/world/WorldSync.h"
#include "edit/world/WorldEditor.h"
#include "edit/EditorFrame.h"
#include "edit/world/EditMode.h"
#include "edit/world/WorldToolWindows.h"
#include "graphics/Camera.h"
#include "graphics/Draw2D.h"
#include "graphics/Frustum.h"
#include "graphics/Renderer.h"
#include "graphics/Shader.h"
#include "graphics/ShaderParam.h"
#include "graphics/Font.h"
#include "graphics/TextStyle.h"
#include "input/Mouse.h"
#include "math/Box.h"
#include "graphics/Light.h"
#include "mesh/MeshGeometry.h"
#include "mesh/Stores.h"
#include "mesh/MaterialTech.h"
#include "game/ObjectParams.h"
#include "gui/Gui.h"
#include "misc/FileSystem.h"
#include "misc/System.h"
#include "misc/Text.h"

#include <cmath>

namespace KV {
namespace Edit {

// Keeps the editor's views alive and answers to them: it builds the controls, switches modes,
// turns the mouse into a world position, draws the areas and steps back and forth through edits.
// Nearly all state sits in WorldEditorObj, so the captureless callbacks here reach it through that
// global. A view option travels from the menu into a flag or cursor technique, then into each
// loaded heightmap when it picks techniques again, so changing a flag alone alters nothing on
// terrain already picked. updateCursor leaves its result in the editor's fields, which drawing and
// drops read later. The controls must be created before layout, which uses the screen without
// testing it.
Bool viewTextures = true, viewNoMaterial = true, viewMaterialCount = false;

// --- building ---

static void DrawWorldView(Viewport &viewport) {
  WorldEditor &we = WorldEditorObj;
  // The camera is set even while a synchronisation runs; just the drawing of areas is left out
  // then.
  if (Viewport4::View *v = we.screen->views.viewOf(viewport)) v->camera.makeActive();
  if (WorldSyncObj.running()) return; // the areas are the synchronisation's until it ends
  // The callback serves more than one pass: renderAreas looks at Renderer.drawPass to decide what
  // to do in each.
  Renderer.render([] { WorldEditorObj.renderAreas(); });
}

// The screen owns the tool window, so whoever stores one here hands over its deletion.
WorldEditorScreen::~WorldEditorScreen() {
  delete toolWindow;
  toolWindow = nullptr;
}

void WorldEditor::create(GuiObj &parent) {
  // An existing screen is reused, so a second call does not replace the object other code may
  // point to.
  if (!screen) screen = new WorldEditorScreen;
  WorldEditorScreen &g = *screen;
  Viewport4 &views = g.views;
  GuiCustom &overlay = g.overlay;
  Tabs &modeTabs = g.modeTabs, &toolTabs = g.toolTabs, &imageTabs = g.imageTabs;
  views.create(DrawWorldView, parent);
  views.showViews(false);
  overlay.create(this);
  overlay.hide();
  parent.add(overlay);
  // The tab rows start with a count of 0; the array still has one element because C++ has no empty
  // arrays.
  static CChar *const none[1] = {u""};
  modeTabs.create(none, 0, true);
  modeTabs.hide();
  parent.add(modeTabs);
  toolTabs.create(none, 0, true);
  toolTabs.hide();
  parent.add(toolTabs);
  imageTabs.create(none, 0, true);
  imageTabs.hide();
  parent.add(imageTabs);
  for (ButtonImage &b : g.imageButtons) {
    b.create(Str());
    b.hide();
    parent.add(b);
  }
  g.miniMap.create(parent);
  g.progress.create(Rectangle(-0.5f, -0.1f, 0.5f, 0.1f), u"Progress");
  g.progress.setBarHeight(0.045f);
  g.progress.hide();
  parent.add(g.progress);
  // Text and bar are children of the progress window, so showProgress hides or shows all three by
  // switching the window alone. The text ends at -0.07 and the bar begins at -0.08, which leaves a
  // gap of 0.01.
  g.progressText.create(Rectangle(0.03f, -0.07f, 0.97f, -0.02f), Str());
  g.progressBar.create(1).setRect(Rectangle(0.03f, -0.13f, 0.97f, -0.08f));
  g.progress.add(g.progressText);
  g.progress.add(g.progressBar);
  for (WindowIO &d : g.dialogs) {
    d.create(Str(), Str(), Str(), nullptr, nullptr, this);
    d.hide();
    parent.add(d);
  }
}

// Takes the controls down first and the object holding them last. Without a screen it returns at
// once, so calling it twice does no harm, but then modes and mode are left as they are.
void WorldEditor::delScreen() {
  if (!screen) return;
  WorldEditorScreen &g = *screen;
  for (WindowIO &d : g.dialogs) d.del();
  g.miniMap.del();
  g.progress.del();
  for (ButtonImage &b : g.imageButtons) b.del();
  g.imageTabs.del();
  g.toolTabs.del();
  g.modeTabs.del();
  g.overlay.del();
  g.views.del();
  {
    // The build and sync threads look for the progress window under the Gui lock.
    GuiLockScope lock;
    delete screen;
    // Cleared under the same lock as the deletion: a progress setter that tests screen under the
    // Gui lock finds either a whole screen or null.
    screen = nullptr;
  }
  modes.clear();
  mode = -1;
  // The pointer leads into the views just deleted, and updateCursor(nullptr) would otherwise use
  // it again.
  cursorView = nullptr;
}

// --- activation ---

void WorldEditor::layout() {
  // Needs a created screen; setActive tests for one before coming here. Positions are taken from
  // the frame's tabs and menu bar, so those must have their rectangles already.
  WorldEditorScreen &g = *screen;
  Viewport4 &views = g.views;
  Tabs &modeTabs = g.modeTabs, &imageTabs = g.imageTabs;
  Flt w = Display.extent.x, h = Display.extent.y;
  const Rectangle &tabs = ModeTabs.rect, &bar = MainMenu.rect;
  // A tab row without height falls back to 0.05, which also becomes the side of the square image
  // buttons.
  Flt th = tabs.height() > 0 ? tabs.height() : 0.05f;
  modeTabs.place(Rectangle(tabs.max.x + 0.06f, tabs.max.y - th, tabs.max.x + 0.06f + 0.9f, tabs.max.y), 0, true);
  // Moves by the difference between the menu bar's lower left corner and the tabs' upper left one.
  // With the bar's corner at (-1.6, 0.9) and the tabs' at (0, 0.1) the step is (-1.6, 0.8); a
  // repeated layout gives a step of zero.
  imageTabs.move(Vec2(bar.min.x, bar.min.y) - Vec2(imageTabs.rect.min.x, imageTabs.rect.max.y));
  // The views take the full width from the display's lower edge up to the menu bar, and the
  // overlay gets the same rectangle so that its text lines up with them.
  views.setRect(Rectangle(-w, -h, w, bar.min.y));
  g.overlay.setRect(views.rect);
  // The two image buttons sit after the mode tabs, square in the tabs' row.
  Flt x = modeTabs.rect.max.x + 0.03f;
  for (ButtonImage &b : g.imageButtons) {
    b.setRect(Rectangle(x, modeTabs.rect.min.y, x + th, modeTabs.rect.max.y));
    x += th + 0.01f;
  }
}

// Switches the whole editor on or off without changing mode, so the mode that was active resumes
// when the editor comes back.
void WorldEditor::setActive(Bool on) {
  if (!screen) return;
  WorldEditorScreen &g = *screen;
  Window *toolWindow = g.toolWindow;
  MainMenu.setEntryVisible(u"World", on);
  MainMenu.setEntryVisible(u"WE View", on);
  MainMenu.setEntryVisible(u"WE Edit", on);
  g.views.showViews(on);
  g.overlay.setHidden(!on);
  g.modeTabs.setHidden(!on);
  g.modeTabs.setDisabled(!on);
  g.toolTabs.setHidden(!on);
  for (ButtonImage &b : g.imageButtons) b.setHidden(!on);
  if (mode >= 0 && mode < modes.count && modes[mode]) modes[mode]->setActive(on);
  if (on) {
    layout();
    if (toolWindow) {
      // Enabled but not shown: deactivation hid the window, and nothing in this branch brings it
      // back to view.
      toolWindow->setDisabled(false);
      pushEnvironment();
    }
    // The session list reappears if it still has rows, that is, while a choice of session is
    // pending.
    if (WorldEditSessionsWin.rows.count()) WorldEditSessionsWin.activate();
    // Runs on each activation, so createClass is also called for objects that went through it
    // before.
    for (Int i = 0; i < objects.count(); i++) objects.elm(i).createClass();
  } else {
    if (toolWindow) {
      toolWindow->setDisabled(true);
      toolWindow->hide();
    }
    g.miniMap.hide();
    HideWorldToolWindows();
    WorldEditSessionsWin.hide();
  }
}

// Leaves the old mode before entering the new one. An index outside modes, such as -1, is accepted
// and leaves no mode active.
void WorldEditor::setMode(Int index) {
  if (index == mode) return;
  if (mode >= 0 && mode < modes.count && modes[mode]) modes[mode]->setActive(false);
  // Stored before the tabs and menu are changed, so a nested call with the same index from one of
  // them would end at the first test.
  mode = index;
  if (screen && index >= 0 && index < screen->modeTabs.tabCount()) screen->modeTabs.select(index, true);
  if (mode >= 0 && mode < modes.count && modes[mode]) modes[mode]->setActive(true);
  for (Int i = 0; i < modes.count; i++)
    if (modes[i] && MainMenu.exists(Str(u"World/") + modes[i]->name))
      MainMenu.setOn(Str(u"World/") + modes[i]->name, i == index, true);
  // Comes last because the choice of cursor technique depends on the new mode.
  updateViewOptions();
}

// --- view options and hooks ---

static ShaderTech *WorldEditorTech(CChar8 *name) {
  Shader *s = ShaderStore.getOrExit(Str(u"World Editor"), Str(), false);
  return s ? s->requireTech(name) : nullptr;
}

// Chooses a technique by priority: the cursor's mark, then the switch for missing materials, then
// plain white, then the colour by material count, and last the material's own technique. Null
// means no technique for that pass.
ShaderTech *WorldEditorTechHook(Int drawType, const MaterialSet *set, UInt components, Int lod, Bool tessAllowed) {
  WorldEditor &we = WorldEditorObj;
  // These are the passes in which the replacement colours are drawn; ambient and blend get nothing
  // in those view modes, and other passes go on to the material's technique.
  const Bool solid = drawType == PASS_SIMPLE || drawType == PASS_SOLID || drawType == PASS_SOLID_REFLECTION;
  const Material *m0 = set ? set->m[0] : nullptr;
  // Tested before the materials, so the mark also appears on terrain that has none. The textured
  // variant is limited to the finest level with tessellation allowed.
  if (we.cursorTech && drawType == PASS_BLEND) return lod == 0 && tessAllowed ? we.cursorTechTextured : we.cursorTech;
  if (!viewNoMaterial && !m0) return nullptr;
  // With textures off the solid passes return here, so this option wins over the material count
  // when both are set.
  if (!viewTextures) {
    if (solid) return WorldEditorTech((components & VTX_COLOR) ? "WhiteVtx" : "White");
    if (drawType == PASS_AMBIENT || drawType == PASS_BLEND) return nullptr;
  }
  if (viewMaterialCount) {
    if (solid) {
      const Material *m1 = set ? set->m[1] : nullptr, *m2 = set ? set->m[2] : nullptr;
      // No first material gives White, one Green, two Yellow, three or more Red. The slots are
      // read as filled from the front: with m[0] empty the result is White whatever the others
      // hold.
      return WorldEditorTech(!m0 ? "White" : !m1 ? "Green" : m2 ? "Red" : "Yellow");
    }
    if (drawType == PASS_AMBIENT || drawType == PASS_BLEND) return nullptr;
  }
  return MaterialTech(DrawPass(drawType), set, components, lod, tessAllowed);
}

// Installs the editor's hook and hands back the one it replaces, which the caller must give to
// popTechHooks. Hooks 2 and 3 are not part of what is returned; they are null after the push and
// after the pop.
DisplayClass::TechHook WorldEditor::pushTechHooks() {
  DisplayClass::TechHook previous = Display.techHook();
  Display.setTechHook(WorldEditorTechHook);
  Display.setTechHook2(nullptr);
  Display.setTechHook3(nullptr);
  return previous;
}

void WorldEditor::popTechHooks(DisplayClass::TechHook previous) {
  Display.setTechHook(previous);
  Display.setTechHook2(nullptr);
  Display.setTechHook3(nullptr);
}

// Rereads the menu and then makes the loaded terrain pick again. A menu entry that does not exist
// leaves its flag at the present value, so the defaults hold without a menu.
void WorldEditor::updateViewOptions() {
  if (MainMenu.exists(u"WE View/Textures")) viewTextures = MainMenu.isOn(u"WE View/Textures");
  if (MainMenu.exists(u"WE View/Heightmaps with no Material"))
    viewNoMaterial = MainMenu.isOn(u"WE View/Heightmaps with no Material");
  if (MainMenu.exists(u"WE View/Heightmaps number of Materials"))
    viewMaterialCount = MainMenu.isOn(u"WE View/Heightmaps number of Materials");
  // Cleared first so that a mode without a mark ends up with none; the hook reads these fields
  // during the picking below, so they must be settled before it.
  cursorTech = cursorTechTextured = nullptr;
  if (Display.created()) {
    // The brush's mark goes before the grid: in mode 1 with the brush shown, a circle or square is
    // chosen. In mode 0 the brush also needs toolSelectedState.
    if (brushShown && (mode != 0 || toolSelectedState)) {
      cursorTech = WorldEditorTech(brushShape ? "Square" : "Circle");
      cursorTechTextured = WorldEditorTech(brushShape ? "SquareT" : "CircleT");
    } else if (mode == 1 || mode == 4) {
      cursorTech = WorldEditorTech("Grid");
      cursorTechTextured = WorldEditorTech("GridT");
    }
  }
  // The hooks are the display's, global: the areas pick under areaLock. Picking stays on this
  // thread, since a technique's first lookup compiles its programs on the device.
  areaLock.enter();
  DisplayClass::TechHook previous = pushTechHooks();
  // Both bounds are inclusive, so the initial (0, 0, -1, -1) visits no cell. The rectangle may
  // contain cells without an area, hence the lookup for each.
  for (Int y = loadedCells.min.y; y <= loadedCells.max.y; y++)
    for (Int x = loadedCells.min.x; x <= loadedCells.max.x; x++)
      if (Area *a = findArea(VecI2(x, y)))
        if (a->heightmap) a->heightmap->mesh.pickTechniques();
  popTechHooks(previous);
  areaLock.leave();
}

// --- cursor ---

static Int RoundHalfAway(Flt v) { return Int(v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f)); }

// An axis whose maximum lies below its minimum is empty and leaves its coordinate unchanged. With
// 0 to 3 on x, 7 becomes 3 and -2 becomes 0.
static VecI2 ClampCell(VecI2 c, const RectangleI &r) {
  if (r.max.x >= r.min.x) c.x = c.x < r.min.x ? r.min.x : c.x > r.max.x ? r.max.x : c.x;
  if (r.max.y >= r.min.y) c.y = c.y < r.min.y ? r.min.y : c.y > r.max.y ? r.max.y : c.y;
  return c;
}

// Bounds are inclusive, and an empty rectangle such as (0, 0, -1, -1) contains no cell.
static Bool Inside(VecI2 c, const RectangleI &r) {
  return c.x >= r.min.x && c.x <= r.max.x && c.y >= r.min.y && c.y <= r.max.y;
}

// A visible object with a mesh: its box first, then the mesh's faces under its matrix.
static Bool ObjRayHit(const Obj &o, const Vec &start, const Vec &move, Flt &frac) {
  // frac is set when the box is hit and means something only on a true return, so callers test the
  // result before reading it.
  const Mesh *mesh = o.params.mesh.resource();
  if (!o.visible || !mesh) return false;
  Matrix m = o.matrix();
  Matrix inv;
  // A matrix that cannot be inverted, for example one with zero scale, makes the object impossible
  // to hit.
  if (!m.inverseFull(inv)) return false;
  // Both end points are transformed and then subtracted. Transforming move on its own would add
  // the matrix's translation to a direction.
  Vec s = start * inv, e = (start + move) * inv;
  if (!RayHitsBox(s, e - s, mesh->box)) return false;
  Bool hit = false;
  frac = 1;
  for (Int i = 0; i < mesh->parts.count; i++) {
    Flt f;
    if (RayHitGeometry(start, move, mesh->parts[i].geometry, &m, &f) && f < frac) frac = f, hit = true;
  }
  return hit;
}

Bool WorldEditor::rayHitAreas(const Vec &start, const Vec &move, Bool terrain, Bool objs, Flt &frac, Bool &onTerrain,
                              Obj *&hitObject) const {
  Bool hit = false;
  frac = 1;
  onTerrain = false;
  hitObject = nullptr;
  // A camera outside the object cells starts from the nearest one inside, so the rings still cover
  // the cells in use.
  VecI2 first = ClampCell(areaCell(CurrentCamera.matrix.pos), objectCells);
  // With viewRange 4 the last ring is 10, enough to cross a rectangle 11 cells wide from one edge
  // to the other. A hit does not end the walk: a farther ring is still compared by frac, since a
  // nearer cell need not hold the nearer hit.
  for (Int ring = 0; ring <= 2 * viewRange + 2; ring++) {
    for (Int y = first.y - ring; y <= first.y + ring; y++)
      for (Int x = first.x - ring; x <= first.x + ring; x++) {
        // Keeps just the outline of the square, so no cell is tested twice: ring 2 walks 25 cells
        // and passes 16.
        if (std::abs(x - first.x) != ring && std::abs(y - first.y) != ring) continue;
        VecI2 cell(x, y);
        if (!Inside(cell, objectCells) && !Inside(cell, terrainCells)) continue;
        Area *a = findArea(cell);
        if (!a) continue;
        if (terrain && a->heightmap && Inside(cell, terrainCells)) {
          const Mesh &mesh = a->heightmap->mesh;
          Matrix m = areaMatrix(cell);
          Box box = mesh.box;
          // The mesh is in units of one area, so its box is scaled and shifted into the world. For
          // size 64 and cell (2, -1), x from 0 to 1 becomes 128 to 192.
          box.min = box.min * areaSize() + m.pos;
          box.max = box.max * areaSize() + m.pos;
          if (RayHitsBox(start, move, box)) {
            // terrainDetail 0 tests level 2, 1 tests level 1, and 2 or more, including the default
            // 255, tests level 0. The next line holds this within the levels the mesh has.
            Int level = terrainDetail <= 2 ? 2 - terrainDetail : 0;
            if (level > mesh.levelCount() - 1) level = mesh.levelCount() - 1;
            const MeshLevel &l = mesh.level(level);
            for (Int i = 0; i < l.parts.count; i++) {
              Flt f;
              if (RayHitGeometry(start, move, l.parts[i].geometry, &m, &f) && f < frac) {
                frac = f;
                hit = true;
                onTerrain = true;
                hitObject = nullptr;
              }
            }
          }
        }
        if (objs && Inside(cell, objectCells)) {
          for (Int i = 0; i < a->objectList.count; i++) {
            Obj *o = a->objectList[i];
            Flt f;
            // Terrain and objects compete for the same frac, so an object wins just when it is
            // strictly nearer than what was found before, and clears the terrain flag.
            if (o && ObjRayHit(*o, start, move, f) && f < frac) {
              frac = f;
              hit = true;
              onTerrain = false;
              hitObject = o;
            }
          }
        }
      }
  }
  return hit;
}

void WorldEditor::updateCursor(Viewport *view) {
  // A null view means the last one used, which lets callers refresh the cursor without knowing the
  // view.
  if (view) cursorView = view;
  else view = cursorView;
  if (mode == 1) {
    gridAlign = MainMenu.exists(u"Object/Grid Aligning") && MainMenu.isOn(u"Object/Grid Aligning");
    gridRound = true;
    gridStepH = objectGridH > 0 ? objectGridH : 0;
    gridStepV = objectGridV > 0 ? objectGridV : 0;
  } else {
    gridAlign = gridRound = false;
    // Outside mode 1 the step is the area size and the position is floored, so the grid cell is
    // the area's cell.
    gridStepH = areaSize();
    gridStepV = 0;
  }
  // Saved before anything can change the position, so cursorMove spans one update. While the
  // cursor is frozen both ends are equal.
  cursorPrevPos = cursorPos;
  // Reset even when the cursor is frozen: it then reports no hit and no object but keeps its
  // position.
  cursorHit = cursorOnTerrain = false;
  cursorObject = nullptr;
  cursorValid = view != nullptr;
  if (view && !(mode == 1 && cursorFrozen)) {
    if (screen)
      if (Viewport4::View *v = screen->views.viewOf(*view)) v->setView();
    Vec pos, dir;
    // The ray function is given no view, so the view has to be set before this call.
    ScreenToRay(Mouse.pos, pos, dir);
    // The view's own depth range when it has one, else the display's.
    Flt from = view->from > 0 ? view->from : Display.settings.viewNear;
    Vec start = pos + dir * from;
    // The level plane catches rays that meet nothing. In mode 3 the height of a selected lake
    // point takes its place, so the point can be moved at its own height.
    Flt plane = gridLevel;
    if (mode == 3 && lakeCursorHeight) plane = *lakeCursorHeight;
    // Objects are passed over in mode 0, while the object brush is shown, and while the tested bit
    // of Mouse.buttons[1] is set. If the menu lacks the entry, it counts as on.
    Bool testObjects = menuOn(u"WE Edit/Cursor Collides with Objects", true) && !(Mouse.buttons[1] & 0x80) &&
                       !objectBrushShown && mode != 0;
    Bool testTerrain = menuOn(u"WE Edit/Cursor Collides with Heightmaps", true);
    Flt length = view->range > 0 ? view->range : Display.settings.viewFar;
    Bool hit = false;
    if (testObjects || testTerrain) {
      Flt frac;
      Bool onTerrain;
      Obj *o;
      hit = rayHitAreas(start, dir * length, testTerrain, testObjects, frac, onTerrain, o);
      if (hit) {
        // frac is a share of the ray's length: 0.25 of a length of 1000 puts the cursor 250 from
        // start.
        cursorPos = start + dir * (length * frac);
        cursorOnTerrain = onTerrain;
        cursorObject = o;
      }
    }
    if (!hit) {
      Flt side = start.y - plane;
      // The ray must head towards the plane: start above needs a falling ray, start below a rising
      // one. From y 30 over plane 0 with dir.y -0.5 the distance is 30 / 0.5 = 60. A level ray, or
      // a start exactly on the plane, gives no hit and leaves the old position.
      if (dir.y != 0 && (side > 0) != (dir.y > 0) && side != 0) {
        cursorPos = start + dir * std::fabs(side / dir.y);
        hit = true;
      }
    }
    cursorHit = hit;
    if (hit) {
      const RectangleI &t = terrainCells;
      Flt s = areaSize();
      // The small inset keeps a clamped cursor in the last cell. With size 64 and a last cell of 3
      // the limit is 255.9998, which floors to cell 3, while 256 would already be cell 4. Empty
      // axes are not clamped.
      Flt minX = t.min.x * s + 0.0002f, maxX = (t.max.x + 1) * s - 0.0002f;
      Flt minZ = t.min.y * s + 0.0002f, maxZ = (t.max.y + 1) * s - 0.0002f;
      if (t.max.x >= t.min.x) cursorPos.x = cursorPos.x < minX ? minX : cursorPos.x > maxX ? maxX : cursorPos.x;
      if (t.max.y >= t.min.y) cursorPos.z = cursorPos.z < minZ ? minZ : cursorPos.z > maxZ ? maxZ : cursorPos.z;
      // Without a step the grid is one unit wide. With step 5 and x 7.6, rounding gives cell 2 and
      // flooring cell 1; aligning then puts the rounded cursor at x 10.
      if (gridStepH == 0)
        cursorGridCell = VecI2(Int(std::floor(cursorPos.x)), Int(std::floor(cursorPos.z)));
      else if (gridRound)
        cursorGridCell = VecI2(RoundHalfAway(cursorPos.x / gridStepH), RoundHalfAway(cursorPos.z / gridStepH));
      else
        cursorGridCell = VecI2(Int(std::floor(cursorPos.x / gridStepH)), Int(std::floor(cursorPos.z / gridStepH)));
      if (gridAlign && gridStepH != 0) {
        cursorPos.x = cursorGridCell.x * gridStepH;
        cursorPos.z = cursorGridCell.y * gridStepH;
      }
      // Read again because clamping and aligning may have moved x and z away from the ray's hit.
      // Hits on objects or on the plane keep the ray's height.
      if (cursorOnTerrain) cursorPos.y = heightAt(Vec2(cursorPos.x, cursorPos.z));
      // Taken after aligning, which can cross a border: x 63 with step 5 becomes 65, which is the
      // next cell when areas are 64 wide.
      cursorCell = areaCell(cursorPos);
    }
  }
  cursorMove[0] = cursorPos.x;
  cursorMove[1] = cursorPos.z;
  cursorMove[2] = cursorPrevPos.x;
  cursorMove[3] = cursorPrevPos.z;
}

void WorldEditor::insertObjectWithMenu(const Vec &pos, const ObjectParams *src) {
  // A step of 0 means no grid is set, so the menu option alone does not align.
  Bool grid = menuOn(u"Object/Grid Aligning", false) && gridStepH > 0;
  insertObject(pos, src, menuOn(u"Object/Random Object Angle on Insert", false), grid,
               menuOn(u"Object/Heightmap Normal Aligning", false));
}

Bool WorldEditor::menuOn(const Str &path, Bool missing) const {
  return MainMenu.exists(path) ? MainMenu.isOn(path) : missing;
}

void WorldEditor::focusCell(VecI2 cell) {
  Flt s = areaSize();
  if (!screen) return;
  // Aims at the middle of the cell and keeps the main camera's height. Cell (2, -1) with size 64
  // gives x 160 and z -32.
  Vec at((cell.x + 0.5f) * s, screen->views.mainView().camera.matrix.pos.y, (cell.y + 0.5f) * s);
  screen->views.moveCameras(at);
}

// --- drawing ---

void Area::drawOverlay() const {
  if (!heightmap) return;
  WorldEditor &we = WorldEditorObj;
  Matrix m = we.areaMatrix(xy);
  const Mesh &mesh = heightmap->mesh;
  if (!ViewFrustum.testBoxMatrix(mesh.box, m)) return;
  // The pass is global to the renderer. It is put back below because this runs in the middle of
  // the blend pass, with more areas to follow.
  Int pass = Renderer.drawPass;
  Renderer.setPass(PASS_OVERLAY);
  Vec4 tint(1, 1, 1, 1);
  mesh.drawTinted(m, &tint);
  Renderer.setPass(DrawPass(pass));
}

void Area::drawBlend() const {
  WorldEditor &we = WorldEditorObj;
  // A loaded area shows at most the cursor's mark; one not loaded gets a faint square at height 0
  // so that its place in the grid can be seen.
  if (loaded) {
    if (heightmap && we.cursorTech) drawOverlay();
    return;
  }
  Flt s = we.areaSize();
  Flt x0 = xy.x * s, z0 = xy.y * s, x1 = x0 + s, z1 = z0 + s;
  DrawQuad3D(Color(255, 255, 255, 32), Vec(x0, 0, z0), Vec(x0, 0, z1), Vec(x1, 0, z1), Vec(x1, 0, z0), true);
}

// Called once for a pass, and acts in two of them: prepare submits the light and the solid meshes,
// blend draws the marks over them.
void WorldEditor::renderAreas() {
  if (Renderer.drawPass == PASS_PREPARE) {
    LightDir light;
    light.dir = Normalize(Vec(0.4f, -1, 0.7f));
    // Light and ambient add up to 1 in each channel: an ambient of 0.3 leaves 0.7 for the light.
    light.color = Vec(1, 1, 1) - Display.settings.ambientColor;
    light.submit(false, nullptr);
    areas.forEachCell(
        [](_Cell &c, Ptr) {
          const Area *a = static_cast<const Area *>(c.data);
          if (!a || !a->loaded || !a->heightmap) return;
          Matrix m = WorldEditorObj.areaMatrix(a->xy);
          // Terrain outside the view is dropped here; the objects below are submitted without such
          // a test.
          if (ViewFrustum.testBoxMatrix(a->heightmap->mesh.box, m)) a->heightmap->mesh.submit(m, Vec(0, 0, 0), Vec(0, 0, 0), false);
        },
        nullptr);
    for (Int i = 0; i < objects.count(); i++) {
      const Obj &o = objects.elm(i);
      if (o.visible && o.params.mesh.resource()) o.params.mesh->submit(o.matrix(), Vec(0, 0, 0), Vec(0, 0, 0), false);
    }
  } else if (Renderer.drawPass == PASS_BLEND) {
    if (cursorTech) {
      // The cursor's mark: a ring or square of the brush's radius, or the grid around the cursor.
      if (ShaderParam *p = FindShaderParam("WorldCursor")) {
        // The third value is the mark's extent: 8 for the grid of modes 1 and 4, otherwise the
        // brush's radius. The grid step falls back to 1, so the shader is not given a step of
        // zero.
        Vec4 v[3] = {Vec4(cursorPos.x, cursorPos.z, (mode == 1 || mode == 4) && !brushShown ? 8.0f : brushRadius, 1),
                     Vec4(0.3f, 0.8f, 1.0f, 0.6f), Vec4(gridStepH > 0 ? gridStepH : 1.0f, 0.04f, 0, 0)};
        // Must be set before the areas are drawn below, since their overlays use the cursor's
        // technique.
        p->setVec4Array(v, 3);
      }
    }
    areas.forEachCell(
        [](_Cell &c, Ptr) {
          if (const Area *a = static_cast<const Area *>(c.data)) a->drawBlend();
        },
        nullptr);
    if (mode >= 0 && mode < modes.count && modes[mode]) modes[mode]->drawBlend();
  }
}

void WorldEditorScreen::Custom::draw(const GuiContext &) {
  if (hidden) return;
  WorldEditor &we = WorldEditorObj;
  Viewport4 &views = we.screen->views;
  TextStyle style;
  style.align = Vec2(1, -1);
  style.size = Vec2(0.045f, 0.045f);
  style.color = Color(255, 255, 255, 255);
  // Each line written moves y down by 0.055, so a line that is switched off leaves no gap.
  Flt x = views.rect.min.x + 0.01f, y = views.rect.max.y - 0.01f;
  if (we.menuOn(u"WE View/Cursor Position Information", false)) {
    Str t = u"Cursor: ";
    if (we.cursorValid) {
      t += we.cursorPos.x;
      t += u", ";
      t += we.cursorPos.y;
      t += u", ";
      t += we.cursorPos.z;
      t += u" (";
      t += we.cursorCell.x;
      t += u", ";
      t += we.cursorCell.y;
      t += u")";
    }
    DrawTextW(style, x, y, t.text());
    y -= 0.055f;
  }
  if (!views.linked) {
    DrawTextW(style, x, y, u"Cameras Unlocked");
    y -= 0.055f;
  }
  if (we.mode == 4 && we.pathSizeShown) {
    Str t = u"Size: ";
    t += we.sizeInfo;
    DrawTextW(style, x, y, t.text());
  }
}

// --- drops ---

Bool WorldEditor::drop(const Str &path) {
  Str ext = PathExtension(path);
  if (EqualPath(ext, u"world")) {
    open(path, true);
    return true;
  }
  if (objectHooks.drop && objectHooks.drop(path)) return true; // the object windows
  if (dropHook && dropHook(path)) return true; // the tools' windows and slots
  Viewport4::View *v = screen ? screen->views.hoveredView() : nullptr;
  // The mouse may have moved since the last update, so the cursor is found anew. With no view
  // under the mouse, the last one is used.
  updateCursor(v ? &v->viewport : nullptr);
  if (!cursorValid) return false;
  ObjectParams params;
  Bool any = false;
  if (EqualPath(ext, u"mesh")) {
    MeshRef m;
    if (m.get(path)) {
      params.setMesh(true, m);
      any = true;
    }
  } else if (EqualPath(ext, u"obj")) {
    // Loaded into a separate object, so a failed load leaves params untouched.
    ObjectParams base;
    if (base.load(path)) {
      params = base;
      any = true;
    }
  } else if (EqualPath(ext, u"phys")) {
    PhysBodyRef b;
    if (b.get(path)) {
      params.setPhys(true, b);
      any = true;
    }
  }
  if (any) insertObjectWithMenu(cursorPos, &params);
  return false;
}

// --- worlds ---

void WorldEditorAddUnsaved(Memc<SaveChanges::Elm> &list) {
  WorldEditor &we0 = WorldEditorObj;
  // An unchanged world adds nothing, and open takes the empty list to mean that it need not ask.
  if (!we0.worldChanged) return;
  const Str &worldFolder = we0.worldFolder;
  SaveChanges::Elm &e = list.New();
  e.name = worldFolder;
  e.text = Str(u"World - \"") + worldFolder + u"\"";
  e.save = [](SaveChanges::Elm &) -> Bool {
    WorldEditor &we = WorldEditorObj;
    // A world without a folder cannot be saved yet: the dialog asks for one, and false reports
    // that nothing has been saved so far.
    if (!we.worldFolder.length()) {
      if (we.screen) we.screen->dialogs[0].openSave();
      return false;
    }
    return we.saveWorld(we.worldFolder);
  };
}

void WorldEditor::open(const Str &world, Bool askSave) {
  if (askSave) {
    Memc<SaveChanges::Elm> unsaved;
    WorldEditorAddUnsaved(unsaved);
    if (unsaved.count) {
      // Kept in the editor because the answer arrives in a callback that captures nothing. That
      // callback calls open again with askSave off, so the question is not repeated.
      pendingOpen = world;
      SaveChangesWin.ask(unsaved, [](Bool proceed, Ptr) {
        if (proceed) WorldEditorObj.open(WorldEditorObj.pendingOpen, false);
      }, nullptr);
      return;
    }
  }
  WorldEditSessionsWin.open(world);
}

void WorldEditor::loadAllAreas() {
  Memc<VecI2> cells;
  // Works in two rounds, first the data of all areas and then the meshes, so no mesh is built
  // while a neighbour's data is still to be loaded.
  listAreaFiles(cells);
  for (Int i = 0; i < cells.count; i++)
    if (Area *a = getArea(cells[i])) a->loadData();
  HeightmapBuildWork work;
  for (Int i = 0; i < cells.count; i++)
    if (Area *a = findArea(cells[i])) a->buildMesh(false, true, Display.created(), work);
  if (cells.count) {
    // The smallest rectangle around all the files: cells (1, 1) and (4, -2) give (1, -2) to (4,
    // 1). A world without area files leaves loadedCells as it was.
    RectangleI r(cells[0], cells[0]);
    for (Int i = 1; i < cells.count; i++) r.include(cells[i]);
    loadedCells = r;
  }
}

// --- undo ---

// Puts each snapshot's content back into its area, and keeps what it replaced in `into`.
static Bool SwapSnapshots(WorldEditor &we, Memb<AreaSnapshot> &from, Memb<AreaSnapshot> &into) {
  if (!from.count) return false;
  // Remembers the restored cells so that meshes are built after all contents are back. An area
  // held twice in the step is listed twice.
  Memc<VecI2> cells;
  // From the last: a step that holds one area twice gets the earliest content back.
  for (Int i = from.count - 1; i >= 0; i--) {
    AreaSnapshot &s = from[i];
    // Creates the area if it is gone, so a step can bring back content whose area no longer
    // exists.
    Area *a = we.getArea(s.xy);
    if (!a) continue;
    // Entries are added in the reverse of the order in `from`. For A1, B1, A2 the restore runs A2,
    // B1, A1 and leaves A at A1; the opposite step, again from its last entry, undoes these in
    // turn and ends at A's newest content.
    AreaSnapshot &keep = into.New();
    keep.xy = s.xy;
    keep.modified = a->modified;
    keep.content.writeMemory(64 << 10);
    // Brings in the area's data before it is saved, so that an area not yet in memory is kept with
    // its content.
    a->loadData();
    a->save(keep.content, true);
    a->unload(true);
    // Set by hand because the content comes from the snapshot through load rather than from the
    // area's file.
    a->loaded = true;
    if (we.areaDataFactory) a->data = we.areaDataFactory(*a);
    else a->data = new Area::Data(a);
    // The snapshot's stream is read from its start, wherever earlier writing left it.
    s.content.pos(0);
    a->load(s.content);
    a->setChanged(false, &s.modified);
    cells.add(s.xy);
  }
  from.clear();
  HeightmapBuildWork work;
  for (Int i = 0; i < cells.count; i++)
    if (Area *a = we.findArea(cells[i])) a->buildMesh(false, true, Display.created(), work);
  return true;
}

Bool WorldEditor::undo() {
  // The redo step's snapshots must not mark areas as taken: the areas are free for a new step.
  Memb<AreaSnapshot> redo(32);
  // False means there were no area snapshots; the world-global types below may still have
  // something to undo.
  Bool done = SwapSnapshots(*this, snapshots, redo);
  if (done) {
    redoSnapshots.clear();
    for (Int i = 0; i < redo.count; i++) {
      AreaSnapshot &r = redoSnapshots.New();
      r.xy = redo[i].xy;
      r.modified = redo[i].modified;
      // Rewound before copying, because writing left the position at the end of the content.
      redo[i].content.pos(0);
      r.content.writeMemory(64 << 10);
      redo[i].content.copy(r.content);
    }
  }
  // Lakes, rivers and waypoints of the same step: one redo step replaces the last, whole.
  Bool anyGlobal = false, globals = false;
  for (Int i = 0; i < globalTypes.count(); i++) anyGlobal |= globalTypes.elm(i).snapshots.count > 0;
  // Cleared for every type before any swap, so a type this step did not touch keeps no redo
  // content from an older one.
  if (done || anyGlobal)
    for (Int i = 0; i < globalTypes.count(); i++) globalTypes.elm(i).redoSnapshots.clear();
  for (Int i = 0; i < globalTypes.count(); i++) {
    GlobalType &t = globalTypes.elm(i);
    // The |= makes the swap run for each type; a short-circuiting test would stop after the first
    // success.
    globals |= t.swapSnapshots(t.snapshots, t.redoSnapshots);
  }
  // A step of lakes, rivers or waypoints alone must drop the older area redo, or the next redo
  // would mix two steps.
  if (globals && !done) redoSnapshots.clear();
  return done || globals;
}

// The mirror of undo: the redo content goes into the world, and what it replaces becomes the undo
// step.
Bool WorldEditor::redo() {
  Memb<AreaSnapshot> back(32);
  Bool done = SwapSnapshots(*this, redoSnapshots, back);
  if (done) {
    // The replaced content becomes the whole undo step, so whatever was held there goes first.
    snapshots.clear();
    for (Int i = 0; i < back.count; i++) {
      AreaSnapshot &s = snapshots.New();
      s.xy = back[i].xy;
      s.modified = back[i].modified;
      back[i].content.pos(0);
      s.content.writeMemory(64 << 10);
      back[i].content.copy(s.content);
      if (Area *a = findArea(s.xy)) a->snapshotTaken = true;
    }
  }
  Bool anyGlobal = false, globals = false;
  for (Int i = 0; i < globalTypes.count(); i++) anyGlobal |= globalTypes.elm(i).redoSnapshots.count > 0;
  if (done || anyGlobal)
    for (Int i = 0; i < globalTypes.count(); i++) globalTypes.elm(i).snapshots.clear();
  for (Int i = 0; i < globalTypes.count(); i++) {
    GlobalType &t = globalTypes.elm(i);
    globals |= t.swapSnapshots(t.redoSnapshots, t.snapshots);
  }
  // As in undo, a step without areas must not leave area snapshots of another step beside it.
  if (globals && !done) snapshots.clear();
  return done || globals;
}

} // namespace Edit
} // namespace KV
