// The editor's builders of a material's images: sources imported as software images, combined
// into the channel layouts the shaders read, converted to textures with full mip chains, saved
// and put into the material's slots. Converting to a texture needs a device (the data build uses
// the recording device, as the image tool does).
// Sections: helpers, the base images, the other images, refreshing the store.
#include "mesh/Material.h"

#include "math/Scalar.h"
#include "misc/FileSystem.h"
#include "misc/System.h"
#include "misc/Text.h"

namespace KV {

namespace {

constexpr Flt EPS_VALUE = 0.0002f;

// --- helpers ---

Str WithSeparator(const Str &folder) {
  Str f = folder;
  Char last = f.lastChar();
  if (f.length() && last != u'/' && last != u'\\') f += u'\\';
  return f;
}
// The file name without folder and extension; double: a second extension removed too.
Str BaseName(const Str &path, Bool twice) {
  Str name = PathWithoutExt(PathFileName(path));
  return twice ? PathWithoutExt(name) : name;
}

Bool Import(Image &img, const Str &file, Int type) {
  return file.length() && img.import(file, type, IMAGE_SOFT, 1) && img.is();
}
Bool HasAlphaBits(const Image &img) { return ImageTypeOf(img.type).alpha != 0; }
Bool MultiChannel(const Image &img) { return ImageTypeOf(img.type).channels > 1; }

// A software copy of src in type at w x h (<= 0 keeps the side).
Bool Soft(const Image &src, Image &dest, Int type, Int w = -1, Int h = -1) {
  return src.copyTry(dest, w, h, -1, type, IMAGE_SOFT, 1, 1, false);
}

Int Side(Int v, Bool pow2) { return pow2 ? Int(RoundToPow2(UInt(v))) : v; }

// The largest sides among the images given (null ones skipped).
VecI2 LargestSize(std::initializer_list<const Image *> images, Bool pow2) {
  VecI2 s(0, 0);
  for (const Image *i : images)
    if (i && i->is()) s = VecI2(s.x > i->w ? s.x : i->w, s.y > i->h ? s.y : i->h);
  return VecI2(Side(s.x, pow2), Side(s.y, pow2));
}

// One channel value of a pixel: the alpha of an image with alpha bits, else its first channel.
Byte Value(const Image &img, Int x, Int y) {
  Color c = img.getColor(x, y);
  return HasAlphaBits(img) ? c.a : c.r;
}

// The texture of a software image, saved as file and put in slot.
Bool SaveInto(const Image &soft, const Str &file, Bool compress, Bool fadeMips, ImageRef &slot, Bool cube = false) {
  Image tex;
  if (cube) {
    if (!tex.toCube(soft, compress ? DXT5 : B8G8R8A8)) return false;
  } else if (!soft.copyTry(tex, -1, -1, -1, compress ? DXT5 : B8G8R8A8, IMAGE_2D, 0, 1, true)) {
    return false;
  }
  if (fadeMips) tex.fadeSmallMips();
  if (!tex.saveFile(file)) return false;
  RefreshStoredImage(file.text());
  slot.load(file);
  return true;
}

} // namespace

// --- the base images ---

Bool Material::buildBase(const Image *color, const Image *alpha, const Image *bump, const Image *normal,
                         const Image *specular, const Image *glow, const Str &name, Bool compress, Bool pow2,
                         Bool keepTechnique) {
  if (!color || !color->is()) return false;
  auto present = [](const Image *i) { return i && i->is(); };

  // The alpha source.
  Image alphaSrc;
  Bool hasAlpha = false;
  if (!present(alpha)) {
    if (HasAlphaBits(*color)) {
      Image a;
      if (!Soft(*color, a, A8)) return false;
      Int lowest = 255;
      for (Int y = 0; y < a.h; y++)
        for (Int x = 0; x < a.w; x++) lowest = Min(lowest, Int(a.getColor(x, y).a));
      if (lowest < 253) Image::swap(alphaSrc, a), hasAlpha = true;
    }
  } else {
    if (!Soft(*alpha, alphaSrc, alpha->type)) return false;
    hasAlpha = true;
    // An opaque multi-channel picture with dark parts gives its brightness as alpha. Only an image
    // with alpha bits can be "opaque": without them its alpha channel is its raw value already.
    if (MultiChannel(alphaSrc) && HasAlphaBits(alphaSrc)) {
      Bool opaque = true, dark = false;
      for (Int y = 0; y < alphaSrc.h && opaque; y++)
        for (Int x = 0; x < alphaSrc.w; x++) {
          Color c = alphaSrc.getColor(x, y);
          if (c.a < 253) {
            opaque = false;
            break;
          }
          if (Max(Max(c.r, c.g), c.b) < 253) dark = true;
        }
      if (opaque && dark && !Soft(alphaSrc, alphaSrc, L8)) return false;
    }
  }

  // Colour and normal in B8G8R8A8; an alpha source takes the glow's channel.
  Image col, nrm;
  if (!Soft(*color, col, B8G8R8A8)) return false;
  const Bool normalGiven = present(normal), bumpGiven = present(bump), specGiven = present(specular);
  if (normalGiven && !Soft(*normal, nrm, B8G8R8A8)) return false;
  const Image *glowSrc = hasAlpha ? nullptr : (present(glow) ? glow : nullptr);

  const Str colorFile = name + ".gfx", normalFile = name + ".n.gfx";
  const Bool needBase1 = bumpGiven || normalGiven || specGiven || glowSrc;
  if (needBase1) {
    if (!normalGiven) {
      if (bumpGiven) {
        bump->bumpToNormal(nrm, 16);
        if (!nrm.is() || !Soft(nrm, nrm, B8G8R8A8)) return false;
      } else {
        nrm.create(1, 1, 1, B8G8R8A8, IMAGE_SOFT, 1);
        nrm.color(0, 0, Color(128, 128, 255, 0));
      }
    }
    VecI2 s = LargestSize({hasAlpha ? &alphaSrc : nullptr, &nrm, specGiven ? specular : nullptr, glowSrc}, pow2);
    Image n, sp, gl, al, b1;
    if (!Soft(nrm, n, B8G8R8A8, s.x, s.y)) return false;
    if (specGiven && !Soft(*specular, sp, L8, s.x, s.y)) return false;
    if (glowSrc && !Soft(*glowSrc, gl, L8, s.x, s.y)) return false;
    if (hasAlpha && !Soft(alphaSrc, al, alphaSrc.type, s.x, s.y)) return false;
    if (!b1.createTry(s.x, s.y, 1, B8G8R8A8, IMAGE_SOFT, 1, false)) return false;
    for (Int y = 0; y < s.y; y++)
      for (Int x = 0; x < s.x; x++) {
        Color nc = n.getColor(x, y);
        Byte r = specGiven ? sp.getColor(x, y).r : 255;
        Byte b = hasAlpha ? Value(al, x, y) : glowSrc ? gl.getColor(x, y).r : 255;
        b1.color(x, y, Color(r, nc.g, b, nc.r));
      }
    if (!SaveInto(b1, normalFile, compress, false, base1)) return false;
  } else {
    // Only this material's own Base1 goes: another material of the same base name may use the file.
    CChar *own = base1 ? ImageStore.fileName(base1.resource()) : nullptr;
    const Bool ours = own && EqualPath(DataFullPath(Str(own)), DataFullPath(normalFile));
    base1.release();
    if (ours) FileDelete(normalFile);
  }

  // base0: the colour with its alpha replaced.
  const Image *alphaOf0 = needBase1 ? (bumpGiven ? bump : nullptr) : (hasAlpha ? &alphaSrc : nullptr);
  VecI2 s = LargestSize({&col, alphaOf0}, pow2);
  Image c0, a0;
  if (!Soft(col, c0, B8G8R8A8, s.x, s.y)) return false;
  if (alphaOf0 && !Soft(*alphaOf0, a0, alphaOf0->type, s.x, s.y)) return false;
  for (Int y = 0; y < s.y; y++)
    for (Int x = 0; x < s.x; x++) {
      Color c = c0.getColor(x, y);
      c.a = alphaOf0 ? Value(a0, x, y) : needBase1 ? 128 : 255;
      c0.color(x, y, c);
    }
  if (!SaveInto(c0, colorFile, compress, false, base0)) return false;

  fitToImages(bumpGiven, normalGiven, specGiven, glowSrc != nullptr, hasAlpha, keepTechnique);
  return true;
}

Bool Material::importBase(const Str &color, const Str &alpha, const Str &bump, const Str &normal, const Str &specular,
                          const Str &glow, const Str &folder, Bool compress, Bool pow2) {
  Image c, a, b, n, s, g;
  if (!Import(c, color, -1)) return false;
  const Bool hasA = Import(a, alpha, -1), hasB = Import(b, bump, L8), hasN = Import(n, normal, B8G8R8A8);
  const Bool hasS = Import(s, specular, L8), hasG = Import(g, glow, L8);
  Str name = WithSeparator(folder) + BaseName(color, true);
  return buildBase(&c, hasA ? &a : nullptr, hasB ? &b : nullptr, hasN ? &n : nullptr, hasS ? &s : nullptr,
                   hasG ? &g : nullptr, name, compress, pow2, false);
}

// --- the other images ---

namespace {

Bool ImportPlain(const Str &file, const Str &folder, Bool compress, Bool pow2, ImageRef &slot) {
  Image img;
  if (!Import(img, file, -1)) return false;
  if (pow2 && !Soft(img, img, -1, Side(img.w, true), Side(img.h, true))) return false;
  return SaveInto(img, WithSeparator(folder) + BaseName(file, false) + ".gfx", compress, false, slot);
}

} // namespace

Bool Material::importMacro(const Str &file, const Str &folder, Bool compress, Bool pow2) {
  if (!ImportPlain(file, folder, compress, pow2, macroMap)) return false;
  refreshDerived();
  return true;
}

Bool Material::importLightMap(const Str &file, const Str &folder, Bool compress, Bool pow2) {
  if (!ImportPlain(file, folder, compress, pow2, lightMap)) return false;
  if (lightMapColor.x <= EPS_VALUE && lightMapColor.y <= EPS_VALUE && lightMapColor.z <= EPS_VALUE)
    lightMapColor = Vec(1, 1, 1);
  refreshDerived();
  return true;
}

Bool Material::importReflection(const Str &file, const Str &folder, Bool compress, Bool pow2) {
  Image img;
  if (!Import(img, file, -1)) return false;
  if (pow2) {
    Bool row = img.w >= 3.5f * img.h;
    Int f = Side(row ? img.h : (img.w + img.h) / 2, true);
    if (!Soft(img, img, -1, row ? 6 * f : f, f)) return false;
  }
  if (!SaveInto(img, WithSeparator(folder) + BaseName(file, false) + ".gfx", compress, false, reflectionMap, true))
    return false;
  refreshDerived();
  return true;
}

Bool Material::importReflectionFaces(const Str faces[6], const Str &folder, Bool compress) {
  CubeFiles files;
  for (Int i = 0; i < 6; i++) files.names[i] = faces[i];
  files.type = compress ? DXT5 : B8G8R8A8;
  files.mips = 0;
  Image cube;
  if (!cube.importCube(files)) return false;
  Str file = WithSeparator(folder) + BaseName(faces[0], true) + ".gfx";
  if (!cube.saveFile(file)) return false;
  RefreshStoredImage(file.text());
  reflectionMap.load(file);
  refreshDerived();
  return true;
}

Bool Material::importDetail(const Str &color, const Str &bump, const Str &normal, const Str &folder, Bool compress,
                            Bool pow2) {
  Image c, b, n;
  const Bool hasC = Import(c, color, L8), hasN = Import(n, normal, B8G8R8A8);
  const Bool hasB = !hasN && Import(b, bump, L8); // a normal image wins over the bump image
  if (!hasC && !hasN && !hasB) return false;
  if (hasB) {
    b.bumpToNormal(n, 16);
    if (!n.is() || !Soft(n, n, B8G8R8A8)) return false;
  }
  const Bool withNormal = hasN || hasB;
  VecI2 s = LargestSize({hasC ? &c : nullptr, withNormal ? &n : nullptr}, pow2);
  Image cs, ns, out;
  if (hasC && !Soft(c, cs, L8, s.x, s.y)) return false;
  if (withNormal && !Soft(n, ns, B8G8R8A8, s.x, s.y)) return false;
  if (!out.createTry(s.x, s.y, 1, B8G8R8A8, IMAGE_SOFT, 1, false)) return false;
  for (Int y = 0; y < s.y; y++)
    for (Int x = 0; x < s.x; x++) {
      Byte v = hasC ? cs.getColor(x, y).r : 128;
      Color nc = withNormal ? ns.getColor(x, y) : Color(128, 128, 128, 128);
      out.color(x, y, Color(v, nc.g, v, nc.r));
    }
  const Str &first = color.length() ? color : bump.length() ? bump : normal;
  if (!SaveInto(out, WithSeparator(folder) + BaseName(first, true) + ".gfx", compress, true, detailMap)) return false;
  refreshDerived();
  return true;
}

// --- refreshing the store ---

void RefreshStoredImage(CChar *name) {
  // A counted find: an uncounted one would make the element permanent.
  if (Image *img = ImageStore.find(name, nullptr, true)) {
    img->loadFile(Str(name));
    ImageStore.release(img);
  }
}

} // namespace KV
