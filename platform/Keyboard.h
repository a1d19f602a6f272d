// The keyboard as far as the window procedure calls it: the queues of typed key codes and
// characters that the keyboard's per-frame update consumes. Key states, names and text
// composition come with the keyboard's own work.
#pragma once
#include "misc/Types.h"

namespace KV {

struct KeyboardClass {
  Bool holdLeftCtrl = false; // LeftControl counts as held until the Control key is reported up
  Char charQueue[256] = {};
  Byte keyQueue[256] = {};
  Byte charHead = 0, charCount = 0, keyHead = 0, keyCount = 0;
  Byte layoutLanguage = 0;

  // Ignored below 32 or when 255 characters are waiting.
  void queueChar(Char c);
  // Ignored for code <= 0 or when 255 codes are waiting; the low byte is kept.
  void queueKey(Int code);
  // Switches text composition on or off.
  void ime(Bool on);
};
extern KeyboardClass Keyboard;

} // namespace KV
