// The FBX reader library, loaded at run time by the FBX importer. It reads the file through assimp
// and hands back one block in the engine's own serialised forms:
//   varint 0; a "MESH" image; a "SKEL" image; u32 animations, each varint 0, text name, an "ANIM"
//   image; u32 materials, each varint 0, Byte cull, u32 technique, 4+3+3 Flt colours and nine
//   texts (name and the eight texture paths); u32 part count and that many Int material indexes.
// Results are left-handed, y-up, in metres. Only the three C functions below are exported (the
// engine code it calls is that of the program that loads it).
#include "import/Import.h"
#include "mesh/Animation.h"
#include "mesh/Mesh.h"
#include "mesh/Skeleton.h"
#include "misc/File.h"
#include "misc/System.h"
#include "port/os/Utf8.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace KV;

namespace {

// Turns an FBX scene that assimp has read into one memory block. ImportFBXData reads the scene and
// calls Write, which lets a Reader build the skeleton, then the mesh, then the animations, all in
// the file's own axes but in metres. The skeleton must come first, because skin weights and
// animation tracks find their bones through the tables it fills. Write then mirrors all three
// together, serialises them with the materials into a memory File, and the result is copied to a
// malloc'ed block that goes back through ImportFBXFree.
constexpr Flt WELD_EPS = 0.000035f;

// assimp's column-vector matrix as the engine's row-vector one, translations scaled to metres.
Matrix ToMatrix(const aiMatrix4x4 &m, Flt scale) {
  // Each row here is a column of the assimp matrix. Only the translation is scaled: the axes keep
  // the node's own scale, and vertexes are scaled before they are multiplied.
  return Matrix(Vec(m.a1, m.b1, m.c1), Vec(m.a2, m.b2, m.c2), Vec(m.a3, m.b3, m.c3), Vec(m.a4, m.b4, m.c4) * scale);
}

// Metres per file unit: a factor of 1 gives 0.01, 2.54 (inches) gives 0.0254, 100 gives 1.
Flt UnitScale(const aiScene &scene) {
  // FBX units are centimetres unless the file says otherwise.
  Flt unit = 1;
  if (scene.mMetaData) {
    float f;
    double d;
    // Get succeeds only for the type the entry was stored with, so both float and double are
    // tried.
    if (scene.mMetaData->Get("UnitScaleFactor", f)) unit = f;
    else if (scene.mMetaData->Get("UnitScaleFactor", d)) unit = Flt(d);
  }
  // Written as a negation so that NaN is refused along with zero and negative factors.
  if (!(unit > 0) || unit > 1e6f) unit = 1;
  return unit * 0.01f;
}

// The node's matrix in scene space: its own transformation, multiplied from the left by each
// parent's up to the root.
aiMatrix4x4 Global(const aiNode *n) {
  aiMatrix4x4 m;
  for (; n; n = n->mParent) m = n->mTransformation * m;
  return m;
}

// Cuts the name to SKEL_NAME - 1 bytes; the cleared field guarantees the ending zero.
void Name(Char8 (&field)[SKEL_NAME], const aiString &s) {
  std::memset(field, 0, SKEL_NAME);
  std::memcpy(field, s.C_Str(), std::min<size_t>(s.length, SKEL_NAME - 1));
}

// --- animation sampling ---

template <typename K> std::pair<size_t, Flt> Span(const K *keys, UInt n, Dbl t) {
  // Returns a key's index and the fraction of the way to the next key. Keys at 0, 10, 20 give {1,
  // 0.5} for t = 15 and {2, 0} for t = 20. Outside the keys the nearest end holds, so a fraction
  // above 0 means that key first + 1 exists, which Sample relies on.
  if (n <= 1 || t <= keys[0].mTime) return {0, 0};
  if (t >= keys[n - 1].mTime) return {n - 1, 0};
  // Where several keys share a time, the search stops at the last of them, so the interval has a
  // length.
  size_t i = 0;
  while (i + 1 < n && keys[i + 1].mTime <= t) i++;
  Dbl span = keys[i + 1].mTime - keys[i].mTime;
  return {i, span > 0 ? Flt((t - keys[i].mTime) / span) : 0};
}

aiMatrix4x4 Sample(const aiNodeAnim &c, Dbl t, const aiMatrix4x4 &fallback) {
  aiVector3D pos, scl(1, 1, 1);
  aiQuaternion rot;
  // Components without keys stay as the node's own transformation has them: a channel with only
  // rotation keys keeps the node's position and scale.
  fallback.Decompose(scl, rot, pos);
  if (c.mNumPositionKeys) {
    auto s = Span(c.mPositionKeys, c.mNumPositionKeys, t);
    pos = c.mPositionKeys[s.first].mValue;
    if (s.second > 0) pos += (c.mPositionKeys[s.first + 1].mValue - pos) * s.second;
  }
  if (c.mNumRotationKeys) {
    auto s = Span(c.mRotationKeys, c.mNumRotationKeys, t);
    rot = c.mRotationKeys[s.first].mValue;
    if (s.second > 0) aiQuaternion::Interpolate(rot, c.mRotationKeys[s.first].mValue, c.mRotationKeys[s.first + 1].mValue, s.second);
  }
  if (c.mNumScalingKeys) {
    auto s = Span(c.mScalingKeys, c.mNumScalingKeys, t);
    scl = c.mScalingKeys[s.first].mValue;
    if (s.second > 0) scl += (c.mScalingKeys[s.first + 1].mValue - scl) * s.second;
  }
  // Interpolated or stored rotations may be off unit length, which would put a scale into the
  // matrix.
  return aiMatrix4x4(scl, rot.Normalize(), pos);
}

// --- the scene ---

struct Reader {
  const aiScene &scene;
  Flt scale;
  Str folder;
  // The mesh and the skeleton stay in the file's right-handed axes until Write mirrors them.
  Mesh mesh;
  Skeleton skel;
  // boneNodes and rest grow together with the skeleton's bones, so one index serves all three.
  std::vector<const aiNode *> boneNodes; // per bone, its node
  std::vector<Matrix> rest;              // per bone, its bind matrix (file axes, metres)
  std::map<std::string, Int> boneOf;     // node name -> bone
  // Set when the scene needs more than SKEL_MAX_BONES bones; Write then gives up on the whole
  // file.
  Bool failed = false;

