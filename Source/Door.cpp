// Doors into other worlds and torch holders (Source/Door.h). Sections: door, torch holder.
#include "Source/Door.h"
#include "Source/GameState.h"
#include "game/ObjectParams.h"
#include "graphics/Light.h"
#include "misc/File.h"

using namespace KV;

// Gives the engine's door a destination that comes from its parameters and is kept in its record,
// and implements a static holder that creates, places, updates and draws its own items. Items
// enter through onItemAdded, whether made in create or added later, and it pins the body to the
// holder and starts the effects. onItemRemoving is its counterpart.
MemvOf<Door> Doors(32);
MemvOf<Torchiere> Torchieres(32);

static constexpr Int CHAIN_MAX = 64; // base sets followed before a chain counts as a loop

static Bool Highlighted(Game::Obj *obj) {
  return CursorTarget.highlight && CursorTarget.obj.valid() && !CursorTarget.obj.differs(obj);
}

// --- door ---

void Door::create(ObjectParams &params) {
  Game::Door::create(params);
  if (const Param *p = params.findParam(u"world")) world = p->asText();
  if (const Param *p = params.findParam(u"pos")) waypoint = p->asText();
}

UInt Door::drawMain() {
  // The highlight colour is shared drawing state, so it goes back to black after the base draw;
  // otherwise the tint could reach what is drawn next.
  SetHighlightColor(Highlighted(this) ? Color(34, 85, 85, 255) : Color(0, 0, 0, 255));
  const UInt passes = Game::Door::drawMain();
  SetHighlightColor(Color(0, 0, 0, 255));
  return passes;
}

void Door::save(File &f) {
  Game::Door::save(f);
  f.putStr(world).putStr(waypoint);
}

// A record cut short fails, so the world drops the door instead of keeping half of it.
Bool Door::load(File &f) { return Game::Door::load(f) && f.getStr(world) && f.getStr(waypoint); }

// --- torch holder ---

void Torchiere::create(ObjectParams &params) {
  Game::Static::create(params);
  const ObjectParams *set = &params;
  // Follows the bases as well, so items listed in a base set are held too. Entries are not merged:
  // one listed in both sets gives two items.
  for (Int depth = 0; set && depth < CHAIN_MAX; depth++, set = set->base.resource())
    for (Int i = 0; i < set->subObjects.count; i++) {
      // Copied because create takes a changeable reference and the set may be a shared base.
      ObjectParams entry = set->subObjects[i];
      Item &item = held.add();
      item.create(entry);
      onItemAdded(item);
    }
}

void Torchiere::onItemRemoving(Game::Obj &obj) {
  Item *item = dynamic_cast<Item *>(&obj);
  if (!item) return;
  item->actor.setCollision(false).setRayHits(false).setKinematic(true).setSleeping(true);
  item->stopEffects();
}

void Torchiere::onItemAdded(Game::Obj &obj) {
  Item *item = dynamic_cast<Item *>(&obj);
  if (!item) return;
  Matrix local;
  local.identity();
  local.orn().scale(0.27f);
  local.pos = Vec(0, -0.2f, 0.08f);
  // The offset and the scale of 0.27 are in the holder's frame; multiplying by its matrix carries
  // them into the world.
  const Matrix pose = local * matrix();
  // The body is dynamic just long enough to have its velocities zeroed, then kinematic again so
  // that it stays where the holder put it.
  item->actor.setPose(pose).setCollision(true).setRayHits(true).setKinematic(false).setSleeping(false);
  item->actor.setVelocity(Vec(0, 0, 0)).setAngularVelocity(Vec(0, 0, 0));
  item->actor.setKinematic(true).setOwner(this);
  item->startEffects();
}

Bool Torchiere::update() {
  // Runs from the end so that an item leaving the list during its update does not make the loop
  // skip another.
  for (Int i = held.count() - 1; i >= 0; i--) held.elm(i).update();
  return true;
}

UInt Torchiere::drawMain() {
  UInt passes = Game::Static::drawMain();
  for (Int i = 0; i < held.count(); i++) passes |= held.elm(i).drawMain();
  return passes;
}

void Torchiere::drawShadowMap() {
  for (Int i = 0; i < held.count(); i++) held.elm(i).drawShadowMap();
  Game::Static::drawShadowMap();
}

void Torchiere::drawBlend() {
  for (Int i = 0; i < held.count(); i++) held.elm(i).drawBlend();
}

void Torchiere::drawPalettePass0() {
  for (Int i = 0; i < held.count(); i++) held.elm(i).drawPalettePass0();
}

Bool Torchiere::load(File &f) {
  if (!Game::Static::load(f)) return false;
  for (Int i = 0; i < held.count(); i++) held.elm(i).actor.setOwner(this);
  for (Int i = 0; i < held.count(); i++)
    if (held.elm(i).sound.channel) held.elm(i).sound.play();
  return true;
}
