// Draw-call recording over the recording device: what each submission files where (hidden parts,
// chains, blend entries, the override, skinned shadow groups, one-mesh bundles), the solid walk's
// draws, and the lists after the frame. Techniques come from a display hook that gives solid
// materials slots 0, 2, 4 and 10 and blended ones slot 9.
#include "mesh/MeshDraw.h"

#include "graphics/DisplayFixture.h"
#include "graphics/Frustum.h"
#include "graphics/InstanceLists.h"
#include "graphics/Camera.h"
#include "graphics/ShaderMatrices.h"
#include "mesh/AnimatedSkeleton.h"
#include "mesh/MeshClip.h"

#include "SkelTestUtil.h"
#include "TestUtil.h"
#include "graphics/BatchFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace KV {
namespace {

ShaderTech SolidTechs[PART_TECHS], BlendTechs[PART_TECHS];
ShaderTech *FakeTech(Int pass, const MaterialSet *set, UInt, Int, Bool) {
  const Material *m = set ? set->main() : nullptr;
  if (m && m->isBlended()) return pass == PASS_BLEND ? &BlendTechs[pass] : nullptr;
  return pass == PASS_SIMPLE || pass == PASS_SOLID || pass == PASS_AMBIENT || pass == PASS_SHADOW_MAP ? &SolidTechs[pass]
                                                                                                    : nullptr;
}

class MeshDrawTest : public RecordedDisplay {
 protected:
  KV::Test::TempDir dir{"kv_meshdraw"};
  MaterialRef solid, glass, twoSided;
  Mesh mesh;

  MaterialRef make(const char *name, MaterialTechnique tech, Byte cull) {
    Material m;
    m.reset();
    m.technique = tech;
    m.cull = cull;
    Str file = KV::Test::S(dir / name);
    EXPECT_TRUE(m.save(file));
    MaterialRef r;
    r.load(file);
    return r;
  }
  // A box part per material.
  void build(std::initializer_list<const MaterialRef *> materials) {
    mesh.createParts(Int(materials.size()));
    Int i = 0;
    for (const MaterialRef *m : materials) {
      MeshPart &p = mesh.parts[i++];
      p.geometry.createBox(Box(Vec(-1, -1, -1), Vec(1, 1, 1)));
      p.buildRender(false);
      p.setMaterial(*m, 0);
    }
    mesh.computeBox();
  }

  void SetUp() override {
    RecordedDisplay::SetUp();
    InstallMeshDrawHooks();
    Display.setTechHook(FakeTech);
    Renderer.path = RENDER_DEFERRED;
    Renderer.solidSlot = PASS_SOLID;
    solid = make("solid.mtrl", MTECH_DEFAULT, 1);
    glass = make("glass.mtrl", MTECH_BLEND, 1);
    twoSided = make("two.mtrl", MTECH_DEFAULT, 0);
  }
  void TearDown() override {
    ClearInstanceLists();
    mesh.del();
    solid.release();
    glass.release();
    twoSided.release();
    Display.setTechHook(nullptr);
    Renderer.techShadowSkinned = nullptr;
    MaterialOverride = nullptr;
    VertexDecls.del();
    RecordedDisplay::TearDown();
  }
  void expectFrameClean(const Material &m) {
    for (Int i = 0; i < 4; i++) EXPECT_EQ(m.listIndex[i], -1) << i;
    EXPECT_EQ(m.drawRefs, 0);
  }
};

const Matrix Identity(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), Vec(0, 0, 0));
const Vec Zero(0, 0, 0);

TEST_F(MeshDrawTest, HiddenPartsAreNeitherRecordedNorDrawn) {
  build({&solid, &solid});
  mesh.parts[1].flag |= PART_HIDDEN;
  mesh.submit(Identity, Zero, Zero, false);
  ASSERT_EQ(SolidLists.count, 1);
  EXPECT_EQ(AmbientLists.count, 1);
  ASSERT_EQ(InstancePool.count, 2); // its solid and its ambient instance
  EXPECT_EQ(InstancePool[0].part, &mesh.parts[0]);
  EXPECT_EQ(InstancePool[1].part, &mesh.parts[0]);
  device.clearCalls();
  DrawSolidLists();
  EXPECT_EQ(device.callsOf(GPU::RecordingDevice::CALL_DRAW_INDEXED).size(), 1u);
}

