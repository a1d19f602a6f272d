// Shader family packing: description parser, stage building through glslangValidator, the
// "SHDR" writer.
// Sections: text helpers, description, validator, stages, building, writing.
#include "tools/shaderpack/ShaderPack.h"

#include "graphics/MaterialTechName.h"

#include "misc/File.h"
#include "misc/Str.h"
#include "port/gpu/Device.h"
#include "port/os/Utf8.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

extern char **environ;

namespace KV {
namespace ShaderPack {

namespace fs = std::filesystem;

namespace {

using GPU::PIXEL_REGISTERS;
using GPU::PIXEL_SAMPLERS;
using GPU::VERTEX_REGISTERS;

// --- text helpers ---
Bool ReadText(const std::string &path, std::string &out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return !in.bad();
}

Bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
Bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

Bool IsIdentifier(const std::string &s) {
  if (s.empty() || !IsIdentStart(s[0])) return false;
  for (char c : s)
    if (!IsIdentChar(c)) return false;
  return true;
}

// Names are stored as 8-bit text and end up in GLSL: printable ASCII without spaces.
Bool IsName(const std::string &s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c <= ' ' || c >= 127) return false;
  return true;
}

Bool ParseInt(const std::string &s, Int &out) {
  if (s.empty() || s.size() > 9) return false;
  Int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

std::vector<std::string> SplitList(const std::string &s) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : s) {
    if (c == ',') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

Bool ParseInts(const std::string &s, Int count, std::vector<Int> &out) {
  std::vector<std::string> parts = SplitList(s);
  if (Int(parts.size()) != count) return false;
  out.clear();
  for (const std::string &p : parts) {
    Int v;
    if (!ParseInt(p, v)) return false;
    out.push_back(v);
  }
  return true;
}

Bool ParseFloats(const std::string &s, std::vector<Flt> &out) {
  out.clear();
  for (const std::string &p : SplitList(s)) {
    if (p.empty()) return false;
    char *end = nullptr;
    Flt v = std::strtof(p.c_str(), &end);
    if (*end || !std::isfinite(v)) return false;
    out.push_back(v);
  }
  return true;
}

std::vector<std::string> Words(const std::string &line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

} // namespace

// --- description ---
namespace {

struct Parser {
  const std::string &path;
  Int line = 0;
  std::string &error;

  Bool fail(const std::string &message) {
    error = path + ":" + std::to_string(line) + ": " + message;
    return false;
  }

  Bool constant(const std::vector<std::string> &w, ConstantDesc &c) {
    if (w.size() < 2 || !IsIdentifier(w[1])) return fail("a constant needs a name that is a GLSL identifier");
    c.name = w[1];
    c.line = line;
    Bool registers = false;
    for (size_t i = 2; i < w.size(); i++) {
      size_t eq = w[i].find('=');
      std::string key = w[i].substr(0, eq), value = eq == std::string::npos ? "" : w[i].substr(eq + 1);
      std::vector<Int> n;
      if (key == "registers" && ParseInt(value, c.registers) && c.registers > 0) {
        registers = true;
      } else if (key == "elements" && ParseInt(value, c.elements) && c.elements > 0) {
      } else if (key == "source" && ParseInt(value, c.source) && c.source > 0) {
      } else if (key == "stride" && ParseInts(value, 2, n)) {
        c.destStride = n[0];
        c.sourceStride = n[1];
      } else if (key == "copy" && ParseInts(value, 3, n) && n[2] > 0) {
        c.copies.push_back({UInt(n[0]), UInt(n[1]), UInt(n[2])});
      } else if (key == "default" && ParseFloats(value, c.defaults)) {
        c.hasDefault = true;
      } else {
        return fail("constant " + c.name + ": bad setting \"" + w[i] + "\"");
      }
    }
    if (!registers) return fail("constant " + c.name + ": registers=R is missing");
    Int elementBytes = c.registers * 16;
    if (Long(elementBytes) * c.elements > 0xFFFFFF) return fail("constant " + c.name + " is too large");
    if (c.elements == 1 && c.destStride >= 0) return fail("constant " + c.name + ": strides are for arrays");
    if (c.elements > 1) {
      if (c.destStride < 0) c.destStride = elementBytes;
      if (c.sourceStride < 0) c.sourceStride = c.sourceBytes();
      if (c.destStride > 0xFFFF || c.sourceStride > 0xFFFF) return fail("constant " + c.name + ": a stride above 65535");
      if (c.destStride > elementBytes) return fail("constant " + c.name + ": its elements run past its registers");
      if (c.sourceStride > c.sourceBytes()) return fail("constant " + c.name + ": its elements run past its source");
    }
    if (c.copies.empty()) c.copies.push_back({0, 0, UInt(c.sourceBytes())});
    if (c.elements > 1 && c.copies.size() > 0xFFFF) return fail("constant " + c.name + ": too many copies");
    for (const CopyEntry &e : c.copies)
      if (Long(e.source) + e.size > c.sourceBytes() || Long(e.dest) + e.size > elementBytes)
        return fail("constant " + c.name + ": a copy runs past its element");
    if (Long(c.defaults.size()) > Long(c.registerCount()) * 4)
      return fail("constant " + c.name + ": more defaults than its registers hold");
    return true;
  }

  Bool image(const std::vector<std::string> &w, ImageDesc &m) {
    if (w.size() < 3 || !IsIdentifier(w[1])) return fail("an image needs a name that is a GLSL identifier and a sampler");
    m.name = w[1];
    Bool sampler = false;
    for (size_t i = 2; i < w.size(); i++) {
      size_t eq = w[i].find('=');
      std::string key = w[i].substr(0, eq), value = eq == std::string::npos ? "" : w[i].substr(eq + 1);
      if (key == "sampler" && ParseInt(value, m.sampler) && m.sampler < PIXEL_SAMPLERS)
        sampler = true;
      else if (key == "type" && (value == "2d" || value == "3d" || value == "cube"))
        m.type = value;
      else
        return fail("image " + m.name + ": bad setting \"" + w[i] + "\"");
    }
    if (!sampler) return fail("image " + m.name + ": sampler=0..15 is missing");
    return true;
  }

  Bool tech(const std::vector<std::string> &w, TechDesc &t) {
    if (w.size() < 2 || !IsName(w[1])) return fail("a technique needs a name");
    t.name = w[1];
    t.line = line;
    for (size_t i = 2; i < w.size(); i++) {
      size_t eq = w[i].find('=');
      std::string name = w[i].substr(0, eq);
      if (!IsIdentifier(name) || name == "VERTEX" || name == "PIXEL")
        return fail("technique " + t.name + ": bad switch \"" + w[i] + "\"");
      if (eq != std::string::npos && (eq + 1 == w[i].size() || !IsName(w[i].substr(eq + 1))))
        return fail("technique " + t.name + ": bad switch value \"" + w[i] + "\"");
      t.switches.push_back(w[i]);
    }
    return true;
  }
};

} // namespace

namespace {

// Deeper nesting than this is taken for an include cycle.
constexpr Int INCLUDE_DEPTH = 8;

struct DescriptionReader {
  Description &out;
  std::string &error;
  std::set<std::string> names, techNames;

  // One file; an included one may not name the family's GLSL.
  Bool read(const std::string &path, Int depth) {
    std::string text;
    if (!ReadText(path, text)) {
      error = path + ": can't read the description";
      return false;
    }
    Parser p{path, 0, error};
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      p.line++;
      size_t hash = line.find('#');
      if (hash != std::string::npos) line.erase(hash);
      std::vector<std::string> w = Words(line);
      if (w.empty()) continue;
      if (w[0] == "glsl") {
        if (depth > 0) return p.fail("an included description names no GLSL");
        if (w.size() != 2 || !out.glslPath.empty()) return p.fail("one \"glsl FILE\" statement is expected");
        out.glslPath = (fs::path(path).parent_path() / w[1]).string();
      } else if (w[0] == "include") {
        if (w.size() != 2) return p.fail("\"include FILE\" names one file");
        if (depth + 1 >= INCLUDE_DEPTH) return p.fail("includes nest too deeply (a cycle?)");
        if (!read((fs::path(path).parent_path() / w[1]).string(), depth + 1)) return false;
      } else if (w[0] == "constant") {
        ConstantDesc c;
        if (!p.constant(w, c)) return false;
        if (!names.insert(c.name).second) return p.fail(c.name + " is declared twice");
        out.constants.push_back(c);
      } else if (w[0] == "image") {
        ImageDesc m;
        if (!p.image(w, m)) return false;
        if (!names.insert(m.name).second) return p.fail(m.name + " is declared twice");
        out.images.push_back(m);
      } else if (w[0] == "family") {
        if (depth > 0) return p.fail("an included description names no family");
        if (w.size() < 2 || !out.family.empty()) return p.fail("one \"family NAME\" statement is expected");
        for (size_t i = 1; i < w.size(); i++) out.family += (i > 1 ? " " : "") + w[i];
      } else if (w[0] == "generate") {
        if (depth > 0) return p.fail("an included description generates no techniques");
        GenerateDesc g;
        if (w.size() < 2 || !IsName(w[1])) return p.fail("\"generate PREFIX SWITCH...\" needs a prefix");
        g.prefix = w[1];
        g.line = p.line;
        for (size_t i = 2; i < w.size(); i++) {
          if (!IsIdentifier(w[i]) || w[i] == "VERTEX" || w[i] == "PIXEL") return p.fail("bad switch \"" + w[i] + "\"");
          g.switches.push_back(w[i]);
        }
        out.generated.push_back(g);
      } else if (w[0] == "tech") {
        TechDesc t;
        if (!p.tech(w, t)) return false;
        if (!techNames.insert(t.name).second) return p.fail("technique " + t.name + " is declared twice");
        out.techs.push_back(t);
      } else {
        return p.fail("unknown statement \"" + w[0] + "\"");
      }
    }
    return true;
  }
};

} // namespace

Bool ParseDescription(const std::string &path, Description &out, std::string &error) {
  out = Description();
  out.path = path;
  DescriptionReader reader{out, error, {}, {}};
  if (!reader.read(path, 0)) return false;
  if (out.glslPath.empty()) {
    error = path + ":0: no \"glsl FILE\" statement";
    return false;
  }
  if (out.family.empty() != out.generated.empty()) {
    error = path + ":0: \"family\" and \"generate\" go together";
    return false;
  }
  return out.family.empty() || GenerateTechs(out, error);
}

Bool GenerateTechs(Description &desc, std::string &error) {
  Memc<AnsiStr> names;
  if (!MaterialTechNames(desc.family.c_str(), names)) {
    error = desc.path + ": \"" + desc.family + "\" is no material family";
    return false;
  }
  std::set<std::string> declared;
  for (const TechDesc &t : desc.techs) declared.insert(t.name);
  for (Int i = 0; i < names.count; i++) {
    const std::string name = names[i].text();
    const GenerateDesc *match = nullptr;
    for (const GenerateDesc &g : desc.generated)
      if (name.compare(0, g.prefix.size(), g.prefix) == 0 && name.size() == g.prefix.size() + g.switches.size() &&
          name.find_first_not_of("0123456789", g.prefix.size()) == std::string::npos)
        match = &g;
    if (!match) {
      error = desc.path + ": technique " + name + " of the family \"" + desc.family + "\" has no generate line";
      return false;
    }
    if (!declared.insert(name).second) {
      error = desc.path + ": technique " + name + " is declared and generated";
      return false;
    }
    TechDesc t;
    t.name = name;
    t.line = match->line;
    for (size_t k = 0; k < match->switches.size(); k++)
      t.switches.push_back(match->switches[k] + "=" + name[match->prefix.size() + k]);
    desc.techs.push_back(t);
  }
  return true;
}

// --- validator ---
namespace {

// Runs the validator with args; its standard output in output, and what it said on both its
// outputs in messages. The exit code, or -1 when it could not be run. No shell is involved:
// arguments reach it as they are.
Int RunValidator(const std::string &validator, const std::vector<std::string> &args, const std::string &folder,
                 std::string &output, std::string &messages) {
  std::vector<std::string> all = {validator};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &a : all) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::string outPath = folder + "/stdout.txt", errPath = folder + "/stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, validator.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  output.clear();
  if (rc != 0) {
    messages = "can't run " + validator + ": " + std::strerror(rc);
    return -1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) {
      messages = "lost " + validator;
      return -1;
    }
  std::string errors;
  if (!ReadText(outPath, output)) output.clear();
  if (!ReadText(errPath, errors)) errors.clear();
  messages = output + errors;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && messages.empty()) messages = "can't run " + validator;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder for the validator's files, removed with them.
struct WorkFolder {
  std::string path;
  WorkFolder() {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/shaderpack_XXXXXX";
    if (mkdtemp(&pattern[0])) path = pattern;
  }
  ~WorkFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  std::string operator/(const char *name) const { return path + "/" + name; }
};

Bool WriteText(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out.flush());
}

} // namespace

