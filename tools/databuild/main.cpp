// databuild: builds "data.pak" from the repository's sources, running only the steps whose
// inputs changed since the last run.
//   databuild <source folder> <work folder> <data.pak> [--depfile FILE]
// The pak is enciphered with the game's key ("pak list data.pak --key HEX" shows it).
// Exit code 0 on success, 1 on failure, 2 for a wrong command line.
#include "Source/GameSettings.h"
#include "graphics/Display.h"
#include "graphics/VertexBuffer.h"
#include "misc/Secure.h"
#include "port/gpu/RecordingDevice.h"
#include "tools/ToolArgs.h"
#include "tools/databuild/Steps.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

using namespace KV;

int main(int argc, char **argv) {
  ToolArgs line;
  if (int code = ParseToolArgs(argc, argv, "usage: databuild <source folder> <work folder> <data.pak> [--depfile FILE]",
                               {{"--depfile", true}}, 3, 3, line);
      code >= 0)
    return code;
  const std::vector<std::string> &args = line.operands;
  DataBuildOptions o;
  o.depFile = line.value("--depfile");
  o.workDir = args[1];
  o.pakPath = args[2];
  // The engine's writers are linked in: a new builder may write other bytes.
  o.builderId = HashFile("/proc/self/exe");
  std::error_code ec;
  o.builderPath = std::filesystem::canonical("/proc/self/exe", ec).string();
  if (o.builderId.empty()) {
    std::fprintf(stderr, "databuild: can't read its own program\n");
    return 1;
  }
  Secure cipher = DataPakSecure();
  o.cipher = &cipher;
  // Steps that make images need a device: the recording one keeps their levels in memory.
  GPU::RecordingDevice device;
  D3DDevice = &device;
  Bool ok = RunDataBuild(DataPakSteps(args[0]), o);
  VertexDecls.del(); // the steps' meshes made their declarations on the recording device
  D3DDevice = nullptr;
  return ok ? 0 : 1;
}
