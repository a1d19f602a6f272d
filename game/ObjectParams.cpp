// ObjectParams: copies and comparison, the setters and inheritance, lookups, the aligned matrix,
// the set bodies of every version, the "OBJ" file, the stores, object types.
#include "game/ObjectParams.h"

#include "game/World.h"
#include "math/Ball.h"
#include "math/Box.h"
#include "mesh/Skeleton.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "misc/Sort.h"
#include "misc/Text.h"

#include <cstring>

namespace KV {

Bool GetFixedText8(File &f, Int size, Str &out); // Param.cpp

static const Byte MAGIC_OBJ[4] = {'O', 'B', 'J', 0};

Enum *ObjTypeEnum = nullptr;

ResourceStoreOf<ObjectParams> ObjectParamsStore(64, [](ObjectParams &p, ResourceElm &elm) { return p.load(elm.name); });

void ObjectParamsStoreClear() { ObjectParamsStore.del(); }
void EnumStoreClear() {
  ObjTypeEnum = nullptr; // held from the store
  EnumStore.del();
}

// --- copies and comparison ---
ObjectParams &ObjectParams::operator=(const ObjectParams &src) {
  if (this == &src) return *this;
  del();
  matrix = src.matrix;
  type = src.type;
  overrideFlags = src.overrideFlags;
  align = src.align;
  int1 = src.int1;
  int2 = src.int2;
  base = src.base;
  mesh = src.mesh;
  material = src.material;
  phys = src.phys;
  params = src.params;
  subObjects = src.subObjects;
  return *this;
}

Bool ObjectParams::operator==(const ObjectParams &o) const {
  if (CompareText(type.text(), o.type.text()) || overrideFlags != o.overrideFlags || align != o.align || int1 != o.int1 ||
      int2 != o.int2 || base.resource() != o.base.resource() || mesh.resource() != o.mesh.resource() ||
      material.resource() != o.material.resource() || phys.resource() != o.phys.resource() ||
      params.count != o.params.count || subObjects.count != o.subObjects.count)
    return false;
  for (Int i = params.count - 1; i >= 0; i--)
    if (ParamCompare(params[i], o.params[i])) return false;
  for (Int i = subObjects.count - 1; i >= 0; i--)
    if (subObjects[i] != o.subObjects[i]) return false;
  return true;
}

ObjectParams &ObjectParams::del() {
  params.del();
  subObjects.del();
  overrideFlags = 0;
  int1 = int2 = 0;
  align = 12;
  type.del();
  matrix.identity();
  base.clear();
  mesh.clear();
  material.clear();
  phys.clear();
  return *this;
}

// --- setters and inheritance ---
// An axis too short to normalise in single precision (or not finite): normalising it would give
// another matrix each time it is loaded again.
static Bool DegenerateAxes(const Matrix &m) {
  for (const Vec *a : {&m.x, &m.y, &m.z}) {
    const Flt l2 = a->length2();
    if (!(l2 > 1e-30f) || !(l2 < 1e30f)) return true;
  }
  return false;
}

// An axis already of the length within single precision keeps its bits: normalising it again
// would move its last bits, and a set would not load back the same.
static void SetAxisLength(Vec &axis, Flt length) {
  if (Abs(axis.length() - length) > length * 1e-6f) axis.setLength(length);
}

static void SetAxisLengths(Matrix &m, Flt x, Flt y, Flt z) {
  SetAxisLength(m.x, x);
  SetAxisLength(m.y, y);
  SetAxisLength(m.z, z);
}

ObjectParams &ObjectParams::setAlign(Bool override, Int x, Int y, Int z) {
  if (!override) {
    overrideFlags &= ~OBJ_OVR_ALIGN;
    return updateBase();
  }
  align = Byte((x & 3) | (y & 3) << 2 | (z & 3) << 4);
  overrideFlags |= OBJ_OVR_ALIGN;
  return *this;
}

ObjectParams &ObjectParams::setType(Bool override, const Str &t) {
  if (!override) {
    overrideFlags &= ~OBJ_OVR_TYPE;
    return updateBase();
  }
  type = t;
  overrideFlags |= OBJ_OVR_TYPE;
  return *this;
}

ObjectParams &ObjectParams::setMesh(Bool override, const MeshRef &m) {
  if (!override) {
    overrideFlags &= ~OBJ_OVR_MESH;
    return updateBase();
  }
  mesh = m;
  overrideFlags |= OBJ_OVR_MESH;
  return *this;
}

ObjectParams &ObjectParams::setMaterial(Bool override, const MaterialRef &m) {
  if (!override) {
    overrideFlags &= ~OBJ_OVR_MATERIAL;
    return updateBase();
  }
  material = m;
  overrideFlags |= OBJ_OVR_MATERIAL;
  return *this;
}

ObjectParams &ObjectParams::setPhys(Bool override, const PhysBodyRef &p) {
  if (!override) {
    overrideFlags &= ~OBJ_OVR_PHYS;
    return updateBase();
  }
  phys = p;
  overrideFlags |= OBJ_OVR_PHYS;
  return *this;
}

ObjectParams &ObjectParams::setInt1(Bool override, Int value) {
  if (!override) {
    overrideFlags &= ~OBJ_OVR_INT1;
    return updateBase();
  }
  int1 = value;
  overrideFlags |= OBJ_OVR_INT1;
  return *this;
}

ObjectParams &ObjectParams::setInt2(Bool override, Int value) {
  if (!override) {
    overrideFlags &= ~OBJ_OVR_INT2;
    return updateBase();
  }
  int2 = value;
  overrideFlags |= OBJ_OVR_INT2;
  return *this;
}

ObjectParams &ObjectParams::setScale(Bool override, Flt s) {
  if (!override) {
    overrideFlags &= ~OBJ_OVR_SCALE;
    return updateBase();
  }
  SetAxisLengths(matrix, s, s, s);
  overrideFlags |= OBJ_OVR_SCALE;
  return *this;
}

ObjectParams &ObjectParams::setBase(const ObjectParamsRef &b) {
  base = b;
  return updateBase();
}

// One level only: the base's own parts are already resolved, so a chain that comes back here
// ends as well.
ObjectParams &ObjectParams::updateBase() {
  const ObjectParams *b = base.resource();
  if (b == this) return *this; // its own parts already
  if (!(overrideFlags & OBJ_OVR_TYPE)) type = b ? b->type : Str();
  if (!(overrideFlags & OBJ_OVR_MESH)) {
    if (b) mesh = b->mesh;
    else mesh.clear();
  }
  if (!(overrideFlags & OBJ_OVR_MATERIAL)) {
    if (b) material = b->material;
    else material.clear();
  }
  if (!(overrideFlags & OBJ_OVR_PHYS)) {
    if (b) phys = b->phys;
    else phys.clear();
  }
  if (!(overrideFlags & OBJ_OVR_ALIGN)) align = b ? b->align : 12;
  if (!(overrideFlags & OBJ_OVR_INT1)) int1 = b ? b->int1 : 0;
  if (!(overrideFlags & OBJ_OVR_INT2)) int2 = b ? b->int2 : 0;
  if (!(overrideFlags & OBJ_OVR_SCALE)) {
    if (DegenerateAxes(matrix)) matrix.orn().identity();
    if (b) SetAxisLengths(matrix, b->matrix.x.length(), b->matrix.y.length(), b->matrix.z.length());
    else SetAxisLengths(matrix, 1, 1, 1);
  }
  return *this;
}

ObjectParams &ObjectParams::updateBaseAll() {
  for (Int i = subObjects.count - 1; i >= 0; i--) {
    subObjects[i].updateBase();
    subObjects[i].updateBaseAll();
  }
  return *this;
}

// --- lookups ---
Param *ObjectParams::findOwnParam(CChar *name) const {
  Int lo = 0, hi = params.count - 1;
  while (lo <= hi) {
    Int mid = (lo + hi) / 2;
    Int c = CompareText(name, params[mid].name.text());
    if (!c) return &params[mid];
    if (c < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  return nullptr;
}

// The chain is walked with a second pointer at half the speed: meeting it means the walk came back
// to a set met before (Floyd's cycle test), with no memory of the sets passed.
Param *ObjectParams::findParam(CChar *name) const {
  const ObjectParams *p = this, *slow = this;
  for (Int n = 0; p; n++) {
    if (Param *found = p->findOwnParam(name)) return found;
    p = p->base.resource();
    if (n & 1) slow = slow->base.resource();
    if (p == slow) return nullptr;
  }
  return nullptr;
}

Param *ObjectParams::findParam(const Str &name) const { return findParam(name.text()); }

ObjectParams &ObjectParams::sortParams() {
  if (params.count > 1) SortElms(&params[0], params.count, ParamCompare);
  return *this;
}

Bool ObjectParams::basedOn(const Str &name) const {
  const ObjectParams *p = base.resource(), *slow = p;
  for (Int n = 0; p; n++) {
    CChar *file = ObjectParamsStore.fileName(p);
    if (file && EqualPath(file, name.text())) return true;
    p = p->base.resource();
    if (n & 1) slow = slow->base.resource();
    if (p == slow) return false;
  }
  return false;
}

Bool ObjectParamsBaseChainHas(const ObjectParams &params, const Str &name) { return params.basedOn(name); }

// --- aligned matrix ---
Matrix ObjectParams::alignedMatrix() const {
  Box box;
  Bool have = false;
  if (phys) {
    for (Int i = phys->parts.count - 1; i >= 0; i--) {
      const PhysPart &part = phys->parts[i];
      if (part.type != PHYS_SHAPE || part.shape.type <= SHAPE_NONE || part.shape.type >= SHAPE_PLANE) continue;
      Box b;
      b.fromShape(part.shape.transformed(matrix));
      if (have) box.include(b);
      else box = b;
      have = true;
    }
  }
  if (!have && mesh && mesh->parts.count) {
    box = mesh->box.transformed(matrix);
    have = true;
  }
  if (!have) {
    Ball ball = Ball(0.5f, Vec(0, 0, 0)).transformed(matrix);
    Vec r(ball.radius, ball.radius, ball.radius);
    box = Box(ball.pos - r, ball.pos + r);
  }
  Matrix m = matrix;
  static Flt Vec::*const axes[3] = {&Vec::x, &Vec::y, &Vec::z};
  for (Int a = 0; a < 3; a++) {
    Flt &pos = m.pos.*axes[a], lo = box.min.*axes[a], hi = box.max.*axes[a];
    switch ((align >> (2 * a)) & 3) {
      case 1: pos = 2 * pos - hi; break;
      case 2: pos = 2 * pos - (lo + hi) / 2; break;
      case 3: pos = 2 * pos - lo; break;
    }
  }
  return m;
}

// --- set bodies ---
// The folder part of a file name, the path its resource names are stored against.
static Str FolderOf(const Str &file) {
  Int end = file.length();
  while (end > 0 && file.charAt(end - 1) != '/' && file.charAt(end - 1) != '\\') end--;
  Str folder;
  if (end > 1) folder.assign(file.text(), end - 1);
  return folder;
}

static CChar *NameIn(ResourceStore &store, CPtr resource, CChar *path) {
  CChar *name = resource ? store.fileName(resource, path) : nullptr;
  return name ? name : u"";
}

static void PutMatrix(File &f, const Matrix &m) {
  const Vec *rows[4] = {&m.x, &m.y, &m.z, &m.pos};
  for (const Vec *v : rows) f.put(v, 12);
}

static Bool GetMatrix(File &f, Matrix &m) {
  Vec *rows[4] = {&m.x, &m.y, &m.z, &m.pos};
  for (Vec *v : rows)
    if (!f.get(v, 12)) return false;
  return true;
}

Bool ObjectParams::saveData(File &f, CChar *path) const {
  f.putVarUInt(5);
  f.putByte(overrideFlags);
  PutMatrix(f, matrix);
  f.putStr(NameIn(ObjectParamsStore, base.resource(), path));
  if (overrideFlags & OBJ_OVR_TYPE) f.putStr(type);
  if (overrideFlags & OBJ_OVR_MESH) f.putStr(NameIn(MeshStore, mesh.resource(), path));
  if (overrideFlags & OBJ_OVR_MATERIAL) f.putStr(NameIn(MaterialStore, material.resource(), path));
  if (overrideFlags & OBJ_OVR_PHYS) f.putStr(NameIn(PhysBodyStore, phys.resource(), path));
  if (overrideFlags & OBJ_OVR_INT1) f.putByte(Byte(int1));
  if (overrideFlags & OBJ_OVR_INT2) f.putByte(Byte(int2));
  if (overrideFlags & OBJ_OVR_ALIGN) f.putByte(align);
  f.putUInt(UInt(params.count));
  for (Int i = 0; i < params.count; i++) params[i].save(f);
  f.putUInt(UInt(subObjects.count));
  for (Int i = 0; i < subObjects.count; i++) subObjects[i].saveData(f, path);
  return f.is();
}

// The sets this thread is loading from files, innermost first: a base chain that comes back to one
// of them fails the load instead of loading it again without end. cycle tells the loads further
// out that an inner one failed for that reason, not for a missing file.
namespace {
struct LoadingSet {
  const Str *name;
  const LoadingSet *outer;
};
thread_local const LoadingSet *Loading = nullptr;
thread_local Bool LoadingCycle = false;

Bool BeingLoaded(const Str &name, CChar *path) {
  if (!Loading) return false;
  Str plain = DataFullPath(name), joined;
  if (path && path[0]) joined = DataFullPath(Str(path) + u"\\" + name);
  for (const LoadingSet *s = Loading; s; s = s->outer) {
    Str full = DataFullPath(*s->name);
    if (EqualPath(full, plain) || (joined.length() && EqualPath(full, joined))) return true;
  }
  return false;
}
} // namespace

Bool ObjectParams::loadBase(const Str &name, CChar *path) {
  if (!name.length()) return true;
  if (BeingLoaded(name, path)) {
    LoadingCycle = true;
    return false;
  }
  base.get(name.text(), path);
  if (!base && LoadingCycle) return false; // an inner load met a set being loaded
  // A missing base ends the program in mode 0, like every missing resource of a set.
  if (!base) base.load(name.text(), path);
  return true;
}

static void LoadRef(MeshRef &r, const Str &name, CChar *path) { r.load(name.text(), path); }
static void LoadRef(MaterialRef &r, const Str &name, CChar *path) { r.load(name.text(), path); }
static void LoadRef(PhysBodyRef &r, const Str &name, CChar *path) { r.load(name.text(), path); }

// Each param and each sub-object takes at least a byte: a count past the bytes left is damage.
static Bool GetCount(File &f, UInt &count) { return f.get(&count, 4) && Long(count) <= f.left(); }

static Bool LoadParams(File &f, Memc<Param> &params, Bool old) {
  UInt count;
  if (!GetCount(f, count)) return false;
  for (UInt i = 0; i < count; i++)
    if (!(old ? params.New().loadOld(f) : params.New().load(f))) return false;
  return true;
}

Bool ObjectParams::loadSubObjects(File &f, CChar *path, Int depth, Bool old) {
  UInt count;
  if (!GetCount(f, count)) return false;
  for (UInt i = 0; i < count; i++) {
    ObjectParams &sub = subObjects.New();
    if (sub.loadBody(f, path, depth + 1)) continue;
    if (!old) return false;
    // The oldest body drops a broken sub-object and keeps the set.
    subObjects.removeAt(subObjects.count - 1, true);
    if (f.end()) break;
  }
  return true;
}

Bool ObjectParams::loadV0(File &f, CChar *, Int depth) {
  Byte ignored, oldType;
  if (!f.get(&ignored, 1) || !f.get(&oldType, 1) || !f.get(&overrideFlags, 1) || !GetMatrix(f, matrix)) return false;
  static CChar *const types[] = {u"OBJ_NONE", u"OBJ_STATIC", u"OBJ_CHR", u"OBJ_ITEM", u"OBJ_DOOR"};
  type = types[oldType < Elms(types) ? oldType : 0];
  // The type came from its own field: it is this set's, not the base's.
  overrideFlags |= OBJ_OVR_TYPE;
  Str baseName, meshName, materialName, physName;
  if (!GetFixedText8(f, 256, baseName)) return false;
  if ((overrideFlags & OBJ_OVR_MESH) && !GetFixedText8(f, 256, meshName)) return false;
  if ((overrideFlags & OBJ_OVR_MATERIAL) && !GetFixedText8(f, 256, materialName)) return false;
  if ((overrideFlags & OBJ_OVR_PHYS) && !GetFixedText8(f, 256, physName)) return false;
  if ((overrideFlags & OBJ_OVR_ALIGN) && !f.get(&align, 1)) return false;
  // The old flag 0x80 is what int1 = 1 says now; raised as int1's own, so that the inheritance
  // after the read keeps it.
  if (overrideFlags & OBJ_OVR_INT2) {
    int1 = 1;
    overrideFlags = Byte((overrideFlags & ~OBJ_OVR_INT2) | OBJ_OVR_INT1);
  }
  if (!LoadParams(f, params, true)) return false;
  // Names of this version are loaded without a path.
  if (!loadBase(baseName, nullptr)) return false;
  LoadRef(mesh, meshName, nullptr);
  LoadRef(material, materialName, nullptr);
  LoadRef(phys, physName, nullptr);
  return loadSubObjects(f, nullptr, depth, true);
}

// Versions 1 to 4 differ in their text forms and in which small settings they hold.
Bool ObjectParams::loadV1to4(File &f, CChar *path, UInt version, Int depth) {
  auto text = [&](Str &out) {
    if (version == 4) return f.getStr(out);
    if (version == 3) return f.getStrRaw(out);
    AnsiStr a;
    Bool got = f.getStrRaw(a);
    out = a;
    return got;
  };
  if (!f.get(&overrideFlags, 1) || !GetMatrix(f, matrix)) return false;
  Str baseName, meshName, materialName, physName, skeletonName;
  if (!text(baseName)) return false;
  if ((overrideFlags & OBJ_OVR_TYPE) && !text(type)) return false;
  if ((overrideFlags & OBJ_OVR_MESH) && !text(meshName)) return false;
  if ((overrideFlags & OBJ_OVR_MATERIAL) && !text(materialName)) return false;
  Bool skeleton = version >= 3 && (overrideFlags & OBJ_OVR_INT2);
  if (skeleton && !text(skeletonName)) return false;
  if ((overrideFlags & OBJ_OVR_PHYS) && !text(physName)) return false;
  Byte b;
  if (version >= 2 && (overrideFlags & OBJ_OVR_INT1)) {
    if (!f.get(&b, 1)) return false;
    int1 = b;
  }
  if ((overrideFlags & OBJ_OVR_ALIGN) && !f.get(&align, 1)) return false;
  if (version == 1 && (overrideFlags & OBJ_OVR_INT2)) {
    int1 = 1;
    overrideFlags = Byte((overrideFlags & ~OBJ_OVR_INT2) | OBJ_OVR_INT1);
  }
  if (!LoadParams(f, params, false)) return false;
  if (skeleton) {
    // Kept as the name the skeleton store holds it by.
    Str stored;
    if (Skeleton *s = SkeletonStore.getOrExit(skeletonName, Str(path ? path : u""))) {
      CChar *name = SkeletonStore.fileName(s);
      stored = name ? Str(name) : skeletonName;
      SkeletonStore.release(s);
    }
    Param &p = params.New();
    p.name = u"skeleton";
    p.setType(PARAM_STR);
    p.text = stored;
    sortParams();
    overrideFlags &= ~OBJ_OVR_INT2;
  }
  if (!loadBase(baseName, path)) return false;
  LoadRef(mesh, meshName, path);
  LoadRef(material, materialName, path);
  LoadRef(phys, physName, path);
  return loadSubObjects(f, path, depth, false);
}

Bool ObjectParams::loadV5(File &f, CChar *path, Int depth) {
  if (!f.get(&overrideFlags, 1) || !GetMatrix(f, matrix)) return false;
  Str baseName, meshName, materialName, physName;
  if (!f.getStr(baseName)) return false;
  if ((overrideFlags & OBJ_OVR_TYPE) && !f.getStr(type)) return false;
  if ((overrideFlags & OBJ_OVR_MESH) && !f.getStr(meshName)) return false;
  if ((overrideFlags & OBJ_OVR_MATERIAL) && !f.getStr(materialName)) return false;
  if ((overrideFlags & OBJ_OVR_PHYS) && !f.getStr(physName)) return false;
  Byte b;
  if (overrideFlags & OBJ_OVR_INT1) {
    if (!f.get(&b, 1)) return false;
    int1 = b;
  }
  if (overrideFlags & OBJ_OVR_INT2) {
    if (!f.get(&b, 1)) return false;
    int2 = b;
  }
  if ((overrideFlags & OBJ_OVR_ALIGN) && !f.get(&align, 1)) return false;
  if (!LoadParams(f, params, false)) return false;
  if (!loadBase(baseName, path)) return false;
  LoadRef(mesh, meshName, path);
  LoadRef(material, materialName, path);
  LoadRef(phys, physName, path);
  return loadSubObjects(f, path, depth, false);
}

Bool ObjectParams::loadBody(File &f, CChar *path, Int depth) {
  del();
  UInt version;
  Bool ok = depth <= OBJ_SUB_DEPTH_MAX && f.getVarUInt(version);
  if (ok) {
    switch (version) {
      case 0: ok = loadV0(f, path, depth); break;
      case 1:
      case 2:
      case 3:
      case 4: ok = loadV1to4(f, path, version, depth); break;
      case 5: ok = loadV5(f, path, depth); break;
      default: ok = false;
    }
  }
  if (!ok) {
    del();
    return false;
  }
  updateBase();
  return true;
}

Bool ObjectParams::loadData(File &f, CChar *path) {
  if (!Loading) LoadingCycle = false;
  return loadBody(f, path, 0);
}

Bool ObjectParams::save(const Str &name) const {
  File f;
  f.writeMemory();
  f.put(MAGIC_OBJ, 4);
  Str folder = FolderOf(name);
  if (!saveData(f, folder.text())) return false;
  f.pos(0);
  return FileReplace(f, name, nullptr, Str(u"@new"));
}

Bool ObjectParams::load(const Str &name) {
  File f;
  Byte magic[4];
  if (!f.read(name) || !f.get(magic, 4) || std::memcmp(magic, MAGIC_OBJ, 4)) {
    del();
    return false;
  }
  if (!Loading) LoadingCycle = false;
  LoadingSet self{&name, Loading};
  Loading = &self;
  Str folder = FolderOf(name);
  Bool ok = loadBody(f, folder.text(), 0);
  Loading = self.outer;
  return ok;
}

// --- object types ---

static Enum *ObjTypes() {
  if (!ObjTypeEnum) ObjTypeEnum = EnumStore.get(u"enum/obj_type.enum", nullptr, false);
  return ObjTypeEnum;
}

Int ObjTypeFind(const Str &name) {
  Enum *e = ObjTypes();
  return e ? e->find(AnsiStr(name)) : -1;
}

CChar8 *ObjTypeName(Int row) {
  Enum *e = ObjTypes();
  return e ? e->elementName(row) : nullptr;
}

} // namespace KV
