// The display over the real GL device, headless: creation, clear and present, a texture made by a
// loader thread while the main thread renders, then drawn; stages linked in pairs, static and
// dynamic buffers, two streams and indexed draws, read back as pixels; draws that differ from the
// one before in a single texture, register or state, so that the device's skipping of what GL
// already holds never skips what changed.
#include "graphics/Display.h"
#include "graphics/VertexBuffer.h"
#include "misc/Memory.h"
#include "misc/PakSet.h"
#include "misc/App.h"

#include "HeadlessDisplay.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace KV;

// SDL's thread-local data of the main thread, made on first use and kept to the end.
extern "C" const char *__lsan_default_suppressions() { return "leak:libSDL2-2.0.so\n"; }

namespace {

class GpuDisplay : public HeadlessDisplay {};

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

// A texture that becomes a target leaves the unit that samples it (the driver would guard every
// draw against the feedback) and is back on the unit once it is no target: a draw after that
// samples what it drew, with no new setTexture.
TEST_F(GpuDisplay, ATextureDrawnIntoLeavesItsUnitAndComesBack) {
  DisplayLockScope lock;
  GPU::Texture *rt = D3DDevice->createTextureOf(GPU::TEX_2D, 4, 4, 1, 1, GPU::USE_RENDERTARGET, GPU::FORMAT_A8R8G8B8);
  ASSERT_NE(rt, nullptr);
  GPU::Surface *rtSurface = D3DDevice->textureSurface(rt, 0, 0), *back = D3DDevice->backBuffer();
  std::string log;
  GPU::Program *program = D3DDevice->createProgram(QuadVS, QuadPS, log);
  ASSERT_NE(program, nullptr) << log;
  const GPU::VertexElement elements[] = {{0, GPU::DECL_FLOAT2, GPU::USAGE_POSITION, 0},
                                         {8, GPU::DECL_FLOAT2, GPU::USAGE_TEXCOORD, 0}};
  GPU::VertexDecl *decl = D3DDevice->createVertexDecl(elements, 2);
  D3DDevice->setTexture(0, rt);
  ASSERT_TRUE(D3DDevice->setRenderTarget(0, rtSurface));
  ClearColor(Color(20, 220, 40, 255));
  ASSERT_TRUE(D3DDevice->setRenderTarget(0, back));
  ClearColor(Color(0, 0, 0, 255));
  const Flt quad[] = {-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, -1, 1, 1};
  D3DDevice->setProgram(program);
  SetVertexDecl(decl);
  EXPECT_TRUE(D3DDevice->drawPrimitiveUP(GPU::PRIM_TRIANGLESTRIP, 2, quad, 16));
  std::vector<Byte> pixels = ReadBack();
  const Byte *px = &pixels[(size_t(32) * Display.width + 32) * 4];
  EXPECT_EQ(px[0], 20);
  EXPECT_EQ(px[1], 220);
  EXPECT_EQ(px[2], 40);
  // Released while off its unit, it is not put back: the next target change binds nothing stale.
  D3DDevice->setTexture(1, rt);
  ASSERT_TRUE(D3DDevice->setRenderTarget(0, rtSurface));
  D3DDevice->releaseSurface(rtSurface);
  D3DDevice->setTexture(0, nullptr);
  D3DDevice->releaseTexture(rt);
  ASSERT_TRUE(D3DDevice->setRenderTarget(0, back));
  EXPECT_EQ(D3DDevice->takeError(), 0u);
  SetVertexDecl(nullptr);
  D3DDevice->setProgram(nullptr);
  D3DDevice->releaseSurface(back);
  D3DDevice->releaseVertexDecl(decl);
  D3DDevice->releaseProgram(program);
}

// --- stages, buffers and buffer draws ---

// Position from VC[0] on, colour from the vertex; the pixel stages scale it by PC[0] or replace it.
CChar8 *const ColorVS = R"(#version 330 core
uniform vec4 VC[256];
in vec2 vPos;
in vec4 vCol1;
out vec4 col;
void main() { gl_Position = vec4(vPos + VC[0].xy, 0.0, 1.0); col = vCol1; }
)";
CChar8 *const TintPS = R"(#version 330 core
uniform vec4 PC[224];
in vec4 col;
out vec4 color;
void main() { color = col * PC[0]; }
)";
CChar8 *const FlatPS = R"(#version 330 core
uniform vec4 PC[224];
out vec4 color;
void main() { color = PC[1]; }
)";
CChar8 *const TexturedPS = R"(#version 330 core
uniform vec4 PC[224];
uniform sampler2D S0;
out vec4 color;
void main() { color = texture(S0, vec2(0.5)) * PC[0]; }
)";