// --- stages ---
namespace {

enum Stage { VERTEX_STAGE, PIXEL_STAGE };

// What a preprocessed stage names: for each constant the highest literal register index used, or
// -1 when some use has another index (all registers are then sent); and the images.
struct Uses {
  std::map<std::string, Int> constants;
  std::set<std::string> images;
};

// Literal register index after a name: "(" digits ")" with spaces allowed; -1 when it is not one.
Int LiteralIndex(const std::string &text, size_t p) {
  auto skip = [&] {
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\n' || text[p] == '\r')) p++;
  };
  skip();
  if (p >= text.size() || text[p] != '(') return -1;
  p++;
  skip();
  size_t start = p;
  while (p < text.size() && text[p] >= '0' && text[p] <= '9') p++;
  std::string digits = text.substr(start, p - start);
  if (p < text.size() && (text[p] == 'u' || text[p] == 'U')) p++;
  skip();
  Int v;
  if (p >= text.size() || text[p] != ')' || !ParseInt(digits, v)) return -1;
  return v;
}

Uses FindUses(const Description &desc, const std::string &text) {
  std::map<std::string, const ConstantDesc *> constants;
  for (const ConstantDesc &c : desc.constants) constants[c.name] = &c;
  std::set<std::string> images;
  for (const ImageDesc &m : desc.images) images.insert(m.name);
  Uses uses;
  for (size_t i = 0; i < text.size();) {
    if (!IsIdentStart(text[i]) || (i > 0 && IsIdentChar(text[i - 1]))) {
      i++;
      continue;
    }
    size_t start = i;
    while (i < text.size() && IsIdentChar(text[i])) i++;
    std::string word = text.substr(start, i - start);
    if (constants.count(word)) {
      Int index = LiteralIndex(text, i);
      auto it = uses.constants.find(word);
      if (it == uses.constants.end())
        uses.constants[word] = index;
      else if (it->second >= 0)
        it->second = index < 0 ? -1 : std::max(it->second, index);
    } else if (images.count(word)) {
      uses.images.insert(word);
    }
  }
  return uses;
}

// The constant macros and sampler declarations that go in front of a stage's source.
struct Prelude {
  std::string text;
  std::vector<Range> ranges;
  std::vector<Binding> images;
};

Bool MakePrelude(const Description &desc, Stage stage, const Uses &uses, const std::string &tech, Prelude &out,
                 std::string &error) {
  const char *file = stage == VERTEX_STAGE ? "VC" : "PC";
  Int size = stage == VERTEX_STAGE ? VERTEX_REGISTERS : PIXEL_REGISTERS;
  const char *stageName = stage == VERTEX_STAGE ? "vertex" : "pixel";
  std::string text = std::string("uniform vec4 ") + file + "[" + std::to_string(size) + "];\n";
  // The device keeps the user clip plane (in clip space) in the last vertex register. It reaches
  // the program as a uniform of its own: an array read at its last element is as long as the file,
  // and the GL driver copies every element of it at each change.
  Int limit = size;
  if (stage == VERTEX_STAGE) {
    limit = size - 1;
    text += "uniform vec4 VCClip;\n#define CLIP_PLANE VCClip\n";
  }
  Int next = 0;
  for (const ConstantDesc &c : desc.constants) {
    auto it = uses.constants.find(c.name);
    if (it == uses.constants.end()) continue;
    Int count = it->second < 0 ? c.registerCount() : it->second + 1;
    if (count > c.registerCount()) {
      error = "technique " + tech + ": " + c.name + "(" + std::to_string(it->second) + ") is past its " +
              std::to_string(c.registerCount()) + " registers";
      return false;
    }
    if (next + count > limit) {
      error = "technique " + tech + ": the " + stageName + " stage needs more than " + std::to_string(limit) +
              " constant registers";
      return false;
    }
    text += "#define " + c.name + "(i) " + file + "[" + std::to_string(next) + " + (i)]\n";
    out.ranges.push_back({c.name, UInt(next), UInt(count), 0});
    next += count;
  }
  // Each image keeps its described sampler; where two of a technique's images share one, the later
  // takes the lowest sampler no image of the technique asks for (bindings are per technique).
  // A vertex stage's images take the device's vertex samplers in description order.
  std::set<Int> wanted, samplers;
  for (const ImageDesc &m : desc.images)
    if (uses.images.count(m.name)) wanted.insert(m.sampler);
  Int nextVertex = 0;
  for (const ImageDesc &m : desc.images) {
    if (!uses.images.count(m.name)) continue;
    const char *type = m.type == "cube" ? "samplerCube" : m.type == "3d" ? "sampler3D" : "sampler2D";
    if (stage == VERTEX_STAGE) {
      if (nextVertex >= GPU::SAMPLERS - GPU::VERTEX_SAMPLER0) {
        error = "technique " + tech + ": its vertex stage samples more than " +
                std::to_string(GPU::SAMPLERS - GPU::VERTEX_SAMPLER0) + " images";
        return false;
      }
      std::string sampler = "VS" + std::to_string(nextVertex);
      text += std::string("uniform ") + type + " " + sampler + ";\n#define " + m.name + " " + sampler + "\n";
      out.images.push_back({UInt(GPU::VERTEX_SAMPLER0 + nextVertex), m.name});
      nextVertex++;
      continue;
    }
    Int unit = m.sampler;
    if (samplers.count(unit)) {
      unit = -1;
      for (Int s = 0; s < PIXEL_SAMPLERS && unit < 0; s++)
        if (!wanted.count(s) && !samplers.count(s)) unit = s;
      if (unit < 0) {
        error = "technique " + tech + ": its images need more than " + std::to_string(PIXEL_SAMPLERS) + " samplers";
        return false;
      }
    }
    samplers.insert(unit);
    std::string sampler = "S" + std::to_string(unit);
    text += std::string("uniform ") + type + " " + sampler + ";\n#define " + m.name + " " + sampler + "\n";
    out.images.push_back({UInt(unit), m.name});
  }
  out.text = text;
  return true;
}

// Stages whose preprocessed text is equal compile to equal stored text: a family's techniques that
// differ only in switches a stage ignores are compiled, and their stage pairs linked, once.
struct StageCache {
  struct Entry {
    Int id;
    std::string code;
    Prelude prelude;
  };
  std::mutex lock;
  std::map<std::string, Entry> stages[2];
  std::set<std::pair<Int, Int>> linked;
};

struct StageBuilder {
  const Description &desc;
  const std::string &validator;
  const WorkFolder &work;
  const std::string &glsl; // the family's source
  const std::string &body; // the source after its "#version" line
  std::string &error;
  StageCache &cache;
  Int ids[2] = {-1, -1}; // of the stages last built

