// DirectX ".x" files through assimp's X reader: its node tree is the frame hierarchy, each of its
// meshes (one per material) a mesh container, its bones with their offset matrices the skin, each
// animation an animation set that is sampled here. Sections: matrices, skeleton, sampling,
// containers, checking the file, import.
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
#include <zlib.h>

#include <algorithm>
#include <cctype>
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

// --- checking the file ---

// assimp's X reader is no safe judge of a damaged file: a material list in which it finds no
// material makes it read through a null pointer, a count it sizes an array by is allocated before
// the values are read (a huge one ends the process), and nesting deep enough overflows its stack.
// The file's structure is checked here before the reader sees it, in all four forms (text,
// binary, and either one compressed): braces balanced and not too deep, the sized templates'
// counts matching the values that follow, material lists holding only materials. Where the reader
// would read the file otherwise than the check (control bytes, braces inside texts and GUIDs,
// comments starting inside words) the file is refused.

// The text form's words are all names here, numbers included.
enum class XTok : Byte { Open, Close, Name, Integer, Number, Text, Guid, Separator, Template, Other, End, Bad };

struct XToken {
  XTok kind;
  UInt at, length; // a name's bytes in its buffer
  Long value;      // a binary integer's value; 1 for a comma, 0 for a semicolon
};

const Int X_MAX_DEPTH = 256; // far deeper than a model's frames, far below the reader's stack

// The bytes that end a word of the text form, and the control bytes it may not hold: the reader
// ends the text at a 0 and may not take the others for spaces, so with them the file would not
// read as it is checked.
struct XDelimiters {
  Bool is[256] = {}, control[256] = {};
  Byte between[256] = {}; // before a value: 1 passed over, 2 refused, 3 a comment's start perhaps
  XDelimiters() {
    for (Int c = 0; c <= ' '; c++) is[c] = control[c] = true;
    for (Byte c : {'{', '}', ',', ';', '"', '<'}) is[c] = true;
    for (Byte c : {' ', '\t', '\n', '\r'}) control[c] = false;
    control[0x7F] = true;
    for (Int c = 0; c < 256; c++) between[c] = control[c] ? 2 : is[c] ? 2 : 0;
    for (Byte c : {' ', '\t', '\n', '\r', ',', ';'}) between[c] = 1;
    between[Byte('#')] = between[Byte('/')] = 3;
  }
};
const XDelimiters X_DELIMITERS;

// The end of the word at b[from]: the reader starts a comment inside a word, the check would not,
// so a word holding "#" or "//" gives 0 (refused).
size_t XWordEnd(const Byte *b, size_t from, size_t n) {
  for (size_t i = from; i < n && !X_DELIMITERS.is[b[i]]; i++)
    if (b[i] == '#' || (b[i] == '/' && i + 1 < n && b[i + 1] == '/')) return 0;
    else if (i + 1 == n || X_DELIMITERS.is[b[i + 1]]) return i + 1;
  return from;
}

// Where the first of end or a control byte lies in b[from, n), or n.
size_t XFind(const Byte *b, size_t from, size_t n, Byte end) {
  while (from < n && b[from] != end && !X_DELIMITERS.control[b[from]]) from++;
  return from;
}

// Past a text or GUID whose opening byte is at b[at]: the reader skips an object it does not know
// by its braces alone, so a brace inside one is refused with the control bytes. 0 when refused.
size_t XPastQuoted(const Byte *b, size_t at, size_t n) {
  const Byte end = b[at] == '"' ? '"' : '>';
  size_t i = at + 1;
  while (i < n && b[i] != end && !X_DELIMITERS.control[b[i]] && b[i] != '{' && b[i] != '}') i++;
  return i < n && b[i] == end ? i + 1 : 0;
}

// The tokens of either form, one at a time (End after the last, Bad at a damaged one), with one
// token put back.
struct XLexer {
  const std::vector<Byte> &s;
  size_t i;
  Bool binary, doubles;
  Bool held = false;
  XToken back{};
  UInt listLeft = 0, listAt = 0, listEach = 4; // what is left of a binary list
  Bool listFloats = false;

