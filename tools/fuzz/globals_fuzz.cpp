// The World Editor's lake, river and waypoint records: the first byte picks the reader, the rest
// is the record. A failed load is fine; a loaded record saves a record that loads to the same
// bytes again, and its water mesh builds. Seeds: records as the editor saves them.
#include "tools/fuzz/Fuzz.h"
#include "edit/world/EditWater.h"
#include "edit/world/EditWaypoint.h"
#include "edit/world/WorldEditor.h"

using namespace KVFuzz;

static Bytes Saved(const Edit::ObjGlobal &o, Byte kind) {
  File f;
  f.writeMemory();
  f.putByte(kind);
  if (!o.save(f)) Finding("a record does not save");
  return FileBytes(f);
}

void WriteSeeds(const std::string &folder) {
  Edit::Lake lake;
  lake.depth = 2;
  Memc<Vec> &poly = lake.polys.New();
  poly.add(Vec(0, 1, 0));
  poly.add(Vec(8, 1, 0));
  poly.add(Vec(8, 1, 8));
  poly.add(Vec(0, 1, 8));
  lake.polys.New().add(Vec(3, 1, 3));
  lake.updateBounds();
  SaveSeed(folder, "lake", Saved(lake, 0));

  Edit::River river;
  river.vtxs.New() = {1, Vec(0, 0, 0)};
  river.vtxs.New() = {2, Vec(10, -1, 0)};
  river.vtxs.New() = {1, Vec(10, -2, 10)};
  river.edges.New() = {0, 1};
  river.edges.New() = {1, 2};
  river.updateBounds();
  SaveSeed(folder, "river", Saved(river, 1));

  Edit::Waypoint w;
  w.name = u"start";
  w.waypoint.points.setNum(3);
  for (Int i = 0; i < 3; i++) w.waypoint.points[i] = {Vec(Flt(i), 0, Flt(i * i)), 0};
  w.waypoint.updateDistances();
  w.waypoint.loopMode = 1;
  w.updateBounds();
  SaveSeed(folder, "waypoint", Saved(w, 2));
  // Version 0: the cell rectangle in place of the ObjGlobal part.
  File f;
  f.writeMemory();
  f.putByte(2);
  f.putVarUInt(0);
  for (Int c : {1, 2, 3, 4}) f.putInt(c);
  f.putStr(w.name);
  w.waypoint.saveData(f);
  SaveSeed(folder, "waypoint0", FileBytes(f));
}

template <typename T> static void Check(const uint8_t *data, size_t size, Byte kind) {
  T o;
  File in(data + 1, Long(size - 1));
  if (!o.load(in, UID(), DateTime())) return;
  const Bytes once = Saved(o, kind);
  T back;
  File again(once.data() + 1, Long(once.size() - 1));
  if (!back.load(again, UID(), DateTime())) Finding("a saved record does not load");
  if (Saved(back, kind) != once) Finding("a saved record loads other values");
  o.updateBounds();
}

FUZZ_TARGET(data, size) {
  if (!size) return 0;
  switch (data[0]) {
    case 0: {
      Check<Edit::Lake>(data, size, 0);
      Edit::Lake lake;
      File in(data + 1, Long(size - 1));
      MeshGeometry g;
      if (lake.load(in, UID(), DateTime())) lake.buildMesh(g);
      break;
    }
    case 1: {
      Check<Edit::River>(data, size, 1);
      Edit::River river;
      File in(data + 1, Long(size - 1));
      MeshGeometry g;
      if (river.load(in, UID(), DateTime())) river.buildMesh(g);
      break;
    }
    case 2: Check<Edit::Waypoint>(data, size, 2); break;
  }
  return 0;
}
