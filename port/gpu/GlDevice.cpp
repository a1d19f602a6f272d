// The device over OpenGL 3.3 core: context and window, back buffer, states, samplers, textures,
// stages and programs, buffers, declarations, drawing, present.
// Sections: translation, the device, creation, states, textures, surfaces and targets, programs,
// buffers, drawing.
// GL entry points come from the system headers (GL_GLEXT_PROTOTYPES) and libOpenGL through GLVND;
// glClipControl, which needs GL 4.5, is looked up at run time; texture storage, framebuffer
// defaults and compressed read-back (GL 4.3) come with the same Mesa contexts.
#define GL_GLEXT_PROTOTYPES 1
#include "port/gpu/Device.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace KV {
namespace GPU {

// A texture's levels keep a CPU copy from their first lock on (read back from GL when the level
// was written before); locks of textures made for rendering fail.
struct Texture {
  GLuint id = 0;
  GLenum target = GL_TEXTURE_2D;
  TextureKind kind = TEX_2D;
  Int width = 0, height = 0, depth = 1, levels = 1;
  Format format = FORMAT_NONE;
  UInt use = 0;
  Int refs = 1;
  std::vector<std::vector<Byte>> copies; // [face * levels + level]
  std::vector<Byte> written;             // the GL level holds data the copy may lack
  std::vector<Byte> lockState;           // 0 unlocked, 1 read, 2 may write
  Int faces() const { return kind == TEX_CUBE ? 6 : 1; }
};
// A texture's level (holding a reference to it), a renderbuffer, or CPU memory.
struct Surface {
  Int refs = 1;
  Texture *texture = nullptr;
  Int face = 0, level = 0;
  GLuint renderbuffer = 0;
  std::vector<Byte> memory;
  Bool cpu = false, locked = false;
  Int width = 0, height = 0, samples = 0;
  Format format = FORMAT_NONE;
};
struct Shader {
  GLuint id = 0;
  GLenum type = 0; // GL_VERTEX_SHADER or GL_FRAGMENT_SHADER
};
struct Program {
  GLuint id = 0;
  GLint vc = -1, pc = -1;
  GLint clip = -1; // "VCClip": the last vertex register, a uniform of its own so that VC stays short
  UInt samplersUsed = 0;        // bit per sampler the stages read
  Int vcCount = 0, pcCount = 0; // registers the program reads (its active array sizes)
  ULong constantsSeen = 0;      // generation of the register files last uploaded (0: none)
  Bool consecutive = false;     // element i of each file is at its location + i: ranges upload alone
};
// An element the vertex program reads: its location and GL form, worked out once.
struct DeclAttrib {
  GLuint loc;
  GLint size;
  GLenum type;
  GLboolean normalized;
  Int offset, bytes, stream;
};
struct VertexDecl {
  std::vector<VertexElement> elements;
  std::vector<DeclAttrib> attribs; // the elements with a location, in order
  Bool badStream = false;          // an element with a location names a stream other than 0 and 1
  UInt streamsUsed = 0;            // bit per stream the attributes read
  std::vector<ULong> arrays;       // the vertex arrays made with it (handles, some stale)
};
// Static buffers keep their bytes here too: they lock for reading without a GL round trip and
// are uploaded whole after a lock that may have written. Dynamic ones are mapped.
struct Buffer {
  GLuint id = 0;
  Int bytes = 0;
  Bool dynamic = false, index = false, bit16 = false;
  std::vector<Byte> copy;
  Byte *locked = nullptr;
  LockMode lockMode = LOCK_READWRITE;
  Bool mapped = false;
  // Handles of the vertex arrays made for draws from this buffer as the first stream read, and of
  // those naming it otherwise (second stream, indices); some may be stale.
  std::vector<ULong> arrays, uses;
};

namespace {

// The GL driver stays mapped from the first context to the end of the process. Stopping video
// unloads it, and the blocks of its one-time set-up then read as leaks at exit; a display made
// again would also load it again for nothing.
void KeepDriverLoaded() {
  static bool kept = false;
  if (kept) return;
  kept = true;
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *) {
        const char *name = info->dlpi_name;
        if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium")))
          dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}


// --- translation ---

GLenum GlBlend(UInt b) {
  switch (b) {
    case BLEND_ZERO: return GL_ZERO;
    case BLEND_ONE: return GL_ONE;
    case BLEND_SRCCOLOR: return GL_SRC_COLOR;
    case BLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_SRCALPHA: return GL_SRC_ALPHA;
    case BLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND_DESTALPHA: return GL_DST_ALPHA;
    case BLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case BLEND_DESTCOLOR: return GL_DST_COLOR;
    case BLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case BLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case BLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
  }
  return GL_ONE;
}
GLenum GlBlendOp(UInt op) {
  switch (op) {
    case BLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case BLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case BLENDOP_MIN: return GL_MIN;
    case BLENDOP_MAX: return GL_MAX;
  }
  return GL_FUNC_ADD;
}
GLenum GlCmp(UInt c) {
  static const GLenum table[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return c < 9 ? table[c] : GL_ALWAYS;
}
GLenum GlStencilOp(UInt op) {
  static const GLenum table[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  return op < 9 ? table[op] : GL_KEEP;
}
GLint GlAddress(UInt a) {
  switch (a) {
    case ADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case ADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case ADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
  }
  return GL_REPEAT;
}

struct AttribForm {
  GLint size;
  GLenum type;
  GLboolean normalized;
};
AttribForm GlAttrib(DeclType t) {
  switch (t) {
    case DECL_FLOAT1: return {1, GL_FLOAT, GL_FALSE};
    case DECL_FLOAT2: return {2, GL_FLOAT, GL_FALSE};
    case DECL_FLOAT3: return {3, GL_FLOAT, GL_FALSE};
    case DECL_FLOAT4: return {4, GL_FLOAT, GL_FALSE};
    case DECL_COLOR: return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
    case DECL_UBYTE4N: return {4, GL_UNSIGNED_BYTE, GL_TRUE};
    case DECL_UBYTE4: return {4, GL_UNSIGNED_BYTE, GL_FALSE};
  }
  return {4, GL_FLOAT, GL_FALSE};
}
// Attribute locations as Device.h lists them.
Int AttribLocation(DeclUsage usage, Int index) {
  switch (usage) {
    case USAGE_POSITION: return index == 0 ? 0 : index == 1 ? 8 : -1;
    case USAGE_NORMAL: return index == 0 ? 1 : -1;
    case USAGE_COLOR: return index >= 0 && index < 2 ? 2 + index : -1;
    case USAGE_TEXCOORD: return index >= 0 && index < 4 ? 4 + index : -1;
    case USAGE_TANGENT: return index == 0 ? 9 : -1;
    case USAGE_BINORMAL: return index == 0 ? 10 : -1;
    case USAGE_BLENDINDICES: return index == 0 ? 11 : -1;
    case USAGE_BLENDWEIGHT: return index == 0 ? 12 : -1;
    case USAGE_PSIZE: return index == 0 ? 13 : -1;
  }
  return -1;
}
constexpr Int ATTRIBS = 14;

Int AttribBytes(DeclType t) {
  switch (t) {
    case DECL_FLOAT1: return 4;
    case DECL_FLOAT2: return 8;
    case DECL_FLOAT3: return 12;
    case DECL_FLOAT4: return 16;
    default: return 4;
  }
}

// GL mode and vertex (or index) count of count primitives.
Bool GlPrimitive(Primitive type, Int count, GLenum &mode, Int &n) {
  if (count <= 0) return false;
  switch (type) {
    case PRIM_POINTLIST: mode = GL_POINTS; n = count; break;
    case PRIM_LINELIST: mode = GL_LINES; n = count * 2; break;
    case PRIM_LINESTRIP: mode = GL_LINE_STRIP; n = count + 1; break;
    case PRIM_TRIANGLELIST: mode = GL_TRIANGLES; n = count * 3; break;
    case PRIM_TRIANGLESTRIP: mode = GL_TRIANGLE_STRIP; n = count + 2; break;
    case PRIM_TRIANGLEFAN: mode = GL_TRIANGLE_FAN; n = count + 2; break;
    default: return false;
  }
  return count < (1 << 28); // n stays far from overflow
}

// GL forms of the formats: internal format, upload format and type, and the swizzle that gives
// Direct3D's reads (luminance and alpha formats; missing channels read as 1).
struct TexFormat {
  GLint internal;
  GLenum format, type;
  GLint swizzle[4];
  Bool renderable; // as a colour target
};
constexpr GLint R_ = GL_RED, G_ = GL_GREEN, B_ = GL_BLUE, A_ = GL_ALPHA, ONE = GL_ONE, ZERO = GL_ZERO;
Bool GlFormat(Format f, TexFormat &out) {
  switch (f) {
    case FORMAT_A8R8G8B8: out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {R_, G_, B_, A_}, true}; return true;
    case FORMAT_X8R8G8B8: out = {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, {R_, G_, B_, ONE}, true}; return true;
    case FORMAT_A8B8G8R8: out = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {R_, G_, B_, A_}, true}; return true;
    case FORMAT_V8U8: out = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {R_, G_, ONE, ONE}, true}; return true;
    case FORMAT_A8: out = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {ZERO, ZERO, ZERO, R_}, false}; return true;
    case FORMAT_L8: out = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {R_, R_, R_, ONE}, false}; return true;
    case FORMAT_A8L8: out = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {R_, R_, R_, G_}, false}; return true;
    case FORMAT_L16: out = {GL_R16, GL_RED, GL_UNSIGNED_SHORT, {R_, R_, R_, ONE}, false}; return true;
    case FORMAT_R16F: out = {GL_R16F, GL_RED, GL_HALF_FLOAT, {R_, ONE, ONE, ONE}, true}; return true;
    case FORMAT_R32F: out = {GL_R32F, GL_RED, GL_FLOAT, {R_, ONE, ONE, ONE}, true}; return true;
    case FORMAT_G16R16F: out = {GL_RG16F, GL_RG, GL_HALF_FLOAT, {R_, G_, ONE, ONE}, true}; return true;
    case FORMAT_G32R32F: out = {GL_RG32F, GL_RG, GL_FLOAT, {R_, G_, ONE, ONE}, true}; return true;
    case FORMAT_A16B16G16R16F: out = {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, {R_, G_, B_, A_}, true}; return true;
    case FORMAT_A32B32G32R32F: out = {GL_RGBA32F, GL_RGBA, GL_FLOAT, {R_, G_, B_, A_}, true}; return true;
    case FORMAT_A2B10G10R10: out = {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, {R_, G_, B_, A_}, true}; return true;
    case FORMAT_DXT1: out = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_RGBA, GL_UNSIGNED_BYTE, {R_, G_, B_, A_}, false}; return true;
    case FORMAT_DXT3: out = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_RGBA, GL_UNSIGNED_BYTE, {R_, G_, B_, A_}, false}; return true;
    case FORMAT_DXT5: out = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_RGBA, GL_UNSIGNED_BYTE, {R_, G_, B_, A_}, false}; return true;
    // Shaders read depth in every channel.
    case FORMAT_D24X8:
    case FORMAT_DF24: out = {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, {R_, R_, R_, R_}, false}; return true;
    case FORMAT_D32: out = {GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, {R_, R_, R_, R_}, false}; return true;
    case FORMAT_D24S8:
    case FORMAT_INTZ: out = {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, {R_, R_, R_, R_}, false}; return true;
    default: return false;
  }
}
Bool HasStencil(Format f) { return f == FORMAT_D24S8 || f == FORMAT_INTZ; }

