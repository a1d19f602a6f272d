// Keyboard: key name tables, device, queues, frame update, pushes and the hidden sequence,
// composition, shortcuts, input history.
#include "input/Keyboard.h"
#include "input/Input.h"
#include "graphics/Display.h"
#include "graphics/Font.h"
#include "graphics/MemberDesc.h"
#include "misc/Char.h"
#include "misc/Clock.h"
#include "misc/App.h"
#include "input/Mouse.h"
#include "port/window/Keys.h"

#include <cstring>

namespace KV {

KeyboardClass Keyboard;
InputHistoryClass InputHistory;
Byte sequenceStep = 0;

// --- key name tables ---

namespace {

struct KeyNameEntry {
  Byte scanCode;
  CChar *name;
  Char character;
};

// The same in every layout.
const KeyNameEntry CommonKeys[] = {
    {1, u"Escape", 0},         {14, u"Backspace", 0},     {15, u"Tab", 0},          {28, u"Enter", 0},
    {29, u"LeftControl", 0},   {42, u"LeftShift", 0},     {54, u"RightShift", 0},   {55, u"NumPad*", u'*'},
    {56, u"LeftAlt", 0},       {57, u"Space", 0},         {58, u"CapsLock", 0},     {59, u"F1", 0},
    {60, u"F2", 0},            {61, u"F3", 0},            {62, u"F4", 0},           {63, u"F5", 0},
    {64, u"F6", 0},            {65, u"F7", 0},            {66, u"F8", 0},           {67, u"F9", 0},
    {68, u"F10", 0},           {69, u"NumLock", 0},       {70, u"ScrollLock", 0},   {71, u"NumPad7", 0},
    {72, u"NumPad8", 0},       {73, u"NumPad9", 0},       {74, u"NumPad-", u'-'},   {75, u"NumPad4", 0},
    {76, u"NumPad5", 0},       {77, u"NumPad6", 0},       {78, u"NumPad+", u'+'},   {79, u"NumPad1", 0},
    {80, u"NumPad2", 0},       {81, u"NumPad3", 0},       {82, u"NumPad0", 0},      {83, u"NumPadDel", 0},
    {87, u"F11", 0},           {88, u"F12", 0},           {156, u"NumPadEnter", 0}, {157, u"RightControl", 0},
    {181, u"NumPad/", u'/'},   {183, u"PrintScreen", 0},  {184, u"RightAlt", 0},    {199, u"Home", 0},
    {200, u"Up", 0},           {201, u"PageUp", 0},       {203, u"Left", 0},        {205, u"Right", 0},
    {207, u"End", 0},          {208, u"Down", 0},         {209, u"PageDown", 0},    {210, u"Insert", 0},
    {211, u"Delete", 0},       {219, u"LeftWin", 0},      {220, u"RightWin", 0},    {221, u"Menu", 0},
};

struct CharKey {
  Byte scanCode;
  CChar *name[3]; // QWERTY, QWERTZ, AZERTY; null = no key
};

// Character keys; a key's character is its name in lower case, the grave accent for "Tilde".
const CharKey CharKeys[] = {
    {2, {u"1", u"1", u"&"}},   {3, {u"2", u"2", u"\u00C9"}}, {4, {u"3", u"3", u"\""}},
    {5, {u"4", u"4", u"'"}},   {6, {u"5", u"5", u"("}},      {7, {u"6", u"6", u"-"}},
    {8, {u"7", u"7", u"\u00C8"}}, {9, {u"8", u"8", u"_"}},   {10, {u"9", u"9", u"\u00C7"}},
    {11, {u"0", u"0", u"\u00C0"}}, {12, {u"-", u"\u00DF", u")"}}, {13, {u"=", u"=", u"="}},
    {16, {u"Q", u"Q", u"A"}},  {17, {u"W", u"W", u"Z"}},     {18, {u"E", u"E", u"E"}},
    {19, {u"R", u"R", u"R"}},  {20, {u"T", u"T", u"T"}},     {21, {u"Y", u"Z", u"Y"}},
    {22, {u"U", u"U", u"U"}},  {23, {u"I", u"I", u"I"}},     {24, {u"O", u"O", u"O"}},
    {25, {u"P", u"P", u"P"}},  {26, {u"[", u"\u00DC", u"^"}}, {27, {u"]", u"+", u"$"}},
    {30, {u"A", u"A", u"Q"}},  {31, {u"S", u"S", u"S"}},     {32, {u"D", u"D", u"D"}},
    {33, {u"F", u"F", u"F"}},  {34, {u"G", u"G", u"G"}},     {35, {u"H", u"H", u"H"}},
    {36, {u"J", u"J", u"J"}},  {37, {u"K", u"K", u"K"}},     {38, {u"L", u"L", u"L"}},
    {39, {u";", u"\u00D6", u"M"}}, {40, {u"'", u"\u00C4", u"\u00D9"}}, {41, {u"Tilde", u"^", u"Tilde"}},
    {43, {u"\\", u"#", u"*"}}, {44, {u"Z", u"Y", u"W"}},     {45, {u"X", u"X", u"X"}},
    {46, {u"C", u"C", u"C"}},  {47, {u"V", u"V", u"V"}},     {48, {u"B", u"B", u"B"}},
    {49, {u"N", u"N", u"N"}},  {50, {u"M", u"M", u","}},     {51, {u",", u",", u";"}},
    {52, {u".", u".", u":"}},  {53, {u"/", u"-", u"!"}},     {86, {nullptr, u"<", u"<"}},
};

CChar *const TildeName = u"Tilde";

// Lower case of the names' letters: ASCII and the Latin-1 capitals (the table has no others).
Char LowerOfName(Char c) {
  if (c >= u'A' && c <= u'Z') return Char(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return Char(c + 32);
  return c;
}

Bool SameText(CChar *a, CChar *b) {
  while (*a && *a == *b) a++, b++;
  return *a == *b;
}

// 7 German, 14 Hungarian, 26 Croatian/Serbian/Bosnian, 36 Slovenian, 110 Luxembourgish: QWERTZ;
// 12 French: AZERTY.
Int LayoutTypeOf(Int language) {
  switch (language) {
    case 7: case 14: case 26: case 36: case 110: return 1;
    case 12: return 2;
    default: return 0;
  }
}

// Scan codes of the hidden sequence: K A L V O R A N E N G.
const Byte HiddenSequence[11] = {37, 30, 38, 47, 24, 19, 30, 49, 18, 49, 34};

KeyboardDevice TheDevice;

} // namespace

KeyboardClass::KeyboardClass() {
  // Text drawing, below the input layer, asks whether carets are in their hidden blink phase.
  TextCaretHidden = [] { return Keyboard.caretHidden; };
  // Member descriptors, below the input layer, show and test key shortcut members through these.
  MemberShortcuts.text = [](CPtr s) { return static_cast<const KeyShortcut *>(s)->asText(); };
  MemberShortcuts.keySet = [](CPtr s) { return static_cast<const KeyShortcut *>(s)->code != 0; };
  MemberShortcuts.size = Int(sizeof(KeyShortcut));
  nameLayout = 255;
  layoutLanguage = Byte(KeyboardLayoutLanguage());
  setKeyNames(LayoutTypeOf(layoutLanguage));
  imeOn = true;
  lastPushedKey = doublePushKey = -1;
  if (!(caretBlink > EPS)) caretBlink = 0.2f;
  static const struct { Byte code; CChar *name; } vkNames[] = {
      {8, u"Backspace"}, {9, u"Tab"},  {13, u"Enter"}, {27, u"Escape"}, {32, u"Space"}, {33, u"PageUp"},
      {34, u"PageDown"}, {35, u"End"}, {36, u"Home"},  {37, u"Left"},   {38, u"Up"},    {39, u"Right"},
      {40, u"Down"},     {45, u"Insert"}, {46, u"Delete"}};
  static CChar *const numPad[10] = {u"NumPad0", u"NumPad1", u"NumPad2", u"NumPad3", u"NumPad4",
                                    u"NumPad5", u"NumPad6", u"NumPad7", u"NumPad8", u"NumPad9"};
  static CChar *const functionKeys[12] = {u"F1", u"F2", u"F3", u"F4",  u"F5",  u"F6",
                                          u"F7", u"F8", u"F9", u"F10", u"F11", u"F12"};
  for (auto &v : vkNames) vkName[v.code] = v.name;
  if (App.language == LANG_POLISH) vkName[32] = u"Spacja";
  for (Int i = 0; i < 10; i++) vkName[96 + i] = numPad[i];
  for (Int i = 0; i < 12; i++) vkName[112 + i] = functionKeys[i];
}

void KeyboardClass::setKeyNames(Int type) {
  if (type > 1) type = 2;
  if (type < 0) type = 0;
  if (type == nameLayout) return;
  for (Int i = 0; i < 256; i++) {
    keyName[i] = nullptr;
    keyChar[i] = 0;
  }
  for (const KeyNameEntry &k : CommonKeys) {
    keyName[k.scanCode] = k.name;
    keyChar[k.scanCode] = k.character;
  }
  for (const CharKey &k : CharKeys) {
    CChar *name = k.name[type];
    keyName[k.scanCode] = name;
    keyChar[k.scanCode] = !name ? 0 : (SameText(name, TildeName) ? u'`' : LowerOfName(name[0]));
  }
  if (App.language == LANG_POLISH) {
    keyName[57] = u"Spacja";
    for (CChar *&name : keyName)
      if (name && SameText(name, TildeName)) name = u"Tylda";
  }
  nameLayout = type;
}

// --- device ---

void KeyboardDevice::key(Int usage, Bool down) {
  Byte scanCode = ScanCodeOfUsage(usage);
  if (!scanCode) return;
  state[scanCode] = down ? 0x80 : 0;
  if (!acquired) return;
  if (count >= Elms(records)) {
    overflowed = true;
    return;
  }
  records[count++] = Record{scanCode, down};
}

Int KeyboardDevice::takeRecords(Record *out, Bool &overflow) {
  overflow = false;
  if (!acquired) return -1;
  Int n = count;
  std::memcpy(out, records, sizeof(Record) * size_t(n));
  overflow = overflowed;
  count = 0;
  overflowed = false;
  return n;
}

Bool KeyboardDevice::readState(Byte *out) const {
  if (!acquired) return false;
  std::memcpy(out, state, sizeof(state));
  return true;
}

Bool KeyboardClass::createDevice() {
  if (!device) {
    TheDevice = KeyboardDevice();
    device = &TheDevice;
  }
  return true;
}

void KeyboardClass::acquire() {
  if (!device) return;
  if (App.active) device->acquired = true;
  else {
    // Unacquiring drops what was buffered.
    device->acquired = false;
    device->count = 0;
    device->overflowed = false;
  }
}

void KeyboardClass::release() {
  if (!device) return;
  device->acquired = false;
  device->count = 0;
  device = nullptr;
}

// The Windows key cannot be taken from the desktop here, so the cooperative level has no
// counterpart: the switch keeps LeftControl held across it and re-acquires.
void KeyboardClass::exclusive(Bool on) {
  if (!device || ((App.flags & APP_EXCLUSIVE_KEYBOARD) != 0) == on) return;
  App.flags ^= APP_EXCLUSIVE_KEYBOARD;
  device->acquired = false;
  device->count = 0;
  if (device->state[KEY_LEFT_CONTROL] & 0x80) holdLeftCtrl = true;
  if (App.active) device->acquired = true;
}

// Text input stays on in the window (typed characters need it); switching composition off makes
// the keyboard ignore what the input method composes.
void KeyboardClass::ime(Bool on) {
  if (imeOn == on) return;
  imeOn = on;
  if (!on) { // an unfinished composition ends with it: it must not return with the next text line
    composition.clear();
    compositionCursor = 0;
    clauseStart = clauseEnd = -1;
  }
}

// --- queues ---

void KeyboardClass::queueChar(Char c) {
  if (c < 32 || charCount >= 255) return;
  charQueue[Byte(charHead + charCount)] = c;
  charCount++;
}

void KeyboardClass::queueKey(Int code) {
  if (code <= 0 || keyCount >= 255) return;
  keyQueue[Byte(keyHead + keyCount)] = Byte(code);
  keyCount++;
}

Char KeyboardClass::nextChar() {
  if (!charCount) return currentChar = 0;
  currentChar = charQueue[charHead++];
  charCount--;
  return currentChar;
}

Int KeyboardClass::nextKey() {
  if (!keyCount) return currentKey = 0;
  currentKey = keyQueue[keyHead++];
  keyCount--;
  return currentKey;
}

// --- window events ---

// The window's key messages queue the typed key, auto-repeat included; the device sees only the
// physical pushes and releases.
void KeyboardClass::keyDown(Int usage, Int virtualKey, Bool repeated) {
  queueKey(virtualKey);
  if (device && !repeated) device->key(usage, true);
}

void KeyboardClass::keyUp(Int usage, Int virtualKey) {
  if (virtualKey == 0x11) holdLeftCtrl = false;
  if (device) device->key(usage, false);
}

// Windows types control codes or nothing while Ctrl is held without Alt, and the update types the
// letters and digits itself; the text input here also types some of them (Ctrl+1 gives "1"), which
// would then come twice. Ctrl with Alt (AltGr) types as usual.
void KeyboardClass::typeText(CChar *text, Int length) {
  if (device) {
    const Byte *s = device->state;
    Bool control = (s[KEY_LEFT_CONTROL] | s[KEY_RIGHT_CONTROL]) & 0x80, alt = (s[KEY_LEFT_ALT] | s[KEY_RIGHT_ALT]) & 0x80;
    if (control && !alt) return;
  }
  for (Int i = 0; i < length && text[i]; i++) queueChar(text[i]);
}

void KeyboardClass::setComposition(CChar *text, Int length, Int cursor, Int selection) {
  if (!imeOn) return;
  Int n = 0;
  if (text)
    while (n < length && text[n]) n++;
  composition.del();
  for (Int i = 0; i < n; i++) composition += text[i];
  compositionCursor = cursor < 0 ? 0 : (cursor > n ? n : cursor);
  clauseStart = clauseEnd = -1;
  if (selection > 0 && compositionCursor < n) {
    clauseStart = compositionCursor;
    clauseEnd = compositionCursor + selection > n ? n : compositionCursor + selection;
  }
}

void ImeCandidates() {
  Memc<Str> &target = Keyboard.candidatesClosed ? Keyboard.candidatesAside : Keyboard.candidates;
  target.del();
}

// --- frame ---

void KeyboardClass::consume(Int scanCode) {
  if (UInt(scanCode) < 256) keyState[scanCode] = 0;
  currentChar = 0;
  currentKey = 0;
}

void KeyboardClass::consumeAll() {
  std::memset(keyState, 0, sizeof(keyState));
  currentChar = 0;
  currentKey = 0;
}

void KeyboardClass::clear() {
  currentChar = 0;
  currentKey = 0;
  for (Byte &s : keyState) s &= Byte(~(KEY_PUSHED | KEY_RELEASED | KEY_DOUBLE));
}

static Bool Active(const Byte *state, Int a, Int b) { return ((state[a] | state[b]) & (KEY_ON | KEY_PUSHED)) != 0; }

void KeyboardClass::update() {
  if (!device) return;
  ime(InputGui.textLineFocused && InputGui.textLineFocused());

  KeyboardDevice::Record records[256];
  Bool overflow = false;
  Int count = device->takeRecords(records, overflow);
  Byte state[256];
  if (!device->readState(state)) {
    if (App.active) acquire();
    std::memset(state, 0, sizeof(state));
  }
  for (Int i = 0; i < count; i++) {
    const KeyboardDevice::Record &r = records[i];
    if (r.down) pushKey(r.scanCode);
    else if (keyState[r.scanCode] & KEY_ON) keyState[r.scanCode] = Byte((keyState[r.scanCode] & ~KEY_ON) | KEY_RELEASED);
  }
  for (Int i = 0; i < 256; i++)
    keyState[i] = Byte((keyState[i] & ~KEY_ON) | ((state[i] & 0x80) ? KEY_ON : 0));
  if (holdLeftCtrl) keyState[KEY_LEFT_CONTROL] |= KEY_ON;

  // The caret stays visible while the user holds the key typed last.
  if (lastPushedKey < 0 || lastPushedKey > 255 || !(keyState[lastPushedKey] & KEY_ON)) lastPushedKey = -1;
  if (lastPushedKey >= 0) {
    caretHidden = false;
    caretTime = 0;
  } else {
    caretTime += Clock.delta;
    if (caretTime > caretBlink) {
      if (caretTime >= 2 * caretBlink) caretTime = 0;
      else caretTime -= caretBlink;
      caretHidden = !caretHidden;
    }
  }

  ctrl = Active(keyState, KEY_LEFT_CONTROL, KEY_RIGHT_CONTROL);
  shift = Active(keyState, KEY_LEFT_SHIFT, KEY_RIGHT_SHIFT);
  alt = Active(keyState, KEY_LEFT_ALT, KEY_RIGHT_ALT);
  win = Active(keyState, KEY_LEFT_WIN, KEY_RIGHT_WIN);

  // Only the left Alt and the main Enter count.
  if (!ctrl) {
    if ((keyState[KEY_LEFT_ALT] & KEY_ON) && (keyState[KEY_F4] & KEY_PUSHED)) {
      App.close();
      consume(KEY_LEFT_ALT);
      consume(KEY_F4);
    }
    if ((App.flags & APP_ALT_ENTER_TOGGLES_FULL) && (keyState[KEY_LEFT_ALT] & KEY_ON) &&
        (keyState[KEY_ENTER] & KEY_PUSHED)) {
      Display.toggleFull(shift);
      consume(KEY_LEFT_ALT);
      consume(KEY_ENTER);
    }
  }

  nextKey();
  // While Ctrl is held the window delivers control codes or nothing as characters.
  if (!currentChar && ctrl) {
    if (currentKey >= 'A' && currentKey <= 'Z') queueChar(Char(shift ? currentKey : currentKey + 32));
    else if (currentKey >= '0' && currentKey <= '9') queueChar(Char(currentKey));
  }
  nextChar();
}

void KeyboardClass::pushKey(Byte scanCode) {
  // The hidden sequence is typed with both first mouse buttons, Ctrl and Shift held.
  if ((Mouse.buttons[0] & KEY_ON) && (Mouse.buttons[1] & KEY_ON) && ctrl && shift) {
    if (scanCode == HiddenSequence[sequenceStep]) {
      if (++sequenceStep >= Elms(HiddenSequence)) {
        sequenceStep = 0;
        ExitWithError(u"This product has been made with Kalvoran Engine.");
      }
    } else sequenceStep = 0;
  } else sequenceStep = 0;

  InputHistory.add(HISTORY_KEY, scanCode);
  lastPushedKey = scanCode;
  keyState[scanCode] |= KEY_ON | KEY_PUSHED;
  if (scanCode == doublePushKey && Clock.appTime - doublePushTime <= 0.25f) {
    keyState[scanCode] |= KEY_DOUBLE;
    doublePushKey = -1; // a third quick push starts a new pair
  } else {
    doublePushKey = scanCode;
    doublePushTime = Clock.appTime;
  }
}

// --- modifiers and shortcuts ---

Bool ModifiersMatch(Byte flags) {
  return Keyboard.ctrl == ((flags & 0x1) != 0) && Keyboard.shift == ((flags & 0x2) != 0) &&
         Keyboard.alt == ((flags & 0x4) != 0) && Keyboard.win == ((flags & 0x8) != 0);
}

Bool ModifiersMatchAlt(Byte flags) {
  return Keyboard.ctrl == ((flags & 0x1) != 0) && ((Keyboard.keyState[KEY_LEFT_ALT] & KEY_ON) != 0) == ((flags & 0x4) != 0) &&
         Keyboard.win == ((flags & 0x8) != 0);
}

Bool KeyShortcut::triggered() const {
  if (!code) return false;
  switch (type) {
    case SHORTCUT_CHAR: return Keyboard.currentChar == code && ModifiersMatchAlt(flags);
    case SHORTCUT_TYPED: return Keyboard.currentKey == Int(code) && ModifiersMatch(flags);
    case SHORTCUT_PUSHED: return code < 256 && (Keyboard.keyState[code] & KEY_PUSHED) && ModifiersMatch(flags);
    default: return false;
  }
}

void KeyShortcut::consume() const {
  if (!code) return;
  if (type == SHORTCUT_CHAR || type == SHORTCUT_TYPED) Keyboard.consumeAll();
  else if (type == SHORTCUT_PUSHED && code < 256) Keyboard.consume(code);
}

Str KeyShortcut::asText() const {
  Str text;
  if (!code || (type != SHORTCUT_CHAR && type != SHORTCUT_TYPED && type != SHORTCUT_PUSHED)) return text;
  if (type == SHORTCUT_CHAR) {
    if (flags & 0x1) text += u"Ctrl+";
    if (CharFlags(code) & CHARF_UPPER) text += u"Shift+"; // the character says it, whatever the flag
    if (flags & 0x4) text += u"Alt+";
    if (flags & 0x8) text += u"Win+";
    text += CharDisplayName(ToUpperChar(code));
    return text;
  }
  if (flags & 0x1) text += u"Ctrl+";
  if (flags & 0x2) text += u"Shift+";
  if (flags & 0x4) text += u"Alt+";
  if (flags & 0x8) text += u"Win+";
  CChar *name = type == SHORTCUT_TYPED ? Keyboard.vkName[Byte(code)] : Keyboard.keyName[Byte(code)];
  if (name) text += name;
  return text;
}

// --- input history ---

void InputHistoryClass::add(Int kind, Byte code) {
  time[next] = Clock.appTime;
  entry[next] = Entry{kind, code, 0};
  next = Byte((next + 1) % 8);
  if (count < 8) count++;
}

} // namespace KV
