// The clipboard's Unicode text. It belongs to the window system, so it sits with the input devices
// rather than in the foundation; the Gui's text controls copy and paste through it.
#pragma once
#include "misc/Str.h"

namespace KV {

// Puts Unicode text on the clipboard (an empty text empties it); false when the clipboard cannot be
// opened (no window system).
Bool ClipboardSet(const Str &text);
// The clipboard's Unicode text; empty when it holds none or cannot be opened.
Str ClipboardGet();

} // namespace KV
