// Shadows of the frame's lights: cascaded maps of directional lights, six faces of point lights
// and one map of cones, each view in its cell of the 2 × 3 shadow atlas and drawn by the render
// callback in the shadow-map pass; or shadow volumes in the stencil. The deferred path resolves
// the maps into the screen-space shadow term (alphaTarget) and may blur it.
// Sections: settings, views, lights' shadows.
//
// Main thread, under DisplayLock (the renderer's light passes).
#pragma once
#include "math/Matrix.h"
#include "math/Rectangle.h"

namespace KV {

struct LightDir;
struct LightCone;

// --- settings ---

struct ShadowSettingsClass {
  // The split fraction of split i of n when installed (the game's), else DefaultSplitFraction.
  Flt (*split)(Int i, Int n) = nullptr;
  Flt localScale = 1; // faces of point lights and cones
  Flt coneScale = 1;  // cones
};
extern ShadowSettingsClass ShadowSettings;

// c = i/n: 0.035·c + c·(c^2.3 − 0.035·c).
Flt DefaultSplitFraction(Int i, Int n);
// 0 for i = 0, 1 for i = n, else the installed split or the default.
Flt ShadowSplitFraction(Int i, Int n);
// The atlas cell of directional split i.
extern const Int ShadowSplitCells[6];

// --- views ---

// The projection from DisplayView, the active camera and its frustum back.
void RestoreMainView();
enum ShadowViewFlag : UInt {
  SHADOW_VIEW_TEST = 1,   // drawn only when the camera's frustum meets the view's
  SHADOW_VIEW_CLOUDS = 2, // the clouds' map of the view too
};
// One shadow view in its cell (cell -1: the cone's square of twice the size at the atlas
// origin); false when flag SHADOW_VIEW_TEST skipped it.
Bool RenderShadowView(Int border, Int cell, const Matrix &light, UInt flags, Flt from, Flt range, const Vec2 &fov, Int fovMode,
                      Flt back);
// The matrix from a cell's clip space into the atlas (x, y only; depth kept).
Matrix4x4 ShadowAtlasMatrix(Int cell);

// --- lights' shadows ---

// True when the shadow is in the stencil buffer, false when maps were drawn (count: their
// number). With resolve, into the screen-space shadow term and the light's shafts.
Bool ShadowMapsDir(Int *count, const LightDir &light, Bool resolve);
Bool ShadowMapsPoint(const Vec &pos, Flt range, Bool resolve);
Bool ShadowMapsCone(const LightCone &light, Bool resolve);
// Shadow volumes of the callback into the stencil of the light's rect (CurLight.rect).
void StencilShadows(const Vec &lightVec);
// The shadow term blurred over rect (null: the whole view).
void BlurShadowBuffer(const Rectangle *rect);
// The deferred water was drawn this frame outside the mirrored view: the lights reach it too.
Bool WaterLit();
extern Bool ShadowCloudsIncluded;

} // namespace KV