struct ColorVertex {
  Flt x, y;
  Byte r, g, b, a;
};

// A quad over whole pixels: x0..x1, y0..y1 in pixels of the 64x64 target, clockwise on screen.
void PixelQuad(ColorVertex *v, Int x0, Int y0, Int x1, Int y1, Color c) {
  auto nx = [](Int x) { return x / 32.0f - 1; };
  auto ny = [](Int y) { return 1 - y / 32.0f; };
  const Flt xs[4] = {nx(x0), nx(x1), nx(x1), nx(x0)}, ys[4] = {ny(y0), ny(y0), ny(y1), ny(y1)};
  const Int order[6] = {0, 1, 3, 3, 1, 2};
  for (Int i = 0; i < 6; i++) v[i] = {xs[order[i]], ys[order[i]], c.r, c.g, c.b, c.a};
}

Color PixelAt(const std::vector<Byte> &pixels, Int x, Int y) {
  const Byte *p = &pixels[(size_t(y) * Display.width + x) * 4];
  return Color(p[0], p[1], p[2], p[3]);
}

// Every pixel of the target against the colour the rectangles (later ones on top) give it.
struct Area {
  Int x0, y0, x1, y1;
  Color c;
};
void ExpectAreas(const std::vector<Byte> &pixels, std::initializer_list<Area> areas, Color background) {
  Int wrong = 0;
  for (Int y = 0; y < Display.height; y++)
    for (Int x = 0; x < Display.width; x++) {
      Color want = background;
      for (const Area &a : areas)
        if (x >= a.x0 && x < a.x1 && y >= a.y0 && y < a.y1) want = a.c;
      Color got = PixelAt(pixels, x, y);
      if (got != want && wrong++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << Int(got.r) << " " << Int(got.g) << " " << Int(got.b)
                      << " want " << Int(want.r) << " " << Int(want.g) << " " << Int(want.b);
    }
  EXPECT_EQ(wrong, 0);
}

class GpuBuffers : public GpuDisplay {
 protected:
  GPU::Shader *vs = nullptr, *tint = nullptr, *flat = nullptr, *textured = nullptr;
  GPU::Program *tinted = nullptr, *flatProgram = nullptr, *texturedProgram = nullptr;
  VertexDecl decl;

  void SetUp() override {
    DisplayLock.enter();
    std::string log;
    vs = D3DDevice->createVertexShader(ColorVS, log);
    tint = D3DDevice->createPixelShader(TintPS, log);
    flat = D3DDevice->createPixelShader(FlatPS, log);
    textured = D3DDevice->createPixelShader(TexturedPS, log);
    ASSERT_TRUE(vs && tint && flat && textured) << log;
    // One vertex stage in two programs: linking leaves the stages to their owner.
    tinted = D3DDevice->linkProgram(vs, tint, log);
    flatProgram = D3DDevice->linkProgram(vs, flat, log);
    texturedProgram = D3DDevice->linkProgram(vs, textured, log);
    ASSERT_TRUE(tinted && flatProgram && texturedProgram) << log;
    const GPU::VertexElement elements[] = {{0, GPU::DECL_FLOAT2, GPU::USAGE_POSITION, 0},
                                           {8, GPU::DECL_UBYTE4N, GPU::USAGE_COLOR, 1}};
    ASSERT_TRUE(decl.create(elements, 2));
    SetCullMode(0);
    SetAlphaMode(0);
    const Flt zero[4] = {0, 0, 0, 0}, one[4] = {1, 1, 1, 1};
    D3DDevice->setVertexConstants(0, zero, 1);
    D3DDevice->setPixelConstants(0, one, 1);
    ClearColor(Color(0, 0, 0, 255));
  }
  void TearDown() override {
    EXPECT_EQ(D3DDevice->takeError(), 0u);
    D3DDevice->setStreamSource(0, nullptr, 0, 0);
    D3DDevice->setStreamSource(1, nullptr, 0, 0);
    D3DDevice->setIndices(nullptr);
    D3DDevice->setProgram(nullptr);
    decl.del();
    D3DDevice->releaseProgram(tinted);
    D3DDevice->releaseProgram(flatProgram);
    D3DDevice->releaseProgram(texturedProgram);
    D3DDevice->releaseShader(vs);
    D3DDevice->releaseShader(tint);
    D3DDevice->releaseShader(flat);
    D3DDevice->releaseShader(textured);
    DisplayLock.leave();
  }
  void use(GPU::Program *p) {
    D3DDevice->setProgram(p);
    SetVertexDecl(decl.decl);
  }
};

TEST_F(GpuBuffers, StagesFailWithTheirLog) {
  std::string log;
  EXPECT_EQ(D3DDevice->createVertexShader("#version 330 core\nvoid main() { gl_Position = nope; }\n", log), nullptr);
  EXPECT_NE(log.find("vertex shader"), std::string::npos) << log;
  EXPECT_NE(log.find("nope"), std::string::npos) << log;
  log.clear();
  EXPECT_EQ(D3DDevice->createPixelShader(nullptr, log), nullptr);
  EXPECT_FALSE(log.empty());
  log.clear();
  EXPECT_EQ(D3DDevice->linkProgram(tint, vs, log), nullptr); // stages in the wrong places
  EXPECT_FALSE(log.empty());
  log.clear();
  // The stages disagree on the type of what they pass: the link fails with GL's log.
  GPU::Shader *lonely = D3DDevice->createVertexShader(
      "#version 330 core\nin vec2 vPos;\nout vec2 col;\nvoid main() { gl_Position = vec4(vPos, 0, 1); col = vPos; }\n", log);
  ASSERT_NE(lonely, nullptr) << log;
  EXPECT_EQ(D3DDevice->linkProgram(lonely, tint, log), nullptr);
  EXPECT_NE(log.find("link"), std::string::npos) << log;
  D3DDevice->releaseShader(lonely);
  EXPECT_EQ(D3DDevice->takeError(), 0u);
}

TEST_F(GpuBuffers, StaticBufferDrawsWithRegistersAndLocksForReading) {
  VertexBuffer vb;
  ASSERT_TRUE(vb.create(sizeof(ColorVertex), 12, false));
  ColorVertex *v = reinterpret_cast<ColorVertex *>(vb.lock(LOCK_WRITE));
  ASSERT_NE(v, nullptr);
  PixelQuad(v, 0, 0, 32, 32, Color(255, 0, 0));
  PixelQuad(v + 6, 40, 8, 56, 60, Color(0, 255, 0));
  vb.unlock();
  use(tinted);
  D3DDevice->setStreamSource(0, vb.buffer, 0, vb.vtxSize);
  EXPECT_TRUE(D3DDevice->drawPrimitive(GPU::PRIM_TRIANGLELIST, 0, 2));
  const Flt half[4] = {0.5f, 0.5f, 0.5f, 1}; // PC[0] scales the second quad's colour
  D3DDevice->setPixelConstants(0, half, 1);
  EXPECT_TRUE(D3DDevice->drawPrimitive(GPU::PRIM_TRIANGLELIST, 6, 2));
  ExpectAreas(ReadBack(), {{0, 0, 32, 32, Color(255, 0, 0)}, {40, 8, 56, 60, Color(0, 128, 0)}}, Color(0, 0, 0));

  // The CPU copy reads back what was written; rewriting moves the quad on the GPU too.
  const ColorVertex *r = reinterpret_cast<const ColorVertex *>(vb.lock(LOCK_READ));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[6].g, 255);
  EXPECT_FLOAT_EQ(r[6].x, 40 / 32.0f - 1);
  vb.unlock();
  PixelQuad(reinterpret_cast<ColorVertex *>(vb.lock(LOCK_READ_WRITE)), 16, 40, 24, 48, Color(0, 0, 255));
  vb.unlock();
  ClearColor(Color(0, 0, 0, 255));
  use(flatProgram);
  const Flt white[4] = {1, 1, 1, 1};
  D3DDevice->setPixelConstants(1, white, 1);
  EXPECT_TRUE(D3DDevice->drawPrimitive(GPU::PRIM_TRIANGLELIST, 0, 2));
  ExpectAreas(ReadBack(), {{16, 40, 24, 48, Color(255, 255, 255)}}, Color(0, 0, 0));
  vb.del();
}

