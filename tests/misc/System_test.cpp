/*
 * Checks number rounding, path splitting, opening files and programs, known folders, random text
 * and registry reads, mostly with tables of inputs and expected results. The path tests work on
 * text alone, while shell and folder tests write scripts and settings into temporary folders and
 * start real programs. Some of them change the process's current folder or environment, which
 * belongs to all tests in the process, and restore it afterwards. Small helpers turn the program's
 * strings into standard ones that gtest can compare and print.
 */
#include "misc/System.h"
#include "misc/App.h"
#include "misc/FileSystem.h"
#include "math/Random.h"
#include "port/os/Shell.h"

#include "TestUtil.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace KV;

static std::u16string S(const Str &s) { return s.text(); }
// Shows a null as "<null>", so a table can tell a missing part from an empty one. Passing null to
// the string constructor would be undefined.
static std::u16string S(CChar *s) { return s ? s : u"<null>"; }
// Cuts each unit to a char, which is enough for the ASCII paths in failure messages.
static std::string N(const std::u16string &s) { return std::string(s.begin(), s.end()); }

// --- integers ---

TEST(SystemIntegers, RoundUpToMultiples) {
  struct Case { Int x, up2, up4, up8; };
  // Rounding goes towards the larger number for negatives too: -3 gives -2 for multiples of 2 and
  // 0 for multiples of 4 and 8.
  const Case cases[] = {{0, 0, 0, 0}, {1, 2, 4, 8}, {5, 6, 8, 8}, {8, 8, 8, 8}, {-3, -2, 0, 0}, {-9, -8, -8, -8},
                        {INT_MAX, INT_MIN, INT_MIN, INT_MIN}}; // past the top wraps as unsigned does
  for (const Case &c : cases) {
    EXPECT_EQ(RoundUp2(c.x), c.up2) << c.x;
    EXPECT_EQ(RoundUp4(c.x), c.up4) << c.x;
    EXPECT_EQ(RoundUp8(c.x), c.up8) << c.x;
  }
}

TEST(SystemIntegers, PowersOfTwo) {
  struct Case { UInt x, atMost, rounded; };
  // The last column is the nearest power, and a tie goes down: 6 lies midway between 4 and 8 and
  // gives 4, while 7 gives 8. For 0xFFFFFFFF the nearest would be 2 to the 32nd, which doesn't
  // fit, so the highest bit stays.
  const Case cases[] = {
      {0, 0, 0},   {1, 1, 1},   {2, 2, 2},    {3, 2, 2},    {5, 4, 4},
      {6, 4, 4},   {7, 4, 8},   {12, 8, 8},   {13, 8, 16},  {1000, 512, 1024},
      {0x80000000u, 0x80000000u, 0x80000000u}, {0xFFFFFFFFu, 0x80000000u, 0x80000000u},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(PowerOf2AtMost(c.x), c.atMost) << c.x;
    EXPECT_EQ(RoundToPow2(c.x), c.rounded) << c.x;
  }
  // There is no power of two at 0, so the smallest one, 1, is the answer.
  EXPECT_EQ(PowerOf2AtLeast(0), 1);
  EXPECT_EQ(HighestBitIndex(1024), 10);
}

TEST(SystemIntegers, WrapInRange) {
  struct Case { Int x, min, max, result; };
  // The period is max - min + 1. For 0 to 3 it is 4, so 5 becomes 1 and -5 becomes 3. For the
  // whole Int range it would be 2 to the 32nd, more than 32 bits hold, hence the rows with INT_MIN
  // and INT_MAX as bounds.
  const Case cases[] = {
      {-1, 0, 3, 3},  {5, 0, 3, 1},   {7, 3, 2, 3}, // min = max + 1 gives min
      {-4, 0, 3, 0},  {-5, 0, 3, 3},  {3, 0, 3, 3}, {12, 10, 12, 12}, {9, 10, 12, 12},
      {INT_MIN, 0, 9, 2},                            // -2147483648 = -214748365 * 10 + 2
      {INT_MAX, INT_MIN, INT_MAX, INT_MAX},          // the whole range: every value is its own
      {INT_MIN, INT_MIN, INT_MAX, INT_MIN},
      {INT_MAX, -1, 0, -1},
  };
  for (const Case &c : cases) EXPECT_EQ(WrapInRange(c.x, c.min, c.max), c.result) << c.x << " " << c.min << " " << c.max;
}

