// Message boxes asked for by layers below the Gui (a skeleton's validation warning): queued here,
// in the foundation, for the Gui toolkit to take and show. Until the toolkit lands nothing takes
// them; tests read the queue. Guarded by its own lock: any thread may queue.
#pragma once
#include "misc/Str.h"

namespace KV {

struct QueuedMsgBox {
  Str title, text;
};

void AddMsgBox(const Str &title, const Str &text);
// The oldest queued box, removed from the queue; false when it is empty.
Bool TakeMsgBox(QueuedMsgBox &box);
Int MsgBoxesQueued();
void ClearMsgBoxes();

} // namespace KV
