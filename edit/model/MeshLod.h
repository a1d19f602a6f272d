// The Model Editor's windows for lighter versions of the mesh: the level-of-detail window (the
// edited level's switch distance, levels added and removed, two factor boxes) and the simplify
// window, which keeps simplifying a copy of the selected part (or of level 0) on a worker thread
// with the tolerances of its rows and shows the result and its reduction. One instance each,
// MeshEditLodWin and MeshSimplifyWin.
// Sections: level-of-detail window, simplify window.
//
// Threads: the Gui thread, but for the simplify window's worker, which reads source and hands its
// result over under lock (see MeshSimplifyClass).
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
  // A stand-in: the billboard of a level is not built here; the sub-window only hides with its
  // owner.
  struct Billboard : ClosableWindow {
    Text texts[2];
    ComboBox boxes[2];
    Button build;
  };
  Billboard billboard;
  Text factorTexts[2];
  ComboBox factorBoxes[2]; // index i stands for 10^i; none gives 1
  Button prevLevel, nextLevel;
  Text distanceText;
  TextLine distance; // the edited level's switch distance (its square root: levels keep squares)
  Button addLevel, removeLevel;

  void create();
  void hide() override; // the billboard too
  // The closable window's update; then a distance typed into the line goes into the level.
  void update(const GuiContext &c) override;
  Int factor1() const;
  Int factor2() const;
};
extern MeshEditLod MeshEditLodWin;

// --- simplify window ---

// The source is copied, and result and shown exchanged, only on the Gui thread while the worker is
// not running; the worker reads source and writes result under lock, with resultReady.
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
  ThreadLock lock;       // guards resultReady and result while the worker runs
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
};
extern MeshSimplifyClass MeshSimplifyWin;

// One pass: source simplified into result with the tolerances; false (one pass only).
Bool SimplifyWorker(Thread &thread);

} // namespace Edit
} // namespace KV
