// The height brush: window and modes, noise images, the painting step (measuring, waypoints,
// painting, stitching, finish) and the per-area callbacks.
// Sections: window, noise, callbacks, painting step, finish and stitching.
#include "edit/world/tools/HeightBrush.h"
#include "edit/EditorFrame.h"
#include "edit/world/WorldEditor.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "math/Plane.h"
#include "math/Random.h"
#include "misc/Clock.h"
#include "misc/Cpu.h"
#include "misc/Thread.h"

#include <cmath>

namespace KV {
namespace Edit {

// Turns held mouse buttons into height changes on the areas under the stroke. paintStep() may
// first run MeasureArea() over the cells to find a target height in level, then runs PaintArea(),
// which edits samples and moves the mesh vertices with them. Workers leave their findings in
// changedAreas and grounded under the lock, and the calling thread then moves waypoints and
// objects. The costlier normals or full mesh builds wait for finish(), which runs on some frames
// of a stroke and once painting stops.
HeightBrush HeightBrushWin;

// --- window ---

void HeightBrush::create(GuiObj &parent) {
  const Rectangle &bar = MainMenu.rect;
  // Fallbacks of 1 place the window even when the menu bar has no height or the display no extent
  // yet.
  Flt top = bar.height() > 0 ? bar.min.y : 1.0f, right = Display.extent.x > 0 ? Display.extent.x : 1.0f;
  Window::create(Rectangle(right - 0.24f, top - 0.35f, right, top), u"Height Brush");
  barHeight = 0.045f;
  hide();
  parent.add(*this);
  static CChar *const names[6] = {u"Down / Up", u"Level", u"Flatten", u"Average", u"Soften", u"Noise"};
  static CChar *const tips[6] = {u"Move Terrain Down with LMB and Up with RMB", u"Set Terrain Level with RMB",
                                 u"Flatten Terrain with RMB", u"Average Terrain with RMB", u"Soften Terrain with RMB",
                                 u"Apply Rough Noise with LMB and Soft Noise with RMB"};
  modeTabs.create(names, 6, false);
  modeTabs.setLayout(2);
  Rectangle client(0.01f, -0.35f + 0.045f + 0.01f, 0.24f - 0.01f, -0.01f);
  modeTabs.setRect(client);
  for (Int i = 0; i < 6; i++) modeTabs.tab(i).setDesc(tips[i]);
  modeTabs.setCallback([](Ptr) { HeightBrushWin.selectMode(HeightBrushWin.modeTabs.selected); }, nullptr);
  add(modeTabs);
  makeNoise();
}

void HeightBrush::selectMode(Int index) {
  // An index outside 0 to 5 means no tool and becomes -1, which paintStep() takes as nothing to
  // paint.
  mode = index >= 0 && index < 6 ? index : -1;
  // When the tabs' own callback calls this, the tab already matches, so it is not selected a
  // second time.
  if (modeTabs.tabCount() && modeTabs.selected != mode) modeTabs.select(mode, true);
  if (mode >= 0) SelectTerrainTool(0);
  WorldEditor &we = WorldEditorObj;
  we.toolSelectedState = mode >= 0;
  we.updateViewOptions();
}

// --- noise ---

void HeightBrush::makeNoise() {
  for (Int k = 0; k < 2; k++) {
    Image &n = noise[k];
    n.create(256, 256, 1, I8, IMAGE_SOFT, 1);
    for (Int y = 0; y < 256; y++)
      for (Int x = 0; x < 256; x++) n.pixelF(x, y, Flt(RandomGen.below(256)) / 255.0f);
    // A stronger blur makes the soft image. Blurring draws the values towards their mean, so
    // normalize() has to come after it; PaintArea() reads 0..1 as a push from -1 to 1.
    n.blur(Byte(k == 1 ? 5 : 2), false);
    n.normalize();
  }
}

// --- callbacks ---

namespace {

struct Walk {
  HeightBrush *brush;
  Flt A;
  Vec2 a, b; // the stroke
  Bool affectObjects;
};

// Works on local totals and takes the lock once per area to merge them. Average adds up height
// times strength and the strengths, which paintStep() divides afterwards; Level and Flatten look
// for the height of the sample nearest to the stroke.
void MeasureArea(Area &area, Int, Ptr, Ptr user) {
  Walk &w = *static_cast<Walk *>(user);
  HeightBrush &hb = *w.brush;
  const AreaHeightmap *hm = area.heightmap;
  if (!hm || !hm->height.data || !BrushClassWin.touchesArea(area.xy)) return;
  const Int R = hm->resolution();
  if (hb.mode == HEIGHT_AVERAGE) {
    Flt sum = 0, weight = 0;
    for (Int y = 0; y < R; y++)
      for (Int x = 0; x < R; x++) {
        Flt s = BrushClassWin.strength(SamplePos(area.xy, x, y, R, w.A), false);
        if (s == 0) continue;
        sum += s * hm->h(x, y);
        weight += s;
      }
    hb.lock.enter();
    hb.level += sum;
    hb.levelDist += weight;
    hb.lock.leave();
    return;
  }
  Flt best = -1, height = 0;
  for (Int y = 0; y < R; y++)
    for (Int x = 0; x < R; x++) {
      Flt d = DistancePointEdge2D(SamplePos(area.xy, x, y, R, w.A), w.a, w.b);
      if (best < 0 || d < best) best = d, height = hm->h(x, y);
    }
  hb.lock.enter();
  // A negative levelDist means that no area has reported yet. On equal distances the first area to
  // get the lock keeps its height.
  if (hb.levelDist < 0 || best < hb.levelDist) hb.levelDist = best, hb.level = height;
  hb.lock.leave();
}

// The copy's sample of a neighbour's heightmap; fallback when it has none.
Flt CopySample(const HeightBrush::HeightCopy &copy, VecI2 cell, Int x, Int y, Flt fallback, Bool *found = nullptr) {
  const Flt *h = copy.at(cell);
  if (found) *found = h != nullptr;
  return h ? h[y * copy.res + x] : fallback;
}

// The soften mean of sample (x, y) from the copy taken before the walk.
Flt SoftenMean(const HeightBrush::HeightCopy &copy, VecI2 cell, const Flt *own, Int R, Int x, Int y) {
  const Int n = R - 1;
  const Flt self = own[y * R + x];
  auto side = [&](Int dx, Int dy) -> Flt {
    Int nx = x + dx, ny = y + dy;
    if (nx >= 0 && nx <= n && ny >= 0 && ny <= n) return own[ny * R + nx];
    // One sample beyond the shared border, in the neighbour across it.
    VecI2 c(cell.x + (nx < 0 ? -1 : nx > n ? 1 : 0), cell.y + (ny < 0 ? -1 : ny > n ? 1 : 0));
    // Border samples exist in both areas, so the next one out is the neighbour's second. With 65
    // samples a side, x = 65 becomes 1 in the right area and x = -1 becomes 63 in the left one.
    Int sx = nx < 0 ? n - 1 : nx > n ? 1 : nx, sy = ny < 0 ? n - 1 : ny > n ? 1 : ny;
    Bool found;
    Flt v = CopySample(copy, c, sx, sy, self, &found);
    if (found) return v;
    // A corner sample without that edge neighbour: the diagonal one across the corner.
    Bool cornerRow = dx != 0 && (y == 0 || y == n), cornerCol = dy != 0 && (x == 0 || x == n);
    if (cornerRow) return CopySample(copy, VecI2(c.x, cell.y + (y == 0 ? -1 : 1)), sx, y == 0 ? n : 0, self);
    if (cornerCol) return CopySample(copy, VecI2(cell.x + (x == 0 ? -1 : 1), c.y), x == 0 ? n : 0, sy, self);
    return self;
  };
  return (side(-1, 0) + side(1, 0) + side(0, -1) + side(0, 1)) * 0.25f;
}

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
Int RoundHalfAway(Flt v) { return Int(v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f)); }

// Edits one area's samples and then its vertices. The early returns matter: an area without
// heights or outside the stroke is not marked as changed.
void PaintArea(Area &area, Int, Ptr, Ptr user) {
  Walk &w = *static_cast<Walk *>(user);
  HeightBrush &hb = *w.brush;
  AreaHeightmap *hm = area.heightmap;
  if (!hm || !hm->height.data || !BrushClassWin.touchesArea(area.xy)) return;
  area.setChanged(true);
  hb.lock.enter();
  hb.changedAreas.include(area.xy);
  hb.lock.leave();
  if (w.affectObjects) {
    // Gathered in a local list so the lock is held only for the merge, and before the heights
    // change; paintStep() sets the objects on the new ground after the walk.
    Memc<Obj *> mine;
    for (Int i = 0; i < area.objectList.count; i++)
      if (area.objectList[i] && area.objectList[i]->onGround()) mine.add(area.objectList[i]);
    if (mine.count) {
      hb.lock.enter();
      for (Int i = 0; i < mine.count; i++) hb.grounded.include(mine[i]);
      hb.lock.leave();
    }
  }
  const Int R = hm->resolution(), n = R - 1;
  const Flt A = w.A;
  Flt P = BrushClassWin.speed;
  // With both buttons held, the left one decides here and the ground goes down, while the noise
  // image below follows the right one.
  if (hb.mode == HEIGHT_DOWN_UP && hb.leftOn) P = -P;
  const Image &noise = hb.noise[hb.rightOn ? 1 : 0];
  // k is the number of noise pixels per height sample, at most 1. An area size of 16 with n = 64
  // gives 0.5, so one pixel spans two samples.
  const Flt k = Min(1.0f, 2 * A / Flt(n));
  auto wrap = [](Int v) { return ((v % 256) + 256) % 256; };
  // The cell's offset lets the noise run on across areas. With n = 64 and k = 1, cell 1 starts at
  // pixel 64, where cell 0 ends. wrap() adds 256 because % keeps the sign in C++: cell -1 gives
  // -64 and then 192.
  const Int ox = wrap(RoundHalfAway(Flt(n) * Flt(area.xy.x) * k)), oy = wrap(RoundHalfAway(Flt(n) * Flt(area.xy.y) * k));
  const Flt *own = hb.mode == HEIGHT_SOFTEN ? hb.softenCopy.at(area.xy) : nullptr;
  // No copy exists for an area whose resolution differs from the one the copy was taken at, so
  // Soften leaves its heights alone.
  if (hb.mode == HEIGHT_SOFTEN && !own) return;
  Bool any = false;
  for (Int y = 0; y < R; y++)
    for (Int x = 0; x < R; x++) {
      Flt s = BrushClassWin.strength(SamplePos(area.xy, x, y, R, A), true);
      if (s == 0) continue;
      any = true;
      Flt &h = hm->h(x, y);
      switch (hb.mode) {
        case HEIGHT_DOWN_UP: h += s * P; break;
        case HEIGHT_LEVEL:
        case HEIGHT_AVERAGE: ApproachExp(h, hb.level, 1 - s * 0.5f, P); break;
        // The step towards the level is capped at P before the strength scales it: from 7 towards
        // 10 with P = 1 and s = 0.5, the height becomes 7.5, and it can't overshoot for strengths
        // up to 1.
        case HEIGHT_FLATTEN: h += Clamp(hb.level - h, -P, P) * s; break;
        case HEIGHT_SOFTEN: {
          Flt m = SoftenMean(hb.softenCopy, area.xy, own, R, x, y);
          // The distance to the mean shrinks by a power of the speed. A height of 10 with mean 6,
          // s = 1 and P = 2 keeps a quarter of the 4 between them and becomes 7.
          h = m + (own[y * R + x] - m) * std::pow(1 - 0.5f * s, P);
          break;
        }
        case HEIGHT_NOISE: {
          Flt u = Flt(x) * k + Flt(ox), v = Flt(y) * k + Flt(oy);
          // Wrapping: the image is sampled from inside its repeated range.
          u = std::fmod(u, 256.0f), v = std::fmod(v, 256.0f);
          // Below a scale of about 1 the image is magnified, and cubic sampling avoids visible
          // facets between its pixels.
          Flt nv = k < 0.999965f ? noise.pixelFCubic(u, v, false) : noise.pixelFLinear(u, v, false);
          // A noise value of 0.5 changes nothing; 0.75 with s = 1 and P = 2 raises the ground by
          // 1.
          h += (2 * nv - 1) * s * P;
          break;
        }
        default: break;
      }
    }
  if (!any) return;
  // The geometry follows at once; its buffers are written by the Gui thread.
  for (Int l = 0; l < hm->mesh.levelCount(); l++) {
    MeshParts &parts = hm->mesh.level(l).parts;
    for (Int i = 0; i < parts.count; i++) {
      MeshGeometry &geo = parts[i].geometry;
      if (!geo.vtx.pos) continue;
      for (Int v = 0; v < geo.vtx.count; v++) {
        Vec &p = geo.vtx.pos[v];
        // Vertex x and z run from 0 to 1 over the area, so with n = 64 a vertex at 0.25 takes
        // sample 16. Looking the sample up by position serves the coarser levels too, whose
        // vertices skip samples.
        Int r = Clamp(RoundHalfAway(p.z * Flt(n)), 0, n), c = Clamp(RoundHalfAway(p.x * Flt(n)), 0, n);
        p.y = hm->h(c, r);
      }
    }
  }
  TerrainUploadsList.patch(area);
}

// Completes what painting left stale: either the whole mesh is built again or just the normals and
// the bounding box are renewed. Both ways end in a rebuild upload, as patch() was asked for during
// the stroke.
void FinishArea(Area &area, Int thread, Ptr, Ptr) {
  if (!area.heightmap) return;
  WorldEditor &we = WorldEditorObj;
  if (we.fullRebuild) {
    area.buildMesh(false, true, false, BuildWorkOf(thread));
  } else {
    area.heightmap->updateNormals(we.terrainDetail, area.neighbours(), false);
    area.updateBox();
  }
  TerrainUploadsList.rebuild(area);
}

} // namespace

// Cells are stored row by row: for a range from (4, 7) to (6, 9), cell (5, 8) has index 1 * 3 + 1
// = 4. Valid only while the copy is filled, since paintStep() empties heights but leaves the range
// as it was.
const Flt *HeightBrush::HeightCopy::at(VecI2 c) const {
  if (c.x < cells.min.x || c.x > cells.max.x || c.y < cells.min.y || c.y > cells.max.y) return nullptr;
  const std::vector<Flt> &h = heights[size_t((c.y - cells.min.y) * (cells.max.x - cells.min.x + 1) + c.x - cells.min.x)];
  return h.empty() ? nullptr : h.data();
}

// --- painting step ---

void HeightBrush::update(const GuiContext &c) {
  Window::update(c);
  if (WorldEditorObj.mode == 0) paintStep();
}

void HeightBrush::paintStep() {
  WorldEditor &we = WorldEditorObj;
  BrushClass &brush = BrushClassWin;
  leftOn = (Mouse.buttons[0] & BUTTON_ON) != 0;
  rightOn = (Mouse.buttons[1] & BUTTON_ON) != 0;
  leftPushed = (Mouse.buttons[0] & BUTTON_PUSHED) != 0;
  rightPushed = (Mouse.buttons[1] & BUTTON_PUSHED) != 0;
  altOn = Keyboard.alt;
  Bool painted = false;
  if (!hidden && we.cursorValid && we.cursorHit && mode >= 0 && (leftOn || rightOn)) {
    // Pressing the second button while the first is held doesn't count as a new stroke.
    const Bool pushed = (leftPushed && !rightOn) || (rightPushed && !leftOn);
    // Strokes that follow within half a second of the last painting keep adding to the same
    // snapshots.
    if (pushed && Clock.appTime - lastPaintTime > 0.5f) we.clearSnapshots();
    if (!altOn) {
      painted = true;
      brush.updateCells();
      Walk w{this, we.areaSize(), Vec2(we.cursorMove[0], we.cursorMove[1]), Vec2(we.cursorMove[2], we.cursorMove[3]),
             we.menuOn(u"Heightmap/Affect Objects", false)};
      Memc<Byte> none;
      // Level and Flatten measure on the press only and hold that height for the stroke, whereas
      // Average measures again at each step because its target moves with the ground.
      if ((mode == HEIGHT_LEVEL || mode == HEIGHT_FLATTEN) && (leftPushed || rightPushed)) {
        level = 0, levelDist = -1;
        we.forEachAreaParallel(brush.cells, MeasureArea, &w, none);
      } else if (mode == HEIGHT_AVERAGE) {
        level = 0, levelDist = 0;
        we.forEachAreaParallel(brush.cells, MeasureArea, &w, none);
        // Without any strength under the brush there is no mean, and the level falls back to 0
        // instead of dividing by zero.
        level = levelDist != 0 ? level / levelDist : 0;
      }
      if (we.menuOn(u"Heightmap/Affect Waypoints", false)) {
        for (Int i = 0; i < we.waypointList.count; i++) {
          Waypoint *wp = we.waypointList[i];
          const RectangleI &c = wp->cells;
          if (c.max.x < brush.cells.min.x || c.min.x > brush.cells.max.x || c.max.y < brush.cells.min.y ||
              c.min.y > brush.cells.max.y)
            continue;
          Bool any = false;
          for (Int p = 0; p < wp->waypoint.points.count; p++) {
            const Vec &pos = wp->waypoint.points[p].pos;
            Bool found;
            // Has to run before the paint walk, as it asks which points lie on the old ground. A
            // point at 12.05 over ground at 12 is carried along; one at 12.3 stays where it is.
            Flt ground = we.heightAt(Vec2(pos.x, pos.z), &found);
            if (found && Abs(pos.y - ground) <= 0.1f) waypointPoints.add(WaypointPoint{wp, p}), any = true;
          }
          if (any) {
            wp->moved = false;
            waypoints.add(wp);
          }
        }
      }
      if (mode == HEIGHT_SOFTEN) {
        // One cell wider than the brush on each side, because SoftenMean() reads across the
        // borders of the outermost areas.
        RectangleI r(brush.cells.min.x - 1, brush.cells.min.y - 1, brush.cells.max.x + 1, brush.cells.max.y + 1);
        softenCopy.cells = r;
        softenCopy.res = 0;
        softenCopy.heights.assign(size_t((r.max.x - r.min.x + 1) * (r.max.y - r.min.y + 1)), std::vector<Flt>());
        for (Int y = r.min.y; y <= r.max.y; y++)
          for (Int x = r.min.x; x <= r.max.x; x++) {
            Area *a = we.findArea(VecI2(x, y));
            if (!a || !a->heightmap || !a->heightmap->height.data) continue;
            const Int R = a->heightmap->resolution();
            if (softenCopy.res && R != softenCopy.res) continue; // areas of another resolution are no neighbours
            // The first area found fixes the resolution of the whole copy.
            softenCopy.res = R;
            std::vector<Flt> &h = softenCopy.heights[size_t((y - r.min.y) * (r.max.x - r.min.x + 1) + x - r.min.x)];
            h.resize(size_t(R * R));
            for (Int j = 0; j < R; j++)
              for (Int i = 0; i < R; i++) h[size_t(j * R + i)] = a->heightmap->h(i, j);
          }
      }
      we.forEachAreaParallel(brush.cells, PaintArea, &w, none);
      softenCopy.heights.clear();
      // What the workers found, on this thread: waypoints and objects onto the new ground.
      for (Int i = 0; i < waypointPoints.count; i++) {
        WaypointPoint &wp = waypointPoints[i];
        Vec &pos = wp.waypoint->waypoint.points[wp.point].pos;
        Flt ground = we.heightAt(Vec2(pos.x, pos.z));
        if (Equal(ground, pos.y)) continue;
        // The snapshot comes before the position is written, so it sees the waypoint as it was;
        // moved keeps further points of the same waypoint from repeating it.
        if (!wp.waypoint->moved) wp.waypoint->snapshot();
        wp.waypoint->moved = true;
        pos.y = ground;
      }
      for (Int i = 0; i < waypoints.count; i++)
        if (waypoints[i]->moved) waypoints[i]->changed();
      waypoints.clear();
      waypointPoints.clear();
      for (Int i = 0; i < grounded.count; i++) {
        Obj &o = *grounded[i];
        Vec p = o.params.matrix.pos;
        if (o.area) p.y = o.area->heightAt(Vec2(p.x, p.z));
        o.params.matrix.pos = p;
        o.changed(true);
      }
      grounded.clear();
      // While painting goes on, the costly refresh runs on one frame in eight; the frames between
      // rely on the patched vertex heights.
      if ((Clock.frames & 7) == 0) finish();
      stitch();
    }
  }
  // Catches what the last steps left once the button is released, the cursor leaves the terrain or
  // Alt is held.
  if (!painted && changedAreas.count) finish();
  if (painted) lastPaintTime = Clock.appTime;
  TerrainUploadsList.flush();
}

// --- finish and stitching ---

void HeightBrush::finish() {
  if (!changedAreas.count) return;
  _Memb list(UInt(sizeof(Area *)), 32);
  // Cells are looked up again here, and one whose area is no longer loaded drops out.
  for (Int i = 0; i < changedAreas.count; i++)
    if (Area *a = WorldEditorObj.findArea(changedAreas[i])) *static_cast<Area **>(list.New()) = a;
  Memc<Byte> work; // the scratch is BuildWorkOf's
  ReserveBuildWork();
  if (!Cpu.cores) Cpu.detect();
  RunOnMembThreadsWithData(
      list, [](Ptr item, Int thread, Ptr, Ptr) { FinishArea(*static_cast<Area *>(item), thread, nullptr, nullptr); },
      nullptr, Cpu.cores > 0 ? Cpu.cores : 1, work);
  changedAreas.clear();
}

// Overwrites the border samples of a changed area with its neighbours' values, in a fixed order
// where later copies win. At 65 samples a side, corner (64, 0) first takes the lower area's value
// and then the right one's; corner (0, 64) ends with the diagonal area's, if there is one. Runs
// area by area, so a later area reads borders already settled by earlier ones.
void HeightBrush::stitch() {
  for (Int i = 0; i < changedAreas.count; i++) {
    Area *found = WorldEditorObj.findArea(changedAreas[i]);
    if (!found) continue;
    Area &a = *found;
    AreaHeightmap *hm = a.heightmap;
    if (!hm || !hm->height.data) continue;
    const Int R = hm->resolution(), n = R - 1;
    // A neighbour counts only at the same resolution, since samples are matched one to one.
    auto same = [R](const Area *o) { return o && o->heightmap && o->heightmap->height.data && o->heightmap->resolution() == R ? o->heightmap : nullptr; };
    Bool moved = false;
    auto set = [&](Int x, Int y, Flt v) {
      Flt &h = hm->h(x, y);
      if (h != v) h = v, moved = true;
    };
    if (const AreaHeightmap *d = same(a.down))
      for (Int c = 1; c <= n; c++) set(c, 0, d->h(c, n));
    if (const AreaHeightmap *u = same(a.up))
      for (Int c = 1; c <= n; c++) set(c, n, u->h(c, 0));
    if (const AreaHeightmap *l = same(a.left))
      for (Int r = 0; r <= n; r++) set(0, r, l->h(n, r));
    if (const AreaHeightmap *r = same(a.right))
      for (Int y = 0; y <= n; y++) set(n, y, r->h(0, y));
    if (const AreaHeightmap *lu = same(a.leftUp)) set(0, n, lu->h(n, 0));
    if (!moved) continue;
    // The geometry's border vertices follow the stitched samples.
    for (Int l = 0; l < hm->mesh.levelCount(); l++) {
      MeshParts &parts = hm->mesh.level(l).parts;
      for (Int k = 0; k < parts.count; k++) {
        MeshGeometry &geo = parts[k].geometry;
        if (!geo.vtx.pos) continue;
        for (Int v = 0; v < geo.vtx.count; v++) {
          Vec &p = geo.vtx.pos[v];
          Int r = Clamp(RoundHalfAway(p.z * Flt(n)), 0, n), c = Clamp(RoundHalfAway(p.x * Flt(n)), 0, n);
          // Only border samples were copied, so inner vertices already have the right height.
          if (r == 0 || r == n || c == 0 || c == n) p.y = hm->h(c, r);
        }
      }
    }
    TerrainUploadsList.patch(a);
  }
}

} // namespace Edit
} // namespace KV
