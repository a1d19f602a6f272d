// Actor creation from engine shapes: the descriptor rules of each shape, the body rule, the try
// forms and the exiting forms with their diagnoses.
#include "physics/Actor.h"
#include "physics/ActorBuilder.h"
#include "physics/Physics.h"
#include "physics/PhysBody.h"
#include "misc/App.h"
#include "misc/EngineLocks.h"
#include "port/physics/Sdk.h"

#include <cmath>

namespace KV {


// --- descriptor rules ---

namespace {
// Turns engine shapes, physical parts and whole bodies into simulation actors. A call gathers
// shape descriptors in an ActorBuilder, a body rule decides whether the actor is static, dynamic
// or kinematic, and the scene then makes it with PhysicsLock held. The createTry forms empty the
// actor first and report failure as false; the create forms call them and, on failure, end the
// program with a message describing the input. A single box, ball or capsule goes through
// CreateSingle, while tubes, meshes and bodies of several parts go through ActorBuilder::create,
// which can also hand mesh references to the actor.
Flt MinExtent() { return 4 * Physics.skinWidth; }
// Negative and zero sizes also come out as the minimum, so flat or empty shapes still get some
// thickness.
Flt AtLeast(Flt v) { return v > MinExtent() ? v : MinExtent(); }
Matrix Identity() { return Matrix().identity(); }
} // namespace

// Each half extent is raised on its own. With a skin width of 0.01 the minimum is 0.04, so half
// extents (1, 0, 1) become (1, 0.04, 1).
Phys::ShapeDesc ActorBuilder::BoxDesc(const Vec &half) {
  Phys::ShapeDesc d;
  d.kind = Phys::GEOM_BOX;
  d.halfExtents = Vec(AtLeast(half.x), AtLeast(half.y), AtLeast(half.z));
  return d;
}

Phys::ShapeDesc ActorBuilder::BallDesc(Flt radius) {
  Phys::ShapeDesc d;
  d.kind = Phys::GEOM_SPHERE;
  d.radius = AtLeast(radius);
  return d;
}

// Splits the whole length into two round ends and a straight middle. Radius 0.5 and height 2 give
// a middle of 1; radius 0.5 and height 1 cut the radius to 0.495 and leave 0.01.
Phys::ShapeDesc ActorBuilder::CapsuleDesc(Flt radius, Flt height) {
  Phys::ShapeDesc d;
  d.kind = Phys::GEOM_CAPSULE;
  Flt r = radius < (height - 0.01f) / 2 ? radius : (height - 0.01f) / 2;
  d.radius = AtLeast(r);
  // AtLeast may have raised the radius past half the height, which makes this negative; the next
  // line then keeps the middle at 0.01, and the capsule comes out longer than asked.
  Flt straight = height - 2 * d.radius;
  d.height = straight > 0.01f ? straight : 0.01f;
  return d;
}

// Where a shape sits and how it turns: placed at its centre in world space.
void ActorBuilder::addShape(const Shape &shape, Flt density, const Vec &origin) {
  // The cases for one-piece shapes fill d, orn and centre and share the code after the switch.
  // Tubes and planes push their own descriptors and return, and an unknown type adds nothing,
  // which callers notice as an empty shape list.
  Phys::ShapeDesc d;
  Matrix orn = Identity();
  Vec centre(0, 0, 0);
  switch (shape.type) {
    case SHAPE_BOX:
      d = BoxDesc(shape.box.size() * 0.5f);
      centre = shape.box.center();
      break;
    case SHAPE_OBOX:
      d = BoxDesc(shape.obox.box.size() * 0.5f);
      // Only the rotation is taken here; the position comes from center(), so that the origin can
      // be subtracted from it later.
      orn = Matrix(shape.obox.matrix.orn(), Vec(0, 0, 0));
      centre = shape.obox.center();
      break;
    case SHAPE_BALL:
      d = BallDesc(shape.ball.radius);
      centre = shape.ball.pos;
      break;
    case SHAPE_CAPSULE:
      d = CapsuleDesc(shape.capsule.radius, shape.capsule.height);
      // An upright capsule keeps the identity rotation, as its axis is already Y.
      if (shape.capsule.up.y != 1) orn = Matrix(Matrix3x3().setFromUp(shape.capsule.up), Vec(0, 0, 0));
      centre = shape.capsule.pos;
      break;
    case SHAPE_TUBE: {
      // Four boxes turned by π/8 steps about the axis: a 16-sided prism inscribed in the tube.
      const Tube &t = shape.tube;
      // Half the side of a square whose corners lie on the tube's circle: for radius 1 it is
      // 0.707, and 0.707² + 0.707² = 1. Four such squares, 22.5 degrees apart, put 16 corners on
      // the circle.
      Flt side = t.radius / std::sqrt(2.f);
      Matrix3x3 base;
      if (t.up.y != 1) base.setFromUp(t.up);
      else base.identity();
      for (Int i = 0; i < 4; i++) {
        Matrix3x3 turn;
        turn.setRotateY(Flt(i) * 3.14159265358979f / 8);
        Matrix3x3 o;
        // The turn about Y is combined with the tilt in this order so that the boxes spin about
        // the tube's own axis, not about the world's Y.
        turn.mul(base, o);
        Phys::ShapeDesc box = BoxDesc(Vec(side, t.height / 2, side));
        box.localPose = Matrix(o, t.pos - origin);
        // The boxes overlap, so each gets a quarter; together they weigh as much as one of them at
        // full density.
        box.density = density / 4;
        desc.shapes.push_back(box);
      }
      return;
    }
    case SHAPE_PLANE:
      d.kind = Phys::GEOM_PLANE;
      d.normal = shape.plane.normal;
      // The plane is stored as a normal and its distance along that normal: normal (0, 1, 0)
      // through (5, 3, 7) gives 3. Origin and density are not used for planes.
      d.d = Dot(shape.plane.normal, shape.plane.pos);
      desc.shapes.push_back(d);
      return;
    default: return;
  }
  d.density = density;
  d.localPose = Matrix(orn.orn(), centre - origin);
  desc.shapes.push_back(d);
}

void ActorBuilder::addMesh(PhysMesh *mesh, Phys::ConvexMesh *convex, Phys::TriangleMesh *triangles, Flt density) {
  // With neither mesh nothing is added, which keeps meshRefs in step with the mesh shapes. If both
  // are given, the convex one decides the kind.
  if (!convex && !triangles) return;
  Phys::ShapeDesc d;
  d.kind = convex ? Phys::GEOM_CONVEX : Phys::GEOM_MESH;
  d.convex = convex;
  d.mesh = triangles;
  d.density = density;
  desc.shapes.push_back(d);
  meshRefs.push_back(mesh);
}

// Density > 0 makes a body; kinematic makes one too, of density at least 1.
void ActorBuilder::applyBodyRule(Flt density, Bool kinematic) {
  // Run this after the shapes are added, since the kinematic branch edits those already in the
  // list. Density 0 without kinematic leaves a static actor.
  desc.body = false;
  desc.kinematic = false;
  desc.density = 0;
  if (density > 0) {
    desc.body = true;
    desc.density = density;
  }
  if (kinematic) {
    desc.body = true;
    desc.kinematic = true;
    // A kinematic actor asked for with density 0 gets 1 here, and its shapes of density 0 do too;
    // densities already set are kept.
    if (desc.density == 0) desc.density = 1;
    for (Phys::ShapeDesc &s : desc.shapes)
      if (s.density == 0) s.density = 1;
  }
}

Bool ActorBuilder::create(Actor &actor, Flt density, Bool kinematic) {
  PhysicsLock.enter();
  // The old actor goes before the scene is looked up, so a failed call leaves the actor empty and
  // not holding its former shapes.
  actor.del();
  Bool ok = true;
  // An empty list counts as success: a body of several parts of which none gave a shape ends here
  // as an empty actor and true.
  if (!desc.shapes.empty()) {
    ok = false;
    if (Phys::Scene *s = PhysicsScene()) {
      applyBodyRule(density, kinematic);
      actor.actor = s->createActor(desc);
      ok = actor.actor != nullptr;
      // The references are handed over only once the actor exists, so a failed creation leaves the
      // actor holding none.
      if (ok) actor.takeMeshes(meshRefs);
    }
  }
  PhysicsLock.leave();
  return ok;
}

// --- try forms ---

namespace {
// One shape: the actor at center (or the shape's centre), the shape offset from it.
Bool CreateSingle(Actor &actor, const Shape &shape, Flt density, const Vec *center, Bool kinematic) {
  PhysicsLock.enter();
  actor.del();
  Bool ok = false;
  if (Phys::Scene *s = PhysicsScene()) {
    ActorBuilder b;
    // With a centre the actor stands there and the shape is offset: centre (0, 0, 0) and a box at
    // (0, 2, 0) give a local offset of (0, 2, 0). Without one the actor itself stands at (0, 2,
    // 0). The shape gets density 1 because the caller's density goes to the actor through
    // applyBodyRule.
    if (center) {
      b.addShape(shape, 1, *center);
      b.desc.pose = Matrix(Matrix3x3().identity(), *center);
    } else {
      b.addShape(shape, 1, Vec(0, 0, 0));
      if (!b.desc.shapes.empty()) {
        // The actor's frame is the shape's own: no local pose, no compound.
        b.desc.pose = b.desc.shapes[0].localPose;
        b.desc.shapes[0].localPose = Matrix().identity();
      }
    }
    // Unlike ActorBuilder::create, this treats an empty list as failure: no actor is made and the
    // result is false.
    if (!b.desc.shapes.empty()) {
      b.applyBodyRule(density, kinematic);
      actor.actor = s->createActor(b.desc);
    }
    ok = actor.actor != nullptr;
  }
  PhysicsLock.leave();
  return ok;
}
} // namespace

Bool Actor::createTry(const Box &box, Flt density, const Vec *center, Bool kinematic) {
  return CreateSingle(*this, Shape(box), density, center, kinematic);
}
Bool Actor::createTry(const OrientedBox &box, Flt density, const Vec *center, Bool kinematic) {
  return CreateSingle(*this, Shape(box), density, center, kinematic);
}
Bool Actor::createTry(const Ball &ball, Flt density, const Vec *center, Bool kinematic) {
  return CreateSingle(*this, Shape(ball), density, center, kinematic);
}
Bool Actor::createTry(const Capsule &capsule, Flt density, const Vec *center, Bool kinematic) {
  return CreateSingle(*this, Shape(capsule), density, center, kinematic);
}

// A tube is several boxes, so it can't take its frame from one shape as CreateSingle does. The
// boxes are built relative to o and the finished actor is then moved to o; without that move it
// would stay at the descriptor's default pose.
Bool Actor::createTry(const Tube &tube, Flt density, const Vec *center, Bool kinematic) {
  del();
  const Vec o = center ? *center : tube.pos;
  ActorBuilder b;
  b.addShape(Shape(tube), 1, o);
  if (!b.create(*this, density, kinematic)) return false;
  setPosition(o);
  return true;
}

// Planes skip the body rule, so they take no density, centre or kinematic flag; the Shape form
// drops those arguments when it forwards a plane.
Bool Actor::createTry(const Plane &plane) {
  PhysicsLock.enter();
  del();
  if (Phys::Scene *s = PhysicsScene()) {
    ActorBuilder b;
    b.addShape(Shape(plane), 0, Vec(0, 0, 0));
    actor = s->createActor(b.desc);
  }
  PhysicsLock.leave();
  return actor != nullptr;
}

Bool Actor::createTry(const Shape &shape, Flt density, const Vec *center, Bool kinematic) {
  switch (shape.type) {
    // No shape is a valid request for an empty actor, whereas an unknown type fails.
    case SHAPE_NONE: del(); return true;
    case SHAPE_BOX: return createTry(shape.box, density, center, kinematic);
    case SHAPE_OBOX: return createTry(shape.obox, density, center, kinematic);
    case SHAPE_BALL: return createTry(shape.ball, density, center, kinematic);
    case SHAPE_CAPSULE: return createTry(shape.capsule, density, center, kinematic);
    case SHAPE_TUBE: return createTry(shape.tube, density, center, kinematic);
    case SHAPE_PLANE: return createTry(shape.plane);
    default: del(); return false;
  }
}

// --- parts and bodies ---

namespace {
Shape Scaled(const Shape &s, Flt scale) { return Equal(scale, 1) ? s : s.scaled(scale); }

// A mesh part's scaled simulation mesh into the builder; false when it has none.
Bool AddMeshPart(ActorBuilder &b, PhysPart &part, Flt scale, Flt density) {
  // Build the part before asking it for a mesh at this scale.
  part.build();
  Phys::ConvexMesh *c = part.type == PHYS_CONVEX ? part.convexFor(scale) : nullptr;
  Phys::TriangleMesh *t = part.type == PHYS_MESH ? part.meshFor(scale) : nullptr;
  if (!c && !t) return false;
  b.addMesh(part.mesh, c, t, density);
  return true;
}
} // namespace

Bool Actor::createTry(PhysPart &part, Flt density, Flt scale, Bool kinematic) {
  switch (part.type) {
    case PHYS_SHAPE: {
      // The zero centre keeps the actor's frame at the part's own origin, so the actor's pose
      // places the part's coordinates and not the shape's centre.
      Vec origin(0, 0, 0);
      return createTry(Scaled(part.shape, scale), part.density * density, &origin, kinematic);
    }
    case PHYS_CONVEX:
    case PHYS_MESH: {
      del();
      // Checked before AddMeshPart, so no mesh is built or scaled when there is no scene to use
      // it.
      if (!PhysicsScene()) return false;
      ActorBuilder b;
      if (!AddMeshPart(b, part, scale, 1)) return false;
      return b.create(*this, part.density * density, kinematic);
    }
    default: del(); return true;
  }
}

Bool Actor::createTry(PhysBody &body, Flt density, Flt scale, Bool kinematic) {
  if (!body.parts.count) {
    del();
    return true;
  }
  // The single part multiplies in its own density: body 2, caller 3 and part 0.5 give an actor
  // density of 3. With several parts the actor gets 6 and that part's shape keeps 0.5.
  if (body.parts.count == 1) return createTry(body.parts[0], body.density * density, scale, kinematic);
  del();
  ActorBuilder b;
  for (Int i = 0; i < body.parts.count; i++) {
    PhysPart &p = body.parts[i];
    // A zero origin puts all the parts in one shared frame, that of the body.
    if (p.type == PHYS_SHAPE) b.addShape(Scaled(p.shape, scale), p.density, Vec(0, 0, 0));
    else if (p.type == PHYS_CONVEX || p.type == PHYS_MESH) AddMeshPart(b, p, scale, p.density); // skipped without a mesh
  }
  return b.create(*this, body.density * density, kinematic);
}

// --- exiting forms ---

Str ShapeCountText() {
  Str s = u"\nActor Shapes: ";
  s += Physics.totalShapes();
  s += u" / 65536";
  return s;
}

[[noreturn]] void ExitNoPhysics() { ExitWithError("Attempting to create an actor without creating Physics first."); }

// The message of a shape actor that could not be made: the call, the shape and the shape count.
[[noreturn]] static void ExitCantCreateShapeActor(CChar *call, const Shape &shape, Flt density, Bool kinematic) {
  // Missing physics also makes the try forms fail, so it is ruled out first to keep the message
  // from blaming the shape.
  if (!Physics.isCreated()) ExitNoPhysics();
  Str m = u"Can't create actor:\n";
  m += call;
  m += shape.asText(false);
  m += u"\ndensity = ";
  m += density;
  m += u"\nkinematic = ";
  m += kinematic ? u"1" : u"0";
  m += ShapeCountText();
  ExitWithError(m.text());
}

Actor &Actor::create(const Ball &ball, Flt density, const Vec *center, Bool kinematic) {
  if (createTry(ball, density, center, kinematic)) return *this;
  ExitCantCreateShapeActor(u"Actor::create(Ball &ball, Flt density, Vec *center, Bool kinematic);\nball = ", Shape(ball),
                           density, kinematic);
}

Actor &Actor::create(const Capsule &capsule, Flt density, const Vec *center, Bool kinematic) {
  if (createTry(capsule, density, center, kinematic)) return *this;
  ExitCantCreateShapeActor(u"Actor::create(Capsule &capsule, Flt density, Vec *center, Bool kinematic);\ncapsule = ",
                           Shape(capsule), density, kinematic);
}

Actor &Actor::create(PhysBody &body, Flt density, Flt scale, Bool kinematic) {
  if (createTry(body, density, scale, kinematic)) return *this;
  if (!Physics.isCreated()) ExitNoPhysics();
  CChar *file = PhysBodyStore.fileName(&body);
  const Str name = file ? Str(file) : Str();
  // The exit inside the loop ends it at the first mesh part met from the back. The message thus
  // describes the last convex or triangle part, whether or not that part caused the failure; a
  // body of plain shapes only falls through to the general message.
  for (Int i = body.parts.count - 1; i >= 0; i--) {
    const PhysPart &p = body.parts[i];
    if (p.type != PHYS_CONVEX && p.type != PHYS_MESH) continue;
    Str m = u"Can't create actor from ";
    m += p.type == PHYS_CONVEX ? u"PHYS_CONVEX" : u"PHYS_MESH";
    m += u" physical body.\nPhysics Library Used: PhysX\nUniversal Mesh Available: ";
    m += p.mesh && p.mesh->universal ? u"Yes\n" : u"No\n";
    m += u"PhysX Mesh Available: ";
    m += p.mesh && p.mesh->cooked.count ? u"Yes\n" : u"No\n";
    m += u"Bullet Mesh Available: ";
    m += p.mesh && p.mesh->hasBullet() ? u"Yes\n" : u"No\n";
    m += u"PhysBody file: \"";
    m += name;
    m += u"\"";
    if (!name.length())
      m += u"\nPhysBody file is unknown, perhaps it belongs to world heightmap, in that case make sure you have selected "
           u"the right storage for your heightmaps before building the world.";
    m += ShapeCountText();
    ExitWithError(m.text());
  }
  Str m = u"Can't create actor:\nActor::create(PhysBody &phys, Flt density, Flt scale, Bool kinematic);\ndensity = ";
  m += density;
  m += u"\nscale = ";
  m += scale;
  m += u"\nkinematic = ";
  m += kinematic ? u"1" : u"0";
  m += u"\nphys = \"";
  m += name;
  m += u"\"";
  m += ShapeCountText();
  ExitWithError(m.text());
}

} // namespace KV
