// The Code Editor in the host: menus and key bindings, hooks, controls and the settings element.
// Sections: menus, hooks, controls.
#include "tools/editor/CodeEditorHost.h"
#include "edit/EditorFrame.h"
#include "edit/code/CodeEditor.h"
#include "edit/code/StyleWindows.h"
#include "edit/code/Suggest.h"
#include "gui/Desktop.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "misc/FileSystem.h"
#include "misc/System.h"
#include "misc/Text.h"
#include "misc/Xml.h"

using namespace KV;
using namespace KV::Edit;

// --- menus ---
namespace {
// By default the code is a character, such as 'S'. Keys without one (F1, F3, Left) pass their key
// number with SHORTCUT_TYPED instead.
KeyShortcut Key(Char code, Byte flags, Int type = SHORTCUT_CHAR) {
  KeyShortcut k;
  k.code = code;
  k.flags = flags;
  k.type = type;
  return k;
}
// Separate bits, so that they combine: CTRL | SHIFT is 0x3.
constexpr Byte CTRL = 0x1, SHIFT = 0x2, ALT = 0x4;

// Null while no source is active, so callers test the result before using it.
Source *Active() { return CodeEditorObj.active; }

// A source that has no path yet is left alone: nothing is written and no dialog opens. Naming it
// is the work of "Save As".
void SaveActive() {
  if (Source *s = Active())
    if (s->path.length()) CodeEditorObj.saveSourceAs(s, s->path);
}
void CloseActive() {
  if (Source *s = Active()) CodeEditorObj.sourceClosed(s);
}
void ShowFind() {
  Find &f = CodeEditorObj.find;
  if (f.hidden) f.show();
  else f.hide();
}
// The hook is optional; while none is set the command does nothing.
void GoToDefinition() {
  if (Source *s = Active())
    if (CodeHooks.goToDefinition) CodeHooks.goToDefinition(*s, false);
}
// A dialog opens in the project's folder once the project has one.
void OpenDialog(Int which, Bool save) {
  // The index picks one of the dialogs set up in BuildCodeEditor: 0 for projects, 1 for opening
  // files, 2 for saving a source under a new name. Index 1 has no save callback and index 2 no
  // load callback, so the save argument has to suit the index.
  CodeEditor &e = CodeEditorObj;
  WindowIO &d = e.dialogs[which];
  if (e.projectPath.length()) d.setPaths(PathFolder(e.projectPath) + Char('/'), Str());
  if (save) d.openSave();
  else d.openLoad();
}
void ToggleView(CChar *path) {
  // The item's tick changes first; the editor shows what the ticks say.
  MainMenu.setOn(path, !MainMenu.isOn(path), true);
  // With another editor in front only the tick changes; activating here would bring up the Code
  // Editor's controls over it.
  if (ActiveEditor == EDITOR_CODE) CodeEditorObj.setActive(true);
}
} // namespace

