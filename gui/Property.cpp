// Property rows: creation by member kind, clamping and the integer texts, reading and writing the
// bound record, values, the "^" drag, the swatch, and the layout of a list of rows.
#include "gui/Property.h"

#include "graphics/Draw2D.h"
#include "graphics/RenderState.h"
#include "graphics/TextStyle.h"
#include "gui/ColorPicker.h"
#include "gui/Gui.h"
#include "gui/Window.h"
#include "gui/WindowIO.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Touch.h"
#include "math/Scalar.h"
#include "misc/FileSystem.h"
#include "misc/NumberText.h"
#include "misc/System.h"
#include "misc/Text.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace KV {

// --- creation ---

Property::~Property() { deleteOwned(true, true); }

// Clears the pointers as well, because setColor(), makeFile() and onBrowse() take null to mean not
// yet made.
void Property::deleteOwned(Bool pickerToo, Bool dialogToo) {
  if (pickerToo) {
    delete picker;
    picker = nullptr;
  }
  if (dialogToo) {
    delete fileDialog;
    fileDialog = nullptr;
  }
}

// Powers of two are exact as Dbl, whereas 2^63 - 1 is not and rounds up to 2^63.
static const Dbl TWO_63 = 9223372036854775808.0, TWO_64 = 18446744073709551616.0;

// Picks the control from the member's kind. Kind 0 makes none and leaves that to a later call such
// as makeCombo(). Callbacks receive this row's address, so the row must not move in memory
// afterwards.
Property &Property::create(const Str &label, const MemberDesc &m) {
  member = m;
  switch (member.type) {
  case 0: break;
  case MEMBER_BOOL:
    checkBox.create(false).setCallback(onChange, this);
    controlType = GO_CHECKBOX;
    break;
  case MEMBER_INT: case MEMBER_UINT: case MEMBER_REAL: case MEMBER_VEC2:
    controlType = GO_TEXTLINE;
    textLine.create(Str()).setCallback(onChange, this);
    button.create(Str(u"^")).setCallback(onMouseEdit, this);
    button.mode = BUTTON_MODE_HOLD;
    // Keeps the focus off the button while it is held for a drag.
    button.focusable = false;
    break;
  case MEMBER_IMAGE_PTR: case MEMBER_IMAGE_REF: makeFile(Str()); break;
  default:
    controlType = GO_TEXTLINE;
    textLine.create(Str()).setCallback(onChange, this);
    break;
  }
  if (member.type == MEMBER_INT || member.type == MEMBER_UINT) {
    mouseSpeed = 40;
    Int bits = member.size * 8;
    // Limits follow the member's size: one signed byte gives -128..127, two unsigned bytes give
    // 0..65535. Any other size gets no limits here.
    if (member.size == 1 || member.size == 2 || member.size == 4 || member.size == 8) {
      minEnabled = maxEnabled = true;
      if (member.type == MEMBER_INT) {
        min = member.size == 8 ? -TWO_63 : -std::ldexp(1.0, bits - 1);
        max = member.size == 8 ? TWO_63 - 1 : std::ldexp(1.0, bits - 1) - 1; // 2^63 as Dbl for 8 bytes
      } else {
        min = 0;
        max = member.size == 8 ? TWO_64 - 1 : std::ldexp(1.0, bits) - 1; // 2^64 as Dbl for 8 bytes
      }
    }
  }
  name.create(label);
  return *this;
}

// Call after create(), since the picker takes its title from the name. The other controls are
// deleted because the value readers and the layout go by which controls have a type. The picker
// stays hidden until the swatch is pressed.
Property &Property::setColor() {
  if (picker) return *this;
  controlType = GO_CUSTOM;
  deleteOwned(false, true);
  checkBox.del();
  textLine.del();
  button.del();
  comboBox.del();
  swatch.create(this);
  picker = new ColorPicker;
  picker->create(name.text).setCallback(onChange, this);
  picker->hide();
  return *this;
}

Property &Property::makeCombo() {
  // A row with no member kind becomes an integer one, its value being the selected index.
  if (!member.type) member.type = MEMBER_INT;
  controlType = GO_COMBOBOX;
  deleteOwned(true, true);
  checkBox.del();
  textLine.del();
  button.del();
  comboBox.create().setCallback(onChange, this);
  return *this;
}

