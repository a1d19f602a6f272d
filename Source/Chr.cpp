// The game's character (Source/Chr.h). Sections: construction and creation, items and equipment,
// actions, the frame, animation, death and damage, riding, talk and torches, sounds, record.
// Melee combat is Melee.cpp's.
#include "Source/Chr.h"
#include "Source/Door.h"
#include "Source/GameState.h"
#include "Source/Horse.h"
#include "Source/Inventory.h"
#include "Source/Quest.h"
#include "Source/Save.h"
#include "Source/Storage.h"
#include "game/World.h"
#include "graphics/Light.h"
#include "input/Keyboard.h"
#include "math/Random.h"
#include "math/Shape.h"
#include "math/Solids.h"
#include "mesh/Mesh.h"
#include "misc/Clock.h"
#include "misc/File.h"
#include "misc/Text.h"
#include "sound/Sound.h"

#include <algorithm>
#include <cmath>

using namespace KV;

// Gives characters their equipment, actions, riding, injury, talk and saved record on top of
// Game::Chr. Items live in the inventory, and the slots merely refer to them, so an item's slots
// are cleared before it is removed. The chosen action, its target and its timer are carried out by
// updateAction just before the base update moves the body; held items, breath and swings follow
// once the body has its new place. Riding is a link held on both sides, the character's horse and
// the horse's rider, and the frame update ends it when the two disagree.
const char16_t *const QuestThanksAgain = u"Again thank you so much!";
const char16_t *const QuestThanks = u"Thanks for bringing back the items.\nYou're awesome!\nThe horse is yours.";
const char16_t *const QuestRequest =
    u"Please help fellow Adventurer!\nThose nasty goblins stole my precious items, please bring them back.\nIf you'll "
    u"return them safely I will give you my horse. You can find the two goblins behind the windmill, please hurry.";

static constexpr Int CHAIN_MAX = 64; // base sets followed before a chain counts as a loop
static constexpr Byte RAGDOLL_GROUP = GROUP_RAGDOLL;

// Picks one of n numbered variants of a sound, counted from 0, so n must match the number of files
// with that prefix.
static Str Numbered(CChar *prefix, UInt n, CChar *ext) { return Str(prefix) + UInt(RandomGen.below(n)) + ext; }

// --- construction and creation ---

Chr::Chr() {}

// The storage and inventory windows may still point at this character, so they are detached before
// it goes.
Chr::~Chr() {
  if (StorageGui.isOther(this)) StorageGui.other.clear();
  if (InventoryGui.owner == this) InventoryGui.setOwner(nullptr);
  for (ObjRef &s : slots) s.clear();
}

void Chr::create(ObjectParams &params) {
  Game::Chr::create(params);
  if (const Param *p = params.findParam(u"name")) name = p->asText();
  if (const Param *p = params.findParam(u"type")) type = std::max(p->asEnum(), 0);
  if (const Param *p = params.findParam(u"strength")) {
    const Flt s = p->asFlt();
    health = maxHealth = s * 10;
    // Health grows in proportion to the parameter but strength only with its logarithm: a value of
    // 10 gives 100 health and log2(11) * 1.7, about 5.9, strength.
    strength = std::log2(s + 1) * 1.7f;
  }
  if (const Param *p = params.findParam(u"magic")) {
    const Flt m = p->asFlt();
    mana = maxMana = m * 10;
    magic = std::log2(m + 1) * 0.29411763f;
  }
  if (const Param *p = params.findParam(u"dexterity")) dexterity = std::log2(p->asFlt() + 1) * 0.29411763f;
  // What the set and its base chain carry goes into the inventory; a stronger weapon takes the right hand.
  const ObjectParams *set = &params;
  // The character's own set comes first and its bases after it; the depth limit ends a chain that
  // leads back to itself.
  for (Int depth = 0; set && depth < CHAIN_MAX; depth++, set = set->base.resource())
    for (Int i = 0; i < set->subObjects.count; i++) {
      ObjectParams entry = set->subObjects[i];
      Item &item = inventory.add();
      item.create(entry);
      // A carried item must not collide, be hit by rays or fall, so its actor is put to rest.
      item.actor.setCollision(false).setRayHits(false).setKinematic(true).setSleeping(true);
      Item *right = slotItem(SLOT_ARM_R);
      // With equal power the earlier item stays, so the character's own set wins over its bases.
      if (item.type == ITEM_WEAPON && (!right || item.power > right->power)) slots[SLOT_ARM_R].set(&item);
    }
  // Equipping waits until the weapons have been compared, so a weapon that was replaced on the way
  // never starts its effects.
  for (Int s = SLOT_NUM - 1; s >= 0; s--)
    if (Item *item = slotItem(s)) equip(*item);
  speed *= 1.3f;
  ctrl.actor.setContinuousCollision(true).setDamping(0.1f);
  bindHoldAnims();
}

