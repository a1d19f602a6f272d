// A box scene through Renderer::render on the GL device, per path: the frame against its computed
// picture (2/255, 1% of the pixels at edges within 24; a mismatch writes the frame and the
// difference as PNG into the build folder), and probes: the box is albedo × ambient in the
// deferred path, the linear depth is the box's view z, fog covers the geometry by its view depth.
#include "graphics/Renderer.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/View.h"

#include "HeadlessDisplay.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

using namespace KV;

namespace {

constexpr Flt BOX_Z = 5;                                 // view depth of the box's face
const Vec4 ALBEDO(0.8f, 0.5f, 0.25f, 0);                 // glow 0
constexpr Int BOX_MIN = 16, BOX_MAX = 48;                // pixels of the 64 × 64 frame

// The test's geometry family: a quad in clip space at the box's depth, writing the G-buffer
// (albedo, view normal toward the eye) or, forward, its colour.
GPU::Program *BoxProgram = nullptr;
GPU::VertexDecl *BoxDecl = nullptr;

GPU::Program *FlatProgram = nullptr;

// A quad of the box's strip form: a depth in the vertex stage's first constant and a value in the
// pixel stage's; depth-tested ones write depth.
void DrawQuad(GPU::Program *program, const Flt (&v)[8], const Vec4 &depth, const Vec4 &value, Bool depthTest) {
  SetDepthTest(depthTest);
  if (depthTest) SetDepthWrite(true);
  D3DDevice->setProgram(program);
  SetVertexDecl(BoxDecl);
  D3DDevice->setVertexConstants(0, &depth.x, 1);
  D3DDevice->setPixelConstants(0, &value.x, 1);
  D3DDevice->drawPrimitiveUP(GPU::PRIM_TRIANGLESTRIP, 2, v, 8);
  SetVertexDecl(nullptr);
  D3DDevice->setProgram(nullptr);
}

// The projection's depth at view z.
Flt ProjectedDepth(Flt z) {
  const Vec4 &a = *reinterpret_cast<const Vec4 *>(MainShader.params.param(SLOT_MATRIX_PROJ)->data);
  const Vec4 &b = *reinterpret_cast<const Vec4 *>(MainShader.params.param(SLOT_MATRIX_PROJ)->data + 16);
  return a.z + b.z / z;
}

const Flt LeftHalf[8] = {-0.5f, 0.5f, 0.0f, 0.5f, -0.5f, -0.5f, 0.0f, -0.5f};

// Palette layer 0: a quad over the left half of the box writes intensity 0.5 into the red channel.
void DrawPaletteQuad() { DrawQuad(FlatProgram, LeftHalf, Vec4(0, 0, 0, 0), Vec4(0.5f, 0, 0, 0), false); }

void DrawBox() {
  if (Renderer.drawPass == PASS_PALETTE0) DrawPaletteQuad();
  if (Renderer.drawPass != PASS_SOLID) return;
  const Flt v[] = {-0.5f, 0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f};
  DrawQuad(BoxProgram, v, Vec4(ProjectedDepth(BOX_Z), 0, 0, 0), ALBEDO, true);
}

// The box, and in the blend pass a quad over its left half at view z 2 that writes depth.
void DrawBoxAndNearBlend() {
  DrawBox();
  if (Renderer.drawPass == PASS_BLEND) DrawQuad(FlatProgram, LeftHalf, Vec4(ProjectedDepth(2), 0, 0, 0), Vec4(1, 1, 1, 1), true);
}

class RendererScene : public HeadlessDisplay {
 protected:
  void SetUp() override {
    DisplayLockScope lock;
    std::string log;
    BoxProgram = D3DDevice->createProgram(
        "#version 330 core\nuniform vec4 VC[256];\nin vec2 vPos;\nvoid main() { gl_Position = vec4(vPos, VC[0].x, 1.0); }\n",
        "#version 330 core\nuniform vec4 PC[224];\nlayout(location = 0) out vec4 albedo;\nlayout(location = 1) out vec4 normal;\n"
        "void main() { albedo = PC[0]; normal = vec4(0.5, 0.5, 0.0, 0.0); }\n",
        log);
    ASSERT_NE(BoxProgram, nullptr) << log;
    FlatProgram = D3DDevice->createProgram(
        "#version 330 core\nuniform vec4 VC[256];\nin vec2 vPos;\nvoid main() { gl_Position = vec4(vPos, VC[0].x, 1.0); }\n",
        "#version 330 core\nuniform vec4 PC[224];\nout vec4 o;\nvoid main() { o = PC[0]; }\n", log);
    ASSERT_NE(FlatProgram, nullptr) << log;
    const GPU::VertexElement e[] = {{0, GPU::DECL_FLOAT2, GPU::USAGE_POSITION, 0}};
    BoxDecl = D3DDevice->createVertexDecl(e, 1);
    Display.view(RectangleI(0, 0, 64, 64), 0.1f, 100, Vec2(0, 1.5707964f), 0);
    Camera c;
    c.matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
    c.makeActive();
    Fog = FogClass();
    // The plain scene: no colour adjustment after it.
    bloomScale = Display.settings.bloomScale;
    Display.settings.bloomScale = 0;
    // The scenes draw without the loaded palette: its pass would colour the palette quad.
    loadedPalette = Renderer.colorPalette[0];
    Renderer.colorPalette[0] = nullptr;
  }
  void TearDown() override {
    DisplayLockScope lock;
    Fog = FogClass();
    Display.settings.bloomScale = bloomScale;
    Renderer.colorPalette[0] = loadedPalette;
    Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
    D3DDevice->releaseVertexDecl(BoxDecl);
    D3DDevice->releaseProgram(BoxProgram);
    D3DDevice->releaseProgram(FlatProgram);
    EXPECT_EQ(D3DDevice->takeError(), 0u);
  }

