// Rigid-body simulation of the engine, the interface the physics code is written against: one
// scene of static, dynamic and kinematic actors made of planes, spheres, boxes, capsules, convex
// meshes and triangle meshes, with a material table, collision groups, pair flags, fixed-step
// timing, ray casts, sweeps and overlap tests.
// - Over Bullet (a soft-rigid world, for cloth). Poses are the engine's row-vector matrices; an
//   actor's pose is the frame it was made in, never moved to its centre of mass.
// - Box = half extents; sphere = radius; capsule = radius and the straight height between the
//   caps, standing on the local y axis; plane = normal and d (normal · point).
// - Every shape has the scene's skin width as its collision margin (triangle meshes: 0.005).
// - Mass = sum of shape volume × shape density, times the actor's density.
// - Damping is a rate c per second: a velocity keeps e^(-c·t) of itself.
// - Contacts take dynamic friction and restitution from the pair's materials, combined by the
//   higher of the two combine modes (average < min < multiply < max); static friction and
//   anisotropy are stored only. Dominance groups are stored only.
// - simulate runs the whole step; fetchResults then delivers contact reports. The caller
//   serialises every call that changes the scene (PhysicsLock); reads and queries may run
//   between steps on any thread.
// - Cooking turns points and triangles into bytes of our own layout, which the mesh creation reads
//   back (Sections: cooking). Cooking shares no state: any thread may cook while another steps.
// Sections: values, descriptors, actors, joints, cloth, scene, queries, cooking.
#pragma once
#include "math/Matrix.h"

#include <vector>

namespace KV {
namespace Phys {

// --- values ---

enum GeomKind : Int {
  GEOM_PLANE = 0,
  GEOM_SPHERE = 1,
  GEOM_BOX = 2,
  GEOM_CAPSULE = 3,
  GEOM_CONVEX = 4,
  GEOM_MESH = 5,
  GEOM_NONE = -1,
};

enum CombineMode : Int {
  COMBINE_AVERAGE = 0,
  COMBINE_MIN = 1,
  COMBINE_MULTIPLY = 2,
  COMBINE_MAX = 3,
};

// Shape flags.
enum : UInt {
  SHAPE_TRIGGER_ENTER = 0x1,
  SHAPE_TRIGGER_LEAVE = 0x2,
  SHAPE_TRIGGER_STAY = 0x4,
  SHAPE_TRIGGERS = 0x7,
  SHAPE_DISABLE_COLLISION = 0x10,
  SHAPE_DISABLE_RAYCASTING = 0x40,
};

// Actor flags.
enum : UInt {
  ACTOR_DISABLE_COLLISION = 0x1,
  ACTOR_DISABLE_RESPONSE = 0x2,
  ACTOR_FLUID_DISABLE_COLLISION = 0x4,
};

// Body flags of dynamic actors.
enum : UInt {
  BODY_DISABLE_GRAVITY = 0x1,
  BODY_FROZEN_POS_X = 0x2,
  BODY_FROZEN_POS_Y = 0x4,
  BODY_FROZEN_POS_Z = 0x8,
  BODY_FROZEN_ROT_X = 0x10,
  BODY_FROZEN_ROT_Y = 0x20,
  BODY_FROZEN_ROT_Z = 0x40,
  BODY_FROZEN_ROT = 0x70,
  BODY_KINEMATIC = 0x80,
};

// Pair flags: bit 0 ignores the pair; the others ask for contact reports.
enum : UInt {
  PAIR_IGNORE = 0x1,
  PAIR_NOTIFY_ALL = 0x7FE,
};

enum ForceMode : Int {
  FORCE = 0,
  VELOCITY_CHANGE = 1,
  ACCELERATION = 2,
};

// --- descriptors ---

struct Material {
  Flt restitution = 0, staticFriction = 0.5f, dynamicFriction = 0.5f;
  Int restitutionCombine = COMBINE_AVERAGE, frictionCombine = COMBINE_AVERAGE;
  Bool anisotropic = false;
  Vec anisotropyDir = Vec(1, 0, 0);
  Flt staticFrictionV = 0, dynamicFrictionV = 0; // along anisotropyDir
};

struct ConvexMesh;   // made from cooked bytes (Cooking.h)
struct TriangleMesh; // made from cooked bytes (Cooking.h)

struct ShapeDesc {
  Int kind = GEOM_NONE;
  Matrix localPose = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
  Flt density = 1;
  Vec halfExtents = Vec(0, 0, 0); // box
  Flt radius = 0, height = 0;     // sphere, capsule
  Vec normal = Vec(0, 1, 0);      // plane
  Flt d = 0;
  ConvexMesh *convex = nullptr;   // not owned; must outlive the shape
  TriangleMesh *mesh = nullptr;   // not owned; must outlive the shape
};

struct ActorDesc {
  Matrix pose = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
  std::vector<ShapeDesc> shapes;
  Bool body = false;      // dynamic (or kinematic); without it the actor is static
  Bool kinematic = false; // with body
  Flt density = 0;        // of a body; shapes multiply it
};

// --- actors ---

// Made and released by the scene only. Getters of a static actor give zero motion.
class Actor {
 public:
  Matrix pose() const;
  void setPose(const Matrix &m);     // teleport
  void setPosition(const Vec &p);
  void movePose(const Matrix &m);    // kinematic: reached by the end of the next step
  Vec massCenter() const;            // world space
  Flt mass() const;
  void setMass(Flt mass);            // keeps the inertia's proportions

