// The waypoint file: a failed load leaves the waypoint empty; a loaded one saves the bytes it was
// read from. Seeds: waypoints as Game::Waypoint::save writes them.
#include "tools/fuzz/Fuzz.h"
#include "game/Waypoint.h"

#include <algorithm>

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  for (Int n : {0, 1, 3, 20}) {
    Game::Waypoint w;
    w.points.setNum(n);
    for (Int i = 0; i < n; i++) w.points[i] = {Vec(Flt(i), Flt(i * i), -Flt(i)), 0};
    w.updateDistances();
    w.loopMode = Byte(n % 3);
    File f;
    f.writeMemory();
    f.put("WPNT", 4);
    w.saveData(f);
    SaveSeed(folder, "wpnt" + std::to_string(n), FileBytes(f));
  }
}

FUZZ_TARGET(data, size) {
  Serve(data, size);
  Game::Waypoint w;
  if (!w.load(INPUT_NAME)) {
    if (w.points.count || w.loopMode) Finding("a failed load left points or a loop mode");
    return 0;
  }
  File out;
  out.writeMemory();
  out.put("WPNT", 4);
  if (!w.saveData(out)) Finding("a loaded waypoint does not save");
  Bytes saved = FileBytes(out);
  // The same bytes behind the version, whose number may have come in a longer form; the body ends
  // with the loop mode, so what follows it is not the waypoint's.
  File in(data, Long(size));
  in.skip(4);
  in.getVarUInt();
  const size_t version = size_t(in.pos() - 4);
  const size_t rest = saved.size() - 5;
  if (4 + version + rest > size || !std::equal(saved.begin() + 5, saved.end(), data + 4 + version))
    Finding("a loaded waypoint saves other bytes");
  w.updateDistances();
  return 0;
}
