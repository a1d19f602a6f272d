// Shared editor services: texts by language, the edited-files tree (extensions, the data folder,
// "..", case-only folder names, sort order), store pushes, material folders and the ".gfx" made
// beside a foreign image (kept while up to date, rebuilt when older, atomic on failure).
#include "edit/EditServices.h"
#include "game/ObjectParams.h"
#include "graphics/Display.h"
#include "graphics/Image.h"
#include "import/Import.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "mesh/MeshBundle.h"
#include "misc/App.h"
#include "misc/FileSystem.h"
#include "misc/PakSet.h"
#include "mesh/Skeleton.h"
#include "physics/PhysBody.h"
#include "port/gpu/RecordingDevice.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace KV {
namespace {

using namespace Edit;
using KV::Test::S;

// Only ASCII comes through unchanged: each UTF-16 unit from 128 up becomes '?'. That is enough for
// the names and paths compared in these tests.
std::string Utf8(const Str &s) {
  std::string out;
  for (CChar *c = s.text(); *c; c++) out += char(*c < 128 ? *c : '?');
  return out;
}

// The tree as "name/" for folders and "name" for files, depth by indentation.
void Dump(const Memc<EditedFile> &list, std::vector<std::string> &out, const std::string &indent = "") {
  for (Int i = 0; i < list.count; i++) {
    // A zero flag marks a folder, which gets the trailing slash. Its children follow directly
    // below it, two spaces deeper.
    out.push_back(indent + Utf8(list[i].name) + (list[i].flag ? "" : "/"));
    Dump(list[i].children, out, indent + "  ");
  }
}

// The first text is the fallback for a language that isn't listed. Portuguese shows the
// difference: the three-language form doesn't name it and gives "en", the four-language form gives
// "pt".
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

// EditedFiles and the data folder are global, so each test starts from an empty tree and leaves
// one behind. The data path points into the temporary folder and ends with a slash, so tests can
// append names directly. The folder itself isn't made here; tests that write files create what
// they need.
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
  // The whole tree as lines, so one comparison covers names, nesting and order.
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
  // "obj/./sub/../tree.MESH" comes down to "obj/tree.MESH": the extension is matched without
  // regard to case, but the name keeps its own. "mat" leads although "obj" was recorded first,
  // because each list is kept sorted.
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
  // The folder keeps the spelling it was first recorded with, "Obj", and the other two spellings
  // join it. Names sort without regard to case, so "A.obj" stands before "b.obj". Folders come
  // before files, which is why "a.mesh" follows "Obj/".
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
  // find() only looks the name up in the store, while get() below loads the file. The push needs a
  // stored object to change, so the material is first shown to be absent and then loaded.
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
  // Users that already hold a reference see the edit only because the object stays the same and
  // its values are replaced.
  EXPECT_EQ(again.resource(), held.resource()) << "the same stored object, changed in place";
  const std::vector<std::string> want = {"mat/", "  red.mtrl"};
  EXPECT_EQ(tree(), want);
  // A file the store does not hold changes no store but is recorded.
  ReplaceStoredMaterial(edited, data + u"mat/blue.mtrl");
  EXPECT_FALSE(MaterialRef::find(data + u"mat/blue.mtrl"));
  // Three lines: the folder "mat/" and the two materials in it.
  EXPECT_EQ(tree().size(), 3u);
}

