// The hero (Source/Player.h). Sections: construction and creation, the frame, keys and mouse,
// water exit, grab, spells, drawing, the rest of the overrides, record.
#include "Source/Player.h"
#include "Source/Door.h"
#include "Source/Fireball.h"
#include "Source/GameState.h"
#include "Source/Horse.h"
#include "Source/Inventory.h"
#include "Source/Quest.h"
#include "Source/Save.h"
#include "Source/StartUp.h"
#include "game/ObjectParams.h"
#include "game/World.h"
#include "graphics/Camera.h"
#include "graphics/Light.h"
#include "graphics/Renderer.h"
#include "graphics/View.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Touch.h"
#include "math/Ball.h"
#include "math/Random.h"
#include "misc/Clock.h"
#include "misc/File.h"
#include "mesh/Mesh.h"
#include "physics/Physics.h"
#include "sound/Sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace KV;

// Runs the hero. Each frame update restores health and mana, turns keys, mouse and touches into
// movement, swings, mounting and spells, lets Chr move and animate the body, and then brings the
// body ragdoll, grabbed item, spell particles and cape in line with the result. lastPos, the
// position after the latest move, is shared by the water exit, the particles and the record. The
// sorceress's cape hangs on the actors of her body ragdoll, so the ragdoll must be built before
// the cape and deleted after it.
MemvOf<Player> Players(32);

const char16_t *const MountRefusal = u"You have not completed the quest yet.\nTalk to the shopkeeper for informations.";
const char16_t *const DemoEnd = u"Congratulations!\nYou have completed the demo.";

static constexpr UInt EXIT_GROUPS = ~0x1Eu; // every group but 1 to 4
static constexpr Flt TURN_LIMIT = 15.707963f; // radians a second the mouse may turn

// The first hero in the container, or null while it is empty, as before a world is loaded.
Player *ThePlayer() { return Players.count() ? &Players.elm(0) : nullptr; }

// While this is true, mouse movement turns neither the hero nor the view, and a fireball is not
// aimed through the screen centre.
Bool CursorFree() { return Mouse.visible() || FreeMouse; }

static Bool Held(Int key) { return Keyboard.keyState[key] & KEY_ON; }
static Bool Pushed(Int key) { return Keyboard.keyState[key] & KEY_PUSHED; }
static Bool Double(Int key) { return Keyboard.keyState[key] & KEY_DOUBLE; }

// The touches of a zone of the game state's roles, last first: f(touch) for each.
template <typename F> static void ForTouches(UInt role, F f) {
  for (Int i = Touches.count - 1; i >= 0; i--)
    if (Touches[i].reserved[0] == role) f(Touches[i]);
}
// Some touch of the zone has all of the state bits.
static Bool ZoneTouched(UInt role, Byte bits) {
  // With bits 0 the comparison holds for every touch, so the call then asks only whether the zone
  // is touched at all.
  Bool found = false;
  ForTouches(role, [&](const Touch &t) { found = found || (t.state & bits) == bits; });
  return found;
}

// --- construction and creation ---

Player::Player() { InventoryGui.setOwner(this); }

Player::~Player() {
  releaseGrab();
  cape.del(); // hung on the ragdoll's actors: it goes first
  healParticles.del();
  lightParticles.del();
  bodyRagdoll.del();
}

void Player::create(ObjectParams &params) {
  Chr::create(params);
  // Set at once because the first update may start its water exit test from here before any move
  // has been made.
  lastPos = pos();
  ctrl.actor.setGroup(GROUP_PLAYER);
  if (type == CHR_SORCERESS && skel.skeleton) {
    Matrix m = params.alignedMatrix();
    // Normalizing takes the scale out of the orientation, so the ragdoll is shaped from an
    // unscaled skeleton in its default pose.
    m.orn().normalize();
    skel.resetPose();
    skel.computeMatrices(m);
    if (bodyRagdoll.createTry(skel, 1, true)) {
      bodyRagdoll.setOwner(this).setGroup(GROUP_BODY_RAGDOLL).setRayHits(false);
      bodyRagdoll.matchPose(skel, Vec(0, 0, 0), true);
    }
    // Comes after the ragdoll, whose bones the held vertices are attached to.
    createCape();
  }
}

