// Reading a 10 MiB UTF-8 text file line by line against std::getline on an ifstream.
#include "misc/TextFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace KV;

namespace {

constexpr Long TEXT_FILE_SIZE = 10ll << 20;

// Lines of 0 to 24 words, written into /tmp on first use and deleted when the program ends. Two
// texts: one of ASCII words (settings, sources), and one where every fourth word holds two- or
// three-byte characters, as in Polish text.
struct TextFileOnDisk {
  std::string folder, path;
  explicit TextFileOnDisk(Bool mixed) {
    char tmpl[] = "/tmp/kv_textfile_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return;
    folder = tmpl;
    path = folder + "/text.txt";
    static const char *const ascii[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "cafe",
                                        "naive", "lodz", "x=1.5", "\t", "E12", "Width", "=", "1920", "value"};
    static const char *const mixed8[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog",
                                         "caf\xC3\xA9", "na\xC3\xAFve", "\xC5\x82\xC3\xB3\x64\xC5\xBA", "x=1.5",
                                         "\t", "\xE2\x82\xAC" "12", "Width", "=", "1920", "value"};
    const char *const *words = mixed ? mixed8 : ascii;
    std::string text = "\xEF\xBB\xBF";
    UInt seed = 12345;
    while (Long(text.size()) < TEXT_FILE_SIZE) {
      seed = seed * 1664525u + 1013904223u;
      Int count = Int(seed >> 27) % 25;
      for (Int i = 0; i < count; i++) {
        seed = seed * 1664525u + 1013904223u;
        if (i) text += ' ';
        text += words[(seed >> 24) % 18];
      }
      text += "\r\n";
    }
    std::ofstream(path, std::ios::binary) << text;
  }
  ~TextFileOnDisk() {
    if (!path.empty()) std::remove(path.c_str());
    if (!folder.empty()) rmdir(folder.c_str());
  }
};

// Argument 0: the ASCII text, 1: the mixed one.
const std::string &TextFilePath(Bool mixed) {
  static TextFileOnDisk ascii(false), mixedText(true);
  return mixed ? mixedText.path : ascii.path;
}

void ReadLines_TextFile(benchmark::State &state) {
  const std::string &path = TextFilePath(state.range(0) != 0);
  for (auto _ : state) {
    TextFile f;
    if (!f.openRead(path.c_str())) {
      state.SkipWithError("can't open");
      return;
    }
    Long chars = 0;
    while (!f.atEnd()) chars += f.readLine().length();
    benchmark::DoNotOptimize(chars);
  }
  state.SetBytesProcessed(state.iterations() * TEXT_FILE_SIZE);
}
BENCHMARK(ReadLines_TextFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void ReadLines_Getline(benchmark::State &state) {
  const std::string &path = TextFilePath(state.range(0) != 0);
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      state.SkipWithError("can't open");
      return;
    }
    std::string line;
    Long chars = 0;
    while (std::getline(in, line)) chars += Long(line.size());
    benchmark::DoNotOptimize(chars);
  }
  state.SetBytesProcessed(state.iterations() * TEXT_FILE_SIZE);
}
BENCHMARK(ReadLines_Getline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
