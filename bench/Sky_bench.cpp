// The sky's frame at 640 × 360: the atmosphere, three cloud layers and the ocean drawn through
// Renderer::render on the forward path, against a raw-GL program that draws the same ball (20
// sides, 9 rings), half-ball dome and 80 × 130 grid with its own minimal GLSL: the sky gradient,
// three textured layers blended over it, and the ocean laid on its plane by ray hits with the
// scene copied for its refraction. Both wait for the GPU at the end of every frame (a one-pixel
// read).
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/MainShader.h"
#include "graphics/Renderer.h"
#include "graphics/View.h"
#include "math/Ball.h"
#include "mesh/Clouds.h"
#include "mesh/MaterialTech.h"
#include "mesh/MeshDraw.h"
#include "mesh/Sky.h"
#include "mesh/Water.h"
#include "misc/PakSet.h"


#include "RawGL.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace KV;

namespace {

constexpr Int W = 640, H = 360;

// The whole setup both benchmarks run in: a display of W × H, the engine's pak and an active
// camera. Each benchmark builds it first, so it is destroyed last, after textures and locks
// declared later in the function are gone.
struct Scene {
  Scene() {
    // Has to come before Display.create, which opens the window; the last argument replaces a
    // driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Paks.add(Str(KV_ENGINE_PAK));
    InstallMaterialTechHooks();
    InstallSkyHooks();
    Display.width = W;
    Display.height = H;
    Display.full = false;
    Display.create();
    DisplayLockScope lock;
    InstallMeshDrawHooks();
    // Near 0.1, far 100 and a vertical angle of 1.2 are written out again in BM_RawGlSkyFrame's
    // projection, so change them in both places.
    Display.view(RectangleI(0, 0, W, H), 0.1f, 100, Vec2(0, 1.2f), 0);
    Camera c;
    // The direction is (0, -0.2, 1) divided by its length, √1.04 ≈ 1.0198; the up vector is
    // perpendicular to it: their dot product is 0.
    c.lookFrom(Vec(0, 0, 0), Vec(0, -0.19611613f, 0.98058068f), Vec(0, 0.98058068f, 0.19611613f));
    c.makeActive();
  }
  ~Scene() {
    Display.del();
    Paks.del();
  }
};

// A 64 × 64 texture of soft noise, as a file the image store loads.
Str NoiseImage(const char *name) {
  Image soft, tex;
  soft.create(64, 64, 1, B8G8R8A8, IMAGE_SOFT, 1);
  for (Int y = 0; y < 64; y++)
    for (Int x = 0; x < 64; x++) {
      // Integer arithmetic: the remainder runs from 0 to 16, so v runs from 128 to 222. At x = 1,
      // y = 0 it is 128 + 700 / 17 = 169. As v is also the alpha, no texel is fully clear or fully
      // opaque, and every layer lets something through.
      Byte v = Byte(128 + 100 * ((x * 7 + y * 13) % 17) / 17);
      soft.color(x, y, Color(v, v, 255, v));
    }
  Str file = Str("/tmp/") + Str(name);
  DisplayLockScope lock;
  soft.copyTry(tex, -1, -1, -1, -1, IMAGE_2D, 0);
  tex.saveFile(file);
  return file;
}

// The render callback, empty so that the frame holds no scene objects of its own.
void Nothing() {}

void BM_SkyFrame(benchmark::State &state) {
  Scene scene;
  ImageRef noise;
  noise.load(NoiseImage("kv_sky_bench.gfx"));
  {
    DisplayLockScope lock;
    // Both the current path and its setting are changed, so that the two agree.
    Renderer.path = Renderer.pathSetting = RENDER_FORWARD;
    Sky.useAtmosphere();
    // The three layers share one image, as the reference's three samplers share one texture.
    Clouds.layered.configure(3, noise);
    Water.setTextures(noise, noise, ImageRef());
    Water.planeOn = true;
    // The height -2 is also a constant in the reference's ocean vertex shader; the two must match.
    Water.planePos = Vec(0, -2, 0);
    Sun.raysMode = 0;
    // The reference draws no mirrored view: neither does this frame.
    Water.reflection = false;
    Renderer.render(Nothing); // the programs are compiled on first use, outside the timing
  }
  Byte pixel[4];
  for (auto _ : state) {
    DisplayLockScope lock;
    Renderer.render(Nothing);
    D3DDevice->readBackBuffer(0, 0, 1, 1, pixel);
  }
  benchmark::DoNotOptimize(pixel[0]);
  // The loop's lock lasts one iteration, so the cleanup takes its own. Declared after the scene,
  // it is released before the scene's destructor runs.
  DisplayLockScope lock;
  Water.planeOn = false;
  Water.reflection = true;
  // Water and Clouds outlive this function, so they give up their references to the noise image
  // here, while the display still exists.
  Water.setTextures(ImageRef(), ImageRef(), ImageRef());
  Clouds.layered.configure(0, ImageRef());
  for (CloudLayer &l : Clouds.layered.layer) l.image.release();
}

// --- the raw-GL reference ---


struct GlMesh {
  // Plain GL names with no destructor: whoever calls Upload deletes them, before the context goes.
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei count = 0;
};
// Packs the positions as three floats per vertex and gathers triangles, then quads, into one list
// of 32-bit indices, so a single glDrawElements call draws the whole shape. The new vertex array
// is left bound.
GlMesh Upload(const MeshGeometry &g) {
  std::vector<Flt> v;
  for (Int i = 0; i < g.vtx.count; i++) v.insert(v.end(), {g.vtx.pos[i].x, g.vtx.pos[i].y, g.vtx.pos[i].z});
  std::vector<UInt> idx;
  for (Int i = 0; i < g.tri.count; i++) idx.insert(idx.end(), {UInt(g.tri.ind[i].x), UInt(g.tri.ind[i].y), UInt(g.tri.ind[i].z)});
  for (Int i = 0; i < g.quad.count; i++) {
    const VecI4 &q = g.quad.ind[i];
    // Splits the quad along its y–w diagonal, keeping the winding: corners 0, 1, 2, 3 give
    // triangles 0, 1, 3 and 3, 1, 2.
    idx.insert(idx.end(), {UInt(q.x), UInt(q.y), UInt(q.w), UInt(q.w), UInt(q.y), UInt(q.z)});
  }
  GlMesh m;
  glGenVertexArrays(1, &m.vao);
  glBindVertexArray(m.vao);
  glGenBuffers(1, &m.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * 4), v.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
  glGenBuffers(1, &m.ibo);
  // The vertex array bound above records this index buffer, which is why the frame loop binds only
  // the vertex array before drawing.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
  m.count = GLsizei(idx.size());
  return m;
}

// Object (unit shape scaled by r at the camera) to clip space: view rows and the projection.
const char *RefSkyVertex =
    "#version 330 core\nuniform mat4 mvp;\nuniform float r;\nin vec3 pos;\nout vec3 dir;\n"
    "void main() { dir = pos; gl_Position = mvp * vec4(pos * r, 1.0); }\n";

void BM_RawGlSkyFrame(benchmark::State &state) {
  Scene scene; // the context; everything below is plain GL
  // Held for the whole function, unlike the per-frame lock in BM_SkyFrame, since the GL calls from
  // here to the cleanup all use the display's context.
  DisplayLockScope lock;
  MeshGeometry ball, dome, grid;
  ball.createBall(Ball(1, Vec(0, 0, 0)), 0, 20, 9);
  dome.createHalfBall(Ball(1, Vec(0, 0, 0)), 0, 7);
  grid.makeGrid(80, 130, 0);
  GlMesh mb = Upload(ball), md = Upload(dome), mg = Upload(grid);
  // The colour goes from the horizon's to the zenith's by 1 - (1 - y)^4, so most of the change is
  // low down: y = 0.5 already gives 0.9375. Directions below the horizon are clamped to its
  // colour.
  GLuint sky = RawGL::Link(RefSkyVertex,
                           "#version 330 core\nin vec3 dir;\nout vec4 o;\nvoid main() { vec3 v = normalize(dir);\n"
                           "  float y = clamp(v.y, 0.0, 1.0); float w = 1.0 - pow(1.0 - y, 4.0);\n"
                           "  o = vec4(mix(vec3(0.4, 0.48, 0.64), vec3(0.27, 0.34, 0.49), w), 1.0); }\n", {"pos"});
  // Dividing xz by the height projects the dome onto a flat layer; the floor of 0.02 keeps the
  // division finite at the horizon. The layers go l2, l1, l0, each over the last, which leaves the
  // sum multiplied by its alpha. The final division undoes that, because the blend multiplies by
  // alpha again: one layer of alpha 0.5 sums to half its colour and is divided back to the full
  // one.
  GLuint clouds = RawGL::Link(RefSkyVertex,
                              "#version 330 core\nuniform sampler2D l0, l1, l2;\nin vec3 dir;\nout vec4 o;\n"
                              "void main() { vec3 v = normalize(dir); vec2 p = v.xz / (max(v.y, 0.02) * 1.05);\n"
                              "  vec4 c = vec4(0.0); vec4 t;\n"
                              "  t = texture(l2, p * 0.5 + vec2(0.5, 0.1)); c.rgb = mix(c.rgb, t.rgb, t.a); c.a += t.a * (1.0 - c.a);\n"
                              "  t = texture(l1, p * 0.42 + vec2(0.25, 0.2)); c.rgb = mix(c.rgb, t.rgb, t.a); c.a += t.a * (1.0 - c.a);\n"
                              "  t = texture(l0, p * 0.36); c.rgb = mix(c.rgb, t.rgb, t.a); c.a += t.a * (1.0 - c.a);\n"
                              "  o = vec4(c.a > 0.0 ? c.rgb / c.a : vec3(0.0), c.a); }\n", {"pos"});
  // A grid y from 0 to 1 lands on the screen from 0.4 of the way down to the bottom edge. Each
  // vertex moves along its view ray to the plane y = -2: the central ray falls 0.196 per unit, so
  // it hits at t ≈ 10.2. Rays that don't descend, or hit too far off, stop at 100, the far plane.
  // The fragment shader's 640 and 360 repeat W and H.
  GLuint ocean = RawGL::Link("#version 330 core\nuniform vec2 scale;\nuniform vec3 camPos;\nuniform mat3 camRot;\nuniform mat4 vp;\n"
                             "in vec3 pos;\nout vec3 world;\nvoid main() { float sy = pos.y * 0.6 + 0.4;\n"
                             "  vec3 ray = camRot * vec3((pos.x * 2.0 - 1.0) / scale.x, (1.0 - sy * 2.0) / scale.y, 1.0);\n"
                             "  float t = ray.y < -1e-4 ? (-2.0 - camPos.y) / ray.y : 100.0; t = min(t, 100.0);\n"
                             "  world = camPos + ray * t; gl_Position = vp * vec4(world, 1.0); }\n",
                             "#version 330 core\nuniform sampler2D colorMap, normalMap, scene;\nuniform vec3 camPos;\nin vec3 world;\n"
                             "out vec4 o;\nvoid main() { vec2 b = texture(normalMap, world.xz / 10.0).xy + texture(normalMap, world.xz / 3.7).xy - 1.0;\n"
                             "  vec3 n = normalize(vec3(b.x, 1.0, b.y)); vec3 v = normalize(camPos - world);\n"
                             "  float f = pow(1.0 - max(dot(n, v), 0.0), 5.5);\n"
                             "  vec3 refr = texture(scene, gl_FragCoord.xy / vec2(640.0, 360.0) + n.xz * 0.1).rgb;\n"
                             "  vec3 base = vec3(0.42, 0.5, 0.58) * texture(colorMap, world.xz / 200.0).rgb;\n"
                             "  o = vec4(mix(mix(refr, base, 0.6), vec3(0.4, 0.48, 0.64), f), 1.0); }\n", {"pos"});
  // The layers' texture.
  std::vector<Byte> texels(64 * 64 * 4);
  for (Int y = 0; y < 64; y++)
    for (Int x = 0; x < 64; x++) {
      // The same formula and channel values as NoiseImage, so both programs sample equal texels;
      // change them together.
      Byte v = Byte(128 + 100 * ((x * 7 + y * 13) % 17) / 17);
      Byte *t = &texels[size_t(y * 64 + x) * 4];
      t[0] = t[1] = v, t[2] = 255, t[3] = v;
    }
  GLuint tex, sceneTex, colorTex, depthRb, fbo;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  // The mipmapped filter set next needs the full chain; without it the texture is incomplete and
  // can't be sampled properly.
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  // Through the display's anisotropic filter, as ours samples the layers and the ocean's maps.
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, Display.settings.texFilter > 1 ? Flt(Display.settings.texFilter) : 1.0f);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glGenTextures(1, &sceneTex);
  glBindTexture(GL_TEXTURE_2D, sceneTex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // This texture has one level only, and GL's default minifying filter expects mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glGenTextures(1, &colorTex);
  glBindTexture(GL_TEXTURE_2D, colorTex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenRenderbuffers(1, &depthRb);
  glBindRenderbuffer(GL_RENDERBUFFER, depthRb);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, W, H);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTex, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRb);

