// The renderer's frame: 400 boxes on a plane at 640 × 360, drawn through Renderer::render on the
// deferred path with fog and on the simple path, against a raw-GL program that draws the same
// boxes with its own minimal GLSL and passes: deferred as a G-buffer pass and one combining pass
// (albedo × ambient, fog by linear depth), simple as one lit pass. Both wait for the GPU at the
// end of every frame (a one-pixel read), and report the pixels their last picture covers (the same
// picture: bloom is off) and, ours, the draw calls of a frame.
#include "BenchDisplay.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "graphics/View.h"
#include "misc/PakSet.h"


#include "RawGL.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace KV;

namespace {

constexpr Int W = 640, H = 360, BOXES = 400, BOX_VERTICES = 36;

// Position and normal of every box (a 20 × 20 grid in front of the camera), then the plane.
std::vector<Flt> SceneVertices() {
  std::vector<Flt> v;
  auto add = [&](const Vec &p, const Vec &n) { v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z}); };
  static const Int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  static const Vec normals[6] = {Vec(-1, 0, 0), Vec(1, 0, 0), Vec(0, -1, 0), Vec(0, 1, 0), Vec(0, 0, -1), Vec(0, 0, 1)};
  for (Int b = 0; b < BOXES; b++) {
    Vec c(Flt(b % 20) - 9.5f, -1.5f, Flt(b / 20) * 1.5f + 4);
    for (Int f = 0; f < 6; f++) {
      Vec q[4];
      for (Int k = 0; k < 4; k++) {
        Int i = faces[f][k];
        q[k] = c + Vec(i & 1 ? 0.3f : -0.3f, i & 2 ? 0.3f : -0.3f, i & 4 ? 0.3f : -0.3f);
      }
      for (Int k : {0, 1, 2, 0, 2, 3}) add(q[k], normals[f]);
    }
  }
  for (const Vec &p : {Vec(-20, -1.8f, 0), Vec(20, -1.8f, 0), Vec(20, -1.8f, 40), Vec(-20, -1.8f, 0), Vec(20, -1.8f, 40),
                       Vec(-20, -1.8f, 40)})
    add(p, Vec(0, 1, 0));
  return v;
}

// The display for one benchmark: its GL context, the renderer's targets and the main shader.
struct Scene {
  Scene() {
    CreateBenchDisplay(W, H);
    DisplayLockScope lock;
    Display.view(RectangleI(0, 0, W, H), 0.1f, 100, Vec2(0, 1.2f), 0);
    Display.bloomScale(0); // the reference draws no bloom: the same picture on both sides
    Camera c;
    c.matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
    c.makeActive();
  }
  ~Scene() {
    Display.del();
    Paks.del();
  }
};

// --- ours ---

GPU::Program *GBuffer = nullptr, *Lit = nullptr;
GPU::VertexDecl *Decl = nullptr;
GPU::Buffer *Vertices = nullptr;
Int VertexCount = 0;
GPU::Program *Current = nullptr;

// The boxes in the solid pass, one draw and one constant per box as meshes draw them.
void DrawBoxes() {
  if (Renderer.drawPass != PASS_SOLID) return;
  SetDepthTest(true);
  SetDepthWrite(true);
  D3DDevice->setProgram(Current);
  D3DDevice->setVertexConstants(0, reinterpret_cast<const Flt *>(MainShader.params.param(SLOT_MATRIX_PROJ)->data), 2);
  SetVertexDecl(Decl);
  D3DDevice->setStreamSource(0, Vertices, 0, 24);
  const Vec4 albedo(0.7f, 0.6f, 0.5f, 0);
  D3DDevice->setPixelConstants(0, &albedo.x, 1);
  for (Int b = 0; b <= BOXES; b++) {
    const Vec4 tint(1, 1 - 0.001f * b, 1, 0);
    D3DDevice->setVertexConstants(2, &tint.x, 1);
    D3DDevice->drawPrimitive(GPU::PRIM_TRIANGLELIST, b * BOX_VERTICES, b < BOXES ? 12 : 2);
  }
  SetVertexDecl(nullptr);
  D3DDevice->setProgram(nullptr);
}

const char *OurVertex =
    "#version 330 core\nuniform vec4 VC[256];\nin vec3 vPos;\nin vec3 vNrm;\nout vec3 nrm;\nout float tint;\n"
    "void main() { nrm = vNrm; tint = VC[2].y; vec4 a = VC[0], b = VC[1];\n"
    "  gl_Position = vec4(vPos.xy * a.xy + b.xy, vPos.z * a.z + b.z, vPos.z * a.w + b.w); }\n";

