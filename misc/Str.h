// Strings: Str (16-bit), AnsiStr (8-bit, in the system code page), their sums, and TextSpan.
// A string is data, max (elements allocated, terminator included) and length; it holds no pointer
// into itself, so containers move it as raw bytes. An empty string may own no buffer: data() can
// be null, text() never is. Character 0 is never stored inside a text.
#pragma once
#include "misc/Types.h"
#include "math/Vec.h"
#include "misc/App.h"

namespace KV {

class Str;
class AnsiStr;
class File;
struct TextSpan;

// --- Str ---
class Str {
 public:
  Str() = default;
  explicit Str(Char8 c); // buffer of 2; 0 gives no buffer
  explicit Str(Char c);
  Str(CChar8 *text); // buffer of exactly length + 1, none for an empty text
  Str(CChar *text);
  Str(const Str &s);
  Str(const AnsiStr &s);
  Str(const Str &s, Int extra); // buffer of length + extra + 1, always allocated
  ~Str() { del(); }
  Str &del();

  CChar *text() const { return data_ ? data_ : u""; }
  CChar *data() const { return data_; }
  Int length() const { return length_; }
  Int max() const { return max_; }
  Char firstChar() const { return length_ ? data_[0] : 0; }
  Char lastChar() const { return length_ ? data_[length_ - 1] : 0; }
  Char charAt(Int i) const { return UInt(i) < UInt(length_) ? data_[i] : 0; }

  // A large enough buffer is reused; a smaller one is replaced by one of exactly length + 1.
  Str &operator=(CChar8 *text);
  Str &operator=(CChar *text);
  Str &operator=(const Str &s);
  Str &operator=(const AnsiStr &s);
  Str &operator=(Char8 c);
  Str &operator=(Char c);
  Str &operator=(Bool b);
  Str &operator=(Int i);
  Str &operator=(const Vec &v);

  // Texts grow the buffer to 16 beyond the need, single characters by 32.
  Str &operator+=(CChar8 *text);
  Str &operator+=(CChar *text);
  Str &operator+=(const Str &s);
  Str &operator+=(const TextSpan &span);
  Str &operator+=(Char8 c);
  Str &operator+=(Char c) { // inline while the buffer has room: texts are often built this way
    Int n = length_;
    if (__builtin_expect(!c || n + 1 >= max_, 0)) return appendCharGrowing(c);
    data_[n] = c;
    data_[n + 1] = 0;
    length_ = n + 1;
    return *this;
  }
  Str &operator+=(Int i);
  Str &operator+=(Byte b);
  Str &operator+=(UInt u);
  Str &operator+=(Flt f); // at TextPrecisionFlt
  Str &operator+=(Dbl d); // at TextPrecisionDbl
  Str &operator+=(const Vec2 &v);
  Str &operator+=(const VecI2 &v);
  Str &operator+=(const Vec &v);
  Str &operator+=(const Vec4 &v);

  Str &clear() { // the buffer stays
    length_ = 0;
    if (data_) data_[0] = 0;
    return *this;
  }
  Str &eraseChars(Int i, Int n);
  Str &dropLastChar();
  Str &truncate(Int n);
  Str &insertText(Int i, const Str &text);
  Str &reserveWide(Int n); // max becomes exactly n
  Str &addSpaceSeparator();
  Str &setTrailingSlash(Bool on);
  void save(File &f) const; // the File::putStr form

  // n characters of either width, none of them 0 (instantiated for Char and Char8).
  template <typename C> Str &append(const C *text, Int n);
  template <typename C> Str &assign(const C *text, Int n);
  // n characters of either width, those that are 0 left out.
  template <typename C> Str &appendNonZero(const C *text, Int n);

 private:
  Str &appendCharGrowing(Char c);

  Char *data_ = nullptr;
  Int max_ = 0, length_ = 0;
};

// Sums: a new string with a buffer of exactly length + 1; the operands stay unchanged.
Str operator+(const Str &a, CChar8 *b);
Str operator+(const Str &a, CChar *b);
Str operator+(CChar8 *a, const Str &b);
Str operator+(CChar *a, const Str &b);
Str operator+(const Str &a, const AnsiStr &b);
Str operator+(const Str &a, const Str &b);
Str operator+(const Str &a, Char8 c);
Str operator+(const Str &a, Char c);
Str operator+(const Str &a, Bool b); // "1" or "0"
Str operator+(const Str &a, Int i);
Str operator+(const Str &a, Byte b);
Str operator+(const Str &a, UInt u);
Str operator+(const Str &a, Flt f);
Str operator+(const Str &a, Dbl d);
Str operator+(const Str &a, const Vec2 &v);
Str operator+(const Str &a, const VecI2 &v);
Str operator+(const Str &a, const Vec &v);
Str operator+(const Str &a, const Vec4 &v);
Str operator+(const Str &a, const TextSpan &span);

// --- AnsiStr ---
// Characters the code page lacks become "?".
class AnsiStr {
 public:
  AnsiStr() = default;
  AnsiStr(CChar8 *text);
  AnsiStr(CChar *text);
  AnsiStr(const Str &s);
  AnsiStr(const AnsiStr &s);
  ~AnsiStr() { del(); }
  AnsiStr &del();

