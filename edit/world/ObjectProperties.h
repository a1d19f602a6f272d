// The object properties window of the World Editor: the parameters of the object file being
// edited, of the one selected world object (or a child of it), or of several selected objects at
// once ("<Multiple Values>" where they differ). Every change is written into the parameters at
// once and the window is rebuilt from them. It also makes a physical body from the shown mesh,
// loads and saves object files, opens the other editors, and previews the shown object.
// Sections: rows, the window, fixed settings, parameter rows, physical body, files, preview.
//
// Threads: the Gui thread only.
#pragma once
#include "edit/EditWidgets.h"
#include "edit/SaveChanges.h"
#include "game/ObjectParams.h"
#include "graphics/Camera.h"
#include "gui/ColorPicker.h"
#include "gui/Desktop.h"
#include "gui/Menu.h"
#include "gui/Region.h"
#include "gui/TextLine.h"
#include "gui/Viewport.h"
#include "gui/WindowIO.h"
#include "misc/Memv.h"

namespace KV {
namespace Edit {

struct Obj;

// The text of the application language among English and five translations (21 Polish, 7 German,
// 25 Russian, 22 Portuguese and 4 Chinese, as the World Editor's windows pass them).
Str LanguageText5(const Str &english, Int l1, const Str &t1, Int l2, const Str &t2, Int l3, const Str &t3, Int l4,
                  const Str &t4, Int l5, const Str &t5);

// The file a reference's resource was loaded from; "" for none or one made in memory.
Str FileOf(const ObjectParamsRef &r);
Str FileOf(const MeshRef &r);
Str FileOf(const PhysBodyRef &r);
Str FileOf(const MaterialRef &r);

struct ObjectProperties : Window {
  // --- rows ---
  struct Param {
    struct GuiColor : GuiCustom {
      void update(const GuiContext &c) override;
      void draw(const GuiContext &c) override;
    };
    Bool worldRow = false, differs = false;
    Byte origin = 0; // bit 0: the base chain has the name; bit 1: the shown parameters hold it
    KV::Param param;
    CheckBox override;
    Button remove, clear, file;
    ComboBox type;
    TextLine name;
    CheckBox boolValue;
    TextLine value;
    ComboBox enumValue;
    GuiColor color;
    ColorPicker *picker = nullptr; // made on first need
    Memc<CChar8 *> enumNames;     // the enumeration box's rows, names inside the enumeration

    ~Param();
  };
  struct ChildRow {
    Button remove, edit;
    ObjectParams *child = nullptr;
  };
  struct RenameWindow : ClosableWindow {
    Str oldName;
    Int paramType = 0;
    TextLine text;
    void update(const GuiContext &c) override;
  };

  Menu menu;
  Button baseButton, meshButton, physButton, materialButton;
  Button clearBase, clearMesh, clearPhys, clearMaterial;
  Text typeText, scaleText, accessText, pathText, alignText;
  TextStyle labelStyle; // the labels' size, to fit their rows
  // type 0x20, scale 0x01, mesh 0x02, physical body 0x10, material 0x04, align 0x08, access 0x40,
  // path 0x80: OVERRIDE_BITS in this order.
  CheckBox overrides[8];
  static const Byte OVERRIDE_BITS[8];
  TextLine baseField, scaleField, meshField, physField, materialField;
  ComboBox baseSelect, typeBox, meshSelect, physSelect, materialSelect, accessBox, pathBox, quickPhys;
  Tabs alignTabs[3];
  Button addParamButton, addObjectButton, previewButton;
  Region region;
  MemvOf<Param> paramRows{32};
  MemvOf<ChildRow> childRows{32};
  ObjectParams fileParams;
  ObjectParams *edited = nullptr;
  Str fileName, pendingLoad;
  Viewport preview;
  CheckBox physPreview;
  Camera previewCamera;
  Int filePathRow = -1;
  WindowIO dialogs[7]; // set file path, object, file object, base, mesh, material, physical body
  RenameWindow renameWin;
  Bool changed = false;
  // The quick-created body waiting for the answer whether to replace its file.
  Window replaceWin;
  Text replaceText;
  Button replaceYes, replaceNo;
  Int pendingPhysShape = -1;
  // The quick-select lists' files by kind (0 object, 1 mesh, 2 physical body, 3 material): each
  // entry's choice loads its file.
  struct QuickEntry {
    Int kind = 0;
    Str path; // relative to the data folder
  };
  struct QuickList {
    MemvOf<QuickEntry> entries{32};
  } quickLists[4];
  void quickSelect(const QuickEntry &entry);

