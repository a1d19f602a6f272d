// Immediate drawing batch: vertices of one kind (and optionally 16-bit indices) collected in one
// dynamic vertex buffer and one dynamic index buffer and drawn in as few calls as possible. All 2D
// drawing and the debug 3D drawing go through it; 2D images, glyphs, flat rectangles and their
// outlines go through its quad run, which the Gui keeps across controls. Used under DisplayLock, by
// one thread at a time: DisplayLock guards the batch, the run's buffers, sections and grid.
// Sections: vertex kinds, the batch.
#pragma once
#include "graphics/VertexBuffer.h"
#include "math/Color.h"
#include "math/Vec.h"
#include "misc/Types.h"
#include "port/gpu/Device.h"

#include <vector>

namespace KV {

struct Image;
struct ShaderTech;

// --- vertex kinds ---

enum VertexKind : Byte {
  VTX_NONE = 0,
  VTX_2D_FLAT = 1,   // Vtx2DFlat, "Draw2DFlat"
  VTX_2D_COL = 2,    // Vtx2DCol, "Draw2DCol"
  VTX_2D_TEX = 3,    // Vtx2DTex, "DrawTex"
  VTX_2D_TEX_COL = 4, // Vtx2DTex, "DrawTexC"
  VTX_2D_MASK = 5,   // Vtx2DMask, "DrawMask"
  VTX_FONT = 6,      // VtxFont, the font technique
  VTX_3D_FLAT = 7,   // Vtx3DFlat, "Draw3DFlat"
  VTX_3D_COL = 8,    // Vtx3DCol, "Draw3DCol"
  VTX_BILLBOARD = 9, // Vtx3DBillboard, "Bilb"
  VTX_PARTICLE = 10, // Vtx3DParticle, set by the caller
  VTX_3D_NRM = 11,   // Vtx3DNrm, set by the caller
  VTX_3D_SIMPLE = 12, // Vtx3DSimple, "Simple"
  VTX_3D_TAN = 13,   // Vtx3DTan, "Simple"
  VTX_FULL = 14,     // VtxFull, set by the caller
  VTX_KINDS = 15,
  VTX_2D_QUAD = 20,  // Vtx2DQuad, the 2D quad run (begun by addQuads, not by begin)
};

// What a 2D quad of the run draws, each kind by a technique of its own.
enum QuadKind : Int { QUAD_FLAT = 0, QUAD_IMAGE = 1, QUAD_GLYPH = 2, QUAD_KINDS = 3 };

// Primitive flags of DrawBatchClass::begin.
enum BatchFlag : Int { BATCH_LINES = 1, BATCH_STRIP = 2 };

// Vertex colours are bytes r, g, b, a (read as normalised bytes in memory order).
struct Vtx2DFlat { Vec2 pos; };
struct Vtx2DCol { Vec2 pos; Color color; };
struct Vtx2DTex { Vec2 pos, tex; };
struct Vtx2DMask { Vec2 pos, tex, tex1; };
struct VtxFont { Vec2 pos, tex; Flt shade; };
struct Vtx3DFlat { Vec pos; };
struct Vtx3DCol { Vec pos; Color color; };
struct Vtx3DBillboard { Vec pos, pos1; Vec2 tex, tex1; Color color; };
struct Vtx3DParticle { Vec pos, pos1; Vec2 tex, tex1; Flt size; Color color; };
struct Vtx3DNrm { Vec pos, nrm; };
struct Vtx3DSimple { Vec pos, nrm; Vec2 tex; Color color; };
struct Vtx3DTan { Vec pos, nrm; Vec4 tan; Vec2 tex, tex1; Color color; };
// A vertex of the 2D quad run: images, glyphs and flat colours in one draw. Colours are bytes,
// which the shader scales by 1 / 255 as the colour parameters hold them, so values stay exact.
//   pos, tex: the position in screen units and the texture position
//   mul: an image's texel * mul + add; a glyph's colour; a flat quad's colour
//   add: an image's added colour; a glyph's corner in r (255 at the top, where the shade is 3.5,
//        0 at the bottom, -1.5) and its shadow strength in g (byte / 255, as "FontShadow" holds
//        it); the glyph's shade strength belongs to its section
//   clip: the scissor rectangle in target pixels (left, top, right, bottom) the quad was added
//         under, tested per pixel as the scissor test does; the run draws without the scissor
struct Vtx2DQuad { Vec2 pos, tex; Color mul, add; Vec4 clip; };
struct VtxFull {
  Vec pos, pos1, nrm;
  Vec4 tan;
  Vec2 tex, tex1, tex2;
  Color color1, color0;
  Byte blendIndices[4];
  Flt blendWeight, size;
};
static_assert(sizeof(Vtx2DFlat) == 8 && sizeof(Vtx2DCol) == 12 && sizeof(Vtx2DTex) == 16 &&
                  sizeof(Vtx2DMask) == 24 && sizeof(VtxFont) == 20 && sizeof(Vtx3DFlat) == 12 &&
                  sizeof(Vtx3DCol) == 16 && sizeof(Vtx3DBillboard) == 44 && sizeof(Vtx3DParticle) == 48 &&
                  sizeof(Vtx3DNrm) == 24 && sizeof(Vtx3DSimple) == 36 && sizeof(Vtx3DTan) == 60 &&
                  sizeof(VtxFull) == 96 && sizeof(Vtx2DQuad) == 40,
              "vertex records are the layouts of the declarations");

// Bytes per vertex of a kind (0 outside 1..14).
Int VertexKindSize(Int kind);

// --- the batch ---

class DrawBatchClass {
 public:
  Bool cull3D = false;  // culling of kinds 7 and 8, read by begin; end clears it
  Byte kind = VTX_NONE; // 0: no batch open
  Int bufferBytes = 16384;
  Int vertexCount = 0, indexCount = 0; // pending
  Int vertsPerPrim = 3, primCorrection = 0;
  Int vertexSize = 0, capacity = 0; // of the open kind; capacity in vertices, at most 65535
  GPU::Primitive primitive = GPU::PRIM_TRIANGLELIST;
  Image *currentImage = nullptr;
  ShaderTech *tech = nullptr;       // the technique of the open batch
  ShaderTech *chosenTech = nullptr; // set by shader(); wins over the kind's technique
  Byte *vertexData = nullptr;       // locked vertex buffer, null while unlocked
  UShort *indexData = nullptr;      // locked index buffer
  // Kinds 1..14, then the two terrain layouts (15: position, normal, texture; 16: position and
  // normal from stream 1, texture from stream 0).
  VertexDecl decls[17];
  VertexDecl *mapDecl3 = nullptr, *mapDeclC3 = nullptr; // from VertexDecls, uncompressed
  VertexBuffer vertexBuffer; // dynamic
  IndexBuffer indexBuffer;   // dynamic, 16-bit

