// The go-to, grid plane level and new world windows.
// Sections: go-to, grid plane level, new world, all three.
#include "edit/world/WorldToolWindows.h"
#include "edit/EditServices.h"
#include "edit/world/WorldEditor.h"
#include "graphics/Camera.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "misc/App.h"
#include "misc/NumberText.h"
#include "misc/Text.h"

#include <cmath>
#include <cstddef>

namespace KV {
namespace Edit {

// Three small World Editor windows that act on WorldEditorObj. Go-to and new world gather their
// input in controls and pass it on in one call, from a button or from Enter, hiding themselves
// first. The level window instead edits the editor's gridLevel in place, so Enter there has
// nothing to submit and just closes it. The free functions at the end create, hide and delete the
// three together.
GoTo GoToWin;
GridPlaneLevel GridPlaneLevelWin;
NewWorld NewWorldWin;

// Requires the active window, so one press of Enter can't submit two open windows. Callers ask
// after the base update, so a window hidden by then no longer reacts.
static Bool EnterPushedIn(const Window &w) {
  return !w.hidden && Gui.activeWindow == &w && (Keyboard.keyState[KEY_ENTER] & KEY_PUSHED);
}

// Halves away from zero: 2.5 is cell 3, -2.5 cell -3.
static Int RoundAway(Flt v) { return Int(v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f)); }

// --- go-to ---

void GoTo::create(GuiObj &parent) {
  ClosableWindow::create(Rectangle(-0.3f, -0.12f, 0.3f, 0.12f), u"Go To Area");
  closeButton().show();
  hide();
  parent.add(*this);
  captions[0].create(Rectangle(0.03f, -0.08f, 0.12f, -0.02f), u"X");
  captions[1].create(Rectangle(0.03f, -0.16f, 0.12f, -0.1f), u"Y");
  lines[0].create(Rectangle(0.14f, -0.08f, 0.56f, -0.02f), Str());
  lines[1].create(Rectangle(0.14f, -0.16f, 0.56f, -0.1f), Str());
  // The callback gets this as its user pointer, so the window must stay at its address while the
  // button exists.
  button.create(Rectangle(0.2f, -0.24f, 0.4f, -0.18f), u"Go").setCallback([](Ptr u) { static_cast<GoTo *>(u)->go(); }, this);
  GuiObj *controls[5] = {&captions[0], &captions[1], &lines[0], &lines[1], &button};
  for (GuiObj *o : controls) add(*o);
}

void GoTo::show() {
  // The fields are filled only when the window was hidden; calling show() on an open one keeps
  // what the user typed. With an area size of 64, a camera target at x = 100 gives 1.5625 and so
  // cell 2, and x = -100 gives -2. The second field comes from z, not y.
  if (hidden) {
    const Flt a = WorldEditorObj.areaSize();
    const Vec &at = CurrentCamera.at;
    lines[0].setText(IntToText(RoundAway(at.x / a)), true);
    lines[1].setText(IntToText(RoundAway(at.z / a)), true);
    lines[0].setCursor(lines[0].text.length());
    lines[0].activate();
  }
  ClosableWindow::show();
}

void GoTo::update(const GuiContext &c) {
  ClosableWindow::update(c);
  if (EnterPushedIn(*this)) go();
}

void GoTo::go() {
  hide();
  WorldEditorObj.focusCell(VecI2(ParseInt(lines[0].text.text()), ParseInt(lines[1].text.text())));
}

// --- grid plane level ---

void GridPlaneLevel::create(GuiObj &parent) {
  ClosableWindow::create(Rectangle(-0.3f, -0.1f, 0.3f, 0.1f), u"Grid Plane Level");
  closeButton().show();
  hide();
  parent.add(*this);
  static CChar *const names[1] = {u"Level"};
  tabs.create(names, 1, true);
  tabs.select(0, true);
  tabs.place(Rectangle(0.03f, -0.08f, 0.57f, -0.02f), 0, true);
  add(tabs);
  Property &level = rows.add().create(u"Level", MemberDesc(MEMBER_REAL, 0, 4));
  // The target is the level variable itself, not the editor object, which is why the member offset
  // is 0.
  level.setTarget(&WorldEditorObj.gridLevel);
  level.mouseSpeed = 0.5f;
  Rectangle covered;
  AddPropertyRows(covered, rows, *this, Vec2(0.03f, -0.12f));
  level.fromData(&WorldEditorObj.gridLevel);
}

void GridPlaneLevel::show() {
  // The level can change while the window is hidden, so the row is read again on opening. The
  // count check covers a window without rows, before create() or after del(), where elm(0) would
  // not exist.
  if (hidden && rows.count()) {
    Property &first = rows.elm(0);
    first.fromData(&WorldEditorObj.gridLevel);
    first.textLine.setCursor(first.textLine.text.length());
  }
  ClosableWindow::show();
}

void GridPlaneLevel::update(const GuiContext &c) {
  ClosableWindow::update(c);
  if (!EnterPushedIn(*this)) return;
  // Marks the key as used, so that code running later in the frame doesn't react to the same
  // press.
  Keyboard.consume(KEY_ENTER);
  hide();
}

void GridPlaneLevel::del() {
  rows.clear();
  tabs.del();
  ClosableWindow::del();
}

// --- new world ---

CChar *const NewWorld::AREA_SIZES[3] = {u"32", u"64", u"128"};
// These texts are both the combo rows and the source of the numbers, which ComboNumber() parses
// back, so entries must stay plain integers. The count 3 is repeated in create(), update() and
// createWorld() and has to change with the arrays.
CChar *const NewWorld::HEIGHTMAP_RES[3] = {u"33", u"65", u"129"};
CChar *const NewWorld::PATH_RES[3] = {u"16", u"32", u"64"};

void NewWorld::create(GuiObj &parent) {
  ClosableWindow::create(Rectangle(-0.4f, -0.2f, 0.4f, 0.2f), u"New World");
  closeButton().show();
  hide();
  parent.add(*this);
  texts[0].create(Rectangle(0.03f, -0.08f, 0.4f, -0.02f), u"Area Size (meters)");
  texts[1].create(Rectangle(0.03f, -0.16f, 0.4f, -0.1f), u"Heightmap Resolution");
  texts[2].create(Rectangle(0.03f, -0.24f, 0.4f, -0.18f), u"Path Resolution");
  texts[3].create(Rectangle(0.03f, -0.32f, 0.4f, -0.26f), u"Heightmap Density");
  texts[4].create(Rectangle(0.42f, -0.32f, 0.77f, -0.26f), Str());
  areaSize.create(Rectangle(0.42f, -0.08f, 0.77f, -0.02f)).setData(AREA_SIZES, 3);
  heightmapRes.create(Rectangle(0.42f, -0.16f, 0.77f, -0.1f)).setData(HEIGHTMAP_RES, 3);
  pathRes.create(Rectangle(0.42f, -0.24f, 0.77f, -0.18f)).setData(PATH_RES, 3);
  // Index 1 preselects 64 meters, heightmap 65 and path 32. This happens only at creation, so
  // later choices survive hiding and showing the window.
  areaSize.select(1, true);
  heightmapRes.select(1, true);
  pathRes.select(1, true);
  buttons[0].create(Rectangle(0.1f, -0.4f, 0.37f, -0.34f), u"Create");
  buttons[0].setCallback([](Ptr u) { static_cast<NewWorld *>(u)->createWorld(); }, this);
  buttons[1].create(Rectangle(0.43f, -0.4f, 0.7f, -0.34f), u"Cancel");
  buttons[1].setCallback([](Ptr u) { static_cast<NewWorld *>(u)->hide(); }, this);
  for (Text &t : texts) add(t);
  add(areaSize);
  add(heightmapRes);
  add(pathRes);
  add(buttons[0]);
  add(buttons[1]);
}

Str NewWorld::DensityText(Int res, Int area) {
  // Area 0, which ComboNumber() gives when nothing is selected, yields density 0 instead of a
  // division by zero. The defaults give 65 / 64 = 1.015625 before formatting.
  Dbl d = area ? Dbl(res) / Dbl(area) : 0.0;
  return RealToText(d, -3) + LanguageText4(u" per meter", LANG_POLISH, u" na metr", LANG_GERMAN, u" pro Meter",
                                            LANG_RUSSIAN, u" \u043D\u0430 \u043C\u0435\u0442\u0440", LANG_PORTUGUESE,
                                            u" por metro");
}

// A selection outside the array, such as a negative index, becomes 0 rather than reading past the
// texts.
static Int ComboNumber(const ComboBox &box, CChar *const *texts, Int count) {
  return box.selected >= 0 && box.selected < count ? ParseInt(texts[box.selected]) : 0;
}

void NewWorld::update(const GuiContext &c) {
  ClosableWindow::update(c);
  // Recomputed on every update, so the density follows both combos without change callbacks.
  texts[4].setText(DensityText(ComboNumber(heightmapRes, HEIGHTMAP_RES, 3), ComboNumber(areaSize, AREA_SIZES, 3)));
  if (EnterPushedIn(*this)) createWorld();
}

void NewWorld::createWorld() {
  hide();
  // The order is area size, heightmap, path: untouched defaults call newWorld(64, 65, 32). A combo
  // without a selection passes 0.
  WorldEditorObj.newWorld(ComboNumber(areaSize, AREA_SIZES, 3), ComboNumber(heightmapRes, HEIGHTMAP_RES, 3),
                          ComboNumber(pathRes, PATH_RES, 3));
}

// --- all three ---

void CreateWorldToolWindows(GuiObj &parent) {
  GoToWin.create(parent);
  GridPlaneLevelWin.create(parent);
  NewWorldWin.create(parent);
}

void HideWorldToolWindows() {
  GoToWin.hide();
  GridPlaneLevelWin.hide();
  NewWorldWin.hide();
}

void DeleteWorldToolWindows() {
  GoToWin.del();
  GridPlaneLevelWin.del();
  NewWorldWin.del();
}

} // namespace Edit
} // namespace KV
