// GPU device of the engine: render states, samplers, textures, programs, vertex declarations and
// drawing, with Direct3D 9's conventions (upper-left origin, 0..1 depth, register files of vec4
// constants, state and sampler numbers as Direct3D 9 numbers them).
// - One device and one GL context. The caller serialises every call (the engine's DisplayLock) and
//   makes the context current on its thread with makeCurrent(true) before the first call, and
//   releases it with makeCurrent(false) when it stops using the device on that thread.
// - The back buffer is an off-screen target of the size given to reset(); present() shows it in
//   the window (flipped to GL's bottom-up window origin there) and keeps its contents.
// - There is no lost device: reset() re-creates what depends on the presentation parameters.
// - Vertex and pixel shaders are GLSL 330 stages compiled apart and linked into a program per pair;
//   vertex attributes, register files and samplers have fixed names (below).
// - Buffers: static ones keep a CPU copy, so they can be locked for reading and outlive a reset.
// Sections: values, records, the device, creation.
#pragma once
#include "misc/Types.h"

#include <string>
#include <vector>

namespace KV {
namespace GPU {

// --- values ---

enum RenderState : Int {
  RS_ZENABLE = 7,
  RS_FILLMODE = 8,
  RS_ZWRITEENABLE = 14,
  RS_SRCBLEND = 19,
  RS_DESTBLEND = 20,
  RS_CULLMODE = 22,
  RS_ZFUNC = 23,
  RS_DITHERENABLE = 26,
  RS_ALPHABLENDENABLE = 27,
  RS_STENCILENABLE = 52,
  RS_STENCILFAIL = 53,
  RS_STENCILZFAIL = 54,
  RS_STENCILPASS = 55,
  RS_STENCILFUNC = 56,
  RS_STENCILREF = 57,
  RS_STENCILMASK = 58,
  RS_STENCILWRITEMASK = 59,
  RS_CLIPPLANEENABLE = 152,
  RS_COLORWRITEENABLE = 168,
  RS_BLENDOP = 171,
  RS_SCISSORTESTENABLE = 174,
  RS_SLOPESCALEDEPTHBIAS = 175,
  RS_ANTIALIASEDLINEENABLE = 176,
  RS_TWOSIDEDSTENCILMODE = 185,
  RS_CCW_STENCILFAIL = 186,
  RS_CCW_STENCILZFAIL = 187,
  RS_CCW_STENCILPASS = 188,
  RS_CCW_STENCILFUNC = 189,
  RS_COLORWRITEENABLE1 = 190,
  RS_COLORWRITEENABLE2 = 191,
  RS_COLORWRITEENABLE3 = 192,
  RS_BLENDFACTOR = 193, // colour as 0xAARRGGBB
  RS_DEPTHBIAS = 195,   // float bits, in units of the 0..1 depth range
  RS_SEPARATEALPHABLENDENABLE = 206,
  RS_SRCBLENDALPHA = 207,
  RS_DESTBLENDALPHA = 208,
  RS_BLENDOPALPHA = 209,
  RS_COUNT = 210,
};

enum Blend : UInt {
  BLEND_ZERO = 1, BLEND_ONE, BLEND_SRCCOLOR, BLEND_INVSRCCOLOR, BLEND_SRCALPHA, BLEND_INVSRCALPHA,
  BLEND_DESTALPHA, BLEND_INVDESTALPHA, BLEND_DESTCOLOR, BLEND_INVDESTCOLOR,
  BLEND_BLENDFACTOR = 14, BLEND_INVBLENDFACTOR = 15,
};
enum BlendOp : UInt { BLENDOP_ADD = 1, BLENDOP_SUBTRACT, BLENDOP_REVSUBTRACT, BLENDOP_MIN, BLENDOP_MAX };
enum Cmp : UInt {
  CMP_NEVER = 1, CMP_LESS, CMP_EQUAL, CMP_LESSEQUAL, CMP_GREATER, CMP_NOTEQUAL, CMP_GREATEREQUAL, CMP_ALWAYS,
};
enum StencilOp : UInt {
  STENCILOP_KEEP = 1, STENCILOP_ZERO, STENCILOP_REPLACE, STENCILOP_INCRSAT, STENCILOP_DECRSAT,
  STENCILOP_INVERT, STENCILOP_INCR, STENCILOP_DECR,
};
enum Cull : UInt { CULL_NONE = 1, CULL_CW, CULL_CCW };
enum Fill : UInt { FILL_POINT = 1, FILL_WIREFRAME, FILL_SOLID };

// Samplers 0..15 are the pixel samplers, 16..19 the vertex samplers.
constexpr Int PIXEL_SAMPLERS = 16, VERTEX_SAMPLER0 = 16, SAMPLERS = 20;
enum SamplerState : Int {
  SAMP_ADDRESSU = 1, SAMP_ADDRESSV, SAMP_ADDRESSW, SAMP_BORDERCOLOR, SAMP_MAGFILTER, SAMP_MINFILTER,
  SAMP_MIPFILTER, SAMP_MIPMAPLODBIAS /* float bits */, SAMP_MAXMIPLEVEL, SAMP_MAXANISOTROPY, SAMP_COUNT,
};
enum Filter : UInt { FILTER_NONE = 0, FILTER_POINT, FILTER_LINEAR, FILTER_ANISOTROPIC };
enum Address : UInt { ADDRESS_WRAP = 1, ADDRESS_MIRROR, ADDRESS_CLAMP, ADDRESS_BORDER };

enum ClearFlag : UInt { CLEAR_TARGET = 1, CLEAR_ZBUFFER = 2, CLEAR_STENCIL = 4 };

enum Format : Int {
  FORMAT_NONE,
  FORMAT_A8R8G8B8, // bytes b, g, r, a
  FORMAT_X8R8G8B8, // bytes b, g, r, x
  FORMAT_A8B8G8R8, // bytes r, g, b, a
};

enum Primitive : Int { PRIM_POINTLIST = 1, PRIM_LINELIST, PRIM_LINESTRIP, PRIM_TRIANGLELIST, PRIM_TRIANGLESTRIP, PRIM_TRIANGLEFAN };

// Vertex attributes: each usage has a fixed attribute name in the vertex program.
enum DeclType : Int {
  DECL_FLOAT1, DECL_FLOAT2, DECL_FLOAT3, DECL_FLOAT4,
  DECL_COLOR,   // 4 bytes b, g, r, a, normalised; read as (r, g, b, a)
  DECL_UBYTE4N, // 4 bytes, normalised to 0..1, in memory order
  DECL_UBYTE4,  // 4 bytes as integral floats 0..255, in memory order
};
enum DeclUsage : Int {
  USAGE_POSITION, USAGE_NORMAL, USAGE_COLOR, USAGE_TEXCOORD,
  USAGE_TANGENT, USAGE_BINORMAL, USAGE_BLENDINDICES, USAGE_BLENDWEIGHT, USAGE_PSIZE,
};
// Attribute names and locations in vertex programs:
//   0 "vPos" (POSITION 0), 1 "vNrm", 2 "vCol0", 3 "vCol1", 4..7 "vTex0".."vTex3", 8 "vPos1"
//   (POSITION 1), 9 "vTan", 10 "vBin", 11 "vBlendIdx", 12 "vBlendW", 13 "vPSize".
// Register files: "VC" (vec4[256]) in the vertex program, "PC" (vec4[224]) in the pixel program.
// Samplers: "S0".."S15" (pixel), "VS0".."VS3" (vertex).
constexpr Int VERTEX_REGISTERS = 256, PIXEL_REGISTERS = 224;

inline UInt FltBits(Flt f) {
  UInt u;
  __builtin_memcpy(&u, &f, 4);
  return u;
}
inline Flt BitsFlt(UInt u) {
  Flt f;
  __builtin_memcpy(&f, &u, 4);
  return f;
}

// --- records ---

struct Caps {
  Int pixelShaderMajor = 3, vertexShaderMajor = 3;
  Int maxAnisotropy = 1;
  Int simultaneousRenderTargets = 4;
  Bool texturePow2 = false, volumePow2 = false, cubePow2 = false;
  Bool mrtIndependentBitDepths = true, mrtPostPixelShaderBlending = true;
  Bool nullReference = false;
  Bool hardwareTransform = true;
};

struct DisplayMode {
  Int width = 0, height = 0, refreshRate = 0;
};

struct PresentParams {
  Int width = 0, height = 0;
  Format format = FORMAT_A8R8G8B8;
  Int backBufferCount = 1;
  Bool windowed = true;
  Bool sync = false; // present waits for the vertical blank
};

struct Rect {
  Int left = 0, top = 0, right = 0, bottom = 0;
};
struct Viewport {
  Int x = 0, y = 0, width = 0, height = 0;
  Flt minZ = 0, maxZ = 1;
};

// Red, green and blue ramps, 16-bit each.
struct GammaRamp {
  UShort red[256], green[256], blue[256];
};

struct VertexElement {
  Int offset;
  DeclType type;
  DeclUsage usage;
  Int usageIndex;
  Int stream = 0; // 0 or 1
};

struct Texture;
struct Shader; // one compiled stage
struct Program;
struct VertexDecl;
struct Buffer; // vertex or index buffer

enum LockMode : Int { LOCK_READWRITE, LOCK_READ, LOCK_DISCARD };

// --- the device ---

class Device {
 public:
  virtual ~Device() = default;

