// Strings: the buffer core shared by both widths, Str, AnsiStr, sums, numbers as text, TextSpan.
#include "misc/Str.h"
#include "misc/Char.h"
#include "misc/File.h"
#include "misc/MemCommon.h"
#include "misc/Memory.h"
#include "misc/NumberText.h"

#include <cstring>
#include <type_traits>

namespace KV {

// --- buffer core ---

template <typename C> static Int TextLen(const C *t) {
  // Null counts as empty, so the pointer constructors, assignments, sums and comparisons below
  // accept it without a test of their own.
  if (!t) return 0;
  const C *p = t;
  while (*p) p++;
  return Int(p - t);
}

// n characters of src into dest, converted through the code-page tables when the widths differ.
template <typename D, typename S> static void CopyChars(D *dest, const S *src, Int n) {
  if (n <= 0) return; // src may be null then
  // Equal widths may overlap: assign and append can be given text from inside the string's own
  // buffer, hence memmove and not memcpy.
  if constexpr (std::is_same<D, S>::value) {
    std::memmove(dest, src, size_t(n) * sizeof(D));
  } else {
    // The tables must be ready before the first lookup. Narrow characters index as Byte, since a
    // signed one above 127 would give a negative index.
    NeedCharTables();
    for (Int i = 0; i < n; i++) {
      if constexpr (std::is_same<D, Char>::value) dest[i] = CharFromAnsiTable[Byte(src[i])];
      else dest[i] = AnsiFromCharTable[src[i]];
    }
  }
}

// Works on a string's three fields by reference, so a temporary Buffer changes the string itself
// and both widths share one implementation. max counts elements including the terminator: while
// there is a buffer, length stays below max and data[length] is 0. With max 0 there is no buffer.
template <typename C> struct Buffer {
  C *&data;
  Int &max;
  Int &length;

  // A new max, keeping the first characters; a shorter buffer cuts the text.
  void resize(Long newMax) {
    // The count arrives as Long and is checked before it becomes an Int, so callers add lengths in
    // Long without overflowing first.
    Int m = CheckedCount(newMax, sizeof(C));
    ReallocBytes(data, ElmsBytes(m, sizeof(C)), ElmsBytes(max, sizeof(C)));
    max = m;
    // With no elements there is no place for a terminator, so this case leaves before data is
    // written.
    if (!m) {
      length = 0;
      return;
    }
    // For example, length 10 resized to 5 elements leaves 4 characters and the terminator at index
    // 4.
    if (length >= m) length = m - 1;
    // Needed after growth too: a string that had no buffer gets its first terminator here.
    data[length] = 0;
  }

  void free() {
    FreeBytes(data);
    max = length = 0;
  }

  // For a string without a buffer: it frees nothing, so assign calls free first. With n of 0 or
  // less the fields stay as they are and nothing is allocated.
  template <typename S> void construct(const S *src, Int n) {
    if (n <= 0) return;
    // An exact fit: 5 characters get 6 elements. Slack comes only with later appends.
    Int m = CheckedCount(Long(n) + 1, sizeof(C));
    AllocBytesInto(data, ElmsBytes(m, sizeof(C)));
    max = m;
    CopyChars(data, src, n);
    length = n;
    data[n] = 0;
  }

  // Keeps the buffer for reuse, where free gives it back.
  void clear() {
    length = 0;
    if (data) data[0] = 0;
  }

  template <typename S> void assign(const S *src, Int n) {
    // Compared as untyped pointers because S and C may differ. Assigning a string to itself
    // changes nothing, and a smaller n just cuts the text in place.
    if (src && static_cast<CPtr>(src) == static_cast<CPtr>(data)) { // its own text, or the start of it
      if (n < length) {
        length = n > 0 ? n : 0;
        data[length] = 0;
      }
      return;
    }
    if (n <= 0) {
      clear();
      return;
    }
    // The old text is not wanted any more, so the buffer is replaced rather than resized, which
    // would carry the old characters along.
    if (max < n + 1) { // a source inside the buffer is shorter than max: never freed here
      free();
      construct(src, n);
      return;
    }
    CopyChars(data, src, n);
    length = n;
    data[n] = 0;
  }

  // Room for n more characters; returns src, moved with the buffer when it lay inside it.
  template <typename S> const S *roomFor(const S *src, Int n) {
    // Summed in Long, so two large lengths reach the check in resize instead of wrapping.
    Long needed = Long(length) + n + 1;
    if (max < needed) {
      // The offset is unsigned and in bytes: an address before data wraps to a huge value, so the
      // one comparison below tests both ends. With 10 elements of 2 bytes, offset 4 is inside and
      // offset 20 is not.
      UIntPtr at = UIntPtr(src) - UIntPtr(data);
      Bool inside = data && at < UIntPtr(max) * sizeof(C);
      // 16 spare elements keep short appends from reallocating each time: length 10 plus 5
      // characters needs 16 and gets 32.
      resize(needed + 16);
      if (inside) src = reinterpret_cast<const S *>(reinterpret_cast<const Byte *>(data) + at);
    }
    return src;
  }

  template <typename S> void append(const S *src, Int n) {
    if (n <= 0) return;
    // The returned pointer must replace src, since the resize may have moved the text it pointed
    // to. This is what lets a string be appended to itself.
    src = roomFor(src, n);
    CopyChars(data + length, src, n);
    length += n;
    // Written last: when a string is appended to itself, the copy starts on the old terminator,
    // and n was fixed before that.
    data[length] = 0;
  }

  // As append, leaving out the characters 0.
  template <typename S> void appendNonZero(const S *src, Int n) {
    if (n <= 0) return;
    // Makes room for all n characters although some may be dropped; the surplus stays as slack.
    src = roomFor(src, n);
    C *d = data + length;
    if constexpr (std::is_same<C, S>::value) {
      for (Int i = 0; i < n; i++)
        if (src[i]) *d++ = src[i];
    } else {
      NeedCharTables();
      for (Int i = 0; i < n; i++)
        if (src[i]) {
          if constexpr (std::is_same<C, Char>::value) *d++ = CharFromAnsiTable[Byte(src[i])];
          else *d++ = AnsiFromCharTable[src[i]];
        }
    }
    // The length comes from where writing stopped, not from n: 'a', 0, 'b' adds 2.
    length = Int(d - data);
    data[length] = 0;
  }

  void appendChar(C c) {
    // A 0 inside the text would make length disagree with the terminated text, so it is ignored.
    if (!c) return;
    // Both the character and the terminator must fit. With max 32, a string of 30 characters still
    // takes one more; at 31 the buffer grows to 64.
    if (length + 1 >= max) resize(Long(max) + 32);
    data[length++] = c;
    data[length] = 0;
  }

  // Storing 0 gives an empty string, yet one that has a buffer afterwards, unlike construct with
  // no characters.
  void assignChar(C c) {
    if (max < 2) resize(32);
    data[0] = c;
    length = c ? 1 : 0;
    data[length] = 0;
  }

  // Exactly n elements (negative: 0); nothing when n is max already.
  void reserve(Int n) {
    // n includes the terminator, so text of n or more characters is cut to n - 1. Zero gives the
    // buffer back.
    if (n < 0) n = 0;
    if (n == max) return;
    if (!n) free();
    else resize(n);
  }
};

// --- numbers and vectors as text ---

// Room for four components of up to 160 characters each and their separators.
constexpr Int VEC_TEXT_ELMS = 4 * 168;

// Components joined by ", ", each through put(NumberText&, component); returns the length.
template <typename T, typename Put> static Int JoinComponents(Char *out, const T *c, Int n, Put put) {
  // The result has no terminator; callers pass the returned length on. VecI2 {3, -4} becomes "3,
  // -4" with length 5.
  Int len = 0;
  for (Int i = 0; i < n; i++) {
    if (i) {
      out[len++] = u',';
      out[len++] = u' ';
    }
    NumberText text;
    CChar *p = put(text, c[i]);
    Int l = NumberTextLength(text, p);
    std::memcpy(out + len, p, size_t(l) * sizeof(Char));
    len += l;
  }
  return len;
}

static Int FltsText(Char *out, const Flt *c, Int n) {
  return JoinComponents(out, c, n, [](NumberText &t, Flt x) { return FormatReal(t, x, TextPrecisionFlt); });
}
static Int DblsText(Char *out, const Dbl *c, Int n) {
  return JoinComponents(out, c, n, [](NumberText &t, Dbl x) { return FormatReal(t, x, TextPrecisionDbl); });
}
static Int IntsText(Char *out, const Int *c, Int n) {
  return JoinComponents(out, c, n, [](NumberText &t, Int x) { return FormatInt(t, x); });
}

// The components of a vector as an array.
template <typename T, Int N> struct Components {
  // Copies the named members into a real array, so the joining code needs no assumption about how
  // the vector types are laid out. The temporary lives until the end of the full expression, long
  // enough for Comps(v).c as a call argument.
  T c[N];
};
static Components<Flt, 2> Comps(const Vec2 &v) { return {{v.x, v.y}}; }
static Components<Flt, 3> Comps(const Vec &v) { return {{v.x, v.y, v.z}}; }
static Components<Flt, 4> Comps(const Vec4 &v) { return {{v.x, v.y, v.z, v.w}}; }
static Components<Int, 2> Comps(const VecI2 &v) { return {{v.x, v.y}}; }
static Components<Int, 3> Comps(const VecI &v) { return {{v.x, v.y, v.z}}; }
static Components<Int, 4> Comps(const VecI4 &v) { return {{v.x, v.y, v.z, v.w}}; }
static Components<Dbl, 2> Comps(const VecDbl2 &v) { return {{v.x, v.y}}; }
static Components<Dbl, 3> Comps(const VecDbl &v) { return {{v.x, v.y, v.z}}; }
static Components<Dbl, 4> Comps(const VecDbl4 &v) { return {{v.x, v.y, v.z, v.w}}; }

// A number's text, held for one append or assignment.
struct NumberChars {
  NumberText text;
  CChar *p;
  Int n() const { return NumberTextLength(text, p); }
};

static NumberChars IntChars(Int i) {
  NumberChars c;
  c.p = FormatInt(c.text, i);
  return c;
}
static NumberChars UIntChars(UInt u) {
  NumberChars c;
  c.p = FormatUInt(c.text, u);
  return c;
}
// Serves both real types: a Flt arrives widened to Dbl, and the precision passed with it tells the
// two apart.
static NumberChars RealChars(Dbl d, Int precision) {
  NumberChars c;
  c.p = FormatReal(c.text, d, precision);
  return c;
}

// --- Str ---

#define STR_BUFFER Buffer<Char>{data_, max_, length_}

Str::Str(Char8 c) : Str(WidenChar(c)) {}

Str::Str(Char c) {
  // A 0 makes an empty string without a buffer.
  if (!c) return;
  AllocBytesInto(data_, 2 * sizeof(Char));
  max_ = 2;
  data_[0] = c;
  data_[1] = 0;
  length_ = 1;
}

Str::Str(CChar8 *text) { STR_BUFFER.construct(text, TextLen(text)); }
Str::Str(CChar *text) { STR_BUFFER.construct(text, TextLen(text)); }
// Copies the characters but not the spare room: the new buffer fits the length exactly.
Str::Str(const Str &s) { STR_BUFFER.construct(s.data_, s.length_); }
Str::Str(const AnsiStr &s) { STR_BUFFER.construct(s.data(), s.length()); }

// A copy with room for extra more characters, so that appends up to that number do not reallocate.
// Length 5 with extra 10 gets 16 elements; a negative extra counts as 0. Unlike the plain copy, it
// allocates even for an empty s, for the terminator.
Str::Str(const Str &s, Int extra) {
  STR_BUFFER.resize(Long(s.length_) + (extra > 0 ? extra : 0) + 1);
  CopyChars(data_, s.data_, s.length_);
  length_ = s.length_;
  data_[length_] = 0;
}

Str &Str::del() {
  STR_BUFFER.free();
  return *this;
}

template <typename C> Str &Str::append(const C *text, Int n) {
  STR_BUFFER.append(text, n);
  return *this;
}
template <typename C> Str &Str::assign(const C *text, Int n) {
  STR_BUFFER.assign(text, n);
  return *this;
}
template <typename C> Str &Str::appendNonZero(const C *text, Int n) {
  STR_BUFFER.appendNonZero(text, n);
  return *this;
}
// The template bodies are in this file only, so both character widths are instantiated here for
// callers elsewhere to link with.
template Str &Str::append(CChar *, Int);
template Str &Str::append(CChar8 *, Int);
template Str &Str::appendNonZero(CChar *, Int);
template Str &Str::appendNonZero(CChar8 *, Int);
template Str &Str::assign(CChar *, Int);
template Str &Str::assign(CChar8 *, Int);

Str &Str::operator=(CChar8 *text) { return assign(text, TextLen(text)); }
Str &Str::operator=(CChar *text) { return assign(text, TextLen(text)); }
Str &Str::operator=(const Str &s) { return assign(s.data_, s.length_); }
Str &Str::operator=(const AnsiStr &s) { return assign(s.data(), s.length()); }
Str &Str::operator=(Char8 c) { return *this = WidenChar(c); }
Str &Str::operator=(Char c) {
  STR_BUFFER.assignChar(c);
  return *this;
}
Str &Str::operator=(Bool b) { return assign(b ? u"1" : u"0", 1); }
Str &Str::operator=(Int i) {
  NumberChars c = IntChars(i);
  return assign(c.p, c.n());
}
Str &Str::operator=(const Vec &v) {
  Char t[VEC_TEXT_ELMS];
  // t has no terminator, so its length must go along; the same holds for the other vector
  // overloads.
  return assign(t, FltsText(t, Comps(v).c, 3));
}

Str &Str::operator+=(CChar8 *text) { return append(text, TextLen(text)); }
Str &Str::operator+=(CChar *text) { return append(text, TextLen(text)); }
Str &Str::operator+=(const Str &s) { return append(s.data_, s.length_); }
Str &Str::operator+=(const TextSpan &span) {
  Int n = 0;
  // A span may hold characters 0, which a Str must not take in. When there are none, the span is
  // appended directly, and roomFor copes with a span into this string.
  for (Int i = 0; i < span.length; i++) n += span.data[i] != 0;
  if (n == span.length) return append(span.data, n);
  Str copy; // the span may point into this string
  span.toStr(copy);
  return *this += copy;
}
Str &Str::operator+=(Char8 c) { return *this += WidenChar(c); }
Str &Str::appendCharGrowing(Char c) {
  STR_BUFFER.appendChar(c);
  return *this;
}
Str &Str::operator+=(Int i) {
  NumberChars c = IntChars(i);
  return append(c.p, c.n());
}
// Widened so that a Byte is written as a number: 65 adds "65", not 'A'.
Str &Str::operator+=(Byte b) { return *this += UInt(b); }
Str &Str::operator+=(UInt u) {
  NumberChars c = UIntChars(u);
  return append(c.p, c.n());
}
Str &Str::operator+=(Flt f) {
  NumberChars c = RealChars(f, TextPrecisionFlt);
  return append(c.p, c.n());
}
Str &Str::operator+=(Dbl d) {
  NumberChars c = RealChars(d, TextPrecisionDbl);
  return append(c.p, c.n());
}
Str &Str::operator+=(const Vec2 &v) {
  Char t[VEC_TEXT_ELMS];
  return append(t, FltsText(t, Comps(v).c, 2));
}
Str &Str::operator+=(const VecI2 &v) {
  Char t[VEC_TEXT_ELMS];
  return append(t, IntsText(t, Comps(v).c, 2));
}
Str &Str::operator+=(const Vec &v) {
  Char t[VEC_TEXT_ELMS];
  return append(t, FltsText(t, Comps(v).c, 3));
}
Str &Str::operator+=(const Vec4 &v) {
  Char t[VEC_TEXT_ELMS];
  return append(t, FltsText(t, Comps(v).c, 4));
}

Str &Str::eraseChars(Int i, Int n) {
  // The part before the start is taken off the count: i = -2 with n = 5 erases the first 3
  // characters.
  if (i < 0) {
    n += i;
    i = 0;
  }
  // Also ends the call for an empty string, whose data may be null.
  if (i >= length_) return *this;
  // Compared with length_ - i because i + n could overflow for a large n.
  if (n > length_ - i) n = length_ - i;
  if (n <= 0) return *this;
  // The + 1 takes the terminator along. Erasing 2 at index 1 of "abcdef" moves "def" and its 0,
  // leaving "adef".
  std::memmove(data_ + i, data_ + i + n, size_t(length_ - i - n + 1) * sizeof(Char));
  length_ -= n;
  return *this;
}

Str &Str::dropLastChar() {
  if (length_) data_[--length_] = 0;
  return *this;
}

// Can only shorten. A larger n writes nothing, so a string without a buffer is fine, and the
// buffer keeps its size.
Str &Str::truncate(Int n) {
  if (n < 0) n = 0;
  if (n < length_) {
    length_ = n;
    data_[n] = 0;
  }
  return *this;
}

Str &Str::insertText(Int i, const Str &text) {
  // Opening the gap would shift or move the very text being inserted, so a string inserted into
  // itself is copied first. The copy is another object, so the inner call goes straight on.
  if (&text == this) {
    Str copy(text);
    return insertText(i, copy);
  }
  Int n = text.length_;
  if (!n) return *this;
  // Positions outside the text are clamped: negative ones insert in front, too large ones append.
  if (i < 0) i = 0;
  if (i > length_) i = length_;
  Long needed = Long(length_) + n + 1;
  // Grows to exactly what is needed, without the slack append adds. For a string without a buffer,
  // resize also writes the terminator that the next line moves.
  if (max_ < needed) STR_BUFFER.resize(needed);
  // Moves the tail with its terminator before the gap is filled. Inserting "cd" at 2 into "abef"
  // first moves "ef" and its 0 to index 4.
  std::memmove(data_ + i + n, data_ + i, size_t(length_ - i + 1) * sizeof(Char));
  std::memcpy(data_ + i, text.data_, size_t(n) * sizeof(Char));
  length_ += n;
  return *this;
}

Str &Str::reserveWide(Int n) {
  STR_BUFFER.reserve(n);
  return *this;
}

Str &Str::addSpaceSeparator() {
  // Nothing is added at the start of the text or of a line. A text that already ends in a space
  // gets another.
  if (length_ && lastChar() != u'\n') *this += u' ';
  return *this;
}

static Bool IsSlash(UInt c) { return c == '/' || c == '\\'; }

// Either slash counts as present, but the one added is a backslash. Removal takes one slash only
// and leaves a text of a single character alone, so "/" stays.
Str &Str::setTrailingSlash(Bool on) {
  if (on) {
    if (length_ && !IsSlash(lastChar())) *this += u'\\';
  } else if (length_ > 1 && IsSlash(lastChar())) {
    dropLastChar();
  }
  return *this;
}

void Str::save(File &f) const { f.putStr(*this); }

#undef STR_BUFFER

// --- sums ---

static void ReserveFor(Str &s, Int n) { s.reserveWide(n); }
// An overload pair, because the two string types name this operation differently and SumOf is
// written once for both.
static void ReserveFor(AnsiStr &s, Int n) { s.reserve(n); }

// The left side and n characters of the right, in one buffer of exactly the result's length + 1.
template <typename L, typename A, typename B> static L SumOf(const A *a, Int na, const B *b, Int nb) {
  L r;
  // Two empty sides give a string without a buffer.
  if (na + Long(nb) > 0) {
    // The + 1 is for the terminator: 3 and 4 characters reserve 8 elements. Both appends then find
    // enough room, so the sum takes a single allocation.
    ReserveFor(r, CheckedCount(Long(na) + nb + 1, sizeof(*r.text())));
    r.append(a, na);
    r.append(b, nb);
  }
  return r;
}
template <typename A, typename B> static Str StrSumOf(const A *a, Int na, const B *b, Int nb) {
  return SumOf<Str>(a, na, b, nb);
}

Str operator+(const Str &a, CChar8 *b) { return StrSumOf(a.data(), a.length(), b, TextLen(b)); }
Str operator+(const Str &a, CChar *b) { return StrSumOf(a.data(), a.length(), b, TextLen(b)); }
Str operator+(CChar8 *a, const Str &b) { return StrSumOf(a, TextLen(a), b.data(), b.length()); }
Str operator+(CChar *a, const Str &b) { return StrSumOf(a, TextLen(a), b.data(), b.length()); }
Str operator+(const Str &a, const AnsiStr &b) { return StrSumOf(a.data(), a.length(), b.data(), b.length()); }
Str operator+(const Str &a, const Str &b) { return StrSumOf(a.data(), a.length(), b.data(), b.length()); }
Str operator+(const Str &a, Char8 c) { return a + WidenChar(c); }
// The character is passed as a text of length 1, or of length 0 when it is 0 and adds nothing.
Str operator+(const Str &a, Char c) { return StrSumOf(a.data(), a.length(), &c, c ? 1 : 0); }
Str operator+(const Str &a, Bool b) { return a + (b ? u"1" : u"0"); }
Str operator+(const Str &a, Int i) {
  NumberChars c = IntChars(i);
  return StrSumOf(a.data(), a.length(), c.p, c.n());
}
Str operator+(const Str &a, Byte b) { return a + UInt(b); }
Str operator+(const Str &a, UInt u) {
  NumberChars c = UIntChars(u);
  return StrSumOf(a.data(), a.length(), c.p, c.n());
}
Str operator+(const Str &a, Flt f) {
  NumberChars c = RealChars(f, TextPrecisionFlt);
  return StrSumOf(a.data(), a.length(), c.p, c.n());
}
Str operator+(const Str &a, Dbl d) {
  NumberChars c = RealChars(d, TextPrecisionDbl);
  return StrSumOf(a.data(), a.length(), c.p, c.n());
}
Str operator+(const Str &a, const Vec2 &v) {
  Char t[VEC_TEXT_ELMS];
  return StrSumOf(a.data(), a.length(), t, FltsText(t, Comps(v).c, 2));
}
Str operator+(const Str &a, const VecI2 &v) {
  Char t[VEC_TEXT_ELMS];
  return StrSumOf(a.data(), a.length(), t, IntsText(t, Comps(v).c, 2));
}
Str operator+(const Str &a, const Vec &v) {
  Char t[VEC_TEXT_ELMS];
  return StrSumOf(a.data(), a.length(), t, FltsText(t, Comps(v).c, 3));
}
Str operator+(const Str &a, const Vec4 &v) {
  Char t[VEC_TEXT_ELMS];
  return StrSumOf(a.data(), a.length(), t, FltsText(t, Comps(v).c, 4));
}
Str operator+(const Str &a, const TextSpan &span) {
  // toStr drops characters 0 before the sum is made.
  Str b;
  span.toStr(b);
  return a + b;
}

AnsiStr operator+(const AnsiStr &a, CChar8 *b) { return SumOf<AnsiStr>(a.data(), a.length(), b, TextLen(b)); }
AnsiStr operator+(const AnsiStr &a, Char8 c) { return SumOf<AnsiStr>(a.data(), a.length(), &c, c ? 1 : 0); }
AnsiStr operator+(const AnsiStr &a, Int i) {
  NumberChars c = IntChars(i);
  // The digits are Char and are narrowed as they are copied into the result.
  return SumOf<AnsiStr>(a.data(), a.length(), c.p, c.n());
}

// --- AnsiStr ---

#define ANSI_BUFFER Buffer<Char8>{data_, max_, length_}

AnsiStr::AnsiStr(CChar8 *text) { ANSI_BUFFER.construct(text, TextLen(text)); }
AnsiStr::AnsiStr(CChar *text) { ANSI_BUFFER.construct(text, TextLen(text)); }
AnsiStr::AnsiStr(const Str &s) { ANSI_BUFFER.construct(s.data(), s.length()); }
AnsiStr::AnsiStr(const AnsiStr &s) { ANSI_BUFFER.construct(s.data_, s.length_); }

AnsiStr &AnsiStr::del() {
  ANSI_BUFFER.free();
  return *this;
}

template <typename C> AnsiStr &AnsiStr::append(const C *text, Int n) {
  ANSI_BUFFER.append(text, n);
  return *this;
}
template <typename C> AnsiStr &AnsiStr::assign(const C *text, Int n) {
  ANSI_BUFFER.assign(text, n);
  return *this;
}
template <typename C> AnsiStr &AnsiStr::appendNonZero(const C *text, Int n) {
  ANSI_BUFFER.appendNonZero(text, n);
  return *this;
}
template AnsiStr &AnsiStr::append(CChar *, Int);
template AnsiStr &AnsiStr::append(CChar8 *, Int);
template AnsiStr &AnsiStr::appendNonZero(CChar *, Int);
template AnsiStr &AnsiStr::appendNonZero(CChar8 *, Int);
template AnsiStr &AnsiStr::assign(CChar *, Int);
template AnsiStr &AnsiStr::assign(CChar8 *, Int);

AnsiStr &AnsiStr::operator=(CChar8 *text) { return assign(text, TextLen(text)); }
AnsiStr &AnsiStr::operator=(CChar *text) { return assign(text, TextLen(text)); }
AnsiStr &AnsiStr::operator=(const Str &s) { return assign(s.data(), s.length()); }
AnsiStr &AnsiStr::operator=(const AnsiStr &s) { return assign(s.data_, s.length_); }
AnsiStr &AnsiStr::operator=(Char8 c) {
  ANSI_BUFFER.assignChar(c);
  return *this;
}
// A 0 empties the text without a table lookup.
AnsiStr &AnsiStr::operator=(Char c) { return *this = c ? NarrowChar(c) : Char8(0); }
AnsiStr &AnsiStr::operator=(Bool b) { return assign(b ? "1" : "0", 1); }
AnsiStr &AnsiStr::operator=(Int i) {
  NumberChars c = IntChars(i);
  return assign(c.p, c.n());
}

// Text must suit the component type of Type, and n must equal the number of components Comps
// returns for it. The text is built in Char and narrowed by assign.
#define ANSI_ASSIGN_VEC(Type, Text, n)        \
  AnsiStr &AnsiStr::operator=(const Type &v) { \
    Char t[VEC_TEXT_ELMS];                     \
    return assign(t, Text(t, Comps(v).c, n));        \
  }
ANSI_ASSIGN_VEC(Vec2, FltsText, 2)
ANSI_ASSIGN_VEC(Vec, FltsText, 3)
ANSI_ASSIGN_VEC(Vec4, FltsText, 4)
ANSI_ASSIGN_VEC(VecI2, IntsText, 2)
ANSI_ASSIGN_VEC(VecI, IntsText, 3)
ANSI_ASSIGN_VEC(VecI4, IntsText, 4)
ANSI_ASSIGN_VEC(VecDbl2, DblsText, 2)
ANSI_ASSIGN_VEC(VecDbl, DblsText, 3)
ANSI_ASSIGN_VEC(VecDbl4, DblsText, 4)
#undef ANSI_ASSIGN_VEC

AnsiStr &AnsiStr::operator+=(CChar8 *text) { return append(text, TextLen(text)); }
AnsiStr &AnsiStr::operator+=(CChar *text) { return append(text, TextLen(text)); }
AnsiStr &AnsiStr::operator+=(const Str &s) { return append(s.data(), s.length()); }
AnsiStr &AnsiStr::operator+=(const TextSpan &span) {
  // toStr drops characters 0, and s is then narrowed as it is appended.
  Str s;
  span.toStr(s);
  return *this += s;
}
AnsiStr &AnsiStr::operator+=(Char8 c) {
  ANSI_BUFFER.appendChar(c);
  return *this;
}
// A 0 adds nothing and is not looked up.
AnsiStr &AnsiStr::operator+=(Char c) { return c ? *this += NarrowChar(c) : *this; }
AnsiStr &AnsiStr::operator+=(Int i) {
  NumberChars c = IntChars(i);
  return append(c.p, c.n());
}
AnsiStr &AnsiStr::operator+=(Byte b) { return *this += UInt(b); }
AnsiStr &AnsiStr::operator+=(UInt u) {
  NumberChars c = UIntChars(u);
  return append(c.p, c.n());
}
AnsiStr &AnsiStr::operator+=(Flt f) {
  NumberChars c = RealChars(f, TextPrecisionFlt);
  return append(c.p, c.n());
}
AnsiStr &AnsiStr::operator+=(Dbl d) {
  NumberChars c = RealChars(d, TextPrecisionDbl);
  return append(c.p, c.n());
}
AnsiStr &AnsiStr::operator+=(const Vec2 &v) {
  Char t[VEC_TEXT_ELMS];
  return append(t, FltsText(t, Comps(v).c, 2));
}
AnsiStr &AnsiStr::operator+=(const VecI2 &v) {
  Char t[VEC_TEXT_ELMS];
  return append(t, IntsText(t, Comps(v).c, 2));
}
AnsiStr &AnsiStr::operator+=(const Vec &v) {
  Char t[VEC_TEXT_ELMS];
  return append(t, FltsText(t, Comps(v).c, 3));
}
AnsiStr &AnsiStr::operator+=(const Vec4 &v) {
  Char t[VEC_TEXT_ELMS];
  return append(t, FltsText(t, Comps(v).c, 4));
}

AnsiStr &AnsiStr::clear() {
  ANSI_BUFFER.clear();
  return *this;
}

AnsiStr &AnsiStr::reserve(Int n) {
  ANSI_BUFFER.reserve(n);
  return *this;
}

#undef ANSI_BUFFER

// --- TextSpan ---

TextSpan &TextSpan::operator=(const TextSpan &src) {
  // Without this, del would free the source's buffer before it is copied.
  if (this == &src) return *this;
  // A span that does not own its text is copied as a pointer: both then refer to the same
  // characters, which must outlive them.
  if (!src.owned) return set(src.data, src.length);
  del();
  // An owned but empty source leaves this span empty and without a buffer.
  if (src.length > 0) {
    Char *copy;
    // Exactly length characters and no terminator, so the copy may only be read by its length.
    AllocBytesInto(copy, ElmsBytes(src.length, sizeof(Char)));
    std::memcpy(copy, src.data, size_t(src.length) * sizeof(Char));
    data = copy;
    length = src.length;
    owned = true;
  }
  return *this;
}

TextSpan &TextSpan::set(CChar *text, Int n) {
  del();
  data = text;
  // A negative n measures the text up to its terminator. Null gives length 0 whatever n says.
  length = text ? (n < 0 ? TextLen(text) : n) : 0;
  return *this;
}

TextSpan &TextSpan::copy(const Str &s) {
  // A stand-alone span marked as owned steers operator= into its copying branch, so this span gets
  // a buffer independent of s.
  TextSpan from;
  from.owned = true; // copied by operator=, never freed: it does not own s's buffer
  from.data = s.data();
  from.length = s.length();
  *this = from;
  // Must happen before from goes out of scope, because s still owns the buffer.
  from.owned = false;
  return *this;
}

TextSpan &TextSpan::del() {
  // Borrowed text is merely forgotten; only an owned buffer is freed.
  if (owned) FreeBytes(data);
  owned = false;
  data = nullptr;
  length = 0;
  return *this;
}

TextSpan &TextSpan::extend(Int n) {
  // Shrinking is still allowed for an owned span. A borrowed one may grow over the characters that
  // follow it, and the caller must know that they exist.
  if (owned && n > 0) return *this; // its buffer holds exactly length characters
  length += n;
  // Shrinking by more than there is ends at empty: length 3 with n = -5 gives 0.
  if (length < 0) length = 0;
  return *this;
}

void TextSpan::toStr(Str &out) const {
  Int n = 0;
  for (Int i = 0; i < length; i++) n += data[i] != 0;
  // Without characters 0 one assign does it, even when the span points into out, which assign
  // handles.
  if (n == length) {
    out.assign(data, length);
    return;
  }
  // Built aside, so that out's buffer stays untouched while the span, which may point into it, is
  // still being read.
  Str t;
  // n is the number of characters kept, so the appends below never have to grow the buffer.
  t.reserveWide(n + 1);
  for (Int i = 0; i < length;) {
    // Copies whole runs between the zeros: 'a', 'b', 0, 'c' gives the runs "ab" and "c".
    // Neighbouring zeros give empty runs, which append ignores.
    Int run = i;
    while (run < length && data[run]) run++;
    t.append(data + i, run - i);
    // Steps over the 0 that ended the run, or past the end after the last one.
    i = run + 1;
  }
  out = t;
}

Str TextSpan::asStr() const {
  Str s;
  toStr(s);
  return s;
}

// The length is tested first, so an empty span's data is never read.
Bool TextSpan::is(Char8 c) const { return length == 1 && SameChar(c, data[0]); }

Bool TextSpan::is(CChar *text) const {
  if (TextLen(text) != length) return false;
  // An empty span may have null data, so memcmp is skipped. A null text counts as empty and equals
  // an empty span.
  return !length || std::memcmp(data, text, size_t(length) * sizeof(Char)) == 0;
}

Bool TextSpan::is(CChar8 *text) const {
  if (TextLen(text) != length) return false;
  // The widths differ, so characters are compared one by one through SameChar instead of as
  // memory.
  for (Int i = 0; i < length; i++)
    if (!SameChar(text[i], data[i])) return false;
  return true;
}

Bool TextSpan::operator==(const TextSpan &s) const {
  // Compares the characters, not the pointers or the ownership: a borrowed span equals an owned
  // copy of the same text.
  return length == s.length && (!length || std::memcmp(data, s.data, size_t(length) * sizeof(Char)) == 0);
}

Bool TextSpan::operator==(const Str &s) const {
  return length == s.length() && (!length || std::memcmp(data, s.data(), size_t(length) * sizeof(Char)) == 0);
}

void ExitWithError(const Str &message) { ExitWithError(message.text()); }

} // namespace KV
