// Text control: inline codes, creation, drawing, save and load.
#include "gui/Text.h"
#include "graphics/Draw2D.h"
#include "graphics/RenderState.h"
#include "graphics/TextStyle.h"
#include "gui/Gui.h"
#include "gui/GuiFile.h"
#include "gui/GuiStyle.h"
#include "misc/Memc.h"
#include "misc/Text.h"

namespace KV {

// --- inline codes ---

static Int HexValue(Char c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  // The terminator also gives -1, which is what stops the digit loops at the end of a text.
  return -1;
}

static CChar *LeadingBlanks(CChar *t) {
  while (*t == u' ' || *t == u'\t') t++;
  return t;
}

Color ParseHexColor(CChar *text) {
  CChar *t = LeadingBlanks(text);
  Int d[8], n = 0;
  // Reading ends after eight digits, so a ninth is ignored.
  while (n < 8 && HexValue(t[n]) >= 0) {
    d[n] = HexValue(t[n]);
    n++;
  }
  // Times 17 repeats the digit: 8 becomes 0x88 = 136 and f becomes 255.
  auto one = [&](Int i) { return Byte(d[i] * 17); };
  auto two = [&](Int i) { return Byte(d[i] * 16 + d[i + 1]); };
  switch (n) {
  case 3: return Color(one(0), one(1), one(2), 255);
  case 4: return Color(one(0), one(1), one(2), one(3));
  case 6: return Color(two(0), two(2), two(4), 255);
  case 8: return Color(two(0), two(2), two(4), two(6));
  default: return Color(255, 255, 255, 255);
  }
}

Byte HexByte(CChar *text) {
  CChar *t = LeadingBlanks(text);
  Int a = HexValue(t[0]);
  if (a < 0) return 255;
  // Reading t[1] is within the text because t[0] was a digit, not the terminator. "8" gives 136,
  // "80" gives 128.
  Int b = HexValue(t[1]);
  return b < 0 ? Byte(a * 17) : Byte(a * 16 + b);
}

// A code starts from the previous one: modes that were 3 stay 3, the others become 0.
static TextCode &NewCode(Memc<TextCode> &codes, Memc<Int> &positions, Int at) {
  // A code holds the whole state from its position on, not just the change. Kind 1 opens a value,
  // 2 returns to an enclosing one, 3 is the default state and 0 means this code leaves that part
  // as it was.
  TextCode next;
  if (codes.count) {
    next = codes[codes.count - 1];
    if (next.shadowKind != 3) next.shadowKind = 0;
    if (next.colorKind != 3) next.colorKind = 0;
    if (next.noCodeKind != 3) next.noCodeKind = 0;
  } else {
    next.shadowKind = next.colorKind = next.noCodeKind = 3;
    next.shadow = 255;
    next.colour = Color(255, 255, 255, 255);
  }
  // Positions are kept as indexes while parsing, since text is still growing and its buffer may
  // move.
  positions.add(at);
  return codes.add(next);
}

void ParseTextCodes(CChar *source, Str &text, Mems<TextCode> &out) {
  // The output is emptied before the source is read, so source must not point into text;
  // setCodedText passes a copy for this reason.
  text.clear();
  out.del();
  Memc<TextCode> codes;
  Memc<Int> positions;
  Memc<Color> colours;
  Memc<Byte> shadows;
  Bool noCode = false;
  CChar *s = source ? source : u"";
  while (*s) {
    if (*s != u'[') {
      text += *s++;
      continue;
    }
    CChar *code = s + 1, *searchFrom = code;
    Int at = text.length();
    if (!noCode && (TextStartsWith(code, u"col=") || TextStartsWith(code, u"color="))) {
      // The fourth character tells the short form from the long one: '=' in "col=", 'o' in
      // "color=". The search for the closing bracket starts after the '='.
      searchFrom = code + (code[3] == u'=' ? 4 : 6);
      Color c = ParseHexColor(searchFrom);
      TextCode &t = NewCode(codes, positions, at);
      t.colorKind = 1;
      t.colour = c;
      colours.add(c);
    } else if (!noCode && (TextStartsWith(code, u"shd=") || TextStartsWith(code, u"shadow="))) {
      searchFrom = code + (code[3] == u'=' ? 4 : 7);
      Byte v = HexByte(searchFrom);
      TextCode &t = NewCode(codes, positions, at);
      t.shadowKind = 1;
      t.shadow = v;
      shadows.add(v);
    } else if (!noCode && TextStartsWith(code, u"/col")) {
      TextCode &t = NewCode(codes, positions, at);
      // The stack holds the open colours. In [col=f00]a[col=0f0]b[/col]c[/col]d the first closing
      // code drops green and returns to red with kind 2; the second empties the stack and gives
      // white with kind 3. A closing code without an opening one also gives the default.
      if (colours.count) colours.popLast();
      if (colours.count) {
        t.colorKind = 2;
        t.colour = colours[colours.count - 1];
      } else {
        t.colorKind = 3;
        t.colour = Color(255, 255, 255, 255);
      }
    } else if (!noCode && TextStartsWith(code, u"/sh")) {
      // Only the start is compared, so /shd and /shadow both arrive here.
      TextCode &t = NewCode(codes, positions, at);
      if (shadows.count) shadows.popLast();
      if (shadows.count) {
        t.shadowKind = 2;
        t.shadow = shadows[shadows.count - 1];
      } else {
        t.shadowKind = 3;
        t.shadow = 255;
      }
    } else if (TextStartsWith(code, u"nocode")) {
      // From here on colour and shadow codes are shown as plain text; the two nocode codes are
      // still recognised.
      noCode = true;
      NewCode(codes, positions, at).noCodeKind = 1;
    } else if (TextStartsWith(code, u"/nocode")) {
      noCode = false;
      NewCode(codes, positions, at).noCodeKind = 3;
    } else {
      // Not a code: the bracket is shown, and the main loop copies what follows it.
      text += u'[';
      s++;
      continue;
    }
    CChar *close = searchFrom;
    while (*close && *close != u']') close++;
    if (!*close) break; // an unclosed code ends the text
    s = close + 1;
  }
  out.setNum(codes.count);
  for (Int i = 0; i < codes.count; i++) {
    out[i] = codes[i];
    // The text is complete now, so pointers into it stay valid until it is next changed. A code at
    // the very end points to the terminator.
    out[i].pos = text.text() + positions[i];
  }
}

// --- the control ---

Text::~Text() { Text::del(); }

Text &Text::create(const Str &value, const TextStyle *s) {
  del();
  type = GO_TEXT;
  text = value;
  style = s ? s : &Gui.styles[7];
  return *this;
}

Text &Text::create(const Rectangle &r, const Str &value, const TextStyle *s) {
  create(value, s);
  setRect(r);
  return *this;
}

Text &Text::create(const Vec2 &pos, const Str &value, const TextStyle *s) {
  // A rect without size, standing at the point.
  return create(Rectangle(pos, pos), value, s);
}

Text &Text::setText(const Str &value) {
  // The codes point into the old text and go before it is replaced.
  codes.del();
  text = value;
  return *this;
}

Text &Text::setCodedText(const Str &value) {
  Str copy = value; // value may be this text
  ParseTextCodes(copy.text(), text, codes);
  return *this;
}

Text &Text::clear() {
  codes.del();
  text.clear();
  return *this;
}

void Text::del() {
  codes.del();
  wrap = 0;
  style = nullptr;
  background = nullptr;
  text.del();
  GuiObj::del();
}

void Text::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  SetClipRect(&c.clip);
  Rectangle r = rect + c.offset;
  if (Gui.textOutlineColor.a) r.draw(Gui.textOutlineColor, false);
  if (background) background->draw(r);
  DrawTextInRect(style ? *style : Gui.styles[7], r, text.text(), wrap, codes.data, codes.count);
}

