// Little-endian byte fixtures of the binary importer tests (and benchmarks), written field by
// field from the formats' layouts.
#pragma once
#include "math/Vec.h"

#include <cstring>
#include <string>

namespace KV {
namespace Test {

struct ByteWriter {
  std::string b;
  ByteWriter &u8(Int v) {
    b += char(v);
    return *this;
  }
  ByteWriter &u16(Int v) { return u8(v & 255).u8((v >> 8) & 255); }
  ByteWriter &i32(Int v) { return u16(v & 0xFFFF).u16((UInt(v) >> 16) & 0xFFFF); }
  ByteWriter &f32(Flt f) {
    UInt u;
    std::memcpy(&u, &f, 4);
    return i32(Int(u));
  }
  ByteWriter &vec(Flt x, Flt y, Flt z) { return f32(x).f32(y).f32(z); }
  ByteWriter &text(const std::string &s) { // zero-ended
    b += s;
    return u8(0);
  }
  ByteWriter &field(const std::string &s, size_t n) { // fixed size, zero-filled
    std::string f = s.substr(0, n);
    f.resize(n, '\0');
    b += f;
    return *this;
  }
  ByteWriter &raw(const std::string &s) {
    b += s;
    return *this;
  }
  ByteWriter &add(const ByteWriter &o) { return raw(o.b); }
  size_t size() const { return b.size(); }
};

} // namespace Test
} // namespace KV
