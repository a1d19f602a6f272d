// Controllers, ragdolls and cloth against the same bodies in raw Bullet.
// Cases: 100 controllers walking among boxes for 300 frames (a ground sweep, a velocity and the
// step each frame); 20 ragdolls of 15 bones falling for 300 steps; a 32 × 32 cloth pinned at two
// corners, stepped 300 times with its vertices read back each step.
#include "physics/Actor.h"
#include "physics/Cloth.h"
#include "physics/Controller.h"
#include "physics/Physics.h"
#include "physics/Ragdoll.h"
#include "mesh/AnimatedSkeleton.h"
#include "mesh/Skeleton.h"
#include "misc/Clock.h"
#include "port/physics/Sdk.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace KV;

namespace {

// The helpers below lay walkers out ten to a row, so 100 of them make a 10 x 10 field. CLOTH
// counts vertices per side, not quads: the pinned corners are indexed with it as the row length.
constexpr Int CONTROLLERS = 100, RAGDOLLS = 20, FRAMES = 300, CLOTH = 32;
constexpr Flt DT = 1.f / 60;

// The raw world as the engine makes its own: soft-rigid, fixed 1/60 steps, gravity.
struct RawWorld {
  // The order of these members matters: C++ builds them from top to bottom and destroys them in
  // reverse. The world needs the four above it; constraints go before the bodies they join, bodies
  // before their shapes, and all three lists before the world.
  btSoftBodyRigidBodyCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btSoftRigidDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<btTypedConstraint>> constraints;

