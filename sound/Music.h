// Music and ambient players: songs from playlists with cross-fades. The song that is replaced fades
// out while the new one fades in; each song resumes where it was left; the next song of the list
// starts by itself shortly before the current one ends.
// SoundLock guards SongNames, every Playlist's current index, every player field and the
// generator of the shuffled next songs.
#pragma once
#include "misc/Memb.h"
#include "misc/Memc.h"
#include "misc/Str.h"
#include "misc/Types.h"
#include "sound/Sound.h"

namespace KV {

struct Song {
  Str name;
  Int savedPos = 0; // heard position in bytes where the song was last left
};
// Song ids are indices; they stay valid until StopMusicPlayers clears the list.
extern Memb<Song> SongNames;

// The id of the song of that name (paths compared without case), added when new.
Int FindOrAddSong(const Str &name);
Str GetSongName(Int id); // empty for an id outside the list

struct Playlist {
  Int current = -1; // index into songs
  Memc<Int> songs;  // song ids, each at most once

  Playlist() = default;
  ~Playlist(); // a player using this list is left without one
  Playlist(const Playlist &) = delete;
  Playlist &operator=(const Playlist &) = delete;

  void addSong(const Str &name);
  Int select(Int index, Bool shuffle); // the song id at index (or the current one); -1 for none
  Int nextSong(Bool shuffle);          // shuffled: never the current song
};

struct MusicPlayer {
  Bool shuffle = true;
  Flt fadeInTime = 0.5f;
  Flt fadeOutTime = 3; // also how long before its end the next song starts
  Flt minRemaining = 10; // a song resumed with less left starts from its beginning
  Int song[2] = {-1, -1}; // 0: the previous song (fading out), 1: the current one
  Sound sound[2];
  Int group;
  Playlist *playlist = nullptr;

  explicit MusicPlayer(Int group) : group(group) {}

  // The same list again with song -1 does nothing; a null list fades everything out.
  void play(Playlist *list, Int song = -1);
  void playSong(Int id); // an invalid id fades everything out
  void update();         // every sound-thread pass

 private:
  Flt remaining(Int slot);
  void remember(Int slot);
  void fadeOutSlot(Int slot);
  void dropSlot(Int slot);
  void fadeInSlot(Int slot);
  void startSlot1(Int id);
  void swap();
};
extern MusicPlayer Music, Ambient;

// The generator of the players' next songs (drawn on the sound thread, never from RandomGen)
// takes its seed from RandomGen; main thread, before the sound thread starts.
void SeedMusicShuffle();
void UpdateMusicPlayers();
void StopMusicPlayers(); // deletes the players' sounds and every song

} // namespace KV
