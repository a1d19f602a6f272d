// Lakes and rivers of the World Editor: world-global objects ("Lakes", "Rivers") that the world
// build cuts into each area's water.
//
// Threads: as ObjGlobal.
#pragma once
#include "edit/world/ObjGlobal.h"
#include "mesh/Water.h"

namespace KV {
namespace Edit {

struct Lake : ObjGlobal {
  Flt depth = 3;
  Memc<Memc<Vec>> polys; // closed outlines
  WaterBody *body = nullptr; // owned, built on demand
  WaterMaterial *material = nullptr; // from WaterMaterialStore; null: the default
  Str materialName; // as read; written back while the store cannot load it, so a save loses nothing

  Lake();
  ~Lake() override;
  Bool valid() const override;
  void changed() override;
  void updateBounds() override;
  Bool save(File &f) const override;
  Bool load(File &f, const UID &id, const DateTime &modified) override;

  // The water mesh of the outlines (world units, faces up, positions and triangles); false when
  // there is none (also for points over 1e12 from the origin). An outline inside an odd number of
  // others is an island, whichever way it runs.
  Bool buildMesh(MeshGeometry &out) const;
  void buildBody(); // body created when missing, from buildMesh, the depth and the material
  static void Copy(ObjGlobal &dest, const ObjGlobal &src); // without the water body
};

struct RiverVtx {
  Flt radius = 1;
  Vec pos = Vec(0, 0, 0);
};
struct RiverEdge {
  Int from = 0, to = 0;
};

struct River : ObjGlobal {
  Flt depth = 3;
  Memc<RiverVtx> vtxs;
  Memc<RiverEdge> edges;
  WaterBody *body = nullptr;
  WaterMaterial *material = nullptr;
  Str materialName;

  River();
  ~River() override;
  Bool valid() const override;
  void changed() override;
  void updateBounds() override;
  Bool save(File &f) const override;
  Bool load(File &f, const UID &id, const DateTime &modified) override;

  // A band as wide as each vertex's radius along every edge (world units, faces up, positions,
  // texture coordinates, triangles and non-flat quads split); false when there is none (also for
  // positions or radii over 1e12).
  Bool buildMesh(MeshGeometry &out) const;
  void buildBody();
  static void Copy(ObjGlobal &dest, const ObjGlobal &src);
};

} // namespace Edit
} // namespace KV
