// Run-length streams that a few packed bytes make expensive, and the process's peak memory, for
// the tests that such streams fail before costing memory.
#pragma once
#include "misc/Types.h"

#include <sys/resource.h>

#include <initializer_list>
#include <vector>

namespace KVTest {

typedef std::vector<KV::Byte> Bytes;

// Current form, codec 4, recorded size 0x80000001 (varint), 6 packed bytes: one run of
// 0x80000001 'A's (header 0xFFFFFFFD): exactly the recorded size, more than a memory file holds.
inline Bytes RunPastMemoryStream() {
  return {0x00, 0x04, 0x81, 0x80, 0x80, 0x80, 0x08, 0x06, 0x00, 0x00, 0x00, 0xFD, 0xFF, 0xFF, 0xFF, 0x0F, 0x41};
}

// One run item: header 2L - 5 as a varint, then the byte.
inline Bytes RunItem(KV::UInt length, KV::Byte b) {
  Bytes out;
  KV::UInt h = 2 * length - 5;
  for (; h >= 0x80; h >>= 7) out.push_back(KV::Byte(h | 0x80));
  out.push_back(KV::Byte(h));
  out.push_back(b);
  return out;
}

// Current form, codec 4, around packed items.
inline Bytes RunLengthStream(KV::UInt size, std::initializer_list<Bytes> items) {
  Bytes packed;
  for (const Bytes &i : items) packed.insert(packed.end(), i.begin(), i.end());
  Bytes out = {0x00, 0x04};
  for (KV::UInt v = size; ; v >>= 7) {
    out.push_back(KV::Byte(v >= 0x80 ? (v | 0x80) : v));
    if (v < 0x80) break;
  }
  KV::UInt n = KV::UInt(packed.size());
  for (int i = 0; i < 4; i++) out.push_back(KV::Byte(n >> (8 * i)));
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

// Highest resident memory of the process so far, in bytes.
inline KV::Long PeakResident() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return KV::Long(u.ru_maxrss) * 1024;
}

} // namespace KVTest
