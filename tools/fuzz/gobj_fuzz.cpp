// The ".gobj" reader on any bytes; a loaded set is looked up, attached and saved again. Missing
// images and styles give none here (the game's stores end the program on them, a finding for a
// fuzzer). Seeds: our writer's version-2 file of a window holding a button and an image, one of a
// window holding every other control (a text with codes in a region, a control in tab 1), and a
// file of a list in a region, a combo box, a menu bar and a context menu, and a hand-made
// version-0 file with a text pool.
#include "gui/GuiObjSet.h"
#include "graphics/Image.h"
#include "graphics/TextStyle.h"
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
  GuiObjSet all;
  all.windows.New().create(Rectangle(-0.5f, -0.3f, 0.5f, 0.3f), Str(u"Controls"));
  Region &region = all.regions.New().create();
  region.setRect(Rectangle(0, -0.3f, 0.5f, 0));
  all.texts.New().create(Rectangle(0, -0.1f, 0.3f, 0), Str()).setCodedText(Str(u"[col=f00]red[/col] [shd=8]x"));
  all.slideBars.New().create().setRect(Rectangle(0.6f, -0.4f, 0.65f, 0));
  all.sliders.New().create();
  all.checkBoxes.New().create(true);
  all.progresses.New().create(1).setValue(0.25f);
  all.textLines.New().create(Str(u"line")).maxLength = 8;
  all.textBoxes.New().create(Rectangle(0, -0.1f, 0.1f, 0));
  CChar *names[2] = {u"one", u"two"};
  all.tabs.New().create(names, 2).setRect(Rectangle(0, -0.1f, 0.4f, 0));
  all.texts.New().create(Rectangle(0, -0.3f, 0.3f, -0.2f), Str(u"in tab 1"));
  all.table.setNum(11);
  Record(all.table[0], "Controls", GO_WINDOW, 0, 0);
  Record(all.table[1], "Region", GO_REGION, GO_WINDOW, 0);
  Record(all.table[2], "Text", GO_TEXT, GO_REGION, 0);
  Record(all.table[3], "Bar", GO_SLIDEBAR, GO_WINDOW, 0);
  Record(all.table[4], "Slider", GO_SLIDER, GO_WINDOW, 0);
  Record(all.table[5], "Check", GO_CHECKBOX, GO_WINDOW, 0);
  Record(all.table[6], "Progress", GO_PROGRESS, GO_WINDOW, 0);
  Record(all.table[7], "Line", GO_TEXTLINE, GO_WINDOW, 0);
  Record(all.table[8], "Box", GO_TEXTBOX, GO_WINDOW, 0);
  Record(all.table[9], "Tabs", GO_TABS, GO_WINDOW, 0);
  Record(all.table[10], "Tab text", GO_TEXT, GO_TABS, 1);
  all.table[10].parentTab = 1;
  File g;
  if (all.save(g.writeMemory())) SaveSeed(folder, "controls.gobj", FileBytes(g));
  GuiObjSet menus; // a list in a region, a combo box, a menu bar and a context menu
  menus.windows.New().create(Rectangle(-0.5f, -0.3f, 0.5f, 0.3f), Str(u"Menus"));
  menus.regions.New().create().setRect(Rectangle(0, -0.3f, 0.5f, 0));
  menus.lists.New().create();
  menus.comboBoxes.New().create(Rectangle(0.5f, -0.1f, 0.9f, 0)).selected = 1;
  menus.menus.New();
  menus.cmenus.New().create();
  menus.table.setNum(6);
  Record(menus.table[0], "Menus", GO_WINDOW, 0, 0);
  Record(menus.table[1], "Region", GO_REGION, GO_WINDOW, 0);
  Record(menus.table[2], "List", GO_LIST, GO_REGION, 0);
  Record(menus.table[3], "Combo", GO_COMBOBOX, GO_WINDOW, 0);
  Record(menus.table[4], "Bar", GO_MENU, GO_WINDOW, 0);
  Record(menus.table[5], "Popup", GO_CMENU, 0, 0);
  File h;
  if (menus.save(h.writeMemory())) SaveSeed(folder, "menus.gobj", FileBytes(h));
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
  TextStyleStore.mode = RESOURCE_NULL;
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
