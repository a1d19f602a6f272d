// The display over the real GL device, headless: creation, clear and present, and a texture made by
// a loader thread while the main thread renders, then drawn.
#include "graphics/Display.h"
#include "misc/Memory.h"
#include "platform/App.h"

#include "LeakCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace KV;

// SDL's thread-local data of the main thread, made on first use and kept to the end.
extern "C" const char *__lsan_default_suppressions() { return "leak:libSDL2-2.0.so\n"; }

// The rule of tests/tsan_mesa.supp, built in so that every ThreadSanitizer run of this program has it.
extern "C" const char *__tsan_default_suppressions() { return "race:swrast_dri.so\n"; }

namespace {

class GpuDisplay : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Display.width = Display.height = 64;
    Display.full = false;
    LeakCheckPause();
    Display.modes.del(); // storage an earlier test left
    liveBefore = LiveAllocCount();
    Display.create();
  }
  static void TearDownTestSuite() {
    Display.del();
    EXPECT_EQ(LiveAllocCount(), liveBefore) << "the display left blocks of its own";
    LeakCheckResume();
  }
  static Int liveBefore;
};
Int GpuDisplay::liveBefore = 0;

std::vector<Byte> ReadBack() {
  std::vector<Byte> pixels(size_t(Display.width) * Display.height * 4);
  EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, Display.width, Display.height, pixels.data()));
  return pixels;
}

TEST_F(GpuDisplay, CreatesHeadlessClearsAndPresents) {
  ASSERT_TRUE(DeviceCreated());
  EXPECT_EQ(Display.width, 64);
  EXPECT_FALSE(Display.full);
  EXPECT_FALSE(Display.adapterDescription.empty()); // the GL renderer string
  EXPECT_EQ(Display.adapterDescription, D3DDevice->adapterDescription());
  EXPECT_EQ(Display.shaderModel, 3);
  EXPECT_EQ(Display.simultaneousRenderTargets, 4);
  EXPECT_GE(Display.maxAnisotropy, 1);
  EXPECT_GT(Display.modes.count, 0);

  DisplayLockScope lock;
  ClearColor(Color(10, 200, 30, 255));
  EXPECT_TRUE(Present());
  std::vector<Byte> pixels = ReadBack();
  for (size_t i = 0; i < pixels.size(); i += 4) {
    ASSERT_EQ(pixels[i], 10) << i;
    ASSERT_EQ(pixels[i + 1], 200) << i;
    ASSERT_EQ(pixels[i + 2], 30) << i;
    ASSERT_EQ(pixels[i + 3], 255) << i;
  }
  EXPECT_EQ(D3DDevice->takeError(), 0u);
}

// Texels top-left, top-right, bottom-left, bottom-right, as bytes b, g, r, a.
const Byte Texels[16] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};

CChar8 *const QuadVS = R"(#version 330 core
in vec2 vPos;
in vec2 vTex0;
out vec2 uv;
void main() { gl_Position = vec4(vPos, 0.0, 1.0); uv = vTex0; }
)";
CChar8 *const QuadPS = R"(#version 330 core
uniform sampler2D S0;
in vec2 uv;
out vec4 color;
void main() { color = texture(S0, uv); }
)";

TEST_F(GpuDisplay, LoaderThreadTextureDrawnByMainThread) {
  std::atomic<GPU::Texture *> texture{nullptr};
  std::atomic<Bool> loaded{false};
  std::thread loader([&] {
    DisplayLockScope lock;
    GPU::Texture *t = D3DDevice->createTexture(2, 2, 1, GPU::FORMAT_A8R8G8B8);
    if (t && D3DDevice->updateTexture(t, 0, Texels, 8)) texture = t;
    EXPECT_EQ(D3DDevice->takeError(), 0u);
    loaded = true;
  });
  Int frames = 0;
  while (!loaded || frames < 3) {
    DisplayLockScope lock;
    ClearColor(Color(0, 0, 0, 255));
    Present();
    frames++;
  }
  loader.join();
  ASSERT_NE(texture.load(), nullptr);

  DisplayLockScope lock;
  std::string log;
  GPU::Program *program = D3DDevice->createProgram(QuadVS, QuadPS, log);
  ASSERT_NE(program, nullptr) << log;
  const GPU::VertexElement elements[] = {{0, GPU::DECL_FLOAT2, GPU::USAGE_POSITION, 0},
                                         {8, GPU::DECL_FLOAT2, GPU::USAGE_TEXCOORD, 0}};
  GPU::VertexDecl *decl = D3DDevice->createVertexDecl(elements, 2);
  // Upper-left origin: screen y = +1 is the top row, texture v = 0 its first row.
  const Flt quad[] = {-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, -1, 1, 1};
  ClearColor(Color(0, 0, 0, 255));
  D3DDevice->setProgram(program);
  SetVertexDecl(decl);
  D3DDevice->setTexture(0, texture);
  D3DDevice->setSamplerState(0, GPU::SAMP_MINFILTER, GPU::FILTER_POINT);
  D3DDevice->setSamplerState(0, GPU::SAMP_MAGFILTER, GPU::FILTER_POINT);
  D3DDevice->setSamplerState(0, GPU::SAMP_MIPFILTER, GPU::FILTER_NONE);
  EXPECT_TRUE(D3DDevice->drawPrimitiveUP(GPU::PRIM_TRIANGLESTRIP, 2, quad, 16));
  std::vector<Byte> pixels = ReadBack();
  EXPECT_EQ(D3DDevice->takeError(), 0u);

  struct Probe { Int x, y, texel; };
  const Probe probes[] = {{5, 5, 0}, {58, 5, 1}, {5, 58, 2}, {58, 58, 3}, {31, 31, 0}, {32, 32, 3}};
  for (const Probe &p : probes) {
    const Byte *px = &pixels[(size_t(p.y) * Display.width + p.x) * 4], *t = &Texels[p.texel * 4];
    EXPECT_EQ(px[0], t[2]) << p.x << "," << p.y; // r
    EXPECT_EQ(px[1], t[1]) << p.x << "," << p.y;
    EXPECT_EQ(px[2], t[0]) << p.x << "," << p.y;
  }
  SetVertexDecl(nullptr);
  D3DDevice->setTexture(0, nullptr);
  D3DDevice->setProgram(nullptr);
  D3DDevice->releaseVertexDecl(decl);
  D3DDevice->releaseProgram(program);
  D3DDevice->releaseTexture(texture);
}

} // namespace
