// Image object: device formats, creation, the description of what was allocated, locking,
// release, colour fill, sharing and the GPU copy.
// Sections: device formats, creation, locking, release, fill and copy.
#include "graphics/Image.h"
#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "graphics/Shader.h"
#include "math/Rectangle.h"
#include "misc/App.h"
#include "misc/Memory.h"
#include "misc/Str.h"

#include <cstring>
#include <utility>

namespace KV {

// --- device formats ---

namespace {
// Builds, locks, copies and frees images, held either in plain memory or as device objects.
// createTry settles the sizes and mode, createHw makes the device object, and setFromSurface then
// reads back what the device really gave, so the hw fields describe the allocation and w, h, d,
// type the request. lock fills data and the pitches for one level, and unlock clears them again.
// del undoes everything and leaves a zeroed record, which is why the functions that fill an image
// call it first.
struct FormatPair {
  UInt d3d;
  GPU::Format format;
};
// RAWZ has no device form: it is refused, and the substitute decides.
const FormatPair FormatPairs[] = {
    {21, GPU::FORMAT_A8R8G8B8},  {D3DFMT_X8R8G8B8, GPU::FORMAT_X8R8G8B8}, {32, GPU::FORMAT_A8B8G8R8},
    {60, GPU::FORMAT_V8U8},      {28, GPU::FORMAT_A8},                    {50, GPU::FORMAT_L8},
    {51, GPU::FORMAT_A8L8},      {81, GPU::FORMAT_L16},                   {111, GPU::FORMAT_R16F},
    {114, GPU::FORMAT_R32F},     {112, GPU::FORMAT_G16R16F},              {115, GPU::FORMAT_G32R32F},
    {113, GPU::FORMAT_A16B16G16R16F}, {116, GPU::FORMAT_A32B32G32R32F},   {31, GPU::FORMAT_A2B10G10R10},
    {FourCC('D', 'X', 'T', '1'), GPU::FORMAT_DXT1}, {FourCC('D', 'X', 'T', '3'), GPU::FORMAT_DXT3},
    {FourCC('D', 'X', 'T', '5'), GPU::FORMAT_DXT5}, {77, GPU::FORMAT_D24X8}, {75, GPU::FORMAT_D24S8},
    {71, GPU::FORMAT_D32},       {FourCC('I', 'N', 'T', 'Z'), GPU::FORMAT_INTZ}, {FourCC('D', 'F', '2', '4'), GPU::FORMAT_DF24},
    {FourCC('N', 'U', 'L', 'L'), GPU::FORMAT_NULL},
};
// The table read backwards, for setFromSurface: the device reports its own format, while
// ImageTypeFromD3D wants the Direct3D number. A format outside the table gives 0.
UInt D3DOfFormat(GPU::Format f) {
  for (const FormatPair &p : FormatPairs)
    if (p.format == f) return p.d3d;
  return 0;
}
} // namespace

// Goes from type to Direct3D number to device format. FORMAT_NONE comes back both for a type
// without a number and for a number that the table lacks.
GPU::Format ImageTypeFormat(Int type) {
  UInt d3d = ImageTypeToD3D(type);
  if (!d3d) return GPU::FORMAT_NONE;
  for (const FormatPair &p : FormatPairs)
    if (p.d3d == d3d) return p.format;
  return GPU::FORMAT_NONE;
}

// --- creation ---

Image::Image(Int w, Int h, Int d, Int type, Int mode, Int mips) { create(w, h, d, type, mode, mips, true); }

Bool Image::createTry(Int w, Int h, Int d, Int type, Int mode, Int mips, Bool allowSubstitute) {
  del();
  // Three zeros ask for an empty image, which del has just made, so that succeeds. A partly empty
  // size such as 0 x 0 x 1 is refused.
  if (w < 1 || h < 1 || d < 1) return w == 0 && h == 0 && d == 0;
  if (d != 1 && mode != IMAGE_SOFT && mode != IMAGE_3D) return false;
  // A cube's faces are hwW x hwW: other sides would lock more rows than a face holds.
  if ((mode == IMAGE_CUBE || mode == IMAGE_RT_CUBE) && w != h) return false;
  if (type >= IMAGE_TYPES) return false;
  if (type < 1) type = B8G8R8A8;
  // With multisampling off the plain modes take over, because createHw passes the setting less one
  // as the quality: a setting of 4 gives quality 3, and 0 would give -1.
  if (mode == IMAGE_RT_MS && Display.settings.multiSample == 0) mode = IMAGE_RT;
  if (mode == IMAGE_DS_MS && Display.settings.multiSample == 0) mode = IMAGE_DS;
  Int substitute = allowSubstitute ? B8G8R8A8 : IMAGE_TYPE_NONE;

  mips = ImageMipCount(w, h, d, type, mips);

  Long aw = ImageMipWidthL(w, h, 0, type), ah = ImageMipHeightL(w, h, 0, type), ad = d;
  // The device may ask for power-of-two sides (three separate flags: 2D, volume, cube textures).
  if ((mode == IMAGE_2D && Display.texturePow2) || (mode == IMAGE_CUBE && Display.cubePow2)) {
    // Only the allocation grows: a 300 x 200 image gets 512 x 256 here, while w and h stay 300 and
    // 200 for setFromSurface.
    aw = PowerOf2AtLeast(UInt(aw));
    ah = PowerOf2AtLeast(UInt(ah));
  } else if (mode == IMAGE_3D && Display.volumePow2) {
    aw = PowerOf2AtLeast(UInt(aw));
    ah = PowerOf2AtLeast(UInt(ah));
    ad = PowerOf2AtLeast(UInt(ad));
  }
  // A slice must fit the Int slice pitch (32-bit products overflowed into small allocations).
  Long slice = ImagePitchL(aw, ah, 0, type) * ImageBlockRowsL(aw, ah, 0, type);
  // Must come before the casts to Int below. At four bytes a pixel, 32768 x 16384 makes 2^31
  // bytes, one more than the limit, and is refused.
  if (aw > 0x7FFFFFFF || ah > 0x7FFFFFFF || slice > 0x7FFFFFFF) return false;
  hwW = Int(aw);
  hwH = Int(ah);
  hwD = Int(ad);
  this->mips = Byte(mips);

  if (mode == IMAGE_SOFT) {
    // The slice test above does not cover depth, and the allocation size below is an Int product
    // of slice pitch and depth. del also drops the hw sizes already stored, so a failure leaves an
    // empty image.
    if (slice * hwD > 0x7FFFFFFF) {
      del();
      return false;
    }
    // Must run before the pitches are worked out: there is no device object to describe, so this
    // call sets hwType from the type asked for, and the pitches depend on hwType.
    setFromSurface(w, h, d, type, IMAGE_SOFT);
    // A software image counts as locked for its whole life, so the lock sizes are set here once
    // and data stays valid until del.
    lockW = w;
    lockH = h;
    lockD = d;
    this->mips = 1;
    pitch = UInt(ImagePitch(hwW, hwH, 0, hwType));
    slicePitch = ImageBlockRows(hwW, hwH, 0, hwType) * Int(pitch);
    data = static_cast<Byte *>(AllocBytesZeroed(slicePitch * hwD));
    return true;
  }
  // Held from creation to the first clear. clear takes the same lock again inside it, so the
  // scopes nest.
  DisplayLockScope lock;
  if (!createHw(type, mode, substitute)) {
    del();
    return false;
  }
  setFromSurface(w, h, mode == IMAGE_3D ? d : 1, type, mode);
  // Tests the member, not the parameter, since setFromSurface may have turned IMAGE_RT_MS into
  // IMAGE_RT. New targets start as zeros.
  if (this->mode == IMAGE_RT || this->mode == IMAGE_RT_MS) clear(Vec4(0, 0, 0, 0));
  return true;
}

// The device objects of a mode; rows that allow it retry once with the substitute's format.
Bool Image::createHw(Int type, Int mode, Int substitute) {
  GPU::Device *dev = D3DDevice;
  if (!dev) return false;
  // Without a substitute, sub is FORMAT_NONE and retry makes just one attempt. The format that
  // worked is not noted here; setFromSurface learns it from the device.
  GPU::Format f = ImageTypeFormat(type), sub = substitute ? ImageTypeFormat(substitute) : GPU::FORMAT_NONE;
  Int quality = Display.settings.multiSample - 1;
  auto retry = [&](auto make) {
    Bool ok = make(f);
    if (!ok && sub != GPU::FORMAT_NONE) ok = make(sub);
    return ok;
  };
  switch (mode) {
    case IMAGE_2D:
      return retry([&](GPU::Format g) { return (texture = dev->createTextureOf(GPU::TEX_2D, hwW, hwH, 1, mips, 0, g)) != nullptr; });
    case IMAGE_3D:
      return retry([&](GPU::Format g) { return (volume = dev->createTextureOf(GPU::TEX_VOLUME, hwW, hwH, hwD, mips, 0, g)) != nullptr; });
    case IMAGE_CUBE:
      return retry([&](GPU::Format g) { return (cube = dev->createTextureOf(GPU::TEX_CUBE, hwW, hwW, 1, mips, 0, g)) != nullptr; });
    // Render targets and depth buffers get no second attempt, so a refused format is reported as a
    // failure and not replaced by B8G8R8A8. The textures among them have one level, whatever mips
    // says.
    case IMAGE_RT: return (texture = dev->createTextureOf(GPU::TEX_2D, hwW, hwH, 1, 1, GPU::USE_RENDERTARGET, f)) != nullptr;
    case IMAGE_SURF_SCRATCH:
    case IMAGE_SURF_SYSMEM:
      return retry([&](GPU::Format g) { return (surface = dev->createPlainSurface(hwW, hwH, g, true)) != nullptr; });
    case IMAGE_SURF: return retry([&](GPU::Format g) { return (surface = dev->createPlainSurface(hwW, hwH, g, false)) != nullptr; });
    case IMAGE_RT_MS: return (surface = dev->createRenderTarget(hwW, hwH, f, quality)) != nullptr;
    case IMAGE_RT_CUBE: return (cube = dev->createTextureOf(GPU::TEX_CUBE, hwW, hwW, 1, 1, GPU::USE_RENDERTARGET, f)) != nullptr;
    case IMAGE_DS: return (surface = dev->createDepthStencil(hwW, hwH, f, -1)) != nullptr;
    case IMAGE_DS_MS: return (surface = dev->createDepthStencil(hwW, hwH, f, quality)) != nullptr;
    case IMAGE_DS_TEX:
    case IMAGE_SHADOW_MAP:
      return (texture = dev->createTextureOf(GPU::TEX_2D, hwW, hwH, 1, 1, GPU::USE_DEPTHSTENCIL, f)) != nullptr;
  }
  return false;
}

Str ImageCreateMessage(Int w, Int h, Int d, Int type, Int mode, Int language) {
  // The cast turns a negative type into a huge number, so one comparison rejects both ends of the
  // range: -1 becomes 0xFFFFFFFF and is named "?".
  Str name = UInt(type) < UInt(IMAGE_TYPES) ? Str(ImageTypeInfo[type].name) : Str(u"?");
  Bool polish = language == LANG_POLISH;
  Str m = polish ? Str(u"Nie można utworzyć tekstury ") : Str(u"Can't create texture ");
  m += w;
  m += u"x";
  m += h;
  m += u"x";
  m += d;
  m += polish ? u", typ " : u", type ";
  m += name;
  m += polish ? u", tryb " : u", mode ";
  m += mode;
  m += u".";
  return m;
}

Image &Image::create(Int w, Int h, Int d, Int type, Int mode, Int mips, Bool allowSubstitute) {
  if (!createTry(w, h, d, type, mode, mips, allowSubstitute)) ExitWithError(ImageCreateMessage(w, h, d, type, mode, App.language).text());
  return *this;
}

Bool Image::createCubeTry(Int size, Int type, Int mips, Bool allowSubstitute) {
  return createTry(size, size, 1, type, IMAGE_CUBE, mips, allowSubstitute);
}

// Fills the record from the device objects. A size or type of 0 means "take what the device
// reports", which fromBackBuffer relies on; positive values are kept as the size and type asked
// for.
void Image::setFromSurface(Int w, Int h, Int d, Int type, Int mode) {
  GPU::Device *dev = D3DDevice;
  if (dev) {
    // A 2D texture also keeps its level 0 as a surface, which clear and the direct copy in copyHw
    // work on. del releases it apart from the texture.
    if (texture && !surface) surface = dev->textureSurface(texture, 0, 0);
    GPU::ResourceDesc desc;
    Bool described = (surface && dev->describe(surface, desc)) || (texture && dev->describe(texture, desc)) ||
                     (cube && dev->describe(cube, desc)) || (volume && dev->describe(volume, desc));
    if (described) {
      hwW = desc.width;
      hwH = desc.height;
      hwD = volume && !surface && !texture && !cube ? desc.depth : 1;
      hwType = ImageTypeFromD3D(D3DOfFormat(desc.format));
      // When the device reports no samples the mode drops to the plain one, so isMultiSampled
      // tells the truth and copyHw picks the right path.
      if (!desc.samples || volume) {
        if (mode == IMAGE_RT_MS) mode = IMAGE_RT;
        if (mode == IMAGE_DS_MS) mode = IMAGE_DS;
      }
    }
    baseTexture = texture ? texture : cube ? cube : volume;
    GPU::ResourceDesc base;
    // The level count comes from the device too, and replaces the one createTry asked for.
    if (baseTexture && dev->describe(baseTexture, base))
      mips = Byte(base.levels);
    else if (surface)
      mips = 1; // a plain surface is one level

  }
  if (mips == 0) mips = 1;
  // Covers software images and device formats that have no image type: the type asked for then
  // stands in as the allocated one.
  if (hwType < 1 && type > 0) hwType = ImageType(type);
  this->w = w > 0 ? w : hwW;
  this->h = h > 0 ? h : hwH;
  this->d = d > 0 ? d : hwD;
  this->type = ImageType(type > 0 ? type : hwType);
  this->mode = ImageMode(mode);
  bytePP = ImageTypeOf(hwType).bytePP;
}

Image &Image::setLogicalSize(Int w, Int h, Int d) {
  // Changes only the recorded size, never the memory. With 512 allocated, a width of 600 becomes
  // 512 and a width of 0 becomes 1.
  if (!type || mips != 1) return *this;
  this->w = w < 1 ? 1 : (w > hwW ? hwW : w);
  this->h = h < 1 ? 1 : (h > hwH ? hwH : h);
  this->d = d < 1 ? 1 : (d > hwD ? hwD : d);
  if (mode == IMAGE_SOFT) {
    lockW = this->w;
    lockH = this->h;
    lockD = this->d;
  }
  return *this;
}

void Image::swap(Image &a, Image &b) {
  // Raw bytes instead of a third Image, so no destructor runs and no reference count changes: each
  // pointer simply gets a new owner. Pointers to a or b held elsewhere see the other picture
  // afterwards.
  Byte t[sizeof(Image)];
  std::memcpy(t, static_cast<void *>(&a), sizeof(Image));
  std::memcpy(static_cast<void *>(&a), static_cast<void *>(&b), sizeof(Image));
  std::memcpy(static_cast<void *>(&b), t, sizeof(Image));
}

// --- locking ---

Bool Image::lock(Int lockMode, Int mip, Int face) {
  // Negative levels and faces passed the signed range tests and reached the device.
  if (mip < 0 || face < 0) return false;
  if (mode == IMAGE_SOFT) return true;
  // Non-null data means a lock is already held. The second request fails and leaves the first lock
  // as it was.
  if (data || mip >= mips) return false;
  GPU::Texture *t = nullptr;
  switch (mode) {
    case IMAGE_2D: t = texture; break;
    case IMAGE_3D: t = volume; break;
    case IMAGE_CUBE:
      if (face > 5) return false;
      t = cube;
      break;
    // For plain surfaces t stays null, which sends the call to lockSurface below.
    case IMAGE_SURF_SCRATCH:
    case IMAGE_SURF_SYSMEM:
    case IMAGE_SURF:
      if (!surface) return false;
      break;
    // Render targets and depth buffers cannot be locked.
    default: return false;
  }
  if (!t && !surface) return false;
  if (mode != IMAGE_CUBE) face = 0;
  GPU::LockedBox box;
  Bool readOnly = lockMode == IMAGE_LOCK_READ, ok;
  {
    DisplayLockScope lock;
    if (!D3DDevice) return false;
    ok = t ? D3DDevice->lockTexture(t, face, mip, readOnly, box) : D3DDevice->lockSurface(surface, readOnly, box);
  }
  if (!ok || !box.bits) return false;
  Bool plain = !t;
  // Level sizes halve from the size asked for and stop at 1: a width of 300 gives 75 at level 2. A
  // plain surface has no levels and uses w and h as they are.
  lockW = plain ? w : Max(1, w >> mip);
  lockH = plain ? h : Max(1, h >> mip);
  lockD = mode == IMAGE_3D ? Max(1, d >> mip) : 1;
  this->lockMode = Byte(lockMode);
  lockMip = Byte(mip);
  lockFace = Byte(face);
  pitch = UInt(box.pitch);
  // Only a volume has a slice pitch from the device. Elsewhere it is the rows of blocks times the
  // row pitch, counted on the allocated size: a DXT level 64 pixels high has 16 such rows.
  slicePitch = mode == IMAGE_3D ? box.slicePitch : ImageBlockRows(hwW, hwH, mip, hwType) * box.pitch;
  data = box.bits;
  return true;
}

Image &Image::unlock() {
  // Software images keep their data, since it is their only memory; del relies on finding it there
  // after this call.
  if (!data || mode == IMAGE_SOFT) return *this;
  {
    DisplayLockScope lock;
    if (D3DDevice) {
      // The mode is tested before surface because a 2D texture has a surface as well, yet was
      // locked through the texture. lockMip and lockFace must still hold the locked level here, so
      // they are reset afterwards.
      if (mode == IMAGE_2D && texture) D3DDevice->unlockTexture(texture, 0, lockMip);
      else if (mode == IMAGE_3D && volume) D3DDevice->unlockTexture(volume, 0, lockMip);
      else if (mode == IMAGE_CUBE && cube) D3DDevice->unlockTexture(cube, lockFace, lockMip);
      else if (surface) D3DDevice->unlockSurface(surface);
    }
  }
  data = nullptr;
  pitch = 0;
  slicePitch = 0;
  lockMode = lockFace = lockMip = 0;
  lockW = lockH = lockD = 0;
  return *this;
}

// --- release ---

Image &Image::del() {
  // Comes first, while the device objects that the lock belongs to still exist.
  unlock();
  if (D3DDevice && type != IMAGE_TYPE_NONE && mode != IMAGE_SOFT) {
    // The map's lock comes before DisplayLock: a caller that holds the display steps out.
    DisplayLockStepOut out;
    ShaderImages.lock();
    for (Int i = 0; i < ShaderImages.elements.count(); i++) {
      ShaderImage &slot = ShaderImages.data(i);
      // Shader slots hold bare pointers to images, so each slot showing this one is emptied before
      // the record goes.
      if (slot.image == this) slot.image = nullptr;
    }
    ShaderImages.unlock();
  }
  if (surface || texture || cube || volume) {
    DisplayLockScope lock;
    if (GPU::Device *dev = D3DDevice) {
      // baseTexture is left out: it repeats one of the other three pointers and has no reference
      // of its own.
      dev->releaseSurface(surface);
      dev->releaseTexture(texture);
      dev->releaseTexture(cube);
      dev->releaseTexture(volume);
    }
  }
  if (mode == IMAGE_SOFT) FreeBytes(data);
  // The zeroed record has no type and no pointers, so the destructor can run del again after an
  // explicit call without freeing twice.
  std::memset(static_cast<void *>(this), 0, sizeof(Image));
  return *this;
}

Bool Image::share(const Image &src) {
  // Without this test del would destroy the very objects that are to be shared.
  if (&src == this) return true;
  del();
  {
    DisplayLockScope lock;
    if (GPU::Device *dev = D3DDevice) {
      // The references are taken before the pointers are copied, so each image can later release
      // its own in del, in either order.
      if (src.surface) dev->addRef(src.surface);
      if (src.texture) dev->addRef(src.texture);
      if (src.volume) dev->addRef(src.volume);
      if (src.cube) dev->addRef(src.cube);
    } else if (src.surface || src.texture || src.volume || src.cube) {
      return false; // objects without a device can't get references
    }
  }
  surface = src.surface;
  texture = src.texture;
  volume = src.volume;
  cube = src.cube;
  baseTexture = src.baseTexture;
  mips = src.mips;
  superSample = src.superSample;
  bytePP = src.bytePP;
  w = src.w, h = src.h, d = src.d;
  hwW = src.hwW, hwH = src.hwH, hwD = src.hwD;
  pitch = src.pitch;
  slicePitch = src.slicePitch;
  type = src.type;
  hwType = src.hwType;
  mode = src.mode;
  return true;
}

Bool Image::fromBackBuffer() {
  del();
  DisplayLockScope lock;
  if (!D3DDevice || !(surface = D3DDevice->renderTarget(0))) return false;
  // The zeros take size and type from the device. The mode stays IMAGE_SURF even for a
  // multisampled buffer, so isMultiSampled is false for it.
  setFromSurface(0, 0, 0, 0, IMAGE_SURF);
  return true;
}

// --- fill and copy ---

void Image::clear(const Vec4 &colour) {
  // Images without a surface, such as volumes, cubes and software images, are left unchanged.
  if (!surface) return;
  DisplayLockScope lock;
  if (!D3DDevice) return;
  // High-precision targets (view depth, HDR colour) keep values outside 0..1.
  if (ImageTypeOf(hwType).highPrecision) {
    const Flt c[4] = {colour.x, colour.y, colour.z, colour.w};
    D3DDevice->colorFillFloat(surface, c);
    return;
  }
  Color c = Color::fromVec4(colour);
  // Packed with alpha in the top byte: opaque red becomes 0xFFFF0000.
  D3DDevice->colorFill(surface, UInt(c.a) << 24 | UInt(c.r) << 16 | UInt(c.g) << 8 | c.b);
}

// A rectangle limited to 0..w, 0..h of its image; false when nothing is left.
static Bool ClipRect(const RectangleI &r, const Image &img, GPU::Rect &out) {
  // In an image 40 wide, a rectangle from -10 to 50 becomes 0 to 40. One wholly outside ends up
  // with left at or past right and gives false.
  out.left = Max(r.min.x, 0);
  out.top = Max(r.min.y, 0);
  out.right = Min(r.max.x, img.w);
  out.bottom = Min(r.max.y, img.h);
  return out.left < out.right && out.top < out.bottom;
}

void Image::copyHw(Image &dest, Bool restoreTargets, const RectangleI *srcRect, const RectangleI *destRect, Bool scaleRects) {
  if (&dest == this) return;
  RectangleI sr, dr;
  if (srcRect) {
    // Scaled in a local copy, so the caller's rectangle is not changed.
    sr = *srcRect;
    if (scaleRects) SuperSampleScale(sr, superSample);
    srcRect = &sr;
  }
  if (destRect) {
    dr = *destRect;
    if (scaleRects) SuperSampleScale(dr, dest.superSample);
    destRect = &dr;
  }
  DisplayLockScope lock;
  if (!D3DDevice) return;
  // A multisampled image is made as a bare surface with no texture to sample, so it cannot go
  // through the drawing path below.
  if (this == Renderer.mainImage || isMultiSampled()) {
    if (!surface || !dest.surface) return;
    GPU::Rect a, b;
    if (srcRect && !ClipRect(*srcRect, *this, a)) return;
    if (destRect && !ClipRect(*destRect, dest, b)) return;
    D3DDevice->stretchRect(surface, srcRect ? &a : nullptr, dest.surface, destRect ? &b : nullptr, true);
    return;
  }
  Image *saved[5] = {};
  Bool savedFlag = false;
  if (restoreTargets) {
    for (Int i = 0; i < 4; i++) saved[i] = Renderer.targets[i];
    saved[4] = Renderer.depthTarget;
    savedFlag = Renderer.targetFlag;
  }
  // dest becomes the only target, with no depth buffer. Without restoreTargets it is still bound
  // when the function returns.
  Renderer.setTargets(&dest, nullptr, nullptr, nullptr, nullptr, false);
  Byte previous = SetAlphaMode(0);
  DrawBatch.image(this);
  DrawBatch.shader(Renderer.copyTechnique());
  DrawBatch.begin(VTX_2D_TEX, BATCH_STRIP);
  // If no vertices are given nothing is filled in, but the batch is still ended and the alpha mode
  // and targets are still restored.
  if (Vtx2DTex *v = static_cast<Vtx2DTex *>(DrawBatch.addVertices(4))) {
    Flt x0 = -1, y0 = 1, x1 = 1, y1 = -1, u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (destRect && dest.hwW > 0 && dest.hwH > 0) {
      // Pixels become clip coordinates from -1 to 1: in a target 256 wide, 64 to 192 gives -0.5 to
      // 0.5. The y axis is turned over, so row 0 lies at +1.
      x0 = Flt(destRect->min.x) / dest.hwW * 2 - 1, x1 = Flt(destRect->max.x) / dest.hwW * 2 - 1;
      y0 = 1 - Flt(destRect->min.y) / dest.hwH * 2, y1 = 1 - Flt(destRect->max.y) / dest.hwH * 2;
    }
    if (srcRect && hwW > 0 && hwH > 0) {
      // Divides by the allocated size, since texture coordinates span the padding too: the right
      // edge of a 300 wide image in a 512 wide texture is at about 0.586.
      u0 = Flt(srcRect->min.x) / hwW, u1 = Flt(srcRect->max.x) / hwW;
      v0 = Flt(srcRect->min.y) / hwH, v1 = Flt(srcRect->max.y) / hwH;
    }
    // No half-pixel offset: GL samples texel centres at these coordinates already.
    v[0] = {Vec2(x0, y0), Vec2(u0, v0)};
    // The strip goes top left, top right, bottom left, bottom right, so two triangles cover the
    // rectangle.
    v[1] = {Vec2(x1, y0), Vec2(u1, v0)};
    v[2] = {Vec2(x0, y1), Vec2(u0, v1)};
    v[3] = {Vec2(x1, y1), Vec2(u1, v1)};
  }
  DrawBatch.end();
  // Put back only after the batch has ended, so the copy runs wholly in alpha mode 0.
  SetAlphaMode(previous);
  if (restoreTargets) Renderer.setTargets(saved[0], saved[1], saved[2], saved[3], saved[4], savedFlag);
}

} // namespace KV
