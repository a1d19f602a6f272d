// The Gui editor's objects: kinds and their defaults, the set's containers, removal, the
// ".gobj" writer (the table walk) and reader.
#include "edit/GuiObjs2.h"

#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "graphics/RenderState.h"
#include "gui/Gui.h"
#include "misc/File.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace KV {
namespace Edit {

// --- editable kinds ---

void GuiObj2::setName(const Str &text) {
  std::memset(name, 0, sizeof(name));
  Int n = Min(text.length(), 48);
  for (Int i = 0; i < n; i++) name[i] = text.text()[i];
}

Str GuiObj2::nameText() const {
  Int n = 0;
  while (n < 48 && name[n]) n++;
  Str s;
  s.append(name, n);
  return s;
}

static void ClearBlack(Viewport &) { ClearColor(Color(0, 0, 0, 255)); }

Button2::Button2() { create(Str()); }
CheckBox2::CheckBox2() { create(); }
ComboBox2::ComboBox2() {
  create();
  setSize(Vec2(0.3f, 0.05f));
}
GuiCustom2::GuiCustom2() {
  create(nullptr);
  setSize(Vec2(0.3f, 0.3f));
}
void GuiCustom2::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  SetClipRect(&c.clip);
  Rectangle r = rect + c.offset;
  DrawRectBorder(Color(0, 0, 0, 255), r.min.x, r.min.y, r.max.x, r.max.y);
}
GuiImage2::GuiImage2() { create(ImageRef()); }
Progress2::Progress2() { create(); }
Region2::Region2() {
  create();
  setSize(Vec2(0.3f, 0.3f));
}
void Region2::update(const GuiContext &c) {
  setContentSize(nullptr);
  Region::update(c);
}
SlideBar2::SlideBar2() {
  create();
  setSize(Vec2(0.3f, 0.05f));
}
Slider2::Slider2() { create(); }
Tabs2::Tabs2() {
  static CChar *const names[] = {u"Tab 0", u"Tab 1", u"Tab 2"};
  create(names, 3);
  setSize(Vec2(0.6f, 0.06f));
}
Text2::Text2() {
  create(Str(u"Text"));
  setSize(Vec2(0.04f, 0.04f));
}
TextLine2::TextLine2() { create(Str()); }
Viewport2::Viewport2() { create(ClearBlack); }
Bool Viewport2::load(File &f) {
  Bool ok = Viewport::load(f);
  drawCallback = ClearBlack;
  return ok;
}
Window2::Window2() {
  create(Str());
  setSize(Vec2(0.3f, 0.3f));
}

GuiObj2 *EditPart(GuiObj *obj) { return dynamic_cast<GuiObj2 *>(obj); }
const GuiObj2 *EditPart(const GuiObj *obj) { return dynamic_cast<const GuiObj2 *>(obj); }

} // namespace Edit

// --- the set ---

const Byte GuiObjs2::Types[14] = {GO_BUTTON,   GO_CHECKBOX, GO_COMBOBOX, GO_CUSTOM, GO_IMAGE,    GO_PROGRESS, GO_REGION,
                                  GO_SLIDEBAR, GO_SLIDER,   GO_TABS,     GO_TEXT,   GO_TEXTLINE, GO_VIEWPORT, GO_WINDOW};

_Memb *GuiObjs2::listOf(UInt type) const {
  GuiObjs2 &s = const_cast<GuiObjs2 &>(*this);
  switch (type) {
  case GO_BUTTON: return &s.buttons;
  case GO_CHECKBOX: return &s.checkBoxes;
  case GO_COMBOBOX: return &s.comboBoxes;
  case GO_CUSTOM: return &s.customs;
  case GO_IMAGE: return &s.images;
  case GO_PROGRESS: return &s.progresses;
  case GO_REGION: return &s.regions;
  case GO_SLIDEBAR: return &s.slideBars;
  case GO_SLIDER: return &s.sliders;
  case GO_TABS: return &s.tabs;
  case GO_TEXT: return &s.texts;
  case GO_TEXTLINE: return &s.textLines;
  case GO_VIEWPORT: return &s.viewports;
  case GO_WINDOW: return &s.windows;
  default: return nullptr;
  }
}

// Every editable kind has GuiObj as its first base, so an element's address is its GuiObj's.
static GuiObj *At(const _Memb &m, Int i) { return static_cast<GuiObj *>(m[i]); }

GuiObj *GuiObjs2::New(UInt type) {
  _Memb *m = listOf(type);
  return m ? static_cast<GuiObj *>(m->New()) : nullptr;
}

