// The renderer's frame: 400 boxes on a plane at 640 × 360, drawn through Renderer::render on the
// deferred path with fog and on the simple path, against a raw-GL program that draws the same
// boxes with its own minimal GLSL and passes: deferred as a G-buffer pass and one combining pass
// (albedo × ambient, fog by linear depth), simple as one lit pass. Both wait for the GPU at the
// end of every frame (a one-pixel read; ours also finishes), and report the pixels their last
// picture covers (the same picture: bloom is off) and, ours, the device's counts of a frame
// (draws, fills, target switches, read-backs).
//
// The peer's scene: the same 400 boxes and plane as material meshes lit by one directional light
// (one box mesh and material, or a mesh and a material per box as the peer's nodes have), drawn
// through Renderer::render on the simple, forward and deferred paths in a real window at
// 640 × 360 and 1280 × 720, each frame presented and finished (glFinish), against a raw SDL and
// GL program at a peer engine's cost profile: light computed per vertex, one draw per box with
// its matrix, a plain clear, drawn straight into the window's framebuffer and one swap a frame;
// against the scene of a mesh and a material per box, each box from a vertex array and buffer of
// its own (the materials' values are the same, so the raw program sends them once). The same
// raw program runs at the renderer's cost profile as well (engine_steps), to price the
// renderer's own steps apart: the light per pixel, the frame in an image and depth texture of its
// own, the linear depth rebuilt from that depth, and that image copied into the window; and the
// simple path's raw reference likewise with the depth rebuild (BM_RawGlSimpleDepthRebuild).
// Windows larger than SDL's offscreen desktop need an X screen: under DISPLAY both sides use
// SDL's x11 driver (tools/bench.sh runs this benchmark under xvfb-run).
#include "BenchDisplay.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Light.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "graphics/View.h"
#include "mesh/MaterialTech.h"
#include "mesh/Mesh.h"
#include "misc/PakSet.h"
#include "tests/mesh/GroundQuad.h"

#include "RawGL.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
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
void EndPeerWindow();

struct Scene {
  Scene() {
    EndPeerWindow(); // one window at a time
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
  const FrameCounts counts;
  for (auto _ : state) {
    DisplayLockScope lock;
    Renderer.render(DrawBoxes);
    D3DDevice->readBackBuffer(0, 0, 1, 1, pixel);
    glFinish(); // the read waits for the back buffer alone, not for passes into other targets
  }
  benchmark::DoNotOptimize(pixel[0]);
  counts.report(state);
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

void Reference(benchmark::State &state, Bool deferred, Bool rebuildDepth = false) {
  Scene scene; // the context; everything below is plain GL
  DisplayLockScope lock;
  std::vector<Flt> v = SceneVertices();
  GLuint vao, vbo;
  RawGL::PositionNormalArray(v, &vao, &vbo);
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
  RawGL::DepthRebuild rebuild;
  if (rebuildDepth) rebuild.create(W, H, depthTex, proj[2], proj[6], true);
  if (rebuildDepth && !rebuild.complete) state.SkipWithError("the depth rebuild's targets are incomplete");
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
    if (rebuildDepth) {
      rebuild.draw();
      glBindFramebuffer(GL_FRAMEBUFFER, out);
    }
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    if (rebuildDepth) glFinish(); // the read waits for the colour target alone
  }
  benchmark::DoNotOptimize(pixel[0]);
  std::vector<Byte> picture(size_t(W) * H * 4);
  glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
  state.counters["covered"] = Dbl(CoveredPixels(picture));
  rebuild.destroy();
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
void BM_RawGlSimpleDepthRebuild(benchmark::State &state) { Reference(state, false, true); }

// --- the peer's scene ---

// The picture both sides draw: the box and plane colours, the ambient, and the directional light
// (travelling along -Toward) of this colour.
const Vec BoxAlbedo(0.7f, 0.6f, 0.5f), PlaneAlbedo(0.5f, 0.55f, 0.6f), Toward(0.3f, 0.8f, -0.5f);
constexpr Flt PeerAmbient = 0.4f, PeerLight = 0.6f;
constexpr Flt FovY = 1.2f, NearZ = 0.1f, FarZ = 100;

Vec BoxCentre(Int b) { return Vec(Flt(b % 20) - 9.5f, -1.5f, Flt(b / 20) * 1.5f + 4); }

// SDL's x11 driver under an X screen (windows of any size), else its offscreen one.
const char *PeerDriver() { return std::getenv("DISPLAY") ? "x11" : "offscreen"; }

std::string SizeMismatch(Int w, Int h, Int gotW, Int gotH) {
  return "a window of " + std::to_string(gotW) + " x " + std::to_string(gotH) + ", not " + std::to_string(w) + " x " +
         std::to_string(h) + ": run under xvfb-run -s \"-screen 0 1920x1080x24\"";
}

// One box mesh drawn 400 times; or, as the peer's scene nodes each have theirs, a mesh and a
// material (of the same values) per box.
struct PeerMeshes {
  Mesh box, plane;
  MaterialRef boxMaterial, planeMaterial;
  std::vector<std::unique_ptr<Mesh>> boxes;
  std::vector<MaterialRef> boxMaterials;
};
PeerMeshes *ThePeer = nullptr;

void SubmitPeer() {
  if (Renderer.drawPass != PASS_PREPARE) return;
  const Vec zero(0, 0, 0);
  for (Int b = 0; b < BOXES; b++) {
    const Mesh &box = ThePeer->boxes.empty() ? ThePeer->box : *ThePeer->boxes[size_t(b)];
    box.submit(Matrix(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), BoxCentre(b)), zero, zero, false);
  }
  ThePeer->plane.submit(Matrix(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), zero), zero, zero, false);
  // Once a frame: the forward path prepares again for each further light.
  if (!Renderer.extraLight) {
    LightDir sun;
    sun.dir = -Toward;
    sun.dir.normalize();
    sun.color = Vec(PeerLight, PeerLight, PeerLight);
    sun.submit(false, nullptr);
  }
}

