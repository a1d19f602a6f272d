// Text files: human-readable text of 16-bit characters over a File, in the system code page,
// UTF-16 little-endian or UTF-8, told apart by a byte order mark.
// Sections: encodings, TextFile (opening, characters, reading, writing).
//
// Characters outside the 16-bit range are surrogate pairs in a Str; in UTF-8 they are read and
// written as one 4-byte sequence, so such text survives a round trip.
#pragma once
#include "misc/Types.h"
#include "misc/File.h"
#include "misc/Str.h"
#include "misc/Char.h"
#include "math/Vec.h"

namespace KV {

// --- encodings ---
enum TextEncoding : Int {
  TEXT_ANSI = 0,  // the system code page, no mark
  TEXT_UTF16 = 1, // little-endian, mark FF FE
  TEXT_UTF8 = 2,  // mark EF BB BF
};

// --- TextFile ---
class TextFile {
 public:
  Int indent = 0;            // nesting depth of written lines: 3 spaces a level
  Str token;                 // the last line, word or token read
  Int encoding = TEXT_ANSI;

  TextFile() = default;
  TextFile(const TextFile &) = delete;
  TextFile &operator=(const TextFile &) = delete;
  ~TextFile() { close(); }

  // Opening: each first closes what was open.
  // Paks first, then the disk; the encoding comes from the mark, ANSI without one.
  Bool openRead(const Str &name);
  // The text is gathered in memory and replaces the file name atomically (FileReplace) at each
  // flush and at close, so a failed or interrupted save leaves the old file whole. The encoding's
  // mark is written at the start. False when name is empty or its folder does not exist.
  Bool openWrite(const Str &name, Int encoding);
  // Writes what is pending, closes the File, empties the token; indent 0, encoding ANSI.
  void close();
  // Writing: replaces the file with everything written since opening (nothing to do when nothing
  // was written since the last flush); false when this or any earlier replace failed.
  Bool flush();
  Bool atEnd() const { return pos_ >= len_ && !pendingRead_ && (exhausted_ || file_.end()); }

  // --- characters ---
  // 0 at the end of the file. A UTF-8 sequence past 0xFFFF gives its two surrogates in turn.
  Char readChar() {
    if (pos_ < len_ && !pendingRead_ && encoding != TEXT_UTF16) {
      Byte b = buffer_[pos_];
      if (b < 0x80) { // ASCII reads the same in the code page and in UTF-8
        pos_++;
        return b;
      }
    }
    return readCharSlow();
  }
  void writeChar(Char c);

  // --- reading ---
  // Up to and including the next LF.
  void skipLine();
  // Up to the next LF, which is consumed but not kept; leading spaces and tabs skipped, characters
  // below 32 other than tab dropped.
  const Str &readLine();
  // Skips tabs, LFs and spaces, then collects up to a tab, LF or space (consumed) or a 0.
  const Str &readWord();
  // As readWord, with '=' as a separator too; a leading '"' reads a quoted text, kept with its quotes.
  const Str &readToken();
  // The text between the next pair of '"', without them; empty when an LF or 0 comes first.
  const Str &readQuoted();

  // One token a value.
  Bool readBool();
  Int readInt();
  Flt readFlt();
  Vec2 readVec2();
  Vec readVec();
  Vec4 readVec4();
  TextFile &readInto(Int &v);
  TextFile &readInto(Flt &v);
  TextFile &readInto(Vec2 &v);
  TextFile &readInto(Vec &v);
  TextFile &readInto(Vec4 &v);
  TextFile &readInto(VecI &v);

  // Reads characters as readChar does, passing each to classify, which returns TEXT_RUN_KEEP (out
  // gets it, when out is given), TEXT_RUN_DROP or TEXT_RUN_STOP; the character that stops the run
  // is consumed and returned. The end of the file stops it with 0. A 0 character is never kept.
  // For scanners: characters straight from the buffer, out grown by doubling.
  template <typename F> Char readRun(Str *out, F classify);

  // Brace-delimited blocks, read as words.
  Bool enterBlock();      // true at a word beginning with '{', false at '}' or the end
  void skipBlock();       // up to and including the '}' that closes the current block
  Bool nextItemInBlock(); // true at a word of this block (in token); nested blocks are skipped

  // --- writing ---
  void writeText(const Str &text); // without line end
  void newLine();                  // CR LF
  void writeLine(const Str &text); // indented, with line end
  void writeLineQuoted(const Str &prefix, const Str &text);
  void writeLine2(const Str &a, const Str &b);
  void writeLineInt(const Str &prefix, Int value);
  void writeLineFlt(const Str &prefix, Flt value);

