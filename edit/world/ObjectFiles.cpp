// The object properties window's physical body from the mesh, its object files, the other
// editors, the quick-select lists, drops and the preview.
// Sections: physical body, files, editors, quick select, drops, preview.
#include "edit/world/ObjectProperties.h"
#include "edit/EditServices.h"
#include "edit/EditorFrame.h"
#include "edit/world/EditObj.h"
#include "edit/world/WorldEditor.h"
#include "graphics/Display.h"
#include "graphics/Light.h"
#include "graphics/Renderer.h"
#include "graphics/ShaderMatrices.h"
#include "gui/Gui.h"
#include "math/Solids.h"
#include "mesh/Clouds.h"
#include "mesh/MeshGeometry.h"
#include "mesh/Sky.h"
#include "mesh/Water.h"
#include "physics/Physics.h"
#include "misc/FileSystem.h"
#include "misc/System.h"
#include "misc/Text.h"

namespace KV {
namespace Edit {

namespace {

// Does the property window's work with files: makes a physical body from the mesh, saves and loads
// objects, fills the quick-select menus, takes dropped files and draws the preview. `edited`
// points at the parameters being worked on, which may be the window's own `fileParams` or an
// object in the world. Steps that would replace unsaved parameters first collect them for the save
// question, whose callback then carries on. Since those callbacks capture nothing, they reach the
// window through its global.
void Error(const Str &text) {
  Gui.addMsgBox(LanguageText5(u"Error", 21, u"Błąd", 7, u"Fehler", 25, u"Ошибка", 22, u"Erro", 4, u"错误"), text);
}

Str StoreName(CChar *name) { return name ? Str(name) : Str(); }

} // namespace

// --- physical body ---

Str ObjectProperties::PhysFileFor(const MeshRef &mesh) {
  // The body's path follows from the mesh's: tree.mesh gives tree.phys beside it under the data
  // folder. A mesh without a file name gives an empty path, which callers must test for.
  Str name = mesh ? StoreName(MeshStore.fileName(mesh.resource())) : Str();
  return name.length() ? DataFullPath(PathWithoutExt(name) + u".phys") : Str();
}

void ObjectProperties::quickCreatePhys(Int shape) {
  // The box offers commands, not a setting, so it goes back to no choice and the same shape can be
  // picked again.
  quickPhys.select(-1, true);
  if (shape < 0 || shape > 4 || !edited) return;
  MeshRef mesh = edited->mesh;
  if (!mesh || !mesh->parts.count || !StoreName(MeshStore.fileName(mesh.resource())).length()) {
    Error(u"Can't create Physical Body from object without Mesh");
    return;
  }
  Str path = PhysFileFor(mesh);
  if (DiskExists(path)) {
    // An existing body is replaced only when the user says so.
    pendingPhysShape = shape;
    // The answer arrives after this method has returned, which is why the shape was stored in a
    // member first.
    replaceWin.setTitle(Str(u"Overwrite \"") + PathFileName(path) + u"\"");
    replaceWin.activate();
    return;
  }
  createPhys(shape);
}

void ObjectProperties::createPhys(Int shape) {
  // Checked again although quickCreatePhys() did so: the edited object can change while the
  // overwrite question is open.
  if (!edited) return;
  MeshRef mesh = edited->mesh;
  if (!mesh || !mesh->parts.count) return;
  Str path = PhysFileFor(mesh);
  if (!path.length()) return;
  PhysBody body;
  PhysPart &part = body.newPart();
  const Box &box = mesh->box;
  switch (shape) {
  case 0: part.create(box, 1); break;
  case 1: {
    Flt h = box.max.y - box.min.y;
    // Both sizes come from the height alone: a mesh 2 units high gives 0.5 and 2, however wide it
    // is.
    part.create(Capsule(h / 4, h, box.center(), Vec(0, 1, 0)), 1);
  } break;
  case 2:
  case 3: {
    MeshGeometry joined, hull;
    // All parts are joined first, so that a single hull encloses the whole mesh. Shape 2 builds it
    // with 16, shape 3 with 32.
    joined.createJoined(*mesh);
    hull.createConvex(joined.vtx.pos, joined.vtx.count, shape == 2 ? 16 : 32);
    // Without the physics a convex or mesh part can't be cooked: a message, not the program's end.
    if (!Physics.isCreated() || !hull.vtx.count || !part.createConvex(hull, 1, true)) {
      Error(u"Error while creating Convex Physical Body");
      return;
    }
  } break;
  default:
    if (!Physics.isCreated() || !part.createMesh(*mesh)) {
      Error(u"Error while creating Mesh Physical Body");
      return;
    }
  }
  // Kept as editable geometry and in the simulation's own form.
  body.setStorage(true, false, true);
  if (!body.save(path)) {
    Error(Str(u"Error while saving to path: ") + path);
    return;
  }
  Str name = RemovePathPrefix(path, DataFolder().text());
  // The stored body is replaced before the lookup below, so that setPhys() gets the new body and
  // not one loaded earlier from the same path.
  ReplaceStoredPhysBody(body, name);
  PhysBodyRef stored;
  if (stored.get(name)) setPhys(stored);
}

// --- files ---

Bool ObjectProperties::usesAsBase(const ObjectParams &params, const Str &name) const {
  Str target = RemovePathPrefix(name, DataFolder().text());
  Int depth = 0;
  // Walks up the chain of bases: if A is based on B and B on C, saving A as B or C is refused,
  // since the file would become its own ancestor. The limit of 64 steps also ends a chain that
  // already runs in a circle.
  for (const ObjectParams *b = params.base.resource(); b && depth < 64; b = b->base.resource(), depth++) {
    CChar *n = ObjectParamsStore.fileName(b);
    if (n && EqualPath(Str(n), target)) return true;
  }
  return false;
}

ObjectParams ObjectProperties::SavedForm(const ObjectParams &params) {
  ObjectParams copy = params;
  const Matrix &m = params.matrix;
  // Position and rotation belong to the placed object, so the file keeps the scale alone: an x
  // axis of (0, 3, 4) has length 5 and is saved as (5, 0, 0).
  copy.matrix.identity();
  copy.matrix.x = Vec(m.x.length(), 0, 0);
  copy.matrix.y = Vec(0, m.y.length(), 0);
  copy.matrix.z = Vec(0, 0, m.z.length());
  copy.sortParams();
  return copy;
}

Bool ObjectProperties::writeFile(const ObjectParams &params, const Str &name) {
  if (usesAsBase(params, name)) {
    Error(LanguageText5(u"Can't save because object uses the file as Base", 21,
                        u"Nie można zapisać, ponieważ obiekt używa tego pliku jako bazy", 7,
                        u"Speichern nicht möglich, da das Objekt die Datei als Basis verwendet", 25,
                        u"Невозможно сохранить, так как объект использует файл как базу", 22,
                        u"Não é possível salvar porque o objeto usa o arquivo como Base", 4,
                        u"Can't save because object uses the file as Base"));
    return false;
  }
  ObjectParams saved = SavedForm(params);
  Bool ok = saved.save(DataFullPath(name));
  // Done only after the file was written, so a failed save leaves the stored object as it was.
  if (ok) ReplaceStoredObject(saved, RemovePathPrefix(DataFullPath(name), DataFolder().text()));
  return ok;
}

Bool ObjectProperties::saveFile(const Str &name) {
  // Tested before anything else so that a refusal leaves fileName and the changed mark alone.
  if (usesAsBase(fileParams, DataFullPath(name))) {
    writeFile(fileParams, name); // reports the refusal
    return false;
  }
  Bool ok = writeFile(fileParams, name);
  changed = false;
  fileName = DataFullPath(name);
  rebuild();
  return ok;
}

void ObjectProperties::saveEditedAs(const Str &name) {
  if (!edited) return;
  if (usesAsBase(*edited, DataFullPath(name))) {
    writeFile(*edited, name);
    return;
  }
  writeFile(*edited, name);
  fileName = DataFullPath(name);
  // Copied while `edited` still points at the source. That may be a world object, so `edited` is
  // also turned to fileParams before deselectAll() lets go of the selection.
  ObjectParams saved = SavedForm(*edited);
  edited = &fileParams;
  fileParams = saved;
  changed = false;
  WorldEditorObj.deselectAll();
  refresh();
}

Bool ObjectProperties::saveUnsaved(const Str &name) {
  // Without a name there is nothing to write to yet: the dialog opens, and false tells the caller
  // that the object is still unsaved.
  if (!name.length()) {
    dialogs[2].openSave();
    return false;
  }
  return saveFile(name);
}

void ObjectProperties::collectUnsaved(Memc<SaveChanges::Elm> &list) {
  // An empty list is the sign that nothing needs asking; the commands below test its count.
  if (!changed) return;
  SaveChanges::Elm &e = list.New();
  e.name = fileName;
  e.text = Str(u"Obj - \"") + fileName + u"\"";
  e.user = this;
  e.save = [](SaveChanges::Elm &elm) { return ObjectPropertiesWin.saveUnsaved(elm.name); };
}

void ObjectProperties::saveCommand() {
  Memc<SaveChanges::Elm> list;
  // When something other than the file is shown, saving it goes through saveEditedAs(), which
  // replaces fileParams. Unsaved file changes are therefore offered first.
  if (!showsFile()) collectUnsaved(list);
  if (list.count)
    SaveChangesWin.ask(list, [](Bool go, Ptr) {
      if (go) ObjectPropertiesWin.dialogs[1].openSave();
    }, nullptr);
  else
    dialogs[1].openSave();
}

void ObjectProperties::loadCommand() {
  Memc<SaveChanges::Elm> list;
  // Loading replaces fileParams whatever the window shows, so here there is no showsFile() test as
  // in saveCommand().
  collectUnsaved(list);
  if (list.count)
    SaveChangesWin.ask(list, [](Bool go, Ptr) {
      if (go) ObjectPropertiesWin.dialogs[1].openLoad();
    }, nullptr);
  else
    dialogs[1].openLoad();
}

void ObjectProperties::overwriteCommand() {
  if (showsFile() && fileName.length())
    saveEditedAs(fileName);
  else
    saveCommand();
}

void ObjectProperties::newObject(Bool ask) {
  if (ask) {
    Memc<SaveChanges::Elm> list;
    collectUnsaved(list);
    if (list.count) {
      SaveChangesWin.ask(list, [](Bool go, Ptr) {
        // Called again with ask off: the changed mark may still be set if the user chose not to
        // save, and asking again would never end.
        if (go) ObjectPropertiesWin.newObject(false);
      }, nullptr);
      return;
    }
  }
  fileParams.del();
  fileName.del();
  WorldEditorObj.deselectAll();
  refresh();
  // Cleared last, so that a mark set during deselectAll() or refresh() does not stay on a new,
  // empty object.
  changed = false;
}

void ObjectProperties::loadObject(const Str &name, Bool ask) {
  if (ask) {
    Memc<SaveChanges::Elm> list;
    collectUnsaved(list);
    if (list.count) {
      // The callback captures nothing, so the name waits in a member until the answer comes.
      pendingLoad = name;
      SaveChangesWin.ask(list, [](Bool go, Ptr) {
        if (go) ObjectPropertiesWin.loadObject(ObjectPropertiesWin.pendingLoad, false);
      }, nullptr);
      return;
    }
  }
  if (fileParams.load(DataFullPath(name))) {
    fileName = DataFullPath(name);
    changed = false;
  }
  WorldEditor &we = WorldEditorObj;
  we.deselectAll();
  refresh();
  // The mode can be set only once the World Editor has its screen.
  if (we.screen) we.setMode(1);
  SetActiveEditor(EDITOR_WORLD);
}

void ObjectProperties::resetObject() {
  if (!edited) return;
  Matrix m = edited->matrix;
  // Axes of length 1 drop the scale while rotation and position stay, so a reset object keeps its
  // place in the world.
  m.x.normalize();
  m.y.normalize();
  m.z.normalize();
  edited->del();
  edited->matrix = m;
  WorldEditor &we = WorldEditorObj;
  for (Int i = 0; i < we.selection.count; i++) we.selection[i]->changed(false);
  rebuild();
  // With nothing selected the reset parameters are the file's, so the change counts as unsaved.
  if (!we.selection.count) changed = true;
}

// --- editors ---

void ObjectProperties::editBase() {
  if (!edited || !edited->base) return;
  CChar *n = ObjectParamsStore.fileName(edited->base.resource());
  if (n) loadObject(Str(n), true);
}

void ObjectProperties::editMesh(Int mode) {
  // The other editors are reached through function pointers that may be null; the command then
  // does nothing.
  if (edited && OpenInModelEditor) OpenInModelEditor(*edited, mode);
}

void ObjectProperties::editMaterial() {
  if (!edited) return;
  Memc<MaterialRef> list;
  // The object's own material goes before those of its mesh. Without one, the first material of
  // each part is taken once: parts with A, B, A give A, B.
  if (edited->material)
    list.add(edited->material);
  else if (const Mesh *m = edited->mesh.resource())
    for (Int i = 0; i < m->parts.count; i++) {
      const MaterialRef &r = m->parts[i].materials[0];
      Bool seen = false;
      for (Int k = 0; k < list.count && !seen; k++) seen = list[k].resource() == r.resource();
      if (r && !seen) list.add(r);
    }
  if (EditMaterials) EditMaterials(list);
}

void ObjectProperties::setFilePath(const Str &path) {
  // The row index is kept from when the file dialog was opened, and the rows may have been rebuilt
  // since, so range and type are checked again.
  if (filePathRow < 0 || filePathRow >= paramRows.count()) return;
  Param &row = paramRows.elm(filePathRow);
  if (row.param.type != PARAM_STR) return;
  Str rel = RemovePathPrefix(path, DataFolder().text());
  row.value.setText(rel, true);
  rowValue(row, rel);
}

// --- quick select ---

namespace {
// The edited files' tree filtered by extension into node; false when nothing was kept.
Bool FillFiles(MenuNode &node, const Memc<EditedFile> &files, const Str &prefix, CChar8 *ext,
               MemvOf<ObjectProperties::QuickEntry> &entries, Int kind) {
  Bool any = false;
  for (Int i = 0; i < files.count; i++) {
    const EditedFile &f = files[i];
    Str path = prefix.length() ? prefix + u"\\" + f.name : f.name;
    // An entry without the flag is a folder: its menu is added first and filled by recursion.
    if (!f.flag) {
      MenuNode &sub = node.add(f.name);
      sub.setFlags(CMENU_OPEN_SUB);
      if (FillFiles(sub, f.children, path, ext, entries, kind))
        any = true;
      else
        node.children.removeAt(node.children.count() - 1, true);
    } else if (EqualPath(PathExtension(f.name), Str(ext))) {
      // The menu item holds this entry's address, so the entry must stay in place for as long as
      // the menu can be used.
      ObjectProperties::QuickEntry &e = entries.add();
      e.kind = kind;
      e.path = path;
      node.add(f.name, [](Ptr u) { ObjectPropertiesWin.quickSelect(*static_cast<ObjectProperties::QuickEntry *>(u)); }, &e);
      any = true;
    }
  }
  return any;
}
} // namespace

void ObjectProperties::quickSelect(const QuickEntry &entry) {
  Str path = entry.path;
  Bool loaded = false;
  switch (entry.kind) {
  case 0: {
    ObjectParamsRef r;
    if ((loaded = Bool(r.get(path)))) setBase(r);
  } break;
  case 1: {
    MeshRef r;
    if ((loaded = Bool(r.get(path)))) setMesh(r);
  } break;
  case 2: {
    PhysBodyRef r;
    if ((loaded = Bool(r.get(path)))) setPhys(r);
  } break;
  default: {
    MaterialRef r;
    if ((loaded = Bool(r.get(path)))) setMaterial(r);
  }
  }
  // A file that can't be read leaves the setting as it was, with a message (not the program's end).
  if (!loaded) Error(Str(u"Can't load \"") + path + u"\"");
}

void ObjectProperties::fillQuickSelect(CChar8 *ext) {
  // The index is the entry's kind: this order, that of the boxes below and the cases in
  // quickSelect() must agree.
  static CChar8 *const exts[4] = {"obj", "mesh", "phys", "mtrl"};
  ComboBox *boxes[4] = {&baseSelect, &meshSelect, &physSelect, &materialSelect};
  Int kind = -1;
  for (Int i = 0; i < 4; i++)
    if (EqualPath(Str(ext), Str(exts[i]))) kind = i;
  if (kind < 0 || !built) return;
  MenuNode root;
  root.create(u"");
  // The old entries go only after the new menu replaced the one that points at them; the others
  // keep their addresses.
  MemvOf<QuickEntry> &entries = quickLists[kind].entries;
  Int old = entries.count();
  FillFiles(root, EditedFiles, Str(), ext, entries, kind);
  boxes[kind]->setMenu(root, true);
  // FillFiles() appended behind the old entries, so these are the first ones: with 3 old and 5
  // new, three removals at index 0 leave the 5 the menu uses.
  for (Int i = 0; i < old; i++) entries.removeAt(0, true);
}

// --- drops ---

Bool ObjectProperties::drop(const Str &path) {
  // A drop counts only when the window is shown and the mouse is over it or something inside it;
  // false leaves the file to others.
  if (hidden || !Gui.mouseOver || !contains(Gui.mouseOver)) return false;
  Str ext = PathExtension(path);
  if (EqualPath(ext, u"obj")) {
    loadObject(path, true);
  } else if (EqualPath(ext, u"mesh")) {
    MeshRef r;
    if (r.get(path)) setMesh(r);
  } else if (EqualPath(ext, u"phys")) {
    PhysBodyRef r;
    if (r.get(path)) setPhys(r);
  } else if (EqualPath(ext, u"mtrl")) {
    MaterialRef r;
    if (r.get(path)) setMaterial(r);
  } else
    return false;
  // True means that the file type belongs to this window, even if the file itself could not be
  // loaded.
  return true;
}

// --- preview ---

Matrix ObjectProperties::PreviewMatrix(const Mesh *mesh) {
  Matrix m;
  m.identity();
  if (!mesh) return m;
  Vec size = mesh->box.size();
  Flt largest = Max(size.x, Max(size.y, size.z));
  // Scales the largest side to 1: a box of 4 x 2 x 1 becomes 1 x 0.5 x 0.25. A mesh with almost no
  // size keeps scale 1, which avoids dividing by about zero.
  Flt s = largest > 3.5e-5f ? 1 / largest : 1;
  // The centre goes to the origin before scaling; in the other order an unscaled shift would push
  // a small or large mesh off centre.
  m.pos = -mesh->box.center();
  m.scale(s);
  return m;
}

void ObjectProperties::drawPreview() {
  // The preview uses the same camera and globals as the world view. Everything changed here is put
  // back at the end, so a return added in between would leave the world without clouds, sun and
  // water.
  Camera before = CurrentCamera;
  Byte clouds = Clouds.layered.layers;
  Bool sun = Sun.draw, water = Water.planeOn;
  const Material *override = MaterialOverride;
  Clouds.layered.layers = 0;
  Sun.draw = false;
  Water.planeOn = false;
  previewCamera.makeActive();
  // The object's own material replaces those of the mesh parts; null leaves the parts with theirs.
  MaterialOverride = edited ? edited->material.resource() : nullptr;
  Renderer.render([] {
    // The callback runs for more than one pass, but mesh and light are to be submitted once, in
    // the prepare pass.
    if (Renderer.drawPass != PASS_PREPARE) return;
    const ObjectProperties &w = ObjectPropertiesWin;
    const Mesh *mesh = w.edited ? w.edited->mesh.resource() : nullptr;
    if (mesh) mesh->submit(PreviewMatrix(mesh), Vec(0, 0, 0), Vec(0, 0, 0), false);
    LightDir light;
    // Built from the camera's own axes, so the light turns with the view and the side facing the
    // user stays lit.
    light.dir = Normalize(CurrentCamera.matrix.x + CurrentCamera.matrix.z - CurrentCamera.matrix.y);
    light.color = Vec(1, 1, 1);
    light.submit(false, nullptr);
  });
  if (physPreview.on && edited && edited->phys) {
    // The same matrix as for the mesh, so that the body's lines lie on the mesh they belong to.
    SetDrawMatrix(PreviewMatrix(edited->mesh.resource()));
    edited->phys->draw(Color(255, 255, 255, 255));
  }
  MaterialOverride = override;
  Clouds.layered.layers = clouds;
  Sun.draw = sun;
  Water.planeOn = water;
  before.makeActive();
}

} // namespace Edit
} // namespace KV
