// 1,000 boxes of one mesh at 256 × 256 on the simple path: submitted each frame and drawn by the
// renderer's lists with the "Simple" material technique, against raw GL drawing the same boxes
// with the same vertex array, index buffer and linked program, the box matrices' registers
// computed once and sent per box. Both clear colour and depth, draw, and wait for the GPU with a
// one-pixel read at the end of every frame (the renderer's frames finished as well).
// Then material switches at 640 × 360: 400 box meshes of their own buffers (a face's own corners,
// normals and texture coordinates), textured, all with one material (Materials/0) or each with a
// material of its own image and colour (Materials/1), so that the difference of the two is what
// 400 switches cost; against raw GL drawing the same boxes with their own vertex arrays and
// textures, lit as the simple path lights them (RawMaterials/0/0 and /1/0).
// Each raw loop also runs with the renderer's depth rebuild done the plain way (RawGl/1,
// RawMaterials/0/1 and /1/1): the renderer's frame rebuilds the linear depth from its depth after
// the solid pass on every path, so those rows price that step apart from the rest.
#include "BenchDisplay.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "graphics/ShaderMatrices.h"
#include "graphics/View.h"
#include "mesh/MaterialTech.h"
#include "mesh/MeshDraw.h"
#include "graphics/Image.h"
#include "misc/File.h"
#include "misc/PakSet.h"

#include "RawGL.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace KV;

namespace {

constexpr Int W = 256, H = 256, BOXES = 1000;

// With KV_DUMP set, a picture goes to "$KV_DUMP<suffix>" as a PPM, to look at both sides.
void Dump(const std::vector<Byte> &rgba, Int w, Int h, const char *suffix) {
  const char *dump = getenv("KV_DUMP");
  if (!dump) return;
  FILE *f = fopen((std::string(dump) + suffix).c_str(), "wb");
  if (!f) return;
  fprintf(f, "P6 %d %d 255\n", w, h);
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) fwrite(&rgba[i], 1, 3, f);
  fclose(f);
}

// Pixels that are not the clear colour in the last frame, so that both sides show what they drew.
Int Covered(Bool backBuffer) {
  std::vector<Byte> p(size_t(W) * H * 4);
  if (backBuffer)
    D3DDevice->readBackBuffer(0, 0, W, H, p.data());
  else
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  Dump(p, W, H, backBuffer ? "_ours.ppm" : "_raw.ppm");
  return CoveredPixels(p);
}


Matrix BoxMatrix(Int b) {
  return Matrix(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)),
                Vec((Flt(b % 40) - 19.5f) * 0.5f, (Flt(b / 40) - 12) * 0.5f, 14));
}

// The display, the box mesh with a white material of its own, and the submitting callback.
struct Scene {
  Mesh mesh;
  MaterialRef white;
  std::string materialFile;
  Scene() {
    InstallMaterialTechHooks(); // as the application does, before the display makes the renderer
    CreateBenchDisplay(W, H);
    DisplayLockScope lock;
    Display.view(RectangleI(0, 0, W, H), 0.1f, 100, Vec2(0, 1.2f), 0);
    Display.bloomScale(0); // the reference draws no bloom: the same picture on both sides
    Camera c;
    c.matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
    c.makeActive();
    Material m;
    m.reset();
    m.color = Vec4(0.8f, 0.6f, 0.4f, 1);
    char name[] = "/tmp/kv_meshdraw_bench_XXXXXX";
    Int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    materialFile = std::string(name) + ".mtrl";
    m.save(Str(materialFile.c_str()));
    white.load(Str(materialFile.c_str()));
    MeshPart &p = mesh.createParts(1).parts[0];
    p.geometry.createBox(Box(Vec(-0.2f, -0.2f, -0.2f), Vec(0.2f, 0.2f, 0.2f)));
    p.geometry.computeNormals(true);
    p.buildRender(true);
    p.setMaterial(white, 0);
    mesh.computeBox();
    Renderer.path = Renderer.pathSetting = RENDER_SIMPLE;
    std::remove(name);
  }
  ~Scene() {
    {
      DisplayLockScope lock;
      mesh.del();
      white.release();
    }
    std::remove(materialFile.c_str());
    Display.del();
    Paks.del();
  }
};
Scene *TheScene = nullptr;

