// The Data Browser's panel driven as a user drives it: moving to a folder and going up, the
// filter tabs' right clicks, the preview camera, a material's images, a pak's entries, files
// dropped on the lists, and shutdown ending every worker.
#include "edit/browser/DataBrowser.h"
#include "edit/EditorFrame.h"
#include "mesh/Material.h"
#include "misc/PakSet.h"
#include "misc/Text.h"

#include "edit/browser/BrowserTestUtil.h"
#include "gui/GuiFixture.h"

#include <memory>

namespace KV {
namespace {

using namespace Edit;
using namespace KV::Test;

// Builds a browser on the test desktop over a small data folder, then sends it mouse input and
// direct calls and reads back its lists, regions and selection. Input takes effect when frame()
// runs, so each press and release is followed by a frame. Work done over several frames or on
// other threads is awaited with a bounded loop. The last test uses a browser without the panel and
// checks how the index is rewritten.
struct DataBrowserTest : GuiInput {
  DummyImages images;
  TempDir dir{"kv_browser"};
  std::string data = dir / "Data";
  std::unique_ptr<DataBrowser> b;

  // The desktop must exist before build(), and the data folder must be set before the browser is
  // made. The closing frame lets the new panel settle before a test sends input.
  void SetUp() override {
    GuiInput::SetUp();
    for (const char *f : {"/Textures/Wood", "/Textures/Stone", "/Meshes"}) ASSERT_TRUE(FolderCreate(S(data + f)));
    WriteFile(data + "/Textures/Wood/bark.gfx", "x", T(2021, 1, 1, 0, 0, 0));
    WriteFile(data + "/Meshes/rock.mesh", "x", T(2021, 1, 1, 0, 0, 0));
    Paks.dataFolder(S(data + "/"));
    b = std::make_unique<DataBrowser>();
    b->build(*Gui.activeDesktop);
    b->setActive(true);
    frame();
  }
  // The browser sits on the desktop, so it is removed before the base class takes the desktop
  // down.
  void TearDown() override {
    b->del();
    b.reset();
    Paks.dataFolder(Str());
    GuiInput::TearDown();
  }
  // The cursor counts visible rows, not rows of the list. With no cursor, or one past the visible
  // rows, the result is an empty string.
  std::string cursorName(Int list = DataBrowser::LOCAL) const {
    const List<DataBrowserFile> &v = b->views[list];
    return v.cursor >= 0 && v.cursor < v.visibleCount ? Narrow(v(v.cursor)->name) : ""; // a visible row
  }
  // Screen y grows upwards and screenPos() is the top left corner, so half the width is added and
  // half the height subtracted.
  static Vec2 centre(const GuiObj &o) {
    Vec2 p = o.screenPos();
    return Vec2(p.x + o.rect.width() / 2, p.y - o.rect.height() / 2);
  }
  // Press and release each get a frame of their own; with both in one frame the GUI might not see
  // the button held.
  void rightClick(Vec2 at) {
    hover(at);
    button(SDL_BUTTON_RIGHT, true);
    frame();
    button(SDL_BUTTON_RIGHT, false);
    frame();
  }
};

// A version list shows in the remote list's place; a right click there brings the remote list
// back, and a version is restored only over a connection.
TEST_F(DataBrowserTest, AVersionListTakesTheRemoteListsPlace) {
  std::vector<FileServerVersions> files(1);
  files[0].path = u"Meshes/rock.mesh";
  files[0].records.resize(2);
  // Hands the list to the client as if a server had sent it; update() then moves it to the panel.
  // One file with two records gives two rows.
  b->client.versionListReceived(files);
  b->update();
  ASSERT_EQ(b->lists[DataBrowser::VERSIONS].count, 2);
  EXPECT_FALSE(b->regions[DataBrowser::VERSIONS].hidden);
  EXPECT_TRUE(b->regions[DataBrowser::REMOTE].hidden);
  EXPECT_FALSE(b->restoreVersion(b->lists[DataBrowser::VERSIONS][0])) << "not connected";
  rightClick(centre(b->regions[DataBrowser::VERSIONS]));
  EXPECT_TRUE(b->regions[DataBrowser::VERSIONS].hidden);
  EXPECT_FALSE(b->regions[DataBrowser::REMOTE].hidden);
}

TEST_F(DataBrowserTest, GoingUpSelectsTheFolderLeft) {
  b->setPath(S(data + "/Textures/Wood/"), Str());
  EXPECT_EQ(Narrow(b->localFolder), data + "/Textures/Wood") << "without its trailing separator";
  EXPECT_EQ(Narrow(b->pathLine.text), data + "/Textures/Wood/");
  ASSERT_EQ(b->lists[DataBrowser::LOCAL].count, 1);
  b->goUp();
  EXPECT_EQ(Narrow(b->localFolder), data + "/Textures");
  EXPECT_EQ(cursorName(), "Wood");
  // A right click on the list goes up as well.
  rightClick(centre(b->views[DataBrowser::LOCAL]));
  EXPECT_EQ(Narrow(b->localFolder), data);
  EXPECT_EQ(cursorName(), "Textures");
}

TEST_F(DataBrowserTest, TheVerifyButtonShowsOnlyInsideTheDataFolder) {
  b->setPath(S(data), Str());
  EXPECT_FALSE(b->commands[DataBrowser::CMD_VERIFY].hidden);
  EXPECT_TRUE(b->commands[DataBrowser::CMD_SYNC].hidden) << "not connected";
  // The parent of the data folder counts as outside, even though it contains it.
  b->setPath(S(dir.path), Str());
  EXPECT_TRUE(b->commands[DataBrowser::CMD_VERIFY].hidden);
}

TEST_F(DataBrowserTest, RightClicksOnTheSelectedFilterTab) {
  b->setPath(S(data + "/Meshes"), Str());
  b->filterTabs.select(FILTER_MESHES, true);
  // Starts with the tab chosen but its toggle off. The first right click therefore only turns the
  // toggle on, and the second clears both the toggle and the selection.
  b->commands[DataBrowser::CMD_FILTER].setState(false, true);
  Vec2 tab = centre(b->filterTabs.tab(FILTER_MESHES));
  rightClick(tab);
  EXPECT_EQ(b->filterTabs.selected, FILTER_MESHES) << "the tab stays selected";
  EXPECT_TRUE(b->commands[DataBrowser::CMD_FILTER].on);
  rightClick(tab);
  EXPECT_EQ(b->filterTabs.selected, -1);
  EXPECT_FALSE(b->commands[DataBrowser::CMD_FILTER].on);
  // A right click on another tab selects it and switches the toggle on.
  rightClick(centre(b->filterTabs.tab(FILTER_IMAGES)));
  EXPECT_EQ(b->filterTabs.selected, FILTER_IMAGES);
  EXPECT_TRUE(b->commands[DataBrowser::CMD_FILTER].on);
  EXPECT_EQ(b->views[DataBrowser::LOCAL].visibleCount, 0) << "the Images filter hides rock.mesh";
}

TEST_F(DataBrowserTest, PreviewCameraSettlesAndTheWheelZooms) {
  b->yawSpeed = 10;
  b->pitchSpeed = -4;
  b->zoom = 2;
  hover(Vec2(-1.2f, -0.95f)); // off the preview
  // Set again because hover() may already have changed the values set above; the second measured
  // below starts here.
  b->yawSpeed = 10;
  b->pitchSpeed = -4;
  b->zoom = 2;
  // The speeds shrink to a thousandth, 10 to 0.01 and -4 to -0.004. The zoom shrinks by its
  // distance from 1: it starts 1 above and ends 0.001 above, at 1.001.
  for (Int i = 0; i < 20; i++) frame(); // one second of 0.05 s frames
  EXPECT_NEAR(b->yawSpeed, 0.01f, 1e-4f) << "a thousandth within a second";
  EXPECT_NEAR(b->pitchSpeed, -0.004f, 1e-4f);
  EXPECT_NEAR(b->zoom, 1.001f, 1e-4f);

  hover(centre(b->viewport));
  b->zoom = 1;
  // The wheel is tried with the left button held over the preview. One step down multiplies the
  // zoom by 1.2 and one step up divides it again, so 1 becomes 1.2 and then 1.
  button(SDL_BUTTON_LEFT, true);
  frame();
  wheel(-1);
  frame();
  EXPECT_NEAR(b->zoom, 1.2f, 1e-5f) << "a step down while dragging";
  wheel(1);
  frame();
  EXPECT_NEAR(b->zoom, 1.0f, 1e-5f) << "a step up divides by 1.2";
  button(SDL_BUTTON_LEFT, false);
  frame();
}

TEST_F(DataBrowserTest, DoubleClickingAMaterialImageBrowsesToTheTexture) {
  {
    Material m;
    m.reset();
    m.base0.get(u"Textures/Wood/bark.gfx");
    ASSERT_TRUE(m.save(S(data + "/Meshes/bark.mtrl")));
  }
  // The second argument names the file to select, which also makes it the previewed one and fills
  // the material images.
  b->setPath(S(data + "/Meshes"), u"bark.mtrl");
  EXPECT_EQ(Narrow(b->previewPath), data + "/Meshes/bark.mtrl");
  DataBrowser::MaterialImage &image = b->materialImages[0];
  ASSERT_FALSE(image.hidden);
  // The material holds a path relative to the data folder; the image keeps the full path, which
  // the double click needs to find the folder.
  EXPECT_EQ(Narrow(image.texturePath), data + "/Textures/Wood/bark.gfx");
  // Starts from another tab, so that ending on Images shows the double click changed it.
  b->filterTabs.select(FILTER_MESHES);
  hover(centre(image));
  for (Int i = 0; i < 2; i++) {
    button(SDL_BUTTON_LEFT, true);
    frame();
    button(SDL_BUTTON_LEFT, false);
    frame();
  }
  frame();
  EXPECT_EQ(b->filterTabs.selected, FILTER_IMAGES);
  EXPECT_EQ(Narrow(b->localFolder), data + "/Textures/Wood");
  EXPECT_EQ(cursorName(), "bark.gfx");
}

TEST_F(DataBrowserTest, VerifyingTheShownFolderAndClickingItsRows) {
  {
    Material m;
    m.reset();
    m.base0.get(u"Textures/gone.gfx"); // a dummy: the images are not loaded here
    ASSERT_TRUE(m.save(S(data + "/Meshes/bad.mtrl")));
  }
  b->setPath(S(data + "/Textures"), Str());
  // Textures holds just bark.gfx, which refers to no other file, so the check ends with no rows.
  b->verifyShownFolder();
  // The check works in steps, one frame after another. The bound of 20 frames keeps the test from
  // hanging if it does not end.
  for (Int i = 0; i < 20 && b->verifyWindow.running; i++) frame();
  EXPECT_TRUE(b->verifyWindow.rows.count == 0) << "nothing in Textures refers to anything";
  b->verifyWindow.hide();
  b->setPath(S(data), Str());
  b->verifyShownFolder();
  for (Int i = 0; i < 20 && b->verifyWindow.running; i++) frame();
  VerifyPaths &w = b->verifyWindow;
  // One header row for the file and one row for its missing reference. The header shows the path
  // with backslashes, the reference as the material stores it.
  ASSERT_EQ(w.rows.count, 2);
  EXPECT_EQ(Narrow(w.rows[0].text), "\"Meshes\\bad.mtrl\" uses:");
  EXPECT_EQ(Narrow(w.rows[1].text), "   \"Textures/gone.gfx\" - Doesn't exist");
  // The window has to be in front and active, or the clicks would land on the browser behind it.
  w.moveToFront();
  w.activate();
  frame();
  // Row tops are measured downwards from the top of the list, hence the subtraction from the
  // upward screen y.
  auto rowCentre = [&](Int row) {
    Vec2 p = w.list.screenPos();
    return Vec2(p.x + 0.1f, p.y - w.list.rowTop(row) - w.list.rowHeight / 2);
  };
  // A row whose path is relative: nothing moves.
  click(rowCentre(1));
  EXPECT_EQ(Narrow(b->localFolder), data);
  // The header row: the browser shows the examined file.
  click(rowCentre(0));
  EXPECT_TRUE(EqualPath(b->localFolder, S(data + "/Meshes"))) << Narrow(b->localFolder);
  EXPECT_EQ(cursorName(), "bad.mtrl");
}

TEST_F(DataBrowserTest, APreviewedPakListsItsEntries) {
  Pak pak;
  const DateTime t = T(2021, 1, 1, 0, 0, 0);
  ASSERT_TRUE(MakeIndex(pak, data + "/Assets.pak", {{"Gui/x.gfx", t, 2}, {"a.mesh", t, 3}}));
  // Lets go of the pak before the browser opens the same file for its preview.
  pak.del();
  b->setPath(S(data), u"Assets.pak");
  EXPECT_EQ(cursorName(), "Assets.pak");
  // Just the top level is listed: a.mesh and the folder "Gui", whose x.gfx does not get a row.
  ASSERT_EQ(b->lists[DataBrowser::FOURTH].count, 2);
  EXPECT_EQ(Narrow(b->lists[DataBrowser::FOURTH][0].name), "a.mesh");
  EXPECT_EQ(b->lists[DataBrowser::FOURTH][1].type, BROWSER_FOLDER);
  EXPECT_FALSE(b->regions[DataBrowser::FOURTH].hidden);
  EXPECT_TRUE(b->regions[DataBrowser::REMOTE].hidden);
}

TEST_F(DataBrowserTest, FilesDroppedOnTheListAreCopiedIntoTheShownFolder) {
  WriteFile(dir / "dropped.gfx", "dropped", T(2021, 1, 1, 0, 0, 0));
  b->setPath(S(data + "/Meshes"), Str());
  // A drop goes by the mouse position, so the pointer is put over the local list first.
  hover(Vec2(-0.9f, 0.0f));
  ASSERT_TRUE(b->dropFiles(S(dir / "dropped.gfx"))) << "over the local list";
  EXPECT_FALSE(b->dropMenu.hidden);
  Vec2 menu = b->dropMenu.screenPos();
  click(Vec2(menu.x + 0.06f, menu.y - 0.03f)); // its one entry
  EXPECT_TRUE(DiskExists(S(data + "/Meshes/dropped.gfx")));
  EXPECT_EQ(b->lists[DataBrowser::LOCAL].count, 2) << "listed again";
  EXPECT_TRUE(DiskExists(S(dir / "dropped.gfx"))) << "copied, not moved";
  // Elsewhere the drop is left to the next handler.
  hover(Vec2(1.2f, -0.95f));
  EXPECT_FALSE(b->dropFiles(S(dir / "dropped.gfx")));
}

TEST_F(DataBrowserTest, AllFilesListsTheFolderAndItsSubFoldersAndShutdownEndsEveryWorker) {
  b->setPath(S(data), Str());
  b->showAllFiles(true);
  // The scanner fills the list from its own thread, so each round runs a frame and leaves it 2 ms.
  // The two rows are bark.gfx and rock.mesh; folders are not listed here.
  for (Int i = 0; i < 200 && b->lists[DataBrowser::ALL_FILES].count < 2; i++) {
    frame();
    SDL_Delay(2);
  }
  ASSERT_EQ(b->lists[DataBrowser::ALL_FILES].count, 2);
  // The thumbnail thread does not run from the start; it is created once a picture is asked for.
  for (Int i = 0; i < 200 && !b->thumbnails.thread.created(); i++) frame();
  EXPECT_TRUE(b->thumbnails.thread.created()) << "the image's thumbnail was asked for";
  b->shutdown();
  EXPECT_FALSE(b->scanner) << "the scanner and its thread are gone";
  EXPECT_FALSE(b->thumbnails.thread.created());
  EXPECT_FALSE(b->client.listing.thread.created());
}

} // namespace
} // namespace KV

