// image: the data build's image converter.
//   image <source> <dest> [--type NAME] [--mips N]
// The source is any file the engine imports (".gfx", DDS, TGA, BMP, PSD, PNG, JPG, ...); the dest's
// extension picks the writer (gfx, bmp, png, jpg, tga, dds). --type names an image type
// (B8G8R8A8, DXT5, L8, ...; default the source's), --mips the levels a ".gfx" gets (0, the
// default: the full chain; 1: a software image). Exit code 0 on success, 1 on failure, 2 for a
// wrong command line.
#include "graphics/Display.h"
#include "graphics/Image.h"
#include "misc/System.h"
#include "misc/Text.h"
#include "port/gpu/RecordingDevice.h"
#include "port/os/Utf8.h"
#include "tools/ToolArgs.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace KV;

namespace {

const char UsageText[] = "usage: image <source> <dest> [--type NAME] [--mips N]";

Int TypeByName(const std::string &name) {
  std::u16string n = OS::TextFromUtf8(name.c_str());
  for (Int t = 1; t < IMAGE_TYPES; t++)
    if (EqualText(ImageTypeInfo[t].name, n.c_str())) return t;
  return -1;
}

} // namespace

int main(int argc, char **argv) {
  ToolArgs args;
  if (int code = ParseToolArgs(argc, argv, UsageText, {{"--type", true}, {"--mips", true}}, 2, 2, args); code >= 0)
    return code;
  const std::string source = args.operands[0], dest = args.operands[1];
  Int type = 0, mips = 0;
  if (args.has("--type") && (type = TypeByName(args.value("--type"))) < 0)
    return ToolUsageError(UsageText, "no image type \"" + args.value("--type") + "\"");
  if (args.has("--mips")) {
    const std::string m = args.value("--mips");
    char *end;
    long n = std::strtol(m.c_str(), &end, 10);
    if (*end || n < 0 || n > 16) return ToolUsageError(UsageText, "--mips takes 0 to 16");
    mips = Int(n);
  }
  // Textures with mip levels need a device: the recording one keeps its levels in memory and
  // draws nothing, which is all a converter asks of it.
  GPU::RecordingDevice device;
  D3DDevice = &device;
  Str src(OS::TextFromUtf8(source.c_str()).c_str()), out(OS::TextFromUtf8(dest.c_str()).c_str());
  Image img;
  Bool ok = img.import(src, -1, IMAGE_SOFT, 1);
  if (!ok) std::fprintf(stderr, "image: can't read %s\n", source.c_str());
  if (ok && EqualText(PathExtension(out), "gfx")) {
    Int mode = mips == 1 ? IMAGE_SOFT : IMAGE_2D;
    ok = img.copyTry(img, -1, -1, -1, type, mode, mips, 1, true);
    if (!ok) std::fprintf(stderr, "image: can't convert %s\n", source.c_str());
  } else if (ok && type > 0) {
    ok = img.copyTry(img, -1, -1, -1, type, IMAGE_SOFT, 1, 1, true);
  }
  if (ok && !(ok = img.exportByExt(out))) std::fprintf(stderr, "image: can't write %s\n", dest.c_str());
  img.del();
  ImageStore.del();
  D3DDevice = nullptr;
  return ok ? 0 : 1;
}