MaterialRef ColourMaterial(const std::string &file, const Vec &albedo) {
  Material m;
  m.reset();
  m.color = Vec4(albedo.x, albedo.y, albedo.z, 1);
  m.save(Str(file.c_str()));
  MaterialRef r;
  r.load(Str(file.c_str()));
  return r;
}

void BoxMesh(Mesh &mesh, const MaterialRef &m) {
  MeshPart &b = mesh.createParts(1).parts[0];
  b.geometry.createBox(Box(Vec(-0.3f, -0.3f, -0.3f), Vec(0.3f, 0.3f, 0.3f)));
  b.geometry.computeNormals(true);
  b.buildRender(false);
  b.setMaterial(m, 0);
  mesh.computeBox();
}

// The window of the peer's scene a case drew in, kept for the case's further runs and
// repetitions: X servers refuse clients after some dozens of windows made and closed (SDL's x11
// driver with Mesa's GL, the engine's device and the raw program alike). Closed before any other
// window is made.
void (*ClosePeerWindow)() = nullptr;
void EndPeerWindow() {
  if (void (*close)() = ClosePeerWindow) {
    ClosePeerWindow = nullptr;
    close();
  }
}
// Registered once a window is open, in main: the last window goes before the engine's globals do.
void ClosePeerWindowAtExit() {
  static const Bool registered = std::atexit(EndPeerWindow) == 0;
  (void)registered;
}

