// The steps of "data.pak". A new step is one line here: its name, the files it reads (so that
// changing one runs it again) and its function (see tools/databuild/DataBuild.h).
#include "tools/databuild/Steps.h"

#include "tools/databuild/MaterialsStep.h"
#include "tools/databuild/enum/ObjTypes.h"
#include "tools/databuild/fonts/FontBuild.h"
#include "tools/databuild/front/FrontImages.h"
#include "tools/databuild/front/GuiObjects.h"
#include "tools/databuild/front/SoundScores.h"
#include "tools/databuild/heroes/Heroes.h"
#include "tools/databuild/meshes/ShapeMeshes.h"
#include "tools/databuild/particles/ParticleFiles.h"
#include "tools/databuild/skeletons/CharacterAnimations.h"
#include "tools/databuild/water/WaterImages.h"
#include "tools/databuild/worlds/ObjectsStep.h"
#include "tools/databuild/worlds/WorldGen.h"

#include <cstdio>
#include <filesystem>

#ifndef KV_FONT_FOLDER
#error "KV_FONT_FOLDER: the folder of the DejaVu faces, from the build"
#endif

namespace KV {

namespace {
// Lists the steps of the pak, each with the inputs that decide when it runs again and the function
// that writes its files. The helpers above the table gather input lists and build the menu font;
// DataPakSteps puts them together for the run, which calls the functions later, in table order.
// That order is a dependency: the objects and worlds read what earlier steps have written. An
// input left out of a list can change without its step running again.
std::vector<std::string> ObjectStepInputs(const std::string &sourceDir) {
  std::vector<std::string> inputs = ObjectSources(sourceDir + "/" + ObjectSourceFolder);
  inputs.push_back(sourceDir + "/" + ObjTypeList);
  for (const std::string &list : GameEnumSources(sourceDir)) inputs.push_back(list);
  return inputs;
}
std::vector<std::string> EnumStepInputs(const std::string &sourceDir) {
  std::vector<std::string> inputs = GameEnumSources(sourceDir);
  // The object type list is an input as well, because the enum step builds from it besides the
  // game's enum lists.
  inputs.push_back(sourceDir + "/" + ObjTypeList);
  return inputs;
}
// The game's menu font, in the serif face of the engine's family.
const std::string MenuFontFace = std::string(KV_FONT_FOLDER) + "/DejaVuSerif-Bold.ttf";

// Returns false after printing the reason. The character and page counts are not used after the
// call.
bool BuildMenuFont(const std::string &out) {
  std::vector<std::pair<UInt, UInt>> ranges;
  std::string error;
  Int characters = 0, pages = 0;
  // The tests run left to right and stop at the first failure, so BuildFont starts only with its
  // folder made and the ranges parsed. The folder is new in each run; create_directories would
  // return false for one already there.
  if (!std::filesystem::create_directories(out + "/gui/font") || !ParseFontRanges(DefaultFontRanges, ranges) ||
      !BuildFont(MenuFontFace, out + "/gui/font/runehand.font", 32, 2, ranges, error, characters, pages)) {
    std::fprintf(stderr, "databuild: the menu font: %s\n", error.empty() ? "can't make its folder" : error.c_str());
    return false;
  }
  return true;
}
} // namespace

std::vector<DataStep> DataPakSteps(const std::string &sourceDir) {
  // The lambdas hold sourceDir by value: they run after this function has returned, when the
  // reference may no longer be valid.
  return {
      {"skeletons", {}, BuildCharacterAnimations},
      {"materials", {}, BuildDemoMaterials},
      {"meshes", {}, BuildShapeMeshes},
      {"enum", EnumStepInputs(sourceDir),
       [sourceDir](const std::string &out) {
         // The object types come first; if they fail, the game's enums are not built.
         return BuildObjTypes(sourceDir + "/" + ObjTypeList, out) && BuildGameEnums(GameEnumSources(sourceDir), out);
       }},
      {"water", {}, BuildWaterImages},
      {"heroes", {}, BuildHeroes},
      {"particles", {}, BuildParticleFiles},
      {"fonts", {MenuFontFace}, BuildMenuFont},
      {"images", FrontImageFonts(KV_FONT_FOLDER),
       [](const std::string &out) { return BuildFrontImages(KV_FONT_FOLDER, out); }},
      {"gui", GuiObjectSources(sourceDir),
       [sourceDir](const std::string &out) { return BuildFrontGui(GuiObjectSources(sourceDir), out); }},
      {"sounds", SoundScoreSources(sourceDir), [sourceDir](const std::string &out) { return BuildFrontSounds(sourceDir, out); }},
      // The objects and worlds read the files of the steps above from their folders beside theirs.
      {"objects", ObjectStepInputs(sourceDir),
       [sourceDir](const std::string &out) {
         // The third argument is the work folder, where the earlier steps' finished folders lie.
         // For out "/work/objects.part" it is "/work", which holds "/work/enum" and
         // "/work/meshes".
         return BuildObjects(ObjectSources(sourceDir + "/" + ObjectSourceFolder), sourceDir + "/" + ObjTypeList,
                             std::filesystem::absolute(out).parent_path().string(), out);
       }},
      {"worlds", WorldStepInputs(sourceDir), [sourceDir](const std::string &out) { return BuildWorlds(sourceDir, out); }},
  };
}

} // namespace KV
