// PSK and PSA files written from their chunk layouts (32-byte chunk headers; records of 12, 16,
// 12, 88, 120 and 12 bytes, and 120, 168 and 32), for the importer tests and benchmarks.
#pragma once
#include "ImportBytesUtil.h"

#include <string>
#include <vector>

namespace KV {
namespace Test {

// Both file kinds write their bones from this record. parent is an index into the same list; a
// root names itself, so in a list {Root 0, Arm 0} both records hold 0.
struct PskBoneRecord {
  std::string name;
  Int parent;
  Flt q[4]; // x, y, z, w
  Flt pos[3];
};

// Faces index wedges, and wedges and weights index points, so a point shared by several wedges is
// weighted once. Nothing here checks the indexes, which lets a test write a bad one on purpose.
struct PskModel {
  struct Wedge {
    Int point;
    Flt u, v;
    Int material;
  };
  struct Face {
    Int wedge[3];
    Int material;
  };
  struct Weight {
    Flt weight;
    Int point, bone;
  };
  std::vector<Vec> points;
  std::vector<Wedge> wedges;
  std::vector<Face> faces;
  std::vector<std::string> materials;
  std::vector<PskBoneRecord> bones;
  std::vector<Weight> weights;
  Int pointSize = 12; // the record size the points chunk states
};

// The header is 20 + 4 + 4 + 4 = 32 bytes. It only states size and count: the caller must then
// write size * count bytes itself, or the next chunk's header is not where a reader looks for it.
inline ByteWriter &PskChunk(ByteWriter &b, const char *name, Int size, Int count) {
  return b.field(name, 20).i32(0).i32(size).i32(count);
}

inline void PskBones(ByteWriter &b, const std::vector<PskBoneRecord> &bones) {
  PskChunk(b, "REFSKELT", 120, Int(bones.size()));
  for (const PskBoneRecord &r : bones) {
    b.field(r.name, 64).i32(0).i32(0).i32(r.parent);
    for (Flt f : r.q) b.f32(f);
    b.vec(r.pos[0], r.pos[1], r.pos[2]).f32(1).vec(0, 0, 0);
  }
}

inline std::string PskBytes(const PskModel &m) {
  ByteWriter b;
  PskChunk(b, "ACTRHEAD", 0, 0);
  PskChunk(b, "PNTS0000", m.pointSize, Int(m.points.size()));
  for (const Vec &p : m.points) {
    b.vec(p.x, p.y, p.z);
    // Padding keeps the data as long as the header states: a pointSize of 16 adds 4 zero bytes a
    // point, so the record size alone is unusual and the later chunks stay in place.
    for (Int i = 12; i < m.pointSize; i++) b.u8(0);
  }
  PskChunk(b, "VTXW0000", 16, Int(m.wedges.size()));
  for (const auto &w : m.wedges) b.u16(w.point).u16(0).f32(w.u).f32(w.v).u8(w.material).u8(0).u16(0);
  PskChunk(b, "FACE0000", 12, Int(m.faces.size()));
  for (const auto &f : m.faces) b.u16(f.wedge[0]).u16(f.wedge[1]).u16(f.wedge[2]).u8(f.material).u8(0).i32(1);
  PskChunk(b, "MATT0000", 88, Int(m.materials.size()));
  for (const std::string &n : m.materials) b.field(n, 64).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0);
  PskBones(b, m.bones);
  PskChunk(b, "RAWWEIGHTS", 12, Int(m.weights.size()));
  for (const auto &w : m.weights) b.f32(w.weight).i32(w.point).i32(w.bone);
  return b.b;
}

struct PsaInfo {
  std::string name;
  Int boneCount, firstFrame, frames;
  Flt rate;
};
struct PsaKey {
  Vec pos;
  Flt q[4];
  Flt time;
};

// Keys run frame by frame, with one key per bone in bone order, and firstFrame counts frames, not
// keys: with 3 bones, 10 frames from frame 10 are keys 30 to 59.
inline std::string PsaBytes(const std::vector<PskBoneRecord> &bones, const std::vector<PsaInfo> &infos,
                            const std::vector<PsaKey> &keys) {
  ByteWriter b;
  PskChunk(b, "ANIMHEAD", 0, 0);
  PskBones(b, bones);
  PskChunk(b, "ANIMINFO", 168, Int(infos.size()));
  for (const PsaInfo &a : infos)
    b.field(a.name, 64).field("group", 64).i32(a.boneCount).i32(0).i32(0).i32(0).f32(0).f32(Flt(a.frames))
        .f32(a.rate).i32(0).i32(a.firstFrame).i32(a.frames);
  PskChunk(b, "ANIMKEYS", 32, Int(keys.size()));
  for (const PsaKey &k : keys) {
    b.vec(k.pos.x, k.pos.y, k.pos.z);
    for (Flt f : k.q) b.f32(f);
    b.f32(k.time);
  }
  return b.b;
}

// A skinned grid of n x n quads over two bones, for the benchmarks.
inline PskModel PskGrid(Int n) {
  PskModel m;
  for (Int y = 0; y <= n; y++)
    for (Int x = 0; x <= n; x++) {
      const Int p = Int(m.points.size());
      m.points.push_back(Vec(Flt(x), Flt(y), Flt((x * y) % 3)));
      m.wedges.push_back({p, Flt(x) / Flt(n), Flt(y) / Flt(n), 0});
      m.weights.push_back({1, p, x < n / 2 ? 0 : 1});
    }
  for (Int y = 0; y < n; y++)
    for (Int x = 0; x < n; x++) {
      // Points were added row by row, n + 1 to a row, each with a wedge of the same index. For n =
      // 2, the quad at x = 1, y = 1 has the corners 4, 5, 7 and 8.
      const Int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
      const Int material = (x + y) & 1;
      m.faces.push_back({{a, b, c}, material});
      m.faces.push_back({{b, d, c}, material});
    }
  m.materials = {"A", "B"};
  m.bones = {{"Root", 0, {0, 0, 0, 1}, {0, 0, 0}}, {"Arm", 0, {0, 0, 0, 1}, {Flt(n) / 2, 0, 0}}};
  return m;
}

} // namespace Test
} // namespace KV
