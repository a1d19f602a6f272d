// The drawing batch over the recording device: kinds and their settings, primitive counts, overflow,
// indexed quads, colour and image changes, closing; then headless on Mesa, shapes drawn through
// the main shader and read back, and kept 2D quads under their clips and a blend change.
#include "graphics/DrawBatch.h"
#include "graphics/Camera.h"
#include "graphics/Font.h"
#include "graphics/TextStyle.h"
#include "graphics/View.h"
#include "graphics/Image.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/Shader.h"
#include "math/Ball.h"

#include "misc/Memory.h"
#include "misc/PakSet.h"
#include "misc/App.h"

#include "BatchFixture.h"
#include "HeadlessDisplay.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <cstring>
#include <vector>

using namespace KV;
using GPU::RecordingDevice;

namespace {

class Batch : public RecordedBatch {};

// --- kinds ---

struct KindCase {
  Byte kind;
  Int size;
  Bool depth;
  Byte cull; // as SetCullMode gets it, with the 3D culling switch off
};
const KindCase Kinds[] = {{1, 8, false, 0},  {2, 12, false, 0}, {3, 16, false, 0}, {4, 16, false, 0},
                          {5, 24, false, 0}, {6, 20, false, 0}, {7, 12, true, 0},  {8, 16, true, 0},
                          {9, 44, true, 0},  {10, 48, true, 0}, {11, 24, true, 1}, {12, 36, true, 0},
                          {13, 60, true, 0}, {14, 96, true, 1}};

TEST_F(Batch, EveryKindSetsItsStrideDeclarationDepthTestAndCulling) {
  for (const KindCase &c : Kinds) {
    DrawBatch.begin(c.kind, 0);
    EXPECT_EQ(DrawBatch.kind, c.kind);
    EXPECT_EQ(VertexKindSize(c.kind), c.size);
    EXPECT_EQ(DrawBatch.capacity, 16384 / c.size) << int(c.kind);
    std::vector<RecordingDevice::Call> streams = device.callsOf(RecordingDevice::CALL_STREAM);
    ASSERT_FALSE(streams.empty());
    EXPECT_EQ(streams.back().c, UInt(c.size)) << int(c.kind);
    EXPECT_EQ(Display.stateCache.vertexDecl, DrawBatch.decls[c.kind].decl) << int(c.kind);
    EXPECT_EQ(Display.stateCache.depthTest, c.depth) << int(c.kind);
    EXPECT_EQ(Display.stateCache.cullMode, c.cull) << int(c.kind);
    // The declaration's last element ends where the vertex ends.
    const std::vector<GPU::VertexElement> *e = RecordingDevice::declElements(DrawBatch.decls[c.kind].decl);
    ASSERT_TRUE(e && !e->empty());
    static const Int TypeSize[] = {4, 8, 12, 16, 4, 4, 4};
    EXPECT_EQ(e->back().offset + TypeSize[e->back().type], c.size) << int(c.kind);
    DrawBatch.end();
    EXPECT_EQ(DrawBatch.kind, VTX_NONE);
  }
  DrawBatch.setFlag(true);
  DrawBatch.begin(VTX_3D_COL, 0);
  EXPECT_EQ(Display.stateCache.cullMode, 1);
  DrawBatch.end();
  EXPECT_FALSE(DrawBatch.cull3D); // end clears the switch
  DrawBatch.begin(0, 0);
  DrawBatch.begin(15, 0);
  EXPECT_EQ(DrawBatch.kind, VTX_NONE);
}

TEST_F(Batch, TerrainLayoutsTakeTheSecondStream) {
  const std::vector<GPU::VertexElement> *a = RecordingDevice::declElements(DrawBatch.decls[15].decl);
  const std::vector<GPU::VertexElement> *b = RecordingDevice::declElements(DrawBatch.decls[16].decl);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->size(), 3u);
  EXPECT_EQ((*a)[2].offset, 24);
  ASSERT_EQ(b->size(), 3u);
  EXPECT_EQ((*b)[0].stream, 1);
  EXPECT_EQ((*b)[1].stream, 1);
  EXPECT_EQ((*b)[2].stream, 0);
  EXPECT_EQ((*b)[2].offset, 0);
  EXPECT_TRUE(DrawBatch.mapDecl3 && DrawBatch.mapDecl3->is());
  EXPECT_TRUE(DrawBatch.mapDeclC3 && DrawBatch.mapDeclC3->is());
  EXPECT_NE(DrawBatch.mapDecl3, DrawBatch.mapDeclC3);
}

// --- primitives ---

struct PrimCase {
  Int flags, vertices;
  GPU::Primitive primitive;
  Int primitives; // 0: nothing drawn
};
const PrimCase Prims[] = {
    {BATCH_LINES | BATCH_STRIP, 1, GPU::PRIM_LINESTRIP, 0}, {BATCH_LINES | BATCH_STRIP, 5, GPU::PRIM_LINESTRIP, 4},
    {BATCH_LINES, 4, GPU::PRIM_LINELIST, 2},                {BATCH_LINES, 3, GPU::PRIM_LINELIST, 1},
    {BATCH_STRIP, 2, GPU::PRIM_TRIANGLESTRIP, 0},           {BATCH_STRIP, 4, GPU::PRIM_TRIANGLESTRIP, 2},
    {0, 6, GPU::PRIM_TRIANGLELIST, 2},                      {0, 2, GPU::PRIM_TRIANGLELIST, 0},
};

