// Mesh parts over the recording device: materials and the multi-material entry, reordering with
// the weight bytes, tangents kept or dropped by the main material, copying that keeps the render
// and its techniques, scaling the tessellation length, counts from the render.
#include "mesh/Mesh.h"

#include "graphics/DisplayFixture.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace KV {
namespace {

ShaderTech Techs[PART_TECHS];
ShaderTech *FakeTech(Int pass, const MaterialSet *, UInt, Int, Bool) { return &Techs[pass]; }
ForwardTechSet *NoForward(const MaterialSet *, UInt, Int, Bool) { return nullptr; }
BlendLightTechSet *NoBlendLight(const MaterialSet *, UInt) { return nullptr; }

class MeshPartTest : public RecordedDisplay {
 protected:
  KV::Test::TempDir dir{"kv_meshpart"};
  MaterialRef a, b;

  MaterialRef make(const char *name, Bool normalMap) {
    Material m;
    m.reset();
    if (normalMap) {
      // A normal map needs base1: an image file of the folder, named in the material.
      Image img;
      img.create(4, 4, 1, B8G8R8A8, IMAGE_SOFT, 1);
      EXPECT_TRUE(img.saveFile(KV::Test::S(dir / "n.gfx")));
      m.base1.load(KV::Test::S(dir / "n.gfx"));
      m.normalScale = 1;
    }
    Str file = KV::Test::S(dir / name);
    EXPECT_TRUE(m.save(file));
    MaterialRef r;
    r.load(file);
    return r;
  }
  void SetUp() override {
    RecordedDisplay::SetUp();
    Display.setTechHook(FakeTech);
    Display.setTechHook2(NoForward);
    Display.setTechHook3(NoBlendLight);
    a = make("a.mtrl", false);
    b = make("b.mtrl", true);
  }
  void TearDown() override {
    a.release();
    b.release();
    Display.setTechHook(nullptr);
    Display.setTechHook2(nullptr);
    Display.setTechHook3(nullptr);
    VertexDecls.del();
    RecordedDisplay::TearDown();
  }
};

// A quad with material weights (1, 2, 3, 4) and texture coordinates.
void Quad(MeshGeometry &g) {
  g.create(4, 0, 0, 1, VTX_NRM | VTX_TEX0 | VTX_MATERIAL);
  const Vec p[4] = {Vec(0, 0, 0), Vec(0, 1, 0), Vec(1, 1, 0), Vec(1, 0, 0)};
  for (Int i = 0; i < 4; i++) {
    g.vtx.pos[i] = p[i];
    g.vtx.nrm[i] = Vec(0, 0, 1); // Cross(normal, tangent along u) is the binormal along v
    g.vtx.tex0[i] = Vec2(p[i].x, p[i].y);
    g.vtx.material[i] = {{1, 2, 3, 4}};
  }
  g.quad.ind[0] = VecI4(0, 1, 2, 3);
}

TEST_F(MeshPartTest, SetMaterialLeavesASingleMaterialPart) {
  MeshPart p;
  Quad(p.geometry);
  p.buildRender(false);
  p.setMaterials(a, b, MaterialRef(), MaterialRef(), 0);
  EXPECT_NE(p.multiEntry, nullptr);
  EXPECT_EQ(p.techs[PASS_SOLID], &Techs[PASS_SOLID]);
  p.setMaterial(b, 0);
  EXPECT_EQ(p.materials[0].resource(), b.resource());
  for (Int i = 1; i < 4; i++) EXPECT_FALSE(p.materials[i]);
  EXPECT_EQ(p.multiEntry, nullptr);
}

TEST_F(MeshPartTest, ReorderingSwapsSlotsAndWeightBytesInBothForms) {
  MeshPart p;
  Quad(p.geometry);
  p.buildRender(false);
  p.setMaterials(a, b, MaterialRef(), MaterialRef(), 0);
  p.techs[PASS_SOLID] = nullptr; // the slots stay as they were
  const Byte order[4] = {1, 0, 2, 3};
  p.reorderMaterials(order);
  EXPECT_EQ(p.materials[0].resource(), b.resource());
  EXPECT_EQ(p.materials[1].resource(), a.resource());
  EXPECT_EQ(p.techs[PASS_SOLID], nullptr);
  EXPECT_EQ(p.geometry.vtx.material[2], (VecB4{{2, 1, 3, 4}}));
  const std::vector<Byte> &bytes = *GPU::RecordingDevice::bufferBytes(p.render.vtx.buffer);
  const Int o = p.render.vertexOffset(VTX_MATERIAL);
  for (Int v = 0; v < 4; v++)
    EXPECT_EQ(std::vector<Byte>(&bytes[size_t(v * p.render.vtx.vtxSize + o)], &bytes[size_t(v * p.render.vtx.vtxSize + o + 4)]),
              (std::vector<Byte>{2, 1, 3, 4}));
}

TEST_F(MeshPartTest, TangentsFollowTheMainMaterialsMaps) {
  MeshPart p;
  Quad(p.geometry);
  p.geometry.addComponents(VTX_TAN);
  p.setMaterial(a, 0);
  p.computeTangents();
  EXPECT_FALSE(p.geometry.vtx.tan);
  EXPECT_FALSE(p.geometry.vtx.bin);

  // With a normal map: tangents; binormals only where the layout is mirrored.
  p.setMaterial(b, 0);
  p.computeTangents();
  EXPECT_TRUE(p.geometry.vtx.tan);
  EXPECT_FALSE(p.geometry.vtx.bin);
  for (Int i = 0; i < 4; i++) p.geometry.vtx.tex0[i].x = -p.geometry.vtx.tex0[i].x;
  p.computeTangents();
  EXPECT_TRUE(p.geometry.vtx.bin);
}

TEST_F(MeshPartTest, CopyKeepsAWantedRenderAndItsTechniques) {
  MeshPart src;
  Quad(src.geometry);
  src.buildRender(false);
  src.setMaterial(a, 0);
  src.techs[PASS_BLEND] = &Techs[0]; // a mark that a re-pick would overwrite
  src.setName("part");
  MeshPart copy;
  copy.create(src, ~0u);
  EXPECT_EQ(copy.techs[PASS_BLEND], &Techs[0]);
  EXPECT_STREQ(copy.name, "part");
  EXPECT_EQ(copy.render.vtx.vtxNum, src.render.vtx.vtxNum);
  EXPECT_EQ(*GPU::RecordingDevice::bufferBytes(copy.render.vtx.buffer), *GPU::RecordingDevice::bufferBytes(src.render.vtx.buffer));
  // Without the material weights the render is rebuilt and the techniques chosen again.
  MeshPart fewer;
  fewer.create(src, VTX_POS | VTX_NRM | VTX_TEX0);
  EXPECT_EQ(fewer.techs[PASS_BLEND], &Techs[PASS_BLEND]);
  EXPECT_EQ(fewer.render.components & VTX_MATERIAL, 0u);
}

TEST_F(MeshPartTest, ScaleDividesTheTessellationLengthAndCountsFallBackToTheRender) {
  MeshPart p;
  Quad(p.geometry);
  p.tessellation = 6;
  p.scale(Vec(2, -3, 1));
  EXPECT_EQ(p.tessellation, 2);
  p.scaleTessellation(0);
  EXPECT_EQ(p.tessellation, 2);
  p.buildRender(false);
  EXPECT_EQ(p.drawTriangleCount(), 2);
  EXPECT_EQ(p.faceCount(), 1);
  p.geometry.del();
  EXPECT_EQ(p.vertexCount(), 4);
  EXPECT_EQ(p.drawTriangleCount(), 2);
  Box box;
  ASSERT_TRUE(p.box(box));
  EXPECT_EQ(box.max.x, 2);
  EXPECT_EQ(box.min.y, -3);
  // An edit of a part without geometry reads it back and frees it again.
  p.dropComponents(VTX_MATERIAL);
  EXPECT_FALSE(p.geometry.is());
  EXPECT_EQ(p.render.components & VTX_MATERIAL, 0u);
  EXPECT_EQ(p.render.vtx.vtxNum, 4);
}

} // namespace
} // namespace KV
