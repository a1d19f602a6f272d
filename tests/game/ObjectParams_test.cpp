// Object parameters: value conversions, inheritance through base sets, lookups up the chain, the
// aligned matrix, the set bodies of every version, damaged files and base chains that come back.
#include "game/ObjectParams.h"
#include "mesh/Skeleton.h"
#include "misc/File.h"
#include "misc/Text.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace KV;
using KV::Test::Bytes;
using KV::Test::S;
using KV::Test::U;

namespace {

// --- fixtures ---
// Little-endian bytes as the set bodies hold them, written field by field.
struct Writer {
  Bytes b;
  Writer &u8(Byte v) { b.push_back(v); return *this; }
  Writer &u32(UInt v) {
    for (Int i = 0; i < 4; i++) b.push_back(Byte(v >> (8 * i)));
    return *this;
  }
  Writer &f32(Flt v) {
    UInt u;
    // The float's bits are copied unchanged and written as an integer.
    std::memcpy(&u, &v, 4);
    return u32(u);
  }
  Writer &matrix(Flt scale, Vec pos) {
    // The scale goes on the diagonal at the indices 0, 4 and 8; the nine axis values and the
    // position take 48 bytes.
    for (Int i = 0; i < 9; i++) f32(i % 4 == 0 ? scale : 0);
    return f32(pos.x).f32(pos.y).f32(pos.z);
  }
  Writer &str(const std::string &s) { // File::putStr, 8-bit
    // The length is all that marks the end of the text; unlike raw8, no NUL follows.
    u32(UInt(s.size()));
    for (char c : s) u8(Byte(c));
    return *this;
  }
  Writer &raw8(const std::string &s) { // length, then the characters and a NUL
    // The length leaves out the NUL: "Bo" becomes 02 00 00 00, the two characters and 00.
    u32(UInt(s.size()));
    for (char c : s) u8(Byte(c));
    return u8(0);
  }
  Writer &raw16(const std::string &s) {
    // The length counts characters, not bytes: "Bo" says 2 and takes 4 + 4 + 2 = 10 bytes. The
    // high byte is written as 0, so this suits plain ASCII texts.
    u32(UInt(s.size()));
    for (char c : s) u8(Byte(c)).u8(0);
    return u8(0).u8(0);
  }
  Writer &fixed(const std::string &s, Int size) {
    // No length is written. Short texts are filled up with zeros and longer ones are cut at size.
    for (Int i = 0; i < size; i++) u8(i < Int(s.size()) ? Byte(s[size_t(i)]) : 0);
    return *this;
  }
};

// Reads a body straight from memory. It begins at the version byte, without the "OBJ" and zero
// byte that a file has in front. The path is the folder that relative names in the body are
// resolved against.
Bool LoadBody(ObjectParams &p, const Bytes &b, CChar *path = nullptr) {
  File f(b.data(), Long(b.size()));
  return p.loadData(f, path);
}

Bytes SaveBody(const ObjectParams &p, CChar *path = nullptr) {
  File f;
  f.writeMemory();
  // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(p.saveData(f, path));
  Bytes b(size_t(f.size()));
  f.pos(0);
  f.get(b.data(), Int(b.size()));
  return b;
}

// Returns void so that ASSERT_TRUE can leave it when the file cannot be opened.
void WriteFile(const std::string &path, const Bytes &b) {
  File f;
  ASSERT_TRUE(f.write(S(path)));
  f.put(b.data(), Int(b.size()));
}

// Every mesh name loads as one part with the box (-1, -1, -1)..(1, 1, 1), in place of mesh files.
struct BoxMeshes {
  BoxMeshes() {
    MeshStore.setLoader(
        [](Mesh &m, ResourceElm &, Ptr) {
          m.createParts(1);
          m.box = Box(Vec(-1, -1, -1), Vec(1, 1, 1));
          return true;
        },
        nullptr);
  }
  ~BoxMeshes() {
    MeshStore.del();
    MeshStore.loader = kept;
    MeshStore.userLoader = nullptr;
    MeshStore.user = nullptr;
  }
  // Initialised before the constructor's body runs, although it is declared below it, so it holds
  // the loader from before setLoader.
  ResourceStore::Loader kept = MeshStore.loader; // the mesh files' own
};

// Builds a parameter whose value is given directly in its type. setType runs while the value is
// still the default, so nothing of v or text goes through a conversion. Real and vector types use
// v as it is; Color, Bool and Int are written again in their own form.
Param Make(Int type, Vec4 v = Vec4(0, 0, 0, 0), const char *text = "") {
  Param p;
  p.name = u"p";
  p.setType(type);
  p.value.v4 = v;
  if (type == PARAM_COLOR) p.value.c = Color(Byte(v.x), Byte(v.y), Byte(v.z), Byte(v.w));
  if (type == PARAM_BOOL) {
    // Clears the float bits that v4 left in the storage shared with b, before the one Bool is
    // written.
    p.value.raw[0] = 0;
    p.value.b = v.x != 0;
  }
  if (type == PARAM_INT) p.value.i = Int(v.x);
  p.text = text;
  return p;
}

// --- Param ---
TEST(Param, ConversionsBetweenTypes) {
  struct Case {
    const char *what;
    Param from;
    Int to;
    std::u16string text; // of the result, by asText
  };
  // Each row is converted by setType and read back with asText. Numbers behind some rows: -2.5
  // rounds to -3; the red byte 51 / 255 is 0.2; 300 keeps its low byte, 300 - 256 = 44; 0.5 * 255
  // = 127.5 rounds to 128. In Vec2 to Color the 2 is limited to 255, the missing third part is 0
  // and alpha is 255. An Enum's text "7" is not read as a number and gives 0, while the String
  // "42" gives 42.
  const Case cases[] = {
      {"Real 0 to String", Make(PARAM_REAL, Vec4(0, 0, 0, 0)), PARAM_STR, u""},
      {"Real -0 to String", Make(PARAM_REAL, Vec4(-0.0f, 0, 0, 0)), PARAM_STR, u""},
      {"Real 1.5 to String", Make(PARAM_REAL, Vec4(1.5f, 0, 0, 0)), PARAM_STR, u"1.5"},
      {"Color to String", Make(PARAM_COLOR, Vec4(1, 2, 3, 4)), PARAM_STR, u"1, 2, 3, 4"},
      {"Vec to String", Make(PARAM_VEC, Vec4(1, 2.5f, 0, 0)), PARAM_STR, u"1, 2.5, 0"},
      {"Bool false to String", Make(PARAM_BOOL, Vec4(0, 0, 0, 0)), PARAM_STR, u""},
      {"Enum to String keeps the text", Make(PARAM_ENUM, Vec4(0, 0, 0, 0), "OBJ_DOOR"), PARAM_STR, u"OBJ_DOOR"},
      {"String to Enum keeps the text", Make(PARAM_STR, Vec4(0, 0, 0, 0), "OBJ_DOOR"), PARAM_ENUM, u"OBJ_DOOR"},
      {"Int to Enum clears the text", Make(PARAM_INT, Vec4(5, 0, 0, 0)), PARAM_ENUM, u""},
      {"String to Int", Make(PARAM_STR, Vec4(0, 0, 0, 0), "42"), PARAM_INT, u"42"},
      {"Real 2.5 to Int rounds away from zero", Make(PARAM_REAL, Vec4(-2.5f, 0, 0, 0)), PARAM_INT, u"-3"},
      {"Vec2 to Vec", Make(PARAM_VEC2, Vec4(1, 2, 9, 9)), PARAM_VEC, u"1, 2, 0"},
      {"Color to Real", Make(PARAM_COLOR, Vec4(51, 0, 0, 0)), PARAM_REAL, u"0.2"},
      {"Int to Color takes the low byte", Make(PARAM_INT, Vec4(300, 0, 0, 0)), PARAM_COLOR, u"44, 44, 44, 255"},
      {"Real 0.5 to Color", Make(PARAM_REAL, Vec4(0.5f, 0, 0, 0)), PARAM_COLOR, u"128, 128, 128, 255"},
      {"Vec2 to Color", Make(PARAM_VEC2, Vec4(1, 2, 0, 0)), PARAM_COLOR, u"255, 255, 0, 255"},
      {"Bool true to Color", Make(PARAM_BOOL, Vec4(1, 0, 0, 0)), PARAM_COLOR, u"255, 255, 255, 255"},
      {"String 0... to Bool", Make(PARAM_STR, Vec4(0, 0, 0, 0), "0x"), PARAM_BOOL, u"0"},
      {"Vec -0 to Bool", Make(PARAM_VEC, Vec4(-0.0f, 0, 0, 0)), PARAM_BOOL, u"0"},
      {"Enum to Int", Make(PARAM_ENUM, Vec4(0, 0, 0, 0), "7"), PARAM_INT, u"0"},
  };
  for (const Case &c : cases) {
    Param p = c.from;
    p.setType(c.to);
    EXPECT_EQ(p.type, c.to) << c.what;
    EXPECT_EQ(U(p.asText()), c.text) << c.what;
    // Only an Enum may refer to an enumeration, so any other result must have dropped the pointer.
    if (c.to != PARAM_ENUM) {
      EXPECT_EQ(p.enumType, nullptr) << c.what;
    }
  }
  EXPECT_EQ(Make(PARAM_REAL, Vec4(0.5f, 0, 0, 0)).asColor(), Color(128, 128, 128, 255));
  // Asking a Real 0 for its text gives "0", whereas turning it into a String above gives an empty
  // text. The two paths differ on purpose of the expected values here.
  EXPECT_EQ(U(Make(PARAM_REAL, Vec4(0, 0, 0, 0)).asText()), u"0");
  EXPECT_EQ(Make(PARAM_ENUM, Vec4(0, 0, 0, 0), "A").asEnum(), -1); // no enumeration
  Param odd; // a Bool byte as a file may hold it
  odd.name = u"p";
  // A byte that is neither 0 nor 1 counts as true but keeps its number, so it compares greater
  // than a plain true.
  odd.value.b = 64;
  EXPECT_TRUE(odd.asBool());
  EXPECT_EQ(odd.asInt(), 64);
  EXPECT_GT(ParamCompare(odd, Make(PARAM_BOOL, Vec4(1, 0, 0, 0))), 0);
}

TEST(Param, CompareOrdersByNameThenTypeThenValue) {
  Param a = Make(PARAM_INT, Vec4(1, 0, 0, 0)), b = Make(PARAM_INT, Vec4(2, 0, 0, 0));
  EXPECT_LT(ParamCompare(a, b), 0);
  EXPECT_GT(ParamCompare(b, a), 0);
  b.name = u"P";
  // With both values at 1, the case of the name is the only difference left.
  b.value.i = 1;
  EXPECT_EQ(ParamCompare(a, b), 0); // names without case
  b.name = u"a";
  EXPECT_GT(ParamCompare(a, b), 0);
  Param r = Make(PARAM_REAL, Vec4(-5, 0, 0, 0));
  // The Real -5 is less than the Int 1, yet the type is compared first.
  EXPECT_LT(ParamCompare(a, r), 0); // Int before Real whatever the values
}

// Each version's record of an Int param "Speed" = 7 and a String param "Name" = "Bo".
TEST(Param, RecordsOfEveryVersionLoad) {
  struct Case {
    const char *what;
    Bytes intRecord, strRecord;
  };
  // The versions differ in their texts. Version 0 has an 8-bit name and a 256-byte field for a
  // String value, version 1 has 16-bit texts with a NUL, and version 2 has the form of
  // File::putStr. The Int value is four bytes in all three.
  const Case cases[] = {
      {"version 0", Writer().u8(0).u8(PARAM_INT).raw8("Speed").u32(7).b,
       Writer().u8(0).u8(PARAM_STR).raw8("Name").fixed("Bo", 256).b},
      {"version 1", Writer().u8(1).u8(PARAM_INT).raw16("Speed").u32(7).b,
       Writer().u8(1).u8(PARAM_STR).raw16("Name").raw16("Bo").b},
      {"version 2", Writer().u8(2).u8(PARAM_INT).str("Speed").u32(7).b, Writer().u8(2).u8(PARAM_STR).str("Name").str("Bo").b},
  };
  for (const Case &c : cases) {
    Param i, s;
    File fi(c.intRecord.data(), Long(c.intRecord.size())), fs(c.strRecord.data(), Long(c.strRecord.size()));
    ASSERT_TRUE(i.load(fi)) << c.what;
    ASSERT_TRUE(s.load(fs)) << c.what;
    EXPECT_EQ(U(i.name), u"Speed") << c.what;
    EXPECT_EQ(i.asInt(), 7) << c.what;
    EXPECT_EQ(U(s.text), u"Bo") << c.what;
    // Each record must be used up exactly, or the next parameter in a list would be read from the
    // wrong place.
    EXPECT_TRUE(fi.end() && fs.end()) << c.what;
  }
  const struct {
    const char *what;
    Bytes bytes;
  } bad[] = {
      {"version 3", Writer().u8(3).u8(PARAM_INT).str("Speed").u32(7).b},
      {"type 9", Writer().u8(2).u8(9).str("Speed").u32(7).b},
      {"version 0 Vec", Writer().u8(0).u8(PARAM_VEC).raw8("V").b},
      {"truncated value", Writer().u8(2).u8(PARAM_VEC4).str("V").u32(0).b},
  };
  for (const auto &c : bad) {
    Param p;
    File f(c.bytes.data(), Long(c.bytes.size()));
    EXPECT_FALSE(p.load(f)) << c.what;
    // A failed load leaves a default parameter, even when the type and name were already read, as
    // in the truncated Vec4 that has 4 of its 16 value bytes.
    EXPECT_EQ(p.type, PARAM_BOOL) << c.what;
    EXPECT_EQ(p.name.length(), 0) << c.what;
  }
}

// --- inheritance and lookups ---
TEST(ObjectParams, InheritsWhatItDoesNotOverride) {
  BoxMeshes meshes;
  ObjectParams base;
  base.setMesh(true, MeshRef().load(u"box.mesh"));
  base.setType(true, u"OBJ_DOOR");
  base.setAlign(true, 1, 2, 3);
  base.setInt2(true, 9);
  base.setScale(true, 3);
  ObjectParamsRef baseRef; // a set outside the store inherits as well
  ObjectParams set;
  // An x axis of length 2 without the scale flag: updateBase has no base to take a scale from and
  // brings it back to 1.
  set.matrix.x *= 2;
  set.overrideFlags = OBJ_OVR_MESH; // its own mesh: none
  set.updateBase();
  EXPECT_FALSE(set.mesh);
  EXPECT_EQ(set.align, 12);
  EXPECT_FLOAT_EQ(set.scale(), 1); // no base: normalised

  // Through a base from the store, as a file names it.
  KV::Test::TempDir dir;
  // The base has to be on disk, because the reference below loads it by its path.
  ASSERT_TRUE(base.save(S(dir / "base.obj")));
  ObjectParams child;
  // The child does not override the scale either, so setBase replaces this doubled axis, and all
  // three axes end with the base's scale of 3.
  child.matrix.x *= 2;
  child.setBase(ObjectParamsRef().load(S(dir / "base.obj")));
  EXPECT_TRUE(child.mesh);
  EXPECT_EQ(U(child.type), u"OBJ_DOOR");
  EXPECT_EQ(child.alignX(), 1);
  EXPECT_EQ(child.alignZ(), 3);
  EXPECT_EQ(child.int2, 9);
  for (const Vec *axis : {&child.matrix.x, &child.matrix.y, &child.matrix.z}) EXPECT_NEAR(axis->length(), 3, 1e-5f);
  child.overrideFlags |= OBJ_OVR_MESH;
  child.mesh.clear();
  child.updateBase();
  EXPECT_FALSE(child.mesh); // flag 0x02 without a mesh keeps none
  // Giving up the override fetches the base's mesh again at once.
  child.setMesh(false, MeshRef());
  EXPECT_TRUE(child.mesh);
  child.setScale(true, 2);
  // An own scale must survive the update: it stays 2 and does not return to the base's 3.
  child.updateBase();
  EXPECT_NEAR(child.scale(), 2, 1e-6f);
  EXPECT_TRUE(child.basedOn(S(dir / "base.obj")));
  EXPECT_FALSE(child.basedOn(u"other.obj"));
  // The child lets go of its base before the store is emptied.
  child.del();
  ObjectParamsStore.del();
}

TEST(ObjectParams, FindParamWalksTheBaseChainWithoutCase) {
  KV::Test::TempDir dir;
  ObjectParams top;
  Param &speed = top.params.New();
  speed.name = u"speed";
  speed.setType(PARAM_REAL);
  speed.value.f = 4;
  ASSERT_TRUE(top.save(S(dir / "top.obj")));
  ObjectParams middle;
  middle.setBase(ObjectParamsRef().load(S(dir / "top.obj")));
  // A parameter of its own gives the middle set something to search, and the lookup still has to
  // go on to its base.
  middle.params.New().name = u"other";
  ASSERT_TRUE(middle.save(S(dir / "middle.obj")));
  ObjectParams set;
  set.setBase(ObjectParamsRef().load(S(dir / "middle.obj")));
  for (const char *n : {"a", "b", "z"}) set.params.New().name = n;
  set.sortParams();
  // Set holds a, b and z, middle holds other and top holds speed, so the lookup goes up two levels
  // and matches "Speed" without case.
  const Param *found = set.findParam(u"Speed");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->asFlt(), 4);
  EXPECT_NE(set.findParam(u"B"), nullptr);
  EXPECT_EQ(set.findParam(u"none"), nullptr);
  // The match is found two levels up and not only at the direct base.
  EXPECT_TRUE(set.basedOn(S(dir / "top.obj")));
  set.del();
  middle.del();
  ObjectParamsStore.del();
}

