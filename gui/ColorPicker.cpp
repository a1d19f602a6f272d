// The colour picker: colour changes, the rows' converters, the window's layout, and the three
// panels' input and drawing.
#include "gui/ColorPicker.h"

#include "graphics/DrawBatch.h"
#include "graphics/Draw2D.h"
#include "graphics/RenderState.h"
#include "graphics/TextStyle.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Touch.h"
#include "math/Color.h"
#include "math/Scalar.h"
#include "misc/NumberText.h"
#include "misc/Text.h"

#include <cmath>
#include <cstring>

namespace KV {

static const Byte KEY_ESCAPE = 1;

ColorPicker::~ColorPicker() = default;

// --- colour changes ---

void ColorPicker::changed() {
  if (callback) Gui.queueCall(callback, callbackUser);
}

// Leaving on equal bytes matters because a held panel calls this every update; without it each
// call would queue the callback. Otherwise hsb is recomputed, so both forms of the colour stay in
// step.
ColorPicker &ColorPicker::setRGBA(const Vec4 &c, Bool quiet) {
  if (!std::memcmp(&c, &rgba, sizeof(c))) return *this;
  rgba = c;
  hsb = RgbToHsb(Vec(c.x, c.y, c.z));
  refreshRows();
  if (!quiet) changed();
  return *this;
}

ColorPicker &ColorPicker::setRGB(const Vec &c, Bool quiet) { return setRGBA(Vec4(c.x, c.y, c.z, rgba.w), quiet); }

// Keeps h as given instead of deriving it back from the RGB result. At saturation 0 red, green and
// blue are equal and the hue could not be recovered, so the hue marker would jump. Alpha is
// untouched.
ColorPicker &ColorPicker::setHSB(const Vec &h, Bool quiet) {
  if (!std::memcmp(&h, &hsb, sizeof(h))) return *this;
  hsb = h;
  Vec c = HsbToRgb(h);
  rgba.x = c.x;
  rgba.y = c.y;
  rgba.z = c.z;
  refreshRows();
  if (!quiet) changed();
  return *this;
}

void ColorPicker::refreshRows() {
  for (Int i = rows.count() - 1; i >= 0; i--) rows.elm(i).fromData(this);
}

// Changes only how the rows show and accept values; the colour itself stays in the 0 to 1 scale.
// An equal mode returns early without touching the rows.
ColorPicker &ColorPicker::setRealMode(Bool real) {
  if (real == realMode) return *this;
  realMode = real;
  for (Int i = 0; i < rows.count(); i++) {
    Property &p = rows.elm(i);
    p.min = 0;
    p.max = real ? 1 : 255;
    p.minEnabled = p.maxEnabled = true;
    p.mouseSpeed = real ? 0.4f : 40;
    // The blank row has no member type and must stay without one.
    if (p.member.type) p.member.type = real ? MEMBER_REAL : MEMBER_INT;
  }
  refreshRows();
  return *this;
}

// --- the rows' converters ---

namespace {

// Maps 0 to 3 to the RGBA parts and 4 to 6 to the HSB parts, the numbering used by the row
// converters.
Flt &Component(ColorPicker &p, Int c) {
  switch (c) {
  case 0: return p.rgba.x;
  case 1: return p.rgba.y;
  case 2: return p.rgba.z;
  case 3: return p.rgba.w;
  case 4: return p.hsb.x;
  case 5: return p.hsb.y;
  default: return p.hsb.z;
  }
}

template <Int C> Str ToText(CPtr record) {
  ColorPicker &p = *static_cast<ColorPicker *>(const_cast<Ptr>(record));
  Flt v = Component(p, C);
  if (p.realMode) return RealToText3(v);
  Dbl s = Dbl(v) * 255;
  // Rounds halves away from zero: 0.5 gives 127.5 and shows as 128, and -0.5 shows as -128.
  return IntToText(Int(s < 0 ? -std::floor(-s + 0.5) : std::floor(s + 0.5)));
}

template <Int C> void FromText(Ptr record, const Str &text) {
  ColorPicker &p = *static_cast<ColorPicker *>(record);
  Flt v = ParseFlt(text.text());
  // The factor is about 1 / 255, the reverse of ToText: an entered 128 is stored as about 0.502.
  if (!p.realMode) v *= 0.003921569f;
  if (C < 3) {
    Vec c(p.rgba.x, p.rgba.y, p.rgba.z);
    (C == 0 ? c.x : C == 1 ? c.y : c.z) = v;
    p.setRGB(c);
  } else if (C == 3) {
    // Alpha has no part in hsb, so it is written directly; going through setRGBA would recompute
    // hsb from RGB and could lose the hue of a grey.
    if (v != p.rgba.w) {
      p.rgba.w = v;
      p.refreshRows();
      p.changed();
    }
  } else {
    Vec h = p.hsb;
    (C == 4 ? h.x : C == 5 ? h.y : h.z) = v;
    p.setHSB(h);
  }
}

// Offset and size are 0 because the converters do the access: they treat the record as the whole
// picker, which create() sets as each row's target.
MemberDesc RowMember(Str (*to)(CPtr), void (*from)(Ptr, const Str &)) {
  MemberDesc m(MEMBER_INT, 0, 0);
  m.toTextFunc = to;
  m.fromTextFunc = from;
  return m;
}

void ToggleMode(Ptr picker) {
  ColorPicker &p = *static_cast<ColorPicker *>(picker);
  p.setRealMode(!p.realMode);
}

TextStyle &LabelStyle() {
  // Built on first use and then shared by the pickers, instead of during static initialisation.
  static TextStyle style = [] {
    TextStyle s; // a copy of the default text style
    s.align = Vec2(1, 0);
    s.size = Vec2(0.04f, 0.04f);
    return s;
  }();
  return style;
}

} // namespace

// --- the window ---

ColorPicker &ColorPicker::create(const Str &title) {
  Str full(u"Color Picker");
  if (title.length()) {
    full += u" - \"";
    full += title;
    full += u"\"";
  }
  Window::create(Rectangle(-0.505f, -0.35f, 0.505f, 0.35f), full);
  if (Gui.activeDesktop) Gui.activeDesktop->add(*this);
  closeButton().hidden = false;
  const TextStyle &label = LabelStyle();
  satLumPanel.create(this);
  // Coordinates run right and down from the top left, so y is negative. The other panels follow
  // from this one: hue spans x 0.63 to 0.68, and the colour panel 0.72 to 0.87.
  satLumPanel.setRect(Rectangle(0.05f, -0.59f, 0.59f, -0.05f));
  add(satLumPanel);
  huePanel.create(this);
  Flt hx = satLumPanel.rect.max.x + 0.04f;
  huePanel.setRect(Rectangle(hx, satLumPanel.rect.min.y, hx + 0.05f, satLumPanel.rect.max.y));
  add(huePanel);
  colorsPanel.create(this);
  Flt cx = huePanel.rect.max.x + 0.04f, top = huePanel.rect.max.y;
  colorsPanel.setRect(Rectangle(cx, top - 0.15f, cx + 0.15f, top));
  add(colorsPanel);
  Flt h = colorsPanel.rect.height();
  // The labels sit at the middle heights of the panel's two halves, the new colour above and the
  // old one below, as Colors::draw paints them.
  newText.create(Vec2(colorsPanel.rect.max.x + 0.02f, colorsPanel.rect.min.y + 0.75f * h), Str(u"new"), &label);
  oldText.create(Vec2(colorsPanel.rect.max.x + 0.02f, colorsPanel.rect.min.y + 0.25f * h), Str(u"old"), &label);
  add(newText);
  add(oldText);

  rows.clear();
  // The nameless entry makes a blank row between the RGBA and HSB groups; the mode button is
  // placed there.
  static const struct {
    CChar *name;
    Str (*to)(CPtr);
    void (*from)(Ptr, const Str &);
  } channels[] = {{u"Red", ToText<0>, FromText<0>}, {u"Green", ToText<1>, FromText<1>}, {u"Blue", ToText<2>, FromText<2>},
                   {u"Alpha", ToText<3>, FromText<3>}, {u"", nullptr, nullptr},           {u"Hue", ToText<4>, FromText<4>},
                   {u"Sat", ToText<5>, FromText<5>},   {u"Lum", ToText<6>, FromText<6>}};
  for (const auto &s : channels) {
    Property &p = rows.add();
    p.create(Str(s.name), s.to ? RowMember(s.to, s.from) : MemberDesc());
    p.setTarget(this);
  }
  Rectangle covered;
  AddPropertyRows(covered, rows, *this, Vec2(colorsPanel.rect.min.x, colorsPanel.rect.min.y - 0.03f), &label, nullptr, 0.15f);
  // Aims at the blank row, fifth of eight from the top. If the rows are 0.05 high, its centre lies
  // 0.175 above the bottom, and this gives 0.4 * 3 / 7 + 0.004, about 0.175.
  Flt mid = covered.min.y + covered.height() * 3 / 7 + 0.004f;
  modeButton.create(Rectangle(covered.min.x, mid - 0.019f, covered.min.x + 0.1f, mid + 0.019f), Str(u"mode"));
  modeButton.focusable = false;
  modeButton.setCallback(ToggleMode, this);
  add(modeButton);
  // Set to the opposite first, as setRealMode returns early on an equal mode and the new rows
  // would not get their ranges.
  realMode = true;
  setRealMode(false);
  return *this;
}

void ColorPicker::show() {
  // Remembered only when the picker goes from hidden to shown, so showing an open one keeps the
  // old colour. It has to precede GuiObj::show(), after which hidden no longer tells the two cases
  // apart.
  if (hidden) previous = rgba;
  GuiObj::show();
}

void ColorPicker::update(const GuiContext &c) {
  Window::update(c);
  // Tested only while this is the active window, and the input is used up so that nothing else
  // answers the same press.
  if (Gui.activeWindow == this && ((Keyboard.keyState[KEY_ESCAPE] & KEY_PUSHED) || (Mouse.buttons[2] & BUTTON_PUSHED))) {
    Keyboard.consume(KEY_ESCAPE);
    Mouse.consume(2);
    hide();
  }
}

// --- the panels ---

// The pointer on a panel this frame: the mouse while it holds button 0 on it, else a touch
// held on it; false for neither.
static Bool PanelPointer(const GuiObj &panel, const GuiContext &c, Vec2 &at) {
  if (panel.hidden || panel.disabled || c.hidden || c.disabled) return false;
  if (Gui.mouseFocus == &panel && (Mouse.buttons[0] & BUTTON_ON)) {
    at = Mouse.pos;
    return true;
  }
  for (Int i = 0; i < Touches.count; i++)
    if (Touches[i].guiObj == &panel && (Touches[i].state & BUTTON_ON)) {
      at = Touches[i].pos;
      return true;
    }
  return false;
}

// Depends on the panel's user pointer being the picker, which ColorPicker::create passes to each
// panel.
static ColorPicker &PickerOf(const GuiCustom &panel) { return *static_cast<ColorPicker *>(panel.user); }

void ColorPicker::SatLum::update(const GuiContext &c) {
  Vec2 at;
  if (!PanelPointer(*this, c, at)) return;
  Rectangle r = rect + c.offset;
  ColorPicker &p = PickerOf(*this);
  // Saturation runs left to right and brightness bottom to top, while the hue is kept. On a panel
  // from x 0.05 to 0.59, a pointer at 0.32 gives saturation 0.5.
  p.setHSB(Vec(p.hsb.x, LerpRS(r.min.x, r.max.x, at.x), LerpRS(r.min.y, r.max.y, at.y)));
}

void ColorPicker::Hue::update(const GuiContext &c) {
  Vec2 at;
  if (!PanelPointer(*this, c, at)) return;
  Rectangle r = rect + c.offset;
  ColorPicker &p = PickerOf(*this);
  p.setHSB(Vec(LerpRS(r.min.y, r.max.y, at.y), p.hsb.y, p.hsb.z));
}

void ColorPicker::Colors::update(const GuiContext &c) {
  Vec2 at;
  if (!PanelPointer(*this, c, at)) return;
  Rectangle r = rect + c.offset;
  // The lower half shows the previous colour, and pressing it brings that colour back, alpha
  // included. The upper half does not react.
  Rectangle lower(r.min.x, r.min.y, r.max.x, (r.min.y + r.max.y) * 0.5f);
  if (at.x >= lower.min.x && at.x <= lower.max.x && at.y >= lower.min.y && at.y <= lower.max.y) {
    ColorPicker &p = PickerOf(*this);
    p.setRGBA(p.previous);
  }
}

static const Color OUTLINE(0, 0, 0, 112);
static const Byte ALPHA_INVERT = 10; // destination colour inverted

static void Outline(const Rectangle &r) { DrawRectBorder(OUTLINE, r.min.x, r.min.y, r.max.x, r.max.y); }

void ColorPicker::SatLum::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  SetClipRect(&c.clip);
  Rectangle r = rect + c.offset;
  ColorPicker &p = PickerOf(*this);
  Flt w = r.width(), h = r.height();
  // The colour does not vary linearly across the whole square, so it is cut into 8 by 8 cells with
  // exact colours at their corners and blending only inside each cell.
  for (Int i = 0; i < 8; i++)
    for (Int j = 0; j < 8; j++) {
      Flt s0 = j / 8.0f, s1 = (j + 1) / 8.0f, b0 = i / 8.0f, b1 = (i + 1) / 8.0f;
      Vec2 a(r.min.x + w * s0, r.min.y + h * b0), b(r.min.x + w * s1, r.min.y + h * b0), cc(r.min.x + w * s1, r.min.y + h * b1),
          d(r.min.x + w * s0, r.min.y + h * b1);
      Color ca = HsbColor(p.hsb.x, s0, b0), cb = HsbColor(p.hsb.x, s1, b0), ccol = HsbColor(p.hsb.x, s1, b1),
            cd = HsbColor(p.hsb.x, s0, b1);
      DrawBatch.triangle2DColors(ca, cb, ccol, a, b, cc);
      DrawBatch.triangle2DColors(ca, ccol, cd, a, cc, d);
    }
  DrawBatch.end();
  Outline(r);
  // Inverting what lies beneath keeps the ring visible on light and dark colours. The earlier mode
  // is put back at the end so later drawing is unaffected.
  Byte before = SetAlphaMode(ALPHA_INVERT);
  DrawBatch.color(Color(255, 255, 255, 255));
  // The reverse of the mapping in SatLum::update, so the ring sits where the pointer chose the
  // colour.
  Vec2 centre(r.min.x + w * p.hsb.y, r.min.y + h * p.hsb.z);
  const Int n = 96;
  for (Int k = 0; k < n; k++) {
    Flt a0 = 6.2831853f * k / n, a1 = 6.2831853f * (k + 1) / n;
    DrawBatch.line2D(centre + Vec2(std::cos(a0), std::sin(a0)) * 0.01f, centre + Vec2(std::cos(a1), std::sin(a1)) * 0.01f);
  }
  DrawBatch.end();
  SetAlphaMode(before);
}

