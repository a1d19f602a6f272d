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

  void record(CallKind kind, Int a = 0, UInt b = 0, UInt c = 0, UInt d = 0);
  void clearCalls() { calls.clear(); }
  // The calls of one kind, in order.
  std::vector<Call> callsOf(CallKind kind) const;
  // How many times the state was sent; the value last sent in value.
  Int stateSends(RenderState state, UInt *value = nullptr) const;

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
  void setTexture(Int, Texture *) override {}
  Program *createProgram(CChar8 *, CChar8 *, std::string &) override { return nullptr; }
  void releaseProgram(Program *) override {}
  void setProgram(Program *) override {}
  void setVertexConstants(Int, const Flt *, Int) override {}
  void setPixelConstants(Int, const Flt *, Int) override {}
  VertexDecl *createVertexDecl(const VertexElement *, Int) override { return nullptr; }
  void releaseVertexDecl(VertexDecl *) override {}
  void setVertexDecl(VertexDecl *) override;
  Bool drawPrimitiveUP(Primitive, Int, CPtr, Int) override { return false; }
  Bool readBackBuffer(Int, Int, Int, Int, Byte *) override { return false; }
  UInt takeError() override { return 0; }
};

} // namespace GPU
} // namespace KV
