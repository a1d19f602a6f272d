// The Gui Editor and the Material Editor in the host: their menus ("GE File", "GE Edit",
// "GE View"), the Material Editor's controls and preview, the material list's list, and the
// frame's hooks for both.
#pragma once
#include "misc/Str.h"

namespace KV {
struct Desktop;
struct MenuNode;
}

void BuildGuiEditorMenus(KV::MenuNode &root);
// The frame's hooks: the Gui Editor's tab, drops and openers by extension.
void InstallGuiAndMaterialEditors();
void BuildGuiAndMaterialEditors(KV::Desktop &desk);
void DeleteGuiAndMaterialEditors();
// A file named on the command line: a Gui objects file opens in the Gui Editor with its first
// window selected, a material in the Material Editor. False for any other kind.
KV::Bool OpenGuiOrMaterialFile(const KV::Str &path);