Property &Property::setComboData(CChar *const *texts, Int count) {
  makeCombo();
  comboBox.setData(texts, count);
  return *this;
}

Property &Property::setComboData(CChar8 *const *texts, Int count) {
  makeCombo();
  comboBox.setData(texts, count);
  return *this;
}

// The dialog itself is made only by the first browse. Until then a repeated call rebuilds the text
// line and takes the new ext; afterwards it returns at once.
Property &Property::makeFile(const Str &ext) {
  if (fileDialog) return *this;
  controlType = GO_TEXTLINE;
  deleteOwned(true, false);
  checkBox.del();
  comboBox.del();
  swatch.del();
  fileExt = ext;
  textLine.create(Str()).setCallback(onChange, this);
  button.create(Str(u"...")).setCallback(onBrowse, this);
  button.focusable = false;
  return *this;
}

// Reaches only the controls that exist now, so call it after the row has its final kind; controls
// created later don't get the text.
Property &Property::setDesc(const Str &desc) {
  for (GuiObj *o : {static_cast<GuiObj *>(&checkBox), static_cast<GuiObj *>(&textLine), static_cast<GuiObj *>(&comboBox),
                    static_cast<GuiObj *>(&swatch)})
    if (o->type) o->setDesc(desc);
  return *this;
}

// --- the record ---

Property &Property::setTarget(Ptr record) {
  // Setting the same record again reloads nothing; call fromData() when its fields have changed.
  // Null detaches the row and leaves the controls as they are.
  if (record != target) {
    target = record;
    if (record) fromData(record);
  }
  return *this;
}

// Every control is set quietly, so that loading a record does not count as an edit and write back
// through onChange().
void Property::fromData(CPtr record) {
  switch (controlType) {
  case GO_CHECKBOX: checkBox.setState(member.asBool(record), true); break;
  case GO_COMBOBOX: comboBox.select(member.asInt(record), true); break;
  case GO_TEXTLINE: textLine.setText(member.asText(record, -10), true); break;
  case GO_CUSTOM:
    if (picker) picker->setRGBA(member.asVec4(record), true);
    break;
  default: break;
  }
}

// The upper limit is applied last and wins if the two cross. NaN passes through unchanged.
Dbl Property::clamp(Dbl v) const {
  if (minEnabled && v < min) v = min;
  if (maxEnabled && v > max) v = max;
  return v;
}

// An integer typed into a row: read as a real (so that 8-byte values keep their 64 bits and a
// fraction rounds half away from zero), clamped, and written back as decimal digits. The limits of
// 8 bytes are 2^63 and 2^64 as Dbl: they convert back saturated.
static Str IntegerText(const Str &typed, const Property &row) {
  // Parsing stops at the first character that can't belong to a number: "12abc" gives 12, and text
  // with no number at the start gives 0.
  std::string utf8; // a number is ASCII: anything else ends it
  for (CChar *c = typed.text(); *c; c++) utf8 += *c < 128 ? char(*c) : '?';
  char *end = nullptr;
  Dbl v = std::strtod(utf8.c_str(), &end);
  if (end == utf8.c_str() || std::isnan(v)) v = 0;
  // Rounds the magnitude and restores the sign: -2.5 becomes -3, as 2.5 becomes 3.
  v = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
  v = row.clamp(v);
  NumberText t;
  if (row.member.type == MEMBER_UINT) {
    // The limits are tested before the cast, because converting a Dbl outside the integer's range
    // is undefined. An unsigned one-byte row given "300" arrives here as 255.
    ULong u = v <= 0 ? 0 : v >= TWO_64 ? ~0ull : ULong(v);
    return Str(FormatULong(t, u));
  }
  // The lowest value is written as -max - 1 because its magnitude does not fit a signed literal.
  Long s = v >= TWO_63 ? Long(0x7FFFFFFFFFFFFFFFll) : v <= -TWO_63 ? Long(-0x7FFFFFFFFFFFFFFFll - 1) : Long(v);
  return Str(FormatLong(t, s));
}