  Image *loadedPalette = nullptr;
  Flt bloomScale = 0;

  static std::vector<Byte> frame(Int path) {
    DisplayLockScope lock;
    Renderer.path = Renderer.pathSetting = path;
    Renderer.render(DrawBox);
    std::vector<Byte> p(size_t(64) * 64 * 4);
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, 64, 64, p.data()));
    return p;
  }
  static const Byte *at(const std::vector<Byte> &p, Int x, Int y) { return &p[(size_t(y) * 64 + x) * 4]; }

  // The frame against the expected picture; on a mismatch both go to the build folder.
  static void compare(const std::vector<Byte> &got, const std::vector<Byte> &want, const std::string &name) {
    Int off = 0, far = 0;
    std::vector<Byte> diff(got.size(), 255);
    for (size_t i = 0; i < got.size(); i += 4) {
      Int worst = 0;
      for (Int c = 0; c < 3; c++) {
        Int d = std::abs(Int(got[i + c]) - Int(want[i + c]));
        worst = d > worst ? d : worst;
        diff[i + c] = Byte(d * 8 > 255 ? 255 : d * 8);
      }
      if (worst > 2) off++;
      if (worst > 24) far++;
    }
    Bool ok = far == 0 && off <= 64 * 64 / 100;
    EXPECT_TRUE(ok) << name << ": " << off << " pixels off, " << far << " far off";
    if (!ok) {
      const std::string out = std::string(KV_TEST_OUTPUT) + "/" + name;
      stbi_write_png((out + ".png").c_str(), 64, 64, 4, got.data(), 64 * 4);
      stbi_write_png((out + ".diff.png").c_str(), 64, 64, 4, diff.data(), 64 * 4);
    }
  }
  // The box in its colour over the background.
  static std::vector<Byte> picture(const Vec &box, const Vec &background) {
    std::vector<Byte> p(size_t(64) * 64 * 4, 255);
    for (Int y = 0; y < 64; y++)
      for (Int x = 0; x < 64; x++) {
        Bool in = x >= BOX_MIN && x < BOX_MAX && y >= BOX_MIN && y < BOX_MAX;
        const Vec &c = in ? box : background;
        for (Int k = 0; k < 3; k++) p[(size_t(y) * 64 + x) * 4 + k] = Byte(std::lround((&c.x)[k] * 255));
      }
    return p;
  }
};

