// The colour brush: twelve colour slots blended into the colour maps of the areas under the
// stroke with the right button. An area without colour map counts as white; a map is made on the
// first paint that is not white and dropped when painting stops and it is white everywhere.
//
// Threads: the per-area callbacks run on WorldEditor::forEachAreaParallel's workers, one area
// each. The maps are made (and turned to F32_3) on the Gui thread before the walk, since a
// neighbour's mesh build reads them; `lock` guards `painted` and `paintedCells` and is a leaf.
#pragma once
#include "edit/world/tools/Brush.h"
#include "gui/ColorPicker.h"

namespace KV {
namespace Edit {

struct ColorBrush : Window {
  struct Col : GuiCustom {
    Int index = 0;
    Vec colour = Vec(1, 1, 1);
    void update(const GuiContext &c) override;
    void draw(const GuiContext &c) override;
  };
  static constexpr Int SLOTS = 12;

  Col slots[SLOTS];
  Int selected = -1;
  ColorPicker picker;
  ThreadLock lock;
  Memc<Image *> painted;
  Memc<VecI2> paintedCells; // the cell of each painted map, to find its area at the end
  Bool painting = false;

  void create(GuiObj &parent);
  void setDefaults();
  void select(Int slot);
  void hide() override;
  Bool pickColour(Vec &out) const;
  void update(const GuiContext &c) override;
  void paintStep();
  // One paint walk over the brush's cells with the selected slot's colour.
  void paint();
  // The end of painting: maps with colour become R8G8B8, white ones are deleted.
  void endPainting();
};
extern ColorBrush ColorBrushWin;

} // namespace Edit
} // namespace KV
