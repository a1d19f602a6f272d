/*
 * Runs a real file server against real clients over loopback and checks both the replies and what
 * ends up on disk. Each test builds a Served, whose loop thread updates the server, and usually
 * one or more Peers, which connect, agree on the version, log in and then send requests. Replies
 * come back in the order of the requests, so an existence query sent after requests that get no
 * reply shows, once answered, that those were dealt with and the disk can be looked at. The served
 * root, the trash and the files planted outside the root share one temporary folder per test.
 */
#include "edit/server/FileServer.h"

#include "FileServerTestUtil.h"
#include "TestUtil.h"
#include "misc/File.h"
#include "misc/compress/Compress.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace KV {
namespace Edit {
namespace {

using Test::ReceiveWithin;
using Test::U;
using Test::TempDir;
namespace fs = std::filesystem;
using Test::ReadText;
using Test::WriteText;

// A server on loopback, its accepting loop on a thread of its own, the trash in the test's folder.
struct Served {
  // The order of these members matters: root is built from dir.path and loop keeps a reference to
  // server. Destruction runs backwards, so the server is gone before dir is.
  TempDir dir{"kv_fsrv"};
  std::string root = dir.path + "/Data";
  FileServer server;
  KV::Test::ServerLoop<FileServer> loop{server};

