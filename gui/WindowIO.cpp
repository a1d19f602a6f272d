// The file dialog: building and layout, paths and titles, reading a folder, navigation, confirming
// and saving, rename, recycle, folder creation, the shell, and the per-frame keys and clicks.
#include "gui/WindowIO.h"

#include "graphics/Display.h"
#include "gui/Desktop.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "misc/App.h"
#include "misc/FileSystem.h"
#include "misc/System.h"
#include "misc/Text.h"

#include <cstddef>

namespace KV {

enum : Byte { SC_ESCAPE = 1, SC_BACKSPACE = 14, SC_F2 = 60, SC_DELETE = 211 };
enum : Int { VK_BACK = 8 };

static CChar *Lang(CChar *english, CChar *polish) { return LanguageText(english, LANG_POLISH, polish); }
static Bool Pushed(Byte scanCode) { return (Keyboard.keyState[scanCode] & KEY_PUSHED) != 0; }
static Bool ButtonPushed(Int b) { return (Mouse.buttons[b] & BUTTON_PUSHED) != 0; }
static Str Quoted(CChar *prefix, const Str &name) { return Str(prefix) + u"\"" + name + u"\""; }
static Bool IsSep(Char c) { return c == u'/' || c == u'\\'; }
// Folder strings keep this form, so paths are built by plain joining: "a\b" becomes "a/b/". An
// empty string stays empty, because refresh() reads an empty folder and subfolder as the list of
// drives.
static Str WithSlash(const Str &s) {
  Str r = ReplaceChar(s, u'\\', u'/');
  if (r.length() && !IsSep(r.lastChar())) r += u'/';
  return r;
}

// A variable rather than a function, so the program can put another opener in its place;
// doExplore() calls through it.
Bool (*WindowIOShellOpen)(const Str &path) = [](const Str &path) { return ShellOpen(path); };

// --- building and layout ---

WindowIO::~WindowIO() { del(); }

// These functions turn the callback's user pointer back into the dialog. It must have been stored
// as a WindowIO pointer, as create() does with this, because a cast from an untyped pointer makes
// no adjustment for base classes.
static void OnConfirm(Ptr p) { static_cast<WindowIO *>(p)->confirm(); }
static void OnCancel(Ptr p) { static_cast<WindowIO *>(p)->hide(); }
static void OnMakeFolder(Ptr p) { static_cast<WindowIO *>(p)->createDirectory(); }
static void OnRename(Ptr p) { static_cast<WindowIO *>(p)->doRename(); }
static void OnRecycle(Ptr p) { static_cast<WindowIO *>(p)->doRecycle(); }
static void OnExplore(Ptr p) { static_cast<WindowIO *>(p)->doExplore(); }
static void OnTitle(Ptr p) { static_cast<WindowIO *>(p)->updateTitle(); }
static void OnRecycleYes(Ptr p) { static_cast<WindowIO *>(p)->recycleConfirmed(); }
static void OnOverwriteYes(Ptr p) { static_cast<WindowIO *>(p)->finishSave(); }
static void OnRecycleNo(Ptr p) {
  WindowIO &w = *static_cast<WindowIO *>(p);
  w.recycleWindow.hide();
  // update() disabled the dialog while the question was showing, so it is enabled before its list
  // is activated.
  w.setDisabled(false);
  w.list.activate();
}
static void OnOverwriteNo(Ptr p) {
  WindowIO &w = *static_cast<WindowIO *>(p);
  w.overwriteWindow.hide();
  w.setDisabled(false);
  w.list.activate();
}

Str WindowIO::sizeText(CPtr record) {
  const File &f = *static_cast<const File *>(record);
  // Sizes are rounded up to whole kilobytes: 1 byte shows as 1 KB, 1025 bytes as 2 KB, and an
  // empty file as 0 KB. Drives and plain folders, types 1 and 2, show no size.
  if (f.type == 3) return LongToText((f.size + 1023) / 1024, -1, 3) + u" KB";
  if (f.type == 4) return Str(u"Unknown"); // the one text without a Polish form
  return Str();
}

// By the size in bytes: its text ("10 KB" before "2 KB") would not sort as the sizes do.
static Int CompareSize(CPtr a, CPtr b) {
  const Long x = static_cast<const WindowIO::File *>(a)->size, y = static_cast<const WindowIO::File *>(b)->size;
  // The sign is built from two comparisons, because a difference of two large sizes might not fit
  // into an Int.
  return Int(x > y) - Int(x < y);
}

// The two columns, made once; their titles follow the language at every create.
static ListColumn *Columns() {
  // The name column reads the Str straight from the record by its offset, so it depends on the
  // member's type; the size column calls sizeText() instead. Being static, the array is shared by
  // all dialogs.
  static ListColumn columns[2] = {
      {MEMBER_STR, Int(offsetof(WindowIO::File, name)), Int(sizeof(Str)), 0.5f, Str(u"Name")},
      {WindowIO::sizeText, 0.29f, Str(u"Size")}};
  columns[1].compare = CompareSize;
  columns[0].header.text = Lang(u"Name", u"Nazwa");
  columns[1].header.text = Lang(u"Size", u"Rozmiar");
  return columns;
}

// Builds a hidden yes/no window. It joins the desktop rather than the dialog, so it stays usable
// while the dialog is disabled. Positions inside it are relative to the client area: at a width of
// 1.0 the Yes button spans 0.11 to 0.39 and No 0.61 to 0.89.
static void Question(Window &w, Text &text, Button &yes, Button &no, CChar *question, void (*onYes)(Ptr),
                     void (*onNo)(Ptr), Ptr user) {
  w.create(Rectangle(-0.5f, -0.2f, 0.5f, 0.2f), Str());
  w.setLevel(1);
  w.hide();
  if (Gui.activeDesktop) Gui.activeDesktop->add(w);
  Flt cw = w.clientRect.width();
  text.create(Vec2(cw * 0.5f, -0.1f), Str(question));
  yes.create(Rectangle(cw * 0.25f - 0.14f, -0.285f, cw * 0.25f + 0.14f, -0.215f), Str(Lang(u"Yes", u"Tak")));
  yes.setCallback(onYes, user);
  no.create(Rectangle(cw * 0.75f - 0.14f, -0.285f, cw * 0.75f + 0.14f, -0.215f), Str(Lang(u"No", u"Nie")));
  no.setCallback(onNo, user);
  w.add(text);
  w.add(yes);
  w.add(no);
}

WindowIO &WindowIO::create(const Str &e, const Str &f, const Str &sub, Callback load, Callback save, Ptr u) {
  del();
  // Window::create() calls the virtual del(), which clears the dialog's own fields as well, so
  // extension, paths and callbacks are set after this point.
  Window::create(Str());
  hide();
  if (Gui.activeDesktop) Gui.activeDesktop->add(*this);
  // Shown before the first full layout, because setRect() gives no place to a hidden bar button.
  closeButton().show();
  flags |= WIN_RESIZABLE;
  region.create();
  add(region);
  nameLine.create(Str()).setCallback(OnTitle, this);
  nameLine.setDesc(Str(Lang(u"Name", u"Nazwa")));
  add(nameLine);
  // The table holds references to the member buttons, so one loop creates, labels and connects
  // them all. A null description leaves a button without one.
  struct {
    Button &b;
    CChar *en, *pl, *descEn, *descPl;
    void (*func)(Ptr);
  } buttons[] = {
      {ok, u"OK", u"OK", nullptr, nullptr, OnConfirm},
      {cancel, u"Cancel", u"Anuluj", nullptr, nullptr, OnCancel},
      {makeFolder, u"Create Directory", u"Utwórz Katalog", u"Create Directory using name specified above",
       u"Utwórz Katalog na podstawie podanej nazwy", OnMakeFolder},
      {rename, u"Rename", u"Zmień Nazwę", u"Rename (F2)", u"Zmień nazwę (F2)", OnRename},
      {recycle, u"Delete", u"Usuń", u"Move to Recycle Bin (Del)", u"Przenieś do kosza (Del)", OnRecycle},
      {explore, u"Explore", u"Eksploruj", u"Open in Windows Explorer (F4)", u"Otwórz w Eksploratorze Windows (F4)",
       OnExplore},
  };
  for (auto &b : buttons) {
    b.b.create(Str(Lang(b.en, b.pl))).setCallback(b.func, this);
    if (b.descEn) b.b.setDesc(Str(Lang(b.descEn, b.descPl)));
    add(b.b);
  }
  list.create();
  list.setColumns(Columns(), 2);
  list.groupOffset = 0;
  list.flags |= LIST_ZOOMABLE | LIST_GROUP;
  list.sortColumn[0] = 0;
  list.cursorMode = 2;
  list.zoomMin = 1 / 1.2f;
  list.zoomMax = 1.2f;
  region.add(list);

  renameWindow.create(Rectangle(-0.6f, -0.07f, 0.6f, 0.07f), Str());
  renameWindow.setLevel(1);
  renameWindow.hide();
  if (Gui.activeDesktop) Gui.activeDesktop->add(renameWindow);
  Flt rw = renameWindow.clientRect.width(), rh = renameWindow.clientRect.height();
  // The line fills the client area with a margin of 0.01. The window is 0.14 high and its bar
  // 0.055, so the client height is 0.085 and the line runs from -0.075 to -0.01.
  renameLine.create(Rectangle(0.01f, 0.01f - rh, rw - 0.01f, -0.01f), Str());
  renameWindow.add(renameLine);
  Question(recycleWindow, recycleText, recycleYes, recycleNo,
           Lang(u"Are you sure you wish to recycle selected item?",
                u"Czy jesteś pewien że chcesz przenieść\nwybrany element do kosza?"),
           OnRecycleYes, OnRecycleNo, this);
  Question(overwriteWindow, overwriteText, overwriteYes, overwriteNo,
           Lang(u"Are you sure you wish to overwrite selected item?", u"Czy jesteś pewien że chcesz nadpisać\nwybrany element?"),
           OnOverwriteYes, OnOverwriteNo, this);

  // The controls exist by now, so this call does the whole layout that setRect() skips while
  // region has no type.
  setRect(Rectangle(-0.65f, -0.64f, 0.65f, 0.64f));
  setExtension(e);
  setPaths(f, sub);
  loadCallback = load;
  saveCallback = save;
  user = u;
  return *this;
}

WindowIO &WindowIO::createFor(const Str &e, const Str &f, const Str &sub, Callback load, Callback save, Ptr u) {
  create(e, f, sub, load, save, u);
  return setCallbacks(load, save, u);
}

WindowIO &WindowIO::setCallbacks(Callback load, Callback save, Ptr u) {
  loadCallback = load;
  saveCallback = save;
  user = u;
  return *this;
}

void WindowIO::del() {
  ext.del();
  dotExt.del();
  folder.del();
  subFolder.del();
  targetPath.del();
  // The list lets go of its rows before the array that holds the records is emptied.
  list.clearData();
  files.clear();
  Window::del();
  renameWindow.del();
  recycleWindow.del();
  overwriteWindow.del();
  mode = 0;
  directoryMode = false;
  user = nullptr;
  loadCallback = saveCallback = nullptr;
  titleMode = 2;
  margin = 0.06f;
  lastCursor = -1;
  listRefreshed = false;
}

// The small windows are siblings on the desktop, not children, so they would stay on the screen if
// they were not hidden here.
void WindowIO::hide() {
  Window::hide();
  renameWindow.hide();
  recycleWindow.hide();
  overwriteWindow.hide();
}

void WindowIO::activate() {
  // The name is shown without its extension, which confirm() adds again: with "txt", "level.txt"
  // becomes "level".
  if (dotExt.length()) nameLine.setText(RemoveSuffix(nameLine.text, dotExt.text()));
  // The folder is read at every activation, so files that changed while another window was active
  // show up.
  refresh();
  GuiObj::activate();
}

Rectangle WindowIO::sizeLimits() const { return Rectangle(1.1f, 0.6f, 2 * Display.extent.x, 2 * Display.extent.y); }

void WindowIO::setRect(const Rectangle &r) {
  Window::setRect(r);
  if (!region.type) return; // Window::create lays out before the controls exist
  Flt W = clientRect.width(), H = clientRect.height();
  // Client coordinates start at the top left corner and y is negative downwards, so the bottom
  // line is -H + margin. The order of the calls below matters: nameLine is placed from the rect of
  // ok, and region from that of nameLine.
  Flt L = margin, R = W - margin, B = -H + margin, T = -margin;
  Flt top = T + 0.01f, bottom = top - 0.06f;
  rename.setRect(Rectangle(L, bottom, L + 0.31f, top));
  recycle.setRect(Rectangle((L + R) / 2 - 0.155f, bottom, (L + R) / 2 + 0.155f, top));
  explore.setRect(Rectangle(R - 0.31f, bottom, R, top));
  makeFolder.setRect(Rectangle(L, B, L + 0.42f, B + 0.06f));
  cancel.setRect(Rectangle(R - 0.3f, B, R, B + 0.07f));
  ok.setRect(Rectangle(R - 0.3f, B + 0.09f, R, B + 0.16f));
  nameLine.setRect(Rectangle(L, ok.rect.min.y, ok.rect.min.x - 0.05f, ok.rect.max.y));
  region.setRect(Rectangle(L, nameLine.rect.max.y + 0.04f, R, bottom - 0.03f));
  // The name column takes what the scroll bar and the size column leave, and never a negative
  // width.
  list.setColumnWidth(0, Max(0.0f, region.rect.width() - region.barWidth - list.columnWidth(1)));
}

WindowIO &WindowIO::setLevel(Int value) {
  Window::setLevel(value);
  // One level above the dialog, so the small windows stay in front of it.
  renameWindow.setLevel(value + 1);
  recycleWindow.setLevel(value + 1);
  overwriteWindow.setLevel(value + 1);
  return *this;
}

// --- paths and titles ---

WindowIO &WindowIO::setExtension(const Str &e) {
  // In directory mode an empty extension is ignored and the earlier one stays.
  if (directoryMode && !e.length()) return *this;
  ext = e;
  // The dot is part of the suffix test, so a file named "mytxt" does not pass for the extension
  // "txt".
  dotExt = e.length() ? Str(u".") + e : Str();
  return *this;
}

WindowIO &WindowIO::setPaths(const Str &f, const Str &sub) {
  // A relative folder is completed from the current folder. folder is the root of the dialog:
  // navigation changes subFolder and does not climb above folder. An empty folder sets no such
  // limit and starts at the drives.
  if (f.length()) folder = WithSlash(IsFullPath(f) ? f : CurrentFolder() + u"/" + f);
  else folder.clear();
  subFolder = WithSlash(sub);
  return *this;
}

Str WindowIO::pathOf(const Str &name) const { return IsFullPath(name) ? name : folder + subFolder + name; }

void WindowIO::updateTitle() {
  Str t;
  // When choosing a directory the title shows the path that would be picked, in the detail
  // titleMode asks for. Otherwise it names the action: saving "txt" in "maps/" with titleMode 1
  // gives "Save txt - maps/".
  if (mode == 2) {
    if (titleMode == 0) t = Lang(u"Select Directory", u"Wybierz Katalog");
    else if (IsFullPath(nameLine.text)) t = nameLine.text;
    else t = (titleMode == 1 ? subFolder : folder + subFolder) + nameLine.text;
  } else {
    t = Str(mode == 1 ? Lang(u"Save ", u"Zapisz ") : Lang(u"Load ", u"Wczytaj ")) + ext;
    if (titleMode == 1) t += Str(u" - ") + subFolder;
    else if (titleMode == 2) t += Str(u" - ") + folder + subFolder;
  }
  setTitle(t);
}

void WindowIO::openSave() {
  // Set first, because updateTitle() and the refresh() inside activate() both depend on the mode.
  mode = 1;
  updateTitle();
  activate();
}

void WindowIO::openLoad() {
  // An overwrite question left over from saving must not stay open, since its Yes button would
  // still run the save callback.
  overwriteWindow.hide();
  mode = 0;
  updateTitle();
  activate();
}

// --- reading a folder ---

void WindowIO::refresh() {
  files.clear();
  FileSearch fs;
  if (folder.length() || subFolder.length()) fs.restart(folder + subFolder);
  else fs.listDrives();
  while (fs.next()) {
    const Str &name = fs.name();
    Int t = fs.type();
    // This also drops the "." and ".." entries; going up is the work of goUp().
    if (t != FINFO_DRIVE && name.firstChar() == u'.') continue; // hidden here
    File f;
    if (t == FINFO_DRIVE) {
      if (fs.driveKind() != DRIVE_FIXED) continue;
      f.type = 1;
      f.name = name;
      // Without its slash a drive is named as goUp() names it: leaving "C:/" looks for "C:", and
      // selectByName() finds that row.
      if (f.name.length() > 1 && IsSep(f.name.lastChar())) f.name.dropLastChar(); // the root stays "/"
    } else if (t == FINFO_FOLDER) {
      // In directory mode a folder with the extension counts as an item to load or save, type 4,
      // and not as a folder to enter.
      f.type = directoryMode && dotExt.length() && TextEndsWith(name.text(), dotExt.text()) ? 4 : 2;
      f.name = name;
    } else {
      if (directoryMode || mode == 2) continue;
      if (ext.length() && !TextEndsWith(name.text(), dotExt.text())) continue;
      f.type = 3;
      f.size = fs.info().size;
      f.name = name;
    }
    files.New() = f;
  }
  list.setData(files);
  // The lit row is an index into the old list and would mark an unrelated entry in the new one.
  list.lit = -1;
  // Makes update() treat the row under the cursor as newly chosen even when its index is the same
  // as before.
  listRefreshed = true;
  updateTitle();
}

// --- navigation ---

void WindowIO::enterFolder(const Str &name) {
  // The name is used up before refresh() clears the file records, so it may belong to one of them.
  // From "maps/", entering "old" gives "maps/old/".
  subFolder += name;
  subFolder = WithSlash(subFolder);
  refresh();
  list.scrollTo(0, true);
}

void WindowIO::goUp() {
  // An empty subFolder has no separator at its end, so the dialog stops here and cannot leave its
  // root folder.
  if (!IsSep(subFolder.lastChar())) return;
  subFolder.dropLastChar();
  Int i = subFolder.length();
  while (i > 0 && !IsSep(subFolder.charAt(i - 1))) i--;
  // For "a/b/" the scan stops after "a/", left becomes "b" and subFolder "a/". The name is copied
  // before the cut, so that the folder just left can be selected in its parent.
  Str left = Str(subFolder.text() + i);
  subFolder.truncate(i);
  refresh();
  selectByName(left);
}

Bool WindowIO::selectByName(const Str &name) {
  for (Int row = 0; row < list.visibleCount; row++) {
    const File *f = list(row);
    // Letter case is ignored, and the first match wins. Without a match the cursor stays where it
    // is.
    if (f && EqualText(f->name.text(), name.text(), false)) {
      list.cursor = row;
      list.scrollTo(row, true);
      return true;
    }
  }
  return false;
}

// --- confirming and saving ---

void WindowIO::confirm() {
  if (mode == 2) {
    // The path is taken while the dialog still holds its fields, and the dialog is hidden before
    // the owner's callback runs.
    Str path = fullPath();
    hide();
    if (loadCallback) loadCallback(path, user);
    return;
  }
  if (!nameLine.text.length()) return;
  FileInfo fi;
  // A name that is a drive or folder is opened instead of confirmed, except in directory mode when
  // it carries the extension and so is an item itself.
  if (fi.get(nameLine.text) && (fi.type == FINFO_DRIVE || fi.type == FINFO_FOLDER) &&
      !(directoryMode && dotExt.length() && TextEndsWith(nameLine.text.text(), dotExt.text()))) {
    // The key and the click are used up here, so they do not act again on the newly read list.
    Keyboard.consume(KEY_ENTER);
    Mouse.consume(0);
    // Navigation stays below the root: with folder "C:/data/", typing "C:/data/maps" leads to the
    // subfolder "maps/", while a folder outside the root just clears the line.
    if (!folder.length() || PathStartsWith(nameLine.text.text(), folder.text())) {
      setPaths(folder, folder.length() ? RemovePathPrefix(nameLine.text, folder.text()) : nameLine.text);
      refresh();
      list.scrollTo(0, true);
    }
    nameLine.clear();
    return;
  }
  Keyboard.consume(KEY_ENTER);
  Str path = fullPath();
  // "level" becomes "level.txt", and a name that already ends in the extension is left as it is.
  if (ext.length() && !TextEndsWith(path.text(), dotExt.text())) path += dotExt;
  if (mode == 1) {
    trySave(path); // hides the dialog unless the overwrite question shows
    return;
  }
  // Hidden before the callback, which may clear the dialog.
  hide();
  if (loadCallback) loadCallback(path, user);
}

Bool WindowIO::trySave(const Str &path) {
  if (!saveCallback) return false;
  // Remembered in a member because the answer to the overwrite question arrives in a later frame,
  // through finishSave().
  targetPath = path;
  // The folder is created before the existence test, so the callback finds a place to write when
  // the typed path names a new folder.
  FolderCreate(PathFolder(path));
  if (!DiskExists(path)) {
    finishSave();
    // True means that the question is showing and the dialog stays open; here the save has already
    // run.
    return false;
  }
  overwriteWindow.setTitle(Quoted(Lang(u"Overwrite ", u"Nadpisz "), PathFileName(path)));
  overwriteWindow.activate();
  overwriteYes.activate();
  return true;
}

void WindowIO::finishSave() {
  // Copied to locals, because the callback may clear the dialog, and del() empties these members
  // while the path is still being read.
  Str path = targetPath;
  Callback save = saveCallback;
  Ptr u = user;
  overwriteWindow.hide();
  setDisabled(false);
  hide();
  if (save) save(path, u); // last: the owner may clear the dialog
}

// --- rename, recycle, folders, the shell ---

void WindowIO::doRename() {
  const File *f = list(list.cursor);
  // There may be no row at the cursor, and drives, type 1, cannot be renamed.
  if (!f || f->type == 1) return;
  // The old path is kept here until Enter is pressed in the rename window, when updateSmall()
  // moves it to the new name.
  targetPath = folder + subFolder + f->name;
  renameWindow.setTitle(Quoted(Lang(u"Rename ", u"Zmień nazwę "), f->name));
  renameWindow.activate();
  renameLine.setText(f->name);
  // Typing at once replaces the name and keeps its extension.
  renameLine.selectBeforeExtension();
  renameLine.activate();
}

void WindowIO::doRecycle() {
  const File *f = list(list.cursor);
  if (!f || f->type == 1) return;
  targetPath = folder + subFolder + f->name;
  recycleWindow.setTitle(Quoted(Lang(u"Move to Recycle Bin ", u"Przenieś do kosza "), f->name));
  recycleWindow.activate();
  recycleYes.activate();
}

void WindowIO::recycleConfirmed() {
  if (MoveToRecycleBin(targetPath, true)) {
    // When the move fails the name and the list stay as they were; the question closes either way.
    nameLine.clear();
    refresh();
  }
  closeSmall(recycleWindow);
}

void WindowIO::createDirectory() {
  if (!nameLine.text.length()) return;
  Str p = fullPath();
  // The && chain stops at the first failure, so a path that is not full or lies outside the root
  // never reaches FolderCreate(). On success the dialog enters the new folder.
  if (IsFullPath(p) && (!folder.length() || PathStartsWith(p.text(), folder.text())) && FolderCreate(p)) {
    setPaths(folder, folder.length() ? RemovePathPrefix(p, folder.text()) : p);
    refresh();
    nameLine.clear();
  }
}

Str WindowIO::exploreTarget() const { return folder.length() || subFolder.length() ? folder + subFolder : Str(); }

void WindowIO::doExplore() {
  Str t = exploreTarget();
  // At the list of drives the target is empty and nothing is opened.
  if (t.length()) WindowIOShellOpen(t);
}

// --- per frame ---

void WindowIO::closeSmall(Window &w) {
  // The order counts: the dialog is enabled again before its list is activated.
  w.hide();
  setDisabled(false);
  list.activate();
}

void WindowIO::updateSmall() {
  if (Gui.activeWindow == &renameWindow && !renameWindow.hidden) {
    if ((Keyboard.keyState[KEY_ENTER] & KEY_PUSHED) && renameLine.text.length()) {
      Keyboard.consume(KEY_ENTER);
      // A bare name stays in the current folder, while a full path moves the item to that place.
      Str to = pathOf(renameLine.text), newName = PathFileName(to);
      // Never onto another item: the move would replace a file of that name. A change of letter
      // case only is allowed when no other listed item has the new name exactly.
      Bool taken = DiskExists(to) && !EqualPath(to, targetPath);
      for (Int i = 0; !taken && i < files.count; i++)
        taken = EqualText(files[i].name.text(), newName.text(), true) &&
                !EqualText(files[i].name.text(), PathFileName(targetPath).text(), true);
      Bool moved = !taken && FileMove(targetPath, to);
      // Closing first: hiding the small window activates the dialog, which reads the folder.
      closeSmall(renameWindow);
      if (moved) {
        refresh();
        selectByName(newName);
      }
    } else if (Pushed(SC_ESCAPE) || ButtonPushed(2)) {
      // Used up, because update() tests the same key and button later in this frame and would
      // otherwise hide the dialog along with the small window.
      Keyboard.consume(SC_ESCAPE);
      Mouse.consume(2);
      closeSmall(renameWindow);
    }
    return;
  }
  for (Window *w : {&recycleWindow, &overwriteWindow})
    if (Gui.activeWindow == w && !w->hidden && (Pushed(SC_ESCAPE) || ButtonPushed(2))) {
      Keyboard.consume(SC_ESCAPE);
      Mouse.consume(2);
      closeSmall(*w);
    }
}

void WindowIO::update(const GuiContext &c) {
  Window::update(c);
  // Tested after Window::update(), since a button callback run in it may have hidden or cleared
  // the dialog.
  if (hidden || !type) return;
  updateSmall();
  // Follows from which small windows are visible, so the dialog is locked while one of them is
  // open, whoever opened it.
  setDisabled(!renameWindow.hidden || !recycleWindow.hidden || !overwriteWindow.hidden);
  // Worked out before the return for an inactive dialog, so a cursor change made meanwhile is used
  // up and does not overwrite the name line later.
  Bool moved = list.cursor != lastCursor || listRefreshed;
  lastCursor = list.cursor;
  listRefreshed = false;
  if (Gui.activeWindow != this || disabled) return;

  Bool enter = Pushed(KEY_ENTER);
  // Backspace goes up only while the list has the keyboard, because in the name line it edits the
  // text.
  if ((Gui.keyboardFocus == &list && Keyboard.currentKey == VK_BACK) ||
      (Gui.mouseFocus == &list && (ButtonPushed(1) || ButtonPushed(4)))) {
    Keyboard.consume(SC_BACKSPACE);
    Mouse.consume(1);
    Mouse.consume(4);
    if (mode == 2) nameLine.clear();
    goUp();
    lastCursor = list.cursor;
    return;
  }
  if (Pushed(SC_ESCAPE) || ButtonPushed(2)) {
    Keyboard.consume(SC_ESCAPE);
    Mouse.consume(2);
    hide();
    return;
  }
  if (Pushed(SC_F2)) {
    Keyboard.consume(SC_F2);
    doRename();
    return;
  }
  // In the name line Delete belongs to the text, so there it does not recycle the selected item.
  if (Pushed(SC_DELETE) && Gui.keyboardFocus != &nameLine) {
    Keyboard.consume(SC_DELETE);
    doRecycle();
    return;
  }
  if (Pushed(KEY_F4)) {
    Keyboard.consume(KEY_F4);
    doExplore();
    return;
  }
  const File *cur = list(list.cursor);
  Bool onList = Gui.mouseFocus == &list;
  if (mode == 2) {
    const File *f = cur;
    Bool go = false;
    // When choosing a directory a single click enters it. Enter on the list uses the cursor's row,
    // or the lit row when there is none.
    if (onList && ButtonPushed(0) && f) go = true;
    else if (Gui.keyboardFocus == &list && enter) {
      if (!f) f = list(list.lit);
      if (f) {
        Keyboard.consume(KEY_ENTER);
        go = true;
      }
    }
    if (go) {
      // Copied, because enterFolder() reads the folder again and the record behind f is gone after
      // that.
      Str name = f->name;
      nameLine.clear();
      enterFolder(name);
      // Enter that opened no row, such as in the name line, accepts the directory shown in the
      // title.
      lastCursor = list.cursor;
    } else if (Pushed(KEY_ENTER)) {
      confirm();
    }
    return;
  }
  // Done when the row changes and not in every frame, or typed text would be overwritten at once.
  // Drives and plain folders leave the name alone.
  if (moved && cur && (cur->type == 3 || (directoryMode && cur->type == 4))) nameLine.setText(cur->name);
  Bool dbl = onList && (Mouse.buttons[0] & BUTTON_DOUBLE);
  // Drives and plain folders are entered; files and directory items of type 4 go on to confirm()
  // below.
  if (cur && ((enter && Gui.keyboardFocus == &list) || dbl) && (cur->type == 1 || cur->type == 2)) {
    Keyboard.consume(KEY_ENTER);
    Mouse.consume(0);
    Str name = cur->name;
    enterFolder(name);
    lastCursor = list.cursor;
    return;
  }
  // Enter confirms from anywhere in the dialog, while a double click needs a row under the cursor.
  if (Pushed(KEY_ENTER) || (dbl && cur)) confirm();
}

} // namespace KV
