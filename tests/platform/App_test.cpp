/*
 * Checks the application object from the outside: its texts, its error exit, and its life from
 * create through loop to del. The plain tests work in the test process itself, while tests that
 * end a process or start the application do so in an EXPECT_EXIT child, whose exit code and stderr
 * text are compared. Hooks, flags and environment values are set inside that child before
 * App.create, so they vanish with it. Where the sequence of frames and shutdown matters, callbacks
 * append to ShutLog and the expected pattern fixes their order.
 */
#include "misc/App.h"
#include "mesh/DestructibleMesh.h"
#include "physics/PhysBody.h"
#include "platform/State.h"
#include "graphics/Display.h"
#include "misc/Memory.h"
#include "misc/File.h"
#include "misc/PakSet.h"
#include "misc/Str.h"
#include "port/window/Window.h"
#include "GameHooks.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace KV;

namespace {

// Puts the language back when the test is left, also on an early return, because App is shared by
// the tests that run in one process.
struct LanguageScope {
  Int saved = App.language;
  ~LanguageScope() { App.language = saved; }
};

// A child process that starts the application headless (no screen, no sound device).
// A headless screen and sound, and the engine's shaders, which the display loads at creation.
void Headless() {
  // Call it inside the child and before App.create: the environment and pak list of the test
  // process then stay as they were.
  KV::Test::UseOffscreenVideo();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  Paks.add(KV::Test::S(KV_ENGINE_PAK));
}

// Ends a child that started the application: no exit-time handlers, so the GL driver's own
// blocks are not reported by a leak sanitizer.
[[noreturn]] void EndChild() {
  // _Exit does not write out stdio buffers, so all output streams are flushed first.
  std::fflush(nullptr);
  std::_Exit(0);
}

} // namespace

// --- texts and the exit ---

TEST(App, ErrorCaptionFollowsTheLanguage) {
  LanguageScope scope;
  struct Case { Int language; std::u16string caption; };
  // The last case is a bare number, 7, and expects the English caption as the fallback.
  const Case cases[] = {{LANG_ENGLISH, u"Error"},      {LANG_POLISH, u"B\u0142\u0105d"},
                        {LANG_RUSSIAN, u"\u041E\u0448\u0438\u0431\u043A\u0430"}, {LANG_PORTUGUESE, u"Erro"},
                        {LANG_CHINESE, u"\u9519\u8BEF"}, {7, u"Error"}};
  for (const Case &c : cases) {
    App.language = c.language;
    EXPECT_EQ(std::u16string(ErrorCaption()), c.caption) << c.language;
  }
}

TEST(App, LangTextPicksTheFirstMatchingLanguage) {
  LanguageScope scope;
  App.language = LANG_POLISH;
  // The first argument is the default, followed by pairs of language and text. With Polish set the
  // Russian pair is passed over and "pl" comes back; with English set no pair matches, which
  // leaves "en".
  EXPECT_EQ(std::u16string(LangText(u"en", LANG_RUSSIAN, u"ru", LANG_POLISH, u"pl")), u"pl");
  App.language = LANG_ENGLISH;
  EXPECT_EQ(std::u16string(LangText(u"en", LANG_RUSSIAN, u"ru", LANG_POLISH, u"pl")), u"en");
}

TEST(App, LanguageOfLocale) {
  struct Case { CChar8 *locale; Int language; };
  // The language code must be a whole word: "ru" may end the text and "pt" may be followed by an
  // underscore, but "plx" gives 0 although it begins with "pl". Null and empty text give 0 as
  // well.
  const Case cases[] = {{"pl_PL.UTF-8", LANG_POLISH}, {"ru", LANG_RUSSIAN}, {"pt_BR", LANG_PORTUGUESE},
                        {"zh_CN.GB2312", LANG_CHINESE}, {"C", 0}, {"POSIX", 0}, {"", 0}, {nullptr, 0}, {"plx", 0}};
  for (const Case &c : cases) EXPECT_EQ(LanguageOfLocale(c.locale), c.language) << (c.locale ? c.locale : "null");
}

