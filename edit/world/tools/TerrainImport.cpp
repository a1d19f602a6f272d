// The terrain imports' shared rows, range, undo limit and walk over the areas; the heightmap import.
// Sections: range and mapping, walk, shared window, heightmap import.
#include "edit/world/tools/TerrainImport.h"
#include "edit/world/WorldEditor.h"
#include "gui/Gui.h"
#include "misc/NumberText.h"

namespace KV {
namespace Edit {

// Spreads a dropped image over a rectangle of areas and writes it into their heights. The window
// keeps the image twice, once for show and once as floats for sampling. Applying it reads the text
// fields at that moment, turns them into a cell range and area-unit heights, and passes a writing
// step to the walk, which loads an area, lets the step change it and unloads it again. The step's
// settings travel as an untyped pointer to a local of the caller, so they last only until the walk
// returns. The window's update measures the same range against the undo limit.
HeightmapImport HeightmapImportWin;

// --- range and mapping ---

RectangleI ImportAreaRange(Int rangeMode, VecI2 p, VecI2 r) {
  RectangleI out(p, p);
  if (rangeMode == 1) {
    // A size counts the position's own cell, and a negative one grows the other way: from x = 3,
    // size 5 gives 3..7 and size -5 gives -1..3. Sizes 0, 1 and -1 all leave the single cell.
    if (r.x > 1) out.max.x += r.x - 1;
    if (r.x < 0) out.min.x += r.x + 1;
    if (r.y > 1) out.max.y += r.y - 1;
    if (r.y < 0) out.min.y += r.y + 1;
  } else if (rangeMode == 2) {
    out.min.x = Min(out.min.x, r.x), out.max.x = Max(out.max.x, r.x);
    out.min.y = Min(out.min.y, r.y), out.max.y = Max(out.max.y, r.y);
  } else {
    // A negative radius counts as 0, so min never passes max. Radius 5 gives 11 cells a side.
    const Int rx = Max(r.x, 0), ry = Max(r.y, 0);
    out.min.x -= rx, out.max.x += rx;
    out.min.y -= ry, out.max.y += ry;
  }
  return out;
}

Bool ImportUndoAllowed(const RectangleI &range, Int res) {
  // The bounds are inclusive, hence the + 1. Widening to Long before subtracting keeps typed-in
  // extremes from overflowing Int. With res 65, a range of 64 x 64 areas lands exactly on the
  // limit and still passes.
  const Long n = (Long(range.max.x) - range.min.x + 1) * (Long(range.max.y) - range.min.y + 1);
  return n * res * res <= 17305600; // 4,096 areas of 65 x 65 samples
}

Vec2 ImportImagePos(Int x, Int y, Int w, Int h, VecI2 cell, const RectangleI &range, Int W, Int H) {
  // Dividing by w - 1 puts an area's last sample at 1, the same place as the next area's first, so
  // neighbours agree on their shared edge. In a range two cells wide with W = 512, sample 64 of 65
  // in the first cell and sample 0 in the second both give x = 256. A map one sample wide uses 0
  // instead of dividing by zero.
  const Flt fx = w > 1 ? Flt(x) / Flt(w - 1) : 0, fy = h > 1 ? Flt(y) / Flt(h - 1) : 0;
  const Flt u = (fx + Flt(cell.x - range.min.x)) / Flt(range.max.x - range.min.x + 1);
  const Flt v = (fy + Flt(cell.y - range.min.y)) / Flt(range.max.y - range.min.y + 1);
  // The vertical axis is flipped: the range's highest y reads the image at 0, its lowest at H.
  return Vec2(Flt(W) * u, Flt(H) * (1 - v));
}

void ImportHeights(AreaHeightmap &hm, VecI2 cell, const RectangleI &range, const Image &source, Int mode, Flt lo, Flt hi) {
  const Int w = hm.height.w, h = hm.height.h;
  if (!hm.height.data || !source.is()) return;
  for (Int y = h - 1; y >= 0; y--)
    for (Int x = w - 1; x >= 0; x--) {
      const Vec2 p = ImportImagePos(x, y, w, h, cell, range, source.w, source.h);
      const Flt a = source.pixelFCubic(p.x, p.y, true);
      Flt &s = hm.h(x, y);
      // Add and Sub scale by hi alone and ignore lo. Set maps 0 to lo and 1 to hi, so lo = -0.25,
      // hi = 0.25 and a = 0.75 give 0.125.
      if (mode == 1) s += a * hi;
      else if (mode == 2) s -= a * hi;
      else s = (hi - lo) * a + lo;
    }
}

// --- walk ---

namespace {
struct WalkCall {
  const RectangleI *range;
  Bool undo;
  ImportStep step;
  Ptr user;
};

void ImportToArea(_Cell &c, Ptr user) {
  const WalkCall &w = *static_cast<const WalkCall *>(user);
  Area *a = static_cast<Area *>(c.data);
  if (!a) return;
  // The order matters: the data must be loaded before a heightmap can be ensured, and setChanged
  // runs before the step so that it still sees the heights the step is about to overwrite. If no
  // heightmap results, the area is not marked changed, but it is unloaded all the same.
  a->loadData();
  a->ensureHeightmap(false, w.undo);
  if (a->heightmap) {
    a->setChanged(w.undo);
    w.step(*a->heightmap, a->xy, *w.range, w.user);
  }
  a->unloadData();
}
} // namespace

void RunTerrainImport(const RectangleI &range, Bool undo, ImportStep step, Ptr user) {
  WorldEditor &we = WorldEditorObj;
  // Done once before the walk and not per cell, so all areas of one import belong to the same
  // editing step.
  we.clearSnapshots();
  WalkCall w{&range, undo, step, user};
  we.areas.forEachCellCreate(range, ImportToArea, &w);
}

// --- shared window ---

namespace {
TextStyle RowStyle, FieldLabelStyle; // row labels to the right of their anchor, field labels to the left
// The order is fixed: the tab index goes to ImportAreaRange as rangeMode, where 0 falls through to
// the radius case.
CChar *const RANGE_MODES[3] = {u"Radius", u"Size", u"Target"};
constexpr Flt FIELD_W = 0.18f, FIELD_H = 0.06f, Z_GAP = 0.13f;

void InitStyles() {
  // Runs again for each window created, assigning the same values. The labels are given the
  // addresses of these styles, which is why they are statics and not locals.
  RowStyle.size = Vec2(0.0438f, 0.0438f);
  RowStyle.align = Vec2(1, 0);
  FieldLabelStyle.size = RowStyle.size * 0.9f;
  FieldLabelStyle.align = Vec2(-1, 0);
}

// A field starting 0.01 right of its label's anchor on the row at y.
Rectangle FieldAt(Flt x, Flt y) { return Rectangle(x + 0.01f, y - FIELD_H / 2, x + 0.01f + FIELD_W, y + FIELD_H / 2); }
} // namespace

Text &TerrainImportWindow::label(Int i, const Vec2 &at, const Str &text, Bool right) {
  // createRows uses slots 0 to 7; a window's own rows continue from 8, up to 10.
  Text &t = labels[i];
  t.create(at, text, right ? &RowStyle : &FieldLabelStyle);
  return t;
}

void TerrainImportWindow::createRows(GuiObj &parent, const Rectangle &r, const Str &title, CChar *const *modes,
                                     Int modeCount, Int modeSelected, void (*applyFunc)(Ptr)) {
  InitStyles();
  ClosableWindow::create(r, title);
  closeButton().show();
  hide();
  parent.add(*this);
  add(label(0, Vec2(0.02f, -0.06f), u"Apply Mode:", true));
  applyMode.create(modes, modeCount, true);
  applyMode.valid = true;
  applyMode.place(Rectangle(0.4f, -0.084f, 1.0f, -0.036f), 0, true);
  applyMode.select(modeSelected, true);
  add(applyMode);
  add(label(1, Vec2(0.02f, -0.13f), u"Position:", true));
  add(label(2, Vec2(0.48f, -0.13f), u"X:", false));
  posX.create(FieldAt(0.48f, -0.13f), u"0").setDesc(u"X (area coordinates)");
  add(posX);
  const Flt zAt = 0.48f + 0.01f + FIELD_W + Z_GAP;
  add(label(3, Vec2(zAt, -0.13f), u"Z:", false));
  posZ.create(FieldAt(zAt, -0.13f), u"0").setDesc(u"Z (area coordinates)");
  add(posZ);
  rangeMode.create(RANGE_MODES, 3, true);
  rangeMode.valid = true;
  rangeMode.place(Rectangle(0.02f, -0.2225f, 0.41f, -0.1775f), 0, true);
  rangeMode.select(0, true);
  rangeMode.tab(0).setDesc(u"Update areas around the given position by specified radius");
  rangeMode.tab(1).setDesc(u"Update areas of given position and size");
  rangeMode.tab(2).setDesc(u"Update areas from given position to specified target");
  add(rangeMode);
  add(label(4, Vec2(0.48f, -0.2f), u"X:", false));
  rangeX.create(FieldAt(0.48f, -0.2f), u"5").setDesc(u"X (area coordinates)");
  add(rangeX);
  add(label(5, Vec2(zAt, -0.2f), u"Z:", false));
  rangeZ.create(FieldAt(zAt, -0.2f), u"5").setDesc(u"Z (area coordinates)");
  add(rangeZ);
  add(label(6, Vec2(0.02f, -0.34f), u"Allow Undo:", true));
  allowUndo.create(true).setRect(Rectangle(0.4f, -0.365f, 0.45f, -0.315f));
  add(allowUndo);
  add(label(7, Vec2(0.02f, -0.41f), u"Image:", true));
  const Rectangle client = clientRect;
  // y is 0 at the top of the client area and falls downwards, so the bottom edge is minus the
  // height. clientRect is read only after the window has been created with its final rectangle.
  const Flt cx = client.width() / 2, bottom = -client.height() + 0.03f;
  apply.create(Rectangle(cx - 0.14f, bottom, cx + 0.14f, bottom + 0.07f), u"Apply").setCallback(applyFunc, this);
  add(apply);
}

RectangleI TerrainImportWindow::areaRange() const {
  return ImportAreaRange(rangeMode.selected, VecI2(ParseInt(posX.text.text()), ParseInt(posZ.text.text())),
                         VecI2(ParseInt(rangeX.text.text()), ParseInt(rangeZ.text.text())));
}

void TerrainImportWindow::update(const GuiContext &c) {
  ClosableWindow::update(c);
  if (Gui.activeWindow != this) return;
  // Hiding the box also turns undo off, since undoChosen requires it visible; the tick itself
  // stays and counts again once the range shrinks.
  allowUndo.setHidden(!ImportUndoAllowed(areaRange(), WorldEditorObj.settings.world.heightmapRes));
}

// --- heightmap import ---

HeightmapImport::~HeightmapImport() { imageBox.image.clear(); }

void HeightmapImport::create(GuiObj &parent) {
  // The tab order supplies the mode numbers that ImportHeights tests.
  static CChar *const modes[3] = {u"Set", u"Add", u"Sub"};
  createRows(parent, Rectangle(-0.515f, -0.43f, 0.515f, 0.43f), u"Import Heightmap", modes, 3, 1,
             [](Ptr) { ApplyHeightmapImport(); });
  add(label(8, Vec2(0.02f, -0.27f), u"Height:", true));
  // MinY and MaxY live on the "Set" tab: Add and Sub use MaxY alone, yet the field is the same.
  Tabs::Tab &set = applyMode.tab(0);
  const Flt zAt = 0.48f + 0.01f + FIELD_W + Z_GAP;
  set.add(label(9, Vec2(0.48f, -0.27f), u"MinY:", false));
  minY.create(FieldAt(0.48f, -0.27f), u"-16").setDesc(u"Minimum Y (meters)");
  set.add(minY);
  set.add(label(10, Vec2(zAt, -0.27f), u"MaxY:", false));
  maxY.create(FieldAt(zAt, -0.27f), u"16").setDesc(u"Maximum Y (meters)");
  set.add(maxY);
  allowUndo.setDesc(
      u"Allow undo for importing heightmap.\nEnabling this option requires storing a copy of the processed areas in the "
      u"memory.\nIn case of importing big amounts of areas, the memory usage can be huge.\nIn order to avoid high "
      u"memory usage when importing heightmaps, please disable this option.\n\nThis option is automatically hidden "
      u"for a large number of areas to process.");
  imageBox.create(Rectangle(0.4f, -0.68f, 0.7f, -0.38f), ImageRef()).setDesc(u"Drag and Drop image here to use it");
  add(imageBox);
}

void HeightmapImport::setImage(const Str &path) {
  // The box refers to preview, so it is detached before preview is overwritten and attached again
  // only if the import worked. A file that fails to load leaves source empty, and applying then
  // does nothing.
  imageBox.setImage(ImageRef());
  if (!preview.import(path, -1, IMAGE_2D, -1)) preview.del();
  if (!source.import(path, F32, IMAGE_SOFT, -1)) source.del();
  if (preview.is()) imageBox.setImage(ImageRef::Of(&preview));
}

namespace {
struct HeightRule {
  const Image *source;
  Int mode;
  Flt lo, hi;
};
} // namespace

void ApplyHeightmapImport() {
  HeightmapImport &w = HeightmapImportWin;
  if (!w.source.is()) return;
  const Flt s = WorldEditorObj.areaSize();
  // The fields are in meters, the heights in area units: with areas 64 meters wide, -16 and 16
  // become -0.25 and 0.25.
  HeightRule rule{&w.source, w.applyMode.selected, ParseFlt(w.minY.text.text()) / s, ParseFlt(w.maxY.text.text()) / s};
  RunTerrainImport(w.areaRange(), w.undoChosen(),
                   [](AreaHeightmap &hm, VecI2 cell, const RectangleI &range, Ptr user) {
                     const HeightRule &r = *static_cast<const HeightRule *>(user);
                     ImportHeights(hm, cell, range, *r.source, r.mode, r.lo, r.hi);
                   },
                   &rule);
}

} // namespace Edit
} // namespace KV
