// The code editor object (`CodeEditor`, one instance `CodeEditorObj`): the open sources, the project
// tree and its list, the build results, the find panel, the options window with the compiler
// choice and the configuration switches, the small windows, the navigation history, the data file
// and the settings. The host creates the captions, menus and key bindings and calls what is here.
// Sections: find panel, options, small windows, the object, free functions.
//
// The code editor runs on the main thread only; nothing here takes a lock.
#pragma once
#include "edit/EditWidgets.h"
#include "edit/code/CodeData.h"
#include "gui/CMenu.h"
#include "gui/List.h"
#include "gui/Region.h"
#include "gui/TextLine.h"
#include "gui/WindowIO.h"
#include "misc/Xml.h"

#include <string>
#include <vector>

namespace KV {
namespace Edit {

struct CodeEditor;

// --- find panel ---
struct Find : Region {
  struct ResultRegion : Region {
    struct Result {
      Bool opened = false;
      Str text, path;
      SymbolPtr symbol;
      Int score = 0, line = -1;
      MemvTree<Result> children{32};
      Result() = default;
      Result(const Result &) = delete;
      Result &operator=(const Result &) = delete;
      Result &set(Symbol *s, Bool hideNamespace, Int score, Int line);
    };
    MemvTree<Result> tree{32};
    List<Result> list;
    CodeEditor *editor = nullptr;
    Memc<Byte> visible; // one per depth-first row

    void search(const Str &text, Bool caseSensitive, Bool wholeWords, Int mode, Int scope, Bool hideNamespace);
    void rebuildList();
    void clickRow(Int row);
    // A left press on a row opens what it names.
    void update(const GuiContext &c) override;
  };

  TextLine text;
  Button buttons[2];
  Button caseSensitive, wholeWords, hideNamespace;
  Tabs mode, scope;
  ResultRegion results;
  CodeEditor *editor = nullptr;
  Bool pressedInside = false; // the last mouse press went to the panel or its results

  void build(CodeEditor &e);
  void place();
  void runSearch(); // with the panel's own settings
  // The next text match after the cursor through the sources in scope; false when none.
  Bool findNext();
  void show() override;
  void hide() override;
  void update(const GuiContext &c) override;
};

// --- options ---
struct CompilerChoice {
  Str path, name; // the executable and the name shown ("g++ 12")
  Int version = -1;
};
// The compilers named on the path list (':' separated folders): g++ then clang++ in each folder,
// first found first, each with the major version its --version prints.
void FindCompilers(const Str &pathList, Memc<CompilerChoice> &out);
// The major version in a --version text: the first number after the last ')' of the first line,
// or its first number of the form N.N; -1 when none.
Int CompilerMajorVersion(const std::string &versionText);

// --- the object ---
struct SourceLocation {
  Int col = 0;
  UID line;
  Source *source = nullptr;
  Bool operator==(const SourceLocation &o) const;
};

struct CodeEditor {
  struct BuildResult {
    Str text, file;
    UID id;
  };
  struct RenameWindow : ClosableWindow {
    TextLine text;
    CodeEditor *editor = nullptr;
    void update(const GuiContext &c) override;
  };
  // The properties of an application element: its header list and libraries, applied by "OK".
  struct PropWindow : ClosableWindow {
    Text labels[2];
    TextLine headers, libraries;
    Button ok, cancel;
    Bool shown = false; // open when the editor was left: shown again on its return
    UID item;
    CodeEditor *editor = nullptr;
    void apply();
  };
  struct GotoLineWindow : ClosableWindow {
    TextLine text;
    CodeEditor *editor = nullptr;
    void activate() override;
    void update(const GuiContext &c) override;
  };
  struct ItemRegion : Region {
    CodeEditor *editor = nullptr;
    void update(const GuiContext &c) override;
  };
  // The build results' region: a double click on a row with a file opens it at the row's line.
  struct BuildRegion : Region {
    CodeEditor *editor = nullptr;
    void update(const GuiContext &c) override;
  };
  struct SourcePreview : GuiCustom {
    CodeEditor *editor = nullptr;
    void draw(const GuiContext &c) override;
  };
  struct Options : ClosableWindow {
    Text labels[2];
    TextLine compilerLine; // the chosen compiler's path
    Button buttons[2];
    ComboBox fontSize;
    Button colorTheme, autocompleteOnEnterOnly, simpleMode, immediateScroll, endOfLineClip;
    ComboBox compilers;  // the compilers found, or the one row "No Compilers Detected"
    Memc<Int> fontSizes; // filled by the host
    Memc<CompilerChoice> found;
    Memc<Str> compilerRows; // what the compiler box shows
    std::vector<CChar *> compilerTexts;
    CodeEditor *editor = nullptr;

    void hide() override;
    // Lists the compilers of the path list (the environment's PATH when null).
    void listCompilers(const Str *pathList = nullptr);
    void stepFontSize(Int steps);
  };