  virtual std::string adapterDescription() = 0; // the GL renderer string
  virtual const Caps &caps() = 0;
  virtual void displayModes(std::vector<DisplayMode> &modes) = 0; // of the primary display
  virtual DisplayMode desktopMode() = 0;                            // the primary display's current mode
  // Largest multi-sample quality level usable for the back buffer; false when there is none.
  virtual Bool checkMultiSample(Int &qualityLevels) = 0;

  // Back buffer of the new size and format, vertical sync as asked; everything else survives.
  virtual Bool reset(const PresentParams &params) = 0;
  virtual Bool present() = 0;
  virtual Bool beginScene() = 0;
  virtual Bool endScene() = 0;
  virtual Bool makeCurrent(Bool current) = 0;

  virtual void setRenderState(RenderState state, UInt value) = 0;
  virtual void setSamplerState(Int sampler, SamplerState state, UInt value) = 0;
  virtual void setScissorRect(const Rect &rect) = 0;
  virtual void setViewport(const Viewport &viewport) = 0;
  virtual void setClipPlane(Int index, const Flt plane[4]) = 0; // in clip space
  // color is 0xAARRGGBB.
  virtual void clear(UInt flags, UInt color, Flt z, UInt stencil) = 0;

  virtual Bool getGammaRamp(GammaRamp &ramp) = 0; // false when the window's ramp can't be read
  virtual Bool setGammaRamp(const GammaRamp &ramp) = 0;

