// The hero: a character driven by keys, mouse and touches. It regenerates, casts three spells,
// climbs out of water, holds items in front of its head with the grab, and (the sorceress) keeps a
// body ragdoll matched to its pose. The game state makes it from "OBJ_PLAYER"; it is element 0 of
// Players.
//
// Stand-ins: the light and heal spells make no particles (the engine's particle systems are not
// used here) and no light is drawn for the light spell; no fireball class is in the game, so
// casting a fireball spends nothing. The sorceress's cape is not simulated: her mesh keeps its cape
// part.
//
// Threads: the world's driving thread.
#pragma once
#include "Source/Chr.h"
#include "physics/Ragdoll.h"

// Keyboard scan codes the game reads (US layout).
enum PlayerKey : KV::Int {
  PKEY_TAB = 15, PKEY_Q = 16, PKEY_W = 17, PKEY_E = 18, PKEY_T = 20, PKEY_LCTRL = 29, PKEY_A = 30, PKEY_S = 31,
  PKEY_D = 32, PKEY_F = 33, PKEY_G = 34, PKEY_LSHIFT = 42, PKEY_Z = 44, PKEY_LALT = 56, PKEY_SPACE = 57,
};

struct Player : Chr {
  KV::Vec lastPos = KV::Vec(0, 0, 0);
  KV::Ragdoll bodyRagdoll;
  KV::Bool canLeaveWater = false, wasRiding = false;
  KV::Flt grabDistance = 0;
  KV::Flt lightTime = 0; // seconds the light spell still shines (stands for its particles' life)

  Player();
  ~Player() override;
  void create(KV::ObjectParams &params) override;
  void setPos(const KV::Vec &pos) override;
  void setMatrix(const KV::Matrix &m) override { setPos(m.pos); }
  void pickUp(KV::Game::Obj &item) override;
  void relocated() override;
  KV::Bool update() override;
  KV::UInt drawMain() override;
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
  // SelectedSpell when mana allows: false when not cast.
  KV::Bool cast(KV::Int spell);
};

extern KV::MemvOf<Player> Players;
// Element 0 of Players; null without one.
Player *ThePlayer();
// The mouse cursor is visible or FreeMouse is set.
KV::Bool CursorFree();

extern const char16_t *const MountRefusal, *const DemoEnd;
