// Menu bar: building, entry layout, paths, the Alt key, opening entries, drawing.
#include "gui/Menu.h"
#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "graphics/Font.h"
#include "graphics/RenderState.h"
#include "gui/Gui.h"
#include "gui/Window.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "misc/System.h"
#include "misc/Text.h"

namespace KV {

namespace {
// The frame's virtual keys of the Alt keys.
Bool IsAltKey(Int vk) { return vk == 0x12 || vk == 0xA4 || vk == 0xA5; }
} // namespace

Menu::~Menu() { Menu::del(); }

// Leaves lit and opened at 0, harmless only while there are no entries: update() compares lit with
// entries.count before using it. create() and load() set both to -1.
void Menu::del() {
  entries.del();
  flags = 0;
  color = Color(0, 0, 0, 0);
  altMode = false;
  lit = 0;
  openRequest = -1;
  opened = 0;
  GuiObj::del();
}

// Makes one entry per child of root; root's own item is not shown. Each entry's menu is added to
// the active desktop rather than to the bar, so ownerObj is its link back to the bar.
Menu &Menu::create(const MenuNode &root) {
  del();
  type = GO_MENU;
  entries.setNum(root.childCount());
  for (Int i = 0; i < entries.count; i++) {
    const MenuNode &child = root.child(i);
    Entry &e = entries[i];
    e.name = child.item.name;
    e.text = child.item.text;
    e.menu.create();
    e.menu.create(child, false);
    if (Gui.activeDesktop) Gui.activeDesktop->add(e.menu);
    e.menu.ownerObj = this;
  }
  // -1 means none. The 0 left by del() would name the first entry now that entries exist.
  lit = openRequest = opened = -1;
  color = Color(128, 176, 255, 112);
  arrange();
  return *this;
}

// Places entries left to right from the bar's left edge. With a font height of 0.05 the padding is
// 0.04, so texts 0.1 and 0.2 wide get widths 0.14 and 0.24 at x 0 and 0.14. A hidden entry takes
// no room: hide the first and the second moves to 0. Call this after a text or a hidden flag
// changes.
void Menu::arrange() {
  const TextStyle &ts = Gui.styles[1];
  Flt x = 0;
  for (Int i = 0; i < entries.count; i++) {
    Entry &e = entries[i];
    e.x = x;
    e.width = ts.textWidth(e.text.text()) + 0.8f * ts.size.y;
    if (!e.hidden) x += e.width;
  }
}

void Menu::relayout() {
  if (!parent) return;
  Flt barHeight = Gui.styles[1].size.y;
  if (parent->type == GO_DESKTOP) {
    Flt w = Display.extent.x, h = Display.extent.y;
    GuiObj::setRect(Rectangle(-w, h - barHeight, w, h));
  } else {
    GuiObj::setRect(Rectangle(0, -barHeight, parent->clientSize().x, 0));
  }
}

// Matches the name, not the displayed text, and searches from the end, so the last of several
// equal names wins. An empty path finds nothing.
Int Menu::entryOf(const Str &path) const {
  Str first = PathFirstPart(path);
  if (!first.length()) return -1;
  for (Int i = entries.count - 1; i >= 0; i--)
    if (EqualText(entries[i].name.text(), first.text())) return i;
  return -1;
}

Menu &Menu::setOn(const Str &path, Bool on, Bool quiet) {
  Int i = entryOf(path);
  if (i >= 0) entries[i].menu.setOn(PathAfterFirstPart(path), on, quiet);
  return *this;
}

Bool Menu::isOn(const Str &path) const {
  Int i = entryOf(path);
  return i >= 0 && entries[i].menu.isOn(PathAfterFirstPart(path));
}

Bool Menu::exists(const Str &path) const {
  Int i = entryOf(path);
  if (i < 0) return false;
  Str rest = PathAfterFirstPart(path);
  return !rest.length() || entries[i].menu.exists(rest);
}

// Takes a top-level name only; a deeper path or an unknown name changes nothing.
Menu &Menu::setEntry(const Str &name, Bool visible, Bool enabled) {
  if (PathAfterFirstPart(name).length()) return *this;
  Int i = entryOf(name);
  if (i < 0) return *this;
  Entry &e = entries[i];
  // Equal values mean the state differs from the one asked for, as the two flags have opposite
  // senses; hence the flip, here and for hidden below.
  if (e.menu.disabled == enabled) e.menu.disabled = !e.menu.disabled;
  if (e.hidden == visible) {
    e.hidden = !e.hidden;
    // Activating the bar closes this entry's open menu, which would otherwise stay up without its
    // entry.
    if (e.menu.contains(reinterpret_cast<GuiObj *>(Gui.openContextMenu))) activate();
    arrange();
  }
  return *this;
}

void Menu::update(const GuiContext &c) {
  if (disabled || c.disabled) return;
  if ((Keyboard.keyState[KEY_LEFT_ALT] & KEY_PUSHED) && Gui.menuBarWindow == findType(GO_WINDOW) && !hidden) {
    altMode = true;
  } else if (altMode) {
    Bool mouse = false;
    for (Int b = 0; b <= 2; b++) mouse |= Mouse.buttons[b] != 0;
    // Another key, a modifier or a mouse button while Alt is held ends the mode, so releasing Alt
    // after a shortcut opens nothing.
    if (Keyboard.currentChar || (Keyboard.currentKey && !IsAltKey(Keyboard.currentKey)) || Keyboard.ctrl ||
        Keyboard.shift || Keyboard.win || mouse) {
      altMode = false;
    } else if (Keyboard.keyState[KEY_LEFT_ALT] & KEY_RELEASED) {
      altMode = false;
      Int first = -1;
      for (Int i = 0; i < entries.count && first < 0; i++)
        if (!entries[i].hidden) first = i;
      if (first >= 0) {
        if (lit < 0) openRequest = first;
        else activate(); // closes the open menu
      }
    }
  }
  Bool moved = Mouse.delta.x != 0 || Mouse.delta.y != 0;
  if (openRequest != -1) {
    // A keyboard request outranks the pointer. While a menu is open the pointer counts only when
    // it moves, so a resting mouse can't undo a choice made by key.
    lit = openRequest;
  } else if (Gui.mouseFocus == this && (moved || opened < 0)) {
    lit = -1;
    for (Int i = entries.count - 1; i >= 0 && lit < 0; i--) {
      const Entry &e = entries[i];
      if (e.hidden || e.menu.disabled) continue;
      Flt x0 = e.x + c.offset.x + rect.min.x;
      Rectangle cell(x0, rect.min.y + c.offset.y, x0 + e.width, rect.max.y + c.offset.y);
      if (Cuts(Mouse.pos, cell)) lit = i;
    }
    if (lit < 0) lit = opened;
  } else {
    lit = opened;
  }
  Bool pushed = (Mouse.buttons[0] & BUTTON_PUSHED) != 0;
  // The unsigned comparison also rejects -1. An entry opens on a click, on a request, or by mere
  // hovering once another menu is open.
  if (UInt(lit) < UInt(entries.count) && lit != opened && (pushed || opened >= 0 || openRequest >= 0)) {
    Entry &e = entries[lit];
    if (pushed) {
      e.menu.list.cursor = -1;
      Mouse.consume(0);
    } else {
      e.menu.list.cursor = e.menu.list.visibleCount ? 0 : -1;
    }
    e.menu.setPos(Vec2(e.x + c.offset.x + rect.min.x - e.menu.border, c.offset.y + rect.min.y));
    e.menu.activate();
  }
  openRequest = -1;
  // Read back from the Gui on each update, so a menu closed elsewhere is noticed here.
  opened = -1;
  for (Int i = entries.count - 1; i >= 0 && opened < 0; i--)
    if (entries[i].menu.contains(reinterpret_cast<GuiObj *>(Gui.openContextMenu))) opened = i;
}

Bool Menu::load(File &f) {
  del();
  if (!GuiObj::load(f)) return false;
  type = GO_MENU;
  lit = openRequest = opened = -1;
  color = Color(128, 176, 255, 112);
  return true;
}

void Menu::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  SetClipRect(&c.clip);
  Rectangle r = rect + c.offset;
  if (Image *img = Gui.image(GUI_MENU)) img->draw(r);
  TextStyle ts = Gui.styles[1];
  ts.align = Vec2(0, -1);
  ts.size = Vec2(0.9f * r.height(), 0.9f * r.height());
  for (Int i = 0; i < entries.count; i++) {
    const Entry &e = entries[i];
    if (e.hidden) continue;
    // Drawn before the text, which would otherwise be covered.
    if (i == lit) DrawRectFilled(color, e.x + r.min.x, r.min.y, e.x + e.width + r.min.x, r.max.y);
    DrawTextW(ts, e.x + e.width * 0.5f + r.min.x, r.max.y, e.text.text());
  }
}

} // namespace KV
