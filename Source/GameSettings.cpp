// Settings built into the game: the key of "data.pak".
#include "Source/GameSettings.h"
#include "misc/App.h"

using namespace KV;

// Turns the key text supplied by the build into a cipher, two digits to a byte with the high one
// first: "1f" gives 1 * 16 + 15 = 31.
static Int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Secure DataPakSecure() {
  static const char text[] = BRENNMOOR_DATA_PAK_KEY;
  // The extra 1 is the literal's closing null.
  static_assert(sizeof(text) == Secure::KEY_SIZE * 2 + 1, "the data pak key is 64 hexadecimal digits");
  Secure cipher;
  for (Int i = 0; i < Secure::KEY_SIZE; i++) {
    Int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) ExitWithError("The data pak key holds a character that is no hexadecimal digit.");
    cipher.key[i] = Byte(hi * 16 + lo);
  }
  return cipher;
}
