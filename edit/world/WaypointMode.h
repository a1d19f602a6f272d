// The World Editor's waypoint mode: picks waypoint points under the mouse, selects a waypoint with
// the left button (adding a point with Ctrl, removing one with Alt), drags points with the right,
// and shows the selected waypoint's name and loop mode in the "Waypoint Properties" window.
//
// Threads: the Gui thread only.
#pragma once
#include "edit/world/EditMode.h"
#include "gui/ComboBox.h"
#include "gui/Text.h"
#include "gui/TextLine.h"
#include "gui/Window.h"
#include "misc/Uid.h"

namespace KV {
namespace Edit {

struct Waypoint;

struct WaypointsEdit : Window {
  Text captions[2];
  TextLine name;
  ComboBox mode; // "Single", "Loop", "Ping-Pong"

  void create(GuiObj &parent);
  // Shown while the World Editor is the active editor in mode 2 with a waypoint selected.
  void update(const GuiContext &c) override;
  void refresh(); // from the selection, quietly
  // The selected waypoint takes the box's mode and, when it can stand as one file name, the line's
  // name; the world is marked changed.
  void apply();
};

// A waypoint and one of its points, held by the waypoint's id so that a closed world leaves no
// dangling pointer: resolved against the World Editor's waypoints when used.
struct WaypointPick {
  UID id;
  Int point = -1; // -1: none
  Waypoint *get() const;
  void clear() { point = -1; }
};

struct EditModeWaypoint : EditMode {
  WaypointPick picked, selected;
  Flt dragScale = 1;

  void create() override;
  void setActive(Bool on) override;
  void update() override;
  void drawBlend() override; // the waypoints' lines and points, the picked and the selected
  void pick();        // the point nearest to the mouse within 0.1 screen units
  // A left click: with Ctrl a point at the cursor after the selected one (no selection: a new
  // waypoint); with Alt the picked point goes (a waypoint without points leaves the world); else
  // the picked point becomes the selection.
  void click();
  void addPoint(const Vec &pos);
  void removePoint(const WaypointPick &p);
  void drag(Bool pushed); // one frame of the right button held
};

extern WaypointsEdit WaypointsEditWin;
extern EditModeWaypoint ModeWaypoint;

} // namespace Edit
} // namespace KV
