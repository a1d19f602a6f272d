// The sound device, its 3D listener and SoundBuffer, the wrapper of one device buffer of PCM.
// Everything above (streams, channels, music) reaches the device only through these operations;
// without a device (SoundCreated false) every one of them does nothing.
// SoundLock guards the device pointer, the listener interface and every buffer's fields; the
// listener's stored vectors are the main thread's (only it calls orient and pos).
#pragma once
#include "misc/Types.h"
#include "math/Vec.h"

#include <atomic>

namespace KV {

namespace Audio {
class Device;
struct Buffer;
} // namespace Audio

// Set by CreateSound after the device works, cleared first thing by DeleteSound. Atomic: the sound
// thread reads it while the main thread clears it.
extern std::atomic<Bool> SoundCreated;
extern Audio::Device *SoundDevice;         // the device; null without one
extern Audio::Device *SoundDeviceListener; // the device when it gives a 3D listener, else null
// The first 3D algorithm a 3D buffer asks for: 2 full HRTF, 1 light HRTF, 0 none, negative: no
// 3D buffers.
extern Int Sound3DQuality;

struct SoundListenerClass {
  Vec position{0, 0, 0}, velocity{0, 0, 0}, forward{0, 0, 0}, up{0, 0, 0};

  Bool create(); // zeroes the vectors; whether the device gives a listener
  // up is made perpendicular to forward and of unit length first; equal values send nothing.
  void orient(const Vec &forward, const Vec &up);
  void pos(const Vec &position, const Vec &velocity);
  void commit(); // applies the deferred 3D values
};
extern SoundListenerClass SoundListener;

struct SoundBuffer {
  Byte bits = 0, channels = 0, blockAlign = 0;
  Int frequencyHz = 0; // base rate; speed multiplies it
  Int size = 0;        // bytes
  Bool loop = false;
  Byte *lockedData = nullptr;
  Int lockedSize = 0;
  Audio::Buffer *buffer = nullptr;
  Audio::Buffer *buffer3D = nullptr; // the same buffer once its 3D interface was given

  SoundBuffer() = default;
  ~SoundBuffer() { del(); }
  SoundBuffer(const SoundBuffer &) = delete;
  SoundBuffer &operator=(const SoundBuffer &) = delete;

  Bool create(Int frequency, Int bits, Int channels, Int size, Bool is3D);
  void del();
  Bool created() const { return buffer != nullptr; }
  Bool is3D() const { return buffer3D != nullptr; }

  // Nothing may be locked yet; size < 0: to the end. On success SoundLock stays held until unlock.
  Bool lock(Int offset, Int size);
  void unlock();

  void rawPos(Int bytes);
  Int getRawPos(); // the play cursor; 0 on failure
  void volume(Flt v); // 0..1, as hundredths of a decibel
  void frequency(Int hz); // clamped to 100..200000
  void speed(Flt s);      // frequency(round(base frequency x s))
  void pos(const Vec &p); // deferred
  Vec getPos();
  void velocity(const Vec &v); // deferred
  void range(Flt r);           // the minimum distance, deferred
  Flt getRange();
  void stop(); // and rewinds
  Bool playing();
  void play(Bool loop);
};

// The attenuation of a volume 0..1 in hundredths of a decibel: pow(v, 0.1) x 10000 - 10000.
Int SoundVolumeToHundredths(Flt v);

} // namespace KV
