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
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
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

void Typing_Source(benchmark::State &state) {
  const Str path(SourcePath().c_str());
  double slowest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Edit::Source s;
    s.load(path);
    s.cursor = Edit::Source::Pos(0, s.lineCount() / 2);
    state.ResumeTiming();
    const char *text = "value = other + 1; ";
    for (Int i = 0; i < 1000; i++) {
      auto t0 = std::chrono::steady_clock::now();
      s.typeText(Str(Char(text[i % 19])));
      Str markup = s.lineMarkup(s.line(s.cursor.y));
      benchmark::DoNotOptimize(markup.data());
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      slowest = std::max(slowest, ms);
    }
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
    const char *text = " value = other + 1;";
    for (Int i = 0; i < 200; i++) {
      auto t0 = std::chrono::steady_clock::now();
      s.typeText(Str(Char(text[i % 19])));
      Str markup = s.lineMarkup(s.line(s.cursor.y));
      benchmark::DoNotOptimize(markup.data());
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      slowest = std::max(slowest, ms);
    }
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

void CodeData_Load(benchmark::State &state) {
  const Str path(DataOnDisk().c_str());
  Int sources = 0;
  for (auto _ : state) {
    File f;
    f.readDisk(path);
    Edit::CodeData d;
    Edit::ReadCodeData(f, d);
    sources = d.sources.count;
  }
  state.counters["sources"] = sources;
}
BENCHMARK(CodeData_Load)->Unit(benchmark::kMillisecond);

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