TEST_F(Batch, PrimitiveCountsFollowTheFlags) {
  for (const PrimCase &c : Prims) {
    device.clearCalls();
    DrawBatch.begin(VTX_2D_FLAT, c.flags);
    ASSERT_NE(DrawBatch.addVertices(c.vertices), nullptr);
    DrawBatch.end();
    std::vector<RecordingDevice::Call> d = draws();
    if (!c.primitives) {
      EXPECT_TRUE(d.empty()) << c.flags << " " << c.vertices;
      continue;
    }
    ASSERT_EQ(d.size(), 1u) << c.flags << " " << c.vertices;
    EXPECT_EQ(d[0].a, c.primitive);
    EXPECT_EQ(d[0].c, UInt(c.primitives));
  }
}

TEST_F(Batch, WithoutATechniqueNothingIsDrawn) {
  DrawBatchKindTechs[VTX_3D_FLAT] = nullptr;
  DrawBatch.line(Vec(0, 0, 0), Vec(1, 1, 1));
  DrawBatch.end();
  EXPECT_TRUE(draws().empty());
  // A chosen technique wins over the kind's, for one batch.
  ShaderTech other;
  DrawBatch.shader(&other);
  DrawBatch.line(Vec(0, 0, 0), Vec(1, 1, 1));
  EXPECT_EQ(DrawBatch.tech, &other);
  DrawBatch.end();
  EXPECT_EQ(draws().size(), 1u);
  EXPECT_EQ(DrawBatch.chosenTech, nullptr);
}

TEST_F(Batch, OverflowFlushesAndContinuesInTheEmptiedBuffer) {
  DrawBatch.begin(VTX_3D_FLAT, 0);
  const Int capacity = DrawBatch.capacity; // 1365 vertices of 12 bytes
  ASSERT_EQ(capacity, 1365);
  Vtx3DFlat *first = static_cast<Vtx3DFlat *>(DrawBatch.addVertices(capacity - 2)); // 1363: 454 triangles
  ASSERT_NE(first, nullptr);
  first[0].pos = Vec(1, 2, 3);
  EXPECT_TRUE(draws().empty());
  Vtx3DFlat *next = static_cast<Vtx3DFlat *>(DrawBatch.addVertices(3));
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(static_cast<Ptr>(next), static_cast<Ptr>(first)); // the slot after the flush is the first
  ASSERT_EQ(draws().size(), 1u);
  EXPECT_EQ(draws()[0].c, 454u);
  EXPECT_EQ(DrawBatch.vertexCount, 3);
  DrawBatch.end();
  ASSERT_EQ(draws().size(), 2u);
  EXPECT_EQ(draws()[1].c, 1u);
  // The buffer was locked with discard once per flush.
  Int discards = 0;
  for (const RecordingDevice::Call &c : device.callsOf(RecordingDevice::CALL_LOCK)) discards += c.a == GPU::LOCK_DISCARD;
  EXPECT_EQ(discards, 2);
}

TEST_F(Batch, ARequestLargerThanTheBufferYieldsNullAndDrawsNothing) {
  DrawBatch.begin(VTX_3D_FLAT, 0);
  EXPECT_EQ(DrawBatch.addVertices(DrawBatch.capacity + 1), nullptr);
  UShort *i;
  Ptr v;
  EXPECT_EQ(DrawBatch.addVerticesIndexed(3, v, DrawBatch.indexBuffer.idxNum + 1, i), -1);
  EXPECT_EQ(DrawBatch.addIndices(DrawBatch.indexBuffer.idxNum + 1), nullptr);
  DrawBatch.end();
  EXPECT_TRUE(draws().empty());
  EXPECT_TRUE(device.callsOf(RecordingDevice::CALL_DRAW_INDEXED).empty());
}

TEST_F(Batch, FailedLockGivesNull) {
  device.locksFail = true;
  DrawBatch.begin(VTX_2D_FLAT, 0);
  EXPECT_EQ(DrawBatch.addVertices(3), nullptr);
  DrawBatch.end();
  EXPECT_TRUE(draws().empty());
}

// --- shapes and indexed quads ---

TEST_F(Batch, QuadsAreTwoTrianglesInTheGivenOrder) {
  const Vec2 a(0, 0), b(1, 0), c(1, -1), d(0, -1);
  DrawBatch.quad2D(a, b, c, d);
  EXPECT_EQ(DrawBatch.kind, VTX_2D_FLAT);
  const Vtx2DFlat *v = vertices<Vtx2DFlat>();
  const Vec2 expected[6] = {a, b, d, d, b, c};
  for (Int i = 0; i < 6; i++) EXPECT_TRUE(v[i].pos.x == expected[i].x && v[i].pos.y == expected[i].y) << i;
  DrawBatch.end();
  ASSERT_EQ(draws().size(), 1u);
  EXPECT_EQ(draws()[0].a, GPU::PRIM_TRIANGLELIST);
  EXPECT_EQ(draws()[0].c, 2u);
}

