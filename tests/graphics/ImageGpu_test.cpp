// Images on the GL device, headless: every colour format uploaded by lock and unlock and drawn,
// DXT against the engine's decoder, a cube and a volume sampled by a test program, copies by
// drawing and from a multisampled target, depth ordering, the depth formats, and a loader thread
// filling textures while the main thread draws.
#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "graphics/Image.h"
#include "graphics/ImageCodecs.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"

#include "HeadlessDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace KV {
// Writes known texels into images on a GL device, draws them into a 64 x 64 back buffer and
// compares the pixels read back. Most tests fill an image through lock and unlock, show it with
// the copy technique, the textured batch or a small probe program, then pick single pixels out of
// the returned bytes. Drawing is done under the display lock, which the two show helpers take
// themselves and the probe leaves to its caller. Tests that bind their own targets or programs
// unbind them before those objects go. The stream operator prints channels as numbers, so a failed
// comparison shows readable colours.
inline std::ostream &operator<<(std::ostream &o, const Color &c) {
  return o << "(" << Int(c.r) << ", " << Int(c.g) << ", " << Int(c.b) << ", " << Int(c.a) << ")";
}
} // namespace KV

using namespace KV;


namespace {

class GpuImage : public HeadlessDisplay {
 protected:
  // Runs after each test body, so a device error left behind fails the test even when its pixels
  // were right.
  void TearDown() override { EXPECT_EQ(D3DDevice->takeError(), 0u); }
};

// Texels, not blends of them, for the next batch (each batch's end drops the choice).
void PointSampling() { ShaderImages.get(AnsiStr("Col"))->sampler = &SamplerPointClamp; }

// Returns four bytes a pixel in the order r, g, b, a, rows packed without padding and the top row
// first.
std::vector<Byte> ReadBack() {
  std::vector<Byte> pixels(size_t(Display.width) * Display.height * 4);
  EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, Display.width, Display.height, pixels.data()));
  return pixels;
}
Color At(const std::vector<Byte> &p, Int x, Int y) {
  // The offset is (y * width + x) * 4, so on a 64-wide buffer (10, 10) starts at byte 2600.
  // Nothing checks the range: x and y must lie inside the back buffer.
  const Byte *c = &p[(size_t(y) * Display.width + x) * 4];
  return Color(c[0], c[1], c[2], c[3]);
}
Bool Near(const Color &a, const Color &b, Int tolerance) {
  // Byte channels are promoted to int before the subtraction, so 3 - 5 is -2 and not 254.
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
         std::abs(a.a - b.a) <= tolerance;
}

// Draws the image over the whole back buffer with the renderer's copy technique.
std::vector<Byte> Show(Image &img) {
  // Held over the clear, the draw and the read, so that no other thread taking this lock can draw
  // in between.
  DisplayLockScope lock;
  ClearColor(Color(0, 0, 0, 0));
  PointSampling();
  img.copyHw(*Renderer.mainImage, true);
  return ReadBack();
}

