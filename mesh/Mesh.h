// Mesh records: the mesh with its levels of detail, each a list of parts. Level 0 lives in the mesh
// record itself, so a Mesh serves where a level is expected; further levels live in a list.
//
// A part pairs its editable geometry with its render mesh, up to four materials and the
// techniques chosen for them (MeshPart.cpp). Parts are edited on one thread at a time; technique
// choice and drawing run on the main thread under DisplayLock.
#pragma once
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshRender.h"
#include "misc/Mems.h"

namespace KV {

struct Skeleton;
struct SkelInstance;
struct ShaderTech;
struct MeshBundle;
struct ForwardTechSet;
struct BlendLightTechSet;

enum MeshPartFlag : Byte {
  PART_NO_PHYS_BODY = 0x1, // left out of physical geometry
  PART_FLOOR = 0x2,
  PART_HIDDEN = 0x4, // not drawn
};

constexpr Int MESH_PART_NAME = 32;

constexpr Int PART_TECHS = 11; // technique slots, by DrawPass 0 .. 10

struct MeshPart {
  MeshGeometry geometry;
  MeshRender render;
  Char8 name[MESH_PART_NAME]; // up to 31 characters and a NUL
  Byte flag;
  Flt tessellation; // a length in mesh units; 0 for most parts
  MaterialRef materials[4]; // 0 the main one; 1..3 the further ones of a multi-material part
  MultiMaterialEntry *multiEntry; // while materials[1] is set
  ShaderTech *techs[PART_TECHS];
  ForwardTechSet *forward;
  BlendLightTechSet *blendLight;

  MeshPart() : name{}, flag(0), tessellation(0), multiEntry(nullptr), techs{}, forward(nullptr), blendLight(nullptr) {}
  MeshPart(const MeshPart &) = delete;
  MeshPart &operator=(const MeshPart &) = delete;

  void setName(CChar8 *text); // cut to 31 characters
  MaterialSet materialSet() const;
  // MaterialOverride when set, else the main material, else FallbackMaterial.
  const Material &drawMaterial() const;
  Bool hidden() const { return (flag & PART_HIDDEN) != 0; }

  // --- materials and techniques ---
  void pickTechniques(Int lod);
  void setMaterial(const MaterialRef &m, Int lod);
  void setMaterials(const MaterialRef &m0, const MaterialRef &m1, const MaterialRef &m2, const MaterialRef &m3, Int lod);
  void updateMultiMaterial();
  void reorderMaterials(const Byte order[4]); // techniques stay as they were
  void buildRender(Bool optimize);
  void computeTangents();

  // --- edits that rebuild the render ---
  void dropComponents(UInt c);
  void keepOnly(UInt c);
  void remapBones(const Memc<Byte> &map);
  void create(const MeshPart &src, UInt components);
  void copyParams(MeshPart &dest, Bool withTechniques) const;
  void del();
  void ensureGeometry(Bool onlyWhenMissing);
  Bool box(Box &out) const;
  // The part stream (MeshFile.cpp): materials by name relative to folder; load releases what the
  // part held and picks its techniques for level 0.
  Bool save(File &f, CChar *folder) const;
  Bool load(File &f, CChar *folder);
  void scaleTexCoords(const Vec2 &scale, Byte channel);
  void scale(const Vec &s);
  void scaleTessellation(Flt f);

  // --- counts: the geometry's, the render's when the geometry has none ---
  Int vertexCount() const { return geometry.vtx.count ? geometry.vtx.count : render.vtx.vtxNum; }
  Int triangleCount() const { return geometry.tri.count ? geometry.tri.count : Int(render.tris); }
  Int quadCount() const { return geometry.quad.count; }
  Int faceCount() const {
    return geometry.tri.count || geometry.quad.count ? geometry.tri.count + geometry.quad.count : Int(render.tris);
  }
  Int drawTriangleCount() const {
    return geometry.tri.count || geometry.quad.count ? geometry.tri.count + 2 * geometry.quad.count : Int(render.tris);
  }