void SubmitBoxes() {
  if (Renderer.drawPass != PASS_PREPARE) return;
  const Vec zero(0, 0, 0);
  for (Int b = 0; b < BOXES; b++) TheScene->mesh.submit(BoxMatrix(b), zero, zero, false);
}

// The benchmark's frames through the renderer, each waited for by a one-pixel read and finished:
// the read waits only for the back buffer's drawing, and the frame's later passes (the depth
// linearisation) would run on into the next frame, where the raw loops' read leaves nothing
// behind. Reports the device's counts of a frame.
void RenderFrames(benchmark::State &state, void (*submit)()) {
  Byte pixel[4];
  const FrameCounts counts;
  for (auto _ : state) {
    DisplayLockScope lock;
    Renderer.render(submit);
    D3DDevice->readBackBuffer(0, 0, 1, 1, pixel);
    glFinish();
  }
  benchmark::DoNotOptimize(pixel[0]);
  DisplayLockScope lock;
  counts.report(state, true);
}

void Ours(benchmark::State &state) {
  Scene scene;
  TheScene = &scene;
  RenderFrames(state, SubmitBoxes);
  {
    DisplayLockScope lock;
    state.counters["covered"] = Dbl(Covered(true));
  }
  TheScene = nullptr;
}
BENCHMARK(Ours)->Unit(benchmark::kMillisecond);

// --- material switches ---

constexpr Int MW = 640, MH = 360, MESHES = 400;

Matrix GridMatrix(Int b) {
  return Matrix(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)),
                Vec((Flt(b % 20) - 9.5f) * 0.6f, (Flt(b / 20) - 9.5f) * 0.6f, 14));
}

// 400 meshes, 400 materials each with a 4 × 4 image of its own colour; made on the display.
struct MaterialScene {
  Mesh meshes[MESHES];
  Material materials[MESHES];
  Image images[MESHES];
  explicit MaterialScene(Bool distinct) {
    InstallMaterialTechHooks();
    CreateBenchDisplay(MW, MH);
    DisplayLockScope lock;
    Display.view(RectangleI(0, 0, MW, MH), 0.1f, 100, Vec2(0, 1.2f), 0);
    Display.bloomScale(0);
    Camera c;
    c.matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
    c.makeActive();
    for (Int i = 0; i < MESHES; i++) {
      Image &img = images[i];
      img.create(4, 4, 1, B8G8R8A8, IMAGE_2D, 1);
      if (img.lock(IMAGE_LOCK_WRITE)) {
        for (Int y = 0; y < 4; y++)
          for (Int x = 0; x < 4; x++) img.color(x, y, Color(Byte(64 + i % 192), Byte(255 - i / 2), Byte(40 + (x + y) * 20), 255));
        img.unlock();
      }
      Material &m = materials[i];
      m.reset();
      m.color = Vec4(0.5f + Flt(i % 10) * 0.05f, 0.6f, 0.4f + Flt(i % 7) * 0.05f, 1);
      m.base0 = ImageRef::Of(&img);
      m.refreshDerived();
    }
    for (Int i = 0; i < MESHES; i++) {
      MeshPart &p = meshes[i].createParts(1).parts[0];
      p.geometry.createBoxGrid(Box(Vec(-0.2f, -0.2f, -0.2f), Vec(0.2f, 0.2f, 0.2f)), VTX_NRM | VTX_TEX0, 2);
      p.buildRender(true);
      p.setMaterial(MaterialRef::Of(&materials[distinct ? i : 0]), 0);
      meshes[i].computeBox();
    }
    Renderer.path = Renderer.pathSetting = RENDER_SIMPLE;
  }
  ~MaterialScene() {
    {
      DisplayLockScope lock;
      for (Mesh &m : meshes) m.del();
      for (Material &m : materials) m.base0 = ImageRef();
      for (Image &i : images) i.del();
    }
    Display.del();
    Paks.del();
  }
};
MaterialScene *TheMaterials = nullptr;

