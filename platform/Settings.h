// The engine settings file ("config.txt"): aligned lines of a key, "=" and a value, read before the
// display exists and written at shutdown.
#pragma once
#include "misc/Str.h"
#include "misc/Types.h"

namespace KV {

// False when the file can't be opened (nothing changes); else every known key is applied in file
// order, limited first, and true.
Bool LoadSettings(const Str &name);
// False when the file can't be created; else all keys, in UTF-16.
Bool SaveSettings(const Str &name);

// "4:3", "5:4", "16:9", "16:10", "0" for the desktop's, else the number.
Str AspectToText(Flt ratio);
// "a:b" gives a / b; anything else the number (0 without one).
Flt AspectFromText(CChar *text);

} // namespace KV
