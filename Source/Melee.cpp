// Melee combat of the characters (Source/Chr.h): the swing tables, starting a swing, the swept
// blade's hit test against the nearest living character, the hit reaction and the push.
#include "Source/Chr.h"
#include "game/World.h"
#include "math/Ball.h"
#include "math/Random.h"
#include "math/Shape.h"
#include "math/Solids.h"
#include "math/Triangle.h"
#include "misc/App.h"
#include "misc/Clock.h"

#include <cmath>
#include <utility>

using namespace KV;

namespace {

// Picks random swings for either hand, plays them and turns the blade's sweep into hits. A swing
// passes through three places: startSwing fills swingNext, swingUpdate plays swingCur, and a
// finished one fades out in swingPrev. advanceBlades records the hand and the last two tip
// positions, from which BladeCuts builds the swept area. A cut calls the victim's takeHit, which
// deals the damage and hands the push to the ragdoll.
struct SwingRow {
  Byte id;
  Vec dir; // normalised
  CChar *anim;
};

struct SwingTables {
  SwingRow left[4], right[4];
  SwingTables() {
    // startSwing compares these ids to avoid repeats. Rows 1 and 3, both towards +x, share id 1,
    // so neither readily follows the other.
    const Byte ids[4] = {0, 1, 255, 1};
    const Vec dirs[4] = {Vec(-1, 0, 0), Vec(1, 0, 0), Vec(-1, -1, 0), Vec(1, -1, 0)};
    CChar *const l[4] = {u"anim/swing/l-l.anim", u"anim/swing/l-r.anim", u"anim/swing/l-ld.anim", u"anim/swing/l-rd.anim"};
    CChar *const r[4] = {u"anim/swing/r-l.anim", u"anim/swing/r-r.anim", u"anim/swing/r-ld.anim", u"anim/swing/r-rd.anim"};
    for (Int i = 0; i < 4; i++) {
      // Normalising makes the diagonal (-1, -1, 0) about (-0.71, -0.71, 0), so diagonal swings
      // push no harder than level ones.
      left[i] = {ids[i], Normalize(dirs[i]), l[i]};
      right[i] = {ids[i], Normalize(dirs[i]), r[i]};
    }
  }
};
const SwingTables Swings;

Str Numbered(CChar *prefix, UInt n, CChar *ext) { return Str(prefix) + UInt(RandomGen.below(n)) + ext; }

} // namespace

// --- blades ---

void Chr::advanceBlades() {
  const std::pair<BladeTriangle *, CChar8 *> hands[2] = {{&bladeLeft, "HandL"}, {&bladeRight, "HandR"}};
  for (Int i = 0; i < 2; i++) {
    const OrientationPos *p = skel.pointByName(hands[i].second);
    if (!p) continue;
    BladeTriangle &b = *hands[i].first;
    b.p[0] = p->pos;
    // The old tip must move to corner 1 before corner 2 takes the new one, or the swept area would
    // shrink to a line. A hand without a skeleton point keeps its last triangle.
    b.p[1] = b.p[2];
    b.p[2] = p->pos + p->dir * weaponReach(i == 0);
  }
}

// --- starting ---

void Chr::startSwing(Bool left) {
  // One swing can wait at a time; further requests are dropped until swingUpdate promotes it.
  if (swingNext.anim.skelAnim) return;
  const SwingRow *table = left ? Swings.left : Swings.right;
  const Byte playing = swingCur.anim.skelAnim ? swingCur.id : swingPrev.id;
  UInt row = RandomGen.below(4);
  // Three redraws make a repeat rare but not impossible: with id 0 playing, all four draws give it
  // once in 256; with id 1, which has two rows, once in 16.
  for (Int tries = 0; tries < 3 && table[row].id == playing; tries++) row = RandomGen.below(4);
  swingNext.anim.bind(skel, table[row].anim);
  swingNext.anim.blend = 0;
  swingNext.anim.time = 0;
  swingNext.left = left;
  swingNext.id = table[row].id;
  swingNext.dir = table[row].dir;
}

void Chr::startSwingLeft() { startSwing(true); }
void Chr::startSwingRight() { startSwing(false); }

// --- the swing's frame ---

// The blade fanned around the hand: outer corners from corner 1 to corner 2, their distance from
// the hand interpolated between the two corners'. Tested from the last fan triangle to the first.
static Bool BladeCuts(const BladeTriangle &b, const Capsule &capsule) {
  const Vec d1 = b.p[1] - b.p[0], d2 = b.p[2] - b.p[0];
  const Flt l1 = d1.length(), l2 = d2.length();
  auto outer = [&](Flt t) {
    // Normalising before applying the length bends the edge into an arc, where a straight line
    // between the tips would pass closer to the hand. With lengths 1 and 1.6, t = 1/3 gives 1.2.
    Vec d = d1 + (d2 - d1) * t;
    d.normalize();
    return b.p[0] + d * (l1 + (l2 - l1) * t);
  };
  for (Int i = 2; i >= 0; i--)
    if (CutsTriangleCapsule(Triangle(b.p[0], outer(i / 3.0f), outer((i + 1) / 3.0f)), capsule)) return true;
  return false;
}

