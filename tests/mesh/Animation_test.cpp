// Animations: the ".anim" file (round trip, fixtures of versions 0 to 4, damaged files), events,
// track edits, whole-animation edits, binding to a skeleton and the store.
#include "mesh/Animation.h"

#include "math/Scalar.h"

#include "SkelTestUtil.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

using namespace KV;
using namespace KV::Test;

namespace {

// An animation with keys in every list of its root and of two tracks, tangents made.
void MakeFull(Animation &a) {
  a.flags = ANIM_LOOP | ANIM_LINEAR;
  a.length = 2.5f;
  a.getTrack("Arm");
  a.getTrack("Leg"); // both before any key list is taken: adding a track moves the others
  for (AnimationKeys *k : {&a.root, &a.tracks[0].keys, &a.tracks[1].keys}) {
    k->orns.setNum(3);
    k->rots.setNum(2);
    k->poss.setNum(3);
    k->scales.setNum(2);
    k->vec4s.setNum(2);
    for (Int i = 0; i < 3; i++) {
      Flt t = Flt(i) * 0.7f;
      // The tangents given here are only fillers; applyLoopFlag below computes the real ones from
      // the finished keys.
      k->orns[i] = {t, Orientation(Normalize(Vec(Flt(i), 0, 1)), Vec(0, 1, 0)), Orientation()};
      k->poss[i] = {t, Vec(Flt(i), 2, -Flt(i)), Vec()};
      // The rotation, scale and vec4 lists hold two keys, so the third pass must not index them.
      if (i < 2) {
        k->rots[i] = {t, Vec(0, 0.3f * Flt(i), 0), 0.1f, Vec(), 0};
        k->scales[i] = {t, Vec(0.1f, -0.5f * Flt(i), 0), Vec()};
        k->vec4s[i] = {t, Vec4(1, 2, 3, Flt(i)), Vec4()};
      }
    }
  }
  // Has to follow both the flags and the keys: with the loop flag set, the first key also gets a
  // tangent, taken across the wrap.
  a.applyLoopFlag();
  a.setEventCount(2);
  std::strcpy(a.events[0].name, "sound");
  a.events[0].time = 0.25f;
  std::strcpy(a.events[1].name, "hit-to");
  a.events[1].time = 1.5f;
}

std::vector<Byte> Saved(const Animation &a) {
  File f;
  f.writeMemory();
  // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(a.save(f));
  return Written(f);
}

// Hands the result back instead of checking it, because the damaged-file cases need a failed load.
Bool Load(Animation &a, const std::vector<Byte> &bytes) {
  File f(bytes.data(), Long(bytes.size()));
  return a.load(f);
}

// --- files ---

TEST(AnimationFile, Version5WriteReadWriteIsByteIdentical) {
  Animation a;
  MakeFull(a);
  ASSERT_NE(a.root.orns[1].tan.dir.length2(), 0); // tangents travel too
  std::vector<Byte> bytes = Saved(a);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ANIM");
  EXPECT_EQ(bytes[4], 5);
  Animation b;
  ASSERT_TRUE(Load(b, bytes));
  EXPECT_EQ(b.flags, ANIM_LOOP | ANIM_LINEAR);
  EXPECT_EQ(b.length, 2.5f);
  ASSERT_EQ(b.tracks.count, 2);
  EXPECT_STREQ(b.tracks[1].name, "Leg");
  EXPECT_EQ(b.tracks[1].keys.vec4s.count, 2);
  EXPECT_EQ(b.root.orns[1].tan.dir.x, a.root.orns[1].tan.dir.x);
  EXPECT_STREQ(b.events[1].name, "hit-to");
  // Comparing a second save with the first covers every stored field at once; the checks above
  // only help to locate a mismatch.
  EXPECT_EQ(Saved(b), bytes);
}

ByteWriter &PosKey(ByteWriter &w, Flt t, const Vec &v) { return w.f32(t).vec(v).vec(Vec(0, 0, 0)); }
// The 24 zero bytes are the tangent, one vector each for dir and perp, which makes the key 52
// bytes long.
ByteWriter &OrnKey(ByteWriter &w, Flt t) { return w.f32(t).vec(Vec(0, 0, 1)).vec(Vec(0, 1, 0)).zeros(24); }

// Writes a small file by hand in the layout of the given version, with one track and one event.
// Versions 3 and 4 put root keys before the track and use 32-byte names; versions 0 to 2 have no
// root keys and use 16-byte names. The key lists grow with the version: orientations only in 0,
// positions from 1, rotations from 2 and scales in 4.
std::vector<Byte> Fixture(Int version) {
  ByteWriter w;
  w.text("ANIM").u8(version);
  // Versions 0 and 1 have one more byte here; a loader that did not step over it would read all
  // later fields shifted by one.
  if (version <= 1) w.u8(0xEE);
  // Of 0x302 only the low byte 2 survives, which the loading test expects to equal ANIM_LOOP.
  w.u16(1).u16(1).u16(0x302).f32(2); // flags: the high byte is dropped
  if (version == 4) {
    // Key counts come in the order orientations, rotations, positions, scales, so the root has one
    // position key and one scale key.
    w.u16(0).u16(0).u16(1).u16(1);
    PosKey(w, 0.5f, Vec(1, 2, 3));
    w.f32(0.25f).f32(0.5f).f32(0.125f); // a uniform scale key: time, scale, tangent
    w.name("Arm", 32).u16(1).u16(0).u16(0).u16(0);
    OrnKey(w, 1);
  } else if (version == 3) {
    w.u16(0).u16(0).u16(1);
    PosKey(w, 0.5f, Vec(1, 2, 3));
    w.name("Arm", 32).u16(1).u16(0).u16(0);
    OrnKey(w, 1);
  } else {
    w.u16(1);
    if (version == 2) w.u16(1).u16(1);
    if (version == 1) w.u16(1);
    // The name fills all 16 bytes and leaves no terminator in the file, so the loader has to
    // supply one for the string comparison to hold.
    w.name("SixteenCharsName", 16);
    OrnKey(w, 1);
    // A rotation key is time, axis and roll, then 16 zero bytes for the tangents of axis and roll.
    if (version == 2) w.f32(0).vec(Vec(0, 1, 0)).f32(0.5f).zeros(16);
    if (version >= 1) PosKey(w, 0.75f, Vec(0, 0, 1));
  }
  if (version >= 3) w.name("sound", 32).f32(0.5f);
  else w.name("hit-from", 16).f32(0.5f);
  return w.bytes;
}

TEST(AnimationFile, OlderVersionsLoad) {
  for (Int version = 0; version <= 4; version++) {
    SCOPED_TRACE(version);
    Animation a;
    ASSERT_TRUE(Load(a, Fixture(version)));
    EXPECT_EQ(a.flags, ANIM_LOOP);
    EXPECT_EQ(a.length, 2);
    ASSERT_EQ(a.tracks.count, 1);
    ASSERT_EQ(a.events.count, 1);
    EXPECT_EQ(a.events[0].time, 0.5f);
    const AnimationKeys &t = a.tracks[0].keys;
    ASSERT_EQ(t.orns.count, 1);
    EXPECT_EQ(t.orns[0].time, 1);
    EXPECT_EQ(t.vec4s.count, 0);
    EXPECT_EQ(t.scales.count, 0);
    if (version >= 3) {
      EXPECT_STREQ(a.tracks[0].name, "Arm");
      EXPECT_STREQ(a.events[0].name, "sound");
      ASSERT_EQ(a.root.poss.count, 1);
      ExpectNear(a.root.poss[0].pos, Vec(1, 2, 3), 0);
    } else {
      EXPECT_STREQ(a.tracks[0].name, "SixteenCharsName");
      EXPECT_STREQ(a.events[0].name, "hit-from");
      EXPECT_TRUE(a.root.empty());
      EXPECT_EQ(t.rots.count, version == 2 ? 1 : 0);
      EXPECT_EQ(t.poss.count, version >= 1 ? 1 : 0);
    }
    if (version == 4) {
      ASSERT_EQ(a.root.scales.count, 1);
      // The single stored scale is spread over all three axes, and its tangent likewise.
      ExpectNear(a.root.scales[0].scale, Vec(0.5f, 0.5f, 0.5f), 0);
      ExpectNear(a.root.scales[0].tan, Vec(0.125f, 0.125f, 0.125f), 0);
    } else {
      EXPECT_EQ(a.root.scales.count, 0);
    }
  }
}

TEST(AnimationFile, DamagedFilesFailAndLeaveTheAnimationEmpty) {
  Animation full;
  MakeFull(full);
  std::vector<Byte> good = Saved(full);
  std::vector<std::pair<std::string, std::vector<Byte>>> cases;
  std::vector<Byte> v6 = good;
  // Byte 4 is the version, right behind the four magic letters.
  v6[4] = 6;
  cases.push_back({"version 6", v6});
  std::vector<Byte> magic = good;
  magic[3] = 'N';
  cases.push_back({"magic", magic});
  // The short cuts end inside the magic (3), just after the version (5) and inside the length
  // field (12), and the last one lacks a single byte.
  for (size_t cut : {size_t(3), size_t(5), size_t(12), size_t(20), size_t(40), good.size() / 2, good.size() - 1})
    cases.push_back({"cut at " + std::to_string(cut), std::vector<Byte>(good.begin(), good.begin() + cut)});
  for (Int version = 0; version <= 4; version++) {
    std::vector<Byte> old = Fixture(version);
    cases.push_back({"old cut " + std::to_string(version), std::vector<Byte>(old.begin(), old.end() - 1)});
  }
  ByteWriter counts;
  // Claims 65535 tracks and events with only 64 bytes behind the header, so the load must fail
  // instead of believing the counts.
  counts.text("ANIM").u8(5).u16(0xFFFF).u16(0xFFFF).u16(0).f32(1).zeros(64);
  cases.push_back({"counts past the end", counts.bytes});
  for (auto &c : cases) {
    Animation a;
    // Starts from a filled animation, so the empty results below prove that a failed load clears
    // old content.
    MakeFull(a);
    EXPECT_FALSE(Load(a, c.second)) << c.first;
    EXPECT_EQ(a.tracks.count, 0) << c.first;
    EXPECT_EQ(a.events.count, 0) << c.first;
    EXPECT_TRUE(a.root.empty()) << c.first;
    EXPECT_EQ(a.length, 0) << c.first;
  }
}

TEST(AnimationFile, SaveReplacesTheFileAndTheStoreLoadsIt) {
  TempDir dir;
  Animation a;
  MakeFull(a);
  Str path = S(dir / "walk.anim");
  ASSERT_TRUE(a.save(path));
  ASSERT_TRUE(a.save(path));
  // The second save went over an existing file, and the listing shows that it left nothing else in
  // the folder.
  EXPECT_EQ(FolderNames(dir.path), std::vector<std::string>{"walk.anim"});
  EXPECT_FALSE(a.save(S(dir / "no/walk.anim")));
  Animation *stored = AnimationStore.get(path);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->tracks.count, 2);
  Animation b;
  EXPECT_FALSE(b.loadFile(S(dir / "missing.anim")));
  // The store is global, so it is emptied before other tests run.
  AnimationStore.del();
}

