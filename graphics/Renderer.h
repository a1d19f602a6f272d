// The renderer as far as the frame and the display drive it: its render targets and their
// binding, super-sampling, the screen fade, pass timing, the render path, the cull table and the
// camera matrices the clip plane needs.
// Sections: renderer, super-sampling.
//
// Main thread, under DisplayLock (target creation, binding and drawing); the fade's timing and the
// settings fields are plain values of the main thread.
#pragma once
#include "graphics/Image.h"
#include "graphics/ShaderParam.h"
#include "misc/Types.h"
#include "math/Matrix.h"
#include "math/Rectangle.h"
#include "math/Vec.h"

namespace KV {

struct DisplaySettings;
struct IndexBuffer;
struct MaterialSet;

// --- renderer ---

constexpr Int HDR_CHAIN_MAX = 12; // 4^11 pixels: past any display

// What the frame asks of the layers above the renderer (materials, meshes, lights, the world): they
// install these at start-up. Unset, the step has nothing to draw.
struct RendererHookSet {
  void (*resetActiveMaterials)() = nullptr;
  void (*prepareFrame)() = nullptr;  // the world's draw areas, the water's preparation
  // The world's draw areas of the mirrored view: exchanged and collected (true), exchanged back (false).
  void (*mirrorDrawAreas)(Bool mirrored) = nullptr;
  void (*submitLights)() = nullptr;  // the sun and the sky bodies, in the prepare pass
  // The sky pass (sky, sky bodies, clouds); returns the sun-ray mask it bound, or null.
  Image *(*drawSky)() = nullptr;
  Bool (*skyOn)() = nullptr;          // unset: no sky
  void (*sceneFraction)() = nullptr;  // the scene passes' fade into the sky
  void (*drawSunRays)(Image *dest, Image *mask) = nullptr;
  void (*drawWaterPlane)() = nullptr; // the water step
  Bool (*waterDeferred)() = nullptr;  // the water is drawn before the lights this frame
  void (*clearWaterHelper)() = nullptr; // the water's helper image, before the lights
  Bool (*waterDrawn)() = nullptr;       // the water went into its targets this frame (lit by the lights)
  Bool (*cloudsCastShadows)() = nullptr; // a cloud volume shades the sun's light
  void (*drawCloudsMap)() = nullptr;    // the clouds' transmittance for the bound shadow view's cell
  // The deferred water laid over the scene; returns the image that then holds the scene.
  Image *(*applyWater)(Image *first) = nullptr;
  Image *(*underwater)(Image *first) = nullptr; // the view from under water; returns its image
  void (*del)() = nullptr;            // the renderer's deletion, under DisplayLock
  // The end of the frame, after its lights and instance lists were emptied.
  void (*clearFrame)() = nullptr;
  // The stores that the renderer's deletion empties (their locks come before DisplayLock).
  void (*emptyStores)() = nullptr;
  void (*create)() = nullptr; // the renderer's creation
  // The material technique choice (MaterialTech of the mesh layer) for the renderer's own three
  // techniques at creation; unset, they stay null.
  ShaderTech *(*materialTech)(Int pass, const MaterialSet *set, UInt components, Int lod, Bool tessAllowed) = nullptr;
};
extern RendererHookSet RendererHooks;

// The screen's fog, set by the world and the editors.
struct FogClass {
  Bool on = false, afterSky = false;
  Flt density = 0;
  Vec color = Vec(0.5f, 0.5f, 0.5f);
  // Over the frame when afterSky equals the flag: by the view depth, with blending.
  void draw(Bool afterSkyNow);
};
extern FogClass Fog;

// Passes of a frame.
enum DrawPass : Int {
  PASS_SIMPLE = 0, PASS_EARLY_Z = 1, PASS_SOLID = 2, PASS_SOLID_REFLECTION = 3, PASS_AMBIENT = 4, PASS_OVERLAY = 5,
  PASS_SET_COLOR = 6, PASS_BEHIND = 7, PASS_FUR = 8, PASS_BLEND = 9, PASS_SHADOW_MAP = 10, PASS_STENCIL_SHADOW = 11,
  PASS_CLOUDS = 12, PASS_WATER = 13, PASS_PALETTE0 = 14, PASS_PALETTE1 = 15, PASS_PREPARE = 16,
};
enum RenderPath : Int { RENDER_DEFERRED = 0, RENDER_FORWARD = 1, RENDER_SIMPLE = 2 };
// The frame's steps that pass timing sums, in drawing order.
enum RenderStep : Int {
  STEP_REFLECTION, STEP_FIRST, STEP_SOLID, STEP_OVERLAY, STEP_WATER_PLANE, STEP_LIGHT, STEP_WATER, STEP_EDGE_DETECT,
  STEP_SKY, STEP_BLEND, STEP_PALETTE, STEP_BEHIND, STEP_ANTI_ALIAS, STEP_SUN_RAYS, STEP_VOLUMETRIC, STEP_UNDERWATER,
  STEP_POST_PROCESS, RENDER_STEPS
};

// The renderer's plain values, apart from its images so that they can be reset by assignment.
struct RendererState {
  // The frame's switches.
  Bool combine = false;      // draw over the destination's content where there is no geometry
  Bool eyeAdaptation = true, wireframe = false, alphaGlow = true, sortBlend = true, refreshDepth = true;
  Bool simple = false;       // no light, water, sky or screen effects
  Color clearColor = Color(0, 0, 0, 0);
  Image *target = nullptr;   // the finished picture's destination; null: the back buffer
  Image *colorPalette[2] = {}, *celShadeImage = nullptr, *mlaaAreaMap = nullptr;
  Int blendMode = 7;         // with which meshes draw blended parts directly
  Bool glowRequested = false, volumetricRequested = false, ambientRequested = false, outlineRequested = false;
  Bool techniqueFlag = true; // read by the material technique selection
  Bool reflectionDrawn = false, reflectionRequested = false, reflectionShadows = false;
  Bool extraLight = false, palettePass = false;
  // The prepare pass runs again (the forward path's additional lights): what the world files for
  // the later passes is already in their lists.
  Bool noListFiling = false;
  Byte solidSlot = PASS_SOLID, instanceMark = 0;
  Int reflectionShift = 0, reflectionPriority = 0, lightMode = 0, blendShadowMaps = 0;
  Color highlight = Color(0, 0, 0, 0);
  Flt shadowRange = 0;
  // Shadows reach this fraction of the view range and fade out from shadowFadeFraction of it.
  Flt shadowFraction = 1, shadowFadeFraction = 0.8f;
  Flt fogStart = 0.8f, fogEnd = 0.97f; // vertex fog, fractions of the view range
  Vec fogColor = Vec(0.4f, 0.48f, 0.64f);
  RectangleI reflectionRect = RectangleI(0, 0, 0, 0);
  ShaderTech *techEarlyZ = nullptr, *techShadow = nullptr, *techShadowSkinned = nullptr;
  void (*drawCallback)() = nullptr;