void GuiObjs2::clear() {
  for (Int t = GO_NUM - 1; t >= 0; t--)
    if (_Memb *m = listOf(UInt(t))) m->del();
}

// The container holding obj and its index there. By address: a control whose load failed has
// lost its type code but still sits in its container.
static _Memb *ContainerOf(const GuiObjs2 &set, const GuiObj *obj, Int &index) {
  index = -1;
  if (!obj) return nullptr;
  if (_Memb *m = set.listOf(obj->type))
    if ((index = m->indexOf(obj)) >= 0) return m;
  for (Byte t : GuiObjs2::Types)
    if ((index = set.listOf(t)->indexOf(obj)) >= 0) return set.listOf(t);
  return nullptr;
}

Int GuiObjs2::indexOf(const GuiObj *obj) const {
  Int index;
  ContainerOf(*this, obj, index);
  return index;
}

GuiObj *GuiObjs2::get(UInt type, Int index, Int tab) const {
  _Memb *m = listOf(type);
  if (!m || UInt(index) >= UInt(m->count)) return nullptr;
  GuiObj *o = At(*m, index);
  if (type == GO_TABS && tab >= 0) {
    Tabs &t = *static_cast<Tabs *>(o);
    return tab < t.tabCount() ? &t.tab(tab) : nullptr;
  }
  return o;
}

void GuiObjs2::setVisible(Bool on) {
  for (Byte t : Types) {
    _Memb &m = *listOf(t);
    for (Int i = 0; i < m.count; i++) At(m, i)->setHidden(!on);
  }
}

// The child lists a control holds its children in: its own, or each tab's of a Tabs.
static void ChildLists(GuiObj &o, std::vector<GuiObjChildren *> &lists) {
  lists.clear();
  if (o.type == GO_TABS) {
    Tabs &t = static_cast<Tabs &>(o);
    for (Int i = 0; i < t.tabCount(); i++) lists.push_back(&t.tab(i).children);
  } else if (GuiObjChildren *c = o.childList()) {
    lists.push_back(c);
  }
}

// The parent as the file names it: the control, or the Tabs and the tab's index.
struct ParentRef {
  GuiObj *obj = nullptr;
  Int tab = -1;
};

static ParentRef ParentOf(const GuiObj &o) {
  ParentRef p;
  GuiObj *up = o.parent;
  if (up && up->isTab() && IsType(up->parent, GO_TABS)) {
    Tabs &t = *static_cast<Tabs *>(up->parent);
    for (Int i = 0; i < t.tabCount(); i++)
      if (&t.tab(i) == up) {
        p.obj = &t;
        p.tab = i;
      }
    return p;
  }
  p.obj = up;
  return p;
}

void GuiObjs2::remove(GuiObj *obj) {
  Int index = indexOf(obj);
  if (index < 0) return;
  std::vector<GuiObjChildren *> lists;
  ChildLists(*obj, lists);
  for (Int l = Int(lists.size()) - 1; l >= 0; l--)
    for (Int i = lists[size_t(l)]->count() - 1; i >= 0; i--)
      if (i < lists[size_t(l)]->count()) {
        GuiObj *child = (*lists[size_t(l)])[i];
        if (indexOf(child) >= 0) remove(child);
      }
  if (obj->parent) obj->parent->removeChild(*obj);
  _Memb &m = *ContainerOf(*this, obj, index);
  Int last = m.count - 1;
  if (index == last) {
    m.removeAt(index);
    return;
  }
  // The container would fill the place with the last element's bytes, but controls hold pointers
  // to themselves (their parts, their children's parents): the last one is rebuilt in the place
  // instead, from its own record, with its name, parent and children.
  GuiObj &moving = *At(m, last);
  Edit::GuiObj2 part = *Edit::EditPart(&moving);
  ParentRef parent = ParentOf(moving);
  Int order = -1;
  if (parent.obj) {
    GuiObj *holder = parent.tab >= 0 ? &static_cast<Tabs *>(parent.obj)->tab(parent.tab) : parent.obj;
    if (GuiObjChildren *c = holder->childList()) order = c->indexOf(&moving);
  }
  std::vector<std::vector<GuiObj *>> children;
  ChildLists(moving, lists);
  for (GuiObjChildren *c : lists) {
    children.emplace_back();
    for (Int i = 0; i < c->count(); i++) children.back().push_back((*c)[i]);
  }
  for (size_t l = 0; l < lists.size(); l++)
    for (GuiObj *child : children[l]) lists[l]->remove(*child);
  if (moving.parent) moving.parent->removeChild(moving);
  File bytes;
  bytes.writeMemory();
  Bool saved = moving.save(bytes);
  m.removeAt(last);
  Ptr place = m[index];
  m.dtor(place);
  m.ctor(place);
  GuiObj &rebuilt = *At(m, index);
  bytes.pos(0);
  if (saved) rebuilt.load(bytes);
  *Edit::EditPart(&rebuilt) = part;
  if (parent.obj) {
    GuiObj *holder = parent.tab >= 0 ? &static_cast<Tabs *>(parent.obj)->tab(parent.tab) : parent.obj;
    if (holder->add(rebuilt) && order >= 0)
      if (GuiObjChildren *c = holder->childList())
        for (Int at = c->indexOf(&rebuilt); at > order; at--) std::swap(c->children[at], c->children[at - 1]);
  }
  ChildLists(rebuilt, lists);
  for (size_t l = 0; l < lists.size() && l < children.size(); l++)
    for (GuiObj *child : children[l]) {
      GuiObj *holder = rebuilt.type == GO_TABS ? &static_cast<Tabs &>(rebuilt).tab(Int(l)) : &rebuilt;
      holder->add(*child);
    }
}

