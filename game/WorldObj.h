// The base of every object that lives in a game world: what the world calls on its objects, the
// object's place in an area and the world's containers, its base record, and the item protocol
// that moves an object between the world's container of its class and a holder's own container.
//
// Objects live in stable-element containers (Memv), one per class, and must be movable by a plain
// byte exchange: nothing outside may point into an object except what `relocated` re-points (actor
// and ragdoll owners) and the area lists, which the base keeps. So a world class has no virtual
// base, holds nothing that points into itself, and has Game::Obj at its start (its first,
// non-virtual base): a container's element address is the object's address.
//
// Threads: the world's driving thread only.
#pragma once
#include "math/Matrix.h"
#include "misc/Memv.h"
#include "misc/Uid.h"

namespace KV {

class File;
struct ObjectParams;

namespace Game {

struct Area;

// Pass bits that drawMain returns: the object joins that pass's list.
enum ObjDrawPass : UInt {
  OBJ_PASS_SOLID_EXTRA = 0x4,
  OBJ_PASS_AMBIENT = 0x10,
  OBJ_PASS_OVERLAY = 0x20,
  OBJ_PASS_SET_COLOR = 0x40,
  OBJ_PASS_BEHIND = 0x80,
  OBJ_PASS_BLEND = 0x200,
  OBJ_PASS_PALETTE0 = 0x4000,
  OBJ_PASS_PALETTE1 = 0x8000,
};

struct Obj {
  Bool constant = false; // from an area's constant list: never written back into its stored state
  Byte updateStamp;      // the world's stamp at the last update
  Int typeIndex = -1;    // row of the world's type table, -1 until looked up
  UID id;
  Area *area = nullptr; // the area whose list holds the object; null while held or not placed

  Obj();
  Obj(const Obj &) = delete;
  Obj &operator=(const Obj &) = delete;
  virtual ~Obj();

  virtual void create(ObjectParams &params) = 0;
  virtual Bool savable() { return true; }
  virtual Obj *dependsOn() { return nullptr; } // updated before this one in the same frame
  virtual void setPos(const Vec &pos) = 0;
  virtual Vec pos() = 0;
  virtual void setMatrix(const Matrix &matrix) = 0;
  virtual Matrix matrix() = 0;
  virtual Memv *items() { return nullptr; } // the container of what this object holds
  virtual void onItemRemoved() {}
  virtual void onItemRemoving(Obj &) {}
  virtual void onItemAdded(Obj &) {}
  virtual void pickUp(Obj &item);
  virtual Obj *drop(Obj &item, const Matrix *matrix); // the item in the world, or null
  virtual void takeFrom(Obj &item, Obj &from);
  virtual void giveTo(Obj &item, Obj &to);
  virtual void relocated() {} // the bytes now live at another address
  virtual void pickedUp() {}
  virtual void dropped() {}
  virtual void resolveReferences() {}
  virtual Bool update() = 0; // false: the world removes and destroys the object
  virtual UInt drawMain() = 0;
  virtual void drawShadowMap() {}
  virtual void drawOverlayPass() {}
  virtual void drawBlend() {}
  virtual void drawPalettePass0() {}
  virtual void drawPalettePass1() {}
  virtual void drawSolidExtra() {}
  virtual void drawAmbientPass() {}
  virtual void drawSetColorPass() {}
  virtual void drawBehindPass() {}
  virtual void freeze() {}
  virtual void unfreeze();
  virtual void save(File &f);
  virtual Bool load(File &f);

  Int type(); // obj_type row of the class, -1 when not registered
  Memv *container();
  // Into the area under the object (through the world's placement); false: the caller deletes it.
  Bool updateArea();
  void leaveArea();
  void setArea(Area &area);

  static void SaveItems(Memv &items, File &f);
  static Bool LoadItems(Memv &items, File &f); // false at the first failure; the items read stay
};

// Bytes of an object in a container's slot.
inline UInt ObjBytes(const Memv &container) { return container.slots.elmSize - UInt(MEMV_HEADER_BYTES); }

} // namespace Game
} // namespace KV
