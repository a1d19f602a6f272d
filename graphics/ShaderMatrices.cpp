// Shader matrix uploads: the row layout, the bone store and its uploads, the level-of-detail measure.
#include "graphics/ShaderMatrices.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/MainShader.h"
#include "graphics/Renderer.h"

namespace KV {

// Turns object matrices and velocities into shader constants for one draw. The bone setters write
// the arrays below and, where the shader parameter exists, its element of the same index; the two
// upload functions send the arrays in bulk, straight or through an index map. The single-matrix
// setters go to the parameter without touching the arrays, except the still form, which fills bone
// 0. CameraMatrixInv must be current before a matrix is set, because the result is stored already
// transformed.
MatrixRows BoneMatrices[BONE_MATRICES];
Vec BoneVelocities[BONE_MATRICES];
Byte BoneMatrixCount = 0;
Byte DrawMatrixCount = 0;

namespace {

constexpr Int PASS_SOLID = 2, PASS_BLEND = 9;

Bool VelocityPass() { return Renderer.drawPass == PASS_SOLID || Renderer.drawPass == PASS_BLEND; }

// The table's entry once the main shader is loaded; the named entry before that (tests, tools).
ShaderParam *Param(Int slot, CChar8 *name) {
  if (ShaderParam *p = MainShader.params.param(slot)) return p;
  return FindShaderParam(name);
}
ShaderParam *MatrixOC() { return Param(SLOT_MATRIX_OC, "MatrixOC"); }
ShaderParam *MatrixVel() { return Param(SLOT_MATRIX_VEL, "MatrixVel"); }

// Only the 3x3 part is applied, since a velocity has no position to move. An object at rest gets
// the camera's velocity negated, not zero.
Vec ViewVelocity(const Vec &vel) {
  Vec v = vel - CurrentCamera.vel;
  return v.mul3x3(CameraMatrixInv);
}

void StoreVelocity(Byte index, const Vec &v) {
  BoneVelocities[index] = v;
  if (ShaderParam *p = MatrixVel()) p->setVec4At(v, index);
}

} // namespace

// --- the object matrix of a draw ---

void SetDrawMatrix(const Matrix &m) {
  if (ShaderParam *p = Param(SLOT_MATRIX_OC0, "MatrixOC[0]")) p->setMatrixProduct(m, CameraMatrixInv);
}

static void SetSkinning(Bool several) {
  if (ShaderParam *p = Param(SLOT_VTX_SKINNING, "VtxSkinning")) p->setFltChanged(several ? 1.0f : 0.0f);
}

void SetDrawMatrixSingle(const Matrix &m) {
  SetDrawMatrix(m);
  DrawMatrixCount = 1;
  SetSkinning(false);
}

void SetDrawVelocity(const Vec &angVel) {
  if (ShaderParam *p = Param(SLOT_MATRIX_ANG_VEL, "MatrixAngVel")) p->setVecChanged(angVel);
}

void SetDrawMatrixCount(Byte n) {
  DrawMatrixCount = n;
  SetSkinning(n >= 2);
}

void SetDrawMatrixStill(const Matrix &m) {
  CurrentDrawMatrix = m;
  SetDrawVelocity(Vec(0, 0, 0));
  SetDrawBoneMatrixViewVel(0, m, Vec(0, 0, 0));
  DrawMatrixCount = 1;
  SetSkinning(false);
}

// Row j holds component j of the product's x, y and z axes, then of its position. With identity
// axes in both, a.pos (1, 2, 3) and b.pos (10, 0, 0), dest[3] is 11, dest[7] is 2 and dest[11] is
// 3.
void MulTransposed3x4(Flt dest[12], const Matrix &a, const Matrix &b) {
  const Vec *axis[3] = {&a.x, &a.y, &a.z};
  for (Int j = 0; j < 3; j++) {
    Vec column((&b.x.x)[j], (&b.y.x)[j], (&b.z.x)[j]);
    for (Int i = 0; i < 3; i++) dest[4 * j + i] = Dot(*axis[i], column);
    dest[4 * j + 3] = Dot(a.pos, column) + (&b.pos.x)[j];
  }
}

void SetDrawBoneMatrix(Byte index, const Matrix &m) {
  MulTransposed3x4(BoneMatrices[index].v, m, CameraMatrixInv);
  if (ShaderParam *p = MatrixOC()) p->setMatrixAt(BoneMatrices[index].v, index);
}

void SetDrawBoneMatrixLocalVel(Byte index, const Matrix &m, const Vec &vel) {
  Vec v = vel;
  v.div3x3(m, true);
  // The x axis length stands for the scale of all three axes; a zero length skips the division.
  Flt scale = m.x.length();
  if (scale != 0) v /= scale;
  SetDrawBoneMatrix(index, m);
  StoreVelocity(index, v);
}

void SetDrawBoneMatrixBend(Byte index, const Matrix &m, const Vec &vel) {
  Vec v = vel * Display.settings.bendScale;
  // The lift is added before the limit, so a bone at rest gets it too and the sum stays within
  // 0.92.
  v.y += Display.settings.bendLift;
  v.clampLength(0, 0.92f);
  SetDrawBoneMatrixLocalVel(index, m, v);
}

void SetDrawBoneMatrixViewVel(Byte index, const Matrix &m, const Vec &vel) {
  Vec v = ViewVelocity(vel);
  SetDrawBoneMatrix(index, m);
  StoreVelocity(index, v);
}

void SetDrawMatrixVel(const Vec &vel) {
  if (ShaderParam *p = Param(SLOT_MATRIX_VEL0, "MatrixVel[0]")) p->setVecChanged(ViewVelocity(vel));
}

void UploadDrawMatrices() {
  Int n = Min(Int(BoneMatrixCount), BONE_UPLOAD_MAX);
  if (n <= 0) return;
  if (ShaderParam *p = MatrixOC()) p->setMatrices(BoneMatrices[0].v, n);
  if (VelocityPass())
    if (ShaderParam *p = MatrixVel()) p->setVecs(BoneVelocities, n);
}

void UploadDrawMatricesMapped(const Byte *indexes, Int n) {
  // With 5 bones in use an index of 9 reads bone 4; with none in use every index reads bone 0.
  const Int last = BoneMatrixCount ? BoneMatrixCount - 1 : 0;
  ShaderParam *oc = MatrixOC(), *vel = VelocityPass() ? MatrixVel() : nullptr;
  for (Int i = n - 1; i >= 0; i--) {
    Int b = Min(Int(indexes[i]), last);
    if (oc) oc->setMatrixAt(BoneMatrices[b].v, i);
    if (vel) vel->setVec4At(BoneVelocities[b], i);
  }
}

Flt LodDistance(const Vec &centre, const Matrix &m) {
  // Lengths stay squared: an x axis of length 2 and a camera 10 away give lodFactor * 100 / 4.
  Flt f = Display.lodFactor / m.x.length2();
  if (Display.settings.fovMode >= 3) return f;
  return f * Distance2(centre * m, CurrentCamera.matrix.pos);
}

} // namespace KV
