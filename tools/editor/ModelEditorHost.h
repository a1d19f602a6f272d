// The host's part of the Model Editor: its menus on the menu bar, its controls and tool windows on
// the desktop, the frame's hooks (activation and drops) and the file dialogs' callbacks.
//
// Threads: the Gui thread.
#pragma once
#include "misc/Str.h"

namespace KV {
struct Desktop;
struct MenuNode;
} // namespace KV

// "ME File", "ME Edit", "ME View" and the per-mode menus, added to the menu bar's root.
void BuildModelEditorMenus(KV::MenuNode &root);
// The frame's hooks of the Model Editor: its tab becomes live.
void InstallModelEditor();
// Its controls and tool windows on the desktop, hidden until the frame shows the editor.
void BuildModelEditor(KV::Desktop &desk);
void DeleteModelEditor();
// Shows the Model Editor and opens the file in it; false when it does not take the file.
KV::Bool OpenInModelEditor(const KV::Str &path);
