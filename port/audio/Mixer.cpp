// The mixer: buffers, 3D values, mixing, SDL output and capture.
#include "port/audio/Mixer.h"
#include "math/Scalar.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace KV {
namespace Audio {

// The 3D values of one buffer. Each buffer holds them twice, as the setters' copy and as the
// mixer's copy, and commit carries one into the other.
struct Params3D {
  Vec pos{0, 0, 0}, vel{0, 0, 0};
  Flt minDistance = 1; // the platform's default range
};

// Once a buffer is in the mixer's list, its changing fields are touched only under the mixer's
// mutex, because the SDL callback reads and advances them on another thread.
struct Buffer {
  BufferDesc desc;
  Int blockAlign = 0, frames = 0;
  std::vector<Byte> bytes;
  // frames x channels samples in -1..1, converted when a lock is put in, plus one frame past the
  // end for the interpolation: the first frame when looping, silence otherwise.
  std::vector<Flt> samples;
  std::vector<Byte> staging;
  Int stagingOffset = 0;
  Bool locked = false, playing = false, loop = false;
  // Fractional, since the step per output frame is rarely whole. It stays within 0 and frames, the
  // end excluded, which MixBuffer relies on.
  Dbl pos = 0; // read position in frames
  Int volume = 0, frequency = 0;
  Params3D live, deferred;
};

// --- buffers ---

static Bool ValidDesc(const BufferDesc &d) {
  if (d.bits != 8 && d.bits != 16 && d.bits != 24 && d.bits != 32) return false;
  if (d.channels != 1 && d.channels != 2) return false;
  if (d.is3D && d.channels != 1) return false;
  // 16-bit stereo has frames of 4 bytes, so 4,410 bytes are refused and 4,412 accepted.
  Int align = d.bits / 8 * d.channels;
  if (d.bytes <= 0 || d.bytes % align) return false;
  return d.frequency >= FREQUENCY_MIN && d.frequency <= FREQUENCY_MAX;
}

// Reads little-endian bytes and scales them to -1..1. 8-bit data is unsigned around 128, so 0
// gives -1 and 128 gives 0. 24-bit data is put into the top of an Int and shifted back, which
// extends its sign. 32-bit data is scaled as Dbl, so it is rounded to float only once.
static Flt SampleAt(const Byte *p, Int bits) {
  switch (bits) {
    case 8: return (Flt(p[0]) - 128) * (1.0f / 128);
    case 16: return Flt(Short(UShort(p[0] | (p[1] << 8)))) * (1.0f / 32768);
    case 24: return Flt(Int(UInt(p[0] << 8 | p[1] << 16 | UInt(p[2]) << 24)) >> 8) * (1.0f / 8388608);
    default: return Flt(Dbl(Int(UInt(p[0] | p[1] << 8 | p[2] << 16 | UInt(p[3]) << 24))) * (1.0 / 2147483648.0));
  }
}

// Offset and length are in bytes and must fall on whole samples: for 16 bits, offset 8 and length
// 4 convert samples 4 and 5.
static void Convert(Buffer &b, Int offset, Int bytes) {
  Int bps = b.desc.bits / 8;
  Int first = offset / bps, count = bytes / bps;
  for (Int i = 0; i < count; i++) b.samples[first + i] = SampleAt(&b.bytes[(first + i) * bps], b.desc.bits);
}

// Has to run again whenever the first frame or the loop flag changes, which is why both unlock and
// play call it.
static void SetPad(Buffer &b) {
  Int c = b.desc.channels;
  for (Int k = 0; k < c; k++) b.samples[b.frames * c + k] = b.loop ? b.samples[k] : 0;
}

Mixer::~Mixer() {
  for (Buffer *b : buffers) delete b;
}

Buffer *Mixer::createBuffer(const BufferDesc &desc) {
  if (!ValidDesc(desc)) return nullptr;
  Buffer *b = new Buffer;
  b->desc = desc;
  b->blockAlign = desc.bits / 8 * desc.channels;
  b->frames = desc.bytes / b->blockAlign;
  // Silence is 0x80 in unsigned 8-bit data and 0 in the signed formats.
  b->bytes.assign(desc.bytes, desc.bits == 8 ? 0x80 : 0);
  b->samples.assign(size_t(b->frames + 1) * desc.channels, 0.0f);
  b->frequency = desc.frequency;
  // The lock is needed only from here: until it is in the list, the callback can't reach the
  // buffer.
  std::lock_guard<std::mutex> hold(mutex);
  buffers.push_back(b);
  return b;
}

Bool Mixer::query3D(Buffer *b) { return b && b->desc.is3D; }

void Mixer::releaseBuffer(Buffer *b) {
  if (!b) return;
  {
    std::lock_guard<std::mutex> hold(mutex);
    for (size_t i = 0; i < buffers.size(); i++)
      if (buffers[i] == b) {
        // The last entry fills the gap. Order in the list doesn't matter, since mixing is a sum.
        buffers[i] = buffers.back();
        buffers.pop_back();
        break;
      }
  }
  // Deleted after the mutex is released, to keep the callback's wait short; once off the list the
  // buffer is out of its reach.
  delete b;
}

Bool Mixer::lock(Buffer *b, Int offset, Int bytes, Byte *&data, Int &got) {
  data = nullptr;
  got = 0;
  std::lock_guard<std::mutex> hold(mutex);
  if (!b || b->locked || offset < 0 || offset >= b->desc.bytes) return false;
  // Compared with the room left and not as offset + bytes, which could overflow for a large
  // length.
  if (bytes < 0 || bytes > b->desc.bytes - offset) bytes = b->desc.bytes - offset;
  if (bytes == 0) return false;
  // The copy starts with the current contents, so bytes the caller leaves alone are put back
  // unchanged.
  b->staging.assign(b->bytes.begin() + offset, b->bytes.begin() + offset + bytes);
  b->stagingOffset = offset;
  b->locked = true;
  data = b->staging.data();
  got = bytes;
  return true;
}

void Mixer::unlock(Buffer *b, Byte *data, Int bytes) {
  std::lock_guard<std::mutex> hold(mutex);
  // Only the pointer handed out by lock is accepted; with any other the buffer stays locked.
  if (!b || !b->locked || data != b->staging.data()) return;
  Int n = bytes < Int(b->staging.size()) ? bytes : Int(b->staging.size());
  if (n > 0) {
    std::memcpy(&b->bytes[b->stagingOffset], data, n);
    // Whole samples only: a partial sample keeps its old value until its bytes are all put in.
    Int bps = b->desc.bits / 8, start = b->stagingOffset / bps * bps;
    // Both ends are rounded down to a sample. With 16-bit samples, 4 bytes put in at offset 3
    // cover bytes 3 to 6: samples 1 and 2 are converted, and byte 6 waits for byte 7.
    Int end = (b->stagingOffset + n) / bps * bps;
    Convert(*b, start, end - start);
    SetPad(*b);
  }
  b->locked = false;
  b->staging.clear();
}

Bool Mixer::setCursor(Buffer *b, Int byte) {
  std::lock_guard<std::mutex> hold(mutex);
  if (!b || byte < 0 || byte >= b->desc.bytes) return false;
  // Integer division moves the cursor back to the start of its frame: byte 10 with 4-byte frames
  // becomes frame 2, which getCursor reports as byte 8.
  b->pos = byte / b->blockAlign;
  return true;
}

Bool Mixer::getCursor(Buffer *b, Int &playByte) {
  std::lock_guard<std::mutex> hold(mutex);
  if (!b) return false;
  playByte = Int(b->pos) * b->blockAlign;
  return true;
}

Bool Mixer::play(Buffer *b, Bool loop) {
  std::lock_guard<std::mutex> hold(mutex);
  if (!b) return false;
  // The read position is left alone, so a stopped buffer resumes where it was; starting over takes
  // a setCursor first.
  b->playing = true;
  b->loop = loop;
  SetPad(*b);
  return true;
}

void Mixer::stop(Buffer *b) {
  std::lock_guard<std::mutex> hold(mutex);
  if (b) b->playing = false;
}

Bool Mixer::playing(Buffer *b) {
  std::lock_guard<std::mutex> hold(mutex);
  return b && b->playing;
}

void Mixer::setVolume(Buffer *b, Int hundredths) {
  std::lock_guard<std::mutex> hold(mutex);
  if (b) b->volume = hundredths < VOLUME_MIN ? VOLUME_MIN : (hundredths > 0 ? 0 : hundredths);
}

void Mixer::setFrequency(Buffer *b, Int hz) {
  std::lock_guard<std::mutex> hold(mutex);
  if (b) b->frequency = hz < FREQUENCY_MIN ? FREQUENCY_MIN : (hz > FREQUENCY_MAX ? FREQUENCY_MAX : hz);
}

// --- 3D values ---

void Mixer::setPosition(Buffer *b, const Vec &pos) {
  std::lock_guard<std::mutex> hold(mutex);
  if (b && b->desc.is3D) b->deferred.pos = pos;
}

Bool Mixer::getPosition(Buffer *b, Vec &pos) {
  std::lock_guard<std::mutex> hold(mutex);
  if (!b || !b->desc.is3D) return false;
  // Reads the deferred copy, so a caller gets back what it set even before commit.
  pos = b->deferred.pos;
  return true;
}

void Mixer::setVelocity(Buffer *b, const Vec &vel) {
  std::lock_guard<std::mutex> hold(mutex);
  if (b && b->desc.is3D) b->deferred.vel = vel;
}

void Mixer::setMinDistance(Buffer *b, Flt distance) {
  std::lock_guard<std::mutex> hold(mutex);
  if (b && b->desc.is3D) b->deferred.minDistance = distance;
}

Bool Mixer::getMinDistance(Buffer *b, Flt &distance) {
  std::lock_guard<std::mutex> hold(mutex);
  if (!b || !b->desc.is3D) return false;
  distance = b->deferred.minDistance;
  return true;
}

void Mixer::listenerPosition(const Vec &pos) {
  std::lock_guard<std::mutex> hold(mutex);
  listenerDeferred.pos = pos;
}

void Mixer::listenerVelocity(const Vec &vel) {
  std::lock_guard<std::mutex> hold(mutex);
  listenerDeferred.vel = vel;
}

void Mixer::listenerOrientation(const Vec &forward, const Vec &up) {
  std::lock_guard<std::mutex> hold(mutex);
  listenerDeferred.forward = forward;
  listenerDeferred.up = up;
}

void Mixer::commit() {
  std::lock_guard<std::mutex> hold(mutex);
  listener = listenerDeferred;
  // Listener and buffers change under one lock, so a callback mixes with either all the old values
  // or all the new ones.
  for (Buffer *b : buffers) b->live = b->deferred;
}

void Mixer::setActive(Bool on) {
  std::lock_guard<std::mutex> hold(mutex);
  active = on;
}

// --- mixing ---

constexpr Flt SPEED_OF_SOUND = 343;

// Advances a buffer that is not heard.
static void Skip(Buffer &b, Dbl step, Int frames) {
  // Time goes on for unheard buffers: a loop is at the right place when it becomes audible again,
  // and a one-shot sound still ends. A step of 0.5 over 1,024 frames moves it by 512.
  b.pos += step * frames;
  if (b.pos >= b.frames) {
    if (b.loop) b.pos = std::fmod(b.pos, Dbl(b.frames));
    else {
      b.pos = 0;
      b.playing = false;
    }
  }
}

template <Int CHANNELS>
static void MixBuffer(Buffer &b, Flt *out, Int frames, Dbl step, Flt left, Flt right) {
  const Flt *s = b.samples.data();
  const Dbl end = b.frames;
  Dbl pos = b.pos;
  for (Int k = 0; k < frames; k++) {
    // The index is at most frames - 1, so the next frame read for the interpolation is at most the
    // extra one set by SetPad. Position 2.25 gives three quarters of frame 2 and one quarter of
    // frame 3.
    Int i = Int(pos);
    Flt f = Flt(pos - i);
    const Flt *p = s + i * CHANNELS;
    if (CHANNELS == 1) {
      Flt v = p[0] + (p[1] - p[0]) * f;
      out[2 * k] += v * left;
      out[2 * k + 1] += v * right;
    } else {
      out[2 * k] += (p[0] + (p[2] - p[0]) * f) * left;
      out[2 * k + 1] += (p[1] + (p[3] - p[1]) * f) * right;
    }
    pos += step;
    if (pos >= end) {
      if (b.loop) {
        pos -= end;
        // One subtraction is enough unless a step is longer than the whole buffer: in a loop of 1
        // frame, 2.5 becomes 1.5 and then 0.5.
        if (pos >= end) pos = std::fmod(pos, end);
      } else {
        pos = 0;
        b.playing = false;
        break;
      }
    }
  }
  b.pos = pos;
}

void Mixer::mixLocked(Flt *out, Int frames) {
  scratch.assign(size_t(frames) * 2, 0.0f);
  // The order of the operands matters: swapped, the axis would point left and the two channels
  // would trade places.
  Vec right = Cross(listener.up, listener.forward);
  right.normalize();
  for (Buffer *bp : buffers) {
    Buffer &b = *bp;
    if (!b.playing) continue;
    // Volume is in hundredths of a decibel, hence the 2000: -600 gives about 0.5. The minimum is
    // made exactly 0, so that the buffer takes the cheaper Skip path.
    Flt gain = b.volume <= VOLUME_MIN ? 0 : Flt(std::pow(10.0, b.volume / 2000.0));
    Flt left = gain, rightGain = gain;
    Dbl doppler = 1;
    if (b.desc.is3D) {
      Vec toSource = b.live.pos - listener.pos;
      Flt distance = toSource.length();
      Flt range = b.live.minDistance > 0 ? b.live.minDistance : 0;
      Flt far = Max(distance, range);
      // Full gain up to the minimum distance, then falling with the inverse of the distance: with
      // a minimum of 2, a source at 8 gets a quarter.
      if (far > 0) gain *= range / far;
      Flt p = 0;
      if (distance > 0) {
        Vec dir = toSource / distance;
        p = Clamp(Dot(dir, right), -1.0f, 1.0f);
        Vec u = -dir; // from the source to the listener
        // A source approaching a resting listener at 34.3 gives 343 / 308.7, so it plays about
        // 1.11 times as fast.
        Dbl d = (SPEED_OF_SOUND - Dot(listener.vel, u)) / (SPEED_OF_SOUND - Dot(b.live.vel, u));
        doppler = d >= 0.5 && d <= 2 ? d : (d > 2 ? 2 : 0.5); // NaN and negatives end at 0.5
      }
      // Only the far side is turned down: p = 0.5 halves the left channel and leaves the right at
      // full gain.
      left = gain * (p > 0 ? 1 - p : 1);
      rightGain = gain * (p < 0 ? 1 + p : 1);
    }
    // Source frames per output frame: a 22,050 Hz buffer without Doppler shift advances by 0.5.
    Dbl step = b.frequency * doppler / OUTPUT_RATE;
    if ((!active && !b.desc.globalFocus) || (left == 0 && rightGain == 0)) {
      Skip(b, step, frames);
      continue;
    }
    if (b.desc.channels == 1) MixBuffer<1>(b, scratch.data(), frames, step, left, rightGain);
    else MixBuffer<2>(b, scratch.data(), frames, step, left, rightGain);
  }
  for (Int i = 0; i < frames * 2; i++) {
    Flt v = scratch[i];
    // Limited after all buffers are added, since a sum of loud buffers can leave -1..1.
    out[i] = v > 1 ? 1 : (v < -1 ? -1 : v);
  }
}

void Mixer::mix(Flt *out, Int frames) {
  if (frames <= 0) return;
  std::lock_guard<std::mutex> hold(mutex);
  mixLocked(out, frames);
}

// --- output and capture ---

void Mixer::callback(void *self, unsigned char *stream, int bytes) {
  Mixer &m = *static_cast<Mixer *>(self);
  Int frames = bytes / Int(sizeof(Flt) * OUTPUT_CHANNELS);
  Flt *out = reinterpret_cast<Flt *>(stream);
  // Takes the mutex itself and calls mixLocked, because mix would lock the same non-recursive
  // mutex again. The capture is extended under the same lock.
  std::lock_guard<std::mutex> hold(m.mutex);
  m.mixLocked(out, frames);
  // With captureMax at 0 there is no room, so nothing is recorded until startCapture sets a limit.
  Int room = m.captureMax - Int(m.capture.size() / 2);
  if (room > 0) m.capture.insert(m.capture.end(), out, out + 2 * (frames < room ? frames : room));
}

void Mixer::startCapture(Int maxFrames) {
  std::lock_guard<std::mutex> hold(mutex);
  capture.clear();
  captureMax = maxFrames;
}

std::vector<Flt> Mixer::takeCapture() {
  std::lock_guard<std::mutex> hold(mutex);
  captureMax = 0;
  std::vector<Flt> out;
  out.swap(capture);
  return out;
}

Int Mixer::capturedFrames() {
  std::lock_guard<std::mutex> hold(mutex);
  return Int(capture.size() / 2);
}

// The drivers tried when SDL_AUDIODRIVER names none, each only where it can answer without
// printing to the terminal: the sound servers' client libraries complain when the user's runtime
// folder is missing, and ALSA's library prints its failed lookups when there is no sound card.
static std::vector<const char *> QuietDrivers() {
  // The order of the list is the order in which openOutput tries the drivers.
  std::vector<const char *> drivers;
  struct stat st;
  const char *runtime = std::getenv("XDG_RUNTIME_DIR"), *pulse = std::getenv("PULSE_SERVER");
  const bool runtimeFolder = runtime && runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode);
  if (runtimeFolder) drivers.push_back("pipewire");
  if (runtimeFolder || (pulse && *pulse)) drivers.push_back("pulseaudio");
  bool card = false;
  if (FILE *f = std::fopen("/proc/asound/cards", "r")) {
    char line[256];
    card = std::fgets(line, sizeof(line), f) && std::strstr(line, "no soundcards") == nullptr;
    std::fclose(f);
  }
  if (card) drivers.push_back("alsa");
  return drivers;
}

