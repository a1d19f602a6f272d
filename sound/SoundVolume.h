// The five sound volumes, each 0..1; the settings file sets them and applies them together.
#pragma once
#include "misc/Types.h"

namespace KV {

struct SoundVolumeClass {
  Flt sfx = 1, music = 1, ambient = 1, voice = 1, global = 1;
};
extern SoundVolumeClass SoundVolume;

// Applies the stored volumes to the sound system (nothing while there is no sound device).
void ApplySoundVolumes();

} // namespace KV
