// The Model Editor in the host: menus, hooks, controls, tool windows and dialogs.
// Sections: menus, hooks, controls.
#include "tools/editor/ModelEditorHost.h"
#include "edit/EditorFrame.h"
#include "edit/browser/OpenInEditor.h"
#include "edit/model/ModelEditor.h"
#include "gui/Desktop.h"
#include "gui/Gui.h"
#include "mesh/Material.h"

#include <cstring>

using namespace KV;
using namespace KV::Edit;

// --- menus ---

static void SaveCurrent() {
  ModelEditor &e = ModelEditorObj;
  struct Element {
    const Str *path;
    Bool (ModelEditor::*save)(const Str &);
  };
  // Indexed by mode number, in the same order as the File menu's modes and the dialogs, so the
  // tables have to change together.
  const Element elements[5] = {{&e.meshPath, &ModelEditor::saveMesh},
                               {&e.skelPath, &ModelEditor::saveSkeleton},
                               {&e.animPath, &ModelEditor::saveAnimation},
                               {&e.physPath, &ModelEditor::savePhysBody},
                               {&e.particlesPath, &ModelEditor::saveParticles}};
  // Mode 5, Destructible, has no entry in the table, so Save does nothing there.
  if (e.mode < 0 || e.mode > 4) return;
  const Element &el = elements[e.mode];
  // An empty path means the element has no file yet. In mode 2 with an empty animPath, dialogs[2]
  // opens, and its save callback calls saveAnimation() with the path chosen.
  if (el.path->length())
    (e.*el.save)(*el.path);
  else
    e.dialogs[e.mode].openSave();
}

void BuildModelEditorMenus(MenuNode &root) {
  MenuNode &file = root.add(u"ME File").setDisplayName(u"File");
  static CChar *const modes[6] = {u"Mesh", u"Skeleton", u"Animation", u"Physics", u"Particle", u"Destructible"};
  // Plain function pointers cannot capture the loop's index, so each mode has its own function;
  // position i has to call setMode(i).
  static void (*const modeCalls[6])() = {
      [] { ModelEditorObj.setMode(0); }, [] { ModelEditorObj.setMode(1); }, [] { ModelEditorObj.setMode(2); },
      [] { ModelEditorObj.setMode(3); }, [] { ModelEditorObj.setMode(4); }, [] { ModelEditorObj.setMode(5); }};
  for (Int i = 0; i < 6; i++) file.add(modes[i], modeCalls[i]).setFlags(CMENU_CHECKABLE);
  file.add(u"Save", SaveCurrent);
  MenuNode &edit = root.add(u"ME Edit").setDisplayName(u"Edit");
  edit.add(u"Undo", [] { ModelEditorObj.undo(); });
  MenuNode &view = root.add(u"ME View").setDisplayName(u"View");
  MenuNode &ambient = view.add(u"Ambient Light");
  // setAmbient() takes the position in the levels list, not the light itself: setAmbient(2)
  // belongs to the entry "0.5".
  static void (*const ambientCalls[4])() = {[] { ModelEditorObj.setAmbient(0); }, [] { ModelEditorObj.setAmbient(1); },
                                            [] { ModelEditorObj.setAmbient(2); }, [] { ModelEditorObj.setAmbient(3); }};
  static CChar *const levels[4] = {u"0.0", u"0.3", u"0.5", u"1.0"};
  for (Int i = 0; i < 4; i++) ambient.add(levels[i], ambientCalls[i]).setFlags(CMENU_CHECKABLE);
  view.add(u"box").setFlags(CMENU_CHECKABLE);
  MenuNode &mesh = root.add(u"Mesh");
  mesh.add(u"Cloth").add(u"Edit", [] { ModelEditorObj.toggleMeshTool(MESH_TOOL_CLOTH); });
  mesh.add(u"Tree Leaf Attachment").add(u"Manual", [] { ModelEditorObj.toggleMeshTool(MESH_TOOL_LEAF); });
  mesh.add(u"Texture Transform").add(u"Custom", [] { ModelEditorObj.toggleMeshTool(MESH_TOOL_TEXTURE); });
  root.add(u"Skeleton").add(u"Vertex Paint Mode").setFlags(CMENU_CHECKABLE);
  root.add(u"Animation").add(u"Length", [] { AnimationLengthWin.show(); });
  root.add(u"Physics");
  root.add(u"Particle").add(u"Draw Shape").setFlags(CMENU_CHECKABLE);
  root.add(u"Destructible");
}