TEST_F(Batch, ColouredShapesCarryTheirVertexColours) {
  DrawBatch.triangle2DColors(Color(255, 0, 0), Color(0, 255, 0), Color(0, 0, 255), Vec2(0, 0), Vec2(1, 0), Vec2(0, 1));
  const Vtx2DCol *v = vertices<Vtx2DCol>();
  EXPECT_EQ(v[1].color, Color(0, 255, 0));
  EXPECT_EQ(v[2].pos.y, 1);
  DrawBatch.end();
  DrawBatch.line2DColors(Color(1, 2, 3, 4), Color(5, 6, 7, 8), Vec2(0, 0), Vec2(1, 1));
  EXPECT_EQ(DrawBatch.kind, VTX_2D_COL);
  EXPECT_EQ(DrawBatch.primitive, GPU::PRIM_LINELIST);
  EXPECT_EQ(vertices<Vtx2DCol>()[1].color, Color(5, 6, 7, 8));
  DrawBatch.end();
}

TEST_F(Batch, ImageQuadsAreIndexed) {
  DrawBatch.imageQuad(-1, 1, 2, 0.5f, 0, 0, 1, 1);
  DrawBatch.imageQuad(0, 0, 1, 1, 0.25f, 0.5f, 0.75f, 1);
  EXPECT_EQ(DrawBatch.kind, VTX_2D_TEX_COL);
  const Vtx2DTex *v = vertices<Vtx2DTex>();
  EXPECT_EQ(v[2].pos.x, 1);
  EXPECT_EQ(v[2].pos.y, 0.5f);
  EXPECT_EQ(v[2].tex.x, 1);
  EXPECT_EQ(v[3].tex.y, 1);
  EXPECT_EQ(v[4].tex.x, 0.25f);
  const UShort expected[12] = {0, 1, 3, 3, 1, 2, 4, 5, 7, 7, 5, 6};
  for (Int i = 0; i < 12; i++) EXPECT_EQ(indices()[i], expected[i]) << i;
  DrawBatch.end();
  std::vector<RecordingDevice::Call> d = device.callsOf(RecordingDevice::CALL_DRAW_INDEXED);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].b, 8u); // vertices
  EXPECT_EQ(d[0].c, 4u); // triangles
  EXPECT_TRUE(draws().empty());

  DrawBatch.imageQuadColors(0, 0, 1, 1, 0, 0, 1, 1);
  EXPECT_EQ(DrawBatch.kind, VTX_FONT);
  const VtxFont *f = vertices<VtxFont>();
  EXPECT_EQ(f[0].shade, 3.5f);
  EXPECT_EQ(f[1].shade, 3.5f);
  EXPECT_EQ(f[2].shade, -1.5f);
  EXPECT_EQ(f[3].shade, -1.5f);
  DrawBatch.end();
}

TEST_F(Batch, IndexedOverflowFlushesAndContinues) {
  const Int quads = DrawBatch.indexBuffer.idxNum / 6; // 1365 quads of 6 indices in 8192
  for (Int i = 0; i <= quads; i++) DrawBatch.imageQuad(0, 0, 1, 1, 0, 0, 1, 1);
  std::vector<RecordingDevice::Call> d = device.callsOf(RecordingDevice::CALL_DRAW_INDEXED);
  // 16384 bytes hold 1024 vertices of 16 bytes: the vertices run out first, after 256 quads.
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d[0].b, 1024u);
  EXPECT_EQ(d[0].c, 512u);
  DrawBatch.end();
  Int triangles = 0;
  for (const RecordingDevice::Call &c : device.callsOf(RecordingDevice::CALL_DRAW_INDEXED)) triangles += Int(c.c);
  EXPECT_EQ(triangles, (quads + 1) * 2);
}

// --- colour, image, closing ---

TEST_F(Batch, ColourFlushesAndIsSentWithTheNextDraw) {
  DrawBatch.color(Color(255, 0, 0, 255));
  EXPECT_EQ(colorAt(0).x, 1);
  DrawBatch.triangle2D(Vec2(0, 0), Vec2(1, 0), Vec2(0, 1));
  DrawBatch.colorAdd(Color(0, 0, 255, 0)); // no flush
  EXPECT_TRUE(draws().empty());
  EXPECT_EQ(colorAt(1).z, 1);
  DrawBatch.color(Color(0, 255, 0, 255)); // flushes the red triangle
  ASSERT_EQ(draws().size(), 1u);
  // The registers sent before that draw held red.
  std::vector<RecordingDevice::Call> sent = device.callsOf(RecordingDevice::CALL_VERTEX_CONSTANTS);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(device.vertexRegisters[0][0], 1);
  EXPECT_EQ(device.vertexRegisters[0][1], 0);
  EXPECT_EQ(colorAt(0).y, 1);
  DrawBatch.end();
}