// The record need not be the target. Limits are applied to what is stored, for integers and reals;
// the text line keeps what was typed. Other kinds pass their text on as it stands.
void Property::toData(Ptr record) {
  switch (controlType) {
  case GO_CHECKBOX: member.fromBool(record, checkBox.on); break;
  case GO_COMBOBOX: member.fromInt(record, comboBox.selected); break;
  case GO_CUSTOM:
    if (picker) member.fromVec4(record, picker->rgba);
    break;
  case GO_TEXTLINE:
    if (member.type == MEMBER_INT || member.type == MEMBER_UINT) member.fromText(record, IntegerText(textLine.text, *this));
    else if (member.type == MEMBER_REAL) member.fromText(record, RealToText(clamp(ParseFlt(textLine.text.text())), -9));
    else member.fromText(record, textLine.text);
    break;
  default: break;
  }
}

// --- values ---

Bool Property::boolValue() const {
  // The first control that exists decides, here and in the readers below. In a combo box, index 0
  // and a negative selection both count as false. A colour row has none of these controls and
  // yields false or zero.
  if (checkBox.type) return checkBox.on;
  if (comboBox.type) return comboBox.selected > 0;
  if (textLine.type) return ParseBool(textLine.text.text());
  return false;
}

Flt Property::numericValue() const {
  if (checkBox.type) return checkBox.on;
  if (comboBox.type) return Flt(comboBox.selected);
  if (textLine.type) return ParseFlt(textLine.text.text());
  return 0;
}

Vec2 Property::vec2Value() const {
  if (checkBox.type) return Vec2(checkBox.on, checkBox.on);
  if (comboBox.type) return Vec2(Flt(comboBox.selected), Flt(comboBox.selected));
  if (textLine.type) return ParseVec2(textLine.text.text());
  return Vec2(0, 0);
}

// A colour row gives its four components separated by commas. onBrowse() relies on the text line's
// case to find the current path.
Str Property::valueText() const {
  if (checkBox.type) return IntToText(checkBox.on);
  if (comboBox.type) return IntToText(comboBox.selected);
  if (controlType == GO_CUSTOM && picker) {
    const Vec4 &c = picker->rgba;
    Str s = RealToText(c.x, -3);
    for (Flt v : {c.y, c.z, c.w}) {
      s += u", ";
      s += RealToText(v, -3);
    }
    return s;
  }
  if (textLine.type) return textLine.text;
  return Str();
}

static Int RoundHalfAway(Dbl x) { return Int(x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5)); }

// The text line's text of a number, by the member's kind.
static Str NumberTextOf(const Property &row, Dbl x) {
  // The range test needs MEMBER_BOOL to MEMBER_UINT to be consecutive, with only whole-number
  // kinds between them.
  Int kind = row.member.type;
  if (kind >= MEMBER_BOOL && kind <= MEMBER_UINT) {
    NumberText t;
    Dbl r = x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5);
    return Str(FormatLong(t, r >= TWO_63 ? Long(0x7FFFFFFFFFFFFFFFll) : r <= -TWO_63 ? Long(-0x7FFFFFFFFFFFFFFFll - 1) : Long(r)));
  }
  if (kind == MEMBER_REAL && row.member.size == 8) return RealToText(x, -9);
  return RealToText(Flt(x), -3);
}

// The value is clamped before it reaches the control: 300 on an unsigned one-byte row shows "255".
// Unless quiet, the control's callback leads to onChange(), which stores the value in the target.
Property &Property::setValue(Flt x, Bool quiet) {
  Dbl v = clamp(x);
  if (checkBox.type) checkBox.setState(v != 0, quiet);
  else if (comboBox.type) comboBox.select(RoundHalfAway(v), quiet);
  else if (textLine.type) textLine.setText(NumberTextOf(*this, v), quiet);
  return *this;
}

// A row holding a single number takes x and ignores y, so onMouseEdit() can use this one call for
// all numeric kinds. Both components share the same limits.
Property &Property::setValue(const Vec2 &value, Bool quiet) {
  Dbl x = clamp(value.x), y = clamp(value.y);
  if (checkBox.type) checkBox.setState(x != 0 || y != 0, quiet);
  else if (comboBox.type) comboBox.select(RoundHalfAway(x), quiet);
  else if (textLine.type) {
    Int kind = member.type;
    if ((kind >= MEMBER_BOOL && kind <= MEMBER_UINT) || kind == MEMBER_REAL) textLine.setText(NumberTextOf(*this, x), quiet);
    else textLine.setText(RealToText(Flt(x), -3) + u", " + RealToText(Flt(y), -3), quiet);
  }
  return *this;
}

