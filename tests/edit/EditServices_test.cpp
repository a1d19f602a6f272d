// Shared editor services: texts by language, the edited-files tree (extensions, the data folder,
// "..", case-only folder names, sort order), store pushes, material folders and the ".gfx" made
// beside a foreign image (kept while up to date, rebuilt when older, atomic on failure).
#include "edit/EditServices.h"
#include "game/ObjectParams.h"
#include "graphics/Image.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "mesh/MeshBundle.h"
#include "misc/App.h"
#include "misc/FileSystem.h"
#include "misc/PakSet.h"
#include "mesh/Skeleton.h"
#include "physics/PhysBody.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <fstream>
#include <string>
#include <vector>

namespace KV {
namespace {

using namespace Edit;
using KV::Test::S;

std::string Utf8(const Str &s) {
  std::string out;
  for (CChar *c = s.text(); *c; c++) out += char(*c < 128 ? *c : '?');
  return out;
}

// The tree as "name/" for folders and "name" for files, depth by indentation.
void Dump(const Memc<EditedFile> &list, std::vector<std::string> &out, const std::string &indent = "") {
  for (Int i = 0; i < list.count; i++) {
    out.push_back(indent + Utf8(list[i].name) + (list[i].flag ? "" : "/"));
    Dump(list[i].children, out, indent + "  ");
  }
}

TEST(EditServices, LanguageTextPicksTheApplicationLanguage) {
  Int saved = App.language;
  struct Case {
    Int lang;
    std::string three, four;
  };
  const Case cases[] = {{LANG_POLISH, "pl", "pl"}, {LANG_GERMAN, "de", "de"}, {LANG_RUSSIAN, "ru", "ru"},
                        {LANG_PORTUGUESE, "en", "pt"}, {LANG_ENGLISH, "en", "en"}, {LANG_FRENCH, "en", "en"}};
  for (const Case &c : cases) {
    App.language = c.lang;
    EXPECT_EQ(Utf8(LanguageText3(u"en", LANG_POLISH, u"pl", LANG_GERMAN, u"de", LANG_RUSSIAN, u"ru")), c.three) << c.lang;
    EXPECT_EQ(Utf8(LanguageText4(u"en", LANG_POLISH, u"pl", LANG_GERMAN, u"de", LANG_RUSSIAN, u"ru", LANG_PORTUGUESE,
                                 u"pt")),
              c.four)
        << c.lang;
  }
  App.language = saved;
}

struct EditedFilesTest : testing::Test {
  KV::Test::TempDir dir{"kv_edited"};
  Str data;
  void SetUp() override {
    EditedFiles.del();
    data = S(dir.path + "/Data/");
    Paks.dataFolder(data);
  }
  void TearDown() override {
    Paks.dataFolder(Str());
    EditedFiles.del();
  }
  std::vector<std::string> tree() {
    std::vector<std::string> out;
    Dump(EditedFiles, out);
    return out;
  }
};

TEST_F(EditedFilesTest, RecordsOnlyTrackedKindsInsideTheDataFolder) {
  MarkFileEdited(data + u"obj/tree.png", true);                // not a tracked kind
  MarkFileEdited(data + u"obj/tree.mesh", false);              // off
  MarkFileEdited(u"/elsewhere/obj/rock.mesh", true);           // a full path outside
  MarkFileEdited(data + u"../outside/rock.mesh", true);        // leaves the data folder by ".."
  MarkFileEdited(u"obj/../../rock.obj", true);                 // a relative path that climbs out
  EXPECT_TRUE(tree().empty());
  MarkFileEdited(data + u"obj/./sub/../tree.MESH", true);      // resolves inside
  MarkFileEdited(u"mat\\stone.mtrl", true);                    // relative, backslashes
  MarkFileEdited(data + u"phys/stone.phys", true);
  const std::vector<std::string> want = {"mat/", "  stone.mtrl", "obj/", "  tree.MESH", "phys/", "  stone.phys"};
  EXPECT_EQ(tree(), want);
}

TEST_F(EditedFilesTest, CaseOnlyFoldersMergeAndListsStaySorted) {
  MarkFileEdited(u"Obj/b.obj", true);
  MarkFileEdited(u"obj/A.obj", true);
  MarkFileEdited(u"OBJ/c.obj", true);
  MarkFileEdited(u"obj/A.obj", true); // twice: unchanged
  MarkFileEdited(u"obj.obj", true);   // a file named like a folder stands after the folders
  MarkFileEdited(u"obj/obj", true);   // no tracked extension
  MarkFileEdited(u"a.mesh", true);
  const std::vector<std::string> want = {"Obj/", "  A.obj", "  b.obj", "  c.obj", "a.mesh", "obj.obj"};
  EXPECT_EQ(tree(), want);
}

TEST_F(EditedFilesTest, PushesReplaceTheStoredObjectAndRecordTheFile) {
  FolderCreate(data + u"mat");
  Str name = data + u"mat/red.mtrl";
  Material first;
  first.reset();
  first.color = Vec4(1, 0, 0, 1);
  ASSERT_TRUE(first.save(name));
  MaterialRef loaded = MaterialRef::find(name);
  ASSERT_FALSE(loaded) << "not loaded yet";
  MaterialRef held;
  held.get(name);
  ASSERT_TRUE(held);
  Material edited;
  edited.reset();
  edited.color = Vec4(0, 0, 1, 1);
  ReplaceStoredMaterial(edited, name);
  MaterialRef again = MaterialRef::find(name);
  ASSERT_TRUE(again);
  EXPECT_FLOAT_EQ(again->color.z, 1) << "the next lookup gives the pushed copy";
  EXPECT_EQ(again.resource(), held.resource()) << "the same stored object, changed in place";
  const std::vector<std::string> want = {"mat/", "  red.mtrl"};
  EXPECT_EQ(tree(), want);
  // A file the store does not hold changes no store but is recorded.
  ReplaceStoredMaterial(edited, data + u"mat/blue.mtrl");
  EXPECT_FALSE(MaterialRef::find(data + u"mat/blue.mtrl"));
  EXPECT_EQ(tree().size(), 3u);
}

TEST_F(EditedFilesTest, AnObjectPushReappliesBasesOfLoadedObjects) {
  FolderCreate(data + u"obj");
  Str baseName = data + u"obj/base.obj", childName = data + u"obj/child.obj";
  ObjectParams base;
  base.setInt1(true, 1);
  ASSERT_TRUE(base.save(baseName));
  {
    ObjectParams child;
    ObjectParamsRef b;
    b.get(baseName);
    ASSERT_TRUE(b);
    child.setBase(b);
    ASSERT_TRUE(child.save(childName));
  }
  ObjectParamsRef child;
  child.get(childName);
  ASSERT_TRUE(child);
  ASSERT_EQ(child->int1, 1) << "inherited";
  static Int weBases, weRecreated, weRefresh;
  weBases = weRecreated = weRefresh = 0;
  ObjectPushHooks.updateBases = [] { weBases++; };
  ObjectPushHooks.recreateObjects = [] { weRecreated++; };
  ObjectPushHooks.refresh = [] { weRefresh++; };
  ObjectParams edited;
  edited.setInt1(true, 7);
  ReplaceStoredObject(edited, baseName);
  EXPECT_EQ(ObjectParamsRef::find(baseName)->int1, 7) << "the stored base took the edit";
  EXPECT_EQ(child->int1, 7) << "the loaded child re-applied its base";
  EXPECT_EQ(weBases, 1);
  EXPECT_EQ(weRecreated, 1);
  EXPECT_EQ(weRefresh, 1);
  EXPECT_TRUE(tree().empty()) << "a loaded object is not recorded";
  ReplaceStoredObject(edited, data + u"obj/other.obj");
  EXPECT_EQ(tree(), (std::vector<std::string>{"obj/", "  other.obj"})) << "one that is not loaded is";
  EXPECT_EQ(weBases, 1);
  EXPECT_EQ(weRefresh, 2);
  ObjectPushHooks = ObjectPushHookSet();
}

TEST_F(EditedFilesTest, AMeshPushRebuildsTheStoredMesh) {
  FolderCreate(data + u"mesh");
  Str name = data + u"mesh/box.mesh";
  Mesh small;
  small.createParts(1);
  small.parts[0].geometry.createBox(Box(Vec(-1, -1, -1), Vec(1, 1, 1)));
  small.parts[0].buildRender(false);
  small.computeBox();
  ASSERT_TRUE(small.save(name));
  MeshRef held;
  held.get(name);
  ASSERT_TRUE(held);
  Mesh big;
  big.createParts(2);
  for (Int i = 0; i < 2; i++) {
    big.parts[i].geometry.createBox(Box(Vec(-3, -3, -3), Vec(3, 3, 3)));
    big.parts[i].buildRender(false);
  }
  big.computeBox();
  ReplaceStoredMesh(big, name);
  EXPECT_EQ(MeshRef::find(name).resource(), held.resource());
  EXPECT_EQ(held->parts.count, 2);
  EXPECT_EQ(tree(), (std::vector<std::string>{"mesh/", "  box.mesh"}));
}

TEST_F(EditedFilesTest, BodyAndSkeletonPushes) {
  FolderCreate(data + u"phys");
  Str bodyName = data + u"phys/crate.phys";
  PhysBody one;
  PhysPart &p = one.newPart();
  p.type = PHYS_SHAPE;
  p.shape = Shape(Box(Vec(-1, -1, -1), Vec(1, 1, 1)));
  p.density = 1;
  ASSERT_TRUE(one.save(bodyName));
  PhysBodyRef held;
  held.get(bodyName);
  ASSERT_TRUE(held);
  PhysBody two;
  two.density = 3;
  for (Int i = 0; i < 2; i++) {
    PhysPart &q = two.newPart();
    q.type = PHYS_SHAPE;
    q.shape = Shape(Box(Vec(0, 0, 0), Vec(Flt(i + 1), 1, 1)));
    q.density = 2;
  }
  ReplaceStoredPhysBody(two, bodyName);
  EXPECT_FLOAT_EQ(held->density, 3) << "the first value";
  ASSERT_EQ(held->parts.count, 2) << "the part list, resized to the source's";
  EXPECT_FLOAT_EQ(held->parts[1].shape.box.max.x, 2);
  EXPECT_EQ(tree(), (std::vector<std::string>{"phys/", "  crate.phys"}));

  // A skeleton push records nothing, and changes nothing that is not loaded.
  FolderCreate(data + u"skel");
  Str skelName = data + u"skel/body.skel";
  Skeleton bones;
  bones.setBoneCount(1);
  ASSERT_TRUE(bones.save(skelName));
  ReplaceStoredSkeleton(bones, skelName);
  EXPECT_FALSE(SkeletonStore.find(skelName, Str(), true)) << "not loaded: left alone";
  Skeleton *loaded = SkeletonStore.get(skelName, Str(), false);
  ASSERT_TRUE(loaded);
  Skeleton more;
  more.setBoneCount(2);
  ReplaceStoredSkeleton(more, skelName);
  EXPECT_EQ(loaded->bones.count, 2);
  EXPECT_EQ(tree().size(), 2u);
}

TEST_F(EditedFilesTest, MaterialFolderPrefersTexturesInsideTheDataOrModelFolder) {
  struct Case {
    std::string texture, model, want;
  };
  const std::string d = Utf8(data);
  const Case cases[] = {
      {d + "tex", "/models/car", d + "tex"},
      {"/models/car/tex", "/models/car", "/models/car/tex"},
      {"/models/CAR/tex", "/models/car", "/models/CAR/tex"},
      {"/models/carpet/tex", "/models/car", "/models/car"}, // not at a component boundary
      {"/other/tex", "", "/other/tex"},                     // an empty model folder holds all
      {"/other/tex", "/models/car", "/models/car"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Utf8(ChooseMaterialFolder(S(c.texture), S(c.model))), c.want) << c.texture << " in " << c.model;
}

// --- images ---

void WritePng(const std::string &path, Color c) {
  Image img;
  ASSERT_TRUE(img.createTry(4, 4, 1, R8G8B8A8, IMAGE_SOFT, 1, false));
  for (Int y = 0; y < 4; y++)
    for (Int x = 0; x < 4; x++) img.color(x, y, c);
  ASSERT_TRUE(img.exportPNG(S(path)));
}

void SetTime(const std::string &path, time_t t) {
  struct utimbuf u = {t, t};
  ASSERT_EQ(utime(path.c_str(), &u), 0);
}

time_t TimeOf(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

Color FirstPixel(const std::string &path) {
  Image img;
  if (!img.loadFile(S(path))) return Color(0, 0, 0, 0);
  return img.getColor(0, 0);
}

TEST(ConvertImageToGfx, KeepsAnUpToDateGfxAndRebuildsAnOlderOne) {
  KV::Test::TempDir dir("kv_gfx");
  const std::string png = dir / "wall.png", gfx = dir / "wall.gfx";
  WritePng(png, Color(255, 0, 0));
  SetTime(png, 1700000000);
  EXPECT_EQ(Utf8(ConvertImageToGfx(S(png))), gfx);
  EXPECT_EQ(TimeOf(gfx), 1700000000) << "the .gfx takes the source's time";
  EXPECT_EQ(FirstPixel(gfx).r, 255);
  // A new source with the same time: the .gfx counts as up to date and is not rebuilt.
  WritePng(png, Color(0, 255, 0));
  SetTime(png, 1700000001);
  EXPECT_EQ(Utf8(ConvertImageToGfx(S(png))), gfx);
  EXPECT_EQ(FirstPixel(gfx).r, 255) << "within a second: kept";
  // Two seconds newer: rebuilt.
  SetTime(png, 1700000002);
  EXPECT_EQ(Utf8(ConvertImageToGfx(S(png))), gfx);
  EXPECT_EQ(FirstPixel(gfx).g, 255);
  EXPECT_EQ(TimeOf(gfx), 1700000002);
}

TEST(ConvertImageToGfx, ARebuiltGfxReplacesTheStoredImage) {
  KV::Test::TempDir dir("kv_gfx");
  const std::string png = dir / "wall.png", gfx = dir / "wall.gfx";
  WritePng(png, Color(255, 0, 0));
  SetTime(png, 1700000000);
  ASSERT_EQ(Utf8(ConvertImageToGfx(S(png))), gfx);
  ImageRef held;
  held.get(S(gfx));
  ASSERT_TRUE(held);
  Image *stored = held.resource();
  WritePng(png, Color(0, 0, 255));
  SetTime(png, 1700000100);
  ASSERT_EQ(Utf8(ConvertImageToGfx(S(png))), gfx);
  EXPECT_EQ(ImageRef::find(S(gfx)).resource(), stored);
  EXPECT_EQ(held->getColor(0, 0).b, 255) << "the users of the stored image see the new pixels";
}

TEST(ConvertImageToGfx, GivesThePathBackWithoutAUsableSource) {
  KV::Test::TempDir dir("kv_gfx");
  EXPECT_EQ(Utf8(ConvertImageToGfx(Str())), "");
  EXPECT_EQ(Utf8(ConvertImageToGfx(u"a/b.GFX")), "a/b.GFX");
  const std::string missing = dir / "none.png";
  EXPECT_EQ(Utf8(ConvertImageToGfx(S(missing))), missing);
  const std::string bad = dir / "bad.png";
  std::ofstream(bad) << "not an image";
  EXPECT_EQ(Utf8(ConvertImageToGfx(S(bad))), bad);
  EXPECT_FALSE(DiskExists(S(dir / "bad.gfx")));
}

TEST(ConvertImageToGfx, AFailedWriteKeepsTheOldFile) {
  KV::Test::TempDir dir("kv_gfx");
  const std::string png = dir / "wall.png", gfx = dir / "wall.gfx";
  WritePng(png, Color(255, 0, 0));
  SetTime(png, 1700000000);
  ASSERT_EQ(Utf8(ConvertImageToGfx(S(png))), gfx);
  WritePng(png, Color(0, 0, 255));
  SetTime(png, 1700000100);
  {
    KV::Test::FileSizeLimit limit(64); // the new .gfx cannot be written whole
    EXPECT_EQ(Utf8(ConvertImageToGfx(S(png))), png) << "a failed save gives the source back";
  }
  EXPECT_EQ(FirstPixel(gfx).r, 255) << "the old .gfx is whole";
  EXPECT_EQ(KV::Test::FolderNames(dir.path), (std::vector<std::string>{"wall.gfx", "wall.png"})) << "no temporary left";
}

TEST(PrepareMeshForSave, DropsEditingComponentsAndLaterLevelsGeometry) {
  Mesh mesh;
  mesh.createParts(1);
  mesh.parts[0].geometry.createBox(Box(Vec(-1, -1, -1), Vec(1, 1, 1)));
  MeshLevel &l1 = mesh.addLevel();
  l1.parts.setNum(1);
  l1.parts[0].geometry.createBox(Box(Vec(-1, -1, -1), Vec(1, 1, 1)));
  PrepareMeshForSave(mesh);
  EXPECT_GT(mesh.parts[0].geometry.vtx.count, 0) << "level 0 keeps its editable geometry";
  EXPECT_EQ(mesh.level(1).parts[0].geometry.vtx.count, 0) << "further levels free theirs";
  EXPECT_FLOAT_EQ(mesh.box.max.x, 1);
  EXPECT_EQ(mesh.parts[0].geometry.components() & EDIT_ONLY_COMPONENTS, 0u);
}

} // namespace
} // namespace KV
