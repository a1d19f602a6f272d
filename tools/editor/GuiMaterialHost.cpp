// The Gui Editor and the Material Editor in the host: menus, the frame's hooks, the Material
// Editor's controls with its preview, the material list's list.
// Sections: menus, hooks, the Material Editor's controls, the material list.
#include "tools/editor/GuiMaterialHost.h"
#include "edit/EditorFrame.h"
#include "edit/gui/GuiEditor.h"
#include "edit/material/MaterialEditor.h"
#include "edit/material/MaterialList.h"
#include "edit/browser/DataBrowser.h"
#include "edit/model/ModelEditor.h"
#include "graphics/Display.h"
#include "graphics/RenderState.h"
#include "gui/Gui.h"
#include "math/Ball.h"
#include "math/Solids.h"
#include "edit/EditServices.h"
#include "misc/FileSystem.h"
#include "misc/System.h"
#include "misc/Text.h"

using namespace KV;
using namespace KV::Edit;

// --- menus ---

void BuildGuiEditorMenus(MenuNode &root) {
  // The name "GE File" keeps this node apart from the other editors' File menus on the same root,
  // while the shown caption is plain "File". Menu paths such as "WE View/Textures" elsewhere in
  // the host are built from these names, so renaming a node changes its path.
  MenuNode &file = root.add(u"GE File").setDisplayName(u"File");
  file.add(u"Open...", [] { GuiEditorObj.fileDialog.openLoad(); });
  file.add(u"Save", [] { GuiEditorObj.save(); });
  file.add(u"Save As...", [] { GuiEditorObj.fileDialog.openSave(); });
  MenuNode &edit = root.add(u"GE Edit").setDisplayName(u"Edit");
  edit.add(u"Undo", [] { GuiEditorObj.undo(); });
  edit.add(u"Delete", [] {
    GuiEditor &e = GuiEditorObj;
    if (GuiObj *o = e.elements.selected) {
      // The object pointer was taken before deselect() drops the selection. The snapshot has to
      // precede remove(), or Undo would have nothing to bring back, and deselecting first keeps
      // the selection off an object that is gone.
      e.undoSnapshot();
      e.deselect();
      e.objs.remove(o);
      e.markChanged();
    }
  });
  edit.add(u"Position and Size", [] { GuiEditorObj.posSize.show(); });
  MenuNode &grid = edit.add(u"Grid");
  grid.add(u"None", [] { GuiEditorObj.elements.gridStep = 0; });
  grid.add(u"0.01", [] { GuiEditorObj.elements.gridStep = 0.01f; });
  grid.add(u"0.05", [] { GuiEditorObj.elements.gridStep = 0.05f; });
  MenuNode &view = root.add(u"GE View").setDisplayName(u"View");
  view.add(u"Screen Proportions").setFlags(CMENU_CHECKABLE);
}

// --- hooks ---

void InstallGuiAndMaterialEditors() {
  // These hooks capture nothing and look the global editors up when called, so they can be stored
  // as plain calls. DeleteGuiAndMaterialEditors() empties the frame's hooks again.
  Editors[EDITOR_GUI].setActive = [](Bool on) { GuiEditorObj.setActive(on); };
  Editors[EDITOR_GUI].drop = [](const Str &path) { return GuiEditorObj.drop(path); };
  FrameCalls.openGuiObjects = [](const Str &path) { GuiEditorObj.open(path, true); };
  // The hidden test comes first: a hidden Material Editor is not asked about the path, and the
  // hook reports the drop as not taken.
  FrameCalls.materialEditorDrop = [](const Str &path) { return !MaterialEditorObj.hidden && MaterialEditorObj.drop(path); };
  FrameCalls.openMaterial = [](const Str &path) { MaterialEditorObj.open(path, true); };
  // The Model Editor and the Data Browser stand beside the Material Editor; the World Editor
  // links its material brush when it is built.
  MaterialLinks.modelMeshPath = [] { return ModelEditorObj.meshPath; };
  MaterialLinks.modelApplyMaterial = [](Material *m) { return ModelEditorObj.applyMaterial(m); };
  MaterialLinks.modelMesh = []() -> Mesh * { return &ModelEditorObj.mesh; };
  MaterialLinks.modelSelectedPart = [] { return ModelEditorObj.selPart; };
  MaterialLinks.modelSetChanged = [] { ModelEditorObj.changed[ModelEditor::CHANGED_MESH] = 1; };
  MaterialLinks.browserPreviewMaterials = [](Memc<MaterialRef> &list) { DataBrowserObj.previewMaterials(list); };
  // The links run the other way too: here the Model Editor asks about the Material Editor's window
  // and its current material.
  ModelEditorObj.materialEditorVisible = [] { return !MaterialEditorObj.hidden; };
  ModelEditorObj.materialEditorMaterial = []() -> const Material * { return MaterialEditorObj.current.resource(); };
}

