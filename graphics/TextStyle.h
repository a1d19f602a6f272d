// Text styles: font, size, colour, shadow, alignment and spacing of drawn text; measuring through
// a style and splitting text into lines.
// Sections: the style, lines, the store and the default style.
//
// Threads: styles are loaded through TextStyleStore (its own lock) and read by the drawing thread;
// DefaultTextStyle is set when the display is created, under DisplayLock.
#pragma once
#include "math/Color.h"
#include "math/Vec.h"
#include "misc/Memc.h"
#include "misc/ResourceStore.h"
#include "misc/Types.h"

namespace KV {

struct Font;
class File;
class Str;

// --- the style ---

// The cursor and selection of a text control that draws through a style.
struct TextEditState {
  Bool overwrite = false;
  Int cursor = 0, selectionStart = 0;
};

struct TextStyle {
  Int spacingMode = 2; // 0 fixed cells (centred, advancing by the spacing only), 1 advances, 2 advances with kerning
  Byte shadow = 255, shade = 230;
  Color color = Color(255, 255, 255, 255);
  Vec2 align = Vec2(0, 0); // -1..1: x 1 starts at the point, -1 ends there; y 1 above, -1 below
  Vec2 size = Vec2(0.08f, 0.08f); // screen units per font pixel height
  Flt spacing = 0.06f;            // extra advance per character, a fraction of size y
  Flt lineSpacing = 1;
  Font *font = nullptr;           // null: DefaultFont
  TextEditState *edit = nullptr;  // null for loaded styles

  TextStyle(); // a copy of DefaultTextStyle
  // The defaults themselves (DefaultTextStyle and its reset).
  struct Defaults {};
  explicit TextStyle(Defaults);
  TextStyle &reset(); // the defaults, with DefaultFont

  // Leaves DefaultTextStyle on failure.
  Bool load(const Str &name);
  Bool load(File &f, const Str &folder);
  Bool save(File &f, const Str &fontName) const; // version 3

  const Font &fontOrDefault() const;
  TextStyle &pixelSize(); // one screen pixel per font pixel
  // Screen units; max < 0 the whole text.
  Flt textWidth(CChar *text, Int max = -1) const;
  Flt textWidth8(CChar8 *text, Int max = -1) const;
  Flt textWidthStr(const Str &text, Int max = -1) const;
  // The index of the first character that doesn't fit into x (nearest: whose middle isn't passed).
  Int textPos(CChar *text, Flt x, Bool nearest) const;
  Int lineCount(CChar *text, Flt width, Int wrapMode) const;
};

// --- lines ---

// One line of a split text (the Gui's TextLine is the edit control).
struct TextRow {
  CChar *start = nullptr;
  Int length = 0; // characters
  Int offset = 0; // of start from the text's beginning
};

// Wrap modes: 1 words kept whole (long words overflow), 2 long words broken, 3 at any character;
// others split at line feeds only. An empty text has no lines.
void SplitTextLines(CChar *text, const TextStyle &style, Flt width, Int wrapMode, Memc<TextRow> &lines);

// DrawTextW at the point.
void DrawTextAt(const TextStyle &style, const Vec2 &pos, CChar *text, Int maxChars = -1);

// --- the store and the default style ---

// Guarded by its own lock; elements start as copies of DefaultTextStyle.
extern ResourceStoreOf<TextStyle> TextStyleStore;
// Guarded by DisplayLock.
extern TextStyle DefaultTextStyle;

} // namespace KV
