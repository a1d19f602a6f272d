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
    CALL_CREATE_TEXTURE,   // a: kind, b, c, d: width, height, levels
    CALL_CREATE_SURFACE,   // a: 0 plain, 1 render target, 2 depth; b, c: width, height; d: quality + 1
    CALL_LOCK_TEXTURE,     // a: level, b: face, c: read only
    CALL_UNLOCK_TEXTURE,   // a: level, b: face
    CALL_COLOR_FILL,       // b: colour; a float fill: a 1, b, c, d the bits of r, g, a
    CALL_STRETCH_RECT,
    CALL_RENDER_TARGET,    // a: slot, b: 1 for a surface, 0 for none
    CALL_DEPTH_STENCIL,    // b: 1 for a surface, 0 for none
    CALL_TARGET_DATA,      // a render target read into a CPU surface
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
  // Textures and surfaces keep their levels in memory, so images lock and unlock here as on the GL
  // device. A format in refusedFormats can't be created.
  std::vector<Format> refusedFormats;
  Int texturesLive = 0, surfacesLive = 0;
  Int maxTextureSize = 8192;
  Surface *targets[4] = {}, *depth = nullptr; // as set, without references
  Int backWidth = 800, backHeight = 600;      // of the last reset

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
  Texture *createTexture(Int width, Int height, Int levels, Format format) override {
    return createTextureOf(TEX_2D, width, height, 1, levels, 0, format);
  }
  Bool updateTexture(Texture *texture, Int level, CPtr data, Int pitch) override;
  void releaseTexture(Texture *texture) override;
  void setTexture(Int sampler, Texture *texture) override { record(CALL_TEXTURE, sampler, texture != nullptr); }
  Bool checkFormat(UInt use, TextureKind kind, Format format) override;
  Texture *createTextureOf(TextureKind kind, Int width, Int height, Int depth, Int levels, UInt use, Format format) override;
  void addRef(Texture *texture) override;
  Bool describe(Texture *texture, ResourceDesc &desc) override;
  Bool lockTexture(Texture *texture, Int face, Int level, Bool readOnly, LockedBox &box) override;
  void unlockTexture(Texture *texture, Int face, Int level) override;
  Surface *textureSurface(Texture *texture, Int face, Int level) override;
  Surface *createPlainSurface(Int width, Int height, Format format, Bool cpuMemory) override;
  Surface *createRenderTarget(Int width, Int height, Format format, Int quality) override;
  Surface *createDepthStencil(Int width, Int height, Format format, Int quality) override;
  void addRef(Surface *surface) override;
  void releaseSurface(Surface *surface) override;
  Bool describe(Surface *surface, ResourceDesc &desc) override;
  Bool lockSurface(Surface *surface, Bool readOnly, LockedBox &box) override;
  void unlockSurface(Surface *surface) override;
  Bool colorFill(Surface *surface, UInt color) override;
  Bool colorFillFloat(Surface *surface, const Flt rgba[4]) override;
  Bool stretchRect(Surface *source, const Rect *sourceRect, Surface *dest, const Rect *destRect, Bool linear) override;
  Bool getRenderTargetData(Surface *target, Surface *cpuSurface) override;
  Bool setRenderTarget(Int slot, Surface *surface) override;
  Bool setDepthStencil(Surface *surface) override;
  Surface *renderTarget(Int slot) override;
  Surface *backBuffer() override;
  // The bytes of a texture's level made here; null for none.
  static std::vector<Byte> *levelBytes(Texture *texture, Int face, Int level);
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
