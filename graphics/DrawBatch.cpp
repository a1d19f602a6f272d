// Immediate drawing batch: vertex kinds and their declarations, creation and reset, begin, adding
// vertices and indices, flushes, colour and image, shapes.
#include "graphics/DrawBatch.h"
#include "graphics/Image.h"

#include "graphics/Display.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "graphics/Shader.h"
#include "misc/App.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KV {

DrawBatchClass DrawBatch;
ShaderTech *DrawBatchKindTechs[VTX_KINDS] = {};

// --- vertex kinds ---

namespace {

using namespace GPU;

struct KindLayout {
  Int size;
  Int count;
  VertexElement elements[12];
};

// Kinds 1..14, then the two terrain layouts (15, 16). The colour of the 2D and 3D kinds is
// COLOR 1 ("vCol1"); kind 14 also has COLOR 0.
const KindLayout Layouts[17] = {
    {0, 0, {}},
    {8, 1, {{0, DECL_FLOAT2, USAGE_POSITION, 0}}},
    {12, 2, {{0, DECL_FLOAT2, USAGE_POSITION, 0}, {8, DECL_UBYTE4N, USAGE_COLOR, 1}}},
    {16, 2, {{0, DECL_FLOAT2, USAGE_POSITION, 0}, {8, DECL_FLOAT2, USAGE_TEXCOORD, 0}}},
    {16, 2, {{0, DECL_FLOAT2, USAGE_POSITION, 0}, {8, DECL_FLOAT2, USAGE_TEXCOORD, 0}}},
    {24, 3, {{0, DECL_FLOAT2, USAGE_POSITION, 0}, {8, DECL_FLOAT2, USAGE_TEXCOORD, 0}, {16, DECL_FLOAT2, USAGE_TEXCOORD, 1}}},
    {20, 3, {{0, DECL_FLOAT2, USAGE_POSITION, 0}, {8, DECL_FLOAT2, USAGE_TEXCOORD, 0}, {16, DECL_FLOAT1, USAGE_PSIZE, 0}}},
    {12, 1, {{0, DECL_FLOAT3, USAGE_POSITION, 0}}},
    {16, 2, {{0, DECL_FLOAT3, USAGE_POSITION, 0}, {12, DECL_UBYTE4N, USAGE_COLOR, 1}}},
    {44, 5, {{0, DECL_FLOAT3, USAGE_POSITION, 0}, {12, DECL_FLOAT3, USAGE_POSITION, 1}, {24, DECL_FLOAT2, USAGE_TEXCOORD, 0},
             {32, DECL_FLOAT2, USAGE_TEXCOORD, 1}, {40, DECL_UBYTE4N, USAGE_COLOR, 1}}},
    {48, 6, {{0, DECL_FLOAT3, USAGE_POSITION, 0}, {12, DECL_FLOAT3, USAGE_POSITION, 1}, {24, DECL_FLOAT2, USAGE_TEXCOORD, 0},
             {32, DECL_FLOAT2, USAGE_TEXCOORD, 1}, {40, DECL_FLOAT1, USAGE_PSIZE, 0}, {44, DECL_UBYTE4N, USAGE_COLOR, 1}}},
    {24, 2, {{0, DECL_FLOAT3, USAGE_POSITION, 0}, {12, DECL_FLOAT3, USAGE_NORMAL, 0}}},
    {36, 4, {{0, DECL_FLOAT3, USAGE_POSITION, 0}, {12, DECL_FLOAT3, USAGE_NORMAL, 0}, {24, DECL_FLOAT2, USAGE_TEXCOORD, 0},
             {32, DECL_UBYTE4N, USAGE_COLOR, 1}}},
    {60, 6, {{0, DECL_FLOAT3, USAGE_POSITION, 0}, {12, DECL_FLOAT3, USAGE_NORMAL, 0}, {24, DECL_FLOAT4, USAGE_TANGENT, 0},
             {40, DECL_FLOAT2, USAGE_TEXCOORD, 0}, {48, DECL_FLOAT2, USAGE_TEXCOORD, 1}, {56, DECL_UBYTE4N, USAGE_COLOR, 1}}},
    {96, 12, {{0, DECL_FLOAT3, USAGE_POSITION, 0}, {12, DECL_FLOAT3, USAGE_POSITION, 1}, {24, DECL_FLOAT3, USAGE_NORMAL, 0},
              {36, DECL_FLOAT4, USAGE_TANGENT, 0}, {52, DECL_FLOAT2, USAGE_TEXCOORD, 0}, {60, DECL_FLOAT2, USAGE_TEXCOORD, 1},
              {68, DECL_FLOAT2, USAGE_TEXCOORD, 2}, {76, DECL_UBYTE4N, USAGE_COLOR, 1}, {80, DECL_UBYTE4N, USAGE_COLOR, 0},
              {84, DECL_UBYTE4, USAGE_BLENDINDICES, 0}, {88, DECL_FLOAT1, USAGE_BLENDWEIGHT, 0}, {92, DECL_FLOAT1, USAGE_PSIZE, 0}}},
    {32, 3, {{0, DECL_FLOAT3, USAGE_POSITION, 0}, {12, DECL_FLOAT3, USAGE_NORMAL, 0}, {24, DECL_FLOAT2, USAGE_TEXCOORD, 0}}},
    {0, 3, {{0, DECL_FLOAT3, USAGE_POSITION, 0, 1}, {12, DECL_FLOAT3, USAGE_NORMAL, 0, 1}, {0, DECL_FLOAT2, USAGE_TEXCOORD, 0, 0}}},
};

// Cull mode per kind: 2 follows the batch's culling switch.
const Byte KindCull[VTX_KINDS] = {0, 0, 0, 0, 0, 0, 0, 2, 2, 0, 0, 1, 0, 0, 1};

// The main shader's table slot of each kind's technique (0: none).
const Int KindTechSlots[VTX_KINDS] = {0, SLOT_DRAW_2D_FLAT, SLOT_DRAW_2D_COL, SLOT_DRAW_TEX, SLOT_DRAW_TEX_C,
                                      SLOT_DRAW_MASK, SLOT_FONT, SLOT_DRAW_3D_FLAT, SLOT_DRAW_3D_COL, SLOT_BILB, 0, 0,
                                      SLOT_SIMPLE, SLOT_SIMPLE, 0};

constexpr Int MAX_BATCH_VERTICES = 65535; // 16-bit indices

// The quad run's buffers: room for the quads of a window of controls and their texts.
constexpr Int QUAD_VERTICES = 32768, QUAD_INDICES = 73728;
// A run's section kind beside the quad kinds: a line list of flat colour.
constexpr Int RUN_LINES = QUAD_KINDS;
// Sections a run holds at most (more draw what is pending first), and the side of the grid's cells
// in pixels, which file the areas the overlap test looks at.
constexpr Int RUN_SECTIONS = 64, RUN_CELL = 32;
// The position and the texture position read as one attribute; the colours as integral bytes.
const VertexElement QuadElements[4] = {{0, DECL_FLOAT4, USAGE_POSITION, 0},
                                       {16, DECL_UBYTE4, USAGE_COLOR, 0},
                                       {20, DECL_UBYTE4, USAGE_COLOR, 1},
                                       {24, DECL_FLOAT4, USAGE_TEXCOORD, 2}};
VertexBuffer QuadVertices; // dynamic
IndexBuffer QuadIndices;   // dynamic, 16-bit

ShaderParam *ColorParam[2] = {}, *NormalDecodeParam = nullptr, *FontShadeParam = nullptr;
ShaderImage *ColImage = nullptr, *Col1Image = nullptr;

// The target's pixels a box in screen units can light, through the screen transform of 2D drawing
// over the whole target: the first and the last column and row (x0, y0, x1, y1) whose centres lie
// in the box grown by margin pixels. A triangle lights the pixels whose centres it covers; the
// margin takes in the snapping of its corners (a sixteenth of a pixel, the coarsest GL allows),
// a line's the pixels it passes beside.
Vec4 PixelArea(const Rectangle &b, Flt margin) {
  const Flt wide = 1 << 30;
  if (Renderer.targetWidth <= 0 || Renderer.targetHeight <= 0) return Vec4(-wide, -wide, wide, wide);
  const Vec4 &k = DrawBatch.screenTransform;
  Flt tw = Flt(Renderer.targetWidth) * 0.5f, th = Flt(Renderer.targetHeight) * 0.5f;
  Flt x0 = (b.min.x * k.x + k.z + 1) * tw, x1 = (b.max.x * k.x + k.z + 1) * tw;
  Flt y0 = (1 - (b.max.y * k.y + k.w)) * th, y1 = (1 - (b.min.y * k.y + k.w)) * th;
  margin += 0.5f; // pixel centres
  return Vec4(std::ceil(Min(x0, x1) - margin), std::ceil(Min(y0, y1) - margin), std::floor(Max(x0, x1) + margin - 1),
              std::floor(Max(y0, y1) + margin - 1));
}
// Whether two areas share a pixel.
Bool Overlap(const Vec4 &a, const Vec4 &b) { return a.x <= b.z && b.x <= a.z && a.y <= b.w && b.y <= a.w; }

} // namespace