TEST_F(EditedFilesTest, AnObjectPushReappliesBasesOfLoadedObjects) {
  FolderCreate(data + u"obj");
  Str baseName = data + u"obj/base.obj", childName = data + u"obj/child.obj";
  ObjectParams base;
  base.setInt1(true, 1);
  ASSERT_TRUE(base.save(baseName));
  {
    // The scope ends the child and its reference to the base before the child is loaded below, so
    // the inherited value there comes through the saved file and not from this object.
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
  // Statics, because a lambda can use them without a capture. They are set to zero on a separate
  // line, since a static's initialiser runs only once even if the test is repeated.
  static Int weBases, weRecreated, weRefresh;
  weBases = weRecreated = weRefresh = 0;
  ObjectPushHooks.updateBases = [] { weBases++; };
  ObjectPushHooks.recreateObjects = [] { weRecreated++; };
  ObjectPushHooks.refresh = [] { weRefresh++; };
  ObjectParams edited;
  edited.setInt1(true, 7);
  // Changing the base in the store isn't enough: the child holds a value it took from the base
  // earlier, 1, and has to apply the base again to get 7.
  ReplaceStoredObject(edited, baseName);
  EXPECT_EQ(ObjectParamsRef::find(baseName)->int1, 7) << "the stored base took the edit";
  EXPECT_EQ(child->int1, 7) << "the loaded child re-applied its base";
  EXPECT_EQ(weBases, 1);
  EXPECT_EQ(weRecreated, 1);
  EXPECT_EQ(weRefresh, 1);
  EXPECT_TRUE(tree().empty()) << "a loaded object is not recorded";
  // Nothing loaded can depend on this object, so only the refresh hook runs: its count goes from 1
  // to 2 while the bases count stays at 1.
  ReplaceStoredObject(edited, data + u"obj/other.obj");
  EXPECT_EQ(tree(), (std::vector<std::string>{"obj/", "  other.obj"})) << "one that is not loaded is";
  EXPECT_EQ(weBases, 1);
  EXPECT_EQ(weRefresh, 2);
  // The hooks are global, so they go back to a default set before the next test pushes an object.
  ObjectPushHooks = ObjectPushHookSet();
}

TEST_F(EditedFilesTest, AMeshPushRebuildsTheStoredMesh) {
  FolderCreate(data + u"mesh");
  Str name = data + u"mesh/box.mesh";
  Mesh small;
  small.createParts(1);
  small.parts[0].geometry.createBox(Box(Vec(-1, -1, -1), Vec(1, 1, 1)));
  // The stored mesh and the pushed one both get render data built from their box geometry, the
  // mesh in the file before it is saved.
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
  // The file on disk has one part and the pushed mesh has two, so a count of 2 on the earlier
  // reference shows that the stored mesh took the new content.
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
    // The boxes reach x = 1 and x = 2, so the two parts can be told apart: parts[1] must show 2
    // after the push.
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
  // The file exists but the store has never loaded it. The push must not load it as a side effect,
  // which the lookup below checks.
  ReplaceStoredSkeleton(bones, skelName);
  EXPECT_FALSE(SkeletonStore.find(skelName, Str(), true)) << "not loaded: left alone";
  Skeleton *loaded = SkeletonStore.get(skelName, Str(), false);
  ASSERT_TRUE(loaded);
  Skeleton more;
  more.setBoneCount(2);
  ReplaceStoredSkeleton(more, skelName);
  EXPECT_EQ(loaded->bones.count, 2);
  // Still only the folder "phys/" and "crate.phys" from the body push: neither skeleton push added
  // a line.
  EXPECT_EQ(tree().size(), 2u);
}

TEST_F(EditedFilesTest, MaterialFolderPrefersTexturesInsideTheDataOrModelFolder) {
  struct Case {
    std::string texture, model, want;
  };
  const std::string d = Utf8(data);
  // The texture's folder is used when it lies in the data folder or the model folder, otherwise
  // the model folder is. The match ignores case and has to end at a whole folder name:
  // "/models/carpet" starts with "/models/car" as text, but the next character is 'p' and not a
  // slash.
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

// --- material files from import descriptions ---

void WritePng(const std::string &path, Color c);

// Textures are made on the recording device; the model lies in the data folder's "car".
struct MaterialFilesTest : EditedFilesTest {
  GPU::RecordingDevice device;
  std::string model;
  // The base SetUp comes first because the model path is built from the data path it sets. The
  // device is in place before any test makes a texture, and creating "car/tex" creates the data
  // folder above it too.
  void SetUp() override {
    EditedFilesTest::SetUp();
    InitMaterials();
    D3DDevice = &device;
    model = Utf8(data) + "car";
    std::filesystem::create_directories(model + "/tex");
  }
  // The stores are emptied while the device is still set, since their images were made on it. Only
  // then is the device pointer cleared.
  void TearDown() override {
    MaterialStore.del();
    ImageStore.del();
    D3DDevice = nullptr;
    EditedFilesTest::TearDown();
  }
  static ImportMaterialDesc Desc(const char *name, const std::string &color = std::string()) {
    ImportMaterialDesc d;
    d.name = S(name);
    d.colorMap = S(color);
    return d;
  }
  // Runs the conversion on the model folder and gives back the names it reports. The list goes in
  // with a stale entry, so a comparison with the result also shows that old content is dropped.
  std::vector<std::string> run(const Memc<ImportMaterialDesc> &descs, Bool expectOk = true) {
    Memc<Str> names;
    names.New() = u"left over";
    EXPECT_EQ(CreateMaterialFiles(S(model), descs, names), expectOk);
    std::vector<std::string> out;
    for (Int i = 0; i < names.count; i++) out.push_back(Utf8(names[i]));
    return out;
  }
};

TEST_F(MaterialFilesTest, NamesOneFilePerNamedDescriptionAndKeepsExistingFiles) {
  Memc<ImportMaterialDesc> descs;
  descs.New() = Desc("Paint:Red");             // unsafe characters dropped
  descs.New() = Desc("", "/nowhere/wood.png"); // unnamed: the colour map's file name
  descs.New() = Desc("");                      // neither: skipped
  descs.New() = Desc("PaintRed");              // the same safe name as the first: only named
  descs.New() = Desc("Kept");
  // Descriptions 0 and 3 share one safe file name but differ in colour, red and green, so the
  // colour read back tells which of them wrote the file.
  descs[0].color = Vec4(1, 0, 0, 1);
  descs[3].color = Vec4(0, 1, 0, 1);
  const std::string kept = model + "/Kept.mtrl";
  std::ofstream(kept) << "somebody's own file";
  // The names run parallel to the descriptions, so the skipped one leaves an empty entry and later
  // indices still match. The colour map that doesn't exist costs only the texture: its material is
  // written in the model folder and the run still succeeds.
  const std::vector<std::string> want = {model + "/PaintRed.mtrl", model + "/wood.png.mtrl", "", model + "/PaintRed.mtrl",
                                         kept};
  EXPECT_EQ(run(descs), want);
  Material back;
  ASSERT_TRUE(back.load(S(want[0])));
  EXPECT_FLOAT_EQ(back.color.x, 1) << "the first description wrote the file";
  EXPECT_FLOAT_EQ(back.color.y, 0);
  std::ifstream in(kept);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "somebody's own file") << "an existing material file is never overwritten";
  // "Kept.mtrl" is missing here although it was named in the result: nothing was written to it, so
  // nothing was edited.
  EXPECT_EQ(tree(), (std::vector<std::string>{"car/", "  PaintRed.mtrl", "  wood.png.mtrl"}))
      << "the files written are recorded as edited";
}

TEST_F(MaterialFilesTest, ANewFileTakesTheDescriptionsValues) {
  Memc<ImportMaterialDesc> descs;
  // The chained assignment binds d to the element inside the list, so the values set below are the
  // ones the conversion reads.
  ImportMaterialDesc &d = descs.New() = Desc("Glass");
  d.cull = false;
  d.technique = MTECH_BLEND;
  d.color = Vec4(0.2f, 0.4f, 0.6f, 0.5f);
  d.emissive = Vec(0.1f, 0.2f, 0.3f);
  // The largest component stands in the middle, so taking the first or the last one would fail the
  // check for 0.7.
  d.specular = Vec(0.3f, 0.7f, 0.5f);
  ASSERT_EQ(run(descs), std::vector<std::string>{model + "/Glass.mtrl"});
  Material back;
  ASSERT_TRUE(back.load(S(model + "/Glass.mtrl")));
  EXPECT_EQ(back.cull, 0);
  EXPECT_EQ(back.technique, MTECH_BLEND);
  EXPECT_FLOAT_EQ(back.color.w, 0.5f);
  EXPECT_FLOAT_EQ(back.color.y, 0.4f);
  EXPECT_FLOAT_EQ(back.lightMapColor.z, 0.3f) << "the emissive colour";
  EXPECT_FLOAT_EQ(back.specular, 0.7f) << "the largest specular component";
  EXPECT_FALSE(back.base0);
}

TEST_F(MaterialFilesTest, TexturesAreBuiltBesideTheirSourcesOrTakenWhenMade) {
  // Built: a colour map inside the model folder gives its ".gfx" in the same folder, and the
  // material file goes beside its textures.
  const std::string wood = model + "/tex/wood.png", light = model + "/tex/shade.png";
  WritePng(wood, Color(200, 120, 40));
  WritePng(light, Color(90, 90, 90));
  Memc<ImportMaterialDesc> descs;
  ImportMaterialDesc &d = descs.New() = Desc("Wood", wood);
  d.lightMap = S(light);
  // Without a light map this value would be stored as it is, as in the test above. With one, the
  // stored colour must become 1.
  d.emissive = Vec(0.2f, 0.2f, 0.2f);
  ASSERT_EQ(run(descs), std::vector<std::string>{model + "/tex/Wood.mtrl"});
  ASSERT_TRUE(DiskExists(S(model + "/tex/wood.gfx")));
  ASSERT_TRUE(DiskExists(S(model + "/tex/shade.gfx")));
  Material back;
  ASSERT_TRUE(back.load(S(model + "/tex/Wood.mtrl")));
  ASSERT_TRUE(back.base0);
  // 4 is the width WritePng gives its images, so the saved material really leads to the texture
  // built from it.
  EXPECT_EQ(back.base0->w, 4);
  EXPECT_TRUE(back.lightMap);
  EXPECT_FLOAT_EQ(back.lightMapColor.x, 1) << "a light map makes the emissive colour white";

  // Taken: a second material over the same colour map finds the ".gfx" and builds nothing.
  const std::string gfx = model + "/tex/wood.gfx";
  // The file's state is noted before the second run, to compare with its state after it.
  struct stat before;
  ASSERT_EQ(stat(gfx.c_str(), &before), 0);
  // With both stores empty the second run can't reuse a loaded image: it has to find the .gfx on
  // disk.
  ImageStore.del();
  MaterialStore.del();
  Memc<ImportMaterialDesc> again;
  again.New() = Desc("Wood2", wood);
  again[0].normalMap = S(model + "/tex/missing_n.png"); // named, so the normal strength is set
  ASSERT_EQ(run(again), std::vector<std::string>{model + "/tex/Wood2.mtrl"});
  struct stat after;
  ASSERT_EQ(stat(gfx.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  // A rebuild that writes a new file and moves it over the old one would change the inode, even if
  // the new file were given the same time.
  EXPECT_EQ(after.st_ino, before.st_ino) << "the made texture was not built again";
  Material taken;
  ASSERT_TRUE(taken.load(S(model + "/tex/Wood2.mtrl")));
  EXPECT_TRUE(taken.base0);
  EXPECT_FLOAT_EQ(taken.normalScale, 1) << "adjusted for the maps the description names";
}

TEST_F(MaterialFilesTest, TexturesFromOutsideAreBuiltInTheModelFolder) {
  // A second temporary folder, beside the data folder and not in it, so neither the data nor the
  // model folder contains the texture.
  KV::Test::TempDir outside("kv_tex");
  const std::string wood = outside / "bark.tga.png";
  WritePng(wood, Color(10, 200, 10));
  Memc<ImportMaterialDesc> descs;
  descs.New() = Desc("Bark", wood);
  // The texture's folder lies outside the data and model folders: the material and its texture
  // go to the model's folder, the texture named without its two extensions.
  ASSERT_EQ(run(descs), std::vector<std::string>{model + "/Bark.mtrl"});
  EXPECT_TRUE(DiskExists(S(model + "/bark.gfx")));
  EXPECT_EQ(KV::Test::FolderNames(outside.path), std::vector<std::string>{"bark.tga.png"}) << "nothing written outside";
}

TEST_F(MaterialFilesTest, AFailedWriteOrBuildGivesFalse) {
  Memc<ImportMaterialDesc> descs;
  descs.New() = Desc("Big");
  std::vector<std::string> names;
  {
    // The limit holds for the whole process, so its scope ends before the second half of the test,
    // which has to write files again.
    KV::Test::FileSizeLimit limit(16); // the material cannot be written whole
    names = run(descs, false);
  }
  EXPECT_EQ(names, std::vector<std::string>{model + "/Big.mtrl"}) << "the path stays named";
  // "tex" is the folder SetUp made, so the failed save left nothing of its own in the model
  // folder.
  EXPECT_EQ(KV::Test::FolderNames(model), std::vector<std::string>{"tex"}) << "no file, no temporary";
  EXPECT_TRUE(tree().empty()) << "nothing pushed or recorded";

  // A colour map that is there but no image: the material is written without it, and false.
  const std::string bad = model + "/tex/broken.png";
  // The unnamed stream closes at the end of the statement, so the text is on disk before the
  // conversion reads it. Unlike a colour map that doesn't exist, one that exists but can't be read
  // makes the run report failure.
  std::ofstream(bad) << "not an image";
  Memc<ImportMaterialDesc> broken;
  broken.New() = Desc("Broken", bad);
  EXPECT_EQ(run(broken, false), std::vector<std::string>{model + "/tex/Broken.mtrl"});
  Material back;
  ASSERT_TRUE(back.load(S(model + "/tex/Broken.mtrl")));
  EXPECT_FALSE(back.base0);
}

// --- images ---

void WritePng(const std::string &path, Color c) {
  Image img;
  // A failed ASSERT returns only from this function. The calling test goes on, with the failure
  // recorded.
  ASSERT_TRUE(img.createTry(4, 4, 1, R8G8B8A8, IMAGE_SOFT, 1, false));
  // One colour fills the image, so reading a single pixel later is enough to tell which version of
  // the source a .gfx was made from.
  for (Int y = 0; y < 4; y++)
    for (Int x = 0; x < 4; x++) img.color(x, y, c);
  ASSERT_TRUE(img.exportPNG(S(path)));
}

// Sets access and modification time to the same whole second, so the tests decide which file
// counts as newer without waiting for the clock.
void SetTime(const std::string &path, time_t t) {
  struct utimbuf u = {t, t};
  ASSERT_EQ(utime(path.c_str(), &u), 0);
}

// Gives 0 for a file that can't be examined, which matches none of the times the tests set.
time_t TimeOf(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// An image that can't be loaded gives a colour of all zeros, so a check for a channel of 255 fails
// instead of passing by chance.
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
  // The .gfx carries the time ending in 0 and the source now ends in 1. One second apart still
  // counts as up to date, so the old red pixels stay although the source is already green.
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
  // The plain pointer is kept to compare identity later: the rebuild has to refill this object,
  // not store another one under the same name.
  Image *stored = held.resource();
  WritePng(png, Color(0, 0, 255));
  // 100 seconds newer than the .gfx, far beyond the one-second tolerance, so the next call must
  // rebuild.
  SetTime(png, 1700000100);
  ASSERT_EQ(Utf8(ConvertImageToGfx(S(png))), gfx);
  EXPECT_EQ(ImageRef::find(S(gfx)).resource(), stored);
  EXPECT_EQ(held->getColor(0, 0).b, 255) << "the users of the stored image see the new pixels";
}

TEST(ConvertImageToGfx, GivesThePathBackWithoutAUsableSource) {
  KV::Test::TempDir dir("kv_gfx");
  EXPECT_EQ(Utf8(ConvertImageToGfx(Str())), "");
  // A path that already has the extension, in either case, comes back unchanged.
  EXPECT_EQ(Utf8(ConvertImageToGfx(u"a/b.GFX")), "a/b.GFX");
  const std::string missing = dir / "none.png";
  // Without a source to read, the result is the path passed in. A caller can tell that no .gfx was
  // made by the result not ending in ".gfx".
  EXPECT_EQ(Utf8(ConvertImageToGfx(S(missing))), missing);
  const std::string bad = dir / "bad.png";
  std::ofstream(bad) << "not an image";
  EXPECT_EQ(Utf8(ConvertImageToGfx(S(bad))), bad);
  // The failed read leaves no .gfx behind, which a later call could take for an up-to-date one.
  EXPECT_FALSE(DiskExists(S(dir / "bad.gfx")));
}

TEST(ConvertImageToGfx, AFailedWriteKeepsTheOldFile) {
  KV::Test::TempDir dir("kv_gfx");
  const std::string png = dir / "wall.png", gfx = dir / "wall.gfx";
  WritePng(png, Color(255, 0, 0));
  SetTime(png, 1700000000);
  ASSERT_EQ(Utf8(ConvertImageToGfx(S(png))), gfx);
  WritePng(png, Color(0, 0, 255));
  // The source must be clearly newer than the .gfx, or the old file would be kept as up to date
  // and the failing write never tried.
  SetTime(png, 1700000100);
  {
    KV::Test::FileSizeLimit limit(64); // the new .gfx cannot be written whole
    EXPECT_EQ(Utf8(ConvertImageToGfx(S(png))), png) << "a failed save gives the source back";
  }
  // The old pixels survive because a new file takes the old one's place only once it has been
  // written whole.
  EXPECT_EQ(FirstPixel(gfx).r, 255) << "the old .gfx is whole";
  EXPECT_EQ(KV::Test::FolderNames(dir.path), (std::vector<std::string>{"wall.gfx", "wall.png"})) << "no temporary left";
}

TEST(PrepareMeshForSave, DropsEditingComponentsAndLaterLevelsGeometry) {
  Mesh mesh;
  mesh.createParts(1);
  mesh.parts[0].geometry.createBox(Box(Vec(-1, -1, -1), Vec(1, 1, 1)));
  // Both levels get the same box, so the difference after the call comes from their level alone
  // and not from their content.
  MeshLevel &l1 = mesh.addLevel();
  l1.parts.setNum(1);
  l1.parts[0].geometry.createBox(Box(Vec(-1, -1, -1), Vec(1, 1, 1)));
  PrepareMeshForSave(mesh);
  EXPECT_GT(mesh.parts[0].geometry.vtx.count, 0) << "level 0 keeps its editable geometry";
  EXPECT_EQ(mesh.level(1).parts[0].geometry.vtx.count, 0) << "further levels free theirs";
  // The test never computes the mesh's box itself, so a correct extent shows that the preparation
  // did.
  EXPECT_FLOAT_EQ(mesh.box.max.x, 1);
  // The mask must leave no bit set: level 0 keeps its vertices but loses the components that serve
  // only editing.
  EXPECT_EQ(mesh.parts[0].geometry.components() & EDIT_ONLY_COMPONENTS, 0u);
}

} // namespace
} // namespace KV
