// The code editor's text model: loading and classifying a 20,000-line source (the engine's
// headers one after another) against a plain loop that reads the same file and splits it into the
// same tokens with a hand-written scanner; and typing 1,000 characters into the middle of it, each
// keystroke relinked and its line's mark-up rebuilt (the slowest keystroke is the counter
// "slowest_ms", the goal is under 16 ms); and the header parse of every public engine header (KV.h
// and all it includes) against the compiler's syntax check of the same header in one process that
// the benchmark starts; the statement checker over every function body of a 5,000-line source (the
// engine's misc/ and math/ sources one after another) beside the declarations parse of the same
// file alone; and typing into the middle of a 200-line function, each keystroke re-checking it
// (the slowest keystroke is "slowest_ms", the goal is under 16 ms). The data file: the generator
// over the engine's headers (with the file's size), loading the built file beside only reading its
// bytes (goal at most 3 times), and a suggestion refresh after "obj." on a class of 200 members
// (goal under 5 ms).
#include "edit/code/CodeData.h"
#include "edit/code/Preprocess.h"
#include "edit/code/Suggest.h"
#include "misc/Char.h"
#include "misc/File.h"
#include "edit/code/Source.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <algorithm>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" char **environ;

using namespace KV;

namespace {

// The sources written for the run, removed when it ends.
struct TempFiles {
  std::vector<std::string> paths;
  ~TempFiles() {
    for (const std::string &p : paths) std::remove(p.c_str());
  }
};
TempFiles &Temps() {
  static TempFiles t;
  return t;
}

const std::string &SourcePath() {
  static std::string path;
  if (!path.empty()) return path;
  std::string all;
  Int lines = 0;
  std::vector<std::string> files;
  for (const char *dir : {"misc", "math", "graphics", "gui", "mesh", "game", "physics", "sound", "input", "edit", "port"})
    for (auto &e : std::filesystem::recursive_directory_iterator(std::string(KV_SOURCE_DIR) + "/" + dir))
      if (e.path().extension() == ".h") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  while (lines < 20000)
    for (const std::string &f : files) {
      std::ifstream in(f);
      for (std::string l; lines < 20000 && std::getline(in, l); lines++) all += l + "\n";
      if (lines >= 20000) break;
    }
  path = "/tmp/kv_code_bench_" + std::to_string(getpid()) + ".h";
  std::ofstream(path, std::ios::binary) << all;
  Temps().paths.push_back(path);
  return path;
}

// --- the reference: a hand-written loader and scanner over the same file ---
// It does the editor's job without its structures: the same decoding (the byte order mark, else
// the code page; UTF-8 and UTF-16 after their marks), the same line splitting (LF ends a line, a
// tab gives 3 spaces, other characters below 32 are dropped), and the same tokens with the same
// kinds (keywords, preprocessor words on directive lines, wide literal prefixes, runs of one class
// as one token). The first run checks that its tokens are the Source's, token for token.
struct RefToken {
  int col, length, type;
};
struct RefLine {
  std::u16string text;
  std::vector<RefToken> tokens;
};

bool Word(char16_t c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80; }
bool Digit(char16_t c) { return c >= '0' && c <= '9'; }

struct RefWords {
  std::vector<std::u16string> keywords, preproc; // sorted
  RefWords() {
    for (CChar8 *w : {"using", "namespace", "union", "struct", "class", "enum", "typedef", "operator", "public", "private",
                      "protected", "static", "extern", "const", "mutable", "explicit", "virtual", "volatile", "inline",
                      "__forceinline", "friend", "switch", "case", "default", "return", "break", "continue", "goto", "if",
                      "else", "for", "while", "do", "throw", "void", "bool", "char", "short", "int", "long", "float",
                      "double", "size_t", "intptr_t", "uintptr_t", "wchar_t", "__int8", "__int16", "__int32", "__int64",
                      "int8_t", "uint8_t", "int16_t", "uint16_t", "int32_t", "uint32_t", "int64_t", "uint64_t", "signed",
                      "unsigned", "template", "typename", "sizeof", "typeid", "dynamic_cast", "static_cast", "const_cast",
                      "reinterpret_cast", "__super", "this", "true", "false", "new", "delete", "__cdecl", "__stdcall",
                      "__fastcall", "__thiscall", "__declspec"})
      keywords.emplace_back(w, w + std::strlen(w));
    for (CChar8 *w : {"include", "if", "ifdef", "ifndef", "elif", "else", "endif", "define", "defined", "pack", "pragma"})
      preproc.emplace_back(w, w + std::strlen(w));
    std::sort(keywords.begin(), keywords.end());
    std::sort(preproc.begin(), preproc.end());
  }
  static bool In(const std::vector<std::u16string> &v, std::u16string_view w) {
    auto it = std::lower_bound(v.begin(), v.end(), w, [](const std::u16string &a, std::u16string_view b) { return std::u16string_view(a) < b; });
    return it != v.end() && std::u16string_view(*it) == w;
  }
};
const RefWords &Words() {
  static const RefWords w;
  return w;
}

// One line of a C++ source into tokens; comment carries a block comment from line to line,
// directive a directive continued by a final '\'.
void ScanLine(const std::u16string &s, bool &comment, bool &directive, std::vector<RefToken> &out) {
  const int n = int(s.size());
  bool preprocessor = directive;
  int i = 0;
  auto push = [&](int start, int end, int type) {
    // A run of one class is one token: a literal or a number right after one of its kind joins it.
    if (!out.empty() && type != 2 && out.back().type == type && out.back().col + out.back().length == start) out.back().length = end - out.back().col;
    else out.push_back({start, end - start, type});
  };
  while (i < n) {
    char16_t c = s[i];
    if (comment) {
      size_t e = s.find(u"*/", size_t(i));
      if (e == std::u16string::npos) break;
      i = int(e) + 2;
      comment = false;
      continue;
    }
    if (c == ' ') {
      i++;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '/') break;
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      comment = true;
      i += 2;
      continue;
    }
    int start = i;
    if (c == '"' || c == '\'') {
      for (i++; i < n && s[i] != c; i++)
        if (s[i] == '\\') i++;
      i = std::min(i + 1, n);
      push(start, i, c == '"' ? 6 : 8);
    } else if (Digit(c) || (c == '.' && i + 1 < n && Digit(s[i + 1]))) {
      while (i < n && (Word(s[i]) || (s[i] == '.'))) i++;
      // An 'L' that ends it before a quote is the literal's prefix.
      push(start, i - (i < n && (s[i] == '"' || s[i] == '\'') && s[i - 1] == 'L'), 10);
      if (out.back().col + out.back().length < i) i--;
    } else if (Word(c)) {
      while (i < n && Word(s[i])) i++;
      int end = i;
      const bool quote = i < n && (s[i] == '"' || s[i] == '\'');
      if (quote && (s[i - 1] == 'L' || (i - start == 1 && c == 'u'))) end = i - 1; // L"x", u"x": 16-bit
      if (end > start) {
        std::u16string_view w(s.data() + start, size_t(end - start));
        push(start, end, Words().In(Words().keywords, w) ? 3 : 4);
      }
      if (end < i) {
        const char16_t q = s[i];
        for (i++; i < n && s[i] != q; i++)
          if (s[i] == '\\') i++;
        i = std::min(i + 1, n);
        push(end, i, q == '"' ? 7 : 9);
      }
    } else if (c == '#' && (i + 1 >= n || s[i + 1] != '#') && (i == 0 || s[i - 1] != '#')) {
      for (i++; i < n && Word(s[i]) && !Digit(s[i]);) i++;
      push(start, i, 11);
      preprocessor = true;
    } else {
      char16_t b = i + 1 < n ? s[i + 1] : 0, d = i + 2 < n ? s[i + 2] : 0;
      int len = 1;
      if ((c == '<' || c == '>') && b == c && d == '=') len = 3;
      else if ((c == '!' || c == '<' || c == '>' || c == '=' || c == '%' || c == '*' || c == '/') && b == '=') len = c == '=' && d == '=' ? 3 : 2;
      else if (c == '!' && b == '!' && d == '=') len = 3;
      else if ((c == '+' || c == '-' || c == '&' || c == '|' || c == '^') && (b == '=' || b == c)) len = 2;
      else if (c == '-' && b == '>') len = d == '*' ? 3 : 2;
      else if ((c == ':' && b == ':') || (c == '.' && b == '*') || (c == '#' && b == '#')) len = 2;
      i += len;
      out.push_back({start, len, 2});
    }
  }
  if (preprocessor)
    for (RefToken &t : out)
      if (t.type == 4 && Words().In(Words().preproc, std::u16string_view(s.data() + t.col, size_t(t.length)))) t.type = 11;
  directive = preprocessor && n && s[n - 1] == '\\';
}

