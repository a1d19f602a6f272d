// Fur shells (graphics/Fur.h).
#include "graphics/Fur.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/MainShader.h"
#include "graphics/View.h"
#include "misc/EngineLocks.h"

#include <cmath>

namespace KV {

// Draws fur as a stack of copies of one mesh, each with its own layer image. draw takes a detail
// from FurDetail, FurShells turns it into layer indexes and step values, and the mesh is drawn
// once per shell. The slot SLOT_FUR is shared: frame points it at layer 0, and draw puts layer 0
// back at its end.
FurClass Fur;

namespace {
Str LayerName(Int i) { return Str(u"gfx/fx/fur/") + Str(std::to_string(i).c_str()) + Str(u".gfx"); }
void SetFurImage(Image *image) {
  if (ShaderImage *s = MainShader.params.image(SLOT_FUR)) s->image = image;
}
} // namespace

// The image store's lock comes before DisplayLock: the layers are requested outside it.
void FurClass::create() {
  if (!D3DDevice) return;
  DisplayLockStepOut out;
  layers[0].load(LayerName(0));
}

void FurClass::frame() { SetFurImage(layers[0].resource()); }

void FurClass::loadLayers() {
  DisplayLockStepOut out;
  for (Int i = FUR_LAYERS - 1; i >= 0; i--) layers[i].load(LayerName(i));
  // Set without looking at the results, so a missing layer does not make every draw request them
  // all again.
  layersLoaded = true;
}

void FurClass::del() {
  DisplayLockStepOut out;
  for (ImageRef &r : layers) r.clear();
  layersLoaded = false;
}

Flt FurDetail(const Matrix &matrix) {
  if (!ActiveView.perspective()) return 1;
  Flt z = Dot(matrix.pos - CameraMatrix.pos, CameraMatrix.z) * ActiveView.tanHalf.y;
  Flt scale = matrix.x.length();
  if (scale > 0) z /= scale;
  // The negated test catches NaN as well as depths at or behind the camera.
  if (!(z > 0)) return 1;
  Flt a = 5 / z;
  return a >= 1 ? 1 : a < 0 ? 0 : a;
}

Int FurShells(Flt a, Int layer[FUR_LAYERS], Flt step[FUR_LAYERS]) {
  if (a < 0) a = 0;
  if (a > 1) a = 1;
  // The spacing grows from 1 at a = 1 (47 shells) to 47 at a = 0 (layer 1 alone). At a = 0.1 it is
  // about 8.4, which picks layers 1, 9, 18, 26, 35 and 43.
  Flt s = 47 / (46 * a + 1);
  Int n = 0;
  for (Flt b = 1;; b += s) {
    Int i = Int(std::lround(b));
    if (i > 47 || n >= FUR_LAYERS) break;
    layer[n] = i;
    step[n] = b / 47;
    n++;
  }
  return n;
}

void FurClass::draw(ShaderTech &tech, const Matrix &matrix, void (*drawMesh)(CPtr mesh), CPtr mesh) {
  if (!layersLoaded) loadLayers();
  Int layer[FUR_LAYERS];
  Flt step[FUR_LAYERS];
  Int n = FurShells(FurDetail(matrix), layer, step);
  ShaderParam *stepParam = MainShader.params.param(SLOT_STEP);
  for (Int i = 0; i < n; i++) {
    // A layer the image store could not give is left out: unbound, the shell would be opaque.
    Image *image = layers[layer[i]].resource();
    if (!image) continue;
    SetFurImage(image);
    if (stepParam) stepParam->setFlt(step[i]);
    tech.uploadConstants();
    tech.bindImages();
    drawMesh(mesh);
  }
  SetFurImage(layers[0].resource());
}

} // namespace KV
