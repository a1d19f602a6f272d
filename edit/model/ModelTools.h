// The Model Editor's small tool windows: leaf attachment (a click on a part's texture gives every
// leaf of the selected parts its hanging point), fur length, texture mapping, the settings of
// destructible-mesh generation and the animation's length. One instance each: MaterialLeafWin,
// FurLengthWin, TexMapWin, DestructGenerateWin, AnimationLengthWin.
// Sections: leaf attachment, fur length, texture mapping, destructible generation, animation length.
//
// Threads: the Gui thread only; nothing here is guarded.
#pragma once
#include "edit/EditWidgets.h"
#include "gui/Desktop.h"
#include "gui/Slider.h"
#include "gui/TextLine.h"
#include "mesh/DestructibleMesh.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"

namespace KV {


namespace Edit {

// --- leaf attachment ---

// Every leaf (faces connected through shared edges) of the part gets as its helper position the
// point that uv marks on the leaf's face nearest to uv in texture space. Nothing without
// texture coordinates; equal vertexes are merged first.
void AttachLeaves(MeshGeometry &geometry, const Vec2 &uv);

struct MaterialLeaf : ClosableWindow {
  GuiImage image; // the base texture the user clicks on

  void create();
  // The shown texture; then a click or drag on it attaches the selected parts' leaves.
  void update(const GuiContext &c) override;
  // The texture a click refers to, by the order of the editor's choice.
  ImageRef chosenImage() const;
};
extern MaterialLeaf MaterialLeafWin;

// --- fur length ---

// The slider sets the fur length (the vertexes' size, 0..1) of the tab's choice: every vertex of
// the selected parts, or the selected vertexes of the selected part. One undo step per drag.
struct FurLength : ClosableWindow {
  Tabs target; // 0 the selected parts, 1 the selected vertexes
  Slider length;
  Bool editing = false; // a drag of the slider has stored its undo step

  void create();
  void update(const GuiContext &c) override;
  void apply(Flt value);
};
extern FurLength FurLengthWin;

// --- texture mapping ---

// The button maps the first texture coordinates of the selected parts by projecting their
// positions along the tab's axis (X, Y or Z) into their box, 0..1.
struct TexMap : ClosableWindow {
  Tabs axis;
  Button map;

  void create();
  void apply();
};
extern TexMap TexMapWin;

// --- destructible generation ---

// The settings of generation, edited by DestructGenerateWin's rows. Start values as below; the
// material reference is released at exit (ReleaseDestructSettings, by the host).
struct DestructSettingsRecord {
  Bool convex = true;      // pieces closed as the convex hull of their share of the mesh
  Bool hullPhysics = true; // physical parts as convex hulls, else boxes
  Int seed = 5;            // of the cutting points
  Int pieces = 8;
  Flt texScale = 1.0f;     // of the interior faces' planar mapping
  MaterialRef interior;    // of the faces made by the cuts
};
extern DestructSettingsRecord DestructSettings;

// A plain window: Escape does not close it.
struct DestructGenerate : Window {
  MemvOf<Property> rows{32};
  Button generate;

  void create();
  void del() override;
  void setInteriorMaterial(Material *material);
  // The mesh broken into the settings' pieces, each with its physical part, into the editor's
  // destructible mesh (one undo step).
  void generatePieces();
};
extern DestructGenerate DestructGenerateWin;

// The mesh cut into settings.pieces cells around points chosen by settings.seed inside its box;
// false (and out empty) when the mesh has no faces.
Bool GenerateDestructible(const Mesh &mesh, const DestructSettingsRecord &settings, DestructibleMesh &out);

// --- animation length ---

struct AnimationLength : ClosableWindow {
  TextLine length;     // seconds
  Text lengthText, hint;
  CheckBox scaleKeys;  // the keys' times follow the new length
  Button apply, reset, close;

  void create();
  void show() override; // from hidden: the line gets the animation's length
  void applyLength();
};
extern AnimationLength AnimationLengthWin;

} // namespace Edit
} // namespace KV
