// The host's part of the Code Editor: its menus on the menu bar with their key bindings, its
// controls on the desktop, the frame's hooks (activation, drops, opening files) and its settings
// element, read from the editor's settings folder before the first activation.
//
// Threads: the Gui thread.
#pragma once
#include "misc/Str.h"

namespace KV {
struct Desktop;
struct MenuNode;
} // namespace KV

// "CE File", "CE Edit", "CE View", "CE Configuration" and "CE Play", added to the menu bar's root.
void BuildCodeEditorMenus(KV::MenuNode &root);
// The frame's hooks of the Code Editor: its tab becomes live.
void InstallCodeEditor();
// Its controls on the desktop, hidden until the frame shows the editor.
void BuildCodeEditor(KV::Desktop &desk);
void DeleteCodeEditor();
// Shows the Code Editor and opens a project (".kxproj") or a source in it; false for other files.
KV::Bool OpenInCodeEditor(const KV::Str &path);
// The settings file of the Code Editor: "Code Editor.xml" in the user's settings folder.
KV::Str CodeEditorSettingsPath();
// Writes the Code Editor's settings element there (replacing the file whole); false when it
// could not.
KV::Bool SaveCodeEditorSettings();