// --- events ---

TEST(Animation, EventInRangeWrapsAcrossTheLoopEnd) {
  Animation a;
  a.length = 1;
  a.setEventCount(1);
  std::strcpy(a.events[0].name, "Step");
  a.events[0].time = 0.05f;
  a.flags = ANIM_LOOP;
  // The step runs from 0.98 to 1.08, which wraps to 0.08 and so passes the event at 0.05. The name
  // matches despite its different case.
  EXPECT_TRUE(a.eventInRange("step", 0.98f, 0.1f));
  EXPECT_TRUE(a.eventInRange("step", 3.02f, 0.05f)); // several loops on
  EXPECT_FALSE(a.eventInRange("step", 0.5f, 0.1f));
  EXPECT_FALSE(a.eventInRange("other", 0.98f, 0.1f));
  a.flags = 0;
  // Without the loop flag the same step does not wrap, and 0.05 lies before its start.
  EXPECT_FALSE(a.eventInRange("step", 0.98f, 0.1f));
  EXPECT_TRUE(a.eventInRange("step", 0.05f, 0.01f)); // start inclusive
  EXPECT_FALSE(a.eventInRange("step", 0.0f, 0.05f)); // end exclusive
  a.flags = ANIM_LOOP;
  a.length = 0; // a loop of length 0 plays unlooped
  EXPECT_TRUE(a.eventInRange("step", 0.0f, 0.1f));
  EXPECT_FALSE(a.eventInRange("step", 0.98f, 0.1f));
}