Int VertexKindSize(Int kind) { return kind >= 1 && kind <= 14 ? Layouts[kind].size : 0; }

void SetNormalDecode(Bool compressed) {
  if (!NormalDecodeParam) NormalDecodeParam = FindShaderParam("VtxNrmMulAdd");
  if (NormalDecodeParam) NormalDecodeParam->setVec2(compressed ? Vec2(2, -1) : Vec2(1, 0));
}

// --- creation and reset ---

void DrawBatchClass::create() {
  for (Int i = 1; i <= 16; i++) decls[i].create(Layouts[i].elements, Layouts[i].count);
  mapDecl3 = VertexDecls.get(VTX_POS | VTX_NRM, false);
  mapDeclC3 = VertexDecls.get(VTX_POS | VTX_NRM | VTX_MATRIX | VTX_BLEND, false);
  ColorParam[0] = FindShaderParam("Color[0]");
  ColorParam[1] = FindShaderParam("Color[1]");
  FontShadeParam = FindShaderParam("FontShade");
  ColImage = ShaderImages.get(AnsiStr("Col"));
  Col1Image = ShaderImages.get(AnsiStr("Col1"));
  quadDecl.create(QuadElements, Elms(QuadElements));
  fetchTechs();
  bufferBytes = 16384;
  createBuffers();
}

