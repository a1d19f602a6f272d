// What the character tests share: a new game entered with a hero, characters made from the built
// sets, and frames with held keys.
#pragma once
#include "GameRun.h"

#include "Source/AI.h"
#include "Source/GameState.h"
#include "Source/Player.h"
#include "Source/StartUp.h"
#include "game/ObjectParams.h"
#include "game/World.h"
#include "math/Random.h"

#include <string>
#include <vector>

namespace KV {
namespace Test {

// A character that keeps the sounds it plays instead of playing them.
template <typename Base> struct Heard : Base {
  std::vector<std::string> sounds;
  void playSound(const Str &name, Flt, Flt) override { sounds.push_back(AnsiStr(name).text()); }
};

class Land : public SmallGameRun {
 protected:
  void TearDown() override {
    EndActiveState();
    NewGameHero = nullptr;
    SmallGameRun::TearDown();
  }
  static ObjectParams *Set(CChar *name) { return static_cast<ObjectParams *>(ObjectParamsStore.getOrExit(name, nullptr, false)); }
  // A new game with the hero ("rogue", "warrior", "sorceress") up to its first frames of play.
  static Player &enter(const char *hero = "rogue") {
    RandomGen.seed(1, 2, 3);
    NewGameHero = Set(Str((std::string("obj/chr/fantasy/") + hero + "/0.obj").c_str()).text());
    GameState.setNow();
    EXPECT_TRUE(runUntil(GameState, 3));
    frame();
    for (Int i = 0; i < 2000 && (WorldLoaderRunning() || !TheWorld.updated); i++) frame();
    frame();
    EXPECT_EQ(Players.count(), 1);
    return *ThePlayer();
  }
  // Parameters of a built set placed at pos.
  static ObjectParams At(CChar *set, const Vec &pos) {
    ObjectParams p;
    p.setBase(ObjectParamsRef().load(set));
    p.matrix.identity();
    p.matrix.orn().scale(p.scale());
    p.matrix.pos = pos;
    return p;
  }
  // A computer character of the set spawned into the world at pos.
  static AI &spawn(CChar *set, const Vec &pos) {
    ObjectParams p = At(set, pos);
    AI *ai = dynamic_cast<AI *>(TheWorld.spawnObject(p, p.matrix));
    EXPECT_TRUE(ai);
    return *ai;
  }
  static void hold(SDL_Scancode code, Int frames) {
    key(code, true);
    for (Int i = 0; i < frames; i++) frame();
    key(code, false);
    frame();
  }
  static void tap(SDL_Scancode code) { hold(code, 1); }
};

} // namespace Test
} // namespace KV
