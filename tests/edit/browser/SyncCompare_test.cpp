// The synchronisation comparison: the two rules as tables of cases over hand-made nodes, the
// tree filled from a real folder, its index and a server tree, and the index comparison.
#include "edit/browser/SyncCompare.h"
#include "misc/Text.h"

#include "edit/browser/BrowserTestUtil.h"

namespace KV {
namespace {

using namespace Edit;
using namespace KV::Test;

// The digit is the number of seconds after noon. T1 is what the index gives for a deleted file
// last synchronised at T0, and T5 is later than both.
const DateTime T0 = T(2021, 6, 1, 12, 0, 0), T1 = T(2021, 6, 1, 12, 0, 1), T5 = T(2021, 6, 1, 12, 0, 5);

// Which side holds the item, and how.
struct Side {
  // Known and onDisk are separate so that a deletion can be told from an item never seen: known
  // but not on disk means deleted, while not known means the side has no record of it. A size of
  // -1 means unknown.
  Bool known = false, onDisk = false, file = true;
  DateTime time;
  Long size = -1;
};
Side File_(DateTime t, Long size = -1) { return {true, true, true, t, size}; }
Side Folder_(DateTime t) { return {true, true, false, t, -1}; }
Side Deleted(DateTime t) { return {true, false, true, t, -1}; } // known from the index only
Side None() { return {}; }

// Copies both sides into one node without children; tests that need a subtree add the children
// afterwards.
SyncNode Node(const char *name, Side l, Side r) {
  SyncNode n;
  n.name = name;
  n.hasLocal = l.known;
  n.localOnDisk = l.onDisk;
  n.localIsFile = l.file;
  n.localTime = l.time;
  n.localSize = l.size;
  n.hasRemote = r.known;
  n.remoteOnDisk = r.onDisk;
  n.remoteIsFile = r.file;
  n.remoteTime = r.time;
  n.remoteSize = r.size;
  return n;
}

// The plan as one line a list: "upload L\x R\x 1", "download ...", etc.
std::vector<std::string> Lines(const SyncPlan &p) {
  // Lines are grouped by list in this fixed order, not in the order in which the plan was filled,
  // so expected plans with several lines must follow the same grouping.
  std::vector<std::string> r;
  for (auto &s : p.remoteDeletes) r.push_back("remoteDelete " + Narrow(s));
  for (auto &s : p.localDeletes) r.push_back("localDelete " + Narrow(s));
  // The suffix keeps a conditional upload apart from an unconditional one. The folder rule cases
  // expect it and the item rule cases expect it to be missing.
  for (auto &u : p.uploads)
    r.push_back("upload " + Narrow(u.local) + " " + Narrow(u.remote) + (u.onlyIfNewer ? " ifNewer" : ""));
  for (auto &d : p.downloads) r.push_back("download " + Narrow(d.local) + " " + Narrow(d.remote));
  for (auto &d : p.indexSyncs) r.push_back("indexSync " + Narrow(d.local) + " " + Narrow(d.remote));
  for (auto &t : p.remoteFolderCreates) r.push_back("remoteFolder " + Narrow(t.path) + " " + Narrow(t.time.asText(true)));
  for (auto &t : p.localFolderCreates) r.push_back("localFolder " + Narrow(t.path) + " " + Narrow(t.time.asText(true)));
  for (auto &t : p.remoteDeletesIfOlder) r.push_back("remoteDeleteIfOlder " + Narrow(t.path) + " " + Narrow(t.time.asText(true)));
  return r;
}

typedef std::vector<std::string> Plan;

// Both roots end with a slash because relative paths are joined straight onto them: "R/" gives
// "R/Trees", and an empty remote root gives plain "Trees".
SyncPlan Roots(const char *local = "/L/", const char *remote = "R/") {
  SyncPlan p;
  p.localRoot = local;
  p.remoteRoot = remote;
  return p;
}

// Each case plans one node into a fresh plan, with the folder naming where the node lies below
// both roots. Under this rule the newer side wins, and a recorded deletion takes part in the
// comparison with its own time.
TEST(SyncCompare, FolderRuleCases) {
  struct Case {
    const char *what;
    const char *folder; // below the roots
    SyncNode node;
    Plan plan;
  };
  const std::string t1 = Narrow(T1.asText(true)), t5 = Narrow(T5.asText(true));
  std::vector<Case> cases;
  cases.push_back({"local newer: uploaded, the server copy is not deleted first", "",
                   Node("a.mesh", File_(T5), File_(T0)), {"upload /L/a.mesh R/a.mesh ifNewer"}});
  cases.push_back({"server newer: downloaded over the local file once its data are in", "",
                   Node("a.mesh", File_(T0), File_(T5)), {"download /L/a.mesh R/a.mesh"}});
  cases.push_back({"equal times: nothing", "", Node("a.mesh", File_(T0), File_(T0)), {}});
  cases.push_back({"only local: uploaded", "", Node("a.mesh", File_(T0), None()), {"upload /L/a.mesh R/a.mesh ifNewer"}});
  cases.push_back({"only on the server: downloaded", "", Node("a.mesh", None(), File_(T0)), {"download /L/a.mesh R/a.mesh"}});
  // The index dates a deleted file one second after its synchronised time.
  cases.push_back({"deleted locally, server unchanged: deleted there if older", "",
                   Node("a.mesh", Deleted(T1), File_(T0)), {"remoteDeleteIfOlder R/a.mesh " + t1}});
  // The deletion is dated T1 and the server copy T5, so the server's change is the later event and
  // the file comes back. In the case before, the copy is from T0, older than T1, and is deleted.
  cases.push_back({"deleted locally, server changed since: downloaded again", "",
                   Node("a.mesh", Deleted(T1), File_(T5)), {"download /L/a.mesh R/a.mesh"}});
  cases.push_back({"server folder missing locally: created with its time", "", Node("Trees", None(), Folder_(T5)),
                   {"localFolder /L/Trees " + t5}});
  cases.push_back({"local folder missing on the server: created there", "", Node("Trees", Folder_(T5), None()),
                   {"remoteFolder R/Trees " + t5}});
  // A file cannot be written where a folder of the same name stands, so the plan needs the
  // deletion as well as the download.
  cases.push_back({"a local folder replaced by a newer server file: the folder goes first", "",
                   Node("x", Folder_(T0), File_(T5)), {"localDelete /L/x", "download /L/x R/x"}});
  cases.push_back({"a server folder replaced by a newer local file", "", Node("x", File_(T5), Folder_(T0)),
                   {"remoteDelete R/x", "upload /L/x R/x ifNewer"}});
  // This case and the next give the same line although the newer side differs: the plan only names
  // the pair, and the direction is not part of it.
  cases.push_back({"inside Forest.world, local newer: through the index", "Forest.world",
                   Node("Area", File_(T5), File_(T0)), {"indexSync /L/Forest.world/Area R/Forest.world/Area"}});
  cases.push_back({"inside Forest.world, server newer: through the index", "Forest.world",
                   Node("Area", File_(T0), File_(T5)), {"indexSync /L/Forest.world/Area R/Forest.world/Area"}});
  cases.push_back({"inside Forest.world, equal: nothing", "Forest.world", Node("Area", File_(T0), File_(T0)), {}});
  cases.push_back({"a pak inside Forest.world follows the normal rules", "Forest.world",
                   Node("Area.pak", File_(T5), File_(T0)), {"upload /L/Forest.world/Area.pak R/Forest.world/Area.pak ifNewer"}});
  // Anywhere else a folder known only locally would be created on the server, as in the Trees case
  // above; here both the name and the world folder around it matter.
  cases.push_back({"Temp 1 inside Forest.world is left alone", "Forest.world", Node("Temp 1", Folder_(T5), None()), {}});
  for (Case &c : cases) {
    SyncPlan p = Roots();
    PlanFolderSync(c.node, p, S(c.folder));
    EXPECT_EQ(Lines(p), c.plan) << c.what;
  }
}

// The child is known only locally and would normally be uploaded, so an empty plan shows that the
// walk stops at the temporary folder. Nothing below it is counted as kept either.
TEST(SyncCompare, TemporaryWorldFolderChildrenAreNotVisited) {
  SyncNode temp = Node("Temp 1", Folder_(T5), Folder_(T0));
  temp.children.add(Node("a", File_(T5), None()));
  SyncPlan p = Roots();
  SyncKept k = PlanFolderSync(temp, p, u"Forest.world");
  EXPECT_EQ(Lines(p), Plan{});
  EXPECT_EQ(k.keptLocal + k.keptRemote, 0);
}

// Needs a real folder, because planning a folder present on both sides is not free of side
// effects: it sets the local folder's time at once, before any transfer in the plan is carried
// out.
TEST(SyncCompare, FoldersPresentOnBothSidesKeepTheirChildrenPlans) {
  TempDir dir("kv_sync");
  ASSERT_TRUE(FolderCreate(S(dir / "Trees")));
  ASSERT_TRUE(FileSetTime(S(dir / "Trees"), T0));
  SyncNode trees = Node("Trees", Folder_(T0), Folder_(T5));
  trees.children.add(Node("old.mesh", File_(T0), File_(T5)));
  trees.children.add(Node("new.mesh", File_(T5), None()));
  SyncPlan p = Roots((dir.path + "/").c_str(), "");
  SyncKept k = PlanFolderSync(trees, p, Str());
  EXPECT_EQ(Lines(p), (Plan{"upload " + dir.path + "/Trees/new.mesh Trees/new.mesh ifNewer",
                            "download " + dir.path + "/Trees/old.mesh Trees/old.mesh"}));
  EXPECT_EQ(k.keptLocal, 1);
  EXPECT_EQ(k.keptRemote, 1);
  FileInfo info;
  // Reads the time back from the disk, where it was set to T0 above; the node's own fields would
  // not prove that the folder was changed.
  ASSERT_TRUE(info.get(S(dir / "Trees")));
  EXPECT_EQ(CompareDateTime(info.modifyTime, T5), 0) << "the local folder takes the server's time";
}

// Here the caller chooses the direction and the target is made to match the source, whichever is
// newer. Times only help to decide whether the two files differ, and known sizes count as well.
TEST(SyncCompare, ItemRuleCases) {
  struct Case {
    const char *what;
    Bool toServer;
    SyncNode node;
    Plan plan;
  };
  const std::string t5 = Narrow(T5.asText(true));
  std::vector<Case> cases;
  cases.push_back({"equal times, different sizes: sent", true, Node("a.gfx", File_(T0, 10), File_(T0, 12)),
                   {"upload /L/a.gfx R/a.gfx"}});
  cases.push_back({"equal times, different sizes: fetched", false, Node("a.gfx", File_(T0, 10), File_(T0, 12)),
                   {"download /L/a.gfx R/a.gfx"}});
  cases.push_back({"equal in every way: nothing", true, Node("a.gfx", File_(T0, 10), File_(T0, 10)), {}});
  // The server side has size -1, so 10 against -1 is not taken as a difference and the equal times
  // decide.
  cases.push_back({"an unknown size counts as equal", false, Node("a.gfx", File_(T0, 10), File_(T0)), {}});
  // The upload has no ifNewer: the local file is from T0 and the server's from T5, so a condition
  // on the time would stop the very transfer that was asked for.
  cases.push_back({"sent even when the server's copy is newer", true, Node("a.gfx", File_(T0), File_(T5)),
                   {"upload /L/a.gfx R/a.gfx"}});
  cases.push_back({"fetched even when the local copy is newer", false, Node("a.gfx", File_(T5), File_(T0)),
                   {"download /L/a.gfx R/a.gfx"}});
  // The missing side has no time of its own to date the deletion with, so the expected text holds
  // the word NOW, which the loop below puts in place of the real time.
  cases.push_back({"missing locally, toward the server: deleted there", true, Node("a.gfx", None(), File_(T0)),
                   {"remoteDeleteIfOlder R/a.gfx NOW"}});
  cases.push_back({"missing on the server, toward the disk: deleted locally", false, Node("a.gfx", File_(T0), None()),
                   {"localDelete /L/a.gfx"}});
  cases.push_back({"a folder toward the server", true, Node("Trees", Folder_(T5), None()), {"remoteFolder R/Trees " + t5}});
  cases.push_back({"a folder toward the disk", false, Node("Trees", None(), Folder_(T5)), {"localFolder /L/Trees " + t5}});
  // The folder times differ, T0 against T5, and still nothing is planned; for folders, being
  // present on both sides is enough.
  cases.push_back({"both folders present: nothing", true, Node("Trees", Folder_(T0), Folder_(T5)), {}});
  for (Case &c : cases) {
    SyncPlan p = Roots();
    DateTime before;
    // Taken before planning, so it is a lower bound for the time that the plan gives to a
    // deletion.
    before.setUtcNow();
    PlanItemSync(c.node, p, c.toServer, Str());
    Plan lines = Lines(p);
    // A deletion without a local time is dated now.
    for (std::string &l : lines)
      if (l.rfind("remoteDeleteIfOlder", 0) == 0) {
        ASSERT_GE(CompareDateTime(p.remoteDeletesIfOlder[0].time, before), 0) << c.what;
        // Keeps the line up to the end of " R/a.gfx", which is 8 characters long, and puts NOW
        // where the time was. A deletion case with another file name would need this changed too.
        l = l.substr(0, l.rfind(" R/a.gfx") + 8) + " NOW";
      }
    EXPECT_EQ(lines, c.plan) << c.what;
  }
}

// Three sources are merged into one tree: the disk says what exists locally, the server what
// exists there, and the index what was there at the last synchronisation. A file in the index but
// not on the disk is taken as deleted locally.
TEST(SyncCompare, TreeFromTheDiskTheIndexAndTheServer) {
  TempDir dir("kv_sync");
  std::string data = dir / "Data";
  ASSERT_TRUE(FolderCreate(S(data + "/Trees")));
  WriteFile(data + "/Trees/oak.mesh", "oak", T0);
  WriteFile(data + "/rock.mesh", "rock", T5);
  Pak index;
  // Gone.mesh and Trees/cut.mesh are listed here but never written to the disk, which makes them
  // the two local deletions.
  ASSERT_TRUE(MakeIndex(index, dir / "Data.index.pak",
                        {{"rock.mesh", T5, 4}, {"gone.mesh", T0, 2}, {"Trees/oak.mesh", T0, 3}, {"Trees/cut.mesh", T0, 1}}));
  std::vector<FileServerEntry> server(2);
  server[0].kind = 1;
  // Spelled unlike the index entry on purpose: both must end up in one node. The server step makes
  // that node first, so the plan below uses the server's spelling.
  server[0].name = u"GONE.mesh";
  server[0].changed = T0;
  server[0].size = 2;
  server[1].kind = 0;
  server[1].name = u"Trees";
  server[1].changed = T0;
  server[1].children.resize(1);
  server[1].children[0].kind = 1;
  server[1].children[0].name = u"cut.mesh";
  server[1].children[0].changed = T5;
  // An absent entry still makes the item known on the server side, but not present there.
  server[1].children[0].flags = FSE_ABSENT;
  Memc<SyncNode> nodes;
  BuildLocalSyncTree(S(data), nodes);
  MarkRemoteSyncTree(nodes, server);
  MarkIndexSyncTree(nodes, index, 0, index.topCount());
  // Rock.mesh, Trees and one node for gone.mesh; matching names by case would give four.
  ASSERT_EQ(nodes.count, 3);
  SyncNode *gone = nullptr, *trees = nullptr, *rock = nullptr;
  for (Int i = 0; i < nodes.count; i++) {
    std::string n = Narrow(nodes[i].name);
    if (EqualText(nodes[i].name.text(), u"gone.mesh")) gone = &nodes[i];
    if (n == "Trees") trees = &nodes[i];
    if (n == "rock.mesh") rock = &nodes[i];
  }
  ASSERT_TRUE(gone && trees && rock);
  EXPECT_TRUE(rock->hasLocal && rock->localOnDisk && rock->localIsFile && !rock->hasRemote);
  EXPECT_EQ(rock->localSize, 4);
  EXPECT_TRUE(gone->hasRemote && gone->remoteOnDisk && gone->remoteIsFile);
  EXPECT_TRUE(gone->hasLocal && !gone->localOnDisk) << "known from the index, names matched without case";
  // The index holds T0 for this file, and as it is missing from the disk it is dated one second
  // later, T1.
  EXPECT_EQ(CompareDateTime(gone->localTime, T1), 0);
  ASSERT_EQ(trees->children.count, 2);
  SyncNode &cut = EqualText(trees->children[0].name.text(), u"cut.mesh") ? trees->children[0] : trees->children[1];
  EXPECT_TRUE(cut.hasRemote && !cut.remoteOnDisk) << "the server's entry marked missing";
  EXPECT_TRUE(cut.hasLocal && !cut.localOnDisk);

  SyncPlan p = Roots((data + "/").c_str(), "");
  PlanFolderSyncAll(nodes, p);
  // Trees/oak.mesh is on the disk and in the index but not on the server: sent again.
  EXPECT_EQ(Lines(p), (Plan{"upload " + data + "/rock.mesh rock.mesh ifNewer",
                            "upload " + data + "/Trees/oak.mesh Trees/oak.mesh ifNewer",
                            "remoteDeleteIfOlder GONE.mesh " + Narrow(T1.asText(true))}));
}

// Each name is one case: "same" is equal and goes to neither list, "aOnly" and "bOnly" exist on
// one side, "aNewer" is T5 against T0, and "tie" has equal times with sizes 2 and 3.
TEST(SyncCompare, IndexesCompareBothWays) {
  TempDir dir("kv_sync");
  Pak a, b;
  ASSERT_TRUE(MakeIndex(a, dir / "a.pak", {{"same", T0, 1}, {"aOnly", T0, 1}, {"aNewer", T5, 2}, {"tie", T0, 2}}));
  ASSERT_TRUE(MakeIndex(b, dir / "b.pak", {{"same", T0, 1}, {"bOnly", T0, 1}, {"aNewer", T0, 1}, {"tie", T0, 3}}));
  Memc<Str> aNewer, bNewer;
  CompareIndexes(a, b, aNewer, bNewer);
  std::vector<std::string> an, bn;
  for (Int i = 0; i < aNewer.count; i++) an.push_back(Narrow(aNewer[i]));
  for (Int i = 0; i < bNewer.count; i++) bn.push_back(Narrow(bNewer[i]));
  // Sorted so that the test does not depend on the order in which the differences are reported.
  std::sort(an.begin(), an.end());
  std::sort(bn.begin(), bn.end());
  EXPECT_EQ(an, (std::vector<std::string>{"aNewer", "aOnly"}));
  EXPECT_EQ(bn, (std::vector<std::string>{"bOnly", "tie"})) << "a tie in time with different contents goes to b";
}

TEST(SyncCompare, IndexEntriesCollectedFromTheOldIndexAndTheDisk) {
  TempDir dir("kv_sync");
  std::string data = dir / "Data";
  ASSERT_TRUE(FolderCreate(S(data + "/Trees")));
  WriteFile(data + "/Trees/oak.mesh", "oak", T0);
  Pak index;
  ASSERT_TRUE(MakeIndex(index, dir / "i.pak", {{"Trees/oak.mesh", T0, 3}}));
  std::vector<IndexItem> items;
  // Both collectors append to the same list. The single index entry gives two items, the folder
  // Trees and the file in it, and the disk gives the same two again; nothing is merged, hence
  // four.
  CollectIndexEntries(index, 0, index.topCount(), items);
  CollectDiskEntries(S(data), S(data + "/"), items);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(Narrow(items[0].name), "Trees");
  EXPECT_TRUE(items[0].folder);
  // The folder item from the index carries flag 1 and the one from the disk flag 0, which tells
  // the two sources apart although the names are equal.
  EXPECT_EQ(items[0].flag, 1);
  EXPECT_EQ(Narrow(items[1].name), "Trees\\oak.mesh");
  EXPECT_EQ(Narrow(items[2].name), "Trees");
  EXPECT_EQ(items[2].flag, 0);
  // The second argument of the disk collector is the prefix cut from full paths, so its names are
  // relative and match those from the index, with a backslash between the parts.
  EXPECT_EQ(Narrow(items[3].name), "Trees\\oak.mesh");
  EXPECT_EQ(CompareDateTime(items[3].time, T0), 0);
}

} // namespace
} // namespace KV
