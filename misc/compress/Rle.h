// The engine's run-length codec (codec 4 of the compressed stream), over byte buffers and Files.
// Items follow each other with no framing; each starts with a header h in the 7-bit varint form:
//   h odd:  a run, the next byte repeated (h >> 1) + 3 times;
//   h even: a literal stretch, the next (h >> 1) + 1 bytes as they are.
// Two equal bytes never form a run; runs and stretches have no length limit.
#pragma once
#include "misc/Types.h"

namespace KV {

class File;

// --- byte buffers ---
// Room that RleEncode needs for n input bytes: never below round(1.1 n) + 32.
Long RleMaxPacked(Long n);
// Encodes n bytes (n <= what an Int holds) into dest, which holds RleMaxPacked(n) bytes; returns
// the bytes written.
Int RleEncode(const Byte *src, Int n, Byte *dest);
// Decodes into dest of size bytes; false for damaged items, an item that would write past size,
// or a decoded size other than size.
Bool RleDecode(const Byte *src, Int packed, Byte *dest, Int size);

// --- Files ---
// Both write through a 64 KiB buffer, so no buffer of the whole output is made.
// The rest of src, encoded, written at dest's position.
Bool RleCompress(File &src, File &dest);
// packed bytes at src's position that must decode to exactly size bytes, written to dest. The
// items are walked once without output first: damaged items, items past the packed bytes or a
// total other than size fail before anything is written.
Bool RleDecompress(File &src, File &dest, Long packed, Long size);

} // namespace KV