TEST(Animation, EventsOverlapAtBothInclusiveEnds) {
  Animation a;
  a.length = 2;
  a.setEventCount(2);
  std::strcpy(a.events[0].name, "hit-from");
  a.events[0].time = 0.5f;
  std::strcpy(a.events[1].name, "hit-to");
  a.events[1].time = 0.8f;
  EXPECT_TRUE(a.eventsOverlap("hit-from", "hit-to", 0.8f, 0.1f));  // start at the second
  EXPECT_TRUE(a.eventsOverlap("hit-from", "hit-to", 0.4f, 0.1f));  // start + step at the first
  EXPECT_FALSE(a.eventsOverlap("hit-from", "hit-to", 0.2f, 0.1f));
  EXPECT_FALSE(a.eventsOverlap("hit-from", "hit-to", 0.85f, 0.1f));
  EXPECT_FALSE(a.eventsOverlap("hit-from", "missing", 0.6f, 0.1f));
  EXPECT_TRUE(a.eventsOverlap("hit-to", "hit-to", 0.75f, 0.1f)); // one event as both
}

// --- edits ---

TEST(Animation, TrackEdits) {
  Animation a;
  const char *longName = "0123456789012345678901234567890123456789";
  AnimationTrack &t = a.getTrack(longName);
  // Names are cut to 31 characters, which with the terminator fill 32 bytes. The next check shows
  // that a lookup by the cut name finds this track and adds no second one.
  EXPECT_EQ(std::string(t.name), std::string(longName, 31));
  EXPECT_EQ(&a.getTrack(std::string(longName, 31).c_str()), &a.tracks[0]);
  a.getTrack("Arm").keys.poss.setNum(1);
  a.setTrackCount(5);
  std::strcpy(a.tracks[2].name, "ARM");
  std::strcpy(a.tracks[3].name, "Leg");
  std::strcpy(a.tracks[4].name, "arm");
  a.tracks[4].keys.orns.setNum(2);
  // Tracks 1, 2 and 4 match when case is ignored, and the lookup returns the highest index,
  // whereas the duplicate removal below keeps the lowest.
  EXPECT_EQ(a.trackIndex("arm"), 4);
  a.removeDuplicateTracks();
  ASSERT_EQ(a.tracks.count, 3);
  EXPECT_STREQ(a.tracks[1].name, "Arm");
  EXPECT_EQ(a.tracks[1].keys.poss.count, 1); // the lowest-indexed one stays
  EXPECT_STREQ(a.tracks[2].name, "Leg");
  // The long-named track and "Leg" never got keys, so only "Arm" is left.
  a.removeEmptyTracks();
  ASSERT_EQ(a.tracks.count, 1);
  EXPECT_STREQ(a.tracks[0].name, "Arm");
  // An index past the end is ignored.
  a.removeTrack(3);
  a.removeTrack(0);
  EXPECT_EQ(a.tracks.count, 0);
}

