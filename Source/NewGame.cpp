// The new-game window (Source/NewGame.h). Sections: the heroes, building, the frame, drawing.
#include "Source/NewGame.h"
#include "Source/GameState.h"
#include "platform/State.h"

#include "Source/StartUp.h"
#include "game/ObjectParams.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Light.h"
#include "graphics/Renderer.h"
#include "graphics/TextStyle.h"
#include "gui/Gui.h"
#include "gui/GuiStyle.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Touch.h"
#include "math/Color.h"
#include "mesh/MeshBundle.h"
#include "mesh/Skeleton.h"
#include "misc/Clock.h"

using namespace KV;

// Lets the player choose one of three heroes shown live in a viewport. BuildNewGame loads the
// window hidden and prepares a skeleton for each hero; NewGameUpdate poses them every frame and
// turns mouse and touch input into hovered and selected. The viewport's callback renders the scene
// through NewGameRender. NewGameOk turns the selection into NewGameHero and starts the game state.
// A hero is an index from 0 to 2 throughout, and -1 means none.
NewGameSetClass NewGameSet;

// --- the heroes ---
const CChar *const HeroNames[3] = {u"Rogue", u"Warrior", u"Sorceress"};
static const CChar *const HeroObjects[3] = {u"obj/chr/fantasy/rogue/0.obj", u"obj/chr/fantasy/warrior/0.obj",
                                            u"obj/chr/fantasy/sorceress/0.obj"};
static const CChar *const HeroSkeletons[3] = {u"obj/chr/fantasy/rogue/0.skel", u"obj/chr/fantasy/warrior/0.skel",
                                              u"obj/chr/fantasy/sorceress/0.skel"};
// The positions rise with the index, in the same order as the thirds of the viewport that HeroAt
// maps to heroes.
static const Flt HeroX[3] = {-0.8f, 0, 0.8f};
static constexpr Int KEY_ESCAPE = 1;

// A mesh that cannot be loaded ends the program inside getOrExit, so the result is used without a
// null test.
static Mesh &MeshOf(CChar *name) { return *static_cast<Mesh *>(MeshStore.getOrExit(name, nullptr, false)); }

// The root matrix: a half-turn about the vertical axis (facing the camera) at the hero's x.
static Matrix HeroMatrix(Int hero) {
  Matrix m;
  m.setRotateY(3.14159265f);
  m.pos = Vec(HeroX[hero], 0, 0);
  return m;
}

// --- building ---
static Viewport *TheViewport() { return static_cast<Viewport *>(NewGameSet.find(Str(), GO_VIEWPORT)); }
static Window *TheWindow() { return static_cast<Window *>(NewGameSet.find(Str(), GO_WINDOW)); }

void BuildNewGame() {
  NewGameSet.hovered = NewGameSet.selected = -1;
  Matrix identity;
  identity.identity();
  for (Int h = 0; h < 3; h++)
    NewGameSet.skels[h].create(static_cast<const Skeleton *>(SkeletonStore.getOrExit(HeroSkeletons[h], nullptr, false)), 1, identity);
  NewGameSet.load(u"gui/new game.gobj");
  // Hidden before it joins the desktop, so the window stays out of sight until MenuNew shows it.
  NewGameSet.hide();
  if (Gui.activeDesktop) NewGameSet.addTo(*Gui.activeDesktop);
  static_cast<Window *>(NewGameSet.get(Str(), GO_WINDOW))->flags &= Byte(~WIN_MOVABLE);
  static_cast<Button *>(NewGameSet.get(u"OK", GO_BUTTON))->setCallback(NewGameOk, &NewGameSet);
  static_cast<Button *>(NewGameSet.get(u"Cancel", GO_BUTTON))->setCallback(NewGameCancel, &NewGameSet);
  Viewport &view = *static_cast<Viewport *>(NewGameSet.get(Str(), GO_VIEWPORT));
  view.drawCallback = NewGameViewportDraw;
  // 30 degrees, in radians.
  view.fov = 0.5235988f;
  // The objects file keeps no view planes: the display's, as the menu's look set them.
  view.from = Display.settings.viewNear;
  view.range = Display.settings.viewFar;
}