typedef void(APIENTRYP ClipControlFunc)(GLenum origin, GLenum depth);
typedef void(APIENTRYP TextureBarrierFunc)();

// --- the device ---

class GlDevice final : public Device {
 public:
  SDL_Window *window = nullptr;
  Bool ownWindow = false, startedVideo = false;
  SDL_GLContext context = nullptr;
  TextureBarrierFunc textureBarrier_ = nullptr;
  Caps caps_;
  std::string description;
  UInt error = 0;

  GLuint vao = 0, streamBuffer = 0;
  GLuint samplers[SAMPLERS] = {};
  // backFbo draws into the current targets; blitFbo holds only the back buffer, for present and
  // read-back; the copy pair serves fills and rectangle copies.
  GLuint backFbo = 0, backColor = 0, blitFbo = 0, copyRead = 0, copyDraw = 0;
  Int backWidth = 0, backHeight = 0;
  Surface back;                       // the back buffer as a surface; the device's own record
  Surface *targets[4] = {}, *depthTarget = nullptr; // each holds a reference
  GLenum boundTarget[SAMPLERS + 1] = {};
  // What each unit samples as set, and what attachTargets took off a unit while it is a target
  // (put back once it is not, unless the unit was set meanwhile). releaseTexture clears both.
  Texture *boundTexture[SAMPLERS] = {}, *parkedTexture[SAMPLERS] = {};
  GLint maxSamples = 0;

  // The states as GL holds them: a setter that repeats a value sends nothing.
  UInt rs[RS_COUNT] = {};
  UInt ss[SAMPLERS][SAMP_COUNT] = {};
  // What the GL sampler objects hold: a change reaches GL at the next draw whose program reads
  // the sampler, so that states set and set back between draws (a pass's filters) send nothing.
  UInt appliedSS[SAMPLERS][SAMP_COUNT] = {};
  UInt samplersDirty = 0; // bit per sampler whose set states may differ from appliedSS
  Flt vc[VERTEX_REGISTERS][4] = {}, pc[PIXEL_REGISTERS][4] = {};
  Flt clipPlane[4] = {}; // user clip plane 0, in the last vertex register while it is on
  // Each change of a register file bumps the generation and is logged by it, so that a program
  // uploads only the registers written since its last upload (all of them once the log has
  // wrapped past its generation).
  struct ConstantWrite {
    Bool pixel;
    Short start, end;
  };
  static constexpr Int WRITE_LOG = 64;
  ConstantWrite writes[WRITE_LOG] = {};
  ULong constantsGeneration = 1;
  GLuint activeUnit = ~0u, boundIndices = 0; // the texture unit made active; the vertex array's indices
  GLuint boundArray = 0;   // the GL_ARRAY_BUFFER binding
  UInt enabledAttribs = 0; // bit per attribute location enabled on the vertex array
  Program *program = nullptr;
  VertexDecl *decl = nullptr;
  struct Stream {
    Buffer *buffer = nullptr;
    Int offset = 0, stride = 0;
  };
  Stream streams[2];
  Buffer *indices = nullptr;
  Bool attribsValid = false; // the shared array's attribute pointers match decl and streams
  // Vertex arrays made per declaration, streams and indices that drew, so that a draw of a mesh
  // seen before binds one object; the shared array `vao` serves memory vertices and draws past
  // ARRAYS_PER_BUFFER forms of one buffer. A handle is the slot in the high word's generation.
  struct CachedArray {
    VertexDecl *decl = nullptr;
    Stream streams[2];
    Buffer *indices = nullptr;
    GLuint id = 0;
    UInt gen = 0;
    Bool live = false;
  };
  static constexpr Int ARRAYS_PER_BUFFER = 4;
  std::vector<CachedArray> arrays;
  std::vector<UInt> freeArrays;
  GLuint boundVao = 0;  // the vertex array bound
  GLuint chosenVao = 0; // the cached array for decl, streams and indices (0: the shared one)
  Bool arrayChosen = false, chosenIndexed = false; // chosenVao was chosen for them (and the kind of draw)
  CachedArray *liveArray(ULong handle) {
    const UInt slot = UInt(handle), gen = UInt(handle >> 32);
    if (slot >= arrays.size() || !arrays[slot].live || arrays[slot].gen != gen) return nullptr;
    return &arrays[slot];
  }
  void dropArray(ULong handle);
  void dropArrays(std::vector<ULong> &handles) {
    for (ULong h : handles) dropArray(h);
    handles.clear();
  }
  // Adds a handle to a list, first dropping the stale ones when it has grown to a power of two.
  void addHandle(std::vector<ULong> &list, ULong handle) {
    const size_t n = list.size();
    if (n >= 16 && (n & (n - 1)) == 0) {
      size_t k = 0;
      for (ULong h : list)
        if (liveArray(h)) list[k++] = h;
      list.resize(k);
    }
    list.push_back(handle);
  }
  GLuint findArray(Bool indexed);
  UInt pointAttribs(const Stream *from);
  void useArray(Bool indexed);
  void bindVao(GLuint id) {
    if (boundVao == id) return;
    boundVao = id;
    glBindVertexArray(id);
  }
  void flushSamplers();
  // The framebuffer object and attachments the last operation worked on (targetSwitches).
  uintptr_t lastTarget[6] = {};
  void countTarget(GLuint fbo, const Surface *s0, const Surface *s1 = nullptr, const Surface *s2 = nullptr,
                   const Surface *s3 = nullptr, const Surface *depth = nullptr) {
    const uintptr_t key[6] = {fbo, uintptr_t(s0), uintptr_t(s1), uintptr_t(s2), uintptr_t(s3), uintptr_t(depth)};
    if (std::memcmp(key, lastTarget, sizeof key) == 0) return;
    std::memcpy(lastTarget, key, sizeof key);
    targetSwitches++;
  }
  // Before an operation on the current targets: backFbo holds them, and a switch is counted.
  void useTargets() {
    bindTargets();
    countTarget(backFbo, targets[0], targets[1], targets[2], targets[3], depthTarget);
  }

  Bool create(Ptr sdlWindow, std::string &err);
  void destroy();
  void note() {
    GLenum e = glGetError();
    if (e != GL_NO_ERROR && !error) error = e;
  }
  void applyBlend();
  void applyStencil();
  void applyDepthBias();
  void applyColorMask(Int target) {
    const UInt v = rs[target == 0 ? RS_COLORWRITEENABLE : RS_COLORWRITEENABLE1 + target - 1];
    glColorMaski(GLuint(target), v & 1, (v >> 1) & 1, (v >> 2) & 1, (v >> 3) & 1);
  }
  void sendRenderState(RenderState state, UInt value);
  void sendSamplerState(Int sampler, SamplerState state, UInt value);
  void applySamplerFilter(Int s);
  void activate(GLuint unit) {
    if (activeUnit == unit) return;
    activeUnit = unit;
    glActiveTexture(GL_TEXTURE0 + unit);
  }
  void writeConstants(Bool pixel, Int start, const Flt *data, Int count);
  void sendUniforms(GLint location, Int count, const Flt *data) {
    glUniform4fv(location, count, data);
    uniformUploads++;
    uniformRegisters += ULong(count);
  }
  void uploadConstants();
  void bindArray(GLuint id) {
    if (boundArray == id) return;
    boundArray = id;
    glBindBuffer(GL_ARRAY_BUFFER, id);
  }
  // Enables the attributes of used (a bit per location) and disables the others.
  void enableAttribs(UInt used) {
    for (UInt change = used ^ enabledAttribs; change; change &= change - 1) {
      const GLuint loc = GLuint(__builtin_ctz(change));
      (used >> loc) & 1 ? glEnableVertexAttribArray(loc) : glDisableVertexAttribArray(loc);
    }
    enabledAttribs = used;
  }
  Program *finishProgram(GLuint id, std::string &log);

