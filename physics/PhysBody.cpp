// Physical meshes, parts and bodies: references, building and scaled copies, the part and body
// forms of ".phys" files, the store.
#include "physics/PhysBody.h"
#include "physics/Cooking.h"
#include "physics/Physics.h"
#include "misc/App.h"
#include "misc/EngineLocks.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "mesh/DestructibleMesh.h"
#include "mesh/MeshGeometry.h"
#include "port/physics/Sdk.h"

#include <cstring>
#include <unordered_set>

namespace KV {

// --- PhysMesh ---

namespace {
// The meshes that exist; guarded by its own lock, taken for making and removing only.
// Kept by address, so that a release of a mesh already gone is told apart from a live one.
ThreadLock MeshesLock;
// Meshes enter through PhysMesh::make alone; the local ones used while building or loading are
// never listed, nor counted by live.
std::unordered_set<PhysMesh *> Meshes;

// PHYS opens a whole body. PHSB and PHSP both open a single part and are read alike; saveFile
// writes PHSP.
const Byte MAGIC_PHYS[4] = {'P', 'H', 'Y', 'S'}, MAGIC_PHSB[4] = {'P', 'H', 'S', 'B'}, MAGIC_PHSP[4] = {'P', 'H', 'S', 'P'};
// One byte each for version and type and four for the density. PhysBody::load uses the sum as the
// least size of a part when it checks the part count.
constexpr Int PART_MIN_BYTES = 6; // version, type, density

void CopyBytes(Mems<Byte> &dest, const Byte *src, Int size) {
  dest.setNum(size);
  // An empty block may have a null pointer, which memcpy must not be given even for zero bytes.
  if (size) std::memcpy(dest.data, src, size);
}
} // namespace

// Takes over the contents of src by swapping, so nothing is copied or cooked again and src ends up
// as a new, empty mesh. The single reference belongs to the caller, who gives it back through
// release.
PhysMesh *PhysMesh::make(PhysMesh &src) {
  auto *m = new PhysMesh;
  m->swap(src);
  m->refs = 1;
  MeshesLock.enter();
  Meshes.insert(m);
  MeshesLock.leave();
  return m;
}

// The caller must already hold a reference, or the mesh could be deleted before the count goes up.
void PhysMesh::addRef(PhysMesh *mesh) {
  if (mesh) mesh->refs.fetch_add(1);
}

void PhysMesh::release(PhysMesh *&mesh) {
  PhysMesh *m = mesh;
  // The caller's pointer is cleared first, so releasing through the same variable twice is
  // harmless.
  mesh = nullptr;
  if (!m) return;
  MeshesLock.enter();
  if (Meshes.empty()) {
    MeshesLock.leave();
    return;
  }
  // The lookup compares addresses and doesn't read the mesh, so it works for a pointer whose mesh
  // has been deleted.
  const Bool known = Meshes.count(m) != 0;
  MeshesLock.leave();
  if (!known) ExitWithError("PhysMesh has <0 references"); // its count already reached 0
  // fetch_sub returns the count before the subtraction: 2 leaves 1 and the mesh lives on, 1 leaves
  // 0 and it is deleted.
  Int left = m->refs.fetch_sub(1) - 1;
  if (left < 0) ExitWithError("PhysMesh has <0 references");
  if (left == 0) {
    MeshesLock.enter();
    // The address leaves the set before the memory is freed, since a later mesh may be given the
    // same address.
    Meshes.erase(m);
    MeshesLock.leave();
    delete m;
  }
}

Int PhysMesh::live() {
  MeshesLock.enter();
  Int n = Int(Meshes.size());
  MeshesLock.leave();
  return n;
}

void PhysMesh::del() {
  PhysicsLock.enter();
  for (Scaled &s : scaled) {
    // Scaled meshes are stored without their type and kind tells which one to cast to, so kind
    // must stay unchanged until this loop is done.
    if (kind == PHYS_CONVEX) Phys::ReleaseConvexMesh(static_cast<Phys::ConvexMesh *>(s.mesh));
    else Phys::ReleaseTriangleMesh(static_cast<Phys::TriangleMesh *>(s.mesh));
  }
  scaled.clear();
  Phys::ReleaseConvexMesh(convex);
  Phys::ReleaseTriangleMesh(triangles);
  convex = nullptr;
  triangles = nullptr;
  PhysicsLock.leave();
  delete universal;
  universal = nullptr;
  cooked.del();
  bulletData.del();
  bulletOffset = bulletSize = 0;
  kind = PHYS_NONE;
}

// The reference count is left out: it belongs to the object at its address, not to the contents.
// The byte blocks change hands by pointer, so the Bullet bytes stay where they are and
// bulletOffset remains right.
void PhysMesh::swap(PhysMesh &o) {
  std::swap(scaled, o.scaled);
  std::swap(kind, o.kind);
  std::swap(universal, o.universal);
  std::swap(cooked.data, o.cooked.data);
  std::swap(cooked.count, o.cooked.count);
  std::swap(bulletData.data, o.bulletData.data);
  std::swap(bulletData.count, o.bulletData.count);
  std::swap(bulletOffset, o.bulletOffset);
  std::swap(bulletSize, o.bulletSize);
  std::swap(convex, o.convex);
  std::swap(triangles, o.triangles);
}

// Keeps the bytes at a 16-byte boundary inside a block 16 bytes larger. The source must be another
// buffer, because the storage is resized before the copy.
void PhysMesh::setBullet(const Byte *bytes, Int size) {
  if (size <= 0) { // an empty block is no Bullet form
    bulletData.del();
    bulletOffset = bulletSize = 0;
    return;
  }
  bulletData.setNum(size + 16);
  // An address ending in 8 gives an offset of 8; one already aligned gives 16, which the outer
  // mask turns into 0.
  bulletOffset = Int((16 - (reinterpret_cast<UIntPtr>(bulletData.data) & 15)) & 15);
  std::memcpy(bulletData.data + bulletOffset, bytes, size);
  bulletSize = size;
}

// Copies the forms that can be rebuilt from, not the simulation's objects or the scaled meshes, so
// the caller has to build afterwards. The destination must be empty: its geometry pointer is
// overwritten without a delete.
void PhysMesh::copySources(PhysMesh &dest) const {
  dest.kind = kind;
  if (universal) {
    dest.universal = new MeshGeometry;
    dest.universal->copy(*universal);
  }
  CopyBytes(dest.cooked, cooked.data, cooked.count);
  // The new block lies at another address, so setBullet works out a new offset instead of taking
  // this mesh's.
  if (bulletSize) dest.setBullet(bullet(), bulletSize);
}

// An independent mesh with one reference for the caller, not another reference to this one.
PhysMesh *PhysMesh::copy() const {
  PhysMesh local;
  copySources(local);
  PhysMesh *m = make(local);
  m->build();
  return m;
}

namespace {
// The geometry's triangles, then each quad (a, b, c, d) as (a, b, d) and (b, c, d).
std::vector<UInt> GeometryTriangles(const MeshGeometry &g) {
  std::vector<UInt> t;
  for (Int i = 0; g.tri.ind && i < g.tri.count; i++) t.insert(t.end(), {UInt(g.tri.ind[i].x), UInt(g.tri.ind[i].y), UInt(g.tri.ind[i].z)});
  for (Int i = 0; g.quad.ind && i < g.quad.count; i++) {
    const VecI4 &q = g.quad.ind[i];
    // Corners x, y, z, w become (x, y, w) and (y, z, w), so both halves share the y-w diagonal and
    // keep the quad's winding.
    t.insert(t.end(), {UInt(q.x), UInt(q.y), UInt(q.w), UInt(q.y), UInt(q.z), UInt(q.w)});
  }
  return t;
}
} // namespace

// The result says whether cooked bytes exist, not whether this call made them: a mesh that has
// them is left alone and gives true. Geometry without points gives false unless bytes were there
// before.
Bool PhysMesh::cookConvex(const MeshGeometry &g, Bool fromFaces) {
  if (cooked.count || !g.vtx.count || !g.vtx.pos) return cooked.count > 0;
  if (!Physics.isCreated()) ExitWithError("PhysPart::createConvex\nPhysics hasn't been created");
  const std::vector<UInt> t = fromFaces ? GeometryTriangles(g) : std::vector<UInt>();
  MemoryWriteBuffer out;
  // The t.empty() flag tells the cooker that it has points alone. Geometry without faces therefore
  // goes that way even when fromFaces is set.
  if (!Phys::CookConvexMesh(g.vtx.pos, g.vtx.count, t.data(), Int(t.size() / 3), t.empty(), out) || !out.currentSize)
    return false;
  CopyBytes(cooked, out.data, Int(out.currentSize));
  return true;
}

// Follows the rules of cookConvex, but triangles are required: points without faces give false.
Bool PhysMesh::cookMesh(const MeshGeometry &g) {
  const std::vector<UInt> t = GeometryTriangles(g);
  if (cooked.count || !g.vtx.count || !g.vtx.pos || t.empty()) return cooked.count > 0;
  if (!Physics.isCreated()) ExitWithError("PhysPart::createMesh\nPhysics hasn't been created");
  MemoryWriteBuffer out;
  if (!Phys::CookTriangleMesh(g.vtx.pos, g.vtx.count, t.data(), Int(t.size() / 3), out) || !out.currentSize) return false;
  CopyBytes(cooked, out.data, Int(out.currentSize));
  return true;
}

// Reads the geometry back out of the simulation's mesh, so that mesh must have been built. The
// present geometry is replaced just when points came back; a failure leaves it as it was.
Bool PhysMesh::universalFromSdk() {
  std::vector<Vec> points;
  std::vector<UInt> tris;
  if (!meshData(points, tris)) return false;
  auto *g = new MeshGeometry;
  g->create(Int(points.size()), 0, Int(tris.size() / 3), 0, VTX_POS | TRI_IND);
  std::memcpy(g->vtx.pos, points.data(), points.size() * sizeof(Vec));
  // The points need no such check, since meshData gives false when there are none.
  if (!tris.empty()) std::memcpy(g->tri.ind, tris.data(), tris.size() * sizeof(UInt));
  g->splitQuads(2);
  delete universal;
  universal = g;
  return true;
}

namespace {
Bool CreateKind(PhysMesh &m, const MeshGeometry &g, Int kind, Bool fromFaces) {
  m.del();
  // Empty geometry counts as success and leaves an empty mesh of kind PHYS_NONE.
  if (!g.vtx.count || !g.vtx.pos) return true;
  if (!(kind == PHYS_CONVEX ? m.cookConvex(g, fromFaces) : m.cookMesh(g))) return false;
  // The kind is set after cooking has worked, so a failure leaves the mesh empty, and before
  // build, which chooses the object to create by it.
  m.kind = kind;
  m.build();
  // The kept geometry comes from the built mesh rather than from g, so it shows the shape the
  // simulation uses.
  if (!m.universal && (m.convex || m.triangles)) m.universalFromSdk();
  return true;
}
} // namespace

Bool PhysMesh::createConvex(const MeshGeometry &g, Bool fromFaces) { return CreateKind(*this, g, PHYS_CONVEX, fromFaces); }
Bool PhysMesh::createMesh(const MeshGeometry &g) { return CreateKind(*this, g, PHYS_MESH, false); }

// Creates just what is missing, so it can be called repeatedly. While physics hasn't been created
// it makes no objects, and a later call can do so.
void PhysMesh::build() {
  if ((kind == PHYS_CONVEX && !convex) || (kind == PHYS_MESH && !triangles)) {
    // Mesh creation reads the bytes outside the lock: only the hand-over needs it.
    Phys::ConvexMesh *c = nullptr;
    Phys::TriangleMesh *t = nullptr;
    // With geometry but no cooked bytes, the bytes are cooked first, which lets a file carry the
    // geometry alone. The test for created physics also keeps the cookers from reaching their
    // exit.
    if (Physics.isCreated() && !cooked.count && universal) {
      if (kind == PHYS_CONVEX) cookConvex(*universal, true);
      else cookMesh(*universal);
    }
    if (Physics.isCreated() && cooked.count) {
      MemoryReadBuffer in(cooked.data, UInt(cooked.count));
      if (kind == PHYS_CONVEX) c = Phys::CreateConvexMesh(in);
      else t = Phys::CreateTriangleMesh(in);
    }
    PhysicsLock.enter();
    if (c) convex = c;
    if (t) triangles = t;
    PhysicsLock.leave();
  }
  // With this flag the simulation's objects are the one form left, and getBox then reads its
  // points back from them.
  if (App.flags & APP_RELEASE_PHYS_SOURCE) {
    delete universal;
    universal = nullptr;
    cooked.del();
    bulletData.del();
    bulletOffset = bulletSize = 0;
  }
}

// Empties both lists first, so a mesh that isn't built gives false and no leftovers.
Bool PhysMesh::meshData(std::vector<Vec> &points, std::vector<UInt> &tris) const {
  points.clear();
  tris.clear();
  if (kind == PHYS_CONVEX && convex) Phys::MeshData(convex, points, tris);
  else if (kind == PHYS_MESH && triangles) Phys::MeshData(triangles, points, tris);
  return !points.empty();
}

namespace {
// Cooks the mesh's points times s outside the lock; null when nothing came out.
template <typename T> T *CookScaled(const PhysMesh &m, Flt s) {
  // T has to match the mesh's kind, since the cooker is chosen by kind and the creator by T.
  // convexFor and meshFor ensure this by passing null for the other kind, which ends in ScaledFor.
  std::vector<Vec> points;
  std::vector<UInt> tris;
  if (!m.meshData(points, tris)) return nullptr;
  for (Vec &p : points) p *= s;
  MemoryWriteBuffer out;
  Bool ok = m.kind == PHYS_CONVEX
                ? Phys::CookConvexMesh(points.data(), Int(points.size()), tris.data(), Int(tris.size() / 3), false, out)
                : Phys::CookTriangleMesh(points.data(), Int(points.size()), tris.data(), Int(tris.size() / 3), out);
  if (!ok || !out.currentSize) return nullptr;
  // The reader works on the bytes of out, which has to live until the mesh is created.
  MemoryReadBuffer in(out.data, out.currentSize);
  if constexpr (std::is_same<T, Phys::ConvexMesh>::value) return Phys::CreateConvexMesh(in);
  else return Phys::CreateTriangleMesh(in);
}

// Scaled meshes are made on first use and kept in the mesh's list, which owns them until del;
// callers must not release them. The comparison has a tolerance, so nearly equal scales share one
// mesh and a scale near 1 gets the original.
template <typename T> T *ScaledFor(PhysMesh &m, T *unscaled, Flt s) {
  if (!unscaled || Equal(s, 1)) return unscaled;
  PhysicsLock.enter();
  for (const PhysMesh::Scaled &c : m.scaled)
    if (Equal(c.scale, s)) {
      PhysicsLock.leave();
      return static_cast<T *>(c.mesh);
    }
  PhysicsLock.leave();
  T *made = CookScaled<T>(m, s);
  // When cooking fails the caller gets the original size. Nothing is stored, so the next call
  // tries again.
  if (!made) return unscaled;
  PhysicsLock.enter();
  m.scaled.push_back({s, made});
  PhysicsLock.leave();
  return made;
}
} // namespace

Phys::ConvexMesh *PhysMesh::convexFor(Flt s) { return ScaledFor(*this, kind == PHYS_CONVEX ? convex : nullptr, s); }
Phys::TriangleMesh *PhysMesh::meshFor(Flt s) { return ScaledFor(*this, kind == PHYS_MESH ? triangles : nullptr, s); }

Bool PhysMesh::getBox(Box &box) const {
  if (kind != PHYS_CONVEX && kind != PHYS_MESH) return false;
  // Kept geometry is preferred because it gives a box even when no simulation object was built.
  if (universal && universal->vtx.pos) return box.fromPoints(universal->vtx.pos, universal->vtx.count);
  std::vector<Vec> points;
  std::vector<UInt> tris;
  if ((kind != PHYS_CONVEX && kind != PHYS_MESH) || !meshData(points, tris)) return false;
  return box.fromPoints(points.data(), Int(points.size()));
}

// Brings the stored forms to the wanted set, making new ones before dropping old ones. The result
// says whether the forms now match the request as adjusted below, while changed says whether
// anything was made or dropped; a mesh that already matched gives true and unchanged.
Bool PhysMesh::setStorage(Bool wantUniversal, Bool wantPhysx, Bool wantBullet, Bool *changed) {
  if (changed) *changed = false;
  if (kind != PHYS_CONVEX && kind != PHYS_MESH) return true;
  // The Bullet form is made from the geometry, so it brings the geometry along. A request for
  // nothing becomes geometry alone, as a mesh must keep something to be rebuilt from.
  if (wantBullet) wantUniversal = true;
  if (!wantUniversal && !wantPhysx) wantUniversal = true;
  Bool any = false;
  if (wantUniversal && !universal) {
    // The geometry is read from the simulation's object, so that has to exist first.
    build();
    any |= universalFromSdk();
  }
  if (wantPhysx && !cooked.count && universal) {
    if (kind == PHYS_CONVEX) any |= cookConvex(*universal, true);
    else any |= cookMesh(*universal);
  }
  if (wantBullet && kind == PHYS_MESH && !bulletSize && universal) {
    const std::vector<UInt> t = GeometryTriangles(*universal);
    std::vector<Byte> tree;
    Int offset = 0;
    if (!t.empty() && Phys::SerializeTriangleTree(universal->vtx.pos, universal->vtx.count, t.data(), Int(t.size() / 3), tree, offset)) {
      // The serialized tree begins at offset within its buffer. The bytes before it are left out,
      // as setBullet does its own alignment.
      setBullet(tree.data() + offset, Int(tree.size()) - offset);
      any = true;
    }
  }
  // Geometry is dropped just when cooked bytes remain, and cooked bytes below just when geometry
  // remains, so one of the two survives.
  if (!wantUniversal && universal && cooked.count) {
    delete universal;
    universal = nullptr;
    any = true;
  }
  if (!wantPhysx && universal && cooked.count) {
    cooked.del();
    any = true;
  }
  if (!wantBullet && bulletSize) {
    bulletData.del();
    bulletOffset = bulletSize = 0;
    any = true;
  }
  if (changed) *changed = any;
  return (universal != nullptr) == wantUniversal && (cooked.count > 0) == wantPhysx &&
         (kind != PHYS_MESH || (bulletSize > 0) == wantBullet);
}

// --- PhysPart ---

PhysPart &PhysPart::operator=(const PhysPart &src) {
  // Without this check del would release the very mesh that is about to be copied.
  if (this == &src) return *this;
  del();
  density = src.density;
  shape = src.shape;
  type = src.type;
  // The copy gets a mesh of its own, so changing the storage or deleting one part doesn't touch
  // the other.
  if (src.mesh) mesh = src.mesh->copy();
  return *this;
}

// The shape passed in must not be this part's own, because del resets that before it is copied.
PhysPart &PhysPart::create(const Shape &s, Flt d) {
  del();
  type = PHYS_SHAPE;
  shape = s;
  density = d;
  return *this;
}

namespace {
Bool CreateFromGeometry(PhysPart &part, const MeshGeometry &g, Int type, Flt density, Bool fromFaces) {
  part.del();
  // Nothing to build from is a success with an empty part, while false is kept for failed cooking.
  // A triangle mesh needs faces as well as points.
  if (!g.vtx.count || !g.vtx.pos || (type == PHYS_MESH && !g.tri.count && !g.quad.count)) return true;
  PhysMesh local;
  if (!(type == PHYS_CONVEX ? local.createConvex(g, fromFaces) : local.createMesh(g))) return false;
  // The mesh is finished as a local and registered afterwards, so a failure never leaves a
  // half-made one in the part.
  part.mesh = PhysMesh::make(local);
  part.type = type;
  // A triangle mesh has its density forced to 0, whatever was passed.
  part.density = type == PHYS_MESH ? 0 : density;
  return true;
}
} // namespace

Bool PhysPart::createConvex(const MeshGeometry &g, Flt d, Bool fromFaces) { return CreateFromGeometry(*this, g, PHYS_CONVEX, d, fromFaces); }
Bool PhysPart::createMesh(const MeshGeometry &g) { return CreateFromGeometry(*this, g, PHYS_MESH, 0, false); }
Bool PhysPart::createMesh(const Mesh &m) {
  MeshGeometry g;
  // The pieces of the mesh become one geometry with merged faces before cooking; cookMesh splits
  // the quads into triangles again.
  g.createJoined(m).joinTrianglesToQuads(0.999f).reduceFaces(0.999f, -1, false);
  return createMesh(g);
}
// Empty geometry doesn't exit, as createMesh reports it as success.
PhysPart &PhysPart::createMeshOrExit(const MeshGeometry &g) {
  if (!createMesh(g)) ExitWithError("PhysPart::createMesh");
  return *this;
}

// Gives up this part's single reference; the mesh itself lives on while others hold it.
PhysPart &PhysPart::del() {
  PhysMesh::release(mesh);
  type = PHYS_NONE;
  density = 0;
  shape = Shape();
  return *this;
}

void PhysPart::build() {
  if (mesh) mesh->build();
}
Phys::ConvexMesh *PhysPart::convexFor(Flt s) { return mesh ? mesh->convexFor(s) : nullptr; }
Phys::TriangleMesh *PhysPart::meshFor(Flt s) { return mesh ? mesh->meshFor(s) : nullptr; }

// Works on a private copy and then changes over, so other holders of the old mesh keep it
// unchanged. A part without a mesh has nothing to convert and gives true.
Bool PhysPart::setStorage(Bool universal, Bool physx, Bool bullet, Bool *changed) {
  if (changed) *changed = false;
  if (!mesh) return true;
  PhysMesh local;
  mesh->copySources(local);
  local.build(); // as a copy is: the forms are then chosen on a built mesh
  Bool ok = local.setStorage(universal, physx, bullet, changed);
  PhysMesh *fresh = PhysMesh::make(local);
  fresh->build();
  PhysMesh::release(mesh);
  mesh = fresh;
  return ok;
}

// Writes version 3: type, density, then the shape, or a geometry flag with the geometry, the
// cooked size with its bytes, and the Bullet version with its block. A cooked size of 0 is valid:
// build cooks from the geometry after loading.
Bool PhysPart::save(File &f) const {
  f.putVarUInt(3);
  f.putByte(Byte(type));
  f.put(density);
  if (type == PHYS_SHAPE) {
    shape.save(f);
  } else if (type == PHYS_CONVEX || type == PHYS_MESH) {
    const Bool hasUniversal = mesh && mesh->universal;
    f.putByte(hasUniversal);
    if (hasUniversal && !mesh->universal->save(f)) return false;
    const Int n = mesh ? mesh->cooked.count : 0;
    f.putUInt(UInt(n));
    if (n) f.put(mesh->cooked.data, n);
    if (mesh && mesh->hasBullet()) {
      f.putVarUInt(1);
      f.putUInt(UInt(mesh->bulletSize));
      f.put(mesh->bullet(), mesh->bulletSize);
    } else {
      // Version 0 stands for no Bullet form, and no size follows it.
      f.putVarUInt(0);
    }
  }
  return f.is() && f.size() >= f.pos();
}

namespace {
// A u32 size and that many bytes; false when the size reaches past the end.
Bool GetBlock(File &f, Mems<Byte> &out) {
  UInt n;
  // The size is checked before memory is taken, so a size of 4000000000 in a 100-byte file fails
  // without an allocation.
  if (!f.get(&n, 4) || n > UInt(f.left())) return false;
  out.setNum(Int(n));
  return f.get(out.data, Int(n));
}

// The bytes of each kind's record in the 72-byte block of the oldest part form.
Int ShapeRecordBytes(Int kind) {
  switch (kind) {
    case SHAPE_POINT: return sizeof(Vec);
    case SHAPE_EDGE: return sizeof(Edge);
    case SHAPE_RECT: return sizeof(Rectangle);
    case SHAPE_BOX: return sizeof(Box);
    case SHAPE_OBOX: return sizeof(OrientedBox);
    case SHAPE_CIRCLE: return sizeof(Circle);
    case SHAPE_BALL: return sizeof(Ball);
    case SHAPE_CAPSULE: return sizeof(Capsule);
    case SHAPE_TUBE: return sizeof(Tube);
    case SHAPE_TORUS: return sizeof(Torus);
    case SHAPE_CONE: return sizeof(Cone);
    case SHAPE_PYRAMID: return sizeof(Pyramid);
    case SHAPE_PLANE: return sizeof(Plane);
    default: return 0;
  }
}
} // namespace

// Reads versions 0 to 3. Version 0 has one more byte before the type and stores a shape as a raw
// block, version 2 adds the geometry and version 3 the Bullet form. The failing paths empty the
// part again.
Bool PhysPart::load(File &f) {
  del();
  UInt version;
  if (!f.getVarUInt(version) || version > 3) return false;
  Byte t;
  if (version == 0 && !f.skip(1)) return false;
  if (!f.get(&t, 1) || !f.get(&density, 4)) {
    del();
    return false;
  }
  type = t;
  if (type == PHYS_SHAPE) {
    if (version == 0) {
      UInt kind;
      Byte block[72];
      // A kind without a record is refused, as the newer forms' shape load refuses it.
      if (!f.get(&kind, 4) || !f.get(block, 72) || !ShapeRecordBytes(Int(kind))) {
        del();
        return false;
      }
      Shape s;
      // The record goes behind the shape's leading Int, which holds the type and is set
      // separately. The block is 72 bytes for each kind, and whatever lies past the kind's own
      // record is ignored.
      std::memcpy(reinterpret_cast<Byte *>(&s) + sizeof(Int), block, ShapeRecordBytes(Int(kind)));
      s.type = Int(kind);
      shape = s;
    } else if (!shape.load(f)) {
      del();
      return false;
    }
    return true;
  }
  // Other types have no data after the density, which matches what save writes for them.
  if (type != PHYS_CONVEX && type != PHYS_MESH) return true;
  PhysMesh local;
  local.kind = type;
  if (version >= 2) {
    Byte hasUniversal;
    if (!f.get(&hasUniversal, 1)) {
      del();
      return false;
    }
    if (hasUniversal == 1) {
      local.universal = new MeshGeometry;
      if (!local.universal->load(f)) {
        del();
        return false;
      }
    }
  }
  if (!GetBlock(f, local.cooked)) {
    del();
    return false;
  }
  if (version >= 3) {
    UInt bulletVersion;
    if (!f.getVarUInt(bulletVersion)) {
      del();
      return false;
    }
    if (bulletVersion) {
      Mems<Byte> bytes;
      if (!GetBlock(f, bytes)) {
        del();
        return false;
      }
      // A block of another version is still read in full but not kept, so the next part in the
      // file starts at the right byte.
      if (bulletVersion == 1) local.setBullet(bytes.data, bytes.count);
    }
  }
  mesh = PhysMesh::make(local);
  mesh->build();
  return true;
}

Bool PhysPart::saveFile(File &f) const {
  f.put(MAGIC_PHSP, 4);
  return save(f);
}

Bool PhysPart::loadFile(File &f) {
  Byte magic[4];
  if (f.get(magic, 4)) {
    if (!std::memcmp(magic, MAGIC_PHSB, 4) || !std::memcmp(magic, MAGIC_PHSP, 4)) return load(f);
    if (!std::memcmp(magic, MAGIC_PHYS, 4)) {
      // The body's load reads the tag itself, so the file steps back over it.
      f.skip(-4);
      PhysBody body;
      // From a body file the part takes a copy of the first part; the others go away with the
      // local body.
      if (body.load(f) && body.parts.count) {
        *this = body.parts[0];
        return true;
      }
    }
  }
  del();
  return false;
}

// --- PhysBody ---

PhysBody &PhysBody::del() {
  parts.del();
  density = 1;
  return *this;
}

// The reference holds until the part list changes size again, as the parts may then move.
PhysPart &PhysBody::newPart() {
  parts.setNum(parts.count + 1);
  return parts[parts.count - 1];
}

Bool PhysBody::getBox(Box &box) const {
  Bool any = false;
  for (Int i = parts.count - 1; i >= 0; i--) {
    const PhysPart &p = parts[i];
    Box b;
    Bool got = false;
    // Planes are skipped because they have no finite extent, and the range test keeps unknown
    // shape types away from fromShape.
    if (p.type == PHYS_SHAPE && p.shape.type != SHAPE_PLANE && p.shape.type > SHAPE_NONE && p.shape.type < SHAPE_NUM) {
      b.fromShape(p.shape);
      got = true;
    } else if (p.mesh) {
      got = p.mesh->getBox(b);
    }
    if (got) {
      // The first box replaces the caller's, whose old contents would otherwise be counted in.
      if (any) box.include(b);
      else box = b;
      any = true;
    }
  }
  // With nothing to measure the caller still gets a defined box, a point at the origin, along with
  // false.
  if (!any) box = Box(Vec(0, 0, 0), Vec(0, 0, 0));
  return any;
}

// A part that fails doesn't stop the others; the result is true when each one matched, and so for
// an empty body.
Bool PhysBody::setStorage(Bool universal, Bool physx, Bool bullet, Bool *changed) {
  Bool all = true, any = false;
  for (Int i = parts.count - 1; i >= 0; i--) {
    Bool c = false;
    all &= parts[i].setStorage(universal, physx, bullet, &c);
    any |= c;
  }
  if (changed) *changed = any;
  return all;
}

Bool PhysBody::save(File &f) const {
  f.put(MAGIC_PHYS, 4);
  f.putVarUInt(0);
  // This byte and the one after the count carry nothing; load skips both, so they must stay for
  // the layout to fit.
  f.putByte(0);
  f.putUInt(UInt(parts.count));
  f.putByte(0);
  f.put(density);
  Bool ok = true;
  for (Int i = 0; i < parts.count; i++) ok &= parts[i].save(f);
  return ok && f.is();
}

Bool PhysBody::save(const Str &name) const {
  File f;
  // The body is written to memory first, so a failed save returns before the named file is
  // touched.
  f.writeMemory();
  if (!save(f)) return false;
  f.pos(0);
  return FileReplace(f, name, nullptr, Str(u"@new"));
}

Bool PhysBody::load(File &f) {
  del();
  Byte magic[4];
  if (!f.get(magic, 4)) return false;
  // A single-part file loads as a body of one part, with the density of 1 that del set.
  if (!std::memcmp(magic, MAGIC_PHSB, 4) || !std::memcmp(magic, MAGIC_PHSP, 4)) {
    if (newPart().load(f)) return true;
    del();
    return false;
  }
  if (std::memcmp(magic, MAGIC_PHYS, 4)) return false;
  UInt version, count;
  if (!f.getVarUInt(version) || version != 0 || !f.skip(1) || !f.get(&count, 4)) {
    del();
    return false;
  }
  // A count with its top bit set turns negative and is taken as no parts: 0xFFFFFFFF reads as -1
  // and becomes 0.
  Int n = Int(count) < 0 ? 0 : Int(count);
  // A damaged count could ask for billions of parts: each part takes bytes of the file.
  if (Long(n) * PART_MIN_BYTES > f.left()) {
    del();
    return false;
  }
  if (!f.skip(1) || !f.get(&density, 4)) {
    del();
    return false;
  }
  parts.setNum(n);
  for (Int i = 0; i < n; i++)
    if (!parts[i].load(f)) return false;
  return true;
}

Bool PhysBody::load(const Str &name) {
  File f;
  if (!f.read(name)) {
    del();
    return false;
  }
  return load(f);
}

// Adds the parts of a file to those present. They are read into a separate body, so a failed load
// leaves this one unchanged; an empty body loads directly and takes the file's density.
Bool PhysBody::loadAdd(File &f) {
  if (!parts.count) return load(f);
  PhysBody other;
  if (!other.load(f)) return false;
  if (other.parts.count) {
    const Int base = parts.count;
    Mems<PhysPart> joined;
    joined.setNum(base + other.parts.count);
    // Moved as raw bytes: the meshes keep their one reference each.
    for (Int i = 0; i < joined.count; i++) joined[i].~PhysPart();
    // Copying bytes works while a PhysPart holds no pointer into itself; a member that does would
    // break here.
    std::memcpy(static_cast<void *>(joined.data), parts.data, sizeof(PhysPart) * base);
    std::memcpy(static_cast<void *>(joined.data + base), other.parts.data, sizeof(PhysPart) * other.parts.count);
    // The old blocks are freed as raw memory. Running the destructors would release the meshes
    // that have just moved.
    Ptr a = parts.data, b = other.parts.data;
    FreeBytes(a);
    FreeBytes(b);
    parts.data = joined.data;
    parts.count = joined.count;
    // The list now owns the joined block, so other and joined must forget theirs, or their
    // destructors would free the parts a second time.
    other.parts.data = nullptr;
    other.parts.count = 0;
    joined.data = nullptr;
    joined.count = 0;
    // A plain mean, not weighted by the number of parts: 1 and 3 give 2, whatever each side holds.
    density = (density + other.density) / 2;
  }
  return true;
}

// --- the store ---

ResourceStoreOf<PhysBody> PhysBodyStore(64, [](PhysBody &b, ResourceElm &elm) { return b.load(elm.name); });

// --- destructible pieces ---

void InstallDestructibleReaders() {
  // Destructible meshes handle their physical part through an untyped pointer, and these three
  // functions supply the type. The delete must cast back to PhysPart so that its destructor runs.
  // Loading uses the bare part form, with no leading tag as loadFile expects.
  DestructibleReaders.physNew = [] { return Ptr(new PhysPart); };
  DestructibleReaders.physDelete = [](Ptr phys) { delete static_cast<PhysPart *>(phys); };
  DestructibleReaders.physLoad = [](Ptr phys, File &f) { return static_cast<PhysPart *>(phys)->load(f); };
}

} // namespace KV
