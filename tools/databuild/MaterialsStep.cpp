// The demo materials: plain ones from the fallback's values, two built from generated images.
#include "tools/databuild/MaterialsStep.h"

#include "graphics/Display.h"
#include "mesh/Material.h"
#include "misc/FileSystem.h"
#include "port/gpu/RecordingDevice.h"
#include "port/os/Utf8.h"

#include <filesystem>

namespace KV {

namespace {

constexpr Int CHECKER_SIZE = 64, CHECKER_CELL = 8, GROUND_SIZE = 4;

Str ToStr(const std::string &utf8) { return Str(OS::TextFromUtf8(utf8.c_str()).c_str()); }

Material Plain() {
  Material m;
  m.reset();
  return m;
}

// Light and dark grey cells.
void Checker(Image &img) {
  img.create(CHECKER_SIZE, CHECKER_SIZE, 1, B8G8R8A8, IMAGE_SOFT, 1);
  for (Int y = 0; y < CHECKER_SIZE; y++)
    for (Int x = 0; x < CHECKER_SIZE; x++) {
      Byte v = ((x / CHECKER_CELL) + (y / CHECKER_CELL)) & 1 ? 64 : 224;
      img.color(x, y, Color(v, v, v, 255));
    }
}

// A white square whose alpha is a disc: opaque inside, clear outside.
void Disc(Image &img) {
  img.create(CHECKER_SIZE, CHECKER_SIZE, 1, B8G8R8A8, IMAGE_SOFT, 1);
  const Flt c = (CHECKER_SIZE - 1) * 0.5f, r2 = c * c;
  for (Int y = 0; y < CHECKER_SIZE; y++)
    for (Int x = 0; x < CHECKER_SIZE; x++) {
      Flt dx = x - c, dy = y - c;
      img.color(x, y, Color(255, 255, 255, dx * dx + dy * dy <= r2 ? 255 : 0));
    }
}

Bool Build(const Str &folder) {
  // The tool makes no renderer, whose creation would set the fallback's values.
  InitMaterials();
  Material white = Plain();
  if (!white.save(folder + "white.mtrl")) return false;

  Material red = Plain();
  red.color = Vec4(1, 0, 0, 1);
  red.cull = 0;
  red.refreshDerived();
  if (!red.save(folder + "red.mtrl")) return false;

  Material glass = Plain();
  glass.technique = MTECH_BLEND;
  glass.color = Vec4(0.6f, 0.8f, 1, 0.5f);
  glass.refreshDerived();
  if (!glass.save(folder + "glass.mtrl")) return false;

  // Plain colours of the demo land: its ground, wood, leaves and stone.
  const struct {
    const char *file;
    Vec4 color;
    Bool ground;
  } colours[] = {{"grass.mtrl", Vec4(0.30f, 0.55f, 0.20f, 1), true},   {"rock.mtrl", Vec4(0.50f, 0.48f, 0.45f, 1), true},
                 {"dirt.mtrl", Vec4(0.55f, 0.42f, 0.27f, 1), true},    {"wood.mtrl", Vec4(0.45f, 0.28f, 0.12f, 1), false},
                 {"leaves.mtrl", Vec4(0.15f, 0.40f, 0.12f, 1), false}, {"stone.mtrl", Vec4(0.62f, 0.60f, 0.58f, 1), true}};
  // The ground's colours carry a white base image: the technique choice blends a terrain part's
  // second and third materials only when they have one.
  Image ground;
  ground.create(GROUND_SIZE, GROUND_SIZE, 1, B8G8R8A8, IMAGE_SOFT, 1);
  for (Int y = 0; y < GROUND_SIZE; y++)
    for (Int x = 0; x < GROUND_SIZE; x++) ground.color(x, y, Color(255, 255, 255, 255));
  for (const auto &c : colours) {
    Material m = Plain();
    if (c.ground &&
        !m.buildBase(&ground, nullptr, nullptr, nullptr, nullptr, nullptr, folder + "ground", false, false, false))
      return false;
    m.color = c.color;
    m.refreshDerived();
    if (!m.save(folder + Str(c.file))) return false;
  }

  Image img;
  Checker(img);
  Material checker = Plain();
  if (!checker.buildBase(&img, nullptr, nullptr, nullptr, nullptr, nullptr, folder + "checker", false, false, false) ||
      !checker.save(folder + "checker.mtrl"))
    return false;

  Disc(img);
  Material cutout = Plain();
  if (!cutout.buildBase(&img, nullptr, nullptr, nullptr, nullptr, nullptr, folder + "cutout", false, false, false))
    return false;
  // The disc's alpha makes it alpha-tested; keep it so even if the builder's rule changes.
  cutout.technique = MTECH_ALPHA_TEST;
  cutout.refreshDerived();
  return cutout.save(folder + "cutout.mtrl");
}

} // namespace

bool BuildDemoMaterials(const std::string &out_dir) {
  std::error_code ec;
  // Absolute, so that the images' store names and the materials' folder agree.
  std::filesystem::path dir = std::filesystem::absolute(std::filesystem::path(out_dir) / "mtrl", ec);
  if (ec || (!std::filesystem::create_directories(dir, ec) && ec)) return false;
  Str folder = ToStr(dir.string() + "/");

  GPU::RecordingDevice recording;
  const Bool own = !D3DDevice;
  if (own) D3DDevice = &recording;
  // The materials, and with them the images they hold, are gone when Build returns: nothing of
  // the recording device outlives it.
  Bool ok = Build(folder);
  if (own) D3DDevice = nullptr;
  return ok;
}

} // namespace KV