  std::string adapterDescription() override { return description; }
  const Caps &caps() override { return caps_; }
  void displayModes(std::vector<DisplayMode> &modes) override {
    modes.clear();
    Int n = SDL_GetNumDisplayModes(0);
    for (Int i = 0; i < n; i++) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(0, i, &m) == 0 && m.w > 0 && m.h > 0) modes.push_back({m.w, m.h, m.refresh_rate});
    }
    // The offscreen driver lists no usable mode: the desktop's is the one there is.
    if (modes.empty()) {
      DisplayMode desk = desktopMode();
      if (desk.width > 0 && desk.height > 0) modes.push_back(desk);
    }
  }
  DisplayMode desktopMode() override {
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(0, &m) != 0) return {};
    return {m.w, m.h, m.refresh_rate};
  }
  Bool checkMultiSample(Int &qualityLevels) override {
    // The back buffer is single-sampled; multi-sampled targets belong to the renderer.
    GLint samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    qualityLevels = samples > 1 ? samples : 0;
    return samples > 1;
  }

  Bool reset(const PresentParams &params) override;
  Bool present() override;
  Bool beginScene() override { return true; }
  Bool endScene() override { return true; }
  Bool makeCurrent(Bool current) override {
    const Bool ok = SDL_GL_MakeCurrent(window, current ? context : nullptr) == 0;
    // SDL keeps a thread's current context in thread-local blocks that it frees only for threads it
    // started: a thread of ours lets them go each time it gives the context back.
    if (!current && !pthread_equal(pthread_self(), creator)) SDL_TLSCleanup();
    return ok;
  }
  const pthread_t creator = pthread_self(); // the thread that made the device

  void setRenderState(RenderState state, UInt value) override;
  void setSamplerState(Int sampler, SamplerState state, UInt value) override;
  void setScissorRect(const Rect &r) override {
    glScissor(r.left, r.top, r.right - r.left > 0 ? r.right - r.left : 0, r.bottom - r.top > 0 ? r.bottom - r.top : 0);
  }
  void setViewport(const Viewport &v) override { sendViewport(v.x, v.y, v.width, v.height, v.minZ, v.maxZ); }
  // The viewport and depth range as GL holds them: the frame sets the same one again and again.
  GLint viewportSent[4] = {-1, -1, -1, -1};
  Flt depthRangeSent[2] = {-1, -1};
  void sendViewport(GLint x, GLint y, GLint w, GLint h, Flt minZ, Flt maxZ) {
    if (viewportSent[0] != x || viewportSent[1] != y || viewportSent[2] != w || viewportSent[3] != h) {
      glViewport(x, y, w, h);
      viewportSent[0] = x, viewportSent[1] = y, viewportSent[2] = w, viewportSent[3] = h;
    }
    if (depthRangeSent[0] != minZ || depthRangeSent[1] != maxZ) {
      glDepthRangef(minZ, maxZ);
      depthRangeSent[0] = minZ, depthRangeSent[1] = maxZ;
    }
  }
  void setClipPlane(Int index, const Flt plane[4]) override {
    // Programs that clip read the plane from the last vertex register.
    if (index != 0) return;
    std::memcpy(clipPlane, plane, sizeof(clipPlane));
    sendClipPlane();
  }
  // Mesa clips by a written gl_ClipDistance even while GL_CLIP_DISTANCE0 is off: the register holds
  // the plane only while the plane is on, else zero (which clips nothing).
  void sendClipPlane() {
    static const Flt none[4] = {0, 0, 0, 0};
    setVertexConstants(VERTEX_REGISTERS - 1, (rs[RS_CLIPPLANEENABLE] & 1) ? clipPlane : none, 1);
  }
  void clear(UInt flags, UInt color, Flt z, UInt stencil) override;

  Bool getGammaRamp(GammaRamp &ramp) override {
    return SDL_GetWindowGammaRamp(window, ramp.red, ramp.green, ramp.blue) == 0;
  }
  Bool setGammaRamp(const GammaRamp &ramp) override {
    return SDL_SetWindowGammaRamp(window, ramp.red, ramp.green, ramp.blue) == 0;
  }

  Texture *createTexture(Int width, Int height, Int levels, Format format) override {
    return createTextureOf(TEX_2D, width, height, 1, levels, 0, format);
  }
  Bool updateTexture(Texture *texture, Int level, CPtr data, Int pitch) override;
  void releaseTexture(Texture *texture) override;
  void setTexture(Int sampler, Texture *texture) override {
    if (sampler < 0 || sampler >= SAMPLERS) return;
    if (boundTexture[sampler] == texture && !parkedTexture[sampler]) return; // what the unit holds
    bindTexture(sampler, texture);
    boundTexture[sampler] = texture;
    parkedTexture[sampler] = nullptr;
  }
  // Binds on a unit, unbinding what another target of the unit held.
  void bindTexture(Int unit, Texture *texture) {
    activate(GLuint(unit));
    GLenum target = texture ? texture->target : GL_TEXTURE_2D;
    if (boundTarget[unit] && boundTarget[unit] != target) glBindTexture(boundTarget[unit], 0);
    glBindTexture(target, texture ? texture->id : 0);
    textureBinds++;
    boundTarget[unit] = target;
  }

  Bool checkFormat(UInt use, TextureKind kind, Format format) override;
  Texture *createTextureOf(TextureKind kind, Int width, Int height, Int depth, Int levels, UInt use, Format format) override;
  void addRef(Texture *texture) override {
    if (texture) texture->refs++;
  }
  Bool describe(Texture *texture, ResourceDesc &desc) override {
    if (!texture) return false;
    desc = {texture->width, texture->height, texture->depth, texture->levels, texture->format, 0};
    return true;
  }
  Bool lockTexture(Texture *texture, Int face, Int level, Bool readOnly, LockedBox &box) override;
  void unlockTexture(Texture *texture, Int face, Int level) override;
  void uploadLevel(Texture *texture, Int face, Int level, const Byte *data);
  Surface *textureSurface(Texture *texture, Int face, Int level) override;
  Surface *createPlainSurface(Int width, Int height, Format format, Bool cpuMemory) override;
  Surface *createRenderTarget(Int width, Int height, Format format, Int quality) override;
  Surface *createDepthStencil(Int width, Int height, Format format, Int quality) override;
  Surface *createRenderbuffer(Int width, Int height, Format format, Int quality);
  void addRef(Surface *surface) override {
    if (surface) surface->refs++;
  }
  void releaseSurface(Surface *surface) override;
  Bool describe(Surface *surface, ResourceDesc &desc) override {
    if (!surface) return false;
    desc = {surface->width, surface->height, 1, 1, surface->format, surface->samples};
    return true;
  }
  Bool lockSurface(Surface *surface, Bool readOnly, LockedBox &box) override;
  void unlockSurface(Surface *surface) override {
    if (surface) surface->locked = false;
  }
  Bool colorFill(Surface *surface, UInt color) override;
  Bool colorFillFloat(Surface *surface, const Flt rgba[4]) override;
  Bool stretchRect(Surface *source, const Rect *sourceRect, Surface *dest, const Rect *destRect, Bool linear) override;
  Bool getRenderTargetData(Surface *target, Surface *cpuSurface) override;
  Bool setRenderTarget(Int slot, Surface *surface) override;
  Bool setDepthStencil(Surface *surface) override;
  Surface *renderTarget(Int slot) override {
    if (slot < 0 || slot > 3 || !targets[slot]) return nullptr;
    targets[slot]->refs++;
    return targets[slot];
  }
  Surface *backBuffer() override {
    back.refs++;
    return &back;
  }
  void attachTargets();
  void bindTargets();
  Bool clearBoundTarget(Surface *s, const Flt rgba[4]);
  Bool targetsStale = false; // backFbo's attachments lag behind targets and depthTarget
  template <typename F> void unmasked(F f);

  Program *createProgram(CChar8 *vertexSource, CChar8 *pixelSource, std::string &log) override;
  void releaseProgram(Program *p) override {
    if (!p) return;
    if (program == p) program = nullptr;
    glDeleteProgram(p->id);
    delete p;
  }
  void textureBarrier() override {
    if (textureBarrier_) textureBarrier_();
  }
  void setProgram(Program *p) override {
    if (p == program) return;
    program = p;
    glUseProgram(p ? p->id : 0);
    programBinds++;
  }
  void setVertexConstants(Int start, const Flt *data, Int count) override {
    if (start < 0 || count <= 0 || start + count > VERTEX_REGISTERS) return;
    writeConstants(false, start, data, count);
  }
  void setPixelConstants(Int start, const Flt *data, Int count) override {
    if (start < 0 || count <= 0 || start + count > PIXEL_REGISTERS) return;
    writeConstants(true, start, data, count);
  }

  VertexDecl *createVertexDecl(const VertexElement *elements, Int count) override;
  void releaseVertexDecl(VertexDecl *d) override {
    if (!d) return;
    dropArrays(d->arrays);
    if (decl == d) {
      decl = nullptr;
      attribsValid = arrayChosen = false;
    }
    delete d;
  }
  void setVertexDecl(VertexDecl *d) override {
    if (d != decl) attribsValid = arrayChosen = false;
    decl = d;
  }
  Bool drawPrimitiveUP(Primitive type, Int primitiveCount, CPtr vertices, Int stride) override;

  Shader *createVertexShader(CChar8 *source, std::string &log) override;
  Shader *createPixelShader(CChar8 *source, std::string &log) override;
  void releaseShader(Shader *shader) override {
    if (!shader) return;
    glDeleteShader(shader->id);
    delete shader;
  }
  Program *linkProgram(Shader *vertex, Shader *pixel, std::string &log) override;

  Buffer *createBuffer(Int bytes, Bool dynamic, Bool index, Bool bit16);
  Buffer *createVertexBuffer(Int bytes, Bool dynamic) override { return createBuffer(bytes, dynamic, false, false); }
  Buffer *createIndexBuffer(Int bytes, Bool bit16, Bool dynamic) override { return createBuffer(bytes, dynamic, true, bit16); }
  Byte *lockBuffer(Buffer *buffer, LockMode mode) override;
  void unlockBuffer(Buffer *buffer) override;
  void releaseBuffer(Buffer *buffer) override;
  void setStreamSource(Int stream, Buffer *buffer, Int offset, Int stride) override {
    if (stream < 0 || stream > 1) return;
    Stream &s = streams[stream];
    if (s.buffer != buffer || s.offset != offset || s.stride != stride) attribsValid = arrayChosen = false;
    s = {buffer, offset, stride};
  }
  void setIndices(Buffer *buffer) override {
    if (indices != buffer) arrayChosen = false;
    indices = buffer;
  }
  Bool drawPrimitive(Primitive type, Int startVertex, Int primitiveCount) override;
  Bool drawIndexedPrimitive(Primitive type, Int baseVertex, Int minIndex, Int vertexCount, Int startIndex, Int primitiveCount) override;

  Bool readBackBuffer(Int x, Int y, Int width, Int height, Byte *rgba) override {
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > backWidth || y + height > backHeight) return false;
    countTarget(blitFbo, &back);
    readBacks++;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, blitFbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, backFbo);
    note();
    return true;
  }
  UInt takeError() override {
    note();
    UInt e = error;
    error = 0;
    return e;
  }
};

// --- creation ---

