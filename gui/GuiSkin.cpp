#include "gui/GuiSkin.h"

namespace KV {

Byte GuiSkin = 0;

} // namespace KV
