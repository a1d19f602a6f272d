// Physical bodies (".phys", "PHSB", "PHSP") and cooked mesh bytes: a loaded body saves and loads
// back to the same bytes and makes an actor; cooked bytes ("CVXM", "TRIM") make a mesh or nothing.
// Seeds: bodies of every part form as PhysBody::save writes them, and cooked meshes.
#include "tools/fuzz/Fuzz.h"
#include "physics/Actor.h"
#include "physics/Cooking.h"
#include "physics/PhysBody.h"
#include "physics/Physics.h"
#include "port/physics/Sdk.h"

#include <cstring>

using namespace KVFuzz;

namespace {
Bytes Cube() {
  std::vector<Vec> p;
  for (Int i = 0; i < 8; i++) p.push_back(Vec(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
  MemoryWriteBuffer w;
  Phys::CookConvexMesh(p.data(), 8, nullptr, 0, true, w);
  return Bytes(w.data, w.data + w.currentSize);
}
Bytes Quad() {
  const Vec p[4] = {Vec(-1, 0, -1), Vec(1, 0, -1), Vec(1, 0, 1), Vec(-1, 0, 1)};
  const UInt t[6] = {0, 2, 1, 0, 3, 2};
  MemoryWriteBuffer w;
  Phys::CookTriangleMesh(p, 4, t, 2, w);
  return Bytes(w.data, w.data + w.currentSize);
}
// The part form of a mesh part with cooked bytes.
void MeshPart(File &f, Byte type, const Bytes &cooked) {
  f.putVarUInt(3).putByte(type);
  f.put(Flt(1));
  f.putByte(0).putUInt(UInt(cooked.size()));
  f.put(cooked.data(), Int(cooked.size()));
  f.putVarUInt(0);
}
} // namespace

void WriteSeeds(const std::string &folder) {
  SaveSeed(folder, "cooked-convex", Cube());
  SaveSeed(folder, "cooked-mesh", Quad());
  PhysBody b;
  b.newPart().create(Box(Vec(0, 0, 0), Vec(1, 1, 1)), 2);
  b.newPart().create(Capsule(0.4f, 1.8f, Vec(0, 1, 0), Vec(0, 1, 0)), 1);
  File parts;
  parts.writeMemory();
  MeshPart(parts, PHYS_CONVEX, Cube());
  MeshPart(parts, PHYS_MESH, Quad());
  parts.pos(0);
  b.newPart().load(parts);
  b.newPart().load(parts);
  File f;
  f.writeMemory();
  b.save(f);
  SaveSeed(folder, "body", FileBytes(f));
  File one;
  one.writeMemory();
  b.parts[2].saveFile(one);
  SaveSeed(folder, "part", FileBytes(one));
}

FUZZ_TARGET(data, size) {
  static Bool created = Physics.createTry(1, false, Str(u"Bin"));
  (void)created;
  if (size >= 4 && (!std::memcmp(data, "CVXM", 4) || !std::memcmp(data, "TRIM", 4))) {
    MemoryReadBuffer in(data, UInt(size));
    if (data[0] == 'C') Phys::ReleaseConvexMesh(Phys::CreateConvexMesh(in));
    else Phys::ReleaseTriangleMesh(Phys::CreateTriangleMesh(in));
    return 0;
  }
  File f(data, Long(size));
  PhysBody b;
  if (!b.load(f)) return 0;
  File out;
  out.writeMemory();
  if (!b.save(out)) Finding("a loaded body does not save");
  Bytes saved = FileBytes(out);
  out.pos(0);
  PhysBody back;
  if (!back.load(out)) Finding("a saved body does not load");
  File again;
  again.writeMemory();
  back.save(again);
  if (FileBytes(again) != saved) Finding("a loaded body does not load back the same");
  Box box;
  b.getBox(box);
  Actor a;
  a.createTry(b, 1, 1, false);
  a.del();
  return 0;
}