// Makes the cape anew, dropping any old one; used at creation, after mounting a different horse
// and after loading. If the cloth cannot be made, the hero is left without one.
void Player::createCape() {
  cape.del();
  // The body mesh carries a cape of its own, which would be drawn along with the cloth.
  if (Mesh *m = mesh.resource()) m->hidePartsNamed("cape");
  ClothMesh *cloth = ClothMeshStore.getOrExit(u"obj/chr/fantasy/sorceress/cape.clothmesh", nullptr, false);
  ClothParams p;
  p.flags = 0;
  p.thickness = 0.11f, p.density = 1, p.bending = 0.6f, p.stretching = 0, p.damping = 0.5f, p.friction = 0.9f;
  p.adhere = 0, p.collisionResponse = 0, p.attachmentResponse = 0, p.pressure = 0;
  if (!cloth || !cape.create(*cloth, skel.root.matrix, p)) return;
  cape.setGroup(GROUP_CAPE);
  // The held vertices (flag bit 0 clear) hang on the ragdoll actor of their bone (0: the root).
  const MeshGeometry &g = cloth->geometry;
  const Skeleton *s = skel.skeleton;
  for (Int i = 0; s && i < g.vtx.count && UInt(i) < cape.vertexCount(); i++) {
    // Without flags every vertex counts as held.
    if (g.vtx.flag && (g.vtx.flag[i] & 1)) continue;
    // Bone numbers in the mesh start at 1, so 3 means bones[2]. Number 0, the root, becomes -1 and
    // is skipped below, as is a bone with no ragdoll part.
    const Int bone = g.vtx.matrix ? Int(g.vtx.matrix[i].c[0]) - 1 : -1;
    if (bone < 0 || bone >= s->bones.count) continue;
    if (RagdollBone *b = bodyRagdoll.findBone(s->bones[bone].name)) cape.attachVertex(UInt(i), cape.vertexPosition(UInt(i)), &b->actor);
  }
  if (HoldsId(horse) && s && g.vtx.pos) layCapeForRiding(*cloth);
}

// The free vertices (flag bit 0) laid as the riding pose drapes them, so that a cape made on the
// horse does not fall through the saddle from the standing pose.
void Player::layCapeForRiding(const ClothMesh &cloth) {
  // A copy is posed, so the hero's live skeleton keeps its animation.
  SkelInstance pose = skel;
  pose.resetPose();
  pose.applyAnimByName(u"anim/ride.anim", 0, 1);
  Horse *h = ridden();
  // Without a horse at hand the pose is placed at the hero's own matrix, and the saddle shift
  // below is skipped.
  Matrix at = h ? h->matrix() : matrix();
  at.orn().normalize();
  pose.computeMatrices(at);
  if (h && h->skel.skeleton)
    pose.shift(h->skel.points[h->skel.requirePointIndex("Saddle")].pos - pose.points[pose.requirePointIndex("Saddle")].pos);
  const MeshGeometry &g = cloth.geometry;
  for (Int i = 0; i < g.vtx.count && UInt(i) < cape.vertexCount(); i++) {
    // Held vertices are left out, since they follow their ragdoll actors.
    if (!g.vtx.flag || !(g.vtx.flag[i] & 1)) continue;
    const Int bone = g.vtx.matrix ? Int(g.vtx.matrix[i].c[0]) : 0;
    // Again numbered from 1; number 0 or one beyond the skeleton uses the root matrix. Only the
    // vertex's first bone is used, which is enough for a starting shape.
    const Matrix &m = bone > 0 && bone <= pose.bones.count ? pose.bones[bone - 1].matrix : pose.root.matrix;
    cape.setVertexPosition(UInt(i), g.vtx.pos[i] * m);
  }
}

// --- the frame ---

