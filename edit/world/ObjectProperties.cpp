// The object properties window: building, the rebuild from the shown parameters, the fixed
// settings, the parameter and child rows.
// Sections: texts, building, the window, fixed settings, parameter rows, child rows.
#include "edit/world/ObjectProperties.h"
#include "edit/EditServices.h"
#include "edit/EditorFrame.h"
#include "edit/world/EditMode.h"
#include "edit/world/EditObj.h"
#include "edit/world/ObjectWindows.h"
#include "edit/world/WorldEditor.h"
#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "misc/App.h"
#include "misc/FileSystem.h"
#include "misc/NumberText.h"
#include "misc/Text.h"

namespace KV {
namespace Edit {

// Shows one set of object parameters as editable controls and writes changes back to it. The
// pointer edited picks the target: the single selected object's parameters, fileParams when
// nothing is selected, or a child opened by editChild; with several objects selected it is null
// and the setters loop over the selection. A control's callback calls a setter, which alters the
// parameters, calls changed(false) on the selected objects and usually ends in rebuild, which
// refills the controls. Parameter rows hold copies that applyParam writes back. Since rebuild
// destroys the rows, a row reference is dead once it has run.
ObjectProperties ObjectPropertiesWin;
void (*ObjectProperties::OpenInModelEditor)(const ObjectParams &, Int) = nullptr;
void (*ObjectProperties::EditMaterials)(const Memc<MaterialRef> &) = nullptr;

// Entry i is the flag behind checkbox overrides[i]. The order differs from the rows on screen:
// index 5 is Align, placed in row 9, while 6 and 7 are Access and PathMesh in rows 7 and 8.
const Byte ObjectProperties::OVERRIDE_BITS[8] = {OBJ_OVR_TYPE,     OBJ_OVR_SCALE, OBJ_OVR_MESH,  OBJ_OVR_PHYS,
                                                 OBJ_OVR_MATERIAL, OBJ_OVR_ALIGN, OBJ_OVR_INT1, OBJ_OVR_INT2};

// --- texts ---

Str LanguageText5(const Str &english, Int l1, const Str &t1, Int l2, const Str &t2, Int l3, const Str &t3, Int l4,
                  const Str &t4, Int l5, const Str &t5) {
  // The languages are tested in argument order, so the first match wins if one is passed twice; a
  // language that is not among the five gets the English text.
  Int lang = App.language;
  if (lang == l1) return t1;
  if (lang == l2) return t2;
  if (lang == l3) return t3;
  if (lang == l4) return t4;
  if (lang == l5) return t5;
  return english;
}

// The result is empty both for a null reference and for a resource whose store has no file name
// for it, so callers need no null check of their own.
Str FileOf(const ObjectParamsRef &r) {
  CChar *n = r ? ObjectParamsStore.fileName(r.resource()) : nullptr;
  return n ? Str(n) : Str();
}
Str FileOf(const MeshRef &r) {
  CChar *n = r ? MeshStore.fileName(r.resource()) : nullptr;
  return n ? Str(n) : Str();
}
Str FileOf(const PhysBodyRef &r) {
  CChar *n = r ? PhysBodyStore.fileName(r.resource()) : nullptr;
  return n ? Str(n) : Str();
}
Str FileOf(const MaterialRef &r) {
  CChar *n = r ? MaterialStore.fileName(r.resource()) : nullptr;
  return n ? Str(n) : Str();
}

namespace {

// Shown in place of a value when the selected objects disagree. It is display text and stands for
// no value of its own.
CChar *const MULTIPLE = u"<Multiple Values>";

// An entry's index is the number stored in int1, because rebuild selects by int1 and setAccess
// stores the selected index. Reordering the names would change the meaning of stored objects.
CChar8 *const ACCESS_NAMES[4] = {"Dynamic", "Constant", "Embed into Terrain", "Grass"};
// Indexed by int2 in the same way, through setPathMode.
CChar8 *const PATH_NAMES[3] = {"Create", "Ignore", "Fully Block"};

Bool SameName(const Str &a, const Str &b) { return CompareText(a.text(), b.text(), false) == 0; }

// A plain row that rebuild collects and sorts before any control exists, since a finished Param
// row has its address in callbacks and cannot be swapped about. The origin is a bit mask: 1 means
// a base defines the parameter, 2 means the edited object has it itself, and 3 means an own value
// overrides a base's.
struct RowData {
  Bool worldRow = false, differs = false;
  Byte origin = 0;
  KV::Param param;
};

// The type is ignored here, so an own parameter hides a base parameter of the same name even when
// their types differ. Returns -1 when there is no such row.
Int FindRow(const Memc<RowData> &rows, const Str &name) {
  for (Int i = 0; i < rows.count; i++)
    if (SameName(rows[i].param.name, name)) return i;
  return -1;
}

// Used for a multiple selection, where parameters of equal name but different type must stay in
// separate rows, because applyParam later finds its targets by both.
Int FindRowTyped(const Memc<RowData> &rows, const KV::Param &p) {
  for (Int i = 0; i < rows.count; i++)
    if (rows[i].param.type == p.type && SameName(rows[i].param.name, p.name)) return i;
  return -1;
}

// Makes each temporary enumeration name from EnumFor distinct within a run; it is not reset when
// the window is deleted.
Int TempEnumCounter = 0;

} // namespace

// --- building ---

ObjectProperties::Param::~Param() {
  // The picker is allocated by makeRowControls and added to the desktop instead of the row's
  // region, so the row owns it and has to delete it itself.
  delete picker;
  picker = nullptr;
}

ObjectProperties::~ObjectProperties() {
  // create installs a drop hook that calls into this window, so the hooks are cleared before the
  // window's parts go away.
  WorldEditor::ObjectHooks &h = WorldEditorObj.objectHooks;
  h.selectionEnded = nullptr;
  h.objectChanged = nullptr;
  h.insertSource = nullptr;
  h.drop = nullptr;
  paramRows.clear();
  childRows.clear();
}

void ObjectProperties::del() {
  // Child rows hold raw pointers into a parameter set's child array, possibly that of fileParams,
  // so the rows go before fileParams is emptied.
  paramRows.clear();
  childRows.clear();
  renameWin.del();
  replaceWin.del();
  for (WindowIO &d : dialogs) d.del();
  edited = nullptr;
  fileParams.del();
  fileName.del();
  pendingLoad.del();
  changed = false;
  filePathRow = pendingPhysShape = -1;
  // With the flag down, setRect resizes the bare window and leaves the controls alone until create
  // has run again.
  built = false;
  Window::del();
}

// Places one line of the fixed settings: label, optional checkbox, optional field. Heights are
// measured downwards from 0 at the top of the client area, hence the negative values. A null
// override leaves the checkbox column empty, as for Base, which has no override flag; a null field
// is for Align, whose tabs are placed separately.
static void MakeFixedRow(ObjectProperties &w, GuiObj &label, Int row, CheckBox *override, GuiObj *field, Flt fieldEnd) {
  Flt top = -0.02f - 0.04f * row, bottom = top - 0.04f; // row 1 spans -0.10 to -0.06
  label.setRect(Rectangle(0.005f, bottom, 0.145f, top));
  w.add(label);
  if (override) {
    override->setRect(Rectangle(0.15f, bottom, 0.19f, top));
    w.add(*override);
  }
  if (field) {
    field->setRect(Rectangle(0.21f, bottom, fieldEnd, top));
    w.add(*field);
  }
}

// Builds the controls and dialogs once, then binds the window to fileParams. The callbacks capture
// nothing, so they reach the window through the global ObjectPropertiesWin or through the user
// pointer they are given.
void ObjectProperties::create(GuiObj &parent) {
  WorldEditor &we = WorldEditorObj;
  Flt right = Display.extent.x, top = MainMenu.type ? MainMenu.rect.max.y : Display.extent.y;
  Window::create(Rectangle(right - 0.86f, top - 0.8f, right, top), u"Temp Object");
  setBarHeight(0.045f);
  hide();
  parent.add(*this);
  // The "File" menu.
  MenuNode root;
  root.create(u"");
  MenuNode &file = root.add(u"File");
  KeyShortcut f2, f3, ctrlF2;
  f2.type = f3.type = ctrlF2.type = SHORTCUT_PUSHED;
  f2.code = ctrlF2.code = 60;
  f3.code = 61;
  ctrlF2.flags = 1;
  file.add(u"New", [] { ObjectPropertiesWin.newObject(true); }).setDesc(u"Start editing new object");
  file.add(u"Save", [] { ObjectPropertiesWin.saveCommand(); }).setDesc(u"Save object").setShortcut(f2);
  file.add(u"Load", [] { ObjectPropertiesWin.loadCommand(); }).setDesc(u"Load object").setShortcut(f3);
  file.add(u"");
  file.add(u"Reset", [] { ObjectPropertiesWin.resetObject(); }).setDesc(u"Reset Object properties");
  file.add(u"Overwrite", [] { ObjectPropertiesWin.overwriteCommand(); }).setDesc(u"Overwrite changes").setShortcut(ctrlF2);
  menu.create(root);
  menu.setRect(Rectangle(0, -0.05f, 0.86f, 0));
  add(menu);

  baseButton.create(u"Base").setDesc(u"Edit Base");
  meshButton.create(u"Mesh").setDesc(u"Edit Mesh");
  physButton.create(u"PhysBody").setDesc(u"Edit Physical Body");
  materialButton.create(u"Material").setDesc(u"Edit Material");
  baseButton.setCallback([](Ptr) { ObjectPropertiesWin.editBase(); }, nullptr);
  meshButton.setCallback([](Ptr) { ObjectPropertiesWin.editMesh(0); }, nullptr);
  physButton.setCallback([](Ptr) { ObjectPropertiesWin.editMesh(3); }, nullptr);
  materialButton.setCallback([](Ptr) { ObjectPropertiesWin.editMaterial(); }, nullptr);
  Button *clears[4] = {&clearBase, &clearMesh, &clearPhys, &clearMaterial};
  CChar *clearDescs[4] = {u"Clear Base", u"Clear Mesh", u"Clear Physical Body", u"Clear Material"};
  for (Int i = 0; i < 4; i++) clears[i]->create(u"C").setDesc(clearDescs[i]);
  // Clearing takes the same path as picking a file: an empty reference goes to the same setter, so
  // every target gets it and the window is rebuilt.
  clearBase.setCallback([](Ptr) { ObjectPropertiesWin.setBase(ObjectParamsRef()); }, nullptr);
  clearMesh.setCallback([](Ptr) { ObjectPropertiesWin.setMesh(MeshRef()); }, nullptr);
  clearPhys.setCallback([](Ptr) { ObjectPropertiesWin.setPhys(PhysBodyRef()); }, nullptr);
  clearMaterial.setCallback([](Ptr) { ObjectPropertiesWin.setMaterial(MaterialRef()); }, nullptr);
  labelStyle = DefaultTextStyle;
  labelStyle.size = Vec2(0.032f, 0.032f);
  labelStyle.color = Color(0, 0, 0, 255);
  typeText.create(u"Type", &labelStyle);
  scaleText.create(u"Scale", &labelStyle);
  accessText.create(u"Access", &labelStyle);
  pathText.create(u"PathMesh", &labelStyle);
  alignText.create(u"Align", &labelStyle);
  CChar *overrideDescs[8] = {u"Override Type",     u"Override Scale", u"Override Mesh",        u"Override Physical Body",
                             u"Override Material", u"Override Align", u"Override Access Mode", u"Override Path Mode"};
  for (Int i = 0; i < 8; i++) {
    overrides[i].create(false).setDesc(overrideDescs[i]);
    // The box number travels inside the user pointer, which lets one captureless function serve
    // all eight boxes. The callback turns it back into an index and passes on the state the box
    // has at that moment.
    overrides[i].setCallback([](Ptr u) {
      Int box = Int(reinterpret_cast<intptr_t>(u));
      ObjectPropertiesWin.setOverride(box, ObjectPropertiesWin.overrides[box].on);
    }, reinterpret_cast<Ptr>(intptr_t(i)));
  }
  baseField.create(Str()).setDesc(u"Base file\nPress LMB to change");
  scaleField.create(Str()).setDesc(u"Object Scale (Ctrl+MouseWheel)");
  meshField.create(Str()).setDesc(u"Mesh file\nPress LMB to change");
  physField.create(Str()).setDesc(u"Physical Body file\nPress LMB to change");
  materialField.create(Str())
      .setDesc(u"Material file\nUse this only if you want to override the default Material\nPress LMB to change");
  scaleField.setCallback([](Ptr) { ObjectPropertiesWin.setScaleText(ObjectPropertiesWin.scaleField.text); }, nullptr);
  // File names are not typed in. The fields are disabled, and update does its own hit test on them
  // to open the matching load dialog.
  for (TextLine *f : {&baseField, &meshField, &physField, &materialField}) f->setDisabled(true);
  ComboBox *boxes[8] = {&baseSelect, &typeBox, &meshSelect, &physSelect, &materialSelect, &accessBox, &pathBox, &quickPhys};
  for (ComboBox *b : boxes) b->create();
  baseSelect.setDesc(u"Quick select Object Base");
  typeBox.setDesc(u"Object Type");
  meshSelect.setDesc(u"Quick select Mesh");
  physSelect.setDesc(u"Quick select Physical Body");
  materialSelect.setDesc(u"Quick select Material");
  quickPhys.setDesc(u"Quick create Physical Body");
  accessBox.setData(ACCESS_NAMES, 4).select(0, true);
  accessBox.setDesc(u"Object Access Mode\n\nIn first priority Embedded access should be chosen.\nIf the object is a grass "
                    u"type then Grass should be chosen.\nIf the object requires accessing or using custom class with "
                    u"methods (for example custom drawing method) then Const access should be chosen.\nIf the object "
                    u"is dynamic and requires to be manually included in the SaveGame then Dynamic access should be "
                    u"chosen.");
  pathBox.setData(PATH_NAMES, 3).select(0, true);
  pathBox.setDesc(u"Object Path Mesh Generation Mode.");
  // The position in this list is the shape number sent to quickCreatePhys, so moving an entry
  // changes what its label asks for.
  static CChar8 *const physShapes[5] = {"Create from Mesh as Box", "Create from Mesh as Capsule",
                                        "Create from Mesh as Convex (16 vertexes)",
                                        "Create from Mesh as Convex (32 vertexes)", "Create from Mesh as Static Mesh"};
  quickPhys.setData(physShapes, 5);
  quickPhys.select(-1, true);
  quickPhys.setCallback([](Ptr) { ObjectPropertiesWin.quickCreatePhys(ObjectPropertiesWin.quickPhys.selected); }, nullptr);
  // The types of "enum/obj_type.enum", when it is loaded already.
  if (ObjTypeEnum && ObjTypeEnum->count()) {
    // Static, so the pointer array handed to typeBox outlives this call.
    static Memc<CChar8 *> names;
    names.clear();
    for (Int i = 0; i < ObjTypeEnum->count(); i++) names.add(ObjTypeEnum->elementName(i));
    typeBox.setData(&names[0], names.count).select(0, true);
  }
  // The type is passed on as the text on the face of the box, not as an index, since an object
  // stores its type by name.
  typeBox.setCallback([](Ptr) { ObjectPropertiesWin.setTypeName(ObjectPropertiesWin.typeBox.face.text); }, nullptr);
  accessBox.setCallback([](Ptr) { ObjectPropertiesWin.setAccess(ObjectPropertiesWin.accessBox.selected); }, nullptr);
  pathBox.setCallback([](Ptr) { ObjectPropertiesWin.setPathMode(ObjectPropertiesWin.pathBox.selected); }, nullptr);
  static CChar *const alignDescs[3][3] = {{u"Align X to left", u"Align X to center", u"Align X to right"},
                                          {u"Align Y to bottom", u"Align Y to center", u"Align Y to top"},
                                          {u"Align Z to back", u"Align Z to center", u"Align Z to front"}};
  static CChar *const none[3] = {u"", u"", u""};
  for (Int a = 0; a < 3; a++) {
    alignTabs[a].create(none, 3);
    for (Int t = 0; t < 3; t++) alignTabs[a].tab(t).setDesc(alignDescs[a][t]);
    // One callback serves the three axes and sends all three selections together, so a click on
    // one axis also rewrites the other two with what their tabs show.
    alignTabs[a].setCallback([](Ptr) {
      ObjectProperties &w = ObjectPropertiesWin;
      w.setAlign(w.alignTabs[0].selected, w.alignTabs[1].selected, w.alignTabs[2].selected);
    }, nullptr);
  }
  // The fixed rows (Data model's table).
  Flt fileEnd = 0.86f - 0.01f - 0.08f;
  MakeFixedRow(*this, baseButton, 1, nullptr, &baseField, fileEnd);
  MakeFixedRow(*this, typeText, 2, &overrides[0], &typeBox, 0.6f);
  MakeFixedRow(*this, scaleText, 3, &overrides[1], &scaleField, 0.6f);
  MakeFixedRow(*this, meshButton, 4, &overrides[2], &meshField, fileEnd);
  MakeFixedRow(*this, physButton, 5, &overrides[3], &physField, fileEnd - 0.04f);
  MakeFixedRow(*this, materialButton, 6, &overrides[4], &materialField, fileEnd);
  MakeFixedRow(*this, accessText, 7, &overrides[6], &accessBox, 0.6f);
  MakeFixedRow(*this, pathText, 8, &overrides[7], &pathBox, 0.6f);
  MakeFixedRow(*this, alignText, 9, &overrides[5], nullptr, 0);
  struct Tail {
    GuiObj *clear, *select;
    Int row;
  } tails[4] = {{&clearBase, &baseSelect, 1}, {&clearMesh, &meshSelect, 4}, {&clearPhys, &physSelect, 5},
                {&clearMaterial, &materialSelect, 6}};
  for (const Tail &t : tails) {
    // Row 5 carries a third small button, so its buttons start 0.04 further left: clear at 0.73,
    // select at 0.77, quick create at 0.81. In the other rows clear is at 0.77 and select at 0.81,
    // so every row ends at 0.85.
    Flt y1 = -0.02f - 0.04f * t.row, y0 = y1 - 0.04f, x = fileEnd - (t.row == 5 ? 0.04f : 0);
    t.clear->setRect(Rectangle(x, y0, x + 0.04f, y1));
    t.select->setRect(Rectangle(x + 0.04f, y0, x + 0.08f, y1));
    add(*t.clear);
    add(*t.select);
    if (t.row == 5) {
      quickPhys.setRect(Rectangle(x + 0.08f, y0, x + 0.12f, y1));
      add(quickPhys);
    }
  }
  const Flt alignX[3] = {0.21f, 0.36f, 0.51f};
  for (Int a = 0; a < 3; a++) {
    // This is row 9 of the fixed table: -0.02 - 0.04 * 9 gives the top at -0.38, and the bottom
    // lies 0.04 lower.
    alignTabs[a].place(Rectangle(alignX[a], -0.42f, alignX[a] + 0.12f, -0.38f), 0, false);
    add(alignTabs[a]);
  }
  addParamButton.create(u"Add Param");
  addObjectButton.create(u"Add Object");
  previewButton.create(u"Preview");
  previewButton.mode = BUTTON_MODE_TOGGLE;
  addParamButton.setCallback([](Ptr) { ObjectPropertiesWin.addParam(); }, nullptr);
  addObjectButton.setCallback([](Ptr) { ObjectPropertiesWin.addObject(); }, nullptr);
  previewButton.setCallback([](Ptr) { ObjectPropertiesWin.togglePreview(); }, nullptr);
  Flt cw = clientRect.width();
  // Centres as fractions of the client width, each button being 0.27 wide. With a width of 0.86
  // the middle one spans 0.295 to 0.565.
  const Flt centres[3] = {0.17f, 0.5f, 0.83f};
  Button *row10[3] = {&addParamButton, &addObjectButton, &previewButton};
  for (Int i = 0; i < 3; i++) {
    row10[i]->setRect(Rectangle(cw * centres[i] - 0.135f, -0.47f, cw * centres[i] + 0.135f, -0.43f));
    add(*row10[i]);
  }
  // The parameter region draws over a lighter copy of the region style.
  static GuiStyle regionStyle;
  static Bool styled = false;
  if (!styled) {
    regionStyle = Gui.regionStyle;
    regionStyle.backColor = Color(192, 192, 192, 255);
    styled = true;
  }
  region.create();
  region.style = &regionStyle;
  region.barWidth = 0.04f;
  add(region);
  // The preview.
  preview.create([](Viewport &) { ObjectPropertiesWin.drawPreview(); });
  preview.from = 0.01f;
  add(preview);
  physPreview.create(false).setDesc(u"Enable Physical Body preview");
  add(physPreview);
  previewCamera.setOrbit(Vec(0, 0, 0), PI, 0, 0, 1);
  // The dialogs.
  Str objFolder = DataFolder() + u"obj";
  // The index of an entry is its identity: update opens 3, 4, 6 and 5 for base, mesh, physical
  // body and material, and the file button of a string row opens 0. A null save or load marks a
  // direction the dialog does not offer. In the last four, a file that fails to load leaves the
  // parameters as they were.
  struct Dialog {
    CChar *ext;
    void (*save)(const Str &, Ptr);
    void (*load)(const Str &, Ptr);
  } dialogsDesc[7] = {
      {u"", nullptr, [](const Str &p, Ptr) { ObjectPropertiesWin.setFilePath(p); }},
      {u"obj", [](const Str &p, Ptr) { ObjectPropertiesWin.saveEditedAs(p); },
       [](const Str &p, Ptr) { ObjectPropertiesWin.loadObject(p, false); }},
      {u"obj", [](const Str &p, Ptr) { ObjectPropertiesWin.saveFile(p); }, nullptr},
      {u"obj", nullptr, [](const Str &p, Ptr) {
         ObjectParamsRef r;
         if (r.get(p)) ObjectPropertiesWin.setBase(r);
       }},
      {u"mesh", nullptr, [](const Str &p, Ptr) {
         MeshRef r;
         if (r.get(p)) ObjectPropertiesWin.setMesh(r);
       }},
      {u"mtrl", nullptr, [](const Str &p, Ptr) {
         MaterialRef r;
         if (r.get(p)) ObjectPropertiesWin.setMaterial(r);
       }},
      {u"phys", nullptr, [](const Str &p, Ptr) {
         PhysBodyRef r;
         if (r.get(p)) ObjectPropertiesWin.setPhys(r);
       }},
  };
  for (Int i = 0; i < 7; i++) {
    // Dialog 0 starts in the data folder itself, the others in its "obj" subfolder.
    dialogs[i].create(dialogsDesc[i].ext, Str(), i ? objFolder : DataFolder(), dialogsDesc[i].save, dialogsDesc[i].load, this);
    dialogs[i].hide();
    parent.add(dialogs[i]);
  }
  renameWin.create(Rectangle(-0.5f, -0.07f, 0.5f, 0.07f), u"Rename");
  renameWin.hide();
  parent.add(renameWin);
  Flt rw = renameWin.clientRect.width(), rh = renameWin.clientRect.height();
  renameWin.text.create(Rectangle(0.01f, 0.01f - rh, rw - 0.01f, -0.01f), Str());
  renameWin.add(renameWin.text);
  replaceWin.create(Rectangle(-0.5f, -0.15f, 0.5f, 0.15f), Str());
  replaceWin.hide();
  parent.add(replaceWin);
  Flt qw = replaceWin.clientRect.width();
  replaceText.create(Vec2(qw * 0.5f, -0.08f), u"Are you sure you wish to overwrite selected item?");
  replaceYes.create(Rectangle(qw * 0.25f - 0.12f, -0.22f, qw * 0.25f + 0.12f, -0.15f), u"Yes");
  replaceNo.create(Rectangle(qw * 0.75f - 0.12f, -0.22f, qw * 0.75f + 0.12f, -0.15f), u"No");
  replaceYes.setCallback([](Ptr) {
    ObjectProperties &w = ObjectPropertiesWin;
    w.replaceWin.hide();
    // The pending shape is taken out and reset to -1 before createPhys runs, so one confirmation
    // starts at most one creation.
    Int shape = w.pendingPhysShape;
    w.pendingPhysShape = -1;
    if (shape >= 0) w.createPhys(shape);
  }, nullptr);
  replaceNo.setCallback([](Ptr) {
    ObjectPropertiesWin.pendingPhysShape = -1;
    ObjectPropertiesWin.replaceWin.hide();
  }, nullptr);
  replaceWin.add(replaceText);
  replaceWin.add(replaceYes);
  replaceWin.add(replaceNo);
  // Must be set before the setRect call below, which places the region and the preview only when
  // this flag is up.
  built = true;
  for (CChar8 *ext : {"obj", "mesh", "phys", "mtrl"}) fillQuickSelect(ext);
  // Lets other code ask for one of the quick select lists to be refilled by file extension,
  // without knowing this window.
  RebuildEditedFileChooser = [](CChar8 *ext) { ObjectPropertiesWin.fillQuickSelect(ext); };
  setRect(rect);
  we.objectHooks.drop = [](const Str &path) { return ObjectPropertiesWin.drop(path); };
  // With the selection empty, refresh binds the window to fileParams, so it opens as a file object
  // and edited is not null.
  we.deselectAll();
  refresh();
}

void ObjectProperties::hide() {
  // The rename window is a child of the parent, not of this window, so it would otherwise stay
  // open alone.
  renameWin.hide();
  Window::hide();
}

// Handles clicks on fields that are disabled for typing: the four file fields and the names of
// parameters shared by a selection. It acts on the frame in which the button goes down, and opens
// one window at most per click.
void ObjectProperties::update(const GuiContext &c) {
  Window::update(c);
  if (hidden || Gui.windowUnderMouse != this || !(Mouse.buttons[0] & BUTTON_PUSHED)) return;
  // The position is the top left corner and y grows upwards, so a control reaches from p.y down to
  // p.y minus its height.
  auto under = [](const GuiObj &o) {
    Vec2 p = o.screenPos();
    const Vec2 &m = Mouse.pos;
    return !o.hidden && m.x >= p.x && m.x <= p.x + o.rect.width() && m.y <= p.y && m.y >= p.y - o.rect.height();
  };
  TextLine *fields[4] = {&baseField, &meshField, &physField, &materialField};
  // Indices into dialogs in the order of fields above. Physical body is 6 and material 5, so the
  // numbers do not simply count up.
  const Int dialog[4] = {3, 4, 6, 5};
  for (Int i = 0; i < 4; i++)
    if (under(*fields[i])) {
      dialogs[dialog[i]].openLoad();
      return;
    }
  // The name of a parameter that several objects share is renamed in all of them by its window.
  for (Int i = 0; i < paramRows.count(); i++) {
    Param &row = paramRows.elm(i);
    if (!row.worldRow || !under(row.name)) continue;
    // The old name and the type together are the key by which rename finds the parameter in each
    // selected object, so both are stored before the window is activated.
    renameWin.oldName = row.param.name;
    renameWin.paramType = row.param.type;
    renameWin.text.setText(row.param.name, true);
    renameWin.activate();
    renameWin.text.activate();
    return;
  }
}

// The rectangle carries limits, not a place: its min is the smallest size and its max the largest.
// Both widths are 0.86, so the window can be resized in height alone. With the preview on, the
// minimum grows by the height of the preview.
Rectangle ObjectProperties::sizeLimits() const {
  Flt minH = previewButton.on ? 0.61f + preview.rect.height() : 0.6f;
  return Rectangle(0.86f, minH, 0.86f, 2 * Display.extent.y);
}

// Fixed rows keep their place, while the region stretches between them and the bottom or the
// preview. For a client area of 0.86 by 1.5 with the preview on, side is 0.84 and viewTop -0.65;
// the preview spans -1.49 to -0.65 and the region -0.64 to -0.48. With the preview off the region
// reaches down to -1.49.
void ObjectProperties::setRect(const Rectangle &r) {
  Window::setRect(r);
  // Window code can set the rectangle before the controls exist, so their layout waits for built.
  if (!built) return;
  Flt w = clientRect.width(), h = clientRect.height();
  Flt side = w - 0.02f;
  Flt viewTop = previewButton.on ? -h + 0.01f + side : -h;
  preview.setRect(Rectangle(0.01f, viewTop - side, 0.01f + side, viewTop));
  preview.setHidden(!previewButton.on);
  physPreview.setRect(Rectangle(0.01f, viewTop - 0.04f, 0.05f, viewTop));
  physPreview.setHidden(!previewButton.on);
  Flt regionBottom = previewButton.on ? viewTop + 0.01f : -h + 0.01f;
  region.setRect(Rectangle(0.01f, regionBottom, w - 0.01f, -0.48f));
}

void ObjectProperties::togglePreview() {
  Flt bar = barHeight;
  Flt side = clientRect.width() - 0.02f;
  Flt height = bar + 0.48f + 0.01f + (previewButton.on ? side + 0.1f : 0.12f);
  setRect(Rectangle(rect.min.x, rect.max.y - height, rect.max.x, rect.max.y));
}

// --- the window ---

Obj *ObjectProperties::shownObject() const {
  const WorldEditor &we = WorldEditorObj;
  return we.selection.count == 1 && edited == &we.selection[0]->params ? we.selection[0] : nullptr;
}

// Chooses edited anew from the selection, which also leaves a child that was being edited. It has
// to run when the selection changes, because edited is a raw pointer into the selected object.
void ObjectProperties::refresh() {
  const WorldEditor &we = WorldEditorObj;
  edited = we.selection.count == 1 ? &we.selection[0]->params : we.selection.count ? nullptr : &fileParams;
  rebuild();
  ObjListWin.refreshPending = true;
}

// Call before the first write to the parameters, so that snapshotArea sees the objects as they
// were. With nothing selected it just clears the earlier snapshots.
void ObjectProperties::beginEdit() {
  WorldEditor &we = WorldEditorObj;
  we.clearSnapshots();
  for (Int i = 0; i < we.selection.count; i++) we.selection[i]->snapshotArea();
}

static void SetField(TextLine &f, const Str &text) { f.setText(text, true); }

// Refills the window from the parameters, in three cases: one parameter set, several selected
// objects, or neither. Filling a control here must not run its callback, as the callback would
// write the value back and call rebuild again.
void ObjectProperties::rebuild() {
  WorldEditor &we = WorldEditorObj;
  paramRows.clear();
  childRows.clear();
  Memc<RowData> rows;
  if (edited) {
    ObjectParams &e = *edited;
    addObjectButton.show();
    SetField(baseField, FileOf(e.base));
    typeBox.setText(e.type, true, true);
    SetField(scaleField, RealToText(e.scale(), -3));
    // The scale can be typed when the object overrides it; otherwise the field just displays the
    // value.
    scaleField.setDisabled(!(e.overrideFlags & OBJ_OVR_SCALE));
    SetField(meshField, FileOf(e.mesh));
    SetField(physField, FileOf(e.phys));
    SetField(materialField, FileOf(e.material));
    for (Int i = 0; i < 8; i++) overrides[i].setState((e.overrideFlags & OVERRIDE_BITS[i]) != 0, true);
    // Alignment values are one higher than tab numbers: value 0 gives -1, which selects no tab,
    // and values 1 to 3 select tabs 0 to 2.
    alignTabs[0].select(e.alignX() - 1, true);
    alignTabs[1].select(e.alignY() - 1, true);
    alignTabs[2].select(e.alignZ() - 1, true);
    accessBox.select(e.int1, true);
    pathBox.select(e.int2, true);
    for (Int i = 0; i < e.params.count; i++) {
      RowData &r = rows.New();
      r.origin = 2;
      r.param = e.params[i];
    }
    // The depth limit ends the walk even if the bases form a loop. The nearest base wins, because
    // a name found again further up meets a row that already exists and changes just its origin
    // bit.
    Int depth = 0;
    for (ObjectParamsRef b = e.base; b && depth < 64; b = ObjectParamsRef(b->base), depth++)
      for (Int i = 0; i < b->params.count; i++) {
        const KV::Param &p = b->params[i];
        // Base parameters are matched by name, so one without a name could not be overridden and
        // gets no row.
        if (!p.name.length()) continue;
        Int at = FindRow(rows, p.name);
        if (at >= 0)
          rows[at].origin |= 1;
        else {
          RowData &r = rows.New();
          r.origin = 1;
          r.param = p;
        }
      }
  } else if (we.selection.count) {
    addObjectButton.hide();
    const ObjectParams &first = we.selection[0]->params;
    // Each object is compared with the first one, which is enough to tell whether all agree.
    // Indices 0 to 7 are base, type, scale, mesh, physical body, material, int1 and int2.
    Bool differs[20] = {};
    Byte overrideDiffers = 0;
    for (Int i = 1; i < we.selection.count; i++) {
      const ObjectParams &o = we.selection[i]->params;
      differs[0] |= o.base.resource() != first.base.resource();
      differs[1] |= !SameName(o.type, first.type);
      differs[2] |= !Equal(o.scale(), first.scale());
      differs[3] |= o.mesh.resource() != first.mesh.resource();
      differs[4] |= o.phys.resource() != first.phys.resource();
      differs[5] |= o.material.resource() != first.material.resource();
      differs[6] |= o.int1 != first.int1;
      differs[7] |= o.int2 != first.int2;
      // XOR leaves the bits in which two objects disagree, and OR gathers them over the selection.
      // Flags 0101 and 0001 give 0100, so that one box is drawn as mixed.
      overrideDiffers |= Byte(o.overrideFlags ^ first.overrideFlags);
    }
    SetField(baseField, differs[0] ? Str(MULTIPLE) : FileOf(first.base));
    typeBox.setText(differs[1] ? Str(MULTIPLE) : first.type, true, true);
    SetField(scaleField, differs[2] ? Str(MULTIPLE) : RealToText(first.scale(), -3));
    // The field is open if at least one object overrides the scale: either the first does, or the
    // bit differs, which means another one does.
    scaleField.setDisabled(!((first.overrideFlags & OBJ_OVR_SCALE) || (overrideDiffers & OBJ_OVR_SCALE)));
    SetField(meshField, differs[3] ? Str(MULTIPLE) : FileOf(first.mesh));
    SetField(physField, differs[4] ? Str(MULTIPLE) : FileOf(first.phys));
    SetField(materialField, differs[5] ? Str(MULTIPLE) : FileOf(first.material));
    if (differs[6]) accessBox.setText(MULTIPLE, true, true);
    else accessBox.select(first.int1, true);
    if (differs[7]) pathBox.setText(MULTIPLE, true, true);
    else pathBox.select(first.int2, true);
    for (Int i = 0; i < 8; i++) {
      overrides[i].setState((first.overrideFlags & OVERRIDE_BITS[i]) != 0, true);
      if (overrideDiffers & OVERRIDE_BITS[i]) overrides[i].setMixed();
    }
    alignTabs[0].select(first.alignX() - 1, true);
    alignTabs[1].select(first.alignY() - 1, true);
    alignTabs[2].select(first.alignZ() - 1, true);
    // Merges the parameters of all selected objects into one row per name and type. The value
    // comes from the last selected object that has the parameter. An object that lacks it does not
    // mark the row as differing; an unequal value does.
    for (Int s = we.selection.count - 1; s >= 0; s--) {
      const ObjectParams &o = we.selection[s]->params;
      for (Int i = o.params.count - 1; i >= 0; i--) {
        const KV::Param &p = o.params[i];
        Int at = FindRowTyped(rows, p);
        if (at >= 0) {
          if (ParamCompare(rows[at].param, p) != 0) rows[at].differs = true;
        } else {
          RowData &r = rows.New();
          r.worldRow = true;
          r.origin = 2;
          r.param = p;
        }
      }
    }
  }
  // In order of name, type and value.
  for (Int i = 1; i < rows.count; i++)
    for (Int j = i; j > 0 && ParamCompare(rows[j - 1].param, rows[j].param) > 0; j--) {
      RowData t = rows[j];
      rows[j] = rows[j - 1];
      rows[j - 1] = t;
    }
  // Controls come after sorting, since a row's index sets its height on screen.
  for (Int i = 0; i < rows.count; i++) {
    Param &row = paramRows.add();
    row.worldRow = rows[i].worldRow;
    row.differs = rows[i].differs;
    row.origin = rows[i].origin;
    row.param = rows[i].param;
    makeRowControls(row, i);
  }
  // The child rows: edited's own, then each base's, an empty row after each object that had some.
  if (edited) {
    // Child rows continue the numbering of the parameter rows after one empty line. With three
    // parameters and two own children, the children take rows 4 and 5, row 6 stays empty and the
    // first base's children start at 7. Without parameters they start at 0.
    Int at = paramRows.count() ? paramRows.count() + 1 : 0;
    ObjectParams *o = edited;
    Int depth = 0;
    ObjectParamsRef hold;
    while (o && depth < 64) {
      // Children of a base are listed as not own, which locks their buttons, because they belong
      // to a resource that other objects may share.
      for (Int i = 0; i < o->subObjects.count; i++) makeChildRow(o->subObjects[i], o == edited, at++);
      if (o->subObjects.count) at++;
      // Holds a reference to the base while o points into it. The new reference is made from
      // o->base before the assignment releases the previous holder, which is the one o belongs to.
      hold = ObjectParamsRef(o->base);
      o = hold.resource();
      depth++;
    }
  }
  region.setContentSize(nullptr);
  // The title.
  Str title;
  if (we.selection.count >= 2) {
    title = Str(u"World Objects (");
    title += we.selection.count;
    title += u")";
  } else if (edited && ((we.selection.count == 1 && edited == &we.selection[0]->params) ||
                        (!we.selection.count && edited == &fileParams))) {
    if (we.selection.count == 1)
      title = u"World Object";
    else
      title = fileName.length() ? Str(u"File Object - ") + RemovePathPrefix(fileName, DataFolder().text()) : Str(u"Temp Object");
  } else if (edited)
    title = u"Child Object";
  setTitle(title);
}

// --- fixed settings ---

template <typename F> void ObjectProperties::forEachTarget(F f) {
  WorldEditor &we = WorldEditorObj;
  if (edited) {
    f(*edited);
    return;
  }
  for (Int i = we.selection.count - 1; i >= 0; i--) f(we.selection[i]->params);
}

// The common end of the setters for fixed settings. Selected objects are notified even when a
// child was edited, as the child is part of them. The changed flag concerns the file object, so it
// is set just when nothing is selected.
void ObjectProperties::afterFixedChange() {
  WorldEditor &we = WorldEditorObj;
  for (Int i = 0; i < we.selection.count; i++) we.selection[i]->changed(false);
  rebuild();
  if (!we.selection.count) changed = true;
}

// Writes the flag directly, unlike the other setters, which go through methods of ObjectParams, so
// updateBase has to be called here for each target once the bit has changed.
void ObjectProperties::setOverride(Int box, Bool on) {
  if (box < 0 || box >= 8) return;
  beginEdit();
  Byte bit = OVERRIDE_BITS[box];
  forEachTarget([&](ObjectParams &p) {
    if (on) p.overrideFlags |= bit;
    else p.overrideFlags &= Byte(~bit);
    p.updateBase();
  });
  afterFixedChange();
}

void ObjectProperties::setTypeName(const Str &type) {
  beginEdit();
  forEachTarget([&](ObjectParams &p) { p.setType(true, type); });
  afterFixedChange();
}

void ObjectProperties::setScaleText(const Str &text) {
  Flt v = ParseFlt(text.text());
  // Written as a negated comparison so that NaN is refused along with zero and negative numbers. A
  // refused text changes nothing and causes no rebuild.
  if (!(v > 0)) return;
  beginEdit();
  forEachTarget([&](ObjectParams &p) { p.setScale(true, v); });
  afterFixedChange();
}

void ObjectProperties::setAccess(Int mode) {
  // A negative index means that no entry is selected, so there is no mode to store.
  if (mode < 0) return;
  beginEdit();
  forEachTarget([&](ObjectParams &p) { p.setInt1(true, mode); });
  afterFixedChange();
}

void ObjectProperties::setPathMode(Int mode) {
  if (mode < 0) return;
  beginEdit();
  forEachTarget([&](ObjectParams &p) { p.setInt2(true, mode); });
  afterFixedChange();
}

// Takes tab numbers and stores them one higher, the reverse of what rebuild does. Tabs -1, 0, 2
// are stored as 0, 1, 3, where 0 stands for no selected tab.
void ObjectProperties::setAlign(Int x, Int y, Int z) {
  beginEdit();
  forEachTarget([&](ObjectParams &p) { p.setAlign(true, x + 1, y + 1, z + 1); });
  afterFixedChange();
}

void ObjectProperties::setBase(const ObjectParamsRef &base) {
  ObjectParamsRef keep = base; // the caller's reference may live in a target
  beginEdit();
  forEachTarget([&](ObjectParams &p) { p.setBase(keep); });
  afterFixedChange();
}

void ObjectProperties::setMesh(const MeshRef &mesh) {
  // The argument may refer to a field of one of the targets, so a copy keeps the mesh held and
  // unchanged while the loop overwrites them.
  MeshRef keep = mesh;
  beginEdit();
  forEachTarget([&](ObjectParams &p) { p.setMesh(true, keep); });
  afterFixedChange();
}

void ObjectProperties::setPhys(const PhysBodyRef &phys) {
  PhysBodyRef keep = phys;
  beginEdit();
  forEachTarget([&](ObjectParams &p) { p.setPhys(true, keep); });
  afterFixedChange();
}

void ObjectProperties::setMaterial(const MaterialRef &material) {
  MaterialRef keep = material;
  beginEdit();
  forEachTarget([&](ObjectParams &p) { p.setMaterial(true, keep); });
  afterFixedChange();
}

// --- parameter rows ---

void ObjectProperties::Param::GuiColor::draw(const GuiContext &c) {
  if (hidden) return;
  const Param &row = *static_cast<const Param *>(user);
  Rectangle r = rect + c.offset;
  SetClipRect(&c.clip);
  // Prefers the picker's value over the stored parameter, so the swatch follows the picker and
  // shows its white start value when the selected objects differ.
  Vec4 rgba = row.picker ? row.picker->rgba : row.param.asColor().toVec4();
  r.draw(Color::fromVec4(rgba), true);
  r.draw(Color(0, 0, 0, 128), false);
  SetClipRect(nullptr);
}

// A press opens the picker, provided the object has the parameter itself; an inherited colour is
// displayed but cannot be changed until it is overridden.
void ObjectProperties::Param::GuiColor::update(const GuiContext &) {
  Param &row = *static_cast<Param *>(user);
  if (Gui.mouseFocus == this && (Mouse.buttons[0] & BUTTON_PUSHED) && (row.origin & 2) && row.picker) row.picker->activate();
}

// Creates the controls of row i inside the region, 0.042 high each. The columns are: override or
// remove up to 0.05, type to 0.29, name to 0.48, value to 0.758 and clear to 0.8. The callbacks
// hold the address of row, so the row must not move in memory while its controls exist.
void ObjectProperties::makeRowControls(Param &row, Int i) {
  Flt top = -0.042f * i, bottom = -0.042f * (i + 1);
  Ptr u = &row;
  auto place = [&](GuiObj &o, Flt x0, Flt x1) {
    o.setRect(Rectangle(x0, bottom, x1, top));
    region.add(o);
  };
  row.override.create((row.origin & 2) != 0).setDesc(u"Override default value");
  row.override.setCallback([](Ptr p) {
    Param &r = *static_cast<Param *>(p);
    ObjectPropertiesWin.rowOverride(r, r.override.on);
  }, u);
  place(row.override, 0.004f, 0.046f);
  // Override and remove share the left column and exclude each other. Origins 1 and 3 show the
  // override box, where unticking drops the own value; origin 2 shows the remove button.
  row.override.setHidden(!(row.origin & 1));
  row.remove.create(u"R").setDesc(u"Remove this parameter");
  row.remove.setCallback([](Ptr p) { ObjectPropertiesWin.rowRemove(*static_cast<Param *>(p)); }, u);
  place(row.remove, 0, 0.05f);
  row.remove.setHidden(row.origin != 2);
  Flt x = 0.05f;
  row.type.create();
  row.type.setMenu(ObjParamTypeMenu, true);
  row.type.setDesc(u"Parameter Type");
  // Indexed by the parameter type, so the order has to match the PARAM_ constants. An enumeration
  // shows its own name instead of the general word.
  static CChar *const typeNames[9] = {u"Bool", u"Int", u"Real", u"String", u"Enum", u"Vec2", u"Vec", u"Vec4", u"Color"};
  if (row.param.type >= 0 && row.param.type < 9) {
    row.type.selected = row.param.type;
    row.type.face.text = row.param.type == PARAM_ENUM && row.param.enumType ? Str(row.param.enumType->name) : Str(typeNames[row.param.type]);
  }
  row.type.setCallback([](Ptr p) {
    Param &r = *static_cast<Param *>(p);
    ObjectPropertiesWin.rowType(r, r.type.selected, r.type.face.text);
  }, u);
  place(row.type, x, x + 0.24f);
  // The type can be changed for a parameter that no base defines; an override keeps the type it
  // has.
  row.type.setDisabled(row.origin != 2);
  x += 0.24f;
  row.name.create(row.param.name).setDesc(u"Parameter Name");
  row.name.setCallback([](Ptr p) {
    Param &r = *static_cast<Param *>(p);
    ObjectPropertiesWin.rowName(r, r.name.text);
  }, u);
  place(row.name, x, x + 0.19f);
  // For a shared row the name is disabled here too, and a click on it is caught by update, which
  // opens the rename window.
  row.name.setDisabled(!(row.origin == 2 && !row.worldRow));
  x += 0.19f;
  Flt valueEnd = x + 0.278f;
  Bool own = (row.origin & 2) != 0;
  Bool fileButton = own && row.param.type == PARAM_STR;
  Int type = row.param.type;
  if (type == PARAM_BOOL) {
    row.boolValue.create(row.param.asBool()).setDesc(u"Parameter Value");
    if (row.differs) row.boolValue.setMixed();
    row.boolValue.setCallback([](Ptr p) {
      Param &r = *static_cast<Param *>(p);
      ObjectPropertiesWin.rowBool(r, r.boolValue.on);
    }, u);
    place(row.boolValue, x + 0.139f - 0.021f, x + 0.139f + 0.021f);
    row.boolValue.setDisabled(!own);
  } else if (type == PARAM_ENUM) {
    row.enumValue.create().setDesc(u"Parameter Value");
    if (const Enum *e = row.param.enumType) {
      row.enumNames.clear();
      for (Int k = 0; k < e->count(); k++) row.enumNames.add(e->elementName(k));
      // The name pointers are kept in the row, so they live as long as the box that lists them. An
      // empty enumeration passes null, because there is no element 0 to point at.
      row.enumValue.setData(row.enumNames.count ? &row.enumNames[0] : nullptr, row.enumNames.count);
    }
    row.enumValue.setText(row.differs ? Str(MULTIPLE) : row.param.text, true, true);
    row.enumValue.setCallback([](Ptr p) {
      Param &r = *static_cast<Param *>(p);
      ObjectPropertiesWin.rowEnum(r, r.enumValue.face.text);
    }, u);
    place(row.enumValue, x, valueEnd);
    row.enumValue.setDisabled(!own);
  } else if (type == PARAM_COLOR) {
    row.color.create(u).setDesc(u"Parameter Value");
    if (!row.picker) {
      row.picker = new ColorPicker;
      row.picker->create(u"Parameter Color");
      row.picker->hide();
      // The picker is a window of its own on the desktop, not a control in the region, so the
      // region neither clips nor scrolls it.
      if (Gui.activeDesktop) Gui.activeDesktop->add(*row.picker);
      row.picker->setCallback([](Ptr p) {
        Param &r = *static_cast<Param *>(p);
        ObjectPropertiesWin.rowColor(r, r.picker->rgba);
      }, u);
    }
    row.picker->setRGBA(row.differs ? Vec4(1, 1, 1, 1) : row.param.asColor().toVec4(), true);
    place(row.color, x + 0.139f - 0.021f, x + 0.139f + 0.021f);
  } else {
    Str text = row.differs ? Str(MULTIPLE) : type <= PARAM_VEC4 ? row.param.asText() : Str();
    row.value.create(text).setDesc(u"Parameter Value");
    row.value.setCallback([](Ptr p) {
      Param &r = *static_cast<Param *>(p);
      ObjectPropertiesWin.rowValue(r, r.value.text);
    }, u);
    place(row.value, x, fileButton ? valueEnd - 0.042f : valueEnd);
    row.value.setDisabled(!own);
  }
  if (fileButton) {
    row.file.create(u"...").setDesc(u"Set File Path");
    row.file.setCallback([](Ptr p) {
      ObjectProperties &w = ObjectPropertiesWin;
      // Remembered as an index, because the dialog answers later and a rebuild in between would
      // leave a pointer to a destroyed row.
      w.filePathRow = w.paramRows.indexOf(static_cast<Param *>(p));
      w.dialogs[0].openLoad();
    }, u);
    place(row.file, valueEnd - 0.042f, valueEnd);
  }
  if (own) {
    row.clear.create(u"C").setDesc(u"Clear this value");
    row.clear.setCallback([](Ptr p) { ObjectPropertiesWin.rowClear(*static_cast<Param *>(p)); }, u);
    place(row.clear, valueEnd, valueEnd + 0.042f);
  }
}

// Carries a row change into the parameters. With edited set, its whole list is written again from
// the rows, and old and now play no part. Otherwise old gives the name and type to look for in
// each selected object, and a null now removes the match. Pass rebuildAfter as false while a
// control of the row is in use, since the rebuild would destroy it.
void ObjectProperties::applyParam(Bool rebuildAfter, Bool write, const KV::Param *old, const KV::Param *now, Bool convert) {
  WorldEditor &we = WorldEditorObj;
  KV::Param oldCopy, nowCopy;
  if (old) oldCopy = *old;
  if (now) nowCopy = *now;
  if (write && edited) {
    edited->params.clear();
    for (Int i = 0; i < paramRows.count(); i++)
      if (paramRows.elm(i).origin & 2) edited->params.add(paramRows.elm(i).param);
    edited->sortParams();
  } else if (write && old) {
    for (Int s = we.selection.count - 1; s >= 0; s--) {
      ObjectParams &o = we.selection[s]->params;
      // Runs backwards, so removing element i does not shift any element still to be visited.
      for (Int i = o.params.count - 1; i >= 0; i--) {
        KV::Param &p = o.params[i];
        if (p.type != oldCopy.type || !SameName(p.name, oldCopy.name)) continue;
        if (!now)
          o.params.removeAt(i, true);
        else if (convert)
          p.setType(nowCopy.type, nowCopy.enumType);
        else
          p = nowCopy;
      }
      o.sortParams();
    }
  }
  for (Int i = 0; i < we.selection.count; i++) we.selection[i]->changed(false);
  if (rebuildAfter) rebuild();
  if (!we.selection.count) changed = true;
}

void ObjectProperties::rowRemove(Param &row) {
  // Copied first, because removeElm destroys the row. With edited set, the missing row is what
  // removes the parameter; for a selection, the null new value does.
  KV::Param old = row.param;
  beginEdit();
  paramRows.removeElm(&row, true);
  applyParam(true, true, &old, nullptr);
}

void ObjectProperties::rowClear(Param &row) {
  KV::Param old = row.param;
  beginEdit();
  row.param.clearValue();
  applyParam(true, true, &old, &row.param);
}

// Unticking removes the row that holds the own value, and the rebuild then finds the parameter in
// the base again with origin 1. Ticking adds a second row with origin 2 that starts from the
// inherited value; it is written to the object, and the rebuild merges both into one row with
// origin 3.
void ObjectProperties::rowOverride(Param &row, Bool on) {
  beginEdit();
  if (!on)
    paramRows.removeElm(&row, true);
  else {
    KV::Param copy = row.param;
    Param &own = paramRows.add();
    own.origin = 2;
    own.param = copy;
  }
  applyParam(true, true, nullptr, nullptr);
}

// Finds an enumeration by name, or makes an empty one under that name. Returns null for an empty
// text and for the general entry "enum", which leaves the parameter without an enumeration.
Enum *ObjectProperties::EnumFor(const Str &text) {
  if (!text.length() || SameName(text, u"enum")) return nullptr;
  AnsiStr name(text);
  Enum *found = nullptr;
  EnumStore.lock();
  for (Int i = EnumStore.elms() - 1; i >= 0 && !found; i--)
    if (CompareText(EnumStore.data(i).name, name.text(), false) == 0) found = &EnumStore.data(i);
  EnumStore.unlock();
  if (found) return found;
  Str tempName = Str(u"World Editor temp enum ");
  tempName += TempEnumCounter++;
  // A new, empty enumeration under a name no file has; the store keeps it for the session.
  EnumStore.lock();
  // The mode belongs to the whole store, so it is changed and put back under the lock, where other
  // users of the store do not meet the temporary setting.
  Int mode = EnumStore.mode;
  EnumStore.mode = RESOURCE_ALL_DUMMY;
  Enum *e = EnumStore.get(tempName, Str(), false);
  EnumStore.mode = mode;
  EnumStore.unlock();
  if (e) {
    // Copies at most ENUM_NAME - 1 characters and fills the rest with zeros, so the name is always
    // terminated. Once it is set, a later call with the same text finds this entry in the search
    // above, if the name was not cut.
    Int n = name.length() < ENUM_NAME - 1 ? name.length() : ENUM_NAME - 1;
    for (Int i = 0; i < ENUM_NAME; i++) e->name[i] = i < n ? name.text()[i] : 0;
  }
  return e;
}

// Rebuilds afterwards, because the kind of value control depends on the type.
void ObjectProperties::rowType(Param &row, Int index, const Str &text) {
  if (index < 0 || index >= PARAM_NUM) return;
  KV::Param old = row.param;
  Enum *e = index == PARAM_ENUM ? EnumFor(text) : nullptr;
  row.param.setType(index, e);
  applyParam(true, true, &old, &row.param, true);
}

// Does not rebuild, so the text field being typed in survives. The row keeps its place on screen
// until the next rebuild sorts it under the new name.
void ObjectProperties::rowName(Param &row, const Str &text) {
  KV::Param old = row.param;
  row.param.name = text;
  applyParam(false, true, &old, &row.param);
}

void ObjectProperties::rowBool(Param &row, Bool on) {
  KV::Param old = row.param;
  row.param.value.b = on ? 1 : 0;
  applyParam(false, true, &old, &row.param);
}

void ObjectProperties::rowValue(Param &row, const Str &text) {
  KV::Param old = row.param;
  KV::Param &p = row.param;
  // Reads the text according to the type of the parameter. Bool, enumeration and colour have their
  // own handlers, so they end in default, which returns before anything is written.
  switch (p.type) {
  case PARAM_INT: p.value.i = ParseInt(text.text()); break;
  case PARAM_REAL: p.value.f = ParseFlt(text.text()); break;
  case PARAM_STR: p.text = text; break;
  case PARAM_VEC2: p.value.v2 = ParseVec2(text.text()); break;
  case PARAM_VEC: p.value.v = ParseVec(text.text()); break;
  case PARAM_VEC4: p.value.v4 = ParseVec4(text.text()); break;
  default: return;
  }
  applyParam(false, true, &old, &row.param);
}

void ObjectProperties::rowEnum(Param &row, const Str &text) {
  KV::Param old = row.param;
  row.param.text = text;
  applyParam(false, true, &old, &row.param);
}

void ObjectProperties::rowColor(Param &row, const Vec4 &rgba) {
  KV::Param old = row.param;
  row.param.value.c = Color::fromVec4(rgba);
  applyParam(false, true, &old, &row.param);
}

void ObjectProperties::addParam() {
  WorldEditor &we = WorldEditorObj;
  if (edited) {
    KV::Param &p = edited->params.New();
    p.setType(PARAM_REAL);
  } else
    for (Int s = 0; s < we.selection.count; s++) {
      ObjectParams &o = we.selection[s]->params;
      Bool has = false;
      // An object that already has an unnamed real gets no second one. The selection shows one row
      // per name and type, so a further one would have no row of its own.
      for (Int i = o.params.count - 1; i >= 0 && !has; i--) has = o.params[i].type == PARAM_REAL && !o.params[i].name.length();
      if (!has) o.params.New().setType(PARAM_REAL);
    }
  for (Int i = 0; i < we.selection.count; i++) we.selection[i]->changed(false);
  rebuild();
  if (!we.selection.count) changed = true;
}

void ObjectProperties::addObject() {
  // With several objects selected there is no single parent for a new child.
  if (!edited) return;
  edited->subObjects.New();
  addParam();
}

// Renames in every selected object the parameters that match both the old name and the type, so
// one of equal name but another type keeps its name. Objects without a match are left alone but
// still notified.
void ObjectProperties::rename(const Str &oldName, Int type, const Str &newName) {
  WorldEditor &we = WorldEditorObj;
  beginEdit();
  for (Int s = 0; s < we.selection.count; s++) {
    ObjectParams &o = we.selection[s]->params;
    for (Int i = 0; i < o.params.count; i++)
      if (o.params[i].type == type && SameName(o.params[i].name, oldName)) o.params[i].name = newName;
  }
  for (Int i = 0; i < we.selection.count; i++) we.selection[i]->changed(false);
  rebuild();
  if (!we.selection.count) changed = true;
}

void ObjectProperties::RenameWindow::update(const GuiContext &c) {
  ClosableWindow::update(c);
  // The key counts just while this window is the active one. The old name and type used here were
  // stored by the update of the properties window when it opened this one.
  if (Gui.activeWindow != this || !(Keyboard.keyState[28] & KEY_PUSHED)) return;
  ObjectPropertiesWin.rename(oldName, paramType, text.text);
  hide();
}

// --- child rows ---

static Str ChildCaption(const ObjectParams &child) {
  // The sources are tried in order: a non-empty string parameter "name", then the base file, then
  // the mesh file. A child with both a base and a mesh is therefore captioned by its base, and one
  // with none of them has an empty caption.
  const KV::Param *name = child.findParam(u"name");
  if (name && name->type == PARAM_STR && name->text.length()) return Str(u"Name \"") + name->text + u"\"";
  Str base = FileOf(child.base);
  if (base.length()) return Str(u"Base \"") + base + u"\"";
  Str mesh = FileOf(child.mesh);
  if (mesh.length()) return Str(u"Mesh \"") + mesh + u"\"";
  return Str();
}

// Uses the same height of 0.042 as the parameter rows, so both share one numbering: row 4 spans
// -0.21 to -0.168. The row stores the address of the child, which holds until the array of
// children changes; a rebuild must follow such a change.
void ObjectProperties::makeChildRow(ObjectParams &child, Bool own, Int i) {
  ChildRow &row = childRows.add();
  row.child = &child;
  Flt top = -0.042f * i, bottom = -0.042f * (i + 1);
  row.remove.create(Rectangle(0, bottom, 0.05f, top), u"R").setDesc(u"Remove this object");
  row.edit.create(Rectangle(0.05f, bottom, 0.8f, top), ChildCaption(child)).setDesc(u"Edit this object");
  row.remove.setCallback([](Ptr p) { ObjectPropertiesWin.removeChild(*static_cast<ChildRow *>(p)); }, &row);
  row.edit.setCallback([](Ptr p) { ObjectPropertiesWin.editChild(*static_cast<ChildRow *>(p)); }, &row);
  row.remove.setHidden(!own);
  row.edit.setDisabled(!own);
  region.add(row.remove);
  region.add(row.edit);
}

void ObjectProperties::removeChild(ChildRow &row) {
  if (!edited) return;
  // The child is found by address, so two children with equal contents are not confused. The loop
  // stops after the removal, as row.child no longer points at the removed child.
  for (Int i = 0; i < edited->subObjects.count; i++)
    if (&edited->subObjects[i] == row.child) {
      edited->subObjects.removeAt(i, true);
      break;
    }
  WorldEditor &we = WorldEditorObj;
  for (Int i = 0; i < we.selection.count; i++) we.selection[i]->changed(false);
  rebuild();
  if (!we.selection.count) changed = true;
}

void ObjectProperties::editChild(ChildRow &row) {
  // The pointer is taken out of the row before rebuild, which destroys the row. The window then
  // edits the child like any other parameter set, until refresh returns to the top level.
  edited = row.child;
  rebuild();
}

} // namespace Edit
} // namespace KV
