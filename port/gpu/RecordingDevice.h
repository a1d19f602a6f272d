// A device that draws nothing and records the calls it gets, for testing the code above the
// layer by the calls it makes. Results of reset, present and the gamma ramp are set by the test.
#pragma once
#include "port/gpu/Device.h"

namespace KV {
namespace GPU {

class RecordingDevice : public Device {
 public:
  enum CallKind : Int {
    CALL_RENDER_STATE, // a: state, b: value
    CALL_SAMPLER_STATE, // a: sampler, b: state, c: value
    CALL_SCISSOR,       // rect
    CALL_VIEWPORT,      // a, b, c, d: x, y, width, height
    CALL_CLIP_PLANE,    // a: index
    CALL_CLEAR,         // a: flags, b: colour, c: stencil
    CALL_RESET,         // a, b: width, height, c: sync, d: windowed
    CALL_PRESENT,
    CALL_BEGIN_SCENE,
    CALL_END_SCENE,
    CALL_GAMMA,         // ramp in lastRamp
    CALL_VERTEX_DECL,
    CALL_VERTEX_CONSTANTS, // a: start register, b: count
    CALL_PIXEL_CONSTANTS,  // a: start register, b: count
    CALL_PROGRAM,          // a: 1 for a program, 0 for none
    CALL_TEXTURE,          // a: sampler, b: 1 for a texture, 0 for none
    CALL_STREAM,           // a: stream, b: offset, c: stride
    CALL_INDICES,
    CALL_DRAW,             // a: primitive, b: start vertex, c: primitive count
    CALL_DRAW_INDEXED,     // a: primitive, b: vertex count, c: primitive count
    CALL_DRAW_UP,          // a: primitive, c: primitive count
    CALL_LOCK,             // a: LockMode
    CALL_UNLOCK,
  };
  struct Call {
    CallKind kind = CALL_PRESENT;
    Int a = 0;
    UInt b = 0, c = 0, d = 0;
    Rect rect = {};
  };

  std::vector<Call> calls;
  std::string description = "Recording device";
  Caps deviceCaps;
  std::vector<DisplayMode> modes;
  DisplayMode desktop = {1920, 1080, 60};
  Int multiSampleLevels = 0;
  // Results of the next resets, in order; once they run out every reset succeeds.
  std::vector<Bool> resetResults;
  Bool presentResult = true;
  Bool gammaReadable = false;
  GammaRamp savedRamp = {};
  std::vector<GammaRamp> ramps; // every ramp sent
  UInt renderStates[RS_COUNT] = {};
  Flt vertexRegisters[VERTEX_REGISTERS][4] = {}, pixelRegisters[PIXEL_REGISTERS][4] = {};
  Bool shadersFail = false, buffersFail = false; // creation results the test asks for
  Bool locksFail = false;                          // buffer locks give null
  Int shadersMade = 0, shadersLive = 0, programsLive = 0, buffersLive = 0, declsMade = 0, declsLive = 0;

  void record(CallKind kind, Int a = 0, UInt b = 0, UInt c = 0, UInt d = 0);
  void clearCalls() { calls.clear(); }
  // The calls of one kind, in order.
  std::vector<Call> callsOf(CallKind kind) const;
  // How many times the state was sent; the value last sent in value.
  Int stateSends(RenderState state, UInt *value = nullptr) const;
  // The bytes a buffer made here holds; null for none.
  static std::vector<Byte> *bufferBytes(Buffer *buffer);
  // The elements a declaration made here was given; null for none.
  static const std::vector<VertexElement> *declElements(VertexDecl *decl);

  std::string adapterDescription() override { return description; }
  const Caps &caps() override { return deviceCaps; }
  void displayModes(std::vector<DisplayMode> &out) override { out = modes; }
  DisplayMode desktopMode() override { return desktop; }
  Bool checkMultiSample(Int &qualityLevels) override {
    qualityLevels = multiSampleLevels;
    return multiSampleLevels > 0;
  }
  Bool reset(const PresentParams &params) override;
  Bool present() override;
  Bool beginScene() override;
  Bool endScene() override;
  Bool makeCurrent(Bool) override { return true; }
  void setRenderState(RenderState state, UInt value) override;
  void setSamplerState(Int sampler, SamplerState state, UInt value) override;
  void setScissorRect(const Rect &rect) override;
  void setViewport(const Viewport &viewport) override;
  void setClipPlane(Int index, const Flt plane[4]) override;
  void clear(UInt flags, UInt color, Flt z, UInt stencil) override;
  Bool getGammaRamp(GammaRamp &ramp) override;
  Bool setGammaRamp(const GammaRamp &ramp) override;
  Texture *createTexture(Int, Int, Int, Format) override { return nullptr; }
  Bool updateTexture(Texture *, Int, CPtr, Int) override { return false; }
  void releaseTexture(Texture *) override {}
  void setTexture(Int sampler, Texture *texture) override { record(CALL_TEXTURE, sampler, texture != nullptr); }
  Program *createProgram(CChar8 *, CChar8 *, std::string &) override { return nullptr; }
  Shader *createVertexShader(CChar8 *source, std::string &log) override;
  Shader *createPixelShader(CChar8 *source, std::string &log) override;
  void releaseShader(Shader *shader) override;
  Program *linkProgram(Shader *vertex, Shader *pixel, std::string &log) override;
  void releaseProgram(Program *program) override;
  void setProgram(Program *program) override;
  void setVertexConstants(Int start, const Flt *data, Int count) override;
  void setPixelConstants(Int start, const Flt *data, Int count) override;
  VertexDecl *createVertexDecl(const VertexElement *elements, Int count) override;
  void releaseVertexDecl(VertexDecl *decl) override;
  void setVertexDecl(VertexDecl *) override;
  Bool drawPrimitiveUP(Primitive type, Int primitiveCount, CPtr vertices, Int stride) override;
  Buffer *createVertexBuffer(Int bytes, Bool dynamic) override;
  Buffer *createIndexBuffer(Int bytes, Bool bit16, Bool dynamic) override;
  Byte *lockBuffer(Buffer *buffer, LockMode mode) override;
  void unlockBuffer(Buffer *buffer) override;
  void releaseBuffer(Buffer *buffer) override;
  void setStreamSource(Int stream, Buffer *buffer, Int offset, Int stride) override;
  void setIndices(Buffer *buffer) override;
  Bool drawPrimitive(Primitive type, Int startVertex, Int primitiveCount) override;
  Bool drawIndexedPrimitive(Primitive type, Int baseVertex, Int minIndex, Int vertexCount, Int startIndex, Int primitiveCount) override;
  Bool readBackBuffer(Int, Int, Int, Int, Byte *) override { return false; }
  UInt takeError() override { return 0; }
};

} // namespace GPU
} // namespace KV