// The file's characters as the editor reads them, split into lines.
void RefLoad(const std::string &path, std::vector<RefLine> &lines) {
  lines.clear();
  std::FILE *f = std::fopen(path.c_str(), "rb");
  std::string bytes;
  if (f) {
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
  }
  const unsigned char *b = reinterpret_cast<const unsigned char *>(bytes.data()), *e = b + bytes.size();
  int encoding = 0; // the code page, UTF-16, UTF-8
  if (e - b >= 2 && b[0] == 0xFF && b[1] == 0xFE) encoding = 1, b += 2;
  else if (e - b >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) encoding = 2, b += 3;
  lines.emplace_back();
  std::u16string *line = &lines.back().text;
  auto put = [&](char16_t c) {
    if (c == '\n') {
      lines.emplace_back();
      line = &lines.back().text;
    } else if (c == '\t') line->append(3, u' ');
    else if (c >= 32) line->push_back(c);
  };
  while (b < e) {
    unsigned c = *b++;
    if (encoding == 1) put(char16_t(c | (b < e ? *b++ << 8 : 0)));
    else if (c < 0x80) put(char16_t(c));
    else if (encoding == 0) put(WidenChar(Char8(c)));
    else {
      auto next = [&]() -> unsigned { return b < e ? *b++ & 0x3Fu : 0u; };
      if ((c & 0xE0) != 0xE0) put(char16_t(((c << 6) & 0x7FF) | next()));
      else if (!(c & 0x10)) {
        unsigned c1 = next(), c2 = next();
        put(char16_t(((c & 0x0F) << 12) | c1 << 6 | c2));
      } else {
        unsigned c1 = next(), c2 = next(), c3 = next();
        unsigned code = (c & 0x07) << 18 | c1 << 12 | c2 << 6 | c3;
        if (code <= 0xFFFF) put(char16_t(code));
        else if (code > 0x10FFFF) put(u'?');
        else {
          code -= 0x10000;
          put(char16_t(0xD800 | code >> 10));
          put(char16_t(0xDC00 | (code & 0x3FF)));
        }
      }
    }
  }
  bool comment = false, directive = false;
  for (RefLine &l : lines) ScanLine(l.text, comment, directive, l.tokens);
}

