/*
 * Defines the one SoundVolume object, whose values start at 1.
 */
#include "sound/SoundVolume.h"

namespace KV {

SoundVolumeClass SoundVolume;

void ApplySoundVolumes() {}

} // namespace KV
