// The Gui manager: desktops, skin images and text styles, the pointers that say which control has
// the keyboard, the mouse, the wheel and the tooltip; the frame's update (input routing, control
// updates, queued callbacks, message boxes, drag and drop) and draw (the active desktop, the
// tooltip); the hooks through which the display and the input devices, below it, reach it.
//
// Threads: update and draw hold the Gui lock; another thread that changes a control while the Gui
// runs takes it around the change. addMsgBox takes only the message lock (gui/MsgBox.h). The call
// queues are main-thread only. Lock order: misc/EngineLocks.h.
#pragma once
#include "graphics/Image.h"
#include "graphics/TextStyle.h"
#include "gui/Desktop.h"
#include "gui/GuiObj.h"
#include "gui/GuiStyle.h"
#include "math/Color.h"
#include "misc/Memb.h"
#include "misc/Thread.h"

namespace KV {

struct CMenu;

// Skin image slots.
enum GuiImageSlot : Int {
  GUI_BUTTON, GUI_CHECKBOX0, GUI_CHECKBOX1, GUI_CHECKBOX2, GUI_PROGRESS0, GUI_PROGRESS1, GUI_LIST_COLUMN,
  GUI_MENU, GUI_CMENU, GUI_DESC, GUI_SLIDEBAR, GUI_SLIDER0, GUI_SLIDER1, GUI_SHADOW, GUI_WIN_BAR, GUI_WIN_BACK,
  GUI_WIN_MINIMIZE, GUI_WIN_MAXIMIZE, GUI_WIN_CLOSE, GUI_DRAG, GUI_RESIZE_X, GUI_RESIZE_Y,
  GUI_RESIZE_LEFT_BOTTOM, GUI_RESIZE_LEFT_TOP, GUI_RESIZE_RIGHT_TOP, GUI_RESIZE_RIGHT_BOTTOM,
  GUI_RESIZE_COLUMN, GUI_SHAPE_CHECK, GUI_SHAPE_ARROW_DOWN, GUI_SHAPE_ARROW_LEFT, GUI_SHAPE_ARROW_RIGHT,
  GUI_SHAPE_ARROW_UP, GUI_IMAGES
};
static_assert(GUI_IMAGES == 32, "32 skin images");
// Their files, by slot.
extern CChar8 *const GuiImageFiles[GUI_IMAGES];

struct GuiManager {
  Bool rectShadows = false;
  Color focusColor = Color(96, 160, 224, 255); // alpha 0: no outline, and Tab skips buttons
  void (*textLineHook)(GuiObj &focus);
  Color contextMenuColor = Color(255, 255, 255, 255);
  Color tooltipColor = Color(255, 255, 255, 255);
  TextStyle styles[9];
  ImageRef images[GUI_IMAGES];
  GuiStyle windowStyle, regionStyle;
  GuiStyle *msgBoxStyle = nullptr;
  Bool dragActive = false, dragMoved = false;
  Char passwordChar = u'*';
  GuiObj *keyboardFocus = nullptr;
  GuiObj *mouseFocus = nullptr;
  GuiObj *mouseOver = nullptr;
  GuiObj *wheelTarget = nullptr;
  Desktop *activeDesktop = nullptr;
  Window *activeWindow = nullptr;
  Window *windowUnderMouse = nullptr;
  Window *menuBarWindow = nullptr;
  CMenu *openContextMenu = nullptr;
  GuiObj *tooltipObject = nullptr;
  Flt tooltipTime = 0;
  Flt updateTime = 0;
  Flt dragStartTime = 0;
  Color textOutlineColor = Color(0, 0, 0, 0);
  Vec2 dragStartPos = Vec2(0, 0);
  Str dragName;
  Str maskedText;
  Ptr dropUser = nullptr;
  void (*dropCallback)(Ptr user) = nullptr;
  ThreadLock lock;
  Memb<Desktop> desktops;

  GuiManager();
  ~GuiManager();

  void create();
  void del();
  void update();
  void draw();
  void drawDrag();
  GuiObj *hitTest(const Vec2 &point);
  void queueCall(void (*func)(Ptr), Ptr user);
  void queuePlainCall(void (*func)());
  void addMsgBox(const Str &title, const Str &text);
  void startDrag(const Str &name);
  Bool isDragging() const;
  Bool tabFocus();
  void layoutDesktops(Flt oldW, Flt oldH);

  Image *image(Int slot) const { return images[slot].resource(); }
};
extern GuiManager Gui;

// The editor frame's drop handler for a named drag; unset, named drops go nowhere.
extern void (*DropOnEditor)(const Str &name);

// Holds the Gui lock for a scope. The Gui lock comes before DisplayLock, and the frame's draw
// holds DisplayLock: a thread holding it steps out while it waits for the Gui lock.
void EnterGuiLock();
struct GuiLockScope {
  GuiLockScope() { EnterGuiLock(); }
  ~GuiLockScope() { Gui.lock.leave(); }
  GuiLockScope(const GuiLockScope &) = delete;
  GuiLockScope &operator=(const GuiLockScope &) = delete;
};

// A tooltip box of the text's lines at pos, kept on screen; returns the text (null or empty: draws
// nothing).
CChar *DrawTooltip(const TextStyle &style, CChar *text, const Vec2 &pos, Bool below);
// Its box: the lines' size grown by 0.01, moved 32 pixels down when below, kept on screen.
Rectangle TooltipRect(const TextStyle &style, const Memc<TextRow> &lines, const Vec2 &pos, Bool below);
// The default textLineHook: the composition and candidates beside a focused text line.
void DrawImeCandidates(GuiObj &object);

} // namespace KV
