// The Gui Editor: activation, files and the save-changes question, selection, creation at the
// mouse, dropped images, undo, and the mouse's moving and resizing of the selection.
// Sections: activation, files, selection, creation and drops, undo, the mouse.
#include "edit/gui/GuiEditor.h"
#include "edit/EditServices.h"
#include "edit/EditorFrame.h"
#include "graphics/Display.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "math/Plane.h"
#include "misc/FileSystem.h"
#include "misc/System.h"
#include "misc/Text.h"

namespace KV {
namespace Edit {

GuiEditor GuiEditorObj;

// --- activation ---

static CChar *const MenuEntries[3] = {u"GE File", u"GE Edit", u"GE View"};

void GuiEditor::setActive(Bool on) {
  // An entry the menu does not hold is skipped.
  for (CChar *e : MenuEntries)
    if (MainMenu.entryOf(Str(e)) >= 0) MainMenu.setEntryVisible(Str(e), on);
  // elements.hidden also serves as the inactive flag: select, open, undo and the per-frame update
  // test it.
  elements.setHidden(!on);
  objs.setVisible(on);
  if (on) {
    grid.show();
    if (elements.selected) propWins[elements.selected->type].show();
  } else {
    grid.hide();
    posSize.hide();
    for (GuiPropWin &w : propWins) w.hide();
  }
}

// --- files ---

static void OpenAfterAsking(Bool proceed, Ptr) {
  // Passes false because changed may still be set after the answer, and asking again would never
  // end.
  if (proceed) GuiEditorObj.open(GuiEditorObj.pendingPath, false);
}

void GuiEditor::open(const Str &path, Bool askToSave) {
  // Nothing is loaded yet: the path waits in pendingPath, and the answer calls open again.
  if (askToSave && elements.changed) {
    pendingPath = path;
    Memc<SaveChanges::Elm> list;
    unsavedElements(list);
    SaveChangesWin.ask(list, OpenAfterAsking, this);
    return;
  }
  // Comes before the load because the selection and the property rows point into the objects being
  // cleared.
  deselectAll();
  elements.changed = elements.undoAvailable = elements.undoChanged = 0;
  elements.undo.resetMemory();
  File f;
  // If the read fails the set stays empty, but the path is still adopted below.
  if (f.read(DataFullPath(path))) objs.load(f);
  if (elements.hidden) objs.setVisible(false);
  SetActiveEditor(EDITOR_GUI);
  setPath(path);
}

void GuiEditor::saveAs(const Str &path) {
  // The snapshot's changed flag refers to the file as it was before this save. If it were kept,
  // moving an object, saving and undoing would report 0 although the set then differs from the
  // file.
  elements.undoAvailable = elements.undoChanged = 0;
  elements.undo.resetMemory();
  Str full = DataFullPath(path);
  File f;
  f.writeMemory();
  // Replaced whole or not at all: a failed write keeps the old file and the changed flag.
  if (!objs.save(f) || !FileReplace(f, full, nullptr, Str())) return;
  setPath(path);
  elements.changed = 0;
}

Bool GuiEditor::save() {
  // Without a path the dialog takes over, and false tells the caller that nothing has been written
  // yet.
  if (!elements.path.length()) {
    fileDialog.openSave();
    return false;
  }
  saveAs(elements.path);
  return true;
}

static Bool SaveElement(SaveChanges::Elm &) { return GuiEditorObj.save(); }

void GuiEditor::unsavedElements(Memc<SaveChanges::Elm> &list) const {
  if (!elements.changed) return;
  SaveChanges::Elm &e = list.New();
  e.name = elements.path;
  e.text = Str(u"Gui Objects - \"") + elements.path + u"\"";
  e.user = const_cast<GuiEditor *>(this);
  e.save = SaveElement;
}

void GuiEditor::setPath(const Str &path) {
  elements.path = DataFullPath(path);
  // A path that is not full leaves the dialog's folder alone.
  if (IsFullPath(elements.path)) fileDialog.setPaths(PathFolder(elements.path), Str());
  elements.setTitle(PathWithoutExt(PathFileName(elements.path)));
  EditorDocs.guiObjectsPath = elements.path;
  UpdateEditorTitle();
}

// --- selection ---

void GuiEditor::deselect() {
  // Clears the targets in all property windows, not just the visible one. They are plain pointers,
  // so this has to run before the objects are freed or loaded anew.
  for (GuiPropWin &w : propWins) {
    w.hide();
    w.target = nullptr;
    for (Int i = 0; i < w.rows.count(); i++) w.rows.elm(i).target = nullptr;
  }
  elements.selected = nullptr;
  dragMode = 0;
  refreshPosSize();
}

void GuiEditor::select(GuiObj *obj) {
  deselect();
  elements.selected = obj;
  // propWins has GO_NUM entries, so an object of a higher type stays selected without a property
  // window.
  if (!obj || obj->type >= GO_NUM) return;
  // The rows of a Tabs follow its tabs, so they are rebuilt before the loop below binds them.
  if (obj->type == GO_TABS) buildPropWin(*obj);
  GuiPropWin &w = propWins[obj->type];
  w.target = obj;
  for (Int i = 0; i < w.rows.count(); i++) {
    w.rows.elm(i).target = nullptr;
    w.rows.elm(i).setTarget(obj);
  }
  if (!elements.hidden) w.show();
  refreshPosSize();
}

void GuiEditor::deselectAll() {
  deselect();
  objs.clear();
}

// Climbs the parents to the nearest object of the edited set, so a click on an inner part selects
// the object it belongs to.
GuiObj *GuiEditor::editorObjectAt(GuiObj *obj) const {
  for (GuiObj *o = obj; o; o = o->parent)
    if (objs.indexOf(o) >= 0) return o;
  return nullptr;
}

// --- creation and drops ---

GuiObj *GuiEditor::create(UInt type) {
  // Taken before the object exists, so undo removes it again.
  undoSnapshot();
  deselect();
  GuiObj *under = Gui.mouseOver ? Gui.mouseOver : Gui.activeDesktop;
  GuiObj *parent = under ? under->findContainer() : nullptr;
  // The parent must be the active desktop or belong to the edited set, which keeps new objects out
  // of the editor's own windows.
  if (!parent || !(parent == Gui.activeDesktop || objs.indexOf(parent) >= 0)) return nullptr;
  GuiObj *o = objs.New(type);
  if (!o) return nullptr;
  select(o);
  parent->add(*o);
  // Local coordinates run from the parent's client top-left corner: the offset of a control at
  // (0, 0) tells where the mouse is in them.
  o->setPos(Vec2(0, 0));
  // With the control's origin at screen (-0.5, 0.4) and the mouse at (0.1, 0.1), local is (0.6,
  // -0.3): y is negative below the top edge. A gridStep of 0.25 rounds this to (0.5, -0.25).
  Vec2 local = Mouse.pos - o->screenPos();
  if (elements.gridStep != 0) local = Vec2(AlignRound(local.x, elements.gridStep), AlignRound(local.y, elements.gridStep));
  o->setPos(local);
  // From here updateMouse carries the object along with the mouse until the button is pushed.
  elements.placing = 1;
  markChanged();
  refreshPosSize();
  return o;
}

Bool GuiEditor::drop(const Str &path) {
  // The selection's property rows get the file first. Only when none takes it does an image file
  // become a new object.
  if (elements.selected && propWins[elements.selected->type].dropOnRow(path, elements.selected)) {
    markChanged();
    return true;
  }
  if (FileKindByExt(PathExtension(path)) != FILE_KIND_IMAGE) return false;
  Str gfx = ConvertImageToGfx(path);
  if (!gfx.length()) return false;
  ImageRef image;
  image.get(gfx);
  if (!image) return false;
  GuiObj *o = create(GO_IMAGE);
  if (!o) return false;
  GuiImage &g = *static_cast<GuiImage *>(o);
  g.setImage(image);
  const Image &img = *image.resource();
  // Keeps the width and derives the height: width 0.4 with a 200 by 100 image gives 0.2. The casts
  // matter, as integer division would lose the fraction.
  if (img.w > 0 && img.h > 0) g.setSize(Vec2(g.rect.width(), g.rect.width() / (Flt(img.w) / Flt(img.h))));
  select(o);
  return false;
}

// --- undo ---

void GuiEditor::markChanged() { elements.changed = 1; }

// Holds one step and replaces the last. Call it before markChanged, since it stores the changed
// flag that undo brings back.
void GuiEditor::undoSnapshot() {
  elements.undo.resetMemory();
  elements.undo.writeMemory(65536);
  objs.save(elements.undo);
  elements.undoAvailable = 1;
  elements.undoChanged = elements.changed;
}

Bool GuiEditor::undo() {
  if (!elements.undoAvailable) return false;
  deselect();
  // Saving left the position at the end, so loading has to start from 0 again.
  elements.undo.pos(0);
  objs.load(elements.undo);
  objs.setVisible(!elements.hidden);
  elements.changed = elements.undoChanged;
  // The step is used up: a second undo returns false until the next snapshot.
  elements.undoAvailable = 0;
  elements.undo.resetMemory();
  return true;
}

// --- the mouse ---

Bool GuiEditor::selectionRect(Rectangle &r) const {
  const GuiObj *o = elements.selected;
  if (!o || objs.indexOf(o) < 0) return false;
  Vec2 p = o->screenPos();
  // screenPos is the top-left corner and y grows upwards, so the bottom edge is the height
  // subtracted from p.y.
  r = Rectangle(p.x, p.y - o->rect.height(), p.x + o->rect.width(), p.y);
  return true;
}

Rectangle HandleRect(const Rectangle &s, Int handle) {
  Rectangle e(s.min.x - 0.008f, s.min.y - 0.008f, s.max.x + 0.008f, s.max.y + 0.008f);
  Vec2 mid((e.min.x + e.max.x) / 2, (e.min.y + e.max.y) / 2);
  // This order is shared with the edges table in updateMouse. Changing one alone would make a
  // handle drag the wrong edges.
  const Vec2 centres[8] = {Vec2(e.min.x, e.max.y), Vec2(e.max.x, e.max.y), Vec2(e.max.x, e.min.y), Vec2(e.min.x, e.min.y),
                           Vec2(mid.x, e.max.y),   Vec2(e.max.x, mid.y),   Vec2(mid.x, e.min.y),   Vec2(e.min.x, mid.y)};
  Flt half = handle < 4 ? 0.008f : 0.007f;
  const Vec2 &c = centres[handle & 7];
  return Rectangle(c.x - half, c.y - half, c.x + half, c.y + half);
}

Int GuiEditor::handleAt(const Vec2 &point) const {
  Rectangle s;
  if (!selectionRect(s)) return -1;
  // Corners come first, so they win where they overlap the edge handles of a small selection.
  for (Int h = 0; h < 8; h++) {
    // A little larger than drawn: the squares are small to hit.
    Rectangle r = HandleRect(s, h);
    // A corner is hit up to 0.014 from its centre, 0.008 drawn plus 0.006 of margin.
    if (point.x >= r.min.x - 0.006f && point.x <= r.max.x + 0.006f && point.y >= r.min.y - 0.006f &&
        point.y <= r.max.y + 0.006f)
      return h;
  }
  return -1;
}

// Is this one of the editor's own windows (state, properties, position)?
static Bool OverEditorWindow(const GuiEditor &e, const GuiObj *o) {
  for (; o; o = o->parent) {
    if (o == &e.elements || o == &e.posSize || o == &e.fileDialog) return true;
    for (const GuiPropWin &w : e.propWins)
      if (o == &w) return true;
  }
  return false;
}

static Flt Snap(Flt v, Flt step) { return step != 0 ? AlignRound(v, step) : v; }

// Runs in a fixed order: the palette choice, the object being placed, a new push, then a drag in
// progress. Placing and a push each end the frame's work.
void GuiEditor::updateMouse() {
  if (GetActiveEditor() != EDITOR_GUI) return;
  if (elements.paletteType && !OverEditorWindow(*this, Gui.mouseOver)) {
    UInt type = elements.paletteType;
    // Cleared before creating, so a creation that fails is not tried again every frame.
    elements.paletteType = 0;
    create(type);
  }
  GuiObj *sel = elements.selected;
  const Flt step = elements.gridStep;
  if (elements.placing) {
    // The selection may have been cleared since creation, and then there is nothing left to place.
    if (!sel || objs.indexOf(sel) < 0) {
      elements.placing = 0;
    } else {
      Vec2 at = sel->screenPos();
      // Adds the mouse's distance from the object's screen corner to its local corner. With local
      // (0.6, -0.3), screen (0.1, 0.1) and the mouse at (0.2, 0.1), the result is (0.7, -0.3).
      Vec2 local(sel->rect.min.x + Mouse.pos.x - at.x, sel->rect.max.y + Mouse.pos.y - at.y);
      sel->setPos(Vec2(Snap(local.x, step), Snap(local.y, step)));
      if (Mouse.buttons[0] & BUTTON_PUSHED) {
        elements.placing = 0;
        Mouse.consume(0);
      }
      refreshPosSize();
      return;
    }
  }
  if (Mouse.buttons[0] & BUTTON_PUSHED) {
    if (OverEditorWindow(*this, Gui.mouseOver)) return;
    Int h = handleAt(Mouse.pos);
    // Handles reach outside the selection, where the mouse may be over another object, so a hit
    // handle keeps the selection.
    GuiObj *hit = h < 0 ? editorObjectAt(Gui.mouseOver) : sel;
    if (hit && hit != sel) select(hit);
    sel = elements.selected;
    if (sel && hit) {
      // One snapshot per push, so a single undo reverts the whole drag.
      undoSnapshot();
      dragMode = h >= 0 ? 2 : 1;
      dragHandle = h;
      dragStart = Mouse.pos;
      dragRect = sel->rect;
    } else {
      dragMode = 0;
    }
    return;
  }
  if (!dragMode || !sel) return;
  if (!(Mouse.buttons[0] & BUTTON_ON)) {
    dragMode = 0;
    return;
  }
  // Measured from the push, not the last frame. With step 0.1 and an edge at 0.2, a drag of 0.06
  // gives 0.26 and snaps to 0.3, while frame steps of 0.03 would each round back to 0.2.
  Vec2 d = Mouse.pos - dragStart;
  Rectangle r = dragRect;
  if (dragMode == 1) {
    // Only the top-left corner snaps. The other edges follow from the size, which a move must not
    // change.
    Vec2 topLeft(Snap(r.min.x + d.x, step), Snap(r.max.y + d.y, step));
    r = Rectangle(topLeft.x, topLeft.y - r.height(), topLeft.x + r.width(), topLeft.y);
  } else {
    // Which edges the handle moves: corners two, edge midpoints one.
    static const Byte edges[8] = {1 | 4, 2 | 4, 2 | 8, 1 | 8, 4, 2, 8, 1}; // 1 left, 2 right, 4 top, 8 bottom
    Byte e = edges[dragHandle & 7];
    // An edge stops at the opposite one: left 0.2 dragged by 0.4 with right at 0.5 gives 0.5, a
    // width of 0 and never a negative one.
    if (e & 1) r.min.x = Min(Snap(r.min.x + d.x, step), r.max.x);
    if (e & 2) r.max.x = Max(Snap(r.max.x + d.x, step), r.min.x);
    if (e & 4) r.max.y = Max(Snap(r.max.y + d.y, step), r.min.y);
    if (e & 8) r.min.y = Min(Snap(r.min.y + d.y, step), r.max.y);
  }
  // A button held without an effective change does not mark the set as changed.
  if (r.min.x != sel->rect.min.x || r.max.x != sel->rect.max.x || r.min.y != sel->rect.min.y ||
      r.max.y != sel->rect.max.y) {
    sel->setRect(r);
    markChanged();
    refreshPosSize();
  }
}

void GuiElements::update(const GuiContext &c) {
  Window::update(c);
  if (!hidden) GuiEditorObj.updateMouse();
}

} // namespace Edit
} // namespace KV
