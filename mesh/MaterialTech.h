// Material technique choice: which shader file and technique each technique slot of a mesh part
// gets from its materials, its render's components, its level and the display's settings, and
// the forward and blend-light sets of it. The hook forms let an installed display hook replace
// the choice. Runs on the main thread; the hooks are read under the display's hook lock.
#pragma once
#include "graphics/MaterialTechName.h"
#include "graphics/Renderer.h"
#include "mesh/Material.h"

namespace KV {

// The derived values for one slot (pass 3 drops full detail) or, with forward, for the forward
// set (macro off, bump at most 2). set may be null (FallbackMaterial's values).
MaterialTechValues MaterialTechValuesFor(Int pass, const MaterialSet *set, UInt components, Int lod, Bool forward);

// The derived values of the blend-light set (only the main material counts).
MaterialTechValues BlendLightTechValuesFor(const MaterialSet *set, UInt components);

// The technique of a slot; null when components is 0, the pass is above 10 or the slot has none.
// A file or technique missing from the shader files ends the program.
ShaderTech *MaterialTech(DrawPass pass, const MaterialSet *set, UInt components, Int lod, Bool tessAllowed);
// The display's technique hook when installed, else MaterialTech; null for components 0.
ShaderTech *GetMaterialTech(DrawPass pass, const MaterialSet *set, UInt components, Int lod, Bool tessAllowed);
ShaderTech *GetMaterialTech(DrawPass pass, const Material *material, UInt components, Int lod, Bool tessAllowed);

// Forward path: null when the forward path is unused, components is 0 or the material blends.
ForwardTechSet *ForwardTechsFor(const MaterialSet *set, UInt components, Int lod, Bool tessAllowed);
ForwardTechSet *GetForwardTechs(const MaterialSet *set, UInt components, Int lod, Bool tessAllowed);
ForwardTechSet *GetForwardTechs(const Material *material, UInt components, Int lod, Bool tessAllowed);

// Lit blends in the blend pass: null when components is 0 or has no normals.
BlendLightTechSet *BlendLightTechsFor(const MaterialSet *set, UInt components);
BlendLightTechSet *GetBlendLightTechs(const MaterialSet *set, UInt components);
BlendLightTechSet *GetBlendLightTechs(const Material *material, UInt components);

// The mesh layer's start-up: the renderer's hooks for its three techniques (MaterialTech), for
// ResetActiveMaterials, InitMaterials at its creation (before a hook installed earlier) and
// MaterialStore::del when it empties the stores (after a hook installed earlier).
void InstallMaterialTechHooks();

} // namespace KV
