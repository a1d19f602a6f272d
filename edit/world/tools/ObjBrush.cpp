// The object brush: window, the list and its entries, the list file, and the insertion of an
// object from a random entry. Sections: window, list, file, insertion.
#include "edit/world/tools/ObjBrush.h"
#include "edit/world/ObjectProperties.h"
#include "edit/world/WorldEditor.h"
#include "edit/world/tools/Brush.h"
#include "gui/Gui.h"
#include "input/Mouse.h"
#include "math/Random.h"
#include "misc/FileSystem.h"
#include "misc/NumberText.h"
#include "misc/Text.h"
#include "misc/TextFile.h"

namespace KV {
namespace Edit {

// Keeps a list of object files and places a randomly chosen one in the world on request. Files,
// drops, the selection and saved lists enter through addObject, which keeps the list sorted and
// free of duplicates. create registers insert as the world editor's objectBrushInsert, and show
// and hide keep the editor's objectBrushShown flag in step with the window. The menu and dialog
// callbacks capture nothing and work on the global ObjBrushWin.
ObjBrush ObjBrushWin;

// --- window ---

namespace {
MenuNode ObjBrushMenu;
// The record is an element of objs, as refreshList gives that array to the list; the cast has to
// follow if the element type changes.
Str EntryName(CPtr record) { return static_cast<const ObjBrush::Obj *>(record)->name; }
} // namespace

void ObjBrush::create(GuiObj &parent) {
  ClosableWindow::create(Rectangle(-1.0f, -0.5f, -0.5f, 0.3f), u"Object Brush");
  barHeight = 0.045f;
  closeButton().show();
  ClosableWindow::hide(); // the editor's view options are not set up yet
  parent.add(*this);
  ObjBrushMenu.create(u"");
  MenuNode &file = ObjBrushMenu.add(u"File");
  file.add(u"New", [] { ObjBrushWin.newList(); }).setDesc(u"Start editing new list");
  file.add(u"New from selection", [] {
    ObjBrushWin.newList();
    ObjBrushWin.addSelection();
  }).setDesc(u"Create new list from selected objects");
  file.add(u"Save", [] { ObjBrushWin.listIO.openSave(); }).setDesc(u"Save object list");
  file.add(u"Load", [] { ObjBrushWin.listIO.openLoad(); }).setDesc(u"Load object list");
  file.add(u"Reload", [] {
    // The name is copied because load clears fileName before it opens the path; a reference to the
    // member would be empty by then.
    if (ObjBrushWin.fileName.length()) ObjBrushWin.load(Str(ObjBrushWin.fileName));
  });
  file.add(u"Overwrite", [] {
    if (ObjBrushWin.fileName.length()) ObjBrushWin.save(Str(ObjBrushWin.fileName));
  }).setDesc(u"Overwrite changes");
  menu.create(ObjBrushMenu);
  menu.setRect(Rectangle(0, -0.05f, 0.5f, 0));
  add(menu);
  region.create();
  region.setRect(Rectangle(0.01f, -0.62f, 0.49f, -0.06f));
  region.setDesc(u"Object List\nPress 2xLMB to edit object\nPress RMB to remove object");
  add(region);
  // Static, so the pointer given to setColumns stays valid after create returns.
  static ListColumn column;
  column.create(EntryName, 0.45f, u"name");
  list.create();
  list.setColumns(&column, 1, true);
  region.add(list);
  addButton.create(Rectangle(0.01f, -0.69f, 0.15f, -0.64f), u"Add");
  addButton.setDesc(u"Add object from file to the current list");
  addButton.setCallback([](Ptr) { ObjBrushWin.objIO.openLoad(); }, nullptr);
  add(addButton);
  radiusText.create(Rectangle(0.17f, -0.69f, 0.37f, -0.64f), u"Collision Radius");
  add(radiusText);
  radiusLine.create(Rectangle(0.38f, -0.69f, 0.49f, -0.64f), u"0.0");
  radiusLine.setDesc(u"Collision Radius Scale (0..1)\nused for detecting collision before inserting new objects.\n"
                     u"Collision is tested only on world objects which are also in the current Object List.\n\n"
                     u"When enabled (>0) may slow down inserting lots of objects!");
  add(radiusLine);
  listIO.createFor(u"obj_list.txt", Str(), DataFolder(), [](const Str &path, Ptr) { ObjBrushWin.load(path); },
                   [](const Str &path, Ptr) { ObjBrushWin.save(path); }, nullptr);
  listIO.hide();
  parent.add(listIO);
  // Objects are only picked here, so the dialog gets no save callback.
  objIO.createFor(u"obj", DataFolder(), Str(), [](const Str &path, Ptr) { ObjBrushWin.addObject(path); }, nullptr, nullptr);
  objIO.hide();
  parent.add(objIO);
  WorldEditorObj.objectBrushInsert = [](const Vec &pos, Bool randomAngle, Bool normalAlign) {
    return ObjBrushWin.insert(pos, randomAngle, normalAlign);
  };
}

void ObjBrush::hide() {
  // A repeated call must stop here, or it would close the shared brush window while another tool
  // is using it.
  if (hidden) return;
  ClosableWindow::hide();
  // The terrain mode shows the shared brush window too: entering it hides no brush.
  if (WorldEditorObj.mode != 0) BrushClassWin.hide();
  WorldEditorObj.objectBrushShown = false;
  WorldEditorObj.updateViewOptions();
}

void ObjBrush::show() {
  if (!hidden) return;
  ClosableWindow::show();
  BrushClassWin.show();
  WorldEditorObj.objectBrushShown = true;
  WorldEditorObj.updateViewOptions();
}

// --- list ---

void ObjBrush::refreshList() {
  // Before create has set up the column, the array changes without the list being told.
  if (list.columns.count) list.setData(objs);
}

void ObjBrush::newList() {
  setTitle(u"Object Brush");
  fileName.clear();
  objs.clear();
  refreshList();
}

void ObjBrush::addObject(const Str &path) {
  // Names are kept relative to the data folder, so a full path and a relative one to the same file
  // are recognised as duplicates.
  Str name = RemovePathPrefix(path, DataFolder().text());
  if (!name.length()) return;
  for (Int i = 0; i < objs.count; i++)
    if (EqualPath(objs[i].name, name)) return;
  // Finds the place behind the last entry that does not sort after the new one: adding "b" to "a",
  // "c" stops at 1. This relies on the array being sorted already.
  Int at = 0;
  while (at < objs.count && ComparePath(objs[at].name, name) <= 0) at++;
  Obj &o = objs.insertAt(at);
  o.name = name;
  o.params.get(name);
  // Comes last, so the list is handed the array after the insertion, with the new entry's name
  // filled in.
  refreshList();
}

// Adds the files the selected objects are based on, not the objects themselves. Those without a
// base or a file name are skipped, and three copies of one object give a single entry.
void ObjBrush::addSelection() {
  const WorldEditor &we = WorldEditorObj;
  for (Int i = 0; i < we.selection.count; i++) {
    const ObjectParams *base = we.selection[i]->params.base.resource();
    CChar *file = base ? ObjectParamsStore.fileName(base) : nullptr;
    if (file && file[0]) addObject(Str(file));
  }
}

void ObjBrush::remove(Int index) {
  if (index < 0 || index >= objs.count) return;
  objs.removeAt(index, true);
  refreshList();
}

void ObjBrush::update(const GuiContext &c) {
  ClosableWindow::update(c);
  if (hidden || !Gui.mouseOver || !list.contains(Gui.mouseOver)) return;
  // The row under the mouse can be out of range, for instance -1, so it is checked before it is
  // used as an index.
  const Int row = list.lit;
  if (row < 0 || row >= objs.count) return;
  // Removal and editing exclude each other, so objs[row] is not read after its entry has gone.
  if (Mouse.buttons[1] & BUTTON_PUSHED) {
    remove(row);
  } else if (Mouse.buttons[0] & BUTTON_DOUBLE) {
    ObjectPropertiesWin.loadObject(Str(objs[row].name), true);
    ObjectPropertiesWin.activate();
  }
}

// --- file ---

namespace {
Str RelativeName(const Str &path) { return RemovePathPrefix(path, DataFolder().text()); }
} // namespace

// Writes the radius line and then one quoted "Obj = " line per entry, the form load reads back.
// The file name and the title change only after the flush succeeded, so a failed save leaves the
// list tied to its former file.
Bool ObjBrush::save(const Str &path) {
  TextFile f;
  if (!f.openWrite(path, TEXT_UTF16)) return false;
  f.writeLineFlt(u"CollisionRadius = ", ParseFlt(radiusLine.text.text()));
  for (Int i = 0; i < objs.count; i++) f.writeLineQuoted(u"Obj = ", objs[i].name);
  if (!f.flush()) return false;
  f.close();
  fileName = path;
  setTitle(Str(u"Object Brush - ") + RelativeName(path));
  return true;
}

Bool ObjBrush::load(const Str &path) {
  // Cleared before the file is opened: if that fails, the list stays empty and has no file name,
  // so "Reload" and "Overwrite" do nothing.
  objs.clear();
  fileName.clear();
  TextFile f;
  Bool ok = f.openRead(path);
  if (ok) {
    fileName = path;
    setTitle(Str(u"Object Brush - ") + RelativeName(path));
    while (f.nextItemInBlock()) {
      // Copied, as reading the value moves the file on to another token.
      Str item = f.token;
      if (EqualPath(item, u"CollisionRadius")) radiusLine.setText(Str(f.readToken()), true);
      else if (EqualPath(item, u"Obj")) addObject(Str(f.readQuoted()));
      else f.skipLine();
    }
  }
  refreshList();
  return ok;
}

// --- insertion ---

Bool ObjBrush::insert(const Vec &pos, Bool randomAngle, Bool normalAlign) {
  // An empty list also has to stop here, because there would be no entry to draw. False means no
  // object was created.
  if (hidden || !objs.count) return false;
  WorldEditor &we = WorldEditorObj;
  // The drawn index is below the count, so three entries give 0, 1 or 2, and the list's order has
  // no influence on the choice.
  ObjectParamsRef entry = objs[Int(RandomGen.below(UInt(objs.count)))].params;
  Edit::Obj &o = we.newObject();
  o.params.setBase(entry);
  o.params.matrix.pos = pos;
  // In radians, up to a full turn about the Y axis. Without it the object keeps the orientation it
  // was created with.
  if (randomAngle) o.params.matrix.orn().rotateY(RandomGen.upTo(PI2));
  // Base, position and angle are set before the object is attached and its class created; the
  // alignment to the terrain then works on the placed object.
  o.attach(true);
  o.createClass();
  if (normalAlign) o.alignToTerrain(1);
  // The former selection is replaced, so an edit that follows applies to the new object alone.
  we.selectOnly(&o);
  return true;
}

} // namespace Edit
} // namespace KV