// --- the Material Editor's controls ---

static Mesh PreviewBall;

// The current material on a ball, lit from the editor's light angles.
static void DrawPreview(Viewport &) {
  MaterialEditor &e = MaterialEditorObj;
  // Cleared before the test for a material, so with none the preview shows a plain background and
  // not what was drawn there before.
  ClearColorDepth(Color(48, 52, 60, 255));
  if (!e.current) return;
  // Made on the first draw, when the display's shaders are there to pick from.
  if (!PreviewBall.parts.count) {
    PreviewBall.createParts(1);
    // Normals are there for the lighting and texture coordinates for the image slots. The radius
    // of 0.2 fits the preview camera, which orbits the same centre at 0.6.
    PreviewBall.parts[0].geometry.createBall(Ball(0.2f, Vec(0, 0, 0)), VTX_NRM | VTX_TEX0, 32, 16);
    PreviewBall.parts[0].buildRender(false);
    PreviewBall.computeBox();
  }
  // Compares which material it is, not its values. Setting it and picking techniques happens on a
  // switch to another material; edits inside the same one pass this test by.
  if (PreviewBall.parts[0].materials[0].resource() != e.current.resource()) {
    PreviewBall.parts[0].setMaterial(e.current, 0);
    PreviewBall.pickTechniques();
  }
  e.previewCamera.makeActive();
  SetDepthTest(true);
  SetDepthWrite(true);
  PreviewBall.drawTinted(Matrix(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), Vec(0, 0, 0)), nullptr);
  SetDepthTest(false);
}

// Goes by the window's state and not by the "Big" button's. If the window was hidden some other
// way while the button is still on, the next press shows it again.
static void OnSecondWindow(Ptr) {
  ClosableWindow &w = MaterialEditorObj.second;
  if (w.hidden) w.activate();
  else w.hide();
}

