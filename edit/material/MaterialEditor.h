// The Material Editor: one material file at a time in a window beside every editor; its values as
// sliders and combo boxes, its six texture slots as images, textures built from dropped images
// (several sources packed into the material's textures), the save that pushes the material into
// the store, and the five hooks through which it reaches the other editors.
// Sections: texture kinds, the links to the other editors, the editor.
//
// Threads: the Gui thread, like every control.
#pragma once
#include "edit/EditWidgets.h"
#include "edit/SaveChanges.h"
#include "graphics/Camera.h"
#include "gui/Desktop.h"
#include "gui/Menu.h"
#include "gui/SlideBar.h"
#include "gui/Viewport.h"
#include "gui/WindowIO.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"

namespace KV {
namespace Edit {

// --- texture kinds ---

enum TextureKind : Int {
  TEXTURE_COLOR = 0,
  TEXTURE_ALPHA = 1,
  TEXTURE_NORMAL = 2,
  TEXTURE_BUMP = 3,
  TEXTURE_SPECULAR = 4,
  TEXTURE_GLOW = 5,
};
// By the name's inner extension ("x.n.png") or its ending ("x_n.png"), case-insensitively.
Int TextureKindByName(const Str &path);

// --- the links to the other editors ---

// What the Material Editor and the material list need of the Model Editor, the World Editor and
// the Data Browser, which stand beside them; a host that builds those editors fills these in.
// Unset, the editor behaves as if that editor had nothing to give.
struct MaterialEditorLinks {
  // Model Editor
  Str (*modelMeshPath)() = nullptr;              // the mesh's file, empty when it has none
  Bool (*modelApplyMaterial)(Material *m) = nullptr; // to the selection; false when refused
  Mesh *(*modelMesh)() = nullptr;                // the edited mesh
  Int (*modelSelectedPart)() = nullptr;          // -1 none
  void (*modelSetChanged)() = nullptr;
  // World Editor
  Int (*worldToolMode)() = nullptr;                          // 0 terrain, 1 objects
  void (*worldSetBrushMaterial)(const MaterialRef &m) = nullptr; // the brush's current slot
  void (*worldBrushMaterials)(MaterialRef &selected, Memc<MaterialRef> &filled) = nullptr;
  void (*worldApplyToObjects)(const MaterialRef &m) = nullptr; // snapshots, overrides, re-creates
  void (*worldObjectMaterials)(MaterialRef &override, Memc<MaterialRef> &parts) = nullptr;
  void (*worldBrushReapply)() = nullptr;
  // The material list's target is the material import window's slot image: it takes m.
  Bool (*worldImportSlotTake)(Ptr target, const MaterialRef &m) = nullptr;
  Ptr worldBrushTarget = nullptr; // the material brush, as the list's target
  // Data Browser
  void (*browserPreviewMaterials)(Memc<MaterialRef> &list) = nullptr;
};
extern MaterialEditorLinks MaterialLinks;

// --- the editor ---

enum MaterialSlot : Int { SLOT_BASE0, SLOT_BASE1, SLOT_DETAIL, SLOT_MACRO, SLOT_REFLECTION, SLOT_LIGHTMAP, SLOT_COUNT };

struct MaterialEditor : ClosableWindow {
  Material own;          // used while no file is open
  MaterialRef current;   // the own material or a stored one
  Mesh previewMeshes[3];
  Flt lightAngle[2] = {0, 0};
  Camera previewCamera;
  Viewport preview;
  Menu menu;
  Tabs tabs;
  Text texts[6];
  GuiImage slots[SLOT_COUNT];
  Button buttons[12]; // [7] compress, [8] power-of-two size, [9] the second window (toggles)
  Text sliderLabels[15];
  SlideBar sliders[15];
  Text texts2[4];
  ComboBox technique;
  ComboBox userNames[2];
  CheckBox cull;
  WindowIO fileDialog;
  TextStyle labelStyle, labelLitStyle;
  ClosableWindow second;
  Viewport secondPreview;
  Bool changed = false;
  Str pendingPath, pendingMaterial; // across the save-changes question
  struct Undo {
    Bool valid = false, changed = false;
    Material material;
  } undoRecord;

  ~MaterialEditor() override;

  Material &mtrl() const { return *current.resource(); }
  Bool isOwn() const { return current.resource() == &own; }

  void open(const Str &path, Bool ask);
  void setMaterial(MaterialRef material, Bool ask);
  void pickNext(const Memc<MaterialRef> &list);
  Bool save(const Str &path);
  void addUnsaved(Memc<SaveChanges::Elm> &list);
  Bool drop(const Str &path);
  void reloadCurrent();

  void toGui();
  void fromGui();
  // The slider positions of the material's values, and the values of positions (the table of
  // sliders and parameters).
  static void SliderPositions(const Material &m, Flt pos[15]);
  static void ValuesFromSliders(Material &m, const Flt pos[15]);

  // The compress and power-of-two toggles.
  Bool compressOption() const { return buttons[7].on; }
  Bool pow2Option() const { return buttons[8].on; }
  // The slot whose image is at or above obj; -1 none.
  Int slotAt(const GuiObj *obj) const;
  Bool containsObj(const GuiObj *obj) const;

  void hide() override;
  void update(const GuiContext &c) override;

  virtual void prepareDialog() {}
  virtual void applyToEditor() {}
  virtual void pickFromEditor() {}
  virtual void rebindOwnMaterial() {}
  virtual void materialChanged() {}

  void del() override;
};

struct MaterialEditor2 : MaterialEditor {
  void prepareDialog() override;
  void applyToEditor() override;
  void pickFromEditor() override;
  void rebindOwnMaterial() override;
  void materialChanged() override;
};
extern MaterialEditor2 MaterialEditorObj;

// The files dropped together with the one being handled; the host fills them from the window's
// drop (the frame offers them one by one) and clears the done flag. Once the editor built its
// textures from the group, the group's further files are taken without a second build.
extern Memc<Str> MaterialDropFiles;
extern Bool MaterialDropDone;

} // namespace Edit
} // namespace KV
