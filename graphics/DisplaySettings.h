// The display's settings record: every graphics setting of the engine with its value at start.
// The setters that limit and apply them are on the display; the settings loader writes a few of
// these straight in before the device exists.
#pragma once
#include "misc/Types.h"
#include "math/Vec.h"

namespace KV {

// A shadow map larger than this can't be created on common devices; without a bound one bad value in
// the settings file would make every start fail.
constexpr Int SHADOW_MAP_SIZE_MAX = 8192;

struct DisplaySettings {
  // Stored only: the renderer reads them when it draws.
  Bool dither = true, particlesSoft = true, particlesSmooth = true, texMipFilter = true;
  Bool tesselation = false, volumetricLights = false, shadowJitter = false;
  Bool ambientJitter = true, ambientNormal = true, ambientHalfRes = true;
  Bool motionSmooth = false, motionSkyVel = true, grassShadow = false, grassMirror = false;
  Byte maxLights = 0, texFilter = 8, texLod = 0, shadowSoft = 0, shadowMapNum = 6, ambientSoft = 1, motionLeaks = 2;
  Int shadowMode = 1, ambientMode = 0, motionMode = 0, dofMode = 0, edgeSoften = 0;
  Byte bloomBlurs = 2;
  // Bloom: flag 1 the maximum filter, flag 2 half resolution; bloomSoft the wider blur.
  Bool bloomFlag1 = false, bloomFlag2 = true, bloomSoft = true, shadowLightFlag = false;
  // Eye adaptation: the rate (the luminance keeps 1/rate of its gap per second) and the centre
  // weighting; depth of field: its intensity, half resolution and blur count.
  Flt eyeAdaptRate = 6.5f, dofIntensity = 1;
  Bool eyeAdaptWeight = true, dofHalfRes = true;
  Byte dofBlurs = 1;
  // Volumetric lights: the most light the shafts add, and added rather than laid over.
  Flt volMax = 1;
  Bool volAdd = false;
  // Edge detection (0 off, 1 straight onto the picture, 2 through a softened edge image) and the
  // strength of "EdgeSoften" 1 and 2.
  Int edgeDetect = 0;
  Flt edgeSoftenAmount = 1;

  // Re-pick the mesh techniques.
  Bool texMacro = true;
  Int texDetail = 2, texReflect = 2, bumpMode = 2;

  // Sent to shader parameters.
  Vec ambientColor = Vec(0.4f, 0.4f, 0.4f);
  Flt ambContrast = 1.2f, ambRange = 0.3f, ambScale = 2.5f, ambBias = 0.3f;
  Flt bloomOriginal = 1.0f, bloomScale = 0.3f, bloomCut = 0.3f, bloomContrast = 1.0f;
  Flt motionScale = 0.04f;
  Flt dofPower = 1.0f, dofZ = 0, dofRange = 30;
  Flt hdrExposure = 0.75f, hdrContrast = 0.2f, hdrMaxDark = 0.1f, hdrMaxBright = 2.0f;
  Flt lodA = 1, lodB = 2, lodC = 2;
  Flt tesselationDensity = 60;
  Flt grassRange = 50, grassRangeSqr = 2500;

  // Reset the device.
  Bool sync = false;
  Byte multiSample = 0, superSample = 0;
  Bool hpRt = false, hdr = false;
  Int shadowMapSize = 1024, cloudsMapSize = 80;

  // Screen and view.
  Flt gamma = 0, aspect = 0, guiScale = 1;
  Int aspectMode = 0;
  Flt viewNear = 0.05f, viewFar = 100;
  Vec2 fov = Vec2(1.3089969f, 1.3089969f);
  Int fovMode = 0;
  Flt bendScale = -0.75f, bendLift = -1.0f;
  Flt textSharpness = 0.75f;
  Flt rendererTuning = 1.0f;
};

} // namespace KV