// A full-screen program reading one texel of S0 at the coordinate in PC[0].
struct Probe {
  GPU::Program *program = nullptr;
  GPU::VertexDecl *decl = nullptr;
  // The argument is the GLSL sampler type. It also picks the coordinate: sampler2D reads xy, the
  // cube and volume samplers read xyz.
  explicit Probe(CChar8 *sampler) {
    std::string ps = std::string("#version 330 core\nuniform vec4 PC[224];\nuniform ") + sampler +
                     " S0;\nout vec4 color;\nvoid main() { color = texture(S0, PC[0]." + (std::string(sampler) == "sampler2D" ? "xy" : "xyz") + "); }\n";
    std::string log;
    program = D3DDevice->createProgram("#version 330 core\nin vec2 vPos;\nvoid main() { gl_Position = vec4(vPos, 0.0, 1.0); }\n", ps.c_str(), log);
    EXPECT_NE(program, nullptr) << log;
    // One element of two floats at offset 0, matching vPos in the vertex program and the 8-byte
    // stride used when drawing.
    const GPU::VertexElement e[] = {{0, GPU::DECL_FLOAT2, GPU::USAGE_POSITION, 0}};
    decl = D3DDevice->createVertexDecl(e, 1);
  }
  ~Probe() {
    // Declaration, program and texture are unbound first, so the device isn't left using objects
    // that are about to be released.
    SetVertexDecl(nullptr);
    D3DDevice->setProgram(nullptr);
    D3DDevice->setTexture(0, nullptr);
    D3DDevice->releaseVertexDecl(decl);
    D3DDevice->releaseProgram(program);
  }
  // The caller must hold the display lock. The quad covers the whole screen and each pixel reads
  // the same coordinate, so it doesn't matter which pixel is returned.
  Color sample(Image &img, const Vec4 &coordinate) {
    static const Flt quad[] = {-1, 1, 1, 1, -1, -1, 1, -1};
    ClearColor(Color(0, 0, 0, 0));
    D3DDevice->setProgram(program);
    SetVertexDecl(decl);
    D3DDevice->setTexture(0, img.baseTexture);
    // Point filtering without mip levels makes the result one stored texel, which can be compared
    // exactly.
    for (GPU::SamplerState s : {GPU::SAMP_MINFILTER, GPU::SAMP_MAGFILTER}) D3DDevice->setSamplerState(0, s, GPU::FILTER_POINT);
    D3DDevice->setSamplerState(0, GPU::SAMP_MIPFILTER, GPU::FILTER_NONE);
    D3DDevice->setPixelConstants(0, &coordinate.x, 1);
    EXPECT_TRUE(D3DDevice->drawPrimitiveUP(GPU::PRIM_TRIANGLESTRIP, 2, quad, 8));
    return At(ReadBack(), 10, 10);
  }
};

// Draws the image over the whole screen with "DrawTex" (screen units), point sampled.
std::vector<Byte> ShowWithDrawTex(Image &img) {
  DisplayLockScope lock;
  ClearColor(Color(0, 0, 0, 0));
  // The expected colours include the texel's own alpha, such as 153, so it has to reach the back
  // buffer unblended. The old mode is put back after the draw.
  Byte previous = SetAlphaMode(0);
  DrawBatch.image(&img);
  PointSampling();
  DrawBatch.begin(VTX_2D_TEX, BATCH_STRIP);
  // If no vertices are given, nothing is drawn and the caller gets the clear colour, which its
  // comparison then reports.
  if (Vtx2DTex *v = static_cast<Vtx2DTex *>(DrawBatch.addVertices(4))) {
    // The corners at plus and minus extent span the screen. Screen y points up while v points
    // down, so the +e.y corners take v = 0.
    const Vec2 e = Display.extent;
    v[0] = {Vec2(-e.x, e.y), Vec2(0, 0)};
    v[1] = {Vec2(e.x, e.y), Vec2(1, 0)};
    v[2] = {Vec2(-e.x, -e.y), Vec2(0, 1)};
    v[3] = {Vec2(e.x, -e.y), Vec2(1, 1)};
  }
  DrawBatch.end();
  SetAlphaMode(previous);
  return ReadBack();
}

struct FormatCase {
  Int type;
  Color expected; // as read back
};

