// Inside the physics port only: the Bullet records behind Scene, Actor and the meshes, and the
// conversions between the engine's row-vector matrices and Bullet's column bases.
#pragma once
#include "port/physics/Sdk.h"

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <unordered_map>

namespace KV {
namespace Phys {

inline btVector3 ToBt(const Vec &v) { return btVector3(v.x, v.y, v.z); }
inline Vec FromBt(const btVector3 &v) { return Vec(v.x(), v.y(), v.z()); }
// Engine axes are rows (the images of the local axes); Bullet's basis holds them as columns.
inline btTransform ToBt(const Matrix &m) {
  btMatrix3x3 b(m.x.x, m.y.x, m.z.x, m.x.y, m.y.y, m.z.y, m.x.z, m.y.z, m.z.z);
  return btTransform(b, ToBt(m.pos));
}
inline Matrix FromBt(const btTransform &t) {
  const btMatrix3x3 &b = t.getBasis();
  return Matrix(Vec(b[0][0], b[1][0], b[2][0]), Vec(b[0][1], b[1][1], b[2][1]), Vec(b[0][2], b[1][2], b[2][2]),
                FromBt(t.getOrigin()));
}

// Hull points and the triangles of the hull's faces; volume and centre of the solid.
struct ConvexMesh {
  std::vector<Vec> points;
  std::vector<UInt> triangles;
  Flt volume = 0;
};

// Points, triangles and the tree over them; shapes share the tree.
struct TriangleMesh {
  std::vector<Vec> points;
  std::vector<UInt> triangles;
  std::unique_ptr<btTriangleIndexVertexArray> array;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
};

class BtScene;

struct BtShape {
  ShapeDesc desc;
  UInt flags = 0;
  Byte material = 0;
  Bool continuous = false;
  btCollisionShape *shape = nullptr; // owned, except a triangle mesh's shared tree
  Bool ownsShape = true;
};

struct BtActor : Actor {
  BtScene *scene = nullptr;
  ULong id = 0; // pair keys
  std::vector<BtShape> shapes;
  btCompoundShape *compound = nullptr; // several shapes or a local pose; owned
  std::unique_ptr<btRigidBody> body;   // a static actor's too, with no mass
  btTransform toActor;                 // actor frame in the body's frame (the centre of mass shift)
  Bool hasBody = false;
  UInt group = 0, dominance = 0, actorFlags = 0, bodyFlagBits = 0;
  Flt dynamicMass = 0; // kept while kinematic
  btVector3 dynamicInertia = btVector3(0, 0, 0);
  Flt linDamping = 0, angDamping = 0, sleepEnergyValue = 0.005f;

  Bool rayHitsAny() const {
    for (const BtShape &s : shapes)
      if (!(s.flags & SHAPE_DISABLE_RAYCASTING)) return true;
    return false;
  }
  void applyResponse();
  void applyFactors();
  void wakeUp(); // awake; a kinematic body also kept from deactivating on its own
};

inline BtActor *Bt(Actor *a) { return static_cast<BtActor *>(a); }
inline const BtActor *Bt(const Actor *a) { return static_cast<const BtActor *>(a); }
inline BtActor *ActorOf(const btCollisionObject *o) { return static_cast<BtActor *>(o->getUserPointer()); }

struct BtJoint : Joint {
  BtScene *scene = nullptr;
  JointDesc d;
  BtActor *a = nullptr, *b = nullptr;
  std::unique_ptr<btTypedConstraint> constraint; // null once an actor is gone
};

class BtScene : public Scene {
 public:
  Flt skin = 0.005f;
  UInt masks[32];
  Material materials[256];
  ContactReport *report = nullptr;
  Flt maxStep = 1.f / 60, lastDt = 0;
  Int maxSteps = 8, lastSteps = 0;
  ULong nextId = 1;
  Int shapeCount = 0;
  std::vector<BtActor *> actorList;
  std::vector<BtJoint *> jointList;
  std::vector<Cloth *> clothList;
  std::unordered_map<ULong, UInt> pairs;

  std::unique_ptr<btCollisionConfiguration> config;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btBroadphaseInterface> broadphase;
  std::unique_ptr<btConstraintSolver> solver;
  std::unique_ptr<btOverlapFilterCallback> filter;
  std::unique_ptr<btDiscreteDynamicsWorld> world;

  static ULong PairKey(const BtActor *a, const BtActor *b) {
    ULong x = a->id, y = b->id;
    return x < y ? (x << 32 | y) : (y << 32 | x);
  }
  UInt pairFlagsOf(const BtActor *a, const BtActor *b) const {
    if (pairs.empty()) return 0;
    auto it = pairs.find(PairKey(a, b));
    return it == pairs.end() ? 0 : it->second;
  }
  // The contact rule of the step: groups, collision off, ignored pairs.
  Bool collide(const BtActor *a, const BtActor *b) const {
    if (a == b) return false;
    if ((a->actorFlags | b->actorFlags) & ACTOR_DISABLE_COLLISION) return false;
    if (!(masks[a->group] >> b->group & 1)) return false;
    return !(pairFlagsOf(a, b) & PAIR_IGNORE);
  }
  // Which shapes a query sees.
  Bool queryable(const BtActor *a, UInt groups, Bool rays) const {
    if (!(groups >> a->group & 1)) return false;
    if (!a->rayHitsAny()) return false;
    return rays || !(a->actorFlags & ACTOR_DISABLE_COLLISION);
  }
};

inline BtJoint *Bt(Joint *j) { return static_cast<BtJoint *>(j); }
inline const BtJoint *Bt(const Joint *j) { return static_cast<const BtJoint *>(j); }

// Breaking thresholds follow the sub-step: set again before each simulate.
void UpdateBreakThresholds(BtScene *s);
// Joints on an actor about to go: their constraints leave the world.
void DetachJoints(BtScene *s, BtActor *a);
void DetachCloth(BtScene *s, BtActor *a);
void ReleaseClothes(BtScene *s);

inline BtScene *Bt(Scene *s) { return static_cast<BtScene *>(s); }
inline const BtScene *Bt(const Scene *s) { return static_cast<const BtScene *>(s); }

// The shape index of a hit inside an actor's compound, from the wrapper chain of a contact.
Int ShapeIndexOf(const BtActor *a, const btCollisionObjectWrapper *w);

} // namespace Phys
} // namespace KV
