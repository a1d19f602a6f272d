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
  // Four areas of 17 x 17 heights under one material, rising by `rise` across each area towards
  // +x (0: flat), their meshes built once all four exist (so that their edges meet).
  void makeAreas(Material &ground, Flt rise = 0) {
    we.settings.world.setHeightmapRes(17);
    Edit::HeightmapBuildWork work;
    for (Int y = 0; y < 2; y++)
      for (Int x = 0; x < 2; x++) {
        Edit::Area &a = *we.getArea(VecI2(x, y));
        a.loadData();
        a.heightmap = new Edit::AreaHeightmap;
        a.heightmap->create(17, 0, MaterialRef::Of(&ground), false, a.neighbours());
        if (rise != 0)
          for (Int j = 0; j < 17; j++)
            for (Int i = 0; i < 17; i++) a.heightmap->height.pixelF(i, j, rise * (x + i / 16.0f));
      }
    for (Int y = 0; y < 2; y++)
      for (Int x = 0; x < 2; x++) we.findArea(VecI2(x, y))->buildMesh(false, true, true, work);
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
