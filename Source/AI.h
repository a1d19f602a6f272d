// Computer-controlled characters: they wander around their place while idle, notice the player by
// distance and view angle, chase and fight, answer an attack and give up a distant chase.
//
// Threads: the world's driving thread.
#pragma once
#include "Source/Chr.h"

struct AI : Chr {
  KV::Flt wanderTimer, noticeTimer = 0, swingTimer = 0, noticeSoundTimer = 0;

  AI();
  KV::Bool update() override;
  void save(KV::File &f) override;
  KV::Bool load(KV::File &f) override;
  void damage(KV::Flt amount, KV::Game::Obj *attacker) override;

  // The rules' distances in the current world: noticing a moving player, giving up a chase.
  static KV::Flt NoticeRange();
  static KV::Flt GiveUpRange();
  // The player counts as noticed from here (the rule of the look, without its timer).
  KV::Bool notices(Chr &player);
  // Turns the facing toward the target's position by at most 270 degrees a second.
  void faceTowards(const KV::Vec &at);
};

extern KV::MemvOf<AI> AIs;
