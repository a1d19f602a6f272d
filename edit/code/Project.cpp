// Projects: elements, tree functions, collected files, the project file's XML.
#include "edit/code/Project.h"
#include "edit/code/Source.h"

#include "graphics/Display.h"
#include "misc/FileSystem.h"
#include "misc/NumberText.h"
#include "misc/System.h"
#include "misc/Text.h"

#include <cstring>

namespace KV {
namespace Edit {

// --- elements ---
CChar8 *ItemIconName(Int kind) {
  switch (kind) {
    case ITEM_LIBRARY: return "gui/folder_green.gfx";
    case ITEM_APPLICATION: return "gui/folder_blue.gfx";
    case ITEM_FOLDER: return "gui/folder.gfx";
    default: return "gui/file.gfx";
  }
}

ImageRef ItemIcon(const Str &name) {
  ImageRef r;
  if (name.length() && Display.created()) r.get(name);
  return r;
}

// The member defaults have already run here, so kind is ITEM_FILE and a fresh item gets the file
// icon until setKind changes it. NewLineId adds a running counter to one base generated at first
// use, so items made in the same run get differing ids.
Item::Item() {
  id = NewLineId();
  icon = ItemIcon(ItemIconName(kind));
}
Item &Item::setKind(Int k) {
  kind = k;
  icon = ItemIcon(ItemIconName(k));
  return *this;
}
// The child takes over the constant flag of its parent, so what is added below a constant element
// is constant too. A plain children.add() leaves the flag false.
Item &Item::addChild(Int k, const Str &n) {
  Item &c = children.add();
  c.setKind(k);
  c.name = n;
  c.constant = constant;
  return c;
}
// The source must lie outside this item's subtree, because children.clear() destroys that subtree
// before o.children is read. id and indent are not copied. The icon set by setKind is then
// replaced by the source's own.
Item &Item::copyFrom(const Item &o) {
  constant = o.constant;
  opened = o.opened;
  active = o.active;
  setKind(o.kind);
  path = o.path;
  name = o.name;
  icon = o.icon;
  color = o.color;
  headers = o.headers;
  libraries = o.libraries;
  children.clear();
  for (Int i = 0; i < o.children.count(); i++) children.add().copyFrom(o.children.elm(i));
  return *this;
}

// --- tree functions ---
namespace {
// Compares addresses, handing each item down as the parent of its children. A null result has two
// meanings: the element is a root, or it is not in the tree.
Item *ParentIn(const Items &list, const Item *element, Item *parent) {
  for (Int i = list.count() - 1; i >= 0; i--) {
    Item &c = list.elm(i);
    if (&c == element) return parent;
    if (Item *p = ParentIn(c.children, element, &c)) return p;
  }
  return nullptr;
}
// The tree counts as holding itself, so RootOf returns a root when given that same root.
Bool Holds(const Item &tree, const Item *element) {
  if (&tree == element) return true;
  for (Int i = 0; i < tree.children.count(); i++)
    if (Holds(tree.children.elm(i), element)) return true;
  return false;
}
Bool SameUid(const UID &a, const UID &b) { return std::memcmp(a.b, b.b, 16) == 0; }
Item *FindIdIn(const Items &list, const UID &id) {
  for (Int i = list.count() - 1; i >= 0; i--) {
    Item &c = list.elm(i);
    if (SameUid(c.id, id)) return &c;
    if (Item *f = FindIdIn(c.children, id)) return f;
  }
  return nullptr;
}
} // namespace

Item *ParentOf(const Items &roots, const Item *element) { return ParentIn(roots, element, nullptr); }
Item *RootOf(const Items &roots, const Item *element) {
  for (Int i = 0; i < roots.count(); i++)
    if (Holds(roots.elm(i), element)) return &roots.elm(i);
  return nullptr;
}
Item *FindById(const Items &roots, const UID &id) { return FindIdIn(roots, id); }

Bool SamePath(const Str &a, const Str &b) { return EqualPath(a, b); }

Bool HasFile(const Item &e, const Str &path) {
  // An item whose path was never set must not match an empty search path.
  if (!path.length()) return false;
  if (e.kind == ITEM_FILE && SamePath(e.path, path)) return true;
  for (Int i = 0; i < e.children.count(); i++)
    if (HasFile(e.children.elm(i), path)) return true;
  return false;
}

// Looks at direct children only, and a file of the same name does not count. The caller learns
// from created whether the folder is new.
Item &FindOrAddFolder(Item &e, const Str &name, Bool &created) {
  for (Int i = 0; i < e.children.count(); i++) {
    Item &c = e.children.elm(i);
    if (c.kind == ITEM_FOLDER && EqualText(c.name.text(), name.text())) {
      created = false;
      return c;
    }
  }
  created = true;
  return e.addChild(ITEM_FOLDER, name);
}

// Blanks around an entry and empty entries are dropped: "a.h | b.h ||" gives "a.h" and "b.h".
Memc<Str> HeaderList(const Item &application) {
  Memc<Str> out;
  Memc<Str> parts = SplitText(application.headers, '|');
  for (Int i = 0; i < parts.count; i++) {
    Str t = TrimLeadingBlanks(parts[i]);
    while (t.length() && t.lastChar() == ' ') t.dropLastChar();
    if (t.length()) out.add(t);
  }
  return out;
}

Bool IsSourceExt(const Str &ext) {
  static CChar8 *const kinds[] = {"kx", "h", "hpp", "cpp", "cs", "c", "cc", "cxx", "inc", "java", "txt", "m", "mm"};
  for (CChar8 *k : kinds)
    if (EqualText(ext, k)) return true;
  return false;
}
Bool IsProjectFileExt(const Str &ext) {
  return IsSourceExt(ext) || EqualText(ext, "lib") || EqualText(ext, "ico") || EqualText(ext, "pak");
}

namespace {
Int KindOrder(const Item &a, const Item &b) {
  // The numeric values of ItemKind are the sort order, so folders (3) come before files (4).
  // Renumbering the enum would reorder the tree.
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  return CompareText(a.name.text(), b.name.text());
}
} // namespace

// An element moves only past strictly greater ones, so equal elements keep their order and an
// already sorted list costs one comparison per element.
void SortItems(Items &items) {
  // Insertion sort through the order list: the elements keep their addresses.
  for (Int i = 1; i < items.count(); i++)
    for (Int k = i; k > 0 && KindOrder(items.elm(k - 1), items.elm(k)) > 0; k--) items.swapOrder(k - 1, k);
  for (Int i = 0; i < items.count(); i++) SortItems(items.elm(i).children);
}

// --- project files ---
namespace {
Int FileKind(const Str &path) {
  Str ext = PathExtension(path);
  if (EqualText(ext, "lib")) return 1;
  if (EqualText(ext, "pak")) return 2;
  if (EqualText(ext, "ico")) return 3;
  return 0;
}
// The display prefix is either empty or ends in a backslash. Under library "Lib", file "a.cpp" in
// folder "Src" is shown as "Lib\Src\a.cpp".
void Collect(const Item &e, const Str &display, Memc<ProjectFile> &out) {
  for (Int i = 0; i < e.children.count(); i++) {
    const Item &c = e.children.elm(i);
    if (c.kind == ITEM_FOLDER) {
      Collect(c, display + c.name + Char('\\'), out);
    } else if (c.kind == ITEM_FILE && c.path.length()) {
      Bool listed = false;
      // The check covers the whole output, not just this root, so a file found twice keeps the
      // display path of its first find.
      for (Int k = 0; k < out.count && !listed; k++) listed = SamePath(out[k].fullPath, c.path);
      if (listed) continue;
      ProjectFile &f = out.New();
      f.kind = FileKind(c.path);
      f.displayPath = display + c.name;
      f.fullPath = c.path;
    }
  }
}
} // namespace

void CollectProjectFiles(const Items &roots, Memc<ProjectFile> &out) {
  out.clear();
  // Searched from the end and stopped at the first hit: if several applications are marked active,
  // the last one is used. It goes before the libraries, so a shared file is listed under the
  // application.
  for (Int i = roots.count() - 1; i >= 0; i--)
    if (roots.elm(i).kind == ITEM_APPLICATION && roots.elm(i).active) {
      Collect(roots.elm(i), Str(), out);
      break;
    }
  for (Int i = 0; i < roots.count(); i++) {
    const Item &r = roots.elm(i);
    if (r.kind == ITEM_LIBRARY && !r.constant) Collect(r, r.name + Char('\\'), out);
  }
}

Str RelativeToFolder(const Str &path, const Str &folder) {
  Str p = PathResolveDots(ReplaceChar(FullPath(path), '\\', '/'));
  Str f = PathResolveDots(ReplaceChar(FullPath(folder), '\\', '/'));
  if (!f.length()) return p;
  // The closing slash keeps a folder from matching a longer sibling name: "C:/proj" must not claim
  // "C:/project/a.cpp". With it, "C:/proj/src/a.cpp" loses the 8 characters of "C:/proj/" and
  // becomes "src/a.cpp".
  if (f.lastChar() != '/') f += Char('/');
  if (p.length() > f.length() && EqualPath(Str().assign(p.text(), f.length()), f))
    return Str(p.text() + f.length());
  return p;
}

namespace {
void AddAttr(XmlElem &e, CChar8 *name, const Str &value) {
  XmlAttr &a = e.attributes.New();
  a.name = name;
  a.value = value;
}
void WriteItem(const Item &it, const Str &folder, XmlElem &e) {
  switch (it.kind) {
    case ITEM_APPLICATION: e.name = "Application"; break;
    case ITEM_LIBRARY: e.name = "Library"; break;
    case ITEM_FOLDER: e.name = "Folder"; break;
    default: e.name = "File"; break;
  }
  // A file stores just its path, under "Name". Its shown name is not written, since ReadChildren
  // takes it from the path again.
  if (it.kind == ITEM_FILE) {
    AddAttr(e, "Name", RelativeToFolder(it.path, folder));
    return;
  }
  AddAttr(e, "Name", it.name);
  if (it.kind == ITEM_APPLICATION) {
    AddAttr(e, "Active", Str(it.active ? "1" : "0"));
    XmlElem &p = e.children.New();
    p.name = "Properties";
    AddAttr(p, "Headers", it.headers);
    AddAttr(p, "Libraries", it.libraries);
  }
  AddAttr(e, "opened", Str(it.opened ? "1" : "0"));
  for (Int i = 0; i < it.children.count(); i++) WriteItem(it.children.elm(i), folder, e.children.New());
}

void ReadChildren(const XmlElem &x, Item &it, const Str &folder) {
  for (Int i = 0; i < x.children.count; i++) {
    const XmlElem &c = x.children[i];
    // Properties belong to the enclosing item and make no child. An absent attribute leaves the
    // field as it was.
    if (EqualText(c.name, "Properties")) {
      if (XmlAttr *a = c.findAttr(u"Headers")) it.headers = a->value;
      if (XmlAttr *a = c.findAttr(u"Libraries")) it.libraries = a->value;
      continue;
    }
    XmlAttr *name = c.findAttr(u"Name");
    // An element without a Name is skipped together with everything below it.
    if (!name) continue;
    if (EqualText(c.name, "Folder")) {
      Item &f = it.children.add();
      f.setKind(ITEM_FOLDER);
      f.name = name->value;
      if (XmlAttr *o = c.findAttr(u"opened")) f.opened = ParseBool(o->value.text());
      ReadChildren(c, f, folder);
    } else if (EqualText(c.name, "File")) {
      // Both separators are read; the tree keeps '/'.
      Str p = ReplaceChar(name->value, '\\', '/');
      // Undoes RelativeToFolder: with the project in "C:/proj", "../lib/a.cpp" becomes
      // "C:/lib/a.cpp".
      if (!IsFullPath(p)) p = PathResolveDots(folder + Char('/') + p);
      Item &f = it.children.add();
      f.setKind(ITEM_FILE);
      f.path = p;
      f.name = PathFileName(p);
    }
  }
}
} // namespace

void ProjectToXml(const Items &roots, const Str &projectPath, XmlTree &out) {
  out.roots.clear();
  const Str folder = PathFolder(projectPath);
  // The constant flag is tested on roots only; WriteItem writes the whole subtree of a root that
  // passes.
  for (Int i = 0; i < roots.count(); i++)
    if (!roots.elm(i).constant) WriteItem(roots.elm(i), folder, out.roots.New());
}

// Existing roots stay, so a caller that wants to replace the project has to clear them first. Ids
// are not in the file, so the items read get new ones.
void ProjectFromXml(const XmlTree &xml, const Str &projectPath, Items &roots) {
  const Str folder = PathFolder(ReplaceChar(projectPath, '\\', '/'));
  for (Int i = 0; i < xml.roots.count; i++) {
    const XmlElem &x = xml.roots[i];
    Bool app = EqualText(x.name, "Application"), lib = EqualText(x.name, "Library");
    if (!app && !lib) continue;
    Item &r = roots.add();
    r.setKind(app ? ITEM_APPLICATION : ITEM_LIBRARY);
    if (XmlAttr *a = x.findAttr(u"Name")) r.name = a->value;
    if (XmlAttr *a = x.findAttr(u"opened")) r.opened = ParseBool(a->value.text());
    if (app)
      if (XmlAttr *a = x.findAttr(u"Active")) r.active = ParseBool(a->value.text());
    ReadChildren(x, r, folder);
  }
}

} // namespace Edit
} // namespace KV
