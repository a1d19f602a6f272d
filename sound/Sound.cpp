// Sounds: device life cycle, channel creation, filling and refilling, fades, the Sound handle,
// fire-and-forget sounds, saving and loading, the sound thread.
#include "sound/Sound.h"
#include "sound/Music.h"
#include "sound/SoundVolume.h"
#include "math/Scalar.h"
#include "misc/App.h"
#include "misc/Clock.h"
#include "misc/EngineLocks.h"
#include "misc/File.h"
#include "misc/System.h"
#include "port/audio/Audio.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace KV {

// Streams sounds through looping device buffers of two halves. A Sound handle points to a channel
// owned by SoundChannels, and play() enters that channel in PlayingChannels, the list the sound
// thread walks. Each pass steps the fades and refills the half that is not being heard; once the
// data ends, a countdown lets the rest play out before the channel is finished. SoundLock guards
// all of it and is taken again by nested calls. Handles touch their channel only while
// SoundCreated is true.
LinkedListOf<SoundChannel> SoundChannels;
LinkedListOf<SoundChannel *> PlayingChannels;
Thread SoundThread;

// --- device life cycle ---

Bool CreateSound(Audio::Device *device, Bool startThread) {
  SoundLockScope hold;
  // The device is taken over only past this check; DeleteSound releases it.
  if (SoundCreated || !device) return false;
  SoundDevice = device;
  SoundListener.create();
  SoundListener.orient(Vec(0, 0, 1), Vec(0, 1, 0));
  device->setActive(App.active);
  SetOggCallbacks();
  SeedMusicShuffle();
  // The lock is still held, so the thread's first pass waits until SoundCreated is set.
  if (startThread) StartSoundThread();
  SoundCreated = true;
  return true;
}

Bool CreateSound() {
  std::string error;
  Audio::Device *device = Audio::CreateDevice(error);
  if (!device) {
    // Said once: the program then runs silent, and later attempts would repeat it.
    static Bool told = false;
    if (!told) std::fprintf(stderr, "no sound device; running silent\n");
    told = true;
    return false;
  }
  return CreateSound(device, true);
}

void DeleteSound() {
  // Cleared first, so handles stop using their channels. StopSoundThread destroys those, and the
  // players' del() calls afterwards merely forget their pointers.
  SoundCreated = false;
  // Runs before this function takes the lock, which a pass still under way needs.
  StopSoundThread();
  StopMusicPlayers();
  SoundLockScope hold;
  SoundDeviceListener = nullptr;
  if (SoundDevice) SoundDevice->release();
  SoundDevice = nullptr;
}

void SoundWindowActive(Bool active) {
  SoundLockScope hold;
  if (SoundDevice) SoundDevice->setActive(active);
}

// --- channels ---

SoundChannel::~SoundChannel() {
  // Takes the channel out of PlayingChannels, so the thread is not left with a dangling pointer.
  stop();
  buffer.del();
  stream.del();
}

static void Unplay(SoundChannel &c) {
  if (c.playingNode) PlayingChannels.remove(c.playingNode);
  c.playingNode = nullptr;
}

void SoundChannel::stop() {
  SoundLockScope hold;
  Unplay(*this);
  buffer.stop();
  readPos = dataStart;
  // 255 means neither half is filled; rawPos() then goes by readPos alone.
  half = 255;
  endCountdown = 0; // a restart streams its data again
}

// Leaves autoDelete as it is: create() resets first and still needs it to decide how to fail.
void SoundChannel::reset() {
  SoundLockScope hold;
  Unplay(*this);
  buffer.stop();
  buffer.del();
  stream.del();
  loop = false;
  half = endCountdown = group = fadeMode = 0;
  dataStart = dataEnd = readPos = 0;
  volume = speed = fadeVolume = fadeStep = 0;
}