  Reader(const aiScene &s, const Str &file) : scene(s), scale(UnitScale(s)), folder(PathFolder(file)) {}

  // --- skeleton ---

  void bindMatrices(std::map<std::string, aiMatrix4x4> &bind) {
    // Collects, by name, the scene-space bind matrix of each bone that a mesh placed in the node
    // tree is skinned to.
    std::vector<const aiNode *> stack{scene.mRootNode};
    while (!stack.empty()) {
      const aiNode *n = stack.back();
      stack.pop_back();
      for (UInt i = 0; i < n->mNumChildren; i++) stack.push_back(n->mChildren[i]);
      for (UInt k = 0; k < n->mNumMeshes; k++) {
        if (n->mMeshes[k] >= scene.mNumMeshes) continue;
        const aiMesh &m = *scene.mMeshes[n->mMeshes[k]];
        aiMatrix4x4 g = Global(n);
        for (UInt b = 0; b < m.mNumBones; b++) {
          std::string name = m.mBones[b]->mName.C_Str();
          // The first mesh met decides a bone's bind matrix; later meshes that use the same bone
          // don't change it.
          if (bind.count(name)) continue;
          aiMatrix4x4 off = m.mBones[b]->mOffsetMatrix;
          // The offset matrix takes mesh space to bone space, so its inverse places the bone in
          // the mesh's space and g carries that into the scene.
          bind[name] = g * off.Inverse();
        }
      }
    }
  }

  // Whether the node or one below it is a bone.
  Bool holdsBone(const aiNode *n, const std::map<std::string, aiMatrix4x4> &bind, std::map<const aiNode *, Bool> &memo) {
    // addBones asks this at each level of the tree; without the memo each question would walk the
    // whole subtree again.
    auto it = memo.find(n);
    if (it != memo.end()) return it->second;
    Bool r = bind.count(n->mName.C_Str()) > 0;
    for (UInt i = 0; i < n->mNumChildren; i++) r = holdsBone(n->mChildren[i], bind, memo) || r;
    return memo[n] = r;
  }