// --- paths ---

TEST(SystemPaths, DrivesAndFullPaths) {
  struct Case { CChar *path; Bool drivePath, hasDrive, full; };
  // "C:x" counts as having no drive, since the colon must be followed by a slash or the end. A
  // full path needs such a drive, two backslashes or a leading "/"; a single backslash is not
  // enough.
  const Case cases[] = {
      {u"C:", true, true, true},         {u"c:/", true, true, true},      {u"C:\\", true, true, true},
      {u"C:/x", false, true, true},      {u"C://", false, true, true},    {u"C:x", false, false, false},
      {u"1:", false, false, false},      {u"C", false, false, false},     {u"", false, false, false},
      {u"\\\\srv\\share", false, false, true}, {u"\\x", false, false, false},
      {u"/home/user", false, false, true}, {u"rel/x", false, false, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(IsDrivePath(c.path), c.drivePath) << N(c.path);
    EXPECT_EQ(HasDrive(c.path), c.hasDrive) << N(c.path);
    EXPECT_EQ(IsFullPath(c.path), c.full) << N(c.path);
  }
}

// Every function in its C and its Str form; "<null>" is the C form's null, an empty Str.
TEST(SystemPaths, PartsOfAPath) {
  struct Case { CChar *path, *fileName, *ext, *withoutExt, *folder, *firstPart, *afterFirst; };
  // A dot in a folder name starts no extension, as in "a.b/c". "x." has an empty extension, while
  // "abc" has none, which the pointer forms report as null. "C:/" stays whole as a file name and
  // has no folder.
  const Case cases[] = {
      {u"a/b/c.txt", u"c.txt", u"txt", u"a/b/c", u"a/b", u"a", u"b/c.txt"},
      {u"a\\b\\c", u"c", u"<null>", u"a\\b\\c", u"a\\b", u"a", u"b\\c"},
      {u"a.b/c", u"c", u"<null>", u"a.b/c", u"a.b", u"a.b", u"c"},
      {u"a/b.c.d", u"b.c.d", u"d", u"a/b.c", u"a", u"a", u"b.c.d"},
      {u"a/b/", u"", u"<null>", u"a/b/", u"a/b", u"a", u"b/"},
      {u"/abc", u"abc", u"<null>", u"/abc", u"/", u"", u"abc"},
      {u"abc", u"abc", u"<null>", u"abc", u"", u"abc", u"<null>"},
      {u"x.", u"x.", u"", u"x", u"", u"x.", u"<null>"},
      {u"C:", u"C:", u"<null>", u"C:", u"", u"C:", u"<null>"},
      {u"C:/", u"C:/", u"<null>", u"C:/", u"", u"C:", u""},
      {u"C:/x", u"x", u"<null>", u"C:/x", u"C:", u"C:", u"x"},
      {u"", u"", u"<null>", u"", u"", u"", u"<null>"},
  };
  // The Str forms can't return null, so the table's "<null>" is expected as empty text there.
  auto str = [](CChar *s) { return std::u16string(s) == u"<null>" ? std::u16string() : std::u16string(s); };
  for (const Case &c : cases) {
    std::string at = N(c.path);
    // One buffer serves several calls. S copies each result before the next call overwrites it.
    PathBuffer buf;
    EXPECT_EQ(S(PathFileName(c.path)), c.fileName) << at;
    EXPECT_EQ(S(PathExtension(c.path)), c.ext) << at;
    EXPECT_EQ(S(PathWithoutExt(c.path, buf)), c.withoutExt) << at;
    EXPECT_EQ(S(PathFolder(c.path, buf)), c.folder) << at;
    EXPECT_EQ(S(PathFirstPart(c.path, buf)), c.firstPart) << at;
    EXPECT_EQ(S(PathAfterFirstPart(c.path)), c.afterFirst) << at;

    Str p = c.path;
    EXPECT_EQ(S(PathFileName(p)), str(c.fileName)) << at;
    EXPECT_EQ(S(PathExtension(p)), str(c.ext)) << at;
    EXPECT_EQ(S(PathWithoutExt(p)), str(c.withoutExt)) << at;
    EXPECT_EQ(S(PathFolder(p)), str(c.folder)) << at;
    EXPECT_EQ(S(PathFirstPart(p)), str(c.firstPart)) << at;
    EXPECT_EQ(S(PathAfterFirstPart(p)), str(c.afterFirst)) << at;
  }
}

TEST(SystemPaths, BufferFormsCutLongPathsStrFormsDoNot) {
  std::u16string longName(300, u'x');
  PathBuffer buf;
  // The buffer form keeps 259 characters; the Str form below returns all 300.
  EXPECT_EQ(S(PathFirstPart(longName.c_str(), buf)).size(), 259u);
  EXPECT_EQ(S(PathFirstPart(Str(longName.c_str()))).size(), 300u);

  // Cut first: the separator at 299 is not seen by the buffer form.
  std::u16string withFolder = longName.substr(0, 299) + u"/f";
  // The path has 301 characters, of which the first 259 are all "x", so no folder is found. The
  // Str form finds the separator.
  EXPECT_EQ(S(PathFolder(withFolder.c_str(), buf)), u"");
  EXPECT_EQ(S(PathFolder(Str(withFolder.c_str()))).size(), 299u);
}

TEST(SystemPaths, ResolveDots) {
  struct Case { CChar *path, *result; };
  // A ".." takes the part before it along: "a/b/c/../../d" becomes "a/b/../d" and then "a/d".
  // Where no part is left, the ".." itself is dropped, as in "a/../../b". A single "." stays, and
  // dots within a longer name mean nothing.
  const Case cases[] = {
      {u"../a", u"a"},         {u"a/b/../c", u"a/c"},       {u"a\\b\\..\\c", u"a\\c"},
      {u"a/b/c/../../d", u"a/d"}, {u"a/../../b", u"b"},     {u"/../a", u"/a"},
      {u"a/./b", u"a/./b"},    {u"a/..b/c", u"a/..b/c"},    {u"a/..", u"a/.."}, // no separator after
      {u"a/b../c", u"a/b../c"}, {u"", u""},
  };
  for (const Case &c : cases) EXPECT_EQ(S(PathResolveDots(c.path)), c.result) << N(c.path);
}

TEST(SystemPaths, FileNameSafe) {
  // The nine characters that Windows forbids in file names are dropped, not replaced.
  EXPECT_EQ(S(FileNameSafe(u"a\"*/:<>?\\|b")), u"ab");
  EXPECT_EQ(S(FileNameSafe(u"na\u0105me (1).txt")), u"na\u0105me (1).txt");
  // A name made of forbidden characters alone comes out empty, so a caller must expect that.
  EXPECT_EQ(S(FileNameSafe(u"???")), u"");
}

// --- files and the system ---

TEST(SystemFiles, FileKindByExt) {
  struct Case { CChar *ext; Int kind; };
  // Case is ignored, but the whole extension must match and comes without its dot: "pn", "pngg"
  // and ".png" are all of kind 0, as unknown ones are.
  const Case cases[] = {
      {u"txt", 1},  {u"PNG", 2}, {u"Jpeg", 2}, {u"gif", 2},  {u"wav", 3},   {u"flac", 3}, {u"mtrl", 4},
      {u"x", 5},    {u"SCENE", 5}, {u"phsg", 6}, {u"mp4", 7}, {u"flv", 7},  {u"zip", 0},  {u"", 0},
      {u".png", 0}, {u"pn", 0},  {u"pngg", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(FileKindByExt(c.ext), c.kind) << N(c.ext);
}

// The path is the running test program, a file that exists, so the -1 doesn't come from a missing
// file.
TEST(SystemFiles, NoVersionRecords) { EXPECT_EQ(FileVersionMajor(u"/proc/self/exe"), -1); }

TEST(SystemShell, OpenTargets) {
  struct Case { CChar *path, *target, *folder; };
  // Addresses are recognized in either case and keep their backslashes. "httpfile" merely begins
  // like one and is treated as a file. File paths get forward slashes, and relative ones are
  // joined to the current folder, while "C:\\x" counts as full.
  const Case cases[] = {
      {u"http://example.org/a?b", u"http://example.org/a?b", u""},
      {u"HTTPS://Example.org\\x", u"HTTPS://Example.org\\x", u""}, // addresses pass unchanged
      {u"/home/u/a b.txt", u"/home/u/a b.txt", u"/home/u"},
      {u"doc.txt", u"/work/dir/doc.txt", u"/work/dir"},
      {u"sub\\doc.txt", u"/work/dir/sub/doc.txt", u"/work/dir/sub"},
      {u"httpfile", u"/work/dir/httpfile", u"/work/dir"},
      {u"C:\\x\\y.txt", u"C:/x/y.txt", u"C:/x"},
  };
  for (const Case &c : cases) {
    Str target, folder;
    ASSERT_TRUE(ShellOpenTarget(c.path, u"/work/dir", target, folder)) << N(c.path);
    EXPECT_EQ(S(target), c.target) << N(c.path);
    EXPECT_EQ(S(folder), c.folder) << N(c.path);
  }
  Str target, folder;
  // Nothing the opener could take for an option.
  ASSERT_TRUE(ShellOpenTarget(u"-x.txt", u"-work", target, folder));
  // The current folder itself begins with "-", so the joined path would too; "./" in front
  // prevents that.
  EXPECT_EQ(S(target), u"./-work/-x.txt");
  EXPECT_EQ(S(folder), u"./-work");
  ASSERT_TRUE(ShellOpenTarget(u"--help", u"/work/dir", target, folder));
  // The joined path already begins with "/", so it needs no prefix.
  EXPECT_EQ(S(target), u"/work/dir/--help");
  EXPECT_FALSE(ShellOpenTarget(u"", u"/work/dir", target, folder));
  // The target can't be made full here, so the call fails instead of passing on a relative name.
  EXPECT_FALSE(ShellOpenTarget(u"doc.txt", u"", target, folder)); // relative without a current folder
}

// The target is one argument, whatever it holds: nothing is read by a shell.
TEST(SystemShell, OpenArgumentsAreAListNotACommandLine) {
  std::vector<std::string> args = OS::DesktopOpenArgs(u"/tmp/a b;rm -rf ~ $(x) `y` 'q'\u00FC");
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0], "xdg-open");
  // The text is passed on as UTF-8, so U+00FC becomes the bytes C3 BC; spaces, quotes and the
  // semicolon stay as they are.
  EXPECT_EQ(args[1], "/tmp/a b;rm -rf ~ $(x) `y` 'q'\xC3\xBC");
}

TEST(SystemShell, EmptyPathOpensNothing) {
  // Collects children that have already ended, because a leftover one would make the waitpid at
  // the end of this test succeed.
  while (waitpid(-1, nullptr, WNOHANG) > 0) { // earlier tests' children, if any
  }
  // An empty path counts as success with nothing to do.
  EXPECT_TRUE(ShellOpen(u""));
  EXPECT_TRUE(ShellOpen(u"", u"", true));
  EXPECT_FALSE(ShellOpen(u"/tmp/kv-no-such-file.txt", u"-param")); // no program: the opener takes no parameters
  // Cleared so that the value checked below comes from this waitpid call.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD); // no child was started
}

// Parameters reach a program as separate arguments, each word whole, with nothing read by a shell.
TEST(SystemShell, ParametersGoToAProgramAsArguments) {
  KV::Test::TempDir dir("kv_shell");
  const std::string program = dir / "-args.sh", out = dir / "out.txt";
  {
    std::ofstream f(program);
    // The script writes its arguments and working folder to a ".part" file and renames it at the
    // end. The rename is one step, so once the output name exists its content is complete.
    f << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << out << ".part\"\n"
      << "pwd >> \"" << out << ".part\"\nmv \"" << out << ".part\" \"" << out << "\"\n";
  }
  // The execute bit is what makes this file a program, which may take parameters.
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  // The current folder belongs to the whole process, so it is kept here and set again after the
  // checks.
  const std::string start = std::filesystem::current_path().string();
  ASSERT_EQ(::chdir(dir.path.c_str()), 0); // the program is named relative to the current folder
  // Double quotes join words, \" stands for a quote within a word, and "" gives an empty argument.
  // The other signs would mean something to a shell and must arrive unchanged.
  ASSERT_TRUE(ShellOpen(u"-args.sh", u"one \"two words\" ;rm $(x) `y` * say\\\"hi\\\" \"\"", true));
  // The script may still be running when ShellOpen returns, so the test polls for the finished
  // file.
  for (Int i = 0; i < 1000 && ::access(out.c_str(), F_OK) != 0; i++) usleep(10000); // 10 s at most
  std::ifstream in(out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Eight arguments, one per line, then the output of pwd, which shows that the program ran in the
  // current folder.
  const std::vector<std::string> expected = {"one", "two words", ";rm", "$(x)", "`y`", "*", "say\"hi\"", "", dir.path};
  EXPECT_EQ(lines, expected);
  ASSERT_EQ(::chdir(start.c_str()), 0);
  // A file that is no program takes no parameters.
  KV::Test::TempDir other("kv_shell");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // next call. The file gets no execute bit.
  std::ofstream(other / "doc.txt") << "text";
  EXPECT_FALSE(ShellOpen(KV::Test::S(other / "doc.txt"), u"x"));
}

// The environment of the known folders is replaced for a test and restored afterwards.
class SystemFolders : public testing::Test {
 protected:
  // The null at the end stops the loops in SetUp and TearDown, so a further variable has to go
  // before it, with the array size raised.
  const char *names[5] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", nullptr};
  // The flag keeps an unset variable apart from an empty one, as the two must be restored
  // differently.
  std::vector<std::pair<std::string, Bool>> saved;
  std::string home;
  KV::Test::TempDir temp{"kv_folders"};

  void SetUp() override {
    for (Int i = 0; names[i]; i++) {
      const char *v = std::getenv(names[i]);
      saved.push_back({v ? v : "", v != nullptr});
      // Unset after its value was copied, since the pointer from getenv may not stay valid. The
      // tests then begin from the defaults.
      unsetenv(names[i]);
    }
    home = temp.path;
    // Points at an empty temporary folder, so the tests neither read nor change the real user's
    // files.
    setenv("HOME", home.c_str(), 1);
  }
  void TearDown() override {
    for (Int i = 0; names[i]; i++) {
      // The values were saved in the order of the names, so the index matches; a variable that was
      // not set before is removed again.
      if (saved[size_t(i)].second) setenv(names[i], saved[size_t(i)].first.c_str(), 1);
      else unsetenv(names[i]);
    }
  }
  // Widens char by char, which is right for ASCII, so the temporary path must be ASCII.
  std::u16string H(const char *sub) {
    std::string s = home + sub;
    return std::u16string(s.begin(), s.end());
  }
};

TEST_F(SystemFolders, DefaultsUnderHome) {
  // The temporary home holds no user-dirs.dirs, so these are the built-in defaults. The numbers 3
  // and 4 share a folder, and so do 8 and 9.
  EXPECT_EQ(S(SystemFolder(1)), H("/Desktop"));
  EXPECT_EQ(S(SystemFolder(2)), u"/opt");
  EXPECT_EQ(S(SystemFolder(3)), H("/.local/share/applications"));
  EXPECT_EQ(S(SystemFolder(4)), H("/.local/share/applications"));
  EXPECT_EQ(S(SystemFolder(5)), H("/.config/autostart"));
  EXPECT_EQ(S(SystemFolder(6)), u""); // no favorites here
  EXPECT_EQ(S(SystemFolder(7)), H("/Documents"));
  EXPECT_EQ(S(SystemFolder(8)), H("/.local/share"));
  EXPECT_EQ(S(SystemFolder(9)), H("/.local/share"));
  EXPECT_EQ(S(SystemFolder(10)), u"/usr/share");
  // Numbers outside 1 to 10 give an empty text, on both sides of the range.
  EXPECT_EQ(S(SystemFolder(0)), u"");
  EXPECT_EQ(S(SystemFolder(11)), u"");
  EXPECT_EQ(S(SystemFolder(-1)), u"");
}

TEST_F(SystemFolders, XdgVariablesAndUserDirs) {
  // The new home is empty, so the folder for user-dirs.dirs has to be made first.
  ASSERT_EQ(mkdir((home + "/.config").c_str(), 0700), 0);
  FILE *f = std::fopen((home + "/.config/user-dirs.dirs").c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The comment line must be skipped, $HOME replaced, the space kept and the closing slash of
  // "/srv/docs/" dropped.
  std::fputs("# written by a test\n"
             "XDG_DESKTOP_DIR=\"$HOME/Schreib tisch\"\n"
             "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n",
             f);
  // Closing writes out the buffered text; before that SystemFolder might read an empty file.
  std::fclose(f);
  EXPECT_EQ(S(SystemFolder(1)), H("/Schreib tisch"));
  EXPECT_EQ(S(SystemFolder(7)), u"/srv/docs");

  setenv("XDG_DATA_HOME", "/data/home", 1);
  setenv("XDG_DATA_DIRS", "/first/share:/second/share", 1);
  EXPECT_EQ(S(SystemFolder(8)), u"/data/home");
  EXPECT_EQ(S(SystemFolder(3)), u"/data/home/applications");
  // The variable is a list separated by colons, and its first entry is taken.
  EXPECT_EQ(S(SystemFolder(10)), u"/first/share");

  setenv("XDG_DATA_HOME", "relative/dir", 1); // not absolute: ignored
  EXPECT_EQ(S(SystemFolder(8)), H("/.local/share"));

  // XDG_CONFIG_HOME moves user-dirs.dirs along: none there, so the default again.
  setenv("XDG_CONFIG_HOME", "/nonexistent/config", 1);
  EXPECT_EQ(S(SystemFolder(1)), H("/Desktop"));
  // The path is built from the variable without the folder having to exist.
  EXPECT_EQ(S(SystemFolder(5)), u"/nonexistent/config/autostart");
}

// A user's own files: the XDG folders of settings and data, a folder in the program's name made
// in them; a relative XDG value is ignored as the XDG rules say.
TEST_F(SystemFolders, UserFoldersInTheProgramsNameUnderTheXdgFolders) {
  App.setName(u"Brennmoor"); // kept when an earlier test named the program
  // The name is read back instead of assumed, because an earlier test in the same process may have
  // set another one.
  const std::u16string wide = S(App.name());
  const std::string name(wide.begin(), wide.end()); // ASCII
  const std::string config = temp / "config", data = temp / "data";
  // The result ends with a slash, so a file name can be added directly. The check after the next
  // line shows that the call also made the folder.
  EXPECT_EQ(S(UserFolder(USER_SETTINGS)), H(("/.config/" + name + "/").c_str()));
  EXPECT_EQ(S(UserFolder(USER_DATA)), H(("/.local/share/" + name + "/").c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(home + "/.config/" + name));
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  EXPECT_EQ(S(UserFolder(USER_SETTINGS)), S(Str((config + "/" + name + "/").c_str())));
  EXPECT_EQ(S(UserFolder(USER_DATA)), S(Str((data + "/" + name + "/").c_str())));
  EXPECT_TRUE(std::filesystem::is_directory(data + "/" + name));
  setenv("XDG_DATA_HOME", "relative/data", 1);
  // With the relative value ignored, the path falls back to the default under HOME, the same as at
  // the start of this test.
  EXPECT_EQ(S(UserFolder(USER_DATA)), H(("/.local/share/" + name + "/").c_str()));
}

// --- random text ---

TEST(SystemRandomText, DrawsFromTheChosenSetsInOrder) {
  const std::u16string letters = u"abcdefghijklmnopqrstuvwxyz", digits = u"0123456789",
                       symbols = u"~!@#$%^&*()_-+=[]{};:,.<>?'\"/|\\";
  ASSERT_EQ(symbols.size(), 31u);
  struct Case { Bool l, d, s; };
  const Case cases[] = {{true, false, false}, {false, true, false}, {false, false, true}, {true, true, true}};
  for (const Case &c : cases) {
    // The chosen sets are joined as letters, digits, symbols. An index drawn from the generator
    // refers to this order, so another order would give other text for the same seed.
    std::u16string set = (c.l ? letters : u"") + (c.d ? digits : u"") + (c.s ? symbols : u"");
    RandomGen.seed(1, 2, 3);
    // The copy starts in the same state as the global generator, so it repeats the draws of
    // RandomText. The texts match only if that makes the same draw, below the size of the set, for
    // each character.
    RandomGenerator copy = RandomGen;
    std::u16string expected;
    for (Int i = 0; i < 200; i++) expected += set[copy.below(UInt(set.size()))];
    EXPECT_EQ(S(RandomText(200, c.l, c.d, c.s)), expected) << c.l << c.d << c.s;
  }
  EXPECT_EQ(S(RandomText(0, true, true, true)), u"");
  EXPECT_EQ(S(RandomText(-5, true, true, true)), u"");
  // With no set chosen there is nothing to draw from, so the length is ignored and the text is
  // empty.
  EXPECT_EQ(S(RandomText(10, false, false, false)), u"");
}

// --- registry ---

TEST(SystemRegistry, EveryValueIsMissing) {
  Memc<Byte> data;
  // The list starts with one element, so a count of 0 afterwards shows that the read emptied it.
  data.add(7);
  EXPECT_EQ(RegistryRead(2, u"Software/Microsoft/VisualStudio/9.0/Setup/VS/ProductDir", data), 0);
  EXPECT_EQ(data.count, 0);
  data.add(7);
  EXPECT_EQ(RegistryRead(4, u"Software/x", data), 0); // no such root
  EXPECT_EQ(data.count, 0);

  // Starts as true so that the check proves the flag is written when the value is missing.
  Bool found = true;
  EXPECT_EQ(S(RegistryGetText(1, u"Software/x/y", &found)), u"");
  EXPECT_FALSE(found);
  EXPECT_EQ(S(VisualStudioFolder(9, false)), u"");
  EXPECT_EQ(S(VisualStudioFolder(10, true)), u"");
}

// A program's output is read until it ends; one that outlives its time is killed and fails.
TEST(SystemShell, ProgramOutputIsBoundedInTime) {
  KV::Test::TempDir dir("kv_shell");
  const std::string quick = dir.path + "/quick", slow = dir.path + "/slow";
  {
    std::ofstream(quick) << "#!/bin/sh\necho \"$1\"\n";
    // Sleeps far longer than the 200 ms it is allowed, so it can't end by itself before the limit.
    std::ofstream(slow) << "#!/bin/sh\nsleep 30\n";
  }
  chmod(quick.c_str(), 0755);
  chmod(slow.c_str(), 0755);
  std::string out;
  // The argument reaches the program as it is: no shell reads it.
  EXPECT_TRUE(OS::ProgramOutput(Str(quick.c_str()).text(), {u"$(echo no); x"}, out, 5000));
  // The script echoes its first argument, so the text comes back unchanged with the line break
  // that echo adds.
  EXPECT_EQ(out, "$(echo no); x\n");
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(OS::ProgramOutput(Str(slow.c_str()).text(), {}, out, 200));
  // Ten seconds is well under the script's 30, so waiting for its natural end would fail, yet it
  // leaves a slow machine plenty of room.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // A program that can't be started reports failure just as one that runs out of time does.
  EXPECT_FALSE(OS::ProgramOutput(Str((dir.path + "/missing").c_str()).text(), {}, out, 200));
}