 private:
  static constexpr Int WRITE_BUFFER_SIZE = 65536;

  File file_;    // writing: growable memory
  Str target_;   // writing: the file that flush replaces
  Long saved_ = -1; // writing: the bytes the last replace put on disk
  Bool writing_ = false;
  Bool writeFailed_ = false;
  Bool exhausted_ = false; // a read gave nothing before the File's size: a file cut while open
  Char pendingRead_ = 0;  // the low surrogate of a 4-byte UTF-8 sequence, not handed out yet
  Char pendingWrite_ = 0; // a high surrogate waiting for its low one
  Int pos_ = 0, len_ = 0; // reading: the next byte and the bytes held in buffer_
  Int out_ = 0;           // writing: the bytes waiting in buffer_
  // Big files are read in pieces that the File hands over without its own buffer between.
  Byte *buffer_ = nullptr;
  Int bufferSize_ = 0;

  Bool fill();     // reading: the next piece of the file into the buffer; false at the end
  Int nextByte();  // -1 at the end
  Char readCharSlow();
  void putBytes(const Byte *data, Int size);
  void putByte(Byte b) {
    if (out_ >= bufferSize_) flushBuffer();
    buffer_[out_++] = b;
  }
  void flushBuffer();
  void putUtf8(UInt code);
  void putIndent();
  void appendToken(Char c);
  void appendPiece(const Char *piece, Int n);
  Bool readBuffered(Char &c);
  static void appendDoubling(Str &s, const Char *piece, Int n);
  static void appendDoubling(Str &s, CChar8 *piece, Int n); // characters 1-127
};

enum TextRunAction : Int { TEXT_RUN_KEEP = 0, TEXT_RUN_DROP = 1, TEXT_RUN_STOP = 2 };

// A whole character inside the buffer, decoded by readChar's rules; false (nothing read) at the
// end of the buffer, at a 4-byte UTF-8 sequence or its pending half: readChar takes those.
inline Bool TextFile::readBuffered(Char &c) {
  if (pos_ >= len_ || pendingRead_) return false;
  UInt b = buffer_[pos_];
  if (encoding == TEXT_UTF16) {
    if (pos_ + 1 >= len_) return false;
    c = Char(b | UInt(buffer_[pos_ + 1]) << 8);
    pos_ += 2;
  } else if (b < 0x80) {
    c = Char(b);
    pos_++;
  } else if (encoding == TEXT_ANSI) {
    c = WidenChar(Char8(b));
    pos_++;
  } else if ((b & 0xE0) != 0xE0) {
    if (pos_ + 1 >= len_) return false;
    c = Char(((b << 6) & 0x7FF) | (buffer_[pos_ + 1] & 0x3F));
    pos_ += 2;
  } else if (!(b & 0x10)) {
    if (pos_ + 2 >= len_) return false;
    c = Char(((b & 0x0F) << 12) | ((buffer_[pos_ + 1] & 0x3F) << 6) | (buffer_[pos_ + 2] & 0x3F));
    pos_ += 3;
  } else {
    return false;
  }
  return true;
}

template <typename F> Char TextFile::readRun(Str *out, F classify) {
  for (;;) {
    if (encoding != TEXT_UTF16 && !pendingRead_) {
      // Characters 1-127 read the same in the code page and in UTF-8: kept ones go to out as one
      // stretch of the buffer.
      const Byte *start = buffer_ + pos_, *p = start, *e = buffer_ + len_;
      while (p < e && UInt(*p) - 1 < 0x7F) {
        Int action = classify(Char(*p));
        if (action == TEXT_RUN_KEEP) {
          p++;
          continue;
        }
        if (out && p > start) appendDoubling(*out, reinterpret_cast<CChar8 *>(start), Int(p - start));
        start = ++p;
        if (action == TEXT_RUN_STOP) {
          pos_ = Int(p - buffer_);
          return Char(p[-1]);
        }
      }
      if (out && p > start) appendDoubling(*out, reinterpret_cast<CChar8 *>(start), Int(p - start));
      pos_ = Int(p - buffer_);
    }
    // The end of the buffer, a 0 or a character from 0x80: one character the general way.
    Char c;
    if (!readBuffered(c)) {
      c = readChar();
      if (!c && atEnd()) return 0;
    }
    Int action = classify(c);
    if (action == TEXT_RUN_STOP) return c;
    if (action == TEXT_RUN_KEEP && c && out) appendDoubling(*out, &c, 1);
  }
}

} // namespace KV