void Ours(benchmark::State &state, Int path) {
  Scene scene;
  {
    DisplayLockScope lock;
    std::string log;
    GBuffer = D3DDevice->createProgram(OurVertex,
                                       "#version 330 core\nuniform vec4 PC[224];\nin vec3 nrm;\nin float tint;\n"
                                       "layout(location = 0) out vec4 albedo;\nlayout(location = 1) out vec4 normal;\n"
                                       "void main() { albedo = PC[0] * tint; normal = vec4(nrm * 0.5 + 0.5, 0.0); }\n",
                                       log);
    Lit = D3DDevice->createProgram(OurVertex,
                                   "#version 330 core\nuniform vec4 PC[224];\nin vec3 nrm;\nin float tint;\nout vec4 o;\n"
                                   "void main() { o = PC[0] * tint * (0.4 + 0.6 * max(dot(normalize(nrm), vec3(0.3, 0.8, -0.5)), 0.0)); }\n",
                                   log);
    const GPU::VertexElement e[] = {{0, GPU::DECL_FLOAT3, GPU::USAGE_POSITION, 0}, {12, GPU::DECL_FLOAT3, GPU::USAGE_NORMAL, 0}};
    Decl = D3DDevice->createVertexDecl(e, 2);
    std::vector<Flt> v = SceneVertices();
    VertexCount = Int(v.size() / 6);
    Vertices = D3DDevice->createVertexBuffer(Int(v.size() * 4), false);
    Byte *p = D3DDevice->lockBuffer(Vertices, GPU::LOCK_READWRITE);
    std::memcpy(p, v.data(), v.size() * 4);
    D3DDevice->unlockBuffer(Vertices);
  }
  Current = path == RENDER_DEFERRED ? GBuffer : Lit;
  Renderer.path = Renderer.pathSetting = path;
  Fog.on = path == RENDER_DEFERRED;
  Fog.density = 0.05f;
  Fog.color = Vec(0.6f, 0.7f, 0.8f);
  Byte pixel[4];
  const ULong drawsBefore = D3DDevice->draws;
  for (auto _ : state) {
    DisplayLockScope lock;
    Renderer.render(DrawBoxes);
    D3DDevice->readBackBuffer(0, 0, 1, 1, pixel);
  }
  benchmark::DoNotOptimize(pixel[0]);
  state.counters["draws"] = Dbl(D3DDevice->draws - drawsBefore) / Dbl(state.iterations());
  DisplayLockScope lock;
  std::vector<Byte> picture(size_t(W) * H * 4);
  D3DDevice->readBackBuffer(0, 0, W, H, picture.data());
  state.counters["covered"] = Dbl(CoveredPixels(picture));
  Fog = FogClass();
  D3DDevice->releaseBuffer(Vertices);
  D3DDevice->releaseVertexDecl(Decl);
  D3DDevice->releaseProgram(GBuffer);
  D3DDevice->releaseProgram(Lit);
}

// --- the raw-GL reference ---


const char *RefVertex =
    "#version 330 core\nuniform vec4 proj[2];\nuniform float tintIn;\nin vec3 pos;\nin vec3 nrm;\nout vec3 n;\nout float tint;\nout float viewZ;\n"
    "void main() { n = nrm; tint = tintIn; viewZ = pos.z; gl_Position = vec4(pos.xy * proj[0].xy + proj[1].xy, pos.z * proj[0].z + proj[1].z, pos.z); }\n";

