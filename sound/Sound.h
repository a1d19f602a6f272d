// Sounds: the device's life cycle, channels streaming a file into a buffer of 0.32 s in two halves,
// the Sound handle, fire-and-forget sounds and the sound thread.
// Locks: SoundLock (recursive) guards every channel field, SoundChannels, PlayingChannels and every
// device call; the sound thread holds it for a whole pass. The device's own mixer lock is taken
// inside it, never around it.
#pragma once
#include "misc/LinkedList.h"
#include "misc/Str.h"
#include "misc/Thread.h"
#include "misc/Types.h"
#include "math/Vec.h"
#include "sound/SoundBuffer.h"
#include "sound/SoundStream.h"

namespace KV {

class File;

// --- device life cycle ---

// Opens the default output, sets the listener up and starts the sound thread; false when there is
// no device (the program then runs silent: every sound call does nothing).
Bool CreateSound();
// The same on a given device (tests); the thread may stay unstarted, the test then runs the passes.
Bool CreateSound(Audio::Device *device, Bool startThread);
// Stops the thread (destroying every channel) and the music players, then releases the device.
void DeleteSound();
// The window's focus: sounds without global focus are silent while it is inactive.
void SoundWindowActive(Bool active);

// --- channels ---

constexpr Int SOUND_BUFFER_MS = 320; // the buffer's length; each half is refilled at once
constexpr Int SOUND_THREAD_PERIOD_MS = 53;

enum SoundFadeMode : Byte { SOUND_FADE_NONE = 0, SOUND_FADE_IN = 1, SOUND_FADE_OUT = 2 };

struct SoundChannel {
  Bool loop = false;
  Bool autoDelete = false; // fire and forget: destroyed when it stops
  Byte half = 255;         // the half filled last; 255 before the first fill
  Byte endCountdown = 0;   // 2 once the end of the data (or a failed read) was met
  Byte group = 0;
  Byte fadeMode = SOUND_FADE_NONE;
  Int dataStart = 0, dataEnd = 0, readPos = 0;
  Flt volume = 0, speed = 0, fadeVolume = 0, fadeStep = 0;
  SoundStream stream;
  SoundBuffer buffer;
  LinkedListNode *playingNode = nullptr; // in PlayingChannels while playing

  SoundChannel() = default;
  ~SoundChannel();
  SoundChannel(const SoundChannel &) = delete;
  SoundChannel &operator=(const SoundChannel &) = delete;

  Bool create(const Str &name, Bool is3D, Int group); // a failed autoDelete channel is destroyed
  Bool play();
  void stop();   // out of PlayingChannels, rewound; stream and buffer stay
  void reset();  // nothing open; autoDelete kept
  void finish(); // the end of a sound: an autoDelete channel is destroyed, any other reset
  void fill(Byte *data, Int length);
  Bool fillHalf(Int h);
  Bool refill(); // false: the channel ended and was finished
  Bool updateFade(); // false: a fade-out ended and the channel was finished
  void applyVolume();
  void applySpeed();
  Int rawPos(); // the heard position in bytes from dataStart
};

// Owns every channel.
extern LinkedListOf<SoundChannel> SoundChannels;
// One node per channel whose buffer runs, holding the channel's address.
extern LinkedListOf<SoundChannel *> PlayingChannels;
extern Thread SoundThread;

// --- Sound ---

struct Sound {
  SoundChannel *channel = nullptr;

  Sound() = default;
  ~Sound() { del(); }
  Sound(const Sound &) = delete;
  Sound &operator=(const Sound &) = delete;

  void create(const Str &name, Bool is3D, Int group);
  // A 3D sound at pos, not yet playing: the caller calls play.
  void create3D(const Str &name, const Vec &pos, Flt range, Bool loop, Flt volume, Int group);
  Bool play(); // from the beginning, also when playing
  void stop();
  void del();
  Bool playing();
  Flt length(); // seconds
  Int rawPos(); // heard position, bytes from the start of the data
  Flt time();   // heard position in seconds
  void setRawPos(Int bytes); // from the next fill on
  void setFraction(Flt f);
  void volume(Flt v);
  void range(Flt r);
  void pos(const Vec &p);
  void velocity(const Vec &v);
  void fadeInFrom(Flt seconds); // from silence
  void fadeIn(Flt seconds);     // from the present fade volume
  void fadeOut(Flt seconds);
  void save(File &f);
  Bool load(File &f);
};

// Fire and forget, in a volume group.
void PlaySound(const Str &name, Flt volume, Int group);
void PlaySound3D(const Str &name, const Vec &pos, Flt range, Flt volume, Int group);

// --- the sound thread ---

void StartSoundThread();
void StopSoundThread(); // and destroys every channel
// One pass: commits the listener, advances fades, refills finished halves, updates the music.
Bool SoundThreadFunc(Thread &thread);

} // namespace KV
