// MilkShape 3D files (version 4 with its optional sections): the model record read whole, its
// joints into bones and tracks, each group into a part. Sections: model, joints, skeleton and
// animation, import.
//
// Every count is bounded by the bytes left before anything is made of it; a short read, a joint
// whose parent does not come before it, and a triangle or group index outside its list fail the
// import.
#include "import/ImportSkin.h"
#include "import/ImportText.h"

#include "mesh/MeshBundle.h"
#include "misc/System.h"

#include <cmath>
#include <cstring>

namespace KV {

namespace MS3D {

// --- model ---

struct msVertex {
  Byte flags = 0;
  Vec pos = Vec(0, 0, 0);
  // A joint index where -1 means no joint. It is read as an unsigned byte and cast, so 255 in the
  // file becomes -1.
  SByte boneId = -1;
  Byte refCount = 0;
  SByte boneIds[3] = {-1, -1, -1};
  // Percentages for boneId, boneIds[0] and boneIds[1]; the share of boneIds[2] is not stored but
  // is what remains of 100.
  Byte weights[3] = {0, 0, 0};
  UInt extra = 0;
};

// Normals and texture coordinates belong to the triangle's corners, not to the shared vertices,
// which is why the import gives each corner a mesh vertex of its own.
struct msTriangle {
  UShort flags = 0;
  UShort vertexIndices[3] = {0, 0, 0};
  Vec normals[3];
  Flt s[3] = {0, 0, 0}, t[3] = {0, 0, 0};
  Byte smoothingGroup = 0, groupIndex = 0;
};

struct msGroup {
  Byte flags = 0;
  std::string name;
  std::vector<UShort> triangleIndices;
  SByte materialIndex = -1;
  std::string comment;
};

struct msMaterial {
  std::string name;
  Vec4 ambient, diffuse, specular, emissive;
  Flt shininess = 0, transparency = 1;
  Byte mode = 0;
  std::string texture, alphaMap, comment;
};

struct msKey {
  Flt time;
  Vec value;
};

struct msJoint {
  Byte flags = 0;
  std::string name, parentName;
  // The rest pose relative to the parent joint. The angles are in radians, as they go straight
  // into sine and cosine.
  Vec rotation = Vec(0, 0, 0), position = Vec(0, 0, 0);
  // Both kinds of key are offsets from the rest pose, not replacements for it.
  std::vector<msKey> rotationKeys, positionKeys;
  Vec color = Vec(0, 0, 0);
  std::string comment;
  // Run-time data of setupJoints: rows of the local and global rotations (row vectors), their
  // translations.
  Int parentIndex = -1;
  Matrix local, global;
};

// load fills the lists from the file, then setupJoints derives the joints' parents and matrices,
// which the skeleton and the tracks need. load bounds the list sizes but does not test the vertex
// and triangle indexes; the caller does that before using them.
class msModel {
 public:
  std::vector<msVertex> vertices;
  std::vector<msTriangle> triangles;
  std::vector<msGroup> groups;
  std::vector<msMaterial> materials;
  Flt animationFps = 24, currentTime = 1;
  Int totalFrames = 30;
  std::vector<msJoint> joints;
  std::string comment;
  Flt jointSize = 1;
  Int transparencyMode = 0;
  Flt alphaRef = 0.5f;

  virtual ~msModel() = default;
  Bool load(const Str &path);
  // False when a joint's parent does not precede it.
  Bool setupJoints();
  // The first joint of that name wins when names repeat. A name that is not found gives -1, which
  // setupJoints takes as a root.
  Int jointIndex(const std::string &name) const {
    for (Int i = 0; i < Int(joints.size()); i++)
      if (joints[size_t(i)].name == name) return i;
    return -1;
  }