 private:
  Bool readBack(); // the geometry from the render when it has none; whether it was read
};

// Exact-size list of parts; elements move as raw bytes.
struct MeshParts : Mems<MeshPart> {
  MeshParts() = default;
  MeshParts(const MeshParts &) = delete;
  MeshParts &operator=(const MeshParts &) = delete;
  MeshPart &add() {
    setNum(count + 1);
    return data[count - 1];
  }
};

struct MeshLevel {
  Flt distance = 0; // the smallest (squared) level-of-detail value at which the level is drawn
  MeshParts parts;

  MeshLevel() = default;
  MeshLevel(const MeshLevel &) = delete;
  MeshLevel &operator=(const MeshLevel &) = delete;

  MeshLevel &create(Int partCount) {
    del();
    parts.setNum(partCount);
    return *this;
  }
  MeshLevel &del() {
    parts.del();
    distance = 0;
    return *this;
  }
  Bool computeBox(Box &box) const; // the union of the parts' boxes; false when none has one

  // --- tools (MeshLevels.cpp) ---
  void copyDistance(MeshLevel &dest) const { dest.distance = distance; }
  void scaleDistance(Flt s) { distance *= s * s; }
  // Onto itself: keepOnly(c) on every part.
  MeshLevel &copy(const MeshLevel &src, UInt c);
  // Sums over the parts, each part's geometry counts or its render's when it has no geometry.
  Int vertexCount() const;
  Int triangleCount() const;
  Int quadCount() const;
  Int faceCount() const;
  Int triangleEquivalents() const; // triangles + 2 x quads
  // The geometry simplifier on every part; with another dest, dest gets the simplified parts with
  // this level's properties (no techniques, no renders).
  void reduceFaces(Flt normalCos, Flt posDistance, Flt normalDistance, MeshLevel *dest = nullptr);
  // Neither flag: one part of all geometry with part 0's properties. Otherwise, from the last part
  // back, each part takes the earlier parts of the same materials and/or name (ignoring case).
  // The new parts have no render.
  void joinParts(Bool byMaterial, Bool byName);
  // Each part's materials by file name, then neighbours chosen by shared materials.
  void sortByMaterial();
  // The level stream (MeshFile.cpp); a failed load leaves the level empty.
  Bool save(File &f, CChar *folder) const;
  Bool load(File &f, CChar *folder);

  // Recording into the frame's instance lists (MeshDraw.cpp); hidden parts are skipped.
  void submit(const Matrix &m, const Vec &vel, const Vec &angVel, Bool earlyZ) const;
  void submitStill(const Matrix &m) const;
  void submitShadow(const Matrix &m) const;
  void submitSkinned(SkelInstance &skel) const;
  void submitSkinnedShadow(SkelInstance &skel) const;
};

struct MeshLevels : Mems<MeshLevel> {
  MeshLevels() = default;
  MeshLevels(const MeshLevels &) = delete;
  MeshLevels &operator=(const MeshLevels &) = delete;
  void remove(Int i); // later levels move down one place
};

// The bone-map block: per bone of the skeleton last bound, its parent (255 for none) and the offset
// of its name in the text area that follows the entries (NUL-ended 8-bit names in bone order).
struct MeshBoneMapEntry {
  Byte parent;
  Byte pad[3];
  UInt nameOffset;
};

struct Mesh : MeshLevel {
  Box box = Box(Vec(0, 0, 0), Vec(0, 0, 0)); // of level 0
  Vec center = Vec(0, 0, 0);
  const Skeleton *skeleton = nullptr; // bound to, not owned
  MeshLevels levels;                  // levels 1 to count
  Byte *boneMap = nullptr;            // one block of boneMapCount entries and the names
  Int boneMapCount = 0;

  Mesh() = default;
  Mesh(const Mesh &) = delete;
  Mesh &operator=(const Mesh &) = delete;
  ~Mesh() { del(); }

