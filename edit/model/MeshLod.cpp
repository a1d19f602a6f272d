// The level-of-detail and simplify windows.
// Sections: globals, level-of-detail window, simplify window, the worker.
#include "edit/model/MeshLod.h"
#include "edit/model/ModelEditor.h"
#include "misc/NumberText.h"
#include "misc/Text.h"

#include <cmath>
#include <utility>

namespace KV {
namespace Edit {

// --- globals ---

MeshEditLod MeshEditLodWin;
MeshSimplifyClass MeshSimplifyWin;

namespace {
void SwapLevels(MeshLevel &a, MeshLevel &b) {
  std::swap(a.parts.data, b.parts.data);
  std::swap(a.parts.count, b.parts.count);
  std::swap(a.distance, b.distance);
}
} // namespace

// --- level-of-detail window ---

void MeshEditLod::create() {
  ClosableWindow::create(Rectangle(0.3f, -0.2f, 1.2f, 0.2f), u"Levels of Detail");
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
  // A new level starts as a copy of the edited one, a step farther; the simplify window lightens it.
  addLevel.create(Rectangle(0.02f, -0.27f, 0.42f, -0.2f), u"Add Level");
  addLevel.setCallback(
      [](Ptr) {
        ModelEditor &e = ModelEditorObj;
        ModelUndo.store();
        Int from = e.lod;
        MeshLevel &fresh = e.mesh.addLevel();
        fresh.copy(e.mesh.level(from), ~0u);
        fresh.distance = Max(e.mesh.level(from).distance, 1.0f) * 4; // twice as far
        e.mesh.pickTechniques();
        e.changed[ModelEditor::CHANGED_MESH] = 1;
        e.selectLod(e.mesh.levels.count);
      },
      nullptr);
  add(addLevel);
  removeLevel.create(Rectangle(0.44f, -0.27f, 0.86f, -0.2f), u"Remove Level");
  removeLevel.setCallback(
      [](Ptr) {
        ModelEditor &e = ModelEditorObj;
        if (e.lod <= 0 || e.lod > e.mesh.levels.count) return; // the base level stays
        ModelUndo.store();
        e.mesh.removeLevel(e.lod);
        e.changed[ModelEditor::CHANGED_MESH] = 1;
        e.selectLod(e.lod - 1);
      },
      nullptr);
  add(removeLevel);
  billboard.create(Rectangle(0.3f, -0.45f, 1.0f, -0.2f), u"Billboard");
  billboard.hide();
  Window::hide();
}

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
  Flt x = ParseFlt(distance.text.text());
  if (!Equal(level.distance, x * x)) {
    level.distance = x * x;
    e.changed[ModelEditor::CHANGED_MESH] = 1;
  }
}

static Int Factor(const ComboBox &box) {
  Int i = box.selected;
  Int f = 1;
  for (Int k = 0; k < i && k < 9; k++) f *= 10;
  return f;
}
Int MeshEditLod::factor1() const { return Factor(factorBoxes[0]); }
Int MeshEditLod::factor2() const { return Factor(factorBoxes[1]); }

// --- simplify window ---

MeshSimplifyClass::~MeshSimplifyClass() { worker.del(-1); }

void MeshSimplifyClass::create() {
  ClosableWindow::create(Rectangle(0.3f, -0.3f, 1.25f, 0.3f), u"Simplify");
  closeButton().show();
  rows.add().create(u"Show", MemberDesc(MEMBER_BOOL, Int(offsetof(Settings, show)), 1));
  Property &nd = rows.add().create(u"Normal Distance", MemberDesc(MEMBER_REAL, Int(offsetof(Settings, normalDistance)), 4));
  Property &nc = rows.add().create(u"Normal Cos", MemberDesc(MEMBER_REAL, Int(offsetof(Settings, normalCos)), 4));
  Property &pd = rows.add().create(u"Pos Distance", MemberDesc(MEMBER_REAL, Int(offsetof(Settings, posDistance)), 4));
  nd.minEnabled = nc.minEnabled = nc.maxEnabled = pd.minEnabled = true;
  nd.min = nc.min = pd.min = 0;
  nc.min = -1;
  nc.max = 1;
  Rectangle covered;
  AddPropertyRows(covered, rows, *this, Vec2(0.4f, -0.03f), nullptr, nullptr, 0.25f); // the labels reach left of x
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
  worker.del(-1);
  rows.clear();
  source.del();
  result.del();
  shown.del();
  sourceMaterial.clear();
  ClosableWindow::del();
}

void MeshSimplifyClass::show() {
  if (hidden) shown.del();
  ClosableWindow::show();
}

void MeshSimplifyClass::hide() {
  worker.del(-1);
  lock.enter();
  resultReady = 0;
  lock.leave();
  ClosableWindow::hide();
}

const Property *MeshSimplifyClass::row(CChar *name) const {
  for (Int i = 0; i < rows.count(); i++)
    if (EqualText(rows.elm(i).name.text.text(), name)) return &rows.elm(i);
  return nullptr;
}

void MeshSimplifyClass::update(const GuiContext &c) {
  ClosableWindow::update(c);
  if (hidden) return;
  if (const Property *r = row(u"Show")) showResult = r->boolValue();
  if (worker.created() && worker.active()) return;
  worker.del(-1);
  lock.enter();
  Bool ready = resultReady != 0;
  if (ready) {
    SwapLevels(result, shown);
    resultReady = 0;
  }
  lock.leave();
  // The old result has render data: freed here, so that the worker never touches the device.
  result.del();
  if (ready) {
    for (Int i = 0; i < shown.parts.count; i++) {
      shown.parts[i].buildRender(false);
      shown.parts[i].pickTechniques(0);
    }
    usedNormalCos = normalCos, usedPosDistance = posDistance, usedNormalDistance = normalDistance;
    usedTexts[0].text = RealToText3(usedNormalCos);
    usedTexts[1].text = RealToText3(usedPosDistance);
    usedTexts[2].text = RealToText3(usedNormalDistance);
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
  worker.create(SimplifyWorker, 0, 0, 0, this);
}

void MeshSimplifyClass::applyToMesh() {
  ModelEditor &e = ModelEditorObj;
  if (worker.created()) worker.del(-1);
  if (!shown.parts.count) return;
  ModelUndo.store();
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
  shown.del();
  e.selectPart(e.selPart, false);
}

// --- the worker ---

Bool SimplifyWorker(Thread &thread) {
  MeshSimplifyClass &w = *static_cast<MeshSimplifyClass *>(thread.user());
  w.lock.enter();
  w.source.reduceFaces(w.normalCos, w.posDistance, w.normalDistance, &w.result);
  w.resultReady = 1;
  w.lock.leave();
  return false;
}

} // namespace Edit
} // namespace KV