 private:
  Bool comments(ImportBytes &in);
};

// The rotation of Euler angles as rows: x turns first, then y, then z.
Matrix3x3 EulerRows(const Vec &r) {
  // For r = (0, 0, 90 degrees) the rows come out as (0, 1, 0), (-1, 0, 0) and (0, 0, 1): the x
  // axis turns onto y.
  const Flt cx = std::cos(r.x), sx = std::sin(r.x), cy = std::cos(r.y), sy = std::sin(r.y), cz = std::cos(r.z),
            sz = std::sin(r.z);
  // The columns of Rz Ry Rx are the turned axes.
  return Matrix3x3(Vec(cy * cz, cy * sz, -sy), Vec(sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy),
                   Vec(cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy));
}

Bool msModel::comments(ImportBytes &in) {
  // Reads one list of comments, each an index, a length and that many characters; the 8 bytes
  // asked for per entry are the two numbers alone. The text's length is tested before the string
  // is made from the raw bytes.
  auto list = [&](auto &items) {
    Int n = in.i32();
    if (!in.has(n, 8)) return false;
    for (Int i = 0; i < n; i++) {
      Int index = in.i32(), length = in.i32();
      if (!in.has(1, length)) return false;
      std::string text(reinterpret_cast<const char *>(in.data + in.at), size_t(length));
      in.at += length;
      // The cast turns a negative index into a huge one, so a single comparison covers both ends.
      // A comment for an unknown item is dropped, but its bytes have already been stepped over, so
      // the next entry is still read from the right place.
      if (UInt(index) < UInt(items.size())) items[size_t(index)].comment = text;
    }
    return in.ok;
  };
  if (!list(groups) || !list(materials) || !list(joints)) return false;
  if (in.i32() == 1) {
    Int length = in.i32();
    if (!in.has(1, length)) return false;
    comment.assign(reinterpret_cast<const char *>(in.data + in.at), size_t(length));
    in.at += length;
  }
  return in.ok;
}

Bool msModel::load(const Str &path) {
  *this = msModel();
  std::vector<Byte> bytes;
  if (!ImportReadBytes(path, bytes)) return false;
  ImportBytes in(bytes.data(), 0, Long(bytes.size()));
  if (in.field(10) != "MS3D000000" || in.i32() != 4 || !in.ok) return false;

  Int n = in.u16();
  // The least size of a record guards each resize. A vertex takes 1 + 12 + 1 + 1 = 15 bytes, a
  // triangle 2 + 6 + 36 + 12 + 12 + 1 + 1 = 70.
  if (!in.has(n, 15)) return false;
  vertices.resize(size_t(n));
  for (msVertex &v : vertices) {
    v.flags = in.u8();
    v.pos = in.vec();
    v.boneId = SByte(in.u8());
    v.refCount = in.u8();
  }
  n = in.u16();
  if (!in.has(n, 70)) return false;
  triangles.resize(size_t(n));
  for (msTriangle &t : triangles) {
    t.flags = in.u16();
    for (UShort &i : t.vertexIndices) i = in.u16();
    for (Vec &v : t.normals) v = in.vec();
    for (Flt &s : t.s) s = in.f32();
    for (Flt &s : t.t) s = in.f32();
    t.smoothingGroup = in.u8();
    t.groupIndex = in.u8();
  }
  n = in.u16();
  // A group without triangles: flags 1, name 32, count 2, material 1. Its index list varies in
  // length and is bounded separately once the count is known.
  if (!in.has(n, 36)) return false;
  groups.resize(size_t(n));
  for (msGroup &g : groups) {
    g.flags = in.u8();
    g.name = in.field(32);
    Int count = in.u16();
    if (!in.has(count, 2)) return false;
    g.triangleIndices.resize(size_t(count));
    for (UShort &i : g.triangleIndices) i = in.u16();
    g.materialIndex = SByte(in.u8());
  }
  n = in.u16();
  if (!in.has(n, 361)) return false;
  materials.resize(size_t(n));
  for (msMaterial &m : materials) {
    m.name = in.field(32);
    for (Vec4 *c : {&m.ambient, &m.diffuse, &m.specular, &m.emissive}) {
      // Separate declarations fix the reading order; as arguments of one call the reads could run
      // in any order.
      Flt r = in.f32(), g = in.f32(), b = in.f32();
      *c = Vec4(r, g, b, in.f32());
    }
    m.shininess = in.f32();
    m.transparency = in.f32();
    m.mode = in.u8();
    m.texture = in.field(128);
    m.alphaMap = in.field(128);
    // The fourth component read with each colour is replaced by the material's transparency, which
    // comes later in the record.
    for (Vec4 *c : {&m.ambient, &m.diffuse, &m.specular, &m.emissive}) c->w = m.transparency;
  }
  // A rate of at least 1 keeps the key times below from collapsing to zero and makes the later
  // division by it valid. At 24 frames a second, a key at 0.5 s is kept as frame 12.
  animationFps = Max(in.f32(), 1.0f);
  currentTime = in.f32();
  totalFrames = in.i32();
  n = in.u16();
  if (!in.has(n, 93)) return false;
  joints.resize(size_t(n));
  for (msJoint &j : joints) {
    j.flags = in.u8();
    j.name = in.field(32);
    j.parentName = in.field(32);
    j.rotation = in.vec();
    j.position = in.vec();
    Int rotations = in.u16(), positions = in.u16();
    // Both key lists are bounded together before either is sized: 4 bytes of time and 12 of value
    // per key.
    if (!in.has(Long(rotations) + positions, 16)) return false;
    // Key times are read in seconds and kept in frames.
    for (auto *keys : {&j.rotationKeys, &j.positionKeys}) {
      keys->resize(size_t(keys == &j.rotationKeys ? rotations : positions));
      for (msKey &k : *keys) {
        k.time = in.f32() * animationFps;
        k.value = in.vec();
      }
    }
  }
  if (!in.ok) return false;

  // The optional sections, in their order, while bytes remain; an unknown sub-version ends them.
  if (in.left()) {
    // Here another sub-version fails the load, while in the sections after this one it ends the
    // reading and keeps the model.
    if (in.i32() != 1 || !comments(in)) return false;
  }
  if (in.left()) {
    Int sub = in.i32();
    if (sub == 1 || sub == 2) {
      // Three joint indexes and three weights make 6 bytes a vertex; sub-version 2 adds a 4-byte
      // value. The section has no count of its own and follows the vertex list.
      if (!in.has(Long(vertices.size()), sub == 2 ? 10 : 6)) return false;
      for (msVertex &v : vertices) {
        for (SByte &b : v.boneIds) b = SByte(in.u8());
        for (Byte &w : v.weights) w = in.u8();
        if (sub == 2) v.extra = in.u32();
      }
    } else {
      return in.ok;
    }
  }
  if (in.left()) {
    if (in.i32() != 1) return in.ok;
    if (!in.has(Long(joints.size()), 12)) return false;
    for (msJoint &j : joints) j.color = in.vec();
  }
  if (in.left()) {
    if (in.i32() != 1) return in.ok;
    jointSize = in.f32();
    transparencyMode = in.i32();
    alphaRef = in.f32();
  }
  return in.ok;
}

// --- joints ---

Bool msModel::setupJoints() {
  for (Int i = 0; i < Int(joints.size()); i++) {
    msJoint &j = joints[size_t(i)];
    j.parentIndex = jointIndex(j.parentName);
    // The parent's global matrix is used just below, so it must have been computed in an earlier
    // turn of the loop. A joint naming itself is refused too, and that rules out cycles.
    if (j.parentIndex >= i) return false;
    j.local = Matrix(EulerRows(j.rotation), j.position);
    if (j.parentIndex >= 0)
      j.local.mul(joints[size_t(j.parentIndex)].global, j.global);
    else
      j.global = j.local;
  }
  return true;
}

} // namespace MS3D

namespace {

using namespace MS3D;

// Turns a vertex's joints and percentages into the mesh's matrix indexes and blend. With no
// weights written, boneId takes all 100. Weights of 50, 30 and 0 leave 20 for the fourth joint,
// giving 0.5, 0.3 and 0.2; the zero entry is skipped.
void MS3DVertexBones(const msVertex &v, Int jointCount, const Skeleton *skel, Byte matrix[4], Flt &blend) {
  Int bones[4] = {v.boneId, v.boneIds[0], v.boneIds[1], v.boneIds[2]};
  Int weights[4] = {100, 0, 0, 0};
  if (v.weights[0] || v.weights[1] || v.weights[2])
    for (Int i = 0; i < 4; i++) weights[i] = i < 3 ? v.weights[i] : 100 - v.weights[0] - v.weights[1] - v.weights[2];
  Memc<BoneWeight> pairs;
  // Indexes outside the joint list are left out together with their weight. Joint i is handed on
  // as i + 1.
  for (Int i = 0; i < 4; i++)
    if (weights[i] != 0 && bones[i] >= 0 && bones[i] < jointCount) pairs.add(BoneWeight{bones[i] + 1, weights[i] * 0.01f});
  ReduceBoneWeights(pairs, matrix, blend, skel);
}

// --- skeleton and animation ---

void MS3DSkeletonAndAnimation(Skeleton &skel, msModel &model, Int jointCount, Animation *anim) {
  // Bone i, track i and joint i stay the same thing throughout this function, and parents are
  // stored as such indexes. setupJoints must have run.
  skel.setBoneCount(jointCount);
  for (Int i = 0; i < jointCount; i++) {
    const msJoint &j = model.joints[size_t(i)];
    SkeletonBone &b = skel.bones[i];
    ImportSetName(b.name, j.name);
    b.parent = j.parentIndex >= 0 ? Byte(j.parentIndex) : BONE_NONE;
    b.dir = Normalize(j.global.x);
    b.perp = Normalize(j.global.y);
    b.pos = j.global.pos;
  }
  skel.setAutoBoneLengths();
  if (!anim) return;

  // In frames for now, the unit the keys are in; both are brought to seconds together after the
  // loop.
  anim->length = Flt(model.totalFrames);
  anim->setTrackCount(jointCount);
  for (Int i = 0; i < jointCount; i++) {
    const msJoint &j = model.joints[size_t(i)];
    AnimationTrack &t = anim->tracks[i];
    // Taken from the bone and not from the joint, so that track and bone carry the identical name
    // even if setting it altered the text.
    std::memcpy(t.name, skel.bones[i].name, SKEL_NAME);
    const Matrix3x3 parentGlobal = j.parentIndex >= 0 ? model.joints[size_t(j.parentIndex)].global.orn()
                                                      : Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1));
    t.keys.rots.setNum(Int(j.rotationKeys.size()));
    for (Int k = 0; k < t.keys.rots.count; k++) {
      const msKey &key = j.rotationKeys[size_t(k)];
      // The keyed turn acts before the rest turn in the joint's parent, under the parent at rest.
      Matrix3x3 animated, m;
      // A key of zero angles gives the identity, so the product is the joint's own rest rotation
      // in model space and the bone stays at rest.
      EulerRows(key.value).mul(j.local.orn(), animated);
      animated.mul(parentGlobal, m);
      t.keys.rots[k] = ImportRotationKey(skel, i, Orientation(m.x, m.y), key.time);
    }
    t.keys.poss.setNum(Int(j.positionKeys.size()));
    for (Int k = 0; k < t.keys.poss.count; k++) {
      const msKey &key = j.positionKeys[size_t(k)];
      // The offset is along the joint's own rest axes: the local rotation brings it into the
      // parent's space, the parent's global rotation into the model's.
      Vec offset = key.value * j.local.orn();
      offset.mul3x3(parentGlobal);
      t.keys.poss[k] = ImportPositionKey(skel, i, offset, key.time);
    }
  }
  // For example, 30 frames at 24 a second become 1.25 seconds.
  if (model.animationFps != 0) anim->rescaleLength(anim->length / model.animationFps, true);
  anim->convertRotations(skel);
  anim->applyLoopFlag();
  // Comes last, since dropping tracks ends the match between track and joint numbers that the loop
  // relies on.
  anim->removeEmptyTracks();
}