  // Screen fade: the next completed frame is captured (fadeCapture), then fadeImage fades out over
  // fadeTime seconds while fadeProgress runs from 0 to 1.
  Bool fading = false, fadeCapture = false;
  Flt fadeTime = 0, fadeProgress = 0;
  // Pass timing: render adds each step's seconds (the scene ended after it, so that the device's
  // work counts) and the frame draw each presentation's; update forms the averages once a second.
  Bool passTiming = false;
  Flt stepTimeSum[RENDER_STEPS] = {}, stepTimeAverage[RENDER_STEPS] = {};
  Flt stepMark = 0; // the clock when the current step began
  Flt presentTimeSum = 0, presentTimeAverage = 0;
  Int presentCount = 0, timingFrames = 0;
  Flt timingLast = 0;

  // Render paths: 0 deferred, 1 forward.
  Int pathSetting = 0, path = 0, reflectionPath = 0, reflectionPathSetting = 0;
  Int drawPass = 0; // the current DrawPass
  Bool mirror = false;
  Bool secondSelector = false; // picks the second level-of-detail factor
  Bool ambientFlag = false;    // "AmbColor" gets w = 0 while set
  // Device cull modes: entry 0 no culling, 1 and 2 the current pass's and the mirrored direction.
  UInt cullTable[3] = {1, 3, 2};

