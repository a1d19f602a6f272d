// DirectX ".x" files through assimp's X reader: its node tree is the frame hierarchy, each of its
// meshes (one per material) a mesh container, its bones with their offset matrices the skin, each
// animation an animation set that is sampled here. Sections: matrices, skeleton, sampling,
// containers, import.
//
// The reader is asked for the file's own left-handed data (its conversion to right-handed axes
// undone), so positions, winding and texture coordinates come through as the file writes them.
#include "import/ImportSkin.h"
#include "import/ImportText.h"

#include "misc/System.h"
#include "misc/Text.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace KV {

namespace {

// --- matrices ---

// assimp's matrices act on column vectors: their columns are the engine's axes. The file's
// numbers may be anything: only finite ones reach the geometry.
Matrix ToMatrix(const aiMatrix4x4 &m) {
  return Matrix(FiniteOr0(Vec(m.a1, m.b1, m.c1)), FiniteOr0(Vec(m.a2, m.b2, m.c2)), FiniteOr0(Vec(m.a3, m.b3, m.c3)),
                FiniteOr0(Vec(m.a4, m.b4, m.c4)));
}
Vec ToVec(const aiVector3D &v) { return FiniteOr0(Vec(v.x, v.y, v.z)); }
Bool IsFinite(const Vec &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Matrix Inverse(const Matrix &m) {
  Matrix out(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
  m.inverseFull(out);
  return out;
}

Matrix3x3 Orn(const Orientation &o) { return Matrix3x3::fromOrientation(o); }

const aiNode *FindNode(const aiNode *n, const char *name) {
  if (!std::strcmp(n->mName.C_Str(), name)) return n;
  for (unsigned i = 0; i < n->mNumChildren; i++)
    if (const aiNode *f = FindNode(n->mChildren[i], name)) return f;
  return nullptr;
}

// --- skeleton ---

struct XBone {
  std::string name;
  Matrix offset; // mesh space to bone space
  const aiNode *node;
};

struct XSkin {
  std::vector<XBone> bones;   // in the order the meshes name them, each name once
  Matrix frame;               // the world matrix of the first skinned mesh's frame
  Int index(const char *name) const {
    for (Int i = Int(bones.size()) - 1; i >= 0; i--)
      if (EqualText(bones[size_t(i)].name.c_str(), name)) return i;
    return -1;
  }
};

// Bones from the inverse offset matrices, turned by the frame of their mesh; parents by the node
// tree.
void BuildSkeleton(const aiScene &scene, const XSkin &skin, Skeleton &skel) {
  skel.setBoneCount(Int(skin.bones.size()));
  for (Int i = 0; i < skel.bones.count; i++) {
    const XBone &x = skin.bones[size_t(i)];
    Matrix m;
    Inverse(x.offset).mul(skin.frame, m);
    SkeletonBone &b = skel.bones[i];
    ImportSetName(b.name, x.name);
    b.pos = m.pos;
    b.dir = Normalize(m.x);
    b.perp = Normalize(m.y);
    b.orthogonalizePerp();
    b.parent = BONE_NONE;
    if (x.node && x.node != scene.mRootNode && x.node->mParent) {
      Int p = skin.index(x.node->mParent->mName.C_Str());
      if (p >= 0 && p != i) b.parent = Byte(p);
    }
  }
  // Parents that form a loop are dropped before sorting.
  for (Int i = 0; i < skel.bones.count; i++)
    for (Int up = skel.bones[i].parent, steps = 0; up != BONE_NONE; up = skel.bones[up].parent)
      if (up == i || ++steps > skel.bones.count) {
        skel.bones[i].parent = BONE_NONE;
        break;
      }
  skel.setAutoBoneLengths();
}

// --- sampling ---

// The last key at or before t (the first when t comes before them all).
template <typename K> Int KeyBefore(const K *keys, unsigned n, Dbl t) {
  Int lo = 0, hi = Int(n) - 1;
  while (lo < hi) {
    Int mid = (lo + hi + 1) / 2;
    if (keys[mid].mTime <= t)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

// A node with a channel: the channel and the node's own scale, rotation and translation, which
// stand for the kinds of key the channel lacks.
struct XChannel {
  const aiNodeAnim *ch;
  aiVector3D s, p;
  aiQuaternion r;
};

// A node's local matrix at time t: its channel's scale, rotation and translation.
aiMatrix4x4 LocalAt(const XChannel &c, Dbl t) {
  const aiNodeAnim *ch = c.ch;
  aiVector3D s = c.s, p = c.p;
  aiQuaternion r = c.r;
  auto lerp = [&](const aiVectorKey *k, unsigned n, aiVector3D &out) {
    if (!n) return;
    Int i = KeyBefore(k, n, t);
    if (i + 1 < Int(n) && t > k[i].mTime) {
      Dbl f = (t - k[i].mTime) / (k[i + 1].mTime - k[i].mTime);
      out = k[i].mValue + (k[i + 1].mValue - k[i].mValue) * ai_real(f);
    } else {
      out = k[i].mValue;
    }
  };
  lerp(ch->mScalingKeys, ch->mNumScalingKeys, s);
  lerp(ch->mPositionKeys, ch->mNumPositionKeys, p);
  if (ch->mNumRotationKeys) {
    const aiQuatKey *k = ch->mRotationKeys;
    Int i = KeyBefore(k, ch->mNumRotationKeys, t);
    if (i + 1 < Int(ch->mNumRotationKeys) && t > k[i].mTime) {
      Dbl f = (t - k[i].mTime) / (k[i + 1].mTime - k[i].mTime);
      aiQuaternion::Interpolate(r, k[i].mValue, k[i + 1].mValue, ai_real(f));
    } else {
      r = k[i].mValue;
    }
  }
  return aiMatrix4x4(s, r, p);
}

// Every frame's combined matrix at one time, in one walk down the tree: the times of all keys are
// sampled in order, each once.
struct XSampler {
  std::vector<const aiNode *> nodes; // parents before children
  std::vector<Int> parentOf;
  std::vector<const XChannel *> channelOf;
  std::vector<XChannel> channels;
  std::vector<aiMatrix4x4> combined;

  XSampler(const aiScene &scene, const aiAnimation &anim) {
    add(scene.mRootNode, -1);
    std::map<std::string, Int> byName;
    for (Int i = Int(nodes.size()) - 1; i >= 0; i--) byName[nodes[size_t(i)]->mName.C_Str()] = i; // the first wins
    channelOf.assign(nodes.size(), nullptr);
    channels.reserve(anim.mNumChannels);
    for (unsigned i = 0; i < anim.mNumChannels; i++) {
      auto it = byName.find(anim.mChannels[i]->mNodeName.C_Str());
      if (it == byName.end() || channelOf[size_t(it->second)]) continue;
      XChannel c{anim.mChannels[i], aiVector3D(), aiVector3D(), aiQuaternion()};
      nodes[size_t(it->second)]->mTransformation.Decompose(c.s, c.r, c.p);
      channels.push_back(c);
      channelOf[size_t(it->second)] = &channels.back();
    }
    combined.resize(nodes.size());
  }
  void add(const aiNode *n, Int parent) {
    const Int i = Int(nodes.size());
    nodes.push_back(n);
    parentOf.push_back(parent);
    for (unsigned c = 0; c < n->mNumChildren; c++) add(n->mChildren[c], i);
  }
  Int index(const aiNode *n) const {
    for (size_t i = 0; i < nodes.size(); i++)
      if (nodes[i] == n) return Int(i);
    return -1;
  }
  void sample(Dbl t) {
    for (size_t i = 0; i < nodes.size(); i++) {
      const aiMatrix4x4 local = channelOf[i] ? LocalAt(*channelOf[i], t) : nodes[i]->mTransformation;
      combined[i] = parentOf[i] >= 0 ? combined[size_t(parentOf[i])] * local : local;
    }
  }
};

void SampleAnimation(const aiScene &scene, const aiAnimation &a, const XSkin &skin, const Skeleton &skel,
                     const Memc<Byte> &sorted, Animation &anim) {
  // Without an AnimTicksPerSecond record the format counts 4800 ticks a second.
  const Dbl ticks = a.mTicksPerSecond > 0 ? a.mTicksPerSecond : 4800;
  anim.del();
  anim.length = Flt(a.mDuration / ticks);
  XSampler sampler(scene, a);

  // A bone's move from the model's rest to the sample: into bone space (from the model space of
  // the skinned mesh's frame), then out through the bone frame's combined matrix.
  const Matrix frameInv = Inverse(skin.frame);
  std::vector<Matrix> toBone;
  std::vector<Int> nodeOf;
  for (const XBone &b : skin.bones) {
    Matrix m;
    frameInv.mul(b.offset, m);
    toBone.push_back(m);
    nodeOf.push_back(b.node ? sampler.index(b.node) : -1);
  }
  auto delta = [&](Int u) {
    Matrix out = toBone[size_t(u)];
    if (nodeOf[size_t(u)] >= 0) toBone[size_t(u)].mul(ToMatrix(sampler.combined[size_t(nodeOf[size_t(u)])]), out);
    return out;
  };

  struct Job {
    const aiNodeAnim *ch;
    Int u, bone, parentSkin, track;
    std::vector<unsigned> rots, poss; // key indexes in time order
    size_t rot = 0, pos = 0;          // the next of each
  };
  std::vector<Job> jobs;
  std::vector<Dbl> times;
  for (Int c = Int(a.mNumChannels) - 1; c >= 0; c--) {
    const aiNodeAnim &ch = *a.mChannels[c];
    const Int u = skin.index(ch.mNodeName.C_Str());
    if (u < 0) continue;
    const Int bone = sorted[u];
    const SkeletonBone &b = skel.bones[bone];
    const Int parentSkin = b.parent < skel.bones.count ? skin.index(skel.bones[b.parent].name) : -1;
    AnimationTrack &t = anim.getTrack(b.name);
    t.keys.orns.setNum(Int(ch.mNumRotationKeys));
    t.keys.poss.setNum(parentSkin >= 0 ? 0 : Int(ch.mNumPositionKeys));
    Job j{&ch, u, bone, parentSkin, anim.trackIndex(b.name), {}, {}};
    for (unsigned k = 0; k < ch.mNumRotationKeys; k++) j.rots.push_back(k);
    for (Int k = 0; k < t.keys.poss.count; k++) j.poss.push_back(unsigned(k));
    std::stable_sort(j.rots.begin(), j.rots.end(),
                     [&](unsigned x, unsigned y) { return ch.mRotationKeys[x].mTime < ch.mRotationKeys[y].mTime; });
    std::stable_sort(j.poss.begin(), j.poss.end(),
                     [&](unsigned x, unsigned y) { return ch.mPositionKeys[x].mTime < ch.mPositionKeys[y].mTime; });
    for (unsigned k : j.rots) times.push_back(ch.mRotationKeys[k].mTime);
    for (unsigned k : j.poss) times.push_back(ch.mPositionKeys[k].mTime);
    jobs.push_back(std::move(j));
  }
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());

  for (Dbl time : times) {
    sampler.sample(time);
    for (Job &j : jobs) {
      AnimationKeys &keys = anim.tracks[j.track].keys;
      const SkeletonBone &b = skel.bones[j.bone];
      for (; j.rot < j.rots.size() && j.ch->mRotationKeys[j.rots[j.rot]].mTime == time; j.rot++) {
        const unsigned k = j.rots[j.rot];
        Orientation o = b;
        o.mul(delta(j.u).orn());
        // In the engine a child's key is its turn with its parent's move taken away, in the
        // parent's rest frame.
        if (j.parentSkin >= 0) {
          o.div3x3(delta(j.parentSkin).orn());
          o.div3x3(Orn(skel.bones[b.parent]));
        }
        // A key of numbers past the float range keeps the bone at rest.
        if (!o.orthonormalize() || !IsFinite(o.dir) || !IsFinite(o.perp)) {
          o = b;
          if (j.parentSkin >= 0) o.div3x3(Orn(skel.bones[b.parent]));
        }
        OrientKey &key = keys.orns[Int(k)];
        key = OrientKey{};
        key.time = Flt(time / ticks);
        key.orn = o;
      }
      for (; j.pos < j.poss.size() && j.ch->mPositionKeys[j.poss[j.pos]].mTime == time; j.pos++) {
        PositionKey &key = keys.poss[Int(j.poss[j.pos])];
        key = PositionKey{};
        key.time = Flt(time / ticks);
        key.pos = FiniteOr0(b.pos * delta(j.u) - b.pos);
      }
    }
  }
  anim.applyLoopFlag();
}

// --- containers ---

void ReadMaterial(const aiMaterial *m, ImportMaterialDesc &d) {
  if (!m) return;
  aiColor4D c;
  if (m->Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS) d.color = Vec4(c.r, c.g, c.b, c.a);
  d.specular = Vec(0, 0, 0);
  aiString path;
  if (m->GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS) d.colorMap = Str(path.C_Str());
}

struct XWalk {
  const aiScene &scene;
  const XSkin &skin;
  const Memc<Byte> &sorted;
  Mesh *mesh;
  Memc<ImportMaterialDesc> *materials;
  Memc<Int> *partMaterials;

  void part(const aiMesh &src, const aiNode &node, const Matrix &frame) {
    MeshPart &p = mesh->parts.add();
    std::string name = src.mName.length ? src.mName.C_Str() : node.mName.C_Str();
    p.setName(name.substr(0, MESH_PART_NAME - 1).c_str());
    Int tris = 0;
    for (unsigned f = 0; f < src.mNumFaces; f++) tris += src.mFaces[f].mNumIndices == 3;
    UInt c = VTX_POS | TRI_IND;
    if (src.HasNormals()) c |= VTX_NRM;
    if (src.HasTextureCoords(0)) c |= VTX_TEX0;
    if (src.mNumBones) c |= VTX_MATRIX | VTX_BLEND;
    MeshGeometry &g = p.geometry;
    const Int n = Int(src.mNumVertices);
    g.create(n, 0, tris, 0, c);
    for (Int v = 0; v < n; v++) {
      g.vtx.pos[v] = ToVec(src.mVertices[v]);
      if (g.vtx.nrm) g.vtx.nrm[v] = ToVec(src.mNormals[v]);
      if (g.vtx.tex0) g.vtx.tex0[v] = Vec2(FiniteOr0(src.mTextureCoords[0][v].x), FiniteOr0(src.mTextureCoords[0][v].y));
    }
    Int t = 0;
    for (unsigned f = 0; f < src.mNumFaces; f++) {
      const aiFace &face = src.mFaces[f];
      if (face.mNumIndices == 3) g.tri.ind[t++] = VecI(Int(face.mIndices[0]), Int(face.mIndices[1]), Int(face.mIndices[2]));
    }
    if (g.vtx.matrix) {
      std::vector<Memc<BoneWeight>> pairs(static_cast<size_t>(n));
      for (unsigned b = 0; b < src.mNumBones; b++) {
        const aiBone &bone = *src.mBones[b];
        const Int index = skin.index(bone.mName.C_Str());
        if (index < 0) continue;
        for (unsigned w = 0; w < bone.mNumWeights; w++)
          if (bone.mWeights[w].mVertexId < unsigned(n) && bone.mWeights[w].mWeight > 0)
            pairs[bone.mWeights[w].mVertexId].add(BoneWeight{sorted[index] + 1, FiniteOr0(bone.mWeights[w].mWeight)});
      }
      for (Int v = 0; v < n; v++) ReduceBoneWeights(pairs[size_t(v)], g.vtx.matrix[v].c, g.vtx.blend[v]);
    }
    g.transformBy(frame);
    if (!g.vtx.nrm) g.computeNormals(true);
    if (partMaterials) partMaterials->add(mesh->parts.count - 1);
  }

  void walk(const aiNode &node, const Matrix &parent) {
    Matrix frame;
    ToMatrix(node.mTransformation).mul(parent, frame);
    for (unsigned i = 0; i < node.mNumMeshes; i++) {
      if (node.mMeshes[i] >= scene.mNumMeshes) continue;
      const aiMesh &src = *scene.mMeshes[node.mMeshes[i]];
      if (mesh && src.mNumVertices) part(src, node, frame);
      if (materials && (!mesh || src.mNumVertices))
        ReadMaterial(src.mMaterialIndex < scene.mNumMaterials ? scene.mMaterials[src.mMaterialIndex] : nullptr,
                     materials->New());
    }
    for (unsigned i = 0; i < node.mNumChildren; i++) walk(*node.mChildren[i], frame);
  }
};

// The first skinned mesh's frame, and every bone of every mesh.
void FindSkin(const aiScene &scene, const aiNode &node, const Matrix &parent, XSkin &skin, Bool &found) {
  Matrix frame;
  ToMatrix(node.mTransformation).mul(parent, frame);
  for (unsigned i = 0; i < node.mNumMeshes; i++) {
    if (node.mMeshes[i] >= scene.mNumMeshes) continue;
    const aiMesh &m = *scene.mMeshes[node.mMeshes[i]];
    if (m.mNumBones && !found) {
      found = true;
      skin.frame = frame;
    }
    for (unsigned b = 0; b < m.mNumBones; b++)
      if (skin.index(m.mBones[b]->mName.C_Str()) < 0 && skin.bones.size() < size_t(SKEL_MAX_BONES))
        skin.bones.push_back({m.mBones[b]->mName.C_Str(), ToMatrix(m.mBones[b]->mOffsetMatrix),
                              FindNode(scene.mRootNode, m.mBones[b]->mName.C_Str())});
  }
  for (unsigned i = 0; i < node.mNumChildren; i++) FindSkin(scene, *node.mChildren[i], frame, skin, found);
}

} // namespace

// --- import ---

Bool ImportX(const Str &name, Mesh *mesh, Skeleton *skel, Memc<ImportAnimation> *animations,
             Memc<ImportMaterialDesc> *materials, Memc<Int> *partMaterials) {
  ImportClear(mesh, materials, partMaterials);
  if (skel) skel->del();
  if (animations) animations->del();
  std::vector<Byte> bytes;
  if (!ImportReadBytes(name, bytes) || bytes.empty()) return false;
  Assimp::Importer importer;
  const aiScene *scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(),
                                                     aiProcess_ConvertToLeftHanded | aiProcess_Triangulate |
                                                         aiProcess_JoinIdenticalVertices,
                                                     "x");
  if (!scene || !scene->mRootNode) return false;

  const Matrix identity(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
  XSkin skin;
  skin.frame = identity;
  Bool found = false;
  FindSkin(*scene, *scene->mRootNode, identity, skin, found);
  Skeleton local;
  BuildSkeleton(*scene, skin, local);
  Memc<Byte> sorted;
  local.sortBones(&sorted);
  if (sorted.count < Int(skin.bones.size()))
    for (Int i = sorted.count; i < Int(skin.bones.size()); i++) sorted.add(Byte(i));

  if (animations && local.bones.count)
    for (Int a = Int(scene->mNumAnimations) - 1; a >= 0; a--) {
      const aiAnimation &src = *scene->mAnimations[a];
      ImportAnimation &out = animations->New();
      out.name = FileNameSafe(Str(src.mName.C_Str()));
      if (EqualText(out.name.text(), u".") || EqualText(out.name.text(), u"..")) out.name.clear();
      SampleAnimation(*scene, src, skin, local, sorted, out.anim);
    }

  XWalk walk{*scene, skin, sorted, mesh, materials, partMaterials};
  walk.walk(*scene->mRootNode, identity);
  if (mesh) {
    mesh->computeBox();
    mesh->bindSkeleton(&local);
    mesh->bindSkeleton(nullptr);
  }
  if (skel) *skel = local;
  if (materials) {
    for (Int i = materials->count - 1; i >= 0; i--) (*materials)[i].fixPaths(ImportFolderOf(name));
    for (Int i = 0; i < materials->count; i++)
      if (!MaterialTextureFind((*materials)[i]).length()) (*materials)[i].name = Str(std::to_string(i).c_str());
  }
  return true;
}

} // namespace KV
