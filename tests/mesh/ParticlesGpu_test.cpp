// Particles on the GL device (Mesa, 64 × 64): the technique by pass and settings, drawing only in
// the system's own pass, the palette conversion on the engine's palette, and a particle that
// covers its computed corners with texture × colour × fade (against its golden image: per channel
// within 2, at most 1% of the pixels beyond; pixels on the quad's edges are left to the golden),
// animated frames and their smooth blend.
//
// Goldens live in tests/mesh/golden/; KV_WRITE_GOLDENS=1 writes them from what is drawn.
#include "mesh/Particles.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "graphics/MainShader.h"
#include "graphics/ParticleDraw.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "graphics/Shader.h"
#include "graphics/View.h"

#include "graphics/HeadlessDisplay.h"
#include "Golden.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace KV {
namespace {

constexpr Int W = 64, H = 64;

typedef std::vector<Byte> Pixels;

void ExpectGolden(const Pixels &px, const std::string &name, Int tolerance, Flt maxShare) {
  KV::Test::ExpectGoldenRgba(px, W, H, KV::Test::GoldenFolder(__FILE__), name, tolerance, maxShare);
}

class ParticlesGpu : public HeadlessDisplay {
 protected:
  void SetUp() override {
    ASSERT_TRUE(DeviceCreated());
    DisplayLock.enter();
    savedCamera = CurrentCamera;
    savedView = DisplayView;
    savedSettings = Display.settings;
    // Perspective, 90 degrees both ways: a view point (x, y, z) lands at clip (x / z, y / z).
    Display.view(RectangleI(0, 0, W, H), 0.1f, 100, Vec2(0, 1.5707964f), 0);
    Camera c;
    c.matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
    c.makeActive();
    ClearColor(Color(0, 0, 0, 255));
    ClearDepth();
    Display.settings.particlesSoft = false;
    Renderer.drawPass = PASS_BLEND;
  }
  void TearDown() override {
    DrawBatch.reset();
    DrawBatch.shader(nullptr);
    DrawBatch.image(nullptr);
    Renderer.drawPass = 0;
    Display.settings = savedSettings;
    Display.view(savedView.rect, savedView.from, savedView.range, Display.settings.fov, savedView.mode);
    savedCamera.makeActive();
    SetAlphaMode(1);
    SetDepthWrite(true);
    EXPECT_EQ(D3DDevice->takeError(), 0u);
    DisplayLock.leave();
  }

  static Pixels readBack() {
    Pixels p(size_t(W) * H * 4);
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, W, H, p.data()));
    return p;
  }
  static const Byte *At(const Pixels &p, Int x, Int y) { return &p[(size_t(y) * W + x) * 4]; }

  // A texture of w × h texels, each given as r, g, b (alpha 255).
  static void MakeTexture(Image &image, Int w, Int h, const std::vector<Color> &texels) {
    ASSERT_TRUE(image.createTry(w, h, 1, B8G8R8A8, IMAGE_2D, 1, false));
    ASSERT_TRUE(image.lock(IMAGE_LOCK_WRITE));
    for (Int y = 0; y < h; y++)
      for (Int x = 0; x < w; x++) {
        const Color &c = texels[size_t(y * w + x)];
        Byte *d = image.data + y * image.pitch + x * 4;
        d[0] = c.b, d[1] = c.g, d[2] = c.r, d[3] = 255;
      }
    image.unlock();
  }

  // One particle of the given look at view position pos, drawn by the system in the blend pass.
  static void SetUpSystem(Particles &p, Image *image, const Vec &pos, Flt radius, Flt angle) {
    p.sourceKind = PARTICLE_SOURCE_POINT;
    p.fadeMode = PARTICLE_FADE_ARCH;
    p.color = Color(200, 255, 128, 255);
    p.radiusScale = 1;
    p.opacity = 1;
    p.updatePass();
    p.particles.setNum(1);
    // Age 1 of 6: the arch fade sin(pi / 6) = 0.5; the angle is spin × age.
    p.particles[0] = {0, {}, 1, 6, radius, angle, pos, Vec(0, 0, 0)};
    // Borrowed for the test (the reference holds only the pointer; the store ignores pointers it
    // does not hold), cleared before the system is deleted.
    *reinterpret_cast<Image **>(&p.image) = image;
  }
  static void Unborrow(Particles &p) { *reinterpret_cast<Image **>(&p.image) = nullptr; }

  Camera savedCamera;
  View savedView;
  DisplaySettings savedSettings;
};