  Int hdrChainCount = 0;
  Int hdrLumIndex = 0;
  Bool depthReadable = false;      // mainDepth is a depth texture
  // The last linearizeDepth that drew: its images and the device's counts right after it.
  const Image *linearizedDest = nullptr, *linearizedDepth = nullptr;
  ULong linearizedDraws = 0, linearizedFills = 0;
  // scratch holds transparent black: the depth linearisation or the palette pass cleared it and
  // nothing drew there. Any binding of it as a target ends it, and so do the start of a frame and
  // the water's steps (they clear it to other colours without binding it).
  Bool scratchClear = false;
  Bool waterReflectionOff = false; // the water's flag: no water targets
  Image *mainImage = nullptr;      // the backBuffer image while the targets exist
  Bool shadowTargetExists = true;  // shadowDepth exists (true until targets are made)

  // The bound target: pixel size, super-sampling code, the size view rectangles are given in
  // (the display's while it is not 0), whether the applied view leaves part of it uncovered.
  Int targetWidth = 0, targetHeight = 0, targetSuperSample = 0;
  Int viewW = 0, viewH = 0;
  Bool partialView = false;
  Bool depthBound = false, depthHasStencil = false;
  // The targets set last (null: none) and the view flag that came with them.
  Image *targets[4] = {}, *depthTarget = nullptr;
  Bool targetFlag = false;
  // The device viewport in pixels of the bound target: the whole of it once slot 0 changes (as
  // the device does), then the applied view's rectangle or a work image's own.
  RectangleI viewport = RectangleI(0, 0, 0, 0);
  // A work image bound with a viewport of its own (the screen steps' BindWork and BindWhole):
  // while it stays the bound target, full-screen quads read workRead (texture coordinates) of
  // their source, and quads over a rectangle are scaled to it. Any setTargets or View::apply ends it.
  Image *workTarget = nullptr;
  Rectangle workRead = Rectangle(0, 0, 1, 1);
  Bool workBound() const { return workTarget && targets[0] == workTarget; }
  // What a full-screen quad reads of its source under a partial view: workRead on a work image,
  // else the view's share of the bound target.
  Rectangle quadTexRect() const;

  // The planar reflection's plane while mirror is set (a Plane's fields; math/Plane.h stays out
  // of this widely included header).
  struct {
    Vec pos = Vec(0, 0, 0), normal = Vec(0, 1, 0);
  } reflectionPlane;
  // Camera matrices the clip plane is brought into clip space with.
  Matrix viewMatrix = Matrix(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), Vec(0, 0, 0));
  Matrix4x4 projMatrix = Matrix4x4(Vec4(1, 0, 0, 0), Vec4(0, 1, 0, 0), Vec4(0, 0, 1, 0), Vec4(0, 0, 0, 1));
};

struct RendererClass : RendererState {
  // The targets. Those at render size carry the "SuperSample" code in their superSample byte.
  Image mainDepth, displayDepth, backBuffer, mainColor, mainNormal, velocity, linearDepth, lightAccum,
      lightAccumShare, alphaTarget, waterColor, waterNormal, waterDepth, scratch, shadowDepth, shadowColor, cloudsMap,
      half0, half1, quarter0, quarter1, quarter2, displayColor, displayColor2, smallDepth, fadeImage, captureImage;
  // The Gui's: a fading window draws into windowEffect (the back buffer's size, RGBA8); a blurred
  // panel copies and blurs through the two half-resolution work images.
  Image windowEffect, guiBlur0, guiBlur1;
  Image hdrChain[HDR_CHAIN_MAX]; // the first hdrChainCount, largest first, the last 1 × 1
  Image hdrLum[2];
  // The loaded palette layer 0 and MLAA area map, held while the display lives.
  ImageRef paletteImage, mlaaImage;
  // 16384 quads of 16-bit indices (4q, 4q+1, 4q+3, 4q+3, 4q+1, 4q+2), shared by quad drawing;
  // made with the display's effect images, null without a display.
  IndexBuffer *quadIndexes = nullptr;

  RendererClass() = default;
  RendererClass(const RendererClass &) = delete;
  RendererClass &operator=(const RendererClass &) = delete;
  // Back to the state of a new renderer; the targets are released first.
  void reset();