  Vec velocity() const;
  void setVelocity(const Vec &v);
  Vec angularVelocity() const;
  void setAngularVelocity(const Vec &v);
  void addForce(const Vec &f, Int mode);  // wakes the actor
  void addTorque(const Vec &t, Int mode); // wakes the actor
  Flt linearDamping() const;
  Flt angularDamping() const;
  void setLinearDamping(Flt c);
  void setAngularDamping(Flt c);
  Flt sleepEnergy() const;
  void setSleepEnergy(Flt e);
  // Kinematic actors sleep too; a kinematic move wakes one. Awake, a kinematic actor does not
  // fall asleep by itself.
  Bool sleeping() const;
  void sleep();
  void wake(Flt counter);

  Bool dynamic() const; // has a body (kinematic ones too)
  UInt bodyFlags() const;
  void setBodyFlags(UInt flags); // on an actor without a body: nothing
  UInt flags() const;
  void setFlags(UInt flags);

  UInt group() const; // also every shape's collision group
  void setGroup(UInt g);
  UInt dominance() const;
  void setDominance(UInt g);
  Ptr userData = nullptr;
  Ptr name = nullptr; // the owner slot

  Int shapes() const;
  Int shapeKind(Int i) const;
  Matrix shapeLocalPose(Int i) const;
  Matrix shapeGlobalPose(Int i) const;
  Vec shapeHalfExtents(Int i) const;
  Flt shapeRadius(Int i) const;
  Flt shapeHeight(Int i) const;
  Vec shapeNormal(Int i) const;
  Flt shapeD(Int i) const;
  ConvexMesh *shapeConvex(Int i) const;
  TriangleMesh *shapeMesh(Int i) const;
  UInt shapeFlags(Int i) const;
  void setShapeFlags(Int i, UInt flags);
  Byte shapeMaterial(Int i) const;
  void setShapeMaterial(Int i, Byte material);
  Bool shapeContinuous(Int i) const;
  void setShapeContinuous(Int i, Bool on);
  // A capsule shape of another size and local pose (Bullet's capsules can't be resized: the shape is
  // swapped). Mass, inertia and the centre of mass stay as they were. False for another kind.
  Bool setShapeCapsule(Int i, Flt radius, Flt height, const Matrix &localPose);

