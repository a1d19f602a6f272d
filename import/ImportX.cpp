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

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace KV {

namespace {

// --- matrices ---

// assimp's matrices act on column vectors: their columns are the engine's axes.
Matrix ToMatrix(const aiMatrix4x4 &m) {
  return Matrix(Vec(m.a1, m.b1, m.c1), Vec(m.a2, m.b2, m.c2), Vec(m.a3, m.b3, m.c3), Vec(m.a4, m.b4, m.c4));
}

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

template <typename K> Int KeyBefore(const K *keys, unsigned n, Dbl t) {
  Int i = 0;
  while (i + 1 < Int(n) && keys[i + 1].mTime <= t) i++;
  return i;
}

// A node's local matrix at time t: its channel's scale, rotation and translation, else its own.
aiMatrix4x4 LocalAt(const aiNode *node, const aiNodeAnim *ch, Dbl t) {
  if (!ch) return node->mTransformation;
  aiVector3D s(1, 1, 1), p(0, 0, 0);
  aiQuaternion r;
  aiVector3D ns, np;
  aiQuaternion nr;
  node->mTransformation.Decompose(ns, nr, np);
  s = ns, r = nr, p = np;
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

struct XSampler {
  const aiScene &scene;
  const aiAnimation &anim;
  std::map<const aiNode *, aiMatrix4x4> combined;

  void sample(Dbl t) {
    combined.clear();
    walk(scene.mRootNode, aiMatrix4x4(), t);
  }
  void walk(const aiNode *n, const aiMatrix4x4 &parent, Dbl t) {
    const aiNodeAnim *ch = nullptr;
    for (unsigned i = 0; i < anim.mNumChannels && !ch; i++)
      if (!std::strcmp(anim.mChannels[i]->mNodeName.C_Str(), n->mName.C_Str())) ch = anim.mChannels[i];
    aiMatrix4x4 m = parent * LocalAt(n, ch, t);
    combined[n] = m;
    for (unsigned i = 0; i < n->mNumChildren; i++) walk(n->mChildren[i], m, t);
  }
  // The bone's move from the model's rest to the sample: offset, then the frame's combined
  // matrix, from the model space of the skinned mesh's frame.
  Matrix delta(const XSkin &skin, const XBone &b) const {
    auto it = combined.find(b.node);
    Matrix c = it != combined.end() ? ToMatrix(it->second) : Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
    Matrix m, out;
    Inverse(skin.frame).mul(b.offset, m);
    m.mul(c, out);
    return out;
  }
};

void SampleAnimation(const aiScene &scene, const aiAnimation &a, const XSkin &skin, const Skeleton &skel,
                     const Memc<Byte> &sorted, Animation &anim) {
  // Without an AnimTicksPerSecond record the format counts 4800 ticks a second.
  const Dbl ticks = a.mTicksPerSecond > 0 ? a.mTicksPerSecond : 4800;
  anim.del();
  anim.length = Flt(a.mDuration / ticks);
  XSampler sampler{scene, a, {}};
  for (Int c = Int(a.mNumChannels) - 1; c >= 0; c--) {
    const aiNodeAnim &ch = *a.mChannels[c];
    const Int u = skin.index(ch.mNodeName.C_Str());
    if (u < 0) continue;
    const Int bone = sorted[u];
    const SkeletonBone &b = skel.bones[bone];
    const Byte parent = b.parent;
    const Int parentSkin = parent < skel.bones.count ? skin.index(skel.bones[parent].name) : -1;
    AnimationTrack &t = anim.getTrack(b.name);
    t.keys.orns.setNum(Int(ch.mNumRotationKeys));
    for (Int k = 0; k < t.keys.orns.count; k++) {
      sampler.sample(ch.mRotationKeys[k].mTime);
      Matrix d = sampler.delta(skin, skin.bones[size_t(u)]);
      Orientation o = b;
      o.mul(d.orn());
      // In the engine a child's key is its turn with its parent's move taken away, in the
      // parent's rest frame.
      if (parentSkin >= 0) {
        Matrix pd = sampler.delta(skin, skin.bones[size_t(parentSkin)]);
        o.div3x3(pd.orn());
        o.div3x3(Orn(skel.bones[parent]));
      }
      o.orthonormalize();
      OrientKey &key = t.keys.orns[k];
      key = OrientKey{};
      key.time = Flt(ch.mRotationKeys[k].mTime / ticks);
      key.orn = o;
    }
    t.keys.poss.setNum(parentSkin >= 0 ? 0 : Int(ch.mNumPositionKeys));
    for (Int k = 0; k < t.keys.poss.count; k++) {
      sampler.sample(ch.mPositionKeys[k].mTime);
      Matrix d = sampler.delta(skin, skin.bones[size_t(u)]);
      PositionKey &key = t.keys.poss[k];
      key = PositionKey{};
      key.time = Flt(ch.mPositionKeys[k].mTime / ticks);
      key.pos = b.pos * d - b.pos;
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
      g.vtx.pos[v] = Vec(src.mVertices[v].x, src.mVertices[v].y, src.mVertices[v].z);
      if (g.vtx.nrm) g.vtx.nrm[v] = Vec(src.mNormals[v].x, src.mNormals[v].y, src.mNormals[v].z);
      if (g.vtx.tex0) g.vtx.tex0[v] = Vec2(src.mTextureCoords[0][v].x, src.mTextureCoords[0][v].y);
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
            pairs[bone.mWeights[w].mVertexId].add(BoneWeight{sorted[index] + 1, bone.mWeights[w].mWeight});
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
