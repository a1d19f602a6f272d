// Gui style: the ".gstl" file (versions 0 to 3), drawing a panel, its covered area.
#include "gui/GuiStyle.h"
#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "graphics/DrawBatch.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "graphics/ShaderParam.h"
#include "gui/Gui.h"
#include "gui/WindowEffect.h"
#include "misc/File.h"
#include "misc/System.h"

#include <cstring>

namespace KV {

// Reads, writes and draws panel styles. A load first empties the style, then collects the file's
// fields in a temporary one and copies them over only when the block and the four image names have
// been read, so a file that ends early leaves the zero style. Drawing goes from the back forward:
// shadow, background, border, then the ornaments. coverRect repeats the geometry of draw without
// drawing, so a change to the placing of a shadow, border or ornament has to be made in both.
static Bool LoadGuiStyleResource(GuiStyle &style, ResourceElm &elm) { return style.load(elm.name); }
ResourceStoreOf<GuiStyle> GuiStyleStore(16, LoadGuiStyleResource);

static const UInt GSTL_MAGIC = 0x4C545347; // "GSTL"

void GuiStyle::zero() {
  stretch = false;
  shadow = 0;
  backColor = borderColor = blurColor = Color(0, 0, 0, 0);
  shadowOffset = shadowSize = borderSize = tileSize = cornerSize = topSize = 0;
  cornerOffset = topOffset = Vec2(0, 0);
  backImage.release();
  borderImage.release();
  cornerImage.release();
  topImage.release();
}

// Only the failed read needs its own zero; the other load begins with one. The style's own folder
// goes along for the image names.
Bool GuiStyle::load(const Str &name) {
  File f;
  if (!f.read(name)) {
    zero();
    return false;
  }
  return load(f, PathFolder(name));
}

// Versions 0 to 2 store blue first, version 3 red first. The bytes 10, 20, 30, 40 give red 30,
// green 20, blue 10, alpha 40 when bgra is set.
static Color ColorAt(const Byte *b, Bool bgra) { return bgra ? Color(b[2], b[1], b[0], b[3]) : Color(b[0], b[1], b[2], b[3]); }
// Copied bytewise because the floats lie at offsets such as 14, which are not multiples of four.
static Flt FltAt(const Byte *b) {
  Flt v;
  std::memcpy(&v, b, 4);
  return v;
}

Bool GuiStyle::load(File &f, const Str &folder) {
  zero();
  UInt magic = 0, version = 0;
  if (!f.get(&magic, 4) || magic != GSTL_MAGIC || !f.getVarUInt(version) || version > 3) return false;
  // 54 bytes are the largest block: 2 bytes of flags, 3 colours of 4 bytes and 10 floats of 4.
  Byte b[54];
  GuiStyle s;
  // Clears the defaults of a new style, so that fields an older version lacks, such as the
  // ornament offsets, come out zero.
  s.zero();
  if (version >= 2) {
    if (!f.get(b, 54)) return false;
    s.stretch = b[0] != 0;
    s.shadow = b[1];
    s.backColor = ColorAt(b + 2, version == 2);
    s.borderColor = ColorAt(b + 6, version == 2);
    s.blurColor = ColorAt(b + 10, version == 2);
    s.shadowOffset = FltAt(b + 14);
    s.shadowSize = FltAt(b + 18);
    s.borderSize = FltAt(b + 22);
    s.tileSize = FltAt(b + 26);
    s.cornerSize = FltAt(b + 30);
    s.topSize = FltAt(b + 34);
    s.cornerOffset = Vec2(FltAt(b + 38), FltAt(b + 42));
    s.topOffset = Vec2(FltAt(b + 46), FltAt(b + 50));
  } else {
    // Version 0 has 4 leading bytes, 2 colours and 4 floats, 28 in all; version 1 puts the blur
    // colour before the floats, which makes 32. The shadow comes before the stretch flag here, the
    // reverse of the later block.
    Int n = version == 1 ? 32 : 28, c = 4;
    if (!f.get(b, n)) return false;
    s.shadow = b[0];
    s.stretch = b[1] != 0;
    s.backColor = ColorAt(b + c, true);
    s.borderColor = ColorAt(b + c + 4, true);
    c += 8;
    if (version == 1) {
      s.blurColor = ColorAt(b + c, true);
      c += 4;
    }
    s.tileSize = FltAt(b + c);
    // The older versions have a single size, which serves the border and both ornaments.
    s.borderSize = s.cornerSize = s.topSize = FltAt(b + c + 4);
    s.shadowSize = FltAt(b + c + 8);
    s.shadowOffset = FltAt(b + c + 12);
  }
  Str names[4]; // top, back, border, corner
  for (Str &name : names) {
    if (version >= 2) {
      if (!f.getStr(name)) return false;
    } else {
      AnsiStr name8; // the older 8-bit form
      if (!f.getStrRaw(name8)) return false;
      name = name8;
    }
  }
  stretch = s.stretch;
  shadow = s.shadow;
  backColor = s.backColor;
  borderColor = s.borderColor;
  blurColor = s.blurColor;
  shadowOffset = s.shadowOffset;
  shadowSize = s.shadowSize;
  borderSize = s.borderSize;
  tileSize = s.tileSize;
  cornerSize = s.cornerSize;
  topSize = s.topSize;
  cornerOffset = s.cornerOffset;
  topOffset = s.topOffset;
  // Must stay in the order of names. An empty name leaves its image released, as zero() left it.
  ImageRef *refs[4] = {&topImage, &backImage, &borderImage, &cornerImage};
  for (Int i = 0; i < 4; i++)
    if (names[i].length()) refs[i]->load(names[i], folder);
  return true;
}

// A style without the image gives an empty name, which load skips.
static CChar *ImageName(const ImageRef &ref) {
  CChar *name = ref ? ImageStore.fileName(ref.resource()) : nullptr;
  return name ? name : u"";
}

Bool GuiStyle::save(File &f) const {
  f.putUInt(GSTL_MAGIC);
  f.putVarUInt(3);
  // The 14 bytes before the floats; the memcpy below fills the other 40 in the order in which load
  // reads them.
  Byte b[54] = {stretch, shadow, backColor.r, backColor.g, backColor.b, backColor.a, borderColor.r, borderColor.g,
                borderColor.b, borderColor.a, blurColor.r, blurColor.g, blurColor.b, blurColor.a};
  Flt v[10] = {shadowOffset, shadowSize, borderSize, tileSize, cornerSize, topSize,
               cornerOffset.x, cornerOffset.y, topOffset.x, topOffset.y};
  std::memcpy(b + 14, v, sizeof(v));
  if (!f.put(b, 54)) return false;
  f.putStr(ImageName(topImage));
  f.putStr(ImageName(backImage));
  f.putStr(ImageName(borderImage));
  f.putStr(ImageName(cornerImage));
  return f.flush();
}

// --- drawing ---

void DrawImageCentered(const Image &image, const Color &colour, const Color &add, const Vec2 &centre, const Vec2 &size) {
  // A negative size swaps the two edges: centre 1 with width -0.4 runs from 1.2 to 0.8.
  Rectangle r(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f, centre.x + size.x * 0.5f, centre.y + size.y * 0.5f);
  image.drawColor(colour, add, r);
}

// Width over height; an image without height counts as square, which avoids a division by zero.
static Flt Aspect(const Image &image) { return image.h > 0 ? Flt(image.w) / image.h : 1; }

// The screen under r, copied at half resolution into guiBlur0 and blurred there (through
// guiBlur1); false without the work images or the blur techniques.
static Bool BlurBehind(const Rectangle &r) {
  Image *target = Renderer.targets[0], *depth = Renderer.depthTarget;
  Image &a = Renderer.guiBlur0, &b = Renderer.guiBlur1;
  ShaderTech *bx = MainShader.params.tech(SLOT_BLUR), *by = MainShader.params.tech(SLOT_BLUR + 2);
  if (!target || !a.is() || !b.is() || !bx || !by || target->w <= 0 || target->h <= 0) return false;
  RectangleI src = ScreenToPixelRect(r);
  src.extend(6); // 3 pixels of the half-resolution image
  // Clipped to the target: the copy must not read outside it.
  src.intersect(RectangleI(0, 0, target->w, target->h));
  if (src.min.x >= src.max.x || src.min.y >= src.max.y) return false;
  // Scaled to the work image with the minimum rounded down and the maximum up, so that partly
  // covered pixels are included. From 1920 to 960 wide, 11 to 101 becomes 5 to 51.
  RectangleI dest(src.min.x * a.w / target->w, src.min.y * a.h / target->h, (src.max.x * a.w + target->w - 1) / target->w,
                  (src.max.y * a.h + target->h - 1) / target->h);
  dest.intersect(RectangleI(0, 0, a.w, a.h));
  if (dest.min.x >= dest.max.x || dest.min.y >= dest.max.y) return false;
  DrawBatch.endQuads(); // the quads so far are under the blurred part
  target->copyHw(a, false, &src, &dest);
  Byte mode = SetAlphaMode(0);
  // One pass goes from guiBlur0 to guiBlur1 and the other back, so the result ends in guiBlur0,
  // where draw takes it from.
  Renderer.setTarget(&b, nullptr, false);
  bx->drawQuad(&a);
  Renderer.setTarget(&a, nullptr, false);
  by->drawQuad(&b);
  // The caller goes on drawing the panel, so its target, depth and alpha mode have to be back by
  // then.
  Renderer.setTarget(target, depth, false);
  SetAlphaMode(mode);
  return true;
}

void GuiStyle::draw(const Rectangle &r) const {
  // When the blur can't be made, the panel falls back to the plain background below.
  if (blurColor.a && BlurBehind(r)) {
    // Drawn after the screen was copied, or the panel's own shadow would be blurred into its
    // background.
    if (shadow) DrawShadow(shadow, r, shadowSize, shadowOffset);
    Byte mode = SetAlphaMode(1);
    DrawImagePartInPlace(Renderer.guiBlur0, r, Color(backColor.r, backColor.g, backColor.b, 0), blurColor);
    if (Renderer.targets[0] != Renderer.mainImage) {
      SetAlphaMode(3);
      r.draw(Color(0, 0, 0, 255), true);
    }
    SetAlphaMode(mode);
  } else {
    if (shadow) {
      // DrawShadowRect is given no offset, so it serves a negligible offset or the Gui's
      // rectShadows setting, and then only under a background alpha of 252 or more.
      if ((Gui.rectShadows || Abs(shadowOffset) < 0.0002f) && backColor.a > 251) DrawShadowRect(shadow, r, shadowSize);
      else DrawShadow(shadow, r, shadowSize, shadowOffset);
    }
    if (backColor.a) {
      if (!backImage) r.draw(backColor, true);
      else if (stretch) backImage->drawColor(backColor, Color(0, 0, 0, 0), r);
      else backImage->drawTile(backColor, Color(0, 0, 0, 0), r, tileSize);
    }
  }
  // The ornaments are drawn in the border's colour, so a border with zero alpha drops them too.
  if (!borderColor.a) return;
  if (!borderImage) {
    if (borderSize == 0) r.draw(borderColor, false);
    else r.drawBorder(borderColor, borderSize);
    return;
  }
  Color none(0, 0, 0, 0);
  borderImage->drawTileBorder(borderColor, none, r, borderSize);
  if (topImage)
    DrawImageCentered(*topImage, borderColor, none, Vec2((r.min.x + r.max.x) * 0.5f + topOffset.x, r.max.y + topOffset.y),
                      Vec2(topSize * Aspect(*topImage), topSize));
  if (cornerImage) {
    // One corner picture serves all four: the left corners negate its width, the lower ones its
    // height. The offset's signs turn likewise, so a positive offset moves each corner outwards.
    Flt w = cornerSize * Aspect(*cornerImage);
    const Vec2 &o = cornerOffset;
    DrawImageCentered(*cornerImage, borderColor, none, Vec2(r.max.x + o.x, r.max.y + o.y), Vec2(w, cornerSize));
    DrawImageCentered(*cornerImage, borderColor, none, Vec2(r.max.x + o.x, r.min.y - o.y), Vec2(w, -cornerSize));
    DrawImageCentered(*cornerImage, borderColor, none, Vec2(r.min.x - o.x, r.min.y - o.y), Vec2(-w, -cornerSize));
    DrawImageCentered(*cornerImage, borderColor, none, Vec2(r.min.x - o.x, r.max.y + o.y), Vec2(-w, cornerSize));
  }
}

Rectangle GuiStyle::coverRect(const Rectangle &r) const {
  Rectangle c = r;
  if (shadow) {
    // The shadow is displaced right and down, then grown by its size. The default 0.1 times 0.035
    // shifts it by 0.0035.
    Flt d = shadowOffset * shadowSize;
    c.include((r + Vec2(d, -d)).extend(shadowSize));
  }
  if (borderColor.a) {
    // A border of -0.01 lies outside the panel and widens the area by 0.01 on each side.
    if (borderSize < 0) c.extend(-borderSize);
    if (borderImage && topImage) {
      Flt w = topSize * Aspect(*topImage);
      Vec2 m((r.min.x + r.max.x) * 0.5f + topOffset.x, r.max.y + topOffset.y);
      c.include(Rectangle(m.x - w * 0.5f, m.y - topSize * 0.5f, m.x + w * 0.5f, m.y + topSize * 0.5f));
    }
    if (borderImage && cornerImage) {
      // Half sizes here, unlike in draw. Mirroring doesn't change the area covered, so the signs
      // are left out.
      Flt w = cornerSize * Aspect(*cornerImage) * 0.5f, h = cornerSize * 0.5f;
      const Vec2 &o = cornerOffset;
      const Vec2 centres[4] = {Vec2(r.max.x + o.x, r.max.y + o.y), Vec2(r.max.x + o.x, r.min.y - o.y),
                               Vec2(r.min.x - o.x, r.min.y - o.y), Vec2(r.min.x - o.x, r.max.y + o.y)};
      for (const Vec2 &p : centres) c.include(Rectangle(p.x - w, p.y - h, p.x + w, p.y + h));
    }
  }
  return c;
}

} // namespace KV
