// Waypoints of the World Editor: the record in its two versions and the file-name test that
// keeps the build's waypoint files inside the world folder.
#include "edit/world/EditWaypoint.h"

#include "edit/world/WorldEditor.h"
#include "misc/File.h"

#include <cmath>

namespace KV {
namespace Edit {

// Keeps a waypoint's bounds, cells and points in step and reads both of its saved forms. An edit
// ends in changed(), which goes through the base to updateBounds() and then refreshes the
// distances. load() fills the record without that step, so its bounds come from the file, either
// as stored or worked out from area cells.
Waypoint::Waypoint() { name = id.asText(); }

Bool Waypoint::valid() const { return waypoint.points.count > 0; }

void Waypoint::changed() {
  ObjGlobal::changed();
  waypoint.updateDistances();
}

void Waypoint::updateBounds() {
  const Mems<WaypointPoint> &p = waypoint.points;
  if (!p.count) {
    rect = Rectangle(0, 0, 0, 0);
  } else {
    // The rectangle lies on the ground plane and its y holds the world z: a first point at (3, 9,
    // 5) starts it at (3, 5), and the height 9 plays no part.
    rect = Rectangle(p[0].pos.x, p[0].pos.z, p[0].pos.x, p[0].pos.z);
    for (Int i = 1; i < p.count; i++) {
      rect.min = Vec2(Min(rect.min.x, p[i].pos.x), Min(rect.min.y, p[i].pos.z));
      rect.max = Vec2(Max(rect.max.x, p[i].pos.x), Max(rect.max.y, p[i].pos.z));
    }
  }
  cells = WorldEditorObj.areaRect(rect);
}

Bool Waypoint::save(File &f) const {
  f.putVarUInt(1);
  if (!ObjGlobal::save(f)) return false;
  f.putStr(name);
  return waypoint.saveData(f) && f.is();
}

Bool Waypoint::load(File &f, const UID &loadId, const DateTime &loadModified) {
  UInt version;
  if (!f.getVarUInt(version)) return false;
  if (version == 0) {
    RectangleI c;
    if (!f.get(&c, Int(sizeof(c)))) return false;
    const Flt a = WorldEditorObj.areaSize();
    cells = c;
    // Version 0 knows the cells alone, so the bounds are set a quarter area in from their outer
    // edges. With areas of 64, cells 1 to 2 give 80 to 176.
    rect = Rectangle(c.min.x * a + a * 0.25f, c.min.y * a + a * 0.25f, c.max.x * a + a * 0.75f, c.max.y * a + a * 0.75f);
    id = loadId;
    modified = loadModified;
  } else if (version == 1) {
    if (!ObjGlobal::load(f, loadId, loadModified)) return false;
  } else {
    return false;
  }
  // Name and points are read into locals, so a short read or a non-finite number leaves the old
  // ones in place.
  Str n;
  Game::Waypoint w;
  if (!f.getStr(n) || !w.loadData(f)) return false;
  for (Int i = 0; i < w.points.count; i++) {
    const WaypointPoint &p = w.points[i];
    if (!std::isfinite(p.pos.x) || !std::isfinite(p.pos.y) || !std::isfinite(p.pos.z) || !std::isfinite(p.distance))
      return false;
  }
  name = n;
  waypoint = w;
  return true;
}

void Waypoint::Copy(ObjGlobal &dest, const ObjGlobal &src) {
  Waypoint &d = static_cast<Waypoint &>(dest);
  const Waypoint &s = static_cast<const Waypoint &>(src);
  // The base assignment copies the id and type too; swapSnapshots() later finds the object again
  // by that id.
  d.ObjGlobal::operator=(s);
  d.waypoint = s.waypoint;
  d.name = s.name;
  d.moved = s.moved;
}

Bool WaypointNameSafe(const Str &name) {
  const Int n = name.length();
  if (!n || (n == 1 && name.charAt(0) == u'.') || (n == 2 && name.charAt(0) == u'.' && name.charAt(1) == u'.')) return false;
  for (Int i = 0; i < n; i++) {
    const Char c = name.charAt(i);
    if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u':') return false;
  }
  return true;
}

} // namespace Edit
} // namespace KV