// The two animation pointers are not part of the saved record, so both create and load have to
// fetch them here.
void Chr::bindHoldAnims() {
  holdAnimLeft = &skel.requireSkelAnim(u"anim/hold ready-L.anim");
  holdAnimRight = &skel.requireSkelAnim(u"anim/hold ready-r.anim");
}

// The rider's position and pose are computed from the horse's, in alignToSaddle and
// updateSkeleton, which is why the horse is named here.
Game::Obj *Chr::dependsOn() { return horse.valid() ? horse.object : nullptr; }

Vec Chr::pos() {
  // In ragdoll mode 2 the first bone stands for the character, so distances and sounds follow the
  // fallen body and not the controller.
  if (ragdollMode == 2 && ragdoll.bones.count) return ragdoll.bones[0].actor.getPosition();
  return ctrl.actor.getPosition();
}

// --- items and equipment ---

Item *Chr::slotItem(Int slot) const {
  // As an unsigned number a negative slot becomes huge, so one comparison covers both ends of the
  // range.
  if (UInt(slot) >= UInt(SLOT_NUM) || !slots[slot].valid()) return nullptr;
  return dynamic_cast<Item *>(slots[slot].object);
}

Bool Chr::canSwapSlots(Int a, Int b) const {
  if (UInt(a) >= UInt(SLOT_NUM) || UInt(b) >= UInt(SLOT_NUM)) return false;
  const Item *ia = slotItem(a), *ib = slotItem(b);
  // Each item has to fit the slot it would move to; an empty slot puts up no obstacle, so this
  // also covers a plain move.
  return (!ia || ia->fitsSlot(b)) && (!ib || ib->fitsSlot(a));
}

void Chr::onItemRemoved() {
  InventoryGui.refreshIfOwner(this);
  if (StorageGui.isOther(this)) StorageGui.refresh();
}

void Chr::onItemRemoving(Game::Obj &obj) {
  if (Item *item = dynamic_cast<Item *>(&obj)) item->stopEffects();
  // Must run while the item still exists, since the slots are found by comparing with its
  // reference. An item held in two slots is cleared from both.
  for (ObjRef &s : slots)
    if (!s.differs(&obj)) s.clear();
}

void Chr::onItemAdded(Game::Obj &obj) {
  Item *item = dynamic_cast<Item *>(&obj);
  if (alive() && item) {
    if (InventoryGui.owner == this && InventoryGui.isShown()) {
      // With the inventory window open a new item goes to the cursor, or with Ctrl held just into
      // the inventory. Otherwise weapons and torches go to the first free hand they fit, the right
      // one first.
      if (!Keyboard.ctrl) slots[SLOT_CURSOR].set(item);
    } else if (item->type == ITEM_WEAPON || (item->type == ITEM_USABLE && item->isTorch())) {
      for (Int s : {SLOT_ARM_R, SLOT_ARM_L})
        if (!slots[s].valid() && item->fitsSlot(s)) {
          slots[s].set(item);
          equip(*item);
          break;
        }
    }
  }
  InventoryGui.refreshIfOwner(this);
  if (StorageGui.isOther(this)) StorageGui.refresh();
}

Game::Obj *Chr::drop(Game::Obj &item, const Matrix *matrix) {
  Game::Obj *dropped = Game::Chr::drop(item, matrix);
  if (dropped) playSound(u"sound/drop/drop.ogg", 1, 0.7f);
  return dropped;
}

