// The editor area file and the editor's world settings file, both read from every input. An area
// file that loads saves one that loads back to the same bytes (objects, custom chunks, the path
// map and the heightmap included); a settings file that loads saves a 97-byte file of the same
// values, and one that fails leaves the defaults. Resources are only looked up, never loaded.
// Seeds: areas written by Edit::Area::save (empty, objects, a custom chunk, a path map, a
// heightmap) and the settings in both versions.
#include "tools/fuzz/Fuzz.h"
#include "edit/world/WorldEditor.h"
#include "game/AreaPath.h"
#include "misc/ChunkFile.h"
#include "mesh/Skeleton.h"

#include <cstring>

using namespace KVFuzz;
using namespace KV::Edit;

namespace {

void FindOnly() {
  static Bool done = false;
  if (done) return;
  done = true;
  for (ResourceStore *s : std::initializer_list<ResourceStore *>{&EnumStore, &PhysBodyStore, &SkeletonStore, &MeshStore, &MaterialStore, &ObjectParamsStore})
    s->mode = RESOURCE_FIND;
  WorldEditorObj.setPaths(Str(), Str()); // nothing on disk: no session, no world
}

Bytes SaveArea(const Area &a) {
  File f;
  f.writeMemory();
  a.save(f, true);
  return FileBytes(f);
}

Bytes SaveSettings(const EditWorldSettings &s) {
  File f;
  f.writeMemory();
  s.save(f);
  return FileBytes(f);
}

// The area at the origin read from bytes; the world emptied first.
Area &LoadArea(const Bytes &b) {
  WorldEditorObj.closeWorld();
  Area &a = *WorldEditorObj.getArea(VecI2(0, 0));
  a.loadData();
  File f(b.data(), Long(b.size()));
  a.load(f);
  return a;
}

} // namespace

void WriteSeeds(const std::string &folder) {
  FindOnly();
  WorldEditor &we = WorldEditorObj;
  we.closeWorld();
  Area &a = *we.getArea(VecI2(0, 0));
  a.loadData();
  SaveSeed(folder, "empty", SaveArea(a));
  for (Int i = 0; i < 3; i++) {
    Obj &o = we.newObject();
    o.params.matrix.pos = Vec(Flt(i) * 10, 1, 5);
    o.params.setInt1(true, i);
    o.params.setType(true, u"OBJ_DOOR");
    o.attach(false);
  }
  SaveSeed(folder, "objects", SaveArea(a));
  AreaCustomChunk &k = a.data->customChunks.New();
  k.name = u"Derived";
  k.version = 3;
  k.size = 4;
  k.data.resize(4);
  std::memcpy(k.data.data, "abcd", 4);
  a.data->pathMap = NewAreaPath();
  a.data->pathMap->create(we.settings.world.pathRes);
  SaveSeed(folder, "custom-and-path", SaveArea(a));
  a.heightmap = new AreaHeightmap;
  a.heightmap->create(17, 0.25f, MaterialRef(), false, HeightmapNeighbours());
  SaveSeed(folder, "heightmap", SaveArea(a));
  we.closeWorld();

  EditWorldSettings s;
  s.world.setAreaSize(48);
  s.setControllerRadius(0.5f);
  SaveSeed(folder, "settings", SaveSettings(s));
  File bare;
  bare.writeMemory();
  s.world.save(bare);
  SaveSeed(folder, "settings-bare", FileBytes(bare));
}

FUZZ_TARGET(data, size) {
  FindOnly();
  Bytes in(data, data + size);

  Area &a = LoadArea(in);
  if (!a.loaded) Finding("an area read from a file is not loaded");
  Bytes once = SaveArea(a);
  Area &b = LoadArea(once);
  if (SaveArea(b) != once) Finding("a saved area file loads back different");
  WorldEditorObj.closeWorld();
  if (WorldEditorObj.objects.count()) Finding("objects outlived their areas");

  EditWorldSettings s;
  File f(in.data(), Long(in.size()));
  if (!s.load(f)) {
    EditWorldSettings d;
    if (SaveSettings(s) != SaveSettings(d)) Finding("a failed settings load left other values than the defaults");
    return 0;
  }
  Bytes saved = SaveSettings(s);
  if (saved.size() != 97) Finding("saved settings are not 97 bytes");
  EditWorldSettings back;
  File g(saved.data(), Long(saved.size()));
  if (!back.load(g) || SaveSettings(back) != saved) Finding("saved settings load back different");
  return 0;
}
