// B3D models: the chunk tree read into textures, brushes and nodes, then bone numbering, the
// skeleton and animation of the first mesh with bones, the mesh parts and the materials.
// Sections: records, chunks, bones, skeleton and animation, parts, import.
//
// Every chunk must lie inside its parent and the file, and every record inside its chunk; a chunk
// that breaks this, a triangle corner past its mesh's vertexes, a mesh of more than 254 bones or
// nodes nested past any real file fail the import.
#include "import/ImportSkin.h"
#include "import/ImportText.h"

#include "misc/System.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace KV {

namespace {

// --- records ---

constexpr Int B3D_MAX_DEPTH = 128;

struct B3dTexture {
  std::string file;
  Bool alpha = false, secondSet = false;
  Byte score = 0; // how much the name looks like a light map's
};

// textures holds indexes into the reader's texture list that were range-checked on reading, so
// later code uses them unchecked.
struct B3dBrush {
  std::string name;
  Vec4 color = Vec4(1, 1, 1, 1);
  Flt shininess = 0;
  std::vector<Int> textures;
  Bool cull = true, fullBright = false;
};

struct B3dVertex {
  Vec pos = Vec(0, 0, 0), nrm = Vec(0, 0, 0);
  Vec2 tex[2] = {Vec2(0, 0), Vec2(0, 0)}; // the sets the parts use; later ones are read and dropped
  Memc<BoneWeight> bones;                 // (bone + 1, weight)
};

struct B3dTriangles {
  Int brush = -1;
  std::vector<VecI> tris;
};

struct B3dNode;

// The node pointers in bones stay valid because each node is allocated on its own and held by a
// unique_ptr, so growing a list of children doesn't move it. The position in bones is the bone's
// index.
struct B3dMesh {
  Bool normals = false;
  Byte sets = 0;
  Int brush = -1;
  std::vector<B3dVertex> vtx;
  std::vector<B3dTriangles> lists;
  std::vector<std::pair<Byte, B3dNode *>> bones; // (parent bone, node)
};

// Channels that the key set lacks keep these defaults; the flags in B3dKeySet tell which ones were
// read.
struct B3dKey {
  Int frame = 0;
  Vec pos = Vec(0, 0, 0), scale = Vec(1, 1, 1);
  Quaternion rot = Quaternion(0, 0, 0, 1);
};

struct B3dKeySet {
  Bool pos = false, scale = false, rot = false;
  std::vector<B3dKey> keys;
};

struct B3dAnim {
  Int flags = 0, frames = 0;
  Flt fps = 60;
};

// Children are owned by their parent and point back to it with a plain pointer. world is complete
// before any child chunk is read. After NumberBones, boneIndex is the node's own bone, or for a
// plain node the nearest bone above it, BONE_NONE if there is none.
struct B3dNode {
  std::string name;
  Bool bone = false;
  Byte boneIndex = BONE_NONE;
  Vec position = Vec(0, 0, 0);
  Matrix local, world;
  B3dNode *parent = nullptr;
  std::vector<B3dMesh> meshes;
  std::vector<std::pair<Int, Flt>> weights; // (vertex, weight)
  std::vector<B3dKeySet> keys;
  std::vector<B3dAnim> anims;
  std::vector<std::unique_ptr<B3dNode>> children;
};

// The text is expected in lower case already, and what must be written in lower case too.
Bool Contains(const std::string &lower, const char *what) { return lower.find(what) != std::string::npos; }

// The hits add up. "wall_lightmap.png" scores 10 + 2 + 1 + 1 = 14 for "lightmap", "light", "li"
// and "map", while "wall_lm.png" scores 1. The sum is 15 at most, so it fits a byte.
Byte LightMapScore(const std::string &file) {
  std::string s = file;
  // std::tolower is undefined for negative values other than EOF, so a char goes through Byte
  // first.
  for (char &c : s) c = char(std::tolower(Byte(c)));
  return Byte((Contains(s, "lightmap") ? 10 : 0) + (Contains(s, "light") ? 2 : 0) + (Contains(s, "lm") ? 1 : 0) +
              (Contains(s, "li") ? 1 : 0) + (Contains(s, "map") ? 1 : 0));
}

// --- chunks ---

struct B3dReader {
  // Borrowed, not owned: the bytes must outlive the reader.
  const Byte *data;
  Long size;
  Bool failed = false;
  std::vector<B3dTexture> textures;
  std::vector<B3dBrush> brushes;
  std::vector<std::unique_ptr<B3dNode>> roots;

