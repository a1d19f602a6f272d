// The terrain imports and the heightmap resize: area ranges and the undo limit, heights set, added
// and subtracted through the window's apply, a 16-bit image's levels, colours set and blended,
// material weights set and blended, and the resize rewriting every area file (also when it is
// killed midway), and the path resize.
#include "../WorldCoreFixtures.h"
#include "edit/world/tools/HeightmapResize.h"
#include "edit/world/tools/ModeHeightmap.h"
#include "edit/world/tools/TerrainImport.h"
#include "game/AreaPath.h"
#include "gui/Desktop.h"
#include "misc/ChunkFile.h"
#include "misc/FileSystem.h"
#include "misc/Text.h"

#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

using namespace KV;
using namespace KV::Edit;
using namespace KV::Test;

namespace {

// A w x h PNG of 8 or 16 bits per channel, channels 1 (grey) or 4 (RGBA); values 0..65535 or 0..255.
void WritePng(const std::string &path, Int w, Int h, Int channels, Int bits, const std::vector<UInt> &values) {
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), bits, channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const Int bytes = bits / 8;
  std::vector<Byte> row(size_t(w * channels * bytes));
  for (Int y = 0; y < h; y++) {
    for (Int i = 0; i < w * channels; i++) {
      const UInt v = values[size_t(y * w * channels + i)];
      if (bytes == 2) row[size_t(i * 2)] = Byte(v >> 8), row[size_t(i * 2 + 1)] = Byte(v); // big-endian
      else row[size_t(i)] = Byte(v);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// One colour everywhere, RGBA 8-bit.
std::string SolidPng(const std::string &path, Color c) {
  std::vector<UInt> v;
  for (Int i = 0; i < 16; i++) v.insert(v.end(), {c.r, c.g, c.b, c.a});
  WritePng(path, 4, 4, 4, 8, v);
  return path;
}

// The resolution of the heightmap stored in an area file, read as it lies (no resampling).
Int StoredResolution(const std::string &path) {
  File f;
  if (!f.readDisk(S(path))) return -1;
  ChunkFileReader r;
  if (!r.init(f)) return -1;
  while (File *c = r.next())
    if (EqualPath(r.name(), u"Heightmap")) {
      AreaHeightmap hm;
      return hm.load(*c) ? hm.resolution() : -1;
    }
  return 0;
}

struct ImportTest : WorldTest {
  Material grass, rock, sand;
  void SetUp() override {
    WorldTest::SetUp();
    we.settings.world.setAreaSize(32);
    we.settings.world.setHeightmapRes(17);
    for (Material *m : {&grass, &rock, &sand}) m->reset();
    we.brushMaterial = MaterialRef::Of(&grass);
    // The windows are globals: built once, on a desktop that lives as long.
    static Desktop desk;
    static Bool built = false;
    if (!built) {
      HeightmapImportWin.create(desk);
      ColormapImportWin.create(desk);
      MaterialImportWin.create(desk);
      HeightmapResizeWin.create(desk);
      PathResizeWin.create(desk);
      built = true;
    }
  }
  void TearDown() override {
    we.brushMaterial.clear();
    for (Int k = 0; k < 4; k++) MaterialImportWin.setMaterial(k, MaterialRef());
    WorldTest::TearDown();
  }
  static void setRange(TerrainImportWindow &w, Int mode, VecI2 p, VecI2 r) {
    w.rangeMode.select(mode, true);
    w.posX.setText(IntToText(p.x), true);
    w.posZ.setText(IntToText(p.y), true);
    w.rangeX.setText(IntToText(r.x), true);
    w.rangeZ.setText(IntToText(r.y), true);
  }
  Area &loaded(VecI2 c) {
    Area &a = *we.getArea(c);
    a.loadData();
    return a;
  }
};

// --- range and undo limit ---

TEST(ImportRange, Table) {
  struct Case {
    const char *what;
    Int mode;
    VecI2 p, r;
    RectangleI expect;
  };
  const VecI2 p(10, 20);
  const Case cases[] = {
      {"radius 0", 0, p, VecI2(0, 0), RectangleI(10, 20, 10, 20)},
      {"radius 5", 0, p, VecI2(5, 5), RectangleI(5, 15, 15, 25)},
      {"negative radius counts as 0", 0, p, VecI2(-3, 2), RectangleI(10, 18, 10, 22)},
      {"size 3, 1", 1, p, VecI2(3, 1), RectangleI(10, 20, 12, 20)},
      {"size -3, -3", 1, p, VecI2(-3, -3), RectangleI(8, 18, 10, 20)},
      {"size 0", 1, p, VecI2(0, 0), RectangleI(10, 20, 10, 20)},
      {"target x-4, z+2", 2, p, VecI2(6, 22), RectangleI(6, 20, 10, 22)},
      {"target on the position", 2, p, p, RectangleI(10, 20, 10, 20)},
      {"unknown mode is a radius", 7, p, VecI2(1, 1), RectangleI(9, 19, 11, 21)},
  };
  for (const Case &c : cases) {
    RectangleI r = ImportAreaRange(c.mode, c.p, c.r);
    EXPECT_EQ(r.min, c.expect.min) << c.what;
    EXPECT_EQ(r.max, c.expect.max) << c.what;
  }
  RectangleI r = ImportAreaRange(0, p, VecI2(5, 5));
  EXPECT_EQ((r.max.x - r.min.x + 1) * (r.max.y - r.min.y + 1), 121);
}

TEST(ImportRange, UndoLimit) {
  EXPECT_TRUE(ImportUndoAllowed(RectangleI(0, 0, 63, 63), 65));   // 4,096 areas
  EXPECT_FALSE(ImportUndoAllowed(RectangleI(0, 0, 4096, 0), 65)); // 4,097
  EXPECT_FALSE(ImportUndoAllowed(RectangleI(-100000, -100000, 100000, 100000), 129)); // no overflow
}

TEST_F(ImportTest, WindowRangeParsesItsFields) {
  HeightmapImport &w = HeightmapImportWin;
  setRange(w, 0, VecI2(3, -2), VecI2(5, 5));
  w.posX.setText(u"2.5", true); // half away from zero
  w.rangeZ.setText(u"none", true);
  RectangleI r = w.areaRange();
  EXPECT_EQ(r.min, VecI2(-2, -2));
  EXPECT_EQ(r.max, VecI2(8, -2));
}

// --- heightmap import ---

TEST_F(ImportTest, SetBlackAndWhiteBetweenMinAndMax) {
  HeightmapImport &w = HeightmapImportWin;
  w.source.del();
  ApplyHeightmapImport(); // no image yet: nothing
  EXPECT_EQ(we.findArea(VecI2(0, 0)), nullptr);
  const std::string black = SolidPng(tmp / "black.png", Color(0, 0, 0, 255));
  const std::string white = SolidPng(tmp / "white.png", Color(255, 255, 255, 255));
  w.applyMode.select(0, true);
  w.minY.setText(u"-16", true);
  w.maxY.setText(u"16", true);
  struct Case {
    std::string file;
    const char16_t *minY, *maxY;
    Flt expect;
  };
  const Case cases[] = {{black, u"-16", u"16", -0.5f}, {white, u"-16", u"16", 0.5f}, {white, u"16", u"-16", -0.5f}};
  for (const Case &c : cases) {
    w.setImage(S(c.file));
    ASSERT_TRUE(w.source.is());
    w.minY.setText(c.minY, true);
    w.maxY.setText(c.maxY, true);
    setRange(w, 1, VecI2(0, 0), VecI2(2, 1));
    ApplyHeightmapImport();
    for (Int x = 0; x < 2; x++) {
      // Written to disk and freed.
      Area *a = we.findArea(VecI2(x, 0));
      ASSERT_TRUE(a);
      EXPECT_FALSE(a->loaded);
      EXPECT_TRUE(std::filesystem::exists(areaPath(session, VecI2(x, 0))));
      Area &l = loaded(VecI2(x, 0));
      ASSERT_TRUE(l.heightmap);
      EXPECT_NEAR(l.heightmap->h(0, 0), c.expect, 1e-5f) << c.file;
      EXPECT_NEAR(l.heightmap->h(16, 16), c.expect, 1e-5f) << c.file;
      l.unloadData();
    }
  }
}

TEST_F(ImportTest, AddSubAndSharedEdges) {
  HeightmapImport &w = HeightmapImportWin;
  // A horizontal ramp over two areas: their shared edge samples the same place of the image.
  std::vector<UInt> ramp;
  for (Int y = 0; y < 8; y++)
    for (Int x = 0; x < 64; x++) ramp.push_back(UInt(x * 4));
  WritePng(tmp / "ramp.png", 64, 8, 1, 8, ramp);
  w.setImage(S(tmp / "ramp.png"));
  w.applyMode.select(0, true);
  w.minY.setText(u"0", true);
  w.maxY.setText(u"32", true);
  setRange(w, 2, VecI2(0, 0), VecI2(1, 0));
  ApplyHeightmapImport();
  Area &a = loaded(VecI2(0, 0)), &b = loaded(VecI2(1, 0));
  for (Int y = 0; y < 17; y++) EXPECT_FLOAT_EQ(a.heightmap->h(16, y), b.heightmap->h(0, y)) << y;
  EXPECT_LT(a.heightmap->h(0, 8), a.heightmap->h(16, 8));
  const Flt before = b.heightmap->h(8, 8);
  a.unloadData();
  b.unloadData();
  // Add of black changes nothing; Sub of white lowers by maxY.
  w.setImage(S(SolidPng(tmp / "k.png", Color(0, 0, 0, 255))));
  w.applyMode.select(1, true);
  ApplyHeightmapImport();
  EXPECT_FLOAT_EQ(loaded(VecI2(1, 0)).heightmap->h(8, 8), before);
  we.findArea(VecI2(1, 0))->unloadData();
  w.setImage(S(SolidPng(tmp / "w.png", Color(255, 255, 255, 255))));
  w.applyMode.select(2, true);
  w.maxY.setText(u"8", true);
  ApplyHeightmapImport();
  EXPECT_NEAR(loaded(VecI2(1, 0)).heightmap->h(8, 8), before - 8.0f / 32, 1e-5f);
}

TEST_F(ImportTest, UndoRestoresTheStepAndIsOffAboveTheLimit) {
  HeightmapImport &w = HeightmapImportWin;
  w.setImage(S(SolidPng(tmp / "w.png", Color(255, 255, 255, 255))));
  w.applyMode.select(0, true);
  w.minY.setText(u"-16", true);
  w.maxY.setText(u"16", true);
  setRange(w, 0, VecI2(0, 0), VecI2(0, 0));
  w.allowUndo.setState(true, true);
  w.allowUndo.setHidden(false);
  Area &a = loaded(VecI2(0, 0));
  a.ensureHeightmap(false, false);
  a.heightmap->h(3, 3) = 0.25f;
  a.unloadData();
  ApplyHeightmapImport();
  EXPECT_EQ(we.snapshots.count, 1);
  ASSERT_TRUE(we.undo());
  Area &back = loaded(VecI2(0, 0));
  EXPECT_FLOAT_EQ(back.heightmap->h(3, 3), 0.25f);
  back.unloadData();
  // Hidden (above the limit) means no undo even while checked.
  w.allowUndo.setHidden(true);
  EXPECT_FALSE(w.undoChosen());
  ApplyHeightmapImport();
  EXPECT_EQ(we.snapshots.count, 0);
}

TEST_F(ImportTest, SixteenBitImageKeepsEveryLevel) {
  std::vector<UInt> ramp(65536);
  for (UInt i = 0; i < 65536; i++) ramp[i] = i;
  WritePng(tmp / "ramp16.png", 256, 256, 1, 16, ramp);
  HeightmapImport &w = HeightmapImportWin;
  w.setImage(S(tmp / "ramp16.png"));
  ASSERT_TRUE(w.source.is());
  ASSERT_EQ(w.source.type, F32);
  std::set<Flt> levels;
  for (Int y = 0; y < 256; y++)
    for (Int x = 0; x < 256; x++) levels.insert(w.source.getPixelF(x, y));
  EXPECT_EQ(levels.size(), 65536u);
  EXPECT_FLOAT_EQ(w.source.getPixelF(255, 255), 1.0f);
  EXPECT_NEAR(w.source.getPixelF(1, 0), 1.0f / 65535, 1e-10f);
  // A file that is no image leaves the source empty, and Apply then does nothing.
  WriteBytes(tmp / "bad.png", Bytes{1, 2, 3});
  w.setImage(S(tmp / "bad.png"));
  EXPECT_FALSE(w.source.is());
}

// --- colour-map import ---

TEST_F(ImportTest, ColoursSetAndBlend) {
  Area &a = loaded(VecI2(0, 0));
  a.ensureHeightmap(false, false);
  AreaHeightmap &hm = *a.heightmap;
  Image red;
  red.create(4, 4, 1, B8G8R8A8, IMAGE_SOFT, 1);
  for (Int y = 0; y < 4; y++)
    for (Int x = 0; x < 4; x++) red.color(x, y, Color(255, 0, 0, x < 2 ? 0 : 255));
  const RectangleI one(0, 0, 0, 0);
  // Blend over a missing map: made white R8G8B8 first.
  ImportColours(hm, VecI2(0, 0), one, red, 1, false, 0);
  ASSERT_EQ(hm.color.type, R8G8B8);
  EXPECT_EQ(hm.color.getColor(5, 5), Color(255, 255, 255, 255));
  // Blend 0.25 on a float white map, before any conversion to bytes.
  hm.color.create(17, 17, 1, F32_3, IMAGE_SOFT, 1);
  for (Int y = 0; y < 17; y++)
    for (Int x = 0; x < 17; x++) hm.color.colorF(x, y, Vec4(1, 1, 1, 1));
  ImportColours(hm, VecI2(0, 0), one, red, 1, false, 0.25f);
  Vec4 c = hm.color.getColorF(8, 8);
  EXPECT_NEAR(c.x, 1, 1e-5f);
  EXPECT_NEAR(c.y, 0.75f, 1e-5f);
  EXPECT_NEAR(c.z, 0.75f, 1e-5f);
  // Image alpha: transparent left columns stay, opaque right ones take the colour at alpha 2 (= 1).
  for (Int y = 0; y < 17; y++)
    for (Int x = 0; x < 17; x++) hm.color.colorF(x, y, Vec4(1, 1, 1, 1));
  ImportColours(hm, VecI2(0, 0), one, red, 1, true, 2);
  EXPECT_NEAR(hm.color.getColorF(0, 8).y, 1, 1e-4f);
  EXPECT_NEAR(hm.color.getColorF(16, 8).y, 0, 1e-4f);
  // Set writes the image as it is.
  hm.color.del();
  ImportColours(hm, VecI2(0, 0), one, red, 0, false, 0);
  EXPECT_EQ(hm.color.getColor(16, 0), Color(255, 0, 0, 255));
}

TEST_F(ImportTest, ColormapWindowApplyWritesTheRange) {
  ColormapImport &w = ColormapImportWin;
  w.setImage(S(SolidPng(tmp / "red.png", Color(255, 0, 0, 255))));
  w.applyMode.select(0, true);
  setRange(w, 0, VecI2(0, 0), VecI2(1, 0));
  ApplyColormapImport();
  for (Int x = -1; x <= 1; x++) {
    Area &a = loaded(VecI2(x, 0));
    ASSERT_TRUE(a.heightmap) << x;
    EXPECT_EQ(a.heightmap->color.getColor(3, 3), Color(255, 0, 0, 255)) << x;
    EXPECT_FLOAT_EQ(a.heightmap->h(3, 3), 0) << "heights untouched";
    a.unloadData();
  }
}

// --- material-map import ---

struct MaterialCase : ImportTest {
  Image pixel;
  AreaHeightmap *hm = nullptr;
  MaterialRef slots[4];
  void SetUp() override {
    ImportTest::SetUp();
    Area &a = loaded(VecI2(0, 0));
    a.ensureHeightmap(false, false);
    hm = a.heightmap;
    pixel.create(1, 1, 1, B8G8R8A8, IMAGE_SOFT, 1);
  }
  void TearDown() override {
    for (MaterialRef &m : slots) m.clear();
    ImportTest::TearDown();
  }
  void run(Color c, Int mode, Flt intensity = 1) {
    pixel.color(0, 0, c);
    ImportMaterials(*hm, VecI2(0, 0), RectangleI(0, 0, 0, 0), pixel, mode, intensity, slots);
  }
  Int index(Material &m) { return hm->paletteIndex(MaterialRef::Of(&m)); }
};

TEST_F(MaterialCase, SetWeighsEachChannelsMaterial) {
  slots[0] = MaterialRef::Of(&rock);
  run(Color(255, 0, 0, 0), 0);
  const Byte *i = hm->indexAt(5, 5);
  const Flt *w = hm->weightAt(5, 5);
  EXPECT_EQ(i[0], index(rock));
  EXPECT_EQ(i[1], 0);
  EXPECT_EQ(i[2], 0);
  EXPECT_FLOAT_EQ(w[0], 1);
  EXPECT_FLOAT_EQ(w[1] + w[2], 0);
  // Two materials at half: red's first; the sum is 1.
  slots[1] = MaterialRef::Of(&sand);
  run(Color(128, 128, 0, 0), 0);
  EXPECT_EQ(i[0], index(rock));
  EXPECT_EQ(i[1], index(sand));
  EXPECT_NEAR(w[0], 0.5f, 1e-6f);
  EXPECT_NEAR(w[0] + w[1] + w[2], 1, 1e-6f);
  // The same material twice is listed twice by Set.
  slots[1] = MaterialRef::Of(&rock);
  run(Color(128, 128, 0, 0), 0);
  EXPECT_EQ(i[0], index(rock));
  EXPECT_EQ(i[1], index(rock));
}

TEST_F(MaterialCase, SetPacksIndexesToTheFront) {
  // Red empty, green filled: on the tie at weight 0 the material still goes first.
  slots[1] = MaterialRef::Of(&sand);
  slots[2] = MaterialRef::Of(&rock);
  run(Color(0, 0, 255, 0), 0);
  const Byte *i = hm->indexAt(0, 0);
  EXPECT_EQ(i[0], index(rock));
  EXPECT_EQ(i[1], index(sand));
  EXPECT_EQ(i[2], 0);
  // With no weight at all every index is 0.
  run(Color(0, 0, 0, 0), 0);
  EXPECT_EQ(i[0] | i[1] | i[2] | i[3], 0);
}

TEST_F(MaterialCase, BlendKeepsMergesAndPushesOut) {
  const Int grassIndex = index(grass);
  const Byte *i = hm->indexAt(3, 3);
  const Flt *w = hm->weightAt(3, 3);
  ASSERT_EQ(i[0], grassIndex);
  // Intensity 1, red 1.0 with rock: rock takes weight 1, grass drops to 0 behind it.
  slots[0] = MaterialRef::Of(&rock);
  run(Color(255, 0, 0, 0), 1, 1);
  EXPECT_EQ(i[0], index(rock));
  EXPECT_EQ(i[1], grassIndex);
  EXPECT_FLOAT_EQ(w[0], 1);
  EXPECT_FLOAT_EQ(w[1], 0);
  // Intensity 0 only renormalises; the slot's material still joins the palette.
  slots[1] = MaterialRef::Of(&sand);
  const Int before = hm->palette.count;
  run(Color(255, 255, 0, 0), 1, 0);
  EXPECT_EQ(hm->palette.count, before + 1);
  EXPECT_EQ(i[0], index(rock));
  EXPECT_FLOAT_EQ(w[0], 1);
  // The same material in two slots merges into one pair before normalising.
  slots[1] = MaterialRef::Of(&rock);
  run(Color(128, 128, 0, 0), 1, 1);
  EXPECT_EQ(i[0], index(rock));
  EXPECT_NEAR(w[0] + w[1] + w[2], 1, 1e-6f);
  EXPECT_NE(i[1], index(rock));
}

TEST_F(ImportTest, MaterialWindowApplyUsesTheSlots) {
  MaterialImport &w = MaterialImportWin;
  w.setImage(S(SolidPng(tmp / "g.png", Color(0, 255, 0, 255))));
  ASSERT_TRUE(w.source.is());
  w.setMaterial(1, MaterialRef::Of(&rock));
  w.setMaterial(7, MaterialRef::Of(&sand)); // ignored
  w.applyMode.select(0, true);
  setRange(w, 0, VecI2(0, 0), VecI2(0, 0));
  ApplyMaterialImport();
  Area &a = loaded(VecI2(0, 0));
  ASSERT_TRUE(a.heightmap);
  // Materials of no store are saved without a name: the file keeps the palette's places only
  // (0 none, 1 the new heightmap's grass, 2 the slot's rock).
  ASSERT_EQ(a.heightmap->palette.count, 3);
  EXPECT_EQ(a.heightmap->indexAt(4, 4)[0], 2);
  EXPECT_FLOAT_EQ(a.heightmap->weightAt(4, 4)[0], 1);
  a.unloadData();
}

// --- resize ---

struct ResizeTest : ImportTest {
  void makeAreas(Int n, Int res) {
    we.settings.world.setHeightmapRes(res);
    for (Int i = 0; i < n; i++) {
      Area &a = loaded(VecI2(i % 8, i / 8));
      a.ensureHeightmap(false, false);
      for (Int y = 0; y < res; y++)
        for (Int x = 0; x < res; x++) a.heightmap->h(x, y) = Flt(x) / Flt(res - 1);
      a.unloadData();
    }
  }
};

TEST_F(ResizeTest, RewritesEveryAreaAndEmptiesUndo) {
  makeAreas(6, 65);
  HeightmapResize &w = HeightmapResizeWin;
  w.Window::hide();
  w.show();
  EXPECT_TRUE(EqualText(w.fromValue.text.text(), u"64"));
  // The current value does nothing: no files touched, the undo list kept.
  Area &a = loaded(VecI2(0, 0));
  a.setChanged(true);
  a.unloadData();
  ASSERT_EQ(we.snapshots.count, 1);
  EXPECT_FALSE(ResizeWorldHeightmaps(65));
  EXPECT_EQ(we.snapshots.count, 1);
  w.toCombo.select(0, true); // "32"
  ResizeHeightmaps();
  EXPECT_TRUE(w.hidden);
  EXPECT_EQ(we.snapshots.count, 0);
  EXPECT_EQ(we.settings.world.heightmapRes, 33);
  for (Int i = 0; i < 6; i++) EXPECT_EQ(StoredResolution(areaPath(session, VecI2(i % 8, i / 8))), 33) << i;
  Area &b = loaded(VecI2(2, 0));
  EXPECT_NEAR(b.heightmap->h(16, 3), 0.5f, 1e-4f);
}

TEST_F(ResizeTest, KilledMidwayLeavesEveryAreaWhole) {
  makeAreas(64, 129);
  we.saveSettings();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    const char go = 1;
    if (write(fds[1], &go, 1) != 1) _exit(2);
    ResizeWorldHeightmaps(33);
    _exit(0);
  }
  close(fds[1]);
  char go = 0;
  ASSERT_EQ(read(fds[0], &go, 1), 1);
  close(fds[0]);
  usleep(20000);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  Int resized = 0;
  for (Int i = 0; i < 64; i++) {
    const Int r = StoredResolution(areaPath(session, VecI2(i % 8, i / 8)));
    EXPECT_TRUE(r == 129 || r == 33) << i << ": " << r;
    resized += r == 33;
  }
  RecordProperty("resized", int(resized));
  // Loading brings every area to the settings' resolution, whichever the file holds.
  ASSERT_TRUE(we.loadSettings(S(session)));
  const Int res = we.settings.world.heightmapRes;
  EXPECT_TRUE(res == 129 || (res == 33 && resized == 64)) << res << " with " << resized << " resized";
  Area &a = loaded(VecI2(7, 7));
  ASSERT_TRUE(a.heightmap);
  EXPECT_EQ(a.heightmap->resolution(), res);
}

} // namespace

namespace {

// The path map's resolution stored in an area file.
Int StoredPathResolution(const std::string &path) {
  File f;
  if (!f.readDisk(S(path))) return -1;
  ChunkFileReader r;
  if (!r.init(f)) return -1;
  while (File *c = r.next())
    if (EqualPath(r.name(), u"AreaPath")) {
      AreaPath *p = NewAreaPath();
      const Int res = p->load(*c) ? p->res() : -1;
      DeleteAreaPath(p);
      return res;
    }
  return 0;
}

TEST_F(ResizeTest, PathsRewriteEveryPathMap) {
  we.settings.world.setPathRes(32);
  for (Int i = 0; i < 3; i++) {
    Area &a = loaded(VecI2(i, 0));
    a.data->pathMap = NewAreaPath();
    a.data->pathMap->create(32);
    a.setChanged(false);
    a.unloadData();
  }
  PathResize &w = PathResizeWin;
  w.Window::hide();
  w.show();
  EXPECT_TRUE(EqualText(w.fromValue.text.text(), u"32"));
  EXPECT_FALSE(ResizeWorldPaths(32));
  w.toCombo.select(0, true); // "16"
  ResizePaths();
  EXPECT_EQ(we.settings.world.pathRes, 16);
  EXPECT_EQ(we.settings.world.heightmapRes, 17) << "the heightmaps keep theirs";
  for (Int i = 0; i < 3; i++) EXPECT_EQ(StoredPathResolution(areaPath(session, VecI2(i, 0))), 16) << i;
}

} // namespace

namespace {

TEST_F(ImportTest, LeavingTheModeHidesTheImportAndResizeWindowsEnteringShowsNone) {
  TerrainImportWindow *imports[3] = {&HeightmapImportWin, &ColormapImportWin, &MaterialImportWin};
  for (TerrainImportWindow *w : imports) w->show();
  HeightmapResizeWin.show();
  ModeHeightmap.setActive(false);
  for (TerrainImportWindow *w : imports) EXPECT_TRUE(w->hidden);
  EXPECT_TRUE(HeightmapResizeWin.hidden);
  ModeHeightmap.setActive(true);
  for (TerrainImportWindow *w : imports) EXPECT_TRUE(w->hidden);
  EXPECT_TRUE(HeightmapResizeWin.hidden);
  ModeHeightmap.setActive(false);
}

} // namespace
