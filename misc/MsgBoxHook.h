// Message boxes asked for by layers below the Gui (a skeleton's validation warning): the Gui
// installs the hook at start-up and queues them for its update; any thread may call. Unset (no
// Gui in the program), a request is dropped.
#pragma once
#include "misc/Str.h"

namespace KV {

extern void (*MsgBoxHook)(const Str &title, const Str &text);

inline void AddMsgBox(const Str &title, const Str &text) {
  if (MsgBoxHook) MsgBoxHook(title, text);
}

} // namespace KV
