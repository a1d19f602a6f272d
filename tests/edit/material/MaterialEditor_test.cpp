// The Material Editor as the editor program builds it: texture kinds by name, the sliders and the
// values both ways, images dropped on the slots (the packing of Base0 and Base1, a six-face cube,
// a light map), removing a texture with a right click, opening, picking and saving into the store;
// and the material list: its entries, what the World Editor leaves out, applying and editing.
// Textures are made on the recording device.
#include "edit/material/MaterialEditor.h"
#include "edit/material/MaterialList.h"
#include "edit/EditorFrame.h"
#include "edit/EditServices.h"
#include "graphics/Image.h"
#include "misc/FileSystem.h"
#include "misc/PakSet.h"
#include "misc/Text.h"
#include "port/gpu/RecordingDevice.h"
#include "tools/editor/GuiMaterialHost.h"

#include "TestUtil.h"
#include "gui/GuiFixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace KV {
namespace {

using namespace Edit;
using KV::Test::S;
using KV::Test::U;

// Fixture that runs the global material editor against a recording device and a temporary data
// folder. SetUp swaps in the device and the folder before it builds the editors, and TearDown puts
// the globals back. Tests move the controls, files or mouse, let frame() run an update, then read
// the edited material, the store or the written files.
struct MaterialEditorTest : GuiInput {
  GPU::RecordingDevice device;
  KV::Test::TempDir dir{"material_editor"};
  // The editor is a global object, so this is only a short name for it; whatever a test leaves in
  // it lasts until DeleteGuiAndMaterialEditors.
  MaterialEditor2 &e = MaterialEditorObj;
  Str savedData;

