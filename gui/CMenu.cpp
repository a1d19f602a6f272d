// Context menu: items and nodes, building from a node, paths, shortcuts, geometry, input, drawing.
// Sections: items and nodes, the menu, paths and shortcuts, input, drawing.
#include "gui/CMenu.h"
#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "graphics/RenderState.h"
#include "gui/ComboBox.h"
#include "gui/Gui.h"
#include "gui/Menu.h"
#include "gui/Window.h"
#include "input/Mouse.h"
#include "input/Touch.h"
#include "misc/System.h"
#include "misc/Text.h"

#include <cstddef>

namespace KV {

namespace {
enum : Int { VK_LEFT = 0x25, VK_RIGHT = 0x27 };
enum : Int { SC_ESCAPE = 1, SC_LEFT = 203, SC_RIGHT = 205 };
} // namespace

// --- items and nodes ---

CMenuItem &CMenuItem::operator=(const CMenuItem &src) {
  // Must leave before reset(), which would delete the sub-menu and clear the very fields about to
  // be copied.
  if (&src == this) return *this;
  // cmenu and sub stay as reset() leaves them, null and 0, so a copied item starts without a
  // sub-menu; CMenu::create builds one from the node's children.
  reset();
  name = src.name;
  text = src.text;
  on = src.on;
  disabled = src.disabled;
  flags = src.flags;
  user = src.user;
  function = src.function;
  callback = src.callback;
  desc = src.desc;
  kbsc = src.kbsc;
  return *this;
}

// The shortcut in kbsc and the tooltip in desc survive as well, so a node created again under a
// new name keeps them until they are set again.
void CMenuItem::reset() {
  delete cmenu;
  cmenu = nullptr;
  sub = 0;
  on = disabled = flags = 0;
  user = nullptr;
  function = nullptr;
  callback = nullptr;
}

// The check state flips before the calls are queued, so they are queued with the new state in
// place. An item with both calls queues the plain function first.
void CMenuItem::activate() {
  if (flags & CMENU_CHECKABLE) on = !on;
  if (function) Gui.queuePlainCall(function);
  if (callback) Gui.queueCall(callback, user);
}

// The container is untyped, so it is told the element's size, constructor and destructor; the
// casts in add() and child() rely on its elements being MenuNodes.
MenuNode::MenuNode() { children.init(UInt(sizeof(MenuNode)), 32, ElmCtorOf<MenuNode>(), ElmDtorOf<MenuNode>()); }

// Name and shown text start out equal: paths match the name, the row shows the text. Since this
// sets both and clears the flags, setDisplayName and setFlags have to come after it.
MenuNode &MenuNode::create(const Str &name, void (*function)()) {
  item.reset();
  item.name = item.text = name;
  item.function = function;
  return *this;
}

MenuNode &MenuNode::create(const Str &name, void (*callback)(Ptr), Ptr user) {
  item.reset();
  item.name = item.text = name;
  item.callback = callback;
  item.user = user;
  return *this;
}

// Returns the new child, not this node, so chained setters configure the child.
MenuNode &MenuNode::add(const Str &name) { return static_cast<MenuNode *>(children.add())->create(name); }

MenuNode &MenuNode::add(const Str &name, void (*callback)(Ptr), Ptr user) {
  return static_cast<MenuNode *>(children.add())->create(name, callback, user);
}

// --- the menu ---

CMenu::~CMenu() { CMenu::del(); }

// Starts from del(), so items, sub-menus, ownerObj and the path callback of an earlier use are
// gone; set them after this call.
CMenu &CMenu::create() {
  del();
  type = GO_CMENU;
  hidden = true;
  border = 0.01f;
  list.create();
  list.parent = this;
  list.textStyle = &Gui.styles[2];
  list.cursorMode = 1;
  list.flags = (list.flags & ~LIST_TYPE_SEARCH) | LIST_WRAP;
  Flt h = Gui.styles[2].size.y;
  list.elementHeight = h;
  list.textBase = h;
  // With a relative part of 0, the text size worked out in create(node), textBase + textRelative *
  // rowHeight, is h whatever the row height.
  list.textRelative = 0;
  list.relayout();
  focusChild = &list;
  return *this;
}

void CMenu::del() {
  // The list goes before the items because setData gave it a pointer into their array.
  list.del();
  items.del();
  border = 0;
  inner = Rectangle(0, 0, 0, 0);
  keyboardMode = false;
  focusChild = nullptr;
  ownerObj = nullptr;
  pathUser = nullptr;
  pathCallback = nullptr;
  GuiObj::del();
}

GuiObj **CMenu::focusSlot() {
  if (!focusChild) focusChild = &list; // the focus falls back to the rows
  return &focusChild;
}

// Rebuilds the rows from the node's children, calling itself for each child that has children of
// its own. The plain create() must have run first, as the text style and size are read from the
// list. It does not call del(), so owner, path callback and position stay. The node is only read.
CMenu &CMenu::create(const MenuNode &node, Bool hideCheckColumn) {
  const TextStyle &base = list.style();
  TextStyle ts = base;
  Flt size = list.textBase + list.textRelative * list.rowHeight;
  ts.size = Vec2(size, size);
  Int n = node.childCount();
  list.clearData();
  items.del();
  // The array gets its full size at once, because the list is later handed items.data and the loop
  // holds references into it.
  items.setNum(n);
  Mems<Byte> visible;
  visible.setNum(n);
  Flt widest = 0, widestKey = 0;
  Bool anyKey = false, anySub = false;
  for (Int i = 0; i < n; i++) {
    const MenuNode &child = node.child(i);
    CMenuItem &it = items[i];
    it = child.item;
    if (!it.name.length()) it.disabled = 1; // a separator
    // A hidden item still takes its place in items, so item indexes equal child indexes while row
    // numbers may not. Hence the visibleToIndex and indexToVisible calls elsewhere.
    visible[i] = !(it.flags & CMENU_HIDDEN);
    if (child.childCount()) {
      it.cmenu = new CMenu;
      // The plain create() has to come before the style, the content and the parent are set,
      // because its del() would discard them. The parent link is what choose() climbs to build the
      // full path.
      it.cmenu->create();
      it.cmenu->list.textStyle = list.textStyle;
      it.cmenu->create(child, hideCheckColumn);
      it.cmenu->parent = this;
      it.sub = 1;
      anySub = true;
    }
    // Skipped only after the sub-menu is built: a hidden item adds nothing to the column widths,
    // yet paths and shortcuts still reach it and its sub-menu.
    if (!visible[i]) continue;
    if (it.kbsc.code) {
      Str k = it.kbsc.asText();
      if (k.length()) {
        anyKey = true;
        widestKey = Max(widestKey, ts.textWidth(k.text()));
      }
    }
    widest = Max(widest, ts.textWidth(it.text.text()));
  }
  // The columns describe CMenuItem fields by byte offset. Their order matters: nameColumn() counts
  // on the text being column 1, after the check mark.
  ListColumn cols[4];
  cols[0].member = MemberDesc(MEMBER_FLAG_BYTE, Int(offsetof(CMenuItem, on)), 1);
  cols[0].create(nullptr, 0.05f, Str(u"on"));
  cols[0].header.hidden = hideCheckColumn;
  cols[1].member = MemberDesc(MEMBER_STR, Int(offsetof(CMenuItem, text)), Int(sizeof(Str)));
  // Half a text size of room follows the widest text, and another half when shortcuts are shown:
  // with size 0.04 and widest 0.30 the column is 0.32 wide, or 0.34 with shortcuts.
  cols[1].create(nullptr, widest + 0.5f * size + (anyKey ? 0.5f * size : 0), Str(u"name"));
  cols[2].member = MemberDesc(MEMBER_SHORTCUT, Int(offsetof(CMenuItem, kbsc)), Int(sizeof(KeyShortcut)));
  cols[2].create(nullptr, widestKey + 0.5f * size, Str(u"kbsc"));
  cols[2].header.hidden = !anyKey;
  cols[3].member = MemberDesc(MEMBER_FLAG_INT, Int(offsetof(CMenuItem, sub)), 4);
  cols[3].create(nullptr, 0.05f, Str(u"cmenu"));
  cols[3].header.hidden = !anySub;
  list.setColumns(cols, 4, true);
  list.descOffset = Int(offsetof(CMenuItem, desc));
  list.setData(items.data, items.count, Int(sizeof(CMenuItem)), visible.data, false);
  return *this;
}

// Prepares the menu for rows that are not CMenuItems. Leaving items empty is what makes update()
// report a chosen row by the text of its name column instead of activating an item.
CMenu &CMenu::setColumns(const ListColumn *columns, Int count, Bool hideHeader) {
  list.clearData();
  items.del();
  list.setColumns(columns, count, hideHeader);
  return *this;
}

// Rows built from a node have the check mark in column 0 and the text in column 1; other rows use
// column 0. The result is -1 when there are no columns.
Int CMenu::nameColumn() const {
  if (items.count && list.columns.count >= 2) return 1;
  return list.columns.count ? 0 : -1;
}

// Takes the list's area, not the outer one: with a border of 0.01, an inner width of 0.40 gives a
// rect 0.42 wide.
void CMenu::setRect(const Rectangle &r) {
  inner = r;
  rect = Rectangle(r).extend(border);
}

void CMenu::move(const Vec2 &d) {
  inner = inner + d;
  rect = rect + d;
}

// The size is that of the inner area, and its top left corner stays put: inner (0, -0.2)-(0.3, 0)
// resized to (0.4, 0.5) becomes (0, -0.5)-(0.4, 0).
void CMenu::setSize(const Vec2 &size) {
  setRect(Rectangle(inner.min.x, inner.max.y - size.y, inner.min.x + size.x, inner.max.y));
}

// Puts the outer top left corner at p, then pushes the menu back onto the screen, which spans -w
// to w and -h to h. Left and top are corrected last, so they win when the menu is larger than the
// screen. With w = 1, a menu 0.5 wide asked for x = 0.8 ends up at 0.5 to 1.0.
void CMenu::setPos(const Vec2 &p) {
  move(Vec2(p.x - rect.min.x, p.y - rect.max.y));
  Flt w = Display.extent.x, h = Display.extent.y;
  if (rect.max.x > w) move(Vec2(w - rect.max.x, 0));
  if (rect.min.y < -h) move(Vec2(0, -h - rect.min.y));
  if (rect.min.x < -w) move(Vec2(-w - rect.min.x, 0));
  if (rect.max.y > h) move(Vec2(0, h - rect.max.y));
}

// The list works relative to the inner top left corner and is clipped to the inner area. Sub-menus
// receive this context too, but place, test and draw themselves by their own rect without its
// offset.
GuiContext CMenu::childContext(const GuiContext &parentContext) const {
  GuiContext c(parentContext, *this);
  if (ownerObj) c.disabled |= ownerObj->disabled;
  c.clip = c.client = inner;
  c.offset = Vec2(inner.min.x, inner.max.y);
  return c;
}

// --- paths and shortcuts ---

static CMenu *ParentMenu(const CMenu &m) { return IsType(m.parent, GO_CMENU) ? static_cast<CMenu *>(m.parent) : nullptr; }

// Reports to the nearest menu, from this one upwards, that has a path callback, but the path runs
// from the topmost menu. Choosing Png below Export below File grows from Png to Export\Png to
// File\Export\Png. The callback runs at once, not through the Gui's queue, so callers must expect
// the menu to have changed on return.
void CMenu::choose(const Str &path) {
  CMenu *found = nullptr;
  for (CMenu *m = this; m && !found; m = ParentMenu(*m))
    if (m->pathCallback) found = m;
  if (!found) return;
  Str full = path;
  for (CMenu *m = this, *up = ParentMenu(*m); up; m = up, up = ParentMenu(*up)) {
    Int at = -1;
    for (Int i = 0; i < up->items.count && at < 0; i++)
      if (up->items[i].cmenu == m) at = i;
    if (at < 0) return; // not reachable by a path
    Str p = up->items[at].name;
    p += u'\\';
    p += full;
    full = p;
  }
  found->pathCallback(full, found->pathUser);
}

// Searches backwards, so of several items with equal names the last one is found. An empty part
// gives -1, which keeps separators out of reach of paths.
Int CMenu::itemOf(const Str &part) const {
  if (!part.length()) return -1;
  for (Int i = items.count - 1; i >= 0; i--)
    if (EqualText(items[i].name.text(), part.text())) return i;
  return -1;
}

// Each level resolves the first part and passes the rest to the sub-menu; a path that leads
// nowhere is ignored. Calls are queued only on a real change and only if not quiet, and the path
// callback is not run.
CMenu &CMenu::setOn(const Str &path, Bool value, Bool quiet) {
  Int i = itemOf(PathFirstPart(path));
  if (i < 0) return *this;
  CMenuItem &it = items[i];
  Str rest = PathAfterFirstPart(path);
  if (!rest.length()) {
    if ((it.on != 0) != value) {
      it.on = value;
      if (!quiet) {
        if (it.function) Gui.queuePlainCall(it.function);
        if (it.callback) Gui.queueCall(it.callback, it.user);
      }
    }
  } else if (it.cmenu) {
    it.cmenu->setOn(rest, value, quiet);
  }
  return *this;
}

Bool CMenu::isOn(const Str &path) const {
  Int i = itemOf(PathFirstPart(path));
  if (i < 0) return false;
  Str rest = PathAfterFirstPart(path);
  if (!rest.length()) return items[i].on != 0;
  return items[i].cmenu && items[i].cmenu->isOn(rest);
}

// Hidden and disabled items count as existing.
Bool CMenu::exists(const Str &path) const {
  Int i = itemOf(PathFirstPart(path));
  if (i < 0) return false;
  Str rest = PathAfterFirstPart(path);
  if (!rest.length()) return true;
  return items[i].cmenu && items[i].cmenu->exists(rest);
}

// Set while a menu bar's check reaches the other controls: bars reaching each other would loop.
static Bool ReachingOthers = false;

// Works on closed menus as well, as it never looks at the hidden state. A disabled item is skipped
// together with its whole sub-menu.
void CMenu::checkShortcuts() {
  if (disabled) return;
  for (Int i = items.count - 1; i >= 0; i--) {
    // choose() below may run a callback that shortens items, so the index is tested again on each
    // pass.
    if (i >= items.count) continue;
    CMenuItem &it = items[i];
    if (it.disabled) continue;
    if (it.kbsc.code && it.kbsc.triggered()) {
      // Used up before the item acts, so that the same key press is not left for further items or
      // menus to answer.
      it.kbsc.consume();
      if (it.flags & CMENU_CHECKABLE) it.on = !it.on;
      if (it.function) Gui.queuePlainCall(it.function);
      if (it.callback) Gui.queueCall(it.callback, it.user);
      choose(it.name);
    }
    if (it.cmenu) it.cmenu->checkShortcuts();
  }
  Menu *bar = static_cast<Menu *>(findType(GO_MENU));
  if (!bar || !(bar->flags & 1) || ReachingOthers || !bar->parent) return;
  ReachingOthers = true;
  // Starts above the bar's parent and climbs to the root, looking at the direct children of each
  // ancestor. Controls lying beside the bar in its own parent are not visited by this loop.
  for (GuiObj *a = bar->parent->parent; a; a = a->parent)
    for (Int k = 0; k < a->childCount(); k++) {
      GuiObj *o = a->child(k);
      if (!o || o->disabled) continue;
      if (o->type == GO_COMBOBOX) {
        static_cast<ComboBox *>(o)->menu.checkShortcuts();
      } else if (o->type == GO_MENU) {
        Menu &m = *static_cast<Menu *>(o);
        for (Int e = 0; e < m.entries.count; e++) m.entries[e].menu.checkShortcuts();
      }
    }
  ReachingOthers = false;
}

// --- input ---

void CMenu::activateItem(Int row) {
  Int i = list.visibleToIndex(row);
  if (i < 0) return;
  CMenuItem &it = items[i];
  // Read before choose(), whose callback may rebuild the items and leave the reference dangling.
  Bool checkable = (it.flags & CMENU_CHECKABLE) != 0;
  it.activate();
  choose(it.name);
  // A checkable item leaves the menu open so that more can be switched. Otherwise the focus goes
  // to the nearest non-menu object, unless the choice has already made another menu the open one.
  if (!checkable && Gui.openContextMenu == this)
    if (GuiObj *o = findNonMenu()) o->activate();
}

static Menu *OwningBar(CMenu &m) { return static_cast<Menu *>(IsType(m.ownerObj, GO_MENU) ? m.ownerObj : nullptr); }

// The bar's next (step 1) or previous (-1) entry after its lit one whose menu is enabled.
static void RequestNeighbour(Menu &bar, Int step) {
  Int n = bar.entries.count;
  if (!n) return;
  Int from = bar.lit >= 0 ? bar.lit : 0;
  for (Int k = 1; k <= n; k++) {
    // The remainder can be negative in C++, so n is added before the second one: with 4 entries,
    // from 0 and step -1, -1 becomes 3. At k = n the search is back at the starting entry.
    Int e = ((from + step * k) % n + n) % n;
    if (!bar.entries[e].menu.disabled && !bar.entries[e].hidden) {
      bar.openRequest = e;
      return;
    }
  }
}

void CMenu::update(const GuiContext &c) {
  // Taken before input is handled, so that a menu closed during this update can be recognised
  // further down.
  Bool wasOpen = Gui.openContextMenu == this;
  if (Gui.wheelTarget == this && Mouse.wheel) {
    Vec2 d(0, -Mouse.wheel * list.rowHeight);
    // The wheel moves the whole menu by rows, but not so far that the pointer would fall outside
    // the inner area.
    if (Cuts(Mouse.pos, inner + d)) move(d);
  }
  GuiContext cc = childContext(c);
  list.update(cc);
  Bool moved = Mouse.delta.x != 0 || Mouse.delta.y != 0;
  if (!cc.disabled) {
    if (!cc.hidden) {
      if (items.count) {
        // Mouse movement ends keyboard mode and a key starts it. While it is on, resting on a row
        // does not open that row's sub-menu.
        if (moved) keyboardMode = false;
        if (Gui.openContextMenu == this) {
          if (Keyboard.currentKey) keyboardMode = true;
        } else if (moved && list.contains(Gui.mouseFocus)) {
          activate();
        } else if (Keyboard.currentKey == VK_LEFT && focusChild && focusChild == reinterpret_cast<GuiObj *>(Gui.openContextMenu) &&
                   focusChild != &list) {
          // Left in an open sub-menu hands control back to this parent. The cursor is restored
          // after activate() so it stays on the row of that sub-menu, and keyboard mode keeps the
          // sub-menu from being wanted again at once.
          Int keep = list.cursor;
          activate();
          list.cursor = keep;
          Keyboard.consume(SC_LEFT);
          keyboardMode = true;
        }
      }
      if (Gui.openContextMenu == this) {
        Bool pick = false;
        Vec2 at = Mouse.pos;
        // A choice is made on release, by mouse or touch; the position is kept for placing a
        // sub-menu under the pointer.
        if ((Mouse.buttons[0] & BUTTON_RELEASED) && contains(Gui.mouseFocus)) {
          pick = true;
        } else {
          for (Int i = 0; i < Touches.count && !pick; i++)
            if ((Touches[i].state & BUTTON_RELEASED) && contains(Touches[i].guiObj)) {
              pick = true;
              at = Touches[i].pos;
            }
        }
        Bool enter = (Keyboard.keyState[KEY_ENTER] & KEY_PUSHED) != 0, right = Keyboard.currentKey == VK_RIGHT;
        if (pick || enter || right) {
          Bool opened = false;
          Int row = list.cursor;
          // As unsigned, a cursor of -1 becomes a huge number, so one comparison rejects both
          // ends.
          if (UInt(row) < UInt(list.visibleCount) && items.count) {
            Int i = list.visibleToIndex(row);
            CMenuItem &it = items[i];
            if (!it.disabled) {
              // An item with a sub-menu is activated only if it also has an action and lacks
              // CMENU_OPEN_SUB; otherwise its sub-menu opens. Right opens sub-menus but does not
              // activate items.
              if (!(it.flags & CMENU_OPEN_SUB) && !right && (!it.cmenu || it.hasAction())) {
                activateItem(row);
              } else if (it.cmenu) {
                CMenu &sub = *it.cmenu;
                // A pointer choice centres the sub-menu on the pointer; a keyboard choice puts it
                // at the right edge.
                Flt x = (pick && !enter && !right) ? at.x - sub.rect.width() * 0.5f : inner.max.x;
                sub.setPos(Vec2(x, rect.max.y - list.rowTop(row)));
                sub.activate();
                sub.list.cursor = sub.list.visibleCount ? 0 : -1;
                if (right) sub.keyboardMode = true;
                keyboardMode = false;
                opened = true;
              }
            }
          } else if (UInt(row) < UInt(list.visibleCount)) {
            Int col = nameColumn();
            if (col >= 0) {
              const ListColumn &lc = list.columns[col];
              choose(lc.member.asText(list.visibleElement(row), lc.precision));
            }
            if (GuiObj *o = findNonMenu()) o->activate();
          }
          // Right on a row that opened nothing moves on to the bar's next entry, if a bar owns
          // this menu.
          if (right && !opened) {
            if (Menu *bar = OwningBar(*this)) RequestNeighbour(*bar, 1);
            Keyboard.consume(SC_RIGHT);
          }
          Mouse.consume(0);
          Keyboard.consume(KEY_ENTER);
          Keyboard.consume(SC_RIGHT);
        } else if (Keyboard.currentKey == VK_LEFT) {
          if (Menu *bar = OwningBar(*this)) RequestNeighbour(*bar, -1);
          Keyboard.consume(SC_LEFT);
        } else if ((Mouse.buttons[1] & BUTTON_PUSHED) || (Keyboard.keyState[SC_ESCAPE] & KEY_PUSHED)) {
          if (GuiObj *o = findNonMenu()) o->activate();
          Mouse.consume(1);
          Keyboard.consume(SC_ESCAPE);
        }
      }
      // A menu that closed in this update forgets its row, so it does not reopen with an old
      // selection.
      if (wasOpen && hidden) list.cursor = -1;
      for (Int i = items.count - 1; i >= 0; i--) {
        CMenuItem &it = items[i];
        if (it.disabled || !it.cmenu) continue;
        CMenu &sub = *it.cmenu;
        if (Gui.openContextMenu == this && moved && !sub.hidden && sub.contains(Gui.mouseFocus)) sub.activate();
        // Keeps the cursor on the row that leads to the open menu, even while the pointer is
        // elsewhere.
        if (sub.contains(reinterpret_cast<GuiObj *>(Gui.openContextMenu))) list.cursor = list.indexToVisible(i);
        Int row = list.indexToVisible(i);
        Bool want = row >= 0 && list.cursor == row && !keyboardMode && !hidden;
        if (want && sub.hidden) {
          Flt top = rect.max.y - list.rowTop(row);
          sub.setPos(Vec2(inner.max.x, top));
          // setPos() may have pushed the sub-menu back over this one; then the left side is tried,
          // and if that does not fit either, the right side is used after all. With the screen
          // edge at 1, inner from 0.5 to 0.8 and a sub-menu 0.3 wide, it lands at 0.7, so it moves
          // to 0.2.
          if (sub.rect.min.x < inner.max.x - 0.000035f) {
            sub.setPos(Vec2(inner.min.x - sub.rect.width(), sub.rect.max.y));
            Flt placed = inner.min.x - sub.rect.width();
            if (sub.rect.min.x > placed + 0.000035f) sub.setPos(Vec2(inner.max.x, sub.rect.max.y));
          }
          sub.show();
        } else if (!want && !sub.hidden && !sub.contains(reinterpret_cast<GuiObj *>(Gui.openContextMenu))) {
          sub.hide();
        }
      }
    }
    // Only a menu whose parent is not a menu starts the check, because the check descends into
    // sub-menus itself. It stands outside the hidden test so that shortcuts work while the menu is
    // closed.
    if (!IsType(parent, GO_CMENU) && Gui.menuBarWindow == findType(GO_WINDOW)) checkShortcuts();
  }
  for (Int i = items.count - 1; i >= 0; i--)
    if (items[i].cmenu) items[i].cmenu->update(cc);
}

// Later claims overwrite earlier ones, so the order is menu, list, sub-menus: what lies on top has
// the last word.
void CMenu::hoverTest(const GuiContext &c) {
  if (hidden || c.hidden) return;
  if (Cuts(Mouse.pos, rect)) {
    Gui.mouseOver = this;
    Gui.wheelTarget = this;
  }
  GuiContext cc = childContext(c);
  if (Cuts(Mouse.pos, rect)) list.hoverTest(cc);
  for (Int i = 0; i < items.count; i++)
    if (items[i].cmenu) items[i].cmenu->hoverTest(cc);
}

// The first hit wins here, so the order is the reverse of hoverTest. A point on the border belongs
// to the menu itself.
GuiObj *CMenu::hitTest(const GuiContext &c, const Vec2 &point) {
  if (hidden || c.hidden) return nullptr;
  GuiContext cc = childContext(c);
  for (Int i = 0; i < items.count; i++)
    if (items[i].cmenu)
      if (GuiObj *o = items[i].cmenu->hitTest(cc, point)) return o;
  if (GuiObj *o = list.hitTest(cc, point)) return o;
  return Cuts(point, rect) ? this : nullptr;
}

Bool CMenu::load(File &f) {
  create();
  if (!GuiObj::load(f)) return false;
  // Only the outer rectangle is loaded; this undoes the extension made by setRect().
  inner = Rectangle(rect).extend(-border);
  return true;
}

// --- drawing ---

void CMenu::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  // Clipping is switched off because a menu may reach outside the area of the object it hangs
  // from.
  SetClipRect(nullptr);
  if (Gui.rectShadows) DrawShadowRect(102, rect, 0.025f);
  else DrawShadow(102, rect, 0.025f, 0.2f);
  if (Image *img = Gui.image(GUI_CMENU)) img->drawBorderColor(Gui.contextMenuColor, Color(0, 0, 0, 0), rect, 0.007f, 0.25f);
  GuiContext cc = childContext(c);
  list.draw(cc);
  for (Int i = items.count - 1; i >= 0; i--)
    if (items[i].cmenu) items[i].cmenu->draw(cc);
}

} // namespace KV
