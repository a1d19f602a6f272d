// The World Editor's own world-global types: lakes, rivers and waypoints.
#include "edit/world/WorldEditor.h"

namespace KV {
namespace Edit {

void WorldEditor::registerGlobalTypes() {
  // Once: a second registration would file every object under two types.
  for (Int i = 0; i < globalTypes.count(); i++)
    if (globalTypes.elm(i).objects == &lakes) return;
  registerGlobalType(Str(u"Lakes"), lakes, lakeList, Lake::Copy);
  registerGlobalType(Str(u"Rivers"), rivers, riverList, River::Copy);
  registerGlobalType(Str(u"Waypoints"), waypoints, waypointList, Waypoint::Copy);
}

} // namespace Edit
} // namespace KV
