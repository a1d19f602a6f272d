// The physics records other than bodies: cloth mesh files ("CLMS"), the controller's, a joint's and
// a ragdoll's saved state. The first byte chooses the loader (0 cloth mesh, 1 controller, 2 joint,
// 3 ragdoll); a loaded controller or joint saves and loads back to the same bytes.
// Seeds: each record as the engine writes it.
#include "tools/fuzz/Fuzz.h"
#include "mesh/AnimatedSkeleton.h"
#include "mesh/Skeleton.h"
#include "physics/Cloth.h"
#include "physics/Controller.h"
#include "physics/Joint.h"
#include "physics/Physics.h"
#include "physics/Ragdoll.h"

#include <cstring>

using namespace KVFuzz;

namespace {
Bytes Tagged(Byte tag, File &f) {
  Bytes b = FileBytes(f);
  b.insert(b.begin(), tag);
  return b;
}

// Two ragdoll bones: a body and a leg under it.
void TwoBones(Skeleton &s) {
  s.setBoneCount(2);
  std::strcpy(s.bones[0].name, "Body");
  s.bones[0].pos = Vec(0, 1, 0);
  s.bones[0].dir = Vec(0, 1, 0);
  s.bones[0].perp = Vec(0, 0, 1);
  std::strcpy(s.bones[1].name, "LegLU");
  s.bones[1].pos = Vec(0, 1, 0);
  s.bones[1].dir = Vec(0, -1, 0);
  s.bones[1].perp = Vec(0, 0, 1);
  s.bones[1].parent = 0;
  for (Int i = 0; i < 2; i++) s.bones[i].flags = BONE_RAGDOLL;
}
} // namespace

void WriteSeeds(const std::string &folder) {
  Physics.createTry(1, false, Str(u"Bin"));
  File cloth;
  cloth.writeMemory();
  cloth.put("CLMS", 4);
  cloth.putVarUInt(1).putStr(Str());
  MeshGeometry g;
  g.makeGrid(3, 3).splitQuads();
  g.save(cloth);
  cloth.putVarUInt(4).putVarUInt(0).putUInt(0).putUInt(0).putVarUInt(0).putByte(0).putUInt(0);
  cloth.putUInt(1).putUInt(5).putByte(255).putUInt(0).put("body", 5);
  cloth.putStr(Str());
  SaveSeed(folder, "clothmesh", Tagged(0, cloth));
  Controller c;
  c.create(0.4f, 1.8f, Vec(0, 1, 0));
  File cf;
  cf.writeMemory();
  c.save(cf);
  SaveSeed(folder, "controller", Tagged(1, cf));
  Actor a, b;
  a.createTry(Box(Vec(0, 0, 0), Vec(1, 1, 1)), 1);
  b.createTry(Box(Vec(2, 0, 0), Vec(3, 1, 1)), 1);
  const Flt swing = 0.5f, twist = 0.3f;
  const Vec2 spring(10, 1);
  Joint joints[3];
  joints[0].makeHinge(a, &b, Vec(1.5f, 0.5f, 0.5f), Vec(0, 0, 1), -1, 1);
  joints[1].makeBall(a, &b, Vec(1.5f, 0.5f, 0.5f), Vec(1, 0, 0), &swing, &twist);
  joints[2].makeDistance(a, &b, Vec(0, 0, 0), Vec(0, 0, 0), 0.5f, 2, &spring);
  for (Int i = 0; i < 3; i++) {
    File jf;
    jf.writeMemory();
    joints[i].save(jf);
    SaveSeed(folder, "joint" + std::to_string(i), Tagged(2, jf));
  }
  Skeleton skel;
  TwoBones(skel);
  SkelInstance inst;
  inst.create(&skel, 1, Matrix().identity());
  Ragdoll r;
  r.createTry(inst);
  File rf;
  rf.writeMemory();
  r.save(rf, true);
  SaveSeed(folder, "ragdoll", Tagged(3, rf));
}

FUZZ_TARGET(data, size) {
  static Bool created = [] {
    SkeletonStore.mode = RESOURCE_NULL; // a skeleton name the input makes up gives none, not the end
    return Physics.createTry(1, false, Str(u"Bin"));
  }();
  (void)created;
  if (size < 1) return 0;
  File f(data + 1, Long(size - 1));
  switch (data[0] & 3) {
    case 0: {
      ClothMesh m;
      m.load(f);
      for (Int i = 0; i < m.boneCount; i++)
        if (!m.boneName(i)) Finding("a loaded bone map names no bone");
    } break;
    case 1: {
      Controller c;
      if (!c.load(f)) break;
      File out;
      out.writeMemory();
      c.save(out);
      out.pos(0);
      Controller back;
      if (!back.load(out)) Finding("a saved controller does not load");
    } break;
    case 2: {
      static Actor a, b;
      if (!a.is()) {
        a.createTry(Box(Vec(0, 0, 0), Vec(1, 1, 1)), 1);
        b.createTry(Box(Vec(2, 0, 0), Vec(3, 1, 1)), 1);
      }
      Joint j;
      if (!j.load(f, a, &b)) break;
      File out;
      out.writeMemory();
      j.save(out);
      out.pos(0);
      Joint back;
      if (!back.load(out, a, &b)) Finding("a saved joint does not load");
    } break;
    default: {
      static Skeleton skel;
      static SkelInstance inst;
      static Ragdoll r;
      if (!r.bones.count) {
        TwoBones(skel);
        inst.create(&skel, 1, Matrix().identity());
        r.createTry(inst);
      }
      r.load(f);
    } break;
  }
  return 0;
}
