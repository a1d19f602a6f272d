// Material: techniques, construction and copies, derived values, binding, the "MTRL" file, the
// globals and the store. The editor's image builders are in MaterialImages.cpp.
// Sections: techniques, globals, the material, derived values, binding, the file, sets, start.
#include "mesh/Material.h"

#include "graphics/MainShader.h"
#include "graphics/MaterialTechName.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "graphics/Shader.h"
#include "misc/EngineLocks.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "misc/System.h"
#include "misc/Text.h"

#include <cstring>

namespace KV {

namespace {
constexpr Flt EPS_VALUE = 0.0002f; // below it a strength counts as off
const Char8 MTRL_MAGIC[4] = {'M', 'T', 'R', 'L'};
} // namespace

// --- techniques ---

namespace {
// Indexed by technique value, so the entries must keep the order of the enum. An entry left out
// would shift the later names and leave a null at the end, which still compiles.
CChar8 *const TECH_NAMES[MTECH_NUM] = {"Default", "Alpha Test", "Fur", "Grass", "Leaf", "Blend", "Blend Light",
                                        "Blend Light Grass", "Blend Light Leaf", "Test Blend Light",
                                        "Test Blend Light Grass", "Test Blend Light Leaf"};
static_assert(Int(MTECH_NUM) == MATERIAL_TECHNIQUES, "one table of techniques");
} // namespace

// The unsigned cast turns a negative value into a huge one, so a single comparison rejects both
// ends of the range.
CChar8 *MaterialTechniqueName(Int t) { return UInt(t) < UInt(MTECH_NUM) ? TECH_NAMES[t] : nullptr; }
Bool TechUsesAlpha(Int t) { return MaterialTechniqueFlags(t) & MTF_ALPHA; }
Bool TechIsBlended(Int t) { return MaterialTechniqueFlags(t) & MTF_BLENDED; }
Bool TechIsAlphaTested(Int t) { return MaterialTechniqueFlags(t) & MTF_TESTED; }
Bool TechIsBlendLight(Int t) { return MaterialTechniqueFlags(t) & MTF_BLEND_LIGHT; }
Bool TechIsGrass(Int t) { return MaterialTechniqueFlags(t) & MTF_GRASS; }
Bool TechIsLeaf(Int t) { return MaterialTechniqueFlags(t) & MTF_LEAF; }

// --- globals ---

// Destroyed after everything below: a material's destruction drops its entries from it.
Map<MaterialSet, MultiMaterialEntry, MaterialSet::compare> MultiMaterialCache(MultiMaterialEntry::create);

Material FallbackMaterial, FallbackMaterialTwoSided;
const Material *MaterialSlots[5] = {};
// An alias of the last slot, so every loop that clears MaterialSlots also forgets the current
// material. Slots 0 to 3 belong to makeCurrentMulti.
const Material *&CurrentMaterial = MaterialSlots[4];
const Material *MaterialOverride = nullptr;
VecI2 BumpAspectCache = VecI2(0, 0);
// While this is null, FindUserEnum answers 0 for every name.
Int (*MaterialUserEnumFind)(Int which, CChar8 *name) = nullptr;

namespace {
Bool LoadMaterialResource(Material &m, ResourceElm &elm) { return m.load(elm.name); }
Bool CanDeleteMaterial(Material &m) { return m.canDelete(); }
} // namespace
ResourceStoreOf<Material> MaterialStore(64, LoadMaterialResource);

// --- the material ---

Material::Material() {
  // Only the MaterialParams base is zeroed. This leaves texScale at 0 rather than the neutral 1
  // until reset(), a load or the caller sets it.
  std::memset(static_cast<MaterialParams *>(this), 0, sizeof(MaterialParams));
}

Material::~Material() {
  // Combinations that name this material can no longer be drawn.
  MultiMaterialCache.lock();
  // Runs backwards so that removing an entry does not move one that is still to be visited.
  for (Int i = MultiMaterialCache.count - 1; i >= 0; i--) {
    const MaterialSet &key = MultiMaterialCache.key(i);
    if (key.m[0] == this || key.m[1] == this || key.m[2] == this || key.m[3] == this) MultiMaterialCache.removeAt(i);
  }
  MultiMaterialCache.unlock();
  // The binding functions compare addresses only. A slot left pointing here could match a new
  // material created at the same address, which would then be skipped as already bound.
  for (const Material *&slot : MaterialSlots)
    if (slot == this) slot = nullptr;
  lightMap.release();
  reflectionMap.release();
  macroMap.release();
  detailMap.release();
  base1.release();
  base0.release();
}

Material::Material(const Material &other) { *this = other; }

Material &Material::operator=(const Material &o) {
  if (this == &o) return *this;
  // Derived values further down are copied, not recomputed; that holds because the parameters,
  // technique and images they come from are copied too. The binding slots are not touched here: it
  // is refreshDerived() that makes a later makeCurrent() bind the material again.
  static_cast<MaterialParams &>(*this) = o;
  cull = o.cull;
  technique = o.technique;
  // ImageRef assignment adds and releases only when the slot differs.
  base0 = o.base0;
  base1 = o.base1;
  detailMap = o.detailMap;
  macroMap = o.macroMap;
  reflectionMap = o.reflectionMap;
  lightMap = o.lightMap;
  userShader = o.userShader;
  userType = o.userType;
  userShaderName = o.userShaderName;
  userTypeName = o.userTypeName;
  alphaTestSolid = o.alphaTestSolid;
  writesDepth = o.writesDepth;
  blendFactor = o.blendFactor;
  multiParams = o.multiParams;
  drawRefs = o.drawRefs;
  for (Int i = 0; i < 4; i++) listIndex[i] = o.listIndex[i];
  return *this;
}

void Material::reset() {
  // Takes the values InitMaterials() put in the fallback, but drops all images. drawRefs and
  // listIndex keep their values, since the material may still be in use by the drawing while its
  // contents are reset.
  const Material &f = FallbackMaterial;
  static_cast<MaterialParams &>(*this) = f;
  cull = f.cull;
  technique = f.technique;
  base0.release();
  base1.release();
  detailMap.release();
  macroMap.release();
  reflectionMap.release();
  lightMap.release();
  userShader = f.userShader;
  userType = f.userType;
  userShaderName = f.userShaderName;
  userTypeName = f.userTypeName;
  refreshDerived();
}

Bool Material::canDelete() const {
  // An index of -1 means absent from that list; one remaining index or draw reference is enough to
  // keep the material.
  return drawRefs == 0 && listIndex[0] == -1 && listIndex[1] == -1 && listIndex[2] == -1 && listIndex[3] == -1;
}

// --- derived values ---

namespace {

// Rounded half away from zero, then clamped; clamped in floats first, so that a huge or NaN glow
// from a damaged file converts to a byte without overflow.
Byte GlowByte(Flt glow) {
  // For example, 0.5 gives 127.5 and becomes 128, while 1 gives 255 and leaves through the upper
  // test. Values between -0.5 and 0 pass the first test, but adding 0.5 makes them truncate to 0.
  Flt r = glow * 255;
  if (!(r > -0.5f)) return 0; // negative and NaN
  if (r >= 254.5f) return 255;
  return Byte(Int(r + 0.5f));
}

// The bump block's aspect: the longer side's steps shrink by the ratio of the sides.
void BumpAspect(const Image &img, Flt &ax, Flt &ay) {
  // A 512 by 256 image gives ax = 0.5 and ay = 1; a square one gives 1 for both.
  Flt w = Flt(img.w), h = Flt(img.h);
  ax = h < w ? h / w : 1;
  ay = w < h ? w / h : 1;
}

Bool HasBumpBlock(const Material &m) { return m.bump != 0 && m.base0 && m.base1 && m.base0->w > 0 && m.base0->h > 0; }

} // namespace

void Material::refreshDerived() {
  {
    // Loaders on other threads come here too: the slots are the drawing's, which holds DisplayLock.
    DisplayLockScope lock;
    // The binding functions return early for a material already in its slot, so without this the
    // shader would keep the old parameters and images after a change.
    for (const Material *&slot : MaterialSlots)
      if (slot == this) slot = nullptr;
  }
  // The Test Blend Light techniques are in neither this list nor the next: they write depth, yet
  // do not count as solid alpha-tested.
  alphaTestSolid = technique == MTECH_ALPHA_TEST || technique == MTECH_GRASS || technique == MTECH_LEAF;
  writesDepth = !(technique == MTECH_BLEND || technique == MTECH_BLEND_LIGHT || technique == MTECH_BLEND_LIGHT_GRASS ||
                  technique == MTECH_BLEND_LIGHT_LEAF);
  // The glow travels in the fourth component of the blend factor; makeCurrent() hands it to
  // SetBlendFactor.
  blendFactor = Color(0, 0, 0, GlowByte(glow));

  MultiMaterialParams &p = multiParams;
  // Starts from the defaults, so the bump values of an earlier state do not survive when the bump
  // block no longer applies.
  p = MultiMaterialParams();
  p.color = color;
  if (base1) {
    // As a multiply and add on a sample from 0 to 1, the second and fourth channels map to
    // -normalScale to +normalScale. With normalScale 0.5, samples 0, 0.5 and 1 give -0.5, 0 and
    // 0.5. Specular and glow are plain factors on the first and third channels.
    p.base1Mul = Vec4(specular, 2 * normalScale, glow, 2 * normalScale);
    p.base1Add = Vec4(0, -normalScale, 0, -normalScale);
  } else {
    // The zero factor removes any influence of the sample: specular and glow become constants and
    // the normal offsets 0.
    p.base1Mul = Vec4(0, 0, 0, 0);
    p.base1Add = Vec4(specular, 0, glow, 0);
  }
  if (HasBumpBlock(*this)) {
    Flt ax, ay;
    BumpAspect(*base0, ax, ay);
    // The offsets are minus half the scales, which centres the range on 0. With bump 0.03 and a
    // 512 by 256 image, the first scale is 0.015 and its offset -0.0075.
    p.bump[0] = ax * bump;
    p.bump[1] = ay * bump;
    p.bump[2] = -0.5f * ax * bump;
    p.bump[3] = -0.5f * ay * bump;
    p.bump[4] = bump;
    // The shorter side in pixels, the same value makeCurrentForList() sends as its third
    // component.
    p.bump[5] = Flt(base0->w < base0->h ? base0->w : base0->h);
  }
  p.texScale = texScale;
  p.detailScale = detailScale;
  // Also centred: with detailPower 0.3 a sample of 0.5 gives 0.15 - 0.15 = 0, so a mid-grey detail
  // changes nothing. Without a detail map both terms are 0.
  p.detailMul = detailMap ? detailPower : 0;
  p.detailAdd = detailMap ? -0.5f * detailPower : 0;
  p.macro = macroMap ? 1.0f : 0.0f;
}

// --- binding ---

namespace {

ShaderImage *SlotImage(Int slot) { return MainShader.params.image(slot); }
void BindImage(Int slot, const ImageRef &ref) {
  // The assignment is made for an empty reference too, so the previous material's image does not
  // stay in the slot.
  if (ShaderImage *i = SlotImage(slot)) i->image = ref.resource();
}
void SetMaterialParam(const Material &m) {
  if (ShaderParam *p = MainShader.params.param(SLOT_MATERIAL)) p->setStruct(&m.params());
}
void RequestGlow(const Material &m) {
  // The request is only ever raised here; a material without glow must not cancel one made by
  // another material.
  if (m.glowByte()) Renderer.glowRequested = true;
}
void BindFiveImages(const Material &m) {
  BindImage(SLOT_COL, m.base0);
  BindImage(SLOT_NRM, m.base1);
  BindImage(SLOT_DET, m.detailMap);
  BindImage(SLOT_MAC, m.macroMap);
  BindImage(SLOT_RFL, m.reflectionMap);
}
// The alpha source of alpha-tested drawing: base1's blue channel when base1 exists, else base0's alpha.
void BindAlphaSource(const Material &m) {
  if (m.base1)
    BindImage(SLOT_NRM, m.base1);
  else
    BindImage(SLOT_COL, m.base0);
}

} // namespace

void Material::makeCurrent() const {
  // All the single-material functions share this test although each binds a different set of
  // images. A material left current by makeCurrentAlpha() would return here without its other
  // images, so ResetActiveMaterials() has to come between passes that use different functions.
  if (CurrentMaterial == this) return;
  CurrentMaterial = this;
  SetBlendFactor(blendFactor);
  RequestGlow(*this);
  BindFiveImages(*this);
  SetMaterialParam(*this);
}

void Material::makeCurrentForList() const {
  if (CurrentMaterial == this) return;
  CurrentMaterial = this;
  // The images bound below take the same shader slots as multi-material index 0, so the next
  // makeCurrentMulti(0) must not believe its own are still there.
  MaterialSlots[0] = nullptr;
  RequestGlow(*this);
  // The aspect is sent only when the size differs from the last one sent. The cache starts at 0 by
  // 0, which never matches, because HasBumpBlock() requires both sides to be above 0.
  if (HasBumpBlock(*this) && (base0->w != BumpAspectCache.x || base0->h != BumpAspectCache.y)) {
    BumpAspectCache = VecI2(base0->w, base0->h);
    Flt ax, ay;
    BumpAspect(*base0, ax, ay);
    if (ShaderParam *p = FindShaderParam("BumpAspectSteps"))
      p->setVec(Vec(ax, ay, Flt(base0->w < base0->h ? base0->w : base0->h)));
  }
  BindFiveImages(*this);
  SetMaterialParam(*this);
}

void Material::makeCurrentAmbient() const {
  if (CurrentMaterial == this) return;
  CurrentMaterial = this;
  // Solid techniques need no alpha source here, so only the light map and the parameters are bound
  // for them.
  if (alphaTestSolid) BindAlphaSource(*this);
  BindImage(SLOT_LUM, lightMap);
  SetMaterialParam(*this);
}

void Material::makeCurrentAlpha() const {
  if (CurrentMaterial == this) return;
  CurrentMaterial = this;
  // The material is already recorded as current, but with no alpha test nothing it holds is
  // needed, and the earlier bindings stay.
  if (!isAlphaTested()) return;
  BindAlphaSource(*this);
  SetMaterialParam(*this);
}

void Material::makeCurrentMulti(Int index) const {
  // The cast also rejects negative indices. Each index has its own slot, so one part of a
  // combination can change while the others stay bound.
  if (UInt(index) >= 4u || MaterialSlots[index] == this) return;
  MaterialSlots[index] = this;
  // Index 0 overwrites the image slots of single-material drawing, so the next makeCurrent() must
  // bind in full. This is the counterpart of the slot 0 reset in makeCurrentForList().
  if (index == 0) CurrentMaterial = nullptr;
  RequestGlow(*this);
  static const Int COL[4] = {SLOT_COL, SLOT_COL1, SLOT_COL2, SLOT_COL3}, NRM[4] = {SLOT_NRM, SLOT_NRM1, SLOT_NRM2, SLOT_NRM3},
                   DET[4] = {SLOT_DET, SLOT_DET1, SLOT_DET2, SLOT_DET3}, MAC[4] = {SLOT_MAC, SLOT_MAC1, SLOT_MAC2, SLOT_MAC3};
  BindImage(COL[index], base0);
  BindImage(NRM[index], base1);
  BindImage(DET[index], detailMap);
  BindImage(MAC[index], macroMap);
  static CChar8 *const NAMES[4] = {"MultiMaterial0", "MultiMaterial1", "MultiMaterial2", "MultiMaterial3"};
  // Sends the block prepared by refreshDerived(), not the raw parameters; a value changed without
  // that call does not reach the shader.
  if (ShaderParam *p = FindShaderParam(NAMES[index])) p->setStruct(&multiParams);
}

void ResetActiveMaterials() {
  for (const Material *&slot : MaterialSlots) slot = nullptr;
}

// --- adapting to images ---

void Material::fitToImages(Bool bumpImage, Bool normalImage, Bool specularImage, Bool glowImage, Bool alphaImage,
                           Bool keepTechnique) {
  if (bumpImage) {
    // A strength that is already on is kept; only one at or below EPS_VALUE takes the fallback's.
    // A real normal image sets the scale to 1, while without one a scale already in use is left
    // alone.
    if (bump <= EPS_VALUE) bump = FallbackMaterial.bump;
    if (normalImage)
      normalScale = 1;
    else if (normalScale <= EPS_VALUE)
      normalScale = FallbackMaterial.normalScale;
  } else {
    bump = 0;
    normalScale = normalImage ? 1.0f : 0.0f;
  }
  // Despite its name, the flag also protects specular, glow and the colour's opacity.
  if (!keepTechnique) {
    if (specularImage && specular <= EPS_VALUE) specular = 1;
    if (glowImage && glow <= EPS_VALUE) glow = 1;
    if (alphaImage) {
      // Tested against the old technique, before the next line may change it. A Default material
      // with opacity 1 gets 0.9 and becomes Alpha Test; an opacity of 0.5 stays, as does that of a
      // technique within the blend range.
      if ((technique < MTECH_BLEND || technique > MTECH_TEST_BLEND_LIGHT_LEAF) && color.w >= 0.9998f) color.w = 0.9f;
      if (!usesAlpha()) technique = MTECH_ALPHA_TEST;
    } else if (usesAlpha()) {
      technique = MTECH_DEFAULT;
    }
  }
  refreshDerived();
}

// --- the file ---

namespace {

// The image's store name relative to folder; empty for an empty slot.
Str ImageName(const ImageRef &ref, CChar *folder) {
  if (!ref) return Str();
  CChar *name = ImageStore.fileName(ref.resource(), folder);
  return name ? Str(name) : Str();
}

// An 80-byte field of 8-bit text ending at its first zero byte.
Bool GetFixedName(File &f, Str &out) {
  // One byte more than the field, so a name that fills all 80 bytes is still terminated.
  Char8 buf[81];
  if (!f.get(buf, 80)) return false;
  buf[80] = 0;
  out = Str(buf);
  return true;
}

Bool GetRawName(File &f, Str &out) {
  AnsiStr s;
  if (!f.getStrRaw(s)) return false;
  out = Str(s);
  return true;
}

Bool GetName(File &f, Str &out) { return f.getStr(out); }

void LoadImageSlot(ImageRef &slot, const Str &name, CChar *folder) {
  // An empty name must clear the slot, or loading over a material in use would keep its old image.
  if (name.length() == 0)
    slot.release();
  else
    slot.load(name.text(), folder);
}

Int FindUserEnum(Int which, const AnsiStr &name) {
  return MaterialUserEnumFind ? MaterialUserEnumFind(which, name.text()) : 0;
}

} // namespace

namespace {

// A short write leaves the position behind the 4-byte length and the characters that were due
// (one byte each, or two when a character needs the wide form).
template <typename S> Bool PutStrChecked(File &f, const S &s) {
  // Success is judged by how far the position moved: a name of 5 characters must advance it by at
  // least 9 bytes. The wide form advances it further, hence the lower bound.
  Long before = f.pos();
  f.putStr(s);
  return f.pos() - before >= 4 + Long(s.length());
}

} // namespace

Bool Material::save(File &f, CChar *folder) const {
  const Long start = f.pos();
  Bool ok = f.put(MTRL_MAGIC, 4);
  f.putVarUInt(MTRL_VERSION);
  // Four bytes of magic and one of version. A version number that needs a second byte would make
  // every save fail here.
  ok = ok && f.pos() - start == 5;
  // The structure is written as it lies in memory and read back the same way from version 4 on, so
  // changing its layout changes the file format and needs a new version.
  ok = ok && f.put(&params(), Int(sizeof(MaterialParams)));
  const Byte bytes[2] = {cull, Byte(technique)};
  ok = ok && f.put(bytes, 2);
  // The order must match names[] in loadBody().
  const ImageRef *slots[6] = {&base0, &base1, &detailMap, &macroMap, &reflectionMap, &lightMap};
  for (const ImageRef *slot : slots) ok = ok && PutStrChecked(f, ImageName(*slot, folder));
  ok = ok && PutStrChecked(f, userShaderName) && PutStrChecked(f, userTypeName);
  return ok;
}

Bool Material::save(const Str &name) const {
  File f;
  // The material is built in memory first, so a failure while writing it out does not touch an
  // existing file of that name.
  f.writeMemory();
  Str folder = PathFolder(name);
  if (!save(f, folder.text())) return false;
  return FileReplace(f, name, nullptr, Str());
}

Bool Material::load(File &f, CChar *folder) {
  Char8 magic[4];
  // loadBody() changes nothing when it fails, yet the material does not keep its old contents: any
  // failure puts it back to the fallback values.
  if (f.get(magic, 4) && std::memcmp(magic, MTRL_MAGIC, 4) == 0 && loadBody(f, folder)) return true;
  reset();
  return false;
}

Bool Material::load(const Str &name) {
  File f;
  if (!f.read(name)) {
    reset();
    return false;
  }
  Str folder = PathFolder(name);
  return load(f, folder.text());
}

Bool Material::loadBody(File &f, CChar *folder) {
  UInt version;
  if (!f.getVarUInt(version) || version > MTRL_VERSION) return false;

  // Everything is read into locals first: a damaged file leaves no half-read material.
  MaterialParams p;
  std::memset(&p, 0, sizeof(p));
  // Versions 0 to 3 do not store this value, so they get the neutral scale; later versions
  // overwrite it with the whole structure.
  p.texScale = 1;
  Byte cullByte = 1, tech = 0;
  Str names[6]; // base0, base1, detailMap, macroMap, reflectionMap, lightMap
  AnsiStr shaderName, typeName;
  Bool ok = true;

  if (version <= 3) {
    Flt v[16];
    // Versions 0 and 1 hold the colour (4) and seven single values, 11 in all. Version 2 adds
    // custom for 12, and version 3 adds the three of lightMapColor for 15. The index i below walks
    // them in file order, so the order of these lines is the format.
    Int n = version <= 1 ? 11 : version == 2 ? 12 : 15;
    if (version <= 2) ok = f.skip(1);
    ok = ok && f.get(v, n * 4);
    if (!ok) return false;
    Int i = 0;
    p.color = Vec4(v[0], v[1], v[2], v[3]);
    i = 4;
    if (version == 3) {
      p.lightMapColor = Vec(v[4], v[5], v[6]);
      i = 7;
    }
    p.specular = v[i++];
    if (version >= 2) p.custom = v[i++];
    p.glow = v[i++];
    p.normalScale = v[i++];
    p.bump = v[i++];
    p.detailScale = v[i++];
    p.detailPower = v[i++];
    p.reflect = v[i++];
  } else {
    ok = f.get(&p, sizeof(p));
  }
  ok = ok && f.get(&cullByte, 1) && f.get(&tech, 1);
  if (!ok) return false;
  // Version 0 numbered its techniques differently: 1, 4 and 5 are translated and all other numbers
  // become Default.
  if (version == 0) tech = Byte(tech == 1 ? MTECH_ALPHA_TEST : tech == 4 ? MTECH_FUR : tech == 5 ? MTECH_GRASS : MTECH_DEFAULT);
  if (tech >= MTECH_NUM) return false; // not a technique of any version

  // Maps the position in the file to the index in names. The older layouts have no macro map, so
  // their fourth name goes to index 4, the reflection map; SLOTS_3 adds the light map at 5.
  static const Int SLOTS_OLD[4] = {0, 1, 2, 4}, SLOTS_3[5] = {0, 1, 2, 4, 5};
  if (version == 0) {
    for (Int i = 0; i < 4 && ok; i++) ok = GetFixedName(f, names[SLOTS_OLD[i]]);
  } else if (version <= 2) {
    for (Int i = 0; i < 4 && ok; i++) ok = GetRawName(f, names[SLOTS_OLD[i]]);
  } else if (version == 3) {
    for (Int i = 0; i < 5 && ok; i++) ok = GetRawName(f, names[SLOTS_3[i]]);
  } else if (version <= 5) {
    for (Int i = 0; i < 5 && ok; i++) ok = GetName(f, names[SLOTS_3[i]]);
  } else {
    for (Int i = 0; i < 6 && ok; i++) ok = GetName(f, names[i]);
  }
  // Versions 5 and 6 carry a shader name only, in the raw form; the type name comes with version
  // 7.
  if (ok && (version == 5 || version == 6)) ok = f.getStrRaw(shaderName);
  if (ok && version >= 7) ok = f.getStr(shaderName) && f.getStr(typeName);
  if (!ok) return false;

  // Old fur materials kept the detail power in the colour's fourth component. A stored 0.4 moves
  // to detailPower and the opacity becomes 1.
  if (version <= 2 && tech == MTECH_FUR) {
    p.detailPower = p.color.w;
    p.color.w = 1;
  }

  // Nothing from here on reports failure: an image that cannot be loaded does not make the load
  // return false.
  static_cast<MaterialParams &>(*this) = p;
  cull = cullByte;
  technique = MaterialTechnique(tech);
  LoadImageSlot(base0, names[0], folder);
  LoadImageSlot(base1, names[1], folder);
  LoadImageSlot(detailMap, names[2], folder);
  LoadImageSlot(macroMap, names[3], folder);
  LoadImageSlot(reflectionMap, names[4], folder);
  LoadImageSlot(lightMap, names[5], folder);
  userShaderName = shaderName;
  userTypeName = typeName;
  // The numbers are looked up again at each load, while save() writes only the names, so the
  // numbering may differ from one run to the next.
  userShader = version >= 5 ? FindUserEnum(0, userShaderName) : 0;
  userType = version >= 7 ? FindUserEnum(1, userTypeName) : 0;
  // Must follow the image slots, because the derived values depend on which images exist and on
  // the size of base0.
  refreshDerived();
  return true;
}

// --- sets ---

Int MaterialSet::compare(const MaterialSet &a, const MaterialSet &b) {
  for (Int i = 0; i < 4; i++) {
    // Ordered by address, slot by slot, so the same materials in another order form a different
    // key. The order means nothing beyond the running process.
    UIntPtr x = reinterpret_cast<UIntPtr>(a.m[i]), y = reinterpret_cast<UIntPtr>(b.m[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

void MultiMaterialEntry::clearEntry(MultiMaterialEntry &e) {
  e = MultiMaterialEntry();
  // Marks the entry as being in no list, as -1 does for Material::listIndex.
  e.listIndex = -1;
}
Bool MultiMaterialEntry::create(MultiMaterialEntry &e, const MaterialSet &, Ptr) {
  // Nothing is computed from the key: a new entry starts blank and creation cannot fail.
  clearEntry(e);
  return true;
}

// --- start ---

void InitMaterials() {
  // Must run before reset() or fitToImages() is used, since both copy from this material and the
  // constructor leaves its parameters at 0.
  Material &f = FallbackMaterial;
  f.color = Vec4(1, 1, 1, 1);
  f.lightMapColor = Vec(0, 0, 0);
  f.specular = 0;
  f.custom = 0;
  f.glow = 0;
  f.normalScale = 0.5f;
  f.bump = 0.03f;
  f.texScale = 1;
  f.detailScale = 4;
  f.detailPower = 0.3f;
  f.reflect = 0.2f;
  f.cull = 1;
  f.technique = MTECH_DEFAULT;
  f.refreshDerived();
  FallbackMaterialTwoSided = f;
  FallbackMaterialTwoSided.cull = 0;
  FallbackMaterialTwoSided.refreshDerived();
  // Lets the store ask canDelete(), which refuses while a material is referenced by drawing or has
  // an index in one of its lists.
  MaterialStore.setCanDelete(CanDeleteMaterial);
}

} // namespace KV
