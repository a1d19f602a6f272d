// Doors and torch holders on the built data: a hand-made door record with its world and waypoint,
// the demo's end at a door that leads nowhere, the world change through the land's door into the
// dungeon and back (a killed goblin stays dead, a saved land comes back as saved), the dungeon lit
// by its lights, the holder's torch at its place and taken and put back.
#include "Characters.h"

#include "Source/Door.h"
#include "Source/Quest.h"
#include "Source/Save.h"
#include "game/Waypoint.h"
#include "graphics/Camera.h"
#include "gui/Text.h"
#include "misc/File.h"

#include <cmath>
#include <cstring>

namespace KV {
namespace Test {
namespace {

class Doorways : public Land {
 protected:
  // The player uses the door, and the next frame carries the change out.
  static void goThrough(Player &p, Door &door) {
    p.useDoor(door);
    frame();
    for (Int i = 0; i < 600 && (WorldLoaderRunning() || !TheWorld.updated); i++) frame();
  }
};

std::string QuestText() {
  Text *t = static_cast<Text *>(QuestSet.get(u"Text", GO_TEXT));
  return t ? std::string(AnsiStr(t->text).text()) : std::string();
}

std::vector<Byte> Saved(Game::Obj &o) {
  File f;
  f.writeMemory();
  o.save(f);
  std::vector<Byte> b(size_t(f.size()));
  f.pos(0);
  f.get(b.data(), Int(b.size()));
  return b;
}

// Little-endian fields of a record.
struct Writer {
  std::vector<Byte> b;
  Writer &u8(Byte v) {
    b.push_back(v);
    return *this;
  }
  Writer &u32(UInt v) {
    for (Int i = 0; i < 4; i++) b.push_back(Byte(v >> (8 * i)));
    return *this;
  }
  Writer &f32(Flt v) {
    UInt u;
    std::memcpy(&u, &v, 4);
    return u32(u);
  }
  Writer &matrix(Vec pos) {
    for (Int i = 0; i < 9; i++) f32(i % 4 == 0 ? 1 : 0);
    return f32(pos.x).f32(pos.y).f32(pos.z);
  }
  Writer &str(const std::string &s) {
    u32(UInt(s.size()));
    for (char c : s) u8(Byte(c));
    return *this;
  }
};

Door *DoorTo(const char *world) {
  for (Int i = 0; i < Doors.count(); i++)
    if (std::string(AnsiStr(Doors.elm(i).world).text()) == world) return &Doors.elm(i);
  return nullptr;
}

Vec WaypointPoint(const char *name) {
  const Game::Waypoint *w = WaypointStore.get((TheWorld.dataPath + u"Waypoint/" + name).text(), nullptr, false);
  EXPECT_TRUE(w && w->points.count) << name;
  return w && w->points.count ? w->points[0].pos : Vec(0, 0, 0);
}

TEST_F(Doorways, AHandMadeRecordWithItsWorldAndWaypoint) {
  enter();
  // Version 0 and the id 1..16; the door's own version, scale, open, state, angles, hinge, names;
  // then the world and the waypoint.
  Writer w;
  w.u8(0);
  for (Int i = 1; i <= 16; i++) w.u8(Byte(i));
  w.u8(0).f32(1).u8(1).u8(1).f32(1.5f).f32(0.5f).matrix(Vec(5, 0, 5)).str("obj/shape/door.mesh").str("").str("");
  w.str("dungeon").str("entry");
  Door d;
  File f(w.b.data(), Long(w.b.size()));
  ASSERT_TRUE(d.load(f));
  EXPECT_EQ(f.left(), 0);
  EXPECT_EQ(std::string(AnsiStr(d.world).text()), "dungeon");
  EXPECT_EQ(std::string(AnsiStr(d.waypoint).text()), "entry");
  EXPECT_TRUE(d.wantOpen);
  EXPECT_TRUE(Saved(d) == w.b);
  // Cut anywhere: no door.
  for (size_t n = 0; n < w.b.size(); n++) {
    File g(w.b.data(), Long(n));
    Door cut;
    EXPECT_FALSE(cut.load(g)) << n;
  }
}

TEST_F(Doorways, ADoorLeadingNowhereEndsTheDemo) {
  Player &p = enter();
  struct Case {
    const char *world, *pos;
  } cases[] = {{"", ""}, {"dungeon", ""}, {"", "entry"}};
  for (const Case &c : cases) {
    QuestSet.clear();
    Door d;
    d.world = Str(c.world);
    d.waypoint = Str(c.pos);
    p.useDoor(d);
    EXPECT_EQ(QuestText(), "Congratulations!\nYou have completed the demo.") << c.world << "/" << c.pos;
    EXPECT_EQ(GameSave.pendingWorld.length(), 0) << c.world << "/" << c.pos;
  }
}

TEST_F(Doorways, IntoTheDungeonAndBackTheDeadStayDead) {
  Player &p = enter();
  Door *down = DoorTo("dungeon");
  ASSERT_TRUE(down) << "the land's door into the dungeon";
  EXPECT_EQ(std::string(AnsiStr(down->waypoint).text()), "entry");
  const Vec camBefore = CurrentCamera.matrix.pos, was = p.pos();
  const Flt h = p.ctrl.height;
  goThrough(*ThePlayer(), *down);
  EXPECT_EQ(std::string(AnsiStr(TheWorld.name).text()), "world/dungeon.world");
  ASSERT_EQ(Players.count(), 1);
  Player &q = *ThePlayer();
  const Vec entry = WaypointPoint("entry") + Vec(0, h * 0.5f, 0);
  EXPECT_LT(Vec2(q.pos().x - entry.x, q.pos().z - entry.z).length(), 0.3f);
  EXPECT_GT(q.pos().y, entry.y - 0.6f);
  const Vec rel = CurrentCamera.matrix.pos - q.pos(), relBefore = camBefore - was;
  EXPECT_LT((rel - relBefore).length(), 0.5f) << "the camera came along";
  EXPECT_TRUE(IsDungeonWorld());
  EXPECT_GE(Torchieres.count(), 1);
  EXPECT_TRUE(DoorTo("land")) << "the way back";
  Bool lastDoor = false;
  for (Int i = 0; i < Doors.count(); i++) lastDoor = lastDoor || !Doors.elm(i).world.length();
  EXPECT_TRUE(lastDoor) << "the door where the demo ends";

  // A goblin killed here (posed by a few frames first) is still dead after the land and back.
  for (Int i = 0; i < 10; i++) frame();
  AI *goblin = nullptr;
  for (Int i = 0; i < AIs.count() && !goblin; i++)
    if (AIs.elm(i).type == CHR_GOBLIN) goblin = &AIs.elm(i);
  ASSERT_TRUE(goblin);
  const UID id = goblin->id;
  const Int characters = AIs.count();
  goblin->damage(1000, nullptr);
  ASSERT_FALSE(goblin->alive());
  for (Int i = 0; i < 5; i++) frame();
  goThrough(q, *DoorTo("land"));
  EXPECT_EQ(std::string(AnsiStr(TheWorld.name).text()), "world/land.world");
  const Vec back = WaypointPoint("dungeon") + Vec(0, h * 0.5f, 0);
  EXPECT_LT(Vec2(ThePlayer()->pos().x - back.x, ThePlayer()->pos().z - back.z).length(), 0.3f);
  goThrough(*ThePlayer(), *DoorTo("dungeon"));
  EXPECT_EQ(std::string(AnsiStr(TheWorld.name).text()), "world/dungeon.world");
  const AI *again = nullptr;
  for (Int i = 0; i < AIs.count(); i++)
    if (!std::memcmp(AIs.elm(i).id.b, id.b, 16)) again = &AIs.elm(i);
  ASSERT_TRUE(again) << AIs.count() << " characters of " << characters;
  EXPECT_FALSE(again->alive());
}

// After the world change the hero's blows land: a dungeon goblin standing at her reach takes the
// built swing from either bare hand.
TEST_F(Doorways, BlowsLandOnADungeonGoblin) {
  enter("sorceress");
  goThrough(*ThePlayer(), *DoorTo("dungeon"));
  ASSERT_TRUE(IsDungeonWorld());
  for (Int i = 0; i < 10; i++) frame();
  Player &p = *ThePlayer();
  AI *goblin = nullptr;
  for (Int i = 0; i < AIs.count() && !goblin; i++)
    if (AIs.elm(i).type == CHR_GOBLIN && AIs.elm(i).alive()) goblin = &AIs.elm(i);
  ASSERT_TRUE(goblin);
  const Flt f = p.yaw + PI_2;
  const Vec ahead(std::cos(f), 0, std::sin(f));
  p.dexterity = 1;
  for (const char *anim : {"r-l", "l-r"}) {
    goblin->setPos(p.pos() + ahead * (p.ctrl.radius + goblin->ctrl.radius + 0.15f) + Vec(0, goblin->pos().y - p.pos().y, 0));
    goblin->swingTimer = 100; // it stands and takes it
    frame();
    frame();
    ASSERT_TRUE(p.inAttackRange(goblin)) << anim;
    const Flt before = goblin->health;
    p.health = p.maxHealth;
    p.swingNext.clear();
    p.swingPrev.clear();
    p.swingCur.clear();
    p.swingCur.anim.bind(p.skel, Str((std::string("anim/swing/") + anim + ".anim").c_str()));
    p.swingCur.left = anim[0] == 'l';
    p.swingCur.dir = Vec(1, 0, 0);
    for (Int k = 0; k < 120 && p.swingCur.anim.skelAnim && goblin->health == before; k++) frame();
    EXPECT_LT(goblin->health, before) << anim << ": the blow lands in the dungeon";
    goblin->health = goblin->maxHealth;
  }
}

TEST_F(Doorways, TheLandSavedBeforeGoingDownComesBackAsSaved) {
  Player &p = enter();
  const Vec spot = p.pos();
  const std::string file = dir / "save.sav";
  ASSERT_TRUE(SaveGame(file.c_str()));
  goThrough(p, *DoorTo("dungeon"));
  ASSERT_TRUE(IsDungeonWorld());
  ASSERT_TRUE(LoadGame(file.c_str()));
  // The player comes out of its area when the world streams it in.
  for (Int i = 0; i < 600 && (!ThePlayer() || WorldLoaderRunning() || !TheWorld.updated); i++) frame();
  EXPECT_EQ(std::string(AnsiStr(TheWorld.name).text()), "world/land.world");
  ASSERT_TRUE(ThePlayer());
  EXPECT_LT((ThePlayer()->pos() - spot).length(), 0.3f);
}

// The dungeon as the player arrives, the loading screen faded: its lights show the floor of the
// room on both sides of the hero, well above what the dungeon's ambient alone gives (about 17 of
// 255), while the space above stays dark.
TEST_F(Doorways, TheDungeonIsLit) {
  enter();
  goThrough(*ThePlayer(), *DoorTo("dungeon"));
  ASSERT_TRUE(IsDungeonWorld());
  for (Int i = 0; i < 150; i++) frame();
  const Picture pic = picture();
  save(pic, "door_dungeon.png");
  // Mean grey of a block given in shares of the picture.
  auto grey = [&](Flt x0, Flt y0, Flt x1, Flt y1) {
    Long sum = 0, n = 0;
    for (Int y = Int(y0 * pic.h); y < Int(y1 * pic.h); y++)
      for (Int x = Int(x0 * pic.w); x < Int(x1 * pic.w); x++, n++) {
        const Byte *c = pic.at(x, y);
        sum += c[0] + c[1] + c[2];
      }
    return Flt(sum) / Flt(3 * n);
  };
  EXPECT_GT(grey(0, 0.55f, 0.375f, 0.72f), 30) << "the floor left of the hero";
  EXPECT_GT(grey(0.625f, 0.55f, 1, 0.72f), 30) << "the floor right of the hero";
  EXPECT_LT(grey(0.3f, 0, 0.7f, 0.3f), 20) << "above the room";
}

TEST_F(Doorways, TheHolderHoldsItsTorchesAndGivesThemUp) {
  Player &p = enter();
  const Vec at = p.pos() + Vec(1.2f, 1.5f, 0);
  ObjectParams params = At(u"obj/torchiere.obj", at);
  // A second torch besides the set's own.
  params.subObjects.New().setBase(ObjectParamsRef().load(u"obj/torch.obj"));
  Torchiere *t = dynamic_cast<Torchiere *>(TheWorld.spawnObject(params, params.matrix));
  ASSERT_TRUE(t);
  ASSERT_EQ(t->held.count(), 2);
  Matrix local;
  local.identity();
  local.orn().scale(0.27f);
  local.pos = Vec(0, -0.2f, 0.08f);
  const Matrix want = local * t->matrix();
  for (Int i = 0; i < 2; i++) {
    Item &torch = t->held.elm(i);
    const Matrix m = torch.actor.pose();
    EXPECT_LT((m.pos - want.pos).length(), 1e-4f) << i;
    EXPECT_LT((m.y - want.y).length(), 1e-4f) << i;
    EXPECT_TRUE(torch.actor.isKinematic()) << i;
    EXPECT_EQ(torch.actor.getOwner(), t) << i;
  }
  // Taken: the first torch into the inventory; given back: the cursor's torch first, else the
  // last torch of the inventory.
  const Int carried = p.inventory.count();
  p.useTorch(*t);
  EXPECT_EQ(t->held.count(), 1);
  ASSERT_EQ(p.inventory.count(), carried + 1);
  p.useTorch(*t);
  EXPECT_EQ(t->held.count(), 0);
  ASSERT_EQ(p.inventory.count(), carried + 2);
  p.slots[SLOT_CURSOR].set(&p.inventory.elm(carried));
  const UID cursorId = p.inventory.elm(carried).id;
  p.useTorch(*t);
  ASSERT_EQ(t->held.count(), 1);
  EXPECT_FALSE(std::memcmp(t->held.elm(0).id.b, cursorId.b, 16)) << "the cursor's torch";
  p.useTorch(*t); // the holder holds one: taken back
  EXPECT_EQ(t->held.count(), 0);
  p.slots[SLOT_CURSOR].clear();
  const UID lastTorch = p.inventory.elm(p.inventory.count() - 1).id;
  p.useTorch(*t);
  ASSERT_EQ(t->held.count(), 1);
  EXPECT_FALSE(std::memcmp(t->held.elm(0).id.b, lastTorch.b, 16)) << "the inventory's last torch";
  EXPECT_TRUE(t->held.elm(0).isTorch());
  EXPECT_EQ(t->held.elm(0).actor.getOwner(), t);
}

} // namespace
} // namespace Test
} // namespace KV
