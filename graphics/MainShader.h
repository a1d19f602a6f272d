// The main shader file and what hangs off it: the shader folder of the device's shader model, the
// table of named images, parameters and techniques that drawing code addresses by slot, the
// built-in sampler states, the cached technique sets of the forward and blend-light files, and
// the sets of the effect files, each loaded on first use.
// Sections: slots, the main shader, technique sets, effect sets, start and stop.
//
// Main thread, under DisplayLock (display creation and drawing); the store and the maps lock
// themselves. ForwardTechs and BlendLightTechs come before DisplayLock in the lock order
// (misc/EngineLocks.h): a thread that holds DisplayLock steps out of it before asking them.
#pragma once
#include "graphics/Shader.h"

namespace KV {

// --- slots ---

// Slots of the table that code addresses by name; the others by their numbers.
enum ShaderSlot : Int {
  // images 0..29
  SLOT_COL = 0, SLOT_COL1, SLOT_COL2, SLOT_COL3, SLOT_COL_MS, SLOT_NRM, SLOT_NRM1, SLOT_NRM2, SLOT_NRM3,
  SLOT_NRM_MS, SLOT_DET, SLOT_DET1, SLOT_DET2, SLOT_DET3, SLOT_MAC, SLOT_MAC1, SLOT_MAC2, SLOT_MAC3,
  SLOT_RFL, SLOT_POS, SLOT_POS_MS, SLOT_DEPTH_MS, SLOT_LUM, SLOT_LUM_MS, SLOT_SHD_MAP, SLOT_SHD_MAP1,
  SLOT_FUR, SLOT_CUB, SLOT_VOL, SLOT_VOL1,
  // parameters 30..116 (43 stays empty)
  SLOT_PIX_SIZE = 30, SLOT_IMG_SIZE = 31, SLOT_RT_SIZE_I = 32, SLOT_PIXEL_OFFSET = 33, SLOT_COORDS = 34,
  SLOT_VIEWPORT = 35, SLOT_MATRIX_ANG_VEL_CAM = 36, SLOT_MATRIX_ANG_VEL = 37, SLOT_MATRIX_VEL = 38, SLOT_MATRIX_VEL0 = 39,
  SLOT_MATRIX_OC = 40, SLOT_MATRIX_OC0 = 41, SLOT_MATRIX_CAM = 42, SLOT_MATRIX_PROJ = 44, SLOT_CLIP_PLANE = 45,
  SLOT_MATERIAL = 46, SLOT_LIGHT_DIR = 51, SLOT_AMB_COLOR = 55, SLOT_STEP = 56, SLOT_COLOR0 = 57, SLOT_COLOR1 = 58,
  SLOT_HIGHLIGHT = 61, SLOT_VTX_SKINNING = 64, SLOT_VTX_NRM_MUL_ADD = 66, SLOT_FONT_SHADOW = 67, SLOT_FONT_POW = 68,
  SLOT_FONT_SHADE = 69, SLOT_BEND_TIME = 74, SLOT_VOLUME = 76, SLOT_SUN = 77, SLOT_FOG_COLOR_DENSITY = 88,
  SLOT_VERTEX_FOG_MUL_ADD = 91, SLOT_VERTEX_FOG_COLOR = 92, SLOT_PARTICLE_FRAMES = 114,
  // techniques 117..366 (141, 142, 314..326 and 335 stay empty)
  SLOT_DRAW_2D_FLAT = 117, SLOT_DRAW_3D_FLAT, SLOT_DRAW_2D_COL, SLOT_DRAW_3D_COL, SLOT_DRAW_TEX,
  SLOT_DRAW_TEX_C, SLOT_DRAW_TEX_X, SLOT_DRAW_TEX_Z, SLOT_DRAW_TEX_W, SLOT_DRAW_TEX_NRM, SLOT_DRAW_TEX_HQ,
  SLOT_DRAW_MASK, SLOT_FONT, SLOT_FONT_D, SLOT_LASER, SLOT_LASER_N, SLOT_SIMPLE, SLOT_SET_COL, SLOT_DRAW,
  SLOT_DRAW_C, SLOT_BLEND, SLOT_DRAW_MS1, SLOT_DRAW_MS_AVG, SLOT_DRAW_MS_PS,
  SLOT_BLUR = 143,            // + 2Y + H
  SLOT_MAX_X = 147, SLOT_MAX_Y = 148, SLOT_RIPPLE = 152, SLOT_RIPPLE_F = 153, SLOT_FADE = 155, SLOT_OUTLINE = 156, SLOT_OUTLINE_SS = 157,
  SLOT_EDGE_MASK = 161,
  SLOT_LINEARIZE_RAWZ = 162,  // + P
  SLOT_LINEARIZE = 164,       // + 3P + i
  SLOT_REBUILD_DEPTH = 170,   // + P
  SLOT_DOWN_SAMPLE_DEPTH = 172, SLOT_CLEAR_SKY_VEL = 173, SLOT_DITHER = 174, SLOT_COMBINE = 175, SLOT_COMBINE_MS = 176, SLOT_COMBINE_SS = 177,
  SLOT_COMBINE_SS_ALPHA = 178, SLOT_FOG = 224,
  SLOT_COL_LIGHT = 327,       // + 2n + C
  SLOT_BILB = 340,
  SLOT_PARTICLE_TEX = 341,    // + 6P + 3S + a
  SLOT_PARTICLE_DRAW = 353,
  SLOT_BLOOM_DS = 357,        // + 4G + 2C + H
  SLOT_BLOOM = 365,           // + D
  SHADER_SLOTS = 367,
};

struct ShaderParamsTable {
  // 0..29 ShaderImage, 30..116 ShaderParam, 117..366 ShaderTech; null until filled.
  Ptr slots[SHADER_SLOTS] = {};

