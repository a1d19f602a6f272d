// The 3D view control: an owner draws a scene into its rect through a callback, with the
// control's own field of view and depth range; the display's view and the camera are restored
// afterwards. It only hovers: input belongs to the owner.
#pragma once
#include "gui/GuiObj.h"
#include "math/Color.h"

namespace KV {

struct Viewport : GuiObj {
  Color color = Color(0, 0, 0, 0); // outline; alpha 0 draws none
  Int fovMode = 0;
  Flt fov = 0, from = 0, range = 0;
  void (*drawCallback)(Viewport &viewport) = nullptr;

  Viewport() = default;
  ~Viewport() override;

  Viewport &create(void (*draw)(Viewport &), Ptr user = nullptr);
  // Renders into the control's screen rect with its view settings.
  void setView();

  void del() override;
  void draw(const GuiContext &c) override;
  void hoverTest(const GuiContext &c) override;
  Bool save(File &f) const override;
  Bool load(File &f) override;
};

} // namespace KV
