// Scene queries over Bullet: the closest ray hit, convex sweeps (closest, or one hit per shape),
// and overlap tests of a probe shape through contact tests.
#include "port/physics/Bullet.h"

#include <algorithm>

namespace KV {
namespace Phys {

namespace {

// The shape and face of a hit from Bullet's local shape info: a compound names its child in
// triangleIndex with part -1; a triangle mesh names the triangle.
void ShapeAndFace(const BtActor *a, const btCollisionWorld::LocalShapeInfo *info, Hit &h) {
  // These defaults stand for hits without shape info and for shapes without faces.
  h.shape = 0;
  h.face = 0;
  if (!info) return;
  if (!a->compound) {
    if (a->shapes[0].desc.kind == GEOM_MESH) h.face = UInt(info->m_triangleIndex);
    return;
  }
  if (info->m_shapePart < 0) {
    // The child's index is used as the shape's index, so a compound's children must be in the same
    // order as a->shapes.
    if (info->m_triangleIndex >= 0 && info->m_triangleIndex < Int(a->shapes.size())) h.shape = info->m_triangleIndex;
    return;
  }
  // A part of 0 or more comes from a mesh inside the compound. The info then names a triangle but
  // no child, so the shape is found by its kind: the first mesh in the list.
  for (Int i = 0; i < Int(a->shapes.size()); i++)
    if (a->shapes[i].desc.kind == GEOM_MESH) {
      h.shape = i;
      h.face = UInt(info->m_triangleIndex);
      return;
    }
}

// Keeps the nearest hit while Bullet walks the scene. distance and fraction are left for
// raycastClosest to fill in, since the callback doesn't know the ray's length.
struct RayCallback : btCollisionWorld::RayResultCallback {
  const BtScene *scene;
  UInt groups;
  Hit best;
  btVector3 from, to;

  RayCallback(const BtScene *scene, UInt groups, const btVector3 &from, const btVector3 &to)
      : scene(scene), groups(groups), from(from), to(to) {}

  bool needsCollision(btBroadphaseProxy *proxy) const override {
    const BtActor *a = ActorOf(static_cast<btCollisionObject *>(proxy->m_clientObject));
    // Objects without an actor are passed over, so addSingleResult can rely on having one.
    return a && scene->queryable(a, groups, true);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult &r, bool normalInWorldSpace) override {
    if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
    // Bullet uses this fraction to cut the rest of the search, so it has to shrink with each
    // accepted hit.
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    BtActor *a = ActorOf(r.m_collisionObject);
    best.actor = a;
    // Some shapes report the normal in their own space; it is then turned by the object's
    // rotation.
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    best.normal = FromBt(n.normalized());
    // For a ray from x = 0 to x = 10, a fraction of 0.25 gives x = 2.5.
    best.pos = FromBt(from.lerp(to, r.m_hitFraction));
    ShapeAndFace(a, r.m_localShapeInfo, best);
    return r.m_hitFraction;
  }
};

// Works in two ways. With all set it gathers the nearest hit of each shape; otherwise it keeps a
// single hit. The same object can take several sweeps in a row, and their hits are merged.
struct SweepCallback : btCollisionWorld::ConvexResultCallback {
  const BtScene *scene;
  UInt groups;
  const BtActor *self;
  Bool all;
  std::vector<Hit> hits; // all: the closest per shape

  SweepCallback(const BtScene *scene, UInt groups, const BtActor *self, Bool all)
      : scene(scene), groups(groups), self(self), all(all) {}