void Reference(benchmark::State &state, Bool deferred) {
  Scene scene; // the context; everything below is plain GL
  DisplayLockScope lock;
  std::vector<Flt> v = SceneVertices();
  GLuint vao, vbo;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * 4), v.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void *>(12));
  GLuint geometry = RawGL::Link(RefVertex, deferred
                                               ? "#version 330 core\nuniform vec4 albedoIn;\nin vec3 n;\nin float tint;\nin float viewZ;\n"
                                                 "layout(location = 0) out vec4 albedo;\nlayout(location = 1) out vec4 normal;\n"
                                                 "layout(location = 2) out float z;\n"
                                                 "void main() { albedo = albedoIn * tint; normal = vec4(n * 0.5 + 0.5, 0.0); z = viewZ; }\n"
                                               : "#version 330 core\nuniform vec4 albedoIn;\nin vec3 n;\nin float tint;\nout vec4 o;\n"
                                                 "void main() { o = albedoIn * tint * (0.4 + 0.6 * max(dot(normalize(n), vec3(0.3, 0.8, -0.5)), 0.0)); }\n", {"pos", "nrm"});
  // The combining pass, texel for texel: albedo × ambient, then fog by the view z the geometry
  // pass wrote (as the renderer keeps it: a float target beside the depth).
  GLuint combine = RawGL::Link("#version 330 core\nvoid main() { vec2 p = vec2(gl_VertexID & 1, gl_VertexID >> 1) * 2.0 - 1.0;\n"
                               "  gl_Position = vec4(p, 1.0, 1.0); }\n",
                               "#version 330 core\nuniform sampler2D albedo;\nuniform sampler2D depth;\nuniform vec4 fog;\n"
                               "out vec4 o;\nvoid main() { ivec2 at = ivec2(gl_FragCoord.xy); float z = texelFetch(depth, at, 0).r;\n"
                               "  vec3 c = texelFetch(albedo, at, 0).rgb * 0.4; float a = 1.0 - pow(1.0 - fog.a, z);\n"
                               "  o = vec4(mix(c, fog.rgb, a), 1.0); }\n", {"pos", "nrm"});
  GLuint albedoTex = RawGL::Texture(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE), normalTex = RawGL::Texture(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE),
         depthTex = RawGL::Texture(W, H, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT), colorTex = RawGL::Texture(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE),
         zTex = RawGL::Texture(W, H, GL_R32F, GL_RED, GL_FLOAT);
  GLuint gbuffer, out;
  glGenFramebuffers(1, &gbuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, gbuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, albedoTex, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, normalTex, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_TEXTURE_2D, zTex, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTex, 0);
  const GLenum three[3] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2};
  glDrawBuffers(3, three);
  glGenFramebuffers(1, &out);
  glBindFramebuffer(GL_FRAMEBUFFER, out);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTex, 0);
  // Deferred: the depth stays attached, read-only, so that the combine skips the empty pixels.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTex, 0);
  const Flt *proj = reinterpret_cast<const Flt *>(MainShader.params.param(SLOT_MATRIX_PROJ)->data);
  GLint tintAt = glGetUniformLocation(geometry, "tintIn");
  glUseProgram(geometry);
  glUniform4fv(glGetUniformLocation(geometry, "proj"), 2, proj);
  glUniform4f(glGetUniformLocation(geometry, "albedoIn"), 0.7f, 0.6f, 0.5f, 0);
  glUseProgram(combine);
  glUniform4f(glGetUniformLocation(combine, "fog"), 0.6f, 0.7f, 0.8f, 0.05f);
  glUniform1i(glGetUniformLocation(combine, "albedo"), 0);
  glUniform1i(glGetUniformLocation(combine, "depth"), 1);
  // The engine's device leaves its sampler objects on the units: the reference reads with its
  // textures' own state.
  glBindSampler(0, 0);
  glBindSampler(1, 0);
  glViewport(0, 0, W, H);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glColorMask(1, 1, 1, 1);
  glDepthMask(GL_TRUE);
  Byte pixel[4];
  for (auto _ : state) {
    glBindFramebuffer(GL_FRAMEBUFFER, deferred ? gbuffer : out);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glUseProgram(geometry);
    glBindVertexArray(vao);
    for (Int b = 0; b <= BOXES; b++) {
      glUniform1f(tintAt, 1 - 0.001f * b);
      glDrawArrays(GL_TRIANGLES, b * BOX_VERTICES, b < BOXES ? 36 : 6);
    }
    if (deferred) {
      // The quad lies at the far plane: only pixels that geometry covered pass the depth test.
      glDepthFunc(GL_GREATER);
      glDepthMask(GL_FALSE);
      glBindFramebuffer(GL_FRAMEBUFFER, out);
      glClear(GL_COLOR_BUFFER_BIT);
      glUseProgram(combine);
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, albedoTex);
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, zTex);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      // The G-buffer's textures stay bound for sampling no longer than the combine: the next
      // frame renders into them.
      glBindTexture(GL_TEXTURE_2D, 0);
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  }
  benchmark::DoNotOptimize(pixel[0]);
  std::vector<Byte> picture(size_t(W) * H * 4);
  glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
  state.counters["covered"] = Dbl(CoveredPixels(picture));
  glDeleteFramebuffers(1, &gbuffer);
  glDeleteFramebuffers(1, &out);
  GLuint textures[5] = {albedoTex, normalTex, depthTex, colorTex, zTex};
  glDeleteTextures(5, textures);
  glDeleteProgram(geometry);
  glDeleteProgram(combine);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glActiveTexture(GL_TEXTURE0);
}

void BM_RendererDeferredFog(benchmark::State &state) { Ours(state, RENDER_DEFERRED); }
void BM_RawGlDeferredFog(benchmark::State &state) { Reference(state, true); }
void BM_RendererSimple(benchmark::State &state) { Ours(state, RENDER_SIMPLE); }
void BM_RawGlSimple(benchmark::State &state) { Reference(state, false); }

} // namespace

BENCHMARK(BM_RendererDeferredFog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGlDeferredFog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RendererSimple)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGlSimple)->Unit(benchmark::kMillisecond);
