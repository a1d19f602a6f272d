// Image object: creation, the description of what was allocated, locking, release.
#include "graphics/Image.h"
#include "graphics/Display.h"
#include "graphics/Shader.h"
#include "misc/Memory.h"
#include "misc/Str.h"
#include "misc/App.h"

#include <cstring>
#include <utility>

namespace KV {

// --- creation ---

Image::Image(Int w, Int h, Int d, Int type, Int mode, Int mips) { create(w, h, d, type, mode, mips, true); }

Bool Image::createTry(Int w, Int h, Int d, Int type, Int mode, Int mips, Bool allowSubstitute) {
  del();
  if (w < 1 || h < 1 || d < 1) return w == 0 && h == 0 && d == 0;
  if (d != 1 && mode != IMAGE_SOFT && mode != IMAGE_3D) return false;
  if (type >= IMAGE_TYPES) return false;
  if (type < 1) type = B8G8R8A8;
  if (mode == IMAGE_RT_MS && Display.settings.multiSample == 0) mode = IMAGE_RT;
  if (mode == IMAGE_DS_MS && Display.settings.multiSample == 0) mode = IMAGE_DS;
  Int substitute = allowSubstitute ? B8G8R8A8 : IMAGE_TYPE_NONE;

  mips = ImageMipCount(w, h, d, type, mips);

  Long aw = ImageMipWidthL(w, h, 0, type), ah = ImageMipHeightL(w, h, 0, type), ad = d;
  // The device may ask for power-of-two sides (three separate flags: 2D, volume, cube textures).
  if ((mode == IMAGE_2D && Display.texturePow2) || (mode == IMAGE_CUBE && Display.cubePow2)) {
    aw = PowerOf2AtLeast(UInt(aw));
    ah = PowerOf2AtLeast(UInt(ah));
  } else if (mode == IMAGE_3D && Display.volumePow2) {
    aw = PowerOf2AtLeast(UInt(aw));
    ah = PowerOf2AtLeast(UInt(ah));
    ad = PowerOf2AtLeast(UInt(ad));
  }
  // A slice must fit the Int slice pitch (32-bit products overflowed into small allocations).
  Long slice = ImagePitchL(aw, ah, 0, type) * ImageBlockRowsL(aw, ah, 0, type);
  if (aw > 0x7FFFFFFF || ah > 0x7FFFFFFF || slice > 0x7FFFFFFF) return false;
  hwW = Int(aw);
  hwH = Int(ah);
  hwD = Int(ad);
  this->mips = Byte(mips);

  if (mode == IMAGE_SOFT) {
    if (slice * hwD > 0x7FFFFFFF) {
      del();
      return false;
    }
    setFromSurface(w, h, d, type, IMAGE_SOFT);
    lockW = w;
    lockH = h;
    lockD = d;
    this->mips = 1;
    pitch = UInt(ImagePitch(hwW, hwH, 0, hwType));
    slicePitch = ImageBlockRows(hwW, hwH, 0, hwType) * Int(pitch);
    data = static_cast<Byte *>(AllocBytesZeroed(slicePitch * hwD));
    return true;
  }
  if (!createHw(type, mode, substitute)) {
    del();
    return false;
  }
  setFromSurface(w, h, mode == IMAGE_3D ? d : 1, type, mode);
  return true;
}

// Device objects of every mode but IMAGE_SOFT; none can be made yet, so such images fail.
Bool Image::createHw(Int type, Int mode, Int substitute) { return false; }

Str ImageCreateMessage(Int w, Int h, Int d, Int type, Int mode, Int language) {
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

void Image::setFromSurface(Int w, Int h, Int d, Int type, Int mode) {
  if (mips == 0) mips = 1;
  if (hwType < 1 && type > 0) hwType = ImageType(type);
  this->w = w > 0 ? w : hwW;
  this->h = h > 0 ? h : hwH;
  this->d = d > 0 ? d : hwD;
  this->type = ImageType(type > 0 ? type : hwType);
  this->mode = ImageMode(mode);
  bytePP = ImageTypeOf(hwType).bytePP;
}

Image &Image::setLogicalSize(Int w, Int h, Int d) {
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
  if (data || mip >= mips) return false;
  switch (mode) {
    case IMAGE_2D:
      if (!texture) return false;
      break;
    case IMAGE_3D:
      if (!volume) return false;
      break;
    case IMAGE_CUBE:
      if (!cube || face > 5) return false;
      break;
    case IMAGE_SURF_SCRATCH:
    case IMAGE_SURF_SYSMEM:
    case IMAGE_SURF:
      if (!surface) return false;
      break;
    default: return false;
  }
  return false; // no device objects exist yet
}

Image &Image::unlock() {
  if (!data || mode == IMAGE_SOFT) return *this;
  data = nullptr;
  pitch = 0;
  slicePitch = 0;
  lockMode = lockFace = lockMip = 0;
  lockW = lockH = lockD = 0;
  return *this;
}

// --- release ---

Image &Image::del() {
  unlock();
  if (D3DDevice && type != IMAGE_TYPE_NONE && mode != IMAGE_SOFT) {
    ShaderImages.lock();
    for (Int i = 0; i < ShaderImages.elements.count(); i++) {
      ShaderImage &slot = ShaderImages.data(i);
      if (slot.image == this) slot.image = nullptr;
    }
    ShaderImages.unlock();
  }
  if (mode == IMAGE_SOFT) FreeBytes(data);
  std::memset(static_cast<void *>(this), 0, sizeof(Image));
  return *this;
}

} // namespace KV
