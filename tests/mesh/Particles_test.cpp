// Particle systems without a device: the "PRTC" file (hand-made fixtures of versions 0 to 3, round
// trips, damaged files, the reading limits, saving), the record's operations, births and the
// frame's update, the fade curves and the light centre.
#include "mesh/Particles.h"

#include "graphics/ParticleDraw.h"
#include "graphics/Renderer.h"
#include "math/Random.h"
#include "mesh/AnimatedSkeleton.h"
#include "mesh/MeshBundle.h"
#include "mesh/Skeleton.h"
#include "misc/App.h"
#include "misc/File.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace KV {
namespace {

// Holds a whole file image, so a test can alter one byte by its offset, cut the file at any
// length, or compare two files with ==.
typedef std::vector<Byte> Bytes;

// --- fixtures ---

void PutU32(Bytes &b, UInt v) {
  // Low byte first, whatever the byte order of the host: 159 becomes 9F 00 00 00. The tests that
  // patch counts in place rely on the same order.
  for (Int i = 0; i < 4; i++) b.push_back(Byte(v >> (8 * i)));
}
// Copies the float's bits unchanged into an integer and lets PutU32 order the bytes, so 1.0f is
// stored as 00 00 80 3F.
void PutF(Bytes &b, Flt v) {
  UInt u;
  std::memcpy(&u, &v, 4);
  PutU32(b, u);
}

// The parameter block, field by field in file order; version 3 holds paletteIndex at byte 3.
// Colours are given as stored (b, g, r, a in versions 0 and 1).
Bytes Block(Int version, Int particles, Int colors, const Byte storedColor[4]) {
  Bytes b = {1 /*emit*/, 1 /*palette*/, 1 /*inside*/};
  // Versions below 3 have no such byte, so each later field sits one byte earlier there. A reader
  // that gets this wrong misreads everything from glow on.
  if (version >= 3) b.push_back(1); // paletteIndex
  b.push_back(40);                  // glow
  b.push_back(PARTICLE_FADE_ARCH);  // fadeMode
  b.push_back(PARTICLE_SOURCE_SHAPE);
  PutU32(b, UInt(particles));
  PutU32(b, UInt(colors));
  b.insert(b.end(), storedColor, storedColor + 4);
  const Flt values[17] = {0.5f /*radius*/, 1 /*radiusGrowth*/, 0 /*offsetRange*/, 0 /*offsetSpeed*/, 2 /*life*/,
                          0.25f /*follow*/, 0.125f /*damping*/, 3 /*spin*/, 0.75f /*velRandom*/, 10 /*lifeTotal*/,
                          1.5f /*time*/, 0.5f /*opacity*/, 1 /*fadeIn*/, 2 /*fadeOut*/, 1 /*radiusScale*/,
                          0.25f /*radiusScaleTime*/, 8 /*frameSpeed*/};
  for (Flt v : values) PutF(b, v);
  for (Flt v : {0.0f, 1.0f, 0.0f}) PutF(b, v);   // vel
  for (Flt v : {0.0f, -9.75f, 0.0f}) PutF(b, v); // accel
  // Three axis rows first, then the position (4, 5, 6). The position values differ from each
  // other, so a shifted or swapped read shows up in matrix.pos.
  const Flt m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 5, 6};
  for (Flt v : m) PutF(b, v);
  return b;
}

// A whole file: magic, version, hasData (version 1 up), the block, two particles (when with),
// one colour range (10, 20, 30, 40) -> (50, 60, 70, 80) in the version's channel order, no image,
// a ball shape of radius 2 at (1, 2, 3).
Bytes Fixture(Int version, Bool withParticles) {
  // Versions 0 and 1 store blue first. Only red and blue change places, so the colour (10, 20, 30,
  // 40) is stored as 30, 20, 10, 40 there and as it stands from version 2 on.
  const Bool bgr = version <= 1;
  const Byte stored[4] = {Byte(bgr ? 30 : 10), 20, Byte(bgr ? 10 : 30), 40};
  Bytes b = {'P', 'R', 'T', 'C', Byte(version)};
  // Version 0 goes straight from the version byte to the block, which therefore starts at offset 5
  // instead of 6.
  if (version >= 1) b.push_back(1);
  Bytes block = Block(version, 2, 1, stored);
  // 3 flags, 3 single bytes, two counts and a colour (12), 17 floats (68), two vectors (24) and
  // the matrix (48) make 158, and paletteIndex makes 159. Other tests compute offsets from this
  // size, so a new field must be reflected there too.
  EXPECT_EQ(block.size(), size_t(version >= 3 ? 159 : 158));
  b.insert(b.end(), block.begin(), block.end());
  b.push_back(withParticles);
  if (withParticles)
    for (Int i = 0; i < 2; i++) {
      // A particle takes 44 bytes: the index, three padding bytes and ten floats. The padding is
      // deliberately not zero, so the round trip can tell whether it is kept.
      b.insert(b.end(), {0 /*colorIndex*/, 0xAA, 0xBB, 0xCC /*padding as held*/});
      for (Flt v : {0.5f + i /*age*/, 2.0f /*life*/, 0.25f /*radius*/, 1.0f /*spin*/, 1.0f, 2.0f, 3.0f /*pos*/,
                    0.0f, 0.5f, 0.0f /*vel*/})
        PutF(b, v);
    }
  b.insert(b.end(), {stored[0], stored[1], stored[2], stored[3], Byte(bgr ? 70 : 50), 60, Byte(bgr ? 50 : 70), 80});
  PutU32(b, 0);                                     // image name: empty
  b.insert(b.end(), {0 /*shape version*/, SHAPE_BALL});
  for (Flt v : {2.0f, 1.0f, 2.0f, 3.0f}) PutF(b, v); // radius, pos
  return b;
}