TEST(App, SetAppErrorTextCutsTo1023Characters) {
  std::u16string longText(2000, u'x');
  Char buffer[APP_ERROR_TEXT_ELMS];
  SetAppErrorText(buffer, longText.c_str());
  EXPECT_EQ(std::u16string(buffer).size(), 1023u);
  // The buffer still holds 1023 characters here, so the next check proves that a null text empties
  // it.
  SetAppErrorText(buffer, nullptr);
  EXPECT_EQ(buffer[0], 0);
}

// Used as App.exitCallback. It prints the length of the text it was handed, which shows both that
// it ran and whether the message had been cut by then.
static void WriteMarker(CChar *message) {
  std::fprintf(stderr, "callback saw %d characters\n", int(std::u16string(message).size()));
}

TEST(App, ExitWithErrorCallsTheCallbackShowsTheMessageAndExitsWithMinusOne) {
  // The message has 25 characters, and the pattern wants the callback's line ahead of the error
  // line. ExitWithError ends with -1, of which the parent sees the low eight bits, 255.
  EXPECT_EXIT(
      {
        App.exitCallback = WriteMarker;
        ExitWithError(u"Can't find Gui Object \"x\"");
      },
      testing::ExitedWithCode(255), "callback saw 25 characters\n.*Error: Can't find Gui Object \"x\"");
  // The narrow-text form, with no callback set. The pattern is the Polish caption in UTF-8; its
  // literal is split before the "d" because a hex escape would otherwise take that letter as
  // another digit.
  EXPECT_EXIT(
      {
        App.language = LANG_POLISH;
        ExitWithError("plain");
      },
      testing::ExitedWithCode(255), "B\xC5\x82\xC4\x85" "d: plain");
}

TEST(App, AnExitMessageOf2000CharactersIsCutTo1023) {
  // The callback already gets the cut text. The closing "$" makes the test fail if a 1024th "y" or
  // anything else follows.
  EXPECT_EXIT(
      {
        App.exitCallback = WriteMarker;
        ExitWithError(std::u16string(2000, u'y').c_str());
      },
      testing::ExitedWithCode(255), "callback saw 1023 characters\nError: y{1023}\n$");
}

// Blocks the leak tests never free: still reachable, so a leak sanitizer does not count them.
Ptr KeptBlocks[3];

TEST(App, LeaksAreReportedAfterTheGlobalDestructorsUnlessAMessageIsStored) {
  // The child asks for exit code 0 but must end with 255: the leak report comes during exit and
  // replaces the code. The pattern accepts any count, since blocks other than these three may be
  // alive too.
  EXPECT_EXIT(
      {
        App.flags |= APP_LEAK_CHECK;
        for (Int i = 0; i < 3; i++) KeptBlocks[i] = AllocBytes(16);
        App.showExitMessage(true);
        std::exit(0);
      },
      testing::ExitedWithCode(255), "Error: [0-9]+ Memory Leak\\(s\\)");
  // A stored message is shown at once by showExitMessage, and the process goes on. Code 0 shows
  // that no leak report followed, although a block is still allocated.
  EXPECT_EXIT(
      {
        App.flags |= APP_LEAK_CHECK;
        KeptBlocks[0] = AllocBytes(16);
        SetAppErrorText(App.errorText, u"stored");
        App.showExitMessage(true);
        std::fprintf(stderr, "went on\n");
        std::exit(0);
      },
      testing::ExitedWithCode(0), "Error: stored\nwent on");
}

TEST(App, SetNameKeepsTheFirstName) {
  // The empty name must not count as the first one. Length 5 is "First"; "Second" would print 6.
  EXPECT_EXIT(
      {
        App.setName(Str());
        App.setName(Str(u"First"));
        App.setName(Str(u"Second"));
        std::fprintf(stderr, "%d\n", int(App.name().length()));
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^5\n");
}

// --- start-up, loop and shutdown ---

TEST(AppLife, StartUpFailureEndsWithAnErrorAndANonZeroCode) {
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
        App.create("");
        EndChild();
      },
      testing::ExitedWithCode(255), "Error: Can't create window");
  // The language is set in preInit, so a translated error proves that this hook runs before the
  // window is attempted.
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
        GameHooks::preInit = [] { App.language = LANG_POLISH; };
        App.create("");
        EndChild();
      },
      testing::ExitedWithCode(255), "B\xC5\x82\xC4\x85" "d: Nie mo\xC5\xBC" "na utworzy\xC4\x87 okienka");
}

