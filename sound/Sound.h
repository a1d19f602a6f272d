// The sound device as the application's start-up and shutdown drive it.
// Stand-in until the sound subsystem lands: no device is opened and the program runs silent.
#pragma once
#include "misc/Types.h"

namespace KV {

// Creates the sound device on the application's window and starts the sound thread; false when
// there is no device (the program then runs silent).
Bool CreateSound();
// Stops the sound thread and the music players and releases the device; nothing without one.
void DeleteSound();
// True between a successful CreateSound and DeleteSound.
Bool SoundCreated();

} // namespace KV