 protected:
  Actor() = default;
  ~Actor() = default;
};

// --- joints ---
// Frames are per actor, in the actor's own frame (the world's for a missing second actor): the
// anchor, the axis and a normal perpendicular to it.
// - fixed; hinge: turns about the axis, limited to low..high; spherical: the swing of the axis kept
//   within swing, the twist about it within low..high (Bullet: a cone-twist, symmetric about 0);
//   slider: moves along the axis only, the second frame's offset along it in -d2..-d1; distance:
//   the anchors' distance within minDistance..maxDistance, or with a spring a zero-length
//   spring-damper between them (spring, damper) in place of the limits.
// - Springs and limit restitution and hardness of hinges and spherical joints are kept only.
// - Break: an impulse above maxForce × the sub-step disables the joint for good (broken).
enum JointKind : Int {
  JOINT_NONE = 0,
  JOINT_FIXED = 1,
  JOINT_HINGE = 2,
  JOINT_SPHERICAL = 3,
  JOINT_SLIDER = 4,
  JOINT_DISTANCE = 5,
};

struct JointDesc {
  Int kind = JOINT_NONE;
  Vec localAnchor[2] = {Vec(0, 0, 0), Vec(0, 0, 0)};
  Vec localAxis[2] = {Vec(1, 0, 0), Vec(1, 0, 0)};
  Vec localNormal[2] = {Vec(0, 1, 0), Vec(0, 1, 0)};
  Bool collision = false;
  Bool limit = false; // hinge angle, spherical twist
  Flt low = 0, high = 0;
  Bool swingLimit = false;
  Flt swing = 0;
  Bool spring = false;
  Flt springK = 0, damper = 0;
  Flt limitRestitution = 0, limitHardness = 0;
  Flt d1 = 0, d2 = 0;
  Flt minDistance = 0, maxDistance = 0;
  Flt maxForce = 3.4028235e38f, maxTorque = 3.4028235e38f;
};

// Made and released by the scene only; a joint whose actor is released becomes broken.
class Joint {
 public:
  const JointDesc &desc() const;
  Bool broken() const;
  void setBreakForce(Flt maxForce, Flt maxTorque);
  Actor *actor(Int i) const; // 0 or 1; null for the world

 protected:
  Joint() = default;
  ~Joint() = default;
};

// --- cloth ---
// Cloth over Bullet's soft bodies. A cloth mesh welds the vertices closer than weld into nodes;
// every vertex reads its node. Masses are density × area; thickness is the collision margin;
// stiffnesses, damping, friction, pressure and the two responses are the body's coefficients
// (0..1); self-collision runs on clusters. Attachments pin a node to the world or anchor it to an
// actor's body. The group is the cloth's collision group against actors; tearing, adhering and
// hardware are kept only.
enum : UInt {
  CLOTH_NO_COLLISION = 0x1,
  CLOTH_SELF_COLLISION = 0x2,
  CLOTH_COM_DAMPING = 0x4,
  CLOTH_HARDWARE = 0x8,
  CLOTH_BENDING = 0x10,
  CLOTH_TWO_WAY = 0x20,
  CLOTH_DAMPING = 0x40,
  CLOTH_ADHERE = 0x80,
  CLOTH_PRESSURE = 0x100,
};

struct ClothDesc {
  Matrix pose = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
  UInt flags = 0;
  Flt thickness = 0.01f, selfThickness = 0.01f, density = 1, bendingStiffness = 1, stretchingStiffness = 1;
  Flt damping = 0.5f, friction = 0.5f, minAdhereVelocity = 1, collisionResponse = 0.2f, attachmentResponse = 0.2f;
  Flt pressure = 1, tearFactor = 1.5f;
};

struct ClothMesh; // made from cooked bytes

class Cloth {
 public:
  const ClothDesc &desc() const;
  Int vertexCount() const; // of the mesh, before welding
  Vec vertexPosition(Int i) const;
  Vec vertexNormal(Int i) const;
  void setVertexPosition(Int i, const Vec &pos);
  void pin(Int i, const Vec &pos);
  // localPos in the body's actor frame; tearable is kept only.
  void attach(Int i, Actor *actor, const Vec &localPos, Bool tearable);
  void setFlags(UInt flags);
  void setMinAdhereVelocity(Flt v);
  Byte group() const;
  void setGroup(Byte g);
  void bounds(Vec &min, Vec &max) const;

