// Saved path meshes: what loads saves back what it loaded, joins a path world, routes,
// and rebuilds around an obstacle (which unpacks and checks its heightfield); the rest loads false.
// Seeds: meshes built from area geometry with the engine's own build, and the empty mesh.
#include "tools/fuzz/Fuzz.h"
#include "game/PathMesh.h"
#include "game/PathSettings.h"
#include "game/PathWorld.h"
#include "math/Shape.h"
#include "mesh/MeshGeometry.h"

#include <vector>

using namespace KVFuzz;

namespace {

// Floor quads over the area at cell (x, y) and a little beyond, a wall box, and a strip of area 2.
Bytes BuiltMesh(Int x, Int y, Bool wall, Bool strip) {
  std::vector<Vec> pos;
  std::vector<VecI4> quads;
  std::vector<Byte> areas;
  auto quad = [&](const Vec &a, const Vec &b, const Vec &c, const Vec &d, Byte area) {
    const Int at = Int(pos.size());
    pos.insert(pos.end(), {a, b, c, d});
    quads.push_back(VecI4(at, at + 1, at + 2, at + 3));
    areas.push_back(area);
  };
  auto floor = [&](Flt x0, Flt z0, Flt x1, Flt z1, Flt h, Byte area) {
    quad(Vec(x0, h, z0), Vec(x0, h, z1), Vec(x1, h, z1), Vec(x1, h, z0), area);
  };
  const Flt x0 = Flt(x) * 32, z0 = Flt(y) * 32;
  floor(x0 - 2, z0 - 2, x0 + 34, z0 + 34, 0, 1);
  if (strip) floor(x0, z0 + 28, x0 + 32, z0 + 32, 0.01f, 2);
  if (wall) {
    const Flt a = x0 + 15, b = x0 + 16, c = z0 + 24, h = 1.5f;
    floor(a, z0, b, c, h, 1);
    quad(Vec(a, 0, z0), Vec(a, h, z0), Vec(b, h, z0), Vec(b, 0, z0), 1);
    quad(Vec(b, 0, c), Vec(b, h, c), Vec(a, h, c), Vec(a, 0, c), 1);
    quad(Vec(a, 0, c), Vec(a, h, c), Vec(a, h, z0), Vec(a, 0, z0), 1);
    quad(Vec(b, 0, z0), Vec(b, h, z0), Vec(b, h, c), Vec(b, 0, c), 1);
  }
  MeshGeometry geo;
  geo.create(Int(pos.size()), 0, 0, Int(quads.size()), VTX_POS | QUAD_IND | QUAD_FLAG);
  for (size_t i = 0; i < pos.size(); i++) geo.vtx.pos[i] = pos[i];
  for (size_t i = 0; i < quads.size(); i++) geo.quad.ind[i] = quads[i], geo.quad.flag[i] = areas[i];
  _PathMesh m;
  m.buildFromArea(geo, VecI2(x, y), PathSettings());
  File f;
  f.writeMemory();
  m.save(f);
  return FileBytes(f);
}

} // namespace

void WriteSeeds(const std::string &folder) {
  SaveSeed(folder, "walled", BuiltMesh(0, 0, true, false));
  SaveSeed(folder, "two-areas", BuiltMesh(-1, 2, false, true));
  SaveSeed(folder, "flat", BuiltMesh(3, -4, false, false));
  SaveSeed(folder, "empty", Bytes{0, 0, 0, 0, 0});
}

FUZZ_TARGET(data, size) {
  static PathWorld *world = [] {
    PathWorld *w = new PathWorld;
    w->create(32);
    return w;
  }();
  File f(data, Long(size));
  _PathMesh m;
  if (!m.load(f)) return 0;
  // The version may come in a longer form than the one written; the rest comes back unchanged.
  File out;
  out.writeMemory();
  m.save(out);
  const Bytes saved = FileBytes(out);
  out.pos(0);
  _PathMesh back;
  if (!back.load(out)) Finding("a saved mesh does not load");
  File again;
  again.writeMemory();
  back.save(again);
  if (FileBytes(again) != saved || back.navData.count != m.navData.count ||
      back.packedField.count != m.packedField.count)
    Finding("a loaded mesh does not save what it loaded");
  back.del();
  if (!m.is()) return 0;

  m.addToWorld(world);
  const Vec centre(Flt(m.cellX) * 32 + 16, 0, Flt(m.cellY) * 32 + 16);
  Memc<Vec> path;
  world->findPath(centre - Vec(8, 0, 8), centre + Vec(8, 0, 8), path, -1, 3);
  File packed(m.packedField.data, m.packedField.count);
  if (!DecodeInMemory(packed)) return 0;
  PathObstacle door;
  door.set(Shape(Box(centre - Vec(1, 1, 1), centre + Vec(1, 2, 1))), world);
  world->findPath(centre - Vec(8, 0, 8), centre + Vec(8, 0, 8), path, -1, 3);
  door.del();
  world->findPath(centre - Vec(8, 0, 8), centre + Vec(8, 0, 8), path, -1, 1);
  m.del();
  return 0;
}
