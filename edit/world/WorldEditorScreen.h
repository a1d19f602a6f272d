// The World Editor's screen: four views with their cubes, the cursor information overlay, the
// mode tabs, a second tab strip, the object mode's image tabs, two image buttons, the mini map
// window, four file dialogs (0 the world save dialog), the progress window and an optional tool
// window.
//
// Threads: the Gui thread; the progress window's text and bar also by the build and sync threads,
// which hold the Gui lock while they change them (WorldEditor::setProgress).
#pragma once
#include "edit/EditWidgets.h"
#include "edit/SaveChanges.h"
#include "edit/Viewport4.h"
#include "edit/world/WorldWindows.h"
#include "gui/Progress.h"
#include "gui/WindowIO.h"

namespace KV {
namespace Edit {

struct WorldEditorScreen {
  struct Custom : GuiCustom {
    void draw(const GuiContext &c) override;
    // Drawn over the views, never hovered: the mouse belongs to the view under it.
    void hoverTest(const GuiContext &) override {}
  };
  Viewport4 views;
  MiniMapWindow miniMap;
  WindowIO dialogs[4];
  Custom overlay;
  Tabs modeTabs, toolTabs;
  TabsImage imageTabs;
  ButtonImage imageButtons[2];
  Window *toolWindow = nullptr; // owned
  // The build's and the synchronisation's progress: set by their threads under the Gui lock.
  Window progress;
  Text progressText;
  Progress progressBar;

  ~WorldEditorScreen();
};

// The World Editor's entry of the editor frame's unsaved list, when the world changed: saving it
// saves the world, or opens the save dialog for a world without a folder.
void WorldEditorAddUnsaved(Memc<SaveChanges::Elm> &list);

} // namespace Edit
} // namespace KV
