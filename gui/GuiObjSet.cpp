// Gui objects file: reading the three table forms, the controls, attaching, lookups; writing.
#include "gui/GuiObjSet.h"
#include "misc/App.h"
#include "gui/GuiFile.h"
#include "misc/Text.h"

#include <cstring>

namespace KV {

void GuiObjSet::clear() {
  for (UInt t = GO_NUM - 1; t >= 1; t--)
    if (_Memb *m = list(t)) m->del();
  table.del();
}

_Memb *GuiObjSet::list(UInt type) const {
  GuiObjSet &s = const_cast<GuiObjSet &>(*this);
  switch (type) {
  case GO_BUTTON: return &s.buttons;
  case GO_CHECKBOX: return &s.checkBoxes;
  case GO_COMBOBOX: return &s.comboBoxes;
  case GO_CMENU: return &s.cmenus;
  case GO_CUSTOM: return &s.customs;
  case GO_DESKTOP: return &s.desktops;
  case GO_IMAGE: return &s.images;
  case GO_LIST: return &s.lists;
  case GO_MENU: return &s.menus;
  case GO_PROGRESS: return &s.progresses;
  case GO_REGION: return &s.regions;
  case GO_SLIDEBAR: return &s.slideBars;
  case GO_SLIDER: return &s.sliders;
  case GO_TABS: return &s.tabs;
  case GO_TEXT: return &s.texts;
  case GO_TEXTBOX: return &s.textBoxes;
  case GO_TEXTLINE: return &s.textLines;
  case GO_VIEWPORT: return &s.viewports;
  case GO_WINDOW: return &s.windows;
  default: return nullptr;
  }
}

GuiObj *GuiObjSet::byIndex(UInt type, Int index, Int tab) const {
  _Memb *m = list(type);
  if (!m || UInt(index) >= UInt(m->count)) return nullptr;
  GuiObj *o = static_cast<GuiObj *>((*m)[index]);
  if (type == GO_TABS && tab >= 0) {
    Tabs &t = *static_cast<Tabs *>(o);
    return tab < t.tabCount() ? &t.tab(tab) : nullptr;
  }
  return o;
}

// A new control at the end of its type's list.
static GuiObj *NewControl(GuiObjSet &set, UInt type) {
  switch (type) {
  case GO_BUTTON: return &set.buttons.New();
  case GO_CHECKBOX: return &set.checkBoxes.New();
  case GO_COMBOBOX: return &set.comboBoxes.New();
  case GO_CMENU: return &set.cmenus.New();
  case GO_CUSTOM: return &set.customs.New();
  case GO_DESKTOP: return &set.desktops.New();
  case GO_IMAGE: return &set.images.New();
  case GO_LIST: return &set.lists.New();
  case GO_MENU: return &set.menus.New();
  case GO_PROGRESS: return &set.progresses.New();
  case GO_REGION: return &set.regions.New();
  case GO_SLIDEBAR: return &set.slideBars.New();
  case GO_SLIDER: return &set.sliders.New();
  case GO_TABS: return &set.tabs.New();
  case GO_TEXT: return &set.texts.New();
  case GO_TEXTBOX: return &set.textBoxes.New();
  case GO_TEXTLINE: return &set.textLines.New();
  case GO_VIEWPORT: return &set.viewports.New();
  case GO_WINDOW: return &set.windows.New();
  default: return nullptr;
  }
}

Bool GuiObjSet::load(const Str &name) {
  clear();
  File f;
  if (!f.read(name)) return false;
  return load(f);
}

// The table's record count, bounded by the bytes left.
static Bool GetCount(File &f, Int recordSize, UInt &count) {
  return GetRaw(f, count) && Long(count) * recordSize <= f.left();
}

Bool ReadGuiObjTable(File &f, UInt &version, Mems<GuiObjRecord> &table, Mems<Char8> &pool, Mems<Int> &descOffsets) {
  table.del();
  pool.del();
  descOffsets.del();
  UInt magic = 0;
  version = 0;
  if (!f.get(&magic, 4) || magic != GOBJ_MAGIC || !f.getVarUInt(version) || version > 2) return false;
  UInt count = 0;
  if (version == 2) {
    if (!GetCount(f, 112, count)) return false;
    table.setNum(Int(count));
    if (count && !f.get(table.data, Int(count * 112))) return false;
  } else if (version == 1) {
    if (!GetCount(f, 108, count)) return false;
    table.setNum(Int(count));
    for (UInt i = 0; i < count; i++) {
      GuiObjRecord &r = table[Int(i)];
      if (!f.get(&r, 108)) return false;
      r.parentTab = -1;
    }
  } else {
    UInt poolSize = 0;
    if (!GetRaw(f, poolSize) || poolSize > f.left()) return false;
    pool.setNum(Int(poolSize));
    if (poolSize && !f.get(pool.data, Int(poolSize))) return false;
    if (!GetCount(f, 40, count)) return false;
    table.setNum(Int(count));
    descOffsets.setNum(Int(count));
    for (UInt i = 0; i < count; i++) {
      Byte raw[40];
      if (!f.get(raw, 40)) return false;
      GuiObjRecord &r = table[Int(i)];
      std::memset(&r, 0, sizeof(r));
      for (Int c = 0; c < 24; c++) r.name[c] = Char(raw[c]);
      r.type = raw[24];
      r.parentType = raw[25];
      std::memcpy(&r.index, raw + 28, 4);
      std::memcpy(&r.parentIndex, raw + 32, 4);
      std::memcpy(&descOffsets[Int(i)], raw + 36, 4);
      r.parentTab = -1;
    }
  }
  return true;
}

Str GuiObjDesc(const Mems<Char8> &pool, Int at) {
  // An offset outside the pool, or a text not terminated inside it, gives none.
  if (at == -1 || UInt(at) >= UInt(pool.count)) return Str();
  const Char8 *t = pool.data + at;
  return std::memchr(t, 0, size_t(pool.count - at)) ? Str(t) : Str();
}

// The old buttons and windows, most of a set, are loaded over in place instead of being destroyed
// and made anew: their texts' blocks, images and child lists serve again. Until then they are
// deleted but kept; those the file does not fill are destroyed once the controls are read, before
// any parent is linked.
template <typename T> struct Reused {
  Memb<T> &list;
  Int kept, used = 0;
  explicit Reused(Memb<T> &list) : list(list), kept(list.count) {}
  ~Reused() { finish(); }
  void finish() {
    if (used < kept) list.resize(used);
    kept = used;
  }
  // The next control of the file, loaded; false for a failed load, which leaves the control as a
  // new one's failed load would.
  Bool load(File &f) {
    if (used >= kept) {
      used++;
      return list.New().load(f);
    }
    return reload(list[used++], f);
  }
  // A button's image is set last.
  static Bool reload(Button &b, File &f) {
    if (b.loadAfterReset(f)) return true;
    b.image.clear();
    return false;
  }
  // A window loads after its del as a new one does. Its title buttons keep their images until
  // they load again: one that did not (its parent not set) drops it.
  static Bool reload(Window &w, File &f) {
    w.updated = false;
    for (Button &b : w.buttons) b.vertical = b.updated = false;
    if (w.load(f)) return true;
    for (Button &b : w.buttons)
      if (b.parent != &w) b.image.clear();
    return false;
  }
};

Bool GuiObjSet::load(File &f) {
  // Buttons first, so that deleting their old containers finds them gone and keeps their texts;
  // the windows are deleted as destroying them would.
  for (Int i = 0; i < buttons.count; i++) buttons[i].delForReload();
  for (Int i = 0; i < windows.count; i++) windows[i].del();
  for (UInt t = GO_NUM - 1; t > GO_BUTTON; t--)
    if (t != GO_WINDOW)
      if (_Memb *m = list(t)) m->clear();
  table.del();
  Reused<Button> reusedButtons(buttons);
  Reused<Window> reusedWindows(windows);
  ButtonFileScope scope;
  UInt version = 0;
  Mems<Char8> pool;
  Mems<Int> descOffsets;
  if (!ReadGuiObjTable(f, version, table, pool, descOffsets)) return false;
  UInt count = UInt(table.count);
  for (UInt i = 0; i < count; i++) {
    Byte type = 0;
    if (!GetRaw(f, type)) return false;
    if (type == GO_BUTTON || type == GO_WINDOW) {
      if (!(type == GO_BUTTON ? reusedButtons.load(f) : reusedWindows.load(f))) return false;
      continue;
    }
    GuiObj *o = NewControl(*this, type);
    if (!o || !o->load(f)) return false;
  }
  reusedButtons.finish();
  reusedWindows.finish();
  for (Int i = 0; i < table.count; i++) {
    const GuiObjRecord &r = table[i];
    GuiObj *child = byIndex(r.type, r.index, -1);
    if (version == 0 && child) {
      Str desc = GuiObjDesc(pool, descOffsets[i]);
      if (desc.length()) child->setDesc(desc);
    }
    GuiObj *parent = byIndex(r.parentType, r.parentIndex, r.parentTab);
    if (parent && child) parent->add(*child);
  }
  return true;
}

Bool GuiObjSet::save(File &f) const {
  ButtonFileScope scope;
  f.putUInt(GOBJ_MAGIC);
  f.putVarUInt(2);
  f.putUInt(UInt(table.count));
  if (table.count && !f.put(table.data, table.count * Int(sizeof(GuiObjRecord)))) return false;
  for (Int i = 0; i < table.count; i++) {
    const GuiObjRecord &r = table[i];
    GuiObj *o = byIndex(r.type, r.index, -1);
    if (!o) return false;
    f.putByte(r.type);
    if (!o->save(f)) return false;
  }
  return f.flush();
}

// The record's name: at most its 48 characters.
static Bool NameIs(const GuiObjRecord &r, const Str &name) {
  Int n = 0;
  while (n < 48 && r.name[n]) n++;
  if (n != name.length()) return false;
  Str stored;
  stored.append(r.name, n);
  return EqualText(stored.text(), name.text());
}

GuiObj *GuiObjSet::find(const Str &name, UInt type) const {
  for (Int i = table.count - 1; i >= 0; i--) {
    const GuiObjRecord &r = table[i];
    if (r.type == type && NameIs(r, name)) return byIndex(type, r.index, -1);
  }
  return nullptr;
}

GuiObj *GuiObjSet::get(const Str &name, UInt type) const {
  if (GuiObj *o = find(name, type)) return o;
  Str message = LanguageText(u"Can't find Gui Object ", LANG_POLISH, u"Nie mo\u017Cna znale\u017A\u0107 Obiektu Gui ");
  message += u'"';
  message += name;
  message += u'"';
  ExitWithError(message);
}

void GuiObjSet::addTo(GuiObj &parent) const {
  for (Int i = 0; i < table.count; i++)
    if (!table[i].parentType)
      if (GuiObj *o = byIndex(table[i].type, table[i].index, -1)) parent.add(*o);
}

void GuiObjSet::hide() const {
  for (Int i = table.count - 1; i >= 0; i--)
    if (!table[i].parentType)
      if (GuiObj *o = byIndex(table[i].type, table[i].index, -1)) o->hide();
}

void GuiObjSet::show() const {
  for (Int i = table.count - 1; i >= 0; i--)
    if (!table[i].parentType)
      if (GuiObj *o = byIndex(table[i].type, table[i].index, -1)) o->show();
}

void GuiObjSet::activate() const {
  for (Int i = table.count - 1; i >= 0; i--)
    if (!table[i].parentType) {
      if (GuiObj *o = byIndex(table[i].type, table[i].index, -1)) o->activate();
      return;
    }
}

} // namespace KV
