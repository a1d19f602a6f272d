// The characters on the built data: creation from parameters, carried weapons and their sounds,
// items and potions, talk with the quest giver, death, and the record.
#include "Characters.h"

#include "Source/Quest.h"
#include "Source/Save.h"
#include "gui/Gui.h"
#include "misc/File.h"
#include "misc/Text.h"

#include <cmath>

namespace KV {
namespace Test {
namespace {

using Chars = Land;

// Appends a real-valued parameter to the ones p holds itself, beside what its base set gives.
// New() puts it at the end, so the list is sorted again before anyone reads it. A test may
// therefore add several in a row, in whatever order suits it.
Param &Number(ObjectParams &p, CChar *name, Flt v) {
  Param &param = p.params.New();
  param.setType(PARAM_REAL);
  param.name = name;
  param.value.f = v;
  p.sortParams();
  return param;
}

// Health and mana are ten per point of strength and magic. The expected factors follow log2(1 +
// x), times 1.7 for strength and divided by 3.4 for magic and dexterity: strength 4 gives 2.3219 *
// 1.7 = 3.9473, and magic 3 gives 2 / 3.4 = 0.5882.
TEST_F(Chars, CreationFromTheAttributes) {
  enter();
  struct Case {
    Flt strength, magic, dexterity;
    Flt health, strengthFactor, mana, magicFactor, dexterityFactor;
  };
  const Case cases[] = {
      {4, 3, 1, 40, 3.9473f, 30, 0.5882f, 0.2941f},
      {1, 0, 0, 10, 1.7f, 0, 0, 0},
      {0, 1, 3, 0, 0, 10, 0.2941f, 0.5882f},
  };
  for (const Case &c : cases) {
    Heard<AI> chr;
    ObjectParams p = At(u"obj/shopkeeper.obj", ThePlayer()->pos() + Vec(20, 0, 0));
    // The attributes have to be in p before create, which works out health, mana and the factors
    // from them.
    Number(p, u"strength", c.strength);
    Number(p, u"magic", c.magic);
    Number(p, u"dexterity", c.dexterity);
    chr.create(p);
    EXPECT_FLOAT_EQ(chr.health, c.health) << c.strength;
    EXPECT_FLOAT_EQ(chr.maxHealth, c.health);
    EXPECT_NEAR(chr.strength, c.strengthFactor, 1e-4f);
    EXPECT_FLOAT_EQ(chr.mana, c.mana);
    EXPECT_FLOAT_EQ(chr.maxMana, c.mana);
    EXPECT_NEAR(chr.magic, c.magicFactor, 1e-4f);
    EXPECT_NEAR(chr.dexterity, c.dexterityFactor, 1e-4f);
    EXPECT_EQ(chr.type, CHR_QUEST_GIVER);
    EXPECT_EQ(std::string(AnsiStr(chr.name).text()), "Shopkeeper");
    // The same speed is expected in all three cases, though dexterity runs from 0 to 3, so the
    // attributes must not touch it.
    EXPECT_NEAR(chr.speed, 4.1f * 1.3f, 1e-5f);
    // Strength 0 means health 0, which only the last case has.
    if (c.strength == 0) {
      // Dead from the start: neither damage nor a hit does anything.
      EXPECT_FALSE(chr.alive());
      chr.damage(5, nullptr);
      // The kind changes only now, after the check that the set made a quest giver, so that the
      // hit is tried on a goblin and its being dead is what stops it.
      chr.type = CHR_GOBLIN;
      chr.takeHit(5, Vec(1, 0, 0), nullptr);
      EXPECT_EQ(chr.health, 0);
      EXPECT_EQ(chr.ragdollMode, 0);
      EXPECT_TRUE(chr.sounds.empty());
    }
  }
}

// A set based on base carrying the given sets, in order.
ObjectParams Carrying(CChar *base, const std::vector<CChar *> &items, const Vec &pos) {
  // The order of items matters: create fills the inventory in the order of the sub-objects, and
  // the tests below refer to the items by that index.
  ObjectParams p;
  p.setBase(ObjectParamsRef().load(base));
  p.matrix.identity();
  p.matrix.pos = pos;
  for (CChar *item : items) p.subObjects.New().setBase(ObjectParamsRef().load(item));
  return p;
}

// The powers are compared, not the order of carrying: axe 8 before sword 12 puts index 1 in the
// hand, sword before axe index 0. The first case still allows a single sound, so the weapon must
// be settled before one is equipped audibly; the axe may not sound on the way.
TEST_F(Chars, TheStrongestCarriedWeaponTakesTheRightHand) {
  const Vec at = enter().pos() + Vec(20, 0, 0);
  struct Case {
    std::vector<CChar *> items;
    Int right; // inventory index in the right hand
  };
  // The shopkeeper carries nothing of its own; the sword's power is 12, the axe's 8.
  const Case cases[] = {
      {{u"obj/axe.obj", u"obj/sword.obj"}, 1},
      {{u"obj/sword.obj", u"obj/axe.obj"}, 0},
      {{u"obj/sword.obj", u"obj/sword.obj"}, 0}, // an equal one does not take it
      {{u"obj/chalice.obj", u"obj/key.obj"}, -1},
  };
  for (const Case &c : cases) {
    Heard<AI> chr;
    ObjectParams p = Carrying(u"obj/shopkeeper.obj", c.items, at);
    chr.create(p);
    // An assertion, since the indices checked below mean nothing if an item is missing.
    ASSERT_EQ(chr.inventory.count(), Int(c.items.size()));
    const Item *right = chr.slotItem(SLOT_ARM_R);
    // An empty right hand counts as -1, the value the case with the chalice and the key expects.
    EXPECT_EQ(right ? chr.inventory.indexOf(right) : -1, c.right);
    for (Int i = 0; i < chr.inventory.count(); i++) {
      // Carried, not simulated.
      EXPECT_FALSE(chr.inventory.elm(i).actor.collision());
      EXPECT_TRUE(chr.inventory.elm(i).actor.isKinematic());
    }
    // Only the equipped weapon sounded.
    EXPECT_EQ(chr.sounds.size(), size_t(c.right >= 0 ? 1 : 0));
  }
}

TEST_F(Chars, EquipSoundsByTypeAndKind) {
  const Vec at = enter().pos() + Vec(20, 0, 0);
  struct Case {
    CChar *set;
    const char *sound; // "" none; a sword's number is random
  };
  const Case cases[] = {
      {u"obj/sword.obj", "sound/equip/sword/"},          {u"obj/axe.obj", "sound/equip/axe.ogg"},
      {u"obj/shield.obj", "sound/equip/shield/metal.ogg"}, {u"obj/helmet.obj", "sound/equip/helmet.ogg"},
      {u"obj/armor.obj", "sound/equip/body/chainmail.ogg"}, {u"obj/trousers.obj", "sound/equip/pants.ogg"},
      {u"obj/gauntlets.obj", "sound/equip/gauntlet.ogg"}, {u"obj/boots.obj", "sound/equip/boot.wav"},
      {u"obj/torch.obj", "sound/equip/axe.ogg"},           {u"obj/health-potion.obj", ""},
      {u"obj/key.obj", ""},
  };
  Heard<AI> chr;
  ObjectParams p = Carrying(u"obj/shopkeeper.obj", {}, at);
  chr.create(p);
  for (const Case &c : cases) {
    Item &item = chr.inventory.add();
    ObjectParams ip = At(c.set, at);
    item.create(ip);
    // Drops what earlier rounds left, so that the list holds the sounds of this equip alone.
    chr.sounds.clear();
    // A copy of the generator as it stands before equip. It later yields the same number that
    // equip drew, without disturbing the game's own sequence. This holds only while the sound's
    // number is the first thing equip draws.
    RandomGenerator before = RandomGen;
    chr.equip(item);
    // Silent items leave the loop here, which also keeps back() below from being called on an
    // empty string.
    if (!*c.sound) {
      EXPECT_TRUE(chr.sounds.empty()) << AnsiStr(item.name).text();
      continue;
    }
    ASSERT_EQ(chr.sounds.size(), 1u) << AnsiStr(item.name).text();
    std::string expected = c.sound;
    // A trailing slash marks a folder of numbered sounds: if the copy draws 1,
    // "sound/equip/sword/" becomes "sound/equip/sword/1.wav".
    if (expected.back() == '/') expected += std::to_string(before.below(3)) + ".wav";
    EXPECT_EQ(chr.sounds[0], expected);
  }
}

TEST_F(Chars, SlotsTakeTheirKinds) {
  const Vec at = enter().pos() + Vec(20, 0, 0);
  struct Case {
    CChar *set;
    std::vector<Int> slots; // the slots 1..10 that take it
  };
  const Case cases[] = {
      {u"obj/sword.obj", {3, 4}},  {u"obj/torch.obj", {3, 4}},  {u"obj/helmet.obj", {1}}, {u"obj/armor.obj", {5}},
      {u"obj/gauntlets.obj", {6}}, {u"obj/trousers.obj", {7}}, {u"obj/boots.obj", {8}},  {u"obj/shield.obj", {}},
      {u"obj/key.obj", {}},        {u"obj/health-potion.obj", {}},
  };
  Heard<AI> chr;
  ObjectParams p = Carrying(u"obj/shopkeeper.obj", {}, at);
  chr.create(p);
  for (const Case &c : cases) {
    Item &item = chr.inventory.add();
    ObjectParams ip = At(c.set, at);
    item.create(ip);
    // Slot 0 is the cursor and takes any of these items, even the shield and the key, which fit
    // none of the slots 1 to 10.
    EXPECT_TRUE(item.fitsSlot(0));
    for (Int s = 1; s <= 10; s++) {
      const Bool fits = std::find(c.slots.begin(), c.slots.end(), s) != c.slots.end();
      EXPECT_EQ(item.fitsSlot(s), fits) << AnsiStr(item.name).text() << " slot " << s;
    }
    EXPECT_FALSE(item.fitsSlot(11));
  }
  // Swaps: an empty slot fits everything, both ways must fit, indices past 10 never swap.
  Item *sword = &chr.inventory.elm(0), *helmet = &chr.inventory.elm(2);
  // The loop above added the items in the order of the cases, so index 0 is the sword and index 2
  // the helmet. Reordering the cases would break the swaps below.
  chr.slots[0].set(sword);
  struct Swap {
    Int a, b;
    Bool can;
  };
  // With only slot 0 filled, the sword may go to either hand (3 or 4) but not to 1 or 2. Slots 2
  // and 9 are both empty, so nothing stands in the way of that swap.
  const Swap swaps[] = {{0, 4, true}, {0, 3, true}, {0, 1, false}, {0, 2, false}, {2, 9, true}, {0, 11, false}, {11, 0, false}, {-1, 0, false}};
  for (const Swap &s : swaps) EXPECT_EQ(chr.canSwapSlots(s.a, s.b), s.can) << s.a << " " << s.b;
  chr.slots[1].set(helmet);
  EXPECT_FALSE(chr.canSwapSlots(0, 1)); // the helmet fits the cursor, the sword not the head
  EXPECT_TRUE(chr.canSwapSlots(1, 1));
  // The slots were set by hand; they let go of the items before the character and its inventory
  // are destroyed.
  for (ObjRef &s : chr.slots) s.clear();
}

TEST_F(Chars, PotionsAreDrunkUpToTheMaximum) {
  const Vec at = enter().pos() + Vec(20, 0, 0);
  Heard<AI> chr;
  ObjectParams p = Carrying(u"obj/shopkeeper.obj", {u"obj/health-potion.obj", u"obj/mana-potion.obj", u"obj/key.obj"}, at);
  // Magic 10 makes the maximum mana 100, so the mana potion below stays under the cap.
  Number(p, u"magic", 10);
  chr.create(p);
  // Looks an item up by name each time, because a drunk potion leaves the inventory and shifts the
  // indices after it. A missing name is reported as a failure, and the first item is returned only
  // because the lambda must return something.
  auto named = [&](const char *name) -> Item & {
    for (Int i = 0; i < chr.inventory.count(); i++)
      if (EqualText(chr.inventory.elm(i).name, name)) return chr.inventory.elm(i);
    ADD_FAILURE() << name;
    return chr.inventory.elm(0);
  };
  chr.health = 90;
  chr.mana = 50;
  // 90 + 40 would be 130, so the cap is what gives 100; the mana below simply adds up, 50 + 30 =
  // 80.
  chr.usePotion(named("Health Potion")); // power 40, capped at 100
  EXPECT_FLOAT_EQ(chr.health, 100);
  ASSERT_EQ(chr.inventory.count(), 2);
  chr.usePotion(named("Mana Potion")); // 30
  EXPECT_FLOAT_EQ(chr.mana, 80);
  chr.usePotion(named("Key")); // no potion
  EXPECT_EQ(chr.inventory.count(), 1);
  // Nothing cleared the list after create, so this also shows that the carried potions and key
  // made no sound when the character was made.
  EXPECT_EQ(chr.sounds, (std::vector<std::string>{"sound/use/potion.ogg", "sound/use/potion.ogg"}));
}

TEST_F(Chars, TheQuestGiverAsksThanksAndThanksAgain) {
  Player &player = enter();
  const Vec at = player.pos() + Vec(20, 0, 0);
  Heard<AI> giver;
  ObjectParams gp = Carrying(u"obj/shopkeeper.obj", {}, at);
  giver.create(gp);
  // Puts the item straight into the inventory, without the player picking it up.
  auto give = [&](CChar *set) {
    Item &item = player.inventory.add();
    ObjectParams ip = At(set, at);
    item.create(ip);
  };
  auto shown = [] {
    // Reads the text from the quest window's objects. An empty result means that no such text is
    // loaded, which the last check relies on.
    const Text *t = static_cast<const Text *>(QuestSet.find(u"Text", GO_TEXT));
    return t ? std::string(AnsiStr(t->text).text()) : std::string();
  };
  // A global that outlives a single test, so the starting state is set here.
  QuestDone = false;
  give(u"obj/wine.obj");
  give(u"obj/chalice.obj");
  player.talk(giver);
  EXPECT_EQ(shown(), AnsiStr(QuestRequest).text());
  EXPECT_EQ(player.inventory.count(), 3); // the axe, the wine, the chalice: nothing removed
  EXPECT_FALSE(QuestDone);
  // The key was what the first talk lacked. Two are given to show that the quest takes one and
  // leaves the other.
  give(u"obj/key.obj");
  give(u"obj/key.obj");
  player.talk(giver);
  EXPECT_EQ(shown(), AnsiStr(QuestThanks).text());
  EXPECT_TRUE(QuestDone);
  // The chalice, the wine and the first key went; the rogue's axe and the second key stay.
  ASSERT_EQ(player.inventory.count(), 2);
  EXPECT_EQ(std::string(AnsiStr(player.inventory.elm(0).name).text()), "Axe");
  EXPECT_EQ(std::string(AnsiStr(player.inventory.elm(1).name).text()), "Key");
  // The wine and the chalice are gone by now, so this answer must come from QuestDone and not from
  // the inventory.
  player.talk(giver);
  EXPECT_EQ(shown(), AnsiStr(QuestThanksAgain).text());
  // Talking to anyone else alive does nothing.
  giver.type = CHR_GOBLIN;
  // Removes the text of the last talk; otherwise it would still be found and hide whether this
  // talk showed anything.
  QuestSet.clear();
  player.talk(giver);
  EXPECT_EQ(shown(), "");
}

} // namespace
} // namespace Test
} // namespace KV
