// The worlds step through the data builder and the worldgen runner, on a small world of every
// kind of content copied beside the repository's object sources: two forced runs give the same
// bytes (files, and the whole paks); unchanged sources skip the step and leave its files alone; a
// builder killed (SIGKILL) once the first area file exists leaves the old world and data.pak as
// they were, and its next run equals an uninterrupted one; Ctrl-C stops the runner with a non-zero
// exit and the old world in place.
#include "Source/GameSettings.h"
#include "misc/File.h"
#include "misc/Pak.h"
#include "misc/Secure.h"
#include "port/os/Utf8.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace KV;
namespace fs = std::filesystem;

namespace {

std::string ReadText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void WriteText(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// 3 x 2 areas with every kind of object, a wall across two areas, a lake and two waypoints.
const char *const SmallWorld =
    "areas 3 2\narea 32\nheights 17\npath 16\nnoise 5 3 60 3 0.5\nflat 40 30 8 1\nvalley 0 50 96 50 4 1\n"
    "rim 10 6\nmaterial mtrl/grass.mtrl 6 3 0.15 0.05\nmaterial mtrl/rock.mtrl -100 -99 0.05 0.2\n"
    "waypoint start single 40 30\nwaypoint round loop 10 10 20 10 20 20\n"
    "object door 50 40 yaw 30\nobject wall 64 20 scale 20 3 1\nobject barrel 42 28\n"
    "scatter tree 3 10 0 0 96 64 slope 40\nscatter rock 4 5 0 0 96 64 scale 0.5 1\n"
    "scatter grass 5 30 20 20 60 40\nlake 0 1 70 40 85 40 85 55 70 55\n";

// A source folder: the object types, the repository's object sources and enumerations, and the
// small world.
struct Sources {
  KV::Test::TempDir dir{"kv_worlds_src"};
  Sources() {
    fs::create_directories(dir / "tools/databuild/enum");
    fs::copy_file(std::string(KV_SOURCE_DIR) + "/tools/databuild/enum/obj_type.txt", dir / "tools/databuild/enum/obj_type.txt");
    fs::create_directories(dir / "data/world/small");
    fs::copy(std::string(KV_SOURCE_DIR) + "/data/obj", dir / "data/obj");
    fs::copy(std::string(KV_SOURCE_DIR) + "/data/enum", dir / "data/enum"); // the objects' enumerations
    WriteText(world(), SmallWorld);
  }
  std::string world() const { return dir / "data/world/small/world.txt"; }
};

struct ToolRun {
  int status = -1;
  std::string out;
  bool exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
  bool killed() const { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }
};

// The builder on sources into work/data.pak; dieAtFirstArea sets the runner's kill hook.
ToolRun DataBuild(const std::string &sources, const std::string &work, bool dieAtFirstArea = false) {
  const std::string log = work + ".log";
  const std::string command = std::string(dieAtFirstArea ? "KV_WORLDGEN_DIE_AT_FIRST_AREA=1 " : "") + "'" +
                              KV_DATABUILD_TOOL + "' '" + sources + "' '" + work + "' '" + work + "/data.pak' >'" + log +
                              "' 2>&1";
  ToolRun r;
  r.status = std::system(command.c_str());
  // system() reports a child killed by a signal through the shell as exit 128 + signal.
  if (WIFEXITED(r.status) && WEXITSTATUS(r.status) == 128 + SIGKILL) r.status = SIGKILL;
  r.out = ReadText(log);
  return r;
}

// Every file below root: relative path to bytes.
std::map<std::string, std::string> Tree(const std::string &root) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) files[fs::relative(it->path(), root).string()] = ReadText(it->path().string());
  return files;
}

// The pak's entries below "world": name to bytes and time.
std::map<std::string, std::string> WorldEntries(const std::string &pakPath) {
  std::map<std::string, std::string> entries;
  Secure cipher = DataPakSecure();
  Pak pak;
  if (!pak.load(KV::Test::S(pakPath), &cipher)) return entries;
  for (Int i = 0; i < pak.entryCount(); i++) {
    const PakEntry &e = pak.entry(i);
    const std::string name = OS::Utf8FromText(pak.fullName(i).text());
    if (e.folder() || name.rfind("world\\", 0) != 0) continue;
    File f;
    std::string bytes(size_t(e.size), '\0');
    if (!f.readPak(pak.fileEntry(e)) || !f.get(bytes.data(), e.size)) bytes = "(unreadable)";
    char time[64];
    std::snprintf(time, sizeof(time), " %d-%d-%d %d:%d:%d", e.modifyTime.year, e.modifyTime.month, e.modifyTime.day,
                  e.modifyTime.hour, e.modifyTime.minute, e.modifyTime.second);
    entries[name] = bytes + time;
  }
  return entries;
}

