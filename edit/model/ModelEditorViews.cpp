// The Model Editor's views: their cameras, the model drawn in them with its helpers (bones and
// points, the physical body, the selection), and the picking under the mouse.
// Sections: cameras, projection, picking, view input, helpers, drawing.
//
// Picking works in the hovered view with the projection its draw uses: bones, points and vertexes
// by their distance on the screen (within PICK_RADIUS), mesh parts, faces and physical parts by
// the mouse ray against their front faces. Skeleton mode picks points and bones, Animation mode
// bones, Mesh mode parts, then vertexes and faces of the selected part, Physics mode the parts of
// the physical body.
#include "edit/model/ModelEditor.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "graphics/Light.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "math/Plane.h"
#include "mesh/MeshGeometry.h"

#include <vector>

namespace KV {
namespace Edit {

// --- cameras ---

void ModelEditor::frameViews() {
  Box box = mesh.box;
  if (!mesh.parts.count) box = Box(Vec(-0.5f, -0.5f, -0.5f), Vec(0.5f, 0.5f, 0.5f));
  Vec size = box.size();
  Flt extent = Max(size.x, Max(size.y, size.z));
  if (!(extent > 0.001f)) extent = 1;
  // Front, top, side and from above a corner, as modelling programs arrange them.
  const Flt turns[4][2] = {{0, 0}, {0, -1.5707964f}, {1.5707964f, 0}, {0.7853982f, -0.4f}};
  for (Int k = 0; k < 4; k++) views.views[k].camera.setOrbit(box.center(), turns[k][0], turns[k][1], 0, extent * 1.6f);
}

// --- projection ---

ModelEditor::ViewProjection::ViewProjection(Viewport4::View &view, const GuiContext &c)
    : pixels(Display.viewPixels), nearZ(Display.settings.viewNear), farZ(Display.settings.viewFar),
      fov(Display.settings.fov), mode(Display.settings.fovMode), camera(CurrentCamera) {
  // The rectangle Viewport::draw gives its callback: the context's clip drawn in by 3 pixels.
  const Viewport &v = view.viewport;
  Rectangle cut = c.clip;
  cut.extendXY(-3 * Display.extent.x / Display.width, -3 * Display.extent.y / Display.height);
  cut.intersect(v.rect + c.offset);
  Vec2 own(v.fov, v.fov);
  Display.viewScreen(cut, v.from, v.range, &own, v.fovMode);
  view.camera.makeActive();
}

ModelEditor::ViewProjection::~ViewProjection() {
  Display.view(pixels, nearZ, farZ, fov, mode);
  camera.makeActive();
}

// --- picking ---

Bool ModelEditor::boneSegment(Int bone, Vec &from, Vec &to) const {
  if (bone < 0 || bone >= skeleton.bones.count) return false;
  const SkeletonBone &b = skeleton.bones[bone];
  from = b.pos;
  to = b.end();
  if (skelInstance.skeleton == &skeleton && bone < skelInstance.bones.count) {
    const Matrix &m = skelInstance.bones[bone].matrix;
    from = from * m;
    to = to * m;
  }
  return true;
}

Vec ModelEditor::pointPos(Int point) const {
  if (skelInstance.skeleton == &skeleton && point < skelInstance.points.count) return skelInstance.points[point].pos;
  return skeleton.points[point].pos;
}

Int ModelEditor::pickBone(const Vec2 &screen) const {
  Int best = -1;
  Flt bestDist = PICK_RADIUS;
  for (Int i = 0; i < skeleton.bones.count; i++) {
    Vec a, b;
    Vec2 sa, sb;
    if (!boneSegment(i, a, b) || !ProjectToScreen(a, sa) || !ProjectToScreen(b, sb)) continue;
    Flt d = DistancePointEdge2D(screen, sa, sb);
    if (d <= bestDist) bestDist = d, best = i; // the later of equals: a child drawn over its parent's end
  }
  return best;
}

Int ModelEditor::pickPoint(const Vec2 &screen) const {
  Int best = -1;
  Flt bestDist = PICK_RADIUS;
  for (Int i = 0; i < skeleton.points.count; i++) {
    Vec2 s;
    if (!ProjectToScreen(pointPos(i), s)) continue;
    Flt d = (screen - s).length();
    if (d <= bestDist) bestDist = d, best = i;
  }
  return best;
}

Int ModelEditor::pickPart(const Vec &start, const Vec &dir) const {
  const MeshLevel &level = mesh.level(currentLevelIndex());
  Int best = -1;
  Flt bestFrac = 2;
  for (Int i = 0; i < level.parts.count; i++) {
    const MeshPart &p = level.parts[i];
    Flt frac;
    if (!p.hidden() && RayHitGeometry(start, dir, p.geometry, nullptr, &frac) && frac < bestFrac) bestFrac = frac, best = i;
  }
  return best;
}

Bool ModelEditor::pickFace(Int part, const Vec &start, const Vec &dir, Int &face) const {
  const MeshLevel &level = mesh.level(currentLevelIndex());
  return part >= 0 && part < level.parts.count &&
         RayHitGeometry(start, dir, level.parts[part].geometry, nullptr, nullptr, nullptr, &face);
}

Int ModelEditor::pickVertex(Int part, const Vec2 &screen) const {
  const MeshLevel &level = mesh.level(currentLevelIndex());
  if (part < 0 || part >= level.parts.count) return -1;
  const MeshGeometry &g = level.parts[part].geometry;
  Int best = -1;
  Flt bestDist = PICK_RADIUS;
  for (Int i = 0; g.vtx.pos && i < g.vtx.count; i++) {
    Vec2 s;
    if (!ProjectToScreen(g.vtx.pos[i], s)) continue;
    Flt d = (screen - s).length();
    if (d < bestDist) bestDist = d, best = i;
  }
  return best;
}

// A physical part's faces: its shape made into geometry, or its mesh's triangles.
static Bool PhysPartGeometry(const PhysPart &p, MeshGeometry &g) {
  if (p.type == PHYS_SHAPE) {
    g.createShape(p.shape);
    return g.is();
  }
  std::vector<Vec> points;
  std::vector<UInt> tris;
  if (!p.mesh || !p.mesh->meshData(points, tris) || tris.size() < 3) return false;
  g.create(Int(points.size()), 0, Int(tris.size() / 3), 0, 0);
  for (size_t i = 0; i < points.size(); i++) g.vtx.pos[i] = points[i];
  for (size_t i = 0; i + 2 < tris.size(); i += 3) g.tri.ind[i / 3] = VecI(Int(tris[i]), Int(tris[i + 1]), Int(tris[i + 2]));
  return true;
}

Int ModelEditor::pickPhysPart(const Vec &start, const Vec &dir) const {
  Int best = -1;
  Flt bestFrac = 2;
  for (Int i = 0; i < physBody.parts.count; i++) {
    MeshGeometry g;
    Flt frac;
    if (PhysPartGeometry(physBody.parts[i], g) && RayHitGeometry(start, dir, g, nullptr, &frac) && frac < bestFrac)
      bestFrac = frac, best = i;
  }
  return best;
}

// --- view input ---

// A plain click makes the picked index the whole selection; with Ctrl it is added, or taken out
// when it is in already.
static void ClickSelect(Memc<Int> &list, Int index, Bool toggle) {
  if (!toggle) {
    list.clear();
    list.add(index);
    return;
  }
  Int at = list.find(index);
  if (at >= 0)
    list.removeAt(at, true);
  else
    list.add(index);
}

void ModelEditor::clickMesh(const Vec2 &screen, const Vec &start, const Vec &dir, Bool toggle) {
  // Within the selected part a vertex near the mouse wins over the face under it; a click off
  // the selected part picks the part under the mouse (none: all parts).
  if (selPart >= 0) {
    Int vertex = pickVertex(selPart, screen), face = -1;
    if (vertex >= 0 || pickFace(selPart, start, dir, face)) {
      if (vertex >= 0) {
        ClickSelect(selVertices, vertex, toggle);
        if (!toggle) selFaces.clear();
      } else {
        ClickSelect(selFaces, face, toggle);
        if (!toggle) selVertices.clear();
      }
      return;
    }
  }
  Int part = pickPart(start, dir);
  if (toggle && part < 0) return;
  selectPart(part, false);
}

void ModelEditor::updateViews(const GuiContext &c) {
  Viewport4::View *view = custom.hidden ? nullptr : views.hoveredView();
  Bool skeletal = mode == MODE_SKELETON || mode == MODE_ANIMATION;
  if (!view || !(skeletal || mode == MODE_MESH || mode == MODE_PHYSICS)) {
    hoverBone = hoverPoint = -1;
    return;
  }
  ViewProjection projection(*view, c);
  const Vec2 screen = Mouse.pos;
  hoverPoint = mode == MODE_SKELETON ? pickPoint(screen) : -1;
  hoverBone = skeletal ? pickBone(screen) : -1;
  if (!(Mouse.buttons[0] & BUTTON_PUSHED)) return;
  Vec start, dir;
  ScreenToRay(screen, start, dir);
  dir *= Max(Display.settings.viewFar, view->viewport.range);
  Bool toggle = Keyboard.ctrl;
  if (skeletal) {
    // A point under the mouse is taken before the bone it hangs on; the other selection goes.
    if (hoverPoint >= 0) {
      selPoint = hoverPoint;
      selBone = -1;
    } else {
      selPoint = -1;
      selBone = hoverBone;
    }
    refreshPose();
  } else if (mode == MODE_MESH) {
    clickMesh(screen, start, dir, toggle);
  } else {
    selPhysPart = pickPhysPart(start, dir);
  }
}

void ModelEditor::ViewInput::update(const GuiContext &c) {
  if (!hidden && !c.hidden) ModelEditorObj.updateViews(c);
}

// --- helpers ---

namespace {

const Color BoneColor(255, 255, 255, 255), BoneHoverColor(255, 255, 0, 255), BoneSelColor(255, 128, 0, 255);
const Color PhysColor(64, 255, 128, 255), PhysSelColor(255, 128, 0, 255);
const Color FaceSelColor(255, 128, 0, 110), VertexSelColor(255, 255, 0, 255);
constexpr Flt POINT_SIZE = 0.008f, POINT_MARK_SIZE = 0.013f, VERTEX_SIZE = 0.006f;

void Line(const Vec &a, const Vec &b, const Color &color) {
  if (Vtx3DCol *v = static_cast<Vtx3DCol *>(DrawBatch.addVertices(2))) {
    v[0].pos = a;
    v[1].pos = b;
    v[0].color = v[1].color = color;
  }
}

// A bone as an eight-sided spindle from its start to its end, widest a fifth along.
void DrawBone(const Vec &from, const Vec &to, const Vec &perp, const Color &color) {
  Vec axis = to - from;
  Flt len = axis.length();
  if (!(len > 1e-6f)) return;
  Vec dir = axis / len;
  Vec side = Cross(dir, perp);
  if (!(side.length2() > 1e-8f)) side = PerpNormalized(dir);
  side.normalize();
  Vec up = Cross(side, dir);
  Flt r = len * 0.1f;
  Vec mid = from + axis * 0.2f;
  Vec ring[4] = {mid + side * r, mid + up * r, mid - side * r, mid - up * r};
  for (Int i = 0; i < 4; i++) {
    Line(from, ring[i], color);
    Line(ring[i], to, color);
    Line(ring[i], ring[(i + 1) & 3], color);
  }
}

} // namespace

void ModelEditor::drawSkeleton() const {
  DrawBatch.color(Color(255, 255, 255, 255));
  DrawBatch.begin(VTX_3D_COL, BATCH_LINES);
  for (Int i = 0; i < skeleton.bones.count; i++) {
    Vec a, b;
    boneSegment(i, a, b);
    Vec perp = skeleton.bones[i].perp;
    if (skelInstance.skeleton == &skeleton && i < skelInstance.bones.count)
      perp = perp * skelInstance.bones[i].matrix.orn();
    const Color &color = i == selBone ? BoneSelColor : i == hoverBone ? BoneHoverColor : BoneColor;
    DrawBone(a, b, perp, color);
  }
  DrawBatch.end();
  for (Int i = 0; i < skeleton.points.count; i++) {
    Bool marked = i == selPoint || i == hoverPoint;
    const Color &color = i == selPoint ? BoneSelColor : i == hoverPoint ? BoneHoverColor : BoneColor;
    pointPos(i).drawPoint(color, marked ? POINT_MARK_SIZE : POINT_SIZE);
  }
}

void ModelEditor::drawPhysBody() const {
  for (Int i = 0; i < physBody.parts.count; i++) {
    const PhysPart &p = physBody.parts[i];
    const Color &color = i == selPhysPart ? PhysSelColor : PhysColor;
    if (p.type == PHYS_SHAPE)
      p.shape.draw(color, false);
    else if (p.mesh)
      p.mesh->draw(color);
  }
}

void ModelEditor::drawSelection() const {
  const MeshLevel &level = mesh.level(currentLevelIndex());
  if (selPart < 0 || selPart >= level.parts.count) return;
  const MeshGeometry &g = level.parts[selPart].geometry;
  const Vec *p = g.vtx.pos;
  if (!p) return;
  const UInt nv = UInt(g.vtx.count);
  DrawBatch.color(FaceSelColor);
  DrawBatch.setFlag(true); // the faces' front sides only
  DrawBatch.begin(VTX_3D_FLAT, 0);
  for (Int i = 0; i < selFaces.count; i++) {
    UInt f = UInt(selFaces[i]);
    if (f & FACE_QUAD) {
      Int q = Int(f & ~FACE_QUAD);
      if (q >= g.quad.count || !g.quad.ind) continue;
      const VecI4 &ind = g.quad.ind[q];
      if (UInt(ind.x) < nv && UInt(ind.y) < nv && UInt(ind.z) < nv && UInt(ind.w) < nv)
        DrawBatch.quad(p[ind.x], p[ind.y], p[ind.z], p[ind.w]);
    } else if (Int(f) < g.tri.count && g.tri.ind) {
      const VecI &ind = g.tri.ind[f];
      if (UInt(ind.x) < nv && UInt(ind.y) < nv && UInt(ind.z) < nv) DrawBatch.triangle(p[ind.x], p[ind.y], p[ind.z]);
    }
  }
  DrawBatch.end();
  for (Int i = 0; i < selVertices.count; i++)
    if (UInt(selVertices[i]) < nv) p[selVertices[i]].drawPoint(VertexSelColor, VERTEX_SIZE);
}

void ModelEditor::drawHelpers() const {
  SetDepthTestLocked(false); // over the model: what is picked is always seen
  Byte alpha = SetAlphaMode(1); // blended by the colours' alpha
  if (mode == MODE_SKELETON || mode == MODE_ANIMATION)
    drawSkeleton();
  else if (mode == MODE_PHYSICS)
    drawPhysBody();
  else if (mode == MODE_MESH)
    drawSelection();
  SetAlphaMode(alpha);
  UnlockDepthTest();
}

// --- drawing ---

// The edited mesh (or the level a tool shows), posed by the skeleton instance when it has bones,
// else under the transform panel's preview, under one light from above the viewer's left.
static void RenderModel() {
  ModelEditor &e = ModelEditorObj;
  if (Renderer.drawPass != PASS_PREPARE) return;
  if (e.mode != ModelEditor::MODE_MESH && e.mode != ModelEditor::MODE_SKELETON && e.mode != ModelEditor::MODE_ANIMATION &&
      e.mode != ModelEditor::MODE_PHYSICS)
    return;
  LightDir light;
  light.dir = Normalize(Vec(1, -1, 2));
  light.color = Vec(1, 1, 1) - Display.settings.ambientColor;
  light.submit(false, nullptr);
  // The level-of-detail tool shows the edited level, the simplify window its last result.
  const MeshLevel *level = &e.mesh;
  if (e.mode == ModelEditor::MODE_MESH) {
    MeshTool tool = e.meshTool();
    if (tool == MESH_TOOL_LOD)
      level = &e.currentLevel();
    else if (tool == MESH_TOOL_SIMPLIFY && MeshSimplifyWin.showResult && MeshSimplifyWin.shown.parts.count)
      level = &MeshSimplifyWin.shown;
  }
  Bool skinned = e.skelInstance.skeleton && e.skelInstance.bones.count && e.mesh.boneMapCount;
  // A skinned mesh follows its pose, which follows the preview.
  if (level != &e.mesh) {
    if (skinned)
      level->submitSkinned(e.skelInstance);
    else
      level->submit(TransPanelWin.current, Vec(0, 0, 0), Vec(0, 0, 0), false);
  } else if (skinned) {
    e.mesh.submitSkinned(e.skelInstance);
  } else {
    e.mesh.submit(TransPanelWin.current, Vec(0, 0, 0), Vec(0, 0, 0), false);
  }
}

void DrawModelView(Viewport &viewport) {
  ModelEditor &e = ModelEditorObj;
  if (Viewport4::View *v = e.views.viewOf(viewport)) v->camera.makeActive();
  Renderer.render(RenderModel);
  e.drawHelpers();
}

} // namespace Edit
} // namespace KV