TEST_F(GpuImage, EveryColourFormatUploadsAndDrawsSwizzled) {
  const Vec4 c(0.8f, 0.4f, 0.2f, 0.6f);
  // The input 0.8, 0.4, 0.2, 0.6 becomes 204, 102, 51, 153 in 8 bits. R8G8 and the one- and
  // two-channel float formats read 255 in channels they lack, while A8 reads black. R10G10B10A2
  // has two alpha bits: 0.6 * 3 rounds to 2, and 2 / 3 of 255 is 170.
  const FormatCase cases[] = {
      {B8G8R8A8, Color(204, 102, 51, 153)}, {R8G8B8A8, Color(204, 102, 51, 153)}, {R8G8, Color(204, 102, 255, 255)},
      {A8, Color(0, 0, 0, 153)},            {L8, Color(204, 204, 204, 255)},      {L8A8, Color(204, 204, 204, 153)},
      {I16, Color(204, 204, 204, 255)},     {F16, Color(204, 255, 255, 255)},     {F32, Color(204, 255, 255, 255)},
      {F16_2, Color(204, 102, 255, 255)},   {F32_2, Color(204, 102, 255, 255)},   {F16_4, Color(204, 102, 51, 153)},
      {F32_4, Color(204, 102, 51, 153)},    {R10G10B10A2, Color(204, 102, 51, 170)},
  };
  for (const FormatCase &k : cases) {
    Image img;
    ASSERT_TRUE(img.createTry(4, 4, 1, k.type, IMAGE_2D, 1, false)) << "type " << k.type;
    // Guards against testing a substitute in place of the format named in the row.
    ASSERT_EQ(img.hwType, k.type);
    ASSERT_TRUE(img.lock(IMAGE_LOCK_WRITE));
    for (Int y = 0; y < 4; y++)
      for (Int x = 0; x < 4; x++) img.colorF(x, y, c);
    img.unlock();
    std::vector<Byte> p = ShowWithDrawTex(img);
    EXPECT_EQ(At(p, 32, 32), k.expected) << "type " << k.type;
    // (0, 63) is the bottom left pixel, so the quad must reach the edges of the screen.
    EXPECT_EQ(At(p, 0, 63), k.expected) << "type " << k.type;
    EXPECT_EQ(At(Show(img), 63, 0), k.expected) << "type " << k.type << ", the copy technique";
    // The level's copy reads back what was written.
    ASSERT_TRUE(img.lock(IMAGE_LOCK_READ));
    // Two texels are compared with each other and not with c, because many formats drop channels
    // or round.
    Vec4 back = img.getColorF(3, 3), first = img.getColorF(0, 0);
    EXPECT_TRUE(back.x == first.x && back.y == first.y && back.z == first.z && back.w == first.w) << "type " << k.type;
    // Rules out two equal but empty texels. The sum works for A8 too, where only w holds 0.6.
    EXPECT_GT(back.x + back.w, 0.5f) << "type " << k.type;
    img.unlock();
  }
}

TEST_F(GpuImage, DxtTexelsMatchTheEngineDecoder) {
  std::mt19937 rng(5);
  for (Int type : {DXT1, DXT3, DXT5}) {
    Image img;
    ASSERT_TRUE(img.createTry(8, 8, 1, type, IMAGE_2D, 1, false));
    ASSERT_TRUE(img.lock(IMAGE_LOCK_WRITE));
    // slicePitch spans the whole level: four blocks, so 32 bytes for DXT1 and 64 for DXT3 and
    // DXT5.
    for (Int i = 0; i < img.slicePitch; i++) img.data[i] = Byte(rng());
    img.unlock();
    std::vector<Byte> p = Show(img);
    ASSERT_TRUE(img.lock(IMAGE_LOCK_READ));
    for (Int y = 0; y < 8; y++)
      for (Int x = 0; x < 8; x++) {
        // getColor decodes the block on the CPU, while p holds what the GPU decoded. Each texel
        // covers 8 x 8 pixels, and + 4 aims at the middle of that square.
        Color want = img.getColor(x, y), got = At(p, x * 8 + 4, y * 8 + 4);
        // Interpolated block colours may round differently in the two decoders, hence the
        // tolerance of 2.
        EXPECT_TRUE(Near(got, want, 2)) << "type " << type << " texel " << x << "," << y << " " << got << " vs " << want;
      }
    img.unlock();
  }
}