  // Bones are the skinning bones and the nodes between them, in parent-first order.
  void addBones(const aiNode *n, Int parent, Bool below, const std::map<std::string, aiMatrix4x4> &bind,
                std::map<const aiNode *, Bool> &memo) {
    // A branch with no skinning bone in it is dropped here, so end markers and plain mesh nodes
    // don't become bones.
    if (failed || !holdsBone(n, bind, memo)) return;
    // Once a bone is met, nodes below it that lead to another bone count too. In Root > Rig > Hip
    // > Twist > Knee, with Hip and Knee skinned, the bones are Hip 0, Twist 1, Knee 2; Root and
    // Rig are left out.
    Bool isBone = bind.count(n->mName.C_Str()) > 0 || below;
    Int self = parent;
    if (isBone) {
      if (Int(boneNodes.size()) >= SKEL_MAX_BONES) {
        failed = true;
        return;
      }
      self = Int(boneNodes.size());
      boneNodes.push_back(n);
      auto b = bind.find(n->mName.C_Str());
      // A node between bones has no bind matrix, so its place in the scene serves as its rest.
      rest.push_back(ToMatrix(b != bind.end() ? b->second : Global(n), scale));
      boneOf[n->mName.C_Str()] = self;
      SkeletonBone &bone = skel.boneAt(self);
      Name(bone.name, n->mName);
      bone.parent = parent >= 0 ? Byte(parent) : BONE_NONE;
    }
    for (UInt i = 0; i < n->mNumChildren; i++) addBones(n->mChildren[i], self, isBone, bind, memo);
  }

  void buildSkeleton() {
    std::map<std::string, aiMatrix4x4> bind;
    bindMatrices(bind);
    // Without skinning bones the skeleton stays empty: parts get no weights and animations no
    // tracks.
    if (bind.empty()) return;
    std::map<const aiNode *, Bool> memo;
    addBones(scene.mRootNode, -1, false, bind, memo);
    if (failed) return;
    // dir towards the first child bone, else along the bind matrix's y; perp from its z.
    for (Int i = 0; i < skel.bones.count; i++) {
      SkeletonBone &b = skel.bones[i];
      const Matrix &r = rest[size_t(i)];
      b.pos = r.pos;
      Vec dir = r.y;
      // Children have higher indexes than their parent, so the search starts after i. Only the
      // first child counts: if it lies on the bone itself, the y axis stays.
      for (Int c = i + 1; c < skel.bones.count; c++)
        if (skel.bones[c].parent == i) {
          Vec d = rest[size_t(c)].pos - r.pos;
          if (d.length() > 1e-6f) dir = d;
          break;
        }
      if (!dir.normalize()) dir = Vec(0, 1, 0);
      Vec perp = r.z;
      // Takes out the part along dir so that the two stand at right angles: with dir (0, 1, 0), a
      // z axis of (0, 0.6, 0.8) becomes (0, 0, 0.8), then (0, 0, 1).
      perp -= dir * Dot(perp, dir);
      if (!perp.normalize()) {
        // The z axis ran along dir, so the x axis is tried, and after it any perpendicular.
        perp = r.x - dir * Dot(r.x, dir);
        if (!perp.normalize()) perp = PerpNormalized(dir);
      }
      b.dir = dir;
      b.perp = perp;
    }
    skel.setAutoBoneLengths();
  }

  // --- meshes ---

