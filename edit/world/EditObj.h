// The World Editor's object record: an ObjectParams with selection, visibility, the area that lists
// it and a UID; its record in the editor area file; per-type editor classes; placement helpers.
//
// Threads: the main thread, or the build thread (reads) while the main thread waits.
#pragma once
#include "game/ObjectParams.h"
#include "mesh/MeshOverlay.h"
#include "misc/Uid.h"

namespace KV {

class File;

namespace Edit {

struct Area;
struct Obj;

// A per-type editor class; a host registers creators in WorldEditor::classTable.
struct ObjClass {
  typedef void (*Create)(ObjClass *&out);
  virtual void setup(Obj &obj) = 0;
  virtual ~ObjClass() = default;
};

// A decal or mesh overlay object; the world build recognises it by type.
struct ObjDecal : ObjClass {
  Decal decal; // material, matrix, colour and the rest of the decal record
  void setup(Obj &) override {}
};

struct Obj {
  ObjectParams params;
  Bool selected = false, visible = true;
  ObjClass *classObj = nullptr; // owned
  Area *area = nullptr;         // the area listing it
  UID id;

  Obj();
  Obj(const Obj &) = delete;
  Obj &operator=(const Obj &) = delete;
  ~Obj();

  void save(File &f) const; // varuint 0, the UID, the parameter body
  Bool load(File &f);
  Bool loadOld(File &f);    // the parameter body only
  void attach(Bool snapshot);
  void detach(Bool snapshot);
  void createClass();
  void updateVisible();
  void changed(Bool refreshWindows);
  void setPos(const Vec &p);
  void setOrient(const Matrix3x3 &m);
  Vec pos() const;
  Matrix matrix() const;
  Bool onGround() const;
  void snapshotArea();
  void alignToTerrain(Int axis);
};

Bool UniformScale(const Matrix3x3 &m);
Int ClosestAxis(const Vec &dir, const Matrix3x3 &m);
Bool ObjectBox(const MeshRef &mesh, const PhysBodyRef &phys, Box &out);

} // namespace Edit
} // namespace KV
