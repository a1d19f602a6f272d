/*
 * Feeds synthetic SDL key, text and text-editing events to the global Keyboard and compares the
 * resulting key bits, queues, shortcuts and composition with exact values. A test pushes events
 * into SDL's queue, pump() hands them to WindowProc, and frame() then clears and updates the
 * keyboard, so expectations are read after frame() or, for work done in the window procedure,
 * straight after pump(). Keyboard, App, Clock, Mouse and sequenceStep are globals shared between
 * tests, hence the fixture resets or restores much of that state around each one. The key-name
 * tests build their own KeyboardClass objects under a chosen locale, and the key-number tests call
 * the mapping functions directly.
 */
#include "input/Keyboard.h"
#include "graphics/Display.h"
#include "gui/Gui.h"
#include "misc/Clock.h"
#include "misc/App.h"
#include "input/Mouse.h"
#include "platform/Window.h"
#include "port/window/Keys.h"
#include "port/window/Window.h"

#include "OffscreenWindow.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace KV {
namespace {

// Counts calls of App.closeRequest, which SetUp points at CountClose. It is zeroed before each
// keyboard test, so the Alt+F4 tests can compare it with absolute numbers.
Int Closes = 0;
void CountClose() { Closes++; }

// Keys and text go in as SDL events and reach the keyboard through the window layer and the window
// procedure, as the loop takes them.
class KeyboardTest : public OffscreenWindowTest {
 protected:
  // Values of the App globals from before the test. SetUp overwrites all three, so TearDown has to
  // put them back for the tests that follow.
  Bool savedActive = false;
  UInt savedFlags = 0;
  void (*savedClose)() = nullptr;

  // The order matters: left-over events are pumped first and reset() then discards what they
  // queued, so the device created afterwards starts with nothing from an earlier test. The device
  // must exist before acquire() is called on it.
  void SetUp() override {
    savedActive = App.active;
    savedFlags = App.flags;
    savedClose = App.closeRequest;
    App.active = true;
    // These flags change how keys are handled, so each test starts with them off and turns on the
    // one it is about.
    App.flags &= ~UInt(APP_NO_CLOSE | APP_EXCLUSIVE_KEYBOARD | APP_ALT_ENTER_TOGGLES_FULL);
    App.closeRequest = CountClose;
    Closes = 0;
    pump();
    reset();
    ASSERT_TRUE(Keyboard.createDevice());
    Keyboard.acquire();
    Mouse.buttons[0] = Mouse.buttons[1] = 0;
    sequenceStep = 0;
    // Time is moved by hand: frame() does not set the clock, so the gap between two pushes is
    // exactly what a test writes here.
    Clock.appTime = 100;
  }
  void TearDown() override {
    pump();
    reset();
    App.active = savedActive;
    App.flags = savedFlags;
    App.closeRequest = savedClose;
  }
  // Brings the keyboard back to a state without device, queued input, modifiers or a remembered
  // push. The loop drains both queues: nextKey() is reached once nextChar() returns 0, and the
  // loop ends when both return 0. Setting both push memories to -1 keeps a push in one test from
  // pairing with one in the next.
  static void reset() {
    Keyboard.release();
    Keyboard.consumeAll();
    while (Keyboard.nextChar() || Keyboard.nextKey()) {}
    Keyboard.holdLeftCtrl = false;
    Keyboard.lastPushedKey = Keyboard.doublePushKey = -1;
    Keyboard.ctrl = Keyboard.shift = Keyboard.alt = Keyboard.win = false;
  }