  // The folder has to exist before root() is called, which turns down a missing one. setenv
  // changes the whole process, so it is done here, before the loop's thread starts. An empty
  // secret causes no failure at this point; listen() fails later.
  explicit Served(const char *secret = "Secret") {
    fs::create_directories(root);
    setenv("XDG_DATA_HOME", (dir.path + "/xdg").c_str(), 1);
    server.root(root.c_str());
    server.secret(secret);
  }
  // Kept apart from construction, so that a test can plant files and links first while no server
  // thread is running. False when listen() fails.
  Bool start() {
    return loop.start();
  }
  // The thread must be joined before del(), or update() could run on a server that is being taken
  // down. The loop's own destructor calls stop() again, which is harmless because the thread is no
  // longer joinable.
  ~Served() {
    loop.stop();
    server.del();
  }
};

// One client connection, driven by the test.
struct Peer {
  Connection c;
  // Drives the handshake by polling receive() while the state is still CONNECTION_GREETED, for 5 s
  // at most. Only CONNECTION_SECURE counts as success, so a timeout and a dropped connection both
  // give false.
  Bool open(const SocketAddress &where, const char *secret = "Secret") {
    KV::Test::SetSecret(c, secret);
    if (!c.connect(where)) return false;
    UInt start = OS::TimerMs();
    while (OS::TimerMs() - start < 5000u && c.state() == CONNECTION_GREETED) c.receive(5);
    return c.state() == CONNECTION_SECURE;
  }
  // The next message's code, or -1 when none came within ms.
  Int next(Int ms = 5000) { return ReceiveWithin(c, ms) ? c.getByte() : -1; }
  // True when the reply fits v: byte 1 for FILE_SERVER_PROTOCOL, byte 0 for another number. With a
  // wrong number, true therefore means that the server refused it as expected.
  Bool version(UInt v = FILE_SERVER_PROTOCOL) {
    return SendVersion(c, v) && next() == FS_VERSION && c.getByte() == (v == FILE_SERVER_PROTOCOL ? 1 : 0);
  }
  UInt login(const char *password) {
    // 9 stays in place when no login result arrives, so a lost reply cannot pass for a refusal (0)
    // or an acceptance (1).
    UInt accepted = 9;
    if (SendLogin(c, "anyone", password) && next() == FS_LOGIN_RESULT) ReadLoginResult(c, accepted);
    return accepted;
  }
  // The server expects these steps in this order, and && stops at the first one that fails.
  Bool ready(const SocketAddress &where) { return open(where) && version() && login("Secret") == 1; }
  // True when path exists as the server sees it; also proves that nothing was answered before.
  Int exists(const char *path) {
    // A request the server ignores has no reply, so this returns -1 only after the full 5 s of
    // next(). A different message arriving first gives -1 at once.
    if (!SendExists(c, FS_EXISTS, path) || next() != FS_EXISTS_RESULT) return -1;
    Str p;
    Byte e = 0;
    ReadExistsResult(c, p, e);
    return e;
  }
  // FS_GET: -1 no answer (or the next answer was another), else hasData; the data into out.
  Int get(const char *path, std::string &out, Bool *compressed = nullptr) {
    out.clear();
    // A query for the root goes out right behind the fetch. If the server ignores the path, the
    // query's reply arrives first, next() sees FS_EXISTS_RESULT in place of FS_FILE, and the
    // result is -1 without waiting for a timeout. That reply is then used up, so the connection is
    // ready for the next request.
    if (!SendGet(c, path, "t") || !SendExists(c, FS_EXISTS, "")) return -1;
    if (next() != FS_FILE) return -1;
    FileServerFileHeader h;
    ReadFileHeader(c, h);
    if (compressed) *compressed = h.compressed;
    File plain;
    plain.writeMemory();
    // Either branch leaves the plain bytes in the memory file, so callers compare contents without
    // caring how they travelled. -2 means that the body could not be unpacked or copied.
    if (h.compressed ? !Decompress(c, plain) : !c.copy(plain)) return -2;
    plain.pos(0);
    out.resize(size_t(plain.size()));
    if (!out.empty()) plain.get(&out[0], Int(out.size()));
    // Takes the reply to the paired query off the connection. Left there, it would be read as the
    // answer to whatever the test asks next.
    if (next() != FS_EXISTS_RESULT) return -3;
    return h.hasData;
  }
  // True says only that the request was sent, not that the server stored anything. No reply
  // follows, so callers use exists() before they look at the disk. With conditional set, t decides
  // whether the file replaces the stored one.
  Bool put(const char *path, const std::string &data, Bool conditional = false, const DateTime &t = DateTime()) {
    File f(data.data(), Long(data.size()));
    return SendFile(c, path, "", true, false, conditional, t, &f);
  }
};

// Noon on 1 June of the given year, so that a larger year is always a later time.
DateTime When(Int year) {
  DateTime t;
  t.year = year;
  t.month = 6;
  t.day = 1;
  t.hour = 12;
  return t;
}

// --- version and login ---

TEST(FileServer, RefusesToListenWithoutASecretOrARoot) {
  Served s("");
  // listen() is called directly, without the loop, because it has to fail. Here the root is fine
  // and the secret is empty; noRoot below is the reverse case.
  EXPECT_FALSE(s.server.listen());
  FileServer noRoot;
  noRoot.secret("x");
  EXPECT_FALSE(noRoot.listen());
  EXPECT_FALSE(noRoot.root("/definitely/not/here"));
}

TEST(FileServer, VersionThenLoginWithTheExactSecret) {
  Served s;
  ASSERT_TRUE(s.start());
  Peer p;
  ASSERT_TRUE(p.open(s.server.address()));
  ASSERT_TRUE(p.version());
  EXPECT_EQ(p.login("secret"), 0u); // letter case counts
  EXPECT_EQ(p.login("Secret "), 0u);
  EXPECT_EQ(p.login(""), 0u);
  // Takes the full 5 s, since silence is the expected outcome.
  EXPECT_EQ(p.exists(""), -1); // not logged in: ignored
  EXPECT_EQ(p.c.state(), CONNECTION_SECURE); // a refused login keeps the connection
  EXPECT_EQ(p.login("Secret"), 1u);
  EXPECT_EQ(p.exists(""), 1);
  // Another connection is not touched by this one's failures or success.
  Peer q;
  // q has agreed on the version but has not logged in; p's login must not open the server to it.
  ASSERT_TRUE(q.open(s.server.address()));
  ASSERT_TRUE(q.version());
  EXPECT_EQ(q.exists(""), -1);
}

TEST(FileServer, AWrongVersionOrNoVersionFirstEndsTheClient) {
  Served s;
  ASSERT_TRUE(s.start());
  // Two ways to go wrong: a version the server does not speak, which is answered with a refusal,
  // and a login sent before any version, which gets no answer.
  for (Bool sendVersion : {true, false}) {
    Peer p;
    ASSERT_TRUE(p.open(s.server.address()));
    if (sendVersion) {
      ASSERT_TRUE(p.version(2));
    } else {
      ASSERT_TRUE(SendLogin(p.c, "u", "Secret"));
      EXPECT_EQ(p.next(300), -1); // nothing is answered before the version
    }
    // The server drops the client in its own loop, some time after the test has sent its message,
    // so the count is polled for up to 5 s instead of being checked once.
    UInt start = OS::TimerMs();
    while (OS::TimerMs() - start < 5000u && s.server.clientCount())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(s.server.clientCount(), 0) << sendVersion;
  }
}

TEST(FileServer, WrongSecretFailsAtTheFirstSealedFrame) {
  Served s;
  ASSERT_TRUE(s.start());
  Peer p;
  KV::Test::SetSecret(p.c, "Other");
  // connect() has to succeed even with the other secret; the mismatch shows only later, when the
  // state falls to CONNECTION_NONE. Peer::open() would merely return false and hide at which stage
  // it failed.
  ASSERT_TRUE(p.c.connect(s.server.address()));
  UInt start = OS::TimerMs();
  while (OS::TimerMs() - start < 3000u && p.c.state() != CONNECTION_NONE) p.c.receive(5);
  EXPECT_EQ(p.c.state(), CONNECTION_NONE);
}

TEST(FileServer, AnswersSlowDownAfterFiveFailedLogins) {
  Served s;
  ASSERT_TRUE(s.start());
  Peer p;
  ASSERT_TRUE(p.open(s.server.address()));
  ASSERT_TRUE(p.version());
  // The first FILE_SERVER_BACKOFF_AFTER failures are still answered promptly; the wait begins with
  // the login after them, whatever its password.
  for (Int i = 0; i < FILE_SERVER_BACKOFF_AFTER; i++) {
    UInt start = OS::TimerMs();
    EXPECT_EQ(p.login("wrong"), 0u);
    EXPECT_LT(OS::TimerMs() - start, 700u) << i;
  }
  UInt start = OS::TimerMs();
  EXPECT_EQ(p.login("Secret"), 1u); // even the right one waits
  // The bound is 50 ms below the step because client and server do not time the wait from the same
  // instant.
  EXPECT_GE(OS::TimerMs() - start, UInt(FILE_SERVER_BACKOFF_STEP - 50));
  start = OS::TimerMs();
  EXPECT_EQ(p.login("Secret"), 1u); // success forgot the failures
  EXPECT_LT(OS::TimerMs() - start, 700u);
}

// --- confinement ---

TEST(FileServer, RequestPathsAreResolvedBeforeTheyAreChecked) {
  struct Case {
    const char *request;
    Bool ok;
    const char *relative;
  };
  // Dot parts and both kinds of slash are resolved first, then the result is judged. "sub/../file"
  // enters sub and leaves it again, which gives "file"; "sub/../../x" starts inside but climbs one
  // level above the root and is refused. Absolute, network and drive paths are refused outright.
  const Case cases[] = {
      {"sub/../file", true, "file"}, {"sub\\..\\file", true, "file"}, {"./a//b/", true, "a/b"},
      {"", true, ""},                {"..", false, ""},               {"../Data2/x", false, ""},
      {"sub/../../x", false, ""},    {"/etc/passwd", false, ""},      {"\\\\host\\share", false, ""},
      {"C:\\x", false, ""},          {"c:x", false, ""},
  };
  for (const Case &c : cases) {
    std::string rel;
    EXPECT_EQ(FileServerRequestPath(c.request, rel), c.ok) << c.request;
    // relative has no meaning in the refused rows, so it is compared only for accepted ones.
    if (c.ok) {
      EXPECT_EQ(rel, c.relative) << c.request;
    }
  }
}

TEST(FileServer, NothingOutsideTheRootIsReadChangedOrCreated) {
  Served s;
  WriteText(s.root + "/file", "inside");
  WriteText(s.root + "/sub/keep", "k");
  // Data2 begins with the root's own name, Data, so a check that only compared the paths'
  // beginnings as text would let this sibling through.
  WriteText(s.dir.path + "/Data2/x", "sibling");
  WriteText(s.dir.path + "/outside.txt", "outside");
  // As text, paths through these links lie inside the root; only following the links shows that
  // they lead out.
  fs::create_symlink(s.dir.path, s.root + "/out");
  fs::create_symlink(s.dir.path + "/outside.txt", s.root + "/outfile");
  fs::create_symlink(s.root + "/file", s.root + "/alias"); // stays inside: served
  ASSERT_TRUE(s.start());
  Peer p;
  ASSERT_TRUE(p.ready(s.server.address()));

  std::string data;
  EXPECT_EQ(p.get("sub/../file", data), 1);
  EXPECT_EQ(data, "inside");
  EXPECT_EQ(p.get("alias", data), 1);
  // The last two would come back to the root if letter case were ignored, yet they leave it on the
  // way and must be refused too.
  const char *refusedReads[] = {"../Data2/x", "/etc/passwd", "C:\\x", "outfile", "out/outside.txt",
                                "sub/../../Data2/x", "../data/file", "../DATA/file"};
  for (const char *r : refusedReads) EXPECT_EQ(p.get(r, data), -1) << r;
  // The link out is not even said to exist: the first answer is the one to the request after it.
  ASSERT_TRUE(SendExists(p.c, FS_EXISTS, "out"));
  ASSERT_TRUE(SendExists(p.c, FS_EXISTS, "file"));
  ASSERT_EQ(p.next(), FS_EXISTS_RESULT);
  Str answered;
  Byte e = 0;
  ReadExistsResult(p.c, answered, e);
  EXPECT_EQ(U(answered), u"file");

  // Writes, deletions, folders and moves aimed outside, or at the root itself.
  auto marker = [&] { return p.exists("file"); };
  // These requests have no replies, so they are sent in a row and marker() ends the series. If one
  // of them did answer, marker() would meet that message first and return -1 instead of 1.
  ASSERT_TRUE(p.put("../Data2/x", "changed"));
  ASSERT_TRUE(p.put("out/new.txt", "created"));
  ASSERT_TRUE(p.put("outfile", "changed"));
  ASSERT_TRUE(SendMakeFolder(p.c, "out/madeDir", nullptr));
  ASSERT_TRUE(SendMakeFolder(p.c, "OUT/madeCase", nullptr)); // no letter-case matching onto the link
  ASSERT_TRUE(p.put("OUT/case.txt", "created"));
  ASSERT_TRUE(SendDelete(p.c, "", false));
  ASSERT_TRUE(SendDelete(p.c, "../Data2/x", false));
  ASSERT_TRUE(SendDeleteOlder(p.c, "", nullptr, false));
  ASSERT_TRUE(SendMove(p.c, "", "moved"));
  ASSERT_TRUE(SendMove(p.c, "file", "../stolen"));
  ASSERT_TRUE(SendMove(p.c, "../Data2/x", "got"));
  // Without data the request is a removal, here aimed at the root itself.
  ASSERT_TRUE(SendFile(p.c, "", "", false, false, false, DateTime(), nullptr));
  EXPECT_EQ(marker(), 1);

  EXPECT_EQ(ReadText(s.dir.path + "/Data2/x"), "sibling");
  EXPECT_EQ(ReadText(s.dir.path + "/outside.txt"), "outside");
  EXPECT_FALSE(fs::exists(s.dir.path + "/new.txt"));
  EXPECT_FALSE(fs::exists(s.dir.path + "/madeDir"));
  EXPECT_FALSE(fs::exists(s.dir.path + "/madeCase"));
  EXPECT_FALSE(fs::exists(s.dir.path + "/case.txt"));
  EXPECT_FALSE(fs::exists(s.dir.path + "/stolen"));
  EXPECT_FALSE(fs::exists(s.root + "/got"));
  EXPECT_FALSE(fs::exists(s.root + "/moved"));
  EXPECT_EQ(ReadText(s.root + "/file"), "inside");
  EXPECT_TRUE(fs::exists(s.root + "/sub/keep"));
  // A deleted root would turn up in the trash under its own name, Data.
  EXPECT_FALSE(fs::exists(s.dir.path + "/xdg/Trash/files/Data"));
}

// --- requests ---

TEST(FileServer, ListsTreesAndInfos) {
  Served s;
  WriteText(s.root + "/a.txt", "12345");
  WriteText(s.root + "/sub/deep/b.bin", "xy");
  fs::create_directories(s.root + "/empty");
  fs::create_symlink(s.dir.path, s.root + "/out");
  ASSERT_TRUE(s.start());
  Peer p;
  ASSERT_TRUE(p.ready(s.server.address()));

  ASSERT_TRUE(SendList(p.c, ""));
  ASSERT_EQ(p.next(), FS_LIST_RESULT);
  Str folder, tag;
  Byte exists = 0;
  std::vector<FileServerEntry> entries;
  ASSERT_TRUE(ReadListResult(p.c, folder, exists, entries));
  EXPECT_EQ(exists, 1);
  ASSERT_EQ(entries.size(), 3u); // the link out is left out
  for (const FileServerEntry &e : entries) {
    if (U(e.name) == u"a.txt") {
      EXPECT_EQ(e.kind, 1);
      EXPECT_EQ(e.size, 5);
      EXPECT_EQ(CompareDateTime(e.modified, e.changed), 0);
      EXPECT_TRUE(e.modified.isValid());
    } else {
      EXPECT_EQ(e.kind, 0);
    }
  }
  // An empty folder and a missing one both give no entries; only the exists byte tells them apart.
  ASSERT_TRUE(SendList(p.c, "empty"));
  ASSERT_EQ(p.next(), FS_LIST_RESULT);
  ASSERT_TRUE(ReadListResult(p.c, folder, exists, entries));
  EXPECT_EQ(exists, 1);
  EXPECT_TRUE(entries.empty());
  ASSERT_TRUE(SendList(p.c, "missing"));
  ASSERT_EQ(p.next(), FS_LIST_RESULT);
  ASSERT_TRUE(ReadListResult(p.c, folder, exists, entries));
  EXPECT_EQ(exists, 0);
  EXPECT_EQ(U(folder), U(Str("missing")));

  ASSERT_TRUE(SendTree(p.c, "sub", "tg"));
  ASSERT_EQ(p.next(), FS_TREE_RESULT);
  ASSERT_TRUE(ReadTreeResult(p.c, folder, tag, exists, entries));
  EXPECT_EQ(U(tag), U(Str("tg")));
  // A tree holds the contents of the folder asked for, so the one entry is deep, with b.bin below
  // it.
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_EQ(entries[0].children.size(), 1u);
  EXPECT_EQ(U(entries[0].children[0].name), U(Str("b.bin")));

  // Unlike the tree, an info starts with the item itself: sub is the entry and deep its child. For
  // a missing item the reply still comes, with an empty list.
  ASSERT_TRUE(SendInfo(p.c, "sub", "i"));
  ASSERT_EQ(p.next(), FS_INFO_RESULT);
  ASSERT_TRUE(ReadInfoResult(p.c, folder, tag, entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(U(entries[0].name), U(Str("sub")));
  EXPECT_EQ(entries[0].children.size(), 1u);
  ASSERT_TRUE(SendInfo(p.c, "nothing", "i"));
  ASSERT_EQ(p.next(), FS_INFO_RESULT);
  ASSERT_TRUE(ReadInfoResult(p.c, folder, tag, entries));
  EXPECT_TRUE(entries.empty());
}

TEST(FileServer, FilesAreFetchedWrittenAndReplacedByTheRules) {
  Served s;
  std::string text(5000, 'a');
  WriteText(s.root + "/doc.txt", text);
  WriteText(s.root + "/pic.png", "not really a png");
  ASSERT_TRUE(s.start());
  Peer p;
  ASSERT_TRUE(p.ready(s.server.address()));

  std::string got;
  Bool compressed = false;
  EXPECT_EQ(p.get("doc.txt", got, &compressed), 1);
  EXPECT_TRUE(compressed);
  EXPECT_EQ(got, text);
  EXPECT_EQ(p.get("pic.png", got, &compressed), 1);
  EXPECT_FALSE(compressed); // already compressed kinds go as they are
  // A missing file is still answered, with hasData 0, whereas a refused path gets no reply and
  // makes get() return -1.
  EXPECT_EQ(p.get("missing.txt", got), 0);

  // A new file in new folders; a compressed one; a conditional one against a newer copy.
  ASSERT_TRUE(p.put("new/deeper/n.txt", "fresh", false, When(2020)));
  File plain("packed body", 11), packed;
  packed.writeMemory();
  ASSERT_TRUE(Compress(plain, packed, COMPRESS_LZMA, 1, false));
  // Compressing leaves the position behind the data, so it goes back to the start before sending.
  packed.pos(0);
  ASSERT_TRUE(SendFile(p.c, "z.txt", "", true, true, false, When(2021), &packed));
  // The stored copy is from 2020. An older one (2019) and one of the same time must both leave it
  // alone; only a strictly newer one, as the 2022 copy further down, replaces it.
  ASSERT_TRUE(p.put("new/deeper/n.txt", "older", true, When(2019)));
  ASSERT_TRUE(p.put("new/deeper/n.txt", "same age", true, When(2020)));
  EXPECT_EQ(p.exists("z.txt"), 1);
  EXPECT_EQ(ReadText(s.root + "/new/deeper/n.txt"), "fresh");
  // The body was sent packed, but the file on disk holds it unpacked.
  EXPECT_EQ(ReadText(s.root + "/z.txt"), "packed body");
  ASSERT_TRUE(p.put("new/deeper/n.txt", "newer", true, When(2022)));
  EXPECT_EQ(p.exists("z.txt"), 1);
  EXPECT_EQ(ReadText(s.root + "/new/deeper/n.txt"), "newer");
  // No temporary file is left beside it.
  Int items = 0;
  for (auto &e : fs::directory_iterator(s.root + "/new/deeper")) items += e.is_regular_file();
  EXPECT_EQ(items, 1);

  // Conditional removal keeps a newer copy; folders go only when empty, into the trash.
  ASSERT_TRUE(SendFile(p.c, "new/deeper/n.txt", "", false, false, true, When(2021), nullptr));
  ASSERT_TRUE(SendDelete(p.c, "new", true));
  EXPECT_EQ(p.exists("new/deeper/n.txt"), 1);
  // A null time sets no age limit, so the file goes. That empties the folder, which lets the next
  // request delete it.
  ASSERT_TRUE(SendDeleteOlder(p.c, "new/deeper/n.txt", nullptr, false));
  ASSERT_TRUE(SendDelete(p.c, "new/deeper", true));
  EXPECT_EQ(p.exists("new/deeper"), 0);
  EXPECT_TRUE(fs::exists(s.dir.path + "/xdg/Trash/files/n.txt"));

  // Folders made, moves touch what they moved.
  ASSERT_TRUE(SendMakeFolder(p.c, "m/k", nullptr));
  ASSERT_TRUE(SendMove(p.c, "doc.txt", "m/k/doc.txt"));
  EXPECT_EQ(p.exists("m/k/doc.txt"), 1);
  EXPECT_EQ(ReadText(s.root + "/m/k/doc.txt"), text);
  struct stat st;
  ASSERT_EQ(::stat((s.root + "/m/k/doc.txt").c_str(), &st), 0);
  EXPECT_LT(std::abs(Long(std::time(nullptr) - st.st_mtime)), 60);
}

TEST(FileServer, IndexVersionAndBatchRequestsAreAnswered) {
  Served s;
  ASSERT_TRUE(s.start());
  Peer p;
  ASSERT_TRUE(p.ready(s.server.address()));
  // The root is empty, so these three requests ask for things that are not there. Each must still
  // get its reply, marked as holding nothing, rather than silence.
  ASSERT_TRUE(SendIndex(p.c, "f"));
  ASSERT_EQ(p.next(), FS_INDEX_RESULT);
  Str folder;
  // Starts at 9, so that the 0 expected below can only have come from the reply.
  Byte ok = 9;
  DateTime t;
  std::vector<Byte> pak;
  ReadIndexResult(p.c, folder, ok, t, pak);
  EXPECT_EQ(U(folder), U(Str("f")));
  EXPECT_EQ(ok, 0);
  ASSERT_TRUE(SendGetVersion(p.c, "a.txt", "tag", When(2000)));
  ASSERT_EQ(p.next(), FS_FILE);
  FileServerFileHeader h;
  ReadFileHeader(p.c, h);
  EXPECT_EQ(U(h.tag), U(Str("tag")));
  EXPECT_EQ(h.hasData, 0);
  ASSERT_TRUE(SendGetFiles(p.c, "f", {"a"}));
  ASSERT_EQ(p.next(), FS_FILES);
  std::vector<FileServerFile> files;
  ReadFiles(p.c, folder, ok, files);
  EXPECT_EQ(ok, 0);
}

// The stored versions of a file and of each file of a folder: what the server wrote for clients,
// oldest first, with the file's time; nothing planted beside them counts, no link in the versions
// folder is followed, and the versions folder itself is no request's path.
TEST(FileServer, StoredVersionsAreListedForAFileAndForEachFileOfAFolder) {
  Served s;
  ASSERT_TRUE(s.start());
  Peer p;
  ASSERT_TRUE(p.ready(s.server.address()));
  ASSERT_TRUE(p.put("W/Area/1, 1", "one", false, When(2001)));
  ASSERT_TRUE(p.put("W/Area/2, 2", "two", false, When(2002)));
  ASSERT_EQ(p.exists("W/Area/2, 2"), 1); // both written
  // Every file has a folder of its own under .versions, at the same path as the file, and each
  // version in it is named by the time it was stored, in whole seconds.
  std::string versions = s.root + "/.versions/W/Area/1, 1";
  std::vector<std::string> written;
  for (auto &e : fs::directory_iterator(versions)) written.push_back(e.path().filename().string());
  ASSERT_EQ(written.size(), 1u);
  // An older version beside it, and what is no version: another name, a link, a folder.
  WriteText(versions + "/1500000000", "older");
  // The name says when the version was stored, the modification time how old its content is. They
  // differ here, so a record that swapped the two would show 2014 where 2017 is expected.
  struct timespec times[2] = {{1400000000, 0}, {1400000000, 0}};
  utimensat(AT_FDCWD, (versions + "/1500000000").c_str(), times, 0);
  WriteText(versions + "/1.@new", "half");
  fs::create_symlink("/etc/passwd", versions + "/1400000000");
  fs::create_directories(versions + "/1300000000");
  std::string outside = s.dir.path + "/outside";
  // The name would do for a version, so the empty list for W/Link below can only come from not
  // following the link.
  WriteText(outside + "/1500000000", "not the server's");
  fs::create_symlink(outside, s.root + "/.versions/W/Link");

  // Gives 1 when a list came, 0 when the request was passed over and the query's reply came first,
  // and a negative number when sending or reading failed. An empty list is also 1, so callers look
  // at files as well.
  auto list = [&](const char *path, std::vector<FileServerVersions> &files) {
    files.clear();
    // The existence answer after it shows that nothing else came first.
    if (!SendListVersions(p.c, path) || !SendExists(p.c, FS_EXISTS, "")) return -1;
    Int code = p.next();
    if (code == FS_EXISTS_RESULT) return 0;
    if (code != FS_VERSION_LIST || !ReadVersionList(p.c, files)) return -2;
    return p.next() == FS_EXISTS_RESULT ? 1 : -3;
  };
  std::vector<FileServerVersions> files;
  ASSERT_EQ(list("W/Area/", files), 1);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(U(files[0].path), U(Str("W/Area/1, 1")));
  EXPECT_EQ(U(files[1].path), U(Str("W/Area/2, 2")));
  // The planted 1500000000 comes first, then the version the server has just stored. The
  // half-written name, the link and the folder do not count.
  ASSERT_EQ(files[0].records.size(), 2u);
  DateTime first, second;
  first.fromMemoryForm(files[0].records[0].first);
  second.fromMemoryForm(files[0].records[0].second);
  EXPECT_EQ(first.year, 2017) << "1500000000: July 2017";
  EXPECT_EQ(second.year, 2014) << "1400000000: May 2014";
  second.fromMemoryForm(files[0].records[1].second);
  // The server gave the stored version the file time sent by the client, 2001, not the time of
  // writing.
  EXPECT_EQ(CompareDateTime(second, When(2001)), 0);
  first.fromMemoryForm(files[0].records[1].first);
  time_t stored = std::atol(written[0].c_str());
  time_t got = 0;
  // Turns the record's time back into seconds, which must equal the name on disk exactly, since
  // clients use this time to ask for the version.
  ASSERT_TRUE(SecondsOf(first, got));
  EXPECT_EQ(got, stored);
  ASSERT_EQ(files[1].records.size(), 1u);

  // One file: its own versions under the name asked for; one of them fetched by its time.
  ASSERT_EQ(list("W/Area/1, 1", files), 1);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(U(files[0].path), U(Str("W/Area/1, 1")));
  EXPECT_EQ(files[0].records.size(), 2u);
  first.fromMemoryForm(files[0].records[0].first);
  ASSERT_TRUE(SendGetVersion(p.c, "W/Area/1, 1", "v", first));
  ASSERT_EQ(p.next(), FS_FILE);
  FileServerFileHeader h;
  ReadFileHeader(p.c, h);
  ASSERT_EQ(h.hasData, 1);
  // Behind the header only the body is left: the 5 bytes of "older". The other version, "one",
  // would leave 3.
  EXPECT_EQ(p.c.left(), 5);

  ASSERT_EQ(list("W/Link", files), 1);
  EXPECT_TRUE(files.empty()) << "a link in the versions folder is not followed";
  ASSERT_EQ(list("W/None", files), 1);
  EXPECT_TRUE(files.empty());
  // 0 differs from the empty list of W/None: that path is allowed and merely has no versions,
  // while these three get no answer at all.
  EXPECT_EQ(list(".versions/W/Area", files), 0) << "no request reaches the versions folder";
  EXPECT_EQ(list("../Data/W/Area", files), 0);
  EXPECT_EQ(list("/W/Area", files), 0);
}

// --- two writers of one file ---

TEST(FileServer, ConcurrentWritersNeverShowAMixedFile) {
  Served s;
  // The two contents differ in letter and length, so a cut-off, overlong or mixed file equals
  // neither.
  const std::string a(40000, 'A'), b(30000, 'B');
  WriteText(s.root + "/shared.dat", a);
  ASSERT_TRUE(s.start());
  Peer pa, pb;
  ASSERT_TRUE(pa.ready(s.server.address()));
  ASSERT_TRUE(pb.ready(s.server.address()));
  std::atomic<bool> done{false};
  std::atomic<int> bad{0}, reads{0};
  std::thread reader([&] {
    while (!done) {
      // Reads from the disk, not through the server, so it would catch a file in the middle of
      // being replaced. A moment without the file counts as bad too, because ReadText then gives
      // an empty string.
      std::string t = ReadText(s.root + "/shared.dat");
      if (t != a && t != b) bad++;
      reads++;
    }
  });
  auto writer = [&](Peer &p, const std::string &content) {
    for (Int i = 0; i < 100; i++) p.put("shared.dat", content);
    p.exists("shared.dat"); // everything before it was carried out
  };
  std::thread wa([&] { writer(pa, a); }), wb([&] { writer(pb, b); });
  wa.join();
  wb.join();
  // Set only after both writers are joined, so that the reader watches for as long as anything is
  // written.
  done = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(reads.load(), 0);
  std::string last = ReadText(s.root + "/shared.dat");
  EXPECT_TRUE(last == a || last == b);
  Int items = 0;
  // No temporary file left beside it (the stored versions are the server's own folder).
  for (auto &e : fs::directory_iterator(s.root)) items += e.path().filename() != FILE_SERVER_VERSIONS;
  EXPECT_EQ(items, 1);
}

// --- many clients at once ---

Int CountEntries(const char *folder) {
  Int n = 0;
  for (auto &e : fs::directory_iterator(folder)) n += 1 + 0 * Int(e.is_symlink());
  return n;
}

// FNV-1a, 64 bits: the fingerprint a client keeps of what it last wrote to each of its files.
ULong Fingerprint(const std::string &data) {
  ULong h = 1469598103934665603ull;
  // Unsigned, because a negative char would be sign-extended and change the upper bits of h as
  // well.
  for (unsigned char c : data) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Each client writes, fetches and lists files of its own for 30 s; every fetch gives back what it
// wrote, and at the end every file on the server holds the last version its client wrote (by
// fingerprint). The server leaves no thread or descriptor behind.
TEST(FileServer, FiftyClientsWorkAtOnceWithoutLossOrLeaks) {
  const Int clients = 50, files = 5;
  const UInt seconds = 30;
  // Both counts are taken before a server or client exists. Listing the descriptors opens one
  // itself, but that happens in both counts and cancels out.
  Int threadsBefore = CountEntries("/proc/self/task"), fdsBefore = CountEntries("/proc/self/fd");
  {
    // The inner block ends the server's life before the counts are taken again: its thread is
    // joined and del() has run by then.
    Served s;
    ASSERT_TRUE(s.start());
    std::atomic<int> failures{0}, rounds{0};
    // Sized in full beforehand, and each thread writes only its own row, so no lock is needed. 0
    // marks a file not yet written.
    std::vector<std::vector<ULong>> last(clients, std::vector<ULong>(files, 0));
    std::vector<std::thread> threads;
    // i is captured by value because the loop changes it while the threads run. A client that
    // fails adds one failure and ends, and the others carry on.
    for (Int i = 0; i < clients; i++)
      threads.emplace_back([&, i] {
        Peer p;
        if (!p.ready(s.server.address())) {
          failures++;
          return;
        }
        UInt start = OS::TimerMs();
        for (Int k = 0; OS::TimerMs() - start < seconds * 1000; k++) {
          std::string name = "c" + std::to_string(i) + "/f" + std::to_string(k % files) + ".bin";
          // Length and letter vary with client and round: client 3 in round 10 writes 100 + (2931
          // + 1310) % 20000 = 4341 bytes of 'd' to c3/f0.bin. The name and round added at the end
          // tell apart contents that would otherwise look alike.
          std::string content(size_t(100 + (i * 977 + k * 131) % 20000), char('a' + i % 26));
          content += name + std::to_string(k);
          std::string got;
          // put() has no reply, but requests of one connection are handled in order, so the fetch
          // right after it must already return the new content.
          if (!p.put(name.c_str(), content) || p.get(name.c_str(), got) != 1 || Fingerprint(got) != Fingerprint(content)) {
            failures++;
            return;
          }
          last[size_t(i)][size_t(k % files)] = Fingerprint(content);
          if (!SendList(p.c, ("c" + std::to_string(i)).c_str()) || p.next() != FS_LIST_RESULT) {
            failures++;
            return;
          }
          Str folder;
          Byte exists = 0;
          std::vector<FileServerEntry> entries;
          ReadListResult(p.c, folder, exists, entries);
          // Each of the first rounds adds a file and later ones overwrite: 3 entries are due in
          // round k = 2, and 5 from k = 4 on.
          if (Int(entries.size()) != (k < files ? k + 1 : files)) {
            failures++;
            return;
          }
          rounds++;
        }
      });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(rounds.load(), clients * files);
    Int checked = 0;
    for (Int i = 0; i < clients; i++)
      for (Int f = 0; f < files; f++) {
        // A file its client never reached is passed over here, but it leaves checked short of the
        // 250 expected below.
        if (!last[size_t(i)][size_t(f)]) continue;
        std::string path = s.root + "/c" + std::to_string(i) + "/f" + std::to_string(f) + ".bin";
        EXPECT_EQ(Fingerprint(ReadText(path)), last[size_t(i)][size_t(f)]) << path;
        checked++;
      }
    EXPECT_EQ(checked, clients * files);
  }
  EXPECT_EQ(CountEntries("/proc/self/task"), threadsBefore);
  EXPECT_EQ(CountEntries("/proc/self/fd"), fdsBefore);
}

} // namespace
} // namespace Edit
} // namespace KV
