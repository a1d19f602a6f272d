// The colour brush: window and slots, painting, the end of painting and picking.
// Sections: window, painting, update.
#include "edit/world/tools/ColorBrush.h"
#include "edit/world/WorldEditor.h"
#include "graphics/Draw2D.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"

#include <cmath>

namespace KV {
namespace Edit {

// Paints colour into the terrain areas' colour maps, using the selected slot and the shared brush.
// Each update of the visible window runs paintStep, which paints while the second mouse button is
// held. Painting first prepares float maps on the calling thread, then lets workers blend samples
// and rebuild meshes, then flushes the uploads. Once the button is released, endPainting packs the
// touched maps to 8 bits per channel or deletes those that are practically white. A missing map
// counts as white throughout.
ColorBrush ColorBrushWin;

// --- window ---

namespace {
const Vec DEFAULT_COLOURS[ColorBrush::SLOTS] = {
    Vec(1, 1, 1),       Vec(1, 0.8f, 0.8f),    Vec(0.8f, 1, 0.8f),    Vec(0.8f, 0.8f, 1),
    Vec(0.8f, 0.8f, 0.8f), Vec(0.8f, 0.6f, 0.6f), Vec(0.6f, 0.8f, 0.6f), Vec(0.6f, 0.6f, 0.8f),
    Vec(0.6f, 0.6f, 0.6f), Vec(0.6f, 0.4f, 0.4f), Vec(0.4f, 0.6f, 0.4f), Vec(0.4f, 0.4f, 0.6f)};
}

void ColorBrush::create(GuiObj &parent) {
  Window::create(Rectangle(0.75f, -0.62f, 0.95f, -0.42f), u"Color Brush");
  barHeight = 0.045f;
  hide();
  parent.add(*this);
  for (Int i = 0; i < SLOTS; i++) {
    Col &c = slots[i];
    c.create(this);
    c.index = i;
    // Four slots to a row: slot 5 is column 1 of row 1, at x = 0.0575 and y = -0.0575.
    Flt x = 0.01f + 0.0475f * (i % 4), y = -0.01f - 0.0475f * (i / 4);
    c.setRect(Rectangle(x, y - 0.0425f, x + 0.0425f, y));
    c.setDesc(u"Press LMB to select\nPress LMBx2 to edit");
    add(c);
  }
  setDefaults();
  picker.create(u"Color");
  picker.hide();
  parent.add(picker);
  picker.setCallback([](Ptr) {
    ColorBrush &b = ColorBrushWin;
    // Edits in the picker go straight to the selected slot and are dropped when none is selected.
    if (b.selected >= 0 && b.selected < SLOTS) b.slots[b.selected].colour = b.picker.rgba.xyz();
  }, nullptr);
  if (selected != -1) {
    selected = -1;
    WorldEditorObj.updateViewOptions();
  }
}

void ColorBrush::setDefaults() {
  for (Int i = 0; i < SLOTS; i++) {
    slots[i].index = i;
    slots[i].colour = DEFAULT_COLOURS[i];
  }
}

void ColorBrush::select(Int slot) {
  if (slot == selected) return;
  // Any index outside the slots deselects, so callers can pass -1.
  selected = slot >= 0 && slot < SLOTS ? slot : -1;
  WorldEditor &we = WorldEditorObj;
  if (selected >= 0) {
    const Vec &c = slots[selected].colour;
    if (picker.callback) picker.setRGBA(Vec4(c.x, c.y, c.z, 1), true);
    SelectTerrainTool(1);
  }
  // Written after SelectTerrainTool, because a tool being deselected may clear this flag, as this
  // method does for -1.
  we.toolSelectedState = selected >= 0;
  we.updateViewOptions();
}

void ColorBrush::hide() {
  Window::hide();
  // The picker was added to the parent, not to this window, so it has to be hidden separately.
  picker.hide();
}

void ColorBrush::Col::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  const Flt x0 = c.offset.x + rect.min.x, y0 = c.offset.y + rect.min.y, x1 = x0 + rect.width(), y1 = y0 + rect.height();
  // Adding 0.5 rounds to the nearest byte: 0.5 becomes 128. The conversion needs components within
  // 0..1.
  DrawRectFilled(Color(Byte(colour.x * 255 + 0.5f), Byte(colour.y * 255 + 0.5f), Byte(colour.z * 255 + 0.5f), 255), x0, y0, x1, y1);
  DrawRectBorder(ColorBrushWin.selected == index ? Color(255, 220, 64, 255) : Color(0, 0, 0, 112), x0, y0, x1, y1);
}

void ColorBrush::Col::update(const GuiContext &) {
  if (Gui.mouseOver != this) return;
  ColorBrush &b = ColorBrushWin;
  // The double click is tested before the single press. On a selected slot the first press
  // deselects it, and the double click selects it again and opens the picker.
  if (Mouse.buttons[0] & BUTTON_DOUBLE) {
    b.select(index);
    b.picker.show();
  } else if (Mouse.buttons[0] & BUTTON_PUSHED) {
    b.select(b.selected == index ? -1 : index);
  }
}

// --- painting ---

namespace {

struct Walk {
  ColorBrush *brush;
  Vec colour;
  Flt A;
};

void PaintArea(Area &area, Int thread, Ptr, Ptr user) {
  Walk &w = *static_cast<Walk *>(user);
  AreaHeightmap *hm = area.heightmap;
  // Maps were made before the walk; an area still without one is left alone (white on white).
  if (!hm || !hm->color.data || hm->color.type != F32_3 || !BrushClassWin.touchesArea(area.xy)) return;
  // Marks the area before any sample is written, so that the snapshot keeps the old colours.
  area.setChanged(true);
  const Int R = hm->resolution();
  Image &c = hm->color;
  const Flt speed = BrushClassWin.speed;
  for (Int y = 0; y < R; y++)
    for (Int x = 0; x < R; x++) {
      Flt s = BrushClassWin.strength(SamplePos(area.xy, x, y, R, w.A), true);
      if (s == 0) continue;
      const Flt m = Clamp(speed * s, 0.0f, 1.0f);
      // A sample is three floats, 12 bytes, and rows are pitch bytes apart. Long arithmetic keeps
      // the offset from overflowing.
      Flt *v = reinterpret_cast<Flt *>(c.data + Long(y) * c.pitch + Long(x) * 12);
      const Flt target[3] = {w.colour.x, w.colour.y, w.colour.z};
      // Moves each channel part of the way to the target: at speed 0.1 and full strength, 1 goes
      // towards 0.6 as 0.96, then 0.924. With m held to 0..1 it cannot pass the target.
      for (Int k = 0; k < 3; k++) v[k] += (target[k] - v[k]) * m;
    }
  area.buildMesh(false, WorldEditorObj.fullRebuild, false, BuildWorkOf(thread));
  TerrainUploadsList.rebuild(area);
}

} // namespace

void ColorBrush::paint() {
  if (selected < 0) return;
  WorldEditor &we = WorldEditorObj;
  BrushClass &brush = BrushClassWin;
  brush.updateCells();
  const Vec colour = slots[selected].colour;
  // White on an area without a map would change nothing, so no map is created for it.
  const Bool white = Min(colour.x, Min(colour.y, colour.z)) >= 0.99f;
  // The maps this walk paints exist as F32_3 before any worker runs.
  for (Int y = brush.cells.min.y; y <= brush.cells.max.y; y++)
    for (Int x = brush.cells.min.x; x <= brush.cells.max.x; x++) {
      Area *a = we.findArea(VecI2(x, y));
      if (!a || !a->data || !a->heightmap || !a->heightmap->height.data || !brush.touchesArea(a->xy)) continue;
      Image &c = a->heightmap->color;
      if (!c.data) {
        if (white) continue;
        a->setChanged(true); // the snapshot holds the area without a map
        const Int R = a->heightmap->resolution();
        c.create(R, R, 1, F32_3, IMAGE_SOFT, 1);
        for (Int j = 0; j < R; j++)
          for (Int i = 0; i < R; i++) c.colorF(i, j, Vec4(1, 1, 1, 1));
      } else if (c.type != F32_3) {
        a->setChanged(true);
        // Painting needs floats because a weak step such as 0.001 is below 1/255 and would be
        // rounded away in an 8-bit map.
        c.copyTry(c, -1, -1, -1, F32_3, IMAGE_SOFT, 1, 0, false);
      }
      lock.enter();
      // The two lists run in parallel, so a cell is added only when its map is new to the first
      // list.
      if (painted.include(&c)) paintedCells.add(a->xy);
      lock.leave();
    }
  Walk w{this, colour, we.areaSize()};
  Memc<Byte> work; // the scratch is BuildWorkOf's
  ReserveBuildWork();
  we.forEachAreaParallel(brush.cells, PaintArea, &w, work);
  TerrainUploadsList.flush();
}

void ColorBrush::endPainting() {
  // Runs on every update without painting, so the usual case of nothing painted has to end here.
  if (!painted.count) return;
  WorldEditor &we = WorldEditorObj;
  for (Int i = 0; i < painted.count; i++) {
    Image *map = painted[i];
    // The area may have been unloaded since: its map is then gone with it.
    Area *owner = we.findArea(paintedCells[i]);
    // The stored map pointer may be stale, so it is first compared with the map of the area now at
    // that cell and followed only if they match.
    if (!owner || !owner->heightmap || &owner->heightmap->color != map || !map->data) continue;
    Bool coloured = false;
    const Int R = map->w;
    for (Int y = 0; y < map->h && !coloured; y++)
      for (Int x = 0; x < R && !coloured; x++) {
        Vec4 v = map->getColorF(x, y);
        const Flt channels[3] = {v.x, v.y, v.z};
        for (Flt ch : channels)
          if (Int(std::lround(Clamp(ch, 0.0f, 1.0f) * 255)) <= 250) coloured = true;
      }
    if (coloured) map->copyTry(*map, -1, -1, -1, R8G8B8, IMAGE_SOFT, 1, 0, false);
    else map->del();
    // The mesh is rebuilt because its map has just been rounded or removed; one flush after the
    // loop uploads them all.
    RebuildAreaTerrain(*owner, we.fullRebuild);
  }
  painted.clear();
  paintedCells.clear();
  TerrainUploadsList.flush();
}

Bool ColorBrush::pickColour(Vec &out) const {
  WorldEditor &we = WorldEditorObj;
  Area *a = we.findArea(we.cursorCell);
  if (!a) return false;
  const AreaHeightmap *hm = a->heightmap;
  if (!hm || !hm->color.data) {
    out = Vec(1, 1, 1);
    return true;
  }
  const Image &c = hm->color;
  const Flt A = we.areaSize();
  // Picks the nearest sample: with 64 m areas and 129 samples, x = 70 in cell 1 is 0.09375 of the
  // way across, which is sample 12. The clamp keeps a cursor on the border inside the map.
  Int x = Clamp(Int(std::lround((we.cursorPos.x / A - Flt(a->xy.x)) * Flt(c.w - 1))), 0, c.w - 1);
  Int y = Clamp(Int(std::lround((we.cursorPos.z / A - Flt(a->xy.y)) * Flt(c.h - 1))), 0, c.h - 1);
  out = c.getColorF(x, y).xyz();
  return true;
}

// --- update ---

void ColorBrush::update(const GuiContext &c) {
  Window::update(c);
  if (!hidden) paintStep();
}

void ColorBrush::paintStep() {
  WorldEditor &we = WorldEditorObj;
  const Bool on = we.cursorValid && selected >= 0 && (Mouse.buttons[1] & BUTTON_ON);
  // Snapshots are cleared only when a stroke begins, so later updates of the same stroke keep
  // those already taken.
  if (on && !painting) we.clearSnapshots();
  painting = on;
  // Holding Alt or moving off the terrain pauses painting without ending the stroke, so the maps
  // stay in float form.
  if (on && we.cursorHit && !Keyboard.alt) paint();
  if (!on) endPainting();
  // A press of the first button over the terrain replaces the selected slot's colour with the one
  // under the cursor.
  if (we.cursorHit && we.cursorValid && selected >= 0 && (Mouse.buttons[0] & BUTTON_PUSHED)) {
    Vec colour;
    if (pickColour(colour)) {
      slots[selected].colour = colour;
      if (picker.callback) picker.setRGBA(Vec4(colour.x, colour.y, colour.z, 1), true);
    }
  }
}

} // namespace Edit
} // namespace KV
