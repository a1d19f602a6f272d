// Names of the material techniques.
#include "graphics/MaterialTechName.h"

namespace KV {

CChar8 *const MaterialTechFiles[MATERIAL_TECH_FILES] = {"Simple", "Early Z", "Deferred", "Fur", "Ambient", "Tattoo",
                                                        "Set Color", "Behind", "Blend", "Position", "Forward", "Blend Light"};

CChar8 *MaterialTechName(Int, const MaterialTechValues &, AnsiStr &name) {
  name = "";
  return nullptr;
}
ForwardKey MaterialForwardKey(const MaterialTechValues &) { return ForwardKey(); }
BlendLightKey MaterialBlendLightKey(const MaterialTechValues &, Int) { return BlendLightKey(); }
AnsiStr ForwardTechName(const ForwardKey &, Int) { return AnsiStr(); }
AnsiStr BlendLightTechName(const BlendLightKey &, Int) { return AnsiStr(); }
Bool MaterialTechNames(CChar8 *, Memc<AnsiStr> &) { return false; }

} // namespace KV
