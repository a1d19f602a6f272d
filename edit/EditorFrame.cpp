// The editor frame: globals, the switch between editors, the environment of asset previews, the
// title, the top rows' layout and the drop order.
#include "edit/EditorFrame.h"
#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "graphics/RenderState.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "mesh/Clouds.h"
#include "mesh/Sky.h"
#include "mesh/Water.h"
#include "misc/App.h"
#include "misc/FileSystem.h"
#include "misc/System.h"
#include "misc/Text.h"
#include "platform/Window.h"

namespace KV {
namespace Edit {

// Holds which editor is active and brings the rest of the frame in line with it. A switch goes
// through SetActiveEditor, which stores the kind, applies it to the menu, environment, hooks and
// keyboard, then refreshes the title and the tabs. The title is rebuilt from ActiveEditor and
// EditorDocs, so both must be current before UpdateEditorTitle runs. Dropped files are offered to
// the side windows and the active editor first, and are opened by extension only if none takes
// them.
Int ActiveEditor = EDITOR_NONE;
MainMenuClass MainMenu;
ModeTabsClass ModeTabs;
ComboBox MainMenuCombo;
ExtraEditor *ExtraEditorTxds = nullptr, *ExtraEditorGstl = nullptr;
EditorHooks Editors[EDITOR_KINDS];
FrameHooks FrameCalls;
EditorDocuments EditorDocs;

// --- switching ---

Int GetActiveEditor() { return ActiveEditor; }

// ActiveEditor is stored before the other steps because EditorTitle reads it. Choosing the current
// kind again does nothing.
void SetActiveEditor(Int kind) {
  if (kind == ActiveEditor) return;
  ActiveEditor = kind;
  ApplyActiveEditor(kind);
  UpdateEditorTitle();
  ModeTabs.select(kind, true);
}

// Does not touch ActiveEditor or compare with it. As that starts as EDITOR_NONE,
// SetActiveEditor(EDITOR_NONE) returns early at start, while a direct call here still sets the
// state.
void ApplyActiveEditor(Int kind) {
  MainMenu.setHidden(kind == EDITOR_NONE || kind == EDITOR_DATA_BROWSER);
  MainMenu.setDisabled(kind == EDITOR_NONE);
  // Done before the setActive hooks, so whatever environment an editor sets up when switched on is
  // not wiped.
  if (kind == EDITOR_DATA_BROWSER || kind == EDITOR_MODEL) ResetEditorEnvironment();
  if (FrameCalls.hideConnectWindow) FrameCalls.hideConnectWindow();
  // Hooks run in index order, not off before on: going from code (4) to model (1), the model
  // editor is switched on before the code editor is switched off. EDITOR_NONE matches no index, so
  // all are switched off.
  for (Int k = 0; k < EDITOR_KINDS; k++)
    if (Editors[k].setActive) Editors[k].setActive(k == kind);
  if (kind == EDITOR_CODE)
    App.flags &= ~UInt(APP_ALT_ENTER_TOGGLES_FULL);
  else
    App.flags |= APP_ALT_ENTER_TOGGLES_FULL;
  Keyboard.exclusive(!(kind == EDITOR_DATA_BROWSER || kind == EDITOR_CODE));
}

void ResetEditorEnvironment() {
  Sun.setImage(nullptr);
  Sun.draw = false;
  Clouds.layered.configure(0, ImageRef());
  for (CloudLayer &l : Clouds.layered.layer) l.image.clear();
  Clouds.volumetric.set(ImageRef(), ImageRef());
  Water.planeOn = false;
  Sky.useAtmosphere();
  Sky.setHorizonColor(Vec4(0.4f, 0.48f, 0.64f, 1.0f));
  Sky.setSkyColor(Vec4(0.27f, 0.34f, 0.49f, 0.9f));
  Sky.setStartFraction(0.9f);
}

// --- title ---

// A path with a leading data folder removed, '/' and '\\' alike.
static Str DataRelative(const Str &path) {
  // Without a data folder there is no prefix to remove, and the path is shown whole.
  Str data = DataFolder();
  if (!data.length()) return path;
  return RemovePathPrefix(path, data.text());
}

// The project shows just its last folder and file name: "Work/Game/app.kxproj" gives
// "Game\app.kxproj". The source path is shown whole, with the modified star inside the quotes.
Str CodeEditorTitleState::titleText() const {
  Str t;
  if (projectPath.length()) {
    t += u" - Project: \"";
    t += PathFileName(PathFolder(projectPath));
    t += u'\\';
    t += PathFileName(projectPath);
    t += u'"';
  }
  if (sourceOpen && sourcePath.length()) {
    t += u" - File: \"";
    t += sourcePath;
    if (modified) t += u'*';
    t += u'"';
    if (readOnly) t += u" (Read Only)";
  }
  return t;
}

// The data browser and EDITOR_NONE add nothing, leaving the bare application name.
Str EditorTitle() {
  Str t = App.name();
  switch (ActiveEditor) {
    case EDITOR_MODEL:
      t += u" - Mesh: ";
      t += DataRelative(EditorDocs.meshPath);
      t += u" (Linked Skeleton: ";
      t += DataRelative(EditorDocs.skeletonPath);
      t += u"), Animation: ";
      t += DataRelative(EditorDocs.animationPath);
      break;
    case EDITOR_WORLD:
      t += u" - World: ";
      t += EditorDocs.worldName.length() ? EditorDocs.worldName : Str(u"Temp");
      break;
    case EDITOR_GUI:
      t += u" - Gui Objects: ";
      t += DataRelative(EditorDocs.guiObjectsPath);
      break;
    case EDITOR_CODE: t += EditorDocs.code.titleText(); break;
    default: break;
  }
  return t;
}

void UpdateEditorTitle() { SetWindowTitle(EditorTitle()); }

// --- the top rows ---

void MainMenuClass::relayout() {
  // Must come first, since the move below measures the bar's rect. With extents 1.6 by 1, the
  // combo box spans x -1.6 to -1.55 and y 0.95 to 1, the tabs run on to x -0.45, and the bar's top
  // lands at y 0.95.
  Menu::relayout();
  Flt w = Display.extent.x, h = Display.extent.y;
  MainMenuCombo.setRect(Rectangle(-w, h - 0.05f, -w + 0.05f, h));
  const Rectangle &combo = MainMenuCombo.rect;
  ModeTabs.place(Rectangle(combo.max.x, combo.max.y - 0.05f, combo.max.x + 1.1f, combo.max.y), 0, true);
  // The bar forms the second row: its top-left corner at the combo box's bottom-left corner.
  move(Vec2(combo.min.x - rect.min.x, combo.min.y - rect.max.y));
}

void ModeTabsClass::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  SetClipRect(&c.clip);
  Rectangle r = rect + c.offset;
  // The strip spans the clip area's width rather than the tabs' own, and is drawn first so that
  // the tabs lie over it.
  DrawRectFilled(Color(204, 204, 204, 255), c.clip.min.x, r.min.y, c.clip.max.x, r.max.y);
  Tabs::draw(c);
}

// --- drops ---

void DropOnEditor(const Str &path) {
  if (FrameCalls.miniBrowserDrop && FrameCalls.miniBrowserDrop(path)) return;
  if (FrameCalls.materialEditorDrop && FrameCalls.materialEditorDrop(path)) return;
  if (ExtraEditorTxds && ExtraEditorTxds->dropOnRow(path)) return;
  if (ExtraEditorGstl && ExtraEditorGstl->dropOnRow(path)) return;
  // The range test comes first because ActiveEditor is -1 when no editor is shown and would index
  // before the array.
  if (ActiveEditor >= 0 && ActiveEditor < EDITOR_KINDS && Editors[ActiveEditor].drop &&
      Editors[ActiveEditor].drop(path))
    return;
  // From here the active editor no longer matters. An unlisted extension, or one whose opener is
  // not installed, is ignored.
  Str ext = PathExtension(path);
  if (EqualText(ext, "mtrl")) {
    if (FrameCalls.openMaterial) FrameCalls.openMaterial(path);
  } else if (EqualText(ext, "txds")) {
    if (ExtraEditorTxds) ExtraEditorTxds->open(path);
  } else if (EqualText(ext, "gstl")) {
    if (ExtraEditorGstl) ExtraEditorGstl->open(path);
  } else if (EqualText(ext, "gobj")) {
    if (FrameCalls.openGuiObjects) FrameCalls.openGuiObjects(path);
  } else if (EqualText(ext, "kx") || EqualText(ext, "kxproj")) {
    if (FrameCalls.openCode) FrameCalls.openCode(path);
  }
}

static void DropHandler(const Str &name) { DropOnEditor(name); }

// The KV:: qualifier is needed: inside Edit the plain name finds this namespace's function, not
// the handler variable.
void InstallEditorDrop() { KV::DropOnEditor = DropHandler; }

} // namespace Edit
} // namespace KV
