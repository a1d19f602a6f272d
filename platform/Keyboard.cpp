// Keyboard: the queues fed by the window.
#include "platform/Keyboard.h"

namespace KV {

KeyboardClass Keyboard;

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

// The window's text input delivers typed characters and composition together: it stays on.
void KeyboardClass::ime(Bool on) {}

} // namespace KV
