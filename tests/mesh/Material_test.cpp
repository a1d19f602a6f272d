// Materials: the "MTRL" file (hand-made fixtures of versions 7, 3 and 0, round trips, newer
// versions, damaged files), derived values, binding and the store's keeping rule.
#include "mesh/Material.h"

#include "graphics/Display.h"
#include "graphics/MainShader.h"
#include "graphics/Renderer.h"
#include "graphics/Shader.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "port/gpu/RecordingDevice.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace KV {
namespace {

// Follows a material from its file bytes to its binding on a device. Load and Save wrap an
// in-memory File, so fixtures written out byte by byte can be loaded, saved again and compared.
// MaterialFile creates the fallback materials and empties the global stores after each test;
// MaterialBinding adds a recording device and shader slots of its own, whose traces bound() reads
// and clears. The remaining tests cover how long materials stay in their store and in the
// multi-material cache.
typedef std::vector<Byte> Bytes;

// Float bytes of exactly representable values, little-endian.
#define F0 0x00, 0x00, 0x00, 0x00
#define F1 0x00, 0x00, 0x80, 0x3F       // 1
#define F_HALF 0x00, 0x00, 0x00, 0x3F   // 0.5
#define F_QUART 0x00, 0x00, 0x80, 0x3E  // 0.25
// Worked out: the bytes form 0x3F400000, which is 1.5 times 2 to the power -1, exactly 0.75. Exact
// values let the tests compare floats with EXPECT_EQ.
#define F_3Q 0x00, 0x00, 0x40, 0x3F     // 0.75
#define F_EIGHTH 0x00, 0x00, 0x00, 0x3E // 0.125
#define F2 0x00, 0x00, 0x00, 0x40       // 2
#define F3 0x00, 0x00, 0x40, 0x40       // 3
#define F4 0x00, 0x00, 0x80, 0x40       // 4
// A 32-bit length of 0 and nothing after it. The labels in V7 show the filled form: a length of 4,
// then the four letters of "skin".
#define EMPTY_STR 0x00, 0x00, 0x00, 0x00
#define EMPTY_RAW 0x00, 0x00, 0x00, 0x00, 0x00 // length 0, then the terminator

// Version 7: the 64-byte block, cull, technique, six image names, the two user labels.
const Bytes V7 = {
    'M', 'T', 'R', 'L', 0x07,
    F_HALF, F_QUART, F1, F_3Q,   // color
    F_EIGHTH, F_QUART, F_HALF,   // lightMapColor
    F_3Q,                        // specular
    F2,                          // custom
    F_HALF,                      // glow
    F_QUART,                     // normalScale
    F_EIGHTH,                    // bump
    F2,                          // texScale
    F3,                          // detailScale
    F4,                          // detailPower
    F_HALF,                      // reflect
    0x00,                        // cull: both sides
    0x05,                        // technique: Blend
    EMPTY_STR, EMPTY_STR, EMPTY_STR, EMPTY_STR, EMPTY_STR, EMPTY_STR,
    0x04, 0x00, 0x00, 0x00, 's', 'k', 'i', 'n',           // userShaderName
    0x05, 0x00, 0x00, 0x00, 'm', 'e', 't', 'a', 'l',      // userTypeName
};

// Builds a version 0 file with the given technique code. This layout has no lightMapColor, custom
// or texScale, so a load has to supply them.
Bytes Version0(Byte techniqueCode) {
  Bytes b = {'M', 'T', 'R', 'L', 0x00, 0xEE,                // the skipped byte
             F1, F_HALF, F1, F_QUART,                       // color, alpha 0.25
             F_HALF, F0, F_QUART, F_EIGHTH, F3, F_3Q, F_HALF, // specular .. reflect
             0x01, techniqueCode};
  // The 52 bytes so far are 6 of header, eleven floats (44) and 2 single bytes; 320 zeros follow,
  // which makes 372.
  b.resize(b.size() + 4 * 80, 0); // four empty 80-byte names
  return b;
}

// Compared with V7 this has one float less, as texScale is missing, five image names instead of
// six, names that carry a terminator, and no user labels.
const Bytes V3 = {
    'M', 'T', 'R', 'L', 0x03,
    F1, F1, F_HALF, F1,         // color
    F_QUART, F_QUART, F_QUART,  // lightMapColor
    F_HALF, F2, F0, F_QUART, F_EIGHTH, F3, F_3Q, F_HALF, // specular, custom, glow .. reflect
    0x01, 0x01,                 // cull, Alpha Test
    EMPTY_RAW, EMPTY_RAW, EMPTY_RAW, EMPTY_RAW, EMPTY_RAW,
};

Bool Load(Material &m, const Bytes &bytes) {
  File f;
  f.readMemory(bytes.data(), Long(bytes.size()));
  return m.load(f, nullptr);
}

Bytes Save(const Material &m, CChar *folder = nullptr) {
  File f;
  f.writeMemory();
  EXPECT_TRUE(m.save(f, folder));
  Bytes out(size_t(f.size()));
  // Writing leaves the position at the end, so it goes back to the start before the bytes are read
  // out.
  f.pos(0);
  f.get(out.data(), Int(out.size()));
  return out;
}

void ExpectFallbackValues(const Material &m) {
  // Compares the whole parameter block bit by bit, so a field added to MaterialParams is covered
  // without a change here.
  EXPECT_EQ(std::memcmp(&m.params(), &FallbackMaterial.params(), sizeof(MaterialParams)), 0);
  EXPECT_EQ(m.cull, 1);
  EXPECT_EQ(m.technique, MTECH_DEFAULT);
  EXPECT_FALSE(m.base0);
  EXPECT_TRUE(m.writesDepth);
}

class MaterialFile : public testing::Test {
 protected:
  void SetUp() override { InitMaterials(); }
  void TearDown() override {
    // The damage test switches the mode to RESOURCE_FIND, and this puts it back for the tests that
    // follow.
    ImageStore.mode = RESOURCE_EXIT;
    // Materials hold references to images, so their store is emptied before the image store.
    MaterialStore.del();
    ImageStore.del();
  }
};

TEST_F(MaterialFile, Version7FixtureLoadsFieldByField) {
  Material m;
  ASSERT_TRUE(Load(m, V7));
  EXPECT_EQ(m.color.x, 0.5f);
  EXPECT_EQ(m.color.y, 0.25f);
  EXPECT_EQ(m.color.z, 1.0f);
  EXPECT_EQ(m.color.w, 0.75f);
  EXPECT_EQ(m.lightMapColor.x, 0.125f);
  EXPECT_EQ(m.lightMapColor.z, 0.5f);
  EXPECT_EQ(m.specular, 0.75f);
  EXPECT_EQ(m.custom, 2.0f);
  EXPECT_EQ(m.glow, 0.5f);
  EXPECT_EQ(m.normalScale, 0.25f);
  EXPECT_EQ(m.bump, 0.125f);
  EXPECT_EQ(m.texScale, 2.0f);
  EXPECT_EQ(m.detailScale, 3.0f);
  EXPECT_EQ(m.detailPower, 4.0f);
  EXPECT_EQ(m.reflect, 0.5f);
  EXPECT_EQ(m.cull, 0);
  EXPECT_EQ(m.technique, MTECH_BLEND);
  EXPECT_FALSE(m.base0 || m.base1 || m.detailMap || m.macroMap || m.reflectionMap || m.lightMap);
  EXPECT_STREQ(m.userShaderName.text(), "skin");
  EXPECT_STREQ(m.userTypeName.text(), "metal");
  EXPECT_EQ(m.userShader, 0); // no enumeration installed
  // Derived on load: Blend writes no depth; the glow byte of 0.5.
  EXPECT_FALSE(m.writesDepth);
  EXPECT_FALSE(m.alphaTestSolid);
  EXPECT_EQ(m.blendFactor.a, 128);
  EXPECT_EQ(m.multiParams.texScale, 2.0f);
}

TEST_F(MaterialFile, WriteReadWriteIsByteIdentical) {
  Material m;
  ASSERT_TRUE(Load(m, V7));
  // Holds only while save writes version 7; if the written format changes, this needs a fixture of
  // the new version.
  EXPECT_EQ(Save(m), V7);

  // With images: their names are written relative to the folder and found there again.
  KV::Test::TempDir dir;
  Image a(4, 2, 1, B8G8R8A8, IMAGE_SOFT, 1), b(4, 2, 1, B8G8R8A8, IMAGE_SOFT, 1);
  ASSERT_TRUE(a.saveFile(KV::Test::S(dir / "a.gfx")));
  ASSERT_TRUE(b.saveFile(KV::Test::S(dir / "b.n.gfx")));
  m.base0.load(KV::Test::S(dir / "a.gfx"));
  m.base1.load(KV::Test::S(dir / "b.n.gfx"));
  m.refreshDerived();
  Str file = KV::Test::S(dir / "m.mtrl");
  ASSERT_TRUE(m.save(file));
  Material back;
  ASSERT_TRUE(back.load(file));
  // Equal pointers show that the relative name led back to the same file, since both references
  // share one entry in ImageStore.
  EXPECT_EQ(back.base0.resource(), m.base0.resource());
  EXPECT_EQ(back.base1.resource(), m.base1.resource());
  Str folder = KV::Test::S(dir.path);
  Bytes first = Save(m, folder.text()), second = Save(back, folder.text());
  EXPECT_EQ(first, second);
  const char name[] = "a.gfx";
  // The search range is 5 characters long, which leaves out the literal's closing zero; the file
  // stores a length instead.
  EXPECT_NE(std::search(first.begin(), first.end(), name, name + 5), first.end());
}

TEST_F(MaterialFile, LabelsOutsideAsciiSaveAndLoadBack) {
  Material m;
  m.reset();
  // The escape ends before the m, which is not a hex digit, so the label is the byte 0xB5 and then
  // an m.
  m.userShaderName = "\xB5m";
  Bytes saved = Save(m);
  Material back;
  ASSERT_TRUE(Load(back, saved));
  EXPECT_EQ(Save(back), saved);
}

TEST_F(MaterialFile, OldVersionsTakeTheDefaultsOfWhatTheyLack) {
  Material fur;
  ASSERT_TRUE(Load(fur, Version0(4)));
  EXPECT_EQ(fur.technique, MTECH_FUR);
  // The fixture stores a detailPower of 0.75; for Fur, the alpha of 0.25 replaces it and the
  // colour's alpha becomes 1.
  EXPECT_EQ(fur.detailPower, 0.25f); // the colour alpha moved
  EXPECT_EQ(fur.color.w, 1.0f);
  EXPECT_EQ(fur.specular, 0.5f);
  EXPECT_EQ(fur.custom, 0.0f);
  EXPECT_EQ(fur.texScale, 1.0f);
  EXPECT_EQ(fur.lightMapColor.x, 0.0f);

  // Version 0 numbers its techniques differently: 5 is Grass here but Blend in the version 7
  // fixture. Code 9 checks that an unknown number ends as Default.
  const struct { Byte code; MaterialTechnique tech; } codes[] = {
      {0, MTECH_DEFAULT}, {1, MTECH_ALPHA_TEST}, {2, MTECH_DEFAULT}, {5, MTECH_GRASS}, {9, MTECH_DEFAULT}};
  for (const auto &c : codes) {
    Material m;
    ASSERT_TRUE(Load(m, Version0(c.code))) << int(c.code);
    EXPECT_EQ(m.technique, c.tech) << int(c.code);
    EXPECT_EQ(m.color.w, 0.25f) << "only Fur moves its alpha";
  }

  Material v3;
  ASSERT_TRUE(Load(v3, V3));
  EXPECT_EQ(v3.technique, MTECH_ALPHA_TEST);
  EXPECT_EQ(v3.lightMapColor.y, 0.25f);
  EXPECT_EQ(v3.custom, 2.0f);
  EXPECT_EQ(v3.texScale, 1.0f);
  EXPECT_FALSE(v3.macroMap);
  EXPECT_TRUE(v3.alphaTestSolid);
}

TEST_F(MaterialFile, NewerVersionWrongMagicAndMissingFileGiveTheFallback) {
  Bytes v8 = V7;
  // Byte 4 is the version, right after the four letters of the magic.
  v8[4] = 0x08;
  Bytes magic = V7;
  magic[3] = 'X';
  for (const Bytes *b : {&v8, &magic}) {
    Material m;
    // A good load first fills the material with other values, so the failed load must really reset
    // it and not just leave a new one untouched.
    ASSERT_TRUE(Load(m, V7));
    EXPECT_FALSE(Load(m, *b));
    ExpectFallbackValues(m);
    EXPECT_EQ(m.userShaderName.length(), 0);
  }
  Material m;
  KV::Test::TempDir dir;
  EXPECT_FALSE(m.load(KV::Test::S(dir / "none.mtrl")));
  ExpectFallbackValues(m);
}

TEST_F(MaterialFile, TruncatedAndCorruptedFilesLoadOrFailCleanly) {
  ImageStore.mode = RESOURCE_FIND; // a damaged name finds no image instead of ending the run
  for (const Bytes *fixture : {&V7, &V3}) {
    const Bytes full = fixture == &V3 ? V3 : V7;
    // Every shorter length has to fail, from the empty file to the one that lacks only its last
    // byte.
    for (size_t n = 0; n < full.size(); n++) {
      Bytes cut(full.begin(), full.begin() + Long(n));
      Material m;
      EXPECT_FALSE(Load(m, cut)) << n;
      ExpectFallbackValues(m);
    }
    // Each byte in turn becomes 0x00, 0xFF, 0x80 or itself with the lowest bit flipped. In a
    // length field this gives huge sizes, in the technique byte codes outside the enumeration.
    for (size_t i = 0; i < full.size(); i++)
      for (Byte v : {Byte(0x00), Byte(0xFF), Byte(0x80), Byte(full[i] ^ 0x01)}) {
        Bytes bad = full;
        bad[i] = v;
        Material m;
        // A damaged file may still load, for example when only a colour changed, so the fallback
        // is expected just after a failure. The technique must be in range either way, as later
        // code may use it as an index.
        if (!Load(m, bad)) ExpectFallbackValues(m);
        EXPECT_LT(Int(m.technique), Int(MTECH_NUM));
      }
  }
  Bytes v0 = Version0(4);
  // Steps of 7 keep this short and still cut inside the header, the floats and the 80-byte names.
  for (size_t n = 0; n < v0.size(); n += 7) {
    Material m;
    EXPECT_FALSE(Load(m, Bytes(v0.begin(), v0.begin() + Long(n)))) << n;
  }
}

TEST_F(MaterialFile, SaveFailsWithoutAFolderAndKeepsTheOldFile) {
  KV::Test::TempDir dir;
  Material m;
  m.reset();
  EXPECT_FALSE(m.save(KV::Test::S(dir / "missing/m.mtrl")));
  Str file = KV::Test::S(dir / "m.mtrl");
  ASSERT_TRUE(m.save(file));
  // The changed glow tells the second save from the first when the file is read back.
  m.glow = 0.5f;
  ASSERT_TRUE(m.save(file));
  Material back;
  ASSERT_TRUE(back.load(file));
  EXPECT_EQ(back.glow, 0.5f);
  EXPECT_EQ(KV::Test::FolderNames(dir.path), std::vector<std::string>{"m.mtrl"}); // no temporary left
}

// --- derived values ---

TEST_F(MaterialFile, GlowByteRoundsAndClamps) {
  // A damaged file may hold any float: huge and NaN values give a byte too.
  const struct { Flt glow; Byte byte; } cases[] = {{0.5f, 128}, {2.0f, 255}, {-1.0f, 0}, {0.0f, 0}, {1.0f, 255}, {0.1f, 26},
                                                   {1e30f, 255}, {-1e30f, 0}, {std::numeric_limits<Flt>::quiet_NaN(), 0}};
  for (const auto &c : cases) {
    Material m;
    m.reset();
    m.glow = c.glow;
    m.refreshDerived();
    // The glow is scaled by 255 and rounded: 0.5 gives 127.5 and so 128, 0.1 gives 25.5 and so 26.
    // Values outside 0 to 1 end at 0 or 255, and NaN at 0.
    EXPECT_EQ(m.blendFactor.a, c.byte) << c.glow;
    // Bytes are added as ints and cannot be negative, so a sum of 0 means that all three are 0.
    EXPECT_EQ(m.blendFactor.r + m.blendFactor.g + m.blendFactor.b, 0);
  }
}

TEST_F(MaterialFile, BumpBlockFollowsTheBaseImageAspect) {
  KV::Test::TempDir dir;
  Image wide(512, 256, 1, B8G8R8A8, IMAGE_SOFT, 1), n(4, 4, 1, B8G8R8A8, IMAGE_SOFT, 1);
  ASSERT_TRUE(wide.saveFile(KV::Test::S(dir / "wide.gfx")));
  ASSERT_TRUE(n.saveFile(KV::Test::S(dir / "wide.n.gfx")));
  Material m;
  m.reset();
  m.bump = 0.03f;
  m.base0.load(KV::Test::S(dir / "wide.gfx"));
  m.refreshDerived();
  for (Flt v : m.multiParams.bump) EXPECT_EQ(v, 0.0f) << "no bump block without base1";
  m.base1.load(KV::Test::S(dir / "wide.n.gfx"));
  m.refreshDerived();
  // The first two are the bump scaled to the 512 x 256 image: 0.03 * 256 / 512 = 0.015 across and
  // 0.03 down. The next two are minus half of each, -0.0075 and -0.015. The 4 x 4 size of base1
  // plays no part.
  const Flt want[6] = {0.015f, 0.03f, -0.0075f, -0.015f, 0.03f, 256};
  for (Int i = 0; i < 6; i++) EXPECT_FLOAT_EQ(m.multiParams.bump[i], want[i]) << i;
  // With base1: the normal channels are remapped, specular and glow come from the image.
  EXPECT_FLOAT_EQ(m.multiParams.base1Mul.y, 2 * m.normalScale);
  EXPECT_FLOAT_EQ(m.multiParams.base1Add.w, -m.normalScale);
  m.bump = 0;
  m.refreshDerived();
  EXPECT_EQ(m.multiParams.bump[5], 0.0f);
}

TEST_F(MaterialFile, FallbackMaterialsDifferOnlyInCulling) {
  EXPECT_EQ(FallbackMaterial.cull, 1);
  EXPECT_EQ(FallbackMaterialTwoSided.cull, 0);
  EXPECT_EQ(std::memcmp(&FallbackMaterial.params(), &FallbackMaterialTwoSided.params(), sizeof(MaterialParams)), 0);
  EXPECT_EQ(FallbackMaterial.normalScale, 0.5f);
  EXPECT_EQ(FallbackMaterial.bump, 0.03f);
  EXPECT_EQ(FallbackMaterial.detailScale, 4.0f);
  EXPECT_EQ(FallbackMaterial.multiParams.detailMul, 0.0f); // no detail map
  Material fresh;
  EXPECT_EQ(fresh.color.w, 0.0f); // the constructor's zeros; reset gives the defaults
  fresh.reset();
  EXPECT_EQ(fresh.color.w, 1.0f);
}

TEST_F(MaterialFile, FitToImagesAdaptsValuesAndTechnique) {
  Material m;
  m.reset();
  // Cleared first, so the 0.03 below can only come from fitToImages.
  m.bump = 0;
  m.fitToImages(true, false, true, true, true, false);
  EXPECT_EQ(m.bump, 0.03f);
  EXPECT_EQ(m.normalScale, 0.5f);
  EXPECT_EQ(m.specular, 1.0f);
  EXPECT_EQ(m.glow, 1.0f);
  EXPECT_EQ(m.technique, MTECH_ALPHA_TEST);
  EXPECT_EQ(m.color.w, 0.9f);
  // The same material is fitted again, so earlier results must be undone: bump goes from 0.03 to
  // 0, normalScale from 0.5 to 1 and the technique from Alpha Test to Default.
  m.fitToImages(false, true, false, false, false, false);
  EXPECT_EQ(m.bump, 0.0f);
  EXPECT_EQ(m.normalScale, 1.0f);
  EXPECT_EQ(m.technique, MTECH_DEFAULT);
}

// --- binding ---

class MaterialBinding : public MaterialFile {
 protected:
  GPU::RecordingDevice device;
  ShaderImage col;
  ShaderParam *param = nullptr;
  Byte glowFlag = 0;

