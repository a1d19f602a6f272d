// worldgen: generates one world from its source and builds it, as the data builder's worlds step
// does, showing the build's progress.
//   worldgen <N/world.txt> <out folder> [--data PAK]... [--plain PAK]...
// The world goes to "<out folder>/world/N.world"; the objects, meshes and materials it uses come
// from the paks (--data: enciphered with the game's key, as data.pak is; --plain: plain). Without
// either, the build's own data.pak ("../Source/data.pak" from this program's folder) is read.
// Progress goes to standard error every 41 ms: a bar on a terminal, lines otherwise. Ctrl-C asks
// the build to stop; the old world then stays as it was.
// Exit code 0 on success, 1 on failure, 2 for a wrong command line, 130 when stopped.
// KV_WORLDGEN_DIE_AT_FIRST_AREA set: the process kills itself once the first area file is written
// (tests of what an interrupted build leaves).
// KV_WORLDGEN_EDITOR_WORLD=FOLDER: the editor world is also saved there, as the World Editor
// saves a world (a new or empty folder), for the editor's tests to open.
#include "Source/GameSettings.h"
#include "graphics/Display.h"
#include "graphics/VertexBuffer.h"
#include "misc/PakSet.h"
#include "misc/Secure.h"
#include "port/gpu/RecordingDevice.h"
#include "port/os/Utf8.h"
#include "tools/ToolArgs.h"
#include "tools/databuild/worlds/WorldGen.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace KV;

namespace {

std::atomic<bool> StopAsked{false};
void OnInterrupt(int) { StopAsked.store(true); }

Str Text(const std::string &utf8) { return Str(OS::TextFromUtf8(utf8.c_str()).c_str()); }

// The bar redrawn in place on a terminal; elsewhere a line per stage and per tenth.
struct ProgressPrinter {
  bool terminal = isatty(STDERR_FILENO) != 0;
  std::string stage;
  int tenth = -1;
  bool drawn = false;

  void show(double fraction, const std::string &now) {
    const int percent = int(fraction * 100 + 0.5);
    if (terminal) {
      constexpr int WIDTH = 40;
      char bar[WIDTH + 1];
      const int filled = percent * WIDTH / 100;
      for (int i = 0; i < WIDTH; i++) bar[i] = i < filled ? '#' : '.';
      bar[WIDTH] = 0;
      std::fprintf(stderr, "\r[%s] %3d%% %-32.32s", bar, percent, now.c_str());
      drawn = true;
    } else if (now != stage || percent / 10 != tenth) {
      std::fprintf(stderr, "worldgen: %3d%% %s\n", percent, now.c_str());
    }
    std::fflush(stderr);
    stage = now;
    tenth = percent / 10;
  }
  void end() {
    if (drawn) std::fprintf(stderr, "\n");
    drawn = false;
  }
};

} // namespace

int main(int argc, char **argv) {
  ToolArgs line;
  if (int code = ParseToolArgs(argc, argv,
                               "usage: worldgen <N/world.txt> <out folder> [--data PAK]... [--plain PAK]...\n"
                               "  --data PAK   a pak of objects, meshes and materials enciphered as data.pak is\n"
                               "               (default: the build's data.pak, ../Source/data.pak from this program)\n"
                               "  --plain PAK  a plain pak of the same",
                               {{"--data", true}, {"--plain", true}}, 2, 2, line);
      code >= 0)
    return code;
  const std::vector<std::string> &args = line.operands;
  std::vector<std::string> data = line.values("--data"), plain = line.values("--plain");
  if (data.empty() && plain.empty()) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ec);
    const std::filesystem::path built = self.parent_path().parent_path() / "Source" / "data.pak";
    if (!ec && std::filesystem::exists(built, ec)) data.push_back(built.string());
  }
  Secure cipher = DataPakSecure();
  for (const std::string &p : data)
    if (!Paks.add(Text(p), &cipher)) {
      std::fprintf(stderr, "worldgen: can't load the pak \"%s\"\n", p.c_str());
      return 1;
    }
  for (const std::string &p : plain)
    if (!Paks.add(Text(p))) {
      std::fprintf(stderr, "worldgen: can't load the pak \"%s\"\n", p.c_str());
      return 1;
    }

  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  GPU::RecordingDevice device;
  D3DDevice = &device;
  ProgressPrinter printer;
  WorldGenOptions o;
  o.source = args[0];
  o.outRoot = args[1];
  o.dieAtFirstAreaFile = std::getenv("KV_WORLDGEN_DIE_AT_FIRST_AREA") != nullptr;
  if (const char *keep = std::getenv("KV_WORLDGEN_EDITOR_WORLD")) o.editorWorld = keep;
  auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  o.poll = [&](double fraction, const std::string &stage) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last >= std::chrono::milliseconds(41)) {
      printer.show(fraction, stage);
      last = now;
    }
    return !StopAsked.load();
  };
  WorldGenReport report;
  std::string error;
  const bool ok = GenerateWorld(o, report, error);
  if (ok && printer.terminal) printer.show(1, "Done"); // the last poll may have come before the end
  printer.end();
  VertexDecls.del(); // the world's meshes made their declarations on the recording device
  D3DDevice = nullptr;
  Paks.del();
  if (report.stopped) {
    std::fprintf(stderr, "worldgen: stopped; the old world stays as it was\n");
    return 130;
  }
  if (!ok) {
    std::fprintf(stderr, "worldgen: %s\n", error.c_str());
    if (error.find("there is no") == std::string::npos) return 1; // not a piece the paks should hold
    std::string where;
    for (const std::string &p : data) where += (where.empty() ? "" : ", ") + p;
    for (const std::string &p : plain) where += (where.empty() ? "" : ", ") + p;
    std::fprintf(stderr, "worldgen: the objects, meshes and materials were looked for in %s; --data PAK gives the game's data (build/Source/data.pak)\n",
                 where.empty() ? "no pak (there is no built data.pak beside this program)" : where.c_str());
    return 1;
  }
  std::fprintf(stderr, "worldgen: %s: %d areas, %d objects: written in %.2f s, built in %.2f s\n",
               report.worldPath.c_str(), report.areas, report.objects, report.writeSeconds, report.buildSeconds);
  return 0;
}