  std::vector<std::string> defineArgs(Stage stage, const TechDesc &t) const {
    std::vector<std::string> args = {stage == VERTEX_STAGE ? "-DVERTEX" : "-DPIXEL"};
    for (const std::string &s : t.switches) args.push_back("-D" + s);
    return args;
  }

  // False with the validator's messages in output.
  Bool run(const std::vector<std::string> &args, std::string &output) {
    std::string messages;
    if (RunValidator(validator, args, work.path, output, messages) == 0) return true;
    output = messages;
    return false;
  }

  Bool fail(const TechDesc &t, Stage stage, const std::string &what, const std::string &output) {
    error = desc.path + ":" + std::to_string(t.line) + ": technique " + t.name + ", " +
            (stage == VERTEX_STAGE ? "vertex" : "pixel") + " stage of " + desc.glslPath + ": " + what + "\n" + output;
    return false;
  }

  // The stage's stored text (preprocessed, constants and images resolved) and what it reads.
  Bool build(const TechDesc &t, Stage stage, std::string &code, Prelude &prelude) {
    const char *ext = stage == VERTEX_STAGE ? "vert" : "frag";
    std::string source = work / (std::string("source.") + ext).c_str();
    std::vector<std::string> defines = defineArgs(stage, t);
    std::string output;

    // What the stage names, with this technique's switches in force.
    if (!WriteText(source, glsl)) return fail(t, stage, "can't write a work file", "");
    std::vector<std::string> args = {"-E"};
    args.insert(args.end(), defines.begin(), defines.end());
    args.push_back(source);
    if (!run(args, output)) return fail(t, stage, "preprocessing failed", output);
    {
      std::lock_guard<std::mutex> g(cache.lock);
      auto it = cache.stages[stage].find(output);
      if (it != cache.stages[stage].end()) {
        code = it->second.code;
        prelude = it->second.prelude;
        ids[stage] = it->second.id;
        return true;
      }
    }
    const std::string preprocessed = output;
    if (!MakePrelude(desc, stage, FindUses(desc, output), t.name, prelude, error)) {
      error = desc.path + ":" + std::to_string(t.line) + ": " + error;
      return false;
    }

    // Compiled with the prelude; "#line" keeps the messages on the family source's lines.
    std::string full = "#version 330 core\n" + prelude.text + "#line 2\n" + body;
    if (!WriteText(source, full)) return fail(t, stage, "can't write a work file", "");
    args = {"-l"}; // the validator takes -D only when linking
    args.insert(args.end(), defines.begin(), defines.end());
    args.push_back(source);
    if (!run(args, output)) return fail(t, stage, "compiling failed", output);

    args[0] = "-E";
    if (!run(args, output)) return fail(t, stage, "preprocessing failed", output);
    // The "#line" kept by the preprocessor would number the stored text's lines wrongly.
    code.clear();
    std::istringstream lines(output);
    for (std::string l; std::getline(lines, l);)
      if (l.compare(0, 5, "#line") != 0) code += l + "\n";
    std::lock_guard<std::mutex> g(cache.lock);
    auto &stages = cache.stages[stage];
    auto it = stages.emplace(preprocessed, StageCache::Entry{Int(stages.size()), code, prelude}).first;
    ids[stage] = it->second.id;
    return true;
  }