  XLexer(const std::vector<Byte> &bytes, size_t from, Bool binaryForm, Bool doubleFloats)
      : s(bytes), i(from), binary(binaryForm), doubles(doubleFloats) {}

  void putBack(const XToken &t) {
    back = t;
    held = true;
  }
  XToken next() {
    if (held) {
      held = false;
      return back;
    }
    return binary ? nextBinary() : nextText();
  }

  XToken nextText() {
    const Byte *b = s.data();
    while (i < s.size()) {
      const Byte c = s[i];
      if (X_DELIMITERS.control[c]) return {XTok::Bad, 0, 0, 0};
      if (c <= ' ') {
        i++;
      } else if (c == '#' || (c == '/' && i + 1 < s.size() && s[i + 1] == '/')) {
        i = XFind(b, i, s.size(), '\n');
      } else if (c == '{' || c == '}' || c == ',' || c == ';') {
        return {c == '{' ? XTok::Open : c == '}' ? XTok::Close : XTok::Separator, UInt(i++), 1, c == ','};
      } else if (c == '"' || c == '<') {
        const size_t past = XPastQuoted(b, i, s.size());
        if (!past) return {XTok::Bad, 0, 0, 0};
        const XToken t{c == '"' ? XTok::Text : XTok::Guid, UInt(i), UInt(past - i), 0};
        i = past;
        return t;
      } else {
        const size_t k = XWordEnd(b, i, s.size());
        if (!k) return {XTok::Bad, 0, 0, 0};
        XToken t{XTok::Name, UInt(i), UInt(k - i), 0};
        if (k - i == 8 && !std::memcmp(&s[i], "template", 8)) t.kind = XTok::Template;
        i = k;
        return t;
      }
    }
    return {XTok::End, 0, 0, 0};
  }

  // Each token a 16-bit code and its data, little-endian.
  UInt u16(size_t at) const { return UInt(s[at]) | UInt(s[at + 1]) << 8; }
  UInt u32(size_t at) const { return u16(at) | u16(at + 2) << 16; }
  Bool has(size_t n) const { return s.size() - i >= n; }
  XToken nextBinary() {
    if (listLeft) {
      listLeft--;
      const UInt at = listAt;
      listAt += listEach;
      return listFloats ? XToken{XTok::Number, at, 0, 0} : XToken{XTok::Integer, at, 4, Long(u32(at))};
    }
    const XToken bad{XTok::Bad, 0, 0, 0};
    if (i == s.size()) return {XTok::End, 0, 0, 0};
    if (!has(2)) return bad;
    const UInt code = u16(i);
    i += 2;
    switch (code) {
    case 1:   // name: length, bytes
    case 2: { // text: length, bytes, the separator's code
      if (!has(4)) return bad;
      const UInt n = u32(i);
      i += 4;
      if (!has(size_t(n) + (code == 2 ? 2 : 0))) return bad;
      const XToken t{code == 1 ? XTok::Name : XTok::Text, UInt(i), n, 0};
      i += n + (code == 2 ? 2 : 0);
      return t;
    }
    case 3: // integer
      if (!has(4)) return bad;
      i += 4;
      return {XTok::Integer, UInt(i - 4), 4, Long(u32(i - 4))};
    case 5: // GUID
      if (!has(16)) return bad;
      i += 16;
      return {XTok::Guid, UInt(i - 16), 16, 0};
    case 6:   // integer list
    case 7: { // float list
      if (!has(4)) return bad;
      const UInt n = u32(i);
      i += 4;
      const size_t each = code == 6 || !doubles ? 4 : 8;
      if ((s.size() - i) / each < n) return bad;
      listLeft = n;
      listAt = UInt(i);
      listEach = UInt(each);
      listFloats = code == 7;
      i += each * n;
      return nextBinary();
    }
    case 10: return {XTok::Open, UInt(i), 0, 0};
    case 11: return {XTok::Close, UInt(i), 0, 0};
    case 19:
    case 20: return {XTok::Separator, UInt(i), 0, code == 19};
    case 31: return {XTok::Template, UInt(i), 0, 0};
    default: // the template language's brackets, dots and type words
      if ((code >= 12 && code <= 18) || (code >= 40 && code <= 53)) return {XTok::Other, UInt(i), 0, 0};
      return bad;
    }
  }
};

