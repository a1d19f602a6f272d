// 3DS import from chunk files built in the test: parts by face material, skipped lists, the
// axes, material colours and maps, chunks kept in step, damaged files.
#include "import/Import.h"

#include "ImportTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace KV {
namespace {

using namespace Test;

// --- chunk files: a 6-byte header (u16 id, u32 length with the header), then the body ---

Bytes U16(UInt v) { return {Byte(v), Byte(v >> 8)}; }
// Copies the float's bits with memcpy, as a pointer cast would break the aliasing rules, and
// writes them low byte first whatever the host's byte order.
Bytes F32(Flt f) {
  UInt u;
  std::memcpy(&u, &f, 4);
  return {Byte(u), Byte(u >> 8), Byte(u >> 16), Byte(u >> 24)};
}
Bytes Name(const char *s) {
  Bytes b(s, s + std::strlen(s));
  b.push_back(0);
  return b;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// The length counts the 6 header bytes, and a nested chunk is simply part of its parent's body:
// Name("M") is 2 bytes, so its chunk says 8 and a parent holding only that chunk says 14.
Bytes Chunk(UInt id, std::initializer_list<Bytes> body) {
  Bytes b = Cat(body);
  UInt length = UInt(b.size() + 6);
  return Cat({U16(id), {Byte(length), Byte(length >> 8), Byte(length >> 16), Byte(length >> 24)}, b});
}
Bytes Vertexes(std::initializer_list<Vec> v) {
  Bytes b = U16(UInt(v.size()));
  for (const Vec &p : v) b = Cat({b, F32(p.x), F32(p.y), F32(p.z)});
  return Chunk(0x4110, {b});
}
// Sub-chunks follow the face array inside the same chunk, so their bytes count in its length. Two
// faces alone make 2 + 2 * 8 + 6 = 24 bytes.
Bytes Faces(std::initializer_list<VecI> f, std::initializer_list<Bytes> sub = {}) {
  Bytes b = U16(UInt(f.size()));
  for (const VecI &t : f) b = Cat({b, U16(t.x), U16(t.y), U16(t.z), U16(0)});
  return Chunk(0x4120, {b, Cat(sub)});
}
// The indexes count faces of the Faces chunk this one is nested in. They are not checked here, so
// a test can name a face that isn't there.
Bytes FaceMaterial(const char *name, std::initializer_list<Int> faces) {
  Bytes b = Cat({Name(name), U16(UInt(faces.size()))});
  for (Int f : faces) b = Cat({b, U16(f)});
  return Chunk(0x4130, {b});
}
Bytes TexCoords(std::initializer_list<Vec2> t) {
  Bytes b = U16(UInt(t.size()));
  for (const Vec2 &c : t) b = Cat({b, F32(c.x), F32(c.y)});
  return Chunk(0x4140, {b});
}
Bytes Color24(Byte r, Byte g, Byte b) { return Chunk(0x0011, {{r, g, b}}); }
Bytes Object(const char *name, std::initializer_list<Bytes> mesh) { return Chunk(0x4000, {Name(name), Chunk(0x4100, mesh)}); }
Bytes File3DS(std::initializer_list<Bytes> editor) { return Chunk(0x4D4D, {Chunk(0x0002, {{3, 0, 0, 0}}), Chunk(0x3D3D, editor)}); }

const Bytes QUAD_VERTEXES = Vertexes({Vec(0, 0, 0), Vec(1, 0, 0), Vec(1, 1, 0), Vec(0, 1, 0)});

struct Imported {
  Mesh mesh;
  Memc<ImportMaterialDesc> mats;
  Memc<Int> parts;
  Bool ok = false;
};

// Rewrites the same file name, so one TempDir can serve many imports. The targets go in as the
// caller left them, which lets a test fill them first.
void Import(TempDir &dir, const Bytes &bytes, Imported &out) {
  WriteFile(dir / "m.3ds", std::string(bytes.begin(), bytes.end()));
  out.ok = Import3DS(S(dir / "m.3ds"), &out.mesh, &out.mats, &out.parts);
}

TEST(Import3DS, PartsByFaceMaterial) {
  Bytes materials = Cat({Chunk(0xAFFF, {Chunk(0xA000, {Name("Red")})}), Chunk(0xAFFF, {Chunk(0xA000, {Name("Blue")})})});
  struct Case {
    const char *what;
    Bytes file;
    std::vector<Int> parts;     // material per part
    std::vector<Int> triangles; // per part
  };
  // In the second case "blue" takes face 1 and "Red" face 2, while face 9 is past the four given
  // and is dropped. Faces 0 and 3 have no material and form the first part, -1, with 2 triangles.
  // The other parts follow in material order, Red (0) before Blue (1), though the groups come the
  // other way round.
  const Case cases[] = {
      {"no groups", File3DS({Object("a", {QUAD_VERTEXES, Faces({VecI(0, 1, 2), VecI(0, 2, 3)})})}), {-1}, {2}},
      {"two materials and unassigned faces",
       File3DS({materials, Object("a", {QUAD_VERTEXES, Faces({VecI(0, 1, 2), VecI(0, 2, 3), VecI(0, 1, 3), VecI(1, 2, 3)},
                                                             {FaceMaterial("blue", {1}), FaceMaterial("Red", {2, 9})})})}),
       {-1, 0, 1},
       {2, 1, 1}},
      {"a group naming a new material",
       File3DS({Object("a", {QUAD_VERTEXES, Faces({VecI(0, 1, 2), VecI(0, 2, 3)}, {FaceMaterial("Green", {0, 1})})})}),
       {0},
       {2}},
      {"two objects",
       File3DS({Object("a", {QUAD_VERTEXES, Faces({VecI(0, 1, 2)})}), Object("b", {QUAD_VERTEXES, Faces({VecI(0, 2, 3)})})}),
       {-1, -1},
       {1, 1}},
      {"a second vertex and face list skipped",
       File3DS({Object("a", {QUAD_VERTEXES, Faces({VecI(0, 1, 2)}), Vertexes({Vec(5, 5, 5)}), Faces({VecI(0, 0, 0), VecI(0, 0, 0)})})}),
       {-1},
       {1}},
  };
  for (const Case &c : cases) {
    TempDir dir;
    Imported r;
    Import(dir, c.file, r);
    ASSERT_TRUE(r.ok) << c.what;
    ASSERT_EQ(r.mesh.parts.count, Int(c.parts.size())) << c.what;
    ASSERT_EQ(r.parts.count, Int(c.parts.size())) << c.what;
    for (size_t i = 0; i < c.parts.size(); i++) {
      EXPECT_EQ(r.parts[Int(i)], c.parts[i]) << c.what << " part " << i;
      EXPECT_EQ(r.mesh.parts[Int(i)].geometry.tri.count, c.triangles[i]) << c.what << " part " << i;
      EXPECT_FALSE(r.mesh.parts[Int(i)].geometry.tri.id) << c.what;
      // The files hold no normals, so these must come from the import.
      EXPECT_TRUE(r.mesh.parts[Int(i)].geometry.vtx.nrm) << c.what;
    }
  }
}

TEST(Import3DS, AxesTexCoordsAndMaterials) {
  TempDir dir;
  WriteFile(dir / "wood.png", "x");
  Bytes file = File3DS({
      Chunk(0xAFFF, {Chunk(0xA000, {Name("Wood")}),
                     Chunk(0xA010, {Color24(255, 0, 0)}), // ambient: skipped
                     Chunk(0xA020, {Color24(51, 102, 255)}),
                     Chunk(0xA030, {Color24(0, 255, 0)}), // specular: skipped
                     Chunk(0xA200, {Chunk(0xA300, {Name("C:\\maps\\WOOD.PNG")})}),
                     Chunk(0xA230, {Chunk(0xA300, {Name("bump.png")})})}),
      Object("a", {Vertexes({Vec(1, 2, 3), Vec(4, 2, 3), Vec(1, 5, 3)}), TexCoords({Vec2(0.5f, 0.25f), Vec2(1, 1), Vec2(0, 1)}),
                   Chunk(0x4160, {Bytes(48, 0)}), Faces({VecI(0, 1, 2)}, {FaceMaterial("Wood", {0})})}),
  });
  Imported r;
  Import(dir, file, r);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.mats.count, 1);
  const ImportMaterialDesc &d = r.mats[0];
  EXPECT_EQ(U(d.name), u"Wood");
  // Bytes are divided by 255: 51 gives 0.2 and 102 gives 0.4. The specular chunk comes later in
  // the file, so it would show here if it replaced the diffuse colour.
  EXPECT_NEAR(d.color.x, 0.2f, 1e-6);
  EXPECT_NEAR(d.color.y, 0.4f, 1e-6);
  EXPECT_NEAR(d.color.z, 1.0f, 1e-6);
  // The folder stored in the file is dropped and the map looked for beside the model; the name
  // keeps the spelling of the 3DS file.
  EXPECT_EQ(U(d.colorMap), U(S(dir.path + "\\WOOD.PNG")));
  EXPECT_EQ(d.bumpMap.length(), 0); // found nowhere
  ASSERT_EQ(r.mesh.parts.count, 1);
  EXPECT_EQ(r.parts[0], 0);
  const MeshGeometry &g = r.mesh.parts[0].geometry;
  ASSERT_EQ(g.vtx.count, 3);
  // y and z exchange, so (1, 2, 3) in the file becomes (1, 3, 2). That mirrors the mesh, which is
  // why the corner order has to be reversed as well.
  EXPECT_EQ(g.vtx.pos[0], Vec(1, 3, 2));
  EXPECT_EQ(g.vtx.pos[1], Vec(4, 3, 2));
  EXPECT_EQ(g.vtx.tex0[0].x, 0.5f);
  EXPECT_EQ(g.vtx.tex0[0].y, -0.25f);
  EXPECT_EQ(g.tri.ind[0], VecI(0, 2, 1)); // reversed with the swap
  EXPECT_EQ(r.mesh.box.min, Vec(1, 3, 2));
  EXPECT_EQ(r.mesh.box.max, Vec(4, 3, 5));
}

TEST(Import3DS, TexCoordCountOtherThanVertexesKeepsChunksInStep) {
  for (Int extra : {-2, -1, 0, 2, 5}) {
    std::vector<Vec2> tex(size_t(3 + extra), Vec2(0.5f, 0.5f));
    Bytes t = U16(UInt(tex.size()));
    for (const Vec2 &c : tex) t = Cat({t, F32(c.x), F32(c.y)});
    // Built by hand because TexCoords takes an initializer list, which can't be made from a vector
    // whose size is set at run time.
    Bytes file = File3DS({Object("a", {Vertexes({Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0)}), Chunk(0x4140, {t}),
                                       Faces({VecI(0, 1, 2), VecI(0, 2, 1)}, {FaceMaterial("M", {1})})})});
    TempDir dir;
    Imported r;
    Import(dir, file, r);
    ASSERT_TRUE(r.ok) << extra;
    ASSERT_EQ(r.mesh.parts.count, 2) << extra; // the group after the list still read
    const MeshGeometry &g = r.mesh.parts[0].geometry;
    ASSERT_TRUE(g.vtx.tex0) << extra;
    // With extra -1 the two coordinates cover vertexes 0 and 1, so vertex 2 stays at zero; from
    // extra 0 on it gets its own 0.5.
    EXPECT_EQ(g.vtx.tex0[2].x, extra >= 0 ? 0.5f : 0.0f) << extra;
  }
}

