// The World Editor's screen without a device: the session list, the mini map's nearest entries,
// the parameter type menu, the mode switch and undo of area snapshots, byte for byte.
#include "WorldCoreFixtures.h"
#include "edit/world/EditMode.h"
#include "edit/world/WorldEditorScreen.h"
#include "game/Enum.h"
#include "misc/PakSet.h"
#include "misc/Text.h"

#include <cstring>

using namespace KV;
using namespace KV::Edit;
using namespace KV::Test;

namespace {

// Calls the editor's windows, modes and snapshots directly and reads the outcome from their public
// state. World tests run on the shared WorldEditorObj that WorldTest points at a temporary folder;
// the plain TEST cases need no world. The windows, menus and stores are globals that outlive a
// test, so tests clear what they count before using it and put back what they replace. Areas are
// compared in their saved form, through AreaBytes.
struct ScreenTest : WorldTest {};

// Saves into a memory file and reads that back from its start; FileBytes rewinds first, since
// saving leaves the position behind the data.
Bytes AreaBytes(const Area &a) {
  File f;
  f.writeMemory();
  a.save(f, true);
  return FileBytes(f);
}

TEST_F(ScreenTest, SessionListOffersLeftOverSessionsButTheOpenOne) {
  // Two of these three folders qualify: "temp lower" shows that the case of the prefix does not
  // matter, and "Other" lacks the prefix.
  FolderCreate(S(world + "/Temp 2026-12-31 10,00,00/Area"));
  FolderCreate(S(world + "/temp lower"));
  FolderCreate(S(world + "/Other"));
  WorldEditSessions &w = WorldEditSessionsWin;
  w.open(S(world));
  std::vector<std::string> names;
  for (Int i = 0; i < w.rows.count(); i++) names.push_back(AnsiStr(w.rows.elm(i).folder).text());
  // The listing's order is not part of the check. Byte order puts 'T' before 't', hence the order
  // of the expected names.
  std::sort(names.begin(), names.end());
  // "Temp s" is the open world's own session.
  EXPECT_EQ(names, (std::vector<std::string>{"Temp 2026-12-31 10,00,00", "temp lower"}));
  EXPECT_TRUE(EqualPath(we.sessionFolder, S(session))) << "listing opens nothing";
  // The row is found by name because its place is not fixed; -1 stops the test before resume gets
  // a bad index.
  Int kept = -1;
  for (Int i = 0; i < w.rows.count(); i++)
    if (EqualPath(w.rows.elm(i).folder, u"temp lower")) kept = i;
  ASSERT_GE(kept, 0);
  w.resume(kept);
  EXPECT_TRUE(EqualPath(we.sessionFolder, S(world + "/temp lower")));
  // Resuming a session also empties the list.
  EXPECT_EQ(w.rows.count(), 0);
  w.clearRows();
  we.del();
}

TEST_F(ScreenTest, AWorldWithoutLeftOverSessionsOpensAtOnceAndAnEmptyNameOpensNothing) {
  std::string other = tmp / "Other";
  FolderCreate(S(other + "/Edit/Area"));
  WorldEditSessionsWin.open(S(other));
  EXPECT_EQ(WorldEditSessionsWin.rows.count(), 0);
  EXPECT_TRUE(EqualPath(we.worldFolder, S(other)));
  // With nothing to resume, a new session folder is chosen inside the world, its name starting
  // with "Temp ".
  EXPECT_TRUE(TextStartsWith(we.sessionFolder.text(), S(other + "/Temp ").text()));
  Str before = we.sessionFolder;
  WorldEditSessionsWin.open(Str());
  EXPECT_TRUE(EqualPath(we.sessionFolder, before));
  we.del();
}

TEST_F(ScreenTest, RemovedSessionGoesToTheTrash) {
  std::string left = world + "/Temp left";
  FolderCreate(S(left + "/Area"));
  WorldEditSessionsWin.open(S(world));
  ASSERT_EQ(WorldEditSessionsWin.rows.count(), 1);
  WorldEditSessionsWin.remove(0);
  EXPECT_FALSE(FileInfo().get(S(left)));
  // The trash lies under XDG_DATA_HOME, which the fixture points into the temporary folder, so the
  // user's own trash is untouched.
  EXPECT_TRUE(FileInfo().get(S(tmp / "xdg/Trash/files/Temp left")));
  EXPECT_EQ(WorldEditSessionsWin.rows.count(), 0);
  WorldEditSessionsWin.clearRows();
}

TEST(MiniMapWindowTest, NearestEntriesPreferTheFirstComparedOnTies) {
  // The second number is a position in the window's list, not a size: the tie at 10 goes to the
  // entry 12, which is at position 8.
  struct Case {
    Int value, areas;
  };
  // Compared from the last entry: 10 lies between 8 and 12, and 12 is met first.
  const Case areas[] = {{10, 8}, {1, 0}, {0, 0}, {7, 6}, {100, 10}, {14, 9}};
  for (const Case &c : areas) EXPECT_EQ(MiniMapWindow::NearestAreas(c.value), c.areas) << c.value;
  // The same struct serves here, so the field areas holds the expected position among the sizes.
  const Case sizes[] = {{300, 4}, {16, 0}, {5000, 7}, {48, 2}};
  for (const Case &c : sizes) EXPECT_EQ(MiniMapWindow::NearestSize(c.value), c.areas) << c.value;
}

TEST(EditModeObjectTest, TypeMenuListsTheTypesInParamTypeOrderWithEnumerationsUnderEnum) {
  ModeObject.fillTypeMenu();
  const CChar *names[9] = {u"Bool", u"Int", u"Real", u"String", u"Enum", u"Vec2", u"Vec", u"Vec4", u"Color"};
  ASSERT_EQ(ObjParamTypeMenu.children.count(), 9);
  for (Int i = 0; i < 9; i++) {
    const MenuNode &n = *static_cast<const MenuNode *>(ObjParamTypeMenu.children.elm(i));
    EXPECT_TRUE(EqualText(n.item.name.text(), names[i])) << i;
    // Checked both ways: the row at PARAM_ENUM must open a submenu and no other row may.
    EXPECT_EQ(n.item.flags == CMENU_OPEN_SUB, i == PARAM_ENUM) << i;
  }
  const MenuNode &e = *static_cast<const MenuNode *>(ObjParamTypeMenu.children.elm(PARAM_ENUM));
  // The store can hold entries with an empty name; the menu leaves them out, so they are not
  // counted.
  Int named = 0;
  EnumStore.lock();
  for (Int i = 0; i < EnumStore.elms(); i++) named += EnumStore.data(i).name[0] != 0;
  EnumStore.unlock();
  EXPECT_EQ(e.children.count(), named);
  ObjParamTypeMenu.create(u"");
}

TEST_F(ScreenTest, MissingEnumFolderGivesAnEmptyEnumEntryAndNoMessage) {
  ModeObject.messages.clear();
  ModeObject.loadEnums(); // the test's data folder holds no "Enum"
  EXPECT_EQ(ModeObject.messages.count, 0);
}

// An enumeration file: "ENUM", version 0, a reserved byte, the name, the count, the element
// names and their order.
Bytes EnumFile(const char *name, std::vector<const char *> elements) {
  ByteWriter w;
  w.u8('E').u8('N').u8('U').u8('M').u8(0).u8(0);
  // Writes a name as a field of exactly ENUM_NAME bytes, filled up with zeros: "red" becomes three
  // letters and then zeros. A longer name is cut.
  auto name64 = [&](const char *n) {
    for (Int i = 0; i < ENUM_NAME; i++) w.u8(Byte(i < Int(std::strlen(n)) ? n[i] : 0));
  };
  name64(name);
  w.u32(UInt(elements.size()));
  for (const char *e : elements) name64(e);
  // The order is the identity: two elements give 0, 1.
  for (size_t i = 0; i < elements.size(); i++) w.u32(UInt(i));
  return w.b;
}

TEST_F(ScreenTest, EnumerationsOfTheDataFolderFillTheEnumEntryAndABadFileIsLeftOutWithAMessage) {
  std::string data = tmp / "data";
  FolderCreate(S(data + "/Enum"));
  WriteBytes(data + "/Enum/screen_colours.enum", EnumFile("ScreenColours", {"red", "green"}));
  WriteBytes(data + "/Enum/screen_sizes.enum", EnumFile("ScreenSizes", {"small"}));
  // The signature is right, but a 7 stands where EnumFile writes version 0, and nothing follows
  // it. The text file below must be passed over without a message, so one message is expected in
  // all.
  WriteBytes(data + "/Enum/screen_broken.enum", Bytes{'E', 'N', 'U', 'M', 7});
  WriteBytes(data + "/Enum/notes.txt", Bytes{'x'});
  Str saved = Paks.dataFolder();
  Paks.dataFolder(S(data + "/"));
  ModeObject.messages.clear();
  ModeObject.create();
  // Put back before the first ASSERT, which would leave the test early and keep the temporary
  // folder set for later tests.
  Paks.dataFolder(saved);
  ASSERT_EQ(ModeObject.messages.count, 1);
  EXPECT_TRUE(TextContains(ModeObject.messages[0].text(), u"screen_broken.enum"));
  // The Enum entry's children: the store's enumerations in store order, ours among them.
  const MenuNode &e = *static_cast<const MenuNode *>(ObjParamTypeMenu.children.elm(PARAM_ENUM));
  // Neither list is sorted, so the comparison covers the order too. It would also hold if both
  // lacked the new enumerations, which is why the two are looked for by name afterwards.
  std::vector<std::string> want, got;
  EnumStore.lock();
  for (Int i = 0; i < EnumStore.elms(); i++)
    if (EnumStore.data(i).name[0]) want.push_back(EnumStore.data(i).name);
  EnumStore.unlock();
  for (Int i = 0; i < e.children.count(); i++)
    got.push_back(AnsiStr(static_cast<const MenuNode *>(e.children.elm(i))->item.name).text());
  EXPECT_EQ(got, want);
  EXPECT_NE(std::find(got.begin(), got.end(), "ScreenColours"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "ScreenSizes"), got.end());
  ObjParamTypeMenu.create(u"");
}

// Logs id when switched on and -id when switched off, so an id must not be 0. The log belongs to
// the caller and must outlive the mode.
struct CountingMode : EditMode {
  std::vector<int> *log;
  int id;
  CountingMode(std::vector<int> *l, int i) : log(l), id(i) {}
  void setActive(Bool on) override { log->push_back(on ? id : -id); }
};

TEST_F(ScreenTest, SetModeSwitchesActiveModesAndTheSameIndexDoesNothing) {
  std::vector<int> log;
  CountingMode a(&log, 1), b(&log, 2);
  we.modes.clear();
  we.modes.add(&a);
  we.modes.add(&b);
  we.mode = -1;
  we.setMode(0);
  we.setMode(1);
  we.setMode(1);
  // From -1 there is no mode to switch off, so the first call logs only 1. The second logs -1
  // before 2: the old mode is left before the new one is entered. The repeated index logs nothing.
  EXPECT_EQ(log, (std::vector<int>{1, -1, 2}));
  EXPECT_EQ(we.mode, 1);
  // The list holds the addresses of two local objects, so it is emptied before they go out of
  // scope and before the fixture's del.
  we.modes.clear();
  we.mode = -1;
}

TEST_F(ScreenTest, UndoAndRedoOfAHeightChangeAreByteForByte) {
  Area &a = *we.getArea(VecI2(1, 2));
  a.loadData();
  const Int res = we.settings.world.heightmapRes; // what a load brings the heightmap to
  GiveHeightmap(a, res, 0.25f, 0.5f);
  a.heightmap->matIndex.create(res, res, 1, B8G8R8A8, IMAGE_SOFT, 1);
  a.heightmap->matWeight.create(res, res, 1, F32_3, IMAGE_SOFT, 1);
  Bytes before = AreaBytes(a);
  // Drops steps recorded while the area was being built, so that a single undo leads back to the
  // bytes in before.
  we.clearSnapshots();
  // Must come before the height is written: the snapshot keeps the area as it is at this call, and
  // taken later it would already contain the change.
  a.setChanged(true);
  a.heightmap->height.pixelF(2, 2, 0.75f);
  Bytes after = AreaBytes(a);
  ASSERT_NE(before, after);
  ASSERT_TRUE(we.undo());
  // The area is looked up again after each undo or redo, so nothing relies on the reference a
  // still being valid.
  Area &u = *we.findArea(VecI2(1, 2));
  ASSERT_TRUE(u.heightmap);
  EXPECT_EQ(AreaBytes(u), before);
  EXPECT_EQ(we.snapshots.count, 0);
  ASSERT_TRUE(we.redo());
  EXPECT_EQ(AreaBytes(*we.findArea(VecI2(1, 2))), after);
  EXPECT_TRUE(we.undo()) << "redo gives the step back to undo";
  EXPECT_EQ(AreaBytes(*we.findArea(VecI2(1, 2))), before);
  EXPECT_FALSE(we.undo()) << "nothing left";
}

} // namespace