  void addPart(const aiNode &node, const aiMesh &m, Memc<Int> &partMaterials) {
    Int tris = 0;
    for (UInt f = 0; f < m.mNumFaces; f++)
      if (m.mFaces[f].mNumIndices == 3) tris++;
    // A mesh of points or lines adds neither a part nor a material index, which keeps
    // partMaterials in step with mesh.parts.
    if (!tris || !m.mNumVertices) return;
    UInt c = VTX_POS | TRI_IND;
    if (m.mNormals) c |= VTX_NRM;
    if (m.mTextureCoords[0]) c |= VTX_TEX0;
    if (m.mNumBones && skel.bones.count) c |= VTX_MATRIX | VTX_BLEND;
    MeshPart &part = mesh.parts.add();
    part.setName(node.mName.length ? node.mName.C_Str() : m.mName.C_Str());
    MeshGeometry &g = part.geometry;
    g.create(Int(m.mNumVertices), 0, tris, 0, c);
    Matrix world = ToMatrix(Global(&node), scale);
    for (UInt v = 0; v < m.mNumVertices; v++) {
      // The vertex and the matrix's translation are both in metres by now, so the product is the
      // scene position in metres.
      Vec p(m.mVertices[v].x * scale, m.mVertices[v].y * scale, m.mVertices[v].z * scale);
      // Skinned vertexes lie where the bind matrices expect them: in the mesh node's space.
      g.vtx.pos[v] = p.mul(world);
      if (g.vtx.nrm) {
        Vec n(m.mNormals[v].x, m.mNormals[v].y, m.mNormals[v].z);
        n.mul3x3(world);
        n.normalize();
        g.vtx.nrm[v] = n;
      }
      if (g.vtx.tex0) g.vtx.tex0[v] = Vec2(m.mTextureCoords[0][v].x, m.mTextureCoords[0][v].y);
    }
    // A negative determinant means that the node's matrix mirrors.
    const Bool mirrors = Dot(Cross(world.x, world.y), world.z) < 0;
    Int t = 0;
    for (UInt f = 0; f < m.mNumFaces; f++) {
      const aiFace &face = m.mFaces[f];
      if (face.mNumIndices != 3) continue;
      // A mirroring node matrix turns the faces over: keep them facing out.
      g.tri.ind[t++] = mirrors ? VecI(Int(face.mIndices[0]), Int(face.mIndices[2]), Int(face.mIndices[1]))
                               : VecI(Int(face.mIndices[0]), Int(face.mIndices[1]), Int(face.mIndices[2]));
    }
    if (c & VTX_MATRIX) {
      // assimp lists weights per bone, the geometry needs them per vertex, so they are regrouped
      // here.
      std::vector<Memc<BoneWeight>> pairs(m.mNumVertices);
      for (UInt b = 0; b < m.mNumBones; b++) {
        auto it = boneOf.find(m.mBones[b]->mName.C_Str());
        if (it == boneOf.end()) continue;
        for (UInt w = 0; w < m.mBones[b]->mNumWeights; w++) {
          const aiVertexWeight &vw = m.mBones[b]->mWeights[w];
          // Bone numbers in the vertexes are one above the skeleton's index: bone 0 is written as
          // 1.
          if (vw.mVertexId < m.mNumVertices && vw.mWeight > 0) pairs[vw.mVertexId].add(BoneWeight{it->second + 1, vw.mWeight});
        }
      }
      for (UInt v = 0; v < m.mNumVertices; v++) ReduceBoneWeights(pairs[v], g.vtx.matrix[v].c, g.vtx.blend[v], &skel);
    }
    // Welding has to come last, since the weights above are addressed by the file's vertex
    // numbers. Positions are in metres, so WELD_EPS is 0.035 mm.
    g.mergeVertexes(VTX_ALL, WELD_EPS, true);
    // One entry per part, in part order; -1 stands for no valid material.
    partMaterials.add(m.mMaterialIndex < scene.mNumMaterials ? Int(m.mMaterialIndex) : -1);
  }

  void buildMesh(Memc<Int> &partMaterials) {
    std::vector<const aiNode *> stack{scene.mRootNode};
    while (!stack.empty()) {
      const aiNode *n = stack.back();
      stack.pop_back();
      // Pushed in reverse so that children are popped in file order. A mesh used by two nodes
      // becomes two parts, each placed by its own node.
      for (UInt i = n->mNumChildren; i-- > 0;) stack.push_back(n->mChildren[i]);
      for (UInt k = 0; k < n->mNumMeshes; k++)
        if (n->mMeshes[k] < scene.mNumMeshes) addPart(*n, *scene.mMeshes[n->mMeshes[k]], partMaterials);
    }
  }

  // --- animations ---

