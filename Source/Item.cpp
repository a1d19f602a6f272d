// The game's item: creation from its parameters, icon, equip effects, slots and record.
#include "Source/Item.h"
#include "Source/GameState.h"
#include "game/ObjectParams.h"
#include "game/World.h"
#include "graphics/Light.h"
#include "graphics/ParticleDraw.h"
#include "graphics/Renderer.h"
#include "math/Random.h"
#include "math/Rectangle.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "misc/System.h"
#include "misc/Text.h"

#include <algorithm>

using namespace KV;

// Builds a world item from its parameters, keeps its flame and torch sound in step with it, draws
// it and stores it. create walks the parameter sets from the item's own to its bases for the icon
// and the burning effect. update then moves the flame to the item's matrix and decides
// particlesInWater, which the draw methods read to leave flame, glow and light out. Picking up,
// dropping and freezing call the base class first and then stop or restart the effects. save and
// load must keep the same field order.
MemvOf<Item> Items(32);

static constexpr Int CHAIN_MAX = 64; // base sets followed before a chain counts as a loop
static constexpr Byte ITEM_GROUP = 2;

Item::~Item() {
  sound.del();
  particles.del();
}

// --- particles ---

void ScaleParticles(Particles &p, Flt s) {
  // Lengths and speeds grow together while the particles' life stays as it was: with s = 2 a flame
  // twice as wide also travels twice as far before it dies.
  p.radius *= s, p.offsetRange *= s;
  p.vel *= s, p.accel *= s, p.velRandom *= s;
  p.shape.scale(s);
}

// The shape is kept in the item's own space, so the result is only as fresh as p.matrix; create
// and update set the matrix before they ask for the centre.
Vec ParticlesSourceCentre(const Particles &p) { return p.shape.center() * p.matrix; }

// The type name of a carried entry: its own, else its base chain's.
static Bool IsParticlesEntry(const ObjectParams &entry) {
  const ObjectParams *set = &entry;
  // The nearest set with a type decides, even when that type is not particles; a set without one
  // defers to its base. A chain that loops ends after 64 sets and counts as no particles.
  for (Int depth = 0; set && depth < CHAIN_MAX; depth++, set = set->base.resource())
    if (set->type.length()) return EqualText(set->type, "OBJ_PARTICLES");
  return false;
}

// --- creation ---

void Item::create(ObjectParams &params) {
  Game::Item::create(params);
  actor.setGroup(ITEM_GROUP);
  if (const Param *p = params.findParam(u"name")) name = p->asText();
  // A negative enumeration value becomes 0, which is none of the ItemType values, so such an item
  // fits slot 0 only.
  if (const Param *p = params.findParam(u"type")) type = std::max(p->asEnum(), 0);
  if (const Param *p = params.findParam(u"type2")) type2 = Byte(p->asEnum());
  if (const Param *p = params.findParam(u"power")) power = p->asFlt();
  // The first set of the chain stored as a file names the icon beside it.
  const ObjectParams *set = &params;
  // The walk stops at the first icon obtained, so a derived item without a picture of its own
  // shows its base's. A set stored as "a/b.obj" is tried as "a/b.ico.gfx".
  for (Int depth = 0; set && depth < CHAIN_MAX && !icon.resource(); depth++, set = set->base.resource())
    if (CChar *file = ObjectParamsStore.fileName(set)) {
      const Str name = PathWithoutExt(Str(file)) + u".ico.gfx";
      if (PathExists(name)) icon.get(name);
    }
  // The burning effect: the first carried entry of the chain naming particles the store has.
  set = &params;
  // The break below leaves only the inner loop; the outer one ends because the copied definition
  // has made sourceKind non-zero.
  for (Int depth = 0; set && depth < CHAIN_MAX && !particles.sourceKind; depth++, set = set->base.resource())
    for (Int i = 0; i < set->subObjects.count; i++) {
      const ObjectParams &entry = set->subObjects[i];
      if (!IsParticlesEntry(entry)) continue;
      const Param *file = entry.findParam(u"particles");
      Particles *def = file ? ParticlesStore.get(file->asText()) : nullptr;
      if (!def) continue;
      // The item keeps its own copy, so the scaling and moving below leave the store's definition
      // alone and the reference can be given back at once.
      particles = *def;
      ParticlesStore.release(def);
      particles.matrix = matrix();
      ScaleParticles(particles, entry.scale());
      // Moved after scaling, so the lift stays 0.8 whatever the entry's scale.
      particles.shape.move(Vec(0, 0.8f, 0));
      sound.create3D(u"sound/fire/torch.wav", ParticlesSourceCentre(particles), 2, true, 0.3f, 0);
      // A random starting point keeps torches created together from sounding in unison.
      sound.setFraction(RandomGen.unit());
      sound.play();
      break;
    }
}

