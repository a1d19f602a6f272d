// The post-processing steps at 640 × 360: bloom (half resolution, soft blur, two blurs), eye
// adaptation (the luminance chain, its update and the tone map), motion blur (camera motion,
// spreading, leak removal, the blur) and depth of field (half resolution, one blur), each
// against a raw-GL program running the same passes at the same sizes with the same number of
// texture reads per pixel in its own minimal GLSL. Both wait for the GPU at the end of every
// iteration (a one-pixel read).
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
#include <string>
#include <vector>

using namespace KV;

namespace {

constexpr Int W = 640, H = 360;
enum Effect { BLOOM, ADAPT, MOTION, DOF };

struct Scene {
  Scene() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Paks.add(Str(KV_ENGINE_PAK));
    Display.width = W;
    Display.height = H;
    Display.full = false;
    Display.settings.hdr = true;
    Display.create();
    DisplayLockScope lock;
    Display.view(RectangleI(0, 0, W, H), 0.1f, 100, Vec2(0, 1.2f), 0);
    Camera c;
    c.matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
    c.makeActive();
  }
  ~Scene() {
    Display.del();
    Display.settings = DisplaySettings();
    Paks.del();
  }
};

// --- ours ---

void Ours(benchmark::State &state, Effect e) {
  Scene scene;
  DisplaySettings &s = Display.settings;
  s.motionMode = 1;
  s.motionLeaks = 2;
  s.dofMode = 1;
  RendererClass &r = Renderer;
  {
    DisplayLockScope lock;
    r.mainColor.clear(Vec4(0.6f, 0.5f, 0.4f, 1));
    r.setTarget(&r.linearDepth, nullptr, true);
    DrawQuadColor(Vec4(20, 20, 20, 20), nullptr);
    HdrShader.load();
    MotionBlurShader.load();
    DofShader.load();
  }
  Byte pixel[4];
  auto step = [&] {
    switch (e) {
      case BLOOM: r.bloom(&r.mainColor, &r.displayColor, false); break;
      case ADAPT: r.toneMap(&r.mainColor, &r.displayColor); break;
      case MOTION: r.motionBlur(&r.mainColor, &r.displayColor, false); break;
      case DOF: r.depthOfField(&r.mainColor, &r.displayColor, false); break;
    }
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  };
  {
    DisplayLockScope lock;
    step(); // the programs are made on first use
  }
  for (auto _ : state) {
    DisplayLockScope lock;
    step();
  }
  benchmark::DoNotOptimize(pixel[0]);
}

// --- the raw-GL reference ---


// One full-screen pass: taps reads of the source spread along an axis (the blurs' and
// down-samples' pattern), their weighted sum written to a target of w × h.
struct Pass {
  Int w, h, taps;
};
GLuint TapProgram(Int taps) {
  const std::string vs =
      "#version 330 core\nin vec2 pos;\nout vec2 uv;\nvoid main() { uv = pos * 0.5 + 0.5; gl_Position = vec4(pos, 0.0, 1.0); }\n";
  const std::string fs = "#version 330 core\nuniform sampler2D src;\nuniform vec2 step;\nin vec2 uv;\nout vec4 o;\n"
                         "void main() { vec4 s = vec4(0.0);\n  for (int i = 0; i < " +
                         std::to_string(taps) + "; i++) s += texture(src, uv + step * float(i - " + std::to_string(taps / 2) +
                         ")) * (1.0 / " + std::to_string(taps) + ".0);\n  o = max(s - 0.01, 0.0); }\n";
  return RawGL::Link(vs.c_str(), fs.c_str(), {"pos"});
}

std::vector<Pass> Passes(Effect e) {
  switch (e) {
    case BLOOM: // down-sample, two 13-tap blurs each way at half size, the combine
      return {{W / 2, H / 2, 1}, {W / 2, H / 2, 13}, {W / 2, H / 2, 13}, {W / 2, H / 2, 13}, {W / 2, H / 2, 13}, {W, H, 2}};
    case ADAPT: // 16-tap log-luminance at 64², 4-tap steps to 1², the update, the tone map
      return {{64, 64, 16}, {16, 16, 4}, {4, 4, 4}, {1, 1, 4}, {1, 1, 2}, {W, H, 2}};
    case MOTION: // camera motion from depth, two 5-tap spreads and the leak check at quarter size, 8 taps + velocity
      return {{W / 4, H / 4, 1}, {W / 4, H / 4, 5}, {W / 4, H / 4, 5}, {W / 4, H / 4, 2}, {W, H, 9}};
    default: // down-sample with the blur amount, a 7-tap blur each way at half size, the mix
      return {{W / 2, H / 2, 2}, {W / 2, H / 2, 7}, {W / 2, H / 2, 7}, {W, H, 3}};
  }
}

void Reference(benchmark::State &state, Effect e) {
  Scene scene; // the context; everything below is plain GL
  DisplayLockScope lock;
  std::vector<Pass> passes = Passes(e);
  const Flt quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  GLuint vao, vbo;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
  // The source at full size, then one target per pass (each pass reads the one before).
  std::vector<GLuint> tex(passes.size() + 1), fbo(passes.size()), prog(passes.size());
  glGenTextures(GLsizei(tex.size()), tex.data());
  glGenFramebuffers(GLsizei(fbo.size()), fbo.data());
  for (size_t i = 0; i < tex.size(); i++) {
    Int w = i ? passes[i - 1].w : W, h = i ? passes[i - 1].h : H;
    glBindTexture(GL_TEXTURE_2D, tex[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (i) {
      glBindFramebuffer(GL_FRAMEBUFFER, fbo[i - 1]);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex[i], 0);
      prog[i - 1] = TapProgram(passes[i - 1].taps);
    }
  }
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glActiveTexture(GL_TEXTURE0);
  glBindSampler(0, 0);
  Byte pixel[4];
  auto run = [&] {
    for (size_t i = 0; i < passes.size(); i++) {
      glBindFramebuffer(GL_FRAMEBUFFER, fbo[i]);
      glViewport(0, 0, passes[i].w, passes[i].h);
      glUseProgram(prog[i]);
      glBindTexture(GL_TEXTURE_2D, tex[i]);
      Int sw = i ? passes[i - 1].w : W;
      glUniform2f(glGetUniformLocation(prog[i], "step"), 1.0f / Flt(sw), 0.0f);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  };
  run(); // the driver finishes the programs on first use
  for (auto _ : state) run();
  benchmark::DoNotOptimize(pixel[0]);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  for (GLuint p : prog) glDeleteProgram(p);
  glDeleteFramebuffers(GLsizei(fbo.size()), fbo.data());
  glDeleteTextures(GLsizei(tex.size()), tex.data());
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
}

} // namespace

BENCHMARK_CAPTURE(Ours, Bloom, BLOOM)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reference, Bloom, BLOOM)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, Adaptation, ADAPT)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reference, Adaptation, ADAPT)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, MotionBlur, MOTION)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reference, MotionBlur, MOTION)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, DepthOfField, DOF)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reference, DepthOfField, DOF)->Unit(benchmark::kMillisecond);