TEST_F(MeshDrawTest, TwoSubmissionsMakeOneChain) {
  build({&solid});
  Matrix moved = Identity;
  moved.pos = Vec(3, 0, 0);
  mesh.submit(Identity, Zero, Zero, false);
  mesh.submit(moved, Vec(1, 0, 0), Zero, false);
  ASSERT_EQ(SolidLists.count, 1);
  EXPECT_EQ(SolidLists[0].key, solid.resource());
  EXPECT_EQ(solid->listIndex[LIST_SOLID_SLOT], 0);
  ASSERT_EQ(SolidLists[0].chains.count, 1);
  const InstanceChain &c = SolidLists[0].chains[0];
  EXPECT_EQ(c.key, &SolidTechs[PASS_SOLID]);
  ASSERT_GE(c.first, 0);
  EXPECT_EQ(InstancePool[c.first].next, c.last);
  EXPECT_EQ(InstancePool[c.last].next, -1);
  EXPECT_EQ(InstancePool[c.last].matrix.pos.x, 3);
  EXPECT_EQ(InstancePool[c.last].vel.x, 1);
  // One group for the solid list and one for the ambient list.
  EXPECT_EQ(solid->drawRefs, 2);

  // The walk draws both with the part's buffers, then empties the list.
  device.clearCalls();
  DrawSolidLists();
  EXPECT_EQ(device.callsOf(GPU::RecordingDevice::CALL_DRAW_INDEXED).size(), 2u);
  EXPECT_EQ(SolidLists.count, 0);
  EXPECT_EQ(solid->listIndex[LIST_SOLID_SLOT], -1);
  ClearInstanceLists();
  expectFrameClean(*solid);
}

TEST_F(MeshDrawTest, BlendPartsGoToTheBlendListWithTheirMaterial) {
  build({&solid, &glass});
  mesh.submit(Identity, Zero, Zero, false);
  ASSERT_EQ(BlendList.count, 1);
  ASSERT_EQ(MeshBlendEntries.count, 1);
  EXPECT_EQ(MeshBlendEntries[0].kind, 0);
  EXPECT_EQ(MeshBlendEntries[0].material, glass.resource());
  EXPECT_EQ(MeshBlendEntries[0].tech, &BlendTechs[PASS_BLEND]);
  EXPECT_EQ(glass->drawRefs, 1);
  device.clearCalls();
  DrawBlendList();
  EXPECT_EQ(device.callsOf(GPU::RecordingDevice::CALL_DRAW_INDEXED).size(), 1u);
  ClearInstanceLists();
  expectFrameClean(*glass);
  expectFrameClean(*solid);
}

TEST_F(MeshDrawTest, TheOverrideGroupsEveryPart) {
  build({&solid, &twoSided});
  MaterialOverride = glass.resource();
  mesh.submit(Identity, Zero, Zero, false);
  ASSERT_EQ(SolidLists.count, 1);
  EXPECT_EQ(SolidLists[0].key, glass.resource());
  ASSERT_EQ(SolidLists[0].chains.count, 1);
  EXPECT_EQ(InstancePool.count, 4); // two solid and two ambient instances
  MaterialOverride = nullptr;
  ClearInstanceLists();
  expectFrameClean(*glass);
}