  // Display creation: the declarations and the buffers; failure ends the program.
  void create();
  void del();
  // Around a device reset: the dynamic buffers go, then come back (followed by reset()).
  void releaseBuffers();
  void createBuffers(); // failure ends the program
  // The kinds' techniques from the main shader (none while it is not loaded).
  void fetchTechs();

  // Kind 1..14 with BatchFlag bits: stream, declaration, technique, depth test and culling of
  // the kind. What an open batch still holds is drawn first; shapes join an open batch of any
  // kind, so callers end a batch before changing kind.
  void begin(Byte kind, Int flags);
  void beginIfNone(Byte k, Int flags) {
    if (!isOpen() || kind == VTX_2D_QUAD) begin(k, flags);
  }
  Bool isOpen() const { return kind != VTX_NONE; }
  // n vertices to fill; null when they do not fit even after a flush.
  Ptr addVertices(Int n);
  // n indices to fill (no flush); null when they do not fit.
  UShort *addIndices(Int n);
  // The index of the first new vertex, -1 when they do not fit even after a flush. Inline while
  // both buffers are locked and the room is there: text adds a quad a character.
  Int addVerticesIndexed(Int n, Ptr &vertices, Int m, UShort *&indices) {
    if (!vertexData || !indexData || !isOpen() || n <= 0 || m <= 0 || vertexCount + n > capacity ||
        indexCount + m > indexBuffer.idxNum)
      return addVerticesIndexedSlow(n, vertices, m, indices);
    Int first = vertexCount;
    vertices = vertexData + vertexCount * vertexSize;
    indices = indexData + indexCount;
    vertexCount += n;
    indexCount += m;
    return first;
  }

  void flush();
  void end();
  void reset(); // closes the batch without drawing