TEST_F(ParticlesGpu, TechniqueByPassAndSettings) {
  struct Case {
    Int pass;
    Bool soft, frames, smooth;
    CChar8 *name; // null: begin refuses
  };
  const Case cases[] = {
      {PASS_BLEND, false, false, false, "ParticleTex"},    {PASS_BLEND, true, false, false, "ParticleTexS"},
      {PASS_BLEND, false, true, false, "ParticleTexA"},    {PASS_BLEND, false, true, true, "ParticleTexAA"},
      {PASS_BLEND, true, true, true, "ParticleTexSAA"},    {PASS_PALETTE0, false, false, false, "ParticleTexP"},
      {PASS_PALETTE1, true, true, false, "ParticleTexPSA"}, {PASS_SOLID, false, false, false, nullptr},
      {PASS_PREPARE, false, true, false, nullptr},
  };
  Renderer.path = RENDER_DEFERRED; // the scene depth is readable
  for (const Case &c : cases) {
    Renderer.drawPass = c.pass;
    Display.settings.particlesSoft = c.soft;
    Display.settings.particlesSmooth = c.smooth;
    ParticleDrawCurrent.techSlot = -1;
    const Bool began = c.frames ? BeginParticleDrawFrames(nullptr, 0, 4, 1) : BeginParticleDraw(nullptr, 0);
    EXPECT_EQ(began, c.name != nullptr) << c.pass;
    if (!c.name) {
      EXPECT_EQ(ParticleDrawCurrent.techSlot, -1) << "nothing changed";
      EXPECT_FALSE(DrawBatch.isOpen());
      continue;
    }
    ShaderTech *t = MainShader.params.tech(ParticleDrawCurrent.techSlot);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_STREQ(t->name.text(), c.name);
    EXPECT_EQ(DrawBatch.chosenTech, t);
    EXPECT_EQ(DrawBatch.kind, c.frames ? VTX_PARTICLE : VTX_BILLBOARD);
    if (c.frames) {
      const Flt *frames = reinterpret_cast<const Flt *>(MainShader.params.param(SLOT_PARTICLE_FRAMES)->data);
      EXPECT_EQ(frames[0], 4);
      EXPECT_EQ(frames[1], 1);
    }
    EndParticleDraw();
  }
  // The depth test locked off: no soft particles.
  Renderer.drawPass = PASS_BLEND;
  Display.settings.particlesSoft = true;
  SetDepthTestLocked(false);
  ASSERT_TRUE(BeginParticleDraw(nullptr, 0));
  EXPECT_FALSE(ParticleDrawCurrent.soft);
  EndParticleDraw();
  UnlockDepthTest();
}

TEST_F(ParticlesGpu, ImmediateSpritesFollowTheColourRuleOfTheirBegin) {
  struct Case {
    Int pass;
    Color want;
  };
  // (200, 100, 50, 255) at fade 0.5: the blend pass scales alpha, the palette passes every channel.
  const Case cases[] = {{PASS_BLEND, Color(200, 100, 50, 128)}, {PASS_PALETTE0, Color(100, 50, 25, 128)}};
  for (const Case &c : cases) {
    Renderer.drawPass = c.pass;
    ASSERT_TRUE(BeginParticleDraw(nullptr, 0));
    EXPECT_EQ(ParticleColor(Color(200, 100, 50, 255), 0.5f), c.want) << c.pass;
    DrawParticle(Color(200, 100, 50, 255), 0.5f, 1, 0, Vec(0, 0, 4), Vec(0, 0, 0));
    EXPECT_EQ(DrawBatch.vertexCount, 4);
    EXPECT_EQ(DrawBatch.indexCount, 6);
    const ParticleVertex &v = *reinterpret_cast<const ParticleVertex *>(DrawBatch.vertexData);
    EXPECT_EQ(v.color, c.want);
    EXPECT_EQ(v.corner.y, 1);
    EXPECT_EQ(DrawBatch.indexData[2], 3);
    EndParticleDraw();
  }
  Renderer.drawPass = PASS_BLEND;
  ASSERT_TRUE(BeginParticleDrawFrames(nullptr, 0, 2, 2));
  DrawParticle(Color(255, 255, 255, 255), 1, 1, 0, Vec(0, 0, 4), Vec(0, 0, 0));
  EXPECT_EQ(DrawBatch.vertexCount, 0) << "plain vertices never go into an animated batch";
  EndParticleDraw();
}

