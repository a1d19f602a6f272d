// The World Editor object: cells and positions, the area grid, the parallel per-area runner,
// the editing steps and the progress shown by a waiting thread.
#include "edit/world/WorldEditor.h"
#include "edit/world/WorldEditorScreen.h"
#include "gui/Gui.h"
#include "math/Rectangle.h"
#include "misc/Cpu.h"

#include <new>

namespace KV {
namespace Edit {

WorldEditor WorldEditorObj;

namespace {

// The area's memory is the cell's data before the area is built, so that its constructor finds
// itself in the grid and links its neighbours.
void AreaCreate(_Cell &cell, VecI2 pos, Ptr) {
  Ptr mem = ::operator new(sizeof(Area));
  cell.data = mem;
  new (mem) Area(pos);
}

void AreaDelete(_Cell &cell) {
  Area *a = static_cast<Area *>(cell.data);
  if (a) {
    a->~Area();
    ::operator delete(a);
  }
  cell.data = nullptr;
}

} // namespace

WorldEditor::WorldEditor() {
  areas.create = AreaCreate;
  areas.dataDtor = AreaDelete;
  settings.reset();
  settings.world.setAreaSize(64);
  settings.path.setAreaSize(64);
  mode = -1;
  terrainDetail = 255;
  areaDataFactory = nullptr;
}

WorldEditor::~WorldEditor() { del(); }

VecI2 WorldEditor::areaCell(const Vec &pos) const { return settings.world.cell(pos.x, pos.z); }

RectangleI WorldEditor::areaRect(const Rectangle &r) const {
  VecI2 a = settings.world.cell(r.min.x, r.min.y), b = settings.world.cell(r.max.x, r.max.y);
  return RectangleI(a, b);
}

Matrix WorldEditor::areaMatrix(VecI2 cell) const {
  Matrix m;
  m.identity();
  m.pos = Vec(Flt(cell.x), 0, Flt(cell.y));
  m.scale(areaSize());
  return m;
}

Flt WorldEditor::heightAt(const Vec2 &xz, Bool *found) const {
  Area *a = findArea(settings.world.cell(xz.x, xz.y));
  if (!a || !a->heightmap) {
    if (found) *found = false;
    return 0;
  }
  if (found) *found = true;
  return a->heightAt(xz);
}

Area *WorldEditor::findArea(VecI2 cell) const {
  _Cell *c = areas.findCell(cell);
  return c ? static_cast<Area *>(c->data) : nullptr;
}

Area *WorldEditor::getArea(VecI2 cell) {
  _Cell *c = areas.getCell(cell);
  return c ? static_cast<Area *>(c->data) : nullptr;
}

namespace {
struct ParallelCall {
  WorldEditor::AreaFunc func;
  Ptr user;
};
} // namespace

void WorldEditor::forEachAreaParallel(const RectangleI &cells, AreaFunc func, Ptr user, _Memc &threadData) {
  ParallelCall call{func, user};
  if (!Cpu.cores) Cpu.detect(); // all cores, also in a host without the application frame
  Int threads = Cpu.cores > 0 ? Cpu.cores : 1;
  areas.forEachCellInParallelWithData(
      cells,
      [](_Cell &cell, Int thread, Ptr data, Ptr u) {
        ParallelCall &c = *static_cast<ParallelCall *>(u);
        if (cell.data) c.func(*static_cast<Area *>(cell.data), thread, data, c.user);
      },
      &call, threads, threadData);
  threadData.del();
}

void WorldEditor::clearSnapshots() {
  // Each snapshot's destruction clears its area's snapshotTaken.
  snapshots.clear();
  for (Int i = 0; i < globalTypes.count(); i++) globalTypes.elm(i).clearSnapshots();
}

void WorldEditor::setProgress(Flt v) {
  v = v < 0 ? 0 : v > 1 ? 1 : v;
  progress.store(v);
  GuiLockScope lock;
  if (screen) screen->progressBar.setValue(v);
}

void WorldEditor::showProgress(Bool on) {
  GuiLockScope lock;
  if (screen) screen->progress.setHidden(!on);
}

void WorldEditor::setProgress(Int done, Int total) { setProgress(total > 0 ? Flt(done) / Flt(total) : 0.0f); }

void WorldEditor::setProgressText(const Str &text) {
  progressLock.enter();
  progressText = text;
  progressLock.leave();
  progressVersion.fetch_add(1);
  GuiLockScope lock;
  if (screen) screen->progressText.setText(text);
}

Str WorldEditor::getProgressText() const {
  progressLock.enter();
  Str s = progressText;
  progressLock.leave();
  return s;
}

} // namespace Edit
} // namespace KV
