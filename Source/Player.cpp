// The hero (Source/Player.h). Sections: construction and creation, the frame, keys and mouse,
// water exit, grab, spells, drawing, the rest of the overrides, record.
#include "Source/Player.h"
#include "Source/Door.h"
#include "Source/GameState.h"
#include "Source/Horse.h"
#include "Source/Inventory.h"
#include "Source/Quest.h"
#include "Source/Save.h"
#include "Source/StartUp.h"
#include "game/World.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "math/Ball.h"
#include "misc/Clock.h"
#include "misc/File.h"
#include "physics/Physics.h"
#include "sound/Sound.h"

#include <algorithm>
#include <cmath>

using namespace KV;

MemvOf<Player> Players(32);

const char16_t *const MountRefusal = u"You have not completed the quest yet.\nTalk to the shopkeeper for informations.";
const char16_t *const DemoEnd = u"Congratulations!\nYou have completed the demo.";

static constexpr UInt EXIT_GROUPS = ~0x1Eu; // every group but 1 to 4
static constexpr Flt TURN_LIMIT = 15.707963f; // radians a second the mouse may turn

Player *ThePlayer() { return Players.count() ? &Players.elm(0) : nullptr; }

Bool CursorFree() { return Mouse.visible() || FreeMouse; }

static Bool Held(Int key) { return Keyboard.keyState[key] & KEY_ON; }
static Bool Pushed(Int key) { return Keyboard.keyState[key] & KEY_PUSHED; }
static Bool Double(Int key) { return Keyboard.keyState[key] & KEY_DOUBLE; }

// --- construction and creation ---

Player::Player() { InventoryGui.setOwner(this); }

Player::~Player() {
  releaseGrab();
  bodyRagdoll.del();
}

void Player::create(ObjectParams &params) {
  Chr::create(params);
  lastPos = pos();
  ctrl.actor.setGroup(GROUP_PLAYER);
  if (type == CHR_SORCERESS && skel.skeleton) {
    Matrix m = params.alignedMatrix();
    m.orn().normalize();
    skel.resetPose();
    skel.computeMatrices(m);
    if (bodyRagdoll.createTry(skel, 1, true)) {
      bodyRagdoll.setOwner(this).setGroup(GROUP_BODY_RAGDOLL).setRayHits(false);
      bodyRagdoll.matchPose(skel, Vec(0, 0, 0), true);
    }
  }
}

// --- the frame ---

Bool Player::update() {
  const Flt dt = Clock.gameDelta;
  canLeaveWater = false;
  if (alive()) {
    health = std::min(health + 0.5f * dt, maxHealth);
    mana = std::min(mana + dt, maxMana);
    if (inWater) waterExit();
    if (Pushed(PKEY_Z)) {
      if (horse.valid()) {
        dismount();
      } else if (CursorTarget.obj.valid()) {
        Horse *h = dynamic_cast<Horse *>(CursorTarget.obj.object);
        if (h && inUseRange(h)) mount(*h);
      }
    }
    if (horse.valid()) {
      if (!CursorFree()) pitch += Clamp(Mouse.smoothDelta.y * 1.7f, -TURN_LIMIT * dt, TURN_LIMIT * dt);
    } else {
      readKeys();
    }
  }
  if (!Chr::update()) return false;
  lastPos = pos();
  if (InventoryGui.owner == this && !slots[SLOT_CURSOR].valid() && Pushed(PKEY_TAB)) InventoryGui.toggle();
  if (bodyRagdoll.bones.count) bodyRagdoll.matchPose(skel, ctrl.actor.getVelocity(), false);
  if (alive()) {
    updateGrab();
    if (Mouse.buttons[2] & BUTTON_PUSHED) cast(SelectedSpell);
  }
  if (lightTime > 0) lightTime = std::max(lightTime - dt, 0.0f);
  wasRiding = horse.valid();
  return true;
}

// --- keys and mouse ---

void Player::readKeys() {
  const Flt dt = Clock.gameDelta;
  const Bool moveKeys = Held(PKEY_W) || Held(PKEY_S) || Held(PKEY_A) || Held(PKEY_D) || Held(PKEY_SPACE) || Held(PKEY_LSHIFT);
  if (action != ACTION_NONE && moveKeys) stopActions();
  if (action == ACTION_ATTACK && target.valid() && inAttackRange(target.object)) {
    const Vec d = target.object->pos() - pos();
    const Flt limit = 4.712389f * dt;
    yaw += Clamp(AngleWrap(Angle(Vec2(d.x, d.z)) - (yaw + PI_2)), -limit, limit);
    if (!swingCur.anim.skelAnim) startSwingRight();
  }
  if (action != ACTION_NONE) return;
  input.move.z = Int(Held(PKEY_W)) - Int(Held(PKEY_S));
  input.move.x = Int(Held(PKEY_D)) - Int(Held(PKEY_A));
  input.move.y = Int(Held(PKEY_SPACE)) - Int(Held(PKEY_LSHIFT));
  input.dodge = Double(PKEY_D) ? 1 : Double(PKEY_A) ? -1 : 0;
  input.turn.x = Int(Held(PKEY_Q)) - Int(Held(PKEY_E));
  input.turn.y = Int(Held(PKEY_T)) - Int(Held(PKEY_G));
  input.crouch = Held(PKEY_LSHIFT) && !ctrl.fly;
  input.walk = Held(PKEY_LCTRL);
  input.jump = Pushed(PKEY_SPACE) ? 5 : 0;
  turnSpeed = ctrl.fly && input.move.z == 1 && !input.walk ? 1 : 3.5f;
  if (!CursorFree()) {
    yaw -= Clamp(Mouse.smoothDelta.x * 1.7f, -TURN_LIMIT * dt, TURN_LIMIT * dt);
    pitch += Clamp(Mouse.smoothDelta.y * 1.7f, -TURN_LIMIT * dt, TURN_LIMIT * dt);
  }
  const Bool desktop = !Gui.mouseFocus || Gui.mouseFocus == Gui.activeDesktop;
  if (!Mouse.visible() && desktop) {
    const Byte right = Mouse.buttons[1], left = Mouse.buttons[0];
    if ((right & BUTTON_ON) && (!swingCur.anim.skelAnim || (right & BUTTON_PUSHED))) startSwingRight();
    if ((left & BUTTON_ON) && (!swingCur.anim.skelAnim || (left & BUTTON_PUSHED))) startSwingLeft();
  }
}

