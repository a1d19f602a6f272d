// Mesh records: the mesh with its levels of detail, each a list of parts. Level 0 lives in the mesh
// record itself, so a Mesh serves where a level is expected; further levels live in a list.
//
// Stand-in: a part holds its geometry, name, flags and tessellation only. The render mesh, the
// materials and the technique slots join it with render meshes and materials.
#pragma once
#include "mesh/MeshGeometry.h"
#include "misc/Mems.h"

namespace KV {

struct Skeleton;

enum MeshPartFlag : Byte {
  PART_NO_PHYS_BODY = 0x1, // left out of physical geometry
  PART_FLOOR = 0x2,
  PART_HIDDEN = 0x4, // not drawn
};

constexpr Int MESH_PART_NAME = 32;

struct MeshPart {
  MeshGeometry geometry;
  Char8 name[MESH_PART_NAME]; // up to 31 characters and a NUL
  Byte flag;
  Flt tessellation;

  MeshPart() : name{}, flag(0), tessellation(0) {}
  MeshPart(const MeshPart &) = delete;
  MeshPart &operator=(const MeshPart &) = delete;

  void setName(CChar8 *text); // cut to 31 characters
  Bool box(Box &out) const { return geometry.computeBox(out); }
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
};

} // namespace KV
