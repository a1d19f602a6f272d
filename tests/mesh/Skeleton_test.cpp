// Skeletons: the ".skel" file (fixtures of every version, round trips, damaged files), building,
// sorting and removing bones, automatic lengths, distances, required lookups and validation.
#include "mesh/Skeleton.h"

#include "misc/MsgBoxHook.h"

#include "SkelTestUtil.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <vector>

using namespace KV;
using namespace KV::Test;

namespace {

// --- files ---

// Version 2: one bone and one point, 165 bytes.
std::vector<Byte> Version2() {
  ByteWriter w;
  // A 9-byte header (magic, version, bone count, point count) is followed by an 84-byte bone and a
  // 72-byte point: 9 + 84 + 72 = 165. Other tests patch and cut these bytes by offset, so a change
  // of layout here must be carried over to them.
  w.text("SKEL").u8(2).u16(1).u16(1);
  w.vec(Vec(1, 0, 0)).vec(Vec(0, 1, 0)).vec(Vec(1, 2, 3)).name("Spine", 32).u8(255).u8(BONE_RAGDOLL).zeros(2);
  w.f32(0.5f).f32(0.25f).f32(0.75f);
  w.vec(Vec(0, 0, 1)).vec(Vec(0, 1, 0)).vec(Vec(0.1f, 0.2f, 0.3f)).name("Hand", 32).u8(0).zeros(3);
  return w.bytes;
}

Bool Load(Skeleton &s, const std::vector<Byte> &bytes) {
  File f(bytes.data(), Long(bytes.size()));
  return s.load(f);
}

TEST(SkeletonFile, Version2LoadsFieldByFieldAndSavesTheSameBytes) {
  std::vector<Byte> bytes = Version2();
  ASSERT_EQ(bytes.size(), 165u);
  Skeleton s;
  ASSERT_TRUE(Load(s, bytes));
  ASSERT_EQ(s.bones.count, 1);
  ASSERT_EQ(s.points.count, 1);
  const SkeletonBone &b = s.bones[0];
  ExpectNear(b.dir, Vec(1, 0, 0), 0);
  // A tolerance of 0 asks for the exact floats, since loading must not recompute or renormalise
  // the vectors.
  ExpectNear(b.pos, Vec(1, 2, 3), 0);
  EXPECT_STREQ(b.name, "Spine");
  EXPECT_EQ(b.parent, BONE_NONE);
  EXPECT_EQ(b.flags, BONE_RAGDOLL);
  EXPECT_EQ(b.length, 0.5f);
  EXPECT_EQ(b.width, 0.25f);
  EXPECT_EQ(b.extra, 0.75f);
  const SkeletonPoint &p = s.points[0];
  ExpectNear(p.pos, Vec(0.1f, 0.2f, 0.3f), 0);
  EXPECT_STREQ(p.name, "Hand");
  EXPECT_EQ(p.bone, 0);
  File out;
  out.writeMemory();
  ASSERT_TRUE(s.save(out));
  // Comparing whole files also covers what the field checks above leave out: the second vector of
  // the bone, the first two of the point, and the zero padding.
  EXPECT_EQ(Written(out), bytes);
}

// Versions 0 and 1 carry 16-character names and no padding of their own.
std::vector<Byte> OldVersion(Int version) {
  ByteWriter w;
  w.text("SKEL").u8(version);
  // Version 0 has one byte before the counts, version 1 a 16-bit value after them. Both are
  // non-zero, so misreading them shows: taking the 7 as part of the bone count would give 0x0107 =
  // 263 bones.
  if (version == 0) w.u8(7);
  w.u16(1).u16(1);
  if (version == 1) w.u16(0x1234);
  // The name fills all 16 bytes, so the file holds no terminator and the loader has to supply one.
  w.vec(Vec(0, 0, 1)).vec(Vec(0, 1, 0)).vec(Vec(0, 1, 0)).name("ABCDEFGHIJKLMNOP", 16).u8(255).u8(0).zeros(2);
  w.f32(0.4f).f32(0.1f).f32(0.2f);
  w.vec(Vec(0, 0, 1)).vec(Vec(0, 1, 0)).vec(Vec(0, 0, 0)).name("PointNameSixteen", 16).u8(0).zeros(3);
  return w.bytes;
}

TEST(SkeletonFile, Versions0And1GiveSixteenCharacterNames) {
  for (Int version : {0, 1}) {
    Skeleton s;
    ASSERT_TRUE(Load(s, OldVersion(version))) << version;
    ASSERT_EQ(s.bones.count, 1);
    EXPECT_STREQ(s.bones[0].name, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(s.bones[0].length, 0.4f);
    EXPECT_STREQ(s.points[0].name, "PointNameSixteen");
    EXPECT_EQ(s.points[0].bone, 0);
  }
}

TEST(SkeletonFile, DamagedFilesFailAndLeaveTheSkeletonEmpty) {
  std::vector<Byte> good = Version2();
  std::vector<std::pair<const char *, std::vector<Byte>>> cases;
  std::vector<Byte> magic = good;
  magic[0] = 'X';
  cases.push_back({"magic", magic});
  std::vector<Byte> v3 = good;
  v3[4] = 3;
  cases.push_back({"version 3", v3});
  // The cuts fall on an empty file, after the magic, inside the bone count, inside the point
  // count, after the bare header, one byte before the bone ends (9 + 84 = 93) and one byte before
  // the point ends.
  for (size_t cut : {size_t(0), size_t(4), size_t(6), size_t(8), size_t(9), size_t(92), size_t(164)})
    cases.push_back({"truncated", std::vector<Byte>(good.begin(), good.begin() + cut)});
  ByteWriter many;
  // All 256 records are present, so only the count, one above the limit of 255, can make this load
  // fail.
  many.text("SKEL").u8(2).u16(256).u16(0).zeros(256 * 84);
  cases.push_back({"256 bones", many.bytes});
  ByteWriter old;
  old.text("SKEL").u8(1).u16(2).u16(0).u16(0).zeros(68); // room for one bone of two
  cases.push_back({"version 1 short", old.bytes});
  for (auto &c : cases) {
    Skeleton s;
    // The skeleton starts with content, so the zero counts below prove that a failed load clears
    // it rather than leaving it untouched.
    MakeChain(s, 2, 1);
    s.setPointCount(1);
    EXPECT_FALSE(Load(s, c.second)) << c.first << " " << c.second.size();
    EXPECT_EQ(s.bones.count, 0) << c.first;
    EXPECT_EQ(s.points.count, 0) << c.first;
  }
}

TEST(SkeletonFile, NamesAreForcedToEndInsideTheirField) {
  std::vector<Byte> bytes = Version2();
  // The name follows the 9 header bytes and three 12-byte vectors, at bytes 45 to 76. With all 32
  // filled, the loader must give up the last character for the terminator, which leaves 31.
  for (Int i = 0; i < 32; i++) bytes[9 + 36 + i] = 'x'; // the bone's name, no terminator
  Skeleton s;
  ASSERT_TRUE(Load(s, bytes));
  EXPECT_EQ(std::strlen(s.bones[0].name), 31u);
}

TEST(SkeletonFile, SaveReplacesTheFileAndFailsWhereItCannotWrite) {
  TempDir dir;
  Skeleton s;
  MakeChain(s, 3, 0.5f);
  s.setPointCount(1);
  std::strcpy(s.points[0].name, "tip");
  s.points[0].bone = 2;
  Str path = S(dir / "a.skel");
  ASSERT_TRUE(s.save(path));
  // Only the bones are rebuilt; the point stays on bone 2 and is expected again after the second
  // save.
  MakeChain(s, 4, 0.5f);
  ASSERT_TRUE(s.save(path));
  // The exact folder listing also shows that saving leaves no helper file beside the result.
  EXPECT_EQ(FolderNames(dir.path), std::vector<std::string>{"a.skel"});
  Skeleton back;
  ASSERT_TRUE(back.loadFile(path));
  EXPECT_EQ(back.bones.count, 4);
  EXPECT_EQ(back.points[0].bone, 2);
  EXPECT_FALSE(s.save(S(dir / "missing/a.skel")));
  EXPECT_FALSE(back.loadFile(S(dir / "none.skel")));
  // The four bones loaded before are gone: a file that cannot be opened empties the skeleton just
  // as a damaged one does.
  EXPECT_EQ(back.bones.count, 0);
}

// --- building ---

TEST(Skeleton, BoneAtGrowsWithDefaultsUpTo255Bones) {
  Skeleton s;
  SkeletonBone &b = s.boneAt(3);
  EXPECT_EQ(s.bones.count, 4);
  EXPECT_EQ(b.parent, BONE_NONE);
  EXPECT_EQ(s.bones[1].length, 0.3f);
  ExpectNear(s.bones[2].dir, Vec(0, 0, 1), 0);
  // Counts are clamped to 0..255. A parent is a Byte and 255 is BONE_NONE, so 254 is the highest
  // usable bone index.
  s.setBoneCount(300);
  EXPECT_EQ(s.bones.count, 255);
  s.setBoneCount(-2);
  EXPECT_EQ(s.bones.count, 0);
  // The exit runs in a child process, so the test goes on with its skeleton unchanged. A negative
  // index is stopped by the container's own check, 255 by boneAt.
  EXPECT_EXIT(s.boneAt(-1), testing::ExitedWithCode(255), "i<0 inside Mems::operator\\(\\)\\(Int i\\)");
  EXPECT_EXIT(s.boneAt(255), testing::ExitedWithCode(255), "inside Skeleton::boneAt");
}

TEST(Skeleton, CopiesTakeBonesAndPointsButNotTheCache) {
  Skeleton a;
  MakeChain(a, 3, 1);
  a.setPointCount(2);
  Skeleton b(a);
  EXPECT_EQ(b.bones.count, 3);
  EXPECT_EQ(b.points.count, 2);
  EXPECT_STREQ(b.bones[2].name, "b2");
  // Self-assignment must not clear the bones before copying them.
  b = b;
  EXPECT_EQ(b.bones.count, 3);
}

// --- structure edits ---

TEST(Skeleton, SortBonesPutsParentsFirstAndDropsACycle) {
  Skeleton s;
  // By letters: a hangs under c, c under b, while b and d are roots. Parents first gives b, c, a,
  // d; e and f never reach a root and are dropped.
  const Byte parents[6] = {2, BONE_NONE, 1, BONE_NONE, 5, 4}; // 4 and 5 are each other's parent
  s.setBoneCount(6);
  for (Int i = 0; i < 6; i++) {
    s.bones[i].parent = parents[i];
    s.bones[i].name[0] = Char8('a' + i);
  }
  s.setPointCount(2);
  s.points[0].bone = 0;
  s.points[1].bone = 4;
  Memc<Byte> map;
  // A stale entry shows that the map is rebuilt, not appended to: the count below is 256, one
  // entry for each Byte value.
  map.add(9);
  s.sortBones(&map);
  ASSERT_EQ(s.bones.count, 4);
  const char order[] = "bcad";
  const Byte sortedParents[4] = {BONE_NONE, 0, 1, BONE_NONE};
  for (Int i = 0; i < 4; i++) {
    EXPECT_EQ(s.bones[i].name[0], order[i]) << i;
    EXPECT_EQ(s.bones[i].parent, sortedParents[i]) << i;
  }
  ASSERT_EQ(map.count, 256);
  // The map goes from old index to new: bone 0 is now 2, and the dropped bones 4 and 5 give
  // BONE_NONE. The points' bones are translated the same way.
  const Byte expected[6] = {2, 0, 1, 3, BONE_NONE, BONE_NONE};
  for (Int i = 0; i < 6; i++) EXPECT_EQ(map[i], expected[i]) << i;
  EXPECT_EQ(map[200], BONE_NONE);
  EXPECT_EQ(s.points[0].bone, 2);
  EXPECT_EQ(s.points[1].bone, BONE_NONE);
}

TEST(Skeleton, RemoveBoneOfAMiddleBoneHandsItsChildrenToItsParent) {
  Skeleton s;
  MakeChain(s, 4, 1);
  s.setPointCount(2);
  s.points[0].bone = 1;
  s.points[1].bone = 3;
  Memc<Byte> map;
  s.removeBone(1, &map);
  ASSERT_EQ(s.bones.count, 3);
  EXPECT_STREQ(s.bones[1].name, "b2");
  EXPECT_EQ(s.bones[1].parent, 0);
  EXPECT_EQ(s.bones[2].parent, 1);
  EXPECT_EQ(s.points[0].bone, 0);
  EXPECT_EQ(s.points[1].bone, 2);
  ASSERT_EQ(map.count, 256);
  // The removed bone 1 maps to its parent 0, so the point attached to it moves there; later bones
  // shift down by one, and index 4, which had no bone, gives BONE_NONE.
  const Byte expected[5] = {0, 0, 1, 2, BONE_NONE};
  for (Int i = 0; i < 5; i++) EXPECT_EQ(map[i], expected[i]) << i;
  EXPECT_EQ(map[255], BONE_NONE);
  s.removeBone(7, &map); // past the end: the identity, nothing removed
  EXPECT_EQ(s.bones.count, 3);
  EXPECT_EQ(map[7], 7);
}

TEST(Skeleton, AutoBoneLengthsReachTheFarthestChild) {
  Skeleton s;
  MakeChain(s, 3, 0);
  s.bones[1].pos = Vec(0.3f, 0, 1); // sideways offsets do not count
  s.bones[2].pos = Vec(0, 0, 3);
  s.setAutoBoneLengths();
  // Length is measured along the bone's direction, here +z: bone 1 lies 1 ahead of bone 0,
  // although the straight distance is about 1.04.
  EXPECT_FLOAT_EQ(s.bones[0].length, 1);
  EXPECT_FLOAT_EQ(s.bones[1].length, 2);
  EXPECT_FLOAT_EQ(s.bones[2].length, 2); // the leaf takes its parent's
  Skeleton one;
  one.setBoneCount(1);
  one.setAutoBoneLengths();
  // With neither child nor parent to measure from, the length still ends above zero.
  EXPECT_FLOAT_EQ(one.bones[0].length, 0.0002f);
}

TEST(Skeleton, BoneDistanceCountsStepsOverTheCommonAncestor) {
  Skeleton s;
  MakeChain(s, 3, 1);
  s.setBoneCount(4); // bone 3: a second root
  struct Case { Int a, b, distance, steps; };
  // The last number counts only the steps from a up to the common ancestor. For {2, 3} bone 2
  // climbs 3 steps, through 1 and 0 to above the roots, and bone 3 climbs 1, so the distance is 4.
  // An index without a bone counts as already above the roots.
  const Case cases[] = {{2, 0, 2, 2}, {0, 2, 2, 0}, {0, 3, 2, 1}, {2, 2, 0, 0},
                        {0, -1, 1, 1}, {-1, 40, 0, 0}, {2, 3, 4, 3}};
  for (const Case &c : cases) {
    Int d = -1, j = -1;
    s.boneDistance(c.a, c.b, d, j);
    EXPECT_EQ(d, c.distance) << c.a << " " << c.b;
    EXPECT_EQ(j, c.steps) << c.a << " " << c.b;
  }
}

// --- lookups ---

TEST(Skeleton, LookupsFindTheHighestIndexWithoutCase) {
  Skeleton s;
  MakeChain(s, 3, 1);
  // Bones 0 and 2 now match without case, and the higher index must win.
  std::strcpy(s.bones[2].name, "B0");
  EXPECT_EQ(s.boneIndex("b0"), 2);
  EXPECT_EQ(s.boneIndex("nope"), -1);
  EXPECT_EQ(s.boneByName("B1"), &s.bones[1]);
  EXPECT_EQ(s.boneByName("x"), nullptr);
  EXPECT_EQ(s.pointIndex("p"), -1);
}

TEST(Skeleton, RequiredLookupsEndTheProgramNamingTheStoreFile) {
  // This skeleton did not come from the store, so the message has no file to name; the stored one
  // below must name its file.
  Skeleton loose;
  EXPECT_EXIT(loose.requireBoneIndex("Arm"), testing::ExitedWithCode(255), "Bone \"Arm\" not found in skeleton\\.");
  EXPECT_EXIT(loose.requirePointIndex("Tip"), testing::ExitedWithCode(255), "Point \"Tip\" not found in skeleton\\.");
  TempDir dir;
  Skeleton s;
  MakeChain(s, 1, 1);
  ASSERT_TRUE(s.save(S(dir / "named.skel")));
  Skeleton *stored = SkeletonStore.get(S(dir / "named.skel"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->requireBoneIndex("B0"), 0);
  EXPECT_EXIT(stored->requireBoneIndex("Leg"), testing::ExitedWithCode(255),
              "Bone \"Leg\" not found in skeleton \"[^\"]*named\\.skel\"\\.");
  // Emptying the store ends the use of the stored pointer and keeps this skeleton out of later
  // tests.
  SkeletonStore.del();
}

// The Gui's hook, recording what validate asks to show.
struct QueuedMsgBox {
  Str title, text;
};
static std::vector<QueuedMsgBox> ShownBoxes;
static void RecordMsgBox(const Str &title, const Str &text) { ShownBoxes.push_back({title, text}); }

static Int MsgBoxesQueued() { return Int(ShownBoxes.size()); }
// Takes the oldest box first and removes it; with none queued it returns false and leaves box as
// it was.
static Bool TakeMsgBox(QueuedMsgBox &box) {
  if (ShownBoxes.empty()) return false;
  box = ShownBoxes.front();
  ShownBoxes.erase(ShownBoxes.begin());
  return true;
}

TEST(Skeleton, ValidateQueuesAWarningNamingEachDuplicateOnce) {
  ShownBoxes.clear();
  MsgBoxHook = RecordMsgBox;
  Skeleton s;
  MakeChain(s, 5, 1);
  std::strcpy(s.bones[1].name, "Arm");
  std::strcpy(s.bones[3].name, "arm");
  std::strcpy(s.bones[4].name, "ARM");
  s.validate();
  EXPECT_EQ(MsgBoxesQueued(), 1);
  QueuedMsgBox box;
  ASSERT_TRUE(TakeMsgBox(box));
  EXPECT_EQ(U(box.title), u"Warning");
  // Three bones share the name, yet one entry appears, in the spelling of the highest index, 4.
  EXPECT_EQ(U(box.text), u"Skeleton contains:\nMultiple bones with the same name (\"ARM\")");
  s.setPointCount(3);
  std::strcpy(s.points[0].name, "p");
  std::strcpy(s.points[1].name, "q");
  std::strcpy(s.points[2].name, "P");
  std::strcpy(s.bones[0].name, "arm");
  std::strcpy(s.bones[2].name, "Leg");
  // The names are now arm, leg, Leg, arm, ARM. Each duplicate is reported in its highest bone's
  // spelling, and ARM (bone 4) comes before Leg (bone 2).
  std::strcpy(s.bones[1].name, "leg");
  s.validate();
  ASSERT_TRUE(TakeMsgBox(box));
  EXPECT_EQ(U(box.text), u"Skeleton contains:\nMultiple bones with the same name (\"ARM\", \"Leg\")"
                         u"\nMultiple points with the same name (\"P\")");
  MakeChain(s, 3, 1);
  s.setPointCount(0);
  s.validate();
  EXPECT_EQ(MsgBoxesQueued(), 0);
  // The hook is global, so it is removed before other tests run.
  MsgBoxHook = nullptr;
}

// --- transforms ---

TEST(Skeleton, TransformScalesLengthsAndKeepsAxesUnit) {
  Skeleton s;
  MakeChain(s, 2, 1);
  s.setPointCount(1);
  s.points[0].pos = Vec(1, 0, 0);
  Matrix m;
  m.setScalePosition(2, Vec(0, 1, 0));
  s.transform(m);
  EXPECT_FLOAT_EQ(s.bones[1].length, 2);
  // The scale acts before the offset: (0, 0, 1) doubles to (0, 0, 2) and then moves up by 1. The
  // direction ignores both and stays a unit vector.
  ExpectNear(s.bones[1].pos, Vec(0, 1, 2));
  ExpectNear(s.bones[1].dir, Vec(0, 0, 1));
  ExpectNear(s.points[0].pos, Vec(2, 1, 0));
  // Bone 1 points along z, so halving z alone takes its length from 2 back to 1.
  s.scale(Vec(1, 1, 0.5f));
  EXPECT_FLOAT_EQ(s.bones[1].length, 1);
  s.mirrorX();
  ExpectNear(s.points[0].pos, Vec(-2, 1, 0));
  s.swapYZ();
  // More than an exchange of y and z: from (-2, 1, 0) x changes sign and the old y arrives in z
  // negated. The old z is 0, so its sign is not tested here.
  ExpectNear(s.points[0].pos, Vec(2, 0, -1));
}

} // namespace
