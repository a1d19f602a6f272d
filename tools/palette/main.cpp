// palette: writes the particles' colour palette image ("gfx/fx/color palette.gfx").
//   palette <dest.gfx>
// Four rows, one per palette channel, each a ramp from transparent black at column 0 to the
// channel's reference colour at column w * 3 / 4, which it keeps to the end (the particles read
// their reference colours from that column). Exit code 0 on success, 1 on failure, 2 for a wrong
// command line.
#include "graphics/Display.h"
#include "graphics/Image.h"
#include "misc/Str.h"
#include "port/gpu/RecordingDevice.h"
#include "port/os/Utf8.h"
#include "tools/ToolArgs.h"

#include <cstdio>

using namespace KV;

int main(int argc, char **argv) {
  ToolArgs args;
  if (int code = ParseToolArgs(argc, argv, "usage: palette <dest.gfx>", {}, 1, 1, args); code >= 0) return code;
  static const Color reference[4] = {Color(255, 198, 17, 213), Color(64, 255, 0, 213), Color(204, 243, 249, 213),
                                     Color(128, 128, 128, 45)};
  constexpr Int W = 64, REF = W * 3 / 4;
  // A texture needs a device: the recording one keeps its level in memory.
  GPU::RecordingDevice device;
  D3DDevice = &device;
  Bool ok;
  {
    Image img;
    ok = img.createTry(W, 4, 1, B8G8R8A8, IMAGE_2D, 1, false) && img.lock(IMAGE_LOCK_WRITE);
    if (ok) {
      for (Int y = 0; y < 4; y++)
        for (Int x = 0; x < W; x++) {
          Flt f = x >= REF ? 1.f : Flt(x) / REF;
          const Color &c = reference[y];
          img.color(x, y, Color(Byte(c.r * f + 0.5f), Byte(c.g * f + 0.5f), Byte(c.b * f + 0.5f), Byte(c.a * f + 0.5f)));
        }
      img.unlock();
      ok = img.saveFile(Str(OS::TextFromUtf8(args.operands[0].c_str()).c_str()));
    }
  }
  if (!ok) std::fprintf(stderr, "palette: can't write %s\n", args.operands[0].c_str());
  D3DDevice = nullptr;
  return ok ? 0 : 1;
}