TEST(Animation, RescaleLengthScalesKeysAndEvents) {
  Animation a;
  MakeFull(a);
  a.rescaleLength(5, true);
  EXPECT_EQ(a.length, 5);
  // Going from 2.5 to 5 doubles every time: the key at 1.4 moves to 2.8 and the event at 1.5 to 3.
  EXPECT_FLOAT_EQ(a.root.poss[2].time, 2.8f);
  EXPECT_FLOAT_EQ(a.events[1].time, 3);
  a.length = 0;
  // A length of 0 gives no ratio to scale by, so key and event times collapse to 0 while the new
  // length is still set.
  a.rescaleLength(3, true);
  EXPECT_EQ(a.tracks[1].keys.orns[2].time, 0);
  EXPECT_EQ(a.events[1].time, 0);
  EXPECT_EQ(a.length, 3);
  a.rescaleLength(4, false);
  EXPECT_EQ(a.length, 4);
}

TEST(Animation, SetLoopRecomputesTangents) {
  Animation a;
  MakeFull(a);
  // While looping, the first key lies between the last key (2, 2, -2) and the second (1, 2, -1),
  // so its tangent is half their difference, (-0.5, 0, 0.5). Unlooped it is an open end with a
  // zero tangent.
  ASSERT_NE(a.root.poss[0].tan.length2(), 0);
  a.setLoop(false);
  EXPECT_FALSE(a.loop());
  EXPECT_EQ(a.root.poss[0].tan.length2(), 0);
  a.scalePositions(2);
  ExpectNear(a.tracks[0].keys.poss[1].pos, Vec(2, 4, -2), 0);
}

TEST(Animation, ReduceKeysDropsTracksLeftEmpty) {
  Animation a;
  AnimationKeys &k = a.getTrack("still").keys;
  k.poss.setNum(3);
  for (Int i = 0; i < 3; i++) k.poss[i] = {Flt(i), Vec(0, 0, 0), Vec(0, 0, 0)};
  // Adding this track may move the first one, so k must not be used from here on.
  a.getTrack("moving").keys.poss.setNum(1);
  a.tracks[1].keys.poss[0] = {0, Vec(1, 0, 0), Vec(0, 0, 0)};
  a.reduceKeys(0.001f, 0.0002f, 0.0002f, 0.01f, true);
  ASSERT_EQ(a.tracks.count, 1);
  EXPECT_STREQ(a.tracks[0].name, "moving");
}

