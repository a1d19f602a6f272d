// The raw-GL references' own small helpers: shaders, programs and render textures made the plain
// way, with no engine code in between.
#pragma once
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <initializer_list>
#include <vector>

namespace KV {
namespace RawGL {

inline GLuint Compile(GLenum type, const char *source) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  return s;
}

// Attribute i of the list at location i.
inline GLuint Link(const char *vs, const char *fs, std::initializer_list<const char *> attributes) {
  GLuint p = glCreateProgram();
  GLuint a = Compile(GL_VERTEX_SHADER, vs), b = Compile(GL_FRAGMENT_SHADER, fs);
  glAttachShader(p, a);
  glAttachShader(p, b);
  GLuint location = 0;
  for (const char *name : attributes) glBindAttribLocation(p, location++, name);
  glLinkProgram(p);
  glDeleteShader(a);
  glDeleteShader(b);
  return p;
}

// A render texture read texel for texel: nearest, clamped.
inline GLuint Texture(GLsizei w, GLsizei h, GLenum internal, GLenum format, GLenum type) {
  GLuint t;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, type, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t;
}

// The bound one-level texture filtered as the display's settings filter the engine's images:
// anisotropic (texFilter > 1), linear (1) or nearest (0), between mip levels linearly or not.
// The software rasteriser samples the anisotropic filter at a cost of its own even where the
// image is magnified.
inline void DisplayFiltering(unsigned char texFilter, bool mipLinear) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, texFilter ? GL_LINEAR : GL_NEAREST);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, texFilter > 1 ? float(texFilter) : 1.0f);
}

// A static buffer of interleaved positions and normals (six floats a vertex) in a new vertex
// array, left bound: attribute 0 the position, 1 the normal.
inline void PositionNormalArray(const std::vector<float> &v, GLuint *vao, GLuint *vbo) {
  glGenVertexArrays(1, vao);
  glBindVertexArray(*vao);
  glGenBuffers(1, vbo);
  glBindBuffer(GL_ARRAY_BUFFER, *vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void *>(12));
}

// The renderer's linear depth rebuild done the plain way, to price that step of its frame: a
// full-frame quad reads the depth texture texel for texel and writes the view depth into a float
// image, with a scratch colour image cleared beside it, as the renderer clears its own there.
// For a projection of clip z = a * view z + b and clip w = view z, with a depth range of 0..1
// (zeroToOne) or GL's own -1..1.
struct DepthRebuild {
  GLuint program = 0, linear = 0, scratch = 0, fbo = 0, vao = 0, depth = 0;
  bool complete = false;

  void create(GLsizei w, GLsizei h, GLuint depthTexture, float a, float b, bool zeroToOne) {
    depth = depthTexture;
    linear = Texture(w, h, GL_R32F, GL_RED, GL_FLOAT);
    scratch = Texture(w, h, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, linear, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, scratch, 0);
    const GLenum both[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, both);
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glGenVertexArrays(1, &vao); // the quad's corners come from the vertex number
    program = Link("#version 330 core\nvoid main() { gl_Position = vec4(vec2(gl_VertexID & 1, gl_VertexID >> 1) * 2.0 - 1.0, 0.0, 1.0); }\n",
                   "#version 330 core\nuniform sampler2D depth;\nuniform vec4 map;\nout vec4 o;\n"
                   "void main() { float d = texelFetch(depth, ivec2(gl_FragCoord.xy), 0).r * map.x + map.y;\n"
                   "  o = vec4(map.w / (d - map.z)); }\n",
                   {});
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "depth"), 0);
    glUniform4f(glGetUniformLocation(program, "map"), zeroToOne ? 1.0f : 2.0f, zeroToOne ? 0.0f : -1.0f, a, b);
  }
  // Leaves its own framebuffer, program and vertex array bound, the depth test off and texture
  // unit 0 active and empty: the caller binds its own again.
  void draw() const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    const GLfloat clear[4] = {0, 0, 0, 0};
    glClearBufferfv(GL_COLOR, 1, clear);
    glColorMaski(1, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glUseProgram(program);
    glBindVertexArray(vao);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, depth);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindTexture(GL_TEXTURE_2D, 0); // the next frame draws into the depth
    glColorMaski(1, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
  void destroy() {
    if (!program) return;
    glDeleteProgram(program);
    glDeleteVertexArrays(1, &vao);
    glDeleteFramebuffers(1, &fbo);
    const GLuint images[2] = {linear, scratch};
    glDeleteTextures(2, images);
    program = 0;
  }
};

} // namespace RawGL
} // namespace KV
