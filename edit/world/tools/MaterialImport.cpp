// The material-map import: the image's four channels weigh the four slots' materials into the
// material maps of a range of areas. Sections: writing, window.
#include "edit/world/tools/TerrainImport.h"
#include "edit/world/WorldEditor.h"
#include "gui/Gui.h"
#include "input/Mouse.h"
#include "misc/NumberText.h"

#include <utility>

namespace KV {
namespace Edit {

// Weighs up to four materials by the channels of one image and writes the result into the
// terrain's index and weight maps. setImage fills the source and its previews, setMaterial fills
// the slots, and ApplyMaterialImport gathers both into a MaterialRule for RunTerrainImport, whose
// callback passes an area to ImportMaterials. There a texel is either replaced by the image's
// weights or blended with the stored ones. Palette index 0 stands for no material throughout.
MaterialImport MaterialImportWin;
void (*MaterialImport::ChooseMaterial)(Ptr target) = nullptr;

// --- writing ---

Int CompareMaterialWeight(const MaterialWeight &a, const MaterialWeight &b) {
  // Negative when a is the heavier one, so an ascending sort with this puts the heaviest first.
  return a.weight > b.weight ? -1 : a.weight < b.weight ? 1 : 0;
}

namespace {
// Heaviest first; an element moves ahead only past strictly lighter ones, so ties keep their order.
void SortByWeight(MaterialWeight *w, Int n) {
  // The part before i is already sorted, so the inner loop can stop at the first neighbour that is
  // not lighter. Weights 0.2, 0.5, 0.5 become 0.5, 0.5, 0.2 with the two equal ones in their first
  // order.
  for (Int i = 1; i < n; i++)
    for (Int j = i; j > 0 && CompareMaterialWeight(w[j], w[j - 1]) < 0; j--) std::swap(w[j], w[j - 1]);
}
} // namespace

void ImportMaterials(AreaHeightmap &hm, VecI2 cell, const RectangleI &range, const Image &source, Int mode,
                     Flt intensity, const MaterialRef slots[4]) {
  // Leaves before a slot's material is looked up in the area's palette, so a skipped area is not
  // touched at all.
  if (!source.is() || !hm.matIndex.data || !hm.matWeight.data) return;
  const Flt I = Clamp(intensity, 0.0f, 1.0f);
  Int idx[4];
  for (Int k = 3; k >= 0; k--) {
    // The index belongs to this area's palette, so it is looked up again for the next area and
    // must not be carried over.
    const Int i = slots[k] ? hm.paletteIndex(slots[k]) : 0;
    idx[k] = i > 0 ? i : 0; // a full palette leaves the slot empty
  }
  const Int w = hm.matIndex.w, h = hm.matIndex.h;
  for (Int y = h - 1; y >= 0; y--)
    for (Int x = w - 1; x >= 0; x--) {
      const Vec2 p = ImportImagePos(x, y, w, h, cell, range, source.w, source.h);
      const Vec4 c = source.colorFCubic(p.x, p.y, true);
      const Flt channel[4] = {c.x, c.y, c.z, c.w};
      Byte *index = hm.indexAt(x, y);
      Flt *weight = hm.weightAt(x, y);
      // The values follow the order of the tabs in create: 0 is "Set", 1 is "Blend". Whatever is
      // not 1 replaces the texel, and intensity plays no part in that branch.
      if (mode != 1) {
        MaterialWeight pairs[4];
        // A slot without a material weighs 0 however bright its channel is, so it cannot take a
        // share from the real ones.
        for (Int k = 0; k < 4; k++) pairs[k] = {idx[k], idx[k] ? channel[k] : 0};
        // Among equal weights a material goes before no material: the stored indexes stay packed
        // to the front.
        for (Int i = 1; i < 4; i++)
          for (Int j = i; j > 0; j--) {
            const Int order = CompareMaterialWeight(pairs[j], pairs[j - 1]);
            if (order < 0 || (order == 0 && pairs[j].index && !pairs[j - 1].index)) std::swap(pairs[j], pairs[j - 1]);
            else break;
          }
        // Three weights are stored, so the three heaviest share the whole. Channels 0.4, 0.3, 0.2
        // and 0.1 give s = 0.9 and weights of about 0.44, 0.33 and 0.22.
        const Flt s = pairs[0].weight + pairs[1].weight + pairs[2].weight;
        // Dividing by s is impossible here. The texel's indexes are cleared, so "Set" also removes
        // what was painted there before.
        if (s == 0) {
          for (Int k = 0; k < 4; k++) index[k] = 0;
          for (Int k = 0; k < 3; k++) weight[k] = pairs[k].weight;
          continue;
        }
        const Flt inv = 1 / s;
        for (Int k = 0; k < 4; k++) index[k] = Byte(pairs[k].index);
        for (Int k = 0; k < 3; k++) weight[k] = pairs[k].weight * inv;
        continue;
      }
      Flt ws[4], m = 0;
      for (Int k = 0; k < 4; k++) {
        ws[k] = (idx[k] ? channel[k] : 0) * I;
        m = Max(m, ws[k]);
      }
      // The strongest scaled channel decides how much of the old mix stays. With channels 0.5 and
      // 0.2 at intensity 1, m is 0.5 and the old weights are halved.
      const Flt keep = 1 - m;
      // Room for the worst case: three stored materials plus four slots that match none of them.
      MaterialWeight list[7];
      Int n = 0;
      for (Int j = 0; j < 3; j++)
        if (index[j]) list[n++] = {index[j], weight[j] * keep};
      for (Int k = 3; k >= 0; k--) {
        if (!idx[k]) continue;
        // A material already in the list gains weight instead of a second entry, so the three
        // places are not spent on duplicates.
        Int found = -1;
        for (Int i = n - 1; i >= 0; i--)
          if (list[i].index == idx[k]) {
            found = i;
            break;
          }
        if (found >= 0) list[found].weight += ws[k];
        else list[n++] = {idx[k], ws[k]};
      }
      // Say the texel holds material 5 at 1.0, red is material 5 at 0.2 and green is material 7 at
      // 0.6. Then keep is 0.4, material 5 reaches 0.4 + 0.2 = 0.6 and material 7 gets 0.6. The tie
      // leaves the older entry in front, and the scaling below makes both 0.5.
      SortByWeight(list, n);
      // Entries past the third are dropped, and places without an entry get index 0 and weight 0.
      for (Int j = 0; j < 3; j++) {
        index[j] = j < n ? Byte(list[j].index) : 0;
        weight[j] = j < n ? list[j].weight : 0;
      }
      const Flt s = weight[0] + weight[1] + weight[2];
      if (s != 0) {
        const Flt inv = 1 / s;
        for (Int j = 0; j < 3; j++) weight[j] *= inv;
      }
    }
}

// --- window ---

MaterialImport::~MaterialImport() {
  // setImage points these at the window's own previews, so the references are let go before the
  // members are destroyed.
  for (GuiImage &g : previewImages) g.image.clear();
  for (Int k = 0; k < 4; k++) {
    slotImages[k].image.clear();
    slotMaterials[k].clear();
  }
}

void MaterialImport::create(GuiObj &parent) {
  static CChar *const modes[2] = {u"Set", u"Blend"};
  createRows(parent, Rectangle(-0.515f, -0.535f, 0.515f, 0.535f), u"Import Materialmap", modes, 2, 0,
             [](Ptr) { ApplyMaterialImport(); });
  applyMode.tab(0).setDesc(u"Apply materials ignoring previous heightmap settings");
  applyMode.tab(1).setDesc(u"Apply materials by blending them together with previous heightmap settings");
  add(label(8, Vec2(0.02f, -0.27f), u"Blend:", true));
  Tabs::Tab &blend = applyMode.tab(1);
  // The intensity controls go into the "Blend" tab and not the window, because only that mode
  // reads the value.
  blend.add(label(9, Vec2(0.67f, -0.27f), u"Intensity:", false));
  intensityField.create(Rectangle(0.68f, -0.3f, 0.86f, -0.24f), u"1.0").setDesc(u"Material Intensities Multiplier");
  blend.add(intensityField);
  static CChar *const views[5] = {u"RGBA", u"Red", u"Green", u"Blue", u"Alpha"};
  previewTabs.create(views, 5, false);
  previewTabs.valid = true;
  previewTabs.setLayout(2);
  previewTabs.place(Rectangle(0.75f, -0.68f, 1.0f, -0.38f), 0, false);
  previewTabs.select(0, true);
  add(previewTabs);
  // The five views share one rectangle; as children of separate tabs they take turns in it.
  for (Int i = 0; i < 5; i++) {
    GuiImage &g = previewImages[i];
    g.create(Rectangle(0.4f, -0.68f, 0.7f, -0.38f), ImageRef()).setDesc(u"Drag and Drop image here to use it");
    g.blend = 0;
    previewTabs.tab(i).add(g);
  }
  add(label(10, Vec2(0.02f, -0.72f), u"Materials:", true));
  // The same order as channel[] in ImportMaterials: slot k is weighed by channel k.
  static CChar *const channels[4] = {u"Red", u"Green", u"Blue", u"Alpha"};
  const Color frames[4] = {Color(255, 0, 0, 255), Color(0, 255, 0, 255), Color(0, 0, 255, 255), Color(255, 255, 255, 255)};
  for (Int k = 0; k < 4; k++) {
    GuiImage &g = slotImages[k];
    g.create(Rectangle(0.4f + 0.15f * k, -0.86f, 0.54f + 0.15f * k, -0.72f), ImageRef());
    g.frameColor = frames[k];
    g.setDesc(Str(u"Press LMB to select\nPress RMB to remove\nThis slot sets the Material for ") + channels[k] +
              u" Channel intensity of the source image");
    add(g);
  }
}

void MaterialImport::setImage(const Str &path) {
  // The views refer to the previews, so they are emptied before the previews are deleted.
  for (GuiImage &g : previewImages) g.setImage(ImageRef());
  for (Image &p : previews) p.del();
  if (!source.import(path, B8G8R8A8, IMAGE_SOFT, -1)) {
    // A failed import also discards the former image, and ApplyMaterialImport then does nothing.
    source.del();
    return;
  }
  // Failing here costs just the previews: the source stays loaded and can still be applied.
  if (!source.copyTry(previews[0], 64, 64, 1, B8G8R8A8, IMAGE_2D, 0, 1, true)) return;
  for (Int i = 1; i < 5; i++) {
    Image &p = previews[i];
    if (!source.copyTry(p, 64, 64, 1, B8G8R8A8, IMAGE_2D, 0, 1, true) || !p.lock()) continue;
    for (Int y = p.lockH - 1; y >= 0; y--)
      for (Int x = p.lockW - 1; x >= 0; x--) {
        const Color c = p.getColor(x, y);
        // Alpha is shown as an opaque grey: an alpha of 128 becomes 128, 128, 128, 255. The colour
        // views are made opaque too, so a transparent source still shows its channels.
        const Byte g = i == 4 ? c.a : 0;
        p.color(x, y, i == 1 ? Color(c.r, 0, 0, 255) : i == 2 ? Color(0, c.g, 0, 255) : i == 3 ? Color(0, 0, c.b, 255)
                                                                                         : Color(g, g, g, 255));
      }
    p.unlock().updateMipMaps();
  }
  for (Int i = 0; i < 5; i++)
    if (previews[i].is()) previewImages[i].setImage(ImageRef::Of(&previews[i]));
}

// An empty reference clears the slot and its picture. Slots outside 0..3 are ignored, so the -1 of
// slotOf can be passed in directly.
void MaterialImport::setMaterial(Int slot, MaterialRef material) {
  if (slot < 0 || slot > 3) return;
  if (slotMaterials[slot].resource() != material.resource()) slotMaterials[slot] = material;
  slotImages[slot].setImage(slotMaterials[slot] ? slotMaterials[slot]->base0 : ImageRef());
}

// Maps the pointer that update gave to ChooseMaterial back to its slot; -1 means the target is not
// a slot of this window.
Int MaterialImport::slotOf(Ptr target) const {
  for (Int k = 0; k < 4; k++)
    if (target == &slotImages[k]) return k;
  return -1;
}

void MaterialImport::update(const GuiContext &c) {
  TerrainImportWindow::update(c);
  // Clicks count only while this window is the active one. The left button needs the
  // ChooseMaterial hook, while the right button clears a slot without it.
  if (Gui.activeWindow != this) return;
  if ((Mouse.buttons[0] & BUTTON_PUSHED) && ChooseMaterial)
    for (Int k = 3; k >= 0; k--)
      if (Gui.mouseFocus == &slotImages[k]) ChooseMaterial(&slotImages[k]);
  if (Mouse.buttons[1] & BUTTON_PUSHED)
    for (Int k = 0; k < 4; k++)
      if (Gui.mouseFocus == &slotImages[k]) setMaterial(k, MaterialRef());
}

namespace {
// Borrows the image and the slots from the window, and the rule itself is a local of
// ApplyMaterialImport, so nothing may hold on to it after RunTerrainImport returns.
struct MaterialRule {
  const Image *source;
  Int mode;
  Flt intensity;
  const MaterialRef *slots;
};
} // namespace

void ApplyMaterialImport() {
  MaterialImport &w = MaterialImportWin;
  if (!w.source.is()) return;
  // The typed number is not checked here; ImportMaterials clamps it to 0..1, so "2" acts like "1".
  MaterialRule rule{&w.source, w.applyMode.selected, ParseFlt(w.intensityField.text.text()), w.slotMaterials};
  RunTerrainImport(w.areaRange(), w.undoChosen(),
                   [](AreaHeightmap &hm, VecI2 cell, const RectangleI &range, Ptr user) {
                     const MaterialRule &r = *static_cast<const MaterialRule *>(user);
                     ImportMaterials(hm, cell, range, *r.source, r.mode, r.intensity, r.slots);
                   },
                   &rule);
}

} // namespace Edit
} // namespace KV