// Sets made into a ring by setBase: every walk ends.
TEST(ObjectParams, WalksStopAtASetMetBefore) {
  KV::Test::TempDir dir;
  ObjectParams plain;
  ASSERT_TRUE(plain.save(S(dir / "a.obj")));
  ASSERT_TRUE(plain.save(S(dir / "b.obj")));
  ObjectParams *a = ObjectParamsStore.get(S(dir / "a.obj")), *b = ObjectParamsStore.get(S(dir / "b.obj"));
  ASSERT_TRUE(a && b);
  // Loading the name of a stored set refers to that same set, so a becomes its own base.
  a->setBase(ObjectParamsRef().load(S(dir / "a.obj")));
  EXPECT_EQ(a->findParam(u"x"), nullptr);
  EXPECT_FALSE(a->basedOn(u"c.obj"));
  EXPECT_TRUE(a->basedOn(S(dir / "a.obj"))); // its own base matches its own name
  // Now a leads to b and b back to a. A walk that only compared a set with its direct base would
  // miss this ring.
  a->setBase(ObjectParamsRef().load(S(dir / "b.obj")));
  b->setBase(ObjectParamsRef().load(S(dir / "a.obj")));
  EXPECT_EQ(a->findParam(u"x"), nullptr);
  EXPECT_FALSE(b->basedOn(u"c.obj"));
  // The ring is opened by hand, so that neither set holds on to the other when both are released.
  a->base.clear();
  b->base.clear();
  ObjectParamsStore.release(a);
  ObjectParamsStore.release(b);
  ObjectParamsStore.del();
}