TEST_F(RendererScene, DeferredBoxIsAlbedoTimesAmbient) {
  const Vec &amb = Display.settings.ambientColor;
  Vec box(ALBEDO.x * amb.x, ALBEDO.y * amb.y, ALBEDO.z * amb.z);
  std::vector<Byte> p = frame(RENDER_DEFERRED);
  compare(p, picture(box, Vec(0, 0, 0)), "RendererScene_deferred");
  const Byte *c = at(p, 32, 32);
  EXPECT_NEAR(c[0], box.x * 255, 2);
  EXPECT_NEAR(c[1], box.y * 255, 2);
  EXPECT_NEAR(c[2], box.z * 255, 2);
  // The linear depth holds the view z: the box's, and the far distance where nothing was drawn.
  ASSERT_TRUE(Renderer.capture(&Renderer.linearDepth));
  ASSERT_TRUE(Renderer.captureImage.lock(IMAGE_LOCK_READ));
  EXPECT_NEAR(Renderer.captureImage.getPixelF(32, 32), BOX_Z, 1e-4f * 100);
  EXPECT_NEAR(Renderer.captureImage.getPixelF(2, 2), 100, 1e-4f * 100 * 10);
  Renderer.captureImage.unlock();
}

// What read gives of one of the renderer's images, through a capture.
template <typename F> auto ReadCaptured(Image &image, F read) {
  EXPECT_TRUE(Renderer.capture(&image));
  EXPECT_TRUE(Renderer.captureImage.lock(IMAGE_LOCK_READ));
  auto value = read(Renderer.captureImage);
  Renderer.captureImage.unlock();
  return value;
}

// Renders the frames in turn on one path; after each, the linear depth holds the box, the near
// quad over its left half where the frame drew one (every draw but DrawBox), and the far plane.
void ExpectLinearDepthFollows(Int path, std::initializer_list<void (*)()> draws) {
  auto depthAt = [](Int x, Int y) { return ReadCaptured(Renderer.linearDepth, [&](Image &i) { return i.getPixelF(x, y); }); };
  for (void (*draw)() : draws) {
    DisplayLockScope lock;
    Renderer.path = Renderer.pathSetting = path;
    Renderer.render(draw);
    Flt nearZ = draw == DrawBox ? BOX_Z : 2;
    EXPECT_NEAR(depthAt(24, 32), nearZ, 1e-2f);
    EXPECT_NEAR(depthAt(40, 32), BOX_Z, 1e-2f);
    EXPECT_NEAR(depthAt(2, 2), 100, 1e-1f);
  }
}

// The depth refresh after the blend pass: skipped when nothing drew since the solid pass's
// linearisation, done when a blended draw wrote depth.
TEST_F(RendererScene, LinearDepthFollowsDepthWrittenAfterTheSolidPass) {
  ASSERT_TRUE(Renderer.depthReadable);
  ExpectLinearDepthFollows(RENDER_SIMPLE, {DrawBox, DrawBoxAndNearBlend, DrawBox});
}

// A quad over the box's left half at view z 2 that writes depth into the light target's pass.
void DrawBoxAndNearAmbient() {
  DrawBox();
  if (Renderer.drawPass == PASS_AMBIENT) DrawQuad(FlatProgram, LeftHalf, Vec4(ProjectedDepth(2), 0, 0, 0), Vec4(0, 0, 0, 0), true);
}

