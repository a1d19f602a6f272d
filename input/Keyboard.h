// The keyboard: key states by scan code, the key and character typed this frame, modifiers, key
// names, caret blink and text composition; keyboard shortcuts; the history of recent pushes.
// Key states are indexed by DirectInput scan codes and typed keys by Windows virtual-key codes:
// key names, shortcuts and settings are written in those numbers.
#pragma once
#include "misc/Memc.h"
#include "misc/Str.h"
#include "misc/Types.h"

namespace KV {

// Key state bits (mouse buttons, pad buttons and touches use the same).
enum KeyState : Byte {
  KEY_ON = 0x1,       // held
  KEY_PUSHED = 0x2,   // pushed this frame
  KEY_RELEASED = 0x4, // released this frame
  KEY_DOUBLE = 0x8,   // pushed for the second time within 0.25 s
};

// Scan codes the keyboard itself looks at.
enum KeyScanCode : Byte {
  KEY_ENTER = 28,
  KEY_LEFT_CONTROL = 29,
  KEY_LEFT_SHIFT = 42,
  KEY_RIGHT_SHIFT = 54,
  KEY_LEFT_ALT = 56,
  KEY_F4 = 62,
  KEY_RIGHT_CONTROL = 157,
  KEY_RIGHT_ALT = 184,
  KEY_LEFT_WIN = 219,
  KEY_RIGHT_WIN = 220,
};

// The keyboard device in place of DirectInput's: fed with the window's physical key events (no
// auto-repeat), it buffers up to 256 pushes and releases by scan code and knows the held state of
// every key. While unacquired it records nothing and cannot be read, like a lost device.
struct KeyboardDevice {
  struct Record {
    Byte scanCode;
    Bool down;
  };
  Bool acquired = false;
  Bool overflowed = false; // records were dropped since the last read
  Int count = 0;
  Record records[256] = {};
  Byte state[256] = {}; // 0x80 while the key is down

  // A physical key by HID usage; keys without a scan code are ignored.
  void key(Int usage, Bool down);
  // Moves the buffered records into out (256 of them) and returns their count; -1 when unacquired.
  Int takeRecords(Record *out, Bool &overflow);
  // Copies the 256 state bytes; false when unacquired.
  Bool readState(Byte *out) const;
};

struct KeyboardClass {
  Bool ctrl = false, shift = false, alt = false, win = false; // either key of the pair is held or was pushed
  Bool caretHidden = false;      // text carets are in the hidden phase of their blink
  Bool imeOn = false;            // composition is possible
  Bool candidatesClosed = false; // the candidate window is closed
  Bool holdLeftCtrl = false;     // LeftControl counts as held until the Control key is reported up
  Char currentChar = 0;          // typed this frame; 0 = none
  Char charQueue[256] = {};
  Char keyChar[256] = {};        // character of each scan code in the current layout; 0 = none
  Byte layoutLanguage = 0;       // primary language of the keyboard layout
  Byte keyQueue[256] = {};
  Byte keyState[256] = {};
  Byte charHead = 0, charCount = 0, keyHead = 0, keyCount = 0;
  Int lastPushedKey = -1;        // pushed last, while it stays held
  Int doublePushKey = -1;        // whose next push may be a double push
  Int compositionCursor = 0;     // in characters
  Flt caretTime = 0, caretBlink = 0; // seconds
  Flt doublePushTime = 0;        // Clock.appTime of the push of doublePushKey
  Int currentKey = 0;            // virtual-key code typed this frame; 0 = none
  Int nameLayout = 255;          // 0 QWERTY, 1 QWERTZ, 2 AZERTY; 255 before the first build
  Int clauseStart = -1, clauseEnd = -1; // target clause of the composition; -1 = none
  Str composition;
  Memc<Str> candidates;          // shown by the Gui
  Memc<Str> candidatesAside;     // kept while the candidate window is closed
  CChar *keyName[256] = {};      // by scan code; null = none
  CChar *vkName[256] = {};       // by virtual-key code; null = none
  KeyboardDevice *device = nullptr;

  KeyboardClass();

  // 0 QWERTY, 1 QWERTZ, above 1 AZERTY: the names and characters of the keys.
  void setKeyNames(Int type);
  // Ignored below 32 or when 255 characters are waiting.
  void queueChar(Char c);
  // Ignored for code <= 0 or when 255 codes are waiting; the low byte is kept.
  void queueKey(Int code);
  // The oldest waiting one into currentChar / currentKey; 0 when none waits.
  Char nextChar();
  Int nextKey();
  void pushKey(Byte scanCode);
  // Clears the four state bits and this frame's character and key, so later readers see nothing.
  void consume(Int scanCode);
  void consumeAll();
  void clear();  // once per loop turn
  void update(); // once per frame
  void acquire();
  void release();
  void exclusive(Bool on);
  void ime(Bool on);

  // --- from the window ---
  Bool createDevice();
  void keyDown(Int usage, Int virtualKey, Bool repeated);
  void keyUp(Int usage, Int virtualKey);
  // Characters of the window's text input, each through queueChar.
  void typeText(CChar *text, Int length);
  // The text being composed, its cursor and the length of its selected part (the target clause).
  void setComposition(CChar *text, Int length, Int cursor, Int selection);
};
extern KeyboardClass Keyboard;

// Progress of the hidden key sequence.
extern Byte sequenceStep;

// Each of ctrl, shift, alt, win equals its bit (0x1, 0x2, 0x4, 0x8).
Bool ModifiersMatch(Byte flags);
// ctrl, the held LeftAlt and win equal bits 0x1, 0x4 and 0x8; Shift and RightAlt are not compared.
Bool ModifiersMatchAlt(Byte flags);

// Fills the shown (or, while the candidate window is closed, the kept) candidate list from the
// input method. SDL reports no candidates, so the list is emptied and stays empty.
void ImeCandidates();

// --- KeyShortcut ---

enum KeyShortcutType : Int {
  SHORTCUT_CHAR = 0,   // code is the character
  SHORTCUT_TYPED = 1,  // code is the virtual-key code
  SHORTCUT_PUSHED = 2, // code is the scan code
};

struct KeyShortcut {
  Byte flags = 0; // 0x1 Ctrl, 0x2 Shift, 0x4 Alt, 0x8 Win
  Int type = SHORTCUT_CHAR;
  Char code = 0;  // 0 = no shortcut

  Bool triggered() const;
  void consume() const;
  Str asText() const; // "Ctrl+S"
};

// --- InputHistoryClass ---

enum InputHistoryKind : Int {
  HISTORY_KEY = 1,
  HISTORY_MOUSE_BUTTON = 2,
};

// The last eight key and mouse-button pushes with their times.
struct InputHistoryClass {
  struct Entry {
    Int kind;
    Byte code; // scan code or button index
    Byte zero;
  };
  Byte next = 0;  // the slot written next
  Byte count = 0; // up to 8
  Flt time[8] = {}; // Clock.appTime of each push
  Entry entry[8] = {};

  void add(Int kind, Byte code);
};
extern InputHistoryClass InputHistory;

} // namespace KV
