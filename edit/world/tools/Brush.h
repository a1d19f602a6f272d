// The terrain brush shared by the height, material, colour and object brushes: its window (shape,
// size, strength, softness, rotation, stamp), the area test and the strength at a world point, and
// the terrain meshes that the brushes' workers changed, brought to the device by the Gui thread.
//
// Threads: the window is changed on the Gui thread only, never while a brush walks its areas, so
// touchesArea and strength read plain fields from any worker. TerrainUploads::lock guards the two
// lists of TerrainUploads; it is a leaf (nothing is taken while it is held).
#pragma once
#include "edit/EditWidgets.h"
#include "gui/Button.h"
#include "gui/ComboBox.h"
#include "gui/Slider.h"
#include "gui/Text.h"
#include "math/Rectangle.h"
#include "misc/Thread.h"

namespace KV {
namespace Edit {

struct Area;
struct HeightmapBuildWork;

struct BrushClass : Window {
  Window window; // shows the stamp while the stamp is on
  Button button; // puts the sliders back to their defaults
  Text texts[3];
  Slider sliders[4]; // size, speed, softness, rotation
  ComboBox combo;    // the tiled stamp's scale
  TabsImage shapeTabs;
  Button stampButton, tileButton;
  GuiImage stampPreview;

  // The shape: 0 circle, 1 square. Kept from shapeTabs' selection by its callback, so workers read
  // a plain field.
  Int shape = 0;
  Flt size = 4;          // radius in metres, > 0
  Flt speed = 0.1f;      // what the brushes multiply in
  Flt soft = 0.5f;       // 0 < soft <= 1: the soft rim's share of the radius
  Flt angleCos = 1, angleSin = 0;
  Flt areaMargin = 1;    // the shape's reach: 1 for the circle, sqrt(2) for the square (turned)
  Flt stampScale = 1.0f / 64;
  Bool stampOn = false, stampTiled = false; // the two buttons' states, for the workers
  RectangleI cells = RectangleI(0, 0, -1, -1);
  Image stampSoft;       // L8, software
  Image stampShow;       // the preview's texture
  Str stampName;

  // Builds the window and the stamp window on parent, hidden.
  void create(GuiObj &parent);
  void setStamp(const Str &name);
  Bool touchesArea(VecI2 cell) const;
  Flt strength(const Vec2 &p, Bool useStamp) const;
  // cells from the World Editor's stroke (the two cursor points), widened as touchesArea does.
  void updateCells();
  void setSize(Flt metres);
  void setShape(Int value);
  void setAngle(Flt radians);
  void hide() override;
  void show() override;
  void update(const GuiContext &c) override;
  void fromSliders();

 private:
  void toEditor(); // the World Editor's brush outline fields
};
extern BrushClass BrushClassWin;

// Terrain meshes the brushes' workers changed on the CPU side. The Gui thread then writes the
// patched vertex heights into the existing buffers, or makes the buffers of rebuilt meshes and
// picks their techniques, all under one hold of DisplayLock.
struct TerrainUploads {
  ThreadLock lock;       // guards patched and rebuilt
  Memc<Area *> patched;  // vertex heights changed in the geometry
  Memc<Area *> rebuilt;  // meshes rebuilt without buffers
  void patch(Area &a);   // any thread
  void rebuild(Area &a); // any thread
  void forget(const Area &a);
  void flush();          // the Gui thread
};
extern TerrainUploads TerrainUploadsList;

// The mesh builders' scratch of worker `thread` (the thread index of a parallel walk), kept
// between walks. ReserveBuildWork makes one per core before a walk, on the Gui thread: the pool
// is then only read while the workers run.
HeightmapBuildWork &BuildWorkOf(Int thread);
void ReserveBuildWork();

// The area's terrain mesh rebuilt (workers: without buffers, listed for the Gui thread's flush).
void RebuildAreaTerrain(Area &a, Bool fullRebuild);

// The terrain tools are used one at a time: choosing tool (0 a height mode, 1 a colour slot, 2 a
// material slot, 3 "Scale", 4 "Max 1", 5 "Max 2") deselects the others.
void SelectTerrainTool(Int tool);

// The world position of heightmap sample (x, y) of the area at cell.
Vec2 SamplePos(VecI2 cell, Int x, Int y, Int res, Flt areaSize);

} // namespace Edit
} // namespace KV
