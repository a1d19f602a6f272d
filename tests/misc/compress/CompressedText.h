// A text as a bare compressed stream (no header), as a pak stores an entry's data.
#pragma once
#include "misc/File.h"
#include "misc/compress/Compress.h"

#include <string>

namespace KV {
namespace Test {

// False when the codec fails.
inline Bool CompressText(const std::string &text, Int codec, Int level, std::string &stream) {
  File src(text.data(), Long(text.size())), dest;
  dest.writeMemory();
  if (!Compress(src, dest, codec, level, false)) return false;
  stream.assign(size_t(dest.size()), '\0');
  dest.pos(0);
  return dest.get(stream.data(), Int(stream.size()));
}

} // namespace Test
} // namespace KV
