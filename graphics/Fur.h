// Fur shells: the 48 layer images, the shell count by the mesh's size on screen and the drawing
// of one mesh's shells with the fur technique already current.
//
// Main thread, under DisplayLock (the frame's blend list draws fur); the layers are requested from
// the image store outside it, whose lock comes first.
#pragma once
#include "graphics/Image.h"
#include "math/Matrix.h"

namespace KV {

struct ShaderTech;

constexpr Int FUR_LAYERS = 48;

struct FurClass {
  ImageRef layers[FUR_LAYERS]; // layer i from "gfx/fx/fur/<i>.gfx"
  Bool layersLoaded = false;   // all 48 have been requested

  // Renderer creation, the hardware device only: layer 0 from the image store.
  void create();
  // Each frame: "Fur" = layer 0.
  void frame();
  // Layers 47 down to 0 from the image store.
  void loadLayers();
  // The shells of one mesh placed by matrix: drawMesh(mesh) draws it whole once per shell, after
  // "Fur" and "Step" are set and the technique's constants uploaded. The layers are loaded on
  // the first call.
  void draw(ShaderTech &tech, const Matrix &matrix, void (*drawMesh)(CPtr mesh), CPtr mesh);
  void del();
};
extern FurClass Fur;

// The detail a of a fur mesh placed by matrix in the view in effect: 1 for orthographic views
// and near meshes, 5 / (view depth × the view's vertical tan(fov / 2) / x-axis length) beyond.
Flt FurDetail(const Matrix &matrix);
// The shells at detail a: their layer indexes (1..47) and "Step" values; the count.
Int FurShells(Flt a, Int layer[FUR_LAYERS], Flt step[FUR_LAYERS]);

} // namespace KV