TEST_F(ParticlesGpu, DrawsOnlyInItsPassAndWhileVisible) {
  Image image;
  MakeTexture(image, 1, 1, {Color(255, 255, 255)});
  Particles p;
  SetUpSystem(p, &image, Vec(0, 0, 4), 1, 0);
  struct Case {
    Int pass;
    Flt opacity, alpha;
    Int sourceKind;
    Bool draws;
  };
  const Case cases[] = {
      {PASS_BLEND, 1, 1, PARTICLE_SOURCE_POINT, true},   {PASS_PALETTE0, 1, 1, PARTICLE_SOURCE_POINT, false},
      {PASS_BLEND, 0, 1, PARTICLE_SOURCE_POINT, false},  {PASS_BLEND, 1, 0, PARTICLE_SOURCE_POINT, false},
      {PASS_BLEND, 1, 1, PARTICLE_SOURCE_NONE, false},
  };
  for (const Case &c : cases) {
    Renderer.drawPass = c.pass;
    p.opacity = c.opacity;
    p.sourceKind = c.sourceKind;
    ParticleDrawCurrent.techSlot = -1;
    p.draw(c.alpha, 0);
    EXPECT_EQ(ParticleDrawCurrent.techSlot != -1, c.draws) << c.pass << " " << c.opacity << " " << c.alpha;
    EXPECT_FALSE(DrawBatch.isOpen());
  }
  Unborrow(p);
  image.del();
}

TEST_F(ParticlesGpu, PaletteColoursFromTheEnginesPalette) {
  ASSERT_NE(Renderer.colorPalette[0], nullptr);
  EXPECT_EQ(PaletteColorToColor(Color(255, 0, 0, 0), 0), Color(255, 198, 17, 213));
  EXPECT_EQ(PaletteColorToColor(Color(0, 255, 0, 0), 0), Color(64, 255, 0, 213));
  EXPECT_EQ(PaletteColorToColor(Color(0, 0, 0, 255), 0), Color(128, 128, 128, 45));
  const Color mean = PaletteColorToColor(Color(0, 0, 255, 255), 0); // (ref 2 + ref 3) / 2
  EXPECT_NEAR(mean.r, 166, 1);
  EXPECT_NEAR(mean.g, 185.5, 1);
  EXPECT_NEAR(mean.b, 188.5, 1);
  EXPECT_NEAR(mean.a, 129, 1);
}

TEST_F(ParticlesGpu, ParticleCoversItsComputedCorners) {
  Image image;
  MakeTexture(image, 1, 1, {Color(255, 128, 64)});
  Particles p;
  const Vec centre(0.5f, -0.25f, 4);
  const Flt radius = 1.2f, angle = 0.5f; // spin 0.5 at age 1
  SetUpSystem(p, &image, centre, radius, angle);
  p.draw(1, 0);
  const Pixels px = readBack();
  Unborrow(p);
  image.del();

  // The corners (-1, -1), (1, -1), (1, 1), (-1, 1) turned by the angle, × radius, in view space,
  // then to pixels: column (x / z + 1) × 32, row (1 - y / z) × 32.
  Vec2 corner[4];
  const Vec2 spread[4] = {Vec2(-1, -1), Vec2(1, -1), Vec2(1, 1), Vec2(-1, 1)};
  for (Int i = 0; i < 4; i++) {
    const Flt c = std::cos(angle), s = std::sin(angle);
    const Vec2 v(centre.x + (spread[i].x * c - spread[i].y * s) * radius, centre.y + (spread[i].x * s + spread[i].y * c) * radius);
    corner[i] = Vec2((v.x / centre.z + 1) * 32, (1 - v.y / centre.z) * 32);
  }
  // Distance of a pixel centre inside the quad's edges (negative outside).
  auto inside = [&](Flt x, Flt y) {
    Flt d = 1e9f;
    for (Int i = 0; i < 4; i++) {
      const Vec2 a = corner[i], b = corner[(i + 1) % 4];
      const Vec2 e(b.x - a.x, b.y - a.y);
      const Flt len = std::sqrt(e.x * e.x + e.y * e.y);
      d = std::min(d, ((x - a.x) * e.y - (y - a.y) * e.x) / len);
    }
    return d;
  };
  // texture × colour × fade, blended over black: rgb × the alpha round(255 × 0.5) / 255.
  const Flt a = 128.0f / 255;
  const Int want[3] = {Int(std::lround(255 * (200 / 255.0f) * a)), Int(std::lround(128 * 1.0f * a)),
                       Int(std::lround(64 * (128 / 255.0f) * a))};
  Int in = 0, out = 0;
  for (Int y = 0; y < H; y++)
    for (Int x = 0; x < W; x++) {
      const Flt d = inside(x + 0.5f, y + 0.5f);
      const Byte *c = At(px, x, y);
      if (d > 0.75f) {
        in++;
        for (Int k = 0; k < 3; k++) ASSERT_NEAR(c[k], want[k], 2) << x << "," << y << " channel " << k;
      } else if (d < -0.75f) {
        out++;
        ASSERT_TRUE(c[0] == 0 && c[1] == 0 && c[2] == 0) << x << "," << y;
      }
    }
  EXPECT_GT(in, 200); // the quad is about 19 pixels across
  EXPECT_GT(out, 3000);
  ExpectGolden(px, "particle_quad.png", 2, 0.01f);
}