void SubmitGrid() {
  if (Renderer.drawPass != PASS_PREPARE) return;
  const Vec zero(0, 0, 0);
  for (Int b = 0; b < MESHES; b++) TheMaterials->meshes[b].submit(GridMatrix(b), zero, zero, false);
}

void Materials(benchmark::State &state) {
  auto scene = std::make_unique<MaterialScene>(state.range(0) != 0);
  TheMaterials = scene.get();
  RenderFrames(state, SubmitGrid);
  {
    DisplayLockScope lock;
    std::vector<Byte> p(size_t(MW) * MH * 4);
    D3DDevice->readBackBuffer(0, 0, MW, MH, p.data());
    Dump(p, MW, MH, state.range(0) ? "_materials1_ours.ppm" : "_materials0_ours.ppm");
    state.counters["covered"] = Dbl(CoveredPixels(p));
    state.counters["level"] = MeanLevel(p);
  }
  TheMaterials = nullptr;
}
BENCHMARK(Materials)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same 400 boxes the plain way: each its own vertex array (positions, normals, texture
// coordinates) and index buffer, each material a 4 x 4 texture and a colour; a switch binds the
// texture and sends the colour, every draw sends the box's place. Lit as the simple path lights a
// scene without lights of its own: image times colour times the ambient plus the default
// directional light's colour times Lambert's term (both report the covered pixels and mean level;
// the boxes' rotation and the camera are the identity, so the normals are view-space ones).
const char *RawMaterialVertex =
    "#version 330 core\nuniform vec4 proj[2];\nuniform vec3 place;\nin vec3 pos;\nin vec3 nrm;\nin vec2 uv;\n"
    "out vec2 t;\nout vec3 n;\n"
    "void main() { vec3 p = pos + place; t = uv; n = nrm;\n"
    "  gl_Position = vec4(p.xy * proj[0].xy + proj[1].xy, p.z * proj[0].z + proj[1].z, p.z * proj[0].w + proj[1].w); }\n";
const char *RawMaterialPixel =
    "#version 330 core\nuniform sampler2D tex;\nuniform vec4 color;\nuniform vec3 lightDir, lightColor, ambient;\n"
    "in vec2 t;\nin vec3 n;\nout vec4 o;\n"
    "void main() { vec4 c = texture(tex, t) * color;\n"
    "  o = vec4(c.rgb * (ambient + lightColor * max(dot(normalize(n), lightDir), 0.0)), c.a); }\n";

void RawMaterials(benchmark::State &state) {
  const Bool distinct = state.range(0) != 0, rebuildDepth = state.range(1) != 0;
  auto scene = std::make_unique<MaterialScene>(distinct); // the display and the same images
  DisplayLockScope lock;
  // One frame of the renderer's, for the light it shades with.
  TheMaterials = scene.get();
  Renderer.render(SubmitGrid);
  TheMaterials = nullptr;
  const ShaderParam *lightParam = FindShaderParam("Light_dir"), *ambientParam = FindShaderParam("AmbColor");
  if (!lightParam || !ambientParam) {
    state.SkipWithError("the simple path's light parameters were not found");
    return;
  }
  const Flt *light = reinterpret_cast<const Flt *>(lightParam->data), *amb = reinterpret_cast<const Flt *>(ambientParam->data);
  static const Int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  static const Vec normals[6] = {Vec(-1, 0, 0), Vec(1, 0, 0), Vec(0, -1, 0), Vec(0, 1, 0), Vec(0, 0, -1), Vec(0, 0, 1)};
  std::vector<Flt> v;
  std::vector<UShort> idx;
  for (Int f = 0; f < 6; f++) {
    for (Int k = 0; k < 4; k++) {
      Int i = faces[f][k];
      v.insert(v.end(), {i & 1 ? 0.2f : -0.2f, i & 2 ? 0.2f : -0.2f, i & 4 ? 0.2f : -0.2f, normals[f].x, normals[f].y, normals[f].z,
                         Flt(k == 1 || k == 2), Flt(k >= 2)});
    }
    for (Int k : {0, 1, 2, 0, 2, 3}) idx.push_back(UShort(f * 4 + k));
  }
  std::vector<GLuint> vaos(MESHES), buffers(size_t(MESHES) * 2), textures(MESHES);
  glGenVertexArrays(MESHES, vaos.data());
  glGenBuffers(MESHES * 2, buffers.data());
  glGenTextures(MESHES, textures.data());
  for (Int i = 0; i < MESHES; i++) {
    glBindVertexArray(vaos[size_t(i)]);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[size_t(i) * 2]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * 4), v.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[size_t(i) * 2 + 1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 2), idx.data(), GL_STATIC_DRAW);
    for (GLuint a = 0; a < 3; a++) {
      glEnableVertexAttribArray(a);
      glVertexAttribPointer(a, a < 2 ? 3 : 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void *>(size_t(a) * 12));
    }
    Byte texels[4 * 4 * 4];
    for (Int y = 0; y < 4; y++)
      for (Int x = 0; x < 4; x++) {
        Byte *t = &texels[(y * 4 + x) * 4];
        t[0] = Byte(64 + i % 192), t[1] = Byte(255 - i / 2), t[2] = Byte(40 + (x + y) * 20), t[3] = 255;
      }
    glBindTexture(GL_TEXTURE_2D, textures[size_t(i)]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    RawGL::DisplayFiltering(Display.settings.texFilter, Display.settings.texMipFilter);
  }
  const Flt *proj = reinterpret_cast<const Flt *>(MainShader.params.param(SLOT_MATRIX_PROJ)->data);
  GLuint program = RawGL::Link(RawMaterialVertex, RawMaterialPixel, {"pos", "nrm", "uv"});
  glUseProgram(program);
  glUniform4fv(glGetUniformLocation(program, "proj"), 2, proj);
  glUniform1i(glGetUniformLocation(program, "tex"), 0);
  glUniform3fv(glGetUniformLocation(program, "lightDir"), 1, light);
  glUniform3fv(glGetUniformLocation(program, "lightColor"), 1, light + 4);
  glUniform3fv(glGetUniformLocation(program, "ambient"), 1, amb);
  const GLint placeAt = glGetUniformLocation(program, "place"), colorAt = glGetUniformLocation(program, "color");
  GLuint color = RawGL::Texture(MW, MH, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE),
         depth = RawGL::Texture(MW, MH, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT), fbo;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
  RawGL::DepthRebuild rebuild;
  if (rebuildDepth) {
    rebuild.create(MW, MH, depth, proj[2], proj[6], true);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glUseProgram(program);
  }
  if (rebuildDepth && !rebuild.complete) state.SkipWithError("the depth rebuild's targets are incomplete");
  glBindSampler(0, 0); // the engine's device leaves its sampler objects on the units
  glActiveTexture(GL_TEXTURE0);
  glViewport(0, 0, MW, MH);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // The faces turn counter-clockwise seen from outside in view space; the projection's signs say
  // how they turn on the target.
  glFrontFace(proj[0] * proj[1] > 0 ? GL_CCW : GL_CW);
  glColorMask(1, 1, 1, 1);
  glDepthMask(GL_TRUE);
  Byte pixel[4];
  RawStateCounts counts;
  for (auto _ : state) {
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    for (Int b = 0; b < MESHES; b++) {
      if (distinct || b == 0) {
        const Material &m = scene->materials[distinct ? b : 0];
        glBindTexture(GL_TEXTURE_2D, textures[size_t(distinct ? b : 0)]);
        glUniform4f(colorAt, m.color.x, m.color.y, m.color.z, m.color.w);
        counts.textures++;
        counts.uniforms++;
        counts.registers++;
      }
      const Vec place = GridMatrix(b).pos;
      glUniform3f(placeAt, place.x, place.y, place.z);
      counts.uniforms++;
      counts.registers++;
      glBindVertexArray(vaos[size_t(b)]);
      glDrawElements(GL_TRIANGLES, GLsizei(idx.size()), GL_UNSIGNED_SHORT, nullptr);
    }
    if (rebuildDepth) {
      rebuild.draw();
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      glUseProgram(program);
    }
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    if (rebuildDepth) glFinish(); // the read waits for the colour target alone
  }
  benchmark::DoNotOptimize(pixel[0]);
  counts.report(state);
  std::vector<Byte> picture(size_t(MW) * MH * 4);
  glReadPixels(0, 0, MW, MH, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
  Dump(picture, MW, MH, distinct ? "_materials1_raw.ppm" : "_materials0_raw.ppm");
  state.counters["covered"] = Dbl(CoveredPixels(picture));
  state.counters["level"] = MeanLevel(picture);
  rebuild.destroy();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  const GLuint targets[2] = {color, depth};
  glDeleteTextures(2, targets);
  glDeleteTextures(MESHES, textures.data());
  glBindVertexArray(0);
  glDeleteVertexArrays(MESHES, vaos.data());
  glDeleteBuffers(MESHES * 2, buffers.data());
  glUseProgram(0);
  glDeleteProgram(program);
}
BENCHMARK(RawMaterials)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// --- the raw-GL reference ---

// What the renderer's draw left bound: the program, its vertex array (attributes and indices).
// and the culling and depth states it drew with.
struct Attrib {
  GLint enabled, size, type, normalized, stride, buffer;
  void *pointer;
};
Attrib Attribs[16];
GLint Indices = 0;
GLint Program = 0, VertexArray = 0, CullMode = GL_BACK, FrontFace = GL_CCW, DepthFunc = GL_LEQUAL;
GLboolean Culling = GL_FALSE;
std::vector<Flt> Rows; // three registers of "MatrixOC" per box, as the frame computes them
void CaptureState() {
  if (Renderer.drawPass != PASS_SOLID) return;
  ShaderParam *oc = MainShader.params.param(SLOT_MATRIX_OC);
  Rows.resize(size_t(BOXES) * 12);
  for (Int b = 0; b < BOXES; b++) {
    SetDrawMatrix(BoxMatrix(b));
    std::memcpy(&Rows[size_t(b) * 12], oc->data, 48);
  }
  glGetIntegerv(GL_CURRENT_PROGRAM, &Program);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &VertexArray);
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &Indices);
  // Later draws of the frame point the device's vertex array elsewhere: the box's own attribute
  // formats and buffers are taken now.
  for (GLuint i = 0; i < 16; i++) {
    Attrib &a = Attribs[i];
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &a.enabled);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_SIZE, &a.size);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_TYPE, &a.type);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &a.normalized);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &a.stride);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &a.buffer);
    glGetVertexAttribPointerv(i, GL_VERTEX_ATTRIB_ARRAY_POINTER, &a.pointer);
  }
  Culling = glIsEnabled(GL_CULL_FACE);
  glGetIntegerv(GL_CULL_FACE_MODE, &CullMode);
  glGetIntegerv(GL_FRONT_FACE, &FrontFace);
  glGetIntegerv(GL_DEPTH_FUNC, &DepthFunc);
}
void SubmitOne() {
  if (Renderer.drawPass == PASS_PREPARE) TheScene->mesh.submit(BoxMatrix(0), Vec(0, 0, 0), Vec(0, 0, 0), false);
  CaptureState();
}

