// Cloth meshes and cloth: the "CLMS" file with its bone map, the skeleton binding, the techniques,
// cooking per scale, cloth creation from the parameters, vertex access and attachments (drawing:
// physics/ClothDraw.cpp).
#include "physics/Cloth.h"
#include "physics/Actor.h"
#include "physics/ClothDraw.h"
#include "physics/Cooking.h"
#include "physics/Physics.h"
#include "graphics/Display.h"
#include "mesh/MaterialTech.h"
#include "mesh/Skeleton.h"
#include "misc/EngineLocks.h"
#include "misc/File.h"
#include "misc/Text.h"
#include "port/physics/Sdk.h"

#include <cmath>
#include <cstring>

namespace KV {

namespace {
// Loads cloth meshes, fits them to a skeleton, and creates and reads back simulated cloth. A
// ClothMesh holds the geometry to simulate, a render mesh, a packed bone map and one cooked mesh
// per scale. Cloth::create takes the scale out of the pose, fetches the cooked mesh for it,
// converts the parameters to a descriptor and lets the scene make the cloth. From then on update
// copies simulated positions and normals into the vertex array, which drawBuffers refreshes before
// drawing. Calls that create, release or change simulation objects hold PhysicsLock.
const Byte MAGIC_CLMS[4] = {'C', 'L', 'M', 'S'};
// A record is one parent byte and a four-byte offset into the name block that follows all the
// records.
constexpr Int BONE_RECORD = 5;
// WELD is the distance handed to the cooker. GATE is the smallest parameter value that counts as
// on: at or below it the matching cloth feature stays off.
constexpr Flt WELD = 2e-4f, GATE = 3.5e-5f;

Str FolderOf(const Str &name) {
  for (Int i = name.length() - 1; i >= 0; i--)
    if (name.text()[i] == u'\\' || name.text()[i] == u'/') {
      Str folder = name;
      // The separator is kept, so "a/b" gives "a/"; a name without one gives an empty folder.
      folder.truncate(i + 1);
      return folder;
    }
  return Str();
}
} // namespace

// --- ClothMesh ---

ClothMesh &ClothMesh::del() {
  // The cooked meshes are simulation objects and are released under the lock; the rest is plain
  // data of this object and is reset outside it.
  PhysicsLock.enter();
  for (Cooked &c : cooked) Phys::ReleaseClothMesh(c.mesh);
  PhysicsLock.leave();
  cooked.clear();
  geometry.del();
  render.del();
  material.release();
  for (Int i = 0; i < PART_TECHS; i++) techniques[i] = clothTechniques[i] = nullptr;
  forwardTechnique = clothForwardTechnique = nullptr;
  skeleton = nullptr;
  boneMap.del();
  boneCount = 0;
  return *this;
}

// The result points into boneMap, so it is good only until del, load or setSkeleton changes the
// map. An index out of range gives null.
CChar8 *ClothMesh::boneName(Int i) const {
  if (i < 0 || i >= boneCount) return nullptr;
  UInt offset;
  // Offsets start one byte into a five-byte record and are mostly unaligned, so they are copied
  // out and not read through a pointer.
  std::memcpy(&offset, boneMap.data + i * BONE_RECORD + 1, 4);
  return reinterpret_cast<CChar8 *>(boneMap.data + boneCount * BONE_RECORD + offset);
}
// 255 stands for no parent and is also the answer for an index out of range.
Byte ClothMesh::boneParent(Int i) const { return i >= 0 && i < boneCount ? boneMap.data[i * BONE_RECORD] : 255; }

Bool ClothMesh::load(File &f, const Str &path) {
  del();
  Byte magic[4];
  UInt version;
  // Versions 0 and 1 are accepted. These early exits need no clean-up, as del has just run and
  // nothing has been loaded yet.
  if (!f.get(magic, 4) || std::memcmp(magic, MAGIC_CLMS, 4) || !f.getVarUInt(version) || version > 1) return false;
  Str materialName;
  if (!f.getStr(materialName)) return false;
  if (materialName.length()) material.get(materialName, path);
  if (!geometry.load(f) || !render.load(f)) {
    del();
    return false;
  }
  // Version 1 adds the bone map and a skeleton name; version 0 leaves the mesh with neither.
  if (version == 1) {
    UInt count, names = 0;
    if (!f.get(&count, 4)) {
      del();
      return false;
    }
    // The length of the name block is stored only when there are bones. The size is summed in
    // ULong because a damaged count could wrap in 32 bits: 858993460 × 5 would become 4 and pass
    // the check.
    if (count) {
      // The bone map is checked before it is used: within the file, offsets inside the name block,
      // each name ended in it.
      if (!f.get(&names, 4) || ULong(count) * BONE_RECORD + names > ULong(f.left())) {
        del();
        return false;
      }
      boneMap.setNum(Int(count) * BONE_RECORD + Int(names));
      f.get(boneMap.data, boneMap.count);
      boneCount = Int(count);
      const Byte *block = boneMap.data + boneCount * BONE_RECORD;
      for (Int i = 0; i < boneCount; i++) {
        UInt offset;
        std::memcpy(&offset, boneMap.data + i * BONE_RECORD + 1, 4);
        // The offset is tested first so that names - offset can't wrap. The search for a zero byte
        // then lets boneName hand out plain C strings that end inside the map.
        if (offset >= names || !std::memchr(block + offset, 0, names - offset)) {
          del();
          return false;
        }
      }
    }
    Str skelName;
    if (!f.getStr(skelName)) {
      del();
      return false;
    }
    // With no skeleton name, setSkeleton gets null and the bone map read from the file stays as it
    // is.
    const Skeleton *s = skelName.length() ? SkeletonStore.getOrExit(skelName, path) : nullptr;
    setSkeleton(s);
  }
  // This comes last because it needs the material and the render mesh's components, and
  // setSkeleton may have rebuilt that mesh.
  pickTechniques();
  return true;
}

void ClothMesh::pickTechniques() {
  for (Int i = 0; i < PART_TECHS; i++) techniques[i] = clothTechniques[i] = nullptr;
  forwardTechnique = clothForwardTechnique = nullptr;
  // Without a device the techniques stay null, so the mesh can still be loaded for simulation
  // alone.
  if (!D3DDevice) return;
  const Material *m = material.resource();
  for (Int n = PART_TECHS - 1; n >= 0; n--) {
    // Two sets are picked: one for the render mesh with its own components, one for simulated
    // cloth, whose vertices have the fixed CLOTH_COMPONENTS layout.
    techniques[n] = GetMaterialTech(DrawPass(n), m, render.components, 0, true);
    clothTechniques[n] = GetMaterialTech(DrawPass(n), m, CLOTH_COMPONENTS, 0, true);
  }
  forwardTechnique = GetForwardTechs(m, render.components, 0, true);
  clothForwardTechnique = GetForwardTechs(m, CLOTH_COMPONENTS, 0, true);
}

Bool ClothMesh::load(const Str &name) {
  File f;
  if (!f.read(name)) {
    del();
    return false;
  }
  return load(f, FolderOf(name));
}

void ClothMesh::setSkeleton(const Skeleton *s) {
  skeleton = s;
  // A null or empty skeleton leaves the bone map and the vertex bone indices alone, so a later
  // call can still match bones by name.
  if (!s || (!s->bones.count && !s->points.count)) return;
  // The map is kept when the names agree in number and order; parents are not compared.
  Bool same = boneCount == s->bones.count;
  for (Int i = 0; same && i < boneCount; i++) same = EqualText(boneName(i), s->bones[i].name, false);
  if (same) return;
  if (boneCount) {
    Memc<Byte> map;
    for (Int i = 0; i < boneCount; i++) {
      // Bones are matched by name, and one the new skeleton lacks goes where its parent went. If
      // "hip" moves from 0 to 3 and its child "tail" is missing, both map to 3.
      Int to = s->boneIndex(boneName(i));
      if (to < 0) {
        const Byte parent = boneParent(i);
        to = parent < i ? map[parent] : 255; // a parent mapped before it, else none
      }
      map.add(Byte(to < 0 || to > 255 ? 255 : to));
    }
    geometry.remapBones(map);
    // The render mesh's bone bytes through its geometry: read back, remapped, built again.
    if (render.is() && (render.components & VTX_MATRIX)) {
      MeshGeometry g;
      if (g.createFromRender(render, ~0u)) {
        g.remapBones(map);
        // Copied out first, since create replaces the mesh this value is read from.
        const UInt components = render.components;
        render.create(g, components, false, render.compressed());
      }
    }
  }
  // The map again, from the new skeleton.
  Int names = 0;
  // Sizes include each name's ending zero: "hip" and "tail" take 4 + 5 = 9 bytes, at offsets 0 and
  // 4, and with two records the map is 19 bytes long. This must follow the remapping, which still
  // reads the old names and parents.
  for (Int i = 0; i < s->bones.count; i++) names += Int(std::strlen(s->bones[i].name)) + 1;
  boneCount = s->bones.count;
  boneMap.setNum(boneCount * BONE_RECORD + names);
  UInt offset = 0;
  Byte *block = boneMap.data + boneCount * BONE_RECORD;
  for (Int i = 0; i < boneCount; i++) {
    boneMap.data[i * BONE_RECORD] = s->bones[i].parent;
    std::memcpy(boneMap.data + i * BONE_RECORD + 1, &offset, 4);
    const size_t n = std::strlen(s->bones[i].name) + 1;
    std::memcpy(block + offset, s->bones[i].name, n);
    offset += UInt(n);
  }
}

Phys::ClothMesh *ClothMesh::cookedFor(Flt s) {
  // Scales are compared exactly, so each distinct value is cooked once and kept until del. A
  // cached mesh is returned even before the check that physics exists.
  for (const Cooked &c : cooked)
    if (c.scale == s) return c.mesh;
  if (!Physics.isCreated()) ExitWithError("ClothMesh::create\nPhysics hasn't been created");
  // Scaling is done on a copy; the geometry stays unscaled for the other scales.
  std::vector<Vec> points(geometry.vtx.pos, geometry.vtx.pos + geometry.vtx.count);
  if (s != 1)
    for (Vec &p : points) p *= s;
  std::vector<UInt> tris;
  for (Int i = 0; geometry.tri.ind && i < geometry.tri.count; i++)
    tris.insert(tris.end(), {UInt(geometry.tri.ind[i].x), UInt(geometry.tri.ind[i].y), UInt(geometry.tri.ind[i].z)});
  MemoryWriteBuffer out;
  if (!Phys::CookClothMesh(points.data(), Int(points.size()), tris.data(), Int(tris.size() / 3), WELD, out) || !out.currentSize)
    ExitWithError("ClothMesh::create");
  MemoryReadBuffer in(out.data, out.currentSize);
  // The slow cooking is done before the lock is taken; only making the mesh and storing it need
  // it.
  PhysicsLock.enter();
  Phys::ClothMesh *m = Phys::CreateClothMesh(in);
  // A null result isn't stored, so the next call for this scale tries again. A cooking failure, by
  // contrast, ends the program.
  if (m) cooked.push_back({s, m});
  PhysicsLock.leave();
  return m;
}

// --- the store ---

ResourceStoreOf<ClothMesh> ClothMeshStore(16, [](ClothMesh &m, ResourceElm &elm) { return m.load(elm.name); });

// --- Cloth ---

Cloth &Cloth::del() {
  if (cloth) {
    PhysicsLock.enter();
    // If the scene is already gone there is nothing to release from, and the pointer is just
    // dropped.
    if (Phys::Scene *s = PhysicsScene()) s->releaseCloth(cloth);
    PhysicsLock.leave();
    cloth = nullptr;
  }
  indices.clear();
  parents.clear();
  vertices.clear();
  // Assigning a new vector gives the storage back, which clear() would not do.
  drawList = std::vector<Byte>();
  vertexTotal = drawStamp = 0;
  scale = 0;
  mesh = nullptr;
  return *this;
}

Bool Cloth::create(ClothMesh &m, const Matrix &pose, const ClothParams &p) {
  del();
  Phys::Scene *scene = PhysicsScene();
  if (!scene || !m.geometry.vtx.pos) return false;
  Matrix unit = pose;
  // The scale is read from the x axis alone, so the pose should be scaled evenly. An x axis of
  // length 2 uses a mesh cooked at twice the size, and the simulation gets a pose with unit axes.
  const Flt s = unit.x.length();
  unit.x.normalize();
  unit.y.normalize();
  unit.z.normalize();
  Phys::ClothMesh *cooked = m.cookedFor(s);
  if (!cooked) return false;
  Phys::ClothDesc d;
  d.pose = unit;
  d.thickness = d.selfThickness = Clamp(p.thickness, 0.f, 1.f);
  d.density = Max(p.density, 2e-4f);
  // The parameters say how much the cloth may bend or stretch, the opposite of stiffness: bending
  // 0.3 gives a stiffness of 0.7. Stretching stiffness keeps a floor of 2e-4 and so doesn't reach
  // zero.
  d.bendingStiffness = Clamp(1 - p.bending, 0.f, 1.f);
  d.stretchingStiffness = Clamp(1 - p.stretching, 2e-4f, 1.f);
  d.damping = Clamp(p.damping, 0.f, 1.f);
  d.friction = Clamp(p.friction, 0.f, 1.f);
  d.minAdhereVelocity = Max(p.adhere, 0.f);
  d.collisionResponse = Max(p.collisionResponse, 0.f);
  d.attachmentResponse = Max(p.attachmentResponse, 0.f);
  d.pressure = Max(p.pressure, 0.f);
  UInt f = 0;
  // Hardware simulation is requested only when a hardware scene exists; otherwise the wish is
  // dropped without an error.
  if ((p.flags & CLOTH_FLAG_HARDWARE) && Physics.hardwareScene) f |= Phys::CLOTH_HARDWARE;
  if (p.flags & CLOTH_FLAG_NO_COLLISION) f |= Phys::CLOTH_NO_COLLISION;
  // Self collision is on unless the caller turns it off, so this flag is the inverse of the
  // parameter.
  if (!(p.flags & CLOTH_FLAG_NO_SELF_COLLISION)) f |= Phys::CLOTH_SELF_COLLISION;
  if (p.flags & CLOTH_FLAG_COM_DAMPING) f |= Phys::CLOTH_COM_DAMPING;
  // Bending 1 means zero stiffness, so the bending feature is left off. The tests below read the
  // raw parameters, and a negative one fails the gate just as its clamped value would.
  if (1 - p.bending > GATE) f |= Phys::CLOTH_BENDING;
  if (p.collisionResponse > GATE) f |= Phys::CLOTH_TWO_WAY;
  if (p.damping > GATE) f |= Phys::CLOTH_DAMPING;
  if (p.adhere > GATE) f |= Phys::CLOTH_ADHERE;
  if (p.pressure > GATE) f |= Phys::CLOTH_PRESSURE;
  d.flags = f;

  const MeshGeometry &g = m.geometry;
  vertexTotal = g.vtx.count;
  vertices.assign(size_t(g.vtx.count), ClothVertex{});
  parents.assign(size_t(g.vtx.count), 0);
  for (Int i = 0; g.tri.ind && i < g.tri.count; i++) indices.insert(indices.end(), {UInt(g.tri.ind[i].x), UInt(g.tri.ind[i].y), UInt(g.tri.ind[i].z)});
  PhysicsLock.enter();
  cloth = scene->createCloth(cooked, d);
  PhysicsLock.leave();
  if (!cloth) {
    // The arrays were filled before the cloth was made, so a failure has to clear them again.
    del();
    return false;
  }
  scale = s;
  mesh = &m;
  for (Int i = 0; i < g.vtx.count; i++) {
    // Each vertex starts as its own parent.
    parents[size_t(i)] = UInt(i);
    vertices[size_t(i)].tex = g.vtx.tex0 ? g.vtx.tex0[i] : Vec2(0, 0);
  }
  // Fills positions and normals at once, so the cloth can be drawn before the first simulation
  // step.
  update();
  return true;
}

UInt Cloth::vertexCount() const { return cloth ? UInt(cloth->vertexCount()) : 0; }
Vec Cloth::vertexPosition(UInt i) const { return cloth && i < vertexCount() ? cloth->vertexPosition(Int(i)) : Vec(0, 0, 0); }

Cloth &Cloth::setVertexPosition(UInt i, const Vec &pos) {
  if (cloth && i < vertexCount()) {
    PhysicsLock.enter();
    cloth->setVertexPosition(Int(i), pos);
    PhysicsLock.leave();
  }
  return *this;
}

Cloth &Cloth::attachVertex(UInt i, const Vec &pos, Actor *actor, Bool tearable, Bool globalFrame) {
  if (!cloth || i >= vertexCount()) return *this;
  // Without an actor the vertex is pinned at pos, and tearable and globalFrame play no part.
  if (!actor) {
    PhysicsLock.enter();
    cloth->pin(Int(i), pos);
    PhysicsLock.leave();
    return *this;
  }
  if (!actor->actor || !actor->actor->shapes()) return *this;
  Vec local = pos;
  // A world position is brought into the actor's frame, which attach is given; with globalFrame
  // false, pos must already be in that frame.
  if (globalFrame) local.div(actor->pose());
  // A tearable attachment is dropped when the tear gate is shut (the stored tear factor).
  if (tearable && !(cloth->desc().tearFactor > GATE)) return *this;
  PhysicsLock.enter();
  cloth->attach(Int(i), actor->actor, local, tearable);
  PhysicsLock.leave();
  return *this;
}

Cloth &Cloth::setAdhere(Flt v) {
  if (cloth) {
    PhysicsLock.enter();
    // The velocity and its flag change together under one lock, by the same gate as in create.
    // Setting 0 clears the adhere flag and keeps the other flags.
    cloth->setMinAdhereVelocity(Max(v, 0.f));
    const UInt f = cloth->desc().flags;
    cloth->setFlags(v > GATE ? f | Phys::CLOTH_ADHERE : f & ~Phys::CLOTH_ADHERE);
    PhysicsLock.leave();
  }
  return *this;
}

Cloth &Cloth::setGroup(Byte g) {
  if (cloth) {
    PhysicsLock.enter();
    cloth->setGroup(g);
    PhysicsLock.leave();
  }
  return *this;
}

Box Cloth::getBox() const {
  if (!cloth) return Box(Vec(0, 0, 0), Vec(0, 0, 0));
  Box b;
  cloth->bounds(b.min, b.max);
  return b;
}

void Cloth::update() {
  if (!cloth) return;
  // The smaller count guards both sides should the simulation's vertex count differ from the
  // array's. Texture coordinates are left as create set them.
  const Int n = Min(Int(vertices.size()), cloth->vertexCount());
  for (Int i = 0; i < n; i++) {
    vertices[size_t(i)].pos = cloth->vertexPosition(i);
    vertices[size_t(i)].nrm = cloth->vertexNormal(i);
  }
}

void Cloth::drawBuffers() {
  // Two indices or fewer don't make a triangle, so there is nothing to draw.
  if (!cloth || vertices.empty() || indices.size() <= 2) return;
  update();
  DrawIndexedFromMemory(vertices.data(), Int(vertices.size()), Int(sizeof(ClothVertex)), indices.data(), Int(indices.size()),
                        drawList);
}

} // namespace KV