// Starts the effects and plays the sound but does not touch the slots; callers put the item in its
// slot first.
void Chr::equip(Item &item) {
  item.startEffects();
  Str sound;
  if (item.type == ITEM_WEAPON) {
    sound = item.type2 == 1 ? Numbered(u"sound/equip/sword/", 3, u".wav") : Str(u"sound/equip/axe.ogg");
  } else if (item.type == ITEM_ARMOUR) {
    static CChar *const armour[6] = {u"sound/equip/shield/metal.ogg", u"sound/equip/helmet.ogg", u"sound/equip/body/chainmail.ogg",
                                     u"sound/equip/pants.ogg",        u"sound/equip/gauntlet.ogg", u"sound/equip/boot.wav"};
    // A kind outside the table leaves the sound empty, and the check at the end then plays
    // nothing.
    if (item.type2 < 6) sound = armour[item.type2];
  } else if (item.type == ITEM_USABLE && item.isTorch()) {
    sound = u"sound/equip/axe.ogg";
  }
  if (sound.length()) playSound(sound, 1, 1);
}

void Chr::usePotion(Item &item) {
  if (inventory.indexOf(&item) < 0 || item.type != ITEM_USABLE) return;
  // The maximum caps the gain: 95 health of 100 and a power of 20 give 100, and the potion is used
  // up all the same. The power is read before the item is removed.
  if (TextContains(item.name.text(), u"Health Potion")) health = std::min(health + item.power, maxHealth);
  else if (TextContains(item.name.text(), u"Mana Potion")) mana = std::min(mana + item.power, maxMana);
  else return;
  removeItem(item);
  playSound(u"sound/use/potion.ogg", 1, 1);
}

void Chr::removeItem(Item &item) {
  if (inventory.indexOf(&item) < 0) return;
  // Effects and slots are let go before the element is removed, and the windows are refreshed
  // after it, so they show the new content.
  onItemRemoving(item);
  inventory.removeElm(&item);
  onItemRemoved();
}

// --- actions ---

void Chr::stopActions() {
  Game::Chr::stopAction();
  target.clear();
  action = ACTION_NONE;
  actionTimer = 0;
}

Bool Chr::moveTo(const Vec &point) {
  stopActions();
  if (!Game::Chr::moveTo(point)) return false;
  action = ACTION_MOVE;
  return true;
}

void Chr::approach(Game::Obj &obj) {
  stopActions();
  target.set(&obj);
  action = ACTION_APPROACH;
}

void Chr::attack(Game::Obj &obj) {
  stopActions();
  target.set(&obj);
  action = ACTION_ATTACK;
}

// Tries the point itself, then 8 points around it at steps of 0.6, 1.2 and 1.8, and takes the
// first one that can be walked to. This helps when the target's own body blocks its place.
Bool Chr::moveNear(const Vec &point, Bool rings) {
  if (Game::Chr::moveTo(point)) return true;
  if (!rings) return false;
  for (Int ring = 1; ring <= 3; ring++) {
    const Flt d = ring * 0.6f;
    for (Int x = -1; x <= 1; x++)
      for (Int z = -1; z <= 1; z++)
        if ((x || z) && Game::Chr::moveTo(point + Vec(x * d, 0, z * d))) return true;
  }
  return false;
}

void Chr::updateAction() {
  const Flt dt = Clock.gameDelta;
  switch (action) {
    case ACTION_MOVE:
      // The base class has an action field of its own; once it has left 1, the walk begun by
      // moveTo is over.
      if (Game::Chr::action != 1) stopActions();
      break;
    case ACTION_APPROACH:
      if (!target.valid()) {
        stopActions();
      } else if (inUseRange(target.object)) {
        Game::Obj &obj = *target.object;
        // Stopping clears the target, so the object is taken out of it beforehand.
        stopActions();
        interact(obj);
      } else if ((actionTimer -= dt) <= 0) {
        if (moveNear(target.object->pos(), true)) actionTimer = 1;
        else stopActions();
      }
      break;
    case ACTION_ATTACK: {
      const Chr *victim = target.valid() ? dynamic_cast<Chr *>(target.object) : nullptr;
      if (!target.valid() || (victim && !victim->alive())) {
        stopActions();
      } else if (inAttackRange(target.object)) {
        // Only the base's walking stops; the action and target stay, so the chase resumes when the
        // target steps away.
        Game::Chr::stopAction();
      } else if ((actionTimer -= dt) <= 0) {
        if (moveNear(target.object->pos(), true)) actionTimer = RandomGen.range(0.05f, 0.1f);
        else stopActions();
      }
      break;
    }
    default: break;
  }
}

