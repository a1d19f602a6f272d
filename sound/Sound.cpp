// Sound device lifetime. The audio layer does not exist yet: the program runs silent.
#include "sound/Sound.h"

namespace KV {

static Bool Created = false;

Bool CreateSound() { return Created; }

void DeleteSound() { Created = false; }

Bool SoundCreated() { return Created; }

} // namespace KV
