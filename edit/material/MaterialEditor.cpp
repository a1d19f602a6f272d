// The Material Editor: texture kinds by name, the controls and the material both ways, the frame's
// update, drops and the texture builds, opening, showing, saving, and the hooks to the editors.
// Sections: texture kinds, sliders, showing and reading, update, drops, files, hooks.
#include "edit/material/MaterialEditor.h"
#include "edit/EditServices.h"
#include "edit/EditorFrame.h"
#include "graphics/Display.h"
#include "gui/Gui.h"
#include "input/Mouse.h"
#include "misc/App.h"
#include "misc/FileSystem.h"
#include "misc/System.h"
#include "misc/Text.h"

#include <cmath>
#include <string>

namespace KV {
namespace Edit {

// Every link is tested before it is called, so an editor that has not set one simply takes no
// part.
MaterialEditorLinks MaterialLinks;
MaterialEditor2 MaterialEditorObj;
// The files dropped together. drop is called for one path at a time and uses this list to find the
// others that belong with it.
Memc<Str> MaterialDropFiles;
// Set by the first file of a group, which imports the whole group; the rest are then skipped. drop
// only ever sets it, so it has to be false again before another group can be imported.
Bool MaterialDropDone = false;

// --- texture kinds ---

static Bool OneOf(const Str &e, std::initializer_list<CChar8 *> names) {
  for (CChar8 *n : names)
    if (EqualText(e, n)) return true;
  return false;
}
static Bool EndsWithAny(const Str &n, std::initializer_list<CChar8 *> endings) {
  for (CChar8 *end : endings) {
    Int len = 0;
    while (end[len]) len++;
    // The length is compared first, because for a name shorter than the ending the start pointer
    // would lie before the text.
    if (n.length() >= len && EqualText(Str(n.text() + n.length() - len), end)) return true;
  }
  return false;
}

// The kind is marked in one of two ways: by an inner extension, as in "rock.nrm.png", or by an
// ending, as in "rock_n.png". The outer extension is cut off first, leaving "rock.nrm" with inner
// extension "nrm", or "rock_n" with none; both give TEXTURE_NORMAL.
Int TextureKindByName(const Str &path) {
  Str n = PathWithoutExt(path);
  Str e;
  Int dot = -1;
  for (Int i = n.length() - 1; i >= 0; i--) {
    Char c = n.text()[i];
    if (c == u'.') {
      dot = i;
      break;
    }
    // The search ends at the folder separator, so a dot in a folder name is not taken for an inner
    // extension: "my.maps/rock.png" has none.
    if (c == u'/' || c == u'\\') break;
  }
  if (dot >= 0) e = Str(n.text() + dot + 1);
  if (OneOf(e, {"n", "nr", "nrm", "norm"}) || EndsWithAny(n, {"_n", "_norm", "_normal", "_nrm"})) return TEXTURE_NORMAL;
  if (OneOf(e, {"b", "bm", "bmp", "bump", "h", "hm", "hmp", "height"}) ||
      EndsWithAny(n, {"_b", "_bump", "_h", "_height", "_heightmap", "_hmp"}))
    return TEXTURE_BUMP;
  // Specular maps are also named by the word's first four letters.
  static const std::string shortSpecular = std::string("specular").substr(0, 4), shortEnding = "_" + shortSpecular;
  if (OneOf(e, {"s", "sp", "spc", shortSpecular.c_str()}) || EndsWithAny(n, {"_s", shortEnding.c_str(), "_specular", "_spc"}))
    return TEXTURE_SPECULAR;
  if (OneOf(e, {"g", "gl", "glw", "glow", "e", "em", "emi", "emiss"}) ||
      EndsWithAny(n, {"_g", "_glow", "_e", "_emi", "_emissive"}))
    return TEXTURE_GLOW;
  if (OneOf(e, {"a", "al", "alp", "alpha"}) || EndsWithAny(n, {"_a", "_alpha"})) return TEXTURE_ALPHA;
  // A name without a known mark counts as colour, so an ordinary image can be dropped without
  // renaming it.
  return TEXTURE_COLOR;
}

// --- sliders ---

// The sixteen values as one array, in the file's order.
static Flt *Values(Material &m) { return &m.color.x; }
// Indexing runs on past color, so both overloads hold only while the sixteen floats follow one
// another in Material without gaps.
static const Flt *Values(const Material &m) { return &m.color.x; }

// Fifteen sliders show sixteen values. Value 12 has no slider, so from there on the slider index
// is one lower than the value index: value 13 is slider 12 and value 15 is slider 14.
void MaterialEditor::SliderPositions(const Material &m, Flt pos[15]) {
  const Flt *v = Values(m);
  for (Int i = 0; i <= 10; i++) pos[i] = v[i];
  // 11.111111 is 1 / 0.09, so a value of 0.045 puts the bar at 0.5 and 0.09 fills it.
  pos[11] = v[11] * 11.111111f;
  // This undoes the square in ValuesFromSliders: 16 has root 4, and (4 - 1) / 6 is 0.5. The Max
  // keeps a negative value away from the root. A value below 1 gives a negative position, which
  // SetBarPos raises to 0.
  pos[12] = (std::sqrt(Max(0.0f, v[13])) - 1) / 6;
  pos[13] = v[14];
  pos[14] = v[15];
}

// The inverse of SliderPositions; the two must be changed together. Value 12 is left as it is.
void MaterialEditor::ValuesFromSliders(Material &m, const Flt pos[15]) {
  Flt *v = Values(m);
  for (Int i = 0; i <= 10; i++) v[i] = pos[i];
  v[11] = pos[11] * 0.09f;
  // The bar covers 1 to 49 with finer steps at the low end: position 0 gives 1, 0.5 gives 16 and 1
  // gives 49.
  Flt d = 6 * pos[12] + 1;
  v[13] = d * d;
  v[14] = pos[13];
  v[15] = pos[14];
}

// A slide bar's position runs from 0 to 1.
static Flt BarPos(const SlideBar &s) { return s.offset(); }
// Positions outside the bar are held at its ends, so a colour component of 2 shows as a full bar,
// and fromGui then stores what the bar shows.
static void SetBarPos(SlideBar &s, Flt p) { s.setOffset(Max(0.0f, Min(1.0f, p)), true, true); }

// --- showing and reading ---

static Str DataRelativeName(const Str &path) {
  Str data = DataFolder();
  return data.length() ? RemovePathPrefix(path, data.text()) : path;
}

// An empty result stands for a material without a file. The title, the reload and the save
// dialog's folder all rely on that.
static Str MaterialFileName(const Material *m) {
  CChar *n = m ? MaterialStore.fileName(m) : nullptr;
  return n ? Str(n) : Str();
}

// Copies the material into the controls. It must run after current changes, because update reads
// the controls back in every frame the window is shown and would otherwise put the old values into
// the new material.
void MaterialEditor::toGui() {
  Material &m = mtrl();
  setTitle(LanguageText3(u"Material - ", LANG_POLISH, u"Materia\u0142 - ", -1, Str(), -1, Str()) +
           (isOwn() ? Str() : DataRelativeName(MaterialFileName(&m))));
  technique.select(m.technique, true);
  cull.setState(m.cull != 0, true);
  Flt pos[15];
  SliderPositions(m, pos);
  for (Int i = 0; i < 15; i++) SetBarPos(sliders[i], pos[i]);
  userNames[0].setText(Str(m.userShaderName.text()), true, true);
  userNames[1].setText(Str(m.userTypeName.text()), true, true);
  // The order has to match the SLOT_ constants and the table in SlotRef, since slots, labels and
  // tips are all reached by the same index.
  const ImageRef *maps[SLOT_COUNT] = {&m.base0, &m.base1, &m.detailMap, &m.macroMap, &m.reflectionMap, &m.lightMap};
  for (Int i = 0; i < SLOT_COUNT; i++) slots[i].setImage(*maps[i]);
}

static AnsiStr ToAnsi(const Str &s) {
  AnsiStr a;
  // Characters up to 255 keep their code and higher ones become a question mark; U+0142, for
  // instance, is 322 and does not fit.
  for (Int i = 0; i < s.length(); i++) a += Char8(s.text()[i] < 256 ? s.text()[i] : '?');
  return a;
}

void MaterialEditor::fromGui() {
  Material &m = mtrl();
  // With nothing chosen the selection is negative, and the material keeps the technique it has.
  if (technique.selected >= 0 && technique.selected < MTECH_NUM) m.technique = MaterialTechnique(technique.selected);
  m.cull = cull.on ? 1 : 0;
  Flt pos[15];
  for (Int i = 0; i < 15; i++) pos[i] = BarPos(sliders[i]);
  Flt keep12 = Values(m)[12]; // parameter 12 has no slider
  ValuesFromSliders(m, pos);
  Values(m)[12] = keep12;
  m.userShaderName = ToAnsi(userNames[0].face.text);
  m.userTypeName = ToAnsi(userNames[1].face.text);
  // The derived state is worked out last, from the values and names just stored.
  m.refreshDerived();
}

// --- update ---

Int MaterialEditor::slotAt(const GuiObj *obj) const {
  // The walk goes up through the parents, so a hit on something inside a slot still counts as that
  // slot. A null object gives -1.
  for (const GuiObj *o = obj; o; o = o->parent)
    for (Int i = 0; i < SLOT_COUNT; i++)
      if (o == &slots[i]) return i;
  return -1;
}

Bool MaterialEditor::containsObj(const GuiObj *obj) const {
  // The second window is tested separately because it is a window of its own; a drop on it belongs
  // to this editor too.
  return obj && (contains(obj) || second.contains(obj));
}

// The result is a reference into the material itself, so get and clear on it take effect at once.
// The slot must be valid; callers first rule out -1 from slotAt.
static ImageRef &SlotRef(Material &m, Int slot) {
  ImageRef *maps[SLOT_COUNT] = {&m.base0, &m.base1, &m.detailMap, &m.macroMap, &m.reflectionMap, &m.lightMap};
  return *maps[slot];
}

// Each label ends with an opening quote and each tip begins with the closing one, so update can
// put the image's name between them. An empty slot shows empty quotes.
static CChar *const SlotLabels[SLOT_COUNT] = {u"Base0: \"", u"Base1: \"", u"Detail: \"", u"Macro: \"", u"Reflection: \"", u"LightMap: \""};
static CChar *const SlotTips[SLOT_COUNT] = {
    u"\"\nPress RMB to remove\n\nBase0 contains data packed in following order:\nRGB, Alpha/Bump",
    u"\"\nPress RMB to remove\n\nBase1 contains data packed in following order:\nSpecular, NormalY, Alpha/Glow, NormalX",
    u"\"\nPress RMB to remove\n\nThis slot accepts:\n-1 Channel Monochrome Color\n-Bump Map or Normal Map",
    u"\"\nPress RMB to remove\n\nThis slot accepts:\n-3 Channel RGB Color",
    u"\"\nPress RMB to remove\n\nThis slot accepts:\n-3 Channel RGB Color (Cube Format)\n\nIt can be:\n\n1 square image\n\n"
    u"1 image wich has 6 images in 1 row in following order:\nLeft, Forward, Right, Back, Down, Up\n\n6 images with "
    u"following file names:\n*.left.*, *.forward.*, *.right.*, *.back.*, *.down.*, *.up.*\n\n6 images with following "
    u"file names:\n*.l.*, *.f.*, *.r.*, *.b.*, *.d.*, *.u.*",
    u"\"\nPress RMB to remove\n\nThis slot accepts:\n-3 Channel RGB Color",
};

void MaterialEditor::hide() {
  ClosableWindow::hide();
  second.hide();
}

void MaterialEditor::update(const GuiContext &c) {
  ClosableWindow::update(c);
  GuiObj *focus = Gui.mouseFocus;
  // Both previews share one camera and one light, so turning either turns both.
  if (focus && (focus == &preview || focus == &secondPreview)) {
    // The wheel zooms between 0.45 and 0.9, the left button turns about the ball.
    Camera &cam = previewCamera;
    // At distance 0.5, a wheel value of 2 asks for 0.4 and is held at 0.45.
    if (Mouse.wheel) cam.dist = Max(0.45f, Min(0.9f, cam.dist - Mouse.wheel * 0.05f));
    if (Mouse.buttons[0] & BUTTON_ON) {
      cam.yaw -= Mouse.delta.x;
      cam.pitch += Mouse.delta.y;
    }
    cam.rebuildMatrix();
    // The right button moves the light instead of the camera.
    if (Mouse.buttons[1] & BUTTON_ON) {
      lightAngle[0] -= Mouse.delta.x;
      lightAngle[1] += Mouse.delta.y;
    }
  }
  Material &m = mtrl();
  if (Gui.activeWindow == this && (Mouse.buttons[1] & BUTTON_PUSHED)) {
    Int s = slotAt(Gui.mouseOver);
    // An empty slot is skipped, so a right click there neither replaces the undo record nor marks
    // the material as changed.
    if (s >= 0 && SlotRef(m, s)) {
      // The record is filled before the map is cleared, and it also keeps the earlier changed
      // flag, so both can be brought back together.
      undoRecord.valid = true;
      undoRecord.changed = changed;
      undoRecord.material = m;
      SlotRef(m, s).clear();
      slots[s].setImage(ImageRef());
      m.refreshDerived();
      materialChanged();
      changed = true;
    }
  }
  // The controls are read back only while the window is shown; a hidden window leaves the material
  // alone.
  if (!hidden) {
    for (Int i = 0; i < 15; i++) sliderLabels[i].style = sliders[i].contains(focus) ? &labelLitStyle : &labelStyle;
    fromGui();
    Int s = slotAt(focus);
    if (s >= 0) {
      CChar *name = SlotRef(m, s) ? ImageStore.fileName(SlotRef(m, s).resource()) : nullptr;
      slots[s].setDesc(Str(SlotLabels[s]) + (name ? Str(name) : Str()) + SlotTips[s]);
    }
  }
  buttons[9].on = !second.hidden;
  // Base0 is shown blended only when the material uses alpha and has no second base map.
  slots[SLOT_BASE0].blend = (m.usesAlpha() && !m.base1) ? 1 : 0;
}

// --- drops ---

// The files taking part in a drop of path: the drop's list when it holds path, else path alone.
static Bool InDropGroup(const Str &path) {
  for (Int i = 0; i < MaterialDropFiles.count; i++)
    if (EqualPath(MaterialDropFiles[i], path)) return true;
  return false;
}
static void DropGroup(const Str &path, Memc<Str> &files) {
  files.clear();
  if (InDropGroup(path))
    for (Int i = 0; i < MaterialDropFiles.count; i++) files.New() = MaterialDropFiles[i];
  else
    files.New() = path;
}

Bool MaterialEditor::drop(const Str &path) {
  GuiObj *over = Gui.mouseOver;
  // False means the drop is not for this editor. From here on the result is true, even for a file
  // kind it cannot use.
  if (!containsObj(over)) return false;
  Str ext = PathExtension(path);
  if (EqualText(ext, "mtrl")) {
    open(path, true);
    return true;
  }
  if (FileKindByExt(ext) != FILE_KIND_IMAGE) return true;
  Material &m = mtrl();
  Int slot = slotAt(over);
  const Bool cmp = compressOption(), p2 = pow2Option();
  // A gfx image is put in the slot as it is, without an import. Outside a slot there is nowhere to
  // put it, and the material's maps stay as they are.
  if (EqualText(ext, "gfx")) {
    if (slot >= 0) {
      SlotRef(m, slot).get(path);
      // The colour is replaced only when its largest component is at most 0.0002: (0, 0.0001, 0)
      // becomes white, while (0, 0.01, 0) is kept.
      if (slot == SLOT_LIGHTMAP && Max(m.lightMapColor.x, Max(m.lightMapColor.y, m.lightMapColor.z)) <= 0.0002f)
        m.lightMapColor = Vec(1, 1, 1);
      m.refreshDerived();
    }
  } else {
    if (InDropGroup(path)) {
      // The first call has already imported the whole group, so the remaining files only report
      // that they were handled. A file outside the list skips this and is imported alone.
      if (MaterialDropDone) return true;
      MaterialDropDone = true;
    }
    Memc<Str> files;
    DropGroup(path, files);
    Str folder = PathFolder(path);
    if (slot == SLOT_DETAIL) {
      // Indexed by texture kind. If two files have the same kind the later one wins, and a kind
      // that was not dropped is passed on as an empty path.
      Str kinds[6];
      for (Int i = 0; i < files.count; i++)
        if (!EqualText(PathExtension(files[i]), "gfx")) kinds[TextureKindByName(files[i])] = files[i];
      m.importDetail(kinds[TEXTURE_COLOR], kinds[TEXTURE_BUMP], kinds[TEXTURE_NORMAL], folder, cmp, p2);
    } else if (slot == SLOT_MACRO) {
      m.importMacro(path, folder, cmp, p2);
    } else if (slot == SLOT_REFLECTION) {
      // Faces by the one-letter inner ending: right, left, up, down, forward, back.
      static CChar8 *const letters[6] = {"r", "l", "u", "d", "f", "b"};
      Str faces[6];
      Int found = 0;
      for (Int i = 0; i < files.count; i++) {
        if (EqualText(PathExtension(files[i]), "gfx")) continue;
        // For "sky.r.png" the inner ending is "r", the right face. The first file for a face is
        // kept and counted once, so found reaches 6 only when all six faces are there.
        Str inner = PathExtension(PathWithoutExt(files[i]));
        for (Int f = 0; f < 6; f++)
          if (EqualText(inner, letters[f]) && !faces[f].length()) faces[f] = files[i], found++;
      }
      if (found == 6) m.importReflectionFaces(faces, folder, cmp);
      else m.importReflection(path, folder, cmp, p2);
    } else if (slot == SLOT_LIGHTMAP) {
      m.importLightMap(path, folder, cmp, p2);
    } else {
      // Reached for both base slots and for a drop beside the slots, since slotAt then gives -1.
      // The base maps are packed together from one set of files, whichever base slot was hit.
      Str kinds[6];
      for (Int i = 0; i < files.count; i++)
        if (!EqualText(PathExtension(files[i]), "gfx")) kinds[TextureKindByName(files[i])] = files[i];
      const Str &colour = kinds[TEXTURE_COLOR];
      // The base import starts from a colour image; a bump or normal map dropped without one
      // imports nothing here.
      if (colour.length()) {
        m.importBase(colour, kinds[TEXTURE_ALPHA], kinds[TEXTURE_BUMP], kinds[TEXTURE_NORMAL], kinds[TEXTURE_SPECULAR],
                     kinds[TEXTURE_GLOW], PathFolder(colour), cmp, p2);
      }
    }
  }
  toGui();
  activate();
  materialChanged();
  changed = true;
  return true;
}

// --- files ---

void MaterialEditor::reloadCurrent() {
  Material &m = mtrl();
  // Loading the file again throws away unsaved edits, which would otherwise stay in the stored
  // material for its other users. The editor's own material has no file and is skipped.
  Str name = isOwn() ? Str() : MaterialFileName(&m);
  if (name.length()) m.load(name);
}

static void OpenPending(Bool proceed, Ptr) {
  // The question has been answered, so open runs again without asking. The path waited in
  // pendingPath because the answer arrives after the first call has returned.
  if (proceed) MaterialEditorObj.open(MaterialEditorObj.pendingPath, false);
}

void MaterialEditor::open(const Str &path, Bool ask) {
  if (ask && changed) {
    Memc<SaveChanges::Elm> list;
    addUnsaved(list);
    pendingPath = path;
    SaveChangesWin.ask(list, OpenPending, this);
    return;
  }
  // Changes still present here are being abandoned: either the caller did not ask, or the user
  // went on without saving.
  if (changed) reloadCurrent();
  Str p = DataFullPath(path);
  if (IsFullPath(p)) fileDialog.setPaths(PathFolder(p), Str());
  fileDialog.nameLine.setText(PathWithoutExt(PathFileName(p)), true);
  // Three cases: a material already in the store is read again from its file, one not yet there is
  // fetched by the store, and if that fails the editor's own material loads the path.
  if (Material *stored = MaterialStore.find(p, Str(), true)) {
    stored->load(p);
    current = MaterialRef::Of(stored);
    // current takes its own reference before the store's is given back, so the material is held
    // throughout.
    MaterialStore.release(stored);
  } else if (Material *loaded = MaterialStore.get(p, Str(), true)) {
    current = MaterialRef::Of(loaded);
    MaterialStore.release(loaded);
  } else {
    own.load(p);
    current = MaterialRef::Of(&own);
  }
  toGui();
  activate();
  materialChanged();
  changed = false;
}

static void SetPending(Bool proceed, Ptr) {
  if (!proceed) return;
  MaterialEditor &e = MaterialEditorObj;
  // Only the file name was remembered while the question was open, so the material is fetched by
  // name.
  MaterialRef m;
  m.load(e.pendingMaterial);
  e.setMaterial(m, false);
}

void MaterialEditor::setMaterial(MaterialRef material, Bool ask) {
  // Choosing the material already being edited asks nothing and keeps its unsaved changes.
  if (material && material.resource() == current.resource()) {
    activate();
    return;
  }
  if (ask && changed) {
    pendingMaterial = MaterialFileName(material.resource());
    Memc<SaveChanges::Elm> list;
    addUnsaved(list);
    SaveChangesWin.ask(list, SetPending, this);
    return;
  }
  if (changed) reloadCurrent();
  if (material) {
    current = material;
  } else {
    // No material means a blank start with the editor's own one.
    own.reset();
    current = MaterialRef::Of(&own);
  }
  toGui();
  changed = false;
  activate();
}

void MaterialEditor::pickNext(const Memc<MaterialRef> &list) {
  Int at = -1;
  for (Int i = 0; i < list.count; i++)
    if (list[i].resource() == current.resource()) at = i;
  if (!list.count) setMaterial(MaterialRef(), true);
  else setMaterial(list[at >= 0 ? (at + 1) % list.count : 0], true);
}

Bool MaterialEditor::save(const Str &path) {
  Material &m = mtrl();
  if (!m.save(path)) {
    Str title = LanguageText4(u"Error", LANG_POLISH, u"B\u0142\u0105d", LANG_RUSSIAN, u"\u041E\u0448\u0438\u0431\u043A\u0430",
                              LANG_PORTUGUESE, u"Erro", LANG_CHINESE, u"\u9519\u8BEF");
    Str text = LanguageText4(u"Error saving to \"", LANG_POLISH, u"B\u0142\u0105d podczas zapisywania do \"", LANG_GERMAN,
                             u"Error beim speichern in \"", LANG_RUSSIAN,
                             u"\u041E\u0448\u0438\u0431\u043A\u0430 \u0441\u043E\u0445\u0440\u0430\u043D\u0435\u043D\u0438\u044F \u0432 \"",
                             LANG_PORTUGUESE, u"Erro ao gravar em \"");
    Gui.addMsgBox(title, text + path + u"\"");
    return false;
  }
  Material *stored = MaterialStore.getOrExit(path, Str(), true);
  // Saving the own material, or saving under another name, gives a different stored object, which
  // takes over the edited values. When it is the same object there is nothing to copy.
  if (stored != &m) *stored = m;
  // m still refers to the material current held before this line and must not be used afterwards,
  // as that reference may have been its last.
  current = MaterialRef::Of(stored);
  MaterialStore.release(stored);
  MarkFileEdited(path, true);
  if (RebuildEditedFileChooser) RebuildEditedFileChooser("mtrl");
  toGui();
  // This needs the new current: while the own material is still current, rebindOwnMaterial returns
  // without doing anything.
  rebindOwnMaterial();
  materialChanged();
  changed = false;
  return true;
}

static Bool SaveEntry(SaveChanges::Elm &e) {
  // Without a file name the save dialog is opened and the result is false, because nothing has
  // been written yet.
  if (!e.name.length()) {
    MaterialEditorObj.prepareDialog();
    MaterialEditorObj.fileDialog.openSave();
    return false;
  }
  return MaterialEditorObj.save(DataFullPath(e.name));
}

void MaterialEditor::addUnsaved(Memc<SaveChanges::Elm> &list) {
  if (!changed) return;
  SaveChanges::Elm &e = list.New();
  // An empty name marks the own material and sends SaveEntry to the dialog.
  e.name = isOwn() ? Str() : MaterialFileName(current.resource());
  e.user = this;
  e.save = SaveEntry;
  e.text = Str(u"Material - \"") + e.name + u"\"";
}

// current may refer to the member own, so it is cleared while that member still exists.
MaterialEditor::~MaterialEditor() { current.clear(); }

void MaterialEditor::del() {
  current.clear();
  own.reset();
  for (Mesh &m : previewMeshes) m.del();
  second.del();
  fileDialog.del();
  ClosableWindow::del();
  changed = false;
  undoRecord.valid = false;
}

// --- hooks ---

void MaterialEditor2::prepareDialog() {
  // While the model editor is active its mesh's folder comes first, so a material is saved beside
  // its model. Otherwise the current file's folder is used, and an own material leaves the
  // dialog's folder as it was.
  Str mesh = MaterialLinks.modelMeshPath && GetActiveEditor() == EDITOR_MODEL ? MaterialLinks.modelMeshPath() : Str();
  if (mesh.length()) {
    fileDialog.setPaths(PathFolder(DataFullPath(mesh)), Str());
  } else if (!isOwn()) {
    Str name = MaterialFileName(current.resource());
    if (name.length()) fileDialog.setPaths(PathFolder(DataFullPath(name)), Str());
  }
}

void MaterialEditor2::applyToEditor() {
  switch (GetActiveEditor()) {
  case EDITOR_MODEL:
    if (MaterialLinks.modelApplyMaterial) MaterialLinks.modelApplyMaterial(current.resource());
    break;
  case EDITOR_WORLD: {
    Int mode = MaterialLinks.worldToolMode ? MaterialLinks.worldToolMode() : -1;
    if (mode == 0) {
      // The brush accepts only a material that has a file; for the editor's own one the user is
      // asked to save first.
      if (isOwn()) {
        Gui.addMsgBox(LanguageText3(u"Message", LANG_POLISH, u"Informacja", LANG_RUSSIAN,
                                    u"\u0421\u043E\u043E\u0431\u0449\u0435\u043D\u0438\u0435", LANG_PORTUGUESE, u"Mensagem"),
                      LanguageText4(u"Please save the material first", LANG_POLISH,
                                    u"Prosz\u0119 pierw zapisa\u0107 materia\u0142", LANG_GERMAN,
                                    u"Bitte speichern Sie das Material zuerst", LANG_RUSSIAN,
                                    u"\u041F\u043E\u0436\u0430\u043B\u0443\u0439\u0441\u0442\u0430, \u0441\u043E\u0445\u0440\u0430\u043D\u0438\u0442\u0435 \u0441\u043F\u0435\u0440\u0432\u0430 \u043C\u0430\u0442\u0435\u0440\u0438\u0430\u043B",
                                    LANG_PORTUGUESE, u"Por favor grave primeiro o material"));
      } else if (MaterialLinks.worldSetBrushMaterial) {
        MaterialLinks.worldSetBrushMaterial(current);
      }
    } else if (mode == 1 && MaterialLinks.worldApplyToObjects) {
      MaterialLinks.worldApplyToObjects(current);
    }
    break;
  }
  default: break;
  }
}

// Repeats must stay out because pickNext goes on from the last match. With A, B, A and A current,
// it would go from 2 to 0, find A again and never reach B.
static void AddDistinct(Memc<MaterialRef> &list, const MaterialRef &m) {
  if (!m) return;
  for (Int i = 0; i < list.count; i++)
    if (list[i].resource() == m.resource()) return;
  list.New() = m;
}

void MaterialEditor2::pickFromEditor() {
  Memc<MaterialRef> list;
  switch (GetActiveEditor()) {
  case EDITOR_DATA_BROWSER:
    if (MaterialLinks.browserPreviewMaterials) MaterialLinks.browserPreviewMaterials(list);
    pickNext(list);
    break;
  case EDITOR_MODEL: {
    Mesh *mesh = MaterialLinks.modelMesh ? MaterialLinks.modelMesh() : nullptr;
    if (!mesh) return;
    // -1 means no part is selected, and the materials of all parts are then collected.
    Int sel = MaterialLinks.modelSelectedPart ? MaterialLinks.modelSelectedPart() : -1;
    for (Int p = 0; p < mesh->parts.count; p++)
      if (sel < 0 || p == sel)
        for (const MaterialRef &m : mesh->parts[p].materials) AddDistinct(list, m);
    pickNext(list);
    break;
  }
  case EDITOR_WORLD: {
    Int mode = MaterialLinks.worldToolMode ? MaterialLinks.worldToolMode() : -1;
    MaterialRef direct;
    if (mode == 0 && MaterialLinks.worldBrushMaterials) MaterialLinks.worldBrushMaterials(direct, list);
    else if (mode == 1 && MaterialLinks.worldObjectMaterials) MaterialLinks.worldObjectMaterials(direct, list);
    else return;
    // A material named directly by the world editor goes before the list, which is stepped through
    // only when there is none.
    if (direct) setMaterial(direct, true);
    else pickNext(list);
    break;
  }
  default: break;
  }
}

void MaterialEditor2::rebindOwnMaterial() {
  Mesh *mesh = MaterialLinks.modelMesh ? MaterialLinks.modelMesh() : nullptr;
  if (!mesh || isOwn()) return;
  Bool any = false;
  for (Int p = 0; p < mesh->parts.count; p++)
    for (Int s = 0; s < 4; s++) {
      MaterialRef &slot = mesh->parts[p].materials[s];
      // Slots that used the editor's own material are moved to the stored one it was just saved
      // as; without this the mesh would keep pointing at the editor's copy.
      if (slot.resource() == &own && slot.resource() != current.resource()) {
        slot = current;
        any = true;
      }
    }
  if (any) {
    // Techniques are picked once, after all slots have been changed.
    mesh->parts.count ? mesh->pickTechniques() : void();
    if (MaterialLinks.modelSetChanged) MaterialLinks.modelSetChanged();
  }
}

void MaterialEditor2::materialChanged() {
  // Parts drawn with the material take the tangents its maps now ask for.
  Mesh *mesh = MaterialLinks.modelMesh ? MaterialLinks.modelMesh() : nullptr;
  for (Int l = 0; mesh && l < mesh->levelCount(); l++) {
    MeshParts &parts = mesh->level(l).parts;
    for (Int p = 0; p < parts.count; p++) {
      MeshPart &part = parts[p];
      // Only the first material of a part is compared; parts that use this one in another slot are
      // passed over.
      if (part.materials[0].resource() != current.resource()) continue;
      Bool tan = part.geometry.vtx.tan != nullptr, bin = part.geometry.vtx.bin != nullptr;
      part.computeTangents();
      // The render data is rebuilt only when tangents or binormals have appeared or gone, so an
      // edit that leaves the vertex layout alone does not mark the model as changed.
      if (tan != (part.geometry.vtx.tan != nullptr) || bin != (part.geometry.vtx.bin != nullptr)) {
        part.buildRender(true);
        if (MaterialLinks.modelSetChanged) MaterialLinks.modelSetChanged();
      }
    }
  }
  Display.resetShaders();
  if (MaterialLinks.worldBrushReapply) MaterialLinks.worldBrushReapply();
}

} // namespace Edit
} // namespace KV
