// Combo box: the face and the drop-down, selection, input, drawing, save and load.
#include "gui/ComboBox.h"
#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "graphics/Font.h"
#include "graphics/RenderState.h"
#include "gui/Gui.h"
#include "gui/GuiFile.h"
#include "gui/TextLine.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "math/Scalar.h"
#include "misc/Clock.h"
#include "misc/System.h"
#include "misc/Text.h"

#include <cmath>

namespace KV {

namespace {
// Joins a toggle button and a drop-down menu into one selector, each driving the other through
// callbacks. The face's callback shows or hides the menu, and the menu's callback writes the
// chosen row and text back. select and setText do the same from code, and update steps the
// selection by key and wheel through select. Changes are queued on Gui and not called directly, so
// user code runs after the desktops have updated. Both inner callbacks hold this object's address,
// which must stay put while they are set.
enum : Int { VK_UP = 0x26, VK_DOWN = 0x28 };
} // namespace

ComboBox::~ComboBox() { ComboBox::del(); }

// The face's callback: it turned on (open the drop-down under the face) or off (close it).
static void OpenClose(Ptr user) {
  // Clearing the cursor keeps the last visit's row from being marked. The drop-down goes one face
  // height below the face's top, y pointing up, and left by its border so that its content lines
  // up with the face's edge.
  ComboBox &cb = *static_cast<ComboBox *>(user);
  if (cb.face.on) {
    cb.menu.list.cursor = -1;
    Vec2 p = cb.screenPos();
    cb.menu.setPos(Vec2(p.x - cb.menu.border, p.y - cb.rect.height()));
    cb.menu.activate();
  } else {
    cb.menu.hide();
  }
}

// Gives an empty string when the menu has no name column or the row has no record, so callers need
// not test the row first.
Str ComboBox::rowText(Int row) const {
  Int col = menu.nameColumn();
  CPtr rec = menu.list.visibleElement(row);
  if (col < 0 || !rec) return Str();
  return menu.list.columns[col].member.asText(rec, -10);
}

// The menu's path callback: the chosen path's first part names the row, its last part is shown.
static void Chosen(const Str &path, Ptr user) {
  // For a choice nested in a menu tree the row is the top-level entry, while the face shows the
  // leaf. The search runs from the last row down, so of duplicates the highest row wins; with no
  // match the row is -1.
  ComboBox &cb = *static_cast<ComboBox *>(user);
  Str first = PathFirstPart(path), last = PathFileName(path);
  Int row = -1, col = cb.menu.nameColumn();
  if (col >= 0) {
    const ListColumn &lc = cb.menu.list.columns[col];
    for (Int r = cb.rowCount() - 1; r >= 0 && row < 0; r--)
      if (EqualText(lc.member.asText(cb.menu.list.visibleElement(r), lc.precision).text(), first.text())) row = r;
  }
  // Both must be unchanged to skip the callback: another leaf under the same row is still a
  // change.
  if (row == cb.selected && EqualText(cb.face.text.text(), last.text(), true)) return;
  cb.selected = row;
  cb.face.text = last;
  if (cb.callback) Gui.queueCall(cb.callback, cb.callbackUser);
}

// Runs after each menu.create in create, setMenu and load, to give the fresh menu its callback,
// desktop and owner. With no active desktop the menu is not added to one.
void ComboBox::attachMenu() {
  menu.setCallback(Chosen, this);
  if (Gui.activeDesktop) Gui.activeDesktop->add(menu);
  menu.ownerObj = this;
}

ComboBox &ComboBox::create() {
  // del also clears the user callback, so setCallback belongs after create or load, not before.
  del();
  type = GO_COMBOBOX;
  flags = 1;
  selected = -1;
  face.create(Str());
  face.mode = BUTTON_MODE_TOGGLE;
  face.textAlign = 1;
  // The face must not take the focus itself: update compares the keyboard focus with the combo box
  // for Up, Down and Enter.
  face.focusable = false;
  face.parent = this;
  face.setCallback(OpenClose, this);
  focusable = true;
  menu.create();
  attachMenu();
  return *this;
}

void ComboBox::del() {
  menu.del();
  face.del();
  focusable = false;
  flags = 0;
  arrow = 5;
  selected = 0;
  highlight = 0;
  callbackUser = nullptr;
  callback = nullptr;
  GuiObj::del();
}

// Each record is just one text pointer, so the column sits at offset 0 and the record size is that
// of a pointer. A null array counts as no rows. The selection and the face's text are left as they
// were.
template <typename C> static void BindTexts(ComboBox &cb, C *const *texts, Int count, Int kind) {
  ListColumn col(kind, 0, Int(sizeof(Ptr)), -2, Str());
  cb.menu.setColumns(&col, 1, true);
  cb.menu.list.setData(texts, texts ? count : 0, Int(sizeof(Ptr)), nullptr, false);
}

ComboBox &ComboBox::setData(CChar8 *const *texts, Int count) {
  BindTexts(*this, texts, count, MEMBER_TEXT8);
  return *this;
}

ComboBox &ComboBox::setData(CChar *const *texts, Int count) {
  BindTexts(*this, texts, count, MEMBER_TEXT);
  return *this;
}

ComboBox &ComboBox::setColumns(const ListColumn *columns, Int count, Bool hideHeader) {
  menu.setColumns(columns, count, hideHeader);
  return *this;
}

ComboBox &ComboBox::setMenu(const MenuNode &node, Bool hideCheckColumn) {
  menu.create();
  menu.create(node, hideCheckColumn);
  attachMenu();
  return *this;
}

ComboBox &ComboBox::clearData() {
  menu.list.clearData();
  return *this;
}

ComboBox &ComboBox::select(Int index, Bool quiet) {
  // Any index outside the rows means no selection: with 3 rows, select(3) becomes -1 and empties
  // the face.
  if (index < -1 || index >= rowCount()) index = -1;
  // An unchanged index returns before the text is read, so after new data the same index does not
  // refresh the face.
  if (index == selected) return *this;
  selected = index;
  face.text.del();
  if (index >= 0) face.text = rowText(index);
  if (!quiet && callback) Gui.queueCall(callback, callbackUser);
  return *this;
}

// A listed text goes through select, so the face shows the row's own text. An unlisted one drops
// the selection to -1, and the face keeps the text only with keepUnlisted.
ComboBox &ComboBox::setText(const Str &text, Bool keepUnlisted, Bool quiet) {
  Int col = menu.nameColumn();
  if (col >= 0) {
    const ListColumn &lc = menu.list.columns[col];
    for (Int r = rowCount() - 1; r >= 0; r--)
      if (EqualText(lc.member.asText(menu.list.visibleElement(r), lc.precision).text(), text.text())) {
        select(r, quiet);
        return *this;
      }
  }
  if (EqualText(face.text.text(), text.text(), true)) return *this;
  selected = -1;
  if (keepUnlisted) face.text = text;
  else face.text.del();
  if (!quiet && callback) Gui.queueCall(callback, callbackUser);
  return *this;
}

void ComboBox::setDesc(const Str &text) {
  desc = text;
  // The tooltip is read from the control under the mouse, which can be the face.
  face.desc = text;
}

void ComboBox::setRect(const Rectangle &r) {
  face.setRect(r);
  // Only a plain list follows the face's width; a menu tree has items and keeps its own column
  // widths.
  if (menu.list.columns.count && !menu.items.count) menu.list.setColumnWidth(0, r.width());
  GuiObj::setRect(r);
}

void ComboBox::move(const Vec2 &d) {
  GuiObj::move(d);
  face.move(d);
}

void ComboBox::update(const GuiContext &c) {
  // Taken before the face updates: a click that opens the drop-down in this frame leaves it false,
  // so the closing test below cannot shut the menu at once.
  Bool faceWasOn = face.on;
  GuiContext cc(c, *this);
  face.update(cc);
  if (hidden || c.hidden) return;
  Bool enabled = !disabled && !c.disabled;
  if (enabled) {
    Int n = rowCount();
    if (Gui.keyboardFocus == this) {
      // Stepping stops at both ends and Up never reaches -1. From -1, Down goes to row 0; with 4
      // rows, Down at row 3 does nothing.
      if (Keyboard.currentKey == VK_UP && selected > 0) select(selected - 1);
      else if (Keyboard.currentKey == VK_DOWN && selected < n - 1) select(selected + 1);
    }
    if (Gui.wheelTarget == this) {
      if (Mouse.wheel > 0 && selected > 0) select(selected - 1);
      else if (Mouse.wheel < 0 && selected < n - 1) select(selected + 1);
    }
    // The face turns off once the open context menu is no longer this menu or part of it.
    if (faceWasOn && !menu.contains(reinterpret_cast<GuiObj *>(Gui.openContextMenu))) face.setState(false, true);
    if (Gui.keyboardFocus == this && (Keyboard.keyState[KEY_ENTER] & KEY_PUSHED)) {
      Keyboard.consume(KEY_ENTER);
      face.setState(!face.on);
    }
  }
  FadeStep(highlight, enabled && (contains(Gui.mouseFocus) || face.on), Clock.delta * 10);
}

void ComboBox::hoverTest(const GuiContext &c) {
  if (hidden || c.hidden || !Cuts(Mouse.pos, (rect + c.offset) & c.clip)) return;
  // Set first, so that the face's own test can replace it.
  Gui.mouseOver = this;
  if (flags & 1) Gui.wheelTarget = this;
  face.hoverTest(GuiContext(c, *this));
}

GuiObj *ComboBox::hitTest(const GuiContext &c, const Vec2 &point) {
  if (hidden || c.hidden || !Cuts(point, (rect + c.offset) & c.clip)) return nullptr;
  if (GuiObj *o = face.hitTest(GuiContext(c, *this), point)) return o;
  return this;
}

void ComboBox::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  Rectangle r = rect + c.offset, test = r;
  // The cull test includes the shadow, so a face just outside the clip still casts its visible
  // part.
  if (face.shadow) test.extend(face.shadowSize);
  if (!Cuts(test, c.clip)) return;
  SetClipRect(&c.clip);
  AlignRectToPixels(r);
  if (face.shadow) {
    if (Gui.rectShadows) DrawShadowRect(face.shadow, r, face.shadowSize);
    else DrawShadow(face.shadow, r, face.shadowSize, 0);
  }
  if (Image *img = face.image.resource()) {
    Byte g = face.on ? 0 : Byte(std::lround(Max(highlight, face.highlight) * 20));
    Color col = face.on ? ColorMul(face.color, 0.75f) : face.color;
    img->drawBorderColor(col, Color(g, g, g, 0), r, 0.008f, 0.25f);
  }
  // The arrow takes a square at the right end: a face 0.4 by 0.05 gives m = 0.05, and the text
  // area ends 0.05 short of the right edge.
  Flt m = Min(r.width(), r.height());
  DrawGuiIcon(arrow, Vec2(r.max.x - m * 0.5f, r.min.y + m * 0.5f), m, face.color);
  if (Gui.keyboardFocus == this) DrawGuiOutline(r);
  if (face.text.length()) {
    Rectangle area(r.min.x, r.min.y, r.max.x - m, r.max.y);
    Rectangle clip = c.clip & area;
    SetClipRect(&clip);
    TextStyle ts = Gui.styles[0];
    ts.align.x = face.textAlign;
    ts.size *= r.height();
    // Alignment 1 starts the text 0.15 heights in from the left, 0 centres it, and -1 puts x as
    // far in from the area's right edge.
    Flt x = area.min.x + area.width() * (1 - face.textAlign) * 0.5f + face.textAlign * r.height() * 0.15f;
    DrawTextW(ts, x, (r.min.y + r.max.y) * 0.5f, face.text.text());
    SetClipRect(&c.clip);
  }
}

