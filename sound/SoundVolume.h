// The five sound volumes, each 0..1 and 1 at load: sfx, music, ambient, voice and global. A volume
// group is the index of one of the first four (0 sfx, 1 music, 2 ambient, 3 voice).
// The values are stored without SoundLock (setters and the settings loader write them on the main
// thread) and read by the sound thread, hence relaxed atomics; they are then applied under it.
#pragma once
#include "misc/Types.h"

#include <atomic>

namespace KV {

// A volume value: reads and plain stores (the settings loader's) are relaxed atomic accesses.
struct SoundVolumeValue {
  std::atomic<Flt> value;

  constexpr SoundVolumeValue(Flt v = 1) : value(v) {}
  SoundVolumeValue(const SoundVolumeValue &o) : value(o.get()) {}
  SoundVolumeValue &operator=(const SoundVolumeValue &o) { return *this = o.get(); }
  SoundVolumeValue &operator=(Flt v) {
    value.store(v, std::memory_order_relaxed);
    return *this;
  }
  Flt get() const { return value.load(std::memory_order_relaxed); }
  operator Flt() const { return get(); }
};

// A volume with a setter: clamped to 0..1, stored and applied when it differs by more than EPS.
struct SoundVolumeSetting : SoundVolumeValue {
  using SoundVolumeValue::SoundVolumeValue;
  using SoundVolumeValue::operator=;
  void operator()(Flt v);
};

struct SoundVolumeClass {
  SoundVolumeSetting sfx, music, ambient;
  SoundVolumeValue voice; // no setter: only the settings loader writes it
  SoundVolumeSetting global;

  // The volume of a group 0..3; 0 for any other.
  Flt group(Int g) const;
};
extern SoundVolumeClass SoundVolume;

// Applies the effective volume of every playing channel (nothing while there is no sound device).
void ApplySoundVolumes();

} // namespace KV
