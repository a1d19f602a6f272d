/*
 * Runs the window layer and the engine's window code on the offscreen driver, so the tests need no
 * visible desktop. One group creates a window through Wnd or App.createWindow() and reads back its
 * size, position and queued events. Another passes hand-made events straight to WindowProc,
 * without a window, and checks what they did to App, Mouse, Keyboard and the drop list. These are
 * globals shared by the tests: the fixture resets App and Display around each test, while Mouse
 * and Keyboard are cleared by the tests that use them.
 */
#include "platform/Window.h"
#include "misc/App.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "graphics/Display.h"
#include "misc/Str.h"
#include "misc/System.h"
#include "input/Clipboard.h"
#include "port/window/Window.h"

#include "OffscreenWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace KV;

namespace {

struct WindowTest : OffscreenWindowTest {
  void SetUp() override {
    App.flags = 0;
    App.quitRequested = App.active = false;
    App.closeRequest = nullptr;
    App.dropFiles = nullptr;
    // Alignment -1, 1 stands for the left and top edges of the work area, as the placement cases
    // below show.
    App.xAlign = -1;
    App.yAlign = 1;
    Wnd::DesktopSize(App.screenWidth, App.screenHeight);
    Int l, t, r, b;
    // A fatal failure here makes gtest skip the test body, so no test runs with an unset work
    // area.
    ASSERT_TRUE(Wnd::DesktopWorkArea(l, t, r, b));
    App.workArea = RectangleI(l, t, r, b);
    Display.full = false;
    // A size of 0 by 0 asks createWindow() to choose the size itself.
    Display.width = Display.height = 0;
  }
  void TearDown() override {
    // The window goes first and the queue is emptied after it, so that no event from this test is
    // left for the next one.
    Wnd::Destroy();
    Wnd::Event e;
    while (Wnd::TakeEvent(e)) {}
    App.flags = 0;
    App.quitRequested = App.active = false;
    App.closeRequest = nullptr;
    App.dropFiles = nullptr;
    Display.full = false;
    Display.width = Display.height = 0;
  }
};

// Takes the events off the queue, so a second call sees just what was posted since the first.
std::vector<Int> DrainTypes() {
  std::vector<Int> types;
  Wnd::Event e;
  while (Wnd::TakeEvent(e)) types.push_back(e.type);
  return types;
}

Bool Contains(const std::vector<Int> &v, Int x) {
  for (Int i : v)
    if (i == x) return true;
  return false;
}

} // namespace

// --- the layer ---

TEST_F(WindowTest, OffscreenIsHeadlessWithADesktop) {
  EXPECT_EQ(Wnd::DriverName(), "offscreen");
  EXPECT_TRUE(Wnd::Headless());
  EXPECT_GT(App.screenWidth, 0);
  EXPECT_GT(App.screenHeight, 0);
  EXPECT_LE(App.workArea.max.x - App.workArea.min.x, App.screenWidth);
}

