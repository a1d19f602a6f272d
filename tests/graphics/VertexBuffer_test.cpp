// Vertex and index buffers over the recording device: file form, creation and locking, copies,
// declarations by component flags, and packed normals.
#include "graphics/VertexBuffer.h"
#include "misc/File.h"

#include "DisplayFixture.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KV;
using namespace KV::Test;
using GPU::RecordingDevice;

namespace {

// Rewinds first, because a file just written stands at its end, and reads the whole content; the
// position is left at the end again.
Bytes Written(File &f) {
  f.pos(0);
  Bytes out(size_t(f.size()));
  f.get(out.data(), Int(out.size()));
  return out;
}

// Buffers local to a test body are destroyed before TearDown runs, so the live counts show leaks.
// The shared declarations in VertexDecls outlive the body and must be deleted before the counts
// are checked.
class Buffers : public RecordedDisplay {
 protected:
  void TearDown() override {
    VertexDecls.del();
    EXPECT_EQ(device.buffersLive, 0);
    EXPECT_EQ(device.declsLive, 0);
    RecordedDisplay::TearDown();
  }
};

// --- file form ---

TEST_F(Buffers, VertexBufferSavesLoadsAndMatchesTheHandMadeBytes) {
  VertexBuffer vb;
  ASSERT_TRUE(vb.create(4, 2, false));
  Byte *p = vb.lock(LOCK_WRITE);
  ASSERT_NE(p, nullptr);
  for (Int i = 0; i < 8; i++) p[i] = Byte(0xA0 + i);
  vb.unlock();

  File f;
  f.writeMemory();
  EXPECT_TRUE(vb.save(f));
  const Bytes fixture = {0x00,                    // version, variable-length
                         4, 0, 0, 0, 2, 0, 0, 0,  // vertex size, vertex count
                         0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
  EXPECT_EQ(Written(f), fixture);

  // Loads the hand-made bytes, not the saved file, so a mistake made the same way in save and load
  // can't cancel out.
  File in(fixture.data(), Long(fixture.size()));
  VertexBuffer loaded;
  ASSERT_TRUE(loaded.load(in));
  EXPECT_EQ(loaded.vtxSize, 4);
  EXPECT_EQ(loaded.vtxNum, 2);
  // The file has no field for dynamic; a loaded buffer is static.
  EXPECT_FALSE(loaded.dynamic);
  const Byte *q = loaded.lock(LOCK_READ);
  ASSERT_NE(q, nullptr);
  // The data starts at byte 9, after one version byte and two 4-byte numbers.
  EXPECT_EQ(Bytes(q, q + 8), Bytes(fixture.begin() + 9, fixture.end()));
  loaded.unlock();
}

TEST_F(Buffers, IndexBufferSavesLoadsBothWidths) {
  struct Case {
    Bool bit16;
    Bytes bytes;
  };
  // The layout is a version byte, a flag that is 1 for 16-bit indices, a 4-byte count, then the
  // indices, low byte first. The first case holds 1, 2 and 0xFFFF in 12 bytes; the second holds 1
  // and 0x12345678 in 14.
  const Case cases[] = {
      {true, {0x00, 0x01, 3, 0, 0, 0, 1, 0, 2, 0, 0xFF, 0xFF}},
      {false, {0x00, 0x00, 2, 0, 0, 0, 1, 0, 0, 0, 0x78, 0x56, 0x34, 0x12}},
  };
  for (const Case &c : cases) {
    File in(c.bytes.data(), Long(c.bytes.size()));
    IndexBuffer ib;
    ASSERT_TRUE(ib.load(in)) << c.bit16;
    EXPECT_EQ(ib.bit16, c.bit16);
    EXPECT_EQ(ib.idxNum, c.bit16 ? 3 : 2);
    File out;
    out.writeMemory();
    EXPECT_TRUE(ib.save(out));
    EXPECT_EQ(Written(out), c.bytes) << c.bit16;
  }
}

TEST_F(Buffers, BadFilesAreRefusedAndLeaveTheBufferEmpty) {
  const Bytes vertexCases[] = {
      {0x01, 4, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4}, // version 1
      {0x00, 4, 0, 0, 0, 2, 0, 0, 0, 1, 2, 3, 4}, // bytes cut short
      {0x00, 4, 0, 0, 0},                         // header cut short
      {0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F}, // size overflows
      {},
  };
  for (const Bytes &bytes : vertexCases) {
    VertexBuffer vb;
    // Start from a working buffer, so the checks show that a failed load also drops the old
    // contents.
    ASSERT_TRUE(vb.create(4, 1, false));
    File in(bytes.data(), Long(bytes.size()));
    EXPECT_FALSE(vb.load(in)) << bytes.size();
    EXPECT_FALSE(vb.is());
    EXPECT_EQ(vb.vtxNum, 0);
  }
  // The last count, 0xFFFFFFFF, is -1 as a signed 32-bit number and has no index bytes behind it.
  const Bytes indexCases[] = {
      {0x01, 0x01, 1, 0, 0, 0, 7, 0}, // version 1
      {0x00, 0x00, 1, 0, 0, 0, 7, 0}, // 32-bit index cut short
      {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF},
  };
  for (const Bytes &bytes : indexCases) {
    IndexBuffer ib;
    File in(bytes.data(), Long(bytes.size()));
    EXPECT_FALSE(ib.load(in)) << bytes.size();
    EXPECT_FALSE(ib.is());
    EXPECT_EQ(ib.idxNum, 0);
  }
  EXPECT_EQ(device.buffersLive, 0);
}

TEST_F(Buffers, ZeroVertexBufferIsEmptyAndSavesOnlyItsHeader) {
  VertexBuffer vb;
  // Zero vertices is a success, not an error, but no device buffer is made: is() is false and lock
  // gives null, while the vertex size is still kept and survives the round trip.
  ASSERT_TRUE(vb.create(12, 0, false));
  EXPECT_FALSE(vb.is());
  EXPECT_EQ(vb.lock(LOCK_READ), nullptr);
  File f;
  f.writeMemory();
  EXPECT_TRUE(vb.save(f));
  const Bytes header = {0x00, 12, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Written(f), header);
  f.pos(0);
  VertexBuffer loaded;
  EXPECT_TRUE(loaded.load(f));
  EXPECT_EQ(loaded.vtxSize, 12);
  EXPECT_EQ(loaded.vtxNum, 0);
  EXPECT_EQ(device.buffersLive, 0);
}

TEST_F(Buffers, SaveWhoseLockFailsReportsIt) {
  VertexBuffer vb;
  ASSERT_TRUE(vb.create(4, 1, false));
  // The header is written before the lock is tried, so a failed save leaves 9 bytes behind.
  // Callers must go by the return value, not by whether the file has content.
  device.locksFail = true;
  File f;
  f.writeMemory();
  EXPECT_FALSE(vb.save(f));
  EXPECT_EQ(f.size(), 9); // the header only
}

// --- creation, locking, copies ---

TEST_F(Buffers, CreationNeedsADeviceAndLocksAreModal) {
  VertexBuffer vb;
  IndexBuffer ib;
  ASSERT_TRUE(vb.create(16, 10, true));
  ASSERT_TRUE(ib.create(8192, true, true));
  EXPECT_EQ(vb.bytes(), 160);
  EXPECT_EQ(ib.bytes(), 16384);
  EXPECT_TRUE(vb.dynamic);

  // Forget the calls made by creation, so that the counts below cover just these locks.
  device.clearCalls();
  ASSERT_NE(vb.lock(LOCK_WRITE), nullptr);
  EXPECT_EQ(vb.lockMode, LOCK_WRITE);
  ASSERT_NE(vb.lock(LOCK_READ), nullptr); // a second lock unlocks the first
  EXPECT_EQ(vb.lockMode, LOCK_READ);
  vb.unlock();
  EXPECT_EQ(vb.data, nullptr);
  auto locks = device.callsOf(RecordingDevice::CALL_LOCK);
  ASSERT_EQ(locks.size(), 2u);
  // A write lock on a dynamic buffer reaches the device as a discard, so the old contents can't be
  // relied on and the caller must fill in whatever it needs.
  EXPECT_EQ(locks[0].a, GPU::LOCK_DISCARD);
  EXPECT_EQ(locks[1].a, GPU::LOCK_READ);
  // One unlock comes from the second lock and one from the explicit call.
  EXPECT_EQ(device.callsOf(RecordingDevice::CALL_UNLOCK).size(), 2u);

  // The first argument is the vertex count and the second the component flags. Flags 0x3 give 12
  // bytes of position and 4 of packed normal, 16 in all; unpacked they would take 24.
  ASSERT_TRUE(vb.createTry(0x13, 0x3, true, false)); // position and packed normal
  EXPECT_EQ(vb.vtxSize, 16);
  EXPECT_EQ(vb.vtxNum, 0x13);

  device.buffersFail = true;
  // The buffer held a valid 16-byte layout until now; a failed create leaves it empty instead of
  // keeping the old one.
  EXPECT_FALSE(vb.create(4, 4, false));
  EXPECT_FALSE(vb.is());
  device.buffersFail = false;
  EXPECT_FALSE(vb.create(-1, 4, false));
  // 0x10000 * 0x10000 is 2^32, which wraps to 0 in 32 bits, so the size has to be checked in wider
  // arithmetic or it would pass for an empty buffer.
  EXPECT_FALSE(vb.create(0x10000, 0x10000, false)); // past 2 GiB

  ASSERT_TRUE(vb.create(4, 4, false));
  vb.lock(LOCK_WRITE);
  // Release the index buffer while the device is still set. Without one, del would just forget it
  // and the live count in TearDown would not reach zero.
  ib.del();
  D3DDevice = nullptr; // without a device unlock and del only forget
  vb.unlock();
  EXPECT_EQ(vb.data, nullptr);
  VertexBuffer other;
  EXPECT_FALSE(other.create(4, 4, false));
  EXPECT_FALSE(ib.create(4, true, false));
  // The vertex buffer kept its device buffer through the unlock above, so with the device back del
  // can really release it.
  D3DDevice = &device;
  vb.del();
}

TEST_F(Buffers, CopyDuplicatesTheBytes) {
  VertexBuffer src;
  ASSERT_TRUE(src.create(2, 3, false));
  Byte *p = src.lock(LOCK_WRITE);
  for (Int i = 0; i < 6; i++) p[i] = Byte(i * 7);
  src.unlock();
  VertexBuffer dst;
  ASSERT_TRUE(dst.copy(src, true));
  EXPECT_TRUE(dst.dynamic);
  EXPECT_EQ(dst.vtxSize, 2);
  EXPECT_EQ(dst.vtxNum, 3);
  const Byte *q = dst.lock(LOCK_READ);
  EXPECT_EQ(Bytes(q, q + 6), (Bytes{0, 7, 14, 21, 28, 35}));
  dst.unlock();
  // The dynamic argument is ignored as well: the buffer stays dynamic although false is passed.
  EXPECT_TRUE(dst.copy(dst, false)); // onto itself: nothing happens
  EXPECT_TRUE(dst.dynamic);

  // The indices are never filled in, so width and count are compared but not the contents.
  IndexBuffer isrc, idst;
  ASSERT_TRUE(isrc.create(2, false, false));
  ASSERT_TRUE(idst.copy(isrc, false));
  EXPECT_FALSE(idst.bit16);
  EXPECT_EQ(idst.idxNum, 2);

  // Both targets hold good copies at this point and must lose them, so that a half-made copy can't
  // be taken for a valid one.
  device.locksFail = true; // a copy whose bytes could not be moved is no copy
  EXPECT_FALSE(dst.copy(src, false));
  EXPECT_FALSE(dst.is());
  EXPECT_FALSE(idst.copy(isrc, false));
  EXPECT_FALSE(idst.is());
}

// --- declarations ---

TEST_F(Buffers, VertexSizesFollowTheComponentTable) {
  struct Case {
    UInt flags;
    Int plain, packed;
  };
  // Unpacked, each of the four lowest flags costs 12 bytes. Packed, the normal takes 4 and tangent
  // and binormal share another 4, so 0xF is 4 * 12 = 48 against 12 + 4 + 4 = 20. With all bits set
  // the same saving of 28 gives 104 - 28 = 76; bits that stand for no component add nothing.
  const Case cases[] = {
      {0x0, 0, 0},
      {0x1, 12, 12},
      {0x3, 24, 16},
      {0x7, 36, 20},
      {0xF, 48, 20},
      {0x9, 24, 16}, // a binormal alone still takes the packed tangent slot
      {0xC3, 32, 24},
      {0x10000000 | 0x10 | 0x20 | 0x80000000, 36, 36},
      {0x100 | 0x8000000 | 0x20000000, 12, 12},
      {0xFFFFFFFF, 104, 76},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(VertexBuffer::vertexSize(c.flags, false), c.plain) << std::hex << c.flags;
    EXPECT_EQ(VertexBuffer::vertexSize(c.flags, true), c.packed) << std::hex << c.flags;
  }
}

TEST_F(Buffers, DeclarationElementsInVertexOrder) {
  VertexDecl decl;
  ASSERT_TRUE(decl.create(0xFFFFFFFF, true));
  GPU::VertexElement out[VERTEX_DECL_MAX];
  Int count = 0;
  ASSERT_TRUE(GetDeclElements(&decl, out, count));
  struct Expect {
    Int offset;
    GPU::DeclType type;
    GPU::DeclUsage usage;
    Int index;
  };
  // Each offset is the sum of the sizes before it: the second position starts at 12 + 4 + 4 = 20
  // and the first texture coordinate at 20 + 12 = 32. There is no binormal element, since the
  // packed tangent stands for both. The last colour ends at 76, the packed size in the table
  // above.
  const Expect expected[] = {
      {0, GPU::DECL_FLOAT3, GPU::USAGE_POSITION, 0},   {12, GPU::DECL_UBYTE4N, GPU::USAGE_NORMAL, 0},
      {16, GPU::DECL_UBYTE4N, GPU::USAGE_TANGENT, 0},  {20, GPU::DECL_FLOAT3, GPU::USAGE_POSITION, 1},
      {32, GPU::DECL_FLOAT2, GPU::USAGE_TEXCOORD, 0},  {40, GPU::DECL_FLOAT2, GPU::USAGE_TEXCOORD, 1},
      {48, GPU::DECL_FLOAT2, GPU::USAGE_TEXCOORD, 2},  {56, GPU::DECL_UBYTE4, GPU::USAGE_BLENDINDICES, 0},
      {60, GPU::DECL_FLOAT1, GPU::USAGE_BLENDWEIGHT, 0}, {64, GPU::DECL_FLOAT1, GPU::USAGE_PSIZE, 0},
      {68, GPU::DECL_UBYTE4N, GPU::USAGE_COLOR, 0},    {72, GPU::DECL_UBYTE4N, GPU::USAGE_COLOR, 1},
  };
  ASSERT_EQ(count, Elms(expected));
  // Also compare with what the device was given, so the elements reported back can't drift from
  // the real declaration.
  const std::vector<GPU::VertexElement> *sent = RecordingDevice::declElements(decl.decl);
  ASSERT_NE(sent, nullptr);
  ASSERT_EQ(sent->size(), size_t(count));
  for (Int i = 0; i < count; i++) {
    EXPECT_EQ(out[i].offset, expected[i].offset) << i;
    EXPECT_EQ(out[i].type, expected[i].type) << i;
    EXPECT_EQ(out[i].usage, expected[i].usage) << i;
    EXPECT_EQ(out[i].usageIndex, expected[i].index) << i;
    EXPECT_EQ(out[i].stream, 0) << i;
    EXPECT_EQ((*sent)[i].offset, out[i].offset) << i;
  }

  // Creating again replaces the earlier declaration, and the count is set afresh instead of added
  // to. The binormal follows three 12-byte vectors, hence offset 36.
  ASSERT_TRUE(decl.create(0xF, false)); // uncompressed: tangent and binormal apart
  ASSERT_TRUE(GetDeclElements(&decl, out, count));
  ASSERT_EQ(count, 4);
  EXPECT_EQ(out[3].usage, GPU::USAGE_BINORMAL);
  EXPECT_EQ(out[3].offset, 36);
  EXPECT_FALSE(GetDeclElements(nullptr, out, count));
  decl.del();
  EXPECT_FALSE(GetDeclElements(&decl, out, count));
}

TEST_F(Buffers, DeclarationsByFlagsAreMadeOnceAndShared) {
  VertexDecl *a = VertexDecls.get(0x3, false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(VertexDecls.get(0x3, false), a);
  VertexDecl *packed = VertexDecls.get(0x3, true);
  ASSERT_NE(packed, nullptr);
  EXPECT_NE(packed, a); // compression makes a distinct entry
  EXPECT_EQ(device.declsMade, 2);
  EXPECT_EQ(VertexDecls.count, 2);
  {
    // The caller's lock must be held again when get returns, whatever happened during the wait.
    // Flags 0xC3 give four elements: position, normal and one for each of the two higher bits.
    DisplayLockScope lock; // the map steps out of DisplayLock while it waits for its own lock
    EXPECT_EQ(VertexDecls.get(0xC3, false)->elementCount, 4);
    EXPECT_TRUE(DisplayLock.ownedByCaller());
  }
  EXPECT_EQ(device.declsMade, 3);

  D3DDevice = nullptr; // a declaration that can't be made is null, and tried again later
  EXPECT_EQ(VertexDecls.get(0x13, false), nullptr);
  D3DDevice = &device;
  EXPECT_NE(VertexDecls.get(0x13, false), nullptr);
  // The four are 0x3 plain, 0x3 packed, 0xC3 and 0x13; repeated and failed requests add none.
  EXPECT_EQ(device.declsMade, 4);
}

TEST_F(Buffers, DeletingTheCurrentDeclarationClearsTheCache) {
  VertexDecl decl;
  ASSERT_TRUE(decl.create(0x1, false));
  // Makes the declaration current, so the state cache holds its pointer. Deleting it must clear
  // that entry, or the cache would go on naming a declaration that is gone.
  SetVertexDecl(decl.decl);
  decl.del();
  EXPECT_EQ(Display.stateCache.vertexDecl, nullptr);
}

// --- packed normals ---

TEST(PackedNormals, EncodeAsTheExamples) {
  struct Case {
    Vec v;
    NormalU8 u;
    NormalS8 s;
  };
  // The bytes fit (v + 1) * 127.5 taken to the nearest whole number: 0.5 gives 191.25, stored as
  // 191, and -0.5 gives 63.75, stored as 64. Zero falls on 127.5 and is stored as 127, so it has
  // no exact code. The signed form is the unsigned one less 128: 191 becomes 63 and 127 becomes
  // -1.
  const Case cases[] = {
      {Vec(1, 0, 0), {255, 127, 127, 128}, {127, -1, -1, 0}},
      {Vec(-1, 0, 0), {0, 127, 127, 128}, {-128, -1, -1, 0}},
      {Vec(0, 1, 0), {127, 255, 127, 128}, {-1, 127, -1, 0}},
      {Vec(0, 0, -1), {127, 127, 0, 128}, {-1, -1, -128, 0}},
      {Vec(0.5f, -0.5f, 0), {191, 64, 127, 128}, {63, -64, -1, 0}},
  };
  for (const Case &c : cases) {
    NormalU8 u = EncodeNormalU8(c.v);
    NormalS8 s = EncodeNormalS8(c.v);
    EXPECT_EQ(Bytes({u.x, u.y, u.z, u.w}), Bytes({c.u.x, c.u.y, c.u.z, c.u.w})) << c.v.x << "," << c.v.y;
    EXPECT_EQ(std::vector<Int>({s.x, s.y, s.z, s.w}), std::vector<Int>({c.s.x, c.s.y, c.s.z, c.s.w}));
  }
}

TEST(PackedNormals, DecodeNormalisesCloseToTheInput) {
  const Vec inputs[] = {Vec(1, 0, 0), Vec(0, -1, 0), Normalize(Vec(1, 2, 3)), Normalize(Vec(-3, 0.5f, 2))};
  for (const Vec &v : inputs) {
    Vec u = DecodeNormalU8(EncodeNormalU8(v)), s = DecodeNormalS8(EncodeNormalS8(v));
    EXPECT_NEAR(std::sqrt(Dot(u, u)), 1, 1e-5);
    // For unit vectors the dot product is the cosine of the angle between them, so 2e-4 allows an
    // error of about 0.02 radians.
    EXPECT_NEAR(Dot(u, v), 1, 2e-4) << v.x;
    EXPECT_NEAR(Dot(s, v), 1, 2e-4) << v.x;
    // Exact equality is meant: both forms hold the same code, just shifted by 128, and must decode
    // alike.
    EXPECT_EQ(u.x, s.x);
  }
  EXPECT_NEAR(DecodeNormalU8({255, 127, 127, 0}).x, 1, 1e-4); // w is not part of the vector
}

TEST(PackedNormals, TangentSignAndRebuiltBinormal) {
  const Vec x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  struct Case {
    const Vec *v, *a, *b;
    NormalU8 u;
    NormalS8 s;
  };
  // The cases hold pointers, so the vector needs a name and must outlive the table.
  const Vec minusZ(0, 0, -1);
  // The fourth component holds the sign: 255 or 127 when v agrees with cross(a, b) or there is
  // nothing to compare it with, 0 or -128 when it points the other way. If v is null, cross(a, b)
  // itself is encoded with a positive sign; if a or b is missing too, the result is the neutral
  // 128 or 0.
  const Case cases[] = {
      {&z, nullptr, nullptr, {127, 127, 255, 255}, {-1, -1, 127, 127}},
      {&z, &x, &y, {127, 127, 255, 255}, {-1, -1, 127, 127}},          // cross(x, y) = z agrees
      {&minusZ, &x, &y, {127, 127, 0, 0}, {-1, -1, -128, -128}},       // against: sign byte 0 / -128
      {nullptr, &y, &z, {255, 127, 127, 255}, {127, -1, -1, 127}},     // cross(y, z) = x
      {nullptr, &x, nullptr, {128, 128, 128, 128}, {0, 0, 0, 0}},      // nothing to encode
  };
  for (const Case &c : cases) {
    NormalU8 u = EncodeNormalTangentU8(c.v, c.a, c.b);
    NormalS8 s = EncodeNormalTangentS8(c.v, c.a, c.b);
    EXPECT_EQ(Bytes({u.x, u.y, u.z, u.w}), Bytes({c.u.x, c.u.y, c.u.z, c.u.w}));
    EXPECT_EQ(std::vector<Int>({s.x, s.y, s.z, s.w}), std::vector<Int>({c.s.x, c.s.y, c.s.z, c.s.w}));
  }

  Vec t, bin;
  // The second output is rebuilt as the cross product of the last argument and the decoded vector,
  // turned round when the sign byte is negative. The same input with a last byte of 0 therefore
  // gives -y below.
  DecodeNormalTangentU8({255, 127, 127, 255}, t, &bin, &z); // +: cross(z, x) = y
  EXPECT_NEAR(t.x, 1, 1e-4); // 127 decodes a little below 0
  EXPECT_NEAR(bin.y, 1, 1e-4);
  DecodeNormalTangentU8({255, 127, 127, 0}, t, &bin, &z);
  EXPECT_NEAR(bin.y, -1, 1e-4);
  DecodeNormalTangentS8({127, -1, -1, 127}, t, &bin, &z);
  EXPECT_NEAR(bin.y, 1, 1e-4);
  DecodeNormalTangentS8({127, -1, -1, -128}, t, &bin, &z);
  EXPECT_NEAR(bin.y, -1, 1e-4);
  // With no fourth argument the direction is not fixed, so check only that it has unit length and
  // is perpendicular to t.
  DecodeNormalTangentU8({127, 255, 127, 255}, t, &bin); // no g: any unit perpendicular
  EXPECT_NEAR(Dot(bin, t), 0, 1e-5);
  EXPECT_NEAR(Dot(bin, bin), 1, 1e-5);
  DecodeNormalTangentS8({-1, -1, 127, 0}, t); // no second output wanted
  EXPECT_NEAR(t.z, 1, 1e-4);
}

} // namespace
