// The game's character: every creature, the shopkeeper and the hero. It adds to the engine's
// walking character the role-playing layer: name, creature type, health, mana and breath, three
// attribute factors, an inventory with eleven equipment slots, riding, a current action with a
// target, melee combat (Melee.cpp), death, potions, the quest talk and the character's sounds.
//
// The bytes of a character may be moved by the world's containers: nothing here points into the
// object (Str, Memv and ObjRef qualify; the swing states point into the skeleton's animation cache).
//
// Threads: the world's driving thread.
#pragma once
#include "Source/Item.h"
#include "Source/Objects.h"
#include "game/Chr.h"
#include "mesh/AnimationState.h"

struct Horse;
struct Door;

enum ChrType : KV::Int { CHR_FLESH = 0, CHR_GOBLIN = 1, CHR_BONE = 2, CHR_DEMON = 3, CHR_QUEST_GIVER = 4, CHR_SORCERESS = 7 };
enum ChrAction : KV::Int { ACTION_NONE = 0, ACTION_MOVE = 1, ACTION_APPROACH = 2, ACTION_ATTACK = 3 };
enum ChrSlot : KV::Int {
  SLOT_CURSOR = 0, SLOT_HEAD = 1, SLOT_NECK = 2, SLOT_ARM_L = 3, SLOT_ARM_R = 4, SLOT_BODY = 5, SLOT_HANDS = 6,
  SLOT_LEGS = 7, SLOT_FEET = 8, SLOT_FINGER_L = 9, SLOT_FINGER_R = 10, SLOT_NUM = 11,
};
// Physics groups of the game.
enum GameGroup : KV::Byte { GROUP_PLAYER = 1, GROUP_ITEM = 2, GROUP_RAGDOLL = 3, GROUP_BODY_RAGDOLL = 4, GROUP_CAPE = 5 };

// The reference carries an identifier (valid or not).
inline KV::Bool HoldsId(const ObjRef &r) { return (r.id.i[0] | r.id.i[1] | r.id.i[2] | r.id.i[3]) != 0; }

struct SwingState {
  KV::AnimationState anim;
  KV::Bool left = false;
  KV::Byte id = 0;
  KV::Vec dir = KV::Vec(0, 0, 0); // a hit's push in the attacker's frame

  void clear() {
    anim.reset();
    left = false;
    id = 0;
    dir = KV::Vec(0, 0, 0);
  }
};

// The hand point, the item's tip one frame earlier, the tip now.
struct BladeTriangle {
  KV::Vec p[3] = {KV::Vec(0, 0, 0), KV::Vec(0, 0, 0), KV::Vec(0, 0, 0)};
};

struct Chr : KV::Game::Chr {
  KV::Bool inWater = false;
  KV::Int type = CHR_FLESH;
  KV::Int action = ACTION_NONE; // the game's action; Game::Chr::action is the walking
  KV::Flt actionTimer = 0;      // seconds until the path to the target is planned again
  KV::Str name;
  KV::Flt health = 100, maxHealth = 100, mana = 0, maxMana = 0;
  KV::Flt breath = 1; // 1 full lungs, 0 drowning
  KV::Flt dexterity = 1, strength = 1, magic = 0;
  SwingState swingNext, swingCur, swingPrev;
  BladeTriangle bladeLeft, bladeRight;
  KV::MemvOf<Item> inventory{32};
  ObjRef slots[SLOT_NUM];
  ObjRef horse, target;
  KV::Flt holdLeft = 0, holdRight = 0;
  KV::SkelAnim *holdAnimLeft = nullptr, *holdAnimRight = nullptr;

  Chr();
  ~Chr() override;

  void create(KV::ObjectParams &params) override;
  KV::Game::Obj *dependsOn() override;
  KV::Vec pos() override;
  KV::Memv *items() override { return &inventory; }
  void onItemRemoved() override;
  void onItemRemoving(KV::Game::Obj &item) override;
  void onItemAdded(KV::Game::Obj &item) override;
  KV::Game::Obj *drop(KV::Game::Obj &item, const KV::Matrix *matrix) override;
  void resolveReferences() override;
  KV::Bool update() override;
  KV::UInt drawMain() override;
  void drawShadowMap() override;
  void drawBlend() override;
  void drawPalettePass0() override;
  void unfreeze() override;
  void save(KV::File &f) override;
  KV::Bool load(KV::File &f) override;
  void onStep() override;
  void animateBody() override;
  void updateSkeleton(const KV::Matrix &root) override;
  void ensureRagdoll() override;
  void startRagdoll() override;

  virtual void stopActions();
  virtual void unnamed45() {}
  virtual KV::Bool moveTo(const KV::Vec &point);
  virtual void approach(KV::Game::Obj &obj);
  virtual void attack(KV::Game::Obj &obj);
  virtual void die();
  virtual void damage(KV::Flt amount, KV::Game::Obj *attacker);
  virtual void dismount();
  virtual void mount(Horse &horse);
  virtual void useDoor(Door &) {}
  virtual void talk(Chr &other);
  virtual void useTorch(KV::Game::Obj &holder); // a torch holder: any object holding items
  virtual void interact(KV::Game::Obj &obj);
  virtual void playSound(const KV::Str &name, KV::Flt range, KV::Flt volume);

  KV::Bool alive() const { return health > 0; }
  Item *slotItem(KV::Int slot) const; // the valid item of the slot, else null
  KV::Flt weaponReach(KV::Bool left);
  KV::Bool inAttackRange(KV::Game::Obj *obj);
  KV::Bool inUseRange(KV::Game::Obj *obj);
  KV::Bool moveNear(const KV::Vec &point, KV::Bool rings);
  void updateAction();
  void alignToSaddle();
  Horse *ridden() const; // the horse of a valid reference, else null
  void equip(Item &item);
  void usePotion(Item &item);
  void removeItem(Item &item);
  void bindHoldAnims();
  void updateHeldItems();
  KV::Bool canSwapSlots(KV::Int a, KV::Int b) const;

  // Melee (Melee.cpp).
  void startSwingLeft();
  void startSwingRight();
  void swingUpdate();
  void takeHit(KV::Flt damage, const KV::Vec &push, Chr *attacker);
  void applyPush(const KV::Vec &v);
  void advanceBlades();

 private:
  void startSwing(KV::Bool left);
  void placeHeld(KV::Int slot, KV::CChar8 *point);
};

// The quest giver's texts.
extern const char16_t *const QuestThanksAgain, *const QuestThanks, *const QuestRequest;
