// The game's item: creation from its parameters, icon, equip effects, slots and record.
#include "Source/Item.h"
#include "Source/GameState.h"
#include "game/ObjectParams.h"
#include "game/World.h"
#include "graphics/Light.h"
#include "math/Rectangle.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "misc/System.h"
#include "misc/Text.h"

#include <algorithm>

using namespace KV;

MemvOf<Item> Items(32);

static constexpr Int CHAIN_MAX = 64; // base sets followed before a chain counts as a loop
static constexpr Byte ITEM_GROUP = 2;

Item::~Item() { sound.del(); }

// --- creation ---

void Item::create(ObjectParams &params) {
  Game::Item::create(params);
  actor.setGroup(ITEM_GROUP);
  if (const Param *p = params.findParam(u"name")) name = p->asText();
  if (const Param *p = params.findParam(u"type")) type = std::max(p->asEnum(), 0);
  if (const Param *p = params.findParam(u"type2")) type2 = Byte(p->asEnum());
  if (const Param *p = params.findParam(u"power")) power = p->asFlt();
  // The first set of the chain stored as a file names the icon beside it.
  const ObjectParams *set = &params;
  for (Int depth = 0; set && depth < CHAIN_MAX && !icon.resource(); depth++, set = set->base.resource())
    if (CChar *file = ObjectParamsStore.fileName(set)) {
      const Str name = PathWithoutExt(Str(file)) + u".ico.gfx";
      if (PathExists(name)) icon.get(name);
    }
}

// --- equip effects ---

void Item::startEffects() {
  if (!sound.channel) return;
  sound.pos(actor.getPosition());
  sound.play();
}

void Item::stopEffects() { sound.stop(); }

void Item::pickedUp() {
  Game::Item::pickedUp();
  sound.stop();
}

void Item::dropped() {
  Game::Item::dropped();
  startEffects();
}

void Item::freeze() {
  Game::Item::freeze();
  sound.stop();
}

void Item::unfreeze() {
  Game::Item::unfreeze();
  if (sound.channel) sound.play();
}

// --- frame ---

Bool Item::update() { return Game::Item::update(); }

UInt Item::drawMain() {
  const Bool lit = CursorTarget.highlight && !CursorTarget.obj.differs(this) && CursorTarget.obj.valid();
  SetHighlightColor(lit ? Color(34, 85, 85, 255) : Color(0, 0, 0, 255));
  const UInt passes = Game::Item::drawMain();
  SetHighlightColor(Color(0, 0, 0, 255));
  return passes;
}

// --- slots ---

Bool Item::isTorch() const { return TextContains(name.text(), u"Torch"); }

Bool Item::fitsSlot(Int slot) const {
  switch (slot) {
    case 0: return true;
    case 1: return type == ITEM_ARMOUR && type2 == ARMOUR_HELMET;
    case 3:
    case 4: return type == ITEM_WEAPON || (type == ITEM_USABLE && isTorch());
    case 5: return type == ITEM_ARMOUR && type2 == ARMOUR_BODY;
    case 6: return type == ITEM_ARMOUR && type2 == ARMOUR_HANDS;
    case 7: return type == ITEM_ARMOUR && type2 == ARMOUR_LEGS;
    case 8: return type == ITEM_ARMOUR && type2 == ARMOUR_FEET;
    default: return false; // neck, fingers and anything past them
  }
}

// --- icon ---

Rectangle Item::iconRect(const Rectangle &region) const {
  const Image *image = icon.resource();
  if (!image) return Rectangle(region.center(), region.center());
  Flt w = image->w * ICON_UNITS_PER_PIXEL, h = image->h * ICON_UNITS_PER_PIXEL;
  if (w > region.width() && w > 0) h *= region.width() / w, w = region.width();
  if (h > region.height() && h > 0) w *= region.height() / h, h = region.height();
  const Vec2 c = region.center();
  return Rectangle(c.x - w * 0.5f, c.y - h * 0.5f, c.x + w * 0.5f, c.y + h * 0.5f);
}

void Item::drawIcon(const Vec2 &at) {
  const Image *image = icon.resource();
  if (!image) return;
  image->drawFit(Rectangle(at.x, at.y - image->h * ICON_UNITS_PER_PIXEL, at.x + image->w * ICON_UNITS_PER_PIXEL, at.y));
}

// --- record ---

void Item::save(File &f) {
  Game::Item::save(f);
  f.putByte(type2).put(power).putByte(Byte(type)).putStr(name);
  CChar *iconName = icon.resource() ? ImageStore.fileName(icon.resource()) : nullptr;
  f.putStr(iconName ? iconName : u"");
  sound.save(f);
}

Bool Item::load(File &f) {
  if (!Game::Item::load(f)) return false;
  actor.setGroup(ITEM_GROUP);
  Byte t = 0;
  Str iconName;
  if (!f.get(&type2, 1) || !f.get(&power, 4) || !f.get(&t, 1) || !f.getStr(name) || !f.getStr(iconName)) return false;
  type = t;
  icon.release();
  if (iconName.length()) icon.load(iconName);
  return sound.load(f);
}