  // Every node's matrix at time t, the animated ones from their channels.
  void pose(const aiAnimation &a, Dbl t, std::map<const aiNode *, aiMatrix4x4> &out) {
    std::map<std::string, const aiNodeAnim *> channels;
    for (UInt i = 0; i < a.mNumChannels; i++) channels[a.mChannels[i]->mNodeName.C_Str()] = a.mChannels[i];
    // Each entry carries its parent's finished scene matrix, so a node is computed once and after
    // its parent.
    std::vector<std::pair<const aiNode *, aiMatrix4x4>> stack{{scene.mRootNode, aiMatrix4x4()}};
    while (!stack.empty()) {
      auto [n, parent] = stack.back();
      stack.pop_back();
      auto c = channels.find(n->mName.C_Str());
      aiMatrix4x4 local = c != channels.end() ? Sample(*c->second, t, n->mTransformation) : n->mTransformation;
      aiMatrix4x4 g = parent * local;
      out[n] = g;
      for (UInt i = 0; i < n->mNumChildren; i++) stack.push_back({n->mChildren[i], g});
    }
  }

  void buildAnimation(const aiAnimation &a, Animation &anim) {
    // A rate of 0 means that the file gave none. At 25, a duration of 50 ticks lasts 2 seconds.
    Dbl tps = a.mTicksPerSecond > 0 ? a.mTicksPerSecond : 25;
    // assimp's keys are meant to be joined by straight lines (slerp for rotations).
    anim.flags = ANIM_LINEAR;
    anim.length = Flt(a.mDuration / tps);
    if (!(anim.length >= 0)) anim.length = 0;
    // Each bone is keyed at its own channel's key times.
    std::vector<std::vector<Dbl>> times(boneNodes.size());
    for (UInt i = 0; i < a.mNumChannels; i++) {
      const aiNodeAnim &c = *a.mChannels[i];
      auto it = boneOf.find(c.mNodeName.C_Str());
      if (it == boneOf.end()) continue;
      std::vector<Dbl> &ts = times[size_t(it->second)];
      for (UInt k = 0; k < c.mNumPositionKeys; k++) ts.push_back(c.mPositionKeys[k].mTime);
      for (UInt k = 0; k < c.mNumRotationKeys; k++) ts.push_back(c.mRotationKeys[k].mTime);
      for (UInt k = 0; k < c.mNumScalingKeys; k++) ts.push_back(c.mScalingKeys[k].mTime);
      // Position keys at 0 and 10 with rotation keys at 0 and 5 give the times 0, 5, 10. The sort
      // must precede unique, which removes only neighbours.
      std::sort(ts.begin(), ts.end());
      ts.erase(std::unique(ts.begin(), ts.end()), ts.end());
    }
    // Poses are shared by time: bones keyed at the same moment use one evaluation of the whole
    // tree.
    std::map<Dbl, std::map<const aiNode *, aiMatrix4x4>> poses;
    for (auto &ts : times)
      for (Dbl t : ts)
        if (!poses.count(t)) pose(a, t, poses[t]);
    for (Int b = 0; b < skel.bones.count; b++) {
      const std::vector<Dbl> &ts = times[size_t(b)];
      // No channel of its own means no track.
      if (ts.empty()) continue;
      const SkeletonBone &bone = skel.bones[b];
      AnimationTrack &track = anim.getTrack(bone.name);
      track.keys.orns.setNum(Int(ts.size()));
      track.keys.poss.setNum(Int(ts.size()));
      const Int parent = bone.parent < skel.bones.count ? bone.parent : -1;
      Matrix3x3 p;
      if (parent >= 0) p = Matrix3x3::fromOrientation(skel.bones[parent]);
      for (size_t k = 0; k < ts.size(); k++) {
        auto &nodes = poses[ts[k]];
        // The bone's motion from rest, then the part of it that its parent bone does not make.
        Matrix mb, turn;
        Matrix restInv;
        rest[size_t(b)].inverseFull(restInv);
        // With row vectors this reads left to right: out of the rest pose, then into the current
        // one. A bone at rest gives the identity.
        restInv.mul(ToMatrix(nodes[boneNodes[size_t(b)]], scale), mb);
        if (parent >= 0) {
          Matrix mp, mpInv;
          rest[size_t(parent)].inverseFull(restInv);
          restInv.mul(ToMatrix(nodes[boneNodes[size_t(parent)]], scale), mp);
          mp.inverseFull(mpInv);
          // mb is the bone's own turn followed by its parent's motion, so multiplying by the
          // inverse of the latter leaves the turn.
          mb.mul(mpInv, turn);
        } else {
          turn = mb;
        }
        Matrix3x3 rot = turn.orn();
        // Scale is dropped here; a key holds only an orientation and an offset.
        rot.normalize();
        Orientation o = static_cast<const Orientation &>(bone) * rot;
        // How far the bone's rest position moves under the turn. A pure rotation about that
        // position has turn.pos = pos - pos * rot, which gives 0. The copy is needed because
        // mul3x3 changes its vector.
        Vec offset = turn.pos - bone.pos + Vec(bone.pos).mul3x3(rot);
        if (parent >= 0) {
          // Keys of a child bone are relative to its parent's rest orientation, so both the
          // orientation and the offset are brought into it.
          o.div3x3(p);
          Matrix3x3 pInv;
          p.inverse(pInv, true);
          offset.mul3x3(pInv);
        }
        OrientKey &ok = track.keys.orns[Int(k)];
        ok.time = Flt(ts[k] / tps);
        ok.orn = o;
        ok.tan = Orientation(Vec(0, 0, 0), Vec(0, 0, 0));
        PositionKey &pk = track.keys.poss[Int(k)];
        pk.time = ok.time;
        pk.pos = offset;
        pk.tan = Vec(0, 0, 0);
      }
      // A bone that never leaves its rest position needs no position keys.
      Bool moves = false;
      // The limit is in metres, a hundredth of a millimetre, and absorbs rounding from the matrix
      // inverses.
      for (Int k = 0; k < track.keys.poss.count; k++) moves = moves || track.keys.poss[k].pos.length() > 1e-5f;
      if (!moves) track.keys.poss.del();
    }
  }