TEST(AppLife, WithoutANameTheWindowIsCalledProject) {
  // Also checks that create returns true and that the command line can be read back unchanged.
  EXPECT_EXIT(
      {
        Headless();
        Bool ok = App.create("--x");
        std::fprintf(stderr, "%d %s %s\n", int(ok), AnsiStr(App.name()).text(), App.commandLine);
        App.del();
        EndChild();
      },
      testing::ExitedWithCode(0), "1 Project --x\n");
  EXPECT_EXIT(
      {
        Headless();
        GameHooks::preInit = [] { App.setName(Str(u"Named")); };
        App.create("");
        std::fprintf(stderr, "%s\n", AnsiStr(App.name()).text());
        App.del();
        EndChild();
      },
      testing::ExitedWithCode(0), "Named\n");
}

TEST(AppLife, StopAfterPreInitEndsWithoutAWindow) {
  // The "^" matters: had the init hook run, its line would come first and the pattern would fail.
  // A windowed width of 0 shows that no window size was ever recorded.
  EXPECT_EXIT(
      {
        Headless();
        GameHooks::preInit = [] { App.flags = APP_STOP_AFTER_PREINIT; };
        GameHooks::init = [] {
          std::fprintf(stderr, "init ran\n");
          return true;
        };
        Bool ok = App.create("");
        std::fprintf(stderr, "create %d window %d\n", int(ok), int(App.windowedWidth));
        App.del();
        EndChild();
      },
      testing::ExitedWithCode(0), "^create 0 window 0\n");
}

// Destructible pieces hold physical parts that only the physics layer reads: start-up installs its
// readers, so a "DSTR" file with pieces loads through its store.
TEST(AppLife, StartUpLetsDestructiblePiecesLoad) {
  KV::Test::TempDir dir;
  const std::string path = dir / "two.dstr";
  {
    File f;
    ASSERT_TRUE(f.write(KV::Test::S(path)));
    f.put("DSTR", 4);
    f.putVarUInt(0);
    // The piece count, which must agree with the number of densities in the loop below.
    f.putUInt(2);
    // Each piece: a base mesh file of one vertex at (1, 2, 3), then its physical part.
    const Byte mesh[] = {'M', 'S', 'H', 'B', 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         0,   0,   0,   0,   0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40};
    // The densities differ so that the child can tell the pieces apart: reading 2.5 from the
    // second one shows that the first part was consumed to its exact end.
    for (Flt density : {1.5f, 2.5f}) {
      f.put(mesh, Int(sizeof(mesh)));
      PhysPart part;
      part.create(Box(Vec(0, 0, 0), Vec(1, 2, 3)), density);
      ASSERT_TRUE(part.save(f));
    }
    // One link, followed by its eight bytes of data.
    f.putUInt(1);
    f.put("linkdata", 8);
    // The data has to be on disk before the child opens the same path.
    ASSERT_TRUE(f.flush());
  }
  // The part is looked at only if exactly two pieces were loaded; otherwise -1 is printed, so a
  // failed load shows up as a wrong line and not as a crash.
  EXPECT_EXIT(
      {
        Headless();
        App.create("");
        const DestructibleMesh *d = DestructibleMeshStore.get(KV::Test::S(path));
        const PhysPart *p = d && d->pieces.count == 2 ? static_cast<const PhysPart *>(d->pieces[1].phys) : nullptr;
        std::fprintf(stderr, "pieces %d, part %d %g, mesh %d, links %d\n", d ? d->pieces.count : -1,
                     p ? Int(p->type) : -1, p ? Dbl(p->density) : 0.0,
                     d && d->pieces.count ? d->pieces[0].mesh.parts[0].geometry.vtx.count : -1, d ? d->links.count : -1);
        DestructibleMeshStore.del();
        App.del();
        EndChild();
      },
      testing::ExitedWithCode(0), "pieces 2, part 1 2.5, mesh 1, links 1\n");
}

