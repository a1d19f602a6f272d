// The technique choice on the GL device: the renderer's own techniques through the installed
// hook, slot techniques and the forward and blend-light sets from engine.pak's files.
#include "mesh/MaterialTech.h"

#include "graphics/Renderer.h"
#include "mesh/MeshGeometry.h"

#include "graphics/HeadlessDisplay.h"

namespace KV {
namespace {

// Runs the technique choice against built shader files on a headless display that the suite sets
// up once and the tests share. The hooks are installed before that display exists, so the renderer
// already asks them while it is being created; one test checks what it took, the other asks for
// slot, forward and blend-light techniques directly. The render paths are global, so they go back
// to deferred after each test.
class MaterialTechGpu : public HeadlessDisplay {
 protected:
  static void SetUpTestSuite() {
    InstallMaterialTechHooks(); // before the display creates the renderer
    HeadlessDisplay::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    HeadlessDisplay::TearDownTestSuite();
    // An empty hook set goes back in, so suites that run later in this process do not choose
    // through these hooks.
    RendererHooks = RendererHookSet();
  }
  void TearDown() override { Renderer.pathSetting = Renderer.reflectionPathSetting = RENDER_DEFERRED; }
};

TEST_F(MaterialTechGpu, RendererCreationTakesItsThreeTechniques) {
  ASSERT_NE(Renderer.techEarlyZ, nullptr);
  EXPECT_STREQ(Renderer.techEarlyZ->name.text(), "T0");
  ASSERT_NE(Renderer.techShadow, nullptr);
  EXPECT_STREQ(Renderer.techShadow->name.text(), "T00000");
  ASSERT_NE(Renderer.techShadowSkinned, nullptr);
  EXPECT_STREQ(Renderer.techShadowSkinned->name.text(), "T10000");
  EXPECT_EQ(FallbackMaterial.normalScale, 0.5f) << "the renderer's creation ran InitMaterials";
}

TEST_F(MaterialTechGpu, SlotsAndSetsComeFromTheFiles) {
  Material grass;
  grass.reset();
  grass.technique = MTECH_GRASS;
  grass.refreshDerived();
  const UInt c = VTX_POS | VTX_NRM | VTX_TEX0;
  ShaderTech *t = GetMaterialTech(PASS_SOLID, &grass, c, 0, false);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name.text(), "T01010000000"); // no base image: no bend
  EXPECT_NE(t->program, nullptr);

  Renderer.pathSetting = RENDER_FORWARD;
  ForwardTechSet *fwd = GetForwardTechs(&grass, c, 0, false);
  ASSERT_NE(fwd, nullptr);
  EXPECT_FALSE(fwd->unlit);
  for (ShaderTech *s : fwd->techs) EXPECT_NE(s, nullptr);
  // Pointers are compared, not names: both slots must share one loaded technique.
  EXPECT_EQ(fwd->techs[FWD_DIR_SHD1], fwd->techs[FWD_DIR_SHD2]);
  EXPECT_TRUE(GetForwardTechs(&grass, VTX_POS, 0, false)->unlit);

  Material light;
  light.reset();
  light.technique = MTECH_BLEND_LIGHT;
  light.refreshDerived();
  // A blend-light material has no forward set; its techniques come from GetBlendLightTechs, which
  // in turn gives null without normals.
  EXPECT_EQ(GetForwardTechs(&light, c, 0, false), nullptr);
  BlendLightTechSet *bl = GetBlendLightTechs(&light, c);
  ASSERT_NE(bl, nullptr);
  for (ShaderTech *s : bl->techs) EXPECT_NE(s, nullptr);
  EXPECT_EQ(GetBlendLightTechs(&light, VTX_POS), nullptr);
}

} // namespace
} // namespace KV