// --- save and load ---

Bool ComboBox::save(File &f) const {
  // The rows, the menu and the callback are not written; after load the caller has to supply them
  // again.
  if (!GuiObj::save(f)) return false;
  f.putVarUInt(1);
  f.putByte(focusable);
  f.putByte(flags);
  f.put(selected);
  return face.save(f);
}

Bool ComboBox::load(File &f) {
  del();
  if (!GuiObj::load(f)) return false;
  UInt version;
  if (!f.getVarUInt(version) || version > 1) return false;
  type = GO_COMBOBOX;
  Byte b[2];
  if (!f.get(b, 2)) return false;
  focusable = b[0] != 0;
  flags = b[1];
  // Version 0 carries four more bytes before the selection and a text line after it. Both must be
  // read past, or the face would load from the wrong position.
  if (version == 0) {
    Byte skipped[4];
    if (!f.get(skipped, 4)) return false;
  }
  if (!GetRaw(f, selected)) return false;
  if (version == 0) {
    TextLine old; // the face's text line of the old form, read and dropped
    if (!old.load(f)) return false;
  }
  if (!face.load(f)) return false;
  // Pointers are not in the stream, so the links between face, menu and this object are made anew.
  face.setCallback(OpenClose, this);
  face.parent = this;
  menu.create();
  attachMenu();
  return true;
}

} // namespace KV
