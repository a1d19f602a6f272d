// Queries: rays, sweeps and cuts, their filters, and their answers without a scene.
#include "PhysicsFixture.h"
#include "physics/PhysBody.h"
#include "physics/Query.h"

#include <algorithm>
#include <vector>

namespace KV {
namespace Test {

namespace {
// Copies each hit in the order it is reported and asks for more until stopAfter of them are held.
// With stopAfter = 1 the first hit makes 1 < 1 false, which ends the query.
struct Collect : PhysHitCallback {
  std::vector<QueryHit> hits;
  Int stopAfter = 1000;
  Bool hit(QueryHit &h) override {
    hits.push_back(h);
    return Int(hits.size()) < stopAfter;
  }
};
// Keeps the user pointer of each report and never stops the query. Repeats are not filtered out,
// so an actor reported twice shows up twice.
struct CollectCuts : PhysCutsCallback {
  std::vector<Ptr> users;
  Bool hit(ActorBrief &b) override {
    users.push_back(b.user);
    return true;
  }
};
// Makes an owner pointer out of an Int's address. The tests only compare it and never read through
// it, as there is no object behind it.
Game::Obj *FakeOwner(Int &tag) { return reinterpret_cast<Game::Obj *>(&tag); }
} // namespace

// Without a scene the queries that return a result answer false, and those with a callback return
// without calling it. An Actor that was never created answers in the same way.
TEST(PhysicsQueries, AllFalseBeforeCreation) {
  QueryHit hit;
  EXPECT_FALSE(Physics.rayCast(Vec(0, 5, 0), Vec(0, -10, 0), &hit, ~0u));
  Ball b(0.5f, Vec(0, 5, 0));
  EXPECT_FALSE(Physics.sweep(b, Vec(0, -10, 0), &hit, ~0u));
  Collect c;
  Physics.sweep(b, Vec(0, -10, 0), c, ~0u);
  Physics.sweep(Shape(Box(Vec(0, 0, 0), Vec(1, 1, 1))), Vec(0, -10, 0), c, ~0u);
  CollectCuts cuts;
  Physics.cuts(b, cuts, ~0u);
  EXPECT_TRUE(c.hits.empty());
  EXPECT_TRUE(cuts.users.empty());
  Actor a;
  EXPECT_FALSE(a.sweep(Vec(1, 0, 0), &hit));
  EXPECT_FALSE(a.cuts(~0u));
}

TEST_F(PhysicsTest, RayHitsTheTopOfABox) {
  Actor box;
  ASSERT_TRUE(box.createTry(Box(Vec(-1, 0, -1), Vec(1, 1, 1)), 0));
  Int tag = 0;
  box.setGroup(6).setOwner(FakeOwner(tag)).setUserData(&tag);
  QueryHit hit;
  // The ray starts at y = 5 and meets the top at y = 1, so dist is 4. frac is the share of the
  // whole motion, 4 / 10 = 0.4.
  ASSERT_TRUE(Physics.rayCast(Vec(0, 5, 0), Vec(0, -10, 0), &hit, ~0u));
  EXPECT_NEAR(hit.pos.x, 0, 1e-4f);
  EXPECT_NEAR(hit.pos.y, 1, 1e-4f);
  EXPECT_NEAR(hit.normal.y, 1, 1e-4f);
  EXPECT_NEAR(hit.frac, 0.4f, 1e-4f);
  EXPECT_NEAR(hit.dist, 4, 1e-3f);
  EXPECT_EQ(hit.group, 6);
  EXPECT_EQ(hit.owner, FakeOwner(tag));
  EXPECT_EQ(hit.user, &tag);
  EXPECT_EQ(hit.actor, box.actor);
  // The hit may be null when only the yes or no matters.
  EXPECT_TRUE(Physics.rayCast(Vec(0, 5, 0), Vec(0, -10, 0), nullptr, ~0u));
  // Too short, another group, ray hits off: nothing.
  EXPECT_FALSE(Physics.rayCast(Vec(0, 5, 0), Vec(0, -3, 0), &hit, ~0u));
  // The mask has a bit for each group to be found. Here all are set but bit 6, the box's own
  // group.
  EXPECT_FALSE(Physics.rayCast(Vec(0, 5, 0), Vec(0, -10, 0), &hit, ~(1u << 6)));
  box.setRayHits(false);
  EXPECT_FALSE(box.rayHits());
  EXPECT_FALSE(Physics.rayCast(Vec(0, 5, 0), Vec(0, -10, 0), &hit, ~0u));
  box.setRayHits(true).setCollision(false);
  EXPECT_TRUE(Physics.rayCast(Vec(0, 5, 0), Vec(0, -10, 0), &hit, ~0u)); // rays still see it
}

TEST_F(PhysicsTest, BallSweeps) {
  Actor box;
  ASSERT_TRUE(box.createTry(Box(Vec(-1, 0, -1), Vec(1, 1, 1)), 0));
  Ball ball(0.5f, Vec(0, 5, 0));
  QueryHit hit;
  ASSERT_TRUE(Physics.sweep(ball, Vec(0, -10, 0), &hit, ~0u));
  EXPECT_NEAR(hit.frac, 0.35f, 0.002f); // the ball's bottom reaches y = 1 after 3.5
  EXPECT_NEAR(hit.dist, 3.5f, 0.02f);
  EXPECT_NEAR(hit.normal.y, 1, 1e-3f);
  EXPECT_EQ(hit.actor, box.actor);
  // Touching only beyond the end of the motion: nothing.
  EXPECT_FALSE(Physics.sweep(ball, Vec(0, -3, 0), &hit, ~0u));
  // sweepTo stops at the box, or moves the whole way.
  Ball b = ball;
  // Moves the ball passed in. It stops with its centre one radius above the box, at 1 + 0.5 = 1.5.
  EXPECT_TRUE(Physics.sweepTo(b, Vec(0, -10, 0), ~0u));
  EXPECT_NEAR(b.pos.y, 1.5f, 0.02f);
  // At x = 5 the path passes clear of the box, which ends at x = 1. The full motion is then
  // applied exactly: 5 - 10 = -5.
  b = Ball(0.5f, Vec(5, 5, 0));
  EXPECT_FALSE(Physics.sweepTo(b, Vec(0, -10, 0), ~0u));
  EXPECT_EQ(b.pos, Vec(5, -5, 0));
  // Collision off hides an actor from sweeps, as ray hits off does.
  box.setCollision(false);
  EXPECT_FALSE(Physics.sweep(ball, Vec(0, -10, 0), &hit, ~0u));
  // Collision is turned on again first, so that the ray hits switch alone has to hide the box.
  box.setCollision(true).setRayHits(false);
  EXPECT_FALSE(Physics.sweep(ball, Vec(0, -10, 0), &hit, ~0u));
}

TEST_F(PhysicsTest, SweepsReportEveryShapeInOrder) {
  Actor near, far;
  ASSERT_TRUE(near.createTry(Box(Vec(-1, 0, 2), Vec(1, 1, 3)), 0));
  ASSERT_TRUE(far.createTry(Box(Vec(-1, 0, 5), Vec(1, 1, 6)), 0));
  Collect c;
  Physics.sweep(Shape(Box(Vec(-0.25f, 0.25f, -0.25f), Vec(0.25f, 0.75f, 0.25f))), Vec(0, 0, 10), c, ~0u);
  ASSERT_EQ(c.hits.size(), 2u);
  EXPECT_EQ(c.hits[0].actor, near.actor);
  EXPECT_EQ(c.hits[1].actor, far.actor);
  // Distances count from the moving box's front face at z = 0.25: 2 - 0.25 = 1.75 to the near box
  // and 5 - 0.25 = 4.75 to the far one.
  EXPECT_NEAR(c.hits[0].dist, 1.75f, 0.02f);
  EXPECT_NEAR(c.hits[1].dist, 4.75f, 0.02f);
  // false stops.
  Collect one;
  one.stopAfter = 1;
  Physics.sweep(Capsule(0.25f, 1, Vec(0, 0.5f, 0), Vec(0, 1, 0)), Vec(0, 0, 10), one, ~0u);
  EXPECT_EQ(one.hits.size(), 1u);
  // An oriented box turned by 45° reaches the near box sooner, by its half diagonal.
  Matrix turn;
  // A turn about the y axis. The box is centred on that axis, so it turns in place and one of its
  // upright edges points along the motion.
  turn.setRotateY(3.14159265f / 4);
  Collect turned;
  Physics.sweep(Shape(OrientedBox(Box(Vec(-0.25f, 0.25f, -0.25f), Vec(0.25f, 0.75f, 0.25f)), turn)), Vec(0, 0, 10), turned, ~0u);
  ASSERT_FALSE(turned.hits.empty());
  // The half diagonal is 0.25 · √2, about 0.354, so the hit comes at about 1.646 instead of the
  // 1.75 of the unturned box.
  EXPECT_NEAR(turned.hits[0].dist, 2 - 0.25f * 1.41421f, 0.02f);
}

TEST_F(PhysicsTest, ActorSweepSkipsItself) {
  Actor wall, mover;
  ASSERT_TRUE(wall.createTry(Box(Vec(3, 0, -1), Vec(4, 2, 1)), 0));
  ASSERT_TRUE(mover.createTry(Ball(0.5f, Vec(0, 1, 0)), 1));
  QueryHit hit;
  // The actor's own shape is what moves. From x = 0 with radius 0.5 it reaches the wall at x = 3
  // after 2.5.
  ASSERT_TRUE(mover.sweep(Vec(10, 0, 0), &hit));
  EXPECT_EQ(hit.actor, wall.actor);
  EXPECT_NEAR(hit.dist, 2.5f, 0.02f);
  // Nothing lies on this side, so a hit could only be the mover itself.
  EXPECT_FALSE(mover.sweep(Vec(-10, 0, 0), &hit));
  Collect c;
  mover.sweepShapes(Vec(10, 0, 0), c);
  EXPECT_EQ(c.hits.size(), 1u);
}

TEST_F(PhysicsTest, Cuts) {
  Actor tube, ball, apart;
  Int t1 = 1, t2 = 2, t3 = 3;
  ASSERT_TRUE(tube.createTry(Tube(1, 2, Vec(0, 0, 0), Vec(0, 1, 0)), 0));
  ASSERT_TRUE(ball.createTry(Ball(0.5f, Vec(1.2f, 0, 0)), 0));
  ASSERT_TRUE(apart.createTry(Ball(0.5f, Vec(10, 0, 0)), 0));
  tube.setUserData(&t1);
  ball.setUserData(&t2);
  apart.setUserData(&t3);
  // The tube's four boxes come one after another: one report.
  CollectCuts c;
  Physics.cuts(Ball(0.3f, Vec(0, 0, 0)), c, ~0u);
  ASSERT_EQ(c.users.size(), 1u);
  EXPECT_EQ(c.users[0], &t1);
  CollectCuts none;
  // ~1u leaves out group 0. None of the three actors was given a group, so they are all in it and
  // the tube is no longer found.
  Physics.cuts(Ball(0.3f, Vec(0, 0, 0)), none, ~1u);
  EXPECT_TRUE(none.users.empty());

  // The ball spans x from 0.7 to 1.7 and so reaches into the tube of radius 1. The actor at x = 10
  // touches nothing.
  EXPECT_TRUE(ball.cuts(~0u));
  EXPECT_FALSE(apart.cuts(~0u));
  CollectCuts each;
  // The tube's own boxes must not be reported, although they are in the scene at the very place
  // being tested.
  tube.cuts(each, ~0u);
  ASSERT_EQ(each.users.size(), 1u);
  EXPECT_EQ(each.users[0], &t2);
  ball.setCollision(false);
  EXPECT_FALSE(tube.cuts(~0u));
}

TEST_F(PhysicsTest, CutsReportAnActorAgainWhenAnotherComesBetweenItsShapes) {
  // Three overlapping boxes of one actor, met one after another: one report.
  PhysBody body;
  // The boxes start at x = -0.5, -0.3 and -0.1 and are 1 wide. The query ball below covers 0.2 to
  // 0.6, which lies inside all three, and it also cuts the other actor's ball from 0 to 1.
  for (Int i = 0; i < 3; i++) body.newPart().create(Box(Vec(-0.5f + 0.2f * i, -0.5f, -0.5f), Vec(0.5f + 0.2f * i, 0.5f, 0.5f)), 1);
  Actor three, other;
  ASSERT_TRUE(three.createTry(body, 0));
  ASSERT_TRUE(other.createTry(Ball(0.5f, Vec(0.5f, 0, 0)), 0));
  Int t1 = 1, t2 = 2;
  three.setUserData(&t1);
  other.setUserData(&t2);
  CollectCuts c;
  Physics.cuts(Ball(0.2f, Vec(0.4f, 0, 0)), c, ~0u);
  ASSERT_EQ(c.users.size(), 2u);
  // Only the number of reports is checked, as the test doesn't rely on which actor the scene meets
  // first.
  EXPECT_EQ(std::count(c.users.begin(), c.users.end(), &t1), 1);
  // The adapter over a report that puts the other actor's shape between them: twice.
  CollectCuts order;
  CutsCallback cb(order);
  // Calling the adapter directly fixes the order of the shapes. It compares a shape's actor only
  // with the one before it: the second "three" is dropped, but after "other" the same actor is
  // reported again. A receiver that needs each actor once has to remove repeats itself.
  for (Phys::Actor *a : {three.actor, three.actor, other.actor, three.actor}) cb.onShape(a, 0);
  EXPECT_EQ(order.users, (std::vector<Ptr>{&t1, &t2, &t1}));
}

} // namespace Test
} // namespace KV
