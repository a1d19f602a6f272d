// Sound streams: the three readers on hand-made and encoded files, the extensions, seeking, the Ogg
// callbacks, and every truncation of a good file.
#include "SoundFixture.h"

using namespace KV;
using namespace KV::Test;

namespace {

// Opens small sound files, written byte by byte or by the fixture's encoders, and checks what the
// stream reports and reads back. Apart from the callback test, each test writes its bytes to a
// temporary folder through file(), opens them by name and compares the kind, the format or the
// data gathered by readAll(). SetUp installs the Ogg callbacks before any stream is opened. A
// refused file must also leave the stream without an open file.
class SoundStreamTest : public ::testing::Test {
 protected:
  TempDir dir{"kv_stream"};
  void SetUp() override { SetOggCallbacks(); }
  Str file(const std::string &name, const Bytes &bytes) {
    WriteBytes(dir / name, bytes);
    return S(dir / name);
  }
  // Advances by the count returned, since a read may give less than was asked. Zero and negative
  // results both end the loop, so a failed read shows up as a short result.
  static Bytes readAll(SoundStream &s) {
    Bytes out;
    Byte buf[1000];
    for (Int pos = 0;;) {
      Int n = s.read(buf, pos, Int(sizeof(buf)));
      if (n <= 0) break;
      out.insert(out.end(), buf, buf + n);
      pos += n;
    }
    return out;
  }
};

TEST_F(SoundStreamTest, SfxHeaderAndData) {
  // "SFX" 0, version 0, 22,050 Hz, 16 bits, 2 channels, 8 bytes of data.
  const Bytes bytes = {'S', 'F', 'X', 0, 0x00, 0x22, 0x56, 0x00, 0x00, 16, 2, 8, 0, 0, 0,
                       1, 2, 3, 4, 5, 6, 7, 8};
  SoundStream s;
  ASSERT_TRUE(s.open(file("a.sfx", bytes)));
  EXPECT_EQ(s.kind, SOUND_STREAM_PCM);
  // Tag, version, frequency, bits, channels and data size take 4 + 1 + 4 + 1 + 1 + 4 = 15 bytes.
  // Numbers are little endian: 0x22, 0x56 is 0x5622 = 22,050.
  EXPECT_EQ(s.dataStart, 15);
  EXPECT_EQ(s.format.frequency, 22050);
  EXPECT_EQ(s.format.bits, 16);
  EXPECT_EQ(s.format.channels, 2);
  EXPECT_EQ(s.format.blockAlign, 4);
  EXPECT_EQ(s.format.size, 8);
  EXPECT_EQ(readAll(s), Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  Byte two[2];
  EXPECT_EQ(s.read(two, 6, 2), 2); // reading elsewhere seeks first
  EXPECT_EQ(two[0], 7);
  EXPECT_EQ(s.position, 8);

  // Byte 4 is the version. The stream still holds a.sfx here, so the failed open must also drop
  // the old file and clear the old format.
  Bytes v1 = bytes;
  v1[4] = 1;
  EXPECT_FALSE(s.open(file("v1.sfx", v1)));
  EXPECT_EQ(s.kind, SOUND_STREAM_CLOSED);
  EXPECT_FALSE(s.file.is());
  EXPECT_EQ(s.format.frequency, 0);
}

TEST_F(SoundStreamTest, WaveFilesThatOpen) {
  // 24 bytes is a whole number of blocks in every case below, from 1 byte (8-bit mono) to 8
  // (32-bit stereo), including the 3 and 6 of 24-bit sound.
  const Bytes pcm = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  struct Case { const char *what; UInt bits, channels; WavOptions o; };
  std::vector<Case> cases = {{"LIST first", 16, 1, {1, 16, true, false}},
                             {"18-byte fmt", 16, 2, {1, 18, false, false}},
                             {"odd chunk", 8, 1, {1, 16, false, true}}};
  for (UInt bits : {8u, 16u, 24u, 32u})
    for (UInt ch : {1u, 2u}) cases.push_back({"plain", bits, ch, {}});
  for (const Case &c : cases) {
    SoundStream s;
    ASSERT_TRUE(s.open(file("a.wav", Wav(11025, c.bits, c.channels, pcm, c.o)))) << c.what << " " << c.bits;
    EXPECT_EQ(s.format.bits, c.bits);
    EXPECT_EQ(s.format.channels, c.channels);
    EXPECT_EQ(s.format.blockAlign, c.bits * c.channels / 8);
    EXPECT_EQ(s.format.frequency, 11025);
    EXPECT_EQ(readAll(s), pcm) << c.what;
  }
}

TEST_F(SoundStreamTest, WaveWithAnOddListChunkSkipsItsPadByte) {
  const Bytes bytes = {
      'R', 'I', 'F', 'F', 54, 0, 0, 0, 'W', 'A', 'V', 'E',
      'L', 'I', 'S', 'T', 5, 0, 0, 0, 'I', 'N', 'F', 'O', 'x', 0,        // 5 bytes and a pad byte
      'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x11, 0x2B, 0, 0,    // PCM, mono, 11,025 Hz
      0x22, 0x56, 0, 0, 2, 0, 16, 0,                                      // 22,050 bytes/s, 2, 16 bits
      'd', 'a', 't', 'a', 4, 0, 0, 0, 0x34, 0x12, 0xCC, 0xED};
  ASSERT_EQ(bytes.size(), 62u);
  SoundStream s;
  ASSERT_TRUE(s.open(file("odd.wav", bytes)));
  // Data starts at 12 + (8 + 5 + 1) + (8 + 16) + 8 = 58. Going by the LIST size of 5 alone, a
  // reader would look for the next chunk at 25, on the pad byte, and miss "fmt " at 26.
  EXPECT_EQ(s.dataStart, Int(bytes.size()) - 4);
  EXPECT_EQ(s.format.frequency, 11025);
  EXPECT_EQ(s.format.blockAlign, 2);
  EXPECT_EQ(readAll(s), Bytes({0x34, 0x12, 0xCC, 0xED}));
}

TEST_F(SoundStreamTest, WaveFilesThatFail) {
  const Bytes pcm(16, 0);
  const Bytes floats = Wav(11025, 32, 1, pcm, {3});
  const Bytes three = Wav(11025, 16, 3, pcm);
  const Bytes twelve = Wav(11025, 12, 1, pcm);
  Bytes negative = Wav(11025, 16, 1, pcm, {1, 16, true, false});
  // With the LIST chunk first, its size follows the 12-byte RIFF header and the 4-byte id, at
  // offset 16. Adding -4 unchecked would step backwards in the file.
  negative[16] = 0xFC, negative[17] = negative[18] = negative[19] = 0xFF; // the LIST size: -4
  Bytes shortFmt = Wav(11025, 16, 1, pcm);
  // Without a LIST chunk, offset 16 is the fmt size. 14 bytes end just before the bits per sample.
  shortFmt[16] = 14;
  Bytes noData = Wav(11025, 16, 1, {});
  noData.resize(noData.size() - 8);
  const struct { const char *what; const Bytes *bytes; } cases[] = {
      {"float tag", &floats}, {"3 channels", &three}, {"12 bits", &twelve},
      {"negative size", &negative}, {"14-byte fmt", &shortFmt}, {"no data", &noData}};
  for (const auto &c : cases) {
    SoundStream s;
    EXPECT_FALSE(s.open(file("bad.wav", *c.bytes))) << c.what;
    EXPECT_FALSE(s.file.is());
  }
}

TEST_F(SoundStreamTest, TheExtensionPicksTheReader) {
  const Bytes wav = Wav(11025, 16, 1, Bytes(8, 0));
  const Bytes ogg = Ogg(22050, 1, 2000, [](Int i, Int) { return Sine(i, 440, 22050); });
  const struct { const char *name; const Bytes *bytes; Int kind; } cases[] = {
      {"A.WAV", &wav, SOUND_STREAM_PCM},   {"a.theora", &ogg, SOUND_STREAM_OGG},
      {"a.ogv", &ogg, SOUND_STREAM_OGG},   {"a.OGM", &ogg, SOUND_STREAM_OGG},
      {"a.mp3", &wav, SOUND_STREAM_CLOSED}, {"a.sfx", &wav, SOUND_STREAM_CLOSED}, // no other reader is tried
      {"a.wav", &ogg, SOUND_STREAM_CLOSED}, {"noext", &wav, SOUND_STREAM_CLOSED},
  };
  for (const auto &c : cases) {
    SoundStream s;
    EXPECT_EQ(s.open(file(c.name, *c.bytes)), c.kind != SOUND_STREAM_CLOSED) << c.name;
    EXPECT_EQ(s.kind, c.kind) << c.name;
  }
  SoundStream s;
  EXPECT_FALSE(s.open(u""));
  EXPECT_FALSE(s.open(S(dir / "missing.wav")));
  EXPECT_EQ(s.read(nullptr, 0, 10), 0); // closed: nothing, but a seek elsewhere fails
  EXPECT_FALSE(s.seek(4));
}

TEST_F(SoundStreamTest, OggDecodesToItsLengthAndSeeksByFrames) {
  const Int frames = 30000;
  const Bytes ogg = Ogg(22050, 2, frames, [](Int i, Int c) { return Sine(i, c ? 660.0f : 440.0f, 22050); });
  SoundStream s;
  ASSERT_TRUE(s.open(file("song.ogg", ogg)));
  EXPECT_EQ(s.format.bits, 16);
  EXPECT_EQ(s.format.channels, 2);
  EXPECT_EQ(s.format.blockAlign, 4);
  EXPECT_EQ(s.format.frequency, 22050);
  EXPECT_EQ(s.format.size, frames * 4);
  Bytes all = readAll(s);
  ASSERT_EQ(Int(all.size()), frames * 4);
  // The decoded tone is near what went in, far from the start where the codec settles.
  Int peak = 0;
  // A frame is 4 bytes, left sample first, low byte first; the cast to Short restores the sign.
  // 1,000 frames cover about 20 periods of the 440 Hz tone, enough to meet its peak.
  for (Int i = 2000; i < 3000; i++) peak = Max(peak, Abs(Int(Short(all[i * 4] | all[i * 4 + 1] << 8))));
  EXPECT_NEAR(peak, 16384, 1500);

  // A read elsewhere seeks by frames and gives the same bytes as the whole read.
  for (Int frame : {12345, 0, 29000}) {
    Byte part[400];
    Int n = s.read(part, frame * 4, 400);
    ASSERT_GT(n, 0) << frame;
    for (Int i = 0; i < n; i++) ASSERT_NEAR(part[i], all[frame * 4 + i], 1) << frame << " " << i;
  }
}

TEST_F(SoundStreamTest, OggCallbacksCountBytes) {
  const Bytes seven = {1, 2, 3, 4, 5, 6, 7};
  File f(seven.data(), Long(seven.size()));
  Byte out[20];
  // Asks for 10 items of 2 bytes and gets 7, the number of bytes; fread would return 3 whole items
  // here.
  EXPECT_EQ(OggRead(out, 2, 10, &f), 7u);
  EXPECT_EQ(OggRead(out, 2, 10, &f), 0u);
  EXPECT_EQ(OggSeek(&f, -3, SEEK_END), 0);
  EXPECT_EQ(OggTell(&f), 4);
  EXPECT_EQ(OggSeek(&f, 1, SEEK_CUR), 0);
  EXPECT_EQ(OggTell(&f), 5);
  EXPECT_EQ(OggSeek(&f, -10, SEEK_SET), -1);
  EXPECT_EQ(OggClose(&f), 0);
  EXPECT_FALSE(f.is());
}

TEST_F(SoundStreamTest, EveryTruncationFailsOrReadsShort) {
  const Bytes sfx = Sfx(11025, 16, 1, Bytes(40, 7));
  const Bytes wav = Wav(11025, 16, 1, Bytes(40, 7), {1, 18, true, true});
  const Bytes ogg = Ogg(11025, 1, 3000, [](Int i, Int) { return Sine(i, 300, 11025); });
  const struct { const char *name; const Bytes *bytes; } files[] = {{"t.sfx", &sfx}, {"t.wav", &wav}, {"t.ogg", &ogg}};
  for (const auto &f : files) {
    // Files over 400 bytes are cut at every seventh length, which limits the number of opens;
    // smaller ones are cut at each length short of the whole.
    Int step = f.bytes->size() > 400 ? 7 : 1;
    for (size_t n = 0; n < f.bytes->size(); n += step) {
      Bytes cut(f.bytes->begin(), f.bytes->begin() + n);
      SoundStream s;
      if (!s.open(file(f.name, cut))) {
        EXPECT_FALSE(s.file.is());
        continue;
      }
      Bytes got = readAll(s);
      // A cut inside the sample data may still open, as the header is whole. The result may be
      // short but must not exceed the size the format declares.
      EXPECT_LE(Int(got.size()), s.format.size) << f.name << " " << n;
    }
  }
}

} // namespace