Bool GlDevice::create(Ptr sdlWindow, std::string &err) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0); // SIGTERM keeps its meaning; a hint would stay allocated
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      err = std::string("SDL video: ") + SDL_GetError();
      return false;
    }
    startedVideo = true;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  window = static_cast<SDL_Window *>(sdlWindow);
  if (!window) {
    window = SDL_CreateWindow("", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
      err = std::string("SDL window: ") + SDL_GetError();
      return false;
    }
    ownWindow = true;
  }
  context = SDL_GL_CreateContext(window);
  if (!context) {
    err = std::string("OpenGL 3.3 context: ") + SDL_GetError();
    return false;
  }
  KeepDriverLoaded();
  // Direct3D's upper-left origin and 0..1 depth, so nothing above this layer flips.
  auto clipControl = reinterpret_cast<ClipControlFunc>(SDL_GL_GetProcAddress("glClipControl"));
  if (!clipControl) {
    err = "glClipControl missing: OpenGL 4.5 or ARB_clip_control is required";
    return false;
  }
  clipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  // GL 4.5 as well; without it in-place steps read what the texture cache holds.
  textureBarrier_ = reinterpret_cast<TextureBarrierFunc>(SDL_GL_GetProcAddress("glTextureBarrier"));

  const GLubyte *renderer = glGetString(GL_RENDERER);
  description = renderer ? reinterpret_cast<CChar8 *>(renderer) : "";
  GLint value = 0;
  glGetIntegerv(GL_MAX_DRAW_BUFFERS, &value);
  caps_.simultaneousRenderTargets = value < 4 ? value : 4;
  GLfloat aniso = 1;
  glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &aniso);
  note();
  if (error) { // no anisotropic filtering (GL 4.6 or the extension)
    error = 0;
    aniso = 1;
  }
  caps_.maxAnisotropy = aniso < 1 ? 1 : Int(aniso);

  glGenVertexArrays(1, &vao);
  bindVao(vao);
  glGenBuffers(1, &streamBuffer);
  glGenSamplers(SAMPLERS, samplers);
  for (Int s = 0; s < SAMPLERS; s++) {
    glBindSampler(s, samplers[s]);
    // Direct3D's sampler defaults.
    ss[s][SAMP_ADDRESSU] = ss[s][SAMP_ADDRESSV] = ss[s][SAMP_ADDRESSW] = ADDRESS_WRAP;
    ss[s][SAMP_MAGFILTER] = ss[s][SAMP_MINFILTER] = FILTER_POINT;
    ss[s][SAMP_MIPFILTER] = FILTER_NONE;
    ss[s][SAMP_MAXANISOTROPY] = 1;
    for (Int st = SAMP_ADDRESSU; st < SAMP_COUNT; st++) sendSamplerState(s, SamplerState(st), ss[s][st]);
    std::memcpy(appliedSS[s], ss[s], sizeof ss[s]);
  }
  glFrontFace(GL_CW); // Direct3D's front faces are clockwise on screen
  rs[RS_ZENABLE] = 0;
  rs[RS_ZWRITEENABLE] = 1;
  rs[RS_ZFUNC] = CMP_LESSEQUAL;
  rs[RS_CULLMODE] = CULL_CCW;
  rs[RS_FILLMODE] = FILL_SOLID;
  rs[RS_SRCBLEND] = rs[RS_SRCBLENDALPHA] = BLEND_ONE;
  rs[RS_DESTBLEND] = rs[RS_DESTBLENDALPHA] = BLEND_ZERO;
  rs[RS_BLENDOP] = rs[RS_BLENDOPALPHA] = BLENDOP_ADD;
  rs[RS_STENCILFUNC] = rs[RS_CCW_STENCILFUNC] = CMP_ALWAYS;
  rs[RS_STENCILFAIL] = rs[RS_STENCILZFAIL] = rs[RS_STENCILPASS] = STENCILOP_KEEP;
  rs[RS_CCW_STENCILFAIL] = rs[RS_CCW_STENCILZFAIL] = rs[RS_CCW_STENCILPASS] = STENCILOP_KEEP;
  rs[RS_STENCILMASK] = rs[RS_STENCILWRITEMASK] = 0xFFFFFFFF;
  rs[RS_COLORWRITEENABLE] = rs[RS_COLORWRITEENABLE1] = rs[RS_COLORWRITEENABLE2] = rs[RS_COLORWRITEENABLE3] = 15;
  rs[RS_BLENDFACTOR] = 0xFFFFFFFF;
  for (Int s = 0; s < RS_COUNT; s++) sendRenderState(RenderState(s), rs[s]);
  note();
  if (error) {
    err = "OpenGL error during set-up";
    return false;
  }
  return true;
}

void GlDevice::destroy() {
  if (context) {
    SDL_GL_MakeCurrent(window, context);
    for (Surface *&t : targets) {
      if (t && t != &back) releaseSurface(t);
      t = nullptr;
    }
    if (depthTarget) releaseSurface(depthTarget);
    depthTarget = nullptr;
    GLuint fbos[] = {backFbo, blitFbo, copyRead, copyDraw};
    for (GLuint f : fbos)
      if (f) glDeleteFramebuffers(1, &f);
    if (backColor) glDeleteRenderbuffers(1, &backColor);
    glDeleteSamplers(SAMPLERS, samplers);
    glDeleteBuffers(1, &streamBuffer);
    for (CachedArray &a : arrays)
      if (a.live) glDeleteVertexArrays(1, &a.id);
    glDeleteVertexArrays(1, &vao);
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
    context = nullptr;
  }
  if (ownWindow && window) SDL_DestroyWindow(window);
  window = nullptr;
  if (startedVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Bool GlDevice::reset(const PresentParams &params) {
  if (params.width <= 0 || params.height <= 0) return false;
  TexFormat f;
  if (!GlFormat(params.format, f)) return false;
  if (!backFbo) {
    glGenFramebuffers(1, &backFbo);
    glGenFramebuffers(1, &blitFbo);
    glGenFramebuffers(1, &copyRead);
    glGenFramebuffers(1, &copyDraw);
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  }
  if (!backColor) glGenRenderbuffers(1, &backColor);
  glBindRenderbuffer(GL_RENDERBUFFER, backColor);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, params.width, params.height);
  glBindFramebuffer(GL_FRAMEBUFFER, blitFbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, backColor);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  backWidth = params.width;
  backHeight = params.height;
  back.renderbuffer = backColor;
  back.width = backWidth;
  back.height = backHeight;
  back.format = FORMAT_A8R8G8B8;
  if (back.refs < 1) back.refs = 1;
  // As after a Direct3D reset: the back buffer is target 0, the other slots and depth are empty.
  for (Surface *&t : targets) {
    if (t && t != &back) releaseSurface(t);
    t = nullptr;
  }
  if (depthTarget) releaseSurface(depthTarget);
  depthTarget = nullptr;
  targets[0] = &back;
  attachTargets();
  bindTargets();
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  if (ownWindow) SDL_SetWindowSize(window, params.width, params.height);
  SDL_GL_SetSwapInterval(params.sync ? 1 : 0); // not every driver lets it change
  note();
  return true;
}

Bool GlDevice::present() {
  if (!backFbo) return false;
  Int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  const Bool scissor = rs[RS_SCISSORTESTENABLE] != 0;
  if (scissor) glDisable(GL_SCISSOR_TEST);
  countTarget(0, nullptr);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, blitFbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The back buffer's row 0 is the top; the window's is the bottom. Only a window of another
  // size filters: 1:1 the nearest texel is the same picture for less work.
  const Bool same = w == backWidth && h == backHeight;
  glBlitFramebuffer(0, 0, backWidth, backHeight, 0, h, w, 0, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
  SDL_GL_SwapWindow(window);
  glBindFramebuffer(GL_FRAMEBUFFER, backFbo);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  note();
  return true;
}

// --- states ---

void GlDevice::applyBlend() {
  GLenum src = GlBlend(rs[RS_SRCBLEND]), dst = GlBlend(rs[RS_DESTBLEND]);
  GLenum op = GlBlendOp(rs[RS_BLENDOP]);
  if (rs[RS_SEPARATEALPHABLENDENABLE]) {
    glBlendFuncSeparate(src, dst, GlBlend(rs[RS_SRCBLENDALPHA]), GlBlend(rs[RS_DESTBLENDALPHA]));
    glBlendEquationSeparate(op, GlBlendOp(rs[RS_BLENDOPALPHA]));
  } else {
    glBlendFunc(src, dst);
    glBlendEquation(op);
  }
}

void GlDevice::applyStencil() {
  GLint ref = GLint(rs[RS_STENCILREF] & 0xFF);
  Bool two = rs[RS_TWOSIDEDSTENCILMODE] != 0;
  // Front faces are the clockwise ones (glFrontFace above); the counter-clockwise face is GL's back.
  glStencilFuncSeparate(GL_FRONT, GlCmp(rs[RS_STENCILFUNC]), ref, rs[RS_STENCILMASK]);
  glStencilOpSeparate(GL_FRONT, GlStencilOp(rs[RS_STENCILFAIL]), GlStencilOp(rs[RS_STENCILZFAIL]), GlStencilOp(rs[RS_STENCILPASS]));
  if (two) {
    glStencilFuncSeparate(GL_BACK, GlCmp(rs[RS_CCW_STENCILFUNC]), ref, rs[RS_STENCILMASK]);
    glStencilOpSeparate(GL_BACK, GlStencilOp(rs[RS_CCW_STENCILFAIL]), GlStencilOp(rs[RS_CCW_STENCILZFAIL]),
                        GlStencilOp(rs[RS_CCW_STENCILPASS]));
  } else {
    glStencilFuncSeparate(GL_BACK, GlCmp(rs[RS_STENCILFUNC]), ref, rs[RS_STENCILMASK]);
    glStencilOpSeparate(GL_BACK, GlStencilOp(rs[RS_STENCILFAIL]), GlStencilOp(rs[RS_STENCILZFAIL]), GlStencilOp(rs[RS_STENCILPASS]));
  }
  glStencilMask(rs[RS_STENCILWRITEMASK]);
}

void GlDevice::applyDepthBias() {
  Flt bias = BitsFlt(rs[RS_DEPTHBIAS]), slope = BitsFlt(rs[RS_SLOPESCALEDEPTHBIAS]);
  if (bias == 0 && slope == 0) {
    glDisable(GL_POLYGON_OFFSET_FILL);
    return;
  }
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(slope, bias * 16777216.0f); // GL's unit is one step of a 24-bit depth buffer
}

void GlDevice::setRenderState(RenderState state, UInt v) {
  if (state < 0 || state >= RS_COUNT || rs[state] == v) return;
  sendRenderState(state, v);
}

void GlDevice::sendRenderState(RenderState state, UInt v) {
  rs[state] = v;
  switch (state) {
    case RS_ZENABLE: v ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST); break;
    case RS_ZWRITEENABLE: glDepthMask(v ? GL_TRUE : GL_FALSE); break;
    case RS_ZFUNC: glDepthFunc(GlCmp(v)); break;
    case RS_FILLMODE: glPolygonMode(GL_FRONT_AND_BACK, v == FILL_WIREFRAME ? GL_LINE : v == FILL_POINT ? GL_POINT : GL_FILL); break;
    case RS_CULLMODE:
      if (v == CULL_CW) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
      } else if (v == CULL_CCW) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
      } else {
        glDisable(GL_CULL_FACE);
      }
      break;
    case RS_DITHERENABLE: v ? glEnable(GL_DITHER) : glDisable(GL_DITHER); break;
    case RS_ALPHABLENDENABLE: v ? glEnable(GL_BLEND) : glDisable(GL_BLEND); break;
    case RS_SRCBLEND:
    case RS_DESTBLEND:
    case RS_BLENDOP:
    case RS_SEPARATEALPHABLENDENABLE:
    case RS_SRCBLENDALPHA:
    case RS_DESTBLENDALPHA:
    case RS_BLENDOPALPHA: applyBlend(); break;
    case RS_BLENDFACTOR:
      glBlendColor(((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f, (v & 0xFF) / 255.0f, (v >> 24) / 255.0f);
      break;
    case RS_STENCILENABLE: v ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST); break;
    case RS_STENCILFAIL:
    case RS_STENCILZFAIL:
    case RS_STENCILPASS:
    case RS_STENCILFUNC:
    case RS_STENCILREF:
    case RS_STENCILMASK:
    case RS_STENCILWRITEMASK:
    case RS_TWOSIDEDSTENCILMODE:
    case RS_CCW_STENCILFAIL:
    case RS_CCW_STENCILZFAIL:
    case RS_CCW_STENCILPASS:
    case RS_CCW_STENCILFUNC: applyStencil(); break;
    case RS_CLIPPLANEENABLE:
      for (Int i = 0; i < 6; i++) (v >> i) & 1 ? glEnable(GL_CLIP_DISTANCE0 + i) : glDisable(GL_CLIP_DISTANCE0 + i);
      sendClipPlane();
      break;
    case RS_COLORWRITEENABLE:
    case RS_COLORWRITEENABLE1:
    case RS_COLORWRITEENABLE2:
    case RS_COLORWRITEENABLE3: applyColorMask(state == RS_COLORWRITEENABLE ? 0 : Int(state - RS_COLORWRITEENABLE1 + 1)); break;
    case RS_SCISSORTESTENABLE: v ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST); break;
    case RS_DEPTHBIAS:
    case RS_SLOPESCALEDEPTHBIAS: applyDepthBias(); break;
    default: break; // kept only (antialiased lines have no core form)
  }
}

