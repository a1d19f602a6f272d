// World-global objects and their per-type registry and paks.
#include "edit/world/ObjGlobal.h"
#include "edit/world/WorldEditor.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "misc/Pak.h"
#include "misc/PakCreate.h"

#include <cmath>

namespace KV {
namespace Edit {

namespace {

// Whether the Memv holds elm, without reading before an address that is not one of its slots.
Bool MemvHolds(const Memv &m, CPtr elm) {
  // An element lies MEMV_HEADER_BYTES behind the start of its slot. The slot test must stay first,
  // because the second lookup runs only for an address that passed it.
  const Byte *slot = static_cast<const Byte *>(elm) - MEMV_HEADER_BYTES;
  return m.slots.indexOf(slot) >= 0 && m.indexOf(elm) >= 0;
}

Bool FiniteRect(const Rectangle &r) {
  return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) && std::isfinite(r.max.y);
}

} // namespace

ObjGlobal::ObjGlobal() : rect(0, 0, 0, 0), cells(0, 0, 0, 0) {
  id.generate();
  modified.setUtcNow();
  MemvOf<GlobalType> &types = WorldEditorObj.globalTypes;
  // The type is found by address: the object asks which registered container holds the memory it
  // is being built in. An object built elsewhere, such as a snapshot or a local, keeps a null type
  // until operator= copies one.
  for (Int i = types.count() - 1; i >= 0; i--) {
    GlobalType &t = types.elm(i);
    if (t.objects && MemvHolds(*t.objects, this)) {
      type = &t;
      break;
    }
  }
}

ObjGlobal::~ObjGlobal() {
  if (type && type->list) {
    _Memc &list = *type->list;
    // The search compares addresses, not ids. A snapshot carries the same type and id as its
    // original, so matching by id would drop the original's pointer when the snapshot is
    // destroyed.
    for (Int i = 0; i < list.count; i++)
      if (*static_cast<ObjGlobal **>(list[i]) == this) {
        list.removeAt(i, false);
        break;
      }
  }
}

ObjGlobal &ObjGlobal::operator=(const ObjGlobal &src) {
  rect = src.rect;
  cells = src.cells;
  id = src.id;
  modified = src.modified;
  type = src.type;
  return *this;
}

void ObjGlobal::changed() {
  updateBounds();
  modified.setUtcNow();
  WorldEditorObj.worldChanged = true;
}

Bool ObjGlobal::save(File &f) const {
  f.putVarUInt(1);
  f.put(rect.min.x).put(rect.min.y).put(rect.max.x).put(rect.max.y);
  return true;
}

Bool ObjGlobal::load(File &f, const UID &newId, const DateTime &newModified) {
  UInt version;
  if (!f.getVarUInt(version)) return false;
  if (version == 1) {
    Rectangle r;
    // Read into a local and checked for NaN and infinity first, so a bad file leaves rect and
    // cells unchanged.
    if (!f.get(&r.min.x, 4) || !f.get(&r.min.y, 4) || !f.get(&r.max.x, 4) || !f.get(&r.max.y, 4) || !FiniteRect(r))
      return false;
    rect = r;
    cells = WorldEditorObj.areaRect(rect);
  } else if (version == 0) {
    Int c[4];
    if (!f.get(c, Int(sizeof(c)))) return false;
    cells = RectangleI(c[0], c[1], c[2], c[3]);
    Flt s = WorldEditorObj.areaSize();
    // Made from whole cells, with a quarter area left free at the outer edges: cell 3 alone, with
    // areas of 100, gives 325 to 375.
    rect = Rectangle(Flt(c[0]) * s + 0.25f * s, Flt(c[1]) * s + 0.25f * s, Flt(c[2]) * s + 0.75f * s,
                     Flt(c[3]) * s + 0.75f * s);
  } else
    return false;
  modified = newModified;
  id = newId;
  return true;
}

void ObjGlobal::snapshot() {
  if (!type || !type->copy) return;
  _Memb &s = type->snapshots;
  if (!s.elmSize) return;
  // The first copy of an id stays, as it holds the content from before the step's first change.
  // This needs snapshot() to be called before the object is altered.
  for (Int i = 0; i < s.count; i++)
    if (!std::memcmp(static_cast<ObjGlobal *>(s[i])->id.b, id.b, 16)) return;
  ObjGlobal *copy = static_cast<ObjGlobal *>(s.New());
  type->copy(*copy, *this);
}

void GlobalType::clearSnapshots() { snapshots.clear(); }

Bool GlobalType::swapSnapshots(_Memb &from, _Memb &into) {
  if (!from.count || !copy || !objects) return false;
  // From the last: a step that holds one object twice gets the earliest content back.
  for (Int i = from.count - 1; i >= 0; i--) {
    ObjGlobal &s = *static_cast<ObjGlobal *>(from[i]);
    for (Int k = 0; k < objects->count(); k++) {
      ObjGlobal &o = *static_cast<ObjGlobal *>(objects->elm(k));
      if (std::memcmp(o.id.b, s.id.b, 16)) continue;
      // The present content goes into the other store before it is overwritten, which lets the
      // same method serve undo and redo with the two stores exchanged.
      copy(*static_cast<ObjGlobal *>(into.New()), o);
      const DateTime time = s.modified;
      copy(o, s);
      o.changed(); // bounds, derived data, the world's changed mark
      // changed() has just stamped the current time, so the snapshot's own time is put back after
      // it.
      o.modified = time;
      break;
    }
  }
  from.clear();
  return true;
}

void GlobalType::delAll() {
  // Objects go while the list still exists, because their destructors search it for their own
  // pointers.
  if (objects) objects->clear();
  snapshots.clear();
  redoSnapshots.clear();
  removed.del();
  if (list) list->clear();
}

GlobalType &WorldEditor::registerGlobalType(const Str &name, Memv &objs, _Memc &list, GlobalType::CopyFunc copy) {
  GlobalType &t = globalTypes.add();
  t.name = name;
  // The container and list are held by address, so both must outlive the registered type.
  t.objects = &objs;
  t.list = &list;
  t.copy = copy;
  // Snapshots hold copies of the container's own element type.
  t.snapshots.~_Memb();
  // Built again in place with the container's element size, less the slot header, and its ctor and
  // dtor. New() then makes a full object of the derived type, which the copy function's casts rely
  // on.
  _Memb::construct(&t.snapshots, objs.slots.elmSize - MEMV_HEADER_BYTES, 32, objs.ctor, objs.dtor);
  t.redoSnapshots.~_Memb();
  _Memb::construct(&t.redoSnapshots, objs.slots.elmSize - MEMV_HEADER_BYTES, 32, objs.ctor, objs.dtor);
  return t;
}

Bool WorldEditor::loadGlobals(GlobalType &type, const Str &folder) {
  if (!folder.length() || !type.objects) return false;
  Pak pak;
  if (!pak.load(folder + u"/Global/" + type.name + u".pak")) return false;
  // What this call adds, taken back when an entry fails, so that a retry from another folder
  // does not find them twice.
  Memc<ObjGlobal *> added;
  Int removedBefore = type.removed.count;
  Bool ok = true;
  for (Int i = 0; i < pak.entryCount() && ok; i++) {
    const PakEntry &e = pak.entry(i);
    if (e.folder() || e.parent != -1) continue;
    Str name(e.name);
    UID uid;
    // An entry counts as an object only when its name is a UID in 32 characters; others are passed
    // over without failing the load.
    if (name.length() != 32 || !uid.fromText(name)) continue;
    // An entry marked removed, or one without data, becomes a removal record, so saveGlobals() can
    // write the deletion out again.
    if (e.removed() || e.size <= 0) {
      GlobalRemoved &r = type.removed.New();
      r.id = uid;
      r.time = e.modifyTime;
      continue;
    }
    File f;
    if (!f.readPak(pak.fileEntry(e))) {
      ok = false;
      break;
    }
    ObjGlobal *obj = static_cast<ObjGlobal *>(type.objects->add());
    added.add(obj);
    if (type.list) type.list->add(obj);
    if (!obj->load(f, uid, e.modifyTime)) ok = false;
  }
  if (!ok) {
    // Taken back from the last to the first. The destructor of each object also removes its
    // pointer from the list, so the list needs no step of its own.
    for (Int i = added.count - 1; i >= 0; i--) type.objects->removeElm(added[i]);
    type.removed.resize(removedBefore);
  }
  return ok;
}

void WorldEditor::saveGlobals(GlobalType &type, const Str &folder) {
  if (!folder.length() || !type.objects) return;
  Memb<PakNode> nodes(32);
  // The nodes point at these files, so they must live until PakCreate() is done.
  Memb<File> datas(32);
  for (Int i = 0; i < type.objects->count(); i++) {
    const ObjGlobal &o = *static_cast<const ObjGlobal *>(type.objects->elm(i));
    File &data = datas.New();
    data.writeMemory(65536);
    o.save(data);
    // Writing left the position at the end; the data has to be read from its start.
    data.pos(0);
    PakNode &n = nodes.New();
    n.name = o.id.asText();
    n.data = &data;
    n.modifyTime = o.modified;
  }
  for (Int i = 0; i < type.removed.count; i++) {
    PakNode &n = nodes.New();
    // A node without data that carries the id and the time of the removal; loadGlobals() turns it
    // back into a record.
    n.exists = false;
    n.name = type.removed[i].id.asText();
    n.modifyTime = type.removed[i].time;
  }
  Pak pak;
  FolderCreate(folder + u"/Global");
  PakCreate(pak, nodes, folder + u"/Global/" + type.name + u".pak", 0, nullptr, 0);
}

} // namespace Edit
} // namespace KV