TEST(ObjectParams, AlignedMatrixPutsTheBoxOnThePosition) {
  BoxMeshes meshes;
  ObjectParams p;
  p.setMesh(true, MeshRef().load(u"box.mesh"));
  p.matrix.pos = Vec(1, 5, 1);
  EXPECT_EQ(p.align, 12);
  Matrix m = p.alignedMatrix();
  EXPECT_FLOAT_EQ(m.pos.y, 6); // the box's bottom at y 5
  EXPECT_FLOAT_EQ(m.pos.x, 1);
  p.setAlign(true, 1, 2, 3);
  m = p.alignedMatrix();
  // The box reaches 1 to each side of its origin. Align 1 on x puts its upper side at the
  // position, 1 - 1 = 0; align 3 on z puts its lower side there, 1 + 1 = 2. Align 2 on y leaves
  // this centred box at 5.
  EXPECT_FLOAT_EQ(m.pos.x, 0);
  EXPECT_FLOAT_EQ(m.pos.y, 5);
  EXPECT_FLOAT_EQ(m.pos.z, 2);
  ObjectParams none; // a ball of 0.5 around the position
  none.matrix.pos = Vec(0, 5, 0);
  EXPECT_FLOAT_EQ(none.alignedMatrix().pos.y, 5.5f);
}