Flt Chr::weaponReach(Bool left) {
  Flt reach = 0;
  // Takes the weapon's length from the top of its mesh box, so the mesh has to extend along +y
  // from the grip. An empty hand or a short weapon counts as 0.5.
  if (Item *item = slotItem(left ? SLOT_ARM_L : SLOT_ARM_R))
    if (const Mesh *m = item->mesh.resource()) reach = m->box.max.y * item->scale;
  return std::max(reach, 0.5f);
}

static Capsule ControllerCapsule(Game::Chr &c) {
  const Shape s = c.ctrl.actor.firstShape(false);
  return s.type == SHAPE_CAPSULE ? s.capsule : Capsule(c.ctrl.radius, c.ctrl.height, c.ctrl.actor.getPosition(), Vec(0, 1, 0));
}

Bool Chr::inAttackRange(Game::Obj *obj) {
  Chr *other = dynamic_cast<Chr *>(obj);
  if (!other) return false;
  // The gap is measured between the two capsules: a weapon 1.1 long hits across 0.8, a bare hand
  // across 0.2.
  const Flt reach = std::max(weaponReach(false) - 0.3f, 0.0f);
  return Distance(ControllerCapsule(*this), ControllerCapsule(*other)) <= reach;
}

Bool Chr::inUseRange(Game::Obj *obj) {
  if (!obj) return false;
  const Flt r = ctrl.radius, d = (obj->pos() - pos()).length();
  if (Chr *other = dynamic_cast<Chr *>(obj)) return d <= r + other->ctrl.radius + 1.2f;
  if (Horse *horse = dynamic_cast<Horse *>(obj)) return d <= r + horse->ctrl.radius + 1.2f;
  // Doors are measured to their shape and not their centre, so a wide door can be used from its
  // edge.
  if (Game::Door *door = dynamic_cast<Game::Door *>(obj)) return Distance(Shape(pos()), door->actor.firstShape(false)) <= r + 1.2f;
  return d <= r + 1.6f; // items, torch holders and the rest
}

void Chr::interact(Game::Obj &obj) {
  if (dynamic_cast<Item *>(&obj)) pickUp(obj);
  else if (Horse *h = dynamic_cast<Horse *>(&obj)) mount(*h);
  else if (Door *door = dynamic_cast<Door *>(&obj)) useDoor(*door);
  else if (Chr *other = dynamic_cast<Chr *>(&obj)) talk(*other);
  else if (dynamic_cast<Torchiere *>(&obj)) useTorch(obj);
}

void Chr::resolveReferences() {
  horse.resolveAs<Horse>();
  target.resolve();
}

Horse *Chr::ridden() const { return horse.valid() ? dynamic_cast<Horse *>(horse.object) : nullptr; }

// --- the frame ---

Bool Chr::update() {
  const Flt dt = Clock.gameDelta;
  // The ragdoll's own gravity is switched off in ensureRagdoll and startRagdoll; this steady pull
  // of 8 takes its place.
  if (ragdollMode == 2)
    for (Int i = 0; i < ragdoll.bones.count; i++) ragdoll.bones[i].actor.applyAcceleration(Vec(0, -8, 0));
  // HoldsId is also true for a horse that no longer exists, where valid is false, so a broken link
  // gets cleaned up by dismount.
  if (HoldsId(horse)) {
    Horse *h = ridden();
    if (!h || h->rider.differs(this)) dismount();
    if (horse.valid()) {
      alignToSaddle();
      stopActions();
      // Emptied before the base update reads it, so a rider does not walk; just the T and G turn
      // gets through.
      input = Game::ChrInput();
      input.turn.y = Int(Keyboard.keyState[20] & 1) - Int(Keyboard.keyState[34] & 1); // T, G
    }
  }
  updateAction();
  if (!Game::Chr::update()) return false;
  inWater = TheWorld.waterAt(pos(), nullptr) != nullptr;
  if (inWater) {
    ctrl.setFlyMode(true);
    ctrl.actor.setDamping(1.6f);
    flySpeed = 2.9f;
  } else {
    ctrl.setFlyMode(false);
    ctrl.actor.setDamping(0.1f);
  }
  const OrientationPos *head = skel.pointByName("Head");
  // Breath drains only while the head is under water: 15 seconds from full to empty, 3 seconds to
  // refill. At zero the character loses 10 health a second, with no attacker named.
  if (inWater && head && TheWorld.waterAt(head->pos, nullptr)) breath -= dt / 15;
  else breath += dt / 3;
  breath = Sat(breath);
  if (breath <= 0) damage(dt * 10, nullptr);
  updateHeldItems();
  advanceBlades();
  swingUpdate();
  const Flt h = 1 - 0.3f * animState.move * animState.run;
  MoveTowards(holdLeft, slots[SLOT_ARM_L].valid() ? h : 0, 4 * dt, 2 * dt);
  MoveTowards(holdRight, slots[SLOT_ARM_R].valid() ? h : 0, 4 * dt, 2 * dt);
  return true;
}