// --- saving ---

namespace {
// Where each control of the set lives, found by its container blocks' addresses: the table walk
// asks for the type and index of every control and of its parent, and a container's own search
// walks all its blocks, one per 32 controls.
struct SetIndex {
  struct Block {
    UIntPtr start, bytes;
    const _Memb *list;
    Int first;
    Byte type;
  };
  std::vector<Block> blocks; // by start

  explicit SetIndex(const GuiObjs2 &set) {
    for (Byte t : GuiObjs2::Types) {
      const _Memb &m = *set.listOf(t);
      Int used = m.count ? ((m.count - 1) >> m.shift) + 1 : 0;
      for (Int b = 0; b < used; b++)
        blocks.push_back({UIntPtr(m.blocks[b]), UIntPtr(m.blockElms) * m.elmSize, &m, b << m.shift, t});
    }
    std::sort(blocks.begin(), blocks.end(), [](const Block &a, const Block &b) { return a.start < b.start; });
  }
  // As GuiObjs2::indexOf and the container's type code; false for none of the set's objects.
  Bool find(const GuiObj *o, Byte &type, Int &index) const {
    if (!o) return false;
    UIntPtr a = UIntPtr(o);
    auto after = std::upper_bound(blocks.begin(), blocks.end(), a, [](UIntPtr v, const Block &b) { return v < b.start; });
    if (after == blocks.begin()) return false;
    const Block &b = *(after - 1);
    if (a - b.start >= b.bytes) return false;
    Long i = b.first + Long((a - b.start) / b.list->elmSize);
    if (i >= b.list->count) return false;
    type = b.type;
    index = Int(i);
    return true;
  }
};

// The editor's part of an element of the container of type t: its class is known, so no cast
// through the run-time type is needed.
const Edit::GuiObj2 &PartOf(Byte t, const GuiObj &o) {
  switch (t) {
  case GO_BUTTON: return static_cast<const Edit::Button2 &>(o);
  case GO_CHECKBOX: return static_cast<const Edit::CheckBox2 &>(o);
  case GO_COMBOBOX: return static_cast<const Edit::ComboBox2 &>(o);
  case GO_CUSTOM: return static_cast<const Edit::GuiCustom2 &>(o);
  case GO_IMAGE: return static_cast<const Edit::GuiImage2 &>(o);
  case GO_PROGRESS: return static_cast<const Edit::Progress2 &>(o);
  case GO_REGION: return static_cast<const Edit::Region2 &>(o);
  case GO_SLIDEBAR: return static_cast<const Edit::SlideBar2 &>(o);
  case GO_SLIDER: return static_cast<const Edit::Slider2 &>(o);
  case GO_TABS: return static_cast<const Edit::Tabs2 &>(o);
  case GO_TEXT: return static_cast<const Edit::Text2 &>(o);
  case GO_TEXTLINE: return static_cast<const Edit::TextLine2 &>(o);
  case GO_VIEWPORT: return static_cast<const Edit::Viewport2 &>(o);
  default: return static_cast<const Edit::Window2 &>(o);
  }
}

struct TableWriter {
  const SetIndex &where;
  std::vector<GuiObjRecord> &table;
  std::vector<std::vector<Byte>> done; // per type, per index: recorded
  std::vector<GuiObjChildren *> lists;
  std::vector<ParentRef> children; // the pending children of every level, deepest last, each with its tab