// Lays the window out from top to bottom in coordinates whose y falls from 0 at the window's top,
// so each block's position depends on the height of those above it.
static void BuildMaterialControls(Desktop &desk) {
  MaterialEditor2 &e = MaterialEditorObj;
  const Flt w = Display.extent.x, h = Display.extent.y;
  // A strip 1.1 wide along the display's right edge, ending 0.12 below its top. The controls below
  // reach x = 1.06, so a narrower window would cut them.
  e.create(Rectangle(w - 1.1f, -h, w, h - 0.12f), u"Material - ");
  e.closeButton().show();
  e.setBarHeight(0.045f);
  e.flags = WIN_MOVABLE;
  e.hide();
  desk.add(e);
  // The editor starts on its own material. The reference is made from the address of own, so own
  // has to live as long as current may point to it.
  e.own.reset();
  e.current = MaterialRef::Of(&e.own);

  e.labelStyle = DefaultTextStyle;
  e.labelStyle.size = Vec2(0.034f, 0.034f);
  e.labelStyle.align = Vec2(1, 0);
  e.labelStyle.color = Color(24, 24, 28, 255); // dark on the light window
  // Copied once size and alignment are set, so the lit style differs in colour alone. The labels
  // get the address of labelStyle, which is why the styles live in the editor and not on the
  // stack.
  e.labelLitStyle = e.labelStyle;
  e.labelLitStyle.color = Color(40, 90, 200, 255);

  // The preview on top, the six slots beside it.
  e.preview.create(DrawPreview);
  e.preview.setRect(Rectangle(0.02f, -0.5f, 0.5f, -0.02f));
  e.add(e.preview);
  static CChar *const slotNames[SLOT_COUNT] = {u"Base0", u"Base1", u"Detail", u"Macro", u"Reflection", u"LightMap"};
  for (Int i = 0; i < SLOT_COUNT; i++) {
    // Three slots to a row. Slot 4 is column 1 of row 1: x = 0.54 + 0.17 = 0.71, y = -0.02 - 0.24
    // = -0.26, with its caption just under the image. The captions follow the slot numbers.
    Flt x = 0.54f + (i % 3) * 0.17f, y = -0.02f - (i / 3) * 0.24f;
    e.slots[i].create(Rectangle(x, y - 0.16f, x + 0.16f, y), ImageRef());
    e.slots[i].frameColor = Color(200, 200, 200, 255);
    e.add(e.slots[i]);
    e.texts[i].create(Rectangle(x, y - 0.21f, x + 0.16f, y - 0.165f), Str(slotNames[i]), &e.labelStyle);
    e.add(e.texts[i]);
  }
  static CChar *const sliderNames[15] = {u"Red", u"Green", u"Blue", u"Alpha", u"Emissive R", u"Emissive G",
                                         u"Emissive B", u"Specular", u"Custom", u"Glow", u"Normal", u"Bump",
                                         u"Detail Scale", u"Detail Power", u"Reflection"};
  for (Int i = 0; i < 15; i++) {
    // Slider 14 starts at -0.55 - 0.7 = -1.25 and ends at -1.29. The label and slider share the
    // index, so the order of sliderNames fixes which value a slider is labelled with.
    Flt y = -0.55f - i * 0.05f;
    e.sliderLabels[i].create(Rectangle(0.02f, y - 0.04f, 0.3f, y), Str(sliderNames[i]), &e.labelStyle);
    e.add(e.sliderLabels[i]);
    SlideBar &s = e.sliders[i];
    s.create();
    s.setRect(Rectangle(0.32f, y - 0.04f, 1.06f, y));
    // Positions 0..1: a page of 0.1 over a length of 1.1.
    s.total = 1.1f;
    s.page = 0.1f;
    s.setOffset(0, true, true);
    e.add(s);
  }
  // Comes to -1.31, just below the last slider. The 15 repeats the slider count above and has to
  // change with it.
  Flt row = -0.55f - 15 * 0.05f - 0.01f;
  // Static, so the array of names outlives this function for the combo box. An item's index is the
  // technique's number.
  static CChar8 *techniques[MTECH_NUM];
  for (Int i = 0; i < MTECH_NUM; i++) techniques[i] = MaterialTechniqueName(i);
  e.technique.create(Rectangle(0.02f, row - 0.05f, 0.4f, row)).setData(techniques, MTECH_NUM);
  e.add(e.technique);
  e.cull.create(true).setRect(Rectangle(0.42f, row - 0.045f, 0.465f, row));
  e.add(e.cull);
  e.texts2[0].create(Rectangle(0.47f, row - 0.045f, 0.6f, row), Str(u"Cull"), &e.labelStyle);
  e.add(e.texts2[0]);
  for (Int i = 0; i < 2; i++) {
    e.userNames[i].create(Rectangle(0.62f + i * 0.22f, row - 0.05f, 0.82f + i * 0.22f, row));
    e.add(e.userNames[i]);
  }
  static CChar *const captions[12] = {u"Open", u"Save", u"Save As", u"Apply", u"Pick", u"Reload",
                                      u"New",  u"Compress", u"Pow2", u"Big", u"Undo", u"List"};
  Flt by = row - 0.08f;
  for (Int i = 0; i < 12; i++) {
    // Two rows of six. Button 7 is column 1 of row 1: x = 0.02 + 0.175 = 0.195, y = by - 0.06. The
    // callbacks below find the buttons by these indices, so moving a caption means moving its
    // callback.
    Flt x = 0.02f + (i % 6) * 0.175f, y = by - (i / 6) * 0.06f;
    e.buttons[i].create(Rectangle(x, y - 0.05f, x + 0.17f, y), Str(captions[i]));
    e.add(e.buttons[i]);
  }
  for (Int i : {7, 8, 9}) e.buttons[i].mode = BUTTON_MODE_TOGGLE;
  // The toggles start from the import options and their callbacks write the new state back, so
  // button and option agree from the start.
  e.buttons[7].on = MaterialImportOptions.compress;
  e.buttons[8].on = MaterialImportOptions.pow2;
  e.buttons[7].setCallback([](Ptr) { MaterialImportOptions.compress = MaterialEditorObj.buttons[7].on; }, nullptr);
  e.buttons[8].setCallback([](Ptr) { MaterialImportOptions.pow2 = MaterialEditorObj.buttons[8].on; }, nullptr);
  e.buttons[9].setCallback(OnSecondWindow, nullptr);
  e.buttons[0].setCallback([](Ptr) { MaterialEditorObj.prepareDialog(); MaterialEditorObj.fileDialog.openLoad(); }, nullptr);
  e.buttons[1].setCallback([](Ptr) {
    MaterialEditor &m = MaterialEditorObj;
    // The editor's own material goes through the dialog. A stored one is saved under its file
    // name, made into a full path; when the store has no name for it, nothing is saved.
    if (m.isOwn()) m.fileDialog.openSave();
    else if (CChar *n = MaterialStore.fileName(m.current.resource())) m.save(DataFullPath(Str(n)));
  }, nullptr);
  e.buttons[2].setCallback([](Ptr) { MaterialEditorObj.prepareDialog(); MaterialEditorObj.fileDialog.openSave(); }, nullptr);
  e.buttons[3].setCallback([](Ptr) { MaterialEditorObj.applyToEditor(); }, nullptr);
  e.buttons[4].setCallback([](Ptr) { MaterialEditorObj.pickFromEditor(); }, nullptr);
  e.buttons[5].setCallback([](Ptr) { MaterialEditorObj.reloadCurrent(); MaterialEditorObj.toGui(); }, nullptr);
  e.buttons[6].setCallback([](Ptr) { MaterialEditorObj.setMaterial(MaterialRef(), true); }, nullptr);
  e.buttons[10].setCallback([](Ptr) {
    MaterialEditor &m = MaterialEditorObj;
    // Undo is one step deep: the record is marked invalid once used, so a second press stops here.
    if (!m.undoRecord.valid) return;
    // Written into the current material in place, so the reference stays the same. The changed
    // state returns with it, then the controls are refilled and the change is announced.
    m.mtrl() = m.undoRecord.material;
    m.changed = m.undoRecord.changed;
    m.undoRecord.valid = false;
    m.toGui();
    m.materialChanged();
  }, nullptr);
  // No slot is asking here, hence the null target; the World Editor's brush passes the target its
  // pick is meant for.
  e.buttons[11].setCallback([](Ptr) { MaterialListWin.toggle(nullptr); }, nullptr);

  e.fileDialog.create(Str(u"mtrl"), Str(), Str(), [](const Str &path, Ptr) { MaterialEditorObj.open(path, true); },
                      [](const Str &path, Ptr) { MaterialEditorObj.save(path); }, nullptr);
  e.fileDialog.hide();
  desk.add(e.fileDialog);

  e.second.create(Rectangle(-0.9f, -0.7f, 0.5f, 0.7f), Str(u"Material Preview"));
  e.second.closeButton().show();
  e.second.hide();
  desk.add(e.second);
  // Uses the same draw function as the small preview, so both share one ball and one camera and
  // show the same view.
  e.secondPreview.create(DrawPreview);
  e.secondPreview.setRect(Rectangle(0.02f, -1.3f, 1.36f, -0.02f));
  e.second.add(e.secondPreview);

  e.previewCamera.setOrbit(Vec(0, 0, 0), 0.5f, -0.35f, 0, 0.6f);
  // Comes last because it fills the controls made above from the current material.
  e.toGui();
}