void Chr::placeHeld(Int slot, CChar8 *point) {
  Item *item = slotItem(slot);
  const OrientationPos *p = item ? skel.pointByName(point) : nullptr;
  if (!p) return;
  // The old matrix is read before the item moves, because the difference gives its drawing
  // velocity; a frame of zero length is skipped to avoid dividing by it.
  const Matrix before = item->matrix(), now = Matrix::fromOrientation(*p);
  item->setMatrix(now);
  item->update();
  const Flt dt = Clock.gameDelta;
  if (dt > 0) item->setDrawVelocity((now.pos - before.pos) / dt, Vec(0, 0, 0));
}

void Chr::updateHeldItems() {
  if (InventoryGui.owner == this) InventoryGui.handleMouse(*this);
  placeHeld(SLOT_ARM_L, "HandL");
  placeHeld(SLOT_ARM_R, "HandR");
}

// --- drawing ---

UInt Chr::drawMain() {
  const Bool lit = CursorTarget.highlight && CursorTarget.obj.valid() && !CursorTarget.obj.differs(this);
  SetHighlightColor(lit ? Color(34, 85, 85, 255) : Color(0, 0, 0, 255));
  UInt passes = Game::Chr::drawMain();
  // Reset before the hands are drawn, so the highlight does not spread to held items or later
  // objects.
  SetHighlightColor(Color(0, 0, 0, 255));
  for (Int s : {SLOT_ARM_L, SLOT_ARM_R})
    if (Item *item = slotItem(s)) passes |= item->drawMain();
  return passes;
}

void Chr::drawShadowMap() {
  for (Int s : {SLOT_ARM_L, SLOT_ARM_R})
    if (Item *item = slotItem(s)) item->drawShadowMap();
  Game::Chr::drawShadowMap();
}

void Chr::drawBlend() {
  for (Int s : {SLOT_ARM_L, SLOT_ARM_R})
    if (Item *item = slotItem(s)) item->drawBlend();
}

void Chr::drawPalettePass0() {
  for (Int s : {SLOT_ARM_L, SLOT_ARM_R})
    if (Item *item = slotItem(s)) item->drawPalettePass0();
}

// --- animation ---

void Chr::animateBody() {
  // On horseback the riding pose replaces the base animation. The hold poses and then the previous
  // and current swing are laid over either one, in that order.
  if (horse.valid()) {
    skel.resetPose();
    skel.applyAnimByName(u"anim/ride.anim", animState.time, 1);
  } else {
    Game::Chr::animateBody();
  }
  skel.applyAnim(holdAnimLeft, Clock.gameTime, SmoothCubic(holdLeft));
  skel.applyAnim(holdAnimRight, Clock.gameTime, SmoothCubic(holdRight));
  skel.applyState(swingPrev.anim);
  skel.applyState(swingCur.anim);
}

void Chr::updateSkeleton(const Matrix &root) {
  skel.computeMatrices(root);
  Horse *h = ridden();
  if (!h || !h->skel.skeleton || !skel.skeleton) return;
  // alignToSaddle uses unposed heights; this moves the posed skeleton so that both Saddle points
  // meet while the animations play. The horse's points must already be computed for this frame.
  const Vec mine = skel.points[skel.requirePointIndex("Saddle")].pos;
  skel.shift(h->skel.points[h->skel.requirePointIndex("Saddle")].pos - mine);
}

