// The code editor object: messages and analysis hooks, controls, activation and layout, sources,
// navigation, build results, the data file and the settings, options and configuration.
#include "edit/code/CodeEditor.h"
#include "edit/code/Suggest.h"

#include "edit/EditorFrame.h"
#include "graphics/Display.h"
#include "gui/Desktop.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "misc/App.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "misc/NumberText.h"
#include "misc/System.h"
#include "misc/Text.h"
#include "port/os/Shell.h"
#include "port/os/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace KV {
namespace Edit {

// Ties the code editor's controls, sources, navigation history, build results and settings
// together around one global object. create builds the controls and installs the hooks through
// which sources call back; the first setActive(true) loads the data file and then the settings,
// which can open a project and files. Files are opened through setActiveSource, which swaps the
// visible source, lays out the screen, rebuilds the item list and refreshes the title. Jumps
// record places by line id in a shared history that goBack walks. Sources, history and symbols
// point at each other, so closing a source has to unhook it from all of them before it is deleted.
CodeEditor CodeEditorObj;

// --- messages and analysis hooks ---
void (*CodeEditorMessage)(const Str &title, const Str &text) = nullptr;
// A set CodeEditorMessage replaces the message box; the text goes to one of them, not to both.
void CodeMessage(const Str &title, const Str &text) {
  if (CodeEditorMessage) CodeEditorMessage(title, text);
  else Gui.addMsgBox(title, text);
}

// --- hooks of the sources ---
namespace {
constexpr Int VK_RETURN = 13;
void Visible(GuiObj &o, Bool on) {
  if (on) o.show();
  else o.hide();
}
void HookTitle() { CodeEditorObj.updateTitle(); }
// The source passed in is ignored: pushLocation records the active source and its cursor.
void HookRecordNavigation(Source &) { CodeEditorObj.pushLocation(); }
void HookRefresh(Source &s, Bool space) { RefreshSuggestions(s, space ? -1 : 0); }
void HookClose(Source &s) { CloseSuggestions(s); }
// The twin goes between a function's declaration and its definition: the candidate of the other
// kind (with a body or without) than the one go-to-definition chose, not the one on the cursor line.
// A function list (a call's name) goes to its declaration, its twin to a definition.
Symbol *DeclarationTwin(Symbol *s, Int cursorLine) {
  // A list stands for all functions of one name. It has no body or signature of its own to
  // compare, so both tests below are relaxed for it.
  const Bool list = s->kind == SYMBOL_FUNC_LIST;
  // Anything that is not a function inside a function list has no twin and comes back unchanged,
  // so the jump still goes to the symbol itself.
  if (!list && (!s->isRealFunction() || !s->parent || s->parent->kind != SYMBOL_FUNC_LIST)) return s;
  // For a list this stays false, which makes the loop look for a function with a body. For a
  // function with a body it is true, and the loop looks for one without.
  const Bool body = !list && (s->flags & SF_BODY);
  const Symbol &functions = list ? *s : *s->parent;
  // Runs from the last member to the first, so of several matches the one added last wins.
  for (Int i = functions.members.count - 1; i >= 0; i--) {
    Symbol *f = functions.members[i].resource();
    // The signature keeps overloads apart: the twin of f(int) must not be the body of f(float). A
    // list accepts the first overload of the wanted kind.
    if (!f || Bool(f->flags & SF_BODY) == body || (!list && !f->sameSignature(*s))) continue;
    // The UInt casts fold two tests into one: a negative token index turns into a huge number and
    // fails the comparison with the count. The candidate then has no known position.
    const Token *n = f->source && UInt(f->nameToken) < UInt(f->source->tokens.count) ? f->source->tokens[f->nameToken] : nullptr;
    // Skips the function whose name is already on the cursor line, since going there would not
    // move. A candidate without a known line passes this test.
    if (n && n->line && n->line->index == cursorLine) continue;
    return f;
  }
  // With no counterpart the symbol itself is the target, so the command falls back to a plain
  // go-to-definition.
  return s;
}
// symbolAtPosition fills either a symbol or a macro. A macro with a source wins, and one without
// falls through to the symbol. Suggestions are closed only once something was found, before the
// active source can change.
void HookDefinition(Source &s, Bool twin) {
  SymbolPtr symbol;
  const CodeMacro *macro = nullptr;
  Int from = 0, to = 0;
  if (!s.symbolAtPosition(s.cursor, symbol, macro, from, to)) return;
  CloseSuggestions(s);
  if (macro && macro->source) CodeEditorObj.openAt(macro->source, std::max(macro->line, 0));
  else if (symbol) CodeEditorObj.jumpToSymbol(twin ? DeclarationTwin(symbol.resource(), s.cursor.y) : symbol.resource());
}
} // namespace

// Sources reach the editor through these global pointers. del() puts the defaults back, so
// create() has to install them again each time.
void CodeEditor::installHooks() {
  CodeHooks.updateTitle = HookTitle;
  CodeHooks.recordNavigation = HookRecordNavigation;
  CodeHooks.refreshSuggestions = HookRefresh;
  CodeHooks.closeSuggestions = HookClose;
  CodeHooks.goToDefinition = HookDefinition;
}

// --- controls ---
void CodeEditor::create(Desktop &desk) {
  // A second call does nothing until del() clears the flag, so no control is added to the desktop
  // twice.
  if (built) return;
  built = true;
  installHooks();
  // The first GUI style is only the starting point: setCodeSize then overwrites its size, spacing,
  // alignment and shadow with values that suit a fixed grid.
  codeStyle = Gui.styles[0];
  setCodeSize(0.036f);
  sourceButton.create(u"").hide();
  desk.add(sourceButton);
  itemRegion.editor = this;
  itemRegion.create().hide();
  desk.add(itemRegion);
  static const ListColumn itemColumns[2] = {
      ListColumn(MEMBER_IMAGE_REF, Int(offsetof(Item, icon)), Int(sizeof(ImageRef)), 0.03f, u""),
      ListColumn([](CPtr r) { return static_cast<const Item *>(r)->name; }, 0.5f, u"Name")};
  itemList.create().setColumns(itemColumns, 2, true);
  // Indentation and text color are read out of each row by byte offset, so the rows given to this
  // list must be Item objects.
  itemList.indentOffset = Int(offsetof(Item, indent));
  itemList.textColorOffset = Int(offsetof(Item, color));
  itemList.flags |= LIST_MULTI_SELECT;
  itemRegion.add(itemList);
  buildRegion.editor = this;
  buildRegion.create().hide();
  desk.add(buildRegion);
  static const ListColumn buildColumns[1] = {
      ListColumn([](CPtr r) { return static_cast<const BuildResult *>(r)->text; }, -1, u"Build Result")};
  buildList.create().setColumns(buildColumns, 1);
  buildRegion.add(buildList);
  buildCloseButton.create(u"x").hide();
  // Closing goes through the menu entry because setActive takes the visibility of the build region
  // and of this button from that entry. Hiding the region directly would leave the two out of
  // step.
  buildCloseButton.setCallback([](Ptr) { MainMenu.setOn(u"CE View/Build Result", false); }, nullptr);
  desk.add(buildCloseButton);
  find.build(*this);
  desk.add(find);
  desk.add(find.results);
  options.editor = this;
  options.create(Rectangle(-0.6f, -0.4f, 0.6f, 0.45f), u"Options");
  options.closeButton().show();
  options.hide();
  desk.add(options);
  options.labels[0].create(Rectangle(0.03f, -0.08f, 0.4f, -0.03f), u"C++ Compiler:");
  options.add(options.labels[0]);
  options.compilerLine.create(Rectangle(0.42f, -0.09f, 1.17f, -0.03f), Str());
  options.add(options.compilerLine);
  options.compilers.create().setRect(Rectangle(0.42f, -0.17f, 1.17f, -0.11f));
  // The range test covers a selection of -1 and the \"No Compilers Detected\" row, which has an
  // index but no entry in found.
  options.compilers.setCallback(
      [](Ptr) {
        Options &o = CodeEditorObj.options;
        if (UInt(o.compilers.selected) < UInt(o.found.count)) CodeEditorObj.setCompilerPath(o.found[o.compilers.selected].path);
      },
      nullptr);
  options.add(options.compilers);
  options.labels[1].create(Rectangle(0.03f, -0.25f, 0.4f, -0.2f), u"Font Size:");
  options.add(options.labels[1]);
  options.fontSize.create().setRect(Rectangle(0.42f, -0.26f, 0.7f, -0.2f));
  options.add(options.fontSize);
  // The buttons and their names are matched by index, so both arrays have to keep the same order.
  Button *toggles[5] = {&options.colorTheme, &options.autocompleteOnEnterOnly, &options.simpleMode,
                        &options.immediateScroll, &options.endOfLineClip};
  CChar *const names[5] = {u"Color Theme", u"Autocomplete on Enter only", u"Simple Mode", u"Immediate Scroll",
                           u"End of Line Clip"};
  for (Int i = 0; i < 5; i++) {
    // Rows are 0.06 high at a step of 0.08: the first spans -0.38 to -0.32, the fifth -0.70 to
    // -0.64.
    Flt y = -0.32f - i * 0.08f;
    toggles[i]->create(Rectangle(0.03f, y - 0.06f, 0.7f, y), Str(names[i]));
    toggles[i]->mode = BUTTON_MODE_TOGGLE;
    options.add(*toggles[i]);
  }
  options.autocompleteOnEnterOnly.setCallback([](Ptr) { CodeState.autocompleteOnEnterOnly = CodeEditorObj.options.autocompleteOnEnterOnly.on; }, nullptr);
  options.simpleMode.setCallback([](Ptr) { CodeState.simpleMode = CodeEditorObj.options.simpleMode.on; }, nullptr);
  options.immediateScroll.setCallback([](Ptr) { CodeState.immediateScroll = CodeEditorObj.options.immediateScroll.on; }, nullptr);
  options.endOfLineClip.setCallback([](Ptr) { CodeState.endOfLineClip = CodeEditorObj.options.endOfLineClip.on; }, nullptr);
  // A menu that already has items keeps them; only an empty one is created. Either way it starts
  // hidden.
  for (CMenu &m : menus) {
    if (!m.items.count) m.create();
    m.hide();
    desk.add(m);
  }
  renameWindow.editor = this;
  renameWindow.create(Rectangle(-0.4f, -0.05f, 0.4f, 0.1f), u"Rename");
  renameWindow.closeButton().show();
  renameWindow.hide();
  renameWindow.text.create(Rectangle(0.03f, -0.1f, 0.75f, -0.03f), Str());
  renameWindow.add(renameWindow.text);
  desk.add(renameWindow);
  gotoLineWindow.editor = this;
  gotoLineWindow.create(Rectangle(-0.3f, -0.05f, 0.3f, 0.1f), u"Go To Line");
  gotoLineWindow.closeButton().show();
  gotoLineWindow.hide();
  gotoLineWindow.text.create(Rectangle(0.03f, -0.1f, 0.55f, -0.03f), Str());
  gotoLineWindow.add(gotoLineWindow.text);
  desk.add(gotoLineWindow);
  Button *viewToggles[3] = {&declarationsView, &showBodies, &showPrivate};
  CChar *const viewNames[3] = {u"Declarations", u"Show Bodies", u"Show Private"};
  for (Int i = 0; i < 3; i++) {
    viewToggles[i]->create(Str(viewNames[i])).hide();
    viewToggles[i]->mode = BUTTON_MODE_TOGGLE;
    desk.add(*viewToggles[i]);
  }
  // CodeState is set first. setActive(true) then shows or hides the Show Bodies and Show Private
  // buttons to match this toggle, and the active source gains or drops its view lines before it is
  // laid out again.
  declarationsView.setCallback([](Ptr) {
    CodeState.declarationsView = CodeEditorObj.declarationsView.on;
    CodeEditorObj.setActive(true);
    if (Source *s = CodeEditorObj.active) {
      if (CodeState.declarationsView) s->buildViewLines();
      else s->clearViewLines();
      s->layout();
    }
  }, nullptr);
  // Both filters rebuild the view lines from CodeState, so the new value has to be stored before
  // the rebuild. The buttons are shown only while the declarations view is on.
  showBodies.setCallback([](Ptr) { CodeState.showBodies = CodeEditorObj.showBodies.on; if (Source *s = CodeEditorObj.active) s->buildViewLines(); }, nullptr);
  showPrivate.setCallback([](Ptr) { CodeState.showPrivate = CodeEditorObj.showPrivate.on; if (Source *s = CodeEditorObj.active) s->buildViewLines(); }, nullptr);
  compactButton.create(u"").hide();
  desk.add(compactButton);
  preview.editor = this;
  desk.add(preview);
}

// Tears down in order of dependence: suggestions and view lines first, then pointers to sources,
// then the lists' views of the data, then the data itself. The lists display items and results
// held by this object, so they let go before those are cleared.
void CodeEditor::del() {
  for (Int i = 0; i < sources.sources.count; i++) {
    CloseSuggestions(*sources.sources[i]);
    sources.sources[i]->clearViewLines();
  }
  active = nullptr;
  history.clear();
  historyPos = 0;
  itemList.clearData();
  buildList.clearData();
  find.results.list.clearData();
  find.results.tree.clear();
  appChecks.clear();
  items.clear();
  buildResults.clear();
  sources.clear();
  // The data above is cleared even if create() never ran; the controls are deleted only if they
  // were built.
  if (built) {
    find.results.del();
    find.del();
    options.del();
    for (Int i = 0; i < propWindows.count(); i++) propWindows.elm(i).del();
    propWindows.clear();
    for (CMenu &m : menus) m.del();
    for (WindowIO &d : dialogs) d.del();
    renameWindow.del();
    gotoLineWindow.del();
    itemRegion.del();
    buildRegion.del();
    buildCloseButton.del();
    sourceButton.del();
    declarationsView.del();
    showBodies.del();
    showPrivate.del();
    compactButton.del();
    preview.del();
  }
  built = false;
  // Without this reset a source could still call into an editor whose controls are gone.
  CodeHooks = CodeEditorHooks();
}

void CodeEditor::setCodeSize(Flt size) {
  // Fixed cells from the left of each line: columns line up and a cell is a column.
  codeStyle.size = Vec2(size, size);
  codeStyle.spacingMode = 0;
  codeStyle.spacing = 0.56f;
  codeStyle.align = Vec2(1, 0);
  codeStyle.shadow = 0;
  // lineStyle starts as an exact copy, so it must be taken after all fields of codeStyle are set.
  lineStyle = codeStyle;
  // Each source caches cell sizes derived from the style, so a new size has to be applied to every
  // loaded source, hidden ones included.
  for (Int i = 0; i < sources.sources.count; i++) applyCodeStyle(*sources.sources[i]);
}

void CodeEditor::applyCodeStyle(Source &s) {
  s.codeStyle = &codeStyle;
  s.charWidth = codeStyle.size.y * codeStyle.spacing;
  s.lineHeight = codeStyle.size.y * 1.15f;
  // Markup prepared for the previous style is marked stale, so that it is not reused at the new
  // size.
  for (Int i = 0; i < s.lineCount(); i++) s.line(i).markupValid = false;
}

// --- activation and layout ---
namespace {
// These top menu entries belong to the code editor alone; setActive shows them on activation and
// hides them on leaving.
CChar *const MenuEntries[5] = {u"CE File", u"CE Edit", u"CE View", u"CE Configuration", u"CE Play"};
// Asks for existence first, so a menu without the entry counts as off.
Bool MenuOn(CChar *path) { return MainMenu.exists(path) && MainMenu.isOn(path); }
} // namespace

// Activation restores what was visible from the menu entries and the toggles, then lays everything
// out. Deactivation hides the controls but keeps the active source, so coming back shows the same
// one.
void CodeEditor::setActive(Bool on) {
  if (on) {
    // Does its work on the first activation only and returns at once afterwards. It comes first
    // because the settings it reads may choose the active source shown just below.
    loadData();
    if (active) {
      active->show();
      active->activate();
    }
    Visible(sourceButton, active != nullptr);
    // The compact layout shows the item region whatever the menu entry says.
    Visible(itemRegion, MenuOn(u"CE View/Project") || compactLayout);
    const Bool results = MenuOn(u"CE View/Build Result");
    Visible(buildRegion, results);
    Visible(buildCloseButton, results);
    for (Int i = 0; i < propWindows.count(); i++)
      if (propWindows.elm(i).shown) propWindows.elm(i).show();
    declarationsView.show();
    Visible(showBodies, declarationsView.on);
    Visible(showPrivate, declarationsView.on);
    layout();
  } else {
    if (active) active->hide();
    for (Int i = 0; i < propWindows.count(); i++) {
      PropWindow &w = propWindows.elm(i);
      // Records whether the window was open before hiding it, so that activation brings back just
      // those. Swapping these two lines would lose every open window.
      w.shown = !w.hidden;
      w.hide();
    }
    options.hide();
    find.hide();
    sourceButton.hide();
    itemRegion.hide();
    buildRegion.hide();
    buildCloseButton.hide();
    declarationsView.hide();
    showBodies.hide();
    showPrivate.hide();
  }
  // Entries the menu does not have are skipped, so this also works with a menu that lacks them.
  for (CChar *e : MenuEntries)
    if (MainMenu.entryOf(e) >= 0) MainMenu.setEntryVisible(e, on);
}

// Places the controls from the screen edges inwards, in coordinates from -w to w and -h to h with
// y growing upwards. The source comes last because it fills what the item and build regions leave
// free.
void CodeEditor::layout() {
  if (!built) return;
  const Vec2 px = PixelToScreenSize(VecI2(1, 1));
  const Flt w = Display.extent.x, h = Display.extent.y;
  const Bool menu = !MainMenu.hidden && MainMenu.rect.height() > 0;
  // The work area ends at the lower edge of the menu, or at the top of the screen when the menu is
  // hidden or has no height.
  const Flt top = menu ? MainMenu.rect.min.y : h;
  Flt x = ModeTabs.rect.max.x + 0.06f;
  // Tabs that have no height yet would give flat buttons, hence the fallback of 0.05.
  const Flt tabH = ModeTabs.rect.height() > 0 ? ModeTabs.rect.height() : 0.05f;
  const Flt widths[3] = {0.21f, 0.28f, 0.29f};
  Button *toggles[3] = {&declarationsView, &showBodies, &showPrivate};
  // Each toggle starts where the one before it ended, in a row that begins just right of the mode
  // tabs.
  for (Int i = 0; i < 3; i++) {
    toggles[i]->setRect(Rectangle(x, ModeTabs.rect.max.y - tabH, x + widths[i], ModeTabs.rect.max.y));
    x += widths[i];
  }
  const Flt menuH = menu ? MainMenu.rect.height() : 0.05f;
  sourceButton.setRect(Rectangle(w - menuH, top, w, top + menuH));
  const Flt size = codeStyle.size.y;
  // The width is fixed at 160 pixels, so it is converted through the pixel size and does not scale
  // with the window.
  itemRegion.setRect(Rectangle(-w, -h, -w + 160 * px.x, top));
  itemRegion.barWidth = 16 * px.x;
  itemList.setElementHeight(size).setTextSize(size, 0);
  itemList.setColumnWidth(0, 0.8f * size);
  // The name column gets what the scroll bar and the icon column leave. The lower bound of 0
  // matters for a large font, where that remainder would turn negative.
  itemList.setColumnWidth(1, std::max(0.0f, itemRegion.rect.width() - itemRegion.barWidth - 0.8f * size));
  buildRegion.setRect(Rectangle(-w, -h, w, -h + 0.5f));
  buildRegion.barWidth = 16 * px.x;
  buildList.setColumnHeight(1.3f * size).setElementHeight(size).setTextSize(size, 0);
  const Flt head = 1.3f * size;
  // The close button is a square as high as the list's head row, set at that row's right end but
  // left of the scroll bar.
  const Flt right = w - buildRegion.barWidth;
  buildCloseButton.setRect(Rectangle(right - head, -h + 0.5f - head, right, -h + 0.5f));
  find.place();
  // The list state is saved before each rebuild in this code; keep the two calls together and in
  // this order.
  saveListState();
  rebuildList();
  if (active) {
    // A hidden region gives its space to the source: the left edge falls back to -w and the bottom
    // edge to -h.
    const Flt left = itemRegion.hidden ? -w : itemRegion.rect.max.x;
    const Flt bottom = buildRegion.hidden ? -h : buildRegion.rect.max.y;
    active->setRect(Rectangle(left, bottom, w, top));
    active->layout();
  }
}

// For a modified, read-only a.cpp in project p the result is \"a.cpp* (Read Only) - p\". The dash
// appears only when both a source and a project are present.
Str CodeEditor::titleText() const {
  Str t;
  if (active) {
    t = active->path;
    if (active->modified()) t += Char('*');
    if (active->readOnly) t += " (Read Only)";
  }
  if (projectPath.length()) {
    if (t.length()) t += " - ";
    t += projectPath;
  }
  return t;
}

// Copies the state into the editor frame's record and lets the frame compose the title. Call it
// after a change of the active source, its modified or read-only state, or the project path.
void CodeEditor::updateTitle() {
  CodeEditorTitleState &c = EditorDocs.code;
  c.projectPath = projectPath;
  c.sourceOpen = active != nullptr;
  c.sourcePath = active ? active->path : Str();
  c.modified = active && active->modified();
  c.readOnly = active && active->readOnly;
  UpdateEditorTitle();
}

// --- sources ---
Source *CodeEditor::findSource(const Str &path) const {
  // Paths are matched with SamePath rather than as plain text. A null result means not loaded;
  // nothing is read from disk here.
  for (Int i = sources.sources.count - 1; i >= 0; i--)
    if (SamePath(sources.sources[i]->path, path)) return sources.sources[i];
  return nullptr;
}

// Returns the loaded source for a path or reads it in, and null when loading fails. A source
// loaded here is hidden and not marked as opened until setActiveSource takes it.
Source *CodeEditor::findOrLoadSource(const Str &path) {
  if (Source *s = findSource(path)) return s;
  Source *s = new Source;
  applyCodeStyle(*s);
  // The source joins the list only after a successful load, so on failure this function still owns
  // it and must delete it.
  if (!s->load(path)) {
    delete s;
    return nullptr;
  }
  s->hide();
  if (built && Gui.activeDesktop) Gui.activeDesktop->add(*s);
  sources.sources.add(s);
  return s;
}

void CodeEditor::removeSource(Source *s) {
  if (!s) return;
  // Runs while the source is still in the list and alive: if it is the active one, another gets
  // activated, which calls hide() on this source and uses its place in the list to find the next.
  sourceClosed(s);
  for (Int i = 0; i < sources.sources.count; i++)
    if (sources.sources[i] == s) {
      sources.sources.removeAt(i, true);
      break;
    }
  CloseSuggestions(*s);
  delete s;
}

// Accepts null, which leaves no source active. For the source that is already active it returns at
// once, without a new layout or title.
void CodeEditor::setActiveSource(Source *s) {
  if (s == active) return;
  if (active) active->hide();
  active = s;
  if (active) {
    // Separates sources the user has opened from those loaded in the background, for example by
    // the preview; activateNext considers only the former.
    active->opened = true;
    active->show();
    // The source gets its rectangle before it is activated and focused, since it may have been
    // loaded hidden and never laid out.
    layout();
    active->activate();
    active->setFocus();
  }
  Visible(sourceButton, active != nullptr);
  if (built) {
    // The source fills the middle of the screen: what lies over it comes to the front.
    buildRegion.moveToFront();
    buildCloseButton.moveToFront();
    find.moveToFront();
    find.results.moveToFront();
  }
  saveListState();
  rebuildList();
  updateTitle();
}

void CodeEditor::activateNext() {
  // Stays -1 when the active source is not in the list; the search below then starts at index 0.
  Int at = -1;
  for (Int i = 0; i < sources.sources.count; i++)
    if (sources.sources[i] == active) at = i;
  const Int n = sources.sources.count;
  for (Int k = 1; k <= n; k++) {
    // Walks the list once as a ring, starting after the active source. With n = 3 and at = 2, k =
    // 1 gives 6 % 3 = 0. Adding n keeps the sum from going negative, and the last step lands on
    // the active source, which the next test skips.
    Source *s = sources.sources[(at + k + n) % n];
    if (s != active && s->opened) {
      setActiveSource(s);
      return;
    }
  }
  // No other opened source is left, so the editor ends up with none active.
  setActiveSource(nullptr);
}

// An extension that is not a source's is refused without a message, even when quiet is false. The
// quiet flag only silences a failed load, as when the settings reopen earlier files.
Bool CodeEditor::openSource(const Str &path, Bool quiet, Bool readOnly) {
  if (!IsSourceExt(PathExtension(path))) return false;
  Source *s = findSource(path);
  if (!s) {
    s = findOrLoadSource(path);
    if (!s) {
      if (!quiet) CodeMessage(u"Error", Str("Can't load \"") + path + "\" file.");
      return false;
    }
  }
  // Read-only can only be added here: opening the file again without the flag does not make it
  // writable.
  s->readOnly |= readOnly;
  setActiveSource(s);
  return true;
}

void CodeEditor::openFile(const Str &path) {
  // The code editor is brought up before the file is handled; a file that is neither a project nor
  // a source still causes this switch.
  SetActiveEditor(EDITOR_CODE);
  Str ext = PathExtension(path);
  if (EqualText(ext, "kxproj")) loadProject(path);
  else if (IsSourceExt(ext)) openSource(path, false, false);
}

// Removes the references to a source that is closing, without deleting it; removeSource does that
// afterwards.
void CodeEditor::sourceClosed(Source *s) {
  // Goes backwards so that a removal does not shift entries still to be visited.
  for (Int i = history.count - 1; i >= 0; i--)
    if (history[i].source == s) {
      history.removeAt(i, true);
      // Keeps the position at the same neighbor: with historyPos 3, removing entry 1 moves it to
      // 2. Entries at or after the position leave it alone.
      if (historyPos > i) historyPos--;
    }
  // Symbols can outlive the source that defined them. Clearing the pointer makes jumpToSymbol
  // return early instead of following it. A symbol that now belongs to another source is left
  // untouched.
  for (Int i = 0; i < s->defined.count; i++)
    if (Symbol *y = s->defined[i].get())
      if (y->source == s) y->source = nullptr;
  // Cleared before activateNext, so the closing source no longer counts as opened.
  s->opened = false;
  if (s == active) activateNext();
}

// Two sources must not share a path. If the target is open in the editor, the save is refused; if
// it was only loaded in the background, that copy is removed before the file is written.
Bool CodeEditor::saveSourceAs(Source *s, const Str &path) {
  Source *other = findSource(path);
  if (other && other != s) {
    if (other->opened) {
      CodeMessage(u"Error", u"Destination file is currently being edited in another source and cannot be overwritten.");
      return false;
    }
    removeSource(other);
  }
  Bool ok = s->save(path);
  // The refresh and the title update happen even when saving failed; the caller learns of the
  // failure from the result.
  refresh(false);
  updateTitle();
  return ok;
}

// --- navigation ---
Bool SourceLocation::operator==(const SourceLocation &o) const {
  // Lines are compared by the 16 bytes of their id, not by index, so a recorded place stays the
  // same when lines are added or removed above it.
  return col == o.col && source == o.source && std::memcmp(line.b, o.line.b, 16) == 0;
}

// Without an active source the result is a default location. If the cursor is on no existing line,
// the source and column are set and the line id stays at its default.
SourceLocation CodeEditor::currentLocation() const {
  SourceLocation l;
  if (!active) return l;
  l.col = active->cursor.x;
  if (Line *line = active->findLine(active->cursor.y)) l.line = line->id;
  l.source = active;
  return l;
}

// Records the cursor's place at historyPos, the slot just after the last recorded place. Entries
// below it are what goBack returns to; entries above it are kept rather than dropped when a new
// one is inserted.
void CodeEditor::pushLocation() {
  if (!active) return;
  const SourceLocation now = currentLocation();
  Int &pos = historyPos;
  // At position 0 there is no previous entry: pos - 1 is -1, which as UInt exceeds any count.
  if (UInt(pos - 1) < UInt(history.count)) {
    SourceLocation &prev = history[pos - 1];
    if (prev == now) return;
    // Small moves within a line do not fill the history: from column 10, a move to 13 only updates
    // the entry, while a move to 14 adds a new one.
    if (prev.source == now.source && std::memcmp(prev.line.b, now.line.b, 16) == 0 && std::abs(prev.col - now.col) <= 3) {
      prev.col = now.col;
      return;
    }
  }
  // The place is already the next entry, as happens after goBack, so the position steps over it
  // instead of inserting a duplicate.
  if (UInt(pos) < UInt(history.count) && history[pos] == now) {
    pos++;
    return;
  }
  history.insertAt(pos) = now;
  pos++;
  // At most 128 entries are kept on each side of the position. When it reaches 129 the oldest
  // entry goes and the position drops to 128, still after the same entry.
  if (pos > 128) {
    history.removeAt(0, true);
    pos--;
  } else if (history.count - pos > 128) {
    history.removeAt(history.count - 1, true);
  }
}

namespace {
// Finds where a line is now by its id, and returns -1 if it no longer exists. The search is linear
// over the source's lines.
Int LineById(const Source &s, const UID &id) {
  for (Int i = 0; i < s.lineCount(); i++)
    if (std::memcmp(s.line(i).id.b, id.b, 16) == 0) return i;
  return -1;
}
} // namespace

void CodeEditor::goBack() {
  if (UInt(historyPos - 1) >= UInt(history.count)) return;
  // Stores the present place first, so it stays in the history ahead of the position. From here on
  // the entry just below the position is normally the present place.
  pushLocation();
  for (;;) {
    const SourceLocation before = currentLocation();
    // With entries A, B and the cursor at C, the push gives A, B, C and position 3. The first pass
    // lands on C and changes nothing, so the loop goes on; the second lands on B at position 1 and
    // stops.
    historyPos--;
    const SourceLocation r = history[historyPos];
    // The pointer is still valid because sourceClosed removes the entries of a closing source, and
    // readData empties the history before it clears the sources.
    setActiveSource(r.source);
    if (active) {
      active->clearSelection();
      Int y = LineById(*active, r.line);
      // If the recorded line was deleted, the cursor goes to the start of the source.
      active->cursor = y >= 0 ? Source::Pos(r.col, y) : Source::Pos(0, 0);
      if (CodeState.declarationsView && y >= 0) active->goToLine(y);
      else active->scrollToCursor();
    }
    // Ends once the place has really changed or no earlier entry is left, so one command never
    // appears to do nothing while there is somewhere to go.
    if (!(currentLocation() == before) || UInt(historyPos - 1) >= UInt(history.count)) break;
  }
}

void CodeEditor::openAt(Source *s, Int line) {
  // Records the place being left, so it has to run before the active source or the cursor changes.
  // The target is not recorded here.
  pushLocation();
  // Must be compared before setActiveSource, after which the two are always equal.
  const Bool changed = s != active;
  setActiveSource(s);
  if (!active) return;
  active->clearSelection();
  active->cursor = Source::Pos(0, 0);
  active->goToLine(line, changed);
}

void CodeEditor::openAtResult(const BuildResult &r) {
  Source *s = findOrLoadSource(r.file);
  if (!s) return;
  // The result carries a line id, so it still finds its line after edits above it. If that line is
  // gone, the source opens at its first line.
  Int y = LineById(*s, r.id);
  openAt(s, std::max(y, 0));
}

void CodeEditor::jumpToSymbol(Symbol *y) {
  // Symbols of a source without a path, such as keywords, have no file to show, so the jump ends
  // before the history is touched.
  if (!y || !y->source || !y->source->path.length()) return;
  pushLocation();
  setActiveSource(y->source);
  // The position comes from the name's token. If the index is out of range or the token has no
  // line, the source is still activated but the cursor stays where it was.
  if (active && UInt(y->nameToken) < UInt(active->tokens.count)) {
    Token &t = *active->tokens[y->nameToken];
    if (t.line) {
      active->clearSelection();
      active->cursor = Source::Pos(t.col, t.line->index);
      active->scrollToCursor(true, true);
    }
  }
  // The target is recorded as well as the origin, so a later goBack can return to it. If the
  // cursor did not move, pushLocation recognizes the entry and adds nothing.
  pushLocation();
}

// --- build results ---
void CodeEditor::clearBuildResults() { buildResults.clear(); }
CodeEditor::BuildResult &CodeEditor::addBuildResult() { return buildResults.New(); }
void CodeEditor::showBuildResults(Bool show) {
  // Hands the collected results to the list, so call this after the last addBuildResult.
  buildList.setData(buildResults);
  buildRegion.setContentSize(nullptr);
  // Passing false updates the list without closing a region that is already shown.
  if (show && MainMenu.exists(u"CE View/Build Result")) MainMenu.setOn(u"CE View/Build Result", true);
}

// --- data and settings ---
void CodeEditor::loadData() {
  if (ceLoaded) return;
  // Set before any work, so calls made while the settings open files cannot start a second load.
  ceLoaded = true;
  EngineMacros = PredefinedMacros;
  if (!readData(dataPath)) ExitWithError(u"Error loading \"Code Editor.dat\".");
  // The working lists start as copies of the engine's, and the active ones as copies of those. The
  // data file must therefore be read first, and the settings last, since they may load a project
  // on top of these lists.
  WorkMacros = EngineMacros;
  ActiveMacros = WorkMacros;
  WorkSymbols = EngineSymbols;
  ActiveSymbols = WorkSymbols;
  readSettings(settings);
  saveListState();
  rebuildList();
}

// Replaces engine symbols, macros, sources and items with the file's contents. Everything is
// parsed into a local CodeData first, so an unreadable file returns false before anything is
// changed.
Bool CodeEditor::readData(const Str &path) {
  File f;
  if (!f.read(path)) return false;
  CodeData data;
  if (!ReadCodeData(f, data)) return false; // the lists stay as they were
  EngineSymbols = data.symbols;
  // Starts over from the predefined macros, so reading again does not pile up duplicates. Sorting
  // waits until the last one is added.
  EngineMacros = PredefinedMacros;
  for (Int i = 0; i < data.macros.count; i++) EngineMacros.add(data.macros[i]);
  SortMacros(EngineMacros);
  // The active pointer and the history refer to sources about to be cleared, so they go first.
  active = nullptr;
  history.clear();
  historyPos = 0;
  sources.clear();
  for (Int i = 0; i < data.sources.count; i++) {
    Source *s = data.sources[i];
    applyCodeStyle(*s);
    s->hide();
    if (built && Gui.activeDesktop) Gui.activeDesktop->add(*s);
    sources.sources.add(s);
  }
  // The sources now belong to the editor. Emptying this list keeps the destructor of data from
  // deleting them at the end of the function.
  data.sources.clear();
  items.clear();
  // The compact layout leaves out a single root and puts its children at the top level. In both
  // branches the items are copied, because data is destroyed on return.
  if (compactLayout && data.items.count() == 1) {
    Item &root = data.items.elm(0);
    for (Int i = 0; i < root.children.count(); i++) items.add().copyFrom(root.children.elm(i));
  } else {
    for (Int i = 0; i < data.items.count(); i++) items.add().copyFrom(data.items.elm(i));
  }
  return true;
}

namespace {
// Leaves out unchanged when the attribute is missing, so a caller can set a default beforehand,
// and the result tells whether a value was given.
Bool BoolAttr(const XmlElem &e, CChar *name, Bool &out) {
  if (XmlAttr *a = e.findAttr(name)) {
    out = ParseBool(a->value.text());
    return true;
  }
  return false;
}
void SetToggle(Button &b, Bool on) { b.setState(on, false); }
} // namespace

// Applies only what is present: a missing element or attribute leaves its setting alone.
void CodeEditor::readSettings(const XmlElem &e) {
  Bool b;
  if (XmlElem *t = e.findElem(u"Theme")) {
    if (BoolAttr(*t, u"Color", b)) SetToggle(options.colorTheme, b);
    if (XmlAttr *a = t->findAttr(u"FontSize")) {
      Int size = ParseInt(a->value.text());
      // The stored number must match an entry of the size list; any other value leaves the
      // selection as it is.
      for (Int i = 0; i < options.fontSizes.count; i++)
        if (options.fontSizes[i] == size) options.fontSize.select(i);
    }
  }
  if (XmlElem *t = e.findElem(u"Edit")) {
    if (BoolAttr(*t, u"AutocompleteOnEnterOnly", b)) SetToggle(options.autocompleteOnEnterOnly, b);
    if (BoolAttr(*t, u"SimpleMode", b)) SetToggle(options.simpleMode, b);
    if (BoolAttr(*t, u"ImmediateScroll", b)) SetToggle(options.immediateScroll, b);
    if (BoolAttr(*t, u"EndOfLineClip", b)) SetToggle(options.endOfLineClip, b);
  }
  if (XmlElem *t = e.findElem(u"Compiler"))
    if (XmlAttr *a = t->findAttr(u"Path")) setCompilerPath(a->value);
  // The project comes before the opened files, and the compact layout restores neither.
  if (!compactLayout) {
    if (XmlElem *t = e.findElem(u"Project"))
      if (XmlAttr *a = t->findAttr(u"File")) loadProject(a->value);
    if (XmlElem *t = e.findElem(u"OpenedFiles"))
      for (Int i = 0; i < t->children.count; i++) {
        const XmlElem &f = t->children[i];
        if (!EqualText(f.name, "File")) continue;
        XmlAttr *name = f.findAttr(u"Name");
        if (!name) continue;
        Bool readOnly = false;
        BoolAttr(f, u"Const", readOnly);
        // Opened quietly, so a file that has since been moved or deleted is skipped without a
        // message box.
        if (!openSource(name->value, true, readOnly) || !active) continue;
        if (XmlAttr *c = f.findAttr(u"Cursor")) {
          // The text is column, then line, both counted from 0: \"5,10\" means column 5 on line
          // index 10. Text without a comma, such as \"5 10\", gives fewer than two parts and is
          // split again at spaces.
          Memc<Str> parts = SplitText(c->value, ',');
          if (parts.count < 2) parts = SplitText(c->value, ' ');
          if (parts.count >= 2) {
            // Negative numbers are raised to 0; there is no upper bound at this point.
            active->cursor = Source::Pos(std::max(0, ParseInt(parts[0].text())), std::max(0, ParseInt(parts[1].text())));
            active->scrollToCursor(false, true);
          }
        }
      }
  }
  if (XmlElem *t = e.findElem(u"Configuration")) {
    if (BoolAttr(*t, u"Debug", b)) setConfigDebug(b);
    if (BoolAttr(*t, u"32-Bit", b)) setConfig32Bit(b);
    if (BoolAttr(*t, u"DX9", b)) setConfigDX9(b);
    if (BoolAttr(*t, u"EXE", b)) setConfigEXE(b);
  }
  if (XmlElem *t = e.findElem(u"SuggestionHistory")) {
    // The stored list replaces the current one. If it is too long, entries go from the front, so
    // those at the end survive.
    SuggestionHistory = t->data;
    while (SuggestionHistory.count > SUGGESTION_HISTORY_MAX) SuggestionHistory.removeAt(0, true);
  }
}

// --- options and configuration ---
namespace {
// Keeps a pair of opposite menu entries in step: exactly one is ticked, and an entry the menu
// lacks is skipped.
void Tick(CChar *on, CChar *off, Bool state) {
  if (MainMenu.exists(on)) MainMenu.setOn(on, state, true);
  if (MainMenu.exists(off)) MainMenu.setOn(off, !state, true);
}
} // namespace

void CodeEditor::setCompilerPath(const Str &path) {
  compilerPath = path;
  // Reset first, so a path that is empty or not a program does not keep the version of the
  // previous compiler.
  compilerVersion = -1;
  if (built) options.compilerLine.setText(path, true);
  if (!path.length() || !OS::IsProgram(path.text())) return;
  std::string text;
  // Outside input never reaches a shell: the program is run by its path with one fixed argument.
  OS::ProgramOutput(path.text(), {u"--version"}, text, 5000);
  compilerVersion = CompilerMajorVersion(text);
}

// This and the next three setters store the flag and tick the matching pair of menu entries.
// Change the flags through them, or the menu shows the wrong choice.
void CodeEditor::setConfigDebug(Bool on) {
  configDebug = on;
  Tick(u"CE Configuration/Debug", u"CE Configuration/Release", on);
}
void CodeEditor::setConfig32Bit(Bool on) {
  config32Bit = on;
  Tick(u"CE Configuration/32-bit", u"CE Configuration/64-bit", on);
}
void CodeEditor::setConfigDX9(Bool on) {
  configDX9 = on;
  Tick(u"CE Configuration/DirectX 9", u"CE Configuration/DirectX 10+", on);
}
void CodeEditor::setConfigEXE(Bool on) {
  configEXE = on;
  Tick(u"CE Configuration/EXE", u"CE Configuration/DLL", on);
}

// Takes the major version from the first line of a compiler's --version text, or -1 if there is
// none. \"g++ (GCC) 13.2.0\" gives 13: the search starts after the last ')', so numbers inside the
// brackets are not considered.
Int CompilerMajorVersion(const std::string &text) {
  std::string first = text.substr(0, text.find('\n'));
  size_t from = first.rfind(')');
  from = from == std::string::npos ? 0 : from + 1;
  for (size_t i = from; i < first.size(); i++)
    if (first[i] >= '0' && first[i] <= '9' && (i == 0 || first[i - 1] == ' ' || first[i - 1] == '-')) {
      // A number counts only if it starts a word and is followed by a dot, so a bare date or build
      // number is passed over. The limit on v stops the sum before it overflows; a longer number
      // then ends on a digit, not a dot, and is rejected.
      size_t k = i;
      Int v = 0;
      while (k < first.size() && first[k] >= '0' && first[k] <= '9' && v < 100000) v = v * 10 + (first[k++] - '0');
      if (k < first.size() && first[k] == '.') return v;
    }
  return -1;
}

void FindCompilers(const Str &pathList, Memc<CompilerChoice> &out) {
  out.clear();
  Memc<Str> folders = SplitText(pathList, ':');
  // The names form the outer loop, so the result holds at most one entry per name, with g++ ahead
  // of clang++ regardless of folder order.
  for (CChar8 *name : {"g++", "clang++"})
    for (Int i = 0; i < folders.count; i++) {
      if (!folders[i].length() || folders[i].firstChar() != '/') continue; // only full folders: no relative lookups
      Str path = folders[i];
      if (path.lastChar() != '/') path += Char('/');
      path += name;
      if (!OS::IsProgram(path.text())) continue;
      std::string text;
      OS::ProgramOutput(path.text(), {u"--version"}, text, 5000);
      CompilerChoice &c = out.New();
      c.path = path;
      c.version = CompilerMajorVersion(text);
      c.name = Str(name);
      // A known version is appended, as in \"g++ 13\"; with -1 the plain name stays.
      if (c.version >= 0) c.name = c.name + " " + c.version;
      break; // the first of that name on the path is the one a build would run
    }
}

void CodeEditor::Options::listCompilers(const Str *pathList) {
  Str list;
  // A given list takes the place of the PATH variable. With neither, the list is empty and no
  // compiler is found.
  if (pathList) list = *pathList;
  else if (const char *env = std::getenv("PATH")) list = Str(OS::TextFromUtf8(env).c_str());
  FindCompilers(list, found);
  compilerRows.clear();
  for (Int i = 0; i < found.count; i++) compilerRows.add(found[i].name);
  if (!found.count) compilerRows.add(Str(u"No Compilers Detected"));
  // The combo box keeps the texts' addresses: the rows stay in compilerRows.
  compilerTexts.clear();
  // The addresses are collected in a loop of their own, after the last row was added, so no later
  // growth of compilerRows can affect them.
  for (Int i = 0; i < compilerRows.count; i++) compilerTexts.push_back(compilerRows[i].text());
  compilers.setData(compilerTexts.data(), Int(compilerTexts.size()));
  // Starts with nothing selected, then picks the row of the current compiler path. Rows and found
  // share their indices, so i fits both.
  compilers.select(-1, true);
  for (Int i = 0; i < found.count; i++)
    if (editor && SamePath(found[i].path, editor->compilerPath)) compilers.select(i, true);
}

void CodeEditor::Options::hide() { ClosableWindow::hide(); }

void CodeEditor::Options::stepFontSize(Int steps) {
  // An empty list would give std::clamp an upper bound of -1 below its lower bound of 0, which is
  // undefined.
  if (!fontSizes.count) return;
  fontSize.select(std::clamp(fontSize.selected + steps, 0, fontSizes.count - 1));
}

// --- small windows ---
Bool CodeEditor::openRename() {
  // Takes the selected items, or the one at the cursor if nothing is selected. Renaming needs
  // exactly one item that is not constant; otherwise the list is emptied again and false returned.
  // Ids are stored instead of pointers.
  renameItems.clear();
  for (Int i = 0; i < itemList.selection.count; i++)
    if (const Item *e = static_cast<const Item *>(itemList.elementAt(itemList.selection[i]))) renameItems.add(e->id);
  if (!renameItems.count)
    if (const Item *e = itemList(itemList.cursor)) renameItems.add(e->id);
  const Item *e = renameItems.count == 1 ? FindById(items, renameItems[0]) : nullptr;
  if (!e || e->constant) {
    renameItems.clear();
    return false;
  }
  renameWindow.text.setText(e->name, true);
  renameWindow.text.setCursor(e->name.length());
  renameWindow.show();
  renameWindow.activate();
  return true;
}

// Only applications that are not constant have properties. Each gets one window: a second request
// refills the existing one with the item's current values, dropping edits that were not applied.
CodeEditor::PropWindow *CodeEditor::openProperties(Item &item, Desktop &desk) {
  if (item.kind != ITEM_APPLICATION || item.constant) return nullptr;
  for (Int i = 0; i < propWindows.count(); i++) {
    PropWindow &w = propWindows.elm(i);
    if (FindById(items, w.item) != &item) continue;
    w.headers.setText(item.headers, true);
    w.libraries.setText(item.libraries, true);
    w.activate();
    return &w;
  }
  PropWindow &w = propWindows.add();
  w.editor = this;
  // The window remembers the item by id, so it can tell later whether the item still exists.
  w.item = item.id;
  w.create(Rectangle(-0.5f, -0.15f, 0.5f, 0.15f), Str("Properties of ") + item.name);
  w.closeButton().show();
  static CChar *const names[2] = {u"Headers", u"Libraries"};
  TextLine *lines[2] = {&w.headers, &w.libraries};
  for (Int i = 0; i < 2; i++) {
    const Flt y = -0.02f - i * 0.08f;
    w.labels[i].create(Rectangle(0.02f, y - 0.06f, 0.22f, y), Str(names[i]));
    w.add(w.labels[i]);
    lines[i]->create(Rectangle(0.24f, y - 0.06f, 0.97f, y), Str());
    w.add(*lines[i]);
  }
  w.headers.setText(item.headers, true);
  w.libraries.setText(item.libraries, true);
  w.headers.setDesc(u"Header paths separated by '|'");
  w.ok.create(Rectangle(0.55f, -0.24f, 0.75f, -0.18f), u"OK");
  // The callbacks keep the address of w, so elements of propWindows must not move when another
  // window is added.
  w.ok.setCallback([](Ptr p) { static_cast<PropWindow *>(p)->apply(); }, &w);
  w.add(w.ok);
  w.cancel.create(Rectangle(0.77f, -0.24f, 0.97f, -0.18f), u"Cancel");
  w.cancel.setCallback([](Ptr p) { static_cast<PropWindow *>(p)->hide(); }, &w);
  w.add(w.cancel);
  desk.add(w);
  w.activate();
  return &w;
}

void CodeEditor::PropWindow::apply() {
  hide();
  // Looked up again by id, because the item may have been removed while the window was open.
  // Unchanged text returns early and saves a needless parse and project save.
  Item *e = editor ? FindById(editor->items, item) : nullptr;
  if (!e || (EqualText(e->headers.text(), headers.text.text(), true) && EqualText(e->libraries.text(), libraries.text.text(), true)))
    return;
  e->headers = headers.text;
  e->libraries = libraries.text;
  // The header list drives the header parse.
  editor->refresh(true);
  editor->saveProjectIfNamed();
}

void CodeEditor::openContextMenu(Int which) {
  // Item kinds serve as indices here, with 0 also used for empty space and 5 for build results.
  // The cast rejects negative values along with those too large.
  if (UInt(which) >= 6) return;
  CMenu &m = menus[which];
  if (!m.items.count) return;
  m.activate();
  m.setPos(Mouse.pos);
}

void CodeEditor::RenameWindow::update(const GuiContext &c) {
  ClosableWindow::update(c);
  // Tested after the base update, which may have closed the window in this same frame. Only the
  // active window reacts to Enter.
  if (hidden || Gui.activeWindow != this || !editor) return;
  if (Keyboard.currentKey == VK_RETURN) {
    editor->renameSelected(text.text);
    hide();
    // Consumes the key, so that whatever is updated later in this frame does not react to the same
    // Enter.
    Keyboard.currentKey = 0;
  }
}

void CodeEditor::GotoLineWindow::activate() {
  ClosableWindow::activate();
  if (!editor || !editor->active) return;
  Source &s = *editor->active;
  // Lines are shown counted from 1 while the cursor counts from 0, so line index 11 appears as 12.
  // An empty source still offers the range 1..1.
  setTitle(Str("Go To Line (1..") + std::max(1, s.lineCount()) + ")");
  text.setText(Str() + (s.cursor.y + 1), true);
  text.setCursor(text.text.length());
}

void CodeEditor::GotoLineWindow::update(const GuiContext &c) {
  ClosableWindow::update(c);
  if (hidden || Gui.activeWindow != this || !editor) return;
  if (Keyboard.currentKey == VK_RETURN) {
    // The place being left is recorded before the jump, so goBack can return to it. The typed
    // number is turned back into an index by subtracting 1.
    editor->pushLocation();
    if (editor->active) editor->active->goToLine(ParseInt(text.text.text()) - 1);
    hide();
    Keyboard.currentKey = 0;
  }
}

void CodeEditor::ItemRegion::update(const GuiContext &c) {
  // Handled before Region::update, so that with Ctrl held the wheel changes the font size and is
  // used up before the region sees it. The sign is reversed: a positive wheel steps towards the
  // start of the size list.
  if (editor && Keyboard.ctrl && Mouse.wheel != 0 && Gui.wheelTarget && (Gui.wheelTarget == this || contains(Gui.wheelTarget))) {
    editor->options.stepFontSize(-Mouse.wheel);
    Mouse.consumeWheel();
  }
  Region::update(c);
  if (!editor || hidden || c.hidden) return;
  _List &list = editor->itemList;
  const Bool overList = Gui.mouseOver == &list || list.contains(Gui.mouseOver);
  if ((Mouse.buttons[1] & BUTTON_PUSHED) && (overList || Gui.mouseOver == this)) {
    const Item *it = overList ? editor->itemList(list.lit) : nullptr;
    if (it) {
      // The row under the mouse becomes the cursor and the selection is cleared, so a command from
      // the menu, such as openRename, falls back to the clicked row instead of an older selection.
      list.cursor = list.lit;
      list.selection.clear();
    }
    // The kind of the clicked item picks the menu; a click beside the rows opens menu 0.
    editor->openContextMenu(it ? it->kind : 0);
  }
  // A double click opens a file's source, or opens and closes an element with children.
  if ((Mouse.buttons[0] & BUTTON_DOUBLE) && (Gui.mouseOver == &list || list.contains(Gui.mouseOver)) && list.lit >= 0)
    if (Item *it = editor->itemList(list.lit)) {
      if (it->kind == ITEM_FILE) editor->openSource(it->path, false, false);
      else {
        // The new state is saved before the list is rebuilt, the same order as elsewhere.
        it->opened = !it->opened;
        editor->saveListState();
        editor->rebuildList();
      }
    }
}

void CodeEditor::BuildRegion::update(const GuiContext &c) {
  Region::update(c);
  if (!editor || hidden || c.hidden) return;
  _List &list = editor->buildList;
  // Results without a file, such as plain messages, do not react to a double click.
  if ((Mouse.buttons[0] & BUTTON_DOUBLE) && (Gui.mouseOver == &list || list.contains(Gui.mouseOver)) && list.lit >= 0)
    if (const BuildResult *r = editor->buildList(list.lit))
      if (r->file.length()) editor->openAtResult(*r);
  if ((Mouse.buttons[1] & BUTTON_PUSHED) && (Gui.mouseOver == this || contains(Gui.mouseOver))) editor->openContextMenu(5);
}

// Draws the source file under the mouse in the item list over the editing area, without making it
// active. It depends on the list's lit row and so ends by itself when the mouse leaves the list.
void CodeEditor::SourcePreview::draw(const GuiContext &c) {
  if (!editor || hidden) return;
  CodeEditor &e = *editor;
  if (!(Gui.mouseOver == &e.itemList || e.itemList.contains(Gui.mouseOver)) || e.itemRegion.hidden) return;
  const Item *it = e.itemList(e.itemList.lit);
  if (!it || it->kind != ITEM_FILE || !IsSourceExt(PathExtension(it->path))) return;
  // The first hover loads the file and leaves it in the source list, hidden and not marked as
  // opened; later frames find it there instead of reading it again. The active source needs no
  // preview.
  Source *s = e.findOrLoadSource(it->path);
  if (!s || s == e.active) return;
  const Flt w = Display.extent.x, h = Display.extent.y;
  const Bool menu = !MainMenu.hidden && MainMenu.rect.height() > 0;
  const Vec2 px = PixelToScreenSize(VecI2(1, 1));
  // Rounds to whole pixels: with a pixel of 0.002, 0.0113 is 5.65 pixels and becomes 6 * 0.002 =
  // 0.012. A pixel size of 0 returns the value unchanged and avoids the division.
  auto snap = [](Flt v, Flt p) { return p > 0 ? std::round(v / p) * p : v; };
  const Rectangle area(snap(e.itemRegion.hidden ? -w : e.itemRegion.rect.max.x, px.x),
                       snap(e.buildRegion.hidden ? -h : e.buildRegion.rect.max.y, px.y), w,
                       snap(menu ? MainMenu.rect.min.y : h, px.y));
  // The source draws itself into the area for this frame only, then goes back where it was.
  const Rectangle old = s->rect;
  const Bool wasHidden = s->hidden;
  s->hidden = false;
  s->setRect(area);
  s->draw(c);
  s->setRect(old);
  s->hidden = wasHidden;
}

} // namespace Edit
} // namespace KV