void ClearNewGame() {
  NewGameSet.clear();
  // NewGameUpdate skips a hero whose skeleton is gone, so the deleted instances are not posed.
  for (SkelInstance &s : NewGameSet.skels) s.del();
  NewGameSet.hovered = NewGameSet.selected = -1;
}

void NewGameOk(Ptr) {
  const Int s = NewGameSet.selected;
  // With nothing selected, OK does nothing and the window stays open.
  if (s < 0 || s > 2) return;
  // Set before the state change, because the game state continues the saved game when no hero is
  // chosen.
  NewGameHero = static_cast<ObjectParams *>(ObjectParamsStore.getOrExit(HeroObjects[s], nullptr, false));
  GameState.set(0.5f);
}

void NewGameCancel(Ptr) { NewGameSet.hide(); }

// --- the frame ---
Int HeroAt(const Viewport &viewport, Flt x) {
  const Vec2 at = viewport.screenPos();
  const Flt w = viewport.rect.max.x - viewport.rect.min.x;
  // The position as a fraction of the width: 0.3 in a viewport 0.9 wide gives 1/3 and so hero 0,
  // while 0.45 gives hero 1. Points left or right of the viewport fall to heroes 0 and 2, and a
  // width of zero gives hero 0.
  const Flt f = w > 0 ? (x - at.x) / w : 0;
  return f <= 1.0f / 3 ? 0 : f <= 2.0f / 3 ? 1 : 2;
}

void NewGameUpdate() {
  for (Int h = 0; h < 3; h++) {
    SkelInstance &s = NewGameSet.skels[h];
    if (!s.skeleton) continue;
    // The pose is cleared first, since the animations are laid onto what is there, and the
    // matrices come last because they are computed from the finished pose. The two fist animations
    // are held at their time 0.
    s.resetPose();
    s.applyAnimByName(u"anim/stand.anim", Clock.appTime, 1);
    s.applyAnimByName(u"Anim/fist-l.anim", 0, 1);
    s.applyAnimByName(u"Anim/fist-r.anim", 0, 1);
    s.computeMatrices(HeroMatrix(h));
  }
  Viewport *view = TheViewport();
  Window *window = TheWindow();
  // Hovering is worked out anew each frame, while the selection stays until another hero is
  // pushed.
  NewGameSet.hovered = -1;
  if (view && Gui.mouseFocus == view) {
    NewGameSet.hovered = HeroAt(*view, Mouse.pos.x);
    if (Mouse.buttons[0] & BUTTON_PUSHED) NewGameSet.selected = NewGameSet.hovered;
    // Tested after the push, so that NewGameOk sees a selection made in the same frame.
    if (Mouse.buttons[0] & BUTTON_DOUBLE) NewGameOk(&NewGameSet);
  }
  for (Int i = 0; view && i < Touches.count; i++) {
    const Touch &t = Touches[i];
    if (t.guiObj != view) continue;
    if (t.state & BUTTON_PUSHED) NewGameSet.selected = HeroAt(*view, t.pos.x);
    if (t.state & BUTTON_DOUBLE) NewGameOk(&NewGameSet);
  }
  if (window && Gui.activeWindow == window && ((Mouse.buttons[1] & BUTTON_PUSHED) || (Keyboard.keyState[KEY_ESCAPE] & KEY_PUSHED))) {
    // The input is consumed so that GameKeys, which runs later in the same frame, does not act on
    // the same Escape.
    Mouse.consumeAll();
    Keyboard.consumeAll();
    NewGameSet.hide();
  }
  for (Int i = 0; window && i < Touches.count; i++) {
    const Touch &t = Touches[i];
    // A new touch on anything outside the window closes it, with no need for the window to be
    // active.
    if ((t.state & BUTTON_PUSHED) && !window->contains(t.guiObj)) NewGameSet.hide();
  }
}

