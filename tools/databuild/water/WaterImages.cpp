/*
 * Fills three 128 by 128 images pixel by pixel from colour functions and saves them below the
 * output folder. The colour and normal images sample the same sum of sines, so their waves lie in
 * the same places; the reflection is a plain vertical gradient. An in-memory device stands in for
 * the global one while the images are made, and the first failure skips the images after it.
 */
#include "tools/databuild/water/WaterImages.h"

#include "graphics/Display.h"
#include "graphics/Image.h"
#include "misc/FileSystem.h"
#include "misc/Str.h"
#include "port/gpu/RecordingDevice.h"
#include "port/os/Utf8.h"

#include <cmath>

namespace KV {

namespace {

constexpr Int SIZE = 128;
constexpr Flt TAU = 6.28318530718f;

// A tiling height field 0..1: a few waves of whole periods across the image.
Flt Height(Flt x, Flt y) {
  static const struct {
    Flt kx, ky, amp, phase;
  } waves[] = {{1, 2, 0.3f, 0.0f}, {3, -1, 0.25f, 1.3f}, {-2, 5, 0.15f, 2.1f}, {7, 3, 0.1f, 0.4f}, {-5, -8, 0.05f, 2.9f}};
  Flt h = 0;
  for (const auto &w : waves) h += w.amp * std::sin(TAU * (w.kx * x + w.ky * y) / SIZE + w.phase);
  // The amplitudes add up to 0.85, so dividing by it keeps the result in 0..1; a changed amplitude
  // needs the same change here.
  return h * 0.5f / 0.85f + 0.5f;
}

Byte ToByte(Flt v) { return Byte(v <= 0 ? 0 : v >= 1 ? 255 : Int(v * 255 + 0.5f)); }

template <typename F> bool Write(const Str &file, F colour) {
  Image img;
  if (!img.createTry(SIZE, SIZE, 1, B8G8R8A8, IMAGE_2D, 1, false) || !img.lock(IMAGE_LOCK_WRITE)) return false;
  for (Int y = 0; y < SIZE; y++)
    for (Int x = 0; x < SIZE; x++) img.color(x, y, colour(Flt(x), Flt(y)));
  img.unlock();
  return img.saveFile(file);
}

} // namespace

bool BuildWaterImages(const std::string &out_dir) {
  // A texture needs a device: the recording one keeps its level in memory.
  GPU::RecordingDevice device;
  GPU::Device *before = D3DDevice;
  D3DDevice = &device;
  const Str root = Str(OS::TextFromUtf8(out_dir.c_str()).c_str());
  bool ok = FolderCreate(root + u"/water");
  ok = ok && Write(root + u"/water/0.gfx", [](Flt x, Flt y) {
         Flt h = Height(x, y);
         return Color(ToByte(0.75f + 0.25f * h), ToByte(0.8f + 0.2f * h), ToByte(0.85f + 0.15f * h), 255);
       });
  ok = ok && Write(root + u"/water/0.n.gfx", [](Flt x, Flt y) {
         // Central differences half a pixel to each side; at the borders they reach past the
         // image, where the whole periods give the opposite edge's heights.
         const Flt e = 0.5f, scale = 6;
         Flt dx = (Height(x + e, y) - Height(x - e, y)) / (2 * e) * scale;
         Flt dy = (Height(x, y + e) - Height(x, y - e)) / (2 * e) * scale;
         Flt len = std::sqrt(dx * dx + dy * dy + 1);
         return Color(ToByte(-dx / len * 0.5f + 0.5f), ToByte(-dy / len * 0.5f + 0.5f), ToByte(1 / len * 0.5f + 0.5f),
                      ToByte(Height(x, y)));
       });
  ok = ok && Write(root + u"/water/reflection.gfx", [](Flt, Flt y) {
         // The sky seen in the water: the horizon's colour toward the middle, the sky's at the edges.
         Flt t = std::fabs(y / (SIZE - 1) * 2 - 1);
         // At y = 0 and y = 127 t is 1 and red is 0.27; near the middle t is about 0 and red about
         // 0.4.
         return Color(ToByte(0.4f + (0.27f - 0.4f) * t), ToByte(0.48f + (0.34f - 0.48f) * t), ToByte(0.64f + (0.49f - 0.64f) * t), 255);
       });
  // Put back on failure too, as the local device ends with this function.
  D3DDevice = before;
  return ok;
}

} // namespace KV