  // --- materials ---

  Str texture(const aiMaterial &m, aiTextureType type) {
    aiString path;
    // Only the first texture of a type is used. The path is as the file spells it until fixPaths
    // resolves it.
    if (m.GetTextureCount(type) == 0 || m.GetTexture(type, 0, &path) != AI_SUCCESS || !path.length) return Str();
    if (path.data[0] == '*') return Str(); // embedded: no file to name
    return Str(path.C_Str());
  }
};

Bool Write(File &f, const aiScene &scene, const Str &file) {
  Reader r(scene, file);
  r.buildSkeleton();
  if (r.failed) return false;
  Memc<Int> partMaterials;
  r.buildMesh(partMaterials);
  std::vector<Animation> anims(scene.mNumAnimations);
  for (UInt i = 0; i < scene.mNumAnimations; i++) r.buildAnimation(*scene.mAnimations[i], anims[i]);
  // Right-handed files into the engine's left-handed space.
  r.mesh.mirrorX();
  // Mirroring waits until the tracks are built, since they are computed from the unmirrored rest
  // matrices; skeleton, mesh and animations must all be turned or they no longer fit.
  r.skel.mirrorX();
  for (Animation &a : anims) {
    a.mirrorX();
    a.applyLoopFlag();
  }
  if (r.skel.bones.count) {
    r.mesh.bindSkeleton(&r.skel);
    r.mesh.bindSkeleton(nullptr);
  }
  // Computed after the mirroring, so that the box encloses the final positions.
  r.mesh.computeBox();

  f.putVarUInt(0);
  if (!f.put("MESH", 4) || !r.mesh.saveBody(f, nullptr) || !r.skel.save(f)) return false;
  f.putUInt(UInt(anims.size()));
  Str base = PathWithoutExt(PathFileName(file));
  for (UInt i = 0; i < scene.mNumAnimations; i++) {
    f.putVarUInt(0);
    Str name(scene.mAnimations[i]->mName.C_Str());
    // Unnamed animations are called after the file: a single one in walk.fbx becomes "walk", two
    // become "walk_0" and "walk_1".
    if (!name.length()) name = scene.mNumAnimations == 1 ? base : base + Str(u"_") + Str(std::to_string(i).c_str());
    f.putStr(name);
    if (!anims[i].save(f)) return false;
  }
  f.putUInt(scene.mNumMaterials);
  for (UInt i = 0; i < scene.mNumMaterials; i++) {
    const aiMaterial &m = *scene.mMaterials[i];
    ImportMaterialDesc d;
    int twoSided = 0;
    if (m.Get(AI_MATKEY_TWOSIDED, twoSided) == AI_SUCCESS && twoSided) d.cull = false;
    aiColor3D c;
    if (m.Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS) d.color = Vec4(c.r, c.g, c.b, 1);
    float opacity = 1;
    // Comes after the diffuse colour, which sets w to 1. A value outside 0 to 1, or NaN, is
    // ignored.
    if (m.Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS && opacity >= 0 && opacity <= 1) d.color.w = opacity;
    if (m.Get(AI_MATKEY_COLOR_EMISSIVE, c) == AI_SUCCESS) d.emissive = Vec(c.r, c.g, c.b);
    if (m.Get(AI_MATKEY_COLOR_SPECULAR, c) == AI_SUCCESS) d.specular = Vec(c.r, c.g, c.b);
    aiString name;
    if (m.Get(AI_MATKEY_NAME, name) == AI_SUCCESS) d.name = Str(name.C_Str());
    d.colorMap = r.texture(m, aiTextureType_DIFFUSE);
    d.alphaMap = r.texture(m, aiTextureType_OPACITY);
    d.bumpMap = r.texture(m, aiTextureType_HEIGHT);
    d.lightMap = r.texture(m, aiTextureType_EMISSIVE);
    // The light map slot takes the emissive texture first and a real light map only when there is
    // none.
    if (!d.lightMap.length()) d.lightMap = r.texture(m, aiTextureType_LIGHTMAP);
    d.normalMap = r.texture(m, aiTextureType_NORMALS);
    d.specularMap = r.texture(m, aiTextureType_SPECULAR);
    d.reflectionMap = r.texture(m, aiTextureType_REFLECTION);
    // Final paths: found beside the model, or none.
    d.fixPaths(r.folder);
    // This order is part of the block's format. No texture type is read into glowMap, but its text
    // is still written to keep the count at eight.
    const Str *maps[8] = {&d.colorMap, &d.alphaMap, &d.bumpMap, &d.glowMap, &d.lightMap, &d.normalMap, &d.specularMap, &d.reflectionMap};
    f.putVarUInt(0);
    f.putByte(d.cull ? 1 : 0);
    f.putUInt(0);
    f.put(d.color.x).put(d.color.y).put(d.color.z).put(d.color.w);
    f.put(d.emissive.x).put(d.emissive.y).put(d.emissive.z);
    f.put(d.specular.x).put(d.specular.y).put(d.specular.z);
    f.putStr(d.name);
    for (const Str *s : maps) f.putStr(*s);
  }
  return partMaterials.saveRaw(f) && f.is();
}

} // namespace

