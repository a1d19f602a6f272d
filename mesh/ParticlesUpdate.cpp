// Particle life: births at the source, the frame's update (system fade, following, motion) and the
// drawing into the immediate batch.
#include "mesh/Particles.h"

#include "graphics/ParticleDraw.h"
#include "graphics/Renderer.h"
#include "math/Ball.h"
#include "math/Random.h"
#include "math/Scalar.h"
#include "mesh/AnimatedSkeleton.h"
#include "mesh/Mesh.h"
#include "mesh/Skeleton.h"
#include "misc/Clock.h"

namespace KV {

namespace {

// Also the tolerance for follow: at or below it particles ignore the source's motion, and within
// it of 1 they ride along fully.
constexpr Flt EPS_LIFE = 0.000035f;

const Matrix IDENTITY(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));

// Null unless at least one bone exists, so the caller's count - 1 is a valid index.
const SkelInstance *SkelWithBones(CPtr source) {
  const SkelInstance *skel = static_cast<const SkelInstance *>(source);
  return skel && skel->skeleton && skel->skeleton->bones.count > 0 ? skel : nullptr;
}

} // namespace

// --- births ---

void Particles::resetParticle(Int i) {
  if (i < 0 || i >= particles.count) return;
  Particle &p = particles[i];
  // Life 0 makes the fade 0, and any later update with dt > 0 lands here again, so switching emit
  // on revives the particle.
  if (!emit) {
    p.age = p.life = 0;
    return;
  }
  // The fallback birth place when the source pointer or mesh is null or has nothing to pick from.
  Vec pos = matrix.pos;
  switch (sourceKind) {
    case PARTICLE_SOURCE_SHAPE: pos = RandomGen.pointOnShape(shape, inside) * matrix; break;
    case PARTICLE_SOURCE_SHAPE_PTR:
      if (source) pos = RandomGen.pointOnShape(*static_cast<const Shape *>(source), inside);
      break;
    case PARTICLE_SOURCE_SHAPES:
      if (source && sourceCount > 0)
        pos = RandomGen.pointOnShape(static_cast<const Shape *>(source)[RandomGen.below(UInt(sourceCount))], inside);
      break;
    case PARTICLE_SOURCE_POINT:
      if (source) pos = static_cast<const OrientationPos *>(source)->pos;
      break;
    case PARTICLE_SOURCE_SKELETON:
      if (const SkelInstance *skel = SkelWithBones(source)) {
        const Int last = skel->skeleton->bones.count - 1;
        Int b = bones && sourceCount > 0 ? bones[RandomGen.below(UInt(sourceCount))] : Int(RandomGen.below(UInt(last + 1)));
        // The list's bytes may exceed this skeleton: with 20 bones an entry of 25 becomes 19.
        if (b > last) b = last;
        const SkeletonBone &bone = skel->skeleton->bones[b];
        const Vec along = bone.pos + bone.dir * RandomGen.upTo(bone.length);
        // An instance with fewer bone matrices than the skeleton has bones places the rest by its
        // root.
        pos = b < skel->bones.count ? along * skel->bones[b].matrix : along * skel->root.matrix;
      }
      break;
    case PARTICLE_SOURCE_MESH:
      if (mesh) pos = RandomGen.pointOnMesh(*mesh.resource()) * matrix;
      break;
    case PARTICLE_SOURCE_SKINNED_MESH:
      if (mesh) pos = RandomGen.pointOnMesh(*mesh.resource(), static_cast<const SkelInstance *>(source));
      break;
    default: break;
  }
  p.pos = pos;
  p.colorIndex = Byte(RandomGen.below(UInt(colors.count)));
  p.vel = vel + RandomGen.pointOnBall(Ball(velRandom, Vec(0, 0, 0)), true);
  p.spin = RandomGen.range(-spin, spin);
  p.radius = RandomGen.range(0.8f, 1) * radius;
  const Flt newLife = RandomGen.range(0.8f, 1) * life;
  // What a particle overshot its death by carries into its new life.
  if (p.life > EPS_LIFE && newLife != 0)
    p.age = FloorMod(p.age - p.life, newLife);
  else
    p.age = RandomGen.upTo(newLife);
  // Stored last because the age above needs the old life: age 2.1 of life 2 with newLife 1.8
  // restarts at 0.1. A first birth has life 0 and takes a random age, so the particles don't all
  // die together.
  p.life = newLife;
}