void GlDevice::applySamplerFilter(Int s) {
  samplerSends++;
  UInt min = ss[s][SAMP_MINFILTER], mip = ss[s][SAMP_MIPFILTER];
  Bool linear = min >= FILTER_LINEAR;
  GLint f = mip == FILTER_NONE ? (linear ? GL_LINEAR : GL_NEAREST)
            : mip == FILTER_POINT ? (linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                                  : (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
  glSamplerParameteri(samplers[s], GL_TEXTURE_MIN_FILTER, f);
  // Anisotropy counts only with an anisotropic minification filter.
  Flt aniso = min == FILTER_ANISOTROPIC ? Flt(ss[s][SAMP_MAXANISOTROPY]) : 1.0f;
  if (aniso < 1) aniso = 1;
  if (aniso > caps_.maxAnisotropy) aniso = Flt(caps_.maxAnisotropy);
  if (caps_.maxAnisotropy > 1) glSamplerParameterf(samplers[s], GL_TEXTURE_MAX_ANISOTROPY, aniso);
}

void GlDevice::setSamplerState(Int s, SamplerState state, UInt v) {
  if (s < 0 || s >= SAMPLERS || state < 0 || state >= SAMP_COUNT || ss[s][state] == v) return;
  ss[s][state] = v;
  samplersDirty |= 1u << s;
  samplerWrites++;
}

// Sends the states of the program's samplers that differ from what their GL objects hold.
void GlDevice::flushSamplers() {
  for (UInt todo = samplersDirty & program->samplersUsed; todo; todo &= todo - 1) {
    const Int s = __builtin_ctz(todo);
    Bool filter = false;
    for (Int st = SAMP_ADDRESSU; st < SAMP_COUNT; st++) {
      if (ss[s][st] == appliedSS[s][st]) continue;
      if (st == SAMP_MINFILTER || st == SAMP_MIPFILTER || st == SAMP_MAXANISOTROPY)
        filter = true;
      else
        sendSamplerState(s, SamplerState(st), ss[s][st]);
    }
    if (filter) applySamplerFilter(s);
    std::memcpy(appliedSS[s], ss[s], sizeof ss[s]);
    samplersDirty &= ~(1u << s);
  }
}

void GlDevice::sendSamplerState(Int s, SamplerState state, UInt v) {
  ss[s][state] = v;
  GLuint id = samplers[s];
  if (state != SAMP_MINFILTER && state != SAMP_MIPFILTER && state != SAMP_MAXANISOTROPY) samplerSends++;
  switch (state) {
    case SAMP_ADDRESSU: glSamplerParameteri(id, GL_TEXTURE_WRAP_S, GlAddress(v)); break;
    case SAMP_ADDRESSV: glSamplerParameteri(id, GL_TEXTURE_WRAP_T, GlAddress(v)); break;
    case SAMP_ADDRESSW: glSamplerParameteri(id, GL_TEXTURE_WRAP_R, GlAddress(v)); break;
    case SAMP_BORDERCOLOR: {
      GLfloat c[4] = {((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f, (v & 0xFF) / 255.0f, (v >> 24) / 255.0f};
      glSamplerParameterfv(id, GL_TEXTURE_BORDER_COLOR, c);
      break;
    }
    case SAMP_MAGFILTER: glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, v >= FILTER_LINEAR ? GL_LINEAR : GL_NEAREST); break;
    case SAMP_MINFILTER:
    case SAMP_MIPFILTER:
    case SAMP_MAXANISOTROPY: applySamplerFilter(s); break;
    case SAMP_MIPMAPLODBIAS: glSamplerParameterf(id, GL_TEXTURE_LOD_BIAS, BitsFlt(v)); break;
    case SAMP_MAXMIPLEVEL: glSamplerParameterf(id, GL_TEXTURE_MIN_LOD, Flt(v)); break;
    default: break;
  }
}

void GlDevice::clear(UInt flags, UInt color, Flt z, UInt stencil) {
  fills++;
  useTargets();
  // A clear writes everything inside the scissor rectangle, whatever the write masks say.
  GLbitfield bits = 0;
  if (flags & CLEAR_TARGET) {
    glColorMaski(0, 1, 1, 1, 1);
    glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                 (color >> 24) / 255.0f);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & CLEAR_ZBUFFER) {
    glDepthMask(GL_TRUE);
    glClearDepthf(z);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & CLEAR_STENCIL) {
    glStencilMask(0xFF);
    glClearStencil(GLint(stencil & 0xFF));
    bits |= GL_STENCIL_BUFFER_BIT;
  }
  if (bits) glClear(bits);
  if (flags & CLEAR_TARGET) applyColorMask(0);
  if (flags & CLEAR_ZBUFFER) glDepthMask(rs[RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  if (flags & CLEAR_STENCIL) glStencilMask(rs[RS_STENCILWRITEMASK]);
  note();
}

// --- textures ---

Bool GlDevice::checkFormat(UInt use, TextureKind kind, Format format) {
  if (format == FORMAT_NULL) return use == USE_RENDERTARGET && kind == TEX_2D;
  TexFormat f;
  if (!GlFormat(format, f)) return false;
  if (use & USE_DEPTHSTENCIL) return FormatDepth(format) && kind == TEX_2D;
  if (FormatDepth(format)) return false;
  if (use & USE_RENDERTARGET) return f.renderable && kind != TEX_VOLUME;
  return !(FormatCompressed(format) && kind == TEX_VOLUME); // S3TC has no volumes
}

Texture *GlDevice::createTextureOf(TextureKind kind, Int width, Int height, Int depth, Int levels, UInt use, Format format) {
  TexFormat f;
  if (kind == TEX_CUBE) height = width;
  if (kind != TEX_VOLUME) depth = 1;
  if (width <= 0 || height <= 0 || depth <= 0 || levels <= 0 || !checkFormat(use, kind, format)) return nullptr;
  if (format == FORMAT_NULL) { // a target of a size without colour: no GL object
    if (levels != 1) return nullptr;
    Texture *t = new Texture;
    t->width = width, t->height = height, t->format = format, t->use = use;
    t->copies.resize(1), t->written.assign(1, 0), t->lockState.assign(1, 0);
    return t;
  }
  if (!GlFormat(format, f)) return nullptr;
  Int largest = width > height ? width : height;
  if (depth > largest) largest = depth;
  Int chain = 1;
  while ((largest >> chain) > 0) chain++;
  if (levels > chain) return nullptr;
  GLint maxSize = 0;
  glGetIntegerv(kind == TEX_VOLUME ? GL_MAX_3D_TEXTURE_SIZE : kind == TEX_CUBE ? GL_MAX_CUBE_MAP_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE, &maxSize);
  if (largest > maxSize) return nullptr;
  note(); // so that an error below is this call's
  Texture *t = new Texture;
  t->kind = kind;
  t->target = kind == TEX_VOLUME ? GL_TEXTURE_3D : kind == TEX_CUBE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  t->width = width;
  t->height = height;
  t->depth = depth;
  t->levels = levels;
  t->format = format;
  t->use = use;
  size_t n = size_t(t->faces() * levels);
  t->copies.resize(n);
  t->written.assign(n, 0);
  t->lockState.assign(n, 0);
  glGenTextures(1, &t->id);
  activate(SAMPLERS); // a unit no sampler uses, so bindings stay as set
  glBindTexture(t->target, t->id);
  if (kind == TEX_VOLUME)
    glTexStorage3D(t->target, levels, GLenum(f.internal), width, height, depth);
  else
    glTexStorage2D(t->target, levels, GLenum(f.internal), width, height);
  glTexParameteri(t->target, GL_TEXTURE_MAX_LEVEL, levels - 1);
  glTexParameteriv(t->target, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
  glBindTexture(t->target, 0);
  if (GLenum e = glGetError()) {
    if (!error) error = e;
    glDeleteTextures(1, &t->id);
    delete t;
    return nullptr;
  }
  return t;
}

void GlDevice::releaseTexture(Texture *t) {
  if (!t || --t->refs > 0) return;
  for (Int unit = 0; unit < SAMPLERS; unit++) {
    if (boundTexture[unit] == t) boundTexture[unit] = nullptr;
    if (parkedTexture[unit] == t) parkedTexture[unit] = nullptr;
  }
  if (t->id) glDeleteTextures(1, &t->id);
  delete t;
}

static Int LevelSide(Int side, Int level) { return side >> level > 0 ? side >> level : 1; }

void GlDevice::uploadLevel(Texture *t, Int face, Int level, const Byte *data) {
  TexFormat f;
  GlFormat(t->format, f);
  Int w = LevelSide(t->width, level), h = LevelSide(t->height, level), d = t->kind == TEX_VOLUME ? LevelSide(t->depth, level) : 1;
  GLenum target = t->kind == TEX_CUBE ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : t->target;
  activate(SAMPLERS);
  glBindTexture(t->target, t->id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1); // tight rows
  if (FormatCompressed(t->format)) {
    GLsizei bytes = LevelPitch(t->format, w) * LevelRows(t->format, h);
    glCompressedTexSubImage2D(target, level, 0, 0, w, h, GLenum(f.internal), bytes, data);
  } else if (t->kind == TEX_VOLUME) {
    glTexSubImage3D(target, level, 0, 0, 0, w, h, d, f.format, f.type, data);
  } else {
    glTexSubImage2D(target, level, 0, 0, w, h, f.format, f.type, data);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(t->target, 0);
  t->written[size_t(face * t->levels + level)] = 1;
  note();
}

Bool GlDevice::updateTexture(Texture *t, Int level, CPtr data, Int pitch) {
  TexFormat f;
  if (!t || !data || t->kind != TEX_2D || t->use || level < 0 || level >= t->levels || FormatBytes(t->format) != 4 ||
      FormatCompressed(t->format) || !GlFormat(t->format, f) || pitch <= 0 || pitch % 4)
    return false;
  Int w = LevelSide(t->width, level), h = LevelSide(t->height, level);
  if (pitch < w * 4) return false;
  activate(SAMPLERS);
  glBindTexture(GL_TEXTURE_2D, t->id);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 4);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, f.format, f.type, data);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  // A copy made by an earlier lock is stale now: the next lock reads the level back.
  t->copies[size_t(level)].clear();
  t->written[size_t(level)] = 1;
  note();
  return true;
}

Bool GlDevice::lockTexture(Texture *t, Int face, Int level, Bool readOnly, LockedBox &box) {
  if (!t || t->use || face < 0 || face >= t->faces() || level < 0 || level >= t->levels) return false;
  size_t i = size_t(face * t->levels + level);
  if (t->lockState[i]) return false;
  Int w = LevelSide(t->width, level), h = LevelSide(t->height, level), d = t->kind == TEX_VOLUME ? LevelSide(t->depth, level) : 1;
  Int pitch = LevelPitch(t->format, w), rows = LevelRows(t->format, h);
  std::vector<Byte> &copy = t->copies[i];
  if (copy.empty()) {
    try {
      copy.assign(size_t(pitch) * rows * d, 0);
    } catch (const std::bad_alloc &) {
      return false;
    }
    if (t->written[i]) {
      TexFormat f;
      GlFormat(t->format, f);
      GLenum target = t->kind == TEX_CUBE ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : t->target;
      activate(SAMPLERS);
      glBindTexture(t->target, t->id);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      if (FormatCompressed(t->format))
        glGetCompressedTexImage(target, level, copy.data());
      else
        glGetTexImage(target, level, f.format, f.type, copy.data());
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      glBindTexture(t->target, 0);
      note();
    }
  }
  t->lockState[i] = readOnly ? 1 : 2;
  box.bits = copy.data();
  box.pitch = pitch;
  box.slicePitch = pitch * rows;
  return true;
}

void GlDevice::unlockTexture(Texture *t, Int face, Int level) {
  if (!t || face < 0 || face >= t->faces() || level < 0 || level >= t->levels) return;
  size_t i = size_t(face * t->levels + level);
  if (t->lockState[i] == 2) uploadLevel(t, face, level, t->copies[i].data());
  t->lockState[i] = 0;
}

// --- surfaces and targets ---

Surface *GlDevice::textureSurface(Texture *t, Int face, Int level) {
  if (!t || t->kind == TEX_VOLUME || face < 0 || face >= t->faces() || level < 0 || level >= t->levels) return nullptr;
  Surface *s = new Surface;
  s->texture = t;
  t->refs++;
  s->face = face;
  s->level = level;
  s->width = LevelSide(t->width, level);
  s->height = LevelSide(t->height, level);
  s->format = t->format;
  return s;
}

Surface *GlDevice::createRenderbuffer(Int width, Int height, Format format, Int quality) {
  TexFormat f;
  if (width <= 0 || height <= 0 || !GlFormat(format, f)) return nullptr;
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
  if (width > maxSize || height > maxSize) return nullptr;
  Int samples = 0;
  if (quality >= 0 && maxSamples >= 2) samples = quality + 2 < maxSamples ? quality + 2 : maxSamples;
  note();
  Surface *s = new Surface;
  s->width = width;
  s->height = height;
  s->format = format;
  s->samples = samples;
  glGenRenderbuffers(1, &s->renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, s->renderbuffer);
  if (samples)
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GLenum(f.internal), width, height);
  else
    glRenderbufferStorage(GL_RENDERBUFFER, GLenum(f.internal), width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  if (GLenum e = glGetError()) {
    if (!error) error = e;
    glDeleteRenderbuffers(1, &s->renderbuffer);
    delete s;
    return nullptr;
  }
  return s;
}

Surface *GlDevice::createPlainSurface(Int width, Int height, Format format, Bool cpuMemory) {
  if (width <= 0 || height <= 0 || format == FORMAT_NULL || FormatDepth(format)) return nullptr;
  if (!cpuMemory) return checkFormat(USE_RENDERTARGET, TEX_2D, format) ? createRenderbuffer(width, height, format, -1) : nullptr;
  TexFormat f;
  if (!GlFormat(format, f)) return nullptr;
  Surface *s = new Surface;
  s->cpu = true;
  s->width = width;
  s->height = height;
  s->format = format;
  try {
    s->memory.assign(size_t(LevelPitch(format, width)) * LevelRows(format, height), 0);
  } catch (const std::bad_alloc &) {
    delete s;
    return nullptr;
  }
  return s;
}

Surface *GlDevice::createRenderTarget(Int width, Int height, Format format, Int quality) {
  if (format == FORMAT_NULL) {
    if (width <= 0 || height <= 0) return nullptr;
    Surface *s = new Surface;
    s->width = width;
    s->height = height;
    s->format = format;
    return s;
  }
  return checkFormat(USE_RENDERTARGET, TEX_2D, format) ? createRenderbuffer(width, height, format, quality) : nullptr;
}

Surface *GlDevice::createDepthStencil(Int width, Int height, Format format, Int quality) {
  return FormatDepth(format) ? createRenderbuffer(width, height, format, quality) : nullptr;
}

void GlDevice::releaseSurface(Surface *s) {
  if (!s || --s->refs > 0 || s == &back) return;
  if (s->renderbuffer) glDeleteRenderbuffers(1, &s->renderbuffer);
  if (s->texture) releaseTexture(s->texture);
  delete s;
}

Bool GlDevice::lockSurface(Surface *s, Bool readOnly, LockedBox &box) {
  if (!s || !s->cpu || s->locked) return false;
  s->locked = true;
  box.bits = s->memory.data();
  box.pitch = LevelPitch(s->format, s->width);
  box.slicePitch = box.pitch * LevelRows(s->format, s->height);
  return true;
}

// A managed texture's level is its CPU copy: fills, copies and drawing into it would leave the
// copy stale, so they take only surfaces made for rendering, as Direct3D's default pool.
static Bool GpuWritable(const Surface *s) { return s && !s->cpu && (!s->texture || s->texture->use); }

// Attaches a GL surface to the colour point or the depth points of the bound framebuffer.
static void Attach(GLenum fbo, GLenum point, Surface *s) {
  if (point != GL_COLOR_ATTACHMENT0 && point != GL_COLOR_ATTACHMENT1 && point != GL_COLOR_ATTACHMENT2 && point != GL_COLOR_ATTACHMENT3) {
    glFramebufferRenderbuffer(fbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (s) point = HasStencil(s->format) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
  }
  if (s && s->texture) {
    GLenum target = s->texture->kind == TEX_CUBE ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + s->face) : GL_TEXTURE_2D;
    glFramebufferTexture2D(fbo, point, target, s->texture->id, s->level);
  } else {
    glFramebufferRenderbuffer(fbo, point, GL_RENDERBUFFER, s && !s->cpu ? s->renderbuffer : 0);
  }
}

// The targets as set go to backFbo before the next clear or draw: a frame's passes set targets
// that nothing draws into, and each set of attachments costs the driver a validation.
void GlDevice::bindTargets() {
  if (!targetsStale) return;
  targetsStale = false;
  glBindFramebuffer(GL_FRAMEBUFFER, backFbo);
  GLenum buffers[4];
  for (Int i = 0; i < 4; i++) {
    Surface *s = targets[i] && targets[i]->format != FORMAT_NULL ? targets[i] : nullptr;
    Attach(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), s);
    buffers[i] = s ? GLenum(GL_COLOR_ATTACHMENT0 + i) : GL_NONE;
  }
  Attach(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, depthTarget);
  glDrawBuffers(4, buffers);
  // A target without colour or depth still has its size.
  Surface *sized = targets[0] ? targets[0] : depthTarget;
  if (sized) {
    glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, sized->width);
    glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_HEIGHT, sized->height);
  }
  note();
}

void GlDevice::attachTargets() {
  targetsStale = true;
  // A texture drawn into is taken off the units that sample it: left bound, the driver guards
  // every draw against the feedback (a software rasteriser flushes each time). It goes back once
  // it is no target, so that the units hold what was set.
  auto isTarget = [&](const Texture *t) {
    if (depthTarget && depthTarget->texture == t) return true;
    for (const Surface *s : targets)
      if (s && s->texture == t) return true;
    return false;
  };
  for (Int unit = 0; unit < SAMPLERS; unit++) {
    if (Texture *t = parkedTexture[unit]; t && !isTarget(t)) {
      bindTexture(unit, t);
      boundTexture[unit] = t;
      parkedTexture[unit] = nullptr;
    } else if (Texture *b = boundTexture[unit]; b && isTarget(b)) {
      bindTexture(unit, nullptr);
      boundTexture[unit] = nullptr;
      parkedTexture[unit] = b;
    }
  }
}

Bool GlDevice::setRenderTarget(Int slot, Surface *s) {
  if (slot < 0 || slot > 3 || (s && !GpuWritable(s))) return false;
  if (s == targets[slot]) return true;
  if (s) s->refs++;
  if (targets[slot]) releaseSurface(targets[slot]);
  targets[slot] = s;
  attachTargets();
  if (slot == 0 && s) sendViewport(0, 0, s->width, s->height, 0, 1);
  return true;
}

Bool GlDevice::setDepthStencil(Surface *s) {
  if (s && (!GpuWritable(s) || !FormatDepth(s->format))) return false;
  if (s == depthTarget) return true;
  if (s) s->refs++;
  if (depthTarget) releaseSurface(depthTarget);
  depthTarget = s;
  attachTargets();
  return true;
}

// Runs a framebuffer operation with the scissor test off and every colour channel written.
template <typename F> void GlDevice::unmasked(F f) {
  const Bool scissor = rs[RS_SCISSORTESTENABLE] != 0;
  if (scissor) glDisable(GL_SCISSOR_TEST);
  glColorMaski(0, 1, 1, 1, 1);
  f();
  applyColorMask(0);
  if (scissor) glEnable(GL_SCISSOR_TEST);
}

Bool GlDevice::colorFill(Surface *s, UInt color) {
  const Flt c[4] = {((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f, (color >> 24) / 255.0f};
  return colorFillFloat(s, c);
}

Bool GlDevice::colorFillFloat(Surface *s, const Flt rgba[4]) {
  if (!GpuWritable(s) || s->format == FORMAT_NULL || FormatDepth(s->format)) return false;
  if (clearBoundTarget(s, rgba)) return true;
  glBindFramebuffer(GL_FRAMEBUFFER, copyDraw);
  Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, s);
  Bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (ok) {
    countTarget(copyDraw, s);
    const GLfloat c[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
    unmasked([&] { glClearBufferfv(GL_COLOR, 0, c); });
  }
  Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
  glBindFramebuffer(GL_FRAMEBUFFER, backFbo);
  note();
  return ok;
}

// A surface the current targets draw into, all of its size, is cleared where it is bound: the
// driver goes on with the work it has queued for them instead of starting another framebuffer.
Bool GlDevice::clearBoundTarget(Surface *s, const Flt rgba[4]) {
  Int slot = -1;
  for (Int i = 0; i < 4; i++) {
    const Surface *t = targets[i];
    if (t == s) slot = i;
    if (t && t->format != FORMAT_NULL && (t->width != s->width || t->height != s->height)) return false;
  }
  if (slot < 0 || (depthTarget && (depthTarget->width != s->width || depthTarget->height != s->height))) return false;
  useTargets();
  const Bool scissor = rs[RS_SCISSORTESTENABLE] != 0;
  if (scissor) glDisable(GL_SCISSOR_TEST);
  glColorMaski(GLuint(slot), 1, 1, 1, 1);
  const GLfloat c[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
  glClearBufferfv(GL_COLOR, slot, c);
  applyColorMask(slot);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  note();
  return true;
}

Bool GlDevice::getRenderTargetData(Surface *t, Surface *c) {
  TexFormat f;
  if (!GpuWritable(t) || !c || !c->cpu || t->samples || t->format == FORMAT_NULL || FormatDepth(t->format) ||
      FormatCompressed(t->format) || t->width != c->width || t->height != c->height || t->format != c->format ||
      !GlFormat(t->format, f))
    return false;
  glBindFramebuffer(GL_FRAMEBUFFER, copyDraw);
  Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, t);
  Bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (ok) {
    // The upper-left origin makes row 0 the top row, as the CPU surface keeps it.
    countTarget(copyDraw, t);
    readBacks++;
    Int pitch = LevelPitch(c->format, c->width);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (Int y = 0; y < c->height; y++) glReadPixels(0, y, c->width, 1, f.format, f.type, c->memory.data() + size_t(y) * pitch);
  }
  Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
  glBindFramebuffer(GL_FRAMEBUFFER, backFbo);
  note();
  return ok;
}

Bool GlDevice::stretchRect(Surface *src, const Rect *sr, Surface *dst, const Rect *dr, Bool linear) {
  fills++;
  if (!GpuWritable(src) || !GpuWritable(dst) || src->format == FORMAT_NULL || dst->format == FORMAT_NULL) return false;
  Bool depth = FormatDepth(src->format);
  if (depth != FormatDepth(dst->format) || dst->samples) return false;
  Rect a = sr ? *sr : Rect{0, 0, src->width, src->height}, b = dr ? *dr : Rect{0, 0, dst->width, dst->height};
  if (a.left < 0 || a.top < 0 || a.right > src->width || a.bottom > src->height || a.left >= a.right || a.top >= a.bottom) return false;
  if (b.left < 0 || b.top < 0 || b.right > dst->width || b.bottom > dst->height || b.left >= b.right || b.top >= b.bottom) return false;
  // A multisampled source resolves only without scaling.
  if (src->samples && (a.right - a.left != b.right - b.left || a.bottom - a.top != b.bottom - b.top)) return false;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, copyRead);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copyDraw);
  Attach(GL_READ_FRAMEBUFFER, depth ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0, src);
  Attach(GL_DRAW_FRAMEBUFFER, depth ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0, dst);
  Bool ok = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
            glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (ok) countTarget(copyDraw, dst, src);
  if (ok)
    unmasked([&] {
      glBlitFramebuffer(a.left, a.top, a.right, a.bottom, b.left, b.top, b.right, b.bottom, depth ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT,
                        linear && !depth ? GL_LINEAR : GL_NEAREST);
    });
  Attach(GL_READ_FRAMEBUFFER, depth ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0, nullptr);
  Attach(GL_DRAW_FRAMEBUFFER, depth ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0, nullptr);
  glBindFramebuffer(GL_FRAMEBUFFER, backFbo);
  note();
  return ok;
}

// --- programs ---

// The whole info log of a stage or program, through their own pair of queries.
template <typename Query, typename Read> std::string InfoLog(GLuint id, Query query, Read read) {
  GLint length = 0;
  query(id, GL_INFO_LOG_LENGTH, &length);
  std::string text(size_t(length > 0 ? length : 1), '\0');
  read(id, GLsizei(text.size()), nullptr, &text[0]);
  text.resize(std::strlen(text.c_str()));
  return text;
}
std::string ShaderLog(GLuint id) { return InfoLog(id, glGetShaderiv, glGetShaderInfoLog); }
std::string ProgramLog(GLuint id) { return InfoLog(id, glGetProgramiv, glGetProgramInfoLog); }

GLuint Compile(GLenum type, CChar8 *source, std::string &log) {
  if (!source) {
    log += "no shader source\n";
    return 0;
  }
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    log += type == GL_VERTEX_SHADER ? "vertex shader: " : "pixel shader: ";
    log += ShaderLog(s);
    if (log.empty() || log.back() != '\n') log += '\n';
    glDeleteShader(s);
    return 0;
  }
  return s;
}

