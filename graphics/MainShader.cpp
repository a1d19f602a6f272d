// The main shader: folder, parameter table, built-in sampler states, forward and blend-light
// technique sets, effect sets, and loading and deletion with the display.
// Sections: the table, the main shader, technique sets, effect sets, start and stop.
#include "graphics/MainShader.h"
#include "graphics/Display.h"
#include "misc/App.h"

#include <cstring>

namespace KV {

MainShaderClass MainShader;
SamplerState SamplerLinearClamp, SamplerLinearWrap, SamplerLinearWrapU, SamplerLinearWrap2, SamplerPointClamp;

// --- the table ---

static CChar8 *const ImageNames[] = {
    "Col", "Col1", "Col2", "Col3", "ColMS", "Nrm", "Nrm1", "Nrm2", "Nrm3", "NrmMS", "Det", "Det1", "Det2", "Det3", "Mac",
    "Mac1", "Mac2", "Mac3", "Rfl", "Pos", "PosMS", "DepthMS", "Lum", "LumMS", "ShdMap", "ShdMap1", "Fur", "Cub", "Vol", "Vol1",
};
static_assert(Elms(ImageNames) == 30, "image slots 0..29");

struct NamedSlot {
  Int slot;
  CChar8 *name;
};

// The parameters that the display and the drawing code set; the renderer's issues add theirs.
static const NamedSlot ParamSlots[] = {
    {SLOT_PIX_SIZE, "PixSize"},       {SLOT_IMG_SIZE, "ImgSize"},         {SLOT_COORDS, "Coords"},
    {SLOT_MATRIX_VEL, "MatrixVel"},   {SLOT_MATRIX_VEL0, "MatrixVel[0]"}, {SLOT_MATRIX_OC, "MatrixOC"},
    {SLOT_MATRIX_OC0, "MatrixOC[0]"}, {SLOT_MATRIX_CAM, "MatrixCam"},     {SLOT_MATRIX_PROJ, "MatrixProj"},
    {SLOT_AMB_COLOR, "AmbColor"},     {SLOT_COLOR0, "Color[0]"},          {SLOT_COLOR1, "Color[1]"},
    {SLOT_FONT_SHADOW, "FontShadow"}, {SLOT_FONT_POW, "FontPow"},         {SLOT_FONT_SHADE, "FontShade"},
    {SLOT_BEND_TIME, "BendTime"},     {SLOT_RT_SIZE_I, "RTSizeI"},        {SLOT_PIXEL_OFFSET, "PixelOffset"},
    {SLOT_VIEWPORT, "Viewport"},      {SLOT_MATRIX_ANG_VEL_CAM, "MatrixAngVelCam"}, {SLOT_MATRIX_ANG_VEL, "MatrixAngVel"},
    {SLOT_STEP, "Step"},
};

// Techniques of slots 117..140: the immediate drawer, images and fonts. The font pair is chosen
// by the device below.
struct TechSlot {
  Int slot;
  CChar8 *name;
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

static ShaderTech *FetchTech(Shader &shader, CChar8 *name, Bool required) {
  return required ? shader.requireTech(name) : shader.lookupTech(name);
}

void ShaderParamsTable::fill() {
  for (Int i = 0; i < Elms(ImageNames); i++) slots[i] = ShaderImages(AnsiStr(ImageNames[i]));
  image(SLOT_SHD_MAP)->sampler = &SamplerLinearClamp;
  image(SLOT_SHD_MAP1)->sampler = &SamplerLinearClamp;
  image(SLOT_POS)->sampler = &SamplerPointClamp;
  for (const NamedSlot &p : ParamSlots) slots[p.slot] = RequireShaderParam(p.name);
  Shader &main = MainShader.shader;
  for (const TechSlot &t : DrawTechSlots) slots[t.slot] = FetchTech(main, t.name, t.required);
  Bool fallback = Display.nullDevice;
  slots[SLOT_FONT] = main.requireTech(fallback ? "Font" : "FontH");
  slots[SLOT_FONT_D] = main.requireTech(fallback ? "FontD" : "FontHD");
}

void ShaderParamsTable::clear() { std::memset(slots, 0, sizeof(slots)); }

// --- the main shader ---

Str ShaderFolder(Int model) {
  if (model >= 4) return u"Shader\\4\\";
  if (model == 3) return u"Shader\\3\\";
  if (model == 2) return u"Shader\\2\\";
  return u"Shader\\GL\\";
}

void MainShaderClass::bindRendererImages() {
  // The renderer's targets (linear depth, normals, light accumulation, the multi-sampled position
  // and depth, the shadow map) arrive with the renderer; until then these entries bind nothing.
  static const Int targets[] = {SLOT_POS, SLOT_NRM_MS, SLOT_LUM_MS, SLOT_POS_MS, SLOT_DEPTH_MS, SLOT_SHD_MAP};
  for (Int slot : targets)
    if (ShaderImage *img = params.image(slot)) img->image = nullptr;
}

static void SetSampler(SamplerState &s, Int filter, Int u, Int v, Int w) {
  s.minFilter = s.magFilter = filter;
  s.addressU = u;
  s.addressV = v;
  s.addressW = w;
}

// --- technique sets ---

Int CompareForwardKey(const ForwardKey &a, const ForwardKey &b) {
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

Bool ForwardTechSet::create(ForwardTechSet &set, const ForwardKey &key, Ptr) {
  Shader *shader = ShaderStore.getOrExit(u"Forward", nullptr, false);
  if (!shader) return false;
  // k0..k8, the nine light switches, k9.
  UInt s[19];
  for (Int i = 0; i < 9; i++) s[i] = key.k[i];
  auto fetch = [&](std::initializer_list<UInt> lights, UInt last) {
    Int i = 9;
    for (UInt l : lights) s[i++] = l;
    s[18] = last;
    return shader->requireTech(AnsiStr(TechNameOf("T", s, 19)));
  };
  if (key.k[3] == 0) {
    ShaderTech *t = fetch({0, 0, 0, 0, 0, 0, 0, 0, 0}, 0);
    for (ShaderTech *&slot : set.techs) slot = t;
    set.unlit = true;
    return true;
  }
  set.unlit = false;
  UInt k9 = key.k[9];
  set.techs[FWD_NONE] = fetch({0, 0, 0, 0, 0, 0, 0, 0, 0}, k9);
  set.techs[FWD_DIR] = fetch({1, 0, 0, 0, 0, 0, 0, 0, 0}, k9);
  set.techs[FWD_POINT] = fetch({0, 0, 0, 1, 0, 0, 0, 0, 0}, k9);
  set.techs[FWD_SQR] = fetch({0, 0, 0, 0, 0, 1, 0, 0, 0}, k9);
  set.techs[FWD_CONE] = fetch({0, 0, 0, 0, 0, 0, 0, 1, 0}, k9);
  if (ShaderModel2()) return true;
  for (UInt n = 6; n >= 1; n--) set.techs[FWD_DIR_SHD1 + n - 1] = fetch({1, 1, (n + 1) & ~1u, 0, 0, 0, 0, 0, 0}, k9);
  set.techs[FWD_POINT_SHD] = fetch({0, 0, 0, 1, 1, 0, 0, 0, 0}, k9);
  set.techs[FWD_SQR_SHD] = fetch({0, 0, 0, 0, 0, 1, 1, 0, 0}, k9);
  set.techs[FWD_CONE_SHD] = fetch({0, 0, 0, 0, 0, 0, 0, 1, 1}, k9);
  return true;
}

Bool BlendLightTechSet::create(BlendLightTechSet &set, const BlendLightKey &key, Ptr) {
  Shader *shader = ShaderStore.getOrExit(u"Blend Light", nullptr, false);
  if (!shader) return false;
  UInt s[8];
  for (Int i = 0; i < 7; i++) s[i] = key.k[i];
  s[7] = 0;
  set.techs[0] = shader->requireTech(AnsiStr(TechNameOf("T", s, 8)));
  for (Int i = 1; i < 7; i++) set.techs[i] = set.techs[0];
  if (ShaderModel2() || key.k[6] == 0) return true;
  for (UInt n = 6; n >= 1; n--) {
    s[7] = n;
    set.techs[n] = shader->requireTech(AnsiStr(TechNameOf("T", s, 8)));
  }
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

// A prefix, then each part: a number, or a letter that is there only when its switch is on.
struct NamePart {
  CChar8 *letter; // null: the number
  UInt value;
};
static AnsiStr ComposedName(CChar8 *prefix, std::initializer_list<NamePart> parts) {
  Str name = prefix;
  for (const NamePart &p : parts) {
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

static Shader *GetEffectShader(CChar *file) { return ShaderStore.getOrExit(file, nullptr, false); }

void AOShaderSet::load() {
  if (shader) return;
  Shader *s = GetEffectShader(u"Ambient Occlusion");
  if (!s) return;
  nrmSize = RequireShaderParam("NrmSize");
  pixMul = RequireShaderParam("PixMul");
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
  for (UInt n = 1; n <= 4; n++)
    for (UInt b = 0; b < 2; b++)
      for (UInt m = 0; m < 2; m++)
        clouds[4 * (n - 1) + 2 * b + m] = s->requireTech(ComposedName("Clouds", {Num(n), Letter("B", b), Letter("M", m)}));
  shader = s;
}

void VolCloudsShaderSet::load() {
  if (!shader) shader = GetEffectShader(u"Volumetric Clouds");
}

void VolLightsShaderSet::load() {
  if (shader) return;
  Shader *s = GetEffectShader(u"Volumetric Lights");
  if (!s) return;
  pointRange = RequireShaderParam("Light_point_range");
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
  for (Int i = 0; i < 11; i++) named[i] = s->lookupTech(names[i]);
  shader = s;
}

void WaterShaderSet::load() {
  if (shader) return;
  Shader *s = GetEffectShader(u"Water");
  if (!s) return;
  Bool sm2 = ShaderModel2();
  lake = s->requireTech("Lake");
  ocean = sm2 ? lake : s->requireTech("Ocean");
  river = s->requireTech("River");
  struct Group {
    ShaderTech **techs;
    CChar8 *prefix;
  } groups[3] = {{oceanL, sm2 ? "LakeL" : "OceanL"}, {lakeL, "LakeL"}, {riverL, "RiverL"}};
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
  MainShader.folder = ShaderFolder(Display.shaderModel);
  if (!MainShader.shader.load(u"Main")) ExitWithError("Can't load the Main Shader");
  MainShader.params.fill();
  MainShader.bindRendererImages();
  using namespace GPU;
  SetSampler(SamplerLinearClamp, FILTER_LINEAR, ADDRESS_CLAMP, ADDRESS_CLAMP, ADDRESS_CLAMP);
  SetSampler(SamplerLinearWrap, FILTER_LINEAR, ADDRESS_WRAP, ADDRESS_WRAP, ADDRESS_WRAP);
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
  AOShader = AOShaderSet();
  LayeredCloudsShader = LayeredCloudsShaderSet();
  VolCloudsShader = VolCloudsShaderSet();
  VolLightsShader = VolLightsShaderSet();
  HdrShader = HdrShaderSet();
  MotionBlurShader = MotionBlurShaderSet();
  DofShader = DofShaderSet();
  WaterShader = WaterShaderSet();
  MainShader.shader.del();
  ShaderStore.del();
  CurrentShaderTech = nullptr;
}

} // namespace KV