// Without emit this kills every particle, since resetParticle then only zeroes age and life.
void Particles::resetAll() {
  for (Int i = particles.count - 1; i >= 0; i--) resetParticle(i);
}

// --- the frame's update ---

Matrix Particles::sourceMatrix() {
  switch (sourceKind) {
    case PARTICLE_SOURCE_SHAPE: return shape.matrix() * matrix;
    case PARTICLE_SOURCE_SHAPE_PTR: return source ? static_cast<const Shape *>(source)->matrix() : IDENTITY;
    case PARTICLE_SOURCE_SHAPES:
      return source && sourceCount > 0 ? static_cast<const Shape *>(source)[RandomGen.below(UInt(sourceCount))].matrix()
                                       : IDENTITY;
    case PARTICLE_SOURCE_POINT:
      return source ? Matrix::fromOrientation(*static_cast<const OrientationPos *>(source)) : IDENTITY;
    case PARTICLE_SOURCE_SKELETON:
    // Only the root counts here: a bone moving under a still root carries no particles.
    case PARTICLE_SOURCE_SKINNED_MESH: return source ? static_cast<const SkelInstance *>(source)->root.matrix : IDENTITY;
    case PARTICLE_SOURCE_MESH: return matrix;
    default: return IDENTITY;
  }
}

Bool Particles::update() { return update(Clock.gameDelta); }

Bool Particles::update(Flt dt) {
  if (sourceKind == PARTICLE_SOURCE_NONE) return false;
  if (lifeTotal > 0) {
    time += dt;
    if (time >= lifeTotal) {
      opacity = 0;
      return false;
    }
    const Flt left = lifeTotal - time;
    // With lifeTotal 10, fadeIn 2 and fadeOut 4, time 1 gives 0.5 and time 8 gives 2 / 4 = 0.5. A
    // zero fadeIn or fadeOut never reaches its division, and fadeIn wins where the two overlap.
    opacity = time < fadeIn ? time / fadeIn : left < fadeOut ? left / fadeOut : 1;
  } else {
    opacity = 1;
  }
  const Matrix m = sourceMatrix();
  // A zero x axis means no update has run yet; following from it would fling the particles on the
  // first frame.
  const Bool following = follow > EPS_LIFE && (prevMatrix.x.x != 0 || prevMatrix.x.y != 0 || prevMatrix.x.z != 0);
  const Bool full = follow >= 1 - EPS_LIFE;
  Matrix d;
  if (following) GetTransform(d, prevMatrix, m);
  // Powers of dt keep the result independent of frame rate: damping 0.5 halves the velocity over
  // one second, in one step or in many.
  const Flt damp = Pow(1 - damping, dt), grow = Pow(radiusGrowth, dt);
  const Vec a = accel * dt;
  // The carried share is s² × k1 + k0, s falling from 1 at birth to 0 at death. Follow 0.25 gives
  // k1 0.5, k0 0: half down to nothing. Follow 0.75 gives 0.5 and 0.5: full down to half.
  const Flt k1 = 1 - Abs(follow - 0.5f) * 2, k0 = Sat(follow * 2 - 1);
  for (Int i = particles.count - 1; i >= 0; i--) {
    Particle &p = particles[i];
    p.age += dt;
    if (p.age > p.life) {
      resetParticle(i);
      // A newborn already sits at the source's present place, so it is neither carried nor moved
      // this frame.
      continue;
    }
    if (following) {
      if (full) {
        p.pos = p.pos * d;
      } else {
        // Young particles follow more than old ones; a particle without life counts as old.
        const Flt s = p.life > 0 ? 1 - p.age / p.life : 0;
        p.pos += (p.pos * d - p.pos) * (s * s * k1 + k0);
      }
    }
    p.vel = p.vel * damp + a;
    p.pos += p.vel * dt;
    p.radius *= grow;
  }
  // Kept even when follow is 0, so raising follow later starts from the last frame's placement.
  prevMatrix = m;
  return true;
}

