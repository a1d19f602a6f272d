// The destructible mesh file ("DSTR"): loads answer without reading past the input, a failed load
// keeps no more pieces than the file names, and every physical part made is released. The piece
// readers are small ones of this target (a "TMSH" magic and a part count, a physical byte) until
// the mesh files and the physics layer install theirs.
// Seeds: hand-made files, as there is no writer.
#include "tools/fuzz/Fuzz.h"
#include "mesh/DestructibleMesh.h"

#include <cstring>

using namespace KVFuzz;

namespace {
Int PhysAlive = 0;
Bool FuzzMesh(Mesh &mesh, File &f) {
  Char8 magic[4];
  Byte parts;
  if (!f.get(magic, 4) || std::memcmp(magic, "TMSH", 4) || !f.get(&parts, 1)) return false;
  mesh.createParts(parts & 7);
  return true;
}
Ptr FuzzPhysNew() {
  PhysAlive++;
  return new Byte(0);
}
void FuzzPhysDelete(Ptr p) {
  PhysAlive--;
  delete static_cast<Byte *>(p);
}
Bool FuzzPhysLoad(Ptr p, File &f) { return f.get(p, 1) && *static_cast<Byte *>(p) != 0; }
} // namespace

void WriteSeeds(const std::string &folder) {
  const Bytes empty = {'D', 'S', 'T', 'R', 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes links = {'D', 'S', 'T', 'R', 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes pieces = {'D', 'S', 'T', 'R', 0, 2, 0, 0, 0, 'T', 'M', 'S', 'H', 2, 1, 'T', 'M', 'S', 'H', 1, 1,
                        1, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1};
  SaveSeed(folder, "empty", empty);
  SaveSeed(folder, "links", links);
  SaveSeed(folder, "pieces", pieces);
}

FUZZ_TARGET(data, size) {
  DestructibleReaders.mesh = FuzzMesh;
  DestructibleReaders.physNew = FuzzPhysNew;
  DestructibleReaders.physDelete = FuzzPhysDelete;
  DestructibleReaders.physLoad = FuzzPhysLoad;
  {
    File f(data, Long(size));
    DestructibleMesh d;
    Bool ok = d.load(f);
    if (Long(d.pieces.count) * 4 > Long(size)) Finding("more pieces than the bytes could hold");
    if (ok && f.left() < 0) Finding("read past the input");
    for (Int i = 0; i < d.pieces.count; i++) d.pieces[i].mesh.computeBox();
  }
  if (PhysAlive != 0) Finding("a physical part was not released");
  return 0;
}