TEST_F(Batch, SameImageTwiceDoesNotFlushAndEndUnbindsIt) {
  alignas(8) Byte storage[2][8];
  Image *a = reinterpret_cast<Image *>(storage[0]), *b = reinterpret_cast<Image *>(storage[1]);
  ShaderImage *col = ShaderImages.get(AnsiStr("Col"));
  DrawBatch.image(a);
  EXPECT_EQ(col->image, a);
  DrawBatch.line2D(Vec2(0, 0), Vec2(1, 1));
  DrawBatch.image(a);
  EXPECT_TRUE(draws().empty());
  DrawBatch.image(b);
  EXPECT_EQ(draws().size(), 1u);
  EXPECT_EQ(col->image, b);
  DrawBatch.useShader2();
  EXPECT_EQ(col->sampler, &SamplerLinearWrap2);
  DrawBatch.useShader3();
  EXPECT_EQ(col->sampler, &SamplerLinearWrapU);
  DrawBatch.end();
  EXPECT_EQ(col->image, nullptr);
  EXPECT_EQ(col->sampler, nullptr);
  EXPECT_EQ(DrawBatch.currentImage, nullptr);
}

TEST_F(Batch, NormalDecodeIsPlainWhileABatchIsOpen) {
  Vec4 v;
  DrawBatch.begin(VTX_3D_NRM, 0);
  std::memcpy(&v, decode->data, 16);
  EXPECT_EQ(v.x, 1);
  EXPECT_EQ(v.y, 0);
  DrawBatch.end();
  std::memcpy(&v, decode->data, 16);
  EXPECT_EQ(v.x, 2);
  EXPECT_EQ(v.y, -1);
}

TEST_F(Batch, ResetClosesWithoutDrawing) {
  DrawBatch.triangle(Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0));
  DrawBatch.reset();
  EXPECT_EQ(DrawBatch.kind, VTX_NONE);
  EXPECT_EQ(DrawBatch.vertexCount, 0);
  EXPECT_EQ(DrawBatch.vertexData, nullptr);
  DrawBatch.end();
  EXPECT_TRUE(draws().empty());
}

TEST_F(Batch, BeginOnAnOpenBatchDrawsWhatIsPending) {
  DrawBatch.line(Vec(0, 0, 0), Vec(1, 1, 1));
  DrawBatch.begin(VTX_2D_FLAT, 0);
  ASSERT_EQ(draws().size(), 1u);
  EXPECT_EQ(draws()[0].a, GPU::PRIM_LINELIST);
  DrawBatch.end();
}

TEST_F(Batch, BuffersAreReleasedAndRecreatedAroundAReset) {
  DrawBatch.line(Vec(0, 0, 0), Vec(1, 1, 1));
  Display.reset();
  EXPECT_EQ(DrawBatch.kind, VTX_NONE);
  EXPECT_TRUE(DrawBatch.vertexBuffer.is());
  EXPECT_TRUE(DrawBatch.indexBuffer.is());
  EXPECT_EQ(device.buffersLive, 4); // with the 2D quad run's two
  EXPECT_TRUE(draws().empty()); // the pending line was dropped, not drawn
}

TEST_F(Batch, BuffersThatCantBeMadeEndTheProgram) {
  DrawBatch.releaseBuffers();
  device.buffersFail = true;
  EXPECT_EXIT(DrawBatch.createBuffers(), testing::ExitedWithCode(255), "Can't create Vertex/Index Buffer");
  device.buffersFail = false;
}

// --- headless on Mesa ---

// Draws a picture in the run, then outside it: the run takes `draws` draws, and lights more than
// minDrawn pixels that are not the background, each of them as outside the run.
template <typename Draw>
void ExpectRunDrawsAsAlone(Draw draw, ULong draws, const char *why, Color background, Int minDrawn) {
  const ULong before = D3DDevice->draws;
  const std::vector<Byte> inRun = draw(true);
  EXPECT_EQ(D3DDevice->draws, before + draws) << why;
  const std::vector<Byte> alone = draw(false);
  Int drawn = 0, differ = 0;
  for (size_t i = 0; i + 3 < inRun.size() && i + 3 < alone.size(); i += 4) {
    drawn += inRun[i] != background.r || inRun[i + 1] != background.g || inRun[i + 2] != background.b;
    differ += std::memcmp(&inRun[i], &alone[i], 3) != 0;
  }
  EXPECT_GT(drawn, minDrawn);
  EXPECT_EQ(differ, 0);
}

