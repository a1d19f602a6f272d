// Shared reading and geometry steps of the importers: text, numbers, words and blocks, geometry.
#include "import/ImportText.h"

#include "misc/Char.h"
#include "misc/File.h"
#include "misc/System.h"
#include "port/os/Utf8.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace KV {

// --- text ---

Bool ImportText::open(const Str &name) {
  bytes.clear();
  utf8 = false;
  File f;
  if (!f.read(name)) return false;
  Long size = f.size();
  if (size < 0 || size > Long(1) << 31) return false;
  std::string raw(size_t(size), '\0');
  if (size && !f.get(&raw[0], Int(size))) return false;
  const Byte *b = reinterpret_cast<const Byte *>(raw.data());
  if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    bytes.assign(raw, 3, std::string::npos);
    utf8 = true;
  } else if (size >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    utf8 = true;
    bytes.reserve(size_t(size / 2));
    // The loop starts after the two mark bytes, and its bound drops a single odd byte at the end.
    for (Long i = 2; i + 1 < size; i += 2) {
      UInt c = UInt(b[i]) | UInt(b[i + 1]) << 8;
      // A high surrogate followed by a low one makes one character: D83D DE00 gives 0x10000 +
      // (0x3D << 10) + 0x200 = 0x1F600. The extra step of i passes the low half. A half without
      // its partner goes on as it stands.
      if (c >= 0xD800 && c < 0xDC00 && i + 3 < size) {
        UInt low = UInt(b[i + 2]) | UInt(b[i + 3]) << 8;
        if (low >= 0xDC00 && low < 0xE000) {
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        }
      }
      OS::PutUtf8(bytes, c);
    }
  } else {
    // Without a mark the bytes are kept and utf8 stays false, so toStr widens those from 0x80
    // through WidenChar.
    bytes.swap(raw);
  }
  return true;
}

Str ImportText::toStr(const char *b, const char *e) const {
  Str out;
  if (e <= b) return out;
  std::u16string wide;
  wide.reserve(size_t(e - b));
  const Byte *p = reinterpret_cast<const Byte *>(b), *end = reinterpret_cast<const Byte *>(e);
  while (p < end) {
    UInt c = *p++;
    if (c >= 0x80) {
      if (!utf8) {
        c = WidenChar(Char8(c));
      } else {
        // The lead byte tells how many continuation bytes follow, and the mask keeps its payload
        // bits. C3 A9 has one: 0x03 << 6 | 0x29 gives 0xE9.
        Int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= more == 3 ? 0x07 : more == 2 ? 0x0F : 0x1F;
        for (; more && p < end && (*p & 0xC0) == 0x80; more--) c = c << 6 | (*p++ & 0x3F);
        // A sequence cut short becomes one '?'. The byte that broke it has not been consumed and
        // is read next as a character of its own.
        if (more) c = '?';
      }
    }
    // Zero characters are left out, so the string holds none inside its length.
    if (!c) continue;
    // Characters past 16 bits are written as a surrogate pair, the reverse of the joining done in
    // open.
    if (c >= 0x10000) {
      wide += char16_t(0xD800 + ((c - 0x10000) >> 10));
      wide += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      wide += char16_t(c);
    }
  }
  out.assign(wide.data(), Int(wide.size()));
  return out;
}

// --- numbers ---

const char *ParseNumber(const char *p, const char *e, Flt &out) {
  const char *s = p;
  Bool negative = false;
  if (s < e && (*s == '-' || *s == '+')) negative = *s++ == '-';
  // Up to 19 significant digits in an integer; the rest only move the decimal point.
  unsigned long long mantissa = 0;
  // digits starts counting at the first nonzero digit, so leading zeros use up no precision:
  // "0.00012" gives mantissa 12 and exponent -5.
  Int digits = 0, exponent = 0;
  Bool any = false;
  for (; s < e && *s >= '0' && *s <= '9'; s++, any = true) {
    if (digits < 19) {
      mantissa = mantissa * 10 + UInt(*s - '0');
      if (mantissa) digits++;
    } else {
      // An integer digit past the 19th is dropped from the mantissa but still makes the number ten
      // times larger. Past the 19th, fraction digits change nothing.
      exponent++;
    }
  }
  if (s < e && *s == '.') {
    s++;
    for (; s < e && *s >= '0' && *s <= '9'; s++, any = true) {
      if (digits < 19) {
        mantissa = mantissa * 10 + UInt(*s - '0');
        if (mantissa) digits++;
        exponent--;
      }
    }
  }
  // A sign or a point without digits is no number; out keeps the caller's value, which number()
  // and integer() rely on for their 0.
  if (!any) return p;
  // The exponent is taken only when a digit follows it. For "2em" the result is 2 and the returned
  // pointer stands on the 'e'.
  if (s < e && (*s == 'e' || *s == 'E')) {
    const char *x = s + 1;
    Bool expNegative = false;
    if (x < e && (*x == '-' || *x == '+')) expNegative = *x++ == '-';
    if (x < e && *x >= '0' && *x <= '9') {
      // ex stops growing once it reaches 10000, so a long run of exponent digits cannot overflow
      // it.
      Int ex = 0;
      for (; x < e && *x >= '0' && *x <= '9'; x++)
        if (ex < 10000) ex = ex * 10 + (*x - '0');
      exponent += expNegative ? -ex : ex;
      s = x;
    }
  }
  // Powers of ten up to 1e22 are exact doubles: the common numbers need no pow.
  static const Dbl POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  Dbl v = Dbl(mantissa);
  // A zero mantissa skips the scaling, so "0e999" stays 0 and does not become the largest value.
  // In "12.5e1" the two exponents cancel, and mantissa 125 is already the result.
  if (mantissa && exponent) {
    if (exponent < -400) v = 0;
    else if (exponent > 400) v = DBL_MAX;
    else if (exponent < 0 && exponent >= -22) v /= POW10[-exponent];
    else if (exponent > 0 && exponent <= 22) v *= POW10[exponent];
    else v *= std::pow(10.0, Dbl(exponent));
  }
  // The clamp comes before the cast, since a double beyond the float range must not be converted.
  if (v > FLT_MAX) v = FLT_MAX;
  out = Flt(negative ? -v : v);
  return s;
}

