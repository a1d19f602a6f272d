// Water materials and bodies, their files and the height query (mesh/Water.h); the drawing is
// WaterDraw.cpp.
#include "mesh/Water.h"

#include "graphics/Display.h"
#include "graphics/MainShader.h"
#include "misc/FileSystem.h"
#include "misc/System.h"

#include <cstring>

namespace KV {

namespace {
// Moves water materials and bodies between memory and byte records, and tells how far a point lies
// under a body's surface. The stream forms of save and load define the record; the forms taking a
// name wrap them in a whole file and use its folder as the base for image names. A body stores its
// material by name and gets it back through WaterMaterialStore, with the global Water standing for
// an empty name. Device work runs under DisplayLock, which is stepped out of while the store is
// asked.
Bool LoadWaterMaterial(WaterMaterial &m, ResourceElm &e) { return m.load(e.name); }

// Judges the write by how far the position moved: five characters must advance it by at least 9
// bytes, 4 of them besides the text.
template <typename S> Bool PutStrChecked(File &f, const S &s) {
  Long before = f.pos();
  f.putStr(s);
  return f.pos() - before >= 4 + Long(s.length());
}
// An empty reference and an image without a file name both give an empty string, which load takes
// as no image.
Str ImageName(const ImageRef &ref, CChar *folder) {
  if (!ref) return Str();
  CChar *name = ImageStore.fileName(ref.resource(), folder);
  return name ? Str(name) : Str();
}
} // namespace

ResourceStoreOf<WaterMaterial> WaterMaterialStore(64, LoadWaterMaterial);

// --- material ---

void WaterMaterial::del() {
  colorMap.release();
  normalMap.release();
  reflectionMap.release();
  heightMap.release();
}

void WaterMaterial::setTextures(const ImageRef &color, const ImageRef &normal, const ImageRef &reflection) {
  colorMap = color;
  normalMap = normal;
  reflectionMap = reflection;
  if (Display.shaderModel == 2) return;
  // Only the global Water keeps a height image. With none, drawPlane takes the flat techniques,
  // and bodies bind an empty height slot.
  if (this != &Water) {
    heightMap.release();
    return;
  }
  if (heightMap.resource() == normalMap.resource()) return;
  Water.heightImage.del();
  // GL samples every image type in vertex stages: the normal image's alpha is read directly, so
  // the derived F32 height image is never needed here.
  heightMap = normalMap;
}

Bool WaterMaterial::save(File &f, CChar *folder) const {
  f.putByte(0);
  // The order of these values is the file format: load's dest table must list the same 17 fields
  // in the same order.
  const Flt v[17] = {density, densityAdd, densityUnder, densityUnderAdd, scaleColor, scaleNormal,
                     scaleBump, rough, reflectFake, reflect, refract, refractReflect, refractUnder,
                     specular, wave, fresnelPow, fresnelRough};
  Bool ok = f.put(v, sizeof(v));
  const Vec *vecs[4] = {&fresnelColor, &color, &colorUnderSurface, &colorUnderDepths};
  for (const Vec *p : vecs) ok = ok && f.put(p, 12);
  const ImageRef *images[3] = {&colorMap, &normalMap, &reflectionMap};
  for (const ImageRef *i : images) ok = ok && PutStrChecked(f, ImageName(*i, folder));
  return ok;
}

Bool WaterMaterial::load(File &f, CChar *folder) {
  // Everything is read first: a damaged record changes nothing.
  Byte version;
  if (!f.get(&version, 1) || version != 0) return false;
  Flt v[17];
  Vec vecs[4];
  Str names[3];
  if (!f.get(v, sizeof(v)) || !f.get(vecs, sizeof(vecs))) return false;
  for (Str &n : names)
    if (!f.getStr(n)) return false;
  Flt *dest[17] = {&density, &densityAdd, &densityUnder, &densityUnderAdd, &scaleColor, &scaleNormal,
                   &scaleBump, &rough, &reflectFake, &reflect, &refract, &refractReflect, &refractUnder,
                   &specular, &wave, &fresnelPow, &fresnelRough};
  for (Int i = 0; i < 17; i++) *dest[i] = v[i];
  fresnelColor = vecs[0];
  color = vecs[1];
  colorUnderSurface = vecs[2];
  colorUnderDepths = vecs[3];
  ImageRef images[3];
  // An empty name leaves its reference empty, so setTextures below also drops an image the
  // material held before.
  for (Int i = 0; i < 3; i++)
    if (names[i].length()) images[i].load(names[i], Str(folder ? folder : u""));
  setTextures(images[0], images[1], images[2]);
  return true;
}

Bool WaterMaterial::save(const Str &name) const {
  File f;
  f.writeMemory();
  Str folder = PathFolder(name);
  // The record is built in memory and the file is replaced only when all of it was written, so a
  // failed save never reaches the existing file.
  return save(f, folder.text()) && FileReplace(f, name, nullptr, Str());
}

Bool WaterMaterial::load(const Str &name) {
  File f;
  if (!f.read(name)) return false;
  Str folder = PathFolder(name);
  return load(f, folder.text());
}

// --- bodies ---

WaterBody::WaterBody() : material(&Water) {}
WaterBody::~WaterBody() {
  // The render's buffers belong to the device, so they are freed here under the lock and not left
  // to the member's own destructor.
  DisplayLockScope lock;
  render.del();
}

void WaterBody::create(const MeshGeometry &src, Bool isLake, Flt d, WaterMaterial *m) {
  lake = isLake;
  depth = d;
  material = m ? m : &Water;
  geometry.copy(src, VTX_POS | VTX_TEX0 | TRI_IND | QUAD_IND); // 0x208011
  // Geometry without a box gets a zero box, so the fields never keep the bounds of an earlier
  // create.
  if (!geometry.computeBox(box)) box = Box(Vec(0, 0, 0), Vec(0, 0, 0));
  DisplayLockScope lock;
  render.del();
  // Without a device the geometry and box are still kept, which is all heightAt needs.
  if (D3DDevice && geometry.is()) render.create(geometry, geometry.components(), true, false);
  if (D3DDevice) WaterShader.load();
}

Bool WaterBody::heightAt(const Vec &pos, Flt *out) const {
  // Cheap rejection first. The water reaches depth below the lowest surface point: with the box
  // from y 9 to 10 and depth 3, only y from 6 to 10 goes on.
  if (pos.x < box.min.x || pos.x > box.max.x || pos.z < box.min.z || pos.z > box.max.z || pos.y > box.max.y ||
      pos.y < box.min.y - depth)
    return false;
  const Vec *p = geometry.vtx.pos;
  if (!p) return false;
  Vec2 at(pos.x, pos.z);
  auto xz = [&](Int i) { return Vec2(p[i].x, p[i].z); };
  Vec2 tri[3];
  Flt h[3];
  Bool found = false;
  // The surface is searched from above in x and z only. The first hit ends the search, and quads
  // are tried only when no triangle was hit.
  for (Int i = geometry.tri.count - 1; i >= 0 && !found; i--) {
    const VecI &t = geometry.tri.ind[i];
    tri[0] = xz(t.x), tri[1] = xz(t.y), tri[2] = xz(t.z);
    if (InsideTriangle2D(at, tri)) {
      found = true;
      h[0] = p[t.x].y, h[1] = p[t.y].y, h[2] = p[t.z].y;
    }
  }
  for (Int i = geometry.quad.count - 1; i >= 0 && !found; i--) {
    const VecI4 &q = geometry.quad.ind[i];
    // The quad is split along the diagonal between corners 1 and 3. A hit in either half takes its
    // heights from the first half's corners.
    const Vec2 a[3] = {xz(q.x), xz(q.y), xz(q.w)}, b[3] = {xz(q.w), xz(q.y), xz(q.z)};
    if (InsideTriangle2D(at, a) || InsideTriangle2D(at, b)) {
      found = true;
      // The plane through corners 0, 1 and 3.
      tri[0] = a[0], tri[1] = a[1], tri[2] = a[2];
      h[0] = p[q.x].y, h[1] = p[q.y].y, h[2] = p[q.w].y;
    }
  }
  if (!found) return false;
  if (flat()) {
    // A flat body needs no interpolation: the top of the box is the surface, and the box test has
    // already limited the depth.
    if (out) *out = box.max.y - pos.y;
    return true;
  }
  Vec w;
  Barycentric2D(w, at, tri);
  // Corner heights 10, 10 and 12 with weights 0.25, 0.25 and 0.5 give a surface at 11; a point at
  // y 8 is then 3 below it. The negated test that follows also turns away a NaN from a degenerate
  // triangle.
  Flt g = w.x * h[0] + w.y * h[1] + w.z * h[2] - pos.y;
  if (!(g >= 0 && g < depth)) return false;
  if (out) *out = g;
  return true;
}

Bool WaterBody::save(File &f, CChar *folder) const {
  f.putByte(0);
  f.putByte(lake ? 1 : 0);
  Bool ok = f.put(&depth, 4) && f.put(&box, 24);
  ok = ok && geometry.saveFile(f);
  {
    DisplayLockScope lock;
    // Reading the render back locks its buffers; the body itself does not change.
    ok = ok && const_cast<MeshRender &>(render).saveFile(f);
  }
  Str name;
  // The global material is written as an empty name, which load turns back into &Water.
  if (material && material != &Water)
    if (CChar *n = WaterMaterialStore.fileName(material, folder)) name = Str(n);
  return ok && PutStrChecked(f, name);
}

Bool WaterBody::load(File &f, CChar *folder) {
  Byte version, isLake;
  Flt d;
  Box b;
  if (!f.get(&version, 1) || version != 0 || !f.get(&isLake, 1) || !f.get(&d, 4) || !f.get(&b, 24)) return false;
  // The geometry: its own stream, or a whole mesh file whose parts are merged.
  if (!geometry.loadFile(f)) return false;
  if (geometry.is()) {
    MeshGeometry kept;
    // Cuts the loaded geometry down to the components create keeps; the swap leaves the full set
    // in kept, freed at the end of the block.
    kept.copy(geometry, VTX_POS | VTX_TEX0 | TRI_IND | QUAD_IND);
    geometry.swap(kept);
  }
  DisplayLockScope lock;
  if (!render.loadFile(f)) return false;
  Str name;
  if (!f.getStr(name)) return false;
  // These fields change only after the last read succeeded; geometry and render have been loaded
  // in place by then.
  lake = isLake != 0;
  depth = d;
  box = b;
  WaterMaterial *m = nullptr;
  if (name.length()) {
    DisplayLockStepOut out; // the store's lock comes before DisplayLock
    m = WaterMaterialStore.getOrExit(name, Str(folder ? folder : u""));
  }
  material = m ? m : &Water;
  if (D3DDevice) WaterShader.load();
  return true;
}

} // namespace KV