// --- binding ---

TEST(SkelAnim, BindsTracksToBonesByName) {
  Skeleton s;
  MakeChain(s, 3, 1);
  std::strcpy(s.bones[2].name, "B0"); // duplicate names: the highest index
  Animation a;
  a.getTrack("b1");
  a.getTrack("nobody");
  a.getTrack("b0");
  SkelAnim bound;
  bound.create(s, &a);
  ASSERT_EQ(bound.boneOfTrack.count, 3);
  EXPECT_EQ(bound.boneOfTrack[0], 1);
  EXPECT_EQ(bound.boneOfTrack[1], BONE_NONE);
  EXPECT_EQ(bound.boneOfTrack[2], 2);
  EXPECT_EQ(bound.trackOfBone(2), 2);
  // Bone 0 shares its name with bone 2, which took the track, so it has none of its own.
  EXPECT_EQ(bound.trackOfBone(0), -1);
  EXPECT_EQ(bound.trackOfBone(-1), -1);
}

TEST(SkelAnim, TheSkeletonCacheLoadsFromTheStoreAndAMissingFileEndsTheProgram) {
  TempDir dir;
  Animation a;
  MakeFull(a);
  Str path = S(dir / "wave.anim");
  ASSERT_TRUE(a.save(path));
  Skeleton s;
  MakeChain(s, 2, 1);
  std::strcpy(s.bones[1].name, "Leg");
  SkelAnim *bound = s.skelAnims.get(path);
  ASSERT_TRUE(bound && bound->animation);
  // Bone 1 was renamed to match the second track of the saved file.
  EXPECT_EQ(bound->boneOfTrack[1], 1);
  EXPECT_EQ(s.skelAnims.get(path), bound);
  // The call runs in a child process, so its exit with code 255 does not end this test; the
  // pattern is matched against the child's error output.
  EXPECT_EXIT(s.skelAnims.get(S(dir / "gone.anim")), testing::ExitedWithCode(255), "gone\\.anim");
  // The skeleton goes before the store, because the bindings in its cache point at animations
  // loaded there.
  s.del();
  AnimationStore.del();
}

} // namespace

namespace {

// Covers both ways a whole animation can be turned: through the tracks of keyed root bones, or
// through new root keys when no root bone is keyed.
TEST(Animation, TransformTurnsRootBonesAndScalesTheRest) {
  Skeleton s;
  MakeChain(s, 2, 1); // "b0" the root bone, "b1" its child
  Animation a;
  a.getTrack("b0");
  a.getTrack("b1");
  for (Int t = 0; t < 2; t++) {
    AnimationKeys &k = a.tracks[t].keys;
    k.orns.setNum(1);
    k.orns[0] = {0, Orientation(Vec(0, 0, 1), Vec(0, 1, 0)), Orientation()};
    k.poss.setNum(1);
    k.poss[0] = {0, Vec(0, 0, 1), Vec()};
  }
  Matrix3x3 m;
  m.setRotateY(PI_2).scale(2);
  a.transform(m, s, true); // one keyed root bone: its track turns, no root keys are made
  EXPECT_EQ(a.root.orns.count, 0);
  // The matrix also scales by 2, so the expected direction is halved to get back to unit length.
  ExpectNear(a.tracks[0].keys.orns[0].orn.dir, Vec(0, 0, 1) * m / 2);
  ExpectNear(a.tracks[0].keys.poss[0].pos, Vec(0, 0, 1) * m);
  // The child's keys are relative to its parent, which already turns. Its orientation therefore
  // stays, and its position is only scaled, from 1 to 2.
  ExpectNear(a.tracks[1].keys.orns[0].orn.dir, Vec(0, 0, 1));
  ExpectNear(a.tracks[1].keys.poss[0].pos, Vec(0, 0, 2));

  Animation r;
  r.getTrack("b1").keys.poss.setNum(1);
  r.tracks[0].keys.poss[0] = {0, Vec(0, 0, 1), Vec()};
  r.rotateAndMirror(s, true); // no root bone track keyed: root keys take the turn
  ASSERT_EQ(r.root.orns.count, 1);
  // The new root key is the rest orientation after a quarter turn about X: dir goes from Z to Y,
  // and perp from Y to -Z.
  ExpectNear(r.root.orns[0].orn.dir, Vec(0, 1, 0));
  ExpectNear(r.root.orns[0].orn.perp, Vec(0, 0, -1));
}

} // namespace
