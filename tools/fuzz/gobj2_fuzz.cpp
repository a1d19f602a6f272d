// The Gui editor's ".gobj" reader on any bytes; a loaded set is saved again and emptied through
// removal. Missing images and styles give none here. Seed: the editor's file of a button in tab 1
// of a Tabs and a region in a window.
#include "edit/GuiObjs2.h"
#include "graphics/Image.h"
#include "graphics/TextStyle.h"
#include "gui/GuiStyle.h"
#include "tools/fuzz/Fuzz.h"

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  GuiObjs2 set;
  GuiObj &w = *set.New(GO_WINDOW), &r = *set.New(GO_REGION), &b = *set.New(GO_BUTTON);
  Tabs &t = static_cast<Tabs &>(*set.New(GO_TABS));
  Edit::EditPart(&w)->setName(Str(u"Main"));
  w.add(r);
  w.add(t);
  t.tab(1).add(b);
  File f;
  if (set.save(f.writeMemory())) SaveSeed(folder, "editor.gobj", FileBytes(f));
}

FUZZ_TARGET(data, size) {
  ImageStore.mode = RESOURCE_NULL;
  GuiStyleStore.mode = RESOURCE_NULL;
  TextStyleStore.mode = RESOURCE_NULL;
  File f(data, Long(size));
  GuiObjs2 set;
  if (set.load(f)) {
    File out;
    set.save(out.writeMemory());
  }
  while (set.windows.count) set.remove(&set.windows[0]);
  return 0;
}
