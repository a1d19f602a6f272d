// The import dispatcher: extensions, targets it clears, the engine's own files through it, the
// formats still to come, and the texture path rules of the material descriptions.
#include "import/Import.h"

#include "graphics/Image.h"
#include "mesh/Material.h"
#include "misc/FileSystem.h"

#include "ImportTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

namespace KV {
namespace {

using namespace Test;

const char *TRIANGLE_OBJ = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// Targets holding something, to see that the dispatcher clears them.
struct Targets {
  Mesh mesh;
  Skeleton skel;
  Memc<ImportAnimation> anims;
  Memc<ImportMaterialDesc> mats;
  Memc<Int> parts;
  void fill() {
    mesh.createParts(2);
    skel.setBoneCount(3);
    anims.New().name = "old";
    mats.New().name = "old";
    parts.add(7);
  }
  Bool dispatch(const std::string &name, Bool withSkel = true) {
    return ImportDispatch(S(name), &mesh, withSkel ? &skel : nullptr, &anims, &mats, &parts);
  }
};

TEST(ImportDispatch, ChoosesByExtensionAndClearsEveryTarget) {
  TempDir dir;
  WriteFile(dir / "upper.OBJ", TRIANGLE_OBJ);
  WriteFile(dir / "lower.obj", TRIANGLE_OBJ);
  WriteFile(dir / "bones.skel", "not a skeleton");
  WriteFile(dir / "model.xyz", TRIANGLE_OBJ);
  WriteFile(dir / "noext", TRIANGLE_OBJ);
  struct Case {
    const char *file;
    Bool withSkel;
    Bool result;
    Int parts;
  };
  const Case cases[] = {
      {"upper.OBJ", true, true, 1},  // letter case of the extension is ignored
      {"lower.obj", true, true, 1},
      {"bones.skel", false, false, 0}, // no skeleton target
      {"bones.skel", true, false, 0},  // not a skeleton file
      {"model.xyz", true, false, 0},   // unknown extension
      {"noext", true, false, 0},
      {"missing.obj", true, false, 0},
  };
  for (const Case &c : cases) {
    Targets t;
    t.fill();
    EXPECT_EQ(t.dispatch(dir / c.file, c.withSkel), c.result) << c.file;
    EXPECT_EQ(t.mesh.parts.count, c.parts) << c.file;
    EXPECT_EQ(t.skel.bones.count, c.withSkel ? 0 : 3) << c.file; // a target not given is not touched
    EXPECT_EQ(t.anims.count, 0) << c.file;
    EXPECT_EQ(t.mats.count, 0) << c.file;
    EXPECT_EQ(t.parts.count, c.parts) << c.file;
  }
}

TEST(ImportDispatch, TextThatIsNoModelFailsAsColladaOrFbx) {
  TempDir dir;
  for (const char *ext : {"dae", "fbx"}) {
    std::string name = dir / (std::string("model.") + ext);
    WriteFile(name, "anything");
    Targets t;
    t.fill();
    EXPECT_FALSE(t.dispatch(name)) << ext;
    EXPECT_EQ(t.mesh.parts.count, 0) << ext;
    // The one-animation formats leave the entry they appended, and it is empty.
    Bool oneAnim = !std::strcmp(ext, "dae");
    ASSERT_EQ(t.anims.count, oneAnim ? 1 : 0) << ext;
    if (oneAnim) {
      EXPECT_EQ(t.anims[0].anim.tracks.count, 0) << ext;
    }
  }
}

// Text that is no model: the binary formats fail, BVH reads a text file of no joints as an empty
// skeleton without motion (no animation entry kept).
TEST(ImportDispatch, NoModelInTheSkinnedFormats) {
  TempDir dir;
  struct Case {
    const char *ext;
    Bool result;
    Int anims; // the one-animation formats leave the entry of a failed import, empty
  };
  const Case cases[] = {{"b3d", false, 1}, {"ms3d", false, 1}, {"psk", false, 0}, {"psa", false, 0}, {"bvh", true, 0}};
  for (const Case &c : cases) {
    std::string name = dir / (std::string("model.") + c.ext);
    WriteFile(name, "anything");
    Targets t;
    t.fill();
    EXPECT_EQ(t.dispatch(name), c.result) << c.ext;
    EXPECT_EQ(t.mesh.parts.count, 0) << c.ext;
    EXPECT_EQ(t.skel.bones.count, 0) << c.ext;
    ASSERT_EQ(t.anims.count, c.anims) << c.ext;
    if (c.anims) {
      EXPECT_EQ(t.anims[0].anim.tracks.count, 0) << c.ext;
    }
  }
}

TEST(ImportDispatch, LoadsTheEnginesOwnFiles) {
  TempDir dir;
  // A mesh of two parts, a lone part ("MSHB"), a skeleton, an animation and a material, each
  // written by the engine's writers.
  {
    Mesh m;
    m.createParts(2);
    m.parts[0].geometry.createBox(Box(Vec(0, 0, 0), Vec(1, 2, 3)));
    m.parts[1].geometry.createBox(Box(Vec(-1, -1, -1), Vec(0, 0, 0)));
    m.computeBox();
    ASSERT_TRUE(m.save(S(dir / "two.mesh")));
    File f;
    ASSERT_TRUE(f.write(S(dir / "one.mshb")));
    ASSERT_TRUE(m.parts[0].geometry.saveFile(f));
    f.close();
    Skeleton s;
    s.setBoneCount(2);
    std::strcpy(s.bones[0].name, "root");
    std::strcpy(s.bones[1].name, "arm");
    s.bones[1].parent = 0;
    ASSERT_TRUE(s.save(S(dir / "body.skel")));
    Animation a;
    a.length = 2;
    AnimationTrack &track = a.getTrack("arm");
    track.keys.poss.setNum(1);
    track.keys.poss[0].time = 0.5f;
    track.keys.poss[0].pos = Vec(1, 2, 3);
    track.keys.poss[0].tan = Vec(0, 0, 0);
    ASSERT_TRUE(a.save(S(dir / "walk.anim")));
    InitMaterials();
    Material mat;
    mat.reset();
    mat.color = Vec4(0.5f, 0.25f, 1, 0.75f);
    mat.lightMapColor = Vec(0.125f, 0, 0);
    mat.specular = 0.5f;
    mat.cull = 0;
    mat.technique = MTECH_ALPHA_TEST;
    ASSERT_TRUE(mat.save(S(dir / "stone.mtrl")));
  }

  Targets t;
  t.fill();
  ASSERT_TRUE(t.dispatch(dir / "two.mesh"));
  EXPECT_EQ(t.mesh.parts.count, 2);
  EXPECT_EQ(t.skel.bones.count, 0);
  EXPECT_NEAR(t.mesh.box.max.z, 3, 1e-6);

  ASSERT_TRUE(t.dispatch(dir / "one.MSHB"));
  EXPECT_EQ(t.mesh.parts.count, 1);
  EXPECT_EQ(t.mats.count, 0);

  ASSERT_TRUE(t.dispatch(dir / "body.skel"));
  ASSERT_EQ(t.skel.bones.count, 2);
  EXPECT_STREQ(t.skel.bones[1].name, "arm");
  EXPECT_EQ(t.mesh.parts.count, 0);

  ASSERT_TRUE(t.dispatch(dir / "walk.anim"));
  ASSERT_EQ(t.anims.count, 1);
  EXPECT_EQ(U(t.anims[0].name), u"walk");
  ASSERT_EQ(t.anims[0].anim.tracks.count, 1);
  EXPECT_EQ(t.anims[0].anim.tracks[0].keys.poss.count, 1);
  EXPECT_EQ(t.skel.bones.count, 0);

  ImageStore.mode = RESOURCE_FIND;
  ASSERT_TRUE(t.dispatch(dir / "stone.mtrl"));
  ASSERT_EQ(t.mats.count, 1);
  const ImportMaterialDesc &d = t.mats[0];
  EXPECT_EQ(U(d.name), u"stone");
  EXPECT_FALSE(d.cull);
  EXPECT_EQ(d.technique, MTECH_ALPHA_TEST);
  EXPECT_EQ(d.color.x, 0.5f);
  EXPECT_EQ(d.color.w, 0.75f);
  EXPECT_EQ(d.emissive.x, 0.125f);
  EXPECT_EQ(d.specular.y, 0.5f);
  EXPECT_EQ(d.colorMap.length(), 0);
  EXPECT_EQ(t.anims.count, 0);

  // Without the target of its kind each engine file gives false.
  EXPECT_FALSE(ImportDispatch(S(dir / "two.mesh"), nullptr, &t.skel, &t.anims, &t.mats, &t.parts));
  EXPECT_FALSE(ImportDispatch(S(dir / "walk.anim"), &t.mesh, &t.skel, nullptr, &t.mats, &t.parts));
  EXPECT_FALSE(ImportDispatch(S(dir / "stone.mtrl"), &t.mesh, &t.skel, &t.anims, nullptr, &t.parts));
  EXPECT_EQ(t.mesh.parts.count, 0);
}

TEST(ImportMaterialDesc, TexturePathsResolveBesideTheModel) {
  TempDir dir;
  std::string model = dir / "model";
  ::mkdir(model.c_str(), 0755);
  ::mkdir((model + "/sub").c_str(), 0755);
  WriteFile(model + "/wood.png", "x");
  WriteFile(model + "/sub/bark.png", "x");
  WriteFile(dir / "outside.png", "x");
  Str folder = S(model + "/");
  struct Case {
    std::string path, expect;
  };
  const Case cases[] = {
      {"", ""},
      {"nowhere/wood.png", model + "/wood.png"},     // a folder that does not exist: the name beside the model
      {"sub/../wood.png", model + "/wood.png"},      // a parent step applied
      {"sub/bark.png", model + "/sub/bark.png"},     // a relative folder that exists
      {"sub\\bark.png", model + "/sub\\bark.png"},   // a Windows separator
      {"C:\\art\\wood.png", model + "/wood.png"},    // another machine's drive
      {"C:\\art\\WOOD.PNG", model + "/WOOD.PNG"},    // letter case as the disk layer ignores it
      {model + "/sub/bark.png", model + "/sub/bark.png"}, // a full path inside the folder stays
      {"missing.png", ""},                           // found nowhere
      {"../outside.png", ""},                        // outside the model's folder tree
      {dir / "outside.png", ""},
      {"sub/..", ""},
  };
  for (const Case &c : cases) {
    Str path = S(c.path);
    FixTexturePath(path, folder);
    EXPECT_EQ(U(path), U(S(c.expect))) << c.path;
  }

  ImportMaterialDesc d;
  d.colorMap = "x/wood.png";
  d.glowMap = "x/wood.png";
  d.normalMap = "sub/bark.png";
  d.alphaMap = "none.png";
  d.fixPaths(S(model)); // a separator is added to the folder
  EXPECT_EQ(U(d.colorMap), U(S(model + "\\wood.png")));
  EXPECT_EQ(U(d.glowMap), u"x/wood.png"); // never changed
  EXPECT_EQ(U(d.normalMap), U(S(model + "\\sub/bark.png")));
  EXPECT_EQ(d.alphaMap.length(), 0);
  EXPECT_EQ(U(MaterialTextureFindAll(d)), U(S(model)));
}

TEST(ImportMaterialDesc, MaterialFileNames) {
  struct Case {
    const char16_t *name, *colorMap, *expect;
  };
  const Case cases[] = {
      {u"Stone", u"", u"Stone.mtrl"},
      {u"a:b*c", u"", u"abc.mtrl"},                   // characters file names may not hold
      {u"", u"C:\\tex\\wood.png", u"wood.png.mtrl"},  // the whole file name, extension included
      {u"", u"tex/bark.tga", u"bark.tga.mtrl"},
      {u"", u"", u""},
      {u":", u"", u""},
  };
  for (const Case &c : cases) {
    ImportMaterialDesc d;
    d.name = c.name;
    d.colorMap = c.colorMap;
    EXPECT_EQ(U(MaterialTextureFind(d)), std::u16string(c.expect)) << U(d.name).size();
  }
}

} // namespace
} // namespace KV
