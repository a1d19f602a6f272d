// The main shader: folder, parameter table, built-in sampler states, forward and blend-light
// technique sets, effect sets, and loading and deletion with the display.
// Sections: the table, the main shader, technique sets, effect sets, start and stop.
#include "graphics/MainShader.h"
#include "graphics/MaterialTechName.h"
#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "graphics/Renderer.h"
#include "misc/App.h"

#include <cstring>
#include <initializer_list>
#include <string>

namespace KV {

// Loads the main shader for the display's shader model and resolves its images, parameters and
// techniques into one table indexed by slot, so that passes can compute a slot instead of building
// a name. Forward and blend-light techniques live in maps of sets built from a key, and each
// effect has a set that fetches its own shader file on the first load call. LoadMainShader must
// fill the table before renderer images are bound through it. DeleteShaders drops every one of
// these pointers together with the shaders they point into.
MainShaderClass MainShader;
SamplerState SamplerLinearClamp, SamplerLinearWrap, SamplerLinearWrapU, SamplerLinearWrap2, SamplerPointClamp;

// --- the table ---

static CChar8 *const ImageNames[] = {
    "Col", "Col1", "Col2", "Col3", "ColMS", "Nrm", "Nrm1", "Nrm2", "Nrm3", "NrmMS", "Det", "Det1", "Det2", "Det3", "Mac",
    "Mac1", "Mac2", "Mac3", "Rfl", "Pos", "PosMS", "DepthMS", "Lum", "LumMS", "ShdMap", "ShdMap1", "Fur", "Cub", "Vol", "Vol1",
};
// A name's position here is its slot, and parameters start right after at 30, so another image
// name would collide with the parameter slots.
static_assert(Elms(ImageNames) == 30, "image slots 0..29");

struct NamedSlot {
  Int slot;
  CChar8 *name;
};

// Parameter names of slots 30..116 (null: slot 43 stays empty).
static CChar8 *const ParamNames[] = {
    "PixSize", "ImgSize", "RTSizeI", "PixelOffset", "Coords", "Viewport", "MatrixAngVelCam", "MatrixAngVel",
    "MatrixVel", "MatrixVel[0]", "MatrixOC", "MatrixOC[0]", "MatrixCam", nullptr, "MatrixProj", "ClipPlane",
    "Material", "MultiMaterial0", "MultiMaterial1", "MultiMaterial2", "MultiMaterial3", "Light_dir", "Light_point",
    "Light_sqr", "Light_cone", "AmbColor", "Step", "Color[0]", "Color[1]", "Color[2]", "Color[3]", "Highlight",
    "BehindBias", "AllowBackFlip", "VtxSkinning", "VtxHeightmap", "VtxNrmMulAdd", "FontShadow", "FontPow",
    "FontShade", "FontDepth", "LightMapScale", "LightMapColAdd", "LightMapSpecular", "BendTime", "BumpAspectSteps",
    "Volume", "Sun", "SkyFracMulAdd", "SkyDnsMulAdd", "SkyDnsExp", "SkyHorExp", "SkyBoxBlend", "SkyHorCol",
    "SkySkyCol", "SkyStarOrn", "SkySunHighlight", "SkySunPos", "FogColor_Density", "LocalFogColor_Density",
    "LocalFogInside", "VertexFogMulAdd", "VertexFogColor", "ShdStencilVec", "ShdStencilRange", "ShdJitterDir",
    "ShdJitter", "ShdRange", "ShdRangeMulAdd", "ShdOpacity", "ShdStep[0]", "ShdStep[1]", "ShdStep[2]", "ShdStep[3]",
    "ShdStep[4]", "ShdStep[5]", "ShdMatrix", "ShdMatrix4", "ShdMatrix6[0]", "ShdMatrix6[1]", "ShdMatrix6[2]",
    "ShdMatrix6[3]", "ShdMatrix6[4]", "ShdMatrix6[5]", "ParticleFrames", "DecalParams", "OverlayParams",
};
// The index is the slot minus 30: slot 52 reads entry 22, "Light_point", which is the number
// graphics/Light.cpp passes to Param. Inserting a name in the middle shifts every later slot.
static_assert(Elms(ParamNames) == 87, "parameter slots 30..116");

// Plain technique names by slot; required unless marked optional.
struct TechSlot {
  Int slot;
  CChar8 *name;
  // Chooses between requireTech and lookupTech in FetchTech. Code that draws with an optional
  // technique has to test its slot first, as the light passes do.
  Bool required;
};
static const TechSlot DrawTechSlots[] = {
    {SLOT_DRAW_2D_FLAT, "Draw2DFlat", true}, {SLOT_DRAW_3D_FLAT, "Draw3DFlat", true},
    {SLOT_DRAW_2D_COL, "Draw2DCol", true},   {SLOT_DRAW_3D_COL, "Draw3DCol", true},
    {SLOT_DRAW_TEX, "DrawTex", true},        {SLOT_DRAW_TEX_C, "DrawTexC", true},
    {SLOT_DRAW_TEX_X, "DrawTexX", false},    {SLOT_DRAW_TEX_Z, "DrawTexZ", false},
    {SLOT_DRAW_TEX_W, "DrawTexW", false},    {SLOT_DRAW_TEX_NRM, "DrawTexNrm", false},
    {SLOT_DRAW_TEX_HQ, "DrawTexHq", false},  {SLOT_DRAW_MASK, "DrawMask", true},
    {SLOT_LASER, "Laser", true},             {SLOT_LASER_N, "LaserN", true},
    {SLOT_SIMPLE, "Simple", true},           {SLOT_SET_COL, "SetCol", true},
    {SLOT_DRAW, "Draw", true},               {SLOT_DRAW_C, "DrawC", true},
    {SLOT_BLEND, "Blend", true},             {SLOT_DRAW_MS1, "DrawMs1", false},
    {SLOT_DRAW_MS_AVG, "DrawMsAvg", false},  {SLOT_DRAW_MS_PS, "DrawMsPs", false},
};
// fill loads this list in two pieces, split by position: the first 15 entries, then the rest. An
// entry added before slot 172 means changing that 15 in both calls.
static const TechSlot StepTechSlots[] = {
    {147, "MaxX", true},          {148, "MaxY", true},        {149, "ColTrans", true},       {150, "ColTransHB", true},
    {151, "ColTransHSB", true},   {152, "Ripple", true},      {153, "RippleF", true},        {154, "Titles", true},
    {155, "Fade", true},          {156, "Outline", false},    {157, "OutlineSS", false},     {158, "CelShade", false},
    {159, "EdgeDetect", false},   {160, "EdgeDetectA", false}, {161, "EdgeMask", true},      {172, "DownSampleDepth", false},
    {173, "ClearSkyVel", true},   {174, "Dither", false},     {175, "Combine", true},        {176, "CombineMS", false},
    {177, "CombineSS", true},     {178, "CombineSSAlpha", true},
};
// Read by index as slot minus 225, so the rows must stay in slot order without gaps.
static const TechSlot FogTechSlots[] = {
    {225, "Fog1", false},    {226, "FogBox", false},  {227, "FogBox0", false}, {228, "FogBox1", false},
    {229, "FogHgt", false},  {230, "FogHgt0", false}, {231, "FogHgt1", false}, {232, "FogBall", false},
    {233, "FogBall0", false}, {234, "FogBall1", false}, {235, "Volume0", false}, {236, "Volume1", false},
    {237, "Volume2", false},
};

static ShaderTech *FetchTech(Shader &shader, CChar8 *name, Bool required) {
  return required ? shader.requireTech(name) : shader.lookupTech(name);
}

// A prefix, then each part: a number, or a letter that is there only when its switch is on.
struct NamePart {
  CChar8 *letter; // null: the number
  UInt value;
};
// Parts are appended in the order given. "BlurY" with H on gives "BlurYH"; "ShdDir" with the
// number 2 and C off gives "ShdDir2".
static AnsiStr ComposedName(CChar8 *prefix, std::initializer_list<NamePart> parts) {
  Str name = prefix;
  for (const NamePart &p : parts) {
    // The letter pointer decides the kind of part, not the value: a number 0 is still written into
    // the name, while a letter with value 0 is left out.
    if (p.letter) {
      if (p.value) name += p.letter;
    } else {
      name += TechNameOf("", &p.value, 1);
    }
  }
  return AnsiStr(name);
}
static NamePart Num(UInt v) { return {nullptr, v}; }
static NamePart Letter(CChar8 *letter, UInt on) { return {letter, on}; }

// Needs MainShader.shader loaded, since the techniques are taken from it. The numbered steps keep
// a fixed fetch order that differs from slot order in places, so a step shouldn't be moved just to
// sort the slots.
void ShaderParamsTable::fill() {
  Shader &main = MainShader.shader;
  auto param = [&](Int slot) { slots[slot] = RequireShaderParam(ParamNames[slot - 30]); };
  auto paramRange = [&](Int from, Int to) {
    // Like the loop of step 2, this skips a null name, so a range may span the empty slot 43.
    for (Int s = from; s <= to; s++)
      if (ParamNames[s - 30]) param(s);
  };
  auto tech = [&](Int slot, const AnsiStr &name, Bool required) { slots[slot] = FetchTech(main, name.text(), required); };
  auto techs = [&](const TechSlot *list, Int n) {
    for (Int i = 0; i < n; i++) tech(list[i].slot, AnsiStr(list[i].name), list[i].required);
  };
  // Returns -1 for an unknown name, and the caller uses the result as an index unchecked. Both
  // lists hold the same 30 names; a name added to imageOrder must also be in ImageNames.
  auto imageSlot = [&](CChar8 *name) {
    for (Int i = 0; i < Elms(ImageNames); i++)
      if (!std::strcmp(ImageNames[i], name)) return i;
    return -1;
  };

  // 1. Images, in the order their users expect them fetched.
  static CChar8 *const imageOrder[] = {"Col", "Col1", "Col2", "Col3", "Nrm", "Nrm1", "Nrm2", "Nrm3", "Det", "Det1",
                                       "Det2", "Det3", "Mac", "Mac1", "Mac2", "Mac3", "Rfl", "Lum", "ShdMap", "ShdMap1",
                                       "Fur", "Pos", "ColMS", "NrmMS", "LumMS", "PosMS", "DepthMS", "Cub", "Vol", "Vol1"};
  // Fetch order and slot are independent: "Lum" is fetched eighteenth but stored in slot 22, its
  // position in ImageNames.
  for (CChar8 *name : imageOrder) slots[imageSlot(name)] = ShaderImages(AnsiStr(name));
  // Only the sampler's address is stored, so it doesn't matter that LoadMainShader fills in the
  // sampler's values after this method has returned.
  image(SLOT_SHD_MAP)->sampler = &SamplerLinearClamp;
  image(SLOT_SHD_MAP1)->sampler = &SamplerLinearClamp;
  image(SLOT_POS)->sampler = &SamplerPointClamp;

  // 2. The parameters up to "BumpAspectSteps"; the normal decode gets its first value at once.
  for (Int s = 30; s <= 75; s++) {
    if (!ParamNames[s - 30]) continue;
    param(s);
    // Placed after param(s) so that the slot is already filled when the decode value is set.
    if (s == SLOT_VTX_NRM_MUL_ADD) SetNormalDecode(true);
  }
  // 3. Fog volumes.
  for (Int s = 226; s <= 234; s++) tech(s, AnsiStr(FogTechSlots[s - 225].name), false);
  param(SLOT_VOLUME);
  for (Int s = 235; s <= 237; s++) tech(s, AnsiStr(FogTechSlots[s - 225].name), false);
  // 4. Drawing and the full-screen steps.
  techs(DrawTechSlots, Elms(DrawTechSlots));
  // The choice of font technique is made once here; both variants go to the same slots, so text
  // drawing needs no test of its own.
  Bool fallback = Display.nullDevice;
  slots[SLOT_FONT] = main.requireTech(fallback ? "Font" : "FontH");
  slots[SLOT_FONT_D] = main.requireTech(fallback ? "FontD" : "FontHD");
  // Four consecutive slots from SLOT_BLUR: BlurX, BlurXH, BlurY, BlurYH. The table's other loops
  // work the same way, with the innermost switch moving the slot least.
  for (UInt y = 0; y < 2; y++)
    for (UInt h = 0; h < 2; h++) tech(SLOT_BLUR + 2 * y + h, ComposedName(y ? "BlurY" : "BlurX", {Letter("H", h)}), true);
  techs(StepTechSlots, 15); // 147..161
  for (UInt p = 0; p < 2; p++) tech(SLOT_LINEARIZE_RAWZ + p, ComposedName("LinearizeDepthRAWZ", {Letter("P", p)}), false);
  // With P on and number 2 the offset is 3 + 2 = 5, which holds "LinearizeDepthP2".
  for (UInt p = 0; p < 2; p++)
    for (UInt i = 0; i < 3; i++) tech(SLOT_LINEARIZE + 3 * p + i, ComposedName("LinearizeDepth", {Letter("P", p), Num(i)}), false);
  for (UInt p = 0; p < 2; p++) tech(SLOT_REBUILD_DEPTH + p, ComposedName("RebuildDepth", {Letter("P", p)}), false);
  techs(StepTechSlots + 15, Elms(StepTechSlots) - 15); // 172..178
  // 5. Sun and sky.
  paramRange(SLOT_SUN, 87);
  tech(179, AnsiStr("SunRaysPre"), true);
  tech(180, AnsiStr("SunRaysH"), true);
  tech(181, AnsiStr("SunRays"), true);
  for (UInt n = 1; n <= 2; n++)
    for (UInt c = 0; c < 2; c++) tech(182 + 2 * (n - 1) + c, ComposedName("SkyTF", {Num(n), Letter("C", c)}), false);
  for (UInt n = 1; n <= 2; n++)
    for (UInt i = 0; i < 3; i++) tech(186 + 3 * (n - 1) + i, ComposedName("SkyT", {Num(n), Num(i)}), false);
  for (UInt v = 0; v < 2; v++)
    for (UInt s = 0; s < 2; s++)
      for (UInt c = 0; c < 2; c++) tech(192 + 4 * v + 2 * s + c, ComposedName("SkyAF", {Letter("V", v), Letter("S", s), Letter("C", c)}), false);
  // Fills 200 to 223. For example V on, S off, D on and number 2 is 200 + 12 + 3 + 2 = 217,
  // "SkyAVD2".
  for (UInt v = 0; v < 2; v++)
    for (UInt s = 0; s < 2; s++)
      for (UInt d = 0; d < 2; d++)
        for (UInt i = 0; i < 3; i++)
          tech(200 + 12 * v + 6 * s + 3 * d + i, ComposedName("SkyA", {Letter("V", v), Letter("S", s), Letter("D", d), Num(i)}), false);
  // 6. Fog.
  paramRange(88, 90);
  tech(SLOT_FOG, AnsiStr("Fog"), true);
  tech(225, AnsiStr("Fog1"), false);
  paramRange(91, 92);
  // 7. Shadows and lights.
  paramRange(100, 105);
  paramRange(93, 99);
  paramRange(106, 113);
  for (UInt n = 1; n <= 6; n++)
    for (UInt c = 0; c < 2; c++) {
      // Four slots for each map count and two for each C switch: three maps with C on is 238 + 8 +
      // 2 = 248, "ShdDir3C".
      Int s = 238 + 4 * Int(n - 1) + 2 * Int(c);
      tech(s, ComposedName("ShdDir", {Num(n), Letter("C", c)}), false);
      // The odd slot repeats the technique before it, so a slot computed with that last bit set
      // still finds one. The point and cone shadows below do the same at 263 and 265.
      slots[s + 1] = slots[s];
    }
  tech(262, AnsiStr("ShdPnt"), false);
  slots[263] = slots[262];
  tech(264, AnsiStr("ShdCone"), false);
  slots[265] = slots[264];
  static CChar8 *const stencil[] = {"ShdStencilDir", "ShdStencilDirS", "ShdStencilPnt", "ShdStencilPntS"};
  for (Int i = 0; i < 4; i++) tech(266 + i, AnsiStr(stencil[i]), true);
  for (UInt h = 0; h < 2; h++)
    for (UInt w = 0; w < 2; w++) tech(270 + 2 * h + w, ComposedName("ShdBlur", {Letter("H", h), Letter("W", w)}), true);
  static CChar8 *const lights[] = {"LightDir", "LightPnt", "LightSqr"};
  // Must agree with DeferredSlot in graphics/LightPass.cpp. A shadowed point light is 274 + 8 + 4
  // = 286, "LightPntS", and the water draw adds 1 for "LightPntSW". The last slot used is 297,
  // just before the cones.
  for (Int k = 0; k < 3; k++)
    for (UInt s = 0; s < 2; s++)
      for (UInt m = 0; m < 2; m++)
        for (UInt w = 0; w < 2; w++) tech(274 + 8 * k + 4 * s + 2 * m + w, ComposedName(lights[k], {Letter("S", s), Letter("M", m), Letter("W", w)}), false);
  // The cone block has one more switch, I, for a projected image, hence its own formula. Shadow
  // and image together give 298 + 8 + 4 = 310, "LightConeSI".
  for (UInt s = 0; s < 2; s++)
    for (UInt i = 0; i < 2; i++)
      for (UInt m = 0; m < 2; m++)
        for (UInt w = 0; w < 2; w++)
          tech(298 + 8 * s + 4 * i + 2 * m + w, ComposedName("LightCone", {Letter("S", s), Letter("I", i), Letter("M", m), Letter("W", w)}), false);
  // 8. Colour and light, edge softening, anti-aliasing (not on shader model 2).
  for (UInt n = 0; n < 3; n++)
    for (UInt c = 0; c < 2; c++) tech(SLOT_COL_LIGHT + 2 * n + c, ComposedName("ColLight", {Num(n), Letter("C", c)}), false);
  tech(333, AnsiStr("EdgeSoften"), false);
  tech(334, AnsiStr("EdgeSoftenF"), false);
  // On shader model 2 these four slots are not written, so users of them must cope with an empty
  // slot.
  if (Display.shaderModel != 2) {
    tech(337, AnsiStr("MLAAEdge"), false);
    tech(338, AnsiStr("MLAABlend"), false);
    tech(339, AnsiStr("MLAA"), false);
    tech(336, AnsiStr("FXAA"), false);
  }
  // 9. Particles, decals and overlays, bloom.
  param(114);
  tech(SLOT_PARTICLE_DRAW, AnsiStr("ParticleDraw"), true);
  tech(SLOT_BILB, AnsiStr("Bilb"), true);
  static CChar8 *const alpha[] = {"", "A", "AA"};
  // The last letter is always switched on and a selects which suffix it is: P on, S off and a = 2
  // gives offset 8, "ParticleTexPAA".
  for (UInt p = 0; p < 2; p++)
    for (UInt s = 0; s < 2; s++)
      for (UInt a = 0; a < 3; a++)
        tech(SLOT_PARTICLE_TEX + 6 * p + 3 * s + a, ComposedName("ParticleTex", {Letter("P", p), Letter("S", s), Letter(alpha[a], 1)}), true);
  param(115);
  param(116);
  tech(354, AnsiStr("Decal"), true);
  tech(355, AnsiStr("DecalN"), true);
  tech(356, AnsiStr("DecalP"), true);
  // "DS" is a fixed part of the name, passed as a letter that is always on because it has to stand
  // between G and C. G and H on give offset 5, "BloomGDSH".
  for (UInt g = 0; g < 2; g++)
    for (UInt c = 0; c < 2; c++)
      for (UInt h = 0; h < 2; h++) tech(SLOT_BLOOM_DS + 4 * g + 2 * c + h, ComposedName("Bloom", {Letter("G", g), Letter("DS", 1), Letter("C", c), Letter("H", h)}), true);
  for (UInt d = 0; d < 2; d++) tech(SLOT_BLOOM + d, ComposedName("Bloom", {Letter("D", d)}), true);
}

// Sets every slot to null, images and parameters included; fill has to run again before the table
// is used.
void ShaderParamsTable::clear() { std::memset(slots, 0, sizeof(slots)); }

// --- the main shader ---

Str ShaderFolder(Int model) {
  // Anything above 4 uses the folder of model 4, and any value below 2 falls through to the GL
  // folder.
  if (model >= 4) return u"Shader\\4\\";
  if (model == 3) return u"Shader\\3\\";
  if (model == 2) return u"Shader\\2\\";
  return u"Shader\\GL\\";
}

// Looks at the images as they are now: one that doesn't exist yet is bound as null, and this
// method binds it only when run again. The shadow map slot gets the depth image from shader model
// 3 up and the colour image below that.
void MainShaderClass::bindRendererImages() {
  // No multi-sampled position target exists here (nothing multi-samples with depth): "PosMS"
  // binds nothing.
  RendererClass &r = Renderer;
  const struct {
    Int slot;
    Image *image;
  } bindings[] = {{SLOT_POS, &r.linearDepth},   {SLOT_NRM_MS, &r.mainNormal}, {SLOT_LUM_MS, &r.lightAccum},
                  {SLOT_POS_MS, nullptr}, {SLOT_DEPTH_MS, &r.mainDepth},
                  {SLOT_SHD_MAP, Display.shaderModel >= 3 ? &r.shadowDepth : &r.shadowColor}};
  for (const auto &b : bindings)
    if (ShaderImage *img = params.image(b.slot)) img->image = b.image && b.image->is() ? b.image : nullptr;
}

static void SetSampler(SamplerState &s, Int filter, Int u, Int v, Int w) {
  s.minFilter = s.magFilter = filter;
  s.addressU = u;
  s.addressV = v;
  s.addressW = w;
}

// --- technique sets ---

Int CompareForwardKey(const ForwardKey &a, const ForwardKey &b) {
  // Compares raw bytes, so the order need not be numeric; lookups only need it to be consistent.
  // Two keys are equal only when every byte of k is, so unused elements must be set to the same
  // value.
  Int r = std::memcmp(a.k, b.k, sizeof(a.k));
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}
Int CompareBlendLightKey(const BlendLightKey &a, const BlendLightKey &b) {
  Int r = std::memcmp(a.k, b.k, sizeof(a.k));
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

Map<ForwardKey, ForwardTechSet, CompareForwardKey> ForwardTechs(ForwardTechSet::create);
Map<BlendLightKey, BlendLightTechSet, CompareBlendLightKey> BlendLightTechs(BlendLightTechSet::create);

static Bool ShaderModel2() { return Display.shaderModel == 2; }

// Names come from MaterialTechName.cpp, which the shader pack enumerates them with.
Bool ForwardTechSet::create(ForwardTechSet &set, const ForwardKey &key, Ptr) {
  Shader *shader = ShaderStore.getOrExit(u"Forward", nullptr, false);
  if (!shader) return false;
  auto fetch = [&](Int slot) { return shader->requireTech(ForwardTechName(key, slot)); };
  // An unlit key has a single technique, copied to every slot, so that a lookup by light mode
  // succeeds whatever light is being drawn.
  if (key.k[3] == 0) {
    ShaderTech *t = fetch(FWD_NONE);
    for (ShaderTech *&slot : set.techs) slot = t;
    set.unlit = true;
    return true;
  }
  set.unlit = false;
  for (Int slot : {FWD_NONE, FWD_DIR, FWD_POINT, FWD_SQR, FWD_CONE}) set.techs[slot] = fetch(slot);
  // Shader model 2 gets no shadow map techniques. That fits LightCastsShadow, which on this model
  // refuses shadows outside the deferred path unless the mode is 2.
  if (ShaderModel2()) return true;
  // The map count n goes to FWD_DIR_SHD1 + n - 1, so one map uses the first shadow slot and six
  // maps the sixth.
  for (Int n = 6; n >= 1; n--) set.techs[FWD_DIR_SHD1 + n - 1] = fetch(FWD_DIR_SHD1 + n - 1);
  for (Int slot : {FWD_POINT_SHD, FWD_SQR_SHD, FWD_CONE_SHD}) set.techs[slot] = fetch(slot);
  return true;
}

Bool BlendLightTechSet::create(BlendLightTechSet &set, const BlendLightKey &key, Ptr) {
  Shader *shader = ShaderStore.getOrExit(u"Blend Light", nullptr, false);
  if (!shader) return false;
  set.techs[0] = shader->requireTech(BlendLightTechName(key, 0));
  // All map counts start with the technique without shadows, so when the next line returns early,
  // indexing by map count still finds a valid technique.
  for (Int i = 1; i < 7; i++) set.techs[i] = set.techs[0];
  if (ShaderModel2() || key.k[6] == 0) return true;
  for (Int n = 6; n >= 1; n--) set.techs[n] = shader->requireTech(BlendLightTechName(key, n));
  return true;
}

// --- effect sets ---

AOShaderSet AOShader;
LayeredCloudsShaderSet LayeredCloudsShader;
VolCloudsShaderSet VolCloudsShader;
VolLightsShaderSet VolLightsShader;
HdrShaderSet HdrShader;
MotionBlurShaderSet MotionBlurShader;
DofShaderSet DofShader;
WaterShaderSet WaterShader;

static Shader *GetEffectShader(CChar *file) { return ShaderStore.getOrExit(file, nullptr, false); }

void AOShaderSet::load() {
  // The shader pointer doubles as the loaded mark, which lets callers run load before each use at
  // little cost. It is assigned last, so if the file isn't available the set stays unloaded and
  // the next call tries again. The other sets follow this pattern.
  if (shader) return;
  Shader *s = GetEffectShader(u"Ambient Occlusion");
  if (!s) return;
  nrmSize = RequireShaderParam("NrmSize");
  pixMul = RequireShaderParam("PixMul");
  // Index 4q + 2j + n covers 16 techniques: q = 3 with J on and N off is 14, "AO3J".
  for (UInt q = 0; q < 4; q++)
    for (UInt j = 0; j < 2; j++)
      for (UInt n = 0; n < 2; n++)
        ao[4 * q + 2 * j + n] = s->requireTech(ComposedName("AO", {Num(q), Letter("J", j), Letter("N", n)}));
  for (UInt n = 0; n < 3; n++) blur[n] = s->requireTech(ComposedName("AOBlur", {Num(n)}));
  shader = s;
}

void LayeredCloudsShaderSet::load() {
  if (shader) return;
  Shader *s = GetEffectShader(u"Layered Clouds");
  if (!s) return;
  static CChar8 *const names[4] = {"CL[0]", "CL[1]", "CL[2]", "CL[3]"};
  for (Int i = 0; i < 4; i++) cl[i] = RequireShaderParam(names[i]);
  // Names count from 1 but the array from 0: "Clouds1" is entry 0 and "Clouds4BM" is entry 15.
  for (UInt n = 1; n <= 4; n++)
    for (UInt b = 0; b < 2; b++)
      for (UInt m = 0; m < 2; m++)
        clouds[4 * (n - 1) + 2 * b + m] = s->requireTech(ComposedName("Clouds", {Num(n), Letter("B", b), Letter("M", m)}));
  shader = s;
}

void VolCloudsShaderSet::load() {
  // No techniques are fetched here; the set keeps just the shader, so a single assignment is
  // enough.
  if (!shader) shader = GetEffectShader(u"Volumetric Clouds");
}

void VolLightsShaderSet::load() {
  if (shader) return;
  Shader *s = GetEffectShader(u"Volumetric Lights");
  if (!s) return;
  pointRange = RequireShaderParam("Light_point_range");
  // VolumetricDir uses the same index with the map count held to 6: six maps with clouds is 2 * 5
  // + 1 = 11, "VolDir6C".
  for (UInt n = 1; n <= 6; n++)
    for (UInt c = 0; c < 2; c++) dir[2 * (n - 1) + c] = s->requireTech(ComposedName("VolDir", {Num(n), Letter("C", c)}));
  point = s->requireTech("VolPnt");
  sqr = s->requireTech("VolSqr");
  cone = s->requireTech("VolCone");
  volumetric = s->requireTech("Volumetric");
  volumetricA = s->requireTech("VolumetricA");
  shader = s;
}

void HdrShaderSet::load() {
  if (shader) return;
  Shader *s = GetEffectShader(u"Hdr");
  if (!s) return;
  for (UInt c = 0; c < 2; c++)
    for (UInt w = 0; w < 2; w++) ds0[2 * c + w] = s->requireTech(ComposedName("HdrDS0", {Letter("C", c), Letter("W", w)}));
  ds1 = s->requireTech("HdrDS1");
  update = s->requireTech("HdrUpdate");
  hdr = s->requireTech("Hdr");
  shader = s;
}

void MotionBlurShaderSet::load() {
  if (shader) return;
  Shader *s = GetEffectShader(u"Motion Blur");
  if (!s) return;
  static CChar8 *const names[13] = {"MtnExplosion", "MBlurConvert", "MBlurConvertC", "MBlurConvertH",
                                    "MBlurConvertHC", "OverlapX", "OverlapXH", "OverlapY", "OverlapYH",
                                    "LeakRemove", "LeakRemoveC", "LeakRemoveH", "LeakRemoveHC"};
  // The position in names is the index into named, so reordering the list changes which technique
  // a user gets. Both loops here use lookupTech, as for the optional techniques of the main table.
  for (Int i = 0; i < 13; i++) named[i] = s->lookupTech(names[i]);
  for (UInt h = 0; h < 2; h++)
    for (UInt c = 0; c < 2; c++)
      for (UInt d = 0; d < 2; d++)
        blur[4 * h + 2 * c + d] = s->lookupTech(ComposedName("MBlur", {Letter("H", h), Letter("C", c), Letter("D", d)}));
  shader = s;
}

void DofShaderSet::load() {
  if (shader) return;
  Shader *s = GetEffectShader(u"Depth of Field");
  if (!s) return;
  static CChar8 *const names[11] = {"DofDS", "DofDSH", "DofDSC", "DofDSHC", "DofCopy", "DofBX",
                                    "DofBY", "Dof", "DofD", "DofBXH", "DofBYH"};
  // As with motion blur, the list order is the index: "Dof" is entry 7 and "DofBYH" entry 10.
  for (Int i = 0; i < 11; i++) named[i] = s->lookupTech(names[i]);
  shader = s;
}

void WaterShaderSet::load() {
  if (shader) return;
  Shader *s = GetEffectShader(u"Water");
  if (!s) return;
  Bool sm2 = ShaderModel2();
  lake = s->requireTech("Lake");
  // On shader model 2 the ocean borrows the lake's technique, and oceanL below takes the "LakeL"
  // names for the same reason, so drawing code can use the ocean members on either model.
  ocean = sm2 ? lake : s->requireTech("Ocean");
  river = s->requireTech("River");
  struct Group {
    ShaderTech **techs;
    CChar8 *prefix;
  } groups[3] = {{oceanL, sm2 ? "LakeL" : "OceanL"}, {lakeL, "LakeL"}, {riverL, "RiverL"}};
  // Entry 2n + l: n = 4 with S on is entry 9, "RiverL4S". On shader model 2 the number is always
  // 0, so the same entry holds "RiverL0S" and all seven values of n share one pair.
  for (const Group &g : groups)
    for (UInt n = 0; n < 7; n++)
      for (UInt l = 0; l < 2; l++) g.techs[2 * n + l] = s->requireTech(ComposedName(g.prefix, {Num(sm2 ? 0 : n), Letter("S", l)}));
  for (UInt r = 0; r < 2; r++)
    for (UInt m = 0; m < 2; m++) apply[2 * r + m] = s->lookupTech(ComposedName("Apply", {Letter("R", r), Letter("M", m)}));
  for (UInt r = 0; r < 2; r++) under[r] = s->lookupTech(ComposedName("Under", {Letter("R", r)}));
  shader = s;
}

// --- start and stop ---

void LoadMainShader() {
  // The shader is asked for by bare name on the next line, so the folder for the model is chosen
  // first.
  MainShader.folder = ShaderFolder(Display.shaderModel);
  if (!MainShader.shader.load(u"Main")) ExitWithError("Can't load the Main Shader");
  // The table must be filled before the binding: bindRendererImages reaches the images through
  // their slots and silently skips empty ones, so in the other order nothing would be bound.
  MainShader.params.fill();
  MainShader.bindRendererImages();
  using namespace GPU;
  SetSampler(SamplerLinearClamp, FILTER_LINEAR, ADDRESS_CLAMP, ADDRESS_CLAMP, ADDRESS_CLAMP);
  SetSampler(SamplerLinearWrap, FILTER_LINEAR, ADDRESS_WRAP, ADDRESS_WRAP, ADDRESS_WRAP);
  // Repeats along U only; V and W clamp to the edge.
  SetSampler(SamplerLinearWrapU, FILTER_LINEAR, ADDRESS_WRAP, ADDRESS_CLAMP, ADDRESS_CLAMP);
  SetSampler(SamplerLinearWrap2, FILTER_LINEAR, ADDRESS_WRAP, ADDRESS_WRAP, ADDRESS_WRAP);
  SetSampler(SamplerPointClamp, FILTER_POINT, ADDRESS_CLAMP, ADDRESS_CLAMP, ADDRESS_CLAMP);
}

void DeleteShaders() {
  // Everything that points at techniques of the files goes with them, so that a display created
  // again starts from empty sets.
  MainShader.params.clear();
  ForwardTechs.del();
  BlendLightTechs.del();
  // Assigning a fresh set drops the old technique pointers along with the loaded mark, so the next
  // load call fetches everything from the new display's files.
  AOShader = AOShaderSet();
  LayeredCloudsShader = LayeredCloudsShaderSet();
  VolCloudsShader = VolCloudsShaderSet();
  VolLightsShader = VolLightsShaderSet();
  HdrShader = HdrShaderSet();
  MotionBlurShader = MotionBlurShaderSet();
  DofShader = DofShaderSet();
  WaterShader = WaterShaderSet();
  // The shaders go after the table, maps and sets that point into them, so none of those is left
  // holding a deleted technique.
  MainShader.shader.del();
  ShaderStore.del();
  // The current technique belonged to a shader just deleted; null keeps later code from comparing
  // with or using the stale pointer.
  CurrentShaderTech = nullptr;
}

} // namespace KV