  // Starts a fade of seconds (0 or less cancels it); fromScreen copies the screen at once, else
  // the next completed frame is captured. Nothing without fadeImage.
  void startFade(Flt seconds, Bool fromScreen);
  // Once per frame before the frame update: advances the fade and the timing averages.
  void update();
  // Draws the fade over the finished frame, then takes a pending capture.
  void drawFade();
  // Fills the effect images with the clear colour (a new state became active).
  void clearEffectTargets();
  // Adaptation starts again from a luminance of 1.
  void resetLuminance();

  // Display creation, after the targets and the main shader: palette layer 0 and (above shader
  // model 2) the MLAA area map from the image store, missing files giving none; the default
  // techniques; the camera's defaults, the list counters, then what the layers above set up
  // (RendererHooks.create: default material, lights, sky, clouds, water).
  void create();
  // Under DisplayLock: every target for the display's size; false when a required one can't be
  // created.
  Bool createTargets();
  void releaseTargets();
  // With the display: the shared quad indices (the program ends when they can't be made).
  void loadEffectImages();
  void del();
  // Binds up to four colour targets and a depth surface (null: none); targets 3, 2, 1 are unbound
  // first when any of them changes. With setView the requested view is applied again.
  void setTargets(Image *rt0, Image *rt1, Image *rt2, Image *rt3, Image *depth, Bool setView);
  void setTarget(Image *rt, Image *depth, Bool setView) { setTargets(rt, nullptr, nullptr, nullptr, depth, setView); }
  // Level 0 of one face of a cube render target (faces 0..3 and 5; any other value is face 4).
  void setCubeTarget(Image &cube, Int face);
  // src (null: the back buffer) into captureImage, a CPU surface of its size and type; false when
  // that can't be made or read. Screenshots build on it.
  Bool capture(Image *src);
  // The back buffer converted into dest (w, h <= 0 keep its size; a type without colour layout
  // keeps the captured one), alpha 255 or, with alphaFromDepth, 255 where there is geometry.
  // False deletes dest.
  Bool captureTo(Image &dest, Int w, Int h, Int type, Int mode, Int mipMaps, Bool alphaFromDepth);
  // The back buffer into a file of the name's format (folders made, the file replaced whole).
  Bool saveImage(const Str &name, Bool alphaFromDepth = false);
  // Into folder + the first free number 0..9999 (+ "." + ext unless ext is empty).
  Bool saveScreenshot(const Str &folder, const Str &ext, Bool alphaFromDepth = false);
  // Draws a texture's colour unchanged: the main shader's "Draw" for now.
  ShaderTech *copyTechnique() const;

  // Screen units (y up, the display's extents) and pixels of the viewW × viewH target (y down).
  // screenToPixel rounds outwards, screenToPixelInner inwards.
  RectangleI screenToPixel(const Rectangle &r) const;
  RectangleI screenToPixelInner(const Rectangle &r) const;
  Rectangle pixelToScreen(const RectangleI &r) const;

  // --- the frame ---
  // One frame through the draw callback; the caller holds DisplayLock. Afterwards the pass is 0,
  // the back buffer and displayDepth are bound with the view and blending is mode 1.
  void render(void (*draw)());
  void setPass(Int pass);
  // The bound depth buffer from linearDepth (the scene's depth when it is not the back buffer's).
  void rebuildDepth();
  // The end of the solid pass: the linear depth from mainDepth (edges marked when multi-sampled).
  void resolveDepth();
  // The water asks for the mirrored view; a pending request of no lower priority stays.
  void requestReflection(const Vec &planePos, const Vec &planeNormal, Int priority, Bool shadows, Int shift);
  // linearDepth-style view z from a depth image; multiSampleAware binds the source as depth.
  // skipUnchanged: no draw when the device has drawn, cleared and copied nothing since the last
  // linearisation of the same pair (dest would get the same values); the states are set alike.
  // clearScratch: scratch, when of dest's size, is bound beside dest and cleared in the same
  // work (scratchClear then holds), so that its clear costs the device no framebuffer of its own.
  void linearizeDepth(Image &dest, Image &depth, Bool multiSampleAware, Bool skipUnchanged = false, Bool clearScratch = false);
  // The draws and fills since the device's counts were draws, fills wrote no depth buffer and
  // not the linear depth: a linearisation that was the last work before them stays current.
  void linearizedStillCurrent(ULong draws, ULong fills);

