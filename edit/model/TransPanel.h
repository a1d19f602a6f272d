// The Model Editor's transform panel: a preview matrix built from right-button drags in the views
// (move, scale or rotate, by ModelEditor::transformKind), limited to the toggled axes and about a
// chosen pivot; the skeleton's pose and the overlay's box show it, and apply commits it to the
// mesh and the skeleton. One instance, TransPanelWin.
//
// Threads: the Gui thread only; nothing here is guarded.
#pragma once
#include "edit/EditWidgets.h"
#include "gui/TextLine.h"
#include "math/Matrix.h"

namespace KV {
namespace Edit {

struct TransPanel : ClosableWindow {
  // Pivot choices of the combo box: faces of the box B (the selected part's, else the mesh's),
  // the origin and the camera's target; any other index is B's centre.
  enum Pivot : Int {
    PIVOT_CENTER = 0, PIVOT_MIN_X = 1, PIVOT_MAX_X = 2, PIVOT_MIN_Y = 3, PIVOT_MAX_Y = 4, PIVOT_MIN_Z = 5,
    PIVOT_MAX_Z = 6, PIVOT_ORIGIN = 7, PIVOT_CAMERA = 8, PIVOTS = 9,
  };

  Flt angle = 0;                  // degrees
  Vec amount = Vec(0, 0, 0);      // offset (move), factors (scale) or rotation axis (rotate)
  Matrix base = Matrix().identity();    // what was done before the current rotation axis was taken
  Matrix current = Matrix().identity(); // the preview: base and the pending operation
  Button axes[3];                 // X, Y, Z toggles; none on means all axes
  Button apply;                   // pushed by Enter
  Button resetButton, closeButtonOwn;
  Tabs kinds;                     // move, scale, rotate
  TextLine moveLines[3], scaleLines[3], angleLine;
  Text pivotText;
  ComboBox pivot;

  // The window and its controls, hidden; the host adds it to the desktop.
  void create();
  void update(const GuiContext &c) override;
  void show() override; // from hidden: the toggles off, then reset
  void hide() override; // from shown: current becomes the identity
  void compute();
  void showValues();
  void reset();
  // The pivot of the combo box's choice in the preview's space.
  Vec pivotPos() const;
  // Without a toggle on, every axis; else the mask of those that are on (bit 0 x).
  Int axisMask() const;
  // Applies current to the mesh and the skeleton (one undo step), then resets.
  void applyToModel();
};
extern TransPanel TransPanelWin;

} // namespace Edit
} // namespace KV
