// The data-bound list: one row per visible record of the caller's array, container or tree, one
// column per member described by a MemberDesc. Sorts through an index map (the records never
// move), keeps a cursor and a single or multiple selection, shows records as rows or as a flow of
// images, scrolls through the Region it lives in, zooms with Ctrl+wheel, searches by typing and
// resizes its columns by their header edges.
//
// Threads: main thread or under the Gui lock; _List::sort takes the Gui lock and inside it the
// list sort lock (misc/EngineLocks.h), which guards the comparison state shared by every sort.
#pragma once
#include "graphics/MemberDesc.h"
#include "graphics/TextStyle.h"
#include "gui/Button.h"
#include "misc/Memb.h"
#include "misc/Mems.h"
#include "misc/Memv.h"

namespace KV {

struct ListColumn {
  // A header that can be dragged by its edges to resize the column.
  struct Button : KV::Button {
    Int edge = 0; // under the mouse: -1 left, 1 right, 0 none
    void update(const GuiContext &c) override;
  };

  Byte precision = 3;
  Flt width = 0;     // >= 0 a width; -1 widest text, -2 the parent's width, -3 the larger
  Flt alignment = 1; // 1 left, -1 right, 0 centred
  MemberDesc member;
  // When set, sorts in place of the member's comparison: a column that shows a text made from a
  // number sorts by the number.
  Int (*compare)(CPtr a, CPtr b) = nullptr;
  Button header; // its text is the title; hidden hides the whole column

  ListColumn() = default;
  // A member by kind, offset and size (kinds of graphics/MemberDesc.h).
  ListColumn(Int kind, Int offset, Int size, Flt width, const Str &title);
  // A column whose text comes from a function.
  ListColumn(Str (*toText)(CPtr record), Flt width, const Str &title);
  ListColumn(const ListColumn &) = delete;
  ListColumn &operator=(const ListColumn &) = delete;
  ListColumn &create(Str (*toText)(CPtr record), Flt width, const Str &title);
};

enum ListFlag : UInt {
  LIST_SORTABLE = 0x01,
  LIST_ZOOMABLE = 0x02,
  LIST_WRAP = 0x04,
  LIST_TYPE_SEARCH = 0x08,
  LIST_DESC_AT_ONCE = 0x10,
  LIST_GROUP = 0x20,
  LIST_GROUP_LINES = 0x40,
  LIST_MULTI_SELECT = 0x80,
  LIST_RESIZE_COLUMNS = 0x100,
};

struct _List : GuiObj {
  enum Source : Int { SOURCE_NONE, SOURCE_RAW, SOURCE_MEMB, SOURCE_MEMV, SOURCE_TREE };

  Bool headerHidden = false;
  Bool descending[3] = {false, false, false};
  Int sortColumn[3] = {-1, -1, -1};
  Int imageColumn = -1;
  Int cursor = -1, lit = -1;
  Memc<Int> selection; // data indexes (multiple selection only)
  Int cursorMode = 0;  // 0 moves on clicks, 1 follows the mouse
  Int viewMode = 0;    // 0 rows, 1 icons
  UInt flags = 9;      // ListFlag
  Color backColor = Color(0, 0, 0, 0), cursorColor = Color(128, 176, 255, 112), litColor = Color(128, 176, 255, 58),
        selectionColor = Color(128, 176, 255, 70);
  Int alphaMode = 1;
  Flt zoomMin = 0, zoomMax = 0;
  TextStyle *textStyle = nullptr; // null: the Gui's list style
  Int dataCount = 0, visibleCount = 0;
  Int elementSize = 0;
  Mems<Int> visibleToData, dataToVisible; // dataToVisible holds -1 for hidden records
  Mems<CPtr> visibleElements, dataElements; // tree sources only
  Mems<Rectangle> flowRects;
  Mems<ListColumn> columns;
  Source source = SOURCE_NONE;
  CPtr rawData = nullptr;
  const _Memb *memb = nullptr;
  const Memv *memv = nullptr; // also the roots of a tree
  Char typed[32] = {};
  Byte typedLength = 0;
  Flt typedTime = 0;
  Int pendingClick = -1;
  Bool dataChanged = false;
  // Per-record members (-1 none).
  Int groupOffset = -1, descOffset = -1, imageColorOffset = -1, textColorOffset = -1, textShadowOffset = -1,
      alphaModeOffset = -1, indentOffset = -1, titleOffset = -1;
  Int childrenOffset = 0;
  Flt columnHeight = 0, elementHeight = 0, textBase = 0, textRelative = 0, iconBase = 0, iconScale = 0;
  Flt zoom = 1, rowHeight = 0;
  Vec2 contentSize = Vec2(0, 0);

