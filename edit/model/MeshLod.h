// The Model Editor's windows for lighter versions of the mesh: the level-of-detail window (the
// edited level's switch distance, levels added and removed, two factor boxes) and the simplify
// window, which keeps simplifying a copy of the selected part (or of level 0) on a worker thread
// with the tolerances of its rows and shows the result and its reduction. One instance each,
// MeshEditLodWin and MeshSimplifyWin.
// Sections: level-of-detail window, simplify window.
//
// Threads: the Gui thread, but for the simplify window's worker, which reads source, builds its
// result with the result's buffers (under DisplayLock) and hands it over under lock (see
// MeshSimplifyClass).
#pragma once
#include "edit/EditWidgets.h"
#include "gui/TextLine.h"
#include "mesh/Mesh.h"
#include "mesh/Material.h"
#include "misc/Thread.h"

namespace KV {
namespace Edit {

// --- level-of-detail window ---

struct MeshEditLod : ClosableWindow {
  // A level of crossed upright quads showing a picture of the mesh, drawn from the front; the
  // picture and its material are saved beside the mesh (" billboard.gfx", " billboard.mtrl").
  struct Billboard : ClosableWindow {
    Text texts[2];
    ComboBox boxes[2]; // the picture's size (64 .. 512 pixels), the quads (1 .. 4)
    Button build;

    void create();
    Int pictureSize() const;
    Int planes() const;
  };
  Billboard billboard;
  Text factorTexts[2];
  ComboBox factorBoxes[2]; // index i stands for 10^i; none gives 1
  Button prevLevel, nextLevel;
  Text distanceText;
  TextLine distance; // the edited level's switch distance (its square root: levels keep squares)
  // Levels added after the edited one and removed; the edited further level simplified with the
  // simplify window's tolerances, moved nearer or farther among the further levels (the distances
  // stay in their places, so they keep their order), or given the camera's distance; the
  // billboard sub-window shown.
  Button addLevel, removeLevel, simplifyLevel, nearerLevel, fartherLevel, cameraDistance, billboardButton;

  void create();
  void hide() override; // the billboard too
  // The closable window's update; then a distance typed into the line goes into the level.
  void update(const GuiContext &c) override;
  Int factor1() const;
  Int factor2() const;
  // The edited further level's parts simplified (one undo step); false for the base level.
  Bool simplifyEdited();
  // The edited further level exchanges its parts with its neighbour, by -1 or +1, and stays
  // edited (one undo step); false when there is no such further level.
  Bool moveEdited(Int by);
  // The edited level's switch distance becomes the camera's distance to the mesh's centre.
  void useCameraDistance();
  // A billboard level after the last one (one undo step); false when the mesh has no file to save
  // the picture beside, nothing to draw, or the picture could not be drawn or saved.
  Bool buildBillboard(Int size, Int planes);
};
extern MeshEditLod MeshEditLodWin;

// The mesh drawn unlit from the front (looking along +z) into a size × size software picture
// (B8G8R8A8) that its upright box fills, widest of x and z; alpha is the coverage, from drawing
// over black and over white. Needs the display.
Bool DrawBillboardPicture(const Mesh &mesh, Int size, Image &out);
// The billboard level's part: planes upright quads crossing at the box's vertical axis, each as
// wide as the box's widest of x and z and as high as the box, the picture over each.
void BuildBillboardPart(MeshPart &part, const Box &box, Int planes);

// --- simplify window ---

// The source is copied, and result and shown exchanged, only on the Gui thread while the worker is
// not running; while it runs, source and result are the worker's: it simplifies source into result,
// makes result's render buffers under DisplayLock, and sets resultReady under lock. The Gui thread
// picks the shown parts' techniques.
struct MeshSimplifyClass : ClosableWindow {
  // What the rows edit.
  struct Settings {
    Bool show = true;
    Flt normalDistance = 0.1f, normalCos = 0.9f, posDistance = 0.02f;
  };
  Settings settings;
  MemvOf<Property> rows{32}; // "Show", "Normal Distance", "Normal Cos", "Pos Distance"
  Text usedTexts[3];          // the tolerances of the shown result: normal cos, pos distance, normal distance
  Text percentText;
  Text labels[2];
  Button apply; // the shown result replaces its source in the mesh (one undo step)
  Int sourcePart = -1, partCount = 0;
  Int sourceVertices = 0, sourceFaces = 0;
  MaterialRef sourceMaterial;
  Str sourceName;
  Thread worker;
  Byte showResult = 1; // the "Show" row
  ThreadLock lock;       // guards resultReady (a leaf: nothing else is taken while it is held)
  Byte resultReady = 0;  // guarded by lock
  Flt normalCos = 0, posDistance = 0, normalDistance = 0; // of the pass that runs (read by the worker)
  Flt usedNormalCos = 0, usedPosDistance = 0, usedNormalDistance = 0;
  MeshLevel source, result, shown;

  ~MeshSimplifyClass() override;
  void create();
  void del() override; // waits for the worker first
  void show() override;  // from hidden: the shown level emptied
  void hide() override;  // waits for the running pass
  void update(const GuiContext &c) override;
  // The rows' values by name.
  const Property *row(CChar *name) const;
  // The shown result in place of its source (a part, or all parts of level 0).
  void applyToMesh();
  // Waits for the running pass, out of DisplayLock should the caller hold it (the worker takes it).
  void joinWorker();
};
extern MeshSimplifyClass MeshSimplifyWin;

// One pass: source simplified into result with the tolerances; false (one pass only).
Bool SimplifyWorker(Thread &thread);

} // namespace Edit
} // namespace KV
