// Number to text and text to number against std::to_chars / std::from_chars.
#include "misc/NumberText.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <string>
#include <vector>

using namespace KV;

// Integers of every magnitude, and reals with up to 9 fraction digits.
static std::vector<Int> Ints() {
  std::vector<Int> v;
  UInt x = 12345;
  for (Int i = 0; i < 1024; i++) {
    // Unsigned arithmetic wraps, so the sequence is the same on every run and both sides of a
    // comparison get identical numbers.
    x = x * 1664525u + 1013904223u;
    // The low five bits of x pick the shift, and the signed shift keeps the sign, which spreads
    // the values over all magnitudes. The first x is 87628868, whose low bits give 4, so the first
    // value is 5476804. A shift of 31 leaves only 0 or -1.
    v.push_back(Int(x) >> (x & 31));
  }
  return v;
}

static std::vector<Dbl> Reals() {
  std::vector<Dbl> v;
  UInt x = 777;
  for (Int i = 0; i < 1024; i++) {
    x = x * 1664525u + 1013904223u;
    // Dividing by a power of two is exact in a Dbl, and shifts of 0 to 15 keep every value within
    // 2097152 of zero.
    v.push_back(Dbl(Int(x) >> (x & 15)) / 1024.0);
  }
  return v;
}

static void FormatInt_Engine(benchmark::State &state) {
  std::vector<Int> v = Ints();
  NumberText t;
  for (auto _ : state)
    for (Int i : v) benchmark::DoNotOptimize(FormatInt(t, i));
  state.SetItemsProcessed(state.iterations() * Long(v.size()));
}
BENCHMARK(FormatInt_Engine);

static void FormatInt_ToChars(benchmark::State &state) {
  std::vector<Int> v = Ints();
  // The longest Int text, -2147483648, takes 11 characters, so the conversion can't run out of
  // room.
  char t[32];
  for (auto _ : state)
    for (Int i : v) benchmark::DoNotOptimize(std::to_chars(t, t + sizeof(t), i).ptr);
  state.SetItemsProcessed(state.iterations() * Long(v.size()));
}
BENCHMARK(FormatInt_ToChars);

// Fixed fraction digits: 3 (Flt text) and 9 (Dbl text).
static void FormatReal_Engine(benchmark::State &state) {
  std::vector<Dbl> v = Reals();
  NumberText t;
  // The digit count comes from the Arg values at the registration, so each gets its own run.
  Int precision = Int(state.range(0));
  for (auto _ : state)
    for (Dbl d : v) benchmark::DoNotOptimize(FormatReal(t, d, precision));
  state.SetItemsProcessed(state.iterations() * Long(v.size()));
}
BENCHMARK(FormatReal_Engine)->Arg(3)->Arg(9);

static void FormatReal_ToChars(benchmark::State &state) {
  std::vector<Dbl> v = Reals();
  char t[512];
  Int precision = Int(state.range(0));
  for (auto _ : state)
    for (Dbl d : v) benchmark::DoNotOptimize(std::to_chars(t, t + sizeof(t), d, std::chars_format::fixed, precision).ptr);
  state.SetItemsProcessed(state.iterations() * Long(v.size()));
}
BENCHMARK(FormatReal_ToChars)->Arg(3)->Arg(9);

template <typename T, typename Format> static std::vector<std::string> Texts(const std::vector<T> &v, Format format) {
  std::vector<std::string> texts;
  for (T x : v) texts.push_back(format(x));
  return texts;
}

static std::vector<std::string> IntTexts() {
  return Texts(Ints(), [](Int i) { return std::to_string(i); });
}
static std::vector<std::string> RealTexts() {
  return Texts(Reals(), [](Dbl d) {
    char t[64];
    // to_chars writes no terminator, so the string's end comes from the returned pointer.
    return std::string(t, std::to_chars(t, t + sizeof(t), d, std::chars_format::fixed, 6).ptr);
  });
}
// The texts one after another in one buffer, each terminated, as both readers get them.
template <typename C> struct TextBlock {
  std::vector<C> chars;
  // Offsets into chars, not pointers, because chars may reallocate while it grows. The texts "12"
  // and "-7" give starts 0 and 3 and lengths 2 and 2, as the terminator is not counted in a
  // length.
  std::vector<size_t> starts, lengths;
  explicit TextBlock(const std::vector<std::string> &texts) {
    for (const auto &t : texts) {
      starts.push_back(chars.size());
      lengths.push_back(t.size());
      for (char c : t) chars.push_back(C(c));
      chars.push_back(0);
    }
  }
  const C *text(size_t i) const { return chars.data() + starts[i]; }
  size_t count() const { return starts.size(); }
};

static void ParseInt_Engine(benchmark::State &state) {
  // The texts are built before the timed loop, so only the parsing is measured.
  TextBlock<Char> texts(IntTexts());
  for (auto _ : state)
    for (size_t i = 0; i < texts.count(); i++) benchmark::DoNotOptimize(ParseInt(texts.text(i)));
  state.SetItemsProcessed(state.iterations() * Long(texts.count()));
}
BENCHMARK(ParseInt_Engine);

static void ParseInt_FromChars(benchmark::State &state) {
  TextBlock<char> texts(IntTexts());
  for (auto _ : state)
    for (size_t i = 0; i < texts.count(); i++) {
      Int v = 0;
      // from_chars needs the end of the text; the stored length gives it without a scan for the
      // terminator inside the timing. On a failed parse v would stay 0.
      std::from_chars(texts.text(i), texts.text(i) + texts.lengths[i], v);
      benchmark::DoNotOptimize(v);
    }
  state.SetItemsProcessed(state.iterations() * Long(texts.count()));
}
BENCHMARK(ParseInt_FromChars);

static void ParseReal_Engine(benchmark::State &state) {
  TextBlock<Char> texts(RealTexts());
  for (auto _ : state)
    for (size_t i = 0; i < texts.count(); i++) {
      ExprValue v;
      ParseNumber(texts.text(i), v);
      benchmark::DoNotOptimize(v.d);
    }
  state.SetItemsProcessed(state.iterations() * Long(texts.count()));
}
BENCHMARK(ParseReal_Engine);

static void ParseReal_FromChars(benchmark::State &state) {
  TextBlock<char> texts(RealTexts());
  for (auto _ : state)
    for (size_t i = 0; i < texts.count(); i++) {
      Dbl v = 0;
      // The default format takes both fixed and exponent notation, so it reads these fixed
      // six-digit texts.
      std::from_chars(texts.text(i), texts.text(i) + texts.lengths[i], v);
      benchmark::DoNotOptimize(v);
    }
  state.SetItemsProcessed(state.iterations() * Long(texts.count()));
}
BENCHMARK(ParseReal_FromChars);
