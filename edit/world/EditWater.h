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

  Lake();
  ~Lake() override;
  Bool valid() const override;
  void changed() override;
  void updateBounds() override;
  Bool save(File &f) const override;
  Bool load(File &f, const UID &id, const DateTime &modified) override;

  // The water mesh of the outlines (world units); false when there is none.
  Bool buildMesh(MeshGeometry &out) const;
  static void Copy(ObjGlobal &dest, const ObjGlobal &src);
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

  River();
  ~River() override;
  Bool valid() const override;
  void changed() override;
  void updateBounds() override;
  Bool save(File &f) const override;
  Bool load(File &f, const UID &id, const DateTime &modified) override;

  Bool buildMesh(MeshGeometry &out) const;
  static void Copy(ObjGlobal &dest, const ObjGlobal &src);
};

} // namespace Edit
} // namespace KV