  void SetUp() override {
    GuiInput::SetUp();
    InitMaterials();
    D3DDevice = &device;
    savedData = Paks.dataFolder();
    // Relative names such as "stone.mtrl" or "Mtrl/a.mtrl" now resolve inside the temporary folder
    // and reach the same store entries as the full paths from path().
    Paks.dataFolder(S(dir.path + "/"));
    ActiveEditor = EDITOR_NONE;
    BuildGuiAndMaterialEditors(*Gui.activeDesktop);
    e.buttons[7].on = false; // plain BGRA: the pixels can be read back as they were packed
    e.buttons[8].on = true;
    e.activate();
    frame();
  }
  void TearDown() override {
    // The editors go first, while the stores their materials and textures live in are still
    // filled.
    DeleteGuiAndMaterialEditors();
    // The links are global and may hold a test's stubs; an empty set keeps them from being called
    // in the next test.
    MaterialLinks = MaterialEditorLinks();
    MaterialDropFiles.clear();
    SaveChangesWin.hide();
    // The stores are emptied while D3DDevice still points at the recording device their textures
    // were made on. The pointer is cleared afterwards, before the device member is destroyed with
    // the fixture.
    MaterialStore.del();
    ImageStore.del();
    D3DDevice = nullptr;
    Paks.dataFolder(savedData);
    ActiveEditor = EDITOR_NONE;
    GuiInput::TearDown();
  }
  Str path(const std::string &name) const { return S(dir / name); }
  // A 4 x 4 picture of one colour.
  Str picture(const std::string &name, Color c) const {
    Image img;
    img.create(4, 4, 1, R8G8B8A8, IMAGE_SOFT, 1);
    for (Int y = 0; y < 4; y++)
      for (Int x = 0; x < 4; x++) img.color(x, y, c);
    EXPECT_TRUE(img.exportPNG(path(name)));
    return path(name);
  }
  // screenPos() is the upper left corner and y grows upwards, so half the height is subtracted: a
  // control at (0.2, 0.5) of size 0.4 by 0.2 has its centre at (0.4, 0.4).
  static Vec2 centre(const GuiObj &o) {
    Vec2 p = o.screenPos();
    return Vec2(p.x + o.rect.width() / 2, p.y - o.rect.height() / 2);
  }
  // The files dropped together, the mouse over the control.
  Bool dropOn(const GuiObj &over, std::initializer_list<Str> files) {
    // drop() is given no position; the slot is chosen by where the mouse is, so it has to be moved
    // first.
    hover(centre(over));
    MaterialDropFiles.clear();
    // The whole batch is listed before the first drop() call, so that the editor can find the
    // files that belong together, such as a colour map and its normal map.
    for (const Str &f : files) MaterialDropFiles.New() = f;
    MaterialDropDone = false;
    Bool taken = true;
    // drop() stands on the left of && so that it is called for each file even after one was
    // refused. The result is true only if all were taken.
    for (const Str &f : files) taken = e.drop(f) && taken;
    MaterialDropFiles.clear();
    return taken;
  }
  // Reads one texel back through a read lock. The reference must hold an image, as it is
  // dereferenced unchecked. The test pictures have a single colour, so the default position is as
  // good as another.
  static Color Pixel(const ImageRef &ref, Int x = 1, Int y = 1) {
    Image &img = *ref.resource();
    EXPECT_TRUE(img.lock(IMAGE_LOCK_READ));
    Color c = img.getColor(x, y);
    img.unlock();
    return c;
  }
};

TEST_F(MaterialEditorTest, TextureKindsByName) {
  struct Case {
    const char16_t *name;
    Int kind;
  };
  // The kind comes from the ending after the last dot or underscore before the extension, in upper
  // or lower case. A folder's ending ("dir.n/"), a name that is nothing but the word
  // ("normal.png") and an unknown ending ("_x") all fall back to colour.
  const Case cases[] = {{u"wall.png", TEXTURE_COLOR},       {u"wall.n.png", TEXTURE_NORMAL},    {u"wall_n.png", TEXTURE_NORMAL},
                        {u"Wall_NORMAL.tga", TEXTURE_NORMAL}, {u"wall.nrm.png", TEXTURE_NORMAL}, {u"wall_spec.png", TEXTURE_SPECULAR},
                        {u"wall.s.png", TEXTURE_SPECULAR},  {u"wall_h.png", TEXTURE_BUMP},      {u"wall.height.png", TEXTURE_BUMP},
                        {u"wall_bump.jpg", TEXTURE_BUMP},   {u"wall_alpha.png", TEXTURE_ALPHA}, {u"wall.a.png", TEXTURE_ALPHA},
                        {u"wall_glow.png", TEXTURE_GLOW},   {u"wall.emiss.png", TEXTURE_GLOW},  {u"dir.n/wall.png", TEXTURE_COLOR},
                        {u"normal.png", TEXTURE_COLOR},     {u"wall_x.png", TEXTURE_COLOR},     {u"wall", TEXTURE_COLOR}};
  for (const Case &c : cases) EXPECT_EQ(TextureKindByName(Str(c.name)), c.kind) << std::string(U(Str(c.name)).begin(), U(Str(c.name)).end());
}

TEST_F(MaterialEditorTest, SlidersAndValuesBothWays) {
  // A reference to the material being edited, not a copy, so the checks after frame() see what the
  // window wrote into it.
  Material &m = e.mtrl();
  m.color = Vec4(0.2f, 0.4f, 0.6f, 0.8f);
  // The bump slider covers 0 to 0.09: 0.045 shows as 0.5 below, and the slider's end gives 0.09.
  m.bump = 0.045f;
  m.detailScale = 16; // (6p + 1)^2 = 16: p = 0.5
  m.detailPower = 0.25f;
  m.reflect = 0.75f;
  m.texScale = 3; // no slider: kept
  e.toGui();
  // Sliders 0 to 3 carry the colour's x, y, z and w.
  EXPECT_NEAR(e.sliders[0].offset(), 0.2f, 1e-5f);
  EXPECT_NEAR(e.sliders[3].offset(), 0.8f, 1e-5f);
  EXPECT_NEAR(e.sliders[11].offset(), 0.5f, 1e-4f);
  EXPECT_NEAR(e.sliders[12].offset(), 0.5f, 1e-5f);
  EXPECT_NEAR(e.sliders[13].offset(), 0.25f, 1e-5f);
  EXPECT_NEAR(e.sliders[14].offset(), 0.75f, 1e-5f);
  e.sliders[11].setOffset(1, true, true);
  e.sliders[12].setOffset(1, true, true);
  e.sliders[1].setOffset(0.9f, true, true);
  frame(); // the window reads its controls every update
  EXPECT_NEAR(m.bump, 0.09f, 1e-6f);
  // The slider's end is p = 1, so (6 * 1 + 1)^2 = 49.
  EXPECT_NEAR(m.detailScale, 49, 1e-4f);
  EXPECT_NEAR(m.color.y, 0.9f, 1e-5f);
  EXPECT_NEAR(m.texScale, 3, 1e-6f);
  e.technique.select(MTECH_ALPHA_TEST, true);
  e.cull.setState(false, true);
  frame();
  EXPECT_EQ(m.technique, MTECH_ALPHA_TEST);
  EXPECT_EQ(m.cull, 0);
}

// The files are sorted into kinds by their endings, and the results take the colour map's base
// name: rock.gfx and rock.n.gfx. The pictures' values differ from channel to channel where it
// matters, so a swapped channel would show.
TEST_F(MaterialEditorTest, ColourNormalAndSpecularPackBase0AndBase1) {
  Str colour = picture("rock.png", Color(200, 100, 50, 255));
  Str normal = picture("rock_n.png", Color(10, 20, 250, 255));
  Str specular = picture("rock_spec.png", Color(77, 77, 77, 255));
  EXPECT_TRUE(dropOn(e.slots[SLOT_BASE0], {colour, normal, specular}));
  Material &m = e.mtrl();
  ASSERT_TRUE(m.base0);
  ASSERT_TRUE(m.base1);
  EXPECT_TRUE(e.changed);
  EXPECT_TRUE(PathExists(path("rock.gfx")));
  EXPECT_TRUE(PathExists(path("rock.n.gfx")));
  Color b1 = Pixel(m.base1);
  EXPECT_EQ(b1.r, 77) << "specular";
  EXPECT_EQ(b1.g, 20) << "the normal's y";
  EXPECT_EQ(b1.b, 255) << "no alpha or glow map";
  EXPECT_EQ(b1.a, 10) << "the normal's x";
  Color b0 = Pixel(m.base0);
  EXPECT_EQ(b0.r, 200);
  EXPECT_EQ(b0.a, 128) << "with Base1 and no bump map";
  // The slot shows the very texture the material holds, so the two cannot drift apart.
  EXPECT_EQ(e.slots[SLOT_BASE1].image.resource(), m.base1.resource());

  // A height map goes into Base0's alpha.
  Str height = picture("rock_h.png", Color(33, 33, 33, 255));
  // The same files again plus the height map: Base0 is packed anew and its alpha changes from the
  // filler 128 to the height's 33.
  dropOn(e.slots[SLOT_BASE0], {colour, normal, specular, height});
  EXPECT_EQ(Pixel(e.mtrl().base0).a, 33);
}

TEST_F(MaterialEditorTest, AColourAloneRemovesOnlyItsOwnBase1) {
  // Another material's Base1 of the same base name stays.
  Str colour = picture("wood.png", Color(90, 60, 30, 255));
  // Plain text is enough here, since only the file's survival is checked. The material has no
  // Base1 at this point, so the file cannot be its own.
  std::ofstream(dir / "wood.n.gfx") << "another material's";
  dropOn(e.slots[SLOT_BASE0], {colour});
  EXPECT_TRUE(e.mtrl().base0);
  EXPECT_FALSE(e.mtrl().base1);
  EXPECT_TRUE(PathExists(path("wood.n.gfx")));
  // Cleared away so that the wood.n.gfx checked at the end can only be the one packed by the next
  // drop.
  std::filesystem::remove(dir / "wood.n.gfx");
  // This material's own Base1 goes with a colour-only drop.
  Str normal = picture("wood_n.png", Color(128, 128, 255, 255));
  dropOn(e.slots[SLOT_BASE0], {colour, normal});
  ASSERT_TRUE(e.mtrl().base1);
  // Now the material holds the Base1 packed from the same base name, so the drop clears the slot
  // and deletes the file as well.
  dropOn(e.slots[SLOT_BASE0], {colour});
  EXPECT_FALSE(e.mtrl().base1);
  EXPECT_FALSE(PathExists(path("wood.n.gfx")));
}

TEST_F(MaterialEditorTest, SixFacesByTheirOneLetterEndingsMakeACube) {
  std::vector<Str> faces;
  // All six pictures have one colour, so this proves that the faces are gathered into one cube,
  // not which side each of them lands on.
  for (const char *f : {"l", "f", "r", "b", "d", "u"}) faces.push_back(picture(std::string("sky.") + f + ".png", Color(9, 99, 199, 255)));
  dropOn(e.slots[SLOT_REFLECTION], {faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]});
  ASSERT_TRUE(e.mtrl().reflectionMap);
  EXPECT_EQ(e.mtrl().reflectionMap->mode, IMAGE_CUBE);
  EXPECT_TRUE(PathExists(path("sky.gfx"))) << "one cube of six faces";
  // The long endings are not recognised: the cube is made from the dropped file alone.
  std::vector<Str> longs;
  for (const char *f : {"left", "forward", "right", "back", "down", "up"})
    longs.push_back(picture(std::string("sea.") + f + ".png", Color(9, 99, 199, 255)));
  dropOn(e.slots[SLOT_REFLECTION], {longs[0], longs[1], longs[2], longs[3], longs[4], longs[5]});
  // With an unrecognised ending the whole stem is kept: "sea.left.png" becomes "sea.left.gfx" and
  // not "sea.gfx".
  EXPECT_TRUE(PathExists(path("sea.left.gfx")));
  EXPECT_FALSE(PathExists(path("sea.gfx")));
}

