// The fire spell's projectile (Source/Fireball.h). Sections: the query callbacks, creation, the
// flight, the burst, drawing, record.
#include "Source/Fireball.h"
#include "Source/Chr.h"
#include "game/World.h"
#include "graphics/Frustum.h"
#include "graphics/Light.h"
#include "graphics/ParticleDraw.h"
#include "math/Random.h"
#include "math/Scalar.h"
#include "misc/Clock.h"
#include "misc/File.h"
#include "physics/Physics.h"

#include <algorithm>
#include <cmath>

using namespace KV;

// Flies a ball by testing each frame what it overlaps and what lies on its way, and turns it into
// a burst at the first contact that is not its caster's. The exploded flag divides its life:
// before it, ball, flame and sound move together; after it, only the particles go on. update
// returns the particles' own result, so the object lasts as long as they do. create zeroes the
// velocity, so the caster must set it afterwards.
MemvOf<Fireball> Fireballs(32);

static constexpr UInt FIREBALL_GROUPS = ~(1u << GROUP_BODY_RAGDOLL); // every group but 4
static const Matrix IDENTITY(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));

// --- the query callbacks ---

Bool FireballCutsCallback::hit(ActorBrief &actor) {
  if (owner && actor.owner == owner) return true;
  hitSomething = true;
  return false;
}

Bool FireballHitCallback::hit(QueryHit &h) {
  if (owner && h.owner == owner) return true;
  // Hits may come in any order, and the first is taken whatever dist holds. Distances 3, 1, 2
  // leave the record of 1; a tie keeps the earlier hit.
  if (hitSomething && !(h.dist < dist)) return true;
  hitSomething = true;
  dist = h.dist;
  record = h;
  return true;
}

// --- creation ---

Fireball::~Fireball() {
  sound.del();
  particles.del();
}

void Fireball::create(ObjectParams &params) {
  const Vec at = params.matrix.pos;
  Particles *def = ParticlesStore.getOrExit(u"particle/fire.particle");
  // The stored effect is shared, so this works on a copy: scaling the original would change it for
  // its other users.
  particles = *def;
  ParticlesStore.release(def);
  particles.matrix = IDENTITY;
  particles.matrix.pos = at;
  ScaleParticles(particles, 0.45f);
  particles.lifeTotal = 20;
  particles.time = 0;
  particles.fadeIn = 0.1f;
  // The count is raised before resetAll so that the added particles are initialised too; 10 become
  // 23.
  particles.particles.setNum(Int(std::lround(particles.particles.count * 2.3)));
  particles.resetAll();
  ball = Ball(0.1f, at);
  velocity = Vec(0, 0, 0);
  sound.create3D(u"sound/fire/gas.wav", at, 2.5f, true, 1, 0);
  sound.play();
}

Matrix Fireball::matrix() {
  Matrix m = IDENTITY;
  m.pos = ball.pos;
  return m;
}

void Fireball::resolveReferences() { owner.resolveAs<Chr>(); }

void Fireball::playSound(const Str &name, Flt range, Flt volume) { PlaySound3D(name, ball.pos, range * 2.5f, volume, 0); }

// --- the flight ---

Bool Fireball::update() {
  if (!exploded) {
    const Vec move = velocity * Clock.gameDelta;
    Game::Obj *caster = owner.valid() ? owner.object : nullptr;
    FireballCutsCallback cuts(caster);
    Physics.cuts(ball, cuts, FIREBALL_GROUPS);
    FireballHitCallback sweep(caster);
    Physics.sweep(ball, move, sweep, FIREBALL_GROUPS);
    // The overlap test catches an actor the ball already stands in. The sweep's record is
    // preferred, as it carries a contact point and a normal.
    if (cuts.hitSomething || sweep.hitSomething) hit(sweep.hitSomething ? &sweep.record : nullptr);
    // Asked again because hit may just have set the flag; the ball then stays where it was before
    // the move.
    if (!exploded) {
      ball.pos += move;
      particles.matrix.pos = ball.pos;
      sound.pos(ball.pos);
      sound.velocity(velocity);
    }
  }
  return particles.update();
}

// --- the burst ---