// Returns the loader's own result instead of asserting it, because the damaged-file tests need the
// false outcome as much as the others need true.
Bool Load(Particles &p, const Bytes &bytes) {
  File f;
  f.readMemory(bytes.data(), Long(bytes.size()));
  return p.loadFile(f, nullptr);
}

// Gives back exactly the bytes that save produced. The position is set to 0 before reading because
// writing leaves it at the end of the data.
Bytes Save(const Particles &p, Bool withParticles) {
  File f;
  f.writeMemory();
  EXPECT_TRUE(p.save(f, withParticles, nullptr));
  Bytes out(size_t(f.size()));
  f.pos(0);
  f.get(out.data(), Int(out.size()));
  return out;
}

// The state required after a failed load and after loading an inactive system: nothing from an
// earlier load may remain, the pass included.
void ExpectEmpty(const Particles &p) {
  EXPECT_EQ(p.particles.count, 0);
  EXPECT_EQ(p.colors.count, 0);
  EXPECT_EQ(p.sourceKind, PARTICLE_SOURCE_NONE);
  EXPECT_EQ(p.pass, 0);
}

// The tests change global state, namely the image store's mode and the application flags, so each
// one runs between SetUp and TearDown to keep its changes from reaching the next.
class ParticlesFile : public testing::Test {
 protected:
  void SetUp() override { ImageStore.mode = RESOURCE_FIND; } // a damaged name finds nothing
  // Runs even when an ASSERT ends the test early, so the flag set by the palette test can't leak.
  // The image store is emptied as well.
  void TearDown() override {
    App.flags &= ~UInt(APP_PARTICLES_FLAG);
    ImageStore.mode = RESOURCE_EXIT;
    ImageStore.del();
  }
};

// --- the file ---

TEST_F(ParticlesFile, Version3FixtureLoadsFieldByField) {
  Particles p;
  ASSERT_TRUE(Load(p, Fixture(3, true)));
  EXPECT_TRUE(p.emit && p.palette && p.inside);
  EXPECT_EQ(p.paletteIndex, 1);
  EXPECT_EQ(p.glow, 40);
  EXPECT_EQ(p.fadeMode, PARTICLE_FADE_ARCH);
  EXPECT_EQ(p.sourceKind, PARTICLE_SOURCE_SHAPE);
  EXPECT_EQ(p.color, Color(10, 20, 30, 40));
  // The fixture uses only values that a binary float holds exactly, such as 0.5, 0.125 and 9.75,
  // so plain equality is right here and no tolerance is needed.
  EXPECT_EQ(p.radius, 0.5f);
  EXPECT_EQ(p.life, 2);
  EXPECT_EQ(p.follow, 0.25f);
  EXPECT_EQ(p.damping, 0.125f);
  EXPECT_EQ(p.spin, 3);
  EXPECT_EQ(p.velRandom, 0.75f);
  EXPECT_EQ(p.lifeTotal, 10);
  EXPECT_EQ(p.time, 1.5f);
  EXPECT_EQ(p.opacity, 0.5f);
  EXPECT_EQ(p.fadeIn, 1);
  EXPECT_EQ(p.fadeOut, 2);
  EXPECT_EQ(p.radiusScaleTime, 0.25f);
  EXPECT_EQ(p.frameSpeed, 8);
  EXPECT_EQ(p.vel.y, 1);
  EXPECT_EQ(p.accel.y, -9.75f);
  EXPECT_EQ(p.matrix.pos.x, 4);
  EXPECT_EQ(p.matrix.pos.z, 6);
  EXPECT_EQ(p.matrix.z.z, 1);
  ASSERT_EQ(p.particles.count, 2);
  // The fixture gives particle i the age 0.5 + i, so 1.5 proves that the second record was read
  // from its own place and not from the first one's.
  EXPECT_EQ(p.particles[1].age, 1.5f);
  EXPECT_EQ(p.particles[1].pos.z, 3);
  EXPECT_EQ(p.particles[1].vel.y, 0.5f);
  ASSERT_EQ(p.colors.count, 1);
  EXPECT_EQ(p.colors[0].to, Color(50, 60, 70, 80));
  EXPECT_EQ(p.shape.type, SHAPE_BALL);
  EXPECT_EQ(p.shape.ball.radius, 2);
  EXPECT_FALSE(p.image);
  EXPECT_EQ(p.pass, PASS_PALETTE1);
}