TEST_F(GpuBuffers, DynamicBufferOrphanedOnDiscardKeepsEarlierDraws) {
  VertexBuffer vb;
  ASSERT_TRUE(vb.createTry(6 * Int(sizeof(ColorVertex)), true));
  use(tinted);
  D3DDevice->setStreamSource(0, vb.buffer, 0, sizeof(ColorVertex));
  const Area areas[] = {{0, 0, 16, 16, Color(255, 0, 0)}, {16, 16, 48, 32, Color(0, 255, 0)}, {48, 48, 64, 64, Color(0, 0, 255)}};
  for (const Area &a : areas) {
    ColorVertex *v = reinterpret_cast<ColorVertex *>(vb.lock(LOCK_WRITE));
    ASSERT_NE(v, nullptr);
    PixelQuad(v, a.x0, a.y0, a.x1, a.y1, a.c);
    EXPECT_FALSE(D3DDevice->drawPrimitive(GPU::PRIM_TRIANGLELIST, 0, 2)); // still locked
    vb.unlock();
    EXPECT_TRUE(D3DDevice->drawPrimitive(GPU::PRIM_TRIANGLELIST, 0, 2));
  }
  ExpectAreas(ReadBack(), {areas[0], areas[1], areas[2]}, Color(0, 0, 0));
  // Locks other than discard keep the contents.
  const ColorVertex *r = reinterpret_cast<const ColorVertex *>(vb.lock(LOCK_READ));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[5].b, 255);
  EXPECT_FLOAT_EQ(r[0].x, 48 / 32.0f - 1);
  vb.unlock();
  vb.del();
}

