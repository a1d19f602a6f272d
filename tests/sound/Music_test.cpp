// Playlists and the music player: cross-fades, resuming where a song was left, restarting a song
// near its end, and the order of the next songs.
#include "SoundFixture.h"

#include "math/Random.h"

using namespace KV;
using namespace KV::Test;

namespace {

constexpr Int RATE = 8000;
constexpr Int BYTES_PER_SECOND = RATE * 2;

class MusicTest : public SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    Music.shuffle = false;
    Music.song[0] = Music.song[1] = -1;
    Music.playlist = nullptr;
  }
  void TearDown() override {
    Music.play(nullptr);
    SoundSystemTest::TearDown();
    Music.shuffle = true;
  }
  // A song of seconds of a quiet tone.
  Str song(const std::string &name, Int seconds) {
    std::vector<Int> s(size_t(seconds) * RATE);
    for (size_t i = 0; i < s.size(); i++) s[i] = Int(i % 40) * 50;
    return file(name, Wav(RATE, 16, 1, Pcm16(s)));
  }
  // Two lists of a song each, a's of aSeconds and b's of 40 s; a plays.
  void playTwoLists(Playlist &a, Playlist &b, Int aSeconds = 40) {
    a.addSong(song("a.wav", aSeconds));
    b.addSong(song("b.wav", 40));
    Music.play(&a);
  }
  void seconds(Flt t) { pullWithPasses(Int(t * 44100)); }
  static Flt heard(Sound &s) { return Flt(s.rawPos()) / BYTES_PER_SECOND; }
};

TEST_F(MusicTest, SwitchingBackResumesASongWhereItWasLeft) {
  Playlist a, b;
  playTwoLists(a, b);
  const Int idA = a.songs[0], idB = b.songs[0];
  EXPECT_EQ(Music.song[1], idA);
  seconds(5);
  Music.play(&a); // the same list again: nothing
  EXPECT_EQ(Music.song[1], idA);

  Music.play(&b);
  EXPECT_EQ(Music.song[0], idA);
  EXPECT_EQ(Music.song[1], idB);
  EXPECT_EQ(Music.sound[0].channel->fadeMode, SOUND_FADE_OUT);
  EXPECT_NEAR(SongNames[idA].savedPos / Flt(BYTES_PER_SECOND), 5, 0.1);
  seconds(4); // a's fade-out ends
  EXPECT_FALSE(Music.sound[0].playing());
  EXPECT_NEAR(heard(Music.sound[1]), 4, 0.1);

  Music.play(&a);
  EXPECT_EQ(Music.song[1], idA);
  EXPECT_NEAR(heard(Music.sound[1]), 5, 0.1); // resumed
  EXPECT_EQ(Music.song[0], idB);
  EXPECT_EQ(Music.sound[0].channel->fadeMode, SOUND_FADE_OUT);
  seconds(1);
  EXPECT_NEAR(heard(Music.sound[0]), 5, 0.1); // b fades out from where it was
  EXPECT_NEAR(heard(Music.sound[1]), 6, 0.1);
}

TEST_F(MusicTest, SwitchingBackDuringAFadeOutFadesTheSongInAgain) {
  Playlist a, b;
  playTwoLists(a, b);
  seconds(2);
  Music.play(&b);
  seconds(1);
  SoundChannel *fading = Music.sound[0].channel;
  const Flt loudness = fading->fadeVolume;
  EXPECT_GT(loudness, 0.4f);
  EXPECT_LT(loudness, 0.8f);
  Music.play(&a);
  EXPECT_EQ(Music.sound[1].channel, fading); // the same instance, not restarted
  EXPECT_EQ(fading->fadeMode, SOUND_FADE_IN);
  EXPECT_EQ(fading->fadeVolume, loudness);
  EXPECT_NEAR(heard(Music.sound[1]), 3, 0.1);
  pass();
  EXPECT_GT(fading->fadeVolume, loudness);
}

TEST_F(MusicTest, ASongWithLessThanTenSecondsLeftStartsOver) {
  Playlist a, b;
  playTwoLists(a, b, 14);
  seconds(5);
  Music.play(&b);
  seconds(4);
  Music.play(&a);
  EXPECT_EQ(Music.sound[1].rawPos(), 0);
}

TEST_F(MusicTest, AOneSongListRepeatsWithACrossFade) {
  Playlist one;
  one.addSong(song("one.wav", 12));
  Music.play(&one);
  SoundChannel *first = Music.sound[1].channel;
  seconds(8.5f);
  EXPECT_EQ(Music.sound[1].channel, first);
  seconds(1); // past 9 s: less than the fade-out time is left
  EXPECT_EQ(Music.sound[0].channel, first);
  EXPECT_EQ(Music.song[0], Music.song[1]);
  EXPECT_EQ(first->fadeMode, SOUND_FADE_OUT);
  EXPECT_LT(heard(Music.sound[1]), 1);
  EXPECT_GT(heard(Music.sound[0]), 9);
}

TEST_F(MusicTest, NextSongOrder) {
  Playlist list;
  for (const char *n : {"s0.wav", "s1.wav", "s2.wav", "s3.wav"}) list.addSong(S(dir / n));
  ASSERT_EQ(list.songs.count, 4);
  for (Int i = 0; i < 9; i++) EXPECT_EQ(list.nextSong(false), list.songs[i % 4]) << i;
  std::vector<Int> seen(4, 0);
  for (Int i = 0; i < 400; i++) {
    Int before = list.songs[list.current];
    Int next = list.nextSong(true);
    ASSERT_NE(next, before);
    seen[list.current]++;
  }
  for (Int n : seen) EXPECT_GT(n, 50);
  // The next songs are drawn on the sound thread: never from the main thread's RandomGen.
  RandomGen.seed(1, 2, 3);
  list.current = -1;
  for (Int i = 0; i < 20; i++) list.nextSong(true);
  EXPECT_TRUE(RandomGen.s0 == 1 && RandomGen.s1 == 2 && RandomGen.s2 == 3) << "untouched";
}

TEST_F(MusicTest, PlaylistEdgeCases) {
  Playlist list;
  list.addSong(u"music/Theme.ogg");
  list.addSong(u"MUSIC\\theme.OGG");
  EXPECT_EQ(list.songs.count, 1);
  EXPECT_EQ(FindOrAddSong(u"Music/theme.ogg"), list.songs[0]);

  Playlist empty;
  EXPECT_EQ(empty.nextSong(true), -1);
  EXPECT_EQ(empty.select(-1, true), -1);
  EXPECT_EQ(list.nextSong(true), list.songs[0]);
  EXPECT_EQ(GetSongName(99).length(), 0);

  Playlist three;
  for (const char *n : {"x.wav", "y.wav", "z.wav"}) three.addSong(song(n, 20));
  Music.play(&three);
  EXPECT_EQ(Music.song[1], three.songs[0]);
  Music.play(&three, 2);
  EXPECT_EQ(Music.song[1], three.songs[2]);
  EXPECT_TRUE(Music.sound[1].playing());
  Music.play(&empty); // nothing to play: everything fades out
  EXPECT_EQ(Music.sound[1].channel->fadeMode, SOUND_FADE_OUT);
  EXPECT_EQ(Music.sound[0].channel->fadeMode, SOUND_FADE_OUT);
  {
    Playlist gone;
    Music.play(&gone);
  }
  EXPECT_EQ(Music.playlist, nullptr);
}

} // namespace