const char *ParseInteger(const char *p, const char *e, Int &out) {
  Flt f;
  const char *s = ParseNumber(p, e, f);
  if (s == p) return p;
  // 2147483520 is the largest float below 2^31. Clamping to it first keeps the cast to Int within
  // range, since converting a larger float is undefined.
  out = f >= 2147483520.0f ? 2147483520 : f <= -2147483520.0f ? -2147483520 : Int(f);
  return s;
}

Flt FiniteOr0(Flt f) { return std::isfinite(f) ? f : 0; }
Vec FiniteOr0(const Vec &v) { return Vec(FiniteOr0(v.x), FiniteOr0(v.y), FiniteOr0(v.z)); }

// --- words and blocks ---

namespace {

Bool IsBrace(char c) { return c == '{' || c == '}' || c == '[' || c == ']'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

} // namespace

Bool ImportWords::Word::SameIgnoringCase(const char *text, const char *keyword, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (Lower(text[i]) != Lower(keyword[i])) return false;
  return true;
}

void ImportWords::skipBlanks() {
  // Blanks may follow a comment and another comment may follow those, so the scan repeats until
  // neither is found.
  for (;;) {
    while (p_ < e_ && (Byte(*p_) <= ' ' || (vrml_ && *p_ == ','))) p_++;
    if (vrml_ && p_ < e_ && *p_ == '#') {
      while (p_ < e_ && *p_ != '\n') p_++;
      continue;
    }
    return;
  }
}

Bool ImportWords::atEnd() {
  skipBlanks();
  return p_ >= e_;
}

Bool ImportWords::next(Word &w) {
  skipBlanks();
  if (p_ >= e_) return false;
  w.b = p_;
  if (IsBrace(*p_)) {
    w.e = ++p_;
    return true;
  }
  if (*p_ == '"') {
    p_++;
    while (p_ < e_ && *p_ != '"' && *p_ != '\n') p_++;
    // The word keeps its quotes, which lets quoted() recognise it by its first character. An
    // unclosed text ends before the line break.
    if (p_ < e_ && *p_ == '"') p_++;
    w.e = p_;
    return true;
  }
  while (p_ < e_ && Byte(*p_) > ' ' && !IsBrace(*p_) && *p_ != '"' && !(vrml_ && (*p_ == ',' || *p_ == '#'))) p_++;
  w.e = p_;
  return true;
}

Bool ImportWords::peek(Word &w) {
  const char *at = p_;
  Bool got = next(w);
  // Putting the position back is the whole undo, as the cursor is the only state that reading
  // changes.
  p_ = at;
  return got;
}

Bool ImportWords::enterBlock() {
  Word w;
  for (;;) {
    if (!peek(w)) return false;
    // Words before the '{', such as a node's type name, are dropped. The '}' of the surrounding
    // block is left for the caller's own loop to end on.
    if (w.first() == '}') return false;
    next(w);
    if (w.first() == '{') return true;
  }
}

void ImportWords::skipBlock() {
  // Byte by byte: every brace outside a quoted text (and, in VRML, a comment) is a word of its own.
  Int depth = 1;
  // The opening '{' must already have been read, as the depth of 1 stands for it. Without its '}'
  // the scan stops at the end of the text.
  while (p_ < e_) {
    char c = *p_++;
    if (c == '{') {
      depth++;
    } else if (c == '}') {
      if (--depth == 0) return;
    } else if (c == '"') {
      while (p_ < e_ && *p_ != '"' && *p_ != '\n') p_++;
      if (p_ < e_ && *p_ == '"') p_++;
    } else if (vrml_ && c == '#') {
      while (p_ < e_ && *p_ != '\n') p_++;
    }
  }
}

Bool ImportWords::nextItem(Word &w) {
  for (;;) {
    if (!next(w)) return false;
    if (w.length() == 1 && w.first() == '}') return false;
    // A block that the caller did not enter is passed over here, so a caller interested in a
    // keyword must call enterBlock before asking for the next item. '[' and ']' are returned as
    // ordinary words.
    if (w.length() == 1 && w.first() == '{') {
      skipBlock();
      continue;
    }
    return true;
  }
}

Bool WordIsNumber(const ImportWords::Word &w) {
  Flt f;
  // The number must end where the word ends: "12" passes, "12abc" does not.
  return w.length() && ParseNumber(w.b, w.e, f) == w.e;
}

Bool ImportWords::nextValue(Word &w) {
  const char *at = p_;
  if (!next(w)) return false;
  if (w.length() == 1 && (w.first() == '{' || w.first() == '}')) {
    // The brace is put back so that a value left out of a block cannot swallow the block's end and
    // shift the nesting.
    p_ = at;
    return false;
  }
  return true;
}

Flt ImportWords::number() {
  Word w;
  Flt f = 0;
  if (nextValue(w)) ParseNumber(w.b, w.e, f);
  return f;
}

Int ImportWords::integer() {
  Word w;
  Int i = 0;
  if (nextValue(w)) ParseInteger(w.b, w.e, i);
  return i;
}

Bool ImportWords::numberIf(Flt &out) {
  Word w;
  if (!peek(w) || !WordIsNumber(w)) return false;
  next(w);
  ParseNumber(w.b, w.e, out);
  return true;
}

void ImportWords::skipWord() {
  Word w;
  nextValue(w);
}

Str ImportWords::quoted() {
  Word w;
  if (!peek(w) || w.first() != '"') return Str();
  next(w);
  const char *b = w.b + 1, *e = w.e;
  // A text cut off by the line end has no closing quote to remove.
  if (e > b && e[-1] == '"') e--;
  return text_.toStr(b, e);
}

Str ImportWords::restOfLine() {
  while (p_ < e_ && (*p_ == ' ' || *p_ == '\t')) p_++;
  const char *b = p_;
  while (p_ < e_ && *p_ != '\n') p_++;
  const char *e = p_;
  while (e > b && Byte(e[-1]) <= ' ') e--;
  return text_.toStr(b, e);
}

// --- geometry ---

void ImportSwapYZ(Mesh &mesh) {
  for (Int i = 0; i < mesh.parts.count; i++) {
    MeshGeometry &g = mesh.parts[i].geometry;
    for (Int v = 0; v < g.vtx.count; v++) {
      if (g.vtx.pos) g.vtx.pos[v] = Vec(g.vtx.pos[v].x, g.vtx.pos[v].z, g.vtx.pos[v].y);
      if (g.vtx.nrm) g.vtx.nrm[v] = Vec(g.vtx.nrm[v].x, g.vtx.nrm[v].z, g.vtx.nrm[v].y);
    }
    // Exchanging two axes mirrors the mesh, which would turn its faces inside out; exchanging two
    // corners of each face turns them back.
    for (Int t = 0; t < g.tri.count && g.tri.ind; t++) std::swap(g.tri.ind[t].y, g.tri.ind[t].z);
    // Exchanging the second and fourth corners reverses the quad around its first: 0 1 2 3 becomes
    // 0 3 2 1.
    for (Int q = 0; q < g.quad.count && g.quad.ind; q++) std::swap(g.quad.ind[q].y, g.quad.ind[q].w);
    // These components were derived from the old axes or corner order and no longer fit the
    // geometry.
    g.dropComponents(VTX_TAN | VTX_BIN | TRI_NRM | QUAD_NRM | TRI_ADJ_FACE | TRI_ADJ_EDGE | QUAD_ADJ_FACE |
                     QUAD_ADJ_EDGE);
  }
}

void ImportComputeMissingNormals(Mesh &mesh) {
  for (Int i = 0; i < mesh.parts.count; i++) {
    MeshGeometry &g = mesh.parts[i].geometry;
    if (!g.vtx.nrm && g.vtx.count) g.computeNormals(true);
  }
}

void ImportClear(Mesh *mesh, Memc<ImportMaterialDesc> *materials, Memc<Int> *partMaterials) {
  if (mesh) mesh->del();
  if (materials) materials->del();
  if (partMaterials) partMaterials->del();
}

Bool ImportNameStaysInside(const Str &name) {
  if (!name.length() || IsFullPath(name) || HasDrive(name) || name.firstChar() == '\\') return false;
  CChar *t = name.text();
  Int n = name.length();
  // Only a whole ".." component is refused: "a/../b" fails, while "a..b" passes.
  for (Int i = 0; i + 1 < n; i++)
    if (t[i] == '.' && t[i + 1] == '.' && (i == 0 || t[i - 1] == '/' || t[i - 1] == '\\') &&
        (i + 2 == n || t[i + 2] == '/' || t[i + 2] == '\\'))
      return false;
  return true;
}

Str ImportFolderOf(const Str &name) {
  Str folder = PathFolder(name);
  // An empty folder stays empty; adding a separator would turn a relative name into one from the
  // root.
  if (folder.length() && folder.lastChar() != '/' && folder.lastChar() != '\\') folder += Char('/');
  return folder;
}

} // namespace KV
