// What the importers share: foreign text read into memory as 8-bit text, numbers, words and
// brace blocks over it, and the axis and clean-up steps of the geometry.
// Sections: text, numbers, words and blocks, geometry.
#pragma once
#include "import/Import.h"

#include <cstddef>
#include <string>

namespace KV {

// --- text ---

// A whole text file in memory: code-page text as it stands, UTF-8 without its mark, UTF-16 turned
// into UTF-8. Always ends with a 0 byte after size() bytes, so scanners may look one byte ahead.
struct ImportText {
  std::string bytes;
  Bool utf8 = false; // how bytes from 0x80 widen

  Bool open(const Str &name); // paks first, then the disk; false when it cannot be read
  const char *begin() const { return bytes.data(); }
  const char *end() const { return bytes.data() + bytes.size(); }
  Str toStr(const char *b, const char *e) const;
};

// --- numbers ---

// Reads a decimal number (sign, digits, fraction, exponent) at p; returns the end of it, or p
// when none starts there. Values stay finite (clamped to the float range).
const char *ParseNumber(const char *p, const char *e, Flt &out);
const char *ParseInteger(const char *p, const char *e, Int &out); // reals cut toward zero

// Finite values, or 0: foreign numbers past the float range must not reach the geometry tools.
Flt FiniteOr0(Flt f);
Vec FiniteOr0(const Vec &v);

// --- words and blocks ---

// Words of a text separated by blanks and control characters. '{', '}', '[' and ']' are words of
// their own; a word starting with '"' runs to the next '"' on its line. In VRML mode ',' is a
// blank and '#' starts a comment to the end of the line.
class ImportWords {
 public:
  ImportWords(const ImportText &text, Bool vrml) : text_(text), p_(text.begin()), e_(text.end()), vrml_(vrml) {}

  struct Word {
    const char *b = nullptr, *e = nullptr;
    Int length() const { return Int(e - b); }
    Char8 first() const { return b < e ? *b : 0; }
    // Ignoring case; keywords are literals, their lengths known here.
    template <size_t N> Bool is(const char (&keyword)[N]) const {
      return size_t(e - b) == N - 1 && SameIgnoringCase(b, keyword, N - 1);
    }
    static Bool SameIgnoringCase(const char *text, const char *keyword, size_t n);
  };

  Bool next(Word &w); // false at the end
  Bool peek(Word &w); // the next word, left unread
  // Reads words up to a '{' (true); false at the end or before a '}', which stays unread.
  Bool enterBlock();
  // Up to and including the '}' that closes the current block.
  void skipBlock();
  // The next word of this block; nested blocks are skipped; false after the block's '}'.
  Bool nextItem(Word &w);
  // A number as the next word, 0 when it does not read as one; braces stay unread.
  Flt number();
  Int integer();
  Bool numberIf(Flt &out); // the next word when it reads wholly as a number
  void skipWord();         // one word; braces stay unread
  Str quoted();            // the next word's text without its quotes
  Str restOfLine();        // the rest of the current line, without blanks at its ends
  Str toStr(const Word &w) const { return text_.toStr(w.b, w.e); }
  Bool atEnd();

 private:
  const ImportText &text_;
  const char *p_, *e_;
  Bool vrml_;
  void skipBlanks();
  Bool nextValue(Word &w); // the next word unless it is a brace, which stays unread
};

// Whether the word reads wholly as a number.
Bool WordIsNumber(const ImportWords::Word &w);

// --- geometry ---

// (x, y, z) to (x, z, y) for positions and normals, with the winding reversed: the axes of the
// 3DS and ASE files.
void ImportSwapYZ(Mesh &mesh);
// Normals for every part of level 0 that has none.
void ImportComputeMissingNormals(Mesh &mesh);
// Clears what an import was given, for a failed import.
void ImportClear(Mesh *mesh, Memc<ImportMaterialDesc> *materials, Memc<Int> *partMaterials);
// The folder of a file, for the files it names ("a/b.obj" gives "a/").
Str ImportFolderOf(const Str &name);
// Whether a file named inside a model file lies in the model's folder tree: relative, without a
// drive and without ".." components. Other names are not read.
Bool ImportNameStaysInside(const Str &name);

} // namespace KV
