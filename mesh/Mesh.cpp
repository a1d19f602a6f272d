// Mesh records: parts, levels and the mesh's box.
#include "mesh/Mesh.h"

#include <cstring>

namespace KV {

void MeshPart::setName(CChar8 *text) {
  std::memset(name, 0, sizeof(name));
  if (text) std::strncpy(name, text, sizeof(name) - 1);
}

Bool MeshLevel::computeBox(Box &out) const {
  Bool any = false;
  for (Int i = 0; i < parts.count; i++) {
    Box b;
    if (!parts[i].box(b)) continue;
    if (any)
      out.include(b);
    else
      out = b;
    any = true;
  }
  return any;
}

void MeshLevels::remove(Int i) {
  if (i < 0 || i >= count) return;
  data[i].~MeshLevel();
  MoveBytes(data + i, data + i + 1, (count - i - 1) * Int(sizeof(MeshLevel)));
  // The last slot now duplicates its neighbour's bytes: zero it so that shrinking frees nothing twice.
  FillZero(data + count - 1, Int(sizeof(MeshLevel)));
  new (data + count - 1) MeshLevel;
  setNum(count - 1);
}

Mesh &Mesh::del() {
  levels.del();
  MeshLevel::del();
  FreeBytes(boneMap);
  boneMapCount = 0;
  box = Box(Vec(0, 0, 0), Vec(0, 0, 0));
  center = Vec(0, 0, 0);
  skeleton = nullptr;
  return *this;
}

Bool Mesh::computeBox() {
  if (MeshLevel::computeBox(box)) {
    center = box.center();
    return true;
  }
  box = Box(Vec(0, 0, 0), Vec(0, 0, 0));
  center = Vec(0, 0, 0);
  return false;
}

} // namespace KV
