// Render-state cache: the setters, the mode tables, and the states sent after creation and reset.
#include "graphics/RenderState.h"
#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "graphics/Renderer.h"
#include "math/Matrix.h"

#include <cmath>
#include <cstring>

namespace KV {

using namespace GPU;

// Keeps the display's StateCache and the device in step. A typical setter returns when the wanted
// value equals the remembered one, otherwise stores it and sends it through RS, which first draws
// pending 2D quads. Blending, stencil and depth bias modes are table indexes that expand to
// several device states, while samplers are sent directly and only a repeated reset is skipped.
// After a device is created or reset, setDefaultStates spoils the remembered values so that the
// setters send them again. A state changed on the device behind the cache would make a later
// setter skip a call it needs.
static StateCache &Cache() { return Display.stateCache; }
// A 2D quad run still pending was added under the states before this change: it draws first.
static void RS(RenderState s, UInt v) {
  DrawBatch.endQuads();
  D3DDevice->setRenderState(s, v);
}

// The stencil mode whose detailed states were sent last.
static Byte StencilConfigured = 0;

// --- depth ---

void SetDepthTest(Bool on) {
  StateCache &c = Cache();
  // A locked test returns before the cache is touched, so the remembered value remains the one
  // last sent.
  if (c.depthTestLock || c.depthTest == on) return;
  c.depthTest = on;
  RS(RS_ZENABLE, on);
}
// If the lock is already held, the inner call is ignored and the earlier value stays locked;
// unlock first to change it.
void SetDepthTestLocked(Bool on) {
  SetDepthTest(on);
  Cache().depthTestLock = true;
}
void UnlockDepthTest() { Cache().depthTestLock = false; }
void SetDepthWrite(Bool on) {
  StateCache &c = Cache();
  if (c.depthWrite == on) return;
  c.depthWrite = on;
  RS(RS_ZWRITEENABLE, on);
}
void SetDepthFunc(Int func) {
  StateCache &c = Cache();
  if (c.depthFunc == func) return;
  c.depthFunc = func;
  RS(RS_ZFUNC, UInt(func));
}
// Compares against the existing depth without changing it. With CMP_GREATER, pixels pass where
// they lie behind the stored depth. The lock keeps later SetDepthTest calls from switching the
// test off until ResetDepthStates or UnlockDepthTest.
void SetDepthTestReadOnly(Bool lessEqual) {
  SetDepthTest(true);
  Cache().depthTestLock = true;
  SetDepthWrite(false);
  SetDepthFunc(lessEqual ? CMP_LESSEQUAL : CMP_GREATER);
}
// Restores writing, the comparison and the unlocked state, but leaves the depth test itself as it
// is.
void ResetDepthStates() {
  SetDepthWrite(true);
  Cache().depthTestLock = false;
  SetDepthFunc(CMP_LESSEQUAL);
}

// The bias is a constant added to the depth, and slope is multiplied by the polygon's depth slope.
// Negative values pull a surface towards the viewer.
struct DepthBiasMode {
  Flt bias, slope;
};
static const DepthBiasMode DepthBiasModes[] = {{0, 0}, {0, 2.0f}, {-7e-8f, -1.0f}, {-1.4e-7f, -0.0036f}};

void SetDepthBias(Byte mode) {
  StateCache &c = Cache();
  if (c.depthBias == mode) return;
  c.depthBias = mode;
  // A mode past the table is remembered but sends nothing, so the device keeps the bias it had.
  if (mode >= Elms(DepthBiasModes)) return;
  // Direct3D 9 takes these floats as their raw bits in an integer state, so a plain conversion to
  // UInt would send a wrong value.
  RS(RS_DEPTHBIAS, FltBits(DepthBiasModes[mode].bias));
  RS(RS_SLOPESCALEDEPTHBIAS, FltBits(DepthBiasModes[mode].slope));
}

// --- stencil ---

void SetStencilRef(Byte ref) {
  StateCache &c = Cache();
  if (c.stencilRef == ref) return;
  c.stencilRef = ref;
  RS(RS_STENCILREF, ref);
}

// The states that differ between modes. The fields without ccw serve clockwise faces, func serves
// both, and the operation for a failed stencil test stays KEEP from setDefaultStates.
struct StencilConfig {
  UInt readMask, writeMask, func, zFail, pass, ccwZFail, ccwPass;
};
// The row is the mode; row 0 is unused because mode 0 only disables the test. Modes 3 and 4 mark
// and test bit 0x40, modes 5 and 6 bit 0x20, and the low five bits hold counts. Reference and
// stored value are both masked before comparing: with reference 0x40, mode 4 passes on a stored
// 0x5F. The mark and test modes therefore depend on the value given to SetStencilRef.
static const StencilConfig StencilModes[] = {
    {},
    {0xFFFFFFFF, 0xFFFFFFFF, CMP_ALWAYS, STENCILOP_KEEP, STENCILOP_REPLACE, STENCILOP_KEEP, STENCILOP_REPLACE},
    {0x80, 0, CMP_EQUAL, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP},
    {0x40, 0x40, CMP_ALWAYS, STENCILOP_KEEP, STENCILOP_REPLACE, STENCILOP_KEEP, STENCILOP_REPLACE},
    {0x40, 0, CMP_EQUAL, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP},
    {0x20, 0x20, CMP_ALWAYS, STENCILOP_KEEP, STENCILOP_REPLACE, STENCILOP_KEEP, STENCILOP_REPLACE},
    {0x20, 0, CMP_EQUAL, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP},
    // 7 counts shadow volumes two-sided where they lie behind the scene (wrapping, so that the
    // order of the faces does not matter); 8 passes where the count is 0: outside every volume.
    {0x1F, 0x1F, CMP_ALWAYS, STENCILOP_DECR, STENCILOP_KEEP, STENCILOP_INCR, STENCILOP_KEEP},
    {0x1F, 0x1F, CMP_EQUAL, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP},
    {0x1F, 0x1F, CMP_ALWAYS, STENCILOP_INCRSAT, STENCILOP_KEEP, STENCILOP_DECRSAT, STENCILOP_KEEP},
    {0x1F, 0x1F, CMP_ALWAYS, STENCILOP_KEEP, STENCILOP_DECRSAT, STENCILOP_KEEP, STENCILOP_INCRSAT},
};

void SetStencilMode(Byte mode) {
  StateCache &c = Cache();
  if (c.stencilMode == mode) return;
  Bool wasOn = c.stencilMode != 0;
  c.stencilMode = mode;
  if (!mode) {
    RS(RS_STENCILENABLE, false);
    return;
  }
  if (!wasOn) RS(RS_STENCILENABLE, true);
  // The enable switch and the detailed states are tracked apart. Going from mode 4 to 0 and back
  // to 4 sends only the switch, because the device still holds mode 4's details.
  if (mode == StencilConfigured || mode >= Elms(StencilModes)) return;
  StencilConfigured = mode;
  const StencilConfig &s = StencilModes[mode];
  RS(RS_STENCILMASK, s.readMask);
  RS(RS_STENCILWRITEMASK, s.writeMask);
  RS(RS_STENCILFUNC, s.func);
  RS(RS_CCW_STENCILFUNC, s.func);
  RS(RS_STENCILZFAIL, s.zFail);
  RS(RS_CCW_STENCILZFAIL, s.ccwZFail);
  RS(RS_STENCILPASS, s.pass);
  RS(RS_CCW_STENCILPASS, s.ccwPass);
}

// --- raster ---

void SetWireframe(Bool on) {
  StateCache &c = Cache();
  if (c.wireframe == on) return;
  c.wireframe = on;
  RS(RS_FILLMODE, on ? FILL_WIREFRAME : FILL_SOLID);
}
void SetCullMode(Byte mode) {
  StateCache &c = Cache();
  if (c.cullMode == mode) return;
  c.cullMode = mode;
  // Modes 0 to 2 go through the renderer's table, and higher ones draw both faces. The cache
  // compares modes, so a changed table entry reaches the device only with the next change of mode.
  RS(RS_CULLMODE, mode < 3 ? Renderer.cullTable[mode] : UInt(CULL_NONE));
}
void SetColorWrite(Byte mask, Int target) {
  static const RenderState states[4] = {RS_COLORWRITEENABLE, RS_COLORWRITEENABLE1, RS_COLORWRITEENABLE2, RS_COLORWRITEENABLE3};
  // Direct3D 9 has four colour write states, one per render target; another index is ignored
  // before it can reach the arrays.
  if (target < 0 || target > 3) return;
  StateCache &c = Cache();
  if (c.colorWrite[target] == mask) return;
  c.colorWrite[target] = mask;
  RS(states[target], mask);
}
// Packs the channels as Direct3D 9 wants them, alpha in the top byte: Color(0, 0, 0, 128) becomes
// 0x80000000.
static UInt D3DColor(Color c) { return (UInt(c.a) << 24) | (UInt(c.r) << 16) | (UInt(c.g) << 8) | c.b; }
void SetBlendFactor(Color color) {
  StateCache &c = Cache();
  if (c.blendFactor == color) return;
  c.blendFactor = color;
  RS(RS_BLENDFACTOR, D3DColor(color));
}
void SetVertexDecl(GPU::VertexDecl *decl) {
  StateCache &c = Cache();
  if (c.vertexDecl == decl) return;
  c.vertexDecl = decl;
  D3DDevice->setVertexDecl(decl);
}

// --- blending ---

struct AlphaConfig {
  // src and dest are the colour factors and also serve alpha unless separate is set; then op,
  // srcAlpha and destAlpha take over for alpha. The colour operation is ADD in every mode that
  // blends.
  Bool blend;
  UInt src, dest;
  Bool separate;
  UInt op, srcAlpha, destAlpha;
};
// The row is the mode. Modes 3 and 5 both add colour, but 5 keeps the target's alpha through ZERO
// and ONE. Modes 7 and 8 scale the written alpha by the blend factor, so SetBlendFactor belongs
// with them.
static const AlphaConfig AlphaModes[] = {
    {false, 0, 0, false, 0, 0, 0},
    {true, BLEND_SRCALPHA, BLEND_INVSRCALPHA, false, 0, 0, 0},
    {true, BLEND_SRCALPHA, BLEND_INVSRCALPHA, true, BLENDOP_ADD, BLEND_ZERO, BLEND_INVSRCALPHA},
    {true, BLEND_ONE, BLEND_ONE, false, 0, 0, 0},
    {true, BLEND_DESTCOLOR, BLEND_ZERO, false, 0, 0, 0},
    {true, BLEND_ONE, BLEND_ONE, true, BLENDOP_ADD, BLEND_ZERO, BLEND_ONE},
    {true, BLEND_SRCALPHA, BLEND_INVSRCALPHA, true, BLENDOP_MAX, BLEND_ONE, BLEND_ONE},
    {true, BLEND_SRCALPHA, BLEND_INVSRCALPHA, true, BLENDOP_ADD, BLEND_BLENDFACTOR, BLEND_INVSRCALPHA},
    {true, BLEND_ONE, BLEND_ONE, true, BLENDOP_ADD, BLEND_BLENDFACTOR, BLEND_ONE},
    {true, BLEND_BLENDFACTOR, BLEND_INVBLENDFACTOR, true, BLENDOP_ADD, BLEND_ZERO, BLEND_INVBLENDFACTOR},
    {true, BLEND_INVDESTCOLOR, BLEND_ZERO, false, 0, 0, 0},
    {true, BLEND_BLENDFACTOR, BLEND_INVSRCCOLOR, false, 0, 0, 0},
    {false, 0, 0, false, 0, 0, 0},
};

// The returned mode lets a caller put the former blending back after its own draw. A mode past the
// table is remembered without being sent.
Byte SetAlphaMode(Byte mode) {
  StateCache &c = Cache();
  Byte previous = c.alphaMode;
  if (previous == mode) return previous;
  c.alphaMode = mode;
  if (mode >= Elms(AlphaModes)) return previous;
  const AlphaConfig &a = AlphaModes[mode];
  if (!a.blend) {
    RS(RS_ALPHABLENDENABLE, false);
    RS(RS_SEPARATEALPHABLENDENABLE, false);
    return previous;
  }
  RS(RS_ALPHABLENDENABLE, true);
  RS(RS_BLENDOP, BLENDOP_ADD);
  RS(RS_SRCBLEND, a.src);
  RS(RS_DESTBLEND, a.dest);
  RS(RS_SEPARATEALPHABLENDENABLE, a.separate);
  if (a.separate) {
    RS(RS_BLENDOPALPHA, a.op);
    RS(RS_SRCBLENDALPHA, a.srcAlpha);
    RS(RS_DESTBLENDALPHA, a.destAlpha);
  }
  return previous;
}

// --- clipping ---

static void SendScissorEnabled() {
  StateCache &c = Cache();
  // The scissor test needs both a rectangle and a target that wants clipping. The two change
  // independently, so each setter comes through here.
  Bool on = c.clipActive && c.clipWanted;
  if (c.scissorEnabled == on) return;
  c.scissorEnabled = on;
  RS(RS_SCISSORTESTENABLE, on);
}

void SetClip(Bool wanted) {
  Cache().clipWanted = wanted;
  SendScissorEnabled();
}

void SetClipRect(const Rectangle *rect) {
  StateCache &c = Cache();
  if (rect) {
    if (c.clipActive && std::memcmp(&c.clipRect, rect, sizeof(Rectangle)) == 0) return;
    c.clipRect = *rect;
    // The extent is half the screen size, with the origin in the centre and y pointing up, while
    // pixels count from the top left; the top therefore comes from max.y. With w = 1 and a target
    // 1920 wide, x = -0.5 gives pixel 480.
    Flt w = Display.extent.x, h = Display.extent.y;
    Flt tw = Flt(Renderer.targetWidth), th = Flt(Renderer.targetHeight);
    // Inner rounding: only whole pixels inside the rectangle are drawn.
    RectangleI p(Int((rect->min.x + w) * tw / (2 * w) + 0.999f), Int((h - rect->max.y) * th / (2 * h) + 0.999f),
                 Int((rect->max.x + w) * tw / (2 * w) + 0.001f), Int((h - rect->min.y) * th / (2 * h) + 0.001f));
    if (p.min.x < p.max.x && p.min.y < p.max.y) {
      SuperSampleScale(p, Renderer.targetSuperSample);
    } else {
      // Past the target, so that everything is clipped.
      p = RectangleI(Renderer.targetWidth + 1, Renderer.targetHeight + 1, Renderer.targetWidth + 1, Renderer.targetHeight + 1);
      SuperSampleScale(p, Renderer.targetSuperSample);
    }
    c.scissorPixels = p;
    Rect r;
    r.left = p.min.x;
    r.top = p.min.y;
    r.right = p.max.x;
    r.bottom = p.max.y;
    D3DDevice->setScissorRect(r);
  }
  // The switch follows the rectangle, so the test doesn't turn on with an outdated one.
  Bool active = rect != nullptr;
  if (c.clipActive != active) {
    c.clipActive = active;
    SendScissorEnabled();
  }
}

// This state isn't cached, so every call reaches the device. Bit 0 stands for plane 0, the one
// SetClipPlane fills.
void SetClipPlaneMask(Byte mask) { RS(RS_CLIPPLANEENABLE, mask); }

void SetClipPlane(const Plane &plane) {
  // A plane (n, d) goes to clip space through the inverse of view times projection.
  Matrix4x4 m;
  Renderer.viewMatrix.mul4x4(Renderer.projMatrix, m);
  // A matrix without an inverse leaves the device's former plane in place.
  if (!m.inverse()) return;
  // The plane becomes n·p + d = 0 with d = -n·pos: normal (0, 1, 0) through height 2 gives (0, 1,
  // 0, -2).
  Flt in[4] = {plane.normal.x, plane.normal.y, plane.normal.z,
               -(plane.normal.x * plane.pos.x + plane.normal.y * plane.pos.y + plane.normal.z * plane.pos.z)};
  const Vec4 *rows[4] = {&m.x, &m.y, &m.z, &m.pos};
  Flt out[4];
  // Points are row vectors multiplied by the matrix, so the plane takes the rows of the inverse to
  // keep its product with a point unchanged.
  for (Int i = 0; i < 4; i++) {
    const Vec4 &r = *rows[i];
    out[i] = r.x * in[0] + r.y * in[1] + r.z * in[2] + r.w * in[3];
  }
  D3DDevice->setClipPlane(0, out);
}

// --- samplers ---

void SendDefaultSampler(Int s) {
  if (!D3DDevice) return;
  const StateCache &c = Cache();
  D3DDevice->setSamplerState(s, SAMP_MINFILTER, UInt(c.samplerMin));
  D3DDevice->setSamplerState(s, SAMP_MAGFILTER, UInt(c.samplerMag));
  D3DDevice->setSamplerState(s, SAMP_MIPFILTER, UInt(c.samplerMip));
  D3DDevice->setSamplerState(s, SAMP_ADDRESSU, UInt(c.samplerAddress));
  D3DDevice->setSamplerState(s, SAMP_ADDRESSV, UInt(c.samplerAddress));
  D3DDevice->setSamplerState(s, SAMP_ADDRESSW, UInt(c.samplerAddress));
}

static void SendSamplers(UInt maxAnisotropy, Bool withAnisotropy) {
  for (Int s = 0; s < PIXEL_SAMPLERS; s++) {
    SendDefaultSampler(s);
    if (withAnisotropy) D3DDevice->setSamplerState(s, SAMP_MAXANISOTROPY, maxAnisotropy);
  }
}

// The device and its sampler-write count after the last ResetSamplers: while both stay, every
// pixel sampler still holds the defaults it sent. Drawing thread, under DisplayLock.
static const GPU::Device *ResetDevice = nullptr;
static ULong ResetWrites = 0;

void ResetSamplers() {
  DrawBatch.endQuads();
  StateCache &c = Cache();
  c.samplerMin = c.samplerMag = c.samplerMip = FILTER_LINEAR;
  c.samplerAddress = ADDRESS_CLAMP;
  if (D3DDevice && D3DDevice == ResetDevice && D3DDevice->samplerWrites == ResetWrites) return;
  SendSamplers(0, false);
  ResetDevice = D3DDevice;
  // The count is read after the sends, so that the reset's own writes don't look like a later
  // change.
  ResetWrites = D3DDevice ? D3DDevice->samplerWrites : 0;
}

void ApplyTexFilterSettings() {
  DrawBatch.endQuads();
  StateCache &c = Cache();
  // Setting 0 magnifies with point filtering, 1 is linear, and above 1 the value is the
  // anisotropy: 8 gives anisotropic minification, linear magnification and a maximum of 8.
  Int a = Display.settings.texFilter;
  c.samplerMin = a <= 1 ? FILTER_LINEAR : FILTER_ANISOTROPIC;
  c.samplerMag = a == 0 ? FILTER_POINT : FILTER_LINEAR;
  c.samplerMip = Display.settings.texMipFilter ? FILTER_LINEAR : FILTER_POINT;
  c.samplerAddress = ADDRESS_WRAP;
  SendSamplers(UInt(a > 1 ? a : 1), true);
}

// --- after creation and reset ---

void DisplayClass::defaultStateCache() {
  // Changes only the remembered values; setDefaultStates is what brings a device in line with
  // them.
  stateCache = StateCache();
  StencilConfigured = 0;
}

void DisplayClass::setDefaultStates() {
  if (!D3DDevice) return;
  // These five states have no cache entry and no setter here, so they are sent outright.
  RS(RS_DITHERENABLE, true);
  RS(RS_TWOSIDEDSTENCILMODE, true);
  RS(RS_ANTIALIASEDLINEENABLE, true);
  RS(RS_STENCILFAIL, STENCILOP_KEEP);
  RS(RS_CCW_STENCILFAIL, STENCILOP_KEEP);
  // ResetSamplers covers the pixel samplers only, so the vertex samplers get their filters and
  // address modes here.
  for (Int s = VERTEX_SAMPLER0; s < SAMPLERS; s++) {
    D3DDevice->setSamplerState(s, SAMP_MINFILTER, FILTER_LINEAR);
    D3DDevice->setSamplerState(s, SAMP_MAGFILTER, FILTER_LINEAR);
    D3DDevice->setSamplerState(s, SAMP_ADDRESSU, ADDRESS_WRAP);
    D3DDevice->setSamplerState(s, SAMP_ADDRESSV, ADDRESS_WRAP);
    D3DDevice->setSamplerState(s, SAMP_ADDRESSW, ADDRESS_WRAP);
  }
  ResetDevice = nullptr; // every default sent again
  ResetSamplers();

  // Each remembered value is spoiled, so that its setter sends it again.
  StateCache &c = stateCache;
  Bool b = c.depthTest;
  c.depthTest = !b;
  SetDepthTest(b);
  if (c.depthTestLock) c.depthTest = b; // the lock kept the setter from sending
  b = c.depthWrite;
  c.depthWrite = !b;
  SetDepthWrite(b);
  Int func = c.depthFunc;
  c.depthFunc = ~func;
  SetDepthFunc(func);
  b = c.wireframe;
  c.wireframe = !b;
  SetWireframe(b);
  Byte v = c.cullMode;
  // The complement differs from any value of v, so the comparison in the setter can't match.
  c.cullMode = Byte(~v);
  SetCullMode(v);
  v = c.depthBias;
  c.depthBias = Byte(~v);
  SetDepthBias(v);
  v = c.alphaMode;
  c.alphaMode = Byte(~v);
  SetAlphaMode(v);
  Color bf = c.blendFactor;
  c.blendFactor = Color(Byte(~bf.r), bf.g, bf.b, bf.a);
  SetBlendFactor(bf);
  Bool clip = c.clipActive;
  // Clearing clipActive gets past the equal-rectangle shortcut in SetClipRect, and scissorEnabled
  // is set to the opposite of the coming result. Either branch then sends the scissor switch.
  c.clipActive = false;
  c.scissorEnabled = !(clip && c.clipWanted);
  if (clip) {
    Rectangle r = c.clipRect;
    SetClipRect(&r);
  } else {
    SendScissorEnabled();
  }
  for (Int t = 0; t < 4; t++) {
    v = c.colorWrite[t];
    c.colorWrite[t] = Byte(~v);
    SetColorWrite(v, t);
  }
  // Stencil: the detailed states of some mode go to the new device, then the saved mode.
  v = c.stencilMode;
  StencilConfigured = 0;
  // Starting from 0 makes the first call send the enable, and passing through modes 1 and 2 makes
  // the last call send the disable when the saved mode is 0.
  c.stencilMode = 0;
  SetStencilMode(1);
  SetStencilMode(2);
  SetStencilMode(v);
  Byte ref = c.stencilRef;
  c.stencilRef = Byte(~ref);
  SetStencilRef(ref);
  // A declaration belongs to its device, so the remembered one is forgotten and the next non-null
  // one is sent.
  c.vertexDecl = nullptr;
}

} // namespace KV
