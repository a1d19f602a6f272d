// Per-object matrices and velocities in shader constants: the transposed three-rows-of-four
// layout the shaders read, the bone store of the current draw and its uploads, and the measure by
// which meshes pick their level of detail. Drawing thread, under DisplayLock; no lock of its own.
#pragma once
#include "math/Matrix.h"

namespace KV {

constexpr Int BONE_MATRICES = 256;
constexpr Int BONE_UPLOAD_MAX = 60; // matrices one draw sends

// The bone store of the current draw, in view space. BoneMatrixCount is the number in use (set
// before a skinned draw).
extern MatrixRows BoneMatrices[BONE_MATRICES];
extern Vec BoneVelocities[BONE_MATRICES];
extern Byte BoneMatrixCount;

// dest = the rows of a·b.
void MulTransposed3x4(Flt dest[12], const Matrix &a, const Matrix &b);

// Bone index = m in view space, also into "MatrixOC" element index.
void SetDrawBoneMatrix(Byte index, const Matrix &m);
// With the velocity in the bone's own axes, free of its scale ("MatrixVel" element index).
void SetDrawBoneMatrixLocalVel(Byte index, const Matrix &m, const Vec &vel);
// As the local form, the velocity first bent by the display's bend scale and lift and limited to
// length 0.92 (blended area objects of the world editor).
void SetDrawBoneMatrixBend(Byte index, const Matrix &m, const Vec &vel);
// With the velocity relative to the camera, in view space.
void SetDrawBoneMatrixViewVel(Byte index, const Matrix &m, const Vec &vel);
// "MatrixVel[0]" = the velocity relative to the camera in view space, marked only on a change.
void SetDrawMatrixVel(const Vec &vel);

// The single object matrix of a draw: "MatrixOC[0]" = m in view space.
void SetDrawMatrix(const Matrix &m);
// SetDrawMatrix, one matrix in use and "VtxSkinning" 0.
void SetDrawMatrixSingle(const Matrix &m);
// "MatrixAngVel" = the object's angular velocity.
void SetDrawVelocity(const Vec &angVel);
// The matrices in use; "VtxSkinning" 1 from two on. DrawMatrixCount holds it.
void SetDrawMatrixCount(Byte n);
// An object drawn without motion: CurrentDrawMatrix, zero velocities, bone 0 = m, one matrix.
void SetDrawMatrixStill(const Matrix &m);
extern Byte DrawMatrixCount;
// The parameter setters above mark a parameter changed only when its value differs.

// The first min(BoneMatrixCount, 60) bones to "MatrixOC", and in the solid and blend passes their
// velocities to "MatrixVel".
void UploadDrawMatrices();
// Element i = bone indexes[i] (limited to the last bone in use) for i = n - 1 .. 0.
void UploadDrawMatricesMapped(const Byte *indexes, Int n);

// The level-of-detail factor over the squared scale of m, times the squared distance of the
// transformed centre from the camera in perspective views.
Flt LodDistance(const Vec &centre, const Matrix &m);

} // namespace KV