TEST_F(GpuBuffers, IndexedDrawsFromTwoStreams) {
  // Positions in stream 0, colours in stream 1; a 16-bit and a 32-bit index buffer.
  const GPU::VertexElement elements[] = {{0, GPU::DECL_FLOAT2, GPU::USAGE_POSITION, 0, 0},
                                         {0, GPU::DECL_UBYTE4N, GPU::USAGE_COLOR, 1, 1}};
  VertexDecl split;
  ASSERT_TRUE(split.create(elements, 2));
  VertexBuffer pos, col;
  ASSERT_TRUE(pos.create(8, 9, false));
  ASSERT_TRUE(col.create(4, 9, false));
  Flt *p = reinterpret_cast<Flt *>(pos.lock(LOCK_WRITE));
  Byte *c = col.lock(LOCK_WRITE);
  // Vertex 0 is unused, so that base vertex 1 matters; then two quads of corners clockwise.
  const Int corners[8][2] = {{0, 0}, {32, 0}, {32, 32}, {0, 32}, {40, 40}, {64, 40}, {64, 64}, {40, 64}};
  p[0] = p[1] = 0;
  std::memset(c, 0, 4);
  for (Int i = 0; i < 8; i++) {
    p[2 + i * 2] = corners[i][0] / 32.0f - 1;
    p[3 + i * 2] = 1 - corners[i][1] / 32.0f;
    const Byte rgba[2][4] = {{255, 255, 0, 255}, {0, 255, 255, 255}};
    std::memcpy(c + 4 + i * 4, rgba[i / 4], 4);
  }
  pos.unlock();
  col.unlock();
  IndexBuffer i16, i32;
  ASSERT_TRUE(i16.create(8, true, false));
  ASSERT_TRUE(i32.create(6, false, true));
  // i16: two leading unused indices, then quad 0.
  const UShort short_[8] = {7, 7, 0, 1, 3, 3, 1, 2};
  std::memcpy(i16.lock(LOCK_WRITE), short_, sizeof(short_));
  i16.unlock();
  const UInt long_[6] = {4, 5, 7, 7, 5, 6};
  std::memcpy(i32.lock(LOCK_WRITE), long_, sizeof(long_));
  i32.unlock();

  D3DDevice->setProgram(tinted);
  SetVertexDecl(split.decl);
  D3DDevice->setStreamSource(0, pos.buffer, 0, 8);
  D3DDevice->setStreamSource(1, col.buffer, 0, 4);
  D3DDevice->setIndices(i16.buffer);
  EXPECT_TRUE(D3DDevice->drawIndexedPrimitive(GPU::PRIM_TRIANGLELIST, 1, 0, 4, 2, 2));
  D3DDevice->setIndices(i32.buffer);
  EXPECT_TRUE(D3DDevice->drawIndexedPrimitive(GPU::PRIM_TRIANGLELIST, 1, 4, 4, 0, 2));
  ExpectAreas(ReadBack(), {{0, 0, 32, 32, Color(255, 255, 0)}, {40, 40, 64, 64, Color(0, 255, 255)}}, Color(0, 0, 0));

  // Refused: indices past the buffer, vertices past a stream, a missing stream, no indices.
  EXPECT_FALSE(D3DDevice->drawIndexedPrimitive(GPU::PRIM_TRIANGLELIST, 1, 0, 4, 1, 2));
  EXPECT_FALSE(D3DDevice->drawIndexedPrimitive(GPU::PRIM_TRIANGLELIST, 1, 4, 5, 0, 2));
  EXPECT_FALSE(D3DDevice->drawPrimitive(GPU::PRIM_TRIANGLELIST, 4, 2));
  D3DDevice->setStreamSource(1, nullptr, 0, 0);
  EXPECT_FALSE(D3DDevice->drawPrimitive(GPU::PRIM_TRIANGLELIST, 0, 1));
  D3DDevice->setIndices(nullptr);
  D3DDevice->setStreamSource(1, col.buffer, 0, 4);
  EXPECT_FALSE(D3DDevice->drawIndexedPrimitive(GPU::PRIM_TRIANGLELIST, 0, 0, 4, 0, 1));
  // A released buffer leaves no stream behind.
  col.del();
  EXPECT_FALSE(D3DDevice->drawPrimitive(GPU::PRIM_TRIANGLELIST, 0, 1));
  EXPECT_EQ(D3DDevice->takeError(), 0u);
  split.del();
}

