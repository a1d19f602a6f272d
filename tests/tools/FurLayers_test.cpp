// The fur layers: 48 textures whose hairs thin out layer by layer, each a subset of the one
// before, none left in the last.
#include "tools/databuild/fur/FurLayers.h"

#include "graphics/Display.h"
#include "graphics/Image.h"
#include "misc/File.h"
#include "port/gpu/RecordingDevice.h"
#include "port/os/Utf8.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

using namespace KV;

namespace {

// The opaque texels of a layer; -1 when it can't be read.
std::vector<Bool> Hairs(const KV::Test::TempDir &dir, Int i) {
  // The layers are textures: the recording device keeps their levels in memory.
  GPU::RecordingDevice device;
  D3DDevice = &device;
  struct Unset {
    ~Unset() { D3DDevice = nullptr; }
  } unset;
  File f;
  Image img;
  std::string name = dir / ("gfx/fx/fur/" + std::to_string(i) + ".gfx");
  if (!f.read(Str(OS::TextFromUtf8(name.c_str()).c_str())) || !img.load(f) || img.w != FUR_LAYER_SIZE || !img.lock(IMAGE_LOCK_READ))
    return {};
  std::vector<Bool> hairs;
  for (Int y = 0; y < img.h; y++)
    for (Int x = 0; x < img.w; x++) hairs.push_back(img.getColor(x, y).a == 255);
  img.unlock();
  return hairs;
}

TEST(FurLayers, HairsThinOutLayerByLayer) {
  KV::Test::TempDir dir("fur");
  ASSERT_TRUE(BuildFurLayers(dir.path));
  std::vector<Bool> previous;
  Int counts[48];
  for (Int i = 0; i < 48; i++) {
    std::vector<Bool> hairs = Hairs(dir, i);
    ASSERT_EQ(hairs.size(), size_t(FUR_LAYER_SIZE * FUR_LAYER_SIZE)) << i;
    counts[i] = 0;
    for (size_t k = 0; k < hairs.size(); k++) {
      counts[i] += hairs[k];
      if (i) {
        EXPECT_TRUE(!hairs[k] || previous[k]) << "layer " << i << " texel " << k;
      }
    }
    previous = hairs;
  }
  EXPECT_GT(counts[0], FUR_LAYER_SIZE * FUR_LAYER_SIZE * 99 / 100);
  EXPECT_NEAR(counts[24], FUR_LAYER_SIZE * FUR_LAYER_SIZE * 23 / 47, FUR_LAYER_SIZE * FUR_LAYER_SIZE / 20);
  EXPECT_EQ(counts[47], 0);
  // Seeded: the same hairs every time.
  KV::Test::TempDir again("fur");
  ASSERT_TRUE(BuildFurLayers(again.path));
  EXPECT_EQ(Hairs(again, 10), Hairs(dir, 10));
}

} // namespace