void SoundChannel::finish() {
  SoundLockScope hold;
  // A fire-and-forget channel destroys itself here, so callers must not touch it afterwards. One
  // with a handle is only emptied, because the handle still points to it.
  if (autoDelete) {
    autoDelete = false;
    SoundChannels.removeElm(this); // destroys it
  } else {
    reset();
  }
}

Bool SoundChannel::create(const Str &name, Bool is3D, Int newGroup) {
  SoundLockScope hold;
  Bool ok = false;
  // Groups index the volumes: any other fails.
  if (name.length() && newGroup >= 0 && newGroup <= 3) {
    reset();
    volume = speed = fadeVolume = 1;
    group = Byte(newGroup);
    fadeMode = SOUND_FADE_NONE;
    half = 255;
    if (stream.open(name)) {
      const SoundFormat &f = stream.format;
      // Worked out as Long and refused beyond the Int range. 16-bit stereo at 44100 Hz takes 4 *
      // 44100 = 176400 bytes for each 1000 ms.
      Long bytes = Long(f.blockAlign) * f.frequency * SOUND_BUFFER_MS / 1000;
      if (bytes > 0 && bytes <= 0x7FFFFFFF && buffer.create(f.frequency, f.bits, f.channels, Int(bytes), is3D)) {
        readPos = dataStart = 0;
        dataEnd = f.size;
        ok = true;
      }
    }
  }
  if (!ok) {
    // After a false result a channel with autoDelete no longer exists.
    if (autoDelete) finish();
    else reset();
  }
  return ok;
}

void SoundChannel::applyVolume() {
  SoundLockScope hold;
  // The factors multiply: volume 0.5, group 0.8, fade 0.5 and global 1 give 0.2.
  buffer.volume(Sat(volume) * SoundVolume.group(group) * fadeVolume * SoundVolume.global);
}

void SoundChannel::applySpeed() {
  SoundLockScope hold;
  Flt s = Max(speed, 0.0f);
  // Music and ambient keep their pitch when the game clock slows down or speeds up.
  if (group != 1 && group != 2) s *= Clock.speed;
  buffer.speed(Clamp(s, 0.01f, 2.0f));
}

void SoundChannel::fill(Byte *data, Int length) {
  // Empty data starts the countdown at once, so only silence is written.
  if (dataStart >= dataEnd && !endCountdown) endCountdown = 2;
  // 8-bit samples are unsigned with their middle at 0x80; wider ones rest at 0.
  const Byte silence = buffer.bits == 8 ? 0x80 : 0;
  while (length > 0) {
    // A looping sound is brought back into its data before each piece, so passing the end does not
    // start the countdown.
    if (loop && (readPos < dataStart || readPos >= dataEnd)) readPos = WrapInRange(readPos, dataStart, dataEnd - 1);
    Int n;
    if (readPos < dataStart) {
      // A position before the data gives silence up to its start.
      n = endCountdown ? length : Min(length, dataStart - readPos);
      std::memset(data, silence, n);
    } else if (readPos < dataEnd) {
      if (endCountdown) {
        n = length;
        std::memset(data, silence, n);
      } else {
        n = stream.read(data, readPos, Min(length, dataEnd - readPos));
        if (n <= 0) {
          endCountdown = 2; // a failed read ends the sound: the rest is silence
          continue;
        }
      }
    } else {
      // With 1000 bytes wanted at 9700 of 10000, the first round reads 300 and this one writes 700
      // of silence and sets the countdown.
      if (!endCountdown) endCountdown = 2;
      n = length;
      std::memset(data, silence, n);
    }
    // Moves on through silence too, because rawPos() works back from the end of what was filled.
    readPos += n;
    data += n;
    length -= n;
  }
  if (loop && (readPos < dataStart || readPos >= dataEnd)) readPos = WrapInRange(readPos, dataStart, dataEnd - 1);
}

Bool SoundChannel::fillHalf(Int h) {
  Int d = buffer.size / 2;
  if (!buffer.lock(h == 1 ? d : 0, d)) return false;
  fill(buffer.lockedData, buffer.lockedSize);
  half = Byte(h);
  buffer.unlock();
  return true;
}