  Int levelCount() const { return 1 + levels.count; }
  MeshLevel &level(Int i) { return i == 0 ? static_cast<MeshLevel &>(*this) : levels[i - 1]; }
  const MeshLevel &level(Int i) const { return i == 0 ? static_cast<const MeshLevel &>(*this) : levels[i - 1]; }
  Mesh &del();
  Mesh &createParts(Int n) {
    del();
    parts.setNum(n);
    return *this;
  }
  Bool computeBox(); // box and centre of level 0; zeroed and false when no part has a box

  // --- levels, skeleton, joining (MeshFile.cpp) ---
  void setLevelCount(Int n);
  // --- level and part tools (MeshLevels.cpp); every-part operations visit the last level first ---
  MeshLevel &addLevel(); // no parts, the previous level's distance
  void removeLevel(Int i); // later levels move down (removing level 0 makes level 1 the mesh's own)
  // The mean of the triangle-equivalent and vertex ratios of level a to level b; 0 for a bad index.
  Flt levelRatio(UInt a, UInt b) const;
  Mesh &create(const Mesh &src, UInt c); // onto itself: keepOnly(c)
  Mesh &createFromBundle(const MeshBundle &bundle, UInt c);
  void dropComponents(UInt c);
  void keepOnly(UInt c);
  void delGeometry(); // the renders stay
  void setGeometryFromRender(Bool onlyWhenMissing);
  void computeNormals(Bool byArea = true);
  void computeTangents();
  void buildRender(Bool optimize);
  void assignMaterial(const MaterialRef &m);
  void transformTexCoords(const Vec2 &scale, Byte channel);
  void reduceFaces(Flt normalCos, Flt posDistance, Flt normalDistance);
  void joinParts(Bool byMaterial, Bool byName);
  void sortByMaterial();
  void showAllParts();
  void hidePartsNamed(CChar8 *name); // ignoring case, in every level
  void showPartsNamed(CChar8 *name);
  // Geometry and the level distances, box and centre; the renders are rebuilt only by scaleBy.
  void scaleBy(const Vec &s);
  void transformBy(const Matrix &t);
  void mirrorX();
  void swapYZ(); // (x, y, z) -> (-x, z, -y)
  // The last bone-map entry named oldName (ignoring case) takes newName; false when none is.
  Bool renameBone(CChar8 *oldName, CChar8 *newName);
  void pickTechniques();                  // every part, with its level's index
  void remapBones(const Memc<Byte> &map); // every part of every level
  // Binds, carrying bone indexes over by name (a bone the skeleton lacks goes to its parent's).
  void bindSkeleton(const Skeleton *skel);
  CChar8 *boneMapName(Int i) const;
  Byte boneMapParent(Int i) const;
  Int boneMapBytes() const; // of the whole block
  void copyHeader(Mesh &dest) const;
  // One level of the level-0 parts of every source, in order; src[0]'s skeleton and bone map.
  Mesh &createFromMeshes(const Mesh *src, Int n, UInt c);

  // --- files (MeshFile.cpp) ---
  // The mesh stream, names relative to folder; a failed load leaves the mesh empty.
  Bool saveBody(File &f, CChar *folder) const;
  Bool loadBody(File &f, CChar *folder);
  Bool save(const Str &name) const; // "MESH" and the stream; replaces the file atomically
  // By magic: "MESH", "MSHB", "MSHG", "MSHL" or "MSHR".
  Bool loadAny(File &f, CChar *folder);
  Bool load(const Str &name); // paks first, then disk

  // --- drawing (MeshDraw.cpp) ---
  // The last further level whose distance is within the measure of LodDistance, else level 0.
  const MeshLevel &levelFor(const Matrix &m) const;
  void submit(const Matrix &m, const Vec &vel, const Vec &angVel, Bool earlyZ) const;
  void submitStill(const Matrix &m) const;
  void submitShadow(const Matrix &m) const;
  // The level for the skeleton instance's root matrix.
  void submitSkinned(SkelInstance &skel) const;
  void submitSkinnedShadow(SkelInstance &skel) const;
  // The editors' highlight, drawn at once; color may be null.
  void drawTinted(const Matrix &m, const Vec4 *color) const;
};

} // namespace KV
