// BVH motion capture import from small inline files: bones and their axes, channel orders, key
// times, files without motion, keyword case, the joint limit, cut files.
#include "import/Import.h"

#include "ImportTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace KV {
namespace {

using namespace Test;

Bool Near(const Vec &a, const Vec &b, Flt e = 1e-4f) { return (a - b).length() < e; }

std::string Frames(Int frames, const std::string &line) {
  std::string s = "MOTION\nFrames: " + std::to_string(frames) + "\nFrame Time: 0.04\n";
  for (Int i = 0; i < frames; i++) s += line + "\n";
  return s;
}

// Hips with two children: Chest (an End Site above it) and Leg (lower-case keywords, an unknown
// channel, no End Site). Chest's X rotation is 90 degrees in every frame.
const std::string HIERARCHY = R"(HIERARCHY
ROOT Hips
{
  OFFSET 1 0 0
  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation
  JOINT Chest
  {
    OFFSET 0 2 0
    CHANNELS 3 Xrotation Yrotation Zrotation
    End Site
    {
      OFFSET 0 1 0
    }
  }
  joint Leg
  {
    offset 1 0 0
    channels 4 Yrotation Bogus Zrotation Xrotation
  }
}
)";

struct Imported {
  Skeleton skel;
  Animation anim;
  Bool ok = false;
};

void Import(TempDir &dir, const std::string &text, Imported &r) {
  WriteFile(dir / "m.bvh", text);
  r.ok = ImportBVH(S(dir / "m.bvh"), &r.skel, &r.anim);
}

TEST(ImportBVH, BonesTracksAndKeyTimes) {
  TempDir dir;
  Imported r;
  Import(dir, HIERARCHY + Frames(10, "7 8 9 0 0 0  90 0 0  0 0 0"), r);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.skel.bones.count, 3);
  const SkeletonBone &hips = r.skel.bones[0], &chest = r.skel.bones[1], &leg = r.skel.bones[2];
  EXPECT_STREQ(hips.name, "Hips");
  EXPECT_EQ(hips.parent, BONE_NONE);
  EXPECT_EQ(chest.parent, 0);
  EXPECT_EQ(leg.parent, 0);
  // Mirrored in x: positions and axes.
  EXPECT_TRUE(Near(hips.pos, Vec(-1, 0, 0)));
  EXPECT_TRUE(Near(chest.pos, Vec(-1, 2, 0)));
  EXPECT_TRUE(Near(chest.dir, Vec(0, 1, 0))); // toward the End Site
  EXPECT_NEAR(chest.length, 1, 1e-5);
  EXPECT_TRUE(Near(hips.dir, Normalize(Vec(-0.5f, 1, 0)))); // toward its children's mean
  EXPECT_TRUE(Near(leg.dir, Vec(0, 0, 1)));                 // a leaf without End Site
  EXPECT_NEAR(leg.length, 0.3f, 1e-6);

  ASSERT_EQ(r.anim.tracks.count, 3);
  EXPECT_NEAR(r.anim.length, 0.4f, 1e-6);
  const AnimationKeys &h = r.anim.tracks[r.anim.trackIndex("Hips")].keys;
  ASSERT_EQ(h.poss.count, 10);
  ASSERT_EQ(h.orns.count, 10);
  for (Int i = 0; i < 10; i++) EXPECT_NEAR(h.poss[i].time, 0.04f * i, 1e-6) << i;
  EXPECT_TRUE(Near(h.poss[0].pos, Vec(-7, 8, 9))); // as read, mirrored
  // Chest turned 90 degrees about x: its direction (up) becomes +z, its perpendicular up.
  const AnimationKeys &c = r.anim.tracks[r.anim.trackIndex("Chest")].keys;
  ASSERT_EQ(c.poss.count, 0);
  ASSERT_EQ(c.orns.count, 10);
  Orientation o = c.orns[3].orn;
  o.mul(Matrix3x3::fromOrientation(hips));
  EXPECT_TRUE(Near(o.dir, Vec(0, 0, 1))) << o.dir.x << " " << o.dir.y << " " << o.dir.z;
  EXPECT_TRUE(Near(o.perp, Vec(0, 1, 0)));
  // Leg: three known channels read, the unknown one left out.
  EXPECT_EQ(r.anim.tracks[r.anim.trackIndex("Leg")].keys.orns.count, 10);
}

