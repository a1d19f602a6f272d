// Waypoints of the World Editor: named point sequences ("Waypoints"), saved by the world build as
// game waypoints.
//
// Threads: as ObjGlobal.
#pragma once
#include "edit/world/ObjGlobal.h"
#include "game/Waypoint.h"

namespace KV {
namespace Edit {

struct Waypoint : ObjGlobal {
  Game::Waypoint waypoint;
  Str name;   // the UID as text at construction
  Bool moved = false;

  Waypoint();
  Bool valid() const override;
  void changed() override;
  void updateBounds() override;
  Bool save(File &f) const override;
  Bool load(File &f, const UID &id, const DateTime &modified) override;

  static void Copy(ObjGlobal &dest, const ObjGlobal &src);
};

// A name that can stand as one file name in the world's folder: not "", ".", "..", without '/',
// '\', ':' or control characters.
Bool WaypointNameSafe(const Str &name);

} // namespace Edit
} // namespace KV
