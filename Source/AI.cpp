// Computer-controlled characters (Source/AI.h).
#include "Source/AI.h"
#include "Source/Player.h"
#include "game/World.h"
#include "math/Random.h"
#include "misc/Clock.h"
#include "misc/File.h"
#include "misc/Text.h"

#include <cmath>

using namespace KV;

// Decides what computer-controlled characters do, on top of the walking and chasing in Chr. The
// base update runs first and carries out the current action; the rest of the update then picks the
// next one from a look at the player, an idle stroll or a swing at the target. Choices are passed
// on through action and target, so a decision made in one frame is walked out from the next.
MemvOf<AI> AIs(32);

static Bool InDungeon() { return TextContains(TheWorld.name.text(), u"Dungeon"); }

AI::AI() : wanderTimer(RandomGen.range(5, 10)) {}

Flt AI::NoticeRange() { return InDungeon() ? 10 : 18; }
Flt AI::GiveUpRange() { return InDungeon() ? 20 : 32; }

// Motion is a product, so standing still or a full crouch makes a player on foot quiet. Outdoors a
// quiet player is noticed within 18 * 0.6 = 10.8, and then just within 85 degrees of the head's
// direction; a moving or riding one within 18, from behind too.
Bool AI::notices(Chr &player) {
  const Bool riding = player.horse.valid();
  const Flt motion = (1 - player.animState.crouch) * player.animState.move * player.animState.run;
  const Bool quiet = motion <= 0.1f && !riding;
  const Flt range = NoticeRange() * (quiet ? 0.6f : 1);
  const Vec at = player.pos();
  if ((at - pos()).length() > range) return false;
  if (!quiet) return true;
  const OrientationPos *head = skel.pointByName("head");
  if (!head) return false;
  Vec to = at - head->pos, look = head->dir;
  if (!to.normalize() || !look.normalize()) return true;
  return std::acos(Clamp(Dot(look, to), -1.0f, 1.0f)) <= 1.4835298f;
}

void AI::faceTowards(const Vec &at) {
  const Vec d = at - pos();
  const Flt wanted = Angle(Vec2(d.x, d.z)), limit = 4.712389f * Clock.gameDelta;
  yaw += Clamp(AngleWrap(wanted - (yaw + PI_2)), -limit, limit);
}

Bool AI::update() {
  if (!Chr::update()) return false;
  if (health <= 0) return true;
  const Flt dt = Clock.gameDelta;
  noticeSoundTimer -= dt;
  if (action != ACTION_ATTACK && type != CHR_QUEST_GIVER) {
    noticeTimer -= dt;
    if (noticeTimer <= 0) {
      Player *player = ThePlayer();
      if (player && player->alive() && notices(*player)) {
        attack(*player);
        if (noticeSoundTimer <= 0) {
          noticeSoundTimer = RandomGen.range(4, 6);
          if (type == CHR_GOBLIN) playSound(Str(u"sound/notice/goblin/") + UInt(RandomGen.below(2)) + u".ogg", 1, 1);
          else if (type == CHR_DEMON) playSound(Str(u"sound/notice/demon/") + UInt(RandomGen.below(2)) + u".ogg", 1, 1);
        }
      }
      noticeTimer = RandomGen.range(0.1f, 0.2f);
    }
  }
  if (action == ACTION_NONE) {
    wanderTimer -= dt;
    if (wanderTimer <= 0) {
      moveTo(pos() + RandomGen.vec(-3, 3));
      wanderTimer = RandomGen.range(3, 10);
    }
  }
  actionWalk = action != ACTION_ATTACK;
  if (action == ACTION_ATTACK && target.valid()) {
    if ((target.object->pos() - pos()).length() > GiveUpRange()) {
      stopActions();
      return true;
    }
    swingTimer -= dt;
    // The swing timer has already run down during the chase, so the first swing can come as soon
    // as the target is in reach.
    if (!inAttackRange(target.object)) return true;
    faceTowards(target.object->pos());
    if (swingTimer <= 0) {
      startSwingRight();
      swingTimer = RandomGen.range(0.8f, 1.2f);
    }
  }
  return true;
}

void AI::damage(Flt amount, Game::Obj *attacker) {
  Chr::damage(amount, attacker);
  // Health is tested after the base has applied the hit, so a killed character does not strike
  // back; harm without an attacker, such as drowning, starts no fight.
  if (health > 0 && attacker && action != ACTION_ATTACK) attack(*attacker);
}

void AI::save(File &f) {
  Chr::save(f);
  f.put(wanderTimer).put(noticeTimer).put(swingTimer).put(noticeSoundTimer);
}

Bool AI::load(File &f) {
  return Chr::load(f) && f.get(&wanderTimer, 4) && f.get(&noticeTimer, 4) && f.get(&swingTimer, 4) &&
         f.get(&noticeSoundTimer, 4);
}
