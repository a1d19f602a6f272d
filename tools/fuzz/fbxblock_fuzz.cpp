// The FBX library's result block: any bytes read whole or fail, never past the block; names are
// safe file names whatever the outcome, and a block read whole has faces inside their parts.
// As in the mesh target, materials and skeletons named in the block are only looked up.
// Seeds: blocks of a one-part mesh, a two-bone skeleton, animations and material descriptions,
// written with the engine's own writers.
#include "tools/fuzz/Fuzz.h"
#include "graphics/Display.h"
#include "import/ImportFBX.h"
#include "port/gpu/RecordingDevice.h"
#include "misc/System.h"
#include "misc/Text.h"

using namespace KVFuzz;

namespace {

ShaderTech *NoTech(Int, const MaterialSet *, UInt, Int, Bool) { return nullptr; }
ForwardTechSet *NoForward(const MaterialSet *, UInt, Int, Bool) { return nullptr; }
BlendLightTechSet *NoBlendLight(const MaterialSet *, UInt) { return nullptr; }

void Prepare() {
  static GPU::RecordingDevice *device = [] {
    auto *d = new GPU::RecordingDevice;
    D3DDevice = d;
    Display.setTechHook(NoTech);
    Display.setTechHook2(NoForward);
    Display.setTechHook3(NoBlendLight);
    MaterialStore.mode = RESOURCE_FIND;
    SkeletonStore.mode = RESOURCE_FIND;
    return d;
  }();
  (void)device;
}

Bytes Block(Int anims, Int mats) {
  Mesh mesh;
  MeshGeometry &g = mesh.createParts(1).parts[0].geometry;
  g.create(3, 0, 1, 0, VTX_POS | TRI_IND);
  g.vtx.pos[0] = Vec(0, 0, 0);
  g.vtx.pos[1] = Vec(1, 0, 0);
  g.vtx.pos[2] = Vec(0, 1, 0);
  g.tri.ind[0] = VecI(0, 1, 2);
  mesh.computeBox();
  Skeleton skel;
  skel.setBoneCount(2);
  skel.bones[0].name[0] = 'a';
  skel.bones[1].name[0] = 'b';
  skel.bones[1].parent = 0;
  File f;
  f.writeMemory();
  f.putVarUInt(0);
  f.put("MESH", 4);
  mesh.saveBody(f, nullptr);
  skel.save(f);
  f.putUInt(UInt(anims));
  for (Int i = 0; i < anims; i++) {
    Animation a;
    a.length = 1;
    AnimationTrack &t = a.getTrack("b");
    t.keys.poss.setNum(2);
    for (Int k = 0; k < 2; k++) t.keys.poss[k] = PositionKey{Flt(k), Vec(Flt(k), 0, 0), Vec(0, 0, 0)};
    f.putVarUInt(0);
    f.putStr(Str(u"take/") + Str(std::to_string(i).c_str()));
    a.save(f);
  }
  f.putUInt(UInt(mats));
  for (Int i = 0; i < mats; i++) {
    f.putVarUInt(0);
    f.putByte(1);
    f.putUInt(0);
    for (Int k = 0; k < 10; k++) f.put(Flt(0.5f));
    f.putStr(u"mat:1");
    for (Int k = 0; k < 8; k++) f.putStr(k ? u"" : u"/tmp/tex.png");
  }
  Memc<Int> parts;
  parts.add(mats ? 0 : -1);
  parts.saveRaw(f);
  return FileBytes(f);
}

} // namespace

void WriteSeeds(const std::string &folder) {
  SaveSeed(folder, "empty", Block(0, 0));
  SaveSeed(folder, "anim", Block(1, 0));
  SaveSeed(folder, "full", Block(2, 2));
}

FUZZ_TARGET(data, size) {
  Prepare();
  File f(data, Long(size));
  Mesh mesh;
  Skeleton skel;
  Memc<ImportAnimation> anims;
  Memc<ImportMaterialDesc> mats;
  Memc<Int> parts;
  Bool ok = ImportFBXBlock(f, mesh, skel, anims, mats, parts);
  // A read past the block is the address sanitizer's to see (the input is exactly its size).
  for (Int i = 0; i < anims.count; i++)
    if (!EqualText(FileNameSafe(anims[i].name).text(), anims[i].name.text(), true)) Finding("an animation name that is not a safe file name");
  for (Int i = 0; i < mats.count; i++)
    if (!EqualText(FileNameSafe(mats[i].name).text(), mats[i].name.text(), true)) Finding("a material name that is not a safe file name");
  if (ok)
    for (Int i = 0; i < mesh.parts.count; i++) {
      const MeshGeometry &g = mesh.parts[i].geometry;
      for (Int t = 0; t < g.tri.count; t++)
        for (Int k = 0; k < 3; k++)
          if (UInt((&g.tri.ind[t].x)[k]) >= UInt(g.vtx.count)) Finding("a triangle corner past its vertexes");
    }
  return 0;
}