// A token's integer: the binary form's, or a text word of decimal digits with an optional sign.
Bool XInteger(const std::vector<Byte> &s, const XToken &t, Long &value) {
  if (t.kind == XTok::Integer) {
    value = t.value;
    return true;
  }
  if (t.kind != XTok::Name || !t.length) return false;
  UInt k = t.at, end = t.at + t.length;
  const Bool negative = s[k] == '-';
  if (s[k] == '-' || s[k] == '+') k++;
  if (k == end) return false;
  Long v = 0;
  for (; k < end; k++) {
    if (s[k] < '0' || s[k] > '9') return false;
    if (v < (Long(1) << 40)) v = v * 10 + (s[k] - '0');
  }
  value = negative ? -v : v;
  return true;
}

// The reader knows its templates by exact name; anything it might take for one is checked as one.
Bool XNameIs(const std::vector<Byte> &s, const XToken &t, CChar8 *name, Bool exact = false) {
  const size_t n = std::strlen(name);
  if (t.kind != XTok::Name || t.length != n) return false;
  if (exact) return !std::memcmp(&s[t.at], name, n);
  for (size_t k = 0; k < n; k++)
    if (std::tolower(s[t.at + k]) != std::tolower(Byte(name[k]))) return false;
  return true;
}

// After a data object's type: its optional name and GUID, then the token that follows (its
// opening brace when it is one).
XToken XAfterObjectType(XLexer &lex) {
  XToken t = lex.next();
  if (t.kind == XTok::Name) t = lex.next();
  if (t.kind == XTok::Guid) t = lex.next();
  return t;
}

// Past the brace that closes a body whose opening brace was read, at most X_MAX_DEPTH deep
// from depth.
Bool XSkipBody(XLexer &lex, Int depth) {
  for (Int inner = 1; inner;) {
    const XToken t = lex.next();
    if (t.kind == XTok::End || t.kind == XTok::Bad) return false;
    if (t.kind == XTok::Open && depth + ++inner > X_MAX_DEPTH) return false;
    if (t.kind == XTok::Close) inner--;
  }
  return true;
}

// A material list after its opening brace: the material count, the face index count, exactly
// that many indexes, then only materials (data objects or references to them), at least one. The
// reader loses a material behind a stray comma or an object of another type, so there is none.
Bool XMaterialListSound(XLexer &lex, Int depth) {
  XToken t;
  Int commas = 0;
  auto nextValue = [&] {
    commas = 0;
    do {
      t = lex.next();
      commas += t.kind == XTok::Separator && t.value;
    } while (t.kind == XTok::Separator);
  };
  Long counts[2];
  for (Long &c : counts) {
    nextValue();
    if (!XInteger(lex.s, t, c) || c < 0) return false;
  }
  for (Long n = 0; n < counts[1]; n++) {
    Long index;
    nextValue();
    if (!XInteger(lex.s, t, index)) return false;
  }
  // The last index's own separator may be a comma.
  XToken first = lex.next();
  if (first.kind != XTok::Separator) lex.putBack(first);
  Int materials = 0;
  for (;;) {
    nextValue();
    if (commas) return false;
    if (t.kind == XTok::Close) return materials > 0;
    if (t.kind == XTok::Open) { // a reference: a name, a GUID or both
      XToken r = lex.next();
      const Bool named = r.kind == XTok::Name || r.kind == XTok::Guid;
      if (r.kind == XTok::Name) r = lex.next();
      if (r.kind == XTok::Guid) r = lex.next();
      if (!named || r.kind != XTok::Close) return false;
      materials++;
    } else if (XNameIs(lex.s, t, "Material", true)) {
      if (XAfterObjectType(lex).kind != XTok::Open || depth + 1 > X_MAX_DEPTH || !XSkipBody(lex, depth + 1))
        return false;
      materials++;
    } else {
      return false;
    }
  }
}