TEST_F(MaterialEditorTest, AGfxOnTheLightMapLightsABlackEmissiveColourOnly) {
  Image img;
  img.create(4, 4, 1, B8G8R8A8, IMAGE_SOFT, 1);
  Image tex;
  ASSERT_TRUE(img.copyTry(tex, -1, -1, -1, B8G8R8A8, IMAGE_2D, 0, 1, true));
  ASSERT_TRUE(tex.saveFile(path("lit.gfx")));
  e.mtrl().lightMapColor = Vec(0, 0, 0);
  e.toGui(); // the sliders hold the values the window reads back every frame
  dropOn(e.slots[SLOT_LIGHTMAP], {path("lit.gfx")});
  ASSERT_TRUE(e.mtrl().lightMap);
  EXPECT_EQ(e.mtrl().lightMapColor.x, 1);
  // One component above zero is enough for the colour to count as not black: x stays 0.5 and y
  // stays 0 instead of being raised to 1.
  e.mtrl().lightMapColor = Vec(0.5f, 0, 0);
  e.toGui();
  dropOn(e.slots[SLOT_LIGHTMAP], {path("lit.gfx")});
  EXPECT_EQ(e.mtrl().lightMapColor.x, 0.5f);
  EXPECT_EQ(e.mtrl().lightMapColor.y, 0);

  // A right click on the filled slot removes the texture; on an empty slot nothing happens.
  e.changed = false;
  hover(centre(e.slots[SLOT_MACRO]));
  button(SDL_BUTTON_RIGHT, true);
  // Press and release each get their own frame, so that the window's update sees the button go
  // down and come up.
  frame();
  button(SDL_BUTTON_RIGHT, false);
  frame();
  EXPECT_FALSE(e.changed);
  hover(centre(e.slots[SLOT_LIGHTMAP]));
  button(SDL_BUTTON_RIGHT, true);
  frame();
  button(SDL_BUTTON_RIGHT, false);
  frame();
  EXPECT_FALSE(e.mtrl().lightMap);
  EXPECT_TRUE(e.changed);
  // The undo record holds the material as it was before the removal, with its light map.
  EXPECT_TRUE(e.undoRecord.valid);
  EXPECT_TRUE(e.undoRecord.material.lightMap);
}

