// Meshes whose parts hold only their renders, as the ".mesh" files and the world's area files
// keep them, over the recording device: points on them, their merged and physical geometry,
// cutting and splitting them with their materials kept, and the bundle's box and per-mesh
// operations.
#include "math/Ball.h"
#include "math/Random.h"
#include "math/Triangle.h"
#include "mesh/MeshBundle.h"
#include "mesh/MeshClip.h"
#include "misc/File.h"

#include "graphics/DisplayFixture.h"

#include "GeometryArea.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace KV {
namespace {

ShaderTech Techs[PART_TECHS];
ShaderTech *FakeTech(Int pass, const MaterialSet *, UInt, Int, Bool) { return &Techs[pass]; }

using Test::Area;

// The distance from p to the surface of the box.
Flt OffBoxSurface(const Vec &p, const Box &b) {
  const Flt inside = Max(Max(Max(b.min.x - p.x, p.x - b.max.x), Max(b.min.y - p.y, p.y - b.max.y)),
                         Max(b.min.z - p.z, p.z - b.max.z));
  return std::fabs(inside);
}

const Box kBox(Vec(-1, -1, -1), Vec(1, 1, 1));
const Box kSlab(Vec(2, 0, 0), Vec(4, 1, 1)); // the second part, away from the origin

class RenderOnlyTest : public RecordedDisplay {
 protected:
  KV::Test::TempDir dir{"kv_renderonly"};
  MaterialRef stone, rock;

  void SetUp() override {
    RecordedDisplay::SetUp();
    Display.setTechHook(FakeTech);
    stone = material("stone.mtrl");
    rock = material("rock.mtrl");
  }
  void TearDown() override {
    stone.release();
    rock.release();
    MeshStore.del();
    MaterialStore.del();
    Display.setTechHook(nullptr);
    RecordedDisplay::TearDown();
    EXPECT_EQ(device.buffersLive, 0);
  }

  MaterialRef material(const char *name) {
    Material m;
    m.reset();
    EXPECT_TRUE(m.save(KV::Test::S(dir / name)));
    MaterialRef r;
    r.load(KV::Test::S(dir / name));
    return r;
  }

