// What the World Editor's drawing tests share: the suite's display over the real GL device (the
// material and sky hooks installed once, no bloom), and the editor's controls built with the World
// Editor active over the test world, then taken down again; the screen drawn and read back.
#pragma once
#include "WorldCoreFixtures.h"
#include "edit/EditorFrame.h"
#include "graphics/Display.h"
#include "graphics/Renderer.h"
#include "port/gpu/Device.h"
#include "gui/Gui.h"
#include "input/Mouse.h"
#include "mesh/MaterialTech.h"
#include "mesh/Sky.h"
#include "misc/App.h"
#include "tools/editor/EditorHost.h"

#include "Golden.h"
#include "graphics/HeadlessDisplay.h"

#include <string>
#include <vector>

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
  // The Gui drawn over grey (three frames, so that what eases has settled), read back and left
  // as a PNG in the build's test folder.
  static std::vector<Byte> drawScreen(Int w, Int h, const std::string &png) {
    std::vector<Byte> px(size_t(w) * h * 4);
    {
      DisplayLockScope lock;
      for (Int i = 0; i < 3; i++) {
        Renderer.update();
        Display.viewRect(nullptr);
        ClearColor(Color(64, 64, 64, 255));
        Gui.draw();
      }
      EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, w, h, px.data()));
    }
    SaveRgbaPng(px, w, h, std::string(KV_TEST_OUTPUT) + "/" + png);
    return px;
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