TEST_F(MaterialEditorTest, AFileDroppedOutsideTheWindowIsNotTaken) {
  // A point near the screen's lower left corner, outside the window. The file is a real picture,
  // so only the position can be the reason for the refusal.
  hover(Vec2(-1.2f, -0.95f));
  EXPECT_FALSE(e.drop(picture("x.png", Color(1, 2, 3, 255))));
  EXPECT_FALSE(e.mtrl().base0);
}

TEST_F(MaterialEditorTest, ASavePushesTheMaterialIntoTheStoreForItsUsers) {
  Material seed;
  seed.reset();
  seed.color = Vec4(1, 1, 1, 1);
  ASSERT_TRUE(seed.save(path("stone.mtrl")));
  // A mesh's part holds the stored material, as the game draws it.
  MaterialRef user;
  // This reference shares the store's one object for the file. The later check on user->color
  // works only because the editor changes that object and does not replace it.
  user.get(path("stone.mtrl"));
  ASSERT_TRUE(user);
  e.open(S("stone.mtrl"), true);
  EXPECT_EQ(e.current.resource(), user.resource()) << "the store's copy is edited";
  EXPECT_EQ(U(e.title), u"Material - stone.mtrl");
  e.sliders[0].setOffset(0.25f, true, true);
  // The slider reaches the material in the window's update; saving without this frame could write
  // the old colour.
  frame();
  // Set by hand, so that the check after the save shows the flag being cleared.
  e.changed = true;
  ASSERT_TRUE(e.save(path("stone.mtrl")));
  EXPECT_FALSE(e.changed);
  EXPECT_NEAR(user->color.x, 0.25f, 1e-5f);
  // A separate object loaded from disk: it proves the file was written, where the check on user
  // covers only the store.
  Material back;
  ASSERT_TRUE(back.load(path("stone.mtrl")));
  EXPECT_NEAR(back.color.x, 0.25f, 1e-5f);

  // The own material saved under a new name goes into the store as well.
  e.setMaterial(MaterialRef(), false);
  EXPECT_TRUE(e.isOwn());
  e.sliders[2].setOffset(0.5f, true, true);
  frame();
  ASSERT_TRUE(e.save(path("new.mtrl")));
  EXPECT_FALSE(e.isOwn());
  MaterialRef stored = MaterialRef::find(path("new.mtrl"));
  ASSERT_TRUE(stored);
  EXPECT_NEAR(stored->color.z, 0.5f, 1e-5f);

  // A save that cannot be written shows the error and stays changed.
  e.changed = true;
  // The folder does not exist, so the write fails. The flag must stay set, or the user's unsaved
  // work would count as saved.
  EXPECT_FALSE(e.save(path("no/such/folder/x.mtrl")));
  EXPECT_TRUE(e.changed);
}

