// Materials: the shader values, cull flag, technique and images of a surface; the "MTRL" file;
// the derived values the shaders and the technique choice read; the fallback materials, the
// current-material slots that make binding lazy, the multi-material cache, the store, and the
// editor's builders of a material's images.
// Sections: values, techniques, the material, sets and the multi-material cache, globals,
// the store, start and binding.
//
// Locks: materials are used and bound on the main thread under DisplayLock (the drawing code
// holds it). MaterialStore and ImageStore take their own locks (stores, misc/EngineLocks.h) and
// step out of DisplayLock while they wait. MultiMaterialCache guards its entries with its own map
// lock (a leaf of the lock order); the destructor takes it to drop the entries that name the
// material. MaterialSlots, MaterialOverride and BumpAspectCache are main-thread values of the
// frame, under DisplayLock.
#pragma once
#include "graphics/Image.h"
#include "math/Color.h"
#include "math/Vec.h"
#include "misc/Map.h"
#include "misc/ResourceStore.h"
#include "misc/Str.h"
#include "misc/Types.h"

namespace KV {

class File;

// --- values ---

// Sixteen floats, written raw to the file and copied whole to the shader parameter "Material".
struct MaterialParams {
  Vec4 color;        // rgb multiplier, alpha
  Vec lightMapColor; // with the light map; the ambient technique needs a component above 0.0002
  Flt specular;
  Flt custom;        // for the shaders only
  Flt glow;
  Flt normalScale;   // strength of base1's normal channels; used above 0.0002
  Flt bump;          // parallax height; used above 0.0002, finer above 0.03
  Flt texScale;
  Flt detailScale;   // detail map used when not 0; fur intensity for Fur
  Flt detailPower;   // detail strength, used above 0.0002; fur length for Fur
  Flt reflect;       // reflection strength, used above 0.0002
};
static_assert(sizeof(MaterialParams) == 64, "the file and the shader parameter hold 64 bytes");

// 96 bytes copied to "MultiMaterial0" .. "MultiMaterial3".
struct MultiMaterialParams {
  Vec4 color;
  Vec4 base1Mul, base1Add;
  Flt bump[6];       // x, y steps, their half negatives, height, smaller side of base0
  Flt texScale, detailScale, detailMul, detailAdd, macro;
  Flt unused;
};
static_assert(sizeof(MultiMaterialParams) == 96, "copied whole to the shader parameters");

// --- techniques ---

enum MaterialTechnique : Int {
  MTECH_DEFAULT = 0,
  MTECH_ALPHA_TEST = 1,
  MTECH_FUR = 2,
  MTECH_GRASS = 3,
  MTECH_LEAF = 4,
  MTECH_BLEND = 5,
  MTECH_BLEND_LIGHT = 6,
  MTECH_BLEND_LIGHT_GRASS = 7,
  MTECH_BLEND_LIGHT_LEAF = 8,
  MTECH_TEST_BLEND_LIGHT = 9,
  MTECH_TEST_BLEND_LIGHT_GRASS = 10,
  MTECH_TEST_BLEND_LIGHT_LEAF = 11,
  MTECH_NUM = 12,
};
CChar8 *MaterialTechniqueName(Int technique); // the editors' names; null outside the table
Bool TechUsesAlpha(Int technique);
Bool TechIsBlended(Int technique);
Bool TechIsAlphaTested(Int technique);
Bool TechIsBlendLight(Int technique);
Bool TechIsGrass(Int technique);
Bool TechIsLeaf(Int technique);

// --- the material ---

constexpr UInt MTRL_VERSION = 7; // the one written

struct Material : MaterialParams {
  Byte cull = 1; // 1 culls back faces, 0 draws both sides (the mode given to SetCullMode)
  MaterialTechnique technique = MTECH_DEFAULT;
  ImageRef base0, base1, detailMap, macroMap, reflectionMap, lightMap;
  Int userShader = 0, userType = 0; // indexes in the user enumerations: -1 not in it, 0 without it
  AnsiStr userShaderName, userTypeName;

  // Derived, recomputed by refreshDerived and never stored.
  Bool alphaTestSolid = false, writesDepth = true;
  Color blendFactor = Color(0, 0, 0, 0); // a: the glow byte
  MultiMaterialParams multiParams = {};

  // Draw bookkeeping of the instance lists: pending records that point at the material, and its
  // record's index in each of the four per-material lists (-1 absent).
  Int drawRefs = 0;
  Int listIndex[4] = {-1, -1, -1, -1};

  // All sixteen values 0, cull 1, Default, no images; derived values not computed (see reset).
  Material();
  ~Material();
  Material(const Material &other);
  Material &operator=(const Material &other);

  MaterialParams &params() { return *this; }
  const MaterialParams &params() const { return *this; }

  void reset(); // FallbackMaterial's values, then refreshDerived
  void refreshDerived();

