// Gui manager: creation and deletion with the display, the frame's update and draw, drags, Tab
// focus, desktop layout after a screen change, tooltips, and the hooks the layers below call.
// Sections: state, creation, update, draw, drags and focus, layout, tooltips, hooks.
#include "gui/Gui.h"
#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "graphics/DrawBatch.h"
#include "graphics/Font.h"
#include "graphics/RenderState.h"
#include "gui/Desktop.h"
#include "gui/GuiSkin.h"
#include "gui/List.h"
#include "gui/CMenu.h"
#include "gui/Tabs.h"
#include "gui/MsgBox.h"
#include "gui/Window.h"
#include "input/Input.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Touch.h"
#include "misc/App.h"
#include "misc/Clock.h"
#include "misc/MsgBoxHook.h"

namespace KV {

// --- state ---

GuiManager Gui;
Byte GuiSkin = 0;
void (*DropOnEditor)(const Str &name) = nullptr;

CChar8 *const GuiImageFiles[GUI_IMAGES] = {
    "Gui/button.gfx",       "Gui/checkbox0.gfx",        "Gui/checkbox1.gfx",         "Gui/checkbox2.gfx",
    "Gui/progress0.gfx",    "Gui/progress1.gfx",        "Gui/list_column.gfx",       "Gui/menu.gfx",
    "Gui/cmenu.gfx",        "Gui/desc.gfx",             "Gui/slidebar.gfx",          "Gui/slider0.gfx",
    "Gui/slider1.gfx",      "Gui/shadow.gfx",           "Gui/win_bar.gfx",           "Gui/win_back.gfx",
    "Gui/win_minimize.gfx", "Gui/win_maximize.gfx",     "Gui/win_close.gfx",         "Gui/drag.gfx",
    "Gui/resize_x.gfx",     "Gui/resize_y.gfx",         "Gui/resize_ru.gfx",         "Gui/resize_rd.gfx",
    "Gui/resize_ru.gfx",    "Gui/resize_rd.gfx",        "Gui/resize_column.gfx",     "Gui/shape_check.gfx",
    "Gui/shape_arrow_down.gfx", "Gui/shape_arrow_left.gfx", "Gui/shape_arrow_right.gfx", "Gui/shape_arrow_up.gfx",
};

// The call queues: main thread only.
namespace {
struct QueuedCall {
  void (*func)(Ptr);
  Ptr user;
};
Memc<void (*)()> PlainCalls;
Memc<QueuedCall> Calls;
} // namespace

void EnterGuiLock() {
  if (Gui.lock.ownedByCaller() || !DisplayLock.ownedByCaller()) {
    Gui.lock.enter();
    return;
  }
  // Taken at once when nobody holds it: only waiting for it while holding the display lock could
  // deadlock, and stepping out hands the GL context over (each frame's Gui draw, where the frame
  // holds the display lock).
  if (Gui.lock.tryEnter()) return;
  DisplayLockStepOut out;
  Gui.lock.enter();
}

GuiManager::GuiManager() : textLineHook(DrawImeCandidates), desktops(32) {}

// Everything the Gui holds goes in del, with the display: at exit the stores may be gone.
GuiManager::~GuiManager() = default;

// --- creation ---

static void SetStyles(GuiManager &g) {
  for (TextStyle &s : g.styles) s = TextStyle();
  const Color black(0, 0, 0, 255);
  Vec2 size = g.styles[0].size;
  g.styles[0].color = Color(38, 38, 38, 255);
  g.styles[0].shadow = 0;
  g.styles[0].size = Vec2(0.85f, 0.85f);
  g.styles[1].color = black;
  g.styles[1].shadow = 0;
  g.styles[1].size = Vec2(0.055f, 0.055f);
  g.styles[2].color = black;
  g.styles[2].shadow = 0;
  g.styles[2].size = Vec2(0.04f, 0.04f);
  g.styles[3].color = Color(51, 51, 51, 255);
  g.styles[3].shadow = 0;
  g.styles[3].align = Vec2(1, -1);
  g.styles[3].size = size * 0.5f;
  g.styles[4] = g.styles[3];
  g.styles[4].size = g.styles[3].size * 1.8f;
  g.styles[5].color = black;
  g.styles[5].shadow = 0;
  g.styles[6].color = black;
  g.styles[6].shadow = 0;
  g.styles[6].align = Vec2(1, 0);
  g.styles[6].size = Vec2(1, 1);
  g.styles[7].color = black;
  g.styles[7].shadow = 0;
  g.styles[7].size = size * 0.6f;
  g.styles[8].color = Color(255, 255, 255, 255);
  g.styles[8].shadow = 255;
  g.styles[8].align = Vec2(1, 0);
}

// What 2D drawing reads of the Gui: the shadow image, the five icons, the outline colour.
static void ShareDrawImages(GuiManager &g) {
  GuiImages.shadow = g.image(GUI_SHADOW);
  const Int icons[5] = {GUI_SHAPE_CHECK, GUI_SHAPE_ARROW_RIGHT, GUI_SHAPE_ARROW_LEFT, GUI_SHAPE_ARROW_UP, GUI_SHAPE_ARROW_DOWN};
  for (Int i = 0; i < 5; i++) GuiImages.icons[i] = g.image(icons[i]);
  GuiImages.highlight = g.focusColor;
}

void GuiManager::create() {
  GuiLockScope l;
  SetStyles(*this);
  for (Int i = 0; i < GUI_IMAGES; i++) images[i].get(Str(GuiImageFiles[i]));
  windowStyle = GuiStyle();
  windowStyle.stretch = true;
  windowStyle.shadow = 170;
  windowStyle.shadowOffset = 0.1f;
  windowStyle.shadowSize = 0.035f;
  windowStyle.backColor = Color(255, 255, 255, 255);
  windowStyle.borderColor = Color(30, 64, 128, 192);
  windowStyle.borderSize = -0.005f;
  windowStyle.backImage = images[GUI_WIN_BACK];
  regionStyle = GuiStyle();
  regionStyle.shadow = 0;
  regionStyle.shadowSize = 0.04f;
  regionStyle.backColor = Color(255, 255, 255, 255);
  regionStyle.borderColor = Color(0, 0, 0, 112);
  ShareDrawImages(*this);
  Desktop &d = desktops.New();
  d.activate();
}

void GuiManager::del() {
  GuiLockScope l;
  MsgBoxes.del();
  for (Int i = desktops.count - 1; i >= 0; i--) desktops[i].del();
  desktops.del();
  PlainCalls.del();
  Calls.del();
  GuiStyleStore.del();
  for (ImageRef &r : images) r.release();
  windowStyle.zero();
  regionStyle.zero();
  GuiImages = GuiDrawImages();
  keyboardFocus = mouseFocus = mouseOver = wheelTarget = tooltipObject = nullptr;
  activeDesktop = nullptr;
  activeWindow = windowUnderMouse = menuBarWindow = nullptr;
  openContextMenu = nullptr;
  dragActive = dragMoved = false;
  dragName.del();
  maskedText.del();
}

// --- update ---

void GuiManager::queueCall(void (*func)(Ptr), Ptr user) { Calls.add(QueuedCall{func, user}); }
void GuiManager::queuePlainCall(void (*func)()) { PlainCalls.add(func); }

// Calls queued while the queue runs run in the same pass.
static void RunQueues() {
  for (Int i = 0; i < PlainCalls.count; i++) PlainCalls[i]();
  PlainCalls.clear();
  for (Int i = 0; i < Calls.count; i++) {
    QueuedCall c = Calls[i];
    c.func(c.user);
  }
  Calls.clear();
}

void GuiManager::update() {
  GuiLockScope l;
  Flt start = Clock.secondsNow();
  mouseOver = wheelTarget = nullptr;
  if (Mouse.visible() && activeDesktop && (App.active || Mouse.inWindow)) activeDesktop->hoverAll();
  Bool held = false;
  for (Int b = 1; b <= 4; b++) held |= (Mouse.buttons[b] & BUTTON_ON) != 0;
  if (!(Mouse.buttons[0] & (BUTTON_ON | BUTTON_RELEASED)) && !held) mouseFocus = mouseOver;
  if (App.active) {
    Bool pushed = false;
    for (Int b = 0; b <= 4; b++) pushed |= (Mouse.buttons[b] & BUTTON_PUSHED) != 0;
    if (pushed && mouseOver) mouseOver->activate();
    for (Int i = Touches.count - 1; i >= 0; i--)
      if (i < Touches.count && (Touches[i].state & BUTTON_PUSHED) && Touches[i].guiObj) Touches[i].guiObj->activate();
    // Text input carries no control characters: Tab is the frame's key 9.
    if (Keyboard.currentKey == 9 && tabFocus()) Keyboard.consume(15);
  }
  windowUnderMouse = mouseOver ? static_cast<Window *>(mouseOver->findType(GO_WINDOW)) : nullptr;
  for (Int i = 0; i < desktops.count; i++) desktops[i].updateAll();
  RunQueues();
  MsgBoxes.makeBoxes();
  if (mouseFocus != tooltipObject) {
    tooltipObject = mouseFocus;
    tooltipTime = 0;
  } else if (Mouse.delta.x || Mouse.delta.y || ((Mouse.buttons[0] | Mouse.buttons[1]) & BUTTON_ON)) {
    tooltipTime = 0;
  } else {
    tooltipTime += Clock.delta;
  }
  if (dragActive) {
    if (Mouse.buttons[1] & BUTTON_PUSHED) {
      dragActive = false;
    } else if (Mouse.buttons[0] & BUTTON_ON) {
      if ((Mouse.pos - dragStartPos).length2() >= 0.0001f) dragMoved = true;
    } else {
      if (dragMoved && Clock.appTime >= dragStartTime + 0.18f && mouseOver) {
        if (dragName.length() && DropOnEditor) DropOnEditor(dragName);
        if (dropCallback) dropCallback(dropUser);
      }
      if (!openContextMenu && mouseOver) mouseOver->activate();
      dragActive = false;
    }
  }
  updateTime = Clock.secondsNow() - start;
}

// --- draw ---

void GuiManager::draw() {
  GuiLockScope l;
  if (!activeDesktop) return;
  GuiImages.highlight = focusColor;
  // The controls' quads may run on across windows; what is kept draws before the tooltip.
  Bool kept = DrawBatch.keep(true);
  activeDesktop->drawAll();
  DrawBatch.keep(kept);
  SetClipRect(nullptr);
  if (tooltipObject) {
    // A list gives the text of the record under the mouse (else of its cursor) when it has one.
    CChar *text = tooltipObject->desc.text();
    Bool atOnce = false;
    if (tooltipObject->type == GO_LIST) {
      const _List &l = *static_cast<const _List *>(tooltipObject);
      if (l.descOffset >= 0) text = l.recordDesc();
      atOnce = (l.flags & LIST_DESC_AT_ONCE) != 0;
    }
    if (text && (atOnce || tooltipTime >= 0.3f)) DrawTooltip(styles[3], text, Mouse.pos, true);
  }
  if (textLineHook && IsType(keyboardFocus, GO_TEXTLINE)) textLineHook(*keyboardFocus);
}

void GuiManager::drawDrag() {
  if (!isDragging()) return;
  Image *img = image(GUI_DRAG);
  if (!img || img->w <= 0) return;
  Vec2 p = Mouse.pos;
  img->draw(Rectangle(p.x - 0.03f, p.y, p.x + 0.03f, p.y + 0.06f * img->h / img->w));
}

GuiObj *GuiManager::hitTest(const Vec2 &point) { return activeDesktop ? activeDesktop->hitTestAll(point) : nullptr; }

// --- drags and focus ---

void GuiManager::startDrag(const Str &name) {
  dragActive = name.length() > 0;
  if (!dragActive) return;
  dragMoved = false;
  dragStartTime = Clock.appTime;
  dragStartPos = Mouse.pos;
  dragName = name;
  dropCallback = nullptr;
}

Bool GuiManager::isDragging() const { return dragActive && dragMoved && Clock.appTime >= dragStartTime + 0.18f; }

Bool GuiManager::tabFocus() {
  if (Keyboard.alt || !keyboardFocus || !keyboardFocus->parent) return false;
  GuiObj *focused = keyboardFocus;
  switch (focused->type) {
  case GO_CMENU: case GO_CUSTOM: case GO_DESKTOP: case GO_REGION: case GO_TEXTBOX: case GO_VIEWPORT: case GO_WINDOW:
    return false;
  case GO_LIST:
    if (focused->parent->type == GO_CMENU) return false;
    focused = focused->parent;
    break;
  case GO_TEXTLINE:
    if (focused->parent->type == GO_COMBOBOX) focused = focused->parent;
    break;
  default: break;
  }
  GuiObj *c = focused->parent;
  if (!c) return false;
  if (c->isTab()) {
    // A control on a tab moves within the selected tab's list.
    Tabs *t = IsType(c->parent, GO_TABS) ? static_cast<Tabs *>(c->parent) : nullptr;
    if (!t || UInt(t->selected) >= UInt(t->tabCount()) || &t->tab(t->selected) != c) return false;
    return c->childList()->focusNext(focused, !Keyboard.shift);
  }
  switch (c->type) {
  case GO_DESKTOP: case GO_REGION: case GO_WINDOW: return c->childList()->focusNext(focused, !Keyboard.shift);
  default: return false;
  }
}

// --- layout ---

// One axis of a window's move after the screen's half size went from a to w: lo and hi its low and
// high edges, loOld and hiOld the old screen edges, loNew and hiNew the new ones.
static Flt AxisShift(Flt lo, Flt hi, Flt loOld, Flt hiOld, Flt loNew, Flt hiNew) {
  Flt grow = hiNew - hiOld; // the same as loOld - loNew
  const Flt near = 0.03f;
  if (grow > 0) {
    Bool atHigh = Abs(hi - hiOld) <= near, atLow = Abs(lo - loOld) <= near;
    if (atHigh && !atLow) return grow;
    if (atLow) return -grow;
  } else if (grow < 0) {
    Flt shrink = -grow;
    if (hi > hiNew && lo >= loNew) return -Min(shrink, hi - hiNew);
    if (lo < loNew) return Min(shrink, loNew - lo);
  }
  return 0;
}

void GuiManager::layoutDesktops(Flt a, Flt b) {
  GuiLockScope l;
  Flt w = Display.extent.x, h = Display.extent.y;
  for (Int d = 0; d < desktops.count; d++) {
    Desktop &desk = desktops[d];
    desk.rect = Rectangle(-w, -h, w, h);
    Flt drop = 0; // menu bars lower the top limit of the windows below them
    for (Int i = 0; i < desk.children.count(); i++) {
      GuiObj *o = desk.children[i];
      if (o->type == GO_CMENU) {
        // A menu bar's drop-down follows the screen's left edge.
        const CMenu &m = *static_cast<const CMenu *>(o);
        GuiObj *by = m.ownerObj ? m.ownerObj : m.parent;
        if (IsType(by, GO_MENU) && by->parent == &desk) o->setPos(Vec2(o->rect.min.x + a - w, o->rect.max.y));
      } else if (o->type == GO_MENU) {
        drop += h - o->rect.max.y;
      } else if (o->type == GO_WINDOW) {
        Flt dx = AxisShift(o->rect.min.x, o->rect.max.x, -a, a, -w, w);
        Flt dy = AxisShift(o->rect.min.y, o->rect.max.y, -b, b - drop, -h, h - drop);
        if (dx || dy) o->move(Vec2(dx, dy));
      }
    }
  }
}

// --- tooltips ---

Rectangle TooltipRect(const TextStyle &style, const Memc<TextRow> &lines, const Vec2 &pos, Bool below) {
  Flt w = 0;
  for (Int i = 0; i < lines.count; i++) w = Max(w, style.textWidth(lines[i].start, lines[i].length));
  Flt height = lines.count * style.size.y * style.lineSpacing;
  Rectangle box(pos.x, pos.y - height, pos.x + w, pos.y);
  box.extend(0.01f);
  if (below && Display.height > 0) box = box - Vec2(0, 64 * Display.extent.y / Display.height);
  Flt ex = Display.extent.x, ey = Display.extent.y;
  if (box.max.x > ex) box = box - Vec2(box.max.x - ex, 0);
  if (box.min.x < -ex) box = box + Vec2(-ex - box.min.x, 0);
  if (box.min.y < -ey) box = box + Vec2(0, pos.y + 0.01f - box.min.y);
  if (box.max.y > ey) box = box - Vec2(0, box.max.y - ey);
  return box;
}

CChar *DrawTooltip(const TextStyle &style, CChar *text, const Vec2 &pos, Bool below) {
  if (!text || !text[0]) return text;
  Memc<TextRow> lines;
  SplitTextLines(text, style, 0, 0, lines);
  Rectangle box = TooltipRect(style, lines, pos, below);
  if (Gui.rectShadows) DrawShadowRect(68, box, 0.013f);
  else DrawShadow(68, box, 0.013f, 0.3f);
  if (Image *back = Gui.image(GUI_DESC)) back->drawBorderColor(Gui.tooltipColor, Color(0, 0, 0, 0), box, 0.006f, 0.25f);
  DrawTextLines(style, Rectangle(box).extend(-0.01f), lines);
  return text;
}

void DrawImeCandidates(GuiObj &object) {
  if (!IsType(&object, GO_TEXTLINE) || (!Keyboard.composition.length() && !Keyboard.candidates.count)) return;
  Str text = Keyboard.composition;
  if (Keyboard.candidates.count) {
    if (text.length()) text += u'\n';
    for (Int i = 0; i < Keyboard.candidates.count; i++) {
      if (i) text += u' ';
      text += Int((i + 1) % 10);
      text += Keyboard.candidates[i];
    }
  }
  // While composing, the caret and the target clause show as a text line's caret and selection
  // do. The clause begins or ends at the caret, so its other end anchors the selection; the
  // candidate line lies past the composition's characters and gets neither. Main thread only.
  static TextEditState ime;
  TextStyle style = Gui.styles[4];
  if (Keyboard.composition.length()) {
    Int cursor = Keyboard.compositionCursor, a = Keyboard.clauseStart, b = Keyboard.clauseEnd;
    ime.overwrite = false;
    ime.cursor = cursor;
    ime.selectionStart = -1;
    if (a >= 0 && b > a) ime.selectionStart = a == cursor ? b : b == cursor ? a : -1;
    style.edit = &ime;
  }
  Vec2 p = object.screenPos();
  DrawTooltip(style, text.text(), Vec2(p.x, p.y - object.rect.height()), false);
}

// --- hooks ---

// Set while the program starts, before anything can create the display or read input.
[[maybe_unused]] static const Bool HooksSet =
    (GuiHooks.create = [] { Gui.create(); }, GuiHooks.del = [] { Gui.del(); },
     GuiHooks.layoutDesktops = [](Flt w, Flt h) { Gui.layoutDesktops(w, h); },
     InputGui.textLineFocused = [] { return IsType(Gui.keyboardFocus, GO_TEXTLINE); },
     InputGui.hitTest = [](const Vec2 &pos) { return Gui.hitTest(pos); },
     MsgBoxHook = [](const Str &title, const Str &text) { Gui.addMsgBox(title, text); }, true);

} // namespace KV
