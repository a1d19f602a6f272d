// The host's controls: the top rows, the save-changes window, the language window.
#include "tools/editor/EditorHost.h"
#include "tools/editor/CodeEditorHost.h"
#include "tools/editor/ModelEditorHost.h"
#include "tools/editor/WorldEditorHost.h"
#include "edit/DataServerConnect.h"
#include "tools/editor/GuiMaterialHost.h"
#include "edit/EditServices.h"
#include "edit/EditWidgets.h"
#include "edit/EditorFrame.h"
#include "edit/SaveChanges.h"
#include "edit/browser/MiniDataBrowser.h"
#include "edit/material/MaterialEditor.h"
#include "gui/Gui.h"
#include "misc/App.h"
#include "platform/Window.h"

using namespace KV;
using namespace KV::Edit;

// --- controls ---

static void OnModeTab(Ptr) { SetActiveEditor(ModeTabs.selected); }

// The rows are matched by number, so the COMBO_ constants have to follow the order of the item
// texts in BuildEditorControls.
static void OnCombo(Ptr) {
  if (MainMenuCombo.selected == COMBO_LANGUAGE) LangSelectWin.show();
  if (MainMenuCombo.selected == COMBO_DATA_SERVER) {
    DataServerConnectWin.show();
    DataServerConnectWin.activate();
  }
  if (MainMenuCombo.selected == COMBO_MINI_BROWSER) {
    MiniDataBrowserObj.show();
    MiniDataBrowserObj.activate();
  }
  MainMenuCombo.select(-1, true); // an action, not a choice that stays
}

// The English text comes first, followed by pairs of language and text. The default case serves
// the Code Editor, so a newly added kind would carry its caption until it gets a case of its own.
static Str TabCaption(Int kind) {
  switch (kind) {
    case EDITOR_DATA_BROWSER:
      return LanguageText3(u"Data Browser", LANG_POLISH, u"Przegl\u0105darka danych", LANG_GERMAN, u"Datenbrowser",
                           LANG_RUSSIAN, u"\u0414\u0430\u043D\u043D\u044B\u0435");
    case EDITOR_MODEL:
      return LanguageText3(u"Model Editor", LANG_POLISH, u"Edytor modeli", LANG_GERMAN, u"Modell-Editor", LANG_RUSSIAN,
                           u"\u041C\u043E\u0434\u0435\u043B\u0438");
    case EDITOR_WORLD:
      return LanguageText3(u"World Editor", LANG_POLISH, u"Edytor \u015Bwiata", LANG_GERMAN, u"Welt-Editor", LANG_RUSSIAN,
                           u"\u041C\u0438\u0440");
    case EDITOR_GUI:
      return LanguageText3(u"Gui Editor", LANG_POLISH, u"Edytor Gui", LANG_GERMAN, u"Gui-Editor", LANG_RUSSIAN, u"Gui");
    default:
      return LanguageText3(u"Code Editor", LANG_POLISH, u"Edytor kodu", LANG_GERMAN, u"Code-Editor", LANG_RUSSIAN,
                           u"\u041A\u043E\u0434");
  }
}

// Each mode tab as wide as its caption in the tab's text size with a margin, so no caption is cut
// in any language; the strip starts where the frame placed it.
static void FitModeTabs() {
  const Rectangle r = ModeTabs.rect;
  Flt h = r.height(), x = r.min.x;
  // A strip that has not been placed yet has no height to scale the text by.
  if (h <= 0) return;
  Flt widths[EDITOR_KINDS];
  for (Int k = 0; k < EDITOR_KINDS; k++) {
    // A copy, so that scaling the size by the tab's height leaves the Gui's shared style
    // unchanged.
    TextStyle ts = Gui.styles[0];
    ts.size *= h;
    // The margin equals the strip's height: at a height of 0.05, a caption 0.2 wide gets a tab
    // 0.25 wide.
    widths[k] = ts.textWidthStr(ModeTabs.tab(k).text) + h;
  }
  Flt total = 0;
  for (Flt w : widths) total += w;
  // The strip is placed at its full width first and the tabs afterwards, so that their own widths
  // stand whatever placing the strip gave them.
  ModeTabs.place(Rectangle(x, r.min.y, x + total, r.max.y), 0, false);
  for (Int k = 0; k < EDITOR_KINDS; k++) {
    ModeTabs.tab(k).setRect(Rectangle(x, r.min.y, x + widths[k], r.max.y));
    x += widths[k];
  }
}