void Chr::swingUpdate() {
  Bool over = false;
  if (swingCur.anim.skelAnim) {
    over = !swingCur.anim.fadeIn(4 * dexterity, dexterity);
    if (swingCur.anim.hitEvent("sound")) playSound(Numbered(u"sound/swing/short/", 4, u".wav"), 1, 1);
    if (!over && swingCur.anim.inEventWindow("hit-from", "hit-to")) {
      const BladeTriangle &blade = swingCur.left ? bladeLeft : bladeRight;
      const Vec centre = (blade.p[0] + blade.p[1] + blade.p[2]) / 3;
      Memc<Game::Obj *> found;
      TheWorld.findInBall(found, Ball(3, centre), -1);
      Chr *victim = nullptr;
      Flt best = 0;
      // Only the nearest living character is tested for a cut; if the blade misses that one,
      // others in the ball are not tried.
      for (Int i = found.count - 1; i >= 0; i--) {
        Chr *c = dynamic_cast<Chr *>(found[i]);
        if (!c || c == this || !c->alive()) continue;
        const Flt d = (c->pos() - centre).length();
        if (!victim || d < best) victim = c, best = d;
      }
      if (victim) {
        const Shape shape = victim->ctrl.actor.firstShape(false);
        if (shape.type != SHAPE_CAPSULE)
          ExitWithError(u"Controller Shape is not a Capsule\nFile: \".\\Source\\Chr\"\nLine: 743");
        if (BladeCuts(blade, shape.capsule)) {
          Item *weapon = slotItem(swingCur.left ? SLOT_ARM_L : SLOT_ARM_R);
          if (weapon && weapon->type != ITEM_WEAPON) weapon = nullptr;
          // Bare hands and items other than weapons count as 1; a weapon of power 10 gives 1.5.
          const Flt w = weapon ? 1 + 0.05f * weapon->power : 1;
          const Flt k = RandomGen.range(0.8333333f, 1.2f);
          Vec z = victim->pos() - pos();
          z.normalize();
          const Vec y(0, 1, 0), x = Cross(y, z);
          // The swing's direction is read in a frame whose z points from attacker to victim. The
          // table's directions have z = 0, so the push goes sideways or down. The same k scales
          // push and damage.
          const Vec push = (x * swingCur.dir.x + y * swingCur.dir.y + z * swingCur.dir.z) * (k * 2.5f);
          victim->takeHit(strength * k * w, push, this);
          // The slot is asked again because weapon is also null for a held torch, which makes no
          // punch sound.
          if (!slotItem(swingCur.left ? SLOT_ARM_L : SLOT_ARM_R)) playSound(Numbered(u"sound/hit/punch/", 3, u".wav"), 1, 0.5f);
          // Ending the swing here limits it to one hit, although its hit window may last several
          // frames.
          over = true;
        }
      }
    }
  }
  if (over) {
    // The older swing is dropped first, so the swap leaves swingCur empty and the waiting swing
    // can start in this same frame.
    swingPrev.clear();
    std::swap(swingPrev, swingCur);
  }
  swingPrev.anim.fadeOut(2);
  if (!swingCur.anim.skelAnim && swingNext.anim.skelAnim) std::swap(swingCur, swingNext);
}

// --- hit reaction ---

void Chr::takeHit(Flt amount, const Vec &push, Chr *attacker) {
  if (health <= 0 || type == CHR_QUEST_GIVER) return;
  damage(amount, attacker);
  // damage may have killed the victim, so health is tested again: a killing blow pushes three
  // times as hard and skips the blend and the hit sound.
  if (health <= 0) {
    applyPush(push * 3);
    return;
  }
  startRagdollBlend();
  applyPush(push);
  if (amount <= 0) return;
  switch (type) {
    case CHR_GOBLIN: playSound(Numbered(u"sound/hit/goblin/", 2, u".wav"), 1, 0.7f); break;
    case CHR_BONE: playSound(Numbered(u"sound/hit/bone/", 1, u".wav"), 1, 1); break;
    case CHR_DEMON: playSound(Numbered(u"sound/hit/demon/", 2, u".wav"), 1, 1); break;
    default: playSound(Numbered(u"sound/hit/flesh/", 2, u".wav"), 1, 1); break;
  }
}

void Chr::applyPush(const Vec &v) {
  if (!ragdoll.bones.count) return;
  ragdoll.bones[0].actor.applyVelocityChange(v);
  if (RagdollBone *b = ragdoll.findBone("BodyU")) b->actor.applyVelocityChange(v);
  // Only the dead get the push on the head as well.
  if (health <= 0)
    if (RagdollBone *b = ragdoll.findBone("Head")) b->actor.applyVelocityChange(v);
}
