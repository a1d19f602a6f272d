// Helpers of the skeleton and animation tests: a little-endian byte builder for file fixtures,
// the bytes a File wrote, small skeletons, and matrix comparison.
#pragma once
#include "math/Matrix.h"
#include "mesh/Skeleton.h"
#include "misc/File.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace KV {
namespace Test {

struct ByteWriter {
  std::vector<Byte> bytes;
  ByteWriter &u8(Int v) { bytes.push_back(Byte(v)); return *this; }
  ByteWriter &u16(Int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  ByteWriter &f32(Flt f) {
    Byte b[4];
    std::memcpy(b, &f, 4);
    bytes.insert(bytes.end(), b, b + 4);
    return *this;
  }
  ByteWriter &vec(const Vec &v) { return f32(v.x).f32(v.y).f32(v.z); }
  ByteWriter &text(const char *s) { // without terminator
    while (*s) u8(*s++);
    return *this;
  }
  ByteWriter &name(const char *s, Int field) { // zero-padded to field bytes
    Int n = Int(std::strlen(s));
    for (Int i = 0; i < field; i++) u8(i < n ? s[i] : 0);
    return *this;
  }
  ByteWriter &zeros(Int n) {
    for (Int i = 0; i < n; i++) u8(0);
    return *this;
  }
};

inline std::vector<Byte> Written(File &f) {
  std::vector<Byte> out(size_t(f.size()));
  f.pos(0);
  f.get(out.data(), Int(out.size()));
  return out;
}

// A chain of bones along +z from the origin, each the parent of the next, of the given length.
inline void MakeChain(Skeleton &s, Int bones, Flt length) {
  s.setBoneCount(bones);
  for (Int i = 0; i < bones; i++) {
    SkeletonBone &b = s.bones[i];
    b.pos = Vec(0, 0, length * i);
    b.length = length;
    b.parent = i ? Byte(i - 1) : BONE_NONE;
    std::string n = "b" + std::to_string(i);
    std::strcpy(b.name, n.c_str());
  }
}

inline void ExpectNear(const Vec &a, const Vec &b, Flt tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}
inline void ExpectNear(const Matrix &a, const Matrix &b, Flt tol = 1e-5f) {
  ExpectNear(a.x, b.x, tol);
  ExpectNear(a.y, b.y, tol);
  ExpectNear(a.z, b.z, tol);
  ExpectNear(a.pos, b.pos, tol);
}

} // namespace Test
} // namespace KV