  virtual Texture *createTexture(Int width, Int height, Int levels, Format format) = 0;
  // Replaces a whole level; pitch is the distance between rows in bytes (rows from the top).
  virtual Bool updateTexture(Texture *texture, Int level, CPtr data, Int pitch) = 0;
  virtual void releaseTexture(Texture *texture) = 0;
  virtual void setTexture(Int sampler, Texture *texture) = 0;

  virtual Program *createProgram(CChar8 *vertexSource, CChar8 *pixelSource, std::string &log) = 0;
  // One stage from GLSL 330 source; null with the compiler's log appended to log on failure.
  virtual Shader *createVertexShader(CChar8 *source, std::string &log) = 0;
  virtual Shader *createPixelShader(CChar8 *source, std::string &log) = 0;
  virtual void releaseShader(Shader *shader) = 0;
  // Links a vertex and a pixel stage; the stages stay owned by the caller.
  virtual Program *linkProgram(Shader *vertex, Shader *pixel, std::string &log) = 0;
  virtual void releaseProgram(Program *program) = 0;
  virtual void setProgram(Program *program) = 0;
  virtual void setVertexConstants(Int start, const Flt *data, Int count) = 0; // count vec4 registers
  virtual void setPixelConstants(Int start, const Flt *data, Int count) = 0;

  virtual VertexDecl *createVertexDecl(const VertexElement *elements, Int count) = 0;
  virtual void releaseVertexDecl(VertexDecl *decl) = 0;
  virtual void setVertexDecl(VertexDecl *decl) = 0;
  // Draws vertices from memory with the current program and declaration.
  virtual Bool drawPrimitiveUP(Primitive type, Int primitiveCount, CPtr vertices, Int stride) = 0;

  // Buffers of bytes; dynamic ones are meant to be refilled often (lock with LOCK_DISCARD).
  virtual Buffer *createVertexBuffer(Int bytes, Bool dynamic) = 0;
  virtual Buffer *createIndexBuffer(Int bytes, Bool bit16, Bool dynamic) = 0;
  // The whole buffer's bytes until unlockBuffer; LOCK_DISCARD gives undefined contents. Null on failure.
  virtual Byte *lockBuffer(Buffer *buffer, LockMode mode) = 0;
  virtual void unlockBuffer(Buffer *buffer) = 0;
  virtual void releaseBuffer(Buffer *buffer) = 0;
  virtual void setStreamSource(Int stream, Buffer *buffer, Int offset, Int stride) = 0;
  virtual void setIndices(Buffer *buffer) = 0;
  // Draws from the bound streams (and indices) with the current program and declaration. Nothing is
  // drawn (false) when a stream the declaration reads is missing, locked or too short for the
  // vertices asked for, or the indices asked for pass the end of the index buffer.
  virtual Bool drawPrimitive(Primitive type, Int startVertex, Int primitiveCount) = 0;
  virtual Bool drawIndexedPrimitive(Primitive type, Int baseVertex, Int minIndex, Int vertexCount, Int startIndex, Int primitiveCount) = 0;

  // Reads back-buffer pixels as bytes r, g, b, a, rows from the top.
  virtual Bool readBackBuffer(Int x, Int y, Int width, Int height, Byte *rgba) = 0;
  // The first error the device met since the last call (0 = none), then clears it.
  virtual UInt takeError() = 0;
};

// --- creation ---

// A device for the window (an SDL_Window made with SDL_WINDOW_OPENGL; null: a hidden window of the
// device's own, under SDL's offscreen driver when there is no screen). The context is current on
// the calling thread afterwards. Null with the reason in error on failure.
Device *CreateDevice(Ptr sdlWindow, std::string &error);
void DeleteDevice(Device *device);

} // namespace GPU
} // namespace KV
