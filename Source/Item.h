// The game's item: what characters pick up, carry, equip, store and drop (weapons, armour,
// torches, potions, the quest's objects), with its inventory icon and the looping sound of a
// burning item (its flame's particles, glow, light and looping sound). The same bytes move between
// the world's Items and every inventory: the particles emit from their own shape and the sound
// holds only its channel, so nothing points into the item and moving its bytes needs no mending.
//
// Threads: the world's driving thread.
#pragma once
#include "game/ObjClasses.h"
#include "graphics/Image.h"
#include "mesh/Particles.h"
#include "misc/Memv.h"
#include "misc/Str.h"
#include "sound/Sound.h"

namespace KV {
struct Rectangle;
}

enum ItemType : KV::Int { ITEM_WEAPON = 1, ITEM_ARMOUR = 3, ITEM_USABLE = 5 };
enum ItemArmour : KV::Byte { ARMOUR_SHIELD = 0, ARMOUR_HELMET = 1, ARMOUR_BODY = 2, ARMOUR_LEGS = 3, ARMOUR_HANDS = 4, ARMOUR_FEET = 5 };

constexpr KV::Flt ICON_UNITS_PER_PIXEL = 0.002f; // screen units an icon pixel takes

struct Item : KV::Game::Item {
  KV::Int type = 0;
  KV::Byte type2 = 0; // 255 when the enumeration has no such element
  KV::Str name;
  KV::Flt power = 0;
  KV::ImageRef icon;
  KV::Particles particles; // the burning effect; inactive for most items
  KV::Sound sound;         // the burning effect's loop
  KV::Bool particlesInWater = false;

  ~Item() override;
  void create(KV::ObjectParams &params) override;
  void pickedUp() override;
  void dropped() override;
  KV::Bool update() override;
  KV::UInt drawMain() override;
  void drawShadowMap() override;
  void drawBlend() override;
  void drawPalettePass0() override;
  void drawPalettePass1() override;
  void freeze() override;
  void unfreeze() override;
  void save(KV::File &f) override;
  KV::Bool load(KV::File &f) override;

  // Equipment slot `slot` (0..10) takes this item.
  KV::Bool fitsSlot(KV::Int slot) const;
  // Named with "Torch" in any case.
  KV::Bool isTorch() const;
  // Both: the live particles expire, so the flame is born again where the item is now. Starting:
  // the loop plays from the actor's place; stopping: it stops.
  void startEffects();
  void stopEffects();
  // The icon at 0.002 units a pixel, its top-left corner at `at`; nothing without an icon.
  void drawIcon(const KV::Vec2 &at);
  // The icon's size in screen units fitted into `region` keeping its aspect, centred on it.
  KV::Rectangle iconRect(const KV::Rectangle &region) const;
};

extern KV::MemvOf<Item> Items;

// A particle definition made s times as large: its two sizes (radius, wobble) and seven motion
// values (velocity, acceleration, random velocity), and its source shape.
void ScaleParticles(KV::Particles &p, KV::Flt s);
// The draw-pass bit of the particles' own pass.
inline KV::UInt ParticlesPassBit(const KV::Particles &p) { return 1u << p.pass; }
// The particles' source shape's centre in the world.
KV::Vec ParticlesSourceCentre(const KV::Particles &p);
