// Sound device lifetime. Stand-in until the sound subsystem lands: the program runs silent.
#include "sound/Sound.h"

namespace KV {

static Bool Created = false;

Bool CreateSound() { return Created; }

void DeleteSound() { Created = false; }

Bool SoundCreated() { return Created; }

} // namespace KV
