// The host's part of the World Editor: its menus, its screen on the desktop, the five edit modes
// in their order (0 terrain, 1 objects, 2 waypoints, 3 water, 4 paths), the frame's hooks, and the
// per-frame work the World Editor leaves to a host (the cursor, the active mode's update, the
// cell rectangles and view range).
//
// Threads: the Gui thread.
#pragma once
#include "misc/Str.h"

namespace KV {
struct Desktop;
struct MenuNode;
} // namespace KV

// "World", "WE View", "WE Edit" and "Object", added to the menu bar's root.
void BuildWorldEditorMenus(KV::MenuNode &root);
void InstallWorldEditor();
void BuildWorldEditor(KV::Desktop &desk);
void DeleteWorldEditor();
// Once a frame after the Gui's update while the World Editor is shown.
void UpdateWorldEditor();
// "World/Environment": the environment window, made the World Editor's tool window when first shown.
void ShowEnvironmentWindow();
// Shows the World Editor and opens a world folder (one with "Edit") in it; false for another path.
KV::Bool OpenInWorldEditor(const KV::Str &path);
// The areas of the open world: their terrain loaded and built, the cells the cursor may hit.
void WorldEditorLoadAreas();
