// A set of byte values with the count of distinct members: the mesh renderer counts the distinct
// bone indexes of its vertices with it.
#pragma once
#include "misc/Types.h"

namespace KV {

struct ByteSet {
  Int count = 0;
  Byte flags[256] = {};

  // Marks both low bytes (bits 0-7 and 8-15) of every value, from the last value to the first.
  void addPairs(const Int *values, Int n) {
    for (Int i = n - 1; i >= 0; i--) {
      UInt v = UInt(values[i]);
      mark(Byte(v & 0xFF));
      mark(Byte((v >> 8) & 0xFF));
    }
  }

 private:
  void mark(Byte b) {
    if (!flags[b]) {
      flags[b] = 1;
      count++;
    }
  }
};

} // namespace KV
