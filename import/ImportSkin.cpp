// Bounded binary reading, names and animation keys of the skinned-model importers.
#include "import/ImportSkin.h"

#include "misc/File.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KV {

// --- bytes ---

Bool ImportReadBytes(const Str &name, std::vector<Byte> &bytes) {
  // The buffer is emptied first, so a file that cannot be read or is too large leaves no bytes of
  // an earlier one behind.
  bytes.clear();
  File f;
  if (!f.read(name)) return false;
  if (f.size() > Long(1) << 31) return false;
  bytes.resize(size_t(f.size()));
  // An empty file counts as read: the vector stays empty and get is not called.
  return bytes.empty() || f.get(bytes.data(), Int(bytes.size()));
}

Bool ImportBytes::has(Long count, Long size) {
  // Dividing the bytes left, instead of multiplying count by size, keeps a huge count from a file
  // from overflowing. With 10 bytes left and size 4, count 2 passes and count 3 fails. A size of 0
  // skips the division.
  if (count < 0 || size < 0 || (size && count > left() / size)) {
    ok = false;
    // With at on end, later reads of one byte or more fail as well, so a broken record cannot
    // resume in the middle.
    at = end;
    return false;
  }
  return true;
}

Byte ImportBytes::u8() {
  if (!has(1, 1)) return 0;
  return data[at++];
}

UShort ImportBytes::u16() {
  if (!has(1, 2)) return 0;
  UShort v = UShort(data[at] | data[at + 1] << 8);
  at += 2;
  return v;
}

UInt ImportBytes::u32() {
  if (!has(1, 4)) return 0;
  // Each byte is widened to UInt before its shift, so the top byte never reaches a sign bit. Bytes
  // 01 02 00 00 give 513.
  UInt v = UInt(data[at]) | UInt(data[at + 1]) << 8 | UInt(data[at + 2]) << 16 | UInt(data[at + 3]) << 24;
  at += 4;
  return v;
}

Flt ImportBytes::f32() {
  UInt u = u32();
  Flt f;
  std::memcpy(&f, &u, 4);
  return std::isfinite(f) ? f : 0;
}

Vec ImportBytes::vec() {
  // x and y are read in a statement of their own, which fixes the file order; only z is left for
  // the constructor call.
  Flt x = f32(), y = f32();
  return Vec(x, y, f32());
}

std::string ImportBytes::text() {
  const Long start = at;
  while (at < end && data[at]) at++;
  if (at >= end) {
    ok = false;
    at = end;
    return std::string();
  }
  std::string s(reinterpret_cast<const char *>(data + start), size_t(at - start));
  at++;
  return s;
}

std::string ImportBytes::field(Int n) {
  if (!has(1, n)) return std::string();
  const char *b = reinterpret_cast<const char *>(data + at);
  size_t len = 0;
  while (len < size_t(n) && b[len]) len++;
  // The cursor passes the whole field, however early its text ends, so the next field starts at
  // its own offset.
  at += n;
  return std::string(b, len);
}

void ImportBytes::skip(Long n) {
  if (has(1, n)) at += n;
}

// --- names ---

void ImportSetName(Char8 (&dest)[SKEL_NAME], const std::string &name) {
  std::memset(dest, 0, SKEL_NAME);
  // At most SKEL_NAME - 1 bytes are copied over the zeroed field, so the last byte stays 0.
  std::memcpy(dest, name.data(), std::min(name.size(), size_t(SKEL_NAME - 1)));
}

// --- keys ---

namespace {

Bool ParentOf(const Skeleton &skel, Int bone, Matrix3x3 &p) {
  const Byte parent = skel.bones[bone].parent;
  // An index outside the bone list means that the bone has no parent; the callers then leave the
  // key in model space.
  if (parent >= skel.bones.count) return false;
  p = Matrix3x3::fromOrientation(skel.bones[parent]);
  return true;
}

} // namespace

RotationKey ImportRotationKey(const Skeleton &skel, Int bone, Orientation target, Flt time) {
  RotationKey key{};
  key.time = time;
  const SkeletonBone &b = skel.bones[bone];
  // A target whose axes cannot be made orthonormal is replaced by the rest orientation, so the key
  // turns nothing.
  if (!target.orthonormalize()) target = b;
  OrientationDelta d;
  d.set(b, target);
  key.axis = d.rotation;
  key.roll = d.roll;
  Matrix3x3 p;
  if (ParentOf(skel, bone, p)) key.axis.div3x3(p, true);
  return key;
}

PositionKey ImportPositionKey(const Skeleton &skel, Int bone, const Vec &offset, Flt time) {
  PositionKey key{};
  key.time = time;
  key.pos = offset;
  Matrix3x3 p;
  // Only the parent's axes are used, not its position, because the offset is a direction with a
  // length.
  if (ParentOf(skel, bone, p)) key.pos.div3x3(p, true);
  return key;
}

} // namespace KV