// Deferred with fog, the light and fog quads draw between the solid pass's linearisation and the
// refresh: they leave it current, and a depth written in the ambient or the blend pass is still
// followed.
TEST_F(RendererScene, DeferredLinearDepthFollowsDepthWrittenAroundTheLightAndFogQuads) {
  ASSERT_TRUE(Renderer.depthReadable);
  Fog.on = true;
  Fog.density = 0.1f;
  ExpectLinearDepthFollows(RENDER_DEFERRED, {DrawBox, DrawBoxAndNearBlend, DrawBox, DrawBoxAndNearAmbient, DrawBox});
}

// The set-colour pass starts from a transparent scratch image: cleared again after a palette
// layer drew into it, and kept from the palette pass's clear when that layer drew nothing.
void DrawBoxAndSetColourOver(const Vec4 &colour) {
  DrawBox();
  if (Renderer.drawPass == PASS_SET_COLOR) DrawQuad(FlatProgram, LeftHalf, Vec4(0, 0, 0, 0), colour, false);
}
void DrawBoxAndSetColour() { DrawBoxAndSetColourOver(Vec4(0, 1, 0, 1)); }

// A 4 × 4 palette image whose texels colour(x, y) gives.
template <class ColourOf> void MakePalette(Image &palette, ColourOf colour) {
  ASSERT_TRUE(palette.createTry(4, 4, 1, B8G8R8A8, IMAGE_2D, 1, false));
  ASSERT_TRUE(palette.lock(IMAGE_LOCK_WRITE));
  for (Int y = 0; y < 4; y++)
    for (Int x = 0; x < 4; x++) palette.color(x, y, colour(x, y));
  palette.unlock();
}

TEST_F(RendererScene, SetColourPassStartsFromACleanScratchImage) {
  Image palette;
  MakePalette(palette, [](Int, Int) { return Color(0, 0, 0, 0); });
  Renderer.colorPalette[0] = &palette;
  auto scratchAt = [](Int x, Int y) { return ReadCaptured(Renderer.scratch, [&](Image &i) { return i.getColor(x, y); }); };
  // DrawBox draws the palette quad (red 0.5 over the left half); the set-colour quad is green.
  for (void (*draw)() : {DrawBox, DrawBoxAndSetColour, DrawBox, DrawBoxAndSetColour}) {
    for (Int path : {RENDER_DEFERRED, RENDER_SIMPLE}) {
      DisplayLockScope lock;
      Renderer.path = Renderer.pathSetting = path;
      Renderer.render(draw);
      Color in = scratchAt(20, 32), out = scratchAt(40, 32);
      EXPECT_EQ(in.r, 0) << path;
      EXPECT_EQ(in.g, draw == DrawBox ? 0 : 255) << path;
      EXPECT_EQ(out.r | out.g | out.b | out.a, 0) << path;
    }
  }
  Renderer.colorPalette[0] = nullptr;
}

TEST_F(RendererScene, ForwardAndSimpleDrawTheColourStraightIntoTheBackBuffer) {
  for (Int path : {RENDER_FORWARD, RENDER_SIMPLE}) {
    std::vector<Byte> p = frame(path);
    compare(p, picture(Vec(ALBEDO.x, ALBEDO.y, ALBEDO.z), Vec(0, 0, 0)), "RendererScene_path" + std::to_string(path));
  }
}

TEST_F(RendererScene, FogCoversByTheViewDepth) {
  Fog.on = true;
  Fog.density = 0.1f;
  Fog.color = Vec(1, 1, 1);
  const Vec &amb = Display.settings.ambientColor;
  Vec box(ALBEDO.x * amb.x, ALBEDO.y * amb.y, ALBEDO.z * amb.z);
  Flt alpha = 1 - std::pow(0.9f, BOX_Z);
  Vec fogged = box * (1 - alpha) + Vec(1, 1, 1) * alpha;
  // Fog before the sky covers the geometry; the sky then fills the rest (none here).
  std::vector<Byte> p = frame(RENDER_DEFERRED);
  compare(p, picture(fogged, Vec(0, 0, 0)), "RendererScene_fog");
  const Byte *c = at(p, 30, 40);
  EXPECT_NEAR(c[0], fogged.x * 255, 2);
  EXPECT_NEAR(c[2], fogged.z * 255, 2);
}

} // namespace

