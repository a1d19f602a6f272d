// What the importers of skinned and animated models share (PSK and PSA, MS3D, BVH, B3D): bounded
// reading of little-endian binary files, names into the engine's 8-bit fields, and the animation
// keys made from a file's joint motion. Sections: bytes, names, keys.
#pragma once
#include "import/Import.h"

#include <vector>

namespace KV {

// --- bytes ---

// A whole file in memory; false when it cannot be read or is larger than 2 GiB.
Bool ImportReadBytes(const Str &name, std::vector<Byte> &bytes);

// A little-endian cursor over [at, end) of a byte block. A read past end reads zeros, moves to
// end and clears ok, so a reader checks ok once after a record.
struct ImportBytes {
  const Byte *data;
  Long at, end;
  Bool ok = true;

  ImportBytes(const Byte *data, Long at, Long end) : data(data), at(at), end(end) {}
  Long left() const { return end - at; }
  // Whether count records of size bytes remain (count and size not negative); clears ok when not.
  Bool has(Long count, Long size);
  Byte u8();
  UShort u16();
  UInt u32();
  Int i32() { return Int(u32()); }
  Flt f32(); // finite, or 0
  Vec vec();
  // A zero-ended 8-bit text inside end; without its zero the read fails.
  std::string text();
  // A fixed field of n bytes, up to its first zero.
  std::string field(Int n);
  void skip(Long n);
};

// --- names ---

// Into a bone, track or part name field: cut to 31 characters, the rest zeroed.
void ImportSetName(Char8 (&dest)[SKEL_NAME], const std::string &name);

// --- keys ---

// The rotation key that turns a bone's rest orientation into target, the bone's orientation in
// model space with its parent bone at rest; the axis is expressed in the parent bone's frame, as
// the animation's rotation keys are.
RotationKey ImportRotationKey(const Skeleton &skel, Int bone, Orientation target, Flt time);
// The position key of an offset from the rest position in model space (parent at rest).
PositionKey ImportPositionKey(const Skeleton &skel, Int bone, const Vec &offset, Flt time);

} // namespace KV
