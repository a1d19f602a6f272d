// The object mode's windows as the editors' program builds them, over a Gui without a display
// and a world in a temporary folder whose data folder is tmp/data.
#pragma once
#include "WorldCoreFixtures.h"
#include "edit/EditorFrame.h"
#include "edit/world/EditMode.h"
#include "edit/world/ObjectProperties.h"
#include "edit/world/ObjectWindows.h"
#include "gui/GuiFixture.h"
#include "gui/MsgBox.h"
#include "misc/PakSet.h"
#include "tools/editor/EditorHost.h"

namespace KV {
namespace Test {

struct ObjectWindowsTest : GuiInput {
  TempDir tmp{"kv_objwin"};
  Edit::WorldEditor &we = Edit::WorldEditorObj;
  std::string data;

  void SetUp() override {
    GuiInput::SetUp();
    setenv("XDG_DATA_HOME", (tmp / "xdg").c_str(), 1);
    data = tmp / "data";
    FolderCreate(S(data + "/obj"));
    Paks.dataFolder(S(data + "/"));
    Edit::ActiveEditor = Edit::EDITOR_NONE;
    BuildEditorControls(*Gui.activeDesktop);
    we.del();
    we.settings.world.setAreaSize(64);
    std::string world = tmp / "W";
    FolderCreate(S(world + "/Edit/Area"));
    we.setPaths(S(world), S(world + "/Temp s"));
    we.createFolders();
    we.worldDataPending = false;
    we.loadedCells = RectangleI(-1000, -1000, 1000, 1000);
    Edit::SetActiveEditor(Edit::EDITOR_WORLD);
    clearMessages();
  }
  void TearDown() override {
    clearMessages();
    DeleteEditorControls();
    for (Edit::EditorHooks &h : Edit::Editors) h = Edit::EditorHooks();
    Edit::ActiveEditor = Edit::EDITOR_NONE;
    Paks.dataFolder(Str());
    GuiInput::TearDown();
  }
  Edit::Obj &place(const Vec &p, Flt scale = 1) {
    Edit::Obj &o = we.newObject();
    o.params.matrix.pos = p;
    o.params.matrix.x *= scale;
    o.params.matrix.y *= scale;
    o.params.matrix.z *= scale;
    o.attach(false);
    return o;
  }
  // The texts of the queued message boxes, oldest first.
  static std::vector<std::string> messages() {
    std::vector<std::string> out;
    MsgBoxes.lock.enter();
    for (Int i = 0; i < MsgBoxes.requests.count; i++)
      out.push_back(AnsiStr(static_cast<MsgBoxRequest *>(MsgBoxes.requests.elmAt(i))->text).text());
    MsgBoxes.lock.leave();
    return out;
  }
  static void clearMessages() {
    MsgBoxes.lock.enter();
    MsgBoxes.requests.del();
    MsgBoxes.lock.leave();
  }
};

} // namespace Test
} // namespace KV
