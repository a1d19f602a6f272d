// The global generator and the vector draws.
#include "math/Random.h"

namespace KV {

RandomGenerator RandomGen;

void RandomGenerator::seed(UInt s0, UInt s1, UInt s2) {
  this->s0 = s0;
  this->s1 = s1;
  this->s2 = s2;
}

Vec RandomGenerator::vec() {
  Flt z = unit(), y = unit(), x = unit();
  return Vec(x, y, z);
}

Vec RandomGenerator::vec(Flt min, Flt max) {
  Flt z = range(min, max), y = range(min, max), x = range(min, max);
  return Vec(x, y, z);
}

} // namespace KV