void Chr::ensureRagdoll() {
  Game::Chr::ensureRagdoll();
  // The high damping makes a body drift slowly in water, where 0.1 lets it drop freely on land.
  ragdoll.setGroup(RAGDOLL_GROUP).setDamping(inWater ? 14 : 0.1f).setGravity(false);
}

void Chr::startRagdoll() {
  Game::Chr::startRagdoll();
  ragdoll.setGravity(false);
}

void Chr::unfreeze() {
  Game::Chr::unfreeze();
  // The base call may set the body moving again, but a rider has to stay kinematic to follow the
  // saddle.
  if (HoldsId(horse)) ctrl.actor.setKinematic(true);
}

// --- death and damage ---

void Chr::die() {
  // Getting off comes first, since it moves the character aside and restores its controller before
  // the ragdoll takes over. Just the cursor and hand items are dropped; the rest can be taken
  // through talk.
  dismount();
  startRagdoll();
  for (Int s : {SLOT_CURSOR, SLOT_ARM_L, SLOT_ARM_R})
    if (Item *item = slotItem(s)) drop(*item, nullptr);
  switch (type) {
    case CHR_GOBLIN: playSound(Numbered(u"sound/death/goblin/", 2, u".wav"), 1, 1); break;
    case CHR_BONE: playSound(Numbered(u"sound/death/bone/", 2, u".wav"), 1, 1); break;
    case CHR_DEMON: playSound(Numbered(u"sound/death/demon/", 2, u".wav"), 1, 1); break;
    default: playSound(Numbered(u"sound/death/flesh/", 1, u".wav"), 1, 1); break;
  }
}

void Chr::damage(Flt amount, Game::Obj *) {
  // Further hits on a dead character end here, so die does not run a second time.
  if (health <= 0) return;
  health = std::max(health - amount, 0.0f);
  if (health <= 0) die();
}

// --- riding ---
// A horse that is gone (another world, or deleted) lets its rider go without the sideways step.

void Chr::dismount() {
  if (!HoldsId(horse)) return;
  if (Horse *h = ridden()) {
    // Steps 1.5 to the side of the body before collision is switched on again, so the rider does
    // not end up inside the horse.
    Vec side = skel.root.matrix.x;
    side.setLength(1.5f);
    setPos(pos() + side);
    h->rider.clear();
  }
  horse.clear();
  ctrl.actor.setCollision(true).setKinematic(false);
}

void Chr::mount(Horse &h) {
  if (horse.valid() && !horse.differs(&h)) return;
  dismount();
  // Checked after leaving the old horse, so trying to mount an occupied one leaves the character
  // on foot.
  if (h.rider.valid()) return;
  h.rider.set(this);
  horse.set(&h);
  ctrl.actor.setCollision(false).setKinematic(true);
  setPos(h.pos());
  alignToSaddle();
  stopActions();
}

void Chr::alignToSaddle() {
  Horse *h = ridden();
  if (!h || !h->skel.skeleton || !skel.skeleton) return;
  const Flt horseSaddle = h->skel.skeleton->points[h->skel.requirePointIndex("Saddle")].pos.y * h->skel.scale;
  const Flt mySaddle = skel.skeleton->points[skel.requirePointIndex("Saddle")].pos.y * skel.scale;
  // Raises the rider by the difference of the saddle heights: 1.6 on the horse and 0.9 on the
  // rider give 0.7 above the horse's position.
  ctrl.actor.setPosition(h->ctrl.actor.getPosition() + Vec(0, horseSaddle - mySaddle, 0));
  yaw = h->facing + h->bodyTurn;
}

// --- talk and torches ---

void Chr::talk(Chr &other) {
  if (other.alive()) {
    if (other.type != CHR_QUEST_GIVER) return;
    if (QuestDone) {
      ShowQuestMessage(QuestThanksAgain);
      return;
    }
    static CChar *const wanted[3] = {u"Chalice", u"Wine", u"Key"};
    Item *found[3] = {};
    // Counting down leaves the first match of each name in found, so extra copies stay in the
    // inventory.
    for (Int i = inventory.count() - 1; i >= 0; i--)
      for (Int k = 0; k < 3; k++)
        if (EqualText(inventory.elm(i).name.text(), wanted[k])) found[k] = &inventory.elm(i);
    if (found[0] && found[1] && found[2]) {
      for (Item *item : found) removeItem(*item);
      ShowQuestMessage(QuestThanks);
      QuestDone = true;
    } else {
      ShowQuestMessage(QuestRequest);
    }
    return;
  }
  // Reached just for a dead character: its inventory opens as storage beside the player's own.
  StorageGui.setOther(&other);
  StorageGui.open();
  InventoryGui.show();
}

