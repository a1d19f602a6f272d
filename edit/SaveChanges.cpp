// The save-changes window: asking, layout, size limits and the three answers.
#include "edit/SaveChanges.h"
#include "graphics/Display.h"

namespace KV {
namespace Edit {

// Keeps one list of unsaved documents and one pending continuation, and passes the user's answer
// back through it. ask() stores both, so a later call replaces them; saveAll() and discard() end
// in finish(), which calls the continuation with true, while cancel() drops it.
SaveChanges SaveChangesWin;

void SaveChanges::ask(const Memc<Elm> &unsaved, void (*func)(Bool proceed, Ptr user), Ptr user) {
  elms.clear();
  for (Int i = 0; i < unsaved.count; i++) elms.New() = unsaved[i];
  continuation = func;
  continuationUser = user;
  list.setData(elms);
  if (elms.count) activate();
  else hide();
}

void SaveChanges::setRect(const Rectangle &r) {
  Window::setRect(r);
  Flt W = clientRect.width(), H = clientRect.height();
  for (Int i = 0; i < 3; i++) {
    // Button centres lie at quarters of the client width: at W = 0.9 they are 0.225, 0.45 and
    // 0.675, leaving gaps of 0.005. Below W = 0.88 the buttons would overlap.
    Flt x = W * (i + 1) / 4;
    buttons[i].setRect(Rectangle(x - 0.11f, 0.035f - H, x + 0.11f, 0.035f - H + 0.05f));
  }
  region.setRect(Rectangle(0.05f, buttons[0].rect.max.y + 0.025f, W - 0.05f, -0.025f));
}

Rectangle SaveChanges::sizeLimits() const {
  return Rectangle(0.9f, 0.3f, 2 * Display.extent.x, 2 * Display.extent.y);
}

void SaveChanges::finish(Bool proceed) {
  auto func = continuation;
  Ptr user = continuationUser;
  // Cleared first: the continuation may ask again.
  continuation = nullptr;
  continuationUser = nullptr;
  hide();
  if (func) func(proceed, user);
}

void SaveChanges::saveAll() {
  Bool all = true;
  // A failed entry doesn't stop the loop, so the later documents still get saved. An entry without
  // a save function counts as failed.
  for (Int i = 0; i < elms.count; i++)
    if (!elms[i].save || !elms[i].save(elms[i])) all = false;
  if (all) finish(true);
}

void SaveChanges::discard() { finish(true); }

void SaveChanges::cancel() {
  continuation = nullptr;
  continuationUser = nullptr;
  hide();
}

} // namespace Edit
} // namespace KV