Bool SoundChannel::refill() {
  SoundLockScope hold;
  Bool finished = false;
  // A fill that meets the end sets 2. The next refill lowers it to 1 and fills the other half with
  // silence; the one after finishes the channel. The half with the last data is thus heard in
  // full.
  if (endCountdown > 0) finished = endCountdown-- == 1;
  // Until the countdown ends the other half is filled too: with silence once the data ended.
  if (!finished) finished = !fillHalf(half == 0 ? 1 : 0);
  if (finished) finish();
  return !finished;
}

Bool SoundChannel::play() {
  SoundLockScope hold;
  if (!buffer.created()) return false;
  // Playing again starts from the beginning, as stop() rewinds; a position set beforehand counts
  // only for a channel not in the playing list.
  if (playingNode) stop();
  if (!fillHalf(0)) {
    if (autoDelete) finish(); // nothing else would ever remove it
    return false;
  }
  applyVolume();
  applySpeed();
  buffer.play(true); // always looping: the fills decide what plays
  // Fills the second half before the cursor gets there. On failure refill() has already finished
  // the channel, which may be gone.
  if (!refill()) return false;
  playingNode = PlayingChannels.addNode();
  LinkedListOf<SoundChannel *>::elm(playingNode) = this;
  return true;
}

Bool SoundChannel::updateFade() {
  SoundLockScope hold;
  if (fadeMode == SOUND_FADE_NONE) return true;
  // One step a pass: a 0.5 second fade moves by 53 / 500 = 0.106 and gets from 0 to 1 on the
  // tenth.
  fadeVolume += fadeStep;
  if (fadeMode == SOUND_FADE_IN && fadeVolume >= 1) {
    fadeVolume = 1;
    fadeMode = SOUND_FADE_NONE;
  } else if (fadeMode == SOUND_FADE_OUT && fadeVolume <= 0) {
    fadeVolume = 0;
    fadeMode = SOUND_FADE_NONE;
    // The channel may be destroyed here; false tells the thread to leave it alone.
    finish();
    return false;
  }
  applyVolume();
  return true;
}

Int SoundChannel::rawPos() {
  SoundLockScope hold;
  Int r;
  if (half == 255) {
    r = readPos - dataStart;
  } else {
    Int c = buffer.getRawPos(), d = buffer.size / 2;
    // readPos matches the end of the half filled last, and the cursor is counted back from there.
    // With d 1000, half 0, readPos 3000 and dataStart 0, cursor 200 gives 1200 + 1000 = 2200,
    // while cursor 1700 is still in the older half and gives 2700 - 1000 = 1700.
    Int e = readPos + c - 2 * d - dataStart;
    r = half == 1 ? e : (c < d ? e + d : e - d);
  }
  // readPos may have wrapped while the cursor has not, which makes the difference negative.
  if (loop) r = dataEnd > dataStart ? Mod(r, dataEnd - dataStart) : 0;
  return r;
}

// --- Sound ---

// Every handle operation: the channel, or null while there is no device or no channel.
static SoundChannel *Live(Sound &s) { return SoundCreated ? s.channel : nullptr; }

void Sound::create(const Str &name, Bool is3D, Int group) {
  SoundLockScope hold;
  if (!SoundCreated) {
    del();
    return;
  }
  // A handle keeps its channel for later sounds; create() empties it first.
  if (!channel) channel = &SoundChannels.add();
  channel->create(name, is3D, group);
}

void Sound::create3D(const Str &name, const Vec &p, Flt r, Bool looping, Flt v, Int group) {
  SoundLockScope hold;
  create(name, true, group);
  pos(p);
  range(r);
  if (SoundChannel *c = Live(*this)) c->loop = looping;
  volume(v);
}

Bool Sound::play() {
  SoundLockScope hold;
  SoundChannel *c = Live(*this);
  return c && c->play();
}

