// The steps of "data.pak". A new step is one line here: its name, the files it reads (so that
// changing one runs it again) and its function (see tools/databuild/DataBuild.h).
#include "tools/databuild/Steps.h"

#include "tools/databuild/MaterialsStep.h"
#include "tools/databuild/enum/ObjTypes.h"
#include "tools/databuild/meshes/ShapeMeshes.h"
#include "tools/databuild/skeletons/CharacterAnimations.h"
#include "tools/databuild/water/WaterImages.h"
#include "tools/databuild/worlds/ObjectsStep.h"
#include "tools/databuild/worlds/WorldGen.h"

#include <filesystem>

namespace KV {

namespace {
std::vector<std::string> ObjectStepInputs(const std::string &sourceDir) {
  std::vector<std::string> inputs = ObjectSources(sourceDir + "/" + ObjectSourceFolder);
  inputs.push_back(sourceDir + "/" + ObjTypeList);
  return inputs;
}
} // namespace

std::vector<DataStep> DataPakSteps(const std::string &sourceDir) {
  return {
      {"skeletons", {}, BuildCharacterAnimations},
      {"materials", {}, BuildDemoMaterials},
      {"meshes", {}, BuildShapeMeshes},
      {"enum", {sourceDir + "/" + ObjTypeList},
       [list = sourceDir + "/" + ObjTypeList](const std::string &out) { return BuildObjTypes(list, out); }},
      {"water", {}, BuildWaterImages},
      // The objects and worlds read the files of the steps above from their folders beside theirs.
      {"objects", ObjectStepInputs(sourceDir),
       [sourceDir](const std::string &out) {
         return BuildObjects(ObjectSources(sourceDir + "/" + ObjectSourceFolder), sourceDir + "/" + ObjTypeList,
                             std::filesystem::absolute(out).parent_path().string(), out);
       }},
      {"worlds", WorldStepInputs(sourceDir), [sourceDir](const std::string &out) { return BuildWorlds(sourceDir, out); }},
  };
}

} // namespace KV
