// Area geometry for the path tests: floors, boxes and ramps as quads with their area bytes, and
// the builds of path meshes from them.
#pragma once
#include "game/PathMesh.h"
#include "game/PathSettings.h"
#include "mesh/MeshGeometry.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace KV {
namespace Test {

struct AreaGeometry {
  std::vector<Vec> pos;
  std::vector<VecI4> quads;
  std::vector<Byte> areas;

  // (a, b, c, d) in the order whose first triangle faces up for a floor.
  void quad(const Vec &a, const Vec &b, const Vec &c, const Vec &d, Byte area) {
    const Int at = Int(pos.size());
    pos.insert(pos.end(), {a, b, c, d});
    quads.push_back(VecI4(at, at + 1, at + 2, at + 3));
    areas.push_back(area);
  }
  void floor(Flt x0, Flt z0, Flt x1, Flt z1, Flt y = 0, Byte area = 1) {
    quad(Vec(x0, y, z0), Vec(x0, y, z1), Vec(x1, y, z1), Vec(x1, y, z0), area);
  }
  // A closed box without its bottom: the sides are too steep to walk, the top is walkable.
  void box(const Vec &lo, const Vec &hi) {
    floor(lo.x, lo.z, hi.x, hi.z, hi.y);
    quad(Vec(lo.x, lo.y, lo.z), Vec(lo.x, hi.y, lo.z), Vec(hi.x, hi.y, lo.z), Vec(hi.x, lo.y, lo.z), 1);
    quad(Vec(hi.x, lo.y, hi.z), Vec(hi.x, hi.y, hi.z), Vec(lo.x, hi.y, hi.z), Vec(lo.x, lo.y, hi.z), 1);
    quad(Vec(lo.x, lo.y, hi.z), Vec(lo.x, hi.y, hi.z), Vec(lo.x, hi.y, lo.z), Vec(lo.x, lo.y, lo.z), 1);
    quad(Vec(hi.x, lo.y, lo.z), Vec(hi.x, hi.y, lo.z), Vec(hi.x, hi.y, hi.z), Vec(hi.x, lo.y, hi.z), 1);
  }
  // A plane rising along x at the angle (degrees) over x0..x1, z0..z1.
  void ramp(Flt x0, Flt z0, Flt x1, Flt z1, Flt degrees) {
    const Flt rise = (x1 - x0) * std::tan(degrees * 3.14159265f / 180);
    quad(Vec(x0, 0, z0), Vec(x0, 0, z1), Vec(x1, rise, z1), Vec(x1, rise, z0), 1);
  }

  void to(MeshGeometry &geo) const {
    geo.create(Int(pos.size()), 0, 0, Int(quads.size()), VTX_POS | QUAD_IND | QUAD_FLAG);
    if (!pos.empty()) std::memcpy(geo.vtx.pos, pos.data(), pos.size() * sizeof(Vec));
    if (!quads.empty()) std::memcpy(geo.quad.ind, quads.data(), quads.size() * sizeof(VecI4));
    if (!areas.empty()) std::memcpy(geo.quad.flag, areas.data(), areas.size());
  }
};

// The floor of an area reaches into its neighbours by this much, as the world build gathers an
// area's geometry with its neighbours': tiles then meet at their borders.
constexpr Flt FLOOR_OVERLAP = 2;

// The floor of the area at cell (x, y), reaching into the neighbours.
inline void AreaFloor(AreaGeometry &a, Int x, Int y, Flt size, Byte area = 1) {
  a.floor(x * size - FLOOR_OVERLAP, y * size - FLOOR_OVERLAP, (x + 1) * size + FLOOR_OVERLAP,
          (y + 1) * size + FLOOR_OVERLAP, 0, area);
}

// The floor of the area at cell (x, y) with a wall across it from its near edge to three
// quarters of the way, half a unit thick and 1.5 high (under the agent's 2).
inline AreaGeometry WalledArea(Int x, Int y, Flt size) {
  AreaGeometry a;
  const Flt x0 = x * size, z0 = y * size;
  AreaFloor(a, x, y, size);
  a.box(Vec(x0 + size * 0.5f - 0.25f, 0, z0), Vec(x0 + size * 0.5f + 0.25f, 1.5f, z0 + size * 0.75f));
  return a;
}

inline Bool BuildArea(_PathMesh &mesh, const AreaGeometry &a, Int x, Int y, const PathSettings &s = PathSettings()) {
  MeshGeometry geo;
  a.to(geo);
  return mesh.buildFromArea(geo, VecI2(x, y), s);
}

} // namespace Test
} // namespace KV