  bool needsCollision(btBroadphaseProxy *proxy) const override {
    const BtActor *a = ActorOf(static_cast<btCollisionObject *>(proxy->m_clientObject));
    // self is the actor being swept, which would otherwise hit its own shapes at once; it is null
    // when a free shape is swept.
    return a && a != self && scene->queryable(a, groups, false);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult &r, bool normalInWorldSpace) override {
    if (r.m_hitFraction > 1) return m_closestHitFraction;
    Hit h;
    BtActor *a = ActorOf(r.m_hitCollisionObject);
    h.actor = a;
    h.fraction = r.m_hitFraction;
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    h.normal = FromBt(n.normalized());
    h.pos = FromBt(r.m_hitPointLocal); // world space in sweeps
    ShapeAndFace(a, r.m_localShapeInfo, h);
    // One shape can be reported several times, for instance by different triangles. A hit at 0.4
    // replaces an earlier one at 0.6, and a farther one is dropped.
    for (Hit &old : hits)
      if (old.actor == h.actor && old.shape == h.shape) {
        if (h.fraction < old.fraction) old = h;
        return m_closestHitFraction;
      }
    if (!all && !hits.empty()) {
      if (h.fraction < hits[0].fraction) hits[0] = h;
    } else {
      hits.push_back(h);
    }
    // Lowering the fraction lets Bullet skip whatever lies farther away. With all set it stays at
    // its starting value, or shapes behind the first would never be reported.
    if (!all) m_closestHitFraction = hits[0].fraction;
    return m_closestHitFraction;
  }
};

// Hits arrive in the order of Bullet's walk, so they are sorted by fraction first. The report may
// stop early by returning false; the result is still true, because something was hit.
Bool Deliver(SweepCallback &cb, Hit *closest, HitReport *report) {
  if (cb.hits.empty()) return false;
  std::sort(cb.hits.begin(), cb.hits.end(), [](const Hit &a, const Hit &b) { return a.fraction < b.fraction; });
  if (closest) *closest = cb.hits[0];
  if (report)
    for (const Hit &h : cb.hits)
      if (!report->onHit(h)) break;
  return true;
}

// The shape keeps its rotation and just moves by motion, so a hit's fraction is a share of that
// motion.
void Sweep(const BtScene *s, const btConvexShape &shape, const btTransform &from, const Vec &motion, SweepCallback &cb) {
  btTransform to = from;
  to.setOrigin(from.getOrigin() + ToBt(motion));
  s->world->convexSweepTest(&shape, from, to, cb, 0);
}

// A capsule between two points: Bullet's capsule stands on its local y axis.
btTransform SegmentPose(const Vec &p0, const Vec &p1, Flt &length) {
  Vec axis = p1 - p0;
  // The length runs between the centres of the end caps, which is what Bullet's capsule takes as
  // its height. From (0, 0, 0) to (0, 2, 0) it is 2 and the pose sits at (0, 1, 0); a radius of
  // 0.5 makes the whole capsule 3 tall.
  length = axis.length();
  Matrix m;
  if (length > 1e-6f) m.setFromUp(axis / length);
  else m.identity();
  m.pos = (p0 + p1) * 0.5f;
  return ToBt(m);
}

// Bullet reports contact points, many of which can belong to one shape. The list of seen pairs
// turns them into one report per actor and shape.
struct OverlapCallback : btCollisionWorld::ContactResultCallback {
  const BtScene *scene;
  UInt groups;
  const btCollisionObject *probe;
  ShapeReport &report;
  std::vector<std::pair<const BtActor *, Int>> seen;
  Bool stopped = false;

  OverlapCallback(const BtScene *scene, UInt groups, const btCollisionObject *probe, ShapeReport &report)
      : scene(scene), groups(groups), probe(probe), report(report) {}

