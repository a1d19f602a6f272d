// Member descriptors: one member of a record (kind, offset, size) shown as text, set from text, a
// Bool, an Int or a Vec4, and compared between two records, for generic list columns and property
// rows. Kept with the display's library because image members go through the image store; key
// shortcuts, one layer up, through hooks the keyboard installs.
//
// Threads: no state of its own; the records belong to the caller. Image members take the image
// store's lock.
#pragma once
#include "math/Vec.h"
#include "misc/Str.h"
#include "misc/Types.h"

namespace KV {

struct Image;

enum MemberKind : Int {
  MEMBER_CHARS = 1,       // Char array in the record; size in bytes
  MEMBER_TEXT = 2,        // pointer to 16-bit text
  MEMBER_CHARS8 = 3,      // Char8 array in the record
  MEMBER_TEXT8 = 4,       // pointer to 8-bit text
  MEMBER_STR = 5,
  MEMBER_ANSI_STR = 6,
  MEMBER_BOOL = 7,
  MEMBER_INT = 8,         // 1, 2, 4, 8 bytes
  MEMBER_UINT = 9,        // 1, 2, 4, 8 bytes
  MEMBER_REAL = 10,       // Flt or Dbl
  MEMBER_POINTER = 11,
  MEMBER_VEC2 = 12,       // floats or doubles
  MEMBER_VEC = 13,
  MEMBER_VEC4 = 14,
  MEMBER_VECI2 = 15,
  MEMBER_VECI = 16,
  MEMBER_COLOR = 17,      // Color (4) or VecI4 (16)
  MEMBER_COLOR_REVERSED = 18, // 4 bytes in reverse order
  MEMBER_IMAGE = 19,      // Image held in the record
  MEMBER_IMAGE_PTR = 20,  // Image* of the image store
  MEMBER_IMAGE_REF = 21,  // ImageRef
  MEMBER_DATE_TIME = 22,
  MEMBER_SHORTCUT = 23,   // KeyShortcut
  MEMBER_FLAG_BYTE = 24,
  MEMBER_FLAG_INT = 25,
};

Bool IsTextMember(Int kind);  // kinds 1..6
Bool IsImageMember(Int kind); // kinds 19..21
Int MemberSortSign(Int kind); // -1: numbers, reals, vectors and shortcuts sort descending first
Int RoundAddHalf(Flt x);      // (x + 0.5) truncated

// Key shortcut members, through the keyboard above: their text and whether a key is set; the
// size of its record. Unset, shortcuts read as empty.
struct MemberShortcutHooks {
  Str (*text)(CPtr shortcut) = nullptr;
  Bool (*keySet)(CPtr shortcut) = nullptr;
  Int size = 0;
};
extern MemberShortcutHooks MemberShortcuts;

struct MemberDesc {
  Int type = 0, offset = 0, size = 0;
  // Replace every kind-based conversion (toTextFunc also the comparison and the readers).
  Str (*toTextFunc)(CPtr record) = nullptr;
  void (*fromTextFunc)(Ptr record, const Str &text) = nullptr;

  MemberDesc() = default;
  MemberDesc(Int type, Int offset, Int size) : type(type), offset(offset), size(size) {}

  // A null record reads as empty, false, 0 or zero and is never written.
  Int flagState(CPtr record) const;
  Image *image(CPtr record) const;
  Str asText(CPtr record, Int precision = -10) const; // precision below -9: 3 for Flt, 9 for Dbl
  void fromText(Ptr record, const Str &text) const;
  Bool asBool(CPtr record) const;
  void fromBool(Ptr record, Bool value) const;
  Int asInt(CPtr record) const;
  void fromInt(Ptr record, Int value) const;
  Vec4 asVec4(CPtr record) const;
  void fromVec4(Ptr record, const Vec4 &value) const;
  Int compare(CPtr a, CPtr b) const; // -1, 0, 1; 0 when either is null

  Bool validSize() const;
};

} // namespace KV