TEST_F(ParticlesFile, OlderVersionsTheirColourOrderAndBlock) {
  struct Case {
    Int version;
    Byte paletteIndex;
  };
  // Only version 3 stores the palette index. The older ones must come out with 0 and so with the
  // other palette pass, although the rest of the system is equal.
  for (const Case &c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{3, 1}}) {
    Particles p;
    ASSERT_TRUE(Load(p, Fixture(c.version, true))) << c.version;
    EXPECT_EQ(p.color, Color(10, 20, 30, 40)) << c.version;
    EXPECT_EQ(p.colors[0].from, Color(10, 20, 30, 40)) << c.version;
    EXPECT_EQ(p.colors[0].to, Color(50, 60, 70, 80)) << c.version;
    EXPECT_EQ(p.paletteIndex, c.paletteIndex) << c.version;
    EXPECT_EQ(p.pass, c.paletteIndex ? PASS_PALETTE1 : PASS_PALETTE0) << c.version;
    EXPECT_EQ(p.frameSpeed, 8) << c.version; // the block's last float before the vectors
    EXPECT_EQ(p.matrix.pos.y, 5) << c.version;
  }
  // The same stored bytes read as version 1 and 2: swapped, then as they stand.
  Bytes v2 = Fixture(2, false);
  Bytes v1 = v2;
  // Byte 4 is the version. Versions 1 and 2 have the same layout, so changing this one byte leaves
  // a valid file that differs only in how its colours are read.
  v1[4] = 1;
  Particles a, b;
  ASSERT_TRUE(Load(a, v1));
  ASSERT_TRUE(Load(b, v2));
  EXPECT_EQ(a.color, Color(30, 20, 10, 40));
  EXPECT_EQ(b.color, Color(10, 20, 30, 40));
}

TEST_F(ParticlesFile, InactiveSystemIsThreeBytesAfterTheMagic) {
  Particles p;
  const Bytes inactive = {'P', 'R', 'T', 'C', 3, 0};
  // A default system has no source and counts as inactive, so only the version and a zero hasData
  // byte follow the magic, even when particles are asked for.
  EXPECT_EQ(Save(p, true), inactive);
  ASSERT_TRUE(Load(p, Fixture(3, true)));
  // Loaded over a filled system on purpose: the short file succeeds and must still clear the two
  // particles and the colour range of the previous load.
  ASSERT_TRUE(Load(p, inactive));
  ExpectEmpty(p);
}

TEST_F(ParticlesFile, RoundTripsWithAndWithoutParticles) {
  Particles p;
  ASSERT_TRUE(Load(p, Fixture(3, true)));
  EXPECT_EQ(Save(p, true), Fixture(3, true)); // written as read, padding bytes included
  // Without particles the 88 bytes of the two records are left out and the flag before them is 0,
  // but the count in the block stays 2.
  EXPECT_EQ(Save(p, false), Fixture(3, false));
  Particles q;
  ASSERT_TRUE(Load(q, Save(p, false)));
  // The count comes from the block, so the list is created at its full size with zeroed particles.
  // A life of 0 marks them as not yet born.
  ASSERT_EQ(q.particles.count, 2);
  for (Int i = 0; i < 2; i++) EXPECT_TRUE(q.particles[i].age == 0 && q.particles[i].life == 0);
  q.time = 0; // far from lifeTotal
  ASSERT_TRUE(q.update(0.01f));
  for (Int i = 0; i < 2; i++) EXPECT_GT(q.particles[i].life, 0) << "reborn at the first update";
}

TEST_F(ParticlesFile, WrongMagicNewerVersionAndMissingFileGiveAnEmptySystem) {
  Bytes magic = Fixture(3, true), newer = Fixture(3, true);
  magic[0] = 'X';
  // 4 is one past the newest version the loader accepts. The layout after it is unchanged, so only
  // the version check can refuse this file.
  newer[4] = 4;
  for (const Bytes *b : {&magic, &newer}) {
    Particles p;
    // Each system is filled first, so the empty state afterwards shows that the failed load
    // cleared it and not merely that nothing was ever stored.
    ASSERT_TRUE(Load(p, Fixture(3, true)));
    EXPECT_FALSE(Load(p, *b));
    ExpectEmpty(p);
  }
  Particles p;
  ASSERT_TRUE(Load(p, Fixture(3, true)));
  EXPECT_FALSE(p.load(u"/nonexistent/fire.particle"));
  ExpectEmpty(p);
}

TEST_F(ParticlesFile, TruncatedAndCorruptedFilesLoadOrFailCleanly) {
  for (Int version = 0; version <= 3; version++) {
    const Bytes full = Fixture(version, true);
    // Tries every proper prefix, from no bytes up to one byte short. The full length is left out
    // because it loads. The shape's position ends the file, so even one missing byte must make the
    // load fail.
    for (size_t n = 0; n < full.size(); n++) {
      Particles p;
      EXPECT_FALSE(Load(p, Bytes(full.begin(), full.begin() + Long(n)))) << version << " cut at " << n;
      ExpectEmpty(p);
    }
  }
  const Bytes full = Fixture(3, true);
  // Each byte in turn is set to 0x00, 0xFF and 0x80 and has its lowest bit flipped. Both outcomes
  // are allowed, as a changed float still makes a readable file. What must hold is an empty system
  // after failure and values within limits after success.
  for (size_t i = 0; i < full.size(); i++)
    for (Byte v : {Byte(0x00), Byte(0xFF), Byte(0x80), Byte(full[i] ^ 0x01)}) {
      Bytes bad = full;
      bad[i] = v;
      Particles p;
      if (!Load(p, bad)) {
        ExpectEmpty(p);
        continue;
      }
      EXPECT_LE(p.particles.count, PARTICLES_MAX);
      EXPECT_LE(p.colors.count, PARTICLE_COLORS_MAX);
      // A particle's index must point at an existing range. With no ranges at all there is nothing
      // to point at, and 0 is the one accepted value.
      for (Int k = 0; k < p.particles.count; k++) EXPECT_TRUE(p.colors.count == 0 ? p.particles[k].colorIndex == 0 : p.particles[k].colorIndex < p.colors.count);
    }
}

