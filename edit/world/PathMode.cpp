// The path settings window, the 2D toggle window, the path mode and the painting of the areas'
// 2D path grids.
// Sections: path settings, 2D toggle, painting, mode.
#include "edit/world/PathMode.h"
#include "edit/world/tools/HeightmapResize.h"
#include "edit/EditorFrame.h"
#include "edit/world/WorldEditor.h"
#include "game/AreaPath.h"
#include "graphics/Display.h"
#include "gui/Gui.h"
#include "input/Mouse.h"
#include "misc/NumberText.h"
#include "misc/Text.h"

#include <cmath>

namespace KV {
namespace Edit {

// Edits the world's path settings and paints a 2D grid of blocked and free cells for each area.
// Rows and step buttons both write into WorldEditorObj.settings through its setters and mark the
// world changed; the derived texts are then recomputed from those settings. With the 2D toggle on,
// the settings window gives way to the "Path" menu entry and painting. During a stroke, update()
// turns the brush into a range of areas and hands each to PaintAreaPath(), which works out that
// area's share of the cells.
PathMeshProps PathMeshPropsWin;
PathMode PathModeWin;
EditModePath ModePath;

// --- path settings ---

namespace {

// The slope angle is stored in radians and shown in degrees; the getter and setter of its row
// convert, so no other code here has to.
constexpr Dbl DEGREES = 57.29577951308232, RADIANS = 0.017453292519943295;

EditWorldSettings &Settings(Ptr record) { return *static_cast<EditWorldSettings *>(record); }
const EditWorldSettings &Settings(CPtr record) { return *static_cast<const EditWorldSettings *>(record); }

Str FltText(Dbl v) { return RealToText(v, -9); }

// One row of the settings window. get and set receive the whole settings record, so the row's
// target must be the EditWorldSettings object itself and not one of its fields.
struct SettingRow {
  CChar *name, *desc;
  Flt min, max; // max below min: none
  Flt speed;
  Str (*get)(CPtr record);
  void (*set)(Ptr record, const Str &text);
  Bool refreshes; // the derived texts depend on it
};

const SettingRow SETTING_ROWS[5] = {
    {u"Cell Size", u"Size of single path cell (in meters)", 0.01f, -1, 0.2f,
     [](CPtr r) { return FltText(Settings(r).path.cellSize); },
     [](Ptr r, const Str &t) { Settings(r).setCellSize(ParseFlt(t.text())); }, true},
    {u"Controller Radius", u"Controller Radius (in meters)\nwill be rounded according to Cell Size", 0, -1, 0.2f,
     [](CPtr r) { return FltText(Settings(r).path.controllerRadius); },
     [](Ptr r, const Str &t) { Settings(r).setControllerRadius(ParseFlt(t.text())); }, true},
    {u"Controller Height", u"Controller Height (in meters)", 0, -1, 0.2f,
     [](CPtr r) { return FltText(Settings(r).path.controllerHeight); },
     [](Ptr r, const Str &t) { Settings(r).setControllerHeight(ParseFlt(t.text())); }, false},
    {u"Max Slope Angle", u"Maximum slope angle the controller can cross (in degrees)", 0, 90, 1,
     [](CPtr r) { return FltText(Settings(r).path.maxSlopeAngle * DEGREES); },
     [](Ptr r, const Str &t) { Settings(r).setMaxSlopeAngle(Flt(ParseFlt(t.text()) * RADIANS)); }, false},
    {u"Max Climb Height", u"Maximum height the controller can climb (in meters)", 0, -1, 0.2f,
     [](CPtr r) { return FltText(Settings(r).path.maxClimbHeight); },
     [](Ptr r, const Str &t) { Settings(r).setMaxClimbHeight(ParseFlt(t.text())); }, false},
};

void SettingChanged() { WorldEditorObj.worldChanged = true; }
void SettingChangedRefresh() {
  WorldEditorObj.worldChanged = true;
  PathMeshPropsWin.refresh();
}

} // namespace

// Goes up by half a cell per metre from the nearest half. A cell size of 0.5 gives 2 / 0.5 = 4,
// then (4 + 1) * 0.5 = 2.5 cells, so the size becomes 0.4. The small addend lets a value that
// float error left just under a rounding tie still round up.
void PathMeshProps::MoreCellsPerMeter() {
  EditWorldSettings &s = WorldEditorObj.settings;
  s.setCellSize(Flt(1 / ((std::round(2 / Dbl(s.path.cellSize) + 0.00007) + 1) * 0.5)));
}

// Goes down to the next lower half cell per metre. Size 0.4 is 2.5 cells: ceil(4.99993) = 5, and 5
// * 0.5 - 0.5 = 2, so the size becomes 0.5. Without the small subtraction, a quotient a hair above
// 5 would round up to 6 and the step would not move. The floor of 0.5 cells keeps the division
// valid and limits the result to 2 metres.
void PathMeshProps::FewerCellsPerMeter() {
  EditWorldSettings &s = WorldEditorObj.settings;
  Dbl x = std::ceil((1 / Dbl(s.path.cellSize) - 0.000035) * 2) * 0.5 - 0.5;
  s.setCellSize(Flt(1 / (x > 0.5 ? x : 0.5)));
}

// The radius becomes a whole number of cells, one more than the nearest count. Radius 0.4 with
// cells of 0.25 is 1.6, rounded to 2, so the new radius is 3 * 0.25 = 0.75.
void PathMeshProps::MoreRadiusCells() {
  EditWorldSettings &s = WorldEditorObj.settings;
  Dbl a = std::round(Dbl(s.path.controllerRadius) / s.path.cellSize + 0.000035);
  s.setControllerRadius(Flt((a + 1) * s.path.cellSize));
}

// Rounds up before stepping down, so a partial cell is what goes first: 0.4 over 0.25 is 1.6,
// taken as 2, and the radius becomes 0.25. It stops at 0.
void PathMeshProps::FewerRadiusCells() {
  EditWorldSettings &s = WorldEditorObj.settings;
  Dbl a = std::ceil(Dbl(s.path.controllerRadius) / s.path.cellSize - 0.000035);
  s.setControllerRadius(Flt((a > 1 ? a - 1 : 0) * s.path.cellSize));
}

Str PathMeshProps::CellsPerMeterText() { return RealToText(1 / Dbl(WorldEditorObj.settings.path.cellSize), 2); }

// A partly covered cell counts as a whole one: 1.6 cells show as 2.
Int PathMeshProps::RadiusCells() {
  const PathSettings &p = WorldEditorObj.settings.path;
  return Int(std::ceil(Dbl(p.controllerRadius) / p.cellSize));
}

void PathMeshProps::create(GuiObj &parent) {
  Window::create(u"Path Settings");
  setBarHeight(0.045f);
  hide();
  parent.add(*this);
  for (const SettingRow &r : SETTING_ROWS) {
    MemberDesc m(MEMBER_REAL, 0, 4);
    m.toTextFunc = r.get;
    m.fromTextFunc = r.set;
    Property &row = rows.add().create(r.name, m);
    row.setDesc(r.desc);
    row.minEnabled = true;
    row.min = r.min;
    row.maxEnabled = r.max >= r.min;
    row.max = r.max;
    row.mouseSpeed = r.speed;
    row.setTarget(&WorldEditorObj.settings);
  }
  Rectangle covered;
  AddPropertyRows(covered, rows, *this, Vec2(0.02f, -0.02f), nullptr, nullptr, 0.25f);
  // The index serves both the rows and the table, so rows must be empty when create() starts and
  // must keep the table's order.
  for (Int i = 0; i < rows.count(); i++) rows.elm(i).callback = SETTING_ROWS[i].refreshes ? SettingChangedRefresh : SettingChanged;
  Flt y = covered.min.y - 0.01f;
  texts[0].create(Rectangle(0.02f, y - 0.05f, 0.3f, y), u"Cells per Meter:");
  texts[1].create(Rectangle(0.3f, y - 0.05f, 0.45f, y), Str());
  buttons[0].create(Rectangle(0.46f, y - 0.05f, 0.51f, y), u"<");
  buttons[1].create(Rectangle(0.52f, y - 0.05f, 0.57f, y), u">");
  y -= 0.06f;
  texts[2].create(Rectangle(0.02f, y - 0.05f, 0.3f, y), u"Radius Cells:");
  texts[3].create(Rectangle(0.3f, y - 0.05f, 0.45f, y), Str());
  buttons[2].create(Rectangle(0.46f, y - 0.05f, 0.51f, y), u"<");
  buttons[3].create(Rectangle(0.52f, y - 0.05f, 0.57f, y), u">");
  static void (*const steps[4])() = {FewerCellsPerMeter, MoreCellsPerMeter, FewerRadiusCells, MoreRadiusCells};
  // The four buttons share one callback. The step to run travels as the user pointer and is cast
  // back to the same function type before the call.
  for (Int i = 0; i < 4; i++)
    buttons[i].setCallback(
        [](Ptr step) {
          reinterpret_cast<void (*)()>(step)();
          SettingChangedRefresh();
        },
        reinterpret_cast<Ptr>(steps[i]));
  for (Text &t : texts) add(t);
  for (Button &b : buttons) add(b);
  // The 0.14 is the space under the rows: a 0.01 gap, 0.06 for the first line with its spacing,
  // 0.05 for the second line and a 0.02 margin. Change it along with the y steps above.
  Flt width = Max(covered.max.x, 0.57f) + 0.02f, height = 0.045f + 0.02f + covered.height() + 0.14f;
  Flt w = Display.extent.x;
  setRect(Rectangle(w - width, -0.3f - height, w, -0.3f));
  refresh();
}

void PathMeshProps::del() {
  rows.clear();
  Window::del();
}

// Reads everything back from the settings, so the rows show what the setters stored, which can
// differ from what was typed.
void PathMeshProps::refresh() {
  for (Int i = 0; i < rows.count(); i++) rows.elm(i).fromData(&WorldEditorObj.settings);
  if (texts[1].type) texts[1].setText(CellsPerMeterText());
  if (texts[3].type) texts[3].setText(IntToText(RadiusCells()));
}

// --- 2D toggle ---

void PathMode::create(GuiObj &parent) {
  Window::create(u"Edit Mode");
  setBarHeight(0.045f);
  hide();
  parent.add(*this);
  const Flt w = Display.extent.x, h = Display.extent.y;
  setRect(Rectangle(w - 0.25f, -h, w, -h + 0.15f));
  twoD.create(Rectangle(0.03f, -0.08f, 0.2f, -0.02f), u"2D");
  twoD.mode = BUTTON_MODE_TOGGLE;
  twoD.setDesc(u"Enable manual 2D path editing mode.\n2D path editing is optional.\n\nIn-game path-finding is based on "
               u"automatically generated PathMesh'es from the physical bodies in the world,\nbecause of that, 2D paths "
               u"are not required, they can only be used for custom purpose.");
  twoD.setCallback([](Ptr u) { static_cast<PathMode *>(u)->toggled(); }, this);
  add(twoD);
}

// The settings window is hidden exactly when 2D editing is on. setActive() applies the same
// pairing on entering the mode, so the two must be changed together.
void PathMode::toggled() {
  const Bool on = twoD.on;
  WorldEditorObj.pathSizeShown = on;
  MainMenu.setEntryVisible(u"Path", on);
  PathMeshPropsWin.setHidden(on);
}

// --- painting ---

namespace {

// The least y of the unit normals of the quad's four triangles (both diagonals), corners at unit
// spacing s with heights a (x, y), b (x+1, y), c (x, y+1), d (x+1, y+1).
Flt QuadLeastNormalY(Flt s, Flt a, Flt b, Flt c, Flt d) {
  const Vec p00(0, a, 0), p10(s, b, 0), p01(0, c, s), p11(s, d, s);
  const Vec tris[4][3] = {{p00, p01, p11}, {p00, p11, p10}, {p00, p01, p10}, {p10, p01, p11}};
  // Starts at 1, the value of level ground. Abs makes the winding of the triangles irrelevant, and
  // a triangle without area is skipped because its normal has no direction. A ramp that rises by s
  // across the quad gives about 0.707.
  Flt least = 1;
  for (const auto &t : tris) {
    Vec n = Cross(t[1] - t[0], t[2] - t[0]);
    Flt l = n.length();
    if (l > 0) least = Min(least, Abs(n.y) / l);
  }
  return least;
}

Int ClampInt(Int v, Int lo, Int hi) { return v < lo ? lo : v > hi ? hi : v; }

} // namespace

void PaintAreaPath(Area &area, const Vec &cursor, Bool left, Bool right, Bool slope) {
  WorldEditor &we = WorldEditorObj;
  if (!area.data) return;
  const AreaHeightmap *hm = area.heightmap;
  if (slope && !hm) return;
  // A reference to the area's own pointer, so a grid made below is stored in the area data.
  AreaPath *&grid = area.data->pathMap;
  // A grid loaded at another resolution keeps it; a new one gets the world's.
  const Int res = grid && grid->res() > 0 ? grid->res() : Max(1, Min(we.settings.world.pathRes, AREA_PATH_MAX_RES));
  const Flt A = we.areaSize();
  // Cursor position in cells of this area; world z runs along the grid's y. With areas of 64
  // metres and res 32, cursor.x 80 is (1.25 - 1) * 32 = 8 in area 1, but 40 in area 0, which a
  // brush of radius 4 does not reach.
  const Int cx = Int(std::lround((cursor.x / A - area.xy.x) * res)), cy = Int(std::lround((cursor.z / A - area.xy.y) * res));
  const Int r = we.sizeInfo;
  // Cells of a neighbour under the cursor: nothing of this area is painted.
  if (cx + r < 0 || cx - r >= res || cy + r < 0 || cy - r >= res) return;
  // Comes after the early returns, so an area the brush misses stays unmarked, and before the grid
  // is made or written.
  area.setChanged(true);
  // An existing grid gets here just when its resolution is not positive, since res otherwise
  // equals its own. A loaded grid is therefore never recreated.
  if (!grid || grid->res() != res) {
    if (!grid) grid = NewAreaPath();
    grid->create(res);
  }
  const Int x0 = ClampInt(cx - r, 0, res - 1), x1 = ClampInt(cx + r, 0, res - 1);
  const Int y0 = ClampInt(cy - r, 0, res - 1), y1 = ClampInt(cy + r, 0, res - 1);
  for (Int y = y0; y <= y1; y++)
    for (Int x = x0; x <= x1; x++) {
      if (!slope) {
        // With both buttons held, left wins and the cell is freed.
        grid->setCell(x, y, left ? 0 : AREA_PATH_BLOCKED);
        continue;
      }
      const Image &h = hm->height;
      // The width stands for both axes, so the height map has to be square. F samples make F - 1
      // quads across; below 2 there is none to judge.
      const Int F = h.w;
      if (F < 2) continue;
      // The quads under the cell: at least one, kept inside the map.
      auto range = [&](Int i, Int &from, Int &to) {
        // With 33 samples and res 64, cell 4 maps to quads 2 to 2, an empty range, which the lower
        // bound from + 1 widens to 2 to 3. With 129 samples and res 32, cell 5 covers quads 20 to
        // 24, the end excluded.
        from = ClampInt(i * (F - 1) / res, 0, F - 2);
        to = ClampInt((i + 1) * (F - 1) / res, from + 1, F - 1);
      };
      Int qx0, qx1, qy0, qy1;
      range(x, qx0, qx1);
      range(y, qy0, qy1);
      // Quad width as a fraction of the area's side. The heights are set against it unscaled, so
      // they have to be in the same unit.
      const Flt s = 1.0f / (F - 1);
      Bool steep = false;
      // One steep quad decides the cell and ends both loops. The limit 0.77 is a slope of about 40
      // degrees.
      for (Int qy = qy0; qy < qy1 && !steep; qy++)
        for (Int qx = qx0; qx < qx1 && !steep; qx++)
          steep = QuadLeastNormalY(s, h.getPixelF(qx, qy), h.getPixelF(qx + 1, qy), h.getPixelF(qx, qy + 1),
                                   h.getPixelF(qx + 1, qy + 1)) < 0.77f;
      // Each button acts on its own kind of cell: left passes over steep cells and right over flat
      // ones. Holding both writes every cell under the brush.
      if (steep) {
        if (right) grid->setCell(x, y, AREA_PATH_BLOCKED);
      } else if (left) {
        grid->setCell(x, y, 0);
      }
    }
  // Runs once after all cells are written, because the groups depend on the finished grid.
  grid->buildGroups();
}

// --- mode ---

void EditModePath::create() {
  GuiObj &desk = *Gui.activeDesktop;
  PathMeshPropsWin.create(desk);
  PathModeWin.create(desk);
  PathResizeWin.create(desk);
}

// Leaving the mode does not reset the toggle, so coming back restores the same window and menu
// entry.
void EditModePath::setActive(Bool on) {
  const Bool twoD = PathModeWin.twoD.on;
  MainMenu.setEntryVisible(u"Path", on && twoD);
  if (on) {
    PathModeWin.show();
    PathMeshPropsWin.setHidden(twoD);
  } else {
    PathModeWin.hide();
    PathMeshPropsWin.hide();
    PathResizeWin.hide();
  }
}

void EditModePath::update() {
  WorldEditor &we = WorldEditorObj;
  const Bool left = (Mouse.buttons[0] & BUTTON_ON) != 0, right = (Mouse.buttons[1] & BUTTON_ON) != 0;
  const Bool on = PathModeWin.twoD.on && we.cursorValid && (left || right);
  // painting still holds the previous update's state here, so the snapshots are cleared once, as a
  // stroke starts. cursorHit is tested after the state is stored: sliding off the ground and back
  // with the button held continues the same stroke.
  if (on && !painting) we.clearSnapshots();
  painting = on;
  if (!painting || !we.cursorHit) return;
  const Int P = Max(1, we.settings.world.pathRes);
  // Brush radius in world units: 64-metre areas with 32 cells and a size of 4 give 2 * 4 = 8
  // metres. P is kept at 1 or more for this division.
  const Flt r = we.areaSize() / P * we.sizeInfo;
  const Vec &c = we.cursorPos;
  RectangleI cells(we.areaCell(Vec(c.x - r, 0, c.z - r)), we.areaCell(Vec(c.x + r, 0, c.z + r)));
  const RectangleI &t = we.terrainCells;
  // Both ends are inclusive. A brush wholly outside the terrain leaves min above max, and the
  // loops below do nothing.
  cells = RectangleI(Max(cells.min.x, t.min.x), Max(cells.min.y, t.min.y), Min(cells.max.x, t.max.x), Min(cells.max.y, t.max.y));
  const Bool slope = we.menuOn(u"Path/Slope Based", false);
  for (Int y = cells.min.y; y <= cells.max.y; y++)
    for (Int x = cells.min.x; x <= cells.max.x; x++)
      if (Area *a = we.getArea(VecI2(x, y))) PaintAreaPath(*a, c, left, right, slope);
}

} // namespace Edit
} // namespace KV
