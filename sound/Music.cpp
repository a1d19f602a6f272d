// Songs, playlists and the music players.
#include "sound/Music.h"
#include "math/Random.h"
#include "misc/EngineLocks.h"
#include "misc/Text.h"

#include <utility>

namespace KV {

// Keeps one list of known songs and two players that cross-fade between two sound slots. On each
// sound-thread pass a player near the end of its song asks its playlist for the next id; playSong
// then moves the current song to slot 0 to fade out and starts the new one in slot 1. Public calls
// nest under SoundLock, while the slot helpers rely on their caller holding it.
Memb<Song> SongNames(32);
MusicPlayer Music(1), Ambient(2);

// --- songs ---

Int FindOrAddSong(const Str &name) {
  SoundLockScope hold;
  for (Int i = 0; i < SongNames.count; i++)
    if (!ComparePath(SongNames[i].name.text(), name.text())) return i;
  Song &s = SongNames.New();
  s.name = name;
  s.savedPos = 0;
  return SongNames.count - 1;
}

Str GetSongName(Int id) {
  SoundLockScope hold;
  // The unsigned compare rejects -1 and ids past the end in one test.
  return UInt(id) < UInt(SongNames.count) ? SongNames[id].name : Str();
}

// --- playlists ---

// The next song is drawn on the sound thread, and RandomGen has no lock: it is the main thread's.
// That draw comes from this generator instead, seeded from RandomGen on the main thread when sound
// starts. SoundLock guards it.
static RandomGenerator ShuffleRandom;

void SeedMusicShuffle() {
  SoundLockScope hold;
  // Drawn in separate steps because the order of evaluating call arguments is not fixed.
  const UInt a = RandomGen.next(), b = RandomGen.next(), c = RandomGen.next();
  ShuffleRandom.seed(a, b, c);
}

Playlist::~Playlist() {
  SoundLockScope hold;
  for (MusicPlayer *p : {&Music, &Ambient})
    if (p->playlist == this) p->playlist = nullptr;
}

void Playlist::addSong(const Str &name) {
  Int id = FindOrAddSong(name);
  SoundLockScope hold;
  if (songs.find(id) < 0) songs.add(id);
}

Int Playlist::select(Int index, Bool shuffle) {
  SoundLockScope hold;
  UInt n = UInt(songs.count);
  // An index outside the list means the current song. If that is outside too, as in a fresh list,
  // one is drawn or the first taken. The draw uses the main thread's RandomGen.
  if (UInt(index) >= n) index = current;
  if (UInt(index) >= n) {
    if (!n) index = -1;
    else index = shuffle ? Int(RandomGen.below(n)) : 0;
  }
  current = index;
  return UInt(current) < n ? songs[current] : -1;
}

Int Playlist::nextSong(Bool shuffle) {
  SoundLockScope hold;
  Int n = songs.count;
  if (!n) return -1;
  Int next;
  if (n == 1) next = 0;
  else if (current == -1) next = shuffle ? Int(ShuffleRandom.below(UInt(n))) : 0;
  else if (shuffle) {
    // Draws from one song fewer and steps over the current one: with 4 songs and current 1, the
    // draws 0, 1, 2 give 0, 2, 3.
    Int r = Int(ShuffleRandom.below(UInt(n - 1)));
    next = r >= current ? r + 1 : r;
  } else {
    next = (current + 1) % n;
  }
  current = next;
  return UInt(current) < UInt(n) ? songs[current] : -1;
}

// --- player slots ---

Flt MusicPlayer::remaining(Int s) { return sound[s].length() - sound[s].time(); }

void MusicPlayer::remember(Int s) {
  if (!sound[s].playing()) return;
  if (UInt(song[s]) < UInt(SongNames.count)) SongNames[song[s]].savedPos = sound[s].rawPos();
}

void MusicPlayer::fadeOutSlot(Int s) {
  if (!sound[s].playing()) return;
  // Noted before fading, because the position is lost once the fade finishes the channel.
  remember(s);
  sound[s].fadeOut(fadeOutTime);
}

void MusicPlayer::dropSlot(Int s) {
  if (!sound[s].playing()) return;
  remember(s);
  sound[s].del();
}

void MusicPlayer::fadeInSlot(Int s) {
  if (sound[s].playing()) sound[s].fadeIn(fadeInTime);
}

void MusicPlayer::startSlot1(Int id) {
  sound[1].create(GetSongName(id), false, group);
  sound[1].fadeInFrom(fadeInTime);
  song[1] = id;
}

void MusicPlayer::swap() {
  std::swap(song[0], song[1]);
  std::swap(sound[0].channel, sound[1].channel);
}

// --- playing ---

void MusicPlayer::playSong(Int id) {
  SoundLockScope hold;
  Bool valid = UInt(id) < UInt(SongNames.count);
  if (valid && id == song[1] && sound[1].playing()) {
    // The current song was asked for again near its end: it cross-fades into itself from the
    // beginning.
    if (remaining(1) < minRemaining) {
      dropSlot(0);
      swap();
      fadeOutSlot(0);
      startSlot1(id);
      sound[1].play();
    } else {
      fadeInSlot(1);
    }
  } else if (valid && id == song[0] && sound[0].playing()) {
    // The song still fading out is wanted back, so the slots change places and it rises from its
    // present volume.
    swap();
    fadeOutSlot(0);
    fadeInSlot(1);
  } else if (valid) {
    dropSlot(0);
    swap();
    fadeOutSlot(0);
    startSlot1(id);
    // Set before play(), which fills the buffer from this position. A 60 second song left at 55
    // has 5 left, under the default 10, and starts over.
    sound[1].setRawPos(SongNames[id].savedPos);
    if (remaining(1) < minRemaining) sound[1].setRawPos(0);
    sound[1].play();
  } else {
    fadeOutSlot(0);
    fadeOutSlot(1);
  }
}

void MusicPlayer::play(Playlist *list, Int index) {
  SoundLockScope hold;
  if (list == playlist && index == -1) return;
  playlist = list;
  playSong(list ? list->select(index, shuffle) : -1);
}

void MusicPlayer::update() {
  SoundLockScope hold;
  if (song[1] == -1) return;
  if (remaining(1) > fadeOutTime) return;
  playSong(playlist ? playlist->nextSong(shuffle) : -1);
}

void UpdateMusicPlayers() {
  Music.update();
  Ambient.update();
}

void StopMusicPlayers() {
  SoundLockScope hold;
  for (MusicPlayer *p : {&Music, &Ambient}) {
    p->sound[0].del();
    p->sound[1].del();
  }
  SongNames.del();
}

} // namespace KV
