// Message boxes: any thread queues a title and a text; the Gui update turns each request into a
// window with an OK button on the active desktop.
//
// Threads: the message lock guards the queue and every request's fields; addMsgBox takes only it.
// Boxes themselves are controls: main thread, under the Gui lock.
//
// Stand-ins until the text and region controls land: the message is drawn by MsgBoxText, a custom
// control that draws its lines in the Gui's text style 7 centred on its x; with the Gui's
// message-box style, MsgBoxPanel draws that style behind the text and the button, which lie in
// the window itself at the region's place.
#pragma once
#include "gui/Button.h"
#include "gui/Desktop.h"
#include "gui/Window.h"
#include "misc/LinkedList.h"
#include "misc/Thread.h"

namespace KV {

struct MsgBox;
struct GuiStyle;

struct MsgBoxRequest {
  Bool show = false; // (re)activate the box at the next update
  Str title, text;
  MsgBox *box = nullptr;
};

struct MsgBoxText : GuiCustom {
  Str message;
  void draw(const GuiContext &c) override;
};

struct MsgBoxPanel : GuiCustom {
  const GuiStyle *style = nullptr;
  void draw(const GuiContext &c) override;
};

struct MsgBox : Window {
  MsgBoxRequest *request = nullptr;
  MsgBoxPanel region;
  MsgBoxText text;
  Button ok;

  ~MsgBox() override;
  MsgBox &create(MsgBoxRequest &request);
};

// The queue and the boxes, beside the Gui.
struct MsgBoxQueueState {
  ThreadLock lock;                      // the message lock
  LinkedListOf<MsgBoxRequest> requests; // guarded by lock
  LinkedListOf<MsgBox> boxes;           // main thread

  // Requests without a box get one; flagged ones are activated (under the message lock).
  void makeBoxes();
  // Destroys every box (their requests go with them) and the requests left.
  void del();
  Int requestCount();
};
extern MsgBoxQueueState MsgBoxes;

} // namespace KV
