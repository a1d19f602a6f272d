// The umbrella header compiles on its own and brings in the whole public interface.
#include "KV.h"

#include <gtest/gtest.h>

TEST(KV, UmbrellaHeaderDeclaresTheEngine) {
  KV::Str s = u"abc";
  KV::Memc<KV::Int> list;
  list.add(1);
  EXPECT_EQ(s.length(), 3);
  EXPECT_EQ(list.count, 1);
}
