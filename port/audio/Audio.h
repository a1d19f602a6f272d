// Sound device of the engine, the interface the sound code is written against: static
// secondary buffers of PCM that play, loop and stop, with a volume in hundredths of a decibel, a
// frequency, and for mono buffers a 3D position, velocity and minimum distance; one 3D listener.
// 3D values (buffers' and listener's) are deferred: they reach the mixer at commit().
// - Our own mixer sums every playing buffer into one SDL2 output of 44,100 Hz float stereo, in
//   callbacks of 1,024 frames. The play cursor is the mixer's read position.
// - lock() hands out a staging copy of the region; unlock() puts it in under the mixer's lock, so
//   the mixer never reads bytes being written. One lock at a time per buffer.
// - Calls come from any thread; the device serialises them with its mixer lock. Callers that hold
//   locks of their own take them before calling in (the mixer lock is always innermost).
// Sections: values, the device, creation.
#pragma once
#include "misc/Types.h"
#include "math/Vec.h"

#include <string>

namespace KV {
namespace Audio {

// --- values ---

constexpr Int OUTPUT_RATE = 44100;
constexpr Int OUTPUT_CHANNELS = 2;
constexpr Int CALLBACK_FRAMES = 1024;
constexpr Int VOLUME_MIN = -10000; // hundredths of a decibel: silent
constexpr Int FREQUENCY_MIN = 100, FREQUENCY_MAX = 200000;

// The 3D algorithms a 3D buffer may ask for (they all mix the same here).
enum Algorithm3D : Int {
  ALG_NO_VIRTUALIZATION = 0,
  ALG_HRTF_LIGHT = 1,
  ALG_HRTF_FULL = 2,
};

struct BufferDesc {
  Int frequency = 0; // Hz
  Int bits = 0;      // 8 (unsigned), 16, 24 or 32 (signed)
  Int channels = 0;  // 1 or 2; 3D buffers are mono
  Int bytes = 0;     // whole frames, not 0
  Bool is3D = false;
  Bool globalFocus = false; // heard while the window is inactive
  Int algorithm = ALG_NO_VIRTUALIZATION; // 3D buffers only
};

struct Buffer; // opaque; made by createBuffer, freed by releaseBuffer

// --- the device ---

class Device {
 public:
  virtual ~Device() = default;
  // Frees the device and every buffer still made on it. A test's device may stay for inspection.
  virtual void release() = 0;

  // The primary buffer's 3D listener.
  virtual Bool hasListener() = 0;
  virtual void listenerPosition(const Vec &pos) = 0;
  virtual void listenerVelocity(const Vec &vel) = 0;
  virtual void listenerOrientation(const Vec &forward, const Vec &up) = 0;
  // Applies every deferred 3D value, the listener's and the buffers'.
  virtual void commit() = 0;

  // Null for a refused description: size 0 or not whole frames, other bit depths or channel
  // counts, 3D with two channels.
  virtual Buffer *createBuffer(const BufferDesc &desc) = 0;
  // The buffer's 3D interface: false for 2D buffers (and when a test refuses it).
  virtual Bool query3D(Buffer *buffer) = 0;
  virtual void releaseBuffer(Buffer *buffer) = 0;

  // bytes < 0 or past the end: up to the end. data and got describe the staging copy.
  virtual Bool lock(Buffer *buffer, Int offset, Int bytes, Byte *&data, Int &got) = 0;
  virtual void unlock(Buffer *buffer, Byte *data, Int bytes) = 0;
  virtual Bool setCursor(Buffer *buffer, Int byte) = 0;
  virtual Bool getCursor(Buffer *buffer, Int &playByte) = 0;
  virtual Bool play(Buffer *buffer, Bool loop) = 0;
  virtual void stop(Buffer *buffer) = 0; // the cursor stays
  virtual Bool playing(Buffer *buffer) = 0;
  virtual void setVolume(Buffer *buffer, Int hundredths) = 0; // VOLUME_MIN..0
  virtual void setFrequency(Buffer *buffer, Int hz) = 0;      // FREQUENCY_MIN..FREQUENCY_MAX

  // 3D buffers only, deferred until commit; the getters give the last values set.
  virtual void setPosition(Buffer *buffer, const Vec &pos) = 0;
  virtual Bool getPosition(Buffer *buffer, Vec &pos) = 0;
  virtual void setVelocity(Buffer *buffer, const Vec &vel) = 0;
  virtual void setMinDistance(Buffer *buffer, Flt distance) = 0;
  virtual Bool getMinDistance(Buffer *buffer, Flt &distance) = 0;

  // The window's focus: buffers made without globalFocus are silent while it is inactive.
  virtual void setActive(Bool active) = 0;
};

// --- creation ---

// The mixer on SDL's default output device; null with the reason in error when there is none.
Device *CreateDevice(std::string &error);

} // namespace Audio
} // namespace KV