TEST_F(GpuBuffers, LineStripAndMemoryDrawsShareTheDeclaration) {
  // A memory draw between buffer draws re-points the attributes each time.
  VertexBuffer vb;
  ASSERT_TRUE(vb.create(sizeof(ColorVertex), 6, false));
  PixelQuad(reinterpret_cast<ColorVertex *>(vb.lock(LOCK_WRITE)), 0, 0, 8, 8, Color(255, 0, 255));
  vb.unlock();
  ColorVertex up[6];
  PixelQuad(up, 56, 0, 64, 8, Color(255, 255, 255));
  use(tinted);
  D3DDevice->setStreamSource(0, vb.buffer, 0, vb.vtxSize);
  EXPECT_TRUE(D3DDevice->drawPrimitive(GPU::PRIM_TRIANGLELIST, 0, 2));
  EXPECT_TRUE(D3DDevice->drawPrimitiveUP(GPU::PRIM_TRIANGLELIST, 2, up, sizeof(ColorVertex)));
  ColorVertex *v = reinterpret_cast<ColorVertex *>(vb.lock(LOCK_WRITE));
  PixelQuad(v, 0, 56, 8, 64, Color(0, 255, 0));
  vb.unlock();
  EXPECT_TRUE(D3DDevice->drawPrimitive(GPU::PRIM_TRIANGLELIST, 0, 2));
  EXPECT_FALSE(D3DDevice->drawPrimitive(GPU::PRIM_LINESTRIP, 0, 0)); // no primitives
  ExpectAreas(ReadBack(), {{0, 0, 8, 8, Color(255, 0, 255)}, {56, 0, 64, 8, Color(255, 255, 255)}, {0, 56, 8, 64, Color(0, 255, 0)}},
              Color(0, 0, 0));
  vb.del();
}

// --- what a draw changes ---

// One quad of a static buffer at x0..x0 + 8, rows 0..8, drawn with what is current.
class GpuChanges : public GpuBuffers {
 protected:
  VertexBuffer quads;
  void SetUp() override {
    GpuBuffers::SetUp();
    ASSERT_TRUE(quads.create(sizeof(ColorVertex), 6 * 8, false));
    ColorVertex *v = reinterpret_cast<ColorVertex *>(quads.lock(LOCK_WRITE));
    ASSERT_NE(v, nullptr);
    for (Int i = 0; i < 8; i++) PixelQuad(v + 6 * i, i * 8, 0, i * 8 + 8, 8, Color(255, 255, 255));
    quads.unlock();
  }
  void TearDown() override {
    D3DDevice->setStreamSource(0, nullptr, 0, 0);
    quads.del();
    GpuBuffers::TearDown();
  }
  void draw(Int quad) {
    D3DDevice->setStreamSource(0, quads.buffer, 0, quads.vtxSize);
    EXPECT_TRUE(D3DDevice->drawPrimitive(GPU::PRIM_TRIANGLELIST, quad * 6, 2)) << quad;
  }
  static void pixel(Int index, const Flt rgba[4]) { D3DDevice->setPixelConstants(index, rgba, 1); }
};

