// The material brush: window and slots, painting and limiting per area, the slope limiter,
// picking and scaling. Sections: window, painting, slope graph, update.
#include "edit/world/tools/MaterialBrush.h"
#include "edit/world/WorldEditor.h"
#include "graphics/Draw2D.h"
#include "input/Keyboard.h"
#include "gui/Gui.h"
#include "input/Mouse.h"

#include <cmath>

namespace KV {
namespace Edit {

// Paints the selected slot's material into the terrain, where a sample mixes up to three materials
// through palette indices and weights. update() calls paintStep(), which on a held right button
// runs paint(), and that sends PaintArea() over the brush's cells and flushes the uploads. With no
// slot selected, the Max 1 and Max 2 buttons make the same walk reduce the number of materials
// instead. The left button picks a material from the ground into the slot, and the Scale tool
// changes a picked material's texture scale and saves it on release.
MaterialBrush MaterialBrushWin;
// Both hooks start as null and update() tests them before each call; until they are set, such
// clicks only select the slot.
void (*MaterialBrush::EditMaterial)(const MaterialRef &material) = nullptr;
void (*MaterialBrush::ChooseMaterial)(Ptr target) = nullptr;

namespace {
constexpr Int SCAN_DELETE = 211;
}

// --- window ---

void MaterialBrush::create(GuiObj &parent) {
  const Flt bottom = Display.extent.y > 0 ? -Display.extent.y : -1.0f;
  Window::create(Rectangle(-1.045f, bottom, 0.725f, bottom + 0.155f), u"Material Brush");
  barHeight = 0.045f;
  hide();
  parent.add(*this);
  for (Int i = 0; i < SLOTS; i++) {
    slotImages[i].create(Rectangle(0.01f + 0.095f * i, -0.1f, 0.1f + 0.095f * i, -0.01f), ImageRef());
    add(slotImages[i]);
    setMaterial(i, MaterialRef());
  }
  const Flt x = 0.01f + 0.095f * SLOTS;
  scaleButton.create(Rectangle(x, -0.04f, x + 0.1f, -0.01f), u"Scale");
  max1Button.create(Rectangle(x, -0.075f, x + 0.1f, -0.045f), u"Max 1");
  max2Button.create(Rectangle(x, -0.11f, x + 0.1f, -0.08f), u"Max 2");
  scaleButton.setDesc(u"Stretch Material's texture.\nTo change material's scale please push the \"Scale\" button and "
                      u"then press RMB on the terrain.\n\nWARNING:\nThis setting is per material.\nChanging the scale "
                      u"results in auto re-saving the Material file!");
  max1Button.setDesc(u"Limit the number of materials to a maximum of 1.\nDecreasing the number of materials increases "
                     u"rendering performance.");
  max2Button.setDesc(u"Limit the number of materials to a maximum of 2.\nDecreasing the number of materials increases "
                     u"rendering performance.");
  Button *buttons[3] = {&scaleButton, &max1Button, &max2Button};
  for (Int i = 0; i < 3; i++) {
    buttons[i]->mode = BUTTON_MODE_TOGGLE;
    buttons[i]->setCallback([](Ptr u) {
      MaterialBrush &m = MaterialBrushWin;
      Button *b = static_cast<Button *>(u);
      // One tool at a time: a pushed tool takes the others' place and the slot's.
      if (b->on) SelectTerrainTool(b == &m.scaleButton ? 3 : b == &m.max1Button ? 4 : 5);
      // Read back after SelectTerrainTool(), so the flags match the buttons as that call leaves
      // them. The workers read these flags, not the buttons.
      m.limitMax1 = m.max1Button.on;
      m.limitMax2 = m.max2Button.on;
      WorldEditorObj.toolSelectedState = m.selected >= 0 || m.limitMax1 || m.limitMax2 || m.scaleButton.on;
      WorldEditorObj.updateViewOptions();
    }, buttons[i]);
    add(*buttons[i]);
  }
  slopeEnable.create(false);
  slopeEnable.setRect(Rectangle(x + 0.11f, -0.04f, x + 0.14f, -0.01f));
  slopeEnable.setDesc(u"Enable Slope Limiter");
  slopeEnable.setCallback([](Ptr) { MaterialBrushWin.slopeOn = MaterialBrushWin.slopeEnable.on; }, nullptr);
  add(slopeEnable);
  slope.create(this);
  slope.setRect(Rectangle(x + 0.11f, -0.11f, x + 0.36f, -0.045f));
  slope.setDesc(u"Slope limiter\nEdit with LMB and RMB");
  add(slope);
}

void MaterialBrush::setMaterial(Int slot, const MaterialRef &m) {
  if (slot < 0 || slot >= SLOTS) return;
  materials[slot] = m;
  GuiImage &img = slotImages[slot];
  img.setImage(m ? m->base0 : ImageRef());
  // An empty slot shows as grey. The colour is clamped before it becomes bytes, so a component of
  // 1.7 gives 255 and doesn't wrap.
  Vec4 c = m ? m->color : Vec4(0.5f, 0.5f, 0.5f, 1);
  img.color = Color(Byte(Clamp(c.x, 0.0f, 1.0f) * 255), Byte(Clamp(c.y, 0.0f, 1.0f) * 255), Byte(Clamp(c.z, 0.0f, 1.0f) * 255), 255);
  CChar *name = m ? MaterialStore.fileName(m.resource()) : nullptr;
  img.setDesc(Str(u"Material \"") + (name ? name : u"") +
              u"\"\nPress LMB to select\nPress LMBx2 to edit\nPress RMB to change\nPress Del to remove");
  // Changing the selected slot's content also changes the editor's brush material, which
  // selectSlot() would otherwise set only on a new selection.
  if (slot == selected) WorldEditorObj.brushMaterial = material(true);
}

// Any index outside the slots deselects. Choosing the slot that is already selected does nothing,
// so toggling is left to the caller.
void MaterialBrush::selectSlot(Int slot) {
  if (slot == selected) return;
  selected = slot >= 0 && slot < SLOTS ? slot : -1;
  for (Int i = 0; i < SLOTS; i++)
    slotImages[i].frameColor = i == selected ? Color(255, 220, 64, 255) : Color(0, 0, 0, 112);
  if (selected >= 0) SelectTerrainTool(2);
  limitMax1 = max1Button.on;
  limitMax2 = max2Button.on;
  WorldEditor &we = WorldEditorObj;
  we.brushMaterial = material(true);
  we.toolSelectedState = selected >= 0;
  we.updateViewOptions();
}

// Painting passes false, so an empty slot stays empty; the editor's brush material passes true and
// settles for the first filled slot.
MaterialRef MaterialBrush::material(Bool anyIfNone) const {
  if (selected >= 0 && materials[selected]) return materials[selected];
  if (anyIfNone)
    for (Int i = 0; i < SLOTS; i++)
      if (materials[i]) return materials[i];
  return MaterialRef();
}

void MaterialBrush::refreshSlots() {
  // Passes a copy, as setMaterial() would otherwise assign an element from a reference to itself.
  for (Int i = 0; i < SLOTS; i++) setMaterial(i, MaterialRef(materials[i]));
}

// --- painting ---

Flt SlopeWeight(Flt q, Flt L, Bool flat) {
  // A ramp 0.2 wide around the squared limit. For L = 0.5 the centre is 0.25: the flat side gives
  // 1 at q = 0.15, 0.5 at 0.25 and 0 at 0.35, and the steep side is its mirror.
  Flt w = flat ? 0.5f - (q - L * L) * 5 : 0.5f - (L * L - q) * 5;
  return Clamp(w, 0.0f, 1.0f);
}

namespace {

struct Walk {
  MaterialBrush *brush;
  MaterialRef material; // none: the slot is empty, or limiting
  Bool limit;
  Flt A;
};

// Height sample (x, y) of the area, reaching into the side neighbours past the border.
Bool HeightAround(const Area &a, Int x, Int y, Int R, Flt &out) {
  const Int n = R - 1;
  const Area *o = &a;
  // Border samples are shared, so with n = 64 position -1 is the left area's 63 and 65 is the
  // right one's 1. Only one coordinate may lie outside, since a single neighbour is entered.
  if (x < 0) o = a.left, x += n;
  else if (x > n) o = a.right, x -= n;
  else if (y < 0) o = a.down, y += n;
  else if (y > n) o = a.up, y -= n;
  if (!o || !o->heightmap || !o->heightmap->height.data || o->heightmap->resolution() != R) return false;
  out = o->heightmap->h(x, y);
  return true;
}

// Difference across the texel along one axis: the two neighbours, or one side doubled.
Flt Across(const Area &a, Int x, Int y, Int dx, Int dy, Int R) {
  Flt lo = 0, hi = 0, mid = a.heightmap->h(x, y);
  Bool l = HeightAround(a, x - dx, y - dy, R, lo), h = HeightAround(a, x + dx, y + dy, R, hi);
  if (l && h) return lo - hi;
  // Doubling one side keeps the scale of the two-sided difference: heights 10 and 12 with nothing
  // beyond give -4, the same as 10, 12, 14.
  if (l) return 2 * (lo - mid);
  if (h) return 2 * (mid - hi);
  return 0;
}

// Paints or limits one area and builds its mesh on the worker. The palette is asked before the
// area is marked as changed, so a full palette leaves it untouched.
void PaintArea(Area &area, Int thread, Ptr, Ptr user) {
  Walk &w = *static_cast<Walk *>(user);
  MaterialBrush &mb = *w.brush;
  AreaHeightmap *hm = area.heightmap;
  if (!hm || !hm->matIndex.data || !hm->matWeight.data || !BrushClassWin.touchesArea(area.xy)) return;
  Int index = 0;
  if (!w.limit) {
    index = hm->paletteIndex(w.material);
    if (index < 0) return; // the palette is full
  }
  area.setChanged(true);
  const Int R = hm->resolution();
  const Flt speed = BrushClassWin.speed;
  for (Int y = 0; y < R; y++)
    for (Int x = 0; x < R; x++) {
      Flt s = BrushClassWin.strength(SamplePos(area.xy, x, y, R, w.A), true);
      if (s == 0) continue;
      Byte *idx = hm->indexAt(x, y);
      Flt *wt = hm->weightAt(x, y);
      Flt m = speed * s;
      if (w.limit) {
        // A negative strength would add weight in the subtractions below.
        if (s <= 0) continue;
        const Int g = MaxIndex3(wt[0], wt[1], wt[2]);
        Int a = (g + 1) % 3, b = (g + 2) % 3;
        // Leaves g as the heaviest, b as the middle and a as the lightest, with ties going to the
        // lower index.
        if (wt[b] < wt[a] || (wt[b] == wt[a] && b < a)) std::swap(a, b);
        const Flt first = Min(m, wt[a]);
        wt[a] -= first;
        // Max 1 spends what the lightest didn't use on the middle one. Weights 0.6, 0.1, 0.3 with
        // m = 0.2 become 0.6, 0, 0.2, and after the division 0.75, 0, 0.25; Max 2 leaves the 0.3
        // alone.
        if (mb.limitMax1) wt[b] -= Min(wt[b], m - first);
      } else if (!w.material) {
        idx[0] = idx[1] = idx[2] = Byte(index);
        wt[0] = wt[1] = wt[2] = 0;
        continue;
      } else {
        if (mb.slopeOn) {
          // Across() spans two sample steps, hence the 2 in y. Level ground gives a normal
          // straight up and 1 - n.y = 0, and steeper ground moves that towards 1.
          Vec n(Flt(R) * Across(area, x, y, 1, 0, R), 2, Flt(R) * Across(area, x, y, 0, 1, R));
          n.normalize();
          m *= SlopeWeight(1 - n.y, mb.slopeLimit, mb.slopeFlat);
        }
        Int slot = -1;
        for (Int k = 0; k < 3; k++)
          if (idx[k] == index) {
            slot = k;
            break;
          }
        if (slot >= 0) {
          wt[slot] += m;
        } else {
          // A material new to the sample takes the lightest place, whose old weight is lost.
          // Weights 0.7, 0.2, 0.1 with m = 0.3 become 0.7, 0.2, 0.3 and are then divided by 1.2.
          slot = MinIndex3(wt[0], wt[1], wt[2]);
          idx[slot] = Byte(index);
          wt[slot] = m;
        }
      }
      const Flt sum = wt[0] + wt[1] + wt[2];
      // Weights that are all zero stay so, as there is nothing to divide by.
      if (sum != 0) wt[0] /= sum, wt[1] /= sum, wt[2] /= sum;
    }
  area.buildMesh(false, WorldEditorObj.fullRebuild, false, BuildWorkOf(thread));
  TerrainUploadsList.rebuild(area);
}

} // namespace

void MaterialBrush::paint() {
  WorldEditor &we = WorldEditorObj;
  BrushClassWin.updateCells();
  Walk w{this, material(false), selected < 0, we.areaSize()};
  Memc<Byte> work; // the scratch is BuildWorkOf's
  // Has to come before the walk, in which the workers fetch their scratch with BuildWorkOf().
  ReserveBuildWork();
  we.forEachAreaParallel(BrushClassWin.cells, PaintArea, &w, work);
  TerrainUploadsList.flush();
}

MaterialRef MaterialBrush::pickMaterial() const {
  WorldEditor &we = WorldEditorObj;
  Area *a = we.findArea(we.cursorCell);
  if (!a || !a->heightmap || !a->heightmap->matIndex.data || !a->heightmap->matWeight.data) return MaterialRef();
  const AreaHeightmap &hm = *a->heightmap;
  const Int R = hm.resolution();
  const Flt A = we.areaSize();
  // The nearest sample to the cursor: at x = 40 with an area size of 32, cell 1 and 65 samples,
  // 0.25 * 64 gives 16.
  Int x = Clamp(Int(std::lround((we.cursorPos.x / A - Flt(a->xy.x)) * Flt(R - 1))), 0, R - 1);
  Int y = Clamp(Int(std::lround((we.cursorPos.z / A - Flt(a->xy.y)) * Flt(R - 1))), 0, R - 1);
  const Byte *idx = hm.indexAt(x, y);
  const Flt *wt = hm.weightAt(x, y);
  auto at = [&](Int k) { return idx[k] < hm.palette.count ? hm.palette[idx[k]] : MaterialRef(); };
  MaterialRef current = material(false);
  if (current)
    for (Int k = 0; k < 3; k++)
      if (idx[k] && at(k).resource() == current.resource()) {
        // If the slot's material is already here, the pick moves on to the next one with
        // noticeable weight, so repeated clicks step through the sample's materials. The third
        // step comes back to the start.
        for (Int step = 1; step <= 3; step++) {
          Int j = (k + step) % 3;
          if (wt[j] > 0.0002f && at(j)) return at(j);
        }
        return current;
      }
  return at(MaxIndex3(wt[0], wt[1], wt[2]));
}

// --- slope graph ---

void MaterialBrush::Slope::update(const GuiContext &c) {
  if (Gui.mouseOver != this) return;
  const Bool left = (Mouse.buttons[0] & BUTTON_ON) != 0, right = (Mouse.buttons[1] & BUTTON_ON) != 0;
  if (!left && !right) return;
  const Flt x0 = c.offset.x + rect.min.x, w = rect.width();
  MaterialBrush &mb = MaterialBrushWin;
  mb.slopeLimit = w > 0 ? Clamp((Mouse.pos.x - x0) / w, 0.0f, 1.0f) : 0;
  // The left button limits painting to ground flatter than the limit and the right one to steeper;
  // with both held, left wins.
  mb.slopeFlat = left;
}

void MaterialBrush::Slope::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  const MaterialBrush &mb = MaterialBrushWin;
  const Flt x0 = c.offset.x + rect.min.x, y0 = c.offset.y + rect.min.y, w = rect.width(), h = rect.height();
  DrawRectFilled(Color(0, 0, 0, 96), x0, y0, x0 + w, y0 + h);
  const Flt from = mb.slopeFlat ? 0 : mb.slopeLimit, to = mb.slopeFlat ? mb.slopeLimit : 1;
  for (Int i = 0; i < 8; i++) {
    Flt u0 = from + (to - from) * i / 8, u1 = from + (to - from) * (i + 1) / 8, u = (u0 + u1) * 0.5f;
    // Eight strips cover the accepted range, their height following the square of the position as
    // SlopeWeight() squares the limit.
    DrawRectFilled(Color(96, 200, 96, 200), x0 + u0 * w, y0, x0 + u1 * w, y0 + (0.2f + 0.8f * u * u) * h);
  }
  DrawRectBorder(Color(0, 0, 0, 160), x0, y0, x0 + w, y0 + h);
}

// --- update ---

void MaterialBrush::update(const GuiContext &c) {
  Window::update(c);
  // Comes before the hidden test, so a selected tool keeps painting while the window is hidden;
  // slot clicks need it shown.
  if (WorldEditorObj.mode == 0) paintStep();
  if (hidden) return;
  // Clicks on the slots.
  for (Int i = 0; i < SLOTS; i++) {
    if (Gui.mouseOver != &slotImages[i]) continue;
    if (Keyboard.keyState[SCAN_DELETE] & KEY_PUSHED) {
      setMaterial(i, MaterialRef());
      Keyboard.consume(SCAN_DELETE);
    } else if (Mouse.buttons[0] & BUTTON_DOUBLE) {
      selectSlot(i);
      // An empty slot has nothing to edit: the editor would reset its own material instead.
      if (EditMaterial && materials[i]) EditMaterial(materials[i]);
    } else if (Mouse.buttons[0] & BUTTON_PUSHED) {
      selectSlot(selected == i ? -1 : i);
    } else if (Mouse.buttons[1] & BUTTON_PUSHED) {
      // Selected first, so the slot clicked is the current one when the chooser is called.
      selectSlot(i);
      if (ChooseMaterial) ChooseMaterial(this);
    }
  }
}

void MaterialBrush::paintStep() {
  WorldEditor &we = WorldEditorObj;
  const Bool right = (Mouse.buttons[1] & BUTTON_ON) != 0;
  const Bool on = we.cursorValid && (selected >= 0 || limitMax1 || limitMax2) && right;
  // Snapshots are cleared once per press: painting stays true while Alt is held or the cursor
  // misses the terrain, and resuming doesn't clear them again.
  if (on && !painting) we.clearSnapshots();
  painting = on;
  if (on && we.cursorHit && !Keyboard.alt) paint();
  if (we.cursorHit) {
    if ((Mouse.buttons[0] & BUTTON_PUSHED) && selected >= 0 && we.cursorValid) setMaterial(selected, pickMaterial());
    if ((Mouse.buttons[1] & BUTTON_PUSHED) && scaleButton.on) scaling = pickMaterial();
  }
  if (scaling) {
    Material &m = *scaling;
    if (Mouse.buttons[1] & BUTTON_ON) Mouse.keepInPlace();
    if (Mouse.buttons[0] & BUTTON_ON) m.texScale = 1;
    const Flt d = Mouse.delta.x + Mouse.delta.y;
    // Dividing for negative movement makes equal moves cancel out: 0.25 multiplies by 1.25 and
    // -0.25 divides by 1.25. The divisor never falls below 1, and the scale stays within 0.01 and
    // 16.
    m.texScale = Clamp(d >= 0 ? m.texScale * (1 + d) : m.texScale / (1 - d), 0.01f, 16.0f);
    m.refreshDerived();
    // The file is written once, when the right button is released, and only for a material with a
    // file name.
    if (!(Mouse.buttons[1] & BUTTON_ON)) {
      CChar *name = MaterialStore.fileName(scaling.resource());
      if (name && name[0]) m.save(Str(name));
      scaling = MaterialRef();
    }
  }
}

} // namespace Edit
} // namespace KV
