// The World Editor's objects: their area-file record, their filing into areas, placement helpers
// and the World Editor's selection.
#include "edit/world/EditObj.h"
#include "edit/world/WorldEditor.h"
#include "graphics/Display.h"
#include "math/Box.h"
#include "math/Plane.h"
#include "math/Random.h"
#include "math/Rectangle.h"
#include "misc/File.h"

#include <cmath>

namespace KV {
namespace Edit {

namespace {

// A NaN or infinite coordinate fails here, so a damaged record is refused before its position is
// used to pick an area cell.
Bool FiniteVec(const Vec &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
Bool FiniteMatrix(const Matrix &m) { return FiniteVec(m.x) && FiniteVec(m.y) && FiniteVec(m.z) && FiniteVec(m.pos); }

template <typename T> void RemoveValue(Memc<T> &list, const T &v) {
  Int i = list.find(v);
  if (i >= 0) list.removeAt(i, false);
}
// Together with RemoveValue this keeps the pointer lists as sets: adding twice leaves one entry,
// and removing an absent value does nothing.
template <typename T> void IncludeValue(Memc<T> &list, const T &v) {
  if (list.find(v) < 0) list.add(v);
}

} // namespace

Obj::Obj() { id.generate(); }

// The removal hook runs first, while the object is still whole; then every list that points at it
// lets go. Inside an open change selectionEnded is left to the outermost endChange.
Obj::~Obj() {
  WorldEditor &we = WorldEditorObj;
  Obj *self = this;
  Bool wasSelected = selected;
  if (we.objectHooks.objectRemoved) we.objectHooks.objectRemoved(*this);
  RemoveValue(we.selection, self);
  RemoveValue(we.pendingObjects, self);
  detach(false);
  delete classObj;
  classObj = nullptr;
  if (wasSelected && we.objectHooks.selectionEnded && !we.changeDepth) we.objectHooks.selectionEnded();
}

void Obj::save(File &f) const {
  f.putVarUInt(0);
  f.put(id.b, 16);
  params.saveData(f);
}

// A record that fails is not filed: the caller drops it.
Bool Obj::load(File &f) {
  UInt version;
  if (!f.getVarUInt(version) || version != 0) return false;
  UID stored;
  if (!f.get(stored.b, 16)) return false;
  if (!params.loadData(f) || !FiniteMatrix(params.matrix)) {
    params.del();
    return false;
  }
  // Taken over only after the whole record has parsed. The position must already be in params,
  // because attach picks the area from it.
  id = stored;
  attach(false);
  createClass();
  updateVisible();
  return true;
}

// This record holds no UID, so the object keeps the one its constructor generated.
Bool Obj::loadOld(File &f) {
  if (!params.loadData(f) || !FiniteMatrix(params.matrix)) {
    params.del();
    return false;
  }
  attach(false);
  createClass();
  updateVisible();
  return true;
}

// Files the object under the cell of its stored position. Where no area is found it returns with
// area unchanged, which is null after a detach, so callers must allow for an object without an
// area.
void Obj::attach(Bool snapshot) {
  WorldEditor &we = WorldEditorObj;
  Area *a = we.getArea(we.areaCell(params.matrix.pos));
  if (!a) return;
  // An edit files the object into the area's content: a cell not loaded yet is read first, so
  // that its snapshot and its next save hold what its file held, and unloading it after the
  // snapshot can't take the objects filed there since.
  if (snapshot && !a->loaded) a->loadData();
  if (snapshot) a->setChanged(true);
  Obj *self = this;
  IncludeValue(a->objectList, self);
  area = a;
}

// setChanged comes before the removal, so a snapshot it takes still lists the object. The position
// isn't read, so it may already have been changed.
void Obj::detach(Bool snapshot) {
  if (area) {
    Obj *self = this;
    Int i = area->objectList.find(self);
    if (i >= 0) {
      area->setChanged(snapshot);
      area->objectList.removeAt(i, false);
    }
  }
  area = nullptr;
}

// Replaces the editor class object, so pointers to the old one end here. The table is indexed by
// the row ObjTypeFind gives; an unknown type or an empty row leaves classObj null.
void Obj::createClass() {
  delete classObj;
  classObj = nullptr;
  const Memc<ObjClass::Create> &table = WorldEditorObj.classTable;
  if (!table.count) return; // nothing registered: no type look-up needed
  Int row = ObjTypeFind(params.type);
  if (row >= 0 && row < table.count && table[row]) table[row](classObj);
  if (classObj) classObj->setup(*this);
}

// The grass range test comes first and wins over the type's menu state. An object without a type
// is otherwise shown, as is any object while no typeShown hook is set.
void Obj::updateVisible() {
  if (params.int1 == 3 && Display.settings.grassRange <= 0.0002f)
    visible = false;
  else if (!params.type.length())
    visible = true;
  else {
    Bool (*shown)(const Str &) = WorldEditorObj.objectHooks.typeShown;
    visible = !shown || shown(params.type);
  }
}

// To be called after params were edited directly. If the position now lies in another cell, or the
// object has no area, it is filed anew; otherwise its area is only marked.
void Obj::changed(Bool refreshWindows) {
  params.sortParams();
  createClass();
  updateVisible();
  WorldEditor &we = WorldEditorObj;
  VecI2 cell = we.areaCell(params.matrix.pos);
  if (area && area->xy == cell)
    area->setChanged(false);
  else {
    detach(false);
    attach(true);
  }
  if (we.objectHooks.objectChanged) we.objectHooks.objectChanged(*this, refreshWindows);
}

// The old area is snapshotted before the position changes. On a cell change the new position must
// be written before attach, which reads it; changed then finds the cell matching and only marks
// the area.
void Obj::setPos(const Vec &p) {
  snapshotArea();
  WorldEditor &we = WorldEditorObj;
  if (area && we.areaCell(p) == area->xy)
    params.matrix.pos = p;
  else {
    detach(true);
    params.matrix.pos = p;
    attach(true);
  }
  changed(true);
}

void Obj::setOrient(const Matrix3x3 &m) {
  snapshotArea();
  params.matrix.orn() = m;
  changed(true);
}

Vec Obj::pos() const {
  const Vec *offset = WorldEditorObj.objectHooks.moveOffset;
  return selected && offset ? params.matrix.pos + *offset : params.matrix.pos;
}

Matrix Obj::matrix() const {
  Matrix m = params.alignedMatrix();
  const Vec *offset = WorldEditorObj.objectHooks.moveOffset;
  if (selected && offset) m.pos += *offset;
  return m;
}

Bool Obj::onGround() const {
  if (!area) return false;
  const Vec &p = params.matrix.pos;
  return Abs(p.y - area->heightAt(Vec2(p.x, p.z))) <= 0.1f;
}

void Obj::snapshotArea() {
  if (area) area->snapshot();
}

// Turns the chosen axis (0 x, 1 y, 2 z, -1 the closest) onto the ground normal. The whole
// orientation is rotated, so scale is kept; an object off the ground or without an area is left
// alone.
void Obj::alignToTerrain(Int axis) {
  if (!onGround()) return;
  const Matrix &m = params.matrix;
  Flt longest = Max(m.x.length(), Max(m.y.length(), m.z.length()));
  Vec at = params.matrix.pos;
  const Vec *offset = WorldEditorObj.objectHooks.moveOffset;
  if (selected && offset) at.x += offset->x, at.z += offset->z;
  Vec n = area->normalAtPos(at, 0.25f * longest);
  if (axis == -1) axis = ClosestAxis(n, m);
  Vec a = axis == 0 ? m.x : axis == 1 ? m.y : m.z;
  a.normalize();
  Flt d = Dot(a, n);
  // Rounding can push the dot product just past 1 or -1, where acos gives NaN; the comparison
  // below would then fail and skip even a half turn.
  d = d > 1 ? 1 : d < -1 ? -1 : d;
  Matrix3x3 orn = m.orn();
  if (std::acos(d) > 0.000035f) {
    Matrix3x3 r, out;
    r.setRotateTowards(a, n, 1, 0);
    orn.mul(r, out);
    orn = out;
  }
  setOrient(orn);
}

// Compares ratios, so size itself doesn't matter: lengths 2, 2, 2 give 1 and 1 and pass, while 2,
// 2, 4 give 1 and 0.5 and fail.
Bool UniformScale(const Matrix3x3 &m) {
  Flt x = m.x.length();
  return Equal(x / m.y.length(), 1) && Equal(x / m.z.length(), 1);
}

// Signs are ignored, so an axis pointing the opposite way counts as close. x must win strictly:
// for an unrotated matrix, direction (1, 1, 0) ties x with y and returns 1.
Int ClosestAxis(const Vec &dir, const Matrix3x3 &m) {
  Vec x = m.x, y = m.y, z = m.z;
  x.normalize();
  y.normalize();
  z.normalize();
  Flt a = Abs(Dot(dir, x)), b = Abs(Dot(dir, y)), c = Abs(Dot(dir, z));
  if (a > b && a > c) return 0;
  return b > c ? 1 : 2;
}

// Gives the union of the mesh's and the body's boxes, or whichever exists. On false, out is
// untouched.
Bool ObjectBox(const MeshRef &mesh, const PhysBodyRef &phys, Box &out) {
  Bool have = false;
  if (mesh && mesh->parts.count > 0) {
    out = mesh->box;
    have = true;
  }
  Box b;
  if (phys && phys->getBox(b)) {
    if (have)
      out.include(b);
    else
      out = b;
    have = true;
  }
  return have;
}

// --- the World Editor's selection ---

namespace {
// An object without an area counts as outside.
Bool InsideLoaded(const Obj &o) { return o.area && Cuts(o.area->xy, WorldEditorObj.loadedCells); }
} // namespace

static void ApplyPendingMove(WorldEditor &we) {
  if (we.objectHooks.applyMove) we.objectHooks.applyMove();
}

void WorldEditor::setSelected(Obj *obj, Bool on) {
  if (!obj || obj->selected == on) return;
  obj->selected = on;
  // Applied before the list changes, while the selection still holds the members the move was made
  // for. The caller brackets this method with changeDepth and endChange, which handles the pending
  // list.
  ApplyPendingMove(*this);
  if (on)
    IncludeValue(selection, obj);
  else
    RemoveValue(selection, obj);
  if (on || InsideLoaded(*obj))
    RemoveValue(pendingObjects, obj);
  else
    IncludeValue(pendingObjects, obj);
}

void WorldEditor::deselectAll() {
  changeDepth++;
  for (Int i = selection.count - 1; i >= 0; i--) {
    Obj *o = selection[i];
    o->selected = false;
    ApplyPendingMove(*this);
    // The move may have changed the selection's order, never its members.
    if (i >= selection.count || selection[i] != o) i = selection.find(o);
    selection.removeAt(i, false);
    if (InsideLoaded(*o))
      RemoveValue(pendingObjects, o);
    else
      IncludeValue(pendingObjects, o);
  }
  endChange();
}

void WorldEditor::select(Obj *obj) {
  if (!obj) return;
  changeDepth++;
  if (!obj->selected) {
    obj->selected = true;
    ApplyPendingMove(*this);
    selection.add(obj); // not selected before: not in the list (the invariant)
    RemoveValue(pendingObjects, obj);
  }
  endChange();
}

// The outer change matters when obj is already selected but outside the loaded cells: deselectAll
// puts it on the pending list, and select takes it off before endChange could unload its area.
void WorldEditor::selectOnly(Obj *obj) {
  changeDepth++;
  deselectAll();
  select(obj);
  endChange();
}

// Only the outermost call acts. Deselected objects outside the loaded cells are released area by
// area: with pending objects in areas A, B, A, the first pass removes both of A's and saves A
// once, the second handles B. Entries without an area are just dropped.
void WorldEditor::endChange() {
  if (changeDepth > 0) changeDepth--;
  if (changeDepth) return;
  while (pendingObjects.count) {
    Area *a = pendingObjects[pendingObjects.count - 1]->area;
    Int removed = 0;
    for (Int i = pendingObjects.count - 1; i >= 0; i--)
      if (pendingObjects[i]->area == a) {
        pendingObjects.removeAt(i, false);
        removed++;
      }
    if (a && removed) {
      // Read before saving, so that the file keeps the content it already had.
      a->loadData();
      a->save();
      a->unload(false);
    }
  }
  if (objectHooks.selectionEnded) objectHooks.selectionEnded();
}

// The source is the first available of src, the object brush, the insertSource hook and copies of
// the selection. Grid alignment affects only the copies.
void WorldEditor::insertObject(const Vec &pos, const ObjectParams *src, Bool randomAngle, Bool gridAlign, Bool normalAlign) {
  clearSnapshots();
  gridAlign = gridAlign && gridStepH > 0;
  // The object brush, shown, inserts one of its list's objects itself.
  if (!src && objectBrushInsert && objectBrushInsert(pos, randomAngle, normalAlign)) {
    if (objectHooks.listChanged) objectHooks.listChanged();
    return;
  }
  ObjectParams picked;
  Int source = src ? 0 : objectHooks.insertSource ? objectHooks.insertSource(picked) : 0;
  if (src || source) {
    // The terrain axis: y, or for the properties window's parameters beside a selection the
    // first selected object's axis nearest to its ground's normal.
    Int axis = 1;
    if (source == 2 && selection.count) {
      const Obj &first = *selection[0];
      const Matrix &m = first.params.matrix;
      Flt longest = Max(m.x.length(), Max(m.y.length(), m.z.length()));
      if (first.area) axis = ClosestAxis(first.area->normalAtPos(first.pos(), 0.25f * longest), m.orn());
    }
    Obj &o = newObject();
    o.params = src ? *src : picked;
    o.params.matrix.pos = pos;
    if (randomAngle) o.params.matrix.orn().rotateY(RandomGen.upTo(PI2));
    // Attached after the position is set, and before aligning, which needs the area for its ground
    // height and normal.
    o.attach(true);
    o.createClass();
    if (normalAlign) o.alignToTerrain(axis);
    selectOnly(&o);
  } else if (selection.count) {
    // Copies of the selection: the group's centre goes to pos, the layout kept.
    changeDepth++;
    // A copy, because selecting the new objects below changes the selection itself.
    Memc<Obj *> sources = selection;
    Vec c(0, 0, 0);
    for (Int i = 0; i < sources.count; i++) c += sources[i]->pos();
    c /= Flt(sources.count);
    Matrix group;
    group.identity();
    group.pos = -c;
    if (randomAngle) group.rotateY(RandomGen.upTo(PI2));
    group.pos += pos;
    // Snaps the group's shift, not each object. Unrotated, with centre x 10.3, pos x 50 and step
    // 1, the shift 39.7 becomes 40, so an object at 12 lands on 52 and objects on the grid stay on
    // it.
    if (gridAlign) {
      group.pos.x = AlignRound(group.pos.x, gridStepH);
      group.pos.z = AlignRound(group.pos.z, gridStepH);
    }
    for (Int i = sources.count - 1; i >= 0; i--) {
      Obj &o = newObject();
      o.params = sources[i]->params;
      Matrix m = sources[i]->params.matrix;
      m.pos = sources[i]->pos(); // the pending move included, as in the centre
      o.params.matrix = m * group;
      o.attach(true);
      o.createClass();
      select(&o);
    }
    // These nested ends release nothing; the enclosing change does so once, after all the
    // originals are deselected.
    for (Int i = 0; i < sources.count; i++) {
      changeDepth++;
      setSelected(sources[i], false);
      endChange();
    }
    endChange();
  }
  if (objectHooks.listChanged) objectHooks.listChanged();
}

Obj &WorldEditor::newObject() { return objects.add(); }

// The destructor detaches without a snapshot, so a caller that needs one calls detach(true) first.
void WorldEditor::removeObject(Obj &obj) { objects.removeElm(&obj); }

} // namespace Edit
} // namespace KV