TEST_F(WindowTest, AShownWindowGetsTheFocusAndReportsCloseRequests) {
  Wnd::WindowDesc desc;
  desc.title = u"Okno \u0142\u0105";
  desc.width = 320;
  desc.height = 200;
  ASSERT_TRUE(Wnd::Create(desc));
  // The refusal must leave the first window as it was: its size is read back below.
  EXPECT_FALSE(Wnd::Create(desc)) << "one window only";
  Int w, h;
  Wnd::GetClientSize(w, h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  EXPECT_TRUE(Contains(DrainTypes(), Wnd::EVENT_FOCUS_GAINED));
  EXPECT_TRUE(Wnd::HasFocus());
  Wnd::PostClose();
  EXPECT_TRUE(Contains(DrainTypes(), Wnd::EVENT_CLOSE));
  Wnd::Destroy();
  EXPECT_FALSE(Wnd::Exists());
  Wnd::PostClose(); // nothing without a window
  EXPECT_FALSE(Contains(DrainTypes(), Wnd::EVENT_CLOSE));
}

TEST_F(WindowTest, ClipboardKeepsUnicodeText) {
  // The last character lies outside the basic plane and takes two UTF-16 units, so the round trip
  // also shows that surrogate pairs survive.
  const std::u16string text = u"za\u017C\u00F3\u0142\u0107 \u9519\u8BEF \U0001F600";
  ASSERT_TRUE(Wnd::SetClipboardText(text));
  EXPECT_EQ(Wnd::GetClipboardText(), text);
  Str s(u"ClipboardSet");
  EXPECT_TRUE(ClipboardSet(s));
  EXPECT_EQ(std::u16string(ClipboardGet().text()), u"ClipboardSet");
}

// --- creation and placement ---

TEST_F(WindowTest, AZeroSizedWindowedRequestGetsTheDefaultSizeAtTheWorkAreasCorner) {
  // SetUp left the size at 0 by 0 and the alignment at left and top, hence 800 by 600 at the work
  // area's minimum corner.
  App.createWindow();
  EXPECT_EQ(App.windowedWidth, DEFAULT_WINDOW_WIDTH);
  EXPECT_EQ(App.windowedHeight, DEFAULT_WINDOW_HEIGHT);
  EXPECT_EQ(Display.width, 800);
  EXPECT_EQ(Display.height, 600);
  EXPECT_FALSE(Display.full);
  EXPECT_EQ(App.windowX, App.workArea.min.x);
  EXPECT_EQ(App.windowY, App.workArea.min.y);
  Int w, h;
  Wnd::GetClientSize(w, h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
}

TEST_F(WindowTest, AlignmentPlacesTheWindowInTheWorkArea) {
  struct Case { Int xAlign, yAlign; Int x, y; };
  const RectangleI &a = App.workArea;
  const Int w = 400, h = 300;
  // A yAlign of 1 is the top and -1 the bottom. For the centre both edges are halved before they
  // are added, which matters for odd edges: 1 and 3 give 0 + 1 = 1, not 2. With edges 0 and 1920
  // and a width of 400, x is 960 - 200 = 760.
  const Case cases[] = {
      {-1, 1, a.min.x, a.min.y},
      {0, 0, a.min.x / 2 + a.max.x / 2 - w / 2, a.min.y / 2 + a.max.y / 2 - h / 2},
      {1, -1, a.max.x - w, a.max.y - h},
  };
  for (const Case &c : cases) {
    App.xAlign = c.xAlign;
    App.yAlign = c.yAlign;
    Display.width = w;
    Display.height = h;
    App.createWindow();
    EXPECT_EQ(App.windowX, c.x) << c.xAlign;
    EXPECT_EQ(App.windowY, c.y) << c.yAlign;
    // Only one window can exist, so the next case could not create its own without this.
    Wnd::Destroy();
  }
}

TEST_F(WindowTest, ARequestAsLargeAsTheDesktopStartsFullScreen) {
  // One dimension that reaches the desktop's is enough: the height is just 100. The windowed size
  // then falls back to the default, and the position is -1, -1.
  Display.width = App.screenWidth;
  Display.height = 100;
  App.createWindow();
  EXPECT_TRUE(Display.full);
  EXPECT_TRUE(Wnd::FullScreen());
  EXPECT_EQ(App.windowedWidth, 800);
  EXPECT_EQ(App.windowedHeight, 600);
  EXPECT_EQ(App.windowX, -1);
  EXPECT_EQ(App.windowY, -1);
  // With full set beforehand, a zero size means the desktop's size and not the 800 by 600 of a
  // windowed request.
  Display.width = 0;
  Display.height = 0;
  Display.full = true;
  Wnd::Destroy();
  App.createWindow();
  EXPECT_EQ(Display.width, App.screenWidth);
  EXPECT_EQ(Display.height, App.screenHeight);
}

TEST_F(WindowTest, SetWindowTitleAndMinimizeRequestsFollowTheFlags) {
  App.createWindow();
  SetWindowTitle(Str(u"Tytu\u0142"));
  MinimizeWindow(false); // refused without APP_MINIMIZABLE
  EXPECT_FALSE(Wnd::Minimized());
}

// --- the window procedure ---

static Wnd::Event MakeEvent(Int type, Int a = 0, Int b = 0) {
  // The meaning of a and b depends on the type: a mouse event has its button in a, a key event its
  // virtual key in b. Text and file names are set by the caller afterwards.
  Wnd::Event e;
  e.type = type;
  e.a = a;
  e.b = b;
  return e;
}

TEST_F(WindowTest, CloseRequestsEndTheLoopUnlessIgnoredOrReplaced) {
  WindowProc(MakeEvent(Wnd::EVENT_CLOSE));
  EXPECT_TRUE(App.quitRequested);

  App.quitRequested = false;
  // The flag also holds back EVENT_QUIT, not just the window's own close request.
  App.flags = APP_NO_CLOSE;
  WindowProc(MakeEvent(Wnd::EVENT_QUIT));
  EXPECT_FALSE(App.quitRequested);

  // Static, so that the lambda can count without a capture; it is therefore set to 0 by hand, as
  // it would keep its value if the test were repeated.
  static Int replaced;
  replaced = 0;
  App.flags = 0;
  App.closeRequest = [] { replaced++; };
  WindowProc(MakeEvent(Wnd::EVENT_CLOSE));
  EXPECT_FALSE(App.quitRequested);
  EXPECT_EQ(replaced, 1);
}

TEST_F(WindowTest, FocusAndTheLeftButtonActivate) {
  WindowProc(MakeEvent(Wnd::EVENT_FOCUS_GAINED));
  EXPECT_TRUE(App.active);
  WindowProc(MakeEvent(Wnd::EVENT_FOCUS_LOST));
  EXPECT_FALSE(App.active);
  Mouse.clear();
  WindowProc(MakeEvent(Wnd::EVENT_MOUSE_DOWN, 0));
  EXPECT_TRUE(App.active);
  EXPECT_EQ(Mouse.buttons[0], BUTTON_ON | BUTTON_PUSHED);
  WindowProc(MakeEvent(Wnd::EVENT_MOUSE_UP, 0));
  // The release drops BUTTON_ON but keeps BUTTON_PUSHED until clear(), so a click that begins and
  // ends between two clears is still seen.
  EXPECT_EQ(Mouse.buttons[0], BUTTON_PUSHED | BUTTON_RELEASED);
  Mouse.clear();
  EXPECT_EQ(Mouse.buttons[0], 0);
  WindowProc(MakeEvent(Wnd::EVENT_MOUSE_DOWN, 1)); // only the left button activates
  // The left press above left active set, so it is reset before the next button is tried.
  App.active = false;
  WindowProc(MakeEvent(Wnd::EVENT_MOUSE_DOWN, 2));
  EXPECT_FALSE(App.active);
  Mouse.clear();
  WindowProc(MakeEvent(Wnd::EVENT_MOUSE_UP, 1));
  WindowProc(MakeEvent(Wnd::EVENT_MOUSE_UP, 2));
  // Removes the release marks, since the fixture's TearDown does not touch Mouse.
  Mouse.clear();
}

TEST_F(WindowTest, KeysAndTypedTextAreQueued) {
  Keyboard.keyCount = Keyboard.charCount = 0;
  WindowProc(MakeEvent(Wnd::EVENT_KEY_DOWN, 4, 'A'));
  WindowProc(MakeEvent(Wnd::EVENT_KEY_DOWN, 0, 0)); // no virtual key: nothing queued
  Wnd::Event text = MakeEvent(Wnd::EVENT_TEXT);
  // Three characters go in and two are queued, because the tab is dropped.
  text.text = u"a\t\u0105";
  WindowProc(text);
  ASSERT_EQ(Keyboard.keyCount, 1);
  EXPECT_EQ(Keyboard.keyQueue[Keyboard.keyHead], 'A');
  ASSERT_EQ(Keyboard.charCount, 2) << "control characters are dropped";
  EXPECT_EQ(Keyboard.charQueue[Byte(Keyboard.charHead)], u'a');
  // Byte() wraps the index at 256: with the head at 255 the second character is in slot 0.
  EXPECT_EQ(Keyboard.charQueue[Byte(Keyboard.charHead + 1)], u'\u0105');
  // Set by hand, as no key-down came first; the key-up alone has to clear it.
  Keyboard.holdLeftCtrl = true;
  WindowProc(MakeEvent(Wnd::EVENT_KEY_UP, 224, 0x11));
  EXPECT_FALSE(Keyboard.holdLeftCtrl);
  Keyboard.keyCount = Keyboard.charCount = 0;
}

TEST_F(WindowTest, DroppingTwoFilesCallsDropFilesOnceWithBothNames) {
  static std::vector<std::u16string> names;
  static Int calls;
  names.clear();
  calls = 0;
  WindowProc(MakeEvent(Wnd::EVENT_DROP_BEGIN));
  Wnd::Event file = MakeEvent(Wnd::EVENT_DROP_FILE);
  file.text = u"/tmp/a.txt";
  WindowProc(file);
  WindowProc(MakeEvent(Wnd::EVENT_DROP_COMPLETE));
  EXPECT_EQ(calls, 0) << "without dropFiles drops are ignored";

  // The callback runs once, at EVENT_DROP_COMPLETE, and fetches the names itself until it gets
  // null. Two names in all also show that the file from the ignored drop was not kept.
  App.dropFiles = [] {
    calls++;
    while (CChar *name = NextDroppedFile()) names.push_back(name);
  };
  WindowProc(MakeEvent(Wnd::EVENT_DROP_BEGIN));
  WindowProc(file);
  file.text = u"/tmp/\u0142.png";
  WindowProc(file);
  WindowProc(MakeEvent(Wnd::EVENT_DROP_COMPLETE));
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], u"/tmp/a.txt");
  EXPECT_EQ(names[1], u"/tmp/\u0142.png");
  EXPECT_EQ(NextDroppedFile(), nullptr);
}
