// Mesh overlays and decals: cutting a mesh's surface by a box, the overlay's file form, the
// techniques, both draw operations and the decal boxes.
#include "mesh/MeshOverlay.h"

#include "graphics/Camera.h"
#include "graphics/Frustum.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "graphics/Shader.h"
#include "graphics/ShaderMatrices.h"
#include "graphics/View.h"
#include "math/Ball.h"
#include "mesh/MeshClip.h"
#include "misc/File.h"

namespace KV {

namespace {
// The main shader's slots of the marks' constants.
constexpr Int SLOT_DECAL_PARAMS = 115, SLOT_OVERLAY_PARAMS = 116;
const Matrix IdentityMatrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
constexpr Flt WELD_EPS = 3.5e-5f;

// An unset reference and a material without a stored file name both give a string of length zero,
// which both load methods take as no material.
Str MaterialName(const MaterialRef &m) {
  if (!m) return Str();
  CChar *name = MaterialStore.fileName(m.resource());
  return name ? Str(name) : Str();
}
} // namespace

// --- mesh overlays ---

void MeshOverlay::SetClipBox(const Matrix &m, Box &bounds, Plane planes[6]) {
  // The bounds are the axis-aligned box around the transformed cube, so for a rotated matrix they
  // reach past the six planes. They serve for quick rejection, the planes for the exact cut.
  bounds = Box(Vec(-1, -1, -1), Vec(1, 1, 1)).transform(m);
  const Vec *axes[3] = {&m.x, &m.y, &m.z};
  for (Int a = 0; a < 3; a++) {
    const Vec &v = *axes[a];
    const Flt len = v.length();
    // A zero-length axis gets a zero normal instead of a division by zero.
    const Vec n = len > 0 ? v * (1 / len) : Vec(0, 0, 0);
    // Planes come in pairs per axis, the positive side at the even index. With pos (5, 0, 0) and x
    // axis (2, 0, 0), plane 0 passes through x = 7 facing +x and plane 1 through x = 3 facing -x.
    planes[2 * a] = Plane(m.pos + v, n);
    planes[2 * a + 1] = Plane(m.pos - v, -n);
  }
}

void MeshOverlay::delParts() { parts.del(); }

void MeshOverlay::del() {
  delParts();
  material.clear();
  tech = nullptr;
  for (Int &i : meshInfo) i = 0;
  box = Box(Vec(0, 0, 0), Vec(0, 0, 0));
  matrix = IdentityMatrix;
}

Bool MeshOverlay::create(const Mesh &mesh, const MaterialRef &mark, const Matrix &boxMatrix, const Matrix *meshMatrix) {
  // Starting from the empty state lets the early exits below undo nothing but the matrix.
  del();
  matrix = boxMatrix;
  Box bounds;
  Plane planes[6];
  SetClipBox(boxMatrix, bounds, planes);
  const Matrix &place = meshMatrix ? *meshMatrix : IdentityMatrix;
  // A mesh wholly on the outer side of one plane gives nothing.
  Vec corners[8];
  OrientedBox(mesh.box, place).corners(corners);
  for (const Plane &p : planes) {
    Bool allOutside = true;
    for (const Vec &c : corners)
      if (DistPointPlaneOf(c, p) <= 0) allOutside = false;
    // Passing all six tests does not prove a hit: a mesh can lie past an edge or corner of the box
    // without being wholly outside one plane. The part test and the count of cut faces settle
    // those cases.
    if (allOutside) {
      matrix = IdentityMatrix;
      return false;
    }
  }
  // The length of the x axis stands for the whole scale of the placement, so a non-uniform scale
  // is judged by x alone.
  const Flt scale = place.x.length();
  Memc<MeshGeometry> levels;
  Memc<Flt> distances;
  for (Int l = 0; l < mesh.levelCount(); l++) {
    const MeshLevel &level = mesh.level(l);
    Memc<MeshGeometry> pieces;
    for (Int i = 0; i < level.parts.count; i++) {
      const MeshPart &part = level.parts[i];
      const Material *m = part.materials[0].resource();
      // Only the first material decides: a part with any technique other than the default is left
      // uncut, while a part without a material is cut.
      if (m && m->technique != MTECH_DEFAULT) continue;
      MeshGeometry fromRender;
      const MeshGeometry *src = &part.geometry;
      // The part may hold its vertices only in the render. They are then read back into a
      // temporary that must outlive src, hence its declaration outside this block.
      if (!part.geometry.vtx.count) {
        if (!part.render.is() || !fromRender.createFromRender(part.render, ~0u)) continue;
        src = &fromRender;
      }
      Box partBox;
      if (!src->computeBox(partBox) || !Cuts(partBox.transformed(place), bounds)) continue;
      MeshGeometry cut;
      ClipGeometry(*src, meshMatrix, cut, planes, 6, src->components(), WELD_EPS);
      if (cut.tri.count + cut.quad.count) pieces.New().swap(cut);
    }
    // A level that kept no faces adds neither geometry nor distance, so levels and distances stay
    // parallel and part i need not come from mesh level i.
    if (!pieces.count) continue;
    MeshGeometry &joined = levels.New();
    if (pieces.count == 1) joined.swap(pieces[0]);
    else joined.createMerged(&pieces[0], pieces.count, ~0u, false);
    // Multiplying by the scale twice treats the level distance as a squared length: under a
    // placement of scale 2, a distance of 100 becomes 400.
    distances.add(level.distance * scale * scale);
  }
  if (!levels.count) {
    matrix = IdentityMatrix;
    return false;
  }
  parts.setNum(levels.count);
  Box all;
  for (Int i = 0; i < levels.count; i++) {
    MeshGeometry &g = levels[i];
    Box b;
    if (g.computeBox(b)) {
      if (i == 0) all = b;
      else all.include(b);
    }
    parts[i].distance = distances[i];
    // One failed upload discards the parts already made, so a partly built overlay is never left
    // behind.
    if (!parts[i].mesh.create(g, g.components(), false, false)) {
      del();
      return false;
    }
  }
  box = all;
  // These counts describe the first level that kept faces, not the sum over the levels.
  meshInfo[0] = levels[0].vtx.count;
  meshInfo[1] = levels[0].tri.count;
  meshInfo[2] = levels[0].quad.count;
  material = mark;
  // Needs parts and material already set, because it reads both.
  setTechnique();
  return true;
}

// The order of fields must match load. An empty overlay ends after the count, which is where load
// stops for a count of zero.
Bool MeshOverlay::save(File &f) const {
  f.putVarUInt(0);
  Bool ok = f.put(&parts.count, 4);
  if (parts.count > 0) {
    ok = ok && f.put(meshInfo, 12) && f.put(&box, 24) && f.put(&matrix, 48);
    f.putStr(MaterialName(material));
    for (Int i = 0; i < parts.count && ok; i++)
      ok = f.put(&parts[i].distance, 4) && const_cast<MeshRender &>(parts[i].mesh).save(f);
  }
  return ok;
}

Bool MeshOverlay::load(File &f) {
  del();
  UInt version;
  Int count;
  if (!f.getVarUInt(version) || version != 0 || !f.get(&count, 4)) return false;
  // Every part needs at least its distance and a render header: counts past the bytes left fail
  // before allocating.
  if (count < 0 || Long(count) * 8 > f.left()) return false;
  if (count == 0) return true;
  Str name;
  if (!f.get(meshInfo, 12) || !f.get(&box, 24) || !f.get(&matrix, 48) || !f.getStr(name)) {
    del();
    return false;
  }
  parts.setNum(count);
  for (Int i = 0; i < count; i++)
    if (!f.get(&parts[i].distance, 4) || !parts[i].mesh.load(f)) {
      del();
      return false;
    }
  // The material is fetched only after the last part has loaded, and before setTechnique, which
  // looks at its images.
  if (name.length()) material.get(name);
  setTechnique();
  return true;
}

void MeshOverlay::setTechnique() {
  tech = nullptr;
  // draw tests only tech, so leaving it null without parts also keeps draw from indexing an empty
  // list.
  if (!parts.count || !material || !material->base0) return;
  Shader *shader = ShaderStore.get(u"Overlay");
  if (shader) tech = shader->lookupTech(AnsiStr(TechName(0, material->base1 ? 1 : 0)));
}

Int MeshOverlay::pickLevel(const Matrix &m) const {
  if (parts.count < 2) return 0;
  const Flt d = LodDistance(m.pos, IdentityMatrix);
  // Relies on distances rising with the index. With distances 0, 100 and 400 and d = 150, part 2
  // fails, part 1 is taken. Part 0 needs no test, being the fallback.
  for (Int i = parts.count - 1; i > 0; i--)
    if (parts[i].distance <= d) return i;
  return 0;
}

void MeshOverlay::setShaderParams(Flt alpha) const {
  if (ShaderParam *p = MainShader.params.param(SLOT_OVERLAY_PARAMS)) {
    // The matrix goes in transposed: each vector after the first gathers one coordinate of the
    // three axes and the position, so its dot product with (p, 1) gives that coordinate of p *
    // matrix.
    const Vec4 v[4] = {Vec4(0.8f, alpha, 0, 0), Vec4(matrix.x.x, matrix.y.x, matrix.z.x, matrix.pos.x),
                       Vec4(matrix.x.y, matrix.y.y, matrix.z.y, matrix.pos.y),
                       Vec4(matrix.x.z, matrix.y.z, matrix.z.z, matrix.pos.z)};
    p->setVec4Array(v, 4);
  }
  if (material) material->makeCurrent();
  SetDepthTest(true);
  SetCullMode(1);
  SetAlphaMode(7);
}

void MeshOverlay::draw(Flt alpha) const {
  if (!tech) return;
  setShaderParams(alpha);
  tech->apply();
  const MeshRender &r = parts[pickLevel(matrix)].mesh;
  r.setBuffers();
  r.drawAll();
  ResetSamplers();
}

// --- decals ---

DecalTechSet DecalTechniques() {
  DecalTechSet s;
  s.plain = MainShader.params.tech(354);
  s.normal = MainShader.params.tech(355);
  s.palette = MainShader.params.tech(356);
  return s;
}

// Not the state of a new Decal: colour and matrix become all zero here, where the member defaults
// are white and identity.
void Decal::zero() {
  flags = 0;
  color = Vec4(0, 0, 0, 0);
  matrix = Matrix(Vec(0, 0, 0), Vec(0, 0, 0), Vec(0, 0, 0), Vec(0, 0, 0));
  material.clear();
  tech = paletteTech = nullptr;
}

void Decal::save(File &f) const {
  f.putByte(0);
  f.putByte(flags);
  f.put(&color, 16);
  f.put(&matrix, 48);
  f.putStr(MaterialName(material));
}

Bool Decal::load(File &f) {
  Byte version;
  Str name;
  if (!f.get(&version, 1) || version != 0 || !f.get(&flags, 1) || !f.get(&color, 16) || !f.get(&matrix, 48) ||
      !f.getStr(name)) {
    // The reads above go straight into the members, so a record cut midway has already overwritten
    // some of them.
    zero();
    return false;
  }
  // Unlike the overlay's load, nothing was emptied beforehand, so a record without a name has to
  // drop the previous material explicitly.
  if (name.length()) material.get(name);
  else material.clear();
  pickTechniques();
  return true;
}

void Decal::pickTechniques() {
  const DecalTechSet s = DecalTechniques();
  tech = !material || !material->base0 ? nullptr : material->base1 ? s.normal : s.plain;
  paletteTech = s.palette;
}

void Decal::draw(Flt alpha) const {
  // For perpendicular axes the length of their sum is the distance from the centre to a corner:
  // half extents 1, 2 and 2 give a radius of 3.
  Ball ball((matrix.x + matrix.y + matrix.z).length(), matrix.pos);
  if (!ViewFrustum.testBall(ball) || !Renderer.depthAvailable()) return;
  const Bool palette = Renderer.palettePass;
  ShaderTech *t = palette ? paletteTech : tech;
  if (!t || !DecalBoxOutside.is()) return;
  if (ShaderImage *pos = MainShader.params.image(SLOT_POS)) pos->image = &Renderer.linearDepth;
  SetDrawMatrixSingle(matrix);
  if (material) material->makeCurrent();
  const ShaderParamsTable &slots = MainShader.params;
  if (ShaderParam *p = slots.param(SLOT_DECAL_PARAMS)) p->setVec2(Vec2(0.8f, alpha));
  if (ShaderParam *p = slots.param(SLOT_COLOR0)) p->setVec4(color);
  // Every early return lies above this line, so the reset at the end is always reached once the
  // stencil mode is set.
  if (flags) SetStencilMode(2);
  SetCullMode(1);
  SetAlphaMode(palette ? 3 : 7);
  t->apply();
  // Widened only after the frustum test, for the choice of box below: the camera counts as inside
  // slightly before it reaches the ball.
  ball.radius += ActiveView.from;
  const MeshRender *box;
  if (Distance2(CameraMatrix.pos, ball.pos) < ball.radius * ball.radius) {
    // From inside, the outer faces point away from the camera, so the reversed box is drawn,
    // without a depth test because scene surfaces may lie in front of its far walls.
    SetDepthTest(false);
    box = &DecalBoxInside;
  } else {
    SetDepthTest(true);
    SetDepthWrite(false);
    box = &DecalBoxOutside;
  }
  box->setBuffers();
  box->drawAll();
  ResetSamplers();
  if (flags) SetStencilMode(0);
}

// --- decal boxes ---

MeshRender DecalBoxOutside, DecalBoxInside;

void CreateDecalBoxes() {
  DelDecalBoxes();
  MeshGeometry g;
  g.createBox(Box(Vec(-1, -1, -1), Vec(1, 1, 1)));
  DecalBoxOutside.create(g, VTX_POS, false, false);
  // Must follow the first upload, since both boxes are made from the same geometry.
  g.reverse();
  DecalBoxInside.create(g, VTX_POS, false, false);
}

void DelDecalBoxes() {
  DecalBoxOutside.del();
  DecalBoxInside.del();
}

namespace {
void (*OuterCreate)() = nullptr, (*OuterDel)() = nullptr;
// The earlier hook runs first on creation and last on deletion, so the boxes exist only within the
// lifetime of whatever it sets up.
void RendererCreate() {
  if (OuterCreate) OuterCreate();
  CreateDecalBoxes();
}
void RendererDel() {
  DelDecalBoxes();
  if (OuterDel) OuterDel();
}
} // namespace

void InstallDecalHooks() {
  static Bool installed = false;
  // A second pass would store RendererCreate as its own outer hook, and creation would then call
  // itself without end.
  if (installed) return;
  installed = true;
  OuterCreate = RendererHooks.create;
  RendererHooks.create = RendererCreate;
  OuterDel = RendererHooks.del;
  RendererHooks.del = RendererDel;
}

} // namespace KV
