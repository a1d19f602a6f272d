// The batch mesh file ("SFBD"): loads answer without reading past the input, keep no more levels,
// elements or records than the bytes could hold, and leave no buffer behind after deletion.
// Materials are looked up in find-only mode, so a name in the input never loads a file.
// Seeds: hand-made files, as there is no writer.
#include "tools/fuzz/Fuzz.h"
#include "graphics/Display.h"
#include "mesh/BatchMesh.h"
#include "port/gpu/RecordingDevice.h"

using namespace KVFuzz;

namespace {

void U32(Bytes &b, UInt v) {
  for (Int i = 0; i < 4; i++) b.push_back(Byte(v >> (8 * i)));
}

Bytes Header(UInt levels) {
  Bytes b = {'S', 'F', 'B', 'D', 0};
  U32(b, 1);
  U32(b, 0);
  b.insert(b.end(), 12, 1);
  U32(b, levels);
  return b;
}

GPU::RecordingDevice &Device() {
  static GPU::RecordingDevice *device = [] {
    auto *d = new GPU::RecordingDevice;
    D3DDevice = d;
    MaterialStore.mode = RESOURCE_FIND;
    return d;
  }();
  return *device;
}

} // namespace

void WriteSeeds(const std::string &folder) {
  SaveSeed(folder, "empty", Header(0));
  Bytes one = Header(1);
  one.push_back(0);
  U32(one, 5);
  U32(one, 1); // one element
  one.push_back(0);
  U32(one, 9);
  U32(one, 1);
  one.insert(one.end(), 36, 7);
  one.push_back(0); // vertex buffer
  U32(one, 12);
  U32(one, 1);
  one.insert(one.end(), 12, 0);
  one.push_back(0); // index buffer
  one.push_back(1);
  U32(one, 3);
  one.insert(one.end(), 6, 0);
  U32(one, 1); // material name "m"
  one.push_back('m');
  SaveSeed(folder, "level", one);
}

FUZZ_TARGET(data, size) {
  GPU::RecordingDevice &device = Device();
  {
    File f(data, Long(size));
    BatchMesh m;
    m.load(f, nullptr);
    if (Long(m.countA) * 12 + Long(m.countB) * 16 > Long(size)) Finding("tables larger than the input");
    if (Long(m.levelCount()) * 9 > Long(size)) Finding("more levels than the bytes could hold");
    for (Int l = 0; l < m.levelCount(); l++)
      if (Long(m.levels[l].elements.count) * 28 > Long(size)) Finding("more elements than the bytes could hold");
    if (f.left() < 0) Finding("read past the input");
  }
  if (device.buffersLive != 0) Finding("a buffer was not released");
  return 0;
}
