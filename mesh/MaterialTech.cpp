// Material technique choice.
#include "mesh/MaterialTech.h"

namespace KV {

MaterialTechValues MaterialTechValuesFor(Int, const MaterialSet *, UInt, Int, Bool) { return MaterialTechValues(); }
ShaderTech *MaterialTech(DrawPass, const MaterialSet *, UInt, Int, Bool) { return nullptr; }
ShaderTech *GetMaterialTech(DrawPass, const MaterialSet *, UInt, Int, Bool) { return nullptr; }
ShaderTech *GetMaterialTech(DrawPass, const Material *, UInt, Int, Bool) { return nullptr; }
ForwardTechSet *ForwardTechsFor(const MaterialSet *, UInt, Int, Bool) { return nullptr; }
ForwardTechSet *GetForwardTechs(const MaterialSet *, UInt, Int, Bool) { return nullptr; }
ForwardTechSet *GetForwardTechs(const Material *, UInt, Int, Bool) { return nullptr; }
BlendLightTechSet *BlendLightTechsFor(const MaterialSet *, UInt) { return nullptr; }
BlendLightTechSet *GetBlendLightTechs(const MaterialSet *, UInt) { return nullptr; }
BlendLightTechSet *GetBlendLightTechs(const Material *, UInt) { return nullptr; }
void InstallMaterialTechHooks() {}

} // namespace KV
