// World-global objects of the World Editor: things that span areas (lakes, rivers, waypoints) and so
// live outside the area files, one pak per type in the world's "Global" folder.
//
// Threads: the main thread, or the build and sync threads while the main thread waits.
#pragma once
#include "math/Rectangle.h"
#include "misc/DateTime.h"
#include "misc/Memb.h"
#include "misc/Memc.h"
#include "misc/Memv.h"
#include "misc/Uid.h"

namespace KV {

class File;

namespace Edit {

struct GlobalType;

struct ObjGlobal {
  Rectangle rect;   // world x/z bounds
  RectangleI cells; // area cells that rect covers
  UID id;           // new at construction
  DateTime modified;
  GlobalType *type = nullptr; // the type whose container holds this object

  ObjGlobal();
  ObjGlobal(const ObjGlobal &) = delete;
  ObjGlobal &operator=(const ObjGlobal &src); // rect, cells, id, modified, type
  virtual ~ObjGlobal();

  virtual Bool valid() const = 0;
  virtual void changed();       // bounds, modified = now, the editor's worldChanged
  virtual void updateBounds() = 0;
  virtual Bool save(File &f) const; // varuint 1, rect
  virtual Bool load(File &f, const UID &id, const DateTime &modified);

  void snapshot(); // once per editing step, into the type's snapshots
};

// A removal kept so that the deletion reaches other copies of the world.
struct GlobalRemoved {
  UID id;
  DateTime time;
};

struct GlobalType {
  typedef void (*CopyFunc)(ObjGlobal &dest, const ObjGlobal &src);
  Str name;                       // also the pak's file name
  Memv *objects = nullptr;       // the editor's container of this type's objects
  _Memb snapshots;                // copies, made with the type's element size, ctor and dtor
  _Memb redoSnapshots;            // what the last undo replaced, of the same kind
  Memc<GlobalRemoved> removed;
  _Memc *list = nullptr;          // the editor's pointer list of this type's objects (ObjGlobal*)
  CopyFunc copy = nullptr;

  void clearSnapshots();
  void delAll(); // objects, snapshots, removal records, list
  // Each snapshot's content back into the object of its id (an id no longer held is skipped), keeping what
  // it replaces in `into` (of the same kind), the snapshot's modification time kept; false when
  // there was no snapshot.
  Bool swapSnapshots(_Memb &from, _Memb &into);
};

} // namespace Edit
} // namespace KV
