// The PSD reader on any bytes. Seeds (there is no PSD writer): small documents laid out here, grey
// of 16 bits, RGB raw and run-length, CMYK and Lab.
#include "tools/fuzz/Fuzz.h"
#include "graphics/Image.h"

using namespace KVFuzz;

namespace {

Bytes Psd(Int channels, Int w, Int h, Int depth, Int mode, Int compression, const Bytes &data) {
  Bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, Byte(channels)};
  for (Int v : {h, w}) b.insert(b.end(), {Byte(v >> 24), Byte(v >> 16), Byte(v >> 8), Byte(v)});
  b.insert(b.end(), {0, Byte(depth), 0, Byte(mode)});
  for (Int i = 0; i < 3; i++) b.insert(b.end(), {0, 0, 0, 0});
  b.insert(b.end(), {0, Byte(compression)});
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

} // namespace

void WriteSeeds(const std::string &folder) {
  SaveSeed(folder, "grey16.psd", Psd(1, 2, 1, 16, 1, 0, {0x12, 0x34, 0xFF, 0x00}));
  SaveSeed(folder, "rgb.psd", Psd(4, 2, 1, 8, 3, 0, {1, 2, 3, 4, 5, 6, 7, 8}));
  SaveSeed(folder, "rle.psd", Psd(3, 2, 1, 8, 3, 1, {0, 2, 0, 2, 0, 2, 0x01, 5, 6, 0xFF, 7, 0xFF, 8}));
  SaveSeed(folder, "cmyk.psd", Psd(4, 1, 1, 8, 4, 0, {200, 100, 50, 255}));
  SaveSeed(folder, "lab.psd", Psd(3, 1, 1, 8, 9, 0, {255, 128, 128}));
}

FUZZ_TARGET(data, size) {
  File f(data, Long(size));
  Image img;
  if (img.importPSD(f)) img.getColor(img.w - 1, img.h - 1);
  return 0;
}