// Runs at the end of BuildEditorControls and again on each change of language, so what it touches
// must already be created. The captions are set before FitModeTabs, which measures them.
void ApplyEditorTexts() {
  for (Int k = 0; k < EDITOR_KINDS; k++) ModeTabs.tab(k).text = TabCaption(k);
  MainMenu.relayout();
  FitModeTabs();
  SaveChangesWin.setTitle(LanguageText3(u"Save Changes?", LANG_POLISH, u"Zapisa\u0107 zmiany?", LANG_GERMAN,
                                        u"\u00C4nderungen speichern?", LANG_RUSSIAN, u"\u0421\u043E\u0445\u0440\u0430\u043D\u0438\u0442\u044C?"));
  LangSelectWin.setTitle(LanguageText3(u"Language", LANG_POLISH, u"J\u0119zyk", LANG_GERMAN, u"Sprache", LANG_RUSSIAN,
                                       u"\u042F\u0437\u044B\u043A"));
  UpdateEditorTitle();
}

// The window is built once and kept hidden. The button order ties three things together: caption,
// index and callback, with 0 saving, 1 discarding and 2 cancelling.
static void BuildSaveChanges(Desktop &desk) {
  SaveChangesWin.create(u"Save Changes?");
  SaveChangesWin.closeButton().show();
  SaveChangesWin.hide();
  desk.add(SaveChangesWin);
  static CChar *const captions[3] = {u"Save", u"Discard", u"Cancel"};
  for (Int i = 0; i < 3; i++) SaveChangesWin.buttons[i].create(captions[i]);
  SaveChangesWin.buttons[0].setCallback([](Ptr) { SaveChangesWin.saveAll(); }, nullptr);
  SaveChangesWin.buttons[1].setCallback([](Ptr) { SaveChangesWin.discard(); }, nullptr);
  SaveChangesWin.buttons[2].setCallback([](Ptr) { SaveChangesWin.cancel(); }, nullptr);
  for (Button &b : SaveChangesWin.buttons) SaveChangesWin.add(b);
  SaveChangesWin.region.create();
  SaveChangesWin.add(SaveChangesWin.region);
  SaveChangesWin.list.create();
  // The list goes into the region and not straight into the window, so it moves and is clipped
  // with the region.
  SaveChangesWin.region.add(SaveChangesWin.list);
  SaveChangesWin.setRect(Rectangle(-0.6f, -0.3f, 0.6f, 0.3f));
}

// --- language ---

// The editor language changes at once: the texts are built again in it.
static void OnLanguage(Ptr) {
  Int row = LangSelectWin.language.selected;
  // Covers "no row selected" (-1) as well; the limit of 6 matches the rows filled in
  // BuildLanguageWindow.
  if (row < 0 || row >= 6) return;
  // Set before the texts are rebuilt, because they are chosen by this value.
  App.language = EditorLanguages[row].id;
  ApplyEditorTexts();
}

// The data languages are kept when the button is pressed; "Default" always stays.
static void OnApplyDataLanguages(Ptr) {
  // The list is rebuilt from the boxes in row order: with boxes 2 and 5 ticked it holds the ids of
  // rows 0, 2 and 5. Row 0 goes in whatever its box says, so the list can't end up empty. Closing
  // the window by its close button skips this and leaves the list as it was.
  LangSelectWin.dataLanguages.clear();
  for (Int i = 0; i < 7; i++)
    if (i == 0 || LangSelectWin.dataBoxes[i].on) LangSelectWin.dataLanguages.add(Byte(DataLanguages[i].id));
  LangSelectWin.hide();
}

