// Material technique choice: the derived values of a set, the slot techniques, the forward and
// blend-light sets, the hook forms and the hooks the renderer calls.
// Sections: derived values, slots, sets, hooks.
#include "misc/EngineLocks.h"
#include "mesh/MaterialTech.h"

#include "graphics/Display.h"
#include "graphics/Shader.h"
#include "mesh/MeshBundle.h"
#include "mesh/MeshGeometry.h"

namespace KV {

namespace {
// Compared with a strict greater-than throughout, so a strength of exactly 0.0002 still counts as
// off.
constexpr Flt EPS_VALUE = 0.0002f;

// True only when every asked bit is there; a plain `components & bits` test would pass with just
// one of them.
Bool Has(UInt components, UInt bits) { return (components & bits) == bits; }

// Never null: a missing set and a set with an empty first slot both give FallbackMaterial.
const Material &MainOf(const MaterialSet *set) { return set && set->m[0] ? *set->m[0] : FallbackMaterial; }

// 0 without texture coordinates or base0, 1 with base0 alone, 2 when base1 is there too; base1
// without base0 counts as 0.
Int BaseLevel(const Material &m, UInt components) {
  if (!(components & VTX_TEX0) || !m.base0) return 0;
  return m.base1 ? 2 : 1;
}

// 0 no normals, 1 vertex normals, 2 normal map, 3 and 4 parallax, 5 the highest bump quality.
Int BumpLevel(const Material &m, UInt components, Bool fullDetail) {
  const DisplaySettings &s = Display.settings;
  if (!(components & VTX_NRM)) return 0;
  // The normal map needs texture coordinates, tangents and both base images; lacking one, the
  // surface keeps its vertex normals.
  if (!Has(components, VTX_TEX0 | VTX_TAN) || s.bumpMode == 0 || !m.base0 || !m.base1) return 1;
  // With bumpMode 2 at full detail, bump 0.02 gives 3 and 0.05 gives 4. Without full detail the
  // same material drops to the normalScale test below, so it ends at 2 or 1.
  if (s.bumpMode > 1 && m.bump > EPS_VALUE && fullDetail) {
    if (s.bumpMode == 3 && Display.shaderModel != 2) return 5;
    return m.bump > 0.03f ? 4 : 3;
  }
  return m.normalScale > EPS_VALUE ? 2 : 1;
}

Byte Max(Byte a, Int b) { return Byte(b > a ? b : a); }

Bool LightMapColored(const Material &m) {
  return m.lightMapColor.x > EPS_VALUE || m.lightMapColor.y > EPS_VALUE || m.lightMapColor.z > EPS_VALUE;
}

// Only the main material's technique enters here; those of the other materials in the set have no
// say. Skinning needs the matrix and blend components together.
void Combine(MaterialTechValues &v, const Material &main, UInt components, Bool blendLightRules) {
  v.lit = (components & VTX_NRM) != 0;
  v.colorVtx = (components & VTX_COLOR) != 0;
  v.select = Renderer.techniqueFlag;
  CombineMaterialTechValues(v, main.technique, (components & VTX_TEX0) != 0, (components & VTX_SIZE) != 0,
                            (components & VTX_HLP) && Display.leafBending, Has(components, VTX_MATRIX | VTX_BLEND),
                            blendLightRules);
}

} // namespace

// --- derived values ---

MaterialTechValues MaterialTechValuesFor(Int pass, const MaterialSet *set, UInt components, Int lod, Bool forward) {
  MaterialTechValues v;
  const Material &main = MainOf(set);
  // Detail maps and parallax are for the nearest level only, and the deferred reflection pass goes
  // without them.
  const Bool fullDetail = lod == 0 && (forward || pass != PASS_SOLID_REFLECTION);
  // A null set leaves the image-based values at their defaults, while the light map and technique
  // values below still come from FallbackMaterial.
  if (set) {
    const Material *counted[3] = {&main, nullptr, nullptr};
    // Materials count in order and only with a base0: if slot 1 is empty, slot 2 is not looked at
    // and the part is treated as single-material.
    if ((components & VTX_MATERIAL) && set->m[1] && set->m[1]->base0) {
      counted[1] = set->m[1];
      v.materials = 2;
      if (set->m[2] && set->m[2]->base0) counted[2] = set->m[2], v.materials = 3;
    }
    const Bool tex0 = (components & VTX_TEX0) != 0;
    for (const Material *m : counted) {
      if (!m) continue;
      // The highest level among the counted materials wins, so levels 1 and 4 give 4 for the whole
      // part.
      v.base = Max(v.base, BaseLevel(*m, components));
      v.bump = Max(v.bump, BumpLevel(*m, components, fullDetail));
      if (m->detailMap && m->detailPower > EPS_VALUE && m->detailScale != 0 && tex0 && fullDetail) v.detail = 1;
      // Macro needs lod above 0 and detail needs lod 0, so one result never has both.
      if (!forward && m->macroMap && tex0 && lod > 0) v.macro = 1;
      if (m->reflectionMap && m->reflect > EPS_VALUE && tex0) v.reflect = 1;
    }
  }
  // Light maps are for single-material parts: level 2 uses the second texture coordinates, 1 falls
  // back to the first, 0 has neither.
  if (v.materials == 1 && main.lightMap)
    v.lightMapLevel = (components & VTX_TEX1) ? 2 : (components & VTX_TEX0) ? 1 : 0;
  v.lightMapColor = LightMapColored(main);
  Combine(v, main, components, false);

  const DisplaySettings &s = Display.settings;
  const Bool multi = v.materials > 1;
  if (forward) {
    if (s.texDetail == 0 || (s.texDetail == 1 && multi)) v.detail = 0;
    if (s.texReflect == 0) v.reflect = 0;
    // Forward has no parallax: levels 3 to 5 become the plain normal map, whatever normalScale is.
    if (v.bump > 2) v.bump = 2;
    if (multi) v.detail = v.reflect = 0;
  } else {
    if (s.texDetail == 0 || (s.texDetail == 1 && multi)) v.detail = 0;
    if (s.texReflect == 0 || (s.texReflect == 1 && multi)) v.reflect = 0;
    if (!s.texMacro) v.macro = 0;
    if (multi) {
      v.reflect = 0;
      // Only level 4 is lowered for several materials; 5 stays as it is.
      if (v.bump == 4) v.bump = 3;
    }
  }
  return v;
}

// --- slots ---

ShaderTech *MaterialTech(DrawPass pass, const MaterialSet *set, UInt components, Int lod, Bool) {
  if (!components || pass < 0 || pass > PASS_SHADOW_MAP) return nullptr;
  // The solid passes have techniques here only while the deferred renderer is in use; forward
  // drawing gets its sets from ForwardTechsFor.
  if ((pass == PASS_SOLID || pass == PASS_SOLID_REFLECTION) && !Renderer.deferredUsed()) return nullptr;
  MaterialTechValues v = MaterialTechValuesFor(pass, set, components, lod, false);
  AnsiStr name;
  CChar8 *file = MaterialTechName(pass, v, name);
  if (!file) return nullptr;
  Shader *shader = ShaderStore.getOrExit(Str(file), Str(), false);
  return shader ? shader->requireTech(name) : nullptr;
}

ShaderTech *GetMaterialTech(DrawPass pass, const MaterialSet *set, UInt components, Int lod, Bool tessAllowed) {
  if (!components) return nullptr;
  // An installed hook decides alone: its null is returned as it is, with no second try through
  // MaterialTech.
  if (DisplayClass::TechHook hook = Display.techHook()) return hook(pass, set, components, lod, tessAllowed);
  return MaterialTech(pass, set, components, lod, tessAllowed);
}

// The set lives only for this call, so a hook must not keep its address. A null material still
// makes a non-null set, so FallbackMaterial's images are counted, unlike with a null set.
ShaderTech *GetMaterialTech(DrawPass pass, const Material *material, UInt components, Int lod, Bool tessAllowed) {
  MaterialSet set;
  set.m[0] = material;
  return GetMaterialTech(pass, &set, components, lod, tessAllowed);
}

// --- sets ---

ForwardTechSet *ForwardTechsFor(const MaterialSet *set, UInt components, Int lod, Bool) {
  // Blended materials get no forward set.
  if (!Renderer.forwardUsed() || !components || MainOf(set).isBlended()) return nullptr;
  MaterialTechValues v = MaterialTechValuesFor(PASS_SOLID, set, components, lod, true);
  // The key is built while DisplayLock is still held, because it depends on the materials and
  // display settings that lock covers; only the finished key is used after stepping out.
  ForwardKey key = MaterialForwardKey(v);
  DisplayLockStepOut out; // the technique sets lock before DisplayLock (a set makes device stages)
  return ForwardTechs(key);
}

ForwardTechSet *GetForwardTechs(const MaterialSet *set, UInt components, Int lod, Bool tessAllowed) {
  if (!components) return nullptr;
  if (DisplayClass::TechHook2 hook = Display.techHook2()) return hook(set, components, lod, tessAllowed);
  return ForwardTechsFor(set, components, lod, tessAllowed);
}

ForwardTechSet *GetForwardTechs(const Material *material, UInt components, Int lod, Bool tessAllowed) {
  MaterialSet set;
  set.m[0] = material;
  return GetForwardTechs(&set, components, lod, tessAllowed);
}

// Reads the main material alone and takes no lod, and bump is only ever 1 or 2: parallax is not
// offered here.
MaterialTechValues BlendLightTechValuesFor(const MaterialSet *set, UInt components) {
  const Material &m = MainOf(set);
  MaterialTechValues v;
  if (set) {
    v.base = Byte(BaseLevel(m, components));
    const Bool normalMap = Has(components, VTX_TEX0 | VTX_TAN) && Display.settings.bumpMode > 0 && m.base0 && m.base1 &&
                           m.normalScale > EPS_VALUE;
    v.bump = normalMap ? 2 : 1;
  } else {
    v.bump = 1;
  }
  // The simple path lights from vertex normals even when the material has a usable normal map.
  if (Renderer.pathSetting == RENDER_SIMPLE && v.bump > 1) v.bump = 1;
  Combine(v, m, components, true);
  return v;
}

BlendLightTechSet *BlendLightTechsFor(const MaterialSet *set, UInt components) {
  if (!components || !(components & VTX_NRM)) return nullptr;
  // The path setting is part of the key, so a changed setting asks for a different key with the
  // same material.
  BlendLightKey key = MaterialBlendLightKey(BlendLightTechValuesFor(set, components), Renderer.pathSetting);
  DisplayLockStepOut out; // the technique sets lock before DisplayLock
  return BlendLightTechs(key);
}

BlendLightTechSet *GetBlendLightTechs(const MaterialSet *set, UInt components) {
  if (!components) return nullptr;
  if (DisplayClass::TechHook3 hook = Display.techHook3()) return hook(set, components);
  return BlendLightTechsFor(set, components);
}

BlendLightTechSet *GetBlendLightTechs(const Material *material, UInt components) {
  MaterialSet set;
  set.m[0] = material;
  return GetBlendLightTechs(&set, components);
}

// --- hooks ---

namespace {
// Adapts the hook's Int pass to DrawPass; MaterialTech itself rejects values out of range.
ShaderTech *RendererMaterialTech(Int pass, const MaterialSet *set, UInt components, Int lod, Bool tessAllowed) {
  return MaterialTech(DrawPass(pass), set, components, lod, tessAllowed);
}
void (*OuterRendererCreate)() = nullptr, (*OuterEmptyStores)() = nullptr;
void RendererCreate() {
  // Runs before the earlier hook, so whatever that creates already finds the fallback materials
  // filled in.
  InitMaterials();
  if (OuterRendererCreate) OuterRendererCreate();
}
void EmptyStores() {
  if (OuterEmptyStores) OuterEmptyStores(); // particles hold meshes, meshes hold materials
  MeshStore.del();
  MaterialStore.del();
}
} // namespace

void InstallMaterialTechHooks() {
  // Once: another layer may since have chained over these hooks, and chaining again would loop.
  static Bool installed = false;
  if (installed) return;
  installed = true;
  RendererHooks.materialTech = RendererMaterialTech;
  RendererHooks.resetActiveMaterials = ResetActiveMaterials;
  // The earlier hook must be read before the next line replaces it; in the other order
  // RendererCreate would call itself without end. The same holds for emptyStores below.
  OuterRendererCreate = RendererHooks.create;
  RendererHooks.create = RendererCreate;
  OuterEmptyStores = RendererHooks.emptyStores;
  RendererHooks.emptyStores = EmptyStores;
}

} // namespace KV
