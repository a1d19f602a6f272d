// Text drawing through the drawing batch: one pixel-aligned quad per character, inline colour
// codes, the selection highlight and the caret; lines in a rectangle.
#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "graphics/Font.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/ShaderParam.h"
#include "graphics/TextStyle.h"
#include "math/Rectangle.h"
#include "math/Scalar.h"
#include "misc/App.h"
#include "misc/Char.h"

#include <cstring>

namespace KV {

// Null keeps the caret shown. When set, it is asked each time a row reaches its caret; true hides
// the caret but leaves the selection highlight.
Bool (*TextCaretHidden)() = nullptr;

namespace {

void SetParam(Int slot, Flt v) {
  if (ShaderParam *p = MainShader.params.param(slot)) p->setFlt(v);
}

void MipBias(Flt bias) {
  if (!D3DDevice) return;
  UInt bits;
  // The sampler state takes a UInt, so the float travels as its bit pattern, not as a converted
  // number: -0.5 goes as 0xBF000000, where a cast would lose it.
  std::memcpy(&bits, &bias, 4);
  D3DDevice->setSamplerState(0, GPU::SAMP_MIPMAPLODBIAS, bits);
}

// Glyph quads face the screen, so anisotropy adds nothing to them, while GL's software renderer
// blurs a glyph drawn 1:1 through its anisotropic filter by about a pixel: sampler 0 filters
// linearly while a text draws and gets the anisotropic filter back after.
Bool GlyphFilter(Bool text) {
  // True tells the caller that the filter was changed and needs the second call with false. That
  // call passes this same test, so the cached filter must still read anisotropic when the text is
  // done.
  if (!D3DDevice || Display.stateCache.samplerMin != GPU::FILTER_ANISOTROPIC) return false;
  D3DDevice->setSamplerState(0, GPU::SAMP_MINFILTER, text ? GPU::FILTER_LINEAR : GPU::FILTER_ANISOTROPIC);
  return true;
}

Char CharAt(CChar8 *t8, CChar *t16, Int i) { return t16 ? t16[i] : WidenChar(t8[i]); }

// AlignToPixelX with its factors worked out once a text rather than once a character.
struct PixelAlignX {
  // The factors are read from Display when the object is built, so build one for each draw and
  // don't keep it across a change of display size.
  Flt w = Display.extent.x, toPixels = Flt(Display.width) / (2 * Display.extent.x), toScreen = 2 * Display.extent.x / Flt(Display.width);
  // With extent 1 and width 800, x 0.001 becomes pixel 400.4, rounds to 400 and comes back as 0.
  // The small subtraction makes an exact half such as 400.5 settle on the lower pixel instead of
  // flickering between two.
  Flt operator()(Flt x) const { return Flt(Round((x + w) * toPixels - 0.001f)) * toScreen - w; }
};

} // namespace

// Kinds 0 and 3 take the style's value, for colour and shadow separately, so one code can change
// either alone. Per channel, the colour goes into the blend factor and the vertices carry alpha
// only. The blend factor holds for a whole draw, so glyphs already batched are flushed first or
// they would take the new colour.
void SetTextDrawColor(Bool perChannel, const TextCode *code, const TextStyle &style) {
  Color c = code && code->colorKind != 0 && code->colorKind != 3 ? code->colour : style.color;
  if (perChannel) {
    DrawBatch.flush();
    SetBlendFactor(c);
    DrawBatch.color(Color(c.a, c.a, c.a, c.a));
  } else {
    DrawBatch.color(c); // flushes before the shadow changes
    Byte shadow = code && code->shadowKind != 0 && code->shadowKind != 3 ? code->shadow : style.shadow;
    SetParam(SLOT_FONT_SHADOW, shadow / 255.f);
  }
}

// Draws a thin upright bar hanging down from pos, a tenth as wide as it is tall: height 0.08 gives
// a width of 0.008.
void DrawUnderline(const Color &colour, const Vec2 &pos, Flt height) {
  Rectangle(pos.x, pos.y - height, pos.x + height * 0.1f, pos.y).draw(colour, true);
}

// Covers one character cell, topLeft being its upper left corner. A character of 0, which DrawText
// passes at the end of a row, has no glyph to measure and gets the fixed cell's width or half the
// height. A character without a record gets width 0.
void DrawTextCaret(const TextStyle &style, const Vec2 &topLeft, Flt height, Int character) {
  const Font &font = style.fontOrDefault();
  Flt w;
  if (character <= 0 || character >= 0x10000)
    w = style.spacingMode == 0 ? style.spacing * style.size.x : height / 2;
  else {
    const FontChar *r = font.record16(Char(character));
    w = r && font.pixelHeight ? r->width * style.size.x / font.pixelHeight : 0;
  }
  // The mode returned here is put back after the rectangle, otherwise whatever is drawn next would
  // invert too.
  Byte old = SetAlphaMode(10); // inverting
  Rectangle(topLeft.x, topLeft.y - height, topLeft.x + w, topLeft.y).draw(Color(255, 255, 255, 255), true);
  SetAlphaMode(old);
}

// Measures and aligns the row, then walks its characters with a pen through one of two paths,
// noting where the pen stands at the cursor and selection. The caret and highlight are drawn last
// from those notes. The codes' positions are pointers compared with text16, so both must refer to
// the same buffer, and 8-bit text ignores codes.
void DrawText(const TextStyle &style, Flt x, Flt y, CChar8 *text8, CChar *text16, Int maxChars, const TextCode *codes,
              Int codeCount, Int offset) {
  if (text16) text8 = nullptr;
  if (!text8 && !text16) return;
  const Font &font = style.fontOrDefault();
  if (!font.is()) return;
  Int cursor = -1, selection = -1;
  Bool overwrite = false;
  if (style.edit && App.active) {
    // The edit state counts from the start of the whole text, this row from its own first
    // character. With offset 10, cursor 12 becomes 2; a cursor in another row falls outside
    // 0..length and draws nothing here.
    cursor = style.edit->cursor - offset;
    selection = style.edit->selectionStart - offset;
    overwrite = style.edit->overwrite;
  }
  Int length = 0;
  while (CharAt(text8, text16, length) && (maxChars < 0 || length < maxChars)) length++;

  Flt sx = style.size.x / font.pixelHeight, sy = style.size.y / font.pixelHeight;
  Flt g = style.spacing * style.size.y;
  // Text that starts at the point is shifted by w * 0, so its width needn't be measured.
  Flt w = style.align.x == 1 ? 0 : (text16 ? style.textWidth(text16, maxChars) : style.textWidth8(text8, maxChars));
  // The factor on w is 0 for align.x 1, -0.5 for 0 and -1 for -1. Vertically, align.y 1 raises the
  // top by a full size.y and -1 by nothing. The paddings move the corner outwards because each
  // quad includes the glyph's padding.
  Vec2 start(x + w * (style.align.x / 2 - 0.5f) - font.paddingLeft * sx,
             y + font.paddingTop * sy + style.size.y * (style.align.y + 1) / 2);
  // In fixed cells the pen marks the middle of a cell, since each glyph is centred on it, so it
  // starts half a cell in.
  if (style.spacingMode == 0) start.x += g / 2;
  // One snap of y serves the whole row, as y doesn't change again; x is snapped again at each
  // glyph.
  AlignToPixel(start);
  Flt quadH = (font.paddingTop + font.paddingBottom) * sy + style.size.y;
  Flt extraW = (font.paddingLeft + font.paddingRight) * sx;
  Flt pen = start.x, penCursor = start.x, penSelection = start.x;
  Bool perChannel = font.pageMode != 0;
  // A glyph's advance from the record in hand: charWidth16 without its second look-up.
  auto advance = [&](const FontChar *r, Int i) -> Int {
    // Without a record the glyph's own advance is 0, but the caller still adds the spacing g.
    if (!r || style.spacingMode == 0) return 0;
    if (style.spacingMode == 1) return r->width;
    // Kerning looks at the following character, which for the last one is the terminator or the
    // first character after the row.
    return style.spacingMode == 2
               ? r->width + Font::kerning(r, text16 ? font.record16(text16[i + 1]) : font.record8(text8[i + 1]))
               : 0;
  };

  // Per-channel fonts change the blend factor with the colour, and depth-tested text needs its own
  // shader and depth states, so both take the second path.
  Bool quads = length && !perChannel && !Display.draw2DDepth && DrawBatch.quadsAvailable();
  if (quads) {
    // The glyphs join the 2D quad run: colour, shadow and shade in their vertices, the shade's
    // strength in their section.
    Int code = text16 && codes ? TextCodeFind(text16, codes, codeCount) : -1;
    Color mul;
    Byte shadow;
    const Flt shade = style.shade / 255.f;
    auto setColor = [&](const TextCode *tc) {
      mul = tc && tc->colorKind != 0 && tc->colorKind != 3 ? tc->colour : style.color;
      shadow = tc && tc->shadowKind != 0 && tc->shadowKind != 3 ? tc->shadow : style.shadow;
    };
    setColor(code >= 0 ? &codes[code] : nullptr);
    // code now indexes the next code to apply. When none was in force at the start, -1 becomes 0,
    // the first of the list.
    code++;
    PixelAlignX align;
    DrawBatch.newText = true;
    for (Int i = 0; i < length; i++) {
      if (i == cursor) penCursor = pen;
      if (i == selection) penSelection = pen;
      // Codes must be sorted by position, since the loop stops at the first one further on.
      // Several at one character are applied in order and the last wins.
      for (; text16 && codes && code < codeCount && codes[code].pos <= text16 + i; code++) setColor(&codes[code]);
      Char c = CharAt(text8, text16, i);
      const FontChar *r = text16 ? font.record16(c) : font.record8(text8[i]);
      if (c != u' ' && r) {
        Flt left = pen;
        if (style.spacingMode == 0) left -= (r->width / 2) * sx;
        // Only the quad's edge is snapped. The pen keeps its exact value, so rounding doesn't add
        // up along the row.
        left = align(left);
        Flt qw = r->width * sx + extraW;
        DrawBatch.glyph2D(left, start.y, left + qw, start.y - quadH, r->tex[0], r->tex[1], r->tex[2], r->tex[3], mul, shadow,
                          shade, &font.pages[r->page]);
      }
      // Runs for spaces and missing glyphs too, which draw nothing but still take up room.
      pen += advance(r, i) * sx + g;
    }
    DrawBatch.doneQuads();
  } else if (length) {
    MipBias(-Display.settings.textSharpness);
    Bool linear = GlyphFilter(true);
    // Read here so that the restoring call further down has the right value even when the
    // per-channel branch doesn't change the mode.
    Byte oldAlpha = Display.stateCache.alphaMode;
    if (perChannel) {
      oldAlpha = SetAlphaMode(11);
      DrawBatch.colorAdd(Color(0, 0, 0, 0));
    }
    Vec2 pixels = ScreenToPixelSize(style.size);
    // Worked out once from the style's own colour and pixel size; inline colour codes don't change
    // it.
    SetParam(SLOT_FONT_POW, FontPowFor(pixels.x, pixels.y, style.color));
    SetParam(SLOT_FONT_SHADE, style.shade / 255.f);
    Int code = text16 && codes ? TextCodeFind(text16, codes, codeCount) : -1;
    SetTextDrawColor(perChannel, code >= 0 ? &codes[code] : nullptr, style);
    code++;
    Bool depth = Display.draw2DDepth;
    Bool oldTest = Display.stateCache.depthTest, oldWrite = Display.stateCache.depthWrite;
    if (depth) {
      SetDepthTestLocked(true);
      // The glyphs are tested against the depth buffer but leave it as it was.
      SetDepthWrite(false);
      DrawBatch.shader(MainShader.params.tech(SLOT_FONT_D));
    }
    PixelAlignX align;
    const Image *page = nullptr; // bound last; nothing in the loop unbinds it
    for (Int i = 0; i < length; i++) {
      if (i == cursor) penCursor = pen;
      if (i == selection) penSelection = pen;
      for (; text16 && codes && code < codeCount && codes[code].pos <= text16 + i; code++)
        SetTextDrawColor(perChannel, &codes[code], style);
      Char c = CharAt(text8, text16, i);
      const FontChar *r = text16 ? font.record16(c) : font.record8(text8[i]);
      if (c != u' ' && r) {
        const Image *charPage = &font.pages[r->page];
        // Binds on a change of page only, so a row whose glyphs share one page binds once.
        if (charPage != page) DrawBatch.image(const_cast<Image *>(page = charPage));
        Flt left = pen;
        if (style.spacingMode == 0) left -= (r->width / 2) * sx;
        left = align(left);
        Flt qw = r->width * sx + extraW;
        if (perChannel) DrawBatch.imageQuad(left, start.y, qw, quadH, r->tex[0], r->tex[1], r->tex[2], r->tex[3]);
        else DrawBatch.imageQuadColors(left, start.y, qw, quadH, r->tex[0], r->tex[1], r->tex[2], r->tex[3]);
      }
      pen += advance(r, i) * sx + g;
    }
    // Ends the batch before the states go back, otherwise pending glyphs would be drawn with the
    // restored ones.
    DrawBatch.end();
    DrawBatch.shader(nullptr);
    MipBias(0);
    if (linear) GlyphFilter(false);
    SetAlphaMode(oldAlpha);
    if (depth) {
      // The lock comes off first, then the test and write states saved before it are put back.
      UnlockDepthTest();
      SetDepthTest(oldTest);
      SetDepthWrite(oldWrite);
    }
  }
  // The loop stops before length, so a position after the last character takes the final pen. For
  // an empty text that is the start, which lets an empty edit field show its caret.
  if (cursor == length) penCursor = pen;
  if (selection == length) penSelection = pen;

  if (cursor >= 0 && cursor <= length) {
    // The caret and highlight start at the character's left edge, not at its padding.
    Flt padX = font.paddingLeft * sx, top = start.y;
    if (selection >= 0 && selection <= length && selection != cursor) {
      // The selection may start on either side of the cursor, hence Min and Max; equal positions
      // mean nothing is selected.
      Flt a = Min(penCursor, penSelection) + padX, b = Max(penCursor, penSelection) + padX;
      Rectangle(a, top - quadH, b, top).draw(Color(51, 128, 204, 64), true);
    }
    if (!(TextCaretHidden && TextCaretHidden())) {
      if (overwrite)
        DrawTextCaret(style, Vec2(penCursor + padX, top), quadH, cursor < length ? Int(CharAt(text8, text16, cursor)) : 0);
      else DrawUnderline(style.color, Vec2(penCursor + padX, top), quadH);
    }
  }
}

void DrawTextAt(const TextStyle &style, const Vec2 &pos, CChar *text, Int maxChars) {
  DrawText(style, pos.x, pos.y, nullptr, text, maxChars);
}

void DrawTextLines(const TextStyle &style, const Rectangle &rect, const Memc<TextRow> &lines, const TextCode *codes,
                   Int codeCount) {
  Int n = lines.count;
  if (!n) return;
  Flt lineH = style.lineSpacing * style.size.y;
  // The anchor matches the alignment: align.x 1 gives the left edge, 0 the middle, -1 the right
  // edge.
  Flt x = rect.min.x + (rect.max.x - rect.min.x) * (0.5f - style.align.x / 2);
  // This is the first row's y; later rows go down from it. For a rectangle from 0 to 1, three
  // rows, lineH 0.1 and align.y 0, it is 0.5 * (1 - 0.2) + 0.2 = 0.6, so the rows sit at 0.6, 0.5
  // and 0.4, centred on 0.5.
  Flt y = (0.5f - style.align.y / 2) * (rect.max.y - (rect.min.y + (n - 1) * lineH)) + rect.min.y + (n - 1) * lineH;
  for (Int i = 0; i < n; i++)
    DrawText(style, x, y - i * lineH, nullptr, lines[i].start, lines[i].length, codes, codeCount, lines[i].offset);
}

void DrawTextInRect(const TextStyle &style, const Rectangle &rect, CChar *text, Int wrapMode, const TextCode *codes,
                    Int codeCount) {
  if (!text || !text[0]) return;
  Memc<TextRow> lines;
  // The rows point into text rather than holding copies, so text must stay unchanged until they
  // are drawn.
  SplitTextLines(text, style, rect.max.x - rect.min.x, wrapMode, lines);
  DrawTextLines(style, rect, lines, codes, codeCount);
}

} // namespace KV