TEST_F(ParticlesFile, CountsAreCheckedBeforeAnythingIsAllocated) {
  struct Case {
    Int particles, colors;
    Bool with;
    Bool loads;
  };
  // 6 + 7 = offset of the particle count in a version 3 file, 6 + 11 the colour count.
  const Case cases[] = {
      {PARTICLES_MAX + 1, 1, false, false}, // past the limit, even without particle bytes
      {-1, 1, false, false},
      {0x7FFFFFFF, 1, false, false},
      {PARTICLES_MAX, 1, true, false},      // within the limit, but its bytes are not in the file
      {PARTICLES_MAX, 1, false, true},      // not stored: a fresh list of that size
      {2, PARTICLE_COLORS_MAX + 1, true, false},
      {2, -5, true, false},
      {2, 200, true, false},                // 200 ranges' bytes are not there
  };
  for (const Case &c : cases) {
    Bytes b = Fixture(3, c.with);
    // Overwrites both counts low byte first and leaves the rest of the fixture alone, so the
    // counts may promise more data than follows. The cast to UInt turns -1 into FF FF FF FF.
    for (Int i = 0; i < 4; i++) b[13 + i] = Byte(UInt(c.particles) >> (8 * i)), b[17 + i] = Byte(UInt(c.colors) >> (8 * i));
    Particles p;
    EXPECT_EQ(Load(p, b), c.loads) << c.particles << " " << c.colors;
    // A refused file must leave no particles behind, while the accepted one gets the full count
    // although no particle was stored.
    EXPECT_EQ(p.particles.count, c.loads ? c.particles : 0);
  }
}

TEST_F(ParticlesFile, ColourIndexPastTheRangesLoadsAsZero) {
  Bytes b = Fixture(3, true);
  // Six bytes of header, the block of 159 and the particle flag put the first particle at offset
  // 166, and its first byte is the colour index.
  const size_t firstParticle = 6 + 159 + 1;
  b[firstParticle] = 7; // one range only
  Particles p;
  ASSERT_TRUE(Load(p, b));
  EXPECT_EQ(p.particles[0].colorIndex, 0);
}

TEST_F(ParticlesFile, SaveReportsAFailedWriteAndReplacesTheFileWhole) {
  KV::Test::TempDir dir;
  Particles p;
  ASSERT_TRUE(Load(p, Fixture(3, true)));
  // The folder doesn't exist, so the file can't be created, and save has to report that through
  // its result.
  EXPECT_FALSE(p.save(KV::Test::S(dir / "missing/fire.particle"), true));
  const Str name = KV::Test::S(dir / "fire.particle");
  ASSERT_TRUE(p.save(name, true));
  p.glow = 99;
  // The second save is 88 bytes shorter than the first and has another glow. Old content left in
  // place would show up when the file is read back.
  ASSERT_TRUE(p.save(name, false));
  Particles back;
  ASSERT_TRUE(back.load(name));
  EXPECT_EQ(back.glow, 99);
  EXPECT_EQ(back.particles[0].life, 0);
  EXPECT_EQ(KV::Test::FolderNames(dir.path), std::vector<std::string>{"fire.particle"}); // no temporary left
}

TEST_F(ParticlesFile, PaletteFlagConvertsTheColours) {
  Particles plain;
  ASSERT_TRUE(Load(plain, Fixture(3, true)));
  EXPECT_TRUE(plain.palette);
  // Must be set before the load, because the conversion happens while loading. The colours then no
  // longer refer to a palette, so palette is off and the pass is the plain blend.
  App.flags |= APP_PARTICLES_FLAG;
  Particles p;
  ASSERT_TRUE(Load(p, Fixture(3, true)));
  EXPECT_FALSE(p.palette);
  EXPECT_EQ(p.pass, PASS_BLEND);
  // The second argument is the palette index stored in the fixture's block, so the expected value
  // uses the same palette as the loader.
  EXPECT_EQ(p.color, PaletteColorToColor(Color(10, 20, 30, 40), 1));
  EXPECT_EQ(p.colors[0].to, PaletteColorToColor(Color(50, 60, 70, 80), 1));
}