void Chr::useTorch(Game::Obj &holder) {
  Memv *held = holder.items();
  // A holder that has something gives it up first; placing a torch is tried when it is empty, the
  // one on the cursor before those in the inventory.
  if (held && held->count()) {
    takeFrom(*static_cast<Game::Obj *>(held->elm(0)), holder);
    return;
  }
  Item *cursor = slotItem(SLOT_CURSOR);
  if (cursor && cursor->isTorch()) {
    giveTo(*cursor, holder);
    return;
  }
  for (Int i = inventory.count() - 1; i >= 0; i--)
    if (inventory.elm(i).isTorch()) {
      giveTo(inventory.elm(i), holder);
      return;
    }
}

// --- sounds ---

void Chr::playSound(const Str &sound, Flt range, Flt volume) { PlaySound3D(sound, pos(), range * 2.5f, volume, 0); }

void Chr::onStep() { playSound(Numbered(u"sound/step/material/stone/r", 6, u".wav"), 1, 0.8f); }

// --- record ---

static void SaveSwing(File &f, const SwingState &s) {
  s.anim.save(f);
  f.putByte(s.left).putByte(s.id).put(s.dir);
}

static Bool LoadSwing(File &f, SwingState &s, const SkelInstance &skel) {
  // Read as a byte and compared, so a nonzero value counts as true.
  Byte left = 0;
  if (!s.anim.load(f, skel) || !f.get(&left, 1) || !f.get(&s.id, 1) || !f.get(&s.dir, 12)) return false;
  s.left = left != 0;
  return true;
}

void Chr::save(File &f) {
  Game::Chr::save(f);
  for (const SwingState *s : {&swingNext, &swingCur, &swingPrev}) SaveSwing(f, *s);
  // A slot is written as an index into the inventory, or -1 when empty, because references do not
  // outlast the session.
  for (const ObjRef &s : slots) f.putInt(s.object ? inventory.Memv::indexOf(s.object) : -1);
  horse.save(f);
  target.save(f);
  f.putByte(inWater);
  for (Flt v : {health, maxHealth, mana, maxMana, breath, dexterity, strength, magic}) f.put(v);
  f.put(bladeLeft.p).put(bladeRight.p);
  f.putByte(Byte(type)).putByte(Byte(action)).put(actionTimer).putStr(name);
}

Bool Chr::load(File &f) {
  if (!Game::Chr::load(f)) return false;
  for (SwingState *s : {&swingNext, &swingCur, &swingPrev})
    if (!LoadSwing(f, *s, skel)) return false;
  // Needs the inventory that the base load has read; an index outside it empties the slot instead
  // of failing the load.
  for (ObjRef &s : slots) {
    Int index = -1;
    if (!f.get(&index, 4)) return false;
    if (index >= 0 && index < inventory.count()) s.set(&inventory.elm(index));
    else s.clear();
  }
  Byte water = 0, t = 0, a = 0;
  // Holds the eight numbers in the order save writes them, so both lists must change together.
  Flt values[8];
  if (!horse.load(f) || !target.load(f) || !f.get(&water, 1) || !f.get(values, sizeof(values)) ||
      !f.get(bladeLeft.p, sizeof(bladeLeft.p)) || !f.get(bladeRight.p, sizeof(bladeRight.p)) || !f.get(&t, 1) ||
      !f.get(&a, 1) || !f.get(&actionTimer, 4) || !f.getStr(name))
    return false;
  inWater = water != 0;
  health = values[0], maxHealth = values[1], mana = values[2], maxMana = values[3];
  breath = values[4], dexterity = values[5], strength = values[6], magic = values[7];
  type = t;
  action = a;
  // Restarts the sounds of items in the slots from 1 up that had a channel when saved.
  for (Int s = 1; s < SLOT_NUM; s++)
    if (Item *item = slotItem(s))
      if (item->sound.channel) item->sound.play();
  InventoryGui.refreshIfOwner(this);
  bindHoldAnims();
  return true;
}
