// The code editor's project: loading, saving, refresh, the list and its rows, rename, drops.
#include "edit/code/CodeEditor.h"

#include "gui/Gui.h"
#include "misc/FileSystem.h"
#include "misc/System.h"
#include "misc/Text.h"

#include <cstring>

namespace KV {
namespace Edit {

// Parses the XML before anything is touched, so a file that fails to load leaves the open project
// as it is. An empty path skips the load and ends after newProject, which gives an unnamed project
// holding the constant items only.
void CodeEditor::loadProject(const Str &path) {
  XmlTree xml;
  if (path.length() && !xml.load(path)) {
    CodeMessage(u"Error", Str("Error loading \"") + path + "\" project.");
    return;
  }
  // Has to come before ProjectFromXml: it removes the old project's items, which would otherwise
  // stay in the same list as the loaded ones.
  newProject(path);
  if (!path.length()) return;
  ProjectFromXml(xml, path, items);
  refresh(true);
  saveListState();
  rebuildList();
}

void CodeEditor::newProject(const Str &path) {
  projectPath = path;
  // Walks from the end because a removal shifts the items after it. Constant items survive every
  // change of project.
  for (Int i = items.count() - 1; i >= 0; i--)
    if (!items.elm(i).constant) items.removeAt(i, true);
  refresh(true);
  saveListState();
  rebuildList();
  updateTitle();
}

Bool CodeEditor::saveProject(const Str &path) {
  XmlTree xml;
  ProjectToXml(items, path, xml);
  // Written beside the file and moved over it whole: a failed save leaves the old project.
  const Str temp = path + ".part";
  // projectPath is taken over only after this succeeds, so a failed "save as" leaves the editor
  // tied to the old file name.
  if (!FileReplaceWritten(temp, path, xml.save(temp, false, TEXT_UTF16))) {
    CodeMessage(u"Error", Str("Error saving to \"") + path + "\" project.");
    return false;
  }
  projectPath = path;
  updateTitle();
  return true;
}

void CodeEditor::saveProjectIfNamed() {
  if (projectPath.length()) saveProject(projectPath);
}

// Looks at top-level items only and gives null when no application is active. After
// ensureOneActive at most one matches, so the direction of the walk makes no difference then.
Item *CodeEditor::activeApplication() const {
  for (Int i = items.count() - 1; i >= 0; i--)
    if (items.elm(i).kind == ITEM_APPLICATION && items.elm(i).active) return &items.elm(i);
  return nullptr;
}

// Keeps the first active application and clears the later ones; with none active the first
// application becomes it. Flags 0,1,1 become 0,1,0, and 0,0 become 1,0. Without any application
// nothing is active.
void CodeEditor::ensureOneActive() {
  Item *first = nullptr;
  Bool any = false;
  for (Int i = 0; i < items.count(); i++) {
    Item &r = items.elm(i);
    if (r.kind != ITEM_APPLICATION) continue;
    if (!first) first = &r;
    if (r.active) {
      if (any) r.active = false;
      any = true;
    }
  }
  if (!any && first) first->active = true;
}

void CodeEditor::activateApplication(Item &element) {
  if (!element.active) {
    for (Int i = 0; i < items.count(); i++) items.elm(i).active = false;
    element.active = true;
    // A full parse is forced although the set of files is the same, because the header list handed
    // to ParseAll comes from the active application.
    refresh(true);
  }
  // Runs for an application that is already active too: rebuildList creates the check boxes again
  // from the active flags, so the boxes shown agree with the items.
  saveListState();
  rebuildList();
}

// Marks and sweeps the sources: remembers each parse flag, sets it again from the project's files,
// parses when the set differs or reparse asks for it, then drops the sources nothing needs.
void CodeEditor::refresh(Bool reparse) {
  ensureOneActive();
  for (Int i = 0; i < sources.sources.count; i++) {
    Source &s = *sources.sources[i];
    // flag2 holds the previous parse flag until the comparison below; nothing in between may use
    // it for something else.
    s.flag2 = s.parse;
    s.parse = false;
  }
  Memc<ProjectFile> files;
  CollectProjectFiles(items, files);
  for (Int i = 0; i < files.count; i++)
    if (files[i].kind == 0)
      if (Source *s = findOrLoadSource(files[i].fullPath)) s->parse = true;
  Bool changed = reparse;
  for (Int i = 0; i < sources.sources.count && !changed; i++) changed = sources.sources[i]->parse != sources.sources[i]->flag2;
  if (changed) {
    Memc<Str> headers;
    if (Item *app = activeApplication()) headers = HeaderList(*app);
    ParseAll(sources, true, headers);
  }
  // A source stays while it is opened, parsed as part of the project, a header or the active one.
  // The walk goes backwards so that a removal does not disturb the entries still to be visited.
  for (Int i = sources.sources.count - 1; i >= 0; i--) {
    Source *s = sources.sources[i];
    if (!s->opened && !s->parse && !s->header && s != active) removeSource(s);
  }
}

// Remembers cursor and selection by item id, since sorting and new items change the row numbers.
// Pair each call with rebuildList, which restores and clears them: selItems is appended to here,
// so two saves in a row would hold the ids twice.
void CodeEditor::saveListState() {
  cursorItem = UID();
  if (Item *c = itemList(itemList.cursor)) cursorItem = c->id;
  for (Int i = 0; i < itemList.selection.count; i++)
    if (const Item *s = static_cast<const Item *>(itemList.elementAt(itemList.selection[i]))) selItems.add(s->id);
}

namespace {
// Writes one visibility byte per item, hidden ones included, with parents before their children.
// Children show when their parent shows and is opened or holds the active file, so a closed folder
// still reveals the file being edited.
void Flatten(Items &list, Int depth, Bool visible, const Str &activePath, Flt step, Memc<Byte> &out) {
  for (Int i = 0; i < list.count(); i++) {
    Item &e = list.elm(i);
    e.indent = depth * step;
    out.add(visible);
    Flatten(e.children, depth + 1, visible && (e.opened || HasFile(e, activePath)), activePath, step, out);
  }
}
Bool ZeroId(const UID &id) { return !(id.i[0] | id.i[1] | id.i[2] | id.i[3]); }
} // namespace

void CodeEditor::rebuildList() {
  // Sorting must precede Flatten, because the visibility bytes are matched to the items by
  // position alone.
  SortItems(items);
  itemVisible.clear();
  Flatten(items, 0, true, active ? active->path : Str(), 0.6f * codeStyle.size.y, itemVisible);
  itemList.setTree(items, Int(offsetof(Item, children)), static_cast<const Byte *>(itemVisible.data));
  // Ids whose items are gone are passed over. The cursor is an index among the visible rows while
  // the selection holds indexes over all rows, the same split as in saveListState.
  if (!ZeroId(cursorItem))
    if (Item *c = FindById(items, cursorItem)) itemList.cursor = itemList.visibleIndexOf(c);
  cursorItem = UID();
  itemList.selection.clear();
  for (Int i = 0; i < selItems.count; i++)
    if (Item *s = FindById(items, selItems[i])) itemList.selection.add(itemList.indexOf(s));
  selItems.clear();
  // One check box per application when there is more than one.
  appChecks.clear();
  Int apps = 0;
  for (Int i = 0; i < items.count(); i++) apps += items.elm(i).kind == ITEM_APPLICATION;
  if (apps > 1 && built)
    for (Int i = 0; i < items.count(); i++) {
      Item &r = items.elm(i);
      if (r.kind != ITEM_APPLICATION) continue;
      CheckBox &c = appChecks.add();
      c.create(r.active);
      // The box holds the address of its item, so the boxes have to be made again whenever the
      // items may have moved.
      c.setCallback([](Ptr user) { CodeEditorObj.activateApplication(*static_cast<Item *>(user)); }, &r);
      const Int row = itemList.visibleIndexOf(&r);
      const Flt h = itemList.elementHeight > 0 ? itemList.elementHeight : codeStyle.size.y, side = 0.8f * h;
      // Rows run downwards as negative y. With h = 20 and row 3, the row covers -60 to -80 and the
      // box, 16 high, covers -62 to -78, which centres it.
      const Flt right = itemRegion.rect.width() - itemRegion.barWidth, top = -row * h - 0.1f * h;
      c.setRect(Rectangle(right - side, top - side, right, top));
      itemRegion.add(c);
    }
  colorRows();
}

namespace {
void ColorAll(Items &list) {
  for (Int i = 0; i < list.count(); i++) {
    list.elm(i).color = Color(0, 0, 0, 255);
    ColorAll(list.elm(i).children);
  }
}
Item *FindFile(Items &list, const Str &path) {
  for (Int i = 0; i < list.count(); i++) {
    Item &e = list.elm(i);
    if (e.kind == ITEM_FILE && SamePath(e.path, path)) return &e;
    if (Item *f = FindFile(e.children, path)) return f;
  }
  return nullptr;
}
Item *VisibleOrParent(Items &roots, _List &list, Item *e) {
  while (e && list.visibleIndexOf(e) < 0) e = ParentOf(roots, e);
  return e;
}
} // namespace

// Marks the active file red and the highlighted one green. Only the green part is set for the
// second, so one row that is both becomes (220, 220, 0). A file in a closed folder colours its
// nearest visible parent.
void CodeEditor::colorRows() {
  ColorAll(items);
  if (active && active->path.length())
    if (Item *e = VisibleOrParent(items, itemList, FindFile(items, active->path))) e->color = Color(220, 0, 0, 255);
  if (highlightPath.length())
    if (Item *e = VisibleOrParent(items, itemList, FindFile(items, highlightPath))) e->color.g = 220;
}

// Renames on disk first and changes the source and the item only after that worked, so an error
// leaves all three with the old name. Items without a path, such as folders, change their name
// alone.
void CodeEditor::renameSelected(const Str &text) {
  Str name = FileNameSafe(PathFileName(text));
  if (!name.length() || renameItems.count != 1) return;
  Item *e = FindById(items, renameItems[0]);
  if (!e || e->constant || EqualText(name.text(), e->name.text(), true)) return;
  if (e->kind == ITEM_FILE && e->path.length()) {
    const Str oldPath = e->path;
    const Str newPath = PathFolder(oldPath) + Char('/') + name;
    // A new name that SamePath treats as the old path skips the existence test, since the file
    // found there would be the renamed one itself.
    if (!SamePath(newPath, oldPath) && PathExists(newPath)) {
      CodeMessage(u"Error", Str("Can't rename to:\n\"") + newPath + "\"\nFile already exists!");
      return;
    }
    // The rename never replaces a file: one made in between fails it.
    if (!FileRenameNew(oldPath, newPath)) {
      CodeMessage(u"Error", Str("Can't rename from:\n\"") + oldPath + "\"\nto:\n\"" + newPath + "\"");
      return;
    }
    if (Source *s = findSource(newPath))
      if (!SamePath(newPath, oldPath)) removeSource(s);
    // The loaded source moves to the new path, so that refresh finds it there rather than loading
    // the file a second time.
    if (Source *s = findSource(oldPath)) {
      s->path = newPath;
      s->name = name;
    }
    e->path = newPath;
  }
  e->name = name;
  refresh(false);
  saveListState();
  rebuildList();
  saveProjectIfNamed();
  updateTitle();
}

namespace {
Bool FolderExists(const Str &path) {
  FileInfo info;
  return info.get(path) && info.type == FINFO_FOLDER;
}
Str RealPath(const Str &path) {
  FileInfo info;
  return PathResolveDots(ReplaceChar(FullPath(path), '\\', '/'));
}
// Adds a folder's entries; folders on the way (by their resolved paths) are not entered again,
// so a link that leads back into the tree ends there.
void AddFolder(Item &root, Item &target, const Str &path, Memc<Str> &visited) {
  Bool created;
  Item &folder = FindOrAddFolder(target, PathFileName(path), created);
  for (FileSearch fs(path); fs.next();) {
    Str child = fs.pathName();
    if (fs.type() == FINFO_FOLDER) {
      if (fs.link()) {
        // A link is followed only when it leads outside every folder being added.
        Str real = RealPath(child);
        Bool inside = false;
        // The test is made for links only; ordinary folders are entered without it. A link to any
        // folder already visited, or to something below one, is skipped.
        for (Int i = 0; i < visited.count && !inside; i++) inside = PathStartsWith(real.text(), visited[i].text());
        if (inside) continue;
      }
      visited.add(RealPath(child));
      AddFolder(root, folder, child, visited);
    } else if (IsProjectFileExt(PathExtension(child)) && !HasFile(root, child)) {
      Item &f = folder.addChild(ITEM_FILE, PathFileName(child));
      f.path = ReplaceChar(child, '\\', '/');
    }
  }
  // Drops the folder only if this call created it and nothing went in. As the recursion finishes
  // inner folders first, a whole chain of new empty folders disappears, while an empty folder that
  // stood in the project before is kept.
  if (created && !folder.children.count()) target.children.removeAt(target.children.indexOf(&folder), true);
}
} // namespace

void CodeEditor::addPath(Item &root, Item &target, const Str &path) {
  target.opened = true;
  if (FolderExists(path)) {
    Memc<Str> visited;
    visited.add(RealPath(path));
    AddFolder(root, target, path, visited);
  } else if (IsProjectFileExt(PathExtension(path)) && !HasFile(root, path)) {
    Item &f = target.addChild(ITEM_FILE, PathFileName(path));
    f.path = ReplaceChar(path, '\\', '/');
  }
}

// Returns true when the drop was dealt with, which includes the cases that ended in an error
// message; false leaves the path to the caller. Project files are tested first, so they load
// wherever they are dropped.
Bool CodeEditor::drop(const Str &path) {
  if (EqualText(PathExtension(path), "kxproj") && PathExists(path) && !FolderExists(path)) {
    loadProject(path);
    return true;
  }
  if (!dropInsideProject) {
    if (IsSourceExt(PathExtension(path)) && PathExists(path)) {
      openSource(path, false, false);
      return true;
    }
    return false;
  }
  if (!IsProjectFileExt(PathExtension(path)) && !FolderExists(path)) return false;
  Item *target = dropTarget;
  if (!target) {
    if (!items.count()) return true;
    target = &items.elm(items.count() - 1);
  }
  if (target->constant) {
    CodeMessage(u"Error", u"Can't add file to constant element.");
    return true;
  }
  // A drop on a file goes to the item that holds the file; the kind test after it then judges that
  // parent, which may be null.
  if (target->kind == ITEM_FILE) target = ParentOf(items, target);
  if (!target || target->kind < ITEM_LIBRARY || target->kind > ITEM_FOLDER) {
    CodeMessage(u"Error", u"Can't add file to this type of element.");
    return true;
  }
  // Reads cursor and selection while the rows still match the items; addPath changes the tree
  // below them.
  saveListState();
  Item *root = RootOf(items, target);
  // The host hands each path of a drop over by itself (the frame's DropOnEditor per file).
  addPath(*root, *target, path);
  refresh(false);
  rebuildList();
  saveProjectIfNamed();
  return true;
}

} // namespace Edit
} // namespace KV
