// The waypoint properties window and the waypoint mode: picking, selection, adding and removing
// points, dragging, and the waypoints drawn over the views.
// Sections: properties window, picks, mode, drawing.
#include "edit/world/WaypointMode.h"
#include "edit/EditorFrame.h"
#include "edit/world/DragMove.h"
#include "edit/world/WorldEditor.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"

#include <cstring>

namespace KV {
namespace Edit {

// Edits waypoints in the 3D views by holding picks as an id plus a point index and resolving them
// to a live waypoint at each use. Each frame the mode finds the point under the mouse, then lets a
// left click select, insert or remove, and a held right button move points. The selection is the
// state shared with the properties window: clicks refresh its fields from the selection, and edits
// in its fields write back to the selected waypoint. The drawing reads the same two picks to
// colour the points.
WaypointsEdit WaypointsEditWin;
EditModeWaypoint ModeWaypoint;

// --- properties window ---

void WaypointsEdit::create(GuiObj &parent) {
  Window::create(u"Waypoint Properties");
  setBarHeight(0.045f);
  hide();
  parent.add(*this);
  const Flt w = Display.extent.x;
  setRect(Rectangle(w - 0.6f, -0.35f, w, -0.15f));
  captions[0].create(Rectangle(0.02f, -0.07f, 0.2f, -0.02f), u"Name");
  captions[1].create(Rectangle(0.02f, -0.13f, 0.2f, -0.08f), u"Loop mode");
  name.create(Rectangle(0.2f, -0.07f, 0.58f, -0.02f), Str());
  name.setCallback([](Ptr u) { static_cast<WaypointsEdit *>(u)->apply(); }, this);
  // The rows stand in the order of the loop mode constants, because the row index is stored as the
  // loop mode and the loop mode is selected as a row.
  static CChar *const modes[3] = {u"Single", u"Loop", u"Ping-Pong"};
  mode.create(Rectangle(0.2f, -0.13f, 0.58f, -0.08f)).setData(modes, 3);
  mode.setCallback([](Ptr u) { static_cast<WaypointsEdit *>(u)->apply(); }, this);
  add(captions[0]);
  add(captions[1]);
  add(name);
  add(mode);
}

void WaypointsEdit::update(const GuiContext &c) {
  Window::update(c);
  const Bool shown =
      GetActiveEditor() == EDITOR_WORLD && WorldEditorObj.mode == 2 && ModeWaypoint.selected.get() != nullptr;
  // Equal values mean the window is in the wrong state, so setHidden runs only when the visibility
  // has to change.
  if (shown == hidden) setHidden(!shown);
}

void WaypointsEdit::refresh() {
  if (Waypoint *w = ModeWaypoint.selected.get()) {
    name.setText(w->name, true);
    mode.select(w->waypoint.loopMode, true);
  } else {
    name.clear(true);
    mode.select(0, true);
  }
}

void WaypointsEdit::apply() {
  Waypoint *w = ModeWaypoint.selected.get();
  if (!w) return;
  // A row outside the three modes keeps the old loop mode; the name below is still handled.
  if (mode.selected >= WAYPOINT_SINGLE && mode.selected <= WAYPOINT_PING_PONG) w->waypoint.loopMode = Byte(mode.selected);
  // The build writes the waypoint as a file of this name inside the world's folder.
  if (WaypointNameSafe(name.text)) w->name = name.text;
  w->changed();
}

// --- picks ---

Waypoint *WaypointPick::get() const {
  // A pick can outlive its point, so both parts are tested: index 4 in a waypoint that now has 4
  // points gives null, as does an id that is no longer in the world.
  if (point < 0) return nullptr;
  MemvOf<Waypoint> &all = WorldEditorObj.waypoints;
  for (Int i = 0; i < all.count(); i++) {
    Waypoint &w = all.elm(i);
    if (!std::memcmp(w.id.b, id.b, 16)) return point < w.waypoint.points.count ? &w : nullptr;
  }
  return nullptr;
}

// --- mode ---

void EditModeWaypoint::create() {
  WorldEditorObj.registerGlobalTypes();
  WaypointsEditWin.create(*Gui.activeDesktop);
}

void EditModeWaypoint::setActive(Bool on) {
  MainMenu.setEntryVisible(u"Waypoint", on);
  if (!on) WaypointsEditWin.hide();
}

void EditModeWaypoint::pick() {
  picked.clear();
  // The starting value is the pick radius. Each hit lowers it to its own distance, so a later
  // point must be as near or nearer, and on a tie the later one wins.
  Flt best = 0.1f;
  MemvOf<Waypoint> &all = WorldEditorObj.waypoints;
  for (Int i = 0; i < all.count(); i++) {
    Waypoint &w = all.elm(i);
    for (Int p = 0; p < w.waypoint.points.count; p++) {
      Vec2 s;
      if (!ProjectToScreen(w.waypoint.points[p].pos, s)) continue;
      Flt d = (s - Mouse.pos).length();
      if (d <= best) {
        best = d;
        picked.id = w.id;
        picked.point = p;
      }
    }
  }
}

void EditModeWaypoint::click() {
  WorldEditor &we = WorldEditorObj;
  if (Keyboard.ctrl) {
    if (we.cursorHit) addPoint(we.cursorPos);
  } else if (Keyboard.alt) {
    removePoint(picked);
  } else {
    // A click on empty space copies a pick without a point, which clears the selection.
    selected = picked;
  }
  WaypointsEditWin.refresh();
}

void EditModeWaypoint::addPoint(const Vec &pos) {
  WorldEditor &we = WorldEditorObj;
  we.clearSnapshots();
  Waypoint *w = selected.get();
  Int at = 0;
  if (w) {
    w->snapshot();
    // The new point goes right behind the selected one and is selected itself below, so repeated
    // clicks extend the path in click order.
    at = selected.point + 1;
  } else {
    w = &we.waypoints.add();
    we.waypointList.add(w);
  }
  Mems<WaypointPoint> &pts = w->waypoint.points;
  pts.setNum(pts.count + 1);
  // Runs from the end so that no point is overwritten before it is copied. With A B C and B
  // selected, at is 2: C moves to 3 and the new point takes 2.
  for (Int i = pts.count - 1; i > at; i--) pts[i] = pts[i - 1];
  pts[at].pos = pos;
  pts[at].distance = 0;
  w->changed();
  selected.id = w->id;
  selected.point = at;
}

void EditModeWaypoint::removePoint(const WaypointPick &p) {
  Waypoint *w = p.get();
  if (!w) return;
  WorldEditor &we = WorldEditorObj;
  we.clearSnapshots();
  w->snapshot();
  Mems<WaypointPoint> &pts = w->waypoint.points;
  for (Int i = p.point; i + 1 < pts.count; i++) pts[i] = pts[i + 1];
  pts.setNum(pts.count - 1);
  const Bool same = !std::memcmp(selected.id.b, w->id.b, 16);
  // Keeps the selection on the same point when an earlier one goes: with 3 selected, removing 1
  // makes it 2. If the selected point itself goes, the index now names its successor, or the new
  // last point after the limit below.
  if (same && selected.point > p.point) selected.point--;
  if (pts.count) {
    w->changed();
    if (same && selected.point >= pts.count) selected.point = pts.count - 1;
    return;
  }
  // Nothing left to follow: the waypoint leaves the world, and its removal reaches other copies.
  if (w->type) {
    // The record copies the id from the waypoint, so it has to be made before removeElm.
    GlobalRemoved &r = w->type->removed.New();
    r.id = w->id;
    r.time.setUtcNow();
  }
  if (same) selected.clear();
  picked.clear();
  we.waypoints.removeElm(w);
  we.worldChanged = true;
}

void EditModeWaypoint::drag(Bool pushed) {
  Waypoint *w = selected.get();
  if (!w) return;
  Mems<WaypointPoint> &pts = w->waypoint.points;
  // The index is in range here, since get() returned a waypoint only after testing it against the
  // point count.
  WaypointPoint &sel = pts[selected.point];
  Flt g;
  if (!DragScale(g)) dragScale = g;
  else if (pushed) dragScale = 0.75f * (sel.pos - CurrentCamera.matrix.pos).length();
  w->snapshot();
  Vec m;
  Flt v;
  DragStep(Mouse.delta, dragScale, true, m, v);
  WorldEditor &we = WorldEditorObj;
  const Bool align = we.menuOn(u"Waypoint/Heightmap Aligning", false);
  auto onGround = [&](Vec &p) {
    Bool found;
    Flt h = we.heightAt(Vec2(p.x, p.z), &found);
    // Without ground at that place the point keeps its height.
    if (align && found) p.y = h;
  };
  // Both keys are tested first, as the Ctrl branch would otherwise take this case. The two
  // vertical moves skip onGround, which would cancel the lift while aligning is on.
  if (Keyboard.ctrl && Keyboard.shift) {
    for (Int i = 0; i < pts.count; i++) pts[i].pos.y += v;
  } else if (Keyboard.ctrl) {
    sel.pos.y += v;
  } else if (Keyboard.shift) {
    for (Int i = 0; i < pts.count; i++) {
      pts[i].pos += m;
      onGround(pts[i].pos);
    }
  } else {
    sel.pos += m;
    onGround(sel.pos);
  }
  w->changed();
}

void EditModeWaypoint::update() {
  WorldEditor &we = WorldEditorObj;
  // Picking comes before the click, which acts on the point found in this frame.
  if (we.mode == 2) pick();
  if (we.cursorValid && (Mouse.buttons[0] & BUTTON_PUSHED)) click();
  if (Mouse.buttons[1] & BUTTON_ON) {
    const Bool pushed = (Mouse.buttons[1] & BUTTON_PUSHED) != 0;
    // Only the first frame of a drag clears the snapshots; the following frames continue the same
    // drag.
    if (pushed) we.clearSnapshots();
    drag(pushed);
  }
}

// --- drawing ---

void EditModeWaypoint::drawBlend() {
  MemvOf<Waypoint> &all = WorldEditorObj.waypoints;
  const Color line(255, 200, 60, 255), point(255, 255, 255, 255), pickedColor(255, 220, 60, 255), selectedColor(255, 80, 40, 255);
  for (Int i = 0; i < all.count(); i++) {
    const Waypoint &w = all.elm(i);
    const Mems<WaypointPoint> &p = w.waypoint.points;
    const Bool isPicked = !std::memcmp(picked.id.b, w.id.b, 16), isSelected = !std::memcmp(selected.id.b, w.id.b, 16);
    // Repeating both end points folds the quad into a line.
    for (Int j = 0; j + 1 < p.count; j++) DrawQuad3D(line, p[j].pos, p[j + 1].pos, p[j + 1].pos, p[j].pos, false);
    // With two points the closing line would only cover the one already drawn.
    if (w.waypoint.loopMode == WAYPOINT_LOOP && p.count > 2)
      DrawQuad3D(line, p[p.count - 1].pos, p[0].pos, p[0].pos, p[p.count - 1].pos, false);
    for (Int j = 0; j < p.count; j++) {
      const Vec &at = p[j].pos;
      // Growing the marker with the distance keeps its size on screen about the same: 10 units
      // away, the half side is 0.12.
      const Flt s = 0.012f * (at - CurrentCamera.matrix.pos).length();
      // A cleared pick keeps its old id, so the point index has to match too; -1 matches no point.
      // The selected colour wins over the picked one.
      const Color &c = isSelected && selected.point == j ? selectedColor : isPicked && picked.point == j ? pickedColor : point;
      DrawQuad3D(c, at + Vec(-s, 0, -s), at + Vec(-s, 0, s), at + Vec(s, 0, s), at + Vec(s, 0, -s), true);
    }
  }
}

} // namespace Edit
} // namespace KV