const char *const WorldFolder = "/worlds/world/small.world";

TEST(WorldsStep, TwoForcedRunsGiveTheSameBytes) {
  Sources src;
  KV::Test::TempDir a("kv_worlds_a"), b("kv_worlds_b");
  ASSERT_TRUE(DataBuild(src.dir.path, a / "w").exited(0));
  ASSERT_TRUE(DataBuild(src.dir.path, b / "w").exited(0));
  const auto ta = Tree(a / "w" + WorldFolder), tb = Tree(b / "w" + WorldFolder);
  EXPECT_EQ(ta.size(), 6u + 1 + 2); // six areas, the settings, two waypoints
  EXPECT_TRUE(ta.count("Game/Settings") && ta.count("Game/Area/2, 1") && ta.count("Game/Waypoint/start"));
  EXPECT_TRUE(ta == tb);
  const auto ea = WorldEntries(a / "w/data.pak"), eb = WorldEntries(b / "w/data.pak");
  EXPECT_EQ(ea.size(), ta.size());
  EXPECT_TRUE(ea == eb);
  // The whole paks, every step's entries and the folders among them.
  const std::string pa = ReadText(a / "w/data.pak"), pb = ReadText(b / "w/data.pak");
  ASSERT_FALSE(pa.empty());
  EXPECT_TRUE(pa == pb);
}

TEST(WorldsStep, UnchangedSourcesSkipTheStepAndLeaveItsFiles) {
  Sources src;
  KV::Test::TempDir a("kv_worlds_a");
  ASSERT_TRUE(DataBuild(src.dir.path, a / "w").exited(0));
  const std::string settings = a / "w" + WorldFolder + "/Game/Settings";
  const auto before = fs::last_write_time(settings), pakBefore = fs::last_write_time(a / "w/data.pak");
  const auto tree = Tree(a / "w" + WorldFolder);
  const ToolRun again = DataBuild(src.dir.path, a / "w");
  ASSERT_TRUE(again.exited(0));
  EXPECT_EQ(again.out.find("worlds: built"), std::string::npos) << again.out;
  EXPECT_EQ(fs::last_write_time(settings), before);
  EXPECT_EQ(fs::last_write_time(a / "w/data.pak"), pakBefore);
  EXPECT_TRUE(Tree(a / "w" + WorldFolder) == tree);
  // A changed world source runs the step again.
  WriteText(src.world(), std::string(SmallWorld) + "# changed\n");
  const ToolRun changed = DataBuild(src.dir.path, a / "w");
  ASSERT_TRUE(changed.exited(0));
  EXPECT_NE(changed.out.find("worlds: built"), std::string::npos) << changed.out;
  EXPECT_EQ(changed.out.find("objects: built"), std::string::npos) << changed.out;
}

TEST(WorldsStep, KilledAtTheFirstAreaFileLeavesTheOldWorldAndPak) {
  Sources src;
  KV::Test::TempDir a("kv_worlds_a"), b("kv_worlds_b");
  ASSERT_TRUE(DataBuild(src.dir.path, a / "w").exited(0));
  const auto oldWorld = Tree(a / "w/worlds");
  const std::string oldPak = ReadText(a / "w/data.pak");
  WriteText(src.world(), std::string(SmallWorld) + "object barrel 60 30\n");
  const ToolRun killed = DataBuild(src.dir.path, a / "w", true);
  ASSERT_TRUE(killed.killed()) << killed.status << "\n" << killed.out;
  EXPECT_TRUE(Tree(a / "w/worlds") == oldWorld);
  EXPECT_EQ(ReadText(a / "w/data.pak"), oldPak);
  // The next run, and one from nothing, both of the changed source.
  ASSERT_TRUE(DataBuild(src.dir.path, a / "w").exited(0));
  ASSERT_TRUE(DataBuild(src.dir.path, b / "w").exited(0));
  const auto next = Tree(a / "w/worlds"), fresh = Tree(b / "w/worlds");
  EXPECT_FALSE(next == oldWorld);
  EXPECT_TRUE(next == fresh);
  EXPECT_TRUE(WorldEntries(a / "w/data.pak") == WorldEntries(b / "w/data.pak"));
  EXPECT_FALSE(fs::exists(a / "w/worlds.part"));
  EXPECT_FALSE(fs::exists(a / "w/worlds/world/small.world.edit")); // nor the editor world of either run
}