// --- hooks ---

void InstallModelEditor() {
  Editors[EDITOR_MODEL].setActive = [](Bool on) { ModelEditorObj.setActive(on); };
  // The result of openFile() is passed on, so the frame learns whether the dropped file was taken.
  Editors[EDITOR_MODEL].drop = [](const Str &path) { return ModelEditorObj.openFile(path); };
  // Files opened by type (a double click in the Data Browser) each ask to save changes first.
  Openers.loadMesh = [](const Str &path) { ModelEditorObj.loadMesh(path, true); };
  Openers.loadSkeleton = [](const Str &path) { ModelEditorObj.loadSkeleton(path, true); };
  Openers.loadAnimation = [](const Str &path) { ModelEditorObj.loadAnimation(path, true); };
  Openers.loadPhysBody = [](const Str &path) { ModelEditorObj.loadPhysBody(path, true); };
  Openers.loadParticles = [](const Str &path) { ModelEditorObj.loadParticles(path, true); };
  Openers.openObject = [](const ObjectParams &params, const Str &) { ModelEditorObj.openObj(params); };
  Openers.importModel = [](const Str &path) { ModelEditorObj.importFile(path, true); };
}

Bool OpenInModelEditor(const Str &path) {
  // The switch comes before the attempt to open, so the Model Editor stays in front even when it
  // refuses the file.
  SetActiveEditor(EDITOR_MODEL);
  return ModelEditorObj.openFile(path);
}

// --- controls ---

static Material CubeShades[3];

static void BuildViews() {
  Viewport4 &v = ModelEditorObj.views;
  BuildCubeMesh(v.cubeMesh);
  // Faces light, edges darker, corners darkest, so that the cube's parts read apart.
  const Flt grey[3] = {0.85f, 0.6f, 0.4f};
  for (Int i = 0; i < 3; i++) {
    CubeShades[i].reset();
    // A little more blue than red and green gives a cool tint: the faces become 0.85, 0.85, 0.93.
    CubeShades[i].color = Vec4(grey[i], grey[i], grey[i] + 0.08f, 1);
    CubeShades[i].cull = true;
  }
  MeshParts &parts = v.cubeMesh.parts;
  for (Int i = 0; i < parts.count; i++) {
    // The length of a part's name tells its kind: one letter for a face, two for an edge, three
    // for a corner. A two-letter name picks CubeShades[1], grey 0.6. Names must have one to three
    // letters, or the index leaves the array.
    Int letters = Int(std::strlen(parts[i].name));
    parts[i].setMaterial(MaterialRef::Of(&CubeShades[letters - 1]), 0);
  }
  // Follows the loop because the techniques are picked for the materials the parts have by then.
  v.cubeMesh.pickTechniques();
  ModelEditorObj.frameViews();
  v.linked = true;
}

// Makes an empty, hidden window with a close button; the caller adds the contents afterwards.
static void BuildToolWindow(Desktop &desk, ClosableWindow &w, CChar *title) {
  w.create(Rectangle(0.3f, -0.6f, 1.2f, 0.2f), title);
  w.closeButton().show();
  w.hide();
  desk.add(w);
}

