// Vertex and index buffers of meshes and of the drawing batch, vertex declarations and the shared
// map of declarations by component flags, and unit vectors packed into four bytes.
// Sections: component flags, the buffers, VertexDecl and VertexDecls, packed normals.
//
// Every device call is made under DisplayLock, taken here; without a device creation fails and
// unlocking or deleting only forgets the pointers. A buffer record itself is not locked: one thread
// uses it at a time. Static buffers keep a CPU copy in the device layer, so they lock for reading
// and outlive a reset; dynamic ones are released and re-created by their owners around a reset.
#pragma once
#include "math/Vec.h"
#include "misc/Map.h"
#include "misc/Types.h"
#include "port/gpu/Device.h"

namespace KV {

class File;

// --- component flags ---

// The meshes' component-flag word: vertex, edge, triangle and quad arrays of the editable
// geometry; declarations and vertex sizes lay the vertex components out in the order of
// VertexDecl::create.
enum MeshComponent : UInt {
  VTX_POS = 0x1,
  VTX_NRM = 0x2,
  VTX_TAN = 0x4,
  VTX_BIN = 0x8,
  VTX_TEX0 = 0x10,
  VTX_TEX1 = 0x20,
  VTX_MATRIX = 0x40, // blend indices
  VTX_BLEND = 0x80,  // blend weight
  VTX_SIZE = 0x100,  // point size
  VTX_DUP = 0x200,
  EDGE_IND = 0x400,
  EDGE_ADJ_FACE = 0x800,
  EDGE_NRM = 0x1000,
  EDGE_FLAG = 0x2000,
  EDGE_ID = 0x4000,
  TRI_IND = 0x8000,
  TRI_ADJ_FACE = 0x10000,
  TRI_ADJ_EDGE = 0x20000,
  TRI_NRM = 0x40000,
  TRI_FLAG = 0x80000,
  TRI_ID = 0x100000,
  QUAD_IND = 0x200000,
  QUAD_ADJ_FACE = 0x400000,
  QUAD_ADJ_EDGE = 0x800000,
  QUAD_NRM = 0x1000000,
  QUAD_FLAG = 0x2000000,
  QUAD_ID = 0x4000000,
  VTX_MATERIAL = 0x8000000, // material weights, colour 0
  VTX_HLP = 0x10000000,     // second position
  VTX_COLOR = 0x20000000,   // colour 1
  VTX_FLAG = 0x40000000,
  VTX_TEX2 = 0x80000000,

  VTX_ALL = 0xF80003FF,
  EDGE_ALL = 0x7C00,
  TRI_ALL = 0x1F8000,
  QUAD_ALL = 0x7E00000,
  GEOM_REQUIRED = VTX_POS | EDGE_IND | TRI_IND | QUAD_IND,
  // Derived data (the duplicate map and adjacency): merging and face extraction never carry it.
  GEOM_DERIVED = 0xC30A00,
  GEOM_ADJACENCY = EDGE_ADJ_FACE | TRI_ADJ_FACE | TRI_ADJ_EDGE | QUAD_ADJ_FACE | QUAD_ADJ_EDGE,
};

// Lock modes of both buffers.
enum BufferLock : Byte { LOCK_READ_WRITE = 0, LOCK_READ = 1, LOCK_WRITE = 2 };

// --- the buffers ---

// What both buffer kinds share: the device buffer and its lock.
struct GpuBuffer {
  Bool dynamic = false;
  Byte lockMode = LOCK_READ_WRITE;
  Byte *data = nullptr; // while locked
  GPU::Buffer *buffer = nullptr;

  GpuBuffer() = default;
  GpuBuffer(const GpuBuffer &) = delete;
  GpuBuffer &operator=(const GpuBuffer &) = delete;

  // The whole buffer in a BufferLock mode (unlocking first); without a buffer the current pointer.
  Byte *lock(Int mode);
  void unlock();
  Bool is() const { return buffer != nullptr; }

 protected:
  void release(); // unlocks and releases the device buffer
  // bytes from src into this freshly created buffer; false (and this released) when a lock fails.
  Bool copyBytes(GpuBuffer &src, Int bytes);
  Bool saveBytes(File &f, Int bytes); // after the header
  Bool loadBytes(File &f, Int bytes); // into this freshly created static buffer
};

struct VertexBuffer : GpuBuffer {
  Int vtxSize = 0, vtxNum = 0; // bytes per vertex, vertices