  // o with its parent as the file names it (type 0 for none of the set's), then its children.
  void record(GuiObj &o, Byte parentType, Int parentIndex, Int parentTab) {
    Byte type = 0;
    Int index = -1;
    if (!where.find(&o, type, index) || done[type][size_t(index)]) return;
    done[type][size_t(index)] = 1;
    static const GuiObjRecord blank = {};
    table.push_back(blank);
    GuiObjRecord &r = table.back();
    const Edit::GuiObj2 &part = PartOf(type, o);
    for (Int i = 0; i < 48 && part.name[i]; i++) r.name[i] = part.name[i];
    r.type = type;
    r.index = index;
    r.parentIndex = -1;
    r.parentTab = -1;
    if (parentType) {
      r.parentType = parentType;
      r.parentIndex = parentIndex;
      r.parentTab = parentTab;
    }
    // The lists are copied first: the walk below reuses the scratch. Each child's parent is o, or
    // for a Tabs the tab of its list.
    size_t from = children.size();
    ChildLists(o, lists);
    for (size_t l = 0; l < lists.size(); l++)
      for (Int i = 0; i < lists[l]->count(); i++) children.push_back({(*lists[l])[i], o.type == GO_TABS ? Int(l) : -1});
    for (size_t i = from; i < children.size(); i++) record(*children[i].obj, type, index, children[i].tab);
    children.resize(from);
  }
};
} // namespace

Bool GuiObjs2::save(File &f) const {
  ButtonFileScope scope;
  std::vector<GuiObjRecord> table;
  SetIndex where(*this);
  TableWriter writer{where, table, std::vector<std::vector<Byte>>(GO_NUM), {}, {}};
  Int total = 0;
  for (Byte t : Types) {
    writer.done[t].assign(size_t(listOf(t)->count), 0);
    total += listOf(t)->count;
  }
  table.reserve(size_t(total));
  // Siblings follow each other in their containers: the last parent's answer serves again.
  const GuiObj *lastParent = nullptr;
  Bool lastInSet = false;
  for (Byte t : Types) {
    _Memb &m = *listOf(t);
    for (Int i = 0; i < m.count; i++) {
      GuiObj &o = *At(m, i);
      const GuiObj *p = ParentOf(o).obj;
      if (!p || p != lastParent) {
        Byte parentType;
        Int parentIndex;
        lastParent = p;
        lastInSet = where.find(p, parentType, parentIndex);
      }
      if (!lastInSet) writer.record(o, 0, -1, -1);
    }
  }
  f.putUInt(GOBJ_MAGIC);
  f.putVarUInt(2);
  f.putUInt(UInt(table.size()));
  if (!table.empty() && !f.put(table.data(), Int(table.size() * sizeof(GuiObjRecord)))) return false;
  for (Byte t : Types) {
    _Memb &m = *listOf(t);
    for (Int i = 0; i < m.count; i++) {
      f.putByte(t);
      if (!At(m, i)->save(f)) return false;
    }
  }
  return f.flush();
}

// --- loading ---

Bool GuiObjs2::load(File &f) {
  clear();
  ButtonFileScope scope;
  UInt version = 0;
  Mems<GuiObjRecord> table;
  Mems<Char8> pool;
  Mems<Int> descOffsets;
  if (!ReadGuiObjTable(f, version, table, pool, descOffsets)) return false;
  for (Int i = 0; i < table.count; i++) {
    Byte type = 0;
    if (!f.get(&type, 1)) return false;
    GuiObj *o = New(type);
    if (!o || !o->load(f)) return false;
  }
  for (Int i = 0; i < table.count; i++) {
    const GuiObjRecord &r = table[i];
    GuiObj *o = get(r.type, r.index);
    if (!o) return false;
    Edit::GuiObj2 &part = *Edit::EditPart(o);
    std::memcpy(part.name, r.name, sizeof(part.name));
    if (version == 0) {
      Str desc = GuiObjDesc(pool, descOffsets[i]);
      if (desc.length()) o->setDesc(desc);
    }
    if (!r.parentType) {
      if (Gui.activeDesktop) Gui.activeDesktop->add(*o);
      continue;
    }
    GuiObj *parent = get(r.parentType, r.parentIndex, r.parentTab);
    // A parent that is the object itself or one of its children (a cycle), or one that holds no
    // children, is refused.
    if (!parent || !parent->add(*o)) return false;
  }
  return true;
}

} // namespace KV
