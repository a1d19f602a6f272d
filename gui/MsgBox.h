// Message boxes: any thread queues a title and a text; the Gui update turns each request into a
// window with an OK button on the active desktop.
//
// Threads: the message lock guards the queue and every request's fields; addMsgBox takes only it.
// Boxes themselves are controls: main thread, under the Gui lock.
#pragma once
#include "gui/Button.h"
#include "gui/Desktop.h"
#include "gui/Region.h"
#include "gui/Text.h"
#include "gui/Window.h"
#include "misc/LinkedList.h"
#include "misc/Thread.h"

namespace KV {

struct MsgBox;

struct MsgBoxRequest {
  Bool show = false; // (re)activate the box at the next update
  Str title, text;
  MsgBox *box = nullptr;
};

struct MsgBox : Window {
  MsgBoxRequest *request = nullptr;
  Region region;
  Text text;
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
