// Mesh parts: materials and their technique slots, building the render from the geometry, and
// the edits that rebuild it.
// Sections: materials and techniques, edits.
#include "mesh/Mesh.h"

#include "graphics/Display.h"
#include "mesh/MaterialTech.h"

#include <cstring>

namespace KV {

// --- materials and techniques ---

MaterialSet MeshPart::materialSet() const {
  MaterialSet set;
  for (Int i = 0; i < 4; i++) set.m[i] = materials[i].resource();
  return set;
}

const Material &MeshPart::drawMaterial() const {
  // The override beats the part's own material, and the fallback covers an empty first slot, so
  // the returned reference always has an object behind it.
  if (MaterialOverride) return *MaterialOverride;
  if (const Material *m = materials[0].resource()) return *m;
  return FallbackMaterial;
}

void MeshPart::pickTechniques(Int lod) {
  // With a filter set, a part that holds that material in none of its four slots keeps its present
  // techniques.
  if (const Material *filter = Display.resetShadersFilter) {
    Bool uses = false;
    for (const MaterialRef &m : materials) uses |= m.resource() == filter;
    if (!uses) return;
  }
  // The choice depends on what the render's vertices hold, so this has to run after the render is
  // built or its components change.
  UInt components = render.components;
  if (tessellation != 0) components |= VTX_TAN | VTX_TEX0;
  // There is no tessellation on the GL device: parts with a tessellation length pick without it.
  const Bool tessAllowed = tessellation == 0;
  const MaterialSet set = materialSet();
  for (Int n = PART_TECHS - 1; n >= 0; n--) techs[n] = GetMaterialTech(DrawPass(n), &set, components, lod, tessAllowed);
  forward = GetForwardTechs(&set, components, lod, tessAllowed);
  blendLight = GetBlendLightTechs(&set, components);
}

void MeshPart::setMaterial(const MaterialRef &m, Int lod) {
  MaterialRef keep = m; // m may be one of the slots cleared below
  materials[0] = keep;
  for (Int i = 1; i < 4; i++) materials[i].release();
  updateMultiMaterial();
  pickTechniques(lod);
}

void MeshPart::setMaterials(const MaterialRef &m0, const MaterialRef &m1, const MaterialRef &m2, const MaterialRef &m3,
                            Int lod) {
  // All four are copied before any slot is written, as the arguments may be this part's own slots.
  // When swapping slots 0 and 1 in place, writing slot 0 would already change what m1 refers to.
  MaterialRef keep[4] = {m0, m1, m2, m3};
  for (Int i = 0; i < 4; i++) materials[i] = keep[i];
  updateMultiMaterial();
  pickTechniques(lod);
}

void MeshPart::updateMultiMaterial() {
  // Slot 1 alone decides whether the part counts as multi-material; slots 2 and 3 are not
  // consulted.
  if (!materials[1]) {
    multiEntry = nullptr;
    return;
  }
  MaterialSet set = materialSet();
  multiEntry = MultiMaterialCache.get(set);
}

void MeshPart::reorderMaterials(const Byte order[4]) {
  if (order[0] == 0 && order[1] == 1 && order[2] == 2 && order[3] == 3) return;
  // An index above 3 is refused before anything is touched, leaving slots and weights as they
  // were.
  for (Int i = 0; i < 4; i++)
    if (order[i] > 3) return;
  MaterialRef old[4] = {materials[0], materials[1], materials[2], materials[3]};
  // order[i] names the old slot that moves into slot i, and the vertex weights move the same way
  // so that each stays with its material. Order 2, 0, 1, 3 turns weights 10, 20, 30, 40 into 30,
  // 10, 20, 40.
  for (Int i = 0; i < 4; i++) materials[i] = old[order[i]];
  auto permute = [&](Byte *w) {
    Byte o[4] = {w[0], w[1], w[2], w[3]};
    for (Int i = 0; i < 4; i++) w[i] = o[order[i]];
  };
  if (geometry.vtx.material)
    for (Int v = 0; v < geometry.vtx.count; v++) permute(geometry.vtx.material[v].c);
  // The uploaded vertices are changed in place, so geometry and render agree without a rebuild.
  if (render.components & VTX_MATERIAL) {
    Int o = render.vertexOffset(VTX_MATERIAL);
    if (Byte *v = render.vtx.lock(LOCK_READ_WRITE)) {
      for (Int i = 0; i < render.vtx.vtxNum; i++) permute(v + size_t(i) * size_t(render.vtx.vtxSize) + size_t(o));
      render.vtx.unlock();
    }
  }
  updateMultiMaterial();
}

void MeshPart::buildRender(Bool optimize) {
  render.create(geometry, ~0u, optimize, true);
  pickTechniques(0);
}

void MeshPart::computeTangents() {
  const Material *m = materials[0].resource();
  // Tangents are kept only if the first material has a normal image with noticeable strength or a
  // detail map with noticeable power.
  Bool normalMap = m && m->base1 && (m->normalScale > 0.0002f || m->bump > 0.0002f);
  Bool detail = m && m->detailMap && m->detailPower > 0.0002f;
  if (!normalMap && !detail) {
    geometry.dropComponents(VTX_TAN | VTX_BIN);
    return;
  }
  geometry.computeTangents();
  if (!geometry.vtx.tan) return;
  geometry.computeBinormals();
  if (!geometry.vtx.bin) return;
  // The angle is 10 degrees, a cosine of about 0.985. Binormals are dropped only if at every
  // vertex they lie within it of the cross product of normal and tangent, from which they can then
  // be rebuilt.
  const Flt cosLimit = Cos(0.17453292f);
  for (Int i = 0; i < geometry.vtx.count; i++) {
    Vec expect = Cross(geometry.vtx.nrm[i], geometry.vtx.tan[i]);
    // Scaling the limit by both lengths avoids normalizing. A zero length proves nothing about
    // direction, so it keeps the binormals too.
    Flt len = expect.length() * geometry.vtx.bin[i].length();
    if (len <= 0 || Dot(expect, geometry.vtx.bin[i]) < cosLimit * len) return; // a mirrored layout keeps them
  }
  geometry.dropComponents(VTX_BIN);
}

// --- edits ---

Bool MeshPart::readBack() {
  // True means the geometry was filled here just for an edit, and the caller must delete it
  // afterwards. Geometry that was already present gives false and so survives the edit.
  if (geometry.is() || (!render.vtx.vtxNum && !render.tris)) return false;
  geometry.createFromRender(render, ~0u);
  return true;
}

void MeshPart::dropComponents(UInt c) {
  Bool temporary = readBack();
  geometry.dropComponents(c);
  if (render.vtx.vtxNum || render.tris) {
    render.create(geometry, ~0u, false, true);
    // The render now has fewer components, so techniques chosen for the old set may no longer fit.
    pickTechniques(0);
  }
  if (temporary) geometry.del();
}

void MeshPart::keepOnly(UInt c) { dropComponents(~c); }

void MeshPart::remapBones(const Memc<Byte> &map) {
  Bool temporary = readBack();
  geometry.remapBones(map);
  if (render.vtx.vtxNum || render.tris) render.create(geometry, ~0u, true, true);
  if (temporary) geometry.del();
}

void MeshPart::create(const MeshPart &src, UInt components) {
  // Copying onto itself has to be caught before del, which would destroy the source.
  if (&src == this) {
    keepOnly(components);
    return;
  }
  del();
  src.copyParams(*this, true);
  geometry.copy(src.geometry, components);
  // Components the source's render has beyond those requested; positions never count. If there are
  // any, the render is built anew from the filtered geometry, otherwise it is copied and the
  // techniques from copyParams stay in use.
  const UInt extra = src.render.components & VTX_ALL & ~(components | VTX_POS);
  if (extra || !render.copy(src.render)) {
    render.create(geometry, ~0u, true, true);
    pickTechniques(0);
  }
}

void MeshPart::copyParams(MeshPart &dest, Bool withTechniques) const {
  // Without this check, a self-copy without techniques would clear the part's own.
  if (&dest == this) return;
  std::memcpy(dest.name, name, sizeof(name));
  dest.flag = flag;
  dest.tessellation = tessellation;
  dest.multiEntry = multiEntry;
  dest.forward = forward;
  dest.blendLight = blendLight;
  for (Int i = 0; i < 4; i++) dest.materials[i] = materials[i];
  for (Int i = 0; i < PART_TECHS; i++) dest.techs[i] = withTechniques ? techs[i] : nullptr;
}

void MeshPart::del() {
  geometry.del();
  render.del();
  for (Int i = 3; i >= 0; i--) materials[i].release();
  std::memset(name, 0, sizeof(name));
  flag = 0;
  tessellation = 0;
  multiEntry = nullptr;
  for (ShaderTech *&t : techs) t = nullptr;
  forward = nullptr;
  blendLight = nullptr;
}

void MeshPart::ensureGeometry(Bool onlyWhenMissing) {
  // When the flag is false, existing geometry is replaced by what the render holds.
  if (onlyWhenMissing && geometry.is()) return;
  geometry.createFromRender(render, ~0u);
}

Bool MeshPart::box(Box &out) const {
  if (geometry.computeBox(out)) return true;
  return const_cast<MeshRender &>(render).box(out); // read only
}

void MeshPart::scaleTexCoords(const Vec2 &s, Byte channel) {
  geometry.scaleTex(s, channel);
  render.scaleTexCoords(s, channel);
}

void MeshPart::scale(const Vec &s) {
  geometry.scale(s);
  render.scaleMove(s, Vec(0, 0, 0));
  // The largest absolute factor counts: scaling by (2, -4, 1) divides the tessellation by 4, so 8
  // becomes 2. An all-zero scale leaves it alone rather than dividing by zero.
  Flt m = Max(Abs(s.x), Max(Abs(s.y), Abs(s.z)));
  if (m != 0) tessellation /= m;
}

void MeshPart::scaleTessellation(Flt f) {
  if (f != 0) tessellation /= f;
}

} // namespace KV
