// Message boxes asked for from the main thread and from a worker: one box per pending title and
// text, shown again after the close button, a new one after OK, sized from the text's lines.
#include "gui/Gui.h"
#include "gui/MsgBox.h"
#include "graphics/Display.h"
#include "misc/MsgBoxHook.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace KV {
namespace {

// Gui and Display are globals shared by the tests, so each test builds a new Gui and deletes it
// again. The extent is saved before it is overwritten and put back last. It is set before
// Gui.create() so that the interface starts with the 1.25 by 1 screen.
class MsgBoxes_ : public testing::Test {
 protected:
  Vec2 savedExtent = Vec2(1, 1);
  void SetUp() override {
    savedExtent = Display.extent;
    Display.extent = Vec2(1.25f, 1);
    Gui.create();
  }
  void TearDown() override {
    Gui.del();
    Display.extent = savedExtent;
  }
  static Int boxes() { return MsgBoxes.boxes.count; }
  // Tests keep this reference while further boxes are added, so they rely on a box keeping its
  // address until it is destroyed.
  static MsgBox &box(Int i) { return *MsgBoxes.boxes.elmAt(i); }
};

TEST_F(MsgBoxes_, OnePendingBoxPerTitleAndText) {
  Gui.addMsgBox(Str(u"Error"), Str(u"Disk full"));
  Gui.addMsgBox(Str(u"error"), Str(u"DISK FULL")); // the same, ignoring case
  EXPECT_EQ(boxes(), 0) << "boxes are made by the update";
  Gui.update();
  ASSERT_EQ(boxes(), 1);
  MsgBox &b = box(0);
  EXPECT_EQ(b.parent, Gui.activeDesktop);
  EXPECT_EQ(b.level, 65536);
  EXPECT_EQ(Gui.activeWindow, &b);
  EXPECT_EQ(Gui.keyboardFocus, &b.ok);
  EXPECT_EQ(KV::Test::U(b.title), u"Error");

  Gui.addMsgBox(Str(u"Other"), Str(u"Disk full"));
  Gui.update();
  EXPECT_EQ(boxes(), 2) << "another title, another box";

  // push() is followed by an update before anything is checked, because the click takes effect
  // there. The count stays at 2 when the message is asked for again, since the hidden box still
  // answers for that title and text.
  b.closeButton().push();
  Gui.update();
  EXPECT_TRUE(b.hidden) << "the close button hides the box and keeps it";
  Gui.addMsgBox(Str(u"Error"), Str(u"Disk full"));
  Gui.update();
  EXPECT_EQ(boxes(), 2);
  EXPECT_FALSE(b.hidden) << "shown again";
  EXPECT_EQ(Gui.activeDesktop->children[Gui.activeDesktop->children.count() - 1], &b) << "and raised";

  // After the next update b refers to a destroyed box and must not be used. The one box and one
  // request left belong to "Other".
  b.ok.push();
  Gui.update();
  EXPECT_EQ(boxes(), 1) << "OK destroys the box after the update";
  EXPECT_EQ(MsgBoxes.requestCount(), 1) << "and its request";
  Gui.addMsgBox(Str(u"Error"), Str(u"Disk full"));
  Gui.update();
  EXPECT_EQ(boxes(), 2) << "so the same message makes a new box";
}

TEST_F(MsgBoxes_, TheBoxIsSizedFromItsLines) {
  Gui.addMsgBox(Str(u"a"), Str(u"one\ntwo\nthree"));
  Gui.addMsgBox(Str(u"b"), Str(u"x"));
  Gui.update();
  ASSERT_EQ(boxes(), 2);
  const TextStyle &ts = Gui.styles[7];
  Flt line = ts.size.y * ts.lineSpacing;
  // Height grows with the line count: three lines plus a fixed 0.27. The client area is 0.055
  // shorter.
  EXPECT_NEAR(box(0).rect.height(), 3 * line + 0.21f + 0.06f, 1e-5f);
  EXPECT_NEAR(box(0).clientRect.height(), 3 * line + 0.21f + 0.06f - 0.055f, 1e-5f) << "less the bar";
  EXPECT_NEAR(box(1).rect.width(), 0.4f, 1e-5f) << "a short message still gets 0.3 + 0.1";
  EXPECT_NEAR(box(1).rect.center().x, 0, 1e-5f) << "centred on the screen";
  EXPECT_NEAR(box(1).ok.rect.width(), 0.3f, 1e-5f);
  // The button's centre, 0.2, is half of the 0.4 box width.
  EXPECT_NEAR(box(1).ok.rect.center().x, 0.2f, 1e-5f);
}

TEST_F(MsgBoxes_, TheMessageBoxStyleFramesTheTextInAPanel) {
  GuiStyle style;
  style.borderSize = -0.02f;
  Gui.msgBoxStyle = &style;
  Gui.addMsgBox(Str(u"a"), Str(u"x"));
  Gui.update();
  ASSERT_EQ(boxes(), 1);
  // The frame takes the border's magnitude plus 0.05, so t is 0.07 and the box is 0.4 + 0.14 =
  // 0.54 wide.
  Flt t = 0.02f + 0.05f;
  EXPECT_NEAR(box(0).rect.width(), 0.4f + 2 * t, 1e-5f);
  EXPECT_EQ(box(0).region.parent, &box(0));
  EXPECT_NEAR(box(0).region.rect.min.x, t, 1e-6f);
  EXPECT_EQ(box(0).region.style, &style);
  EXPECT_EQ(box(0).ok.parent, &box(0).region) << "the text and the button lie in the region";
  EXPECT_EQ(box(0).text.parent, &box(0).region);
  // The button starts at 0.05 with no t added, because its rectangle is relative to the region and
  // not to the box.
  EXPECT_NEAR(box(0).ok.rect.min.x, 0.2f - 0.15f, 1e-5f);
  EXPECT_NEAR(box(0).region.clientRect.min.x, t, 1e-6f) << "at the region's client origin";
  EXPECT_TRUE(box(0).region.horizontal.hidden && box(0).region.vertical.hidden) << "the content fits";
  // Gui outlives the local style, so its pointer is cleared before the function returns.
  Gui.msgBoxStyle = nullptr;
}

TEST_F(MsgBoxes_, WorkersQueueWhileTheGuiRuns) {
  // Atomic because the worker sets it while the main thread polls it between updates.
  std::atomic<Bool> done{false};
  std::thread worker([&] {
    for (Int i = 0; i < 200; i++) {
      AddMsgBox(Str(u"Build"), Str(u"step")); // the foundation's hook, as lower layers call it
      Gui.addMsgBox(Str(u"Build"), Str(i & 1 ? u"odd" : u"even"));
    }
    done = true;
  });
  while (!done) Gui.update();
  worker.join();
  // Requests queued after the loop's last update are picked up here, once the worker has ended.
  // The 400 requests hold three different texts, "step", "even" and "odd", hence three boxes.
  Gui.update();
  EXPECT_EQ(boxes(), 3);
  EXPECT_EQ(MsgBoxes.requestCount(), 3);
}

TEST_F(MsgBoxes_, RequestsWaitForADesktop) {
  Desktop *d = Gui.activeDesktop;
  d->deactivate();
  ASSERT_EQ(Gui.activeDesktop, nullptr);
  Gui.addMsgBox(Str(u"a"), Str(u"b"));
  // With no active desktop the update must keep the request instead of dropping it; the update
  // after activate() then makes the box from it.
  Gui.update();
  EXPECT_EQ(boxes(), 0);
  d->activate();
  Gui.update();
  EXPECT_EQ(boxes(), 1);
}

} // namespace
} // namespace KV
