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

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace KV;

namespace {

int Usage() {
  std::fprintf(stderr, "usage: image <source> <dest> [--type NAME] [--mips N]\n");
  return 2;
}

Int TypeByName(const std::string &name) {
  std::u16string n = OS::TextFromUtf8(name.c_str());
  for (Int t = 1; t < IMAGE_TYPES; t++)
    if (EqualText(ImageTypeInfo[t].name, n.c_str())) return t;
  return -1;
}

} // namespace

int main(int argc, char **argv) {
  std::string source, dest;
  Int type = 0, mips = 0;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--type" && i + 1 < argc) {
      if ((type = TypeByName(argv[++i])) < 0) return Usage();
    } else if (a == "--mips" && i + 1 < argc) {
      char *end;
      long m = std::strtol(argv[++i], &end, 10);
      if (*end || m < 0 || m > 16) return Usage();
      mips = Int(m);
    } else if (source.empty()) {
      source = a;
    } else if (dest.empty()) {
      dest = a;
    } else {
      return Usage();
    }
  }
  if (source.empty() || dest.empty()) return Usage();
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
