// 2D drawing through the batch: rectangles, lines, images in their forms (fitted, tiled,
// nine-slice, full screen), the Gui's shadows and icons, the screen transform, ClampRectSize.
#include "graphics/Draw2D.h"
#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "graphics/Image.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/ShaderParam.h"
#include "graphics/View.h"
#include "math/Scalar.h"

#include <cmath>

namespace KV {

// Turns rectangles, lines and images into vertices for the shared DrawBatch, in a space where y
// grows upwards and the screen's centre is 0. Most image forms and the rectangle border first try
// the quad run, which keeps colours and clip in the vertices and stays pending, so later calls can
// join it. Otherwise the colours and the image are set on the batch, then begin, adding vertices
// and end draw at once. That order matters, since end drops the chosen image, sampler and
// technique. The transform set here also decides which pending quads count as overlapping.
GuiDrawImages GuiImages;

// Maps x to x * sx + ox, and y alike, with the target's edges at -1 and 1. With a scale of 2 and a
// base extent of 1.6, sx is 1.25 and x = 0.8 reaches the right edge. A scale of 0 or less counts
// as 1.
void UpdateScreenTransform2D() {
  ShaderParam *coords = MainShader.params.param(SLOT_COORDS);
  if (!coords) return;
  Flt scale = Display.settings.guiScale > 0 ? Display.settings.guiScale : 1;
  Flt sx = scale / Display.baseExtent.x, sy = scale / Display.baseExtent.y, ox = 0, oy = 0;
  // A partial view stretches the display over its rectangle, centred on the rectangle's middle.
  const View &v = DisplayView;
  Int vw = v.rect.max.x - v.rect.min.x, vh = v.rect.max.y - v.rect.min.y;
  if (v.partial && vw > 0 && vh > 0 && Display.width > 0 && Display.height > 0) {
    // A view 400 pixels wide on a display of 1600 multiplies sx by 4. The offsets below use the
    // enlarged factors, so that v.centre lands on 0.
    sx *= Flt(Display.width) / Flt(vw);
    sy *= Flt(Display.height) / Flt(vh);
    ox = -sx * v.centre.x;
    oy = -sy * v.centre.y;
  }
  // Without the half-pixel terms: pixel centres fall on texel centres of pixel-aligned quads.
  DrawBatch.endQuads();
  // Kept on the batch as well as sent to the shader: the batch works out the pixels of a quad from
  // this copy, so both must hold the same vector, and no quad placed under the old one may still
  // be pending.
  DrawBatch.screenTransform = Vec4(sx, sy, ox, oy);
  coords->setVec4(DrawBatch.screenTransform);
}

// --- rectangles and lines ---

void Rectangle::drawBorder(const Color &color, Flt width) const {
  // Outer corners 0..3 and inner 4..7, clockwise from the top-left.
  const Vec2 corners[8] = {Vec2(min.x, max.y),
                           Vec2(max.x, max.y),
                           Vec2(max.x, min.y),
                           Vec2(min.x, min.y),
                           Vec2(min.x + width, max.y - width),
                           Vec2(max.x - width, max.y - width),
                           Vec2(max.x - width, min.y + width),
                           Vec2(min.x + width, min.y + width)};
  // Two triangles per side, a and b on the outer edge, c and d on the inner one. The % 4 closes
  // the ring: for e = 3 the corners are first + 3, first + 0, first + 4 and first + 7.
  auto indices = [](UShort *i, Int first) {
    for (Int e = 0; e < 4; e++) {
      UShort a = UShort(first + e), b = UShort(first + (e + 1) % 4), c = UShort(first + 4 + (e + 1) % 4),
             d = UShort(first + 4 + e);
      UShort q[6] = {a, b, d, d, b, c};
      for (Int k = 0; k < 6; k++) i[e * 6 + k] = q[k];
    }
  };
  if (DrawBatch.quadsAvailable()) {
    UShort *i;
    Int first;
    // Every corner inside the box the run keeps: a negative width puts the inner ones outside.
    Rectangle box(corners[0], corners[0]);
    for (const Vec2 &c : corners) box.include(c);
    // Null when the clip leaves no pixel of the box or the buffer can't be locked; i and first are
    // then unset and must not be used.
    if (Vtx2DQuad *v = DrawBatch.addQuads(8, 24, i, first, nullptr, box)) {
      const Color none(0, 0, 0, 0);
      // quadClip is filled in by addQuads for the current scissor, so it may be read only after
      // that call.
      for (Int k = 0; k < 8; k++) v[k] = {corners[k], Vec2(0, 0), color, none, DrawBatch.quadClip};
      indices(i, first);
    }
    DrawBatch.doneQuads();
    return;
  }
  // Before begin, because color() flushes: what is pending must still draw with the colour it was
  // added under.
  DrawBatch.color(color);
  DrawBatch.begin(VTX_2D_FLAT, 0);
  Ptr p;
  UShort *i;
  Int first = DrawBatch.addVerticesIndexed(8, p, 24, i);
  // A negative result means no room or no open batch, and leaves p and i unset.
  if (first >= 0) {
    Vtx2DFlat *v = static_cast<Vtx2DFlat *>(p);
    for (Int k = 0; k < 8; k++) v[k].pos = corners[k];
    indices(i, first);
  }
  DrawBatch.end();
}

// The four corner colours blend across the strip, whose order top-left, top-right, bottom-left,
// bottom-right gives two triangles sharing the diagonal. It doesn't use the quad run; begin
// flushes a pending run first, so the drawing order holds.
static void ColorStrip(const Rectangle &r, const Color &tl, const Color &tr, const Color &bl, const Color &br) {
  DrawBatch.begin(VTX_2D_COL, BATCH_STRIP);
  if (Vtx2DCol *v = static_cast<Vtx2DCol *>(DrawBatch.addVertices(4))) {
    v[0] = {Vec2(r.min.x, r.max.y), tl};
    v[1] = {Vec2(r.max.x, r.max.y), tr};
    v[2] = {Vec2(r.min.x, r.min.y), bl};
    v[3] = {Vec2(r.max.x, r.min.y), br};
  }
  DrawBatch.end();
}

// Both left corners get one colour and both right corners the other, so the colour changes from
// left to right; drawColorsH changes it from top to bottom.
void Rectangle::drawColorsV(const Color &left, const Color &right) const { ColorStrip(*this, left, right, left, right); }
void Rectangle::drawColorsH(const Color &top, const Color &bottom) const { ColorStrip(*this, top, top, bottom, bottom); }

void DrawRectFilled(const Color &c, Flt minX, Flt minY, Flt maxX, Flt maxY) { Rectangle(minX, minY, maxX, maxY).draw(c, true); }
void DrawRectBorder(const Color &c, Flt minX, Flt minY, Flt maxX, Flt maxY) { Rectangle(minX, minY, maxX, maxY).draw(c, false); }
void DrawRectGradient(const Color &l, const Color &r, Flt minX, Flt minY, Flt maxX, Flt maxY) {
  Rectangle(minX, minY, maxX, maxY).drawColorsV(l, r);
}

// Opens and closes a batch for a single line, so each call costs a draw of its own. Code with many
// lines does better to keep one batch open and call line2D on it.
static void Line2D(const Color &c, const Vec2 &a, const Vec2 &b) {
  DrawBatch.color(c);
  DrawBatch.begin(VTX_2D_FLAT, BATCH_LINES);
  DrawBatch.line2D(a, b);
  DrawBatch.end();
}
void DrawHLine(const Color &c, Flt y, Flt x0, Flt x1) { Line2D(c, Vec2(x0, y), Vec2(x1, y)); }
void DrawVLine(const Color &c, Flt x, Flt y0, Flt y1) { Line2D(c, Vec2(x, y0), Vec2(x, y1)); }

// Takes the corners in order around the quad. As a 3D kind it is depth tested, and its culling
// follows the batch's cull3D switch, which end turns off again.
void DrawQuad3D(const Color &colour, const Vec &a, const Vec &b, const Vec &c, const Vec &d, Bool fill) {
  DrawBatch.color(colour);
  DrawBatch.begin(VTX_3D_FLAT, fill ? BATCH_STRIP : BATCH_LINES | BATCH_STRIP);
  // The outline is a line strip that returns to its start: 5 points make 4 lines.
  Int n = fill ? 4 : 5;
  if (Vtx3DFlat *v = static_cast<Vtx3DFlat *>(DrawBatch.addVertices(n))) {
    if (fill) {
      v[0].pos = a;
      v[1].pos = b;
      // A strip zigzags, so d comes before c: the triangles are a, b, d and b, d, c. In ring order
      // the two would overlap and leave part of the quad empty.
      v[2].pos = d;
      v[3].pos = c;
    } else {
      v[0].pos = a;
      v[1].pos = b;
      v[2].pos = c;
      v[3].pos = d;
      v[4].pos = a;
    }
  }
  DrawBatch.end();
}

// --- images ---

namespace {

// Nothing shows: a coloured form in plain blending with both alphas 0.
Bool Invisible(const Color &colour, const Color &add) {
  // The alpha mode is read at the time of the call, so it must be set before the image is drawn.
  // In other modes the image is sent even with both alphas 0.
  return colour.a == 0 && add.a == 0 && Display.stateCache.alphaMode == 1;
}

// The part of the texture the picture fills, as the largest u and v to sample. A picture 300 wide
// in a texture 512 wide gives 0.586; going on to 1 would show the padding. A texture size of 0
// gives 1.
Vec2 Ratios(const Image &img) {
  return Vec2(img.hwW > 0 ? Flt(img.w) / img.hwW : 1, img.hwH > 0 ? Flt(img.h) / img.hwH : 1);
}

// A strip of the rectangle's corners, texture (0, 0) top-left to t at the bottom-right.
void TexStrip(Byte kind, const Rectangle &r, const Vec2 &t, Bool transpose) {
  DrawBatch.begin(kind, BATCH_STRIP);
  if (Vtx2DTex *v = static_cast<Vtx2DTex *>(DrawBatch.addVertices(4))) {
    Vec2 uv[4] = {Vec2(0, 0), Vec2(t.x, 0), Vec2(0, t.y), Vec2(t.x, t.y)};
    // Swaps u and v as shares of t, which mirrors the picture over its diagonal from the top-left.
    // With t = (0.5, 1) the top-right corner (0.5, 0) becomes (0, 1), the bottom-left's. Both
    // parts of t must differ from 0, as they divide.
    if (transpose)
      for (Vec2 &c : uv) c = Vec2(c.y / t.y * t.x, c.x / t.x * t.y);
    v[0] = {Vec2(r.min.x, r.max.y), uv[0]};
    v[1] = {Vec2(r.max.x, r.max.y), uv[1]};
    v[2] = {Vec2(r.min.x, r.min.y), uv[2]};
    v[3] = {Vec2(r.max.x, r.min.y), uv[3]};
  }
  DrawBatch.end();
}

// TexStrip's quad in the quad run, coloured texel * colour + add; false when the run can't take it.
Bool ImageQuad(const Image &img, const Rectangle &r, const Vec2 &t, Bool transpose, const Color &colour, const Color &add) {
  // False means that nothing was added and the caller has to draw through the batch itself.
  if (!DrawBatch.quadsAvailable()) return false;
  UShort *i;
  Int first;
  if (Vtx2DQuad *v = DrawBatch.addQuads(4, 6, i, first, &img, r)) {
    Vec2 uv[4] = {Vec2(0, 0), Vec2(t.x, 0), Vec2(0, t.y), Vec2(t.x, t.y)};
    if (transpose)
      for (Vec2 &c : uv) c = Vec2(c.y / t.y * t.x, c.x / t.x * t.y);
    // The strip's corners as quad a, b, c, d: its triangles keep their corners and their order.
    v[0] = {Vec2(r.min.x, r.max.y), uv[0], colour, add, DrawBatch.quadClip};
    v[1] = {Vec2(r.max.x, r.max.y), uv[1], colour, add, DrawBatch.quadClip};
    v[2] = {Vec2(r.max.x, r.min.y), uv[3], colour, add, DrawBatch.quadClip};
    v[3] = {Vec2(r.min.x, r.min.y), uv[2], colour, add, DrawBatch.quadClip};
    DrawBatchClass::quadIndices(i, first);
  }
  DrawBatch.doneQuads();
  // True even when addQuads gave null: a quad clipped away entirely is dealt with, and the caller
  // must not draw it again.
  return true;
}

// color() comes first because it flushes and colorAdd() doesn't; the other way round, vertices
// still pending would draw with the new added colour.
void Prepare(const Image &img, const Color &colour, const Color &add) {
  DrawBatch.color(colour);
  DrawBatch.colorAdd(add);
  DrawBatch.image(const_cast<Image *>(&img));
}

// The largest rectangle of the picture's proportions inside r, on the same centre. For a picture
// twice as wide as high, a 3 by 1 rectangle gives 2 by 1, and a 1 by 1 rectangle gives 1 by 0.5.
Rectangle Fitted(const Image &img, const Rectangle &r) {
  Flt f = img.h > 0 ? Flt(img.w) / img.h : 1;
  Flt w = r.max.x - r.min.x, h = r.max.y - r.min.y, aw = std::fabs(w), ah = std::fabs(h);
  Flt fw = aw, fh = ah;
  if (ah > 0 && aw / ah > f) fw = ah * f;
  else fh = f > 0 ? aw / f : ah;
  Vec2 c((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
  // The fit is worked out on absolute sizes and the signs put back here, so a rectangle with
  // swapped edges still draws the picture mirrored.
  Flt sx = w < 0 ? -1.f : 1.f, sy = h < 0 ? -1.f : 1.f;
  return Rectangle(c.x - sx * fw / 2, c.y - sy * fh / 2, c.x + sx * fw / 2, c.y + sy * fh / 2);
}

// The nine-slice grid: 16 vertices, the 8 outer cells or all 9.
void NineSlice(const Image &img, const Rectangle &r, Flt border, Flt fraction, Bool centre, Bool transpose,
               const Color &colour, const Color &add) {
  Flt w = r.max.x - r.min.x, h = r.max.y - r.min.y;
  // The border is held to half the size, so opposite borders meet but don't cross: a border of 8
  // on a width of 10 becomes 5 and the middle column vanishes. The sign follows a mirrored
  // rectangle.
  Flt bx = Min(border, std::fabs(w) / 2) * (w < 0 ? -1.f : 1.f), by = Min(border, std::fabs(h) / 2) * (h < 0 ? -1.f : 1.f);
  Flt xs[4] = {r.min.x, r.min.x + bx, r.max.x - bx, r.max.x};
  Flt ys[4] = {r.max.y, r.max.y - by, r.min.y + by, r.min.y};
  // Texture lines as shares of the picture: a fraction of 0.33 gives 0, 0.33, 0.67 and 1. Corners
  // keep the border's size on screen while the cells between them stretch.
  Flt ts[4] = {0, fraction, 1 - fraction, 1};
  Vec2 k = Ratios(img);
  auto position = [&](Int i, Int j) { return Vec2(xs[i], ys[j]); };
  auto texture = [&](Int i, Int j) { return transpose ? Vec2(ts[j] * k.x, ts[i] * k.y) : Vec2(ts[i] * k.x, ts[j] * k.y); };
  auto indices = [&](UShort *idx, Int first) {
    Int n = 0;
    for (Int j = 0; j < 3; j++)
      for (Int i = 0; i < 3; i++) {
        // Leaving out the middle cell makes 8 * 6 = 48 indices in place of 54; the counts passed
        // when room is asked for must match this.
        if (!centre && i == 1 && j == 1) continue;
        // Rows hold 4 vertices, so the cell below starts 4 further on. For i = 2, j = 1 the
        // corners are first + 6, 7, 11 and 10.
        UShort a = UShort(first + j * 4 + i), b = UShort(a + 1), c = UShort(a + 5), d = UShort(a + 4);
        UShort q[6] = {a, b, d, d, b, c};
        for (Int e = 0; e < 6; e++) idx[n++] = q[e];
      }
  };
  UShort *idx;
  Int first;
  if (DrawBatch.quadsAvailable()) {
    // The grid's lines bound what it covers (a negative border puts the inner ones outside r).
    Rectangle box(position(0, 0), position(0, 0));
    // The diagonal points are enough, since between them they touch all four x lines and all four
    // y lines.
    for (Int k = 1; k < 4; k++) box.include(position(k, k));
    if (Vtx2DQuad *v = DrawBatch.addQuads(16, centre ? 54 : 48, idx, first, &img, box)) {
      for (Int j = 0; j < 4; j++)
        for (Int i = 0; i < 4; i++) v[j * 4 + i] = {position(i, j), texture(i, j), colour, add, DrawBatch.quadClip};
      indices(idx, first);
    }
    DrawBatch.doneQuads();
    return;
  }
  Prepare(img, colour, add);
  DrawBatch.begin(VTX_2D_TEX_COL, 0);
  Ptr p;
  first = DrawBatch.addVerticesIndexed(16, p, centre ? 54 : 48, idx);
  if (first >= 0) {
    Vtx2DTex *v = static_cast<Vtx2DTex *>(p);
    for (Int j = 0; j < 4; j++)
      for (Int i = 0; i < 4; i++) v[j * 4 + i] = {position(i, j), texture(i, j)};
    indices(idx, first);
  }
  DrawBatch.end();
}

} // namespace

// The fallback uses the vertex kind without colour, so it neither sets nor depends on the batch's
// colours.
void Image::draw(const Rectangle &rect) const {
  // texel * 1 + 0 is the texel itself.
  if (ImageQuad(*this, rect, Ratios(*this), false, Color(255, 255, 255, 255), Color(0, 0, 0, 0))) return;
  DrawBatch.image(const_cast<Image *>(this));
  TexStrip(VTX_2D_TEX, rect, Ratios(*this), false);
}

void Image::drawColor(const Color &colour, const Color &add, const Rectangle &rect) const {
  if (Invisible(colour, add)) return;
  if (ImageQuad(*this, rect, Ratios(*this), false, colour, add)) return;
  Prepare(*this, colour, add);
  TexStrip(VTX_2D_TEX_COL, rect, Ratios(*this), false);
}

// Same as drawColor, but with the picture mirrored over its diagonal, so its rows run down the
// rectangle.
void Image::drawColor2(const Color &colour, const Color &add, const Rectangle &rect) const {
  if (Invisible(colour, add)) return;
  if (ImageQuad(*this, rect, Ratios(*this), true, colour, add)) return;
  Prepare(*this, colour, add);
  TexStrip(VTX_2D_TEX_COL, rect, Ratios(*this), true);
}

// Goes past the quad run, which draws with its own techniques. The technique chosen here takes the
// place of the kind's own in begin and is dropped by end, so it lasts for this image only.
void Image::drawSpecial(const Color &colour, const Color &add, const Rectangle &rect) const {
  if (Invisible(colour, add)) return;
  Prepare(*this, colour, add);
  // The size of the whole texture, not of the picture in it, to match texture positions that
  // Ratios has already scaled.
  if (ShaderParam *p = MainShader.params.param(SLOT_IMG_SIZE)) p->setVec2(Vec2(Flt(hwW), Flt(hwH)));
  DrawBatch.shader(MainShader.params.tech(SLOT_DRAW_TEX_HQ));
  TexStrip(VTX_2D_TEX_COL, rect, Ratios(*this), false);
}

// (x, y) is the top-left corner. The picture keeps its proportions and may leave part of the area
// empty, whereas drawCentered stretches it to the full w by h.
void Image::drawRect(const Color &colour, const Color &add, Flt x, Flt y, Flt w, Flt h) const {
  drawFitColor(colour, add, Rectangle(x, y - h, x + w, y));
}

void Image::drawCentered(const Color &colour, const Color &add, const Vec2 &c, Flt w, Flt h) const {
  drawColor(colour, add, Rectangle(c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2));
}

// The u and v limits are shares of the picture, not of the texture: with a picture 300 wide in a
// texture 512 wide, uMax = 0.5 samples up to 0.293.
void Image::drawPart(const Color &colour, const Color &add, Flt x, Flt y, Flt w, Flt h, Flt uMin, Flt vMin, Flt uMax,
                     Flt vMax) const {
  if (Invisible(colour, add)) return;
  Vec2 k = Ratios(*this);
  if (DrawBatch.quadsAvailable()) {
    DrawBatch.quad2D(x, y, x + w, y - h, uMin * k.x, vMin * k.y, uMax * k.x, vMax * k.y, colour, add, this);
    DrawBatch.doneQuads();
    return;
  }
  Prepare(*this, colour, add);
  DrawBatch.begin(VTX_2D_TEX_COL, BATCH_STRIP);
  if (Vtx2DTex *v = static_cast<Vtx2DTex *>(DrawBatch.addVertices(4))) {
    v[0] = {Vec2(x, y), Vec2(uMin * k.x, vMin * k.y)};
    v[1] = {Vec2(x + w, y), Vec2(uMax * k.x, vMin * k.y)};
    v[2] = {Vec2(x, y - h), Vec2(uMin * k.x, vMax * k.y)};
    v[3] = {Vec2(x + w, y - h), Vec2(uMax * k.x, vMax * k.y)};
  }
  DrawBatch.end();
}

void Image::drawFit(const Rectangle &rect) const { draw(Fitted(*this, rect)); }

void Image::drawFitColor(const Color &colour, const Color &add, const Rectangle &rect) const {
  drawColor(colour, add, Fitted(*this, rect));
}

// scale is the number of repeats per unit of width, and f keeps the tiles in proportion: for a
// picture twice as wide as high, scale 4 on a 1 by 1 rectangle gives 4 tiles across and 8 down.
// Ratios is not applied, so what repeats is the whole texture.
void Image::drawTile(const Color &colour, const Color &add, const Rectangle &rect, Flt scale) const {
  if (Invisible(colour, add)) return;
  Prepare(*this, colour, add);
  // After Prepare, since flushing a pending quad run clears the sampler. The run itself draws with
  // no sampler set on the image, which is why tiling doesn't use it.
  DrawBatch.useShader2();
  Flt f = h > 0 ? Flt(w) / h : 1;
  TexStrip(VTX_2D_TEX_COL, rect, Vec2((rect.max.x - rect.min.x) * scale, f * (rect.max.y - rect.min.y) * scale), false);
}

// Runs the picture around the frame as a band, v from 0 at the outer edge to 1 at the inner, with
// u counting repeats. A picture twice as wide as high in a band 0.1 wide repeats every 0.2, so a
// side of length 1 takes 5.
void Image::drawTileBorder(const Color &colour, const Color &add, const Rectangle &r, Flt width) const {
  if (Invisible(colour, add)) return;
  Prepare(*this, colour, add);
  DrawBatch.useShader3();
  Flt f = h > 0 ? Flt(w) / h : 1, unit = f * width;
  Vec2 outer[5] = {Vec2(r.min.x, r.max.y), Vec2(r.max.x, r.max.y), Vec2(r.max.x, r.min.y), Vec2(r.min.x, r.min.y),
                   Vec2(r.min.x, r.max.y)};
  Vec2 inner[5] = {Vec2(r.min.x + width, r.max.y - width), Vec2(r.max.x - width, r.max.y - width),
                   Vec2(r.max.x - width, r.min.y + width), Vec2(r.min.x + width, r.min.y + width),
                   Vec2(r.min.x + width, r.max.y - width)};
  DrawBatch.begin(VTX_2D_TEX_COL, 0);
  Ptr p;
  UShort *idx;
  Int first = DrawBatch.addVerticesIndexed(10, p, 24, idx);
  if (first >= 0) {
    Vtx2DTex *v = static_cast<Vtx2DTex *>(p);
    Flt u = 0;
    for (Int k = 0; k < 5; k++) {
      // Sides are parallel to an axis, so one of the two differences is 0 and the sum is the
      // side's length. The first corner is stored again as the fifth point because its u there is
      // the full count, not 0.
      if (k) u += (std::fabs(outer[k].x - outer[k - 1].x) + std::fabs(outer[k].y - outer[k - 1].y)) / (unit > 0 ? unit : 1);
      v[k] = {outer[k], Vec2(u, 0)};
      v[5 + k] = {inner[k], Vec2(u, 1)};
    }
    for (Int e = 0; e < 4; e++) {
      // The inner points follow the five outer ones, so a + 5 lies inside a, and a + 6 inside b.
      UShort a = UShort(first + e), b = UShort(a + 1), c = UShort(a + 6), d = UShort(a + 5);
      UShort q[6] = {a, b, d, d, b, c};
      for (Int k = 0; k < 6; k++) idx[e * 6 + k] = q[k];
    }
  }
  DrawBatch.end();
}

// Leaves the middle cell open; drawBorderColor fills it, and drawBorderColor2 fills it and mirrors
// the picture over its diagonal.
void Image::drawBorder(const Color &colour, const Color &add, const Rectangle &rect, Flt border, Flt fraction) const {
  if (Invisible(colour, add)) return;
  NineSlice(*this, rect, border, fraction, false, false, colour, add);
}

void Image::drawBorderColor(const Color &colour, const Color &add, const Rectangle &rect, Flt border, Flt fraction) const {
  if (Invisible(colour, add)) return;
  NineSlice(*this, rect, border, fraction, true, false, colour, add);
}

void Image::drawBorderColor2(const Color &colour, const Color &add, const Rectangle &rect, Flt border, Flt fraction) const {
  if (Invisible(colour, add)) return;
  NineSlice(*this, rect, border, fraction, true, true, colour, add);
}

void ImageDrawBorder(const Image &image, const Color &colour, const Color &add, const Vec2 &tl, Flt width, Flt height,
                     Flt border, Flt fraction) {
  image.drawBorderColor(colour, add, Rectangle(tl.x, tl.y - height, tl.x + width, tl.y), border, fraction);
}

// The alpha mode is changed and not put back here, so a caller that needs the earlier one must set
// it again.
void Image::drawBillboard(const Color &colour, Flt halfWidth, Flt halfHeight, const Vec &pos, Byte alphaMode) const {
  SetAlphaMode(alphaMode);
  DrawBatch.image(const_cast<Image *>(this));
  // The technique grows each corner from the position in view space by the half size.
  DrawBatch.begin(VTX_BILLBOARD, BATCH_STRIP);
  if (Vtx3DBillboard *v = static_cast<Vtx3DBillboard *>(DrawBatch.addVertices(4))) {
    const Vec2 corner[4] = {Vec2(0, 0), Vec2(1, 0), Vec2(0, 1), Vec2(1, 1)};
    // The four vertices share one position and differ only in corner, from which the technique
    // tells which way to grow.
    for (Int i = 0; i < 4; i++) v[i] = {pos, pos, corner[i], Vec2(halfWidth, halfHeight), colour};
  }
  DrawBatch.end();
}

// Fits 1 and 3 fill the screen's width, 2 and 4 its height; 1 and 2 centre the picture on the
// other axis, 3 starts at the top and 4 at the left, with offset moving it along that axis.
// Another value leaves the size 0.
void Image::drawFs(const Color &colour, const Color &add, Int fit, Flt offset, Flt scale, Flt x, Flt y, Bool hq) const {
  Flt f = h > 0 ? Flt(w) / h : 1, sw = Display.extent.x, sh = Display.extent.y;
  // Picks the side that touches first, so the whole picture stays visible with bars beside it.
  if (fit == 0) fit = f > Display.extentRatio ? 1 : 2;
  Flt left = 0, top = 0, width = 0, height = 0;
  if (fit == 1 || fit == 3) {
    width = 2 * sw;
    height = 2 * sw / f;
    left = -sw;
    top = sh + offset;
    // The extents are half sizes. With sw = 1.6, sh = 1 and f = 2 the height is 1.6, so top drops
    // by 1 - 0.8 = 0.2 and the picture spans 0.8 to -0.8.
    if (fit == 1) top -= sh - height / 2;
  } else if (fit == 2 || fit == 4) {
    height = 2 * sh;
    width = 2 * sh * f;
    left = offset - sw;
    top = sh;
    if (fit == 2) left += sw - width / 2;
  }
  Rectangle r;
  // Position and size are both scaled, so the picture grows about the screen's centre, and x and y
  // are scaled too.
  r.min.x = (x + left) * scale;
  r.max.y = (y + top) * scale;
  r.max.x = r.min.x + width * scale;
  r.min.y = r.max.y - height * scale;
  if (hq) drawSpecial(colour, add, r);
  else drawColor(colour, add, r);
}

Bool Image::createSoftTry(Int w, Int h, Int d, ImageType type) { return createTry(w, h, d, type, IMAGE_SOFT, 1, false); }
Image &Image::createSoft(Int w, Int h, Int d, ImageType type) { return create(w, h, d, type, IMAGE_SOFT, 1, false); }

// --- the Gui's images ---

void DrawGuiOutline(const Rectangle &rect) {
  if (GuiImages.highlight.a) rect.draw(GuiImages.highlight, false);
}

void DrawGuiIcon(Int kind, const Vec2 &centre, Flt size, const Color &colour) {
  // Kinds count from 1 and the array from 0; a kind out of range or an icon not set draws nothing.
  if (kind < 1 || kind > 5 || !GuiImages.icons[kind - 1]) return;
  GuiImages.icons[kind - 1]->drawCentered(colour, Color(0, 0, 0, 0), centre, size, size);
}

// Grown by s with a border of s, the frame's inner edge falls on r, so the shadow lies around the
// rectangle and its open middle leaves the content undarkened.
void DrawShadowRect(Byte alpha, const Rectangle &r, Flt s) {
  if (!GuiImages.shadow) return;
  GuiImages.shadow->drawBorder(Color(0, 0, 0, alpha), Color(0, 0, 0, 0),
                               Rectangle(r.min.x - s, r.min.y - s, r.max.x + s, r.max.y + s), s, 0.33f);
}

void DrawShadow(Byte alpha, const Rectangle &r, Flt s, Flt o) {
  if (!GuiImages.shadow) return;
  Rectangle g(r.min.x - (1 - o) * s, r.min.y - (1 + o) * s, r.max.x + (1 + o) * s, r.max.y + (1 - o) * s);
  GuiImages.shadow->drawBorderColor(Color(0, 0, 0, alpha), Color(0, 0, 0, 0), g, s, 0.33f);
}

// --- ClampRectSize ---

namespace {
// One axis: lo and hi of old and fresh, the limits; bottomMoves: without a scale point the low
// edge follows the high one (the top stays).
void ClampAxis(Flt oldLo, Flt oldHi, Flt &lo, Flt &hi, Flt minSize, Flt maxSize, Bool lowEdgeMoves) {
  Flt w = hi - lo;
  // A size within the limits leaves both edges exactly as they came.
  if (!(w < minSize || w > maxSize)) return;
  Flt c = w >= maxSize ? maxSize : minSize;
  Flt ow = oldHi - oldLo;
  Flt k = ow > 0 ? w / ow : 1;
  if (ow > 0 && k != 1) {
    // Solves lo = p + (oldLo - p) * k for the point p that the resize left in place, then scales
    // the old edges about it to size c. Old 0..10 dragged to -10..10 with a maximum of 15 gives k
    // = 2, p = 10 and the result -5..10: the right edge holds still.
    Flt p = (lo - oldLo * k) / (1 - k);
    lo = p + (oldLo - p) * c / ow;
    hi = p + (oldHi - p) * c / ow;
  } else if (lowEdgeMoves) {
    lo = hi - c;
  } else {
    hi = lo + c;
  }
}
} // namespace

// limits is not a place on the screen: its min holds the smallest width and height, its max the
// largest. Where no fixed point exists, the left and top edges stay.
Rectangle ClampRectSize(const Rectangle &old, const Rectangle &fresh, const Rectangle &limits) {
  Rectangle r = fresh;
  ClampAxis(old.min.x, old.max.x, r.min.x, r.max.x, limits.min.x, limits.max.x, false);
  ClampAxis(old.min.y, old.max.y, r.min.y, r.max.y, limits.min.y, limits.max.y, true);
  return r;
}

} // namespace KV
