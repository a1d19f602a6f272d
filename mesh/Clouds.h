// The sky's clouds: up to four scrolling layers on a dome around the camera, and a ray-marched
// cloud volume drawn at reduced resolution over the scene (which can also draw the sun's cloud
// shadow map).
// Sections: layers, volume, both.
//
// Main thread, under DisplayLock (drawing and the shader values).
#pragma once
#include "graphics/Image.h"
#include "graphics/ShaderParam.h"
#include "math/Vec.h"
#include "mesh/MeshRender.h"

namespace KV {

// --- layers ---

struct CloudLayer {
  Color color = Color(255, 255, 255, 255);
  Flt scale = 0;
  Vec2 pos = Vec2(0, 0), vel = Vec2(0, 0);
  ImageRef image;
};

struct LayeredClouds {
  Bool drawInSky = false;
  CloudLayer layer[4];
  Bool depthBlend = false;
  Byte layers = 0;
  Flt scaleY = 0, maskContrast = 0;
  MeshRender dome;

  // The layer defaults, the shader values and the dome (under DisplayLock).
  void create();
  // layers = min(n, 4); a non-null image goes to each of the first layers.
  void configure(Byte n, const ImageRef &image);
  // Each active layer's pos advanced by its vel over the game step.
  void update();
  void setShaderParams();
  // The sky draws the layers inside its own dome.
  Bool drawnInSky() const;
  // The technique draw would take (null: none).
  ShaderTech *technique() const;
  void draw();
  void del();
};

// --- volume ---

struct VolumetricClouds {
  Bool halfRes = false;
  ImageRef image, detail;
  Flt param[5] = {3, 0.5f, 0.25f, 0.03f, 0.77f}; // density, coverage cut, thickness, step, height
  Vec2 pos = Vec2(0, 0);
  Vec color0 = Vec(0.38f, 0.38f, 0.38f), color1 = Vec(0.7f, 0.7f, 0.7f);

  // The "Cloud" structure's 18 values for the camera in effect and the view range.
  void cloudValues(Flt out[18]) const;
  void scroll(const Vec2 &vel);
  void set(const ImageRef &volume, const ImageRef &detailVolume);
  void draw();
  void drawMap();
  void del();
};

// --- both ---

struct CloudsClass {
  LayeredClouds layered;
  VolumetricClouds volumetric;
  // The renderer's clouds step; returns the sun-ray mask it bound, or null.
  Image *draw();
};
extern CloudsClass Clouds;

} // namespace KV