void BindAttribLocations(GLuint id) {
  static CChar8 *const names[ATTRIBS] = {"vPos", "vNrm", "vCol0", "vCol1", "vTex0", "vTex1", "vTex2", "vTex3", "vPos1", "vTan", "vBin", "vBlendIdx", "vBlendW", "vPSize"};
  for (Int i = 0; i < ATTRIBS; i++) glBindAttribLocation(id, i, names[i]);
}

// Size of the active uniform array name (0 when the program does not read it).
Int ActiveArraySize(GLuint id, CChar8 *name) {
  GLint count = 0;
  glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &count);
  char text[64];
  for (GLint i = 0; i < count; i++) {
    GLint size = 0;
    GLenum type = 0;
    GLsizei length = 0;
    glGetActiveUniform(id, GLuint(i), sizeof(text), &length, &size, &type, text);
    size_t n = std::strlen(name);
    if (!std::strncmp(text, name, n) && (text[n] == 0 || text[n] == '[')) return size;
  }
  return 0;
}

// Whether the array's elements sit at its location plus their index (checked at the second and
// the last element; GL assigns an array's locations as one block).
Bool ConsecutiveElements(GLuint id, CChar8 *name, GLint location, Int count) {
  if (count <= 1) return true;
  char text[16];
  for (Int i : {1, count - 1}) {
    std::snprintf(text, sizeof(text), "%s[%d]", name, i);
    if (glGetUniformLocation(id, text) != location + i) return false;
  }
  return true;
}