// --- water exit ---

void Player::waterExit() {
  const Flt r = ctrl.radius, h = ctrl.height;
  Ball ball(0.7f * r, lastPos);
  const Vec up(0, h * 0.5f, 0);
  if (Physics.sweep(ball, up, nullptr, EXIT_GROUPS)) return;
  ball.pos += up;
  const Flt a = yaw + PI_2;
  const Vec forward = Vec(std::cos(a), 0, std::sin(a)) * (3 * r);
  if (Physics.sweep(ball, forward, nullptr, EXIT_GROUPS)) return;
  ball.pos += forward;
  Physics.sweepTo(ball, -up, EXIT_GROUPS);
  if (TheWorld.waterAt(ball.pos, nullptr)) return;
  for (Flt angle : {0.0f, 2.0943952f, 4.1887903f}) {
    const Vec start = ball.pos + Vec(std::cos(angle), 0, std::sin(angle)) * ball.radius;
    if (!Physics.rayCast(start, Vec(0, -1.4f * ball.radius, 0), nullptr, EXIT_GROUPS)) return;
  }
  canLeaveWater = true;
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
    if (Mouse.wheel > 0) grabDistance *= 1 + 0.2f * Mouse.wheel;
    else if (Mouse.wheel < 0) grabDistance /= 1 + 0.2f * -Mouse.wheel;
    grabDistance = Clamp(grabDistance, ctrl.radius, ctrl.radius + 1);
    if (head) grab.setTarget(head->pos + head->dir * grabDistance);
    return;
  }
  if (!Held(PKEY_LALT) || Mouse.visible() || !CursorTarget.obj.valid() || !head) return;
  Item *item = dynamic_cast<Item *>(CursorTarget.obj.object);
  if (!item) return;
  grabDistance = (CursorTarget.pos - head->pos).length();
  Vec local = CursorTarget.pos;
  local.div(item->actor.pose(), true);
  grabItem(*item, local, 5);
}

// --- spells ---

Bool Player::cast(Int spell) {
  switch (spell) {
    case 0:
      if (mana <= 15) return false;
      mana -= 15;
      lightTime = 45;
      playSound(u"sound/magic/light.ogg", 1, 1);
      return true;
    case 1:
      if (mana <= 25) return false;
      mana -= 25;
      health = std::min(health + 25, maxHealth);
      playSound(u"sound/magic/heal.ogg", 1, 1);
      return true;
    default: return false; // the fireball's class is not in the game yet: nothing is made
  }
}

// --- drawing ---

UInt Player::drawMain() {
  const Bool hideHead = ViewMode == 0;
  Mesh *m = mesh.resource();
  if (hideHead && m) m->hidePartsNamed("head");
  const UInt passes = Chr::drawMain();
  if (hideHead && m) m->showPartsNamed("head");
  return passes;
}

// --- the rest of the overrides ---

void Player::setPos(const Vec &p) {
  const Vec d = p - pos();
  Chr::setPos(p);
  lastPos += d;
  for (Int i = 0; i < bodyRagdoll.bones.count; i++) bodyRagdoll.bones[i].actor.setPosition(bodyRagdoll.bones[i].actor.getPosition() + d);
}

void Player::pickUp(Game::Obj &item) {
  Game::Obj::pickUp(item);
  playSound(u"sound/equip/pickup.ogg", 1, 0.5f);
}

void Player::relocated() {
  Chr::relocated();
  bodyRagdoll.setOwner(this);
}

void Player::ensureRagdoll() {
  Chr::ensureRagdoll();
  ragdoll.setGroup(GROUP_PLAYER);
}

void Player::die() {
  Chr::die();
  releaseGrab();
}

void Player::mount(Horse &h) {
  if (!QuestDone) {
    ShowQuestMessage(MountRefusal);
    return;
  }
  if (CursorTarget.obj.valid() && !CursorTarget.obj.differs(&h)) CursorTarget.obj.clear();
  Chr::mount(h);
}

void Player::useDoor(Door &door) {
  if (!door.world.length() || !door.waypoint.length()) {
    ShowQuestMessage(DemoEnd);
    return;
  }
  GameSave.requestChange(Str(u"world/") + door.world + u".world", door.waypoint);
}

void Player::playSound(const Str &sound, Flt, Flt volume) { PlaySound(sound, volume * 0.36f, 0); }

// --- record ---

void Player::save(File &f) {
  Chr::save(f);
  f.put(lastPos);
  if (type == CHR_SORCERESS) bodyRagdoll.save(f, true);
}

Bool Player::load(File &f) {
  if (!Chr::load(f) || !f.get(&lastPos, 12)) return false;
  ctrl.actor.setGroup(GROUP_PLAYER);
  if (type == CHR_SORCERESS) {
    bodyRagdoll.del();
    if (!bodyRagdoll.createTry(skel, 1, true) || !bodyRagdoll.load(f)) return false;
    bodyRagdoll.setOwner(this).setGroup(GROUP_BODY_RAGDOLL).setRayHits(false);
  }
  return true;
}
