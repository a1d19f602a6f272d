// The four views: the layout of all four and of one maximised view, showing, linked and unlinked
// camera moves; the orientation cube driven by the mouse: its parts under the cursor, a click that
// turns to a part's side, a press held too long, and a drag that turns the camera.
#include "edit/Viewport4.h"
#include "misc/Clock.h"
#include "misc/Text.h"

#include "gui/GuiFixture.h"

#include <set>
#include <string>

namespace KV {
namespace {

using namespace Edit;

// Drives four linked or separate cameras through simulated mouse input and reads the resulting
// camera and turn state. SetUp lays the views over a 2.4 by 1.8 area with every camera at the same
// orbit, and runs one frame so the cubes can be hovered. Tests place the mouse with hover, press
// with button, and let time pass with step, since input takes effect in a frame. A click on a cube
// is judged by the turn it starts, a drag by the camera's own angles or target.
struct Viewport4Test : GuiInput {
  Viewport4 views;
  void SetUp() override {
    GuiInput::SetUp();
    // The views draw nothing here; only layout, input and camera state are tested.
    views.create([](Viewport &) {}, *Gui.activeDesktop);
    BuildCubeMesh(views.cubeMesh);
    for (Viewport4::View &v : views.views) v.camera.setOrbit(Vec(0, 0, 0), 0, 0, 0, 5);
    views.setRect(Rectangle(-1.2f, -0.9f, 1.2f, 0.9f));
    views.showViews(true);
    frame();
  }
  void TearDown() override {
    views.del();
    GuiInput::TearDown();
  }
  Vec2 cubeCentre(Int k) const {
    const Rectangle &r = views.cubes[k].rect;
    return Vec2((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
  }
  // Gives an empty name unless the mouse is over this very cube and a part is found, so a part
  // number left from an earlier hover is not reported.
  std::string hoveredName(Int k) {
    Int p = views.cubes[k].part;
    return Gui.mouseOver == &views.cubes[k] && p >= 0 ? views.cubeMesh.parts[p].name : "";
  }
  // Moves the clock by hand before the frame, so how long a press lasts depends on the steps and
  // not on the speed of the machine.
  void step(Flt seconds) {
    Clock.appTime += seconds;
    frame();
  }
};

TEST_F(Viewport4Test, QuadrantsAndOneMaximisedView) {
  // Views run left to right, top row first, and meet at the origin, the middle of the area.
  const Rectangle want[4] = {Rectangle(-1.2f, 0, 0, 0.9f), Rectangle(0, 0, 1.2f, 0.9f), Rectangle(-1.2f, -0.9f, 0, 0),
                             Rectangle(0, -0.9f, 1.2f, 0)};
  for (Int k = 0; k < 4; k++) {
    EXPECT_FLOAT_EQ(views.views[k].viewport.rect.min.x, want[k].min.x) << k;
    EXPECT_FLOAT_EQ(views.views[k].viewport.rect.max.y, want[k].max.y) << k;
    EXPECT_FLOAT_EQ(views.cubes[k].rect.min.x, want[k].min.x + 0.018f);
    EXPECT_FLOAT_EQ(views.cubes[k].rect.max.y, want[k].max.y - 0.018f);
    EXPECT_NEAR(views.cubes[k].rect.width(), 0.21f, 1e-5f);
    EXPECT_FALSE(views.views[k].viewport.hidden);
  }
  // Setting the field is not enough: setRect applies the new layout and showViews hides the other
  // views and cubes.
  views.maximized = 2;
  views.setRect(Rectangle(-1.2f, -0.9f, 1.2f, 0.9f));
  views.showViews(true);
  // View 2 is normally the lower left quarter, ending at (0, 0); maximised it reaches the area's
  // upper right corner.
  EXPECT_FLOAT_EQ(views.views[2].viewport.rect.max.x, 1.2f);
  EXPECT_FLOAT_EQ(views.views[2].viewport.rect.max.y, 0.9f);
  for (Int k = 0; k < 4; k++) {
    EXPECT_EQ(views.views[k].viewport.hidden, k != 2) << k;
    EXPECT_EQ(views.cubes[k].hidden, k != 2) << k;
  }
  views.cubesOn = false;
  views.showViews(true);
  EXPECT_TRUE(views.cubes[2].hidden) << "cubes off";
  views.showViews(false);
  EXPECT_TRUE(views.views[2].viewport.hidden);
}

TEST_F(Viewport4Test, MoveCamerasLinkedAndUnlinked) {
  views.views[0].camera.setOrbit(Vec(10, 0, 0), 0, 0, 0, 5);
  views.mainView().camera.setOrbit(Vec(1, 2, 3), 0, 0, 0, 5);
  views.linked = true;
  // The main target goes from (1, 2, 3) to (2, 2, 3), an offset of (1, 0, 0). View 0 therefore
  // goes from 10 to 11 and view 3 from 0 to 1, instead of all jumping to the given point.
  views.moveCameras(Vec(2, 2, 3));
  EXPECT_FLOAT_EQ(views.views[0].camera.at.x, 11) << "every camera by the main target's offset";
  EXPECT_FLOAT_EQ(views.mainView().camera.at.x, 2);
  EXPECT_FLOAT_EQ(views.views[3].camera.at.x, 1);
  EXPECT_FLOAT_EQ(views.views[3].camera.matrix.pos.x, 1) << "their matrices move along";
  views.linked = false;
  // With linking off, the point is the new target of the current view, so x becomes 7 there and
  // view 0 keeps its 11.
  views.current = &views.views[1];
  views.moveCameras(Vec(7, 0, 0));
  EXPECT_FLOAT_EQ(views.views[1].camera.at.x, 7);
  EXPECT_FLOAT_EQ(views.views[1].camera.matrix.pos.x, 7);
  EXPECT_FLOAT_EQ(views.views[0].camera.at.x, 11) << "only the current view's camera";
}

TEST_F(Viewport4Test, PartAnglesByName) {
  struct Case {
    const char *name;
    Flt yaw, pitch;
  };
  // "u" and "d" look straight along the vertical, where the yaw is free, so they keep the 0.25
  // passed in. Capital letters count as small ones, and a name with no known letter gives zero for
  // both angles.
  const Case cases[] = {{"l", -1.5707964f, 0}, {"RF", 2.3561945f, 0}, {"u", 0.25f, -1.5707964f},
                        {"d", 0.25f, 1.5707964f}, {"rdb", 0.7853982f, 0.7853982f}, {"x", 0, 0}, {"", 0, 0}};
  for (const Case &c : cases) {
    // Starts from 9, a value no case expects, so an angle left unset is noticed.
    Flt yaw = 9, pitch = 9;
    CubePartAngles(c.name, 0.25f, yaw, pitch);
    EXPECT_FLOAT_EQ(yaw, c.yaw) << c.name;
    EXPECT_FLOAT_EQ(pitch, c.pitch) << c.name;
  }
  std::set<std::string> names;
  for (Int i = 0; i < views.cubeMesh.parts.count; i++) names.insert(views.cubeMesh.parts[i].name);
  // 6 faces, 12 edges and 8 corners make 26 parts, each with its own name.
  EXPECT_EQ(names.size(), 26u);
}

TEST_F(Viewport4Test, TheCubeShowsTheSideTheCameraLooksFrom) {
  // A camera at a part's angles sees that part in the middle of the cube, for all 26.
  for (Int i = 0; i < 26; i++) {
    Flt yaw, pitch;
    CubePartAngles(CubePartNames[i], 0, yaw, pitch);
    // Turns the camera first and hovers afterwards, because the part under the cursor is found for
    // the camera's present angles.
    views.views[0].camera.setOrbit(Vec(0, 0, 0), yaw, pitch, 0, 5);
    hover(cubeCentre(0));
    EXPECT_EQ(hoveredName(0), CubePartNames[i]);
  }
}

TEST_F(Viewport4Test, AShortClickTurnsToThePartsSide) {
  views.views[0].camera.setOrbit(Vec(0, 0, 0), 0.2f, -0.1f, 0, 5);
  // Slightly right of the middle, on the band of the edge between the seen face and its neighbour.
  hover(cubeCentre(0) + Vec2(0.055f, 0));
  std::string name = hoveredName(0);
  ASSERT_FALSE(name.empty());
  // A name has one letter for each side the part touches, so two letters mean an edge.
  ASSERT_EQ(name.size(), 2u) << "an edge part";
  button(SDL_BUTTON_LEFT, true);
  step(0.05f);
  button(SDL_BUTTON_LEFT, false);
  step(0.05f);
  Flt yaw, pitch;
  CubePartAngles(name.c_str(), views.topYaw, yaw, pitch);
  // The click only sets up the turn: its start, its target and a progress of 0.
  EXPECT_EQ(views.turning, &views.views[0]);
  EXPECT_EQ(views.turnProgress, 0);
  EXPECT_FLOAT_EQ(views.turnTargetYaw, yaw);
  EXPECT_FLOAT_EQ(views.turnTargetPitch, pitch);
  EXPECT_FLOAT_EQ(views.turnStartYaw, 0.2f);

  // Linked: the main view turns, the angles shifted by its difference to this camera.
  views.turning = nullptr;
  // The main camera differs from this one by 1.0 - 0.2 = 0.8 in yaw and -0.3 + 0.1 = -0.2 in
  // pitch, and the target angles shift by the same amounts. The second hover must meet the same
  // part, as yaw and pitch still come from the first.
  views.linked = true;
  views.mainView().camera.setOrbit(Vec(0, 0, 0), 1.0f, -0.3f, 0, 5);
  hover(cubeCentre(0) + Vec2(0.055f, 0));
  button(SDL_BUTTON_LEFT, true);
  step(0.05f);
  button(SDL_BUTTON_LEFT, false);
  step(0.05f);
  EXPECT_EQ(views.turning, &views.mainView());
  EXPECT_NEAR(views.turnTargetYaw, yaw + 0.8f, 1e-5f);
  EXPECT_NEAR(views.turnTargetPitch, pitch - 0.2f, 1e-5f);
}

TEST_F(Viewport4Test, APressHeldTooLongDoesNotTurn) {
  hover(cubeCentre(0));
  ASSERT_EQ(hoveredName(0), "b");
  button(SDL_BUTTON_LEFT, true);
  // The button is down for 0.05 + 0.1 + 0.1 = 0.25 seconds before the release, against 0.05 in the
  // click that does turn.
  step(0.05f);
  step(0.1f);
  step(0.1f);
  button(SDL_BUTTON_LEFT, false);
  step(0.05f);
  EXPECT_EQ(views.turning, nullptr);
}

TEST_F(Viewport4Test, ADragTurnsTheCameraAndIsNoClick) {
  hover(cubeCentre(0));
  ASSERT_EQ(hoveredName(0), "b");
  Flt yaw = views.views[0].camera.yaw, pitch = views.views[0].camera.pitch;
  button(SDL_BUTTON_LEFT, true);
  // A frame between the press and the first movement lets the cube take the press before it is
  // dragged.
  step(0.02f);
  for (Int i = 0; i < 4; i++) {
    SDL_Event e;
    // Clears the whole event, so fields not set below are zero and not leftover stack bytes.
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = 10;
    e.motion.yrel = -4;
    push(e);
    step(0.1f);
  }
  button(SDL_BUTTON_LEFT, false);
  step(0.02f);
  // Four events of 10 add up to 40, and 40 * 0.005 = 0.2. Vertically, 4 * -4 = -16 gives +0.08, so
  // both angles change against the movement.
  EXPECT_NEAR(views.views[0].camera.yaw, yaw - 0.2f, 1e-4f) << "the yaw decreases by the horizontal movement";
  EXPECT_NEAR(views.views[0].camera.pitch, pitch + 0.08f, 1e-4f);
  EXPECT_EQ(views.turning, nullptr) << "a drag that started on a face ends without a click turn";
  EXPECT_FLOAT_EQ(views.views[1].camera.yaw, 0) << "unlinked: only this view's camera";
}

TEST_F(Viewport4Test, TurnsKeepingThePositionTurnTheCameraAboutItself) {
  views.keepPosition = true;
  // A copy taken before the drag, to compare with the eye position afterwards.
  Vec eye = views.views[0].camera.matrix.pos;
  hover(cubeCentre(0));
  button(SDL_BUTTON_LEFT, true);
  step(0.02f);
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_MOUSEMOTION;
  e.motion.xrel = 20;
  push(e);
  step(0.1f);
  button(SDL_BUTTON_LEFT, false);
  step(0.02f);
  const Camera &cam = views.views[0].camera;
  EXPECT_NEAR(cam.yaw, -0.1f, 1e-4f);
  EXPECT_NEAR(cam.matrix.pos.x, eye.x, 1e-4f) << "the eye stays";
  EXPECT_NEAR(cam.matrix.pos.z, eye.z, 1e-4f);
  // The target began at the origin. With the eye fixed and the yaw changed, it has to swing away
  // from there.
  EXPECT_GT((cam.at - Vec(0, 0, 0)).length(), 0.1f) << "the target moved round it";
}

TEST_F(Viewport4Test, ARightDragPansTheViewOrAllLinkedViews) {
  Display.viewRect(nullptr); // the view's scales turn the mouse's movement into the pan
  for (Bool linked : {false, true}) {
    // Puts the cameras back at the start of each round, since the pan of the first one would
    // otherwise carry into the second.
    for (Viewport4::View &v : views.views) v.camera.setOrbit(Vec(0, 0, 0), 0, 0, 0, 5);
    views.linked = linked;
    hover(cubeCentre(1));
    ASSERT_EQ(Gui.mouseOver, &views.cubes[1]);
    button(SDL_BUTTON_RIGHT, true);
    step(0.02f);
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = 10;
    push(e);
    step(0.05f);
    button(SDL_BUTTON_RIGHT, false);
    step(0.02f);
    const Camera &cam = views.views[1].camera;
    // The scene follows the mouse: the target moves against it, in the view plane.
    EXPECT_LT(cam.at.x, -0.01f) << "linked " << linked;
    EXPECT_NEAR(cam.at.y, 0, 1e-5f);
    EXPECT_NEAR(cam.matrix.pos.x, cam.at.x, 1e-4f) << "the matrix moves along";
    EXPECT_NEAR(cam.yaw, 0, 1e-6f) << "a pan does not turn";
    // View 3 was not under the mouse: it stays at 0 when unlinked and gets the same shift as view
    // 1 when linked.
    EXPECT_NEAR(views.views[3].camera.at.x, linked ? cam.at.x : 0, 1e-5f) << "linked " << linked;
  }
}

} // namespace
} // namespace KV