namespace {

// The palette pass starts from a cleared scratch image whatever the frame before left in it: the
// set-colour pass's red over the left half, added to the palette quad's, would read another
// palette column.
void DrawBoxAndRedSetColour() { DrawBoxAndSetColourOver(Vec4(1, 0, 0, 1)); }

TEST_F(RendererScene, PalettePassStartsFromAClearedScratchAfterASetColourFrame) {
  Image palette;
  MakePalette(palette, [](Int x, Int y) { return y == 0 && (x == 1 || x == 2) ? Color(255, 0, 0, 255) : Color(0, 0, 0, 0); });
  Renderer.colorPalette[0] = &palette;
  for (Int path : {RENDER_DEFERRED, RENDER_SIMPLE}) {
    {
      DisplayLockScope lock;
      Renderer.path = Renderer.pathSetting = path;
      Renderer.render(DrawBoxAndRedSetColour);
      ASSERT_EQ(ReadCaptured(Renderer.scratch, [](Image &i) { return i.getColor(20, 32); }).r, 255) << path;
    }
    std::vector<Byte> p = frame(path);
    const Byte *inside = at(p, 20, 32);
    EXPECT_TRUE(inside[0] >= 253 && inside[1] <= 2 && inside[2] <= 2) << path << ": " << Int(inside[0]) << " " << Int(inside[1]);
  }
  Renderer.colorPalette[0] = nullptr;
}

TEST_F(RendererScene, PalettePassColoursByIntensity) {
  // Row 0 of the palette is red in its two middle columns; every other texel black, so that an
  // intensity of 0 reads black and 0.5 reads red.
  Image palette;
  MakePalette(palette, [](Int x, Int y) { return y == 0 && (x == 1 || x == 2) ? Color(255, 0, 0, 255) : Color(0, 0, 0, 0); });
  Renderer.colorPalette[0] = &palette;
  std::vector<Byte> p = frame(RENDER_DEFERRED);
  Renderer.colorPalette[0] = nullptr;
  const Byte *inside = at(p, 20, 32), *box = at(p, 40, 32), *outside = at(p, 4, 4);
  EXPECT_TRUE(inside[0] >= 253 && inside[1] <= 2 && inside[2] <= 2) << Int(inside[0]) << " " << Int(inside[1]);
  const Vec &amb = Display.settings.ambientColor;
  EXPECT_NEAR(box[0], ALBEDO.x * amb.x * 255, 2); // outside the quad the scene stays
  EXPECT_LE(outside[0], 2);
}

} // namespace

namespace {

TEST_F(RendererScene, CombineKeepsTheDestinationWhereNothingWasDrawn) {
  {
    DisplayLockScope lock;
    Renderer.setTarget(Renderer.mainImage, nullptr, false);
    ClearColor(Color(0, 255, 0, 255));
  }
  Renderer.combine = true;
  std::vector<Byte> p = frame(RENDER_DEFERRED);
  Renderer.combine = false;
  const Vec &amb = Display.settings.ambientColor;
  compare(p, picture(Vec(ALBEDO.x * amb.x, ALBEDO.y * amb.y, ALBEDO.z * amb.z), Vec(0, 1, 0)), "RendererScene_combine");
}

} // namespace

