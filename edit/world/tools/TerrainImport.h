// The terrain import windows: an image written into the heights, the colour maps or the material
// maps of a rectangle of areas. The three share the position and range rows, the "Allow Undo"
// option, the walk over the areas (each created when missing, loaded, written, saved and freed)
// and the mapping of the image over the whole range.
// A material slot takes a material dropped on it or picked from the material list that a left
// click on it toggles; a right click empties it. The texts are English whatever the application
// language, as in the brush windows beside them.
//
// Threads: the Gui thread only; an apply walks the areas one after the other.
#pragma once
#include "edit/EditWidgets.h"
#include "edit/world/AreaHeightmap.h"
#include "gui/CheckBox.h"
#include "gui/Desktop.h"
#include "gui/TextLine.h"
#include "math/Rectangle.h"

namespace KV {
namespace Edit {

// The inclusive cells chosen by a position p and a range r: rangeMode 1 a size, 2 a target cell,
// any other a radius.
RectangleI ImportAreaRange(Int rangeMode, VecI2 p, VecI2 r);
// Whether undo is offered: the range's samples (cells x res x res) at most 4,096 areas of 65 x 65.
Bool ImportUndoAllowed(const RectangleI &range, Int res);
// Where sample (x, y) of a w x h map of the area at cell samples a W x H image stretched over range.
Vec2 ImportImagePos(Int x, Int y, Int w, Int h, VecI2 cell, const RectangleI &range, Int W, Int H);

// The writing steps (area heightmap of cell inside range, from the source image).
// mode 0 (and others) Set between lo and hi, 1 Add a x hi, 2 Sub a x hi; heights in area units.
void ImportHeights(AreaHeightmap &hm, VecI2 cell, const RectangleI &range, const Image &source, Int mode, Flt lo, Flt hi);
// mode 1 Blend by alpha (times the image's alpha with imageAlpha), others Set; a missing colour
// map is made white R8G8B8 first.
void ImportColours(AreaHeightmap &hm, VecI2 cell, const RectangleI &range, const Image &source, Int mode,
                   Bool imageAlpha, Flt alpha);
struct MaterialWeight {
  Int index;
  Flt weight;
};
// -1 when a is heavier, 1 when b is, 0 when equal.
Int CompareMaterialWeight(const MaterialWeight &a, const MaterialWeight &b);
// slots: the materials of red, green, blue and alpha; mode 1 Blend with intensity, others Set.
void ImportMaterials(AreaHeightmap &hm, VecI2 cell, const RectangleI &range, const Image &source, Int mode,
                     Flt intensity, const MaterialRef slots[4]);

// The shared walk: a new editing step, then every cell of range created, loaded, given a
// heightmap, marked changed, written by step, saved and freed.
typedef void (*ImportStep)(AreaHeightmap &hm, VecI2 cell, const RectangleI &range, Ptr user);
void RunTerrainImport(const RectangleI &range, Bool undo, ImportStep step, Ptr user);

// What the three windows share: the mode, position, range and undo rows and the apply button.
struct TerrainImportWindow : ClosableWindow {
  Text labels[11];
  Tabs rangeMode, applyMode;
  TextLine posX, posZ, rangeX, rangeZ;
  CheckBox allowUndo;
  Button apply;
  Image source; // the dropped file, in memory; empty until one was dropped

  RectangleI areaRange() const;
  Bool undoChosen() const { return allowUndo.on && !allowUndo.hidden; }
  // The undo option shown by the undo limit while this window is active.
  void update(const GuiContext &c) override;

 protected:
  // The window, the mode tabs with the given names and the rows every import has.
  void createRows(GuiObj &parent, const Rectangle &r, const Str &title, CChar *const *modes, Int modeCount,
                  Int modeSelected, void (*applyFunc)(Ptr));
  Text &label(Int i, const Vec2 &at, const Str &text, Bool right);
};

struct HeightmapImport : TerrainImportWindow {
  TextLine minY, maxY;
  GuiImage imageBox;
  Image preview;

  ~HeightmapImport() override;
  void create(GuiObj &parent);
  void setImage(const Str &path);
};

struct ColormapImport : TerrainImportWindow {
  TextLine alphaField;
  CheckBox imageAlpha;
  GuiImage imageBox;
  Image preview;

  ~ColormapImport() override;
  void create(GuiObj &parent);
  void setImage(const Str &path);
};

struct MaterialImport : TerrainImportWindow {
  Tabs previewTabs;
  TextLine intensityField;
  GuiImage previewImages[5];
  GuiImage slotImages[4]; // red, green, blue, alpha
  MaterialRef slotMaterials[4];
  Image previews[5]; // the image, then its red, green, blue and alpha channel, 64 x 64

  ~MaterialImport() override;
  void create(GuiObj &parent);
  void setImage(const Str &path);
  void setMaterial(Int slot, MaterialRef material);
  // The slot whose image is target, -1 for any other object: how a pick from the material list
  // finds its way back.
  Int slotOf(Ptr target) const;
  void update(const GuiContext &c) override;
  // What the host's material list does with a slot: toggle the list to choose a material for the
  // target (the slot's image); the list's pick then comes back through slotOf and setMaterial.
  // Unset, a left click on a slot does nothing.
  static void (*ChooseMaterial)(Ptr target);
};

extern HeightmapImport HeightmapImportWin;
extern ColormapImport ColormapImportWin;
extern MaterialImport MaterialImportWin;

void ApplyHeightmapImport();
void ApplyColormapImport();
void ApplyMaterialImport();

} // namespace Edit
} // namespace KV