void ColorPicker::Hue::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  SetClipRect(&c.clip);
  Rectangle r = rect + c.offset;
  ColorPicker &p = PickerOf(*this);
  Flt h = r.height();
  // Hue 0, red, is at the bottom. Six bands are enough because between neighbouring sixths of the
  // hue circle only one channel changes, and it does so linearly; the top edge is red again.
  Color below(255, 0, 0, 255);
  for (Int k = 1; k <= 6; k++) {
    Flt y0 = r.min.y + (k - 1) / 6.0f * h, y1 = r.min.y + k / 6.0f * h;
    Color above = HueColor(k / 6.0f);
    DrawBatch.triangle2DColors(below, below, above, Vec2(r.min.x, y0), Vec2(r.max.x, y0), Vec2(r.max.x, y1));
    DrawBatch.triangle2DColors(below, above, above, Vec2(r.min.x, y0), Vec2(r.max.x, y1), Vec2(r.min.x, y1));
    below = above;
  }
  DrawBatch.end();
  Outline(r);
  Byte before = SetAlphaMode(ALPHA_INVERT);
  // The marker sticks out 0.01 on either side: on a panel 0.05 wide it is 0.07 wide.
  Flt cx = (r.min.x + r.max.x) * 0.5f, cy = r.min.y + h * p.hsb.x, half = r.width() * 0.5f + 0.01f;
  DrawRectBorder(Color(255, 255, 255, 255), cx - half, cy - 0.008f, cx + half, cy + 0.008f);
  SetAlphaMode(before);
}

void ColorPicker::Colors::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  SetClipRect(&c.clip);
  Rectangle r = rect + c.offset;
  ColorPicker &p = PickerOf(*this);
  // The split must match the one in Colors::update, or a press would not act on the half that is
  // seen. Both halves leave out alpha.
  Flt mid = (r.min.y + r.max.y) * 0.5f;
  DrawRectFilled(Color::fromVec(Vec(p.rgba.x, p.rgba.y, p.rgba.z)), r.min.x, mid, r.max.x, r.max.y);
  DrawRectFilled(Color::fromVec(Vec(p.previous.x, p.previous.y, p.previous.z)), r.min.x, r.min.y, r.max.x, mid);
  Outline(r);
}

} // namespace KV
