// Scroll bars, regions and sliders driven as a user drives them: wheel notches, Home and End,
// arrow keys, the corner pan, pressing and dragging, keys by game time.
#include "gui/CheckBox.h"
#include "gui/ComboBox.h"
#include "gui/Gui.h"
#include "gui/MsgBox.h"
#include "gui/Region.h"
#include "gui/SlideBar.h"
#include "gui/Slider.h"
#include "gui/Text.h"
#include "gui/Window.h"

#include "GuiFixture.h"

namespace KV {
namespace {

// A window of 1 x 0.6 centred on the screen; its client origin is (-0.5, 0.245) on the screen.
struct Scene {
  Window win;
  // Controls are declared after the Scene in each test and so are destroyed before the window that
  // holds them.
  Scene() {
    win.create(Rectangle(-0.5f, -0.3f, 0.5f, 0.3f), Str(u"controls"));
    Gui.activeDesktop->add(win);
  }
};

class ControlsInput : public GuiInput {
 protected:
  void SetUp() override {
    GuiInput::SetUp();
    // A fixed step of game time, so ten frames make exactly half a second in the expected values
    // below.
    Clock.gameDelta = 0.05f;
  }
};

TEST_F(ControlsInput, WheelNotchesAccumulateAndHomeEndGlide) {
  Scene s;
  SlideBar bar;
  bar.create().setRect(Rectangle(0.9f, -0.5f, 0.95f, 0));
  // A page of 1 in a total of 10 leaves 9 as the largest offset, which is where End goes.
  bar.setLengths(1, 10);
  s.win.add(bar);
  // The bar's middle, x 0.925 in the client, is -0.5 + 0.925 = 0.425 on the screen.
  hover(Vec2(0.425f, 0.0f));
  ASSERT_EQ(Gui.wheelTarget, &bar);
  wheel(-1);
  frame();
  EXPECT_EQ(bar.target, 1) << "wheel down scrolls forward";
  EXPECT_GT(bar.offsetValue, 0);
  EXPECT_LT(bar.offsetValue, 1) << "gliding";
  wheel(-1);
  frame();
  EXPECT_EQ(bar.target, 2) << "a second notch while gliding adds a step";
  // Read in mid-glide: the reversed notch counts from this offset, not from the target of 2, so
  // direction changes respond at once.
  Flt o = bar.offsetValue;
  wheel(1);
  frame();
  EXPECT_NEAR(bar.target, Max(0.0f, o - 1), 1e-5f) << "the other way restarts from the offset";

  // The keys below go to the control with keyboard focus; hovering gave the bar only the wheel.
  bar.activate();
  ASSERT_EQ(Gui.keyboardFocus, &bar);
  key(SDL_SCANCODE_END, true);
  frame();
  // Released before the 60 frames, so that the glide runs from a single press and not from a held
  // key.
  key(SDL_SCANCODE_END, false);
  EXPECT_EQ(bar.target, 9);
  EXPECT_LT(bar.offsetValue, 9);
  frames(60);
  EXPECT_NEAR(bar.offsetValue, 9, 0.002f) << "glides there";
  bar.immediate = true;
  key(SDL_SCANCODE_HOME, true);
  frame();
  key(SDL_SCANCODE_HOME, false);
  EXPECT_EQ(bar.offsetValue, 0) << "an immediate bar jumps";

  key(SDL_SCANCODE_DOWN, true);
  frames(10);
  key(SDL_SCANCODE_DOWN, false);
  frame();
  // Ten frames of 0.05 s at 2 units a second make 1; the tolerance is one frame's step, 0.1.
  EXPECT_NEAR(bar.offsetValue, 10 * 0.05f * 2, 0.05f * 2 + 1e-4f) << "the arrows scroll 2 units a second";
}

TEST_F(ControlsInput, CornerPansTwiceTheMovementAndHoldsTheCursor) {
  Scene s;
  Region r;
  r.create().setRect(Rectangle(0.1f, -0.5f, 0.6f, 0));
  Vec2 content(2, 2);
  // Content of 2 × 2 exceeds the region both ways, so both bars appear and the corner between them
  // is shown.
  r.setContentSize(&content);
  s.win.add(r);
  ASSERT_FALSE(r.corner.hidden);
  // The corner's centre: (0.575, -0.475) in the client, (0.075, -0.23) on the screen.
  hover(Vec2(0.075f, -0.23f));
  button(SDL_BUTTON_LEFT, true);
  frame();
  ASSERT_EQ(Gui.mouseFocus, &r.corner);
  EXPECT_TRUE(r.corner.on);
  Vec2 held = Mouse.pos;
  // Moving right and down raises both offsets: the 0.02 on each axis becomes 0.04.
  moveTo(held + Vec2(0.02f, -0.02f)); // within the corner: the exclusive mouse moves its position
  frame();
  EXPECT_NEAR(r.horizontal.offsetValue, 0.04f, 1e-4f) << "twice the device's movement";
  EXPECT_NEAR(r.vertical.offsetValue, 0.04f, 1e-4f);
  EXPECT_TRUE(Mouse.frozen) << "the cursor is held in place";
  button(SDL_BUTTON_LEFT, false);
  frame();
}

// The centre of a control by its screen position.
Vec2 Centre(const GuiObj &o) { return o.screenPos() + Vec2(o.rect.width() / 2, -o.rect.height() / 2); }

TEST_F(ControlsInput, PartsAreWhereTheirScreenPositionsSay) {
  Scene s;
  SlideBar bar;
  bar.create().setRect(Rectangle(0.9f, -0.5f, 0.95f, 0));
  bar.setLengths(1, 10);
  s.win.add(bar);
  ComboBox combo;
  combo.create(Rectangle(0.1f, -0.1f, 0.4f, -0.04f));
  s.win.add(combo);
  Region r;
  r.create().setRect(Rectangle(0.1f, -0.55f, 0.6f, -0.15f));
  Vec2 content(2, 2);
  r.setContentSize(&content);
  s.win.add(r);
  ASSERT_FALSE(r.corner.hidden);
  // Shown explicitly so that it can take part in the hit tests; the frame after it brings the
  // layout up to date.
  s.win.closeButton().show();
  frame();
  // Parts lie in their owner's frame: the same screen offset as the owner's rect.
  EXPECT_NEAR(combo.face.screenPos().x, combo.screenPos().x, 1e-5f);
  EXPECT_NEAR(bar.back.screenPos().y, bar.screenPos().y, 1e-5f);
  EXPECT_NEAR(r.corner.screenPos().x, r.screenPos().x + r.rect.width() - r.corner.rect.width(), 1e-5f);
  // The corner at (0.575, -0.525) in the client is (0.075, -0.28) on the screen.
  EXPECT_NEAR(Centre(r.corner).x, 0.075f, 1e-4f);
  EXPECT_NEAR(Centre(r.corner).y, -0.28f, 1e-4f);
  const GuiObj *parts[] = {&bar.back, &bar.forward, &bar.handle, &combo.face, &r.corner,
                           &r.vertical.back, &r.horizontal.forward, &s.win.closeButton()};
  // The innermost part must be returned, not the bar, combo box, region or window that owns it.
  for (const GuiObj *p : parts) EXPECT_EQ(Gui.hitTest(Centre(*p)), p) << Centre(*p).x << " " << Centre(*p).y;
  // Pressed where the screen position says, the bar's forward arrow scrolls.
  click(Centre(bar.forward));
  EXPECT_GT(bar.offsetValue, 0);
}

TEST_F(ControlsInput, AMessageBoxClosesByItsTitleBarButton) {
  Gui.addMsgBox(Str(u"Note"), Str(u"Saved"));
  frame();
  ASSERT_EQ(MsgBoxes.boxes.count, 1);
  MsgBox &b = *MsgBoxes.boxes.elmAt(0);
  ASSERT_FALSE(b.closeButton().hidden);
  EXPECT_GT(b.closeButton().rect.min.x, b.rect.max.x - b.barHeight) << "at the right end of the bar";
  click(Centre(b.closeButton()));
  EXPECT_TRUE(b.hidden) << "hidden, its request kept";
  EXPECT_EQ(MsgBoxes.boxes.count, 1);
  // The same title and text find the kept request, so the box is shown again and the count stays
  // 1.
  Gui.addMsgBox(Str(u"Note"), Str(u"Saved"));
  frame();
  EXPECT_FALSE(b.hidden) << "asked again, shown again";
}

TEST_F(ControlsInput, SliderPressJumpsAndKeysFollowGameTime) {
  Scene s;
  Slider sl;
  sl.create().setRect(Rectangle(0.1f, -0.2f, 0.9f, -0.1f)); // screen x -0.4..0.4
  sl.focusable = true;
  Fired = 0;
  sl.setCallback(CountFire, nullptr);
  s.win.add(sl);
  // The bar's middle height is 0.245 - 0.15 = 0.095 on the screen, and x 0 is halfway along
  // -0.4..0.4.
  hover(Vec2(0.0f, 0.095f));
  button(SDL_BUTTON_LEFT, true);
  frame();
  EXPECT_NEAR(sl.value, 0.5f, 0.01f) << "the value jumps to the press point";
  moveTo(Vec2(0.2f, 0.095f));
  frame();
  // From -0.4 to 0.2 is 0.6 of a length of 0.8, hence 0.75.
  EXPECT_NEAR(sl.value, 0.75f, 0.01f) << "and follows while held";
  button(SDL_BUTTON_LEFT, false);
  frame();
  Gui.update();
  // The press and the drag each changed the value; a lower bound is used because further frames
  // may add calls.
  EXPECT_GE(Fired, 2);
  ASSERT_EQ(Gui.keyboardFocus, &sl);
  Flt before = sl.value;
  key(SDL_SCANCODE_LEFT, true);
  frames(10);
  key(SDL_SCANCODE_LEFT, false);
  frame();
  EXPECT_NEAR(sl.value, before - 10 * 0.2f * 0.05f, 0.2f * 0.05f + 1e-4f) << "0.2 a second of game time";
  // With no game time passing, the held key still arrives each frame but moves the value by 0.
  Clock.gameDelta = 0;
  before = sl.value;
  key(SDL_SCANCODE_LEFT, true);
  frames(5);
  key(SDL_SCANCODE_LEFT, false);
  frame();
  EXPECT_EQ(sl.value, before) << "a stopped game time holds it";
}

TEST_F(ControlsInput, CheckBoxTogglesByPressAndSpace) {
  Scene s;
  CheckBox box;
  box.create().setRect(Rectangle(0.1f, -0.2f, 0.2f, -0.1f)); // centre (-0.35, 0.095) on the screen
  box.focusable = true;
  Fired = 0;
  box.setCallback(CountFire, nullptr);
  s.win.add(box);
  click(Vec2(-0.35f, 0.095f));
  frame();
  EXPECT_TRUE(box.on) << "a press toggles";
  EXPECT_EQ(Fired, 1);
  ASSERT_EQ(Gui.keyboardFocus, &box);
  // Space reaches the box as entered text, so a text event is pushed rather than a key press.
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_TEXTINPUT;
  e.text.text[0] = ' ';
  push(e);
  frame();
  EXPECT_FALSE(box.on) << "Space toggles";

  box.setMixed();
  // The box is already off, so only leaving the mixed state makes this a change. It is the third
  // call, after the press and Space.
  box.setState(false);
  EXPECT_FALSE(box.mixed) << "the current state while mixed still counts as a change";
  frame();
  EXPECT_EQ(Fired, 3);

  // A disabled box can still take the mouse focus, which is what drives the highlight; only the
  // toggle is blocked.
  box.disabled = true;
  hover(Vec2(-0.35f, 0.095f));
  button(SDL_BUTTON_LEFT, true);
  frame();
  frame();
  EXPECT_FALSE(box.on) << "disabled: no toggle";
  EXPECT_GT(box.highlight, 0) << "but the highlight follows the mouse focus";
  button(SDL_BUTTON_LEFT, false);
  frame();
}

} // namespace
} // namespace KV
