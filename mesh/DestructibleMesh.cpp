// Destructible meshes: pieces, the "DSTR" reader and the store.
#include "mesh/DestructibleMesh.h"

#include "misc/File.h"

#include <cstring>

namespace KV {

DestructiblePieceReaders DestructibleReaders;

static const Char8 DSTR_MAGIC[4] = {'D', 'S', 'T', 'R'};
// The least a piece can take: the magic of its mesh and its shortest stream.
static constexpr Long MinPieceBytes = 8;

DestructiblePiece::~DestructiblePiece() {
  // The part is held only as an untyped Ptr, so it must go back through the hook that pairs with
  // physNew.
  if (phys && DestructibleReaders.physDelete) DestructibleReaders.physDelete(phys);
  phys = nullptr;
}

DestructibleMesh &DestructibleMesh::del() {
  pieces.del();
  links.del();
  return *this;
}

Bool DestructibleMesh::load(File &f) {
  del();
  Char8 magic[4];
  UInt version = 0, n = 0;
  if (!f.get(magic, 4) || std::memcmp(magic, DSTR_MAGIC, 4) != 0 || !f.getVarUInt(version) || version != 0) return false;
  // The count is checked before anything is allocated: with 80 bytes left at most 10 pieces pass,
  // so a damaged count cannot ask for a huge array.
  if (!f.get(&n, 4) || Long(n) > f.left() / MinPieceBytes) return false;
  pieces.setNum(Int(n));
  const DestructiblePieceReaders &r = DestructibleReaders;
  for (Int i = 0; i < pieces.count; i++) {
    DestructiblePiece &p = pieces[i];
    if (!p.mesh.loadAny(f, nullptr) || !r.physNew || !r.physLoad) return false;
    // The part is stored in the piece before it is read, so when physLoad fails the piece's
    // destructor still releases it.
    p.phys = r.physNew();
    if (!p.phys || !r.physLoad(p.phys, f)) return false;
  }
  UInt m = 0;
  // Each link takes 8 bytes, so a count that passes is fully backed by the remaining data.
  if (!f.get(&m, 4) || Long(m) > f.left() / 8) return false;
  links.setNum(Int(m));
  return f.get(links.data, Int(m) * 8);
}

Bool DestructibleMesh::load(const Str &name) {
  del();
  File f;
  return f.read(name) && load(f);
}

ResourceStoreOf<DestructibleMesh> DestructibleMeshStore(64, [](DestructibleMesh &d, ResourceElm &elm) {
  return d.load(elm.name);
});

} // namespace KV
