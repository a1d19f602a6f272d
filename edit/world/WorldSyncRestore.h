// The window that restores the open world to a time: a list of the times the server's stored
// versions offer (filled by whoever shows the window), and the restore started by a double click
// on one of them. The file version lists it restores from are WorldSyncObj.versions.
//
// Threads: the Gui thread only.
#pragma once
#include "edit/EditWidgets.h"
#include "gui/List.h"
#include "gui/Region.h"
#include "misc/DateTime.h"
#include "misc/Memc.h"

namespace KV {
namespace Edit {

struct SyncRestore : ClosableWindow {
  Memc<DateTime> restoreTimes;
  List<DateTime> list;
  Region region;

  void create(GuiObj &parent);
  void setTimes(const Memc<DateTime> &times);
  // The closable window's update first; then a double click of the left button on the list
  // while this is the active window takes the cursor row's time as restoreTime, hides the window
  // and starts the restore. Without a row under the cursor nothing happens.
  void update(const GuiContext &c) override;
};
extern SyncRestore SyncRestoreWin;

} // namespace Edit
} // namespace KV