TEST_F(MaterialEditorTest, OpeningWithChangesAsksAndOpensTheFileGivenThen) {
  Material a, b;
  a.reset();
  b.reset();
  a.color.x = 0.1f;
  b.color.x = 0.7f;
  ASSERT_TRUE(a.save(path("a.mtrl")));
  ASSERT_TRUE(b.save(path("b.mtrl")));
  e.changed = true;
  // With unsaved changes the open is held back: the question window gets one entry, and the editor
  // stays on its material until that is answered.
  e.open(path("a.mtrl"), true);
  EXPECT_FALSE(SaveChangesWin.hidden);
  ASSERT_EQ(SaveChangesWin.elms.count, 1);
  EXPECT_EQ(U(SaveChangesWin.elms[0].text), u"Material - \"\"") << "the own material has no name";
  // The entry's save returns false because nothing has been written yet: without a file name it
  // can only bring up the file dialog.
  EXPECT_FALSE(SaveChangesWin.elms[0].save(SaveChangesWin.elms[0])) << "no name: the save dialog asks";
  EXPECT_FALSE(e.fileDialog.hidden);
  e.fileDialog.hide();
  EXPECT_TRUE(e.isOwn()) << "nothing opened yet";
  e.pendingPath = path("a.mtrl");
  // Discarding drops the changes and goes on to the file in pendingPath, a.mtrl, whose colour x is
  // 0.1.
  SaveChangesWin.discard();
  EXPECT_NEAR(e.mtrl().color.x, 0.1f, 1e-6f);
  EXPECT_FALSE(e.changed);
}

TEST_F(MaterialEditorTest, TheDialogStartsBesideTheMeshOrTheMaterial) {
  std::filesystem::create_directories(dir / "obj/chest");
  std::filesystem::create_directories(dir / "mtrl");
  Material m;
  m.reset();
  ASSERT_TRUE(m.save(path("mtrl/m.mtrl")));
  e.open(path("mtrl/m.mtrl"), false);
  // Starts the dialog in another folder, so that the expected one can only come from
  // prepareDialog().
  e.fileDialog.setPaths(S("/"), Str());
  e.prepareDialog();
  // Folder separators are made alike on both sides before the comparison.
  EXPECT_EQ(U(ReplaceChar(e.fileDialog.folder, u'\\', u'/')), U(S(dir.path + "/mtrl/")));
  MaterialLinks.modelMeshPath = [] { return Str(u"obj/chest/chest.mesh"); };
  // The material from mtrl/ is still open, so this shows that in the Model Editor the mesh's
  // folder comes before the material's. The mesh path is relative to the data folder.
  ActiveEditor = EDITOR_MODEL;
  e.prepareDialog();
  EXPECT_EQ(U(ReplaceChar(e.fileDialog.folder, u'\\', u'/')), U(S(dir.path + "/obj/chest/")));
}