// A 64 x 64 back buffer and the main shader from the built engine.pak. The main shader's 2D
// transform starts as the identity, so screen units are clip space here: pixel column i spans
// x = -1 + i / 32 .. -1 + (i + 1) / 32, row j spans y = 1 - j / 32 .. 1 - (j + 1) / 32.
class GpuBatch : public HeadlessDisplay {
 protected:
  void SetUp() override {
    ASSERT_TRUE(DeviceCreated());
    DisplayLock.enter();
    ClearColor(Color(0, 0, 0, 255));
  }
  void TearDown() override {
    EXPECT_EQ(D3DDevice->takeError(), 0u);
    DisplayLock.leave();
  }

  std::vector<Byte> readBack() {
    std::vector<Byte> pixels(size_t(64) * 64 * 4);
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, 64, 64, pixels.data()));
    return pixels;
  }
  static const Byte *At(const std::vector<Byte> &p, Int x, Int y) { return &p[(size_t(y) * 64 + x) * 4]; }
  static Bool Is(const Byte *px, Int r, Int g, Int b, Int tolerance = 0) {
    return std::abs(px[0] - r) <= tolerance && std::abs(px[1] - g) <= tolerance && std::abs(px[2] - b) <= tolerance;
  }
  static Flt X(Flt column) { return -1 + column / 32; } // left edge of a column
  static Flt Y(Flt row) { return 1 - row / 32; }        // top edge of a row
};

TEST_F(GpuBatch, FilledRectangleCoversExactlyItsPixels) {
  Rectangle(X(16), Y(48), X(40), Y(8)).draw(Color(255, 0, 0, 255), true);
  std::vector<Byte> p = readBack();
  for (Int y = 0; y < 64; y++)
    for (Int x = 0; x < 64; x++) {
      Bool inside = x >= 16 && x < 40 && y >= 8 && y < 48;
      ASSERT_TRUE(inside ? Is(At(p, x, y), 255, 0, 0) : Is(At(p, x, y), 0, 0, 0)) << x << "," << y;
    }
}

// Kept 2D quads: two rectangles under two clips that cut them draw as one draw, each cut by its
// own clip; a blend change between quads draws what came before under the old blend.
TEST_F(GpuBatch, KeptQuadsKeepTheirClipsAndAStateChangeBreaksTheRun) {
  ULong draws = D3DDevice->draws;
  Bool kept = DrawBatch.keep(true);
  Rectangle left(X(0), Y(64), X(32), Y(0)), right(X(24), Y(64), X(64), Y(0)), whole(X(0), Y(64), X(64), Y(0));
  SetClipRect(&left);
  Rectangle(X(8), Y(24), X(56), Y(8)).draw(Color(255, 0, 0, 255), true);
  SetClipRect(&right);
  Rectangle(X(8), Y(44), X(56), Y(28)).draw(Color(0, 255, 0, 255), true);
  SetClipRect(&whole);
  EXPECT_EQ(D3DDevice->draws, draws) << "kept, not drawn yet";
  Byte old = SetAlphaMode(3); // adding
  EXPECT_EQ(D3DDevice->draws, draws + 1) << "the two rectangles, before the blend changes";
  Rectangle(X(12), Y(40), X(20), Y(12)).draw(Color(0, 0, 255, 255), true);
  SetAlphaMode(old);
  DrawBatch.keep(kept);
  SetClipRect(nullptr);
  EXPECT_EQ(D3DDevice->draws, draws + 2);
  std::vector<Byte> p = readBack();
  EXPECT_TRUE(Is(At(p, 8, 8), 255, 0, 0));
  EXPECT_TRUE(Is(At(p, 31, 23), 255, 0, 0));
  EXPECT_TRUE(Is(At(p, 32, 16), 0, 0, 0)) << "past the first clip";
  EXPECT_TRUE(Is(At(p, 24, 28), 0, 255, 0));
  EXPECT_TRUE(Is(At(p, 55, 43), 0, 255, 0));
  EXPECT_TRUE(Is(At(p, 23, 36), 0, 0, 0)) << "before the second clip";
  EXPECT_TRUE(Is(At(p, 16, 16), 255, 0, 255)) << "added over the red";
  EXPECT_TRUE(Is(At(p, 16, 36), 0, 0, 255)) << "added over nothing";
}

// One-texel images as skins and as a glyph page (coverage in alpha, no shadow in red): any filter
// samples their one colour, and a glyph of full coverage draws its colour.
struct Texel {
  Image image;
  explicit Texel(Byte r, Byte g, Byte b, Byte a = 255) {
    const Byte bgra[4] = {b, g, r, a};
    if (image.createTry(1, 1, 1, B8G8R8A8, IMAGE_2D, 1, false) && image.lock(IMAGE_LOCK_WRITE)) {
      std::memcpy(image.data, bgra, 4);
      image.unlock();
    }
  }
};

