// The mixer behind the sound device: buffers in memory, summed into float stereo at 44,100 Hz.
// - Linear interpolation at frequency x Doppler / 44,100; gain 10^(hundredths / 2,000) with
//   VOLUME_MIN silent; 2D mono goes to both channels, stereo as it is.
// - 3D (committed values only): gain range / max(distance, range); pan p = direction to the source
//   . (up x forward), the far channel x (1 - |p|); Doppler (343 - v_listener.u) / (343 - v_source.u)
//   with u the unit vector from source to listener, kept within 0.5..2.
// - The sum is clipped to -1..1.
// A manual mixer has no output: the caller pulls frames with mix(). An output mixer runs mix() in
// SDL's callback and can keep a copy of what it mixed (capture).
// mutex guards every buffer, the listener, the focus and the capture.
#pragma once
#include "port/audio/Audio.h"

#include <mutex>
#include <vector>

namespace KV {
namespace Audio {

class Mixer : public Device {
 public:
  Mixer() = default;
  ~Mixer() override;

  // Mixes frames of interleaved stereo into out (2 x frames floats), advancing every buffer.
  void mix(Flt *out, Int frames);
  // Keeps at most maxFrames of what the output callback mixes from now on.
  void startCapture(Int maxFrames);
  std::vector<Flt> takeCapture(); // stops capturing
  Int capturedFrames();

  // Opens SDL's default output and starts the callback; false when there is none. With
  // SDL_AUDIODRIVER unset, only the drivers that can answer without terminal noise are tried.
  Bool openOutput(std::string &error);

  void release() override;
  Bool hasListener() override { return true; }
  void listenerPosition(const Vec &pos) override;
  void listenerVelocity(const Vec &vel) override;
  void listenerOrientation(const Vec &forward, const Vec &up) override;
  void commit() override;
  Buffer *createBuffer(const BufferDesc &desc) override;
  Bool query3D(Buffer *buffer) override;
  void releaseBuffer(Buffer *buffer) override;
  Bool lock(Buffer *buffer, Int offset, Int bytes, Byte *&data, Int &got) override;
  void unlock(Buffer *buffer, Byte *data, Int bytes) override;
  Bool setCursor(Buffer *buffer, Int byte) override;
  Bool getCursor(Buffer *buffer, Int &playByte) override;
  Bool play(Buffer *buffer, Bool loop) override;
  void stop(Buffer *buffer) override;
  Bool playing(Buffer *buffer) override;
  void setVolume(Buffer *buffer, Int hundredths) override;
  void setFrequency(Buffer *buffer, Int hz) override;
  void setPosition(Buffer *buffer, const Vec &pos) override;
  Bool getPosition(Buffer *buffer, Vec &pos) override;
  void setVelocity(Buffer *buffer, const Vec &vel) override;
  void setMinDistance(Buffer *buffer, Flt distance) override;
  Bool getMinDistance(Buffer *buffer, Flt &distance) override;
  void setActive(Bool active) override;

  struct Listener {
    Vec pos{0, 0, 0}, vel{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
  };

 private:
  Bool openOn(const char *driver, std::string &error); // null: the driver SDL_AUDIODRIVER names
  void mixLocked(Flt *out, Int frames);
  static void callback(void *self, unsigned char *stream, int bytes);

  std::mutex mutex;
  std::vector<Buffer *> buffers;
  Listener listener, listenerDeferred;
  Bool active = true;
  std::vector<Flt> scratch;
  std::vector<Flt> capture;
  Int captureMax = 0;
  UInt outputDevice = 0; // SDL's device id; 0 for a manual mixer
};

} // namespace Audio
} // namespace KV