  // Gravity is set in two places because Bullet's rigid bodies take it from the dynamics world
  // while soft bodies read it from the world info. The plane added here becomes bodies[0], so a
  // benchmark's own bodies start at index 1.
  RawWorld() {
    world.setGravity(btVector3(0, -9.8f, 0));
    world.getWorldInfo().m_gravity = btVector3(0, -9.8f, 0);
    shapes.emplace_back(new btStaticPlaneShape(btVector3(0, 1, 0), 0));
    add(shapes.back().get(), 0, btTransform(btMatrix3x3::getIdentity(), btVector3(0, 0, 0)));
  }
  // Runs before the lists free their contents, so the world holds no pointer to a deleted
  // constraint or body. Soft bodies are not in these lists: whoever adds one must remove and
  // delete it before this runs.
  ~RawWorld() {
    for (auto &c : constraints) world.removeConstraint(c.get());
    for (auto &b : bodies) world.removeRigidBody(b.get());
  }
  // The body keeps a bare pointer to the shape, so the caller must store the shape in shapes
  // first. Mass 0 makes a static body with zero inertia. The returned pointer stays good while the
  // list grows, as only the unique_ptr moves, not the body.
  btRigidBody *add(btCollisionShape *shape, Flt mass, const btTransform &pose) {
    shape->setMargin(0.005f);
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    // With no motion state given (the nullptr above), the start pose has to come through this
    // field; without it each body would begin at the origin.
    info.m_startWorldTransform = pose;
    bodies.emplace_back(new btRigidBody(info));
    world.addRigidBody(bodies.back().get());
    return bodies.back().get();
  }
};

// Engine matrices hold the axes as rows; Bullet's basis as columns.
btTransform ToBullet(const Matrix &m) {
  // btMatrix3x3 takes its nine numbers row by row, so each engine axis is spread down a column:
  // m.x fills the first number of each row. Bullet's basis times (1, 0, 0) then gives back m.x.
  return btTransform(btMatrix3x3(m.x.x, m.y.x, m.z.x, m.x.y, m.y.y, m.z.y, m.x.z, m.y.z, m.z.z), btVector3(m.pos.x, m.pos.y, m.pos.z));
}
btTransform At(const Vec &p) { return btTransform(btMatrix3x3::getIdentity(), btVector3(p.x, p.y, p.z)); }
// Walker 23 stands in column 3, row 2: (9, 0.92, 6). The raw capsule is 1.8 high (1.0 plus twice
// 0.4), so with its centre at 0.92 it starts 0.02 above the ground.
Vec ControllerPos(Int i) { return Vec(Flt(i % 10) * 3, 0.92f, Flt(i / 10) * 3); }
// Shifted by half the 3 m spacing, so a box starts midway between walkers: box 23 is at (10.5,
// 0.5, 7.5). The boxes are 1 m cubes, and a centre at 0.5 rests them on the ground.
Vec ObstaclePos(Int i) { return Vec(Flt(i % 10) * 3 + 1.5f, 0.5f, Flt(i / 10) * 3 + 1.5f); }
// The x direction flips every 60 frames, one second at DT: -2 for frames 0 to 59, +2 for 60 to
// 119. The z speed is -1, 0 or 1 by index, so neighbours in a row drift apart or together.
Vec Walk(Int i, Int frame) { return Vec(frame / 60 % 2 ? 2.f : -2.f, 0, Flt(i % 3) - 1); }

// --- controllers ---

void BM_Controllers_Ours(benchmark::State &state) {
  // The whole scene is rebuilt with the timer paused, so each iteration walks the same 300 frames
  // from the same start and only the frame loop is timed.
  for (auto _ : state) {
    state.PauseTiming();
    Physics.createTry(1, false, Str(u"Bin"));
    Physics.setStepMode(1);
    Clock.gameDelta = DT;
    Actor ground;
    ground.createTry(Plane(Vec(0, 0, 0), Vec(0, 1, 0)));
    std::vector<std::unique_ptr<Actor>> boxes;
    std::vector<std::unique_ptr<Controller>> walkers;
    for (Int i = 0; i < CONTROLLERS; i++) {
      boxes.emplace_back(new Actor);
      const Vec p = ObstaclePos(i);
      boxes.back()->createTry(Box(p - Vec(0.5f, 0.5f, 0.5f), p + Vec(0.5f, 0.5f, 0.5f)), 0);
      walkers.emplace_back(new Controller);
      walkers.back()->create(0.4f, 1.8f, ControllerPos(i));
    }
    state.ResumeTiming();
    for (Int f = 0; f < FRAMES; f++) {
      // The walkers go before the world step, the same order as in the raw loop, so both
      // benchmarks do a frame's work in the same sequence.
      for (Int i = 0; i < CONTROLLERS; i++) walkers[size_t(i)]->step(Walk(i, f), false, 0);
      Physics.beginStep(DT);
      Physics.endStep();
    }
    state.PauseTiming();
    benchmark::DoNotOptimize(walkers[0]->actor.getPosition());
    // Controllers, boxes and ground are released by hand because their destructors would otherwise
    // run at the end of the scope, after Physics.del() has taken the physics down.
    walkers.clear();
    boxes.clear();
    ground.del();
    Physics.del();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Controllers_Ours)->Unit(benchmark::kMillisecond);

// The careful hand-written controller: a capsule with no rotation, a closest sweep of a slightly
// smaller capsule downward for the ground, the walking velocity set on top of the fall.
void BM_Controllers_Bullet(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto raw = std::make_unique<RawWorld>();
    std::vector<btRigidBody *> walkers;
    // 0.02 smaller in radius than the walkers' capsule and 1.76 high against 1.8, so the probe
    // starts wholly inside the walker's outline. It is used for sweeps only and never added to the
    // world.
    btCapsuleShape probe(0.38f, 1.0f);
    for (Int i = 0; i < CONTROLLERS; i++) {
      raw->shapes.emplace_back(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)));
      raw->add(raw->shapes.back().get(), 0, At(ObstaclePos(i)));
      raw->shapes.emplace_back(new btCapsuleShape(0.4f, 1.0f));
      btRigidBody *b = raw->add(raw->shapes.back().get(), 1.8f, At(ControllerPos(i)));
      // Blocks all turning, so contacts with boxes cannot tip the capsule over.
      b->setAngularFactor(0);
      // Bullet multiplies velocity by (1 - damping) to the power of the step time. With 1 - e^-1
      // that is e^-DT, about 0.983 per step, or 0.37 after one second.
      b->setDamping(1 - std::exp(-1.f), 0);
      // Setting a velocity does not wake a sleeping body in Bullet, so a walker that fell asleep
      // would stop answering the loop below.
      b->setActivationState(DISABLE_DEACTIVATION);
      walkers.push_back(b);
    }
    state.ResumeTiming();
    for (Int f = 0; f < FRAMES; f++) {
      for (Int i = 0; i < CONTROLLERS; i++) {
        btRigidBody *b = walkers[size_t(i)];
        const btTransform from = b->getWorldTransform();
        btTransform to = from;
        to.setOrigin(from.getOrigin() - btVector3(0, 0.12f, 0));
        btCollisionWorld::ClosestConvexResultCallback cb(from.getOrigin(), to.getOrigin());
        cb.m_collisionFilterGroup = btBroadphaseProxy::AllFilter;
        raw->world.convexSweepTest(&probe, from, to, cb);
        const Vec w = Walk(i, f);
        const btVector3 v = b->getLinearVelocity();
        // The walk replaces x and z, while y is carried over so that gravity keeps adding up. On a
        // hit only an upward speed is cut: 0.3 becomes 0, -0.2 stays.
        b->setLinearVelocity(btVector3(w.x, cb.hasHit() ? btMin(v.y(), btScalar(0)) : v.y(), w.z));
      }
      // The time passed equals the fixed step and one substep is allowed, so each call makes
      // exactly one step, with no remainder to interpolate.
      raw->world.stepSimulation(DT, 1, DT);
    }
    state.PauseTiming();
    benchmark::DoNotOptimize(walkers[0]->getWorldTransform().getOrigin());
    raw.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Controllers_Bullet)->Unit(benchmark::kMillisecond);

