// The control tree without input: z-order, focus, sizes, child updates, the mended faults of
// deactivation, and the common part of a control's record.
#include "gui/Button.h"
#include "gui/Desktop.h"
#include "gui/Gui.h"
#include "gui/GuiFile.h"
#include "gui/Window.h"
#include "graphics/Display.h"
#include "input/Touch.h"
#include "misc/Clock.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace KV {
namespace {

// The tests work on the global Gui, created anew for each of them with one fixed screen extent. No
// SDL window or device exists here, so focus, mouse and touch fields are set by hand where a test
// needs them.
class GuiTree : public testing::Test {
 protected:
  Vec2 savedExtent = Vec2(1, 1);
  void SetUp() override {
    savedExtent = Display.extent;
    Display.extent = Vec2(1.25f, 1);
    Gui.create();
  }
  void TearDown() override {
    Gui.del();
    Touches.clear();
    Display.extent = savedExtent;
  }
  static Desktop &desk() { return *Gui.activeDesktop; }
};

// A bare control that needs no create(): giving it a type is enough, since add() refuses GO_NONE.
struct Plain : GuiObj {
  Plain() { type = GO_TEXT; }
};
// Its type alone puts it in front of windows of any level used here.
struct Menu : GuiObj {
  Menu() { type = GO_CMENU; }
};
// A tab of a Tabs: a button holding controls, that is not itself focusable.
struct FakeTab : Button {
  GuiObjChildren kids;
  // The children are let go while the list still exists. By the time ~Button runs, kids is
  // destroyed and childList() no longer resolves to this class.
  ~FakeTab() override {
    kids.del();
    Button::del();
  }
  GuiObjChildren *childList() override { return &kids; }
  Bool isTab() const override { return true; }
};

TEST_F(GuiTree, InsertionKeepsTheZOrder) {
  Window w1, w5, w9, fresh;
  Menu menu;
  Plain text;
  w1.create(Str()).setLevel(1);
  w5.create(Str()).setLevel(5);
  w9.create(Str()).setLevel(9);
  // The controls go in deliberately unsorted. The list must come out back to front: the text, the
  // windows by level, then the menu.
  for (GuiObj *o : std::vector<GuiObj *>{&menu, &w9, &w1, &w5, &text}) desk().add(*o);
  // A newcomer goes in front of windows of its own level, so fresh lands after w5 and before w9.
  fresh.create(Str()).setLevel(5);
  desk().add(fresh);
  std::vector<GuiObj *> want = {&text, &w1, &w5, &fresh, &w9, &menu};
  ASSERT_EQ(desk().children.count(), 6);
  for (Int i = 0; i < 6; i++) EXPECT_EQ(desk().children[i], want[i]) << i;

  struct Move {
    Window *w;
    Int level;
    Int index;
  };
  // The moves build on each other. After w1 goes to 7 the order is text, w5, fresh, w1, w9, menu;
  // w9 at 0 then drops to just after the text; setting fresh to the level it already has leaves it
  // at 3.
  const Move moves[] = {{&w1, 7, 3}, {&w9, 0, 1}, {&fresh, 5, 3}};
  for (const Move &m : moves) {
    m.w->setLevel(m.level);
    EXPECT_EQ(desk().children.indexOf(m.w), m.index) << m.level;
  }
  // w5 steps over fresh, which is also level 5, and stops behind w1 at level 7, so its index goes
  // from 2 to 3.
  w5.moveToFront(); // passes windows of its level and below only
  EXPECT_EQ(desk().children.indexOf(&w5), 3);
  EXPECT_EQ(w5.orderDistance(text), 3);
  Plain other;
  // A control outside the tree has no place to measure from, so the distance is 0.
  EXPECT_EQ(w5.orderDistance(other), 0);
}

TEST_F(GuiTree, WhatCanTakeTheFocus) {
  struct Case {
    UInt type;
    Bool hidden, disabled, can;
  };
  // A list can take the focus even when hidden and disabled, while a window loses it by hiding and
  // a region by being disabled. Desktop, image, progress and text are refused although visible and
  // enabled.
  const Case cases[] = {
      {GO_LIST, true, true, true},        {GO_DESKTOP, false, false, false}, {GO_IMAGE, false, false, false},
      {GO_PROGRESS, false, false, false}, {GO_TEXT, false, false, false},    {GO_WINDOW, false, false, true},
      {GO_WINDOW, true, false, false},    {GO_REGION, false, true, false},   {GO_TEXTLINE, false, false, true},
  };
  for (const Case &c : cases) {
    GuiObj o;
    o.type = c.type;
    o.hidden = c.hidden;
    o.disabled = c.disabled;
    EXPECT_EQ(o.canFocus(), c.can) << c.type;
    o.type = GO_NONE; // never attached: nothing to deactivate
  }
  Button b;
  b.create(Str(u"b"));
  EXPECT_TRUE(b.canFocus());
  b.focusable = false;
  EXPECT_FALSE(b.canFocus()) << "buttons by their focusable byte";
  EXPECT_STREQ(reinterpret_cast<const char *>(GuiObjTypeName(GO_CMENU)), reinterpret_cast<const char *>(u"Context Menu"));
  EXPECT_EQ(GuiObjTypeName(20), nullptr);
  EXPECT_EQ(GuiObjTypeName(0), nullptr);
}

TEST_F(GuiTree, SizesNeverGoNegative) {
  struct Case {
    Vec2 delta;
    Rectangle want;
  };
  // The start is 0.4 wide and 0.3 high. The top-left corner stays put, so a delta of -5 collapses
  // a side to 0 onto that corner, and a positive y delta grows downwards: -0.3 becomes -0.4.
  const Case cases[] = {
      {Vec2(-5, 0), Rectangle(0.1f, -0.3f, 0.1f, 0)},
      {Vec2(0, -5), Rectangle(0.1f, 0, 0.5f, 0)},
      {Vec2(0.1f, 0.1f), Rectangle(0.1f, -0.4f, 0.6f, 0)},
  };
  for (const Case &c : cases) {
    Plain p;
    p.rect = Rectangle(0.1f, -0.3f, 0.5f, 0);
    p.resizeBy(c.delta);
    EXPECT_NEAR(p.rect.min.x, c.want.min.x, 1e-6f);
    EXPECT_NEAR(p.rect.min.y, c.want.min.y, 1e-6f);
    EXPECT_NEAR(p.rect.max.x, c.want.max.x, 1e-6f);
    EXPECT_NEAR(p.rect.max.y, c.want.max.y, 1e-6f);
  }
  Plain p;
  p.rect = Rectangle(0.1f, -0.3f, 0.5f, 0);
  p.setSize(Vec2(-1, 0.2f));
  EXPECT_EQ(p.rect.width(), 0);
  EXPECT_NEAR(p.rect.height(), 0.2f, 1e-6f);
  // setPos places the top-left corner, hence the checks on min.x and max.y.
  p.setPos(Vec2(1, 1));
  EXPECT_NEAR(p.rect.min.x, 1, 1e-6f);
  EXPECT_NEAR(p.rect.max.y, 1, 1e-6f);
  Window w;
  w.create(Rectangle(0, -0.5f, 0.5f, 0), Str());
  // Both limits are hit at once: 0.01 is raised to 0.045, and 10 is cut to 2.0, the height of the
  // -1..1 screen.
  w.setSize(Vec2(0.01f, 10));
  EXPECT_NEAR(w.rect.width(), 0.045f, 1e-5f) << "windows keep their limits";
  EXPECT_NEAR(w.rect.height(), 2.0f, 1e-5f);
}

// Counts its updates; the first one adds a sibling in front.
struct Spawner : GuiObj {
  Int updates = 0;
  GuiObj *spawn = nullptr;
  Spawner() { type = GO_TEXT; }
  void update(const GuiContext &) override {
    updates++;
    // spawn is cleared after use, so later updates add nothing.
    if (spawn && parent) {
      parent->add(*spawn);
      spawn = nullptr;
    }
  }
};

TEST_F(GuiTree, ASiblingAddedDuringAnUpdateMakesNoOneUpdateTwice) {
  Spawner first, second, late;
  first.spawn = &late;
  desk().add(first);
  desk().add(second);
  // first inserts late into the very list this call is walking. A walk that lost its place would
  // update one control twice or miss another, hence the count of 1 for all three.
  desk().updateAll();
  EXPECT_EQ(first.updates, 1);
  EXPECT_EQ(second.updates, 1);
  EXPECT_EQ(late.updates, 1) << "the new one is updated in the same pass";
  desk().updateAll();
  EXPECT_EQ(first.updates, 2);
}

TEST_F(GuiTree, HidingMovesTheFocusAndFocusStopsAtHiddenWindows) {
  Window w;
  Button b;
  w.create(Rectangle(0, -0.5f, 0.5f, 0), Str());
  b.create(Str(u"b"));
  w.add(b);
  desk().add(w);
  b.activate();
  ASSERT_EQ(Gui.keyboardFocus, &b);
  // No mouse runs in these tests, so the mouse focus is planted by hand to show that hiding the
  // window drops it.
  Gui.mouseFocus = &b;
  w.hide();
  EXPECT_EQ(Gui.keyboardFocus, &desk());
  EXPECT_EQ(Gui.mouseFocus, nullptr);
  // b itself is not hidden; the hidden window above it is what stops the focus.
  b.setFocus();
  EXPECT_EQ(Gui.keyboardFocus, &desk()) << "inside a hidden window the focus stays";
  w.show();
  b.setFocus();
  EXPECT_EQ(Gui.keyboardFocus, &b);
}

// A control deleted between the update and the draw left its freed tooltip text to be drawn.
TEST_F(GuiTree, DeletingClearsTheTooltipObject) {
  // Held by pointer so that the window can be destroyed in the middle of the test, while b lives
  // on.
  auto w = std::make_unique<Window>();
  Button b;
  w->create(Rectangle(0, -0.5f, 0.5f, 0), Str());
  b.create(Str(u"b"));
  b.setDesc(Str(u"tip"));
  w->add(b);
  desk().add(*w);
  Gui.tooltipObject = &b;
  Gui.mouseOver = Gui.wheelTarget = &b;
  Touch &t = Touches.New();
  t.guiObj = &b;
  // b is not destroyed here, just detached with its window, and still the Gui and the touch must
  // let go of it.
  w.reset();
  EXPECT_EQ(Gui.tooltipObject, nullptr);
  EXPECT_EQ(Gui.wheelTarget, nullptr);
  EXPECT_EQ(Touches[0].guiObj, nullptr);
}

// setFocus puts a tab's focus child into the window over the tab; deleting that child left the
// window's slot pointing at it, and the next focus descent entered the freed control.
TEST_F(GuiTree, DeletingClearsEveryFocusSlotUpTheContainers) {
  Window w;
  FakeTab tab;
  w.create(Rectangle(0, -0.5f, 0.5f, 0), Str());
  tab.create(Str(u"tab"));
  // With the tab itself unable to take focus, its child is the one candidate inside the window.
  tab.focusable = false;
  w.add(tab);
  desk().add(w);
  auto inner = std::make_unique<Button>();
  inner->create(Str(u"inner"));
  tab.add(*inner);
  inner->activate();
  ASSERT_EQ(w.children.focus, inner.get()) << "the window holds the tab's focus child";
  ASSERT_EQ(Gui.keyboardFocus, inner.get());
  // Two slots point at inner by now: the tab's own and the window's, which skips over the tab.
  // Both have to be emptied, not just that of the direct parent.
  inner.reset();
  EXPECT_EQ(w.children.focus, nullptr);
  EXPECT_EQ(tab.kids.focus, nullptr);
  w.activate();
  // Nothing focusable is left inside, so the window takes the focus itself.
  EXPECT_EQ(Gui.keyboardFocus, &w);
}

TEST_F(GuiTree, AddingRefusesUncreatedSelfAndAncestors) {
  Window outer, inner;
  outer.create(Str());
  inner.create(Str());
  outer.add(inner);
  Plain blank;
  blank.type = GO_NONE;
  EXPECT_FALSE(inner.add(blank));
  EXPECT_FALSE(inner.add(inner));
  // outer already holds inner, so accepting this would close the tree into a loop.
  EXPECT_FALSE(inner.add(outer));
  Plain text;
  Button b;
  b.create(Str());
  EXPECT_FALSE(text.add(b)) << "a text is no container";
  EXPECT_TRUE(outer.add(b));
  // b leaves outer's list as it enters inner's, which is why outer is back to one child.
  // contains() still finds b there because it looks deeper than direct children.
  EXPECT_TRUE(inner.add(b)) << "adding moves it";
  EXPECT_EQ(outer.children.count(), 1);
  EXPECT_EQ(b.parent, &inner);
  EXPECT_TRUE(outer.contains(&b));
  EXPECT_EQ(b.container(), &inner);
  // outer was never added to a desktop, so there is none to find from b.
  EXPECT_EQ(b.findType(GO_DESKTOP), nullptr);
}

TEST_F(GuiTree, TheBarButtonsLineUpFromTheRight) {
  Window w;
  w.create(Rectangle(0, -0.5f, 1, 0), Str());
  EXPECT_TRUE(w.closeButton().hidden) << "all three start hidden";
  w.closeButton().show();
  w.maximizeButton().show();
  // A button is 0.045 wide with a gap of 0.005, so each place lies 0.05 further left: right edges
  // at 0.995 and then 0.945.
  const Flt step = 0.055f - 0.005f, right = 1 - 0.005f;
  EXPECT_NEAR(w.closeButton().rect.max.x, right, 1e-5f);
  EXPECT_NEAR(w.maximizeButton().rect.max.x, right - step, 1e-5f);
  EXPECT_NEAR(w.closeButton().rect.width(), 0.045f, 1e-5f);
  EXPECT_NEAR(w.closeButton().rect.max.y, -0.005f, 1e-5f);
  w.closeButton().hide();
  EXPECT_NEAR(w.maximizeButton().rect.max.x, right, 1e-5f) << "hiding the close button moves the maximize one";
  w.move(Vec2(0.5f, 0));
  // The bar buttons' rectangles share the coordinates of the window's own, so moving the window
  // shifts them as well: 0.995 becomes 1.495.
  EXPECT_NEAR(w.maximizeButton().rect.max.x, right + 0.5f, 1e-5f);
  EXPECT_NEAR(w.clientRect.max.y, -0.055f, 1e-5f);
}

TEST_F(GuiTree, FadesTakeAFifthOfASecond) {
  Window w;
  w.create(Rectangle(0, -0.5f, 0.5f, 0), Str());
  desk().add(w);
  w.hide();
  // At 0.05 s an update, a fade of 0.2 s changes alpha by 0.25 each time: three updates give 0.75.
  // The two after that cover the last quarter and the end of the fade.
  Clock.delta = 0.05f;
  w.fadeToggle();
  EXPECT_FALSE(w.hidden);
  EXPECT_EQ(w.alpha, 0) << "from hidden the fade starts transparent";
  EXPECT_EQ(Gui.activeWindow, &w);
  for (Int i = 0; i < 3; i++) desk().updateAll();
  EXPECT_NEAR(w.alpha, 0.75f, 1e-5f);
  desk().updateAll();
  desk().updateAll();
  EXPECT_EQ(w.fadeState, 0);
  EXPECT_EQ(w.alpha, 1);
  w.fadeToggle();
  EXPECT_TRUE(w.isHiddenOrFading());
  // The point is well inside the window, so the miss is due to the fade.
  EXPECT_EQ(w.hitTest(GuiContext::forDesktop(desk()), Vec2(0.2f, -0.2f)), nullptr) << "fading out takes no hits";
  for (Int i = 0; i < 6; i++) desk().updateAll();
  EXPECT_TRUE(w.hidden);
  EXPECT_EQ(w.alpha, 1) << "hidden with its alpha back at 1";
  EXPECT_EQ(w.fadeState, 0);
}

Int Runs = 0;
void Again(Ptr p) {
  // The first and second runs queue another and the third does not. This bound is what ends the
  // pass, since calls queued during it run in it.
  if (++Runs < 3) Gui.queueCall(Again, p);
}

TEST_F(GuiTree, CallsQueuedWhileTheQueueRunsRunInThatPass) {
  Runs = 0;
  Gui.queueCall(Again, nullptr);
  Gui.update();
  EXPECT_EQ(Runs, 3);
  Gui.update();
  EXPECT_EQ(Runs, 3) << "and the queue is empty afterwards";
}

// --- the common record ---

std::vector<Byte> Bytes(std::initializer_list<Int> v) {
  std::vector<Byte> out;
  for (Int b : v) out.push_back(Byte(b));
  return out;
}
// Copies the values as they lie in memory, so the floats have the machine's own byte order.
void Append(std::vector<Byte> &v, const void *p, size_t n) {
  const Byte *b = static_cast<const Byte *>(p);
  v.insert(v.end(), b, b + n);
}

TEST_F(GuiTree, TheCommonRecordReadsItsThreeVersions) {
  const Flt rect[4] = {0.1f, -0.2f, 0.3f, 0.4f};
  struct Case {
    Int version;
    std::vector<Byte> desc; // after the rectangle
    Bool ok;
    std::u16string want;
  };
  // Version 0 ends after the rectangle. Version 1 adds a four-byte length, two-byte characters and
  // a two-byte zero; version 2 has the same length but one byte a character and no zero. Version 3
  // is unknown and must fail to load.
  const Case cases[] = {
      {0, {}, true, u""},
      {1, Bytes({2, 0, 0, 0, 'h', 0, 'i', 0, 0, 0}), true, u"hi"},
      {2, Bytes({2, 0, 0, 0, 'h', 'i'}), true, u"hi"},
      {3, {}, false, u""},
  };
  for (const Case &c : cases) {
    // The record opens with the version, then hidden = 1 and disabled = 0, a byte each. Four
    // floats of the rectangle follow, 16 bytes, with max.y last.
    std::vector<Byte> v = Bytes({c.version, 1, 0});
    Append(v, rect, 16);
    v.insert(v.end(), c.desc.begin(), c.desc.end());
    File f(v.data(), Long(v.size()));
    Plain p;
    EXPECT_EQ(p.GuiObj::load(f), c.ok) << c.version;
    if (!c.ok) continue;
    EXPECT_TRUE(p.hidden);
    EXPECT_FALSE(p.disabled);
    EXPECT_FLOAT_EQ(p.rect.max.y, 0.4f);
    EXPECT_EQ(KV::Test::U(p.desc), c.want) << c.version;
  }
}

} // namespace
} // namespace KV
