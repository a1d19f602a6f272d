// The Gui's skin number: the settings file stores it, the game chooses its Gui style by it.
#pragma once
#include "misc/Types.h"

namespace KV {

extern Byte GuiSkin;

} // namespace KV
