// The engine's ready world classes: Static (a mesh on a static body), Kinematic (the same, moved
// by code), Item (a mesh on a dynamic body that characters pick up, carry and drop), Door (a body
// on a hinge that swings open or shut and blocks paths while it stands still) and ObjLightPoint
// (a point light). Each writes its record after the base record of Game::Obj.
//
// The fields the system calls matrix, scaledMatrix, open and pos are named placement,
// scaledPlacement, wantOpen and position here: the operations of those names are virtual slots.
//
// An Item's holder is released through ReleaseHolderGrab, which the first character installs
// (this file does not know the character's grab); with no character yet it is null.
//
// Threads: the world's driving thread.
#pragma once
#include "game/ObjectParams.h"
#include "game/PathWorld.h"
#include "game/WorldObj.h"
#include "physics/Actor.h"
#include "physics/Joint.h"

namespace KV {
namespace Game {

struct Chr;

// The parts shared by the mesh classes: resources, scale, actor, drawing.
struct MeshObj : Obj {
  Flt scale = 1;
  MeshRef mesh;
  MaterialRef material; // drawn as MaterialOverride; null: the mesh's own
  PhysBodyRef phys;     // without it there is no actor
  Actor actor;

  void relocated() override { actor.setOwner(this); }
  Bool savable() override { return true; }

 protected:
  // Scale and resources of p; the aligned placement with unit axes.
  Matrix takeParams(ObjectParams &p);
  // When the mesh's box under m passes the view: submitted under the material.
  void drawMesh(const Matrix &m, const Vec &vel, const Vec &angVel, Bool earlyZ) const;
  void drawMeshShadow(const Matrix &m) const;
  void saveNames(File &f) const;
  Bool loadNames(File &f); // a missing named resource ends the program
  Matrix scaled(const Matrix &m) const;
};

struct Static : MeshObj {
  Matrix placement, scaledPlacement; // unit axes; axes × scale

  Static();
  void create(ObjectParams &params) override;
  void setPos(const Vec &pos) override;
  Vec pos() override { return placement.pos; }
  void setMatrix(const Matrix &m) override;
  Matrix matrix() override { return placement; }
  Bool update() override { return true; }
  UInt drawMain() override;
  void drawShadowMap() override;
  void save(File &f) override;
  Bool load(File &f) override;
  virtual Matrix scaledMatrix() { return scaledPlacement; }

 protected:
  Bool kinematic = false; // the actor's kind, fixed by the class
  void makeActor(const Matrix &m);
};

struct Kinematic : Static {
  Kinematic() { kinematic = true; }
  virtual void moveTo(const Matrix &m);
  virtual void moveToPos(const Vec &pos);
};

struct Item : MeshObj {
  Chr *holder = nullptr; // the character whose grab holds it
  Vec drawVelocity = Vec(0, 0, 0), drawAngularVelocity = Vec(0, 0, 0);

  // The character's grab release (see above).
  static void (*ReleaseHolderGrab)(Chr &holder);

  ~Item() override;
  void create(ObjectParams &params) override;
  void setPos(const Vec &pos) override { actor.setPosition(pos); }
  Vec pos() override { return actor.getPosition(); }
  void setMatrix(const Matrix &m) override { actor.setPose(m); }
  Matrix matrix() override { return actor.pose(); }
  void pickedUp() override;
  void dropped() override;
  Bool update() override;
  UInt drawMain() override;
  void drawShadowMap() override;
  void freeze() override { actor.setKinematic(true); }
  void unfreeze() override;
  void save(File &f) override;
  Bool load(File &f) override;
  virtual Matrix scaledMatrix() { return scaled(actor.pose()); }
  void setDrawVelocity(const Vec &vel, const Vec &angVel) {
    drawVelocity = vel;
    drawAngularVelocity = angVel;
  }
};

enum DoorState : Byte { DOOR_CLOSED = 0, DOOR_OPEN = 1, DOOR_MOVING = 2 };

struct Door : MeshObj {
  Joint joint; // the hinge
  PathObstacle obstacle;
  Bool wantOpen = false;
  Byte state = DOOR_CLOSED;
  Flt lastAngle = PI;  // the angle the last update saw
  Flt hingeOffset = 0; // from the origin to the hinge along x
  Matrix hingeMatrix;  // the closed placement, unit axes, its position on the hinge

  Door();
  ~Door() override;
  void create(ObjectParams &params) override;
  void setPos(const Vec &) override {}
  Vec pos() override { return actor.getPosition(); }
  void setMatrix(const Matrix &) override {}
  Matrix matrix() override { return actor.pose(); }
  Bool update() override;
  UInt drawMain() override;
  void drawShadowMap() override;
  void freeze() override { actor.setKinematic(true); }
  void unfreeze() override;
  void save(File &f) override;
  Bool load(File &f) override;
  virtual void open();
  virtual void close();
  virtual void toggle();
  Bool updateObstacle();
};

struct ObjLightPoint : Obj {
  Bool castShadows = true;
  Flt range = 0, volumetric = 0;
  Vec position = Vec(0, 0, 0), color = Vec(1, 1, 1);

  void create(ObjectParams &params) override;
  Bool savable() override { return true; }
  void setPos(const Vec &p) override { position = p; }
  Vec pos() override { return position; }
  void setMatrix(const Matrix &m) override { position = m.pos; }
  Matrix matrix() override;
  Bool update() override { return true; }
  UInt drawMain() override;
  void save(File &f) override;
  Bool load(File &f) override;
  virtual void drawAt(const Matrix &m); // a light carried: its position under m
};

} // namespace Game
} // namespace KV