 protected:
  Cloth() = default;
  ~Cloth() = default;
};

// --- scene ---

struct ContactReport {
  // Called from fetchResults for pairs whose flags ask for reports; forces summed over the pair.
  virtual void onContact(Actor *a, Actor *b, const Vec &normalForce, const Vec &frictionForce) = 0;
  // Called from fetchResults for every actor touching an actor whose first shape is a trigger.
  virtual void onTrigger(Actor *trigger, Actor *other) = 0;
};

struct Hit {
  Actor *actor = nullptr;
  Int shape = 0;
  UInt face = 0;      // triangle index on triangle meshes, else 0
  Flt distance = 0;   // rays: along the direction
  Flt fraction = 0;   // sweeps: of the motion
  Vec pos = Vec(0, 0, 0), normal = Vec(0, 0, 0);
};

// Every hit of a sweep, one per shape; false stops.
struct HitReport {
  virtual Bool onHit(const Hit &hit) = 0;
};

// Every shape of an overlap, once; false stops.
struct ShapeReport {
  virtual Bool onShape(Actor *actor, Int shape) = 0;
};

class Scene {
 public:
  // Null when the world can't be made.
  static Scene *create(Flt skinWidth);
  void release(); // with every actor still in it

  Flt skinWidth() const;
  void setGravity(const Vec &g);
  Vec gravity() const;
  // Groups 0..31; the pair (a, b) is set both ways.
  void setGroupCollision(UInt a, UInt b, Bool collide);
  Bool groupCollision(UInt a, UInt b) const;
  void setPairFlags(Actor *a, Actor *b, UInt flags);
  UInt pairFlags(Actor *a, Actor *b) const;
  // Indices 0..255; all start with Material's defaults.
  void setMaterial(Int index, const Material &m);
  Material material(Int index) const;
  void setContactReport(ContactReport *report); // not owned; null: none

  // Fixed sub-steps of maxStep, at most maxSteps a simulate; the rest of the time is carried.
  void setTiming(Flt maxStep, Int maxSteps);
  void timing(Flt &maxStep, Int &maxSteps, Int &lastSteps) const; // lastSteps: sub-steps of the last simulate
  void simulate(Flt dt);
  void fetchResults();

  Int totalShapes() const;
  Int actors() const;
  Actor *actor(Int i) const; // in creation order
  Actor *createActor(const ActorDesc &desc); // null when refused
  void releaseActor(Actor *a);
  // b null: the world. Null when refused (no first actor, a static pair, values that aren't finite).
  Joint *createJoint(Actor *a, Actor *b, const JointDesc &desc);
  void releaseJoint(Joint *j);
  Cloth *createCloth(ClothMesh *mesh, const ClothDesc &desc); // null when refused
  void releaseCloth(Cloth *c);

  // --- queries ---
  // groups: bit g lets shapes of group g take part. Shapes with ray casts off take no part in any
  // query, nor do actors with collision off in sweeps and overlaps.
  Bool raycastClosest(const Vec &start, const Vec &dir, Flt maxDist, UInt groups, Hit *hit) const;
  // Closest hit into closest (when not null), or every hit into report.
  Bool sweepCapsule(const Vec &p0, const Vec &p1, Flt radius, const Vec &motion, UInt groups, Hit *closest,
                    HitReport *report) const;
  Bool sweepBox(const Matrix &pose, const Vec &halfExtents, const Vec &motion, UInt groups, Hit *closest,
                HitReport *report) const;
  // The actor's own convex shapes; the actor itself is skipped.
  Bool sweepActor(Actor *a, const Vec &motion, UInt groups, Hit *closest, HitReport *report) const;
  void overlapSphere(const Vec &center, Flt radius, UInt groups, ShapeReport &report) const;
  void overlapBox(const Matrix &pose, const Vec &halfExtents, UInt groups, ShapeReport &report) const;
  void overlapCapsule(const Vec &p0, const Vec &p1, Flt radius, UInt groups, ShapeReport &report) const;