TEST_F(ParticlesFile, ImageFramesFile) {
  KV::Test::TempDir dir;
  struct Case {
    Bytes bytes;
    Bool ok;
  };
  const Case cases[] = {
      {{'I', 'M', 'G', 'A', 0, 4, 0, 2, 0}, true},
      {{'I', 'M', 'G', 'A', 1, 4, 0, 2, 0}, false}, // version 1
      {{'I', 'M', 'G', 'X', 0, 4, 0, 2, 0}, false},
      {{'I', 'M', 'G', 'A', 0, 4, 0, 2}, false},    // cut
  };
  for (const Case &c : cases) {
    File f;
    ASSERT_TRUE(f.write(KV::Test::S(dir / "a.imga")));
    f.put(c.bytes.data(), Int(c.bytes.size()));
    // Closed before reading, so that all bytes are in the file when ReadImageFrames opens it by
    // name.
    f.close();
    // 9 occurs in none of the files. Finding it again after a failed read shows that the outputs
    // are written only on success.
    UShort x = 9, y = 9;
    EXPECT_EQ(ReadImageFrames(KV::Test::S(dir / "a.imga"), x, y), c.ok);
    EXPECT_EQ(x, c.ok ? 4 : 9);
    EXPECT_EQ(y, c.ok ? 2 : 9);
  }
  UShort x = 9, y = 9;
  EXPECT_FALSE(ReadImageFrames(KV::Test::S(dir / "none.imga"), x, y));
}

// --- the record ---

TEST(ParticlesRecord, SetColorsOutsideTheRangeClearsAndZeroesTheIndexes) {
  Particles p;
  p.particles.setNum(50);
  ParticleColorRange ranges[257] = {};
  // Makes the indexes repeatable. With 8 ranges and 50 particles, the check below that some index
  // is not zero would otherwise depend on chance.
  RandomGen.seed(1, 2, 3);
  p.setColors(ranges, 8);
  EXPECT_EQ(p.colors.count, 8);
  Int nonZero = 0;
  for (Int i = 0; i < 50; i++) {
    nonZero += p.particles[i].colorIndex != 0;
    EXPECT_LT(p.particles[i].colorIndex, 8);
  }
  EXPECT_GT(nonZero, 0);
  // A colour index is a single byte and reaches 0 to 255, so 257 ranges can't be addressed. The
  // call clears the ranges and resets the indexes, which would point at nothing.
  p.setColors(ranges, 257);
  EXPECT_EQ(p.colors.count, 0);
  for (Int i = 0; i < 50; i++) EXPECT_EQ(p.particles[i].colorIndex, 0);
  p.setColors(nullptr, 3);
  EXPECT_EQ(p.colors.count, 0);
}

TEST(ParticlesRecord, CopyOwnsItsBonesAndStartsWithoutAPreviousMatrix) {
  Skeleton skel;
  skel.setBoneCount(5);
  // Of the five bones only 1 and 3 get flags, and both values have the lowest bit set. Passing
  // true below keeps just these two, and false makes no bone list.
  skel.bones[1].flags = 1;
  skel.bones[3].flags = 3;
  SkelInstance inst;
  inst.skeleton = &skel;
  Particles src;
  src.setSourceSkel(&inst, true);
  ASSERT_EQ(src.sourceCount, 2);
  EXPECT_EQ(src.bones[0], 3); // from the last bone to the first
  EXPECT_EQ(src.bones[1], 1);
  src.particles.setNum(3);
  // A mark that the copy must not take over. Its prevMatrix has to be zero, so that its first
  // update doesn't carry particles along a motion the copy never made.
  src.prevMatrix.x.x = 1;
  Particles copy;
  copy = src;
  // The list needs its own memory, since src.del() below ends the original's. The source pointer,
  // in contrast, is shared, so the instance must outlive both systems.
  ASSERT_NE(copy.bones, src.bones);
  EXPECT_EQ(copy.sourceCount, 2);
  EXPECT_EQ(copy.prevMatrix.x.x, 0);
  src.del();
  EXPECT_EQ(copy.bones[0], 3);
  EXPECT_EQ(copy.particles.count, 3);
  EXPECT_EQ(copy.source, &inst);
  src.setSourceSkel(&inst, false);
  EXPECT_EQ(src.bones, nullptr);
  EXPECT_EQ(src.sourceCount, 0);
}

TEST(ParticlesRecord, PassAndReferenceColours) {
  Particles p;
  const Int want[3] = {PASS_BLEND, PASS_PALETTE0, PASS_PALETTE1};
  for (Int i = 0; i < 3; i++) {
    p.palette = i > 0;
    // 7 stands for any index other than 0: the pass depends only on whether the index is zero, not
    // on its exact value.
    p.paletteIndex = Byte(i == 2 ? 7 : 0);
    p.updatePass();
    EXPECT_EQ(p.pass, want[i]);
  }
  // Without the renderer's palette images: the four reference colours.
  Renderer.colorPalette[0] = Renderer.colorPalette[1] = nullptr;
  struct Case {
    Color in, out;
  };
  // Each input channel weighs one reference colour. Red alone gives the first, and red with green
  // gives their mean: 255 and 64 in the red channel make 159.5, rounded up to 160. All-zero
  // weights have no mean, hence the last row.
  const Case cases[] = {
      {Color(255, 0, 0, 0), Color(255, 198, 17, 213)},
      {Color(0, 0, 255, 0), Color(204, 243, 249, 213)},
      {Color(0, 0, 0, 255), Color(128, 128, 128, 45)},
      {Color(255, 255, 0, 0), Color(160, 227, 9, 213)}, // the mean of the first two (159.5 -> 160)
      {Color(0, 0, 0, 0), Color(0, 0, 0, 0)},           // the plain sum of nothing
  };
  for (const Case &c : cases) EXPECT_EQ(PaletteColorToColor(c.in, 0), c.out) << Int(c.in.r) << " " << Int(c.in.g);
}

