// The editor frame: which editor is shown, the switch between editors, the top rows (the small
// combo box, the editor tabs, the menu bar), the window title, and the hand-off of a dropped file
// to the editor that takes it.
// Sections: kinds and globals, the editors' hooks, the frame's operations.
//
// The editors stand in layers above this one (the World Editor over the game's world), so the
// frame reaches them through the hooks a host installs; an editor without hooks is not offered.
//
// Threads: the Gui thread only; nothing here is guarded.
#pragma once
#include "gui/ComboBox.h"
#include "gui/Menu.h"
#include "gui/Tabs.h"
#include "misc/Str.h"

namespace KV {
namespace Edit {

// --- kinds and globals ---

enum EditorKind : Int {
  EDITOR_NONE = -1,
  EDITOR_DATA_BROWSER = 0,
  EDITOR_MODEL = 1,
  EDITOR_WORLD = 2,
  EDITOR_GUI = 3,
  EDITOR_CODE = 4,
  EDITOR_KINDS = 5,
};

// The menu bar of all editors; it keeps the combo box and the tabs in the row above it.
struct MainMenuClass : Menu {
  void relayout() override;
};
// The editor tabs, drawn over a grey strip across the screen.
struct ModeTabsClass : Tabs {
  void draw(const GuiContext &c) override;
};

// An optional style editor (text styles "txds", Gui styles "gstl") installed by a host.
struct ExtraEditor {
  virtual ~ExtraEditor() = default;
  // True when the file was dropped on one of its property rows and the row took it.
  virtual Bool dropOnRow(const Str &path) = 0;
  virtual void open(const Str &path) = 0;
};

extern Int ActiveEditor; // EditorKind shown; -1 at start
extern MainMenuClass MainMenu;
extern ModeTabsClass ModeTabs;
extern ComboBox MainMenuCombo;
extern ExtraEditor *ExtraEditorTxds, *ExtraEditorGstl; // null until a host installs them

// --- the editors' hooks ---

// One editor as the frame sees it. Unset hooks do nothing (drop answers false).
struct EditorHooks {
  void (*setActive)(Bool on) = nullptr;
  Bool (*drop)(const Str &path) = nullptr;
  Bool installed() const { return setActive != nullptr; }
};
extern EditorHooks Editors[EDITOR_KINDS];

// The windows that live beside every editor, and the openers by extension.
struct FrameHooks {
  Bool (*miniBrowserDrop)(const Str &path) = nullptr;    // true when dropped on its path line
  Bool (*materialEditorDrop)(const Str &path) = nullptr; // true while the mouse is over its window
  void (*openMaterial)(const Str &path) = nullptr;       // asks to save changes first
  void (*openGuiObjects)(const Str &path) = nullptr;     // asks to save changes first
  void (*openCode)(const Str &path) = nullptr;
  void (*hideConnectWindow)() = nullptr;
};
extern FrameHooks FrameCalls;

// The Code Editor's part of the title.
struct CodeEditorTitleState {
  Str projectPath;         // empty: no project
  Bool sourceOpen = false;
  Str sourcePath;
  Bool modified = false, readOnly = false;
  Str titleText() const;
};

// What the title shows of each editor's document; the editors keep these current and call
// UpdateEditorTitle when they change.
struct EditorDocuments {
  Str meshPath, skeletonPath, animationPath; // Model Editor
  Str worldName;                             // World Editor; empty for an unnamed world
  Str guiObjectsPath;                        // Gui Editor
  CodeEditorTitleState code;
};
extern EditorDocuments EditorDocs;

// --- the frame's operations ---

Int GetActiveEditor();
void SetActiveEditor(Int kind);
void ApplyActiveEditor(Int kind);
void ResetEditorEnvironment();
// The title the frame sets for the shown editor.
Str EditorTitle();
void UpdateEditorTitle();
// Offers a dropped file to the editors in their fixed order; installed as the Gui's drop handler.
void DropOnEditor(const Str &path);
// Makes DropOnEditor the Gui's handler of named drags.
void InstallEditorDrop();

} // namespace Edit
} // namespace KV