// The first line whose tokens differ from the Source's, with both lists; empty when they agree.
std::string RefMismatch(const std::vector<RefLine> &ref, const Edit::Source &s) {
  if (Int(ref.size()) != s.lineCount()) return "line counts " + std::to_string(ref.size()) + " and " + std::to_string(s.lineCount());
  for (Int y = 0; y < s.lineCount(); y++) {
    const Memc<Token> &t = s.line(y).tokens;
    const std::vector<RefToken> &r = ref[size_t(y)].tokens;
    bool same = Int(r.size()) == t.count && ref[size_t(y)].text.size() == size_t(s.line(y).length());
    for (Int k = 0; same && k < t.count; k++)
      same = r[size_t(k)].col == t[k].col && r[size_t(k)].length == t[k].text.length && r[size_t(k)].type == t[k].type;
    if (same) continue;
    std::string m = "line " + std::to_string(y + 1) + ": reference";
    for (const RefToken &k : r) m += " " + std::to_string(k.col) + "+" + std::to_string(k.length) + ":" + std::to_string(k.type);
    m += "; source";
    for (Int k = 0; k < t.count; k++) m += " " + std::to_string(t[k].col) + "+" + std::to_string(t[k].text.length) + ":" + std::to_string(t[k].type);
    return m;
  }
  return std::string();
}

void Load_Scanner(benchmark::State &state) {
  const std::string &path = SourcePath();
  std::vector<RefLine> lines;
  {
    RefLoad(path, lines);
    Edit::Source s;
    s.load(Str(path.c_str()));
    const std::string m = RefMismatch(lines, s);
    if (!m.empty()) {
      state.SkipWithError(("the reference's tokens differ from the Source's, " + m).c_str());
      return;
    }
  }
  size_t tokens = 0;
  for (auto _ : state) {
    std::vector<RefLine> loaded;
    RefLoad(path, loaded);
    tokens = 0;
    for (const RefLine &l : loaded) tokens += l.tokens.size();
    benchmark::DoNotOptimize(tokens);
  }
  state.counters["tokens"] = double(tokens);
}
BENCHMARK(Load_Scanner)->Unit(benchmark::kMillisecond);

void Load_Source(benchmark::State &state) {
  const Str path(SourcePath().c_str());
  Int tokens = 0;
  for (auto _ : state) {
    Edit::Source s;
    s.load(path);
    tokens = 0; // the lines' own tokens, directives included, as the scanner counts them
    for (Int i = 0; i < s.lineCount(); i++) tokens += s.line(i).tokens.count;
    benchmark::DoNotOptimize(tokens);
  }
  state.counters["tokens"] = double(tokens);
}
BENCHMARK(Load_Source)->Unit(benchmark::kMillisecond);

