// The material brush: 14 material slots, the "Scale", "Max 1" and "Max 2" tools and the slope
// limiter. With the right button held over the terrain it paints the selected slot's material into
// the material maps under the stroke, or thins out each texel's materials with a limiter on.
//
// Threads: the per-area callbacks run on WorldEditor::forEachAreaParallel's workers, one area
// each; they read the slot's material, the brush and the limiter fields, write only their own
// area's maps and mesh geometry, and read neighbours' heights (which nothing writes meanwhile).
#pragma once
#include "edit/world/tools/Brush.h"
#include "gui/CheckBox.h"
#include "mesh/Material.h"

namespace KV {
namespace Edit {

struct MaterialBrush : Window {
  struct Slope : GuiCustom {
    void update(const GuiContext &c) override;
    void draw(const GuiContext &c) override;
  };
  static constexpr Int SLOTS = 14;

  Int selected = -1;
  CheckBox slopeEnable;
  Slope slope;
  GuiImage slotImages[SLOTS];
  MaterialRef materials[SLOTS];
  Button scaleButton, max1Button, max2Button;
  MaterialRef scaling;
  // The limiter position 0..1; set with the left button (paint flatter slopes) or the right.
  Flt slopeLimit = 0.5f;
  Bool slopeFlat = true;
  Bool painting = false;
  // The limiter buttons' and the check box's states, for the workers.
  Bool limitMax1 = false, limitMax2 = false, slopeOn = false;
  // What the host's Material Editor and material list do with a slot: open its material for
  // editing, and open the list to choose one for the target (this brush). Unset, clicks only select.
  static void (*EditMaterial)(const MaterialRef &material);
  static void (*ChooseMaterial)(Ptr target);

  void create(GuiObj &parent);
  void setMaterial(Int slot, const MaterialRef &material);
  void selectSlot(Int slot);
  MaterialRef material(Bool anyIfNone) const;
  void refreshSlots();
  MaterialRef pickMaterial() const;
  void update(const GuiContext &c) override;
  // The painting part of update with the mouse and keyboard as they are now.
  void paintStep();
  // One paint (or limit) walk over the brush's cells.
  void paint();
};
extern MaterialBrush MaterialBrushWin;

// The slope weight of a texel: q = 1 - the normal's y, limit L.
Flt SlopeWeight(Flt q, Flt limit, Bool flat);

} // namespace Edit
} // namespace KV
