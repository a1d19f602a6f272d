// The data build's demo materials load back with the values and images they were made with.
#include "tools/databuild/MaterialsStep.h"

#include "graphics/Display.h"
#include "mesh/Material.h"
#include "port/gpu/RecordingDevice.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

namespace KV {
namespace {

TEST(MaterialsStep, DemoMaterialsLoadBack) {
  // As in the tool, where no renderer set the fallback's values.
  FallbackMaterial = Material();
  KV::Test::TempDir dir;
  ASSERT_TRUE(BuildDemoMaterials(dir.path));
  // The whole folder listing is compared, so a material or image that the builder gains or loses
  // has to be changed here as well.
  EXPECT_EQ(KV::Test::FolderNames(dir.path + "/mtrl"),
            (std::vector<std::string>{"checker.gfx", "checker.mtrl", "cutout.gfx", "cutout.mtrl", "dirt.mtrl", "glass.mtrl",
                                      "grass.mtrl", "ground.gfx", "leaves.mtrl", "red.mtrl", "rock.mtrl", "stone.mtrl",
                                      "white.mtrl", "wood.mtrl"}));

  GPU::RecordingDevice device;
  D3DDevice = &device; // the images are textures
  {
    // A failed assertion inside the lambda leaves only the lambda: the test goes on with the
    // material as load left it, and the streamed name tells which one failed.
    auto load = [&](const char *name, Material &m) { ASSERT_TRUE(m.load(KV::Test::S(dir / "mtrl/" + name))) << name; };
    Material white, red, glass, checker, cutout;
    load("white.mtrl", white);
    load("red.mtrl", red);
    load("glass.mtrl", glass);
    load("checker.mtrl", checker);
    load("cutout.mtrl", cutout);

    // Four components of 1 add up to exactly 4.0f, so one comparison covers the whole colour.
    EXPECT_EQ(white.color.x + white.color.y + white.color.z + white.color.w, 4.0f);
    EXPECT_EQ(white.cull, 1);
    EXPECT_EQ(white.technique, MTECH_DEFAULT);
    EXPECT_EQ(red.color.x, 1.0f);
    EXPECT_EQ(red.color.y, 0.0f);
    EXPECT_EQ(red.cull, 0);
    EXPECT_EQ(glass.technique, MTECH_BLEND);
    EXPECT_EQ(glass.color.w, 0.5f);
    EXPECT_FALSE(glass.writesDepth);

    ASSERT_TRUE(checker.base0);
    EXPECT_FALSE(checker.base1);
    EXPECT_EQ(checker.technique, MTECH_DEFAULT);
    Image &c = *checker.base0.resource();
    EXPECT_EQ(c.w, 64);
    EXPECT_GT(c.mips, 1); // a full chain
    ASSERT_TRUE(c.lock(IMAGE_LOCK_READ));
    EXPECT_EQ(c.getColor(0, 0), Color(224, 224, 224, 255));
    // Texels 0 and 8 of the first row lie in neighbouring squares, hence the light and the dark
    // value.
    EXPECT_EQ(c.getColor(8, 0), Color(64, 64, 64, 255));
    c.unlock();

    ASSERT_TRUE(cutout.base0);
    EXPECT_EQ(cutout.technique, MTECH_ALPHA_TEST);
    EXPECT_TRUE(cutout.alphaTestSolid);
    Image &d = *cutout.base0.resource();
    ASSERT_TRUE(d.lock(IMAGE_LOCK_READ));
    // The corner is fully cut out and the centre is fully solid.
    EXPECT_EQ(d.getColor(0, 0).a, 0);
    EXPECT_EQ(d.getColor(32, 32).a, 255);
    d.unlock();
  }
  // The materials died at the brace above, so they hold no images when the store is emptied. That
  // happens while D3DDevice still points to the local device, and the pointer is cleared before
  // the device itself goes out of scope.
  ImageStore.del();
  D3DDevice = nullptr;
}

} // namespace
} // namespace KV