 protected:
  Scene() = default;
  ~Scene() = default;
};

// --- cooking ---
// Cooked bytes, little-endian: a tag ("CVXM" convex, "TRIM" triangle mesh), u32 version 1, u32
// point count, u32 triangle count, the points as three f32 each, the triangles as three u32
// point indices each (for a convex mesh the faces of its hull).

// A byte stream in the processor's order; cooking writes one, mesh creation reads one.
struct Stream {
  virtual ~Stream() = default;
  virtual Byte readByte() = 0;
  virtual UShort readWord() = 0;
  virtual UInt readDword() = 0;
  virtual Flt readFloat() = 0;
  virtual Dbl readDouble() = 0;
  virtual void readBuffer(Ptr buffer, UInt size) = 0;
  virtual Stream &storeByte(Byte b) = 0;
  virtual Stream &storeWord(UShort w) = 0;
  virtual Stream &storeDword(UInt d) = 0;
  virtual Stream &storeFloat(Flt f) = 0;
  virtual Stream &storeDouble(Dbl d) = 0;
  virtual Stream &storeBuffer(CPtr buffer, UInt size) = 0;
  // A stream that knows its end tells here whether a read went past it.
  virtual Bool readFailed() const { return false; }
};

// computeHull (or no triangles): the hull of the points; otherwise the triangles are the hull.
// False for no points, indices out of range, or points that span no volume.
Bool CookConvexMesh(const Vec *points, Int count, const UInt *triangles, Int triangleCount, Bool computeHull, Stream &out);
// False for no points or triangles, or indices out of range.
Bool CookTriangleMesh(const Vec *points, Int count, const UInt *triangles, Int triangleCount, Stream &out);
// Null for bytes that aren't a whole, valid cooked mesh of the kind.
ConvexMesh *CreateConvexMesh(Stream &in);
TriangleMesh *CreateTriangleMesh(Stream &in);
// Cloth meshes ("CLTH" bytes: the same counts, then the node of every point, after the welding).
Bool CookClothMesh(const Vec *points, Int count, const UInt *triangles, Int triangleCount, Flt weld, Stream &out);
ClothMesh *CreateClothMesh(Stream &in);
void ReleaseClothMesh(ClothMesh *mesh);
Int ClothMeshPoints(const ClothMesh *mesh);
void ReleaseConvexMesh(ConvexMesh *mesh);
void ReleaseTriangleMesh(TriangleMesh *mesh);
// The points and triangles a mesh was made of (a convex mesh's hull).
void MeshData(const ConvexMesh *mesh, std::vector<Vec> &points, std::vector<UInt> &triangles);
void MeshData(const TriangleMesh *mesh, std::vector<Vec> &points, std::vector<UInt> &triangles);
// Bullet's own 64-bit serialisation of the bounding-volume tree over the triangles (quantized),
// at the first 16-byte boundary of out; offset tells where it starts. False when nothing came out.
Bool SerializeTriangleTree(const Vec *points, Int count, const UInt *triangles, Int triangleCount, std::vector<Byte> &out,
                           Int &offset);
// The triangle a ray hits on a tree read back from those bytes (tests of the serialised form).
Bool RayOnSerializedTree(const Vec *points, Int count, const UInt *triangles, Int triangleCount, Byte *tree, Int size,
                         const Vec &from, const Vec &to, Int &triangle);

} // namespace Phys
} // namespace KV
