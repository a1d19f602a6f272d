// Reading a 10 MiB UTF-8 text file line by line into 16-bit text, against std::getline on an
// ifstream: alone (bytes only, the floor), and with each line decoded into a std::u16string (the
// same job).
#include "misc/TextFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The file read whole with std::getline, each line handed to a fresh Line of each pass, which
// counts what the line gives.
template <class Line> void GetlineLoop(benchmark::State &state) {
  const std::string &path = TextFilePath(state.range(0) != 0);
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      state.SkipWithError("can't open");
      return;
    }
    std::string line;
    Line perLine;
    Long chars = 0;
    while (std::getline(in, line)) chars += perLine(line);
    benchmark::DoNotOptimize(chars);
  }
  state.SetBytesProcessed(state.iterations() * TEXT_FILE_SIZE);
}

struct LineBytes {
  Long operator()(const std::string &line) const { return Long(line.size()); }
};
void ReadLines_Getline(benchmark::State &state) { GetlineLoop<LineBytes>(state); }
BENCHMARK(ReadLines_Getline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// UTF-8 to UTF-16 as a careful engineer writes it, into a buffer kept from line to line (as the
// engine keeps its token): sixteen ASCII bytes at a time, else one sequence; a broken one gives
// U+FFFD. The count of units.
size_t DecodeUtf8(const std::string &in, std::u16string &buffer) {
  if (buffer.size() < in.size()) buffer.resize(in.size()); // never more units than bytes
  const unsigned char *p = reinterpret_cast<const unsigned char *>(in.data()), *e = p + in.size();
  char16_t *o = &buffer[0], *start = o;
  while (p < e) {
#if defined(__SSE2__)
    if (e - p >= 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
      if (!_mm_movemask_epi8(v)) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
        p += 16;
        o += 16;
        continue;
      }
    }
#endif
    unsigned b = *p;
    if (b < 0x80) {
      *o++ = char16_t(b);
      p++;
    } else if (b >= 0xC0 && b < 0xE0 && e - p >= 2) {
      *o++ = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
    } else if (b >= 0xE0 && b < 0xF0 && e - p >= 3) {
      *o++ = char16_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
      p += 3;
    } else if (b >= 0xF0 && e - p >= 4) {
      unsigned c = (((b & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F)) - 0x10000;
      *o++ = char16_t(0xD800 | (c >> 10));
      *o++ = char16_t(0xDC00 | (c & 0x3FF));
      p += 4;
    } else {
      *o++ = 0xFFFD;
      p++;
    }
  }
  return size_t(o - start);
}

struct LineUtf16 {
  std::u16string buffer;
  Long operator()(std::string &line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return Long(DecodeUtf8(line, buffer));
  }
};
void ReadLines_GetlineUtf16(benchmark::State &state) { GetlineLoop<LineUtf16>(state); }
BENCHMARK(ReadLines_GetlineUtf16)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