void DrawBatchClass::fetchTechs() {
  for (Int k = 0; k < VTX_KINDS; k++)
    DrawBatchKindTechs[k] = KindTechSlots[k] ? MainShader.params.tech(KindTechSlots[k]) : nullptr;
  static CChar8 *const quadNames[QUAD_KINDS] = {"Draw2DQuadF", "Draw2DQuadI", "Draw2DQuadG"};
  Bool all = DrawBatchKindTechs[VTX_2D_TEX_COL] != nullptr;
  for (Int k = 0; k < QUAD_KINDS; k++) all = all && (quadTechs[k] = MainShader.shader.lookupTech(AnsiStr(quadNames[k])));
  if (!all)
    for (ShaderTech *&t : quadTechs) t = nullptr;
}

void DrawBatchClass::createBuffers() {
  if (!vertexBuffer.createTry(bufferBytes, true) || !indexBuffer.create(bufferBytes / 2, true, true) ||
      !QuadVertices.create(Int(sizeof(Vtx2DQuad)), QUAD_VERTICES, true) || !QuadIndices.create(QUAD_INDICES, true, true))
    ExitWithError(u"Can't create Vertex/Index Buffer");
  reset();
}

void DrawBatchClass::releaseBuffers() {
  reset();
  vertexBuffer.del();
  indexBuffer.del();
  QuadVertices.del();
  QuadIndices.del();
}

void DrawBatchClass::del() {
  releaseBuffers();
  quadDecl.del();
  for (ShaderTech *&t : quadTechs) t = nullptr;
  std::vector<RunSection>().swap(runSections);
  std::vector<RunArea>().swap(runAreas);
  std::vector<Int>().swap(runOrder);
  std::vector<Int>().swap(cellHead);
  std::vector<Int>().swap(cellLast);
  std::vector<UInt>().swap(cellStamp);
  Col1Image = nullptr;
  for (KV::VertexDecl &d : decls) d.del();
  mapDecl3 = mapDeclC3 = nullptr;
  ColorParam[0] = ColorParam[1] = NormalDecodeParam = FontShadeParam = nullptr;
  ColImage = nullptr;
  for (ShaderTech *&t : DrawBatchKindTechs) t = nullptr;
}

// --- begin ---

void DrawBatchClass::begin(Byte k, Int flags) {
  if (k < 1 || k > 14 || !D3DDevice) return;
  // Vertices of a batch still open are drawn with their own kind's settings.
  if (isOpen()) flush();
  kind = k;
  vertexSize = Layouts[k].size;
  tech = chosenTech ? chosenTech : DrawBatchKindTechs[k];
  SetDepthTest(k >= VTX_3D_FLAT);
  Byte cull = KindCull[k];
  SetCullMode(cull == 2 ? (cull3D ? 1 : 0) : cull);
  capacity = Min(bufferBytes / vertexSize, MAX_BATCH_VERTICES);
  switch (flags & (BATCH_LINES | BATCH_STRIP)) {
    case BATCH_LINES | BATCH_STRIP: primitive = PRIM_LINESTRIP, vertsPerPrim = 1, primCorrection = 1; break;
    case BATCH_LINES: primitive = PRIM_LINELIST, vertsPerPrim = 2, primCorrection = 0; break;
    case BATCH_STRIP: primitive = PRIM_TRIANGLESTRIP, vertsPerPrim = 1, primCorrection = 2; break;
    default: primitive = PRIM_TRIANGLELIST, vertsPerPrim = 3, primCorrection = 0; break;
  }
  SetNormalDecode(false);
  D3DDevice->setStreamSource(0, vertexBuffer.buffer, 0, vertexSize);
  D3DDevice->setIndices(indexBuffer.buffer);
  SetVertexDecl(decls[k].decl);
}

// --- adding vertices and indices ---

Ptr DrawBatchClass::addVertices(Int n) {
  if (!isOpen() || n <= 0) return nullptr;
  if (vertexCount + n > capacity) {
    flush();
    if (n > capacity) return nullptr;
  }
  if (!vertexData && !(vertexData = vertexStore().lock(LOCK_WRITE))) return nullptr;
  Ptr p = vertexData + vertexCount * vertexSize;
  vertexCount += n;
  return p;
}

