// Shader parameters and techniques: a named constant's CPU copy of its registers with a change
// flag and its setters; sampler-state records attached to images; a technique (one vertex and one
// pixel stage with the images and constant ranges it reads), applied, re-uploaded and used to draw
// a quad; parameter lookup by name with element views of arrays.
// Sections: copy lists, ShaderParam, sampler states, ShaderTech, quads, lookup by name.
//
// Setting, applying and drawing run on the thread that holds DisplayLock; the setters are plain
// stores without a lock. Parameters live in ShaderConstants (graphics/Shader.h) and never move.
#pragma once
#include "math/Color.h"
#include "math/Matrix.h"
#include "math/Rectangle.h"
#include "math/Vec.h"
#include "misc/Mems.h"
#include "misc/Str.h"
#include "port/gpu/Device.h"

#include <atomic>

namespace KV {

struct Image;
struct Shader;
struct ShaderImage;

// --- copy lists ---

// setStruct copies size bytes (rounded up to whole words) from structure + src to registers + dst.
struct ShaderTranslation {
  Int src, dst, size;
};

// --- ShaderParam ---

struct ShaderParam {
  Byte *data = nullptr;     // register image: the values exactly as uploaded, float4 registers
  Int sourceSize = 0;       // bytes of the structure setStruct reads; 0 until a file defines it
  Int registerSize = 0;     // bytes at data; no setter writes past it
  Int elements = 0;         // 1 for a single value, N for an array
  Bool *changed = nullptr;  // shared by element views of an array
  Bool elementView = false; // a view owns neither data nor changed
  Mems<ShaderTranslation> fileCopies; // as the file gave them, for comparing later files
  Mems<ShaderTranslation> copies;     // sorted by source offset and merged, for setStruct
  AnsiStr name;

  ShaderParam() = default;
  ShaderParam(const ShaderParam &) = delete;
  ShaderParam &operator=(const ShaderParam &) = delete;
  ~ShaderParam();

  Bool defined() const { return sourceSize != 0; }
  // Defines an entry that no file has defined yet: sizes, copy list and zeroed registers (or
  // initial, registerSize bytes). The copy list must lie inside both sizes.
  void define(Int sourceSize, Int registerSize, Int elements, const Mems<ShaderTranslation> &copies,
              CPtr initial = nullptr);
  void optimize(); // the working copy list from the file's
  // Becomes a view of element i of array (fatal "Shader Mod" when its copy list does not split
  // evenly); the caller keeps i below the array's element count.
  void makeElement(ShaderParam &array, Int i);

  void setInt(Int v);
  void setFlt(Flt v);
  void setFltChanged(Flt v); // only when the stored word differs
  void setVec2(const Vec2 &v);
  void setVecI2(const VecI2 &v);
  void setVec(const Vec &v);
  void setVecChanged(const Vec &v); // only when a stored word differs
  void setVec4(const Vec4 &v);
  void setColor(const Color &c);                  // bytes / 255
  void setColor(const Vec4 &c) { setVec4(c); }    // a colour already in 0..1
  void setMatrix(const Matrix &m);                // transposed, three registers
  void setMatrix3(const Matrix3x3 &m);            // transposed; the fourth floats kept
  void setMatrix4(const Matrix4x4 &m);            // transposed, four registers
  void setMatrixProduct(const Matrix &a, const Matrix &b); // a·b as setMatrix writes it
  void setMatrixAt(const Matrix &m, Int i);       // 48 raw bytes at i × 48
  void setMatrixAt(const Flt rows[12], Int i);    // the same from matrix rows
  void setMatrixArray(const Matrix *m, Int n);    // raw, cut to the register size
  void setMatrices(const Flt *rows, Int n);       // n × 12 floats raw, cut to the register size
  void setVec4At(const Vec4 &v, Int i);           // 16 bytes at i × 16
  void setVec4At(const Vec &v, Int i);            // 12 bytes at i × 16
  void setVecArray(const Vec *v, Int n);          // one vector per register
  void setVecs(const Vec *v, Int n) { setVecArray(v, n); }
  void setVec4Array(const Vec4 *v, Int n);        // raw, cut to the register size
  void setStruct(CPtr structure);                 // along the working copy list

 private:
  void put(CPtr value, Int bytes); // whole value or nothing
};

// --- sampler states ---

// Direct3D 9 filter and address values of one sampler.
struct SamplerState {
  Int minFilter = 0, magFilter = 0, addressU = 0, addressV = 0, addressW = 0;
  // Remembers the sampler for RestoreSamplers and sets the five values on the device directly.
  void set(Int sampler) const;
};
// Gives every sampler that SamplerState::set changed the display's default filters and address.
void RestoreSamplers();

// --- ShaderTech ---

struct ShaderTechImage {
  Int sampler;
  ShaderImage *image;
};
struct ShaderTechRange {
  Int start, count;   // float4 registers
  const Byte *data;   // register image + offset
  Bool *changed;
  ShaderParam *param;
};

struct ShaderTech {
  AnsiStr name;
  Int vertexShader = -1, pixelShader = -1; // into the owning Shader's lists; tested as unsigned
  Mems<ShaderTechImage> images;
  Mems<ShaderTechRange> vertexRanges, pixelRanges;
  // Made on the first lookup; the stages belong to the Shader's ShaderCode entries, the program
  // linked from them to the technique. The attempt is made under DisplayLock; other threads read
  // these only after attempted is seen set.
  GPU::Shader *deviceVertex = nullptr, *devicePixel = nullptr;
  GPU::Program *program = nullptr;
  std::atomic<Bool> attempted{false};

  ShaderTech() = default;
  ShaderTech(const ShaderTech &) = delete;
  ShaderTech &operator=(const ShaderTech &) = delete;
  ~ShaderTech() { releaseProgram(); }

  Bool createShaders(Shader &owner); // true when the program was made
  void releaseProgram();             // under DisplayLock, only while the device exists

  void apply();           // becomes current: program, images, every range
  void uploadConstants(); // the changed ranges again
  void bindImages();      // textures only
  // One textured quad over rect (screen units; null: the whole target).
  void drawQuad(Image *source, const Rectangle *rect = nullptr);
};
extern ShaderTech *CurrentShaderTech;

// --- quads ---

void DrawQuadColor(const Vec4 &color, const Rectangle *rect = nullptr);
void DrawQuadImage(Image *image, const Rectangle *rect = nullptr);
void DrawQuadImageColor(Image *image, const Color &color, const Rectangle *rect = nullptr);

// --- lookup by name ---

// The ShaderConstants entry, or null. "Name[i]" views element i of the array "Name" (made once).
ShaderParam *FindShaderParam(CChar8 *name);
// FindShaderParam; a miss ends the program.
ShaderParam *RequireShaderParam(CChar8 *name);
// The named constant set when a loaded file declares it (a missing one is no error).
void SetShaderFlt(CChar8 *name, Flt v);
void SetShaderVec2(CChar8 *name, const Vec2 &v);
void SetShaderVec(CChar8 *name, const Vec &v);
void SetShaderVec4(CChar8 *name, const Vec4 &v);

} // namespace KV
