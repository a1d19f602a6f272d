// Vertex and index buffers, declarations by component flags, packed normals.
// Sections: layouts, VertexBuffer, IndexBuffer, VertexDecl and VertexDecls, packed normals.
#include "graphics/VertexBuffer.h"
#include "graphics/Display.h"
#include "math/Scalar.h"
#include "misc/File.h"

#include <climits>
#include <cstring>

namespace KV {

// --- layouts ---

namespace {

// One row of the layout table. The table's order fixes the offsets, so moving a row changes where
// code that fills or reads vertices finds its data.
struct Component {
  UInt flag;
  GPU::DeclType plain, packed; // uncompressed and compressed forms
  GPU::DeclUsage usage;
  Int usageIndex;
};
// In vertex order. Compressed, the tangent and binormal share one slot (below).
const Component Components[] = {
    {VTX_POS, GPU::DECL_FLOAT3, GPU::DECL_FLOAT3, GPU::USAGE_POSITION, 0},
    {VTX_NRM, GPU::DECL_FLOAT3, GPU::DECL_UBYTE4N, GPU::USAGE_NORMAL, 0},
    {VTX_TAN, GPU::DECL_FLOAT3, GPU::DECL_UBYTE4N, GPU::USAGE_TANGENT, 0},
    {VTX_BIN, GPU::DECL_FLOAT3, GPU::DECL_UBYTE4N, GPU::USAGE_BINORMAL, 0},
    {VTX_HLP, GPU::DECL_FLOAT3, GPU::DECL_FLOAT3, GPU::USAGE_POSITION, 1},
    {VTX_TEX0, GPU::DECL_FLOAT2, GPU::DECL_FLOAT2, GPU::USAGE_TEXCOORD, 0},
    {VTX_TEX1, GPU::DECL_FLOAT2, GPU::DECL_FLOAT2, GPU::USAGE_TEXCOORD, 1},
    {VTX_TEX2, GPU::DECL_FLOAT2, GPU::DECL_FLOAT2, GPU::USAGE_TEXCOORD, 2},
    {VTX_MATRIX, GPU::DECL_UBYTE4, GPU::DECL_UBYTE4, GPU::USAGE_BLENDINDICES, 0},
    {VTX_BLEND, GPU::DECL_FLOAT1, GPU::DECL_FLOAT1, GPU::USAGE_BLENDWEIGHT, 0},
    {VTX_SIZE, GPU::DECL_FLOAT1, GPU::DECL_FLOAT1, GPU::USAGE_PSIZE, 0},
    {VTX_MATERIAL, GPU::DECL_UBYTE4N, GPU::DECL_UBYTE4N, GPU::USAGE_COLOR, 0},
    {VTX_COLOR, GPU::DECL_UBYTE4N, GPU::DECL_UBYTE4N, GPU::USAGE_COLOR, 1},
};

// The default case covers the four-byte types in the table.
Int TypeSize(GPU::DeclType t) {
  switch (t) {
    case GPU::DECL_FLOAT1: return 4;
    case GPU::DECL_FLOAT2: return 8;
    case GPU::DECL_FLOAT3: return 12;
    case GPU::DECL_FLOAT4: return 16;
    default: return 4;
  }
}

// The elements of the flags' layout into out (null: only counted); returns the vertex size.
Int Layout(UInt flags, Bool compressed, GPU::VertexElement *out, Int &count) {
  // Offsets add up over the components present. Position, normal and one texture coordinate take
  // 12 + 12 + 8 = 32 bytes, or 12 + 4 + 8 = 24 compressed.
  Int offset = 0;
  count = 0;
  for (const Component &c : Components) {
    Bool present = (flags & c.flag) != 0;
    // Either flag brings in the shared slot, so tangent and binormal together take 4 bytes instead
    // of 24. The slot is declared as the tangent.
    if (compressed && c.flag == VTX_TAN) present = (flags & (VTX_TAN | VTX_BIN)) != 0;
    if (compressed && c.flag == VTX_BIN) present = false;
    if (!present) continue;
    GPU::DeclType type = compressed ? c.packed : c.plain;
    if (out) out[count] = {offset, type, c.usage, c.usageIndex, 0};
    count++;
    offset += TypeSize(type);
  }
  return offset;
}

// Byte count of count elements of size bytes, -1 when negative or past Int.
Int ByteCount(Int size, Int count) {
  if (size < 0 || count < 0) return -1;
  // Multiplied in the wider type so that the overflow can be seen: 65536 * 32768 is one more than
  // INT_MAX and gives -1.
  Long n = Long(size) * count;
  return n > INT_MAX ? -1 : Int(n);
}

// Writing discards the old contents, so a caller using LOCK_WRITE must fill the whole buffer; a
// partial update needs the read-write mode.
GPU::LockMode DeviceLock(Int mode) {
  return mode == LOCK_WRITE ? GPU::LOCK_DISCARD : mode == LOCK_READ ? GPU::LOCK_READ : GPU::LOCK_READWRITE;
}

} // namespace

// --- the buffers ---

Byte *GpuBuffer::lock(Int mode) {
  if (!buffer) return data;
  // Locks don't nest. A second lock ends the first, after which the earlier pointer must not be
  // used, and one unlock ends it all.
  if (data) unlock();
  {
    DisplayLockScope lock;
    data = D3DDevice ? D3DDevice->lockBuffer(buffer, DeviceLock(mode)) : nullptr;
  }
  lockMode = data ? Byte(mode) : Byte(LOCK_READ_WRITE);
  return data;
}

// Does nothing to the device unless a lock is held, so callers may run it after a failed lock.
// Without a device it only clears the fields.
void GpuBuffer::unlock() {
  if (data && buffer) {
    DisplayLockScope lock;
    if (D3DDevice) D3DDevice->unlockBuffer(buffer);
  }
  data = nullptr;
  lockMode = LOCK_READ_WRITE;
}

void GpuBuffer::release() {
  // A locked buffer is unlocked before it goes back to the device.
  unlock();
  if (buffer) {
    DisplayLockScope lock;
    if (D3DDevice) D3DDevice->releaseBuffer(buffer);
  }
  buffer = nullptr;
  dynamic = false;
}

// Both buffers must hold at least the given number of bytes and must differ, as locking one buffer
// twice would end the first lock. On failure the destination is released but its counts stay,
// which is why the callers follow with del.
Bool GpuBuffer::copyBytes(GpuBuffer &src, Int bytes) {
  if (!buffer) return true;
  const Byte *from = src.lock(LOCK_READ);
  Byte *to = from ? lock(LOCK_WRITE) : nullptr;
  if (to) std::memcpy(to, from, size_t(bytes));
  unlock();
  src.unlock();
  if (!to) release(); // a copy whose bytes could not be moved is no copy
  return to != nullptr;
}

Bool GpuBuffer::saveBytes(File &f, Int bytes) {
  // Without a buffer, only an empty one counts as saved; the header has already promised the
  // bytes.
  if (!buffer) return bytes == 0;
  const Byte *from = lock(LOCK_READ);
  if (!from) return false;
  Bool ok = f.put(from, bytes);
  unlock();
  return ok;
}

Bool GpuBuffer::loadBytes(File &f, Int bytes) {
  if (!buffer) return true;
  Byte *to = lock(LOCK_WRITE);
  Bool ok = to && f.get(to, bytes);
  unlock();
  // The lock discarded the old contents, so after a short read nothing useful is left to keep.
  if (!ok) release();
  return ok;
}

Int VertexBuffer::vertexSize(UInt flags, Bool compressed) {
  Int count;
  return Layout(flags, compressed, nullptr, count);
}

// The old contents go first, so a failure leaves the buffer empty. Zero bytes succeed without a
// device buffer, even with no device. The size and count are set only once everything has worked.
Bool VertexBuffer::create(Int size, Int count, Bool dyn) {
  del();
  Int n = ByteCount(size, count);
  if (n < 0) return false;
  if (n > 0) {
    DisplayLockScope lock;
    if (!D3DDevice) return false;
    buffer = D3DDevice->createVertexBuffer(n, dyn);
    if (!buffer) return false;
  }
  dynamic = dyn;
  vtxSize = size;
  vtxNum = count;
  return true;
}

// Treats the bytes as vertices of size 1, so vtxNum holds the byte count.
Bool VertexBuffer::createTry(Int bytes, Bool dyn) { return create(1, bytes, dyn); }

Bool VertexBuffer::createTry(Int count, UInt flags, Bool compressed, Bool dyn) {
  return create(vertexSize(flags, compressed), count, dyn);
}

void VertexBuffer::del() {
  release();
  vtxSize = vtxNum = 0;
}

Bool VertexBuffer::copy(VertexBuffer &src, Bool dyn) {
  // create would delete the source's contents before they could be copied.
  if (&src == this) return true;
  if (!create(src.vtxSize, src.vtxNum, dyn)) return false;
  if (copyBytes(src, bytes())) return true;
  del();
  return false;
}

// Writes the version, vertex size and count, then the raw bytes; load reads them in this order.
Bool VertexBuffer::save(File &f) {
  f.putVarUInt(0);
  f.putUInt(UInt(vtxSize));
  f.putUInt(UInt(vtxNum));
  return saveBytes(f, bytes());
}

Bool VertexBuffer::load(File &f) {
  del();
  UInt version, size, count;
  if (!f.getVarUInt(version) || version != 0) return false;
  // Larger values would turn negative when converted to Int.
  if (!f.get(&size, 4) || !f.get(&count, 4) || size > INT_MAX || count > INT_MAX) return false;
  Int n = ByteCount(Int(size), Int(count));
  // Compared with what is left in the file before anything is allocated, so a damaged count can't
  // ask for a huge buffer. Size 32 and count 1000 need 32000 bytes.
  if (n < 0 || n > f.left()) return false;
  if (!create(Int(size), Int(count), false)) return false;
  if (loadBytes(f, n)) return true;
  del();
  return false;
}

Bool IndexBuffer::create(Int count, Bool b16, Bool dyn) {
  del();
  // Three indices take 6 bytes at 16 bits and 12 at 32.
  Int n = ByteCount(b16 ? 2 : 4, count);
  if (n < 0) return false;
  if (n > 0) {
    DisplayLockScope lock;
    if (!D3DDevice) return false;
    buffer = D3DDevice->createIndexBuffer(n, b16, dyn);
    if (!buffer) return false;
  }
  dynamic = dyn;
  bit16 = b16;
  idxNum = count;
  return true;
}

void IndexBuffer::del() {
  release();
  // An empty buffer counts as 16-bit.
  bit16 = true;
  idxNum = 0;
}

Bool IndexBuffer::copy(IndexBuffer &src, Bool dyn) {
  if (&src == this) return true;
  if (!create(src.idxNum, src.bit16, dyn)) return false;
  if (copyBytes(src, bytes())) return true;
  del();
  return false;
}

Bool IndexBuffer::save(File &f) {
  f.putVarUInt(0);
  f.putByte(bit16 ? 1 : 0);
  f.putUInt(UInt(idxNum));
  return saveBytes(f, bytes());
}

Bool IndexBuffer::load(File &f) {
  del();
  UInt version, count;
  Byte b16;
  if (!f.getVarUInt(version) || version != 0) return false;
  if (!f.get(&b16, 1) || !f.get(&count, 4) || count > INT_MAX) return false;
  Int n = ByteCount(b16 ? 2 : 4, Int(count));
  if (n < 0 || n > f.left()) return false;
  // Any nonzero byte means 16-bit indices, though save writes 1.
  if (!create(Int(count), b16 != 0, false)) return false;
  if (loadBytes(f, n)) return true;
  del();
  return false;
}

// --- VertexDecl and VertexDecls ---

Bool VertexDecl::create(const GPU::VertexElement *list, Int count) {
  del();
  if (count < 0 || count > VERTEX_DECL_MAX || (count && !list)) return false;
  DisplayLockScope lock;
  if (!D3DDevice) return false;
  decl = D3DDevice->createVertexDecl(list, count);
  if (!decl) return false;
  // Keeps its own copy, so the caller's list may be temporary, and GetDeclElements can answer
  // without the device.
  for (Int i = 0; i < count; i++) elements[i] = list[i];
  elementCount = count;
  return true;
}

Bool VertexDecl::create(UInt flags, Bool compressed) {
  GPU::VertexElement list[VERTEX_DECL_MAX];
  Int count;
  Layout(flags, compressed, list, count);
  return create(list, count);
}

void VertexDecl::del() {
  if (decl) {
    DisplayLockScope lock;
    if (D3DDevice) {
      // Unbound first if it is the current one, otherwise the state cache would go on naming a
      // released declaration.
      if (Display.stateCache.vertexDecl == decl) SetVertexDecl(nullptr);
      D3DDevice->releaseVertexDecl(decl);
    }
  }
  decl = nullptr;
  elementCount = 0;
}

// out needs room for elementCount entries, at most VERTEX_DECL_MAX. On failure count is 0.
Bool GetDeclElements(const VertexDecl *decl, GPU::VertexElement *out, Int &count) {
  count = 0;
  if (!decl || !decl->decl || !out) return false;
  for (Int i = 0; i < decl->elementCount; i++) out[i] = decl->elements[i];
  count = decl->elementCount;
  return true;
}

// Orders by flags, then uncompressed before compressed. Only keys equal in both fields compare as
// 0, so the two forms of one layout stay separate entries.
Int CompareVertexDeclKey(const VertexDeclKey &a, const VertexDeclKey &b) {
  if (a.flags != b.flags) return a.flags < b.flags ? -1 : 1;
  if (a.compressed != b.compressed) return a.compressed ? 1 : -1;
  return 0;
}

static Bool CreateVertexDecl(VertexDecl &decl, const VertexDeclKey &key, Ptr) {
  return decl.create(key.flags, key.compressed);
}

VertexDeclMap::VertexDeclMap() : Map(CreateVertexDecl) { mode = MAP_NULL; }

VertexDecl *VertexDeclMap::get(UInt flags, Bool compressed) {
  // Creating a declaration takes the display lock while the map is locked, so the order is map,
  // then display. A thread waiting for the map with the display lock held could deadlock against
  // that, hence the step out, which lasts only until the map is locked. A caller that already owns
  // the map lock doesn't wait.
  if (threadLock.ownedByCaller()) {
    lock();
  } else {
    DisplayLockStepOut out;
    lock();
  }
  VertexDeclKey key = {compressed, flags};
  VertexDecl *decl = Map::get(key);
  unlock();
  return decl;
}

VertexDeclMap VertexDecls;

// --- packed normals ---

namespace {

Byte PackU8(Flt v) {
  // -1 gives 0, 0 gives 127 and 1 gives 255. The factor just under 127.5 keeps 0 off the rounding
  // tie, and the clamp takes in components slightly outside -1..1.
  Int b = Round((v + 1) * 127.49999f);
  return Byte(b < 0 ? 0 : b > 255 ? 255 : b);
}
Flt UnpackU8(Int b) { return b * (2.0f / 255) - 1; }

// Shifts the range by 128, so 0 becomes -128, 128 becomes 0 and 255 becomes 127; ToU8 reverses it
// exactly.
NormalS8 ToS8(const NormalU8 &n) {
  return {SByte(Int(n.x) - 128), SByte(Int(n.y) - 128), SByte(Int(n.z) - 128), SByte(Int(n.w) - 128)};
}
NormalU8 ToU8(const NormalS8 &n) {
  return {Byte(Int(n.x) + 128), Byte(Int(n.y) + 128), Byte(Int(n.z) + 128), Byte(Int(n.w) + 128)};
}

// The second vector of the rebuilding decoders; positive tells the sign of the fourth byte.
void Rebuild(const Vec &vector, Bool positive, Vec *second, const Vec *g) {
  if (!second) return;
  // With g, the cross product gives the remaining axis and the stored sign its direction. Without
  // g, the result is merely some perpendicular, and the sign plays no part.
  if (g)
    *second = Cross(*g, vector) * (positive ? 1.0f : -1.0f);
  else
    *second = PerpNormalized(vector);
}

} // namespace

NormalU8 EncodeNormalU8(const Vec &v) { return {PackU8(v.x), PackU8(v.y), PackU8(v.z), 128}; }
NormalS8 EncodeNormalS8(const Vec &v) { return ToS8(EncodeNormalU8(v)); } // w 128 -> 0

// Normalizing takes out the error of packing: a component of 0 is stored as 127 and unpacks to
// about -0.004.
Vec DecodeNormalU8(const NormalU8 &n) { return Normalize(Vec(UnpackU8(n.x), UnpackU8(n.y), UnpackU8(n.z))); }
Vec DecodeNormalS8(const NormalS8 &n) { return DecodeNormalU8(ToU8(n)); }

// Encodes v if given, else the cross product of a and b. With neither, the bytes are the middle
// value, which becomes 0 in the signed form.
NormalU8 EncodeNormalTangentU8(const Vec *v, const Vec *a, const Vec *b) {
  Vec t;
  if (v)
    t = *v;
  else if (a && b)
    t = Cross(*a, *b);
  else
    return {128, 128, 128, 128};
  NormalU8 n = EncodeNormalU8(t);
  // 0 only if all three vectors are given and a x b points away from v. With a along x and b along
  // y the cross product is +z, so v = -z gives 0 and v = +z gives 255.
  n.w = v && a && b && Dot(Cross(*a, *b), *v) < 0 ? 0 : 255;
  return n;
}
NormalS8 EncodeNormalTangentS8(const Vec *v, const Vec *a, const Vec *b) {
  if (!v && !(a && b)) return {0, 0, 0, 0};
  return ToS8(EncodeNormalTangentU8(v, a, b)); // w 255 -> 127, 0 -> -128
}

void DecodeNormalTangentU8(const NormalU8 &n, Vec &vector, Vec *second, const Vec *g) {
  vector = DecodeNormalU8(n);
  // The top bit alone carries the sign: 255 is positive, 0 negative.
  Rebuild(vector, (n.w & 0x80) != 0, second, g);
}
void DecodeNormalTangentS8(const NormalS8 &n, Vec &vector, Vec *second, const Vec *g) {
  vector = DecodeNormalS8(n);
  // The same test as the top bit in the unsigned form, since the shift by 128 turns 255 into 127
  // and 0 into -128.
  Rebuild(vector, n.w >= 0, second, g);
}

} // namespace KV