TEST_F(ParticlesGpu, SoftParticlesFadeWhereTheyMeetTheScene) {
  // The scene's view z: 4.6 everywhere, 0.6 behind a particle of radius 1.2 at z 4, so its alpha halves.
  ASSERT_TRUE(Renderer.linearDepth.is());
  Image *back = Renderer.targets[0];
  Renderer.setTarget(&Renderer.linearDepth, nullptr, true);
  MainShader.params.param(SLOT_COLOR0)->setVec4(Vec4(4.6f, 4.6f, 4.6f, 4.6f));
  SetAlphaMode(0);
  MainShader.params.tech(SLOT_SET_COL)->drawQuad(nullptr);
  MainShader.params.param(SLOT_COLOR0)->setVec4(Vec4(1, 1, 1, 1));
  Renderer.setTarget(back, nullptr, true);
  Image image;
  MakeTexture(image, 1, 1, {Color(255, 255, 255)});
  Renderer.path = RENDER_DEFERRED;
  Int centre[2];
  for (Int soft = 0; soft < 2; soft++) {
    ClearColor(Color(0, 0, 0, 255));
    Display.settings.particlesSoft = soft != 0;
    Particles p;
    SetUpSystem(p, &image, Vec(0, 0, 4), 1.2f, 0);
    p.color = Color(255, 255, 255, 255);
    p.draw(1, 0);
    EXPECT_EQ(ParticleDrawCurrent.soft, soft != 0);
    centre[soft] = At(readBack(), 32, 32)[0];
    Unborrow(p);
  }
  image.del();
  EXPECT_NEAR(centre[0], 128, 2); // fade 0.5
  EXPECT_NEAR(centre[1], 64, 2);  // and half of that
}

TEST_F(ParticlesGpu, AnimatedFramesAndTheirBlend) {
  // Two frames side by side: red, then green.
  Image image;
  MakeTexture(image, 2, 1, {Color(255, 0, 0), Color(0, 255, 0)});
  struct Case {
    Bool smooth;
    Flt frame;
    Int r, g;
  };
  // At the quad's centre the frame's texel centre is sampled; full colour scaled by fade 0.5.
  const Case cases[] = {{false, 1.0f, 0, 128}, {false, 2.0f, 128, 0}, {false, 1.75f, 0, 128}, {true, 1.5f, 64, 64}};
  for (const Case &c : cases) {
    ClearColor(Color(0, 0, 0, 255));
    Display.settings.particlesSmooth = c.smooth;
    Particles p;
    SetUpSystem(p, &image, Vec(0, 0, 4), 1, 0);
    p.color = Color(255, 255, 255, 255);
    p.framesX = 2;
    p.framesY = 1;
    p.frameSpeed = c.frame; // age 1
    ShaderImages.get(AnsiStr("Col"))->sampler = &SamplerPointClamp; // texel centres exactly
    p.draw(1, 0);
    const Pixels px = readBack();
    Unborrow(p);
    const Byte *centre = At(px, 32, 32);
    EXPECT_NEAR(centre[0], c.r, 3) << c.frame << " smooth " << c.smooth;
    EXPECT_NEAR(centre[1], c.g, 3) << c.frame << " smooth " << c.smooth;
  }
  image.del();
}

} // namespace
} // namespace KV
