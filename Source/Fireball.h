// The fire spell's projectile: a small ball flying straight with its flame, light and hiss, that
// bursts on the first thing it touches (never its caster, never physics group 4), hurts and
// pushes the living characters near the burst, and is gone once its particles die out (20 s of
// flight, 1.5 s after a burst).
//
// Nothing points into the object (its particles emit from their own shape, the sound holds only
// its channel): the world may move its bytes.
//
// Threads: the world's driving thread.
#pragma once
#include "Source/Objects.h"
#include "math/Ball.h"
#include "mesh/Particles.h"
#include "physics/Query.h"
#include "sound/Sound.h"

// Every actor cut by the ball: the owner's are passed over, any other is a hit and ends the query.
struct FireballCutsCallback : KV::PhysCutsCallback {
  KV::Game::Obj *owner = nullptr;
  KV::Bool hitSomething = false;
  explicit FireballCutsCallback(KV::Game::Obj *owner) : owner(owner) {}
  KV::Bool hit(KV::ActorBrief &actor) override;
};

// Every hit of the sweep: the owner's are passed over, the nearest of the rest is kept.
struct FireballHitCallback : KV::PhysHitCallback {
  KV::Game::Obj *owner = nullptr;
  KV::Bool hitSomething = false;
  KV::Flt dist = 0;
  KV::QueryHit record;
  explicit FireballHitCallback(KV::Game::Obj *owner) : owner(owner) {}
  KV::Bool hit(KV::QueryHit &hit) override;
};

struct Fireball : KV::Game::Obj {
  KV::Bool exploded = false;
  KV::Flt damage = 0; // at the burst's centre; the caster sets it
  KV::Ball ball = KV::Ball(0, KV::Vec(0, 0, 0));
  KV::Vec velocity = KV::Vec(0, 0, 0); // units a second; the caster sets it
  ObjRef owner;                        // the caster
  KV::Particles particles;             // the flame, emitted at the ball's centre
  KV::Sound sound;                     // the flight's loop

  ~Fireball() override;
  void create(KV::ObjectParams &params) override;
  void setPos(const KV::Vec &pos) override { ball.pos = pos; }
  KV::Vec pos() override { return ball.pos; }
  void setMatrix(const KV::Matrix &m) override { ball.pos = m.pos; }
  KV::Matrix matrix() override;
  void resolveReferences() override;
  KV::Bool update() override;
  KV::UInt drawMain() override;
  void drawBlend() override;
  void drawPalettePass0() override;
  void drawPalettePass1() override;
  void freeze() override;
  void unfreeze() override;
  void save(KV::File &f) override;
  KV::Bool load(KV::File &f) override;

  virtual void playSound(const KV::Str &name, KV::Flt range, KV::Flt volume);
  // The burst, once: with the sweep's hit, or null when only the overlap found something.
  virtual void hit(const KV::QueryHit *record);
};

extern KV::MemvOf<Fireball> Fireballs;