Shader *GlDevice::createVertexShader(CChar8 *source, std::string &log) {
  GLuint id = Compile(GL_VERTEX_SHADER, source, log);
  return id ? new Shader{id, GL_VERTEX_SHADER} : nullptr;
}
Shader *GlDevice::createPixelShader(CChar8 *source, std::string &log) {
  GLuint id = Compile(GL_FRAGMENT_SHADER, source, log);
  return id ? new Shader{id, GL_FRAGMENT_SHADER} : nullptr;
}

// Checks the link of id, then finds the register files and binds the samplers to their units.
Program *GlDevice::finishProgram(GLuint id, std::string &log) {
  GLint ok = 0;
  glGetProgramiv(id, GL_LINK_STATUS, &ok);
  if (!ok) {
    log += "link: ";
    log += ProgramLog(id);
    if (log.back() != '\n') log += '\n';
    glDeleteProgram(id);
    return nullptr;
  }
  Program *p = new Program;
  p->id = id;
  p->vc = glGetUniformLocation(id, "VC");
  p->clip = glGetUniformLocation(id, "VCClip");
  p->pc = glGetUniformLocation(id, "PC");
  p->vcCount = p->vc >= 0 ? ActiveArraySize(id, "VC") : 0;
  p->pcCount = p->pc >= 0 ? ActiveArraySize(id, "PC") : 0;
  if (p->vcCount > VERTEX_REGISTERS) p->vcCount = VERTEX_REGISTERS;
  if (p->pcCount > PIXEL_REGISTERS) p->pcCount = PIXEL_REGISTERS;
  p->consecutive = ConsecutiveElements(id, "VC", p->vc, p->vcCount) && ConsecutiveElements(id, "PC", p->pc, p->pcCount);
  GLint previous = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
  glUseProgram(id);
  char name[8];
  for (Int s = 0; s < SAMPLERS; s++) {
    if (s < PIXEL_SAMPLERS)
      std::snprintf(name, sizeof(name), "S%d", s);
    else
      std::snprintf(name, sizeof(name), "VS%d", s - VERTEX_SAMPLER0);
    GLint loc = glGetUniformLocation(id, name);
    if (loc < 0) continue;
    glUniform1i(loc, s);
    p->samplersUsed |= 1u << s;
  }
  glUseProgram(GLuint(previous));
  note();
  return p;
}

Program *GlDevice::createProgram(CChar8 *vertexSource, CChar8 *pixelSource, std::string &log) {
  GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, log);
  GLuint ps = vs ? Compile(GL_FRAGMENT_SHADER, pixelSource, log) : 0;
  if (!ps) {
    if (vs) glDeleteShader(vs);
    return nullptr;
  }
  GLuint id = glCreateProgram();
  glAttachShader(id, vs);
  glAttachShader(id, ps);
  BindAttribLocations(id);
  glLinkProgram(id);
  glDeleteShader(vs);
  glDeleteShader(ps);
  return finishProgram(id, log);
}

Program *GlDevice::linkProgram(Shader *vertex, Shader *pixel, std::string &log) {
  if (!vertex || !pixel || vertex->type != GL_VERTEX_SHADER || pixel->type != GL_FRAGMENT_SHADER) {
    log += "link: a vertex and a pixel shader are needed\n";
    return nullptr;
  }
  GLuint id = glCreateProgram();
  glAttachShader(id, vertex->id);
  glAttachShader(id, pixel->id);
  BindAttribLocations(id);
  glLinkProgram(id);
  // Detached, the stages stay the caller's and may be linked into further programs.
  glDetachShader(id, vertex->id);
  glDetachShader(id, pixel->id);
  return finishProgram(id, log);
}

// --- buffers ---

Buffer *GlDevice::createBuffer(Int bytes, Bool dynamic, Bool index, Bool bit16) {
  if (bytes <= 0) return nullptr;
  note(); // so that an error below is this call's
  Buffer *b = new Buffer;
  b->bytes = bytes;
  b->dynamic = dynamic;
  b->index = index;
  b->bit16 = bit16;
  try {
    if (!dynamic) b->copy.assign(size_t(bytes), 0);
  } catch (const std::bad_alloc &) {
    delete b;
    return nullptr;
  }
  glGenBuffers(1, &b->id);
  // The copy target is no vertex-array state, so the bindings that draws use stay as they are.
  glBindBuffer(GL_COPY_WRITE_BUFFER, b->id);
  glBufferData(GL_COPY_WRITE_BUFFER, bytes, dynamic ? nullptr : b->copy.data(), dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  if (GLenum e = glGetError()) {
    if (!error) error = e;
    glDeleteBuffers(1, &b->id);
    delete b;
    return nullptr;
  }
  return b;
}

Byte *GlDevice::lockBuffer(Buffer *b, LockMode mode) {
  if (!b) return nullptr;
  if (b->locked) unlockBuffer(b);
  if (!b->dynamic) {
    b->locked = b->copy.data();
  } else {
    glBindBuffer(GL_COPY_WRITE_BUFFER, b->id);
    GLbitfield access = mode == LOCK_READ ? GL_MAP_READ_BIT : GL_MAP_READ_BIT | GL_MAP_WRITE_BIT;
    if (mode == LOCK_DISCARD) {
      // Invalidated: a driver whose draws still read the storage gives the map a fresh one, so
      // the lock does not wait; one that is done with it (GL's software renderer reads vertices
      // while the draw call runs) keeps it, without a reallocation each lock.
      access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
    }
    b->locked = static_cast<Byte *>(glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, b->bytes, access));
    b->mapped = b->locked != nullptr;
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    note();
  }
  b->lockMode = mode;
  return b->locked;
}

