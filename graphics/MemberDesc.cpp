// Member descriptors: text, Bool, Int and Vec4 views of one member of a record, and comparison.
#include "graphics/MemberDesc.h"
#include "graphics/Image.h"
#include "math/Color.h"
#include "math/Scalar.h"
#include "misc/Char.h"
#include "misc/DateTime.h"
#include "misc/NumberText.h"
#include "misc/Text.h"

#include <cstring>

namespace KV {

// Starts with null functions and size 0, so validSize fails for every shortcut member until a size
// is installed. The readers that call text or keySet also test the pointer first, so the hooks may
// be filled in one by one.
MemberShortcutHooks MemberShortcuts;

// A range test on the enum numbers: the text kinds must stay contiguous, from MEMBER_CHARS to
// MEMBER_ANSI_STR, or fromInt would take the wrong path.
Bool IsTextMember(Int kind) { return kind >= MEMBER_CHARS && kind <= MEMBER_ANSI_STR; }
Bool IsImageMember(Int kind) { return kind >= MEMBER_IMAGE && kind <= MEMBER_IMAGE_REF; }
// The range MEMBER_BOOL..MEMBER_VEC4 also takes in pointers. Integer vectors, colours, dates,
// texts and images lie outside it and get 1.
Int MemberSortSign(Int kind) { return (kind >= MEMBER_BOOL && kind <= MEMBER_VEC4) || kind == MEMBER_SHORTCUT ? -1 : 1; }
Int RoundAddHalf(Flt x) { return Int(x + 0.5f); }

namespace {

const Byte *At(CPtr record, Int offset) { return static_cast<const Byte *>(record) + offset; }
Byte *At(Ptr record, Int offset) { return static_cast<Byte *>(record) + offset; }
// Copies the bytes out instead of dereferencing a cast pointer, so a member at an unaligned offset
// reads correctly. T must be trivially copyable, and its size decides how much of the record is
// read.
template <typename T> T Get(CPtr record, Int offset) {
  T v;
  std::memcpy(&v, At(record, offset), sizeof(T));
  return v;
}
// T is often deduced from the value, as with the parsed vectors in fromText, so the value's type
// alone decides how many bytes of the record are overwritten. It must match the member's size.
template <typename T> void Set(Ptr record, Int offset, const T &v) { std::memcpy(At(record, offset), &v, sizeof(T)); }

// At most n characters of an array, up to its first 0: arrays need not be terminated.
template <typename C> Int BoundedLength(const C *t, Int n) {
  // The bound is tested before the character, so a full array without a terminator is never read
  // past its end.
  Int i = 0;
  while (i < n && t[i]) i++;
  return i;
}

// Components are separated by a comma and a space, each at the default text precision of its
// width. The precision argument of asText does not reach vectors.
Str Joined(const Dbl *v, Int n, Bool dbl) {
  Str s;
  NumberText buffer;
  for (Int i = 0; i < n; i++) {
    if (i) s += u", ";
    s += FormatReal(buffer, v[i], dbl ? TextPrecisionDbl : TextPrecisionFlt);
  }
  return s;
}
Str JoinedInts(const Int *v, Int n) {
  Str s;
  for (Int i = 0; i < n; i++) {
    if (i) s += u", ";
    s += v[i];
  }
  return s;
}

// Components of a real vector member (kinds 12..14), floats or doubles; false for another size.
Bool RealVector(Int type, Int size, Int &n, Bool &dbl) {
  // The kind gives the count: MEMBER_VEC is 13, so 13 - 12 + 2 = 3 components. Size 12 then means
  // three floats, 24 three doubles, and 16 is refused. n is set even when the result is false.
  n = type - MEMBER_VEC2 + 2;
  dbl = false;
  if (size == n * 4) dbl = false;
  else if (size == n * 8) dbl = true;
  else return false;
  return true;
}
// Doubles hold either width without loss. Only the first n entries of out are written; asVec4
// relies on this to keep its preset w for three-component vectors.
void ReadReals(CPtr record, Int offset, Int n, Bool dbl, Dbl *out) {
  for (Int i = 0; i < n; i++) out[i] = dbl ? Get<Dbl>(record, offset + 8 * i) : Get<Flt>(record, offset + 4 * i);
}
void WriteReals(Ptr record, Int offset, Int n, Bool dbl, const Dbl *v) {
  for (Int i = 0; i < n; i++)
    if (dbl) Set<Dbl>(record, offset + 8 * i, v[i]);
    else Set<Flt>(record, offset + 4 * i, Flt(v[i]));
}
Int IntComponents(Int type, Int size) { // integer vectors: 15 VecI2, 16 VecI, 17 VecI4
  if (type == MEMBER_VECI2 && size == 8) return 2;
  if (type == MEMBER_VECI && size == 12) return 3;
  if (type == MEMBER_COLOR && size == 16) return 4;
  // Zero also covers the 4-byte colour, which has byte components. asText and compare take it as
  // the sign to read four single bytes.
  return 0;
}
// Rounds to the nearest step, then clamps: 0.5 gives 127.5 + 0.5 = 128, 2 gives 510 and so 255,
// -0.1 gives -26 and so 0. The clamp follows the conversion, so v * 255 must fit an Int.
Byte ToByte(Flt v) {
  Int i = Int(v * 255 + (v >= 0 ? 0.5f : -0.5f));
  return Byte(i < 0 ? 0 : i > 255 ? 255 : i);
}
// Also folds a comparison result into -1, 0 or 1 when b is 0. A NaN is neither less nor greater,
// so it counts as equal to anything.
template <typename T> Int Sign(T a, T b) { return a < b ? -1 : a > b ? 1 : 0; }

} // namespace

// The gate before any kind-based access: the fixed four-component buffers and the 8-byte integer
// copies below depend on the sizes admitted here. Str, AnsiStr and Image members pass with any
// size, because they are reached by type and their size field is not used.
Bool MemberDesc::validSize() const {
  switch (type) {
    case MEMBER_CHARS: case MEMBER_CHARS8: return size > 0;
    case MEMBER_TEXT: case MEMBER_TEXT8: case MEMBER_POINTER: case MEMBER_IMAGE_PTR: return size == Int(sizeof(Ptr));
    case MEMBER_IMAGE_REF: return size == Int(sizeof(ImageRef));
    case MEMBER_STR: case MEMBER_ANSI_STR: case MEMBER_IMAGE: return true;
    case MEMBER_BOOL: case MEMBER_FLAG_BYTE: return size == 1;
    case MEMBER_INT: case MEMBER_UINT: return size == 1 || size == 2 || size == 4 || size == 8;
    case MEMBER_REAL: return size == 4 || size == 8;
    case MEMBER_VEC2: case MEMBER_VEC: case MEMBER_VEC4: {
      Int n;
      Bool d;
      return RealVector(type, size, n, d);
    }
    case MEMBER_VECI2: return size == 8;
    case MEMBER_VECI: return size == 12;
    case MEMBER_COLOR: return size == 4 || size == 16;
    case MEMBER_COLOR_REVERSED: case MEMBER_FLAG_INT: return size == 4;
    case MEMBER_DATE_TIME: return size == Int(sizeof(DateTime));
    case MEMBER_SHORTCUT: return MemberShortcuts.size > 0 && size == MemberShortcuts.size;
    default: return false;
  }
}

// The result tells the two flag kinds apart as well as set from clear: 1 for a set byte flag, 2
// for a set integer flag. Any other kind gives 0, and toTextFunc is not consulted.
Int MemberDesc::flagState(CPtr r) const {
  if (!r) return 0;
  if (type == MEMBER_FLAG_BYTE && size == 1) return Get<Byte>(r, offset) ? 1 : 0;
  if (type == MEMBER_FLAG_INT && size == 4) return Get<Int>(r, offset) ? 2 : 0;
  return 0;
}

Image *MemberDesc::image(CPtr r) const {
  if (!r || !validSize()) return nullptr;
  // An image held in the record yields its own address, so it is non-null for any valid record,
  // while the pointer and reference kinds may yield null. The const is cast away: the caller can
  // change the record's image through the result.
  if (type == MEMBER_IMAGE) return const_cast<Image *>(reinterpret_cast<const Image *>(At(r, offset)));
  if (type == MEMBER_IMAGE_PTR) return Get<Image *>(r, offset);
  if (type == MEMBER_IMAGE_REF) return reinterpret_cast<const ImageRef *>(At(r, offset))->resource();
  return nullptr;
}

Str MemberDesc::asText(CPtr r, Int precision) const {
  if (!r) return Str();
  // The replacement function comes before the size check, so a descriptor with toTextFunc works
  // with any type and size, even the default zeros. The other readers keep the same order.
  if (toTextFunc) return toTextFunc(r);
  if (!validSize()) return Str();
  NumberText buffer;
  const Byte *p = At(r, offset);
  switch (type) {
    case MEMBER_CHARS: {
      const Char *t = reinterpret_cast<const Char *>(p);
      Str s;
      // The size counts bytes and a Char takes two, so a 16-byte array holds at most 8 characters.
      s.append(t, BoundedLength(t, size / 2));
      return s;
    }
    case MEMBER_CHARS8: {
      const Char8 *t = reinterpret_cast<const Char8 *>(p);
      Str s;
      s.append(t, BoundedLength(t, size));
      return s;
    }
    case MEMBER_TEXT: return Str(Get<CChar *>(r, offset));
    case MEMBER_TEXT8: return Str(Get<CChar8 *>(r, offset));
    case MEMBER_STR: return *reinterpret_cast<const Str *>(p);
    case MEMBER_ANSI_STR: return Str(*reinterpret_cast<const AnsiStr *>(p));
    case MEMBER_BOOL: return Str(FormatUInt(buffer, *p));
    case MEMBER_INT:
      switch (size) {
        case 1: return Str(FormatInt(buffer, Get<SByte>(r, offset)));
        case 2: return Str(FormatInt(buffer, Get<Short>(r, offset)));
        case 4: return Str(FormatInt(buffer, Get<Int>(r, offset)));
        default: return Str(FormatLong(buffer, Get<Long>(r, offset)));
      }
    case MEMBER_UINT:
      switch (size) {
        case 1: return Str(FormatUInt(buffer, *p));
        case 2: return Str(FormatUInt(buffer, Get<UShort>(r, offset)));
        case 4: return Str(FormatUInt(buffer, Get<UInt>(r, offset)));
        default: return Str(FormatULong(buffer, Get<ULong>(r, offset)));
      }
    case MEMBER_REAL: {
      Bool dbl = size == 8;
      // Only single reals use the precision argument. The default of -10 falls below -9 and
      // selects the width's own value; -9 and above pass through unchanged.
      Int prec = precision < -9 ? (dbl ? 9 : 3) : precision;
      return Str(FormatReal(buffer, dbl ? Get<Dbl>(r, offset) : Get<Flt>(r, offset), prec));
    }
    // All 16 digits of a 64-bit pointer: 8 would cut it.
    case MEMBER_POINTER: return Str(u"0x") + FormatHexLong(buffer, ULong(Get<UIntPtr>(r, offset)), 16);
    case MEMBER_VEC2: case MEMBER_VEC: case MEMBER_VEC4: {
      Int n;
      Bool dbl;
      RealVector(type, size, n, dbl);
      Dbl v[4];
      ReadReals(r, offset, n, dbl, v);
      return Joined(v, n, dbl);
    }
    case MEMBER_VECI2: case MEMBER_VECI: case MEMBER_COLOR: {
      Int v[4];
      // A non-zero count means 32-bit components, copied in one block. Zero leaves only the 4-byte
      // colour, handled after this branch.
      if (Int n = IntComponents(type, size)) {
        std::memcpy(v, p, size_t(n) * 4);
        return JoinedInts(v, n);
      }
      for (Int i = 0; i < 4; i++) v[i] = p[i]; // Color: r, g, b, a
      return JoinedInts(v, 4);
    }
    case MEMBER_COLOR_REVERSED: {
      // The bytes lie as a, b, g, r and are listed with red first: stored 255, 30, 20, 10 reads as
      // "10, 20, 30, 255". fromText writes the same layout back.
      Int v[4] = {p[3], p[2], p[1], p[0]};
      return JoinedInts(v, 4);
    }
    case MEMBER_IMAGE_PTR: case MEMBER_IMAGE_REF: {
      Image *img = image(r);
      CChar *name = img ? ImageStore.fileName(img) : nullptr;
      return name ? Str(name) : Str();
    }
    case MEMBER_DATE_TIME: return reinterpret_cast<const DateTime *>(p)->asText(true);
    case MEMBER_SHORTCUT: return MemberShortcuts.text ? MemberShortcuts.text(p) : Str();
    default: return Str();
  }
}

// Kinds without a case keep their value: text pointers, plain pointers, held images, dates,
// shortcuts and flags can be set from text only through fromTextFunc.
void MemberDesc::fromText(Ptr r, const Str &text) const {
  if (!r) return;
  if (fromTextFunc) {
    fromTextFunc(r, text);
    return;
  }
  if (!validSize()) return;
  Byte *p = At(r, offset);
  CChar *t = text.text();
  switch (type) {
    case MEMBER_CHARS: {
      Int room = size / 2 - 1; // no room for a terminator: nothing written
      if (room < 0) return;
      // Longer text is cut to leave space for the terminator: an 8-byte array takes 3 characters
      // and a 0. Bytes beyond the terminator keep their old contents.
      Int n = Min(text.length(), room);
      std::memcpy(p, t, size_t(n) * 2);
      std::memset(p + n * 2, 0, 2);
      return;
    }
    case MEMBER_CHARS8: {
      // validSize ensures at least one byte, so the terminator fits even in an array of size 1,
      // which then always becomes empty.
      Int n = Min(text.length(), size - 1);
      for (Int i = 0; i < n; i++) p[i] = Byte(NarrowChar(t[i]));
      p[n] = 0;
      return;
    }
    case MEMBER_STR: *reinterpret_cast<Str *>(p) = text; return;
    case MEMBER_ANSI_STR: *reinterpret_cast<AnsiStr *>(p) = text; return;
    case MEMBER_BOOL: *p = ParseBool(t); return;
    // One 64-bit value serves every width, and the copy keeps its low bytes. "-2" in a 2-byte Int
    // stores FE FF; "70000" in 2 bytes keeps 70000 - 65536 = 4464.
    case MEMBER_INT: case MEMBER_UINT: {
      // 8 bytes parse in 64 bits: a 32-bit parse would cut them.
      ULong v = size == 8 ? ULong(ParseLong(t)) : type == MEMBER_INT ? ULong(Long(ParseInt(t))) : ULong(ParseUInt(t));
      std::memcpy(p, &v, size_t(size)); // little-endian: the low bytes, 8 bytes sign- or zero-extended
      return;
    }
    case MEMBER_REAL:
      if (size == 8) Set<Dbl>(r, offset, ParseFlt(t));
      else Set<Flt>(r, offset, ParseFlt(t));
      return;
    case MEMBER_VEC2: case MEMBER_VEC: case MEMBER_VEC4: {
      Int n;
      Bool dbl;
      RealVector(type, size, n, dbl);
      // Four components are parsed whatever the kind, and WriteReals stores just the first n, so a
      // Vec2 member ignores z and w.
      Vec4 v = ParseVec4(t);
      Dbl d[4] = {v.x, v.y, v.z, v.w};
      WriteReals(r, offset, n, dbl, d);
      return;
    }
    case MEMBER_VECI2: Set(r, offset, ParseVecI2(t)); return;
    case MEMBER_VECI: Set(r, offset, ParseVecI(t)); return;
    case MEMBER_COLOR:
      if (size == 4) Set(r, offset, ParseColor(t));
      else Set(r, offset, ParseVecI4(t));
      return;
    case MEMBER_COLOR_REVERSED: {
      Color c = ParseColor(t);
      Byte b[4] = {c.a, c.b, c.g, c.r};
      std::memcpy(p, b, 4);
      return;
    }
    // Empty text clears the pointer to null without asking the store.
    case MEMBER_IMAGE_PTR: Set<Image *>(r, offset, text.length() ? ImageStore.get(text, Str(), false) : nullptr); return;
    case MEMBER_IMAGE_REF: reinterpret_cast<ImageRef *>(p)->get(text); return;
    default: return;
  }
}

Bool MemberDesc::asBool(CPtr r) const {
  if (!r) return false;
  // Replaced text goes through ParseBool, whereas the text kinds below are judged by their first
  // character alone.
  if (toTextFunc) return ParseBool(toTextFunc(r).text());
  if (!validSize()) return false;
  const Byte *p = At(r, offset);
  switch (type) {
    // Only a leading '0' makes text false, so "0.5" is false and "no" is true. An empty array
    // starts with its terminator, not '0', and is therefore true.
    case MEMBER_CHARS: return Get<Char>(r, offset) != u'0';
    case MEMBER_CHARS8: return p[0] != '0';
    case MEMBER_TEXT: {
      CChar *t = Get<CChar *>(r, offset);
      // A null pointer is false, but a pointer to empty text is true, as for the arrays.
      return t && t[0] != u'0';
    }
    case MEMBER_TEXT8: {
      CChar8 *t = Get<CChar8 *>(r, offset);
      return t && t[0] != '0';
    }
    case MEMBER_STR: {
      const Str &s = *reinterpret_cast<const Str *>(p);
      return s.data() && s.firstChar() != u'0';
    }
    case MEMBER_ANSI_STR: {
      const AnsiStr &s = *reinterpret_cast<const AnsiStr *>(p);
      // An empty string is true if it still has a buffer and false if it has none.
      return s.length() ? s.text()[0] != '0' : s.data() != nullptr;
    }
    case MEMBER_REAL: return size == 8 ? Get<Dbl>(r, offset) != 0 : Get<Flt>(r, offset) != 0;
    case MEMBER_VEC2: case MEMBER_VEC: case MEMBER_VEC4: {
      Int n;
      Bool dbl;
      RealVector(type, size, n, dbl);
      Dbl v[4];
      ReadReals(r, offset, n, dbl, v);
      for (Int i = 0; i < n; i++)
        if (v[i] != 0) return true;
      return false;
    }
    case MEMBER_SHORTCUT: return MemberShortcuts.keySet && MemberShortcuts.keySet(p);
    case MEMBER_BOOL: case MEMBER_INT: case MEMBER_UINT: case MEMBER_POINTER: case MEMBER_VECI2: case MEMBER_VECI:
    case MEMBER_COLOR: case MEMBER_COLOR_REVERSED:
      // Any non-zero byte makes the member true, so one loop serves every width: an Int of 256 has
      // a zero low byte but is found at the second. This must not be narrowed to the first byte or
      // component.
      for (Int i = 0; i < size; i++)
        if (p[i]) return true;
      return false;
    default: return false;
  }
}

// Members with several components give their first one as stored: x for vectors, red for colours,
// and for the reversed colour its first byte, which is alpha in the text layout.
Int MemberDesc::asInt(CPtr r) const {
  if (!r) return 0;
  if (toTextFunc) return ParseInt(toTextFunc(r).text());
  if (!validSize()) return 0;
  const Byte *p = At(r, offset);
  switch (type) {
    case MEMBER_CHARS: case MEMBER_CHARS8: case MEMBER_TEXT: case MEMBER_TEXT8: case MEMBER_STR: case MEMBER_ANSI_STR:
      return ParseInt(asText(r).text());
    case MEMBER_BOOL: case MEMBER_COLOR_REVERSED: return p[0];
    case MEMBER_COLOR: return size == 4 ? p[0] : Get<Int>(r, offset);
    case MEMBER_INT:
      switch (size) {
        case 1: return Get<SByte>(r, offset);
        case 2: return Get<Short>(r, offset);
        default: return Get<Int>(r, offset); // 8 bytes: the low half
      }
    case MEMBER_UINT:
      switch (size) {
        case 1: return p[0];
        case 2: return Get<UShort>(r, offset);
        default: return Int(Get<UInt>(r, offset));
      }
    case MEMBER_REAL: case MEMBER_VEC2: case MEMBER_VEC: case MEMBER_VEC4: {
      // Repeats the width test of RealVector for a single component: a MEMBER_VEC of size 24
      // equals 3 * 8 and so holds doubles. Since validSize has passed, any other size means
      // floats.
      Bool dbl = type == MEMBER_REAL ? size == 8 : size == (type - MEMBER_VEC2 + 2) * 8;
      // The conversion drops the fraction towards zero: -2.7 gives -2.
      return dbl ? Int(Get<Dbl>(r, offset)) : Int(Get<Flt>(r, offset));
    }
    case MEMBER_POINTER: case MEMBER_VECI2: case MEMBER_VECI: return Get<Int>(r, offset);
    case MEMBER_SHORTCUT: return MemberShortcuts.keySet && MemberShortcuts.keySet(p) ? 1 : 0;
    default: return 0;
  }
}

void MemberDesc::fromInt(Ptr r, Int value) const {
  if (!r) return;
  NumberText buffer;
  // Text kinds and replaced conversions take the decimal text through fromText, which does its own
  // size check; hence this comes before the check below.
  if (fromTextFunc || IsTextMember(type)) {
    fromText(r, Str(FormatInt(buffer, value)));
    return;
  }
  if (!validSize()) return;
  Byte *p = At(r, offset);
  switch (type) {
    case MEMBER_BOOL: case MEMBER_FLAG_BYTE: *p = Byte(value); return;
    case MEMBER_INT: case MEMBER_UINT: case MEMBER_FLAG_INT: {
      // The extension matters only for 8-byte members: -1 becomes 4294967295 in a UInt member and
      // stays -1 in an Int one. Narrower members take the low bytes, the same in both cases.
      ULong v = type == MEMBER_UINT ? ULong(UInt(value)) : ULong(Long(value));
      std::memcpy(p, &v, size_t(size));
      return;
    }
    case MEMBER_REAL:
      if (size == 8) Set<Dbl>(r, offset, value);
      else Set<Flt>(r, offset, Flt(value));
      return;
    case MEMBER_VEC2: case MEMBER_VEC: case MEMBER_VEC4: {
      Int n;
      Bool dbl;
      RealVector(type, size, n, dbl);
      // The value goes into every component, of which WriteReals stores the n the member has.
      Dbl d[4] = {Dbl(value), Dbl(value), Dbl(value), Dbl(value)};
      WriteReals(r, offset, n, dbl, d);
      return;
    }
    case MEMBER_VECI2: case MEMBER_VECI:
      for (Int i = 0; i < size / 4; i++) Set<Int>(r, offset + 4 * i, value);
      return;
    default: return;
  }
}

// Going through fromInt means text members and fromTextFunc receive "1" or "0", and real vectors
// are filled with 1 or 0.
void MemberDesc::fromBool(Ptr r, Bool value) const { fromInt(r, value ? 1 : 0); }

Vec4 MemberDesc::asVec4(CPtr r) const {
  if (!r) return Vec4(0, 0, 0, 0);
  if (toTextFunc) return ParseVec4(toTextFunc(r).text());
  if (!validSize()) return Vec4(0, 0, 0, 0);
  const Byte *p = At(r, offset);
  switch (type) {
    case MEMBER_BOOL: return Vec4(p[0], p[0], p[0], p[0]);
    case MEMBER_VEC: case MEMBER_VEC4: {
      Int n;
      Bool dbl;
      RealVector(type, size, n, dbl);
      // A three-component vector overwrites x, y and z only, so w stays 1.
      Dbl v[4] = {0, 0, 0, 1};
      ReadReals(r, offset, n, dbl, v);
      return Vec4(Flt(v[0]), Flt(v[1]), Flt(v[2]), Flt(v[3]));
    }
    case MEMBER_VECI: {
      VecI v = Get<VecI>(r, offset);
      // Integer components count as 0..255 colour steps: 51 gives 0.2 and 255 gives 1. There is no
      // fourth component, so w is 1.
      return Vec4(v.x / 255.f, v.y / 255.f, v.z / 255.f, 1);
    }
    case MEMBER_COLOR:
      if (size == 4) return Vec4(p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f);
      else {
        VecI4 v = Get<VecI4>(r, offset);
        return Vec4(v.x / 255.f, v.y / 255.f, v.z / 255.f, v.w / 255.f);
      }
    case MEMBER_COLOR_REVERSED: return Color(p[0], p[1], p[2], p[3]).toVec4();
    default: return Vec4(0, 0, 0, 0);
  }
}

void MemberDesc::fromVec4(Ptr r, const Vec4 &v) const {
  if (!r) return;
  if (fromTextFunc) {
    fromTextFunc(r, Str() + v);
    return;
  }
  if (!validSize()) return;
  Byte *p = At(r, offset);
  switch (type) {
    case MEMBER_VEC: case MEMBER_VEC4: {
      Int n;
      Bool dbl;
      RealVector(type, size, n, dbl);
      // All four are offered, but a three-component member stores x, y and z and drops w.
      Dbl d[4] = {v.x, v.y, v.z, v.w};
      WriteReals(r, offset, n, dbl, d);
      return;
    }
    // ToByte limits each component to 0..255 even though the member has 32-bit integers: 0.5 is
    // stored as 128 and anything above 1 as 255.
    case MEMBER_VECI: Set(r, offset, VecI(ToByte(v.x), ToByte(v.y), ToByte(v.z))); return;
    case MEMBER_COLOR:
      if (size == 4) Set(r, offset, Color(ToByte(v.x), ToByte(v.y), ToByte(v.z), ToByte(v.w)));
      else Set(r, offset, VecI4(ToByte(v.x), ToByte(v.y), ToByte(v.z), ToByte(v.w)));
      return;
    case MEMBER_COLOR_REVERSED: {
      Color c = Color::fromVec4(v);
      std::memcpy(p, &c, 4);
      return;
    }
    default: return;
  }
}

Int MemberDesc::compare(CPtr a, CPtr b) const {
  if (!a || !b) return 0;
  if (toTextFunc) {
    Str ta = toTextFunc(a), tb = toTextFunc(b);
    // The replacement text decides the order, so records sort by what is shown and not by the
    // member's bytes.
    return Sign(CompareText(ta.text(), tb.text(), false), 0);
  }
  if (!validSize()) return 0;
  switch (type) {
    // Held texts compare in place; arrays, which may lack a terminator, through bounded copies.
    case MEMBER_STR:
      return Sign(CompareText(reinterpret_cast<const Str *>(At(a, offset))->text(),
                              reinterpret_cast<const Str *>(At(b, offset))->text(), false), 0);
    case MEMBER_ANSI_STR:
      return Sign(CompareText(reinterpret_cast<const AnsiStr *>(At(a, offset))->text(),
                              reinterpret_cast<const AnsiStr *>(At(b, offset))->text(), false), 0);
    case MEMBER_TEXT: {
      CChar *x = Get<CChar *>(a, offset), *y = Get<CChar *>(b, offset);
      // A null pointer compares as empty text, so it equals a pointer to "".
      return Sign(CompareText(x ? x : u"", y ? y : u"", false), 0);
    }
    case MEMBER_TEXT8: {
      CChar8 *x = Get<CChar8 *>(a, offset), *y = Get<CChar8 *>(b, offset);
      return Sign(CompareText(x ? x : "", y ? y : "", false), 0);
    }
    case MEMBER_CHARS: return Sign(CompareText(asText(a).text(), asText(b).text(), false), 0);
    case MEMBER_CHARS8: {
      // asText gives 16-bit text; converting it back to AnsiStr makes the comparison run on 8-bit
      // text, as for the other 8-bit kinds.
      AnsiStr ta = asText(a), tb = asText(b);
      return Sign(CompareText(ta.text(), tb.text(), false), 0);
    }
    case MEMBER_BOOL: return Sign(Get<Byte>(a, offset), Get<Byte>(b, offset));
    case MEMBER_UINT: case MEMBER_POINTER: {
      // Both start at 0 because the copy fills only the member's low bytes; the rest must be clear
      // for the 64-bit comparison. A byte of 200 thus ranks above 100.
      ULong x = 0, y = 0;
      std::memcpy(&x, At(a, offset), size_t(type == MEMBER_POINTER ? sizeof(Ptr) : size));
      std::memcpy(&y, At(b, offset), size_t(type == MEMBER_POINTER ? sizeof(Ptr) : size));
      return Sign(x, y);
    }
    // Each width is read with its signed type, so a 1-byte -1 ranks below 1 and not as 255. Eight
    // bytes compare in full, unlike in asInt.
    case MEMBER_INT:
      switch (size) {
        case 1: return Sign(Get<SByte>(a, offset), Get<SByte>(b, offset));
        case 2: return Sign(Get<Short>(a, offset), Get<Short>(b, offset));
        case 4: return Sign(Get<Int>(a, offset), Get<Int>(b, offset));
        default: return Sign(Get<Long>(a, offset), Get<Long>(b, offset));
      }
    case MEMBER_REAL: return size == 8 ? Sign(Get<Dbl>(a, offset), Get<Dbl>(b, offset)) : Sign(Get<Flt>(a, offset), Get<Flt>(b, offset));
    case MEMBER_VEC2: case MEMBER_VEC: case MEMBER_VEC4: {
      Int n;
      Bool dbl;
      RealVector(type, size, n, dbl);
      Dbl x[4], y[4];
      ReadReals(a, offset, n, dbl, x);
      ReadReals(b, offset, n, dbl, y);
      // The first differing component decides: (1, 5) against (2, 0) gives -1, whatever y holds.
      for (Int i = 0; i < n; i++)
        if (Int s = Sign(x[i], y[i])) return s;
      return 0;
    }
    case MEMBER_VECI2: case MEMBER_VECI: case MEMBER_COLOR: {
      Int n = IntComponents(type, size);
      // With n zero the member is a 4-byte colour, compared byte by byte as r, g, b, a. Wider
      // members compare as signed 32-bit components, so negative values order correctly.
      for (Int i = 0; i < (n ? n : 4); i++) {
        Int s = n ? Sign(Get<Int>(a, offset + 4 * i), Get<Int>(b, offset + 4 * i)) : Sign(At(a, offset)[i], At(b, offset)[i]);
        if (s) return s;
      }
      return 0;
    }
    case MEMBER_DATE_TIME:
      return Sign(CompareDateTime(Get<DateTime>(a, offset), Get<DateTime>(b, offset)), 0);
    // Images, flags and shortcuts have no order of their own and count as equal unless toTextFunc
    // supplies a text to compare.
    default: return 0;
  }
}

} // namespace KV
