// The B3D reader: any bytes import or fail with their targets cleared, and what it makes is whole.
// Seeds: textures, brushes, a mesh node with two triangle lists and a keyed bone below it.
#include "tools/fuzz/ImportFuzz.h"

#include "tests/import/ImportBytesUtil.h"

using namespace KVFuzz;

namespace {

using KV::Test::ByteWriter;

// Assembles a small skinned B3D model from nested chunks and hands arbitrary bytes to the
// importer. Chunk puts the content's length before the content, so inner chunks must be complete
// before they are wrapped; WriteSeeds therefore fills the leaves first and joins them last.
ByteWriter Chunk(const char *tag, const ByteWriter &content) {
  ByteWriter b;
  b.raw(std::string(tag, 4)).i32(Int(content.size())).add(content);
  return b;
}

// The fixed part is position, scale and a rotation with w first, here the identity. Whatever inner
// holds comes after it, child nodes included.
ByteWriter Node(const char *name, const ByteWriter &inner) {
  ByteWriter n;
  n.text(name).vec(0, 1, 0).vec(1, 1, 1).f32(1).f32(0).f32(0).f32(0).add(inner);
  return Chunk("NODE", n);
}

} // namespace

void WriteSeeds(const std::string &folder) {
  ByteWriter texs, brus, vrts, mesh, bone, keys, anim;
  texs.text("a.png").i32(0x10000).i32(0).f32(0).f32(0).f32(1).f32(1).f32(0).text("lightmap.png").i32(2).i32(0);
  texs.f32(0).f32(0).f32(1).f32(1).f32(0);
  brus.i32(2).text("b").f32(1).f32(1).f32(1).f32(1).f32(0).i32(1).i32(17).i32(1).i32(0);
  // Normals, colours and two coordinate sets of two values make 3 + 3 + 4 + 4 = 14 floats a
  // vertex, which the loop must match.
  vrts.i32(3).i32(2).i32(2);
  for (Int v = 0; v < 4; v++) {
    vrts.vec(Flt(v & 1), Flt(v >> 1), 0).vec(0, 0, 1).f32(1).f32(1).f32(1).f32(1);
    for (Int k = 0; k < 4; k++) vrts.f32(0.25f * k);
  }
  mesh.i32(0).add(Chunk("VRTS", vrts)).add(Chunk("TRIS", ByteWriter().i32(0).i32(0).i32(1).i32(2)));
  mesh.add(Chunk("TRIS", ByteWriter().i32(-1).i32(1).i32(3).i32(2)));
  // Pairs of vertex and weight: vertex 0 fully, vertex 3 by half.
  bone.i32(0).f32(1).i32(3).f32(0.5f);
  keys.i32(7).i32(0).vec(0, 1, 0).vec(1, 1, 1).f32(1).f32(0).f32(0).f32(0).i32(5).vec(0, 2, 0).vec(1, 1, 1);
  keys.f32(0.7f).f32(0.7f).f32(0).f32(0);
  anim.i32(0).i32(5).f32(30);
  ByteWriter file;
  file.raw("BB3D").i32(0).i32(1).add(Chunk("TEXS", texs)).add(Chunk("BRUS", brus));
  file.add(Node("root", ByteWriter().add(Chunk("MESH", mesh)).add(Chunk("ANIM", anim))
                            .add(Node("bone", ByteWriter().add(Chunk("BONE", bone)).add(Chunk("KEYS", keys))))));
  SaveSeed(folder, "skinned", file.b.data(), file.b.size());
}

FUZZ_TARGET(data, size) {
  FuzzImport(data, size, u".b3d", true);
  return 0;
}
