// The Gui Editor's windows: building them, the property rows of each kind (the Tabs rows with
// their tab rows, "R" and "New Tab"), the position-and-size window, and the grid's drawing.
// Sections: rows, property windows, position and size, the grid, building.
#include "edit/gui/GuiEditor.h"
#include "edit/EditorFrame.h"
#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "graphics/RenderState.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "math/Plane.h"
#include "misc/Text.h"

namespace KV {
namespace Edit {

// --- rows ---

// Every row's record is the selected control (its GuiObj address).
static GuiObj &Obj(CPtr r) { return *static_cast<GuiObj *>(const_cast<Ptr>(r)); }

// The name is kept in the editor's part of the control, which EditPart finds from the control's
// address, so these two work for every kind of control.
static Str NameText(CPtr r) { return EditPart(&Obj(r))->nameText(); }
static void NameFrom(Ptr r, const Str &t) { EditPart(&Obj(r))->setName(t); }

// A line break shows as the two characters "\n".
static Str DescText(CPtr r) { return ReplaceText(Obj(r).desc, u"\n", u"\\n", true); }
// This undoes DescText: the two typed characters become one line break again before the control
// gets the text.
static void DescFrom(Ptr r, const Str &t) { Obj(r).setDesc(ReplaceText(t, u"\\n", u"\n", true)); }

static Str ButtonText(CPtr r) { return static_cast<Button &>(Obj(r)).text; }
static void ButtonFrom(Ptr r, const Str &t) { static_cast<Button &>(Obj(r)).text = t; }
static Str TextText(CPtr r) { return static_cast<Text &>(Obj(r)).text; }
static void TextFrom(Ptr r, const Str &t) { static_cast<Text &>(Obj(r)).text = t; }
static Str LineText(CPtr r) { return static_cast<TextLine &>(Obj(r)).text; }
static void LineFrom(Ptr r, const Str &t) { static_cast<TextLine &>(Obj(r)).setText(t, true); }
static Str TitleText(CPtr r) { return static_cast<Window &>(Obj(r)).title; }
static void TitleFrom(Ptr r, const Str &t) { static_cast<Window &>(Obj(r)).setTitle(t); }

// Offset and size are 0 because the two functions do all the conversion. They receive the record's
// address, which is the control itself, and cast it to the kind whose window the row belongs to.
static MemberDesc TextMember(Str (*to)(CPtr), void (*from)(Ptr, const Str &)) {
  MemberDesc m(MEMBER_STR, 0, 0);
  m.toTextFunc = to;
  m.fromTextFunc = from;
  return m;
}

// Tab i's text; setting it re-applies the Tabs' rectangle so the tabs take the new widths.
template <Int I> Str TabText(CPtr r) {
  Tabs &t = static_cast<Tabs &>(Obj(r));
  return I < t.tabCount() ? t.tab(I).text : Str();
}
template <Int I> void TabFrom(Ptr r, const Str &text) {
  Tabs &t = static_cast<Tabs &>(Obj(r));
  // A write to a tab that is not there is dropped, just as TabText reads one as empty text.
  if (I >= t.tabCount()) return;
  t.tab(I).text = text;
  t.setRect(t.rect);
}
typedef Str (*ToText)(CPtr);
typedef void (*FromText)(Ptr, const Str &);
// A row's functions receive only the record, with no room for a tab number, so each number needs
// its own instance. buildPropWin indexes both tables and stops at 12 rows; the tables and that
// limit must change together.
static const ToText TabTexts[12] = {TabText<0>, TabText<1>, TabText<2>, TabText<3>, TabText<4>,  TabText<5>,
                                    TabText<6>, TabText<7>, TabText<8>, TabText<9>, TabText<10>, TabText<11>};
static const FromText TabFroms[12] = {TabFrom<0>, TabFrom<1>, TabFrom<2>, TabFrom<3>, TabFrom<4>,  TabFrom<5>,
                                      TabFrom<6>, TabFrom<7>, TabFrom<8>, TabFrom<9>, TabFrom<10>, TabFrom<11>};

// The offset of a member from the control's GuiObj, where the rows' records start.
static Int OffsetIn(const GuiObj &o, CPtr member) {
  // The distance is measured from the GuiObj part, not from the start of the derived class,
  // because Obj casts the record straight to GuiObj.
  return Int(static_cast<const Byte *>(member) - reinterpret_cast<const Byte *>(&o));
}

// --- property windows ---

// Every change made through a row; a Tabs takes its values again.
static void RowChanged() {
  GuiEditor &e = GuiEditorObj;
  e.markChanged();
  // The rows for valid, layout, space and autoSize are described by offset and write the members
  // directly. Passing the stored values through the setters lets the Tabs act on them, and setRect
  // then arranges the tabs again.
  if (IsType(e.elements.selected, GO_TABS)) {
    Tabs &t = *static_cast<Tabs *>(e.elements.selected);
    t.setValid(t.valid);
    t.setLayout(t.layout);
    t.setRect(t.rect);
  }
}

// These two rows come first in every window; buildPropWin counts on exactly two when it looks up
// its tab rows.
static void AddCommonRows(GuiPropWin &w) {
  w.add(Str(u"Name"), TextMember(NameText, NameFrom));
  w.add(Str(u"Desc"), TextMember(DescText, DescFrom));
}

static Str PropTitle(Int kind) { return Str(GuiObjTypeName(UInt(kind))) + u" Properties"; }

// The rows of the kinds other than Tabs: name, description and the control's own text.
static void BuildPlainPropWin(GuiPropWin &w, Int kind) {
  w.kind = kind;
  AddCommonRows(w);
  switch (kind) {
  case GO_BUTTON: w.add(Str(u"Text"), TextMember(ButtonText, ButtonFrom)); break;
  case GO_TEXT: w.add(Str(u"Text"), TextMember(TextText, TextFrom)); break;
  case GO_TEXTLINE: w.add(Str(u"Text"), TextMember(LineText, LineFrom)); break;
  case GO_WINDOW: w.add(Str(u"Title"), TextMember(TitleText, TitleFrom)); break;
  case GO_IMAGE: {
    // The probe exists only to measure where image lies. The row keeps an offset and a size, so
    // the probe may go out of scope here.
    Edit::GuiImage2 probe;
    w.add(Str(u"Image"), MemberDesc(MEMBER_IMAGE_REF, OffsetIn(probe, &probe.image), Int(sizeof(ImageRef))));
    break;
  }
  default: break;
  }
  w.create(PropTitle(kind), Vec2(0.02f, -0.02f), RowChanged);
}

// The user pointer is not an address: it carries the tab's index, put there by buildPropWin.
static void OnRemoveTab(Ptr user) {
  GuiEditor &e = GuiEditorObj;
  if (!IsType(e.elements.selected, GO_TABS)) return;
  Tabs &t = *static_cast<Tabs *>(e.elements.selected);
  Int index = Int(reinterpret_cast<IntPtr>(user));
  if (index < 0 || index >= t.tabCount()) return;
  // The snapshot comes before the first child is moved, so it still holds the tab with its
  // contents.
  e.undoSnapshot();
  // The tab's children move to the Tabs' parent.
  GuiObjChildren &kids = t.tab(index).children;
  // Children are taken from the end until the list is empty. Each one must leave this list and
  // lose its old parent before the new parent takes it.
  while (kids.count()) {
    GuiObj *child = kids[kids.count() - 1];
    kids.remove(*child);
    child->parent = nullptr;
    if (t.parent) t.parent->add(*child);
  }
  t.remove(index);
  e.markChanged();
  if (t.tabCount()) {
    // Selecting again rebuilds the rows. After tab 1 of 0, 1, 2 is removed, the old tab 2 has
    // index 1, and its "R" button must carry the new number.
    e.select(&t);
  } else {
    // A Tabs without tabs is not kept. The selection is dropped first so that it does not point at
    // a removed control.
    e.deselect();
    e.objs.remove(&t);
  }
}

static void OnNewTab(Ptr) {
  GuiEditor &e = GuiEditorObj;
  if (!IsType(e.elements.selected, GO_TABS)) return;
  e.undoSnapshot();
  Tabs &t = *static_cast<Tabs *>(e.elements.selected);
  t.add(Str());
  t.setRect(t.rect);
  e.markChanged();
  // The new select builds a row for the added tab, as long as it is among the first 12.
  e.select(&t);
}

void GuiEditor::buildPropWin(GuiObj &obj) {
  if (obj.type != GO_TABS) return;
  GuiPropWin &w = propWins[GO_TABS];
  // The window is torn down and built again below, so its visibility is remembered here and
  // restored at the end.
  Bool shown = !w.hidden;
  // The window lets go of its control first, then the added buttons and the rows go, and only then
  // the window that held them.
  w.target = nullptr;
  w.newTab.del();
  for (Button &b : w.removeTab) b.del();
  w.rows.clear();
  w.del();
  w.kind = GO_TABS;
  Tabs &t = static_cast<Tabs &>(obj);
  AddCommonRows(w);
  w.add(Str(u"Valid"), MemberDesc(MEMBER_BOOL, OffsetIn(t, &t.valid), 1)).setDesc(Str(u"If at least one tab must be selected"));
  static CChar *const layouts[3] = {u"AUTO", u"HORIZONTAL", u"VERTICAL"};
  // Layout is edited as a four-byte number whose value is the position in this list, so HORIZONTAL
  // is 1. The order of the names must follow the values setLayout takes.
  w.add(Str(u"Layout"), MemberDesc(MEMBER_INT, OffsetIn(t, &t.layout), 4)).makeCombo().setComboData(layouts, 3);
  w.add(Str(u"Space"), MemberDesc(MEMBER_REAL, OffsetIn(t, &t.space), 4)).setDesc(Str(u"Space between tabs"));
  w.add(Str(u"AutoSize"), MemberDesc(MEMBER_BOOL, OffsetIn(t, &t.autoSize), 1))
      .setDesc(Str(u"If set tab sizes according to their text length"));
  // Tabs past the twelfth stay in the control but get neither a text row nor an "R" button.
  Int tabRows = Min(t.tabCount(), 12);
  for (Int i = 0; i < tabRows; i++)
    w.add(Str(u"Tab ") + IntToText(i + 1), TextMember(TabTexts[i], TabFroms[i]));
  Rectangle rows = w.create(PropTitle(GO_TABS), Vec2(0.02f, -0.02f), RowChanged);
  for (Int i = 0; i < tabRows; i++) {
    // Rows 0 to 5 are Name, Desc, Valid, Layout, Space and AutoSize, so the first tab's row is 6.
    // Another row added before the tabs must raise this number. The row's rectangle is read only
    // after create has placed it.
    Property &row = w.rows.elm(6 + i);
    Flt y = row.textLine.rect.max.y, x = rows.max.x + 0.005f;
    w.removeTab[i].create(Rectangle(x, y - 0.041f, x + 0.041f, y), Str(u"R"));
    w.removeTab[i].setDesc(Str(u"Remove"));
    w.removeTab[i].setCallback(OnRemoveTab, reinterpret_cast<Ptr>(IntPtr(i)));
    // The base class's add is named outright because the window's own add makes property rows.
    w.GuiObj::add(w.removeTab[i]);
  }
  Flt centre = (rows.min.x + rows.max.x) / 2, top = rows.min.y - 0.03f;
  w.newTab.create(Rectangle(centre - 0.1f, top - 0.05f, centre + 0.1f, top), Str(u"New Tab"));
  w.newTab.setCallback(OnNewTab, nullptr);
  w.GuiObj::add(w.newTab);
  // Room for the button and the "R" column.
  Rectangle r = w.rect;
  w.setRect(Rectangle(r.min.x - 0.05f, r.min.y, r.max.x, r.max.y + 0.06f));
  if (shown) w.show();
}

// --- position and size ---

void GuiEditor::refreshPosSize() {
  ObjectPosSize &p = posSize;
  GuiObj *o = elements.selected;
  if (!o) return;
  // Y grows upwards and the Y row shows the top edge. A rectangle from (0.1, -0.4) to (0.5, -0.1)
  // gives X 0.1, Y -0.1, width 0.4 and height 0.3.
  p.values = {o->rect.min.x, o->rect.max.y, o->rect.width(), o->rect.height()};
  for (Int i = 0; i < p.rows.count(); i++) p.rows.elm(i).fromData(&p.values);
}

void ObjectPosSize::show() {
  // One snapshot is taken as the window opens, ahead of the edits made in it; showing it while it
  // is already open takes none.
  if (hidden) GuiEditorObj.undoSnapshot();
  ClosableWindow::show();
}

void ObjectPosSize::update(const GuiContext &c) {
  ClosableWindow::update(c);
  GuiEditor &e = GuiEditorObj;
  GuiObj *o = e.elements.selected;
  if (hidden || !o) return;
  // The active window decides the direction: while this one is active its rows drive the control,
  // otherwise the control refills the rows. Doing both would overwrite what is being typed.
  if (Gui.activeWindow == this) {
    for (Int i = 0; i < rows.count(); i++) rows.elm(i).toData(&values);
    // The reverse of refreshPosSize: the bottom edge is Y minus height. A negative size counts as
    // 0, so the rectangle cannot turn inside out.
    Rectangle r(values.x, values.y - Max(0.0f, values.h), values.x + Max(0.0f, values.w), values.y);
    // Without this comparison the document would be marked as changed in every frame the window is
    // active.
    if (r.min.x != o->rect.min.x || r.max.x != o->rect.max.x || r.min.y != o->rect.min.y || r.max.y != o->rect.max.y) {
      o->setRect(r);
      e.markChanged();
    }
  } else {
    e.refreshPosSize();
  }
}

// --- the grid ---

static void Outline(const Color &c, Flt halfWidth) { DrawRectBorder(c, -halfWidth, -0.9998f, halfWidth, 0.9998f); }

void WindowGrid::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  GuiEditor &e = GuiEditorObj;
  if (MainMenu.exists(Str(u"GE View/Screen Proportions")) && MainMenu.isOn(Str(u"GE View/Screen Proportions"))) {
    // The outlines are drawn without clipping; the context's clip is set again below for
    // everything else.
    SetClipRect(nullptr);
    // Each half width over the half height of 0.9998 is a width-to-height ratio: 1.5998 gives
    // about 1.6 and 1.2498 about 1.25.
    Outline(Color(0, 255, 255, 255), 1.7698f);
    Outline(Color(255, 0, 0, 255), 1.5998f);
    Outline(Color(0, 255, 0, 255), 1.3298f);
    Outline(Color(0, 0, 255, 255), 1.2498f);
    const Color magenta(255, 0, 255, 255);
    Outline(magenta, 1.0f);
    DrawHLine(magenta, 0, -1, 1);
    DrawVLine(magenta, 0, -1, 1);
  }
  SetClipRect(&c.clip);
  const Flt w = Display.extent.x, h = Display.extent.y;
  if (GetActiveEditor() == EDITOR_GUI) {
    TextStyle ts;
    ts.color = Color(255, 255, 255, 255);
    ts.size = Vec2(0.04f, 0.04f);
    ts.align = Vec2(1, 1);
    Vec2 m = Mouse.pos;
    // The readout shows the snapped position: with a step of 0.1, 0.27 reads as 0.3. A step of 0
    // means no grid and must not reach AlignRound.
    if (e.elements.gridStep != 0) m = Vec2(AlignRound(m.x, e.elements.gridStep), AlignRound(m.y, e.elements.gridStep));
    Str mouse = Str(u"Mouse: ") + RealToText3(m.x) + u", " + RealToText3(m.y);
    DrawTextAt(ts, Vec2(-w + 0.01f, -h + 0.04f), mouse.text());
    if (GuiObj *o = e.elements.selected; o && e.objs.indexOf(o) >= 0) {
      Str obj = Str(u"Object:   Pos: ") + RealToText3(o->rect.min.x) + u", " + RealToText3(o->rect.max.y) +
                u",   Size: " + RealToText3(o->rect.width()) + u", " + RealToText3(o->rect.height());
      DrawTextAt(ts, Vec2(-w + 0.01f, -h), obj.text());
    }
  }
  Rectangle s;
  if (!e.selectionRect(s)) return;
  // The border is solid while Ctrl or Win is held, otherwise its alpha is 77 (76.5 + 0.5, cut to a
  // whole number).
  Byte alpha = (Keyboard.ctrl || Keyboard.win) ? 255 : Byte(255 * 0.3f + 0.5f);
  const Color red(255, 0, 0, alpha), white(255, 255, 255, alpha);
  const Flt b = 0.008f;
  // The border: four strips 0.008 wide outside the rectangle.
  DrawRectFilled(red, s.min.x - b, s.max.y, s.max.x + b, s.max.y + b);
  DrawRectFilled(red, s.min.x - b, s.min.y - b, s.max.x + b, s.min.y);
  // The side strips stop at the rectangle's own height because the top and bottom strips already
  // cover the corners; overlapping translucent strips would show darker there.
  DrawRectFilled(red, s.min.x - b, s.min.y, s.min.x, s.max.y);
  DrawRectFilled(red, s.max.x, s.min.y, s.max.x + b, s.max.y);
  for (Int i = 0; i < 8; i++) {
    Rectangle r = HandleRect(s, i);
    DrawRectFilled(white, r.min.x, r.min.y, r.max.x, r.max.y);
  }
}

// --- building ---

static void OnPalette(Ptr) {
  GuiEditor &e = GuiEditorObj;
  Int i = e.elements.palette.selected;
  if (i < 0 || i >= 14) return;
  // Clearing the choice lets the same entry be picked again. The index was read beforehand, so it
  // survives this.
  e.elements.palette.select(-1, true);
  // Created under the mouse once it leaves the editor's windows; then it follows the mouse until
  // a click places it.
  e.elements.paletteType = GuiObjs2::Types[i];
}

void GuiEditor::create(Desktop &desk) {
  const Flt w = Display.extent.x, h = Display.extent.y;
  elements.create(Rectangle(-w, -h + 0.62f, -w + 0.5f, h - 0.12f), Str());
  elements.setBarHeight(0.045f);
  elements.flags = WIN_MOVABLE;
  elements.hide();
  desk.add(elements);
  CChar *names[14];
  // The names follow the order of Types, which is why OnPalette can use the chosen index directly.
  for (Int i = 0; i < 14; i++) names[i] = GuiObjTypeName(GuiObjs2::Types[i]);
  elements.palette.create(names, 14);
  elements.palette.setLayout(2);
  elements.palette.setRect(Rectangle(0.02f, -0.02f - 14 * 0.045f, 0.48f, -0.02f));
  elements.palette.setCallback(OnPalette, nullptr);
  elements.add(elements.palette);

  for (Int k = 0; k < Int(GO_NUM); k++) {
    GuiPropWin &pw = propWins[k];
    pw.kind = k;
    // Kinds without a list in GuiObjs2 get no rows, but their kind is already set. Tabs is built
    // separately below.
    if (k == GO_TABS || !GuiObjs2().listOf(UInt(k))) continue;
    BuildPlainPropWin(pw, k);
  }
  // Tabs rows are rebuilt on every select; until then the window holds its common rows.
  {
    GuiPropWin &pw = propWins[GO_TABS];
    AddCommonRows(pw);
    pw.create(PropTitle(GO_TABS), Vec2(0.02f, -0.02f), RowChanged);
  }

  ObjectPosSize &p = posSize;
  p.create(Rectangle(w - 0.6f, h - 0.6f, w, h - 0.3f), Str(u"Position and Size"));
  p.closeButton().show();
  p.setBarHeight(0.045f);
  p.setLevel(0xCA);
  p.hide();
  desk.add(p);
  static CChar *const labels[4] = {u"X", u"Y", u"Width", u"Height"};
  // These are the byte offsets of the four consecutive floats in values, in the order
  // refreshPosSize fills them.
  const Int offsets[4] = {0, 4, 8, 12};
  for (Int i = 0; i < 4; i++) p.rows.add().create(Str(labels[i]), MemberDesc(MEMBER_REAL, offsets[i], 4));
  Rectangle covered;
  AddPropertyRows(covered, p.rows, p, Vec2(0.02f, -0.02f), nullptr, nullptr, 0.3f);
  // The rows are bound to no record; refreshPosSize and update hand them the address of values
  // themselves.
  for (Int i = 0; i < p.rows.count(); i++) p.rows.elm(i).target = nullptr;

  grid.create(Rectangle(-w, -h, w, h), Str());
  grid.setLevel(100); // over the edited windows, under the property windows
  grid.hide();
  desk.add(grid);

  fileDialog.create(Str(u"gobj"), Str(), Str(), [](const Str &path, Ptr) { GuiEditorObj.open(path, true); },
                    [](const Str &path, Ptr) { GuiEditorObj.saveAs(path); }, nullptr);
  fileDialog.hide();
  desk.add(fileDialog);
}

void GuiEditor::del() {
  // The selection goes before the list that holds the selected control.
  deselect();
  objs.clear();
  for (GuiPropWin &w : propWins) {
    w.newTab.del();
    for (Button &b : w.removeTab) b.del();
    w.rows.clear();
    w.del();
  }
  posSize.rows.clear();
  posSize.del();
  grid.del();
  fileDialog.del();
  elements.palette.del();
  elements.del();
  elements.undo.resetMemory();
  // These resets, with those below, let a later create start from a blank state instead of a
  // half-finished placement or drag.
  elements.changed = elements.undoAvailable = elements.undoChanged = elements.placing = 0;
  elements.paletteType = 0;
  elements.gridStep = 0;
  dragMode = 0;
  elements.path.del();
  pendingPath.del();
}

} // namespace Edit
} // namespace KV