  // The next chunk header at in: its tag and the end of its content, inside parentEnd.
  Bool header(ImportBytes &in, Long parentEnd, char tag[5], Long &end) {
    if (!in.has(1, 8)) return false;
    std::memcpy(tag, data + in.at, 4);
    tag[4] = 0;
    in.at += 4;
    Long length = in.i32();
    // The length counts the content only, from just behind the length field. With the field ending
    // at 108 and a length of 20, end is 128. Comparing with the space left rejects a chunk that
    // would reach out of its parent.
    if (length < 0 || length > parentEnd - in.at) return false;
    end = in.at + length;
    return true;
  }

  // The range is passed by value here and in the other chunk readers. The caller's cursor doesn't
  // move with it; the caller jumps to the chunk's end itself, whatever part of the content was
  // used.
  Bool texs(ImportBytes in) {
    while (in.left() > 0) {
      B3dTexture t;
      t.file = in.text();
      Int flags = in.i32();
      in.skip(24); // blend, position, scale, rotation: not used
      // Checked once per record, before anything from it is stored.
      if (!in.ok) return false;
      t.alpha = (flags & 2) != 0;
      t.secondSet = (flags & 0x10000) != 0;
      t.score = LightMapScore(t.file);
      textures.push_back(t);
    }
    return true;
  }

  Bool brus(ImportBytes in) {
    // Texture ids are resolved against the textures read so far, so a TEXS chunk has to come
    // before the BRUS chunk that uses it.
    Int n = in.i32(); // texture ids per brush; a chunk of no brushes need not hold them
    if (!in.ok || n < 0) return false;
    while (in.left() > 0) {
      B3dBrush b;
      b.name = in.text();
      Flt r = in.f32(), g = in.f32(), bl = in.f32(), a = in.f32();
      b.color = Vec4(r, g, bl, a);
      b.shininess = in.f32();
      in.i32(); // blend: not used
      Int fx = in.i32();
      b.cull = (fx & 16) == 0;
      b.fullBright = (fx & 1) != 0;
      // Testing in.ok ends the loop soon after the data runs out, however large n is.
      for (Int i = 0; i < n && in.ok; i++) {
        Int id = in.i32();
        // Ids outside the list are dropped and the rest close up: -1, 4 leaves texture 4 in the
        // first place.
        if (id >= 0 && id < Int(textures.size())) b.textures.push_back(id);
      }
      if (!in.ok) return false;
      // The more light-map-like texture goes second.
      if (b.textures.size() >= 2 && textures[size_t(b.textures[1])].score < textures[size_t(b.textures[0])].score)
        std::swap(b.textures[0], b.textures[1]);
      brushes.push_back(b);
    }
    return true;
  }

  Bool vrts(ImportBytes in, B3dMesh &m) {
    Int flags = in.i32(), sets = in.i32(), setSize = in.i32();
    // Both factors are limited to the bytes left, so the product below can be formed in a Long.
    if (!in.ok || sets < 0 || setSize < 0 || sets > in.left() || setSize > in.left()) return false;
    const Long floats = Long(sets) * setSize;
    m.normals = (flags & 1) != 0;
    m.sets = Byte(Min(sets, 8));
    // A second VRTS chunk in the same mesh replaces the vertexes of the first.
    m.vtx.clear();
    if (floats > in.left()) return true; // not one vertex fits
    // With flags 3 and one set of two values a vertex takes 12 + 12 + 16 + 8 = 48 bytes.
    const Long vertexSize = 12 + (flags & 1 ? 12 : 0) + (flags & 2 ? 16 : 0) + 4 * floats;
    // The count comes from the bytes left, so the allocation is bounded by the file size. A
    // remainder too short for a whole vertex is ignored.
    m.vtx.resize(size_t(in.left() / vertexSize));
    for (B3dVertex &v : m.vtx) {
      v.pos = in.vec();
      if (flags & 1) v.nrm = in.vec();
      if (flags & 2) in.skip(16); // colours are not used
      // Every value is read, even of sets that are not kept, so that the cursor stands at the next
      // vertex afterwards.
      for (Int s = 0; s < sets; s++)
        for (Int k = 0; k < setSize; k++) {
          Flt f = in.f32();
          if (s < 2 && k < 2) (k ? v.tex[s].y : v.tex[s].x) = f;
        }
    }
    return in.ok;
  }