// Kept quads of two images and of glyphs: a quad joins the first section of what it samples that
// draws after every pending quad it overlaps, else a new section right after those, so overlapping
// quads keep the calls' order (the last one on top) while the others share draws; a clip that cuts
// a quad off an earlier one lets it draw before that one, a clip that keeps the overlap does not.
TEST_F(GpuBatch, KeptQuadsOfSeveralImagesKeepTheOrderWhereTheyOverlap) {
  Texel red(255, 0, 0), green(0, 255, 0), page(0, 0, 0, 255);
  ASSERT_TRUE(red.image.is() && green.image.is() && page.image.is());
  const Color blue(0, 0, 255, 255);
  auto rect = [](Flt x0, Flt y0, Flt x1, Flt y1) { return Rectangle(X(x0), Y(y1), X(x1), Y(y0)); };
  auto glyph = [&](Flt x0, Flt y0, Flt x1, Flt y1) {
    DrawBatch.newText = true;
    DrawBatch.glyph2D(X(x0), Y(y0), X(x1), Y(y1), 0, 0, 1, 1, blue, 0, 0, &page.image);
    DrawBatch.doneQuads();
  };
  // Under a clip from the start: switching the scissor test on would end the run.
  Rectangle whole = rect(0, 0, 64, 64), cut = rect(46, 0, 64, 64), keepsOverlap = rect(43, 0, 64, 64);
  SetClipRect(&whole);
  ULong draws = D3DDevice->draws;
  Bool kept = DrawBatch.keep(true);
  // The sections in drawing order after each call.
  red.image.draw(rect(0, 0, 16, 16));     // R
  green.image.draw(rect(8, 0, 24, 16));   // R G: over the red
  red.image.draw(rect(16, 0, 32, 16));    // R G R2: over the green
  green.image.draw(rect(50, 50, 58, 58)); // joins G, over nothing
  glyph(4, 4, 12, 12);                    // R G T R2: over R and G
  red.image.draw(rect(0, 20, 8, 28));     // joins R
  green.image.draw(rect(6, 6, 10, 10));   // R G T G2 R2: over the glyph
  glyph(7, 7, 9, 9);                      // R G T G2 T2 R2: over G2
  glyph(40, 40, 44, 48);                  // joins T
  SetClipRect(&cut);
  red.image.draw(rect(40, 40, 48, 44)); // the clip cuts it off that glyph: joins R
  SetClipRect(&keepsOverlap);
  red.image.draw(rect(40, 44, 48, 48)); // over the glyph at column 43: joins R2, after T
  EXPECT_EQ(D3DDevice->draws, draws) << "kept, not drawn yet";
  DrawBatch.keep(kept);
  SetClipRect(nullptr);
  EXPECT_EQ(D3DDevice->draws, draws + 6) << "six sections";
  std::vector<Byte> p = readBack();
  struct Probe {
    Int x, y, r, g, b;
    const char *what;
  };
  const Probe probes[] = {
      {2, 2, 255, 0, 0, "the first red"},        {10, 2, 0, 255, 0, "green over red"},
      {20, 2, 255, 0, 0, "red over green"},      {54, 54, 0, 255, 0, "a green that joined"},
      {4, 24, 255, 0, 0, "a red that joined"},   {5, 5, 0, 0, 255, "a glyph over red"},
      {11, 5, 0, 0, 255, "a glyph over green"},  {6, 6, 0, 255, 0, "green over the glyph"},
      {7, 7, 0, 0, 255, "a glyph over that green"}, {41, 42, 0, 0, 255, "a glyph that joined"},
      {45, 42, 0, 0, 0, "clipped away"},         {46, 42, 255, 0, 0, "inside the clip"},
      {42, 45, 0, 0, 255, "the glyph left of the clip"}, {43, 45, 255, 0, 0, "red over the glyph"},
  };
  for (const Probe &q : probes) EXPECT_TRUE(Is(At(p, q.x, q.y), q.r, q.g, q.b)) << q.what << " at " << q.x << "," << q.y;
}

// GpuBatch on a display whose blocks the suite does not count: the font technique it draws with
// fills shader tables that last for the whole run.
class GpuBatchText : public GpuBatch {
 protected:
  static void SetUpTestSuite() { KV::Test::CreateSuiteDisplay(KV_ENGINE_PAK, 64, 64); }
  static void TearDownTestSuite() { KV::Test::DeleteSuiteDisplay(); }
};

// Texts of different shadows and shade strengths kept in one run, the later ones over the earlier,
// draw exactly what the font technique draws of each text on its own: each glyph carries its
// shadow, each glyph section its texts' shade strength. Shadows 100 and 201 are bytes whose / 255
// a multiplication by 1 / 255 rounds otherwise.
TEST_F(GpuBatchText, KeptTextsOfSeveralShadowsAndShadesDrawAsTheFontTechniqueDoes) {
  struct Look {
    Flt x, y;
    Color color;
    Byte shadow, shade;
  };
  // The third text overlaps none of the second and joins the first's section; the fourth overlaps
  // the third and draws after it.
  const Look looks[] = {{4, 4, Color(250, 240, 90, 255), 255, 0},
                        {9, 12, Color(120, 200, 255, 255), 100, 200},
                        {2, 44, Color(255, 255, 255, 255), 201, 0},
                        {12, 36, Color(255, 80, 40, 255), 37, 113}};
  auto draw = [&](Bool run) {
    ClearColor(Color(40, 60, 80, 255));
    Bool kept = DrawBatch.keep(run);
    for (const Look &l : looks) {
      TextStyle s;
      s.pixelSize();
      s.size = PixelToScreenSize(VecI2(16, 16));
      s.align = Vec2(1, -1);
      s.color = l.color, s.shadow = l.shadow, s.shade = l.shade;
      if (!run) DrawBatch.shader(MainShader.params.tech(SLOT_FONT)); // the text draws outside the run
      DrawTextW(s, X(l.x), Y(l.y), u"Wg@M");
    }
    DrawBatch.keep(kept);
    return readBack();
  };
  ExpectRunDrawsAsAlone(draw, 3, "the first and third texts share a section", Color(40, 60, 80, 255), 400);
}