// --- bodies ---
// "OBJ", version 5, flags scale | align | type | int1, matrix (scale 2 at (1, 2, 3)), no base,
// "OBJ_DOOR", int1 3, align 0x15, no params, no sub-objects: 80 bytes.
TEST(ObjectParams, HandMadeFileLoadsAndSavesBack) {
  KV::Test::TempDir dir;
  Bytes file = Writer()
                   .u8('O').u8('B').u8('J').u8(0)
                   .u8(5)
                   .u8(OBJ_OVR_SCALE | OBJ_OVR_ALIGN | OBJ_OVR_TYPE | OBJ_OVR_INT1)
                   .matrix(2, Vec(1, 2, 3))
                   .str("")
                   .str("OBJ_DOOR")
                   .u8(3)
                   .u8(0x15)
                   .u32(0)
                   .u32(0)
                   .b;
  // 4 for the magic, 1 for the version, 1 for the flags, 48 for the matrix, 4 for the empty base,
  // 12 for the type, 1 each for int1 and align, and 4 for each of the two counts.
  ASSERT_EQ(file.size(), 80u);
  WriteFile(dir / "door.obj", file);
  ObjectParams p;
  ASSERT_TRUE(p.load(S(dir / "door.obj")));
  EXPECT_EQ(U(p.type), u"OBJ_DOOR");
  EXPECT_FLOAT_EQ(p.scale(), 2);
  EXPECT_EQ(p.matrix.pos, Vec(1, 2, 3));
  EXPECT_EQ(p.int1, 3);
  // A value without its flag takes no byte in the body and keeps its default.
  EXPECT_EQ(p.int2, 0);
  EXPECT_EQ(p.align, 0x15);
  ASSERT_TRUE(p.save(S(dir / "again.obj")));
  File back;
  ASSERT_TRUE(back.read(S(dir / "again.obj")));
  Bytes saved(size_t(back.size()));
  back.get(saved.data(), Int(saved.size()));
  EXPECT_EQ(saved, file);
}