// The templates whose counts the reader sizes its arrays by, and the values of each: 'c' a count,
// a digit k that many values for each of the last count, 'F' for each of the last count a count
// and that many values (faces), 'K' for each a value, a count and that many values (keys), 'v' one
// value, 's' one text. A count is never more than the bytes left after it: what the reader
// allocates stays within a small multiple of the file's size.
// The reader also reads and writes past its arrays by the indexes it is given, so those of the
// last mesh are checked: 'M' the mesh's own faces, whose corners name its vertexes; 'N' a normals
// list's faces, one per face of the mesh with as many corners, naming its normals; 'T' a count
// of at least the mesh's vertexes; 'V' for each of the last count a vertex and four values; 'I'
// for each of the last count a vertex; 'E' declared elements (four values each, the first the
// type) and 'D' a count of at least the vertexes times their size.
struct XLayout {
  CChar8 *type, *items;
};
const XLayout X_LAYOUTS[] = {
    {"Mesh", "c3cM"},
    {"MeshNormals", "c3cN"},
    {"MeshTextureCoords", "T2"},
    {"MeshVertexColors", "cV"},
    {"MeshFaceWraps", "c2"},
    {"SkinWeights", "scI1vvvvvvvvvvvvvvvv"},
    {"AnimationKey", "vcK"},
    {"VertexDuplicationIndices", "cv1"},
    {"DeclData", "cED1"},
    {"FVFData", "vc1"},
};

// What the last mesh read holds, for the indexes of the templates inside it.
struct XMeshFacts {
  Long vertices = 0;
  std::vector<UInt> faces; // corners of each
};

const XLayout *XLayoutOf(const std::vector<Byte> &s, const XToken &t) {
  for (const XLayout &l : X_LAYOUTS)
    if (XNameIs(s, t, l.type)) return &l;
  return nullptr;
}

// The text form's next values, at speed (a layout's arrays are most of a file): each past
// separators, spaces and comments, a word; the last one's integer when asked for one.
Bool XTextValues(XLexer &lex, Long count, Long *integer) {
  const Byte *b = lex.s.data();
  const size_t n = lex.s.size();
  size_t i = lex.i, at = i;
  for (; count > 0; count--) {
    for (;; i++) {
      if (i == n) return false;
      const Byte k = X_DELIMITERS.between[b[i]];
      if (k == 1) continue;
      if (k == 2) return false; // a control byte, or a brace, text or GUID where a value belongs
      if (k == 3 && (b[i] == '#' || (i + 1 < n && b[i + 1] == '/'))) {
        i = XFind(b, i, n, '\n') - 1;
        continue;
      }
      break;
    }
    at = i;
    if (!(i = XWordEnd(b, i, n))) return false;
  }
  lex.i = i;
  return !integer || XInteger(lex.s, XToken{XTok::Name, UInt(at), UInt(i - at), 0}, *integer);
}

// The text form's next indexes, each of decimal digits and below a bound.
Bool XTextIndexes(XLexer &lex, Long count, Long below) {
  const Byte *b = lex.s.data();
  const size_t n = lex.s.size();
  size_t i = lex.i;
  for (; count > 0; count--) {
    for (;; i++) {
      if (i == n) return false;
      const Byte k = X_DELIMITERS.between[b[i]];
      if (k == 1) continue;
      if (k != 3 || (b[i] != '#' && (i + 1 == n || b[i + 1] != '/'))) break;
      i = XFind(b, i, n, '\n') - 1;
    }
    Long v = 0;
    const size_t at = i;
    for (; i < n && b[i] >= '0' && b[i] <= '9'; i++)
      if ((v = v * 10 + (b[i] - '0')) >= below) return false;
    if (i == at || (i < n && !X_DELIMITERS.is[b[i]])) return false;
  }
  lex.i = i;
  return true;
}

