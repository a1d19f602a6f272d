// The front end's data steps: the Gui objects source read into a file the Gui loads back, its
// errors; the sound scores, their errors and their rendered length.
#include "tools/databuild/front/GuiObjects.h"
#include "tools/databuild/front/SoundScores.h"

#include "gui/GuiObjSet.h"
#include "gui/GuiStyle.h"
#include "misc/Str.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace KV {
namespace {

using KV::Test::S;

// The stream is a temporary, closed before the path is returned, so the caller can read the file
// at once. Writing the same name again replaces the old text, which the loops over bad sources
// rely on.
std::string Write(const KV::Test::TempDir &dir, const std::string &name, const std::string &text) {
  const std::string path = dir / name;
  std::ofstream(path) << text;
  return path;
}

TEST(FrontGui, ASourceBecomesAnObjectsFileWithItsTreeNamesAndPlaces) {
  KV::Test::TempDir dir("frontgui");
  // A line holds the kind, the name, x, y, width, height and then the text. "-" means no name,
  // quotes allow spaces in one, and the indentation decides the parent.
  const std::string source = Write(dir, "win.txt",
                                   "# a window\n"
                                   "window - -0.5 0.4 1 0.8 Title words\n"
                                   "  button OK 0.1 0.2 0.3 0.1 O K\n"
                                   "  region \"a region\" 0 0.4 1 0.3\n"
                                   "    text Text 0.05 0.05 0.5 0.1 line\\nnext\n"
                                   "  viewport - 0.5 0 0.4 0.3\n"
                                   "window second 1 1 0.2 0.2\n");
  std::string error;
  ASSERT_TRUE(BuildGuiObjectFile(source, dir / "win.gobj", error)) << error;
  // Both stores must be in dummy mode before set.load() asks them for styles. This mode is kept to
  // be put back at the end.
  const Int styleMode = GuiStyleStore.mode;
  GuiStyleStore.mode = RESOURCE_ALL_DUMMY; // the styles the file names are not here
  TextStyleStore.mode = RESOURCE_ALL_DUMMY;
  GuiObjSet set;
  ASSERT_TRUE(set.load(S(dir / "win.gobj")));
  // The first window has no name, so it is looked up by a default Str and its kind; the other
  // window is called "second".
  const Window *w = static_cast<const Window *>(set.find(Str(), GO_WINDOW));
  ASSERT_TRUE(w);
  EXPECT_EQ(std::string(AnsiStr(w->title).text()), "Title words");
  EXPECT_FLOAT_EQ(w->rect.min.x, -0.5f);
  EXPECT_FLOAT_EQ(w->rect.max.y, 0.4f);
  // At the top level y is the upper edge and grows upwards: 0.4 less the height 0.8 gives -0.4.
  EXPECT_FLOAT_EQ(w->rect.min.y, -0.4f);
  EXPECT_EQ(w->style, GuiStyleStore.find(u"gui/style/0/0.gstl", nullptr, false));
  const Button *ok = static_cast<const Button *>(set.find(u"OK", GO_BUTTON));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->parent, w);
  EXPECT_EQ(std::string(AnsiStr(ok->text).text()), "O K");
  // A child's y runs down from its container's client top.
  EXPECT_FLOAT_EQ(ok->rect.max.y, -0.2f);
  // The button's 0.2 down puts its top at -0.2, and its height 0.1 puts the bottom at -0.3.
  EXPECT_FLOAT_EQ(ok->rect.min.y, -0.3f);
  const Region *region = static_cast<const Region *>(set.find(u"a region", GO_REGION));
  ASSERT_TRUE(region);
  const Text *text = static_cast<const Text *>(set.find(u"Text", GO_TEXT));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->parent, region);
  // The source holds a backslash and an n, which the builder turns into a real line break.
  EXPECT_EQ(std::string(AnsiStr(text->text).text()), "line\nnext");
  EXPECT_TRUE(set.find(Str(), GO_VIEWPORT));
  EXPECT_EQ(set.find(Str(), GO_VIEWPORT)->parent, w) << "back out of the region by indentation";
  const GuiObj *second = set.find(u"second", GO_WINDOW);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->parent, nullptr);
  // The controls go first, as they refer to styles owned by the two stores. The stores are emptied
  // next, and only then do their modes change, so no dummy style stays for later tests.
  set.clear();
  GuiStyleStore.del();
  TextStyleStore.del();
  GuiStyleStore.mode = styleMode;
  TextStyleStore.mode = RESOURCE_EXIT;
}

