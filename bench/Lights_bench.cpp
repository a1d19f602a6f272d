// The lights of a deferred frame: 400 boxes on a plane at 640 × 360 with a shadowed directional
// light (4 splits) and 16 point lights, 2 of them shadowed (6 faces each), through
// Renderer::render, against a raw-GL program that draws the same G-buffer, the same shadow views
// into a depth atlas of the same size and the same light quads (scissored to each point light's
// rectangle) with its own GLSL: shadows compared by a hardware comparison sampler inside the light
// quads, then albedo × light. Both wait for the GPU at the end of every frame (a one-pixel read).
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Light.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "graphics/View.h"
#include "math/Ball.h"
#include "misc/PakSet.h"


#include "BenchDisplay.h"
#include "RawGL.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace KV;

namespace {

// MAP is the side of one shadow cell. The atlas has 2 x 3 cells, so 2048 x 3072 texels: four cells
// serve the splits, all six serve a point light.
constexpr Int W = 640, H = 360, BOXES = 400, BOX_VERTICES = 36, POINTS = 16, MAP = 1024, SPLITS = 4;
// Not of unit length; both programs normalise their copy before using it.
const Vec LIGHT_DIR(0.3f, -1.0f, 0.5f);

// Builds the scene both programs draw, as one array of position and normal, 24 bytes a vertex.
// Boxes come first, 36 vertices each, then the ground's 6, so the ground starts at vertex 400 * 36
// = 14400; the draw loops depend on this order.
std::vector<Flt> SceneVertices() {
  std::vector<Flt> v;
  auto add = [&](const Vec &p, const Vec &n) { v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z}); };
  static const Int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  static const Vec normals[6] = {Vec(-1, 0, 0), Vec(1, 0, 0), Vec(0, -1, 0), Vec(0, 1, 0), Vec(0, 0, -1), Vec(0, 0, 1)};
  for (Int b = 0; b < BOXES; b++) {
    // Twenty boxes a row: box 45 is column 5 of row 2, centred at x = -4.5, z = 7. Half a side is
    // 0.3, so the boxes stand on the ground at y = -1.8.
    Vec c(Flt(b % 20) - 9.5f, -1.5f, Flt(b / 20) * 1.5f + 4);
    for (Int f = 0; f < 6; f++) {
      Vec q[4];
      for (Int k = 0; k < 4; k++) {
        // The bits of a corner number choose the sides: bit 0 for x, bit 1 for y, bit 2 for z.
        // Corner 6 is left, top, far.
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

// A grid of 4 by 4 lights above the box tops: light 5 is at x = -2.5, z = 12.
Vec PointPos(Int i) { return Vec(-7.5f + (i % 4) * 5, -0.6f, 6 + (i / 4) * 6); }
Bool PointShadowed(Int i) { return i == 5 || i == 10; }
Vec PointColour(Int i) { return Vec(0.5f + 0.1f * (i % 3), 0.6f, 0.9f - 0.1f * (i % 4)); }
constexpr Flt POINT_POWER = 1; // reaches 5.65

// Sets up the display and the view that both benchmarks use, and takes them down again. Declared
// first in each benchmark, it is destroyed last, after the GPU objects are released and the local
// lock is gone.
struct Scene {
  Scene() {
    CreateBenchDisplay(W, H);
    DisplayLockScope lock;
    Display.view(RectangleI(0, 0, W, H), 0.1f, 100, Vec2(0, 1.2f), 0);
    Display.settings.shadowMapNum = SPLITS;
    Camera c;
    // The camera sits at the origin with unit axes, so world space equals view space. The raw-GL
    // program relies on it: it projects world positions directly and uses light positions as view
    // positions. Moving the camera would need a view matrix there.
    c.matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
    c.makeActive();
  }
  ~Scene() {
    Display.del();
    Paks.del();
  }
};

// --- ours ---

GPU::Program *GBuffer = nullptr, *Depth = nullptr;
// Kept at namespace scope because DrawFrame is called back without arguments. BM_LightsDeferred
// fills them before the first frame and releases them after the last.
GPU::VertexDecl *Decl = nullptr;
GPU::Buffer *Vertices = nullptr;

// Draws the whole scene with the given program, for the G-buffer as well as for each shadow view.
// The constants are read anew on every call, since the view in effect changes between calls.
void DrawBoxes(GPU::Program *program) {
  D3DDevice->setProgram(program);
  // World to view and the projection of the view in effect (the camera's or a shadow view's).
  D3DDevice->setVertexConstants(0, reinterpret_cast<const Flt *>(MainShader.params.param(SLOT_MATRIX_CAM)->data), 3);
  // Registers 3 and 4 hold the projection's scales and offsets, in the layout that OurVertex
  // unpacks.
  D3DDevice->setVertexConstants(3, reinterpret_cast<const Flt *>(MainShader.params.param(SLOT_MATRIX_PROJ)->data), 2);
  SetVertexDecl(Decl);
  D3DDevice->setStreamSource(0, Vertices, 0, 24);
  const Vec4 albedo(0.7f, 0.6f, 0.5f, 0);
  D3DDevice->setPixelConstants(0, &albedo.x, 1);
  // One draw per box and a last one, b == BOXES, for the two ground triangles: 401 calls, as many
  // as in the raw-GL loop.
  for (Int b = 0; b <= BOXES; b++) D3DDevice->drawPrimitive(GPU::PRIM_TRIANGLELIST, b * BOX_VERTICES, b < BOXES ? 12 : 2);
  SetVertexDecl(nullptr);
  D3DDevice->setProgram(nullptr);
}

// The renderer calls this several times a frame, with drawPass telling what it wants: lights to
// submit, the visible geometry or shadow casters. In other passes nothing is drawn.
void DrawFrame() {
  switch (Renderer.drawPass) {
    case PASS_PREPARE: {
      LightDir d;
      d.dir = LIGHT_DIR;
      d.dir.normalize();
      d.color = Vec(0.8f, 0.8f, 0.7f);
      d.submit(true, nullptr);
      for (Int i = 0; i < POINTS; i++) {
        LightPoint p;
        p.pos = PointPos(i);
        p.power = POINT_POWER;
        p.color = PointColour(i);
        // Lights 5 and 10 pass 1 and cast shadows, the others pass 0.
        p.submit(PointShadowed(i) ? 1.0f : 0.0f, nullptr);
      }
      break;
    }
    case PASS_SOLID:
      SetDepthTest(true);
      SetDepthWrite(true);
      DrawBoxes(GBuffer);
      break;
    case PASS_SHADOW_MAP: DrawBoxes(Depth); break;
  }
}

// The first three constants take a point to view space by dot products. The next two scale and
// offset it, with w built from z by a factor and an offset, so the same program serves perspective
// views (w = z) and parallel ones (w = 1).
const char *OurVertex =
    "#version 330 core\nuniform vec4 VC[256];\nin vec3 vPos;\nin vec3 vNrm;\nout vec3 nrm;\n"
    "void main() { vec4 h = vec4(vPos, 1.0); vec3 v = vec3(dot(h, VC[0]), dot(h, VC[1]), dot(h, VC[2]));\n"
    "  nrm = vec3(dot(vNrm, VC[0].xyz), dot(vNrm, VC[1].xyz), dot(vNrm, VC[2].xyz)); vec4 a = VC[3], b = VC[4];\n"
    "  gl_Position = vec4(v.xy * a.xy + b.xy, v.z * a.z + b.z, v.z * a.w + b.w); }\n";

void BM_LightsDeferred(benchmark::State &state) {
  Scene scene;
  {
    DisplayLockScope lock;
    std::string log;
    GBuffer = D3DDevice->createProgram(OurVertex,
                                       "#version 330 core\nuniform vec4 PC[224];\nin vec3 nrm;\n"
                                       "layout(location = 0) out vec4 albedo;\nlayout(location = 1) out vec4 normal;\n"
                                       "void main() { albedo = PC[0]; normal = vec4(normalize(nrm) * 0.5 + 0.5, 0.0); }\n",
                                       log);
    Depth = D3DDevice->createProgram(OurVertex, "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(0.0); }\n", log);
    // Byte offsets within the 24-byte vertex: position at 0, normal at 12.
    const GPU::VertexElement e[] = {{0, GPU::DECL_FLOAT3, GPU::USAGE_POSITION, 0}, {12, GPU::DECL_FLOAT3, GPU::USAGE_NORMAL, 0}};
    Decl = D3DDevice->createVertexDecl(e, 2);
    std::vector<Flt> v = SceneVertices();
    Vertices = D3DDevice->createVertexBuffer(Int(v.size() * 4), false);
    Byte *p = D3DDevice->lockBuffer(Vertices, GPU::LOCK_READWRITE);
    std::memcpy(p, v.data(), v.size() * 4);
    D3DDevice->unlockBuffer(Vertices);
  }
  Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
  Byte pixel[4];
  Int lights = 0;
  for (auto _ : state) {
    DisplayLockScope lock;
    Renderer.render(DrawFrame);
    // Reading a pixel makes the CPU wait for the finished frame; without it the loop could time
    // little more than the issuing of commands.
    D3DDevice->readBackBuffer(0, 0, 1, 1, pixel);
  }
  benchmark::DoNotOptimize(pixel[0]);
  {
    // How many lights the frame kept (all 17 are in view).
    DisplayLockScope lock;
    // Runs the light submission once by hand, outside the timing, and reads the length of the
    // list. The list is cleared and the pass reset afterwards, so nothing of this extra round
    // remains in the renderer.
    Renderer.drawCallback = DrawFrame;
    Renderer.drawPass = PASS_PREPARE;
    DrawFrame();
    lights = Lights.count;
    Lights.clear();
    Renderer.drawPass = 0;
  }
  state.counters["lights"] = lights;
  // The objects must go while the device still exists, before scene's destructor deletes the
  // display. This lock is declared later than scene and so is released earlier.
  DisplayLockScope lock;
  D3DDevice->releaseBuffer(Vertices);
  D3DDevice->releaseVertexDecl(Decl);
  D3DDevice->releaseProgram(GBuffer);
  D3DDevice->releaseProgram(Depth);
}

// --- the raw-GL reference ---


// Row-vector matrices (v·M) go to GL as they are: its column-major read is their transpose.
Matrix4x4 Mul(const Matrix4x4 &a, const Matrix4x4 &b) {
  // With row vectors the left factor acts first: Mul(view, projection) applies the view, then the
  // projection.
  Matrix4x4 r;
  a.mul(b, r);
  return r;
}
// view is a pose, with axes and position in the world; its inverse takes world points into that
// view's space.
Matrix4x4 WorldToView(const Matrix &view) {
  Matrix inv;
  view.inverse(inv, true);
  return Matrix4x4::fromMatrix(inv);
}
// Parallel projection: hx and hy are half extents that map to ±1, and z from 0 to range maps to
// 0..1 with w staying 1.
Matrix4x4 Ortho(Flt hx, Flt hy, Flt range) {
  return Matrix4x4(Vec4(1 / hx, 0, 0, 0), Vec4(0, 1 / hy, 0, 0), Vec4(0, 0, 1 / range, 0), Vec4(0, 0, 0, 1));
}
// Perspective with w = z. After the division z = n gives 0 and z = f gives 1; a point at x = z *
// tanHalf lands on the edge at 1.
Matrix4x4 Perspective(Flt tanHalf, Flt n, Flt f) {
  return Matrix4x4(Vec4(1 / tanHalf, 0, 0, 0), Vec4(0, 1 / tanHalf, 0, 0), Vec4(0, 0, f / (f - n), 1), Vec4(0, 0, -n * f / (f - n), 0));
}
// A cell's clip space into the atlas's texture space (row 0 at clip y = +1, depth kept).
Matrix4x4 Cell(Int cell) {
  // Cells count two to a row from the top. Cell 3 has its centre at (0.75, 0.5): clip x from -1 to
  // 1 becomes 0.5 to 1, and clip y from 1 to -1 becomes 1/3 to 2/3. The offsets are multiplied by
  // w, so the matrix works before the perspective division.
  Flt ox = cell % 2 ? 0.75f : 0.25f, oy = Flt(cell / 2) / 3 + 1.0f / 6;
  return Matrix4x4(Vec4(0.25f, 0, 0, 0), Vec4(0, -1.0f / 6, 0, 0), Vec4(0, 0, 1, 0), Vec4(ox, oy, 0, 1));
}

const char *RefGeometryVertex =
    "#version 330 core\nuniform mat4 viewProj;\nin vec3 pos;\nin vec3 nrm;\nout vec3 n;\n"
    "void main() { n = nrm; gl_Position = viewProj * vec4(pos, 1.0); }\n";
// Makes the four corners from the vertex number, without reading a vertex buffer. Vertex 2 is the
// corner (-1, 1) with uv (0, 0), the top left of the picture.
const char *RefQuadVertex =
    "#version 330 core\nout vec2 uv;\nvoid main() { vec2 p = vec2(gl_VertexID & 1, gl_VertexID >> 1) * 2.0 - 1.0;\n"
    "  uv = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5); gl_Position = vec4(p, 0.0, 1.0); }\n";
// Shared by the light quads: the view position from the depth and the normal from the G-buffer.
const char *RefLightCommon =
    "#version 330 core\nuniform sampler2D depth;\nuniform sampler2D normals;\nuniform sampler2DShadow atlas;\n"
    "uniform vec4 proj;\nuniform vec2 tanHalf;\nuniform vec3 colour;\nin vec2 uv;\nout vec4 o;\n"
    "vec3 viewPos(out bool sky) { float d = texture(depth, uv).r; sky = d >= 1.0; float z = proj.w / (d - proj.z);\n"
    "  return vec3(vec2(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0) * tanHalf * z, z); }\n"
    "vec3 viewNormal() { return normalize(texture(normals, uv).xyz * 2.0 - 1.0); }\n";
// Takes the first split whose far distance reaches the pixel; the search stops at index 3, so the
// last split also takes whatever lies beyond. The split projections are parallel, so c needs no
// division by w.
std::string RefDirLight() {
  return std::string(RefLightCommon) +
         "uniform mat4 split[4];\nuniform float splitFar[4];\nuniform vec3 toLight;\n"
         "void main() { bool sky; vec3 p = viewPos(sky); if (sky) discard; int i = 0; for (; i < 3; i++) if (p.z <= splitFar[i]) break;\n"
         "  vec4 c = split[i] * vec4(p, 1.0); float s = texture(atlas, c.xyz);\n"
         "  o = vec4(colour * max(dot(viewNormal(), toLight), 0.0) * s, 0.0); }\n";
}
// Brightness is power / d² less 1 / 31.875, which reaches zero at a distance of 5.65 for power 1;
// at distance 2 it is about 0.219. The largest component of the vector from light to pixel selects
// the face, numbered +x, -x, +y, -y, +z, -z. These views are perspective ones, so the lookup
// divides by w.
std::string RefPointLight() {
  return std::string(RefLightCommon) +
         "uniform mat4 face[6];\nuniform vec4 light;\nuniform int shadowed;\n"
         "void main() { bool sky; vec3 p = viewPos(sky); if (sky) discard; vec3 d = light.xyz - p; float d2 = dot(d, d);\n"
         "  float a = clamp(light.w / d2 - 1.0 / 31.875, 0.0, 1.0); if (a <= 0.0) discard; float s = 1.0;\n"
         "  if (shadowed != 0) { vec3 q = -d, m = abs(q); int f = m.x >= m.y && m.x >= m.z ? (q.x > 0.0 ? 0 : 1) : m.y >= m.z ? (q.y > 0.0 ? 2 : 3) : (q.z > 0.0 ? 4 : 5);\n"
         "    vec4 c = face[f] * vec4(p, 1.0); s = texture(atlas, c.xyz / c.w); }\n"
         "  o = vec4(colour * max(dot(viewNormal(), d * inversesqrt(d2)), 0.0) * a * s, 0.0); }\n";
}

void BM_RawGlLights(benchmark::State &state) {
  Scene scene; // the context; everything below is plain GL
  DisplayLockScope lock;
  std::vector<Flt> v = SceneVertices();
  GLuint vao, vbo;
  RawGL::PositionNormalArray(v, &vao, &vbo);
  GLuint geometry = RawGL::Link(RefGeometryVertex, "#version 330 core\nin vec3 n;\nlayout(location = 0) out vec4 albedo;\nlayout(location = 1) out vec4 normal;\n"
                                                   "void main() { albedo = vec4(0.7, 0.6, 0.5, 0.0); normal = vec4(normalize(n) * 0.5 + 0.5, 0.0); }\n", {"pos", "nrm"});
  GLuint depthOnly = RawGL::Link(RefGeometryVertex, "#version 330 core\nvoid main() {}\n", {"pos", "nrm"});
  std::string dirSource = RefDirLight(), pointSource = RefPointLight();
  GLuint dirLight = RawGL::Link(RefQuadVertex, dirSource.c_str(), {"pos", "nrm"}), pointLight = RawGL::Link(RefQuadVertex, pointSource.c_str(), {"pos", "nrm"});
  GLuint combine = RawGL::Link(RefQuadVertex, "#version 330 core\nuniform sampler2D albedo;\nuniform sampler2D light;\nin vec2 uv;\nout vec4 o;\n"
                                              "void main() { o = vec4(texture(albedo, uv).rgb * texture(light, uv).rgb, 1.0); }\n", {"pos", "nrm"});
  // The light target holds 8-bit fractions, so the sum of all lights saturates at 1 in each
  // channel.
  GLuint albedoTex = RawGL::Texture(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE), normalTex = RawGL::Texture(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE),
         depthTex = RawGL::Texture(W, H, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT),
         lightTex = RawGL::Texture(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE), colorTex = RawGL::Texture(W, H, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE),
         atlasTex = RawGL::Texture(2 * MAP, 3 * MAP, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
  glBindTexture(GL_TEXTURE_2D, atlasTex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Needed for the sampler2DShadow in the light programs: a lookup returns the comparison, not the
  // depth. With GL_LEQUAL a point no farther than the stored depth counts as lit.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  GLuint gbuffer, atlas, accum, out;
  glGenFramebuffers(1, &gbuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, gbuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, albedoTex, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, normalTex, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTex, 0);
  const GLenum two[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
  // A new framebuffer writes its first colour attachment only; without this call the normals would
  // be lost.
  glDrawBuffers(2, two);
  glGenFramebuffers(1, &atlas);
  glBindFramebuffer(GL_FRAMEBUFFER, atlas);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, atlasTex, 0);
  // There is no colour attachment here, only depth.
  glDrawBuffer(GL_NONE);
  glGenFramebuffers(1, &accum);
  glBindFramebuffer(GL_FRAMEBUFFER, accum);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, lightTex, 0);
  glGenFramebuffers(1, &out);
  glBindFramebuffer(GL_FRAMEBUFFER, out);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTex, 0);

  // The camera's projection and the light views, worked out once (the scene does not move). The
  // context keeps the engine's clip control (upper-left origin, depth 0..1): texture row 0 is the
  // top of the picture, as in the engine.
  Matrix4x4 camProj = DisplayView.projection();
  Vec2 tanHalf = DisplayView.tanHalf;
  Flt range = DisplayView.range;
  Vec lightDir = LIGHT_DIR;
  lightDir.normalize();
  Vec up(0, 1, 0);
  // Takes the part along the light out of up, leaving a vector at right angles to it. For a
  // vertical light nothing would be left to normalise, so LIGHT_DIR must stay slanted.
  up -= lightDir * Dot(up, lightDir);
  up.normalize();
  Matrix axes;
  axes.setPositionDirs(Vec(0, 0, 0), lightDir, up);
  // Cell of each split. The viewport in the frame loop and the lookup matrix both take it from
  // here and must agree.
  static const Int splitCells[SPLITS] = {4, 5, 0, 1};
  Matrix4x4 splitViewProj[SPLITS], splitLookup[SPLITS];
  Flt splitFar[SPLITS];
  // Share of the view range where split i begins. With a range of 100 the borders are at about
  // 1.7, 11, 39 and 100, so near splits are short and get finer shadows.
  auto fraction = [](Int i) {
    Flt c = Flt(i) / SPLITS;
    return 0.035f * c + c * (std::pow(c, 2.3f) - 0.035f * c);
  };
  for (Int i = 0; i < SPLITS; i++) {
    Flt f[2] = {fraction(i), fraction(i + 1)};
    splitFar[i] = f[1] * range;
    // Bounds of the split in the light's axes, grown over the eight corners of its piece of the
    // view. Bits 0 and 1 of k choose the side, bit 2 the near or far end. The corners need no
    // camera transform, as the camera is at the origin.
    Vec lo(3e38f, 3e38f, 3e38f), hi(-3e38f, -3e38f, -3e38f);
    for (Int k = 0; k < 8; k++) {
      Flt z = f[k >> 2] * range;
      Vec p((k & 1 ? 1 : -1) * tanHalf.x * z, (k & 2 ? 1 : -1) * tanHalf.y * z, z);
      Vec q(Dot(p, axes.x), Dot(p, axes.y), Dot(p, axes.z));
      lo = Vec(Min(lo.x, q.x), Min(lo.y, q.y), Min(lo.z, q.z));
      hi = Vec(Max(hi.x, q.x), Max(hi.y, q.y), Max(hi.z, q.z));
    }
    Matrix lightView = axes;
    // Centred on the bounds across the light and set back so that the farthest corner has depth
    // exactly 1. The length of 8 * range leaves room for casters between the light and the split.
    lightView.pos = axes.x * ((lo.x + hi.x) / 2) + axes.y * ((lo.y + hi.y) / 2) + axes.z * (hi.z - 8 * range);
    splitViewProj[i] = Mul(WorldToView(lightView), Ortho((hi.x - lo.x) / 2, (hi.y - lo.y) / 2, 8 * range));
    splitLookup[i] = Mul(splitViewProj[i], Cell(splitCells[i]));
  }
  // Face f looks along faceDirs[f] and is stored in cell faceCells[f]. The cells follow the
  // shader's face order: +x is entry 3 here and goes to cell 0, the number the shader picks when
  // +x is the largest component.
  static const Int faceCells[6] = {4, 5, 1, 0, 3, 2};
  static const Vec faceDirs[6] = {Vec(0, 0, 1), Vec(0, 0, -1), Vec(-1, 0, 0), Vec(1, 0, 0), Vec(0, -1, 0), Vec(0, 1, 0)};
  static const Vec faceUps[6] = {Vec(0, 1, 0), Vec(0, 1, 0), Vec(0, 1, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, -1)};
  // The distance at which the light shader's falloff reaches zero; it bounds both the scissor
  // rectangle and the depth of the shadow faces.
  Flt pointRange = std::sqrt(POINT_POWER * 31.874998f);
  struct PointView {
    Matrix4x4 viewProj[6], lookup[6]; // by cell
    GLint scissor[4];
    Int border; // faces as large as the light is on the screen, as the engine sizes them
  } points[POINTS];
  for (Int i = 0; i < POINTS; i++) {
    Vec c = PointPos(i);
    // The pixels the light's ball covers (the same bound the engine gives its light).
    Rectangle screen;
    // The whole picture is the fallback when no rectangle can be given for the ball.
    RectangleI px(0, 0, W, H);
    if (BallScreenRect(Ball(pointRange, c), screen)) px = Renderer.screenToPixel(screen);
    Flt x0 = Flt(Max(px.min.x, 0)), y0 = Flt(Max(px.min.y, 0)), x1 = Flt(Min(px.max.x, W)), y1 = Flt(Min(px.max.y, H));
    points[i].scissor[0] = GLint(x0), points[i].scissor[1] = GLint(y0);
    points[i].scissor[2] = GLint(x1 - x0), points[i].scissor[3] = GLint(y1 - y0);
    // Size of the light on the screen against the shorter side, at most 1. A rectangle 180 pixels
    // large on 360 gives e = 0.5, a border of 512 - 256 = 256 and a face of 512 texels in the
    // middle of its cell.
    Flt e = Min(Max(x1 - x0, y1 - y0) / Min(W, H), 1.0f);
    Int b = MAP / 2 - Int(std::lround(e * MAP / 2));
    // Limits the border to 0..511, so a face keeps at least 2 texels and the division by side
    // below stays valid.
    b = b < 0 ? 0 : b > MAP / 2 - 1 ? MAP / 2 - 1 : b;
    Int side = MAP - 2 * b;
    points[i].border = b;
    Flt scale = Flt(side) / MAP;
    // Shrinks the face's clip square around the centre of the cell, just as the border shrinks its
    // viewport. Without it the lookup would read outside the part that was drawn.
    Matrix4x4 part(Vec4(scale, 0, 0, 0), Vec4(0, scale, 0, 0), Vec4(0, 0, 1, 0), Vec4(0, 0, 0, 1));
    for (Int f = 0; f < 6; f++) {
      Matrix m;
      m.setPositionDirs(c, faceDirs[f], faceUps[f]);
      Int cell = faceCells[f];
      // A little wider than 90 degrees, about one texel on each edge, so that filtering at the
      // border between two faces still reads depths of this face.
      points[i].viewProj[cell] = Mul(WorldToView(m), Perspective(1 + 2.0f / side, 0.05f, pointRange));
      points[i].lookup[cell] = Mul(Mul(points[i].viewProj[cell], part), Cell(cell));
    }
  }

  GLint viewProjAt = glGetUniformLocation(geometry, "viewProj"), depthViewProjAt = glGetUniformLocation(depthOnly, "viewProj");
  // Uniforms stay with their program, so what does not change from frame to frame is set once
  // here. Units 0, 1 and 2 match bindLightInputs.
  for (GLuint p : {dirLight, pointLight}) {
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "depth"), 0);
    glUniform1i(glGetUniformLocation(p, "normals"), 1);
    glUniform1i(glGetUniformLocation(p, "atlas"), 2);
    // The two projection terms from which the shader recovers distance: depth is proj.z + proj.w /
    // z, hence z = proj.w / (depth - proj.z).
    glUniform4f(glGetUniformLocation(p, "proj"), 0, 0, camProj.z.z, camProj.pos.z);
    glUniform2f(glGetUniformLocation(p, "tanHalf"), tanHalf.x, tanHalf.y);
  }
  glUseProgram(dirLight);
  glUniformMatrix4fv(glGetUniformLocation(dirLight, "split"), SPLITS, GL_FALSE, &splitLookup[0].x.x);
  glUniform1fv(glGetUniformLocation(dirLight, "splitFar"), SPLITS, splitFar);
  // Negated, because the shader wants the direction towards the light.
  glUniform3f(glGetUniformLocation(dirLight, "toLight"), -lightDir.x, -lightDir.y, -lightDir.z);
  glUniform3f(glGetUniformLocation(dirLight, "colour"), 0.8f, 0.8f, 0.7f);
  GLint faceAt = glGetUniformLocation(pointLight, "face"), lightAt = glGetUniformLocation(pointLight, "light"),
        shadowedAt = glGetUniformLocation(pointLight, "shadowed"), colourAt = glGetUniformLocation(pointLight, "colour");
  glUseProgram(combine);
  glUniform1i(glGetUniformLocation(combine, "albedo"), 0);
  glUniform1i(glGetUniformLocation(combine, "light"), 1);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glColorMask(1, 1, 1, 1);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LEQUAL);
  // Moves shadow depths away from the light in proportion to the slope, against surfaces shadowing
  // themselves. It acts only while GL_POLYGON_OFFSET_FILL is enabled, which atlasPass does.
  glPolygonOffset(2, 0);

  auto drawBoxes = [&](GLint at, const Matrix4x4 &m) {
    glUniformMatrix4fv(at, 1, GL_FALSE, &m.x.x);
    for (Int b = 0; b <= BOXES; b++) glDrawArrays(GL_TRIANGLES, b * BOX_VERTICES, b < BOXES ? 36 : 6);
  };
  auto bindLightInputs = [&] {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, depthTex);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, normalTex);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, atlasTex);
  };
  // Prepares for light quads that add to what is already in the light target. Called again after
  // every atlas pass, since that changes the framebuffer, viewport, blending and bound textures.
  auto lightPass = [&] {
    glBindFramebuffer(GL_FRAMEBUFFER, accum);
    glViewport(0, 0, W, H);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    bindLightInputs();
  };
  // A texture is never bound for sampling while it is rendered to.
  auto unbindTextures = [&] {
    for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1, GL_TEXTURE2}) {
      glActiveTexture(unit);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
  };
  // Unbinds the atlas before it becomes the render target. The scissor is switched off so that the
  // clear for the directional light reaches all cells.
  auto atlasPass = [&] {
    unbindTextures();
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, atlas);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glUseProgram(depthOnly);
  };
  Byte pixel[4];
  for (auto _ : state) {
    glBindVertexArray(vao);
    // The last frame left the depth and atlas textures bound, and this frame draws into them
    // again.
    unbindTextures();
    // G-buffer.
    glBindFramebuffer(GL_FRAMEBUFFER, gbuffer);
    glViewport(0, 0, W, H);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glUseProgram(geometry);
    drawBoxes(viewProjAt, camProj);
    glBindFramebuffer(GL_FRAMEBUFFER, accum);
    // A constant ambient light of 0.4 to which the lights are added.
    glClearColor(0.4f, 0.4f, 0.4f, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // The directional light: its splits, then its quad.
    atlasPass();
    glClear(GL_DEPTH_BUFFER_BIT);
    for (Int i = 0; i < SPLITS; i++) {
      glViewport((splitCells[i] % 2) * MAP, (splitCells[i] / 2) * MAP, MAP, MAP);
      drawBoxes(depthViewProjAt, splitViewProj[i]);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    lightPass();
    glUseProgram(dirLight);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The point lights, each over its rectangle; the shadowed ones after their six faces.
    for (Int i = 0; i < POINTS; i++) {
      // A shadowed point light draws over the atlas cells of the light before it. That is why
      // every light's quad is drawn before the next light's faces; collecting all shadows first
      // would need a larger atlas.
      if (PointShadowed(i)) {
        atlasPass();
        // glClear ignores the viewport, so the scissor confines it to the face about to be drawn.
        glEnable(GL_SCISSOR_TEST);
        for (Int cell = 0; cell < 6; cell++) {
          Int b = points[i].border, side = MAP - 2 * b;
          glViewport((cell % 2) * MAP + b, (cell / 2) * MAP + b, side, side);
          glScissor((cell % 2) * MAP + b, (cell / 2) * MAP + b, side, side);
          glClear(GL_DEPTH_BUFFER_BIT);
          drawBoxes(depthViewProjAt, points[i].viewProj[cell]);
        }
        // The offset belongs to the shadow faces; lightPass then brings back the light target and
        // its state.
        glDisable(GL_POLYGON_OFFSET_FILL);
        lightPass();
      }
      glUseProgram(pointLight);
      Vec c = PointPos(i), colour = PointColour(i);
      glUniform4f(lightAt, c.x, c.y, c.z, POINT_POWER);
      glUniform3f(colourAt, colour.x, colour.y, colour.z);
      glUniform1i(shadowedAt, PointShadowed(i) ? 1 : 0);
      // Uploaded only when the shader will read it; with shadowed at 0 the matrices are skipped
      // there.
      if (PointShadowed(i)) glUniformMatrix4fv(faceAt, 6, GL_FALSE, &points[i].lookup[0].x.x);
      glEnable(GL_SCISSOR_TEST);
      glScissor(points[i].scissor[0], points[i].scissor[1], points[i].scissor[2], points[i].scissor[3]);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      // Switched off again, because the next clear or full-screen quad must not be cut to this
      // rectangle.
      glDisable(GL_SCISSOR_TEST);
    }
    // Albedo times the light.
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, out);
    // The viewport and the disabled depth test still stand from the last light pass, so the quad
    // covers the whole picture.
    glUseProgram(combine);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, albedoTex);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, lightTex);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  }
  benchmark::DoNotOptimize(pixel[0]);
  // scene still holds the context here, so the names can be deleted; its destructor runs after
  // this function's other locals are gone.
  glDeleteFramebuffers(1, &gbuffer);
  glDeleteFramebuffers(1, &atlas);
  glDeleteFramebuffers(1, &accum);
  glDeleteFramebuffers(1, &out);
  GLuint textures[6] = {albedoTex, normalTex, depthTex, lightTex, colorTex, atlasTex};
  glDeleteTextures(6, textures);
  for (GLuint p : {geometry, depthOnly, dirLight, pointLight, combine}) glDeleteProgram(p);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glActiveTexture(GL_TEXTURE0);
}

} // namespace

BENCHMARK(BM_LightsDeferred)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGlLights)->Unit(benchmark::kMillisecond);