TEST_F(GpuImage, CubeFacesKeepTheirOrderAndRows) {
  const Color faces[6] = {Color(255, 0, 0), Color(0, 255, 0), Color(0, 0, 255), Color(255, 255, 0), Color(255, 0, 255), Color(0, 255, 255)};
  Image cube;
  ASSERT_TRUE(cube.createCubeTry(4, B8G8R8A8, 1, false));
  for (Int f = 0; f < 6; f++) {
    ASSERT_TRUE(cube.lock(IMAGE_LOCK_WRITE, 0, f));
    // One white texel in the corner of face 0 marks where the first row and column start;
    // single-colour faces would hide a flip.
    for (Int y = 0; y < 4; y++)
      for (Int x = 0; x < 4; x++) cube.color(x, y, f == 0 && x == 0 && y == 0 ? Color(255, 255, 255) : faces[f]);
    cube.unlock();
  }
  DisplayLockScope lock;
  Probe probe("samplerCube");
  // Directions +x, -x, +y, -y, +z, -z, in the order of lock faces 0 to 5. Each hits the middle of
  // its face, away from the white corner.
  const Vec4 axes[6] = {Vec4(1, 0, 0, 0), Vec4(-1, 0, 0, 0), Vec4(0, 1, 0, 0), Vec4(0, -1, 0, 0), Vec4(0, 0, 1, 0), Vec4(0, 0, -1, 0)};
  for (Int f = 0; f < 6; f++) EXPECT_EQ(probe.sample(cube, axes[f]), faces[f]) << "face " << f;
  // +X's first texel is towards +y (up) and +z: u runs along -z, v along -y.
  EXPECT_EQ(probe.sample(cube, Vec4(1, 0.75f, 0.75f, 0)), Color(255, 255, 255));
  // With z negated, u is (0.75 + 1) / 2 = 0.875, the last column of the same row, so the plain
  // face colour is expected. A mirrored face would show white here.
  EXPECT_EQ(probe.sample(cube, Vec4(1, 0.75f, -0.75f, 0)), faces[0]);
}

TEST_F(GpuImage, VolumeSlices) {
  Image vol;
  ASSERT_TRUE(vol.createTry(2, 2, 2, B8G8R8A8, IMAGE_3D, 1, false));
  ASSERT_TRUE(vol.lock(IMAGE_LOCK_WRITE));
  // Each texel's colour spells its position: x in red, y in green, z in blue.
  for (Int z = 0; z < 2; z++)
    for (Int y = 0; y < 2; y++)
      for (Int x = 0; x < 2; x++) vol.color3D(x, y, z, Color(Byte(x * 255), Byte(y * 255), Byte(z * 255)));
  vol.unlock();
  DisplayLockScope lock;
  Probe probe("sampler3D");
  // On an axis of two texels, 0.25 and 0.75 are the texel centres. This reads x = 0, y = 0, z = 1,
  // hence pure blue.
  EXPECT_EQ(probe.sample(vol, Vec4(0.25f, 0.25f, 0.75f, 0)), Color(0, 0, 255));
  EXPECT_EQ(probe.sample(vol, Vec4(0.75f, 0.25f, 0.25f, 0)), Color(255, 0, 0));
  EXPECT_EQ(probe.sample(vol, Vec4(0.75f, 0.75f, 0.75f, 0)), Color(255, 255, 255));
}

