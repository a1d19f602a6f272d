// The GPU-side form of one mesh part: a static vertex buffer, an index buffer of triangles, the
// declaration of its layout and, for skinned meshes with many bones, split pieces that each draw
// with at most 60 bone matrices. Built from geometry, optionally packed and ordered for the vertex
// cache; read back by MeshGeometry::createFromRender.
// Sections: records, the render mesh. SetNormalDecode (graphics/DrawBatch.h) tells shaders the packing.
//
// Buffer work takes DisplayLock (inside the buffers); a render itself is used by one thread at a
// time, drawing only on the main thread inside the frame.
#pragma once
#include "graphics/VertexBuffer.h"
#include "mesh/MeshGeometry.h"

namespace KV {

namespace GPU {
class SystemMesh;
}

// --- records ---

enum MeshRenderState : Byte {
  RENDER_COMPRESSED = 0x1,  // normals and tangents packed into four bytes each
  RENDER_SIGNED_NRM = 0x2,  // the packed bytes use the signed encoding of older files
  RENDER_LOCAL_BONES = 0x4, // the bone bytes of split pieces index their piece's bone list
};

// One split piece, as the mesh files store it (268 bytes): the global bone byte of each local
// index (increasing), then the piece's vertexes, triangles and bones. Pieces cover the vertexes
// and triangles of the buffers in piece order.
struct MeshRenderSplit {
  Byte bones[256];
  Int vertexCount, triCount, boneCount;
};
static_assert(sizeof(MeshRenderSplit) == 268, "the stored piece layout");

constexpr Int SPLIT_BONES = 60;     // matrices one piece may use
constexpr Byte SPLIT_BONE_BYTE = 59; // a first or second bone byte above it splits the render

// A piece while splitting: its bones and the bones a face would add.
struct SplitPart {
  Int boneCount = 0;
  UInt tempCount = 0;
  Byte member[256] = {};
  Byte temp[16] = {};

  // The new bones of the vertexes' bone words (first two bytes each) into temp; whether the piece
  // can take them. A 17th new bone ends the program.
  Bool addTemp(const Int *vertexBones, Int count);
  void takeTemp(); // temp's bones become members
};

// --- the render mesh ---

struct MeshRender {
  Byte state = 0;
  UInt tris = 0; // triangles (a quad counts as two)
  Int splitCount = 0;
  UInt components = 0;
  VertexBuffer vtx;
  IndexBuffer idx;
  MeshRenderSplit *splits = nullptr;
  VertexDecl *decl = nullptr; // shared through VertexDecls

  MeshRender() = default;
  MeshRender(const MeshRender &) = delete;
  MeshRender &operator=(const MeshRender &) = delete;
  ~MeshRender() { del(); }

  Bool is() const { return vtx.is() || idx.is(); }
  Bool compressed() const { return (state & RENDER_COMPRESSED) != 0; }
  Int vertexCount() const { return vtx.vtxNum; }

  void del();
  // Empty buffers of the layout; indexes 16-bit up to 65536 vertexes. False (and empty) when the
  // declaration or a buffer cannot be made.
  Bool create(Int vertexCount, Int triCount, UInt components, Bool compress);
  // From geometry (quads split into (i0, i1, i3), (i3, i1, i2)); skinned geometry with a bone byte
  // above 59 is split into pieces of at most 60 bones. False (and empty) when a buffer cannot be
  // made or filled.
  Bool create(const MeshGeometry &geo, UInt components, Bool optimize, Bool compress);
  Bool copy(const MeshRender &src);

  // Offset of the first of the components in the layout, -1 when absent (packed, the tangent and
  // the binormal share the tangent slot).
  Int vertexOffset(UInt component) const;
  Bool box(Box &out);
  void scaleTexCoords(const Vec2 &scale, Byte channel);
  void scaleMove(const Vec &scale, const Vec &move);
  // After a file load: signed packed bytes made unsigned, split bone bytes made local.
  void upgradeLoaded();
  void setBuffers() const;
  // Both buffers into a system-memory mesh of 32-bit indexes, each face's attribute its piece.
  // False (mesh emptied) when a buffer cannot be read.
  Bool toSystemMesh(GPU::SystemMesh &mesh);
  // Reordered for the vertex cache, pieces kept apart.
  Bool optimize();
  // Draws the bound render: whole, or piece by piece with each piece's bone matrices.
  void drawAll() const;

 private:
  Bool fill(const MeshGeometry &geo);
  Bool createSplit(const MeshGeometry &geo, UInt components, Bool compress);
};

} // namespace KV