// Found by fuzzing: an axis too short to normalise in single precision became a zero axis the
// first time and the identity the next, so an area file did not load back the same.
TEST(ObjectParams, AxisTooShortToNormaliseLoadsAsTheIdentity) {
  // The squares of the first two are too small for a normal single-precision number: 2.35e-38
  // squared becomes 0, and 1e-20 squared is about 1e-40. NaN is unequal to everything, so it has
  // to be caught as well.
  for (Flt tiny : {2.35e-38f, 1e-20f, std::numeric_limits<Flt>::quiet_NaN()}) {
    Writer w;
    w.u8(5).u8(OBJ_OVR_TYPE);
    // The tiny value is the x of the third axis, whose other parts are 0. Only that axis has to be
    // replaced; the position stays.
    for (Flt v : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, -tiny, 0.0f, 0.0f, 4.0f, 5.0f, 6.0f}) w.f32(v);
    w.str("").str("OBJ_STATIC").u32(0).u32(0);
    ObjectParams p;
    ASSERT_TRUE(LoadBody(p, w.b)) << tiny;
    EXPECT_EQ(p.matrix.z, Vec(0, 0, 1)) << tiny;
    EXPECT_EQ(p.matrix.pos, Vec(4, 5, 6));
    const Bytes once = SaveBody(p);
    ObjectParams q;
    ASSERT_TRUE(LoadBody(q, once));
    // Bytes are compared because a second load that still changed the matrix would show here.
    EXPECT_EQ(SaveBody(q), once) << tiny;
  }
}

// Found by fuzzing: normalising a unit axis again moved its last bits on every load.
TEST(ObjectParams, UnitAxesKeepTheirBitsThroughLoads) {
  Writer w;
  w.u8(5).u8(OBJ_OVR_TYPE);
  // Rotated axes of length 1.3 without the scale flag, so the first load really has to normalise
  // them and the results are not round numbers.
  const Flt c = std::cos(0.37f) * 1.3f, s = std::sin(0.37f) * 1.3f;
  for (Flt v : {c, 0.0f, -s, 0.0f, 1.3f, 0.0f, s, 0.0f, c, 4.0f, 5.0f, 6.0f}) w.f32(v);
  w.str("").str("OBJ_STATIC").u32(0).u32(0);
  ObjectParams p;
  ASSERT_TRUE(LoadBody(p, w.b));
  EXPECT_NEAR(p.matrix.x.length(), 1, 1e-6f);
  Bytes saved = SaveBody(p);
  for (Int i = 0; i < 3; i++) {
    ObjectParams q;
    ASSERT_TRUE(LoadBody(q, saved));
    // The axes are already of length 1 up to rounding, and dividing by that length once more would
    // change the bytes.
    EXPECT_EQ(SaveBody(q), saved) << i;
  }
}

