// The water mode: its two windows, picking, selection, material modes and dragging, and the lakes
// and rivers drawn over the views.
// Sections: water modes window, material window, picks, mode, drawing.
#include "edit/world/WaterMode.h"
#include "edit/EditServices.h"
#include "edit/EditorFrame.h"
#include "edit/world/DragMove.h"
#include "edit/world/WorldEditor.h"
#include "edit/world/WorldEditorScreen.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "math/Scalar.h"
#include "mesh/MeshGeometry.h"
#include "misc/App.h"
#include "misc/File.h"
#include "misc/MsgBoxHook.h"
#include "misc/Text.h"

#include <cstring>

namespace KV {
namespace Edit {

// Lets the user pick, select and drag points of lakes and rivers, and edit the water materials
// they use. Each update picks the point nearest the mouse, handles a click, then a drag, and last
// refreshes the cursor's height from the selected point. Picks and selections hold an id and
// indices, not pointers, and are looked up again at each use. The material window's mode tab
// decides whether a click selects or moves a material between the window and the water. That
// window edits the material in its edited pointer, either its own temp or one from the store.
WaterEdit WaterEditWin;
WaterParamsEditor WaterParamsWin;
EditModeWater ModeWater;

// --- water modes window ---

void WaterEdit::create(GuiObj &parent) {
  Window::create(u"Water Modes");
  setBarHeight(0.045f);
  hide();
  parent.add(*this);
  // Under the menu bar at the screen's right edge; the top of the screen while the bar has no place.
  const Flt w = Display.extent.x, top = MainMenu.rect.height() > 0 ? MainMenu.rect.min.y : Display.extent.y;
  setRect(Rectangle(w - 0.27f, top - 0.17f, w, top));
  static CChar *const names[2] = {u"Lake", u"River"};
  tabs.create(names, 2, false);
  tabs.place(Rectangle(0.02f, -0.09f, 0.25f, -0.02f), 0, false);
  tabs.select(0, true);
  // Tabs and selection are kept in step from both sides: switching a tab clears the other kind
  // here, and click() switches the tab to suit what it selected.
  tabs.setCallback(
      [](Ptr) {
        EditModeWater &m = ModeWater;
        // Leaving a tab drops what it had picked and selected.
        if (WaterEditWin.tabs.selected != 0) m.pickedLake.clear(), m.selectedLake.clear();
        if (WaterEditWin.tabs.selected != 1) m.pickedRiver.clear(), m.selectedRiver.clear();
      },
      nullptr);
  add(tabs);
}

// --- material window ---

namespace {

// Byte offset of a field inside the material it belongs to. field must point into m. The offset is
// measured once on temp and then serves whichever material the rows are aimed at.
Int OffsetOf(const WaterMaterial &m, const void *field) {
  return Int(static_cast<const Byte *>(field) - reinterpret_cast<const Byte *>(&m));
}

WaterMaterial &Mtrl(Ptr r) { return *static_cast<WaterMaterial *>(r); }
const WaterMaterial &Mtrl(CPtr r) { return *static_cast<const WaterMaterial *>(r); }

// An empty name stands both for no image and for an image the store has no name for.
Str ImageName(const ImageRef &image) {
  if (!image.resource()) return Str();
  CChar *n = ImageStore.fileName(image.resource());
  return n ? Str(n) : Str();
}

// A texture row's new name: the three images given to the material together, the others kept.
void SetTexture(WaterMaterial &m, Int which, const Str &name) {
  const ImageRef *current[3] = {&m.colorMap, &m.normalMap, &m.reflectionMap};
  // The rows are written back on every visible update, so an unchanged name has to leave here;
  // otherwise the textures would be fetched and set again each time.
  if (EqualPath(ImageName(*current[which]), name)) return;
  ImageRef images[3] = {m.colorMap, m.normalMap, m.reflectionMap};
  // Cleared first, so an empty name removes the texture. The other two references are passed on as
  // they were.
  images[which].clear();
  if (name.length()) images[which].get(name.text());
  m.setTextures(images[0], images[1], images[2]);
}

// The member pointer lets one loop build a row for each number; create() turns it into an offset.
struct FltRow {
  CChar *name;
  Flt WaterMaterial::*field;
  Flt min, max; // max below min: none
  Flt speed;
  Bool scales; // the mouse edit multiplies
};

const FltRow FLT_ROWS[11] = {
    {u"Density Underwater", &WaterMaterial::densityUnder, 0, 1, 1, false},
    {u"Density Underwater Add", &WaterMaterial::densityUnderAdd, 0, 1, 1, false},
    {u"Scale Diffuse", &WaterMaterial::scaleColor, 0, -1, 1, true},
    {u"Scale Normal", &WaterMaterial::scaleNormal, 0, -1, 1, true},
    {u"Scale Bump", &WaterMaterial::scaleBump, 5, -1, 1, true},
    {u"Roughness", &WaterMaterial::rough, 0, 3, 1, false},
    {u"Reflection Power (fake)", &WaterMaterial::reflectFake, 0, 1, 0.5f, false},
    {u"Refraction of Underwater", &WaterMaterial::refractUnder, 0, 0.04f, 0.02f, false},
    {u"Specular", &WaterMaterial::specular, 0, -1, 1, false},
    {u"Fresnel Term Power", &WaterMaterial::fresnelPow, 0, -1, 1, false},
    {u"Fresnel Term Roughness", &WaterMaterial::fresnelRough, 0, -1, 1, false},
};

struct ColorRow {
  CChar *name;
  Vec WaterMaterial::*field;
};
const ColorRow COLOR_ROWS[4] = {{u"Fresnel Term Color", &WaterMaterial::fresnelColor},
                                {u"Color", &WaterMaterial::color},
                                {u"Color of Underwater Surface", &WaterMaterial::colorUnderSurface},
                                {u"Color of Underwater Depths", &WaterMaterial::colorUnderDepths}};

// Equals the 11 number rows plus the 4 colour rows that create() adds first. Adding a row to
// either table means raising this too, or dropTexture() would start at the wrong row.
constexpr Int TEXTURE_ROW = 15; // the first of "Diffuse", "Normal", "Fake Reflection"

// Copies by saving to memory and loading back, so dest remains the same object and pointers to it
// stay valid. If the save fails, dest is left as it was. The file has to be rewound before the
// load, which would otherwise start at its end.
void CopyValues(WaterMaterial &dest, const WaterMaterial &src) {
  File f;
  f.writeMemory();
  if (!src.save(f)) return;
  f.pos(0);
  dest.load(f);
}

} // namespace

void WaterParamsEditor::create(GuiObj &parent) {
  Window::create(u"Water Editor - Temp");
  setBarHeight(0.045f);
  hide();
  parent.add(*this);
  static CChar *const modes[3] = {u"Get From", u"Apply To", u"Set Default"};
  modeTabs.create(modes, 3, true);
  modeTabs.place(Rectangle(0.02f, -0.11f, 0.7f, -0.06f), 0, true);
  // Starts with no mode chosen, so clicks select points until the user picks a material action.
  modeTabs.select(-1, true);
  static CChar *const tips[3] = {
      u"Enable \"Get From\" Button and then click on a Lake or River to get its material",
      u"Enable \"Apply To\" Button and then click on a Lake or River to apply material",
      u"Enable \"Set Default\" Button and then click on a Lake or River to set its material to default one.\n\nDefault "
      u"material is not taken from a file,\nbut from the main 'Water' class object (also known as Ocean in Environment "
      u"Options)."};
  for (Int i = 0; i < 3; i++) modeTabs.tab(i).setDesc(tips[i]);
  add(modeTabs);
  // The order of these loops fixes the row numbers: numbers, colours, then textures, as
  // TEXTURE_ROW expects.
  for (const FltRow &r : FLT_ROWS) {
    Property &row = rows.add().create(r.name, MemberDesc(MEMBER_REAL, OffsetOf(temp, &(temp.*r.field)), 4));
    row.minEnabled = true;
    row.min = r.min;
    row.maxEnabled = r.max >= r.min;
    row.max = r.max;
    row.mouseSpeed = r.speed;
    row.mouseMode = r.scales ? 1 : 0;
  }
  for (const ColorRow &r : COLOR_ROWS)
    rows.add().create(r.name, MemberDesc(MEMBER_VEC, OffsetOf(temp, &(temp.*r.field)), 12)).setColor();
  static CChar *const textures[3] = {u"Diffuse", u"Normal", u"Fake Reflection"};
  static Str (*const getters[3])(CPtr) = {[](CPtr r) { return ImageName(Mtrl(r).colorMap); },
                                          [](CPtr r) { return ImageName(Mtrl(r).normalMap); },
                                          [](CPtr r) { return ImageName(Mtrl(r).reflectionMap); }};
  static void (*const setters[3])(Ptr, const Str &) = {[](Ptr r, const Str &t) { SetTexture(Mtrl(r), 0, t); },
                                                       [](Ptr r, const Str &t) { SetTexture(Mtrl(r), 1, t); },
                                                       [](Ptr r, const Str &t) { SetTexture(Mtrl(r), 2, t); }};
  // The order of the names, getters and setters must match the image numbers in SetTexture(): 0
  // colour, 1 normal, 2 reflection.
  for (Int i = 0; i < 3; i++) {
    MemberDesc m(MEMBER_STR, 0, 0);
    m.toTextFunc = getters[i];
    m.fromTextFunc = setters[i];
    rows.add().create(textures[i], m).makeFile(u"gfx");
  }
  Rectangle covered;
  AddPropertyRows(covered, rows, *this, Vec2(0.02f, -0.13f), nullptr, nullptr, 0.3f);
  menuRoot.create(u"");
  MenuNode &file = menuRoot.add(u"File");
  file.add(u"New", [](Ptr) { WaterParamsWin.newMaterial(); }, nullptr).setDesc(u"Start editing new list");
  // Save and Load share one dialog, which belongs to the World Editor's screen. Without a screen
  // both entries do nothing.
  file.add(u"Save", [](Ptr) { if (WorldEditorObj.screen) WorldEditorObj.screen->dialogs[3].openSave(); }, nullptr)
      .setDesc(u"Save object list");
  file.add(u"Load", [](Ptr) { if (WorldEditorObj.screen) WorldEditorObj.screen->dialogs[3].openLoad(); }, nullptr)
      .setDesc(u"Load object list");
  file.add(u"Reload", [](Ptr) { WaterParamsWin.reload(); }, nullptr);
  file.add(u"Overwrite", [](Ptr) { WaterParamsWin.overwrite(); }, nullptr).setDesc(u"Overwrite changes");
  menu.create(menuRoot);
  menu.setRect(Rectangle(0.02f, -0.05f, 0.3f, -0.005f));
  add(menu);
  if (WorldEditorObj.screen) {
    WindowIO &d = WorldEditorObj.screen->dialogs[3];
    // Water materials have no extension of their own: the dialog lists every file.
    d.create(Str(), Str(), Str(), [](const Str &p, Ptr) { WaterParamsWin.loadFrom(p); },
             [](const Str &p, Ptr) { WaterParamsWin.saveAs(p); }, nullptr);
    d.hide();
  }
  const Flt w = Display.extent.x, h = Display.extent.y;
  // The least width is the mode tabs' right edge at 0.7 plus a 0.02 margin. The 0.15 in the height
  // is the 0.13 above the first row plus 0.02 below the last.
  const Flt width = Max(covered.width() + 0.04f, 0.72f), height = 0.045f + 0.15f + covered.height();
  setRect(Rectangle(w - width, -h, w, -h + height));
  // Comes last because it needs the rows: it aims them at temp and fills them.
  newMaterial();
}

void WaterParamsEditor::del() {
  rows.clear();
  menu.del();
  modeTabs.del();
  temp.del();
  // Cleared because it may point at temp, which has just been emptied. update() does nothing while
  // it is null.
  edited = nullptr;
  Window::del();
}

// Null means the default material. It is edited as a copy in temp, so "Get From" on water without
// a material of its own does not open the shared default for editing.
void WaterParamsEditor::set(WaterMaterial *m) {
  if (!m) {
    newMaterial();
    return;
  }
  edited = m;
  refresh();
}

// Starts temp from the values of Water, the default material. As a copy, it can be changed without
// altering Water.
void WaterParamsEditor::newMaterial() {
  CopyValues(temp, Water);
  edited = &temp;
  refresh();
}

// An empty result means the material has no file, as with temp. reload() and overwrite() take it
// as the sign to open the dialog instead.
Str WaterParamsEditor::fileName() const {
  if (!edited || edited == &temp) return Str();
  CChar *n = WaterMaterialStore.fileName(edited);
  return n ? Str(n) : Str();
}

// Must follow each change of edited. The rows are written back on the next visible update, so rows
// still holding the old values would overwrite the new material.
void WaterParamsEditor::refresh() {
  Str name = fileName();
  setTitle(Str(u"Water Editor - ") + (name.length() ? name : Str(u"Temp")));
  for (Int i = 0; i < rows.count(); i++) {
    rows.elm(i).setTarget(edited);
    rows.elm(i).fromData(edited);
  }
}

// Finds the texture row under the mouse and applies the path at once rather than at the next
// update. The text is set first because toData() takes the value from the row. The result tells
// the drop hook whether the file was used.
Bool WaterParamsEditor::dropTexture(const Str &path) {
  for (Int i = TEXTURE_ROW; i < rows.count(); i++) {
    Property &row = rows.elm(i);
    if (Gui.mouseOver != &row.textLine) continue;
    row.textLine.setText(path);
    if (edited) row.toData(edited);
    return true;
  }
  return false;
}

// Edits reach the material here without any confirmation, and so show on all water that shares it.
// Nothing is written while the window is hidden.
void WaterParamsEditor::update(const GuiContext &c) {
  Window::update(c);
  if (!edited || hidden) return;
  for (Int i = 0; i < rows.count(); i++) rows.elm(i).toData(edited);
}

void WaterParamsEditor::reload() {
  Str name = fileName();
  if (!name.length()) {
    if (WorldEditorObj.screen) WorldEditorObj.screen->dialogs[3].openLoad();
    return;
  }
  // A name was found, so edited is not null and is not temp. The refresh is needed, or the next
  // update would put the old row values back over the loaded ones.
  edited->load(name);
  refresh();
}

void WaterParamsEditor::overwrite() {
  Str name = fileName();
  if (!name.length()) {
    if (WorldEditorObj.screen) WorldEditorObj.screen->dialogs[3].openSave();
    return;
  }
  edited->save(name);
}

void WaterParamsEditor::saveAs(const Str &path) {
  // A failed save leaves the window on the material it had. After a successful one edited has a
  // file name, which is what "Apply To" in click() asks for.
  if (!edited || !edited->save(path)) return;
  // The saved file is the material from now on: its loaded copy takes the values.
  if (WaterMaterial *m = WaterMaterialStore.get(path, Str(), false)) {
    // The store may return a copy loaded earlier with older values, so it is brought up to date
    // before the window moves to it.
    if (m != edited) CopyValues(*m, *edited);
    set(m);
  }
}

// If the store returns nothing, the current material stays open.
void WaterParamsEditor::loadFrom(const Str &path) {
  if (WaterMaterial *m = WaterMaterialStore.get(path, Str(), false)) set(m);
}

// --- picks ---

Lake *EditModeWater::lake(const WaterPick &p) const {
  // A cleared pick fails here. Otherwise the lake is found by its 16-byte id, and both indices are
  // checked against the present counts, since polygons or points may have gone since the pick.
  // Callers can then index with the pick without testing again.
  if (p.poly < 0 || p.point < 0) return nullptr;
  MemvOf<Lake> &all = WorldEditorObj.lakes;
  for (Int i = 0; i < all.count(); i++) {
    Lake &l = all.elm(i);
    if (std::memcmp(l.id.b, p.id.b, 16)) continue;
    return p.poly < l.polys.count && p.point < l.polys[p.poly].count ? &l : nullptr;
  }
  return nullptr;
}

River *EditModeWater::river(const WaterPick &p) const {
  // Works as lake() does, with a single index because a river has one list of points.
  if (p.point < 0) return nullptr;
  MemvOf<River> &all = WorldEditorObj.rivers;
  for (Int i = 0; i < all.count(); i++) {
    River &r = all.elm(i);
    if (std::memcmp(r.id.b, p.id.b, 16)) continue;
    return p.point < r.vtxs.count ? &r : nullptr;
  }
  return nullptr;
}

void EditModeWater::pick() {
  pickedLake.clear();
  pickedRiver.clear();
  WorldEditor &we = WorldEditorObj;
  // Negative while no point has been found. Lakes go first and accept any distance; the limits are
  // applied further down.
  Flt best = -1;
  for (Int i = 0; i < we.lakes.count(); i++) {
    Lake &l = we.lakes.elm(i);
    for (Int p = 0; p < l.polys.count; p++)
      for (Int j = 0; j < l.polys[p].count; j++) {
        Vec2 s;
        if (!ProjectToScreen(l.polys[p][j], s)) continue;
        Flt d = (s - Mouse.pos).length();
        if (best < 0 || d < best) {
          best = d;
          pickedLake.id = l.id;
          pickedLake.poly = p;
          pickedLake.point = j;
        }
      }
  }
  for (Int i = 0; i < we.rivers.count(); i++) {
    River &r = we.rivers.elm(i);
    for (Int v = 0; v < r.vtxs.count; v++) {
      Vec2 s;
      if (!ProjectToScreen(r.vtxs[v].pos, s)) continue;
      Flt d = (s - Mouse.pos).length();
      // A river point must lie within 0.06 and be strictly nearer than the best so far, so a lake
      // point wins a tie. A lake point at 0.08 loses to a river point at 0.05 but keeps the pick
      // against one at 0.07. Taking the river clears the lake, so no more than one kind stays
      // picked.
      if (d <= 0.06f && (best < 0 || d < best)) {
        best = d;
        pickedLake.clear();
        pickedRiver.id = r.id;
        pickedRiver.point = v;
      }
    }
  }
  // Lake points get this wider limit of 0.1. With no point found, best is still -1, the test
  // fails, and both picks are already clear.
  if (best > 0.1f) {
    pickedLake.clear();
    pickedRiver.clear();
  }
}

// Pointer and name are set together so that they agree. A null material gives an empty name, the
// state for the default material. With neither lake nor river nothing happens, which is why "Set
// Default" needs no check in click().
static void LakeOrRiverMaterial(Lake *l, River *r, WaterMaterial *m) {
  Str name;
  if (m)
    if (CChar *n = WaterMaterialStore.fileName(m)) name = n;
  if (l) {
    l->material = m;
    l->materialName = name;
    l->changed();
  } else if (r) {
    r->material = m;
    r->materialName = name;
    r->changed();
  }
}

void EditModeWater::click() {
  Lake *l = lake(pickedLake);
  // A lake takes precedence, so at most one of l and r is set.
  River *r = l ? nullptr : river(pickedRiver);
  WaterParamsEditor &p = WaterParamsWin;
  switch (p.modeTabs.selected) {
    case 0: // get from
      // The material may be null here; set() then loads a copy of the default.
      if (l || r) p.set(l ? l->material : r->material);
      break;
    case 1: // apply to
      if (!l && !r) break;
      // temp has no file, so there would be no name to store with the lake or river, and its
      // contents change with the next "New".
      if (p.edited == &p.temp) {
        AddMsgBox(u"Information", u"Please save the material first");
        break;
      }
      LakeOrRiverMaterial(l, r, p.edited);
      break;
    case 2: LakeOrRiverMaterial(l, r, nullptr); break; // set default
    default:
      // Cleared before the test, so a click away from any point deselects.
      selectedLake.clear();
      selectedRiver.clear();
      if (l) {
        // The tab is switched before the selection is stored. If that runs the tab callback, it
        // clears the river side and leaves pickedLake to be copied.
        WaterEditWin.tabs.select(0);
        selectedLake = pickedLake;
      } else if (r) {
        WaterEditWin.tabs.select(1);
        selectedRiver = pickedRiver;
      }
      break;
  }
}

void EditModeWater::dragLake(Lake &l, const Vec &m, Flt v) {
  Memc<Vec> &poly = l.polys[selectedLake.poly];
  // The two-key combinations are tested before Ctrl or Shift alone, which would otherwise catch
  // them. Ctrl moves every point by the same height, so the surface keeps its shape.
  if (Keyboard.ctrl && Keyboard.shift) {
    for (Int p = 0; p < l.polys.count; p++)
      for (Int j = 0; j < l.polys[p].count; j++) l.polys[p][j] += m;
  } else if (Keyboard.ctrl && Keyboard.alt) {
    // Dragging up makes the lake shallower, down to 0: a depth of 2 with v at 0.5 becomes 1.5.
    l.depth = Max(0.0f, l.depth - v);
  } else if (Keyboard.ctrl) {
    for (Int p = 0; p < l.polys.count; p++)
      for (Int j = 0; j < l.polys[p].count; j++) l.polys[p][j].y += v;
  } else if (Keyboard.shift) {
    for (Int j = 0; j < poly.count; j++) poly[j] += m;
  } else {
    poly[selectedLake.point] += m;
  }
}

// The keys differ from the lake's: Ctrl alone raises one point here, and Ctrl with Shift raises
// them all. selectedRiver must have been checked by river() first, as its index is used directly.
void EditModeWater::dragRiver(River &r, const Vec &m, Flt v, Flt dxy) {
  RiverVtx &sel = r.vtxs[selectedRiver.point];
  const Flt k = ScaleFactor(dxy);
  if (Keyboard.ctrl && Keyboard.shift) {
    for (Int i = 0; i < r.vtxs.count; i++) r.vtxs[i].pos.y += v;
  } else if (Keyboard.ctrl && Keyboard.alt) {
    r.depth = Max(0.0f, r.depth - v);
  } else if (Keyboard.ctrl) {
    sel.pos.y += v;
  } else if (Keyboard.shift && Keyboard.alt) {
    // The radius is multiplied, so points keep their proportions until one meets the lower limit.
    // That limit of 0.01 matters because a radius of 0 could never be scaled up again.
    for (Int i = 0; i < r.vtxs.count; i++) r.vtxs[i].radius = Max(0.01f, r.vtxs[i].radius * k);
  } else if (Keyboard.shift) {
    for (Int i = 0; i < r.vtxs.count; i++) r.vtxs[i].pos += m;
  } else if (Keyboard.alt) {
    sel.radius = Max(0.01f, sel.radius * k);
  } else {
    sel.pos += m;
  }
}

void EditModeWater::drag(Bool pushed) {
  Lake *l = lake(selectedLake);
  River *r = l ? nullptr : river(selectedRiver);
  if (!l && !r) return;
  Flt g;
  // When DragScale() returns false, the g it gives is the scale. Otherwise the scale comes from
  // the camera's distance on the press, 15 for a point 20 away, and holds until the button is
  // released, so the pace does not shift as the point moves.
  if (!DragScale(g)) {
    dragScale = g;
  } else if (pushed) {
    const Vec &at = l ? l->polys[selectedLake.poly][selectedLake.point] : r->vtxs[selectedRiver.point].pos;
    dragScale = 0.75f * (at - CurrentCamera.matrix.pos).length();
  }
  Vec m;
  Flt v;
  DragStep(Mouse.delta, dragScale, false, m, v);
  if (l) {
    // The snapshot has to come before the points move, and changed() after, when the new shape is
    // in place.
    l->snapshot();
    dragLake(*l, m, v);
    l->changed();
  } else {
    r->snapshot();
    dragRiver(*r, m, v, Mouse.delta.x + Mouse.delta.y);
    r->changed();
  }
}

// --- mode ---

static Bool (*PreviousDrop)(const Str &path) = nullptr;

void EditModeWater::create() {
  WorldEditor &we = WorldEditorObj;
  we.registerGlobalTypes();
  GuiObj &desk = *Gui.activeDesktop;
  WaterEditWin.create(desk);
  WaterParamsWin.create(desk);
  // The water editor's texture rows take dropped files before the tools installed earlier.
  if (we.dropHook != WaterDropHook) {
    // Guarded so that a second create() does not save WaterDropHook as its own predecessor, which
    // would make it call itself without end.
    PreviousDrop = we.dropHook;
    we.dropHook = WaterDropHook;
  }
}

void UninstallWaterDropHook() {
  WorldEditor &we = WorldEditorObj;
  // Put back just when the water hook is still the installed one; a hook set later by another tool
  // is left alone.
  if (we.dropHook == WaterDropHook) we.dropHook = PreviousDrop;
  PreviousDrop = nullptr;
}

// A hidden window takes no files. Whatever the texture rows do not use goes to the hook that was
// there before, and with none the drop is reported as unused.
Bool WaterDropHook(const Str &path) {
  if (!WaterParamsWin.hidden && WaterParamsWin.dropTexture(path)) return true;
  return PreviousDrop && PreviousDrop(path);
}

void EditModeWater::setActive(Bool on) {
  MainMenu.setEntryVisible(u"Water", on);
  WaterEditWin.setHidden(!on);
  WaterParamsWin.setHidden(!on);
  // update() keeps this pointer current, so it is withdrawn when the mode is left.
  if (!on) WorldEditorObj.lakeCursorHeight = nullptr;
}

void EditModeWater::update() {
  WorldEditor &we = WorldEditorObj;
  // The lake and river tabs matter for selecting, which a click does not do while a material mode
  // is on.
  WaterEditWin.setHidden(WaterParamsWin.modeTabs.selected >= 0);
  // Picking comes before the click, so the click acts on the point under the mouse in this update.
  // In other modes the last pick is kept.
  if (we.mode == 3) pick();
  if (we.cursorValid && (Mouse.buttons[0] & BUTTON_PUSHED)) click();
  if (Mouse.buttons[1] & BUTTON_ON) {
    const Bool pushed = (Mouse.buttons[1] & BUTTON_PUSHED) != 0;
    // Done on the press and not on the updates that follow, so a whole drag counts as one step.
    if (pushed) we.clearSnapshots();
    drag(pushed);
  }
  // The cursor's plane is the selected lake point's height; kept here, never inside a lake that a
  // closed world may have freed.
  if (Lake *l = lake(selectedLake)) {
    // Read after the drag, so the cursor's plane follows the point in the same update.
    cursorHeight = l->polys[selectedLake.poly][selectedLake.point].y;
    we.lakeCursorHeight = &cursorHeight;
  } else {
    we.lakeCursorHeight = nullptr;
  }
}

// --- drawing ---

namespace {

// A small square about p on the ground, of a size that reads alike at every distance.
void DrawMarker(const Vec &p, const Color &c) {
  // Half the side grows with the distance to the camera: 0.12 at 10 units, 0.6 at 50.
  Flt s = 0.012f * (p - CurrentCamera.matrix.pos).length();
  DrawQuad3D(c, p + Vec(-s, 0, -s), p + Vec(-s, 0, s), p + Vec(s, 0, s), p + Vec(s, 0, -s), true);
}

const Color WATER_FILL(40, 110, 220, 150), WATER_EDGE(150, 200, 255, 255), POINT(255, 255, 255, 255),
    PICKED(255, 220, 60, 255), SELECTED(255, 80, 40, 255);

} // namespace

void EditModeWater::drawBlend() {
  WorldEditor &we = WorldEditorObj;
  for (Int i = 0; i < we.lakes.count(); i++) {
    Lake &l = we.lakes.elm(i);
    // The mesh is built anew on each draw, so a drag shows at once. When it cannot be built, the
    // outline and the markers are still drawn.
    MeshGeometry g;
    if (l.buildMesh(g))
      for (Int t = 0; t < g.tri.count; t++) {
        const VecI &f = g.tri.ind[t];
        // A triangle is drawn as a quad with its last corner repeated.
        DrawQuad3D(WATER_FILL, g.vtx.pos[f.x], g.vtx.pos[f.y], g.vtx.pos[f.z], g.vtx.pos[f.z], true);
      }
    for (Int p = 0; p < l.polys.count; p++) {
      const Memc<Vec> &poly = l.polys[p];
      for (Int j = 0; j < poly.count; j++) {
        // The modulo joins the last point to the first and closes the outline: with 3 points,
        // point 2 connects to point 0.
        const Vec &a = poly[j], &b = poly[(j + 1) % poly.count];
        // A quad folded onto two points, drawn unfilled, serves as a line.
        DrawQuad3D(WATER_EDGE, a, b, b, a, false);
        // Id, polygon and point must all match, since the indices alone recur in other lakes.
        // Selected takes precedence over picked in the colour below.
        const Bool sel = !std::memcmp(selectedLake.id.b, l.id.b, 16) && selectedLake.poly == p && selectedLake.point == j;
        const Bool pk = !std::memcmp(pickedLake.id.b, l.id.b, 16) && pickedLake.poly == p && pickedLake.point == j;
        DrawMarker(a, sel ? SELECTED : pk ? PICKED : POINT);
      }
    }
  }
  for (Int i = 0; i < we.rivers.count(); i++) {
    River &r = we.rivers.elm(i);
    MeshGeometry g;
    if (r.buildMesh(g)) {
      for (Int t = 0; t < g.tri.count; t++) {
        const VecI &f = g.tri.ind[t];
        DrawQuad3D(WATER_FILL, g.vtx.pos[f.x], g.vtx.pos[f.y], g.vtx.pos[f.z], g.vtx.pos[f.z], true);
      }
      // River meshes can hold quads as well as triangles, so both lists are drawn.
      for (Int q = 0; q < g.quad.count; q++) {
        const VecI4 &f = g.quad.ind[q];
        DrawQuad3D(WATER_FILL, g.vtx.pos[f.x], g.vtx.pos[f.y], g.vtx.pos[f.z], g.vtx.pos[f.w], true);
      }
    }
    for (Int e = 0; e < r.edges.count; e++) {
      const RiverEdge &ed = r.edges[e];
      // The unsigned casts check both bounds in one comparison: an index of -1 turns into a huge
      // number and fails. An edge with a missing end is left out.
      if (UInt(ed.from) < UInt(r.vtxs.count) && UInt(ed.to) < UInt(r.vtxs.count))
        DrawQuad3D(WATER_EDGE, r.vtxs[ed.from].pos, r.vtxs[ed.to].pos, r.vtxs[ed.to].pos, r.vtxs[ed.from].pos, false);
    }
    for (Int v = 0; v < r.vtxs.count; v++) {
      const Bool sel = !std::memcmp(selectedRiver.id.b, r.id.b, 16) && selectedRiver.point == v;
      const Bool pk = !std::memcmp(pickedRiver.id.b, r.id.b, 16) && pickedRiver.point == v;
      DrawMarker(r.vtxs[v].pos, sel ? SELECTED : pk ? PICKED : POINT);
    }
  }
}

} // namespace Edit
} // namespace KV