Bool Player::update() {
  const Flt dt = Clock.gameDelta;
  // Cleared each frame and set again only if waterExit finds a landing place now, so it cannot
  // outlast the spot it was found for.
  canLeaveWater = false;
  if (alive()) {
    // Half a point of health and one of mana a second: the 25 mana of a heal take 25 seconds to
    // return.
    health = std::min(health + 0.5f * dt, maxHealth);
    mana = std::min(mana + dt, maxMana);
    if (inWater) waterExit();
    if (Pushed(PKEY_Z)) {
      // The same key mounts and dismounts, so the ridden horse is tested first; otherwise a rider
      // pointing at another horse would mount that one.
      if (horse.valid()) {
        dismount();
      } else if (CursorTarget.obj.valid()) {
        Horse *h = dynamic_cast<Horse *>(CursorTarget.obj.object);
        if (h && inUseRange(h)) mount(*h);
      }
    }
    if (horse.valid() && ZoneTouched(TOUCH_LOOK, BUTTON_DOUBLE)) dismount();
    if (horse.valid()) {
      // A rider only looks up and down here; readKeys, which turns and moves the hero, is skipped
      // while the horse is valid.
      if (!CursorFree()) pitch += Clamp(Mouse.smoothDelta.y * 1.7f, -TURN_LIMIT * dt, TURN_LIMIT * dt);
      ForTouches(TOUCH_LOOK, [&](const Touch &t) { pitch += t.delta.y * 1.7f; });
    } else {
      readKeys();
    }
  }
  // When the base reports the end of the object nothing further may run on it, so the result is
  // passed on immediately.
  if (!Chr::update()) return false;
  // Taken after the move, so particles and light follow this frame's position and the next water
  // exit starts from it.
  lastPos = pos();
  // An item held on the cursor blocks the toggle, so the inventory cannot close while one is being
  // moved.
  if (InventoryGui.owner == this && !slots[SLOT_CURSOR].valid() && (Pushed(PKEY_TAB) || ZoneTouched(TOUCH_TOP_RIGHT, BUTTON_PUSHED)))
    InventoryGui.toggle();
  if (bodyRagdoll.bones.count) bodyRagdoll.matchPose(skel, ctrl.actor.getVelocity(), false);
  if (alive()) {
    // Follows the base update because the grab target is measured from the head point of the new
    // pose.
    updateGrab();
    // A tap of the spell zone: released now, and short or begun this same frame.
    Bool tapped = false;
    ForTouches(TOUCH_SPELL, [&](const Touch &t) {
      // Released after 0.2 seconds is a tap, after 0.6 it is not. A touch that begins and ends
      // within one frame counts even if that frame took longer than 0.25 seconds.
      tapped = tapped || ((t.state & BUTTON_RELEASED) && (Clock.appTime - t.startTime <= 0.25f || (t.state & BUTTON_PUSHED)));
    });
    if ((Mouse.buttons[2] & BUTTON_PUSHED) || tapped) cast(SelectedSpell);
  }
  for (Particles *p : {&lightParticles, &healParticles})
    if (p->sourceKind != PARTICLE_SOURCE_NONE) {
      p->matrix.pos = lastPos;
      if (!p->update()) p->del();
    }
  // wasRiding still holds last frame's state, so the cape starts to adhere on the second frame of
  // riding. It must be updated only after this line.
  if (cape.cloth) cape.setAdhere(horse.valid() && wasRiding ? 0.2f : 0);
  wasRiding = horse.valid();
  return true;
}

// --- keys and mouse ---