TEST(ObjectParams, BodiesRoundTripWithParamsSubObjectsAndABase) {
  BoxMeshes meshes;
  KV::Test::TempDir dir;
  ObjectParams base;
  // p does not override int1, so the value 2 has to reach the loaded set through the base.
  base.setInt1(true, 2);
  ASSERT_TRUE(base.save(S(dir / "base.obj")));
  ObjectParams p;
  p.setBase(ObjectParamsRef().load(S(dir / "base.obj")));
  p.setMesh(true, MeshRef().load(S(dir / "box.mesh")));
  p.setInt2(true, 200);
  const Int types[] = {PARAM_BOOL, PARAM_INT, PARAM_REAL, PARAM_STR, PARAM_ENUM, PARAM_VEC2, PARAM_VEC, PARAM_VEC4, PARAM_COLOR};
  for (Int t : types) {
    Param &q = p.params.New();
    // The type's number serves as the name, which gives the nine parameters different names.
    q.name = IntToText(t);
    q.setType(t);
    q.value.v4 = Vec4(1.5f, -2, 3, 4);
    // The second character lies above 255, so a form with 8 bits per character would lose it.
    if (t == PARAM_STR || t == PARAM_ENUM) q.text = u"t\u0161xt";
  }
  p.sortParams();
  p.subObjects.New().setType(true, u"OBJ_PARTICLES");
  // A sub-object within a sub-object, so saving, loading and comparing have to go down two levels.
  p.subObjects[0].subObjects.New().setInt1(true, 5);
  ASSERT_TRUE(p.save(S(dir / "set.obj")));
  ObjectParams back;
  ASSERT_TRUE(back.load(S(dir / "set.obj")));
  EXPECT_TRUE(back == p);
  EXPECT_EQ(back.int1, 2); // from the base
  EXPECT_EQ(back.int2, 200);
  EXPECT_EQ(back.subObjects[0].subObjects[0].int1, 5);
  // Names are stored relative to the file's folder.
  EXPECT_EQ(SaveBody(back, Str(S(dir.path)).text()), SaveBody(p, Str(S(dir.path)).text()));
  // Given the folder, the body names the base as "base.obj" and the folder's path appears nowhere
  // in it, so the set can move together with its files.
  Bytes body = SaveBody(p, Str(S(dir.path)).text());
  std::string text(body.begin(), body.end());
  EXPECT_NE(text.find("base.obj"), std::string::npos);
  EXPECT_EQ(text.find(dir.path), std::string::npos);
  ObjectParams copy = p;
  EXPECT_TRUE(copy == p);
  // Changing the copy's parameter must not reach p, or the two would still be equal.
  copy.params[2].value.f = 9;
  EXPECT_FALSE(copy == p);
  // The three sets let go of the base before the store is emptied.
  p.del();
  back.del();
  copy.del();
  ObjectParamsStore.del();
}

// Version 0: ignored byte, old type, flags, matrix, base in 256 bytes, align, params, sub-objects.
TEST(ObjectParams, OldestBodyMapsItsTypeAndKeepsGoodSubObjects) {
  struct Case {
    Byte oldType;
    const char16_t *type;
  };
  const Case cases[] = {{1, u"OBJ_STATIC"}, {4, u"OBJ_DOOR"}, {7, u"OBJ_NONE"}};
  for (const Case &c : cases) {
    Writer w;
    // In this version the bit of OBJ_OVR_INT2 means that int1 is 1. The load clears the flag,
    // since it would otherwise claim an int2 of its own. The 3 at the end is the align byte.
    w.u8(0).u8(0xEE).u8(c.oldType).u8(OBJ_OVR_ALIGN | OBJ_OVR_INT2).matrix(1, Vec(0, 0, 0)).fixed("", 256).u8(3);
    // Parameters of this version have no version byte of their own: a type, a name in 40 bytes and
    // the value.
    w.u32(1).u8(PARAM_REAL).fixed("Speed", 40).f32(2.5f);
    // Two sub-objects are announced and one is kept. A version 5 body with a broken sub-object
    // fails as a whole instead, as the test of damaged bodies shows.
    w.u32(2);
    w.u8(5).u8(OBJ_OVR_INT1).matrix(1, Vec(0, 0, 0)).str("").u8(6).u32(0).u32(0);
    w.u8(9); // a sub-object of an unknown version: dropped
    ObjectParams p;
    ASSERT_TRUE(LoadBody(p, w.b)) << c.oldType;
    EXPECT_EQ(U(p.type), c.type);
    EXPECT_EQ(p.align, 3);
    EXPECT_EQ(p.int1, 1); // flag 0x80 of this version
    EXPECT_FALSE(p.overrideFlags & OBJ_OVR_INT2);
    ASSERT_NE(p.findParam(u"speed"), nullptr);
    EXPECT_EQ(p.findParam(u"speed")->asFlt(), 2.5f);
    ASSERT_EQ(p.subObjects.count, 1);
    EXPECT_EQ(p.subObjects[0].int1, 6);
  }
}

