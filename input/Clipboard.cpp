// The clipboard over the window system.
#include "input/Clipboard.h"
#include "port/window/Window.h"

namespace KV {

Bool ClipboardSet(const Str &text) { return Wnd::SetClipboardText(std::u16string(text.text())); }

Str ClipboardGet() { return Str(Wnd::GetClipboardText().c_str()); }

} // namespace KV