TEST_F(GpuImage, CopiesByDrawingAndFromMultisampledTargets) {
  Image src, rt;
  ASSERT_TRUE(src.createTry(2, 2, 1, B8G8R8A8, IMAGE_2D, 1, false));
  ASSERT_TRUE(src.lock(IMAGE_LOCK_WRITE));
  const Color quadrants[4] = {Color(255, 0, 0), Color(0, 255, 0), Color(0, 0, 255), Color(255, 255, 255)};
  // Bit 0 of i is the column and bit 1 the row, so i = 2 is the lower left texel, blue.
  for (Int i = 0; i < 4; i++) src.color(i & 1, i >> 1, quadrants[i]);
  src.unlock();
  ASSERT_TRUE(rt.createTry(64, 64, 1, B8G8R8A8, IMAGE_RT, 1, false));
  {
    DisplayLockScope lock;
    PointSampling();
    src.copyHw(rt, true);
    EXPECT_EQ(Renderer.targets[0], Renderer.mainImage) << "the targets are restored";
  }
  std::vector<Byte> p = Show(rt);
  // Stretched to 64 x 64, each texel covers 32 x 32 pixels; 16 and 48 are the middles.
  for (Int i = 0; i < 4; i++) EXPECT_EQ(At(p, 16 + 32 * (i & 1), 16 + 32 * (i >> 1)), quadrants[i]) << i;
  // Into a rectangle of the target: the rest keeps its colour.
  rt.clear(Vec4(0, 0, 0, 1));
  RectangleI half(0, 0, 32, 32);
  {
    DisplayLockScope lock;
    PointSampling();
    // The null rectangle takes the whole source, squeezed here into 32 x 32, so each texel covers
    // 16 pixels: (8, 8) is the first, (24, 24) the fourth, and (48, 48) lies outside.
    src.copyHw(rt, true, nullptr, &half);
  }
  p = Show(rt);
  EXPECT_EQ(At(p, 8, 8), quadrants[0]);
  EXPECT_EQ(At(p, 24, 24), quadrants[3]);
  EXPECT_EQ(At(p, 48, 48), Color(0, 0, 0, 255));

  // A multisampled target copies through the surfaces (resolved).
  Byte multiSample = Display.settings.multiSample;
  // Creation reads this setting. With it at 0, IMAGE_RT_MS would become a plain target and the
  // resolve wouldn't be tested.
  Display.settings.multiSample = 2;
  Image ms;
  ASSERT_TRUE(ms.createTry(64, 64, 1, B8G8R8A8, IMAGE_RT_MS, 1, false));
  EXPECT_EQ(ms.mode, IMAGE_RT_MS);
  EXPECT_TRUE(ms.isMultiSampled());
  Display.settings.multiSample = multiSample;
  ms.clear(Vec4(0, 0.5f, 1, 1));
  {
    DisplayLockScope lock;
    ms.copyHw(rt, false);
  }
  p = Show(rt);
  // All samples hold one colour, so resolving can't change it: 0.5 reads back as 128.
  EXPECT_EQ(At(p, 40, 20), Color(0, 128, 255, 255));
}

TEST_F(GpuImage, NearerDepthWins) {
  Image depth;
  ASSERT_TRUE(depth.createTry(64, 64, 1, D24S8, IMAGE_DS, 1, false));
  std::string log;
  DisplayLockScope lock;
  // The vertex program takes depth from VC[0].x with w = 1, so each quad has one constant depth
  // set by its caller.
  GPU::Program *program = D3DDevice->createProgram(
      "#version 330 core\nuniform vec4 VC[256];\nin vec2 vPos;\nvoid main() { gl_Position = vec4(vPos, VC[0].x, 1.0); }\n",
      "#version 330 core\nuniform vec4 PC[224];\nout vec4 color;\nvoid main() { color = PC[0]; }\n", log);
  ASSERT_NE(program, nullptr) << log;
  const GPU::VertexElement e[] = {{0, GPU::DECL_FLOAT2, GPU::USAGE_POSITION, 0}};
  GPU::VertexDecl *decl = D3DDevice->createVertexDecl(e, 1);
  Renderer.setTargets(Renderer.mainImage, nullptr, nullptr, nullptr, &depth, false);
  ClearColorDepth(Color(0, 0, 0, 255));
  SetDepthTest(true);
  // Without depth writes the first quad would leave no 0.5 in the buffer for the later two to be
  // compared with.
  SetDepthWrite(true);
  D3DDevice->setProgram(program);
  SetVertexDecl(decl);
  // Draws a full-height strip from x0 to x1 at depth z in one colour, using whatever program,
  // targets and depth state are set.
  auto quad = [&](Flt x0, Flt x1, Flt z, const Vec4 &colour) {
    const Flt v[] = {x0, 1, x1, 1, x0, -1, x1, -1};
    const Vec4 zv(z, 0, 0, 0);
    D3DDevice->setVertexConstants(0, &zv.x, 1);
    D3DDevice->setPixelConstants(0, &colour.x, 1);
    EXPECT_TRUE(D3DDevice->drawPrimitiveUP(GPU::PRIM_TRIANGLESTRIP, 2, v, 8));
  };
  quad(-1, 1, 0.5f, Vec4(1, 0, 0, 1));
  quad(-1, 0, 0.2f, Vec4(0, 1, 0, 1)); // nearer: drawn
  quad(0, 1, 0.8f, Vec4(0, 0, 1, 1));  // farther: hidden
  std::vector<Byte> p = ReadBack();
  // Pixel 16 lies in the left half, where 0.2 beats 0.5. Pixel 48 lies in the right half, where
  // 0.8 loses and the first quad's red stays.
  EXPECT_EQ(At(p, 16, 32), Color(0, 255, 0, 255));
  EXPECT_EQ(At(p, 48, 32), Color(255, 0, 0, 255));
  SetDepthTest(false);
  SetVertexDecl(nullptr);
  D3DDevice->setProgram(nullptr);
  D3DDevice->releaseVertexDecl(decl);
  D3DDevice->releaseProgram(program);
  // The renderer lets go of depth before that local image is destroyed.
  Renderer.setTargets(Renderer.mainImage, nullptr, nullptr, nullptr, nullptr, false);
}