// --- the material list ---

static void BuildMaterialList(Desktop &desk) {
  MaterialList &l = MaterialListWin;
  l.create(Rectangle(-1.2f, -0.8f, 0.2f, 0.8f), Str(u"Materials"));
  l.closeButton().show();
  l.hide();
  desk.add(l);
  l.region.create();
  l.region.setRect(Rectangle(0.02f, -1.5f, 1.36f, -0.02f));
  l.add(l.region);
  // The previews as icons of one size, the name beside them in the rows view.
  static MaterialList::Material probe;
  // The image's byte offset within a row, measured on a real instance; the column uses it to find
  // the picture in each row.
  static const Int imageOffset = Int(reinterpret_cast<const Byte *>(&probe.image) - reinterpret_cast<const Byte *>(&probe));
  // The name column's function casts the row pointer, so the list's rows must be
  // MaterialList::Material. The preview column's 0.16 matches iconBase below.
  static const ListColumn columns[2] = {
      ListColumn(MEMBER_IMAGE_REF, imageOffset, Int(sizeof(ImageRef)), 0.16f, Str(u"Preview")),
      ListColumn([](CPtr r) { return static_cast<const MaterialList::Material *>(r)->name; }, 1.1f, Str(u"Name"))};
  l.list.create();
  l.list.setColumns(columns, 2);
  // An index into columns: 0 is "Preview". Reordering the columns means changing it.
  l.list.imageColumn = 0;
  l.list.viewMode = 1;
  l.list.iconBase = 0.16f;
  l.list.iconScale = 0;
  l.region.add(l.list);
}

