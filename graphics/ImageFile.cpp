// The engine's image file ".gfx" (writer, reader of versions 0..3), loading and saving by name, the
// image store, and the entry points that import and export by name.
// Sections: the store, old types, writing, reading, by name, import, cube import.
#include "graphics/Image.h"
#include "graphics/ImageCodecs.h"
#include "math/Scalar.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "misc/MemCommon.h"
#include "misc/Str.h"
#include "misc/System.h"
#include "misc/Text.h"

#include <cstring>
#include <vector>

namespace KV {

// --- the store ---

static Bool LoadImageResource(Image &image, ResourceElm &elm) { return image.loadFile(elm.name); }
ResourceStoreOf<Image> ImageStore(64, LoadImageResource);

namespace {

inline Long MinL(Long a, Long b) { return a < b ? a : b; }

const UInt GFX_MAGIC = 0x00584647; // "GFX\0"
const Int GFX_VERSION = 3;
// Sides no file of ours holds more than; larger ones are damaged headers, not pictures.
const Int MAX_SIDE = 16384;

// --- old types ---

ImageType OldType(Int code) {
  switch (code) {
    case 1:
    case 2: return B8G8R8A8;
    case 3: return R8G8B8;
    case 7:
    case 8: return A8;
    case 9: return L8;
    case 10:
    case 16: return I16;
    case 12: return L8A8;
    case 13: return DXT3;
    case 14: return DXT5;
    case 15: return I8;
    case 17: return I24;
    case 18: return I32;
    case 19: return F16;
    case 20: return F32;
    case 21: return F16_2;
    case 22: return F32_2;
    case 23: return F16_3;
    case 24: return F32_3;
    case 25: return F16_4;
    case 26: return F32_4;
    default: return IMAGE_TYPE_NONE;
  }
}

// Types a file may hold: those with pixel data (no depth formats, no empty row).
Bool StorableType(Int type) { return type > 0 && type < D24X8 && type != IMAGE_TYPE_EMPTY; }

// Bytes per row and rows of a level as a file of the version stores them.
void FileRows(Int version, Int w, Int h, Int mip, Int type, Long &pitch, Long &rows) {
  if (version >= 2) {
    pitch = ImagePitchL(w, h, mip, type);
    rows = ImageBlockRowsL(w, h, mip, type);
    return;
  }
  Long lw = Max(1, w >> mip), lh = Max(1, h >> mip);
  const ImageTypeRow &row = ImageTypeOf(type);
  if (row.compressed) {
    pitch = (4 * lw < 13 ? 16 : 4 * lw) * row.bitPP / 8;
    rows = (lh + 3) / 4;
  } else {
    pitch = lw * row.bitPP / 8;
    rows = lh;
  }
}

} // namespace

// --- writing ---

Bool Image::save(File &f) const {
  if (mode != IMAGE_2D && mode != IMAGE_3D && mode != IMAGE_CUBE && mode != IMAGE_SOFT) return false;
  f.putUInt(GFX_MAGIC);
  return saveData(f);
}

Bool Image::saveData(File &f) const {
  // Without a compressor a PVRTC image can't be made again from other pixels: what is held is kept.
  Int stored = ImageTypeIsPvrtc(type) && !PvrtcCompressor ? Int(hwType) : Int(type);
  f.putVarUInt(UInt(GFX_VERSION));
  f.putInt(w).putInt(h).putInt(d);
  // The levels the reader will read: a PVRTC chain (of the power-of-two sides) held in another type
  // is longer than that type's chain of the image's own size.
  const Int levels = ImageMipCount(w, h, d, stored, mips);
  f.putByte(Byte(stored)).putByte(Byte(mode)).putByte(Byte(levels));
  Int faces = mode == IMAGE_CUBE ? 6 : 1;
  std::vector<Byte> zeros;
  for (Int i = 0; i < levels; i++)
    for (Int face = 0; face < faces; face++) {
      Image temp;
      const Image *src = this;
      Int mip = i;
      if (stored != hwType) {
        if (!extractMipMap(temp, stored, IMAGE_SOFT, i, face)) return false;
        src = &temp;
        mip = 0;
      }
      Image &s = const_cast<Image &>(*src);
      if (!s.lock(IMAGE_LOCK_READ, mip, face)) return false;
      Long p = ImagePitchL(w, h, i, stored), r = ImageBlockRowsL(w, h, i, stored);
      Long held = ImageBlockRowsL(s.hwW, s.hwH, mip, s.hwType);
      Long bytes = MinL(Long(s.pitch), p);
      // Software images may be deep too: every slice is kept (as a volume's level 0).
      Int slices = mode == IMAGE_3D || mode == IMAGE_SOFT ? Max(1, d >> i) : 1;
      if (Long(zeros.size()) < p) zeros.assign(size_t(p), 0);
      Bool ok = true;
      for (Int z = 0; z < slices && ok; z++)
        for (Long y = 0; y < r && ok; y++) {
          if (y < held && z < Max(1, s.lockD)) {
            ok = f.put(s.data + Long(z) * s.slicePitch + y * s.pitch, Int(bytes)) && f.put(zeros.data(), Int(p - bytes));
          } else {
            ok = f.put(zeros.data(), Int(p));
          }
        }
      s.unlock();
      if (!ok) return false;
    }
  return true;
}

// --- reading ---

Bool Image::load(File &f) {
  UInt magic = 0;
  if (!f.get(&magic, 4) || magic != GFX_MAGIC) {
    del();
    return false;
  }
  return loadData(f, true);
}

Bool Image::loadData(File &f, Bool allowSubstitute) {
  del();
  UInt version;
  if (!f.getVarUInt(version) || version > UInt(GFX_VERSION)) return false;
  Int w = 0, h = 0, d = 1, type = 0, mode = 0, mips = 0;
  Byte ignored, b[3];
  if (version == 0) {
    Byte t, m, md;
    if (!f.get(&ignored, 1) || !f.get(&w, 4) || !f.get(&h, 4) || !f.get(&ignored, 1) || !f.get(&t, 1) || !f.get(&m, 1) || !f.get(&md, 1))
      return false;
    type = OldType(t);
    mips = m;
    mode = md == 1 ? IMAGE_SOFT : IMAGE_2D;
  } else if (version <= 2) {
    if (!f.get(&ignored, 1) || !f.get(&w, 4) || !f.get(&h, 4) || !f.get(&d, 4) || !f.get(&ignored, 1) || !f.get(b, 3)) return false;
    type = OldType(b[0]);
    mode = b[1];
    mips = b[2];
    if (mode == IMAGE_CUBE && d == 6) d = 1;
  } else {
    if (!f.get(&w, 4) || !f.get(&h, 4) || !f.get(&d, 4) || !f.get(b, 3)) return false;
    type = b[0];
    mode = b[1];
    mips = b[2];
  }
  // Only pictures: other modes and types without pixel data are damaged or foreign files.
  if (mode < IMAGE_2D || mode > IMAGE_SOFT || !StorableType(type)) return false;
  if (w < 1 || h < 1 || d < 1 || w > MAX_SIDE || h > MAX_SIDE || d > MAX_SIDE) return false;
  if (mode != IMAGE_3D && mode != IMAGE_SOFT && d != 1) return false;
  if (mode == IMAGE_SOFT) mips = 1;
  mips = ImageMipCount(w, h, d, type, mips);
  Int faces = mode == IMAGE_CUBE ? 6 : 1;
  // The levels must be in the file before anything is allocated for them.
  Long need = 0;
  for (Int i = 0; i < mips; i++) {
    Long p, r;
    FileRows(Int(version), w, h, i, type, p, r);
    Long slices = mode == IMAGE_3D || mode == IMAGE_SOFT ? Max(1, d >> i) : 1;
    need += p * r * slices * faces;
    if (need > f.left()) return false;
  }
  if (!createTry(w, h, d, type, mode, mips, allowSubstitute)) return false;
  Bool swapRB = version <= 2 && type == R8G8B8 && mode == IMAGE_SOFT;
  for (Int i = 0; i < mips; i++)
    for (Int face = 0; face < faces; face++) {
      Int lw = Max(1, w >> i), lh = Max(1, h >> i), ld = mode == IMAGE_3D ? Max(1, d >> i) : 1;
      if (mode == IMAGE_SOFT) ld = d;
      Image temp;
      Image *dst = this;
      Int mip = i;
      if (hwType != type) {
        if (!temp.createTry(lw, lh, ld, type, IMAGE_SOFT, 1, false)) return del(), false;
        dst = &temp;
        mip = 0;
      }
      if (!dst->lock(IMAGE_LOCK_WRITE, mip, face)) return del(), false;
      Long p, r;
      FileRows(Int(version), w, h, i, type, p, r);
      Long held = ImageBlockRowsL(dst->hwW, dst->hwH, mip, dst->hwType);
      Long bytes = MinL(Long(dst->pitch), p);
      Bool ok = true;
      // Rows laid out as in the file come in one read a slice.
      Bool whole = Long(dst->pitch) == p && held >= r && p * r <= 0x7FFFFFFF;
      for (Int z = 0; z < ld && ok; z++)
        for (Long y = 0; y < r && ok; y++) {
          if (whole && y == 0 && z < Max(1, dst->lockD)) {
            ok = f.get(dst->data + Long(z) * dst->slicePitch, Int(p * r));
            break;
          }
          if (y < held && z < Max(1, dst->lockD)) {
            ok = f.get(dst->data + Long(z) * dst->slicePitch + y * dst->pitch, Int(bytes)) && f.skip(p - bytes);
          } else {
            ok = f.skip(p);
          }
        }
      if (ok && swapRB)
        for (Int z = 0; z < ld; z++)
          for (Int y = 0; y < dst->lockH; y++) {
            Byte *px = dst->data + Long(z) * dst->slicePitch + Long(y) * dst->pitch;
            for (Int x = 0; x < dst->lockW; x++, px += 3) std::swap(px[0], px[2]);
          }
      dst->unlock();
      if (!ok || (dst == &temp && !injectMipMap(temp, i, face))) return del(), false;
    }
  return true;
}

// --- by name ---

Bool Image::saveFile(const Str &name) const {
  // Written beside the old file and moved over it whole: a failed save keeps it.
  Str temp = name + u"@new";
  File f;
  Bool ok = f.write(temp) && save(f) && f.flush();
  f.close();
  return FileReplaceWritten(temp, name, ok);
}

Bool Image::loadFile(const Str &name) {
  File f;
  if (!f.read(name)) {
    del();
    return false;
  }
  return load(f);
}

Bool Image::exportByExt(const Str &name) const {
  Str ext = PathExtension(name);
  if (EqualText(ext, "gfx")) return saveFile(name);
  if (EqualText(ext, "bmp")) return exportBMP(name);
  if (EqualText(ext, "png")) return exportD3DX(name, 3);
  if (EqualText(ext, "jpg")) return exportD3DX(name, 1);
  if (EqualText(ext, "tga")) return exportD3DX(name, 2);
  if (EqualText(ext, "dds")) return exportD3DX(name, 4);
  return false;
}

Bool Image::exportDDS(const Str &name) const { return exportD3DX(name, 4); }
Bool Image::exportTGA(const Str &name) const { return exportD3DX(name, 2); }
Bool Image::exportJPG(const Str &name) const { return exportD3DX(name, 1); }
Bool Image::exportPNG(const Str &name) const { return exportD3DX(name, 3); }

// --- import ---

static Bool ImportMode(Int mode) {
  return mode < 0 || mode == IMAGE_2D || mode == IMAGE_CUBE || mode == IMAGE_SOFT || mode == IMAGE_SURF_SCRATCH ||
         mode == IMAGE_SURF_SYSMEM || mode == IMAGE_SURF;
}

Bool Image::importAny(const Str &name, Int type, Int mode, Int mips) {
  if (!name.length() || !ImportMode(mode)) {
    del();
    return false;
  }
  Bool ok = importBMP(name) || importPSD(name) || importDDS(name, type, mode, mips) ||
            (EqualText(PathExtension(name), "tga") && importTGA(name, type, mode != IMAGE_2D, mips));
  if (!ok) return importD3DX(name, type, mode, mips);
  if (mode == IMAGE_CUBE) ok = toCube(*this, type);
  else ok = copyTry(*this, -1, -1, -1, type, mode, mips, 1, true);
  if (!ok) del();
  return ok;
}

Bool Image::import(const Str &name, Int type, Int mode, Int mips) {
  Bool ok = EqualText(PathExtension(name), "gfx") ? loadFile(name) : importAny(name, type, mode, mips);
  if (!ok) return false;
  ok = copyTry(*this, -1, -1, -1, type, mode, mips, 1, true);
  if (!ok) del();
  return ok;
}

// --- cube import ---

Bool Image::importCube(const CubeFiles &files) {
  del();
  Image faces[6];
  for (Int i = 0; i < 6; i++)
    if (!faces[i].import(files.names[i], IMAGE_TYPE_NONE, IMAGE_SOFT, 1)) return false;
  Int type = files.type < 1 ? faces[0].type : files.type;
  Int size = files.pow2 ? Int(RoundToPow2(UInt(faces[0].w))) : faces[0].w;
  if (!createCubeTry(size, type, files.mips, true)) return false;
  for (Int n = 5; n >= 0; n--)
    if (!injectMipMap(faces[n], 0, n)) {
      del();
      return false;
    }
  updateMipMaps();
  return true;
}

} // namespace KV
