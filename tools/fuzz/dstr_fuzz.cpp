// The destructible mesh file ("DSTR"): loads answer without reading past the input, a failed load
// keeps no more pieces than the file names, and every physical part made is released. Piece meshes
// are read by the mesh files' reader (materials and skeletons found only, never loaded); physical
// parts by the physics layer's readers, counted here.
// Seeds: hand-made files, as there is no writer.
#include "tools/fuzz/Fuzz.h"
#include "graphics/Display.h"
#include "mesh/DestructibleMesh.h"
#include "mesh/Skeleton.h"
#include "physics/PhysBody.h"
#include "port/gpu/RecordingDevice.h"

#include <cstring>

using namespace KVFuzz;

namespace {
Int PhysAlive = 0;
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
DestructiblePieceReaders PhysReaders; // the physics layer's, as start-up installs them
Ptr FuzzPhysNew() {
  PhysAlive++;
  return PhysReaders.physNew();
}
void FuzzPhysDelete(Ptr p) {
  PhysAlive--;
  PhysReaders.physDelete(p);
}
} // namespace

void WriteSeeds(const std::string &folder) {
  const Bytes empty = {'D', 'S', 'T', 'R', 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes links = {'D', 'S', 'T', 'R', 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  // Two pieces: base mesh files of an empty geometry and of one vertex, each with an empty
  // physical part (version 3, type 0, density 1).
  const Bytes pieces = {'D', 'S', 'T', 'R', 0, 2, 0, 0, 0,
                        'M', 'S', 'H', 'B', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                        3, 0, 0, 0, 0x80, 0x3F,
                        'M', 'S', 'H', 'B', 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                        0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40,
                        3, 0, 0, 0, 0x80, 0x3F,
                        1, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1};
  SaveSeed(folder, "empty", empty);
  SaveSeed(folder, "links", links);
  SaveSeed(folder, "pieces", pieces);
}

FUZZ_TARGET(data, size) {
  GPU::RecordingDevice &device = Device();
  if (!PhysReaders.physNew) {
    InstallDestructibleReaders();
    PhysReaders = DestructibleReaders;
    DestructibleReaders.physNew = FuzzPhysNew;
    DestructibleReaders.physDelete = FuzzPhysDelete;
  }
  {
    File f(data, Long(size));
    DestructibleMesh d;
    Bool ok = d.load(f);
    if (Long(d.pieces.count) * 8 > Long(size)) Finding("more pieces than the bytes could hold");
    if (ok && f.left() < 0) Finding("read past the input");
    for (Int i = 0; i < d.pieces.count; i++) d.pieces[i].mesh.computeBox();
  }
  if (PhysAlive != 0) Finding("a physical part was not released");
  if (device.buffersLive != 0) Finding("a buffer was not released");
  return 0;
}