void Sound::stop() {
  SoundLockScope hold;
  if (SoundChannel *c = Live(*this)) c->stop();
}

void Sound::del() {
  SoundLockScope hold;
  // Once the device is gone the pointer is stale, so it is only dropped.
  if (SoundCreated && channel) SoundChannels.removeElm(channel);
  channel = nullptr;
}

Bool Sound::playing() {
  SoundLockScope hold;
  SoundChannel *c = Live(*this);
  return c && c->buffer.playing();
}

static Int BytesPerSecond(SoundChannel &c) { return Int(c.stream.format.blockAlign) * c.stream.format.frequency; }

Flt Sound::length() {
  SoundLockScope hold;
  SoundChannel *c = Live(*this);
  // 0 without a channel or a format, which also keeps the division from running.
  Int bps = c ? BytesPerSecond(*c) : 0;
  return bps ? Flt(Dbl(c->dataEnd - c->dataStart) / bps) : 0;
}

Int Sound::rawPos() {
  SoundLockScope hold;
  SoundChannel *c = Live(*this);
  return c ? c->rawPos() : 0;
}

Flt Sound::time() {
  SoundLockScope hold;
  SoundChannel *c = Live(*this);
  Int bps = c ? BytesPerSecond(*c) : 0;
  return bps ? Flt(Dbl(c->rawPos()) / bps) : 0;
}

void Sound::setRawPos(Int bytes) {
  SoundLockScope hold;
  SoundChannel *c = Live(*this);
  Int align = c ? c->stream.format.blockAlign : 0;
  // Rounds to whole sample blocks: 10 bytes with blocks of 4 become 8. What is already in the
  // buffer is still heard first.
  if (align) c->readPos = align * (bytes / align) + c->dataStart;
}

void Sound::setFraction(Flt f) {
  SoundLockScope hold;
  SoundChannel *c = Live(*this);
  Int align = c ? c->stream.format.blockAlign : 0;
  if (!align) return;
  Int x = Round(Flt(c->dataEnd - c->dataStart) * f);
  c->readPos = c->dataStart + align * (x / align);
}

void Sound::volume(Flt v) {
  SoundLockScope hold;
  if (SoundChannel *c = Live(*this)) {
    c->volume = Sat(v);
    c->applyVolume();
  }
}

void Sound::range(Flt r) {
  SoundLockScope hold;
  if (SoundChannel *c = Live(*this)) c->buffer.range(r);
}

void Sound::pos(const Vec &p) {
  SoundLockScope hold;
  if (SoundChannel *c = Live(*this)) c->buffer.pos(p);
}

void Sound::velocity(const Vec &v) {
  SoundLockScope hold;
  if (SoundChannel *c = Live(*this)) c->buffer.velocity(v);
}

// Fades assume one thread pass every 53 ms.
static Flt FadeStep(Flt seconds) { return SOUND_THREAD_PERIOD_MS / (seconds * 1000); }

void Sound::fadeInFrom(Flt seconds) {
  SoundLockScope hold;
  SoundChannel *c = Live(*this);
  if (!c) return;
  // Shorter times, zero included, skip the division in FadeStep and take effect at once.
  if (seconds >= 0.0002f) {
    c->fadeStep = FadeStep(seconds);
    c->fadeMode = SOUND_FADE_IN;
    c->fadeVolume = 0;
  } else {
    c->fadeMode = SOUND_FADE_NONE;
    c->fadeStep = 0;
    c->fadeVolume = 1;
  }
  c->applyVolume();
}

void Sound::fadeIn(Flt seconds) {
  SoundLockScope hold;
  SoundChannel *c = Live(*this);
  if (!c) return;
  if (seconds >= 0.0002f) {
    // fadeVolume is kept, so a sound caught while fading out rises from where it is.
    c->fadeMode = SOUND_FADE_IN;
    c->fadeStep = FadeStep(seconds);
  } else {
    fadeInFrom(seconds);
  }
}