// A layout's values after its object's opening brace; what follows them is the scan's.
Bool XLayoutSound(XLexer &lex, CChar8 *items, XMeshFacts &mesh) {
  const Bool text = !lex.binary && !lex.held;
  // One value, and its integer and place when asked for.
  auto value = [&](Long *integer, size_t *at) {
    if (text) {
      if (at) *at = lex.i;
      return XTextValues(lex, 1, integer);
    }
    XToken t;
    do t = lex.next();
    while (t.kind == XTok::Separator);
    if (at) *at = t.at;
    if (integer) return XInteger(lex.s, t, *integer);
    return t.kind == XTok::Name || t.kind == XTok::Integer || t.kind == XTok::Number;
  };
  auto values = [&](Long k) {
    if (text) return XTextValues(lex, k, nullptr);
    for (; k > 0; k--)
      if (!value(nullptr, nullptr)) return false;
    return true;
  };
  auto count = [&](Long &n) {
    size_t at;
    return value(&n, &at) && n >= 0 && n <= Long(lex.s.size() - at);
  };
  auto index = [&](Long below) {
    Long v;
    return value(&v, nullptr) && v >= 0 && v < below;
  };
  auto indexes = [&](Long k, Long below) {
    for (; k > 0; k--)
      if (!index(below)) return false;
    return true;
  };
  Long n = 0, first = -1, declared = 0;
  for (CChar8 *p = items; *p; p++) {
    const char c = *p;
    if (c == 'c' || c == 'T' || c == 'D') {
      if (!count(n)) return false;
      if (first < 0) first = n;
      if ((c == 'T' && n < mesh.vertices) || (c == 'D' && n < mesh.vertices * declared)) return false;
    } else if (c == 'v') {
      if (!value(nullptr, nullptr)) return false;
    } else if (c == 's') {
      XToken t;
      do t = lex.next();
      while (t.kind == XTok::Separator);
      if (t.kind != XTok::Text) return false;
    } else if (c >= '1' && c <= '9') {
      if (!values(n * (c - '0'))) return false;
    } else if (c == 'K') {
      for (Long k = 0; k < n; k++) {
        Long m;
        if (!value(nullptr, nullptr) || !count(m) || !values(m)) return false;
      }
    } else if (c == 'M' || c == 'N') {
      if (c == 'M') {
        mesh.vertices = first;
        mesh.faces.clear();
      } else if (n != Long(mesh.faces.size())) {
        return false;
      }
      for (Long k = 0; k < n; k++) {
        Long m;
        if (!count(m) || (c == 'N' && m != mesh.faces[size_t(k)])) return false;
        if (c == 'M') mesh.faces.push_back(UInt(m));
        if (text ? !XTextIndexes(lex, m, first) : !indexes(m, first)) return false;
      }
    } else if (c == 'V' || c == 'I') {
      for (Long k = 0; k < n; k++)
        if (!index(mesh.vertices) || (c == 'V' && !values(4))) return false;
    } else if (c == 'E') {
      // The dwords of each element type (D3DDECLTYPE's order); the last, unused, has none.
      static const Byte SIZES[] = {1, 2, 3, 4, 1, 1, 1, 2, 1, 1, 2, 1, 2, 1, 1, 1, 2, 0};
      for (Long k = 0; k < n; k++) {
        Long type;
        if (!value(&type, nullptr) || type < 0 || type >= Long(sizeof(SIZES)) || !values(3)) return false;
        declared += SIZES[type];
      }
    }
  }
  return true;
}

// The binary form: every token read.
Bool XTokensSound(XLexer &lex) {
  Int depth = 0;
  XMeshFacts mesh;
  for (;;) {
    const XToken t = lex.next();
    switch (t.kind) {
    case XTok::End: return depth == 0;
    case XTok::Bad: return false;
    case XTok::Open:
      if (++depth > X_MAX_DEPTH) return false;
      break;
    case XTok::Close:
      if (--depth < 0) return false;
      break;
    case XTok::Template: { // templates only describe
      XToken k;
      do k = lex.next();
      while (k.kind != XTok::Open && k.kind != XTok::End && k.kind != XTok::Bad);
      if (k.kind != XTok::Open || !XSkipBody(lex, depth + 1)) return false;
      break;
    }
    case XTok::Name: {
      const XLayout *layout = XLayoutOf(lex.s, t);
      if (!layout && !XNameIs(lex.s, t, "MeshMaterialList")) break;
      const XToken open = XAfterObjectType(lex);
      if (open.kind != XTok::Open) {
        lex.putBack(open); // a reference, or a name
        break;
      }
      if (++depth > X_MAX_DEPTH || !(layout ? XLayoutSound(lex, layout->items, mesh) : XMaterialListSound(lex, depth)))
        return false;
      if (!layout) depth--; // the list's body was read to its end
      break;
    }
    default: break;
    }
  }
}

