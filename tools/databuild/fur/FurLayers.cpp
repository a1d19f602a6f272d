// The fur layers (tools/databuild/fur/FurLayers.h).
#include "tools/databuild/fur/FurLayers.h"

#include "graphics/Display.h"
#include "graphics/Image.h"
#include "math/Random.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "port/gpu/RecordingDevice.h"
#include "port/os/Utf8.h"

#include <filesystem>
#include <vector>

namespace KV {

namespace {
// The layers are textures, made on a device: without one, the recording device keeps their levels
// in memory for the time of the build.
struct LayerDevice {
  GPU::RecordingDevice recording;
  Bool own = !D3DDevice;
  LayerDevice() {
    if (own) D3DDevice = &recording;
  }
  ~LayerDevice() {
    if (own) D3DDevice = nullptr;
  }
};
} // namespace

bool BuildFurLayers(const std::string &out_dir) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::path(out_dir) / "gfx" / "fx" / "fur";
  if (!std::filesystem::create_directories(dir, ec) && ec) return false;
  // The same hairs in every layer: a layer is the previous one with its shortest hairs gone.
  RandomGenerator random;
  random.seed(0x46555220, 47, 64);
  std::vector<Flt> length(size_t(FUR_LAYER_SIZE) * FUR_LAYER_SIZE);
  for (Flt &l : length) l = Flt(random.next() & 0xFFFF) / 65535.0f;
  LayerDevice device;
  for (Int i = 0; i < 48; i++) {
    Image img;
    if (!img.createTry(FUR_LAYER_SIZE, FUR_LAYER_SIZE, 1, B8G8R8A8, IMAGE_2D, 1, false) || !img.lock(IMAGE_LOCK_WRITE))
      return false;
    for (Int y = 0; y < FUR_LAYER_SIZE; y++)
      for (Int x = 0; x < FUR_LAYER_SIZE; x++)
        img.color(x, y, Color(255, 255, 255, length[size_t(y) * FUR_LAYER_SIZE + x] > Flt(i) / 47 ? 255 : 0));
    img.unlock();
    File f;
    f.writeMemory();
    std::string name = (dir / (std::to_string(i) + ".gfx")).string();
    if (!img.save(f) || !FileReplace(f, Str(OS::TextFromUtf8(name.c_str()).c_str()), nullptr, Str())) return false;
  }
  return true;
}

} // namespace KV