TEST(Import3DS, TexCoordsBeforeTheVertexesGiveZeroCoordinates) {
  Bytes file = File3DS({Object("a", {TexCoords({Vec2(0.5f, 0.5f)}), QUAD_VERTEXES, Faces({VecI(0, 1, 2)})})});
  TempDir dir;
  Imported r;
  Import(dir, file, r);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.mesh.parts.count, 1);
  const MeshGeometry &g = r.mesh.parts[0].geometry;
  ASSERT_TRUE(g.vtx.tex0);
  // Vertex 0 would read 0.5 if the early list were applied.
  for (Int v = 0; v < g.vtx.count; v++) EXPECT_EQ(g.vtx.tex0[v].x, 0.0f) << v;
}

TEST(Import3DS, DamagedFilesFailWithTargetsCleared) {
  Bytes good = File3DS({Chunk(0xAFFF, {Chunk(0xA000, {Name("M")}), Chunk(0xA020, {Color24(1, 2, 3)})}),
                        Object("a", {QUAD_VERTEXES, TexCoords({Vec2(0, 0)}),
                                     Faces({VecI(0, 1, 2), VecI(0, 2, 3)}, {FaceMaterial("M", {0})})})});
  TempDir dir;
  {
    // The whole file must import first, or the failures of its cuts below would prove nothing.
    Imported r;
    Import(dir, good, r);
    ASSERT_TRUE(r.ok);
  }
  // The outermost chunk states the full size, so a cut fails even where an inner chunk happens to
  // end.
  for (size_t cut = 0; cut < good.size(); cut++) {
    Imported r;
    // Filled beforehand, so that Cleared shows the failed import emptied them.
    r.mats.New();
    r.parts.add(3);
    Import(dir, Bytes(good.begin(), good.begin() + long(cut)), r);
    EXPECT_FALSE(r.ok) << cut;
    EXPECT_TRUE(Cleared(r.mesh, r.mats, r.parts)) << cut;
  }
  struct Case {
    const char *what;
    Bytes file;
  };
  // One broken number per file: corner 4 of 4 vertexes; 1000 vertexes in 4 bytes; 9 faces (72
  // bytes) in 8; 50 group indexes with none following; a length of 200 in a 6-byte body; and a
  // length of 2, which would not even carry a reader past the header.
  const Case cases[] = {
      {"a corner past the vertexes", File3DS({Object("a", {QUAD_VERTEXES, Faces({VecI(0, 1, 4)})})})},
      {"a vertex count past its chunk", File3DS({Object("a", {Chunk(0x4110, {U16(1000), F32(0)}), Faces({VecI(0, 0, 0)})})})},
      {"a face count past its chunk", File3DS({Object("a", {QUAD_VERTEXES, Chunk(0x4120, {U16(9), Bytes(8, 0)})})})},
      {"a group count past its chunk", File3DS({Object("a", {QUAD_VERTEXES, Faces({VecI(0, 1, 2)}, {Chunk(0x4130, {Name("M"), U16(50)})})})})},
      {"a chunk longer than its parent", Chunk(0x4D4D, {Chunk(0x3D3D, {U16(0x4000), {200, 0, 0, 0}})})},
      {"a chunk shorter than its header", Chunk(0x4D4D, {U16(0x1234), {2, 0, 0, 0}})},
  };
  for (const Case &c : cases) {
    Imported r;
    Import(dir, c.file, r);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_TRUE(Cleared(r.mesh, r.mats, r.parts)) << c.what;
  }
}

} // namespace
} // namespace KV