void Player::readKeys() {
  const Flt dt = Clock.gameDelta;
  const Bool moveKeys = Held(PKEY_W) || Held(PKEY_S) || Held(PKEY_A) || Held(PKEY_D) || Held(PKEY_SPACE) || Held(PKEY_LSHIFT);
  // Any movement key cancels an action under way, and the hero then obeys the keys in this same
  // frame if the action has ended.
  if (action != ACTION_NONE && moveKeys) stopActions();
  if (action == ACTION_ATTACK && target.valid() && inAttackRange(target.object)) {
    const Vec d = target.object->pos() - pos();
    const Flt limit = 4.712389f * dt;
    // Yaw 0 faces along z, hence the quarter turn added. The turn is held to 270 degrees a second,
    // which is 0.094 radians in a frame of 0.02 seconds.
    yaw += Clamp(AngleWrap(Angle(Vec2(d.x, d.z)) - (yaw + PI_2)), -limit, limit);
    if (!swingCur.anim.skelAnim) startSwingRight();
  }
  // While an action goes on it steers the hero, so the input below must not overwrite it.
  if (action != ACTION_NONE) return;
  // Opposite keys cancel out: W gives 1, S gives -1, both together 0.
  input.move.z = Int(Held(PKEY_W)) - Int(Held(PKEY_S));
  input.move.x = Int(Held(PKEY_D)) - Int(Held(PKEY_A));
  input.move.y = Int(Held(PKEY_SPACE)) - Int(Held(PKEY_LSHIFT));
  input.dodge = Double(PKEY_D) ? 1 : Double(PKEY_A) ? -1 : 0;
  input.turn.x = Int(Held(PKEY_Q)) - Int(Held(PKEY_E));
  input.turn.y = Int(Held(PKEY_T)) - Int(Held(PKEY_G));
  // The same key moves down when flying, through move.y above, and crouches otherwise.
  input.crouch = Held(PKEY_LSHIFT) && !ctrl.fly;
  input.walk = Held(PKEY_LCTRL);
  // The virtual stick: the sign of its offset from where it began, past a dead zone.
  ForTouches(TOUCH_STICK, [&](const Touch &t) {
    const Vec2 d = t.pos - t.startPos;
    // A touch on the stick replaces what the keys gave, even with 0 inside the dead zone: an
    // offset of 0.03 stands still, 0.05 moves at the full 1.
    input.move.x = std::fabs(d.x) > 0.04f ? (d.x > 0 ? 1 : -1) : 0;
    input.move.z = std::fabs(d.y) > 0.04f ? (d.y > 0 ? 1 : -1) : 0;
  });
  input.jump = Pushed(PKEY_SPACE) || ZoneTouched(TOUCH_BOTTOM_RIGHT, 0) ? 5 : 0;
  // Turning is slower in fast forward flight; walking or any other movement keeps the usual rate.
  turnSpeed = ctrl.fly && input.move.z == 1 && !input.walk ? 1 : 3.5f;
  if (!CursorFree()) {
    // The limit grows with the frame time, so a sudden mouse jump turns at most 0.314 radians in a
    // frame of 0.02 seconds.
    yaw -= Clamp(Mouse.smoothDelta.x * 1.7f, -TURN_LIMIT * dt, TURN_LIMIT * dt);
    pitch += Clamp(Mouse.smoothDelta.y * 1.7f, -TURN_LIMIT * dt, TURN_LIMIT * dt);
    ForTouches(TOUCH_LOOK, [&](const Touch &t) {
      yaw -= Clamp(t.delta.x * 1.7f, -TURN_LIMIT * dt, TURN_LIMIT * dt);
      pitch += Clamp(t.delta.y * 1.7f, -TURN_LIMIT * dt, TURN_LIMIT * dt);
    });
  }
  // Clicks meant for a window must not swing the weapon, so the mouse focus has to be nothing or
  // the desktop itself.
  const Bool desktop = !Gui.mouseFocus || Gui.mouseFocus == Gui.activeDesktop;
  if (!Mouse.visible() && desktop) {
    const Byte right = Mouse.buttons[1], left = Mouse.buttons[0];
    // A held button starts the next swing once none is running; a fresh press asks for one even
    // during a swing.
    if ((right & BUTTON_ON) && (!swingCur.anim.skelAnim || (right & BUTTON_PUSHED))) startSwingRight();
    if ((left & BUTTON_ON) && (!swingCur.anim.skelAnim || (left & BUTTON_PUSHED))) startSwingLeft();
    ForTouches(TOUCH_ACTION_1, [&](const Touch &t) {
      if ((t.state & BUTTON_ON) && (!swingCur.anim.skelAnim || (t.state & BUTTON_PUSHED))) startSwingRight();
    });
    ForTouches(TOUCH_ACTION_0, [&](const Touch &t) {
      if ((t.state & BUTTON_ON) && (!swingCur.anim.skelAnim || (t.state & BUTTON_PUSHED))) startSwingLeft();
    });
  }
}

// --- water exit ---

