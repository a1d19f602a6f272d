// Water: the materials every water surface is drawn with (a file form and a store), the one
// infinite water plane with its settings and resources, the lakes and rivers that world areas own
// (a file form, the height query), and the drawing of all of it inside the renderer's frame with
// the test whether the camera is under water.
// Sections: material, bodies, the water object.
//
// Materials and bodies load on the asking thread under their store's lock (WaterMaterialStore);
// drawing, the shader values and the device objects are the main thread's, under DisplayLock.
#pragma once
#include "graphics/Image.h"
#include "math/Box.h"
#include "math/Plane.h"
#include "math/Triangle.h"
#include "math/Vec.h"
#include "mesh/MeshRender.h"
#include "misc/File.h"
#include "misc/ResourceStore.h"

namespace KV {

// --- material ---

struct WaterMaterial {
  Flt density = 0.3f, densityAdd = 0.45f, densityUnder = 0.02f, densityUnderAdd = 0.6f;
  Flt scaleColor = 200, scaleNormal = 10, scaleBump = 100, rough = 1;
  Flt reflectFake = 0.1f, reflect = 0.18f, refract = 0.1f, refractReflect = 0.06f, refractUnder = 0.01f;
  Flt specular = 1.5f, wave = 0.25f, fresnelPow = 5.5f, fresnelRough = 4;
  Vec fresnelColor = Vec(0.1f, 0.1f, 0.1f), color = Vec(0.42f, 0.5f, 0.58f);
  Vec colorUnderSurface = Vec(0.26f, 0.35f, 0.42f), colorUnderDepths = Vec(0.1f, 0.2f, 0.3f);
  ImageRef colorMap, normalMap, reflectionMap;
  ImageRef heightMap; // the normal image's wave height for vertex shaders, never saved

  WaterMaterial() = default;
  WaterMaterial(const WaterMaterial &) = delete;
  WaterMaterial &operator=(const WaterMaterial &) = delete;
  ~WaterMaterial() { del(); }
  void del();

  // Replaces the three images and derives the height image (Water's own material only).
  void setTextures(const ImageRef &color, const ImageRef &normal, const ImageRef &reflection);
  void setShaderParams();

  // Version byte 0, 17 floats, 4 vectors, three image names relative to folder.
  Bool save(File &f, CChar *folder = nullptr) const;
  // False and nothing changed for another version or a truncated record.
  Bool load(File &f, CChar *folder = nullptr);
  Bool save(const Str &name) const; // the file replaced whole
  Bool load(const Str &name);
};
extern ResourceStoreOf<WaterMaterial> WaterMaterialStore;

// --- bodies ---

struct WaterBody {
  Flt depth = 0;
  Bool lake = false;
  Box box = Box(Vec(0, 0, 0), Vec(0, 0, 0));
  MeshGeometry geometry;
  MeshRender render;
  WaterMaterial *material; // never null; not owned

  WaterBody();
  WaterBody(const WaterBody &) = delete;
  WaterBody &operator=(const WaterBody &) = delete;
  ~WaterBody();

  // Positions, first texture coordinates, triangles and quads of src; null: the global material.
  void create(const MeshGeometry &src, Bool lake, Flt depth, WaterMaterial *material);
  Bool flat() const { return box.max.y - box.min.y <= 0.01f; }
  // How far below the surface pos lies, when it is inside the body.
  Bool heightAt(const Vec &pos, Flt *out) const;
  // DrawPass 13, by Water.mode: 0 draw, 1 reflection request, 2 camera inside test.
  void draw();

  Bool save(File &f, CChar *folder = nullptr) const;
  Bool load(File &f, CChar *folder = nullptr);
};

// --- the water object ---

struct WaterClass : WaterMaterial {
  Bool planeOn = false, reflection = true;
  Byte reflectionMode = 0, reflectionShift = 2;
  Vec planePos = Vec(0, 0, 0), planeNormal = Vec(0, 1, 0);
  Bool planeVisible = false, begun = false, deferred = false, deferredDrawn = false, simple = true;
  Byte mode = 0, shadows = 0;
  Bool depthAvail = false;
  Flt underFactor = 0;
  Vec2 offset = Vec2(0, 0), yMulAdd = Vec2(0, 0);
  Quadrangle quad = Quadrangle();
  Plane underPlane = Plane(Vec(0, 0, 0), Vec(0, 1, 0));
  MeshRender grid;
  Image heightImage; // a derived height image (none on GL: the normal image serves)
  WaterMaterial *under = nullptr;
  Byte targetMode = 2;
  const WaterMaterial *lastSet = nullptr; // whose values the shader holds this frame

  WaterClass() = default;
  ~WaterClass();

  void setSimple(Bool on);
  // With the renderer's effect images: the own images and the grid (under DisplayLock).
  void create();
  void del();
  void update(const Vec2 &vel);

  void prepare();
  void drawPlane();
  void begin();
  void end();
  void testUnder(const Plane &surface, WaterMaterial *material);
  void clearHelper();
  // The frame's water step when the water went into the targets: the scene drawn through them into
  // the other colour target (returned), and the depth through the water made the linear depth.
  Image *apply(Image *first);
  // The frame's underwater step: the scene seen from under the chosen water; returns its image.
  Image *underwater(Image *first);
  void bindScene(Image *copy);
  void unbindScene();

  // The plane's screen band from the band ends yA, yB and the viewport's y0..y1, with d the camera's
  // y axis against the plane normal; false when the plane is hidden.
  static Bool Band(Flt yA, Flt yB, Flt y0, Flt y1, Flt d, Vec2 &mulAdd);
};
extern WaterClass Water;

// The material for the frame's techniques: the forward family's slot for shadows and soft edges.
inline Int WaterTechIndex(Int shadows, Bool soft) { return shadows * 2 + (soft ? 1 : 0); }

} // namespace KV
