// The four views of the World and Model Editors: quadrants or one maximised view, each a Viewport
// with its own camera, and in the top-left corner of each an orientation cube that turns or pans
// the camera when dragged and turns it to look from a side when one of its 26 parts is clicked.
// Sections: the cube, the four views, the cube's parts.
//
// Threads: the Gui thread; the owning editor drives it.
#pragma once
#include "graphics/Camera.h"
#include "gui/Desktop.h"
#include "gui/Viewport.h"
#include "mesh/Mesh.h"

namespace KV {
namespace Edit {

struct Viewport4 {
  struct View {
    Viewport viewport;
    Camera camera;
    // The viewport's rectangle becomes the display's view, its camera the current one.
    void setView();
  };

  // --- the cube ---
  struct Cube : GuiCustom {
    Int part = -1;       // under the mouse; -1 none
    Flt pressTime = -1e9f; // Clock.appTime of the last left press
    Viewport4 *owner = nullptr;
    View *view = nullptr;

    void update(const GuiContext &c) override;
    void draw(const GuiContext &c) override;
    void hoverTest(const GuiContext &c) override;

   private:
    Bool usable(const GuiContext &c) const;
    Matrix cubeMatrix() const;
  };

  // --- the four views ---
  View views[4]; // 0 top-left, 1 top-right, 2 bottom-left (the main view), 3 bottom-right
  Bool panGround = false;    // the cube's pan moves on the ground plane, else in the view plane
  Bool keepPosition = false; // cube turns turn the camera about itself
  Bool linked = false;       // the four cameras move and turn together
  Bool cubesOn = true;
  Int maximized = -1;        // -1 shows all four
  Flt topYaw = 0;            // the yaw of a look straight down or up
  // The turn animation a cube click starts; the owner advances it.
  Flt turnProgress = 1, turnStartYaw = 0, turnTargetYaw = 0, turnStartPitch = 0, turnTargetPitch = 0;
  View *turning = nullptr;
  Rectangle rect = Rectangle(0, 0, 0, 0);
  View *current = nullptr;
  Mesh cubeMesh;
  Cube cubes[4];
  // The hovered part alone, for its brightened draw; rebuilt when another part is hovered.
  Mesh highlightMesh;
  const MeshPart *highlightSource = nullptr; // an owner that reloads cubeMesh clears it

  Viewport4();
  // Creates the views and cubes with the draw callback (user: this) and adds them to parent.
  void create(void (*draw)(Viewport &), GuiObj &parent);
  void del();
  void setRect(const Rectangle &r);
  void showViews(Bool on);
  View *hoveredView();
  View &mainView() { return views[2]; }
  void moveCameras(const Vec &pos);
  // The camera of a view, by its viewport.
  View *viewOf(const Viewport &viewport);
};

// --- the cube's parts ---

// The yaw and pitch (radians) a click on the part asks for; "u" and "d" keep topYaw. Any other
// name gives 0, 0.
void CubePartAngles(CChar8 *name, Flt topYaw, Flt &yaw, Flt &pitch);
// The 26 part names, faces first.
extern CChar8 *const CubePartNames[26];
// A cube of side 1 about the origin cut into 26 parts (faces, edges, corners), each named after
// the side it shows: the part a camera at the part's angles faces.
void BuildCubeMesh(Mesh &mesh);

} // namespace Edit
} // namespace KV
