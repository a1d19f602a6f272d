// Shader files: one loaded "SHDR" file (its vertex and pixel stages and its techniques), the two
// global tables every file merges into (named constants, named images), the store of shader files
// and the technique-name builders. A stage's code is GLSL 330 source; the device stage is compiled
// the first time a technique that uses it is looked up.
// Sections: images, stages, the shader file, global tables and the store, technique names.
//
// Locks: ShaderConstants and ShaderImages guard their entries with their own map locks, leaves of
// the engine's lock order (misc/EngineLocks.h); device stages are created and released under
// DisplayLock, and files are read outside it. A Shader is used by one thread at a time (its store
// serialises loading).
#pragma once
#include "graphics/ShaderParam.h"
#include "misc/Map.h"
#include "misc/Mems.h"
#include "misc/ResourceStore.h"
#include "misc/Str.h"
#include "port/gpu/Device.h"

#include <atomic>
#include <initializer_list>

namespace KV {

class File;
struct Image;

// --- images ---

// A named texture slot that techniques sample; the renderer, materials and effects store the
// image pointer, and deleting an image clears every slot that still points at it.
struct ShaderImage {
  AnsiStr name;
  Image *image = nullptr;           // null binds no texture
  SamplerState *sampler = nullptr;  // set on the sampler when a technique binds the image
};

// --- stages ---

// One compiled stage: its GLSL source until the first attempt to make the device stage, then the
// device stage (or null when that attempt failed). Threads may look techniques up at once: the
// attempt is made under DisplayLock, and code, size and shader are read by other threads only
// after attempted is seen set.
struct ShaderCode {
  Byte *code = nullptr; // source text, 0-terminated (size does not count the terminator)
  Int size = 0;
  GPU::Shader *shader = nullptr;
  std::atomic<Bool> attempted{false};

  ShaderCode() = default;
  ShaderCode(const ShaderCode &) = delete;
  ShaderCode &operator=(const ShaderCode &) = delete;
  ~ShaderCode() { del(); }

  GPU::Shader *vertexShader() { return make(true); }
  GPU::Shader *pixelShader() { return make(false); }
  void del(); // releases the device stage (only while the device exists) and frees the source

 private:
  GPU::Shader *make(Bool vertex);
};

// --- the shader file ---

struct Shader {
  Mems<ShaderCode> vertexShaders, pixelShaders;
  Mems<ShaderTech> techs; // ascending case-sensitive byte order of their names

  Shader() = default;
  Shader(const Shader &) = delete;
  Shader &operator=(const Shader &) = delete;
  ~Shader() { del(); }

  // Reads MainShader's folder + name (packs first, then the disk). False leaves the Shader empty.
  Bool load(const Str &name);
  // The same from an open file; name is what error messages call the file.
  Bool load(File &f, const Str &name);
  void del();

  // The technique with both device stages made; null when missing, unusable or for an empty name.
  ShaderTech *lookupTech(const AnsiStr &name);
  // lookupTech, but a miss (other than an empty name) ends the program.
  ShaderTech *requireTech(const AnsiStr &name);
  // reason, when given, receives "Technique not found in shader." for a name that is absent.
  ShaderTech *findTech(const AnsiStr &name, AnsiStr *reason);
};

// --- global tables and the store ---

// Names compare case-sensitively by unsigned byte.
Int CompareShaderName(const AnsiStr &a, const AnsiStr &b);
typedef Map<AnsiStr, ShaderParam, CompareShaderName> ShaderConstantsMap;
typedef Map<AnsiStr, ShaderImage, CompareShaderName> ShaderImagesMap;
// Entries live for the whole run: pointers to them never go stale.
extern ShaderConstantsMap ShaderConstants;
extern ShaderImagesMap ShaderImages;

// Shader files by bare name ("Forward", "Blend Light", ...); the reader adds the folder.
extern ResourceStoreOf<Shader> ShaderStore;

// --- technique names ---

// A prefix followed by the decimal text of each switch, without separators: ("T", 1, 0, 2) is "T102".
Str TechNameOf(CChar8 *prefix, const UInt *switches, Int count);
inline Str TechNameOf(CChar8 *prefix, std::initializer_list<UInt> switches) {
  return TechNameOf(prefix, switches.begin(), Int(switches.size()));
}
template <typename... S> Str TechName(S... switches) { return TechNameOf("T", {UInt(switches)...}); }
template <typename... S> Str TechNameBase(S... switches) { return TechNameOf("Base", {UInt(switches)...}); }
template <typename... S> Str TechNameSoft(S... switches) { return TechNameOf("Soft", {UInt(switches)...}); }

} // namespace KV
