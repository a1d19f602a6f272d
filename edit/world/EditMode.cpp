// The edit mode base and the object mode: enumerations, the parameter type menu, and the
// showing and hiding of the object mode's windows.
#include "edit/world/EditMode.h"
#include "edit/EditServices.h"
#include "edit/EditorFrame.h"
#include "edit/world/WorldEditor.h"
#include "edit/world/ObjectProperties.h"
#include "edit/world/ObjectWindows.h"
#include "edit/world/WorldEditorScreen.h"
#include "game/Enum.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "misc/FileSystem.h"
#include "misc/Text.h"

namespace KV {
namespace Edit {

EditModeObject ModeObject;
MenuNode ObjParamTypeMenu;

void EditModeObject::loadEnums() {
  Str folder = DataFullPath(u"Enum");
  for (FileSearch s(folder, u"enum"); s.next();) {
    if (s.type() != FINFO_FILE) continue;
    // A world made elsewhere must open: a bad file is left out with a message.
    if (!EnumStore.get(s.pathName(), Str(), false))
      messages.add(Str(u"Can't load \"") + s.pathName() + u"\"");
  }
}

void EditModeObject::fillTypeMenu() {
  // Built anew: a node's create keeps its children.
  ObjParamTypeMenu.children.clear();
  ObjParamTypeMenu.create(u"");
  static CChar *const types[9] = {u"Bool", u"Int", u"Real", u"String", u"Enum", u"Vec2", u"Vec", u"Vec4", u"Color"};
  for (Int i = 0; i < 9; i++) {
    MenuNode &entry = ObjParamTypeMenu.add(types[i]);
    if (i != 4) continue;
    entry.setFlags(CMENU_OPEN_SUB);
    EnumStore.lock();
    for (Int e = 0; e < EnumStore.elms(); e++) {
      const Enum &en = EnumStore.data(e);
      if (en.name[0]) entry.add(Str(en.name));
    }
    EnumStore.unlock();
  }
}

namespace {

void ObjectChanged(Obj &o, Bool refreshWindows) {
  if (refreshWindows && ObjectPropertiesWin.shownObject() == &o) ObjectPropertiesWin.rebuild();
  if (o.selected) ObjectPosWin.load();
}

void ObjectRemoved(Obj &o) { ObjListWin.clearObject(o); }

// What an insertion without a source takes: the properties window's parameters. The file
// template becomes the base when the stored file still equals it.
Int InsertSource(ObjectParams &out) {
  ObjectProperties &w = ObjectPropertiesWin;
  if (!w.edited) return 0;
  if (w.showsFile() && w.fileName.length()) {
    ObjectParamsRef stored;
    stored.get(RemovePathPrefix(w.fileName, DataFolder().text()));
    if (stored && *stored == w.fileParams) {
      out.del();
      out.setBase(stored);
      return 2;
    }
  }
  out = *w.edited;
  return 2;
}

} // namespace

void EditModeObject::create() {
  loadEnums();
  fillTypeMenu();
  WorldEditor &we = WorldEditorObj;
  GuiObj *desk = Gui.activeDesktop;
  if (!desk) return;
  we.objectHooks.selectionEnded = [] { ObjectPropertiesWin.refresh(); };
  we.objectHooks.objectChanged = ObjectChanged;
  we.objectHooks.objectRemoved = ObjectRemoved;
  we.objectHooks.insertSource = InsertSource;
  we.objectHooks.typeShown = [](const Str &type) {
    Str item = Str(u"WE View/Objects/") + type;
    return !MainMenu.exists(item) || MainMenu.isOn(item);
  };
  // A saved object file reaches the World Editor's objects that use it.
  ObjectPushHooks.updateBases = [] {
    WorldEditor &w = WorldEditorObj;
    for (Int i = 0; i < w.objects.count(); i++) {
      w.objects.elm(i).params.updateBase();
      w.objects.elm(i).params.updateBaseAll();
    }
  };
  ObjectPushHooks.recreateObjects = [] {
    WorldEditor &w = WorldEditorObj;
    for (Int i = 0; i < w.objects.count(); i++) w.objects.elm(i).createClass();
  };
  ObjectPushHooks.refresh = [] {
    ObjectPropertiesWin.rebuild();
    ObjListWin.refreshPending = true;
  };
  ObjectPropertiesWin.create(*desk);
  ObjectPosWin.create(*desk);
  ObjectGridWin.create(*desk);
  ObjListWin.create(*desk);
}

void EditModeObject::del() {
  WorldEditor &we = WorldEditorObj;
  we.objectHooks = WorldEditor::ObjectHooks();
  ObjectPushHooks = ObjectPushHookSet();
  ObjListWin.del();
  ObjectGridWin.del();
  ObjectPosWin.del();
  ObjectPropertiesWin.del();
  dragging = false;
}

void EditModeObject::setActive(Bool on) {
  MainMenu.setEntryVisible(u"Object", on);
  WorldEditor &we = WorldEditorObj;
  if (on) {
    if (we.screen) we.screen->imageTabs.show();
    if (ObjectPropertiesWin.type) ObjectPropertiesWin.show();
  } else {
    if (we.screen) we.screen->imageTabs.hide();
    ObjectPropertiesWin.hide();
    ObjectGridWin.hide();
    ObjListWin.hide();
    if (!ObjectPosWin.hidden) ObjectPosWin.hide(); // applies the pending move
  }
}

void EditModeObject::update() {
  WorldEditor &we = WorldEditorObj;
  Bool select = GetActiveEditor() == EDITOR_WORLD && we.mode == 1 && we.screen && we.screen->imageTabs.selected == 0;
  if (ObjectPosWin.type) {
    if (select) ObjectPosWin.show();
    else if (!ObjectPosWin.hidden) ObjectPosWin.hide();
  }
  we.objectGridH = ObjectGridWin.type ? ObjectGridWin.stepH() : 0;
  we.objectGridV = ObjectGridWin.type ? ObjectGridWin.stepV() : 0;
  if (we.mode != 1 || !we.screen) return;
  pickAndDrag();
}

// The left button picks (Ctrl adds or removes one), the right button drags the selection over the
// ground (Ctrl: up and down), Delete removes it; each drag and removal is one editing step.
void EditModeObject::pickAndDrag() {
  WorldEditor &we = WorldEditorObj;
  Viewport4::View *view = we.screen->views.hoveredView();
  Bool overView = view && Gui.mouseOver == &view->viewport;
  if (overView && (Mouse.buttons[0] & BUTTON_PUSHED)) {
    Obj *hit = we.cursorObject;
    if (Keyboard.ctrl) {
      if (hit) {
        we.changeDepth++;
        we.setSelected(hit, !hit->selected);
        we.endChange();
      }
    } else if (hit)
      we.selectOnly(hit);
    else
      we.deselectAll();
  }
  if (overView && (Mouse.buttons[1] & BUTTON_PUSHED) && we.selection.count) {
    we.clearSnapshots();
    for (Int i = 0; i < we.selection.count; i++) we.selection[i]->snapshotArea();
    dragging = true;
  }
  if (dragging && !(Mouse.buttons[1] & BUTTON_ON)) dragging = false;
  if (dragging && we.cursorHit) {
    Vec move(0, 0, 0);
    if (Keyboard.ctrl)
      move.y = Mouse.delta.y * 10;
    else
      move = Vec(we.cursorMove[0] - we.cursorMove[2], 0, we.cursorMove[1] - we.cursorMove[3]);
    if (move.x != 0 || move.y != 0 || move.z != 0) {
      Memc<Obj *> moved = we.selection;
      for (Int i = moved.count - 1; i >= 0; i--) moved[i]->setPos(moved[i]->params.matrix.pos + move);
    }
  }
  if (overView && (Keyboard.keyState[211] & KEY_PUSHED) && we.selection.count) {
    we.clearSnapshots();
    Memc<Obj *> removed = we.selection;
    we.changeDepth++;
    for (Int i = removed.count - 1; i >= 0; i--) {
      removed[i]->detach(true);
      we.removeObject(*removed[i]);
    }
    we.endChange();
    ObjListWin.refreshPending = true;
  }
}

} // namespace Edit
} // namespace KV
