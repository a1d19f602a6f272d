// Hand-made file fixtures: little-endian fields appended as the formats lay them out. A test's own
// record forms derive from it (D, the deriving type, keeps the chain going).
#pragma once
#include "misc/Types.h"

#include <cstring>
#include <vector>

namespace KV {
namespace Test {

template <typename D> struct ByteFields {
  std::vector<Byte> v;

  D &u8(Int b) {
    v.push_back(Byte(b));
    return self();
  }
  D &u32(UInt x) {
    for (Int i = 0; i < 4; i++) v.push_back(Byte(x >> (8 * i)));
    return self();
  }
  D &i32(Int x) { return u32(UInt(x)); }
  D &f32(Flt f) {
    UInt x;
    std::memcpy(&x, &f, 4);
    return u32(x);
  }
  D &vec(Flt x, Flt y, Flt z) { return f32(x).f32(y).f32(z); }
  D &rect(Flt a, Flt b, Flt c, Flt d) { return f32(a).f32(b).f32(c).f32(d); }
  D &magic(const char *m) {
    for (Int i = 0; i < 4; i++) u8(m[i]);
    return self();
  }
  D &text(const char *s) { // File::putStr of an ASCII text
    u32(UInt(std::strlen(s)));
    for (const char *c = s; *c; c++) u8(*c);
    return self();
  }
  D &raw8(const char *s) { // the older 8-bit form, with its terminator
    u32(UInt(std::strlen(s)));
    for (const char *c = s; *c; c++) u8(*c);
    return u8(0);
  }
  D &raw16(const char *s) { // the older 16-bit form, with its terminator
    u32(UInt(std::strlen(s)));
    for (const char *c = s; *c; c++) u8(*c).u8(0);
    return u8(0).u8(0);
  }
  D &name16(const char *s, Int chars) { // a fixed field of 16-bit characters, zero-filled
    const Int n = Int(std::strlen(s));
    for (Int i = 0; i < chars; i++) u8(i < n ? s[i] : 0).u8(0);
    return self();
  }
  D &add(const std::vector<Byte> &o) {
    v.insert(v.end(), o.begin(), o.end());
    return self();
  }
  D &add(const D &o) { return add(o.v); }

 private:
  D &self() { return static_cast<D &>(*this); }
};

} // namespace Test
} // namespace KV
