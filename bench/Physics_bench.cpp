// Physics against the same work in raw Bullet.
// Cases: 1,000 boxes falling onto a plane for 300 steps of 1/60 s; 10,000 rays into 400 boxes;
// a 20,000-triangle mesh made from our cooked bytes against building its tree from the arrays.
#include "physics/Actor.h"
#include "physics/Cooking.h"
#include "physics/Physics.h"
#include "physics/Query.h"
#include "port/physics/Sdk.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

using namespace KV;

namespace {

// Times each workload twice, once through the engine's global Physics object or its cooked mesh,
// once through Bullet's own classes. Both sides of a pair take their positions or triangles from
// the same helpers, so the scenes match. The falling boxes change the world they run in, so it is
// rebuilt for each pass with the clock paused. Rays only read the world, so theirs is built once,
// before the loop. As the engine's world is global, each case that creates it clears its actors
// and deletes it before returning.
constexpr Int BOXES = 1000, STEPS = 300, RAYS = 10000, GRID = 100;

// Ten layers of 10 × 10 centres, with x running fastest, then z, then y. Box 234 has x = 4 * 1.5 =
// 6, y = 1 + 2 * 1.5 = 4 and z = 3 * 1.5 = 4.5. Unit boxes 1.5 apart start with gaps of 0.5.
Vec BoxPos(Int i) { return Vec(Flt(i % 10) * 1.5f, 1 + Flt(i / 100) * 1.5f, Flt(i / 10 % 10) * 1.5f); }

// The raw world, set up as the engine sets its own: skin 0.005, gravity, fixed 1/60 steps,
// friction 1, restitution 0.3, the same sleep thresholds.
struct RawWorld {
  // The order of these members matters: the world keeps pointers to the four above it, and members
  // are destroyed in reverse, so bodies go before shapes and shapes before the world.
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;

  explicit RawWorld(Bool ground) {
    world.setGravity(btVector3(0, -9.8f, 0));
    if (!ground) return;
    shapes.emplace_back(new btStaticPlaneShape(btVector3(0, 1, 0), 0));
    add(shapes.back().get(), 0, btVector3(0, 0, 0));
  }
  // Runs before the members are destroyed. The world's own destructor still walks the objects
  // registered with it, and by then the bodies would be freed.
  ~RawWorld() {
    for (auto &b : bodies) world.removeRigidBody(b.get());
  }
  // Mass 0 makes a static body in Bullet, with zero inertia. The body does not own its shape, so
  // the caller keeps it in shapes. With no motion state, the start position comes from the
  // construction info.
  void add(btCollisionShape *shape, Flt mass, const btVector3 &pos) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform.setOrigin(pos);
    info.m_friction = 1;
    info.m_restitution = 0.5477226f; // Bullet multiplies the pair's: 0.3, as the engine's material gives
    bodies.emplace_back(new btRigidBody(info));
    // Half of 0.1 squared is 0.005, which turns the energy per unit mass into Bullet's speed
    // threshold.
    bodies.back()->setSleepingThresholds(0.1f, 0.1f); // the engine's default sleep energy, 0.005
    world.addRigidBody(bodies.back().get());
  }
  void box(const Vec &p, Flt mass) {
    // Half extents, so the box is 1 on a side. Setting the margin afterwards keeps that outer
    // size, as btBoxShape adjusts its inner dimensions.
    shapes.emplace_back(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)));
    shapes.back()->setMargin(0.005f);
    add(shapes.back().get(), mass, btVector3(p.x, p.y, p.z));
  }
};

// --- falling boxes ---

void BM_FallingBoxes_Ours(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    Physics.createTry(1, false, Str(u"Bin"));
    Physics.setStepMode(1);
    std::vector<std::unique_ptr<Actor>> actors;
    actors.emplace_back(new Actor);
    actors.back()->createTry(Plane(Vec(0, 0, 0), Vec(0, 1, 0)));
    for (Int i = 0; i < BOXES; i++) {
      actors.emplace_back(new Actor);
      Vec p = BoxPos(i);
      actors.back()->createTry(Box(p - Vec(0.5f, 0.5f, 0.5f), p + Vec(0.5f, 0.5f, 0.5f)), 1);
    }
    state.ResumeTiming();
    for (Int s = 0; s < STEPS; s++) {
      Physics.beginStep(1.f / 60);
      Physics.endStep();
    }
    state.PauseTiming();
    // Actor 0 is the plane, so this reads the first falling box.
    benchmark::DoNotOptimize(actors[1]->getPosition());
    actors.clear();
    Physics.del();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FallingBoxes_Ours)->Unit(benchmark::kMillisecond);

void BM_FallingBoxes_Bullet(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto raw = std::make_unique<RawWorld>(true);
    for (Int i = 0; i < BOXES; i++) raw->box(BoxPos(i), 1);
    state.ResumeTiming();
    // The time passed equals the fixed step and one substep is allowed, so each call advances one
    // step, as a beginStep and endStep pair does.
    for (Int s = 0; s < STEPS; s++) raw->world.stepSimulation(1.f / 60, 1, 1.f / 60);
    state.PauseTiming();
    benchmark::DoNotOptimize(raw->bodies[1]->getWorldTransform().getOrigin());
    raw.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FallingBoxes_Bullet)->Unit(benchmark::kMillisecond);