namespace {

// A PNG's pixels as r, g, b, a, rows from the top; empty when it can't be read.
std::vector<Byte> ReadPng(const std::string &name, Int &w, Int &h) {
  int x = 0, y = 0, n = 0;
  Byte *p = stbi_load(name.c_str(), &x, &y, &n, 4);
  if (!p) return {};
  std::vector<Byte> out(p, p + size_t(x) * y * 4);
  stbi_image_free(p);
  w = x, h = y;
  return out;
}

TEST_F(RendererScene, ScreenshotsAreNumberedFilesOfTheBackBufferWithAlphaFromDepth) {
  KV::Test::TempDir dir("kv_shot");
  std::vector<Byte> back = frame(RENDER_DEFERRED);
  Str base = KV::Test::S(dir / "shot");
  {
    DisplayLockScope lock;
    ASSERT_TRUE(Renderer.saveScreenshot(base, u"png", true));
    ASSERT_TRUE(Renderer.saveScreenshot(base, u"png", true));
  }
  for (const char *name : {"shot0.png", "shot1.png"}) {
    Int w = 0, h = 0;
    std::vector<Byte> png = ReadPng(dir / name, w, h);
    ASSERT_EQ(w, 64) << name;
    ASSERT_EQ(h, 64) << name;
    for (Int y = 0; y < 64; y++)
      for (Int x = 0; x < 64; x++) {
        const Byte *a = &png[(size_t(y) * 64 + x) * 4], *b = at(back, x, y);
        ASSERT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) << name << " " << x << "," << y;
        Bool box = x >= BOX_MIN && x < BOX_MAX && y >= BOX_MIN && y < BOX_MAX;
        ASSERT_EQ(a[3], box ? 255 : 0) << name << " " << x << "," << y;
      }
  }
  // Without an extension the name is "shot0", which no writer takes: false, and nothing written.
  {
    DisplayLockScope lock;
    EXPECT_FALSE(Renderer.saveScreenshot(base, Str(), false));
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "shot0"));
  EXPECT_FALSE(std::filesystem::exists(dir / "shot0."));
  EXPECT_FALSE(std::filesystem::exists(dir / "shot2.png"));
}

TEST_F(RendererScene, CaptureToKeepsTheCapturedTypeForTypesWithoutColour) {
  frame(RENDER_DEFERRED);
  DisplayLockScope lock;
  for (Int type : {Int(IMAGE_TYPE_EMPTY), Int(D24S8), Int(IMAGE_NULL), 0, 99}) {
    Image shot;
    ASSERT_TRUE(Renderer.captureTo(shot, 32, -1, type, IMAGE_SOFT, 1, false)) << type;
    EXPECT_EQ(shot.type, Renderer.backBuffer.hwType) << type;
    EXPECT_EQ(shot.w, 32);
    EXPECT_EQ(shot.h, 64);
  }
  // A type with alpha but no alpha from depth: opaque.
  Image shot;
  ASSERT_TRUE(Renderer.captureTo(shot, -1, -1, R8G8B8A8, IMAGE_SOFT, 1, false));
  EXPECT_EQ(shot.getColor(2, 2).a, 255);
  EXPECT_EQ(shot.getColor(32, 32).a, 255);
}

} // namespace

namespace {

TEST_F(RendererScene, CreationLoadsThePaletteWithTheParticlesReferenceColours) {
  Image *palette = loadedPalette;
  ASSERT_NE(palette, nullptr);
  ASSERT_EQ(palette->h, 4);
  ASSERT_TRUE(palette->lock(IMAGE_LOCK_READ));
  const Color want[4] = {Color(255, 198, 17, 213), Color(64, 255, 0, 213), Color(204, 243, 249, 213),
                         Color(128, 128, 128, 45)};
  for (Int y = 0; y < 4; y++) {
    Color c = palette->getColor(palette->w * 3 / 4, y);
    EXPECT_TRUE(c.r == want[y].r && c.g == want[y].g && c.b == want[y].b && c.a == want[y].a) << "row " << y;
  }
  EXPECT_EQ(palette->getColor(0, 0).a, 0); // intensity 0 adds nothing
  palette->unlock();
  ASSERT_NE(Renderer.mlaaAreaMap, nullptr); // built into the engine's files
  EXPECT_EQ(Renderer.mlaaAreaMap->w, 64);
}

} // namespace
