// The 3DS reader: any bytes import or fail with their targets cleared, and what it makes is whole.
// Seeds: chunk files of materials with colours and maps, triangle meshes with face material
// groups and texture coordinate lists shorter and longer than their vertex lists.
#include "tools/fuzz/ImportFuzz.h"

#include <cstring>
#include <initializer_list>

using namespace KVFuzz;

namespace {

Bytes U16(UInt v) { return {Byte(v), Byte(v >> 8)}; }
Bytes F32(Flt f) {
  UInt u;
  std::memcpy(&u, &f, 4);
  return {Byte(u), Byte(u >> 8), Byte(u >> 16), Byte(u >> 24)};
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes Name(const char *s) { return Cat({Bytes(s, s + std::strlen(s)), Bytes{0}}); }
Bytes Chunk(UInt id, std::initializer_list<Bytes> body) {
  Bytes b = Cat(body);
  UInt n = UInt(b.size() + 6);
  return Cat({U16(id), Bytes{Byte(n), Byte(n >> 8), Byte(n >> 16), Byte(n >> 24)}, b});
}
Bytes Mesh3(Int texCount) {
  Bytes v = U16(3), t = U16(UInt(texCount));
  for (Int i = 0; i < 3; i++) v = Cat({v, F32(Flt(i)), F32(Flt(i & 1)), F32(0)});
  for (Int i = 0; i < texCount; i++) t = Cat({t, F32(0.5f), F32(0.25f)});
  Bytes f = Cat({U16(2), U16(0), U16(1), U16(2), U16(0), U16(2), U16(1), U16(0), U16(0)});
  return Chunk(0x4000, {Name("obj"), Chunk(0x4100, {Chunk(0x4110, {v}), Chunk(0x4140, {t}),
                                                    Chunk(0x4120, {f, Chunk(0x4130, {Name("M"), U16(1), U16(1)})})})});
}

} // namespace

void WriteSeeds(const std::string &folder) {
  Bytes material = Chunk(0xAFFF, {Chunk(0xA000, {Name("M")}), Chunk(0xA020, {Chunk(0x0011, {Bytes{10, 20, 30}})}),
                                  Chunk(0xA200, {Chunk(0xA300, {Name("tex.png")})})});
  for (Int tex : {3, 1, 5}) {
    Bytes file = Chunk(0x4D4D, {Chunk(0x3D3D, {material, Mesh3(tex)})});
    SaveSeed(folder, "3ds" + std::to_string(tex), file);
  }
}

FUZZ_TARGET(data, size) {
  FuzzImport(data, size, u".3ds", true);
  return 0;
}
