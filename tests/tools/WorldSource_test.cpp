// The world and object sources: their line errors, the heights' equal borders, the material
// weights, and the object sets the objects step writes (read back as the game reads them).
#include "game/ObjectParams.h"
#include "misc/PakSet.h"
#include "Source/GameSettings.h"
#include "misc/Secure.h"
#include "port/os/Utf8.h"
#include "tools/databuild/worlds/ObjectsStep.h"
#include "tools/databuild/worlds/WorldSource.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace KV;
using KV::Test::S;

namespace {

// Each world test writes a small text file into a temporary folder, has WorldSource::read parse
// it, and checks either the error string or the parsed fields and the heights and weights sampled
// from them. The syntax tests are tables: a faulty text, the line it must be blamed on and a piece
// of the message. The object errors go through ObjectsDir, which runs BuildObjects on a throwaway
// folder tree and catches what it prints to standard error. The last test instead opens the
// already built pak and loads sets through the process-wide stores, so it must put those back as
// it found them.
std::string U8(const Str &s) { return OS::Utf8FromText(s.text()); }
void WriteText(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

const char *const Head = "areas 2 2\nmaterial mtrl/grass.mtrl 0 0 0 0\n";

// --- the world source ---
TEST(WorldSource, SyntaxErrorsAtTheirLines) {
  KV::Test::TempDir dir("kv_world_src");
  const struct {
    const char *text; // after the two lines of Head
    int line;
    const char *says;
  } cases[] = {
      {"areas 3 3\n", 3, "areas is given twice"},
      {"\n# a comment\nfrogs 1\n", 5, "\"frogs\" is no keyword"},
      {"heights 30\n", 3, "no power of two plus 1"},
      {"heights 257\n", 3, "outside 3..129"},
      {"path 0\n", 3, "outside 1..128"},
      {"noise 1 2 3 4\n", 3, "the persistence is missing"},
      {"noise 1 2 x 4 0.5\n", 3, "\"x\" is no number"},
      {"flat 1 2 3 4 5\n", 3, "one value too many"},
      {"valley 0 0 1 1 0 1\n", 3, "the width 0 is outside"},
      {"material a 0 0 0 0\nmaterial b 0 0 0 0\nmaterial c 0 0 0 0\n", 5, "at most 3 materials"},
      {"object tree 1\n", 3, "z is missing"},
      {"object tree 1 2 yaw 3 yaw 4\n", 3, "yaw is given twice"},
      {"object tree 1 2 spin 3\n", 3, "\"spin\" is none of"},
      {"object ../tree 1 2\n", 3, "can't name an object set"},
      {"object tree 1 2 access 4\n", 3, "outside 0..3"},
      {"object tree 1 2 scale 1 2\n", 3, "the z scale is missing"},
      {"scatter tree 1 10 5 5 0 0\n", 3, "second corner"},
      {"scatter tree 1 10 0 0 5 5 slope 91\n", 3, "outside 0..90"},
      {"waypoint a/b 1 2\n", 3, "can't name a file"},
      {"waypoint .. 1 2\n", 3, "can't name a file"},
      {"waypoint a loop\n", 3, "at least 1 points"},
      {"waypoint a 1 2\nwaypoint a 3 4\n", 4, "\"a\" is there twice"},
      {"lake 0 1 0 0 1 0\n", 3, "at least 3 points"},
      {"lake 0 1 0 0 1 0 1 1 2\n", 3, "z is missing"},
  };
  for (const auto &c : cases) {
    const std::string path = dir / "world.txt";
    WriteText(path, std::string(Head) + c.text);
    WorldSource s;
    std::string error;
    EXPECT_FALSE(s.read(path, error)) << c.text;
    const std::string at = path + ":" + std::to_string(c.line) + ": ";
    // rfind with position 0 can match only at the very start, so this demands that the message
    // begins with path, line and colon.
    EXPECT_EQ(error.rfind(at, 0), 0u) << c.text << " gave: " << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " gave: " << error;
  }
  WorldSource s;
  std::string error;
  // Written without Head. A missing areas line belongs to no single line, so the message has the
  // path but no line number, as has the one for an unreadable file.
  WriteText(dir / "world.txt", "area 16\n");
  EXPECT_FALSE(s.read(dir / "world.txt", error));
  EXPECT_EQ(error, dir / "world.txt" + ": \"areas W H\" is missing");
  EXPECT_FALSE(s.read(dir / "none.txt", error));
  EXPECT_EQ(error, dir / "none.txt" + ": can't read it");
}

TEST(WorldSource, ReadsEveryKeyword) {
  KV::Test::TempDir dir("kv_world_src");
  WriteText(dir / "world.txt",
            "areas 3 2 # a comment\narea 16\nheights 17\npath 8\nnoise 5 2 40 3 0.5\nflat 8 8 4 1\n"
            "valley 0 0 40 20 4 1\nrim 8 5\nmaterial mtrl/grass.mtrl 10 5 0.2 0.1\n"
            "object door 10 12 yaw 90 scale 2 access 0 path 2 lift 0.5\nobject wall 1 2 scale 3 4 5\n"
            "scatter tree 9 20 0 0 48 32 scale 0.5 2 slope 30\nwaypoint start pingpong 1 2 3 4\n"
            "lake 0.5 2 0 0 10 0 10 10\n");
  WorldSource s;
  std::string error;
  ASSERT_TRUE(s.read(dir / "world.txt", error)) << error;
  EXPECT_EQ(s.areasX, 3);
  EXPECT_EQ(s.areasZ, 2);
  EXPECT_EQ(s.areaSize, 16);
  EXPECT_EQ(s.heights, 17);
  EXPECT_EQ(s.pathRes, 8);
  ASSERT_EQ(s.noises.size(), 1u);
  EXPECT_EQ(s.noises[0].octaves, 2);
  // flat, valley and rim share one list in file order, which puts the valley at index 1.
  ASSERT_EQ(s.shaping.size(), 3u);
  EXPECT_EQ(s.shaping[1].kind, WorldSource::VALLEY);
  ASSERT_EQ(s.objects.size(), 2u);
  // An explicit 0 must stay distinct from an access that was not given, which the second object
  // shows as -1.
  EXPECT_EQ(s.objects[0].access, 0);
  EXPECT_EQ(s.objects[0].path, 2);
  // One scale number fills all three axes; the wall's three numbers are taken one per axis.
  EXPECT_EQ(s.objects[0].scale, Vec(2, 2, 2));
  // Objects keep their source line: the door stands on the tenth line of the text, after areas,
  // area, heights, path, noise, flat, valley, rim and material.
  EXPECT_EQ(s.objects[0].line, 10);
  EXPECT_EQ(s.objects[1].scale, Vec(3, 4, 5));
  EXPECT_EQ(s.objects[1].access, -1);
  ASSERT_EQ(s.scatters.size(), 1u);
  EXPECT_EQ(s.scatters[0].slopeMax, 30);
  ASSERT_EQ(s.waypoints.size(), 1u);
  EXPECT_EQ(s.waypoints[0].mode, 2);
  // The four numbers after the mode are two x, z pairs. The lake's first two numbers are its own
  // values, so its remaining six make three points.
  EXPECT_EQ(s.waypoints[0].points.size(), 2u);
  ASSERT_EQ(s.lakes.size(), 1u);
  EXPECT_EQ(s.lakes[0].points.size(), 3u);
}

TEST(WorldSource, HeightsMeetAtAreaBordersAndShapingApplies) {
  KV::Test::TempDir dir("kv_world_src");
  // An area of 32 with 33 heights has 32 steps, so samples lie 1 apart and a sample index equals
  // its world coordinate. Four areas a side give indices 0 to 128.
  WriteText(dir / "world.txt",
            "areas 4 4\narea 32\nheights 33\nnoise 3 4 50 6 0.5\nflat 64 64 8 2.5\nvalley 0 100 128 100 6 3\n"
            "material mtrl/grass.mtrl 100 -100 0 1\nmaterial mtrl/rock.mtrl -100 100 0.05 0.2\n");
  WorldSource s;
  std::string error;
  ASSERT_TRUE(s.read(dir / "world.txt", error)) << error;
  // Area (0, 0)'s last column is area (1, 0)'s first: one global sample.
  for (Int j = 0; j <= 32; j++) EXPECT_EQ(s.sampleHeight(32, j), s.height(32, Flt(j)));
  EXPECT_FLOAT_EQ(s.height(64, 64), 2.5f);
  // This point is 3 and 2 off the flat's centre, about 3.6 away and well inside its 8, so the
  // height must be exact here too and not only at the centre.
  EXPECT_FLOAT_EQ(s.height(67, 66), 2.5f);
  // The valley's floor lies D below what the noise alone gives there.
  WorldSource plain = s;
  // This drops the flat as well as the valley, but both points compared below are over 40 from the
  // flat's centre, so only the valley can make a difference. The first point lies on its centre
  // line, the second 20 to the side, beyond its reach.
  plain.shaping.clear();
  EXPECT_NEAR(s.height(40, 100), plain.height(40, 100) - 3, 1e-4f);
  EXPECT_NEAR(s.height(40, 120), plain.height(40, 120), 1e-4f);
  Flt rough = 0;
  // The largest step between neighbours along one row proves that the noise does something; on
  // level ground the border check above would pass without testing anything.
  for (Int i = 0; i < 128; i++) rough = std::max(rough, std::fabs(s.sampleHeight(i, 7) - s.sampleHeight(i + 1, 7)));
  EXPECT_GT(rough, 0.01f);
  for (Int gx = 0; gx < 128; gx += 7) {
    Flt w[3];
    s.sampleWeights(gx, 40, w);
    EXPECT_NEAR(w[0] + w[1] + w[2], 1, 1e-5f);
    // Only two materials are given, so the unused third weight must be exactly 0, not merely
    // small.
    EXPECT_EQ(w[2], 0);
  }
  // The flat top has no slope: all the first material; the valley's side mostly the second.
  Flt w[3];
  s.sampleWeights(64, 64, w);
  EXPECT_FLOAT_EQ(w[0], 1);
  // z 104 is 4 off the valley's line at z 100, within its width of 6, so the sample falls on the
  // slope.
  s.sampleWeights(40, 104, w);
  EXPECT_GT(w[1], w[0]);
}

// --- the objects step ---
struct ObjectsDir {
  KV::Test::TempDir dir{"kv_objects"};
  // These initializers use dir, so dir has to be declared before them.
  std::string src = dir / "obj", data = dir / "data", out = dir / "out";
  ObjectsDir() {
    // Opening a file for writing doesn't make its folders, so they are created before the two
    // empty files.
    std::filesystem::create_directories(src);
    std::filesystem::create_directories(data + "/meshes/obj/shape");
    std::filesystem::create_directories(data + "/materials/mtrl");
    WriteText(data + "/meshes/obj/shape/box.mesh", "");
    WriteText(data + "/materials/mtrl/red.mtrl", "");
  }
  bool build(std::string *err = nullptr) {
    // The step reports its errors on standard error, not through a string as WorldSource::read
    // does. The capture is ended on success as well, since GoogleTest allows just one at a time.
    testing::internal::CaptureStderr();
    const bool ok = BuildObjects(ObjectSources(src), S2(KV_SOURCE_DIR) + "/tools/databuild/enum/obj_type.txt", data, out);
    const std::string e = testing::internal::GetCapturedStderr();
    if (err) *err = e;
    return ok;
  }
  // Turns the path macro into a std::string so that + can append to it; two C strings can't be
  // added.
  static std::string S2(const char *s) { return s; }
};

TEST(ObjectsStep, SyntaxErrorsAtTheirLines) {
  const struct {
    const char *text;
    int line;
    const char *says;
  } cases[] = {
      {"type OBJ_FROG\n", 1, "\"OBJ_FROG\" is no object type"},
      {"type OBJ_DOOR\ntype OBJ_DOOR\n", 2, "type is given twice"},
      {"mesh obj/shape/none.mesh\n", 1, "made by no step"},
      {"material ../x.mtrl\n", 1, "made by no step"},
      {"# c\nbody cube\n", 2, "none of box, ball"},
      {"access 5\n", 1, "outside 0..3"},
      {"path -1\n", 1, "outside 0..2"},
      {"align none max\n", 1, "an axis is missing"},
      {"align none max top\n", 1, "\"top\" is none of"},
      {"param frog a 1\n", 1, "none of bool, int"},
      {"param vec a 1 2\n", 1, "a component is missing"},
      {"param color a 1 2 3 256\n", 1, "outside 0..255"},
      {"base a\n", 1, "no other object source"},
      {"scale 1 2\n", 1, "one value too many"},
      {"colour red\n", 1, "no key of an object source"},
  };
  for (const auto &c : cases) {
    // A new folder tree for each case, so no source or output of an earlier one can affect it.
    ObjectsDir d;
    WriteText(d.src + "/a.txt", c.text);
    std::string err;
    EXPECT_FALSE(d.build(&err)) << c.text;
    const std::string at = d.src + "/a.txt:" + std::to_string(c.line) + ": ";
    // Searched for anywhere, not just at the start, because the captured text is everything the
    // step printed.
    EXPECT_NE(err.find(at), std::string::npos) << c.text << " gave: " << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.text << " gave: " << err;
  }
  ObjectsDir d;
  // The line itself is valid; the error is that a body was asked for without a mesh to shape it,
  // so only the message is checked.
  WriteText(d.src + "/a.txt", "body box\n");
  std::string err;
  EXPECT_FALSE(d.build(&err));
  EXPECT_NE(err.find("there is no mesh"), std::string::npos) << err;
}

// The land's sets in the built pak, read through the stores as a world's objects are.
TEST(ObjectsStep, BuiltSetsLoadFromThePak) {
  Secure cipher = DataPakSecure();
  ASSERT_TRUE(Paks.add(S(KV_DATA_PAK), &cipher));
  // Kept so that the end of the test can give the global stores their modes back.
  const Int meshMode = MeshStore.mode, materialMode = MaterialStore.mode;
  MeshStore.mode = RESOURCE_ALL_DUMMY; // names only: no device here
  MaterialStore.mode = RESOURCE_ALL_DUMMY;
  {
    // The inner block destroys these sets, and with them their references to meshes, materials and
    // bodies, before the stores are emptied below.
    ObjectParams door;
    ASSERT_TRUE(door.load(u"obj/door.obj"));
    EXPECT_EQ(U8(door.type), "OBJ_DOOR");
    EXPECT_EQ(door.int1, 0);
    ASSERT_TRUE(door.mesh);
    EXPECT_EQ(U8(Str(MeshStore.fileName(door.mesh.resource()))), "obj/shape/door.mesh");
    ASSERT_TRUE(door.phys);
    ASSERT_EQ(door.phys->parts.count, 1);
    Box box;
    ASSERT_TRUE(door.phys->getBox(box));
    EXPECT_NEAR(box.max.x, 1, 1e-4f);
    EXPECT_NEAR(box.max.y, 2.1f, 1e-4f);

    ObjectParams post;
    ASSERT_TRUE(post.load(u"obj/post.obj"));
    // The post takes int1 from the wall it is based on, so this covers values inherited through a
    // base in the built set.
    EXPECT_TRUE(post.basedOn(u"obj/wall.obj"));
    EXPECT_EQ(post.int1, 2); // the wall's
    EXPECT_EQ(U8(Str(MaterialStore.fileName(post.material.resource()))), "mtrl/rock.mtrl");

    ObjectParams rock, grass, barrel, tree;
    ASSERT_TRUE(rock.load(u"obj/rock.obj"));
    ASSERT_TRUE(grass.load(u"obj/grass.obj"));
    ASSERT_TRUE(barrel.load(u"obj/barrel.obj"));
    ASSERT_TRUE(tree.load(u"obj/tree.obj"));
    EXPECT_EQ(rock.int1, 2);
    EXPECT_EQ(rock.alignY(), 2);
    ASSERT_TRUE(rock.phys);
    EXPECT_EQ(rock.phys->parts[0].type, PHYS_CONVEX);
    EXPECT_EQ(grass.int1, 3);
    // A set without a body loads with a null phys, which is valid; code that uses phys must check
    // it first.
    EXPECT_FALSE(grass.phys);
    EXPECT_EQ(barrel.int1, 0);
    const Param *mass = barrel.findParam(u"mass");
    ASSERT_NE(mass, nullptr);
    EXPECT_EQ(mass->type, PARAM_REAL);
    EXPECT_FLOAT_EQ(mass->asFlt(), 20);
    EXPECT_EQ(tree.int1, 1);
    EXPECT_EQ(tree.int2, 2);
    EXPECT_NEAR(tree.scale(), 3, 1e-5f);
    EXPECT_EQ(tree.phys->parts[0].shape.type, SHAPE_CAPSULE);
  }
  // The object sets go first because they refer to the bodies, meshes and materials deleted after
  // them. The modes are restored once the dummy resources are gone, so later tests in this process
  // don't meet them.
  ObjectParamsStoreClear();
  PhysBodyStore.del();
  MeshStore.del();
  MaterialStore.del();
  MeshStore.mode = meshMode;
  MaterialStore.mode = materialMode;
  EnumStoreClear();
  Paks.del();
}

} // namespace