void Player::waterExit() {
  // Looks for a bank to climb onto by moving a ball up half the hero's height, forward three radii
  // and back down. Any obstacle on the first two legs ends the search, and the ball's final place
  // is the landing spot.
  const Flt r = ctrl.radius, h = ctrl.height;
  Ball ball(0.7f * r, lastPos);
  const Vec up(0, h * 0.5f, 0);
  if (Physics.sweep(ball, up, nullptr, EXIT_GROUPS)) return;
  ball.pos += up;
  const Flt a = yaw + PI_2;
  const Vec forward = Vec(std::cos(a), 0, std::sin(a)) * (3 * r);
  if (Physics.sweep(ball, forward, nullptr, EXIT_GROUPS)) return;
  ball.pos += forward;
  // Unlike the two tests before it, this sweep moves the ball, which comes to rest on whatever it
  // meets below.
  Physics.sweepTo(ball, -up, EXIT_GROUPS);
  if (TheWorld.waterAt(ball.pos, nullptr)) return;
  // Three points 120 degrees apart on the ball's rim must all find ground. Each ray is 1.4 ball
  // radii long and so ends 0.4 below the ball's lowest point, which rules out narrow ledges and
  // steep edges.
  for (Flt angle : {0.0f, 2.0943952f, 4.1887903f}) {
    const Vec start = ball.pos + Vec(std::cos(angle), 0, std::sin(angle)) * ball.radius;
    if (!Physics.rayCast(start, Vec(0, -1.4f * ball.radius, 0), nullptr, EXIT_GROUPS)) return;
  }
  canLeaveWater = true;
  // The flag is set whether or not the key is pressed. The ball's bottom is one ball radius below
  // its centre, so this puts the hero's centre half his height above the ground.
  if (Pushed(PKEY_Z)) setPos(ball.pos + Vec(0, h * 0.5f - ball.radius, 0));
}

// --- grab ---

void Player::updateGrab() {
  const OrientationPos *head = skel.pointByName("Head");
  if (grab.is()) {
    if (!Held(PKEY_LALT) || Mouse.visible()) {
      releaseGrab();
      return;
    }
    // Multiplying one way and dividing the other lets equal wheel steps cancel: 2 up gives 1.4
    // times the distance, 2 down brings it back.
    if (Mouse.wheel > 0) grabDistance *= 1 + 0.2f * Mouse.wheel;
    else if (Mouse.wheel < 0) grabDistance /= 1 + 0.2f * -Mouse.wheel;
    // Keeps the item outside the hero's own radius and within one unit beyond it, also when it was
    // picked up from farther away.
    grabDistance = Clamp(grabDistance, ctrl.radius, ctrl.radius + 1);
    if (head) grab.setTarget(head->pos + head->dir * grabDistance);
    return;
  }
  // A new grab needs the key held, a hidden cursor, something under it and a head point to measure
  // from.
  if (!Held(PKEY_LALT) || Mouse.visible() || !CursorTarget.obj.valid() || !head) return;
  Item *item = dynamic_cast<Item *>(CursorTarget.obj.object);
  if (!item) return;
  grabDistance = (CursorTarget.pos - head->pos).length();
  Vec local = CursorTarget.pos;
  // The grabbed point is turned into the item's own space, so the hold stays on the same spot as
  // the item moves.
  local.div(item->actor.pose(), true);
  grabItem(*item, local, 5);
}

// --- spells ---

// A copy of a spell's particles, running for life seconds (fading out over the last fadeOut ones;
// negative: the definition's).
static void StartSpellParticles(Particles &p, CChar *file, Flt life, Flt fadeOut, const Vec &at) {
  Particles *def = ParticlesStore.get(file);
  if (!def) return;
  // Assigning the definition replaces particles still running, so casting again restarts the
  // effect. The definition is released only after the copy.
  p = *def;
  ParticlesStore.release(def);
  p.lifeTotal = life;
  p.time = 0;
  if (fadeOut >= 0) p.fadeOut = fadeOut;
  p.matrix.pos = at;
}

// True when the spell was cast. On false no mana is spent. The comparisons are strict: light costs
// 15 but is refused at exactly 15.
Bool Player::cast(Int spell) {
  switch (spell) {
    case 0:
      if (mana <= 15) return false;
      mana -= 15;
      StartSpellParticles(lightParticles, u"particle/light.particle", 45, 4, lastPos);
      playSound(u"sound/magic/light.ogg", 1, 1);
      return true;
    case 1:
      if (mana <= 25) return false;
      mana -= 25;
      health = std::min(health + 25, maxHealth);
      StartSpellParticles(healParticles, u"particle/heal.particle", 4, -1, lastPos);
      playSound(u"sound/magic/heal.ogg", 1, 1);
      return true;
    case 2:
      // The mana test comes first so that no ball is spawned without mana, and the cost is taken
      // only once a ball exists.
      if (mana <= 20 || !castFireball()) return false;
      mana -= 20;
      playSound(u"sound/magic/fire.ogg", 1, 1);
      return true;
    default: return false;
  }
}

