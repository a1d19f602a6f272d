// The FBX importer: the reader library's block read back from real files of assimp-testmodels
// (compared with assimp's own reading, a reference only), the library's one-time loading from the
// executable's folder (missing, or answering another version), and hand-made blocks whose
// lengths run past their end.
#include "import/ImportFBX.h"
#include "misc/App.h"
#include "mesh/AnimatedSkeleton.h"
#include "misc/System.h"

#include "ImportTestUtil.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace KV {
namespace {

const std::string FBX = "/usr/share/assimp/models/FBX/";

std::string Text(const Str &s) { return AnsiStr(s).text(); }

// Each test starts from the library beside the test program.
struct FbxImport : ::testing::Test {
  void SetUp() override { ImportFBXResetLibrary(Str()); }
  void TearDown() override { ImportFBXResetLibrary(Str()); }
};

struct Targets {
  Mesh mesh;
  Skeleton skel;
  Memc<ImportAnimation> anims;
  Memc<ImportMaterialDesc> mats;
  Memc<Int> parts;
  Bool import(const std::string &path) {
    return ImportDispatch(Str(path.c_str()), &mesh, &skel, &anims, &mats, &parts);
  }
};

// What assimp reads of a file with the importer's own steps.
struct Reference {
  Int triangles = 0, bones = 0, animations = 0;
  std::set<std::string> boneNames;
  Dbl firstLength = 0;
  Vec min = Vec(1e30f, 1e30f, 1e30f), max = Vec(-1e30f, -1e30f, -1e30f); // in metres, x mirrored
  Bool read(const std::string &path) {
    Assimp::Importer importer;
    const aiScene *s =
        importer.ReadFile(path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_LimitBoneWeights);
    if (!s) return false;
    for (UInt m = 0; m < s->mNumMeshes; m++) {
      for (UInt f = 0; f < s->mMeshes[m]->mNumFaces; f++) triangles += s->mMeshes[m]->mFaces[f].mNumIndices == 3;
      for (UInt b = 0; b < s->mMeshes[m]->mNumBones; b++) boneNames.insert(s->mMeshes[m]->mBones[b]->mName.C_Str());
    }
    // The skeleton keeps the joints between skinning bones too (a bone whose weights all went to
    // others still carries its children's motion): count those as well.
    std::function<Bool(const aiNode *, Bool)> walk = [&](const aiNode *n, Bool belowBone) {
      Bool isBone = boneNames.count(n->mName.C_Str()) > 0, holds = isBone;
      for (UInt i = 0; i < n->mNumChildren; i++) holds = walk(n->mChildren[i], belowBone || isBone) || holds;
      if (isBone || (holds && belowBone)) bones++;
      return holds;
    };
    walk(s->mRootNode, false);
    animations = Int(s->mNumAnimations);
    if (animations) {
      const aiAnimation &a = *s->mAnimations[0];
      firstLength = a.mDuration / (a.mTicksPerSecond > 0 ? a.mTicksPerSecond : 25);
    }
    return true;
  }
};

template <typename K> Dbl KeyFraction(const K *keys, UInt n, Dbl t, UInt &i) {
  i = 0;
  if (n < 2 || t <= keys[0].mTime) return 0;
  while (i + 2 < n && keys[i + 1].mTime <= t) i++;
  if (t >= keys[i + 1].mTime) return 1;
  return (t - keys[i].mTime) / (keys[i + 1].mTime - keys[i].mTime);
}
aiVector3D Lerp(const aiVectorKey *keys, UInt n, Dbl t) {
  if (!n) return aiVector3D(1, 1, 1);
  UInt i;
  Dbl f = KeyFraction(keys, n, t, i);
  if (n < 2) return keys[0].mValue;
  return keys[i].mValue + (keys[i + 1].mValue - keys[i].mValue) * ai_real(f);
}
aiQuaternion Slerp(const aiQuatKey *keys, UInt n, Dbl t) {
  if (!n) return aiQuaternion();
  UInt i;
  Dbl f = KeyFraction(keys, n, t, i);
  if (n < 2) return keys[0].mValue;
  aiQuaternion q;
  aiQuaternion::Interpolate(q, keys[i].mValue, keys[i + 1].mValue, ai_real(f));
  return q.Normalize();
}

Str Temp(const char *leaf) {
  std::string dir = ::testing::TempDir() + "kv_fbx_" + leaf + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  return Str(dir.c_str());
}

TEST_F(FbxImport, SkinnedAnimatedFileReadsBackWhole) {
  const std::string file = FBX + "huesitos.fbx";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "assimp-testmodels is not installed";
  Reference ref;
  ASSERT_TRUE(ref.read(file));
  Targets t;
  ASSERT_TRUE(t.import(file));

  // Mesh: one part per mesh of the file, its triangles, every corner inside its part, skinned.
  ASSERT_EQ(t.mesh.parts.count, 1);
  EXPECT_EQ(KV::Test::MeshTriangles(t.mesh), ref.triangles);
  ASSERT_NO_FATAL_FAILURE(KV::Test::IndexesInRange(t.mesh, 0, false));
  const MeshGeometry &g = t.mesh.parts[0].geometry;
  ASSERT_TRUE(g.vtx.matrix && g.vtx.blend);
  for (Int v = 0; v < g.vtx.count; v++) {
    ASSERT_GE(g.vtx.matrix[v].c[0], 1) << v; // every vertex of this file is weighted
    ASSERT_LE(g.vtx.matrix[v].c[0], t.skel.bones.count) << v;
    ASSERT_LE(g.vtx.matrix[v].c[1], t.skel.bones.count) << v;
  }
  EXPECT_EQ(t.mesh.boneMapCount, t.skel.bones.count);

  // Skeleton: assimp's skinning bones by name, parents before children.
  EXPECT_EQ(t.skel.bones.count, ref.bones);
  EXPECT_EQ(t.skel.bones.count, Int(ref.boneNames.size()));
  for (Int i = 0; i < t.skel.bones.count; i++) {
    EXPECT_TRUE(ref.boneNames.count(t.skel.bones[i].name)) << t.skel.bones[i].name;
    const Byte p = t.skel.bones[i].parent;
    EXPECT_TRUE(p == BONE_NONE || p < i) << i;
  }

  // Animations: one, named safely after the take, its length assimp's duration in seconds, with
  // a track per animated bone that the skeleton knows.
  ASSERT_EQ(t.anims.count, ref.animations);
  ASSERT_EQ(t.anims.count, 1);
  EXPECT_EQ(Text(t.anims[0].name), "ArmatureAction"); // "Armature|Action"
  EXPECT_NEAR(t.anims[0].anim.length, ref.firstLength, 1e-4);
  ASSERT_GT(t.anims[0].anim.tracks.count, 0);
  for (Int i = 0; i < t.anims[0].anim.tracks.count; i++) {
    const AnimationTrack &tr = t.anims[0].anim.tracks[i];
    EXPECT_GE(t.skel.boneIndex(tr.name), 0) << tr.name;
    ASSERT_GT(tr.keys.orns.count, 0);
    for (Int k = 0; k < tr.keys.orns.count; k++) {
      EXPECT_NEAR(tr.keys.orns[k].orn.dir.length(), 1, 1e-3);
      EXPECT_LE(tr.keys.orns[k].time, t.anims[0].anim.length + 1e-4f);
    }
  }

  // Materials and indexes: one description, used by the one part.
  ASSERT_EQ(t.mats.count, 1);
  EXPECT_TRUE(t.mats[0].name.length());
  ASSERT_EQ(t.parts.count, t.mesh.parts.count);
  EXPECT_EQ(t.parts[0], 0);
}

// Posed by the engine at a key time, every bone stands where assimp's node tree puts it at that
// time (in metres, x mirrored): the keys mean what the engine's posing reads.
TEST_F(FbxImport, PosedBonesStandWhereTheFileHasThem) {
  const std::string file = FBX + "huesitos.fbx";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "assimp-testmodels is not installed";
  Targets t;
  ASSERT_TRUE(t.import(file));
  ASSERT_EQ(t.anims.count, 1);
  Assimp::Importer importer;
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
  const aiScene *s = importer.ReadFile(file, aiProcess_Triangulate);
  ASSERT_TRUE(s && s->mNumAnimations == 1);
  Flt unit = 1;
  s->mMetaData->Get("UnitScaleFactor", unit);
  const Flt scale = unit * 0.01f;
  const aiAnimation &a = *s->mAnimations[0];
  const Dbl tps = a.mTicksPerSecond > 0 ? a.mTicksPerSecond : 25;

  SkelAnim sa;
  sa.create(t.skel, &t.anims[0].anim);
  const Matrix identity(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
  // Between keys the engine blends orientations linearly where assimp turns spherically.
  const Flt TOLERANCE = 0.002f;
  Int compared = 0;
  // Times between keys too: assimp's channels interpolated as assimp's own animation evaluator
  // does (linear positions, spherical rotations).
  for (Dbl ticks : {0.0, 7.0, 20.0, 31.5, 39.0}) {
    std::map<std::string, aiMatrix4x4> local;
    for (UInt c = 0; c < a.mNumChannels; c++) {
      const aiNodeAnim &ch = *a.mChannels[c];
      local[ch.mNodeName.C_Str()] = aiMatrix4x4(Lerp(ch.mScalingKeys, ch.mNumScalingKeys, ticks),
                                                Slerp(ch.mRotationKeys, ch.mNumRotationKeys, ticks),
                                                Lerp(ch.mPositionKeys, ch.mNumPositionKeys, ticks));
    }
    SkelInstance inst;
    inst.create(&t.skel, 1, identity);
    inst.applyAnim(&sa, Flt(ticks / tps), 1, true);
    inst.computeMatrices(identity);
    for (Int b = 0; b < t.skel.bones.count; b++) {
      const aiNode *n = s->mRootNode->FindNode(t.skel.bones[b].name);
      ASSERT_TRUE(n);
      aiMatrix4x4 g;
      for (const aiNode *up = n; up; up = up->mParent) {
        auto it = local.find(up->mName.C_Str());
        g = (it != local.end() ? it->second : up->mTransformation) * g;
      }
      const Vec want(-g.a4 * scale, g.b4 * scale, g.c4 * scale);
      Vec got = t.skel.bones[b].pos;
      got.mul(inst.bones[b].matrix);
      EXPECT_NEAR(got.x, want.x, TOLERANCE) << t.skel.bones[b].name << " at " << ticks;
      EXPECT_NEAR(got.y, want.y, TOLERANCE) << t.skel.bones[b].name << " at " << ticks;
      EXPECT_NEAR(got.z, want.z, TOLERANCE) << t.skel.bones[b].name << " at " << ticks;
      compared++;
    }
  }
  EXPECT_EQ(compared, 5 * t.skel.bones.count);
  // The bind pose is in metres: a figure of sensible size.
  const Vec size = t.mesh.box.max - t.mesh.box.min;
  EXPECT_GT(size.max(), 0.01f);
  EXPECT_LT(size.max(), 100.0f);
}

TEST_F(FbxImport, EveryFbxModelAgreesWithAssimp) {
  if (!std::filesystem::exists(FBX)) GTEST_SKIP() << "assimp-testmodels is not installed";
  Int checked = 0;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(FBX)) {
    std::string ext = entry.path().extension().string();
    for (char &c : ext) c = char(std::tolower(c));
    if (ext != ".fbx") continue;
    const std::string file = entry.path().string();
    SCOPED_TRACE(file);
    Reference ref;
    Targets t;
    const Bool ours = t.import(file);
    // A file assimp cannot read, the library cannot either: a false with the targets cleared.
    if (!ref.read(file)) {
      EXPECT_FALSE(ours);
      EXPECT_TRUE(KV::Test::Cleared(t.mesh, t.mats, t.parts));
      continue;
    }
    ASSERT_TRUE(ours);
    checked++;
    EXPECT_EQ(KV::Test::MeshTriangles(t.mesh), ref.triangles);
    ASSERT_NO_FATAL_FAILURE(KV::Test::IndexesInRange(t.mesh, 0, false));
    // Placed by the node tree, in metres, mirrored into the engine's left-handed space.
    const Flt tol = 1e-4f + 1e-4f * (ref.max - ref.min).length();
    for (Int k = 0; k < 3; k++) {
      EXPECT_NEAR((&t.mesh.box.min.x)[k], (&ref.min.x)[k], tol) << k;
      EXPECT_NEAR((&t.mesh.box.max.x)[k], (&ref.max.x)[k], tol) << k;
    }
    EXPECT_EQ(t.skel.bones.count, ref.bones);
    EXPECT_EQ(t.anims.count, ref.animations);
    if (ref.animations) {
      EXPECT_NEAR(t.anims[0].anim.length, ref.firstLength, 1e-4);
    }
    EXPECT_EQ(t.parts.count, t.mesh.parts.count);
    for (Int i = 0; i < t.parts.count; i++) EXPECT_LT(UInt(t.parts[i]), UInt(t.mats.count));
  }
  EXPECT_GT(checked, 10);
}

// Closed parts keep their faces turned outward under node matrices that mirror: every part's
// signed volume has the sign of a plain box's.
TEST_F(FbxImport, MirroringNodesKeepFacesOutward) {
  if (!std::filesystem::exists(FBX + "box.fbx")) GTEST_SKIP() << "assimp-testmodels is not installed";
  auto volumes = [](const Mesh &m) {
    std::vector<Dbl> v;
    for (Int i = 0; i < m.parts.count; i++) {
      const MeshGeometry &g = m.parts[i].geometry;
      Dbl sum = 0;
      for (Int t = 0; t < g.tri.count; t++) {
        const Vec &a = g.vtx.pos[g.tri.ind[t].x], &b = g.vtx.pos[g.tri.ind[t].y], &c = g.vtx.pos[g.tri.ind[t].z];
        sum += Dot(a, Cross(b, c));
      }
      v.push_back(sum / 6);
    }
    return v;
  };
  Targets box;
  ASSERT_TRUE(box.import(FBX + "box.fbx"));
  const std::vector<Dbl> plain = volumes(box.mesh);
  ASSERT_EQ(plain.size(), 1u);
  ASSERT_NE(plain[0], 0);
  Targets cubes; // two of its four cubes sit under mirroring matrices
  ASSERT_TRUE(cubes.import(FBX + "cubes_with_mirroring_and_pivot.fbx"));
  const std::vector<Dbl> v = volumes(cubes.mesh);
  ASSERT_EQ(v.size(), 4u);
  for (size_t i = 0; i < v.size(); i++) EXPECT_GT(v[i] * plain[0], 0) << i;
}

// Texture paths come final from the library: found beside the model by their file name when their
// folder is elsewhere, empty when found nowhere.
TEST_F(FbxImport, TexturePathsArriveResolvedBesideTheModel) {
  const std::string source = FBX + "embedded_ascii/box.FBX"; // names ..\\..\\..\\Desktop\\uv_test.png
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "assimp-testmodels is not installed";
  const std::string dir = AnsiStr(Temp("textures")).text();
  std::filesystem::copy_file(source, dir + "/box.fbx", std::filesystem::copy_options::overwrite_existing);
  Targets t;
  ASSERT_TRUE(t.import(dir + "/box.fbx"));
  ASSERT_EQ(t.mats.count, 1);
  EXPECT_EQ(Text(t.mats[0].colorMap), "");
  KV::Test::WriteFile(dir + "/uv_test.png", "png");
  ASSERT_TRUE(t.import(dir + "/box.fbx"));
  ASSERT_EQ(t.mats.count, 1);
  // An engine path: either separator.
  std::string got = Text(t.mats[0].colorMap);
  for (char &c : got)
    if (c == '\\') c = '/';
  EXPECT_EQ(got, dir + "/uv_test.png");
  std::filesystem::remove_all(dir);
}

// --- loading the library ---

TEST_F(FbxImport, MissingLibraryIsTriedOnceThenFailsAtOnce) {
  const std::string file = FBX + "box.fbx";
  ImportFBXResetLibrary(Temp("empty"));
  Targets t;
  t.mats.New().name = u"left over";
  EXPECT_FALSE(t.import(file));
  EXPECT_EQ(ImportFBXLoadTries(), 1);
  EXPECT_EQ(t.mats.count, 0); // cleared all the same
  EXPECT_FALSE(t.import(file));
  EXPECT_FALSE(t.import(file));
  EXPECT_EQ(ImportFBXLoadTries(), 1);
}

TEST_F(FbxImport, ImportsStartedTogetherTryTheLibraryOnce) {
  ImportFBXResetLibrary(Temp("threads"));
  std::vector<std::thread> threads;
  std::atomic<Int> succeeded{0};
  for (Int i = 0; i < 6; i++)
    threads.emplace_back([&] {
      Mesh mesh;
      if (ImportFBX(Str((FBX + "box.fbx").c_str()), &mesh, nullptr, nullptr, nullptr, nullptr)) succeeded++;
    });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(succeeded.load(), 0);
  EXPECT_EQ(ImportFBXLoadTries(), 1);
}

TEST_F(FbxImport, LibraryOfAnotherVersionIsNeverUsed) {
  // Its data export would end the program.
  ImportFBXResetLibrary(PathFolder(ExePath()) + u"/fbx_version1");
  Targets t;
  EXPECT_FALSE(t.import(FBX + "box.fbx"));
  EXPECT_FALSE(t.import(FBX + "box.fbx"));
  EXPECT_EQ(ImportFBXLoadTries(), 1);
}

TEST_F(FbxImport, RelativeFolderIsNeverSearched) {
  // The test program's folder named relative to the working folder: not a full path, not tried.
  std::filesystem::path rel = std::filesystem::relative(std::filesystem::path(AnsiStr(PathFolder(ExePath())).text()));
  ImportFBXResetLibrary(Str(rel.string().c_str()));
  Targets t;
  EXPECT_FALSE(t.import(FBX + "box.fbx"));
}

TEST_F(FbxImport, BesideTheExecutableItLoadsOnce) {
  const std::string file = FBX + "box.fbx";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "assimp-testmodels is not installed";
  Targets t;
  ASSERT_TRUE(t.import(file));
  ASSERT_TRUE(t.import(file));
  EXPECT_EQ(ImportFBXLoadTries(), 1);
  EXPECT_EQ(KV::Test::MeshTriangles(t.mesh), 12);
  EXPECT_EQ(t.skel.bones.count, 0);
  EXPECT_EQ(t.anims.count, 0);
  // Null targets are read into temporaries: the block is still read whole.
  Mesh mesh;
  EXPECT_TRUE(ImportFBX(Str(file.c_str()), &mesh, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(KV::Test::MeshTriangles(mesh), 12);
}

// --- hand-made blocks ---

struct BlockWriter {
  File f;
  BlockWriter() { f.writeMemory(); }
  void header(Bool withTriangle = true) {
    f.putVarUInt(0);
    Mesh mesh;
    if (withTriangle) {
      MeshGeometry &g = mesh.createParts(1).parts[0].geometry;
      g.create(3, 0, 1, 0, VTX_POS | TRI_IND);
      g.vtx.pos[0] = Vec(0, 0, 0);
      g.vtx.pos[1] = Vec(1, 0, 0);
      g.vtx.pos[2] = Vec(0, 1, 0);
      g.tri.ind[0] = VecI(0, 1, 2);
      mesh.computeBox();
    }
    f.put("MESH", 4);
    ASSERT_TRUE(mesh.saveBody(f, nullptr));
    Skeleton skel;
    skel.setBoneCount(1);
    skel.bones[0].name[0] = 'b';
    ASSERT_TRUE(skel.save(f));
  }
  void animation(CChar *name) {
    f.putVarUInt(0);
    f.putStr(name);
    Animation a;
    a.length = 2;
    a.getTrack("b").keys.poss.setNum(1);
    a.tracks[0].keys.poss[0] = PositionKey{0, Vec(1, 2, 3), Vec(0, 0, 0)};
    ASSERT_TRUE(a.save(f));
  }
  void material(CChar *name, CChar *colorMap) {
    f.putVarUInt(0);
    f.putByte(0);
    f.putUInt(2);
    const Flt c[10] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
    f.put(c, Int(sizeof(c)));
    f.putStr(name);
    f.putStr(colorMap);
    for (Int k = 0; k < 7; k++) f.putStr(u"");
  }
  void indexes(std::initializer_list<Int> list) {
    f.putUInt(UInt(list.size()));
    for (Int i : list) f.putInt(i);
  }
  std::string bytes() {
    std::string s(size_t(f.size()), '\0');
    f.pos(0);
    f.get(s.data(), Int(s.size()));
    return s;
  }
};

Bool ReadBlock(const std::string &bytes, Targets &t) {
  File f(bytes.data(), Long(bytes.size()));
  return ImportFBXBlock(f, t.mesh, t.skel, t.anims, t.mats, t.parts);
}

TEST(FbxBlock, ReadsEveryPartInOrder) {
  BlockWriter w;
  ASSERT_NO_FATAL_FAILURE(w.header());
  w.f.putUInt(2);
  ASSERT_NO_FATAL_FAILURE(w.animation(u"walk"));
  ASSERT_NO_FATAL_FAILURE(w.animation(u"../up/run:fast"));
  w.f.putUInt(1);
  w.material(u"stone/wall", u"/data/stone.png");
  w.indexes({0});
  Targets t;
  ASSERT_TRUE(ReadBlock(w.bytes(), t));
  EXPECT_EQ(KV::Test::MeshTriangles(t.mesh), 1);
  ASSERT_EQ(t.skel.bones.count, 1);
  ASSERT_EQ(t.anims.count, 2);
  EXPECT_EQ(Text(t.anims[0].name), "walk");
  EXPECT_FLOAT_EQ(t.anims[0].anim.length, 2);
  ASSERT_EQ(t.anims[1].anim.tracks.count, 1);
  EXPECT_EQ(t.anims[1].anim.tracks[0].keys.poss[0].pos.z, 3);
  // Names that things are named after become safe file names; texture paths stay as given.
  EXPECT_EQ(Text(t.anims[1].name), Text(FileNameSafe(u"../up/run:fast")));
  EXPECT_EQ(Text(t.anims[1].name).find_first_of("/\\:"), std::string::npos);
  ASSERT_EQ(t.mats.count, 1);
  const ImportMaterialDesc &d = t.mats[0];
  EXPECT_EQ(Text(d.name), Text(FileNameSafe(u"stone/wall")));
  EXPECT_EQ(Text(d.name).find('/'), std::string::npos);
  EXPECT_FALSE(d.cull);
  EXPECT_EQ(d.technique, 2);
  EXPECT_FLOAT_EQ(d.color.w, 0.4f);
  EXPECT_FLOAT_EQ(d.emissive.x, 0.5f);
  EXPECT_FLOAT_EQ(d.specular.z, 1.0f);
  EXPECT_EQ(Text(d.colorMap), "/data/stone.png");
  ASSERT_EQ(t.parts.count, 1);
  EXPECT_EQ(t.parts[0], 0);
}

TEST(FbxBlock, NoAnimationsAndNoMaterialsStillFillMeshAndSkeleton) {
  BlockWriter w;
  ASSERT_NO_FATAL_FAILURE(w.header());
  w.f.putUInt(0);
  w.f.putUInt(0);
  w.indexes({-1});
  Targets t;
  ASSERT_TRUE(ReadBlock(w.bytes(), t));
  EXPECT_EQ(t.mesh.parts.count, 1);
  EXPECT_EQ(t.skel.bones.count, 1);
  EXPECT_EQ(t.anims.count, 0);
  EXPECT_EQ(t.mats.count, 0);
  ASSERT_EQ(t.parts.count, 1);
}

TEST(FbxBlock, LengthsPastTheEndAndWrongVersionsFail) {
  struct Case {
    const char *what;
    std::function<void(BlockWriter &)> write;
  };
  const Case cases[] = {
      {"block version 1", [](BlockWriter &w) { w.f.putVarUInt(1); }},
      {"animation count past the end", [](BlockWriter &w) { w.header(); w.f.putUInt(0xFFFFFFFFu); }},
      {"animation version 1",
       [](BlockWriter &w) {
         w.header();
         w.f.putUInt(1);
         w.f.putVarUInt(1);
         w.f.putStr(u"a");
       }},
      {"animation name past the end",
       [](BlockWriter &w) {
         w.header();
         w.f.putUInt(1);
         w.f.putVarUInt(0);
         w.f.putInt(0x7FFFFFF0);
         w.f.put(Int(0));
       }},
      {"material count past the end",
       [](BlockWriter &w) {
         w.header();
         w.f.putUInt(0);
         w.f.putUInt(0x10000000u);
       }},
      {"material version 1",
       [](BlockWriter &w) {
         w.header();
         w.f.putUInt(0);
         w.f.putUInt(1);
         w.f.putVarUInt(1);
         for (Int i = 0; i < 20; i++) w.f.putInt(0);
       }},
      {"material text past the end",
       [](BlockWriter &w) {
         w.header();
         w.f.putUInt(0);
         w.f.putUInt(1);
         w.f.putVarUInt(0);
         w.f.putByte(1);
         w.f.putUInt(0);
         for (Int i = 0; i < 10; i++) w.f.put(Flt(0));
         w.f.putInt(1000000);
         for (Int i = 0; i < 9; i++) w.f.putInt(0);
       }},
      {"index count past the end",
       [](BlockWriter &w) {
         w.header();
         w.f.putUInt(0);
         w.f.putUInt(0);
         w.f.putUInt(0x40000000u);
         w.f.putInt(0);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    BlockWriter w;
    ASSERT_NO_FATAL_FAILURE(c.write(w));
    Targets t;
    EXPECT_FALSE(ReadBlock(w.bytes(), t));
  }
}

TEST(FbxBlock, NamesLeftByAFailedReadAreSafeToo) {
  BlockWriter w;
  ASSERT_NO_FATAL_FAILURE(w.header());
  w.f.putUInt(1);
  w.f.putVarUInt(0);
  w.f.putStr(u"../take:1"); // no animation image follows
  Targets t;
  EXPECT_FALSE(ReadBlock(w.bytes(), t));
  ASSERT_EQ(t.anims.count, 1);
  EXPECT_EQ(Text(t.anims[0].name), Text(FileNameSafe(u"../take:1")));

  BlockWriter m;
  ASSERT_NO_FATAL_FAILURE(m.header());
  m.f.putUInt(0);
  m.f.putUInt(1);
  m.material(u"a/b", u"c.png");
  const std::string cut = m.bytes().substr(0, size_t(m.f.size()) - 8); // the last texts missing
  Targets u;
  EXPECT_FALSE(ReadBlock(cut, u));
  ASSERT_EQ(u.mats.count, 1);
  EXPECT_EQ(Text(u.mats[0].name), Text(FileNameSafe(u"a/b")));
}

TEST(FbxBlock, EveryTruncationFailsCleanly) {
  BlockWriter w;
  ASSERT_NO_FATAL_FAILURE(w.header());
  w.f.putUInt(1);
  ASSERT_NO_FATAL_FAILURE(w.animation(u"walk"));
  w.f.putUInt(1);
  w.material(u"m", u"c.png");
  w.indexes({0});
  const std::string whole = w.bytes();
  Targets full;
  ASSERT_TRUE(ReadBlock(whole, full));
  for (size_t n = 0; n < whole.size(); n++) {
    // A copy of exactly n bytes, so that a read past it is the sanitizer's to see.
    std::vector<char> cut(whole.begin(), whole.begin() + Long(n));
    File f(cut.data(), Long(n));
    Targets t;
    EXPECT_FALSE(ImportFBXBlock(f, t.mesh, t.skel, t.anims, t.mats, t.parts)) << n;
  }
}

} // namespace
} // namespace KV