UShort *DrawBatchClass::addIndices(Int n) {
  if (!isOpen() || n <= 0 || indexCount + n > indexStore().idxNum) return nullptr;
  if (!indexData && !(indexData = reinterpret_cast<UShort *>(indexStore().lock(LOCK_WRITE)))) return nullptr;
  UShort *p = indexData + indexCount;
  indexCount += n;
  return p;
}

Int DrawBatchClass::addVerticesIndexedSlow(Int n, Ptr &vertices, Int m, UShort *&indices) {
  if (!isOpen() || n <= 0 || m <= 0) return -1;
  if (vertexCount + n > capacity || indexCount + m > indexStore().idxNum) {
    flush();
    if (n > capacity || m > indexStore().idxNum) return -1;
  }
  if (!vertexData && !(vertexData = vertexStore().lock(LOCK_WRITE))) return -1;
  if (!indexData && !(indexData = reinterpret_cast<UShort *>(indexStore().lock(LOCK_WRITE)))) return -1;
  Int first = vertexCount;
  vertices = vertexData + vertexCount * vertexSize;
  indices = indexData + indexCount;
  vertexCount += n;
  indexCount += m;
  return first;
}

// --- flushes ---

VertexBuffer &DrawBatchClass::vertexStore() { return kind == VTX_2D_QUAD ? QuadVertices : vertexBuffer; }
IndexBuffer &DrawBatchClass::indexStore() { return kind == VTX_2D_QUAD ? QuadIndices : indexBuffer; }

void DrawBatchClass::unlockBuffers() {
  if (vertexData) vertexStore().unlock();
  if (indexData) indexStore().unlock();
  vertexData = nullptr;
  indexData = nullptr;
}

void DrawBatchClass::flushVertices() {
  if (!vertexCount) return;
  unlockBuffers();
  Int primitives = vertexCount / vertsPerPrim - primCorrection;
  if (primitives > 0 && tech && D3DDevice) {
    tech->apply();
    D3DDevice->drawPrimitive(primitive, 0, primitives);
    RestoreSamplers();
  }
  vertexCount = 0;
}

// The technique is applied here too, and strips get their correction: a plain count of indexed
// strip primitives would read past the pending indices.
void DrawBatchClass::flushIndexed() {
  if (vertexCount && indexCount) {
    unlockBuffers();
    Int primitives = indexCount / vertsPerPrim - primCorrection;
    if (primitives > 0 && tech && D3DDevice) {
      tech->apply();
      D3DDevice->drawIndexedPrimitive(primitive, 0, 0, vertexCount, 0, primitives);
      RestoreSamplers();
    }
  }
  vertexCount = 0;
  indexCount = 0;
}

void DrawBatchClass::flush() {
  if (kind == VTX_2D_QUAD) flushQuads();
  else if (indexCount) flushIndexed();
  else flushVertices();
}

void DrawBatchClass::close(Bool draw) {
  if (draw) flush();
  unlockBuffers();
  kind = VTX_NONE;
  cull3D = false;
  currentImage = nullptr;
  tech = chosenTech = nullptr;
  vertexCount = indexCount = 0;
  clearRun();
  if (ColImage) {
    ColImage->image = nullptr;
    ColImage->sampler = nullptr;
  }
  SetNormalDecode(true);
}

void DrawBatchClass::end() { close(true); }
void DrawBatchClass::reset() { close(false); }

// --- colour and image ---

void DrawBatchClass::color(const Color &c) {
  flush();
  if (ColorParam[0]) ColorParam[0]->setColor(c);
}

void DrawBatchClass::colorAdd(const Color &c) {
  if (ColorParam[1]) ColorParam[1]->setColor(c);
}

void DrawBatchClass::image(Image *img) {
  // A deleted image clears its slot; a new one made at its address must still be bound.
  if (img == currentImage && (!ColImage || ColImage->image == img)) return;
  flush();
  currentImage = img;
  if (ColImage) ColImage->image = img;
}

void DrawBatchClass::useShader2() {
  if (ColImage) ColImage->sampler = &SamplerLinearWrap2;
}
void DrawBatchClass::useShader3() {
  if (ColImage) ColImage->sampler = &SamplerLinearWrapU;
}

// --- the 2D quad run ---

void DrawBatchClass::clearRun() {
  for (Int s = 0; s < sectionCount; s++) runSections[size_t(s)].indices.clear();
  sectionCount = 0;
  runOrder.clear();
  lastKey.kind = -1;
  runAreas.clear();
  textAreas = 0;
  // The cells' lists belong to the run of their stamp; a new stamp empties them all.
  if (!++runStamp) {
    std::fill(cellStamp.begin(), cellStamp.end(), 0u);
    runStamp = 1;
  }
}

