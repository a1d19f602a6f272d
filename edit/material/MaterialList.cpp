// The material list: toggling and showing, the entries from the folders, the frame's update
// with the tooltip, the clicks and the loading in slices.
#include "edit/material/MaterialList.h"
#include "edit/EditorFrame.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "misc/Clock.h"
#include "misc/FileSystem.h"
#include "misc/System.h"
#include "misc/Text.h"

namespace KV {
namespace Edit {

// Shows material files as a list of previews and hands the clicked one on. refresh collects the
// paths, loadSome turns a few of them per update into loaded materials with a picture and colour,
// and update handles the clicks before it loads more. Who receives a left click depends on the
// active editor and, in the World Editor, on the target that toggle stored. refresh and loadSome
// give entries to the list again when they change its length.
MaterialList MaterialListWin;

void MaterialList::toggle(Ptr t) {
  target = t;
  if (hidden) activate();
  else hide();
}

void MaterialList::show() {
  // Asked before Window::show, while hidden still tells a reopening from a repeated call; on a
  // visible window the entries and their loaded materials are kept.
  if (hidden) refresh();
  Window::show();
}

void MaterialList::del() {
  list.del();
  region.del();
  entries.del();
  target = nullptr;
  Window::del();
}

// Every ".mtrl" of folder (and of its sub-folders with deep) as entries of source.
static void AddFolder(Memc<MaterialList::Material> &entries, const Str &folder, Int source, Bool deep) {
  Str data = DataFolder();
  for (FileSearch f(folder); f.next();) {
    if (f.type() == FINFO_FOLDER) {
      if (deep) AddFolder(entries, f.pathName(), source, deep);
    } else if (f.type() == FINFO_FILE && EqualText(PathExtension(f.name()), "mtrl")) {
      MaterialList::Material &m = entries.New();
      m.source = source;
      m.name = data.length() ? RemovePathPrefix(f.pathName(), data.text()) : f.pathName();
    }
  }
}

void MaterialList::refresh() {
  entries.clear();
  if (GetActiveEditor() == EDITOR_MODEL && MaterialLinks.modelMeshPath) {
    Str mesh = MaterialLinks.modelMeshPath();
    if (mesh.length()) AddFolder(entries, PathFolder(DataFullPath(mesh)), 0, false);
  }
  for (CChar *folder : {u"Mtrl", u"Material", u"Materials"}) AddFolder(entries, DataFullPath(Str(folder)), 1, true);
  list.setData(entries);
}

void MaterialList::loadSome(Dbl start) {
  const Bool world = GetActiveEditor() == EDITOR_WORLD;
  // A file that fails to load leaves e.material empty, so it is passed over here and tried again
  // on the next call. Failed and removed entries do not reach the clock check at the loop's end.
  for (Int i = 0; i < entries.count;) {
    Material &e = entries[i];
    if (e.material) {
      i++;
      continue;
    }
    e.material.get(DataFullPath(e.name));
    if (!e.material) {
      i++;
      continue;
    }
    const KV::Material &m = *e.material;
    // Such materials cannot be painted on terrain.
    if (world && (m.usesAlpha() || m.technique == MTECH_FUR)) {
      // i is not advanced, because another entry now stands at this index.
      entries.removeAt(i, true);
      list.setData(entries, nullptr, true);
      continue;
    }
    e.image = m.base0;
    auto byte = [](Flt v) { return Byte(Max(0.0f, Min(1.0f, v)) * 255 + 0.5f); };
    e.color = Color(byte(m.color.x), byte(m.color.y), byte(m.color.z), 255);
    e.alpha = m.usesAlpha() && !m.base1;
    i++;
    if (Dbl(Clock.secondsNow()) - start > 0.02) break;
  }
}

void MaterialList::update(const GuiContext &c) {
  Window::update(c);
  if (Gui.activeWindow == this && ((Keyboard.keyState[1] & KEY_ON) || (Mouse.buttons[2] & BUTTON_ON))) hide();
  if (hidden) return;
  Dbl start = Dbl(Clock.secondsNow());
  list.setDesc(Str());
  const Bool focused = Gui.mouseFocus == &list;
  const Int lit = list.lit;
  Material *e = focused && lit >= 0 ? list(lit) : nullptr;
  if (e && list.viewMode == 1)
    list.setDesc(Str(u"Material \"") + e->name + u"\"\nPress LMB to apply material\nPress RMB to edit material");
  if (e && e->material) {
    if (Mouse.buttons[0] & BUTTON_PUSHED) {
      switch (GetActiveEditor()) {
      case EDITOR_MODEL:
        if (MaterialLinks.modelApplyMaterial && MaterialLinks.modelApplyMaterial(e->material.resource())) hide();
        break;
      case EDITOR_WORLD:
        // The null test matters: worldBrushTarget is null while unset, and a null target would
        // otherwise count as the brush.
        if (target && target == MaterialLinks.worldBrushTarget) {
          if (MaterialLinks.worldSetBrushMaterial) MaterialLinks.worldSetBrushMaterial(e->material);
        } else if (MaterialLinks.worldImportSlotTake) {
          MaterialLinks.worldImportSlotTake(target, e->material);
        }
        hide();
        break;
      default:
        MaterialEditorObj.setMaterial(e->material, true);
        hide();
        break;
      }
    } else if (Mouse.buttons[1] & BUTTON_PUSHED) {
      MaterialEditorObj.setMaterial(e->material, true);
      hide();
    }
  }
  // Loading comes last because it may remove entries, after which e could point at a different
  // one.
  if (!hidden) loadSome(start);
}

} // namespace Edit
} // namespace KV
