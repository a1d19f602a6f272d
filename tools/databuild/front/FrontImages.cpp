// The front end's pictures (tools/databuild/front/FrontImages.h). Sections: the cursor, the logos,
// the backgrounds, the sky, the heads-up display, the step.
#include "tools/databuild/front/FrontImages.h"

#include "tools/databuild/front/Canvas.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace KV {

namespace {

Rgba C(Int r, Int g, Int b, Flt a = 1) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

// --- the cursor ---
// 32 x 32, the tip at the top-left pixel (the cursor's hot spot): a blade along the diagonal, a
// cross guard and a grip, outlined in black.
Canvas Sword() {
  Canvas c(32, 32);
  auto blade = [](Flt x, Flt y) { return Segment(x, y, 1.5f, 1.5f, 20, 20, 3.2f); };
  auto guard = [](Flt x, Flt y) { return Segment(x, y, 15, 25, 25, 15, 3); };
  auto grip = [](Flt x, Flt y) { return Segment(x, y, 21, 21, 28, 28, 3); };
  auto all = [&](Flt x, Flt y) { return std::min({blade(x, y), guard(x, y), grip(x, y)}); };
  c.shape([&](Flt x, Flt y) { return all(x, y) - 1.2f; }, C(0, 0, 0));
  c.shape(blade, C(220, 226, 235));
  c.shape([](Flt x, Flt y) { return Segment(x, y, 3, 2.5f, 19, 18.5f, 0.8f); }, C(255, 255, 255)); // the edge's light
  c.shape(guard, C(196, 150, 60));
  c.shape(grip, C(110, 62, 30));
  return c;
}

// --- the logos ---
// The maker's logo, 512 x 256 on transparent: a ring with a flame, the name and a line.
Canvas MakerLogo(const std::string &serifBold, const std::string &sans, Bool &ok) {
  Canvas c(512, 256);
  const Rgba gold = C(232, 184, 84), deep = C(150, 92, 30);
  c.shape([](Flt x, Flt y) { return std::fabs(Circle(x, y, 256, 78, 44)) - 5; }, gold);
  c.shape([](Flt x, Flt y) {
    // A flame: a circle pulled up into a point.
    Flt dy = y - 88;
    Flt r = 22 + std::min(dy, 0.0f) * 0.55f;
    return r <= 0 ? 1e3f : std::hypot(x - 256, std::max(dy, 0.0f)) - r + std::max(-dy - 40, 0.0f);
  }, deep);
  ok = c.text(serifBold, "KALVORAN", 64, 256, 168, gold) && ok;
  c.shape([](Flt x, Flt y) { return Segment(x, y, 136, 206, 376, 206, 2); }, Mix(gold, Rgba{gold.r, gold.g, gold.b, 0}, 0.4f));
  ok = c.text(sans, "games", 24, 256, 228, C(210, 200, 180)) && ok;
  return c;
}

// A small logo, 128 x 128: a rounded plate with a word and a line under it.
Canvas SmallLogo(const std::string &font, const std::string &word, Flt wordPx, const std::string &line, Rgba plate, Rgba ink, Bool &ok) {
  Canvas c(128, 128);
  c.shape([](Flt x, Flt y) { return RoundBox(x, y, 64, 64, 60, 60, 14); }, plate);
  c.shape([](Flt x, Flt y) { return std::fabs(RoundBox(x, y, 64, 64, 56, 56, 11)) - 1.5f; }, ink);
  ok = c.text(font, word, wordPx, 64, 56, ink) && ok;
  ok = c.text(font, line, 15, 64, 90, ink) && ok;
  return c;
}

// --- the backgrounds ---
// 1024 x 512: a night or dusk sky, a moon, and ridges of mountains in front of each other.
Canvas Background(Rgba skyTop, Rgba skyLow, Rgba ridge, Flt moonX, UInt seed) {
  Canvas c(1024, 512);
  c.paint([&](Flt, Flt y) { return Mix(skyTop, skyLow, std::clamp(y / 400, 0.0f, 1.0f)); });
  c.shape([&](Flt x, Flt y) { return Circle(x, y, moonX, 110, 34); }, C(240, 236, 214));
  c.paint([&](Flt x, Flt y) { // the moon's glow
    Flt d = std::hypot(x - moonX, y - 110);
    return Rgba{0.95f, 0.93f, 0.85f, std::clamp(0.25f * (1 - d / 160), 0.0f, 1.0f)};
  });
  for (Int layer = 0; layer < 3; layer++) {
    Flt base = 300 + layer * 60, height = 130 - layer * 30;
    Rgba col = Mix(ridge, Rgba{0, 0, 0, 1}, layer / 2.5f);
    c.paint([&](Flt x, Flt y) {
      Flt n = TiledNoise(x / 90.0f + layer * 7, 0.5f, 64, seed + UInt(layer)) * 0.7f +
              TiledNoise(x / 30.0f, 3.5f, 64, seed + 10 + UInt(layer)) * 0.3f;
      Flt top = base - n * height;
      return Rgba{col.r, col.g, col.b, std::clamp(y - top + 0.5f, 0.0f, 1.0f)};
    });
  }
  return c;
}

// --- the sky ---
// The sun, 64 x 64: white, its alpha falling from the centre.
Canvas Sun() {
  Canvas c(64, 64);
  c.paint([](Flt x, Flt y) {
    Flt d = std::hypot(x - 32, y - 32) / 32;
    Flt a = std::clamp(1 - d, 0.0f, 1.0f);
    return Rgba{1, 1, 1, a * a * (3 - 2 * a)};
  });
  return c;
}

// A cloud layer, 256 x 256, tiling: white with alpha from a few octaves of noise.
Canvas Clouds() {
  Canvas c(256, 256);
  for (Int y = 0; y < 256; y++)
    for (Int x = 0; x < 256; x++) {
      Flt v = 0, amp = 0.5f;
      for (Int o = 0, period = 8; o < 4; o++, period *= 2, amp *= 0.5f)
        v += amp * TiledNoise(x * period / 256.0f, y * period / 256.0f, period, UInt(31 + o));
      Flt a = std::clamp((v - 0.45f) * 2.5f, 0.0f, 1.0f);
      c.at(x, y) = Rgba{1, 1, 1, a};
    }
  return c;
}

// --- the heads-up display ---
// The bars, 256 x 32: a dark back, the fill (white, tinted by the game), a frame.
Canvas BarBack() {
  Canvas c(256, 32);
  c.shape([](Flt x, Flt y) { return RoundBox(x, y, 128, 16, 127, 15, 6); }, C(20, 20, 24, 0.7f));
  return c;
}
Canvas BarProgress() {
  Canvas c(256, 32);
  c.paint([](Flt, Flt y) {
    const Flt v = 1 - std::fabs(y - 16) / 16 * 0.45f; // lighter along the middle
    return Rgba{v, v, v, 1};
  });
  return c;
}
Canvas BarBorder() {
  Canvas c(256, 32);
  c.shape([](Flt x, Flt y) { return std::fabs(RoundBox(x, y, 128, 16, 126, 14, 6)) - 1.5f; }, C(200, 170, 110));
  return c;
}
// The spell icons, 64 x 64 on a round plate: a light, a cross, a flame.
Canvas SpellIcon(Int spell) {
  Canvas c(64, 64);
  c.shape([](Flt x, Flt y) { return Circle(x, y, 32, 32, 30); }, C(24, 22, 30));
  c.shape([](Flt x, Flt y) { return std::fabs(Circle(x, y, 32, 32, 29)) - 1.5f; }, C(200, 170, 110));
  if (spell == 0) {
    c.shape([](Flt x, Flt y) { return Circle(x, y, 32, 32, 16); }, C(255, 240, 170, 0.5f));
    c.shape([](Flt x, Flt y) { return Circle(x, y, 32, 32, 10); }, C(255, 250, 220));
  } else if (spell == 1) {
    c.shape([](Flt x, Flt y) { return std::min(Segment(x, y, 32, 14, 32, 50, 9), Segment(x, y, 14, 32, 50, 32, 9)); }, C(80, 220, 90));
  } else {
    auto flame = [](Flt x, Flt y, Flt r0) {
      Flt dy = y - 38;
      Flt r = r0 + std::min(dy, 0.0f) * 0.5f;
      return r <= 0 ? 1e3f : std::hypot(x - 32, std::max(dy, 0.0f)) - r;
    };
    c.shape([&](Flt x, Flt y) { return flame(x, y, 15); }, C(230, 80, 20));
    c.shape([&](Flt x, Flt y) { return flame(x, y + 2, 8); }, C(255, 210, 60));
  }
  return c;
}

} // namespace