  // The camera of the scene: looking along (0, -0.2, 1) from the origin, 1.2 rad vertically.
  const Flt ty = std::tan(0.6f), tx = ty * W / H, n = 0.1f, f = 100;
  const Vec z(0, -0.19611613f, 0.98058068f), yAxis(0, 0.98058068f, 0.19611613f), x(1, 0, 0);
  // Stored by columns. The 1 puts view depth into w, and the depth terms give 0 at the near plane
  // and 1 at the far one after the division.
  Flt proj[16] = {1 / tx, 0, 0, 0, 0, 1 / ty, 0, 0, 0, 0, f / (f - n), 1, 0, 0, -n * f / (f - n), 0};
  // The camera's axes form the rows. There is no translation because the camera stands at the
  // origin; moving it would need one here and a new camPos.
  Flt view[16] = {x.x, yAxis.x, z.x, 0, x.y, yAxis.y, z.y, 0, x.z, yAxis.z, z.z, 0, 0, 0, 0, 1};
  Flt vp[16];
  for (Int c = 0; c < 4; c++)
    for (Int r = 0; r < 4; r++) {
      Flt s = 0;
      for (Int k = 0; k < 4; k++) s += proj[k * 4 + r] * view[c * 4 + k];
      // Column c, row r of projection times view: the view is applied first.
      vp[c * 4 + r] = s;
    }
  // The axes as columns, camera to world: the transpose of the view's rotation, which is its
  // inverse as the axes are orthonormal.
  const Flt rot[9] = {x.x, x.y, x.z, yAxis.x, yAxis.y, yAxis.z, z.x, z.y, z.z};
  for (GLuint p : {sky, clouds}) {
    glUseProgram(p);
    glUniformMatrix4fv(glGetUniformLocation(p, "mvp"), 1, GL_FALSE, vp);
  }
  glUseProgram(clouds);
  glUniform1i(glGetUniformLocation(clouds, "l0"), 0);
  glUniform1i(glGetUniformLocation(clouds, "l1"), 0);
  glUniform1i(glGetUniformLocation(clouds, "l2"), 0);
  glUseProgram(ocean);
  glUniformMatrix4fv(glGetUniformLocation(ocean, "vp"), 1, GL_FALSE, vp);
  glUniformMatrix3fv(glGetUniformLocation(ocean, "camRot"), 1, GL_FALSE, rot);
  // The ocean shader divides by this scale, so a screen x of 1 becomes a ray slope of tx.
  glUniform2f(glGetUniformLocation(ocean, "scale"), 1 / tx, 1 / ty);
  glUniform3f(glGetUniformLocation(ocean, "camPos"), 0, 0, 0);
  glUniform1i(glGetUniformLocation(ocean, "colorMap"), 0);
  glUniform1i(glGetUniformLocation(ocean, "normalMap"), 0);
  glUniform1i(glGetUniformLocation(ocean, "scene"), 1);
  // The engine's device leaves its sampler objects on the units, and a bound sampler overrides
  // the textures' own filters.
  glBindSampler(0, 0);
  glBindSampler(1, 0);
  glViewport(0, 0, W, H);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  // The ball and dome are seen from inside, so culling by winding could remove them.
  glDisable(GL_CULL_FACE);
  glColorMask(1, 1, 1, 1);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  Byte pixel[4];
  for (auto _ : state) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // glClear obeys the depth mask, and the previous iteration left it off; without this line the
    // old depths would stay.
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // The ocean over the scene copy, then the sky ball and the clouds behind it.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, sceneTex);
    // Reads from the bound framebuffer. The shader samples this copy because sampling colorTex
    // while drawing into it is undefined.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, W, H);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    glDisable(GL_BLEND);
    glUseProgram(ocean);
    glBindVertexArray(mg.vao);
    glDrawElements(GL_TRIANGLES, mg.count, GL_UNSIGNED_INT, nullptr);
    // From here on depth is tested but not written: the ocean hides what lies behind it, while the
    // ball at radius 80 doesn't reject the dome at 90.
    glDepthMask(GL_FALSE);
    glUseProgram(sky);
    glUniform1f(glGetUniformLocation(sky, "r"), 80);
    glBindVertexArray(mb.vao);
    glDrawElements(GL_TRIANGLES, mb.count, GL_UNSIGNED_INT, nullptr);
    glEnable(GL_BLEND);
    glUseProgram(clouds);
    glUniform1f(glGetUniformLocation(clouds, "r"), 90);
    glBindVertexArray(md.vao);
    glDrawElements(GL_TRIANGLES, md.count, GL_UNSIGNED_INT, nullptr);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  }
  benchmark::DoNotOptimize(pixel[0]);
  // The loop ends with blending on and depth writes off; both are put back before the engine tears
  // down its display.
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glDeleteFramebuffers(1, &fbo);
  glDeleteRenderbuffers(1, &depthRb);
  GLuint textures[3] = {tex, sceneTex, colorTex};
  glDeleteTextures(3, textures);
  for (GLuint p : {sky, clouds, ocean}) glDeleteProgram(p);
  for (GlMesh *m : {&mb, &md, &mg}) {
    glDeleteBuffers(1, &m->vbo);
    glDeleteBuffers(1, &m->ibo);
    glDeleteVertexArrays(1, &m->vao);
  }
}

} // namespace

BENCHMARK(BM_SkyFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGlSkyFrame)->Unit(benchmark::kMillisecond);
