// The Model Editor as the editors' program builds it, on a Gui without a display, and small
// elements to edit.
#pragma once
#include "edit/model/ModelEditor.h"
#include "edit/EditorFrame.h"
#include "graphics/Renderer.h"
#include "tools/editor/EditorHost.h"

#include "gui/GuiFixture.h"
#include "TestUtil.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace KV {

using Mode = Edit::ModelEditor::Mode;

inline std::vector<char> FileBytes(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteText(const std::string &path, const std::string &text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

struct ModelEditorTest : GuiInput {
  Edit::ModelEditor &e = Edit::ModelEditorObj;
  void SetUp() override {
    GuiInput::SetUp();
    // A display that a drawing suite of the same process made and deleted leaves its view size
    // behind: the views' projections here are of the Gui's own screen.
    Renderer.viewW = Renderer.viewH = 0;
    Edit::ActiveEditor = Edit::EDITOR_NONE;
    BuildEditorControls(*Gui.activeDesktop);
    Edit::SetActiveEditor(Edit::EDITOR_MODEL);
  }
  void TearDown() override {
    DeleteEditorControls();
    for (Edit::EditorHooks &h : Edit::Editors) h = Edit::EditorHooks();
    Edit::ActiveEditor = Edit::EDITOR_NONE;
    GuiInput::TearDown();
  }
  // The screen point at fractions (fx, fy) of a control from its top-left corner.
  static Vec2 at(const GuiObj &o, Flt fx = 0.5f, Flt fy = 0.5f) {
    Vec2 corner = o.screenPos();
    return Vec2(corner.x + o.rect.width() * fx, corner.y - o.rect.height() * fy);
  }
  // A left click on a control, then the frame that runs the callbacks it queued.
  void clickOn(const GuiObj &o, Flt fx = 0.5f, Flt fy = 0.5f) {
    click(at(o, fx, fy));
    frame();
  }
  // A mesh of n box parts named p0, p1, ...
  void boxParts(Int n) {
    e.mesh.createParts(n);
    for (Int i = 0; i < n; i++) {
      e.mesh.parts[i].geometry.createBox(Box(Vec(Flt(i), 0, 0), Vec(Flt(i) + 1, 1, 1)));
      e.mesh.parts[i].setName((std::string("p") + std::to_string(i)).c_str());
    }
    e.mesh.computeBox();
  }
  void twoBoneSkeleton() {
    e.skeleton.setBoneCount(2);
    std::strcpy(e.skeleton.bones[0].name, "root");
    std::strcpy(e.skeleton.bones[1].name, "arm");
    e.skeleton.bones[1].parent = 0;
  }
};

} // namespace KV