// The text form at speed: between the words that are looked at closely ("template", whose body is
// skipped, the material list and the layouts) only braces, texts, GUIDs and comments matter. A
// comment starts where a token could.
struct XTextClasses {
  Byte of[256] = {};
  XTextClasses() {
    for (Byte c : {'{', '}', '"', '<', '#', '/'}) of[c] = c;
    for (Byte c : {'t', 'M', 'm', 'S', 's', 'A', 'a', 'V', 'v', 'D', 'd', 'F', 'f'}) of[c] = 'w'; // the words looked at
    for (Int c = 0; c < 256; c++)
      if (X_DELIMITERS.control[c]) of[c] = 'c';
  }
};
const XTextClasses X_TEXT;

Bool XTextSound(const std::vector<Byte> &s, size_t from) {
  const size_t n = s.size();
  const Byte *b = s.data();
  Int depth = 0;
  XMeshFacts mesh;
  for (size_t i = from; i < n;) {
    while (i < n && !X_TEXT.of[b[i]]) i++;
    if (i == n) break;
    const Byte c = b[i];
    const Bool tokenStart = i == from || X_DELIMITERS.is[b[i - 1]];
    switch (X_TEXT.of[c]) {
    case '{':
      if (++depth > X_MAX_DEPTH) return false;
      i++;
      break;
    case '}':
      if (--depth < 0) return false;
      i++;
      break;
    case 'c': return false;
    case '"':
    case '<':
      i = XPastQuoted(b, i, n);
      if (!i) return false;
      break;
    case '#':
    case '/':
      if (c == '#' || (i + 1 < n && b[i + 1] == '/')) {
        if (!tokenStart) return false; // a comment inside a word
        i = XFind(b, i, n, '\n');
      } else {
        i++;
      }
      break;
    case 'w': {
      if (!tokenStart) {
        i++;
        break;
      }
      const size_t end = XWordEnd(b, i, n);
      if (!end) return false;
      const XToken word{XTok::Name, UInt(i), UInt(end - i), 0};
      XLexer lex(s, end, false, false);
      if (end - i == 8 && !std::memcmp(b + i, "template", 8)) {
        XToken k;
        do k = lex.next();
        while (k.kind != XTok::Open && k.kind != XTok::End && k.kind != XTok::Bad);
        if (k.kind != XTok::Open || !XSkipBody(lex, depth + 1)) return false;
        i = lex.i;
      } else if (const XLayout *layout = XLayoutOf(s, word); layout || XNameIs(s, word, "MeshMaterialList")) {
        const XToken open = XAfterObjectType(lex);
        if (open.kind == XTok::Bad) return false;
        if (open.kind == XTok::Open) {
          if (++depth > X_MAX_DEPTH || !(layout ? XLayoutSound(lex, layout->items, mesh) : XMaterialListSound(lex, depth)))
            return false;
          if (!layout) depth--; // the list's body was read to its end
          i = lex.i;
        } else {
          i = open.kind == XTok::End ? n : open.at; // a reference, or a name
        }
      } else {
        i = end;
      }
      break;
    }
    default: i++; break;
    }
  }
  return depth == 0;
}

// The compressed forms: after the header the whole size (header included) and blocks, each its
// unpacked and packed sizes, then "CK" and a deflate stream that may refer to the block before.
Bool XUnpack(const std::vector<Byte> &s, std::vector<Byte> &out) {
  if (s.size() < 20) return false;
  const UInt total = UInt(s[16]) | UInt(s[17]) << 8 | UInt(s[18]) << 16 | UInt(s[19]) << 24;
  if (total < 16 || total - 16 > (UInt(1) << 28)) return false;
  out.clear();
  out.reserve(total - 16);
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  Bool ok = true;
  size_t i = 20;
  while (ok && i < s.size()) {
    if (s.size() - i < 4) {
      ok = false;
      break;
    }
    const UInt unpacked = UInt(s[i]) | UInt(s[i + 1]) << 8, packed = UInt(s[i + 2]) | UInt(s[i + 3]) << 8;
    i += 4;
    if (packed < 2 || s.size() - i < packed || s[i] != 'C' || s[i + 1] != 'K' || out.size() + unpacked > total - 16) {
      ok = false;
      break;
    }
    const size_t start = out.size();
    out.resize(start + unpacked);
    if (inflateReset(&z) != Z_OK) ok = false;
    if (ok && start) {
      const size_t dict = std::min<size_t>(start, 32768);
      ok = inflateSetDictionary(&z, out.data() + start - dict, UInt(dict)) == Z_OK;
    }
    if (ok) {
      z.next_in = const_cast<Byte *>(s.data() + i + 2);
      z.avail_in = packed - 2;
      z.next_out = out.data() + start;
      z.avail_out = unpacked;
      const int r = inflate(&z, Z_FINISH);
      ok = (r == Z_STREAM_END || r == Z_OK || r == Z_BUF_ERROR) && z.avail_out == 0;
    }
    i += packed;
  }
  inflateEnd(&z);
  return ok && out.size() == total - 16;
}

