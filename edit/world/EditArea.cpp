// Editor areas: neighbour links, loading and saving of the editor area file, snapshots, sampling.
#include "edit/world/EditArea.h"
#include "edit/world/WorldEditor.h"
#include "game/AreaPath.h"
#include "misc/ChunkFile.h"
#include "misc/FileSystem.h"
#include "misc/Text.h"

#include <cmath>

namespace KV {
namespace Edit {

namespace {
// Links the area cells of the editor world to their neighbours, moves their content between memory
// and area files, and answers height and normal queries. loadData tries the session folder before
// the world folder, while save, saveIfChanged and unloadData write to the session folder. Selected
// objects are treated apart: saveFile leaves them out, and unload(false) keeps them in memory.
// setChanged and ensureHeightmap can take a snapshot first, which then holds the area as it was
// before the edit. Cell lookup, settings, folders and locks come from the global WorldEditorObj.
constexpr Int AREA_CELL_LIMIT = 32767; // area files exist only for cells within this
Bool CellNameable(VecI2 c) { return c.x >= -AREA_CELL_LIMIT && c.x <= AREA_CELL_LIMIT && c.y >= -AREA_CELL_LIMIT && c.y <= AREA_CELL_LIMIT; }

// The eight links, with their opposite: (dx, dy) and the member pointers.
struct Link {
  Int dx, dy;
  Area *Area::*self, *Area::*back;
};
// The constructor and destructor rely on each row being symmetric: the area at dx = -1 is stored
// in left, and its right points back here.
const Link LINKS[8] = {
    {-1, 0, &Area::left, &Area::right},        {1, 0, &Area::right, &Area::left},
    {0, -1, &Area::down, &Area::up},           {0, 1, &Area::up, &Area::down},
    {-1, -1, &Area::leftDown, &Area::rightUp}, {-1, 1, &Area::leftUp, &Area::rightDown},
    {1, -1, &Area::rightDown, &Area::leftUp},  {1, 1, &Area::rightUp, &Area::leftDown},
};
} // namespace

Str AreaFileName(VecI2 cell) { return Str() + cell.x + u", " + cell.y; }

// --- Data ---

Area::Data::~Data() { DeleteAreaPath(pathMap); }

// The base asks for each chunk that load() does not read itself to be kept, so the next save
// writes it back unchanged.
Int Area::Data::keepChunk(File &, const Str &, UInt) { return 1; }

void Area::Data::saveChunks(ChunkFileWriter &) {}

// --- snapshot ---

AreaSnapshot::AreaSnapshot() { content.writeMemory(65536); }

AreaSnapshot::~AreaSnapshot() {
  // Looks the area up by cell because it may have been deleted since; clearing the flag lets the
  // area be snapshotted again.
  if (Area *a = WorldEditorObj.findArea(xy)) a->snapshotTaken = false;
}

// --- construction and links ---

Area::Area(VecI2 cell) : xy(cell) {
  WorldEditor &we = WorldEditorObj;
  _Cell *c = we.areas.findCell(xy);
  // Only the area registered in the world's cell is linked, so the cell must point to it before
  // the constructor runs. Any other Area object stays unlinked, and no neighbour refers to it.
  if (!c || c->data != this) return;
  for (const Link &l : LINKS)
    if (Area *n = we.findArea(VecI2(xy.x + l.dx, xy.y + l.dy))) {
      this->*l.self = n;
      n->*l.back = this;
    }
}

Area::~Area() {
  for (const Link &l : LINKS)
    if (Area *n = this->*l.self) {
      // The back link is cleared only if it points here, so a neighbour already linked to another
      // area keeps that link.
      if (n->*l.back == this) n->*l.back = nullptr;
      this->*l.self = nullptr;
    }
  unload(true);
  objectList.del();
  buildItems.del();
}

// The pointers are borrowed and end with the neighbour's heightmap, so fetch them anew for each
// use. Null stands for a missing area as well as for one without a heightmap.
HeightmapNeighbours Area::neighbours() const {
  HeightmapNeighbours n;
  n.left = left ? left->heightmap : nullptr;
  n.right = right ? right->heightmap : nullptr;
  n.down = down ? down->heightmap : nullptr;
  n.up = up ? up->heightmap : nullptr;
  n.leftDown = leftDown ? leftDown->heightmap : nullptr;
  n.leftUp = leftUp ? leftUp->heightmap : nullptr;
  n.rightDown = rightDown ? rightDown->heightmap : nullptr;
  n.rightUp = rightUp ? rightUp->heightmap : nullptr;
  return n;
}

// --- loading and saving ---

Bool Area::loadData() {
  if (loaded) return true;
  // Set before reading and kept even if no file exists: an empty cell counts as loaded, and a
  // second call returns true without looking again.
  loaded = true;
  WorldEditor &we = WorldEditorObj;
  if (!data) data = we.areaDataFactory ? we.areaDataFactory(*this) : new Data(this);
  // The session folder holds the edited copies, so its file hides the one in the world folder.
  return loadFile(we.sessionFolder) || loadFile(we.worldEditFolder);
}

Bool Area::loadFile(const Str &folder) {
  if (!folder.length() || !CellNameable(xy)) return false;
  Str path = folder + u"/Area/" + AreaFileName(xy);
  File f;
  if (!f.read(path)) return false;
  load(f);
  f.close();
  FileInfo fi;
  // Only a later file time is taken over, so the time load() sets when it marks the area for
  // rewriting is not put back to an older one.
  if (fi.get(path) && CompareDateTime(fi.modifyTime, modified) > 0) modified = fi.modifyTime;
  return true;
}

Bool Area::load(File &f) {
  ChunkFileReader r;
  if (!r.init(f)) return false;
  WorldEditor &we = WorldEditorObj;
  while (File *c = r.next()) {
    const Str &name = r.name();
    UInt version = r.version();
    if (EqualPath(name, u"Heightmap")) {
      if (version != 0) continue;
      delete heightmap;
      heightmap = new AreaHeightmap;
      // A failed load keeps the new, empty heightmap.
      if (heightmap->load(*c)) heightmap->setResolution(we.settings.world.heightmapRes);
    } else if (EqualPath(name, u"Object")) {
      if (version != 0 && version != 1) continue;
      Bool lostObjects = false;
      UInt count;
      if (!c->get(&count, 4)) continue;
      // Every record takes at least a byte: a count beyond the bytes left is cut there.
      for (UInt i = 0; i < count && !c->end(); i++) {
        Long at = c->pos();
        UInt recordVersion = 0;
        // Peeks at the record's version, then returns to the record's start so that the object's
        // own load reads it in full. Version 0 chunks have no such number and use loadOld.
        Bool unknown = version == 1 && c->getVarUInt(recordVersion) && recordVersion != 0;
        c->pos(at);
        Obj &o = we.newObject();
        if (!(version == 1 ? o.load(*c) : o.loadOld(*c))) {
          // A failing record ends the chunk: the rest cannot be framed. A record of a version
          // this editor does not know leaves the area to be written again with the ones it knows.
          we.removeObject(o);
          lostObjects = unknown;
          break;
        }
      }
      if (version == 0 || lostObjects) {
        // Written again in the current form.
        changed = true;
        if (!unloading) we.worldChanged = true;
        modified.setUtcNow();
      }
    } else if (data) {
      // The remaining chunks need the data holder, which loadData creates before reading; without
      // one they are skipped.
      if (EqualPath(name, u"AreaPath")) {
        if (version != 0) continue;
        DeleteAreaPath(data->pathMap);
        AreaPath *p = NewAreaPath();
        if (p->load(*c)) {
          // The path map is brought to the world's present resolution, as the heightmap is above,
          // whatever size the file had.
          p->resize(we.settings.world.pathRes);
          data->pathMap = p;
        } else
          DeleteAreaPath(p);
      } else if (data->keepChunk(*c, name, version) == 1) {
        AreaCustomChunk &k = data->customChunks.New();
        k.version = version;
        k.name = name;
        Long size = c->size();
        k.size = Int(size);
        k.data.resize(k.size);
        // keepChunk may have read from the chunk, so it is copied from its start. An entry that
        // cannot be read in full is removed, so that no partial chunk is saved later.
        if (!c->pos(0) || !c->get(k.data.data, k.size)) data->customChunks.removeAt(data->customChunks.count - 1, true);
      }
    }
  }
  return true;
}

Bool Area::save(File &f, Bool all) const {
  ChunkFileWriter w(f);
  if (heightmap)
    if (File *c = w.beginChunk(u"Heightmap", 0)) heightmap->save(*c);
  Int written = 0, leftOut = 0;
  // Counted beforehand because the chunk starts with its number of objects; both loops must use
  // the same condition or the count would not match the records.
  for (Int i = 0; i < objectList.count; i++) (all || !objectList[i]->selected ? written : leftOut)++;
  if (written)
    if (File *c = w.beginChunk(u"Object", 1)) {
      c->putUInt(UInt(written));
      for (Int i = 0; i < objectList.count; i++)
        if (all || !objectList[i]->selected) objectList[i]->save(*c);
    }
  if (data) {
    if (data->pathMap)
      if (File *c = w.beginChunk(u"AreaPath", 0)) data->pathMap->save(*c);
    data->saveChunks(w);
    for (Int i = 0; i < data->customChunks.count; i++) {
      const AreaCustomChunk &k = data->customChunks[i];
      if (File *c = w.beginChunk(k.name, k.version)) c->put(k.data.data, k.size);
    }
  }
  w.end();
  return leftOut > 0;
}

Bool Area::saveFile(const Str &folder) {
  if (!folder.length() || !CellNameable(xy)) return false;
  File f;
  // The file is put together in memory first, so the file on disk is replaced only once the
  // content is complete.
  f.writeMemory(65536);
  Bool stays = save(f, false);
  DateTime time = modified;
  if (!time.isValid()) time.setMinimum();
  if (stays) time.nextSecond().nextSecond();
  // A file that could not be written leaves the area changed, its time untouched.
  if (!FileReplace(f, folder + u"/Area/" + AreaFileName(xy), &time, u"@new")) return false;
  // While selected objects are left out, the area remains changed and will be written again.
  changed = stays;
  modified = time;
  return true;
}

void Area::save() { saveFile(WorldEditorObj.sessionFolder); }

Bool Area::needsSave() const {
  if (changed) return true;
  // A selected object calls for a save even in an unchanged area, because the file to be written
  // differs by leaving it out.
  for (Int i = 0; i < objectList.count; i++)
    if (objectList[i]->selected) return true;
  return false;
}

void Area::saveIfChanged() {
  if (loaded && needsSave()) saveFile(WorldEditorObj.sessionFolder);
}

void Area::unload(Bool all) {
  WorldEditor &we = WorldEditorObj;
  unloading = true;
  // Taking objects off the list is no change of the area's content.
  Bool wasChanged = changed;
  DateTime wasModified = modified;
  for (Int i = objectList.count - 1; i >= 0; i--) {
    // Removing one object may shorten the list by more than one, so the index is checked again.
    if (i >= objectList.count) continue;
    Obj *o = objectList[i];
    if (all || !o->selected) we.removeObject(*o);
  }
  changed = wasChanged;
  modified = wasModified;
  delete heightmap;
  heightmap = nullptr;
  delete data;
  data = nullptr;
  // A partial unload keeps the time and the changed mark for the next load; only a full one resets
  // the area to its initial state.
  if (all) {
    modified = DateTime();
    changed = false;
  }
  loaded = false;
  unloading = false;
}

void Area::unloadData() {
  if (loaded && needsSave()) saveFile(WorldEditorObj.sessionFolder);
  unload(false);
}

// --- changes and snapshots ---

void Area::setChanged(Bool takeSnapshot, const DateTime *time) {
  // Must come before the content is altered, so call setChanged ahead of the edit. The snapshot
  // also records the old modified time, which is replaced below.
  if (takeSnapshot) snapshot();
  changed = true;
  if (!unloading) WorldEditorObj.worldChanged = true;
  if (time)
    modified = *time;
  else
    modified.setUtcNow();
}

void Area::ensureHeightmap(Bool flatBorders, Bool takeSnapshot) {
  if (heightmap) return;
  WorldEditor &we = WorldEditorObj;
  if (takeSnapshot) snapshot();
  changed = true;
  if (!unloading) we.worldChanged = true;
  modified.setUtcNow();
  heightmap = new AreaHeightmap;
  // Heights are stored as fractions of the area size: a grid level of 16 in an area 64 wide
  // becomes 0.25, and heightAt multiplies it back.
  heightmap->create(we.settings.world.heightmapRes, we.gridLevel / we.areaSize(), we.brushMaterial, flatBorders,
                    neighbours());
}

void Area::snapshot() {
  WorldEditor &we = WorldEditorObj;
  we.snapshotLock.enter();
  // The first snapshot stands until it is destroyed; later calls return at once, so it keeps the
  // oldest state. The lock covers the flag and the list only, so the slow saving below does not
  // hold up other threads.
  if (snapshotTaken) {
    we.snapshotLock.leave();
    return;
  }
  snapshotTaken = true;
  AreaSnapshot &s = we.snapshots.New();
  we.snapshotLock.leave();
  s.xy = xy;
  s.modified = modified;
  Bool wasLoaded = loaded;
  // An area not in memory is loaded just for the copy and released afterwards.
  if (!wasLoaded) loadData();
  s.content.resetMemory();
  // Unlike saveFile, this includes the selected objects, so the snapshot is complete.
  save(s.content, true);
  if (!wasLoaded) unload(false);
}

// --- sampling ---

Vec2 Area::worldPos() const {
  Flt s = WorldEditorObj.areaSize();
  return Vec2(Flt(xy.x) * s, Flt(xy.y) * s);
}

Flt Area::heightAt(const Vec2 &xz) const {
  if (!heightmap) return 0;
  const Image &h = heightmap->height;
  if (h.w <= 0 || h.h <= 0) return 0;
  Flt s = WorldEditorObj.areaSize();
  // World position to sample position: in cell 1 with area size 64 and 33 samples, x = 80 gives
  // (1.25 - 1) * 32 = 8.
  Flt px = (xz.x / s - Flt(xy.x)) * Flt(h.w - 1), pz = (xz.y / s - Flt(xy.y)) * Flt(h.h - 1);
  return h.pixelFLinear(px, pz, true) * s;
}

Vec Area::normalAt(const Vec2 &xz, Flt radius) const {
  if (!heightmap || heightmap->height.w <= 0 || heightmap->height.h <= 0) return Vec(0, 1, 0);
  const Image &h = heightmap->height;
  Flt s = WorldEditorObj.areaSize();
  Flt w = Flt(h.w), hh = Flt(h.h);
  Flt px = (xz.x / s - Flt(xy.x)) * (w - 1), pz = (xz.y / s - Flt(xy.y)) * (hh - 1);
  // The radius in samples, the spacing of the 7 x 7 points averaged below. They reach three radii
  // out to each side; a radius of 0 puts all 49 on one spot and gives the plain normal there.
  Flt sx = radius / s * (w - 1), sz = radius / s * (hh - 1);
  Vec sum(0, 0, 0);
  for (Int i = -3; i <= 3; i++)
    for (Int j = -3; j <= 3; j++) {
      Flt u = px - Flt(j) * sx, t = pz + Flt(i) * sz;
      Vec n((h.pixelFLinear(u - 1, t, true) - h.pixelFLinear(u + 1, t, true)) * w, 2,
            (h.pixelFLinear(u, t - 1, true) - h.pixelFLinear(u, t + 1, true)) * hh);
      n.normalize();
      sum += n;
    }
  sum.normalize();
  return sum;
}

void Area::updateBox() {
  if (heightmap) heightmap->updateBox();
}

void Area::buildMesh(Bool colors, Bool removeUnused, Bool makeBuffers, HeightmapBuildWork &work) {
  if (!heightmap) return;
  WorldEditor &we = WorldEditorObj;
  // The skirt depth follows the area size: 12 for an area 64 wide.
  heightmap->buildMesh(we.terrainDetail, 0.1875f * we.areaSize(), colors, removeUnused, makeBuffers, work, neighbours());
  // Techniques are for drawing, so only a mesh with buffers picks them; the display's hooks are
  // global, hence the lock.
  if (makeBuffers) {
    we.areaLock.enter();
    heightmap->mesh.pickTechniques();
    we.areaLock.leave();
  }
}

void Area::updateNormals() {
  if (heightmap) heightmap->updateNormals(WorldEditorObj.terrainDetail, neighbours());
}

} // namespace Edit
} // namespace KV