void Fireball::hit(const QueryHit *record) {
  if (exploded) return;
  exploded = true;
  sound.del();
  playSound(Str(u"sound/fire/hit/") + RandomGen.below(5) + u".wav", 3, 1);
  Chr *attacker = owner.valid() ? dynamic_cast<Chr *>(owner.object) : nullptr;
  Memc<Game::Obj *> found;
  // The radius of 10 only gathers candidates; the falloff below decides who is hurt.
  TheWorld.findInBall(found, Ball(10, ball.pos), -1);
  for (Int i = found.count - 1; i >= 0; i--) {
    Chr *c = dynamic_cast<Chr *>(found[i]);
    if (!c || !c->alive() || (owner.valid() && owner.object == c)) continue;
    Vec d = c->pos() - ball.pos;
    // The distance is taken from the character's controller radius, not its centre, and is 0
    // inside it. With l = 1, t is 0.5 and a damage of 40 hurts by 20; up to 0.5 the damage is
    // full, from 1.5 on there is none.
    const Flt l = std::max(d.length() - c->ctrl.radius, 0.0f);
    d.normalize();
    const Flt t = Sat(1.5f - l), k = RandomGen.range(0.8333333f, 1.2f);
    if (t > 0) c->takeHit(damage * t, d * (t * k * 2.5f), attacker);
  }
  // The flame turns into the burst: no new particles, the live ones thrown out and falling.
  particles.lifeTotal = 1.5f;
  particles.fadeIn = particles.fadeOut = 0;
  // The clock restarts so that the new life of 1.5 s counts from the burst.
  particles.time = 0;
  particles.accel = Vec(0, -12, 0);
  particles.emit = false;
  // Without a sweep hit there is no surface normal, so the sparks fly back along the path.
  Vec blast = record ? record->normal : -velocity;
  blast.normalize();
  for (Int i = 0; i < particles.particles.count; i++) {
    Particle &p = particles.particles[i];
    if (!(p.life > 0)) continue;
    if (record) p.pos += (record->pos - p.pos) * 0.25f;
    // Age grows less than life, so a particle steps back in its course: 0.5 of 1 becomes 1.28 of
    // 3.2, from half to 40%.
    p.age *= 2.5600002f;
    p.life *= 3.2f;
    p.radius *= 0.6f;
    p.vel = RandomGen.dirAround(blast, 1.2f) * 5;
  }
}

// --- drawing ---

UInt Fireball::drawMain() {
  LightPoint light;
  light.pos = particles.matrix.pos;
  light.power = particles.lightCenter(nullptr) * particles.opacity * 5;
  light.color = Vec(1, 0.9f, 0.8f);
  light.vol = 0;
  light.volMax = 0.5f;
  // Submitted before the visibility test, as a ball outside the view can still light what is
  // inside it.
  light.submit(0, this);
  if (!ViewFrustum.testBall(Ball(ball.radius + 3, ball.pos))) return 0;
  return Game::OBJ_PASS_BLEND | ParticlesPassBit(particles);
}

void Fireball::drawBlend() {
  particles.draw(1);
  if (exploded) return;
  ImageRef star;
  star.get(u"particle/star.gfx");
  if (star && BeginParticleDraw(star.resource(), 0)) {
    DrawParticle(Color(255, 255, 170, 0), 1, 0.15f, 1.1f, ball.pos, Vec(0, 0, 0));
    EndParticleDraw();
  }
}

void Fireball::drawPalettePass0() { particles.draw(1); }
void Fireball::drawPalettePass1() { particles.draw(1); }

void Fireball::freeze() { sound.stop(); }

void Fireball::unfreeze() {
  Game::Obj::unfreeze();
  if (sound.channel) sound.play();
}

// --- record ---

void Fireball::save(File &f) {
  Game::Obj::save(f);
  owner.save(f);
  particles.save(f, true, nullptr);
  sound.save(f);
  // load reads these fields in the same order and sizes, so the two must change together.
  f.putByte(exploded).put(damage).put(ball).put(velocity);
}

Bool Fireball::load(File &f) {
  if (!Game::Obj::load(f) || !owner.load(f) || !particles.loadFile(f, nullptr) || !sound.load(f)) return false;
  Byte e = 0;
  if (!f.get(&e, 1) || !f.get(&damage, 4) || !f.get(&ball, Int(sizeof(ball))) || !f.get(&velocity, 12)) return false;
  exploded = e != 0;
  return true;
}
