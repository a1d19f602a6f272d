// Mesh files by magic ("MESH", "MSHB", "MSHG", "MSHL", "MSHR"): loads answer without reading past
// the input and leave a failed mesh empty; a loaded mesh saves, what it saves loads, and saving
// that again gives the same bytes; no buffer outlives the meshes. Materials and skeletons are only
// looked up, so a name in the input never loads a file.
// Seeds: meshes, bundles and base meshes as the engine's writers write them.
#include "tools/fuzz/Fuzz.h"
#include "graphics/Display.h"
#include "math/Ball.h"
#include "mesh/MeshBundle.h"
#include "mesh/Skeleton.h"
#include "port/gpu/RecordingDevice.h"

#include <cstring>

using namespace KVFuzz;

namespace {

// Techniques are chosen by no shader here: every part gets none.
ShaderTech *NoTech(Int, const MaterialSet *, UInt, Int, Bool) { return nullptr; }
ForwardTechSet *NoForward(const MaterialSet *, UInt, Int, Bool) { return nullptr; }
BlendLightTechSet *NoBlendLight(const MaterialSet *, UInt) { return nullptr; }

GPU::RecordingDevice &Device() {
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
  return *device;
}

Bytes Body(const Mesh &m) {
  File f;
  f.writeMemory();
  f.put("MESH", 4);
  m.saveBody(f, nullptr);
  return FileBytes(f);
}

// Two levels, a skinned render and a bone map.
void Make(Mesh &m) {
  m.createParts(2);
  m.parts[0].geometry.createBox(Box(Vec(-1, -1, -1), Vec(1, 1, 1)));
  m.parts[1].geometry.createBall(Ball(0.5f, Vec(0, 2, 0)), 0, 8, 4);
  for (Int p = 0; p < 2; p++) {
    MeshGeometry &g = m.parts[p].geometry;
    g.computeNormals().addComponents(VTX_MATRIX | VTX_BLEND);
    for (Int i = 0; i < g.vtx.count; i++) {
      g.vtx.matrix[i] = {{Byte(1 + i % 2), 1, 0, 0}};
      g.vtx.blend[i] = 0.5f;
    }
    m.parts[p].buildRender(false);
  }
  m.parts[0].setName("box");
  m.setLevelCount(2);
  m.levels[0].distance = 4;
  m.levels[0].parts.setNum(1);
  m.levels[0].parts[0].create(m.parts[0], ~0u);
  m.computeBox();
  Skeleton s;
  s.setBoneCount(2);
  s.bones[1].parent = 0;
  std::strcpy(s.bones[0].name, "root");
  std::strcpy(s.bones[1].name, "arm");
  m.bindSkeleton(&s);
  m.skeleton = nullptr; // the names stay in the bone map
}

} // namespace

void WriteSeeds(const std::string &folder) {
  Device();
  Mesh m;
  Make(m);
  SaveSeed(folder, "mesh", Body(m));
  MeshBundle b;
  b.meshes.setNum(2);
  b.meshes[0].createFromMeshes(&m, 1, ~0u);
  b.meshes[1].parts.setNum(1);
  b.meshes[1].parts[0].geometry.createBox(Box(Vec(0, 0, 0), Vec(1, 1, 1)));
  b.computeBox(true);
  File f;
  f.writeMemory();
  f.put("MSHG", 4);
  b.saveBody(f, nullptr);
  SaveSeed(folder, "bundle", FileBytes(f));
  File g;
  g.writeMemory();
  m.parts[1].geometry.saveFile(g);
  SaveSeed(folder, "base", FileBytes(g));
  File r;
  r.writeMemory();
  m.parts[0].render.saveFile(r);
  SaveSeed(folder, "render", FileBytes(r));
}

FUZZ_TARGET(data, size) {
  GPU::RecordingDevice &device = Device();
  {
    File f(data, Long(size));
    Mesh m;
    if (!m.loadAny(f, nullptr)) {
      if (m.parts.count || m.levels.count || m.boneMapCount) Finding("a failed load left parts of the mesh");
    } else {
      const Bytes once = Body(m);
      File in(once.data(), Long(once.size()));
      Mesh back;
      if (!back.loadAny(in, nullptr)) Finding("a saved mesh does not load");
      if (Body(back) != once) Finding("a saved mesh saves different bytes");
      Vec pos;
      for (Int i = 0; i < m.parts.count; i++) {
        RayHitGeometry(Vec(0, 0, 10), Vec(0.1f, 0.2f, -20), m.parts[i].geometry, nullptr, nullptr, &pos);
        RayHitRender(Vec(0, 0, 10), Vec(0.1f, 0.2f, -20), m.parts[i].render, nullptr, nullptr, &pos);
        MeshGeometry g;
        g.createFromRender(m.parts[i].render, ~0u);
      }
    }
    File b(data, Long(size));
    MeshBundle bundle;
    bundle.load(b, nullptr);
  }
  if (device.buffersLive != 0) Finding("a buffer was not released");
  return 0;
}
