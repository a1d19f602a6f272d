// The save-changes window driven by clicks on the host's three buttons: Save runs every entry's
// save and proceeds once all are saved, Discard proceeds without saving, Cancel drops the
// continuation; each runs it at most once. Also its layout and size limits.
#include "edit/SaveChanges.h"

#include "gui/GuiFixture.h"

#include <string>
#include <vector>

namespace KV {
namespace {

using namespace Edit;

// Records what the window calls, in order, so a test can compare a whole run with a list of
// strings. The fixture builds the window with its buttons and list, connects the buttons to
// saveAll, discard and cancel, and prepares two unsaved entries. A test calls ask with those
// entries and Continue, then clicks or presses keys and reads the log. Log and SaveAnswer are
// shared by all tests here and are reset in SetUp.
std::vector<std::string> Log;
Bool SaveAnswer[2] = {true, true};

Bool SaveEntry(SaveChanges::Elm &e) {
  // The entry's user pointer carries its index, not an address; SetUp stores it the same way.
  Int i = Int(reinterpret_cast<intptr_t>(e.user));
  Log.push_back("save" + std::to_string(i));
  return SaveAnswer[i];
}
void Continue(Bool proceed, Ptr user) {
  // A question mark is added when the user pointer is not the one given to ask, so a wrong pointer
  // shows up as a log mismatch.
  Log.push_back(std::string(proceed ? "proceed" : "stop") + (user == &Log ? "" : "?"));
}

struct SaveChangesTest : GuiInput {
  SaveChanges win;
  Memc<SaveChanges::Elm> unsaved;
  void SetUp() override {
    GuiInput::SetUp();
    Log.clear();
    SaveAnswer[0] = SaveAnswer[1] = true;
    win.create(u"Save Changes?");
    win.closeButton().show();
    Gui.activeDesktop->add(win);
    static CChar *const captions[3] = {u"Save", u"Discard", u"Cancel"};
    for (Int i = 0; i < 3; i++) {
      win.buttons[i].create(captions[i]);
      win.add(win.buttons[i]);
    }
    // The window itself is passed as the user pointer, because these captureless lambdas have no
    // other way to reach it.
    win.buttons[0].setCallback([](Ptr w) { static_cast<SaveChanges *>(w)->saveAll(); }, &win);
    win.buttons[1].setCallback([](Ptr w) { static_cast<SaveChanges *>(w)->discard(); }, &win);
    win.buttons[2].setCallback([](Ptr w) { static_cast<SaveChanges *>(w)->cancel(); }, &win);
    win.region.create();
    win.add(win.region);
    win.list.create();
    win.region.add(win.list);
    win.setRect(Rectangle(-0.6f, -0.3f, 0.6f, 0.3f));
    win.hide();
    for (Int i = 0; i < 2; i++) {
      SaveChanges::Elm &e = unsaved.New();
      e.name = i ? u"b.mesh" : u"a.mesh";
      e.text = u"Mesh - \"a.mesh\"";
      e.user = reinterpret_cast<Ptr>(intptr_t(i));
      e.save = SaveEntry;
    }
  }
  void TearDown() override {
    win.del();
    GuiInput::TearDown();
  }
  // screenPos gives the top left corner and y grows upwards, so half the height is subtracted to
  // reach the middle.
  Vec2 buttonAt(Int i) {
    Vec2 p = win.buttons[i].screenPos();
    return Vec2(p.x + win.buttons[i].rect.width() / 2, p.y - win.buttons[i].rect.height() / 2);
  }
  void clickButton(Int i) {
    click(buttonAt(i));
    frame();
  }
};

// In the second case the first save answers false: save1 still runs, but nothing proceeds and the
// window stays open.
TEST_F(SaveChangesTest, ButtonsRunOrDropTheContinuationOnce) {
  struct Case {
    Int button;
    Bool firstSaves;
    std::vector<std::string> log;
    Bool hidden;
  };
  const Case cases[] = {
      {0, true, {"save0", "save1", "proceed"}, true},
      {0, false, {"save0", "save1"}, false}, // one could only ask for a name: the question stays
      {1, true, {"proceed"}, true},
      {2, true, {}, true},
  };
  for (const Case &c : cases) {
    Log.clear();
    SaveAnswer[0] = c.firstSaves;
    win.ask(unsaved, Continue, &Log);
    frame();
    ASSERT_FALSE(win.hidden);
    EXPECT_EQ(win.elms.count, 2);
    clickButton(c.button);
    EXPECT_EQ(Log, c.log) << c.button;
    EXPECT_EQ(win.hidden, c.hidden) << c.button;
    // Clicking again (where the button was) never runs it a second time.
    Log.clear();
    // Where the question stayed open, the continuation is still waiting. It is cancelled first, so
    // that the click below must find nothing left to run.
    if (!win.hidden) win.cancel();
    clickButton(c.button);
    EXPECT_TRUE(Log.empty()) << c.button;
  }
}

TEST_F(SaveChangesTest, AskingWithNothingHidesAndCallsNothing) {
  win.ask(unsaved, Continue, &Log);
  Memc<SaveChanges::Elm> none;
  // The first ask left a continuation pending. Asking again with no entries must drop that one
  // too, without calling either.
  win.ask(none, Continue, &Log);
  frame();
  EXPECT_TRUE(win.hidden);
  EXPECT_TRUE(Log.empty());
}

TEST_F(SaveChangesTest, EscapeClosesItWithoutProceeding) {
  win.ask(unsaved, Continue, &Log);
  frame();
  // The key press relies on the window being the active one after ask.
  ASSERT_EQ(Gui.activeWindow, &win);
  key(SDL_SCANCODE_ESCAPE, true);
  frame();
  key(SDL_SCANCODE_ESCAPE, false);
  frame();
  EXPECT_TRUE(win.hidden);
  EXPECT_TRUE(Log.empty());
}

TEST_F(SaveChangesTest, LayoutAndSizeLimits) {
  win.setRect(Rectangle(-0.6f, -0.3f, 0.6f, 0.3f));
  Flt W = win.clientRect.width(), H = win.clientRect.height();
  for (Int i = 0; i < 3; i++) {
    // The button centres split the client width in four: W/4, W/2 and 3W/4.
    EXPECT_NEAR((win.buttons[i].rect.min.x + win.buttons[i].rect.max.x) / 2, W * (i + 1) / 4, 1e-5f);
    EXPECT_NEAR(win.buttons[i].rect.width(), 0.22f, 1e-5f);
    // Client y runs from 0 at the top down to -H, so this puts the buttons' lower edge 0.035 above
    // the bottom.
    EXPECT_NEAR(win.buttons[i].rect.min.y, 0.035f - H, 1e-5f);
  }
  // The region fills what is left, with a gap of 0.025 above the buttons and the same below the
  // top edge.
  EXPECT_NEAR(win.region.rect.min.y, win.buttons[0].rect.max.y + 0.025f, 1e-5f);
  EXPECT_NEAR(win.region.rect.max.y, -0.025f, 1e-5f);
  // Asks for 0.5 by 0.1, below both limits, so width and height must each be raised.
  win.setRect(Rectangle(0, 0, 0.5f, 0.1f));
  EXPECT_GE(win.rect.width(), 0.9f - 1e-5f) << "below 0.9 by 0.3 is refused";
  EXPECT_GE(win.rect.height(), 0.3f - 1e-5f);
}

} // namespace
} // namespace KV
