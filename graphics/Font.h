// Bitmap fonts: character records pointing into page images, with per-row edge gaps for kerning;
// the ".font" file, measuring, text codes, and the font store.
// Sections: the character record, the font, text codes, the store and the default font.
//
// Threads: a font is loaded through FontStore (its own lock) and otherwise read only; DefaultFont
// is loaded and deleted with the display, under DisplayLock.
#pragma once
#include "graphics/Image.h"
#include "math/Color.h"
#include "math/Vec.h"
#include "misc/Memc.h"
#include "misc/Mems.h"
#include "misc/ResourceStore.h"
#include "misc/Types.h"

namespace KV {

class File;
class Str;

// --- the character record ---

// 36 bytes, stored in the file as in memory.
struct FontChar {
  UShort chr;      // 16-bit code; 0: an unused record
  Byte page;       // index into Font::pages
  Byte width;      // advance in font pixels
  Byte gaps[8][2]; // per band of the cell: [0] columns from the left edge to the first ink, [1] from
                   // the advance edge back to the last; 255: no ink in the band
  Flt tex[4];      // u min, v min, u max, v max in the page
};
static_assert(sizeof(FontChar) == 36, "the file stores records as they are in memory");

const UShort FONT_NONE = 0xFFFF;

// --- the font ---

struct Font {
  Byte pageMode = 0; // 0 grey pages; else per-channel pages
  Byte pixelHeight = 0;
  Byte paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
  UShort map8[256];
  UShort map16[65536];
  Memc<FontChar> chars;
  Mems<Image> pages;

  Font();
  ~Font() { del(); }
  Font(const Font &) = delete;
  Font &operator=(const Font &) = delete;

  // A wrong magic, an unknown version or counts the file can't hold empty the font; a page that
  // can't be read returns false and keeps what was read before it.
  Bool load(File &f);
  Bool loadFile(const Str &name);
  // Writes version 2 (the font tool's writer).
  Bool save(File &f) const;
  Font &del();
  void buildMaps();

  Bool is() const { return pixelHeight != 0; }
  const FontChar *record16(Char c) const { return map16[c] == FONT_NONE ? nullptr : &chars[map16[c]]; }
  const FontChar *record8(Char8 c) const { return map8[Byte(c)] == FONT_NONE ? nullptr : &chars[map8[Byte(c)]]; }

  Int kerning8(Char8 a, Char8 b) const { return kerning(record8(a), record8(b)); }
  Int kerning16(Char a, Char b) const { return kerning(record16(a), record16(b)); }
  // Mode 1 the advance, mode 2 the advance plus the kerning with the next character, others 0.
  Int charWidth8(Int mode, CChar8 *text) const;
  Int charWidth16(Int mode, CChar *text) const;
  // Font pixels; length < 0 is the whole text. With a length the last character counted adds its
  // advance only.
  Int textWidth8(Int mode, CChar8 *text, Int length = -1) const;
  Int textWidth16(Int mode, CChar *text, Int length = -1) const;

  static Int kerning(const FontChar *a, const FontChar *b);
};

// "FontPow" as text drawing sends it: above 1 for small bright text. The font technique draws
// coverage as the font holds it for every colour (a power on light text only thinned it under its
// full shadow, so light text carried a third of the ink of dark text).
Flt FontPowFor(Flt pixelsX, Flt pixelsY, const Color &colour);

// --- text codes ---

// Built by the Gui from inline codes; kept in an array sorted by position.
struct TextCode {
  Int shadowKind = 0; // 3: back to the style's shadow
  Int colorKind = 0;  // 3: back to the style's colour
  Int noCodeKind = 0;
  Byte shadow = 0;
  Color colour = Color(255, 255, 255, 255);
  CChar *pos = nullptr; // the code applies from here on
};

// The code in force at pos: on an exact hit the first code at that position, else the one before
// the insertion point; -1 when none.
Int TextCodeFind(CChar *pos, const TextCode *codes, Int count);

// --- text drawing ---

struct TextStyle;
struct TextRow;
struct Rectangle;

// Whether text carets are in the hidden phase of their blink; the keyboard above installs it.
// Unset, carets always show.
extern Bool (*TextCaretHidden)();

// One of text8 and text16 (text16 wins); maxChars < 0 draws it all. Text codes point into text16,
// offset is where the text starts within the edited text of the style's edit state.
void DrawText(const TextStyle &style, Flt x, Flt y, CChar8 *text8, CChar *text16, Int maxChars = -1,
              const TextCode *codes = nullptr, Int codeCount = 0, Int offset = 0);
inline void DrawTextW(const TextStyle &style, Flt x, Flt y, CChar *text, Int maxChars = -1) {
  DrawText(style, x, y, nullptr, text, maxChars);
}
inline void DrawText8(const TextStyle &style, Flt x, Flt y, CChar8 *text, Int maxChars = -1) {
  DrawText(style, x, y, text, nullptr, maxChars);
}
void DrawTextLines(const TextStyle &style, const Rectangle &rect, const Memc<TextRow> &lines,
                   const TextCode *codes = nullptr, Int codeCount = 0);
void DrawTextInRect(const TextStyle &style, const Rectangle &rect, CChar *text, Int wrapMode,
                    const TextCode *codes = nullptr, Int codeCount = 0);
// Inverting block as wide as the character (0 or 0x10000 and above: no character).
void DrawTextCaret(const TextStyle &style, const Vec2 &topLeft, Flt height, Int character);
void DrawUnderline(const Color &colour, const Vec2 &pos, Flt height);
void SetTextDrawColor(Bool perChannel, const TextCode *code, const TextStyle &style);

// --- the store and the default font ---

// Guarded by its own lock; elements are deleted with their pages.
extern ResourceStoreOf<Font> FontStore;
// "font/Arial.font", loaded when the display is created. Guarded by DisplayLock.
extern Font DefaultFont;

void CreateDefaultFont();
void DeleteFonts();

} // namespace KV
