// Queries of the scene: rays, sweeps of shapes and of actors, cuts; the adapters that turn the
// simulation's reports into the engine's callbacks. Queries read the scene without PhysicsLock.
#include "physics/Query.h"
#include "physics/Actor.h"
#include "math/Box.h"
#include "math/Shape.h"
#include "port/physics/Sdk.h"

#include <vector>

namespace KV {

namespace {

// Puts rays, sweeps and overlap tests to the scene and translates its reports into QueryHit and
// ActorBrief. Closest-hit queries fill one record, while callback queries pass each report through
// an adapter whose answer tells the scene whether to go on. Fill resets the whole record, so
// callers write frac and dist after it. Actor cuts break the actor into simple shapes with
// ForEachProbe and test each one with Probe.
void Fill(QueryHit &q, const Phys::Hit &h) {
  q = QueryHit();
  q.face = h.face;
  q.pos = h.pos;
  q.normal = h.normal;
  if (Phys::Actor *a = h.actor) {
    q.group = Int(a->group());
    q.user = a->userData;
    q.owner = static_cast<Game::Obj *>(a->name);
    q.actor = a;
  }
}

// Every hit of a sweep, its fraction within the motion.
struct SweepCallback : Phys::HitReport {
  Flt length;
  PhysHitCallback &callback;
  SweepCallback(Flt length, PhysHitCallback &callback) : length(length), callback(callback) {}
  Bool onHit(const Phys::Hit &h) override {
    // A hit beyond the end of the motion is skipped, but true keeps the sweep going for others
    // that may lie within it.
    if (h.fraction > 1) return true;
    QueryHit q;
    Fill(q, h);
    q.frac = h.fraction;
    // The fraction scales the length of the motion: 0.25 of a move 8 long is a distance of 2.
    q.dist = h.fraction * length;
    return callback.hit(q);
  }
};


Bool SweepOne(const Phys::Scene *s, const Vec &p0, const Vec &p1, Flt r, const Vec &move, QueryHit *hit, UInt groups) {
  Phys::Hit h;
  // The fraction is read only after a reported hit. One above 1 lies past the end of the move and
  // counts as a miss.
  if (!s->sweepCapsule(p0, p1, r, move, groups, &h, nullptr) || h.fraction > 1) return false;
  if (hit) {
    Fill(*hit, h);
    hit->frac = h.fraction;
    hit->dist = h.fraction * move.length();
  }
  return true;
}

// The world form of an actor's sphere, box or capsule shape; false for other kinds.
template <typename F> void ForEachProbe(const Phys::Actor *a, F f) {
  // The size vector is packed by kind: a sphere has its radius in x, a box its half extents, a
  // capsule its radius in x and height in y. Other kinds are passed over, so an actor made only of
  // those has no cuts.
  for (Int i = a->shapes() - 1; i >= 0; i--) {
    Matrix m = a->shapeGlobalPose(i);
    switch (a->shapeKind(i)) {
      case Phys::GEOM_SPHERE: f(0, m, Vec(a->shapeRadius(i), 0, 0)); break;
      case Phys::GEOM_BOX: f(1, m, a->shapeHalfExtents(i)); break;
      case Phys::GEOM_CAPSULE: f(2, m, Vec(a->shapeRadius(i), a->shapeHeight(i), 0)); break;
      default: break;
    }
  }
}

void Probe(const Phys::Scene *s, Int kind, const Matrix &m, const Vec &size, UInt groups, Phys::ShapeReport &r) {
  if (kind == 0) s->overlapSphere(m.pos, size.x, groups, r);
  else if (kind == 1) s->overlapBox(m, size, groups, r);
  else s->overlapCapsule(m.pos - m.y * (size.y / 2), m.pos + m.y * (size.y / 2), size.x, groups, r);
}

} // namespace

// --- rays ---

Bool PhysicsClass::rayCast(const Vec &start, const Vec &move, QueryHit *hit, UInt groups) const {
  const Phys::Scene *s = PhysicsScene();
  Flt length = move.length();
  // Rejects a zero or NaN length before move is divided by it.
  if (!s || !(length > 0)) return false;
  Phys::Hit h;
  if (!s->raycastClosest(start, move / length, length, groups, hit ? &h : nullptr)) return false;
  if (hit) {
    Fill(*hit, h);
    hit->dist = h.distance;
    // The ray was given a unit direction, so the distance is divided back: 3 along a move of 12 is
    // 0.25.
    hit->frac = h.distance / length;
  }
  return true;
}

// --- sweeps ---

Bool PhysicsClass::sweep(const Ball &ball, const Vec &move, QueryHit *hit, UInt groups) const {
  const Phys::Scene *s = PhysicsScene();
  // Equal end points make the swept capsule a ball.
  return s && SweepOne(s, ball.pos, ball.pos, ball.radius, move, hit, groups);
}

Bool PhysicsClass::sweepTo(Ball &ball, const Vec &move, UInt groups) const {
  QueryHit hit;
  if (sweep(ball, move, &hit, groups)) {
    // The ball advances by the free share of the move: a fraction of 0.4 on a move of 10 takes it
    // 4 along. With no hit, or without a scene, it makes the full move.
    ball.pos += move * hit.frac;
    return true;
  }
  ball.pos += move;
  return false;
}

void PhysicsClass::sweep(const Ball &ball, const Vec &move, PhysHitCallback &callback, UInt groups) const {
  if (const Phys::Scene *s = PhysicsScene()) {
    SweepCallback cb(move.length(), callback);
    s->sweepCapsule(ball.pos, ball.pos, ball.radius, move, groups, nullptr, &cb);
  }
}

void PhysicsClass::sweep(const Box &box, const Vec &move, PhysHitCallback &callback, UInt groups) const {
  if (const Phys::Scene *s = PhysicsScene()) {
    SweepCallback cb(move.length(), callback);
    // The scene takes a centre and half extents, so a box of size (2, 4, 6) goes in as (1, 2, 3)
    // with no rotation.
    s->sweepBox(Matrix(Matrix3x3().identity(), box.center()), box.size() * 0.5f, move, groups, nullptr, &cb);
  }
}

void PhysicsClass::sweep(const OrientedBox &box, const Vec &move, PhysHitCallback &callback, UInt groups) const {
  if (const Phys::Scene *s = PhysicsScene()) {
    SweepCallback cb(move.length(), callback);
    // The half extents are measured along the box's own axes; the matrix alone carries the
    // rotation.
    s->sweepBox(Matrix(box.matrix.orn(), box.center()), box.box.size() * 0.5f, move, groups, nullptr, &cb);
  }
}

void PhysicsClass::sweep(const Capsule &c, const Vec &move, PhysHitCallback &callback, UInt groups) const {
  if (const Phys::Scene *s = PhysicsScene()) {
    SweepCallback cb(move.length(), callback);
    // Capsule::height includes the caps, unlike the height used in Probe, so the radius is taken
    // off: height 2 and radius 0.5 put the ends 0.5 either side of the centre. At twice the radius
    // both ends meet and a ball is swept.
    Vec half = c.up * (c.height / 2 - c.radius);
    s->sweepCapsule(c.pos - half, c.pos + half, c.radius, move, groups, nullptr, &cb);
  }
}

void PhysicsClass::sweep(const Shape &shape, const Vec &move, PhysHitCallback &callback, UInt groups) const {
  switch (shape.type) {
    case SHAPE_BOX: sweep(shape.box, move, callback, groups); break;
    case SHAPE_OBOX: sweep(shape.obox, move, callback, groups); break;
    case SHAPE_BALL: sweep(shape.ball, move, callback, groups); break;
    case SHAPE_CAPSULE: sweep(shape.capsule, move, callback, groups); break;
    // Other shape types are not swept and the callback gets no call, which looks the same as
    // hitting nothing.
    default: break;
  }
}

Bool Actor::sweep(const Vec &move, QueryHit *hit) const {
  const Phys::Scene *s = PhysicsScene();
  if (!actor || !s) return false;
  Phys::Hit h;
  // The mask has every group bit set, so no group is left out by it.
  if (!s->sweepActor(actor, move, 0xFFFFFFFF, &h, nullptr) || h.fraction > 1) return false;
  if (hit) {
    Fill(*hit, h);
    hit->frac = h.fraction;
    hit->dist = h.fraction * move.length();
  }
  return true;
}

void Actor::sweepShapes(const Vec &move, PhysHitCallback &callback) const {
  const Phys::Scene *s = PhysicsScene();
  if (!actor || !s) return;
  SweepCallback cb(move.length(), callback);
  s->sweepActor(actor, move, 0xFFFFFFFF, nullptr, &cb);
}

// --- cuts ---

Bool CutsCallback::onShape(Phys::Actor *a, Int) {
  // Only the previous actor is remembered, which needs no list but merges only neighbouring
  // reports.
  if (a == last) return true;
  last = a;
  ActorBrief b = ActorBrief::of(a);
  return callback.hit(b);
}

void PhysicsClass::cuts(const Ball &ball, PhysCutsCallback &callback, UInt groups) const {
  if (const Phys::Scene *s = PhysicsScene()) {
    CutsCallback cb(callback);
    s->overlapSphere(ball.pos, ball.radius, groups, cb);
  }
}

Bool Actor::cuts(UInt groups) const {
  const Phys::Scene *s = PhysicsScene();
  if (!actor || !s) return false;
  // Stops at the first shape of another actor.
  struct AnyOther : Phys::ShapeReport {
    const Phys::Actor *self;
    Bool hit = false;
    explicit AnyOther(const Phys::Actor *self) : self(self) {}
    Bool onShape(Phys::Actor *a, Int) override {
      // The test is made where the actor itself stands, so its own shapes can be reported and must
      // not count as a cut.
      if (a == self) return true;
      hit = true;
      return false;
    }
  } cb(actor);
  ForEachProbe(actor, [&](Int kind, const Matrix &m, const Vec &size) {
    // Returning false from onShape ends one overlap test only; this check skips the tests for the
    // remaining shapes.
    if (!cb.hit) Probe(s, kind, m, size, groups, cb);
  });
  return cb.hit;
}

void Actor::cuts(PhysCutsCallback &callback, UInt groups) const {
  const Phys::Scene *s = PhysicsScene();
  if (!actor || !s) return;
  // Each other actor once over all the shapes; a false answer ends only the current shape's test.
  struct EachOther : Phys::ShapeReport {
    const Phys::Actor *self;
    PhysCutsCallback &callback;
    std::vector<const Phys::Actor *> reported;
    EachOther(const Phys::Actor *self, PhysCutsCallback &callback) : self(self), callback(callback) {}
    Bool onShape(Phys::Actor *a, Int) override {
      if (a == self) return true;
      // A repeated actor answers true so that the test goes on to others. Actors are recorded
      // before the callback runs, so one that was answered with false is not reported again by a
      // later shape.
      for (const Phys::Actor *r : reported)
        if (r == a) return true;
      reported.push_back(a);
      ActorBrief b = ActorBrief::of(a);
      return callback.hit(b);
    }
  } cb(actor, callback);
  ForEachProbe(actor, [&](Int kind, const Matrix &m, const Vec &size) { Probe(s, kind, m, size, groups, cb); });
}

} // namespace KV
