// The frame's lights: the descriptions that emitters submit, the light list with its limiting,
// fading and ordering, the lights' shader values, and their passes (deferred quads, forward
// re-draws of the solid pass, volumetric shafts).
// Sections: descriptions, the list entry, the list, light passes.
//
// Main thread, under DisplayLock (the renderer's frame); the lists are emptied when a frame ends.
#pragma once
#include "math/Color.h"
#include "math/Matrix.h"
#include "math/Rectangle.h"
#include "math/Solids.h"
#include "misc/Memc.h"

namespace KV {

struct Image;

// --- descriptions ---

// 36 bytes, the "Light_dir" source.
struct LightDir {
  Flt vol = 0;                 // volumetric amount (shafts only above 2e-4)
  Flt volExp = 1, volMax = 0.5f; // passed to the shader unchanged
  Vec dir = Vec(0, -1, 0);     // the direction the light travels (unit)
  Vec color = Vec(1, 1, 1);

  // Appended unless too dark or while the forward renderer draws its additional lights.
  void submit(Bool shadow, CPtr owner) const;
  // "Light_dir" in the space of cam (dir negated: toward the light).
  void setParams(const Matrix &cam) const;
  void setParamsCurrent() const; // with CameraMatrix
};
// 36 bytes, the "Light_point" and "Light_sqr" source.
struct LightPoint {
  Flt power = 1, vol = 0, volMax = 0.5f;
  Vec pos = Vec(0, 0, 0), color = Vec(1, 1, 1);

  void submit(Flt shadowOpacity, CPtr owner) const;    // kind 2
  void submitSqr(Flt shadowOpacity, CPtr owner) const; // kind 3
  void setParams(const Matrix &cam, Flt volScale) const;
  void setParamsSqr(const Matrix &cam, Flt volScale) const;
  Flt range() const;    // kind 2: sqrt(power · 31.874998)
  Flt rangeSqr() const { return power; } // kind 3
};
// 68 bytes.
struct LightCone {
  Flt falloff = 0.5f, vol = 0, volMax = 0.5f;
  Vec color = Vec(1, 1, 1);
  Pyramid pyramid = Pyramid(OrientationPos(Vec(0, 0, 1), Vec(0, 1, 0), Vec(0, 0, 0)), 1, 10);

  // "Light_cone", 84 bytes: -1/falloff, 1/falloff, vol·volScale, volMax, colour, then the apex,
  // the axes x, y, z, the height and the scale in cam's space.
  void setParams(const Matrix &cam, Flt volScale) const;
};
static_assert(sizeof(LightDir) == 36 && sizeof(LightPoint) == 36 && sizeof(LightCone) == 68, "description sizes");

// Submissions below this brightness are dropped; shafts need more volume than this.
constexpr Flt LIGHT_MIN = 2e-4f;
constexpr Flt POINT_RANGE_FACTOR = 31.874998f;

// --- the list entry ---

enum LightKind : Int { LIGHT_NONE = 0, LIGHT_DIR = 1, LIGHT_POINT = 2, LIGHT_SQR = 3, LIGHT_CONE = 4 };

struct Light {
  Int kind = LIGHT_NONE;
  Bool shadow = false;
  Flt shadowOpacity = 0;
  Color lightMapColor = Color(0, 0, 0, 0); // cones with a projected image
  Flt lightMapSpecular = 0, lightMapScale = 0;
  Rectangle rect = Rectangle(0, 0, 0, 0);  // screen units the light can touch
  CPtr owner = nullptr;                    // only compared
  Image *lightMap = nullptr;
  union Desc {
    LightDir dir;
    LightPoint point;
    LightCone cone;
    Desc() : cone() {}
  } desc;

  void setDir(const LightDir &d, Bool shadow, CPtr owner);
  void setPoint(const LightPoint &p, const Rectangle &rect, Flt shadowOpacity, CPtr owner);
  void setSqr(const LightPoint &p, const Rectangle &rect, Flt shadowOpacity, CPtr owner);
  // Nothing submits cones; drawing code and tests fill them with this.
  void setCone(const LightCone &c, const Rectangle &rect, Flt shadowOpacity, CPtr owner);

  Vec pos() const;   // point kinds: the position; cones: the apex; else zero
  Flt vol() const;
  Flt range() const; // point kinds and cones; 0 for directional lights

  // One light into lightAccum (deferred) or the solid pass lit by it into target (forward).
  void drawDeferred();
  void drawForward(Image *target);
};

// The shadow rule applied to the caller's condition.
Bool LightCastsShadow(Bool wanted);

// --- the list ---

extern Memc<Light> Lights;
extern Light CurLight; // the light being drawn

// The owner fades of the previous frame.
struct LightFade {
  Flt fade;
  CPtr owner;
};
constexpr Int LIGHT_FADES_MAX = 32;
struct LightFadeList {
  LightFade fades[LIGHT_FADES_MAX];
  Int count = 0;
};
extern LightFadeList LightFades;

// Keeps the "MaxLights" nearest and brightest (directional first) and fades owners in.
void LimitLights();
// The last directional light, searched from the end, becomes entry 0.
void MoveDirLightFirst();
void ClearLights();    // frees the lists (renderer shutdown)
void InitLightState(); // renderer start
// The colour recorded with every following mesh instance.
void SetHighlightColor(Color c);
// The light the simple path and the blend pass use without a directional frame light.
extern LightDir DefaultLightDir;

// --- light passes ---

// Every entry from the last to the first, then the main view back.
void DrawLightsDeferred();
// The forward solid pass: the main light with the base pass, the others additively.
void DrawLightsForward(Image *target);
// The forward main light, or -1; Lights limited and ordered first.
Int ForwardMainLight();
// The blend pass's light: the first light when directional, else the default; sets
// Renderer.blendShadowMaps.
void SetBlendLight();
// Renderer.lightMode of a light drawn forward: maps = the map count (0 without shadow maps).
Int ForwardLightMode(Int kind, Int maps);

// The shafts of a light with shadow maps into quarter2.
void VolumetricDir(Int maps, const LightDir &light, Bool clouds);
void VolumetricPoint(const LightPoint &light);
void VolumetricSqr(const LightPoint &light);
void VolumetricCone(const LightCone &light);

} // namespace KV