  // --- the 2D quad run ---
  // Image, glyph and flat-colour quads of 2D drawing share one vertex layout, so that quads of
  // many calls make a few draws: the image on sampler 0, the font page on sampler 1. Outside
  // keepQuads every call draws its quads at its end. While quads are kept, the run draws when
  // something it does not hold changes: another batch kind, a render state (through the state
  // cache). Each quad carries the clip it was added under, so a clip change breaks no run.
  // The run is a list of sections, each drawn by one draw: quads of one kind sampling one image
  // or page (flat quads, and flat line lists, sample nothing). A quad joins the first section of
  // its kind and image that draws after every pending quad it overlaps, else it opens a new one
  // right after the last of those, so quads that overlap draw in the order of the calls.
  // Room for n vertices and m indices of quads sampling img, else flat, covering box (screen
  // units); null when they do not fit or when the clip keeps none of their pixels. first is the
  // first vertex's index; the vertices take quadClip. The indices are valid until the next call.
  Vtx2DQuad *addQuads(Int n, Int m, UShort *&indices, Int &first, const Image *img, const Rectangle &box);
  // The same for a line list of flat colour (m / 2 lines), as the line primitive draws them.
  Vtx2DQuad *addLines(Int n, Int m, UShort *&indices, Int &first, const Rectangle &box);
  // One quad of an image (or flat), corners (left, top) to (right, bottom), texture (uMin, vMin)
  // top-left to (uMax, vMax).
  void quad2D(Flt left, Flt top, Flt right, Flt bottom, Flt uMin, Flt vMin, Flt uMax, Flt vMax, const Color &mul,
              const Color &add, const Image *img);
  // A glyph of the page in the same corners, its shadow strength a byte (shadow / 255), its shade
  // strength ("FontShade") shade: glyphs of another strength go to another section.
  void glyph2D(Flt left, Flt top, Flt right, Flt bottom, Flt uMin, Flt vMin, Flt uMax, Flt vMax, const Color &color,
               Byte shadow, Flt shade, const Image *page);
  // At the end of a 2D call: its quads draw now unless they are kept.
  void doneQuads() {
    if (!keepQuads && kind == VTX_2D_QUAD) end();
  }
  // Draws and closes a pending run (state changes and any code that draws outside the batch).
  void endQuads() {
    if (kind == VTX_2D_QUAD) end();
  }
  // Keeps quads across calls (true) or draws what is kept and stops keeping (false); the old value.
  Bool keep(Bool on) {
    Bool old = keepQuads;
    if (!on) endQuads();
    keepQuads = on;
    return old;
  }
  // The quad run can take 2D calls: its techniques are there and no other one is chosen.
  Bool quadsAvailable() const { return quadTechs[QUAD_GLYPH] && !chosenTech; }
  Bool keepQuads = false;
  Vec4 quadClip = Vec4(0, 0, 0, 0); // the scissor of the quads being added (set by addQuads)
  Bool newText = false; // the next glyph starts a text: the glyphs of a text share one area
  Vec4 screenTransform = Vec4(1, 1, 0, 0); // "Coords" as sent, for the quads' pixel areas

  void color(const Color &c);    // flushes, "Color[0]"
  void colorAdd(const Color &c); // "Color[1]", no flush
  void image(Image *img);
  void shader(ShaderTech *t) { chosenTech = t; }
  void setFlag(Bool cull) { cull3D = cull; }
  void useShader2(); // wrapping sampler for tiled images
  void useShader3(); // wrapping in u for tiled borders

