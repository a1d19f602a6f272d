// Waypoints: running lengths, the "WPNT" file and the store.
#include "game/Waypoint.h"

#include "misc/File.h"
#include "misc/FileSystem.h"

#include <algorithm>
#include <cstring>

namespace KV {

// Keeps the running lengths of a polyline and moves it to and from a tagged binary file. save
// writes the tag and then the body from saveData, load checks the tag before loadData reads the
// body, and the store at the end fills its elements through load.
static const Byte MAGIC_WPNT[4] = {'W', 'P', 'N', 'T'};

namespace Game {

Waypoint &Waypoint::del() {
  loopMode = WAYPOINT_SINGLE;
  points.del();
  return *this;
}

void Waypoint::updateDistances() {
  if (!points.count) return;
  points[0].distance = 0;
  // Each length builds on the one before, so the loop must run forward: points at x = 0, 3 and 7
  // on one line get 0, 3 and 7.
  for (Int i = 1; i < points.count; i++) points[i].distance = points[i - 1].distance + Distance(points[i - 1].pos, points[i].pos);
}

Bool Waypoint::saveData(File &f) const {
  f.putVarUInt(0);
  f.putUInt(UInt(points.count));
  f.put(points.data, points.count * Int(sizeof(WaypointPoint)));
  f.putByte(loopMode);
  return f.is();
}

Bool Waypoint::loadData(File &f) {
  del();
  UInt version, count;
  if (!f.getVarUInt(version) || version != 0 || !f.get(&count, 4)) return false;
  // A count the bytes left can't hold is damage, not a reason to allocate.
  if (Long(count) * Long(sizeof(WaypointPoint)) + 1 > std::min<Long>(f.left(), 0x7FFFFFFF)) return false;
  points.setNum(Int(count));
  if (!f.get(points.data, Int(count) * Int(sizeof(WaypointPoint))) || !f.get(&loopMode, 1)) {
    del();
    return false;
  }
  return true;
}

Bool Waypoint::save(const Str &name) const {
  File f;
  f.writeMemory();
  f.put(MAGIC_WPNT, 4);
  if (!saveData(f)) return false;
  // The position goes back to the start, since writing left it at the end.
  f.pos(0);
  return FileReplace(f, name, nullptr, Str(u"@new"));
}

Bool Waypoint::load(const Str &name) {
  File f;
  Byte magic[4];
  if (!f.read(name) || !f.get(magic, 4) || std::memcmp(magic, MAGIC_WPNT, 4)) {
    del();
    return false;
  }
  return loadData(f);
}

} // namespace Game

ResourceStoreOf<Game::Waypoint> WaypointStore(64, [](Game::Waypoint &w, ResourceElm &elm) { return w.load(elm.name); });

} // namespace KV
