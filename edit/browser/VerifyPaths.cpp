// Path verification (edit/browser/VerifyPaths.h): report, loaders by kind, window.
#include "edit/browser/VerifyPaths.h"

#include "edit/browser/DataBrowser.h"
#include "graphics/Display.h"
#include "graphics/Font.h"
#include "graphics/TextStyle.h"
#include "game/Area.h"
#include "game/ObjectParams.h"
#include "gui/ComboBox.h"
#include "gui/Desktop.h"
#include "gui/GuiObjSet.h"
#include "gui/List.h"
#include "gui/Progress.h"
#include "gui/Region.h"
#include "gui/SlideBar.h"
#include "gui/Slider.h"
#include "gui/Tabs.h"
#include "gui/Text.h"
#include "gui/Window.h"
#include "mesh/DestructibleMesh.h"
#include "mesh/MeshOverlay.h"
#include "physics/Cloth.h"
#include "gui/Gui.h"
#include "gui/GuiStyle.h"
#include "input/Mouse.h"
#include "mesh/Material.h"
#include "mesh/MeshBundle.h"
#include "mesh/Particles.h"
#include "mesh/Skeleton.h"
#include "mesh/Water.h"
#include "misc/Clock.h"
#include "misc/FileSystem.h"
#include "misc/System.h"
#include "misc/Text.h"
#include "misc/TextFile.h"
#include "physics/PhysBody.h"

#include <cstdlib>