TEST(FrontGui, BadSourcesNameTheirLine) {
  KV::Test::TempDir dir("frontgui");
  struct Case {
    const char *text, *message;
  };
  // Errors about a line carry its number, while a source without controls is an error of the whole
  // file and has none. The long name has 48 characters, one over the limit.
  const Case cases[] = {
      {"button b 0 0 1 1\n", "win.txt:1: \"button\" needs a window above it"},
      {"window - 0 0 1 1\n  window x 0 0 1 1\n", "win.txt:2: a window is a top-level control"},
      {"window - 0 0 1 1\n  knob k 0 0 1 1\n", "win.txt:2: no control kind \"knob\""},
      {"window - 0 0 one 1\n", "win.txt:1: x, y, w and h are numbers of -10..10"},
      {"window - 0 0 1\n", "win.txt:1: x, y, w and h are numbers of -10..10"},
      {"window - 0 0 -1 1\n", "win.txt:1: the width and height are not negative"},
      {"window \"open 0 0 1 1\n", "win.txt:1: a quoted name ends with a double quote"},
      {"window\n", "win.txt:1: a control needs a name (\"-\" for none)"},
      {"# nothing\n", "win.txt: no controls"},
      {"window 012345678901234567890123456789012345678901234567 0 0 1 1\n", "win.txt:1: a name has at most 47 characters"},
  };
  for (const Case &c : cases) {
    const std::string source = Write(dir, "win.txt", c.text);
    std::string error;
    EXPECT_FALSE(BuildGuiObjectFile(source, dir / "win.gobj", error)) << c.text;
    // The message starts with the full path, so everything up to the last slash is cut off.
    // Without a slash rfind gives npos, and adding 1 wraps to 0, which keeps the whole text.
    EXPECT_EQ(error.substr(error.rfind('/') + 1), c.message) << c.text;
  }
}

TEST(FrontSounds, ScoresReadRenderAndFail) {
  KV::Test::TempDir dir("frontsound");
  SoundScore score;
  std::string error;
  ASSERT_TRUE(ReadSoundScore(Write(dir, "s.txt", "rate 8000\ntone 0 0.5 440 1 0 0\ntone 0.25 1 220 0.5 0.1 0.1 saw 110\n"
                                                 "noise 1 0.25 0.2 0 0 500\n"),
                             score, error))
      << error;
  EXPECT_EQ(score.rate, 8000);
  // Fatal, because notes[1] is read next.
  ASSERT_EQ(score.notes.size(), 3u);
  // The second tone names its wave and an end frequency; "saw" is read as wave 2.
  EXPECT_EQ(score.notes[1].wave, 2);
  EXPECT_EQ(score.notes[1].freqEnd, 110);
  // The second tone runs from 0.25 for 1 s and the noise from 1 for 0.25 s, so both end at 1.25 s:
  // 1.25 * 8000 = 10000 frames.
  EXPECT_EQ(score.frames(), 10000) << "until the last note ends at 1.25 s";
  const std::vector<Flt> samples = RenderSoundScore(score);
  // The size is settled before a sample is indexed. Index 5 is the sixth sample and is expected at
  // phase 2 pi * 440 * 6 / 8000, about 2.07, so the phase is stepped before a sample is taken. The
  // second tone only begins at sample 2000.
  ASSERT_EQ(samples.size(), 10000u);
  // The first tone alone at full volume, no envelope: sin(2 pi 440 t), within a sample's phase step.
  EXPECT_NEAR(samples[5], std::sin(6.2831853f * 440 * 6 / 8000), 1e-3f);
  // Between 0.25 and 0.5 s the two tones overlap with volumes 1 and 0.5, which could add up to
  // 1.5, so the mix has to be kept within full scale.
  for (Flt s : samples) ASSERT_LE(std::fabs(s), 1);
  const std::vector<Byte> ogg = EncodeVorbis(samples, score.rate);
  ASSERT_GT(ogg.size(), 100u);
  // An Ogg stream begins with these four bytes. The size check above makes sure that they exist.
  EXPECT_EQ(std::string(ogg.begin(), ogg.begin() + 4), "OggS");
  struct Bad {
    const char *text, *message;
  };
  // Where a message is just "s.txt:1:", only the file and the line are checked, not the wording.
  const Bad bad[] = {
      {"rate 100\ntone 0 1 440 1 0 0\n", "s.txt:1:"},
      {"tone 0 1 440 2 0 0\n", "s.txt:1:"},
      {"tone 0 1 440 1 0 0 triangle\n", "s.txt:1: the wave is sine, square or saw"},
      {"tone 0 1 440 1 0\n", "s.txt:1:"},
      {"beep 0 1\n", "s.txt:1: a line is rate, tone or noise"},
      {"rate 8000\n", "s.txt: no notes"},
      {"noise 0 1 0.5 0 0 1 extra\n", "s.txt:1:"},
  };
  for (const Bad &b : bad) {
    EXPECT_FALSE(ReadSoundScore(Write(dir, "s.txt", b.text), score, error)) << b.text;
    const std::string tail = error.substr(error.rfind('/') + 1);
    // Only as much of the error as the expected message is long is compared, so the expected text
    // is a prefix.
    EXPECT_EQ(tail.substr(0, std::string(b.message).size()), b.message) << b.text << " gave " << error;
  }
}

} // namespace
} // namespace KV
