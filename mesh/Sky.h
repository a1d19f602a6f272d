// The one global sky (an atmospheric gradient or one or two sky boxes, optionally with stars,
// drawn as a ball around the camera and faded into the scene by distance), the sun and the
// further sky bodies drawn at the far end of the view, and the sun's screen-space rays.
// Sections: sky, sky bodies, the renderer's hooks.
//
// Main thread, under DisplayLock (drawing and the shader values); the game changes the settings
// on the main thread between frames. Image references are counted references of ImageStore.
#pragma once
#include "graphics/Image.h"
#include "graphics/ShaderParam.h"
#include "math/Matrix.h"
#include "math/Vec.h"
#include "mesh/MeshRender.h"
#include "misc/Memc.h"

namespace KV {

// --- sky ---

struct SkyClass {
  Bool on = false;
  Bool flag1 = true; // false: the "V" variants (no sun highlight)
  Flt frac = 0.8f;   // where the sky starts, as a fraction of the view range
  Flt density = 1, horizonExp = 4, boxBlend = 0.5f;
  Vec4 horizonColor = Vec4(0.4f, 0.48f, 0.64f, 1.0f), skyColor = Vec4(0.27f, 0.34f, 0.49f, 0.9f);
  Matrix3x3 starOrn = Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1));
  MeshRender ball;
  Image *skyBox[2] = {}, *starMap = nullptr;

  // What the last draw did (for the frame's checks): the technique, its radius, background mode.
  ShaderTech *lastTech = nullptr;
  Flt lastRadius = 0;
  Bool lastBackground = false;

  SkyClass() = default;
  SkyClass(const SkyClass &) = delete;
  SkyClass &operator=(const SkyClass &) = delete;

  // Each sets its shader value only when the value differs.
  void setHorizonColor(const Vec4 &c);
  void setSkyColor(const Vec4 &c);
  void setColors(const Vec4 &horizon, const Vec4 &sky) {
    setHorizonColor(horizon);
    setSkyColor(sky);
  }
  void setStartFraction(Flt f); // clamped to 2e-4..1
  void setDensity(Flt d);       // clamped to the smallest normal float..1
  void setHorizonExp(Flt e);
  void setBoxBlend(Flt b);
  void setStarOrn(const Matrix3x3 &m);

  void useAtmosphere();
  void useSkyBox(Image *box);
  void useSkyBox(Image *a, Image *b);
  void setStarMap(Image *image);

  // The defaults through the setters, and the ball (under DisplayLock): the renderer's start.
  void reset();
  // "SkyFracMulAdd" for the scene passes.
  void setSceneFraction();
  // The sky pass.
  void draw();
  void del();

  // The technique the draw would take now (null: none); background mode into *background.
  ShaderTech *technique(Bool *background = nullptr) const;

 private:
  Bool densityFlag() const;
  Bool starsFlag() const;
};
extern SkyClass Sky;

// --- sky bodies ---

struct Astro {
  Bool draw = true, blend = true;
  Byte glow = 0;
  Flt size = 0.15f; // image half size as a fraction of the view range
  Vec pos = Vec(-0.577350f, 0.577350f, -0.577350f);
  Color imageColor = Color(255, 255, 255, 255);
  Image *image = nullptr;
  Vec lightColor = Vec(0, 0, 0);
  Flt lightVol = 0, lightVolExponent = 1, lightVolSteam = 0.5f;

  Astro() = default;
  Astro(const Astro &o) { *this = o; }
  Astro &operator=(const Astro &o);
  ~Astro();
  void setImage(Image *i); // counted

  void submitLight() const;
  // False when it was skipped (off, no image, outside the view).
  Bool drawBody() const;
};

struct SunClass : Astro {
  Vec2 highlight = Vec2(0.1f, 0.07f);
  Int raysMode = 2; // 0 none, 1 rays, 2 high quality where the display supports it
  Bool raysSoft = false;
  Byte raysRes = 0; // 0 quarter0, 1 half0, 2 the destination
  Vec raysColor = Vec(0, 0, 0);
  Int raysState = 0;
  Vec2 raysScreenPos = Vec2(0, 0);

  SunClass() { glow = 128; }
  void updateRaysState();
  Bool setRaysParams(Image *src);
  void drawRays(Image *dest, Image *src);
  // Whether the rays would be drawn at all (fog after the sky can hide them).
  Bool raysVisible() const;
};
extern SunClass Sun;
extern Memc<Astro> Astros;
extern Bool AstrosOn;

void AstrosSubmitLights();
void AstrosDraw();

// --- the renderer's hooks ---

// Sky, sky bodies, clouds and the rays into the renderer's hooks (chained with those installed
// before): start, the sky pass, the scene fraction, the rays.
void InstallSkyHooks();

} // namespace KV