TEST_F(MaterialEditorTest, PickNextWalksTheListAndStartsOverOutsideIt) {
  Material a, b;
  a.reset();
  b.reset();
  ASSERT_TRUE(a.save(path("a.mtrl")));
  ASSERT_TRUE(b.save(path("b.mtrl")));
  Memc<MaterialRef> list;
  list.New().get(path("a.mtrl"));
  list.New().get(path("b.mtrl"));
  // The editor still has its own material, which is not in the list, so the walk begins at element
  // 0. The next calls go to element 1 and then wrap round to 0.
  e.pickNext(list);
  EXPECT_EQ(e.current.resource(), list[0].resource()) << "not in the list: the first";
  e.pickNext(list);
  EXPECT_EQ(e.current.resource(), list[1].resource());
  e.pickNext(list);
  EXPECT_EQ(e.current.resource(), list[0].resource());
  Memc<MaterialRef> one;
  one.New() = list[0];
  e.pickNext(one);
  EXPECT_EQ(e.current.resource(), list[0].resource()) << "the one element again";
  // An empty list has no first element to start from; the editor falls back to its own material.
  e.pickNext(Memc<MaterialRef>());
  EXPECT_TRUE(e.isOwn());
}

// The links the World Editor and the Model Editor fill, as stubs that record what they get.
struct Links {
  // Static, so that stubs without captures can reach them. The values outlast a test, which is why
  // a test clears the vectors before it uses them. The recorded pointers keep no material alive
  // and serve for comparison only.
  static inline Int mode = 0;
  static inline std::vector<Material *> brush, objects;
  static inline Mesh *mesh = nullptr;
};

TEST_F(MaterialEditorTest, TheWorldEditorGetsOnlyASavedMaterialOnItsTerrain) {
  Links::brush.clear();
  Links::objects.clear();
  MaterialLinks.worldToolMode = [] { return Links::mode; };
  MaterialLinks.worldSetBrushMaterial = [](const MaterialRef &m) { Links::brush.push_back(m.resource()); };
  MaterialLinks.worldApplyToObjects = [](const MaterialRef &m) { Links::objects.push_back(m.resource()); };
  ActiveEditor = EDITOR_WORLD;
  // In this test tool mode 0 leads to the terrain brush and mode 1 to the selected objects. The
  // brush is refused a material without a file, while objects accept it.
  Links::mode = 0;
  e.applyToEditor();
  EXPECT_TRUE(Links::brush.empty()) << "never saved: the user is asked to save first";
  Links::mode = 1;
  e.applyToEditor();
  ASSERT_EQ(Links::objects.size(), 1u) << "objects take it unsaved";
  Material m;
  m.reset();
  ASSERT_TRUE(m.save(path("t.mtrl")));
  // Opened from a file, the material now has a name, so the same call in mode 0 reaches the brush.
  e.open(path("t.mtrl"), false);
  Links::mode = 0;
  e.applyToEditor();
  ASSERT_EQ(Links::brush.size(), 1u);
  EXPECT_EQ(Links::brush[0], e.current.resource());
}

