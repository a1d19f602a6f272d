// PSK skinned meshes and PSA skeletal animations: their fixed chunk sequences, the bones into a
// skeleton, the wedges and faces into parts per material, the texture names of the exporter's log,
// the keys into animations. Sections: chunks, skeleton, PSK, the log, PSA.
//
// Every record count is bounded by the bytes left before anything is made of it, and every index
// (a wedge's point, a face's wedges, a weight's point and bone, a bone's parent, a key) is checked
// against its list: a bad one fails the import.
#include "import/ImportSkin.h"
#include "import/ImportText.h"

#include "mesh/MeshBundle.h"
#include "misc/System.h"
#include "misc/Text.h"

#include <algorithm>
#include <cstring>

namespace KV {

namespace {

// --- chunks ---

constexpr Int PSK_NAME = 20; // a chunk header: this name, flags, record size, record count

struct PskChunk {
  Long at = 0; // the first record
  Int size = 0, count = 0;
};

// The next chunk's header and its records; false when its records are not of the expected size
// or run past the file.
Bool NextChunk(ImportBytes &in, Int recordSize, PskChunk &chunk) {
  in.skip(PSK_NAME + 4);
  chunk.size = in.i32();
  chunk.count = in.i32();
  if (!in.ok || chunk.count < 0) return false;
  if (chunk.count && chunk.size != recordSize && recordSize) return false;
  chunk.at = in.at;
  if (!in.has(chunk.count, chunk.count ? chunk.size : 0)) return false;
  in.at += Long(chunk.count) * (chunk.count ? chunk.size : 0);
  return true;
}

struct PskBone {
  std::string name;
  Int parent;
  Quaternion orn;
  Vec pos;
};

PskBone ReadBone(ImportBytes r) {
  PskBone b;
  b.name = r.field(64);
  r.skip(8); // flags, child count
  b.parent = r.i32();
  Flt x = r.f32(), y = r.f32(), z = r.f32(), w = r.f32();
  b.orn = Quaternion(x, y, z, w);
  b.pos = r.vec();
  return b;
}

Bool ReadBones(const std::vector<Byte> &bytes, const PskChunk &c, std::vector<PskBone> &bones) {
  if (c.count > SKEL_MAX_BONES) return false;
  bones.clear();
  for (Int i = 0; i < c.count; i++) {
    bones.push_back(ReadBone(ImportBytes(bytes.data(), c.at + Long(i) * 120, c.at + Long(i + 1) * 120)));
    // Parents precede their children; the first record has none.
    if (i && (bones.back().parent < 0 || bones.back().parent >= i)) return false;
  }
  return true;
}

// --- skeleton ---

// The first record's quaternion turns the other way round.
Matrix3x3 BoneRotation(const PskBone &b, Int i) {
  Quaternion q = b.orn;
  if (i == 0) q.w = -q.w;
  return Matrix3x3::fromQuaternion(q);
}

// Bones in model space; world gets each bone's turned axes before the direction becomes the x
// axis, as the keys need them.
void PskSkeleton(Skeleton &skel, const std::vector<PskBone> &records, std::vector<Matrix3x3> &world) {
  skel.del();
  skel.setBoneCount(Int(records.size()));
  world.assign(records.size(), Matrix3x3());
  for (Int i = 0; i < Int(records.size()); i++) {
    const PskBone &r = records[size_t(i)];
    SkeletonBone &b = skel.bones[i];
    Matrix3x3 m = BoneRotation(r, i);
    b.dir = m.z;
    b.perp = m.y;
    b.pos = r.pos;
    b.parent = i ? Byte(r.parent) : BONE_NONE;
    if (i) b.transform(Matrix(world[size_t(r.parent)], skel.bones[r.parent].pos));
    world[size_t(i)] = i ? Matrix3x3(b.cross(), b.perp, b.dir) : m;
    std::string name = r.name;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    ImportSetName(b.name, name);
  }
  for (Int i = 0; i < skel.bones.count; i++) {
    SkeletonBone &b = skel.bones[i];
    b.dir = Cross(b.perp, b.dir);
  }
  skel.setAutoBoneLengths();
}

// --- the log ---

// Texture names of the exporter's log: after its "= materials =" line, each "* Index:" line
// advances the material, and its "Original Bitmap:" line names the colour map.
void ReadModelInfo(const Str &pskName, Memc<ImportMaterialDesc> &materials) {
  Str folder = ImportFolderOf(pskName);
  ImportText log;
  if (!log.open(folder + u"X_ModelInfo_" + PathWithoutExt(PathFileName(pskName)) + u".LOG")) return;
  Bool inMaterials = false;
  Int material = -1;
  const char *p = log.begin(), *e = log.end();
  while (p < e) {
    const char *line = p;
    while (p < e && *p != '\n' && *p != '\r') p++;
    std::string text(line, p);
    while (p < e && (*p == '\n' || *p == '\r')) p++;
    if (!inMaterials) {
      inMaterials = text.size() >= 13 && ImportWords::Word::SameIgnoringCase(text.data(), "= materials =", 13);
      continue;
    }
    if (text.find("* Index:") != std::string::npos) {
      material++;
      continue;
    }
    size_t at = text.find("Original Bitmap:");
    if (at == std::string::npos || material < 0 || material >= materials.count) continue;
    std::string path = text.substr(at + 16);
    size_t cut = path.find("Path:");
    if (cut != std::string::npos) path.resize(cut);
    size_t first = path.find_first_not_of(" \t"), last = path.find_last_not_of(" \t");
    path = first == std::string::npos ? std::string() : path.substr(first, last - first + 1);
    ImportMaterialDesc &d = materials[material];
    d.colorMap = log.toStr(path.data(), path.data() + path.size());
    d.fixPaths(folder);
  }
}

void ClearPSK(Mesh *mesh, Skeleton *skel, Memc<ImportMaterialDesc> *materials, Memc<Int> *partMaterials) {
  ImportClear(mesh, materials, partMaterials);
  if (skel) skel->del();
}

} // namespace

// --- PSK ---

Bool ImportPSK(const Str &name, Mesh *mesh, Skeleton *skel, Memc<ImportMaterialDesc> *materials,
               Memc<Int> *partMaterials) {
  ClearPSK(mesh, skel, materials, partMaterials);
  std::vector<Byte> bytes;
  if (!ImportReadBytes(name, bytes)) return false;
  ImportBytes in(bytes.data(), 0, Long(bytes.size()));
  PskChunk header, points, wedges, faces, mats, boneChunk, weights;
  if (!NextChunk(in, 0, header) || !NextChunk(in, 12, points) || !NextChunk(in, 16, wedges) ||
      !NextChunk(in, 12, faces) || !NextChunk(in, 88, mats) || !NextChunk(in, 120, boneChunk) ||
      !NextChunk(in, 12, weights))
    return false;
  std::vector<PskBone> boneRecords;
  if (!ReadBones(bytes, boneChunk, boneRecords)) return false;
  Skeleton local;
  std::vector<Matrix3x3> world;
  PskSkeleton(local, boneRecords, world);

  const Byte *d = bytes.data();
  auto at = [&](const PskChunk &c, Int i, Int size) { return ImportBytes(d, c.at + Long(i) * size, c.at + Long(i + 1) * size); };
  if (mesh) {
    std::vector<Memc<BoneWeight>> pairs(size_t(weights.count ? points.count : 0));
    for (Int i = weights.count - 1; i >= 0; i--) {
      ImportBytes r = at(weights, i, 12);
      Flt weight = r.f32();
      Int point = r.i32(), bone = r.i32();
      if (UInt(point) >= UInt(points.count) || UInt(bone) >= UInt(local.bones.count)) {
        ClearPSK(mesh, skel, materials, partMaterials);
        return false;
      }
      pairs[size_t(point)].add(BoneWeight{bone + 1, weight});
    }
    UInt c = VTX_POS | VTX_TEX0 | TRI_IND | TRI_ID;
    if (weights.count) c |= VTX_MATRIX | VTX_BLEND;
    MeshGeometry g;
    g.create(faces.count * 3, 0, faces.count, 0, c);
    for (Int k = 0; k < faces.count; k++) {
      ImportBytes f = at(faces, k, 12);
      Int wedge[3] = {f.u16(), f.u16(), f.u16()};
      Int material = f.u8();
      for (Int j = 0; j < 3; j++) {
        if (wedge[j] >= wedges.count) {
          ClearPSK(mesh, skel, materials, partMaterials);
          return false;
        }
        ImportBytes w = at(wedges, wedge[j], 16);
        Int point = w.u16();
        w.skip(2);
        Flt u = w.f32(), v = w.f32();
        if (point >= points.count) {
          ClearPSK(mesh, skel, materials, partMaterials);
          return false;
        }
        const Int vtx = 3 * k + j;
        g.vtx.pos[vtx] = at(points, point, 12).vec();
        g.vtx.tex0[vtx] = Vec2(u, v);
        if (weights.count) ReduceBoneWeights(pairs[size_t(point)], g.vtx.matrix[vtx].c, g.vtx.blend[vtx], &local);
      }
      g.tri.ind[k] = VecI(3 * k + 2, 3 * k + 1, 3 * k);
      g.tri.id[k] = VecI2(material, material);
    }
    g.mergeVertexes(VTX_ALL, IMPORT_WELD_EPS, true);
    // Vertexes of one position share their normal across texture seams.
    g.findDuplicateVertexes(0, IMPORT_WELD_EPS);
    g.computeNormals(true);
    g.dropComponents(VTX_DUP);
    g.toMesh(*mesh, ~0u);
    mesh->dropComponents(TRI_ID);
    if (partMaterials)
      for (Int i = 0; i < mesh->parts.count; i++) partMaterials->add(i);
    Memc<Byte> map;
    local.sortBones(&map);
    mesh->remapBones(map);
  } else {
    local.sortBones();
  }

  if (materials) {
    for (Int i = 0; i < mats.count; i++) {
      ImportBytes r = at(mats, i, 88);
      std::string n = r.field(64);
      materials->New().name = Str(n.c_str());
    }
    ReadModelInfo(name, *materials);
  }

  RemoveNubBones(mesh, local, nullptr, 0);
  if (mesh) {
    mesh->swapYZ();
    mesh->bindSkeleton(&local);
    mesh->bindSkeleton(nullptr);
    mesh->computeBox();
  }
  if (skel) {
    *skel = local;
    skel->swapYZ();
  }
  return true;
}

// --- PSA ---

Bool ImportPSA(const Str &name, Skeleton *skel, Memc<ImportAnimation> *animations) {
  if (skel) skel->del();
  if (animations) animations->del();
  std::vector<Byte> bytes;
  if (!ImportReadBytes(name, bytes)) return false;
  ImportBytes in(bytes.data(), 0, Long(bytes.size()));
  PskChunk header, boneChunk, infos, keys;
  std::vector<PskBone> boneRecords;
  if (!NextChunk(in, 0, header) || !NextChunk(in, 120, boneChunk) || !NextChunk(in, 168, infos) ||
      !NextChunk(in, 32, keys) || !ReadBones(bytes, boneChunk, boneRecords))
    return false;
  Skeleton local;
  std::vector<Matrix3x3> world;
  PskSkeleton(local, boneRecords, world);
  const Byte *d = bytes.data();
  const Int bones = local.bones.count;

  struct Info {
    std::string name;
    Int boneCount, firstFrame, frames;
    Flt rate;
  };
  std::vector<Info> list;
  for (Int i = 0; i < infos.count; i++) {
    ImportBytes r(d, infos.at + Long(i) * 168, infos.at + Long(i + 1) * 168);
    Info a;
    a.name = r.field(64);
    r.skip(64);
    a.boneCount = r.i32();
    r.skip(16);
    r.f32(); // track time
    a.rate = r.f32();
    r.skip(4);
    a.firstFrame = r.i32();
    a.frames = Max(0, r.i32());
    // Every key named below lies in the keys chunk: (first frame + f) x bone count + b.
    if (bones && a.frames) {
      if (a.firstFrame < 0 || a.boneCount < bones ||
          (Long(a.firstFrame) + a.frames - 1) * a.boneCount + bones > Long(keys.count)) {
        if (skel) skel->del();
        return false;
      }
    }
    list.push_back(a);
  }

  if (skel) *skel = local;
  if (animations) {
    for (const Info &a : list) {
      ImportAnimation &out = animations->New();
      out.name = FileNameSafe(Str(a.name.c_str()));
      if (EqualText(out.name.text(), u".") || EqualText(out.name.text(), u"..")) out.name.clear();
      Animation &anim = out.anim;
      anim.setTrackCount(bones);
      for (Int b = 0; b < bones; b++) {
        AnimationTrack &t = anim.tracks[b];
        std::memcpy(t.name, local.bones[b].name, SKEL_NAME);
        t.keys.poss.setNum(a.frames);
        t.keys.rots.setNum(a.frames);
        const Byte parent = local.bones[b].parent;
        const Matrix3x3 parentWorld = parent < bones ? world[parent] : Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1));
        Flt time = 0;
        for (Int f = 0; f < a.frames; f++) {
          ImportBytes k(d, keys.at + ((Long(a.firstFrame) + f) * a.boneCount + b) * 32, keys.at + Long(keys.count) * 32);
          Vec pos = k.vec();
          Flt x = k.f32(), y = k.f32(), z = k.f32(), w = k.f32();
          Flt step = k.f32();
          PskBone keyed = boneRecords[size_t(b)];
          keyed.orn = Quaternion(x, y, z, w);
          // The keyed turn in place of the rest one, under the parent at rest; the direction
          // is the turned x axis, as in the skeleton.
          Matrix3x3 m;
          BoneRotation(keyed, b).mul(parentWorld, m);
          t.keys.rots[f] = ImportRotationKey(local, b, Orientation(m.x, m.y), time);
          Vec offset = pos - boneRecords[size_t(b)].pos;
          if (parent < bones) offset.mul3x3(parentWorld);
          t.keys.poss[f] = ImportPositionKey(local, b, offset, time);
          time += step;
        }
        anim.length = Max(anim.length, time);
      }
      if (a.rate != 0) anim.rescaleLength(anim.length / a.rate, true);
      anim.convertRotations(local);
      anim.applyLoopFlag();
      anim.removeEmptyTracks();
    }
  }
  if (skel) {
    skel->sortBones();
    skel->swapYZ();
  }
  if (animations)
    for (Int i = 0; i < animations->count; i++) (*animations)[i].anim.rotateAndMirror(local, false); // y and z exchanged
  if (skel) {
    std::vector<Animation *> anims;
    if (animations)
      for (Int i = 0; i < animations->count; i++) anims.push_back(&(*animations)[i].anim);
    RemoveNubBones(nullptr, *skel, anims.data(), Int(anims.size()));
  }
  return true;
}

} // namespace KV
