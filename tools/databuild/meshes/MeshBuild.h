// What the steps that build meshes share: a device to build them on, and a part's finishing.
#pragma once
#include "graphics/Display.h"
#include "graphics/VertexBuffer.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "port/gpu/RecordingDevice.h"
#include "tools/databuild/worlds/NoTechniques.h"

namespace KV {

// While it lives, meshes build without a display: over a recording device when there is no device,
// picking no techniques. On the way out the vertex declarations they made go, then the device.
class MeshBuildDevice {
 public:
  MeshBuildDevice() : own_(!D3DDevice) {
    if (own_) D3DDevice = &recording_;
  }
  ~MeshBuildDevice() {
    VertexDecls.del();
    if (own_) D3DDevice = nullptr;
  }
  MeshBuildDevice(const MeshBuildDevice &) = delete;
  MeshBuildDevice &operator=(const MeshBuildDevice &) = delete;

 private:
  GPU::RecordingDevice recording_;
  const Bool own_;
  NoTechniques noTechniques_;
};

// Geometry into a part: normals (when missing), texture coordinates from x and y (when missing),
// tangents from them, the name, the material and the compressed render.
inline void FinishMeshPart(MeshPart &p, MeshGeometry &&g, const MaterialRef &m, CChar8 *name) {
  p.geometry = std::move(g);
  if (!p.geometry.vtx.nrm) p.geometry.computeNormals();
  if (!p.geometry.vtx.tex0) p.geometry.texFromXY(1, 0);
  p.geometry.computeTangents();
  p.setName(name);
  p.materials[0] = m;
  p.buildRender(true);
}

} // namespace KV