TEST_F(MeshDrawTest, GenericSkinnedShadowsShareTheFallbackGroups) {
  build({&solid, &twoSided, &solid});
  Renderer.techShadowSkinned = &SolidTechs[PASS_SHADOW_MAP];
  SkelInstance skel;
  skel.root.matrix = Identity;
  mesh.submitSkinnedShadow(skel);
  ASSERT_EQ(SkinnedShadowLists.count, 1);
  EXPECT_EQ(skel.cached[SKEL_SHADOW], 0);
  const SkinnedGroup &g = SkinnedShadowLists[0];
  ASSERT_EQ(g.materials.count, 2);
  // Parts from the last: the culled material first.
  EXPECT_EQ(g.materials[0].key, &FallbackMaterial);
  EXPECT_EQ(g.materials[1].key, &FallbackMaterialTwoSided);
  EXPECT_EQ(g.materials[0].techs[0].items.count, 2);
  ClearInstanceLists();
  EXPECT_EQ(skel.cached[SKEL_SHADOW], -1);
  EXPECT_EQ(FallbackMaterial.drawRefs, 0);
  EXPECT_EQ(FallbackMaterialTwoSided.drawRefs, 0);

  // Solid skinned parts group under the skeleton instance, then material and technique.
  mesh.submitSkinned(skel);
  ASSERT_EQ(SkinnedSolidLists.count, 1);
  EXPECT_EQ(SkinnedSolidLists[0].materials.count, 2);
  ClearInstanceLists();
  EXPECT_EQ(skel.cached[SKEL_SOLID], -1);
  expectFrameClean(*solid);
  expectFrameClean(*twoSided);
}

// The solid walk draws rigid chains, then skinned groups: the skinned draw sets its own matrix,
// matrix count and a zero spin instead of keeping the rigid draw's "MatrixAngVel".
TEST_F(MeshDrawTest, ASkinnedDrawAfterARigidOneSetsItsOwnState) {
  DefineMainConstants();
  ShaderParam *ang = FindShaderParam("MatrixAngVel"), *skin = FindShaderParam("VtxSkinning");
  ASSERT_TRUE(ang && skin);
  build({&solid});
  Skeleton chain;
  KV::Test::MakeChain(chain, 3, 1);
  SkelInstance skel;
  Matrix placed = Identity;
  placed.pos = Vec(0, 0, 5);
  skel.create(&chain, 1, placed);
  skel.resetPose();
  skel.computeMatrices(placed);
  mesh.submit(Identity, Zero, Vec(1, 2, 3), false); // spinning
  mesh.submitSkinned(skel);
  ASSERT_EQ(SkinnedSolidLists.count, 1);
  device.clearCalls();
  DrawSolidLists();
  EXPECT_EQ(device.callsOf(GPU::RecordingDevice::CALL_DRAW_INDEXED).size(), 2u);
  Vec spin;
  std::memcpy(&spin, ang->data, sizeof(spin));
  EXPECT_TRUE(Equal(spin, Vec(0, 0, 0))) << spin.x << " " << spin.y << " " << spin.z;
  EXPECT_EQ(DrawMatrixCount, 4); // the root and three bones
  EXPECT_EQ(BoneMatrixCount, 4);
  Flt skinning;
  std::memcpy(&skinning, skin->data, sizeof(skinning));
  EXPECT_EQ(skinning, 1);
  EXPECT_TRUE(Equal(CurrentDrawMatrix.pos, Vec(0, 0, 5)));
  ClearInstanceLists();
}

TEST_F(MeshDrawTest, AOneMeshBundleTestsOnlyItsMesh) {
  MeshBundle bundle;
  EXPECT_FALSE(bundle.submitVisible(Identity, Zero, Zero, false));
  bundle.meshes.setNum(1);
  MeshPart &p = bundle.meshes[0].createParts(1).parts[0];
  p.geometry.createBox(Box(Vec(-1, -1, -1), Vec(1, 1, 1)));
  p.buildRender(false);
  p.setMaterial(solid, 0);
  bundle.meshes[0].computeBox();
  // A bundle box far behind anything: with one mesh it is not looked at.
  bundle.box = Box(Vec(1e6f, 1e6f, 1e6f), Vec(1e6f + 1, 1e6f + 1, 1e6f + 1));
  ViewFrustum.setFromBox(Box(Vec(-10, -10, -10), Vec(10, 10, 10)));
  EXPECT_TRUE(bundle.submitVisible(Identity, Zero, Zero, false));
  EXPECT_EQ(InstancePool.count, 2);
  ClearInstanceLists();
  bundle.meshes.del();
}