// --- the step ---
std::vector<std::string> FrontImageFonts(const std::string &fontFolder) {
  return {fontFolder + "/DejaVuSerif-Bold.ttf", fontFolder + "/DejaVuSans.ttf", fontFolder + "/DejaVuSans-Bold.ttf"};
}

bool BuildFrontImages(const std::string &fontFolder, const std::string &out) {
  const std::vector<std::string> fonts = FrontImageFonts(fontFolder);
  std::error_code ec;
  for (const char *dir : {"Cursor", "gfx/logo", "gfx/background", "gfx/sky", "clouds/layers", "gfx/bar", "gfx/spell"})
    std::filesystem::create_directories(out + "/" + dir, ec);
  Bool ok = !ec, textOk = true; // textOk: every font face was read
  ok = ok && Sword().save(out + "/Cursor/sword.gfx", false);
  ok = ok && MakerLogo(fonts[0], fonts[1], textOk).save(out + "/gfx/logo/kalvoran.gfx");
  ok = ok && SmallLogo(fonts[2], "OpenGL", 27, "graphics", C(250, 250, 250), C(90, 130, 160), textOk).save(out + "/gfx/logo/graphics.gfx");
  ok = ok && SmallLogo(fonts[2], "Bullet", 32, "physics", C(250, 250, 250), C(170, 60, 40), textOk).save(out + "/gfx/logo/physics.gfx");
  ok = ok && Background(C(8, 12, 34), C(52, 60, 96), C(30, 32, 52), 760, 7).save(out + "/gfx/background/0.gfx");
  ok = ok && Background(C(40, 16, 30), C(170, 90, 60), C(52, 30, 34), 260, 19).save(out + "/gfx/background/1.gfx");
  ok = ok && Sun().save(out + "/gfx/sky/sun.gfx");
  ok = ok && Clouds().save(out + "/clouds/layers/0.gfx");
  ok = ok && BarBack().save(out + "/gfx/bar/bar.gfx") && BarProgress().save(out + "/gfx/bar/progress.gfx") &&
       BarBorder().save(out + "/gfx/bar/border.gfx");
  ok = ok && SpellIcon(0).save(out + "/gfx/spell/light.gfx") && SpellIcon(1).save(out + "/gfx/spell/heal.gfx") &&
       SpellIcon(2).save(out + "/gfx/spell/fire.gfx");
  return ok && textOk;
}

} // namespace KV