  Bool tris(ImportBytes in, B3dMesh &m) {
    B3dTriangles list;
    list.brush = in.i32();
    // The lower bound keeps a negative remainder from turning into a huge size_t. Corners are not
    // checked here, since the mesh's vertexes may still be unread; BuildPart checks them.
    list.tris.resize(size_t(std::max<Long>(0, in.left() / 12)));
    for (VecI &t : list.tris) {
      Int a = in.i32(), b = in.i32();
      t = VecI(a, b, in.i32());
    }
    if (!in.ok) return false;
    m.lists.push_back(std::move(list));
    return true;
  }

  Bool mesh(ImportBytes in, B3dNode &node) {
    node.meshes.emplace_back();
    // The reference holds for the whole call, because nothing below adds another mesh to this
    // node.
    B3dMesh &m = node.meshes.back();
    m.brush = in.i32();
    while (in.ok && in.left() > 0) {
      char tag[5];
      Long end;
      if (!header(in, in.end, tag, end)) return false;
      ImportBytes content(data, in.at, end);
      if (!std::strcmp(tag, "VRTS") && !vrts(content, m)) return false;
      if (!std::strcmp(tag, "TRIS") && !tris(content, m)) return false;
      // Continues at the chunk's stated end, which also passes over chunks with other tags.
      in.at = end;
    }
    return in.ok;
  }

  Bool keys(ImportBytes in, B3dNode &node) {
    B3dKeySet set;
    Int flags = in.i32();
    if (!in.ok) return false;
    set.pos = (flags & 1) != 0;
    set.scale = (flags & 2) != 0;
    set.rot = (flags & 4) != 0;
    // Flags 5, position and rotation, give 4 + 12 + 16 = 32 bytes per key, so 100 bytes left hold
    // 3 keys.
    const Long keySize = 4 + (set.pos ? 12 : 0) + (set.scale ? 12 : 0) + (set.rot ? 16 : 0);
    set.keys.resize(size_t(in.left() / keySize));
    for (B3dKey &k : set.keys) {
      k.frame = in.i32();
      if (set.pos) k.pos = in.vec();
      if (set.scale) k.scale = in.vec();
      if (set.rot) {
        // The file stores w first, while Quaternion takes it last.
        Flt w = in.f32(), x = in.f32(), y = in.f32(), z = in.f32();
        k.rot = Quaternion(x, y, z, w);
      }
    }
    node.keys.push_back(std::move(set));
    return in.ok;
  }

  Bool node(ImportBytes in, B3dNode *parent, Int depth) {
    if (depth > B3D_MAX_DEPTH) return false;
    std::vector<std::unique_ptr<B3dNode>> &list = parent ? parent->children : roots;
    list.emplace_back(new B3dNode);
    // The node is on the heap, so this reference and the parent pointers of its children survive
    // the growth of the list.
    B3dNode &n = *list.back();
    n.parent = parent;
    n.name = in.text();
    n.position = in.vec();
    Vec scale = in.vec();
    Flt w = in.f32(), x = in.f32(), y = in.f32(), z = in.f32();
    if (!in.ok) return false;
    n.local = Matrix(Matrix3x3::fromQuaternion(Quaternion(x, y, z, w)), n.position);
    n.local.scaleOrientation(scale);
    // Vectors multiply from the left, so local comes first and the parent's world second. The
    // parent's world is ready because a node reads its transform before its child chunks.
    if (parent)
      n.local.mul(parent->world, n.world);
    else
      n.world = n.local;
    while (in.left() > 0) {
      char tag[5];
      Long end;
      if (!header(in, in.end, tag, end)) return false;
      ImportBytes content(data, in.at, end);
      Bool ok = true;
      if (!std::strcmp(tag, "NODE")) {
        ok = node(content, &n, depth + 1);
      } else if (!std::strcmp(tag, "MESH")) {
        ok = mesh(content, n);
      } else if (!std::strcmp(tag, "BONE")) {
        n.bone = true;
        // Pairs of vertex and weight, 8 bytes each. The vertex number is not checked here;
        // NumberBones drops those out of range.
        while (content.left() >= 8) {
          Int v = content.i32();
          n.weights.push_back({v, content.f32()});
        }
      } else if (!std::strcmp(tag, "KEYS")) {
        ok = keys(content, n);
      } else if (!std::strcmp(tag, "ANIM")) {
        B3dAnim a;
        a.flags = content.i32();
        a.frames = content.i32();
        a.fps = content.f32();
        ok = content.ok;
        n.anims.push_back(a);
      }
      if (!ok) return false;
      in.at = end;
    }
    return true;
  }

