// The rideable horse: its own skinned mesh, skeleton, capsule controller and ragdoll, and a
// reference to its rider. While ridden it reads the player's keys and mouse itself and carries
// the rider, who keeps to its saddle (Chr::alignToSaddle). The touch zones steer it too: the virtual
// stick as W/A/S/D, the look zone turns it.
//
// Threads: the world's driving thread.
#pragma once
#include "Source/Objects.h"
#include "game/WorldObj.h"
#include "mesh/AnimatedSkeleton.h"
#include "mesh/Mesh.h"
#include "physics/Controller.h"
#include "physics/Ragdoll.h"

struct Horse : KV::Game::Obj {
  KV::MeshRef mesh;
  KV::SkelInstance skel;
  KV::Controller ctrl;
  KV::Ragdoll ragdoll;
  ObjRef rider;
  KV::Flt facing = 0, bodyTurn = 0, runBlend = 0, turnSpeed = 0, side = 0, forward = 0;

  ~Horse() override;
  void create(KV::ObjectParams &params) override;
  void setPos(const KV::Vec &pos) override;
  KV::Vec pos() override { return skel.root.matrix.pos; }
  void setMatrix(const KV::Matrix &m) override { setPos(m.pos); }
  KV::Matrix matrix() override { return skel.root.matrix; }
  void relocated() override;
  void resolveReferences() override;
  KV::Bool update() override;
  KV::UInt drawMain() override;
  void drawShadowMap() override;
  void freeze() override;
  void unfreeze() override;
  void save(KV::File &f) override;
  KV::Bool load(KV::File &f) override;
  virtual void playSound(const KV::Str &name, KV::Flt range, KV::Flt volume);

 private:
  void makeRagdoll();
  void animate(KV::Bool moving);
};

extern KV::MemvOf<Horse> Horses;
