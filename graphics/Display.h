// The display: the one device of the program, for the application's window. It chooses the mode,
// creates and resets the device, presents frames, applies the gamma ramp, and carries the graphics
// settings, the screen space and the view. Every device call happens under DisplayLock.
// Sections: results, the display, screen space.
#pragma once
#include "misc/EngineLocks.h"
#include "graphics/DisplaySettings.h"
#include "graphics/RenderState.h"
#include "math/Rectangle.h"
#include "math/Vec.h"
#include "misc/Memc.h"
#include "misc/Types.h"
#include "port/gpu/Device.h"

#include <string>

namespace KV {

struct Material;
struct MaterialSet;
struct ShaderTech;
struct ForwardTechSet;
struct BlendLightTechSet;

// --- results ---

enum ResetResult : Int {
  RESET_OK = 0,
  RESET_DEVICE_NOT_CREATED = 1,
  RESET_CUSTOM_LOST_FAILED = 2,
  RESET_CUSTOM_RESET_FAILED = 3,
  RESET_DEVICE_RESET_FAILED = 4,
  RESET_RENDER_TARGET_FAILED = 5,
};
CChar8 *ResetResultName(Int result);

// --- the Gui's part ---

// What the display tells the Gui, which stands above it: the Gui installs these at start-up. Unset,
// the display runs without a Gui.
struct DisplayGuiHooks {
  void (*create)() = nullptr; // at display creation: text styles and skin images
  void (*del)() = nullptr;    // at display deletion, first
  // After the screen extents changed: keeps the desktops' windows on screen.
  void (*layoutDesktops)(Flt oldW, Flt oldH) = nullptr;
};
extern DisplayGuiHooks GuiHooks;

// The mouse, above the display, makes its hardware cursor again after a reset through this; the
// input layer installs it at start-up. Unset, a reset has no cursor to rebuild.
extern void (*DisplayCursorRebuild)();

// The layers that keep techniques re-pick them through these, installed at start-up (the mesh
// layer its stores, the physics its cloth meshes, the world its areas); each takes its stores'
// locks itself. Unset: nothing.
struct ResetShadersHookSet {
  void (*meshes)(const Material *filter) = nullptr;      // meshes and destructible meshes
  void (*cloths)() = nullptr;                            // cloth meshes (the physics layer)
  void (*batchMeshes)(const Material *filter) = nullptr;
  void (*world)() = nullptr;
};
extern ResetShadersHookSet ResetShadersHooks;

// --- the display ---

struct DisplayClass {
  StateCache stateCache; // first, as the render-state setters expect
  DisplaySettings settings;

  Int width = 0, height = 0; // back-buffer size in pixels
  Bool draw2DDepth = false;   // 2D layer: text drawn at "FontDepth" with the depth test
  Bool full = false;          // full screen
  Int shaderModel = 0;        // 0, 2 or 3
  std::string adapterDescription;
  Bool hardwareDevice = false, nullDevice = false;
  Bool inScene = false, resetting = false;
  Bool gammaApplied = false;
  GPU::GammaRamp savedGamma = {};
  Bool texturePow2 = false, volumePow2 = false, cubePow2 = false;
  Bool mrtEqualBitDepths = false, mrtPostBlend = false;
  Byte maxAnisotropy = 1, simultaneousRenderTargets = 1;
  Int refreshRate = 0;
  Memc<VecI2> modes;
  Int desktopWidth = 0, desktopHeight = 0; // from the device; the application's when it has them
  Bool (*lostCallback)() = nullptr;
  Bool (*resetCallback)() = nullptr;
  void (*screenChanged)(Flt oldW, Flt oldH) = nullptr;
  void (*shadersChanged)() = nullptr;
  GPU::PresentParams presentParams;

  // Derived screen values.
  Flt aspectInUse = 0, pixelAspect = 1;
  Vec2 baseExtent = Vec2(1, 1), extent = Vec2(1, 1);
  Flt extentRatio = 1;
  RectangleI viewPixels = RectangleI(0, 0, 0, 0);
  Rectangle viewScreenRect = Rectangle(0, 0, 0, 0);
  Flt viewFovInUse = 0;
  Vec2 viewFov = Vec2(0, 0);
  Flt lodDistance2[4] = {}, lodFactors[4] = {}, lodFactor = 0;

  // --- device ---
  void create(); // every failure ends the program
  void del();
  Bool created() const;
  Bool canDraw() const { return created(); }
  void createDevice();
  Bool findMode();
  void readCaps();
  // Whether the device makes the image type for the use (0, GPU::USE_RENDERTARGET or
  // GPU::USE_DEPTHSTENCIL) and the kind; false without a device.
  Bool checkFormat(UInt use, GPU::TextureKind kind, Int type) const;
  void saveGamma();
  void applyWindowMode();
  void afterReset();
  ResetResult reset();
  ResetResult modeTry(Int w, Int h, Int full);
  void mode(Int w, Int h, Int full);
  void toggleFull(Bool toWindowSize);
  void setFull(Bool full, Bool toWindowSize); // the flag is the field above
  DisplayClass &gamma(Flt g);
  // The ramp gamma g gives from the saved ramp.
  void gammaRamp(Flt g, GPU::GammaRamp &ramp) const;

  // --- technique hooks: replacements for the material technique choice, with its arguments,
  // stored and read under the hook lock ---
  typedef ShaderTech *(*TechHook)(Int pass, const MaterialSet *set, UInt components, Int lod, Bool tessAllowed);
  typedef ForwardTechSet *(*TechHook2)(const MaterialSet *set, UInt components, Int lod, Bool tessAllowed);
  typedef BlendLightTechSet *(*TechHook3)(const MaterialSet *set, UInt components);
  void setTechHook(TechHook hook);
  void setTechHook2(TechHook2 hook);
  void setTechHook3(TechHook3 hook);
  TechHook techHook();
  TechHook2 techHook2();
  TechHook3 techHook3();

