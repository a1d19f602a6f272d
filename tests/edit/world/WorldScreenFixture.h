// What the World Editor's drawing tests share: the suite's display over the real GL device (the
// material and sky hooks installed once, no bloom), and the editor's controls built with the World
// Editor active over the test world, then taken down again.
#pragma once
#include "WorldCoreFixtures.h"
#include "edit/EditorFrame.h"
#include "graphics/Display.h"
#include "gui/Gui.h"
#include "input/Mouse.h"
#include "mesh/MaterialTech.h"
#include "mesh/Sky.h"
#include "misc/App.h"
#include "tools/editor/EditorHost.h"

#include "graphics/HeadlessDisplay.h"

namespace KV {
namespace Test {

struct WorldScreenTest : WorldTest {
  static void createDisplay(Int w, Int h) {
    static Bool installed = false;
    if (!installed) {
      InstallMaterialTechHooks();
      InstallSkyHooks();
      installed = true;
    }
    Display.settings.bloomScale = 0;
    CreateSuiteDisplay(KV_ENGINE_PAK, w, h);
  }
  static void TearDownTestSuite() { DeleteSuiteDisplay(); }
  // After WorldTest::SetUp: the controls with the World Editor active, the mouse away from them.
  static void openScreen() {
    App.active = true;
    Mouse.pos = Vec2(-10, -10);
    for (Byte &b : Mouse.buttons) b = 0;
    Edit::ActiveEditor = Edit::EDITOR_NONE;
    BuildEditorControls(*Gui.activeDesktop);
    Edit::SetActiveEditor(Edit::EDITOR_WORLD);
  }
  // Before WorldTest::TearDown.
  static void closeScreen() {
    DeleteEditorControls();
    for (Edit::EditorHooks &h : Edit::Editors) h = Edit::EditorHooks();
    Edit::ActiveEditor = Edit::EDITOR_NONE;
    App.active = false;
  }
};

} // namespace Test
} // namespace KV
