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
// - Textures (2D, volume, cube) and surfaces are reference counted: release drops one reference.
//   Managed textures keep a CPU copy of each level: a lock returns it with the tight pitch of the
//   level, and unlocking a lock that may have written uploads the level. Scratch and system-memory
//   surfaces are CPU memory. Render targets, depth buffers, default-pool surfaces and textures
//   made for rendering are GL objects and don't lock. Cube faces keep Direct3D's order and rows.
// - Render targets: 4 colour slots and a depth slot; the back buffer is render target 0 until
//   another is set. Multisampled surfaces have quality + 2 samples (at most what GL allows).
// Sections: values, formats, records, the device, creation.
#pragma once
#include "misc/Types.h"

#include <atomic>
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

// --- formats ---

// Direct3D's formats of the image types. Missing colour channels read as 1, as in Direct3D.
enum Format : Int {
  FORMAT_NONE,
  FORMAT_A8R8G8B8, // bytes b, g, r, a
  FORMAT_X8R8G8B8, // bytes b, g, r, x
  FORMAT_A8B8G8R8, // bytes r, g, b, a
  FORMAT_V8U8,     // bytes r, g as unsigned values
  FORMAT_A8,       // reads (0, 0, 0, a)
  FORMAT_L8,       // reads (l, l, l, 1)
  FORMAT_A8L8,     // bytes l, a; reads (l, l, l, a)
  FORMAT_L16,      // reads (l, l, l, 1)
  FORMAT_R16F, FORMAT_R32F, FORMAT_G16R16F, FORMAT_G32R32F, FORMAT_A16B16G16R16F, FORMAT_A32B32G32R32F,
  FORMAT_A2B10G10R10, // red in the low 10 bits
  FORMAT_DXT1, FORMAT_DXT3, FORMAT_DXT5, // 4x4 blocks of 8, 16 and 16 bytes
  FORMAT_D24X8, FORMAT_D24S8, FORMAT_D32,
  FORMAT_INTZ, // depth and stencil that shaders read as depth
  FORMAT_DF24, // depth that shaders read
  FORMAT_NULL, // a render target without colour: only its size counts
  FORMAT_COUNT,
};
Bool FormatCompressed(Format f);
Bool FormatDepth(Format f); // the depth formats, INTZ and DF24 included
// Bytes per pixel, or per 4x4 block of a compressed format; 0 for formats without CPU data.
Int FormatBytes(Format f);
// Tight bytes per row (of blocks) and rows (of blocks) of a level of width x height pixels.
Int LevelPitch(Format f, Int width);
Int LevelRows(Format f, Int height);

enum TextureKind : Int { TEX_2D, TEX_VOLUME, TEX_CUBE };
// What a texture or a format query is for; 0 is a managed texture with a CPU copy.
enum ResourceUse : UInt { USE_RENDERTARGET = 1, USE_DEPTHSTENCIL = 2 };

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

// A resource's allocation: depth 1 for everything but volumes; samples 0 without multisampling.
struct ResourceDesc {
  Int width = 0, height = 0, depth = 1, levels = 1;
  Format format = FORMAT_NONE;
  Int samples = 0;
};
// The bytes of a locked level: rows of blocks for compressed formats.
struct LockedBox {
  Byte *bits = nullptr;
  Int pitch = 0, slicePitch = 0;
};

struct Texture; // 2D, volume or cube texture
struct Surface; // a level (and face) of a texture, a plain surface, a render target or a depth buffer
struct Shader; // one compiled stage
struct Program;
struct VertexDecl;
struct Buffer; // vertex or index buffer

enum LockMode : Int { LOCK_READWRITE, LOCK_READ, LOCK_DISCARD };

// --- the device ---

class Device {
  static ULong NextCountStart() {
    static std::atomic<ULong> devices{0};
    return (devices.fetch_add(1) + 1) << 40;
  }

 public:
  virtual ~Device() = default;

  // Draw calls that drew, counted by every device (render thread only): a pass can tell whether
  // anything drew in it.
  ULong draws = 0;
  // Clears and rectangle copies, counted alike: with draws, whether a target's content (a depth
  // buffer among them) can have changed since a step read it.
  ULong fills = 0;
  // For the benchmarks (GL devices): operations (draws, clears, copies, read-backs) that found
  // another framebuffer than the operation before them, where a software rasteriser flushes its
  // queued work; and read-backs, which wait for all of it.
  ULong targetSwitches = 0, readBacks = 0;
  // Also for the benchmarks (GL devices): register-file uploads (calls, and the vec4 registers they
  // sent), programs made current, textures bound to units, and sampler-object parameters sent.
  ULong uniformUploads = 0, uniformRegisters = 0, programBinds = 0, textureBinds = 0, samplerSends = 0;
  // Sampler-state changes made through setSamplerState (every call, for devices that don't
  // compare): while it stays, every sampler holds the states last set. Each device counts from a
  // start of its own, so that a device made where an earlier one was never shows its count.
  ULong samplerWrites = NextCountStart();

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
  // Replaces a whole level of a 2D texture of 4-byte pixels; pitch is the distance between rows
  // in bytes (rows from the top).
  virtual Bool updateTexture(Texture *texture, Int level, CPtr data, Int pitch) = 0;
  virtual void releaseTexture(Texture *texture) = 0; // drops one reference
  virtual void setTexture(Int sampler, Texture *texture) = 0;