// Versions 1, 2 and 4: the same set in each text form; version 1's flag 0x80 is int1 = 1, version
// 2 stores int1 itself and keeps 0x80 (int2 0).
TEST(ObjectParams, MiddleVersionsLoadInTheirTextForms) {
  struct Case {
    Byte version;
    Byte flags;
    Int int1;
  };
  const Case cases[] = {{1, OBJ_OVR_TYPE | OBJ_OVR_ALIGN | OBJ_OVR_INT2, 1},
                        {2, OBJ_OVR_TYPE | OBJ_OVR_ALIGN | OBJ_OVR_INT1 | OBJ_OVR_INT2, 9},
                        {4, OBJ_OVR_TYPE | OBJ_OVR_ALIGN | OBJ_OVR_INT1, 9}};
  for (const Case &c : cases) {
    Writer w;
    w.u8(c.version).u8(c.flags).matrix(1, Vec(0, 1, 0));
    // Version 4 writes texts as File::putStr does; versions 1 and 2 have the length, the
    // characters and a NUL.
    auto text = [&](const std::string &t) -> Writer & { return c.version == 4 ? w.str(t) : w.raw8(t); };
    text("");
    text("OBJ_ITEM");
    // The byte is there only with its flag; written without it, it would be read as the align
    // byte.
    if (c.flags & OBJ_OVR_INT1) w.u8(9);
    w.u8(0x3F);
    // A parameter carries its own version, 2 here, whatever the version of the set around it.
    w.u32(1).u8(2).u8(PARAM_BOOL).str("open").u8(1);
    w.u32(0);
    ObjectParams p;
    ASSERT_TRUE(LoadBody(p, w.b)) << int(c.version);
    EXPECT_EQ(U(p.type), u"OBJ_ITEM") << int(c.version);
    EXPECT_EQ(p.align, 0x3F) << int(c.version);
    EXPECT_EQ(p.int1, c.int1) << int(c.version);
    EXPECT_EQ(p.int2, 0) << int(c.version);
    EXPECT_EQ(Bool(p.overrideFlags & OBJ_OVR_INT2), c.version == 2) << int(c.version);
    ASSERT_NE(p.findParam(u"OPEN"), nullptr) << int(c.version);
    EXPECT_TRUE(p.findParam(u"OPEN")->asBool()) << int(c.version);
  }
}

// Version 3: flags, matrix, 16-bit raw texts, a skeleton under flag 0x80 that becomes a param.
TEST(ObjectParams, Version3SkeletonBecomesAParam) {
  KV::Test::TempDir dir;
  Skeleton skel;
  skel.setBoneCount(1);
  // The body names this skeleton, so it is saved in the folder that LoadBody is given below.
  ASSERT_TRUE(skel.save(S(dir / "figure.skel")));
  Writer w;
  w.u8(3).u8(OBJ_OVR_TYPE | OBJ_OVR_INT2 | OBJ_OVR_INT1).matrix(1, Vec(0, 0, 0));
  // The three texts are the base, the type and the skeleton; the byte 4 after them is int1. There
  // is no align byte because its flag is not set.
  w.raw16("").raw16("OBJ_AI").raw16("figure.skel").u8(4);
  w.u32(1).u8(2).u8(PARAM_INT).str("z").u32(1);
  w.u32(0);
  ObjectParams p;
  ASSERT_TRUE(LoadBody(p, w.b, Str(S(dir.path)).text()));
  EXPECT_EQ(U(p.type), u"OBJ_AI");
  EXPECT_EQ(p.int1, 4);
  EXPECT_FALSE(p.overrideFlags & OBJ_OVR_INT2);
  // One parameter is stored in the body and the skeleton adds the second.
  ASSERT_EQ(p.params.count, 2);
  EXPECT_EQ(U(p.params[0].name), u"skeleton"); // sorted before "z"
  EXPECT_EQ(p.params[0].type, PARAM_STR);
  EXPECT_TRUE(TextEndsWith(p.params[0].text.text(), u"figure.skel"));
  SkeletonStore.del();
}