namespace {
std::string ShutLog;
Int FramesLeft;
Bool RunUpdate() {
  ShutLog += "update ";
  // With FramesLeft at 3 the third update brings it to 0 and requests the exit state. That frame
  // still draws, and the switch happens in the next one.
  if (--FramesLeft <= 0) ExitState.set();
  return true;
}
void RunDraw() { ShutLog += "draw "; }
void RunShut() { ShutLog += "[state shut] "; }
// The third argument, the init callback, is null: this state has nothing that could fail before
// its first update.
State RunState(RunUpdate, RunDraw, nullptr, RunShut);
} // namespace

// Frames until the exit state is requested (its frame still draws; none after the state's shut),
// then the steps of shutdown in their order, with what the game and the states see of them.
TEST(AppLife, TheLoopRunsFramesUntilTheExitStateThenShutdownRunsInOrder) {
  // The observer is told a step's name before the step runs, hence "game shut, " ahead of "[game
  // shut]". The "state shut" step adds no second "[state shut]", because the switch to the exit
  // state has already run that callback.
  EXPECT_EXIT(
      {
        Headless();
        GameHooks::init = [] {
          RunState.setNow();
          return true;
        };
        GameHooks::shut = [] { ShutLog += "[game shut] "; };
        ShutdownStepObserver = [](CChar8 *step) { ShutLog += std::string(step) + ", "; };
        FramesLeft = 3;
        if (App.create("")) App.loop();
        App.del();
        std::fprintf(stderr, "%s| closed %d\n", ShutLog.c_str(), int(App.closed));
        EndChild();
      },
      testing::ExitedWithCode(0),
      "^update draw update draw update draw \\[state shut\\] "
      "state shut, game shut, \\[game shut\\] world, physics, display, sound, stores, paks, window, input, "
      "self delete, exit message, \\| closed 1\n");
}

TEST(AppLife, AFailedInitEndsTheLoopAndItsShutRunsAtDeletion) {
  // No update or draw may appear in the log. The state is static so that the hook, a lambda
  // without captures, can name it.
  EXPECT_EXIT(
      {
        Headless();
        static State failing(RunUpdate, RunDraw, [] { return Bool(false); }, RunShut);
        GameHooks::init = [] {
          failing.setNow();
          return true;
        };
        if (App.create("")) App.loop();
        App.del();
        std::fprintf(stderr, "%s\n", ShutLog.c_str());
        EndChild();
      },
      testing::ExitedWithCode(0), "^\\[state shut\\] \n");
}

TEST(AppLife, AClosedWindowEndsTheLoop) {
  EXPECT_EXIT(
      {
        Headless();
        static State forever([] { return Bool(true); }, nullptr);
        GameHooks::init = [] {
          forever.setNow();
          return true;
        };
        if (App.create("")) {
          // Posted before the loop starts. The state never asks to exit, so this close request is
          // the only thing here that can end the loop.
          Wnd::PostClose();
          App.loop();
        }
        std::fprintf(stderr, "quit %d\n", int(App.quitRequested));
        App.del();
        EndChild();
      },
      testing::ExitedWithCode(0), "quit 1\n");
}

// The test program itself is the other instance: a death test's child runs the same executable.
TEST(AppLife, ASecondInstanceDoesNotStartWithTheSingleInstanceFlag) {
  // The flag is set in preInit, so the check for another instance has to come after that hook and
  // before the window and init.
  EXPECT_EXIT(
      {
        Headless();
        GameHooks::preInit = [] { App.flags = APP_ONLY_ONE_INSTANCE; };
        GameHooks::init = [] {
          std::fprintf(stderr, "init ran\n");
          return true;
        };
        Bool ok = App.create("");
        std::fprintf(stderr, "create %d window %d\n", int(ok), int(Wnd::Exists()));
        App.del();
        EndChild();
      },
      testing::ExitedWithCode(0), "^create 0 window 0\n");
}
