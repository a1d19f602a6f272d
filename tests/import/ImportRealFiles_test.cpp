// Real models of the assimp-testmodels package: each imports, and its triangle count and bounding
// box agree with assimp's reading of the same file (a reference only) after the importer's axis
// rule. Skipped when the package is not installed.
#include "import/Import.h"

#include "ImportTestUtil.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

namespace KV {
namespace {

using namespace Test;

const std::string MODELS = "/usr/share/assimp/models/";

struct Reference {
  Bool ok = false;
  Int triangles = 0;
  Box box = Box(Vec(0, 0, 0), Vec(0, 0, 0));
};

// Assimp's triangles and box in the file's own axes, every mesh placed by its nodes.
Reference AssimpReading(const std::string &path) {
  Reference r;
  Assimp::Importer importer;
  const aiScene *scene =
      importer.ReadFile(path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_PreTransformVertices);
  if (!scene) return r;
  Bool any = false;
  for (unsigned m = 0; m < scene->mNumMeshes; m++) {
    const aiMesh *mesh = scene->mMeshes[m];
    for (unsigned f = 0; f < mesh->mNumFaces; f++) {
      if (mesh->mFaces[f].mNumIndices != 3) continue;
      r.triangles++;
      for (unsigned k = 0; k < 3; k++) {
        const aiVector3D &p = mesh->mVertices[mesh->mFaces[f].mIndices[k]];
        Vec v(p.x, p.y, p.z);
        if (!any) r.box = Box(v, v);
        any = true;
        r.box.min = Vec(Min(r.box.min.x, v.x), Min(r.box.min.y, v.y), Min(r.box.min.z, v.z));
        r.box.max = Vec(Max(r.box.max.x, v.x), Max(r.box.max.y, v.y), Max(r.box.max.z, v.z));
      }
    }
  }
  r.ok = true;
  return r;
}

// How the importer's axes relate to the reference's reading: OBJ mirrors x; for 3DS and ASE the
// reference turns z-up files to y-up, (x, y, z) to (x, z, -y), where the importer swaps y and z.
// The package's VRML copy of a model holds its OBJ's points turned to z-up: (x, y, z) as (x, z, -y).
enum Axes { SAME, NEGATE_X, NEGATE_Z, Z_UP };

Box InEngineAxes(const Box &b, Axes axes) {
  if (axes == NEGATE_X) return Box(Vec(-b.max.x, b.min.y, b.min.z), Vec(-b.min.x, b.max.y, b.max.z));
  if (axes == NEGATE_Z) return Box(Vec(b.min.x, b.min.y, -b.max.z), Vec(b.max.x, b.max.y, -b.min.z));
  if (axes == Z_UP) return Box(Vec(b.min.x, b.min.z, -b.max.y), Vec(b.max.x, b.max.z, -b.min.y));
  return b;
}

void ExpectNearBox(const Box &a, const Box &b, Flt tolerance, const std::string &what) {
  for (Int i = 0; i < 3; i++) {
    EXPECT_NEAR((&a.min.x)[i], (&b.min.x)[i], tolerance) << what << " min " << i;
    EXPECT_NEAR((&a.max.x)[i], (&b.max.x)[i], tolerance) << what << " max " << i;
  }
}

struct Model {
  std::string file;
  const char *reference; // the file the reference reads instead, when it cannot read this one
  Axes axes;
  Int triangles;         // where the counts differ: the importer's, and why; -1 when they agree
  const char *why;
};

void Compare(const Model &m) {
  Mesh mesh;
  Memc<ImportMaterialDesc> mats;
  Memc<Int> parts;
  ASSERT_TRUE(ImportDispatch(S(m.file), &mesh, nullptr, nullptr, &mats, &parts)) << m.file;
  if (m.axes != Z_UP) { // VRML gives no materials
    EXPECT_EQ(parts.count, mesh.parts.count) << m.file;
  }
  Reference ref = AssimpReading(m.reference ? MODELS + m.reference : m.file);
  ASSERT_TRUE(ref.ok) << m.file;
  if (m.triangles < 0) {
    EXPECT_EQ(MeshTriangles(mesh), ref.triangles) << m.file;
  } else {
    EXPECT_EQ(MeshTriangles(mesh), m.triangles) << m.file << ": " << m.why;
  }
  Box expect = InEngineAxes(ref.box, m.axes);
  Flt size = (expect.max - expect.min).length();
  ExpectNearBox(mesh.box, expect, 1e-4f * Max(size, 1.0f), m.file);
}

TEST(ImportRealFiles, AgreeWithTheReference) {
  if (!std::filesystem::exists(MODELS + "OBJ/box.obj")) GTEST_SKIP() << "assimp-testmodels is not installed";
  const Model models[] = {
      {MODELS + "OBJ/box.obj", nullptr, NEGATE_X, -1, nullptr},
      {MODELS + "OBJ/spider.obj", nullptr, NEGATE_X, 1312, "the weld drops the 56 triangles with a repeated corner"},
      {MODELS + "OBJ/WusonOBJ.obj", nullptr, NEGATE_X, -1, nullptr},
      {MODELS + "OBJ/cube_usemtl.obj", nullptr, NEGATE_X, -1, nullptr},
      {MODELS + "OBJ/regr01.obj", nullptr, NEGATE_X, 2694, "the weld drops 16 triangles of no area"},
      {MODELS + "3DS/fels.3ds", nullptr, NEGATE_Z, -1, nullptr},
      {MODELS + "3DS/test1.3ds", nullptr, NEGATE_Z, -1, nullptr},
      {MODELS + "3DS/cube_with_diffuse_texture.3DS", nullptr, NEGATE_Z, -1, nullptr},
      {MODELS + "3DS/cubes_with_alpha.3DS", nullptr, NEGATE_Z, -1, nullptr},
      {MODELS + "ASE/ThreeCubesGreen.ASE", nullptr, NEGATE_Z, -1, nullptr},
      {MODELS + "ASE/RotatingCube.ASE", nullptr, NEGATE_Z, -1, nullptr},
      {MODELS + "ASE/MotionCaptureROM.ase", nullptr, NEGATE_Z, -1, nullptr},
      // One face of 66 corners: a ring whose outline returns along a bridge edge.
      {MODELS + "OBJ/concave_polygon.obj", nullptr, NEGATE_X, -1, nullptr},
      // The reference misreads the UTF-16 copy (8 triangles): compared with the UTF-8 one.
      {MODELS + "ASE/ThreeCubesGreen_UTF16LE.ASE", "ASE/ThreeCubesGreen.ASE", NEGATE_Z, -1, nullptr},
      // The reference reads no VRML: compared with the same model's OBJ.
      {MODELS + "WRL/Wuson.wrl", "OBJ/WusonOBJ.obj", Z_UP, -1, nullptr},
  };
  for (const Model &m : models) Compare(m);
}

// The skinned and animated formats: triangles, bones, animations and their length beside the
// reference's reading (with its bone weights limited). For BVH the reference's channels are its
// joints; its duration counts ticks from the first frame to the last, one frame short of ours.
// X meshes split by material share their bones: bones count once by name.
TEST(ImportRealFiles, SkinnedFormatsAgreeWithTheReference) {
  if (!std::filesystem::exists(MODELS + "BVH/01_01.bvh")) GTEST_SKIP() << "assimp-testmodels is not installed";
  const char *files[] = {"MS3D/Wuson.ms3d",   "MS3D/jeep1.ms3d",     "MS3D/twospheres.ms3d", "MS3D/twospheres_withmats.ms3d",
                         "BVH/01_01.bvh",     "BVH/Boxing_Toes.bvh", "B3D/WusonBlitz.b3d",
                         "X/test.x",          "X/Testwuson.X",       "X/anim_test.x",        "X/BCN_Epileptic.X",
                         "X/kwxport_test_cubewithvcolors.x",         "X/test_cube_binary.x", "X/test_cube_compressed.x",
                         "X/fromtruespace_bin32.x"};
  for (const char *file : files) {
    const std::string path = MODELS + file;
    Mesh mesh;
    Skeleton skel;
    Memc<ImportAnimation> anims;
    Memc<ImportMaterialDesc> mats;
    Memc<Int> parts;
    ASSERT_TRUE(ImportDispatch(S(path), &mesh, &skel, &anims, &mats, &parts)) << file;
    EXPECT_EQ(parts.count, mesh.parts.count) << file;
    Assimp::Importer importer;
    const aiScene *scene =
        importer.ReadFile(path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_LimitBoneWeights);
    ASSERT_TRUE(scene) << file;
    Int triangles = 0;
    std::set<std::string> bones;
    for (unsigned m = 0; m < scene->mNumMeshes; m++) {
      for (unsigned f = 0; f < scene->mMeshes[m]->mNumFaces; f++) triangles += scene->mMeshes[m]->mFaces[f].mNumIndices == 3;
      for (unsigned b = 0; b < scene->mMeshes[m]->mNumBones; b++) bones.insert(scene->mMeshes[m]->mBones[b]->mName.C_Str());
    }
    const Bool motion = std::string(file).rfind("BVH", 0) == 0;
    if (motion) { // the reference draws a mesh of its own for a skeleton
      ASSERT_EQ(scene->mNumAnimations, 1u) << file;
      const aiAnimation *a = scene->mAnimations[0];
      EXPECT_EQ(skel.bones.count, Int(a->mNumChannels)) << file;
      ASSERT_EQ(anims.count, 1) << file;
      EXPECT_EQ(anims[0].anim.tracks.count, Int(a->mNumChannels)) << file;
      EXPECT_NEAR(anims[0].anim.length, Flt((a->mDuration + 1) / a->mTicksPerSecond), 1e-3) << file;
      continue;
    }
    EXPECT_EQ(MeshTriangles(mesh), triangles) << file;
    EXPECT_EQ(skel.bones.count, Int(bones.size())) << file;
    EXPECT_EQ(anims.count, bones.empty() ? 0 : Int(scene->mNumAnimations)) << file;
    for (Int a = 0; a < anims.count; a++) {
      const aiAnimation *ref = scene->mAnimations[scene->mNumAnimations - 1 - a]; // ours come last first
      const Dbl ticks = ref->mTicksPerSecond > 0 ? ref->mTicksPerSecond : 4800;
      EXPECT_NEAR(anims[a].anim.length, Flt(ref->mDuration / ticks), 1e-4) << file << " " << a;
    }
    if (std::string(file).rfind("X/", 0) == 0) { // one description per part, part k using material k
      EXPECT_EQ(mats.count, mesh.parts.count) << file;
    } else { // the reference adds a default material to a file of none
      EXPECT_EQ(Max(mats.count, 1), Int(scene->mNumMaterials)) << file;
    }
  }
}

TEST(ImportRealFiles, OgreMeshThroughAScene) {
  std::string thing = MODELS + "Ogre/TheThing/";
  if (!std::filesystem::exists(thing + "Mesh.mesh.xml")) GTEST_SKIP() << "assimp-testmodels is not installed";
  // The package has the mesh document without a scene: one entity of it, at the origin.
  TempDir dir;
  std::filesystem::copy_file(thing + "Mesh.mesh.xml", dir / "Mesh.mesh.xml");
  std::filesystem::copy_file(thing + "BlockMat.material", dir / "BlockMat.material");
  WriteFile(dir / "thing.scene",
            "<scene><externals><item type=\"material\"><file name=\"BlockMat.material\"/></item></externals>"
            "<nodes><node name=\"thing\"><entity name=\"thing\" meshFile=\"Mesh.mesh\"/></node></nodes></scene>");
  Compare({dir / "thing.scene", "Ogre/TheThing/Mesh.mesh.xml", SAME, -1, nullptr});
  Memc<ImportMaterialDesc> mats;
  Mesh mesh;
  ASSERT_TRUE(ImportDispatch(S(dir / "thing.scene"), &mesh, nullptr, nullptr, &mats, nullptr));
  EXPECT_GE(mats.count, 1);
}

} // namespace
} // namespace KV