  Bool depthAvailable() const { return path == RENDER_DEFERRED || (depthReadable && linearDepth.is()); }
  Bool forwardUsed() const { return pathSetting == RENDER_FORWARD || reflectionPathSetting == RENDER_FORWARD; }
  Bool deferredUsed() const { return pathSetting == RENDER_DEFERRED || reflectionPathSetting == RENDER_DEFERRED; }
  Bool velocityUsed() const;
  Bool volumetricLightsUsable() const;
  Bool depthRebuildNeeded() const;

  // --- the scene's screen steps (graphics/RendererEffectsScene.cpp) ---
  // Inside the light pass: the ambient term with its occlusion into lightAccum (or, multi-sampled,
  // into the image it returns); null when the effect file is missing.
  Image *ambientOcclusion();
  // After the water: darkens first at depth jumps (the display's edge-detection mode).
  void edgeDetect(Image *first);
  // After the behind pass: edge softening or anti-aliasing, the set-colour pass, the super-sample
  // resolve and the outline; returns the picture.
  Image *antiAlias(Image *first);
  Bool edgeSoftenAvailable() const;
  // The shafts the lights drew into quarter2 laid over first, when any were drawn this frame.
  void volumetricLights(Image *first);

  // --- the post-processing chain (graphics/RendererEffects.cpp) ---
  // From the picture in first to target (null: the back buffer); main: the main frame's chain.
  void postProcess(Image *first, Bool main);
  void toneMap(Image *src, Image *dest);
  void bloom(Image *src, Image *dest, Bool dither);
  void motionBlur(Image *src, Image *dest, Bool dither);
  void depthOfField(Image *src, Image *dest, Bool dither);
  void combineOver(Image *src, Image *dest);

  // Render path 0..2 (above 2: 2). Deferred is refused without four targets or linearDepth;
  // multi-sampling goes off with it.
  void setPath(Int path);
  // Deferred main or reflection path: no multi-sampled back buffer.
  Bool forbidsMultiSample() const { return path == 0 || reflectionPath == 0; }
};
extern RendererClass Renderer;

// Which post-processing steps run and where each draws, decided once per chain. A step's
// destination is the next one's source; copyIn: first is copied into displayColor to start.
enum PostStep : Int { POST_ADAPT, POST_BLOOM, POST_MOTION, POST_DOF, POST_COMBINE, POST_STEPS };
struct PostProcessPlan {
  Bool active[POST_STEPS] = {}, dithered[POST_STEPS] = {};
  Image *dest[POST_STEPS] = {};
  Bool dither = false; // the output step's dithering
  Bool copyIn = false;
  Image *start = nullptr; // the chain's first image after the copy
  Image *last = nullptr;  // the picture after the last active step
};
// Also clears glowRequested when the picture has no alpha bits or alphaGlow is off.
PostProcessPlan PlanPostProcess(Image *first, Bool main);
Bool MotionBlurActive();
// The ambient-occlusion techniques' places in AOShader: "AO" by "AmbientMode" − 1, then J and N;
// the blur by "AmbientSoft" − 1 (-1: none).
Int AOTechIndex(const DisplaySettings &s);
Int AOBlurIndex(const DisplaySettings &s);
// Eye adaptation, colour adjustment, motion blur, depth of field or dithering is active: the scene
// can't be drawn straight into the back buffer.
Bool PostEffectsActive();

// --- super-sampling ---

// Codes 1..4 scale by 9/8, 10/8, 12/8, 14/8 (truncating), 5 doubles; others leave the value.
Int SuperSampleScale(Int v, Int code);
void SuperSampleScale(RectangleI &rect, Int code);
inline void SuperSampleRect(RectangleI &rect, Int code) { SuperSampleScale(rect, code); }
// Back to display pixels: minimums rounded down, maximums up.
void SuperSampleUnscaleRect(RectangleI &rect, Int code);
// Each coordinate shifted right by s (arithmetically).
RectangleI RectangleShift(const RectangleI &r, Int s);
// The maximum mip level of all 16 pixel samplers.
void SetMaxMipLevel(Int level);

} // namespace KV