  CChar8 *text() const { return data_ ? data_ : ""; }
  CChar8 *data() const { return data_; }
  Int length() const { return length_; }
  Int max() const { return max_; }
  Char8 charAt(Int i) const { return UInt(i) < UInt(length_) ? data_[i] : 0; }

  AnsiStr &operator=(CChar8 *text);
  AnsiStr &operator=(CChar *text);
  AnsiStr &operator=(const Str &s);
  AnsiStr &operator=(const AnsiStr &s);
  AnsiStr &operator=(Char8 c);
  AnsiStr &operator=(Char c);
  AnsiStr &operator=(Bool b);
  AnsiStr &operator=(Int i);
  AnsiStr &operator=(const Vec2 &v);
  AnsiStr &operator=(const Vec &v);
  AnsiStr &operator=(const Vec4 &v);
  AnsiStr &operator=(const VecI2 &v);
  AnsiStr &operator=(const VecI &v);
  AnsiStr &operator=(const VecI4 &v);
  AnsiStr &operator=(const VecDbl2 &v); // at TextPrecisionDbl
  AnsiStr &operator=(const VecDbl &v);
  AnsiStr &operator=(const VecDbl4 &v);

  AnsiStr &operator+=(CChar8 *text);
  AnsiStr &operator+=(CChar *text);
  AnsiStr &operator+=(const Str &s);
  AnsiStr &operator+=(const TextSpan &span);
  AnsiStr &operator+=(Char8 c);
  AnsiStr &operator+=(Char c);
  AnsiStr &operator+=(Int i);
  AnsiStr &operator+=(Byte b);
  AnsiStr &operator+=(UInt u);
  AnsiStr &operator+=(Flt f);
  AnsiStr &operator+=(Dbl d);
  AnsiStr &operator+=(const Vec2 &v);
  AnsiStr &operator+=(const VecI2 &v);
  AnsiStr &operator+=(const Vec &v);
  AnsiStr &operator+=(const Vec4 &v);

  AnsiStr &clear();
  AnsiStr &reserve(Int n); // max becomes exactly n

  template <typename C> AnsiStr &append(const C *text, Int n);
  template <typename C> AnsiStr &assign(const C *text, Int n);
  template <typename C> AnsiStr &appendNonZero(const C *text, Int n); // the characters 0 left out

 private:
  Char8 *data_ = nullptr;
  Int max_ = 0, length_ = 0;
};

AnsiStr operator+(const AnsiStr &a, CChar8 *b);
AnsiStr operator+(const AnsiStr &a, Char8 c);
AnsiStr operator+(const AnsiStr &a, Int i);

// --- TextSpan ---
// A run of characters without a terminator: either pointing into another text (owned false) or
// owning a copy of exactly length characters.
struct TextSpan {
  CChar *data = nullptr;
  Int length = 0;
  Bool owned = false; // after the length: the span takes 16 bytes

  TextSpan() = default;
  TextSpan(const TextSpan &src) { *this = src; }
  ~TextSpan() {
    if (owned) del(); // a pointing span has nothing to free
  }
  TextSpan &operator=(const TextSpan &src); // copies an owned source, points where a pointing one does

  TextSpan &set(CChar *text, Int length = -1); // points; a negative length runs to the terminator
  TextSpan &copy(const Str &s);
  TextSpan &del();
  TextSpan &extend(Int n); // an owned copy never grows past its buffer

  void toStr(Str &out) const; // characters 0 inside the span are skipped
  Str asStr() const;
  Char charAt(Int i) const { return UInt(i) < UInt(length) ? data[i] : 0; }
  Bool is(Char8 c) const;
  Bool is(CChar *text) const;
  Bool is(CChar8 *text) const;
  Bool operator==(const TextSpan &s) const;
  Bool operator==(const Str &s) const;
};

// The fatal exit of misc/App.h for a Str message.
[[noreturn]] void ExitWithError(const Str &message);

} // namespace KV