// Ours: the display, its settings for the peer's picture and the meshes.
struct OursWindow {
  Int path, w, h;
  Bool perBox, ok = false;
  std::string dir;
  PeerMeshes scene;
  OursWindow(Int path, Int w, Int h, Bool perBox) : path(path), w(w), h(h), perBox(perBox) {
    InstallMaterialTechHooks(); // before the display makes the renderer
    Renderer.path = Renderer.pathSetting = path; // the parts pick their techniques for this path
    CreateBenchDisplay(w, h, PeerDriver());
    if (Display.width != w || Display.height != h) return;
    char folder[] = "/tmp/kv_renderer_bench_XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    dir = folder;
    DisplayLockScope lock;
    Display.view(RectangleI(0, 0, w, h), NearZ, FarZ, Vec2(0, FovY), 0);
    Display.bloomScale(0);           // the peer draws no bloom
    Display.settings.dither = false; // nor dithers its output
    Display.ambientColorVec(Vec(PeerAmbient, PeerAmbient, PeerAmbient));
    Renderer.clearColor = Color(0, 0, 0, 255);
    Camera c;
    c.matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
    c.makeActive();
    scene.boxMaterial = ColourMaterial(dir + "/box.mtrl", BoxAlbedo);
    scene.planeMaterial = ColourMaterial(dir + "/plane.mtrl", PlaneAlbedo);
    BoxMesh(scene.box, scene.boxMaterial);
    for (Int i = 0; perBox && i < BOXES; i++) {
      scene.boxMaterials.push_back(ColourMaterial(dir + "/box" + std::to_string(i) + ".mtrl", BoxAlbedo));
      scene.boxes.emplace_back(new Mesh);
      BoxMesh(*scene.boxes.back(), scene.boxMaterials.back());
    }
    Test::GroundQuad(scene.plane, -20, 0, 40, scene.planeMaterial, -1.8f);
    ok = true;
  }
  ~OursWindow() {
    {
      DisplayLockScope lock;
      scene.box.del();
      scene.plane.del();
      scene.boxes.clear();
      scene.boxMaterials.clear();
      scene.boxMaterial.release();
      scene.planeMaterial.release();
    }
    if (!dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
    Display.ambientColorVec(DisplaySettings().ambientColor);
    Display.settings.dither = DisplaySettings().dither;
    Display.del();
    Paks.del();
    Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
  }
};
OursWindow *LiveOurs = nullptr;

void PeerOurs(benchmark::State &state, Int path, Int w, Int h, Bool materialPerBox) {
  if (!LiveOurs || LiveOurs->path != path || LiveOurs->w != w || LiveOurs->h != h || LiveOurs->perBox != materialPerBox) {
    EndPeerWindow();
    ClosePeerWindowAtExit();
    LiveOurs = new OursWindow(path, w, h, materialPerBox);
    ClosePeerWindow = [] {
      delete LiveOurs;
      LiveOurs = nullptr;
    };
  }
  if (!LiveOurs->ok) {
    state.SkipWithError(SizeMismatch(w, h, Display.width, Display.height).c_str());
    return;
  }
  ThePeer = &LiveOurs->scene;
  const FrameCounts counts;
  for (auto _ : state) {
    DisplayLockScope lock;
    Renderer.render(SubmitPeer);
    Present();
    glFinish();
  }
  DisplayLockScope lock;
  counts.report(state, true);
  std::vector<Byte> picture(size_t(w) * h * 4);
  D3DDevice->readBackBuffer(0, 0, w, h, picture.data());
  state.counters["covered"] = Dbl(CoveredPixels(picture));
  state.counters["level"] = MeanLevel(picture);
  ThePeer = nullptr;
}

// The raw program: its own window and context, one vertex array of the box (36 vertexes) and
// the plane (perBox: a vertex array and buffer of each box's own besides), a column-major matrix
// per draw, the light per vertex.
const char *PeerVertex =
    "#version 330 core\nuniform mat4 viewProj;\nuniform mat4 world;\nuniform vec3 albedo;\nuniform vec3 toward;\n"
    "uniform vec2 light;\nin vec3 pos;\nin vec3 nrm;\nout vec3 colour;\n"
    "void main() { vec3 n = normalize(mat3(world) * nrm);\n"
    "  colour = albedo * (light.x + light.y * max(dot(n, toward), 0.0));\n"
    "  gl_Position = viewProj * (world * vec4(pos, 1.0)); }\n";
const char *PeerPixel = "#version 330 core\nin vec3 colour;\nout vec4 o;\nvoid main() { o = vec4(colour, 1.0); }\n";

// The same program at the renderer's cost profile, to price its own steps: the light per
// pixel, the frame drawn into a colour image and depth texture of its own, the linear depth
// rebuilt from that depth into a float image with a scratch image cleared beside it, and the
// colour image copied upside down into the window before the swap.
const char *StepsVertex =
    "#version 330 core\nuniform mat4 viewProj;\nuniform mat4 world;\nin vec3 pos;\nin vec3 nrm;\nout vec3 viewNrm;\n"
    "void main() { viewNrm = mat3(world) * nrm; gl_Position = viewProj * (world * vec4(pos, 1.0)); }\n";
const char *StepsPixel =
    "#version 330 core\nuniform vec3 albedo;\nuniform vec3 toward;\nuniform vec2 light;\nin vec3 viewNrm;\nout vec4 o;\n"
    "void main() { vec3 n = normalize(viewNrm);\n"
    "  o = vec4(albedo * (light.x + light.y * max(dot(n, toward), 0.0)), 1.0); }\n";

struct RawWindow {
  Int w, h;
  Bool perBox, steps;
  std::string error;
  GLuint colour = 0, depth = 0, mainFbo = 0;
  RawGL::DepthRebuild rebuild;
  SDL_Window *window = nullptr;
  SDL_GLContext context = nullptr;
  GLuint vao = 0, vbo = 0, program = 0;
  std::vector<GLuint> boxArrays, boxBuffers;
  GLint worldAt = -1, albedoAt = -1;
  std::vector<Flt> worlds;
  Bool video = false;
  RawWindow(Int w, Int h, Bool perBox, Bool steps) : w(w), h(h), perBox(perBox), steps(steps) {
    setenv("SDL_VIDEODRIVER", PeerDriver(), 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error = SDL_GetError();
      return;
    }
    video = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window = SDL_CreateWindow("raw", 0, 0, w, h, SDL_WINDOW_OPENGL);
    context = window ? SDL_GL_CreateContext(window) : nullptr;
    Int gotW = 0, gotH = 0;
    if (window) SDL_GL_GetDrawableSize(window, &gotW, &gotH);
    if (!context || gotW != w || gotH != h) {
      error = context ? SizeMismatch(w, h, gotW, gotH) : std::string(SDL_GetError());
      return;
    }
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_SetSwapInterval(0); // as the engine's device with sync off
    // The box about its centre (36 vertexes from the scene's first box), then the plane.
    std::vector<Flt> all = SceneVertices(), v;
    const Vec c0 = BoxCentre(0);
    for (Int i = 0; i < BOX_VERTICES; i++) {
      const Flt *q = &all[size_t(i) * 6];
      v.insert(v.end(), {q[0] - c0.x, q[1] - c0.y, q[2] - c0.z, q[3], q[4], q[5]});
    }
    const std::vector<Flt> box(v);
    v.insert(v.end(), all.end() - 36, all.end());
    RawGL::PositionNormalArray(v, &vao, &vbo);
    for (Int i = 0; perBox && i < BOXES; i++) {
      boxArrays.push_back(0);
      boxBuffers.push_back(0);
      RawGL::PositionNormalArray(box, &boxArrays.back(), &boxBuffers.back());
    }
    program = steps ? RawGL::Link(StepsVertex, StepsPixel, {"pos", "nrm"}) : RawGL::Link(PeerVertex, PeerPixel, {"pos", "nrm"});
    glUseProgram(program);
    // Left-handed view space (+z ahead) to GL's clip space.
    const Flt sy = 1 / std::tan(FovY / 2), sx = sy * Flt(h) / Flt(w);
    const Flt a = (FarZ + NearZ) / (FarZ - NearZ), b = -2 * FarZ * NearZ / (FarZ - NearZ);
    const Flt viewProj[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, a, 1, 0, 0, b, 0};
    glUniformMatrix4fv(glGetUniformLocation(program, "viewProj"), 1, GL_FALSE, viewProj);
    Vec toward = Toward;
    toward.normalize();
    glUniform3f(glGetUniformLocation(program, "toward"), toward.x, toward.y, toward.z);
    glUniform2f(glGetUniformLocation(program, "light"), PeerAmbient, PeerLight);
    if (steps) {
      colour = RawGL::Texture(w, h, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
      depth = RawGL::Texture(w, h, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
      glGenFramebuffers(1, &mainFbo);
      glBindFramebuffer(GL_FRAMEBUFFER, mainFbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
      const Bool drawable = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
      rebuild.create(w, h, depth, a, b, false);
      if (!drawable || !rebuild.complete) error = "the raw program's render targets are incomplete";
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glUseProgram(program);
    }
    worldAt = glGetUniformLocation(program, "world");
    albedoAt = glGetUniformLocation(program, "albedo");
    worlds.assign(size_t(BOXES + 1) * 16, 0.0f);
    for (Int i = 0; i <= BOXES; i++) {
      Flt *m = &worlds[size_t(i) * 16];
      m[0] = m[5] = m[10] = m[15] = 1;
      if (i < BOXES) {
        const Vec c = BoxCentre(i);
        m[12] = c.x;
        m[13] = c.y;
        m[14] = c.z;
      }
    }
    glViewport(0, 0, w, h);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE); // back faces, as the peer culls them: the boxes and plane wind CCW outward
    glClearColor(0, 0, 0, 1);
    glClearDepth(1);
  }
  ~RawWindow() {
    if (program) {
      glDeleteProgram(program);
      glDeleteBuffers(1, &vbo);
      glDeleteVertexArrays(1, &vao);
      glDeleteBuffers(GLsizei(boxBuffers.size()), boxBuffers.data());
      glDeleteVertexArrays(GLsizei(boxArrays.size()), boxArrays.data());
    }
    if (mainFbo) {
      rebuild.destroy();
      glDeleteFramebuffers(1, &mainFbo);
      const GLuint images[2] = {colour, depth};
      glDeleteTextures(2, images);
    }
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  void frame() const {
    if (steps) glBindFramebuffer(GL_FRAMEBUFFER, mainFbo);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUniform3f(albedoAt, BoxAlbedo.x, BoxAlbedo.y, BoxAlbedo.z);
    for (Int i = 0; i < BOXES; i++) {
      if (perBox) glBindVertexArray(boxArrays[size_t(i)]);
      glUniformMatrix4fv(worldAt, 1, GL_FALSE, &worlds[size_t(i) * 16]);
      glDrawArrays(GL_TRIANGLES, 0, BOX_VERTICES);
    }
    if (perBox) glBindVertexArray(vao);
    glUniform3f(albedoAt, PlaneAlbedo.x, PlaneAlbedo.y, PlaneAlbedo.z);
    glUniformMatrix4fv(worldAt, 1, GL_FALSE, &worlds[size_t(BOXES) * 16]);
    glDrawArrays(GL_TRIANGLES, BOX_VERTICES, 6);
    if (!steps) return;
    rebuild.draw();
    glUseProgram(program);
    glBindVertexArray(vao);
    glEnable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mainFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
};
RawWindow *LiveRaw = nullptr;

void PeerRaw(benchmark::State &state, Int w, Int h, Bool perBox, Bool steps) {
  if (!LiveRaw || LiveRaw->w != w || LiveRaw->h != h || LiveRaw->perBox != perBox || LiveRaw->steps != steps) {
    EndPeerWindow();
    ClosePeerWindowAtExit();
    LiveRaw = new RawWindow(w, h, perBox, steps);
    ClosePeerWindow = [] {
      delete LiveRaw;
      LiveRaw = nullptr;
    };
  }
  const RawWindow &r = *LiveRaw;
  if (!r.error.empty()) {
    state.SkipWithError(r.error.c_str());
    return;
  }
  for (auto _ : state) {
    r.frame();
    SDL_GL_SwapWindow(r.window);
    glFinish();
  }
  // One more frame, read before a swap leaves the back buffer undefined.
  r.frame();
  std::vector<Byte> picture(size_t(w) * h * 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
  state.counters["covered"] = Dbl(CoveredPixels(picture));
  state.counters["level"] = MeanLevel(picture);
}

} // namespace

BENCHMARK(BM_RendererDeferredFog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGlDeferredFog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RendererSimple)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGlSimple)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGlSimpleDepthRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerOurs, simple_640x360, RENDER_SIMPLE, 640, 360, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerOurs, forward_640x360, RENDER_FORWARD, 640, 360, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerOurs, deferred_640x360, RENDER_DEFERRED, 640, 360, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerOurs, simple_640x360_material_per_box, RENDER_SIMPLE, 640, 360, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerOurs, forward_640x360_material_per_box, RENDER_FORWARD, 640, 360, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerOurs, deferred_640x360_material_per_box, RENDER_DEFERRED, 640, 360, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerRaw, 640x360, 640, 360, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerRaw, 640x360_mesh_per_box, 640, 360, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerRaw, 640x360_engine_steps, 640, 360, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerRaw, 640x360_mesh_per_box_engine_steps, 640, 360, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerOurs, simple_1280x720, RENDER_SIMPLE, 1280, 720, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerOurs, forward_1280x720, RENDER_FORWARD, 1280, 720, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerOurs, deferred_1280x720, RENDER_DEFERRED, 1280, 720, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerOurs, simple_1280x720_material_per_box, RENDER_SIMPLE, 1280, 720, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerOurs, forward_1280x720_material_per_box, RENDER_FORWARD, 1280, 720, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerOurs, deferred_1280x720_material_per_box, RENDER_DEFERRED, 1280, 720, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerRaw, 1280x720, 1280, 720, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerRaw, 1280x720_mesh_per_box, 1280, 720, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerRaw, 1280x720_engine_steps, 1280, 720, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerRaw, 1280x720_mesh_per_box_engine_steps, 1280, 720, true, true)->Unit(benchmark::kMillisecond);