// The "CE ..." names are the paths by which items are found again, as in "CE View/Project"; the
// display name is just what the user reads. Renaming a node means changing those path strings here
// and in OpenInCodeEditor too. The root is shared with the other editors' menus.
void BuildCodeEditorMenus(MenuNode &root) {
  MenuNode &file = root.add(u"CE File").setDisplayName(u"File");
  file.add(u"New Project", [] { CodeEditorObj.newProject(Str()); });
  file.add(u"Save", SaveActive).setShortcut(Key('S', CTRL));
  file.add(u"Save Project", [] { CodeEditorObj.saveProjectIfNamed(); });
  file.add(u"Close", CloseActive).setShortcut(Key('W', CTRL));
  file.add(u"Open Project", [] { OpenDialog(0, false); });
  file.add(u"Save Project As", [] { OpenDialog(0, true); });
  file.add(u"Open", [] { OpenDialog(1, false); }).setShortcut(Key('O', CTRL));
  file.add(u"Save As", [] {
    if (Active()) OpenDialog(2, true);
  });
  MenuNode &edit = root.add(u"CE Edit").setDisplayName(u"Edit");
  edit.add(u"Find", ShowFind).setShortcut(Key('F', CTRL));
  edit.add(u"Find Next", [] { CodeEditorObj.find.findNext(); }).setShortcut(Key(114 /* F3 */, 0, SHORTCUT_TYPED));
  // Searches for whatever the Find window's field holds, even when that window is hidden; an empty
  // field starts no search.
  edit.add(u"Find in Sources", [] {
    if (CodeEditorObj.find.text.text.length()) SearchInSources(CodeEditorObj.find.text.text);
  }).setShortcut(Key('F', CTRL | SHIFT));
  edit.add(u"Go To Line", [] {
    CodeEditorObj.gotoLineWindow.show();
    CodeEditorObj.gotoLineWindow.activate();
  }).setShortcut(Key('G', CTRL));
  edit.add(u"Go To Definition", GoToDefinition).setShortcut(Key(112 /* F1 */, 0, SHORTCUT_TYPED));
  edit.add(u"Back", [] { CodeEditorObj.goBack(); }).setShortcut(Key(37 /* Left */, ALT, SHORTCUT_TYPED));
  edit.add(u"Find References", [] {
    if (Source *s = Active()) {
      SymbolPtr symbol;
      const CodeMacro *macro = nullptr;
      Int from, to;
      // The second test drops a match that filled in no symbol, since FindReferences needs one.
      if (s->symbolAtPosition(s->cursor, symbol, macro, from, to) && symbol) FindReferences(symbol.resource());
    }
  });
  MenuNode &view = root.add(u"CE View").setDisplayName(u"View");
  view.add(u"Project", [] { ToggleView(u"CE View/Project"); }).setFlags(CMENU_CHECKABLE);
  view.add(u"Build Result", [] { ToggleView(u"CE View/Build Result"); }).setFlags(CMENU_CHECKABLE);
  view.add(u"Options", [] {
    CodeEditorObj.options.listCompilers();
    CodeEditorObj.options.show();
    CodeEditorObj.options.activate();
  });
  MenuNode &config = root.add(u"CE Configuration").setDisplayName(u"Configuration");
  // These eight items are four two-way settings: the two items of a pair call the same setter with
  // opposite values.
  config.add(u"Debug", [] { CodeEditorObj.setConfigDebug(true); }).setFlags(CMENU_CHECKABLE);
  config.add(u"Release", [] { CodeEditorObj.setConfigDebug(false); }).setFlags(CMENU_CHECKABLE);
  config.add(u"32-bit", [] { CodeEditorObj.setConfig32Bit(true); }).setFlags(CMENU_CHECKABLE);
  config.add(u"64-bit", [] { CodeEditorObj.setConfig32Bit(false); }).setFlags(CMENU_CHECKABLE);
  config.add(u"DirectX 9", [] { CodeEditorObj.setConfigDX9(true); }).setFlags(CMENU_CHECKABLE);
  config.add(u"DirectX 10+", [] { CodeEditorObj.setConfigDX9(false); }).setFlags(CMENU_CHECKABLE);
  config.add(u"EXE", [] { CodeEditorObj.setConfigEXE(true); }).setFlags(CMENU_CHECKABLE);
  config.add(u"DLL", [] { CodeEditorObj.setConfigEXE(false); }).setFlags(CMENU_CHECKABLE);
  // Nothing here starts a build: the entry stays for the commands a build would add.
  root.add(u"CE Play").setDisplayName(u"Play");
}

// --- hooks ---
void InstallCodeEditor() {
  // Has to run before BuildEditorControls goes through the tabs, because a tab whose editor has no
  // hooks installed is disabled there. DeleteCodeEditor takes these hooks out again.
  Editors[EDITOR_CODE].setActive = [](Bool on) { CodeEditorObj.setActive(on); };
  Editors[EDITOR_CODE].drop = [](const Str &path) { return CodeEditorObj.drop(path); };
  FrameCalls.openCode = [](const Str &path) { CodeEditorObj.openFile(path); };
}

// The extension is judged before anything is switched, so for a foreign file the active editor
// stays as it was and the caller can offer the path to the next editor. Once past that test, a
// false result means the opening failed, with the Code Editor already in front.
Bool OpenInCodeEditor(const Str &path) {
  Str ext = PathExtension(path);
  if (!EqualText(ext, "kxproj") && !IsSourceExt(ext)) return false;
  SetActiveEditor(EDITOR_CODE);
  if (EqualText(ext, "kxproj")) {
    CodeEditorObj.loadProject(path);
    // ToggleView flips the tick, so without this test opening a project while the view is shown
    // would hide it.
    if (!MainMenu.isOn(u"CE View/Project")) ToggleView(u"CE View/Project");
    return CodeEditorObj.projectPath.length() > 0;
  }
  return CodeEditorObj.openSource(path, false, false);
}

// Empty when there is no settings folder; loading and saving both take that as "no settings file".
// The name is appended directly, so the folder has to end with its separator.
Str CodeEditorSettingsPath() {
  Str folder = UserFolder(USER_SETTINGS);
  return folder.length() ? folder + "Code Editor.xml" : Str();
}

