// An element type for container tests: counts live instances and owns a heap block, so a missed
// or doubled constructor or destructor shows as a wrong count or a leak.
#pragma once
#include "misc/Types.h"

struct Counted {
  static inline KV::Int live = 0;
  KV::Int value = 0;
  KV::Int *heap;
  Counted() : heap(new KV::Int(0)) { live++; }
  ~Counted() {
    delete heap;
    live--;
  }
};