// --- fades and births ---

TEST(ParticlesLife, FadeCurves) {
  struct Case {
    Int mode;
    Flt t, fade;
  };
  // Mode 0 agrees with square roots: sqrt(0.025 / 0.1) = 0.5 on the way up and sqrt((1 - 0.55) /
  // 0.9) = sqrt(0.5) on the way down. Mode 1 agrees with sin(pi t), which is 0.5 at 1/6. Modes 2
  // and -1 must still give a callable function, one that returns 0.
  const Case cases[] = {{0, 0, 0}, {0, 0.025f, 0.5f}, {0, 0.1f, 1}, {0, 0.55f, std::sqrt(0.5f)}, {0, 1, 0},
                        {1, 0.5f, 1}, {1, 1.0f / 6, 0.5f}, {1, -1, 0}, {1, 2, 0}, {2, 0.5f, 0}, {-1, 0.5f, 0}};
  for (const Case &c : cases) EXPECT_NEAR(ParticleFadeFunc(c.mode)(c.t), c.fade, 1e-5f) << c.mode << " " << c.t;
  // A particle without life shows nothing (0 / 0 is no fade).
  EXPECT_EQ(ParticleFadeOf(ParticleFadeFunc(1), 0, 0), 0);
  EXPECT_EQ(ParticleFadeOf(ParticleFadeFunc(0), 1, -1), 0);
}

TEST(ParticlesLife, LightCenter) {
  Particles p;
  // Starts away from the origin, so the checks show that the centre is written even when no
  // particle gives light.
  Vec c(9, 9, 9);
  EXPECT_EQ(p.lightCenter(&c), 0);
  EXPECT_EQ(c, Vec(0, 0, 0));
  p.particles.setNum(4); // a fresh system: life 0 everywhere
  EXPECT_EQ(p.lightCenter(&c), 0);
  EXPECT_EQ(c, Vec(0, 0, 0));
  p.fadeMode = PARTICLE_FADE_ARCH;
  p.particles[0] = {0, {}, 1, 2, 1, 0, Vec(2, 0, 0), Vec(0, 0, 0)}; // fade 1
  p.particles[1] = {0, {}, 1, 6, 1, 0, Vec(8, 3, 0), Vec(0, 0, 0)}; // fade 0.5
  // The fades are summed and divided by all four particles, dead ones included: (1 + 0.5) / 4. The
  // centre is divided by the fade sum instead, so x is (2 × 1 + 8 × 0.5) / 1.5 = 4 and dead
  // particles don't pull it.
  EXPECT_NEAR(p.lightCenter(&c), 1.5f / 4, 1e-5f);
  EXPECT_NEAR(c.x, (2 + 4) / 1.5f, 1e-4f);
  EXPECT_NEAR(c.y, 1.5f / 1.5f, 1e-4f);
  EXPECT_NEAR(p.lightCenter(nullptr), 1.5f / 4, 1e-5f);
}

class ParticlesUpdate : public testing::Test {
 protected:
  // Some tests also call this inside their loops to start each case afresh. The del() first drops
  // what the previous case left, but point is not reset here, so a test that moves it must put it
  // back.
  void SetUp() override {
    p.del();
    RandomGen.seed(11, 22, 33);
    p.sourceKind = PARTICLE_SOURCE_POINT;
    p.source = &point;
    p.emit = true;
    p.life = 2;
    p.radius = 1;
    p.radiusGrowth = 1;
    p.particles.setNum(4);
  }
  // Declared before p, so it is destroyed after p, which keeps a pointer to it as its source.
  OrientationPos point = OrientationPos(Vec(0, 0, 1), Vec(0, 1, 0), Vec(1, 2, 3));
  Particles p;
};

TEST_F(ParticlesUpdate, BirthAtThePointWithinTheRanges) {
  p.spin = 2;
  p.velRandom = 0.5f;
  p.vel = Vec(0, 1, 0);
  p.resetAll();
  for (Int i = 0; i < 4; i++) {
    const Particle &q = p.particles[i];
    EXPECT_EQ(q.pos, Vec(1, 2, 3));
    EXPECT_LE(Distance(q.vel, Vec(0, 1, 0)), 0.5f + 1e-5f);
    EXPECT_TRUE(q.spin >= -2 && q.spin <= 2);
    // Radius and life are drawn from 0.8 to 1 times the system's value: 0.8 to 1 for the radius of
    // 1, and 1.6 to 2 for the life of 2.
    EXPECT_TRUE(q.radius >= 0.8f && q.radius <= 1);
    EXPECT_TRUE(q.life >= 1.6f && q.life <= 2);
    EXPECT_TRUE(q.age >= 0 && q.age <= q.life) << "a new particle starts anywhere in its life";
  }
  p.resetParticle(4); // past the end: nothing
  p.resetParticle(-1);
}

TEST_F(ParticlesUpdate, OvershootCarriesIntoTheNewLife) {
  Particle &q = p.particles[0];
  q.life = 2;
  // The particle has passed its life by 0.5, and the new life starts at that age instead of 0. The
  // remainder by the new life keeps the start inside it; a life of at least 1.6 leaves 0.5
  // unchanged.
  q.age = 2.5f;
  p.resetParticle(0);
  EXPECT_NEAR(q.age, std::fmod(0.5f, q.life), 1e-5f);
  EXPECT_NEAR(q.age, 0.5f, 1e-5f); // a new life of 1.6 .. 2
}

