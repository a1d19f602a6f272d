// The transform panel: its controls, the drags in the views, the preview matrix and the values.
// Sections: globals, creation, showing, drags, the preview, values, applying.
#include "edit/model/TransPanel.h"
#include "edit/EditorFrame.h"
#include "edit/model/ModelEditor.h"
#include "graphics/Camera.h"
#include "graphics/View.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "math/Scalar.h"
#include "misc/NumberText.h"
#include "misc/Text.h"

namespace KV {
namespace Edit {

// --- globals ---

TransPanel TransPanelWin;

namespace {
constexpr Flt DEG_TO_RAD = 3.14159265f / 180;
constexpr Int KIND_MOVE = 0, KIND_SCALE = 1, KIND_ROTATE = 2;

// A stored kind outside the three tabs counts as move.
Int Kind() {
  Int k = ModelEditorObj.transformKind;
  return k >= KIND_MOVE && k <= KIND_ROTATE ? k : KIND_MOVE;
}

// A typed value: the lines of a kind make it the transform's kind, then feed amount or angle.
void Typed(Int kind, Int axis) {
  TransPanel &p = TransPanelWin;
  if (Kind() != kind || ModelEditorObj.transformKind != kind) {
    ModelEditorObj.transformKind = kind;
    p.kinds.select(kind, true);
    p.reset();
  }
  if (kind == KIND_ROTATE) {
    p.angle = ParseFlt(p.angleLine.text.text());
    // Typed angles turn about the toggled axis, else about the axis the drags last gave.
    if (p.amount == Vec(0, 0, 0)) p.amount = Vec(0, 1, 0);
  } else {
    // The axis indexes the vector from x on, so 0, 1 and 2 mean x, y and z. This relies on the
    // three members lying side by side.
    TextLine &line = (kind == KIND_MOVE ? p.moveLines : p.scaleLines)[axis];
    (&p.amount.x)[axis] = ParseFlt(line.text.text());
  }
  p.compute();
  ModelEditorObj.refreshPose();
}
} // namespace

// --- creation ---

void TransPanel::create() {
  ClosableWindow::create(Rectangle(0.3f, -0.15f, 1.25f, 0.55f), u"Transform");
  closeButton().show();
  static CChar *const kindNames[3] = {u"Move", u"Scale", u"Rotate"};
  kinds.create(kindNames, 3, false);
  kinds.setRect(Rectangle(0.02f, -0.08f, 0.9f, -0.02f));
  kinds.setCallback(
      [](Ptr) {
        ModelEditorObj.transformKind = TransPanelWin.kinds.selected;
        TransPanelWin.reset();
        ModelEditorObj.refreshPose();
      },
      nullptr);
  add(kinds);
  static CChar *const axisNames[3] = {u"X", u"Y", u"Z"};
  for (Int i = 0; i < 3; i++) {
    axes[i].create(Rectangle(0.02f + i * 0.09f, -0.16f, 0.1f + i * 0.09f, -0.1f), axisNames[i]);
    axes[i].mode = BUTTON_MODE_TOGGLE;
    axes[i].setCallback([](Ptr) { TransPanelWin.compute(); ModelEditorObj.refreshPose(); }, nullptr);
    add(axes[i]);
  }
  pivotText.create(Str(u"Pivot"));
  pivotText.setRect(Rectangle(0.32f, -0.16f, 0.45f, -0.1f));
  add(pivotText);
  static CChar *const pivotNames[PIVOTS] = {u"Center", u"Min X", u"Max X", u"Min Y", u"Max Y",
                                            u"Min Z",  u"Max Z", u"Origin", u"Camera Target"};
  pivot.create(Rectangle(0.46f, -0.16f, 0.9f, -0.1f));
  pivot.setData(pivotNames, PIVOTS);
  pivot.selected = -1; // so that selecting the first row shows its text
  pivot.select(PIVOT_CENTER, true);
  pivot.setCallback([](Ptr) { TransPanelWin.compute(); ModelEditorObj.refreshPose(); }, nullptr);
  add(pivot);
  // The callbacks are given no axis number, so each line has a function of its own.
  static void (*const moveTyped[3])(Ptr) = {[](Ptr) { Typed(KIND_MOVE, 0); }, [](Ptr) { Typed(KIND_MOVE, 1); },
                                            [](Ptr) { Typed(KIND_MOVE, 2); }};
  static void (*const scaleTyped[3])(Ptr) = {[](Ptr) { Typed(KIND_SCALE, 0); }, [](Ptr) { Typed(KIND_SCALE, 1); },
                                             [](Ptr) { Typed(KIND_SCALE, 2); }};
  for (Int i = 0; i < 3; i++) {
    moveLines[i].create(Rectangle(0.02f + i * 0.3f, -0.24f, 0.3f + i * 0.3f, -0.18f), Str());
    moveLines[i].setCallback(moveTyped[i], nullptr);
    add(moveLines[i]);
    scaleLines[i].create(Rectangle(0.02f + i * 0.3f, -0.32f, 0.3f + i * 0.3f, -0.26f), Str());
    scaleLines[i].setCallback(scaleTyped[i], nullptr);
    add(scaleLines[i]);
  }
  angleLine.create(Rectangle(0.02f, -0.4f, 0.3f, -0.34f), Str());
  angleLine.setCallback([](Ptr) { Typed(KIND_ROTATE, 0); }, nullptr);
  add(angleLine);
  apply.create(Rectangle(0.02f, -0.5f, 0.3f, -0.43f), u"Apply");
  apply.setCallback([](Ptr) { TransPanelWin.applyToModel(); }, nullptr);
  add(apply);
  resetButton.create(Rectangle(0.32f, -0.5f, 0.6f, -0.43f), u"Reset");
  resetButton.setCallback([](Ptr) { TransPanelWin.reset(); ModelEditorObj.refreshPose(); }, nullptr);
  add(resetButton);
  closeButtonOwn.create(Rectangle(0.62f, -0.5f, 0.9f, -0.43f), u"Close");
  closeButtonOwn.setCallback([](Ptr) { TransPanelWin.hide(); }, nullptr);
  add(closeButtonOwn);
  Window::hide();
}

// --- showing ---

void TransPanel::show() {
  // Calling this on an open panel keeps the pending operation; only opening it starts afresh.
  if (hidden) {
    if (ModelEditorObj.transformKind < KIND_MOVE || ModelEditorObj.transformKind > KIND_ROTATE)
      ModelEditorObj.transformKind = KIND_MOVE; // the first tab until one is chosen
    kinds.select(ModelEditorObj.transformKind, true);
    for (Button &b : axes) b.setState(false, true);
    reset();
  }
  ClosableWindow::show();
}

void TransPanel::hide() {
  // Closing drops the pending operation without applying it. The other values stay until show()
  // resets them.
  if (!hidden) current.identity();
  ClosableWindow::hide();
}

// --- drags ---

void TransPanel::update(const GuiContext &c) {
  ClosableWindow::update(c);
  ModelEditor &e = ModelEditorObj;
  Bool modifiers = Keyboard.ctrl || Keyboard.shift || Keyboard.alt;
  if (!hidden && (Gui.activeWindow == this || !Gui.activeWindow) && !modifiers && Keyboard.currentKey == 13)
    apply.push();
  Viewport4::View *view = e.custom.hidden ? nullptr : e.views.hoveredView();
  if (!view || !(Mouse.buttons[1] & BUTTON_ON)) return;
  // With the panel closed, a drag in a view can switch the transform tool on, provided nothing is
  // selected and no other mesh tool is active. The movement of that frame is not used.
  if (hidden) {
    if (GetActiveEditor() == EDITOR_MODEL && e.mode == ModelEditor::MODE_MESH && !e.selVertices.count &&
        !e.selFaces.count && e.meshTool() == MESH_TOOL_NONE)
      e.toggleMeshTool(MESH_TOOL_TRANSFORM);
    return;
  }
  ModelEditor::ViewProjection projection(*view, c);
  const Camera &cam = CurrentCamera;
  // Shift slows a drag to a quarter.
  Flt s = Keyboard.shift ? 0.25f : 1, dx = Mouse.delta.x, dy = Mouse.delta.y;
  Int mask = axisMask();
  switch (Kind()) {
    case KIND_MOVE: {
      Vec d;
      if (!Keyboard.ctrl) {
        d = ScreenDeltaToWorld(Mouse.delta, cam.dist);
      } else {
        // Towards or away from the view: there is no screen direction for it.
        Flt f = (dx + dy) * ActiveView.tanHalf.y;
        if (ActiveView.perspective()) f *= cam.dist;
        d = cam.matrix.z * f;
      }
      d *= s;
      for (Int i = 0; i < 3; i++)
        if (mask & (1 << i)) (&amount.x)[i] += (&d.x)[i];
    } break;
    case KIND_SCALE: {
      // Factors multiply, so two drags of 1.5 give 2.25. An axis outside the mask keeps its
      // factor.
      Flt f = ScaleFactor((dx + dy) * s);
      for (Int i = 0; i < 3; i++)
        if (mask & (1 << i)) (&amount.x)[i] *= f;
    } break;
    case KIND_ROTATE: {
      const Vec &look = cam.matrix.z;
      // Drags rotate about the viewing direction. If the view has turned since the last drag, the
      // rotation so far is folded into base and the angle starts again at 0. So 30 degrees made
      // from one direction stay as they are when a drag from another direction follows, instead of
      // swinging over to the new axis.
      if (!Equal(look, amount, 0.01f)) {
        base = current;
        amount = look;
        angle = 0;
      }
      // In degrees: a movement of 0.5 turns by 15, or by 3.75 with Shift.
      angle += (dx + dy) * s * 30;
    } break;
  }
  Mouse.keepInPlace();
  compute();
  showValues();
  e.refreshPose();
}

// --- the preview ---

Int TransPanel::axisMask() const {
  // X and Z on give 1 | 4 = 5; none on gives 7.
  Int mask = 0;
  for (Int i = 0; i < 3; i++)
    if (axes[i].on) mask |= 1 << i;
  return mask ? mask : 7;
}

Vec TransPanel::pivotPos() const {
  const ModelEditor &e = ModelEditorObj;
  Int choice = pivot.selected;
  if (choice == PIVOT_ORIGIN) return Vec(0, 0, 0);
  if (choice == PIVOT_CAMERA) return CurrentCamera.at;
  Box b = e.mesh.box;
  // b was handed to the part's box(), so after a failure it is set again from the mesh.
  if (e.selPart >= 0 && e.selPart < e.mesh.parts.count && !e.mesh.parts[e.selPart].box(b)) b = e.mesh.box;
  Vec p = b.center();
  switch (choice) {
    case PIVOT_MIN_X: p.x = b.min.x; break;
    case PIVOT_MAX_X: p.x = b.max.x; break;
    case PIVOT_MIN_Y: p.y = b.min.y; break;
    case PIVOT_MAX_Y: p.y = b.max.y; break;
    case PIVOT_MIN_Z: p.z = b.min.z; break;
    case PIVOT_MAX_Z: p.z = b.max.z; break;
    default: break;
  }
  return p * base; // B is in the mesh's untransformed space
}

// Starting from base and not from current keeps repeated calls with the same amount from adding
// up. Scaling and rotating shift the pivot to the origin and back: with the pivot at x = 2 and a
// factor of 3, a point at x = 3 goes to 1, then 3, then 5, while the pivot stays at 2. A move
// needs no pivot.
void TransPanel::compute() {
  current = base;
  Int kind = Kind();
  if (kind == KIND_MOVE) {
    current.pos += amount;
    return;
  }
  Vec p = pivotPos();
  current.pos -= p;
  if (kind == KIND_SCALE) {
    current.scale(amount);
  } else {
    Flt radians = angle * DEG_TO_RAD;
    Int mask = axisMask();
    // A single toggled axis is the rotation axis. With none, two or three toggled, amount is the
    // axis; a zero amount, as reset() leaves it, has no direction and turns nothing.
    if (mask == 1)
      current.rotateX(radians);
    else if (mask == 2)
      current.rotateY(radians);
    else if (mask == 4)
      current.rotateZ(radians);
    else if (amount != Vec(0, 0, 0))
      current.rotate(amount, -radians);
  }
  current.pos += p;
}

// --- values ---

void TransPanel::showValues() {
  // Writes the lines of the current kind; those of the other kinds keep their text.
  switch (Kind()) {
    case KIND_MOVE:
      for (Int i = 0; i < 3; i++) moveLines[i].setText(RealToText3((&amount.x)[i]), true);
      break;
    case KIND_SCALE:
      for (Int i = 0; i < 3; i++) scaleLines[i].setText(RealToText3((&amount.x)[i]), true);
      break;
    default: angleLine.setText(RealToText3(angle), true); break;
  }
}

void TransPanel::reset() {
  base.identity();
  angle = 0;
  // The neutral value depends on the kind: factors of 1 for scaling, no offset for moving and no
  // axis yet for rotating.
  amount = Kind() == KIND_SCALE ? Vec(1, 1, 1) : Vec(0, 0, 0);
  compute();
  showValues();
}

// --- applying ---

void TransPanel::applyToModel() {
  ModelEditor &e = ModelEditorObj;
  // Stored before the first change, so that one undo step brings back both the mesh and the
  // skeleton.
  ModelUndo.store();
  if (e.mesh.parts.count || e.mesh.levels.count) {
    e.mesh.transformBy(current);
    // The render data and the box follow from the vertexes, so they are made again after these
    // have moved; pivotPos reads that box.
    e.mesh.buildRender(true);
    e.mesh.computeBox();
    e.changed[ModelEditor::CHANGED_MESH] = 1;
  }
  if (e.skeleton.bones.count || e.skeleton.points.count) {
    e.skeleton.transform(current);
    e.changed[ModelEditor::CHANGED_SKELETON] = 1;
  }
  // current must be the identity again before the pose is refreshed, or the preview would put the
  // same transform on top of the changed model.
  reset();
  e.refreshPose();
}

} // namespace Edit
} // namespace KV
