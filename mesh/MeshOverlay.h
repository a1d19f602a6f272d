// Marks laid over the solid scene in the overlay pass (and over the palette intensity in the
// palette passes): a MeshOverlay is a piece of a mesh's own surface cut out by a box and drawn
// again in a material of its own; a Decal is a box whose material is projected onto whatever
// depth lies inside it. Both draw with a fade; the world keeps them per area and timed.
// Sections: mesh overlays, decals, decal boxes.
//
// Creation, loading and drawing: the main thread under DisplayLock (buffers and techniques);
// saving reads only. The decal boxes are made with the renderer and deleted with it.
#pragma once
#include "math/Box.h"
#include "math/Matrix.h"
#include "math/Plane.h"
#include "mesh/Mesh.h"

namespace KV {

struct ShaderTech;

// --- mesh overlays ---

struct MeshOverlayPart {
  Flt distance = 0; // the source level's distance, from which this part is used
  MeshRender mesh;
};

struct MeshOverlay {
  Int meshInfo[3] = {}; // vertexes, triangles and quads of the cut geometry, kept with the box
  Box box = Box(Vec(0, 0, 0), Vec(0, 0, 0));
  Matrix matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0)); // the cutting box
  Mems<MeshOverlayPart> parts; // one per level of the source mesh that kept faces
  MaterialRef material;
  ShaderTech *tech = nullptr; // from "Overlay"; null: not drawn

  MeshOverlay() = default;
  MeshOverlay(const MeshOverlay &) = delete;
  MeshOverlay &operator=(const MeshOverlay &) = delete;
  ~MeshOverlay() { del(); }

  // Cuts mesh's surface (placed by meshMatrix, identity when null) inside the box (axes = half
  // extents) in every level; false and an empty overlay when nothing of it lies in the box.
  Bool create(const Mesh &mesh, const MaterialRef &material, const Matrix &box, const Matrix *meshMatrix = nullptr);
  void del();
  void delParts();

  // Version 0: the part count, and with parts meshInfo, box, matrix, the material's name and each
  // part's distance and render. A failed load leaves the overlay empty.
  Bool save(File &f) const;
  Bool load(File &f);

  void setTechnique();
  // The part for the distance of the matrix from the camera: from the last part down, the first
  // whose distance is at or below it, else part 0.
  Int pickLevel(const Matrix &m) const;
  // The box of the cube -1..1 under the matrix, and the six planes through pos ± each axis with
  // the axis outwards.
  static void SetClipBox(const Matrix &m, Box &bounds, Plane planes[6]);
  // "OverlayParams" (0.8, alpha, the cutting matrix), the material, depth test, cull mode 1 and
  // blending mode 7.
  void setShaderParams(Flt alpha) const;
  void draw(Flt alpha) const;
};

// --- decals ---

struct DecalTechSet {
  ShaderTech *plain = nullptr, *normal = nullptr, *palette = nullptr; // "Decal", "DecalN", "DecalP"
};
// The main shader's decal techniques (null before it is loaded).
DecalTechSet DecalTechniques();

struct Decal {
  Byte flags = 0; // non-zero: drawn only where stencil mode 2 passes (the terrain's mark)
  Vec4 color = Vec4(1, 1, 1, 1);
  Matrix matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0)); // axes = half extents
  MaterialRef material;
  ShaderTech *tech = nullptr, *paletteTech = nullptr; // overlay pass, palette passes

  // Byte 0 (version), flags, colour (4 Flt), the matrix, the material's name.
  void save(File &f) const;
  // False for another version or a cut record (the decal zeroed); picks the techniques.
  Bool load(File &f);
  // The overlay one: none without a base-0 image, "Decal" with base 0 only, "DecalN" with both;
  // the palette one: "DecalP".
  void pickTechniques();
  void zero();
  void draw(Flt alpha) const;
};

// --- decal boxes ---

// The cube -1..1 uploaded twice: as it is (the outside box) and with its faces reversed (the
// inside box, drawn when the camera is within the decal).
extern MeshRender DecalBoxOutside, DecalBoxInside;
void CreateDecalBoxes();
void DelDecalBoxes();
// Chains the boxes into the renderer's creation and deletion; once.
void InstallDecalHooks();

} // namespace KV