TEST_F(ParticlesUpdate, WithoutEmitDeadParticlesStayDead) {
  p.resetAll();
  p.emit = false;
  p.particles[0].age = p.particles[0].life; // dies at the next update
  // A speed that would move the particle if it were still simulated, so an unchanged position
  // later proves that dead particles are skipped.
  p.particles[0].vel = Vec(1, 0, 0);
  ASSERT_TRUE(p.update(0.1f));
  const Particle q = p.particles[0];
  EXPECT_EQ(q.age, 0);
  EXPECT_EQ(q.life, 0);
  for (Int i = 0; i < 3; i++) ASSERT_TRUE(p.update(0.1f));
  EXPECT_EQ(p.particles[0].pos, q.pos);
  EXPECT_EQ(p.particles[0].life, 0);
  EXPECT_TRUE(p.update(0)); // a zero step over dead particles: no 0 / 0
  EXPECT_FALSE(std::isnan(p.particles[0].pos.x));
}

TEST_F(ParticlesUpdate, SystemFadeOverItsLife) {
  p.lifeTotal = 5;
  p.fadeIn = 1;
  p.fadeOut = 2;
  struct Step {
    Flt dt, opacity;
    Bool running;
  };
  // The time runs 0.5, 2, 4, 5, 6. Fading in gives 0.5 / 1, the middle is full, and fading out
  // gives (5 - 4) / 2 = 0.5. At 5 the life is over, and the system keeps answering false
  // afterwards.
  const Step steps[] = {{0.5f, 0.5f, true}, {1.5f, 1, true}, {2, 0.5f, true}, {1, 0, false}, {1, 0, false}};
  for (const Step &s : steps) {
    EXPECT_EQ(p.update(s.dt), s.running) << p.time;
    EXPECT_NEAR(p.opacity, s.opacity, 1e-5f) << p.time;
  }
  // Without a lifeTotal the system doesn't end, its time stays at 0 and no fade applies.
  Particles endless;
  endless.sourceKind = PARTICLE_SOURCE_SHAPE;
  EXPECT_TRUE(endless.update(1));
  EXPECT_EQ(endless.opacity, 1);
  EXPECT_EQ(endless.time, 0);
  Particles inactive;
  EXPECT_FALSE(inactive.update(1));
}

TEST_F(ParticlesUpdate, FollowingTheSource) {
  struct Case {
    Flt follow;
    Flt share; // of the source's motion, for a particle at age/life 0.25 after the step
  };
  const Case cases[] = {{1, 1}, {0.5f, 0.75f * 0.75f}, {0, 0}};
  for (const Case &c : cases) {
    SetUp();
    p.follow = c.follow;
    Particle &q = p.particles[0];
    // Age 0.3 plus two steps of 0.1 is 0.5, a quarter of the life of 2. With follow 0.5 the
    // particle then takes 0.75 × 0.75 of the motion, so 4 units move it by 2.25.
    q = {0, {}, 0.3f, 2, 1, 0, Vec(5, 0, 0), Vec(0, 0, 0)};
    ASSERT_TRUE(p.update(0.1f)); // the first update sets prevMatrix only
    EXPECT_EQ(q.pos, Vec(5, 0, 0)) << c.follow;
    point.pos += Vec(0, 4, 0);
    ASSERT_TRUE(p.update(0.1f));
    EXPECT_NEAR(q.pos.y, 4 * c.share, 1e-4f) << c.follow;
    EXPECT_NEAR(q.pos.x, 5, 1e-4f) << c.follow;
    point.pos = Vec(1, 2, 3);
  }
  Particles copy;
  copy = p;
  point.pos += Vec(0, 4, 0);
  // Full following would carry the particle by the whole 4 units if the copy had kept the previous
  // matrix, so an unmoved particle is a clear answer.
  copy.follow = 1;
  const Vec before = copy.particles[0].pos;
  ASSERT_TRUE(copy.update(0));
  EXPECT_EQ(copy.particles[0].pos, before) << "a copy's first update carries nothing";
}

TEST_F(ParticlesUpdate, MotionDampingGrowth) {
  struct Case {
    Flt growth, radius;
  };
  for (const Case &c : {Case{0, 0}, Case{1, 1}, Case{4, 2}}) {
    SetUp();
    p.radiusGrowth = c.growth;
    p.damping = 0.75f;
    p.accel = Vec(0, -2, 0);
    Particle &q = p.particles[0];
    // Growth acts as a power of the step: 4^0.5 = 2 doubles the radius, and 0 removes it. Damping
    // comes before acceleration, otherwise vel.y would be -0.5, and the position uses the new
    // velocity: x is 2 × 0.5 = 1, not 4 × 0.5.
    q = {0, {}, 0, 10, 1, 0, Vec(0, 0, 0), Vec(4, 0, 0)};
    ASSERT_TRUE(p.update(0.5f));
    EXPECT_NEAR(q.radius, c.radius, 1e-5f) << c.growth;
    EXPECT_NEAR(q.vel.x, 2, 1e-5f);  // 4 × 0.25^0.5
    EXPECT_NEAR(q.vel.y, -1, 1e-5f); // accel × dt
    EXPECT_NEAR(q.pos.x, 1, 1e-5f);
    EXPECT_NEAR(q.pos.y, -0.5f, 1e-5f);
  }
}

