// The engine's picture object: a texture (2D, volume, cube), a render target, a depth buffer, a
// plain surface, or a software image that lives only in memory. Pixels are reached only through a
// lock; the pixel access and the samplers work on the locked level.
// Sections: lock modes, the image, pixel access, sampling, colour packing.
//
// Threads: an image record has no lock; one image is created, locked and deleted by one thread at
// a time. Device calls happen under DisplayLock; del takes ShaderImages' lock before DisplayLock.
#pragma once
#include "graphics/ImageType.h"
#include "math/Color.h"
#include "math/Vec.h"
#include "misc/Types.h"
#include "port/gpu/Device.h"

namespace KV {

struct RectangleI;

// --- lock modes ---

// The buffers' LOCK_READ_WRITE is 0, so the image modes carry names of their own. Only a read lock
// changes what is asked of the device.
enum ImageLock : Int { IMAGE_LOCK_READ = 1, IMAGE_LOCK_WRITE = 2, IMAGE_LOCK_READ_WRITE = 3 };

// --- the image ---

// A zero-filled record is a valid empty image.
struct Image {
  Byte mips = 0;                               // levels (1 for surfaces and software images)
  Byte lockMip = 0, lockFace = 0, lockMode = 0; // of the current lock, 0 when unlocked
  Byte superSample = 0;                        // super-sampling code of a render target (0..5)
  Byte bytePP = 0;                             // of hwType
  Int w = 0, h = 0, d = 0;                     // size asked for
  Int lockW = 0, lockH = 0, lockD = 0;         // size of the locked level, 0 when unlocked
  Int hwW = 0, hwH = 0, hwD = 0;               // size allocated
  UInt pitch = 0;                              // bytes per row (block row) of the locked level
  Int slicePitch = 0;                          // bytes per depth slice of the locked level
  Byte *data = nullptr;                        // the locked level; a software image's whole block
  GPU::Surface *surface = nullptr;             // a surface image's, or level 0 of a 2D texture
  GPU::Texture *baseTexture = nullptr;         // whichever texture exists (no reference of its own)
  GPU::Texture *texture = nullptr;             // 2D
  GPU::Texture *volume = nullptr;
  GPU::Texture *cube = nullptr;
  ImageType type = IMAGE_TYPE_NONE;   // asked for
  ImageType hwType = IMAGE_TYPE_NONE; // allocated (differs after a substitution)
  ImageMode mode = IMAGE_2D;

  Image() = default;
  // create, ending the program on failure; the substitute type is allowed.
  Image(Int w, Int h, Int d, Int type, Int mode, Int mips);
  ~Image() { del(); }
  Image(const Image &) = delete;
  Image &operator=(const Image &) = delete;

  // False leaves an empty image; w = h = d = 0 is an empty image and true.
  Bool createTry(Int w, Int h, Int d, Int type, Int mode, Int mips, Bool allowSubstitute);
  // createTry, ending the program with a message on failure.
  Image &create(Int w, Int h, Int d, Int type, Int mode, Int mips, Bool allowSubstitute = true);
  Bool createCubeTry(Int size, Int type, Int mips, Bool allowSubstitute);
  Image &del();

  // A software image is always locked at level 0; textures and plain surfaces lock one level.
  Bool lock(Int lockMode = IMAGE_LOCK_READ_WRITE, Int mip = 0, Int face = 0);
  Image &unlock();

  // Colour fill of the surface (GL surfaces only, as Direct3D's ColorFill on the default pool).
  void clear(const Vec4 &colour);
  // GPU copy into dest: drawn with the renderer's copy technique, or copied between surfaces when
  // this is the renderer's back-buffer image or multisampled. Null rectangles are the whole
  // images; scaleRects scales each by its image's super-sampling code.
  void copyHw(Image &dest, Bool restoreTargets, const RectangleI *srcRect = nullptr, const RectangleI *destRect = nullptr,
              Bool scaleRects = false);
  // The device's render target 0 as an IMAGE_SURF image.
  Bool fromBackBuffer();
  // This image refers to src's device objects (one more reference each); lock state isn't shared.
  Bool share(const Image &src);

  Bool is() const { return type != IMAGE_TYPE_NONE; }
  Bool isMultiSampled() const { return mode == IMAGE_RT_MS || mode == IMAGE_DS_MS; }
  Bool compressed() const { return ImageTypeOf(hwType).compressed != 0; }
  // Only for an image with a type and one level: the visible size, each side 1..allocated size.
  Image &setLogicalSize(Int w, Int h, Int d);
  static void swap(Image &a, Image &b);

  // --- pixel access (the locked level; invalid positions read 0 and ignore writes) ---
  void pixel(Int x, Int y, UInt raw);
  void pixel3D(Int x, Int y, Int z, UInt raw);
  UInt getPixel(Int x, Int y) const;
  UInt getPixel3D(Int x, Int y, Int z) const;
  void pixelF(Int x, Int y, Flt value);
  void pixel3DF(Int x, Int y, Int z, Flt value);
  Flt getPixelF(Int x, Int y) const;
  Flt getPixel3DF(Int x, Int y, Int z) const;
  void color(Int x, Int y, const Color &c);
  void color3D(Int x, Int y, Int z, const Color &c);
  Color getColor(Int x, Int y) const;
  Color getColor3D(Int x, Int y, Int z) const;
  void colorF(Int x, Int y, const Vec4 &c);
  void color3DF(Int x, Int y, Int z, const Vec4 &c);
  Vec4 getColorF(Int x, Int y) const;
  Vec4 getColor3DF(Int x, Int y, Int z) const;
  // One texel of a DXT1, DXT3 or DXT5 level; (0, 0, 0, 0) for anything else.
  Color dxtTexel(Int x, Int y) const;
  Color dxtTexel3D(Int x, Int y, Int z) const;

  // --- sampling (pixel units, pixel i at i; clamp or wrap at the edges) ---
  Flt pixelFLinear(Flt x, Flt y, Bool clamp) const;
  Flt pixel3DFLinear(Flt x, Flt y, Flt z, Bool clamp) const;
  Flt pixelFCubic(Flt x, Flt y, Bool clamp) const;
  Flt pixel3DFCubic(Flt x, Flt y, Flt z, Bool clamp) const;
  Vec4 colorFLinear(Flt x, Flt y, Bool clamp) const;
  Vec4 color3DFLinear(Flt x, Flt y, Flt z, Bool clamp) const;
  Vec4 colorFCubic(Flt x, Flt y, Bool clamp) const;
  Vec4 color3DFCubic(Flt x, Flt y, Flt z, Bool clamp) const;

 private:
  // The locked pixel at a valid position, else null.
  Byte *at(Int x, Int y, Int z) const;
  void setFromSurface(Int w, Int h, Int d, Int type, Int mode);
  Bool createHw(Int type, Int mode, Int substitute);
};

// The device format of a type; FORMAT_NONE for types the device can't hold (RAWZ and those
// without a Direct3D format).
GPU::Format ImageTypeFormat(Int type);

// The text Image::create ends the program with (Polish for LANG_POLISH, else English); a type
// outside the table is named "?".
class Str;
Str ImageCreateMessage(Int w, Int h, Int d, Int type, Int mode, Int language);

// --- colour packing ---

Color UnpackColor(UInt raw, Int type);
UInt PackColor(Int type, const Color &c);

} // namespace KV