// Two materials' worth of draws: each quad differs from the one before in one texture or one
// register only, and shows that one change.
TEST_F(GpuChanges, EachDrawShowsTheOneTextureOrRegisterThatChanged) {
  const Byte redTexel[4] = {0, 0, 255, 255}, blueTexel[4] = {255, 0, 0, 255};
  GPU::Texture *red = D3DDevice->createTexture(1, 1, 1, GPU::FORMAT_A8R8G8B8),
               *blue = D3DDevice->createTexture(1, 1, 1, GPU::FORMAT_A8R8G8B8);
  ASSERT_TRUE(red && blue);
  ASSERT_TRUE(D3DDevice->updateTexture(red, 0, redTexel, 4));
  ASSERT_TRUE(D3DDevice->updateTexture(blue, 0, blueTexel, 4));
  const Flt one[4] = {1, 1, 1, 1}, half[4] = {0.5f, 0.5f, 0.5f, 1};
  use(texturedProgram);
  pixel(0, one);
  D3DDevice->setTexture(0, red);
  draw(0);
  D3DDevice->setTexture(0, blue);
  draw(1);
  pixel(0, half);
  draw(2);
  D3DDevice->setTexture(0, red);
  draw(3);
  D3DDevice->setTexture(0, red); // the same again: still red at half
  pixel(0, half);
  draw(4);
  pixel(0, one);
  draw(5);
  ExpectAreas(ReadBack(),
              {{0, 0, 8, 8, Color(255, 0, 0)}, {8, 0, 16, 8, Color(0, 0, 255)}, {16, 0, 24, 8, Color(0, 0, 128)},
               {24, 0, 32, 8, Color(128, 0, 0)}, {32, 0, 40, 8, Color(128, 0, 0)}, {40, 0, 48, 8, Color(255, 0, 0)}},
              Color(0, 0, 0));
  D3DDevice->setTexture(0, nullptr);
  D3DDevice->releaseTexture(red);
  D3DDevice->releaseTexture(blue);
}

// A program gets the registers written while another was current: a few writes since its last
// draw, and more writes than the device remembers one by one.
TEST_F(GpuChanges, AProgramMadeCurrentAgainSeesWhatWasWrittenMeanwhile) {
  const Byte whiteTexel[4] = {255, 255, 255, 255};
  GPU::Texture *white = D3DDevice->createTexture(1, 1, 1, GPU::FORMAT_A8R8G8B8);
  ASSERT_TRUE(white && D3DDevice->updateTexture(white, 0, whiteTexel, 4));
  D3DDevice->setTexture(0, white);
  const Flt green[4] = {0, 1, 0, 1}, magenta[4] = {1, 0, 1, 1}, yellow[4] = {1, 1, 0, 1}, cyan[4] = {0, 1, 1, 1};
  use(flatProgram);
  pixel(1, green);
  draw(0);
  use(texturedProgram);
  pixel(1, magenta); // read by the flat program only, and not the last write before its draw
  pixel(0, cyan);
  draw(1);
  use(flatProgram);
  draw(2);
  use(texturedProgram);
  pixel(1, yellow);
  for (Int i = 0; i < 200; i++) { // a register neither reads, written again and again
    const Flt v[4] = {Flt(i), 0, 0, 0};
    pixel(7, v);
  }
  pixel(0, yellow);
  draw(3);
  use(flatProgram);
  draw(4);
  ExpectAreas(ReadBack(),
              {{0, 0, 8, 8, Color(0, 255, 0)}, {8, 0, 16, 8, Color(0, 255, 255)}, {16, 0, 24, 8, Color(255, 0, 255)},
               {24, 0, 32, 8, Color(255, 255, 0)}, {32, 0, 40, 8, Color(255, 255, 0)}},
              Color(0, 0, 0));
  D3DDevice->setTexture(0, nullptr);
  D3DDevice->releaseTexture(white);
}

