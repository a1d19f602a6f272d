// The Model Editor's object: construction, modes and their visibility, activation, ambient light,
// layout, level and part selection, posing, materials, renaming, the mesh tools and the undo
// snapshot. The views' picking and drawing are in ModelEditorViews.cpp.
// Sections: globals, creation, modes, layout, selection, pose, edits, tools, undo.
#include "edit/model/ModelEditor.h"
#include "edit/EditorFrame.h"
#include "graphics/Display.h"
#include "graphics/Light.h"
#include "graphics/Renderer.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "misc/NumberText.h"
#include "misc/Text.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace KV {
namespace Edit {

// --- globals ---

RenameWindow ModelRenameWin;
ModelEditor ModelEditorObj;
ModelUndoSnapshot ModelUndo;

// Indexed by Mode, so the order must follow the enum: entry 3 is MODE_PHYSICS. setMode and create
// keep tables of their own in the same order.
static CChar *const ModeMenus[ModelEditor::MODES] = {u"Mesh",    u"Skeleton", u"Animation",
                                                     u"Physics", u"Particle", u"Destructible"};
static CChar *const AmbientItems[4] = {u"ME View/Ambient Light/0.0", u"ME View/Ambient Light/0.3",
                                       u"ME View/Ambient Light/0.5", u"ME View/Ambient Light/1.0"};
// Runs parallel to AmbientItems: index 2 checks the "0.5" menu item and sets the level 0.5.
static const Flt AmbientLevels[4] = {0.0f, 0.3f, 0.5f, 1.0f};

// Looks at the window's own flag only; a hidden parent does not count here.
static Bool Visible(const GuiObj &w) { return !w.hidden; }

// --- creation ---

ModelEditor::~ModelEditor() { del(); }

void DrawModelView(Viewport &viewport); // ModelEditorViews.cpp

// Everything is built hidden and added to parent; setActive shows it later. The tab captions
// follow the Mode values, so a tab's index is the mode it stands for.
void ModelEditor::create(GuiObj &parent) {
  views.create(DrawModelView, parent);
  views.showViews(false);
  custom.create(this);
  custom.hide();
  parent.add(custom);
  viewInput.create(this);
  viewInput.hide();
  parent.add(viewInput);
  static CChar *const kinds[MODES] = {u"Mesh", u"Skeleton", u"Animation", u"Physics", u"Particle", u"Destructible"};
  kindTabs.create(kinds, MODES, true);
  kindTabs.hide();
  parent.add(kindTabs);
  // C++ has no empty arrays, so one dummy entry is passed with a count of 0. The three tool tab
  // rows start without tabs.
  static CChar *const none[1] = {u""};
  toolTabs.create(none, 0, true);
  toolTabs.hide();
  parent.add(toolTabs);
  elementToolTabs.create(none, 0, true);
  elementToolTabs.hide();
  parent.add(elementToolTabs);
  animToolTabs.create(none, 0, true);
  animToolTabs.hide();
  parent.add(animToolTabs);
  partOn.create(false);
  partPrev.create(u"<");
  partNext.create(u">");
  partLine.create(Str());
  partText.create(Str());
  GuiObj *selector[5] = {&partOn, &partPrev, &partNext, &partLine, &partText};
  for (GuiObj *o : selector) {
    o->hide();
    parent.add(*o);
  }
  static CChar *const exts[5] = {u"mesh", u"skel", u"anim", u"phys", u"particle"};
  // Only dialogs 0 to 4 are built here, in the order of exts; del goes over the whole array.
  for (Int i = 0; i < 5; i++) {
    dialogs[i].create(exts[i], Str(), Str(), nullptr, nullptr, this);
    dialogs[i].hide();
    parent.add(dialogs[i]);
  }
  textStyle = TextStyle();
}

// Also run by the destructor. The controls go first, then the objects made from the elements, then
// the elements themselves, and last the plain fields return to their initial values so that create
// can follow.
void ModelEditor::del() {
  ragdoll.del();
  attachments.del();
  for (CMenu &m : importMenus) m.del();
  for (WindowIO &d : dialogs) d.del();
  partText.del();
  partLine.del();
  partNext.del();
  partPrev.del();
  partOn.del();
  animToolTabs.del();
  elementToolTabs.del();
  toolTabs.del();
  kindTabs.del();
  viewInput.del();
  custom.del();
  views.del();
  // skelAnim and skelInstance were created with pointers to the animation and the skeleton, so
  // they let go of them before those two are deleted below.
  skelAnim.create(Skeleton(), nullptr);
  skelInstance.del();
  destructible.del();
  particles.del();
  physBody.del();
  animation.del();
  mesh2.del();
  mesh.del();
  skeleton.del();
  // Back to the state of construction.
  std::memset(changed, 0, sizeof(changed));
  // With mode at -1 the next setMode, even of mode 0, counts as a change and sets up the tabs,
  // menus and visibility again.
  mode = transformKind = -1;
  keyRow = 0;
  animTime = 0;
  markTime = -1;
  ambient = 0;
  selPart = joinPart = selEvent = hoverEvent = selBone = hoverBone = selPoint = hoverPoint = selPhysPart = -1;
  lod = 0;
  selVertices.del();
  selFaces.del();
  Str *paths[12] = {&meshPath, &skelPath, &animPath, &physPath, &particlesPath, &pendingMesh,
                    &pendingSkel, &pendingAnim, &pendingPhys, &pendingParticles, &pendingImport, &importPath};
  for (Str *p : paths) p->clear();
}

// --- modes ---

void ModelEditor::setMode(Int m) {
  // Choosing the mode already set does nothing, so the steps below run only on a real change.
  if (m == mode) return;
  mode = m;
  kindTabs.select(m, true);
  static CChar *const items[MODES] = {u"ME File/Mesh",    u"ME File/Skeleton", u"ME File/Animation",
                                      u"ME File/Physics", u"ME File/Particle", u"ME File/Destructible"};
  for (Int i = 0; i < MODES; i++) MainMenu.setOn(items[i], i == m, true);
  // Must come before selectPart. Leaving Mesh mode hides the level-of-detail window, which makes
  // currentLevelIndex fall back to 0, and selectPart then limits the part to the count of the
  // level really in use.
  applyModeVisibility(m);
  if (m == MODE_ANIMATION) refreshPose();
  selectPart(selPart, false);
  layout();
}

// Shows what belongs to mode m without storing it. For -1 each comparison fails and everything is
// hidden, while the member mode keeps its value for the next activation.
void ModelEditor::applyModeVisibility(Int m) {
  for (Int i = 0; i < MODES; i++) MainMenu.setEntryVisible(ModeMenus[i], i == m);
  elementToolTabs.setHidden(!(m == MODE_MESH || m == MODE_SKELETON || m == MODE_PHYSICS || m == MODE_PARTICLE));
  animToolTabs.setHidden(m != MODE_ANIMATION);
  // Relies on the enum's order: modes 0 to 3 have the part selector, while -1, 4 and 5 do not.
  Bool selector = m >= MODE_MESH && m <= MODE_PHYSICS;
  GuiObj *parts[5] = {&partOn, &partPrev, &partNext, &partLine, &partText};
  for (GuiObj *o : parts) o->setHidden(!selector);
  // The mesh tool windows are only hidden here, never shown; toggleMeshTool opens them. Hiding
  // them also changes what meshTool returns, since it reads their visibility.
  if (m != MODE_MESH) {
    GuiObj *meshTools[6] = {&TransPanelWin, &MeshSimplifyWin, &MaterialLeafWin, &FurLengthWin, &TexMapWin, &MeshEditLodWin};
    for (GuiObj *w : meshTools) w->hide();
  }
  if (m != MODE_ANIMATION) AnimationLengthWin.hide();
  ParticlesPanelWin.setVisible(m == MODE_PARTICLE);
  DestructGenerateWin.setHidden(m != MODE_DESTRUCTIBLE);
}

// Hiding the editor keeps its mode, elements and selection, but deletes the test ragdoll. Showing
// it applies the ambient light again and lays the controls out for the display's present size.
void ModelEditor::setActive(Bool on) {
  MainMenu.setEntryVisible(u"ME File", on);
  MainMenu.setEntryVisible(u"ME Edit", on);
  MainMenu.setEntryVisible(u"ME View", on);
  views.showViews(on);
  custom.setHidden(!on);
  viewInput.setHidden(!on);
  kindTabs.setHidden(!on);
  kindTabs.setDisabled(!on);
  toolTabs.setHidden(!on);
  applyModeVisibility(on ? mode : -1);
  if (on) {
    setAmbient(ambient);
    layout();
  } else {
    TransPanelWin.hide();
    ModelRenameWin.hide();
    ragdoll.del();
  }
}

void ModelEditor::setAmbient(Int index) {
  // Wraps any index into 0..3, negative ones too: 5 gives 1, and -1 gives (-1 + 4) % 4 = 3, the
  // level 1.0.
  ambient = ((index % 4) + 4) % 4;
  for (Int i = 0; i < 4; i++) MainMenu.setOn(AmbientItems[i], i == ambient, true);
  Display.ambientColor(AmbientLevels[ambient]);
}

// --- layout ---

void ModelEditor::layout() {
  // The screen runs from -w to w and from -h to h with y upwards, so the timeline is a strip 0.1
  // high along the bottom edge.
  Flt w = Display.extent.x, h = Display.extent.y;
  timelineRect = Rectangle(-w, -h, w, 0.1f - h);
  const Rectangle &modes = ModeTabs.rect, &bar = MainMenu.rect;
  // While the mode tabs have no height yet, 0.05 stands in, so the kind tabs never get an empty
  // rectangle.
  Flt th = modes.height() > 0 ? modes.height() : 0.05f;
  kindTabs.place(Rectangle(modes.max.x + 0.06f, modes.max.y - th, modes.max.x + 0.06f + 0.9f, modes.max.y), 0, true);
  // move takes an offset: the wanted corner minus the present top left corner. A second layout
  // with nothing changed therefore moves the tabs by zero.
  toolTabs.move(Vec2(bar.min.x, bar.min.y) - Vec2(toolTabs.rect.min.x, toolTabs.rect.max.y));
  Vec2 imageCorner(kindTabs.rect.max.x + 0.06f, kindTabs.rect.max.y);
  elementToolTabs.move(imageCorner - Vec2(elementToolTabs.rect.min.x, elementToolTabs.rect.max.y));
  animToolTabs.move(imageCorner - Vec2(animToolTabs.rect.min.x, animToolTabs.rect.max.y));
  // Only Animation mode leaves room for the timeline; elsewhere the views reach the bottom edge.
  // This is why setMode ends with a layout.
  Flt bottom = mode == MODE_ANIMATION ? timelineRect.max.y : -h;
  views.setRect(Rectangle(-w, bottom, w, bar.min.y));
  // x runs along the bar as each selector control is placed, with sizes taken from the bar's
  // height. For a height of 0.05 the controls start at -0.1, -0.06, -0.02 and 0.02, and the text
  // at 0.1.
  Flt bh = bar.height(), mid = (bar.min.y + bar.max.y) / 2, x = -0.1f;
  partOn.setRect(Rectangle(x, mid - 0.4f * bh, x + 0.8f * bh, mid + 0.4f * bh));
  x += 0.8f * bh;
  partPrev.setRect(Rectangle(x, mid - 0.45f * bh, x + 0.8f * bh, mid + 0.45f * bh));
  x += 0.8f * bh;
  partNext.setRect(Rectangle(x, mid - 0.45f * bh, x + 0.8f * bh, mid + 0.45f * bh));
  x += 0.8f * bh;
  partLine.setRect(Rectangle(x, mid - 0.4f * bh, x + 0.08f, mid + 0.4f * bh));
  x += 0.08f;
  Flt tw = partText.rect.width(), textH = partText.rect.height();
  partText.setRect(Rectangle(x, mid - textH / 2, x + tw, mid + textH / 2));
}

// --- selection ---

Int ModelEditor::currentLevelIndex() const {
  // Only the level-of-detail tool edits further levels; with another tool, or none, the base level
  // is edited whatever lod holds. Since mesh.levels holds just the further levels, the valid range
  // is 0 to n inclusive.
  if (meshTool() != MESH_TOOL_LOD) return 0;
  Int n = mesh.levels.count;
  return lod < 0 ? 0 : lod > n ? n : lod;
}

MeshLevel &ModelEditor::currentLevel() { return mesh.level(currentLevelIndex()); }

void ModelEditor::selectLod(Int level) {
  Int n = mesh.levels.count;
  lod = level < 0 ? 0 : level > n ? n : level;
  // Vertex and face indices belong to the level left behind. They are cleared here because
  // selectPart clears them only when the part's index changes.
  selVertices.clear();
  selFaces.clear();
  selectPart(selPart, false);
  Flt d = mesh.level(lod).distance;
  // Levels store the squared distance, so a stored 400 is shown as 20; zero or less is shown as 0.
  MeshEditLodWin.distance.setText(RealToText3(d > 0 ? std::sqrt(d) : 0.0));
}

void ModelEditor::selectPart(Int part, Bool quiet) {
  Int n = mesh.levels.count;
  // Levels may have been removed since lod was set, so it is limited again before the parts are
  // counted.
  lod = lod < 0 ? 0 : lod > n ? n : lod;
  Int count = currentLevel().parts.count;
  // The lower limit is applied first, so a level without parts ends at -1, no selection. With 3
  // parts, 7 becomes 2.
  if (part < -1) part = -1;
  if (part > count - 1) part = count - 1;
  if (part != selPart) {
    selPart = part;
    selVertices.clear();
    selFaces.clear();
  }
  // The line counts from 1: part 2 is shown as 3, and no part as an empty line. With quiet set,
  // the line's text is left alone.
  if (!quiet) partLine.setText(selPart == -1 ? Str() : Str() + (selPart + 1), true);
  partOn.setState(selPart != -1, true);
}

// Keeps -1 as "none" and limits the rest to the last element: 5 of 3 gives 2, and any index of an
// empty list gives -1.
static Int Clamped(Int i, Int count) { return i < -1 ? -1 : i >= count ? count - 1 : i; }

// Called once elements have been replaced, by undo for one. The pose objects are rebuilt from the
// new skeleton and the selections limited to its counts before refreshPose reads them.
void ModelEditor::refreshAfterLoad() {
  importPath.clear();
  skelInstance.create(&skeleton, 1.0f, Matrix().identity());
  skelAnim.create(skeleton, &animation);
  selBone = Clamped(selBone, skeleton.bones.count);
  selPoint = Clamped(selPoint, skeleton.points.count);
  selPhysPart = Clamped(selPhysPart, physBody.parts.count);
  // A new instance has no bone matrices: a skinned mesh drawn with them collapses to a point. It
  // starts at the rest pose, and refreshPose then applies the animation in its mode.
  skelInstance.resetPose();
  // Needed although refreshPose follows: with a skeleton point selected, refreshPose returns at
  // once and would leave the new instance without matrices.
  skelInstance.computeMatrices(TransPanelWin.current);
  refreshPose();
  selectLod(lod);
  selectPart(selPart, false);
}

// --- pose ---

void ModelEditor::refreshPose() {
  // A valid selected point freezes the pose: setAnimTime still changes animTime, but the bones
  // stay as they are.
  if (selPoint >= 0 && selPoint < skeleton.points.count) return;
  if (skelInstance.skeleton != &skeleton || skelInstance.bones.count != skeleton.bones.count)
    skelInstance.create(&skeleton, 1.0f, Matrix().identity());
  // Each refresh starts from the rest pose, so nothing of the pose for an earlier time carries
  // over.
  skelInstance.resetPose();
  if (mode == MODE_ANIMATION) {
    skelInstance.applyAnim(&skelAnim, animTime, 1);
    skelInstance.computeMatrices(Matrix().identity());
  } else {
    skelInstance.computeMatrices(TransPanelWin.current);
  }
}

void ModelEditor::setAnimTime(Flt t) {
  if (t < 0) {
    animTime = 0;
  } else {
    Flt l = animation.length + 0.000035f; // never 0: the time stays finite
    // Wraps the time into the animation. With length 2, t = 5 gives about 0.99993, while t = 2
    // stays 2 because of the small addition, so the last frame can be reached instead of jumping
    // to 0.
    Flt q = t / l;
    animTime = (q - std::floor(q)) * l;
  }
  refreshPose();
}

// --- edits ---

Bool ModelEditor::applyMaterial(Material *material) {
  MaterialRef held = MaterialRef::Of(material);
  if (mode == MODE_DESTRUCTIBLE) {
    DestructGenerateWin.setInteriorMaterial(material);
    return true;
  }
  ModelUndo.store();
  MeshLevel &level = currentLevel();
  for (Int i = 0; i < level.parts.count; i++) {
    if (selPart != -1 && selPart != i) continue;
    MeshPart &p = level.parts[i];
    p.setMaterials(held, MaterialRef(), MaterialRef(), MaterialRef(), currentLevelIndex());
    // Tangents come before the render buffers, which are built from the part's data.
    p.computeTangents();
    p.buildRender(true);
    changed[CHANGED_MESH] = 1;
  }
  return false;
}

static void SetName8(Char8 *dest, const Str &name, Int elms) {
  CopyText(dest, name.text(), elms);
}

// The mode decides what the text means: a density in Physics mode, otherwise the name of the
// selected event, part, point or bone. The snapshot is stored before anything is changed.
void ModelEditor::rename(const Str &name) {
  ModelUndo.store();
  if (mode == MODE_PHYSICS) {
    Flt d = ParseFlt(name.text());
    physBody.density = d > 0 ? d : 0; // NaN as well
    changed[CHANGED_PHYS] = 1;
  } else if (mode == MODE_ANIMATION && selEvent >= 0 && selEvent < animation.events.count) {
    SetName8(animation.events[selEvent].name, name, SKEL_NAME);
    changed[CHANGED_ANIMATION] = 1;
  } else if (mode == MODE_MESH && selPart >= 0 && selPart < mesh.parts.count) {
    SetName8(mesh.parts[selPart].name, name, MESH_PART_NAME);
    changed[CHANGED_MESH] = 1;
  } else if (mode == MODE_SKELETON) {
    // A selected point takes precedence over a selected bone.
    if (selPoint >= 0 && selPoint < skeleton.points.count) {
      SetName8(skeleton.points[selPoint].name, name, SKEL_NAME);
      changed[CHANGED_SKELETON] = 1;
    } else if (selBone >= 0 && selBone < skeleton.bones.count) {
      Char8 oldName[SKEL_NAME], newName[SKEL_NAME];
      // The old name is copied out because the mesh and the tracks are matched by it. All three
      // then get the same newName, already cut to SKEL_NAME, so bone, mesh and track still agree
      // when a long name was typed.
      std::memcpy(oldName, skeleton.bones[selBone].name, SKEL_NAME);
      SetName8(newName, name, SKEL_NAME);
      if (mesh.renameBone(oldName, newName)) changed[CHANGED_MESH] = 1;
      for (Int i = 0; i < animation.tracks.count; i++)
        if (EqualText(animation.tracks[i].name, oldName, false)) {
          std::memcpy(animation.tracks[i].name, newName, SKEL_NAME);
          changed[CHANGED_ANIMATION] = 1;
        }
      std::memcpy(skeleton.bones[selBone].name, newName, SKEL_NAME);
      changed[CHANGED_SKELETON] = 1;
      // Built again so that it matches the renamed bone and tracks.
      skelAnim.create(skeleton, &animation);
    }
  }
}

void RenameWindow::update(const GuiContext &c) {
  // The base update may close the window, so hidden is tested only after it.
  ClosableWindow::update(c);
  if (hidden || c.hidden) return;
  // The typed characters here carry no control characters: Enter comes as its key code (13).
  if (Gui.activeWindow == this && (Keyboard.currentChar == u'\r' || Keyboard.currentKey == 13)) {
    ModelEditorObj.rename(name.text);
    hide();
  }
}

// --- tools ---

MeshTool ModelEditor::meshTool() const {
  // The first match wins. Should the transform panel and the level-of-detail window both be
  // visible, the tool is the transform one, and currentLevelIndex gives 0.
  if (Visible(TransPanelWin)) return MESH_TOOL_TRANSFORM;
  if (Visible(FurLengthWin)) return MESH_TOOL_FUR;
  if (Visible(MeshSimplifyWin)) return MESH_TOOL_SIMPLIFY;
  if (Visible(TexMapWin)) return MESH_TOOL_TEXMAP;
  if (Visible(MeshEditLodWin)) return MESH_TOOL_LOD;
  if (MainMenu.isOn(u"Mesh/Cloth/Edit")) return MESH_TOOL_CLOTH;
  if (MainMenu.isOn(u"Mesh/Tree Leaf Attachment/Manual")) return MESH_TOOL_LEAF;
  if (MainMenu.isOn(u"Mesh/Texture Transform/Custom")) return MESH_TOOL_TEXTURE;
  if (materialEditorVisible && materialEditorVisible()) return MESH_TOOL_MATERIAL;
  return MESH_TOOL_NONE;
}

// Flips the given tool and closes the other windows and menu tools. Called for the tool already
// open, it leaves none of them open; a tool in neither table, such as MESH_TOOL_NONE, just closes
// them all.
void ModelEditor::toggleMeshTool(MeshTool tool) {
  struct ToolWindow {
    MeshTool tool;
    GuiObj *window;
  };
  const ToolWindow windows[5] = {{MESH_TOOL_TRANSFORM, &TransPanelWin},
                                 {MESH_TOOL_FUR, &FurLengthWin},
                                 {MESH_TOOL_SIMPLIFY, &MeshSimplifyWin},
                                 {MESH_TOOL_TEXMAP, &TexMapWin},
                                 {MESH_TOOL_LOD, &MeshEditLodWin}};
  for (const ToolWindow &w : windows) {
    if (w.tool == tool)
      w.window->setHidden(!w.window->hidden);
    else
      w.window->hide();
  }
  struct ToolItem {
    MeshTool tool;
    CChar *path;
  };
  const ToolItem items[3] = {{MESH_TOOL_CLOTH, u"Mesh/Cloth/Edit"},
                             {MESH_TOOL_LEAF, u"Mesh/Tree Leaf Attachment/Manual"},
                             {MESH_TOOL_TEXTURE, u"Mesh/Texture Transform/Custom"}};
  for (const ToolItem &i : items) MainMenu.setOn(i.path, i.tool == tool ? !MainMenu.isOn(i.path) : false, true);
  // The leaf tool's window goes with its menu item.
  MaterialLeafWin.setHidden(!MainMenu.isOn(u"Mesh/Tree Leaf Attachment/Manual"));
}

// --- undo ---

void CopyAnimation(Animation &dest, const Animation &src) {
  if (&dest == &src) return;
  dest.tracks = src.tracks;
  dest.events = src.events;
  dest.root = src.root;
  dest.flags = src.flags;
  dest.length = src.length;
}

static void CopyPhysBody(PhysBody &dest, const PhysBody &src) {
  dest.density = src.density;
  // The count is set first so that each part has an element to be copied into.
  dest.parts.setNum(src.parts.count);
  for (Int i = 0; i < src.parts.count; i++) dest.parts[i] = src.parts[i];
}

void ModelUndoSnapshot::clear() {
  valid = 0;
  std::memset(changed, 0, sizeof(changed));
  mesh.del();
  skeleton.del();
  animation.del();
  physBody.del();
  particles.del();
  destructible.del();
  hasDestructible = 0;
}

// Exchanges pointers together with their counts, so each array keeps its own length and one owner,
// and no piece is copied.
static void SwapDestructible(DestructibleMesh &a, DestructibleMesh &b) {
  std::swap(a.pieces.data, b.pieces.data);
  std::swap(a.pieces.count, b.pieces.count);
  std::swap(a.links.data, b.links.data);
  std::swap(a.links.count, b.links.count);
}

void ModelUndoSnapshot::keepDestructible(DestructibleMesh &pieces) {
  // Emptied before the exchange, so the caller's pieces come back empty. It has to follow store,
  // which would otherwise throw the kept pieces away.
  destructible.del();
  SwapDestructible(destructible, pieces);
  hasDestructible = 1;
}

// There is a single snapshot: each store replaces the one before. The changed flags are kept too,
// so undo also brings back which elements counted as unsaved.
void ModelUndoSnapshot::store() {
  const ModelEditor &e = ModelEditorObj;
  valid = 1;
  std::memcpy(changed, e.changed, sizeof(changed));
  mesh.create(e.mesh, ~0u);
  skeleton = e.skeleton;
  CopyAnimation(animation, e.animation);
  CopyPhysBody(physBody, e.physBody);
  particles = e.particles;
  destructible.del();
  hasDestructible = 0;
}

Bool ModelEditor::undo() {
  if (!ModelUndo.valid) return false;
  mesh.create(ModelUndo.mesh, ~0u);
  skeleton = ModelUndo.skeleton;
  // The skeleton's contents were just replaced, so both meshes are bound again to the editor's own
  // skeleton rather than to the snapshot's.
  mesh.bindSkeleton(&skeleton);
  mesh2.bindSkeleton(&skeleton);
  CopyAnimation(animation, ModelUndo.animation);
  CopyPhysBody(physBody, ModelUndo.physBody);
  particles = ModelUndo.particles;
  // Without kept pieces the destructible mesh stays as it is, since the undone edit did not touch
  // it.
  if (ModelUndo.hasDestructible) {
    destructible.del();
    SwapDestructible(destructible, ModelUndo.destructible);
  }
  std::memcpy(changed, ModelUndo.changed, sizeof(changed));
  // Cleared only after everything is copied back. A second undo without a new store returns false,
  // and there is no redo.
  ModelUndo.clear();
  mesh.pickTechniques();
  refreshAfterLoad();
  ParticlesPanelWin.fromParticles(particles);
  return true;
}

} // namespace Edit
} // namespace KV