namespace KV {
namespace Edit {

// --- report ---

void VerifyPathsReport::checkPath(const Str &path) {
  Bool full = IsFullPath(path);
  Bool missing = path.length() && !PathExists(path);
  Bool dots = false;
  // Walks from the last component up to the root and stops at the first that is exactly "." or
  // "..". For "Obj/../a.mesh" it looks at "a.mesh", then "..", and sets dots. A name that merely
  // begins with a dot, such as ".cache", does not count.
  for (Str p = path; p.length() && !dots;) {
    Str part = PathFileName(p);
    dots = EqualText(part.text(), u".", true) || EqualText(part.text(), u"..", true);
    Str up = PathFolder(p);
    if (up.length() >= p.length()) break; // a leading separator stays: the walk has ended
    p = up;
  }
  if (!full && !missing && !dots) return;
  Str text = u"   \"";
  text += path;
  text += u"\" - ";
  auto add = [&](CChar *what) {
    // The text ends in a space only straight after the " - ", so the first reason gets no comma
    // and later ones do: "Full path, Doesn't exist".
    if (text.lastChar() != u' ') text += u", ";
    text += what;
  };
  if (dots) add(u"Path starts with '.'");
  if (full) add(u"Full path");
  if (missing) add(u"Doesn't exist");
  // A path used several times by one file is listed once. The list is emptied for each file, so
  // the same path can appear again under another file.
  for (Int i = 0; i < problems.count; i++)
    if (EqualPath(problems[i].path, path)) return;
  Problem &p = problems.New();
  p.text = text;
  p.path = path;
}

// --- loaders by kind ---

namespace {

// Keeps the stores' failures as named dummies while one file loads, so that a missing reference
// still has a name to report.
struct DummyModes {
  // N has to match the number of stores listed below: a larger N would leave null pointers that
  // the constructor then follows.
  static constexpr Int N = 11;
  ResourceStore *stores[N] = {&ImageStore,     &MaterialStore,      &MeshStore,     &SkeletonStore,
                              &PhysBodyStore,  &FontStore,          &ObjectParamsStore, &ParticlesStore,
                              &WaterMaterialStore, &TextStyleStore, &GuiStyleStore};
  Int saved[N];
  DummyModes() {
    for (Int i = 0; i < N; i++) {
      saved[i] = stores[i]->mode;
      // Only the exit and null modes are replaced; a store in another mode keeps it.
      if (saved[i] == RESOURCE_EXIT || saved[i] == RESOURCE_NULL) stores[i]->mode = RESOURCE_DUMMY;
    }
  }
  ~DummyModes() {
    // Runs on every way out of VerifyFilePaths, including its early returns for failed loads, so
    // the shared stores get their modes back.
    for (Int i = 0; i < N; i++) stores[i]->mode = saved[i];
  }
};

// Turns a loaded resource back into the path it was asked for by and checks that. A null resource
// means that nothing is referenced; a resource without a file name in the store is skipped.
template <class Store> void CheckRef(VerifyPathsReport &r, Store &store, CPtr resource) {
  if (!resource) return;
  CChar *name = store.fileName(resource);
  if (name) r.checkPath(Str(name));
}

// Covers the skeleton and, for each part of each detail level, all four material slots. Empty
// slots fall out in CheckRef.
void CheckMesh(VerifyPathsReport &r, const Mesh &mesh) {
  CheckRef(r, SkeletonStore, mesh.skeleton);
  for (Int l = mesh.levelCount() - 1; l >= 0; l--) {
    const MeshLevel &level = mesh.level(l);
    for (Int p = level.parts.count - 1; p >= 0; p--)
      for (Int m = 3; m >= 0; m--) CheckRef(r, MaterialStore, level.parts[p].materials[m].resource());
  }
}

// Checks only the paths the object itself holds. The files behind them are not opened for their
// own references, so those are reported when they are verified themselves.
void CheckObject(VerifyPathsReport &r, const ObjectParams &o) {
  CheckRef(r, ObjectParamsStore, o.base.resource());
  CheckRef(r, MeshStore, o.mesh.resource());
  CheckRef(r, MaterialStore, o.material.resource());
  CheckRef(r, PhysBodyStore, o.phys.resource());
}

void CheckImage(VerifyPathsReport &r, const ImageRef &image) { CheckRef(r, ImageStore, image.resource()); }

void CheckSlideBar(VerifyPathsReport &r, const SlideBar &s) {
  CheckImage(r, s.image);
  CheckImage(r, s.handle.image);
  CheckImage(r, s.back.image);
  CheckImage(r, s.forward.image);
}

// One Gui object by its type, then its children, last first.
void CheckGuiObj(VerifyPathsReport &r, GuiObj &o) {
  switch (o.type) {
    case GO_BUTTON: CheckImage(r, static_cast<Button &>(o).image); break;
    case GO_COMBOBOX: CheckImage(r, static_cast<ComboBox &>(o).face.image); break;
    case GO_IMAGE: CheckImage(r, static_cast<GuiImage &>(o).image); break;
    case GO_LIST: {
      auto &l = static_cast<_List &>(o);
      CheckRef(r, TextStyleStore, l.textStyle);
      for (Int i = l.columns.count - 1; i >= 0; i--) CheckImage(r, l.columns[i].header.image);
      break;
    }
    case GO_PROGRESS: {
      auto &p = static_cast<Progress &>(o);
      CheckImage(r, p.backImage);
      CheckImage(r, p.barImage);
      break;
    }
    case GO_REGION: {
      auto &g = static_cast<Region &>(o);
      CheckImage(r, g.corner.image);
      CheckSlideBar(r, g.horizontal);
      CheckSlideBar(r, g.vertical);
      CheckRef(r, GuiStyleStore, g.style);
      break;
    }
    case GO_SLIDEBAR: CheckSlideBar(r, static_cast<SlideBar &>(o)); break;
    case GO_SLIDER: {
      auto &s = static_cast<Slider &>(o);
      CheckImage(r, s.background);
      CheckImage(r, s.handle);
      break;
    }
    case GO_TABS: {
      auto &t = static_cast<Tabs &>(o);
      for (Int i = t.tabCount() - 1; i >= 0; i--) CheckImage(r, t.tab(i).image);
      CheckRef(r, GuiStyleStore, t.style);
      // A Tabs' children are its tabs: their controls follow.
      for (Int i = t.tabCount() - 1; i >= 0; i--) {
        GuiObjChildren &kids = t.tab(i).children;
        for (Int k = kids.count() - 1; k >= 0; k--) CheckGuiObj(r, *kids[k]);
      }
      // Leaves the function here, because the loop above has already walked the controls of each
      // tab; the common child walk below serves the other types.
      return;
    }
    case GO_TEXT: {
      auto &t = static_cast<Text &>(o);
      CheckRef(r, GuiStyleStore, t.background);
      CheckRef(r, TextStyleStore, t.style);
      break;
    }
    case GO_WINDOW: {
      auto &w = static_cast<Window &>(o);
      CheckRef(r, GuiStyleStore, w.style);
      for (const Button &b : w.buttons) CheckImage(r, b.image);
      break;
    }
    default: break;
  }
  if (GuiObjChildren *kids = o.childList())
    for (Int k = kids->count() - 1; k >= 0; k--) CheckGuiObj(r, *(*kids)[k]);
}

void CheckGuiObjects(VerifyPathsReport &r, const GuiObjSet &set) {
  for (Int i = set.table.count - 1; i >= 0; i--) {
    const GuiObjRecord &rec = set.table[i];
    // Objects with a parent are reached through that parent in CheckGuiObj. Starting from them
    // here as well would visit them twice.
    if (rec.parentType) continue;
    if (GuiObj *o = set.byIndex(rec.type, rec.index)) CheckGuiObj(r, *o);
  }
}

// Each list last first: the heightmap's materials, the terrain's meshes, the water, the decals,
// the overlays, the constant objects and the objects, the embedded objects and the grass.
Bool CheckGameArea(VerifyPathsReport &r, const Str &path) {
  File f;
  if (!f.readDisk(path)) return false;
  // data is built with a pointer to area, so area is declared first and therefore destroyed last.
  // The references are checked while data is still alive.
  Game::Area area(VecI2(0, 0));
  Game::Area::Data data(&area);
  if (!data.load(f)) return false;
  for (Int i = data.materials.count - 1; i >= 0; i--) CheckRef(r, MaterialStore, data.materials[i].resource());
  for (Int i = data.meshes.meshes.count - 1; i >= 0; i--) CheckMesh(r, data.meshes.meshes[i]);
  for (Int i = data.water.count - 1; i >= 0; i--) CheckRef(r, WaterMaterialStore, data.water[i].material);
  for (Int i = data.decals.count - 1; i >= 0; i--) CheckRef(r, MaterialStore, data.decals[i].material.resource());
  for (Int i = data.overlays.count - 1; i >= 0; i--) CheckRef(r, MaterialStore, data.overlays[i].material.resource());
  for (Int i = data.constObjects.count - 1; i >= 0; i--) CheckObject(r, data.constObjects[i].params);
  for (Int i = data.objects.count - 1; i >= 0; i--) CheckObject(r, data.objects[i].params);
  for (Int i = data.embedded.count - 1; i >= 0; i--) {
    const EmbedInstance &e = data.embedded[i];
    CheckRef(r, MeshStore, e.mesh.resource());
    CheckRef(r, MaterialStore, e.material.resource());
    CheckRef(r, PhysBodyStore, e.phys.resource());
  }
  for (Int i = data.grass.count - 1; i >= 0; i--) {
    const GrassEntry &g = data.grass[i];
    CheckRef(r, MeshStore, g.mesh.resource());
    CheckRef(r, MaterialStore, g.material.resource());
    CheckRef(r, PhysBodyStore, g.phys.resource());
  }
  return true;
}

// A game area's file: no extension, in a folder "Area" inside a folder "Game".
Bool IsGameAreaFile(const Str &path) {
  if (PathExtension(path).length()) return false;
  Str area = PathFolder(path);
  return EqualText(PathFileName(area).text(), u"Area") && EqualText(PathFileName(PathFolder(area)).text(), u"Game");
}

} // namespace

// Loads the file by its kind and collects the faults of its references. True means the file was
// read, even when problems were found; false means an unknown kind or a failed load. The report is
// reset in both cases.
Bool VerifyFilePaths(const Str &path, VerifyPathsReport &report) {
  Str ext = PathExtension(path);
  auto is = [&](CChar *e) { return EqualText(ext.text(), e); };
  report.file = path;
  report.problems.clear();
  // Has to be in place before anything is loaded and stay until the checks are done. Otherwise a
  // missing reference could come back as null, and CheckRef would skip it without a word.
  DummyModes dummies;
  if (is(u"mesh") || is(u"mshg")) {
    Mesh mesh;
    if (!mesh.load(path)) return false;
    CheckMesh(report, mesh);
  } else if (is(u"mtrl")) {
    Material m;
    if (!m.load(path)) return false;
    const ImageRef *images[6] = {&m.base0, &m.base1, &m.detailMap, &m.macroMap, &m.reflectionMap, &m.lightMap};
    for (const ImageRef *i : images) CheckRef(report, ImageStore, i->resource());
  } else if (is(u"obj")) {
    ObjectParams o;
    if (!o.load(path)) return false;
    CheckObject(report, o);
  } else if (is(u"particle")) {
    Particles p;
    if (!p.load(path)) return false;
    CheckRef(report, ImageStore, p.image.resource());
  } else if (is(u"water")) {
    WaterMaterial w;
    if (!w.load(path)) return false;
    CheckRef(report, ImageStore, w.colorMap.resource());
    CheckRef(report, ImageStore, w.normalMap.resource());
    CheckRef(report, ImageStore, w.reflectionMap.resource());
  } else if (is(u"txds")) {
    TextStyle t;
    if (!t.load(path)) return false;
    CheckRef(report, FontStore, t.font);
  } else if (is(u"gstl")) {
    GuiStyle s;
    if (!s.load(path)) return false;
    const ImageRef *images[4] = {&s.backImage, &s.borderImage, &s.cornerImage, &s.topImage};
    for (const ImageRef *i : images) CheckRef(report, ImageStore, i->resource());
  } else if (is(u"clothmesh")) {
    ClothMesh c;
    if (!c.load(path)) return false;
    CheckRef(report, SkeletonStore, c.skeleton);
    CheckRef(report, MaterialStore, c.material.resource());
  } else if (is(u"destruct")) {
    DestructibleMesh d;
    if (!d.load(path)) return false;
    for (Int i = d.pieces.count - 1; i >= 0; i--) CheckMesh(report, d.pieces[i].mesh);
  } else if (is(u"gobj")) {
    GuiObjSet set;
    if (!set.load(path)) return false;
    // Works on the loaded set, starting at its top-level objects; set stays alive until the walk
    // is over.
    CheckGuiObjects(report, set);
  } else if (IsGameAreaFile(path)) {
    if (!CheckGameArea(report, path)) return false;
  } else {
    return false;
  }
  return true;
}

// --- window ---

void VerifyPaths::build(DataBrowser *browser) {
  owner = browser;
  create(Rectangle(-0.8f, -0.6f, 0.8f, 0.6f), u"Verify Paths");
  closeButton().show();
  flags |= WIN_MOVABLE | WIN_RESIZABLE;
  progress.create(1);
  add(progress);
  button.create(u"Save Report");
  button.setCallback(
      [](Ptr user) {
        auto *w = static_cast<VerifyPaths *>(user);
        w->saveReport(ReportFolder() + u"Verify Paths Report.txt");
      },
      this);
  add(button);
  region.create();
  add(region);
  static ListColumn columns[1];
  // The list's rows are Invalid records, since showRows() hands it rows; the cast here depends on
  // that.
  columns[0].create([](CPtr r) { return static_cast<const Invalid *>(r)->text; }, -1, u"Path");
  list.create().setColumns(columns, 1, true);
  region.add(list);
  // Lays out the children with the current rectangle, now that all of them exist.
  setRect(rect);
  // Calls the base version on purpose: VerifyPaths::hide() would also reset a run that has not
  // begun.
  GuiObj::hide();
}

// Only sets up the run; the files are verified in slices by update(). Calling it during a run
// drops the results so far and begins again with the new paths.
void VerifyPaths::start(const Memc<Str> &paths) {
  files = paths;
  next = 0;
  running = true;
  rows.clear();
  list.clearData();
  show();
  moveToFront();
}

void VerifyPaths::addReport(const VerifyPathsReport &report) {
  // Files without problems add no rows, which lets update() read an empty rows as "nothing wrong
  // found".
  if (!report.problems.count) return;
  // One heading row for the file, then a row for each problem. Each reference is filled before the
  // next New(), so none is used after rows has grown.
  Invalid &h = rows.New();
  h.text = u"\"" + RemovePathPrefix(report.file, DataFolder().text()) + u"\" uses:";
  h.path = report.file;
  for (Int i = 0; i < report.problems.count; i++) {
    Invalid &r = rows.New();
    r.text = report.problems[i].text;
    r.path = report.problems[i].path;
  }
}

Str VerifyPaths::ReportFolder() {
  Str folder = SystemFolder(1);
  // Falls back to HOME when the system folder is unknown or not on the disk. If HOME is unset or
  // empty too, the result is empty and the report's name stands alone, relative to the current
  // folder.
  if (!folder.length() || !DiskExists(folder)) {
    folder.clear();
    CChar8 *home = std::getenv("HOME");
    if (home && *home) folder = Str(home);
  }
  // The caller appends the file name directly, so a folder that was found has to end with a
  // separator.
  if (folder.length()) folder.setTrailingSlash(true);
  return folder;
}

Bool VerifyPaths::saveReport(const Str &fileName) {
  // Writes to a neighbouring file first, so an existing report is not overwritten line by line and
  // is still whole if writing fails halfway.
  Str temp = fileName + u"@new";
  Bool ok = false;
  {
    TextFile f;
    if (f.openWrite(temp, TEXT_UTF16)) {
      for (Int i = 0; i < rows.count; i++) f.writeLine(rows[i].text);
      // The result of the flush decides whether the file counts as written. If it could not be
      // opened, ok stays false.
      ok = f.flush();
      f.close();
    }
  }
  // Runs after the block above has closed the temporary file, and is told through ok whether its
  // content is complete.
  ok = FileReplaceWritten(temp, fileName, ok);
  if (!ok) Gui.addMsgBox(u"Error", u"Can't write to \"" + fileName + u"\"");
  return ok;
}

void VerifyPaths::hide() {
  // Ends a run in progress. The remaining files and the collected rows are dropped, so an unsaved
  // report is gone once the window closes.
  running = false;
  next = 0;
  files.clear();
  rows.clear();
  list.clearData();
  progress.setValue(0.0f);
  ClosableWindow::hide();
}

void VerifyPaths::setRect(const Rectangle &r) {
  ClosableWindow::setRect(r);
  Vec2 s = clientSize();
  Flt w = s.x, h = s.y;
  // y runs from 0 at the top to -h at the bottom. With a client area of 1.6 x 1.2 the button
  // covers x 1.35 to 1.55 and y -1.15 to -1.10, the progress bar beside it ends at x 1.30, and the
  // region fills y -1.06 to -0.05 above them.
  button.setRect(Rectangle(w - 0.25f, 0.05f - h, w - 0.05f, 0.10f - h));
  progress.setRect(Rectangle(0.05f, 0.05f - h, w - 0.30f, 0.10f - h));
  region.setRect(Rectangle(0.05f, 0.14f - h, w - 0.05f, -0.05f));
}

Rectangle VerifyPaths::sizeLimits() const {
  // The setRect() margins take 0.35 of the width, so a client width of 0.4 still leaves the
  // progress bar 0.05.
  return Rectangle(0.4f, 0.4f, Display.extent.x * 4, Display.extent.y * 4);
}

void VerifyPaths::del() {
  files.del();
  rows.del();
  ClosableWindow::del();
}

void VerifyPaths::showRows() {
  list.setData(rows);
  region.setContentSize(nullptr);
}

void VerifyPaths::update(const GuiContext &c) {
  ClosableWindow::update(c);
  // Tested after the base update, so a window hidden during that call does no more work in this
  // frame.
  if (hidden) return;
  if (Gui.mouseFocus == &list && (Mouse.buttons[0] & BUTTON_PUSHED) && list.cursor >= 0) {
    if (Invalid *row = list(list.cursor)) {
      Str folder = PathFolder(row->path);
      // A heading row leads to the verified file, a problem row to the path it names. Relative
      // paths do nothing here, since the folder must be full and exist on the disk.
      if (IsFullPath(folder) && DiskExists(folder) && owner) owner->setPath(folder, PathFileName(row->path));
    }
  }
  if (!running) return;
  UInt start = Clock.msNow();
  for (;;) {
    // Tested before a file is taken, so a run started with no files ends on its first update. The
    // rows stay for viewing and saving; only the file list is cleared.
    if (next >= files.count) {
      running = false;
      files.clear();
      if (!rows.count) Gui.addMsgBox(u"Message", u"All Paths are OK!");
      break;
    }
    Str file = files[next++];
    VerifyPathsReport report;
    // A file of unknown kind or one that fails to load adds no row, and the run goes on to the
    // next.
    if (VerifyFilePaths(file, report)) addReport(report);
    // The time is checked after a file, so each update finishes at least one however slow it is.
    // At 100 ms a file, the fourth brings the total to 400 and ends the slice; the next update
    // continues from next.
    if (Clock.msNow() - start > 300) break;
  }
  // After 4 of 10 files this shows 0.4. A finished run has cleared files, so the test avoids a
  // division by zero and sets the bar back to 0.
  progress.setValue(files.count ? Flt(next) / files.count : 0.0f);
  showRows();
}

} // namespace Edit
} // namespace KV
