/*
 * Stands in for a graphics device by writing down what it is asked to do instead of drawing.
 * Device calls go through record() into one ordered log, which callsOf() and stateSends() read
 * back, though some operations, such as shader creation and updateTexture(), leave no entry.
 * Resources are plain heap records handed out as opaque pointers; textures and surfaces are
 * reference counted, and the live counters rise on creation and fall when a record is deleted.
 * Switches such as shadersFail, buffersFail and locksFail make the matching calls fail on demand,
 * and resetResults scripts the outcome of successive resets.
 */
#include "port/gpu/RecordingDevice.h"

#include <cstring>

namespace KV {
namespace GPU {

// Returns copies in call order, so the result stays unchanged when more calls are recorded.
std::vector<RecordingDevice::Call> RecordingDevice::callsOf(CallKind kind) const {
  std::vector<Call> out;
  for (const Call &c : calls)
    if (c.kind == kind) out.push_back(c);
  return out;
}

// Counts from the log, not from renderStates, so repeated sends of the same value each count. If
// value is given it ends up with the last value sent, and is left untouched when the count is 0.
Int RecordingDevice::stateSends(RenderState state, UInt *value) const {
  Int n = 0;
  for (const Call &c : calls)
    if (c.kind == CALL_RENDER_STATE && c.a == state) {
      n++;
      if (value) *value = c.b;
    }
  return n;
}

// The meaning of a to d depends on the kind; only a is signed, so callers cast other signed
// arguments to UInt.
void RecordingDevice::record(CallKind kind, Int a, UInt b, UInt c, UInt d) {
  Call call;
  call.kind = kind;
  call.a = a;
  call.b = b;
  call.c = c;
  call.d = d;
  calls.push_back(call);
}

Bool RecordingDevice::reset(const PresentParams &p) {
  record(CALL_RESET, p.width, UInt(p.height), p.sync, p.windowed);
  // The back buffer size follows the request even when the scripted result below is a failure;
  // backBuffer() reads it later.
  backWidth = p.width;
  backHeight = p.height;
  // Scripted results are used up front to back, one per reset. With {false, true} queued, the
  // first reset fails, the second succeeds, and later ones succeed because the queue is empty.
  if (resetResults.empty()) return true;
  Bool r = resetResults.front();
  resetResults.erase(resetResults.begin());
  return r;
}

Bool RecordingDevice::present() {
  record(CALL_PRESENT);
  return presentResult;
}
Bool RecordingDevice::beginScene() {
  record(CALL_BEGIN_SCENE);
  return true;
}
Bool RecordingDevice::endScene() {
  record(CALL_END_SCENE);
  return true;
}
void RecordingDevice::setRenderState(RenderState state, UInt value) {
  record(CALL_RENDER_STATE, state, value);
  // An out-of-range state is still in the log but must not index the array.
  if (state >= 0 && state < RS_COUNT) renderStates[state] = value;
}
void RecordingDevice::setSamplerState(Int sampler, SamplerState state, UInt value) {
  record(CALL_SAMPLER_STATE, sampler, UInt(state), value);
  samplerWrites++;
}
void RecordingDevice::setScissorRect(const Rect &rect) {
  record(CALL_SCISSOR);
  // A rectangle is attached to the entry that record() has just appended, so nothing may be
  // recorded between these two lines.
  calls.back().rect = rect;
}
void RecordingDevice::setViewport(const Viewport &v) {
  record(CALL_VIEWPORT, v.x, UInt(v.y), UInt(v.width), UInt(v.height));
}
void RecordingDevice::setClipPlane(Int index, const Flt *) { record(CALL_CLIP_PLANE, index); }
// The unnamed float argument is dropped; flags, colour and stencil are what the log keeps.
void RecordingDevice::clear(UInt flags, UInt color, Flt, UInt stencil) {
  fills++;
  record(CALL_CLEAR, Int(flags), color, stencil);
}
Bool RecordingDevice::getGammaRamp(GammaRamp &ramp) {
  // On failure the caller's ramp is left as it was. A successful read gives savedRamp, which
  // setGammaRamp() does not change: it appends to ramps instead.
  if (!gammaReadable) return false;
  ramp = savedRamp;
  return true;
}
Bool RecordingDevice::setGammaRamp(const GammaRamp &ramp) {
  record(CALL_GAMMA);
  ramps.push_back(ramp);
  return true;
}
void RecordingDevice::setVertexDecl(VertexDecl *) { record(CALL_VERTEX_DECL); }

// Recorded objects: a stage keeps its source, a buffer its bytes, a declaration its elements.
// They are this file's own types; the device's opaque pointers are cast to them.
namespace {
struct RecShader {
  std::string source;
};
// Borrows its two stages: deleting a program leaves both shaders alive, to be released on their
// own.
struct RecProgram {
  RecShader *vertex, *pixel;
};
struct RecBuffer {
  std::vector<Byte> bytes;
};
struct RecDecl {
  std::vector<VertexElement> elements;
};
// The bytes live here per face and level. A texture created with any use flag has the entries, but
// they are empty.
struct RecTexture {
  TextureKind kind;
  Int width, height, depth, levels;
  Format format;
  UInt use;
  Int refs = 1;
  // With 3 levels, face 2 level 1 is entry 2 * 3 + 1 = 7.
  std::vector<std::vector<Byte>> levelBytes; // [face * levels + level]
  // One flag per entry of levelBytes, under the same index.
  std::vector<Byte> locked;
  Int faces() const { return kind == TEX_CUBE ? 6 : 1; }
};
struct RecSurface {
  Int refs = 1;
  // When set, this surface owns one reference on the texture, taken in textureSurface() and given
  // back in releaseSurface().
  RecTexture *texture = nullptr;
  Int face = 0, level = 0, width = 0, height = 0, samples = 0;
  Format format = FORMAT_NONE;
  Bool cpu = false, locked = false, back = false;
  std::vector<Byte> memory;
};
// Null passes through unchanged. Nothing checks the type, so a pointer must go back to the same
// record type it was created from.
template <typename To, typename From> To *As(From *p) { return reinterpret_cast<To *>(p); }
// Size of one side at a mip level, halved per level and never below 1: 10 at level 2 gives 2, and
// 5 at level 3 shifts to 0 and so gives 1.
Int Side(Int s, Int level) { return s >> level > 0 ? s >> level : 1; }
} // namespace

// Gives the live storage, not a copy; the pointer is valid until the buffer is released.
std::vector<Byte> *RecordingDevice::bufferBytes(Buffer *buffer) { return buffer ? &As<RecBuffer>(buffer)->bytes : nullptr; }
const std::vector<VertexElement> *RecordingDevice::declElements(VertexDecl *decl) {
  return decl ? &As<RecDecl>(decl)->elements : nullptr;
}

VertexDecl *RecordingDevice::createVertexDecl(const VertexElement *elements, Int count) {
  // A count of 0 with null elements is accepted and makes an empty declaration.
  if (count < 0 || (count && !elements)) return nullptr;
  // declsMade only grows here, while declsLive drops again on release, so the two differ by the
  // number released.
  declsMade++;
  declsLive++;
  return As<VertexDecl>(new RecDecl{std::vector<VertexElement>(elements, elements + count)});
}
void RecordingDevice::releaseVertexDecl(VertexDecl *decl) {
  if (!decl) return;
  declsLive--;
  delete As<RecDecl>(decl);
}

// Shared by both stages, which are recorded alike. The message is appended to log, keeping earlier
// text, and the source is copied, so the caller's string may go away afterwards.
static Shader *MakeShader(RecordingDevice &d, CChar8 *source, std::string &log) {
  if (d.shadersFail || !source) {
    log += "recording device: shader refused\n";
    return nullptr;
  }
  d.shadersMade++;
  d.shadersLive++;
  return As<Shader>(new RecShader{source});
}
Shader *RecordingDevice::createVertexShader(CChar8 *source, std::string &log) { return MakeShader(*this, source, log); }
Shader *RecordingDevice::createPixelShader(CChar8 *source, std::string &log) { return MakeShader(*this, source, log); }
void RecordingDevice::releaseShader(Shader *shader) {
  if (!shader) return;
  shadersLive--;
  delete As<RecShader>(shader);
}
Program *RecordingDevice::linkProgram(Shader *vertex, Shader *pixel, std::string &log) {
  // shadersFail refuses links as well as shader creation.
  if (!vertex || !pixel || shadersFail) {
    log += "recording device: link refused\n";
    return nullptr;
  }
  programsLive++;
  return As<Program>(new RecProgram{As<RecShader>(vertex), As<RecShader>(pixel)});
}
void RecordingDevice::releaseProgram(Program *program) {
  if (!program) return;
  programsLive--;
  delete As<RecProgram>(program);
}
void RecordingDevice::setProgram(Program *program) { record(CALL_PROGRAM, program != nullptr); }
void RecordingDevice::setVertexConstants(Int start, const Flt *data, Int count) {
  record(CALL_VERTEX_CONSTANTS, start, UInt(count));
  // Each register takes 16 bytes, so start 4 with count 3 copies 48 bytes into registers 4 to 6. A
  // range that does not fit is logged but copies nothing, not even the part that would fit.
  if (start >= 0 && count > 0 && start + count <= VERTEX_REGISTERS) std::memcpy(vertexRegisters[start], data, size_t(count) * 16);
}
void RecordingDevice::setPixelConstants(Int start, const Flt *data, Int count) {
  record(CALL_PIXEL_CONSTANTS, start, UInt(count));
  if (start >= 0 && count > 0 && start + count <= PIXEL_REGISTERS) std::memcpy(pixelRegisters[start], data, size_t(count) * 16);
}
Bool RecordingDevice::drawPrimitiveUP(Primitive type, Int primitiveCount, CPtr, Int) {
  // The middle number is 0 here so that the primitive count sits in the same field for all three
  // kinds of draw.
  record(CALL_DRAW_UP, type, 0, UInt(primitiveCount));
  draws++;
  return true;
}

// The storage starts out zeroed. A refused request changes no counter.
Buffer *RecordingDevice::createVertexBuffer(Int bytes, Bool) {
  if (buffersFail || bytes <= 0) return nullptr;
  buffersLive++;
  return As<Buffer>(new RecBuffer{std::vector<Byte>(size_t(bytes))});
}
// Index buffers share the vertex buffer record, so buffersLive counts both kinds together.
Buffer *RecordingDevice::createIndexBuffer(Int bytes, Bool, Bool dynamic) { return createVertexBuffer(bytes, dynamic); }
// Returns the start of the real storage, so writes take effect at once and unlocking copies
// nothing. The mode is only logged: old contents remain whatever it says. A failed lock is logged
// too.
Byte *RecordingDevice::lockBuffer(Buffer *buffer, LockMode mode) {
  record(CALL_LOCK, mode);
  return buffer && !locksFail ? As<RecBuffer>(buffer)->bytes.data() : nullptr;
}
void RecordingDevice::unlockBuffer(Buffer *) { record(CALL_UNLOCK); }
void RecordingDevice::releaseBuffer(Buffer *buffer) {
  if (!buffer) return;
  buffersLive--;
  delete As<RecBuffer>(buffer);
}
void RecordingDevice::setStreamSource(Int stream, Buffer *, Int offset, Int stride) {
  record(CALL_STREAM, stream, UInt(offset), UInt(stride));
}
void RecordingDevice::setIndices(Buffer *) { record(CALL_INDICES); }
Bool RecordingDevice::drawPrimitive(Primitive type, Int startVertex, Int primitiveCount) {
  record(CALL_DRAW, type, UInt(startVertex), UInt(primitiveCount));
  draws++;
  return true;
}
Bool RecordingDevice::drawIndexedPrimitive(Primitive type, Int, Int, Int vertexCount, Int, Int primitiveCount) {
  record(CALL_DRAW_INDEXED, type, UInt(vertexCount), UInt(primitiveCount));
  draws++;
  return true;
}

// --- textures and surfaces ---

Bool RecordingDevice::checkFormat(UInt use, TextureKind kind, Format format) {
  // The refusal list comes first, so it overrides a format that the rules below would accept.
  for (Format f : refusedFormats)
    if (f == format) return false;
  if (format <= FORMAT_NONE || format >= FORMAT_COUNT) return false;
  // This format passes only when render target is the sole use flag.
  if (format == FORMAT_NULL) return use == USE_RENDERTARGET;
  if (use & USE_DEPTHSTENCIL) return FormatDepth(format) && kind == TEX_2D;
  // What is left must be a colour format. Compressed ones are further limited to textures that are
  // not volumes and have no use flags.
  return !FormatDepth(format) && !(FormatCompressed(format) && (kind == TEX_VOLUME || use));
}

Texture *RecordingDevice::createTextureOf(TextureKind kind, Int width, Int height, Int depth, Int levels, UInt use, Format format) {
  // Height and depth are normalised before logging and checking, so a cube's entry shows its width
  // twice and a stray depth on a flat texture cannot cause a refusal.
  if (kind == TEX_CUBE) height = width;
  if (kind != TEX_VOLUME) depth = 1;
  // Logged before validation, so refused requests appear as well.
  record(CALL_CREATE_TEXTURE, kind, UInt(width), UInt(height), UInt(levels));
  if (width <= 0 || height <= 0 || depth <= 0 || levels <= 0 || levels > 16 || width > maxTextureSize ||
      height > maxTextureSize || depth > maxTextureSize || !checkFormat(use, kind, format))
    return nullptr;
  RecTexture *t = new RecTexture{kind, width, height, depth, levels, format, use, 1, {}, {}};
  for (Int f = 0; f < t->faces(); f++)
    for (Int l = 0; l < levels; l++) {
      // Only volumes have slices, and their count shrinks like a side: depth 4 has 2 slices at
      // level 1.
      Int d = kind == TEX_VOLUME ? Side(depth, l) : 1;
      // Textures with a use flag still get one empty entry per level, which keeps the face and
      // level indexing valid.
      t->levelBytes.emplace_back(use ? 0 : size_t(LevelPitch(format, Side(width, l))) * LevelRows(format, Side(height, l)) * d);
    }
  t->locked.assign(t->levelBytes.size(), 0);
  texturesLive++;
  return As<Texture>(t);
}

void RecordingDevice::releaseTexture(Texture *texture) {
  RecTexture *t = As<RecTexture>(texture);
  // Surfaces made from the texture hold references too. With one such surface the count is 2, so
  // the creator's release leaves 1 and the record lives until the surface goes.
  if (!t || --t->refs > 0) return;
  texturesLive--;
  delete t;
}
void RecordingDevice::addRef(Texture *texture) {
  if (texture) As<RecTexture>(texture)->refs++;
}
Bool RecordingDevice::describe(Texture *texture, ResourceDesc &desc) {
  RecTexture *t = As<RecTexture>(texture);
  if (!t) return false;
  desc = {t->width, t->height, t->depth, t->levels, t->format, 0};
  return true;
}

// The common bounds check for face and level; null also covers a null texture. A non-null result
// may still be an empty vector when the texture has a use flag.
std::vector<Byte> *RecordingDevice::levelBytes(Texture *texture, Int face, Int level) {
  RecTexture *t = As<RecTexture>(texture);
  if (!t || face < 0 || face >= t->faces() || level < 0 || level >= t->levels) return nullptr;
  return &t->levelBytes[size_t(face * t->levels + level)];
}

Bool RecordingDevice::updateTexture(Texture *texture, Int level, CPtr data, Int pitch) {
  std::vector<Byte> *bytes = levelBytes(texture, 0, level);
  RecTexture *t = As<RecTexture>(texture);
  // The bytes test must come first, since it is what rules out a null t.
  if (!bytes || !data || t->use || FormatBytes(t->format) != 4) return false;
  Int w = Side(t->width, level), h = Side(t->height, level);
  if (pitch < w * 4) return false;
  // Rows are stored tightly packed while the source may be padded: with w = 4 and pitch 32, 16
  // bytes are copied per row and the next 16 skipped.
  for (Int y = 0; y < h; y++) std::memcpy(bytes->data() + size_t(y) * w * 4, static_cast<const Byte *>(data) + size_t(y) * pitch, size_t(w) * 4);
  return true;
}

Bool RecordingDevice::lockTexture(Texture *texture, Int face, Int level, Bool readOnly, LockedBox &box) {
  record(CALL_LOCK_TEXTURE, level, UInt(face), readOnly);
  RecTexture *t = As<RecTexture>(texture);
  std::vector<Byte> *bytes = levelBytes(texture, face, level);
  if (!bytes || t->use || locksFail) return false;
  // The index is in range because levelBytes() has already accepted this face and level.
  Byte &locked = t->locked[size_t(face * t->levels + level)];
  // A level can be locked once at a time; other levels and faces of the same texture remain
  // lockable.
  if (locked) return false;
  locked = 1;
  box.bits = bytes->data();
  box.pitch = LevelPitch(t->format, Side(t->width, level));
  box.slicePitch = box.pitch * LevelRows(t->format, Side(t->height, level));
  return true;
}
void RecordingDevice::unlockTexture(Texture *texture, Int face, Int level) {
  record(CALL_UNLOCK_TEXTURE, level, UInt(face));
  // A null texture or bad index is logged and otherwise ignored.
  if (levelBytes(texture, face, level)) As<RecTexture>(texture)->locked[size_t(face * As<RecTexture>(texture)->levels + level)] = 0;
}

// Common to all surface creation. The caller gets the single initial reference, and only cpu
// surfaces receive memory.
static Surface *NewSurface(RecordingDevice &d, Int width, Int height, Format format, Int samples, Bool cpu) {
  RecSurface *s = new RecSurface;
  s->width = width;
  s->height = height;
  s->format = format;
  s->samples = samples;
  s->cpu = cpu;
  if (cpu) s->memory.assign(size_t(LevelPitch(format, width)) * LevelRows(format, height), 0);
  d.surfacesLive++;
  return As<Surface>(s);
}

Surface *RecordingDevice::textureSurface(Texture *texture, Int face, Int level) {
  RecTexture *t = As<RecTexture>(texture);
  // levelBytes() returns null for a null texture, so this order keeps t->kind from being read
  // through null.
  if (!levelBytes(texture, face, level) || t->kind == TEX_VOLUME) return nullptr;
  Surface *s = NewSurface(*this, Side(t->width, level), Side(t->height, level), t->format, 0, false);
  RecSurface *r = As<RecSurface>(s);
  r->texture = t;
  r->face = face;
  r->level = level;
  // Keeps the texture alive for as long as the surface exists.
  t->refs++;
  return s;
}
Surface *RecordingDevice::createPlainSurface(Int width, Int height, Format format, Bool cpuMemory) {
  // The first number tells the creators apart: 0 plain, 1 render target, 2 depth stencil.
  record(CALL_CREATE_SURFACE, 0, UInt(width), UInt(height));
  if (width <= 0 || height <= 0 || !checkFormat(0, TEX_2D, format)) return nullptr;
  return NewSurface(*this, width, height, format, 0, cpuMemory);
}
Surface *RecordingDevice::createRenderTarget(Int width, Int height, Format format, Int quality) {
  // Quality is logged plus one so that -1, meaning no multisampling, becomes 0 rather than a huge
  // unsigned value.
  record(CALL_CREATE_SURFACE, 1, UInt(width), UInt(height), UInt(quality + 1));
  if (width <= 0 || height <= 0 || !checkFormat(USE_RENDERTARGET, TEX_2D, format)) return nullptr;
  // Quality 0 gives 2 samples, quality 1 gives 3. A negative quality, or a device with no
  // multisample levels, gives 0 and the creation still succeeds.
  return NewSurface(*this, width, height, format, quality >= 0 && multiSampleLevels > 0 ? quality + 2 : 0, false);
}
Surface *RecordingDevice::createDepthStencil(Int width, Int height, Format format, Int quality) {
  record(CALL_CREATE_SURFACE, 2, UInt(width), UInt(height), UInt(quality + 1));
  if (width <= 0 || height <= 0 || !checkFormat(USE_DEPTHSTENCIL, TEX_2D, format)) return nullptr;
  return NewSurface(*this, width, height, format, quality >= 0 && multiSampleLevels > 0 ? quality + 2 : 0, false);
}
void RecordingDevice::addRef(Surface *surface) {
  if (surface) As<RecSurface>(surface)->refs++;
}
void RecordingDevice::releaseSurface(Surface *surface) {
  RecSurface *s = As<RecSurface>(surface);
  if (!s || --s->refs > 0) return;
  // Bound slots hold plain pointers without a reference, so the last release has to clear them or
  // they would point at a deleted record.
  for (Surface *&t : targets)
    if (t == surface) t = nullptr;
  if (depth == surface) depth = nullptr;
  // May delete the texture, if its creator has already released it.
  if (s->texture) releaseTexture(As<Texture>(s->texture));
  surfacesLive--;
  delete s;
}
Bool RecordingDevice::describe(Surface *surface, ResourceDesc &desc) {
  RecSurface *s = As<RecSurface>(surface);
  if (!s) return false;
  desc = {s->width, s->height, 1, 1, s->format, s->samples};
  return true;
}
Bool RecordingDevice::lockSurface(Surface *surface, Bool, LockedBox &box) {
  RecSurface *s = As<RecSurface>(surface);
  // Only cpu surfaces have memory to expose, and a second lock is refused until unlockSurface().
  if (!s || !s->cpu || s->locked || locksFail) return false;
  s->locked = true;
  box.bits = s->memory.data();
  box.pitch = LevelPitch(s->format, s->width);
  box.slicePitch = box.pitch * LevelRows(s->format, s->height);
  return true;
}
void RecordingDevice::unlockSurface(Surface *surface) {
  if (surface) As<RecSurface>(surface)->locked = false;
}
Bool RecordingDevice::colorFill(Surface *surface, UInt color) {
  record(CALL_COLOR_FILL, 0, color);
  // Nothing is written to the surface; the result only says whether a fill is accepted, and cpu
  // surfaces refuse it.
  return surface && !As<RecSurface>(surface)->cpu;
}
Bool RecordingDevice::colorFillFloat(Surface *surface, const Flt rgba[4]) {
  // An entry has room for three unsigned values besides the 1 that marks a float fill, so the raw
  // bits of components 0, 1 and 3 are kept and component 2 is left out.
  UInt bits[3];
  std::memcpy(&bits[0], &rgba[0], 4);
  std::memcpy(&bits[1], &rgba[1], 4);
  std::memcpy(&bits[2], &rgba[3], 4);
  record(CALL_COLOR_FILL, 1, bits[0], bits[1], bits[2]);
  return surface && !As<RecSurface>(surface)->cpu;
}
Bool RecordingDevice::stretchRect(Surface *source, const Rect *, Surface *dest, const Rect *, Bool) {
  fills++;
  record(CALL_STRETCH_RECT);
  return source && dest;
}
Bool RecordingDevice::getRenderTargetData(Surface *target, Surface *cpuSurface) {
  record(CALL_TARGET_DATA);
  if (!target || !cpuSurface) return false;
  RecSurface *t = As<RecSurface>(target), *c = As<RecSurface>(cpuSurface);
  // The recorded target's bytes are its level's when it has them; rendering itself isn't simulated.
  if (t->cpu || !c->cpu || t->width != c->width || t->height != c->height || t->format != c->format) return false;
  const std::vector<Byte> *from = t->texture ? levelBytes(reinterpret_cast<Texture *>(t->texture), t->face, t->level) : &t->memory;
  // A source without bytes, such as a plain render target, fails the size test: the cpu memory
  // keeps its contents and the call still reports success.
  if (from && from->size() == c->memory.size()) c->memory = *from;
  return true;
}
Bool RecordingDevice::setRenderTarget(Int slot, Surface *surface) {
  record(CALL_RENDER_TARGET, slot, surface != nullptr);
  if (slot < 0 || slot > 3) return false;
  // Takes no reference, so binding does not keep the surface alive.
  targets[slot] = surface;
  return true;
}
Bool RecordingDevice::setDepthStencil(Surface *surface) {
  record(CALL_DEPTH_STENCIL, 0, surface != nullptr);
  depth = surface;
  return true;
}
Surface *RecordingDevice::renderTarget(Int slot) {
  if (slot < 0 || slot > 3) return nullptr;
  // An empty slot 0 stands for the back buffer, while other empty slots return null.
  if (slot == 0 && !targets[0]) return backBuffer();
  // The caller receives its own reference and must release it, just as with the new surface from
  // backBuffer().
  addRef(targets[slot]);
  return targets[slot];
}
// Makes a new surface on each call, sized by the latest reset, so two calls give different
// pointers and each needs its own release.
Surface *RecordingDevice::backBuffer() {
  Surface *s = NewSurface(*this, backWidth, backHeight, FORMAT_A8R8G8B8, 0, false);
  As<RecSurface>(s)->back = true;
  return s;
}

} // namespace GPU
} // namespace KV