TEST_F(GpuImage, DepthFormatsAsTheDeviceReports) {
  EXPECT_TRUE(Display.checkFormat(GPU::USE_DEPTHSTENCIL, GPU::TEX_2D, INTZ));
  EXPECT_TRUE(Display.checkFormat(GPU::USE_DEPTHSTENCIL, GPU::TEX_2D, DF24));
  EXPECT_FALSE(Display.checkFormat(GPU::USE_DEPTHSTENCIL, GPU::TEX_2D, RAWZ));
  EXPECT_FALSE(Display.checkFormat(0, GPU::TEX_VOLUME, DXT1));
  EXPECT_TRUE(Display.checkFormat(GPU::USE_RENDERTARGET, GPU::TEX_2D, F16_4));
  Image intz, df24, rawz, null, d32;
  EXPECT_TRUE(intz.createTry(64, 64, 1, INTZ, IMAGE_DS_TEX, 1, true));
  EXPECT_TRUE(df24.createTry(64, 64, 1, DF24, IMAGE_SHADOW_MAP, 1, true));
  EXPECT_TRUE(d32.createTry(64, 64, 1, D32, IMAGE_DS, 1, true));
  // Substitution is allowed in this call, yet it must fail: depth types aren't replaced.
  EXPECT_FALSE(rawz.createTry(64, 64, 1, RAWZ, IMAGE_DS_TEX, 1, true)) << "the caller picks a substitute";
  // A target without colour: only its size and a depth buffer.
  ASSERT_TRUE(null.createTry(64, 64, 1, IMAGE_NULL, IMAGE_RT_MS, 1, false));
  DisplayLockScope lock;
  Renderer.setTargets(&null, nullptr, nullptr, nullptr, &intz, false);
  EXPECT_EQ(Renderer.targetWidth, 64);
  ClearDepth();
  // Both null and intz are locals, so they must stop being targets before the test ends.
  Renderer.setTargets(Renderer.mainImage, nullptr, nullptr, nullptr, nullptr, false);
}

TEST_F(GpuImage, LoaderThreadFillsTexturesWhileTheMainThreadDraws) {
  std::atomic<Bool> done{false};
  Image images[8];
  std::thread loader([&] {
    for (Int i = 0; i < 8; i++) {
      // A failure leaves the loop but still reaches done = true, so the main thread can't wait
      // forever; the missing colours then fail the final check.
      if (!images[i].createTry(16, 16, 1, B8G8R8A8, IMAGE_2D, 0, false) || !images[i].lock(IMAGE_LOCK_WRITE)) break;
      for (Int y = 0; y < 16; y++)
        for (Int x = 0; x < 16; x++) images[i].color(x, y, Color(Byte(i * 30), 100, 200));
      images[i].unlock();
    }
    done = true;
  });
  Int frames = 0;
  // At least three frames are drawn even if the loader finishes first.
  while (!done || frames < 3) {
    // Taken anew for each frame, so the loader can get the display between frames.
    DisplayLockScope lock;
    ClearColor(Color(0, 0, 0, 255));
    Present();
    frames++;
  }
  // After the join no other thread touches the images, and everything the loader wrote is visible
  // here.
  loader.join();
  for (Int i = 0; i < 8; i++) EXPECT_EQ(At(Show(images[i]), 30, 30), Color(Byte(i * 30), 100, 200)) << i;
}

