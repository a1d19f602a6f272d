// A scene for each test: made at the start, deleted at the end, and frames stepped as the world
// manager steps them.
#pragma once
#include "physics/Actor.h"
#include "physics/Physics.h"

#include <gtest/gtest.h>

namespace KV {
namespace Test {

struct PhysicsTest : testing::Test {
  void SetUp() override { ASSERT_TRUE(Physics.createTry(1, false, Str(u"Bin"))); }
  void TearDown() override { Physics.del(); }

  // frames steps of dt each, in frame-fitted mode unless the test chose otherwise.
  static void Run(Int frames, Flt dt = 1.f / 60) {
    for (Int i = 0; i < frames; i++) {
      Physics.beginStep(dt);
      Physics.endStep();
    }
  }
};

inline Actor &Ground(Actor &a) {
  a.createTry(Plane(Vec(0, 0, 0), Vec(0, 1, 0)));
  return a;
}

} // namespace Test
} // namespace KV
