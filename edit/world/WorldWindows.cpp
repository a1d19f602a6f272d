// The mini map settings window and the session list window.
#include "edit/world/WorldWindows.h"
#include "edit/EditServices.h"
#include "edit/EditorFrame.h"
#include "edit/world/WorldEditor.h"
#include "game/MiniMap.h"
#include "misc/FileSystem.h"
#include "misc/Text.h"

#include <cstdlib>

namespace KV {
namespace Edit {

// Runs two World Editor windows: one edits the mini map settings, the other offers left-over
// session folders. The mini map lists work by index: stored numbers are matched to the nearest
// entry when read, and looked up by the selected index when written. In the session list, open
// scans the disk and builds the rows, and their buttons only leave a request in the pending
// fields. The next update takes that request and resumes, removes or starts a session, because
// doing so inside a click would destroy the button being handled.
WorldEditSessions WorldEditSessionsWin;

// --- mini map ---

const Int MiniMapWindow::AREAS[11] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 24};
const Int MiniMapWindow::SIZES[8] = {16, 32, 64, 128, 256, 512, 1024, 2048};

// Starts at the last entry and moves down only for a strictly smaller distance, so with ascending
// tables a tie goes to the larger value: 10 is 2 away from both 8 and 12 and gives 12. The count
// must be at least 1.
static Int Nearest(const Int *values, Int count, Int v) {
  Int best = count - 1;
  for (Int i = count - 2; i >= 0; i--)
    if (std::abs(values[i] - v) < std::abs(values[best] - v)) best = i;
  return best;
}

Int MiniMapWindow::NearestAreas(Int a) { return Nearest(AREAS, 11, a); }
Int MiniMapWindow::NearestSize(Int s) { return Nearest(SIZES, 8, s); }

void MiniMapWindow::create(GuiObj &parent) {
  ClosableWindow::create(Rectangle(-0.5f, -0.2f, 0.5f, 0.2f), u"Mini Map");
  closeButton().show();
  hide();
  parent.add(*this);
  areasText.create(Rectangle(0.03f, -0.1f, 0.45f, -0.04f), u"Areas per image");
  sizeText.create(Rectangle(0.03f, -0.18f, 0.45f, -0.12f), u"Image size");
  static CChar8 *const areaTexts[11] = {"1", "2", "3", "4", "5", "6", "7", "8", "12", "16", "24"};
  static CChar8 *const sizeTexts[8] = {"16x16",   "32x32",   "64x64",     "128x128",
                                       "256x256", "512x512", "1024x1024", "2048x2048"};
  areas.create(Rectangle(0.5f, -0.1f, 0.95f, -0.04f)).setData(areaTexts, 11);
  size.create(Rectangle(0.5f, -0.18f, 0.95f, -0.12f)).setData(sizeTexts, 8);
  static CChar *const captions[3] = {u"Store", u"Build", u"Close"};
  for (Int i = 0; i < 3; i++) buttons[i].create(Rectangle(0.03f + i * 0.32f, -0.32f, 0.3f + i * 0.32f, -0.26f), captions[i]);
  buttons[0].setCallback([](Ptr u) { static_cast<MiniMapWindow *>(u)->storeSettings(); }, this);
  buttons[2].setCallback([](Ptr u) { static_cast<MiniMapWindow *>(u)->hide(); }, this);
  buttons[1].setDisabled(true); // making the images is the world build's
  GuiObj *controls[7] = {&areasText, &sizeText, &areas, &size, &buttons[0], &buttons[1], &buttons[2]};
  for (GuiObj *o : controls) add(*o);
}

void MiniMapWindow::show() {
  // Settings are read only on the change from hidden to shown, so calling show on an open window
  // keeps choices not yet stored. If loading fails, the lists keep their present selection.
  if (hidden) {
    WorldEditor &we = WorldEditorObj;
    KV::MiniMap settings;
    if (we.worldFolder.length() && settings.loadSettings(we.worldFolder + u"/MiniMap/Settings")) {
      areas.select(NearestAreas(settings.areasPerImage), true);
      size.select(NearestSize(settings.imageSize), true);
    }
  }
  ClosableWindow::show();
}

Bool MiniMapWindow::storeSettings() const {
  WorldEditor &we = WorldEditorObj;
  // A negative selection means nothing is chosen and would index before the tables below.
  if (!we.worldFolder.length() || areas.selected < 0 || size.selected < 0) return false;
  if (!FolderCreate(we.worldFolder + u"/MiniMap")) return false;
  File f;
  f.writeMemory();
  f.putVarUInt(0);
  // Indices become real values here: areas entry 8 and size entry 5 are written as 12, 0, 512.
  Int v[3] = {AREAS[areas.selected], 0, SIZES[size.selected]};
  f.put(v, Int(sizeof(v)));
  return FileReplace(f, we.worldFolder + u"/MiniMap/Settings", nullptr, u"@new");
}

// --- sessions ---

void WorldEditSessions::create(GuiObj &parent) {
  ClosableWindow::create(Rectangle(-0.7f, -0.4f, 0.7f, 0.4f), u"World Edit Sessions");
  closeButton().show();
  hide();
  parent.add(*this);
  region.create();
  region.setRect(Rectangle(0.02f, -0.68f, 1.36f, -0.02f));
  add(region);
  buttons[0].create(Rectangle(0.3f, -0.78f, 0.65f, -0.71f), u"New Session");
  // -2 asks for a new session; it stays apart from -1 (no request) and from row indices, which
  // start at 0.
  buttons[0].setCallback([](Ptr u) { static_cast<WorldEditSessions *>(u)->pendingResume = -2; }, this);
  buttons[1].create(Rectangle(0.75f, -0.78f, 1.1f, -0.71f), u"Cancel");
  buttons[1].setCallback([](Ptr u) { static_cast<WorldEditSessions *>(u)->hide(); }, this);
  add(buttons[0]);
  add(buttons[1]);
}

void WorldEditSessions::del() {
  clearRows();
  ClosableWindow::del();
}

void WorldEditSessions::clearRows() {
  // The requests are reset with the rows, as a kept index would refer to a row that is gone.
  rows.clear();
  pendingResume = pendingRemove = -1;
}

void WorldEditSessions::open(const Str &w) {
  WorldEditorObj.clearSessionList = [] { WorldEditSessionsWin.clearRows(); };
  world = w;
  clearRows();
  WorldEditor &we = WorldEditorObj;
  // Sessions of a world lie inside its folder; with an empty world the session parent is searched
  // instead, under the longer prefix.
  CChar *prefix = world.length() ? u"Temp " : u"World Editor Temp ";
  Str folder = world.length() ? world : we.sessionParent();
  if (folder.length()) {
    Str current = we.sessionFolder;
    for (FileSearch s(folder); s.next();) {
      if (s.type() != FINFO_FOLDER || !TextStartsWith(s.name().text(), prefix, false)) continue;
      // The session now in use is left out, so it can be neither resumed nor recycled from this
      // list.
      if (current.length() && EqualPath(s.pathName(), current)) continue;
      // Uses the count before the row is added: the third row gets y = -0.12 and spans -0.17 to
      // -0.12, leaving a 0.01 gap between rows.
      Flt y = -0.06f * rows.count();
      Row &r = rows.add();
      r.folder = s.name();
      r.name.create(Rectangle(0.03f, y - 0.05f, 0.78f, y), s.name());
      r.resume.create(Rectangle(0.8f, y - 0.05f, 1.0f, y), u"Resume");
      r.remove.create(Rectangle(1.05f, y - 0.05f, 1.25f, y), u"Remove");
      region.add(r.name);
      region.add(r.resume);
      region.add(r.remove);
    }
  }
  for (Int i = 0; i < rows.count(); i++) {
    // The row's index travels as the user pointer: rows only go at once, by clearRows.
    rows.elm(i).resume.setCallback([](Ptr u) { WorldEditSessionsWin.pendingResume = Int(intptr_t(u)); }, Ptr(intptr_t(i)));
    rows.elm(i).remove.setCallback([](Ptr u) { WorldEditSessionsWin.pendingRemove = Int(intptr_t(u)); }, Ptr(intptr_t(i)));
  }
  if (rows.count()) {
    if (GetActiveEditor() == EDITOR_WORLD) activate();
  } else if (world.length()) {
    // Also reached when remove has recycled the last row of a world. With no rows and an empty
    // world, neither branch runs and the window stays as it was.
    hide();
    we.openSession(world, Str());
  }
}

void WorldEditSessions::resume(Int row) {
  if (row < 0 || row >= rows.count()) return;
  // Copied because the World Editor can clear the rows through the hook set in open, which would
  // destroy the row that owns this string.
  Str folder = rows.elm(row).folder;
  Str w = world;
  WorldEditorObj.openSession(w, w.length() ? w + u"/" + folder : WorldEditorObj.sessionParent() + u"/" + folder);
  hide();
}

void WorldEditSessions::remove(Int row) {
  if (row < 0 || row >= rows.count()) return;
  // Must choose the same parent folder as open did, since a row keeps only the folder's name.
  Str base = world.length() ? world : WorldEditorObj.sessionParent();
  MoveToRecycleBin(base + u"/" + rows.elm(row).folder, true);
  // Rows are rebuilt so that each keeps its place and its index.
  open(world);
}

void WorldEditSessions::update(const GuiContext &c) {
  ClosableWindow::update(c);
  // Requests are taken and reset before acting, so none runs twice. One is served per update: a
  // new session or a resume goes before a removal.
  Int resumeRow = pendingResume, removeRow = pendingRemove;
  pendingResume = pendingRemove = -1;
  if (resumeRow == -2) {
    Str w = world;
    clearRows();
    hide();
    WorldEditorObj.openSession(w, Str());
  } else if (resumeRow >= 0) {
    resume(resumeRow);
  } else if (removeRow >= 0) {
    remove(removeRow);
  }
}

} // namespace Edit
} // namespace KV