// --- controls ---
static GuiStyleWindow GstlWindow;
// The editor reaches both style windows through the ExtraEditor pointers, which are set in
// BuildCodeEditor and cleared before the windows are deleted.
static TextStyleWindow TxdsWindow;

namespace {
// Menu callbacks take no arguments, so the desktop is remembered here for them. Null before
// BuildCodeEditor and after DeleteCodeEditor.
Desktop *CodeDesk = nullptr;
void RenameFromMenu() { CodeEditorObj.openRename(); }
void PropertiesFromMenu() {
  CodeEditor &e = CodeEditorObj;
  if (Item *it = e.itemList(e.itemList.cursor))
    if (CodeDesk) e.openProperties(*it, *CodeDesk);
}
// Acts on the item under the list's cursor and ignores anything that is not a file, including no
// item at all.
void OpenFromMenu() {
  CodeEditor &e = CodeEditorObj;
  if (const Item *it = e.itemList(e.itemList.cursor))
    if (it->kind == ITEM_FILE) e.openSource(it->path, false, false);
}
// The context menus, before the editor adds them to the desktop.
void BuildContextMenus(CodeEditor &e) {
  // The index is compared with the item kinds, so a menu belongs to the kind of the same number; 0
  // offers a new project and 5 clears the build results. "Rename" relies on the kinds from
  // ITEM_LIBRARY to ITEM_FILE being consecutive. An index that matches no test gets an empty menu.
  for (Int which = 0; which < 6; which++) {
    MenuNode node;
    node.create(u"");
    if (which == 0) node.add(u"New Project", [] { CodeEditorObj.newProject(Str()); });
    if (which == ITEM_FILE) node.add(u"Open", OpenFromMenu);
    if (which >= ITEM_LIBRARY && which <= ITEM_FILE) node.add(u"Rename", RenameFromMenu);
    if (which == ITEM_APPLICATION) node.add(u"Properties", PropertiesFromMenu);
    if (which == 5) node.add(u"Clear", [] {
      CodeEditorObj.clearBuildResults();
      CodeEditorObj.showBuildResults(false);
    });
    e.menus[which].create(node);
  }
}
} // namespace

void BuildCodeEditor(Desktop &desk) {
  CodeEditor &e = CodeEditorObj;
  CodeDesk = &desk;
  BuildContextMenus(e);
  e.create(desk);
  // Loading goes through OpenInCodeEditor in both opening dialogs, so a ".kxproj" picked in the
  // general one is loaded as a project and not as text.
  e.dialogs[0].create(u"kxproj", Str(), Str(), [](const Str &p, Ptr) { OpenInCodeEditor(p); },
                      [](const Str &p, Ptr) { CodeEditorObj.saveProject(p); }, nullptr);
  e.dialogs[1].create(Str(), Str(), Str(), [](const Str &p, Ptr) { OpenInCodeEditor(p); }, nullptr, nullptr);
  e.dialogs[2].create(Str(), Str(), Str(), nullptr,
                      [](const Str &p, Ptr) {
                        // The source is looked up when the user confirms, not when the dialog
                        // opens, and may be gone by then.
                        if (Source *s = Active()) CodeEditorObj.saveSourceAs(s, p);
                      },
                      nullptr);
  for (WindowIO &d : e.dialogs) {
    d.hide();
    desk.add(d);
  }
  GstlWindow.create();
  TxdsWindow.create();
  ExtraEditorGstl = &GstlWindow;
  ExtraEditorTxds = &TxdsWindow;
  // Sizes and names run in parallel: the row selected in the combo indexes fontSizes, so both
  // lists need the same order and length.
  static const Int sizes[] = {10, 12, 14, 16, 18, 20, 24};
  e.options.fontSizes.clear();
  static CChar *const names[] = {u"10", u"12", u"14", u"16", u"18", u"20", u"24"};
  for (Int s : sizes) e.options.fontSizes.add(s);
  e.options.fontSize.setData(names, Int(sizeof(names) / sizeof(names[0])));
  // Row 2 is size 14. It is selected before the callback is set, so this first choice triggers no
  // layout.
  e.options.fontSize.select(2, true);
  e.options.fontSize.setCallback(
      [](Ptr) {
        CodeEditor &c = CodeEditorObj;
        // The cast lets one comparison reject both ends: a selection of -1 becomes 4294967295,
        // which is above any count.
        if (UInt(c.options.fontSize.selected) >= UInt(c.options.fontSizes.count)) return;
        // Size 14 gives 14 * 0.0026 = 0.0364.
        c.setCodeSize(c.options.fontSizes[c.options.fontSize.selected] * 0.0026f);
        c.layout();
      },
      nullptr);
  // The settings element comes from the user's file, when there is one.
  XmlTree xml;
  Str path = CodeEditorSettingsPath();
  if (path.length() && xml.load(path))
    for (Int i = 0; i < xml.roots.count; i++)
      if (EqualText(xml.roots[i].name, "CodeEditor")) e.settings = xml.roots[i];
}