  _List() = default;
  ~_List() override;

  _List &create();
  _List &setColumns(const ListColumn *source, Int count, Bool hideHeader = false);
  _List &setData(CPtr data, Int count, Int elementSize, const Byte *visible = nullptr, Bool keepCursor = false);
  template <typename T> _List &setData(const Memc<T> &data, const Byte *visible = nullptr, Bool keepCursor = false) {
    return setData(data.data, data.count, Int(sizeof(T)), visible, keepCursor);
  }
  _List &setData(const _Memb &data, const Byte *visible = nullptr, Bool keepCursor = false);
  _List &setData(const Memv &data, const Byte *visible = nullptr, Bool keepCursor = false);
  // Rows in depth-first order; each record holds its children Memv at childrenOffset.
  _List &setTree(const Memv &roots, Int childrenOffset, const Byte *visible = nullptr, Bool keepCursor = false);
  _List &clearData();

  Flt rowTop(Int row) const;
  CPtr elementAt(Int dataIndex) const;
  CPtr visibleElement(Int row) const;
  Int visibleToIndex(Int row) const;
  Int indexToVisible(Int dataIndex) const;
  Int indexOf(CPtr record) const;
  Int visibleIndexOf(CPtr record) const;
  _List &sortBy(Int column, Int descending = -1);
  void sort();
  _List &selectOnly(Int row);
  Bool selected(Int dataIndex) const { return selection.find(dataIndex) >= 0; }
  _List &scrollTo(Int row, Bool immediate = false);
  _List &setElementHeight(Flt h);
  _List &setColumnHeight(Flt h);
  _List &setTextSize(Flt base, Flt relative);
  _List &setZoom(Flt z);
  _List &setColumnWidth(Int column, Flt width);
  _List &setColumnVisible(Int column, Bool visible);
  Flt columnWidth(Int column) const;
  Bool headerShown() const { return !headerHidden && columns.count > 0; }
  const TextStyle &style() const;
  // The text of the record under the mouse, else of the cursor's record (its desc member).
  CChar *recordDesc() const;

  // Row tests in the parent's context: the row at a screen height, the row at a point; -1 none.
  Int rowAt(const GuiContext &c, Flt y) const;
  Int rowAtPoint(const GuiContext &c, const Vec2 &p) const;
  Flt resolvedWidth(Int column) const;
  void click(Int row, Int direction);

  void del() override;
  void update(const GuiContext &c) override;
  void draw(const GuiContext &c) override;
  GuiObj *hitTest(const GuiContext &c, const Vec2 &point) override;
  void hoverTest(const GuiContext &c) override;
  void relayout() override;
  // Only the common fields are stored; a loaded list is a fresh list with them.
  Bool load(File &f) override;

 private:
  void bound(Int count, const Byte *visible, Bool keepCursor);
  void layoutColumns();
  void layoutElements();
  void tellParent();
  GuiContext headerContext(const GuiContext &c) const;
  void typeAhead(Char ch);
  Int pageRows() const;
};

// The typed form: one per record type.
template <typename T> struct List : _List {
  List &create() {
    _List::create();
    return *this;
  }
  T *operator()(Int row) const { return static_cast<T *>(const_cast<Ptr>(visibleElement(row))); }
};

} // namespace KV