// --- ragdolls ---

// Fifteen ragdoll bones: pelvis, spine, neck, head, two arms of three, two legs of two and feet.
void Skeleton15(Skeleton &s) {
  struct B {
    const char *name, *parent;
    Vec pos, dir;
    Flt length, width;
  };
  // A parent must stand above its children, since its index is looked up by name among the rows
  // already copied. Limb bones start where the parent ends: ArmLU at x 0.2 with length 0.3 puts
  // ArmLD at 0.5.
  const B bones[] = {
      {"Body", nullptr, {0, 0.9f, 0}, {0, 1, 0}, 0.25f, 0.4f},         {"BodyU", "Body", {0, 1.15f, 0}, {0, 1, 0}, 0.35f, 0.35f},
      {"Neck", "BodyU", {0, 1.5f, 0}, {0, 1, 0}, 0.1f, 0.3f},          {"Head", "Neck", {0, 1.6f, 0}, {0, 1, 0}, 0.25f, 0.45f},
      {"ArmLU", "BodyU", {0.2f, 1.45f, 0}, {1, 0, 0}, 0.3f, 0.2f},     {"ArmLD", "ArmLU", {0.5f, 1.45f, 0}, {1, 0, 0}, 0.28f, 0.2f},
      {"HandL", "ArmLD", {0.78f, 1.45f, 0}, {1, 0, 0}, 0.1f, 0.4f},    {"ArmRU", "BodyU", {-0.2f, 1.45f, 0}, {-1, 0, 0}, 0.3f, 0.2f},
      {"ArmRD", "ArmRU", {-0.5f, 1.45f, 0}, {-1, 0, 0}, 0.28f, 0.2f},  {"HandR", "ArmRD", {-0.78f, 1.45f, 0}, {-1, 0, 0}, 0.1f, 0.4f},
      {"LegLU", "Body", {0.12f, 0.9f, 0}, {0, -1, 0}, 0.42f, 0.2f},    {"LegLD", "LegLU", {0.12f, 0.48f, 0}, {0, -1, 0}, 0.38f, 0.2f},
      {"FootL", "LegLD", {0.12f, 0.1f, 0}, {0, 0, 1}, 0.2f, 0.3f},     {"LegRU", "Body", {-0.12f, 0.9f, 0}, {0, -1, 0}, 0.42f, 0.2f},
      {"LegRD", "LegRU", {-0.12f, 0.48f, 0}, {0, -1, 0}, 0.38f, 0.2f},
  };
  const Int n = Int(sizeof(bones) / sizeof(bones[0]));
  s.setBoneCount(n);
  for (Int i = 0; i < n; i++) {
    SkeletonBone &k = s.bones[i];
    std::strcpy(k.name, bones[i].name);
    k.pos = bones[i].pos;
    k.dir = bones[i].dir;
    // Must be at right angles to dir. This choice holds because the table's directions lie along
    // single axes: vertical bones take Z, the arms, hands and foot take Y. A slanted row would
    // need a computed vector.
    k.perp = bones[i].dir.y != 0 ? Vec(0, 0, 1) : Vec(0, 1, 0);
    k.length = bones[i].length;
    k.width = bones[i].width;
    k.flags = BONE_RAGDOLL;
    k.parent = bones[i].parent ? Byte(s.boneIndex(bones[i].parent)) : BONE_NONE;
  }
}

