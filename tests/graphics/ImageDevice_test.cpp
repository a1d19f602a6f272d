// Images over the recording device: creation by mode with its substitutes, power-of-two
// allocation, locks and their failures, sharing, release from the shader image table, and the
// batch's power-of-two texture coordinates.
#include "graphics/Image.h"
#include "graphics/Shader.h"

#include "BatchFixture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace KV;
using GPU::RecordingDevice;

namespace {

// Creates, locks, shares and deletes images against a recording device, which counts live textures
// and surfaces and lists the calls it gets. A test first sets the state that creation reads (the
// device's refused formats, the multisample setting, the power-of-two flags), then creates images
// and checks their sizes, types and lock fields. Clears, target changes and copies are judged by
// the recorded calls, with the list emptied first where an exact count matters. The last test
// reads the vertices a batch has gathered, before the batch is ended. Tests that hand a local
// image to the renderer, the batch or the shader image table detach it before they finish.
class ImageOnDevice : public RecordedDisplay {};

// The fields up to substitute go to createTry, and ok is its expected result. In rows that fail,
// the last three are zero.
struct ModeCase {
  Int w, h, d, type, mode;
  Bool substitute, ok;
  Int hwType, mode2, mips; // resulting hwType, mode and levels
};

TEST_F(ImageOnDevice, CreationByMode) {
  // With DXT3 refused, the DXT3 rows take the same path as types that have no device format:
  // B8G8R8A8 if a substitute is allowed, failure if not.
  device.refusedFormats = {GPU::FORMAT_DXT3};
  Display.settings.multiSample = 0;
  const ModeCase cases[] = {
      {16, 16, 1, B8G8R8A8, IMAGE_2D, true, true, B8G8R8A8, IMAGE_2D, 5},
      {16, 16, 4, B8G8R8A8, IMAGE_2D, true, false, 0, 0, 0},      // depth above 1
      {16, 16, 4, B8G8R8A8, IMAGE_3D, true, true, B8G8R8A8, IMAGE_3D, 5},
      {16, 16, 2, B8G8R8A8, IMAGE_CUBE, true, false, 0, 0, 0},
      {16, 8, 1, DXT5, IMAGE_CUBE, true, false, 0, 0, 0},             // a cube must be square
      {16, 16, 1, DXT5, IMAGE_CUBE, true, true, DXT5, IMAGE_CUBE, 5},
      {8, 8, 1, R8G8B8, IMAGE_2D, true, true, B8G8R8A8, IMAGE_2D, 4}, // no Direct3D format: substitute
      {8, 8, 1, B8G8R8, IMAGE_2D, false, false, 0, 0, 0},
      {8, 8, 1, DXT3, IMAGE_2D, true, true, B8G8R8A8, IMAGE_2D, 4},    // refused by the device
      {8, 8, 1, DXT3, IMAGE_2D, false, false, 0, 0, 0},
      {8, 8, 1, DXT3, IMAGE_SURF_SYSMEM, true, true, B8G8R8A8, IMAGE_SURF_SYSMEM, 1},
      {8, 8, 1, R8G8B8, IMAGE_RT, true, false, 0, 0, 0},               // render targets take no substitute
      {8, 8, 1, B8G8R8A8, IMAGE_RT, true, true, B8G8R8A8, IMAGE_RT, 1},
      {8, 8, 1, B8G8R8A8, IMAGE_RT_MS, true, true, B8G8R8A8, IMAGE_RT, 1}, // MultiSample 0
      {8, 8, 1, D24S8, IMAGE_DS_MS, true, true, D24S8, IMAGE_DS, 1},
      {8, 8, 1, INTZ, IMAGE_DS_TEX, true, true, INTZ, IMAGE_DS_TEX, 1},
      {8, 8, 1, DF24, IMAGE_SHADOW_MAP, true, true, DF24, IMAGE_SHADOW_MAP, 1},
      {8, 8, 1, RAWZ, IMAGE_DS_TEX, true, false, 0, 0, 0},              // no device form
      {8, 8, 1, IMAGE_NULL, IMAGE_RT_MS, true, true, IMAGE_NULL, IMAGE_RT, 1},
      {8, 8, 1, IMAGE_NULL, IMAGE_2D, true, true, B8G8R8A8, IMAGE_2D, 4}, // not a texture format
      {8, 8, 1, B8G8R8A8, IMAGE_SOFT, true, true, B8G8R8A8, IMAGE_SOFT, 1},
      {8, 8, 1, B8G8R8A8, 14, true, false, 0, 0, 0},
  };
  // The level count passed is 0, which asks for the full chain: 16 x 16 gives 16, 8, 4, 2, 1, so 5
  // levels, and 8 x 8 gives 4. Targets, system memory surfaces and software images get 1.
  for (const ModeCase &c : cases) {
    Image img;
    EXPECT_EQ(img.createTry(c.w, c.h, c.d, c.type, c.mode, 0, c.substitute), c.ok) << "type " << c.type << " mode " << c.mode;
    // Checked before the test of ok, so a failed creation must also leave hwType and mips at zero.
    EXPECT_EQ(img.hwType, c.hwType) << "type " << c.type << " mode " << c.mode;
    EXPECT_EQ(img.mips, c.mips) << "type " << c.type << " mode " << c.mode;
    if (!c.ok) {
      EXPECT_EQ(img.type, 0);
      continue;
    }
    EXPECT_EQ(img.type, c.type) << "the type asked for stays";
    EXPECT_EQ(img.mode, c.mode2) << "type " << c.type << " mode " << c.mode;
    EXPECT_EQ(img.bytePP, ImageTypeInfo[c.hwType].bytePP);
    EXPECT_EQ(img.w, c.w);
  }
  // Each image was destroyed at the end of its pass, so a count above zero means that some
  // creation, failed ones included, left a device object behind.
  EXPECT_EQ(device.texturesLive, 0);
  EXPECT_EQ(device.surfacesLive, 0);
}

TEST_F(ImageOnDevice, PowerOfTwoDevicesPadTheAllocation) {
  Display.texturePow2 = true;
  Image img;
  ASSERT_TRUE(img.createTry(100, 60, 1, B8G8R8A8, IMAGE_2D, 0, false));
  EXPECT_EQ(img.hwW, 128);
  EXPECT_EQ(img.hwH, 64);
  EXPECT_EQ(img.w, 100);
  EXPECT_EQ(img.h, 60);
  // Level 1 has two sizes: the image's own 50 x 30, which the lock reports, and the allocated 64 x
  // 32, which sets the pitch of 64 * 4 = 256 bytes. Code that walks rows must step by pitch, not
  // by lockW * 4.
  ASSERT_TRUE(img.lock(IMAGE_LOCK_READ, 1));
  EXPECT_EQ(img.lockW, 50);
  EXPECT_EQ(img.lockH, 30);
  EXPECT_EQ(img.pitch, 64u * 4); // the tight pitch of the allocated level
  img.unlock();
  // Volumes and cubes follow their own flags.
  Image vol, cube;
  // texturePow2 is still on here, yet the width stays 5.
  ASSERT_TRUE(vol.createTry(5, 6, 3, B8G8R8A8, IMAGE_3D, 1, false));
  EXPECT_EQ(vol.hwW, 5);
  Display.volumePow2 = Display.cubePow2 = true;
  // Creating over an existing image replaces it: 5 x 6 x 3 is now allocated as 8 x 8 x 4.
  ASSERT_TRUE(vol.createTry(5, 6, 3, B8G8R8A8, IMAGE_3D, 1, false));
  EXPECT_EQ(vol.hwW, 8);
  EXPECT_EQ(vol.hwD, 4);
  ASSERT_TRUE(cube.createCubeTry(12, B8G8R8A8, 1, false));
  EXPECT_EQ(cube.hwW, 16);
  EXPECT_EQ(cube.mode, IMAGE_CUBE);
}

TEST_F(ImageOnDevice, LocksAndTheirFailures) {
  Image tex, rt, cube, surf, vol;
  ASSERT_TRUE(tex.createTry(8, 4, 1, B8G8R8A8, IMAGE_2D, 2, false));
  ASSERT_TRUE(tex.lock(IMAGE_LOCK_WRITE, 1));
  // The refused second lock must leave the first one's level and mode as they were, since the
  // caller still writes through it.
  EXPECT_FALSE(tex.lock(IMAGE_LOCK_READ, 0)) << "already locked";
  EXPECT_EQ(tex.lockMip, 1);
  EXPECT_EQ(tex.lockMode, IMAGE_LOCK_WRITE);
  // Level 1 of an 8 x 4 image is 4 x 2, so (3, 1) is its last texel.
  tex.color(3, 1, Color(1, 2, 3, 4));
  tex.unlock();
  EXPECT_EQ(tex.data, nullptr);
  EXPECT_EQ(tex.lockW, 0);
  ASSERT_TRUE(tex.lock(IMAGE_LOCK_READ, 1));
  EXPECT_EQ(tex.getColor(3, 1), Color(1, 2, 3, 4)) << "the level kept what was written";
  tex.unlock();
  EXPECT_FALSE(tex.lock(IMAGE_LOCK_READ, 2)) << "level out of range";
  EXPECT_FALSE(tex.lock(IMAGE_LOCK_READ, -1));

  ASSERT_TRUE(rt.createTry(8, 8, 1, B8G8R8A8, IMAGE_RT, 1, false));
  EXPECT_FALSE(rt.lock()) << "render targets don't lock";
  ASSERT_TRUE(cube.createCubeTry(4, B8G8R8A8, 1, false));
  EXPECT_TRUE(cube.lock(IMAGE_LOCK_READ, 0, 5));
  EXPECT_EQ(cube.lockFace, 5);
  cube.unlock();
  EXPECT_FALSE(cube.lock(IMAGE_LOCK_READ, 0, 6));
  // DXT1 stores 4 x 4 blocks of 8 bytes. A width of 5 needs two blocks, hence a pitch of 16, while
  // lockW still counts pixels.
  ASSERT_TRUE(surf.createTry(5, 3, 1, DXT1, IMAGE_SURF_SCRATCH, 1, false));
  ASSERT_TRUE(surf.lock());
  EXPECT_EQ(surf.pitch, 16u);
  EXPECT_EQ(surf.lockW, 5);
  surf.unlock();
  ASSERT_TRUE(vol.createTry(4, 4, 4, L8, IMAGE_3D, 1, false));
  EXPECT_FALSE(Image().createTry(4, 4, 4, R8, IMAGE_3D, 1, false)) << "no device format, no substitute";
  // One L8 slice is 4 rows of 4 bytes, so slicePitch is 16, and the lock spans all 4 slices.
  ASSERT_TRUE(vol.lock(IMAGE_LOCK_READ_WRITE));
  EXPECT_EQ(vol.lockD, 4);
  EXPECT_EQ(vol.slicePitch, 16);
  vol.unlock();
  device.locksFail = true;
  EXPECT_FALSE(tex.lock()) << "a device refusal";
  EXPECT_EQ(tex.data, nullptr);
  device.locksFail = false;
  // Without a device nothing locks, and unlock and del still clear the record.
  ASSERT_TRUE(tex.lock());
  // The lock is taken while the device exists and released after it is gone, so unlock has to
  // clear data without a device to call.
  D3DDevice = nullptr;
  tex.unlock();
  EXPECT_EQ(tex.data, nullptr);
  EXPECT_FALSE(tex.lock());
  // Put back before the local images are destroyed at the end of the test.
  D3DDevice = &device;
}

TEST_F(ImageOnDevice, SharedImagesOutliveTheirSource) {
  Image src, copy;
  ASSERT_TRUE(src.createTry(4, 4, 1, B8G8R8A8, IMAGE_2D, 1, false));
  ASSERT_TRUE(src.lock(IMAGE_LOCK_WRITE));
  src.color(0, 0, Color(9, 8, 7, 6));
  src.unlock();
  // Sharing gives both images the same device texture, so deleting src must leave one live
  // texture, and deleting copy must release it.
  ASSERT_TRUE(copy.share(src));
  EXPECT_EQ(copy.texture, src.texture);
  EXPECT_EQ(copy.hwW, 4);
  src.del();
  EXPECT_EQ(device.texturesLive, 1);
  ASSERT_TRUE(copy.lock(IMAGE_LOCK_READ));
  EXPECT_EQ(copy.getColor(0, 0), Color(9, 8, 7, 6));
  copy.unlock();
  copy.del();
  EXPECT_EQ(device.texturesLive, 0);
  EXPECT_EQ(device.surfacesLive, 0);
}

TEST_F(ImageOnDevice, DeletingClearsShaderImageSlots) {
  Image img, other;
  ASSERT_TRUE(img.createTry(4, 4, 1, B8G8R8A8, IMAGE_2D, 1, false));
  ASSERT_TRUE(other.createTry(4, 4, 1, B8G8R8A8, IMAGE_2D, 1, false));
  ShaderImage *a = ShaderImages(AnsiStr("ImageTestA")), *b = ShaderImages(AnsiStr("ImageTestB"));
  a->image = &img;
  b->image = &other;
  {
    DisplayLockScope lock; // a caller holding the display steps out for the table's lock
    img.del();
  }
  // Only the entry that pointed at the deleted image is cleared; the other keeps its pointer.
  EXPECT_EQ(a->image, nullptr);
  EXPECT_EQ(b->image, &other);
  b->image = nullptr;
}

TEST_F(ImageOnDevice, FillCopyAndTargets) {
  Image rt, tex;
  ASSERT_TRUE(rt.createTry(8, 8, 1, B8G8R8A8, IMAGE_RT, 1, false));
  std::vector<RecordingDevice::Call> fills = device.callsOf(RecordingDevice::CALL_COLOR_FILL);
  ASSERT_EQ(fills.size(), 1u) << "a new render target is cleared";
  EXPECT_EQ(fills[0].b, 0u);
  rt.clear(Vec4(1, 0.5f, 0, 0.25f));
  // The fill colour is packed as alpha, red, green, blue: 0.25 * 255 rounds to 64 (0x40), 1 gives
  // 0xFF, 0.5 gives 0x80 and 0 gives 0x00.
  EXPECT_EQ(device.callsOf(RecordingDevice::CALL_COLOR_FILL).back().b, 0x40FF8000u);
  ASSERT_TRUE(tex.createTry(8, 8, 1, B8G8R8A8, IMAGE_2D, 1, false));
  tex.clear(Vec4(1, 1, 1, 1)); // a managed texture has its level-0 surface; the device decides
  // Emptied so that the counts below cover setTargets alone.
  device.clearCalls();
  Renderer.setTargets(&tex, nullptr, nullptr, nullptr, &rt, true);
  EXPECT_EQ(Renderer.targetWidth, 8);
  EXPECT_EQ(device.callsOf(RecordingDevice::CALL_RENDER_TARGET).size(), 1u);
  EXPECT_EQ(device.callsOf(RecordingDevice::CALL_DEPTH_STENCIL).size(), 1u);
  device.clearCalls();
  Renderer.setTargets(&tex, nullptr, nullptr, nullptr, &rt, true);
  EXPECT_TRUE(device.calls.empty()) << "only what differs is sent";
  // Drops the renderer's pointers to tex and rt before these locals are destroyed.
  Renderer.setTargets(nullptr, nullptr, nullptr, nullptr, nullptr, false);
  tex.copyHw(tex, false); // nothing for itself
  EXPECT_TRUE(device.callsOf(RecordingDevice::CALL_STRETCH_RECT).empty());
}

class ImageBatch : public RecordedBatch {};

TEST_F(ImageBatch, ImageQuadScalesToThePaddedTexture) {
  Display.texturePow2 = true;
  Image img;
  ASSERT_TRUE(img.createTry(100, 60, 1, B8G8R8A8, IMAGE_2D, 1, false));
  DrawBatch.image(&img);
  // The last four arguments are the texture rectangle. The image fills 100 of 128 columns and 60
  // of 64 rows, so u = 1 becomes 0.78125, v = 0.5 becomes 0.46875 and v = 1 becomes 0.9375.
  DrawBatch.imageQuad(0, 0, 1, 1, 0, 0.5f, 1, 1);
  const Vtx2DTex *v = vertices<Vtx2DTex>();
  EXPECT_FLOAT_EQ(v[1].tex.x, 100 / 128.0f);
  EXPECT_FLOAT_EQ(v[0].tex.y, 0.5f * 60 / 64.0f);
  EXPECT_FLOAT_EQ(v[2].tex.y, 60 / 64.0f);
  DrawBatch.end();
  // Without the flag, or for a software image, the coordinates stay.
  Display.texturePow2 = false;
  // The image is still allocated 128 wide, yet u = 1 is expected unscaled, because the flag is now
  // off.
  DrawBatch.imageQuad(0, 0, 1, 1, 0, 0, 1, 1);
  EXPECT_FLOAT_EQ(vertices<Vtx2DTex>()[1].tex.x, 1.0f);
  DrawBatch.end();
  // The batch must not keep a pointer to img once the test returns.
  DrawBatch.image(nullptr);
}

} // namespace