  void SetUp() override {
    MaterialFile::SetUp();
    Display = DisplayClass();
    D3DDevice = &device;
    MainShader.params.clear();
    MainShader.params.slots[SLOT_COL] = &col;
    param = ShaderConstants(AnsiStr("Material"));
    // ShaderConstants finds the parameter by name and it outlives the test, so only the first test
    // that gets here defines it.
    if (!param->defined()) {
      Mems<ShaderTranslation> copies;
      copies.setNum(1);
      // A single copy covers the whole 64-byte block, the size of the material's parameters in the
      // file.
      copies[0] = {0, 0, 64};
      param->define(64, 64, 1, copies);
    }
    MainShader.params.slots[SLOT_MATERIAL] = param;
    // Binding is skipped when the same address is already current. A local material of an earlier
    // test may have had the address of a new one, so the record is cleared before each test.
    ResetActiveMaterials();
    bound(); // what defining the parameter left
  }
  void TearDown() override {
    // The slot points to col, a member of this fixture, so it is cleared before the fixture goes
    // away.
    MainShader.params.clear();
    ResetActiveMaterials();
    // makeCurrent sets this global for a glowing material.
    Renderer.glowRequested = false;
    D3DDevice = nullptr;
    MaterialFile::TearDown();
  }
  // Whether the last calls bound: the image slot, the parameter block or a device state written.
  Bool bound() {
    // Reading also clears: the result covers only what happened since the last call, and a second
    // call in a row gives false.
    Bool b = col.image != nullptr || *param->changed || !device.calls.empty();
    col.image = nullptr;
    *param->changed = false;
    device.clearCalls();
    return b;
  }
};

TEST_F(MaterialBinding, SecondMakeCurrentBindsNothingUntilReset) {
  KV::Test::TempDir dir;
  Image img(2, 2, 1, B8G8R8A8, IMAGE_SOFT, 1);
  ASSERT_TRUE(img.saveFile(KV::Test::S(dir / "c.gfx")));
  Material m;
  m.reset();
  m.base0.load(KV::Test::S(dir / "c.gfx"));
  m.glow = 0.5f;
  m.refreshDerived();

  m.makeCurrent();
  // The image and the recorded calls are checked before bound(), which wipes both.
  EXPECT_EQ(col.image, m.base0.resource());
  EXPECT_EQ(device.callsOf(GPU::RecordingDevice::CALL_RENDER_STATE).size(), 1u); // the blend factor
  EXPECT_TRUE(bound());
  EXPECT_EQ(CurrentMaterial, &m);
  EXPECT_TRUE(Renderer.glowRequested);
  m.makeCurrent();
  EXPECT_FALSE(bound());

  ResetActiveMaterials();
  m.makeCurrent();
  EXPECT_TRUE(bound());

  m.refreshDerived(); // the current material changed: the next call binds
  m.makeCurrent();
  EXPECT_TRUE(bound());

  // Another variant compares with its own slot the same way.
  m.makeCurrentForList();
  // The makeCurrent before it is enough for the list variant as well, so nothing is left to bind
  // until the reset.
  EXPECT_FALSE(bound());
  ResetActiveMaterials();
  m.makeCurrentForList();
  EXPECT_TRUE(bound());
  // Binding for several materials drops the single current one, so a later makeCurrent cannot take
  // its own state as still bound.
  m.makeCurrentMulti(0);
  EXPECT_EQ(CurrentMaterial, nullptr);
  EXPECT_EQ(MaterialSlots[0], &m);
}

TEST_F(MaterialBinding, CoverageBindsOnlyForAlphaTestedTechniques) {
  Material m;
  m.reset();
  m.makeCurrentAlpha();
  EXPECT_FALSE(bound());
  ResetActiveMaterials();
  m.technique = MTECH_LEAF;
  m.refreshDerived();
  m.makeCurrentAlpha();
  EXPECT_TRUE(bound());
}

TEST_F(MaterialFile, PendingDrawRecordsKeepAMaterialInTheStore) {
  KV::Test::TempDir dir;
  Str file = KV::Test::S(dir / "kept.mtrl");
  Material m;
  m.reset();
  ASSERT_TRUE(m.save(file));
  // Round 0 holds the material by its drawRefs count, round 1 by a place in one of its draw lists.
  for (Int which = 0; which < 2; which++) {
    // A bare pointer that owns nothing: once the block ends and ref is gone, only the pending draw
    // record keeps the material.
    Material *held;
    {
      MaterialRef ref;
      ref.load(file);
      ASSERT_TRUE(ref);
      held = ref.resource();
      if (which == 0)
        held->drawRefs = 1;
      else
        held->listIndex[2] = 0;
    }
    EXPECT_EQ(MaterialStore.find(file, Str(), false), held) << which;
    // Both marks return to their idle values before the store is emptied, as no real draw record
    // stands behind them.
    held->drawRefs = 0;
    held->listIndex[2] = -1;
    MaterialStore.del();
  }
  {
    MaterialRef ref;
    ref.load(file);
  }
  // The counterpart: with no record pending, the end of the last reference takes the material out
  // of the store.
  EXPECT_EQ(MaterialStore.find(file, Str(), false), nullptr);
}

TEST_F(MaterialFile, DestroyingAMaterialDropsItsMultiMaterialEntries) {
  // Only a is a pointer; b is a local object. That way a can be deleted halfway through while b
  // stays alive.
  Material *a = new Material, b;
  MaterialSet set;
  set.m[0] = &b;
  set.m[1] = a;
  // Calling the cache creates the entry, while find() only looks. The checks after the delete use
  // find(), as a call would make the lost entry again.
  MultiMaterialEntry *e = MultiMaterialCache(set);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->listIndex, -1);
  MaterialSet other;
  other.m[0] = &b;
  ASSERT_NE(MultiMaterialCache(other), nullptr);
  delete a;
  EXPECT_EQ(MultiMaterialCache.find(set), nullptr);
  EXPECT_NE(MultiMaterialCache.find(other), nullptr);
  // The cache is global, so the entry still keyed by b's address is removed before the test ends.
  MultiMaterialCache.del();
}

TEST(MaterialSetOrder, ComparesThePointersFirstToLast) {
  Material x, y;
  MaterialSet a, b;
  a.m[0] = b.m[0] = &x;
  EXPECT_EQ(MaterialSet::compare(a, b), 0);
  // The second entry of b is still null, and null sorts below an address, so the result does not
  // depend on where x and y lie in memory.
  a.m[1] = &y;
  EXPECT_EQ(MaterialSet::compare(a, b), 1);
  EXPECT_EQ(MaterialSet::compare(b, a), -1);
}

} // namespace
} // namespace KV