TEST_F(MaterialEditorTest, PickingInTheModelEditorWalksItsPartsMaterials) {
  Material a, b;
  a.reset();
  b.reset();
  ASSERT_TRUE(a.save(path("a.mtrl")));
  ASSERT_TRUE(b.save(path("b.mtrl")));
  Mesh mesh;
  mesh.createParts(3);
  // Parts 0 and 2 share one stored material, so the three parts have two materials between them.
  mesh.parts[0].materials[0].get(path("a.mtrl"));
  mesh.parts[1].materials[0].get(path("b.mtrl"));
  mesh.parts[2].materials[0].get(path("a.mtrl"));
  Links::mesh = &mesh;
  MaterialLinks.modelMesh = [] { return Links::mesh; };
  // -1 stands for no selected part. The variable is static so that the stub can read it without a
  // capture.
  static Int selected = -1;
  MaterialLinks.modelSelectedPart = [] { return selected; };
  ActiveEditor = EDITOR_MODEL;
  e.pickFromEditor();
  EXPECT_EQ(e.current.resource(), mesh.parts[0].materials[0].resource());
  e.pickFromEditor();
  EXPECT_EQ(e.current.resource(), mesh.parts[1].materials[0].resource());
  e.pickFromEditor();
  EXPECT_EQ(e.current.resource(), mesh.parts[0].materials[0].resource()) << "distinct materials only";
  selected = 1;
  // With a part selected its material is taken directly, whatever the walk had reached.
  e.pickFromEditor();
  EXPECT_EQ(e.current.resource(), mesh.parts[1].materials[0].resource()) << "the selected part's";
  selected = -1;
  e.setMaterial(MaterialRef(), false);
  // Links::mesh points at the local mesh, so the link that hands it out is dropped before the mesh
  // goes out of scope. The editor has already let go of the mesh's material.
  MaterialLinks = MaterialEditorLinks();
  for (Int p = 0; p < 3; p++) mesh.parts[p].materials[0].clear();
}

// --- the material list ---

struct MaterialListTest : MaterialEditorTest {
  // Stores a material under the data folder and makes its parent folders first. A failed ASSERT
  // here ends only this helper; the calling test runs on.
  void write(const std::string &rel, MaterialTechnique tech = MTECH_DEFAULT) {
    std::filesystem::create_directories(std::filesystem::path(dir / rel).parent_path());
    Material m;
    m.reset();
    m.technique = tech;
    // One value in range, one above and one below, for the check of how the list turns them into
    // bytes.
    m.color = Vec4(0.5f, 1.5f, -1, 1);
    ASSERT_TRUE(m.save(path(rel)));
  }
  std::vector<std::u16string> names() const {
    std::vector<std::u16string> out;
    // Entry names use backslashes, as the description text in the click test shows; they are
    // turned round to match the expected paths.
    for (Int i = 0; i < MaterialListWin.entries.count; i++) out.push_back(U(ReplaceChar(MaterialListWin.entries[i].name, u'\\', u'/')));
    return out;
  }
  static Str MeshPath() { return Str(u"obj/chest/chest.mesh"); }
  static inline std::vector<Material *> Applied;
  // Apply's answer, which decides whether the list closes after a left click. It keeps its value
  // between tests, so a test that depends on it sets it first.
  static inline Bool Accept = true;
  static Bool Apply(Material *m) {
    Applied.push_back(m);
    return Accept;
  }
  // A click on the list's first row.
  void clickRow(Int sdlButton) {
    MaterialList &l = MaterialListWin;
    Vec2 p = l.list.screenPos();
    // The previews flow as icons under the header.
    ASSERT_EQ(l.list.viewMode, 1);
    ASSERT_GT(l.list.flowRects.count, 0);
    const Rectangle &f = l.list.flowRects[0];
    // Row rectangles are measured from below the header, with y upwards. With the list's top at
    // 0.5, a header of 0.05 and a row from -0.2 to 0, the mouse goes to 0.5 - 0.05 - 0.1 = 0.35.
    Flt head = l.list.headerShown() ? l.list.columnHeight : 0;
    hover(Vec2(p.x + (f.min.x + f.max.x) / 2, p.y - head + (f.min.y + f.max.y) / 2));
    // Confirms that the mouse is over entry 0 before the click, so that a wrong position is not
    // mistaken for a click without effect.
    EXPECT_EQ(l.list.lit, 0);
    button(sdlButton, true);
    frame();
    button(sdlButton, false);
    frame();
  }
};

