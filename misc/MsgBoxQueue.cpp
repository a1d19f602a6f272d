// The queue of message boxes that wait for the Gui.
#include "misc/MsgBoxQueue.h"

#include "misc/Memc.h"
#include "misc/Thread.h"

namespace KV {

namespace {

struct Queue {
  ThreadLock lock;
  Memc<QueuedMsgBox> boxes; // guarded by lock
};

// Built on first use, so a box queued from another global's constructor finds it ready.
Queue &TheQueue() {
  static Queue q;
  return q;
}

} // namespace

void AddMsgBox(const Str &title, const Str &text) {
  Queue &q = TheQueue();
  q.lock.enter();
  QueuedMsgBox &box = q.boxes.New();
  box.title = title;
  box.text = text;
  q.lock.leave();
}

// When the queue is empty, box is left untouched.
Bool TakeMsgBox(QueuedMsgBox &box) {
  Queue &q = TheQueue();
  q.lock.enter();
  Bool any = q.boxes.count > 0;
  if (any) {
    box = q.boxes[0];
    // Passing true keeps the rest in order, so the oldest box stays at index 0.
    q.boxes.removeAt(0, true);
  }
  q.lock.leave();
  return any;
}

// A snapshot: other threads may change the number after the lock is released.
Int MsgBoxesQueued() {
  Queue &q = TheQueue();
  q.lock.enter();
  Int n = q.boxes.count;
  q.lock.leave();
  return n;
}

void ClearMsgBoxes() {
  Queue &q = TheQueue();
  q.lock.enter();
  q.boxes.del();
  q.lock.leave();
}

} // namespace KV