void GlDevice::unlockBuffer(Buffer *b) {
  if (!b || !b->locked) return;
  glBindBuffer(GL_COPY_WRITE_BUFFER, b->id);
  if (b->mapped)
    glUnmapBuffer(GL_COPY_WRITE_BUFFER);
  else if (b->lockMode != LOCK_READ)
    glBufferSubData(GL_COPY_WRITE_BUFFER, 0, b->bytes, b->copy.data());
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  b->locked = nullptr;
  b->mapped = false;
  note();
}

void GlDevice::releaseBuffer(Buffer *b) {
  if (!b) return;
  dropArrays(b->arrays);
  dropArrays(b->uses);
  for (Stream &s : streams)
    if (s.buffer == b) {
      s = {};
      attribsValid = arrayChosen = false;
    }
  if (indices == b) {
    indices = nullptr;
    arrayChosen = false;
  }
  if (boundIndices == b->id) boundIndices = 0; // deleting takes it off the vertex array
  if (boundArray == b->id) boundArray = 0;
  glDeleteBuffers(1, &b->id); // unmaps a mapped one
  delete b;
}

// --- drawing ---

void GlDevice::writeConstants(Bool pixel, Int start, const Flt *data, Int count) {
  Flt *to = pixel ? pc[start] : vc[start];
  const size_t bytes = size_t(count) * 16;
  if (std::memcmp(to, data, bytes) == 0) return; // a technique applied again sends its ranges again
  std::memcpy(to, data, bytes);
  constantsGeneration++;
  writes[constantsGeneration % WRITE_LOG] = {pixel, Short(start), Short(start + count)};
}

void GlDevice::uploadConstants() {
  Program &p = *program;
  if (p.constantsSeen == constantsGeneration) return;
  Int vlo = 0, vhi = p.vcCount, plo = 0, phi = p.pcCount;
  Bool clip = true;
  if (p.constantsSeen && p.consecutive && constantsGeneration - p.constantsSeen <= ULong(WRITE_LOG)) {
    vlo = plo = VERTEX_REGISTERS;
    vhi = phi = 0;
    for (ULong g = p.constantsSeen + 1; g <= constantsGeneration; g++) {
      const ConstantWrite &w = writes[g % WRITE_LOG];
      Int &lo = w.pixel ? plo : vlo, &hi = w.pixel ? phi : vhi;
      if (w.start < lo) lo = w.start;
      if (w.end > hi) hi = w.end;
    }
    clip = vhi == VERTEX_REGISTERS;
    if (vhi > p.vcCount) vhi = p.vcCount;
    if (phi > p.pcCount) phi = p.pcCount;
  }
  if (vlo < vhi) sendUniforms(p.vc + vlo, vhi - vlo, vc[vlo]);
  if (clip && p.clip >= 0) sendUniforms(p.clip, 1, vc[VERTEX_REGISTERS - 1]);
  if (plo < phi) sendUniforms(p.pc + plo, phi - plo, pc[plo]);
  p.constantsSeen = constantsGeneration;
}

Bool GlDevice::drawPrimitiveUP(Primitive type, Int count, CPtr vertices, Int stride) {
  GLenum mode;
  Int n;
  if (!program || !decl || !vertices || stride <= 0 || !GlPrimitive(type, count, mode, n)) return false;
  uploadConstants();
  flushSamplers();
  bindVao(vao);
  bindArray(streamBuffer);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(n) * stride, vertices, GL_STREAM_DRAW);
  UInt used = 0;
  for (const DeclAttrib &e : decl->attribs) {
    if (e.stream != 0) continue; // memory vertices are stream 0 only
    glVertexAttribPointer(e.loc, e.size, e.type, e.normalized, stride, reinterpret_cast<CPtr>(IntPtr(e.offset)));
    used |= 1u << e.loc;
  }
  enableAttribs(used);
  attribsValid = false; // the pointers now name the memory stream
  useTargets();
  glDrawArrays(mode, 0, n);
  draws++;
  return true;
}

VertexDecl *GlDevice::createVertexDecl(const VertexElement *elements, Int count) {
  VertexDecl *d = new VertexDecl;
  d->elements.assign(elements, elements + (count > 0 ? count : 0));
  for (const VertexElement &e : d->elements) {
    const Int loc = AttribLocation(e.usage, e.usageIndex);
    if (loc < 0) continue;
    if (e.stream < 0 || e.stream > 1) {
      d->badStream = true;
      continue;
    }
    const AttribForm a = GlAttrib(e.type);
    d->attribs.push_back({GLuint(loc), a.size, a.type, a.normalized, e.offset, AttribBytes(e.type), e.stream});
    d->streamsUsed |= 1u << e.stream;
  }
  return d;
}

// Whether the bound streams hold what the declaration reads: none missing, still locked, or
// shorter than vertexEnd vertices.
static Bool StreamsHold(const VertexDecl &d, const GlDevice::Stream *streams, Int vertexEnd) {
  if (d.badStream) return false;
  for (const DeclAttrib &e : d.attribs) {
    const GlDevice::Stream &s = streams[e.stream];
    if (!s.buffer || s.buffer->mapped || s.stride <= 0 || s.offset < 0) return false;
    Long end = s.offset + Long(vertexEnd - 1) * s.stride + e.offset + e.bytes;
    if (end > s.buffer->bytes) return false;
  }
  return true;
}

// Points the bound vertex array's attributes at the streams; the attributes' bits.
UInt GlDevice::pointAttribs(const Stream *from) {
  UInt used = 0;
  for (const DeclAttrib &e : decl->attribs) {
    const Stream &s = from[e.stream];
    bindArray(s.buffer->id);
    glVertexAttribPointer(e.loc, e.size, e.type, e.normalized, s.stride, reinterpret_cast<CPtr>(IntPtr(s.offset + e.offset)));
    used |= 1u << e.loc;
  }
  return used;
}

void GlDevice::dropArray(ULong handle) {
  CachedArray *a = liveArray(handle);
  if (!a) return;
  glDeleteVertexArrays(1, &a->id); // a bound one leaves no array bound
  if (boundVao == a->id) boundVao = 0;
  if (chosenVao == a->id) arrayChosen = false;
  a->live = false;
  a->gen++;
  freeArrays.push_back(UInt(a - arrays.data()));
}

// The cached array for the declaration, the streams it reads and (indexed draws) the indices,
// made on first use; 0 when the first stream's buffer has its share of arrays already.
GLuint GlDevice::findArray(Bool indexed) {
  if (decl->attribs.empty()) return 0;
  Stream key[2];
  for (Int i = 0; i < 2; i++)
    if ((decl->streamsUsed >> i) & 1) key[i] = streams[i];
  Buffer *owner = streams[decl->attribs[0].stream].buffer, *ind = indexed ? indices : nullptr;
  auto same = [](const Stream &a, const Stream &b) { return a.buffer == b.buffer && a.offset == b.offset && a.stride == b.stride; };
  for (ULong h : owner->arrays)
    if (CachedArray *a = liveArray(h))
      if (a->decl == decl && a->indices == ind && same(a->streams[0], key[0]) && same(a->streams[1], key[1])) return a->id;
  size_t live = 0;
  for (ULong h : owner->arrays)
    if (liveArray(h)) owner->arrays[live++] = h;
  owner->arrays.resize(live);
  if (live >= size_t(ARRAYS_PER_BUFFER)) return 0;
  UInt slot;
  if (!freeArrays.empty()) {
    slot = freeArrays.back();
    freeArrays.pop_back();
  } else {
    slot = UInt(arrays.size());
    arrays.emplace_back();
  }
  CachedArray &a = arrays[slot];
  a.decl = decl;
  a.streams[0] = key[0];
  a.streams[1] = key[1];
  a.indices = ind;
  a.live = true;
  glGenVertexArrays(1, &a.id);
  bindVao(a.id);
  for (UInt used = pointAttribs(key); used; used &= used - 1) glEnableVertexAttribArray(GLuint(__builtin_ctz(used)));
  if (ind) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ind->id);
  const ULong handle = (ULong(a.gen) << 32) | slot;
  owner->arrays.push_back(handle);
  for (Buffer *other : {key[0].buffer, key[1].buffer, ind})
    if (other && other != owner) addHandle(other->uses, handle);
  addHandle(decl->arrays, handle);
  return a.id;
}

// Binds the vertex array for the declaration, the streams and (indexed draws) the indices: a
// cached one, else the shared one pointed at them.
void GlDevice::useArray(Bool indexed) {
  if (!arrayChosen || chosenIndexed != indexed) {
    chosenVao = findArray(indexed);
    arrayChosen = true;
    chosenIndexed = indexed;
  }
  if (chosenVao) {
    bindVao(chosenVao);
    return;
  }
  bindVao(vao);
  if (!attribsValid) {
    enableAttribs(pointAttribs(streams));
    attribsValid = true;
  }
  if (indexed && boundIndices != indices->id) {
    boundIndices = indices->id;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->id);
  }
}

// The draws leave GL's error flag to the next call that reads it (takeError among them).
Bool GlDevice::drawPrimitive(Primitive type, Int startVertex, Int count) {
  GLenum mode;
  Int n;
  if (!program || !decl || startVertex < 0 || !GlPrimitive(type, count, mode, n)) return false;
  if (!StreamsHold(*decl, streams, startVertex + n)) return false;
  useArray(false);
  uploadConstants();
  flushSamplers();
  useTargets();
  glDrawArrays(mode, startVertex, n);
  draws++;
  return true;
}

Bool GlDevice::drawIndexedPrimitive(Primitive type, Int baseVertex, Int minIndex, Int vertexCount, Int startIndex, Int count) {
  GLenum mode;
  Int n;
  if (!program || !decl || !indices || indices->mapped || !GlPrimitive(type, count, mode, n)) return false;
  if (baseVertex < 0 || minIndex < 0 || vertexCount <= 0 || startIndex < 0) return false;
  Int size = indices->bit16 ? 2 : 4;
  if ((Long(startIndex) + n) * size > indices->bytes) return false;
  if (!StreamsHold(*decl, streams, baseVertex + minIndex + vertexCount)) return false;
  useArray(true);
  uploadConstants();
  flushSamplers();
  useTargets();
  glDrawElementsBaseVertex(mode, n, indices->bit16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                           reinterpret_cast<CPtr>(IntPtr(Long(startIndex) * size)), baseVertex);
  draws++;
  return true;
}

} // namespace

Device *CreateDevice(Ptr sdlWindow, std::string &error) {
  GlDevice *d = new GlDevice;
  if (!d->create(sdlWindow, error)) {
    d->destroy();
    delete d;
    return nullptr;
  }
  return d;
}

void DeleteDevice(Device *device) {
  if (GlDevice *d = dynamic_cast<GlDevice *>(device)) {
    d->destroy();
    delete d;
  } else {
    delete device;
  }
}

} // namespace GPU
} // namespace KV
