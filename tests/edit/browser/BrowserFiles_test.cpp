// The Data Browser's file model: a local folder merged with its index, the colours of the
// comparison (inside a world folder too), the filter table, the world path tests, icons and
// tooltips by type.
#include "edit/browser/BrowserFiles.h"
#include "edit/server/FileServerMessages.h"
#include "misc/System.h"
#include "misc/Text.h"

#include "edit/browser/BrowserTestUtil.h"

namespace KV {
namespace {

using namespace Edit;
using namespace KV::Test;

// Lists folders, indexes and server entries into a DataBrowserFile list, or fills one by hand,
// then runs the comparison, filter and description functions on it and checks names, flags,
// colours and texts. Checks on listings address rows by position and rely on the listing functions
// sorting by name. Lists filled through Add keep the order of the calls, so the comparison test
// makes its calls in name order. The fixture supplies a temporary folder, but a test that needs
// files below the data path must first create that folder itself.
std::vector<std::string> Names(const Memb<DataBrowserFile> &l) {
  std::vector<std::string> r;
  for (Int i = 0; i < l.count; i++) r.push_back(Narrow(l[i].name));
  return r;
}

// Members are built in this order and destroyed in reverse: data reads dir in its initialiser, and
// the image store keeps its dummy mode until the temporary folder is gone.
struct BrowserFilesTest : ::testing::Test {
  DummyImages images;
  TempDir dir{"kv_browser"};
  std::string data = dir / "Data";
};

TEST_F(BrowserFilesTest, AnIndexedFileDeletedOnDiskShowsFadedOneSecondLater) {
  // Creates Data on the way to Textures; the two files written next need it to exist.
  ASSERT_TRUE(FolderCreate(S(data + "/Textures")));
  WriteFile(data + "/a.mesh", "abc", T(2020, 5, 1, 10, 0, 0));
  WriteFile(data + "/.hidden", "h", T(2020, 5, 1, 10, 0, 0));
  Pak index;
  // The index lies beside Data, not in it, so it stays out of the first listing and appears when
  // the parent folder is listed at the end.
  ASSERT_TRUE(MakeIndex(index, dir / "Data.index.pak",
                        {{"a.mesh", T(2020, 5, 1, 10, 0, 0), 3},
                         {"gone.mtrl", T(2020, 4, 2, 23, 59, 59), 7},
                         {"Old/x.gfx", T(2020, 4, 2, 1, 0, 0), 1},
                         {"Textures/t.gfx", T(2020, 4, 2, 1, 0, 0), 1}}));
  Memb<DataBrowserFile> list(32);
  ListLocalFolder(S(data), S(data + "/"), &index, list);
  // Files and folders are mixed in one order by name that ignores case: by character code "Old"
  // would come before "a.mesh". ".hidden" is listed too, and "Old/x.gfx" adds its top folder, not
  // the file.
  ASSERT_EQ(Names(list), (std::vector<std::string>{".hidden", "a.mesh", "gone.mtrl", "Old", "Textures"}));
  // These references point into list and must not be used after the next ListLocalFolder call,
  // which fills the same list again.
  const DataBrowserFile &hidden = list[0], &mesh = list[1], &gone = list[2], &old = list[3], &textures = list[4];
  EXPECT_TRUE(mesh.exists);
  EXPECT_EQ(mesh.color, Color(0, 0, 0, 255));
  EXPECT_EQ(mesh.size, 3);
  EXPECT_EQ(hidden.color, Color(0, 0, 0, 128)) << "hidden or read-only";
  EXPECT_FALSE(gone.exists);
  EXPECT_EQ(gone.color, Color(0, 0, 0, 80));
  EXPECT_EQ(gone.type, BROWSER_FILE);
  EXPECT_EQ(gone.size, 7);
  // The added second carries through the calendar: 2 April 23:59:59 becomes 3 April 00:00:00.
  EXPECT_EQ(CompareDateTime(gone.modifiedUtc, T(2020, 4, 3, 0, 0, 0)), 0) << "the indexed time plus one second";
  // No entry of its own describes "Old" to the index; the folder comes from the path "Old/x.gfx".
  EXPECT_EQ(old.type, BROWSER_FOLDER);
  EXPECT_FALSE(old.exists);
  EXPECT_TRUE(textures.exists) << "on disk and in the index: listed once";
  EXPECT_EQ(Narrow(textures.folder), data);

  // Inside a sub-folder the index's children of that folder are merged.
  ListLocalFolder(S(data + "/Textures"), S(data + "/"), &index, list);
  ASSERT_EQ(Names(list), std::vector<std::string>{"t.gfx"});
  EXPECT_FALSE(list[0].exists);
  // Outside the data folder the index is not consulted.
  ListLocalFolder(S(dir.path), S(data + "/"), &index, list);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Data", "Data.index.pak"}));
}

TEST_F(BrowserFilesTest, AMissingFolderListsOnlyItsIndexEntries) {
  Memb<DataBrowserFile> list(32);
  // The data folder is not created in this test and there is no index, so neither source has a row
  // to give.
  ListLocalFolder(S(data + "/Nowhere"), S(data + "/"), nullptr, list);
  EXPECT_EQ(list.count, 0);
}

TEST_F(BrowserFilesTest, AnEmptyFolderListsTheDrives) {
  Memb<DataBrowserFile> list(32);
  ListLocalFolder(Str(), Str(), nullptr, list);
  // How many drives there are depends on the machine, so the test asks for at least one and checks
  // what every row has in common.
  ASSERT_GE(list.count, 1);
  for (Int i = 0; i < list.count; i++) {
    EXPECT_EQ(list[i].type, BROWSER_DRIVE);
    EXPECT_TRUE(TextContains(list[i].desc.text(), u"\nDrive\n")) << Narrow(list[i].desc);
    EXPECT_EQ(Name(list[i].icon), "gui/drive.gfx");
  }
}

// Appends an entry that counts as present, 10 bytes long, with an empty folder. describe() comes
// last because icon, extension and tooltip follow from the fields set before it; a caller that
// changes size or isVersion afterwards has to call it again.
DataBrowserFile &Add(Memb<DataBrowserFile> &l, const char *name, DateTime t, Int type = BROWSER_FILE) {
  DataBrowserFile &f = l.New();
  f.name = name;
  f.type = type;
  f.exists = true;
  f.size = 10;
  f.setModifiedUtc(t);
  f.describe();
  return f;
}

TEST_F(BrowserFilesTest, ComparisonColoursNewerOlderAndWorldDifferences) {
  Memb<DataBrowserFile> local(32), remote(32);
  // Sorted by name, as listings leave them.
  Add(local, "a.mesh", T(2021, 1, 1, 0, 0, 2));
  Add(local, "b.mtrl", T(2021, 1, 1, 0, 0, 0));
  Add(local, "c.gfx", T(2021, 1, 1, 0, 0, 0));
  Add(local, "only_here.obj", T(2021, 1, 1, 0, 0, 0));
  Add(remote, "a.mesh", T(2021, 1, 1, 0, 0, 1));
  Add(remote, "b.mtrl", T(2021, 1, 1, 0, 0, 5));
  Add(remote, "c.gfx", T(2021, 1, 1, 0, 0, 0));
  Add(remote, "only_there.obj", T(2021, 1, 1, 0, 0, 0));
  // Each side is coloured from its own view: a.mesh is at second 2 here and second 1 there, so the
  // local row turns green and the remote row red. A row without a counterpart is green on
  // whichever side has it.
  CompareFileLists(local, remote, S(data), true);
  EXPECT_EQ(local[0].color, Color(0, 160, 0, 255)) << "local newer";
  EXPECT_EQ(remote[0].color, Color(255, 0, 0, 255));
  EXPECT_EQ(local[1].color, Color(255, 0, 0, 255)) << "server newer";
  EXPECT_EQ(remote[1].color, Color(0, 160, 0, 255));
  EXPECT_EQ(local[2].color, Color(0, 0, 0, 255)) << "same time";
  EXPECT_EQ(remote[2].color, Color(0, 0, 0, 255));
  EXPECT_EQ(local[3].color, Color(0, 160, 0, 255)) << "missing on the server";
  EXPECT_EQ(remote[3].color, Color(0, 160, 0, 255)) << "missing locally";

  // Off: every flag cleared, colours back to black.
  CompareFileLists(local, remote, S(data), false);
  for (Int i = 0; i < 4; i++) EXPECT_EQ(local[i].color, Color(0, 0, 0, 255)) << i;

  // Inside Forest.world two dates that differ colour both yellow, whichever is newer; a "pak"
  // there is compared by date like any other file.
  Memb<DataBrowserFile> wl(32), wr(32);
  Add(wl, "Area.pak", T(2021, 1, 1, 0, 0, 9));
  Add(wl, "x", T(2021, 1, 1, 0, 0, 0));
  Add(wl, "y", T(2021, 1, 1, 0, 0, 9));
  Add(wr, "Area.pak", T(2021, 1, 1, 0, 0, 0));
  Add(wr, "x", T(2021, 1, 1, 0, 0, 9));
  Add(wr, "y", T(2021, 1, 1, 0, 0, 0));
  CompareFileLists(wl, wr, S(data + "/Forest.world"), true);
  // The two rows differ in opposite directions, x being newer on the server and y newer here, yet
  // all four cells must be yellow.
  for (Int i : {1, 2}) {
    EXPECT_EQ(wl[i].color, Color(220, 220, 0, 255)) << i;
    EXPECT_EQ(wr[i].color, Color(220, 220, 0, 255)) << i;
  }
  EXPECT_EQ(wl[0].color, Color(0, 160, 0, 255));
  EXPECT_EQ(wr[0].color, Color(255, 0, 0, 255));
}

TEST_F(BrowserFilesTest, FilterTable) {
  Memb<DataBrowserFile> l(32);
  DateTime t = T(2021, 1, 1, 0, 0, 0);
  for (const char *n : {"rock.png", "rock.gfx", "rock.mtrl", "rock.mesh", "rock.obj", "man.skel", "walk.anim",
                        "rock.phys", "Forest.world", "WoodenDoor.mesh", "notes.txt"})
    Add(l, n, t);
  Add(l, "Folder", t, BROWSER_FOLDER);
  // A tab of -1 means that no type filter is chosen. shown lists the expected names in list order,
  // since the loop below collects them that way.
  struct Case {
    Int tab;
    const char *text;
    Bool allFiles;
    std::vector<std::string> shown;
  };
  // With allFiles off, "Folder" stays visible under every tab and text, even "rock", which it does
  // not contain; with allFiles on it is hidden. Words of the text match in any order, ignoring
  // case, and each must occur: "door wood" finds WoodenDoor.mesh.
  const Case cases[] = {
      {-1, "", false, {"rock.png", "rock.gfx", "rock.mtrl", "rock.mesh", "rock.obj", "man.skel", "walk.anim",
                       "rock.phys", "Forest.world", "WoodenDoor.mesh", "notes.txt", "Folder"}},
      {FILTER_IMAGES, "", false, {"rock.png", "rock.gfx", "Folder"}},
      {FILTER_MATERIALS, "", false, {"rock.mtrl", "Folder"}},
      {FILTER_MESHES, "", false, {"rock.mesh", "WoodenDoor.mesh", "Folder"}},
      {FILTER_OBJECTS, "", false, {"rock.obj", "Folder"}},
      {FILTER_SKELETONS, "", false, {"man.skel", "Folder"}},
      {FILTER_ANIMATIONS, "", false, {"walk.anim", "Folder"}},
      {FILTER_PHYS_BODIES, "", false, {"rock.phys", "Folder"}},
      {FILTER_WORLDS, "", false, {"Forest.world", "Folder"}},
      {FILTER_OBJECTS, "", true, {"rock.obj"}},
      {-1, "door wood", false, {"WoodenDoor.mesh", "Folder"}},
      {-1, "DOOR", true, {"WoodenDoor.mesh"}},
      {FILTER_MESHES, "rock", false, {"rock.mesh", "Folder"}},
  };
  // One vector serves all the cases, so FilterFileList has to set the flag of every row anew; a
  // flag left from the previous case would show up as a wrong name.
  std::vector<Byte> visible;
  for (const Case &c : cases) {
    FilterFileList(l, c.tab, S(c.text), c.allFiles, Str(), visible);
    std::vector<std::string> shown;
    for (Int i = 0; i < l.count; i++)
      if (visible[size_t(i)]) shown.push_back(Narrow(l[i].name));
    EXPECT_EQ(shown, c.shown) << c.tab << " \"" << c.text << "\" " << c.allFiles;
  }
}

TEST_F(BrowserFilesTest, AllFilesMatchTheirFolderBelowTheDataFolder) {
  Memb<DataBrowserFile> l(32);
  DataBrowserFile &f = Add(l, "bark.gfx", T(2021, 1, 1, 0, 0, 0));
  f.folder = S(data + "/Trees/Oak");
  std::vector<Byte> visible;
  // "bark.gfx" does not contain "oak", so the match can come only from the folder part
  // "Trees/Oak".
  FilterFileList(l, -1, u"oak", true, S(data + "/"), visible);
  EXPECT_EQ(visible[0], 1);
  FilterFileList(l, -1, u"oak", false, S(data + "/"), visible);
  EXPECT_EQ(visible[0], 0) << "the local list matches names only";
  // "Data" occurs in the full folder path, but what remains below the given root is "Trees/Oak",
  // which does not match.
  FilterFileList(l, -1, u"data", true, S(data + "/"), visible);
  EXPECT_EQ(visible[0], 0) << "the data folder's own path does not count";
}

TEST(BrowserPaths, WorldInnerAndTemporaryWorldFolders) {
  struct Case {
    const char *path;
    Bool inner, temp;
  };
  // Inner means below a folder ending in ".world", with either kind of slash; the world folder
  // itself and a ".pak" directly in it, in any letter case, do not count. A temporary folder must
  // also be inside a world and have the space after "Temp", so "Temp1" is inner but not temporary.
  const Case cases[] = {
      {"/d/Forest.world/Area/1", true, false},    {"D:\\Forest.world\\x.mesh", true, false},
      {"/d/Forest.world/Area.pak", false, false}, {"/d/Forest.world/x.PAK", false, false},
      {"/d/Forest.world", false, false},          {"/d/Forest.worlds/x", false, false},
      {"/d/Forest.world/Temp 1", true, true},     {"/d/Forest.world/temp 2/", true, true},
      {"/d/Forest/Temp 1", false, false},         {"/d/Forest.world/Temp1", true, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(IsWorldInnerPath(S(c.path)), c.inner) << c.path;
    EXPECT_EQ(IsTempWorldFolder(S(c.path)), c.temp) << c.path;
  }
}

TEST_F(BrowserFilesTest, IconsAndTooltipsByType) {
  Memb<DataBrowserFile> l(32);
  DataBrowserFile &file = Add(l, "Rock.MESH", T(2021, 1, 1, 0, 0, 0));
  file.size = 1234567;
  // Add described the entry with 10 bytes, so the tooltip has to be made again for the new size.
  file.describe();
  DataBrowserFile &folder = Add(l, "Trees", T(2021, 1, 1, 0, 0, 0), BROWSER_FOLDER);
  DataBrowserFile &drive = Add(l, "/", T(2021, 1, 1, 0, 0, 0), BROWSER_DRIVE);
  DataBrowserFile &version = Add(l, "v.mesh", T(2021, 1, 1, 0, 0, 0));
  version.isVersion = true;
  // A size of -1 leaves the size line empty, which gives the two line breaks in a row expected
  // below.
  version.size = -1;
  version.describe();
  EXPECT_EQ(Name(file.icon), "gui/file.gfx");
  EXPECT_EQ(Name(folder.icon), "gui/folder.gfx");
  EXPECT_EQ(Name(drive.icon), "gui/drive.gfx");
  EXPECT_EQ(Narrow(file.ext), "mesh");
  EXPECT_EQ(Narrow(file.desc), "\"Rock.MESH\"\n" + Narrow(LongToText(1234567, -1, 3)) +
                                   " bytes\nPress RMB to go folder up\nPress MMB to list all files from current level "
                                   "and sub-folders");
  // Sixteen characters reach just past the second line break: 7 for the quoted name, 1, 6 for
  // "Folder", 1, and the first letter of the next line.
  EXPECT_EQ(Narrow(folder.desc).substr(0, 16), "\"Trees\"\nFolder\nP");
  EXPECT_EQ(Narrow(version.desc), "\"v.mesh\"\n\nDouble-Click to restore this version") << "no size known";
}

TEST_F(BrowserFilesTest, RemoteEntriesTakeFlagsNotesAndSort) {
  // The entries are given out of order, z.mesh first, so the sorting shows; kind 0 becomes a
  // folder and kind 1 a file.
  std::vector<FileServerEntry> entries(3);
  entries[0].kind = 1;
  entries[0].name = u"z.mesh";
  entries[0].flags = FSE_ABSENT | FSE_MARK;
  entries[0].size = -5; // a size past 2 GiB, sign-extended
  entries[0].changed = T(2021, 2, 3, 4, 5, 6);
  entries[1].kind = 0;
  entries[1].name = u"Alpha";
  entries[2].kind = 1;
  entries[2].name = u"b.gfx";
  entries[2].note[0] = u'n';
  Memb<DataBrowserFile> l(32);
  ListRemoteEntries(u"Trees", entries, l);
  ASSERT_EQ(Names(l), (std::vector<std::string>{"Alpha", "b.gfx", "z.mesh"}));
  EXPECT_EQ(l[0].type, BROWSER_FOLDER);
  EXPECT_EQ(Narrow(l[1].note), "n");
  EXPECT_FALSE(l[2].exists);
  EXPECT_TRUE(l[2].secondMark);
  EXPECT_EQ(l[2].size, -5);
  EXPECT_EQ(CompareDateTime(l[2].modifiedUtc, T(2021, 2, 3, 4, 5, 6)), 0);
  EXPECT_EQ(Narrow(l[2].folder), "Trees");
}

} // namespace
} // namespace KV
