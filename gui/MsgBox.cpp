// Message boxes: the queue, turning requests into boxes, the box's layout.
#include "gui/MsgBox.h"
#include "graphics/Font.h"
#include "graphics/RenderState.h"
#include "gui/Gui.h"
#include "gui/GuiStyle.h"
#include "misc/Text.h"

namespace KV {

MsgBoxQueueState MsgBoxes;

// Holds the message lock until the end of the scope, early returns included. Copying is barred
// because a second destructor would leave the lock twice.
struct MsgLockScope {
  MsgLockScope() { MsgBoxes.lock.enter(); }
  ~MsgLockScope() { MsgBoxes.lock.leave(); }
  MsgLockScope(const MsgLockScope &) = delete;
  MsgLockScope &operator=(const MsgLockScope &) = delete;
};

// A request with the same title and text is reused and only flagged, so a message repeated a
// hundred times still has one box. No control is touched here; makeBoxes() does that later.
void GuiManager::addMsgBox(const Str &title, const Str &text) {
  MsgLockScope lock;
  for (LinkedListNode *n = MsgBoxes.requests.first; n; n = n->next) {
    MsgBoxRequest &r = LinkedListOf<MsgBoxRequest>::elm(n);
    if (EqualText(r.title.text(), title.text()) && EqualText(r.text.text(), text.text())) {
      r.show = true;
      return;
    }
  }
  MsgBoxRequest &r = MsgBoxes.requests.add();
  r.show = true;
  r.title = title;
  r.text = text;
  r.box = nullptr;
}

Int MsgBoxQueueState::requestCount() {
  MsgLockScope l;
  return requests.count;
}

// A box is made once per request, while show is used up by each activation: two identical calls
// before an update give one box, activated once.
void MsgBoxQueueState::makeBoxes() {
  if (!Gui.activeDesktop) return; // requests wait for a desktop to show on
  MsgLockScope l;
  for (LinkedListNode *n = requests.first; n; n = n->next) {
    MsgBoxRequest &r = LinkedListOf<MsgBoxRequest>::elm(n);
    if (!r.box) {
      MsgBox &box = boxes.add();
      r.box = &box;
      box.create(r);
    }
    if (r.show) {
      r.show = false;
      r.box->activate();
    }
  }
}

// Boxes go first and outside the lock, because each destructor enters it to remove its own
// request. What remains are requests that never got a box.
void MsgBoxQueueState::del() {
  while (boxes.first) boxes.remove(boxes.first);
  MsgLockScope l;
  requests.del();
}

// Dropping the request lets the same message make a new box later and leaves no request pointing
// at a dead one. The inner block frees the lock before the controls are deleted.
MsgBox::~MsgBox() {
  {
    MsgLockScope l;
    if (request) MsgBoxes.requests.removeElm(request);
    request = nullptr;
  }
  ok.del();
  text.del();
  region.del();
  Window::del();
}

static void CloseBox(Ptr box) { MsgBoxes.boxes.removeElm(static_cast<MsgBox *>(box)); }

static void Lines(const Str &text, const TextStyle &style, Memc<TextRow> &lines) {
  SplitTextLines(text.text(), style, 0, 0, lines);
}

// Needs an active desktop, which makeBoxes() has checked. Coordinates run downward from 0: two
// lines of 0.05, the widest 0.5, give W 0.6 and H 0.31, with the text from -0.05 to -0.15 and OK
// from -0.20 to -0.26. The least text width, 0.3, is the width of OK.
MsgBox &MsgBox::create(MsgBoxRequest &req) {
  request = &req;
  const TextStyle &ts = Gui.styles[7];
  Memc<TextRow> lines;
  Lines(req.text, ts, lines);
  Int n = lines.count;
  Flt lineH = ts.size.y * ts.lineSpacing, b = n * lineH, c = 0.3f;
  for (Int i = 0; i < n; i++) c = Max(c, ts.textWidth(lines[i].start, lines[i].length));
  Flt W = c + 0.1f, H = b + 0.21f;
  text.create(Rectangle(W / 2, -0.05f - b, W / 2, -0.05f), req.text);
  ok.create(Rectangle(W / 2 - 0.15f, 0.05f - H, W / 2 + 0.15f, 0.11f - H), Str(u"OK"));
  ok.setCallback(CloseBox, this);
  GuiStyle *boxStyle = Gui.msgBoxStyle;
  if (!boxStyle) {
    Window::create(Rectangle(-W / 2, -(H + 0.06f) / 2, W / 2, (H + 0.06f) / 2), req.title);
    // The title bar's close button hides the box and keeps its request: asking again shows it.
    closeButton().show();
    setLevel(65536);
    Gui.activeDesktop->add(*this);
    add(text);
    add(ok);
  } else {
    // A negative borderSize widens the margin: -0.02 gives t = 0.07. The region is still exactly W
    // by H, so the positions computed above hold inside it unchanged.
    Flt t = Max(0.0f, -boxStyle->borderSize) + 0.05f;
    Flt w = W + 2 * t, h = H + 2 * t + 0.06f;
    Window::create(Rectangle(-w / 2, -h / 2, w / 2, h / 2), req.title);
    closeButton().show();
    setLevel(65536);
    Gui.activeDesktop->add(*this);
    region.create();
    region.setRect(Rectangle(t, -t - H, W + t, -t));
    region.style = boxStyle;
    add(region);
    region.add(text);
    region.add(ok);
  }
  return *this;
}

} // namespace KV