Fireball *Player::castFireball() {
  const OrientationPos *hand = skel.pointByName("HandR"), *head = skel.pointByName("head");
  if (!hand || !head) return nullptr;
  ObjectParams params;
  params.setType(true, u"OBJ_FIREBALL");
  Matrix at = Matrix::fromOrientation(*hand);
  Fireball *ball = dynamic_cast<Fireball *>(TheWorld.spawnObject(params, at));
  if (!ball) return nullptr;
  // A fallback direction, kept when none of the cases below finds an aim. The lengths set from
  // here on do not matter, because the last step fixes the speed.
  ball->velocity = head->dir;
  ball->owner.set(this);
  ball->damage = RandomGen.range(18, 22) * magic;
  if (ViewMode == 0 || ViewMode == 1) {
    if (!CursorFree()) {
      Vec aim;
      if (CursorTarget.valid) {
        aim = CursorTarget.pos;
      } else {
        Vec from, dir;
        ScreenToRay(Vec2(0, 0), from, dir);
        // With nothing under the cursor the aim is a point at the end of the view range, so the
        // ball, which starts at the hand, still flies toward the screen centre.
        aim = from + dir * DisplayView.range;
      }
      ball->velocity = aim - ball->pos();
    }
  } else if (ViewMode == 2) {
    if (Chr *c = CursorTarget.obj.valid() ? dynamic_cast<Chr *>(CursorTarget.obj.object) : nullptr) {
      ball->velocity = c->pos() - ball->pos();
    } else {
      // Where the ray through the mouse meets the level of the player's feet.
      Vec from, dir;
      ScreenToRay(Mouse.pos, from, dir);
      const Flt y = pos().y;
      if (dir.y != 0) {
        // Distance along the ray to that level: from height 10 down to 0 with dir.y -0.5, t is 20.
        // A negative t lies behind the camera and a level ray never meets it, so both keep the
        // head's direction.
        const Flt t = (y - from.y) / dir.y;
        if (t > 0) ball->velocity = from + dir * t - ball->pos();
      }
    }
  }
  // Every aim above becomes the same speed of 20, whatever its distance.
  ball->velocity.setLength(20);
  return ball;
}

// --- drawing ---

UInt Player::drawMain() {
  if (cape.cloth) cape.draw(ctrl.actor.getVelocity());
  const Bool light = lightParticles.sourceKind != PARTICLE_SOURCE_NONE, heal = healParticles.sourceKind != PARTICLE_SOURCE_NONE;
  if (light)
    if (const OrientationPos *head = skel.pointByName("head")) {
      // The light floats before the face and a little above it, kept off walls.
      Ball b(0.075f, head->pos);
      Physics.sweepTo(b, head->dir * 0.5f + head->perp * 0.25f, ~0x3Eu);
      LightPoint l;
      l.pos = b.pos;
      // The power follows the particles' opacity, so the light fades out together with them.
      l.power = lightParticles.lightCenter(nullptr) * lightParticles.opacity * 7;
      l.color = Vec(1, 1, 1);
      l.vol = 0;
      l.volMax = 0.5f;
      l.submitSqr(1, this);
    }
  // In view mode 0 the head is left out of the main image, but a mirror still shows it.
  const Bool hideHead = ViewMode == 0 && !Renderer.mirror;
  Mesh *m = mesh.resource();
  if (hideHead && m) m->hidePartsNamed("head");
  UInt passes = Chr::drawMain();
  // The parts are hidden on the mesh resource, not on this hero, so they must be shown again for
  // whatever draws it next.
  if (hideHead && m) m->showPartsNamed("head");
  if (light) passes |= ParticlesPassBit(lightParticles);
  if (heal) passes |= ParticlesPassBit(healParticles);
  return passes;
}

void Player::drawShadowMap() {
  Chr::drawShadowMap();
  if (cape.cloth) cape.drawShadow();
}

