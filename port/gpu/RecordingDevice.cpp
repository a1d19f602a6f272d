#include "port/gpu/RecordingDevice.h"

#include <cstring>

namespace KV {
namespace GPU {

std::vector<RecordingDevice::Call> RecordingDevice::callsOf(CallKind kind) const {
  std::vector<Call> out;
  for (const Call &c : calls)
    if (c.kind == kind) out.push_back(c);
  return out;
}

Int RecordingDevice::stateSends(RenderState state, UInt *value) const {
  Int n = 0;
  for (const Call &c : calls)
    if (c.kind == CALL_RENDER_STATE && c.a == state) {
      n++;
      if (value) *value = c.b;
    }
  return n;
}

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
  if (state >= 0 && state < RS_COUNT) renderStates[state] = value;
}
void RecordingDevice::setSamplerState(Int sampler, SamplerState state, UInt value) {
  record(CALL_SAMPLER_STATE, sampler, UInt(state), value);
}
void RecordingDevice::setScissorRect(const Rect &rect) {
  record(CALL_SCISSOR);
  calls.back().rect = rect;
}
void RecordingDevice::setViewport(const Viewport &v) {
  record(CALL_VIEWPORT, v.x, UInt(v.y), UInt(v.width), UInt(v.height));
}
void RecordingDevice::setClipPlane(Int index, const Flt *) { record(CALL_CLIP_PLANE, index); }
void RecordingDevice::clear(UInt flags, UInt color, Flt, UInt stencil) {
  record(CALL_CLEAR, Int(flags), color, stencil);
}
Bool RecordingDevice::getGammaRamp(GammaRamp &ramp) {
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

// Stand-in objects: a stage keeps its source, a buffer its bytes, a declaration its elements.
// They are this file's own types; the device's opaque pointers are cast to them.
namespace {
struct RecShader {
  std::string source;
};
struct RecProgram {
  RecShader *vertex, *pixel;
};
struct RecBuffer {
  std::vector<Byte> bytes;
};
struct RecDecl {
  std::vector<VertexElement> elements;
};
template <typename To, typename From> To *As(From *p) { return reinterpret_cast<To *>(p); }
} // namespace

std::vector<Byte> *RecordingDevice::bufferBytes(Buffer *buffer) { return buffer ? &As<RecBuffer>(buffer)->bytes : nullptr; }
const std::vector<VertexElement> *RecordingDevice::declElements(VertexDecl *decl) {
  return decl ? &As<RecDecl>(decl)->elements : nullptr;
}

VertexDecl *RecordingDevice::createVertexDecl(const VertexElement *elements, Int count) {
  if (count < 0 || (count && !elements)) return nullptr;
  declsMade++;
  declsLive++;
  return As<VertexDecl>(new RecDecl{std::vector<VertexElement>(elements, elements + count)});
}
void RecordingDevice::releaseVertexDecl(VertexDecl *decl) {
  if (!decl) return;
  declsLive--;
  delete As<RecDecl>(decl);
}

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
  if (start >= 0 && count > 0 && start + count <= VERTEX_REGISTERS) std::memcpy(vertexRegisters[start], data, size_t(count) * 16);
}
void RecordingDevice::setPixelConstants(Int start, const Flt *data, Int count) {
  record(CALL_PIXEL_CONSTANTS, start, UInt(count));
  if (start >= 0 && count > 0 && start + count <= PIXEL_REGISTERS) std::memcpy(pixelRegisters[start], data, size_t(count) * 16);
}
Bool RecordingDevice::drawPrimitiveUP(Primitive type, Int primitiveCount, CPtr, Int) {
  record(CALL_DRAW_UP, type, 0, UInt(primitiveCount));
  return true;
}

Buffer *RecordingDevice::createVertexBuffer(Int bytes, Bool) {
  if (buffersFail || bytes <= 0) return nullptr;
  buffersLive++;
  return As<Buffer>(new RecBuffer{std::vector<Byte>(size_t(bytes))});
}
Buffer *RecordingDevice::createIndexBuffer(Int bytes, Bool, Bool dynamic) { return createVertexBuffer(bytes, dynamic); }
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
  return true;
}
Bool RecordingDevice::drawIndexedPrimitive(Primitive type, Int, Int, Int vertexCount, Int, Int primitiveCount) {
  record(CALL_DRAW_INDEXED, type, UInt(vertexCount), UInt(primitiveCount));
  return true;
}

} // namespace GPU
} // namespace KV