TEST(ObjectParams, DamagedBodiesLeaveTheSetEmpty) {
  ObjectParams good;
  good.setType(true, u"OBJ_ITEM");
  good.params.New().name = u"x";
  good.subObjects.New().setInt1(true, 1);
  Bytes body = SaveBody(good);
  Bytes v6 = body;
  // A body starts with its version, so byte 0 is the one to change.
  v6[0] = 6;
  // The count promises 1000 parameters and the bytes end right there.
  Bytes longCount = Writer().u8(5).u8(0).matrix(1, Vec(0, 0, 0)).str("").u32(1000).b;
  // One sub-object is announced, and its first byte is a version that is not known.
  Bytes badSub = Writer().u8(5).u8(0).matrix(1, Vec(0, 0, 0)).str("").u32(0).u32(1).u8(7).b;
  const struct {
    const char *what;
    Bytes bytes;
  } cases[] = {
      {"version 6", v6},
      {"param count past the bytes", longCount},
      {"broken sub-object", badSub},
      {"no sub-object count", Bytes(body.begin(), body.end() - 4)},
      {"half a matrix", Bytes(body.begin(), body.begin() + 20)},
      {"nothing", {}},
  };
  for (const auto &c : cases) {
    // Starts as a full set, so being equal to a default one afterwards proves that the failed load
    // cleared it.
    ObjectParams p = good;
    EXPECT_FALSE(LoadBody(p, c.bytes)) << c.what;
    EXPECT_TRUE(p == ObjectParams()) << c.what;
    EXPECT_EQ(p.type.length(), 0) << c.what;
  }
  // Every shorter length must fail, down to a body that lacks just its last byte, since the count
  // of sub-objects stands at the very end.
  for (size_t n = 0; n < body.size(); n++) {
    ObjectParams p;
    EXPECT_FALSE(LoadBody(p, Bytes(body.begin(), body.begin() + Long(n)))) << "cut at " << n;
  }
  KV::Test::TempDir dir;
  WriteFile(dir / "wrong.obj", Writer().u8('O').u8('B').u8('X').u8(0).b);
  ObjectParams p = good;
  EXPECT_FALSE(p.load(S(dir / "wrong.obj")));
  EXPECT_TRUE(p == ObjectParams());
  EXPECT_FALSE(p.load(S(dir / "missing.obj")));
}

// A body nested 64 deep loads; one level more fails instead of recursing on.
TEST(ObjectParams, SubObjectsNestAtMost64Deep) {
  auto nested = [](Int depth) {
    Writer w;
    // The count of sub-objects is a body's last field, so nested bodies can simply be written one
    // after another. Depth 2 writes three bodies with the counts 1, 1 and 0.
    for (Int i = 0; i <= depth; i++) w.u8(5).u8(0).matrix(1, Vec(0, 0, 0)).str("").u32(0).u32(i < depth ? 1 : 0);
    return w.b;
  };
  ObjectParams p;
  EXPECT_TRUE(LoadBody(p, nested(OBJ_SUB_DEPTH_MAX)));
  EXPECT_FALSE(LoadBody(p, nested(OBJ_SUB_DEPTH_MAX + 1)));
}

// a.obj on b.obj on a.obj: the load fails instead of loading the two without end.
TEST(ObjectParams, BaseChainBackToASetBeingLoadedFails) {
  KV::Test::TempDir dir;
  auto on = [](const std::string &base) {
    return Writer().u8('O').u8('B').u8('J').u8(0).u8(5).u8(0).matrix(1, Vec(0, 0, 0)).str(base).u32(0).u32(0).b;
  };
  WriteFile(dir / "a.obj", on("b.obj"));
  WriteFile(dir / "b.obj", on("a.obj"));
  WriteFile(dir / "self.obj", on("self.obj"));
  // c.obj is not part of the ring but leads into it, so the check has to cover sets further up and
  // not only the first one.
  WriteFile(dir / "c.obj", on("a.obj"));
  for (const char *name : {"a.obj", "self.obj", "c.obj"}) {
    ObjectParams p;
    EXPECT_FALSE(p.load(S(dir / name))) << name;
    EXPECT_FALSE(p.base) << name;
  }
  // The store must not keep a set whose load failed.
  EXPECT_EQ(ObjectParamsStore.get(S(dir / "b.obj"), Str(), true), nullptr);
  // A good chain still loads after that.
  WriteFile(dir / "b.obj", on(""));
  // b.obj was just rewritten without a base, so the chain now ends there. The failed loads above
  // must not have left either name marked as still being loaded.
  ObjectParams p;
  EXPECT_TRUE(p.load(S(dir / "a.obj")));
  EXPECT_TRUE(p.base);
  p.del();
  ObjectParamsStore.del();
}

TEST(ObjectParams, AMissingResourceEndsTheProgram) {
  Bytes b = Writer().u8(5).u8(OBJ_OVR_PHYS).matrix(1, Vec(0, 0, 0)).str("").str("nowhere.phys").u32(0).u32(0).b;
  // EXPECT_EXIT runs the block in a child process, so the exit ends the child and the test
  // continues. The pattern is matched against what the child wrote to stderr.
  EXPECT_EXIT(
      {
        ObjectParams p;
        LoadBody(p, b);
      },
      testing::ExitedWithCode(255), "Can't load \"nowhere.phys\"");
  // A base needs no flag: the name in the body is enough to have it loaded.
  Bytes base = Writer().u8(5).u8(0).matrix(1, Vec(0, 0, 0)).str("nobase.obj").u32(0).u32(0).b;
  EXPECT_EXIT(
      {
        ObjectParams p;
        LoadBody(p, base);
      },
      testing::ExitedWithCode(255), "Can't load \"nobase.obj\"");
}

} // namespace
