// Member descriptors over one record: text, Bool, Int, Vec4 and comparison by kind and size, the
// cases that matter (precisions, 8-byte orders, case-free text, narrowing, arrays without room),
// pointers in full, and image members through the image store.
#include "graphics/Image.h"
#include "graphics/MemberDesc.h"
#include "misc/Char.h"
#include "misc/DateTime.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

using namespace KV;

namespace {

// A zeroed Rec supplies one field per kind and width, and MemberDesc objects aimed at those fields
// by offset and size convert them to and from text, numbers and vectors. The kind and the byte
// size together pick the conversion, so the tests read the same record through many descriptors
// and compare the result with a literal. Writes go through the same descriptors and are checked on
// the raw field. The image test also goes through a file and the shared store, so its references
// have to end before the store is deleted.
struct Rec {
  Char chars[4];
  Char8 chars8[4];
  Str str;
  Bool b;
  SByte i1;
  UShort u2;
  Long i8;
  ULong u8;
  Flt f;
  Dbl d;
  Vec v3;
  Vec4 v4;
  VecI2 vi2;
  Color c;
  Byte rev[4];
  CPtr ptr;
  Image *img;
  ImageRef ref;
  Byte flag;
};

// The width comes from the field itself, so MEMBER_INT covers 1 byte for i1 and 8 bytes for i8
// without the caller stating it.
#define MEMBER(kind, field) MemberDesc(kind, Int(offsetof(Rec, field)), Int(sizeof(Rec::field)))

TEST(MemberDesc, TextOfKindsAndSizes) {
  Rec r{};
  // Six bytes are two UTF-16 units plus the terminator; the fourth unit stays zero from the
  // initialiser.
  std::memcpy(r.chars, u"ab", 6);
  std::memcpy(r.chars8, "xyzw", 4); // unterminated: read no further than the array
  r.str = u"Hi";
  r.b = true;
  r.i1 = -5;
  r.u2 = 65535;
  r.i8 = -1;
  r.u8 = 0x100000000ull;
  r.f = 1.5f;
  r.d = 0.25;
  r.v3 = Vec(1, 2, 3);
  r.vi2 = VecI2(-1, 7);
  r.c = Color(1, 2, 3, 4);
  // Components sit last to first here, so reading from the end gives the text 1, 2, 3, 4.
  Byte rev[4] = {4, 3, 2, 1};
  std::memcpy(r.rev, rev, 4);
  // Fourteen hex digits, so the expected text shows the padding to sixteen.
  r.ptr = reinterpret_cast<CPtr>(UIntPtr(0x12345678ABCDEFull));
  struct Case {
    MemberDesc member;
    // Matters for the real kinds: 1.5f gives 1.500 at -10 but 1.5 at -3 and at 1. At -10 the
    // field's size counts too, as the double gets nine decimals and the float three.
    Int precision;
    const char16_t *text;
  } cases[] = {
      {MEMBER(MEMBER_CHARS, chars), -10, u"ab"},
      {MEMBER(MEMBER_CHARS8, chars8), -10, u"xyzw"},
      {MEMBER(MEMBER_STR, str), -10, u"Hi"},
      {MEMBER(MEMBER_BOOL, b), -10, u"1"},
      {MEMBER(MEMBER_INT, i1), -10, u"-5"},
      {MEMBER(MEMBER_UINT, u2), -10, u"65535"},
      {MEMBER(MEMBER_INT, i8), -10, u"-1"},
      {MEMBER(MEMBER_UINT, u8), -10, u"4294967296"},
      {MEMBER(MEMBER_REAL, f), -10, u"1.500"},
      {MEMBER(MEMBER_REAL, f), -3, u"1.5"},
      {MEMBER(MEMBER_REAL, f), 1, u"1.5"},
      {MEMBER(MEMBER_REAL, d), -10, u"0.250000000"},
      {MEMBER(MEMBER_VEC, v3), -10, u"1.000, 2.000, 3.000"},
      {MEMBER(MEMBER_VECI2, vi2), -10, u"-1, 7"},
      {MEMBER(MEMBER_COLOR, c), -10, u"1, 2, 3, 4"},
      {MEMBER(MEMBER_COLOR_REVERSED, rev), -10, u"1, 2, 3, 4"},
      {MEMBER(MEMBER_POINTER, ptr), -10, u"0x0012345678ABCDEF"},
      {MemberDesc(MEMBER_VEC, Int(offsetof(Rec, v4)), 16), -10, u""}, // no Vec of 16 bytes
      {MEMBER(MEMBER_FLAG_BYTE, flag), -10, u""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.member.type);
    EXPECT_EQ(KV::Test::U(c.member.asText(&r, c.precision)), std::u16string(c.text));
  }
  // A null record gives empty text instead of a read through the pointer.
  EXPECT_EQ(MEMBER(MEMBER_STR, str).asText(nullptr).length(), 0);
}

TEST(MemberDesc, FromTextNarrowsAndKeepsArraysTerminated) {
  Rec r{};
  MEMBER(MEMBER_UINT, u2).fromText(&r, Str(u"70000"));
  // Only the low 16 bits are kept: 70000 - 65536 = 4464.
  EXPECT_EQ(r.u2, 4464);
  MEMBER(MEMBER_INT, i8).fromText(&r, Str(u"-3"));
  EXPECT_EQ(r.i8, -3);
  // 8 bytes of Char: 3 characters and the terminator.
  struct Eight {
    Char c[4];
    // Lies directly behind the array, so a terminator written one place too far would replace the
    // exclamation mark.
    Char after;
  } e{};
  e.after = u'!';
  MemberDesc(MEMBER_CHARS, 0, 8).fromText(&e, Str(u"abcdefghij"));
  EXPECT_EQ(std::u16string(e.c), u"abc");
  EXPECT_EQ(e.after, u'!');
  MemberDesc(MEMBER_CHARS, 0, 1).fromText(&e, Str(u"z")); // no room for a terminator: untouched
  EXPECT_EQ(e.c[0], u'a');
  MEMBER(MEMBER_CHARS8, chars8).fromText(&r, Str(u"\u0105bcd"));
  // Four bytes hold three characters and a terminator, so the d is dropped. The expected first
  // byte comes from NarrowChar because its value depends on that conversion.
  EXPECT_EQ(std::string(r.chars8), std::string(1, NarrowChar(u'\u0105')) + "bc");
  MEMBER(MEMBER_VEC, v3).fromText(&r, Str(u"1, 2.5, -3"));
  EXPECT_FLOAT_EQ(r.v3.y, 2.5f);
  MEMBER(MEMBER_COLOR_REVERSED, rev).fromText(&r, Str(u"1, 2, 3, 4"));
  // The first number in the text goes to the last byte, which leaves the fourth number in byte 0.
  EXPECT_EQ(r.rev[0], 4);
  MEMBER(MEMBER_POINTER, ptr).fromText(&r, Str(u"5")); // pointers are never written
  EXPECT_EQ(r.ptr, nullptr);
}

TEST(MemberDesc, BoolIntAndVec4) {
  Rec r{};
  MemberDesc str = MEMBER(MEMBER_STR, str);
  EXPECT_FALSE(str.asBool(&r)); // no buffer
  struct Case {
    const char16_t *text;
    Bool b;
  } texts[] = {{u"0", false}, {u"05", false}, {u"1", true}, {u"10", true}};
  // The first character decides, not the numeric value: 05 is false although it reads as five.
  for (const Case &c : texts) {
    r.str = c.text;
    EXPECT_EQ(str.asBool(&r), c.b) << std::string(c.text, c.text + 2);
  }
  // Negative zero has its sign bit set, so a test on the raw bits would call it true.
  r.f = -0.0f;
  EXPECT_FALSE(MEMBER(MEMBER_REAL, f).asBool(&r));
  r.f = -2.75f;
  // Conversion cuts toward zero; rounding down would give -3.
  EXPECT_EQ(MEMBER(MEMBER_REAL, f).asInt(&r), -2);
  // The low 32 bits are 00000007, and the upper digits are dropped.
  r.i8 = 0x1234500000007LL;
  EXPECT_EQ(MEMBER(MEMBER_INT, i8).asInt(&r), 7);
  MEMBER(MEMBER_STR, str).fromInt(&r, 42);
  EXPECT_EQ(KV::Test::U(r.str), u"42");
  MEMBER(MEMBER_STR, str).fromBool(&r, true);
  EXPECT_EQ(KV::Test::U(r.str), u"1");
  MEMBER(MEMBER_VECI2, vi2).fromInt(&r, 3);
  EXPECT_EQ(r.vi2, VecI2(3, 3));
  r.v3 = Vec(1, 2, 3);
  Vec4 v = MEMBER(MEMBER_VEC, v3).asVec4(&r);
  // A three-component vector has no w of its own and gets 1.
  EXPECT_FLOAT_EQ(v.w, 1);
  EXPECT_FLOAT_EQ(v.z, 3);
  // Channels are clamped to 0..1 and then rounded: 0.5 × 255 = 127.5 becomes 128, 2 becomes 255
  // and -1 becomes 0.
  MEMBER(MEMBER_COLOR, c).fromVec4(&r, Vec4(1, 0.5f, 2, -1));
  EXPECT_EQ(r.c.r, 255);
  EXPECT_EQ(r.c.g, 128);
  EXPECT_EQ(r.c.b, 255);
  EXPECT_EQ(r.c.a, 0);
  EXPECT_FLOAT_EQ(MEMBER(MEMBER_COLOR, c).asVec4(&r).x, 1);
  // vi2 still holds 3, 3 from above, so the 0 shows that its value was not converted.
  EXPECT_FLOAT_EQ(MEMBER(MEMBER_VECI2, vi2).asVec4(&r).x, 0); // not a Vec4 view
  r.flag = 3;
  EXPECT_EQ(MEMBER(MEMBER_FLAG_BYTE, flag).flagState(&r), 1);
  EXPECT_EQ(MemberSortSign(MEMBER_REAL), -1);
  EXPECT_EQ(MemberSortSign(MEMBER_STR), 1);
  // Halves go up, where rounding to even would give 2.
  EXPECT_EQ(RoundAddHalf(2.5f), 3);
}

TEST(MemberDesc, Compare) {
  Rec a{}, b{};
  a.str = u"abc";
  b.str = u"ABC";
  EXPECT_EQ(MEMBER(MEMBER_STR, str).compare(&a, &b), 0);
  // Compared as unsigned, -1 would be the larger value.
  a.i8 = -1;
  b.i8 = 0;
  EXPECT_EQ(MEMBER(MEMBER_INT, i8).compare(&a, &b), -1);
  // The low halves alone would order these the other way round, 0 against 0xFFFFFFFF.
  a.u8 = 0x100000000ull;
  b.u8 = 0xFFFFFFFFull;
  EXPECT_EQ(MEMBER(MEMBER_UINT, u8).compare(&a, &b), 1);
  a.v3 = Vec(1, 2, 3);
  b.v3 = Vec(1, 2, 4);
  EXPECT_EQ(MEMBER(MEMBER_VEC, v3).compare(&a, &b), -1);
  // The colours differ in alpha only, so alpha takes part in the order.
  a.c = Color(1, 2, 3, 9);
  b.c = Color(1, 2, 3, 4);
  EXPECT_EQ(MEMBER(MEMBER_COLOR, c).compare(&a, &b), 1);
  EXPECT_EQ(MemberDesc(MEMBER_VEC, Int(offsetof(Rec, v4)), 16).compare(&a, &b), 0); // kind 13 of 16 bytes
  EXPECT_EQ(MEMBER(MEMBER_STR, str).compare(&a, nullptr), 0);
}

TEST(MemberDesc, ImagesThroughTheStore) {
  KV::Test::TempDir dir;
  Image img(2, 2, 1, L8, IMAGE_SOFT, 1);
  Str name = KV::Test::S(dir / "pic.gfx");
  ASSERT_TRUE(img.saveFile(name));
  {
    // The scope ends the lives of both ImageRefs, the one in the record and byName, before the
    // store is deleted below.
    Rec r{};
    MEMBER(MEMBER_IMAGE_PTR, img).fromText(&r, name);
    ASSERT_NE(r.img, nullptr);
    EXPECT_EQ(MEMBER(MEMBER_IMAGE_PTR, img).image(&r), r.img);
    EXPECT_EQ(KV::Test::U(MEMBER(MEMBER_IMAGE_PTR, img).asText(&r)), KV::Test::U(name));
    MEMBER(MEMBER_IMAGE_REF, ref).fromText(&r, name);
    // Loading the same name again yields the same Image object, not a second copy.
    EXPECT_EQ(r.ref.resource(), r.img);
    EXPECT_EQ(KV::Test::U(MEMBER(MEMBER_IMAGE_REF, ref).asText(&r)), KV::Test::U(name));
    ImageRef byName;
    byName.set(AnsiStr(name).text());
    EXPECT_EQ(byName.resource(), r.img);
  }
  ImageStore.del();
}

} // namespace