  // --- textures and surfaces ---
  // Whether a format can be made for the use (0, USE_RENDERTARGET or USE_DEPTHSTENCIL) and kind.
  virtual Bool checkFormat(UInt use, TextureKind kind, Format format) = 0;
  // depth counts for volumes only; a cube's height is its width. Null when it can't be made.
  virtual Texture *createTextureOf(TextureKind kind, Int width, Int height, Int depth, Int levels, UInt use, Format format) = 0;
  virtual void addRef(Texture *texture) = 0;
  virtual Bool describe(Texture *texture, ResourceDesc &desc) = 0; // level 0
  // face 0..5 for cubes, 0 otherwise. False for textures made for rendering and bad levels.
  virtual Bool lockTexture(Texture *texture, Int face, Int level, Bool readOnly, LockedBox &box) = 0;
  virtual void unlockTexture(Texture *texture, Int face, Int level) = 0;
  // A new reference to a level (and face) of a 2D or cube texture as a surface; null for volumes.
  virtual Surface *textureSurface(Texture *texture, Int face, Int level) = 0;
  // A plain off-screen surface: CPU memory (scratch and system memory), else a GL object.
  virtual Surface *createPlainSurface(Int width, Int height, Format format, Bool cpuMemory) = 0;
  // quality < 0: one sample; else quality + 2 samples, limited to what GL offers.
  virtual Surface *createRenderTarget(Int width, Int height, Format format, Int quality) = 0;
  virtual Surface *createDepthStencil(Int width, Int height, Format format, Int quality) = 0;
  virtual void addRef(Surface *surface) = 0;
  virtual void releaseSurface(Surface *surface) = 0; // drops one reference
  virtual Bool describe(Surface *surface, ResourceDesc &desc) = 0;
  virtual Bool lockSurface(Surface *surface, Bool readOnly, LockedBox &box) = 0; // CPU surfaces only
  virtual void unlockSurface(Surface *surface) = 0;
  // Fills, copies and targets take only GL surfaces made for rendering (render targets, their
  // textures' levels, default-pool plain surfaces, depth buffers): a managed texture's level is
  // its CPU copy. Fills with 0xAARRGGBB.
  virtual Bool colorFill(Surface *surface, UInt color) = 0;
  // The same with r, g, b, a as floats, kept as they are by float formats (others clamp them).
  virtual Bool colorFillFloat(Surface *surface, const Flt rgba[4]) = 0;
  // Copies with scaling; null rectangles are the whole surfaces. A multisampled source resolves
  // only into a rectangle of its own size.
  virtual Bool stretchRect(Surface *source, const Rect *sourceRect, Surface *dest, const Rect *destRect, Bool linear) = 0;
  // A render target's pixels (level 0 of a render-target texture or a surface made for rendering)
  // into a CPU surface of the same size and format, rows from the top; false for anything else.
  virtual Bool getRenderTargetData(Surface *target, Surface *cpuSurface) = 0;
  // Slot 0..3; null clears a slot (slot 0 then draws nowhere). Setting slot 0 sets the viewport
  // to the whole target, as Direct3D does.
  virtual Bool setRenderTarget(Int slot, Surface *surface) = 0;
  virtual Bool setDepthStencil(Surface *surface) = 0; // null: none
  // A new reference to what a slot holds (slot 0 is the back buffer until another is set).
  virtual Surface *renderTarget(Int slot) = 0;
  virtual Surface *backBuffer() = 0; // a new reference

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
  // Earlier draws' writes become visible to the next draw's texture reads: a step that reads and
  // writes the same image, each pixel only itself, draws after it. Devices without the need do nothing.
  virtual void textureBarrier() {}
};

// --- creation ---

// A device for the window (an SDL_Window made with SDL_WINDOW_OPENGL; null: a hidden window of the
// device's own, under SDL's offscreen driver when there is no screen). The context is current on
// the calling thread afterwards. Null with the reason in error on failure.
Device *CreateDevice(Ptr sdlWindow, std::string &error);
void DeleteDevice(Device *device);

} // namespace GPU
} // namespace KV
