// The hero: a character driven by keys, mouse and touches. It regenerates, casts three spells
// (the light and the heal with their particles, the fireball), climbs out of water, holds items
// in front of its head with the grab, and (the sorceress) keeps a body ragdoll matched to its
// pose. The game state makes it from "OBJ_PLAYER"; it is element 0 of Players.
//
// The sorceress's cape is cloth hung on her body ragdoll's bones (its mesh part "cape" hidden).
// A player is never moved by bytes (Players keeps it in place): the cape's vectors may live in it.
//
// Threads: the world's driving thread.
#pragma once
#include "Source/Chr.h"
#include "mesh/Particles.h"
#include "physics/Cloth.h"
#include "physics/Ragdoll.h"

// Keyboard scan codes the game reads (US layout).
enum PlayerKey : KV::Int {
  PKEY_TAB = 15, PKEY_Q = 16, PKEY_W = 17, PKEY_E = 18, PKEY_T = 20, PKEY_LCTRL = 29, PKEY_A = 30, PKEY_S = 31,
  PKEY_D = 32, PKEY_F = 33, PKEY_G = 34, PKEY_LSHIFT = 42, PKEY_Z = 44, PKEY_LALT = 56, PKEY_SPACE = 57,
};

struct Fireball;

struct Player : Chr {
  KV::Vec lastPos = KV::Vec(0, 0, 0);
  KV::Ragdoll bodyRagdoll;
  KV::Particles lightParticles, healParticles; // emitted at lastPos; inactive when not cast
  KV::Bool canLeaveWater = false, wasRiding = false;
  KV::Flt grabDistance = 0;
  KV::Cloth cape; // the sorceress's; empty for the other heroes

  Player();
  ~Player() override;
  void create(KV::ObjectParams &params) override;
  void setPos(const KV::Vec &pos) override;
  void setMatrix(const KV::Matrix &m) override { setPos(m.pos); }
  void pickUp(KV::Game::Obj &item) override;
  void relocated() override;
  KV::Bool update() override;
  KV::UInt drawMain() override;
  void drawShadowMap() override;
  void drawBlend() override;
  void drawPalettePass0() override;
  void drawPalettePass1() override;
  void save(KV::File &f) override;
  KV::Bool load(KV::File &f) override;
  void ensureRagdoll() override;
  void die() override;
  void mount(Horse &horse) override;
  void useDoor(Door &door) override;
  void playSound(const KV::Str &name, KV::Flt range, KV::Flt volume) override;

  // The frame's parts.
  void readKeys();
  void waterExit();
  void updateGrab();
  // SelectedSpell when mana allows: false when not cast (a fireball: also when none was made).
  KV::Bool cast(KV::Int spell);
  // The cape again from its cloth mesh at the skeleton's root, its held vertices on the ragdoll.
  void createCape();
  void layCapeForRiding(const KV::ClothMesh &cloth);
  // The fire spell's ball at the right hand, aimed by the view mode; null when none was made.
  Fireball *castFireball();
};

extern KV::MemvOf<Player> Players;
// Element 0 of Players; null without one.
Player *ThePlayer();
// The mouse cursor is visible or FreeMouse is set.
KV::Bool CursorFree();

extern const char16_t *const MountRefusal, *const DemoEnd;