  // The two stored stages linked together, as the game will link them.
  Bool link(const TechDesc &t, const std::string &vertex, const std::string &pixel) {
    const std::pair<Int, Int> pair(ids[VERTEX_STAGE], ids[PIXEL_STAGE]);
    {
      std::lock_guard<std::mutex> g(cache.lock);
      if (cache.linked.count(pair)) return true;
    }
    std::string vs = work / "stage.vert", ps = work / "stage.frag", output;
    if (!WriteText(vs, vertex) || !WriteText(ps, pixel)) return fail(t, PIXEL_STAGE, "can't write a work file", "");
    if (run({"-l", vs, ps}, output)) {
      std::lock_guard<std::mutex> g(cache.lock);
      cache.linked.insert(pair);
      return true;
    }
    error = desc.path + ":" + std::to_string(t.line) + ": technique " + t.name + ": linking its stages failed\n" + output;
    return false;
  }
};

UInt AddCode(std::vector<std::string> &list, const std::string &code) {
  for (size_t i = 0; i < list.size(); i++)
    if (list[i] == code) return UInt(i);
  list.push_back(code);
  return UInt(list.size() - 1);
}

} // namespace

// --- building ---
namespace {

// The source with every line '#include "FILE"' replaced by that file (relative to the including
// one), so the validator and the stored stages see one text. "#line" keeps the including file's
// numbering after each inclusion.
Bool ReadGlsl(const std::string &path, Int depth, std::string &out, std::string &error) {
  std::string text;
  if (!ReadText(path, text)) {
    error = path + ": can't read it";
    return false;
  }
  out.clear();
  std::istringstream in(text);
  Int number = 0;
  for (std::string line; std::getline(in, line);) {
    number++;
    std::vector<std::string> w = Words(line);
    if (w.size() == 2 && w[0] == "#include") {
      const std::string &name = w[1];
      if (name.size() < 3 || name.front() != '"' || name.back() != '"') {
        error = path + ":" + std::to_string(number) + ": #include \"FILE\" is expected";
        return false;
      }
      if (depth + 1 >= INCLUDE_DEPTH) {
        error = path + ":" + std::to_string(number) + ": includes nest too deeply (a cycle?)";
        return false;
      }
      std::string included;
      if (!ReadGlsl((fs::path(path).parent_path() / name.substr(1, name.size() - 2)).string(), depth + 1, included, error))
        return false;
      out += "#line 1\n" + included + "#line " + std::to_string(number + 1) + "\n";
      continue;
    }
    out += line + "\n";
  }
  return true;
}

} // namespace

