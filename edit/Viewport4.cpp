// The four views: layout, showing, linked camera moves; the orientation cube's projection, hover
// test, drawing and mouse handling; the cube's parts and their angles.
#include "edit/Viewport4.h"
#include "graphics/Display.h"
#include "graphics/RenderState.h"
#include "gui/Gui.h"
#include "input/Mouse.h"
#include "misc/Clock.h"
#include "misc/Text.h"

namespace KV {
namespace Edit {

// Lays out four camera views and draws over each a cube that steers its camera. setRect() places
// the viewports and derives the cubes' places from them, and showViews() hides what the maximised
// state excludes. For a cube, hoverTest() picks the part under the mouse, draw() brightens it, and
// update() turns a drag into camera movement or a short click into the start angles and targets of
// a turn that the owner plays. The part names tie this together: BuildCubeMesh() shapes each part
// from the same angles that a click on it later asks for.
constexpr Flt CUBE_SIZE = 0.21f, CUBE_INSET = 0.018f, CLICK_TIME = 0.15f;
constexpr Flt DEG45 = 0.7853982f, DEG90 = 1.5707964f, DEG135 = 2.3561945f, DEG180 = 3.1415927f;

// --- the four views ---

void Viewport4::View::setView() {
  viewport.setView();
  camera.makeActive();
}

Viewport4::Viewport4() { current = &views[2]; }

void Viewport4::create(void (*draw)(Viewport &), GuiObj &parent) {
  for (Int k = 0; k < 4; k++) {
    views[k].viewport.create(draw, this);
    parent.add(views[k].viewport);
    cubes[k].create(this);
    cubes[k].owner = this;
    cubes[k].view = &views[k];
    parent.add(cubes[k]);
  }
  current = &views[2];
}

void Viewport4::del() {
  for (Int k = 0; k < 4; k++) {
    cubes[k].del();
    views[k].viewport.del();
  }
  cubeMesh.del();
  highlightMesh.del();
  highlightSource = nullptr;
}

Viewport4::View *Viewport4::viewOf(const Viewport &viewport) {
  // Views are matched by address, so the argument must be the viewport held in views, not a copy
  // of it.
  for (View &v : views)
    if (&v.viewport == &viewport) return &v;
  return nullptr;
}

void Viewport4::setRect(const Rectangle &r) {
  rect = r;
  if (maximized < 0 || maximized > 3) {
    // Y grows upwards here, so the top views take the range from mid.y to max.y.
    Vec2 mid((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
    views[0].viewport.setRect(Rectangle(r.min.x, mid.y, mid.x, r.max.y));
    views[1].viewport.setRect(Rectangle(mid.x, mid.y, r.max.x, r.max.y));
    views[2].viewport.setRect(Rectangle(r.min.x, r.min.y, mid.x, mid.y));
    views[3].viewport.setRect(Rectangle(mid.x, r.min.y, r.max.x, mid.y));
  } else {
    // The other three viewports keep their old rectangles. After a change of maximized, setRect()
    // and showViews() both have to run again, as they are what reads it.
    views[maximized].viewport.setRect(r);
  }
  for (Int k = 0; k < 4; k++) {
    const Rectangle &v = views[k].viewport.rect;
    // The cube hangs from the viewport's top-left corner. With that corner at (0, 0) it covers x
    // from 0.018 to 0.228 and y from -0.228 to -0.018.
    cubes[k].setRect(Rectangle(v.min.x + CUBE_INSET, v.max.y - CUBE_INSET - CUBE_SIZE, v.min.x + CUBE_INSET + CUBE_SIZE,
                               v.max.y - CUBE_INSET));
  }
}

void Viewport4::showViews(Bool on) {
  for (Int k = 0; k < 4; k++) {
    Bool shown = on && (maximized == -1 || maximized == k);
    views[k].viewport.setHidden(!shown);
    cubes[k].setHidden(!(shown && cubesOn));
  }
}

Viewport4::View *Viewport4::hoveredView() {
  for (View &v : views)
    if (Gui.mouseOver == &v.viewport) return &v;
  return nullptr;
}

void Viewport4::moveCameras(const Vec &pos) {
  if (linked) {
    // The shift is taken before the loop, because the loop moves the main camera too. Each camera
    // gets the same shift, so the offsets between them survive: with the main target at x = 1 and
    // pos at x = 3, all four move by 2.
    Vec delta = pos - mainView().camera.at;
    for (View &v : views) v.camera.moveBy(delta);
  } else if (current) {
    current->camera.at = pos;
    current->camera.rebuildMatrix();
  }
}

// --- the cube ---

namespace {
// The display's view and the camera, kept across the cube's projection.
struct SavedProjection {
  // The initialisers capture the state when the object is made, so it must be declared before
  // CubeProjection() changes anything. The destructor then restores it on whichever path leaves
  // the scope.
  RectangleI pixels = Display.viewPixels;
  Flt nearZ = Display.settings.viewNear, farZ = Display.settings.viewFar;
  Vec2 fov = Display.settings.fov;
  Int mode = Display.settings.fovMode;
  Camera camera = CurrentCamera;
  ~SavedProjection() {
    Display.view(pixels, nearZ, farZ, fov, mode);
    camera.makeActive();
  }
};
} // namespace

Bool Viewport4::Cube::usable(const GuiContext &c) const {
  return view && owner && owner->cubeMesh.parts.count && !hidden && !c.hidden;
}

// The world's orientation 3.3 units in front of the view's camera.
Matrix Viewport4::Cube::cubeMatrix() const {
  // The axes stay those of the world while the position follows the camera, so the cube keeps its
  // place on screen and appears to turn as the camera turns.
  const Matrix &m = view->camera.matrix;
  return Matrix(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), m.pos + m.z * 3.3f);
}

static void CubeProjection(const Rectangle &r, Camera &camera) {
  Vec2 fov(0.5235988f, 0.5235988f);
  Display.viewScreen(r, 0.1f, 100, &fov, 2); // mode 2: the field of view on both axes
  camera.makeActive();
}

void Viewport4::Cube::hoverTest(const GuiContext &c) {
  if (!usable(c)) return;
  Rectangle r = rect + c.offset;
  if (!Cuts(Mouse.pos, r & c.clip)) return;
  SavedProjection saved;
  CubeProjection(r, view->camera);
  Vec start, dir;
  ScreenToRay(Mouse.pos, start, dir);
  Matrix m = cubeMatrix();
  Int best = -1;
  // Starts above 1 so that the first hit is taken; after that a nearer hit wins. If the near side
  // is hit at 0.028 of the ray and the far side at 0.038, the near part is kept.
  Flt bestFrac = 2;
  const MeshParts &parts = owner->cubeMesh.parts;
  for (Int i = 0; i < parts.count; i++) {
    Flt frac;
    if (RayHitGeometry(start, dir * 100, parts[i].geometry, &m, &frac) && frac < bestFrac) {
      bestFrac = frac;
      best = i;
    }
  }
  if (best >= 0) {
    part = best;
    Gui.mouseOver = this;
  }
}

void Viewport4::Cube::draw(const GuiContext &c) {
  if (!usable(c)) return;
  SetClipRect(&c.clip);
  SavedProjection saved;
  CubeProjection(rect + c.offset, view->camera);
  ApplyTexFilterSettings();
  // The lock lasts until UnlockDepthTest() at the end, so a return added between the two would
  // leave it in force for later drawing.
  SetDepthTestLocked(false);
  Matrix m = cubeMatrix();
  owner->cubeMesh.drawTinted(m, nullptr);
  const MeshParts &parts = owner->cubeMesh.parts;
  if (Gui.mouseFocus == this && part >= 0 && part < parts.count) {
    // The hovered part again, brightened.
    static const Vec4 bright(2, 2, 2, 2);
    // The four cubes share one highlight mesh, keyed by the part's address. Reloading cubeMesh may
    // put another part at the same address, which is why the key has to be cleared then.
    if (owner->highlightSource != &parts[part]) {
      owner->highlightMesh.createParts(1);
      owner->highlightMesh.parts[0].create(parts[part], ~0u);
      owner->highlightSource = &parts[part];
    }
    owner->highlightMesh.drawTinted(m, &bright);
  }
  ResetSamplers();
  UnlockDepthTest();
}

void Viewport4::Cube::update(const GuiContext &c) {
  if (Gui.mouseFocus != this || !owner || !view) return;
  // The press time is stored before the click test, so the frame of the press already counts as a
  // click. A press at 10.00 s makes a release at 10.10 a click and one at 10.20 a drag, the limit
  // being 10.15.
  if (Mouse.buttons[0] & BUTTON_PUSHED) pressTime = Clock.appTime;
  Bool click = Clock.appTime <= pressTime + CLICK_TIME;
  if ((Mouse.buttons[0] | Mouse.buttons[2] | Mouse.buttons[4]) & BUTTON_ON) {
    Mouse.keepInPlace();
    Camera &cam = owner->linked ? owner->mainView().camera : view->camera;
    Vec before = cam.matrix.pos;
    cam.yaw -= Mouse.delta.x;
    cam.pitch += Mouse.delta.y;
    cam.rebuildMatrix();
    // Turning swings the camera around its target and so shifts its position. Moving the target by
    // the opposite shift puts the position back: if it went from (0, 0, -5) to (-5, 0, 0), the
    // target moves by (5, 0, -5). The second rebuild applies this to the matrix.
    if (owner->keepPosition) {
      cam.at += before - cam.matrix.pos;
      cam.rebuildMatrix();
    }
    if (!click) part = -1; // a drag is no click
  }
  if ((Mouse.buttons[1] | Mouse.buttons[3]) & BUTTON_ON) {
    Mouse.keepInPlace();
    // MouseCamera() works on CurrentCamera, so the view's camera is made current for the call. The
    // movement is read off as the shift of the target, given to one or all cameras, and the
    // previous camera is then put back.
    Camera previous = CurrentCamera;
    view->camera.makeActive();
    Vec before = CurrentCamera.at;
    MouseCamera(0, 0, (owner->panGround ? MOUSE_CAMERA_PAN_GROUND : MOUSE_CAMERA_PAN) | MOUSE_CAMERA_NO_VELOCITY);
    Vec move = CurrentCamera.at - before;
    if (owner->linked)
      for (View &v : owner->views) v.camera.moveBy(move);
    else
      view->camera.moveBy(move);
    previous.makeActive();
  }
  if ((Mouse.buttons[0] & BUTTON_RELEASED) && click && part >= 0 && part < owner->cubeMesh.parts.count) {
    Flt yaw, pitch;
    CubePartAngles(owner->cubeMesh.parts[part].name, owner->topYaw, yaw, pitch);
    View *turn = view;
    // When linked, the main camera turns by the amount the clicked view would need. With the
    // view's yaw at 0.5, the main yaw at 0.2 and a target of 1.57, the main target becomes 1.27:
    // both are turns of 1.07.
    if (owner->linked) {
      turn = &owner->mainView();
      yaw += turn->camera.yaw - view->camera.yaw;
      pitch += turn->camera.pitch - view->camera.pitch;
    }
    owner->turning = turn;
    owner->turnProgress = 0;
    owner->turnStartYaw = turn->camera.yaw;
    owner->turnStartPitch = turn->camera.pitch;
    owner->turnTargetYaw = yaw;
    owner->turnTargetPitch = pitch;
  }
}

// --- the cube's parts ---

namespace {
// With keepYaw set, the table's yaw is ignored in favour of the caller's topYaw. Looking straight
// up or down shows the same part at any yaw.
struct PartAngle {
  CChar8 *name;
  Flt yaw, pitch;
  Bool keepYaw;
};
const PartAngle PartAngles[26] = {
    {"l", -DEG90, 0, false},        {"r", DEG90, 0, false},         {"f", DEG180, 0, false},
    {"b", 0, 0, false},             {"u", 0, -DEG90, true},         {"d", 0, DEG90, true},
    {"lb", -DEG45, 0, false},       {"lf", -DEG135, 0, false},      {"rf", DEG135, 0, false},
    {"rb", DEG45, 0, false},        {"lu", -DEG90, -DEG45, false},  {"ru", DEG90, -DEG45, false},
    {"uf", DEG180, -DEG45, false},  {"ub", 0, -DEG45, false},       {"ld", -DEG90, DEG45, false},
    {"rd", DEG90, DEG45, false},    {"df", DEG180, DEG45, false},   {"db", 0, DEG45, false},
    {"lub", -DEG45, -DEG45, false}, {"luf", -DEG135, -DEG45, false}, {"ruf", DEG135, -DEG45, false},
    {"rub", DEG45, -DEG45, false},  {"ldb", -DEG45, DEG45, false},  {"ldf", -DEG135, DEG45, false},
    {"rdf", DEG135, DEG45, false},  {"rdb", DEG45, DEG45, false},
};
} // namespace

CChar8 *const CubePartNames[26] = {"l",  "r",  "f",  "b",  "u",  "d",   "lb",  "lf",  "rf",
                                   "rb", "lu", "ru", "uf", "ub", "ld",  "rd",  "df",  "db",
                                   "lub", "luf", "ruf", "rub", "ldb", "ldf", "rdf", "rdb"};

void CubePartAngles(CChar8 *name, Flt topYaw, Flt &yaw, Flt &pitch) {
  // Zeroed first for names not in the table. The result 0, 0 is also that of "b", so a caller
  // can't tell an unknown name from that part.
  yaw = pitch = 0;
  for (const PartAngle &a : PartAngles)
    if (EqualText(a.name, name ? name : "")) {
      yaw = a.keepYaw ? topYaw : a.yaw;
      pitch = a.pitch;
      return;
    }
}

// The components passed in are about 0, 0.5, 0.707 or 1 in size, as the angles are multiples of 45
// degrees. The 0.3 threshold separates rounding noise around 0 from the smallest real component,
// the 0.5 of a corner.
static Flt Sign(Flt v) { return v > 0.3f ? 1.f : v < -0.3f ? -1.f : 0.f; }

void BuildCubeMesh(Mesh &mesh) {
  mesh.createParts(26);
  // Cells of a 3 x 3 x 3 grid: the outer slices 0.2 thick, the middle one 0.6.
  const Flt edges[4] = {-0.5f, -0.3f, 0.3f, 0.5f};
  for (Int i = 0; i < 26; i++) {
    Flt yaw, pitch;
    CubePartAngles(CubePartNames[i], 0, yaw, pitch);
    // The side a camera at these angles faces lies against its view direction.
    Camera cam;
    cam.setOrbit(Vec(0, 0, 0), yaw, pitch, 0, 1);
    Vec side = -cam.matrix.z;
    // Maps each axis to slice 0, 1 or 2. A side of (0, 0.707, -0.707) gives cells 1, 2, 0: x from
    // -0.3 to 0.3, y from 0.3 to 0.5, z from -0.5 to -0.3. The middle cell 1, 1, 1 can't occur,
    // since a unit vector has a component above 0.3 in size.
    Int cell[3] = {Int(Sign(side.x)) + 1, Int(Sign(side.y)) + 1, Int(Sign(side.z)) + 1};
    Box box(Vec(edges[cell[0]], edges[cell[1]], edges[cell[2]]),
            Vec(edges[cell[0] + 1], edges[cell[1] + 1], edges[cell[2] + 1]));
    // Only the cell's faces on the cube's surface: the cube draws without the depth test, so the
    // faces between cells would show through.
    MeshGeometry cellBox;
    cellBox.createBox(box);
    Int keep[6], kept = 0;
    for (Int q = 0; q < cellBox.quad.count; q++) {
      const VecI4 &f = cellBox.quad.ind[q];
      Vec c = (cellBox.vtx.pos[f.x] + cellBox.vtx.pos[f.y] + cellBox.vtx.pos[f.z] + cellBox.vtx.pos[f.w]) * 0.25f;
      // A face on the surface has its centre at 0.5 on one axis, while the centres of inner faces
      // reach at most 0.4. This keeps one quad for a face part, two for an edge and three for a
      // corner.
      if (Abs(c.x) > 0.499f || Abs(c.y) > 0.499f || Abs(c.z) > 0.499f) keep[kept++] = q;
    }
    MeshPart &p = mesh.parts[i];
    p.setName(CubePartNames[i]);
    // All eight corners are copied even where the kept quads use fewer, so the quad indices stay
    // valid without renumbering.
    p.geometry.create(8, 0, 0, kept, 0);
    for (Int v = 0; v < 8; v++) p.geometry.vtx.pos[v] = cellBox.vtx.pos[v];
    for (Int q = 0; q < kept; q++) p.geometry.quad.ind[q] = cellBox.quad.ind[keep[q]];
    p.buildRender(false);
  }
  mesh.computeBox();
}

} // namespace Edit
} // namespace KV