namespace {
// Appends without looking for an attribute of the same name, so a name should be passed once per
// element.
void Attr(XmlElem &e, CChar8 *name, const Str &value) {
  XmlAttr &a = e.attributes.New();
  a.name = name;
  a.value = value;
}
Str Flag(Bool b) { return Str(b ? "1" : "0"); }
} // namespace

// The tree is built from nothing on each save, so a setting not added here disappears from the
// file. An element is filled in completely before its next sibling is added, so no reference is
// used after its container has grown. Keep that order when adding elements.
Bool SaveCodeEditorSettings() {
  CodeEditor &e = CodeEditorObj;
  const Str path = CodeEditorSettingsPath();
  if (!path.length()) return false;
  XmlTree xml;
  XmlElem &root = xml.roots.New();
  root.name = "CodeEditor";
  XmlElem &theme = root.children.New();
  theme.name = "Theme";
  Attr(theme, "Color", Flag(e.options.colorTheme.on));
  // With no size selected the attribute is left out instead of storing a row that doesn't exist.
  if (UInt(e.options.fontSize.selected) < UInt(e.options.fontSizes.count))
    Attr(theme, "FontSize", Str() + e.options.fontSizes[e.options.fontSize.selected]);
  XmlElem &edit = root.children.New();
  edit.name = "Edit";
  Attr(edit, "AutocompleteOnEnterOnly", Flag(e.options.autocompleteOnEnterOnly.on));
  Attr(edit, "SimpleMode", Flag(e.options.simpleMode.on));
  Attr(edit, "ImmediateScroll", Flag(e.options.immediateScroll.on));
  Attr(edit, "EndOfLineClip", Flag(e.options.endOfLineClip.on));
  XmlElem &compiler = root.children.New();
  compiler.name = "Compiler";
  Attr(compiler, "Path", e.compilerPath);
  if (e.projectPath.length()) {
    XmlElem &project = root.children.New();
    project.name = "Project";
    Attr(project, "File", e.projectPath);
  }
  XmlElem &opened = root.children.New();
  opened.name = "OpenedFiles";
  for (Int i = 0; i < e.sources.sources.count; i++) {
    const Source &s = *e.sources.sources[i];
    // Sources without a path could not be found again, and ones that are not open have no place in
    // this list.
    if (!s.opened || !s.path.length()) continue;
    XmlElem &f = opened.children.New();
    f.name = "File";
    Attr(f, "Name", s.path);
    Attr(f, "Const", Flag(s.readOnly));
    // Column 4, row 10 becomes "4,10". The leading Str() makes each + append text; a number plus
    // "," alone would be pointer arithmetic.
    Attr(f, "Cursor", Str() + s.cursor.x + "," + s.cursor.y);
  }
  XmlElem &config = root.children.New();
  config.name = "Configuration";
  Attr(config, "Debug", Flag(e.configDebug));
  Attr(config, "32-Bit", Flag(e.config32Bit));
  Attr(config, "DX9", Flag(e.configDX9));
  Attr(config, "EXE", Flag(e.configEXE));
  XmlElem &history = root.children.New();
  history.name = "SuggestionHistory";
  history.data = SuggestionHistory;
  // Written beside the file and moved over it whole.
  const Str temp = path + ".part";
  // The save is an argument of this call, so the writing is over before the replacement begins,
  // and its success or failure is passed along.
  return FileReplaceWritten(temp, path, xml.save(temp));
}

void DeleteCodeEditor() {
  // Only a Code Editor that was shown has settings worth keeping.
  if (CodeEditorObj.ceLoaded) SaveCodeEditorSettings();
  // The settings were saved first because they are read from the controls and sources deleted
  // below. The shared pointers are cleared before their windows go, so nothing finds a deleted
  // window through them.
  ExtraEditorGstl = ExtraEditorTxds = nullptr;
  GstlWindow.del();
  TxdsWindow.del();
  CodeEditorObj.del();
  CodeDesk = nullptr;
  Editors[EDITOR_CODE] = EditorHooks();
  FrameCalls.openCode = nullptr;
}
