// The object mode's position window, grid window and object list.
// Sections: position, grid, object list.
#include "edit/world/ObjectWindows.h"
#include "edit/EditorFrame.h"
#include "edit/world/EditObj.h"
#include "edit/world/ObjectProperties.h"
#include "edit/world/WorldEditor.h"
#include "edit/world/WorldEditorScreen.h"
#include "graphics/Display.h"
#include "gui/Desktop.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "misc/NumberText.h"
#include "misc/Text.h"

namespace KV {
namespace Edit {

// Three tool windows work on the World Editor's selection and objects. The position window turns
// typed coordinates into an offset, which the editor reads through a hook, and adds it to the
// selected objects when the window hides. The grid window only holds settings, read as steps where
// 0 means off. The object list copies the objects into rows, filters them, and makes the world's
// selection follow its own on each visible update. Callbacks and hooks name these three globals
// directly, so a second instance of a window would not receive them.
ObjectPos ObjectPosWin;
ObjectGrid ObjectGridWin;
ObjList ObjListWin;

namespace {
constexpr Int SCAN_ENTER = 28;

// With nothing selected the reference is the origin: the offset then equals the typed numbers, and
// apply has no object to move.
Vec FirstSelectedPos() {
  const WorldEditor &we = WorldEditorObj;
  return we.selection.count ? we.selection[0]->params.matrix.pos : Vec(0, 0, 0);
}
} // namespace

// --- position ---

ObjectPos::~ObjectPos() {
  WorldEditor::ObjectHooks &h = WorldEditorObj.objectHooks;
  // The hooks point at this window's offset and call into it, so they must not outlast it. del
  // leaves them set, since offset is a member and keeps its address until the destructor.
  h.moveOffset = nullptr;
  h.applyMove = nullptr;
  h.objectChanged = nullptr;
  rows.clear();
}

void ObjectPos::del() {
  rows.clear();
  Window::del();
}

void ObjectPos::create(GuiObj &parent) {
  // create adds its rows to what is there, so a second call without this would leave six rows.
  rows.clear();
  rowStyle = DefaultTextStyle;
  rowStyle.align = Vec2(1, 0);
  rowStyle.size = Vec2(0.036f, 0.036f);
  const Flt bar = 0.045f;
  Window::create(u"Object Position");
  setBarHeight(bar);
  hide();
  parent.add(*this);
  static CChar *const names[3] = {u"X", u"Y", u"Z"};
  for (CChar *n : names) rows.add().create(n, MemberDesc(MEMBER_REAL, 0, 4));
  Rectangle covered;
  AddPropertyRows(covered, rows, *this, Vec2(0.03f, -0.03f), &rowStyle, [] { ObjectPosWin.rowChanged(); }, 0.25f);
  Flt w = Display.extent.x, h = Display.extent.y;
  // The screen spans -extent to +extent, so this is a 0.35 square in the lower right corner.
  setRect(Rectangle(w - 0.35f, -h, w, -h + 0.35f));
  Flt mid = covered.center().x;
  ok.create(Rectangle(mid - 0.1f, -0.225f, mid + 0.1f, -0.175f), u"OK");
  cancel.create(Rectangle(mid - 0.1f, -0.285f, mid + 0.1f, -0.235f), u"Cancel");
  ok.setCallback([](Ptr) { ObjectPosWin.confirm(); }, nullptr);
  cancel.setCallback([](Ptr) { ObjectPosWin.cancelMove(); }, nullptr);
  add(ok);
  add(cancel);
  WorldEditorObj.objectHooks.moveOffset = &offset;
  WorldEditorObj.objectHooks.applyMove = [] { ObjectPosWin.apply(); };
}

void ObjectPos::show() {
  // Only the step from hidden to shown reloads the rows. A repeated call on the open window keeps
  // the typed, not yet applied offset.
  if (hidden) {
    load();
    moveToFront();
  }
  Window::show();
}

void ObjectPos::hide() {
  // Hiding is what commits the move, whichever way the window is closed. A caller that wants to
  // discard it has to zero the offset first, as cancelMove does.
  if (!hidden) apply();
  Window::hide();
}

void ObjectPos::load() {
  // apply moves selection[0], the object the rows show, last. A load in the middle of it would
  // read a position not moved yet back into the rows.
  if (applying) return;
  offset = Vec(0, 0, 0);
  Vec p = FirstSelectedPos();
  const Flt v[3] = {p.x, p.y, p.z};
  for (Int i = 0; i < rows.count() && i < 3; i++) rows.elm(i).setValue(v[i], true);
}

// The offset is taken from the first selected object and later added to each of them, so their
// distances stay. With the first at (10, 0, 5), typing 12 for X gives (2, 0, 0), and a second one
// at (20, 0, 5) goes to (22, 0, 5).
void ObjectPos::rowChanged() {
  if (rows.count() < 3) return;
  Vec ref = FirstSelectedPos();
  offset = Vec(rows.elm(0).numericValue() - ref.x, rows.elm(1).numericValue() - ref.y, rows.elm(2).numericValue() - ref.z);
}

// Calling it again is harmless: the offset is zeroed once it is taken, and a zero offset returns
// at once.
void ObjectPos::apply() {
  if (offset.x == 0 && offset.y == 0 && offset.z == 0) return;
  applying = true;
  WorldEditor &we = WorldEditorObj;
  Vec move = offset;
  // Each setPos shows the object without the offset: it is dropped before the first one.
  offset = Vec(0, 0, 0);
  // The loop runs over a list of its own, so a change of the editor's selection during setPos
  // can't shift the indexes.
  Memc<Obj *> selected = we.selection;
  for (Int i = selected.count - 1; i >= 0; i--) selected[i]->setPos(selected[i]->params.matrix.pos + move);
  applying = false;
}

static void ToggleSelectTab() {
  WorldEditor &we = WorldEditorObj;
  if (we.screen && we.screen->imageTabs.tabCount()) we.screen->imageTabs.toggle(0);
}

void ObjectPos::confirm() {
  hide();
  ToggleSelectTab();
}

void ObjectPos::cancelMove() {
  // Zeroed before hide, whose apply then finds nothing to move.
  offset = Vec(0, 0, 0);
  hide();
  ToggleSelectTab();
}

// --- grid ---

void ObjectGrid::create(GuiObj &parent) {
  ClosableWindow::create(Rectangle(-0.3f, -0.25f, 0.3f, 0.25f), u"Set Grid Size");
  closeButton().show();
  hide();
  parent.add(*this);
  horizontalText.create(Rectangle(0.05f, -0.1f, 0.35f, -0.05f), u"Horizontal");
  horizontal.create(Rectangle(0.05f, -0.17f, 0.35f, -0.11f), u"1");
  horizontalOn.create(true).setRect(Rectangle(0.38f, -0.17f, 0.44f, -0.11f));
  verticalText.create(Rectangle(0.05f, -0.24f, 0.35f, -0.19f), u"Vertical");
  vertical.create(Rectangle(0.05f, -0.31f, 0.35f, -0.25f), u"1");
  verticalOn.create(false).setRect(Rectangle(0.38f, -0.31f, 0.44f, -0.25f));
  horizontal.setDesc(u"Grid size (in meters)");
  vertical.setDesc(u"Grid size (in meters)");
  horizontalOn.setDesc(u"Enable Horizontal Grid Aligning");
  verticalOn.setDesc(u"Enable Vertical Grid Aligning");
  ok.create(Rectangle(0.2f, -0.42f, 0.4f, -0.36f), u"OK");
  ok.setCallback([](Ptr) { ObjectGridWin.hide(); }, nullptr);
  GuiObj *controls[7] = {&horizontalText, &horizontal, &horizontalOn, &verticalText, &vertical, &verticalOn, &ok};
  for (GuiObj *o : controls) add(*o);
}

void ObjectGrid::activate() {
  // Read before the base call, which may show the window. Activating a window that was already
  // open leaves the keyboard focus as it is.
  Bool wasHidden = hidden;
  ClosableWindow::activate();
  if (!wasHidden) return;
  TextLine &field = Gui.keyboardFocus == &vertical ? vertical : horizontal;
  field.activate();
  field.setCursor(field.text.length());
}

void ObjectGrid::update(const GuiContext &c) {
  ClosableWindow::update(c);
  if (Gui.activeWindow == this && (Keyboard.keyState[SCAN_ENTER] & KEY_PUSHED)) {
    hide();
    // Consumed so that the press that closes the window isn't also taken as Enter by code that
    // runs later in the frame.
    Keyboard.consume(SCAN_ENTER);
  }
}

// 0 stands for no aligning: a cleared box and a negative number both give it. With the box on,
// "0.5" gives 0.5 and "-2" gives 0. The comparison is written so that a NaN ends as 0 too.
static Flt Step(const CheckBox &on, const TextLine &field) {
  if (!on.on) return 0;
  Flt v = ParseFlt(field.text.text());
  return v >= 0 ? v : 0;
}

Flt ObjectGrid::stepH() const { return Step(horizontalOn, horizontal); }
Flt ObjectGrid::stepV() const { return Step(verticalOn, vertical); }

// --- object list ---

namespace {

// A group row shows its name in the first column that is shown (the grouping's own is hidden).
Int GroupNameColumn = 0;
Str ElmText(CPtr p, Int column) {
  const ObjList::Elm &e = *static_cast<const ObjList::Elm *>(p);
  // A group is a row with a name and no object. The name has to be tested as well: a row emptied
  // by clearObject has neither, and still shows its copied texts.
  if (!e.obj && e.name.length()) return column == GroupNameColumn ? e.name : Str();
  return column == 0 ? e.type : column == 1 ? e.base : column == 2 ? e.mesh : e.phys;
}
Str ElmType(CPtr e) { return ElmText(e, 0); }
Str ElmBase(CPtr e) { return ElmText(e, 1); }
Str ElmMesh(CPtr e) { return ElmText(e, 2); }
Str ElmPhys(CPtr e) { return ElmText(e, 3); }
Str ElmPos(const ObjList::Elm &e, Int axis) {
  if (!e.obj && e.name.length()) return Str();
  return RealToText(axis == 0 ? e.pos.x : axis == 1 ? e.pos.y : e.pos.z, -3);
}
Str ElmX(CPtr e) { return ElmPos(*static_cast<const ObjList::Elm *>(e), 0); }
Str ElmY(CPtr e) { return ElmPos(*static_cast<const ObjList::Elm *>(e), 1); }
Str ElmZ(CPtr e) { return ElmPos(*static_cast<const ObjList::Elm *>(e), 2); }

// Applied to both the filter and the searched texts, so that "obj/tree" finds "obj\tree".
Str Backslashed(const Str &s) { return ReplaceChar(s, u'/', u'\\'); }

// The list handles rows as raw memory and needs the byte distance to their child container. It is
// measured once on a real element.
Int ChildrenOffset() {
  static const Int offset = [] {
    ObjList::Elm e;
    return Int(reinterpret_cast<const Byte *>(&e.children) - reinterpret_cast<const Byte *>(&e));
  }();
  return offset;
}

// The group of key among the sorted roots: found, or inserted at its place.
ObjList::Elm &GroupOf(MemvOf<ObjList::Elm> &roots, const Str &key) {
  Int lo = 0, hi = roots.count();
  while (lo < hi) {
    Int mid = (lo + hi) / 2;
    Int c = CompareText(roots.elm(mid).name.text(), key.text(), false);
    if (c == 0) return roots.elm(mid);
    if (c < 0) lo = mid + 1;
    else hi = mid;
  }
  ObjList::Elm &g = roots.insertAt(lo);
  g.name = key;
  return g;
}

} // namespace

// An element holds children of its own type, so the untyped container is told the element size and
// how to construct and destroy one.
ObjList::Elm::Elm() { children.init(UInt(sizeof(Elm)), 32, ElmCtorOf<Elm>(), ElmDtorOf<Elm>()); }

ObjList::~ObjList() {
  // At exit the World Editor may outlive the list.
  WorldEditorObj.objectHooks.listChanged = nullptr;
  WorldEditorObj.objectHooks.objectRemoved = nullptr;
  elms.clear();
}

void ObjList::create(GuiObj &parent) {
  ClosableWindow::create(Rectangle(-0.9f, -0.6f, 0.9f, 0.6f), u"Object List");
  closeButton().show();
  hide();
  parent.add(*this);
  refreshButton.create(Rectangle(0.02f, -0.08f, 0.2f, -0.02f), u"Refresh");
  refreshButton.setDesc(u"Refresh object list");
  refreshButton.setCallback([](Ptr) { ObjListWin.refresh(); }, nullptr);
  groupText.create(Rectangle(0.22f, -0.09f, 0.32f, -0.01f), u"Group\nby:");
  static CChar *const groups[4] = {u"Type", u"Base", u"Mesh", u"Phys"};
  grouping.create(groups, 4);
  grouping.setRect(Rectangle(0.33f, -0.08f, 0.83f, -0.02f));
  grouping.select(0, true);
  grouping.setCallback([](Ptr) { ObjListWin.groupingChanged(); }, nullptr);
  filterText.create(Rectangle(0.85f, -0.08f, 0.97f, -0.02f), u"Filter:");
  filter.create(Rectangle(0.98f, -0.08f, 1.38f, -0.02f), Str());
  filter.setCallback([](Ptr) { ObjListWin.rebuildRows(); }, nullptr);
  includeParams.create(false).setRect(Rectangle(1.4f, -0.07f, 1.44f, -0.03f));
  includeParams.setDesc(u"If include parameter names and values in custom filtering");
  includeParams.setCallback([](Ptr) { ObjListWin.rebuildRows(); }, nullptr);
  hideGrass.create(true).setRect(Rectangle(1.58f, -0.07f, 1.62f, -0.03f));
  hideGrass.setDesc(u"If hide grass type objects");
  hideGrass.setCallback([](Ptr) { ObjListWin.rebuildRows(); }, nullptr);
  region.create();
  list.create();
  list.flags |= LIST_MULTI_SELECT;
  // Static, as the list is handed the array itself. It is filled once and used again if the window
  // is created anew.
  static ListColumn columns[7];
  static Bool made = false;
  if (!made) {
    columns[0].create(ElmType, 0.4f, u"Type");
    columns[1].create(ElmBase, 0.4f, u"Base");
    columns[2].create(ElmMesh, 0.4f, u"Mesh");
    columns[3].create(ElmPhys, 0.3f, u"Phys");
    columns[4].create(ElmX, 0.12f, u"Pos.x");
    columns[5].create(ElmY, 0.12f, u"Pos.y");
    columns[6].create(ElmZ, 0.12f, u"Pos.z");
    made = true;
  }
  list.setColumns(columns, 7);
  {
    Elm e;
    list.indentOffset = Int(reinterpret_cast<const Byte *>(&e.indent) - reinterpret_cast<const Byte *>(&e));
  }
  region.add(list);
  GuiObj *controls[8] = {&refreshButton, &groupText, &grouping, &filterText, &filter, &includeParams, &hideGrass, &region};
  for (GuiObj *o : controls) add(*o);
  // Comes after the columns and the region are set up, because it hides a column and then
  // refreshes, which fills the list and sizes the region.
  groupingChanged();
  // The same rectangle again: the earlier layout found no region and skipped it.
  setRect(rect);
  // Only a flag is set, so many changes in a row cost one refresh, done by the next update with
  // the window visible.
  WorldEditorObj.objectHooks.listChanged = [] { ObjListWin.refreshPending = true; };
}

void ObjList::del() {
  // The list points into elms, so it lets go of the rows before they are destroyed.
  list.clearData();
  elms.clear();
  ClosableWindow::del();
}

Rectangle ObjList::sizeLimits() const {
  // The smallest size, then the largest: twice the screen each way, since extent is half of it.
  return Rectangle(0.4f, 0.3f, 2 * Display.extent.x * 2, 2 * Display.extent.y * 2);
}

void ObjList::setRect(const Rectangle &r) {
  ClosableWindow::setRect(r);
  if (!region.type) return;
  Flt w = clientRect.width(), h = clientRect.height();
  region.setRect(Rectangle(0.03f, -h + 0.03f, w - 0.03f, -0.11f));
}

void ObjList::groupingChanged() {
  for (Int i = 0; i < 4; i++) list.setColumnVisible(i, i != grouping.selected);
  GroupNameColumn = grouping.selected == 0 ? 1 : 0;
  refresh();
}

void ObjList::refresh() {
  list.clearData();
  elms.clear();
  WorldEditor &we = WorldEditorObj;
  Int group = grouping.selected;
  for (Int i = 0; i < we.objects.count(); i++) {
    Obj &o = we.objects.elm(i);
    // Texts are copied into the row, so it can still be drawn after clearObject has taken its
    // object away.
    Str type = o.params.type, base = FileOf(o.params.base), mesh = FileOf(o.params.mesh), phys = FileOf(o.params.phys);
    Elm *row;
    if (group < 0 || group > 3)
      row = &elms.add();
    else {
      const Str &key = group == 0 ? type : group == 1 ? base : group == 2 ? mesh : phys;
      row = &GroupOf(elms, key).addChild();
      row->indent = 0.03f;
    }
    row->obj = &o;
    row->type = type;
    row->base = base;
    row->mesh = mesh;
    row->phys = phys;
    row->pos = o.pos();
  }
  if (group >= 0 && group <= 3)
    for (Int i = 0; i < elms.count(); i++) {
      Elm &g = elms.elm(i);
      Str key = g.name;
      // Bracketed only after the last GroupOf call, which searches by the bare keys. The brackets
      // also keep a group with an empty key recognisable: its name becomes "<>", not an empty
      // text.
      g.name = Str(u"<") + key + u">";
      // Refreshing makes new elements, so the open state is kept by name in openGroups. Names are
      // stored with their brackets, hence the comparison after the renaming.
      for (Int k = 0; k < openGroups.count; k++)
        if (CompareText(openGroups[k].text(), g.name.text(), false) == 0) g.open = true;
    }
  for (Int i = 0; i < elms.count(); i++) {
    Elm &e = elms.elm(i);
    // A group and its children get neighbouring numbers: the third root has 4, its children 5, and
    // the next root 6.
    e.order = 2 * i;
    for (Int k = 0; k < e.children.count(); k++) e.child(k).order = 2 * i + 1;
  }
  refreshPending = false;
  rebuildRows();
}

static Bool ParamsHold(const ObjectParams &p, const Str &find, Int depth) {
  // Ends the search if a chain of bases leads back to itself. Base parameters are searched even
  // where a nearer object overrides them, so a hidden base value still matches.
  if (depth > 64) return false;
  for (Int i = 0; i < p.params.count; i++) {
    const Param &q = p.params[i];
    if (TextContains(Backslashed(q.name).text(), find.text()) || TextContains(Backslashed(q.asText()).text(), find.text()))
      return true;
  }
  return p.base && ParamsHold(*p.base, find, depth + 1);
}

Bool ObjList::matches(const Elm &e, const Str &find) const {
  if (!e.obj) return false;
  const Str *texts[4] = {&e.type, &e.base, &e.mesh, &e.phys};
  for (const Str *t : texts)
    if (TextContains(Backslashed(*t).text(), find.text())) return true;
  return includeParams.on && ParamsHold(e.obj->params, find, 0);
}

namespace {
struct FilterWalk {
  const ObjList &list;
  Str find;
  Bool hideGrass;
  Memc<Byte> &visible;

