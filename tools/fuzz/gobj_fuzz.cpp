// The ".gobj" reader on any bytes; a loaded set is looked up, attached and saved again. Missing
// images and styles give none here (the game's stores end the program on them, a finding for a
// fuzzer). Seeds: our writer's version-2 file of a window holding a button and an image, and a
// hand-made version-0 file with a text pool.
#include "gui/GuiObjSet.h"
#include "graphics/Image.h"
#include "gui/GuiStyle.h"
#include "tools/fuzz/Fuzz.h"

#include <cstring>

using namespace KVFuzz;

static void Record(GuiObjRecord &r, const char *name, UInt type, UInt parentType, Int index) {
  std::memset(&r, 0, sizeof(r));
  for (Int i = 0; name[i] && i < 48; i++) r.name[i] = Char(name[i]);
  r.type = Byte(type);
  r.parentType = Byte(parentType);
  r.index = index;
  r.parentTab = -1;
}

void WriteSeeds(const std::string &folder) {
  GuiObjSet set;
  set.windows.New().create(Rectangle(-0.5f, -0.3f, 0.5f, 0.3f), Str(u"Main"));
  set.buttons.New().create(Rectangle(0, -0.1f, 0.3f, 0), Str(u"OK"));
  set.images.New().create(ImageRef());
  set.table.setNum(3);
  Record(set.table[0], "Main", GO_WINDOW, 0, 0);
  Record(set.table[1], "OK", GO_BUTTON, GO_WINDOW, 0);
  Record(set.table[2], "Picture", GO_IMAGE, GO_WINDOW, 0);
  File f;
  if (set.save(f.writeMemory())) SaveSeed(folder, "v2.gobj", FileBytes(f));
  Bytes v0 = {'G', 'O', 'B', 'J', 0, 4, 0, 0, 0, 't', 'i', 'p', 0, 1, 0, 0, 0};
  Bytes name(24, 0);
  name[0] = 'C';
  v0.insert(v0.end(), name.begin(), name.end());
  Bytes rest = {GO_CUSTOM, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // record: types, index, parent
                GO_CUSTOM, 0, 0, 0};                                   // the control: common version 0...
  v0.insert(v0.end(), rest.begin(), rest.end());
  v0.resize(v0.size() + 16, 0); // its rectangle
  v0.push_back(0);              // GuiCustom version 0
  v0.push_back(1);              // focusable
  SaveSeed(folder, "v0.gobj", v0);
}

FUZZ_TARGET(data, size) {
  ImageStore.mode = RESOURCE_NULL;
  GuiStyleStore.mode = RESOURCE_NULL;
  File f(data, Long(size));
  GuiObjSet set;
  if (set.load(f)) {
    set.find(Str(u"OK"), GO_BUTTON);
    Desktop desktop;
    set.addTo(desktop);
    File out;
    set.save(out.writeMemory());
    desktop.del();
  }
  return 0;
}
