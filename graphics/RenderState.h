// Render-state cache: every often-changed render state goes through a setter that remembers the
// last value sent and calls the device only when the new value differs. The setters need a device
// (callers hold DisplayLock and check DeviceCreated).
#pragma once
#include "misc/Types.h"
#include "math/Color.h"
#include "math/Plane.h"
#include "math/Rectangle.h"

namespace KV {
namespace GPU {
struct VertexDecl;
}

// The remembered values; the first member of the display.
struct StateCache {
  Bool depthTestLock = false;
  Bool depthTest = false;
  Bool depthWrite = true;
  Byte cullMode = 0;
  Bool wireframe = false;
  Bool clipActive = false;
  Bool clipWanted = true;
  Bool scissorEnabled = false;
  Byte colorWrite[4] = {15, 15, 15, 15};
  Byte alphaMode = 1;
  Byte stencilMode = 0;
  Byte stencilRef = 0;
  Byte depthBias = 0;
  Int depthFunc = 4; // less or equal
  Int samplerMin = 0, samplerMag = 0, samplerMip = 0, samplerAddress = 0;
  Rectangle clipRect = Rectangle(0, 0, 0, 0);
  RectangleI scissorPixels = RectangleI(0, 0, 0, 0); // sent for clipRect (inner rounding, super-sampled)
  Color blendFactor = Color(0, 0, 0, 0);
  GPU::VertexDecl *vertexDecl = nullptr;
};

void SetDepthTest(Bool on);       // ignored while the depth test is locked
void SetDepthTestLocked(Bool on); // sets it, then locks it
void UnlockDepthTest();
void SetDepthTestReadOnly(Bool lessEqual);
void ResetDepthStates();
void SetDepthWrite(Bool on);
void SetDepthFunc(Int func);
void SetStencilRef(Byte ref);
void SetStencilMode(Byte mode);
void SetWireframe(Bool on);
void SetCullMode(Byte mode);
void SetDepthBias(Byte mode);
void SetColorWrite(Byte mask, Int target = 0);
void SetBlendFactor(Color color);
void SetVertexDecl(GPU::VertexDecl *decl);
Byte SetAlphaMode(Byte mode); // returns the previous mode
void SetClip(Bool wanted);
void SetClipRect(const Rectangle *rect); // in screen units; null switches clipping off
void SetClipPlaneMask(Byte mask);
void SetClipPlane(const Plane &plane);
void ResetSamplers();
// The default filters and address mode on one sampler, sent directly (the cache keeps no samplers).
void SendDefaultSampler(Int sampler);
void ApplyTexFilterSettings();

} // namespace KV
