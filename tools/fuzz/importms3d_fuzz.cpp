// The MS3D reader: any bytes import or fail with their targets cleared, and what it makes is whole.
// Seeds: a skinned group of two triangles with two keyed joints and every optional section.
#include "tools/fuzz/ImportFuzz.h"

#include "tests/import/ImportBytesUtil.h"

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  KV::Test::ByteWriter b;
  b.raw("MS3D000000").i32(4).u16(4);
  for (Int v = 0; v < 4; v++) b.u8(0).vec(Flt(v & 1), Flt(v >> 1), 0).u8(v & 1).u8(1);
  b.u16(2);
  for (Int t = 0; t < 2; t++) {
    b.u16(0).u16(t).u16(t + 1).u16(t + 2);
    for (Int k = 0; k < 3; k++) b.vec(0, 0, 1);
    for (Int k = 0; k < 6; k++) b.f32(0.5f);
    b.u8(1).u8(0);
  }
  b.u16(1).u8(0).field("g", 32).u16(2).u16(0).u16(1).u8(0);
  b.u16(1).field("m", 32);
  for (Int k = 0; k < 16; k++) b.f32(1);
  b.f32(1).f32(1).u8(0).field("t.png", 128).field("", 128);
  b.f32(24).f32(0).i32(10).u16(2);
  for (Int j = 0; j < 2; j++) {
    b.u8(0).field(j ? "tipNub" : "root", 32).field(j ? "root" : "", 32).vec(0, 0.5f, 0).vec(Flt(j), 0, 0).u16(1).u16(1);
    b.f32(0.25f).vec(0.1f, 0.2f, 0.3f).f32(0.25f).vec(1, 0, 0);
  }
  b.i32(1).i32(1).i32(0).i32(1).raw("c").i32(0).i32(0).i32(0);
  b.i32(2);
  for (Int v = 0; v < 4; v++) b.u8(1).u8(255).u8(255).u8(50).u8(0).u8(0).i32(0);
  b.i32(1).vec(1, 0, 0).vec(0, 1, 0).i32(1).f32(1).i32(0).f32(0.5f);
  SaveSeed(folder, "skinned", b.b.data(), b.b.size());
}

FUZZ_TARGET(data, size) {
  FuzzImport(data, size, u".ms3d", true);
  return 0;
}