  Bool usesAlpha() const { return TechUsesAlpha(technique); }
  Bool isBlended() const { return TechIsBlended(technique); }
  Bool isAlphaTested() const { return TechIsAlphaTested(technique); }
  Bool isBlendLight() const { return TechIsBlendLight(technique); }
  Bool isGrass() const { return TechIsGrass(technique); }
  Bool isLeaf() const { return TechIsLeaf(technique); }
  Byte glowByte() const { return blendFactor.a; }
  Bool canDelete() const;

  // Binding; each returns at once when the material is already in the slot it uses.
  void makeCurrent() const;        // blend factor, glow request, images, "Material"
  void makeCurrentForList() const; // the instance lists' passes: bump aspect, images, "Material"
  void makeCurrentAmbient() const; // light map and the alpha source
  void makeCurrentAlpha() const;   // coverage only: the alpha source of alpha-tested techniques
  void makeCurrentMulti(Int index) const; // multi-material index 0..3

  // Adapts values and technique to the images it was built from, then refreshDerived.
  void fitToImages(Bool bump, Bool normal, Bool specular, Bool glow, Bool alpha, Bool keepTechnique);

  // "MTRL": names of images relative to folder. save(name) replaces the file atomically and fails
  // on a failed write; a load that fails (missing, wrong magic, newer version, truncated or
  // damaged) leaves FallbackMaterial's values and returns false.
  Bool save(File &f, CChar *folder) const;
  Bool save(const Str &name) const;
  Bool load(File &f, CChar *folder);
  Bool load(const Str &name);

  // --- editor image builders: sources imported as software images, results saved into folder
  // and put into their slots; false (material unchanged) when the sources do not load ---
  Bool importBase(const Str &color, const Str &alpha, const Str &bump, const Str &normal, const Str &specular,
                  const Str &glow, const Str &folder, Bool compress, Bool pow2);
  // The images as importBase loads them (colour and alpha of their file types, bump, specular and
  // glow L8, normal B8G8R8A8); null for an absent one. name: the output without extension.
  Bool buildBase(const Image *color, const Image *alpha, const Image *bump, const Image *normal, const Image *specular,
                 const Image *glow, const Str &name, Bool compress, Bool pow2, Bool keepTechnique);
  Bool importDetail(const Str &color, const Str &bump, const Str &normal, const Str &folder, Bool compress, Bool pow2);
  Bool importMacro(const Str &file, const Str &folder, Bool compress, Bool pow2);
  Bool importLightMap(const Str &file, const Str &folder, Bool compress, Bool pow2);
  Bool importReflection(const Str &file, const Str &folder, Bool compress, Bool pow2);
  Bool importReflectionFaces(const Str faces[6], const Str &folder, Bool compress);

 private:
  Bool loadBody(File &f, CChar *folder);
};

// When an image of that name is in ImageStore (found without loading), reloads it in place.
void RefreshStoredImage(CChar *name);

// --- sets and the multi-material cache ---

// The materials of one mesh part; the first is the main one. Null where a slot is empty.
struct MaterialSet {
  const Material *m[4] = {};

  const Material *main() const { return m[0]; }
  static void copy(MaterialSet &dest, const MaterialSet &src) { dest = src; }
  void clear() { m[0] = m[1] = m[2] = m[3] = nullptr; }
  // By the four pointers as unsigned numbers, first to last.
  static Int compare(const MaterialSet &a, const MaterialSet &b);
};

// Instance-list bookkeeping of one combination of materials.
struct MultiMaterialEntry {
  Int listIndex = -1; // of the combination's record in the multi-material solid lists
  static void clearEntry(MultiMaterialEntry &e);
  static Bool create(MultiMaterialEntry &e, const MaterialSet &key, Ptr user);
};
// Guarded by its own map lock; a multi-material mesh part keeps a pointer to its entry.
extern Map<MaterialSet, MultiMaterialEntry, MaterialSet::compare> MultiMaterialCache;

// --- globals ---

extern Material FallbackMaterial, FallbackMaterialTwoSided;
// 0..3 the material current as multi-material index 0..3; 4 the one last made current.
extern const Material *MaterialSlots[5];
extern const Material *&CurrentMaterial;
// Set by objects around drawing their mesh with a material of their own.
extern const Material *MaterialOverride;
extern VecI2 BumpAspectCache; // base0's size last sent as "BumpAspectSteps"

// The user enumerations ("Enum/material_user_shader.enum", "Enum/material_user_type.enum") are
// the world's: it installs this lookup at start-up. Unset, an enumeration counts as absent (0).
// which: 0 shader, 1 type; the result is the name's index, -1 when not in it, 0 without the enum.
extern Int (*MaterialUserEnumFind)(Int which, CChar8 *name);

// --- the store ---

extern ResourceStoreOf<Material> MaterialStore;
typedef ResourceRef<Material, MaterialStore> MaterialRef;

// --- start and binding ---

// The fallback materials' values, the store's can-delete test; the renderer's creation runs it.
void InitMaterials();
// Clears the five slots, so that the next make-current call binds again.
void ResetActiveMaterials();

} // namespace KV
