// The COLLADA models of the assimp-testmodels package: each imports with all six targets, and its
// triangle count, bone count and animation length agree with assimp's reading of the same file (a
// reference only), or the table says why they differ. Skipped when the package is not installed.
#include "import/Import.h"

#include "ImportTestUtil.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace KV {
namespace {

using namespace Test;

const std::string FOLDER = "/usr/share/assimp/models/Collada/";

struct Reading {
  Bool ok = false;
  Int triangles = 0, bones = 0;
  Flt length = 0; // the longest animation, in seconds
};

// Triangles with every mesh placed once per node that instances it; bones by distinct name over the
// meshes; the longest animation.
Reading Reference(const std::string &path) {
  Reading r;
  {
    Assimp::Importer importer;
    const aiScene *scene = importer.ReadFile(
        path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_PreTransformVertices);
    if (!scene) return r;
    for (unsigned m = 0; m < scene->mNumMeshes; m++)
      for (unsigned f = 0; f < scene->mMeshes[m]->mNumFaces; f++)
        r.triangles += scene->mMeshes[m]->mFaces[f].mNumIndices == 3;
  }
  Assimp::Importer importer;
  const aiScene *scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
  if (!scene) return r;
  std::set<std::string> bones;
  for (unsigned m = 0; m < scene->mNumMeshes; m++)
    for (unsigned b = 0; b < scene->mMeshes[m]->mNumBones; b++)
      bones.insert(scene->mMeshes[m]->mBones[b]->mName.C_Str());
  r.bones = Int(bones.size());
  for (unsigned a = 0; a < scene->mNumAnimations; a++) {
    const aiAnimation *an = scene->mAnimations[a];
    Dbl tps = an->mTicksPerSecond > 0 ? an->mTicksPerSecond : 1;
    r.length = Max(r.length, Flt(an->mDuration / tps));
  }
  r.ok = true;
  return r;
}

struct Model {
  const char *file;
  const char *reference; // the file the reference reads instead, when it cannot read this one
  Int triangles, bones; // the importer's where they differ, -1 where they agree
  Flt length;           // likewise, -1 where it agrees
  const char *why;
};

TEST(ImportDaeRealFiles, AgreeWithTheReference) {
  if (!std::filesystem::exists(FOLDER + "duck.dae")) GTEST_SKIP() << "assimp-testmodels is not installed";
  const Model models[] = {
      {"duck.dae", nullptr, -1, -1, -1, nullptr},
      {"duck_triangulate.dae", nullptr, -1, -1, -1, nullptr},
      {"sphere.dae", nullptr, -1, -1, -1, nullptr},
      {"cube_triangulate.dae", nullptr, -1, -1, -1, nullptr},
      {"cube_with_2UVs.DAE", nullptr, -1, -1, -1, nullptr},
      {"cube_UTF8BOM.dae", nullptr, -1, -1, -1, nullptr},
      // The reference cannot read the UTF-16 copy: compared with the UTF-8 one.
      {"cube_UTF16LE.dae", "cube_UTF8BOM.dae", -1, -1, -1, nullptr},
      {"cube_xmlspecialchars.dae", nullptr, -1, -1, -1, nullptr},
      {"ConcavePolygon.dae", nullptr, -1, -1, -1, nullptr},
      {"earthCylindrical.DAE", nullptr, 1832, -1, -1,
       "the weld drops the 88 triangles with two equal corners near the poles"},
      {"teapots.DAE", nullptr, 2334, -1, -1, "the weld drops the 642 triangles with two equal corners"},
      {"COLLADA.dae", nullptr, -1, -1, -1, nullptr},
      {"regr01.dae", nullptr, -1, -1, -1, nullptr},
      {"Cinema4D.dae", nullptr, -1, -1, -1, nullptr},
      {"kwxport_test_vcolors.dae", nullptr, -1, -1, -1, nullptr},
      {"teapot_instancenodes.DAE", nullptr, 1024, -1, -1,
       "node instances are not read: the instanced teapot is left out"},
      {"cube_tristrips.dae", nullptr, 0, -1, -1, "triangle strips are not read"},
      {"cube_emptyTags.dae", nullptr, -1, -1, -1, nullptr},
      {"lights.dae", nullptr, 0, 0, -1, "lights only: the reference makes a mesh of bones from the node tree"},
      {"cameras.dae", nullptr, 0, 0, -1, "cameras only: the reference makes a mesh of bones from the node tree"},
      {"COLLADA_triangulate.dae", nullptr, -1, -1, -1, nullptr},
      {"sphere_triangulate.dae", nullptr, -1, -1, -1, nullptr},
      {"box_nested_animation.dae", nullptr, -1, -1, -1, nullptr},
      {"library_animation_clips.dae", "", 52, 6, 0.8333333f,
       "the reference does not read it: 26 quads whose inputs share one offset, five joints and the animated "
       "armature node, two clips over the same nodes baked into one"},
      {"anims_with_full_rotations_between_keys.DAE", nullptr, -1, 64, -1,
       "its 64 animated nodes are bones here; the reference counts only bones that weight a mesh"},
  };
  for (const Model &m : models) {
    std::string path = FOLDER + m.file;
    Mesh mesh;
    Skeleton skel;
    Memc<ImportAnimation> anims;
    Memc<ImportMaterialDesc> mats;
    Memc<Int> parts;
    ASSERT_TRUE(ImportDispatch(S(path), &mesh, &skel, &anims, &mats, &parts)) << m.file;
    EXPECT_EQ(parts.count, mesh.parts.count) << m.file;
    ASSERT_NO_FATAL_FAILURE(IndexesInRange(mesh, 0, false));
    // An empty reference: assimp cannot read the file, and the table holds the expected values.
    Reading ref;
    if (!m.reference || *m.reference) {
      ref = Reference(m.reference ? FOLDER + m.reference : path);
      ASSERT_TRUE(ref.ok) << m.file;
    }
    Flt length = anims.count ? anims[0].anim.length : 0;
    Int triangles = MeshTriangles(mesh);
    EXPECT_EQ(triangles, m.triangles < 0 ? ref.triangles : m.triangles) << m.file << ": " << (m.why ? m.why : "");
    EXPECT_EQ(skel.bones.count, m.bones < 0 ? ref.bones : m.bones) << m.file << ": " << (m.why ? m.why : "");
    EXPECT_NEAR(length, m.length < 0 ? ref.length : m.length, 1e-3f) << m.file << ": " << (m.why ? m.why : "");
  }
}

} // namespace
} // namespace KV
