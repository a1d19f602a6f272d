// The engine's picture object: a texture (2D, volume, cube), a render target, a depth buffer, a
// plain surface, or a software image that lives only in memory. Pixels are reached only through a
// lock; the pixel access and the samplers work on the locked level.
// Sections: lock modes, the image, conversion and processing, files, pixel access, sampling,
// colour packing, the image store.
//
// Threads: an image record has no lock; one image is created, locked and deleted by one thread at
// a time. Device calls happen under DisplayLock; del takes ShaderImages' lock before DisplayLock.
#pragma once
#include "graphics/ImageType.h"
#include "math/Color.h"
#include "math/Vec.h"
#include "misc/ResourceStore.h"
#include "misc/Types.h"
#include "port/gpu/Device.h"

namespace KV {

struct Rectangle;
struct RectangleI;
class File;
namespace MouseInput {
struct Cursor;
}

// The six files of a cube: faces +X, -X, +Y, -Y, +Z, -Z.
struct CubeFiles {
  Str names[6];
  Int type = 0, mips = 1;
  Bool pow2 = false;
};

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

  // --- conversion and processing (ImageConvert.cpp) ---
  // Filters: 0 nearest, 2 cubic, anything else linear. Sizes and types <= 0 and modes < 0 keep the
  // source's; mips < 0 keeps the source's chain. dest may be this image; on failure dest is kept.
  Bool copyTry(Image &dest, Int w = -1, Int h = -1, Int d = -1, Int type = -1, Int mode = -1, Int mips = -1,
               Int filter = 1, Bool allowSubstitute = true) const;
  // copyTry, ending the program on failure.
  Image &copy(Image &dest, Int w = -1, Int h = -1, Int d = -1, Int type = -1, Int mode = -1, Int mips = -1,
              Int filter = 1, Bool allowSubstitute = true) const;
  // Level 0 of src into level 0 of dest, pixel by pixel (rows as bytes for equal types and sizes).
  static Bool copySoft(const Image &src, Image &dest, Int filter);
  // Levels 1.. from level 0, each from the one above it.
  Image &updateMipMaps(Bool alphaWeight = false, Bool keepCoverage = false);
  // Halves every side above 1 (a side of 1 is kept and its pixels repeated).
  Image &downSample(Byte alphaWeight = 0, Bool keepCoverage = false);
  Bool extractMipMap(Image &dest, Int type, Int mode, Int mip, Int face = 0) const;
  Bool injectMipMap(const Image &src, Int mip, Int face = 0);
  // A strip of six faces (slots -X, +Z, +X, -Z, -Y, +Y), or one picture on every face.
  Bool toCube(const Image &src, Int type = -1);
  Bool fromCube(const Image &cube, Int type = -1, Int mode = IMAGE_SOFT);
  Image &crop(Image &dest, Int x, Int y, Int z, Int w, Int h, Int d) const;
  Image &resize(Int w, Int h, Int filter = 1, Bool alignCorners = false);
  Image &zero();
  Image &blur(Byte range, Bool clampEdges);
  Image &blurX(Byte range, Bool clampEdges);
  Image &blurY(Byte range, Bool clampEdges);
  Image &blurZ(Byte range, Bool clampEdges);
  Image &bumpToNormal(Image &dest, Flt scale) const;
  Bool colorRange(Vec4 &min, Vec4 &max) const;
  Image &mulAdd(const Vec4 &mul, const Vec4 &add);
  Image &normalize(Bool r = true, Bool g = true, Bool b = true, Bool a = true);
  Image &alphaFromColor();
  Image &divideByAlpha();
  Image &fadeSmallMips();