// Sampler states set while a program that does not read the sampler draws reach the next draw
// that reads it; set and set back in between, they leave it as it was. At the texture's centre,
// point filtering gives the bottom-right texel (white) and linear filtering the mean of all four.
TEST_F(GpuChanges, SamplerStatesReachTheNextDrawThatReadsTheSampler) {
  GPU::Texture *four = D3DDevice->createTexture(2, 2, 1, GPU::FORMAT_A8R8G8B8);
  ASSERT_TRUE(four && D3DDevice->updateTexture(four, 0, Texels, 8));
  D3DDevice->setTexture(0, four);
  auto filter = [](GPU::Filter f) {
    D3DDevice->setSamplerState(0, GPU::SAMP_MINFILTER, f);
    D3DDevice->setSamplerState(0, GPU::SAMP_MAGFILTER, f);
  };
  D3DDevice->setSamplerState(0, GPU::SAMP_MIPFILTER, GPU::FILTER_NONE);
  const Flt one[4] = {1, 1, 1, 1}, green[4] = {0, 1, 0, 1};
  pixel(0, one);
  pixel(1, green);
  filter(GPU::FILTER_POINT);
  use(texturedProgram);
  draw(0);
  filter(GPU::FILTER_LINEAR);
  use(flatProgram);
  draw(1);
  use(texturedProgram);
  draw(2);
  filter(GPU::FILTER_POINT);
  use(flatProgram);
  draw(3);
  filter(GPU::FILTER_LINEAR);
  filter(GPU::FILTER_POINT);
  use(texturedProgram);
  draw(4);
  std::vector<Byte> pixels = ReadBack();
  ExpectAreas(pixels, {{0, 0, 8, 8, Color(255, 255, 255)}, {8, 0, 16, 8, Color(0, 255, 0)}, {16, 0, 24, 8, PixelAt(pixels, 20, 4)},
                       {24, 0, 32, 8, Color(0, 255, 0)}, {32, 0, 40, 8, Color(255, 255, 255)}},
              Color(0, 0, 0));
  for (Int c = 0; c < 3; c++) EXPECT_NEAR(pixels[(size_t(4) * Display.width + 20) * 4 + c], 128, 2) << c;
  // The count of sampler changes, which lets a reset of every sampler send nothing, moves only
  // with a value that differs.
  const ULong writes = D3DDevice->samplerWrites;
  filter(GPU::FILTER_POINT);
  EXPECT_EQ(D3DDevice->samplerWrites, writes);
  filter(GPU::FILTER_LINEAR);
  EXPECT_EQ(D3DDevice->samplerWrites, writes + 2);
  D3DDevice->setTexture(0, nullptr);
  D3DDevice->releaseTexture(four);
}

// Buffers and a declaration released and made again (GL may give the buffers the same names, the
// declaration may take the same address) draw their own vertices in their own layout; one buffer
// drawn at two stream offsets draws both of its quads.
TEST_F(GpuChanges, BuffersAndDeclarationsMadeAgainDrawTheirOwnVertices) {
  const UShort order[6] = {0, 1, 2, 3, 4, 5};
  auto indices = [&](IndexBuffer &ib) {
    ASSERT_TRUE(ib.create(6, true, false));
    std::memcpy(ib.lock(LOCK_WRITE), order, sizeof order);
    ib.unlock();
  };
  const GPU::VertexElement posFirst[] = {{0, GPU::DECL_FLOAT2, GPU::USAGE_POSITION, 0}, {8, GPU::DECL_UBYTE4N, GPU::USAGE_COLOR, 1}};
  VertexDecl first;
  ASSERT_TRUE(first.create(posFirst, 2));
  VertexBuffer vb;
  ASSERT_TRUE(vb.create(sizeof(ColorVertex), 6, false));
  PixelQuad(reinterpret_cast<ColorVertex *>(vb.lock(LOCK_WRITE)), 0, 0, 8, 8, Color(255, 0, 0));
  vb.unlock();
  IndexBuffer ib;
  indices(ib);
  D3DDevice->setProgram(tinted);
  SetVertexDecl(first.decl);
  D3DDevice->setStreamSource(0, vb.buffer, 0, vb.vtxSize);
  D3DDevice->setIndices(ib.buffer);
  EXPECT_TRUE(D3DDevice->drawIndexedPrimitive(GPU::PRIM_TRIANGLELIST, 0, 0, 6, 0, 2));
  ExpectAreas(ReadBack(), {{0, 0, 8, 8, Color(255, 0, 0)}}, Color(0, 0, 0));
  SetVertexDecl(nullptr);
  first.del();
  vb.del();
  ib.del();

  // The colour before the position; two quads, the second six vertices on.
  struct Swapped {
    Byte r, g, b, a;
    Flt x, y;
  };
  const GPU::VertexElement colorFirst[] = {{4, GPU::DECL_FLOAT2, GPU::USAGE_POSITION, 0}, {0, GPU::DECL_UBYTE4N, GPU::USAGE_COLOR, 1}};
  VertexDecl second;
  ASSERT_TRUE(second.create(colorFirst, 2));
  ASSERT_TRUE(vb.create(sizeof(Swapped), 12, false));
  Swapped *v = reinterpret_cast<Swapped *>(vb.lock(LOCK_WRITE));
  ColorVertex quad[6];
  for (Int q = 0; q < 2; q++) {
    PixelQuad(quad, 16 + q * 16, 0, 24 + q * 16, 8, q ? Color(0, 0, 255) : Color(0, 255, 0));
    for (Int i = 0; i < 6; i++) v[q * 6 + i] = {quad[i].r, quad[i].g, quad[i].b, quad[i].a, quad[i].x, quad[i].y};
  }
  vb.unlock();
  indices(ib);
  ClearColor(Color(0, 0, 0, 255));
  SetVertexDecl(second.decl);
  D3DDevice->setIndices(ib.buffer);
  D3DDevice->setStreamSource(0, vb.buffer, 0, vb.vtxSize);
  EXPECT_TRUE(D3DDevice->drawIndexedPrimitive(GPU::PRIM_TRIANGLELIST, 0, 0, 6, 0, 2));
  D3DDevice->setStreamSource(0, vb.buffer, 6 * vb.vtxSize, vb.vtxSize);
  EXPECT_TRUE(D3DDevice->drawIndexedPrimitive(GPU::PRIM_TRIANGLELIST, 0, 0, 6, 0, 2));
  ExpectAreas(ReadBack(), {{16, 0, 24, 8, Color(0, 255, 0)}, {32, 0, 40, 8, Color(0, 0, 255)}}, Color(0, 0, 0));
  D3DDevice->setStreamSource(0, nullptr, 0, 0);
  D3DDevice->setIndices(nullptr);
  SetVertexDecl(nullptr);
  second.del();
  vb.del();
  ib.del();
}