void ClearMS3D(Mesh *mesh, Skeleton *skel, Animation *anim, Memc<ImportMaterialDesc> *materials, Memc<Int> *partMaterials) {
  ImportClear(mesh, materials, partMaterials);
  if (skel) skel->del();
  if (anim) anim->del();
}

} // namespace

// --- import ---

Bool ImportMS3D(const Str &name, Mesh *mesh, Skeleton *skel, Animation *anim, Memc<ImportMaterialDesc> *materials,
                Memc<Int> *partMaterials) {
  // The targets are emptied first and nothing is put into them until the checks below have passed,
  // so a failed import leaves them empty.
  ClearMS3D(mesh, skel, anim, materials, partMaterials);
  msModel model;
  // The bone limit is tested before setupJoints, whose search by name grows with the square of the
  // joint count.
  if (!model.load(name) || model.joints.size() > size_t(SKEL_MAX_BONES) || !model.setupJoints()) return false;
  // These two passes let the mesh loop index triangles and vertices without testing.
  for (const msTriangle &t : model.triangles)
    for (UShort v : t.vertexIndices)
      if (v >= model.vertices.size()) return false;
  for (const msGroup &g : model.groups)
    for (UShort t : g.triangleIndices)
      if (t >= model.triangles.size()) return false;

  // One description per material in file order, so a group's material index serves directly as the
  // part's.
  if (materials) {
    for (const msMaterial &m : model.materials) {
      ImportMaterialDesc &d = materials->New();
      d.name = Str(m.name.c_str());
      d.color = Vec4(m.diffuse.x, m.diffuse.y, m.diffuse.z, m.transparency);
      d.emissive = Vec(m.emissive.x, m.emissive.y, m.emissive.z);
      d.specular = Vec(m.specular.x, m.specular.y, m.specular.z);
      d.colorMap = Str(m.texture.c_str());
      d.alphaMap = Str(m.alphaMap.c_str());
      d.fixPaths(ImportFolderOf(name));
    }
  }

  const Int jointCount = Int(model.joints.size());
  // Built even when the caller wants no skeleton, because the vertex weights, the bone removal and
  // the binding need it.
  Skeleton local;
  MS3DSkeletonAndAnimation(local, model, jointCount, anim);

  if (mesh) {
    mesh->createParts(Int(model.groups.size()));
    UInt c = VTX_POS | VTX_NRM | VTX_TEX0 | TRI_IND;
    if (jointCount) c |= VTX_MATRIX | VTX_BLEND;
    for (Int i = 0; i < Int(model.groups.size()); i++) {
      const msGroup &group = model.groups[size_t(i)];
      // A group whose material index is negative or past the list gets -1.
      if (partMaterials) partMaterials->add(group.materialIndex >= 0 && group.materialIndex < Int(model.materials.size())
                                                ? Int(group.materialIndex)
                                                : -1);
      MeshPart &part = mesh->parts[i];
      part.setName(group.name.substr(0, MESH_PART_NAME - 1).c_str());
      const Int tris = Int(group.triangleIndices.size());
      MeshGeometry &g = part.geometry;
      // No vertices are shared: two triangles make six, the second using 3, 4 and 5.
      g.create(3 * tris, 0, tris, 0, c);
      for (Int k = 0; k < tris; k++) {
        const msTriangle &t = model.triangles[group.triangleIndices[size_t(k)]];
        for (Int j = 0; j < 3; j++) {
          const Int v = 3 * k + j;
          const msVertex &vertex = model.vertices[t.vertexIndices[j]];
          g.vtx.pos[v] = vertex.pos;
          g.vtx.nrm[v] = t.normals[j];
          g.vtx.tex0[v] = Vec2(t.s[j], t.t[j]);
          if (jointCount) MS3DVertexBones(vertex, jointCount, &local, g.vtx.matrix[v].c, g.vtx.blend[v]);
        }
        g.tri.ind[k] = VecI(3 * k, 3 * k + 1, 3 * k + 2);
      }
    }
    mesh->computeBox();
  }

  // Runs once mesh, skeleton and animation are all built on the joint numbering, so that they
  // change together.
  Animation *anims[] = {anim};
  RemoveNubBones(mesh, local, anim ? anims : nullptr, anim ? 1 : 0);
  if (mesh) {
    // The mesh is bound while both are still in the file's space, as local itself is never
    // mirrored. It is then unbound because local ends with this function.
    mesh->bindSkeleton(&local);
    mesh->bindSkeleton(nullptr);
    mesh->mirrorX();
    mesh->computeBox();
  }
  if (skel) {
    *skel = local;
    // The copy is mirrored, like the mesh and the animation, so all three results end in the same
    // space.
    skel->mirrorX();
  }
  if (anim) anim->mirrorX();
  return true;
}

} // namespace KV
