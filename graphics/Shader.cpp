// Shader files: the global tables, stages, the "SHDR" reader (parse and check, then merge into the
// global tables), technique lookup and the technique-name builders.
// Sections: tables, stages, parsing, merging, loading, lookup, technique names.
//
// The reader checks every count, size, offset, register range and index against the file, its own
// tables and the register files before anything global changes, so a damaged file fails to load,
// leaving no trace, instead of writing out of bounds later.
#include "graphics/Shader.h"
#include "graphics/Display.h"
#include "graphics/MainShader.h"
#include "misc/File.h"
#include "misc/Sort.h"
#include "misc/App.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace KV {

// --- tables ---

Int CompareShaderName(const AnsiStr &a, const AnsiStr &b) {
  Int r = std::strcmp(a.text(), b.text()); // strcmp compares as unsigned char
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

static Bool CreateConstant(ShaderParam &param, const AnsiStr &name, Ptr) {
  param.name = name;
  return true;
}
static Bool CreateImage(ShaderImage &image, const AnsiStr &name, Ptr) {
  image.name = name;
  return true;
}

ShaderConstantsMap ShaderConstants(CreateConstant);
ShaderImagesMap ShaderImages(CreateImage);

static Bool LoadShaderResource(Shader &shader, ResourceElm &elm) { return shader.load(elm.name); }
ResourceStoreOf<Shader> ShaderStore(64, LoadShaderResource);

// --- stages ---

GPU::Shader *ShaderCode::make(Bool vertex) {
  // The attempt is published with release after it is made under DisplayLock, so a thread that sees
  // it reads the stage without the lock; any other thread tests again under the lock.
  if (!attempted.load(std::memory_order_acquire)) {
    DisplayLockScope lock;
    if (!attempted.load(std::memory_order_relaxed)) {
      if (code && D3DDevice) {
        std::string log;
        CChar8 *source = reinterpret_cast<CChar8 *>(code);
        shader = vertex ? D3DDevice->createVertexShader(source, log) : D3DDevice->createPixelShader(source, log);
        if (!shader) std::fprintf(stderr, "%s shader: %s\n", vertex ? "Vertex" : "Pixel", log.c_str());
      }
      FreeBytes(code); // one attempt only, made or not
      size = 0;
      attempted.store(true, std::memory_order_release);
    }
  }
  return shader;
}

void ShaderCode::del() {
  if (shader) {
    DisplayLockScope lock;
    if (D3DDevice) D3DDevice->releaseShader(shader);
    shader = nullptr;
  }
  FreeBytes(code);
  size = 0;
  attempted.store(false, std::memory_order_relaxed);
}

// --- parsing ---

namespace {

// Fixed parts of the records, for checking a count against the bytes left before reading it.
constexpr Long STR_MIN = 4, CONSTANT_MIN = STR_MIN + 12 + 4 + 1, TECH_MIN = STR_MIN + 8 + 12,
               BINDING_MIN = 4 + STR_MIN, RANGE_MIN = STR_MIN + 12, TRANSLATION_BYTES = 12;
// Expanded copy lists of one constant; far above what a register file can hold.
constexpr Long MAX_TRANSLATIONS = 65536;

struct ParsedConstant {
  AnsiStr name;
  Int sourceSize = 0, registerSize = 0, elements = 0;
  Mems<ShaderTranslation> copies; // expanded, element by element
  std::vector<Byte> initial;      // the register image's initial bytes; empty for none
};
struct ParsedRange {
  AnsiStr name;
  Int start = 0, count = 0, offset = 0;
};
struct ParsedTech {
  AnsiStr name;
  Int vertexShader = -1, pixelShader = -1;
  std::vector<std::pair<Int, AnsiStr>> images;
  std::vector<ParsedRange> ranges[2]; // vertex, pixel
};
struct ParsedFile {
  std::vector<ParsedConstant> constants;
  std::vector<AnsiStr> images;
  std::vector<std::pair<Long, Int>> stages[2]; // vertex, pixel: file position and size of the source
  std::vector<ParsedTech> techs;
};

// Rounded up to whole 32-bit words, as setStruct copies.
Long Words(Long bytes) { return (bytes + 3) & ~Long(3); }

Bool GetCount(File &f, Long minBytes, UInt &count) { return f.get(&count, 4) && Long(count) * minBytes <= f.left(); }

Bool GetName(File &f, AnsiStr &name) { return f.left() >= STR_MIN && f.getStr(name); }

// Every entry inside both the structure and the register image; offsets and sizes are u32 in the
// file, so the sums are taken in 64 bits.
Bool InsideSizes(const ShaderTranslation &t, Long dstAdd, Long srcAdd, const ParsedConstant &c) {
  return Long(UInt(t.src)) + srcAdd + Words(UInt(t.size)) <= c.sourceSize &&
         Long(UInt(t.dst)) + dstAdd + Words(UInt(t.size)) <= c.registerSize;
}

Bool ParseConstant(File &f, ParsedConstant &c) {
  UInt source, reg, elements;
  if (!GetName(f, c.name) || !f.get(&source, 4) || !f.get(&reg, 4) || !f.get(&elements, 4)) return false;
  // A defined constant has a structure; its registers fit the larger register file.
  if (source == 0 || source > 0x10000000u || reg == 0 || reg > UInt(GPU::VERTEX_REGISTERS * 16)) return false;
  c.sourceSize = Int(source);
  c.registerSize = Int(reg);
  // Every element of an array starts a register of its own, so an array has no more elements than
  // its registers (at most the larger register file): bounded before any loop over the elements.
  if (elements > 1 && Long(elements) * 16 > c.registerSize) return false;
  c.elements = Int(elements);
  if (elements <= 1) {
    UInt n;
    if (!GetCount(f, TRANSLATION_BYTES, n) || n > MAX_TRANSLATIONS) return false;
    c.copies.setNum(Int(n));
    for (UInt i = 0; i < n; i++) {
      ShaderTranslation &t = c.copies[Int(i)];
      if (!f.get(&t, 12) || !InsideSizes(t, 0, 0, c)) return false;
    }
  } else {
    UShort dstStride, srcStride, n;
    if (!f.get(&dstStride, 2) || !f.get(&srcStride, 2) || !f.get(&n, 2)) return false;
    if (Long(n) * TRANSLATION_BYTES > f.left() || Long(n) * elements > MAX_TRANSLATIONS) return false;
    std::vector<ShaderTranslation> base(n);
    Long last = Long(elements) - 1;
    for (UShort i = 0; i < n; i++) {
      if (!f.get(&base[i], 12)) return false;
      // The last element reaches furthest.
      if (!InsideSizes(base[i], last * dstStride, last * srcStride, c)) return false;
    }
    c.copies.setNum(Int(Long(n) * elements));
    Int k = 0;
    for (Long e = 0; e < elements; e++)
      for (UShort i = 0; i < n; i++, k++) {
        c.copies[k].src = Int(base[i].src + e * srcStride);
        c.copies[k].dst = Int(base[i].dst + e * dstStride);
        c.copies[k].size = base[i].size;
      }
  }
  Byte hasInitial;
  if (!f.get(&hasInitial, 1)) return false;
  if (hasInitial) {
    if (f.left() < c.registerSize) return false;
    c.initial.resize(size_t(c.registerSize));
    if (!f.get(c.initial.data(), c.registerSize)) return false;
  }
  return true;
}

Bool ParseRanges(File &f, std::vector<ParsedRange> &ranges, Int registers) {
  UInt n;
  if (!GetCount(f, RANGE_MIN, n)) return false;
  ranges.resize(n);
  for (ParsedRange &r : ranges) {
    UInt start, count, offset;
    if (!GetName(f, r.name) || !f.get(&start, 4) || !f.get(&count, 4) || !f.get(&offset, 4)) return false;
    // Registers are floats: the data pointer stays word-aligned.
    if (Long(start) + count > registers || (offset & 3) || offset > 0x10000000u) return false;
    r.start = Int(start);
    r.count = Int(count);
    r.offset = Int(offset);
  }
  return true;
}

Bool ParseTech(File &f, ParsedTech &t, const ParsedTech *previous) {
  UInt vs, ps, n;
  if (!GetName(f, t.name) || !f.get(&vs, 4) || !f.get(&ps, 4)) return false;
  // Lookup is a binary search: names must ascend.
  if (previous && CompareShaderName(previous->name, t.name) >= 0) return false;
  t.vertexShader = vs > 0x7FFFFFFF ? -1 : Int(vs); // out of range leaves the technique unusable
  t.pixelShader = ps > 0x7FFFFFFF ? -1 : Int(ps);
  if (!GetCount(f, BINDING_MIN, n)) return false;
  t.images.resize(n);
  for (auto &b : t.images) {
    UInt sampler;
    if (!f.get(&sampler, 4) || sampler >= UInt(GPU::SAMPLERS) || !GetName(f, b.second)) return false;
    b.first = Int(sampler);
  }
  return ParseRanges(f, t.ranges[0], GPU::VERTEX_REGISTERS) && ParseRanges(f, t.ranges[1], GPU::PIXEL_REGISTERS);
}

Bool ParseFile(File &f, ParsedFile &p) {
  UInt magic, reserved, version, n;
  if (!f.get(&magic, 4) || magic != 0x52444853u || !f.get(&reserved, 4) || reserved != 0) return false;
  if (!f.getVarUInt(version) || version != 0) return false;
  if (!GetCount(f, CONSTANT_MIN, n)) return false;
  p.constants.resize(n);
  for (ParsedConstant &c : p.constants)
    if (!ParseConstant(f, c)) return false;
  if (!GetCount(f, STR_MIN, n)) return false;
  p.images.resize(n);
  for (AnsiStr &name : p.images)
    if (!GetName(f, name)) return false;
  for (auto &stages : p.stages) {
    if (!GetCount(f, 4, n)) return false;
    stages.resize(n);
    for (auto &s : stages) {
      Int size;
      if (!f.get(&size, 4)) return false;
      if (size < 0) size = 0;
      if (size > f.left()) return false;
      s = {f.pos(), size};
      f.skip(size);
    }
  }
  if (!GetCount(f, TECH_MIN, n)) return false;
  p.techs.resize(n);
  for (UInt i = 0; i < n; i++)
    if (!ParseTech(f, p.techs[i], i ? &p.techs[i - 1] : nullptr)) return false;
  return true;
}

// A range of this file against the constant it names, as the file defines it or as it is
// already defined.
Bool RangeFits(const ParsedRange &r, Int registerSize) { return Long(r.offset) + Long(r.count) * 16 <= registerSize; }

} // namespace

// --- merging ---

[[noreturn]] static void ExitRedefined(const AnsiStr &constant, const Str &file) {
  Str text = u"Shader Param \"";
  text += Str(constant);
  text += u"\"\nfrom Shader File \"";
  text += file;
  text += u"\"\nAlready exists in Shader Constants Map but with different parameters";
  ExitWithError(text.text());
}

static Bool SameDefinition(Int sourceSize, Int registerSize, Int elements, const Mems<ShaderTranslation> &copies,
                           const ParsedConstant &c) {
  if (sourceSize != c.sourceSize || registerSize != c.registerSize || elements != c.elements || copies.count != c.copies.count)
    return false;
  for (Int i = 0; i < c.copies.count; i++) {
    const ShaderTranslation &a = copies[i], &b = c.copies[i];
    if (a.src != b.src || a.dst != b.dst || a.size != b.size) return false;
  }
  return true;
}

namespace {

struct TextLess {
  bool operator()(CChar8 *a, CChar8 *b) const { return std::strcmp(a, b) < 0; } // as CompareShaderName
};

struct Verdict {
  enum Kind { ACCEPTED, REFUSED, REDEFINED, UNDEFINED } kind = ACCEPTED;
  const AnsiStr *constant = nullptr; // the constant redefined with other sizes
};

// The whole file against its own constants and those already defined, before anything global
// changes: a refused file leaves no trace. Called under the constants' lock.
Verdict CheckAgainstTables(const ParsedFile &p) {
  std::map<CChar8 *, const ParsedConstant *, TextLess> own; // the file's first definition of each name
  for (const ParsedConstant &c : p.constants) {
    const ShaderParam *param = ShaderConstants.find(c.name);
    if (param && param->defined()) {
      if (!SameDefinition(param->sourceSize, param->registerSize, param->elements, param->fileCopies, c))
        return {Verdict::REDEFINED, &c.name};
      continue;
    }
    auto it = own.find(c.name.text());
    if (it == own.end())
      own.emplace(c.name.text(), &c);
    else if (!SameDefinition(it->second->sourceSize, it->second->registerSize, it->second->elements, it->second->copies, c))
      return {Verdict::REDEFINED, &c.name};
  }
  for (const ParsedTech &t : p.techs)
    for (const auto &ranges : t.ranges)
      for (const ParsedRange &r : ranges) {
        Int registerSize;
        auto it = own.find(r.name.text());
        if (it != own.end()) {
          registerSize = it->second->registerSize;
        } else {
          const ShaderParam *param = ShaderConstants.find(r.name);
          if (!param || !param->defined()) return {Verdict::UNDEFINED};
          registerSize = param->registerSize;
        }
        if (!RangeFits(r, registerSize)) return {Verdict::REFUSED};
      }
  return {};
}

} // namespace

// --- loading ---

Bool Shader::load(const Str &name) {
  del();
  // The pak set's lock comes before DisplayLock, and reading a file needs no device: a caller that
  // holds DisplayLock (the display's creation) steps out while the file is read.
  DisplayLockStepOut out;
  File f;
  if (!f.read(MainShader.folder + name)) return false;
  return load(f, name);
}

Bool Shader::load(File &f, const Str &name) {
  del();
  ParsedFile p;
  if (!ParseFile(f, p)) return false;

  // Checked and defined in one hold of the map's lock, so that two files never define one at once
  // and nothing can define a name between the check and the definition. The fatal ends come after
  // the lock is given back.
  Verdict verdict;
  {
    ThreadLockGuard guard(ShaderConstants.threadLock);
    verdict = CheckAgainstTables(p);
    if (verdict.kind == Verdict::ACCEPTED)
      for (const ParsedConstant &c : p.constants) {
        ShaderParam *param = ShaderConstants(c.name);
        if (!param->defined()) // else the same definition, checked above
          param->define(c.sourceSize, c.registerSize, c.elements, c.copies, c.initial.empty() ? nullptr : c.initial.data());
      }
  }
  if (verdict.kind == Verdict::REDEFINED) ExitRedefined(*verdict.constant, name);
  if (verdict.kind == Verdict::UNDEFINED) ExitWithError("Shader Technique refers to non existing constant");
  if (verdict.kind == Verdict::REFUSED) return false;
  // From here on nothing refuses the file.
  for (const AnsiStr &image : p.images) ShaderImages(image);

  for (Int kind = 0; kind < 2; kind++) {
    Mems<ShaderCode> &list = kind ? pixelShaders : vertexShaders;
    list.setNum(Int(p.stages[kind].size()));
    for (Int i = 0; i < list.count; i++) {
      ShaderCode &code = list[i];
      code.size = p.stages[kind][size_t(i)].second;
      code.code = static_cast<Byte *>(AllocBytes(code.size + 1));
      f.pos(p.stages[kind][size_t(i)].first);
      f.get(code.code, code.size);
      code.code[code.size] = 0;
    }
  }

  techs.setNum(Int(p.techs.size()));
  for (Int i = 0; i < techs.count; i++) {
    ParsedTech &src = p.techs[size_t(i)];
    ShaderTech &t = techs[i];
    t.name = src.name;
    t.vertexShader = src.vertexShader;
    t.pixelShader = src.pixelShader;
    t.images.setNum(Int(src.images.size()));
    for (Int b = 0; b < t.images.count; b++)
      t.images[b] = {src.images[size_t(b)].first, ShaderImages(src.images[size_t(b)].second)};
    for (Int kind = 0; kind < 2; kind++) {
      Mems<ShaderTechRange> &ranges = kind ? t.pixelRanges : t.vertexRanges;
      ranges.setNum(Int(src.ranges[kind].size()));
      for (Int r = 0; r < ranges.count; r++) {
        const ParsedRange &pr = src.ranges[kind][size_t(r)];
        ShaderParam *param = ShaderConstants.find(pr.name); // defined and checked above
        ranges[r] = {pr.start, pr.count, param->data + pr.offset, param->changed, param};
      }
    }
  }
  return true;
}

void Shader::del() {
  techs.del(); // programs first: they are linked from the stages
  vertexShaders.del();
  pixelShaders.del();
}

// --- lookup ---

ShaderTech *Shader::findTech(const AnsiStr &name, AnsiStr *reason) {
  if (!name.length()) return nullptr;
  Bool found;
  Int i = BinarySearchIndex(techs.count, found, [&](Int j) { return KeyFirst(CompareShaderName(name, techs[j].name)); });
  if (found) return techs[i].createShaders(*this) ? &techs[i] : nullptr;
  if (reason) *reason = "Technique not found in shader.";
  return nullptr;
}

ShaderTech *Shader::lookupTech(const AnsiStr &name) { return findTech(name, nullptr); }

ShaderTech *Shader::requireTech(const AnsiStr &name) {
  if (!name.length()) return nullptr;
  AnsiStr reason;
  if (ShaderTech *t = findTech(name, &reason)) return t;
  CChar *file = ShaderStore.fileName(this);
  Str text = u"Error accessing ShaderTech \"";
  text += Str(name);
  text += u"\" in Shader \"";
  if (file) text += file;
  text += u"\".";
  if (reason.length()) {
    text += u"\n";
    text += Str(reason);
  }
  ExitWithError(text.text());
}

// --- technique names ---

Str TechNameOf(CChar8 *prefix, const UInt *switches, Int count) {
  Str name = prefix;
  for (Int i = 0; i < count; i++) {
    UInt s = switches[i];
    Char digits[10];
    Int n = 0;
    do digits[n++] = Char(u'0' + s % 10);
    while (s /= 10);
    while (n) name += digits[--n];
  }
  return name;
}

} // namespace KV
