// The file dialog driven through the input layer on a temporary tree: what it lists, typed names
// and the extension, saving (the overwrite question, missing folders), typed folders, going up,
// rename (never onto another item), the trash, folder creation, F4, sizes, titles and the Polish
// texts; and a file row of Property browsing through it.
#include "gui/WindowIO.h"
#include "gui/Property.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "misc/System.h"

#include "GuiFixture.h"
#include "TestUtil.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace KV {
namespace {

using Test::S;
using Test::U;
namespace fs = std::filesystem;

// At namespace scope because the callbacks are plain functions that ignore their pointer argument.
// SetUp clears them, so one test's results do not reach the next.
Str Loaded, Saved;
Int Loads = 0, Saves = 0;
void OnLoad(const Str &path, Ptr) {
  Loaded = path;
  // The count tells a second call with the same path from no call at all.
  Loads++;
}
void OnSave(const Str &path, Ptr) {
  Saved = path;
  Saves++;
}
std::vector<Str> Opened;

// screenPos() is the upper left corner and y grows upwards, so half the width is added and half
// the height subtracted.
Vec2 Middle(const GuiObj &o) { return o.screenPos() + Vec2(o.rect.width() / 2, -o.rect.height() / 2); }

// Makes the parent folders first, since opening a stream does not create them. An existing file is
// replaced.
void Write(const std::string &path, size_t bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// Besides the dialog it holds the old values of two globals that the tests change, the shell hook
// and the language, so that TearDown can put them back.
class FileDialog : public GuiInput {
 protected:
  KV::Test::TempDir dir{"kv_dlg"};
  std::string root; // dir with a trailing '/'
  WindowIO dlg;
  Bool (*savedOpen)(const Str &) = nullptr;
  Int savedLanguage = 0;

  void SetUp() override {
    GuiInput::SetUp();
    root = dir.path + "/";
    // One file that matches "mesh", one that does not, a hidden file and a hidden folder holding
    // matching files, and a plain sub-folder. The size 1025 is one byte over a kilobyte and later
    // tells this file from others.
    Write(dir / "a.mesh", 1025);
    Write(dir / "b.txt", 3);
    Write(dir / ".hidden.mesh", 1);
    Write(dir / ".secret/x.mesh", 1);
    Write(dir / "sub/c.mesh", 10);
    Loaded = Saved = Str();
    Loads = Saves = 0;
    Opened.clear();
    savedOpen = WindowIOShellOpen;
    // The hook is a plain function pointer, so the lambda can capture nothing and writes to
    // Opened. Pressing F4 in a test therefore opens no program.
    WindowIOShellOpen = [](const Str &p) {
      Opened.push_back(p);
      return true;
    };
    savedLanguage = App.language;
  }
  void TearDown() override {
    // The dialog goes first, while the replaced hook and language are still in force.
    dlg.del();
    WindowIOShellOpen = savedOpen;
    App.language = savedLanguage;
    GuiInput::TearDown();
  }
  // Mode 1 opens for saving and any other value for loading. Choosing a folder has no way through
  // here; tests of mode 2 set it themselves. Two frames pass before a test sends input.
  void open(Int mode = 0, const char *ext = "mesh") {
    dlg.create(Str(ext), S(dir.path), Str(), OnLoad, OnSave, nullptr);
    if (mode == 1) dlg.openSave();
    else dlg.openLoad();
    frames(2);
  }
  static void tap(SDL_Scancode code) {
    key(code, true);
    frame();
    key(code, false);
    frame();
  }
  static void type(const char *utf8) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
    push(e);
    frame();
  }
  // Focuses the line and empties it, then types through a text event rather than calling
  // setText(). The name goes in one event, so it must fit that event's buffer.
  void typeName(const char *text) {
    dlg.nameLine.activate();
    dlg.nameLine.clear(true);
    type(text);
  }
  // Names in the order shown, so the tests check sorting and grouping together with the contents.
  std::vector<std::u16string> rows() const {
    std::vector<std::u16string> out;
    for (Int r = 0; r < dlg.list.visibleCount; r++) out.push_back(U(dlg.list(r)->name));
    return out;
  }
  // The list focused with its cursor on the named row.
  void pick(const char16_t *name) { pickIn(dlg, name); }
  // Keys go to the object with the focus, so the list is activated before the row is chosen. The
  // frame lets the new cursor reach the name line. Static, with the dialog as an argument, because
  // a Property row brings a dialog of its own.
  static void pickIn(WindowIO &d, const char16_t *name) {
    d.list.activate();
    ASSERT_TRUE(d.selectByName(Str(name)));
    frame();
  }
};

TEST_F(FileDialog, ListsFoldersAndMatchingFilesButNothingHidden) {
  open();
  EXPECT_EQ(rows(), (std::vector<std::u16string>{u"sub", u"a.mesh"})) << "folders first, then files";
  // The row types used in these tests: 1 is a drive, 2 a folder, 3 a file and 4 a folder treated
  // as a file.
  EXPECT_EQ(dlg.list(0)->type, 2);
  EXPECT_EQ(dlg.list(1)->type, 3);
  EXPECT_EQ(dlg.list(1)->size, 1025);
  EXPECT_EQ(U(dlg.folder), S(root).text());
  // An empty extension lets b.txt in, but names that begin with a dot stay out.
  dlg.setExtension(Str());
  dlg.refresh();
  EXPECT_EQ(rows(), (std::vector<std::u16string>{u"sub", u"a.mesh", u"b.txt"}));
  dlg.mode = 2;
  dlg.refresh();
  EXPECT_EQ(rows(), (std::vector<std::u16string>{u"sub"})) << "choosing a folder lists no files";
  dlg.mode = 0;
  // In this mode folders with the extension take the place of files: pack.mesh is listed though it
  // is a folder, while the real file a.mesh is not.
  dlg.directoryMode = true;
  Write(dir / "pack.mesh/inner", 1);
  dlg.setExtension(Str(u"mesh"));
  dlg.refresh();
  EXPECT_EQ(rows(), (std::vector<std::u16string>{u"sub", u"pack.mesh"}));
  EXPECT_EQ(dlg.list(1)->type, 4);
}

TEST_F(FileDialog, SizesInWholeKilobytesRoundedUp) {
  struct Case {
    Int type;
    Long size;
    const char16_t *text;
  } cases[] = {{3, 0, u"0 KB"},     {3, 1, u"1 KB"},          {3, 1024, u"1 KB"},
               {3, 1025, u"2 KB"},  {3, 1234567LL * 1024, u"1 234 567 KB"},
               {4, 0, u"Unknown"},  {2, 5000, u""},           {1, 0, u""}};
  for (const Case &c : cases) {
    WindowIO::File f;
    f.type = c.type;
    f.size = c.size;
    EXPECT_EQ(U(WindowIO::sizeText(&f)), c.text) << c.type << " " << c.size;
  }
}

TEST_F(FileDialog, TheSizeColumnSortsBySize) {
  // Their texts sort "1 KB", "10 KB", "2 KB", "98 KB".
  const std::pair<const char *, size_t> files[] = {{"k10.raw", 10 * 1024}, {"k2.raw", 2 * 1024},
                                                   {"k98.raw", 98 * 1024}, {"k1.raw", 1024}};
  // A folder of their own keeps the other files of the fixture out of the list.
  for (const auto &f : files) Write(dir / (std::string("sizes/") + f.first), f.second);
  dlg.create(Str(u"raw"), S(dir / "sizes"), Str(), OnLoad, OnSave, nullptr);
  dlg.openLoad();
  frames(2);
  // Column 1 is the size. The order 0 sorts upwards and -1 downwards; sorting by the shown texts
  // would put k10 before k2.
  dlg.list.sortBy(1, 0);
  EXPECT_EQ(rows(), (std::vector<std::u16string>{u"k1.raw", u"k2.raw", u"k10.raw", u"k98.raw"}));
  dlg.list.sortBy(1, -1);
  EXPECT_EQ(rows(), (std::vector<std::u16string>{u"k98.raw", u"k10.raw", u"k2.raw", u"k1.raw"}));
}

TEST_F(FileDialog, TypedNamesGetTheExtensionOnce) {
  open();
  typeName("box");
  tap(SDL_SCANCODE_RETURN);
  EXPECT_EQ(Loads, 1);
  // There is no box.mesh in the tree: loading hands over the path without asking that the file
  // exist.
  EXPECT_EQ(U(Loaded), S(root + "box.mesh").text());
  EXPECT_TRUE(dlg.hidden);
  dlg.openLoad();
  frame();
  // The extension is recognised without regard to case, and the name is passed on as typed.
  typeName("box.MESH");
  tap(SDL_SCANCODE_RETURN);
  EXPECT_EQ(U(Loaded), S(root + "box.MESH").text()) << "no second extension";
  // Opening again strips the extension from the name line.
  dlg.nameLine.setText(Str(u"box.mesh"));
  dlg.openLoad();
  EXPECT_EQ(U(dlg.nameLine.text), u"box");
}

TEST_F(FileDialog, SavingOverAFileAsksAndNoReturnsToTheList) {
  open(1);
  // Three ways to refuse, the No button, Escape and the middle mouse button, must end alike. The
  // same dialog is used for all of them, so each pass also shows that the one before left it
  // usable.
  for (Int way = 0; way < 3; way++) {
    typeName("a");
    tap(SDL_SCANCODE_RETURN);
    ASSERT_FALSE(dlg.overwriteWindow.hidden) << way;
    EXPECT_EQ(U(dlg.overwriteWindow.title), u"Overwrite \"a.mesh\"");
    // The dialog is disabled while the question is open, so input cannot change the name being
    // asked about.
    EXPECT_TRUE(dlg.disabled);
    EXPECT_EQ(Saves, 0);
    if (way == 0) {
      click(Middle(dlg.overwriteNo));
    } else if (way == 1) {
      tap(SDL_SCANCODE_ESCAPE);
    } else {
      button(SDL_BUTTON_MIDDLE, true);
      frame();
      button(SDL_BUTTON_MIDDLE, false);
      frame();
    }
    frame();
    EXPECT_TRUE(dlg.overwriteWindow.hidden) << way;
    EXPECT_FALSE(dlg.disabled) << way;
    EXPECT_FALSE(dlg.hidden) << way;
    // The focus returns to the list, not to the name line, so typeName() has to activate that line
    // again on the next pass.
    EXPECT_EQ(Gui.keyboardFocus, &dlg.list) << way;
    EXPECT_EQ(Saves, 0);
  }
  // The fourth time the question is answered with Yes, and only then is the callback made, once.
  typeName("a");
  tap(SDL_SCANCODE_RETURN);
  tap(SDL_SCANCODE_RETURN); // Yes has the focus
  frame();
  EXPECT_EQ(Saves, 1);
  EXPECT_EQ(U(Saved), S(root + "a.mesh").text());
  EXPECT_TRUE(dlg.hidden);
  EXPECT_TRUE(dlg.overwriteWindow.hidden);
}

TEST_F(FileDialog, SavingIntoAMissingFolderMakesItWithoutAsking) {
  open(1);
  // The name brings two folders that do not exist. Both are made, and since no file can be there
  // yet, no question is asked.
  typeName("new/deeper/box");
  tap(SDL_SCANCODE_RETURN);
  EXPECT_EQ(Saves, 1);
  EXPECT_EQ(U(Saved), S(root + "new/deeper/box.mesh").text());
  EXPECT_TRUE(fs::is_directory(dir / "new/deeper"));
  EXPECT_TRUE(dlg.overwriteWindow.hidden);
  EXPECT_TRUE(dlg.hidden);
}

TEST_F(FileDialog, ATypedFolderIsOpenedInstead) {
  open();
  // A full path that lies inside the base folder: it is turned into "sub/" relative to the base,
  // and the folder is entered instead of being handed to the callback.
  typeName((dir / "sub").c_str());
  tap(SDL_SCANCODE_RETURN);
  EXPECT_EQ(Loads, 0);
  EXPECT_FALSE(dlg.hidden);
  EXPECT_EQ(U(dlg.subFolder), u"sub/");
  EXPECT_EQ(U(dlg.nameLine.text), u"");
  EXPECT_EQ(rows(), (std::vector<std::u16string>{u"c.mesh"}));
  // Outside the base folder: only the name line is cleared.
  typeName("/tmp");
  tap(SDL_SCANCODE_RETURN);
  EXPECT_EQ(U(dlg.subFolder), u"sub/");
  EXPECT_EQ(U(dlg.nameLine.text), u"");
}

TEST_F(FileDialog, EnterOpensAFolderAndBackspaceStopsAtTheBase) {
  open();
  pick(u"sub");
  tap(SDL_SCANCODE_RETURN);
  EXPECT_EQ(U(dlg.subFolder), u"sub/");
  EXPECT_EQ(Loads, 0);
  pick(u"c.mesh");
  EXPECT_EQ(U(dlg.nameLine.text), u"c.mesh") << "a file under the cursor fills the name line";
  // With the list focused Backspace leaves the folder, and the cursor lands on the folder just
  // left, so Enter would go back in.
  tap(SDL_SCANCODE_BACKSPACE);
  EXPECT_EQ(U(dlg.subFolder), u"");
  ASSERT_GE(dlg.list.cursor, 0);
  EXPECT_EQ(U(dlg.list(dlg.list.cursor)->name), u"sub") << "the folder just left";
  // Already at the base folder, so this press must change nothing.
  tap(SDL_SCANCODE_BACKSPACE);
  EXPECT_EQ(U(dlg.subFolder), u"");
  EXPECT_EQ(U(dlg.folder), S(root).text());
  // The right button over the list goes up too.
  dlg.enterFolder(Str(u"sub"));
  hover(Middle(dlg.region));
  button(SDL_BUTTON_RIGHT, true);
  frame();
  button(SDL_BUTTON_RIGHT, false);
  frame();
  EXPECT_EQ(U(dlg.subFolder), u"");
  // Backspace in the name line edits it.
  typeName("ab");
  // The same key now edits, because the focus is in the name line; one letter goes and the folder
  // stays.
  tap(SDL_SCANCODE_BACKSPACE);
  EXPECT_EQ(U(dlg.nameLine.text), u"a");
}

TEST_F(FileDialog, WithoutFoldersTheRootDriveIsListed) {
  // With an empty base folder the list starts above the file system, with the root "/" as its one
  // drive.
  dlg.create(Str(u"mesh"), Str(), Str(), OnLoad, OnSave, nullptr);
  dlg.openLoad();
  frames(2);
  EXPECT_EQ(rows(), (std::vector<std::u16string>{u"/"}));
  EXPECT_EQ(dlg.list(0)->type, 1);
  pick(u"/");
  tap(SDL_SCANCODE_F2);
  EXPECT_TRUE(dlg.renameWindow.hidden) << "a drive is not renamed";
  tap(SDL_SCANCODE_DELETE);
  EXPECT_TRUE(dlg.recycleWindow.hidden);
  // There is nothing above the drives, and F4 has no folder to open.
  tap(SDL_SCANCODE_BACKSPACE);
  EXPECT_EQ(U(dlg.subFolder), u"");
  tap(SDL_SCANCODE_F4);
  EXPECT_TRUE(Opened.empty());
  tap(SDL_SCANCODE_RETURN);
  EXPECT_EQ(U(dlg.subFolder), u"/");
  // The cursor has to be on a row inside "/". As no base folder stops it, Backspace then leads
  // back to the list of drives.
  EXPECT_TRUE(dlg.selectByName(Str(u"tmp")));
  tap(SDL_SCANCODE_BACKSPACE);
  EXPECT_EQ(U(dlg.subFolder), u"");
}

TEST_F(FileDialog, RenameNeverReplacesAnotherItem) {
  // Seven bytes against the 1025 of a.mesh, so the sizes show which file is which after a refused
  // rename.
  Write(dir / "b.mesh", 7);
  open();
  pick(u"a.mesh");
  tap(SDL_SCANCODE_F2);
  ASSERT_FALSE(dlg.renameWindow.hidden);
  EXPECT_EQ(U(dlg.renameWindow.title), u"Rename \"a.mesh\"");
  EXPECT_EQ(U(dlg.renameLine.text), u"a.mesh");
  EXPECT_TRUE(dlg.disabled);
  type("z"); // replaces the selected part before the extension
  EXPECT_EQ(U(dlg.renameLine.text), u"z.mesh");
  tap(SDL_SCANCODE_RETURN);
  EXPECT_TRUE(dlg.renameWindow.hidden);
  EXPECT_FALSE(dlg.disabled);
  EXPECT_TRUE(fs::exists(dir / "z.mesh"));
  EXPECT_FALSE(fs::exists(dir / "a.mesh"));
  // The list is read again after the rename, and the cursor follows the file to its new name.
  ASSERT_GE(dlg.list.cursor, 0);
  EXPECT_EQ(U(dlg.list(dlg.list.cursor)->name), u"z.mesh");
  // Onto an existing name: refused, both files kept.
  pick(u"z.mesh");
  tap(SDL_SCANCODE_F2);
  dlg.renameLine.setText(Str(u"b.mesh"), true);
  tap(SDL_SCANCODE_RETURN);
  EXPECT_TRUE(dlg.renameWindow.hidden);
  // Had the rename gone through, b.mesh would hold 1025 bytes and z.mesh would be gone.
  EXPECT_EQ(fs::file_size(dir / "z.mesh"), 1025u);
  EXPECT_EQ(fs::file_size(dir / "b.mesh"), 7u);
  // Escape closes without renaming.
  pick(u"b.mesh");
  tap(SDL_SCANCODE_F2);
  // The line has been changed by the time Escape is pressed, so the file keeps its name because
  // the edit is dropped, not because there was none.
  type("q");
  tap(SDL_SCANCODE_ESCAPE);
  EXPECT_TRUE(dlg.renameWindow.hidden);
  EXPECT_FALSE(dlg.hidden);
  EXPECT_TRUE(fs::exists(dir / "b.mesh"));
  EXPECT_EQ(Gui.keyboardFocus, &dlg.list);
}

TEST_F(FileDialog, DelRecyclesButEditsTheNameLine) {
  const char *old = std::getenv("XDG_DATA_HOME");
  // A copy is kept, because the pointer from getenv() may no longer hold after setenv().
  std::string saved = old ? old : "";
  KV::Test::TempDir data("kv_dlg_xdg");
  // The trash is looked up under this folder, so the deleted file lands in a temporary one and not
  // in the user's own trash.
  setenv("XDG_DATA_HOME", data.path.c_str(), 1);
  open();
  typeName("ab");
  // The cursor moves between "a" and "b", so Delete takes the "b".
  tap(SDL_SCANCODE_LEFT);
  tap(SDL_SCANCODE_DELETE);
  EXPECT_EQ(U(dlg.nameLine.text), u"a");
  EXPECT_TRUE(dlg.recycleWindow.hidden) << "Del in the name line edits the text";
  pick(u"a.mesh");
  tap(SDL_SCANCODE_DELETE);
  ASSERT_FALSE(dlg.recycleWindow.hidden);
  EXPECT_EQ(U(dlg.recycleWindow.title), u"Move to Recycle Bin \"a.mesh\"");
  // Escape answers No: the question closes and the file stays. The second round then confirms with
  // a click.
  tap(SDL_SCANCODE_ESCAPE);
  EXPECT_TRUE(dlg.recycleWindow.hidden);
  EXPECT_TRUE(fs::exists(dir / "a.mesh"));
  pick(u"a.mesh");
  tap(SDL_SCANCODE_DELETE);
  click(Middle(dlg.recycleYes));
  frame();
  EXPECT_TRUE(dlg.recycleWindow.hidden);
  EXPECT_FALSE(fs::exists(dir / "a.mesh"));
  // The file is moved, not erased, and keeps its name in the trash.
  EXPECT_TRUE(fs::exists(data / "Trash/files/a.mesh"));
  EXPECT_EQ(rows(), (std::vector<std::u16string>{u"sub"}));
  EXPECT_EQ(U(dlg.nameLine.text), u"");
  // A variable that was not set before is removed again, as an empty value is not the same as
  // none.
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}

TEST_F(FileDialog, CreateDirectoryOpensItAndF4OpensTheFolder) {
  open();
  typeName("made");
  // The button takes the folder's name from the name line, makes it in the current folder, enters
  // it and clears the line.
  click(Middle(dlg.makeFolder));
  frame();
  EXPECT_TRUE(fs::is_directory(dir / "made"));
  EXPECT_EQ(U(dlg.subFolder), u"made/");
  EXPECT_EQ(U(dlg.nameLine.text), u"");
  dlg.list.activate();
  tap(SDL_SCANCODE_F4);
  ASSERT_EQ(Opened.size(), 1u);
  Str target, start;
  // The path handed to the shell is resolved before comparing, so the test depends on which folder
  // would open and not on how the path was written.
  ASSERT_TRUE(ShellOpenTarget(Opened[0], CurrentFolder(), target, start));
  EXPECT_EQ(U(target), S(root + "made/").text());
  typeName("/elsewhere/x");
  click(Middle(dlg.makeFolder));
  frame();
  EXPECT_EQ(U(dlg.subFolder), u"made/") << "outside the base folder nothing is made";
}

TEST_F(FileDialog, ChoosingAFolder) {
  dlg.create(Str(), S(dir.path), Str(), OnLoad, OnSave, nullptr);
  // Set after create() and before activate(), since openLoad() and openSave() are for files.
  dlg.mode = 2;
  dlg.activate();
  frames(2);
  EXPECT_EQ(rows(), (std::vector<std::u16string>{u"sub"}));
  pick(u"sub");
  tap(SDL_SCANCODE_RETURN); // with the list focused Enter enters the folder
  EXPECT_EQ(U(dlg.subFolder), u"sub/");
  EXPECT_EQ(Loads, 0);
  // The focus decides what Enter does: in the list it enters a folder, in the name line it
  // accepts. With an empty name the current folder itself is chosen, and it is reported through
  // the load callback with its closing slash.
  dlg.nameLine.activate();
  tap(SDL_SCANCODE_RETURN);
  EXPECT_EQ(Loads, 1);
  EXPECT_EQ(U(Loaded), S(root + "sub/").text());
  EXPECT_TRUE(dlg.hidden);
}

TEST_F(FileDialog, TitlesByModeAndTitleMode) {
  open();
  // Folder, name and modes are set directly, so updateTitle() is tested without any navigation.
  dlg.subFolder = Str(u"sub/");
  dlg.nameLine.setText(Str(u"x"), true);
  std::u16string f = S(root).text();
  struct Case {
    Int mode, titleMode;
    std::u16string title;
  } cases[] = {{0, 0, u"Load mesh"}, {0, 1, u"Load mesh - sub/"}, {0, 2, u"Load mesh - " + f + u"sub/"},
               {1, 0, u"Save mesh"}, {1, 1, u"Save mesh - sub/"}, {1, 2, u"Save mesh - " + f + u"sub/"},
               {2, 0, u"Select Directory"}, {2, 1, u"sub/x"}, {2, 2, f + u"sub/x"}};
  for (const Case &c : cases) {
    dlg.mode = c.mode;
    dlg.titleMode = c.titleMode;
    dlg.updateTitle();
    EXPECT_EQ(U(dlg.title), c.title) << c.mode << " " << c.titleMode;
  }
  // The last case left mode 2 and title mode 2. A full path in the name line is not joined to the
  // folder but shown as it is.
  dlg.nameLine.setText(Str(u"/full/path"), true);
  dlg.updateTitle();
  EXPECT_EQ(U(dlg.title), u"/full/path");
}

TEST_F(FileDialog, PolishTexts) {
  // Set before the dialog is created, because create() fills in the texts.
  App.language = LANG_POLISH;
  open(1);
  // No title mode has been set by the test, so this also shows that a new dialog puts the full
  // folder in its title.
  EXPECT_EQ(U(dlg.title), u"Zapisz mesh - " + std::u16string(S(root).text()));
  EXPECT_EQ(U(dlg.ok.text), u"OK");
  EXPECT_EQ(U(dlg.cancel.text), u"Anuluj");
  EXPECT_EQ(U(dlg.makeFolder.text), u"Utwórz Katalog");
  EXPECT_EQ(U(dlg.rename.desc), u"Zmień nazwę (F2)");
  EXPECT_EQ(U(dlg.recycle.text), u"Usuń");
  EXPECT_EQ(U(dlg.explore.desc), u"Otwórz w Eksploratorze Windows (F4)");
  EXPECT_EQ(U(dlg.nameLine.desc), u"Nazwa");
  EXPECT_EQ(U(dlg.list.columns[0].header.text), u"Nazwa");
  EXPECT_EQ(U(dlg.list.columns[1].header.text), u"Rozmiar");
  EXPECT_EQ(U(dlg.recycleYes.text), u"Tak");
  EXPECT_EQ(U(dlg.overwriteNo.text), u"Nie");
  EXPECT_EQ(U(dlg.overwriteText.text), u"Czy jesteś pewien że chcesz nadpisać\nwybrany element?");
  typeName("a");
  tap(SDL_SCANCODE_RETURN);
  EXPECT_EQ(U(dlg.overwriteWindow.title), u"Nadpisz \"a.mesh\"");
  dlg.mode = 2;
  dlg.titleMode = 0;
  dlg.updateTitle();
  EXPECT_EQ(U(dlg.title), u"Wybierz Katalog");
  App.language = LANG_ENGLISH;
  // Creating the same dialog again replaces the Polish texts, those of the list's columns
  // included.
  dlg.create(Str(u"mesh"), S(dir.path), Str(), OnLoad, OnSave, nullptr);
  EXPECT_EQ(U(dlg.cancel.text), u"Cancel");
  EXPECT_EQ(U(dlg.list.columns[1].header.text), u"Size");
}

TEST_F(FileDialog, PathsTakeSlashesAndRelativeFolders) {
  // Backslashes become slashes, a relative base is completed from the current folder, and both
  // paths get a closing slash.
  dlg.setPaths(Str(u"rel\\dir"), Str(u"a\\b"));
  EXPECT_EQ(U(dlg.folder), U(CurrentFolder() + u"/rel/dir/"));
  EXPECT_EQ(U(dlg.subFolder), u"a/b/");
  // Empty paths stay empty and are not completed to the current folder; an empty base is what
  // makes the list show drives.
  dlg.setPaths(Str(), Str());
  EXPECT_EQ(U(dlg.folder), u"");
  EXPECT_EQ(U(dlg.subFolder), u"");
  dlg.setPaths(Str(u"/x"), Str());
  EXPECT_EQ(U(dlg.pathOf(Str(u"y"))), u"/x/y");
  // A name that is already a full path is not put behind the folder.
  EXPECT_EQ(U(dlg.pathOf(Str(u"/z"))), u"/z");
}

TEST_F(FileDialog, AFileRowBrowsesAtItsTextsFolder) {
  // A row edits a field of some object through its offset and size, so a small struct with one
  // string is enough as the target.
  struct Named {
    Str path;
  } r;
  // Static because the hook is a plain function pointer: its lambda can capture nothing but may
  // use a static variable.
  static std::string data;
  data = root;
  Str (*saved)() = PakHooks.dataFolder;
  PakHooks.dataFolder = [] { return S(data); };
  {
    // The inner block ends the row, and with it its dialog, before the data folder hook is put
    // back.
    Property row;
    row.create(Str(u"Mesh"), MemberDesc(MEMBER_STR, Int(offsetof(Named, path)), Int(sizeof(Str))));
    row.makeFile(Str(u"mesh"));
    // There is no old.mesh in the tree; its folder "sub/" is what the dialog opens at.
    r.path = Str(u"sub/old.mesh");
    row.setTarget(&r);
    Property::onBrowse(&row);
    ASSERT_TRUE(row.fileDialog);
    WindowIO &d = *row.fileDialog;
    frames(2);
    EXPECT_FALSE(d.hidden);
    EXPECT_EQ(U(d.folder), S(root + "sub/").text()) << "the text's folder under the data folder";
    EXPECT_EQ(d.mode, 0);
    // The chosen file comes back as a full path, and the row stores it relative to the data
    // folder, both in its text and in the target's field.
    pickIn(d, u"c.mesh");
    tap(SDL_SCANCODE_RETURN);
    frame();
    EXPECT_EQ(U(row.textLine.text), u"sub/c.mesh");
    EXPECT_EQ(U(r.path), u"sub/c.mesh");
    EXPECT_EQ(d.type, GO_NONE) << "cleared for the next browse";
    // The dialog was cleared after the choice, so this browse has to create it once more and show
    // it.
    Property::onBrowse(&row);
    frames(2);
    EXPECT_FALSE(row.fileDialog->hidden);
  }
  PakHooks.dataFolder = saved;
}

} // namespace
} // namespace KV