void Sound::fadeOut(Flt seconds) {
  SoundLockScope hold;
  SoundChannel *c = Live(*this);
  if (!c) return;
  c->fadeMode = SOUND_FADE_OUT;
  if (seconds >= 0.0002f) {
    c->fadeStep = -FadeStep(seconds);
  } else {
    c->fadeStep = 0;
    c->fadeVolume = 0;
    c->applyVolume(); // silent now; the next pass stops it
  }
}

// --- saving ---

namespace {
// The saved record of a sound: 41 bytes, little-endian, unpadded.
struct SavedSound {
  Byte is3D, loop, playing, group, fadeMode;
  Int rawPos;
  Flt volume, speed, range, fadeVolume, fadeStep;
  Vec pos;
};
// 5 single bytes, 4 for rawPos and 8 floats of 4, pos counting as three: 5 + 4 + 32 = 41. The
// struct itself may be padded, so fields are copied one by one.
constexpr Int SAVED_SOUND_BYTES = 41;

void Put(Byte *&p, CPtr v, Int n) {
  std::memcpy(p, v, n);
  p += n;
}
void Get(const Byte *&p, Ptr v, Int n) {
  std::memcpy(v, p, n);
  p += n;
}
} // namespace

void Sound::save(File &f) {
  SoundLockScope hold;
  SoundChannel *c = Live(*this);
  if (!c || !c->buffer.created()) {
    // A lone 0 stands for no sound; load() then deletes the handle's channel.
    f.putByte(0);
    return;
  }
  f.putByte(1);
  f.putVarUInt(0);
  SavedSound s;
  s.is3D = c->buffer.is3D();
  s.loop = c->loop;
  s.playing = c->buffer.playing();
  s.group = c->group;
  s.fadeMode = c->fadeMode;
  s.rawPos = c->rawPos();
  s.volume = c->volume;
  s.speed = c->speed;
  s.range = s.is3D ? c->buffer.getRange() : 0;
  s.fadeVolume = c->fadeVolume;
  s.fadeStep = c->fadeStep;
  s.pos = s.is3D ? c->buffer.getPos() : Vec(0, 0, 0);
  Byte bytes[SAVED_SOUND_BYTES], *p = bytes;
  // This order is the format: load() reads the fields back in the same one.
  for (const Byte *b : {&s.is3D, &s.loop, &s.playing, &s.group, &s.fadeMode}) Put(p, b, 1);
  Put(p, &s.rawPos, 4);
  for (const Flt *v : {&s.volume, &s.speed, &s.range, &s.fadeVolume, &s.fadeStep, &s.pos.x, &s.pos.y, &s.pos.z})
    Put(p, v, 4);
  f.put(bytes, SAVED_SOUND_BYTES);
  f.putStr(c->stream.name);
}

Bool Sound::load(File &f) {
  SoundLockScope hold;
  Byte has = 0;
  if (!f.get(&has, 1)) return false;
  if (!has) {
    del();
    return true;
  }
  if (!SoundCreated) return false;
  if (!channel) channel = &SoundChannels.add();
  SoundChannel &c = *channel;
  UInt version;
  Byte bytes[SAVED_SOUND_BYTES];
  Str name;
  if (!f.getVarUInt(version) || version != 0 || !f.get(bytes, SAVED_SOUND_BYTES) || !f.getStr(name)) {
    c.finish();
    return false;
  }
  SavedSound s;
  const Byte *p = bytes;
  for (Byte *b : {&s.is3D, &s.loop, &s.playing, &s.group, &s.fadeMode}) Get(p, b, 1);
  Get(p, &s.rawPos, 4);
  for (Flt *v : {&s.volume, &s.speed, &s.range, &s.fadeVolume, &s.fadeStep, &s.pos.x, &s.pos.y, &s.pos.z}) Get(p, v, 4);
  // A group outside 0 to 3 fails here as well.
  if (!c.create(name, s.is3D != 0, s.group)) return false; // create has finished the channel
  c.loop = s.loop != 0;
  Int align = c.stream.format.blockAlign;
  if (align) c.readPos = align * (s.rawPos / align) + c.dataStart;
  // An unknown mode from the file becomes no fade.
  c.fadeMode = s.fadeMode <= SOUND_FADE_OUT ? s.fadeMode : Byte(SOUND_FADE_NONE);
  c.fadeStep = s.fadeStep;
  c.fadeVolume = s.fadeVolume;
  c.volume = Sat(s.volume);
  c.applyVolume();
  c.speed = s.speed;
  c.applySpeed();
  c.buffer.range(s.range);
  c.buffer.pos(s.pos);
  // Comes last, because play() fills the buffer from the restored position and applies the
  // restored volume and speed.
  if (s.playing) c.play();
  return true;
}