  bool needsCollision(btBroadphaseProxy *proxy) const override {
    // contactTest can't be cancelled, so after a stop the remaining objects are turned away here
    // and leftover points in addSingleResult.
    if (stopped) return false;
    const BtActor *a = ActorOf(static_cast<btCollisionObject *>(proxy->m_clientObject));
    return a && scene->queryable(a, groups, false);
  }
  btScalar addSingleResult(btManifoldPoint &, const btCollisionObjectWrapper *w0, int, int, const btCollisionObjectWrapper *w1, int,
                           int) override {
    if (stopped) return 0;
    // The probe can come on either side of the pair, so it is told apart by its address.
    const btCollisionObjectWrapper *other = w0->getCollisionObject() == probe ? w1 : w0;
    BtActor *a = ActorOf(other->getCollisionObject());
    if (!a) return 0;
    Int shape = ShapeIndexOf(a, other);
    for (auto &s : seen)
      if (s.first == a && s.second == shape) return 0;
    seen.push_back({a, shape});
    if (!report.onShape(a, shape)) stopped = true;
    return 0;
  }
};

void Overlap(const BtScene *s, btCollisionShape &shape, const btTransform &pose, UInt groups, ShapeReport &report) {
  shape.setMargin(s->skin);
  // The probe is never added to the world; it lives just for this one test.
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  probe.setWorldTransform(pose);
  OverlapCallback cb(s, groups, &probe, report);
  s->world->contactTest(&probe, cb);
}

} // namespace

// --- rays ---

Bool Scene::raycastClosest(const Vec &start, const Vec &dir, Flt maxDist, UInt groups, Hit *hit) const {
  const BtScene *s = Bt(this);
  // Written this way so that a NaN distance is refused along with 0 and negative ones.
  if (!(maxDist > 0)) return false;
  btVector3 from = ToBt(start), to = ToBt(start + dir * maxDist);
  RayCallback cb(s, groups, from, to);
  // Rays meet rigid shapes only: the soft world's own ray test would also walk the cloths.
  s->world->btCollisionWorld::rayTest(from, to, cb);
  if (!cb.hasHit()) return false;
  if (hit) {
    *hit = cb.best;
    // A fraction of 0.25 on a maxDist of 40 gives 10. This is a true distance only when dir has
    // length 1.
    hit->distance = cb.m_closestHitFraction * maxDist;
    hit->fraction = cb.m_closestHitFraction;
  }
  return true;
}

// --- sweeps ---

Bool Scene::sweepCapsule(const Vec &p0, const Vec &p1, Flt radius, const Vec &motion, UInt groups, Hit *closest,
                         HitReport *report) const {
  const BtScene *s = Bt(this);
  // Passing a report switches to gathering all shapes. closest works in either case, because
  // Deliver sorts before filling it.
  SweepCallback cb(s, groups, nullptr, report != nullptr);
  Flt length;
  btTransform pose = SegmentPose(p0, p1, length);
  // Below this length SegmentPose has no direction to turn the capsule to, so a sphere takes its
  // place; both tests use the same threshold.
  if (length > 1e-6f) {
    btCapsuleShape shape(radius, length);
    Sweep(s, shape, pose, motion, cb);
  } else {
    btSphereShape shape(radius);
    Sweep(s, shape, pose, motion, cb);
  }
  return Deliver(cb, closest, report);
}

Bool Scene::sweepBox(const Matrix &pose, const Vec &halfExtents, const Vec &motion, UInt groups, Hit *closest,
                     HitReport *report) const {
  const BtScene *s = Bt(this);
  SweepCallback cb(s, groups, nullptr, report != nullptr);
  btBoxShape shape(ToBt(halfExtents));
  shape.setMargin(s->skin);
  Sweep(s, shape, ToBt(pose), motion, cb);
  return Deliver(cb, closest, report);
}

Bool Scene::sweepActor(Actor *actor, const Vec &motion, UInt groups, Hit *closest, HitReport *report) const {
  const BtScene *s = Bt(this);
  BtActor *a = Bt(actor);
  if (!a) return false;
  SweepCallback cb(s, groups, a, report != nullptr);
  for (Int i = 0; i < Int(a->shapes.size()); i++) {
    const BtShape &sh = a->shapes[i];
    // Bullet can sweep convex shapes only. An actor made up of other shapes hits nothing and
    // returns false.
    if (!sh.shape->isConvex()) continue;
    // Each shape starts from its own world pose and adds to the same callback, so a target touched
    // by several of them keeps its earliest hit.
    Sweep(s, *static_cast<const btConvexShape *>(sh.shape), ToBt(actor->shapeGlobalPose(i)), motion, cb);
  }
  return Deliver(cb, closest, report);
}

// --- overlaps ---

void Scene::overlapSphere(const Vec &center, Flt radius, UInt groups, ShapeReport &report) const {
  btSphereShape shape(radius);
  Overlap(Bt(this), shape, btTransform(btMatrix3x3::getIdentity(), ToBt(center)), groups, report);
}

void Scene::overlapBox(const Matrix &pose, const Vec &halfExtents, UInt groups, ShapeReport &report) const {
  btBoxShape shape(ToBt(halfExtents));
  Overlap(Bt(this), shape, ToBt(pose), groups, report);
}

void Scene::overlapCapsule(const Vec &p0, const Vec &p1, Flt radius, UInt groups, ShapeReport &report) const {
  Flt length;
  btTransform pose = SegmentPose(p0, p1, length);
  // The same switch to a sphere as in sweepCapsule, for two points that practically coincide.
  if (length > 1e-6f) {
    btCapsuleShape shape(radius, length);
    Overlap(Bt(this), shape, pose, groups, report);
  } else {
    btSphereShape shape(radius);
    Overlap(Bt(this), shape, pose, groups, report);
  }
}

} // namespace Phys
} // namespace KV
