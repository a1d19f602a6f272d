// The editor frame's style windows: a property window over one Gui style (".gstl") or one text
// style (".txds"), opened or given a dropped file by the frame (ExtraEditorGstl, ExtraEditorTxds).
// Sections: row-wide operations, the two windows.
//
// Threads: the Gui thread, like every control.
#pragma once
#include "edit/EditWidgets.h"
#include "edit/EditorFrame.h"
#include "gui/GuiStyle.h"

namespace KV {
namespace Edit {

// --- row-wide operations ---
// Every row, from the last to the first, reads its member of record / binds to it and loads it.
void PropWinFromData(PropWin &w, CPtr record);
void PropWinSetTarget(PropWin &w, Ptr record);

// --- the two windows ---
struct GuiStyleWindow : ExtraEditor {
  PropWin window;
  GuiStyle style;
  // Builds the hidden window with one row per field of the style.
  void create();
  void del();
  // Loads the file (a bad one leaves the cleared style), shows the rows and activates the window.
  void openGuiStyle(const Str &path);
  Bool dropFile(const Str &path) { return window.dropOnRow(path, &style); }
  void open(const Str &path) override { openGuiStyle(path); }
  Bool dropOnRow(const Str &path) override { return dropFile(path); }
};

struct TextStyleWindow : ExtraEditor {
  PropWin window;
  TextStyle style;
  void create();
  void del();
  void openTextStyle(const Str &path);
  Bool dropFile(const Str &path) { return window.dropOnRow(path, &style); }
  void open(const Str &path) override { openTextStyle(path); }
  Bool dropOnRow(const Str &path) override { return dropFile(path); }
};

} // namespace Edit
} // namespace KV
