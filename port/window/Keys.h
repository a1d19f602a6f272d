// Key numbers of the engine from the physical key SDL reports. SDL's scancode of a key is its USB
// HID usage (keyboard page); the engine numbers keys as a PC keyboard does:
// - ScanCodeOfUsage: the DirectInput scan code of the same key (set-1 code, 0x80 added for the
//   E0-prefixed keys: 0x9C NumPadEnter, 0xC8 Up, 0xDB LeftWin, ...).
// - VirtualKeyOfUsage: the Windows virtual-key code the key has on a US layout (letters and digits
//   as their upper-case ASCII, 0x10 Shift, 0x11 Control, 0x12 Alt, 0xBA..0xE2 the punctuation keys).
//   Callers that know the layout's symbol of a letter or digit key prefer it, as Windows does.
// Every key of a standard 105-key keyboard is covered; any other usage, negative ones included,
// gives 0 (no key).
// KeyboardLayoutLanguage: the primary language identifier (Windows numbering: 7 German, 9 English,
// 12 French, ...) of the keyboard layout. Linux gives no layout to a program without a display
// server, so it is taken from the locale (LC_ALL, else LANG); English (9) when neither names a
// language. All functions are pure but the last, which reads the environment; any thread.
#pragma once
#include "misc/Types.h"

namespace KV {

Byte ScanCodeOfUsage(Int usage);
Byte VirtualKeyOfUsage(Int usage);

// The language of a locale name such as "de_DE.UTF-8"; 0 when it names none known here.
Int LayoutLanguageOfLocale(CChar8 *locale);
Int KeyboardLayoutLanguage();

} // namespace KV