// What the generator finds wrong beyond the syntax: each fails the runner (exit 1) with its
// message on standard error, and leaves no world.
TEST(WorldsStep, GeneratorErrorsNameTheirLines) {
  const struct {
    const char *extra; // after the small world's 19 lines
    const char *says;
  } cases[] = {
      {"object nothing 10 10\n", "world.txt:20: there is no object set \"obj/nothing.obj\""},
      {"\nobject door 500 10\n", "world.txt:21: the object at 500"},
      {"scatter tree 1 3 -50 0 -10 10\n", "world.txt:20: the object at -"},
      {"frogs 1\n", "world.txt:20: \"frogs\" is no keyword"},
      {"material mtrl/none.mtrl 0 0 0 0\n", "there is no material \"mtrl/none.mtrl\""},
  };
  for (const auto &c : cases) {
    KV::Test::TempDir dir("kv_worldgen");
    fs::create_directories(dir / "src/small");
    WriteText(dir / "src/small/world.txt", std::string(SmallWorld) + c.extra);
    const std::string command = std::string("'") + KV_WORLDGEN_TOOL + "' '" + dir / "src/small/world.txt" + "' '" +
                                dir / "out" + "' --data '" + KV_DATA_PAK + "' 2>'" + dir / "log" + "'";
    const int status = std::system(command.c_str());
    const std::string text = ReadText(dir / "log");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.extra << text;
    EXPECT_NE(text.find(c.says), std::string::npos) << c.extra << text;
    EXPECT_FALSE(fs::exists(dir / "out/world/small.world")) << c.extra;
    EXPECT_FALSE(fs::exists(dir / "out/world/small.world.part")) << c.extra;
  }
}

// Without --data the runner reads the build's own data.pak (the README's command); a piece that
// is not there names the paks it looked in and the option that gives others.
TEST(WorldsStep, RunnerReadsTheBuiltDataPakByDefault) {
  for (const bool broken : {false, true}) {
    KV::Test::TempDir dir("kv_worldgen");
    fs::create_directories(dir / "src/small");
    WriteText(dir / "src/small/world.txt", std::string(SmallWorld) + (broken ? "material mtrl/none.mtrl 0 0 0 0\n" : ""));
    const std::string command = std::string("'") + KV_WORLDGEN_TOOL + "' '" + dir / "src/small/world.txt" + "' '" +
                                dir / "out" + "' 2>'" + dir / "log" + "'";
    const int status = std::system(command.c_str());
    const std::string text = ReadText(dir / "log");
    ASSERT_TRUE(WIFEXITED(status)) << text;
    if (!broken) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << text;
      EXPECT_TRUE(fs::exists(dir / "out/world/small.world")) << text;
      continue;
    }
    EXPECT_EQ(WEXITSTATUS(status), 1) << text;
    const std::string pak = fs::canonical(KV_DATA_PAK).string();
    EXPECT_NE(text.find("looked for in " + pak), std::string::npos) << text;
    EXPECT_NE(text.find("--data PAK"), std::string::npos) << text;
  }
}

// The runner on the demo land (its build takes long enough to be stopped midway), over an old
// world that is only a marker file: Ctrl-C once the first area file exists.
TEST(WorldsStep, CtrlCStopsTheRunnerAndKeepsTheOldWorld) {
  KV::Test::TempDir out("kv_worldgen");
  fs::create_directories(out / "world/land.world");
  WriteText(out / "world/land.world/marker", "old");
  const std::string log = out / "log";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::freopen(log.c_str(), "w", stderr);
    const std::string source = std::string(KV_SOURCE_DIR) + "/data/world/land/world.txt";
    execl(KV_WORLDGEN_TOOL, KV_WORLDGEN_TOOL, source.c_str(), out.path.c_str(), "--data", KV_DATA_PAK, (char *)nullptr);
    _exit(127);
  }
  const fs::path areas = out / "world/land.world.part/Game/Area";
  bool seen = false;
  for (int i = 0; i < 6000 && !seen; i++) {
    std::error_code ec;
    seen = fs::exists(areas, ec) && !fs::is_empty(areas, ec);
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  const std::string text = ReadText(log);
  EXPECT_TRUE(seen) << text;
  ASSERT_TRUE(WIFEXITED(status)) << text;
  EXPECT_NE(WEXITSTATUS(status), 0) << text;
  EXPECT_NE(text.find("stopped"), std::string::npos) << text;
  EXPECT_NE(text.find("worldgen:  "), std::string::npos) << text; // progress lines off a terminal
  EXPECT_EQ(Tree(out / "world/land.world"), (std::map<std::string, std::string>{{"marker", "old"}}));
  EXPECT_FALSE(fs::exists(out / "world/land.world.part"));
  EXPECT_FALSE(fs::exists(out / "world/land.world.edit"));
}

} // namespace
