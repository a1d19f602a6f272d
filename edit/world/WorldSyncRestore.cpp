// The restore window of the World Editor's synchronisation.
#include "edit/world/WorldSyncRestore.h"

#include "edit/world/WorldSync.h"
#include "gui/Gui.h"
#include "input/Mouse.h"

namespace KV {
namespace Edit {

// Lists the restore times in a closable window and turns a double click on a row into a restore
// run. setTimes() supplies the rows, and update() passes the chosen time to the run through the
// global restoreTime.
SyncRestore SyncRestoreWin;

void SyncRestore::create(GuiObj &parent) {
  ClosableWindow::create(Rectangle(-0.5f, -0.5f, 0.5f, 0.5f), u"Restore World");
  closeButton().show();
  hide();
  parent.add(*this);
  region.create();
  region.setRect(Rectangle(0.02f, -0.96f, 0.96f, -0.02f));
  add(region);
  static ListColumn columns[1];
  columns[0].create([](CPtr r) { return static_cast<const DateTime *>(r)->asText(true); }, -1, u"Time");
  list.create().setColumns(columns, 1, true);
  region.add(list);
}

void SyncRestore::setTimes(const Memc<DateTime> &times) {
  // The list is fed from the window's own copy, so its cursor can index restoreTimes in update().
  restoreTimes = times;
  list.setData(restoreTimes);
  region.setContentSize(nullptr);
}

void SyncRestore::update(const GuiContext &c) {
  ClosableWindow::update(c);
  if (hidden || Gui.activeWindow != this || Gui.mouseFocus != &list || !(Mouse.buttons[0] & BUTTON_DOUBLE)) return;
  if (list.cursor < 0 || list.cursor >= restoreTimes.count) return;
  // Set before the start, because the run takes its time from this global.
  restoreTime = restoreTimes[list.cursor];
  hide();
  WorldSyncObj.startRestore();
}

} // namespace Edit
} // namespace KV