// --- drawing ---

void Particles::draw(Flt alpha) { draw(alpha, Clock.gameTime); }

namespace {

// What every particle of one draw shares: the fade curve, the wobble and the radius scale.
struct ParticleLook {
  ParticleFadeCurve fade;
  Bool wobble;
  Flt phaseA, phaseB, scale;
  Ball ball;
};

} // namespace

void Particles::draw(Flt alpha, Flt gameTime) {
  if (sourceKind == PARTICLE_SOURCE_NONE || !image || Renderer.drawPass != pass) return;
  const Flt A = opacity * alpha;
  if (!(A > 0)) return;
  ParticleLook look;
  look.fade = ParticleFadeFunc(fadeMode);
  look.wobble = offsetRange > 0.0002f;
  look.phaseB = offsetSpeed * gameTime;
  look.phaseA = look.phaseB * 0.7f;
  // In an endless system time stands still, so the scale then stays as it is.
  look.scale = radiusScale + radiusScaleTime * time;
  look.ball = Ball(offsetRange, Vec(0, 0, 0));
  // Chooses both the batch opened here and the vertex type written below; the two must agree.
  const Bool frames = framesX > 1 || framesY > 1;
  if (!(frames ? BeginParticleDrawFrames(image.resource(), glow, framesX, framesY) : BeginParticleDraw(image.resource(), glow)))
    return;
  // Restarted every draw, so each particle keeps its wobble's phases and directions.
  RandomGenerator local;
  // Dead particles still take their random numbers: skipping them before the wobble would shift
  // the sequence and make the others jump.
  for (Int i = particles.count - 1; i >= 0; i--) {
    const Particle &p = particles[i];
    Vec pos = p.pos;
    if (look.wobble) {
      const Flt sA = Sin(local.upTo(PI2) + look.phaseA);
      const Vec dA = local.pointOnBall(look.ball, false);
      const Flt sB = Sin(local.upTo(PI2) + look.phaseB);
      const Vec dB = local.pointOnBall(look.ball, false);
      pos += dA * sA + dB * sB;
    }
    const Flt t = p.life > 0 ? p.age / p.life : 0;
    Color c = color;
    if (colors.count) {
      // An index past the list, possible in loaded particles, falls back to the first range.
      const ParticleColorRange &range = colors[p.colorIndex < colors.count ? p.colorIndex : 0];
      c = ColorLerp(range.from, range.to, t);
    }
    c = ParticleColor(c, ParticleFadeOf(look.fade, p.age, p.life) * A);
    const Flt r = p.radius * look.scale, angle = p.spin * p.age;
    Ptr v;
    UShort *indices;
    const Int first = AddParticleQuad(v, indices);
    // No quad was given, so v and indices must not be written.
    if (first < 0) continue;
    if (frames) {
      ParticleFrameVertex *q = static_cast<ParticleFrameVertex *>(v);
      const Flt frame = p.age * frameSpeed;
      // The four vertexes differ only in their corner; radius and angle travel with each.
      for (Int k = 0; k < 4; k++) q[k] = {pos, p.vel, ParticleCorners[k], r, angle, frame, c};
    } else {
      ParticleVertex *q = static_cast<ParticleVertex *>(v);
      for (Int k = 0; k < 4; k++) q[k] = {pos, p.vel, ParticleCorners[k], r, angle, c};
    }
    ParticleQuadIndices(indices, first);
  }
  EndParticleDraw();
}

} // namespace KV
