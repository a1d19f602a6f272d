// Names of the material techniques: the one place that turns the technique choice's derived
// values into a shader file and a technique name, and the forward and blend-light keys into
// their sets' names. The shader pack enumerates its families' techniques through the same
// functions, so every name the choice can ask for is built.
// Sections: technique flags, derived values, names, enumeration.
//
// Pure functions of their arguments: no lock.
#pragma once
#include "graphics/MainShader.h"
#include "misc/Memc.h"
#include "misc/Str.h"
#include "misc/Types.h"

namespace KV {

// --- technique flags ---

// What a material technique (its number, see mesh/Material.h) means to the choice.
enum MaterialTechFlag : UInt {
  MTF_ALPHA = 0x1,       // uses alpha
  MTF_BLENDED = 0x2,
  MTF_TESTED = 0x4,      // alpha-tested
  MTF_BLEND_LIGHT = 0x8,
  MTF_GRASS = 0x10,
  MTF_LEAF = 0x20,
  MTF_FUR = 0x40,
};
constexpr Int MATERIAL_TECHNIQUES = 12;
UInt MaterialTechniqueFlags(Int technique); // 0 outside 0..11

// --- derived values ---

// What the choice derives from a part's materials, components, level and the settings, after
// the settings have cleared what they switch off. Each is a small number or 0/1.
struct MaterialTechValues {
  Byte materials = 1;     // 1..3
  Byte base = 0;          // 0 no image, 1 base0, 2 base0 and base1
  Byte bump = 0;          // 0 no normals, 1 vertex normals, 2 normal map, 3..5 parallax
  Byte detail = 0, macro = 0, reflect = 0;
  Byte lit = 0, colorVtx = 0, sizeVtx = 0;
  Byte fur = 0, grass = 0, leaf = 0, alphaTest = 0, alphaBase = 0, skinned = 0;
  Byte bend = 0;          // 1 grass, 2 leaf, 3 leaf with sizes
  Byte lightMapLevel = 0; // 0..2
  Byte lightMapColor = 0; // the main material's light-map colour has a component above 0.0002
  Byte blended = 0, blendLight = 0, alphaTested = 0; // of the main material's technique
  Byte select = 1;        // the renderer's selection switch
};

// The combined values (fur, grass, leaf, alpha test, skinning, bend and the technique's flags)
// from the counted ones already in v, the main material's technique and the component facts:
// texture coordinates, sizes, leaf helpers (with the bending switch on), bone indexes and weights.
// blendLightRules: the blend-light set's rules, which count only the main material.
void CombineMaterialTechValues(MaterialTechValues &v, Int technique, Bool tex0, Bool size, Bool helper, Bool matrixBlend,
                               Bool blendLightRules);

// --- names ---

// The shader file and technique of one slot (DrawPass 0..10); null when the slot has none. The
// renderer-wide conditions (the deferred path unused) are the caller's.
CChar8 *MaterialTechName(Int pass, const MaterialTechValues &v, AnsiStr &name);
// The forward key of lit or unlit geometry (values taken over the forward rules).
ForwardKey MaterialForwardKey(const MaterialTechValues &v);
// The blend-light key; pathSetting is the renderer's path setting.
BlendLightKey MaterialBlendLightKey(const MaterialTechValues &v, Int pathSetting);
// The technique names of a forward set's slot and of a blend-light set's shadow count (0..6).
AnsiStr ForwardTechName(const ForwardKey &key, Int slot);
AnsiStr BlendLightTechName(const BlendLightKey &key, Int shadows);

// --- enumeration ---

// The material families, in a fixed order.
constexpr Int MATERIAL_TECH_FILES = 12;
extern CChar8 *const MaterialTechFiles[MATERIAL_TECH_FILES];
// Every technique name of the material family named file that some derived values can produce,
// each once, in ascending byte order; false for a file that is no material family.
Bool MaterialTechNames(CChar8 *file, Memc<AnsiStr> &names);

} // namespace KV
