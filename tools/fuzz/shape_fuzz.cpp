// The shape union's file form: a loaded shape saves and loads back to the same bytes, and what it
// holds goes through the shape's own operations (text, centre, matrix, transforms, distances).
// Seeds: every kind, as Shape::save writes it.
#include "tools/fuzz/Fuzz.h"
#include "math/Matrix.h"
#include "math/Shape.h"

#include <cstring>

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  for (Int kind = SHAPE_NONE; kind <= SHAPE_NUM; kind++) {
    Shape s;
    s.type = kind;
    Flt *values = reinterpret_cast<Flt *>(&s.point);
    for (Int i = 0; i < 18; i++) values[i] = 0.5f * Flt(i + 1) - 2;
    File f;
    f.writeMemory();
    s.save(f);
    SaveSeed(folder, "shape" + std::to_string(kind), FileBytes(f));
  }
}

FUZZ_TARGET(data, size) {
  File f(data, Long(size));
  Shape s;
  if (!s.load(f)) return 0;
  File out;
  out.writeMemory();
  s.save(out);
  out.pos(0);
  Shape back;
  if (!back.load(out) || std::memcmp(&back, &s, sizeof(Shape)) != 0) Finding("a loaded shape does not load back the same");
  s.asText(true);
  s.center();
  s.matrix();
  Matrix m;
  m.setScalePosition(1.5f, Vec(1, 2, 3));
  Shape moved = s.transformed(m).scale(2).move(Vec(-1, 0, 1)).extend(0.5f);
  Distance(s, moved);
  Distance(s, Shape(Vec(0, 0, 0)));
  return 0;
}