// --- handlers ---

void Property::onChange(Ptr row) {
  Property &p = *static_cast<Property *>(row);
  // The record is written first, so the callback already finds the new value there.
  if (p.target) p.toData(p.target);
  if (p.callback) p.callback();
}

// Runs while the "^" button is held. The drag adds up in editValue rather than in the displayed
// text, which is rounded: steps of 0.3 from 5 reach 5.6 and show 6, whereas rereading "5" each
// time would never leave 5.
void Property::onMouseEdit(Ptr row) {
  Property &p = *static_cast<Property *>(row);
  Int kind = p.member.type;
  Bool numeric = kind == MEMBER_INT || kind == MEMBER_UINT || kind == MEMBER_REAL || kind == MEMBER_VEC2;
  // The starting value is read once, at the push.
  if ((Mouse.buttons[0] & BUTTON_PUSHED) && numeric) {
    Vec2 v = p.vec2Value();
    p.editValue[0] = v.x;
    p.editValue[1] = v.y;
  }
  Mouse.keepInPlace();
  Flt dx = Mouse.delta.x * p.mouseSpeed, dy = Mouse.delta.y * p.mouseSpeed;
  if (dx == 0 && dy == 0) return;
  Flt a, b;
  // A move of dx 0.2 and dy 0.1 adds 0.3 to both components with Ctrl and Shift or the second
  // mouse button, 0.3 to y with Shift, 0.3 to x with Ctrl, and 0.2 and 0.1 separately with none.
  // Kinds with one number use the sum for x.
  if ((Keyboard.ctrl && Keyboard.shift) || (Mouse.buttons[1] & BUTTON_ON)) a = b = dx + dy;
  else if (Keyboard.shift && !Keyboard.ctrl) {
    a = 0;
    b = dx + dy;
  } else if (Keyboard.ctrl || kind != MEMBER_VEC2) {
    a = dx + dy;
    b = 0;
  } else {
    a = dx;
    b = dy;
  }
  if (!numeric) return;
  // In this mode the movement multiplies, so a value of 0 stays 0.
  if (p.mouseMode == 1) {
    p.editValue[0] *= ScaleFactor(a);
    p.editValue[1] *= ScaleFactor(b);
  } else {
    p.editValue[0] += a;
    p.editValue[1] += b;
  }
  // Clamping the running value keeps overshoot from piling up: at a limit of 255, dragging back by
  // 1 gives 254 at once, however far the mouse went beyond.
  p.editValue[0] = Flt(p.clamp(p.editValue[0]));
  p.editValue[1] = Flt(p.clamp(p.editValue[1]));
  p.setValue(Vec2(p.editValue[0], p.editValue[1]), false);
}

void Property::onBrowse(Ptr row) {
  Property &p = *static_cast<Property *>(row);
  if (!p.fileDialog) p.fileDialog = new WindowIO;
  WindowIO &d = *p.fileDialog;
  // True on the first browse and after onFileChosen() has cleared the dialog. It then starts in
  // the folder of the current value, tried as given and then under the data folder. A dialog
  // closed without a choice is reused as it was.
  if (!d.type) {
    Str data = DataFolder();
    d.createFor(p.fileExt, data, Str(), onFileChosen, onFileChosen, row);
    Str at = PathFolder(p.valueText());
    if (at.length() && DiskExists(at)) d.setPaths(at, Str());
    else if (at.length() && DiskExists(DataFullPath(at))) d.setPaths(DataFullPath(at), Str());
  }
  // Set at each browse, one above the row's window, so the dialog is not hidden behind it.
  if (Window *w = static_cast<Window *>(p.textLine.findType(GO_WINDOW))) d.setLevel(w->level + 1);
  d.openLoad();
}