void Player::drawBlend() {
  Chr::drawBlend();
  lightParticles.draw(1);
  healParticles.draw(1);
}

void Player::drawPalettePass0() {
  Chr::drawPalettePass0();
  lightParticles.draw(1);
  healParticles.draw(1);
}

void Player::drawPalettePass1() {
  lightParticles.draw(1);
  healParticles.draw(1);
}

// --- the rest of the overrides ---

void Player::setPos(const Vec &p) {
  // The offset is taken before the base moves the hero, as pos() changes with that call.
  const Vec d = p - pos();
  Chr::setPos(p);
  lastPos += d;
  // Ragdoll and cape are shifted by the same offset; left behind, they would be dragged across the
  // whole distance in the next physics step.
  for (Int i = 0; i < bodyRagdoll.bones.count; i++) bodyRagdoll.bones[i].actor.setPosition(bodyRagdoll.bones[i].actor.getPosition() + d);
  for (UInt i = 0; i < cape.vertexCount(); i++) cape.setVertexPosition(i, cape.vertexPosition(i) + d);
}

void Player::pickUp(Game::Obj &item) {
  Game::Obj::pickUp(item);
  playSound(u"sound/equip/pickup.ogg", 1, 0.5f);
}

void Player::relocated() {
  Chr::relocated();
  // The hero now has another address, and the ragdoll still holds the old one as its owner.
  bodyRagdoll.setOwner(this);
}

void Player::ensureRagdoll() {
  Chr::ensureRagdoll();
  // Set after the base call, which may have just made the ragdoll.
  ragdoll.setGroup(GROUP_PLAYER);
}

void Player::die() {
  Chr::die();
  // The frame updates the grab only while the hero is alive, so a held item would otherwise never
  // be let go.
  releaseGrab();
}

void Player::mount(Horse &h) {
  if (!QuestDone) {
    ShowQuestMessage(MountRefusal);
    return;
  }
  // Kept to tell afterwards whether the base call really put the hero on another horse.
  const UID before = horse.id;
  if (CursorTarget.obj.valid() && !CursorTarget.obj.differs(&h)) CursorTarget.obj.clear();
  Chr::mount(h);
  // The cape is made again only when the identifier changed. It comes after the mount, so
  // createCape finds the horse and lays the cloth for riding.
  if (type == CHR_SORCERESS && std::memcmp(before.b, horse.id.b, sizeof(before.b))) createCape();
}

void Player::useDoor(Door &door) {
  // A door lacking a world or a waypoint leads nowhere and shows the closing message. Otherwise a
  // door to "cave" requests "world/cave.world".
  if (!door.world.length() || !door.waypoint.length()) {
    ShowQuestMessage(DemoEnd);
    return;
  }
  GameSave.requestChange(Str(u"world/") + door.world + u".world", door.waypoint);
}

// Scales the hero's sounds down as a whole: the pickup sound at 0.5 plays at 0.18.
void Player::playSound(const Str &sound, Flt, Flt volume) { PlaySound(sound, volume * 0.36f, 0); }

// --- record ---

void Player::save(File &f) {
  // The order here is the record's format, and load must read in the same order. The cape is not
  // written, since load builds it again.
  Chr::save(f);
  f.put(lastPos);
  lightParticles.save(f, true, nullptr);
  healParticles.save(f, true, nullptr);
  if (type == CHR_SORCERESS) bodyRagdoll.save(f, true);
}

Bool Player::load(File &f) {
  // The 12 bytes are the three floats of the position. Any failed read ends the load with false.
  if (!Chr::load(f) || !f.get(&lastPos, 12)) return false;
  if (!lightParticles.loadFile(f, nullptr) || !healParticles.loadFile(f, nullptr)) return false;
  ctrl.actor.setGroup(GROUP_PLAYER);
  if (type == CHR_SORCERESS) {
    bodyRagdoll.del();
    // The ragdoll is built from the loaded skeleton first, so that its bones exist when their
    // saved state is read.
    if (!bodyRagdoll.createTry(skel, 1, true) || !bodyRagdoll.load(f)) return false;
    bodyRagdoll.setOwner(this).setGroup(GROUP_BODY_RAGDOLL).setRayHits(false);
    // Last, because the cape is attached to the ragdoll just restored.
    createCape();
  }
  return true;
}