// --- save and load ---

Bool Text::save(File &f) const {
  if (!GuiObj::save(f)) return false;
  f.putVarUInt(4);
  f.putByte(Byte(wrap));
  f.putStr(text);
  // A style the store has no name for is written as an empty name, and load then falls back to the
  // default style.
  CChar *styleName = style ? TextStyleStore.fileName(style) : nullptr;
  f.putStr(styleName ? styleName : u"");
  CChar *backName = background ? GuiStyleStore.fileName(background) : nullptr;
  f.putStr(backName ? backName : u"");
  f.putInt(codes.count);
  for (Int i = 0; i < codes.count; i++) {
    const TextCode &t = codes[i];
    Byte b[8] = {Byte(t.shadowKind), Byte(t.colorKind), Byte(t.noCodeKind), t.shadow,
                 t.colour.r, t.colour.g, t.colour.b, t.colour.a};
    f.put(b, 8);
    // Written as an offset from the start of the text, as the pointer means nothing in another
    // run.
    f.putInt(Int(t.pos - text.text()));
  }
  return f.flush();
}

// The codes of versions 3 (17 bytes each) and 4 (12 bytes); the count is bounded by the bytes
// left and a position must lie within the text.
static Bool LoadCodes(File &f, UInt version, Text &t) {
  Int count;
  if (!GetRaw(f, count)) return false;
  Int size = version >= 4 ? 12 : 17;
  // The count is checked before the array is made: 100 codes of version 4 need 1200 bytes. Long
  // keeps the product from overflowing.
  if (count < 0 || Long(count) * size > f.left()) return false;
  t.codes.setNum(count);
  for (Int i = 0; i < count; i++) {
    TextCode &c = t.codes[i];
    Int pos;
    if (version >= 4) {
      Byte b[8];
      if (!f.get(b, 8)) return false;
      c.shadowKind = b[0];
      c.colorKind = b[1];
      c.noCodeKind = b[2];
      c.shadow = b[3];
      c.colour = Color(b[4], b[5], b[6], b[7]);
    } else {
      Int shadowMode, colorMode;
      Byte b[5];
      if (!GetRaw(f, shadowMode) || !GetRaw(f, colorMode) || !f.get(b, 5)) return false;
      c.shadowKind = Byte(shadowMode);
      c.colorKind = Byte(colorMode);
      // Version 3 has no such field, so the default state is assumed.
      c.noCodeKind = 3;
      c.shadow = b[0];
      c.colour = Color(b[1], b[2], b[3], b[4]);
    }
    // A position equal to the length is allowed: it belongs to a code after the last character.
    if (!GetRaw(f, pos) || pos < 0 || pos > t.text.length()) return false;
    c.pos = t.text.text() + pos;
  }
  return true;
}

