// List: columns, binding, sorting, layout, row tests, clicks, input, drawing.
// Sections: columns, binding, sorting, layout, tests and clicks, input, drawing.
#include "gui/List.h"
#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "graphics/Font.h"
#include "graphics/RenderState.h"
#include "gui/CMenu.h"
#include "gui/ComboBox.h"
#include "gui/Gui.h"
#include "gui/Region.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Touch.h"
#include "math/Scalar.h"
#include "misc/Clock.h"
#include "misc/EngineLocks.h"
#include "misc/Sort.h"
#include "misc/Text.h"

#include <cmath>
#include <cstring>

namespace KV {

namespace {
// Shows records that belong to the caller as rows or, in view mode 1, as icons. Binding notes how
// to reach the records and builds two index maps, data to visible row and back; sorting reorders
// only these maps, never the records. Layout turns rows and columns into a content size for the
// parent, and the row tests, scrolling and drawing all rely on the same geometry. The cursor, the
// lit row and the pending click are visible rows, while the selection holds data indices, so it
// survives a sort. Heights run upwards, so rows lie at falling y below the top.
enum : Int { VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26,
             VK_RIGHT = 0x27, VK_DOWN = 0x28 };
// Indices into Keyboard.keyState for keys held down; the constants above are compared with
// Keyboard.currentKey instead.
enum : Int { SC_UP = 200, SC_LEFT = 203, SC_RIGHT = 205, SC_DOWN = 208 };
} // namespace

// --- columns ---

ListColumn::ListColumn(Int kind, Int offset, Int size, Flt w, const Str &title) : member(kind, offset, size) {
  create(nullptr, w, title);
}

ListColumn::ListColumn(Str (*toText)(CPtr), Flt w, const Str &title) { create(toText, w, title); }

// A text function on a column without a member type makes it a text column. The type is settled
// first because the alignment is derived from it.
ListColumn &ListColumn::create(Str (*toText)(CPtr), Flt w, const Str &title) {
  member.toTextFunc = toText;
  if (toText && member.type == 0) member.type = MEMBER_TEXT;
  alignment = Flt(MemberSortSign(member.type));
  precision = 3;
  width = w;
  header.text = title;
  return *this;
}

static _List *HeaderList(const GuiObj *header) {
  return IsType(header ? header->parent : nullptr, GO_LIST) ? static_cast<_List *>(header->parent) : nullptr;
}

// Found by address, so it works only for a header that lies in the list's own columns array.
static Int HeaderIndex(const _List &l, const GuiObj *header) {
  for (Int i = 0; i < l.columns.count; i++)
    if (&l.columns[i].header == header) return i;
  return -1;
}

// A click on a header: an image column switches icon mode, any other sorts.
static void HeaderClicked(Ptr user) {
  GuiObj *header = static_cast<GuiObj *>(user);
  _List *l = HeaderList(header);
  if (!l) return;
  Int i = HeaderIndex(*l, header);
  if (i < 0) return;
  // Clicking the image column again returns to rows, since the mode is toggled.
  if (IsImageMember(l->columns[i].member.type)) {
    l->imageColumn = i;
    l->viewMode = !l->viewMode;
    l->relayout();
  } else {
    l->sortBy(i, -1);
  }
}

// Adds width dragging to the header button. With the mouse button up, the position picks an edge:
// -1 left, 1 right, 0 none. While the button is held and in the frame of its release, that edge
// stays chosen even if the mouse leaves the strip.
void ListColumn::Button::update(const GuiContext &c) {
  _List *l = HeaderList(this);
  if (Gui.mouseFocus != this || !l) {
    edge = 0;
    KV::Button::update(c);
    return;
  }
  Int own = HeaderIndex(*l, this);
  if (edge && (Mouse.buttons[0] & (BUTTON_ON | BUTTON_RELEASED))) {
    Int target = own;
    // The left edge belongs to the nearest shown column before this one: with column 1 hidden,
    // dragging the left edge of column 2 resizes column 0.
    if (edge < 0) {
      target = -1;
      for (Int i = own - 1; i >= 0; i--)
        if (!l->columns[i].header.hidden) {
          target = i;
          break;
        }
    }
    // Starts from the width as laid out, since the stored one may be a negative code. The drag
    // replaces that code with a fixed width of at least 0.03.
    if (target >= 0) l->setColumnWidth(target, Max(0.03f, l->columnWidth(target) + Mouse.delta.x));
  } else if (!(Mouse.buttons[0] & BUTTON_ON) && (l->flags & LIST_RESIZE_COLUMNS)) {
    Rectangle r = rect + c.offset;
    edge = 0;
    if (Mouse.pos.x <= r.min.x + 0.015f) {
      edge = -1;
      Bool before = false;
      // The first shown column has nothing on its left to resize.
      for (Int i = own - 1; i >= 0 && !before; i--) before = !l->columns[i].header.hidden;
      if (!before) edge = 0;
    }
    // Tested only when the left edge was not taken, so in a very narrow header the left one wins.
    if (!edge && Mouse.pos.x >= r.max.x - 0.015f) edge = 1;
  }
  if (edge) {
    GuiContext off = c;
    off.disabled = true; // neither clicks nor sorts while resizing
    KV::Button::update(off);
  } else {
    KV::Button::update(c);
  }
}

// --- the list ---

_List::~_List() { _List::del(); }

// del has to run first: it sets several of these fields, such as the zoom limits and heights, to
// zero.
_List &_List::create() {
  del();
  type = GO_LIST;
  flags = LIST_SORTABLE | LIST_TYPE_SEARCH;
  // Three steps of 1.2 down and two up: about 0.579 to 1.44.
  zoomMin = std::pow(1.2f, -3.0f);
  zoomMax = 1.2f * 1.2f;
  columnHeight = 0.055f;
  elementHeight = 0.05f;
  textBase = 0.05f;
  textRelative = 0;
  iconBase = 0;
  iconScale = 0.0015625f;
  zoom = 1;
  rowHeight = zoom * elementHeight;
  return *this;
}

// Frees only the list's own arrays and forgets the binding; the bound records are not touched.
void _List::del() {
  columns.del();
  selection.del();
  visibleToData.del();
  dataToVisible.del();
  visibleElements.del();
  dataElements.del();
  flowRects.del();
  headerHidden = false;
  for (Int i = 0; i < 3; i++) {
    descending[i] = false;
    sortColumn[i] = -1;
  }
  imageColumn = cursor = lit = pendingClick = -1;
  cursorMode = viewMode = 0;
  flags = 9;
  backColor = Color(0, 0, 0, 0);
  cursorColor = Color(128, 176, 255, 112);
  litColor = Color(128, 176, 255, 58);
  selectionColor = Color(128, 176, 255, 70);
  alphaMode = 1;
  zoomMin = zoomMax = 0;
  textStyle = nullptr;
  dataCount = visibleCount = elementSize = 0;
  source = SOURCE_NONE;
  rawData = nullptr;
  memb = nullptr;
  memv = nullptr;
  typedLength = 0;
  typed[0] = 0;
  typedTime = 0;
  dataChanged = false;
  groupOffset = descOffset = imageColorOffset = textColorOffset = textShadowOffset = alphaModeOffset = indentOffset =
      titleOffset = -1;
  childrenOffset = 0;
  columnHeight = elementHeight = textBase = textRelative = iconBase = iconScale = 0;
  zoom = 1;
  rowHeight = 0;
  contentSize = Vec2(0, 0);
  GuiObj::del();
}

const TextStyle &_List::style() const { return textStyle ? *textStyle : Gui.styles[5]; }

// Copies the descriptions and builds fresh headers; of a source header only its text and hidden
// flag are taken. src must hold count entries and must not be this list's own columns, which are
// deleted before it is read.
_List &_List::setColumns(const ListColumn *src, Int count, Bool hideHeader) {
  headerHidden = hideHeader;
  imageColumn = -1;
  columns.del();
  columns.setNum(Max(0, count));
  for (Int i = 0; i < columns.count; i++) {
    const ListColumn &s = src[i];
    ListColumn &d = columns[i];
    d.precision = s.precision;
    d.width = s.width;
    d.alignment = s.alignment;
    d.member = s.member;
    d.compare = s.compare;
    d.header.create(s.header.text);
    // The callback gets the header's address inside the array, so the array must not be moved
    // while its headers are in use.
    d.header.setCallback(HeaderClicked, &d.header);
    d.header.hidden = s.header.hidden;
    d.header.focusable = false;
    d.header.parent = this;
    d.header.textAlign = 1;
    d.header.image = Gui.images[GUI_LIST_COLUMN];
    // With several image columns the last one supplies the icons.
    if (IsImageMember(d.member.type)) imageColumn = i;
  }
  relayout();
  return *this;
}

// --- binding ---

void _List::bound(Int count, const Byte *visible, Bool keepCursor) {
  // Every binding ends here. Visible flags 1, 0, 1, 1 give dataToVisible 0, -1, 1, 2 and
  // visibleToData 0, 2, 3. A null visible shows all records; otherwise it needs one byte per
  // record.
  dataCount = Max(0, count);
  dataChanged = true;
  dataToVisible.setNum(dataCount);
  visibleToData.setNum(dataCount);
  visibleCount = 0;
  for (Int i = 0; i < dataCount; i++) {
    dataToVisible[i] = -1;
    if (!visible || visible[i]) {
      dataToVisible[i] = visibleCount;
      visibleToData[visibleCount++] = i;
    }
  }
  // Sized for all records at first, now cut to the rows in use.
  visibleToData.setNum(visibleCount);
  if (source == SOURCE_TREE) {
    visibleElements.setNum(visibleCount);
    for (Int v = 0; v < visibleCount; v++) visibleElements[v] = dataElements[visibleToData[v]];
  } else {
    visibleElements.del();
    dataElements.del();
  }
  flowRects.del();
  // Sorting comes before the layout because the flow of icons depends on their order.
  sort();
  relayout();
  if (!keepCursor || cursor >= visibleCount) cursor = -1;
  if (!keepCursor) {
    selection.clear();
  } else {
    // Backwards, so that a removal doesn't shift entries still to be tested.
    for (Int i = selection.count - 1; i >= 0; i--)
      if (selection[i] >= dataCount) selection.removeAt(i, true);
  }
  lit = -1;
}

// Keeps the pointer, not a copy, so the array must outlive the binding. Null data or a count of
// zero binds nothing.
_List &_List::setData(CPtr data, Int count, Int size, const Byte *visible, Bool keepCursor) {
  source = data && count > 0 ? SOURCE_RAW : SOURCE_NONE;
  rawData = data;
  memb = nullptr;
  memv = nullptr;
  elementSize = size;
  bound(source ? count : 0, visible, keepCursor);
  return *this;
}

_List &_List::setData(const _Memb &data, const Byte *visible, Bool keepCursor) {
  source = SOURCE_MEMB;
  rawData = nullptr;
  memb = &data;
  memv = nullptr;
  elementSize = Int(data.elmSize);
  bound(data.count, visible, keepCursor);
  return *this;
}

_List &_List::setData(const Memv &data, const Byte *visible, Bool keepCursor) {
  source = SOURCE_MEMV;
  rawData = nullptr;
  memb = nullptr;
  memv = &data;
  // The container's slot size includes its header, which is not part of the record.
  elementSize = Int(data.slots.elmSize) - MEMV_HEADER_BYTES;
  bound(data.count(), visible, keepCursor);
  return *this;
}

// Depth first; the children of hidden records are entered too.
static void WalkTree(const Memv &level, Int childrenOffset, Mems<CPtr> &out, Int &n, Int depth) {
  // The root level has depth 0, so 257 levels are entered at most.
  if (depth > 256) return; // a cycle or a runaway tree: what is reached so far
  for (Int i = 0; i < level.count(); i++) {
    CPtr rec = level.elm(i);
    // Grows by doubling from 16; setTree cuts the array to the number really found.
    if (n >= out.count) out.setNum(Max(16, out.count * 2));
    out[n++] = rec;
    WalkTree(*reinterpret_cast<const Memv *>(static_cast<const Byte *>(rec) + childrenOffset), childrenOffset, out, n,
             depth + 1);
  }
}

// Flattens the tree once into an array of record pointers. The flags in visible follow that order:
// root A with child B, then root C, are 0, 1 and 2. Adding, moving or removing records calls for a
// new setTree.
_List &_List::setTree(const Memv &roots, Int offset, const Byte *visible, Bool keepCursor) {
  source = SOURCE_TREE;
  rawData = nullptr;
  memb = nullptr;
  memv = &roots;
  childrenOffset = offset;
  elementSize = Int(roots.slots.elmSize) - MEMV_HEADER_BYTES;
  dataElements.del();
  Int n = 0;
  WalkTree(roots, offset, dataElements, n, 0);
  dataElements.setNum(n);
  bound(n, visible, keepCursor);
  return *this;
}

// Lays out again with no rows, so that the parent learns the smaller size. The columns stay.
_List &_List::clearData() {
  source = SOURCE_NONE;
  rawData = nullptr;
  memb = nullptr;
  memv = nullptr;
  visibleToData.del();
  dataToVisible.del();
  visibleElements.del();
  dataElements.del();
  flowRects.del();
  dataCount = visibleCount = 0;
  cursor = lit = -1;
  selection.clear();
  layoutElements();
  tellParent();
  return *this;
}

CPtr _List::elementAt(Int i) const {
  // As unsigned, a negative index becomes huge, so one comparison rejects both ends.
  if (UInt(i) >= UInt(dataCount)) return nullptr;
  switch (source) {
  // Widened before the multiplication, so that a large array doesn't overflow the byte offset.
  case SOURCE_RAW: return static_cast<const Byte *>(rawData) + Long(i) * elementSize;
  case SOURCE_MEMB: return (*memb)[i];
  case SOURCE_MEMV: return memv->elm(i);
  case SOURCE_TREE: return dataElements[i];
  default: return nullptr;
  }
}

CPtr _List::visibleElement(Int row) const {
  if (UInt(row) >= UInt(visibleCount)) return nullptr;
  return source == SOURCE_TREE ? visibleElements[row] : elementAt(visibleToData[row]);
}

// Both conversions give -1 for an index out of range; indexToVisible also gives it for a hidden
// record.
Int _List::visibleToIndex(Int row) const { return UInt(row) < UInt(visibleCount) ? visibleToData[row] : -1; }
Int _List::indexToVisible(Int i) const { return UInt(i) < UInt(dataCount) ? dataToVisible[i] : -1; }

// A linear search from the end, so its cost grows with the number of records.
Int _List::indexOf(CPtr record) const {
  for (Int i = dataCount - 1; i >= 0; i--)
    if (elementAt(i) == record) return i;
  return -1;
}

Int _List::visibleIndexOf(CPtr record) const { return indexToVisible(indexOf(record)); }

// The distance down from the top of the content, header included: row 3 with rows of 0.05 and a
// header of 0.055 starts at 0.205. Icons and negative rows give 0.
Flt _List::rowTop(Int row) const {
  if (viewMode == 1 || row < 0) return 0;
  return row * rowHeight + (headerShown() ? columnHeight : 0);
}

// --- sorting ---

namespace {
// The comparison state every sort shares, under ListSortLock: the keys resolved once a sort, so
// the comparison of two records reads their members directly.
struct SortKey {
  const MemberDesc *member;
  Int offset;
  Bool fastReal; // a Flt member without a text function
  Bool descending;
  Int (*compare)(CPtr a, CPtr b); // the column's own, or null
};
// Compares two data indices: first by group, then by up to three keys, of which the first that
// differs decides.
struct SortState {
  const _List *list = nullptr;
  const Byte *base = nullptr; // a raw array's records, else null
  Long stride = 0;
  Int groupOffset = -1;
  Int keys = 0;
  SortKey key[3];