void RawGl(benchmark::State &state) {
  const Bool rebuildDepth = state.range(0) != 0;
  Scene scene;
  TheScene = &scene;
  DisplayLockScope lock;
  Renderer.render(SubmitOne); // compiles the technique and binds the buffers once
  const MeshPart &part = scene.mesh.parts[0];
  ShaderTech *tech = part.techs[PASS_SIMPLE];
  ShaderParam *oc = MainShader.params.param(SLOT_MATRIX_OC);
  Int ocRegister = -1;
  for (Int i = 0; tech && i < tech->vertexRanges.count; i++)
    if (tech->vertexRanges[i].param == oc) ocRegister = tech->vertexRanges[i].start;
  if (!Program || !VertexArray || ocRegister < 0) {
    state.SkipWithError("the renderer's program or buffers were not found");
    return;
  }
  // The whole register files as the technique left them, then each box's three matrix rows.
  std::vector<Flt> vc(256 * 4), pc(224 * 4);
  GLint vcAt = glGetUniformLocation(GLuint(Program), "VC"), pcAt = glGetUniformLocation(GLuint(Program), "PC");
  GLint ocAt = glGetUniformLocation(GLuint(Program), ("VC[" + std::to_string(ocRegister) + "]").c_str());
  for (Int r = 0; r < 256; r++)
    glGetUniformfv(GLuint(Program), glGetUniformLocation(GLuint(Program), ("VC[" + std::to_string(r) + "]").c_str()), &vc[size_t(r) * 4]);
  for (Int r = 0; r < 224; r++) {
    GLint at = glGetUniformLocation(GLuint(Program), ("PC[" + std::to_string(r) + "]").c_str());
    if (at >= 0) glGetUniformfv(GLuint(Program), at, &pc[size_t(r) * 4]);
  }
  const std::vector<Flt> &rows = Rows;
  const GLsizei indexCount = GLsizei(part.render.tris * 3);
  const GLenum indexType = part.render.idx.bit16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;

  // The depth a texture, as the renderer's is, for the rebuild to read.
  GLuint color, depth = RawGL::Texture(W, H, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8), fbo;
  glGenRenderbuffers(1, &color);
  glBindRenderbuffer(GL_RENDERBUFFER, color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, W, H);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
  RawGL::DepthRebuild rebuild;
  if (rebuildDepth) {
    const Flt *proj = reinterpret_cast<const Flt *>(MainShader.params.param(SLOT_MATRIX_PROJ)->data);
    rebuild.create(W, H, depth, proj[2], proj[6], true);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // The engine's device leaves its sampler objects on the units: the depth is read with its own.
    glBindSampler(0, 0);
  }
  if (rebuildDepth && !rebuild.complete) state.SkipWithError("the depth rebuild's targets are incomplete");
  glViewport(0, 0, W, H);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  if (Culling)
    glEnable(GL_CULL_FACE);
  else
    glDisable(GL_CULL_FACE);
  glCullFace(GLenum(CullMode));
  glFrontFace(GLenum(FrontFace));
  glColorMask(1, 1, 1, 1);
  glDepthMask(GL_TRUE);
  // A vertex array of the reference's own over the renderer's buffers, in the same formats.
  GLuint vao;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  for (GLuint i = 0; i < 16; i++) {
    const Attrib &a = Attribs[i];
    if (!a.enabled) continue;
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(a.buffer));
    glEnableVertexAttribArray(i);
    glVertexAttribPointer(i, a.size, GLenum(a.type), GLboolean(a.normalized), a.stride, a.pointer);
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(Indices));
  glUseProgram(GLuint(Program));
  glUniform4fv(vcAt, 256, vc.data());
  glUniform4fv(pcAt, 224, pc.data());
  Byte pixel[4];
  RawStateCounts counts;
  for (auto _ : state) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GLenum(DepthFunc));
    glUseProgram(GLuint(Program));
    counts.programs++;
    glBindVertexArray(vao);
    for (Int b = 0; b < BOXES; b++) {
      glUniform4fv(ocAt, 3, &rows[size_t(b) * 12]);
      counts.uniforms++;
      counts.registers += 3;
      glDrawElements(GL_TRIANGLES, indexCount, indexType, nullptr);
    }
    if (rebuildDepth) {
      rebuild.draw();
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    }
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    if (rebuildDepth) glFinish(); // the read waits for the colour target alone
  }
  benchmark::DoNotOptimize(pixel[0]);
  counts.report(state);
  state.counters["covered"] = Dbl(Covered(false));
  rebuild.destroy();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteRenderbuffers(1, &color);
  glDeleteTextures(1, &depth);
  glUseProgram(0);
  glBindVertexArray(GLuint(VertexArray));
  glDeleteVertexArrays(1, &vao);
  TheScene = nullptr;
}
BENCHMARK(RawGl)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
