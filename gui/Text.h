// The static text control: a text drawn in its rect with a text style, optional wrapping and an
// optional panel behind it; inline colour and shadow codes in square brackets, parsed once when
// the text is set.
#pragma once
#include "graphics/Font.h"
#include "gui/GuiObj.h"
#include "math/Color.h"
#include "misc/Mems.h"

namespace KV {

struct GuiStyle;
struct TextStyle;

// Hexadecimal colour: leading blanks skipped, then 3 (rgb), 4 (rgba), 6 (rrggbb) or 8 (rrggbbaa)
// digits; any other count of digits gives white.
Color ParseHexColor(CChar *text);
// One or two hexadecimal digits after leading blanks (one digit d is d x 17); none gives 255.
Byte HexByte(CChar *text);
// Splits a coded source into the text shown and the codes, whose positions point into text.
void ParseTextCodes(CChar *source, Str &text, Mems<TextCode> &codes);

struct Text : GuiObj {
  Int wrap = 0; // 0 line feeds only, 1 at spaces, 2 at spaces breaking long words, 3 by characters
  const TextStyle *style = nullptr;
  GuiStyle *background = nullptr;
  Str text;
  Mems<TextCode> codes; // in text order; positions point into text

  Text() = default;
  ~Text() override;

  Text &create(const Str &text, const TextStyle *style = nullptr);
  Text &create(const Rectangle &r, const Str &text, const TextStyle *style = nullptr);
  Text &create(const Vec2 &pos, const Str &text, const TextStyle *style = nullptr);
  Text &setText(const Str &value);
  Text &setCodedText(const Str &value);
  Text &clear();
  Int codeCount() const { return codes.count; }

  void del() override;
  void draw(const GuiContext &c) override;
  Bool save(File &f) const override;
  Bool load(File &f) override;
};

} // namespace KV
