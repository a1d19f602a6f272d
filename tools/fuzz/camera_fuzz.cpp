// The camera's saved form: a loaded camera saves back the record it read (77 bytes with the version),
// loads back the same, and stands still; any other input leaves the camera untouched.
// Seeds: the default camera and an orbit, as Camera::save writes them.
#include "tools/fuzz/Fuzz.h"
#include "graphics/Camera.h"

#include <cstring>

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  Camera orbit;
  orbit.setOrbit(Vec(1, 2, 3), 0.5f, -0.25f, 0.125f, 4);
  const Camera *cameras[2] = {&orbit, &orbit};
  Camera plain;
  cameras[0] = &plain;
  for (Int i = 0; i < 2; i++) {
    File f;
    f.writeMemory();
    cameras[i]->save(f);
    SaveSeed(folder, "camera" + std::to_string(i), FileBytes(f));
  }
}

FUZZ_TARGET(data, size) {
  File f(data, Long(size));
  Camera c, before;
  c.vel = before.vel = Vec(1, 2, 3);
  if (!c.load(f)) {
    if (std::memcmp(&c, &before, sizeof(Camera)) != 0) Finding("a refused record changed the camera");
    return 0;
  }
  if (c.vel.length2() != 0 || std::memcmp(&c.matrixPrev, &c.matrix, sizeof(Matrix)) != 0) Finding("a loaded camera moves");
  File out;
  out.writeMemory();
  c.save(out);
  // The version may come in a longer encoding; the 76 bytes after it are saved back as they were.
  if (out.size() != 77 || f.pos() < 77 || std::memcmp(FileBytes(out).data() + 1, data + f.pos() - 76, 76) != 0)
    Finding("a loaded camera does not save back the record it read");
  out.pos(0);
  Camera back;
  if (!back.load(out) || std::memcmp(&back, &c, sizeof(Camera)) != 0) Finding("a loaded camera does not load back the same");
  return 0;
}
