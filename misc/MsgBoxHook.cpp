/*
 * Defines the message box hook, null until it is set.
 */
#include "misc/MsgBoxHook.h"

namespace KV {

void (*MsgBoxHook)(const Str &title, const Str &text) = nullptr;

} // namespace KV
