// A particle system of 16,384 particles updated and drawn each frame at 640 × 360 (Particles::update
// and Particles::draw in the blend pass, through the immediate batch), against a raw-GL program
// that does the same work written plainly: one loop that advances the particles and fills the four
// vertices of each into a mapped buffer, and one indexed draw with a minimal GLSL of the same quad
// expansion. Both wait for the GPU at the end of every frame (a one-pixel read).
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Image.h"
#include "graphics/MainShader.h"
#include "graphics/Renderer.h"
#include "graphics/View.h"
#include "math/Random.h"
#include "mesh/Particles.h"
#include "misc/PakSet.h"


#include "BenchDisplay.h"
#include "RawGL.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace KV;

namespace {

constexpr Int W = 640, H = 360, COUNT = 16384, TEX = 16;
constexpr Flt DT = 1.0f / 60;

// Owns the display for one benchmark. Each benchmark declares it first, so it is destroyed last,
// after the images and particles that need the device. The camera has an identity matrix at the
// origin, which makes world space equal to view space; the raw-GL shader depends on that, as it
// applies only the projection.
struct Scene {
  Scene() {
    CreateBenchDisplay(W, H);
    DisplayLockScope lock;
    Display.view(RectangleI(0, 0, W, H), 0.1f, 100, Vec2(0, 1.2f), 0);
    Camera c;
    c.matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
    c.makeActive();
  }
  ~Scene() {
    Display.del();
    Paks.del();
  }
};

// A soft round spot, r, g, b, a.
std::vector<Byte> SpotTexels() {
  std::vector<Byte> t(TEX * TEX * 4);
  for (Int y = 0; y < TEX; y++)
    for (Int x = 0; x < TEX; x++) {
      // Texel centres are mapped to -1..1 and alpha falls off with the distance from the middle.
      // Texel (8, 8) has dx = dy = 0.0625, a distance of about 0.088 and so an alpha of 232; the
      // corner texel lies at about 1.33, which fmax clamps to 0.
      const Flt dx = (x + 0.5f) / TEX * 2 - 1, dy = (y + 0.5f) / TEX * 2 - 1;
      const Flt a = std::fmax(0.0f, 1 - std::sqrt(dx * dx + dy * dy));
      Byte *p = &t[size_t(y * TEX + x) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = Byte(a * 255);
    }
  return t;
}

// The same start for both: particles in a box in front of the camera, long-lived so that none is
// reborn while measuring.
void Spawn(Particles &p) {
  // Reseeding the shared generator here makes both benchmarks draw the same random sequence,
  // whichever runs first.
  RandomGen.seed(7, 8, 9);
  p.sourceKind = PARTICLE_SOURCE_SHAPE;
  p.setSourceShape(Shape(Box(Vec(-4, -2, 6), Vec(4, 2, 14))));
  p.matrix.identity();
  p.inside = true;
  p.emit = true;
  // In seconds: at 1/60 per frame, a whole life takes 60 million frames.
  p.life = 1e6f;
  p.radius = 0.05f;
  // The growth, damping and acceleration set here are written out again as constants in
  // BM_RawGlParticles; change them in both places or the two loops stop doing the same work.
  p.radiusGrowth = 1.01f;
  p.radiusScale = 1;
  p.damping = 0.1f;
  p.spin = 1;
  p.velRandom = 0.2f;
  p.accel = Vec(0, -0.01f, 0);
  p.fadeMode = PARTICLE_FADE_ARCH;
  const ParticleColorRange range = {Color(255, 160, 40, 255), Color(80, 20, 10, 0)};
  p.particles.setNum(COUNT);
  p.setColors(&range, 1);
  p.resetAll();
  p.updatePass();
}

// --- ours ---

void BM_ParticlesUpdateDraw(benchmark::State &state) {
  Scene scene;
  Image image;
  Particles p;
  {
    // The lock covers creating and filling the image and ends with this block; the frames below
    // take it again one at a time.
    DisplayLockScope lock;
    image.createTry(TEX, TEX, 1, R8G8B8A8, IMAGE_2D, 1, false);
    image.lock(IMAGE_LOCK_WRITE);
    const std::vector<Byte> t = SpotTexels();
    // Copied row by row because the locked image's pitch may be larger than the 64 bytes of a row
    // of texels.
    for (Int y = 0; y < TEX; y++) std::memcpy(image.data + y * image.pitch, &t[size_t(y * TEX) * 4], TEX * 4);
    image.unlock();
  }
  Spawn(p);
  *reinterpret_cast<Image **>(&p.image) = &image; // borrowed: the store ignores pointers it does not hold
  // The reference shader does not read scene depth, so the soft-particle fade is turned off here
  // to keep the work equal.
  Display.settings.particlesSoft = false;
  Byte pixel[4];
  for (auto _ : state) {
    p.update(DT);
    DisplayLockScope lock;
    ClearColorDepth(Color(0, 0, 0, 255));
    // The pass is set only around the draw and put back to 0, so the next frame's update and clear
    // run outside the blend pass.
    Renderer.drawPass = PASS_BLEND;
    p.draw(1, 0);
    Renderer.drawPass = 0;
    D3DDevice->readBackBuffer(0, 0, 1, 1, pixel);
  }
  benchmark::DoNotOptimize(pixel[0]);
  *reinterpret_cast<Image **>(&p.image) = nullptr;
  // p is still alive when the image is deleted, which is why its borrowed pointer was cleared
  // first. The lock, declared last, is released before Scene's destructor deletes the display.
  DisplayLockScope lock;
  image.del();
}

// --- the raw-GL reference ---

struct RefVertex {
  Flt pos[3], vel[3], corner[2], radius, angle;
  Byte color[4];
};
// The attribute setup below writes the stride 44 and the offsets 24, 32 and 40 as plain numbers,
// so a change to the struct has to stop the build here.
static_assert(sizeof(RefVertex) == 44, "the batch's particle layout");

void BM_RawGlParticles(benchmark::State &state) {
  Scene scene; // the context; everything below is plain GL
  Particles start;
  Spawn(start);
  // The loop advances its own copy of the spawned particles; start is kept only as the source of
  // the copy and of the colour range.
  std::vector<Particle> particles(start.particles.data, start.particles.data + COUNT);
  const ParticleColorRange range = start.colors[0];
  DisplayLockScope lock;
  // The vertex shader turns each corner into an offset of -1..1, rotates it by ra.y, scales it by
  // ra.x and adds it to the position before projecting. The inputs have no layout numbers, so the
  // order of the names in the last argument has to match attributes 0 to 3 enabled below.
  GLuint program = RawGL::Link(
      "#version 330 core\nuniform vec4 proj[2];\nin vec3 pos;\nin vec2 corner;\nin vec2 ra;\nin vec4 col;\n"
      "out vec2 uv;\nout vec4 c;\nvoid main() { vec2 s = vec2(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0);\n"
      "  float sn = sin(ra.y), cs = cos(ra.y); vec3 v = pos; v.xy += vec2(s.x * cs - s.y * sn, s.x * sn + s.y * cs) * ra.x;\n"
      "  uv = corner; c = col; gl_Position = vec4(v.xy * proj[0].xy + proj[1].xy, v.z * proj[0].z + proj[1].z, v.z); }\n",
      "#version 330 core\nuniform sampler2D tex;\nin vec2 uv;\nin vec4 c;\nout vec4 o;\n"
      "void main() { o = texture(tex, uv) * c; }\n",
      {"pos", "corner", "ra", "col"});
  // Takes the projection that Scene's view setup left in the engine's shader parameter, so both
  // programs project alike. It is read as two vec4: scales in the first, offsets in the second.
  const Flt *proj = reinterpret_cast<const Flt *>(MainShader.params.param(SLOT_MATRIX_PROJ)->data);
  glUseProgram(program);
  // glUniform calls act on the program in use, so glUseProgram has to come first.
  glUniform4fv(glGetUniformLocation(program, "proj"), 2, proj);
  glUniform1i(glGetUniformLocation(program, "tex"), 0);

  GLuint vao, vbo, ibo, tex, fbo, color, depth;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  const GLsizeiptr bytes = GLsizeiptr(COUNT) * 4 * sizeof(RefVertex);
  // Only reserves the storage, 16,384 x 4 x 44 = 2,883,584 bytes; each frame fills it through a
  // mapping.
  glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 44, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 44, reinterpret_cast<const void *>(24));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 44, reinterpret_cast<const void *>(32));
  glEnableVertexAttribArray(3);
  // GL_TRUE scales the bytes 0..255 to 0..1 for the shader.
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, 44, reinterpret_cast<const void *>(40));
  std::vector<GLuint> indices(size_t(COUNT) * 6);
  for (UInt q = 0; q < UInt(COUNT); q++) {
    const UInt v = q * 4;
    // Two triangles share the edge from corner 1 to corner 3. Quad 2 starts at vertex 8 and gets
    // 8, 9, 11 and 11, 9, 10.
    const UInt six[6] = {v, v + 1, v + 3, v + 3, v + 1, v + 2};
    std::memcpy(&indices[q * 6], six, sizeof(six));
  }
  glGenBuffers(1, &ibo);
  // The vertex array records this binding, so it must be bound already; the frame loop then binds
  // only vao and gets the indices with it.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
  glGenTextures(1, &tex);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, tex);
  const std::vector<Byte> texels = SpotTexels();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, TEX, TEX, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  RawGL::DisplayFiltering(Display.settings.texFilter, Display.settings.texMipFilter);
  // The engine's device leaves its sampler objects on the units, and a bound sampler overrides
  // the texture's own filter: without this the reference sampled through the display's last state.
  glBindSampler(0, 0);
  glGenTextures(1, &color);
  glBindTexture(GL_TEXTURE_2D, color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenTextures(1, &depth);
  glBindTexture(GL_TEXTURE_2D, depth);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, W, H, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  // Creating the two render targets replaced the binding on unit 0. The spot texture is put back
  // because the loop itself binds no texture.
  glBindTexture(GL_TEXTURE_2D, tex);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
  glViewport(0, 0, W, H);
  // The engine's device may have left these states on, and any of them could drop pixels from the
  // reference.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glColorMask(1, 1, 1, 1);

  // The time step is constant, so the powers are taken once: about 0.99825 for damping and
  // 1.000166 for growth per frame.
  const Flt damp = std::pow(1 - 0.1f, DT), grow = std::pow(1.01f, DT), accelY = -0.01f * DT;
  // In the order the index list expects. The shader flips y, so (0, 1) becomes (-1, -1), the lower
  // left of the quad.
  const Flt corners[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  Byte pixel[4];
  for (auto _ : state) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // Invalidating lets the driver hand out fresh memory instead of waiting until the previous
    // frame's draw has finished with the old contents.
    RefVertex *v = static_cast<RefVertex *>(
        glMapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
    for (Int i = 0; i < COUNT; i++, v += 4) {
      Particle &p = particles[size_t(i)];
      p.age += DT;
      p.vel = p.vel * damp;
      p.vel.y += accelY;
      p.pos += p.vel * DT;
      p.radius *= grow;
      const Flt t = p.age / p.life;
      // An arch over the particle's life: 0 at birth, 1 halfway, 0 at the end.
      const Flt fade = std::sin(std::fmin(std::fmax(t, 0.0f), 1.0f) * PI);
      const Flt s = t < 0 ? 0 : t > 1 ? 1 : t;
      Byte c[4] = {Byte(range.from.r + (range.to.r - range.from.r) * s + 0.5f),
                   Byte(range.from.g + (range.to.g - range.from.g) * s + 0.5f),
                   Byte(range.from.b + (range.to.b - range.from.b) * s + 0.5f), 0};
      // Alpha is blended between the two colours and then faded. At t = 0.25 it is 191.25 x 0.707
      // + 0.5, stored as 135, while red goes from 255 towards 80 and is stored as 211.
      c[3] = Byte((range.from.a + (range.to.a - range.from.a) * s) * fade + 0.5f);
      for (Int k = 0; k < 4; k++) {
        RefVertex &q = v[k];
        std::memcpy(q.pos, &p.pos, 12);
        std::memcpy(q.vel, &p.vel, 12);
        q.corner[0] = corners[k][0], q.corner[1] = corners[k][1];
        q.radius = p.radius;
        q.angle = p.spin * p.age;
        std::memcpy(q.color, c, 4);
      }
    }
    // The buffer has to be unmapped before the draw may read from it.
    glUnmapBuffer(GL_ARRAY_BUFFER);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1);
    // glClear obeys the depth mask, and the previous frame left it off for its draw; without this
    // line the depth buffer would be cleared only while the mask happened to be on.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Particles are tested against depth but do not write it, so overlapping quads blend instead
    // of hiding each other.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program);
    glBindVertexArray(vao);
    glDrawElements(GL_TRIANGLES, COUNT * 6, GL_UNSIGNED_INT, nullptr);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  }
  benchmark::DoNotOptimize(pixel[0]);
  // Undoes the blend and depth-mask state the last frame left, before the engine tears down its
  // display on the same context. Deleting the bound framebuffer also returns the binding to the
  // default one.
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glDeleteFramebuffers(1, &fbo);
  const GLuint textures[3] = {tex, color, depth};
  glDeleteTextures(3, textures);
  glDeleteBuffers(1, &vbo);
  glDeleteBuffers(1, &ibo);
  glDeleteVertexArrays(1, &vao);
  glDeleteProgram(program);
}

} // namespace

BENCHMARK(BM_ParticlesUpdateDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGlParticles)->Unit(benchmark::kMillisecond);