Bool DrawBatchClass::beginQuads() {
  if (kind == VTX_2D_QUAD) return true;
  if (!quadTechs[QUAD_GLYPH] || !D3DDevice || !QuadVertices.buffer || !QuadIndices.buffer) return false;
  // An open batch of another kind draws with its own settings.
  if (isOpen()) end();
  SetDepthTest(false);
  SetCullMode(0);
  kind = VTX_2D_QUAD;
  vertexSize = Int(sizeof(Vtx2DQuad));
  capacity = Min(QuadVertices.vtxNum, MAX_BATCH_VERTICES);
  primitive = PRIM_TRIANGLELIST, vertsPerPrim = 3, primCorrection = 0;
  tech = quadTechs[QUAD_FLAT];
  clearRun();
  return true;
}

void DrawBatchClass::cellRange(const Vec4 &a, Int &x0, Int &y0, Int &x1, Int &y1) const {
  // Outside the target (or not a number) falls into the edge cells.
  auto cell = [](Flt v, Int n) {
    if (!(v > 0)) return 0;
    if (v >= Flt(n) * RUN_CELL) return n - 1;
    return Int(v) / RUN_CELL;
  };
  x0 = cell(a.x, gridW), x1 = cell(a.z, gridW);
  y0 = cell(a.y, gridH), y1 = cell(a.w, gridH);
}

// The last rank among the pending quads the area overlaps, or above when none is later.
Int DrawBatchClass::lastRankUnder(const Vec4 &area, Int above) const {
  Int x0, y0, x1, y1;
  cellRange(area, x0, y0, x1, y1);
  Int last = above;
  for (Int y = y0; y <= y1; y++)
    for (Int x = x0; x <= x1; x++) {
      const size_t c = size_t(y * gridW + x);
      if (cellStamp[c] != runStamp || cellLast[c] <= last) continue;
      for (Int e = cellHead[c]; e >= 0; e = runAreas[size_t(e)].next) {
        const RunArea &a = runAreas[size_t(e)];
        const Int rank = runSections[size_t(a.section)].rank;
        if (rank > last && Overlap(area, a.pixels)) last = rank;
      }
    }
  return last;
}

// The first section (in drawing order) of kind k sampling what it samples that draws after every
// pending quad the area overlaps; else a new one, right after the last of those. -1: the run is full.
Int DrawBatchClass::sectionFor(const RunKey &key, const Vec4 &area) {
  auto same = [&](const RunSection &r) { return r.key == key; };
  if (!(lastKey == key)) {
    lastKey = key, keyFirst = -1;
    for (Int s : runOrder)
      if (same(runSections[size_t(s)])) {
        keyFirst = s;
        break;
      }
  }
  // The cells' last ranks bound the ranks of what the area overlaps.
  Int x0, y0, x1, y1;
  cellRange(area, x0, y0, x1, y1);
  Int bound = -1;
  for (Int y = y0; y <= y1; y++)
    for (Int x = x0; x <= x1; x++) {
      const size_t c = size_t(y * gridW + x);
      if (cellStamp[c] == runStamp) bound = Max(bound, cellLast[c]);
    }
  if (keyFirst >= 0) {
    const Int first = runSections[size_t(keyFirst)].rank;
    if (first >= bound) return keyFirst;
    const Int last = lastRankUnder(area, first);
    if (last == first) return keyFirst;
    for (Int r = last; r < Int(runOrder.size()); r++)
      if (same(runSections[size_t(runOrder[size_t(r)])])) return runOrder[size_t(r)];
  }
  if (sectionCount == RUN_SECTIONS) return -1;
  const Int at = bound < 0 ? 0 : lastRankUnder(area, -1) + 1;
  if (size_t(sectionCount) == runSections.size()) runSections.emplace_back();
  const Int s = sectionCount++;
  runSections[size_t(s)].key = key;
  runOrder.insert(runOrder.begin() + at, s);
  for (size_t i = size_t(at); i < runOrder.size(); i++) runSections[size_t(runOrder[i])].rank = Int(i);
  // The ranks from at on moved up by one, in the cells' bounds too.
  if (at < Int(runOrder.size()) - 1)
    for (size_t c = 0, n = size_t(gridW) * size_t(gridH); c < n; c++)
      if (cellStamp[c] == runStamp && cellLast[c] >= at) cellLast[c]++;
  lastKey.kind = -1;
  return s;
}

