// The colour picker: its start, the rows in both modes, colour changes and their callback, the
// old colour, the panels driven by the mouse, and a colour row of Property owning a picker.
#include "gui/ColorPicker.h"
#include "graphics/Display.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "math/Color.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace KV {
namespace {

using Test::U;

// Drives a ColorPicker through its setters, its text rows and its mouse panels, and checks that
// the RGBA and HSB values, the rows and the remembered colour stay in step. A change that is not
// quiet queues a callback, which runs in the next Gui.update and is counted here. The Gui, the
// mouse and the display size are shared globals, so the fixture sets them up before each test and
// restores them afterwards.
Int Changes = 0;
void Count(Ptr) { Changes++; }

class ColorPickerTest : public testing::Test {
 protected:
  Vec2 savedExtent = Vec2(1, 1);
  Int savedWidth = 0, savedHeight = 0;
  void SetUp() override {
    savedExtent = Display.extent;
    savedWidth = Display.width;
    savedHeight = Display.height;
    Display.extent = Vec2(1.25f, 1);
    Display.width = 800; // the panels' context aligns to pixels
    Display.height = 640;
    Gui.create();
    Changes = 0;
  }
  void TearDown() override {
    Gui.del();
    Display.extent = savedExtent;
    Display.width = savedWidth;
    Display.height = savedHeight;
    // The panel tests set the button and the focus by hand; left in place, they would look like a
    // held press to the next test, with the focus on a panel that is gone.
    Mouse.buttons[0] = 0;
    Gui.mouseFocus = nullptr;
  }
  static Str row(const ColorPicker &p, Int i) { return p.rows.elm(i).textLine.text; }
};

TEST_F(ColorPickerTest, StartsRedAndShowsIntegersThenReals) {
  ColorPicker p;
  EXPECT_EQ(p.rgba.x, 1);
  EXPECT_EQ(p.previous.x, 1);
  EXPECT_EQ(p.previous.y, 0);
  EXPECT_EQ(p.previous.w, 1);
  p.create(Str(u"Tint"));
  EXPECT_EQ(U(p.title), u"Color Picker - \"Tint\"");
  EXPECT_FALSE(p.closeButton().hidden);
  EXPECT_EQ(p.parent, Gui.activeDesktop);
  ASSERT_EQ(p.rows.count(), 8);
  // The empty fifth name is a spacer without a control, so the HSB rows start at index 5, not 4.
  const char16_t *names[] = {u"Red", u"Green", u"Blue", u"Alpha", u"", u"Hue", u"Sat", u"Lum"};
  for (Int i = 0; i < 8; i++) EXPECT_EQ(U(p.rows.elm(i).name.text), names[i]);
  EXPECT_EQ(p.rows.elm(4).controlType, GO_NONE);
  EXPECT_FALSE(p.realMode);
  EXPECT_EQ(U(row(p, 0)), u"255");
  EXPECT_EQ(U(row(p, 1)), u"0");
  EXPECT_EQ(U(row(p, 7)), u"255");
  EXPECT_EQ(p.rows.elm(0).max, 255);
  // The second argument makes the change quiet: the rows are refreshed but no callback is queued.
  p.setRGBA(Vec4(0.5f, 0.25f, 0.002f, 1), true);
  EXPECT_EQ(U(row(p, 0)), u"128") << "127.5 rounds half away from zero";
  // Real mode changes the rows' range from 0..255 to 0..1 and shows three decimals, so 0.002,
  // which is only 0.51 of an integer step, becomes readable.
  p.setRealMode(true);
  EXPECT_EQ(p.rows.elm(0).max, 1);
  EXPECT_EQ(p.rows.elm(0).mouseSpeed, 0.4f);
  EXPECT_EQ(U(row(p, 0)), u"0.500");
  EXPECT_EQ(U(row(p, 2)), u"0.002");
  Gui.update();
  EXPECT_EQ(Changes, 0);
  ColorPicker untitled;
  untitled.create(Str());
  EXPECT_EQ(U(untitled.title), u"Color Picker");
}

TEST_F(ColorPickerTest, ChangesReachTheCallbackUnlessQuiet) {
  ColorPicker p;
  p.create(Str(u"x"));
  p.setCallback(Count, nullptr);
  p.setRGBA(Vec4(0, 1, 0, 1), true);
  Gui.update();
  EXPECT_EQ(Changes, 0);
  // A quiet change still recomputes the hue: pure green lies a third of the way round.
  EXPECT_NEAR(p.hsb.x, 1 / 3.0f, 1e-5f);
  p.setRGBA(Vec4(0, 1, 0, 1));
  Gui.update();
  EXPECT_EQ(Changes, 0) << "the same colour changes nothing";
  p.setHSB(Vec(2 / 3.0f, 1, 1));
  Gui.update();
  EXPECT_EQ(Changes, 1);
  EXPECT_NEAR(p.rgba.z, 1, 1e-5f);
  EXPECT_NEAR(p.rgba.y, 0, 1e-5f);
  // Typed into the rows: integers scale by 1/255, and alpha goes alone.
  Property &green = p.rows.elm(1);
  // Setting the text alone does not reach the colour; onChange is called by hand as typing would
  // do. 51 / 255 = 0.2.
  green.textLine.setText(Str(u"51"), true);
  Property::onChange(&green);
  EXPECT_NEAR(p.rgba.y, 0.2f, 1e-5f);
  Property &alpha = p.rows.elm(3);
  alpha.textLine.setText(Str(u"300"), true);
  Property::onChange(&alpha);
  EXPECT_NEAR(p.rgba.w, 1, 1e-6f) << "the row clamps to 255 first";
  alpha.textLine.setText(Str(u"0"), true);
  Property::onChange(&alpha);
  EXPECT_EQ(p.rgba.w, 0);
  Gui.update();
  // Green and the alpha of 0 add one call each to the earlier 1. The 300 clamps to an alpha that
  // was already 1, so it queues nothing.
  EXPECT_EQ(Changes, 3);
}

TEST_F(ColorPickerTest, ThePreviousColourComesBackFromTheLowerSwatch) {
  ColorPicker p;
  p.create(Str());
  p.hide();
  p.setRGBA(Vec4(0, 0, 1, 1), true);
  p.show();
  EXPECT_EQ(p.previous.z, 1) << "showing from hidden keeps the colour";
  p.setRGBA(Vec4(1, 1, 0, 1), true);
  p.show();
  EXPECT_EQ(p.previous.x, 0) << "already shown: kept";
  // The explicit way to replace the old colour while the picker stays open: previous goes from
  // blue to yellow.
  p.rememberColor();
  EXPECT_EQ(p.previous.x, 1);
  p.setRGBA(Vec4(0, 1, 1, 1), true);
  // A held press in the lower half of the swatches.
  GuiContext c = GuiContext::forWindow(GuiContext::forDesktop(*Gui.activeDesktop), p);
  Rectangle r = p.colorsPanel.rect + c.offset;
  Gui.mouseFocus = &p.colorsPanel;
  Mouse.buttons[0] = BUTTON_ON;
  // The y axis points up, so a quarter of the height above min.y is in the lower half, which
  // brings back the remembered yellow.
  Mouse.pos = Vec2((r.min.x + r.max.x) * 0.5f, r.min.y + r.height() * 0.25f);
  p.colorsPanel.update(c);
  EXPECT_EQ(p.rgba.x, 1);
  EXPECT_EQ(p.rgba.z, 0);
  p.setRGBA(Vec4(0, 1, 1, 1), true);
  Mouse.pos = Vec2((r.min.x + r.max.x) * 0.5f, r.max.y - r.height() * 0.25f);
  p.colorsPanel.update(c);
  EXPECT_EQ(p.rgba.x, 0) << "the upper half is the new colour";
  // The square: x picks saturation, y brightness; the strip picks the hue.
  Rectangle s = p.satLumPanel.rect + c.offset;
  Gui.mouseFocus = &p.satLumPanel;
  Mouse.pos = Vec2(s.min.x + s.width() * 0.25f, s.min.y + s.height() * 0.75f);
  p.satLumPanel.update(c);
  EXPECT_NEAR(p.hsb.y, 0.25f, 1e-4f);
  EXPECT_NEAR(p.hsb.z, 0.75f, 1e-4f);
  Rectangle h = p.huePanel.rect + c.offset;
  Gui.mouseFocus = &p.huePanel;
  Mouse.pos = Vec2((h.min.x + h.max.x) * 0.5f, h.max.y + 1);
  p.huePanel.update(c);
  EXPECT_EQ(p.hsb.x, 1) << "clamped to the strip";
  Mouse.buttons[0] = 0;
  // The bottom of the strip would give a hue of 0 if the panel still acted, so the 1 that stays
  // shows that the button is needed.
  Mouse.pos = Vec2((h.min.x + h.max.x) * 0.5f, h.min.y);
  p.huePanel.update(c);
  EXPECT_EQ(p.hsb.x, 1) << "without the button held nothing changes";
}

TEST_F(ColorPickerTest, AColourRowOwnsAPicker) {
  struct Record {
    Vec4 tint = Vec4(0, 0.5f, 1, 1);
  } r;
  Property row;
  // The row reaches the colour by its byte offset in the record; 16 is the size of a Vec4 of four
  // floats.
  row.create(Str(u"Tint"), MemberDesc(MEMBER_VEC4, Int(offsetof(Record, tint)), 16));
  row.setColor();
  ASSERT_TRUE(row.picker);
  EXPECT_EQ(row.controlType, GO_CUSTOM);
  EXPECT_TRUE(row.picker->hidden);
  EXPECT_EQ(U(row.picker->title), u"Color Picker - \"Tint\"");
  EXPECT_EQ(row.textLine.type, GO_NONE);
  // Attaching the record also loads its colour into the picker, without a further call.
  row.setTarget(&r);
  EXPECT_EQ(row.picker->rgba.y, 0.5f);
  EXPECT_EQ(U(row.valueText()), u"0, 0.5, 1, 1");
  row.picker->setRGBA(Vec4(1, 0, 0, 1)); // the user's change, queued to the row
  Gui.update();
  EXPECT_EQ(r.tint.x, 1);
  EXPECT_EQ(r.tint.z, 0);
  ColorPicker *before = row.picker;
  row.setColor();
  EXPECT_EQ(row.picker, before) << "a row with a picker is left alone";
}

} // namespace
} // namespace KV