// --- equip effects ---

// Each live particle ages by its whole life, so it dies at the next update and is born again.
static void ExpireParticles(Particles &p) {
  for (Int i = 0; i < p.particles.count; i++) p.particles[i].age += p.particles[i].life;
}

void Item::startEffects() {
  ExpireParticles(particles);
  if (!sound.channel) return;
  sound.pos(actor.getPosition());
  sound.play();
}

void Item::stopEffects() {
  ExpireParticles(particles);
  sound.stop();
}

void Item::pickedUp() {
  Game::Item::pickedUp();
  sound.stop();
}

void Item::dropped() {
  // The flame keeps its old particles while carried, as pickedUp stops only the sound;
  // startEffects expires them so that none linger where the item was picked up.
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

Bool Item::update() {
  if (particles.sourceKind != PARTICLE_SOURCE_NONE) {
    // The matrix comes first: both the emission and the centre used for the sound and the water
    // test depend on it.
    particles.matrix = matrix();
    particles.update();
    const Vec centre = ParticlesSourceCentre(particles);
    sound.pos(centre);
    particlesInWater = TheWorld.waterAt(centre - Vec(0, 0.3f, 0), nullptr) != nullptr;
  }
  return Game::Item::update();
}

UInt Item::drawMain() {
  const Bool lit = CursorTarget.highlight && !CursorTarget.obj.differs(this) && CursorTarget.obj.valid();
  SetHighlightColor(lit ? Color(34, 85, 85, 255) : Color(0, 0, 0, 255));
  UInt passes = Game::Item::drawMain();
  // The highlight colour is shared drawing state, so it goes back to black or later objects would
  // be tinted too.
  SetHighlightColor(Color(0, 0, 0, 255));
  if (particles.sourceKind != PARTICLE_SOURCE_NONE && !particlesInWater) {
    LightPoint light;
    const Flt fade = particles.lightCenter(&light.pos);
    light.power = fade * 6;
    light.color = Vec(1, 1, 1);
    light.vol = 0;
    light.volMax = 0.5f;
    // The owner passed here is what drawShadowMap compares with CurLight.owner to keep the torch
    // from shadowing its own light.
    light.submitSqr(1, this);
    passes |= Game::OBJ_PASS_BLEND | ParticlesPassBit(particles);
  }
  return passes;
}

void Item::drawShadowMap() {
  // Its own torch light sees past the torch.
  if (Renderer.drawPass == PASS_SHADOW_MAP && CurLight.owner == this) return;
  Game::Item::drawShadowMap();
}

void Item::drawBlend() {
  if (particlesInWater || particles.sourceKind == PARTICLE_SOURCE_NONE) return;
  particles.draw(1);
  ImageRef glow;
  glow.get(u"particle/gauss.gfx");
  if (glow && BeginParticleDraw(glow.resource(), 0)) {
    DrawParticle(Color(255, 255, 170, 0), 1, 0.07f, 0.9f, ParticlesSourceCentre(particles), Vec(0, 0, 0));
    EndParticleDraw();
  }
}

void Item::drawPalettePass0() {
  if (!particlesInWater) particles.draw(1);
}

void Item::drawPalettePass1() {
  if (!particlesInWater) particles.draw(1);
}

// --- slots ---

Bool Item::isTorch() const { return TextContains(name.text(), u"Torch"); }

// Slots 3 and 4 are the arms and also take a torch, though its type is usable. A shield matches no
// case, so it fits slot 0 only.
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
  // The height is scaled before w is overwritten, since the ratio needs the old width. A 100 by 50
  // icon is 0.2 by 0.1; in a region 0.1 wide it becomes 0.1 by 0.05. Small icons are never
  // enlarged.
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
  particles.save(f, true, nullptr);
  sound.save(f);
}

Bool Item::load(File &f) {
  if (!Game::Item::load(f)) return false;
  // The group is set here as well, because a loaded item does not pass through create.
  actor.setGroup(ITEM_GROUP);
  Byte t = 0;
  Str iconName;
  // Same order and sizes as in save. A failed read returns false with the fields read so far
  // already changed.
  if (!f.get(&type2, 1) || !f.get(&power, 4) || !f.get(&t, 1) || !f.getStr(name) || !f.getStr(iconName)) return false;
  type = t;
  icon.release();
  if (iconName.length()) icon.load(iconName);
  if (!particles.loadFile(f, nullptr)) return false;
  return sound.load(f);
}
