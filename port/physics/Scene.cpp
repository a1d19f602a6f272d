// The scene over a Bullet soft-rigid world: creation, contact rule and material combination,
// timing and stepping, contact reports, actor creation and release.
#include "port/physics/Bullet.h"

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include <algorithm>
#include <cmath>

namespace KV {
namespace Phys {

// --- contact rule and materials ---

namespace {

// Static and kinematic actors never touch each other; everything else is decided each step by
// the near callback, so that group, flag and pair changes apply at once to existing pairs.
struct Filter : btOverlapFilterCallback {
  // With this callback set, Bullet asks it instead of its own group and mask test before a pair
  // enters the pair cache, so a pair refused here never reaches NearCallback.
  bool needBroadphaseCollision(btBroadphaseProxy *p0, btBroadphaseProxy *p1) const override {
    auto *a = static_cast<btCollisionObject *>(p0->m_clientObject);
    auto *b = static_cast<btCollisionObject *>(p1->m_clientObject);
    if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject()) return false;
    // Cloth and other foreign objects carry no actor.
    return a->getUserPointer() || b->getUserPointer();
  }
};

// Runs for each cached pair at every collision dispatch. A refused pair stays in the cache, so it
// can collide again as soon as the flags or masks allow it.
void NearCallback(btBroadphasePair &pair, btCollisionDispatcher &dispatcher, const btDispatcherInfo &info) {
  auto *oa = static_cast<btCollisionObject *>(pair.m_pProxy0->m_clientObject);
  auto *ob = static_cast<btCollisionObject *>(pair.m_pProxy1->m_clientObject);
  BtActor *a = ActorOf(oa), *b = ActorOf(ob);
  // A cloth carries its collision group + 1 in the user index, and meets actors by the group masks.
  Bool refused = a && b && !a->scene->collide(a, b);
  if (!refused && (a != nullptr) != (b != nullptr)) {
    const BtActor *actor = a ? a : b;
    const btCollisionObject *other = a ? ob : oa;
    // The index is one above the group: 1 means group 0. An index of 0, or Bullet's default of -1,
    // gives a negative g, so the masks don't apply and the pair is not refused here.
    const Int g = other->getUserIndex() - 1;
    if (g >= 0 && g < 32)
      refused = (actor->actorFlags & ACTOR_DISABLE_COLLISION) || !(actor->scene->masks[g] >> actor->group & 1);
  }
  if (refused) {
    // A pair that stops colliding drops its contacts too, or the solver would keep using them.
    if (pair.m_algorithm) {
      // The algorithm lives in memory managed by the dispatcher, so it is destroyed in place and
      // handed back rather than deleted. The pointer must then be null: the default callback
      // creates a new algorithm only when it finds none.
      pair.m_algorithm->~btCollisionAlgorithm();
      dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
      pair.m_algorithm = nullptr;
    }
    return;
  }
  btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// The material of the first shape stands for the whole actor. Callers must have checked that the
// object has an actor; shapes[0] exists because createActor refuses an empty shape list.
const Material &MaterialOf(const btCollisionObject *o) {
  const BtActor *a = ActorOf(o);
  return a->scene->materials[a->shapes[0].material];
}

Flt Combine(Flt a, Flt b, Int mode) {
  switch (mode) {
    case COMBINE_MIN: return std::min(a, b);
    case COMBINE_MULTIPLY: return a * b;
    case COMBINE_MAX: return std::max(a, b);
    default: return (a + b) * 0.5f;
  }
}

// Objects without an actor (cloth, or another world in the process) keep Bullet's own rules.
btScalar CombinedFriction(const btCollisionObject *a, const btCollisionObject *b) {
  if (!ActorOf(a) || !ActorOf(b)) return btMin(a->getFriction() * b->getFriction(), btScalar(10));
  const Material &ma = MaterialOf(a), &mb = MaterialOf(b);
  // The higher mode wins. Frictions 0.2 and 0.8 with modes average (0) and multiply (2) combine by
  // multiply, giving 0.16 rather than 0.5.
  return Combine(ma.dynamicFriction, mb.dynamicFriction, std::max(ma.frictionCombine, mb.frictionCombine));
}

btScalar CombinedRestitution(const btCollisionObject *a, const btCollisionObject *b) {
  if (!ActorOf(a) || !ActorOf(b)) return a->getRestitution() * b->getRestitution();
  const Material &ma = MaterialOf(a), &mb = MaterialOf(b);
  return Combine(ma.restitution, mb.restitution, std::max(ma.restitutionCombine, mb.restitutionCombine));
}

// Used for mass only. A capsule is a cylinder plus one whole sphere for its two caps: radius 1 and
// height 2 give 2π + 4π/3, about 10.47. Planes and triangle meshes count as 0.
Flt ShapeVolume(const ShapeDesc &s) {
  const Flt pi = 3.14159265358979f;
  switch (s.kind) {
    case GEOM_SPHERE: return 4.f / 3 * pi * s.radius * s.radius * s.radius;
    case GEOM_BOX: return 8 * s.halfExtents.x * s.halfExtents.y * s.halfExtents.z;
    case GEOM_CAPSULE: return pi * s.radius * s.radius * s.height + 4.f / 3 * pi * s.radius * s.radius * s.radius;
    case GEOM_CONVEX: return s.convex ? s.convex->volume : 0;
    default: return 0;
  }
}

Bool Finite(const Vec &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
Bool Finite(const Matrix &m) { return Finite(m.x) && Finite(m.y) && Finite(m.z) && Finite(m.pos); }

// A value that isn't finite would spread through the whole island: such actors are refused.
Bool Finite(const ActorDesc &a) {
  if (!Finite(a.pose) || !std::isfinite(a.density)) return false;
  // Every field is checked whatever the kind, so a NaN radius refuses even a box.
  for (const ShapeDesc &s : a.shapes)
    if (!Finite(s.localPose) || !Finite(s.halfExtents) || !Finite(s.normal) || !std::isfinite(s.radius) ||
        !std::isfinite(s.height) || !std::isfinite(s.d) || !std::isfinite(s.density))
      return false;
  return true;
}

Bool IsIdentity(const Matrix &m) {
  return m.x == Vec(1, 0, 0) && m.y == Vec(0, 1, 0) && m.z == Vec(0, 0, 1) && m.pos == Vec(0, 0, 0);
}

// The Bullet shape of a descriptor, with the skin as its margin; null for what can't be made.
btCollisionShape *MakeShape(const ShapeDesc &s, Flt skin, Bool &owned) {
  // Tells the caller whether it must delete the result. It stays true on most null returns, which
  // is harmless because deleting null does nothing.
  owned = true;
  btCollisionShape *shape = nullptr;
  switch (s.kind) {
    case GEOM_PLANE: shape = new btStaticPlaneShape(ToBt(s.normal), s.d); break;
    case GEOM_SPHERE: shape = new btSphereShape(s.radius); break;
    case GEOM_BOX: shape = new btBoxShape(ToBt(s.halfExtents)); break;
    case GEOM_CAPSULE: shape = new btCapsuleShape(s.radius, s.height); break;
    case GEOM_CONVEX:
      if (!s.convex || s.convex->points.empty()) return nullptr;
      // The hull shape copies the points, reading three floats at the start of each Vec and
      // stepping by its size.
      shape = new btConvexHullShape(&s.convex->points[0].x, Int(s.convex->points.size()), sizeof(Vec));
      break;
    case GEOM_MESH:
      if (!s.mesh || !s.mesh->shape) return nullptr;
      // The triangle shape belongs to the mesh and may be shared by several actors. It is returned
      // before setMargin, so one scene's skin never changes it.
      owned = false;
      return s.mesh->shape.get();
    default: return nullptr;
  }
  shape->setMargin(skin);
  return shape;
}

} // namespace

// Finds which child of the compound a contact or query touched. The loop climbs from nested
// wrappers, such as a triangle's, to the one just below the root, whose m_index is the child
// number. Children are added in the order of shapes, so that number is also the shape index.
Int ShapeIndexOf(const BtActor *a, const btCollisionObjectWrapper *w) {
  if (!a->compound || !w) return 0;
  while (w->m_parent && w->m_parent->m_parent) w = w->m_parent;
  if (!w->m_parent) return 0;
  return w->m_index >= 0 && w->m_index < Int(a->shapes.size()) ? w->m_index : 0;
}

// --- scene ---

Scene *Scene::create(Flt skinWidth) {
  // These two callbacks are global to Bullet, not per world. Each scene installs the same
  // functions, and they also run for objects of any other world in the process.
  gCalculateCombinedFrictionCallback = CombinedFriction;
  gCalculateCombinedRestitutionCallback = CombinedRestitution;
  auto *s = new BtScene;
  s->skin = skinWidth;
  // All groups collide with each other until setGroupCollision clears bits.
  for (UInt &m : s->masks) m = 0xFFFFFFFF;
  s->config.reset(new btSoftBodyRigidBodyCollisionConfiguration);
  s->dispatcher.reset(new btCollisionDispatcher(s->config.get()));
  s->dispatcher->setNearCallback(NearCallback);
  s->broadphase.reset(new btDbvtBroadphase);
  s->solver.reset(new btSequentialImpulseConstraintSolver);
  s->world.reset(new btSoftRigidDynamicsWorld(s->dispatcher.get(), s->broadphase.get(), s->solver.get(), s->config.get()));
  s->filter.reset(new Filter);
  s->world->getPairCache()->setOverlapFilterCallback(s->filter.get());
  s->world->setGravity(btVector3(0, -9.8f, 0));
  return s;
}

// Takes things down before what they rest on: joints and cloth refer to bodies, and bodies to the
// world. The actor loop ends because releaseActor erases the entry it is given.
void Scene::release() {
  BtScene *s = Bt(this);
  while (!s->jointList.empty()) releaseJoint(s->jointList.back());
  ReleaseClothes(s);
  while (!s->actorList.empty()) releaseActor(s->actorList.back());
  // The world holds plain pointers to the dispatcher, broadphase, solver and configuration and
  // uses them while it is destroyed, so it has to go first.
  s->world.reset();
  delete s;
}

Flt Scene::skinWidth() const { return Bt(this)->skin; }
void Scene::setGravity(const Vec &g) {
  Bt(this)->world->setGravity(ToBt(g));
  // Soft bodies take gravity from the world info, not from the world, so both must be set or cloth
  // would fall differently from actors.
  static_cast<btSoftRigidDynamicsWorld *>(Bt(this)->world.get())->getWorldInfo().m_gravity = ToBt(g);
}
Vec Scene::gravity() const { return FromBt(Bt(this)->world->getGravity()); }

void Scene::setGroupCollision(UInt a, UInt b, Bool collide) {
  if (a >= 32 || b >= 32) return;
  BtScene *s = Bt(this);
  if (collide) {
    // Both directions are written because NearCallback looks at one side only. Groups 1 and 4 set
    // bit 4 of masks[1] and bit 1 of masks[4].
    s->masks[a] |= 1u << b;
    s->masks[b] |= 1u << a;
  } else {
    s->masks[a] &= ~(1u << b);
    s->masks[b] &= ~(1u << a);
  }
}
Bool Scene::groupCollision(UInt a, UInt b) const { return a < 32 && b < 32 && (Bt(this)->masks[a] >> b & 1); }

void Scene::setPairFlags(Actor *a, Actor *b, UInt flags) {
  BtScene *s = Bt(this);
  if (!a || !b || a == b) return;
  ULong key = BtScene::PairKey(Bt(a), Bt(b));
  // Zero flags remove the entry, so the map holds only pairs with something set.
  if (flags) s->pairs[key] = flags;
  else s->pairs.erase(key);
  // A sleeping body isn't simulated: without the wake, an actor resting on one it must now ignore
  // would stay where it is.
  Bt(a)->wakeUp();
  Bt(b)->wakeUp();
}
UInt Scene::pairFlags(Actor *a, Actor *b) const { return a && b ? Bt(this)->pairFlagsOf(Bt(a), Bt(b)) : 0; }

void Scene::setMaterial(Int index, const Material &m) {
  if (index >= 0 && index < 256) Bt(this)->materials[index] = m;
}
Material Scene::material(Int index) const { return index >= 0 && index < 256 ? Bt(this)->materials[index] : Material(); }
void Scene::setContactReport(ContactReport *report) { Bt(this)->report = report; }

// --- timing and stepping ---

void Scene::setTiming(Flt maxStep, Int maxSteps) {
  BtScene *s = Bt(this);
  s->maxStep = maxStep;
  // Bullet takes a limit of 0 as a request for one variable step of the whole dt, which would
  // break the fixed-step rule.
  s->maxSteps = std::max(1, maxSteps);
}

void Scene::timing(Flt &maxStep, Int &maxSteps, Int &lastSteps) const {
  const BtScene *s = Bt(this);
  maxStep = s->maxStep;
  maxSteps = s->maxSteps;
  lastSteps = s->lastSteps;
}

void Scene::simulate(Flt dt) {
  BtScene *s = Bt(this);
  UpdateBreakThresholds(s);
  // Bullet counts the steps it owed, not those it ran: time beyond maxSteps is dropped.
  Int owed = s->world->stepSimulation(dt, s->maxSteps, s->maxStep);
  // With nothing carried over, dt 0.11, maxStep 0.02 and maxSteps 3 owe 5 steps but run 3, so
  // lastDt is 0.06. A dt too short for a step gives 0, and fetchResults then reports nothing.
  s->lastSteps = std::min(owed, s->maxSteps);
  s->lastDt = Flt(s->lastSteps) * s->maxStep;
}

void Scene::fetchResults() {
  BtScene *s = Bt(this);
  // lastDt is a divisor below, so this test also keeps the forces finite.
  if (!s->report || !(s->lastDt > 0)) return;
  btDispatcher *d = s->world->getDispatcher();
  // The report is called while the manifolds are being walked, and a and b are used again after
  // onTrigger. A callback must therefore not release actors or otherwise change the world.
  for (Int i = 0; i < d->getNumManifolds(); i++) {
    btPersistentManifold *m = d->getManifoldByIndexInternal(i);
    // A manifold can exist while only the bounds overlap; without points the two don't touch.
    if (!m->getNumContacts()) continue;
    BtActor *a = ActorOf(m->getBody0()), *b = ActorOf(m->getBody1());
    if (!a || !b) continue;
    // When both actors are triggers, each gets its own call with itself as the first argument.
    if (a->shapes[0].flags & SHAPE_TRIGGERS) s->report->onTrigger(a, b);
    if (b->shapes[0].flags & SHAPE_TRIGGERS) s->report->onTrigger(b, a);
    if (!(s->pairFlagsOf(a, b) & PAIR_NOTIFY_ALL)) continue;
    btVector3 normal(0, 0, 0), friction(0, 0, 0);
    for (Int c = 0; c < m->getNumContacts(); c++) {
      const btManifoldPoint &p = m->getContactPoint(c);
      // The normal on B points towards A, so the summed force is the one acting on a.
      normal += p.m_normalWorldOnB * p.m_appliedImpulse;
      friction += p.m_lateralFrictionDir1 * p.m_appliedImpulseLateral1 + p.m_lateralFrictionDir2 * p.m_appliedImpulseLateral2;
    }
    s->report->onContact(a, b, FromBt(normal / s->lastDt), FromBt(friction / s->lastDt));
  }
}

// --- actors ---

Int Scene::totalShapes() const { return Bt(this)->shapeCount; }
Int Scene::actors() const { return Int(Bt(this)->actorList.size()); }
Actor *Scene::actor(Int i) const {
  const BtScene *s = Bt(this);
  return i >= 0 && i < Int(s->actorList.size()) ? s->actorList[i] : nullptr;
}

Actor *Scene::createActor(const ActorDesc &desc) {
  BtScene *s = Bt(this);
  if (desc.shapes.empty() || !Finite(desc)) return nullptr;
  const Bool dynamic = desc.body;
  for (const ShapeDesc &d : desc.shapes)
    if (dynamic && (d.kind == GEOM_PLANE || d.kind == GEOM_MESH)) return nullptr; // planes and meshes are static only

  std::unique_ptr<BtActor> a(new BtActor);
  a->scene = s;
  a->id = s->nextId++;
  a->hasBody = dynamic;
  // The loop goes on after a failure so that all shapes made are in the list when freeShapes runs.
  Bool ok = true;
  for (const ShapeDesc &d : desc.shapes) {
    BtShape sh;
    sh.desc = d;
    sh.shape = MakeShape(d, s->skin, sh.ownsShape);
    if (!sh.shape) ok = false;
    a->shapes.push_back(sh);
  }
  auto freeShapes = [&] {
    for (BtShape &sh : a->shapes)
      if (sh.ownsShape) delete sh.shape;
    delete a->compound;
  };
  if (!ok) {
    freeShapes();
    return nullptr;
  }

  Flt mass = 0;
  std::vector<btScalar> masses;
  for (const BtShape &sh : a->shapes) {
    // A box with half extents 0.5 has volume 1; shape density 2 and actor density 3 make it weigh
    // 6. The masses are kept one per shape because the principal axis calculation needs them by
    // child.
    masses.push_back(dynamic ? ShapeVolume(sh.desc) * sh.desc.density * desc.density : 0);
    mass += masses.back();
  }
  // Written this way round, the test also refuses a NaN mass. Bullet would treat a body of mass 0
  // as static, so a dynamic actor left at the default density of 0 is refused.
  if (dynamic && !(mass > 0)) {
    freeShapes();
    return nullptr;
  }

  btCollisionShape *root = a->shapes[0].shape;
  btVector3 inertia(0, 0, 0);
  btTransform principal = btTransform::getIdentity();
  // A lone shape in the actor's own frame can serve the body directly; anything else needs a
  // compound to hold the local poses.
  if (a->shapes.size() > 1 || !IsIdentity(a->shapes[0].desc.localPose)) {
    a->compound = new btCompoundShape(false, Int(a->shapes.size()));
    for (BtShape &sh : a->shapes) a->compound->addChildShape(ToBt(sh.desc.localPose), sh.shape);
    if (dynamic) {
      // Bullet simulates about the centre of mass; the actor keeps its own frame on top.
      a->compound->calculatePrincipalAxisTransform(masses.data(), principal, inertia);
      btTransform inv = principal.inverse();
      for (Int i = 0; i < a->compound->getNumChildShapes(); i++)
        a->compound->updateChildTransform(i, inv * a->compound->getChildTransform(i), false);
      a->compound->recalculateLocalAabb();
    }
    root = a->compound;
  } else if (dynamic) {
    root->calculateLocalInertia(mass, inertia);
  }
  // Body transform times toActor gives the actor's pose back, since the body starts at pose ×
  // principal. For one box at local (0, 2, 0), the body sits 2 above the actor's origin, the child
  // moves to the body's origin, and toActor leads 2 down again.
  a->toActor = principal.inverse();

  // Kept for kinematic actors too, whose body is built with mass 0 and no inertia.
  a->dynamicMass = mass;
  a->dynamicInertia = inertia;
  const Bool kinematic = dynamic && desc.kinematic;
  btRigidBody::btRigidBodyConstructionInfo info(kinematic ? 0 : mass, nullptr, root, kinematic ? btVector3(0, 0, 0) : inertia);
  info.m_startWorldTransform = ToBt(desc.pose) * principal;
  // Between two actors the material table decides; these body values count only against objects
  // without an actor.
  info.m_friction = 0.5f;
  info.m_restitution = 0;
  a->body.reset(new btRigidBody(info));
  // Must be set before addRigidBody, as must the kinematic flag: Filter reads both while the
  // broadphase forms pairs.
  a->body->setUserPointer(a.get());
  if (kinematic) {
    a->bodyFlagBits |= BODY_KINEMATIC;
    a->body->setCollisionFlags(a->body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    a->body->setActivationState(DISABLE_DEACTIVATION);
  }
  if (dynamic) {
    // The sleep energy is per unit mass, e = v²/2, so 0.005 gives a threshold of 0.1 for both
    // linear and angular speed.
    Flt v = std::sqrt(2 * a->sleepEnergyValue);
    a->body->setSleepingThresholds(v, v);
  }
  s->world->addRigidBody(a->body.get());
  s->shapeCount += Int(a->shapes.size());
  s->actorList.push_back(a.get());
  // From here the actor is owned through actorList, and releaseActor deletes it.
  return a.release();
}

Bool Actor::setShapeCapsule(Int i, Flt radius, Flt height, const Matrix &localPose) {
  BtActor *a = Bt(this);
  if (i < 0 || i >= Int(a->shapes.size()) || a->shapes[i].desc.kind != GEOM_CAPSULE) return false;
  if (!std::isfinite(radius) || !std::isfinite(height) || !Finite(localPose)) return false;
  BtScene *s = a->scene;
  BtShape &sh = a->shapes[i];
  ShapeDesc d = sh.desc;
  d.radius = radius;
  d.height = height;
  d.localPose = localPose;
  Bool owns = true;
  // The new shape is made before anything is touched, so a failure leaves the actor as it was.
  btCollisionShape *made = MakeShape(d, s->skin, owns);
  if (!made) return false;
  // Out of the world while its shape changes, so the broadphase forgets the old bounds and pairs.
  s->world->removeRigidBody(a->body.get());
  if (sh.ownsShape) delete sh.shape;
  sh.shape = made;
  sh.ownsShape = owns;
  sh.desc = d;
  btCompoundShape *old = a->compound;
  a->compound = nullptr;
  btCollisionShape *root = a->shapes[0].shape;
  // An actor that had a compound keeps one even if its pose is now the identity, because its body
  // may be shifted from the actor frame and a bare shape couldn't express that.
  if (a->shapes.size() > 1 || !IsIdentity(a->shapes[0].desc.localPose) || old) {
    // Children sit in the body's frame: the actor frame carried by the kept centre-of-mass shift.
    a->compound = new btCompoundShape(false, Int(a->shapes.size()));
    // If toActor moves 2 down, a capsule now at local height 3 becomes a child at height 1.
    for (BtShape &c : a->shapes) a->compound->addChildShape(a->toActor * ToBt(c.desc.localPose), c.shape);
    root = a->compound;
  }
  a->body->setCollisionShape(root);
  // The old compound can go only once the body points to the new root. Its destructor doesn't
  // touch its children, so the capsule freed above does no harm.
  delete old;
  s->world->addRigidBody(a->body.get());
  return true;
}

void Scene::releaseActor(Actor *actor) {
  BtScene *s = Bt(this);
  BtActor *a = Bt(actor);
  if (!a) return;
  auto it = std::find(s->actorList.begin(), s->actorList.end(), a);
  // Null, an actor of another scene or one already released is ignored; the search compares
  // pointers without reading the actor.
  if (it == s->actorList.end()) return;
  // Erasing rather than swapping with the last keeps the list in creation order.
  s->actorList.erase(it);
  DetachJoints(s, a);
  DetachCloth(s, a);
  for (auto p = s->pairs.begin(); p != s->pairs.end();) {
    // A pair key holds the two actor ids, one in each 32-bit half, so entries are dropped
    // whichever side the actor was on.
    ULong hi = p->first >> 32, lo = p->first & 0xFFFFFFFF;
    if (hi == a->id || lo == a->id) p = s->pairs.erase(p);
    else ++p;
  }
  s->world->removeRigidBody(a->body.get());
  s->shapeCount -= Int(a->shapes.size());
  // The body points to its shapes, so it is destroyed before them.
  a->body.reset();
  for (BtShape &sh : a->shapes)
    if (sh.ownsShape) delete sh.shape;
  delete a->compound;
  delete a;
}

} // namespace Phys
} // namespace KV
