// Projects of the code editor: the element tree (`Item`), the functions over it, the collected
// project files, and the project file (".kxproj", XML) read and written.
// Sections: elements, tree functions, project files.
//
// The code editor runs on the main thread only; nothing here takes a lock.
#pragma once
#include "graphics/Image.h"
#include "math/Color.h"
#include "misc/Memc.h"
#include "misc/Memv.h"
#include "misc/Str.h"
#include "misc/Uid.h"
#include "misc/Xml.h"

namespace KV {
namespace Edit {

// --- elements ---
// A Memv of a type that holds one of itself (a tree node's children): its layout is set when the
// owner is constructed, where the type is complete.
template <typename T> struct MemvTree : Memv {
  explicit MemvTree(Int blockElms);
  T &elm(Int i) const { return *static_cast<T *>(Memv::elm(i)); }
  T &add() { return *static_cast<T *>(Memv::add()); }
  T &insertAt(Int i) { return *static_cast<T *>(Memv::insertAt(i)); }
  Int indexOf(const T *e) const { return Memv::indexOf(e); }
};
template <typename T> MemvTree<T>::MemvTree(Int blockElms) {
  init(UInt(sizeof(T)), blockElms, ElmCtorOf<T>(), ElmDtorOf<T>());
}

enum ItemKind : Int { ITEM_LIBRARY = 1, ITEM_APPLICATION = 2, ITEM_FOLDER = 3, ITEM_FILE = 4 };

struct Item {
  Bool constant = false; // from the data file: never saved, takes no files
  Bool opened = false;
  Bool active = false;   // the active application
  Int kind = ITEM_FILE;
  Str path;              // files only, '/' separated
  Str name;
  Flt indent = 0;
  ImageRef icon;         // the image of its kind; none while there is no display to draw it
  Color color = Color(0, 0, 0, 255);
  UID id;
  MemvTree<Item> children{32};
  Str headers, libraries; // application properties

  Item();
  Item(const Item &) = delete;
  Item &operator=(const Item &) = delete;

  Item &setKind(Int k);
  Item &addChild(Int kind, const Str &name);
  Item &copyFrom(const Item &o); // the fields and the subtree; new ids
};
typedef MemvTree<Item> Items;

// The image name of a kind, and that image from the store. Without a display nothing is loaded:
// the store would try the file again for every element.
CChar8 *ItemIconName(Int kind);
ImageRef ItemIcon(const Str &name);

// --- tree functions ---
Item *ParentOf(const Items &roots, const Item *element);
Item *RootOf(const Items &roots, const Item *element);
Item *FindById(const Items &roots, const UID &id);
Bool HasFile(const Item &element, const Str &path);
Item &FindOrAddFolder(Item &element, const Str &name, Bool &created);
Memc<Str> HeaderList(const Item &application);
// The source kinds, then the project file kinds ("lib", "ico", "pak" too).
Bool IsSourceExt(const Str &ext);
Bool IsProjectFileExt(const Str &ext);
// Paths compare without case, '/' and '\' alike.
Bool SamePath(const Str &a, const Str &b);
// Children sorted by kind and then by name (without case), all the way down.
void SortItems(Items &items);

// --- project files ---
struct ProjectFile {
  Int kind = 0; // 0 source, 1 "lib", 2 "pak", 3 "ico"
  Str displayPath, fullPath;
};
// The files of the active application, then of every non-constant library, without duplicates.
void CollectProjectFiles(const Items &roots, Memc<ProjectFile> &out);

// The project file's tree of the non-constant roots, File names relative to folder when inside it.
void ProjectToXml(const Items &roots, const Str &projectPath, XmlTree &out);
// New roots for the Application and Library elements of the tree (appended to roots).
void ProjectFromXml(const XmlTree &xml, const Str &projectPath, Items &roots);
// The path relative to folder when it lies inside it ("." and ".." resolved), else the full path.
Str RelativeToFolder(const Str &path, const Str &folder);

} // namespace Edit
} // namespace KV
