// The ".font" reader on any bytes; a loaded font is measured and saved again. Seeds: our writer's
// font of three records over one software page, and a hand-made version-0 file whose record
// points past its pages (refused).
#include "graphics/Font.h"
#include "tools/fuzz/Fuzz.h"

#include <cstring>

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  Font font;
  font.pixelHeight = 16;
  font.paddingLeft = font.paddingRight = font.paddingTop = font.paddingBottom = 2;
  for (Char c : {u'A', u'V', u'?'}) {
    FontChar &r = font.chars.New();
    std::memset(&r, 0, sizeof(r));
    r.chr = c;
    r.width = 9;
    for (Int i = 0; i < 8; i++) r.gaps[i][0] = r.gaps[i][1] = Byte(i);
  }
  font.pages.setNum(1);
  File f;
  if (font.pages[0].createTry(4, 4, 1, L8A8, IMAGE_SOFT, 1, false) && font.save(f.writeMemory()))
    SaveSeed(folder, "v2.font", FileBytes(f));
  Bytes v0 = {'F', 'O', 'N', 'T', 0, 32, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 'A', 0, 0, 7};
  v0.resize(v0.size() + 32, 255);
  SaveSeed(folder, "v0.font", v0);
}

FUZZ_TARGET(data, size) {
  File f(data, Long(size));
  Font font;
  if (font.load(f)) {
    font.textWidth16(2, u"AV?x");
    File out;
    font.save(out.writeMemory());
  }
  return 0;
}