  // Shapes: each opens a batch of its kind and flags when none is open. Quads a, b, c, d are the
  // triangles (a, b, d) and (d, b, c).
  void line2D(const Vec2 &a, const Vec2 &b);
  void line2DColors(const Color &ca, const Color &cb, const Vec2 &a, const Vec2 &b);
  void line(const Vec &a, const Vec &b);
  void triangle2D(const Vec2 &a, const Vec2 &b, const Vec2 &c);
  void triangle(const Vec &a, const Vec &b, const Vec &c);
  void triangle2DColors(const Color &ca, const Color &cb, const Color &cc, const Vec2 &a, const Vec2 &b,
                        const Vec2 &c);
  void quad2D(const Vec2 &a, const Vec2 &b, const Vec2 &c, const Vec2 &d);
  void quad(const Vec &a, const Vec &b, const Vec &c, const Vec &d);
  void quadFromRecord(const Vec corners[4]);
  // (x, y) is the top-left corner; the quad runs right by w and down by h.
  void imageQuad(Flt x, Flt y, Flt w, Flt h, Flt uMin, Flt vMin, Flt uMax, Flt vMax);
  // Inline: the text drawing's quad a character.
  void imageQuadColors(Flt x, Flt y, Flt w, Flt h, Flt uMin, Flt vMin, Flt uMax, Flt vMax) {
    beginIfNone(VTX_FONT, 0);
    Ptr p;
    UShort *i;
    Int first = addVerticesIndexed(4, p, 6, i);
    if (first < 0) return;
    VtxFont *v = static_cast<VtxFont *>(p);
    v[0] = {Vec2(x, y), Vec2(uMin, vMin), 3.5f};
    v[1] = {Vec2(x + w, y), Vec2(uMax, vMin), 3.5f};
    v[2] = {Vec2(x + w, y - h), Vec2(uMax, vMax), -1.5f};
    v[3] = {Vec2(x, y - h), Vec2(uMin, vMax), -1.5f};
    quadIndices(i, first);
  }

  // Quad a, b, c, d as the triangles (a, b, d) and (d, b, c), from vertex first.
  static void quadIndices(UShort *i, Int first) {
    const UShort f = UShort(first);
    i[0] = f;
    i[1] = UShort(f + 1);
    i[2] = UShort(f + 3);
    i[3] = UShort(f + 3);
    i[4] = UShort(f + 1);
    i[5] = UShort(f + 2);
  }

 private:
  Int addVerticesIndexedSlow(Int n, Ptr &vertices, Int m, UShort *&indices);
  void flushVertices();
  void flushIndexed();
  void flushQuads();
  Bool beginQuads();
  void clearRun();
  VertexBuffer &vertexStore(); // of the open kind
  IndexBuffer &indexStore();
  // A section of the pending run: its kind (QuadKind, or RUN_LINES), what it samples (the image,
  // or the glyphs' page at the mip bias, float bits) and the glyphs' shade strength, its place in
  // the run's drawing order and its indices, copied to the index buffer in that order when the run
  // draws.
  struct RunKey {
    Int kind = -1;
    const Image *image = nullptr;
    Int bias = 0;
    Flt shade = 0;
    Bool operator==(const RunKey &k) const { return kind == k.kind && image == k.image && bias == k.bias && shade == k.shade; }
  };
  struct RunSection {
    RunKey key;
    Int rank = 0;
    std::vector<UShort> indices;
  };
  // The pixels a section's quads may cover, filed in the cells of a coarse grid over the target:
  // each cell lists its areas (linked by next) and the last rank among them.
  struct RunArea {
    Vec4 pixels;
    Int section, next;
  };
  Vtx2DQuad *addToRun(const RunKey &key, Int n, Int m, UShort *&indices, Int &first, const Rectangle &box);
  Int sectionFor(const RunKey &key, const Vec4 &area);
  Int lastRankUnder(const Vec4 &area, Int above) const;
  void fileArea(const Vec4 &area, Int section, Bool sameText);
  void cellRange(const Vec4 &area, Int &x0, Int &y0, Int &x1, Int &y1) const;
  std::vector<RunSection> runSections; // by the order they were opened
  std::vector<Int> runOrder;            // their indices in drawing order
  Int sectionCount = 0;
  // The last key looked up and its first section in drawing order (-1: none), until one opens.
  RunKey lastKey;
  Int keyFirst = -1;
  std::vector<RunArea> runAreas;
  Int textAreas = 0; // the first area of the text being added
  std::vector<Int> cellHead, cellLast;
  std::vector<UInt> cellStamp; // the run a cell's list belongs to
  UInt runStamp = 1;
  Int gridW = 1, gridH = 1;
  VertexDecl quadDecl;
  ShaderTech *quadTechs[QUAD_KINDS] = {};
  void unlockBuffers();
  void close(Bool draw);
};
extern DrawBatchClass DrawBatch;

// The technique each kind draws with when no other is chosen; filled from the main shader.
extern ShaderTech *DrawBatchKindTechs[VTX_KINDS];

// The shaders' vertex-normal decode ("VtxNrmMulAdd"): (2, -1) for compressed normals, else (1, 0).
void SetNormalDecode(Bool compressed);

} // namespace KV