// The longest of count keystrokes typed at the cursor from text (19 characters, repeated), each
// with its line's mark-up rebuilt, in milliseconds.
static double SlowestKeystroke(Edit::Source &s, const char *text, Int count) {
  double slowest = 0;
  for (Int i = 0; i < count; i++) {
    auto t0 = std::chrono::steady_clock::now();
    s.typeText(Str(Char(text[i % 19])));
    Str markup = s.lineMarkup(s.line(s.cursor.y));
    benchmark::DoNotOptimize(markup.data());
    slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return slowest;
}

void Typing_Source(benchmark::State &state) {
  const Str path(SourcePath().c_str());
  double slowest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Edit::Source s;
    s.load(path);
    s.cursor = Edit::Source::Pos(0, s.lineCount() / 2);
    state.ResumeTiming();
    slowest = std::max(slowest, SlowestKeystroke(s, "value = other + 1; ", 1000));
  }
  state.counters["slowest_ms"] = slowest;
}
BENCHMARK(Typing_Source)->Unit(benchmark::kMillisecond)->Iterations(2);

// One undo step of the whole file (the snapshot and its compression), the part of a keystroke
// that starts a new step.
void UndoStep_Source(benchmark::State &state) {
  Edit::Source s;
  s.load(Str(SourcePath().c_str()));
  for (auto _ : state) {
    s.recordStep(0);
    if (s.undoSteps.count > 8) {
      state.PauseTiming();
      s.undoPos = 0; // the next step discards the kept ones
      state.ResumeTiming();
    }
  }
}
BENCHMARK(UndoStep_Source)->Unit(benchmark::kMillisecond);

// --- the header parse against the compiler's syntax check ---
void HeaderParse_Engine(benchmark::State &state) {
  Memc<SymbolPtr> keywords;
  MakeKeywordSymbols(keywords);
  const Str header((std::string(KV_SOURCE_DIR) + "/KV.h").c_str());
  Int symbols = 0;
  for (auto _ : state) {
    Edit::CodeSources sources;
    Memc<CodeMacro> macros;
    Memc<SymbolPtr> list;
    Edit::ParseHeader(sources, header, macros, list, false);
    symbols = list.count;
  }
  state.counters["symbols"] = symbols;
}
BENCHMARK(HeaderParse_Engine)->Unit(benchmark::kMillisecond)->UseRealTime();


