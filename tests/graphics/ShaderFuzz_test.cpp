// Every single-byte change of a small shader file either loads or fails cleanly: a false result or
// the reader's fatal message, never a crash or a sanitizer report. Each case runs in a child
// process, since the fatal messages end the program.
#include "ShaderTestFile.h"
#include "graphics/Display.h"
#include "port/gpu/RecordingDevice.h"
#include "tests/graphics/ShaderUse.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace KV;
using namespace KV::Test;

namespace {

enum ChildResult { LOADED = 10, REFUSED = 11 };

// Loads the bytes and, when they load, uses everything the file made.
[[noreturn]] void RunChild(const std::vector<Byte> &bytes) {
  Int null = open("/dev/null", O_WRONLY);
  dup2(null, 2);
  GPU::RecordingDevice device;
  D3DDevice = &device;
  Shader shader;
  if (!LoadShaderBytes(shader, bytes)) _exit(REFUSED);
  std::vector<Byte> structure(1 << 16);
  UseShader(shader, structure);
  for (CChar8 *name : {"FuzzArr[1]", "FuzzArr[3]", "FuzzA[0]"})
    if (ShaderParam *p = FindShaderParam(name)) {
      p->setStruct(structure.data());
      p->setVec4(Vec4(1, 2, 3, 4));
    }
  shader.del();
  D3DDevice = nullptr;
  _exit(LOADED);
}

TEST(ShaderFuzz, EverySingleByteChangeLoadsOrFailsCleanly) {
  FileDef f;
  f.constants = {{"FuzzA", 16, 16, 1, {{0, 0, 16}}, 0, 0, {1, 2, 3, 4}},
                 {"FuzzArr", 32, 64, 4, {{0, 0, 8}}, 16, 8, {}}};
  f.images = {"FuzzImg"};
  f.vertexShaders = {"v0", "v1"};
  f.pixelShaders = {"p0"};
  f.techs = {{"Fa", 0, 0, {{1, "FuzzImg"}}, {{"FuzzA", 3, 1}, {"FuzzArr", 10, 4}}, {{"FuzzA", 0, 1}}},
             {"Fb", 1, 0, {}, {}, {{"FuzzArr", 2, 2, 16}}}};
  const std::vector<Byte> good = BuildShaderFile(f);
  Int loaded = 0, refused = 0, fatal = 0;
  for (size_t at = 0; at < good.size(); at++)
    for (Int change = 0; change < 4; change++) {
      std::vector<Byte> bad = good;
      bad[at] = change == 0 ? Byte(bad[at] ^ 0x01) : change == 1 ? Byte(bad[at] ^ 0x80) : change == 2 ? 0 : 0xFF;
      if (bad == good) continue;
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) RunChild(bad);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status)) << "byte " << at << " change " << change << ": signal " << WTERMSIG(status);
      Int code = WEXITSTATUS(status);
      ASSERT_TRUE(code == LOADED || code == REFUSED || code == 255) << "byte " << at << " change " << change << ": exit " << code;
      (code == LOADED ? loaded : code == REFUSED ? refused : fatal)++;
    }
  // Both outcomes occur: names and values may change harmlessly, sizes and counts may not.
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}

} // namespace