  ~VertexBuffer() { del(); }

  // Bytes of one vertex of the component flags.
  static Int vertexSize(UInt flags, Bool compressed);

  Bool createTry(Int bytes, Bool dynamic); // a raw buffer: vertex size 1, bytes vertices
  Bool create(Int vtxSize, Int count, Bool dynamic);
  Bool createTry(Int count, UInt flags, Bool compressed, Bool dynamic); // vertex size from the flags
  void del();
  Bool copy(VertexBuffer &src, Bool dynamic);
  Bool save(File &f);
  Bool load(File &f);

  Int bytes() const { return vtxSize * vtxNum; }
};

struct IndexBuffer : GpuBuffer {
  Bool bit16 = true;
  Int idxNum = 0;

  ~IndexBuffer() { del(); }

  Bool create(Int count, Bool bit16, Bool dynamic);
  void del();
  Bool copy(IndexBuffer &src, Bool dynamic);
  Bool save(File &f);
  Bool load(File &f);

  Int indexSize() const { return bit16 ? 2 : 4; }
  Int bytes() const { return idxNum * indexSize(); }
};

// --- VertexDecl and VertexDecls ---

constexpr Int VERTEX_DECL_MAX = 16; // elements of one declaration

struct VertexDecl {
  GPU::VertexDecl *decl = nullptr;
  GPU::VertexElement elements[VERTEX_DECL_MAX] = {};
  Int elementCount = 0;

  VertexDecl() = default;
  VertexDecl(const VertexDecl &) = delete;
  VertexDecl &operator=(const VertexDecl &) = delete;
  ~VertexDecl() { del(); }

  // The layout of the component flags (see the table in VertexBuffer.cpp).
  Bool create(UInt flags, Bool compressed);
  Bool create(const GPU::VertexElement *elements, Int count);
  void del();
  Bool is() const { return decl != nullptr; }
};

// The elements of a declaration into out (VERTEX_DECL_MAX of room); false for null or none.
Bool GetDeclElements(const VertexDecl *decl, GPU::VertexElement *out, Int &count);

struct VertexDeclKey {
  Bool compressed;
  UInt flags;
};
Int CompareVertexDeclKey(const VertexDeclKey &a, const VertexDeclKey &b); // by flags, then compressed

// One declaration per component-flag word, made on first use; null while one cannot be made.
// The map's lock comes before DisplayLock: get leaves DisplayLock while it waits for the map.
struct VertexDeclMap : Map<VertexDeclKey, VertexDecl, CompareVertexDeclKey> {
  VertexDeclMap();
  using Map::get;
  VertexDecl *get(UInt flags, Bool compressed);
};
extern VertexDeclMap VertexDecls;

// --- packed normals ---

// Unit vectors as bytes: unsigned (v + 1) * 127.5, signed the same minus 128; w is the fourth byte.
struct NormalU8 {
  Byte x, y, z, w;
};
struct NormalS8 {
  SByte x, y, z, w;
};

NormalU8 EncodeNormalU8(const Vec &v);
NormalS8 EncodeNormalS8(const Vec &v);
Vec DecodeNormalU8(const NormalU8 &n); // normalised
Vec DecodeNormalS8(const NormalS8 &n);
// The vector v, or cross(a, b) when v is null; w holds the sign of dot(cross(a, b), v) when all
// three are given (w 255 / 127 for +, 0 / -128 for -).
NormalU8 EncodeNormalTangentU8(const Vec *v, const Vec *a, const Vec *b);
NormalS8 EncodeNormalTangentS8(const Vec *v, const Vec *a, const Vec *b);
// Unpacks the vector; when second is wanted it is cross(*g, vector) signed by w, or without g any
// vector perpendicular to the unpacked one.
void DecodeNormalTangentU8(const NormalU8 &n, Vec &vector, Vec *second = nullptr, const Vec *g = nullptr);
void DecodeNormalTangentS8(const NormalS8 &n, Vec &vector, Vec *second = nullptr, const Vec *g = nullptr);

} // namespace KV