// One joint with a single End Site straight up +z: its axes start as the file's, so a channel
// order's composed turn shows directly. Column vectors: the channel listed first is outermost.
TEST(ImportBVH, ChannelsInEveryOrder) {
  const Flt deg = 0.017453292519943295f, a[3] = {30 * deg, 50 * deg, 70 * deg};
  auto turn = [&](Int axis, Flt t, const Vec &v) {
    Flt c = std::cos(t), s = std::sin(t);
    if (axis == 0) return Vec(v.x, c * v.y - s * v.z, s * v.y + c * v.z);
    if (axis == 1) return Vec(c * v.x + s * v.z, v.y, -s * v.x + c * v.z);
    return Vec(c * v.x - s * v.y, s * v.x + c * v.y, v.z);
  };
  const Int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  const char *names[3] = {"Xrotation", "Yrotation", "Zrotation"};
  for (const auto &order : orders) {
    std::string text = "HIERARCHY\nROOT J\n{\n OFFSET 0 0 0\n CHANNELS 3";
    std::string values;
    for (Int k : order) {
      text += std::string(" ") + names[k];
      values += std::to_string(a[k] / deg) + " ";
    }
    text += "\n End Site\n {\n  OFFSET 0 0 1\n }\n}\n" + Frames(1, values);
    TempDir dir;
    Imported r;
    Import(dir, text, r);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.anim.tracks.count, 1);
    ASSERT_EQ(r.anim.tracks[0].keys.orns.count, 1);
    Vec dir3(0, 0, 1), perp(0, 1, 0);
    for (Int i = 2; i >= 0; i--) {
      dir3 = turn(order[i], a[order[i]], dir3);
      perp = turn(order[i], a[order[i]], perp);
    }
    dir3.x = -dir3.x; // the mirror in x
    perp.x = -perp.x;
    const Orientation &o = r.anim.tracks[0].keys.orns[0].orn;
    EXPECT_TRUE(Near(o.dir, dir3, 1e-3f)) << values << ": " << o.dir.x << " " << o.dir.y << " " << o.dir.z;
    EXPECT_TRUE(Near(o.perp, perp, 1e-3f)) << values;
  }
}

TEST(ImportBVH, EdgeFiles) {
  std::string nested = "HIERARCHY\nROOT j0\n{\n";
  for (Int i = 1; i < 255; i++) nested += "JOINT j" + std::to_string(i) + "\n{\n";
  nested += std::string(254, '}') + "\n}\n";
  std::string tooMany = nested;
  tooMany.insert(tooMany.find("{\n") + 2, "JOINT extra\n{\n}\n");
  std::string longName = "HIERARCHY\nROOT " + std::string(40, 'n') + "\n{\n CHANNELS 1 Xrotation\n}\n" + Frames(2, "5");
  struct Case {
    const char *what;
    std::string text;
    Bool ok;
    Int bones, tracks;
    Flt length;
  };
  const Case cases[] = {
      {"no MOTION", HIERARCHY, true, 3, 0, 0},
      {"no frames", HIERARCHY + Frames(0, ""), true, 3, 0, 0},
      {"255 joints", nested, true, 255, 0, 0},
      {"256 joints", tooMany, false, 0, 0, 0},
      {"a long name", longName, true, 1, 1, 0.08f},
      {"cut inside the motion", (HIERARCHY + Frames(10, "1 2 3 4 5 6 7 8 9 1 2 3")).substr(0, HIERARCHY.size() + 80), true,
       3, 3, 0.4f},
      {"a joint without a block", "ROOT lonely\n", true, 1, 0, 0},
      // Nothing to read per frame: the count is not walked.
      {"a billion frames without channels", "ROOT a\n{\n}\nMOTION\nFrames: 1000000000\nFrame Time: 1\n", true, 1, 0, 1e9f},
  };
  for (const Case &c : cases) {
    TempDir dir;
    Imported r;
    Import(dir, c.text, r);
    EXPECT_EQ(r.ok, c.ok) << c.what;
    EXPECT_EQ(r.skel.bones.count, c.bones) << c.what;
    EXPECT_EQ(r.anim.tracks.count, c.tracks) << c.what;
    EXPECT_NEAR(r.anim.length, c.length, 1e-6) << c.what;
  }
  TempDir dir;
  Imported r;
  Import(dir, longName, r);
  EXPECT_EQ(std::string(r.skel.bones[0].name), std::string(31, 'n'));
  EXPECT_EQ(std::string(r.anim.tracks[0].name), std::string(31, 'n'));

  // Only the animation asked for: the motion still reads against the skeleton made here.
  Animation anim;
  ASSERT_TRUE(ImportBVH(S(dir / "m.bvh"), nullptr, &anim));
  EXPECT_EQ(anim.tracks.count, 1);
  // Through the dispatcher: one animation named after the file.
  Skeleton skel;
  Memc<ImportAnimation> anims;
  ASSERT_TRUE(ImportDispatch(S(dir / "m.bvh"), nullptr, &skel, &anims, nullptr, nullptr));
  ASSERT_EQ(anims.count, 1);
  EXPECT_EQ(U(anims[0].name), u"m");
  EXPECT_FALSE(ImportBVH(S(dir / "none.bvh"), &skel, &anim));
}

} // namespace
} // namespace KV
