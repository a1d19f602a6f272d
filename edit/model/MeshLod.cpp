// The level-of-detail and simplify windows.
// Sections: globals, level-of-detail window, billboard, simplify window, the worker.
#include "edit/model/MeshLod.h"
#include "edit/model/ModelEditor.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "misc/NumberText.h"
#include "misc/System.h"
#include "misc/Text.h"

#include <cmath>
#include <utility>
#include <vector>

namespace KV {
namespace Edit {

// --- globals ---

MeshEditLod MeshEditLodWin;
// The button callbacks capture nothing and get a null pointer, so they reach both windows through
// these globals. simplifyEdited also reads this window's settings.
MeshSimplifyClass MeshSimplifyWin;

namespace {
// Exchanges the part arrays by pointer and count, so no geometry is copied and ownership of the
// arrays changes sides. That keeps the exchange short enough to do under the lock in update.
void SwapLevels(MeshLevel &a, MeshLevel &b) {
  std::swap(a.parts.data, b.parts.data);
  std::swap(a.parts.count, b.parts.count);
  std::swap(a.distance, b.distance);
}
} // namespace

// --- level-of-detail window ---

void MeshEditLod::create() {
  ClosableWindow::create(Rectangle(0.3f, -0.38f, 1.2f, 0.2f), u"Levels of Detail");
  closeButton().show();
  static CChar *const factors[4] = {u"1", u"10", u"100", u"1000"};
  static CChar *const factorNames[2] = {u"Factor 1", u"Factor 2"};
  for (Int i = 0; i < 2; i++) {
    factorTexts[i].create(Str(factorNames[i]));
    factorTexts[i].setRect(Rectangle(0.02f + i * 0.44f, -0.08f, 0.2f + i * 0.44f, -0.02f));
    add(factorTexts[i]);
    factorBoxes[i].create(Rectangle(0.22f + i * 0.44f, -0.08f, 0.42f + i * 0.44f, -0.02f));
    factorBoxes[i].setData(factors, 4);
    factorBoxes[i].selected = -1; // so that selecting the first row shows its text
    factorBoxes[i].select(0, true);
    add(factorBoxes[i]);
  }
  prevLevel.create(Rectangle(0.02f, -0.17f, 0.1f, -0.1f), u"<");
  prevLevel.setCallback([](Ptr) { ModelEditorObj.selectLod(ModelEditorObj.lod - 1); }, nullptr);
  add(prevLevel);
  nextLevel.create(Rectangle(0.11f, -0.17f, 0.19f, -0.1f), u">");
  nextLevel.setCallback([](Ptr) { ModelEditorObj.selectLod(ModelEditorObj.lod + 1); }, nullptr);
  add(nextLevel);
  distanceText.create(Str(u"Distance"));
  distanceText.setRect(Rectangle(0.22f, -0.17f, 0.4f, -0.1f));
  add(distanceText);
  distance.create(Rectangle(0.42f, -0.17f, 0.86f, -0.1f), Str());
  add(distance);
  // Three columns of buttons under the distance line.
  auto place = [this](Button &b, Int row, Int column, CChar *caption, void (*call)(Ptr)) {
    // Row 2, column 2 would span x 0.6 to 0.87 and y -0.47 to -0.4: columns are 0.29 apart with
    // buttons 0.27 wide, rows 0.1 apart with buttons 0.07 high.
    Flt x = 0.02f + column * 0.29f, y = -0.2f - row * 0.1f;
    b.create(Rectangle(x, y - 0.07f, x + 0.27f, y), caption);
    b.setCallback(call, nullptr);
    add(b);
  };
  // A new level starts as a copy of the edited one, a step farther; Simplify lightens it.
  place(addLevel, 0, 0, u"Add Level", [](Ptr) {
    ModelEditor &e = ModelEditorObj;
    ModelUndo.store();
    // The source is remembered by index and looked up again after addLevel, so no reference taken
    // before the level was added is used.
    Int from = e.lod;
    MeshLevel &fresh = e.mesh.addLevel();
    fresh.copy(e.mesh.level(from), ~0u);
    // Distances are stored squared, so a factor of 4 doubles them: a level at 5 units holds 25 and
    // the new one gets 100, which is 10 units. The base level may hold 0; the minimum of 1 then
    // gives 4, or 2 units.
    fresh.distance = Max(e.mesh.level(from).distance, 1.0f) * 4; // twice as far
    e.mesh.pickTechniques();
    e.changed[ModelEditor::CHANGED_MESH] = 1;
    e.selectLod(e.mesh.levels.count);
  });
  place(removeLevel, 0, 1, u"Remove Level", [](Ptr) {
    ModelEditor &e = ModelEditorObj;
    if (e.lod <= 0 || e.lod > e.mesh.levels.count) return; // the base level stays
    ModelUndo.store();
    e.mesh.removeLevel(e.lod);
    e.changed[ModelEditor::CHANGED_MESH] = 1;
    e.selectLod(e.lod - 1);
  });
  place(simplifyLevel, 0, 2, u"Simplify", [](Ptr) { MeshEditLodWin.simplifyEdited(); });
  simplifyLevel.desc = u"The edited level lightened with the tolerances of the Simplify window";
  place(nearerLevel, 1, 0, u"Nearer", [](Ptr) { MeshEditLodWin.moveEdited(-1); });
  place(fartherLevel, 1, 1, u"Farther", [](Ptr) { MeshEditLodWin.moveEdited(1); });
  place(cameraDistance, 1, 2, u"Camera Distance", [](Ptr) { MeshEditLodWin.useCameraDistance(); });
  cameraDistance.desc = u"The edited level is drawn from the camera's present distance on";
  place(billboardButton, 2, 0, u"Billboard",
        [](Ptr) { MeshEditLodWin.billboard.setHidden(!MeshEditLodWin.billboard.hidden); });
  billboard.create();
  Window::hide();
}

void MeshEditLod::Billboard::create() {
  ClosableWindow::create(Rectangle(0.3f, -0.82f, 1.0f, -0.44f), u"Billboard");
  closeButton().show();
  static CChar *const sizes[4] = {u"64", u"128", u"256", u"512"};
  static CChar *const counts[4] = {u"1", u"2", u"3", u"4"};
  static CChar *const labels[2] = {u"Size", u"Planes"};
  for (Int i = 0; i < 2; i++) {
    texts[i].create(Rectangle(0.02f, -0.08f - i * 0.08f, 0.2f, -0.02f - i * 0.08f), Str(labels[i]));
    add(texts[i]);
    boxes[i].create(Rectangle(0.22f, -0.08f - i * 0.08f, 0.5f, -0.02f - i * 0.08f));
    boxes[i].setData(i ? counts : sizes, 4);
    boxes[i].selected = -1; // so that selecting a row shows its text
    // Row 1 gives 128 pixels and 2 planes, the same values that pictureSize and planes fall back
    // to when no row is selected.
    boxes[i].select(1, true);
    add(boxes[i]);
  }
  build.create(Rectangle(0.02f, -0.26f, 0.5f, -0.19f), u"Build");
  build.desc = u"A level of crossed pictures of the mesh; the mesh must have been saved";
  build.setCallback(
      [](Ptr) { MeshEditLodWin.buildBillboard(MeshEditLodWin.billboard.pictureSize(), MeshEditLodWin.billboard.planes()); },
      nullptr);
  add(build);
  Window::hide();
}

Int MeshEditLod::Billboard::pictureSize() const {
  // A missing selection counts as row 1 and a row past the end as the last, so the result stays
  // within 64 to 512; row 2 gives 64 << 2 = 256.
  Int i = boxes[0].selected < 0 ? 1 : boxes[0].selected > 3 ? 3 : boxes[0].selected;
  return 64 << i;
}

Int MeshEditLod::Billboard::planes() const { return boxes[1].selected < 0 ? 2 : boxes[1].selected > 3 ? 4 : boxes[1].selected + 1; }

void MeshEditLod::hide() {
  billboard.hide();
  ClosableWindow::hide();
}

void MeshEditLod::update(const GuiContext &c) {
  ClosableWindow::update(c);
  if (hidden || c.hidden) return;
  ModelEditor &e = ModelEditorObj;
  if (e.lod < 0 || e.lod > e.mesh.levels.count) return;
  MeshLevel &level = e.mesh.level(e.lod);
  // While the window is open the text rules the level's distance: 20 in the box is stored as 400.
  // Code that changes level.distance must bring the text up to date as well, or the next update
  // writes the old value back. The comparison keeps the mesh from being marked as changed on each
  // frame.
  Flt x = ParseFlt(distance.text.text());
  if (!Equal(level.distance, x * x)) {
    level.distance = x * x;
    e.changed[ModelEditor::CHANGED_MESH] = 1;
  }
}

static Int Factor(const ComboBox &box) {
  Int i = box.selected;
  Int f = 1;
  // Rows 0 to 3 give 1, 10, 100 and 1000, and no selection (-1) gives 1. The bound of 9 keeps the
  // product within a 32-bit Int.
  for (Int k = 0; k < i && k < 9; k++) f *= 10;
  return f;
}
Int MeshEditLod::factor1() const { return Factor(factorBoxes[0]); }
Int MeshEditLod::factor2() const { return Factor(factorBoxes[1]); }

Bool MeshEditLod::simplifyEdited() {
  ModelEditor &e = ModelEditorObj;
  if (e.lod <= 0 || e.lod > e.mesh.levels.count) return false; // the base level: the simplify window's Apply
  const MeshSimplifyClass::Settings &s = MeshSimplifyWin.settings;
  // Stored after the range check, so a refused call leaves no undo record, and before reduceFaces,
  // which changes the level in place.
  ModelUndo.store();
  MeshLevel &level = e.mesh.level(e.lod);
  level.reduceFaces(s.normalCos, s.posDistance, s.normalDistance);
  // The render data still describes the faces from before the reduction and has to be built anew
  // from the reduced geometry.
  for (Int i = 0; i < level.parts.count; i++) level.parts[i].buildRender(true);
  e.mesh.pickTechniques();
  e.changed[ModelEditor::CHANGED_MESH] = 1;
  e.selectLod(e.lod); // the selected vertices and faces were the old geometry's
  return true;
}

Bool MeshEditLod::moveEdited(Int by) {
  ModelEditor &e = ModelEditorObj;
  Int to = e.lod + by;
  // Both the edited level and its new place must lie in 1 to levels.count, so the base level takes
  // no part and the ends of the row refuse the move.
  if (e.lod <= 0 || e.lod > e.mesh.levels.count || to <= 0 || to > e.mesh.levels.count) return false;
  ModelUndo.store();
  MeshLevel &a = e.mesh.level(e.lod), &b = e.mesh.level(to);
  // The parts change places while the distances stay with the index, which keeps the order of
  // distances intact. With level 1 at 100 and level 2 at 400, moving level 2 nearer puts its parts
  // at 100 and the former level 1 at 400.
  std::swap(a.parts.data, b.parts.data);
  std::swap(a.parts.count, b.parts.count);
  e.mesh.pickTechniques(); // the techniques depend on the level's index
  e.changed[ModelEditor::CHANGED_MESH] = 1;
  e.selectLod(to);
  return true;
}

void MeshEditLod::useCameraDistance() {
  ModelEditor &e = ModelEditorObj;
  // As the overlay measures it; update stores its square into the level.
  Flt d = (CurrentCamera.matrix.pos - e.mesh.box.center()).length();
  distance.setText(RealToText3(d));
}

// --- billboard ---

namespace {
// The box's widest horizontal half extent and its half height.
Vec2 BillboardHalf(const Box &box) {
  Vec size = box.size();
  // A box of size 4 x 6 x 2 gives (2, 3). The picture's view and the quads both take their extents
  // from here, so a mesh squeezed into a square picture regains its proportions on the quads.
  // Change one use and the other must follow.
  return Vec2(Max(size.x, size.z) / 2, size.y / 2);
}

// One drawing of the mesh over a background into target, read back into pixels (B8G8R8A8).
Bool DrawOver(const Mesh &mesh, Int s, const Color &background, Image &target, Image &depth, std::vector<Color> &pixels) {
  const Box &box = mesh.box;
  Vec2 half = BillboardHalf(box);
  Vec size = box.size();
  Renderer.setTarget(&target, &depth, true);
  // Leaves room for the whole box between the planes at 0 and far, with the camera at far / 2 from
  // the centre. A diagonal of 10 gives far = 21, so the camera stands 10.5 away and the mesh lies
  // within 5.5 to 15.5.
  Flt far = size.length() * 2 + 1;
  Display.view(RectangleI(0, 0, s, s), 0, far, Vec2(half.x, half.y), 5); // orthographic, both sizes
  ClearColorDepth(background);
  Camera cam;
  cam.setOrbit(box.center(), 0, 0, 0, far / 2);
  cam.makeActive();
  // The surfaces' own colours, unlit: the billboard level is lit where it is drawn.
  Matrix m;
  m.identity();
  Int savedBlend = Renderer.blendMode;
  Renderer.blendMode = 0; // opaque: the blend mode would add to the background
  mesh.drawTinted(m, nullptr);
  Renderer.blendMode = savedBlend;
  SetDepthTest(false);
  // A render target is read through the renderer's capture surface.
  Image &copy = Renderer.captureImage;
  // The lock is tried after a successful capture, and a failure of either returns with the target,
  // view and camera still changed; DrawBillboardPicture restores them for both outcomes.
  if (!Renderer.capture(&target) || !copy.lock(IMAGE_LOCK_READ)) return false;
  pixels.resize(size_t(s) * s);
  for (Int y = 0; y < s; y++)
    for (Int x = 0; x < s; x++) pixels[size_t(y) * s + x] = copy.getColor(x, y);
  copy.unlock();
  return true;
}
} // namespace

Bool DrawBillboardPicture(const Mesh &mesh, Int s, Image &out) {
  Vec2 half = BillboardHalf(mesh.box);
  // A mesh without height or without horizontal extent is refused, since the orthographic view
  // would have a zero size.
  if (s <= 0 || half.x <= 0 || half.y <= 0) return false;
  DisplayLockScope lock;
  Image target, depth;
  if (!target.createTry(s, s, 1, B8G8R8A8, IMAGE_RT, 1, false) || !depth.createTry(s, s, 1, D24S8, IMAGE_DS, 1, false))
    return false;
  // The drawing replaces the targets, the view and the active camera, which the rest of the frame
  // depends on. They are remembered here and put back before the result is looked at, so a failed
  // drawing restores them too.
  Image *saved[4] = {Renderer.targets[0], Renderer.targets[1], Renderer.targets[2], Renderer.targets[3]};
  Image *savedDepth = Renderer.depthTarget;
  RectangleI pixels = Display.viewPixels;
  Flt nearZ = Display.settings.viewNear, farZ = Display.settings.viewFar;
  Vec2 fov = Display.settings.fov;
  Int fovMode = Display.settings.fovMode;
  Camera before = CurrentCamera;
  std::vector<Color> black, white;
  Bool drawn = DrawOver(mesh, s, Color(0, 0, 0, 255), target, depth, black) &&
               DrawOver(mesh, s, Color(255, 255, 255, 255), target, depth, white);
  Renderer.setTargets(saved[0], saved[1], saved[2], saved[3], savedDepth, true);
  Display.view(pixels, nearZ, farZ, fov, fovMode);
  before.makeActive();
  if (!drawn || !out.createSoftTry(s, s, 1, B8G8R8A8)) return false;
  // Over black a pixel is c·a, over white c·a + (1 - a): their difference is 1 - a.
  for (Int i = 0; i < s * s; i++) {
    const Color &b = black[size_t(i)], &w = white[size_t(i)];
    // Half-transparent red reads (128, 0, 0) over black and (255, 127, 127) over white. The
    // differences average 127, so a = 128, and dividing the black reading by it gives back red =
    // 128 * 255 / 128 = 255. The channels are averaged to even out rounding.
    Int d = ((w.r - b.r) + (w.g - b.g) + (w.b - b.b)) / 3;
    Int a = 255 - (d < 0 ? 0 : d > 255 ? 255 : d);
    // A pixel with a = 0 was not covered and has no colour to recover, so it becomes 0 instead of
    // dividing by zero. Min catches rounding that would carry a channel past 255.
    auto un = [a](Int v) { return Byte(a ? Min(255, v * 255 / a) : 0); };
    out.color(i % s, i / s, Color(un(b.r), un(b.g), un(b.b), Byte(a)));
  }
  return true;
}

void BuildBillboardPart(MeshPart &part, const Box &box, Int planes) {
  planes = planes < 1 ? 1 : planes > 4 ? 4 : planes;
  Vec2 half = BillboardHalf(box);
  Vec c = box.center();
  MeshGeometry &g = part.geometry;
  // Four vertices per plane, none shared between planes, because the corners of each quad carry
  // their own texture coordinates and normals.
  g.create(planes * 4, 0, 0, planes, VTX_POS | VTX_TEX0 | QUAD_IND);
  for (Int k = 0; k < planes; k++) {
    // The first quad faces the drawing's camera (-z); the others turn about the vertical axis.
    Flt a = 3.14159265f * k / planes;
    Vec right(std::cos(a) * half.x, 0, std::sin(a) * half.x);
    Int v = k * 4;
    g.vtx.pos[v + 0] = Vec(c.x, box.min.y, c.z) - right;
    g.vtx.pos[v + 1] = Vec(c.x, box.min.y, c.z) + right;
    g.vtx.pos[v + 2] = Vec(c.x, box.max.y, c.z) + right;
    g.vtx.pos[v + 3] = Vec(c.x, box.max.y, c.z) - right;
    // The corners run bottom left, bottom right, top right, top left as seen by the drawing's
    // camera. The bottom ones take v = 1 because the picture's rows count downwards.
    g.vtx.tex0[v + 0] = Vec2(0, 1);
    g.vtx.tex0[v + 1] = Vec2(1, 1);
    g.vtx.tex0[v + 2] = Vec2(1, 0);
    g.vtx.tex0[v + 3] = Vec2(0, 0);
    g.quad.ind[k] = VecI4(v + 3, v + 2, v + 1, v); // clockwise seen from -z, as the engine's front faces
  }
  g.computeNormals();
  part.setName("billboard");
}

Bool MeshEditLod::buildBillboard(Int size, Int planes) {
  ModelEditor &e = ModelEditorObj;
  // The picture and the material are written beside the mesh under its name, so a mesh without a
  // file has no place for them.
  if (!e.meshPath.length() || !e.mesh.faceCount()) return false;
  // Brought up to date first, because both the picture's view and the size of the quads are
  // measured from this box.
  e.mesh.computeBox();
  Image picture;
  if (!DrawBillboardPicture(e.mesh, size, picture)) return false;
  Str base = PathWithoutExt(e.meshPath) + u" billboard";
  Str imagePath = base + u".gfx", materialPath = base + u".mtrl";
  if (!picture.saveFile(imagePath)) return false;
  ImageRef stored = ImageRef::find(imagePath);
  if (stored) stored->loadFile(imagePath); // an older picture of the same name is replaced
  Material material;
  material.reset();
  material.base0.get(imagePath);
  material.technique = MTECH_ALPHA_TEST;
  material.refreshDerived();
  // Without culling each plane is visible from both sides, so a single quad per plane is enough.
  material.cull = 0;
  if (!material.base0 || !material.save(materialPath)) return false;
  MaterialRef ref = MaterialRef::find(materialPath);
  // A material already in the store under this path is reloaded in place, so that a second build
  // does not go on using the earlier one's values.
  if (ref) ref->load(materialPath);
  else ref.get(materialPath);
  if (!ref) return false;
  // The steps that can fail lie above, so a failed build adds neither an undo record nor a level,
  // though its files may already be written. Undo covers the mesh, not those files.
  ModelUndo.store();
  Flt last = e.mesh.levels.count ? e.mesh.levels[e.mesh.levels.count - 1].distance : 0;
  MeshLevel &level = e.mesh.addLevel();
  level.create(1);
  level.distance = Max(last, 1.0f) * 4; // twice as far as the last level
  BuildBillboardPart(level.parts[0], e.mesh.box, planes);
  // The count already includes the new level, so it is that level's index; the base level is 0 and
  // lies outside levels.
  level.parts[0].setMaterial(ref, e.mesh.levels.count);
  level.parts[0].buildRender(true);
  e.mesh.pickTechniques();
  e.changed[ModelEditor::CHANGED_MESH] = 1;
  e.selectLod(e.mesh.levels.count);
  return true;
}

// --- simplify window ---

MeshSimplifyClass::~MeshSimplifyClass() { joinWorker(); }

void MeshSimplifyClass::joinWorker() {
  // Once this returns no thread uses source, result or the tolerances, and the Gui thread may
  // change them. Without a worker it does nothing, so callers need not ask first.
  if (!worker.created()) return;
  // The worker takes DisplayLock for its buffers: a caller holding it steps out while it waits.
  DisplayLockStepOut out;
  worker.del(-1);
}

void MeshSimplifyClass::create() {
  ClosableWindow::create(Rectangle(0.3f, -0.3f, 1.25f, 0.3f), u"Simplify");
  closeButton().show();
  rows.add().create(u"Show", MemberDesc(MEMBER_BOOL, Int(offsetof(Settings, show)), 1));
  Property &nd = rows.add().create(u"Normal Distance", MemberDesc(MEMBER_REAL, Int(offsetof(Settings, normalDistance)), 4));
  Property &nc = rows.add().create(u"Normal Cos", MemberDesc(MEMBER_REAL, Int(offsetof(Settings, normalCos)), 4));
  Property &pd = rows.add().create(u"Pos Distance", MemberDesc(MEMBER_REAL, Int(offsetof(Settings, posDistance)), 4));
  // nd and nc are still written after later add calls, so rows needs a container whose elements
  // stay in place while it grows.
  nd.minEnabled = nc.minEnabled = nc.maxEnabled = pd.minEnabled = true;
  nd.min = nc.min = pd.min = 0;
  // Replaces the 0 set just above: a cosine runs from -1 to 1, while the two distances have a
  // lower bound of 0 and no upper one.
  nc.min = -1;
  nc.max = 1;
  Rectangle covered;
  AddPropertyRows(covered, rows, *this, Vec2(0.4f, -0.03f), nullptr, nullptr, 0.25f); // the labels reach left of x
  // The rows describe their values as offsets within Settings, so their target has to be settings
  // and not the window itself.
  for (Int i = 0; i < rows.count(); i++) rows.elm(i).setTarget(&settings);
  static CChar *const labelTexts[2] = {u"Used", u"Size"};
  for (Int i = 0; i < 2; i++) {
    labels[i].create(Str(labelTexts[i]));
    labels[i].setRect(Rectangle(0.02f, -0.36f - i * 0.07f, 0.2f, -0.3f - i * 0.07f));
    add(labels[i]);
  }
  for (Int i = 0; i < 3; i++) {
    usedTexts[i].create(Str());
    usedTexts[i].setRect(Rectangle(0.22f + i * 0.22f, -0.36f, 0.42f + i * 0.22f, -0.3f));
    add(usedTexts[i]);
  }
  percentText.create(Str());
  percentText.setRect(Rectangle(0.22f, -0.43f, 0.42f, -0.37f));
  add(percentText);
  apply.create(Rectangle(0.02f, -0.54f, 0.4f, -0.47f), u"Apply");
  apply.setCallback([](Ptr) { MeshSimplifyWin.applyToMesh(); }, nullptr);
  add(apply);
  Window::hide();
}

void MeshSimplifyClass::del() {
  // The worker reads source and writes result, so it must have ended before they are deleted.
  joinWorker();
  rows.clear();
  source.del();
  result.del();
  shown.del();
  sourceMaterial.clear();
  ClosableWindow::del();
}

void MeshSimplifyClass::show() {
  // A result from an earlier opening may belong to a mesh that has changed since, so a reopened
  // window starts without one.
  if (hidden) shown.del();
  ClosableWindow::show();
}

void MeshSimplifyClass::hide() {
  // Waits for a running pass to finish. Its result is then disowned by clearing the flag, or the
  // next opening would take it over as fresh.
  joinWorker();
  lock.enter();
  resultReady = 0;
  lock.leave();
  ClosableWindow::hide();
}

const Property *MeshSimplifyClass::row(CChar *name) const {
  // Rows are found by their caption, so the names given in create and those asked for in update
  // must change together. An unknown name gives null, and the callers then keep the value they
  // had.
  for (Int i = 0; i < rows.count(); i++)
    if (EqualText(rows.elm(i).name.text.text(), name)) return &rows.elm(i);
  return nullptr;
}

void MeshSimplifyClass::update(const GuiContext &c) {
  ClosableWindow::update(c);
  if (hidden) return;
  // Read before the test for a busy worker, so that Show takes effect at once and not after the
  // current pass.
  if (const Property *r = row(u"Show")) showResult = r->boolValue();
  if (worker.created() && worker.active()) return;
  joinWorker();
  lock.enter();
  Bool ready = resultReady != 0;
  if (ready) {
    // The finished level moves to shown and the former one lands in result, which is emptied
    // below. The flag is cleared under the same lock, so a result is taken over once.
    SwapLevels(result, shown);
    resultReady = 0;
  }
  lock.leave();
  // What was shown before goes here, before the next pass writes into result.
  result.del();
  if (ready) {
    for (Int i = 0; i < shown.parts.count; i++) shown.parts[i].pickTechniques(0);
    // The tolerances and source counts still belong to the finished pass at this point. They are
    // replaced further down for the next one, so this block has to stay above those reads.
    usedNormalCos = normalCos, usedPosDistance = posDistance, usedNormalDistance = normalDistance;
    usedTexts[0].text = RealToText3(usedNormalCos);
    usedTexts[1].text = RealToText3(usedPosDistance);
    usedTexts[2].text = RealToText3(usedNormalDistance);
    // The figure is the mean of the vertex and face shares: 400 of 1000 vertices and 1200 of 2000
    // faces give 50 * (0.4 + 0.6) = 50%. An empty source counts as 1 in both and shows 100%.
    Flt v = sourceVertices ? Flt(shown.vertexCount()) / sourceVertices : 1;
    Flt f = sourceFaces ? Flt(shown.faceCount()) / sourceFaces : 1;
    percentText.text = Str() + Int(std::lround(50 * (v + f))) + u"%";
  }
  if (const Property *r = row(u"Normal Distance")) normalDistance = r->numericValue();
  if (const Property *r = row(u"Normal Cos")) normalCos = r->numericValue();
  if (const Property *r = row(u"Pos Distance")) posDistance = r->numericValue();
  ModelEditor &e = ModelEditorObj;
  sourcePart = e.selPart;
  partCount = e.mesh.parts.count;
  // A selected part becomes a one-part source; without a valid selection the base mesh is taken
  // whole. Filling source here, on the Gui thread, spares the worker from reading the edited mesh
  // while it is being changed.
  if (sourcePart >= 0 && sourcePart < partCount) {
    const MeshPart &p = e.mesh.parts[sourcePart];
    source.create(1);
    source.parts[0].create(p, ~0u);
    sourceVertices = p.vertexCount();
    sourceFaces = p.faceCount();
    sourceMaterial = p.materials[0];
    sourceName = Str(p.name);
  } else {
    source.copy(e.mesh, ~0u);
    sourceVertices = e.mesh.vertexCount();
    sourceFaces = e.mesh.faceCount();
    sourceMaterial.clear();
    sourceName.clear();
  }
  // Started last, because the worker may read source and the tolerances at once. From here until
  // joinWorker they must be left alone, and so must result.
  worker.create(SimplifyWorker, 0, 0, 0, this);
}

void MeshSimplifyClass::applyToMesh() {
  ModelEditor &e = ModelEditorObj;
  joinWorker();
  if (!shown.parts.count) return;
  ModelUndo.store();
  // The shape of the result has to fit its destination: one part for a selected part, or as many
  // parts as the mesh has when the whole was simplified.
  if (sourcePart >= 0 && sourcePart < e.mesh.parts.count && shown.parts.count == 1) {
    e.mesh.parts[sourcePart].create(shown.parts[0], ~0u);
  } else if (sourcePart < 0 && shown.parts.count == e.mesh.parts.count) {
    for (Int i = 0; i < shown.parts.count; i++) e.mesh.parts[i].create(shown.parts[i], ~0u);
  } else {
    return; // the mesh changed under the result
  }
  e.mesh.buildRender(true);
  e.mesh.pickTechniques();
  e.mesh.computeBox();
  e.changed[ModelEditor::CHANGED_MESH] = 1;
  // The preview was made from the geometry that has just been replaced, so it is dropped and a
  // later pass supplies a new one.
  shown.del();
  e.selectPart(e.selPart, false);
}

// --- the worker ---

Bool SimplifyWorker(Thread &thread) {
  // Runs on the worker's thread and keeps to source, result, the tolerances and the flag; the
  // shown level and the controls are left to the Gui thread.
  MeshSimplifyClass &w = *static_cast<MeshSimplifyClass *>(thread.user());
  w.source.reduceFaces(w.normalCos, w.posDistance, w.normalDistance, &w.result);
  {
    // The buffers only, in one hold: the techniques, which read the display's settings and take
    // locks that come before DisplayLock, are picked by the Gui thread at hand-over.
    DisplayLockScope display;
    for (Int i = 0; i < w.result.parts.count; i++) {
      MeshPart &p = w.result.parts[i];
      p.render.create(p.geometry, ~0u, false, true);
    }
  }
  // Raised last, when result and its buffers are complete, since update takes the level over on
  // the strength of this flag.
  w.lock.enter();
  w.resultReady = 1;
  w.lock.leave();
  return false;
}

} // namespace Edit
} // namespace KV
