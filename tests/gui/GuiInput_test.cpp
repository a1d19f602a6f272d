// The Gui driven as a user would: buttons in their three modes, Enter, disabled buttons, Tab
// navigation, window dragging and resizing, activation on entering, hiding the active window,
// a callback that deletes its own window, tooltips, drags, desktop layout and touches.
#include "gui/Button.h"
#include "gui/Desktop.h"
#include "gui/Gui.h"
#include "gui/Window.h"

#include "GuiFixture.h"

#include <memory>

namespace KV {
namespace {

// A window of 1 x 0.6 centred on the screen (client area from y 0.245 down), holding buttons.
struct Scene {
  // Members are destroyed in reverse order, so the buttons go before the window that holds them. A
  // Scene is local to a test body, so it is also gone before TearDown calls Gui.del().
  Window win;
  Button a, b, c;
  Scene() {
    win.create(Rectangle(-0.5f, -0.3f, 0.5f, 0.3f), Str(u"test"));
    // Button rectangles are relative to the client area's top-left corner at (-0.5, 0.245), with y
    // negative downwards: a covers x -0.4..-0.1 and y 0.045..0.145 on the screen. Of the three, a
    // alone gets a callback here.
    a.create(Rectangle(0.1f, -0.2f, 0.4f, -0.1f), Str(u"A")).setCallback(CountFire, nullptr);
    b.create(Rectangle(0.5f, -0.2f, 0.8f, -0.1f), Str(u"B"));
    c.create(Rectangle(0.1f, -0.4f, 0.4f, -0.3f), Str(u"C"));
    // The order of adding matters to the tests: Tab walks a, b, c, and an Enter meant for a would
    // reach b after it.
    win.add(a);
    win.add(b);
    win.add(c);
    Gui.activeDesktop->add(win);
  }
  // Button a's centre on the screen: (-0.25, 0.095).
  static Vec2 onA() { return Vec2(-0.25f, 0.095f); }
  // Bare client area of the same window: the lowest button, c, ends at 0.245 - 0.4 = -0.155, above
  // this point.
  static Vec2 offA() { return Vec2(0.3f, -0.2f); }
};

// button() and moveTo() just queue SDL events; nothing reaches the button until the next frame()
// pumps them. Each step is therefore an input followed by a frame, and the checks read the state
// that frame left.
TEST_F(GuiInput, ModeZeroFiresOnReleaseOverTheButton) {
  Scene s;
  // Fired is one global shared by the tests, so it is zeroed before counting.
  Fired = 0;
  hover(Scene::onA());
  button(SDL_BUTTON_LEFT, true);
  frame();
  EXPECT_TRUE(s.a.on) << "pressed while the cursor is over it";
  EXPECT_EQ(Gui.keyboardFocus, &s.a) << "a press activates in the same frame";
  moveTo(Scene::offA());
  frame();
  EXPECT_FALSE(s.a.on) << "off the button it shows released";
  EXPECT_EQ(Gui.mouseFocus, &s.a) << "the held button keeps the mouse focus";
  moveTo(Scene::onA());
  frame();
  EXPECT_TRUE(s.a.on);
  button(SDL_BUTTON_LEFT, false);
  frame();
  EXPECT_EQ(Fired, 1) << "back over the button before the release: it fires";
  EXPECT_FALSE(s.a.on);

  // The cursor still rests on a from the first half, so this press needs no new hover. Fired stays
  // at 1 from the earlier click.
  button(SDL_BUTTON_LEFT, true);
  frame();
  moveTo(Scene::offA());
  frame();
  button(SDL_BUTTON_LEFT, false);
  frame();
  EXPECT_EQ(Fired, 1) << "released off the button: no fire";
}

TEST_F(GuiInput, ModeOneFiresEveryFrameWhileHeldAndModeTwoToggles) {
  Scene s;
  s.a.mode = BUTTON_MODE_HOLD;
  Fired = 0;
  hover(Scene::onA());
  button(SDL_BUTTON_LEFT, true);
  // The frame that takes the press fires too: three frames give three calls, and the two frames
  // off the button below bring the count to 5.
  frames(3);
  EXPECT_EQ(Fired, 3);
  moveTo(Scene::offA());
  frames(2);
  EXPECT_EQ(Fired, 5) << "also after the cursor left the button";
  button(SDL_BUTTON_LEFT, false);
  frames(2);
  EXPECT_EQ(Fired, 5);

  // The mode is switched on the same button while it is up. From here one click is one state
  // change and one call, so two clicks leave it off with a count of 2.
  s.a.mode = BUTTON_MODE_TOGGLE;
  Fired = 0;
  click(Scene::onA());
  EXPECT_TRUE(s.a.on);
  EXPECT_EQ(Fired, 1);
  click(Scene::onA());
  EXPECT_FALSE(s.a.on);
  EXPECT_EQ(Fired, 2);
  // The second argument makes the change quiet. The frame that follows gives a wrongly queued call
  // the chance to run before the count is checked.
  s.a.setState(true, true);
  frame();
  EXPECT_TRUE(s.a.on);
  EXPECT_EQ(Fired, 2) << "a quiet state change does not fire";
  s.a.setState(false);
  frame();
  EXPECT_EQ(Fired, 3);
  s.a.mode = BUTTON_MODE_CLICK;
  s.a.setState(true);
  EXPECT_FALSE(s.a.on) << "setState works only in mode 2";
}

TEST_F(GuiInput, EnterFiresTheFocusedButtonOnceAndIsConsumed) {
  Scene s;
  // b gets the same callback as a, so an Enter that reached both buttons would show as a count of
  // 2.
  s.b.setCallback(CountFire, nullptr);
  s.a.activate();
  ASSERT_EQ(Gui.keyboardFocus, &s.a);
  Fired = 0;
  key(SDL_SCANCODE_RETURN, true);
  // The steps of frame() are written out here, without the touch calls, because the Enter state
  // must be read between the devices' update and the Gui's. After Gui.update() the key has been
  // consumed and the pushed bit is gone.
  pump();
  Keyboard.clear();
  Mouse.clear();
  Keyboard.update();
  Mouse.update();
  ASSERT_TRUE(Keyboard.keyState[KEY_ENTER] & KEY_PUSHED);
  Gui.update();
  EXPECT_EQ(Fired, 1) << "b, later in the list, saw no Enter";
  EXPECT_EQ(Keyboard.keyState[KEY_ENTER], 0) << "consumed";
  frame();
  EXPECT_EQ(Fired, 1) << "held Enter does not fire a mode-0 button again";
  // Enter is released before push() is tried, so the second call can come from push() alone.
  key(SDL_SCANCODE_RETURN, false);
  frame();

  s.a.push();
  frame();
  EXPECT_EQ(Fired, 2) << "push fires at the next update";
  EXPECT_FALSE(s.a.on) << "without showing pressed";
}

TEST_F(GuiInput, ADisabledButtonNeitherFiresNorLightsUp) {
  Scene s;
  Fired = 0;
  hover(Scene::onA());
  // With hover's own two frames this makes five frames of 0.05 s, enough for the highlight to
  // climb past one half.
  frames(3);
  EXPECT_GT(s.a.highlight, 0.5f);
  s.a.setDisabled(true);
  click(Scene::onA());
  EXPECT_EQ(Fired, 0);
  frames(4);
  EXPECT_EQ(s.a.highlight, 0) << "its highlight fades out";
  // The button itself is enabled again, so the disabled window is the one thing left that can stop
  // the click.
  s.a.setDisabled(false);
  s.win.setDisabled(true);
  frame();
  click(Scene::onA());
  EXPECT_EQ(Fired, 0) << "a disabled window disables its children";
}

TEST_F(GuiInput, TabMovesFocusShiftTabBackAltTabNot) {
  Scene s;
  s.a.activate();
  struct Step {
    SDL_Scancode modifier;
    // A pointer to member names the button without needing a Scene, and is applied to s when the
    // step is checked.
    Button Scene::*expected;
  };
  // Starting from a, three plain Tabs give b, c and a again, wrapping at the end. Shift+Tab wraps
  // backwards from a to c, and Alt+Tab leaves the focus on c.
  const Step steps[] = {{SDL_SCANCODE_UNKNOWN, &Scene::b}, {SDL_SCANCODE_UNKNOWN, &Scene::c},
                        {SDL_SCANCODE_UNKNOWN, &Scene::a}, {SDL_SCANCODE_LSHIFT, &Scene::c},
                        {SDL_SCANCODE_LALT, &Scene::c}};
  for (const Step &st : steps) {
    if (st.modifier != SDL_SCANCODE_UNKNOWN) {
      // The modifier goes down a frame before Tab and comes up a frame after it, so it is already
      // held when Tab arrives.
      key(st.modifier, true);
      frame();
    }
    // Press and release are queued together and pumped in one frame; the press must still count
    // although the key is up again by the time the Gui looks.
    key(SDL_SCANCODE_TAB, true);
    key(SDL_SCANCODE_TAB, false);
    frame();
    EXPECT_EQ(Gui.keyboardFocus, &(s.*st.expected)) << "modifier " << st.modifier;
    if (st.modifier != SDL_SCANCODE_UNKNOWN) {
      key(st.modifier, false);
      frame();
    }
  }
  // The loop leaves the focus on c. Had Tab still worked for buttons, it would have moved on to a.
  Gui.focusColor.a = 0;
  key(SDL_SCANCODE_TAB, true);
  key(SDL_SCANCODE_TAB, false);
  frame();
  EXPECT_EQ(Gui.keyboardFocus, &s.c) << "without a focus outline Tab skips buttons";
}

TEST_F(GuiInput, AWindowIsDraggedByItsBar) {
  Scene s;
  hover(Vec2(0, 0.27f)); // the bar
  button(SDL_BUTTON_LEFT, true);
  frame();
  // The mouse travels (0.2, -0.1) with the button held, so the left edge goes from -0.5 to -0.3
  // and the top from 0.3 to 0.2.
  moveTo(Vec2(0.2f, 0.17f));
  frame();
  button(SDL_BUTTON_LEFT, false);
  frame();
  EXPECT_NEAR(s.win.rect.min.x, -0.3f, 1e-4);
  EXPECT_NEAR(s.win.rect.max.y, 0.2f, 1e-4);
  EXPECT_NEAR(s.win.clientRect.max.y, 0.2f - 0.055f, 1e-4);
  // Clearing the flags takes away WIN_MOVABLE. The cursor is still on the bar, which now spans y
  // 0.145..0.2, so the same gesture would otherwise bring the left edge to -0.1.
  s.win.flags = 0;
  hover(Vec2(0.2f, 0.17f));
  button(SDL_BUTTON_LEFT, true);
  frame();
  moveTo(Vec2(0.4f, 0.17f));
  frame();
  button(SDL_BUTTON_LEFT, false);
  frame();
  EXPECT_NEAR(s.win.rect.min.x, -0.3f, 1e-4) << "not movable";
}

TEST_F(GuiInput, EdgesResizeToTheLimitsAndPastTheOppositeEdge) {
  Scene s;
  s.win.flags = WIN_MOVABLE | WIN_RESIZABLE;
  // The right edge, dragged past the left one: the left edge stays, the width stops at 0.045.
  hover(Vec2(0.495f, 0));
  // resizeEdges is a set of bits, filled in by hovering before any press: 1 is the right edge and
  // 2 the left one. The point lies 0.005 inside the edge.
  EXPECT_EQ(s.win.resizeEdges, 1);
  button(SDL_BUTTON_LEFT, true);
  frame();
  moveTo(Vec2(-0.9f, 0));
  frame();
  button(SDL_BUTTON_LEFT, false);
  frame();
  EXPECT_NEAR(s.win.rect.min.x, -0.5f, 1e-4);
  EXPECT_NEAR(s.win.rect.width(), 0.045f, 1e-4);
  // The left edge past the right one: the right edge stays.
  s.win.setRect(Rectangle(-0.5f, -0.3f, 0.5f, 0.3f));
  hover(Vec2(-0.495f, 0));
  EXPECT_EQ(s.win.resizeEdges, 2);
  button(SDL_BUTTON_LEFT, true);
  frame();
  moveTo(Vec2(0.9f, 0));
  frame();
  button(SDL_BUTTON_LEFT, false);
  frame();
  EXPECT_NEAR(s.win.rect.max.x, 0.5f, 1e-4);
  EXPECT_NEAR(s.win.rect.width(), 0.045f, 1e-4);
  // A corner sets two edges.
  s.win.setRect(Rectangle(-0.5f, -0.3f, 0.5f, 0.3f));
  hover(Vec2(0.495f, -0.295f));
  // 9 is 1 for the right edge plus 8 for the bottom one.
  EXPECT_EQ(s.win.resizeEdges, 9);
}

TEST_F(GuiInput, EdgesOfAWindowInsideAWindowFollowTheCursorInItsParentsCoordinates) {
  Scene s;
  // Declared after s, so it is destroyed before the window that holds it.
  Window inner;
  inner.create(Rectangle(0.1f, -0.5f, 0.6f, -0.1f), Str(u"inner"));
  inner.flags = WIN_MOVABLE | WIN_RESIZABLE;
  s.win.add(inner);
  // On the screen the inner window spans x -0.4..0.1: its parent's client origin is (-0.5, 0.245).
  hover(Vec2(0.095f, -0.1f));
  ASSERT_EQ(inner.resizeEdges, 1);
  button(SDL_BUTTON_LEFT, true);
  frame();
  moveTo(Vec2(0.2f, -0.1f));
  frame();
  button(SDL_BUTTON_LEFT, false);
  frame();
  // The edge goes to the cursor itself: 0.2 - (-0.5) = 0.7. Adding the mouse's travel of 0.105 to
  // the old edge would give 0.705, which the tolerance of 0.001 rejects.
  EXPECT_NEAR(inner.rect.max.x, 0.7f, 1e-3f) << "the cursor's x less the parent's offset";
  EXPECT_NEAR(inner.rect.min.x, 0.1f, 1e-5f);
}

TEST_F(GuiInput, TheRightButtonAndCtrlWheelResize) {
  Scene s;
  s.win.flags = WIN_MOVABLE | WIN_RESIZABLE;
  // The centre is plain client area, clear of the buttons and the edges, so the right button
  // resizes from inside the window.
  hover(Vec2(0, 0));
  button(SDL_BUTTON_RIGHT, true);
  frame();
  moveTo(Vec2(0.1f, -0.05f));
  frame();
  button(SDL_BUTTON_RIGHT, false);
  frame();
  EXPECT_NEAR(s.win.rect.max.x, 0.6f, 1e-4) << "the bottom-right corner follows the mouse";
  EXPECT_NEAR(s.win.rect.min.y, -0.35f, 1e-4);
  EXPECT_NEAR(s.win.rect.min.x, -0.5f, 1e-4);

  s.win.setRect(Rectangle(-0.5f, -0.3f, 0.5f, 0.3f));
  hover(Vec2(0, 0));
  key(SDL_SCANCODE_LCTRL, true);
  frame();
  // One wheel step with Ctrl held scales both sides: 1 x 0.6 becomes 1.1 x 0.66.
  wheel(1);
  frame();
  key(SDL_SCANCODE_LCTRL, false);
  frame();
  EXPECT_NEAR(s.win.rect.width(), 1.1f, 1e-4) << "one step grows by 10%";
  EXPECT_NEAR(s.win.rect.height(), 0.66f, 1e-4);
  EXPECT_NEAR(s.win.rect.min.x, -0.5f, 1e-4) << "about the top-left corner";
  EXPECT_NEAR(s.win.rect.max.y, 0.3f, 1e-4);
}

TEST_F(GuiInput, FlagFourActivatesOnceOnEntering) {
  Scene s;
  Window other;
  other.create(Rectangle(0.6f, -0.3f, 1.0f, 0.3f), Str(u"other"));
  other.flags |= WIN_ACTIVATE_ON_ENTER;
  Gui.activeDesktop->add(other);
  s.win.activate();
  // The cursor is first parked over s.win, so that the next hover really crosses into the other
  // window.
  hover(Vec2(0, 0));
  ASSERT_EQ(Gui.activeWindow, &s.win);
  hover(Vec2(0.8f, 0));
  EXPECT_EQ(Gui.activeWindow, &other) << "entering activates it";
  s.win.activate();
  frames(2);
  EXPECT_EQ(Gui.activeWindow, &s.win) << "not again while the mouse stays inside";
}

TEST_F(GuiInput, HidingTheActiveWindowActivatesTheFrontmostOtherWithoutFlagEight) {
  Scene s;
  Window front, top;
  front.create(Rectangle(0.6f, -0.3f, 1.0f, 0.3f), Str(u"front"));
  front.flags |= WIN_DEACTIVATE_ON_LEAVE;
  top.create(Rectangle(-1.0f, -0.3f, -0.6f, 0.3f), Str(u"top"));
  Gui.activeDesktop->add(front);
  Gui.activeDesktop->add(top);
  top.activate();
  ASSERT_EQ(Gui.activeWindow, &top);
  // Front to back the windows are top, front, s.win. Hiding top passes over front because of
  // WIN_DEACTIVATE_ON_LEAVE and settles on s.win, whose first button takes the keyboard focus.
  top.hide();
  EXPECT_EQ(Gui.activeWindow, &s.win) << "front has flag 8";
  EXPECT_EQ(Gui.keyboardFocus, &s.a);

  Window alone; // hiding an active window without a parent activates nothing
  alone.create(Rectangle(0, 0, 0.3f, 0.3f), Str());
  alone.activate();
  alone.hide();
  EXPECT_EQ(Gui.activeWindow, nullptr);
  EXPECT_TRUE(alone.hidden);
}

// The pointer arrives untyped, so whoever registers this callback must pass a Window made with
// new.
void DeleteWindow(Ptr p) { delete static_cast<Window *>(p); }

TEST_F(GuiInput, ACallbackDeletingItsButtonsWindowRunsAfterTheUpdate) {
  auto *win = new Window;
  win->create(Rectangle(-0.5f, -0.3f, 0.5f, 0.3f), Str(u"doomed"));
  Button *ok = new Button;
  ok->create(Rectangle(0.1f, -0.2f, 0.4f, -0.1f), Str(u"OK"));
  // The button lives in the window's memory block's lifetime: deleting the window first
  // leaves the button, deleted below.
  std::unique_ptr<Button> own(ok);
  win->add(*ok);
  Gui.activeDesktop->add(*win);
  ok->setCallback(DeleteWindow, win);
  // The geometry is Scene's, so onA() hits this button too. The release deletes win, and the
  // pointer must not be used after this line.
  click(Scene::onA());
  EXPECT_EQ(Gui.activeDesktop->children.count(), 0);
  EXPECT_EQ(ok->parent, nullptr);
  EXPECT_EQ(Gui.activeWindow, nullptr);
  EXPECT_EQ(Gui.keyboardFocus, Gui.activeDesktop);
  // Two more frames run the Gui with the window gone, while the detached button is still alive.
  frames(2);
}

// --- tooltips, drags, layout, touches ---

TEST_F(GuiInput, TheTooltipCountsAfterRestAndRestartsOnMove) {
  Scene s;
  s.a.setDesc(Str(u"tip"));
  hover(Scene::onA());
  // From here a frame counts 0.1 s: after two the tooltip time is still under 0.3 s, after four it
  // has passed it.
  Clock.delta = 0.1f;
  frames(2);
  EXPECT_EQ(Gui.tooltipObject, &s.a);
  EXPECT_LT(Gui.tooltipTime, 0.3f);
  frames(2);
  EXPECT_GE(Gui.tooltipTime, 0.3f);
  // Two device steps keep the cursor on a, so the restart comes from the move and not from leaving
  // the button.
  moveTo(Scene::onA() + Vec2(0.01f, 0));
  frame();
  EXPECT_EQ(Gui.tooltipTime, 0) << "a move restarts it";

  TextStyle style = Gui.styles[3];
  Memc<TextRow> lines;
  SplitTextLines(u"a longer tooltip text", style, 0, 0, lines);
  Rectangle box = TooltipRect(style, lines, Vec2(1.2f, -0.95f), true);
  EXPECT_LE(box.max.x, 1.25f + 1e-5f) << "kept inside the right edge";
  EXPECT_NEAR(box.min.y, -0.95f + 0.01f, 1e-5f) << "flipped above the cursor at the bottom";
  Rectangle free = TooltipRect(style, lines, Vec2(0, 0), true);
  // 601 pixels cover 2 units, so 32 pixels are 64/601, about 0.1065, and the box's top comes to
  // about -0.0965.
  EXPECT_NEAR(free.max.y, 0.01f - 64.0f / 601, 1e-4f) << "32 pixels below the cursor";
}

Int Drops = 0;
Str Dropped;
void CountDrop(const Str &name) {
  Drops++;
  Dropped = name;
}

TEST_F(GuiInput, DragsDropOnlyWhenMovedOldEnoughAndOverAControl) {
  Scene s;
  // The hook is global and is set back to null at the end of the test, so later tests do not call
  // CountDrop.
  DropOnEditor = CountDrop;
  Drops = 0;
  struct Case {
    Flt heldFor;
    Vec2 releaseAt;
    Bool inside;
    Int drops;
  };
  // The first three rows each break one condition and the last meets them all. The point (0.1,
  // 0.1) lies on button b, so those releases are over a control. The needed age lies between 0.1
  // and 0.2 s.
  const Case cases[] = {
      {0.1f, Vec2(0.1f, 0.1f), true, 0},  // too young
      {0.2f, Scene::onA(), true, 0},      // never moved
      {0.2f, Vec2(0.1f, 0.1f), false, 0}, // outside the window
      {0.2f, Vec2(0.1f, 0.1f), true, 1},
  };
  for (const Case &c : cases) {
    Drops = 0;
    hover(Scene::onA());
    button(SDL_BUTTON_LEFT, true);
    frame();
    Gui.startDrag(Str(u"item"));
    moveTo(c.releaseAt);
    frame();
    // Time is stepped by hand between the move and the release, so the drag's age is set by the
    // table.
    Clock.appTime += c.heldFor;
    App.active = c.inside;
    Mouse.inWindow = c.inside;
    button(SDL_BUTTON_LEFT, false);
    frame();
    App.active = true;
    EXPECT_EQ(Drops, c.drops) << c.heldFor << " " << c.inside;
    EXPECT_FALSE(Gui.dragActive);
  }
  EXPECT_EQ(KV::Test::U(Dropped), u"item");
  DropOnEditor = nullptr;
}

TEST_F(GuiInput, LayoutKeepsEdgeWindowsAtTheirEdges) {
  Display.extent = Vec2(4.0f / 3, 1);
  Window right;
  right.create(Rectangle(4.0f / 3 - 0.5f, 0.5f, 4.0f / 3 - 0.01f, 0.9f), Str(u"right"));
  Gui.activeDesktop->add(right);
  Display.extent = Vec2(16.0f / 9, 1);
  // layoutDesktops takes the old extent as arguments and finds the new one in Display.extent,
  // which must be set first.
  Gui.layoutDesktops(4.0f / 3, 1);
  EXPECT_NEAR(right.rect.max.x, 16.0f / 9 - 0.01f, 1e-4) << "follows the right edge";
  EXPECT_NEAR(Gui.activeDesktop->rect.max.x, 16.0f / 9, 1e-5);
  Display.extent = Vec2(4.0f / 3, 1);
  Gui.layoutDesktops(16.0f / 9, 1);
  // The right edge at 16/9 - 0.01 overhangs the narrower screen and is pushed back flush to 4/3;
  // the old gap of 0.01 does not return.
  EXPECT_NEAR(right.rect.max.x, 4.0f / 3, 1e-4) << "and back: moved by its overhang at most";
  Display.extent = Vec2(1.25f, 1);
}

TEST_F(GuiInput, ATouchActivatesItsControl) {
  Scene s;
  hover(Vec2(0.8f, 0.8f)); // away from everything
  Touch &t = Touches.New();
  t = Touch(Scene::onA(), nullptr);
  t.state = BUTTON_ON | BUTTON_PUSHED;
  ASSERT_EQ(t.guiObj, &s.a) << "the touch found the button through the Gui's hook";
  // The Gui is updated directly and not through frame(), whose ClearTouches() would come between
  // the press and the Gui.
  Gui.update();
  EXPECT_EQ(Gui.keyboardFocus, &s.a);
}

} // namespace
} // namespace KV