  Bool file() {
    ImportBytes in(data, 0, size);
    char tag[5];
    Long end;
    // Leaves the cursor just behind the BB3D header, so the loop below reads the chunks inside it.
    if (!header(in, size, tag, end) || std::strcmp(tag, "BB3D")) return false;
    in.i32(); // version
    while (in.ok && in.left() > 0) {
      if (!header(in, size, tag, end)) return false;
      ImportBytes content(data, in.at, end);
      Bool ok = true;
      if (!std::strcmp(tag, "TEXS")) ok = texs(content);
      else if (!std::strcmp(tag, "BRUS")) ok = brus(content);
      else if (!std::strcmp(tag, "NODE")) ok = node(content, nullptr, 0);
      if (!ok) return false;
      in.at = end;
    }
    return in.ok;
  }
};

// --- bones ---

Bool NumberBones(B3dNode &n, Byte parentBone, B3dMesh *owner) {
  // A bone belongs to the nearest node at or above it that has meshes, and there to the first
  // mesh. Bones outside such a node get no number.
  if (!n.meshes.empty()) owner = &n.meshes[0];
  // A plain node passes its parent's bone on. With bone A at 0, a plain node below it and bone B
  // below that, B gets index 1 and parent 0.
  n.boneIndex = parentBone;
  if (n.bone && owner) {
    // Keeps the index within a byte. Numbers are given on the way down, so a parent comes before
    // its children.
    if (owner->bones.size() >= size_t(SKEL_MAX_BONES)) return false;
    n.boneIndex = Byte(owner->bones.size());
    owner->bones.push_back({parentBone, &n});
    for (const auto &w : n.weights)
      if (w.first >= 0 && size_t(w.first) < owner->vtx.size()) owner->vtx[size_t(w.first)].bones.add(BoneWeight{n.boneIndex + 1, w.second});
  }
  for (auto &c : n.children)
    if (!NumberBones(*c, n.boneIndex, owner)) return false;
  return true;
}

// Visits a node before its children. f is copied at each level, so a visitor that gathers results
// has to capture them by reference.
template <typename F> void EachNode(std::vector<std::unique_ptr<B3dNode>> &list, F f) {
  for (auto &n : list) {
    f(*n);
    EachNode(n->children, f);
  }
}

// --- skeleton and animation ---

void BuildAnimation(const B3dMesh &m, const Skeleton &skel, Animation &anim) {
  const Matrix3x3 identity(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1));
  // Track i belongs to bone i throughout this method, which is why the empty tracks are removed
  // only at the very end.
  anim.setTrackCount(Int(m.bones.size()));
  for (Int i = 0; i < Int(m.bones.size()); i++) {
    const B3dNode &n = *m.bones[size_t(i)].second;
    AnimationTrack &t = anim.tracks[i];
    std::memcpy(t.name, skel.bones[i].name, SKEL_NAME);
    const Matrix3x3 parentWorld = n.parent ? n.parent->world.orn() : identity;
    Matrix3x3 parentInv = identity, localInv = identity;
    parentWorld.inverseFull(parentInv);
    n.local.orn().inverseFull(localInv);
    const SkeletonBone &b = skel.bones[i];
    // Rotations come from the last key set that has them, positions further down from the first.
    for (Int s = Int(n.keys.size()) - 1; s >= 0; s--) {
      const B3dKeySet &set = n.keys[size_t(s)];
      if (!set.rot) continue;
      t.keys.rots.setNum(Int(set.keys.size()));
      for (Int k = 0; k < t.keys.rots.count; k++) {
        const B3dKey &key = set.keys[size_t(k)];
        Matrix3x3 m2;
        // Builds parentInv * localInv * key * parentWorld: from world into the parent's space, the
        // rest rotation undone, the key's applied, then back to world. For an unscaled node, a key
        // equal to the rest rotation cancels out and leaves the bone's rest axes unchanged.
        parentInv.mul(localInv, m2);
        m2.mul(Matrix3x3::fromQuaternion(key.rot), m2);
        m2.mul(parentWorld, m2);
        t.keys.rots[k] = ImportRotationKey(skel, i, Orientation(b.dir * m2, b.perp * m2), Flt(key.frame));
        anim.length = Max(anim.length, Flt(key.frame));
      }
      break;
    }
    for (const B3dKeySet &set : n.keys) {
      if (!set.pos) continue;
      t.keys.poss.setNum(Int(set.keys.size()));
      for (Int k = 0; k < t.keys.poss.count; k++) {
        const B3dKey &key = set.keys[size_t(k)];
        // Keys hold positions in the parent's space, so the rest position is subtracted first:
        // rest (0, 2, 0) and key (0, 3, 0) give (0, 1, 0). The parent's axes then turn the offset
        // into world space.
        Vec offset = key.pos - n.position;
        if (n.parent) offset.mul3x3(parentWorld);
        t.keys.poss[k] = ImportPositionKey(skel, i, offset, Flt(key.frame));
        anim.length = Max(anim.length, Flt(key.frame));
      }
      break;
    }
    t.keys.sortByTime();
  }
  if (!m.bones.empty())
    for (const B3dNode *n = m.bones[0].second; n; n = n->parent)
      if (!n->anims.empty()) {
        const B3dAnim &a = n->anims[0];
        anim.length = Max(anim.length, Flt(a.frames));
        // Up to here times are in frames: 120 frames at 60 per second become 2 seconds. A rate of
        // 0 counts as 60, which avoids a division by zero.
        anim.rescaleLength(anim.length / (a.fps != 0 ? a.fps : 60), true);
        break;
      }
  anim.convertRotations(skel);
  anim.applyLoopFlag();
  anim.removeEmptyTracks();
}