  // Returns whether the row is visible; writes the flags of it and its children, depth first.
  Bool walk(const ObjList::Elm &e, Bool parentShows) {
    // The flags are in depth-first order, one for each row whether shown or not. The row's place
    // is kept as an index because the array may move while the children add theirs.
    Int at = visible.count;
    visible.add(0);
    Bool grass = e.obj && e.obj->params.int1 == 3;
    Bool shows;
    Int childStart = visible.count;
    if (hideGrass && grass) {
      shows = false;
      for (Int i = 0; i < e.children.count(); i++) walk(e.child(i), false);
    } else if (e.obj) {
      shows = !find.length() || list.matches(e, find);
      for (Int i = 0; i < e.children.count(); i++) walk(e.child(i), shows && e.open);
    } else {
      // A group shows when any of its children would.
      shows = false;
      // Children are walked as if the group were open, to learn whether one passes the filter; the
      // flags are wiped afterwards if the group is closed. Two passing children give 1, 1, 1 in an
      // open group and 1, 0, 0 in a closed one. A row without its object also lands here and,
      // having no children, is hidden.
      for (Int i = 0; i < e.children.count(); i++) shows |= walk(e.child(i), true);
      if (!(shows && e.open))
        for (Int i = childStart; i < visible.count; i++) visible[i] = 0;
    }
    visible[at] = Byte(shows && parentShows);
    if (!parentShows)
      for (Int i = childStart; i < visible.count; i++) visible[i] = 0;
    return shows;
  }
};
} // namespace

void ObjList::rebuildRows() {
  visible.clear();
  FilterWalk w{*this, ReplaceChar(filter.text, u'/', u'\\'), hideGrass.on, visible};
  for (Int i = 0; i < elms.count(); i++) w.walk(elms.elm(i), true);
  list.setTree(elms, ChildrenOffset(), visible.count ? &visible[0] : nullptr, true);
  // Selected again from the objects' own flags, but only in visible rows. An object whose row is
  // filtered out or inside a closed group therefore leaves the world's selection at the next
  // syncSelection.
  list.selection.clear();
  for (Int i = 0; i < list.dataCount; i++) {
    const Elm *e = static_cast<const Elm *>(list.elementAt(i));
    if (e && e->obj && e->obj->selected && visible[i]) list.selection.add(i);
  }
  region.setContentSize(nullptr);
}

void ObjList::syncSelection() {
  Memc<Obj *> gathered;
  for (Int i = 0; i < list.selection.count; i++) {
    const Elm *e = static_cast<const Elm *>(list.elementAt(list.selection[i]));
    // Duplicates are left out so that the count can be compared: equal counts with each gathered
    // object already selected mean the same set. Group rows add nothing, so selecting only a group
    // deselects all objects.
    if (e && e->obj && gathered.find(e->obj) < 0) gathered.add(e->obj);
  }
  WorldEditor &we = WorldEditorObj;
  Bool differ = gathered.count != we.selection.count;
  for (Int i = 0; i < gathered.count && !differ; i++) differ = !gathered[i]->selected;
  if (!differ) return;
  // Raised before the first change and closed by endChange, so that deselecting and selecting
  // count as one change.
  we.changeDepth++;
  we.deselectAll();
  for (Int i = 0; i < gathered.count; i++) we.select(gathered[i]);
  we.endChange();
}

// Both the remembered name and the element's flag change: the flag serves the rebuild below, the
// name the next refresh.
void ObjList::toggleGroup(Elm &g) {
  Int at = -1;
  for (Int k = 0; k < openGroups.count; k++)
    if (CompareText(openGroups[k].text(), g.name.text(), false) == 0) at = k;
  if (at >= 0) openGroups.removeAt(at, true);
  else openGroups.add(g.name);
  g.open = !g.open;
  rebuildRows();
}

// Has to run before the object is destroyed, since filtering, selection and double clicks follow
// the row's pointer. The rows themselves stay, so indexes in the list remain valid.
void ObjList::clearObject(const Obj &obj) {
  struct Walk {
    static void clear(const Memv &rows, const Obj &o) {
      for (Int i = 0; i < rows.count(); i++) {
        Elm &e = *static_cast<Elm *>(rows.elm(i));
        if (e.obj == &o) e.obj = nullptr;
        clear(e.children, o);
      }
    }
  };
  Walk::clear(elms, obj);
}

void ObjList::update(const GuiContext &c) {
  // Refreshes before the rest, so that syncSelection compares the world with up-to-date rows.
  // While hidden, the request stays pending.
  if (!hidden && refreshPending) refresh();
  ClosableWindow::update(c);
  // Tested again because the base update may have closed the window.
  if (hidden) return;
  syncSelection();
  if (Gui.mouseFocus == &list && (Mouse.buttons[0] & BUTTON_PUSHED)) {
    Int row = list.cursor;
    if (Elm *e = row >= 0 ? list(row) : nullptr) {
      if (e->obj) {
        if ((Mouse.buttons[0] & BUTTON_DOUBLE) && !Keyboard.shift && !Keyboard.ctrl && WorldEditorObj.screen)
          WorldEditorObj.screen->views.moveCameras(e->obj->pos());
      } else if (e->name.length())
        toggleGroup(*e);
    }
  }
}

} // namespace Edit
} // namespace KV
