// Cooked meshes and ".phys" bytes that the physics tests build by hand from the file layouts.
#pragma once
#include "physics/Cooking.h"
#include "physics/PhysBody.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace KV {
namespace Test {

// The corners of a box of half extent h around the origin.
inline std::vector<Vec> CubePoints(Flt h) {
  std::vector<Vec> p;
  for (Int i = 0; i < 8; i++) p.push_back(Vec(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h));
  return p;
}

inline Bytes Take(MemoryWriteBuffer &w) { return Bytes(w.data, w.data + w.currentSize); }

inline Bytes CookedCube(Flt h) {
  std::vector<Vec> p = CubePoints(h);
  MemoryWriteBuffer w;
  if (!Phys::CookConvexMesh(p.data(), Int(p.size()), nullptr, 0, true, w)) return {};
  return Take(w);
}

// A square ground of side 2·h at y = 0, as two triangles facing up.
inline Bytes CookedQuad(Flt h) {
  const Vec p[4] = {Vec(-h, 0, -h), Vec(h, 0, -h), Vec(h, 0, h), Vec(-h, 0, h)};
  const UInt t[6] = {0, 2, 1, 0, 3, 2};
  MemoryWriteBuffer w;
  if (!Phys::CookTriangleMesh(p, 4, t, 2, w)) return {};
  return Take(w);
}

struct ByteWriter {
  Bytes b;
  ByteWriter &raw(const void *p, size_t n) {
    const Byte *c = static_cast<const Byte *>(p);
    b.insert(b.end(), c, c + n);
    return *this;
  }
  ByteWriter &str(const char *s) { return raw(s, std::strlen(s)); }
  ByteWriter &u8(Byte v) { return raw(&v, 1); }
  ByteWriter &u32(UInt v) { return raw(&v, 4); }
  ByteWriter &f32(Flt v) { return raw(&v, 4); }
  ByteWriter &bytes(const Bytes &v) { return raw(v.data(), v.size()); }
};

// The part form, version 3, of a mesh part with the given cooked bytes and no other form.
inline void MeshPartV3(ByteWriter &w, Byte type, Flt density, const Bytes &cooked) {
  w.u8(3).u8(type).f32(density).u8(0).u32(UInt(cooked.size())).bytes(cooked).u8(0);
}

inline void BodyHeader(ByteWriter &w, UInt parts, Flt density) { w.str("PHYS").u8(0).u8(0).u32(parts).u8(0).f32(density); }

inline Bool LoadBody(PhysBody &body, const Bytes &b) {
  File f(b.data(), Long(b.size()));
  return body.load(f);
}

inline Bytes SaveBody(const PhysBody &body) {
  File f;
  f.writeMemory();
  body.save(f);
  Bytes out(size_t(f.size()));
  f.pos(0);
  f.get(out.data(), Int(out.size()));
  return out;
}

} // namespace Test
} // namespace KV
