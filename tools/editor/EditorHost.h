// The host of the editors: what the editor frame leaves to a host. It builds the controls of the
// top rows (the combo box with its items, the editor tabs and the menu bar), the save-changes
// window's controls, the language window and the data server connect window, installs the frame's drop handler, and offers the
// editors whose objects are built (the others keep a disabled tab).
// Sections: controls, language.
//
// Threads: the Gui thread.
#pragma once
#include "misc/Types.h"

namespace KV {
struct Desktop;
}

// Builds every host control on the desktop; ActiveEditor stays as it is.
void BuildEditorControls(KV::Desktop &desk);
void DeleteEditorControls();
// The texts of the host's controls in the application language (tab captions, window titles).
void ApplyEditorTexts();
// Files dragged onto the program's window go to the frame's DropOnEditor, one by one; set before
// the window is made (the window accepts drops only while App.dropFiles is set).
void InstallWindowDrops();
// The combo box items that show the language window and the data server connect window.
constexpr KV::Int COMBO_LANGUAGE = 0;
constexpr KV::Int COMBO_DATA_SERVER = 1;
constexpr KV::Int COMBO_MINI_BROWSER = 2;