// The area into every cell it touches; a glyph of the text being added grows the text's area in a
// cell instead, when that is the cell's last one (a larger area only keeps more quads apart).
void DrawBatchClass::fileArea(const Vec4 &area, Int section, Bool sameText) {
  Int x0, y0, x1, y1;
  cellRange(area, x0, y0, x1, y1);
  for (Int y = y0; y <= y1; y++)
    for (Int x = x0; x <= x1; x++) {
      const size_t c = size_t(y * gridW + x);
      if (cellStamp[c] != runStamp) {
        cellStamp[c] = runStamp;
        cellHead[c] = -1;
        cellLast[c] = -1;
      }
      Int h = cellHead[c];
      if (sameText && h >= textAreas && runAreas[size_t(h)].section == section) {
        Vec4 &a = runAreas[size_t(h)].pixels;
        a = Vec4(Min(a.x, area.x), Min(a.y, area.y), Max(a.z, area.z), Max(a.w, area.w));
      } else {
        cellHead[c] = Int(runAreas.size());
        runAreas.push_back({area, section, h});
      }
      cellLast[c] = Max(cellLast[c], runSections[size_t(section)].rank);
    }
}

Vtx2DQuad *DrawBatchClass::addToRun(const RunKey &key, Int n, Int m, UShort *&idx, Int &first, const Rectangle &box) {
  if (n <= 0 || m <= 0 || !beginQuads()) return nullptr;
  if (vertexCount + n > capacity || indexCount + m > QUAD_INDICES) {
    flushQuads();
    if (n > capacity || m > QUAD_INDICES) return nullptr;
  }
  if (!sectionCount) {
    // The grid of this run, over the target the quads draw into.
    gridW = Renderer.targetWidth > 0 ? (Renderer.targetWidth + RUN_CELL - 1) / RUN_CELL : 1;
    gridH = Renderer.targetHeight > 0 ? (Renderer.targetHeight + RUN_CELL - 1) / RUN_CELL : 1;
    const size_t cells = size_t(gridW) * size_t(gridH);
    if (cellStamp.size() < cells) {
      cellStamp.resize(cells, 0u);
      cellHead.resize(cells);
      cellLast.resize(cells);
    }
  }
  const StateCache &c = Display.stateCache;
  const RectangleI &p = c.scissorPixels;
  const Flt wide = 1 << 30;
  quadClip = c.scissorEnabled ? Vec4(Flt(p.min.x), Flt(p.min.y), Flt(p.max.x), Flt(p.max.y)) : Vec4(-wide, -wide, wide, wide);
  // The pixels it can draw; the clip keeps columns quadClip.x .. quadClip.z - 1, and rows alike.
  Vec4 area = PixelArea(box, key.kind == RUN_LINES ? 1.0f : 1.0f / 16);
  if (SuperSampleScale(1 << 12, Renderer.targetSuperSample) == 1 << 12) // the clip in the same pixels
    area = Vec4(Max(area.x, quadClip.x), Max(area.y, quadClip.y), Min(area.z, quadClip.z - 1), Min(area.w, quadClip.w - 1));
  // Quads the clip leaves no pixel of take no room and no triangles (a button's text past its edge).
  if (area.x > area.z || area.y > area.w) return nullptr;
  Int s = sectionFor(key, area);
  if (s < 0) {
    flushQuads();
    s = sectionFor(key, area);
  }
  Bool sameText = false;
  if (key.kind == QUAD_GLYPH) {
    if (newText) textAreas = Int(runAreas.size());
    sameText = !newText;
    newText = false;
  }
  fileArea(area, s, sameText);
  if (!vertexData && !(vertexData = QuadVertices.lock(LOCK_WRITE))) return nullptr;
  std::vector<UShort> &indices = runSections[size_t(s)].indices;
  const size_t at = indices.size();
  indices.resize(at + size_t(m));
  idx = indices.data() + at;
  first = vertexCount;
  Vtx2DQuad *v = reinterpret_cast<Vtx2DQuad *>(vertexData) + vertexCount;
  vertexCount += n;
  indexCount += m;
  return v;
}

Vtx2DQuad *DrawBatchClass::addQuads(Int n, Int m, UShort *&idx, Int &first, const Image *img, const Rectangle &box) {
  RunKey key;
  key.kind = img ? QUAD_IMAGE : QUAD_FLAT, key.image = img;
  return addToRun(key, n, m, idx, first, box);
}

Vtx2DQuad *DrawBatchClass::addLines(Int n, Int m, UShort *&idx, Int &first, const Rectangle &box) {
  RunKey key;
  key.kind = RUN_LINES;
  return addToRun(key, n, m, idx, first, box);
}

void DrawBatchClass::quad2D(Flt left, Flt top, Flt right, Flt bottom, Flt uMin, Flt vMin, Flt uMax, Flt vMax, const Color &mul,
                            const Color &add, const Image *img) {
  UShort *i;
  Int first;
  Vtx2DQuad *v = addQuads(4, 6, i, first, img, Rectangle(left, bottom, right, top));
  if (!v) return;
  v[0] = {Vec2(left, top), Vec2(uMin, vMin), mul, add, quadClip};
  v[1] = {Vec2(right, top), Vec2(uMax, vMin), mul, add, quadClip};
  v[2] = {Vec2(right, bottom), Vec2(uMax, vMax), mul, add, quadClip};
  v[3] = {Vec2(left, bottom), Vec2(uMin, vMax), mul, add, quadClip};
  quadIndices(i, first);
}