// A clear writes every channel whatever the write mask says, and the mask holds again after it.
TEST_F(GpuChanges, TheWriteMaskHoldsAfterAClear) {
  const Flt white[4] = {1, 1, 1, 1};
  use(flatProgram);
  pixel(1, white);
  SetColorWrite(1); // red only
  ClearColor(Color(0, 0, 255, 255));
  draw(0);
  SetColorWrite(15);
  draw(1);
  ExpectAreas(ReadBack(), {{0, 0, 8, 8, Color(255, 0, 255)}, {8, 0, 16, 8, Color(255, 255, 255)}}, Color(0, 0, 255));
}

// A fill of one of the bound targets reaches all of it and only it, and the draws after it still
// reach the targets as bound; a bound target larger than the others is filled whole all the same.
TEST_F(GpuChanges, AFillOfABoundTargetFillsItAloneAndTheDrawsGoOn) {
  const Int w = Display.width, h = Display.height;
  auto target = [](Int tw, Int th) {
    return D3DDevice->createTextureOf(GPU::TEX_2D, tw, th, 1, 1, GPU::USE_RENDERTARGET, GPU::FORMAT_A8R8G8B8);
  };
  GPU::Texture *a = target(w, h), *b = target(w, h), *big = target(2 * w, 2 * h);
  ASSERT_TRUE(a && b && big);
  GPU::Surface *sa = D3DDevice->textureSurface(a, 0, 0), *sb = D3DDevice->textureSurface(b, 0, 0),
               *sbig = D3DDevice->textureSurface(big, 0, 0), *back = D3DDevice->backBuffer();
  const Flt white[4] = {1, 1, 1, 1};
  use(flatProgram);
  pixel(1, white);
  ASSERT_TRUE(D3DDevice->setRenderTarget(0, sa));
  ASSERT_TRUE(D3DDevice->setRenderTarget(1, sb));
  ClearColor(Color(0, 0, 255, 255)); // both blue
  EXPECT_TRUE(D3DDevice->colorFill(sb, 0xFFFF0000));
  SetColorWrite(0, 1); // the flat program writes the first target only
  draw(0);
  SetColorWrite(15, 1);
  ASSERT_TRUE(D3DDevice->setRenderTarget(1, sbig));
  EXPECT_TRUE(D3DDevice->colorFill(sbig, 0xFF00FF00));
  ASSERT_TRUE(D3DDevice->setRenderTarget(1, nullptr));
  ASSERT_TRUE(D3DDevice->setRenderTarget(0, back));
  auto shown = [&](GPU::Surface *from, const GPU::Rect *part) {
    EXPECT_TRUE(D3DDevice->stretchRect(from, part, back, nullptr, false));
    return ReadBack();
  };
  ExpectAreas(shown(sa, nullptr), {{0, 0, 8, 8, Color(255, 255, 255)}}, Color(0, 0, 255));
  ExpectAreas(shown(sb, nullptr), {}, Color(255, 0, 0));
  const GPU::Rect far = {w, h, 2 * w, 2 * h};
  ExpectAreas(shown(sbig, &far), {}, Color(0, 255, 0));
  for (GPU::Surface *s : {sa, sb, sbig, back}) D3DDevice->releaseSurface(s);
  for (GPU::Texture *t : {a, b, big}) D3DDevice->releaseTexture(t);
}

} // namespace
