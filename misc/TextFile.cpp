// Text files: opening and marks, characters, lines, words and tokens, typed reads, blocks, writing.
#include "misc/TextFile.h"
#include "misc/Char.h"
#include "misc/FileSystem.h"
#include "misc/Memory.h"
#include "misc/System.h"
#include "misc/NumberText.h"
#include "math/Scalar.h"

#include <cstring>
#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#endif

namespace KV {

static inline Bool IsHighSurrogate(UInt c) { return c >= 0xD800 && c <= 0xDBFF; }
static inline Bool IsLowSurrogate(UInt c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Characters that words and tokens drop wherever they stand: 1-8 and 11-31.
static inline Bool Dropped(Char c) { return c && c < 32 && c != '\t' && c != '\n'; }
static inline Bool WordEnd(Char c) { return !c || c == ' ' || c == '\t' || c == '\n'; }

// --- opening and marks ---
Bool TextFile::openRead(const Str &name) {
  close();
  if (!file_.read(name)) return false;
  Long size = file_.size();
  bufferSize_ = size < 4096 ? 4096 : (size > FILE_DIRECT_READ ? FILE_DIRECT_READ : Int(size));
  AllocBytesInto(buffer_, bufferSize_);
  fill();
  if (len_ >= 2) {
    if (buffer_[0] == 0xFF && buffer_[1] == 0xFE) {
      encoding = TEXT_UTF16;
      pos_ = 2;
    } else if (buffer_[0] == 0xEF && buffer_[1] == 0xBB && len_ >= 3 && buffer_[2] == 0xBF) {
      encoding = TEXT_UTF8;
      pos_ = 3;
    }
  }
  return true;
}

Bool TextFile::openWrite(const Str &name, Int encoding) {
  close();
  if (!name.length()) return false;
  // A missing folder fails here, before any text is gathered.
  Str folder = PathFolder(name);
  FileInfo info;
  if (folder.length() && (!info.get(folder) || info.type != FINFO_FOLDER)) return false;
  file_.writeMemory();
  target_ = name;
  writing_ = true;
  bufferSize_ = WRITE_BUFFER_SIZE;
  AllocBytesInto(buffer_, bufferSize_);
  this->encoding = (encoding == TEXT_UTF16 || encoding == TEXT_UTF8) ? encoding : TEXT_ANSI;
  if (file_.size() == 0) {
    static const Byte utf16[] = {0xFF, 0xFE}, utf8[] = {0xEF, 0xBB, 0xBF};
    if (this->encoding == TEXT_UTF16) putBytes(utf16, 2);
    else if (this->encoding == TEXT_UTF8) putBytes(utf8, 3);
  }
  return true;
}

void TextFile::close() {
  if (writing_) flush();
  file_.close();
  target_.del();
  saved_ = -1;
  token.del();
  indent = 0;
  encoding = TEXT_ANSI;
  writing_ = writeFailed_ = exhausted_ = false;
  pendingRead_ = pendingWrite_ = 0;
  pos_ = len_ = out_ = 0;
  FreeBytes(buffer_);
  bufferSize_ = 0;
}

Bool TextFile::flush() {
  if (!writing_) return !writeFailed_;
  if (pendingWrite_) { // a high surrogate that no low one followed: kept as its own 3 bytes
    putUtf8(pendingWrite_);
    pendingWrite_ = 0;
  }
  flushBuffer();
  if (file_.size() != saved_) {
    if (FileReplace(file_, target_, nullptr, Str())) saved_ = file_.size();
    else writeFailed_ = true;
  }
  return !writeFailed_;
}

// --- characters ---
Bool TextFile::fill() {
  pos_ = 0;
  len_ = writing_ || !buffer_ ? 0 : file_.getPartial(buffer_, bufferSize_);
  if (!len_) exhausted_ = true;
  return len_ > 0;
}

Int TextFile::nextByte() {
  if (pos_ >= len_ && !fill()) return -1;
  return buffer_[pos_++];
}

Char TextFile::readCharSlow() {
  if (pendingRead_) {
    Char c = pendingRead_;
    pendingRead_ = 0;
    return c;
  }
  Int b0 = nextByte();
  if (b0 < 0) return 0;
  if (encoding == TEXT_ANSI) return WidenChar(Char8(b0));
  if (encoding == TEXT_UTF16) {
    Int b1 = nextByte(); // an odd last byte reads as its low half
    return Char(b0 | (b1 < 0 ? 0 : b1 << 8));
  }
  if (b0 < 0x80) return Char(b0);
  // Continuation bytes are taken as they come; those missing at the end read as 0.
  UInt first = UInt(b0), second = UInt(Max(nextByte(), 0));
  if ((first & 0xE0) != 0xE0) return Char(((first << 6) & 0x7FF) | (second & 0x3F));
  UInt third = UInt(Max(nextByte(), 0));
  if (!(first & 0x10)) return Char(((first & 0x0F) << 12) | ((second & 0x3F) << 6) | (third & 0x3F));
  UInt fourth = UInt(Max(nextByte(), 0));
  UInt code = ((first & 0x07) << 18) | ((second & 0x3F) << 12) | ((third & 0x3F) << 6) | (fourth & 0x3F);
  if (code <= 0xFFFF) return Char(code);
  if (code > 0x10FFFF) return '?';
  code -= 0x10000;
  pendingRead_ = Char(0xDC00 | (code & 0x3FF));
  return Char(0xD800 | (code >> 10));
}

void TextFile::putBytes(const Byte *data, Int size) {
  while (size > 0) {
    if (out_ >= bufferSize_) flushBuffer();
    Int n = Min(size, bufferSize_ - out_);
    std::memcpy(buffer_ + out_, data, size_t(n));
    out_ += n;
    data += n;
    size -= n;
  }
}

void TextFile::flushBuffer() {
  if (out_ > 0 && !file_.put(buffer_, out_)) writeFailed_ = true;
  out_ = 0;
}

void TextFile::putUtf8(UInt code) {
  if (code < 0x80) {
    putByte(Byte(code));
  } else if (code < 0x800) {
    putByte(Byte(0xC0 | (code >> 6)));
    putByte(Byte(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    putByte(Byte(0xE0 | (code >> 12)));
    putByte(Byte(0x80 | ((code >> 6) & 0x3F)));
    putByte(Byte(0x80 | (code & 0x3F)));
  } else {
    putByte(Byte(0xF0 | (code >> 18)));
    putByte(Byte(0x80 | ((code >> 12) & 0x3F)));
    putByte(Byte(0x80 | ((code >> 6) & 0x3F)));
    putByte(Byte(0x80 | (code & 0x3F)));
  }
}

void TextFile::writeChar(Char c) {
  if (!writing_) return;
  if (encoding == TEXT_UTF16) {
    putByte(Byte(c));
    putByte(Byte(c >> 8));
  } else if (encoding == TEXT_UTF8) {
    if (pendingWrite_) {
      Char high = pendingWrite_;
      pendingWrite_ = 0;
      if (IsLowSurrogate(c)) {
        putUtf8(0x10000 + ((UInt(high) - 0xD800) << 10) + (UInt(c) - 0xDC00));
        return;
      }
      putUtf8(high);
    }
    if (IsHighSurrogate(c)) pendingWrite_ = c;
    else putUtf8(c);
  } else {
    putByte(Byte(NarrowChar(c)));
  }
}

// --- lines ---
// Room for need characters with the terminator, doubling: Str grows single characters by a fixed
// step, which is quadratic on long tokens. Past 2^30 characters the heap refuses anyway.
static void ReserveDoubling(Str &s, Int need) {
  if (need <= s.max()) return;
  Long doubled = Long(s.max()) * 2;
  s.reserveWide(doubled > need && doubled <= 0x40000000 ? Int(doubled) : Max(need, 32));
}

void TextFile::appendToken(Char c) {
  ReserveDoubling(token, token.length() + 2);
  token += c;
}

void TextFile::skipLine() {
  while (!atEnd())
    if (readChar() == '\n') return;
}

#if defined(__SSE2__) && defined(__GNUC__)
#define KV_TEXT_SSE2 1

// The 16 bytes at p widened into out (which has room for 16); a bit for each that is a tab or in
// 32..127. Compares are signed: bytes from 0x80 are negative.
static inline UInt WidenPlain(const Byte *p, Char *out) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), zero = _mm_setzero_si128();
  __m128i plain = _mm_or_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(31)), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(v, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(v, zero));
  return UInt(_mm_movemask_epi8(plain));
}

#endif

void TextFile::appendPiece(const Char *piece, Int n) { appendDoubling(token, piece, n); }

void TextFile::appendDoubling(Str &s, const Char *piece, Int n) {
  ReserveDoubling(s, s.length() + n + 1);
  s.append(piece, n);
}

void TextFile::appendDoubling(Str &s, CChar8 *piece, Int n) {
  ReserveDoubling(s, s.length() + n + 1);
  s.append(piece, n);
}

// Bytes are decoded straight from the buffer into a local piece that goes to the token in one
// append; what the buffer cannot finish (a sequence cut by its end, 4-byte UTF-8, all of UTF-16)
// takes the character path. Both apply the same rules.
const Str &TextFile::readLine() {
  token.clear();
  constexpr Int PIECE = 1024;
  Char piece[PIECE];
  Int n = 0;
  for (;;) {
    if (encoding != TEXT_UTF16 && !pendingRead_) {
      const Byte *p = buffer_ + pos_, *e = buffer_ + len_;
      Bool lineEnd = false;
      while (p < e) {
        if (n > PIECE - 16) {
          appendPiece(piece, n);
          n = 0;
        }
        if (!n && !token.length()) { // leading spaces and tabs
          while (p < e && (*p == ' ' || *p == '\t')) p++;
          if (p == e) break;
        }
#if KV_TEXT_SSE2
        // Whole blocks of plain bytes move on without waiting for the count of them; the byte that
        // ends a run is for the lines below.
        while (e - p >= 16 && n <= PIECE - 32) {
          UInt plain = WidenPlain(p, piece + n);
          if (plain == 0xFFFF) {
            p += 16;
            n += 16;
            continue;
          }
          Int good = __builtin_ctz(~plain);
          p += good;
          n += good;
          break;
        }
        if (p == e) break;
#endif
        UInt b = *p;
        if (b >= 32 && b < 0x80) { // ASCII reads the same in the code page and in UTF-8
          piece[n++] = Char(b);
          p++;
          continue;
        }
        if (b < 32) {
          p++;
          if (b == '\n') {
            lineEnd = true;
            break;
          }
          if (b == '\t') piece[n++] = '\t'; // never leading: those were skipped above
          continue;
        }
        Char c;
        if (encoding == TEXT_ANSI) {
          c = WidenChar(Char8(b));
          p++;
        } else if ((b & 0xE0) != 0xE0) {
          if (e - p < 2) break;
          c = Char(((b << 6) & 0x7FF) | (p[1] & 0x3F));
          p += 2;
        } else if (!(b & 0x10)) {
          if (e - p < 3) break;
          c = Char(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
          p += 3;
        } else {
          break;
        }
        if (c == '\n') { // an overlong form of LF ends the line as readChar's would
          lineEnd = true;
          break;
        }
        if (c < 32 && c != '\t') continue;
        if ((c == ' ' || c == '\t') && !n && !token.length()) continue;
        piece[n++] = c;
      }
      pos_ = Int(p - buffer_);
      if (lineEnd) break;
    }
    if (n) {
      appendPiece(piece, n);
      n = 0;
    }
    if (atEnd()) break;
    Char c = readChar();
    if (c == '\n') break;
    if (c < 32 && c != '\t') continue;
    if ((c == ' ' || c == '\t') && !token.length()) continue;
    appendToken(c);
  }
  if (n) appendPiece(piece, n);
  return token;
}

// --- words and tokens ---
const Str &TextFile::readWord() {
  token.clear();
  Char c;
  do c = readChar();
  while (c == ' ' || c == '\t' || c == '\n' || Dropped(c));
  for (; !WordEnd(c); c = readChar())
    if (!Dropped(c)) appendToken(c);
  return token;
}

const Str &TextFile::readToken() {
  token.clear();
  Char c;
  do c = readChar();
  while (c == ' ' || c == '\t' || c == '\n' || c == '=' || Dropped(c));
  if (c == '"') {
    appendToken('"');
    for (;;) {
      c = readChar();
      if (c == '"' || c == '\n' || !c) break;
      if (c >= 32) appendToken(c);
    }
    appendToken('"');
    return token;
  }
  for (; !WordEnd(c) && c != '=' && c != '"'; c = readChar())
    if (!Dropped(c)) appendToken(c);
  return token;
}

const Str &TextFile::readQuoted() {
  token.clear();
  Char c;
  do {
    c = readChar();
    if (c == '\n' || !c) return token;
  } while (c != '"');
  for (;;) {
    c = readChar();
    if (c == '"' || c == '\n' || !c) break;
    if (c >= 32) appendToken(c);
  }
  return token;
}

// --- typed reads ---
Bool TextFile::readBool() { return ParseBool(readToken().text()); }
Int TextFile::readInt() { return ParseInt(readToken().text()); }
Flt TextFile::readFlt() { return ParseFlt(readToken().text()); }
Vec2 TextFile::readVec2() {
  Vec2 v;
  readInto(v);
  return v;
}
Vec TextFile::readVec() {
  Vec v;
  readInto(v);
  return v;
}
Vec4 TextFile::readVec4() {
  Vec4 v;
  readInto(v);
  return v;
}
TextFile &TextFile::readInto(Int &v) {
  v = readInt();
  return *this;
}
TextFile &TextFile::readInto(Flt &v) {
  v = readFlt();
  return *this;
}
TextFile &TextFile::readInto(Vec2 &v) {
  v.x = readFlt();
  v.y = readFlt();
  return *this;
}
TextFile &TextFile::readInto(Vec &v) {
  v.x = readFlt();
  v.y = readFlt();
  v.z = readFlt();
  return *this;
}
TextFile &TextFile::readInto(Vec4 &v) {
  v.x = readFlt();
  v.y = readFlt();
  v.z = readFlt();
  v.w = readFlt();
  return *this;
}
TextFile &TextFile::readInto(VecI &v) {
  v.x = readInt();
  v.y = readInt();
  v.z = readInt();
  return *this;
}

// --- blocks ---
Bool TextFile::enterBlock() {
  for (;;) {
    Char f = readWord().firstChar();
    if (f == '{') return true;
    if (f == '}' || atEnd()) return false;
  }
}

void TextFile::skipBlock() {
  for (Int depth = 1;;) {
    Char f = readWord().firstChar();
    if (f == '{') depth++;
    else if (f == '}' && !--depth) return;
    if (atEnd()) return;
  }
}

Bool TextFile::nextItemInBlock() {
  for (;;) {
    Char f = readWord().firstChar();
    if (f == '{') {
      skipBlock();
      continue;
    }
    if (f == '}') return false;
    return token.length() || !atEnd();
  }
}

// --- writing ---
void TextFile::writeText(const Str &text) {
  if (!writing_) return;
  CChar *t = text.text();
  Int n = text.length();
  if (encoding == TEXT_ANSI) {
    AnsiStr a(text);
    putBytes(reinterpret_cast<const Byte *>(a.text()), a.length());
  } else if (encoding == TEXT_UTF16) {
    for (Int i = 0; i < n; i++) {
      putByte(Byte(t[i]));
      putByte(Byte(t[i] >> 8));
    }
  } else {
    for (Int i = 0; i < n; i++) {
      if (t[i] < 0x80 && !pendingWrite_) putByte(Byte(t[i]));
      else writeChar(t[i]);
    }
  }
}

void TextFile::newLine() {
  writeChar('\r');
  writeChar('\n');
}

void TextFile::putIndent() {
  for (Int i = 0; i < indent * 3; i++) writeChar(' ');
}

void TextFile::writeLine(const Str &text) {
  putIndent();
  writeText(text);
  newLine();
}

void TextFile::writeLineQuoted(const Str &prefix, const Str &text) {
  putIndent();
  writeText(prefix);
  writeChar('"');
  writeText(text);
  writeChar('"');
  newLine();
}

void TextFile::writeLine2(const Str &a, const Str &b) {
  putIndent();
  writeText(a);
  writeText(b);
  newLine();
}

void TextFile::writeLineInt(const Str &prefix, Int value) {
  Str s;
  s += value;
  writeLine2(prefix, s);
}

void TextFile::writeLineFlt(const Str &prefix, Flt value) {
  Str s;
  s += value;
  writeLine2(prefix, s);
}

} // namespace KV
