// The data builder: the built "data.pak" opens with the game's cipher and its skeleton and
// animations load the way a character loads them; steps run only when their stamps change, into
// fresh folders, and failures leave the last good output.
#include "Source/GameSettings.h"
#include "game/ObjectParams.h"
#include "mesh/AnimatedSkeleton.h"
#include "mesh/Animation.h"
#include "misc/File.h"
#include "misc/Pak.h"
#include "misc/PakSet.h"
#include "misc/Secure.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/enum/ObjTypes.h"
#include "tools/databuild/skeletons/CharacterAnimations.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

using namespace KV;
using KV::Test::S;

namespace {

Matrix Identity() { return Matrix().identity(); }

// Binary mode keeps the bytes as they are on disk, so two files can be compared exactly. A file
// that can't be opened reads as an empty string, so a caller comparing two results has to check
// for that itself.
std::string ReadText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the text is on disk before the next line runs.
void WriteText(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// --- the built pak ---
TEST(DataPak, OpensOnlyWithTheGameCipher) {
  Secure cipher = DataPakSecure();
  Pak pak;
  ASSERT_TRUE(pak.load(S(KV_DATA_PAK), &cipher));
  EXPECT_NE(pak.find(u"obj/chr/figure/0.skel"), nullptr);
  for (const char *file : CharacterAnimationFiles) EXPECT_NE(pak.find(S(file)), nullptr) << file;
  // A fresh Pak, so nothing from the successful load above can help this one. Without the cipher
  // the same file has to be refused.
  Pak plain;
  EXPECT_FALSE(plain.load(S(KV_DATA_PAK)));
}

// The object types, as the world finds them through the enumeration store.
TEST(DataPak, ObjectTypesLoadFromThePak) {
  Secure cipher = DataPakSecure();
  // Paks is shared by the whole process, so the tests that add to it empty it again at their end.
  ASSERT_TRUE(Paks.add(S(KV_DATA_PAK), &cipher));
  EXPECT_EQ(ObjTypeFind(u"OBJ_DOOR"), 7);
  // The name is stored as OBJ_STATIC style capitals elsewhere in this test, so this lowercase
  // lookup shows that case doesn't matter. An unknown name gives -1, not row 0, which is a real
  // type.
  EXPECT_EQ(ObjTypeFind(u"obj_static"), 0);
  EXPECT_EQ(ObjTypeFind(u"OBJ_NOTHING"), -1);
  EXPECT_STREQ(ObjTypeName(15), "OBJ_FIREBALL");
  const struct {
    const char *name;
    Int row;
  } rows[] = {{"OBJ_KINEMATIC", 1}, {"OBJ_ITEM", 2}, {"OBJ_AI", 3}, {"OBJ_PLAYER", 4}, {"OBJ_HORSE", 5},
              {"OBJ_LIGHT_POINT", 8}, {"OBJ_NONE", 9}, {"OBJ_PARTICLES", 10}, {"OBJ_TORCHIERE", 14}};
  // Checks both directions, name to row and row to name, so a shifted row fails even if one of the
  // lookups still agrees with itself.
  for (const auto &r : rows) {
    EXPECT_EQ(ObjTypeFind(S(r.name)), r.row) << r.name;
    EXPECT_STREQ(ObjTypeName(r.row), r.name);
  }
  // Row 15 is the last one, so 16 is the first index past the end. Out of range on either side
  // gives null.
  EXPECT_EQ(ObjTypeName(16), nullptr);
  EXPECT_EQ(ObjTypeName(-1), nullptr);
  // The store keeps what it read from the pak, so it is emptied along with Paks to keep this
  // test's rows from reaching a later one.
  EnumStoreClear();
  Paks.del();
}

// Through the game's pak set and stores, as a character finds them.
TEST(DataPak, FigureSkeletonAndAnimationsLoadFromThePak) {
  Secure cipher = DataPakSecure();
  ASSERT_TRUE(Paks.add(S(KV_DATA_PAK), &cipher));
  const Skeleton *skel = SkeletonStore.get(u"obj/chr/figure/0.skel");
  ASSERT_NE(skel, nullptr);
  ASSERT_EQ(skel->bones.count, 18);
  for (const char *name : FigureBoneNames) EXPECT_GE(skel->boneIndex(name), 0) << name;
  for (Int i = 0; i < skel->bones.count; i++) {
    const Byte parent = skel->bones[i].parent;
    // Bone 0 is the single root: a bone without a parent must have index 0, and any other must
    // name a parent with a lower index. A pass over the bones in index order therefore meets a
    // parent before its children.
    EXPECT_TRUE(parent == BONE_NONE ? i == 0 : parent < i) << "bone " << i << " is not after its parent";
  }
  ASSERT_EQ(skel->points.count, 4);
  // These three points carry the name of the bone they hang on. The fourth, Saddle, has no bone of
  // its own name here and hangs on Body.
  for (const char *hand : {"HandL", "HandR", "Head"}) {
    Int p = skel->pointIndex(hand);
    ASSERT_GE(p, 0) << hand;
    EXPECT_EQ(skel->points[p].bone, skel->boneIndex(hand));
  }
  ASSERT_GE(skel->pointIndex("Saddle"), 0);
  EXPECT_EQ(skel->points[skel->pointIndex("Saddle")].bone, skel->boneIndex("Body"));

  SkelInstance figure;
  figure.create(skel, 1, Identity());
  const std::set<std::string> unlooped = {"anim/fist-l.anim", "anim/fist-r.anim", "anim/dodge-l.anim", "anim/dodge-r.anim"};
  for (const char *file : CharacterAnimationFiles) {
    SkelAnim &sa = figure.requireSkelAnim(S(file));
    ASSERT_NE(sa.animation, nullptr) << file;
    const Animation &anim = *sa.animation;
    EXPECT_GT(anim.tracks.count, 0) << file;
    EXPECT_GT(anim.length, 0) << file;
    // The set's count is 1 for a listed file and 0 otherwise, so the punches and dodges must play
    // once and the rest must loop.
    EXPECT_EQ(anim.loop(), !unlooped.count(file)) << file;
    for (Int t = 0; t < sa.boneOfTrack.count; t++)
      EXPECT_NE(sa.boneOfTrack[t], BONE_NONE) << file << ": track " << anim.tracks[t].name << " names no bone";
  }
  for (const char *fist : {"anim/fist-l.anim", "anim/fist-r.anim"}) {
    const Animation &a = *figure.requireSkelAnim(S(fist)).animation;
    ASSERT_EQ(a.events.count, 3) << fist;
    // Events are compared by index, so their order in the file matters: the sound comes first,
    // then the start and end of the span in which the punch hits.
    const char *names[3] = {"sound", "hit-from", "hit-to"};
    for (Int i = 0; i < 3; i++) {
      EXPECT_STREQ(a.events[i].name, names[i]) << fist;
      EXPECT_TRUE(a.events[i].time > 0 && a.events[i].time < a.length) << fist;
    }
    // The middle of the animation must lie inside the span from hit-from to hit-to.
    EXPECT_TRUE(a.eventsOverlap("hit-from", "hit-to", a.length / 2, 0.01f)) << fist;
  }
  EXPECT_TRUE(figure.requireSkelAnim(u"anim/walk.anim").animation->eventInRange("step", 0.7f, 0.1f));

  // The right punch at its height puts the right hand forward and up, the left one stays.
  const Int handR = skel->pointIndex("HandR"), handL = skel->pointIndex("HandL");
  // The rest pose is measured first as the baseline. Each later pose starts with resetPose so it
  // doesn't build on the one before, and points and matrices are read only after computeMatrices.
  figure.resetPose();
  figure.computeMatrices(Identity());
  // Copied by value, because the next computeMatrices moves the figure's own points.
  const Vec restR = figure.points[handR].pos, restL = figure.points[handL].pos;
  figure.resetPose();
  figure.applyAnim(&figure.requireSkelAnim(u"anim/fist-r.anim"), 0.4f, 1);
  figure.computeMatrices(Identity());
  EXPECT_GT(figure.points[handR].pos.z - restR.z, 0.3f);
  EXPECT_GT(figure.points[handR].pos.y - restR.y, 0.2f);
  EXPECT_LT(Distance(figure.points[handL].pos, restL), 0.05f);
  // Walking: the thighs swing in opposite phase, the left one forward where its foot lands.
  const Int toeL = skel->boneIndex("FootL0"), toeR = skel->boneIndex("FootR0");
  figure.resetPose();
  figure.applyAnim(&figure.requireSkelAnim(u"anim/walk.anim"), 0.75f, 1);
  figure.computeMatrices(Identity());
  // A skeleton bone's pos is its place at rest, and multiplying it by the instance's matrix gives
  // its place in the pose. Subtracting the rest z leaves the swing: above 0.1 is forward, below
  // -0.1 is back.
  const Flt zL = (skel->bones[toeL].pos * figure.bones[toeL].matrix).z, zR = (skel->bones[toeR].pos * figure.bones[toeR].matrix).z;
  EXPECT_GT(zL - skel->bones[toeL].pos.z, 0.1f);
  EXPECT_LT(zR - skel->bones[toeR].pos.z, -0.1f);

  // Crouching bends the legs under a lowered body: the toes stay near the floor and in place.
  figure.resetPose();
  figure.applyAnim(&figure.requireSkelAnim(u"anim/crouch.anim"), 0, 1);
  figure.computeMatrices(Identity());
  for (Int toe : {toeL, toeR}) {
    const Vec at = skel->bones[toe].pos * figure.bones[toe].matrix;
    EXPECT_LT(Distance(at, skel->bones[toe].pos), 0.08f) << "toe at " << at.x << " " << at.y << " " << at.z;
  }
  // Bone 0 is the root, so its height shows that the whole body came down and not just the legs
  // folding.
  EXPECT_LT((skel->bones[0].pos * figure.bones[0].matrix).y, 0.8f);

  // The instance points at the skeleton and animations the stores own, so it is released first,
  // then the stores, then the pak set they loaded from.
  figure.del();
  ClearAnimationStores();
  Paks.del();
}

// Takes the same route as the figure test, with a second skeleton and its own animations, so
// nothing may depend on the figure's bones.
TEST(DataPak, TheHorsesSkeletonSaddleAndGallop) {
  Secure cipher = DataPakSecure();
  ASSERT_TRUE(Paks.add(S(KV_DATA_PAK), &cipher));
  const Skeleton *skel = SkeletonStore.get(u"obj/chr/horse/0.skel");
  ASSERT_NE(skel, nullptr);
  ASSERT_GE(skel->pointIndex("Saddle"), 0);
  // The rider sits on its back: above the body's middle, below the head.
  const SkeletonPoint &saddle = skel->points[skel->pointIndex("Saddle")];
  EXPECT_GT(saddle.pos.y, skel->bones[skel->boneIndex("Body")].pos.y);
  EXPECT_LT(saddle.pos.y, skel->bones[skel->boneIndex("Head")].pos.y);
  SkelInstance horse;
  horse.create(skel, 1, Identity());
  for (const char *file : {"anim/horse/stand.anim", "anim/horse/run.anim"}) {
    SkelAnim &sa = horse.requireSkelAnim(S(file));
    ASSERT_NE(sa.animation, nullptr) << file;
    EXPECT_TRUE(sa.animation->loop()) << file;
    for (Int t = 0; t < sa.boneOfTrack.count; t++) EXPECT_NE(sa.boneOfTrack[t], BONE_NONE) << file;
  }
  const Animation &run = *horse.requireSkelAnim(u"anim/horse/run.anim").animation;
  ASSERT_EQ(run.events.count, 2);
  EXPECT_TRUE(run.eventInRange("step", 0.2f, 0.1f));
  EXPECT_TRUE(run.eventInRange("step", 0.7f, 0.1f));
  // The gap between the two beats must be silent. With exactly two events and a hit near 0.2 and
  // near 0.7, this pins one step to each half of the gallop.
  EXPECT_FALSE(run.eventInRange("step", 0.4f, 0.2f));
  horse.del();
  ClearAnimationStores();
  Paks.del();
}

// --- steps and stamps ---
struct Counter {
  // Raised before the fail check, so a failed run counts too and the number in the written text
  // can skip one.
  Int runs = 0;
  // Read at the time the step runs, so a test can switch it between builds without making the step
  // again.
  Bool fail = false;
};

// The step holds the counter by reference, so the Counter must outlive the steps. The file name is
// copied. The text written is "run" and the count, which lets a test tell from the pak which run
// produced an entry.
DataStep CountingStep(const std::string &name, const std::vector<std::string> &inputs, Counter &c, const std::string &file) {
  return {name, inputs, [&c, file](const std::string &out) {
            c.runs++;
            if (c.fail) return false;
            // The name may contain folders, as "x/a.txt" does, and the output stream doesn't
            // create them.
            std::filesystem::create_directories(std::filesystem::path(out + "/" + file).parent_path());
            WriteText(out + "/" + file, "run " + std::to_string(c.runs));
            return true;
          }};
}

// Returns the entry's text, or a marker in brackets saying which stage failed, so a mismatch shows
// the cause in the test output. A null cipher opens a pak that was built without one.
std::string PakText(const std::string &pakPath, const char *name, Secure *cipher) {
  Pak pak;
  if (!pak.load(S(pakPath), cipher)) return "(no pak)";
  const PakEntry *e = pak.find(S(name));
  File f;
  if (!e || !f.readPak(pak.fileEntry(*e))) return "(no entry)";
  std::string text(size_t(f.size()), '\0');
  f.get(&text[0], Int(text.size()));
  return text;
}

TEST(DataBuild, StepsRunOnlyWhenTheirStampsChange) {
  KV::Test::TempDir dir("kvdatabuild");
  const std::string input = dir / "source.txt";
  WriteText(input, "one");
  Counter a, b;
  std::vector<DataStep> steps = {CountingStep("first", {input}, a, "x/a.txt"), CountingStep("second", {}, b, "x/b.txt")};
  Secure cipher = DataPakSecure();
  DataBuildOptions o;
  o.workDir = dir / "work";
  o.pakPath = dir / "out/data.pak";
  o.depFile = dir / "data.d";
  o.builderId = "builder 1";
  // The space is there to exercise the escaping in the dependency file, checked below.
  o.builderPath = "/builder path";
  o.cipher = &cipher;
  DataBuildReport r;

  ASSERT_TRUE(RunDataBuild(steps, o, &r));
  EXPECT_EQ(r.built, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(r.pakWritten);
  EXPECT_EQ(PakText(o.pakPath, "x/a.txt", &cipher), "run 1");
  EXPECT_EQ(PakText(o.pakPath, "x/b.txt", &cipher), "run 1");
  EXPECT_EQ(ReadText(o.depFile), o.pakPath + ": \\\n  /builder\\ path \\\n  " + input + "\n");

  // Nothing changed: nothing runs, the pak stays.
  const auto pakTime = std::filesystem::last_write_time(o.pakPath);
  ASSERT_TRUE(RunDataBuild(steps, o, &r));
  // The same report object is passed to each build, so an empty list here also shows that a build
  // clears what the previous one left in it.
  EXPECT_TRUE(r.built.empty());
  EXPECT_EQ(r.skipped.size(), 2u);
  EXPECT_FALSE(r.pakWritten);
  EXPECT_EQ(std::filesystem::last_write_time(o.pakPath), pakTime);
  EXPECT_EQ(a.runs, 1);

  // An input's contents, a new builder, a lost output folder: each runs what it concerns.
  WriteText(input, "two");
  // "one" and "two" have the same length, so a change in file size can't be what triggers the
  // step.
  ASSERT_TRUE(RunDataBuild(steps, o, &r));
  EXPECT_EQ(r.built, std::vector<std::string>{"first"});
  EXPECT_TRUE(r.pakWritten);
  EXPECT_EQ(PakText(o.pakPath, "x/a.txt", &cipher), "run 2");
  // Each step's output lives in a folder named after it under workDir. The first step's folder is
  // untouched, so just the second runs.
  std::filesystem::remove_all(o.workDir + "/second");
  ASSERT_TRUE(RunDataBuild(steps, o, &r));
  EXPECT_EQ(r.built, std::vector<std::string>{"second"});
  // The builder's id counts toward the stamp of both steps, including the one without inputs.
  o.builderId = "builder 2";
  ASSERT_TRUE(RunDataBuild(steps, o, &r));
  EXPECT_EQ(r.built.size(), 2u);
  // A lost pak is written again without running a step.
  std::filesystem::remove(o.pakPath);
  ASSERT_TRUE(RunDataBuild(steps, o, &r));
  EXPECT_TRUE(r.built.empty());
  EXPECT_TRUE(r.pakWritten);
  // The second step ran at the start, after its folder was lost and after the builder changed,
  // which makes three. The rebuilt pak takes its text from the kept folder.
  EXPECT_EQ(PakText(o.pakPath, "x/b.txt", &cipher), "run 3");
}

TEST(DataBuild, FailuresKeepTheLastGoodOutputAndRunAgain) {
  KV::Test::TempDir dir("kvdatabuild");
  const std::string input = dir / "source.txt";
  WriteText(input, "one");
  Counter a;
  std::vector<DataStep> steps = {CountingStep("first", {input}, a, "a.txt")};
  DataBuildOptions o;
  o.workDir = dir / "work";
  // No cipher is set in this test, so the pak is plain and is read back with a null one.
  o.pakPath = dir / "data.pak";
  ASSERT_TRUE(RunDataBuild(steps, o));
  const std::string pakBefore = ReadText(o.pakPath);

  WriteText(input, "two");
  a.fail = true;
  DataBuildReport r;
  EXPECT_FALSE(RunDataBuild(steps, o, &r));
  EXPECT_EQ(ReadText(o.pakPath), pakBefore);
  // The counter is already at 2, but the failed run must not reach the finished folder, and its
  // ".part" folder must be gone as well.
  EXPECT_EQ(ReadText(o.workDir + "/first/a.txt"), "run 1");
  EXPECT_FALSE(std::filesystem::exists(o.workDir + "/first.part"));
  a.fail = false;
  // The input is still "two", as in the failed attempt. The step runs again because a failure
  // doesn't record its stamp as done.
  ASSERT_TRUE(RunDataBuild(steps, o, &r));
  EXPECT_EQ(r.built, std::vector<std::string>{"first"});
  // Run 1 was good, run 2 failed, and run 3 is the one in the pak.
  EXPECT_EQ(PakText(o.pakPath, "a.txt", nullptr), "run 3");

  // A missing input, two steps writing one name (case aside), bad or doubled step names.
  Counter b, c;
  const std::vector<std::vector<DataStep>> bad = {
      {CountingStep("first", {dir / "missing.txt"}, b, "a.txt")},
      {CountingStep("one", {}, b, "Same/A.txt"), CountingStep("two", {}, c, "same/a.TXT")},
      {CountingStep("has space", {}, b, "a.txt")},
      {CountingStep("", {}, b, "a.txt")},
      {CountingStep("twice", {}, b, "a.txt"), CountingStep("twice", {}, c, "b.txt")},
  };
  for (size_t i = 0; i < bad.size(); i++) {
    // Each case gets its own work folder and pak path, so a pak found afterwards can only come
    // from the build that should have failed.
    o.workDir = dir / ("bad" + std::to_string(i));
    o.pakPath = o.workDir + ".pak";
    EXPECT_FALSE(RunDataBuild(bad[i], o)) << "case " << i;
    EXPECT_FALSE(std::filesystem::exists(o.pakPath)) << "case " << i;
  }
}

// Two forced builds of the same sources give the same pak, byte for byte, however old the files
// and folders the steps wrote: every entry, folders too, carries one fixed time.
TEST(DataBuild, ForcedBuildsGiveTheSamePak) {
  KV::Test::TempDir dir("kvdatabuild");
  Int run = 0;
  auto step = [&run](const std::string &out) {
    run++;
    std::filesystem::create_directories(out + "/world/land");
    WriteText(out + "/world/land/area", "ground");
    WriteText(out + "/top.txt", "top");
    // A different clock for each run, on every file and folder.
    const struct timespec t[2] = {{1000000000 + run * 86400, 0}, {1000000000 + run * 86400, 0}};
    // The times are set after all the writing, because creating a file in a folder renews the
    // folder's own time. Run 1 gets 1000086400 and run 2 gets 1000172800, a day apart.
    for (const char *p : {"/world/land/area", "/world/land", "/world", "/top.txt"})
      utimensat(AT_FDCWD, (out + p).c_str(), t, 0);
    return true;
  };
  const std::vector<DataStep> steps = {{"first", {}, step}};
  Secure cipher = DataPakSecure();
  std::string paks[2];
  for (Int i = 0; i < 2; i++) {
    DataBuildOptions o;
    // A separate work folder for each build means there is no earlier stamp to match, so the step
    // runs both times.
    o.workDir = dir / ("work" + std::to_string(i));
    o.pakPath = dir / ("data" + std::to_string(i) + ".pak");
    o.cipher = &cipher;
    ASSERT_TRUE(RunDataBuild(steps, o));
    paks[i] = ReadText(o.pakPath);
  }
  EXPECT_EQ(run, 2);
  // Missing files would read as two empty strings and compare equal, so emptiness is ruled out
  // first.
  ASSERT_FALSE(paks[0].empty());
  EXPECT_TRUE(paks[0] == paks[1]);
  Pak pak;
  ASSERT_TRUE(pak.load(S(dir / "data0.pak"), &cipher));
  // Two files and two folders: top.txt, world, world/land and world/land/area.
  ASSERT_EQ(pak.entryCount(), 4);
  for (Int i = 0; i < pak.entryCount(); i++) {
    const DateTime &t = pak.entry(i).modifyTime;
    EXPECT_EQ(t.year, 2000) << i;
    EXPECT_EQ(t.month, 1) << i;
    EXPECT_EQ(t.day, 1) << i;
    // None of the three can be negative, so a sum of 0 means midnight exactly.
    EXPECT_EQ(t.hour + t.minute + t.second, 0) << i;
  }
}

// Past a second the running step's progress shows, once a second; a quick step shows none.
TEST(DataBuild, SlowStepsShowProgress) {
  KV::Test::TempDir dir("kvdatabuild");
  DataBuildOptions o;
  o.workDir = dir / "work";
  o.pakPath = dir / "data.pak";
  std::vector<DataStep> steps = {{"slow", {}, [](const std::string &) {
                                    // Reported once, before the sleep, so the line can't be
                                    // printed by this call: it has to appear while the step is
                                    // blocked. 1300 ms passes the one-second mark but not the
                                    // second, which gives the "(1 s)" line.
                                    StepProgress(0.5, "halfway");
                                    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
                                    return true;
                                  }},
                                 {"quick", {}, [](const std::string &) { return true; }}};
  testing::internal::CaptureStdout();
  // The result is kept and checked after the capture has ended, so a failed check can't leave
  // stdout captured.
  const Bool ok = RunDataBuild(steps, o);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ok);
  EXPECT_NE(out.find("databuild: slow:  50% halfway (1 s)\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("quick: running"), std::string::npos) << out;
  // Two spaces after the colon mark a progress line, as in "slow:  50%". An ordinary message such
  // as "quick: built" has one and doesn't match.
  EXPECT_EQ(out.find("quick:  "), std::string::npos) << out;
}

// The real builder, twice on a fresh work folder: the second run does nothing.
TEST(DataBuild, BuilderSkipsWhatIsUpToDate) {
  KV::Test::TempDir dir("kvdatabuild");
  // The / operator binds tighter than +, so dir / "work" and dir / "data.pak" become paths before
  // the pieces are joined. The arguments are the repository folder, the work folder and the pak.
  const std::string command = std::string(KV_DATABUILD_TOOL) + " " + dir.path + " " + dir / "work" + " " + dir / "data.pak";
  // The sources the steps read, under the folder given as the repository.
  std::filesystem::create_directories(dir / "tools/databuild/enum");
  // copy_file doesn't create folders, so the list's folder has to exist first.
  std::filesystem::copy_file(std::string(KV_SOURCE_DIR) + "/" + ObjTypeList, dir / ObjTypeList);
  // Runs the command and collects what it prints, with stderr merged in so a failure's message
  // lands in the test output. The result is the status from pclose, 0 for a clean exit, or -1 if
  // the command couldn't be started.
  auto run = [&](std::string &out) {
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buffer[256];
    out.clear();
    while (std::fgets(buffer, sizeof(buffer), p)) out += buffer;
    return pclose(p);
  };
  std::string out;
  ASSERT_EQ(run(out), 0) << out;
  EXPECT_NE(out.find("skeletons: built"), std::string::npos) << out;
  Secure cipher = DataPakSecure();
  Pak pak;
  EXPECT_TRUE(pak.load(S(dir / "data.pak"), &cipher));
  ASSERT_EQ(run(out), 0) << out;
  // An up-to-date build prints nothing at all, so any step that ran would show here.
  EXPECT_EQ(out, "");
  EXPECT_NE(std::system((std::string(KV_DATABUILD_TOOL) + " --bad 2>/dev/null").c_str()), 0);
}

} // namespace