  // Pushes one key event. Without a sym, SDL supplies the one its current layout gives for the
  // scancode; passing a sym imitates another layout while the physical key stays the same. A
  // failed ASSERT leaves this helper, not the calling test.
  static void key(SDL_Scancode code, Bool down, Bool repeat = false, SDL_Keycode sym = SDLK_UNKNOWN) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = sym != SDLK_UNKNOWN ? sym : SDL_GetKeyFromScancode(code);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void down(SDL_Scancode code) { key(code, true); }
  static void up(SDL_Scancode code) { key(code, false); }
  // A modifier pushed in a frame of its own: each frame takes one typed key.
  static void hold(SDL_Scancode code) {
    down(code);
    frame();
  }
  // SDL's text field holds 32 bytes. Copying at most 31 into the zeroed event keeps the
  // terminating zero, so longer text is cut: the 30-character rows used below fit whole.
  static void text(const char *utf8) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // Takes events until none are left but does not update the keyboard. A test can therefore look
  // at the queues before an update removes anything from them.
  static void pump() {
    Wnd::Event e;
    while (Wnd::TakeEvent(e)) WindowProc(e);
  }
  // One loop turn: the events, the previous turn's clear, then this frame's update.
  static void frame() {
    // Clearing before the update, not after it, leaves the pushed and released bits of this turn
    // readable until the next call of frame().
    pump();
    Keyboard.clear();
    Keyboard.update();
  }
};

// --- key bits ---

TEST_F(KeyboardTest, PushAndReleaseBetweenFramesReadAsPushedAndReleasedNotHeld) {
  // keyState is indexed by scan code, 30 for A. Both edges fall into one frame, so both bits show
  // although the key is up again when the update runs.
  down(SDL_SCANCODE_A);
  up(SDL_SCANCODE_A);
  frame();
  EXPECT_EQ(Keyboard.keyState[30], KEY_PUSHED | KEY_RELEASED);
  frame();
  EXPECT_EQ(Keyboard.keyState[30], 0);

  Clock.appTime += 1; // not a double push
  down(SDL_SCANCODE_A);
  frame();
  EXPECT_EQ(Keyboard.keyState[30], KEY_ON | KEY_PUSHED);
  frame();
  EXPECT_EQ(Keyboard.keyState[30], KEY_ON) << "held stays, pushed goes with the clear";
  up(SDL_SCANCODE_A);
  frame();
  EXPECT_EQ(Keyboard.keyState[30], KEY_RELEASED);
  frame();
  EXPECT_EQ(Keyboard.keyState[30], 0);
}

// The limit is inclusive. 100 and 100.25 are exact in floating point, so the first case tests the
// boundary itself without rounding, and 0.26 lies just past it.
TEST_F(KeyboardTest, DoublePushNeedsTheSecondPushWithinAQuarterSecond) {
  struct Case { Flt gap; Bool isDouble; };
  const Case cases[] = {{0.25f, true}, {0.26f, false}, {0.1f, true}};
  for (const Case &c : cases) {
    // Forgets the previous case's push. Otherwise the first push of this case could pair with it,
    // since the clock is set back to 100 as well.
    Keyboard.doublePushKey = -1;
    Clock.appTime = 100;
    down(SDL_SCANCODE_A);
    up(SDL_SCANCODE_A);
    frame();
    EXPECT_FALSE(Keyboard.keyState[30] & KEY_DOUBLE);
    Clock.appTime = 100 + c.gap;
    down(SDL_SCANCODE_A);
    up(SDL_SCANCODE_A);
    frame();
    EXPECT_EQ((Keyboard.keyState[30] & KEY_DOUBLE) != 0, c.isDouble) << c.gap;
  }
}

TEST_F(KeyboardTest, ThirdQuickPushStartsANewPairAndOtherKeysNeverPair) {
  const Flt times[] = {100.0f, 100.1f, 100.2f, 100.3f};
  const Bool doubles[] = {false, true, false, true};
  for (Int i = 0; i < 4; i++) {
    Clock.appTime = times[i];
    down(SDL_SCANCODE_A);
    up(SDL_SCANCODE_A);
    frame();
    EXPECT_EQ((Keyboard.keyState[30] & KEY_DOUBLE) != 0, doubles[i]) << i;
  }
  // 0.7 s after the last push, so this A is a new first push. S (scan code 31) follows within 0.1
  // s, well inside the limit, and must still not count as double because the key differs.
  Clock.appTime = 101;
  down(SDL_SCANCODE_A);
  up(SDL_SCANCODE_A);
  frame();
  Clock.appTime = 101.1f;
  down(SDL_SCANCODE_S);
  up(SDL_SCANCODE_S);
  frame();
  EXPECT_FALSE(Keyboard.keyState[31] & KEY_DOUBLE);
}

// Typed keys and key bits are separate paths. The repeat event puts 'A' into currentKey once more,
// but keyState stays at KEY_ON without KEY_PUSHED. A frame without a new event gives currentKey 0
// even though the key is still held.
TEST_F(KeyboardTest, AutoRepeatQueuesTheTypedKeyButIsNoNewPush) {
  down(SDL_SCANCODE_A);
  frame();
  EXPECT_EQ(Keyboard.currentKey, 'A');
  key(SDL_SCANCODE_A, true, true);
  frame();
  EXPECT_EQ(Keyboard.currentKey, 'A');
  EXPECT_EQ(Keyboard.keyState[30], KEY_ON);
  frame();
  EXPECT_EQ(Keyboard.currentKey, 0);
}

TEST_F(KeyboardTest, TypedKeyFollowsTheLayoutForLettersAndTheKeyOtherwise) {
  // Two answers are checked per key: currentKey gives the virtual key and follows the layout for
  // letters, while keyState is indexed by physical position. The key at position 21 with sym z
  // thus types 'Z' but still sets keyState[21]. RightCtrl shares virtual key 0x11 with LeftCtrl
  // and keeps its own scan code, 157.
  struct Case { SDL_Scancode code; SDL_Keycode sym; Int virtualKey; Byte scanCode; };
  const Case cases[] = {
      {SDL_SCANCODE_Y, SDLK_z, 'Z', 21},                // German layout: the key by T types Z
      {SDL_SCANCODE_1, SDLK_AMPERSAND, '1', 2},         // French layout: digits stay digits
      {SDL_SCANCODE_KP_5, SDLK_KP_5, 0x65, 76},
      {SDL_SCANCODE_RCTRL, SDLK_RCTRL, 0x11, 157},
      {SDL_SCANCODE_F12, SDLK_F12, 0x7B, 88},
  };
  for (const Case &c : cases) {
    key(c.code, true, false, c.sym);
    frame();
    EXPECT_EQ(Keyboard.currentKey, c.virtualKey) << c.code;
    EXPECT_TRUE(Keyboard.keyState[c.scanCode] & KEY_PUSHED) << c.code;
    key(c.code, false, false, c.sym);
    frame();
  }
}

// A full queue drops new input and keeps the oldest: of 300 letters and digits the first 255
// survive. The count is read after pump() alone because the update in frame() already takes one
// character out.
TEST_F(KeyboardTest, QueuesHold255AndHandOutOnePerCall) {
  for (Int i = 0; i < 10; i++) text("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"); // 300 characters
  text("\t");
  pump();
  EXPECT_EQ(Keyboard.charCount, 255);
  frame();
  EXPECT_EQ(Keyboard.currentChar, u'A') << "the update takes the oldest";
  const char *row = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
  // Starts at 1 because frame() has already taken the 'A'. The text repeats every 30 characters,
  // so the last one handed out has index 254, and 254 % 30 = 14 gives 'O'.
  Int taken = 1;
  while (Keyboard.nextChar()) {
    EXPECT_EQ(Keyboard.currentChar, Char(row[taken % 30])) << taken;
    taken++;
  }
  EXPECT_EQ(taken, 255);
  EXPECT_EQ(Keyboard.currentChar, 0);
  // The second character is U+1F600. Less 0x10000 that is 0xF600; its upper ten bits, 0x3D, give
  // 0xD83D and its lower ten, 0x200, give 0xDE00. The halves come out in that order as two queue
  // entries.
  text("\xC3\xA9\xF0\x9F\x98\x80"); // é and a character outside the first plane: two halves
  frame();
  EXPECT_EQ(Keyboard.currentChar, u'\u00E9');
  EXPECT_EQ(Keyboard.nextChar(), Char(0xD83D));
  EXPECT_EQ(Keyboard.nextChar(), Char(0xDE00));

  // 0x141 & 0xFF is 0x41, which is what nextKey() returns. Of the 300 calls 255 are kept, the same
  // limit as for characters.
  for (Int i = 0; i < 300; i++) Keyboard.queueKey(0x141); // the low byte is kept
  Keyboard.queueKey(0);
  EXPECT_EQ(Keyboard.keyCount, 255);
  EXPECT_EQ(Keyboard.nextKey(), 0x41);
}

// The window procedure queues keys and characters whether or not there is a device, but an update
// without one takes nothing from the queues. The first frame after acquiring a device then
// delivers both waiting entries.
TEST_F(KeyboardTest, WithoutADeviceTheUpdateKeepsWhatIsQueued) {
  Keyboard.release();
  text("x");
  down(SDL_SCANCODE_A);
  frame();
  EXPECT_EQ(Keyboard.currentChar, 0);
  EXPECT_EQ(Keyboard.keyState[30], 0);
  ASSERT_TRUE(Keyboard.createDevice());
  Keyboard.acquire();
  frame();
  EXPECT_EQ(Keyboard.currentChar, u'x');
  EXPECT_EQ(Keyboard.currentKey, 'A');
}

TEST_F(KeyboardTest, LostDeviceReadsAllReleasedAndIsAcquiredAgain) {
  down(SDL_SCANCODE_A);
  frame();
  // Imitates the system taking the device away while A is down. The update that finds it lost
  // reports the key as not held and acquires the device again; the next one reads the held state
  // back without any new key event.
  Keyboard.device->acquired = false;
  frame();
  EXPECT_EQ(Keyboard.keyState[30] & KEY_ON, 0);
  EXPECT_TRUE(Keyboard.device->acquired);
  frame();
  EXPECT_EQ(Keyboard.keyState[30] & KEY_ON, KEY_ON);
}

// 200 push and release pairs make 400 events, more than the buffer takes. The A events that fit
// have equal times, a gap of 0, so they also count as a double push. The push of S is lost, so S
// shows KEY_ON from the device's held state but no KEY_PUSHED.
TEST_F(KeyboardTest, AFullEventBufferStillDeliversTheFirstEvents) {
  for (Int i = 0; i < 200; i++) {
    down(SDL_SCANCODE_A);
    up(SDL_SCANCODE_A);
  }
  down(SDL_SCANCODE_S); // beyond the buffer: only the held state tells
  frame();
  EXPECT_EQ(Keyboard.keyState[30], KEY_PUSHED | KEY_RELEASED | KEY_DOUBLE);
  EXPECT_EQ(Keyboard.keyState[31], KEY_ON);
}

// Switching to exclusive while LeftCtrl (scan code 29) is down sets holdLeftCtrl, which keeps the
// key on even when the device state says it is up. The hold ends with a key-up of the Control
// virtual key, and that is the same for both Control keys.
TEST_F(KeyboardTest, ExclusiveSwitchKeepsLeftControlHeldUntilControlIsReportedUp) {
  down(SDL_SCANCODE_LCTRL);
  frame();
  Keyboard.exclusive(true);
  EXPECT_TRUE(App.flags & APP_EXCLUSIVE_KEYBOARD);
  EXPECT_TRUE(Keyboard.holdLeftCtrl);
  Keyboard.device->state[29] = 0; // the device missed the release
  frame();
  EXPECT_TRUE(Keyboard.keyState[29] & KEY_ON);
  up(SDL_SCANCODE_RCTRL); // either Control key reports the Control key up
  frame();
  EXPECT_FALSE(Keyboard.keyState[29] & KEY_ON);
  Keyboard.exclusive(false);
  EXPECT_FALSE(App.flags & APP_EXCLUSIVE_KEYBOARD);
}

// The caret changes over every 0.2 s and keeps the remainder: 0.15 stays visible, 0.3 hides it and
// leaves 0.1, then 0.25 shows it and leaves 0.05. A 0.5 s frame brings 0.55, yet changes it over
// once and drops the remainder to 0.
TEST_F(KeyboardTest, CaretBlinksUnlessTheKeyTypedLastIsHeld) {
  Clock.delta = 0.15f;
  Keyboard.caretTime = 0;
  Keyboard.caretHidden = false;
  const Bool hidden[] = {false, true, false}; // caret time 0.15, 0.3 -> 0.1, 0.25 -> 0.05
  for (Int i = 0; i < 3; i++) {
    frame();
    EXPECT_EQ(Keyboard.caretHidden, hidden[i]) << i;
  }
  Clock.delta = 0.5f; // a long frame restarts the phase
  frame();
  EXPECT_TRUE(Keyboard.caretHidden);
  EXPECT_EQ(Keyboard.caretTime, 0.0f);
  down(SDL_SCANCODE_A);
  frame();
  frame();
  EXPECT_FALSE(Keyboard.caretHidden);
  EXPECT_EQ(Keyboard.caretTime, 0.0f);
  // The fixture does not save Clock.delta, so the 0.5 set above would otherwise carry over into
  // later tests.
  Clock.delta = 0;
}

// --- Ctrl characters and global keys ---

TEST_F(KeyboardTest, CtrlWithLettersAndDigitsTypesTheirCharacters) {
  // With Ctrl down the character is made from the key, with Shift choosing the case of letters but
  // not altering digits: Ctrl+Shift+5 gives '5' even when text input delivers "%". alsoTyped is
  // that second delivery, and the nextChar() check shows it was dropped rather than queued behind
  // the first.
  struct Case { Bool shift; SDL_Scancode key; const char *alsoTyped; Char typed; };
  // The text input may type some Ctrl combinations itself; they must not come twice.
  const Case cases[] = {{false, SDL_SCANCODE_A, nullptr, u'a'},
                        {true, SDL_SCANCODE_A, nullptr, u'A'},
                        {false, SDL_SCANCODE_5, "5", u'5'},
                        {true, SDL_SCANCODE_5, "%", u'5'}};
  for (const Case &c : cases) {
    hold(SDL_SCANCODE_LCTRL);
    if (c.shift) hold(SDL_SCANCODE_LSHIFT);
    down(c.key);
    if (c.alsoTyped) text(c.alsoTyped);
    frame();
    EXPECT_EQ(Keyboard.currentChar, c.typed) << c.typed;
    EXPECT_EQ(Keyboard.nextChar(), 0) << c.typed;
    up(c.key);
    up(SDL_SCANCODE_LSHIFT);
    up(SDL_SCANCODE_LCTRL);
    frame();
  }
  down(SDL_SCANCODE_A); // without Ctrl the key alone types nothing: characters come from text input
  frame();
  EXPECT_EQ(Keyboard.currentKey, 'A');
  EXPECT_EQ(Keyboard.currentChar, 0);
  up(SDL_SCANCODE_A);
  down(SDL_SCANCODE_RCTRL); // Ctrl with Alt types as usual
  down(SDL_SCANCODE_RALT);
  text("@");
  frame();
  EXPECT_EQ(Keyboard.currentChar, u'@');
}

// The combination is swallowed once the close request has gone out: F4 (62) and even LeftAlt (56),
// which is still down, read 0 in that frame, so nothing else reacts to them.
TEST_F(KeyboardTest, LeftAltF4ClosesAndLeavesNoF4Push) {
  down(SDL_SCANCODE_LALT);
  frame();
  down(SDL_SCANCODE_F4);
  frame();
  EXPECT_EQ(Closes, 1);
  EXPECT_EQ(Keyboard.keyState[62], 0);
  EXPECT_EQ(Keyboard.keyState[56], 0);
  EXPECT_EQ(Keyboard.currentChar, 0);
}

// RightAlt, or either Control key together with LeftAlt, turns the combination into an ordinary
// one: no close request, and F4 shows its push. SDL_SCANCODE_UNKNOWN is 0 and stands for no second
// key.
TEST_F(KeyboardTest, OtherAltF4CombinationsDoNotClose) {
  struct Case { SDL_Scancode first, second; };
  const Case cases[] = {{SDL_SCANCODE_RALT, SDL_SCANCODE_UNKNOWN},
                        {SDL_SCANCODE_LALT, SDL_SCANCODE_LCTRL},
                        {SDL_SCANCODE_LALT, SDL_SCANCODE_RCTRL}};
  for (const Case &c : cases) {
    down(c.first);
    if (c.second) down(c.second);
    down(SDL_SCANCODE_F4);
    frame();
    EXPECT_EQ(Closes, 0) << c.first << " " << c.second;
    EXPECT_TRUE(Keyboard.keyState[62] & KEY_PUSHED);
    up(SDL_SCANCODE_F4);
    if (c.second) up(c.second);
    up(c.first);
    frame();
  }
}

TEST_F(KeyboardTest, LeftAltEnterSwitchesFullScreenOnlyWhenAsked) {
  struct Case { UInt flags; SDL_Scancode alt, enter; Bool switches; };
  const Case cases[] = {{0, SDL_SCANCODE_LALT, SDL_SCANCODE_RETURN, false},
                        {APP_ALT_ENTER_TOGGLES_FULL, SDL_SCANCODE_LALT, SDL_SCANCODE_RETURN, true},
                        {APP_ALT_ENTER_TOGGLES_FULL, SDL_SCANCODE_RALT, SDL_SCANCODE_RETURN, false},
                        {APP_ALT_ENTER_TOGGLES_FULL, SDL_SCANCODE_LALT, SDL_SCANCODE_KP_ENTER, false}};
  // The fixture does not restore Display.full, so the test keeps the value and puts it back
  // itself.
  Bool savedFull = Display.full;
  for (const Case &c : cases) {
    App.flags = (App.flags & ~UInt(APP_ALT_ENTER_TOGGLES_FULL)) | c.flags;
    Display.full = false;
    down(c.alt);
    down(c.enter);
    frame();
    EXPECT_EQ(Display.full, c.switches) << c.flags << " " << c.alt << " " << c.enter;
    // When the switch happens, the push of Enter is taken away as well; in the other cases it
    // stays visible. SDL scancodes are USB usage numbers, so they can be passed to
    // ScanCodeOfUsage() as they are.
    EXPECT_EQ((Keyboard.keyState[ScanCodeOfUsage(c.enter)] & KEY_PUSHED) == 0, c.switches);
    up(c.enter);
    up(c.alt);
    frame();
  }
  Display.full = savedFull;
}

TEST_F(KeyboardTest, HiddenSequenceNeedsButtonsCtrlShiftAndTheWholeList) {
  // K A L V O R A N E N G
  const SDL_Scancode sequence[11] = {SDL_SCANCODE_K, SDL_SCANCODE_A, SDL_SCANCODE_L, SDL_SCANCODE_V,
                                     SDL_SCANCODE_O, SDL_SCANCODE_R, SDL_SCANCODE_A, SDL_SCANCODE_N,
                                     SDL_SCANCODE_E, SDL_SCANCODE_N, SDL_SCANCODE_G};
  // Push and release share one frame, so each call offers exactly one new push to the sequence
  // check.
  auto type = [](SDL_Scancode code) {
    down(code);
    up(code);
    frame();
  };
  down(SDL_SCANCODE_LCTRL);
  down(SDL_SCANCODE_RSHIFT);
  frame();
  for (Int i = 0; i < 3; i++) type(sequence[i]);
  EXPECT_EQ(sequenceStep, 0) << "the mouse buttons are not held";

  Mouse.buttons[0] = Mouse.buttons[1] = KEY_ON;
  for (Int i = 0; i < 3; i++) type(sequence[i]);
  EXPECT_EQ(sequenceStep, 3);
  // After K A L the next entry is V, so this K resets the step to 0 and is itself used up. It
  // takes another K to get to step 1.
  type(sequence[0]); // a mismatch is not taken as a new first entry
  EXPECT_EQ(sequenceStep, 0);
  type(sequence[0]);
  EXPECT_EQ(sequenceStep, 1);
  // The modifiers are checked at every step, not just at the start: with Shift up, even the right
  // next key, A, throws the progress away.
  up(SDL_SCANCODE_RSHIFT);
  frame();
  type(sequence[1]);
  EXPECT_EQ(sequenceStep, 0);
  down(SDL_SCANCODE_RSHIFT);
  frame();
  for (Int i = 0; i < 10; i++) type(sequence[i]);
  EXPECT_EQ(sequenceStep, 10);

  // The last key ends the process, so it is typed in the child process that EXPECT_EXIT starts.
  // Neither the exit nor the environment variable reaches the process running the other tests.
  EXPECT_EXIT(
      {
        setenv("KV_UNDER_TEST", "1", 1);
        type(sequence[10]);
      },
      testing::ExitedWithCode(255), "This product has been made with Kalvoran Engine\\.");
}

TEST_F(KeyboardTest, PushesAreRecordedInTheHistory) {
  // Starts from a new history, since pushes in earlier tests are recorded too. It is a ring of 8:
  // codes 2 to 10 are pushed at times 0 to 8, the ninth lands in slot 0, and slot 1 with code 3 is
  // then the oldest entry.
  InputHistory = InputHistoryClass();
  for (Int i = 0; i < 9; i++) {
    Clock.appTime = Flt(i);
    Keyboard.pushKey(Byte(2 + i));
  }
  EXPECT_EQ(InputHistory.count, 8);
  EXPECT_EQ(InputHistory.next, 1);
  EXPECT_EQ(InputHistory.entry[0].code, 10) << "the ninth push overwrote the oldest";
  EXPECT_EQ(InputHistory.entry[0].kind, HISTORY_KEY);
  EXPECT_EQ(InputHistory.time[0], 8.0f);
  EXPECT_EQ(InputHistory.entry[1].code, 3);
}

// --- shortcuts ---

TEST_F(KeyboardTest, CharacterShortcutsFollowTheTypedCase) {
  // Modifier bit 0x1 is Ctrl. Shift is not given as a bit for characters, since the case of the
  // character already carries it: 's' and 'S' are different shortcuts.
  const KeyShortcut lower{0x1, SHORTCUT_CHAR, u's'}, upper{0x1, SHORTCUT_CHAR, u'S'};
  down(SDL_SCANCODE_LCTRL);
  frame();
  down(SDL_SCANCODE_S);
  frame();
  EXPECT_TRUE(lower.triggered());
  EXPECT_FALSE(upper.triggered());
  up(SDL_SCANCODE_S);
  hold(SDL_SCANCODE_LSHIFT);
  hold(SDL_SCANCODE_RALT); // RightAlt is never compared for characters
  down(SDL_SCANCODE_S);
  frame();
  EXPECT_FALSE(lower.triggered());
  EXPECT_TRUE(upper.triggered());
  // Consuming a character shortcut clears the key states along with the character, so LeftShift
  // (42) reads 0 although it is still down.
  upper.consume();
  EXPECT_EQ(Keyboard.currentChar, 0);
  EXPECT_EQ(Keyboard.keyState[42], 0);
  EXPECT_FALSE(upper.triggered());
}

TEST_F(KeyboardTest, TypedAndPushedKeyShortcutsMatchEveryModifier) {
  // A pushed shortcut compares a scan code, here 30 for A, while a typed one compares a virtual
  // key, here 0x70 for F1. The bits 0x2 and 0x4 ask for Shift and Alt, and RightAlt satisfies the
  // latter.
  const KeyShortcut pushed{0x1 | 0x2, SHORTCUT_PUSHED, 30}, typed{0x4, SHORTCUT_TYPED, 0x70};
  down(SDL_SCANCODE_LCTRL);
  down(SDL_SCANCODE_A);
  frame();
  EXPECT_FALSE(pushed.triggered()) << "Shift missing";
  up(SDL_SCANCODE_A);
  down(SDL_SCANCODE_LSHIFT);
  frame();
  down(SDL_SCANCODE_A);
  frame();
  EXPECT_TRUE(pushed.triggered());
  pushed.consume();
  EXPECT_FALSE(pushed.triggered());
  EXPECT_EQ(Keyboard.keyState[29] & KEY_ON, KEY_ON) << "only the shortcut's key is consumed";
  up(SDL_SCANCODE_A);
  up(SDL_SCANCODE_LSHIFT);
  up(SDL_SCANCODE_LCTRL);
  frame();
  // Lets the typed-key queue catch up: four keys went down above in three frames, and each frame
  // takes one. A left-over entry would come out ahead of F1 and the typed shortcut would not
  // match.
  frame();

  down(SDL_SCANCODE_RALT);
  frame();
  down(SDL_SCANCODE_F1);
  frame();
  EXPECT_TRUE(typed.triggered());
  typed.consume();
  EXPECT_FALSE(typed.triggered());
  EXPECT_EQ(Keyboard.keyState[184], 0) << "a typed-key shortcut consumes every key";

  const KeyShortcut outside{0, SHORTCUT_PUSHED, 300};
  EXPECT_FALSE(outside.triggered()) << "codes above 255 are never an index";
  outside.consume();
}

TEST(KeyShortcutText, NamesModifiersAndKey) {
  // A character shortcut takes Shift from the case of its letter and ignores bit 0x2: 'S' adds
  // "Shift+", 's' does not. A key without a name leaves the modifiers standing alone, as for typed
  // 65, while character 0 or the unknown type 3 gives an empty text. 0x120 & 0xFF is 32, the space
  // bar.
  struct Case { KeyShortcut shortcut; std::u16string text; };
  const Case cases[] = {
      {{0x1 | 0x2, SHORTCUT_PUSHED, 30}, u"Ctrl+Shift+A"},
      {{0x1, SHORTCUT_CHAR, u'S'}, u"Ctrl+Shift+S"},
      {{0x1 | 0x2, SHORTCUT_CHAR, u's'}, u"Ctrl+S"},
      {{0, SHORTCUT_CHAR, u' '}, u"Space"},
      {{0x4, SHORTCUT_CHAR, u'`'}, u"Alt+Tilde"},
      {{0x1, SHORTCUT_TYPED, 65}, u"Ctrl+"},
      {{0x4 | 0x8, SHORTCUT_TYPED, 112}, u"Alt+Win+F1"},
      {{0, SHORTCUT_TYPED, 0x120}, u"Space"}, // the low byte names the key
      {{0xF, SHORTCUT_PUSHED, 1}, u"Ctrl+Shift+Alt+Win+Escape"},
      {{0x1, SHORTCUT_PUSHED, 100}, u"Ctrl+"},
      {{0x1, SHORTCUT_CHAR, 0}, u""},
      {{0x1, 3, u'S'}, u""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(std::u16string(c.shortcut.asText().text()), c.text) << c.shortcut.type << " " << Int(c.shortcut.code);
}

// --- names by layout ---

class KeyNamesTest : public testing::Test {
 protected:
  std::string savedAll, savedLang;
  // Tells a variable that was not set from one set to an empty string, so TearDown can unset the
  // former instead of leaving it empty. The values are held as std::string copies because setenv()
  // may invalidate what getenv() returned.
  Bool hadAll = false, hadLang = false;
  Int savedLanguage = 0;
  void SetUp() override {
    if (const char *v = std::getenv("LC_ALL")) hadAll = true, savedAll = v;
    if (const char *v = std::getenv("LANG")) hadLang = true, savedLang = v;
    savedLanguage = App.language;
  }
  void TearDown() override {
    if (hadAll) setenv("LC_ALL", savedAll.c_str(), 1);
    else unsetenv("LC_ALL");
    if (hadLang) setenv("LANG", savedLang.c_str(), 1);
    else unsetenv("LANG");
    App.language = savedLanguage;
  }
};

TEST_F(KeyNamesTest, LayoutComesFromTheLocale) {
  // LC_ALL wins over LANG, even as "C", which gives the same language 9 as no locale at all. Names
  // are in upper case and characters in lower case, so scan code 3 on the French layout is named É
  // and has the character é; ß is the same in both.
  struct Case { const char *all, *lang; Int language; Int scanCode; std::u16string name; Char c; };
  const Case cases[] = {
      {"de_DE.UTF-8", "en_US.UTF-8", 7, 21, u"Z", u'z'},
      {"de_DE.UTF-8", nullptr, 7, 44, u"Y", u'y'},
      {"de_AT", nullptr, 7, 12, u"\u00DF", u'\u00DF'},
      {nullptr, "hu_HU.UTF-8", 14, 26, u"\u00DC", u'\u00FC'},
      {nullptr, "sl_SI.UTF-8", 36, 39, u"\u00D6", u'\u00F6'},
      {nullptr, "fr_FR.UTF-8", 12, 16, u"A", u'a'},
      {nullptr, "fr_FR.UTF-8", 12, 3, u"\u00C9", u'\u00E9'},
      {nullptr, "fr_FR.UTF-8", 12, 4, u"\"", u'"'},
      {"C", "de_DE.UTF-8", 9, 21, u"Y", u'y'},
      {nullptr, nullptr, 9, 41, u"Tilde", u'`'},
      {nullptr, "pl_PL.UTF-8", 21, 44, u"Z", u'z'},
  };
  App.language = LANG_ENGLISH;
  for (const Case &c : cases) {
    if (c.all) setenv("LC_ALL", c.all, 1);
    else unsetenv("LC_ALL");
    if (c.lang) setenv("LANG", c.lang, 1);
    else unsetenv("LANG");
    // The constructor reads the locale and App.language, so both must be set before this line and
    // each row needs a new object. The name is checked for null first because a string cannot be
    // built from a null pointer.
    KeyboardClass k;
    EXPECT_EQ(k.layoutLanguage, c.language) << c.scanCode;
    ASSERT_NE(k.keyName[c.scanCode], nullptr) << c.scanCode;
    EXPECT_EQ(std::u16string(k.keyName[c.scanCode]), c.name) << c.scanCode;
    EXPECT_EQ(k.keyChar[c.scanCode], c.c) << c.scanCode;
  }
}

TEST_F(KeyNamesTest, TablesOfTheThreeLayouts) {
  App.language = LANG_ENGLISH;
  KeyboardClass k;
  // Replaces whatever layout the constructor took from the environment, which this test leaves as
  // it is. 0 is QWERTY, 1 the layout with ^ at scan code 41, and 2 AZERTY, where scan code 30 is
  // named Q.
  k.setKeyNames(0);
  EXPECT_EQ(k.keyName[86], nullptr) << "QWERTY has no key by LeftShift";
  EXPECT_EQ(k.keyChar[57], 0) << "the space bar has no character";
  EXPECT_EQ(k.keyChar[55], u'*');
  EXPECT_EQ(k.keyChar[181], u'/');
  EXPECT_EQ(k.keyChar[28], 0);
  EXPECT_EQ(k.keyName[100], nullptr);
  EXPECT_EQ(std::u16string(k.keyName[211]), u"Delete");
  EXPECT_EQ(std::u16string(k.keyName[43]), u"\\");
  k.setKeyNames(1);
  EXPECT_EQ(std::u16string(k.keyName[41]), u"^");
  EXPECT_EQ(k.keyChar[86], u'<');
  EXPECT_EQ(std::u16string(k.keyName[53]), u"-");
  k.setKeyNames(7); // above 1 counts as AZERTY
  EXPECT_EQ(k.nameLayout, 2);
  EXPECT_EQ(std::u16string(k.keyName[50]), u",");
  EXPECT_EQ(std::u16string(k.keyName[41]), u"Tilde");
  EXPECT_EQ(k.keyChar[41], u'`');
  EXPECT_EQ(std::u16string(k.keyName[30]), u"Q");
  EXPECT_EQ(std::u16string(k.keyName[8]), u"\u00C8");
  EXPECT_EQ(k.keyChar[8], u'\u00E8');
  EXPECT_EQ(std::u16string(k.vkName[32]), u"Space");
  EXPECT_EQ(std::u16string(k.vkName[105]), u"NumPad9");
  EXPECT_EQ(std::u16string(k.vkName[123]), u"F12");
  // Letters have no entry in vkName, nor does 124, the code after F12. Code that prints a name has
  // to expect null here.
  EXPECT_EQ(k.vkName[65], nullptr);
  EXPECT_EQ(k.vkName[124], nullptr);
}

// With no locale set, the words still follow App.language. Just the name is translated: the
// character of key 41 stays '`'.
TEST_F(KeyNamesTest, PolishNamesSpaceAndTilde) {
  unsetenv("LC_ALL");
  unsetenv("LANG");
  App.language = LANG_POLISH;
  KeyboardClass k;
  EXPECT_EQ(std::u16string(k.keyName[57]), u"Spacja");
  EXPECT_EQ(std::u16string(k.keyName[41]), u"Tylda");
  EXPECT_EQ(k.keyChar[41], u'`');
  EXPECT_EQ(std::u16string(k.vkName[32]), u"Spacja");
}

// --- composition ---

TEST_F(KeyboardTest, CompositionFollowsTheTextEditingEventsOnlyWhileOn) {
  // Pumps at once and runs no frame, because the window procedure itself updates the composition.
  // start is the cursor, and start with length marks the clause: 2 and 3 in "nihao" give the
  // clause 2 to 5.
  auto edit = [](const char *utf8, Int start, Int length) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_TEXTEDITING;
    std::strncpy(e.edit.text, utf8, sizeof(e.edit.text) - 1);
    e.edit.start = start;
    e.edit.length = length;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    pump();
  };
  Keyboard.ime(false);
  edit("ni", 2, 0);
  EXPECT_EQ(Keyboard.composition.length(), 0);
  Keyboard.ime(true);
  edit("nihao", 2, 3);
  EXPECT_EQ(std::u16string(Keyboard.composition.text()), u"nihao");
  EXPECT_EQ(Keyboard.compositionCursor, 2);
  EXPECT_EQ(Keyboard.clauseStart, 2);
  EXPECT_EQ(Keyboard.clauseEnd, 5);
  // Six UTF-8 bytes that make two characters. The cursor 9 is pulled back to the end, 2, and since
  // nothing of the clause remains within the text, clauseStart becomes -1.
  edit("\xE4\xBD\xA0\xE5\xA5\xBD", 9, 9); // cursor and clause in characters, within the text
  EXPECT_EQ(std::u16string(Keyboard.composition.text()), u"\u4F60\u597D");
  EXPECT_EQ(Keyboard.compositionCursor, 2);
  EXPECT_EQ(Keyboard.clauseStart, -1);

  // A composition too long for one editing event comes as an extended one.
  std::string longText(40, 'k');
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_TEXTEDITING_EXT;
  // The extended event carries a pointer instead of a fixed array. The text is allocated with
  // SDL's own allocator because whoever receives the event has to release it with SDL_free().
  e.editExt.text = SDL_strdup(longText.c_str());
  e.editExt.start = 40;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  pump();
  EXPECT_EQ(Keyboard.composition.length(), 40);
  EXPECT_EQ(Keyboard.compositionCursor, 40);

  // The finished text arrives as ordinary text input and an empty edit ends the composition. The
  // character goes through the normal queue, so it takes a frame to reach currentChar.
  text("\xE4\xBD\xA0"); // the result is typed
  edit("", 0, 0);
  frame();
  EXPECT_EQ(Keyboard.composition.length(), 0);
  EXPECT_EQ(Keyboard.clauseStart, -1);
  EXPECT_EQ(Keyboard.currentChar, u'\u4F60');
  ImeCandidates();
  EXPECT_EQ(Keyboard.candidates.count, 0);

  // Switched off while composing: the unfinished composition goes with it.
  Keyboard.ime(true);
  edit("abc", 1, 1);
  EXPECT_EQ(Keyboard.composition.length(), 3);
  Keyboard.ime(false);
  EXPECT_EQ(Keyboard.composition.length(), 0);
  EXPECT_EQ(Keyboard.compositionCursor, 0);
  EXPECT_EQ(Keyboard.clauseStart, -1);
  Keyboard.ime(true);
  EXPECT_EQ(Keyboard.composition.length(), 0);
  Keyboard.ime(false);
}

TEST_F(KeyboardTest, CompositionIsOnExactlyWhileATextLineHasTheFocus) {
  GuiObj line, button;
  line.type = GO_TEXTLINE;
  button.type = GO_BUTTON;
  Gui.keyboardFocus = &line;
  frame();
  EXPECT_TRUE(Keyboard.imeOn);
  Gui.keyboardFocus = &button;
  frame();
  EXPECT_FALSE(Keyboard.imeOn);
  // Besides testing the case without focus, this removes the pointer to the two local objects
  // before they go out of scope.
  Gui.keyboardFocus = nullptr;
  frame();
  EXPECT_FALSE(Keyboard.imeOn);
}

// --- key numbers ---

TEST(Keys, UsagesMapToScanCodesAndVirtualKeys) {
  // Usages are USB keyboard numbers. Left and right modifiers have their own scan codes but share
  // a virtual key: 224 and 228 give 29 and 157, both 0x11. Numbers without a key, including
  // negative and very large ones, give 0 for both.
  struct Case { Int usage; Byte scanCode, virtualKey; };
  const Case cases[] = {
      {4, 30, 'A'},    {29, 44, 'Z'},     {39, 11, '0'},    {40, 28, 0x0D},  {53, 41, 0xC0},
      {57, 58, 0x14},  {69, 88, 0x7B},    {70, 183, 0x2C},  {82, 200, 0x26}, {88, 156, 0x0D},
      {98, 82, 0x60},  {100, 86, 0xE2},   {101, 221, 0x5D}, {224, 29, 0x11}, {228, 157, 0x11},
      {226, 56, 0x12}, {230, 184, 0x12},  {227, 219, 0x5B}, {231, 220, 0x5C}, {0, 0, 0},
      {-1, 0, 0},      {102, 0, 0},       {232, 0, 0},      {100000, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ScanCodeOfUsage(c.usage), c.scanCode) << c.usage;
    EXPECT_EQ(VirtualKeyOfUsage(c.usage), c.virtualKey) << c.usage;
  }
  // Every key of a 105-key board has a scan code, and no two usages share one but the two ISO/ANSI
  // keys by Enter, which are the same key position.
  Int keys = 0;
  Int owner[256];
  // -1 marks a scan code nobody has claimed yet, since 0 is itself a usage number in the loop.
  for (Int &o : owner) o = -1;
  for (Int usage = 0; usage < 256; usage++) {
    Byte s = ScanCodeOfUsage(usage);
    if (!s) continue;
    keys++;
    EXPECT_NE(VirtualKeyOfUsage(usage), 0) << usage;
    if (owner[s] >= 0) {
      EXPECT_TRUE(owner[s] == 49 && usage == 50) << usage;
    }
    owner[s] = usage;
  }
  // Counts usages, not positions: 49 and 50 are both counted although they are the same key, which
  // makes 106 for a 105-key board.
  EXPECT_EQ(keys, 106);
}

TEST(Keys, LayoutLanguageOfLocale) {
  // The language must be a complete two-letter code, alone or followed by a region: "fr" is
  // accepted, "deu" is not read as "de". 0 means that no layout language was found, and null is
  // accepted as input.
  struct Case { const char *locale; Int language; };
  const Case cases[] = {{"de_DE.UTF-8", 7}, {"hr_HR", 26}, {"sr_RS@latin", 26}, {"sl_SI", 36},
                        {"lb_LU.UTF-8", 110}, {"fr", 12}, {"C", 0}, {"POSIX", 0}, {"deu", 0},
                        {"", 0}, {nullptr, 0}};
  // The null case needs its own word in the message, because streaming a null char pointer is
  // undefined.
  for (const Case &c : cases) EXPECT_EQ(LayoutLanguageOfLocale(c.locale), c.language) << (c.locale ? c.locale : "null");
}

} // namespace
} // namespace KV