// The controls' rectangles are measured from the window's top left corner with y falling
// downwards, so in this window, 0.8 high, the button at -0.77 sits near the bottom.
static void BuildLanguageWindow(Desktop &desk) {
  LangSelect &w = LangSelectWin;
  w.create(Rectangle(-0.45f, -0.4f, 0.45f, 0.4f), u"Language");
  w.closeButton().show();
  w.hide();
  desk.add(w);
  w.languageText.create(Rectangle(0.05f, -0.08f, 0.35f, -0.03f), u"Editor");
  w.add(w.languageText);
  static CChar8 *rows[6];
  for (Int i = 0; i < 6; i++) rows[i] = EditorLanguages[i].text;
  w.language.create(Rectangle(0.4f, -0.09f, 0.85f, -0.03f)).setData(rows, 6);
  w.language.setCallback(OnLanguage, nullptr);
  w.add(w.language);
  w.dataText.create(Rectangle(0.05f, -0.16f, 0.35f, -0.11f), u"Data");
  w.add(w.dataText);
  for (Int i = 0; i < 7; i++) {
    // Rows are 0.06 apart and boxes 0.045 high, which leaves a gap of 0.015. The last row (i = 6)
    // starts at -0.53 and ends at -0.575, above the button's top at -0.71; further rows have to
    // fit in that space.
    Flt y = -0.17f - i * 0.06f;
    w.dataBoxes[i].create(i == 0).setRect(Rectangle(0.4f, y - 0.045f, 0.445f, y));
    // The first box is created ticked and can't be changed, in line with OnApplyDataLanguages,
    // which adds that row regardless.
    w.dataBoxes[i].setDisabled(i == 0);
    w.add(w.dataBoxes[i]);
    w.dataNames[i].create(Rectangle(0.46f, y - 0.045f, 0.85f, y), Str(DataLanguages[i].text));
    w.add(w.dataNames[i]);
  }
  w.apply.create(Rectangle(0.3f, -0.77f, 0.6f, -0.71f), u"OK").setCallback(OnApplyDataLanguages, nullptr);
  w.add(w.apply);
  // Gives the list a valid content for the time before the button is first pressed.
  w.dataLanguages.clear();
  w.dataLanguages.add(Byte(LANG_ENGLISH));
}

// The Material Editor builds textures from the whole drop: it sees the drop's files first.
static void DropWindowFiles() {
  // All names are collected before the first file is handed on, and the done flag is reset once
  // per drop, not per file. The list is emptied at the end so that its names don't linger into a
  // later drop.
  Edit::MaterialDropFiles.clear();
  while (CChar *name = NextDroppedFile()) Edit::MaterialDropFiles.New() = Str(name);
  Edit::MaterialDropDone = false;
  for (Int i = 0; i < Edit::MaterialDropFiles.count; i++) Edit::DropOnEditor(Str(Edit::MaterialDropFiles[i]));
  Edit::MaterialDropFiles.clear();
}

void InstallWindowDrops() { App.dropFiles = DropWindowFiles; }

// The order matters: the editors' menus are on the root before the main menu is created from it,
// hooks are installed before the tabs are enabled or disabled by them, and the texts come last,
// when the tabs and windows they are written into exist.
void BuildEditorControls(Desktop &desk) {
  MenuNode root;
  root.create(u"");
  BuildModelEditorMenus(root);
  BuildGuiEditorMenus(root);
  BuildWorldEditorMenus(root);
  BuildCodeEditorMenus(root);
  MainMenu.create(root);
  static CChar8 *const items[3] = {"Language...", "Data Server...", "Mini Data Browser..."};
  MainMenuCombo.create().setData(items, 3);
  // No row is selected, and as the callback is set afterwards this can't start an action.
  MainMenuCombo.select(-1, true);
  MainMenuCombo.setCallback(OnCombo, nullptr);
  // Placeholders, one per editor kind; ApplyEditorTexts fills in the real captions.
  static CChar *const captions[EDITOR_KINDS] = {u"", u"", u"", u"", u""};
  ModeTabs.create(captions, EDITOR_KINDS, true);
  ModeTabs.setCallback(OnModeTab, nullptr);
  InstallModelEditor();
  InstallGuiAndMaterialEditors();
  InstallWorldEditor();
  InstallCodeEditor();
  // An editor whose objects are not built yet keeps its tab, disabled.
  for (Int k = 0; k < EDITOR_KINDS; k++) ModeTabs.tab(k).setDisabled(!Editors[k].installed());
  // Controls join a container once they are created.
  desk.add(MainMenu);
  desk.add(ModeTabs);
  desk.add(MainMenuCombo);
  BuildModelEditor(desk);
  BuildGuiAndMaterialEditors(desk);
  BuildWorldEditor(desk);
  BuildCodeEditor(desk);
  InstallEditorDrop();
  BuildSaveChanges(desk);
  BuildLanguageWindow(desk);
  DataServerConnectWin.create(desk);
  ApplyEditorTexts();
}

// The editors go first, while the shared menu, tabs and windows still exist; deleting the Code
// Editor also writes its settings.
void DeleteEditorControls() {
  DeleteModelEditor();
  DeleteWorldEditor();
  DeleteCodeEditor();
  DataServerConnectWin.del();
  DeleteGuiAndMaterialEditors();
  LangSelectWin.del();
  SaveChangesWin.del();
  ModeTabs.del();
  MainMenu.del();
  MainMenuCombo.del();
  KV::DropOnEditor = nullptr;
}
