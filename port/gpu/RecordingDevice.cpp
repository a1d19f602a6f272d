#include "port/gpu/RecordingDevice.h"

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

} // namespace GPU
} // namespace KV