// Keeps the order of m.bones, so that bone indexes agree with the vertex weights and with the
// tracks.
void BuildSkeleton(const B3dMesh &m, Skeleton &skel) {
  skel.setBoneCount(Int(m.bones.size()));
  for (Int i = 0; i < Int(m.bones.size()); i++) {
    const B3dNode &n = *m.bones[size_t(i)].second;
    SkeletonBone &b = skel.bones[i];
    ImportSetName(b.name, n.name);
    b.pos = n.world.pos;
    // Normalizing removes the node's scale from the axes.
    b.dir = Normalize(n.world.y);
    b.perp = -Normalize(n.world.z);
    b.parent = m.bones[size_t(i)].first;
  }
  // Runs after the loop, when all positions and parents are set.
  skel.setAutoBoneLengths();
}

// --- parts ---

Bool BuildPart(const B3dNode &n, const B3dMesh &m, const B3dTriangles &list, const std::vector<B3dBrush> &brushes,
               const std::vector<B3dTexture> &textures, const Skeleton &skel, MeshPart &part) {
  part.setName(n.name.substr(0, MESH_PART_NAME - 1).c_str());
  UInt c = VTX_POS | TRI_IND;
  if (m.normals) c |= VTX_NRM;
  if (m.sets >= 1) c |= VTX_TEX0;
  if (m.sets >= 2) c |= VTX_TEX1;
  if (!m.bones.empty()) c |= VTX_MATRIX | VTX_BLEND;
  MeshGeometry &g = part.geometry;
  const Int vtxs = Int(m.vtx.size()), tris = Int(list.tris.size());
  // Starts with all vertexes of the mesh, so the list's indexes can be used as they are.
  // removeUnusedVertexes later drops what this list doesn't use.
  g.create(vtxs, 0, tris, 0, c);
  Matrix3x3 normalMatrix = n.world.orn();
  normalMatrix.normalize();
  for (Int v = 0; v < vtxs; v++) {
    const B3dVertex &x = m.vtx[size_t(v)];
    // Positions and normals are stored in world space. The normal matrix was normalized above, so
    // scale doesn't change a normal's length.
    g.vtx.pos[v] = x.pos * n.world;
    if (g.vtx.nrm) g.vtx.nrm[v] = x.nrm * normalMatrix;
    if (g.vtx.tex0) g.vtx.tex0[v] = x.tex[0];
    if (g.vtx.tex1) g.vtx.tex1[v] = x.tex[1];
    if (g.vtx.matrix) {
      // A copy, because the vertex is const and is used again for each further triangle list of
      // the mesh.
      Memc<BoneWeight> pairs;
      for (Int i = 0; i < x.bones.count; i++) pairs.add(x.bones[i]);
      ReduceBoneWeights(pairs, g.vtx.matrix[v].c, g.vtx.blend[v], &skel);
    }
  }
  for (Int t = 0; t < tris; t++) {
    const VecI &ind = list.tris[size_t(t)];
    // The unsigned comparison also rejects negative corners. It has to come before the calls below
    // that work on the triangles.
    if (UInt(ind.x) >= UInt(vtxs) || UInt(ind.y) >= UInt(vtxs) || UInt(ind.z) >= UInt(vtxs)) return false;
    g.tri.ind[t] = ind;
  }
  g.removeUnusedVertexes(false);
  if (!g.vtx.nrm) g.computeNormals(true);
  if (list.brush >= 0 && list.brush < Int(brushes.size())) {
    const std::vector<Int> &tex = brushes[size_t(list.brush)].textures;
    // Puts the coordinates of the first texture into tex0. A single texture marked for the second
    // set swaps the sets, and so do two textures when only the first is marked; if both are marked
    // they stay.
    Bool swap = (tex.size() == 1 && textures[size_t(tex[0])].secondSet && g.vtx.tex1) ||
                (tex.size() == 2 && textures[size_t(tex[0])].secondSet && !textures[size_t(tex[1])].secondSet);
    if (swap && g.vtx.tex0 && g.vtx.tex1)
      for (Int v = 0; v < g.vtx.count; v++) std::swap(g.vtx.tex0[v], g.vtx.tex1[v]);
  }
  return true;
}