// As the world build cuts an object's mesh, with its geometry or with only its render (as loaded
// from its file): the cut parts draw in the part's own material.
TEST_F(MeshDrawTest, ACutMeshDrawsInItsPartsMaterial) {
  for (Bool renderOnly : {false, true}) {
    build({&solid});
    if (renderOnly) mesh.delGeometry();
    Mesh cut;
    const Plane half(Vec(0, 0, 0), Vec(1, 0, 0));
    ClipMesh(mesh, nullptr, cut, &half, 1, ~0u, 0.000035f);
    ASSERT_EQ(cut.parts.count, 1) << renderOnly;
    cut.buildRender(true);
    cut.submit(Identity, Zero, Zero, false);
    ASSERT_EQ(SolidLists.count, 1) << renderOnly;
    EXPECT_EQ(SolidLists[0].key, solid.resource()) << renderOnly;
    device.clearCalls();
    DrawSolidLists();
    EXPECT_EQ(device.callsOf(GPU::RecordingDevice::CALL_DRAW_INDEXED).size(), 1u) << renderOnly;
    ClearInstanceLists();
  }
}

TEST_F(MeshDrawTest, GenericDepthAndShadowTechniquesDrawAtOnce) {
  build({&solid, &solid});
  using Rec = GPU::RecordingDevice;
  // The renderer's generic shadow technique: drawn at once, nothing recorded.
  Renderer.techShadow = &SolidTechs[PASS_SHADOW_MAP];
  device.clearCalls();
  mesh.submitShadow(Identity);
  EXPECT_EQ(device.callsOf(Rec::CALL_DRAW_INDEXED).size(), 2u);
  EXPECT_EQ(ShadowLists.count, 0);
  // Another shadow technique: recorded under the material, drawn by the shadow walk.
  Renderer.techShadow = nullptr;
  device.clearCalls();
  mesh.submitShadow(Identity);
  ASSERT_EQ(ShadowLists.count, 1);
  EXPECT_EQ(ShadowLists[0].techs[0].items.count, 2);
  EXPECT_TRUE(device.callsOf(Rec::CALL_DRAW_INDEXED).empty());
  DrawShadowLists();
  EXPECT_EQ(device.callsOf(Rec::CALL_DRAW_INDEXED).size(), 2u);
  EXPECT_EQ(solid->listIndex[LIST_SHADOW_SLOT], -1);
  // The early depth pass draws parts whose slot-1 technique is the renderer's, and records them too.
  mesh.parts[0].techs[PASS_EARLY_Z] = Renderer.techEarlyZ = &SolidTechs[PASS_EARLY_Z];
  device.clearCalls();
  mesh.submit(Identity, Zero, Zero, true);
  EXPECT_EQ(device.callsOf(Rec::CALL_DRAW_INDEXED).size(), 1u);
  EXPECT_EQ(InstancePool.count, 4);
  Renderer.techEarlyZ = nullptr;
  ClearInstanceLists();
  expectFrameClean(*solid);
}

TEST_F(MeshDrawTest, TintedDrawingUsesTheBlendTechniqueAtOnce) {
  build({&solid, &glass});
  device.clearCalls();
  const Vec4 tint(1, 0.5f, 0.5f, 1);
  mesh.drawTinted(Identity, &tint);
  // Only the glass part has a blend technique; nothing is recorded.
  EXPECT_EQ(device.callsOf(GPU::RecordingDevice::CALL_DRAW_INDEXED).size(), 1u);
  EXPECT_EQ(BlendList.count, 0);
  EXPECT_EQ(glass->drawRefs, 0);
}

} // namespace
} // namespace KV
