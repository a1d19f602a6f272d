// The computer characters on the built data, seeded: noticing by distance, motion and view angle,
// giving up, the notice sound's pause, the quest giver, answering an attack, and the combat music.
#include "Characters.h"

#include "Source/Interaction.h"
#include "misc/Clock.h"
#include "sound/Music.h"

#include <cmath>

namespace KV {
namespace Test {
namespace {

using Rules = Land;

// The head's look of the character, flattened.
Vec Look(Chr &c) {
  const OrientationPos *head = c.skel.pointByName("head");
  Vec d = head ? head->dir : Vec(0, 0, 1);
  d.y = 0;
  d.normalize();
  return d;
}

Vec Turned(const Vec &d, Flt angle) {
  const Flt c = std::cos(angle), s = std::sin(angle);
  return Vec(d.x * c - d.z * s, 0, d.x * s + d.z * c);
}

TEST_F(Rules, NoticeByDistanceMotionAndLook) {
  Player &player = enter();
  const Vec at = player.pos() + Vec(-40, 0, -40);
  struct Case {
    Bool moving;
    Flt distance, angle; // degrees from where the head looks
    Bool noticed;
  };
  const Case cases[] = {
      {true, 17, 180, true},  {true, 19, 0, false},  {false, 10.5f, 0, true}, {false, 11, 0, false},
      {false, 5, 80, true},   {false, 5, 90, false}, {false, 5, 180, false},  {true, 5, 180, true},
  };
  Clock.gameDelta = 1.0f / 60;
  for (const Case &c : cases) {
    Heard<AI> ai;
    ObjectParams p = At(u"obj/goblin.obj", at);
    ai.create(p);
    player.setPos(at + Vec(100, 0, 100));
    ai.noticeTimer = 1;
    ai.update(); // posed, nothing seen yet
    const OrientationPos *head = ai.skel.pointByName("Head");
    ASSERT_TRUE(head);
    player.setPos(ai.pos() + Turned(Look(ai), c.angle * PI / 180) * c.distance);
    player.animState.move = player.animState.run = c.moving ? 1 : 0;
    player.animState.crouch = 0;
    ai.noticeTimer = 0;
    ai.update();
    EXPECT_EQ(ai.action == ACTION_ATTACK, c.noticed) << c.moving << " " << c.distance << " " << c.angle;
    if (c.noticed) {
      EXPECT_FALSE(ai.target.differs(&player));
    }
    EXPECT_GE(ai.noticeTimer, 0.1f - 1e-6f);
    EXPECT_LE(ai.noticeTimer, 0.2f + 1e-6f);
  }
}

TEST_F(Rules, GiveUpSoundPauseQuestGiverAndAnswers) {
  Player &player = enter();
  const Vec at = player.pos() + Vec(-40, 0, -40);
  Clock.gameDelta = 1.0f / 60;
  player.animState.move = player.animState.run = 1;
  Heard<AI> ai;
  ObjectParams p = At(u"obj/goblin.obj", at);
  ai.create(p);
  ai.sounds.clear(); // its axe's
  // Noticed at 17: one notice sound, a pause of 4..6 s before another may play.
  player.setPos(ai.pos() + Vec(17, 0, 0));
  ai.update();
  ASSERT_EQ(ai.action, ACTION_ATTACK);
  ASSERT_EQ(ai.sounds.size(), 1u);
  EXPECT_EQ(ai.sounds[0].rfind("sound/notice/goblin/", 0), 0u);
  EXPECT_GE(ai.noticeSoundTimer, 4 - 1.0f / 60);
  EXPECT_LE(ai.noticeSoundTimer, 6);
  // The fight goes on at 31 (beyond the notice range), ends beyond 32.
  player.setPos(ai.pos() + Vec(31, 0, 0));
  ai.update();
  EXPECT_EQ(ai.action, ACTION_ATTACK);
  player.setPos(ai.pos() + Vec(33, 0, 0));
  ai.update();
  EXPECT_EQ(ai.action, ACTION_NONE);
  // Noticed again at once, without a second sound.
  player.setPos(ai.pos() + Vec(10, 0, 0));
  ai.noticeTimer = 0;
  ai.update();
  EXPECT_EQ(ai.action, ACTION_ATTACK);
  EXPECT_EQ(ai.sounds.size(), 1u);
  // Attacked while fighting: the target stays; attacked while idle: it answers.
  Heard<AI> other;
  ObjectParams op = At(u"obj/goblin.obj", at + Vec(2, 0, 0));
  other.create(op);
  ai.damage(1, &other);
  EXPECT_FALSE(ai.target.differs(&player));
  ai.stopActions();
  ai.noticeTimer = 1;
  ai.damage(1, &other);
  EXPECT_EQ(ai.action, ACTION_ATTACK);
  EXPECT_FALSE(ai.target.differs(&other));
  // The quest giver never notices anybody.
  Heard<AI> giver;
  ObjectParams gp = At(u"obj/shopkeeper.obj", at);
  giver.create(gp);
  giver.sounds.clear();
  player.setPos(giver.pos() + Vec(3, 0, 0));
  for (Int i = 0; i < 30; i++) giver.update();
  EXPECT_NE(giver.action, ACTION_ATTACK);
  EXPECT_TRUE(giver.sounds.empty());
}

TEST_F(Rules, CombatMusicWithinFourteenNotSixteen) {
  Player &player = enter();
  UpdateAreaMusic();
  const Playlist *calm = Music.playlist;
  for (Flt d : {14.0f, 16.0f}) {
    AI &ai = spawn(u"obj/goblin.obj", player.pos() + Vec(d, 0, 0));
    ai.attack(player);
    EXPECT_EQ(CombatNearPlayer(), d < 15) << d;
    UpdateAreaMusic();
    EXPECT_EQ(Music.playlist != calm, d < 15) << d;
    ai.stopActions();
    UpdateAreaMusic();
    EXPECT_EQ(Music.playlist, calm);
  }
}

} // namespace
} // namespace Test
} // namespace KV