// What assimp's post-processing steps take for granted of the reader's scene: its triangulation
// aborts the program on a face of no corners, which a damaged face list gives.
Bool XSceneSound(const aiScene &scene) {
  if (!scene.mRootNode || (scene.mNumMeshes && !scene.mMeshes)) return false;
  for (unsigned m = 0; m < scene.mNumMeshes; m++) {
    const aiMesh *mesh = scene.mMeshes[m];
    if (!mesh || (mesh->mNumVertices && !mesh->mVertices) || (mesh->mNumFaces && !mesh->mFaces)) return false;
    for (unsigned f = 0; f < mesh->mNumFaces; f++) {
      const aiFace &face = mesh->mFaces[f];
      if (!face.mNumIndices || !face.mIndices) return false;
      for (unsigned k = 0; k < face.mNumIndices; k++)
        if (face.mIndices[k] >= mesh->mNumVertices) return false;
    }
    if (mesh->mNumBones && !mesh->mBones) return false;
    for (unsigned b = 0; b < mesh->mNumBones; b++)
      if (!mesh->mBones[b] || (mesh->mBones[b]->mNumWeights && !mesh->mBones[b]->mWeights)) return false;
  }
  return true;
}

// The header "xof ", the version "0302" or "0303", the form ("txt ", "bin ", "tzip", "bzip")
// and the float size ("0032" or "0064").
Bool XFileSound(const std::vector<Byte> &bytes) {
  if (bytes.size() < 16) return false;
  const std::string head(bytes.begin(), bytes.begin() + 16), form = head.substr(8, 4), floats = head.substr(12, 4);
  if (head.compare(0, 4, "xof ") || (head.compare(4, 4, "0302") && head.compare(4, 4, "0303")) ||
      (floats != "0032" && floats != "0064"))
    return false;
  if (form == "txt ") {
    // The reader passes over the rest of the header's line, the check would not: only spaces.
    size_t i = 16;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r')) i++;
    if (i < bytes.size() && bytes[i] != '\n') return false;
    return XTextSound(bytes, 16);
  }
  if (form == "bin ") {
    XLexer lex(bytes, 16, true, floats == "0064");
    return XTokensSound(lex);
  }
  if (form != "tzip" && form != "bzip") return false;
  std::vector<Byte> body;
  if (!XUnpack(bytes, body)) return false;
  if (form == "tzip") return XTextSound(body, 0);
  XLexer lex(body, 0, true, floats == "0064");
  return XTokensSound(lex);
}

} // namespace

// --- import ---

Bool ImportX(const Str &name, Mesh *mesh, Skeleton *skel, Memc<ImportAnimation> *animations,
             Memc<ImportMaterialDesc> *materials, Memc<Int> *partMaterials) {
  ImportClear(mesh, materials, partMaterials);
  if (skel) skel->del();
  if (animations) animations->del();
  std::vector<Byte> bytes;
  if (!ImportReadBytes(name, bytes) || !XFileSound(bytes)) return false;
  Assimp::Importer importer;
  const aiScene *scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, "x");
  if (!scene || !XSceneSound(*scene)) return false;
  scene = importer.ApplyPostProcessing(aiProcess_ConvertToLeftHanded | aiProcess_Triangulate |
                                       aiProcess_JoinIdenticalVertices);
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
