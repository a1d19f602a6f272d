// The particle effects of the game (tools/databuild/particles/ParticleFiles.h): two images, then
// three systems written by the engine's particle writer, their image named beside them.
#include "tools/databuild/particles/ParticleFiles.h"

#include "graphics/Image.h"
#include "math/Ball.h"
#include "mesh/Particles.h"
#include "misc/FileSystem.h"
#include "misc/Str.h"
#include "port/os/Utf8.h"

#include <cmath>
#include <cstdio>

namespace KV {

namespace {

constexpr Int SIZE = 64;

Byte ToByte(Flt v) { return Byte(v <= 0 ? 0 : v >= 1 ? 255 : Int(v * 255 + 0.5f)); }

// White, its alpha given by f of the offset from the centre in -1..1.
template <typename F> bool WriteSpot(const Str &file, F alpha) {
  Image img;
  if (!img.createTry(SIZE, SIZE, 1, B8G8R8A8, IMAGE_2D, 1, false) || !img.lock(IMAGE_LOCK_WRITE)) return false;
  for (Int y = 0; y < SIZE; y++)
    for (Int x = 0; x < SIZE; x++) {
      const Flt u = (x + 0.5f) / SIZE * 2 - 1, v = (y + 0.5f) / SIZE * 2 - 1;
      img.color(x, y, Color(255, 255, 255, ToByte(alpha(u, v))));
    }
  img.unlock();
  return img.saveFile(file);
}

struct Effect {
  const char16_t *file;
  Int count;
  Flt radius, radiusGrowth, life, velRandom, damping, spin;
  Vec vel, accel;
  Flt ball; // the source ball's radius
  Bool inside;
  ParticleColorRange colors;
};

bool WriteEffect(const Str &root, const Effect &e, const ImageRef &spot) {
  Particles p;
  p.particles.setNum(e.count);
  p.emit = true;
  p.glow = 255;
  p.fadeMode = PARTICLE_FADE_PEAK;
  p.radius = e.radius, p.radiusGrowth = e.radiusGrowth, p.life = e.life;
  p.velRandom = e.velRandom, p.damping = e.damping, p.spin = e.spin;
  p.vel = e.vel, p.accel = e.accel;
  p.radiusScale = 1;
  p.matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
  p.setSourceShape(Shape(Ball(e.ball, Vec(0, 0, 0))));
  p.inside = e.inside;
  p.setColors(&e.colors, 1);
  p.image = spot;
  p.updatePass();
  const Str name = root + u"/particle/" + e.file;
  File f;
  f.writeMemory();
  // The image's name is kept relative to the system's folder, where the pak has it too.
  if (!p.save(f, false, (root + u"/particle").text()) || !FileReplace(f, name, nullptr, Str())) return false;
  return true;
}

} // namespace

bool BuildParticleFiles(const std::string &out_dir) {
  const Str root = Str(OS::TextFromUtf8(out_dir.c_str()).c_str());
  if (!FolderCreate(root + u"/particle")) return false;
  const Str gauss = root + u"/particle/gauss.gfx", star = root + u"/particle/star.gfx";
  bool ok = WriteSpot(gauss, [](Flt u, Flt v) { return std::exp(-(u * u + v * v) * 4.5f); });
  // Two thin rays across and a small core, fading out toward the edge.
  ok = ok && WriteSpot(star, [](Flt u, Flt v) {
         const Flt r2 = u * u + v * v, edge = std::fmax(0.f, 1 - std::sqrt(r2));
         const Flt rays = std::exp(-u * u * 180) + std::exp(-v * v * 180);
         return std::fmin(1.f, (rays * edge * edge + std::exp(-r2 * 12)));
       });
  if (!ok) return false;
  ImageRef spot;
  spot.get(gauss);
  if (!spot) {
    std::fprintf(stderr, "databuild: the particles' spot image can't be read back\n");
    return false;
  }
  const Effect effects[3] = {
      // A flame: hot yellow at birth, red and gone at death, rising and shrinking.
      {u"fire.particle", 48, 0.16f, 0.35f, 0.7f, 0.2f, 0.3f, 1.5f, Vec(0, 1.0f, 0), Vec(0, 0.8f, 0), 0.06f, true,
       {Color(255, 220, 120, 255), Color(200, 40, 10, 0)}},
      // The light spell: white sparks drifting up from a ball around the caster.
      {u"light.particle", 24, 0.05f, 1, 1.2f, 0.1f, 0, 2, Vec(0, 0.15f, 0), Vec(0, 0, 0), 0.35f, false,
       {Color(255, 255, 255, 255), Color(160, 200, 255, 0)}},
      // The heal spell: green sparks rising through the body.
      {u"heal.particle", 40, 0.07f, 1, 1.0f, 0.15f, 0, 2, Vec(0, 1.2f, 0), Vec(0, 0, 0), 0.45f, true,
       {Color(120, 255, 140, 255), Color(40, 200, 80, 0)}},
  };
  for (const Effect &e : effects)
    if (!WriteEffect(root, e, spot)) return false;
  return true;
}

} // namespace KV
