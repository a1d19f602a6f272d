// The device globals, the listener and SoundBuffer.
#include "sound/SoundBuffer.h"
#include "math/Matrix.h"
#include "math/Scalar.h"
#include "misc/App.h"
#include "misc/EngineLocks.h"
#include "port/audio/Audio.h"

#include <cmath>

namespace KV {

std::atomic<Bool> SoundCreated{false};
Audio::Device *SoundDevice = nullptr;
Audio::Device *SoundDeviceListener = nullptr;
Int Sound3DQuality = 2;
SoundListenerClass SoundListener;

// --- listener ---

Bool SoundListenerClass::create() {
  // Zero axes make the first orient with real axes pass its equality check and reach the device; a
  // first pos at the origin and at rest matches them and sends nothing.
  position = velocity = forward = up = Vec(0, 0, 0);
  SoundLockScope hold;
  SoundDeviceListener = SoundDevice && SoundDevice->hasListener() ? SoundDevice : nullptr;
  return SoundDeviceListener != nullptr;
}

void SoundListenerClass::orient(const Vec &newForward, const Vec &newUp) {
  Orientation o(newForward, newUp);
  o.orthogonalizePerp();
  // The corrected axes are compared, since that is the form stored below; a raw up that merely
  // leans towards forward would otherwise look like a change on each call.
  if (Equal(o.dir, forward, EPS) && Equal(o.perp, up, EPS)) return;
  forward = o.dir;
  up = o.perp;
  SoundLockScope hold;
  if (SoundDeviceListener) SoundDeviceListener->listenerOrientation(forward, up);
  commit();
}

void SoundListenerClass::pos(const Vec &newPosition, const Vec &newVelocity) {
  if (Equal(newPosition, position, EPS) && Equal(newVelocity, velocity, EPS)) return;
  position = newPosition;
  velocity = newVelocity;
  // Held across both setters and the commit, so the sound thread's own commit cannot apply the new
  // position with the old velocity. commit enters the lock again, which its recursion allows.
  SoundLockScope hold;
  if (SoundDeviceListener) {
    SoundDeviceListener->listenerPosition(position);
    SoundDeviceListener->listenerVelocity(velocity);
  }
  commit();
}

void SoundListenerClass::commit() {
  SoundLockScope hold;
  if (SoundDeviceListener) SoundDeviceListener->commit();
}

// --- buffer ---

Int SoundVolumeToHundredths(Flt v) {
  v = Sat(v);
  // 1 gives 0 and 0 gives -10000, that is -100 dB; 0.5 gives 0.933 x 10000 - 10000, about -670 or
  // -6.7 dB.
  return Round(std::pow(v, 0.1f) * 10000.0f - 10000.0f);
}

Bool SoundBuffer::create(Int frequency, Int bits, Int channels, Int size, Bool is3D) {
  del();
  if (!SoundCreated) return false;
  this->bits = Byte(bits);
  this->channels = Byte(channels);
  blockAlign = Byte(bits * channels / 8);
  frequencyHz = frequency;
  this->size = size;

  Audio::BufferDesc desc;
  desc.frequency = frequency;
  desc.bits = bits;
  desc.channels = channels;
  desc.bytes = size;
  desc.is3D = is3D;
  desc.globalFocus = (App.flags & APP_WORK_IN_BACKGROUND) != 0;
  {
    SoundLockScope hold;
    if (SoundDevice) {
      if (!is3D) {
        buffer = SoundDevice->createBuffer(desc);
        if (buffer) return true;
      } else {
        // Goes down from full HRTF, skipping algorithms above Sound3DQuality, until one gives a
        // buffer: quality 1 tries 1, then 0. A negative quality skips them all, so the create
        // fails.
        for (Int algorithm = Audio::ALG_HRTF_FULL; algorithm >= 0 && !buffer; algorithm--) {
          if (Sound3DQuality < algorithm) continue;
          desc.algorithm = algorithm;
          buffer = SoundDevice->createBuffer(desc);
        }
        if (buffer && SoundDevice->query3D(buffer)) {
          buffer3D = buffer;
          return true;
        }
      }
    }
  }
  // Also reached when a buffer was made but gave no 3D interface: del releases it and clears the
  // fields set above, so created() is false after a failure.
  del();
  return false;
}

void SoundBuffer::del() {
  SoundLockScope hold;
  // Has to come before the pointers are cleared, as stop does nothing without a buffer. buffer3D
  // is the same device buffer, hence the single release.
  stop();
  if (SoundDevice && buffer) SoundDevice->releaseBuffer(buffer);
  bits = channels = blockAlign = 0;
  frequencyHz = size = 0;
  loop = false;
  lockedData = nullptr;
  lockedSize = 0;
  buffer = buffer3D = nullptr;
}

Bool SoundBuffer::lock(Int offset, Int bytes) {
  // Entered by hand, not by a scope, because a success must keep the lock past the return; each
  // failing path below leaves it itself.
  SoundLock.enter();
  // A second lock is refused: there is one slot for the locked pointer and size, and one unlock
  // gives back one level of SoundLock.
  if (!buffer || !SoundDevice || lockedData) {
    SoundLock.leave();
    return false;
  }
  if (bytes < 0) bytes = size - offset;
  Byte *data = nullptr;
  Int got = 0;
  if (SoundDevice->lock(buffer, offset, bytes, data, got)) {
    lockedData = data;
    lockedSize = got;
    return true; // SoundLock stays held until unlock
  }
  lockedData = nullptr;
  lockedSize = 0;
  SoundLock.leave();
  return false;
}

void SoundBuffer::unlock() {
  SoundLockScope hold;
  // Without a successful lock there is no extra level to give back, so this returns before the
  // leave below. The unlock must come from the thread that locked, as that thread owns SoundLock.
  if (!lockedData) return;
  if (buffer && SoundDevice) SoundDevice->unlock(buffer, lockedData, lockedSize);
  lockedData = nullptr;
  lockedSize = 0;
  SoundLock.leave(); // the one lock took
}

void SoundBuffer::rawPos(Int bytes) {
  SoundLockScope hold;
  if (buffer && SoundDevice) SoundDevice->setCursor(buffer, bytes);
}

Int SoundBuffer::getRawPos() {
  SoundLockScope hold;
  Int c = 0;
  if (buffer && SoundDevice && SoundDevice->getCursor(buffer, c)) return c;
  return 0;
}

void SoundBuffer::volume(Flt v) {
  SoundLockScope hold;
  if (buffer && SoundDevice) SoundDevice->setVolume(buffer, SoundVolumeToHundredths(v));
}

void SoundBuffer::frequency(Int hz) {
  SoundLockScope hold;
  if (buffer && SoundDevice) SoundDevice->setFrequency(buffer, Clamp(hz, Audio::FREQUENCY_MIN, Audio::FREQUENCY_MAX));
}

void SoundBuffer::speed(Flt s) {
  SoundLockScope hold;
  // Based on the stored base rate, so repeated calls do not compound: 44100 at speed 0.5 gives
  // 22050, while speed 5 gives 220500, which frequency clamps to 200000.
  if (buffer) frequency(Round(Flt(frequencyHz) * s));
}

void SoundBuffer::pos(const Vec &p) {
  SoundLockScope hold;
  if (buffer3D && SoundDevice) SoundDevice->setPosition(buffer3D, p);
}

Vec SoundBuffer::getPos() {
  SoundLockScope hold;
  Vec p(0, 0, 0);
  if (buffer3D && SoundDevice && SoundDevice->getPosition(buffer3D, p)) return p;
  // A fresh zero vector, not p, which a failed query may have changed.
  return Vec(0, 0, 0);
}

void SoundBuffer::velocity(const Vec &v) {
  SoundLockScope hold;
  if (buffer3D && SoundDevice) SoundDevice->setVelocity(buffer3D, v);
}

void SoundBuffer::range(Flt r) {
  SoundLockScope hold;
  if (buffer3D && SoundDevice) SoundDevice->setMinDistance(buffer3D, Max(r, 0.0f));
}

Flt SoundBuffer::getRange() {
  SoundLockScope hold;
  Flt r = 0;
  if (buffer3D && SoundDevice && SoundDevice->getMinDistance(buffer3D, r)) return r;
  return 0;
}

void SoundBuffer::stop() {
  SoundLockScope hold;
  if (!buffer || !SoundDevice) return;
  SoundDevice->stop(buffer);
  // Rewound after the stop, so the cursor stays at 0 and the next play starts from the beginning.
  SoundDevice->setCursor(buffer, 0);
}

Bool SoundBuffer::playing() {
  SoundLockScope hold;
  return buffer && SoundDevice && SoundDevice->playing(buffer);
}

void SoundBuffer::play(Bool looping) {
  SoundLockScope hold;
  if (!buffer || !SoundDevice) return;
  loop = looping;
  SoundDevice->play(buffer, looping);
}

} // namespace KV