void Property::onFileChosen(const Str &path, Ptr row) {
  Property &p = *static_cast<Property *>(row);
  // The data folder's prefix is removed, which is why onBrowse() also looks under that folder. Not
  // quiet, so the new path reaches the record.
  p.textLine.setText(RemovePathPrefix(path, DataFolder().text()), false);
  // The dialog calls this last, so it may be cleared here; the next browse builds it again.
  if (p.fileDialog) p.fileDialog->del();
}

// --- the swatch ---

void Property::Color::update(const GuiContext &c) {
  if (hidden || disabled || c.hidden || c.disabled) return;
  // user must point to the Property that owns this swatch.
  Property &row = *static_cast<Property *>(user);
  Bool pushed = Gui.mouseFocus == this && (Mouse.buttons[0] & BUTTON_PUSHED);
  // A touch that starts on the swatch counts like a left click; the loop ends at the first one
  // found.
  for (Int i = 0; !pushed && i < Touches.count; i++) pushed = Touches[i].guiObj == this && (Touches[i].state & BUTTON_PUSHED);
  if (pushed && row.picker) row.picker->activate();
}

void Property::Color::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  SetClipRect(&c.clip);
  Rectangle r = rect + c.offset;
  const Property &row = *static_cast<const Property *>(user);
  // Only the first three components are used, so the swatch does not show the alpha.
  if (row.picker) DrawRectFilled(KV::Color::fromVec(Vec(row.picker->rgba.x, row.picker->rgba.y, row.picker->rgba.z)), r.min.x, r.min.y, r.max.x, r.max.y);
  DrawRectBorder(KV::Color(0, 0, 0, 112), r.min.x, r.min.y, r.max.x, r.max.y);
}

// --- layout ---

Rectangle AddPropertyRows(Rectangle &out, MemvOf<Property> &rows, GuiObj &parent, const Vec2 &pos, const TextStyle *style,
                          void (*callback)(), Flt valueWidth) {
  if (!style) style = &Gui.styles[7];
  // All names are measured before anything is placed, so the controls of every row start in the
  // same column.
  Flt nameWidth = 0;
  for (Int i = 0; i < rows.count(); i++) nameWidth = Max(nameWidth, style->textWidthStr(rows.elm(i).name.text));
  Flt widest = 0;
  for (Int i = 0; i < rows.count(); i++) {
    Property &row = rows.elm(i);
    // Rows are 0.045 apart and controls 0.041 high. With pos.y 0 the first row is centred at
    // -0.0225 and its controls run from -0.043 to -0.002.
    Flt y = pos.y - (i + 0.5f) * 0.045f;
    // The name is anchored at a point: the column's left end for align.x 1, its middle for 0, its
    // right end for -1.
    Vec2 at(pos.x + nameWidth / 2 * (1 - style->align.x), y);
    row.name.setRect(Rectangle(at, at));
    row.name.style = style;
    parent.add(row.name);
    if (callback) row.callback = callback;
    Flt x = pos.x + nameWidth + 0.01f;
    // Listed from left to right; controls that were not created are skipped. With valueWidth 0.3
    // the text line takes 0.259 and its button 0.041, together as wide as a combo box.
    struct Part {
      GuiObj *obj;
      Flt width;
    } parts[] = {{&row.checkBox, 0.041f}, {&row.textLine, valueWidth - 0.041f}, {&row.button, 0.041f},
                 {&row.comboBox, valueWidth}, {&row.swatch, 0.041f}};
    for (const Part &part : parts) {
      if (!part.obj->type) continue;
      part.obj->setRect(Rectangle(x, y - 0.0205f, x + part.width, y + 0.0205f));
      parent.add(*part.obj);
      x += part.width;
      // Keeps the picker above the window that holds the rows. This needs parent to be inside its
      // window before the call.
      if (part.obj == &row.swatch && row.picker)
        if (Window *w = static_cast<Window *>(parent.findType(GO_WINDOW))) row.picker->setLevel(w->level + 1);
    }
    widest = Max(widest, x - pos.x);
  }
  // Covers names and controls, so a caller can place the next group below it: four rows are 0.18
  // high. With no rows it is an empty rectangle at pos.
  out = Rectangle(pos.x, pos.y - rows.count() * 0.045f, pos.x + widest, pos.y);
  return out;
}

} // namespace KV
