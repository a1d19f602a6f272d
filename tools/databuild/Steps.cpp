// The steps of "data.pak". A new step is one line here: its name, the files it reads (so that
// changing one runs it again) and its function (see tools/databuild/DataBuild.h).
#include "tools/databuild/Steps.h"

#include "tools/databuild/MaterialsStep.h"
#include "tools/databuild/enum/ObjTypes.h"
#include "tools/databuild/meshes/ShapeMeshes.h"
#include "tools/databuild/skeletons/CharacterAnimations.h"
#include "tools/databuild/water/WaterImages.h"

namespace KV {

std::vector<DataStep> DataPakSteps(const std::string &sourceDir) {
  return {
      {"skeletons", {}, BuildCharacterAnimations},
      {"materials", {}, BuildDemoMaterials},
      {"meshes", {}, BuildShapeMeshes},
      {"enum", {sourceDir + "/" + ObjTypeList},
       [list = sourceDir + "/" + ObjTypeList](const std::string &out) { return BuildObjTypes(list, out); }},
      {"water", {}, BuildWaterImages},
  };
}

} // namespace KV
