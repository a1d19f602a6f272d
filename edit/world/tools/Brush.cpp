// The shared terrain brush: window, stroke cells, area test and strength; the terrain meshes'
// uploads. Sections: window, strength, uploads.
#include "edit/world/tools/Brush.h"
#include "edit/world/WorldEditor.h"
#include "math/Plane.h"
#include "misc/Cpu.h"
#include "misc/EngineLocks.h"

#include <cmath>
#include <cstring>

namespace KV {
namespace Edit {

// Keeps the brush settings shared by the terrain tools, weighs world points against the current
// stroke, and brings changed terrain meshes to the device. Widget callbacks turn slider positions
// into plain fields and copy the outline to the World Editor. For a stroke, updateCells finds the
// cells to walk, then workers ask touchesArea and strength and list the areas they changed.
// Afterwards flush, on the Gui thread, empties those lists and does the device work. The build
// scratch must be reserved before the workers start.
BrushClass BrushClassWin;
TerrainUploads TerrainUploadsList;

// --- window ---

namespace {
// Slider positions 0..1 to the fields: the size runs 0.25..128 m and the speed 0.001..1 on powers,
// so that small values get most of the track.
constexpr Flt BRUSH_SIZE_MIN = 0.25f, BRUSH_SIZE_MAX = 128;
// Computes 0.25 * 512^v: 0 gives 0.25 m, 0.5 about 5.66 m and 1 gives 128 m. The default position
// 0.38 is about 2.68 m.
Flt SliderToSize(Flt v) { return BRUSH_SIZE_MIN * std::pow(BRUSH_SIZE_MAX / BRUSH_SIZE_MIN, Clamp(v, 0.0f, 1.0f)); }
// Inverse of SliderToSize: 4 m is 16 times the minimum, so log 16 / log 512 = 4/9, about 0.44.
// Sizes outside the range land on an end of the track.
Flt SizeToSlider(Flt s) { return std::log(Clamp(s, BRUSH_SIZE_MIN, BRUSH_SIZE_MAX) / BRUSH_SIZE_MIN) / std::log(BRUSH_SIZE_MAX / BRUSH_SIZE_MIN); }
// Squaring gives finer control at the low end: 0.5 yields about 0.251, and the default 0.3 about
// 0.091.
Flt SliderToSpeed(Flt v) { return 0.001f + 0.999f * Clamp(v, 0.0f, 1.0f) * Clamp(v, 0.0f, 1.0f); }
// The floor of 0.01 matters because strength divides by the softness.
Flt SliderToSoft(Flt v) { return 0.01f + 0.99f * Clamp(v, 0.0f, 1.0f); }
// Repeats per metre, in the same order as the texts: 1/64 makes the tiled stamp repeat every 64 m.
const Flt STAMP_SCALES[5] = {1.0f / 16, 1.0f / 32, 1.0f / 64, 1.0f / 128, 1.0f / 256};
CChar8 *const STAMP_SCALE_TEXTS[5] = {"16 m", "32 m", "64 m", "128 m", "256 m"};
const Flt SLIDER_DEFAULTS[4] = {0.38f, 0.3f, 0.5f, 0};
} // namespace

void BrushClass::create(GuiObj &parent) {
  Window::create(Rectangle(0.55f, -0.1f, 1.0f, 0.38f), u"Brush");
  barHeight = 0.045f;
  hide();
  parent.add(*this);
  static CChar *const captions[3] = {u"Size", u"Strength", u"Softness"};
  for (Int i = 0; i < 3; i++) {
    texts[i].create(Rectangle(0.01f, -0.06f - 0.06f * i, 0.14f, -0.01f - 0.06f * i), captions[i]);
    add(texts[i]);
  }
  for (Int i = 0; i < 4; i++) {
    sliders[i].create();
    sliders[i].setRect(Rectangle(0.15f, -0.055f - 0.06f * i, 0.43f, -0.015f - 0.06f * i));
    sliders[i].setValue(SLIDER_DEFAULTS[i], true);
    // A set callback also tells setSize that create has built the slider, so its value may be
    // changed.
    sliders[i].setCallback([](Ptr) { BrushClassWin.fromSliders(); }, nullptr);
    add(sliders[i]);
  }
  sliders[3].setDesc(u"Rotation");
  static CChar *const shapes[2] = {u"Circle", u"Square"};
  shapeTabs.create(shapes, 2, true);
  shapeTabs.setRect(Rectangle(0.01f, -0.3f, 0.2f, -0.25f));
  shapeTabs.select(0, true);
  shapeTabs.setCallback([](Ptr) {
    BrushClass &b = BrushClassWin;
    b.setShape(b.shapeTabs.selected == 1 ? 1 : 0);
  }, nullptr);
  add(shapeTabs);
  stampButton.create(Rectangle(0.22f, -0.3f, 0.32f, -0.25f), u"Stamp");
  stampButton.mode = BUTTON_MODE_TOGGLE;
  stampButton.setCallback([](Ptr) {
    BrushClass &b = BrushClassWin;
    b.stampOn = b.stampButton.on;
    // The stamp window is visible only while the brush window is shown and the stamp is on.
    b.window.setHidden(b.hidden || !b.stampOn);
  }, nullptr);
  add(stampButton);
  tileButton.create(Rectangle(0.33f, -0.3f, 0.43f, -0.25f), u"Tile");
  tileButton.mode = BUTTON_MODE_TOGGLE;
  tileButton.setCallback([](Ptr) { BrushClassWin.stampTiled = BrushClassWin.tileButton.on; }, nullptr);
  add(tileButton);
  combo.create(Rectangle(0.22f, -0.37f, 0.43f, -0.32f)).setData(STAMP_SCALE_TEXTS, 5);
  // Entry 2 is "64 m", which agrees with the initial stampScale. The callback is not set yet, so
  // the two must be kept equal by hand.
  combo.select(2, true);
  combo.setCallback([](Ptr) {
    BrushClass &b = BrushClassWin;
    if (b.combo.selected >= 0 && b.combo.selected < 5) b.stampScale = STAMP_SCALES[b.combo.selected];
  }, nullptr);
  add(combo);
  button.create(Rectangle(0.01f, -0.37f, 0.2f, -0.32f), u"Default");
  button.setCallback([](Ptr) {
    for (Int i = 0; i < 4; i++) BrushClassWin.sliders[i].setValue(SLIDER_DEFAULTS[i], true);
    BrushClassWin.fromSliders();
  }, nullptr);
  add(button);
  window.create(Rectangle(0.55f, -0.5f, 0.8f, -0.12f), u"Stamp");
  window.barHeight = 0.045f;
  window.hide();
  parent.add(window);
  stampPreview.create(Rectangle(0.01f, -0.24f, 0.24f, -0.01f), ImageRef());
  window.add(stampPreview);
  // The fields only: the editor's view options are read from menus that are not set up yet.
  size = SliderToSize(sliders[0].value);
  speed = SliderToSpeed(sliders[1].value);
  soft = SliderToSoft(sliders[2].value);
  setAngle(sliders[3].value * PI2);
}

void BrushClass::fromSliders() {
  size = SliderToSize(sliders[0].value);
  speed = SliderToSpeed(sliders[1].value);
  soft = SliderToSoft(sliders[2].value);
  setAngle(sliders[3].value * PI2);
  toEditor();
}

void BrushClass::setSize(Flt metres) {
  // The size must stay above 0 because strength divides by it. Larger sizes than the slider allows
  // are kept here while the slider stops at its end.
  size = metres > 0 ? metres : BRUSH_SIZE_MIN;
  if (sliders[0].callback) sliders[0].setValue(SizeToSlider(size), true);
  toEditor();
}

void BrushClass::setShape(Int value) {
  shape = value == 1 ? 1 : 0;
  // A turned square reaches its half side times sqrt(2) along an axis; 1.4143 is rounded slightly
  // up so that the corners stay inside the box.
  areaMargin = shape == 1 ? 1.4143f : 1.0f;
  toEditor();
}

void BrushClass::setAngle(Flt radians) {
  // Stored once here so that strength needs no trigonometry for each sample.
  angleCos = std::cos(radians);
  angleSin = std::sin(radians);
}

void BrushClass::toEditor() {
  WorldEditor &we = WorldEditorObj;
  we.brushShape = shape;
  we.brushRadius = size;
  we.brushShown = !hidden;
  we.updateViewOptions();
}

void BrushClass::setStamp(const Str &name) {
  stampName = name;
  // The stamp is loaded twice: a texture for the preview and a one-channel software copy whose
  // pixels workers can read. A failed import empties that image, and strength ignores a stamp
  // without data.
  if (!stampShow.import(name, -1, IMAGE_2D, -1)) stampShow.del();
  if (!stampSoft.import(name, L8, IMAGE_SOFT, 1)) stampSoft.del();
  stampPreview.setImage(stampShow.is() ? ImageRef::Of(&stampShow) : ImageRef());
}

void BrushClass::hide() {
  Window::hide();
  window.hide();
  // Without a shown outline there is nothing to clear, and updateViewOptions is not called. The
  // base hide must come first, since toEditor reads hidden.
  if (WorldEditorObj.brushShown) toEditor();
}

void BrushClass::show() {
  Window::show();
  if (stampOn) window.show();
  else window.hide();
  toEditor();
}

void BrushClass::update(const GuiContext &c) { Window::update(c); }

void BrushClass::updateCells() {
  const WorldEditor &we = WorldEditorObj;
  const Flt *m = we.cursorMove;
  Flt grow = size * areaMargin;
  // The box round both stroke points, grown by the reach: from (10, 20) to (14, 20) with a circle
  // of 4 m it covers x 6 to 18 and z 16 to 24.
  Rectangle r(Min(m[0], m[2]) - grow, Min(m[1], m[3]) - grow, Max(m[0], m[2]) + grow, Max(m[1], m[3]) + grow);
  cells = we.areaRect(r);
}

// --- strength ---

Bool BrushClass::touchesArea(VecI2 cell) const {
  const WorldEditor &we = WorldEditorObj;
  const Flt *m = we.cursorMove;
  const Flt A = we.areaSize(), grow = size * areaMargin;
  Flt minX = Min(m[0], m[2]) - grow, maxX = Max(m[0], m[2]) + grow;
  Flt minZ = Min(m[1], m[3]) - grow, maxZ = Max(m[1], m[3]) + grow;
  // A box test that includes the borders, because border samples exist in both neighbouring areas
  // and each copy must be visited. It may accept an area where every sample then gets strength 0.
  return maxX >= cell.x * A && minX <= (cell.x + 1) * A && maxZ >= cell.y * A && minZ <= (cell.y + 1) * A;
}

// The result is a product of the falloff from the stroke, a fade at the border of objectCells and,
// if asked for, the stamp. Workers call it for each sample, so it must only read shared state.
Flt BrushClass::strength(const Vec2 &p, Bool useStamp) const {
  const WorldEditor &we = WorldEditorObj;
  const Flt *m = we.cursorMove;
  const Vec2 a(m[0], m[1]), b(m[2], m[3]);
  Flt d;
  if (shape == 1) {
    Vec2 e = b - a, n = a;
    Flt len2 = e.length2();
    // Nearest point of the stroke segment to p. When both cursor points coincide, n stays at a and
    // the division by zero is avoided.
    if (len2 > 0) n = a + e * Clamp(Dot(p - a, e) / len2, 0.0f, 1.0f);
    Vec2 v = n - p;
    v.rotate(angleSin, angleCos);
    // After turning the offset into the square's own axes, the larger component is the distance,
    // so lines of equal strength are squares.
    d = Max(Abs(v.x), Abs(v.y));
  } else {
    d = DistancePointEdge2D(p, a, b);
  }
  if (d > size) return 0;
  // Maps the soft rim to 0..1 and the core inside it to 0. With size 4 and soft 0.5, a distance of
  // 1 gives 0, 3 gives 0.5 and 4 gives 1.
  Flt s = Clamp((d / size - (1 - soft)) / soft, 0.0f, 1.0f);
  Flt r = WyvillFalloff(s);
  const Flt A = we.areaSize();
  const RectangleI &w = we.objectCells;
  // In cell units, e is the distance to the nearest border of objectCells, capped at 1, so the
  // fade takes up the outermost cell. With cells 0 to 3, u = 3.5 is 0.5 from the border at 4.
  // Points outside are held at 0.
  Flt u = p.x / A, t = p.y / A, e = 1;
  e = Min(e, u - Flt(w.min.x));
  e = Min(e, Flt(w.max.x + 1) - u);
  e = Min(e, t - Flt(w.min.y));
  e = Min(e, Flt(w.max.y + 1) - t);
  if (e < 0) e = 0;
  r *= SmoothCubic(e);
  if (useStamp && stampOn && stampSoft.data && r > 0) {
    const Flt W = Flt(stampSoft.w - 1), H = Flt(stampSoft.h - 1);
    if (stampTiled) {
      // Tiling follows the world position, so the pattern stays fixed on the terrain as the brush
      // moves, and the brush angle does not turn it.
      r *= stampSoft.pixelFCubic(W * p.x * stampScale, H * (1 - p.y * stampScale), false);
    } else {
      // A single stamp is centred on the cursor rather than on the stroke segment. The offset in
      // radii, -1..1, is turned and mapped to 0..1, with the vertical axis flipped; offset 0 reads
      // the middle of the image.
      Vec2 q((p.x - we.cursorPos.x) / size, (p.y - we.cursorPos.z) / size);
      q.rotate(angleSin, angleCos);
      r *= stampSoft.pixelFCubic(W * (q.x * 0.5f + 0.5f), H * (1 - (q.y * 0.5f + 0.5f)), true);
    }
  }
  return r;
}

Vec2 SamplePos(VecI2 cell, Int x, Int y, Int res, Flt A) {
  // Samples lie on both borders, hence res - 1 steps, and res must be at least 2. With A = 64 and
  // res = 129 the step is 0.5 m, and sample 128 of cell 1 falls on 128 m, as does sample 0 of cell
  // 2.
  const Flt t = A / Flt(res - 1);
  return Vec2(Flt(cell.x) * A + Flt(x) * t, Flt(cell.y) * A + Flt(y) * t);
}

// --- uploads ---

void TerrainUploads::patch(Area &a) {
  Area *p = &a;
  lock.enter();
  patched.include(p);
  lock.leave();
}

void TerrainUploads::rebuild(Area &a) {
  Area *p = &a;
  lock.enter();
  rebuilt.include(p);
  lock.leave();
}

// The lists hold raw pointers, so an area has to be forgotten before it is destroyed. Walking
// backwards keeps a removal from shifting entries not yet checked.
void TerrainUploads::forget(const Area &a) {
  lock.enter();
  for (Int i = patched.count - 1; i >= 0; i--)
    if (patched[i] == &a) patched.removeAt(i, true);
  for (Int i = rebuilt.count - 1; i >= 0; i--)
    if (rebuilt[i] == &a) rebuilt.removeAt(i, true);
  lock.leave();
}

namespace {

// The geometry's heights into the part's vertex buffer (positions are plain floats in every layout).
void PatchBuffer(MeshPart &p) {
  MeshRender &r = p.render;
  const MeshGeometry &geo = p.geometry;
  const Int at = r.vertexOffset(VTX_POS);
  // Heights can be patched only while the buffer still matches the geometry vertex for vertex;
  // otherwise the buffer is left untouched.
  if (!r.vtx.is() || at < 0 || !geo.vtx.pos || r.vtx.vtxNum != geo.vtx.count) return;
  Byte *data = r.vtx.lock(LOCK_READ_WRITE);
  if (!data) return;
  const Int stride = r.vtx.vtxSize;
  // The extra 4 bytes skip the x coordinate, so only y is written: with stride 32 and positions at
  // offset 0, vertex 2 is written at byte 68.
  for (Int v = 0; v < geo.vtx.count; v++) std::memcpy(data + size_t(v) * size_t(stride) + size_t(at) + 4, &geo.vtx.pos[v].y, 4);
  r.vtx.unlock();
}

} // namespace

void TerrainUploads::flush() {
  lock.enter();
  // The lists are copied and emptied under the lock, then the lock is released, since the display
  // must not be taken while holding it. Workers may list areas again from then on.
  Memc<Area *> heights = patched, meshes = rebuilt;
  patched.clear();
  rebuilt.clear();
  lock.leave();
  if (!heights.count && !meshes.count) return;
  WorldEditor &we = WorldEditorObj;
  if (Display.created()) {
    // One hold of the display for every buffer (taking it makes the context current).
    DisplayLockScope hold;
    for (Int i = 0; i < meshes.count; i++)
      if (AreaHeightmap *hm = meshes[i]->heightmap) hm->makeBuffers();
    for (Int i = 0; i < heights.count; i++) {
      AreaHeightmap *hm = heights[i]->heightmap;
      // An area also listed as rebuilt has just had its buffers made from the current geometry, so
      // patching it would repeat the work.
      if (!hm || meshes.find(heights[i]) >= 0) continue;
      for (Int l = 0; l < hm->mesh.levelCount(); l++) {
        MeshParts &parts = hm->mesh.level(l).parts;
        for (Int k = 0; k < parts.count; k++) PatchBuffer(parts[k]);
      }
    }
  }
  // Patched heights do not affect techniques, so only rebuilt meshes go further. The display hold
  // has ended by here, which keeps the order of the area lock before the display.
  if (!meshes.count) return;
  // The techniques are picked under the display's global hooks, hence the area lock (which comes
  // before DisplayLock).
  we.areaLock.enter();
  DisplayClass::TechHook previous = we.pushTechHooks();
  for (Int i = 0; i < meshes.count; i++)
    if (AreaHeightmap *hm = meshes[i]->heightmap) hm->mesh.pickTechniques();
  // The previous hooks are put back before the area lock is released, because the hooks are
  // global.
  we.popTechHooks(previous);
  we.areaLock.leave();
}

HeightmapBuildWork &BuildWorkOf(Int thread) {
  // Kept between walks: the scratch of a 129 x 129 grid is large to make every time.
  static Memc<HeightmapBuildWork> pool;
  // Growing the pool can move its entries and break references in use, so it must not happen
  // during a parallel walk.
  if (thread >= pool.count) pool.resize(thread + 1);
  return pool[thread];
}

void ReserveBuildWork() {
  const Int threads = Cpu.cores > 0 ? Cpu.cores : 1;
  // Asking for the last index makes all entries at once: 8 cores ask for index 7 and get 8.
  BuildWorkOf(threads - 1);
}

void RebuildAreaTerrain(Area &a, Bool fullRebuild) {
  if (!a.heightmap) return;
  // Uses scratch of its own instead of a pool entry. The caller still has to run flush before the
  // new mesh has buffers.
  HeightmapBuildWork work;
  a.buildMesh(false, fullRebuild, false, work);
  TerrainUploadsList.rebuild(a);
}

} // namespace Edit
} // namespace KV
