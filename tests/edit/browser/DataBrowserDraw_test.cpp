// The Data Browser drawn on the GL device, headless: the all-files view of a small data folder
// with the thumbnails of a red image, a blue ".gfx", a mesh (a yellow box) and two materials (a
// green ball and a yellow one) drawn by the renderer, and the file icon for a text file. Probes
// count each colour; the picture is left in the build folder as "data_browser_thumbnails.png".
#include "edit/browser/DataBrowser.h"
#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "graphics/ImageType.h"
#include "gui/Gui.h"
#include "input/Mouse.h"
#include "math/Box.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "misc/App.h"
#include "misc/PakSet.h"
#include "port/gpu/Device.h"

#include "edit/browser/BrowserTestUtil.h"
#include "graphics/HeadlessDisplay.h"
#include "Golden.h"
#include "LeakCheck.h"

#include <chrono>
#include <memory>
#include <thread>

namespace KV {
namespace {

using namespace Edit;
using namespace KV::Test;

const Int W = 320, H = 240;

struct DataBrowserDraw : testing::Test {
  static void SetUpTestSuite() { CreateSuiteDisplay(KV_ENGINE_PAK, W, H); }
  static void TearDownTestSuite() { DeleteSuiteDisplay(); }
  void SetUp() override {
    App.active = true;
    Mouse.pos = Vec2(-10, -10);
  }
  void TearDown() override { App.active = false; }
  static std::vector<Byte> drawn() {
    DisplayLockScope lock;
    Display.viewRect(nullptr);
    ClearColor(Color(0, 0, 0, 255));
    Gui.draw();
    std::vector<Byte> px(size_t(W) * H * 4);
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, W, H, px.data()));
    return px;
  }
  // Pixels near a colour (each channel within 40).
  static Int count(const std::vector<Byte> &px, Color c) {
    Int n = 0;
    for (size_t i = 0; i < px.size(); i += 4)
      n += std::abs(px[i] - c.r) < 40 && std::abs(px[i + 1] - c.g) < 40 && std::abs(px[i + 2] - c.b) < 40;
    return n;
  }
};

void SaveImage(const std::string &path, Color c, Bool gfx) {
  Image img;
  ASSERT_TRUE(img.createTry(16, 16, 1, R8G8B8A8, IMAGE_SOFT, 1, false));
  for (Int y = 0; y < 16; y++)
    for (Int x = 0; x < 16; x++) img.color(x, y, c);
  ASSERT_TRUE(gfx ? img.saveFile(S(path)) : img.exportPNG(S(path)));
}

void SaveMaterial(const std::string &path, Vec4 color) {
  Material m;
  m.reset();
  m.color = color;
  ASSERT_TRUE(m.save(S(path)));
}

TEST_F(DataBrowserDraw, AllFilesShowTheirThumbnails) {
  TempDir dir("kv_browser_draw");
  const std::string data = dir / "Data";
  ASSERT_TRUE(FolderCreate(S(data + "/Art")));
  SaveImage(data + "/Art/red.png", Color(230, 20, 20, 255), false);
  SaveImage(data + "/Art/blue.gfx", Color(20, 40, 230, 255), true);
  SaveMaterial(data + "/Art/green.mtrl", Vec4(0.1f, 0.9f, 0.1f, 1));
  SaveMaterial(data + "/Art/yellow.mtrl", Vec4(0.95f, 0.9f, 0.1f, 1));
  WriteFile(data + "/Art/notes.txt", "x", T(2021, 1, 1, 0, 0, 0));
  Paks.dataFolder(S(data + "/"));
  {
    Mesh box;
    MeshPart &p = box.parts.add();
    p.geometry.createBox(Box(Vec(-0.5f, -0.5f, -0.5f), Vec(0.5f, 0.5f, 0.5f)));
    box.computeNormals();
    box.buildRender(false);
    box.box = Box(Vec(-0.5f, -0.5f, -0.5f), Vec(0.5f, 0.5f, 0.5f));
    MaterialRef yellow;
    yellow.get(S(data + "/Art/yellow.mtrl"));
    ASSERT_TRUE(yellow);
    box.parts[0].setMaterial(yellow, 0);
    ASSERT_TRUE(box.save(S(data + "/Art/box.mesh")));
  }
  auto b = std::make_unique<DataBrowser>();
  b->build(*Gui.activeDesktop);
  b->setActive(true);
  b->setPath(S(data + "/Art"), Str());
  b->showAllFiles(true);
  // Until every picture arrived: the scanner's files, then the worker's loads, then the draws.
  auto pictured = [&] {
    Int n = 0;
    for (Int i = 0; i < b->lists[DataBrowser::ALL_FILES].count; i++)
      n += b->lists[DataBrowser::ALL_FILES][i].icon.resource() == &b->lists[DataBrowser::ALL_FILES][i].preview;
    return n;
  };
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((b->lists[DataBrowser::ALL_FILES].count < 6 || pictured() < 5) && std::chrono::steady_clock::now() < until) {
    Gui.update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(b->lists[DataBrowser::ALL_FILES].count, 6);
  EXPECT_EQ(pictured(), 5) << "the two images, the mesh and the two materials have pictures of their own";
  for (Int i = 0; i < 6; i++) {
    const DataBrowserFile &f = b->lists[DataBrowser::ALL_FILES][i];
    Bool own = f.icon.resource() == &f.preview;
    EXPECT_EQ(own, Narrow(f.ext) != "txt") << Narrow(f.name);
  }
  std::vector<Byte> px = drawn();
  ASSERT_TRUE(SaveRgbaPng(px, W, H, std::string(KV_TEST_OUTPUT) + "/data_browser_thumbnails.png"));
  EXPECT_GT(count(px, Color(230, 20, 20)), 100) << "the red image";
  EXPECT_GT(count(px, Color(20, 40, 230)), 100) << "the blue image";
  EXPECT_GT(count(px, Color(30, 200, 30)), 20) << "the green material's ball";
  EXPECT_GT(count(px, Color(210, 200, 30)), 20) << "the yellow box";
  b->del();
  Paks.dataFolder(Str());
}

} // namespace
} // namespace KV