  // --- render states after creation and reset ---
  void defaultStateCache();
  void setDefaultStates();

  // --- settings ---
  DisplayClass &dither(Bool on);
  DisplayClass &particlesSoft(Bool on);
  DisplayClass &particlesSmooth(Bool on);
  DisplayClass &texMipFilter(Bool on);
  DisplayClass &tesselation(Bool on);
  DisplayClass &volumetricLights(Bool on);
  DisplayClass &shadowJitter(Bool on);
  DisplayClass &ambientJitter(Bool on);
  DisplayClass &ambientNormal(Bool on);
  DisplayClass &ambientHalfRes(Bool on);
  DisplayClass &motionSmooth(Bool on);
  DisplayClass &motionSkyVel(Bool on);
  DisplayClass &grassShadow(Bool on);
  DisplayClass &grassMirror(Bool on);
  DisplayClass &maxLights(Byte n);
  DisplayClass &texFilter(Byte anisotropy);
  DisplayClass &texLod(Byte lod);
  DisplayClass &shadowSoft(Byte soft);
  DisplayClass &shadowMapNum(Byte num);
  DisplayClass &ambientSoft(Byte soft);
  DisplayClass &motionLeaks(Byte leaks);
  DisplayClass &shadowMode(Int mode);
  DisplayClass &ambientMode(Int mode);
  DisplayClass &motionMode(Int mode);
  DisplayClass &dofMode(Int mode);
  DisplayClass &edgeSoften(Int mode);
  DisplayClass &bloomBlurs(Byte blurs);
  DisplayClass &bloomFlag1(Bool on);
  DisplayClass &bloomFlag2(Bool on);
  DisplayClass &shadowLightFlag(Bool on);
  DisplayClass &texMacro(Bool on);
  DisplayClass &texDetail(Int detail);
  DisplayClass &texReflect(Int reflect);
  DisplayClass &bumpMode(Int mode);
  DisplayClass &ambientColor(Flt grey);
  DisplayClass &ambientColorVec(const Vec &color);
  DisplayClass &ambContrast(Flt contrast);
  DisplayClass &bloomOriginal(Flt base);
  DisplayClass &bloomScale(Flt scale);
  DisplayClass &bloomCut(Flt cut);
  DisplayClass &bloomContrast(Flt contrast);
  DisplayClass &hdrExposure(Flt exposure);
  DisplayClass &grassRange(Flt range);
  DisplayClass &sync(Bool on);
  DisplayClass &multiSample(Byte samples);
  DisplayClass &superSample(Byte mode);
  DisplayClass &hpRt(Bool on);
  DisplayClass &shadowMapSize(Int size);
  DisplayClass &hdr(Bool on);
  DisplayClass &aspectMode(Flt aspect);
  DisplayClass &grassDensityRange(Flt a, Flt b, Flt c);
  DisplayClass &grassDensityRange2(Flt b);
  void pickModeValue();
  Int shadowMapNumActual() const;
  // Sends every shader-parameter setting again, in the order of the settings record.
  void sendShaderParams();

  // --- view ---
  void view(const RectangleI &pixels, Flt nearZ, Flt farZ, const Vec2 &fov, Int fovMode);
  void viewRect(const RectangleI *pixels); // null: the whole screen
  void viewRange(Flt farZ);
  void viewScreen(const Rectangle &screen, Flt nearZ, Flt farZ, const Vec2 *fov, Int fovMode);
  void resetView(Flt oldW, Flt oldH);
  // Re-picks the techniques of every loaded mesh, batch mesh and world area; with a filter only
  // the mesh parts that use that material. The filter is resetShadersFilter during the call.
  void resetShaders(const Material *filter = nullptr);
  const Material *resetShadersFilter = nullptr;
  Bool leafBending = true; // the leaf technique's bending switch

 private:
  TechHook techHook1 = nullptr;
  TechHook2 techHook2_ = nullptr;
  TechHook3 techHook3_ = nullptr;
  Bool resetOrRestore(ResetResult first); // a setting's second reset after its safe value
  void sendLod();
};
extern DisplayClass Display;

// The device; null while there is none. Every device call in the engine is guarded by it.
extern GPU::Device *D3DDevice;
inline Bool D3DCreated() { return D3DDevice != nullptr; }
inline Bool DeviceCreated() { return D3DDevice != nullptr; }

void BeginScene();
void EndScene();
// Ends the scene, presents it and begins the next one; a failed presentation resets the device.
Bool Present();
[[noreturn]] void ExitResetFailed(Int newResult, Int oldResult);
// The program changes the desktop resolution itself (application flag 0x8000).
Bool ChangeDesktopMode(Bool ours);

void ClearDepth();
void ClearColor(Color c);
void ClearColorDepth(Color c);
void ClearDepthStencil(Byte stencil);

// --- screen space ---

void SetGuiScale(Flt scale);
// Once per frame by the world update: advances the "BendTime" shader parameter.
void AnimateShaderTime();
Vec2 ScreenToUV(const Vec2 &screen);
RectangleI ScreenToPixelRect(const Rectangle &rect);
Rectangle PixelToScreenRect(const RectangleI &rect);
Vec2 ScreenToPixelSize(const Vec2 &size);
Vec2 PixelToScreenSize(const VecI2 &pixels);
void AlignToPixel(Vec2 &screen);
void AlignToPixelX(Flt &x);
void AlignRectToPixels(Rectangle &rect);

} // namespace KV