// A rectangle's outline kept in the quad run lights exactly the pixels of the line strip it draws
// outside the run, at corners between pixel centres and on them, cut by a clip and not.
TEST_F(GpuBatch, KeptOutlinesLightTheLineStripsPixels) {
  std::vector<Rectangle> rects;
  for (Int i = 0; i < 24; i++) {
    Flt f = Flt(i % 8) / 8, g = Flt(i / 8) / 3;
    rects.push_back(Rectangle(X(2 + i + f), Y(40 + g - i), X(20 + 1.5f * i + g), Y(3 + f + i / 2)));
  }
  // A clip of the whole target cuts nothing (and switching the scissor test on or off would end
  // the run).
  const Rectangle clip(X(5), Y(60), X(50), Y(6)), whole(X(0), Y(64), X(64), Y(0));
  auto draw = [&](Bool run) {
    ClearColor(Color(0, 0, 0, 255));
    Bool kept = DrawBatch.keep(run);
    for (size_t i = 0; i < rects.size(); i++) {
      SetClipRect(i % 2 ? &clip : &whole);
      Color c(Byte(40 + 8 * i), Byte(255 - 9 * i), Byte(17 * i), 255);
      if (run) {
        rects[i].draw(c, false);
        continue;
      }
      DrawBatch.color(c);
      DrawBatch.begin(VTX_2D_FLAT, BATCH_LINES | BATCH_STRIP);
      const Rectangle &r = rects[i];
      const Vec2 strip[5] = {Vec2(r.min.x, r.min.y), Vec2(r.min.x, r.max.y), Vec2(r.max.x, r.max.y), Vec2(r.max.x, r.min.y),
                             Vec2(r.min.x, r.min.y)};
      if (Vtx2DFlat *v = static_cast<Vtx2DFlat *>(DrawBatch.addVertices(5)))
        for (Int k = 0; k < 5; k++) v[k].pos = strip[k];
      DrawBatch.end();
    }
    DrawBatch.keep(kept);
    SetClipRect(nullptr);
    return readBack();
  };
  ExpectRunDrawsAsAlone(draw, 1, "one line list", Color(0, 0, 0, 255), 500);
}

TEST_F(GpuBatch, ColouredTriangleBlendsItsCornerColours) {
  // Corners at the top-left, top-right and bottom-left of the target.
  DrawBatch.triangle2DColors(Color(255, 0, 0, 255), Color(0, 255, 0, 255), Color(0, 0, 255, 255), Vec2(-1, 1),
                             Vec2(1, 1), Vec2(-1, -1));
  DrawBatch.end();
  std::vector<Byte> p = readBack();
  // Near a corner its colour dominates; interpolation is linear, so within 2 pixels of a corner
  // the others contribute at most 2 * 255 / 64 each. Tolerance 20.
  EXPECT_TRUE(Is(At(p, 0, 0), 255, 0, 0, 20));
  EXPECT_TRUE(Is(At(p, 62, 0), 0, 255, 0, 20));
  EXPECT_TRUE(Is(At(p, 0, 62), 0, 0, 255, 20));
  // (x, y) pixel centre -> weights: green (x + 0.5) / 64, blue (y + 0.5) / 64.
  const Byte *c = At(p, 20, 20);
  EXPECT_NEAR(c[1], 255 * 20.5 / 64, 3);
  EXPECT_NEAR(c[2], 255 * 20.5 / 64, 3);
  EXPECT_NEAR(c[0], 255 * (1 - 41.0 / 64), 3);
  EXPECT_TRUE(Is(At(p, 40, 40), 0, 0, 0)) << "below the diagonal nothing is drawn";
}

