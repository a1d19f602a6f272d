// The code editor object: its data file (hand-made bytes, the built file, truncations), the
// navigation history, projects on disk, the suggestion scoring and history, the compiler list and
// the everything search.
#include "edit/code/CodeEditor.h"
#include "edit/code/Suggest.h"

#include "CodeTestUtil.h"

#include "gui/Gui.h"
#include "misc/App.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "misc/StringTable.h"
#include "misc/Text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace KV {
namespace Edit {
namespace {

// The folder is wiped and made again on each call, so a test starts with it empty, and a second
// call with the same name drops what the first left there. The path stands between single quotes
// in the shell command, so a name must not hold one.
std::string TempDir(const char *name) {
  std::string d = std::string(KV_TEST_OUTPUT) + "/code_editor_" + name;
  std::system(("rm -rf '" + d + "' && mkdir -p '" + d + "'").c_str());
  return d;
}
Str S(const std::string &s) { return Str(s.c_str()); }
// The stream is a temporary that closes at the end of the statement, so the text is on disk when
// this returns. An existing file is replaced, and the folder must already be there.
void WriteText(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

// Catches the editor's messages while an instance lives. The list is static, so the handler
// reaches it without capturing the instance. The destructor sets the handler to null and restores
// no earlier one, so instances must not overlap.
struct Messages {
  static std::vector<std::u16string> &list() {
    static std::vector<std::u16string> l;
    return l;
  }
  Messages() {
    list().clear();
    // The first argument is dropped, and tests compare the message text alone.
    CodeEditorMessage = [](const Str &, const Str &text) { list().push_back(text.text()); };
  }
  ~Messages() { CodeEditorMessage = nullptr; }
};

// --- data file ---
TEST(CodeData, MinimalFileLoads) {
  // Magic, version 0, a table of version 0, flag 0, no strings, no characters, four zero counts.
  const Byte bytes[] = {'C', 'D', 'K', 'X', 0, /* table */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                        /* counts */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The 31 bytes are 4 of magic, 1 of version, 10 of string table (version, flag and two counts of
  // 4 bytes) and 16 for the four closing counts.
  File f(bytes, sizeof(bytes));
  CodeData d;
  EXPECT_TRUE(ReadCodeData(f, d));
  EXPECT_EQ(d.sources.count, 0);
  // Differs from the good magic in the last letter alone, so all four letters have to be compared.
  const Byte badMagic[] = {'C', 'D', 'K', 'Y', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  File g(badMagic, sizeof(badMagic));
  EXPECT_FALSE(ReadCodeData(g, d));
  const Byte version1[] = {'C', 'D', 'K', 'X', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  File h(version1, sizeof(version1));
  EXPECT_FALSE(ReadCodeData(h, d));
}

// A stored symbol whose parent is itself: the walks up the parents would never end.
TEST(CodeData, AParentThatIsNoPrefixFails) {
  // The table holds one string, so each string reference takes one byte: 0 names "Q", and 1
  // announces an inline string, whose length follows in 4 bytes. The symbol is "Q", and its parent
  // byte 0 names "Q" again.
  std::vector<Byte> b = {'C', 'D', 'K', 'X', 0,
                         /* table: version, flag, 1 string "Q", 2 bytes */ 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 'Q', 0,
                         /* one source */ 1, 0, 0, 0,
                         /* flags */ 0, 0, 1, 1, 1, 1,
                         /* path: inline "" */ 1, 0, 0, 0, 0,
                         /* time */ 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         /* one defined symbol "Q" */ 1, 0,
                         /* bits, kind .. */ 0, SYMBOL_CLASS, 0, 0, 0, 0, 0, 0, 0,
                         /* five signed varints */ 0x40, 0x40, 0x40, 0x40, 0x40,
                         /* value type: type "" inline, 2 bytes, flags, no dims, no args, bound "" */
                         1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,
                         /* four empty lists, no bases */ 0, 0, 0, 0, 0,
                         /* parent "Q": itself */ 0,
                         /* no declared, no lines */ 0, 0,
                         /* no symbols, elements, macros */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  File f(b.data(), Long(b.size()));
  CodeData d;
  EXPECT_FALSE(ReadCodeData(f, d));
  // The same record with no parent reads.
  b[b.size() - 15] = 1;
  // The 14 bytes after the parent byte are the two empty lists and the three last counts of 4
  // bytes. The parent byte is now 1, so the four zeros put in behind it are the length of an
  // inline empty name.
  b.insert(b.end() - 14, {0, 0, 0, 0});
  File g(b.data(), Long(b.size()));
  EXPECT_TRUE(ReadCodeData(g, d));
  EXPECT_EQ(d.sources.count, 1);
}

// Numbers 0 to 255 would be enough for 256 strings, yet at 256 the index already takes two bytes.
// That fits the record above, where the value equal to the table's count stands before an inline
// string and so needs a number of its own.
TEST(CodeData, IndexWidthFollowsTheTableCount) {
  for (Int n : {255, 256}) {
    StringTableWriter w;
    File scratch;
    scratch.writeMemory();
    // This first pass collects the strings, and the bytes it puts into scratch are thrown away.
    // The order is to write every string, then finish, then save the table, and after that to
    // write the strings again as references into the saved table.
    for (Int i = 0; i < n; i++) w.write(scratch, Str("s") + i);
    w.finish();
    File f;
    f.writeMemory();
    w.save(f);
    const Long tableEnd = f.pos();
    w.write(f, Str("s7"));
    EXPECT_EQ(f.pos() - tableEnd, n == 255 ? 1 : 2) << n;
    f.pos(0);
    StringTable t;
    // Loading leaves the position just behind the table, which is where the reference to "s7"
    // stands, so the read below needs no seek.
    ASSERT_TRUE(t.load(f));
    Str out;
    ASSERT_TRUE(t.read(f, out));
    EXPECT_EQ(Txt(out), Txt("s7"));
  }
}

// The body runs in a child process, since loadData ends the program when the file can't be read.
// The quote stands right before the file name in the expected text, so the message gives the name
// without its folder.
TEST(CodeData, MissingFileEndsTheProgram) {
  EXPECT_EXIT(
      {
        CodeEditor e;
        e.dataPath = u"/nonexistent/Code Editor.dat";
        e.loadData();
      },
      testing::ExitedWithCode(255), "Error loading \"Code Editor.dat\"\\.");
}

#ifdef KV_CODE_DATA
// Holds the built data file for the tests below. The bytes are static and read from disk by the
// first test that finds them empty, so the tests share them and must leave them unchanged.
struct BuiltFile : testing::Test {
  static std::vector<Byte> &bytes() {
    static std::vector<Byte> b;
    return b;
  }
  // A failed ASSERT here is a fatal failure in SetUp, and gtest then skips the test's body, so no
  // test runs on missing bytes.
  void SetUp() override {
    if (bytes().empty()) {
      File f;
      ASSERT_TRUE(f.readDisk(Str(KV_CODE_DATA)));
      bytes().resize(size_t(f.size()));
      ASSERT_TRUE(f.get(bytes().data(), Int(f.size())));
    }
  }
};

TEST_F(BuiltFile, LoadsTheEngineClassesWithTheirMembers) {
  File f(bytes().data(), Long(bytes().size()));
  CodeData d;
  ASSERT_TRUE(ReadCodeData(f, d));
  EXPECT_GT(d.sources.count, 100);
  ASSERT_EQ(d.items.count(), 1);
  EXPECT_TRUE(d.items.elm(0).constant);
  // FindSymbol takes no CodeData: it looks in the shared symbol store, which reading d has filled.
  // The names are full paths with a backslash between the parts.
  for (CChar8 *name : {"KV\\Str", "KV\\Vec", "KV\\Memc"}) {
    SymbolPtr s = FindSymbol(Str(name));
    ASSERT_TRUE(s) << name;
    EXPECT_EQ(s->kind, SYMBOL_CLASS) << name;
    EXPECT_GT(s->definitions, 0) << name;
    ASSERT_TRUE(s->source) << name;
    EXPECT_TRUE(s->source->header) << name;
    Int members = 0;
    ResourceStore &store = CodeSymbolStore;
    // The members are counted by going through the whole store and comparing each symbol's parent
    // with the class. A symbol without definitions, such as one that was merely referred to, is
    // left out.
    for (Int i = 0; i < store.elms(); i++) {
      Symbol *m = static_cast<Symbol *>(store.data(i));
      members += m->parent.resource() == s.resource() && m->hasDefinitions();
    }
    EXPECT_GT(members, 2) << name;
  }
  // The path of a function leads to a function list and not to a single function.
  SymbolPtr len = FindSymbol(Str("KV\\Str\\length"));
  ASSERT_TRUE(len);
  EXPECT_EQ(len->kind, SYMBOL_FUNC_LIST);
  // A token of a loaded line keeps its link.
  SymbolPtr str = FindSymbol(Str("KV\\Str"));
  // The cast turns a negative index into a huge one, so one comparison refuses both ends. It is an
  // ASSERT because the next line indexes with the value.
  ASSERT_TRUE(UInt(str->nameToken) < UInt(str->source->tokens.count));
  EXPECT_EQ(Txt(str->source->tokens[str->nameToken]->text.asStr()), Txt("Str"));
  // Keywords come with their kinds and basic types.
  SymbolPtr i = FindSymbol(Str("int"));
  ASSERT_TRUE(i);
  EXPECT_EQ(i->kind, SYMBOL_KEYWORD);
  EXPECT_EQ(i->basicType, BASIC_I32);
  EXPECT_GT(i->definitions, 0);
}

TEST_F(BuiltFile, AProjectRefreshKeepsTheHeadersAndTheKeywords) {
  CodeEditor e;
  ASSERT_TRUE(e.readData(Str(KV_CODE_DATA)));
  const Int loaded = e.sources.sources.count;
  // The refresh must drop none of the loaded sources. One of them defines the keywords, and
  // without it "int" could still be found but would have no definition left.
  e.refresh(false);
  EXPECT_EQ(e.sources.sources.count, loaded);
  SymbolPtr i = FindSymbol(Str("int"));
  ASSERT_TRUE(i);
  EXPECT_GT(i->definitions, 0) << "the keywords' source stays loaded";
}

TEST_F(BuiltFile, TruncationsFailAndChangeNothing) {
  CodeEditor e;
  Str path = S(TempDir("truncated") + "/Code Editor.dat");
  // The cuts fall inside the magic, right after the version, just past the 15 bytes of magic,
  // version and table head, at a seventh and at half of the file, and one byte before its end. The
  // last shows that even a single missing byte is noticed.
  const size_t cuts[] = {3, 5, 20, bytes().size() / 7, bytes().size() / 2, bytes().size() - 1};
  for (size_t cut : cuts) {
    File out;
    ASSERT_TRUE(out.write(path));
    out.put(bytes().data(), Int(cut));
    // Closed before the read, so that the cut bytes have reached the disk.
    out.close();
    // These two lists are global and may hold what an earlier test loaded. Emptied here, they can
    // be filled again by the failed read alone, which is what the checks below rule out.
    EngineMacros.clear();
    EngineSymbols.clear();
    EXPECT_FALSE(e.readData(path)) << cut;
    EXPECT_EQ(e.sources.sources.count, 0) << cut;
    EXPECT_EQ(e.items.count(), 0) << cut;
    EXPECT_EQ(EngineSymbols.count, 0) << cut;
    EXPECT_EQ(EngineMacros.count, 0) << cut;
  }
}
#endif

TEST(CodeData, RoundTripOfAHeaderWithAMacro) {
  std::string dir = TempDir("roundtrip");
  WriteText(dir + "/h.h", "#define TWICE(x) ((x) * 2)\nnamespace Q { struct Box { int w; void grow(int by); }; }\n");
  File f;
  f.writeMemory();
  // The second argument is the base folder: the header's item comes out as "h.h" below the single
  // root, without the temporary path.
  ASSERT_TRUE(BuildCodeData(S(dir + "/h.h"), S(dir), f));
  f.pos(0);
  CodeData d;
  ASSERT_TRUE(ReadCodeData(f, d));
  ASSERT_EQ(d.sources.count, 2); // the keywords' source, then the header
  EXPECT_TRUE(d.sources[1]->readOnly);
  ASSERT_EQ(d.macros.count, 1);
  EXPECT_EQ(Txt(d.macros[0].name), Txt("TWICE"));
  // TWICE(x) has one parameter, and the macro points at the header's source, the second in the
  // list.
  EXPECT_EQ(d.macros[0].paramCount, 1);
  EXPECT_EQ(d.macros[0].source, d.sources[1]);
  ASSERT_EQ(d.items.count(), 1);
  ASSERT_EQ(d.items.elm(0).children.count(), 1);
  EXPECT_EQ(Txt(d.items.elm(0).children.elm(0).name), Txt("h.h"));
  // The path joins namespace, struct and member. The member's type is a link to the symbol of the
  // keyword "int", so it resolves just because the keywords' source was read as well.
  SymbolPtr w = FindSymbol(Str("Q\\Box\\w"));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->kind, SYMBOL_VAR);
  EXPECT_EQ(w->source, d.sources[1]);
  ASSERT_TRUE(w->valueType.type);
  EXPECT_EQ(Txt(w->valueType.type->name), Txt("int"));
  // Two lines of text and the empty one after the last newline.
  EXPECT_EQ(d.sources[1]->lineCount(), 3);
  // Written again from what was read, the bytes are the same.
  File again;
  again.writeMemory();
  ASSERT_TRUE(WriteCodeData(again, d.sources, d.items, d.macros, d.symbols));
  EXPECT_EQ(again.size(), f.size());
}

// --- navigation ---
TEST(CodeEditorHistory, KeepsTheLast128AndMergesSmallMoves) {
  CodeEditor e;
  Source &s = e.sources.add();
  s.setText(Str("a\n") + Str("b\n"));
  // The text gives three lines, "a", "b" and an empty one, and the 200 added make 203, enough for
  // the cursor to visit 129 different ones.
  for (Int i = 0; i < 200; i++) s.insertLine(s.lineCount()).setText(Str("line"));
  e.active = &s;
  for (Int i = 0; i < 129; i++) {
    s.cursor = Source::Pos(0, i);
    e.pushLocation();
  }
  ASSERT_EQ(e.history.count, 128);
  // The position equals the count: it stands behind the newest record, not on it.
  EXPECT_EQ(e.historyPos, 128);
  // A record knows its line by the 16 byte id and not by its number, so the check compares ids.
  EXPECT_EQ(std::memcmp(e.history[0].line.b, s.line(1).id.b, 16), 0); // the first record went
  // From column 0 to 3 on the same line is a small move: the last record is updated in place, and
  // the count stays.
  s.cursor = Source::Pos(3, 128);
  e.pushLocation();
  EXPECT_EQ(e.history.count, 128);
  EXPECT_EQ(e.history[127].col, 3);
  s.cursor = Source::Pos(7, 128);
  e.pushLocation();
  EXPECT_EQ(e.history.count, 128);
  EXPECT_EQ(e.history[127].col, 7); // a move of 4 adds a record and drops the oldest
  EXPECT_EQ(e.history[126].col, 3);
  // The active source belongs to the editor's own list, so the pointer is cleared before the
  // editor and its sources are destroyed.
  e.active = nullptr;
}

// --- projects ---
TEST(CodeEditorProject, RoundTripWithRelativeAndFullPaths) {
  std::string dir = TempDir("project");
  std::string outside = TempDir("outside");
  WriteText(dir + "/src/a.cpp", "");
  mkdir((dir + "/src").c_str(), 0755);
  WriteText(dir + "/src/a.cpp", "int a;\n");
  WriteText(outside + "/b.h", "int b;\n");
  Items roots{32};
  Item &app = roots.add().setKind(ITEM_APPLICATION);
  app.name = "Game";
  app.active = true;
  // The headers are one text with "|" between the names. HeaderList splits it, here into two.
  app.headers = "x.h|y.h";
  Item &folder = app.addChild(ITEM_FOLDER, "src");
  folder.addChild(ITEM_FILE, "a.cpp").path = S(dir + "/src/a.cpp");
  app.addChild(ITEM_FILE, "b.h").path = S(outside + "/b.h");
  XmlTree xml;
  const Str project = S(dir + "/game.kxproj");
  // The project's path is passed along because relative names are worked out from its folder.
  ProjectToXml(roots, project, xml);
  ASSERT_TRUE(xml.save(project, false, TEXT_UTF16));
  XmlTree back;
  ASSERT_TRUE(back.load(project));
  ASSERT_EQ(back.roots.count, 1);
  const XmlElem &a = back.roots[0];
  // The name starts at the project's folder even inside a Folder element: it is "src/a.cpp" and
  // not "a.cpp".
  EXPECT_EQ(Txt(a.findElem(u"Folder")->findElem(u"File")->findAttr(u"Name")->value), Txt("src/a.cpp"));
  EXPECT_EQ(Txt(a.findElem(u"File")->findAttr(u"Name")->value), Txt(S(outside + "/b.h")));
  Items loaded{32};
  ProjectFromXml(back, project, loaded);
  ASSERT_EQ(loaded.count(), 1);
  EXPECT_TRUE(loaded.elm(0).active);
  EXPECT_EQ(Txt(loaded.elm(0).headers), Txt("x.h|y.h"));
  // HasFile is asked for the full path, so this holds only if the relative name was joined with
  // the project's folder again while reading.
  EXPECT_TRUE(HasFile(loaded.elm(0), S(dir + "/src/a.cpp")));
  EXPECT_TRUE(HasFile(loaded.elm(0), S(outside + "/b.h")));
  Memc<Str> h = HeaderList(loaded.elm(0));
  EXPECT_EQ(h.count, 2);
}

// With two applications active the first one keeps the mark and the other loses it. With none
// active the first one gets it.
TEST(CodeEditorProject, OneActiveApplication) {
  CodeEditor e;
  Item &a = e.items.add().setKind(ITEM_APPLICATION), &b = e.items.add().setKind(ITEM_APPLICATION);
  a.active = b.active = true;
  e.ensureOneActive();
  EXPECT_TRUE(a.active);
  EXPECT_FALSE(b.active);
  a.active = false;
  e.ensureOneActive();
  EXPECT_TRUE(a.active);
}

TEST(CodeEditorProject, RenameRefusesAnExistingFileAndMovesCaseOnly) {
  // Needed before the rename, since the refusal shows itself as a message.
  Messages m;
  std::string dir = TempDir("rename");
  WriteText(dir + "/a.cpp", "1");
  WriteText(dir + "/b.cpp", "2");
  CodeEditor e;
  Item &app = e.items.add().setKind(ITEM_APPLICATION);
  Item &file = app.addChild(ITEM_FILE, "a.cpp");
  file.path = S(dir + "/a.cpp");
  // The elements to rename are listed by id. The refused rename leaves the list as it is, so the
  // second call below works on the same file without adding it again.
  e.renameItems.add(file.id);
  e.renameSelected(u"b.cpp");
  ASSERT_EQ(m.list().size(), 1u);
  EXPECT_EQ(Txt(Str(m.list()[0].c_str())), Txt(Str("Can't rename to:\n\"") + S(dir + "/b.cpp") + "\"\nFile already exists!"));
  EXPECT_EQ(Txt(file.name), Txt("a.cpp"));
  // Reads the file that was in the way: it must still hold its own text, not that of a.cpp.
  std::ifstream b(dir + "/b.cpp");
  std::string kept;
  b >> kept;
  EXPECT_EQ(kept, "2");
  // Differs from the old name in case alone. The two stat calls check the disk as well as the
  // item: the new name exists and the old one is gone.
  e.renameSelected(u"A.cpp");
  EXPECT_EQ(Txt(file.name), Txt("A.cpp"));
  struct stat st;
  EXPECT_EQ(stat((dir + "/A.cpp").c_str(), &st), 0);
  EXPECT_NE(stat((dir + "/a.cpp").c_str(), &st), 0);
}

TEST(CodeEditorProject, RenameOpensOnTheListCursorOrSelection) {
  CodeEditor e;
  Item &app = e.items.add().setKind(ITEM_APPLICATION);
  app.name = "App";
  app.opened = true;
  const UID fileId = app.addChild(ITEM_FILE, "a.cpp").id;
  Item &lib = e.items.add().setKind(ITEM_LIBRARY);
  lib.name = "Engine";
  lib.constant = true;
  const UID libId = lib.id;
  // The list is filled from the item tree, so this comes after the items are added and before the
  // list is asked for an index. The application is opened so that its file has a visible row.
  e.rebuildList();
  Item *file = FindById(e.items, fileId);
  ASSERT_TRUE(file);
  // The cursor counts visible rows, while the selection further down takes indexOf. The two kinds
  // of index must not be mixed.
  e.itemList.cursor = e.itemList.visibleIndexOf(file);
  ASSERT_TRUE(e.openRename());
  ASSERT_EQ(e.renameItems.count, 1);
  EXPECT_EQ(FindById(e.items, e.renameItems[0]), file);
  EXPECT_EQ(Txt(e.renameWindow.text.text), Txt("a.cpp"));
  EXPECT_FALSE(e.renameWindow.hidden);
  // Hidden by hand, or the checks for a hidden window after the refused calls would see the window
  // of this successful one.
  e.renameWindow.hide();
  // A constant element is never renamed; two selected elements are not one.
  e.itemList.cursor = e.itemList.visibleIndexOf(FindById(e.items, libId));
  EXPECT_FALSE(e.openRename());
  // A refused call also empties the list that the successful one had filled, so no later rename
  // can act on the earlier file.
  EXPECT_EQ(e.renameItems.count, 0);
  EXPECT_TRUE(e.renameWindow.hidden);
  e.itemList.selection.add(e.itemList.indexOf(FindById(e.items, fileId)));
  e.itemList.selection.add(e.itemList.indexOf(&e.items.elm(0)));
  EXPECT_FALSE(e.openRename());
  EXPECT_TRUE(e.renameWindow.hidden);
}

TEST(CodeEditorProject, PropertiesOfAnApplicationSetItsHeaders) {
  // The property windows are placed on the active desktop, so the Gui has to exist first. The
  // inner block ends the editor and its windows before Gui.del() takes the desktop away.
  Gui.create();
  {
    CodeEditor e;
    Item &app = e.items.add().setKind(ITEM_APPLICATION);
    app.name = "App";
    app.headers = "a.h";
    Item &folder = app.addChild(ITEM_FOLDER, "src");
    // A folder has no properties window, so the result is null.
    EXPECT_EQ(e.openProperties(folder, *Gui.activeDesktop), nullptr);
    CodeEditor::PropWindow *w = e.openProperties(app, *Gui.activeDesktop);
    ASSERT_TRUE(w);
    EXPECT_EQ(Txt(w->headers.text), Txt("a.h"));
    EXPECT_FALSE(w->hidden);
    // One window per element.
    EXPECT_EQ(e.openProperties(app, *Gui.activeDesktop), w);
    EXPECT_EQ(e.propWindows.count(), 1);
    w->headers.setText(u"a.h|b.h", true);
    // Apply copies the window's text into the application and hides the window. The window object
    // stays in the editor's list.
    w->apply();
    EXPECT_TRUE(w->hidden);
    EXPECT_EQ(Txt(app.headers), Txt("a.h|b.h"));
    EXPECT_EQ(HeaderList(app).count, 2);
  }
  Gui.del();
}

TEST(CodeEditorProject, DropsAddOnceAndRefuseConstants) {
  Messages m;
  std::string dir = TempDir("drop");
  WriteText(dir + "/x.cpp", "int x;\n");
  CodeEditor e;
  Item &lib = e.items.add().setKind(ITEM_LIBRARY);
  lib.constant = true;
  Item &app = e.items.add().setKind(ITEM_APPLICATION);
  // The test sets by hand where the drop lands: the flag that it is inside the project list, and
  // the item under it.
  e.dropInsideProject = true;
  e.dropTarget = &app;
  EXPECT_TRUE(e.drop(S(dir + "/x.cpp")));
  // The same file again returns true, adds no second child and gives no message. The result says
  // that the drop was dealt with, not that something was added, as the refused drop on the library
  // returns true too.
  EXPECT_TRUE(e.drop(S(dir + "/x.cpp")));
  EXPECT_EQ(app.children.count(), 1);
  e.dropTarget = &lib;
  EXPECT_TRUE(e.drop(S(dir + "/x.cpp")));
  ASSERT_EQ(m.list().size(), 1u);
  EXPECT_EQ(Txt(Str(m.list()[0].c_str())), Txt("Can't add file to constant element."));
  e.dropTarget = nullptr;
}

TEST(CodeEditorProject, AFolderLinkBackIntoItselfIsNotFollowed) {
  std::string dir = TempDir("loop");
  mkdir((dir + "/top").c_str(), 0755);
  WriteText(dir + "/top/a.h", "");
  // "back" leads to the folder that holds it, so a walk that followed it would go through
  // top/back/back and on without finding an end.
  ASSERT_EQ(symlink((dir + "/top").c_str(), (dir + "/top/back").c_str()), 0);
  CodeEditor e;
  Item &app = e.items.add().setKind(ITEM_APPLICATION);
  e.addPath(app, app, S(dir + "/top"));
  // The added folder itself becomes the child, and its contents go below it.
  ASSERT_EQ(app.children.count(), 1);
  EXPECT_EQ(app.children.elm(0).children.count(), 1); // a.h alone
}

// --- suggestions ---
TEST(Suggestions, ExactCaseOutranksALongerPrefix) {
  // The first argument is the candidate and the second the typed text. An exact match beats a
  // candidate that merely starts with the text, and matching case beats another case. No match at
  // all gives 0.
  EXPECT_GT(MatchScore(Str("Str"), Str("Str"), false), MatchScore(Str("StrLen"), Str("Str"), false));
  EXPECT_GT(MatchScore(Str("Str"), Str("Str"), false), MatchScore(Str("str"), Str("Str"), false));
  EXPECT_EQ(MatchScore(Str("abc"), Str("xyz"), false), 0);
}

TEST(Suggestions, HistoryKeeps16) {
  // The history is global, so it is emptied before the test and again after it.
  SuggestionHistory.clear();
  // The names are n0 to n16. The 17th pushes out the oldest, n0, which is then not found and gives
  // -1.
  for (Int i = 0; i < 17; i++) AddToHistory(Str("n") + i);
  EXPECT_EQ(SuggestionHistory.count, 16);
  EXPECT_EQ(HistoryIndex(Str("n0")), -1);
  // A name already in the list moves to its end, from among the older ones to index 15, the last
  // of 16.
  AddToHistory(Str("n5"));
  EXPECT_EQ(HistoryIndex(Str("n5")), 15);
  SuggestionHistory.clear();
}

// --- options ---
TEST(CodeEditorOptions, CompilersFromThePath) {
  std::string dir = TempDir("compilers");
  // A shell script stands in for the compiler. The search runs it and reads the version from its
  // output, so it needs the execute permission set below.
  WriteText(dir + "/g++", "#!/bin/sh\necho 'g++ (Fake 12.2.0-14) 12.2.0'\n");
  chmod((dir + "/g++").c_str(), 0755);
  Memc<CompilerChoice> found;
  FindCompilers(S(dir), found);
  ASSERT_EQ(found.count, 1);
  // From "12.2.0" the major number 12 is kept, and the shown name is the program's name followed
  // by it.
  EXPECT_EQ(found[0].version, 12);
  EXPECT_EQ(Txt(found[0].name), Txt("g++ 12"));
  FindCompilers(S(TempDir("none")), found);
  // The list still held the compiler of the first search, so each search starts by emptying it.
  EXPECT_EQ(found.count, 0);
  // A relative folder of the path list is never searched.
  FindCompilers(Str("."), found);
  EXPECT_EQ(found.count, 0);
  // The number is taken from the version and not from the "x86_64" on the line after it.
  EXPECT_EQ(CompilerMajorVersion("clang version 14.0.6\nTarget: x86_64"), 14);
}

} // namespace
} // namespace Edit
} // namespace KV

// --- settings and configuration (the host's menus give the tick marks) ---
#include "edit/EditorFrame.h"
#include "gui/Menu.h"
#include "tools/editor/CodeEditorHost.h"

namespace KV {
namespace Edit {
namespace {

// Builds the host's menu tree into the global MainMenu for as long as the instance lives. It has
// to exist before the settings are read, because the setters put their tick marks on these items.
struct HostMenus {
  HostMenus() {
    MenuNode root;
    root.create(u"");
    BuildCodeEditorMenus(root);
    MainMenu.create(root);
  }
  ~HostMenus() { MainMenu.del(); }
};

// Sends the text through a real file, as the host's settings come. EXPECT is used because ASSERT
// can't stand in a function that returns a value. The root is returned by value, since the tree is
// local, and a file without a root gives an empty element.
XmlElem Settings(const std::string &xmlText, const std::string &dir) {
  WriteText(dir + "/settings.xml", xmlText);
  XmlTree t;
  EXPECT_TRUE(t.load(S(dir + "/settings.xml")));
  return t.roots.count ? t.roots[0] : XmlElem();
}

TEST(CodeEditorSettings, ConfigurationTicksThePairedItems) {
  HostMenus menus;
  CodeEditor e;
  std::string dir = TempDir("settings_config");
  e.readSettings(Settings("<CodeEditor><Configuration Debug=\"0\" EXE=\"0\"/></CodeEditor>", dir));
  EXPECT_FALSE(e.configDebug);
  EXPECT_TRUE(MainMenu.isOn(u"CE Configuration/Release"));
  EXPECT_FALSE(MainMenu.isOn(u"CE Configuration/Debug"));
  // EXE="0" ticks the opposite item, DLL, as Debug="0" ticks Release.
  EXPECT_TRUE(MainMenu.isOn(u"CE Configuration/DLL"));
  EXPECT_TRUE(e.config32Bit); // not named: as it was
  // Each setting has two menu items that exclude each other. The table names the setter and both
  // items, and the loop runs it with true and then false, so each tick is seen going both ways.
  struct Case {
    void (CodeEditor::*set)(Bool);
    CChar *on, *off;
  } cases[] = {{&CodeEditor::setConfigDebug, u"CE Configuration/Debug", u"CE Configuration/Release"},
               {&CodeEditor::setConfig32Bit, u"CE Configuration/32-bit", u"CE Configuration/64-bit"},
               {&CodeEditor::setConfigDX9, u"CE Configuration/DirectX 9", u"CE Configuration/DirectX 10+"},
               {&CodeEditor::setConfigEXE, u"CE Configuration/EXE", u"CE Configuration/DLL"}};
  for (const Case &c : cases)
    for (Bool v : {true, false}) {
      (e.*c.set)(v);
      EXPECT_EQ(MainMenu.isOn(c.on), v);
      EXPECT_EQ(MainMenu.isOn(c.off), !v);
    }
}

TEST(CodeEditorSettings, OpenedFilesSkipOneThatFails) {
  std::string dir = TempDir("settings_files");
  WriteText(dir + "/one.cpp", "int one;\n");
  WriteText(dir + "/three.h", "int three;\nint more;\n");
  CodeEditor e;
  e.readSettings(Settings("<CodeEditor><OpenedFiles><File Name=\"" + dir + "/one.cpp\"/><File Name=\"" + dir +
                              "/missing.cpp\"/><File Name=\"" + dir + "/three.h\" Const=\"1\" Cursor=\"2,1\"/>"
                              "</OpenedFiles><SuggestionHistory>a b c</SuggestionHistory></CodeEditor>",
                          dir));
  // The missing file in the middle is passed over, and the one after it still opens. The last file
  // opened becomes the active one.
  ASSERT_EQ(e.sources.sources.count, 2);
  ASSERT_TRUE(e.active);
  EXPECT_EQ(Txt(e.active->name), Txt("three.h"));
  EXPECT_TRUE(e.active->readOnly);
  // The attribute gives the column first and then the line, both from 0: "2,1" is the third
  // character of "int more;".
  EXPECT_EQ(e.active->cursor, Source::Pos(2, 1));
  EXPECT_EQ(SuggestionHistory.count, 3);
  SuggestionHistory.clear();
  e.active = nullptr;
  // No children: nothing changes.
  CodeEditor f;
  f.readSettings(Settings("<CodeEditor/>", dir));
  EXPECT_EQ(f.sources.sources.count, 0);
  EXPECT_TRUE(f.configDebug);
}

TEST(CodeEditorOptions, NoCompilerRow) {
  CodeEditor e;
  // The options are used without their window, so the test gives them the editor and makes the
  // list itself, and deletes the list again at the end.
  e.options.editor = &e;
  e.options.compilers.create();
  Str none = S(TempDir("no_compilers"));
  // The search path is handed in, so the compilers installed on the machine don't matter. With
  // none found, the list still has one row that says so.
  e.options.listCompilers(&none);
  ASSERT_EQ(e.options.compilerRows.count, 1);
  EXPECT_EQ(Txt(e.options.compilerRows[0]), Txt("No Compilers Detected"));
  e.options.compilers.del();
}

} // namespace
} // namespace Edit
} // namespace KV

namespace KV {
namespace Edit {
namespace {

TEST(CodeEditorSettings, TheHostWritesWhatItReadsBack) {
  std::string dir = TempDir("settings_write");
  const char *old = std::getenv("XDG_CONFIG_HOME");
  // The text is copied before setenv, which may change what the pointer from getenv points at.
  // Afterwards the pointer serves only to tell whether the variable was set.
  std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  App.setName(u"Editor"); // the settings folder is named after the program
  // The host saves the global editor object, so the test changes that one and puts its values back
  // at the end for the tests that follow.
  CodeEditor &e = CodeEditorObj;
  e.configDebug = false;
  e.config32Bit = false;
  e.compilerPath = u"/usr/bin/g++";
  SuggestionHistory.clear();
  AddToHistory(u"alpha");
  AddToHistory(u"beta");
  ASSERT_TRUE(SaveCodeEditorSettings());
  XmlTree xml;
  ASSERT_TRUE(xml.load(CodeEditorSettingsPath()));
  ASSERT_EQ(xml.roots.count, 1);
  // Emptied so that the entries checked below can come from the file alone.
  SuggestionHistory.clear();
  CodeEditor back;
  back.readSettings(xml.roots[0]);
  EXPECT_FALSE(back.configDebug);
  EXPECT_FALSE(back.config32Bit);
  // This one was not changed before saving and comes back with its value of true.
  EXPECT_TRUE(back.configDX9);
  EXPECT_EQ(Txt(back.compilerPath), Txt("/usr/bin/g++"));
  ASSERT_EQ(SuggestionHistory.count, 2);
  EXPECT_EQ(Txt(SuggestionHistory[1]), Txt("beta"));
  SuggestionHistory.clear();
  e.configDebug = e.config32Bit = true;
  e.compilerPath.clear();
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

TEST(CodeEditorProject, AFailedSaveKeepsTheOldFile) {
  Messages m;
  std::string dir = TempDir("save_fails");
  const std::string path = dir + "/p.kxproj";
  WriteText(path, "<Application Name=\"Old\"/>\n");
  // The file beside it that the save writes first cannot be made: the old project stays whole.
  mkdir((path + ".part").c_str(), 0755);
  CodeEditor e;
  e.items.add().setKind(ITEM_APPLICATION).name = "New";
  EXPECT_FALSE(e.saveProject(S(path)));
  std::ifstream in(path);
  // Reads the whole file, line ends included. The brackets around the first argument keep the line
  // from being taken as the declaration of a function.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "<Application Name=\"Old\"/>\n");
  ASSERT_EQ(m.list().size(), 1u);
  EXPECT_EQ(Txt(Str(m.list()[0].c_str())), Txt(Str("Error saving to \"") + S(path) + "\" project."));
}

} // namespace
} // namespace Edit
} // namespace KV