// --- fire and forget ---

static void PlayNew(const Str &name, Bool is3D, const Vec &pos, Flt range, Flt volume, Int group) {
  SoundLockScope hold;
  if (!SoundCreated || !name.length()) return;
  SoundChannel &c = SoundChannels.add();
  // Set before create(), so that a failure removes the channel; no handle could do it.
  c.autoDelete = true;
  if (!c.create(name, is3D, group)) return; // destroyed
  if (is3D) {
    c.buffer.pos(pos);
    c.buffer.range(range);
  }
  c.volume = Sat(volume);
  c.applyVolume();
  c.play();
}

void PlaySound(const Str &name, Flt volume, Int group) { PlayNew(name, false, Vec(0, 0, 0), 0, volume, group); }

void PlaySound3D(const Str &name, const Vec &pos, Flt range, Flt volume, Int group) {
  PlayNew(name, true, pos, range, volume, group);
}

// --- volumes ---

SoundVolumeClass SoundVolume;

Flt SoundVolumeClass::group(Int g) const {
  switch (g) {
    case 0: return sfx;
    case 1: return music;
    case 2: return ambient;
    case 3: return voice;
    default: return 0;
  }
}

void SoundVolumeSetting::operator()(Flt v) {
  v = Sat(v);
  // Changes within EPS are dropped, which spares a walk over the playing sounds.
  if (Abs(v - get()) <= EPS) return;
  *this = v;
  ApplySoundVolumes();
}

void ApplySoundVolumes() {
  SoundLockScope hold;
  if (!SoundCreated) return;
  // Sounds not playing need no update: play() applies the volumes itself.
  for (LinkedListNode *n = PlayingChannels.first; n; n = n->next) {
    SoundChannel &c = *LinkedListOf<SoundChannel *>::elm(n);
    c.volume = Sat(c.volume);
    c.applyVolume();
  }
}

// --- the sound thread ---

Bool SoundThreadFunc(Thread &) {
  SoundLockScope hold;
  SoundListener.commit();
  // The previous node is read first, since a finished channel unlinks its own.
  for (LinkedListNode *n = PlayingChannels.last, *prev; n; n = prev) {
    prev = n->prev; // handling may remove this node
    SoundChannel &c = *LinkedListOf<SoundChannel *>::elm(n);
    if (!c.updateFade()) continue;
    Int cursor = c.buffer.getRawPos();
    // Refills when the cursor is in the half filled last, as the other has then been heard. With
    // size 2000 and half 1, that is from cursor 1000 on.
    if ((cursor >= c.buffer.size / 2) == (c.half == 1)) c.refill();
  }
  UpdateMusicPlayers();
  return true;
}

void StartSoundThread() {
  PlayingChannels.ctor = nullptr;
  PlayingChannels.dtor = nullptr;
  SoundThread.create(SoundThreadFunc, 2, SOUND_THREAD_PERIOD_MS, 2);
}

void StopSoundThread() {
  SoundThread.del(-1);
  SoundLockScope hold;
  // Channels go first: their destructors still remove their nodes from PlayingChannels.
  SoundChannels.del();
  PlayingChannels.del();
}

} // namespace KV