Matrix RagdollPose(Int i) { return Matrix(Matrix3x3().identity(), Vec(Flt(i % 5) * 2.5f, 1, Flt(i / 5) * 2.5f)); }

void BM_Ragdolls_Ours(benchmark::State &state) {
  Skeleton skel;
  Skeleton15(skel);
  for (auto _ : state) {
    state.PauseTiming();
    Physics.createTry(1, false, Str(u"Bin"));
    Physics.setStepMode(1);
    Actor ground;
    ground.createTry(Plane(Vec(0, 0, 0), Vec(0, 1, 0)));
    std::vector<std::unique_ptr<Ragdoll>> dolls;
    SkelInstance inst;
    inst.create(&skel, 1, Matrix().identity());
    for (Int i = 0; i < RAGDOLLS; i++) {
      dolls.emplace_back(new Ragdoll);
      // The instance is shared by all the dolls and still holds the previous one's placed pose, so
      // it is put back to rest before create; the doll is moved to its own place afterwards.
      inst.computeMatrices(Matrix().identity());
      dolls.back()->create(inst);
      inst.computeMatrices(RagdollPose(i));
      dolls.back()->matchPose(inst, Vec(0, 0, 0), true);
    }
    state.ResumeTiming();
    for (Int f = 0; f < FRAMES; f++) {
      Physics.beginStep(DT);
      Physics.endStep();
    }
    state.PauseTiming();
    benchmark::DoNotOptimize(dolls[0]->getPosition());
    dolls.clear();
    ground.del();
    Physics.del();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Ragdolls_Ours)->Unit(benchmark::kMillisecond);

// The same capsules, balls and joints built directly: each body at its shape's centre, the joints
// from the frames ours made, neighbours that touch kept apart by the joints' own rule.
void BM_Ragdolls_Bullet(benchmark::State &state) {
  Skeleton skel;
  Skeleton15(skel);
  for (auto _ : state) {
    state.PauseTiming();
    // Ours builds one ragdoll to read the shapes, masses and joint frames from.
    Physics.createTry(1, false, Str(u"Bin"));
    Ragdoll model;
    SkelInstance inst;
    inst.create(&skel, 1, Matrix().identity());
    inst.computeMatrices(Matrix().identity());
    model.create(inst);
    auto raw = std::make_unique<RawWorld>();
    for (Int d = 0; d < RAGDOLLS; d++) {
      const Vec offset = RagdollPose(d).pos;
      std::vector<btRigidBody *> bodies;
      // bodies is filled in the order of model.bones, so one index serves both; the joint lookup
      // below depends on that.
      for (Int r = 0; r < model.bones.count; r++) {
        const Shape s = model.bones[r].actor.firstShape(false);
        btCollisionShape *shape;
        Matrix pose;
        if (s.type == SHAPE_BALL) {
          shape = new btSphereShape(s.ball.radius);
          pose = Matrix(Matrix3x3().identity(), s.ball.pos);
        } else {
          // Bullet's capsule height is the distance between the centres of the two end balls, so
          // both radii come off the full height: height 0.4 with radius 0.1 gives 0.2.
          shape = new btCapsuleShape(s.capsule.radius, s.capsule.height - 2 * s.capsule.radius);
          pose = Matrix(Matrix3x3().setFromUp(s.capsule.up), s.capsule.pos);
        }
        pose.pos += offset;
        raw->shapes.emplace_back(shape);
        btRigidBody *b = raw->add(shape, model.bones[r].actor.mass(), ToBullet(pose));
        // The same exponential form as for the walkers, with rates of 0.5 for motion and 7 for
        // spin: per step about 0.99 of the speed and 0.89 of the spin remain.
        b->setDamping(1 - std::exp(-0.5f), 1 - std::exp(-7.f));
        bodies.push_back(b);
      }
      for (const auto &j : model.joints) {
        const Phys::JointDesc &jd = j->joint->desc();
        btRigidBody *a = nullptr, *b = nullptr;
        // Finds the joint's two ends by comparing actor pointers. Both must be bones of the model,
        // because the constraints below dereference a and b.
        for (Int r = 0; r < model.bones.count; r++) {
          if (model.bones[r].actor.actor == j->joint->actor(0)) a = bodies[size_t(r)];
          if (model.bones[r].actor.actor == j->joint->actor(1)) b = bodies[size_t(r)];
        }
        // The world anchor and axis of the model (at rest) moved by the offset, into each body's frame.
        const Matrix at = j->joint->actor(0)->pose();
        // The anchor is a point and takes the full pose plus the offset; the axis and normal are
        // directions, so they take the rotation alone.
        const Vec anchor = jd.localAnchor[0] * at + offset, axis = Normalize(jd.localAxis[0] * at.orn()),
                  normal = Normalize(jd.localNormal[0] * at.orn());
        // Builds one world frame at the anchor and expresses it relative to the given body. Both
        // bodies get the same world frame, so the joint starts without error. This relies on the
        // bodies still being at their start poses.
        auto frame = [&](btRigidBody *body, Bool axisIsZ) {
          const Vec x = axis, y = normal, z = Cross(x, y);
          // Bullet's hinge turns about its frame's Z, while the cone-twist joint twists about X.
          // The axis therefore goes into the third or the first column; the order y, z, x is a
          // cyclic shift, which keeps the frame right-handed.
          btMatrix3x3 m = axisIsZ ? btMatrix3x3(y.x, z.x, x.x, y.y, z.y, x.y, y.z, z.z, x.z) : btMatrix3x3(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
          return body->getWorldTransform().inverse() * btTransform(m, btVector3(anchor.x, anchor.y, anchor.z));
        };
        btTypedConstraint *c;
        if (jd.kind == Phys::JOINT_HINGE) {
          auto *h = new btHingeConstraint(*a, *b, frame(a, true), frame(b, true));
          h->setLimit(jd.low, jd.high);
          c = h;
        } else {
          auto *t = new btConeTwistConstraint(*a, *b, frame(a, false), frame(b, false));
          // The same swing limit both ways makes a round cone. Bullet takes a single twist limit
          // for both directions, so only jd.high is passed.
          t->setLimit(jd.swing, jd.swing, jd.high);
          c = t;
        }
        raw->constraints.emplace_back(c);
        // The second argument turns off collisions between the two linked bodies, whose contacts
        // would otherwise push against the joint.
        raw->world.addConstraint(c, true);
      }
    }
    // Everything needed has been copied into Bullet objects by now, so the model and the engine's
    // physics go before the timer resumes and take no part in the measured steps.
    model.del();
    Physics.del();
    state.ResumeTiming();
    for (Int f = 0; f < FRAMES; f++) raw->world.stepSimulation(DT, 1, DT);
    state.PauseTiming();
    // Index 1 is the first bone of the first doll, as index 0 is the ground plane.
    benchmark::DoNotOptimize(raw->bodies[1]->getWorldTransform().getOrigin());
    raw.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Ragdolls_Bullet)->Unit(benchmark::kMillisecond);

// --- cloth ---

void BM_Cloth_Ours(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    Physics.createTry(1, false, Str(u"Bin"));
    Physics.setStepMode(1);
    Actor ground; // as the raw world has
    ground.createTry(Plane(Vec(0, 0, 0), Vec(0, 1, 0)));
    ClothMesh m;
    m.geometry.makeGrid(CLOTH, CLOTH).splitQuads();
    Cloth cloth;
    cloth.create(m, Matrix().identity(), ClothParams());
    // Vertices are numbered row by row, so with 32 per side these two calls pin 31 * 32 = 992 and
    // 32 * 32 - 1 = 1023, the two ends of the last row.
    cloth.attachVertex(UInt((CLOTH - 1) * CLOTH), Vec(0, 1, 0), nullptr);
    cloth.attachVertex(UInt(CLOTH * CLOTH - 1), Vec(1, 1, 0), nullptr);
    state.ResumeTiming();
    for (Int f = 0; f < FRAMES; f++) {
      Physics.beginStep(DT);
      Physics.endStep();
      // Belongs to the timed work, as the counterpart of the raw loop's copy of its node
      // positions.
      cloth.update();
    }
    state.PauseTiming();
    benchmark::DoNotOptimize(cloth.vertices[0].pos);
    cloth.del();
    m.del();
    ground.del();
    Physics.del();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Cloth_Ours)->Unit(benchmark::kMillisecond);

// The same triangles through Bullet's own mesh helper, configured as ours configures its cloth:
// the default parameters' stiffness, bending, friction, responses, margin, clusters for
// self-collision, the two top corners fixed.
void BM_Cloth_Bullet(benchmark::State &state) {
  // The grid and its flat arrays are made once, since each iteration only reads them to build a
  // new soft body.
  MeshGeometry grid;
  grid.makeGrid(CLOTH, CLOTH).splitQuads();
  std::vector<btScalar> xyz;
  for (Int i = 0; i < grid.vtx.count; i++) xyz.insert(xyz.end(), {grid.vtx.pos[i].x, grid.vtx.pos[i].y, grid.vtx.pos[i].z});
  std::vector<int> tris;
  for (Int i = 0; i < grid.tri.count; i++) tris.insert(tris.end(), {grid.tri.ind[i].x, grid.tri.ind[i].y, grid.tri.ind[i].z});
  for (auto _ : state) {
    state.PauseTiming();
    auto raw = std::make_unique<RawWorld>();
    btSoftBodyWorldInfo &info = raw->world.getWorldInfo();
    btSoftBody *b = btSoftBodyHelpers::CreateFromTriMesh(info, xyz.data(), tris.data(), grid.tri.count, false);
    // The total must be spread before the pins are set: all 1024 nodes get 1/1024 each, then two
    // are given mass 0, which Bullet treats as immovable.
    b->setTotalMass(1);
    b->setMass((CLOTH - 1) * CLOTH, 0);
    b->setMass(CLOTH * CLOTH - 1, 0);
    b->m_cfg.piterations = 8;
    b->m_cfg.kDF = 0.5f;
    b->m_cfg.kCHR = 0.2f;
    b->m_cfg.kAHR = 0.2f;
    b->m_cfg.collisions = btSoftBody::fCollision::SDF_RS | btSoftBody::fCollision::CL_SELF;
    // Bending gets a material of its own, so its stiffness can be set apart from that of the links
    // along the triangle edges. The distance 2 below links nodes two edges apart.
    btSoftBody::Material *bend = b->appendMaterial();
    bend->m_kLST = 1;
    b->generateBendingConstraints(2, bend);
    b->generateClusters(16);
    b->getCollisionShape()->setMargin(0.1f);
    raw->world.addSoftBody(b);
    // Sized before the timer resumes, so the timed loop copies positions without allocating.
    std::vector<btVector3> read(size_t(b->m_nodes.size()));
    state.ResumeTiming();
    for (Int f = 0; f < FRAMES; f++) {
      raw->world.stepSimulation(DT, 1, DT);
      for (Int i = 0; i < b->m_nodes.size(); i++) read[size_t(i)] = b->m_nodes[i].m_x;
    }
    state.PauseTiming();
    benchmark::DoNotOptimize(read[0]);
    // RawWorld does not own the soft body, and the body refers to the world's info, so it has to
    // be removed and deleted while raw still exists.
    raw->world.removeSoftBody(b);
    delete b;
    raw.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Cloth_Bullet)->Unit(benchmark::kMillisecond);

} // namespace