TEST_F(GpuImage, ManagedTexturesKeepTheirCopy) {
  Image tex;
  ASSERT_TRUE(tex.createTry(4, 4, 1, B8G8R8A8, IMAGE_2D, 1, false));
  ASSERT_TRUE(tex.lock(IMAGE_LOCK_WRITE));
  for (Int y = 0; y < 4; y++)
    for (Int x = 0; x < 4; x++) tex.color(x, y, Color(255, 0, 0));
  tex.unlock();
  tex.clear(Vec4(1, 1, 1, 1)); // a fill of a managed level is refused, as in Direct3D
  {
    DisplayLockScope lock;
    EXPECT_FALSE(D3DDevice->setRenderTarget(1, tex.surface)) << "a managed texture is no target";
  }
  // Red in both the drawn texture and the locked copy shows that the refused clear changed
  // neither.
  EXPECT_EQ(At(Show(tex), 10, 10), Color(255, 0, 0, 255));
  ASSERT_TRUE(tex.lock(IMAGE_LOCK_READ));
  EXPECT_EQ(tex.getColor(1, 1), Color(255, 0, 0, 255));
  tex.unlock();
}

TEST_F(GpuImage, BackBufferImageAndReset) {
  Image *back = Renderer.mainImage;
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->mode, IMAGE_SURF);
  EXPECT_EQ(back->w, 64);
  EXPECT_EQ(back->hwType, B8G8R8A8);
  EXPECT_FALSE(back->lock()) << "default-pool surfaces are GL objects";
  EXPECT_EQ(Display.reset(), RESET_OK);
  // The image is read from the renderer again after the reset, not through the pointer taken
  // before it, and target 0 must be that current image.
  ASSERT_NE(Renderer.mainImage, nullptr);
  EXPECT_EQ(Renderer.targets[0], Renderer.mainImage);
  std::vector<Byte> p;
  {
    DisplayLockScope lock;
    ClearColor(Color(1, 2, 3, 255));
    p = ReadBack();
  }
  EXPECT_EQ(At(p, 5, 5), Color(1, 2, 3, 255));
}

} // namespace

namespace {

// A fill keeps the values a float target can hold: the view depth clears to the view range.
TEST_F(GpuImage, ClearKeepsValuesOutsideZeroToOneOnFloatTargets) {
  DisplayLockScope lock;
  struct Case {
    Int type;
    Vec4 fill, want;
  };
  // The 8-bit row clamps 1.5 to 1 and -1 to 0, and stores 0.5 as 128 / 255.
  const Case cases[] = {
      {F32, Vec4(100, 100, 100, 100), Vec4(100, 0, 0, 1)},
      {F32, Vec4(-2.5f, 0, 0, 0), Vec4(-2.5f, 0, 0, 1)},
      {F16_4, Vec4(2, -1, 0.5f, 3), Vec4(2, -1, 0.5f, 3)},
      {B8G8R8A8, Vec4(1.5f, -1, 0.5f, 2), Vec4(1, 0, 128 / 255.0f, 1)}, // 8-bit still clamps
  };
  for (const Case &c : cases) {
    Image t;
    ASSERT_TRUE(t.createTry(8, 8, 1, c.type, IMAGE_RT, 1, false)) << c.type;
    t.clear(c.fill);
    // Render targets can't be locked, so the pixels are read through captureImage. It is shared by
    // all passes and must be unlocked before the next capture.
    ASSERT_TRUE(Renderer.capture(&t)) << c.type;
    ASSERT_TRUE(Renderer.captureImage.lock(IMAGE_LOCK_READ));
    Vec4 got = Renderer.captureImage.getColorF(5, 3);
    Renderer.captureImage.unlock();
    // The tolerance is below one 8-bit step, about 0.0039, so a neighbouring byte value would
    // fail.
    EXPECT_NEAR(got.x, c.want.x, 2e-3f) << c.type;
    // F32 holds a single channel, so only x is compared for it.
    if (c.type != F32) {
      EXPECT_NEAR(got.y, c.want.y, 2e-3f) << c.type;
      EXPECT_NEAR(got.z, c.want.z, 2e-3f) << c.type;
      EXPECT_NEAR(got.w, c.want.w, 2e-3f) << c.type;
    }
  }
}

} // namespace