TEST_F(ParticlesUpdate, SkeletonBonesPastTheEndTakeTheLast) {
  Skeleton skel;
  skel.setBoneCount(30);
  for (Int i = 0; i < 30; i++) {
    skel.bones[i].pos = Vec(Flt(i), 0, 0);
    skel.bones[i].dir = Vec(0, 0, 1);
    // A bone without length leaves a single point for births, so the position can be compared
    // exactly.
    skel.bones[i].length = 0;
  }
  SkelInstance inst;
  inst.skeleton = &skel;
  inst.bones.setNum(30);
  for (Int i = 0; i < 30; i++) inst.bones[i].matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 100, 0));
  p.setSourceSkel(&inst, false);
  // Entry 40 is past the 30 bones, so bone 29 is taken: its position (29, 0, 0) moved by its
  // matrix gives (29, 100, 0). The call above left bones null, so this list replaces nothing.
  p.bones = new Byte[1]{40};
  p.sourceCount = 1;
  p.resetParticle(0);
  EXPECT_EQ(p.particles[0].pos, Vec(29, 100, 0));
  // Missing sources are born at the matrix's position.
  p.matrix.pos = Vec(7, 8, 9);
  // 42 is no known kind and must behave like a kind whose source is missing.
  const Int kinds[] = {PARTICLE_SOURCE_SHAPE_PTR, PARTICLE_SOURCE_SHAPES, PARTICLE_SOURCE_POINT, PARTICLE_SOURCE_SKELETON,
                       PARTICLE_SOURCE_MESH, PARTICLE_SOURCE_SKINNED_MESH, 42};
  for (Int kind : kinds) {
    p.sourceKind = kind;
    p.source = nullptr;
    p.mesh.release();
    p.resetParticle(1);
    EXPECT_EQ(p.particles[1].pos, Vec(7, 8, 9)) << kind;
  }
}

} // namespace
} // namespace KV

namespace KV {
namespace {

// --- the store ---

Int OuterEmptied = 0;

// A mesh source is a counted reference: the system (and each copy) keeps the stored mesh alive.
TEST(ParticlesStoreTest, AMeshSourceHoldsTheStoredMesh) {
  KV::Test::TempDir dir;
  const Str name = KV::Test::S(dir / "rock.mesh");
  {
    Mesh m;
    m.createParts(1).parts[0].geometry.createBox(Box(Vec(0, 0, 0), Vec(1, 1, 1)));
    ASSERT_TRUE(m.save(name));
  }
  MeshRef rock;
  rock.get(name);
  ASSERT_TRUE(rock);
  Particles p;
  p.setSourceMesh(rock);
  EXPECT_EQ(p.sourceKind, PARTICLE_SOURCE_MESH);
  EXPECT_EQ(p.sourceCount, 1);
  Particles copy = p;
  // Two references remain, held by p and copy, so the mesh must stay in the store. The count is of
  // stored meshes, not references, and is therefore 1.
  rock.release();
  EXPECT_EQ(MeshStore.count, 1);
  EXPECT_EQ(copy.mesh.resource(), p.mesh.resource());
  p.del();
  EXPECT_EQ(MeshStore.count, 1); // the copy's reference
  p = copy;
  // Changing the kind of source must release the mesh as well. After that p holds the last
  // reference, and its del() empties the store.
  copy.setSourceSkel(nullptr, false); // another source gives the mesh back
  p.del();
  EXPECT_EQ(MeshStore.count, 0);
}

TEST(ParticlesStoreTest, LoadsByNameAndGoesWithTheRenderersStores) {
  KV::Test::TempDir dir;
  Particles p;
  // A source makes the system active. Without one the file would end after the hasData byte and
  // glow would be lost.
  p.setSourceShape(Shape(Vec(1, 2, 3)));
  p.glow = 7;
  const Str name = KV::Test::S(dir / "smoke.particle");
  ASSERT_TRUE(p.save(name, false));
  ImageStore.mode = RESOURCE_FIND;
  Particles *stored = ParticlesStore.get(name);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->glow, 7);
  EXPECT_EQ(stored->pass, PASS_BLEND);
  ParticlesStore.mode = RESOURCE_NULL;
  EXPECT_EQ(ParticlesStore.get(KV::Test::S(dir / "none.particle")), nullptr);

  // The hooks are global, so the set is kept here and put back at the end, together with the modes
  // of both stores.
  const RendererHookSet saved = RendererHooks;
  RendererHooks.emptyStores = [] { OuterEmptied++; };
  InstallParticlesHooks();
  InstallParticlesHooks(); // once only
  // One call must reach both the hook that was there before, which counts in OuterEmptied, and the
  // particle store. The object behind stored belongs to that store, so the pointer is not used
  // after this.
  RendererHooks.emptyStores();
  EXPECT_EQ(OuterEmptied, 1);
  EXPECT_EQ(ParticlesStore.count, 0);
  RendererHooks = saved;
  ParticlesStore.mode = RESOURCE_EXIT;
  ImageStore.mode = RESOURCE_EXIT;
}

} // namespace
} // namespace KV
