// The front end's data as the built "data.pak" holds it: every file the game opens loads through
// its store, every Gui objects file has the controls the game asks for by name, and each sound
// decodes to the length of its score.
#include "GameRun.h"

#include "game/ObjectParams.h"
#include "graphics/Font.h"
#include "graphics/TextStyle.h"
#include "gui/GuiStyle.h"
#include "mesh/AnimatedSkeleton.h"
#include "mesh/Animation.h"
#include "mesh/MeshBundle.h"
#include "mesh/Skeleton.h"
#include "sound/SoundStream.h"
#include "tools/databuild/front/SoundScores.h"

namespace KV {
namespace Test {
namespace {

using Data = SmallGameRun;

// Resources fetched from a store are checked for null before use and not deleted here, as they
// belong to the store. The styles are loaded into local objects instead, so their load result is
// checked.
TEST_F(Data, EveryFileLoadsThroughItsStore) {
  for (const CChar *name : {u"Cursor/sword.gfx", u"gfx/logo/kalvoran.gfx", u"gfx/logo/graphics.gfx", u"gfx/logo/physics.gfx",
                            u"gfx/background/0.gfx", u"gfx/background/1.gfx", u"gfx/sky/sun.gfx", u"clouds/layers/0.gfx",
                            u"gfx/bar/bar.gfx", u"gfx/bar/progress.gfx", u"gfx/bar/border.gfx", u"gfx/spell/light.gfx",
                            u"gfx/spell/heal.gfx", u"gfx/spell/fire.gfx"}) {
    ImageRef image;
    image.get(name);
    ASSERT_TRUE(image) << AnsiStr(Str(name)).text();
    // Loading alone is not enough: an image of 16 pixels or less in width fails too.
    EXPECT_GT(image->w, 16);
  }
  for (const CChar *name : {u"gui/style/0/0.gstl", u"gui/style/1/0.gstl", u"gui/style/2/0.gstl", u"gui/style/3/0.gstl",
                            u"gui/style/region/0.gstl"}) {
    GuiStyle style;
    EXPECT_TRUE(style.load(name)) << AnsiStr(Str(name)).text();
  }
  for (const CChar *name : {u"Gui/Text/white small.txds", u"gui/text/label.txds"}) {
    TextStyle style;
    EXPECT_TRUE(style.load(name)) << AnsiStr(Str(name)).text();
  }
  Font *font = static_cast<Font *>(FontStore.get(u"gui/font/runehand.font"));
  ASSERT_TRUE(font);
  EXPECT_GT(font->chars.count, 90);
  const CChar *heroes[3] = {u"rogue", u"warrior", u"sorceress"};
  for (const CChar *hero : heroes) {
    // Ends in a slash, so that file names can be appended directly: the rogue's skeleton is
    // "obj/chr/fantasy/rogue/0.skel".
    const Str dir = Str(u"obj/chr/fantasy/") + hero + u"/";
    const Skeleton *skel = static_cast<const Skeleton *>(SkeletonStore.get(dir + u"0.skel"));
    ASSERT_TRUE(skel) << AnsiStr(dir).text();
    // The three heroes share the same bone count, and the loop below asks for the same three
    // animations on each of their skeletons.
    EXPECT_EQ(skel->bones.count, 18);
    const ObjectParams *params = static_cast<const ObjectParams *>(ObjectParamsStore.get(dir + u"0.obj"));
    ASSERT_TRUE(params);
    EXPECT_EQ(std::string(AnsiStr(params->type).text()), "OBJ_PLAYER");
    // Compares pointers: the parameters must refer to the very mesh the store hands out under this
    // path, not to another one like it.
    EXPECT_EQ(params->mesh.resource(), MeshStore.get(dir + u"0.mesh"));
    SkelInstance s;
    Matrix identity;
    identity.identity();
    // Animations are looked up through a skeleton instance, so one is made for each hero, standing
    // at the identity matrix.
    s.create(skel, 1, identity);
    for (const CChar *anim : {u"anim/stand.anim", u"Anim/fist-l.anim", u"Anim/fist-r.anim"})
      EXPECT_TRUE(s.skelAnim(anim)) << AnsiStr(Str(anim)).text();
  }
  for (const CChar *name : {u"obj/chr/fantasy/warrior/armor.mesh", u"obj/chr/fantasy/warrior/boot.mesh",
                            u"obj/chr/fantasy/warrior/pants.mesh", u"Effects/Pentagram/0.mesh"}) {
    const Mesh *mesh = static_cast<const Mesh *>(MeshStore.get(name));
    ASSERT_TRUE(mesh) << AnsiStr(Str(name)).text();
    EXPECT_GT(mesh->parts.count, 0);
  }
  const Mesh &sorceress = *static_cast<const Mesh *>(MeshStore.get(u"obj/chr/fantasy/sorceress/0.mesh"));
  // The names are copied into strings so that std::find compares their text. The parts may come in
  // any order; only the presence of "head" and "cape" is required.
  std::vector<std::string> parts;
  for (Int i = 0; i < sorceress.parts.count; i++) parts.push_back(sorceress.parts[i].name);
  EXPECT_NE(std::find(parts.begin(), parts.end(), "head"), parts.end());
  EXPECT_NE(std::find(parts.begin(), parts.end(), "cape"), parts.end());
}

// A missing control is reported and the loop goes on, so one run lists all that are absent. A file
// that does not load, or has no window, ends the test at once.
TEST_F(Data, EveryObjectsFileHasTheControlsTheGameNames) {
  struct File_ {
    const CChar *file;
    // Name and GO_ type of a control. Both must match, so a "gamma" that became a combo box would
    // fail although its name is still there. When the game starts to ask for another control, its
    // pair belongs in the table below.
    std::vector<std::pair<const CChar *, UInt>> controls;
  };
  const File_ files[] = {
      {u"gui/menu.gobj",
       {{u"", GO_WINDOW}, {u"New", GO_BUTTON}, {u"Load", GO_BUTTON}, {u"Options", GO_BUTTON}, {u"Credits", GO_BUTTON},
        {u"Controls", GO_BUTTON}, {u"Exit", GO_BUTTON}}},
      {u"gui/new game.gobj", {{u"", GO_WINDOW}, {u"", GO_VIEWPORT}, {u"OK", GO_BUTTON}, {u"Cancel", GO_BUTTON}}},
      {u"gui/credits.gobj", {{u"", GO_WINDOW}, {u"", GO_TEXT}}},
      {u"gui/quest.gobj", {{u"", GO_WINDOW}, {u"OK", GO_BUTTON}, {u"Text", GO_TEXT}}},
      {u"gui/controls.gobj", {{u"", GO_WINDOW}, {u"", GO_TEXT}}},
      {u"gui/game menu.gobj",
       {{u"", GO_WINDOW}, {u"Save", GO_BUTTON}, {u"Load", GO_BUTTON}, {u"Options", GO_BUTTON}, {u"Controls", GO_BUTTON},
        {u"Exit", GO_BUTTON}}},
      {u"gui/options.gobj",
       {{u"", GO_WINDOW}, {u"tabs", GO_REGION}, {u"video", GO_REGION}, {u"audio", GO_REGION}, {u"mode", GO_COMBOBOX},
        {u"full", GO_COMBOBOX}, {u"sync", GO_COMBOBOX}, {u"renderer", GO_COMBOBOX}, {u"super", GO_COMBOBOX},
        {u"edge", GO_COMBOBOX}, {u"shadow", GO_COMBOBOX}, {u"shadow size", GO_COMBOBOX}, {u"shadow number", GO_COMBOBOX},
        {u"shadow soft", GO_COMBOBOX}, {u"shadow jitter", GO_COMBOBOX}, {u"bump", GO_COMBOBOX}, {u"motion", GO_COMBOBOX},
        {u"motion leaks", GO_COMBOBOX}, {u"ao", GO_COMBOBOX}, {u"hdr", GO_COMBOBOX}, {u"hprt", GO_COMBOBOX},
        {u"skin", GO_COMBOBOX}, {u"global", GO_SLIDER}, {u"sounds", GO_SLIDER}, {u"music", GO_SLIDER},
        {u"ambient", GO_SLIDER}, {u"gamma", GO_SLIDER}, {u"mouse", GO_SLIDER}, {u"grass", GO_SLIDER},
        {u"scale", GO_SLIDEBAR}}},
  };
  for (const File_ &f : files) {
    // A new set for each file, so that a control left from the file before cannot satisfy the
    // search.
    GuiObjSet set;
    ASSERT_TRUE(set.load(f.file)) << AnsiStr(Str(f.file)).text();
    for (const auto &c : f.controls)
      EXPECT_TRUE(set.find(Str(c.first), c.second)) << AnsiStr(Str(f.file)).text() << ": \"" << AnsiStr(Str(c.first)).text() << "\"";
    const Window *w = static_cast<const Window *>(set.find(Str(), GO_WINDOW));
    ASSERT_TRUE(w);
    // The pointers are compared, so the window must hold the store's own style object; an equal
    // copy would not do.
    EXPECT_EQ(w->style, GuiStyleStore.find(u"gui/style/0/0.gstl", nullptr, false)) << "windows share style 0";
  }
}

// The scores are read from the source tree and the sounds through the game's own stream, so a
// sound that was not built, or was built from an older score of another length, shows here.
TEST_F(Data, EachSoundDecodesToTheLengthOfItsScore) {
  const std::vector<std::string> scores = SoundScoreSources(KV_SOURCE_DIR);
  // A fixed total, 8 + 48 + 6, catches a score that was lost or not listed, which the loop alone
  // would pass over. Adding or removing a score means changing this number.
  ASSERT_EQ(scores.size(), 62u); // the front end's eight, the characters' and items' forty-eight, the fireball's six
  const std::string root = std::string(KV_SOURCE_DIR) + "/data/sound/";
  for (const std::string &path : scores) {
    SoundScore score;
    std::string error;
    ASSERT_TRUE(ReadSoundScore(path, score, error)) << error;
    std::string name = path.substr(root.size());
    name = name.substr(0, name.size() - 4); // "x.wav.txt" is "x.wav", 16-bit PCM; any other "x.ogg"
    // The length is tested first because size() - 4 is unsigned: for a shorter name it would wrap
    // to a huge position and compare would throw. The compare result is nonzero when the ending
    // differs, and then ".ogg" is added.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".wav")) name += ".ogg";
    SoundStream stream;
    ASSERT_TRUE(stream.open(Str(name.c_str()))) << name;
    EXPECT_EQ(stream.format.frequency, score.rate) << name;
    EXPECT_EQ(stream.format.channels, 1) << name;
    // Checked with an assertion because the next line divides by it.
    ASSERT_GT(stream.format.blockAlign, 0);
    // The size is in bytes and a block is one frame over all channels. In 16-bit mono a block is 2
    // bytes, so 88200 bytes would make 44100 frames. The match is exact, with no allowance for
    // padding at the end.
    EXPECT_EQ(stream.format.size / stream.format.blockAlign, score.frames()) << name;
  }
}

} // namespace
} // namespace Test
} // namespace KV