Bool Mixer::openOutput(std::string &error) {
  const char *asked = std::getenv("SDL_AUDIODRIVER");
  // With a driver named by the user, SDL reads the variable itself, and a failure is reported
  // without trying others.
  if (asked && *asked) return openOn(nullptr, error);
  for (const char *driver : QuietDrivers())
    if (openOn(driver, error)) return true;
  error = "no sound device";
  return false;
}

Bool Mixer::openOn(const char *driver, std::string &error) {
  if (driver) SDL_SetHint(SDL_HINT_AUDIODRIVER, driver);
  const Bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  // The hint is needed only while the subsystem starts; it is reset on failure too, so it can't
  // affect the next attempt.
  if (driver) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  if (!started) {
    error = SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = OUTPUT_RATE;
  want.format = AUDIO_F32SYS;
  want.channels = OUTPUT_CHANNELS;
  want.samples = CALLBACK_FRAMES;
  want.callback = callback;
  want.userdata = this;
  // No changes allowed: SDL converts our format to the device's.
  outputDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!outputDevice) {
    error = SDL_GetError();
    // Balances the successful start above, so the next driver begins from a stopped subsystem.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  // SDL opens devices paused; callbacks start here.
  SDL_PauseAudioDevice(outputDevice, 0);
  return true;
}

void Mixer::release() {
  if (outputDevice) {
    // Must come before the delete, since the callback uses this object, and must not be done
    // holding the mutex, which a running callback may be waiting for.
    SDL_CloseAudioDevice(outputDevice); // waits for a running callback
    outputDevice = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  delete this;
}

Device *CreateDevice(std::string &error) {
  Mixer *m = new Mixer;
  if (!m->openOutput(error)) {
    // A plain delete is enough here: openOn leaves neither a device nor a started subsystem behind
    // when it fails.
    delete m;
    return nullptr;
  }
  return m;
}

} // namespace Audio
} // namespace KV
