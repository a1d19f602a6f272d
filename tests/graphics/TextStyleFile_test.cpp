// ".txds" text styles: hand-made files of versions 0 to 3 with their colour orders and shades, the
// font named relative to the style's folder, a round trip, refused magics and versions.
#include "graphics/Font.h"
#include "graphics/TextStyle.h"
#include "misc/File.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace KV;
using KV::Test::Bytes;

namespace {

// Values go in as raw host memory, so on a little-endian machine the magic 0x53445854 is stored as
// 54 58 44 53, the letters TXDS.
void Put(Bytes &b, CPtr p, size_t n) { b.insert(b.end(), static_cast<const Byte *>(p), static_cast<const Byte *>(p) + n); }

// Magic, version, the block bytes up to the floats, the six floats, the font name as stored.
Bytes Style(Byte version, const Bytes &head, const Bytes &name, UInt magic = 0x53445854) {
  Bytes b;
  Put(b, &magic, 4);
  b.push_back(version);
  Put(b, head.data(), head.size());
  // In file order these are align.x, align.y, size.x, size.y, spacing and lineSpacing; each value
  // is different, so two swapped fields would show up.
  Flt v[6] = {1, -1, 0.5f, 0.25f, 0.1f, 1.5f};
  Put(b, v, sizeof(v));
  Put(b, name.data(), name.size());
  return b;
}

// File::getStr of an empty name: a zero length.
const Bytes NO_NAME = {0, 0, 0, 0};

Bool Load(TextStyle &s, const Bytes &b) {
  File f(b.data(), Long(b.size()));
  return s.load(f, Str());
}

TEST(TextStyleFile, VersionsAndTheirColourOrders) {
  // Every head starts with spacing mode 1, shadow 100 and shade 40. Version 3 follows with red,
  // green, blue, alpha, and version 2 adds one more byte after them. Version 1 has a byte before
  // the colour, which is stored blue first: 0, 0, 255, 255 is opaque red. Version 0 also converts
  // the shade, so a stored 40 loads as 230, and its font name takes five zero bytes instead of
  // four.
  struct Case {
    const char *name;
    Byte version;
    Bytes head, fontName;
    Color colour;
    Byte shade;
  } cases[] = {
      {"v3", 3, {1, 100, 40, 10, 20, 30, 40}, NO_NAME, Color(10, 20, 30, 40), 40},
      {"v2", 2, {1, 100, 40, 10, 20, 30, 40, 99}, NO_NAME, Color(10, 20, 30, 40), 40},
      {"v1 red", 1, {1, 100, 40, 99, 0, 0, 255, 255}, NO_NAME, Color(255, 0, 0, 255), 40},
      {"v0 shade", 0, {1, 100, 40, 99, 0, 255, 0, 128}, {0, 0, 0, 0, 0}, Color(0, 255, 0, 128), 230},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TextStyle s;
    // Any non-null value serves here, as the pointer is compared but never followed.
    s.edit = reinterpret_cast<TextEditState *>(&s); // cleared by the load
    ASSERT_TRUE(Load(s, Style(c.version, c.head, c.fontName)));
    EXPECT_EQ(s.spacingMode, 1);
    EXPECT_EQ(s.shadow, 100);
    EXPECT_EQ(s.shade, c.shade);
    EXPECT_EQ(s.color.r, c.colour.r);
    EXPECT_EQ(s.color.g, c.colour.g);
    EXPECT_EQ(s.color.b, c.colour.b);
    EXPECT_EQ(s.color.a, c.colour.a);
    EXPECT_FLOAT_EQ(s.align.x, 1);
    EXPECT_FLOAT_EQ(s.align.y, -1);
    EXPECT_FLOAT_EQ(s.size.x, 0.5f);
    EXPECT_FLOAT_EQ(s.size.y, 0.25f);
    EXPECT_FLOAT_EQ(s.spacing, 0.1f);
    EXPECT_FLOAT_EQ(s.lineSpacing, 1.5f);
    EXPECT_EQ(s.font, &DefaultFont);
    EXPECT_EQ(s.edit, nullptr);
  }
}

TEST(TextStyleFile, RefusedFilesLeaveTheDefault) {
  Bytes head = {1, 100, 40, 10, 20, 30, 40};
  // The good file is 4 + 1 + 7 + 24 + 4 = 40 bytes, so the cut at 20 falls after the second of the
  // six floats.
  Bytes good = Style(3, head, NO_NAME);
  struct Case {
    const char *name;
    Bytes file;
  } cases[] = {
      {"magic", Style(3, head, NO_NAME, 0x53445855)},
      {"version 4", Style(4, head, NO_NAME)},
      {"truncated block", Bytes(good.begin(), good.begin() + 20)},
      {"empty", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TextStyle s;
    // A marker value: the checks below want the defaults back, so a refused load must reset the
    // style, not just leave it alone.
    s.shadow = 7;
    EXPECT_FALSE(Load(s, c.file));
    EXPECT_EQ(s.shadow, DefaultTextStyle.shadow);
    EXPECT_EQ(s.spacingMode, DefaultTextStyle.spacingMode);
    EXPECT_FLOAT_EQ(s.size.x, DefaultTextStyle.size.x);
  }
  TextStyle missing;
  missing.shadow = 7;
  EXPECT_FALSE(missing.load(Str(u"/nonexistent/folder/a.txds")));
  EXPECT_EQ(missing.shadow, DefaultTextStyle.shadow);
}

// The style names its font relative to its own folder; the font stays in the store.
TEST(TextStyleFile, FontRelativeToTheStyleFolder) {
  KV::Test::TempDir dir("txds");
  std::filesystem::create_directories(dir / "styles");
  Font font;
  font.pixelHeight = 20;
  FontChar &r = font.chars.New();
  // Fields the test does not set must be zero, since the whole record is saved with the font.
  std::memset(&r, 0, sizeof(r));
  r.chr = u'A';
  r.width = 9;
  font.buildMaps();
  font.pages.setNum(1); // the record's page
  ASSERT_TRUE(font.pages[0].createTry(2, 2, 1, L8A8, IMAGE_SOFT, 1, false));
  File out;
  ASSERT_TRUE(out.write(KV::Test::S(dir / "styles/f.font")));
  ASSERT_TRUE(font.save(out));
  out.close();

  TextStyle s;
  s.size = Vec2(2, 2);
  s.color = Color(1, 2, 3, 4);
  File st;
  ASSERT_TRUE(st.write(KV::Test::S(dir / "styles/s.txds")));
  // The stored name has no folder, so the load below can find the font only by joining it to the
  // folder of s.txds.
  ASSERT_TRUE(s.save(st, Str(u"f.font")));
  st.close();

  TextStyle back;
  ASSERT_TRUE(back.load(KV::Test::S(dir / "styles/s.txds")));
  ASSERT_NE(back.font, &DefaultFont);
  ASSERT_NE(back.font, nullptr);
  EXPECT_EQ(back.font->pixelHeight, 20);
  EXPECT_EQ(back.font->charWidth16(1, u"A"), 9);
  EXPECT_FLOAT_EQ(back.size.x, 2);
  EXPECT_EQ(back.color.b, 3);
  EXPECT_EQ(back.color.a, 4);
  // The loaded font belongs to the shared store, so empty it for later tests; back.font must not
  // be used after this.
  FontStore.del();
}

} // namespace