  // Parts of the given boxes in stone and rock in turn, saved with their renders only and read
  // back from the file. With bone, every vertex follows that bone byte.
  void load(Mesh &out, std::initializer_list<Box> boxes, Byte bone = 0) {
    Mesh m;
    m.createParts(Int(boxes.size()));
    Int i = 0;
    for (const Box &b : boxes) {
      MeshPart &p = m.parts[i];
      p.geometry.createBox(b);
      if (bone) {
        p.geometry.addComponents(VTX_MATRIX | VTX_BLEND);
        for (Int v = 0; v < p.geometry.vtx.count; v++) {
          p.geometry.vtx.matrix[v] = VecB4{{bone, 0, 0, 0}};
          p.geometry.vtx.blend[v] = 1;
        }
      }
      p.setName(i ? "rock" : "stone");
      p.setMaterial(i % 2 ? rock : stone, 0);
      p.buildRender(true);
      i++;
    }
    m.delGeometry();
    ASSERT_TRUE(m.computeBox());
    const Str file = KV::Test::S(dir / "renders.mesh");
    ASSERT_TRUE(m.save(file));
    ASSERT_TRUE(out.load(file));
    for (Int p = 0; p < out.parts.count; p++) {
      ASSERT_FALSE(out.parts[p].geometry.is()) << p;
      ASSERT_TRUE(out.parts[p].render.is()) << p;
    }
  }
};

TEST_F(RenderOnlyTest, PointsLieOnTheRenders) {
  Mesh mesh;
  load(mesh, {kSlab});
  RandomGenerator a, b;
  a.seed(1, 2, 3);
  b.seed(1, 2, 3);
  for (Int i = 0; i < 100; i++) {
    const Vec p = a.pointOnMesh(mesh);
    EXPECT_EQ(p, b.pointOnMesh(mesh));
    EXPECT_LE(OffBoxSurface(p, kSlab), 1e-5f) << i;
  }
  // Skinned: the render's bone bytes choose the matrix, also through a split piece's own bone list
  // (byte 70 is past what one piece may hold unsplit).
  for (Byte bone : {Byte(1), Byte(70)}) {
    Mesh skinned;
    load(skinned, {kSlab}, bone);
    ASSERT_EQ(skinned.parts[0].render.splitCount > 0, bone > SPLIT_BONE_BYTE);
    Matrix bones[80], root;
    for (Matrix &m : bones) m.identity();
    bones[bone - 1].setPosition(Vec(0, 5, 0));
    root.identity();
    const Box moved(kSlab.min + Vec(0, 5, 0), kSlab.max + Vec(0, 5, 0));
    for (Int i = 0; i < 50; i++) EXPECT_LE(OffBoxSurface(a.pointOnMesh(skinned, bones, 80, root), moved), 1e-5f) << i;
  }
}

TEST_F(RenderOnlyTest, GeometryOfTheLevelIsReadBackFromTheRenders) {
  Mesh mesh;
  load(mesh, {kBox, kSlab});
  const Int vertexes = mesh.parts[0].render.vtx.vtxNum + mesh.parts[1].render.vtx.vtxNum;
  const Int tris = Int(mesh.parts[0].render.tris + mesh.parts[1].render.tris);

  MeshGeometry merged;
  merged.createFromParts(mesh, ~0u, false);
  EXPECT_EQ(merged.vtx.count, vertexes);
  EXPECT_EQ(merged.tri.count, tris);
  EXPECT_NEAR(Area(merged), 24 + 10, 1e-4);

  // The base mesh reader takes ".mesh" files too; it reads no folder, so this one names no material.
  Mesh plain;
  plain.create(mesh, ~0u);
  for (Int p = 0; p < plain.parts.count; p++) plain.parts[p].setMaterial(MaterialRef(), 0);
  ASSERT_TRUE(plain.save(KV::Test::S(dir / "plain.mesh")));
  File f;
  ASSERT_TRUE(f.read(KV::Test::S(dir / "plain.mesh")));
  MeshGeometry fromFile;
  ASSERT_TRUE(fromFile.loadFile(f));
  EXPECT_EQ(fromFile.vtx.count, vertexes);
  EXPECT_EQ(fromFile.tri.count, tris);

  // The physical geometry: welded positions; a part left out of bodies is left out.
  MeshGeometry joined;
  joined.createJoined(mesh);
  EXPECT_EQ(joined.vtx.count, 16);
  EXPECT_NEAR(Area(joined), 24 + 10, 1e-4);
  mesh.parts[0].flag = PART_NO_PHYS_BODY;
  joined.createJoined(mesh);
  EXPECT_EQ(joined.vtx.count, 8);
  EXPECT_NEAR(Area(joined), 10, 1e-4);
}

TEST_F(RenderOnlyTest, CutPartsAreReadBackAndKeepTheirMaterials) {
  Mesh mesh;
  load(mesh, {kBox, kSlab});
  // Through the box; the slab lies wholly in front.
  const Plane cut(Vec(0.5f, 0, 0), Vec(1, 0, 0));
  Mesh behind;
  ClipMesh(mesh, nullptr, behind, &cut, 1, ~0u, 0.000035f);
  ASSERT_EQ(behind.parts.count, 1);
  EXPECT_STREQ(behind.parts[0].name, "stone");
  EXPECT_EQ(behind.parts[0].materials[0].resource(), stone.resource());
  EXPECT_EQ(behind.parts[0].techs[0], nullptr); // no render yet
  EXPECT_FALSE(behind.parts[0].render.is());
  EXPECT_NEAR(Area(behind.parts[0].geometry), 4 + 4 * 3, 1e-4); // the far end and four sides 1.5 long

  const Plane split(Vec(3, 0, 0), Vec(1, 0, 0));
  Mesh front, back;
  SplitMesh(mesh, nullptr, front, back, split, ~0u, 0.000035f);
  ASSERT_EQ(front.parts.count, 1);
  ASSERT_EQ(back.parts.count, 2);
  EXPECT_EQ(front.parts[0].materials[0].resource(), rock.resource());
  EXPECT_EQ(back.parts[0].materials[0].resource(), stone.resource());
  EXPECT_EQ(back.parts[1].materials[0].resource(), rock.resource());
  EXPECT_NEAR(Area(front.parts[0].geometry), 5, 1e-4);
  EXPECT_NEAR(Area(back.parts[1].geometry), 5, 1e-4);
  EXPECT_NEAR(Area(back.parts[0].geometry), 24, 1e-4);
}

// A mesh wholly behind the planes comes back whole: materials, techniques and render kept; moved
// by a matrix, its geometry and its render both go with it.
TEST_F(RenderOnlyTest, WholeCopiesKeepMaterialsAndRenders) {
  Mesh mesh;
  load(mesh, {kBox, kSlab});
  const Plane far(Vec(100, 0, 0), Vec(1, 0, 0));
  Mesh copy;
  ClipMesh(mesh, nullptr, copy, &far, 1, ~0u, 0.000035f);
  ASSERT_EQ(copy.parts.count, 2);
  for (Int p = 0; p < 2; p++) {
    EXPECT_EQ(copy.parts[p].materials[0].resource(), mesh.parts[p].materials[0].resource()) << p;
    EXPECT_EQ(copy.parts[p].techs[0], &Techs[0]) << p;
    EXPECT_EQ(copy.parts[p].render.vtx.vtxNum, mesh.parts[p].render.vtx.vtxNum) << p;
    EXPECT_EQ(copy.parts[p].geometry.vtx.count, mesh.parts[p].render.vtx.vtxNum) << p;
  }

  Matrix m;
  m.identity();
  m.pos = Vec(10, 0, 0);
  ClipMesh(mesh, &m, copy, &far, 1, ~0u, 0.000035f);
  ASSERT_EQ(copy.parts.count, 2);
  EXPECT_EQ(copy.box.min, Vec(9, -1, -1));
  EXPECT_EQ(copy.box.max, Vec(14, 1, 1));
  Box drawn;
  ASSERT_TRUE(copy.parts[1].render.box(drawn));
  EXPECT_EQ(drawn.min, kSlab.min + Vec(10, 0, 0));
  EXPECT_EQ(copy.parts[1].materials[0].resource(), rock.resource());

  Mesh front, back;
  SplitMesh(mesh, nullptr, front, back, Plane(Vec(-50, 0, 0), Vec(1, 0, 0)), ~0u, 0.000035f);
  ASSERT_EQ(front.parts.count, 2);
  EXPECT_EQ(back.parts.count, 0);
  EXPECT_EQ(front.parts[0].materials[0].resource(), stone.resource());
  EXPECT_TRUE(front.parts[0].render.is());
}

TEST_F(RenderOnlyTest, BundleBoxCountsRenderOnlyMeshes) {
  MeshBundle bundle;
  bundle.meshes.setNum(2);
  load(bundle.meshes[0], {kSlab});
  load(bundle.meshes[1], {kBox});
  ASSERT_TRUE(bundle.computeBox(false));
  EXPECT_EQ(bundle.box.min, kBox.min);
  EXPECT_EQ(bundle.box.max, Vec(4, 1, 1));
}

// The world build's sequence on its cut meshes, then area loading's technique choice.
TEST_F(RenderOnlyTest, BundleOperationsRunOnEveryMesh) {
  MeshBundle bundle;
  bundle.meshes.setNum(2);
  for (Int i = 0; i < 2; i++) {
    Mesh &m = bundle.meshes[i];
    m.createParts(3);
    for (Int p = 0; p < 3; p++) {
      m.parts[p].geometry.createBox(Box(Vec(Flt(p), Flt(i), 0), Vec(Flt(p) + 0.5f, Flt(i) + 0.5f, 0.5f)));
      m.parts[p].setMaterial(p == 1 ? rock : stone, 0);
    }
    m.computeBox();
  }
  MeshBundle &same = bundle.joinParts(true, false).sortByMaterial();
  EXPECT_EQ(&same, &bundle);
  for (Int i = 0; i < 2; i++) {
    ASSERT_EQ(bundle.meshes[i].parts.count, 2) << i; // the two stone parts joined
    EXPECT_EQ(bundle.meshes[i].parts[0].materials[0].resource(), stone.resource());
    EXPECT_EQ(bundle.meshes[i].parts[0].geometry.quad.count, 12);
    EXPECT_EQ(bundle.meshes[i].parts[0].render.is(), false);
  }
  ASSERT_TRUE(bundle.computeBox(false));
  EXPECT_EQ(&bundle.buildRender().delGeometry(), &bundle);
  for (Int i = 0; i < 2; i++)
    for (Int p = 0; p < 2; p++) {
      const MeshPart &part = bundle.meshes[i].parts[p];
      EXPECT_FALSE(part.geometry.is());
      EXPECT_TRUE(part.render.compressed());
      EXPECT_EQ(part.render.tris, 12u * UInt(2 - p));
    }
  for (Int i = 0; i < 2; i++)
    for (Int p = 0; p < 2; p++) bundle.meshes[i].parts[p].techs[3] = nullptr;
  EXPECT_EQ(&bundle.pickTechniques(), &bundle);
  for (Int i = 0; i < 2; i++)
    for (Int p = 0; p < 2; p++) EXPECT_EQ(bundle.meshes[i].parts[p].techs[3], &Techs[3]);
  EXPECT_TRUE(bundle.computeBox(true));
  EXPECT_EQ(bundle.box.max, Vec(2.5f, 1.5f, 0.5f));
}

} // namespace
} // namespace KV
