// Batch meshes: the "SFBD" reader, technique choice, deletion and the store.
#include "mesh/BatchMesh.h"

#include "mesh/MaterialTech.h"
#include "misc/EngineLocks.h"
#include "misc/File.h"
#include "misc/Map.h"
#include "misc/System.h"

#include <cstring>

namespace KV {

// Reads an "SFBD" file into two raw tables and a tree of levels and elements, each element with
// its own buffers, material and techniques. The store loads by name, which opens the file and
// passes its folder on for the material names. Both ways in empty the mesh first or on failure,
// and emptying releases the actors through this hook before the lists are freed.
void (*BatchMeshActorRelease)(Ptr actor) = nullptr;

namespace {

const Char8 SFBD_MAGIC[4] = {'S', 'F', 'B', 'D'};
// The fewest bytes a level and an element take: versions, values, counts, empty buffers, a name.
constexpr Long MIN_LEVEL_BYTES = 1 + 4 + 4;
// Adds up to 28 bytes, so 280 bytes left admit at most 10 elements.
constexpr Long MIN_ELEMENT_BYTES = 1 + 4 + 4 + (1 + 4 + 4) + (1 + 1 + 4) + 4;
constexpr UInt BATCH_COMPONENTS = VTX_POS | VTX_NRM | VTX_TEX0;

} // namespace

void BatchMeshElement::pickTechniques(Int lod) {
  const Material *m = material.resource();
  for (Int s = PART_TECHS - 1; s >= 0; s--) techs[s] = GetMaterialTech(DrawPass(s), m, BATCH_COMPONENTS, lod, true);
  forward = GetForwardTechs(m, BATCH_COMPONENTS, lod, true);
}

void BatchMesh::del() {
  {
    // Held only for the releases; the inner block ends before the lists and tables are freed.
    ThreadLockGuard lock(PhysicsLock);
    for (Int i = actors.count - 1; i >= 0; i--)
      if (BatchMeshActorRelease && actors[i].actor) BatchMeshActorRelease(actors[i].actor);
  }
  actors.del();
  levels.del();
  FreeBytes(tableA);
  FreeBytes(tableB);
  countA = countB = 0;
}

Bool BatchMesh::load(File &f, CChar *folder) {
  del();
  Char8 magic[4];
  UInt version;
  if (!f.get(magic, 4) || std::memcmp(magic, SFBD_MAGIC, 4) != 0 || !f.getVarUInt(version) || version != 0) return false;
  // Each count is checked against the bytes left before anything is made for it.
  Int a = 0, b = 0;
  UInt n;
  // With 120 bytes left, n may be at most 10; this also bounds the a * 12 products below.
  if (!f.get(&n, 4) || Long(n) > f.left() / 12) return false;
  a = Int(n);
  // Both counts precede both tables, so table A's bytes are still unread and must be taken off
  // first: 200 bytes left and a = 10 leave (200 - 120) / 16 = 5 records.
  if (!f.get(&n, 4) || Long(n) > (f.left() - Long(a) * 12) / 16) return false;
  b = Int(n);
  countA = a;
  countB = b;
  // Max keeps the request at one byte or more when a count is 0.
  tableA = static_cast<Byte *>(AllocBytes(Max(1, a * 12)));
  tableB = static_cast<Byte *>(AllocBytes(Max(1, b * 16)));
  if (!f.get(tableA, a * 12) || !f.get(tableB, b * 16)) return false;
  if (!f.get(&n, 4) || Long(n) > f.left() / MIN_LEVEL_BYTES) return false;
  levels.setNum(Int(n));
  for (Int l = 0; l < levels.count; l++) {
    BatchMeshLevel &level = levels[l];
    UInt elements;
    if (!f.getVarUInt(version) || version != 0 || !f.get(&level.value, 4) || !f.get(&elements, 4) ||
        Long(elements) > f.left() / MIN_ELEMENT_BYTES)
      return false;
    level.elements.setNum(Int(elements));
    for (Int e = 0; e < level.elements.count; e++) {
      BatchMeshElement &el = level.elements[e];
      UInt records;
      if (!f.getVarUInt(version) || version != 0 || !f.get(&el.value, 4) || !f.get(&records, 4) ||
          Long(records) > f.left() / Long(sizeof(BatchMeshRecord)))
        return false;
      el.instances.setNum(Int(records));
      if (!f.get(el.instances.data, Int(records) * Int(sizeof(BatchMeshRecord)))) return false;
      if (!el.vtx.load(f) || !el.idx.load(f)) return false;
      Str name;
      if (!f.getStr(name)) return false;
      el.material.load(name, Str(folder ? folder : u""));
      el.pickTechniques(0);
    }
  }
  // Replaces the lod 0 techniques picked while reading with those for the level's index, so
  // elements of levels[2] end with lod 2.
  pickTechniques();
  return true;
}

Bool BatchMesh::load(const Str &name) {
  File f;
  if (!f.read(name)) {
    // A file that cannot be read still empties the mesh, so the previous content does not survive
    // a failed load.
    del();
    return false;
  }
  Str folder = PathFolder(name);
  return load(f, folder.text());
}

void BatchMesh::pickTechniques() {
  for (Int l = levels.count - 1; l >= 0; l--)
    for (Int e = 0; e < levels[l].elements.count; e++) levels[l].elements[e].pickTechniques(l);
}

ResourceStoreOf<BatchMesh> BatchMeshStore(64, [](BatchMesh &m, ResourceElm &elm) { return m.load(elm.name); });

} // namespace KV