void DrawBatchClass::glyph2D(Flt left, Flt top, Flt right, Flt bottom, Flt uMin, Flt vMin, Flt uMax, Flt vMax,
                             const Color &color, Byte shadow, Flt shade, const Image *page) {
  RunKey key;
  // Sampler 1 holds a section's page at its mip bias.
  const Flt b = -Display.settings.textSharpness;
  std::memcpy(&key.bias, &b, 4);
  key.kind = QUAD_GLYPH, key.image = page, key.shade = shade;
  UShort *i;
  Int first;
  Vtx2DQuad *v = addToRun(key, 4, 6, i, first, Rectangle(left, bottom, right, top));
  if (!v) return;
  const Color topCorners(255, shadow, 0, 0), bottomCorners(0, shadow, 0, 0); // the shade: 3.5 at the top, -1.5 at the bottom
  v[0] = {Vec2(left, top), Vec2(uMin, vMin), color, topCorners, quadClip};
  v[1] = {Vec2(right, top), Vec2(uMax, vMin), color, topCorners, quadClip};
  v[2] = {Vec2(right, bottom), Vec2(uMax, vMax), color, bottomCorners, quadClip};
  v[3] = {Vec2(left, bottom), Vec2(uMin, vMax), color, bottomCorners, quadClip};
  quadIndices(i, first);
}

void DrawBatchClass::flushQuads() {
  UShort *indices = vertexCount && indexCount && D3DDevice ? reinterpret_cast<UShort *>(QuadIndices.lock(LOCK_WRITE)) : nullptr;
  if (!indices) {
    unlockBuffers();
    vertexCount = indexCount = 0;
    clearRun();
    return;
  }
  // The sections' indices one after another, in the order they draw.
  for (Int s : runOrder) {
    const std::vector<UShort> &i = runSections[size_t(s)].indices;
    if (!i.empty()) std::memcpy(indices, i.data(), i.size() * sizeof(UShort));
    indices += i.size();
  }
  QuadIndices.unlock();
  unlockBuffers();
  const StateCache &c = Display.stateCache;
  // The quads clip themselves. Sent as such: the cache may already hold a change on its way.
  D3DDevice->setRenderState(RS_SCISSORTESTENABLE, false);
  Image *oldPage = nullptr;
  KV::SamplerState *oldSampler = nullptr;
  if (ColImage) ColImage->sampler = nullptr;
  if (Col1Image) {
    oldPage = Col1Image->image, oldSampler = Col1Image->sampler;
    Col1Image->sampler = nullptr;
  }
  D3DDevice->setStreamSource(0, QuadVertices.buffer, 0, vertexSize);
  D3DDevice->setIndices(QuadIndices.buffer);
  SetVertexDecl(quadDecl.decl);
  Bool glyphSampler = false; // sampler 1 set for glyphs, restored after the last draw
  Int start = 0;
  for (Int s : runOrder) {
    const RunKey &r = runSections[size_t(s)].key;
    const Int count = Int(runSections[size_t(s)].indices.size());
    if (!count) continue;
    // Only a section that samples an image binds one: the others read none.
    if (r.kind == QUAD_IMAGE && ColImage) ColImage->image = const_cast<Image *>(r.image);
    if (r.kind == QUAD_GLYPH) {
      if (Col1Image) Col1Image->image = const_cast<Image *>(r.image);
      if (FontShadeParam) FontShadeParam->setFltChanged(r.shade);
    }
    quadTechs[r.kind == RUN_LINES ? QUAD_FLAT : r.kind]->apply();
    if (r.kind == QUAD_GLYPH) {
      // Glyphs face the screen: linear in place of the anisotropic filter (GL's software renderer
      // blurs a glyph drawn 1:1 through it by about a pixel), sharpened by the text's mip bias.
      if (!glyphSampler && c.samplerMin == FILTER_ANISOTROPIC) D3DDevice->setSamplerState(1, SAMP_MINFILTER, FILTER_LINEAR);
      D3DDevice->setSamplerState(1, SAMP_MIPMAPLODBIAS, UInt(r.bias));
      glyphSampler = true;
    }
    if (r.kind == RUN_LINES) D3DDevice->drawIndexedPrimitive(PRIM_LINELIST, 0, 0, vertexCount, start, count / 2);
    else D3DDevice->drawIndexedPrimitive(PRIM_TRIANGLELIST, 0, 0, vertexCount, start, count / 3);
    RestoreSamplers();
    start += count;
  }
  if (glyphSampler) {
    SendDefaultSampler(1);
    D3DDevice->setSamplerState(1, SAMP_MIPMAPLODBIAS, 0);
  }
  D3DDevice->setRenderState(RS_SCISSORTESTENABLE, c.scissorEnabled);
  if (Col1Image) Col1Image->image = oldPage, Col1Image->sampler = oldSampler;
  if (ColImage) ColImage->image = nullptr;
  currentImage = nullptr;
  vertexCount = indexCount = 0;
  clearRun();
}