namespace KV {
namespace {

using namespace Edit;
using namespace KV::Test;

// Sorted, so that the comparisons do not depend on the order in which the pak stores its entries.
// Folders are entries too, and full names join their parts with a backslash.
std::vector<std::string> IndexNames(const Pak &p) {
  std::vector<std::string> r;
  for (Int i = 0; i < p.entryCount(); i++) {
    Str n = p.fullName(i);
    std::string s;
    for (CChar *c = n.text(); *c; c++) s += char(*c);
    r.push_back(s);
  }
  std::sort(r.begin(), r.end());
  return r;
}

TEST(DataBrowserIndex, RewrittenBelowTheSynchronisedFolderFromTheDisk) {
  DummyImages images;
  TempDir dir("kv_index");
  const std::string data = dir / "Data";
  ASSERT_TRUE(FolderCreate(S(data + "/Trees")));
  ASSERT_TRUE(FolderCreate(S(data + "/Rocks")));
  const DateTime t0 = T(2021, 1, 1, 0, 0, 0), t5 = T(2021, 1, 1, 0, 0, 5);
  WriteFile(data + "/Trees/oak.mesh", "oak!", t5);
  Paks.dataFolder(S(data + "/"));
  {
    Pak old;
    ASSERT_TRUE(MakeIndex(old, dir / "Data.index.pak",
                          {{"Trees/cut.mesh", t0, 3}, {"Rocks/granite.mesh", t0, 9}, {"top.gfx", t0, 2}}));
  }
  auto b = std::make_unique<DataBrowser>();
  b->loadIndex();
  // Three files and the two folders that their paths imply, Trees and Rocks.
  ASSERT_EQ(b->index.entryCount(), 5);
  // Rocks is in the old index already, so naming it as created must not list it twice.
  std::vector<Str> created{S(data + "/Rocks")};
  {
    ThreadLockGuard guard(b->client.lock);
    // Called with the client's lock held. Below Trees the disk decides, so cut.mesh goes and
    // oak.mesh comes in; outside it the old entries stay, even granite.mesh, which is not on the
    // disk.
    ASSERT_TRUE(b->writeIndex(S(data + "/Trees"), created));
  }
  EXPECT_EQ(IndexNames(b->index),
            (std::vector<std::string>{"Rocks", "Rocks\\granite.mesh", "Trees", "Trees\\oak.mesh", "top.gfx"}))
      << "Trees holds what the disk holds; the rest of the index stays";
  const PakEntry *oak = b->index.find(u"Trees/oak.mesh");
  ASSERT_TRUE(oak);
  EXPECT_EQ(oak->size, 0) << "names and times only: the index holds no file data";
  EXPECT_EQ(CompareDateTime(oak->modifyTime, t5), 0);
  const PakEntry *granite = b->index.find(u"Rocks/granite.mesh");
  ASSERT_TRUE(granite);
  EXPECT_EQ(granite->size, 9) << "kept with its recorded size";
  EXPECT_FALSE(DiskExists(S(dir / "Data.index.pak@new")));
  // The listing of the data folder now marks nothing as deleted in Trees.
  b->setPath(S(data + "/Trees"), Str());
  // cut.mesh left the index as well, so no faded row for it is merged in.
  ASSERT_EQ(b->lists[DataBrowser::LOCAL].count, 1);
  EXPECT_TRUE(b->lists[DataBrowser::LOCAL][0].exists);

  // Without an index yet, a synchronisation of the whole data folder writes the first one.
  ASSERT_TRUE(FileDelete(S(dir / "Data.index.pak")));
  b->loadIndex();
  // A missing index file leaves an empty index, not the entries loaded before.
  EXPECT_EQ(b->index.entryCount(), 0);
  {
    ThreadLockGuard guard(b->client.lock);
    ASSERT_TRUE(b->writeIndex(S(data + "/"), {}));
  }
  // granite.mesh is gone now: the whole folder was read from the disk, where Rocks is empty, and
  // there was no old index to keep it from.
  EXPECT_EQ(IndexNames(b->index), (std::vector<std::string>{"Rocks", "Trees", "Trees\\oak.mesh"}));
  b->del();
  Paks.dataFolder(Str());
}

} // namespace
} // namespace KV