Bool BuildFamily(const Description &desc, const std::string &validator, Family &out, std::string &error) {
  out = Family();
  out.desc = desc;
  std::string glsl;
  if (!ReadGlsl(desc.glslPath, 0, glsl, error)) return false;
  size_t eol = glsl.find('\n');
  std::string first = glsl.substr(0, eol);
  if (!first.empty() && first.back() == '\r') first.pop_back();
  if (first != "#version 330 core") {
    error = desc.glslPath + ":1: the source must start with \"#version 330 core\"";
    return false;
  }
  std::string body = eol == std::string::npos ? "" : glsl.substr(eol + 1);

  std::vector<const TechDesc *> techs;
  for (const TechDesc &t : desc.techs) techs.push_back(&t);
  // The reader's binary search compares names by unsigned byte; std::string compares char, which
  // agrees for the ASCII names a description allows.
  std::sort(techs.begin(), techs.end(), [](const TechDesc *a, const TechDesc *c) { return a->name < c->name; });

  // Techniques are built on several threads, each with its own work folder; the results are
  // gathered in name order, so the file and the first error reported do not depend on timing.
  struct Result {
    std::string vertex, pixel, error;
    Prelude vp, pp;
    Bool ok = false;
  };
  std::vector<Result> results(techs.size());
  std::atomic<size_t> next{0};
  StageCache cache;
  auto worker = [&] {
    WorkFolder work;
    for (size_t i; (i = next++) < techs.size();) {
      Result &r = results[i];
      if (work.path.empty()) {
        r.error = "can't make a work folder";
        continue;
      }
      StageBuilder b{desc, validator, work, glsl, body, r.error, cache};
      r.ok = b.build(*techs[i], VERTEX_STAGE, r.vertex, r.vp) && b.build(*techs[i], PIXEL_STAGE, r.pixel, r.pp) &&
             b.link(*techs[i], r.vertex, r.pixel);
    }
  };
  size_t threads = std::min<size_t>(techs.size(), std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (size_t i = 1; i < threads; i++) pool.emplace_back(worker);
  worker();
  for (std::thread &t : pool) t.join();

  for (size_t i = 0; i < techs.size(); i++) {
    Result &r = results[i];
    if (!r.ok) {
      error = r.error;
      return false;
    }
    BuiltTech bt;
    bt.name = techs[i]->name;
    bt.vertexShader = AddCode(out.vertexCode, r.vertex);
    bt.pixelShader = AddCode(out.pixelCode, r.pixel);
    bt.images = r.pp.images;
    bt.images.insert(bt.images.end(), r.vp.images.begin(), r.vp.images.end());
    bt.vertexRanges = r.vp.ranges;
    bt.pixelRanges = r.pp.ranges;
    out.techs.push_back(bt);
  }
  return true;
}

// --- writing ---
namespace {

void PutName(File &f, const std::string &name) { f.putStr(name.c_str()); }

void PutConstant(File &f, const ConstantDesc &c) {
  PutName(f, c.name);
  f.putUInt(UInt(c.sourceBytes() * c.elements));
  f.putUInt(UInt(c.registerCount() * 16));
  f.putUInt(UInt(c.elements));
  if (c.elements <= 1) {
    f.putUInt(UInt(c.copies.size()));
  } else {
    f.put(UShort(c.destStride));
    f.put(UShort(c.sourceStride));
    f.put(UShort(c.copies.size()));
  }
  for (const CopyEntry &e : c.copies) f.putUInt(e.source).putUInt(e.dest).putUInt(e.size);
  f.putByte(c.hasDefault ? 1 : 0);
  if (c.hasDefault) {
    std::vector<Flt> image(size_t(c.registerCount()) * 4, 0.0f);
    std::copy(c.defaults.begin(), c.defaults.end(), image.begin());
    f.put(image.data(), Int(image.size() * sizeof(Flt)));
  }
}

void PutRanges(File &f, const std::vector<Range> &ranges) {
  f.putUInt(UInt(ranges.size()));
  for (const Range &r : ranges) {
    PutName(f, r.constant);
    f.putUInt(r.start).putUInt(r.count).putUInt(r.offset);
  }
}

// A stage's code is its GLSL text with the terminating 0, so it can be handed on as it is.
void PutCode(File &f, const std::vector<std::string> &list) {
  f.putUInt(UInt(list.size()));
  for (const std::string &code : list) {
    f.putUInt(UInt(code.size() + 1));
    f.put(code.c_str(), Int(code.size() + 1));
  }
}

} // namespace

Bool WriteShaderFile(const Family &family, const std::string &path, std::string &error) {
  File f;
  f.writeMemory();
  f.put("SHDR", 4);
  f.putUInt(0);
  f.putVarUInt(0);
  f.putUInt(UInt(family.desc.constants.size()));
  for (const ConstantDesc &c : family.desc.constants) PutConstant(f, c);
  f.putUInt(UInt(family.desc.images.size()));
  for (const ImageDesc &m : family.desc.images) PutName(f, m.name);
  PutCode(f, family.vertexCode);
  PutCode(f, family.pixelCode);
  f.putUInt(UInt(family.techs.size()));
  for (const BuiltTech &t : family.techs) {
    PutName(f, t.name);
    f.putUInt(t.vertexShader).putUInt(t.pixelShader);
    f.putUInt(UInt(t.images.size()));
    for (const Binding &b : t.images) {
      f.putUInt(b.sampler);
      PutName(f, b.image);
    }
    PutRanges(f, t.vertexRanges);
    PutRanges(f, t.pixelRanges);
  }

  std::vector<Byte> bytes(size_t(f.size()));
  f.pos(0);
  if (!f.get(bytes.data(), Int(bytes.size()))) {
    error = "can't assemble the shader file";
    return false;
  }
  std::string temp = path + ".part";
  File disk;
  Bool ok = disk.write(Str(OS::TextFromUtf8(temp.c_str()).c_str())) && disk.put(bytes.data(), Int(bytes.size())) &&
            disk.flush();
  disk.close();
  std::error_code ec;
  if (ok) fs::rename(temp, path, ec);
  if (!ok || ec) {
    fs::remove(temp, ec);
    error = "can't write " + path;
    return false;
  }
  return true;
}

} // namespace ShaderPack
} // namespace KV