Bool Text::load(File &f) {
  del();
  if (!GuiObj::load(f)) return false;
  UInt version;
  if (!f.getVarUInt(version) || version > 4) return false;
  type = GO_TEXT;
  // Stays in use when the file names no style or one the store does not return.
  style = &Gui.styles[7];
  Str styleName, backName;
  // Version 2 added the wrap byte; before it wrap keeps the 0 set by del. Version 1 stores its
  // strings raw and version 0 stores them raw as AnsiStr.
  if (version >= 2) {
    Byte w;
    if (!GetRaw(f, w) || !f.getStr(text) || !f.getStr(styleName) || !f.getStr(backName)) return false;
    wrap = w;
  } else if (version == 1) {
    if (!f.getStrRaw(text) || !f.getStrRaw(styleName) || !f.getStrRaw(backName)) return false;
  } else {
    AnsiStr t, s, b;
    if (!f.getStrRaw(t) || !f.getStrRaw(s) || !f.getStrRaw(b)) return false;
    text = t;
    styleName = s;
    backName = b;
  }
  if (styleName.length())
    if (const TextStyle *s = TextStyleStore.get(styleName)) style = s;
  if (backName.length()) background = GuiStyleStore.get(backName);
  // Has to come after the text is read, because the offsets are checked against it and turned into
  // pointers into it.
  if (version >= 3 && !LoadCodes(f, version, *this)) return false;
  return true;
}

} // namespace KV