  Source *active = nullptr;
  CodeSources sources;
  Button sourceButton;
  Bool ceLoaded = false;
  Bool compactLayout = false;
  Bool configDebug = true, config32Bit = true, configDX9 = true, configEXE = true;
  XmlElem settings;
  TextStyle codeStyle, lineStyle;
  SourcePreview preview;
  Memc<BuildResult> buildResults;
  List<BuildResult> buildList;
  Button buildCloseButton;
  BuildRegion buildRegion;
  Items items{32};
  List<Item> itemList;
  ItemRegion itemRegion;
  MemvOf<CheckBox> appChecks{32};
  UID cursorItem;
  Memc<UID> selItems, renameItems;
  Str highlightPath, projectPath;
  // The C++ compiler (in place of a development environment's folder and executable).
  Str compilerPath;
  Int compilerVersion = -1;
  // The file dialogs, their extensions, modes and callbacks set by the host: projects (0),
  // sources to open (1) and to save under a new name (2).
  WindowIO dialogs[3];
  // The context menus, filled by the host: the project list's empty part (0), its elements by kind
  // (1 library to 4 file), the build results (5).
  CMenu menus[6];
  RenameWindow renameWindow;
  MemvOf<PropWindow> propWindows{32};
  GotoLineWindow gotoLineWindow;
  Options options;
  Memc<SourceLocation> history;
  Int historyPos = 0;
  Find find;
  Button declarationsView, showBodies, showPrivate, compactButton;
  Str dataPath = u"Code Editor.dat";
  Bool built = false; // the controls exist (create ran)
  Memc<Byte> itemVisible;

  // Opens the rename window on the project list's selection (the cursor's element without one):
  // the window shows the element's name; false, and nothing opened, unless that is one
  // non-constant element.
  Bool openRename();
  // The property window of an application element on the desktop (one per element); null for
  // other kinds and constant elements.
  PropWindow *openProperties(Item &item, Desktop &desk);
  // The context menu of a right click on the project list (the row under the mouse becomes the
  // cursor) or the build results.
  void openContextMenu(Int which);

  // Builds the controls on the desktop, hidden; installs the sources' hooks.
  void create(Desktop &desk);
  void installHooks();
  // The code font's height; every source takes the cells of the code style.
  void setCodeSize(Flt size);
  void applyCodeStyle(Source &s);
  void del();

  // --- activation and layout ---
  void setActive(Bool on);
  void layout();
  Str titleText() const;
  void updateTitle();

  // --- sources ---
  Source *findSource(const Str &path) const;
  Source *findOrLoadSource(const Str &path);
  void removeSource(Source *s);
  void setActiveSource(Source *s);
  void activateNext();
  Bool openSource(const Str &path, Bool quiet, Bool readOnly);
  void openFile(const Str &path);
  void sourceClosed(Source *s);
  Bool saveSourceAs(Source *s, const Str &path);

  // --- navigation ---
  SourceLocation currentLocation() const;
  void pushLocation();
  void goBack();
  void openAt(Source *s, Int line);
  void openAtResult(const BuildResult &r);
  void jumpToSymbol(Symbol *s);

  // --- build results ---
  void clearBuildResults();
  BuildResult &addBuildResult();
  void showBuildResults(Bool show);

  // --- data and settings ---
  void loadData();
  Bool readData(const Str &path);
  void readSettings(const XmlElem &e);

  // --- options and configuration ---
  void setCompilerPath(const Str &path);
  void setConfigDebug(Bool on);
  void setConfig32Bit(Bool on);
  void setConfigDX9(Bool on);
  void setConfigEXE(Bool on);

  // --- projects ---
  void loadProject(const Str &path);
  void newProject(const Str &path);
  Bool saveProject(const Str &path);
  void saveProjectIfNamed();
  void refresh(Bool reparse);
  Item *activeApplication() const;
  void ensureOneActive();
  void activateApplication(Item &element);
  void saveListState();
  void rebuildList();
  void colorRows();
  void renameSelected(const Str &text);
  void addPath(Item &root, Item &target, const Str &path);
  Bool drop(const Str &path);
  // The element whose row is under the mouse for a drop; null when none (tests set it).
  Item *dropTarget = nullptr;
  Bool dropInsideProject = false;
};
extern CodeEditor CodeEditorObj;

// --- free functions ---
// The text search and the reference search into the build results.
void SearchInSources(const Str &text);
void FindReferences(Symbol *symbol);
// Symbol tests of the searches.
Bool InsideFunction(const Symbol *s);
Bool IsAncestor(const Symbol *a, const Symbol *b);
Bool DeclaredInOwner(Symbol *s);
Int TemplateDepth(const Symbol *s);
// Message boxes of the code editor; a test may catch them.
extern void (*CodeEditorMessage)(const Str &title, const Str &text);
void CodeMessage(const Str &title, const Str &text);

} // namespace Edit
} // namespace KV