// One process of the system's clang++ with fixed arguments (no shell), its output discarded.
void HeaderParse_ClangSyntaxOnly(benchmark::State &state) {
  const std::string root = KV_SOURCE_DIR, include = "-I" + root, file = root + "/KV.h";
  std::vector<std::string> args = {"clang++", "-fsyntax-only", "-std=c++17", "-x", "c++", include, file};
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawnp(&pid, "clang++", &actions, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("clang++ is not installed");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("clang++ failed on KV.h");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}
BENCHMARK(HeaderParse_ClangSyntaxOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- function bodies ---
// The engine's headers, parsed once and kept, so that the sources' types are known.
void EngineHeaders() {
  static Memc<SymbolPtr> keywords;
  static Edit::CodeSources sources;
  static Memc<CodeMacro> macros;
  static Memc<SymbolPtr> symbols;
  if (keywords.count) return;
  MakeKeywordSymbols(keywords);
  Edit::ParseHeader(sources, Str((std::string(KV_SOURCE_DIR) + "/KV.h").c_str()), macros, symbols, false);
}

const std::string &BodiesPath() {
  static std::string path;
  if (!path.empty()) return path;
  std::vector<std::string> files;
  for (const char *dir : {"misc", "math"})
    for (auto &e : std::filesystem::directory_iterator(std::string(KV_SOURCE_DIR) + "/" + dir))
      if (e.path().extension() == ".cpp") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  std::string all;
  Int lines = 0;
  for (const std::string &f : files) {
    std::ifstream in(f);
    for (std::string l; lines < 5000 && std::getline(in, l); lines++) all += l + "\n";
    if (lines >= 5000) break;
  }
  path = "/tmp/kv_code_bodies_" + std::to_string(getpid()) + ".cpp";
  std::ofstream(path, std::ios::binary) << all;
  Temps().paths.push_back(path);
  return path;
}

Int BodiesOf(Edit::Source &s, Memc<Symbol *> &out) {
  out.clear();
  for (Int i = 0; i < s.defined.count; i++)
    if (Symbol *f = s.defined[i].get())
      if (f->kind == SYMBOL_FUNC && (f->flags & SF_BODY) && f->source == &s && !(f->bits & SB_ANALYSED)) {
        Bool seen = false;
        for (Int k = 0; k < out.count && !seen; k++) seen = out[k] == f;
        if (!seen) out.add(f);
      }
  return out.count;
}

void Bodies_DeclarationsOnly(benchmark::State &state) {
  EngineHeaders();
  const Str path(BodiesPath().c_str());
  Int functions = 0;
  for (auto _ : state) {
    Edit::Source s;
    s.parse = true;
    s.load(path);
    Memc<Symbol *> bodies;
    functions = BodiesOf(s, bodies);
  }
  state.counters["functions"] = double(functions);
}
BENCHMARK(Bodies_DeclarationsOnly)->Unit(benchmark::kMillisecond);

void Bodies_Checked(benchmark::State &state) {
  EngineHeaders();
  const Str path(BodiesPath().c_str());
  Int functions = 0;
  for (auto _ : state) {
    Edit::Source s;
    s.parse = true;
    s.load(path);
    Memc<Symbol *> bodies;
    functions = BodiesOf(s, bodies);
    for (Int i = 0; i < bodies.count; i++) s.analyseFunction(bodies[i]);
  }
  state.counters["functions"] = double(functions);
}
BENCHMARK(Bodies_Checked)->Unit(benchmark::kMillisecond);

// A function of 200 lines: declarations, conditions, loops and calls.
Str LongFunction() {
  std::string t = "class Counter\n{\npublic:\n   int total;\n   int add(int v);\n   int add(float v);\n};\n"
                  "int Counter::add(int v)\n{\n";
  for (Int i = 0; i < 40; i++) {
    const std::string n = std::to_string(i);
    t += "   int x" + n + " = v + " + n + ";\n";
    t += "   if (x" + n + " > total) { total += x" + n + "; } else total--;\n";
    t += "   for (int i = 0; i < x" + n + "; i++) add(i);\n";
    t += "   while (total > 100) total /= 2;\n";
    t += "   // step " + n + "\n";
  }
  t += "   return total;\n}\n";
  return Str(t.c_str());
}

void Typing_FunctionBody(benchmark::State &state) {
  EngineHeaders();
  double slowest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Edit::Source s;
    s.parse = true;
    s.setText(LongFunction());
    s.relink();
    s.cursor = Edit::Source::Pos(s.line(s.lineCount() / 2).length(), s.lineCount() / 2);
    state.ResumeTiming();
    slowest = std::max(slowest, SlowestKeystroke(s, " value = other + 1;", 200));
  }
  state.counters["slowest_ms"] = slowest;
}
BENCHMARK(Typing_FunctionBody)->Unit(benchmark::kMillisecond)->Iterations(2);
// --- the data file ---
std::vector<Byte> &BuiltData() {
  static std::vector<Byte> bytes;
  if (bytes.empty()) {
    File f;
    f.writeMemory();
    if (!Edit::BuildCodeData(Str((std::string(KV_SOURCE_DIR) + "/KV.h").c_str()), Str(KV_SOURCE_DIR), f)) return bytes;
    bytes.resize(size_t(f.size()));
    f.pos(0);
    f.get(bytes.data(), Int(bytes.size()));
  }
  return bytes;
}

void CodeData_Generate(benchmark::State &state) {
  Long size = 0;
  for (auto _ : state) {
    File f;
    f.writeMemory();
    Edit::BuildCodeData(Str((std::string(KV_SOURCE_DIR) + "/KV.h").c_str()), Str(KV_SOURCE_DIR), f);
    size = f.size();
  }
  state.counters["file_bytes"] = Dbl(size);
}
BENCHMARK(CodeData_Generate)->Unit(benchmark::kMillisecond)->UseRealTime();

// The file's bytes written to disk once, then read back whole: the floor of loading it.
const std::string &DataOnDisk() {
  static std::string path;
  if (path.empty()) {
    path = std::filesystem::temp_directory_path().string() + "/kv_bench_code_editor.dat";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(BuiltData().data()), std::streamsize(BuiltData().size()));
  }
  return path;
}