void BuildModelEditor(Desktop &desk) {
  ModelEditor &e = ModelEditorObj;
  // Has to come first: the steps below reach into the editor's views, tabs and dialogs.
  e.create(desk);
  BuildViews();
  // The tab's index is used as the mode number, so the tabs must stand in mode order.
  e.kindTabs.setCallback([](Ptr) { ModelEditorObj.setMode(ModelEditorObj.kindTabs.selected); }, nullptr);
  // The neighbour's index goes in unchecked: with part 0 selected this asks for -1, and
  // selectPart() has to deal with it.
  e.partPrev.setCallback([](Ptr) { ModelEditorObj.selectPart(ModelEditorObj.selPart - 1, false); }, nullptr);
  e.partNext.setCallback([](Ptr) { ModelEditorObj.selectPart(ModelEditorObj.selPart + 1, false); }, nullptr);
  static void (*const saves[5])(const Str &, Ptr) = {
      [](const Str &p, Ptr) { ModelEditorObj.saveMesh(p); }, [](const Str &p, Ptr) { ModelEditorObj.saveSkeleton(p); },
      [](const Str &p, Ptr) { ModelEditorObj.saveAnimation(p); }, [](const Str &p, Ptr) { ModelEditorObj.savePhysBody(p); },
      [](const Str &p, Ptr) { ModelEditorObj.saveParticles(p); }};
  static void (*const loads[5])(const Str &, Ptr) = {
      [](const Str &p, Ptr) { ModelEditorObj.loadMesh(p, true); }, [](const Str &p, Ptr) { ModelEditorObj.loadSkeleton(p, true); },
      [](const Str &p, Ptr) { ModelEditorObj.loadAnimation(p, true); },
      [](const Str &p, Ptr) { ModelEditorObj.loadPhysBody(p, true); },
      [](const Str &p, Ptr) { ModelEditorObj.loadParticles(p, true); }};
  // Each dialog gets the load and save of its own mode. Loading passes true, as the openers do, so
  // unsaved changes are asked about first.
  for (Int i = 0; i < 5; i++) e.dialogs[i].setCallbacks(loads[i], saves[i], &e);
  // The import menus pop up over a loaded skeleton: the file replaces the model, or is dropped.
  for (CMenu &m : e.importMenus) {
    MenuNode node;
    node.create(u"");
    // Works on importPath, which must hold the file's path before the menu is shown. Cancel
    // empties it and leaves the model alone.
    node.add(u"Import", [] { ModelEditorObj.importFile(ModelEditorObj.importPath, true); });
    node.add(u"Cancel", [] { ModelEditorObj.importPath.clear(); });
    m.create(node);
    m.hide();
    desk.add(m);
  }
  TransPanelWin.create();
  desk.add(TransPanelWin);
  MeshEditLodWin.create();
  desk.add(MeshEditLodWin);
  // The billboard window stands on the desktop by itself, which is why DeleteModelEditor() also
  // deletes it separately.
  desk.add(MeshEditLodWin.billboard);
  MeshSimplifyWin.create();
  desk.add(MeshSimplifyWin);
  MaterialLeafWin.create();
  desk.add(MaterialLeafWin);
  FurLengthWin.create();
  desk.add(FurLengthWin);
  TexMapWin.create();
  desk.add(TexMapWin);
  AnimationLengthWin.create();
  desk.add(AnimationLengthWin);
  ParticlesPanelWin.create();
  desk.add(ParticlesPanelWin);
  for (Window &w : ParticlesPanelWin.subs) desk.add(w);
  DestructGenerateWin.create();
  desk.add(DestructGenerateWin);
  BuildToolWindow(desk, ModelRenameWin, u"Rename");
  ModelRenameWin.name.create(Rectangle(0.05f, -0.15f, 0.85f, -0.08f), Str());
  ModelRenameWin.add(ModelRenameWin.name);
  e.partText.setRect(Rectangle(0, 0, 0.2f, 0.04f));
  e.partText.text = u"Part";
  // Set once the controls and tool windows exist. The next call, with -1 for no mode, hides the
  // per-mode parts again, while mesh stays the mode to start in.
  e.setMode(ModelEditor::MODE_MESH);
  e.applyModeVisibility(-1);
}

void DeleteModelEditor() {
  // A tool window added in BuildModelEditor() needs an entry here as well, and the array's size
  // has to grow with it.
  Window *windows[10] = {&TransPanelWin, &MeshEditLodWin,     &MeshSimplifyWin,   &MaterialLeafWin,
                         &FurLengthWin,  &TexMapWin,          &AnimationLengthWin, &ParticlesPanelWin,
                         &DestructGenerateWin, &ModelRenameWin};
  for (Window *w : windows) w->del();
  MeshEditLodWin.billboard.del();
  DestructSettings.interior.clear();
  ModelUndo.clear();
  ModelEditorObj.del();
  // Reset after the editor is deleted, because the view cube's parts refer to these materials by
  // address.
  for (Material &m : CubeShades) m.reset();
  Editors[EDITOR_MODEL] = EditorHooks();
  EditorOpeners none;
  // Browsing and opening worlds are not set by InstallModelEditor(), so these two are carried over
  // while the rest are emptied. Another opener that belongs elsewhere would have to be copied here
  // too.
  none.browse = Openers.browse;
  none.openWorld = Openers.openWorld;
  Openers = none;
}
