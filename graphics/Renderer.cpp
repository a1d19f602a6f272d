// Renderer: the targets (creation, release, binding), screen and pixel units, the screen fade and
// pass timing, super-sampling.
// Sections: renderer, targets, binding, screen and pixels, fade and timing, super-sampling.
#include "graphics/Renderer.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "graphics/Fur.h"
#include "graphics/InstanceLists.h"
#include "graphics/Light.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/VertexBuffer.h"
#include "graphics/View.h"
#include "math/Scalar.h"
#include "misc/App.h"
#include "misc/Clock.h"
#include "misc/FileSystem.h"
#include "misc/System.h"
#include "misc/Text.h"

#include <cstring>
#include <initializer_list>

namespace KV {

// Owns the images a frame is drawn into and tells the device which are bound. createTargets builds
// them from the display settings with fallback types, and releaseTargets unbinds and frees them.
// setTargets binds, and keeps the target size, the size parameters of the shader and clipping in
// step; the unit conversions use the view size it leaves. Captures read a target back into
// captureImage, and the fade lays a copy of an older frame over the new ones. Device work runs
// under DisplayLock, but the image store's lock must be taken first, so loading and releasing
// stored images step out of it.
RendererClass Renderer;

// --- renderer ---

void RendererClass::reset() {
  releaseTargets();
  // The assignment goes through the base, so only the RendererState part returns to its defaults;
  // members declared in the derived class keep their values.
  static_cast<RendererState &>(*this) = RendererState();
}

void RendererClass::create() {
  {
    DisplayLockStepOut out; // the image store's lock comes before DisplayLock
    paletteImage.get(u"gfx/fx/color palette.gfx");
    if (Display.shaderModel != 2) mlaaImage.get(u"gfx/fx/MLAA Area Map.gfx");
  }
  colorPalette[0] = paletteImage.resource();
  mlaaAreaMap = mlaaImage.resource();
  Fur.create();
  // Positions only (VTX_POS 0x1), and with bone indexes and weights (VTX_MATRIX 0x40, VTX_BLEND 0x80).
  if (auto tech = RendererHooks.materialTech) {
    techEarlyZ = tech(PASS_EARLY_Z, nullptr, 0x1, 0, false);
    techShadow = tech(PASS_SHADOW_MAP, nullptr, 0x1, 0, false);
    techShadowSkinned = tech(PASS_SHADOW_MAP, nullptr, 0x1 | 0x40 | 0x80, 0, false);
  }
  InitCurrentCamera();
  ResetListCounters();
  InitLightState();
  if (RendererHooks.create) RendererHooks.create();
}

void RendererClass::clearEffectTargets() {}
void RendererClass::loadEffectImages() {
  // 16384 quads have 65536 vertices, the most a 16-bit index can address: the last quad starts at
  // 65532 and ends at 65535.
  constexpr Int QUADS = 16384;
  if (!quadIndexes) quadIndexes = new IndexBuffer;
  // A failed creation and a failed lock both end as null, and the program can't go on without this
  // buffer.
  Byte *data = quadIndexes->create(QUADS * 6, true, false) ? quadIndexes->lock(LOCK_WRITE) : nullptr;
  if (!data) ExitWithError(u"Can't create Index Buffer");
  UShort *p = reinterpret_cast<UShort *>(data);
  for (Int q = 0; q < QUADS; q++, p += 6) {
    UShort v = UShort(q * 4);
    // Two triangles share the edge from v + 1 to v + 3, in the same index order as
    // ParticleQuadIndices.
    p[0] = v, p[1] = UShort(v + 1), p[2] = UShort(v + 3), p[3] = UShort(v + 3), p[4] = UShort(v + 1), p[5] = UShort(v + 2);
  }
  quadIndexes->unlock();
}
void RendererClass::del() {
  {
    // The stores lock before DisplayLock: they are emptied outside it.
    DisplayLockStepOut out;
    if (RendererHooks.emptyStores) RendererHooks.emptyStores();
  }
  if (RendererHooks.del) RendererHooks.del();
  DelInstanceLists();
  ClearLights();
  releaseTargets();
  delete quadIndexes;
  quadIndexes = nullptr;
  // The image store is emptied after the renderer.
  colorPalette[0] = mlaaAreaMap = nullptr;
  Fur.del();
  // Held to the end of the function, so both images are released outside DisplayLock.
  DisplayLockStepOut out;
  paletteImage.release();
  mlaaImage.release();
}

ShaderTech *RendererClass::copyTechnique() const { return MainShader.params.tech(SLOT_DRAW); }


// --- targets ---

namespace {

// The first of the types the device makes, one level.
Bool CreateFirst(Image &image, Int w, Int h, Int mode, std::initializer_list<Int> types) {
  for (Int type : types)
    if (image.createTry(w, h, 1, type, mode, 1, false)) return true;
  return false;
}

// A power of two is kept as it is: 1500 gives 1024, 1024 gives 1024, and values below 1 give 1.
Int PowerOfTwoBelow(Int v) {
  Int p = 1;
  while (p * 2 <= v) p *= 2;
  return p;
}

// Adapters whose depth textures are not used.
Bool DepthTextureAdapterBlocked() {
  static CChar8 *const names[] = {"Radeon HD 3200", "Radeon HD 3400", "Mobility Radeon X2300"};
  for (CChar8 *n : names)
    if (TextContains(Display.adapterDescription.c_str(), n, false)) return true;
  return false;
}

} // namespace

// False means that a required image couldn't be made. Images whose result is ignored, such as
// linearDepth or fadeImage, may stay empty, and their users have to check is().
Bool RendererClass::createTargets() {
  DisplayLockScope lock;
  releaseTargets();
  DisplaySettings &s = Display.settings;
  Int W = Display.width, H = Display.height;
  viewW = targetWidth = W;
  viewH = targetHeight = H;
  targetSuperSample = 0;
  Bool plain = (App.flags & APP_RENDER_TARGETS_FLAG) != 0; // running without render targets
  Int ss = plain ? 0 : s.superSample;
  // w and h are the drawing size, W and H the display size. For 1920 x 1080, code 3 draws at 2880
  // x 1620 and code 5 at 3840 x 2160.
  Int w = SuperSampleScale(W, ss), h = SuperSampleScale(H, ss);
  // Where targets bound together must have equal bit depths, the high-precision setting is
  // switched off in the settings themselves.
  if (Display.mrtEqualBitDepths) s.hpRt = false;
  // Without a usable device the sizes are still set and the call succeeds.
  if (!D3DDevice || Display.nullDevice) return true;

  Int hp = s.hpRt ? F16_4 : B8G8R8A8;
  if (!plain) {
    Bool textures = !s.multiSample && !DepthTextureAdapterBlocked();
    // A depth texture that shaders can read comes first, but not with multisampling or on a
    // blocked adapter. Otherwise a plain depth surface is made, and depthReadable turns false.
    if (!(textures && CreateFirst(mainDepth, w, h, IMAGE_DS_TEX, {INTZ, DF24, RAWZ})) &&
        !CreateFirst(mainDepth, w, h, IMAGE_DS_MS, {D24S8, D24X8}))
      return false;
    depthReadable = mainDepth.mode == IMAGE_DS_TEX;
    if (!s.multiSample) {
      // Without multisampling both depth images are one surface. A multisampled depth can't go
      // with a single-sampled colour target, so the display then gets a depth of its own.
      if (!displayDepth.share(mainDepth)) return false;
    } else if (!CreateFirst(displayDepth, W, H, IMAGE_DS, {D24S8, D24X8})) {
      return false;
    }
  }
  if (backBuffer.fromBackBuffer()) {
    mainImage = &backBuffer;
    // The back buffer is bound at once, so that drawing has a valid target before the first pass;
    // displayDepth is empty without render targets.
    setTargets(&backBuffer, nullptr, nullptr, nullptr, displayDepth.is() ? &displayDepth : nullptr, false);
  }
  // The Gui's images come with every display, also one without render targets; a failure leaves
  // windows drawing directly and panels without blur.
  CreateFirst(windowEffect, W, H, IMAGE_RT, {B8G8R8A8});
  CreateFirst(guiBlur0, W / 2 > 0 ? W / 2 : 1, H / 2 > 0 ? H / 2 : 1, IMAGE_RT, {B8G8R8A8});
  CreateFirst(guiBlur1, W / 2 > 0 ? W / 2 : 1, H / 2 > 0 ? H / 2 : 1, IMAGE_RT, {B8G8R8A8});
  if (plain) return true;

  if (!CreateFirst(mainColor, w, h, IMAGE_RT_MS, {hp, B8G8R8A8}) || !CreateFirst(mainNormal, w, h, IMAGE_RT, {hp, B8G8R8A8}) ||
      !CreateFirst(velocity, w, h, IMAGE_RT, {R10G10B10A2, B8G8R8A8}))
    return false;
  // The result may be ignored here because the end of this method changes the rendering path when
  // the image is missing.
  CreateFirst(linearDepth, w, h, IMAGE_RT, {F32});
  if (!CreateFirst(lightAccum, w, h, IMAGE_RT, {s.hdr ? F16_4 : B8G8R8A8, B8G8R8A8}) || !lightAccumShare.share(lightAccum) ||
      !CreateFirst(alphaTarget, w, h, IMAGE_RT, {B8G8R8A8}))
    return false;
  if (!waterReflectionOff) {
    if (!CreateFirst(waterColor, w, h, IMAGE_RT, {B8G8R8A8}) ||
        !CreateFirst(waterNormal, w, h, IMAGE_RT, {Display.mrtEqualBitDepths ? B8G8R8A8 : F16_4, B8G8R8A8}))
      return false;
    CreateFirst(waterDepth, w, h, IMAGE_RT, {F32});
  }
  if (!CreateFirst(scratch, w, h, IMAGE_RT, {B8G8R8A8})) return false;
  // These images have the drawing size, so they carry the super-sampling code; setTargets copies
  // it into targetSuperSample when one is bound.
  for (Image *i : {&mainColor, &mainNormal, &velocity, &linearDepth, &lightAccum, &lightAccumShare, &waterColor,
                   &waterNormal, &waterDepth, &scratch, &alphaTarget, &mainDepth})
    i->superSample = Byte(ss);

  // Shadow maps: a size that can't be made falls back once to a power of two.
  Int S = s.shadowMapSize;
  // Below shader model 3 the six shadow faces are a float cube map with a depth buffer; otherwise
  // they share one depth image of 2 x 3 tiles. If one image of a pair fails the other is deleted
  // or not tried, so shadowDepth.is() speaks for both.
  if (Display.shaderModel < 3) {
    if (!shadowColor.createTry(S, S, 1, F32, IMAGE_RT_CUBE, 1, false)) {
      S = s.shadowMapSize = PowerOfTwoBelow(S);
      shadowColor.createTry(S, S, 1, F32, IMAGE_RT_CUBE, 1, false);
    }
    if (shadowColor.is() && !shadowDepth.createTry(shadowColor.w, shadowColor.h, 1, D24X8, IMAGE_DS, 1, false)) shadowColor.del();
  } else if (CreateFirst(shadowDepth, 2 * S, 3 * S, IMAGE_SHADOW_MAP, {D24X8, D24S8})) {
    if (!CreateFirst(shadowColor, shadowDepth.w, shadowDepth.h, IMAGE_RT, {IMAGE_NULL, B8G8R8A8})) shadowDepth.del();
  }
  // Missing shadow maps aren't an error: the setting is turned off and creation goes on.
  if (!shadowDepth.is()) s.shadowMode = 0;
  shadowTargetExists = shadowDepth.is();

  if (s.hdr) {
    // Each level is four times smaller per side, down to 1 x 1. For a longer side of 1920 the loop
    // stops at 1024, which isn't below 480, giving n = 5 and sizes 256, 64, 16, 4 and 1 if
    // HDR_CHAIN_MAX allows five.
    Int M = W > H ? W : H, n = 1;
    for (Int size = 4; size < M / 4 && n < HDR_CHAIN_MAX; size *= 4) n++;
    Bool ok = true;
    for (Int i = 0; i < n && ok; i++) {
      Int size = 1 << (2 * (n - 1 - i));
      ok = hdrChain[i].createTry(size, size, 1, F32, IMAGE_RT, 1, false);
    }
    hdrChainCount = n;
    hdrLumIndex = 0;
    ok = ok && hdrLum[0].createTry(1, 1, 1, F32, IMAGE_RT, 1, false) && hdrLum[1].createTry(1, 1, 1, F32, IMAGE_RT, 1, false);
    // A partly built chain is dropped as a whole; hdrChainCount 0 then tells other methods that
    // there is none.
    if (!ok) {
      for (Image &i : hdrChain) i.del();
      hdrChainCount = 0;
      hdrLum[0].del();
      hdrLum[1].del();
    }
  }

  if (!CreateFirst(half0, w / 2, h / 2, IMAGE_RT, {hp, B8G8R8A8}) || !CreateFirst(half1, w / 2, h / 2, IMAGE_RT, {hp, B8G8R8A8}) ||
      !CreateFirst(quarter0, w / 4, h / 4, IMAGE_RT, {hp, B8G8R8A8}) ||
      !CreateFirst(quarter1, w / 4, h / 4, IMAGE_RT, {hp, B8G8R8A8}) || !CreateFirst(quarter2, w / 4, h / 4, IMAGE_RT, {B8G8R8A8}) ||
      !CreateFirst(displayColor, W, H, IMAGE_RT, {ss ? hp : B8G8R8A8, B8G8R8A8}))
    return false;
  if (ss) {
    if (!CreateFirst(displayColor2, W, H, IMAGE_RT, {hp, B8G8R8A8})) return false;
    CreateFirst(smallDepth, W / 2, H / 2, IMAGE_RT, {F16});
  } else if (s.multiSample) {
    CreateFirst(smallDepth, W, H, IMAGE_RT, {F32});
  }

  // Laid out like the shadow maps: 2 x 3 tiles from shader model 3 on, else a cube map with one
  // retry at a power of two.
  Int C = s.cloudsMapSize;
  if (Display.shaderModel >= 3) {
    CreateFirst(cloudsMap, 2 * C, 3 * C, IMAGE_RT, {B8G8R8A8});
  } else if (!cloudsMap.createTry(C, C, 1, B8G8R8A8, IMAGE_RT_CUBE, 1, false)) {
    C = s.cloudsMapSize = PowerOfTwoBelow(C);
    cloudsMap.createTry(C, C, 1, B8G8R8A8, IMAGE_RT_CUBE, 1, false);
  }

  CreateFirst(fadeImage, W, H, IMAGE_RT, {B8G8R8A8});
  MainShader.bindRendererImages();

  // Deferred rendering needs the linear depth.
  if (!linearDepth.is()) {
    // The setting changes together with the current path, so that the path isn't taken back from
    // the old setting. Values other than 0 are left alone.
    if (pathSetting == 0) pathSetting = path = 1;
    if (reflectionPathSetting == 0) reflectionPathSetting = reflectionPath = 1;
  }
  return true;
}

void RendererClass::releaseTargets() {
  DisplayLockScope lock;
  // The device gets its back buffer back before the images that may be bound go.
  if (D3DDevice) {
    for (Int i = 3; i >= 1; i--)
      if (targets[i]) D3DDevice->setRenderTarget(i, nullptr);
    // Direct3D 9 doesn't accept null for target 0, so the back buffer replaces whatever is bound
    // there.
    if (targets[0] && targets[0] != mainImage && mainImage && mainImage->surface) D3DDevice->setRenderTarget(0, mainImage->surface);
    if (depthTarget) D3DDevice->setDepthStencil(nullptr);
  }
  for (Image *&t : targets) t = nullptr;
  depthTarget = nullptr;
  depthBound = depthHasStencil = false;
  // The two sharing images, lightAccumShare and displayDepth, go before the images whose surfaces
  // they share.
  for (Image *i : {&lightAccumShare, &displayDepth, &mainDepth, &backBuffer, &mainColor, &mainNormal, &velocity, &linearDepth,
                   &lightAccum, &alphaTarget, &waterColor, &waterNormal, &waterDepth, &scratch, &shadowDepth, &shadowColor,
                   &cloudsMap, &half0, &half1, &quarter0, &quarter1, &quarter2, &displayColor, &displayColor2, &smallDepth,
                   &fadeImage, &captureImage, &hdrLum[0], &hdrLum[1], &windowEffect, &guiBlur0, &guiBlur1})
    i->del();
  for (Image &i : hdrChain) i.del();
  hdrChainCount = 0;
  mainImage = nullptr;
  depthReadable = false;
  fading = fadeCapture = false;
  fadeTime = fadeProgress = 0;
}

void RendererClass::resetLuminance() {
  // A count of 0 means that there are no luminance images to clear. Otherwise the 1 x 1 end of the
  // chain and both luminance images start at 1.
  if (!hdrChainCount) return;
  const Vec4 one(1, 1, 1, 1);
  hdrChain[hdrChainCount - 1].clear(one);
  hdrLum[0].clear(one);
  hdrLum[1].clear(one);
}

// --- binding ---

void RendererClass::setTargets(Image *rt0, Image *rt1, Image *rt2, Image *rt3, Image *depth, Bool setView) {
  Image *rt[4] = {rt0, rt1, rt2, rt3};
  Bool changed = false;
  DisplayLockScope lock;
  workTarget = nullptr;
  // Binding scratch means that it is about to be drawn into, so it no longer counts as cleared.
  if (rt0 == &scratch || rt1 == &scratch || rt2 == &scratch || rt3 == &scratch) scratchClear = false;
  // A target moved between slots 1..3 must not be bound twice on the way: 3, 2, 1 go first.
  if (rt1 != targets[1] || rt2 != targets[2] || rt3 != targets[3])
    for (Int i = 3; i >= 1; i--)
      if (targets[i]) {
        if (D3DDevice) D3DDevice->setRenderTarget(i, nullptr);
        targets[i] = nullptr;
        changed = true;
      }
  // Slots emptied above now differ from the wanted images and are bound again; slot 0 goes
  // straight from the old image to the new.
  for (Int i = 0; i < 4; i++)
    if (rt[i] != targets[i]) {
      if (D3DDevice) D3DDevice->setRenderTarget(i, rt[i] ? rt[i]->surface : nullptr);
      targets[i] = rt[i];
      changed = true;
      // Direct3D sets the viewport to the whole surface when target 0 changes, so the remembered
      // viewport follows.
      if (i == 0 && rt[0]) viewport = RectangleI(0, 0, rt[0]->w, rt[0]->h);
    }
  if (depth != depthTarget) {
    if (D3DDevice) D3DDevice->setDepthStencil(depth ? depth->surface : nullptr);
    depthTarget = depth;
    changed = true;
  }
  targetFlag = setView;
  depthBound = depth != nullptr;
  depthHasStencil = depth && ImageTypeOf(depth->hwType).stencil > 0;
  // With the same images bound, the sizes and shader parameters below still hold, so the work is
  // skipped.
  if (!changed) return;
  // A depth-only pass has no colour target and takes its size from the depth image.
  if (Image *sized = rt0 ? rt0 : depth) {
    targetWidth = sized->w;
    targetHeight = sized->h;
    targetSuperSample = sized->superSample;
  }
  // The view is measured in display pixels even when the target is larger or smaller; the target's
  // size stands in while the display has none.
  viewW = Display.width ? Display.width : targetWidth;
  viewH = Display.height ? Display.height : targetHeight;
  if (ShaderParam *p = MainShader.params.param(SLOT_RT_SIZE_I)) p->setVec2(Vec2(Flt(targetWidth), Flt(targetHeight)));
  if (ShaderParam *p = MainShader.params.param(SLOT_PIX_SIZE))
    p->setVec2(Vec2(targetWidth > 0 ? 1.0f / targetWidth : 0.0f, targetHeight > 0 ? 1.0f / targetHeight : 0.0f));
  if (setView) {
    DisplayView.apply();
    DisplayView.setShaderViewport();
  } else if (D3DDevice) {
    // Direct3D's half-pixel offset does not exist in GL.
    if (ShaderParam *p = MainShader.params.param(SLOT_PIXEL_OFFSET)) p->setVec2(Vec2(0, 0));
  }
  // Clip rectangles apply only while the main image is target 0. Drawing into other images ignores
  // them without losing them.
  if (D3DDevice) SetClip(rt0 && rt0 == mainImage);
}

Rectangle RendererState::quadTexRect() const {
  if (workBound()) return workRead;
  if (targetWidth <= 0 || targetHeight <= 0) return Rectangle(0, 0, 1, 1);
  // The view rectangle is in display pixels and is scaled to the target before dividing. A view of
  // 960 x 1080 at the origin, on a 3840 x 2160 target with code 5, gives (0, 0) to (0.5, 1).
  RectangleI r = ActiveView.rect;
  SuperSampleScale(r, targetSuperSample);
  return Rectangle(Flt(r.min.x) / targetWidth, Flt(r.min.y) / targetHeight, Flt(r.max.x) / targetWidth,
                   Flt(r.max.y) / targetHeight);
}

void RendererClass::setCubeTarget(Image &cube, Int face) {
  // A face outside 0 to 5 is drawn into face 4.
  if (face < 0 || face > 5 || face == 4) face = 4;
  DisplayLockScope lock;
  if (!D3DDevice || !cube.cube) return;
  // Sent without comparing, because targets[0] records only the cube and can't tell one face from
  // another. Slots 1 to 3 and the depth buffer stay as they are.
  D3DDevice->setRenderTarget(0, D3DDevice->textureSurface(cube.cube, face, 0));
  targets[0] = &cube;
  viewport = RectangleI(0, 0, cube.w, cube.h);
  viewW = targetWidth = cube.w;
  viewH = targetHeight = cube.h;
  targetSuperSample = 0;
  if (ShaderParam *p = MainShader.params.param(SLOT_RT_SIZE_I)) p->setVec2(Vec2(Flt(cube.w), Flt(cube.h)));
  if (ShaderParam *p = MainShader.params.param(SLOT_PIXEL_OFFSET)) p->setVec2(Vec2(0, 0));
}

// --- capture ---

Bool RendererClass::capture(Image *src) {
  if (!src) src = mainImage;
  if (!src || !src->surface) return false;
  Bool ok;
  {
    // The surface's creation is a device call too (screenshots come from outside the frame).
    DisplayLockScope lock;
    // Direct3D 9 reads a target back only into a system-memory surface of equal size and format.
    // The surface is kept for the next capture and made anew when either differs.
    if (captureImage.w != src->w || captureImage.h != src->h || captureImage.hwType != src->hwType) {
      if (!captureImage.createTry(src->w, src->h, 1, src->hwType, IMAGE_SURF_SYSMEM, 1, false)) return false;
      Clock.skipSmoothing(); // the creation may take long
    }
    ok = D3DDevice && D3DDevice->getRenderTargetData(src->surface, captureImage.surface);
  }
  // Reading back waits for the device, so this frame's time is kept out of the smoothed one.
  Clock.skipSmoothing();
  return ok;
}

namespace {

// Types captureTo can convert into: the colour rows of the table.
Bool HasColourLayout(Int type) {
  return type >= B8G8R8A8 && type < IMAGE_TYPES && type != IMAGE_TYPE_EMPTY && type < D24X8;
}

// 255 where the linear depth is geometry (within 0.999 of the view range), 0 elsewhere, as R8 at
// w x h; false without a float linear depth.
Bool DepthMask(Image &mask, Int w, Int h) {
  if (!Renderer.linearDepth.is() || !Renderer.capture(&Renderer.linearDepth)) return false;
  Image &depth = Renderer.captureImage;
  if (depth.hwType != F32 || !depth.lock(IMAGE_LOCK_READ)) return false;
  Bool ok = mask.createTry(depth.w, depth.h, 1, R8, IMAGE_SOFT, 1, false);
  if (ok) {
    // With a range of 1000, depths up to 999 count as geometry and anything farther as background.
    Flt limit = ActiveView.range * 0.999f;
    for (Int y = 0; y < depth.h; y++)
      for (Int x = 0; x < depth.w; x++) mask.pixel(x, y, depth.getPixelF(x, y) <= limit ? 255u : 0u);
  }
  depth.unlock();
  // The mask has the size of the depth image, which super-sampling can make larger than the
  // picture.
  if (ok && (mask.w != w || mask.h != h)) mask.resize(w, h, 1);
  return ok && mask.w == w && mask.h == h;
}

} // namespace

Bool RendererClass::captureTo(Image &dest, Int w, Int h, Int type, Int mode, Int mipMaps, Bool alphaFromDepth) {
  if (!capture(nullptr)) {
    dest.del();
    return false;
  }
  if (!HasColourLayout(type)) type = captureImage.hwType; // 26 and the depth rows hold no colour
  if (w <= 0) w = captureImage.w;
  if (h <= 0) h = captureImage.h;
  Bool alpha = ImageTypeOf(type).alpha > 0;
  // A software copy at the final size carries the alpha, then becomes dest's type and kind.
  Image work;
  // The colours must be copied out before the mask is made, because DepthMask captures the linear
  // depth into the same captureImage.
  Bool ok = captureImage.copyTry(work, w, h, 1, R8G8B8A8, IMAGE_SOFT, 1, 1, false);
  if (ok && alpha) {
    Image mask;
    Bool fromDepth = alphaFromDepth && DepthMask(mask, w, h);
    if (fromDepth) mask.lock(IMAGE_LOCK_READ);
    for (Int y = 0; y < h; y++)
      for (Int x = 0; x < w; x++) {
        Color c = work.getColor(x, y);
        // Without a depth mask the picture becomes opaque instead of taking over the target's
        // alpha.
        c.a = fromDepth ? mask.getColor(x, y).r : 255;
        work.color(x, y, c);
      }
    if (fromDepth) mask.unlock();
  }
  if (ok) {
    DisplayLockScope lock; // dest may be a device image
    ok = work.copyTry(dest, w, h, 1, type, mode, mipMaps, 1, true);
  }
  if (!ok) dest.del();
  Clock.skipSmoothing();
  return ok;
}

Bool RendererClass::saveImage(const Str &name, Bool alphaFromDepth) {
  Str folder = PathFolder(name);
  // A name without a folder part skips this step; otherwise a folder that can't be made ends the
  // save before anything is captured.
  if (folder.length() && !FolderCreate(folder)) return false;
  if (alphaFromDepth) {
    Image shot;
    return captureTo(shot, -1, -1, B8G8R8A8, IMAGE_SOFT, 1, true) && shot.exportByExt(name);
  }
  if (!capture(nullptr)) return false;
  if (ImageTypeOf(captureImage.hwType).alpha) {
    // The back buffer's alpha is no picture's: the file gets none.
    Image rgb;
    return captureImage.copyTry(rgb, -1, -1, 1, R8G8B8, IMAGE_SOFT, 1, 1, false) && rgb.exportByExt(name);
  }
  return captureImage.exportByExt(name);
}

Bool RendererClass::saveScreenshot(const Str &folder, const Str &ext, Bool alphaFromDepth) {
  Str name = UniqueFileName(folder, ext);
  // An empty name means that none was found, and nothing is saved.
  return name.length() && saveImage(name, alphaFromDepth);
}

// --- screen and pixels ---

static Flt PixelsW() { return Flt(Renderer.viewW > 0 ? Renderer.viewW : Display.width); }
// Before the first binding the view size may still be 0, and the display's size is used.
static Flt PixelsH() { return Flt(Renderer.viewH > 0 ? Renderer.viewH : Display.height); }

RectangleI RendererClass::screenToPixel(const Rectangle &r) const {
  Flt sw = Display.extent.x, sh = Display.extent.y, W = PixelsW(), H = PixelsH();
  // Rounds outwards, so each pixel the rectangle touches is included: edges at 10.3 and 20.7 give
  // 10 and 21. The y axis flips, so the top comes from max.y.
  return RectangleI(Floor((r.min.x + sw) * W / (2 * sw)), Floor((sh - r.max.y) * H / (2 * sh)),
                    Ceil((r.max.x + sw) * W / (2 * sw)), Ceil((sh - r.min.y) * H / (2 * sh)));
}

RectangleI RendererClass::screenToPixelInner(const Rectangle &r) const {
  Flt sw = Display.extent.x, sh = Display.extent.y, W = PixelsW(), H = PixelsH();
  // Rounds inwards, so edges at 10.3 and 20.7 give 11 and 20. The offsets 0.999 and 0.001 absorb
  // small float errors, so an edge that is meant to be whole keeps its pixel.
  return RectangleI(Int((r.min.x + sw) * W / (2 * sw) + 0.999f), Int((sh - r.max.y) * H / (2 * sh) + 0.999f),
                    Int((r.max.x + sw) * W / (2 * sw) + 0.001f), Int((sh - r.min.y) * H / (2 * sh) + 0.001f));
}

Rectangle RendererClass::pixelToScreen(const RectangleI &r) const {
  Flt sw = Display.extent.x, sh = Display.extent.y, W = PixelsW(), H = PixelsH();
  // The reverse mapping: with an extent of 1 and a width of 1920, pixel 480 gives 480 * 2 / 1920 -
  // 1 = -0.5. Because y flips, the lower screen edge comes from max.y.
  return Rectangle(r.min.x * 2 * sw / W - sw, -(r.max.y * 2 * sh / H - sh), r.max.x * 2 * sw / W - sw,
                   -(r.min.y * 2 * sh / H - sh));
}

// --- fade and timing ---

// The back buffer into fadeImage.
static void CaptureFade() {
  if (Renderer.mainImage && Renderer.fadeImage.is()) Renderer.mainImage->copyHw(Renderer.fadeImage, true);
}

void RendererClass::startFade(Flt seconds, Bool fromScreen) {
  if (!fadeImage.is()) return;
  // A time of 0 or less cancels a running or waiting fade.
  if (seconds <= 0) {
    fading = fadeCapture = false;
    fadeTime = fadeProgress = 0;
    return;
  }
  fadeTime = seconds;
  if (!fromScreen) {
    // Only a request is stored here; drawFade takes the copy and starts the fade.
    fadeCapture = true; // the next completed frame
    return;
  }
  {
    DisplayLockScope lock;
    CaptureFade();
  }
  fadeProgress = 0;
  fading = true;
  fadeCapture = false;
}

void RendererClass::update() {
  if (fading) {
    // Progress runs from 0 to 1: a frame of 0.016 s in a fade of 0.5 s adds 0.032. A fade time of
    // 0 finishes at once.
    fadeProgress += fadeTime > 0 ? Clock.delta / fadeTime : 1;
    if (fadeProgress >= 1) {
      fading = fadeCapture = false;
      fadeTime = fadeProgress = 0;
    }
  }
  if (passTiming) {
    // Counted before the averages, so the division by timingFrames has at least one frame. The
    // sums restart after more than a second.
    timingFrames++;
    if (Clock.curTime > timingLast + 1) {
      for (Int i = 0; i < RENDER_STEPS; i++) {
        stepTimeAverage[i] = stepTimeSum[i] / timingFrames;
        stepTimeSum[i] = 0;
      }
      // The presentations are averaged over their own count.
      presentTimeAverage = presentCount ? presentTimeSum / presentCount : 0;
      presentTimeSum = 0;
      presentCount = timingFrames = 0;
      timingLast = Clock.curTime;
    }
  }
}

void RendererClass::drawFade() {
  if (fading) {
    // The old frame covers everything at the start, with weight 1, and is gone at 0.
    if (ShaderParam *p = MainShader.params.param(SLOT_STEP)) p->setFlt(1 - fadeProgress);
    if (ShaderTech *blend = MainShader.params.tech(SLOT_BLEND)) {
      Byte previous = SetAlphaMode(1); // source alpha over the frame
      blend->drawQuad(&fadeImage);
      SetAlphaMode(previous);
    }
  }
  // The copy is taken after a running fade has been drawn, so a new fade begins from the picture
  // as shown, without a jump.
  if (fadeCapture) {
    DisplayLockScope lock;
    CaptureFade();
    fading = true;
    fadeCapture = false;
    fadeProgress = 0;
  }
}

// --- super-sampling ---

Int SuperSampleScale(Int v, Int code) {
  // Factors in eighths, with code 5 doubling: code 2 turns 1920 into 1920 * 10 / 8 = 2400.
  // Fractions are cut off, and codes outside 1 to 5 change nothing.
  static const Int mul[] = {8, 9, 10, 12, 14, 16};
  if (code < 1 || code > 5) return v;
  return v * mul[code] / 8;
}

void SuperSampleScale(RectangleI &r, Int code) {
  r.min.x = SuperSampleScale(r.min.x, code);
  r.min.y = SuperSampleScale(r.min.y, code);
  r.max.x = SuperSampleScale(r.max.x, code);
  r.max.y = SuperSampleScale(r.max.y, code);
}

// Rounds the minimum down and the maximum up, so the result covers the scaled rectangle. With code
// 2, a minimum of 13 gives 104 / 10 = 10 and a maximum of 13 gives 113 / 10 = 11. This holds for
// coordinates that aren't negative.
void SuperSampleUnscaleRect(RectangleI &r, Int code) {
  if (code == 5) {
    r.min.x /= 2;
    r.min.y /= 2;
    r.max.x = (r.max.x + 1) / 2;
    r.max.y = (r.max.y + 1) / 2;
    return;
  }
  static const Int k[] = {8, 9, 10, 12, 14};
  if (code < 1 || code > 4) return;
  Int d = k[code];
  r.min.x = r.min.x * 8 / d;
  r.min.y = r.min.y * 8 / d;
  r.max.x = (r.max.x * 8 + d - 1) / d;
  r.max.y = (r.max.y * 8 + d - 1) / d;
}

// Divides by 2 to the power s and rounds both corners down: with s = 2, an edge at 1923 becomes
// 480.
RectangleI RectangleShift(const RectangleI &r, Int s) { return RectangleI(r.min.x >> s, r.min.y >> s, r.max.x >> s, r.max.y >> s); }

void SetMaxMipLevel(Int level) {
  DisplayLockScope lock;
  if (!D3DDevice) return;
  // The level is the index of the largest mip level that may be used: 0 allows the full chain, and
  // 2 leaves out the two largest.
  for (Int i = 0; i < 16; i++) D3DDevice->setSamplerState(i, GPU::SAMP_MAXMIPLEVEL, UInt(level));
}

} // namespace KV
