// The frame's lists: the blend list's order with and without sorting, object lists walked in
// order and emptied, the palette lists emptied undrawn under multi-sampling, the end of a frame.
#include "graphics/InstanceLists.h"

#include "graphics/Display.h"
#include "graphics/Renderer.h"

#include "DisplayFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace KV;

namespace {

// The callbacks get no context beyond the object, so they record into this global. Each object is
// simply a one-letter name, and the string shows the drawing order.
std::string Drawn;
void DrawNamed(Ptr object, Int) { Drawn += static_cast<const char *>(object); }
void DrawObject(Ptr object) { Drawn += static_cast<const char *>(object); }

// The lists are shared by the whole program, so each test deletes them before the display is torn
// down.
class Lists : public RecordedDisplay {
 protected:
  void SetUp() override {
    RecordedDisplay::SetUp();
    Drawn.clear();
  }
  void TearDown() override {
    DelInstanceLists();
    RecordedDisplay::TearDown();
  }
  // The cast only satisfies the non-const object pointer; DrawNamed just reads the name.
  static void blend(const char *name, Flt distance, Int key2) { BlendList.add({5, distance, key2, 0, const_cast<char *>(name), DrawNamed}); }
};

TEST_F(Lists, BlendListOrder) {
  struct Case {
    Bool sort;
    const char *drawn;
  };
  // Without sorting, the last entry added is drawn first. With sorting, the farthest comes first:
  // B at 9, then D before C at 5 because key 3 is above key 1, then A.
  const Case cases[] = {{false, "DCBA"}, {true, "BDCA"}};
  for (const Case &c : cases) {
    Renderer.sortBlend = c.sort;
    blend("A", 1, 0);
    blend("B", 9, 0);
    blend("C", 5, 1); // the same distance as D with the larger second key: drawn first
    blend("D", 5, 3);
    Drawn.clear();
    DrawBlendList();
    EXPECT_EQ(Drawn, c.drawn) << c.sort;
    // Drawing must also empty the list, or the second case would start with the first one's
    // entries.
    EXPECT_EQ(BlendList.count, 0);
  }
}

TEST_F(Lists, ObjectListsWalkInOrderAndEmpty) {
  // Added first but drawn last, since the order between lists is fixed by DrawOverlayLists.
  ObjectLists[LIST_OVERLAY_OTHER].add({const_cast<char *>("c"), DrawObject});
  ObjectLists[LIST_OVERLAY].add({const_cast<char *>("a"), DrawObject});
  ObjectLists[LIST_OVERLAY].add({const_cast<char *>("b"), DrawObject});
  DrawOverlayLists();
  EXPECT_EQ(Drawn, "abc");
  EXPECT_EQ(ObjectLists[LIST_OVERLAY].count, 0);
  ObjectLists[LIST_PALETTE1_AREAS].add({const_cast<char *>("z"), DrawObject});
  ObjectLists[LIST_PALETTE1].add({const_cast<char *>("y"), DrawObject});
  ObjectLists[LIST_PALETTE0].add({const_cast<char *>("x"), DrawObject});
  Drawn.clear();
  DrawPaletteLists(1);
  // Only the lists of palette 1 are drawn, the plain one before its areas; x stays in the list of
  // palette 0.
  EXPECT_EQ(Drawn, "yz");
  EXPECT_EQ(ObjectLists[LIST_PALETTE0].count, 1);
  ClearPaletteLists(0);
  EXPECT_EQ(ObjectLists[LIST_PALETTE0].count, 0);
}

TEST_F(Lists, TheEndOfAFrameEmptiesEverything) {
  ObjectLists[LIST_BEHIND].add({const_cast<char *>("b"), DrawObject});
  blend("A", 1, 0);
  Renderer.ambientRequested = true;
  // Empties the lists without calling a draw function, so Drawn remains empty, and resets the
  // ambient request.
  ClearInstanceLists();
  for (const Memc<PassObject> &l : ObjectLists) EXPECT_EQ(l.count, 0);
  EXPECT_EQ(BlendList.count, 0);
  EXPECT_FALSE(Renderer.ambientRequested);
  EXPECT_EQ(Drawn, "");
}

} // namespace
