// The front end's sounds, synthesised from short text scores and encoded as Ogg Vorbis with
// libvorbisenc: data/sound/<path>.txt becomes "<path>.ogg" ("data/sound/music/theme.txt" gives
// "music/theme.ogg"); a score named "<path>.wav.txt" becomes "<path>.wav", 16-bit PCM.
//
// A score has one statement per line, '#' a comment:
//   rate R                    frames per second (8000..48000; 22050 when not given)
//   tone  START LENGTH FREQ VOLUME ATTACK RELEASE [sine|square|saw] [FREQ_END]
//   noise START LENGTH VOLUME ATTACK RELEASE [CUTOFF]
// Times are seconds, frequencies Hz, volumes 0..1. A note's envelope rises over ATTACK and falls
// over RELEASE at its end; a tone glides to FREQ_END when given; noise is low-passed at CUTOFF Hz.
// The sound lasts until the last note ends; every note is mixed in mono and clipped to -1..1.
#pragma once
#include "misc/Types.h"

#include <string>
#include <vector>

namespace KV {

struct SoundScore {
  Int rate = 22050;
  struct Note {
    Bool noise = false;
    Int wave = 0; // 0 sine, 1 square, 2 saw
    Flt start = 0, length = 0, freq = 0, freqEnd = 0, volume = 0, attack = 0, release = 0, cutoff = 0;
  };
  std::vector<Note> notes;

  Int frames() const; // the whole length in frames
};

// False with error ("file:line: text") for a bad score.
bool ReadSoundScore(const std::string &path, SoundScore &score, std::string &error);
std::vector<Flt> RenderSoundScore(const SoundScore &score);
// Mono Ogg Vorbis of the samples; empty when the encoder refuses.
std::vector<Byte> EncodeVorbis(const std::vector<Flt> &samples, Int rate);

// The scores below sourceDir ("data/sound/**.txt"), sorted.
std::vector<std::string> SoundScoreSources(const std::string &sourceDir);
bool BuildFrontSounds(const std::string &sourceDir, const std::string &out_dir);

} // namespace KV
