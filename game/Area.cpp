// Areas: the records, the area file's chunks, the stored objects of an area.
#include "game/Area.h"

#include "game/PathMesh.h"
#include "game/WorldObj.h"
#include "misc/ChunkFile.h"
#include "misc/Text.h"

namespace KV {

// --- AreaObject ---

void AreaObject::save(File &f) const {
  // The leading 0 is the record's own version, which load insists on. No length or count is
  // written: a reader of several records goes on until the chunk ends.
  f.putVarUInt(0);
  f.put(id.b, 16);
  params.saveData(f);
}

Bool AreaObject::load(File &f) {
  UInt version;
  return f.getVarUInt(version) && version == 0 && f.get(id.b, 16) && params.loadData(f);
}

Bool AreaObject::loadWithoutId(File &f) {
  // The older records carry no id, so every load makes up a different one until the area is saved,
  // which writes the version with ids.
  id.generate();
  return params.loadData(f);
}

void AreaObject::copyWithId(const AreaObject &src) {
  params = src.params;
  // Only the copy is sorted; src keeps its order.
  params.sortParams();
  id = src.id;
}

void EmbedInstance::setFromParams(const ObjectParams &params) {
  // Only the low 8 bits of int2 survive the cast. The actor is left alone, as it exists only while
  // the area is loaded.
  flags = Byte(params.int2);
  matrix = params.alignedMatrix();
  material = params.material;
  mesh = params.mesh;
  phys = params.phys;
}

// --- the list forms ---

static Str ResourceName(ResourceStore &store, CPtr resource) {
  // A missing resource and one without a file name both become an empty string, which LoadRef
  // turns back into a cleared reference.
  if (!resource) return Str();
  CChar *name = store.fileName(resource);
  return name ? Str(name) : Str();
}

// Matrices and boxes are written as raw memory, so changing the size or field order of either type
// would make existing area files unreadable.
static void PutMatrix(File &f, const Matrix &m) { f.put(&m, 48); }
static Bool GetMatrix(File &f, Matrix &m) { return f.get(&m, 48); }
static void PutBox(File &f, const Box &b) { f.put(&b, 24); }
static Bool GetBox(File &f, Box &b) { return f.get(&b, 24); }

template <typename Ref> static void LoadRef(Ref &ref, const Str &name) {
  if (name.length()) ref.load(name);
  else ref.clear();
}

void SaveEmbedList(File &f, const Memc<EmbedInstance> &list) {
  f.putInt(list.count);
  for (Int i = 0; i < list.count; i++) {
    const EmbedInstance &e = list[i];
    f.putVarUInt(0);
    f.putByte(e.flags);
    PutMatrix(f, e.matrix);
    f.putStr(ResourceName(MaterialStore, e.material.resource()));
    f.putStr(ResourceName(MeshStore, e.mesh.resource()));
    f.putStr(ResourceName(PhysBodyStore, e.phys.resource()));
  }
}

// Every record needs at least its fixed bytes: counts beyond what is left fail before allocating.
static Bool Count(File &f, Int minBytes, Int &count) { return LoadRawCount(f, UInt(minBytes), count); }

Bool LoadEmbedList(File &f, Memc<EmbedInstance> &list) {
  Int count;
  list.clear();
  // The smallest record is a version byte, a flags byte, the matrix and three empty strings of 4
  // bytes each, 62 in all: with 620 bytes left, a count above 10 is refused.
  if (!Count(f, 1 + 1 + 48 + 12, count)) return false;
  list.resize(count);
  for (Int i = 0; i < count; i++) {
    EmbedInstance &e = list[i];
    UInt version;
    Str material, mesh, phys;
    if (!f.getVarUInt(version) || version != 0 || !f.get(&e.flags, 1) || !GetMatrix(f, e.matrix) ||
        !f.getStr(material) || !f.getStr(mesh) || !f.getStr(phys)) {
      list.resize(i); // the failed record leaves the list
      return false;
    }
    // Resources are requested only once the whole record has been read, so a cut-off record loads
    // nothing.
    LoadRef(e.material, material);
    LoadRef(e.mesh, mesh);
    LoadRef(e.phys, phys);
  }
  return true;
}

static Bool LoadEmbedListOld(File &f, Memc<EmbedInstance> &list) {
  Int count;
  list.clear();
  // Version 0 records have neither the version nor the flags byte, so the minimum is 60 and flags
  // is not read.
  if (!Count(f, 48 + 12, count)) return false;
  list.resize(count);
  for (Int i = 0; i < count; i++) {
    EmbedInstance &e = list[i];
    Str material, mesh, phys;
    if (!GetMatrix(f, e.matrix) || !f.getStr(material) || !f.getStr(mesh) || !f.getStr(phys)) {
      list.resize(i);
      return false;
    }
    LoadRef(e.material, material);
    LoadRef(e.mesh, mesh);
    LoadRef(e.phys, phys);
  }
  return true;
}

void SaveMeshList(File &f, const Memc<GrassEntry> &list) {
  f.putInt(list.count);
  for (Int i = 0; i < list.count; i++) {
    const GrassEntry &g = list[i];
    f.putByte(g.fadeNearRange);
    f.putStr(ResourceName(MaterialStore, g.material.resource()));
    f.putStr(ResourceName(MeshStore, g.mesh.resource()));
    f.putStr(ResourceName(PhysBodyStore, g.phys.resource()));
    // Each entry nests a second counted list, its instance matrices, after the three names.
    f.putInt(g.instances.count);
    for (Int k = 0; k < g.instances.count; k++) PutMatrix(f, g.instances[k].matrix);
  }
}

Bool LoadMeshList(File &f, Memc<GrassEntry> &list) {
  Int count;
  list.clear();
  if (!Count(f, 1 + 12 + 4, count)) return false;
  list.resize(count);
  for (Int i = 0; i < count; i++) {
    GrassEntry &g = list[i];
    Byte fade;
    Str material, mesh, phys;
    Int n;
    // The instance count is checked against the bytes left as well: with 100 left, 2 matrices (96
    // bytes) pass and 3 fail, dropping the whole entry.
    if (!f.get(&fade, 1) || !f.getStr(material) || !f.getStr(mesh) || !f.getStr(phys) || !Count(f, 48, n)) {
      list.resize(i);
      return false;
    }
    g.fadeNearRange = fade != 0;
    g.instances.resize(n);
    for (Int k = 0; k < n; k++) GetMatrix(f, g.instances[k].matrix); // counted within the bytes left
    LoadRef(g.material, material);
    LoadRef(g.mesh, mesh);
    LoadRef(g.phys, phys);
  }
  return true;
}

// The smallest record of each list: a decal's fixed bytes and an empty name, an overlay's version
// and count, a water body's header.
template <typename T, typename Save> static Bool SaveList(File &f, const Memc<T> &list, Save save) {
  Bool ok = f.put(&list.count, 4);
  for (Int i = 0; i < list.count && ok; i++) ok = save(list[i]);
  return ok;
}
template <typename T, typename Load> static Bool LoadList(File &f, Memc<T> &list, Int minBytes, Load load) {
  Int count;
  list.clear();
  // minBytes must not exceed the smallest record a writer can produce, or a valid list would be
  // refused. A decal's 70 bytes allow at most 10 records in 700 bytes. The list is already cleared
  // here, so a refused count leaves it empty.
  if (!Count(f, minBytes, count)) return false;
  list.resize(count);
  for (Int i = 0; i < count; i++)
    if (!load(list[i])) {
      list.resize(i); // the failed record leaves the list
      return false;
    }
  return true;
}

Bool SaveDecalList(File &f, const Memc<Decal> &list) {
  return SaveList(f, list, [&](const Decal &d) {
    d.save(f);
    return true;
  });
}
Bool LoadDecalList(File &f, Memc<Decal> &list) {
  return LoadList(f, list, 1 + 1 + 16 + 48 + 4, [&](Decal &d) { return d.load(f); });
}
Bool SaveMeshOverlayList(File &f, const Memc<MeshOverlay> &list) {
  return SaveList(f, list, [&](const MeshOverlay &o) { return o.save(f); });
}
Bool LoadMeshOverlayList(File &f, Memc<MeshOverlay> &list) {
  return LoadList(f, list, 1 + 4, [&](MeshOverlay &o) { return o.load(f); });
}
Bool SaveWaterList(File &f, const Memc<WaterBody> &list) {
  return SaveList(f, list, [&](const WaterBody &w) { return w.save(f); });
}
Bool LoadWaterList(File &f, Memc<WaterBody> &list) {
  return LoadList(f, list, 1 + 1 + 4 + 24 + 4, [&](WaterBody &w) { return w.load(f); });
}

// --- Game::Area ---

namespace Game {

// Makes stored a memory file at once, so that its size can be asked and objects appended without a
// further opening step.
Area::Area(VecI2 cell) : x(cell.x), y(cell.y) { stored.writeMemory(1024); }

Area::~Area() {
  // Data has a virtual destructor, so a derived Data is destroyed completely through this pointer.
  delete data;
  data = nullptr;
  objects.del();
}

void Area::saveObject(Obj &obj) {
  CChar8 *name = ObjTypeName(obj.type());
  // The chunk name is what identifies the object's type in the stored file, so a type without a
  // name is skipped.
  if (!name || !name[0]) return;
  // saveStored moves the position, so each append seeks the end first. The first object writes the
  // magic and its chunk, later ones only their chunk.
  stored.pos(stored.size());
  ChunkFileWriter w;
  w.beginFile(stored); // the magic only at position 0
  if (File *f = w.beginChunk(name, 0)) obj.save(*f);
  w.detach(); // no end byte: objects are appended
}

Bool Area::saveStored(File &f, VecI2 at) {
  if (!visited && stored.size() == 0) return false;
  // loadStored does not read the cell back: its caller must take the two coordinates first, which
  // also tell it which area to fill.
  f.putInt(at.x).putInt(at.y).putByte(visited);
  f.putUInt(UInt(stored.size()));
  stored.pos(0);
  stored.copy(f);
  return true;
}

Bool Area::loadStored(File &f) {
  Byte v;
  UInt size;
  // The size is compared with the bytes left before anything is changed, so a bad header leaves
  // visited and stored as they were.
  if (!f.get(&v, 1) || !f.get(&size, 4) || Long(size) > f.left()) return false;
  visited = v != 0;
  stored.pos(stored.size());
  return f.copy(stored, 0, nullptr, Long(size));
}

void Area::resetShaders() {
  if (!data) return;
  data->meshes.pickTechniques();
  data->shadersReset();
}

// --- Game::Area::Data ---

Area::Data::Data(Area *owner) : area(owner) {}

Area::Data::~Data() {
  delete pathMesh;
  DeleteAreaPath(pathGrid);
}

// An image, or the record an empty image saves (its sizes all 0): a heightmap chunk with
// materials but no images keeps its materials.
static Bool LoadImageOrEmpty(File &f, Image &image) {
  // A failed load may have consumed part of the record, so the position is remembered and the
  // header read again. When all three sizes are 0, the position ends just past the empty record,
  // ready for whatever follows in the chunk.
  const Long start = f.pos();
  if (image.load(f)) return true;
  UInt magic, version;
  Int size[3];
  Byte rest[3];
  if (!f.pos(start) || !f.get(&magic, 4) || !f.getVarUInt(version) || !f.get(size, 12) || !f.get(rest, 3)) return false;
  return size[0] == 0 && size[1] == 0 && size[2] == 0;
}

static void LoadObjects(File &f, UInt version, Memc<AreaObject> &list) {
  list.clear();
  while (!f.end()) {
    AreaObject &o = list.New();
    // The record is read in place, in an entry already added to the list, so a failure has to take
    // that entry out again. The records before it stay.
    if (!(version == 1 ? o.load(f) : o.loadWithoutId(f))) {
      list.removeAt(list.count - 1); // the failed record leaves the list
      break;
    }
  }
}

Bool Area::Data::load(File &f) {
  ChunkFileReader r;
  // A file that does not start as a chunk file counts as an area without content, not as an error.
  if (!r.init(f)) return true;
  while (File *c = r.next()) {
    const Str &name = r.name();
    const UInt v = r.version();
    auto is = [&](CChar8 *n) { return EqualText(name.text(), n); };
    if (is("Heightmap")) {
      if (v != 0) continue;
      // Cleared before either image is read, so that giving up on any later step leaves no
      // materials from an earlier load.
      materials.clear();
      if (!LoadImageOrEmpty(*c, heightImage)) {
        materialImage.del();
        continue;
      }
      Int count;
      if (!LoadImageOrEmpty(*c, materialImage) || !LoadRawCount(*c, 4, count)) continue;
      materials.resize(count);
      // Names are stored last first, matching the loop in save: materials a, b, c lie in the file
      // as c, b, a. Both loops must change together.
      for (Int i = count - 1; i >= 0; i--) {
        Str m;
        if (!c->getStr(m)) {
          // Reading runs from the end, so a cut list would lack its low indices; the whole list is
          // dropped instead of keeping the part that was read.
          materials.clear();
          break;
        }
        LoadRef(materials[i], m);
      }
    } else if (is("Mesh")) {
      if (v == 0) meshes.load(*c, nullptr);
    } else if (is("Phys")) {
      if (v == 0) phys.loadAdd(*c);
    } else if (is("Terrain")) {
      // This one chunk holds both the meshes and the physics, back to back, so the physics can be
      // read only if the meshes ended properly. save writes them as separate chunks.
      if (v == 0 && meshes.load(*c, nullptr)) phys.loadAdd(*c);
    } else if (is("Object")) {
      if (v <= 1) LoadObjects(*c, v, objects);
    } else if (is("Const Object")) {
      if (v <= 1) LoadObjects(*c, v, constObjects);
    } else if (is("Embed Object")) {
      if (v == 1) {
        // The box follows the last record. After a failed list the position is somewhere inside a
        // record, so the box is not read.
        if (LoadEmbedList(*c, embedded)) GetBox(*c, embeddedBox);
      } else if (v == 0) {
        LoadEmbedListOld(*c, embedded);
        GetBox(*c, embeddedBox);
      }
    } else if (is("Grass Object")) {
      if (v == 0 && LoadMeshList(*c, grass)) GetBox(*c, grassBox);
    } else if (is("Decal")) {
      if (v == 0) LoadDecalList(*c, decals);
    } else if (is("Mesh Overlay")) {
      if (v == 0) LoadMeshOverlayList(*c, overlays);
    } else if (is("PathMesh")) {
      if (v != 0) continue;
      // A repeated chunk replaces the earlier mesh. One that fails to load ends as null, which
      // save treats as having no path mesh.
      delete pathMesh;
      pathMesh = new _PathMesh;
      if (!pathMesh->load(*c)) {
        delete pathMesh;
        pathMesh = nullptr;
      }
    } else if (is("AreaPath")) {
      if (v != 0) continue;
      DeleteAreaPath(pathGrid);
      pathGrid = NewAreaPath();
      if (!pathGrid->load(*c)) DeleteAreaPath(pathGrid);
    } else if (is("Water")) {
      if (v == 0) LoadWaterList(*c, water);
    } else {
      // Only names not handled above reach this hook; a known name with an unsupported version is
      // skipped without it. Derived data reads here what it wrote in saveChunks.
      loadChunk(*c, name, v);
    }
  }
  return true;
}

void Area::Data::savePathMesh(File &f) const {
  if (pathMesh) pathMesh->save(f);
}

void Area::Data::save(File &f) const {
  ChunkFileWriter w(f);
  // Any one of the three is enough for the chunk, and then both images are written even if empty,
  // because the reader expects two image records before the count.
  if (heightImage.is() || materialImage.is() || materials.count) {
    if (File *c = w.beginChunk("Heightmap", 0)) {
      heightImage.save(*c);
      materialImage.save(*c);
      c->putInt(materials.count);
      for (Int i = materials.count - 1; i >= 0; i--) c->putStr(ResourceName(MaterialStore, materials[i].resource()));
    }
  }
  if (meshes.meshes.count)
    if (File *c = w.beginChunk("Mesh", 0)) {
      // The tag is written by hand because saveBody follows it directly, while the reading side
      // passes the whole chunk to meshes.load without taking the tag off first.
      c->put("MSHG", 4);
      meshes.saveBody(*c, nullptr);
    }
  if (phys.parts.count)
    if (File *c = w.beginChunk("Phys", 0)) phys.save(*c);
  auto objectsChunk = [&](CChar8 *name, const Memc<AreaObject> &list) {
    if (list.count)
      if (File *c = w.beginChunk(name, 1))
        for (Int i = 0; i < list.count; i++) list[i].save(*c);
  };
  objectsChunk("Object", objects);
  objectsChunk("Const Object", constObjects);
  if (embedded.count)
    if (File *c = w.beginChunk("Embed Object", 1)) {
      SaveEmbedList(*c, embedded);
      PutBox(*c, embeddedBox);
    }
  if (grass.count)
    if (File *c = w.beginChunk("Grass Object", 0)) {
      SaveMeshList(*c, grass);
      PutBox(*c, grassBox);
    }
  if (decals.count)
    if (File *c = w.beginChunk("Decal", 0)) SaveDecalList(*c, decals);
  if (overlays.count)
    if (File *c = w.beginChunk("Mesh Overlay", 0)) SaveMeshOverlayList(*c, overlays);
  if (pathMesh)
    if (File *c = w.beginChunk("PathMesh", 0)) savePathMesh(*c);
  if (pathGrid)
    if (File *c = w.beginChunk("AreaPath", 0)) pathGrid->save(*c);
  if (water.count)
    if (File *c = w.beginChunk("Water", 0)) SaveWaterList(*c, water);
  // save is const but the hook is not, hence the cast. It must run before end, which closes the
  // chunk file.
  const_cast<Data *>(this)->saveChunks(w);
  w.end();
}

} // namespace Game
} // namespace KV
