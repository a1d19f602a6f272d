// Object references: the identifier test, saving and loading, and resolution by identifier.
#include "Source/Objects.h"
#include "game/World.h"
#include "misc/File.h"

#include <gtest/gtest.h>


namespace KV {
namespace Test {
namespace {

struct ObjRefs : testing::Test {
  void TearDown() override {
    TheWorld.objectsById.clear();
    LightPoints.clear();
    Statics.clear();
  }
  // The world's identifier table as linking builds it (one identifier: the order given).
  static void table(std::initializer_list<Game::Obj *> objs) {
    TheWorld.objectsById.clear();
    for (Game::Obj *o : objs) TheWorld.objectsById.add(o);
  }
};

TEST_F(ObjRefs, SetClearDiffersAndAStalePointer) {
  Game::ObjLightPoint &a = LightPoints.add(), &b = LightPoints.add();
  ObjRef r;
  EXPECT_FALSE(r.valid());
  EXPECT_FALSE(r.differs(nullptr));
  r.set(&a);
  EXPECT_TRUE(r.valid());
  EXPECT_FALSE(r.differs(&a));
  EXPECT_TRUE(r.differs(&b));
  EXPECT_TRUE(r.differs(nullptr));
  // The memory at the pointer now carries another identifier: a moved or reused object.
  a.id.generate();
  EXPECT_FALSE(r.valid());
  EXPECT_TRUE(r.differs(&a));
  r.clear();
  EXPECT_EQ(r.object, nullptr);
  EXPECT_FALSE(r.valid());
}

TEST_F(ObjRefs, SavedAsTheIdentifierAndResolvedToTheLastCarrier) {
  Game::ObjLightPoint &a = LightPoints.add(), &b = LightPoints.add();
  Game::Static &s = Statics.add();
  b.id = a.id; // two objects with one identifier
  s.id = a.id;
  ObjRef r;
  r.set(&a);
  File f;
  f.writeMemory();
  r.save(f);
  EXPECT_EQ(f.size(), 16);
  ObjRef loaded;
  ASSERT_TRUE(f.pos(0) && loaded.load(f));
  EXPECT_EQ(loaded.object, nullptr);
  EXPECT_FALSE(loaded.valid()) << "not valid before resolving";
  table({&a, &b, &s});
  loaded.resolve();
  ASSERT_TRUE(loaded.valid());
  EXPECT_EQ(loaded.object, TheWorld.objectsById[2]) << "the last in the table";
  // The typed form takes the last of its class.
  ObjRef light;
  light.id = a.id;
  light.resolveAs<Game::ObjLightPoint>();
  ASSERT_TRUE(light.valid());
  EXPECT_NE(light.object, static_cast<Game::Obj *>(&s));
  ObjRef none;
  none.id = a.id;
  none.resolveAs<Game::Kinematic>();
  EXPECT_EQ(none.object, nullptr);
  // A short read fails and leaves no identifier; no identifier resolves to nothing.
  File cut;
  cut.writeMemory();
  cut.put(a.id.b, 15);
  ObjRef shortRead;
  ASSERT_TRUE(cut.pos(0));
  EXPECT_FALSE(shortRead.load(cut));
  shortRead.resolve();
  EXPECT_EQ(shortRead.object, nullptr);
}

} // namespace
} // namespace Test
} // namespace KV