extern "C" {

int ImportFBXVer() { return 0; }

// path: zero-terminated UTF-16. The block is malloc'ed; null when the file cannot be read.
void *ImportFBXData(const char16_t *path, int *size) {
  // Cleared first, so that each failure below leaves a size of 0 beside the null result.
  if (size) *size = 0;
  if (!path || !size) return nullptr;
  Str file(path);
  Assimp::Importer importer;
  // With pivots preserved, assimp splits a node into a chain of helper nodes; folded in, bones and
  // channels keep the names of the file's nodes.
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
  importer.SetPropertyInteger(AI_CONFIG_PP_LBW_MAX_WEIGHTS, 4);
  // The importer owns the scene and frees it when this function returns, so nothing in the block
  // may point into it.
  const aiScene *scene = importer.ReadFile(OS::Utf8FromText(path), aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                                                                    aiProcess_LimitBoneWeights | aiProcess_FlipUVs);
  if (!scene || !scene->mRootNode) return nullptr;
  File f;
  f.writeMemory();
  // The size is handed back as an int, so a block above 2 GB - 1 is refused.
  if (!Write(f, *scene, file) || f.size() > 0x7FFFFFFF) return nullptr;
  // malloc(0) may return null, which would look like a failure, so at least one byte is asked for.
  void *block = std::malloc(size_t(f.size()) ? size_t(f.size()) : 1);
  if (!block) return nullptr;
  // Writing left the position at the end; reading has to start from the front.
  f.pos(0);
  if (!f.get(block, Int(f.size()))) {
    std::free(block);
    return nullptr;
  }
  *size = Int(f.size());
  return block;
}

// Frees with the same C runtime that allocated the block, which the caller's own free need not be.
// Null is allowed.
void ImportFBXFree(void *block) { std::free(block); }

} // extern "C"
