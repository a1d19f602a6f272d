// Shader parameters and techniques: definition, copy lists and element views, setters, sampler
// states, techniques (stages, apply, uploads, quads) and lookup by name.
// Sections: definition, setters, sampler states, techniques, quads, lookup by name.
#include "graphics/ShaderParam.h"
#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "graphics/Image.h"
#include "graphics/MainShader.h"
#include "graphics/Renderer.h"
#include "graphics/Shader.h"
#include "graphics/View.h"
#include "misc/Sort.h"
#include "misc/App.h"

#include <cstdio>
#include <cstring>

namespace KV {

// Keeps a CPU copy of each shader constant and sends it to the device for the technique in use.
// Setters write the copy and raise its changed flag; ShaderTech::apply sends all ranges of the
// technique, and uploadConstants afterwards sends just those whose flag is up. Both then drop the
// flags. createShaders makes the program that apply binds, and drawQuad hands the technique to
// DrawBatch with four vertices. Name lookup turns "Name[i]" into a view that shares the array's
// bytes and flag, so a write through one is seen through the other.
static_assert(sizeof(Matrix) == 48 && sizeof(Matrix4x4) == 64, "matrices are copied raw into registers");

// --- definition ---

ShaderParam::~ShaderParam() {
  // A view's pointers lead into the array's allocations, so the array alone frees them.
  if (!elementView) {
    FreeBytes(data);
    Ptr flag = changed;
    FreeBytes(flag);
  }
}

// Call it only on an entry still undefined, because data and changed are overwritten with new
// allocations. The list is kept twice: as given, for makeElement to split by element, and merged
// by optimize, for setStruct.
void ShaderParam::define(Int source, Int reg, Int elms, const Mems<ShaderTranslation> &list, CPtr initial) {
  sourceSize = source;
  registerSize = reg;
  elements = elms;
  fileCopies = list;
  data = static_cast<Byte *>(AllocBytes(reg));
  if (initial)
    std::memcpy(data, initial, size_t(reg));
  else
    FillZero(data, reg);
  // The flag is allocated apart from the entry so that element views and technique ranges can hold
  // the same pointer.
  changed = static_cast<Bool *>(AllocBytes(1));
  *changed = true; // the first apply sends everything anyway
  optimize();
}

static Int CompareSource(const ShaderTranslation &a, const ShaderTranslation &b) {
  return a.src < b.src ? -1 : (a.src > b.src ? 1 : 0);
}

// Joins entries that continue each other in both source and registers, so setStruct makes fewer
// copies. As (src, dst, size), the list (0, 0, 4), (4, 4, 4), (8, 16, 4) becomes (0, 0, 8), (8,
// 16, 4): the last entry follows in the source but not in the registers. Sorting comes first
// because only neighbours are compared; walking backwards means the shift moves only entries
// already handled.
void ShaderParam::optimize() {
  copies = fileCopies;
  if (copies.count > 1) SortElms(copies.data, copies.count, CompareSource);
  for (Int i = copies.count - 1; i > 0; i--) {
    ShaderTranslation &a = copies[i - 1], &b = copies[i];
    if (a.src + a.size == b.src && a.dst + a.size == b.dst) {
      a.size += b.size;
      for (Int j = i; j + 1 < copies.count; j++) copies[j] = copies[j + 1];
      copies.setNum(copies.count - 1);
    }
  }
}

// The array's file list is cut into equal runs, one per element, and run i is rebased to start at
// zero. For 4 elements with one 12-byte entry each, element 2 has (src 24, dst 32, size 12): data
// moves on by 32 bytes and the entry becomes (0, 0, 12). A second call on the same view returns at
// once, so data is not moved twice.
void ShaderParam::makeElement(ShaderParam &array, Int i) {
  if (elementView) return;
  if (array.elements <= 0 || array.fileCopies.count % array.elements) ExitWithError("Shader Mod");
  elementView = true;
  elements = 1;
  sourceSize = array.sourceSize / array.elements;
  data = array.data;
  changed = array.changed;
  Int per = array.fileCopies.count / array.elements;
  fileCopies.setNum(per);
  for (Int k = 0; k < per; k++) fileCopies[k] = array.fileCopies[i * per + k];
  if (per) {
    // The block's lowest offsets, which are its first entry's in a list built element by element;
    // with them no offset of the view can point before the element.
    Int dst0 = fileCopies[0].dst, src0 = fileCopies[0].src;
    for (Int k = 1; k < per; k++) {
      if (fileCopies[k].dst < dst0) dst0 = fileCopies[k].dst;
      if (fileCopies[k].src < src0) src0 = fileCopies[k].src;
    }
    data += dst0;
    for (Int k = 0; k < per; k++) {
      fileCopies[k].dst -= dst0;
      fileCopies[k].src -= src0;
    }
  }
  optimize();
  // The view ends at the furthest byte its copies reach, not at a register boundary. In a view of
  // 12 bytes setVec works, while setVec4 needs 16 and writes nothing.
  registerSize = 0;
  for (Int k = 0; k < copies.count; k++)
    if (copies[k].dst + copies[k].size > registerSize) registerSize = copies[k].dst + copies[k].size;
}

// --- setters ---

void ShaderParam::put(CPtr value, Int bytes) {
  // An entry no file has defined has a register size of 0, so this test also keeps its null data
  // from being touched.
  if (registerSize < bytes) return;
  std::memcpy(data, value, size_t(bytes));
  *changed = true;
}

void ShaderParam::setInt(Int v) { setFlt(Flt(v)); }
void ShaderParam::setFlt(Flt v) { put(&v, 4); }
void ShaderParam::setFltChanged(Flt v) {
  // The comparison is by bits, not by value: 0.0 and -0.0 count as different, and a NaN with the
  // same bits as equal.
  if (registerSize < 4 || std::memcmp(data, &v, 4) == 0) return;
  put(&v, 4);
}
void ShaderParam::setVec2(const Vec2 &v) { put(&v, 8); }
void ShaderParam::setVecI2(const VecI2 &v) { setVec2(Vec2(Flt(v.x), Flt(v.y))); }
void ShaderParam::setVec(const Vec &v) { put(&v, 12); }
void ShaderParam::setVecChanged(const Vec &v) {
  if (registerSize < 12 || std::memcmp(data, &v, 12) == 0) return;
  put(&v, 12);
}
void ShaderParam::setVec4(const Vec4 &v) { put(&v, 16); }
void ShaderParam::setColor(const Color &c) {
  const Flt k = 1.0f / 255;
  setVec4(Vec4(c.r * k, c.g * k, c.b * k, c.a * k));
}

void ShaderParam::setMatrix(const Matrix &m) {
  if (registerSize < 48) return;
  Flt *r = reinterpret_cast<Flt *>(data);
  // Transposes while copying: register i takes component i of x, y, z and pos, so r[3] is pos.x
  // and r[4] is x.y. This relies on a Vec being three consecutive floats.
  const Vec *axes[4] = {&m.x, &m.y, &m.z, &m.pos};
  for (Int i = 0; i < 3; i++)
    for (Int j = 0; j < 4; j++) r[4 * i + j] = (&axes[j]->x)[i];
  *changed = true;
}
void ShaderParam::setMatrix3(const Matrix3x3 &m) {
  if (registerSize < 48) return;
  Flt *r = reinterpret_cast<Flt *>(data);
  const Vec *axes[3] = {&m.x, &m.y, &m.z};
  for (Int i = 0; i < 3; i++)
    for (Int j = 0; j < 3; j++) r[4 * i + j] = (&axes[j]->x)[i];
  *changed = true;
}
void ShaderParam::setMatrix4(const Matrix4x4 &m) {
  if (registerSize < 64) return;
  Flt *r = reinterpret_cast<Flt *>(data);
  const Vec4 *axes[4] = {&m.x, &m.y, &m.z, &m.pos};
  for (Int i = 0; i < 4; i++)
    for (Int j = 0; j < 4; j++) r[4 * i + j] = (&axes[j]->x)[i];
  *changed = true;
}
void ShaderParam::setMatrixProduct(const Matrix &a, const Matrix &b) {
  // Tested here as well as in setMatrix, to spare the multiplication when the result could not be
  // stored.
  if (registerSize < 48) return;
  setMatrix(a * b);
}
// The matrix goes in as it lies in memory, without the transposition setMatrix does; callers who
// need the row layout pass rows already transposed.
void ShaderParam::setMatrixAt(const Matrix &m, Int i) { setMatrixAt(&m.x.x, i); }
void ShaderParam::setMatrixAt(const Flt rows[12], Int i) {
  // The offset is worked out in Long, so a huge index cannot wrap round to a small offset and pass
  // the test.
  if (i < 0 || Long(i) * 48 + 48 > registerSize) return;
  std::memcpy(data + i * 48, rows, 48);
  *changed = true;
}
void ShaderParam::setMatrixArray(const Matrix *m, Int n) { setMatrices(&m->x.x, n); }
void ShaderParam::setMatrices(const Flt *rows, Int n) {
  if (n <= 0 || !registerSize) return;
  Long bytes = Long(n) * 48;
  // Too many matrices are cut, not refused: 60 of them need 2880 bytes, and a parameter of 2400
  // takes the first 50.
  if (bytes > registerSize) bytes = registerSize;
  std::memcpy(data, rows, size_t(bytes));
  *changed = true;
}
void ShaderParam::setVec4At(const Vec4 &v, Int i) {
  if (i < 0 || Long(i) * 16 + 16 > registerSize) return;
  std::memcpy(data + i * 16, &v, 16);
  *changed = true;
}
// Unlike the Vec4 form, this leaves the register's fourth float as it was, but the element must
// still have all 16 bytes.
void ShaderParam::setVec4At(const Vec &v, Int i) {
  if (i < 0 || Long(i) * 16 + 16 > registerSize) return;
  std::memcpy(data + i * 16, &v, 12);
  *changed = true;
}
void ShaderParam::setVecArray(const Vec *v, Int n) {
  // Source vectors are 12 bytes apart and registers 16, hence one copy per vector. Only whole
  // registers count, and a zero or negative n writes nothing.
  Int k = registerSize / 16;
  if (n < k) k = n;
  if (k <= 0) return;
  for (Int i = 0; i < k; i++) std::memcpy(data + i * 16, &v[i], 12);
  *changed = true;
}
void ShaderParam::setVec4Array(const Vec4 *v, Int n) {
  if (n <= 0 || !registerSize) return;
  Long bytes = Long(n) * 16;
  if (bytes > registerSize) bytes = registerSize;
  std::memcpy(data, v, size_t(bytes));
  *changed = true;
}
void ShaderParam::setStruct(CPtr structure) {
  if (!registerSize) return;
  const Byte *src = static_cast<const Byte *>(structure);
  // The reader keeps every entry, rounded to words, inside the structure and the registers.
  for (Int i = 0; i < copies.count; i++) {
    const ShaderTranslation &t = copies[i];
    std::memcpy(data + t.dst, src + t.src, size_t((t.size + 3) & ~3));
  }
  *changed = true;
}

// --- sampler states ---

// A ring of the samplers set since the last restore; past 256 the oldest are overwritten.
static Byte SavedSamplers[256];
static Byte SavedTop = 0; // next free slot
static Int SavedCount = 0;

void SamplerState::set(Int sampler) const {
  // SavedTop is a Byte, so it wraps from 255 to 0 and matches the 256 slots without a test. A
  // sampler set twice is stored twice and simply gets its defaults twice.
  SavedSamplers[SavedTop++] = Byte(sampler);
  if (SavedCount < 256) SavedCount++;
  using namespace GPU;
  D3DDevice->setSamplerState(sampler, SAMP_MINFILTER, UInt(minFilter));
  D3DDevice->setSamplerState(sampler, SAMP_MAGFILTER, UInt(magFilter));
  D3DDevice->setSamplerState(sampler, SAMP_ADDRESSU, UInt(addressU));
  D3DDevice->setSamplerState(sampler, SAMP_ADDRESSV, UInt(addressV));
  D3DDevice->setSamplerState(sampler, SAMP_ADDRESSW, UInt(addressW));
}

void RestoreSamplers() {
  // Runs from the newest entry back; decrementing SavedTop at 0 wraps to 255, the slot written
  // before it.
  for (; SavedCount > 0; SavedCount--) SendDefaultSampler(SavedSamplers[--SavedTop]);
}

// --- techniques ---

ShaderTech *CurrentShaderTech = nullptr;

// The acquire load pairs with the release store, so a thread that sees attempted set also sees the
// finished program pointer. The second test, under the lock, stops a thread that waited there from
// linking again.
Bool ShaderTech::createShaders(Shader &owner) {
  // As for the stages: one attempt under DisplayLock, published with release.
  if (!attempted.load(std::memory_order_acquire)) {
    DisplayLockScope lock;
    if (!attempted.load(std::memory_order_relaxed)) {
      // As unsigned, an index of -1 becomes 4294967295 and fails the bound test like any other
      // index outside the list.
      if (!deviceVertex && UInt(vertexShader) < UInt(owner.vertexShaders.count))
        deviceVertex = owner.vertexShaders[vertexShader].vertexShader();
      if (!devicePixel && UInt(pixelShader) < UInt(owner.pixelShaders.count))
        devicePixel = owner.pixelShaders[pixelShader].pixelShader();
      if (deviceVertex && devicePixel && D3DDevice) {
        std::string log;
        program = D3DDevice->linkProgram(deviceVertex, devicePixel, log);
        if (!program) std::fprintf(stderr, "Shader technique \"%s\": %s\n", name.text(), log.c_str());
      }
      // Set after a failure too: later lookups return false without another attempt until
      // releaseProgram clears it.
      attempted.store(true, std::memory_order_release);
    }
  }
  return program != nullptr;
}

void ShaderTech::releaseProgram() {
  if (program) {
    DisplayLockScope lock;
    if (D3DDevice) D3DDevice->releaseProgram(program);
    program = nullptr;
    if (CurrentShaderTech == this) CurrentShaderTech = nullptr;
  }
  attempted.store(false, std::memory_order_relaxed); // linked again from the stages on the next lookup
}

static GPU::Texture *TextureOf(const ShaderImage *image) { return image && image->image ? image->image->baseTexture : nullptr; }

// Sends every range whatever its flag says, because the registers may hold another technique's
// values. That also makes it harmless to drop a flag in the vertex loop that the pixel loop
// shares.
void ShaderTech::apply() {
  CurrentShaderTech = this;
  if (!D3DDevice) return;
  D3DDevice->setProgram(program);
  for (Int i = images.count - 1; i >= 0; i--) {
    const ShaderTechImage &b = images[i];
    D3DDevice->setTexture(b.sampler, TextureOf(b.image));
    // An image without a sampler record leaves the sampler's filters and addressing as they are.
    if (b.image && b.image->sampler) b.image->sampler->set(b.sampler);
  }
  for (Int i = vertexRanges.count - 1; i >= 0; i--) {
    const ShaderTechRange &r = vertexRanges[i];
    D3DDevice->setVertexConstants(r.start, reinterpret_cast<const Flt *>(r.data), r.count);
    *r.changed = false;
  }
  for (Int i = pixelRanges.count - 1; i >= 0; i--) {
    const ShaderTechRange &r = pixelRanges[i];
    D3DDevice->setPixelConstants(r.start, reinterpret_cast<const Flt *>(r.data), r.count);
    *r.changed = false;
  }
}

// Meant for the technique that is already applied. Dropping a shared flag loses nothing for other
// techniques, since apply sends their ranges without looking at it.
void ShaderTech::uploadConstants() {
  if (!D3DDevice) return;
  // Flags drop only after both passes, so a parameter read by both stages reaches both.
  for (Int i = vertexRanges.count - 1; i >= 0; i--) {
    const ShaderTechRange &r = vertexRanges[i];
    if (*r.changed) D3DDevice->setVertexConstants(r.start, reinterpret_cast<const Flt *>(r.data), r.count);
  }
  for (Int i = pixelRanges.count - 1; i >= 0; i--) {
    const ShaderTechRange &r = pixelRanges[i];
    if (*r.changed) D3DDevice->setPixelConstants(r.start, reinterpret_cast<const Flt *>(r.data), r.count);
  }
  for (Int i = 0; i < vertexRanges.count; i++) *vertexRanges[i].changed = false;
  for (Int i = 0; i < pixelRanges.count; i++) *pixelRanges[i].changed = false;
}

// For image slots that changed after apply; sampler states are not set again. A slot without an
// image binds a null texture.
void ShaderTech::bindImages() {
  if (!D3DDevice) return;
  for (Int i = images.count - 1; i >= 0; i--) D3DDevice->setTexture(images[i].sampler, TextureOf(images[i].image));
}

// --- quads ---

void ShaderTech::drawQuad(Image *source, const Rectangle *rect) {
  DrawBatch.image(source);
  DrawBatch.shader(this);
  DrawBatch.begin(VTX_2D_TEX, BATCH_STRIP);
  if (source) {
    VecI2 hw(source->hwW, source->hwH);
    // The shader gets the size of one texel of the source, 1/256 for a width of 256; a size of
    // zero gives 0 instead of a division by zero.
    if (ShaderParam *p = MainShader.params.param(SLOT_PIX_SIZE))
      p->setVec2(Vec2(hw.x > 0 ? 1.0f / hw.x : 0.0f, hw.y > 0 ? 1.0f / hw.y : 0.0f));
  }
  Vtx2DTex *v = static_cast<Vtx2DTex *>(DrawBatch.addVertices(4));
  if (!v) {
    DrawBatch.end();
    return;
  }
  Int targetW = Renderer.targetWidth, targetH = Renderer.targetHeight;
  if (!rect) {
    // The quad covers the viewport: a partial view reads its own share of the source, which is
    // laid out like the bound target (or is a work image's own source, Renderer::workRead).
    Flt u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (Renderer.partialView && targetW > 0 && targetH > 0) {
      Rectangle t = Renderer.quadTexRect();
      u0 = t.min.x, u1 = t.max.x, v0 = t.min.y, v1 = t.max.y;
    }
    // Strip order is top left, top right, bottom left, bottom right. Clip space has y upwards and
    // the texture v downwards, so y = 1 goes with v0.
    v[0] = {Vec2(-1, 1), Vec2(u0, v0)};
    v[1] = {Vec2(1, 1), Vec2(u1, v0)};
    v[2] = {Vec2(-1, -1), Vec2(u0, v1)};
    v[3] = {Vec2(1, -1), Vec2(u1, v1)};
    DrawBatch.end();
    return;
  }
  // The rectangle in pixels of the bound target (a work image holds the target's picture at its
  // own size; the others are at render size), cut to the device viewport, which the quad's
  // corners are relative to; it reads the same texels' share of the source.
  RectangleI c = ScreenToPixelRect(*rect);
  if (Renderer.workBound())
    c = PixelRectOn(c, *Renderer.workTarget);
  else
    SuperSampleScale(c, Renderer.targetSuperSample);
  const RectangleI &ref = Renderer.viewport;
  if (c.min.x < ref.min.x) c.min.x = ref.min.x;
  if (c.min.y < ref.min.y) c.min.y = ref.min.y;
  if (c.max.x > ref.max.x) c.max.x = ref.max.x;
  if (c.max.y > ref.max.y) c.max.y = ref.max.y;
  // Catches a rectangle wholly outside the viewport, and also keeps the divisions below from a
  // zero viewport or target size.
  if (c.min.x > c.max.x || c.min.y > c.max.y || targetW <= 0 || targetH <= 0 || ref.max.x <= ref.min.x ||
      ref.max.y <= ref.min.y) {
    DrawBatch.reset();
    return;
  }
  Flt w = Flt(ref.max.x - ref.min.x), h = Flt(ref.max.y - ref.min.y);
  // Maps viewport pixels to -1..1, with y turned over. In a viewport of 800 by 600 at the origin,
  // x = 200 gives 2 * 200 / 800 - 1 = -0.5 and y = 150 gives 2 * 450 / 600 - 1 = 0.5.
  Flt left = 2 * (c.min.x - ref.min.x) / w - 1, right = 2 * (c.max.x - ref.min.x) / w - 1;
  Flt top = 2 * (ref.max.y - c.min.y) / h - 1, bottom = 2 * (ref.max.y - c.max.y) / h - 1;
  // Texture coordinates are shares of the whole target, so the viewport's origin is not subtracted
  // here as it is for the corners.
  Flt u0 = Flt(c.min.x) / targetW, u1 = Flt(c.max.x) / targetW, v0 = Flt(c.min.y) / targetH,
      v1 = Flt(c.max.y) / targetH;
  v[0] = {Vec2(left, top), Vec2(u0, v0)};
  v[1] = {Vec2(right, top), Vec2(u1, v0)};
  v[2] = {Vec2(left, bottom), Vec2(u0, v1)};
  v[3] = {Vec2(right, bottom), Vec2(u1, v1)};
  DrawBatch.end();
}

// Draws nothing unless both the colour parameter and the technique exist. With a null source,
// drawQuad leaves the pixel size parameter alone.
void DrawQuadColor(const Vec4 &color, const Rectangle *rect) {
  ShaderParam *c0 = MainShader.params.param(SLOT_COLOR0);
  ShaderTech *t = MainShader.params.tech(SLOT_SET_COL);
  if (!c0 || !t) return;
  c0->setVec4(color);
  t->drawQuad(nullptr, rect);
}

void DrawQuadImage(Image *image, const Rectangle *rect) {
  if (ShaderTech *t = MainShader.params.tech(SLOT_DRAW)) t->drawQuad(image, rect);
}

void DrawQuadImageColor(Image *image, const Color &color, const Rectangle *rect) {
  ShaderParam *c0 = MainShader.params.param(SLOT_COLOR0), *c1 = MainShader.params.param(SLOT_COLOR1);
  ShaderTech *t = MainShader.params.tech(SLOT_DRAW_C);
  if (!c0 || !c1 || !t) return;
  c0->setColor(color);
  // Cleared explicitly, as the parameter is shared and would otherwise keep whatever an earlier
  // user stored.
  c1->setVec4(Vec4(0, 0, 0, 0));
  t->drawQuad(image, rect);
}

// --- lookup by name ---

ShaderParam *FindShaderParam(CChar8 *name) {
  if (!name) return nullptr;
  // The full name is tried first, so a view made earlier under "Name[3]" is found without parsing.
  ShaderParam *p = ShaderConstants.find(AnsiStr(name));
  if (p) return p->defined() || p->elementView ? p : nullptr;
  CChar8 *bracket = std::strchr(name, '[');
  if (!bracket || bracket - name >= 240) return nullptr;
  // "Base[i]": decimal digits and the closing bracket end the name.
  Long index = 0;
  CChar8 *c = bracket + 1;
  if (*c < '0' || *c > '9') return nullptr;
  // Checked after each digit, so the number stays small enough for the later cast to Int. Leading
  // zeros pass: "Name[03]" gets an entry of its own that views the same element as "Name[3]".
  for (; *c >= '0' && *c <= '9'; c++)
    if ((index = index * 10 + (*c - '0')) > 0x7FFFFFFF) return nullptr;
  // Refuses anything after the bracket, such as "Name[1]x" or "Name[1][2]".
  if (c[0] != ']' || c[1]) return nullptr;
  AnsiStr base;
  base.assign(name, Int(bracket - name));
  ShaderParam *array = ShaderConstants.find(base);
  // An index below elements also proves elements is at least 1, which the remainder below needs.
  if (!array || !array->defined() || index >= array->elements) return nullptr;
  // Ended before the map's lock, a leaf of the lock order, is taken: the fatal exit runs hooks.
  if (array->fileCopies.count % array->elements) ExitWithError("Shader Mod");
  // Held from creating the entry until it is a complete view. A second thread after the same
  // element waits here, and its makeElement then returns at once.
  ThreadLockGuard guard(ShaderConstants.threadLock);
  ShaderParam *view = ShaderConstants(AnsiStr(name));
  view->makeElement(*array, Int(index));
  return view;
}

ShaderParam *RequireShaderParam(CChar8 *name) {
  if (ShaderParam *p = FindShaderParam(name)) return p;
  Str text = u"Shader Param \"";
  text += name ? name : "";
  text += u"\" not found.";
  // ExitWithError does not come back, so callers may use the result without a null test.
  ExitWithError(text.text());
}

void SetShaderFlt(CChar8 *name, Flt v) {
  if (ShaderParam *p = FindShaderParam(name)) p->setFlt(v);
}
void SetShaderVec2(CChar8 *name, const Vec2 &v) {
  if (ShaderParam *p = FindShaderParam(name)) p->setVec2(v);
}
// Writes 12 bytes, so the register's fourth float keeps its value; SetShaderVec4 replaces all
// four.
void SetShaderVec(CChar8 *name, const Vec &v) {
  if (ShaderParam *p = FindShaderParam(name)) p->setVec(v);
}
void SetShaderVec4(CChar8 *name, const Vec4 &v) {
  if (ShaderParam *p = FindShaderParam(name)) p->setVec4(v);
}

} // namespace KV