  // --- drawing in screen units (Draw2D.cpp) ---
  // The coloured forms draw nothing when both alphas are 0 in alpha mode 1. A rectangle given
  // with min > max on an axis mirrors the image on it.
  void draw(const Rectangle &rect) const;
  void drawColor(const Color &colour, const Color &add, const Rectangle &rect) const;
  void drawColor2(const Color &colour, const Color &add, const Rectangle &rect) const; // transposed
  void drawSpecial(const Color &colour, const Color &add, const Rectangle &rect) const; // "DrawTexHq"
  void drawRect(const Color &colour, const Color &add, Flt x, Flt y, Flt w, Flt h) const; // fitted
  void drawCentered(const Color &colour, const Color &add, const Vec2 &centre, Flt w, Flt h) const;
  // (x, y) the top-left corner; the texture rectangle before the padding ratios.
  void drawPart(const Color &colour, const Color &add, Flt x, Flt y, Flt w, Flt h, Flt uMin, Flt vMin, Flt uMax,
                Flt vMax) const;
  void drawFit(const Rectangle &rect) const;
  void drawFitColor(const Color &colour, const Color &add, const Rectangle &rect) const;
  void drawTile(const Color &colour, const Color &add, const Rectangle &rect, Flt scale) const;
  void drawTileBorder(const Color &colour, const Color &add, const Rectangle &rect, Flt width) const;
  // Nine-slice: the frame without the centre cell, the panel with it, the panel transposed.
  void drawBorder(const Color &colour, const Color &add, const Rectangle &rect, Flt border, Flt fraction) const;
  void drawBorderColor(const Color &colour, const Color &add, const Rectangle &rect, Flt border, Flt fraction) const;
  void drawBorderColor2(const Color &colour, const Color &add, const Rectangle &rect, Flt border, Flt fraction) const;
  // Full screen: fit 0 chooses 1 or 2 by aspect, 1 and 3 fill the width, 2 and 4 the height (1
  // and 2 centred); others at (x, y) with no size.
  void drawFs(const Color &colour, const Color &add, Int fit, Flt offset, Flt scale, Flt x, Flt y, Bool highQuality) const;
  // A camera-facing quad of the half sizes at a world position, in the given alpha mode.
  void drawBillboard(const Color &colour, Flt halfWidth, Flt halfHeight, const Vec &pos, Byte alphaMode) const;
  Bool createSoftTry(Int w, Int h, Int d, ImageType type);
  Image &createSoft(Int w, Int h, Int d, ImageType type);

  // A colour cursor of 32 x 32 pixels (resampled when the image has another size), hot spot at
  // the top-left pixel; null when none could be made.
  MouseInput::Cursor *toIcon() const;

  // --- files (ImageFile.cpp, ImageImport.cpp) ---
  Bool save(File &f) const;
  Bool load(File &f);
  Bool saveData(File &f) const;
  Bool loadData(File &f, Bool allowSubstitute = true);
  Bool saveFile(const Str &name) const; // replaces the file only when the whole image was written
  Bool loadFile(const Str &name);
  // Writers of foreign files; a failure keeps an existing file as it was.
  Bool exportByExt(const Str &name) const; // gfx, bmp, png, jpg, tga, dds (without case)
  Bool exportBMP(const Str &name) const;
  Bool exportDDS(const Str &name) const;
  Bool exportTGA(const Str &name) const;
  Bool exportJPG(const Str &name) const; // quality 90
  Bool exportPNG(const Str &name) const;
  // Readers of foreign files; false leaves an empty image.
  Bool importDDS(const Str &name, Int type = -1, Int mode = -1, Int mips = -1);
  Bool importTGA(const Str &name, Int type = -1, Bool soft = true, Int mips = -1);
  Bool importBMP(const Str &name);
  Bool importPSD(const Str &name);
  // The file forms the engine has no reader of its own for (PNG, JPG, HDR, GIF, ...), through
  // stb_image; and PNG, JPG, TGA, DDS through stb_image_write and our DDS writer (formats 1 JPG,
  // 2 TGA, 3 PNG, 4 DDS).
  Bool importD3DX(const Str &name, Int type = -1, Int mode = -1, Int mips = -1);
  Bool exportD3DX(const Str &name, Int fileFormat) const;
  Bool importAny(const Str &name, Int type = -1, Int mode = -1, Int mips = -1);
  Bool import(const Str &name, Int type = -1, Int mode = -1, Int mips = -1); // ".gfx" or foreign
  Bool importCube(const CubeFiles &files);
  // The readers on bytes in memory (the file readers call them; fuzzing and tests too).
  Bool importDDS(File &f, Int type = -1, Int mode = -1, Int mips = -1);
  Bool importTGA(File &f, Int type = -1, Bool soft = true, Int mips = -1);
  Bool importBMP(File &f);
  Bool importPSD(File &f);
  Bool importD3DX(File &f, Int type = -1, Int mode = -1, Int mips = -1);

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

// --- the image store ---

// Images loaded by name from ".gfx" files, shared by reference count; emptied when the display goes.
// Guarded by its own lock (taken before DisplayLock, as every store's).
extern ResourceStoreOf<Image> ImageStore;
typedef ResourceRef<Image, ImageStore> ImageRef;

} // namespace KV