// --- drawing ---
void NewGameViewportDraw(Viewport &) {
  Rectangle(-Display.extent.x, -Display.extent.y, Display.extent.x, Display.extent.y).draw(Color(0, 0, 0, 230), true);
  Camera camera;
  camera.setOrbit(Vec(0, 0, 0), 0, -0.1f, 0, 3);
  camera.computeVelocities(2).makeActive();
  // Only the motion blur comes back afterwards: the bloom flags stay as the heroes want them.
  const Int motion = Display.settings.motionMode;
  Display.motionMode(0).bloomFlag1(false).bloomFlag2(true);
  Renderer.combine = true;
  Renderer.eyeAdaptation = false;
  Renderer.render(NewGameRender);
  // These two switches return to fixed values, not to saved ones as the motion blur does; the code
  // counts on combine being off and eye adaptation on outside this callback.
  Renderer.combine = false;
  Renderer.eyeAdaptation = true;
  Display.motionMode(motion);
}

void NewGameRender() {
  // Renderer calls this function for its passes; meshes and light are submitted in the preparing
  // pass alone, so they are not queued again in the others.
  if (Renderer.drawPass != PASS_PREPARE) return;
  MeshOf(u"obj/chr/fantasy/rogue/0.mesh").submitSkinned(NewGameSet.skels[0]);
  // The warrior's body and clothing are separate meshes on one skeleton, so they move as one.
  for (const CChar *m : {u"obj/chr/fantasy/warrior/0.mesh", u"obj/chr/fantasy/warrior/armor.mesh",
                         u"obj/chr/fantasy/warrior/boot.mesh", u"obj/chr/fantasy/warrior/pants.mesh"})
    MeshOf(m).submitSkinned(NewGameSet.skels[1]);
  MeshOf(u"obj/chr/fantasy/sorceress/0.mesh").submitSkinned(NewGameSet.skels[2]);
  const Int s = NewGameSet.selected;
  if (s >= 0 && s <= 2) {
    Mesh &pentagram = MeshOf(u"Effects/Pentagram/0.mesh");
    const Vec at = NewGameSet.skels[s].root.matrix.pos - Vec(0, 0.5f, 0);
    // Two copies turn at different speeds about the same point: after 10 seconds one has turned 5
    // radians and the other 2.
    for (Flt speed : {0.5f, 0.2f}) {
      Matrix m;
      m.setRotateY(speed * Clock.appTime);
      m.pos = at;
      pentagram.submitStill(m);
    }
  }
  LightDir light;
  light.dir = Normalize(Vec(1, -1, 2));
  // The light fills what the ambient colour leaves: an ambient of 0.2 gives 0.8, so a surface
  // facing the light gets 1 in total.
  light.color = Vec(1, 1, 1) - Display.settings.ambientColor;
  light.submit(false, nullptr);
}

void DrawHoveredHero() {
  const Int h = NewGameSet.hovered;
  if (h < 0 || h > 2) return;
  // The centre of the label. The panel reaches 0.2 to each side, so its left edge stays 0.1 to the
  // right of the mouse position.
  const Vec2 at(Mouse.pos.x + 0.3f, Mouse.pos.y - 0.14f);
  if (GuiStyle *panel = static_cast<GuiStyle *>(GuiStyleStore.getOrExit(u"gui/style/region/0.gstl", nullptr, false)))
    panel->draw(Rectangle(at.x - 0.2f, at.y - 0.04f, at.x + 0.2f, at.y + 0.04f));
  // A copy, so the shrinking below does not change the shared default style.
  TextStyle style = DefaultTextStyle;
  style.size *= 0.8f;
  style.align = Vec2(0, 0);
  DrawTextAt(style, at, HeroNames[h]);
}