void CodeData_ReadBytes(benchmark::State &state) {
  const Str path(DataOnDisk().c_str());
  std::vector<Byte> buffer(BuiltData().size());
  for (auto _ : state) {
    File f;
    f.readDisk(path);
    f.get(buffer.data(), Int(buffer.size()));
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(CodeData_ReadBytes)->Unit(benchmark::kMillisecond);

// The records go with the loaded data outside the timing: what is measured is the load, each
// time into a store that holds none of the file's symbols yet (as at the first activation).
void CodeData_Load(benchmark::State &state) {
  const Str path(DataOnDisk().c_str());
  Int sources = 0;
  for (auto _ : state) {
    File f;
    f.readDisk(path);
    auto *d = new Edit::CodeData;
    Edit::ReadCodeData(f, *d);
    sources = d->sources.count;
    state.PauseTiming();
    delete d;
    state.ResumeTiming();
  }
  state.counters["sources"] = sources;
}
BENCHMARK(CodeData_Load)->Unit(benchmark::kMillisecond);

// --- the stronger reference: a plain reader that builds the same records ---
// What a careful hand-written reader of this layout builds from the same file: its bytes in
// memory, one symbol record per distinct full name (found through a cache by table index and a
// hash map by name, as the engine's cache and store), per source its lines (text copied, classes,
// tokens with their links) and its defined and declared symbols with every stored field, the
// element tree and the macros. It counts no references, keeps no sorted store and derives nothing
// the engine derives while loading (the other comment state, the token list, the view lines).
namespace ref {

struct Sym;
struct Type {
  Sym *type = nullptr, *bound = nullptr;
  uint8_t constBits = 0;
  int8_t ptrCount = 0;
  uint32_t flags = 0;
  std::vector<int> dims;
  std::vector<Type> args;
};
struct Sym {
  std::u16string fullName, name;
  uint8_t bits = 0, kind = 0, basic = 0, level = 0, fnPointer = 0;
  uint32_t flags = 0;
  int at[7] = {-1, 0, -1, 0, -1, -1, -1};
  Type value;
  std::vector<Sym *> lists[4];
  std::vector<Type> bases;
  Sym *parent = nullptr;
  int definitions = 0, declarations = 0;
};
struct Tok {
  int offset = 0, length = 0; // in the line's text, or in its extra text when owned
  bool owned = false;
  uint8_t marks = 0, type = 0;
  int col = 0;
  Sym *symbol = nullptr, *scope = nullptr;
};
struct Line {
  std::u16string text, extra;
  uint8_t preprocessed = 0, disabled = 0, flags = 0;
  std::vector<uint8_t> classes;
  std::vector<Tok> tokens, preTokens;
};
struct Src {
  uint8_t flags[6] = {};
  std::u16string path;
  uint8_t time[9] = {};
  std::vector<Sym *> defined, declared;
  std::vector<Line> lines;
};
struct Item {
  uint8_t constant = 0, opened = 0, kind = 0;
  std::u16string path, name, icon;
  std::vector<Item> children;
};
struct MacroTok {
  uint8_t kind = 0;
  int param = 0;
  std::u16string text;
};
struct Macro {
  uint8_t allCaps = 0, suggest = 0;
  int params = 0, line = 0;
  std::u16string name, text;
  std::vector<MacroTok> tokens;
  Src *source = nullptr;
};
struct Data {
  std::vector<std::unique_ptr<Sym>> owned;
  std::unordered_map<std::u16string, Sym *> byName;
  std::vector<std::unique_ptr<Src>> sources;
  std::vector<Sym *> symbols;
  std::vector<Item> items;
  std::vector<Macro> macros;
};

struct Reader {
  const uint8_t *p, *end;
  bool ok = true;
  uint32_t count = 0, size = 0;
  const uint8_t *offsets = nullptr, *chars = nullptr;
  int width = 1;
  std::vector<Sym *> cache;
  Data &d;
  Reader(const std::vector<uint8_t> &bytes, Data &data) : p(bytes.data()), end(bytes.data() + bytes.size()), d(data) {}

  bool has(size_t n) { return ok = ok && size_t(end - p) >= n; }
  uint8_t u8() { return has(1) ? *p++ : 0; }
  uint32_t u32() {
    uint32_t v = 0;
    if (has(4)) std::memcpy(&v, p, 4), p += 4;
    return v;
  }
  uint32_t varU() {
    uint32_t v = 0;
    for (int i = 0; i < 5; i++) {
      uint8_t b = u8();
      if (i == 4) return v | uint32_t(b) << 28;
      v |= uint32_t(b & 0x7F) << (7 * i);
      if (!(b & 0x80)) break;
    }
    return v;
  }
  int varI() {
    uint8_t b = u8();
    bool positive = b & 0x40;
    uint32_t m = b & 0x3F;
    for (int i = 1; (b & 0x80) && i < 5; i++) {
      b = u8();
      m |= i == 4 ? uint32_t(b) << 27 : uint32_t(b & 0x7F) << (6 + 7 * (i - 1));
    }
    return positive ? int(m + 1) : int(0u - m);
  }
  std::u16string str() {
    std::u16string s;
    uint32_t n = u32();
    bool wide = n & 0x80000000u;
    n &= 0x7FFFFFFFu;
    if (!has(size_t(n) * (wide ? 2 : 1))) return s;
    s.resize(n);
    if (wide) std::memcpy(&s[0], p, size_t(n) * 2), p += size_t(n) * 2;
    else
      for (uint32_t i = 0; i < n; i++) s[i] = char16_t(*p++);
    return s;
  }
  std::u16string tableString(uint32_t i) {
    uint32_t at;
    std::memcpy(&at, offsets + size_t(i) * 4, 4);
    std::u16string s;
    if (at & 0x80000000u) {
      for (at -= 0x80000000u; at + 1 < size; at += 2) {
        char16_t c = char16_t(chars[at] | chars[at + 1] << 8);
        if (!c) break;
        s += c;
      }
    } else {
      for (; at < size && chars[at]; at++) s += char16_t(chars[at]);
    }
    return s;
  }
  uint32_t index() {
    uint8_t b[4] = {};
    if (has(size_t(width))) std::memcpy(b, p, size_t(width)), p += width;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  std::u16string name() {
    uint32_t i = index();
    return i < count ? tableString(i) : str();
  }
  Sym *make(std::u16string full) {
    if (full.empty()) return nullptr;
    auto it = d.byName.find(full);
    if (it != d.byName.end()) return it->second;
    d.owned.emplace_back(new Sym);
    Sym *s = d.owned.back().get();
    size_t cut = full.find_last_of(u"\\/");
    s->name = cut == std::u16string::npos ? full : full.substr(cut + 1);
    s->fullName = std::move(full);
    d.byName.emplace(s->fullName, s);
    return s;
  }
  Sym *sym() {
    uint32_t i = index();
    if (i >= count) return make(str());
    if (!cache[i]) cache[i] = make(tableString(i));
    return cache[i];
  }
  bool counted(uint32_t n, size_t minBytes = 1) { return ok = ok && size_t(n) * minBytes <= size_t(end - p); }

  void type(Type &t, int depth) {
    if (depth > 64) ok = false;
    if (!ok) return;
    t.type = sym();
    t.constBits = u8();
    t.ptrCount = int8_t(u8());
    t.flags = u32();
    uint32_t n = varU();
    if (!counted(n)) return;
    t.dims.resize(n);
    for (uint32_t i = 0; i < n; i++) t.dims[i] = int(varU());
    n = varU();
    if (!counted(n)) return;
    t.args.resize(n);
    for (uint32_t i = 0; i < n && ok; i++) type(t.args[i], depth + 1);
    t.bound = sym();
  }
  // Records reach their symbol only when the whole file has read: kept beside it until then.
  struct Staged {
    Sym *self;
    Sym record;
    Src *source;
    bool defined;
  };
  std::vector<Staged> staged;
  void symbol(Src &src, bool defined) {
    staged.push_back({sym(), Sym(), &src, defined});
    Sym &s = staged.back().record;
    s.bits = u8();
    s.kind = u8();
    s.basic = u8();
    s.level = u8();
    s.fnPointer = u8();
    s.flags = u32();
    for (int i = 0; i < 5; i++) s.at[i] = varI();
    if (s.flags & 0x2) s.at[5] = varI(), s.at[6] = varI();
    type(s.value, 0);
    for (auto &list : s.lists) {
      uint32_t n = varU();
      if (!counted(n)) return;
      list.resize(n);
      for (uint32_t i = 0; i < n; i++) list[i] = sym();
    }
    uint32_t n = varU();
    if (!counted(n)) return;
    s.bases.resize(n);
    for (uint32_t i = 0; i < n && ok; i++) type(s.bases[i], 0);
    s.parent = sym();
    if (!staged.back().self) ok = false;
  }
  void tokens(std::vector<Tok> &out, Line &l) {
    uint32_t n = varU();
    if (!counted(n, 6)) return;
    out.resize(n);
    for (Tok &t : out) {
      uint32_t code = varU();
      if (code == 0 || code == 1) t.length = 2; // "<T", "T>"
      else if (code == 2) {
        std::u16string s = str();
        t.owned = true;
        t.offset = int(l.extra.size());
        t.length = int(s.size());
        l.extra += s;
      } else if (code >= 4) {
        uint32_t length = code - 3;
        if (length <= l.text.size()) {
          uint32_t offset = varU();
          if (uint64_t(offset) + length <= l.text.size()) t.offset = int(offset), t.length = int(length);
        }
      }
      t.marks = u8();
      t.col = int(varU());
      t.type = u8();
      t.symbol = sym();
      t.scope = sym();
    }
  }
  std::unique_ptr<Src> source() {
    std::unique_ptr<Src> s(new Src);
    for (uint8_t &b : s->flags) b = u8();
    s->path = name();
    if (has(9)) std::memcpy(s->time, p, 9), p += 9;
    for (int pass = 0; pass < 2 && ok; pass++) {
      uint32_t n = varU();
      if (!counted(n)) break;
      for (uint32_t i = 0; i < n && ok; i++) symbol(*s, pass == 0);
    }
    uint32_t n = varU();
    if (!counted(n, 8)) return s;
    s->lines.resize(n);
    for (Line &l : s->lines) {
      if (!ok) break;
      l.text = str();
      l.preprocessed = u8();
      l.disabled = u8();
      l.flags = u8();
      uint32_t c = varU();
      if (!counted(c)) break;
      l.classes.assign(p, p + c);
      p += c;
      tokens(l.tokens, l);
      if (l.preprocessed) tokens(l.preTokens, l);
    }
    return s;
  }
  void item(Item &it, int depth) {
    if (depth > 64) ok = false;
    if (!ok) return;
    it.constant = u8();
    it.opened = u8();
    it.kind = u8();
    if (it.kind < 1 || it.kind > 4) ok = false;
    it.path = name();
    it.name = name();
    it.icon = name();
    uint32_t n = varU();
    if (!counted(n, 3)) return;
    it.children.resize(n);
    for (Item &c : it.children) item(c, depth + 1);
  }

  bool read() {
    if (!has(4) || std::memcmp(p, "CDKX", 4) != 0) return false;
    p += 4;
    if (varU() != 0 || varU() != 0) return false; // the file's version, the table's
    u8();
    count = u32();
    size = u32();
    if (!ok || uint64_t(count) * 4 + size > uint64_t(end - p)) return false;
    offsets = p;
    chars = p + size_t(count) * 4;
    p = chars + size;
    width = count <= 0xFF ? 1 : count <= 0xFFFF ? 2 : count <= 0xFFFFFF ? 3 : 4;
    cache.assign(count, nullptr);
    uint32_t n = u32();
    if (counted(n, 15))
      for (uint32_t i = 0; i < n && ok; i++) d.sources.push_back(source());
    n = u32();
    if (counted(n))
      for (uint32_t i = 0; i < n && ok; i++) d.symbols.push_back(sym());
    n = u32();
    if (counted(n, 6)) {
      d.items.resize(n);
      for (Item &it : d.items) item(it, 0);
    }
    n = u32();
    if (counted(n, 22)) {
      d.macros.resize(n);
      for (Macro &m : d.macros) {
        if (!ok) break;
        m.allCaps = u8();
        m.suggest = u8();
        m.params = int(u32());
        m.line = int(u32());
        m.name = str();
        m.text = str();
        uint32_t k = u32();
        if (!counted(k, 9)) break;
        m.tokens.resize(k);
        for (MacroTok &t : m.tokens) {
          t.kind = u8();
          t.param = int(u32());
          t.text = str();
        }
        std::u16string path = name();
        for (size_t i = d.sources.size(); i-- > 0 && !path.empty();)
          if (d.sources[i]->path == path) {
            m.source = d.sources[i].get();
            break;
          }
      }
    }
    if (!ok) return false;
    for (Staged &s : staged) {
      Sym &y = *s.self;
      std::u16string full = std::move(y.fullName), last = std::move(y.name);
      y = std::move(s.record);
      y.fullName = std::move(full);
      y.name = std::move(last);
      (s.defined ? s.source->defined : s.source->declared).push_back(&y);
      (s.defined ? y.definitions : y.declarations)++;
    }
    return true;
  }
};

} // namespace ref

void CodeData_PlainReader(benchmark::State &state) {
  const std::string &path = DataOnDisk();
  size_t symbols = 0;
  for (auto _ : state) {
    std::vector<uint8_t> bytes;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    uint8_t buf[65536];
    for (size_t n; f && (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
    if (f) std::fclose(f);
    auto *d = new ref::Data;
    ref::Reader r(bytes, *d);
    if (!r.read()) state.SkipWithError("the plain reader refused the file");
    symbols = d->owned.size();
    state.PauseTiming();
    delete d;
    state.ResumeTiming();
  }
  state.counters["symbols"] = Dbl(symbols);
}
BENCHMARK(CodeData_PlainReader)->Unit(benchmark::kMillisecond);

// --- the suggestion list ---
void Suggestions_MemberRefresh(benchmark::State &state) {
  Memc<SymbolPtr> keywords;
  MakeKeywordSymbols(keywords);
  std::string text = "struct Big\n{\n";
  for (Int i = 0; i < 200; i++) text += "   int member" + std::to_string(i) + ";\n";
  text += "};\nBig obj;\nvoid f()\n{\n   obj.\n}\n";
  Edit::Source s;
  s.parse = true;
  s.setText(Str(text.c_str()));
  s.relink();
  const Edit::Source::Pos at(7, 200 + 6);
  Int rows = 0;
  for (auto _ : state) {
    s.cursor = at;
    Edit::RefreshSuggestions(s, 1);
    rows = s.suggestions.count;
  }
  state.counters["rows"] = rows;
  Edit::CloseSuggestions(s);
}
BENCHMARK(Suggestions_MemberRefresh)->Unit(benchmark::kMillisecond);

} // namespace
