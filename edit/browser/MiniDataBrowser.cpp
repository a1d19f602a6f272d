// The Mini Data Browser (edit/browser/MiniDataBrowser.h): records, building, folders, elements,
// the frame, global object.
#include "edit/browser/MiniDataBrowser.h"

#include "edit/EditorFrame.h"
#include "edit/browser/BrowserFiles.h"
#include "edit/browser/OpenInEditor.h"
#include "graphics/Display.h"
#include "gui/Desktop.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "misc/Clock.h"
#include "misc/System.h"
#include "misc/Text.h"

namespace KV {
namespace Edit {

namespace {

// The byte offset is measured on a real static object, so it also works for records holding
// strings and images, where offsetof is not guaranteed. R must be default-constructible, and one
// probe lives on for each pair of record and member type. The list columns in build read record
// fields through these offsets.
template <class R, class M> Int OffsetIn(M R::*member) {
  static const R probe;
  return Int(reinterpret_cast<const Byte *>(&(probe.*member)) - reinterpret_cast<const Byte *>(&probe));
}

// Index of the Backspace key in Keyboard.keyState, which update reads by scan code here.
constexpr Byte SCAN_BACKSPACE = 14;

} // namespace

// --- records ---

Str MiniDataBrowser::Elm::fullPath() const { return JoinPath(folder, name); }

// An "obj" file belongs to MINI_OBJECTS and is kept out of MINI_MESHES, whatever kind
// FileKindByExt gives it. A tab outside the five cases, such as -1 when none is selected, lets
// every extension through.
Bool MiniDataBrowser::FilterPasses(Int tab, const Str &ext) {
  switch (tab) {
    case MINI_IMAGES: return FileKindByExt(ext) == FILE_KIND_IMAGE;
    case MINI_MATERIALS: return FileKindByExt(ext) == FILE_KIND_MATERIAL;
    case MINI_MESHES: return FileKindByExt(ext) == FILE_KIND_MESH && !EqualText(ext.text(), u"obj");
    case MINI_OBJECTS: return EqualText(ext.text(), u"obj");
    case MINI_PHYS_BODIES: return FileKindByExt(ext) == FILE_KIND_PHYS;
    default: return true;
  }
}

// --- building ---

MiniDataBrowser::~MiniDataBrowser() {
  // Both workers end before the members are destroyed.
  scanner.reset();
  thumbnails.stop();
}

// Only creates the controls and leaves the window hidden. No folder is read until the first show
// or setPath, which is what the listed flag records.
void MiniDataBrowser::build(Desktop &desk) {
  create(Rectangle(-0.5f, -0.5f, 0.5f, 0.6f), u"Mini Data Browser");
  closeButton().show();
  flags |= WIN_MOVABLE | WIN_RESIZABLE;
  desk.add(*this);
  pathLine.create(Str());
  add(pathLine);
  dirRegion.create();
  add(dirRegion);
  static ListColumn dirColumns[2] = {
      {MEMBER_IMAGE_REF, OffsetIn(&Dir::icon), Int(sizeof(ImageRef)), 0.05f, Str()},
      {MEMBER_STR, OffsetIn(&Dir::name), Int(sizeof(Str)), -1, Str(u"Folder")}};
  dirList.create().setColumns(dirColumns, 2, true);
  dirList.imageColumn = 0;
  dirRegion.add(dirList);
  static CChar8 *const names[MINI_FILTERS] = {"Images", "Materials", "Meshes", "Objects", "PhysBodies"};
  filterTabs.create(names, MINI_FILTERS);
  // A click on a tab and an edit of the filter line lead to the same refilter; neither starts a
  // new scan of the folder.
  filterTabs.setCallback([](Ptr u) { static_cast<MiniDataBrowser *>(u)->refreshElements(); }, this);
  add(filterTabs);
  filterLine.create(Str());
  filterLine.setCallback([](Ptr u) { static_cast<MiniDataBrowser *>(u)->refreshElements(); }, this);
  add(filterLine);
  elmRegion.create();
  add(elmRegion);
  static ListColumn elmColumns[2] = {
      {MEMBER_IMAGE_REF, OffsetIn(&Elm::icon), Int(sizeof(ImageRef)), 0.08f, Str()},
      {MEMBER_STR, OffsetIn(&Elm::name), Int(sizeof(Str)), -1, Str(u"File")}};
  elmList.create().setColumns(elmColumns, 2, true);
  elmList.imageColumn = 0;
  elmList.descOffset = OffsetIn(&Elm::desc);
  elmList.imageColorOffset = OffsetIn(&Elm::tint);
  elmList.flags |= LIST_ZOOMABLE;
  elmList.viewMode = 1; // the pictures in a flow
  elmList.iconBase = 0.12f;
  elmRegion.add(elmList);
  // The children get their places only from the setRect override, so it runs once more after all
  // of them exist.
  setRect(rect);
  GuiObj::hide();
}

// The first show, or the first after del, lists the data folder's root; later ones keep the folder
// that was left open.
void MiniDataBrowser::show() {
  if (!hidden) return;
  moveToFront();
  ClosableWindow::show();
  if (!listed) setPath(Str(), Str());
}

Rectangle MiniDataBrowser::sizeLimits() const {
  return Rectangle(0.4f, 0.7f, Display.extent.x * 4, Display.extent.y * 4);
}

// The y axis points up from the client's top, so positions below it are negative. The fixed rows
// end at -0.44 and the element list takes the rest: a client height of 1.1 gives it -1.08 to
// -0.45. At a height of 0.4 the bottom would be -0.38, above -0.45, so the top is set equal to it
// and the region gets no height instead of a negative one.
void MiniDataBrowser::setRect(const Rectangle &r) {
  ClosableWindow::setRect(r);
  Vec2 s = clientSize();
  Flt w = s.x, h = s.y;
  pathLine.setRect(Rectangle(0.02f, -0.07f, w - 0.02f, -0.02f));
  dirRegion.setRect(Rectangle(0.02f, -0.34f, w - 0.02f, -0.09f));
  filterTabs.setRect(Rectangle(0.02f, -0.39f, w - 0.02f, -0.35f));
  filterLine.setRect(Rectangle(0.02f, -0.44f, w - 0.02f, -0.40f));
  Flt bottom = 0.02f - h;
  elmRegion.setRect(Rectangle(0.02f, bottom, w - 0.02f, bottom < -0.45f ? -0.45f : bottom));
}

// The workers stop first, then the lists let go of the records, and only then are the records
// freed. Clearing listed makes the next show read the folder again.
void MiniDataBrowser::del() {
  scanner.reset();
  thumbnails.stop();
  elmList.clearData();
  dirList.clearData();
  elms.del();
  dirs.del();
  listed = false;
  path.clear();
  fullPath.clear();
  ClosableWindow::del();
}

// --- folders ---

void MiniDataBrowser::setPath(const Str &folder, const Str &selectName) {
  // Asking for the folder already shown skips the reload and only moves the scroll and selection.
  // The listed test is needed because the empty path is a valid folder, and also the initial value
  // of path.
  if (!listed || ComparePath(folder, path) != 0) {
    path = folder;
    pathLine.setText(folder, true);
    fullPath = IsFullPath(folder) ? folder : DataFolder() + folder;
    listed = true;
    // The list is detached before its records are cleared, so that it does not point at freed
    // rows; elmList and elms follow the same order below.
    dirList.clearData();
    dirs.clear();
    if (fullPath.length())
      for (FileSearch s(fullPath); s.next();)
        if (s.type() == FINFO_FOLDER) {
          Dir &d = dirs.add();
          d.icon = FileTypeIcon(BROWSER_FOLDER);
          d.name = s.name();
        }
    dirList.setData(dirs);
    // Requests carry element indexes of the old folder, so the waiting ones are dropped. One
    // already finished may still arrive and is rejected by the path test in applyThumbnails.
    thumbnails.clearRequests();
    if (!scanner) scanner = std::make_unique<FolderScanner>();
    // The folder list is read at once, while the files below it come from the scanner and reach
    // elms through takeResults in later frames.
    if (fullPath.length()) scanner->scan(fullPath);
    else scanner->clear();
    elmList.clearData();
    elms.clear();
    elmVisible.clear();
  }
  dirList.scrollTo(0, true);
  if (!selectName.length()) return;
  for (Int row = 0; row < dirList.visibleCount; row++) {
    Dir *d = dirList(row);
    if (!d || !EqualText(d->name.text(), selectName.text())) continue;
    dirList.cursor = row; // the cursor is a visible row
    // Scrolling first to a row below and then to one above brings the neighbours of the selected
    // row into view. With 12 rows and row 10 the targets are 11, clamped from 14, and then 6.
    dirList.scrollTo(row + 4 < dirList.visibleCount - 1 ? row + 4 : dirList.visibleCount - 1, true);
    dirList.scrollTo(row >= 5 ? row - 4 : 0, true);
    break;
  }
}

// The trailing slash goes first, or the name to select would be empty: "a/b/" becomes "a/b", which
// lists "a" and selects "b".
void MiniDataBrowser::goUp() {
  Str p = path;
  p.setTrailingSlash(false);
  setPath(PathFolder(p), PathFileName(p));
}

// Accepts a drop only over the path line and returns false otherwise, leaving it to other takers.
// A file opens its folder; anything else, even a path that cannot be read, is taken as a folder.
Bool MiniDataBrowser::drop(const Str &dropped) {
  if (hidden || Gui.mouseOver != &pathLine) return false;
  FileInfo info;
  if (info.get(dropped) && info.type == FINFO_FILE) setPath(PathFolder(dropped), PathFileName(dropped));
  else setPath(dropped, Str());
  return true;
}

// --- elements ---

void MiniDataBrowser::refreshElements() {
  thumbnails.clearRequests();
  // clearRequests dropped what was waiting, so the flags are reset as well; otherwise those
  // elements would never be asked for again.
  for (Int i = 0; i < elms.count(); i++) elms.elm(i).thumbRequested = false;
  elmVisible.assign(size_t(elms.count()), 1);
  Int tab = filterTabs.selected;
  const Str &text = filterLine.text;
  if (tab >= 0 || text.length())
    for (Int i = 0; i < elms.count(); i++) {
      const Elm &e = elms.elm(i);
      // The name alone or the folder alone must hold all the words. For "big rock", a file
      // "rock.mesh" in the folder "big" does not pass.
      Bool words = !text.length() || ContainsAllWords(e.name.text(), text.text()) ||
                   ContainsAllWords(e.relFolder.text(), text.text());
      elmVisible[size_t(i)] = Byte(words && FilterPasses(tab, e.ext));
    }
  elmList.setData(elms, elmVisible.data());
}

void MiniDataBrowser::takeResults() {
  Memc<FolderScanner::Item> items;
  if (!scanner || !scanner->takeResults(items)) return;
  // After a batch the next look waits 0.15 seconds, which limits how often the whole list is
  // refiltered during a long scan. When nothing was ready the timer stays at or below zero and
  // update looks again in the next frame.
  scanTimer = 0.15f;
  for (Int i = 0; i < items.count; i++) {
    const FolderScanner::Item &it = items[i];
    if (it.info.type != FINFO_FILE) continue;
    Elm &e = elms.add();
    e.name = PathFileName(it.path);
    e.folder = PathFolder(it.path);
    e.relFolder = RemovePathPrefix(e.folder, DataFolder().text());
    e.ext = ToLowerText(PathExtension(e.name));
    e.desc = e.fullPath() + u"\nPress and hold LMB to drag and drop\nPress 2xLMB to open\nPress Ctrl+MouseWheel to zoom";
    e.type = FINFO_FILE;
    // Files without a picture of their own get the plain file icon and count as ready, so
    // requestThumbnails passes them over.
    if (!ThumbnailQueue::WantsPicture(e.ext)) {
      e.icon = FileTypeIcon(BROWSER_FILE);
      e.ready = true;
    }
  }
  refreshElements();
}

// Asks for at most 32 pictures a call and only for elements that pass the filter. With 100
// waiting, four frames ask for 32, 32, 32 and 4.
void MiniDataBrowser::requestThumbnails() {
  Int asked = 0;
  for (Int i = 0; i < elms.count() && asked < 32; i++) {
    Elm &e = elms.elm(i);
    if (e.ready || e.thumbRequested || (size_t(i) < elmVisible.size() && !elmVisible[size_t(i)])) continue;
    e.thumbRequested = true;
    thumbnails.request(i, e.fullPath());
    asked++;
  }
}

void MiniDataBrowser::applyThumbnails() {
  Memc<ThumbnailRecord *> done;
  thumbnails.takeFinished(done);
  for (Int i = 0; i < done.count; i++) {
    ThumbnailRecord &r = *done[i];
    // The index was taken when the request was made, and the folder may have changed since. Both
    // the range and the full path must match, or the picture would land on another file.
    if (r.element < 0 || r.element >= elms.count()) continue;
    Elm &e = elms.elm(r.element);
    if (e.ready || ComparePath(r.path, e.fullPath()) != 0) continue;
    e.ready = true;
    e.value = r.value;
    e.tint = r.tint;
    if (r.image) {
      // The pixels are swapped in, not copied, and the icon then refers to the element's own
      // image, so it stays valid after the record is freed.
      Image::swap(e.image, *r.image);
      e.icon = ImageRef::Of(&e.image);
    } else {
      e.image.del();
      e.icon = r.imageRef;
    }
  }
  // Frees all the records taken, including those skipped in the loop.
  FreeThumbnails(done);
}

// --- the frame ---

void MiniDataBrowser::update(const GuiContext &c) {
  ClosableWindow::update(c);
  // The base update may have closed the window, so the test comes after it. While hidden, scanner
  // results and finished thumbnails simply wait.
  if (hidden) return;
  Bool enter = Gui.keyboardFocus == &dirList && (Keyboard.keyState[KEY_ENTER] & KEY_PUSHED);
  if ((Gui.mouseFocus == &dirList && (Mouse.buttons[0] & BUTTON_PUSHED)) || enter) {
    if (dirList.cursor >= 0 && dirList.cursor < dirList.visibleCount) {
      // The name is copied because setPath clears the record it comes from.
      Str name = dirList(dirList.cursor)->name;
      setPath(path.length() ? JoinPath(path, name) : name, Str());
    }
  } else if ((Gui.mouseFocus == &dirList && ((Mouse.buttons[1] & BUTTON_PUSHED) || (Mouse.buttons[4] & BUTTON_PUSHED))) ||
             (Gui.keyboardFocus == &dirList && (Keyboard.keyState[SCAN_BACKSPACE] & KEY_PUSHED))) {
    goUp();
  }
  if (Gui.mouseFocus == &elmList && elmList.cursor >= 0 && elmList.cursor < elmList.visibleCount) {
    const Elm &e = *elmList(elmList.cursor); // the cursor is a visible row
    // The double click is tested first, so a press that carries both flags opens the file and
    // starts no drag.
    if (Mouse.buttons[0] & BUTTON_DOUBLE) OpenInEditor(e.fullPath(), true);
    else if (Mouse.buttons[0] & BUTTON_PUSHED) Gui.startDrag(e.fullPath());
  }
  scanTimer -= Clock.delta;
  if (scanTimer <= 0) takeResults();
  requestThumbnails();
  applyThumbnails();
}

// --- global object ---

MiniDataBrowser MiniDataBrowserObj;

void InstallMiniDataBrowser() {
  FrameCalls.miniBrowserDrop = [](const Str &path) { return MiniDataBrowserObj.drop(path); };
}

} // namespace Edit
} // namespace KV