TEST_F(MaterialListTest, BesideTheMeshFirstThenTheMaterialFolders) {
  write("obj/chest/wood.mtrl");
  // Must stay out: beside the mesh only its own folder is listed, whereas the material folders are
  // searched with their subfolders, as c.MTRL shows. That leaves four entries.
  write("obj/chest/deeper/no.mtrl");
  write("Mtrl/a.mtrl");
  write("Materials/sub/c.MTRL");
  write("Material/b.mtrl");
  std::ofstream(dir / "Mtrl/readme.txt") << "x";
  MaterialLinks.modelMeshPath = MeshPath;
  ActiveEditor = EDITOR_MODEL;
  MaterialListWin.toggle(nullptr);
  EXPECT_FALSE(MaterialListWin.hidden);
  std::vector<std::u16string> n = names();
  ASSERT_EQ(n.size(), 4u);
  EXPECT_EQ(n[0], u"obj/chest/wood.mtrl");
  // Source 0 marks an entry from the mesh's folder, 1 one from the material folders.
  EXPECT_EQ(MaterialListWin.entries[0].source, 0);
  EXPECT_EQ(n[1], u"Mtrl/a.mtrl");
  EXPECT_EQ(n[2], u"Material/b.mtrl");
  EXPECT_EQ(n[3], u"Materials/sub/c.MTRL");
  EXPECT_EQ(MaterialListWin.entries[3].source, 1);
  // Showing it again while visible keeps the entries; the update loads them.
  frame();
  ASSERT_TRUE(MaterialListWin.entries[0].material);
  Color c = MaterialListWin.entries[0].color;
  // 0.5 * 255 = 127.5 is rounded up to 128; 1.5 is cut to 255 and -1 to 0.
  EXPECT_EQ(c.r, 128);
  EXPECT_EQ(c.g, 255) << "clamped";
  EXPECT_EQ(c.b, 0);
  // A marker entry: had show() rebuilt the list, it would be gone and the count back at 4.
  MaterialListWin.entries.New().name = Str(u"kept");
  MaterialListWin.show();
  EXPECT_EQ(MaterialListWin.entries.count, 5);
  MaterialListWin.toggle(nullptr);
  EXPECT_TRUE(MaterialListWin.hidden);
}

TEST_F(MaterialListTest, TheWorldEditorLeavesOutAlphaAndFurMaterials) {
  write("Mtrl/a.mtrl");
  write("Mtrl/b.mtrl", MTECH_ALPHA_TEST);
  write("Mtrl/c.mtrl", MTECH_FUR);
  write("Mtrl/d.mtrl", MTECH_BLEND);
  write("Mtrl/e.mtrl");
  ActiveEditor = EDITOR_WORLD;
  MaterialListWin.toggle(nullptr);
  // Materials are loaded in the list's update, and a technique is known only from the loaded
  // material, so the list gets several frames to sort out five files.
  for (Int i = 0; i < 10; i++) frame();
  // In the order the folder lists them.
  std::vector<std::u16string> n = names();
  // The order of a folder listing is not fixed, so both sides are compared sorted.
  std::sort(n.begin(), n.end());
  EXPECT_EQ(n, (std::vector<std::u16string>{u"Mtrl/a.mtrl", u"Mtrl/e.mtrl"}));
}

TEST_F(MaterialListTest, LeftClickAppliesRightClickEdits) {
  write("Mtrl/a.mtrl");
  MaterialLinks.modelApplyMaterial = Apply;
  Applied.clear();
  ActiveEditor = EDITOR_MODEL;
  MaterialListWin.toggle(nullptr);
  frame();
  ASSERT_TRUE(MaterialListWin.entries[0].material);
  Accept = false;
  clickRow(SDL_BUTTON_LEFT);
  EXPECT_EQ(U(MaterialListWin.list.desc),
            u"Material \"Mtrl\\a.mtrl\"\nPress LMB to apply material\nPress RMB to edit material");
  // Apply was called once although it refused; only the hiding depends on its answer.
  EXPECT_EQ(Applied.size(), 1u);
  EXPECT_FALSE(MaterialListWin.hidden) << "refused: the list stays";
  Accept = true;
  clickRow(SDL_BUTTON_LEFT);
  EXPECT_EQ(Applied.size(), 2u);
  EXPECT_EQ(Applied[1], MaterialListWin.entries[0].material.resource());
  EXPECT_TRUE(MaterialListWin.hidden);
  // The accepted click closed the list, so it is opened again and given a frame to load its
  // entries before the right click.
  MaterialListWin.toggle(nullptr);
  frame();
  clickRow(SDL_BUTTON_RIGHT);
  EXPECT_EQ(e.current.resource(), MaterialListWin.entries[0].material.resource());
  EXPECT_TRUE(MaterialListWin.hidden);
}

} // namespace
} // namespace KV