// --- shapes ---

template <typename V> static V *Add(DrawBatchClass &b, Byte kind, Int flags, Int n) {
  b.beginIfNone(kind, flags);
  return static_cast<V *>(b.addVertices(n));
}

void DrawBatchClass::line2D(const Vec2 &a, const Vec2 &b) {
  if (Vtx2DFlat *v = Add<Vtx2DFlat>(*this, VTX_2D_FLAT, BATCH_LINES, 2)) {
    v[0].pos = a;
    v[1].pos = b;
  }
}

void DrawBatchClass::line2DColors(const Color &ca, const Color &cb, const Vec2 &a, const Vec2 &b) {
  if (Vtx2DCol *v = Add<Vtx2DCol>(*this, VTX_2D_COL, BATCH_LINES, 2)) {
    v[0] = {a, ca};
    v[1] = {b, cb};
  }
}

void DrawBatchClass::line(const Vec &a, const Vec &b) {
  if (Vtx3DFlat *v = Add<Vtx3DFlat>(*this, VTX_3D_FLAT, BATCH_LINES, 2)) {
    v[0].pos = a;
    v[1].pos = b;
  }
}

void DrawBatchClass::triangle2D(const Vec2 &a, const Vec2 &b, const Vec2 &c) {
  if (Vtx2DFlat *v = Add<Vtx2DFlat>(*this, VTX_2D_FLAT, 0, 3)) {
    v[0].pos = a;
    v[1].pos = b;
    v[2].pos = c;
  }
}

void DrawBatchClass::triangle(const Vec &a, const Vec &b, const Vec &c) {
  if (Vtx3DFlat *v = Add<Vtx3DFlat>(*this, VTX_3D_FLAT, 0, 3)) {
    v[0].pos = a;
    v[1].pos = b;
    v[2].pos = c;
  }
}

void DrawBatchClass::triangle2DColors(const Color &ca, const Color &cb, const Color &cc, const Vec2 &a, const Vec2 &b,
                                      const Vec2 &c) {
  if (Vtx2DCol *v = Add<Vtx2DCol>(*this, VTX_2D_COL, 0, 3)) {
    v[0] = {a, ca};
    v[1] = {b, cb};
    v[2] = {c, cc};
  }
}

// A quad's two triangles (a, b, d) and (d, b, c) into six vertices.
template <typename V, typename P> static void QuadCorners(V *v, const P &a, const P &b, const P &c, const P &d) {
  const P *corner[6] = {&a, &b, &d, &d, &b, &c};
  for (Int i = 0; i < 6; i++) v[i].pos = *corner[i];
}

void DrawBatchClass::quad2D(const Vec2 &a, const Vec2 &b, const Vec2 &c, const Vec2 &d) {
  if (Vtx2DFlat *v = Add<Vtx2DFlat>(*this, VTX_2D_FLAT, 0, 6)) QuadCorners(v, a, b, c, d);
}

void DrawBatchClass::quad(const Vec &a, const Vec &b, const Vec &c, const Vec &d) {
  if (Vtx3DFlat *v = Add<Vtx3DFlat>(*this, VTX_3D_FLAT, 0, 6)) QuadCorners(v, a, b, c, d);
}

void DrawBatchClass::quadFromRecord(const Vec corners[4]) { quad(corners[0], corners[1], corners[2], corners[3]); }

void DrawBatchClass::imageQuad(Flt x, Flt y, Flt w, Flt h, Flt uMin, Flt vMin, Flt uMax, Flt vMax) {
  // A 2D texture padded to powers of two keeps the picture in its top-left part.
  if (Display.texturePow2 && currentImage && currentImage->mode == IMAGE_2D && currentImage->w > 0 && currentImage->h > 0) {
    Flt su = Flt(currentImage->w) / Flt(PowerOf2AtLeast(UInt(currentImage->w)));
    Flt sv = Flt(currentImage->h) / Flt(PowerOf2AtLeast(UInt(currentImage->h)));
    uMin *= su, uMax *= su, vMin *= sv, vMax *= sv;
  }
  beginIfNone(VTX_2D_TEX_COL, 0);
  Ptr p;
  UShort *i;
  Int first = addVerticesIndexed(4, p, 6, i);
  if (first < 0) return;
  Vtx2DTex *v = static_cast<Vtx2DTex *>(p);
  v[0] = {Vec2(x, y), Vec2(uMin, vMin)};
  v[1] = {Vec2(x + w, y), Vec2(uMax, vMin)};
  v[2] = {Vec2(x + w, y - h), Vec2(uMax, vMax)};
  v[3] = {Vec2(x, y - h), Vec2(uMin, vMax)};
  quadIndices(i, first);
}

} // namespace KV
