// The cloth's drawing: filing into the renderer's cloth lists (Cloth::draw, Cloth::drawShadow), the
// renderer's call back for each entry, the cloth mesh's skinned form (into a skeleton instance's
// lists), and the draw from memory. The device draws vertex arrays, so
// the indexed list is laid out flat in the cloth's buffer, kept between draws.
#include "physics/ClothDraw.h"
#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "graphics/Frustum.h"
#include "graphics/InstanceLists.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "graphics/ShaderMatrices.h"
#include "graphics/VertexBuffer.h"
#include "mesh/MeshDraw.h"
#include "physics/Cloth.h"
#include "physics/Physics.h"

#include <cstring>
#include <vector>

namespace KV {

namespace {

// Records cloths for the renderer and draws them when it calls back. Cloth::draw and
// Cloth::drawShadow only file an entry naming the cloth, its material, its technique and two
// functions; DrawEntry later sets the states and has the cloth draw its vertices. An entry holds
// plain pointers, so the cloth and the material must outlive it, and the material's drawRefs
// counts the entries that name it. The skinned form goes to a skeleton instance's lists instead.
const Matrix Identity(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), Vec(0, 0, 0));

Material &Book(const Material &m) { return const_cast<Material &>(m); }

const Material &DrawMaterial(const ClothMesh *mesh) {
  if (MaterialOverride) return *MaterialOverride;
  if (mesh && mesh->material) return *mesh->material.resource();
  return FallbackMaterial;
}

// The cloth's vertices are in world space: drawn with the identity as their matrix.
void DrawEntry(const ClothEntry &e, Bool shadow) {
  Cloth &cloth = *static_cast<Cloth *>(e.cloth);
  const Material &m = *static_cast<const Material *>(e.material);
  // A solid entry of the forward path carries a ForwardTechSet, from which the light mode picks
  // the shader only now; other entries carry the ShaderTech itself. The pointer has no type of its
  // own, so the render path must stay the same between filing and drawing.
  ShaderTech *t = !shadow && Renderer.path == RENDER_FORWARD
                      ? static_cast<const ForwardTechSet *>(e.tech)->forLightMode(Renderer.lightMode)
                      : const_cast<ShaderTech *>(static_cast<const ShaderTech *>(e.tech));
  VertexDecl *decl = VertexDecls.get(CLOTH_COMPONENTS, false);
  if (!t || !decl || !decl->is()) return;
  if (shadow)
    m.makeCurrentAlpha();
  else
    m.makeCurrentForList();
  SetCullMode(m.cull);
  t->apply();
  SetDrawMatrix(Identity);
  if (!shadow && Renderer.path == RENDER_DEFERRED) {
    SetDrawMatrixVel(Vec(0, 0, 0));
    SetDrawVelocity(Vec(0, 0, 0));
  }
  // Cloth normals are plain floats, so decoding is off for this draw and has to be turned on again
  // for the draws after it.
  SetNormalDecode(false);
  t->uploadConstants();
  SetVertexDecl(decl->decl);
  cloth.drawBuffers();
  SetNormalDecode(true);
  ResetSamplers();
}

// New shading settings choose new techniques for every loaded cloth mesh.
void ResetClothShaders() {
  ClothMeshStore.lock();
  for (Int i = 0; i < ClothMeshStore.elms(); i++) ClothMeshStore.data(i).pickTechniques();
  ClothMeshStore.unlock();
}
// Set during static initialization: the comma expression stores the hook, then yields true for the
// constant.
[[maybe_unused]] const Bool ClothShadersHookSet = (ResetShadersHooks.cloths = ResetClothShaders, true);

void ReleaseEntry(const ClothEntry &e) { Book(*static_cast<const Material *>(e.material)).drawRefs--; }

void FileCloth(Memc<ClothEntry> &list, Cloth &cloth, const Material &m, CPtr tech, const Vec &v) {
  ClothEntry &e = list.New();
  e.stamp = cloth.drawStamp;
  e.cloth = &cloth;
  e.material = &m;
  // ReleaseEntry takes this back, so an entry has to be released exactly once to keep the count
  // right.
  Book(m).drawRefs++;
  e.tech = tech;
  e.v = v;
  e.draw = DrawEntry;
  e.release = ReleaseEntry;
}

} // namespace

void Cloth::draw(const Vec &v) {
  if (!cloth || vertices.empty() || indices.size() <= 2 || !ViewFrustum.testBox(getBox())) return;
  // The stamp has to be current before FileCloth copies it into the entry.
  drawStamp = Int(Physics.stepCount);
  if (!mesh) return;
  const Material &m = DrawMaterial(mesh);
  if (Renderer.path == RENDER_FORWARD) {
    const ForwardTechSet *set = mesh->clothForwardTechnique;
    if (set && !(set->unlit && Renderer.extraLight)) FileCloth(ClothList, *this, m, set, v);
  } else if (ShaderTech *t = mesh->clothTechniques[Renderer.solidSlot]) {
    FileCloth(ClothList, *this, m, t, v);
  }
}

void Cloth::drawShadow() {
  if (!cloth || vertices.empty() || indices.size() <= 2 || !ViewFrustum.testBox(getBox())) return;
  drawStamp = Int(Physics.stepCount);
  if (!mesh) return;
  if (ShaderTech *t = mesh->clothTechniques[PASS_SHADOW_MAP]) FileCloth(ShadowClothList, *this, DrawMaterial(mesh), t, Vec(0, 0, 0));
}

void ClothMesh::draw(SkelInstance &skel) const {
  if (!render.is()) return;
  const Material &m = DrawMaterial(this);
  if (Renderer.path == RENDER_DEFERRED) {
    FileSkinnedRender(skel, m, techniques[Renderer.solidSlot], techniques[PASS_AMBIENT], render);
  } else if (Renderer.path == RENDER_FORWARD) {
    const ForwardTechSet *set = forwardTechnique;
    if (set && !(set->unlit && Renderer.extraLight)) FileSkinnedRender(skel, m, set, nullptr, render);
  } else {
    FileSkinnedRender(skel, m, techniques[PASS_SIMPLE], nullptr, render);
  }
}

void ClothMesh::drawShadow(SkelInstance &skel) const {
  if (render.is()) FileSkinnedShadowRender(skel, DrawMaterial(this), techniques[PASS_SHADOW_MAP], render);
}

void DrawIndexedFromMemory(const void *vertices, Int vertexCount, Int stride, const UInt *indexes, Int indexCount,
                           std::vector<Byte> &flat) {
  if (!D3DDevice || !vertices || !indexes || indexCount < 3 || vertexCount <= 0) return;
  // The division drops an incomplete last triangle: 8 indices make 2 triangles, so 6 vertices of
  // 32 bytes fill 192 bytes.
  const Int triangles = indexCount / 3;
  flat.resize(size_t(triangles) * 3 * size_t(stride));
  const Byte *from = static_cast<const Byte *>(vertices);
  for (Int i = 0; i < triangles * 3; i++) {
    // An index past the end becomes vertex 0, which exists because vertexCount is above zero here,
    // so the copy stays inside the array.
    const UInt v = indexes[i] < UInt(vertexCount) ? indexes[i] : 0;
    std::memcpy(&flat[size_t(i) * stride], from + size_t(v) * stride, size_t(stride));
  }
  D3DDevice->drawPrimitiveUP(GPU::PRIM_TRIANGLELIST, triangles, flat.data(), stride);
}

} // namespace KV
