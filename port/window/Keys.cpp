// Key numbers: HID usage to scan code and virtual-key code, the layout language from the locale.
#include "port/window/Keys.h"

#include <cstdlib>
#include <initializer_list>

namespace KV {

namespace {

// Two constant tables pair a key's scan code with its virtual-key code, and the position of a row
// is what ties it to a HID usage. ScanCodeOfUsage and VirtualKeyOfUsage both look the row up
// through CodesOf and take one half of it, so they accept the same usages. The layout language is
// a separate path: KeyboardLayoutLanguage picks a locale string from the environment and
// LayoutLanguageOfLocale turns its first two letters into a number. Nothing here is written after
// initialisation.
struct KeyCodes {
  Byte scanCode, virtualKey;
};

// Indexed by HID usage 0..101; the modifiers (224..231) are in their own table.
constexpr KeyCodes MainKeys[] = {
    {0, 0}, {0, 0}, {0, 0}, {0, 0},                                       // 0..3: no key, errors
    {0x1E, 'A'}, {0x30, 'B'}, {0x2E, 'C'}, {0x20, 'D'}, {0x12, 'E'}, {0x21, 'F'}, {0x22, 'G'},
    {0x23, 'H'}, {0x17, 'I'}, {0x24, 'J'}, {0x25, 'K'}, {0x26, 'L'}, {0x32, 'M'}, {0x31, 'N'},
    {0x18, 'O'}, {0x19, 'P'}, {0x10, 'Q'}, {0x13, 'R'}, {0x1F, 'S'}, {0x14, 'T'}, {0x16, 'U'},
    {0x2F, 'V'}, {0x11, 'W'}, {0x2D, 'X'}, {0x15, 'Y'}, {0x2C, 'Z'},     // 4..29
    {0x02, '1'}, {0x03, '2'}, {0x04, '3'}, {0x05, '4'}, {0x06, '5'}, {0x07, '6'}, {0x08, '7'},
    {0x09, '8'}, {0x0A, '9'}, {0x0B, '0'},                               // 30..39
    {0x1C, 0x0D},                                                        // 40 Enter
    {0x01, 0x1B},                                                        // 41 Escape
    {0x0E, 0x08},                                                        // 42 Backspace
    {0x0F, 0x09},                                                        // 43 Tab
    {0x39, 0x20},                                                        // 44 Space
    {0x0C, 0xBD}, {0x0D, 0xBB}, {0x1A, 0xDB}, {0x1B, 0xDD},              // 45..48 - = [ ]
    {0x2B, 0xDC},                                                        // 49 backslash
    {0x2B, 0xDC},                                                        // 50 the ISO key by Enter: same key position
    {0x27, 0xBA}, {0x28, 0xDE}, {0x29, 0xC0},                            // 51..53 ; ' `
    {0x33, 0xBC}, {0x34, 0xBE}, {0x35, 0xBF},                            // 54..56 , . /
    {0x3A, 0x14},                                                        // 57 CapsLock
    {0x3B, 0x70}, {0x3C, 0x71}, {0x3D, 0x72}, {0x3E, 0x73}, {0x3F, 0x74}, {0x40, 0x75},
    {0x41, 0x76}, {0x42, 0x77}, {0x43, 0x78}, {0x44, 0x79}, {0x57, 0x7A}, {0x58, 0x7B}, // 58..69 F1..F12
    {0xB7, 0x2C},                                                        // 70 PrintScreen
    {0x46, 0x91},                                                        // 71 ScrollLock
    {0xC5, 0x13},                                                        // 72 Pause
    {0xD2, 0x2D}, {0xC7, 0x24}, {0xC9, 0x21},                            // 73..75 Insert Home PageUp
    {0xD3, 0x2E}, {0xCF, 0x23}, {0xD1, 0x22},                            // 76..78 Delete End PageDown
    {0xCD, 0x27}, {0xCB, 0x25}, {0xD0, 0x28}, {0xC8, 0x26},              // 79..82 Right Left Down Up
    {0x45, 0x90},                                                        // 83 NumLock
    {0xB5, 0x6F}, {0x37, 0x6A}, {0x4A, 0x6D}, {0x4E, 0x6B},              // 84..87 NumPad / * - +
    {0x9C, 0x0D},                                                        // 88 NumPadEnter
    {0x4F, 0x61}, {0x50, 0x62}, {0x51, 0x63}, {0x4B, 0x64}, {0x4C, 0x65}, {0x4D, 0x66},
    {0x47, 0x67}, {0x48, 0x68}, {0x49, 0x69}, {0x52, 0x60},              // 89..98 NumPad1..9, 0
    {0x53, 0x6E},                                                        // 99 NumPadDel
    {0x56, 0xE2},                                                        // 100 the ISO key by LeftShift
    {0xDD, 0x5D},                                                        // 101 Menu
};

// HID usages 224..231: LeftControl, LeftShift, LeftAlt, LeftWin, then the right ones. Windows'
// key messages carry the side-less Shift, Control and Alt codes.
constexpr KeyCodes Modifiers[] = {{0x1D, 0x11}, {0x2A, 0x10}, {0x38, 0x12}, {0xDB, 0x5B},
                                  {0x9D, 0x11}, {0x36, 0x10}, {0xB8, 0x12}, {0xDC, 0x5C}};

// The usage itself is the index, so a row added or dropped in the middle of a table would shift
// every key after it. Usage 40 gives {0x1C, 0x0D}.
const KeyCodes *CodesOf(Int usage) {
  if (usage >= 0 && usage < Int(Elms(MainKeys))) return &MainKeys[usage];
  // Rebased to the start of the modifier table: 225 reads Modifiers[1], {0x2A, 0x10}. The gap
  // 102..223 matches neither range and ends in null.
  if (usage >= 224 && usage < 224 + Int(Elms(Modifiers))) return &Modifiers[usage - 224];
  return nullptr;
}

} // namespace

Byte ScanCodeOfUsage(Int usage) {
  const KeyCodes *k = CodesOf(usage);
  // Usages 0..3 have rows of zeros, so they give the same 0 as a usage without a row.
  return k ? k->scanCode : 0;
}

Byte VirtualKeyOfUsage(Int usage) {
  const KeyCodes *k = CodesOf(usage);
  // Different keys can share a result: 224 and 228 both give 0x11, while their scan codes 0x1D and
  // 0x9D still tell them apart.
  return k ? k->virtualKey : 0;
}

Int LayoutLanguageOfLocale(CChar8 *locale) {
  // The order matters: each character is read only once the one before it is known not to be the
  // terminator, so a short name such as "C" is never read past its end.
  if (!locale || !locale[0] || !locale[1]) return 0;
  // The language part must be exactly two letters: "de", "de_DE" and "de.UTF-8" pass, "deu" and
  // "POSIX" give 0.
  if (locale[2] && locale[2] != '_' && locale[2] != '.' && locale[2] != '@') return 0;
  struct Code {
    char text[3];
    Int language;
  };
  // Several codes may share one number, as nb, nn and no do with 20.
  static const Code codes[] = {
      {"zh", 4},  {"cs", 5},  {"da", 6},  {"de", 7},  {"el", 8},  {"en", 9},  {"es", 10},
      {"fi", 11}, {"fr", 12}, {"hu", 14}, {"it", 16}, {"ja", 17}, {"ko", 18}, {"nl", 19},
      {"nb", 20}, {"nn", 20}, {"no", 20}, {"pl", 21}, {"pt", 22}, {"ru", 25}, {"hr", 26},
      {"sr", 26}, {"bs", 26}, {"sk", 27}, {"sv", 29}, {"tr", 31}, {"uk", 34}, {"sl", 36},
      {"lb", 110}};
  // The comparison is case-sensitive, so "DE_DE" finds nothing.
  for (const Code &c : codes)
    if (locale[0] == c.text[0] && locale[1] == c.text[1]) return c.language;
  return 0;
}

Int KeyboardLayoutLanguage() {
  // The first variable that is set and not empty decides alone: with LC_ALL "C" and LANG "de_DE"
  // the result is 9, not 7.
  for (const char *var : {"LC_ALL", "LANG"}) {
    const char *value = std::getenv(var);
    // An empty value counts as unset and passes the choice on to the next variable.
    if (value && *value) {
      Int language = LayoutLanguageOfLocale(value);
      // The 0 for an unknown language stops here, so callers always get a usable number.
      return language ? language : 9;
    }
  }
  return 9;
}

} // namespace KV