TEST_F(GpuBatch, TexturedQuadShowsItsTexels) {
  // Texels top-left red, top-right green, bottom-left blue, bottom-right white, as b, g, r, a.
  static const Byte texels[16] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
  Image image;
  ASSERT_TRUE(image.createTry(2, 2, 1, B8G8R8A8, IMAGE_2D, 1, false));
  ASSERT_TRUE(image.lock(IMAGE_LOCK_WRITE));
  std::memcpy(image.data, texels, sizeof(texels));
  image.unlock();
  DrawBatch.color(Color(255, 255, 255, 255));
  DrawBatch.colorAdd(Color(0, 0, 0, 0));
  DrawBatch.image(&image);
  // Point sampling: the display's default filter may be anisotropic, which Mesa's software
  // renderer applies to magnified textures too.
  ShaderImages.get(AnsiStr("Col"))->sampler = &SamplerPointClamp;
  DrawBatch.imageQuad(-1, 1, 2, 2, 0, 0, 1, 1);
  DrawBatch.end();
  std::vector<Byte> p = readBack();
  DrawBatch.image(nullptr);
  image.del();
  for (Int y = 0; y < 64; y++)
    for (Int x = 0; x < 64; x++) {
      const Byte *t = &texels[((y >= 32) * 2 + (x >= 32)) * 4];
      ASSERT_TRUE(Is(At(p, x, y), t[2], t[1], t[0])) << x << "," << y;
    }
  EXPECT_EQ(ShaderImages.get(AnsiStr("Col"))->sampler, nullptr) << "end detaches the sampler";
}

TEST_F(GpuBatch, LinesLightTheirRowAndColumn) {
  DrawBatch.color(Color(0, 255, 0, 255));
  DrawBatch.line2D(Vec2(X(0), Y(20.5f)), Vec2(X(64), Y(20.5f))); // through the centres of row 20
  DrawBatch.end();
  // World space is clip space here: the camera at the origin, an orthographic view of half
  // extents 1 and depth 1.
  Camera saved = CurrentCamera;
  View view = DisplayView;
  Display.view(RectangleI(0, 0, 64, 64), 0, 1, Vec2(1, 1), 5);
  Camera c;
  c.matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
  c.makeActive();
  ClearDepth(); // the display's depth buffer holds what earlier tests drew
  DrawBatch.color(Color(255, 0, 0, 255));
  DrawBatch.line(Vec(X(40.5f), Y(0), 0.5f), Vec(X(40.5f), Y(64), 0.5f)); // 3D, column 40
  DrawBatch.end();
  Display.view(view.rect, view.from, view.range, Display.settings.fov, view.mode);
  saved.makeActive();
  std::vector<Byte> p = readBack();
  for (Int x = 1; x < 63; x++) {
    if (x == 40) continue; // the red line crosses here
    EXPECT_TRUE(Is(At(p, x, 20), 0, 255, 0)) << x;
  }
  for (Int y = 1; y < 63; y++) EXPECT_TRUE(Is(At(p, 40, y), 255, 0, 0)) << y;
  for (Int x = 0; x < 64; x++) {
    if (x == 40) continue;
    EXPECT_TRUE(Is(At(p, x, 19), 0, 0, 0) && Is(At(p, x, 21), 0, 0, 0)) << x;
  }
  for (Int y = 0; y < 64; y++) {
    if (y == 20) continue;
    EXPECT_TRUE(Is(At(p, 39, y), 0, 0, 0) && Is(At(p, 41, y), 0, 0, 0)) << y;
  }
}

TEST_F(GpuBatch, OverflowFlushesAndTheDrawingContinues) {
  // One quad per pixel: 4096 quads of 6 vertices, twelve times the buffer's 2048.
  DrawBatch.color(Color(0, 0, 255, 255));
  for (Int y = 0; y < 64; y++)
    for (Int x = 0; x < 64; x++)
      DrawBatch.quad2D(Vec2(X(x), Y(y)), Vec2(X(x + 1), Y(y)), Vec2(X(x + 1), Y(y + 1)), Vec2(X(x), Y(y + 1)));
  DrawBatch.end();
  std::vector<Byte> p = readBack();
  for (Int y = 0; y < 64; y++)
    for (Int x = 0; x < 64; x++) ASSERT_TRUE(Is(At(p, x, y), 0, 0, 255)) << x << "," << y;
}

TEST_F(GpuBatch, OneVertexLineStripDrawsNothing) {
  DrawBatch.color(Color(255, 255, 255, 255));
  DrawBatch.begin(VTX_2D_FLAT, BATCH_LINES | BATCH_STRIP);
  Vtx2DFlat *v = static_cast<Vtx2DFlat *>(DrawBatch.addVertices(1));
  ASSERT_NE(v, nullptr);
  v->pos = Vec2(0, 0);
  DrawBatch.end();
  std::vector<Byte> p = readBack();
  for (Int i = 0; i < 64 * 64; i++) ASSERT_TRUE(Is(&p[size_t(i) * 4], 0, 0, 0)) << i;
}

TEST_F(GpuBatch, ShapesOfTheMathTypesDraw) {
  Circle(0.5f, Vec2(0, 0)).draw(Color(255, 255, 0, 255), true);
  std::vector<Byte> p = readBack();
  EXPECT_TRUE(Is(At(p, 32, 32), 255, 255, 0));
  EXPECT_TRUE(Is(At(p, 32, 20), 255, 255, 0)); // 0.375 from the centre
  EXPECT_TRUE(Is(At(p, 5, 5), 0, 0, 0));
  EXPECT_TRUE(Is(At(p, 32, 4), 0, 0, 0)); // 0.86 from the centre
}

} // namespace