  ShaderImage *image(Int slot) const { return static_cast<ShaderImage *>(slots[slot]); }
  ShaderParam *param(Int slot) const { return static_cast<ShaderParam *>(slots[slot]); }
  ShaderTech *tech(Int slot) const { return static_cast<ShaderTech *>(slots[slot]); }

  // From the loaded main shader; a missing parameter or required technique ends the program.
  void fill();
  void clear();
};

// --- the main shader ---

struct MainShaderClass {
  Shader shader; // "Main"
  Str folder;    // put before every shader file name
  ShaderParamsTable params;

  // Points the renderer's image entries at its targets (again after it re-creates them).
  void bindRendererImages();
};
extern MainShaderClass MainShader;

// The folder of shader files for a shader model: "Shader\\4\\", "\\3\\", "\\2\\", below 2 "Shader\\GL\\".
Str ShaderFolder(Int shaderModel);

// Built-in sampler states, set when the main shader is loaded.
extern SamplerState SamplerLinearClamp, SamplerLinearWrap, SamplerLinearWrapU, SamplerLinearWrap2, SamplerPointClamp;

// --- technique sets ---

// Slots of a forward set, in the order the renderer picks them by.
enum ForwardSlot : Int {
  FWD_NONE, FWD_DIR, FWD_DIR_SHD1, FWD_DIR_SHD2, FWD_DIR_SHD3, FWD_DIR_SHD4, FWD_DIR_SHD5, FWD_DIR_SHD6,
  FWD_POINT, FWD_POINT_SHD, FWD_SQR, FWD_SQR_SHD, FWD_CONE, FWD_CONE_SHD, FORWARD_SLOTS,
};
struct ForwardKey {
  Byte k[10];
};
struct ForwardTechSet {
  Bool unlit = false;
  ShaderTech *techs[FORWARD_SLOTS] = {};
  // The technique of the light being drawn: Renderer.lightMode is 4 × (its slot + 1), 4 without a
  // light; null for a mode no slot answers.
  ShaderTech *forLightMode(Int lightMode) const {
    Int slot = lightMode / 4 - 1;
    return slot >= 0 && slot < FORWARD_SLOTS ? techs[slot] : nullptr;
  }
  static Bool create(ForwardTechSet &set, const ForwardKey &key, Ptr user);
};
Int CompareForwardKey(const ForwardKey &a, const ForwardKey &b);
extern Map<ForwardKey, ForwardTechSet, CompareForwardKey> ForwardTechs;

struct BlendLightKey {
  Byte k[7];
};
struct BlendLightTechSet {
  ShaderTech *techs[7] = {}; // by the shadow-map count in use, 0 = none
  static Bool create(BlendLightTechSet &set, const BlendLightKey &key, Ptr user);
};
Int CompareBlendLightKey(const BlendLightKey &a, const BlendLightKey &b);
extern Map<BlendLightKey, BlendLightTechSet, CompareBlendLightKey> BlendLightTechs;

// --- effect sets ---
// Each loader returns at once once its shader is there; else it gets the file from ShaderStore
// (a missing file ends the program) and fills the set. Drawing code calls it before every use.

struct AOShaderSet {
  Shader *shader = nullptr;
  ShaderParam *nrmSize = nullptr, *pixMul = nullptr;
  ShaderTech *ao[16] = {};  // "AO" q J N at 4q + 2J + N
  ShaderTech *blur[3] = {}; // "AOBlur" n
  void load();
};
struct LayeredCloudsShaderSet {
  Shader *shader = nullptr;
  ShaderParam *cl[4] = {};     // "CL[0]".."CL[3]"
  ShaderTech *clouds[16] = {}; // "Clouds" n B M at 4(n - 1) + 2B + M
  void load();
};
struct VolCloudsShaderSet {
  Shader *shader = nullptr;
  void load();
};
struct VolLightsShaderSet {
  Shader *shader = nullptr;
  ShaderParam *pointRange = nullptr; // "Light_point_range"
  ShaderTech *dir[12] = {};          // "VolDir" n C at 2(n - 1) + C
  ShaderTech *point = nullptr, *sqr = nullptr, *cone = nullptr, *volumetric = nullptr, *volumetricA = nullptr;
  void load();
};
struct HdrShaderSet {
  Shader *shader = nullptr;
  ShaderTech *ds0[4] = {}; // "HdrDS0" C W at 2C + W
  ShaderTech *ds1 = nullptr, *update = nullptr, *hdr = nullptr;
  void load();
};
struct MotionBlurShaderSet {
  Shader *shader = nullptr;
  // "MtnExplosion", "MBlurConvert", "MBlurConvertC", "MBlurConvertH", "MBlurConvertHC", "OverlapX",
  // "OverlapXH", "OverlapY", "OverlapYH", "LeakRemove", "LeakRemoveC", "LeakRemoveH", "LeakRemoveHC"
  ShaderTech *named[13] = {};
  ShaderTech *blur[8] = {}; // "MBlur" H C D at 4H + 2C + D
  void load();
};
struct DofShaderSet {
  Shader *shader = nullptr;
  // "DofDS", "DofDSH", "DofDSC", "DofDSHC", "DofCopy", "DofBX", "DofBY", "Dof", "DofD", "DofBXH", "DofBYH"
  ShaderTech *named[11] = {};
  void load();
};
struct WaterShaderSet {
  Shader *shader = nullptr;
  ShaderTech *ocean = nullptr, *lake = nullptr, *river = nullptr;
  ShaderTech *oceanL[14] = {}, *lakeL[14] = {}, *riverL[14] = {}; // prefix n S at 2n + S
  ShaderTech *apply[4] = {}; // "Apply" R M at 2R + M
  ShaderTech *under[2] = {}; // "Under" R
  void load();
};
extern AOShaderSet AOShader;
extern LayeredCloudsShaderSet LayeredCloudsShader;
extern VolCloudsShaderSet VolCloudsShader;
extern VolLightsShaderSet VolLightsShader;
extern HdrShaderSet HdrShader;
extern MotionBlurShaderSet MotionBlurShader;
extern DofShaderSet DofShader;
extern WaterShaderSet WaterShader;

// --- start and stop ---

// Display creation, after the device is made: the folder, "Main" (fatal when it can't be loaded),
// the table, the renderer's images and the sampler states.
void LoadMainShader();
// Display deletion: the main shader, every shader file of the store, and what pointed into them.
void DeleteShaders();

} // namespace KV