void BuildGuiAndMaterialEditors(Desktop &desk) {
  GuiEditorObj.create(desk);
  BuildMaterialControls(desk);
  BuildMaterialList(desk);
}

void DeleteGuiAndMaterialEditors() {
  GuiEditorObj.del();
  MaterialListWin.del();
  MaterialEditorObj.del();
  {
    // The ball's render data is freed under the display lock, and the braces release the lock
    // before the hooks are reset.
    DisplayLockScope lock;
    PreviewBall.del();
  }
  Editors[EDITOR_GUI] = EditorHooks();
  FrameCalls.openGuiObjects = nullptr;
  FrameCalls.materialEditorDrop = nullptr;
  FrameCalls.openMaterial = nullptr;
  // Resets the whole table, including the brush links that the World Editor's host put there.
  MaterialLinks = MaterialEditorLinks();
}

Bool OpenGuiOrMaterialFile(const Str &path) {
  Str ext = PathExtension(path);
  if (EqualText(ext, "gobj")) {
    GuiEditorObj.open(path, false);
    // A file that gave no windows leaves the selection alone, since there is no first element to
    // point at.
    if (GuiEditorObj.objs.windows.count) GuiEditorObj.select(&GuiEditorObj.objs.windows[0]);
    return true;
  }
  if (EqualText(ext, "mtrl")) {
    MaterialEditorObj.open(path, false);
    // True means that the extension was recognised; whether the open succeeded is not reported.
    return true;
  }
  return false;
}