  CPtr record(Int i) const { return base ? base + i * stride : list->elementAt(i); }
  Int operator()(const Int &ia, const Int &ib) const {
    CPtr a = record(ia), b = record(ib);
    if (groupOffset >= 0) {
      // Groups are compared by the pointer stored in the record. This keeps a group's records
      // together but orders the groups by address, whatever the direction of the keys.
      CPtr ga, gb;
      std::memcpy(&ga, static_cast<const Byte *>(a) + groupOffset, sizeof(CPtr));
      std::memcpy(&gb, static_cast<const Byte *>(b) + groupOffset, sizeof(CPtr));
      // std::less orders unrelated pointers consistently, which a plain < does not promise.
      if (ga != gb) return std::less<CPtr>()(ga, gb) ? -1 : 1;
    }
    for (Int k = 0; k < keys; k++) {
      const SortKey &sk = key[k];
      Int r;
      if (sk.compare) {
        r = sk.compare(a, b);
      } else if (sk.fastReal) {
        Flt x, y;
        std::memcpy(&x, static_cast<const Byte *>(a) + sk.offset, 4);
        std::memcpy(&y, static_cast<const Byte *>(b) + sk.offset, 4);
        // Gives -1, 0 or 1 without subtracting: 2 against 5 is 0 - 1 = -1.
        r = Int(x > y) - Int(x < y);
      } else {
        r = sk.member->compare(a, b);
      }
      if (r) return sk.descending ? -r : r;
    }
    return 0;
  }
};
// Shared because the comparison handed to SortElms captures nothing and has to find its keys here.
SortState Sorting;
} // namespace

static ThreadLock ListSortLock; // a leaf inside the Gui lock

// Orders visibleToData by the active keys, then rebuilds what depends on it. Without a group or a
// valid key the present order stays.
void _List::sort() {
  if (!(flags & LIST_SORTABLE)) return;
  Bool group = (flags & LIST_GROUP) && groupOffset >= 0;
  Bool keyed = false;
  for (Int k = 0; k < 3; k++) keyed |= UInt(sortColumn[k]) < UInt(columns.count);
  if (!group && !keyed) return;
  // The cursor is a row number, so its record is noted here and looked up again after the sort.
  CPtr kept = visibleElement(cursor);
  {
    // The Gui lock is taken before the sort lock; the reverse order could deadlock with another
    // sort.
    GuiLockScope gui;
    ListSortLock.enter();
    SortState &st = Sorting;
    st.list = this;
    st.base = source == SOURCE_RAW ? static_cast<const Byte *>(rawData) : nullptr;
    st.stride = elementSize;
    st.groupOffset = group ? groupOffset : -1;
    st.keys = 0;
    for (Int k = 0; k < 3; k++) {
      Int c = sortColumn[k];
      if (UInt(c) >= UInt(columns.count)) continue;
      const MemberDesc &member = columns[c].member;
      st.key[st.keys++] = SortKey{&member, member.offset, member.type == MEMBER_REAL && member.size == 4 && !member.toTextFunc,
                                  descending[k], columns[c].compare};
    }
    SortElms(visibleToData.data, visibleCount, [](const Int &a, const Int &b) { return Sorting(a, b); });
    st.list = nullptr;
    // Released by hand, so an early return added in this block would leave the lock held.
    ListSortLock.leave();
  }
  // Hidden records are not among the sorted rows, so they have to be reset to -1 before the rows
  // are numbered.
  for (Int i = 0; i < dataCount; i++) dataToVisible[i] = -1;
  for (Int v = 0; v < visibleCount; v++) dataToVisible[visibleToData[v]] = v;
  if (source == SOURCE_TREE)
    for (Int v = 0; v < visibleCount; v++) visibleElements[v] = dataElements[visibleToData[v]];
  if (kept) cursor = visibleIndexOf(kept);
}

// Keeps the last three sorted columns, newest first. For d, 0 is ascending, -1 lets the list
// choose and other values are descending. With keys 2, 0, 1, sorting by 1 gives 1, 2, 0, and
// sorting by a new column 5 gives 5, 2, 0.
_List &_List::sortBy(Int c, Int d) {
  if (UInt(c) >= UInt(columns.count)) return *this;
  Int *k = sortColumn;
  Bool *dsc = descending;
  if (c == k[0]) {
    // The same column again with -1 reverses its direction.
    dsc[0] = d == -1 ? !dsc[0] : d != 0;
  } else if (c == k[1]) {
    std::swap(k[0], k[1]);
    std::swap(dsc[0], dsc[1]);
    if (d != -1) dsc[0] = d != 0;
  } else {
    // Read before the shift overwrites it: a third key moved to the front keeps its direction,
    // while a new column starts ascending.
    Bool dir = d == -1 ? (c == k[2] ? dsc[2] : false) : d != 0;
    k[2] = k[1];
    dsc[2] = dsc[1];
    k[1] = k[0];
    dsc[1] = dsc[0];
    k[0] = c;
    dsc[0] = dir;
  }
  sort();
  // Rows are all equally high, so only the flow of icons changes with the order.
  if (viewMode == 1) {
    layoutElements();
    tellParent();
  }
  return *this;
}

// --- layout ---

Flt _List::resolvedWidth(Int i) const {
  // Zero or more is a plain width. Near -1 it fits the widest text, near -2 it takes the parent's
  // width, near -3 the larger of the two; values below -3.5 give 0.
  Flt w = columns[i].width;
  if (w >= 0) return w;
  // Formats and measures the column's text for each visible row, so a long list makes this width
  // costly.
  auto widest = [&] {
    TextStyle ts = style();
    Flt size = textBase + textRelative * rowHeight;
    ts.size = Vec2(size, size);
    Flt m = 0;
    for (Int v = 0; v < visibleCount; v++) {
      Str t = columns[i].member.asText(visibleElement(v), columns[i].precision);
      if (t.length()) m = Max(m, ts.textWidth(t.text()));
    }
    // Room for the 0.01 that draw leaves free on either side of a text.
    return m + 0.02f;
  };
  auto parentWidth = [&]() -> Flt {
    if (!parent) return 0;
    if (parent->type == GO_CMENU) {
      const CMenu &m = *static_cast<const CMenu *>(parent);
      // In a combo box's menu the width is that of the box itself, not of the menu.
      GuiObj *o = m.ownerObj ? m.ownerObj : m.parent;
      if (IsType(o, GO_COMBOBOX)) return o->rect.width();
      return m.inner.width();
    }
    if (parent->type == GO_REGION) return static_cast<const Region *>(parent)->clientRect.width();
    return parent->clientSize().x;
  };
  if (Abs(w + 1) <= 0.5f) return widest();
  if (Abs(w + 2) <= 0.5f) return parentWidth();
  if (Abs(w + 3) <= 0.5f) return Max(widest(), parentWidth());
  return 0;
}

// Places the shown headers side by side. They lie just below y 0, and headerContext moves that
// line to the top of the client area.
void _List::layoutColumns() {
  Flt x = 0;
  for (Int i = 0; i < columns.count; i++) {
    ListColumn &col = columns[i];
    if (col.header.hidden) continue;
    Flt w = resolvedWidth(i);
    col.header.GuiObj::setRect(Rectangle(x, -columnHeight, x + w, 0));
    x += w;
  }
  // Icons without a header use the region's whole width less its scroll bar, whatever the columns
  // add up to.
  if (viewMode == 1 && headerHidden && IsType(parent, GO_REGION)) {
    const Region &r = *static_cast<const Region *>(parent);
    contentSize.x = r.rect.width() - r.barWidth;
  } else {
    contentSize.x = x;
  }
}

// Sets the row height and the content height; for icons it also fills flowRects, from left to
// right and line by line downwards.
void _List::layoutElements() {
  rowHeight = zoom * elementHeight;
  Bool icons = viewMode == 1 && UInt(imageColumn) < UInt(columns.count);
  if (icons) {
    Flt limit = contentSize.x;
    if (IsType(parent, GO_REGION)) {
      const Region &r = *static_cast<const Region *>(parent);
      limit = Max(limit, r.rect.width() - r.barWidth);
    }
    flowRects.setNum(visibleCount);
    Flt x = 0, y = 0, h = 0, bottom = 0;
    CPtr lastGroup = nullptr;
    Bool lines = (flags & LIST_GROUP) && (flags & LIST_GROUP_LINES) && groupOffset >= 0;
    for (Int v = 0; v < visibleCount; v++) {
      CPtr rec = visibleElement(v);
      Image *img = columns[imageColumn].member.image(rec);
      Flt w = iconBase * zoom, hh = iconBase * zoom;
      // With the values from create, an image 64 pixels wide at zoom 1 becomes 64 * 0.0015625 =
      // 0.1 wide. A record without an image takes only the base size.
      if (img) {
        w = (img->w * iconScale + iconBase) * zoom;
        hh = (img->h * iconScale + iconBase) * zoom;
      }
      Bool newGroup = false;
      if (lines) {
        CPtr g;
        std::memcpy(&g, static_cast<const Byte *>(rec) + groupOffset, sizeof(CPtr));
        newGroup = v > 0 && g != lastGroup;
        lastGroup = g;
      }
      // An icon wider than the limit still gets a line of its own, because a line that is empty is
      // never broken. The small tolerance absorbs rounding.
      if (x > 0 && (newGroup || limit + 0.000035f < x + w)) {
        x = 0;
        y -= h;
        h = 0;
      }
      // Icons of a line share exactly the same top, which rowAt relies on to find where the line
      // starts.
      flowRects[v] = Rectangle(x, y - hh, x + w, y);
      bottom = Min(bottom, y - hh);
      x += w;
      h = Max(h, hh);
    }
    contentSize.y = -bottom;
  } else {
    flowRects.del();
    contentSize.y = visibleCount * rowHeight;
  }
  if (headerShown()) contentSize.y += columnHeight;
}

// A menu is resized to the content; a region gets the content size and a scroll step made from
// half a row plus the header, 0.08 for rows of 0.05 and a header of 0.055.
void _List::tellParent() {
  if (!parent) return;
  if (parent->type == GO_CMENU) {
    parent->setSize(contentSize);
  } else if (parent->type == GO_REGION) {
    Region &r = *static_cast<Region *>(parent);
    r.setContentSize(&contentSize);
    Flt step = -(0.5f * rowHeight + (headerShown() ? columnHeight : 0));
    r.horizontal.stepAbsolute = r.vertical.stepAbsolute = step;
  }
}

// The columns come first because the flow of icons reads contentSize.x, and the parent last, once
// both sizes are known.
void _List::relayout() {
  layoutColumns();
  layoutElements();
  tellParent();
}

_List &_List::setElementHeight(Flt h) {
  h = Max(0.0f, h);
  if (h != elementHeight) {
    elementHeight = h;
    layoutElements();
    tellParent();
  }
  return *this;
}

_List &_List::setColumnHeight(Flt h) {
  h = Max(0.0f, h);
  if (h != columnHeight) {
    columnHeight = h;
    layoutColumns();
  }
  return *this;
}

_List &_List::setTextSize(Flt base, Flt relative) {
  base = Max(0.0f, base);
  relative = Max(0.0f, relative);
  if (base != textBase || relative != textRelative) {
    textBase = base;
    textRelative = relative;
    // Here and in setZoom the elements come before the columns: they renew rowHeight, from which
    // the text size and so the fitted column widths follow.
    layoutElements();
    layoutColumns();
    tellParent();
  }
  return *this;
}

_List &_List::setZoom(Flt z) {
  z = Clamp(z, zoomMin, zoomMax);
  if (z != zoom) {
    zoom = z;
    layoutElements();
    layoutColumns();
    tellParent();
  }
  return *this;
}

_List &_List::setColumnWidth(Int c, Flt w) {
  if (UInt(c) >= UInt(columns.count) || columns[c].width == w) return *this;
  columns[c].width = w;
  relayout();
  return *this;
}

_List &_List::setColumnVisible(Int c, Bool visible) {
  if (UInt(c) >= UInt(columns.count) || columns[c].header.hidden == !visible) return *this;
  columns[c].header.hidden = !visible;
  relayout();
  return *this;
}

// The width as laid out, not the stored value, which may be a negative code.
Flt _List::columnWidth(Int c) const { return UInt(c) < UInt(columns.count) ? columns[c].header.rect.width() : 0; }

_List &_List::scrollTo(Int row, Bool immediate) {
  if (UInt(row) >= UInt(visibleCount) || !IsType(parent, GO_REGION)) return *this;
  Region &r = *static_cast<Region *>(parent);
  // The header covers the top of the view, so the bottom of the wanted range is moved down by its
  // height. Row 10 with rows of 0.05 and a header of 0.055 asks for 0.5 to 0.605.
  Flt head = headerShown() ? columnHeight : 0;
  if (viewMode == 1 && row < flowRects.count) {
    const Rectangle &f = flowRects[row];
    r.scrollFitY(-f.max.y, head - f.min.y, immediate);
  } else {
    r.scrollFitY(row * rowHeight, (row + 1) * rowHeight + head, immediate);
  }
  return *this;
}

// --- tests and clicks ---

Int _List::rowAt(const GuiContext &c, Flt y) const {
  // The upper edge of the first row, on the screen.
  Flt top = c.offset.y - (headerShown() ? columnHeight : 0);
  if (viewMode == 1 && flowRects.count == visibleCount && visibleCount) {
    Flt d = y - top;
    if (d < -contentSize.y || d > 0) return -1;
    // The last icon whose top is at or above d, then back to the first of its line.
    Int lo = 0, hi = flowRects.count;
    // Entries before lo have their top at or above d, those from hi on below it. With tops 0, 0,
    // -0.1 and d = -0.05, lo ends at 2, so the icon found is 1, and stepping back gives 0.
    while (lo < hi) {
      Int mid = (lo + hi) / 2;
      if (flowRects[mid].max.y >= d) lo = mid + 1;
      else hi = mid;
    }
    Int i = lo - 1;
    if (i < 0) return -1;
    while (i > 0 && flowRects[i - 1].max.y == flowRects[i].max.y) i--;
    return i;
  }
  if (rowHeight <= 0) return -1; // no rows to find
  Flt f = (top - y) / rowHeight;
  // Written as a negation so that a NaN is rejected as well.
  if (!(f >= 0)) return -1;
  Int r = Floor(f);
  return r < visibleCount ? r : -1;
}

// For rows only the height counts. For icons the search starts at the first one of the line and
// needs a real hit, so a point in a gap gives -1.
Int _List::rowAtPoint(const GuiContext &c, const Vec2 &p) const {
  if (viewMode != 1 || flowRects.count != visibleCount) return rowAt(c, p.y);
  Int i = rowAt(c, p.y);
  if (i < 0) return -1;
  Flt top = c.offset.y - (headerShown() ? columnHeight : 0);
  Vec2 q(p.x - c.offset.x, p.y - top);
  for (; i < flowRects.count; i++) {
    if (flowRects[i].max.y < q.y) break; // lines below lie lower still
    if (Cuts(q, flowRects[i])) return i;
  }
  return -1;
}

// Without multiple selection the selection stays empty and the cursor alone marks the row.
_List &_List::selectOnly(Int row) {
  selection.clear();
  if ((flags & LIST_MULTI_SELECT) && UInt(row) < UInt(visibleCount)) selection.add(visibleToData[row]);
  return *this;
}

static Bool TitleRow(const _List &l, Int row) {
  if (l.titleOffset < 0) return false;
  CPtr rec = l.visibleElement(row);
  return rec && reinterpret_cast<const Str *>(static_cast<const Byte *>(rec) + l.titleOffset)->length() > 0;
}

// Applies a press, a key or a hover to row r; -1, for no row, clears both selection and cursor.
// Direction is the way a key moved, 0 for the mouse.
void _List::click(Int r, Int direction) {
  Bool row = UInt(r) < UInt(visibleCount);
  if ((flags & LIST_MULTI_SELECT) && row) {
    if (TitleRow(*this, r)) {
      // a title only moves the cursor
    } else if (Keyboard.ctrl) {
      Int d = visibleToData[r], at = selection.find(d);
      if (at >= 0) selection.removeAt(at, true);
      else selection.add(d);
    } else if (Keyboard.shift && UInt(cursor) < UInt(visibleCount)) {
      // A key's direction matters when the cursor wraps: from row 4 of 5 down to row 0 it selects
      // just 4 and 0, while heading straight for row 0 would select all five.
      Int dir = direction ? Clamp(direction, -1, 1) : (r > cursor ? 1 : r < cursor ? -1 : 0);
      for (Int guard = 0; guard <= visibleCount; guard++) {
        Int d = visibleToData[cursor];
        if (selection.find(d) < 0) selection.add(d);
        if (cursor == r || !dir) break;
        // Adding the count keeps the remainder from going negative when stepping up from row 0.
        cursor = (cursor + dir + visibleCount) % visibleCount;
      }
    } else if ((Mouse.buttons[0] & BUTTON_PUSHED) && selection.find(visibleToData[r]) >= 0) {
      // Pressing a row that is already selected may begin a drag of the whole selection, so
      // reducing it to this row waits for the release in update.
      pendingClick = r;
    } else {
      selectOnly(r);
    }
  } else {
    selection.clear();
  }
  cursor = r;
}

// --- input ---

GuiContext _List::headerContext(const GuiContext &c) const {
  GuiContext h = c;
  h.hidden |= headerHidden || hidden;
  h.disabled |= disabled;
  // Fixes the headers to the top of the client area while the rows scroll. The x offset is kept,
  // so they still move sideways with the columns.
  h.offset.y = c.client.max.y;
  return h;
}

Int _List::pageRows() const {
  if (rowHeight <= 0) return 1;
  Flt head = headerShown() ? columnHeight : 0, height = 0;
  // A menu's height follows its content, so the screen's height is used instead. If all rows fit
  // in that, a page is half the list: 5 of 10 rows.
  if (IsType(parent, GO_CMENU)) height = Display.extent.y * 2;
  else if (IsType(parent, GO_REGION)) height = static_cast<const Region *>(parent)->clientRect.height();
  else if (parent) height = parent->clientSize().y;
  Int page = Max(1, Int((height - head) / rowHeight));
  if (IsType(parent, GO_CMENU) && page >= visibleCount) page = Max(1, visibleCount / 2);
  return page;
}

// Searches with everything typed so far, from row 0, in the first text column only. The first
// match takes the cursor; without one it stays.
void _List::typeAhead(Char ch) {
  if (typedLength >= 31) return; // swallowed: no search, the time runs on
  typed[typedLength++] = ch;
  typed[typedLength] = 0;
  typedTime = 0.9f;
  for (Int i = 0; i < columns.count; i++) {
    if (!IsTextMember(columns[i].member.type)) continue;
    for (Int v = 0; v < visibleCount; v++) {
      Str t = columns[i].member.asText(visibleElement(v), columns[i].precision);
      if (TextStartsWith(t.text(), typed)) {
        cursor = v;
        selectOnly(v);
        return;
      }
    }
    return;
  }
}

// Handles wheel, mouse, touches and keys in turn, scrolls to a cursor that has moved, then updates
// the headers.
void _List::update(const GuiContext &c) {
  lit = -1;
  Int entry = cursor;
  Bool mouseMoves = false; // the cursor followed the mouse in cursor mode 1
  Bool off = disabled || c.disabled;
  if (off) {
    if (cursorMode == 1) {
      cursor = -1;
      selection.clear();
    }
  } else if (!hidden && !c.hidden && visibleCount) {
    if (Gui.wheelTarget == this && Keyboard.ctrl && Mouse.wheel && (flags & LIST_ZOOMABLE)) {
      setZoom(zoom * ScaleFactor(Mouse.wheel * 0.2f));
      // Used up here, so that the same turn of the wheel doesn't also scroll.
      Mouse.consumeWheel();
    }
    Bool moved = Mouse.delta.x != 0 || Mouse.delta.y != 0;
    if (Gui.mouseFocus == this) {
      lit = rowAtPoint(c, Mouse.pos);
      if (Mouse.buttons[0] & BUTTON_PUSHED) {
        // A press beside the rows passes -1 and so clears the selection.
        click(lit, 0);
      } else if (cursorMode == 1 && (moved || dataChanged)) {
        // dataChanged lets the cursor find the row under a resting mouse after new data was bound.
        click(lit, 0);
        mouseMoves = true;
      }
      // Released without a drag: now the deferred click reduces the selection to its row. After a
      // drag the pending click is just dropped below.
      if ((Mouse.buttons[0] & BUTTON_RELEASED) && (flags & LIST_MULTI_SELECT) && !Gui.isDragging() && pendingClick >= 0) {
        Int p = pendingClick;
        pendingClick = -1;
        click(p, 0);
      }
      if (Mouse.buttons[0] & BUTTON_RELEASED) pendingClick = -1;
    } else if (cursorMode == 1 && moved) {
      cursor = -1;
      selection.clear();
      mouseMoves = true;
    }
    // Touches: the last one over the list picks; with an earlier one a region pans.
    Int last = -1, earlier = -1;
    for (Int i = Touches.count - 1; i >= 0; i--)
      if (Touches[i].guiObj == this) {
        if (last < 0) last = i;
        else if (earlier < 0) earlier = i;
      }
    if (last >= 0) {
      Int r = rowAtPoint(c, Touches[last].pos);
      cursor = r;
      selectOnly(r);
      if (earlier >= 0 && IsType(parent, GO_REGION)) {
        // The mean movement of the two touches.
        Vec2 d = (Touches[last].delta + Touches[earlier].delta) * 0.5f;
        Region &reg = *static_cast<Region *>(parent);
        reg.scrollX(-d.x, true);
        reg.scrollY(d.y, true);
      }
    }
    if (Gui.keyboardFocus == this) {
      Int key = Keyboard.currentKey, n = visibleCount;
      Bool wrap = (flags & LIST_WRAP) != 0;
      if (key == VK_HOME) {
        click(0, 0);
      } else if (key == VK_END) {
        click(n - 1, 0);
      } else if ((key == VK_PRIOR || key == VK_NEXT) && viewMode == 0) {
        Int page = pageRows();
        // Paging without a cursor starts from the first row.
        if (cursor < 0) cursor = 0;
        Int t = key == VK_PRIOR ? cursor - page : cursor + page;
        // With wrapping, row -3 of 10 becomes 7; the second addition and remainder handle the
        // negative case.
        t = wrap ? ((t % n) + n) % n : Clamp(t, 0, n - 1);
        click(t, key == VK_PRIOR ? -1 : 1);
      } else if (Keyboard.ctrl && IsType(parent, GO_REGION)) {
        // Tested before the plain arrows, so that Ctrl with an arrow scrolls the region and leaves
        // the cursor alone.
        Region &reg = *static_cast<Region *>(parent);
        if (Keyboard.keyState[SC_UP] & KEY_ON) reg.vertical.back.push();
        if (Keyboard.keyState[SC_DOWN] & KEY_ON) reg.vertical.forward.push();
        if (Keyboard.keyState[SC_LEFT] & KEY_ON) reg.horizontal.back.push();
        if (Keyboard.keyState[SC_RIGHT] & KEY_ON) reg.horizontal.forward.push();
      } else if (viewMode == 0 && key == VK_UP) {
        // Without a cursor, Up goes to the last row when wrapping and otherwise to the first.
        Int t = wrap ? (cursor <= 0 ? n - 1 : cursor - 1) : Max(0, cursor - 1);
        click(t, -1);
      } else if (viewMode == 0 && key == VK_DOWN) {
        Int t = wrap ? (cursor + 1) % n : Min(n - 1, cursor + 1);
        click(t, 1);
      } else if (viewMode == 1 && (key == VK_LEFT || key == VK_RIGHT)) {
        click(Clamp(cursor + (key == VK_LEFT ? -1 : 1), 0, n - 1), 0);
      }
      if (flags & LIST_TYPE_SEARCH) {
        Bool held = Keyboard.ctrl || (Keyboard.keyState[KEY_LEFT_ALT] & KEY_ON);
        Char ch = Keyboard.currentChar;
        if (!ch || held) {
          // The time runs only in frames without a new character. When it is over the typed text
          // is dropped, and the next character starts a new search.
          if (typedTime > 0) {
            typedTime -= Clock.delta * Clock.speed;
            if (typedTime <= 0) {
              typedTime = 0;
              typedLength = 0;
              typed[0] = 0;
            }
          }
        } else {
          typeAhead(ch);
          Keyboard.consumeAll();
        }
      }
    }
  }
  // Not when the cursor merely followed the mouse: scrolling would move the rows under it and
  // change the cursor again.
  if (cursor != entry && !mouseMoves) scrollTo(cursor, typedLength > 0);
  GuiContext h = headerContext(c);
  for (Int i = columns.count - 1; i >= 0; i--) columns[i].header.update(h);
  // Cleared last, since the mouse handling above needs it during this update.
  dataChanged = false;
}

void _List::hoverTest(const GuiContext &c) {
  if (hidden || c.hidden || !Cuts(Mouse.pos, c.client & c.clip)) return;
  Gui.mouseOver = this;
  // Claims the wheel only while Ctrl is held, which is when update zooms with it.
  if (Keyboard.ctrl && (flags & LIST_ZOOMABLE)) Gui.wheelTarget = this;
  GuiContext h = headerContext(c);
  for (Int i = 0; i < columns.count; i++) columns[i].header.hoverTest(h);
}

GuiObj *_List::hitTest(const GuiContext &c, const Vec2 &point) {
  if (hidden || c.hidden || !Cuts(point, c.client & c.clip)) return nullptr;
  GuiContext h = headerContext(c);
  // Headers lie over the rows, so they are asked first.
  for (Int i = columns.count - 1; i >= 0; i--)
    if (GuiObj *o = columns[i].header.hitTest(h, point)) return o;
  return this;
}

// Prefers the lit row to the cursor's. The text returned belongs to the record and lasts no longer
// than it does.
CChar *_List::recordDesc() const {
  if (descOffset < 0) return nullptr;
  CPtr rec = visibleElement(lit >= 0 ? lit : cursor);
  if (!rec) return nullptr;
  return reinterpret_cast<const Str *>(static_cast<const Byte *>(rec) + descOffset)->text();
}

Bool _List::load(File &f) {
  // Resets columns, binding and sizes to a new list's state before the file is read.
  create();
  return GuiObj::load(f);
}

// --- drawing ---

template <typename T> static Bool Member(CPtr rec, Int offset, T &out) {
  // Leaves out as it was when the record has no such field, so callers set their default first.
  if (offset < 0 || !rec) return false;
  std::memcpy(&out, static_cast<const Byte *>(rec) + offset, sizeof(T));
  return true;
}

// Draws the background, then the marks and contents of the rows in view, and the headers last, on
// top.
void _List::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  Flt head = headerShown() ? columnHeight : 0;
  Flt top = c.offset.y - head;
  Rectangle area = c.client;
  area.max.y -= head;
  Rectangle clip = area & c.clip;
  if (backColor.a) {
    SetClipRect(&c.clip);
    c.client.draw(backColor, true);
  }
  if (visibleCount && clip.width() > 0 && clip.height() > 0) {
    Bool showCursor = (cursorMode == 1 || Gui.keyboardFocus == this) && UInt(cursor) < UInt(visibleCount);
    Bool held = (Mouse.buttons[0] & BUTTON_ON) && !Gui.isDragging();
    // A lit row that is also the shown cursor loses its light while the button is held down.
    Bool showLit = UInt(lit) < UInt(visibleCount) && !(showCursor && lit == cursor && held);
    SetClipRect(&clip);
    Color cursorFade = ColorAlpha(cursorColor, 0.6f), selectionFade = ColorAlpha(selectionColor, 0.6f);
    if (viewMode == 1 && flowRects.count == visibleCount) {
      // Starts at the first icon of the topmost line in view; the loop ends at the first icon
      // wholly below it.
      Int first = Max(0, rowAt(c, area.max.y));
      if (area.max.y > top) first = 0;
      Vec2 o(c.offset.x, top);
      for (Int v = first; v < visibleCount; v++) {
        Rectangle r = flowRects[v] + o;
        if (r.max.y < area.min.y) break;
        if (showLit && v == lit) r.draw(litColor, true);
        if (showCursor && v == cursor) r.drawColorsV(cursorColor, cursorFade);
        CPtr rec = visibleElement(v);
        if (Image *img = columns[imageColumn].member.image(rec)) {
          Color ic(255, 255, 255, 255);
          Member(rec, imageColorOffset, ic);
          Int am = alphaMode;
          Member(rec, alphaModeOffset, am);
          Byte was = SetAlphaMode(Byte(am));
          img->drawRect(ic, Color(0, 0, 0, 0), r.min.x, r.max.y, r.width(), r.height());
          SetAlphaMode(was);
        }
      }
    } else if (rowHeight > 0) {
      Flt left = c.client.min.x, right = c.client.max.x;
      auto rowRect = [&](Int v) { return Rectangle(left, top - (v + 1) * rowHeight, right, top - v * rowHeight); };
      if (head > 0)
        for (Int i = 0; i < columns.count; i++) {
          const ListColumn::Button &b = columns[i].header;
          if (b.hidden || b.highlight <= 0) continue;
          Rectangle band(c.offset.x + b.rect.min.x, c.client.min.y, c.offset.x + b.rect.max.x, c.client.max.y);
          band.draw(ColorAlpha(litColor, b.highlight), true);
        }
      if (showLit) rowRect(lit).draw(litColor, true);
      for (Int i = 0; i < selection.count; i++) {
        // The selection may hold records that are hidden now; those have no row to mark.
        Int v = indexToVisible(selection[i]);
        if (v >= 0) rowRect(v).drawColorsV(selectionColor, selectionFade);
      }
      if (showCursor) {
        Rectangle r = rowRect(cursor);
        // With multiple selection the cursor is only an outline, so that the selection colour
        // beneath stays visible.
        if (flags & LIST_MULTI_SELECT) DrawRectBorder(cursorColor, r.min.x, r.min.y, r.max.x, r.max.y);
        else DrawRectGradient(cursorColor, cursorFade, r.min.x, r.min.y, r.max.x, r.max.y);
      }
      // Only rows in view are drawn. With top 1, a clip from 0.33 to 0.78 and rows of 0.05, these
      // are rows 4 to 13.
      Int first = Max(0, Floor((top - clip.max.y) / rowHeight)), last = Min(visibleCount - 1, Floor((top - clip.min.y) / rowHeight));
      TextStyle base = style();
      base.align = Vec2(1, 0);
      Flt size = textBase + textRelative * rowHeight;
      base.size = Vec2(size, size);
      for (Int v = first; v <= last; v++) {
        CPtr rec = visibleElement(v);
        // A fresh copy for each row, so that one record's colours don't carry over to the next.
        TextStyle ts = base;
        Member(rec, textColorOffset, ts.color);
        Member(rec, textShadowOffset, ts.shadow);
        Flt indent = 0;
        Member(rec, indentOffset, indent);
        Flt y0 = top - (v + 1) * rowHeight, y1 = top - v * rowHeight, mid = (y0 + y1) * 0.5f;
        if (TitleRow(*this, v)) {
          // The previous row's last text may have left the clip narrowed to its column; a title
          // runs across all of them.
          SetClipRect(&clip);
          DrawTextW(ts, left + indent + 0.01f, mid,
                    reinterpret_cast<const Str *>(static_cast<const Byte *>(rec) + titleOffset)->text());
          continue;
        }
        for (Int i = 0; i < columns.count; i++) {
          const ListColumn &col = columns[i];
          if (col.header.hidden || !col.member.type) continue;
          Flt l = c.offset.x + col.header.rect.min.x, r = c.offset.x + col.header.rect.max.x;
          if (IsImageMember(col.member.type)) {
            if (Image *img = col.member.image(rec)) {
              SetClipRect(&clip);
              Color ic(255, 255, 255, 255);
              Member(rec, imageColorOffset, ic);
              img->drawFitColor(ic, Color(0, 0, 0, 0), Rectangle(l + indent, y0, r + indent, y1));
            }
            continue;
          }
          if (col.member.type == MEMBER_FLAG_BYTE || col.member.type == MEMBER_FLAG_INT) {
            if (Int s = col.member.flagState(rec)) {
              SetClipRect(&clip);
              DrawGuiIcon(s, Vec2((l + r) * 0.5f, mid), (ts.size.x + ts.size.y) * 0.5f, ts.color);
            }
          } else {
            Str t = col.member.asText(rec, col.precision);
            if (t.length()) {
              Rectangle band = Rectangle(l + 0.005f, clip.min.y, r - 0.005f, clip.max.y) & clip;
              if (band.width() > 0) {
                SetClipRect(&band);
                TextStyle cs = ts;
                cs.align.x = col.alignment;
                // Alignment 1 puts the anchor at the left edge plus 0.01, -1 at the right edge
                // less 0.01, and 0 halfway between.
                Flt x = (l + 0.01f - (r - 0.01f)) * (col.alignment + 1) * 0.5f + r - 0.01f + indent;
                DrawTextW(cs, x, mid, t.text());
              }
            }
          }
          // Only the first cell is indented. Image columns skip this line, so a leading icon and
          // the text after it are both moved.
          indent = 0;
        }
      }
    }
  }
  if (head > 0) {
    GuiContext h = headerContext(c);
    Bool resizing = false;
    for (Int i = 0; i < columns.count; i++) {
      columns[i].header.draw(h);
      resizing |= columns[i].header.edge != 0;
    }
    Image *img = Gui.image(GUI_RESIZE_COLUMN);
    if (resizing && img && Display.width > 0 && Display.height > 0) {
      // Converts the picture's pixels to screen units: 32 pixels on a display 1920 wide with
      // extent 1.6 are 32 * 3.2 / 1920, about 0.053.
      Flt w = img->w * 2 * Display.extent.x / Display.width, hh = img->h * 2 * Display.extent.y / Display.height;
      Vec2 p(Mouse.pos.x - w * 0.5f, Mouse.pos.y + hh * 0.5f);
      AlignToPixel(p);
      SetClipRect(&c.clip);
      img->draw(Rectangle(p.x, p.y - hh, p.x + w, p.y));
    }
  }
}

} // namespace KV
