// Importing the largest model of each format that the assimp-testmodels package ships, mesh and
// materials through ImportDispatch, against assimp's ReadFile of the same file with triangulation
// and vertex joining (a reference only; it reads no VRML, PSK or PSA). The skinned formats import
// every target, and the reference limits bone weights too. PSK and PSA files are written by the
// importer tests' writer. Models missing on the machine skip.
#include "import/Import.h"

#include "tests/import/ImportPskFixture.h"

#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace KV;

namespace {

const std::string MODELS = "/usr/share/assimp/models/";

// The OGRE mesh document is shipped without a scene: one is written beside a copy of it.
struct OgreScene {
  std::string folder, scene;
  OgreScene() {
    char tmpl[] = "/tmp/kv_import_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return;
    folder = tmpl;
    std::error_code ec;
    std::filesystem::copy_file(MODELS + "Ogre/TheThing/Mesh.mesh.xml", folder + "/Mesh.mesh.xml", ec);
    std::filesystem::copy_file(MODELS + "Ogre/TheThing/BlockMat.material", folder + "/BlockMat.material", ec);
    scene = folder + "/thing.scene";
    if (std::FILE *f = std::fopen(scene.c_str(), "wb")) {
      std::fputs("<scene><externals><item type=\"material\"><file name=\"BlockMat.material\"/></item></externals>"
                 "<nodes><node name=\"thing\"><entity name=\"thing\" meshFile=\"Mesh.mesh\"/></node></nodes></scene>",
                 f);
      std::fclose(f);
    }
  }
  ~OgreScene() {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
};
const OgreScene &Ogre() {
  static OgreScene s;
  return s;
}

// A skinned grid of 200 x 200 quads and 60 frames of keys for its two bones.
struct PskFiles {
  std::string folder, psk, psa;
  PskFiles() {
    char tmpl[] = "/tmp/kv_import_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return;
    folder = tmpl;
    psk = folder + "/grid.psk";
    psa = folder + "/grid.psa";
    KV::Test::PskModel m = KV::Test::PskGrid(200);
    Write(psk, KV::Test::PskBytes(m));
    std::vector<KV::Test::PsaKey> keys;
    for (Int f = 0; f < 60; f++)
      for (Int b = 0; b < 2; b++) keys.push_back({Vec(b ? 100.0f : 0, 0, 0), {0, 0, 0.01f * f, 1}, 1});
    Write(psa, KV::Test::PsaBytes(m.bones, {{"Wave", 2, 0, 60, 30}}, keys));
  }
  static void Write(const std::string &path, const std::string &bytes) {
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  ~PskFiles() {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
};
const PskFiles &Psk() {
  static PskFiles s;
  return s;
}

struct Model {
  const char *label;
  std::string ours, reference; // reference empty: none
  Bool skinned = false;        // every target imported; the reference limits bone weights
};
Model ModelOf(Int i) {
  switch (i) {
    case 0: return {"OBJ", MODELS + "OBJ/WusonOBJ.obj", MODELS + "OBJ/WusonOBJ.obj"};
    case 1: return {"3DS", MODELS + "3DS/fels.3ds", MODELS + "3DS/fels.3ds"};
    case 2: return {"ASE", MODELS + "ASE/MotionCaptureROM.ase", MODELS + "ASE/MotionCaptureROM.ase"};
    case 3: return {"OGRE", Ogre().scene, MODELS + "Ogre/TheThing/Mesh.mesh.xml"};
    case 4: return {"VRML", MODELS + "WRL/MotionCaptureROM.WRL", ""};
    case 5: return {"PSK", Psk().psk, "", true};
    case 6: return {"PSA", Psk().psa, "", true};
    case 7: return {"MS3D", MODELS + "MS3D/Wuson.ms3d", MODELS + "MS3D/Wuson.ms3d", true};
    case 8: return {"BVH", MODELS + "BVH/01_03.bvh", MODELS + "BVH/01_03.bvh", true};
    case 9: return {"B3D", MODELS + "B3D/WusonBlitz.b3d", MODELS + "B3D/WusonBlitz.b3d", true};
    default: return {"X", MODELS + "X/Testwuson.X", MODELS + "X/Testwuson.X", true};
  }
}

void BM_ImportDispatch(benchmark::State &state) {
  Model m = ModelOf(Int(state.range(0)));
  state.SetLabel(m.label);
  if (!std::filesystem::exists(m.ours)) {
    state.SkipWithError("model not installed");
    return;
  }
  Str name(m.ours.c_str());
  Int triangles = 0;
  for (auto _ : state) {
    Mesh mesh;
    Skeleton skel;
    Memc<ImportAnimation> anims;
    Memc<ImportMaterialDesc> materials;
    Memc<Int> parts;
    if (!ImportDispatch(name, &mesh, m.skinned ? &skel : nullptr, m.skinned ? &anims : nullptr, &materials, &parts)) {
      state.SkipWithError("import failed");
      return;
    }
    triangles = mesh.faceCount();
    benchmark::DoNotOptimize(mesh.parts.count);
  }
  state.counters["faces"] = Dbl(triangles);
}

void BM_AssimpReadFile(benchmark::State &state) {
  Model m = ModelOf(Int(state.range(0)));
  state.SetLabel(m.label);
  if (m.reference.empty() || !std::filesystem::exists(m.reference)) {
    state.SkipWithError("no reference for this format");
    return;
  }
  for (auto _ : state) {
    Assimp::Importer importer;
    const UInt flags = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | (m.skinned ? UInt(aiProcess_LimitBoneWeights) : 0u);
    const aiScene *scene = importer.ReadFile(m.reference, flags);
    if (!scene) {
      state.SkipWithError("reference failed");
      return;
    }
    benchmark::DoNotOptimize(scene->mNumMeshes);
  }
}

BENCHMARK(BM_ImportDispatch)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpReadFile)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);

} // namespace

// COLLADA (the package's largest document) and FBX (the reader library converts the skeleton and
// animations in any case): every target, against assimp with triangulation, vertex joining and bone
// weights limited to four.
namespace {

const std::string DAE_MODEL = MODELS + "Collada/COLLADA.dae";
const std::string FBX_MODEL = MODELS + "FBX/animation_with_skeleton.fbx";

void ImportAllTargets(benchmark::State &state, const std::string &model) {
  if (!std::filesystem::exists(model)) {
    state.SkipWithError("model not installed");
    return;
  }
  Str name(model.c_str());
  Int triangles = 0;
  for (auto _ : state) {
    Mesh mesh;
    Skeleton skel;
    Memc<ImportAnimation> anims;
    Memc<ImportMaterialDesc> materials;
    Memc<Int> parts;
    if (!ImportDispatch(name, &mesh, &skel, &anims, &materials, &parts)) {
      state.SkipWithError("import failed");
      return;
    }
    triangles = mesh.faceCount();
    benchmark::DoNotOptimize(mesh.parts.count);
  }
  state.counters["faces"] = Dbl(triangles);
}

void AssimpReadSkinned(benchmark::State &state, const std::string &model) {
  if (!std::filesystem::exists(model)) {
    state.SkipWithError("model not installed");
    return;
  }
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene *scene = importer.ReadFile(
        model, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_LimitBoneWeights);
    if (!scene) {
      state.SkipWithError("reference failed");
      return;
    }
    benchmark::DoNotOptimize(scene->mNumMeshes);
  }
}

void BM_ImportDispatchDae(benchmark::State &state) { ImportAllTargets(state, DAE_MODEL); }
void BM_AssimpReadFileDae(benchmark::State &state) { AssimpReadSkinned(state, DAE_MODEL); }
void BM_ImportDispatchFBX(benchmark::State &state) { ImportAllTargets(state, FBX_MODEL); }
void BM_AssimpReadFileFBX(benchmark::State &state) { AssimpReadSkinned(state, FBX_MODEL); }

BENCHMARK(BM_ImportDispatchDae)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpReadFileDae)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportDispatchFBX)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpReadFileFBX)->Unit(benchmark::kMillisecond);

} // namespace