  // What the host's other editors do; unset, the buttons do nothing.
  static void (*OpenInModelEditor)(const ObjectParams &params, Int mode); // mode 0 mesh, 3 physics
  static void (*EditMaterials)(const Memc<MaterialRef> &list);

  ~ObjectProperties() override;
  void create(GuiObj &parent);
  void del() override;
  void hide() override;
  // A left press on one of the four file fields (read only) opens its file dialog; on the name of
  // a row that several objects share, the rename window.
  void update(const GuiContext &c) override;
  void setRect(const Rectangle &r) override;
  Rectangle sizeLimits() const override;

  // --- the window ---
  void refresh(); // the selection changed
  void rebuild();
  void beginEdit();
  Bool showsFile() const { return edited == &fileParams; }
  // The object shown (one selected, not a child), else null.
  Obj *shownObject() const;

  // --- fixed settings ---
  // Applied to edited, or to every selected object without it; then the objects are told, the
  // window rebuilt and `changed` set when nothing is selected.
  void setOverride(Int box, Bool on);
  void setTypeName(const Str &type);
  void setScaleText(const Str &text);
  void setAccess(Int mode);
  void setPathMode(Int mode);
  void setAlign(Int x, Int y, Int z); // tab indexes, -1 none
  void setBase(const ObjectParamsRef &base);
  void setMesh(const MeshRef &mesh);
  void setPhys(const PhysBodyRef &phys);
  void setMaterial(const MaterialRef &material);

  // --- parameter rows ---
  void applyParam(Bool rebuild, Bool write, const KV::Param *old, const KV::Param *now, Bool convert = false);
  void rowRemove(Param &row);
  void rowClear(Param &row);
  void rowOverride(Param &row, Bool on);
  void rowType(Param &row, Int index, const Str &text);
  void rowName(Param &row, const Str &text);
  void rowBool(Param &row, Bool on);
  void rowValue(Param &row, const Str &text);
  void rowEnum(Param &row, const Str &text);
  void rowColor(Param &row, const Vec4 &rgba);
  void addParam();
  void addObject();
  void removeChild(ChildRow &row);
  void editChild(ChildRow &row);
  void rename(const Str &oldName, Int type, const Str &newName);
  // The enumeration of a type box's text: none for "" or "Enum", a loaded one by name, else a
  // new temporary one "World Editor temp enum N" carrying that name.
  static Enum *EnumFor(const Str &text);

  // --- physical body ---
  void quickCreatePhys(Int shape);
  void createPhys(Int shape); // after the question, or at once without a file there
  static Str PhysFileFor(const MeshRef &mesh);

  // --- files ---
  Bool usesAsBase(const ObjectParams &params, const Str &name) const;
  static ObjectParams SavedForm(const ObjectParams &params);
  Bool writeFile(const ObjectParams &params, const Str &name);
  Bool saveFile(const Str &name);
  void saveEditedAs(const Str &name);
  Bool saveUnsaved(const Str &name);
  void collectUnsaved(Memc<SaveChanges::Elm> &list);
  void saveCommand();
  void loadCommand();
  void overwriteCommand();
  void newObject(Bool ask);
  void loadObject(const Str &name, Bool ask);
  void resetObject();
  void editBase();
  void editMesh(Int mode);
  void editMaterial();
  void setFilePath(const Str &path);
  void fillQuickSelect(CChar8 *ext);
  Bool drop(const Str &path); // a file dropped over the window

  // --- preview ---
  void togglePreview();
  void drawPreview();
  static Matrix PreviewMatrix(const Mesh *mesh); // the box onto a size of 1, centred

 private:
  Bool built = false;
  void makeRowControls(Param &row, Int index);
  void makeChildRow(ObjectParams &child, Bool own, Int rowIndex);
  template <typename F> void forEachTarget(F f);
  void afterFixedChange();
};
extern ObjectProperties ObjectPropertiesWin;

} // namespace Edit
} // namespace KV
