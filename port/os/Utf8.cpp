// UTF-16 <-> UTF-8, replacing what cannot be converted with U+FFFD.
#include "port/os/Utf8.h"

#include <cstring>

namespace KV {
namespace OS {

// Picks the shortest form by range, and the lead byte's high bits tell a decoder how many bytes
// follow. U+20AC takes three: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C give E2 82 AC. Surrogates are not
// checked here; Utf8FromText replaces them before it calls.
void PutUtf8(std::string &out, UInt c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

std::string Utf8FromText(CChar *text, Int length) {
  std::string out;
  if (!text || length <= 0) return out;
  out.reserve(size_t(length));
  for (Int i = 0; i < length; i++) {
    UInt c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (UInt(text[i + 1]) - 0xDC00);
      i++;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    PutUtf8(out, c);
  }
  return out;
}

std::string Utf8FromText(CChar *text) {
  Int n = 0;
  if (text)
    while (text[n]) n++;
  return Utf8FromText(text, n);
}

std::u16string TextFromUtf8(const char *text, size_t size) {
  std::u16string out;
  if (!text) return out;
  out.reserve(size);
  const Byte *s = reinterpret_cast<const Byte *>(text);
  for (size_t i = 0; i < size;) {
    UInt c = s[i];
    // C0 and C1 could only start overlong forms and F5 upwards only values past U+10FFFF, so they
    // are refused as leads, like stray continuation bytes.
    Int extra = c < 0x80 ? 0 : c >= 0xC2 && c < 0xE0 ? 1 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xF0 && c < 0xF5 ? 3 : -1;
    if (extra < 0 || i + size_t(extra) >= size) { // a lead byte that cannot start a sequence, or one cut short
      out += u'\uFFFD';
      i++;
      continue;
    }
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra bytes.
    UInt v = extra ? c & (0x3F >> extra) : c;
    Bool ok = true;
    for (Int k = 1; k <= extra; k++) {
      if ((s[i + k] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      v = (v << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if (ok && ((extra == 2 && v < 0x800) || (extra == 3 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v < 0xE000)))
      ok = false;
    if (!ok) {
      out += u'\uFFFD';
      // Only the lead is skipped, so the bytes after it are tried again as leads: E0 80 80 yields
      // three U+FFFD.
      i++;
      continue;
    }
    if (v >= 0x10000) {
      v -= 0x10000;
      out += Char(0xD800 + (v >> 10));
      out += Char(0xDC00 + (v & 0x3FF));
    } else {
      out += Char(v);
    }
    i += size_t(extra) + 1;
  }
  return out;
}

std::u16string TextFromUtf8(const char *text) { return TextFromUtf8(text, text ? std::strlen(text) : 0); }

} // namespace OS
} // namespace KV