void ClearB3D(Mesh *mesh, Skeleton *skel, Animation *anim, Memc<ImportMaterialDesc> *materials, Memc<Int> *partMaterials) {
  ImportClear(mesh, materials, partMaterials);
  if (skel) skel->del();
  if (anim) anim->del();
}

} // namespace

// --- import ---

Bool ImportB3D(const Str &name, Mesh *mesh, Skeleton *skel, Animation *anim, Memc<ImportMaterialDesc> *materials,
               Memc<Int> *partMaterials) {
  ClearB3D(mesh, skel, anim, materials, partMaterials);
  std::vector<Byte> bytes;
  if (!ImportReadBytes(name, bytes)) return false;
  // The reader points into bytes, which therefore has to live as long as r.
  B3dReader r{bytes.data(), Long(bytes.size()), false, {}, {}, {}};
  if (!r.file()) return false;
  for (auto &n : r.roots)
    if (!NumberBones(*n, BONE_NONE, nullptr)) return false;

  // Built even when the caller wants no skeleton, because the animation and the vertex weights
  // need it. It stays empty for a model without bones.
  Skeleton local;
  const B3dMesh *skinned = nullptr;
  EachNode(r.roots, [&](B3dNode &n) {
    for (const B3dMesh &m : n.meshes)
      if (!skinned && !m.bones.empty()) skinned = &m;
  });
  if (skinned) {
    BuildSkeleton(*skinned, local);
    if (anim) BuildAnimation(*skinned, local, *anim);
  }

  if (mesh) {
    Bool ok = true;
    EachNode(r.roots, [&](B3dNode &n) {
      for (const B3dMesh &m : n.meshes) {
        if (m.vtx.empty()) continue;
        for (const B3dTriangles &list : m.lists) {
          // EachNode can't be left early, so after a failure the remaining lists are just passed
          // over.
          if (list.tris.empty() || !ok) continue;
          // Added together with the part, so both lists keep the same order. The brush index is
          // also the index into materials, which get one entry per brush in order.
          if (partMaterials) partMaterials->add(list.brush);
          ok = BuildPart(n, m, list, r.brushes, r.textures, local, mesh->parts.add());
        }
      }
    });
    if (!ok) {
      ClearB3D(mesh, skel, anim, materials, partMaterials);
      return false;
    }
    mesh->bindSkeleton(&local);
    // local ends with this call, so the mesh must not leave here bound to it.
    mesh->bindSkeleton(nullptr);
    mesh->computeBox();
  }
  if (skel) *skel = local;

  if (materials) {
    for (const B3dBrush &b : r.brushes) {
      ImportMaterialDesc &d = materials->New();
      d.name = Str(b.name.c_str());
      d.cull = b.cull;
      d.color = b.color;
      d.emissive = b.fullBright ? Vec(1, 1, 1) : Vec(0, 0, 0);
      d.specular = Vec(b.shininess, b.shininess, b.shininess);
      if (b.textures.size() >= 1) {
        const B3dTexture &t = r.textures[size_t(b.textures[0])];
        d.colorMap = Str(t.file.c_str());
        // An alpha texture replaces the brush's own alpha with 0.9.
        if (t.alpha) {
          d.technique = 1;
          d.color.w = 0.9f;
        }
      }
      // brus has already put the more light-map-like of the first two textures second.
      if (b.textures.size() >= 2) d.lightMap = Str(r.textures[size_t(b.textures[1])].file.c_str());
      d.fixPaths(ImportFolderOf(name));
    }
  }
  return true;
}

} // namespace KV