// --- rays ---

Vec RayStart(Int i) { return Vec(Flt(i % GRID) * 0.3f, 10, Flt(i / GRID % GRID) * 0.3f); }
// A 20 × 20 layer resting on y = 0. The rays stand 0.3 apart, five to a 1.5 spacing, and three of
// those five fall on a box; the last ray of each row and column lies past the last box. That makes
// 59 hits along each axis, or 59 * 59 = 3,481 of the 10,000 rays.
Vec StaticBoxPos(Int i) { return Vec(Flt(i % 20) * 1.5f, 0.5f, Flt(i / 20) * 1.5f); }

void BM_Rays_Ours(benchmark::State &state) {
  Physics.createTry(1, false, Str(u"Bin"));
  std::vector<std::unique_ptr<Actor>> actors;
  for (Int i = 0; i < 400; i++) {
    actors.emplace_back(new Actor);
    Vec p = StaticBoxPos(i);
    actors.back()->createTry(Box(p - Vec(0.5f, 0.5f, 0.5f), p + Vec(0.5f, 0.5f, 0.5f)), 0);
  }
  // One frame first, as in a running game: the step settles the broadphase trees.
  Physics.beginStep(1.f / 60);
  Physics.endStep();
  for (auto _ : state) {
    Int hits = 0;
    QueryHit hit;
    for (Int i = 0; i < RAYS; i++) hits += Physics.rayCast(RayStart(i), Vec(0, -20, 0), &hit, ~0u);
    benchmark::DoNotOptimize(hits);
  }
  actors.clear();
  Physics.del();
}
BENCHMARK(BM_Rays_Ours)->Unit(benchmark::kMillisecond);

void BM_Rays_Bullet(benchmark::State &state) {
  RawWorld raw(false); // the same 400 boxes and nothing else
  for (Int i = 0; i < 400; i++) raw.box(StaticBoxPos(i), 0);
  // One step before timing, to match the step the engine's side takes.
  raw.world.stepSimulation(1.f / 60, 1, 1.f / 60);
  for (auto _ : state) {
    Int hits = 0;
    for (Int i = 0; i < RAYS; i++) {
      Vec s = RayStart(i);
      btVector3 from(s.x, s.y, s.z), to(s.x, s.y - 20, s.z);
      // Made anew for each ray: the callback keeps the closest hit fraction so far, which would
      // cut later rays short.
      btCollisionWorld::ClosestRayResultCallback cb(from, to);
      raw.world.rayTest(from, to, cb);
      hits += cb.hasHit();
    }
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_Rays_Bullet)->Unit(benchmark::kMillisecond);

// --- a 20,000-triangle mesh ---

struct Grid {
  // 101 × 101 = 10,201 points with heights from 0 to 0.4, and 100 * 100 * 2 = 20,000 triangles.
  std::vector<Vec> points;
  std::vector<UInt> triangles;
  Grid() {
    const Int n = 101; // 100 × 100 cells of two triangles
    for (Int z = 0; z < n; z++)
      for (Int x = 0; x < n; x++) points.push_back(Vec(Flt(x), Flt((x * 7 + z * 13) % 5) * 0.1f, Flt(z)));
    for (Int z = 0; z + 1 < n; z++)
      for (Int x = 0; x + 1 < n; x++) {
        // The cell's corners: b is one step along x from a, c one row along z, d both. Cell x = 2,
        // z = 1 gives 103, 104, 204 and 205. Both triangles wind so that their normals point to
        // +y.
        UInt a = UInt(z * n + x), b = a + 1, c = a + UInt(n), d = c + 1;
        triangles.insert(triangles.end(), {a, c, b, b, c, d});
      }
  }
};

void BM_Mesh20k_OursFromCooked(benchmark::State &state) {
  Grid g;
  MemoryWriteBuffer w;
  Phys::CookTriangleMesh(g.points.data(), Int(g.points.size()), g.triangles.data(), Int(g.triangles.size() / 3), w);
  for (auto _ : state) {
    // A new reader for each pass starts again at the first cooked byte; the cooking itself is
    // outside the timing.
    MemoryReadBuffer in(w.data, w.currentSize);
    Phys::TriangleMesh *m = Phys::CreateTriangleMesh(in);
    benchmark::DoNotOptimize(m);
    Phys::ReleaseTriangleMesh(m);
  }
}
BENCHMARK(BM_Mesh20k_OursFromCooked)->Unit(benchmark::kMillisecond);

void BM_Mesh20k_BulletTree(benchmark::State &state) {
  Grid g;
  for (auto _ : state) {
    // Bullet refers to these arrays without copying them, so g must outlive the shape. Both
    // strides are 12 bytes: three 4-byte indices, three floats.
    btTriangleIndexVertexArray array(Int(g.triangles.size() / 3), reinterpret_cast<int *>(g.triangles.data()), 12,
                                     Int(g.points.size()), &g.points[0].x, 12);
    // The flags ask for quantized bounds and for the tree to be built in the constructor, which is
    // the work measured here.
    btBvhTriangleMeshShape shape(&array, true, true);
    benchmark::DoNotOptimize(shape.getOptimizedBvh());
  }
}
BENCHMARK(BM_Mesh20k_BulletTree)->Unit(benchmark::kMillisecond);

} // namespace
