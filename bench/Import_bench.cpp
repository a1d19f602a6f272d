// Importing the largest model of each format that the assimp-testmodels package ships, mesh and
// materials through ImportDispatch, against assimp's ReadFile of the same file with triangulation
// and vertex joining (a reference only; it reads no VRML). Models missing on the machine skip.
#include "import/Import.h"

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

struct Model {
  const char *label;
  std::string ours, reference; // reference empty: none
};
Model ModelOf(Int i) {
  switch (i) {
    case 0: return {"OBJ", MODELS + "OBJ/WusonOBJ.obj", MODELS + "OBJ/WusonOBJ.obj"};
    case 1: return {"3DS", MODELS + "3DS/fels.3ds", MODELS + "3DS/fels.3ds"};
    case 2: return {"ASE", MODELS + "ASE/MotionCaptureROM.ase", MODELS + "ASE/MotionCaptureROM.ase"};
    case 3: return {"OGRE", Ogre().scene, MODELS + "Ogre/TheThing/Mesh.mesh.xml"};
    default: return {"VRML", MODELS + "WRL/MotionCaptureROM.WRL", ""};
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
    Memc<ImportMaterialDesc> materials;
    Memc<Int> parts;
    if (!ImportDispatch(name, &mesh, nullptr, nullptr, &materials, &parts)) {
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
    const aiScene *scene = importer.ReadFile(m.reference, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
    if (!scene) {
      state.SkipWithError("reference failed");
      return;
    }
    benchmark::DoNotOptimize(scene->mNumMeshes);
  }
}

// FBX: every target (the reader library converts the skeleton and animations in any case),
// against assimp's reading with the steps the library asks of it.
const std::string FBX_MODEL = MODELS + "FBX/animation_with_skeleton.fbx";

void BM_ImportDispatchFBX(benchmark::State &state) {
  if (!std::filesystem::exists(FBX_MODEL)) {
    state.SkipWithError("model not installed");
    return;
  }
  Str name(FBX_MODEL.c_str());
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
    benchmark::DoNotOptimize(mesh.parts.count);
  }
}

void BM_AssimpReadFileFBX(benchmark::State &state) {
  if (!std::filesystem::exists(FBX_MODEL)) {
    state.SkipWithError("model not installed");
    return;
  }
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene *scene = importer.ReadFile(
        FBX_MODEL, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_LimitBoneWeights);
    if (!scene) {
      state.SkipWithError("reference failed");
      return;
    }
    benchmark::DoNotOptimize(scene->mNumMeshes);
  }
}

BENCHMARK(BM_ImportDispatchFBX)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpReadFileFBX)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportDispatch)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpReadFile)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
