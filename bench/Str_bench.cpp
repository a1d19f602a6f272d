// Str append, comparison and search against std::u16string.
#include "misc/Str.h"
#include "misc/Text.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace KV;

// A path built from its parts: the usual way names and messages are made.
static CChar *const Parts[] = {u"Data", u"/", u"Worlds", u"/", u"Island", u"/", u"Area", u" 12", u".world"};

// Nine appends make a 32-character path. The string is new in each pass, so its allocations and
// release are timed along with the copying.
static void Append_Str(benchmark::State &state) {
  for (auto _ : state) {
    Str s;
    for (CChar *p : Parts) s += p;
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(Append_Str);

static void Append_U16String(benchmark::State &state) {
  for (auto _ : state) {
    std::u16string s;
    for (CChar *p : Parts) s += p;
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(Append_U16String);

// A long text built from many pieces: Str grows by 16 characters past the need, the standard
// string doubles.
static void AppendLong_Str(benchmark::State &state) {
  for (auto _ : state) {
    Str s;
    // Seven characters a piece: the arguments 16 and 256 give texts of 112 and 1,792 characters.
    for (Int i = 0; i < state.range(0); i++) s += u"piece, ";
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(AppendLong_Str)->Arg(16)->Arg(256);

static void AppendLong_U16String(benchmark::State &state) {
  for (auto _ : state) {
    std::u16string s;
    for (Int i = 0; i < state.range(0); i++) s += u"piece, ";
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(AppendLong_U16String)->Arg(16)->Arg(256);

static void AppendChars_Str(benchmark::State &state) {
  for (auto _ : state) {
    Str s;
    // One character per append, the letters a to p four times over, so the cost of the call and of
    // growth outweighs that of copying.
    for (Int i = 0; i < 64; i++) s += Char(u'a' + (i & 15));
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(AppendChars_Str);

static void AppendChars_U16String(benchmark::State &state) {
  for (auto _ : state) {
    std::u16string s;
    for (Int i = 0; i < 64; i++) s += char16_t(u'a' + (i & 15));
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(AppendChars_U16String);

// Names of one length that differ only in their last character, as in a sorted name table.
static std::vector<std::u16string> Names() {
  std::vector<std::u16string> names;
  // The last letter is A to Z, starting again at A after 26 names, so neighbours always differ:
  // name 25 ends in Z and name 26 in A.
  for (Int i = 0; i < 64; i++) names.push_back(u"Data/Worlds/Island/Objects/Object_" + std::u16string(1, char16_t(u'A' + i % 26)));
  return names;
}

static void Equal_Str(benchmark::State &state) {
  std::vector<std::u16string> src = Names();
  std::vector<Str> names;
  // Converted before the loop, so only the comparisons are timed.
  for (auto &n : src) names.push_back(Str(n.c_str()));
  Int hits = 0;
  for (auto _ : state) {
    // The 63 neighbouring pairs have equal lengths and differ in the last character alone, so a
    // length check can't settle them and hits stays 0.
    for (size_t i = 1; i < names.size(); i++) hits += EqualText(names[i - 1].text(), names[i].text(), true);
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(Equal_Str);

static void Equal_U16String(benchmark::State &state) {
  std::vector<std::u16string> names = Names();
  Int hits = 0;
  for (auto _ : state) {
    for (size_t i = 1; i < names.size(); i++) hits += names[i - 1] == names[i];
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(Equal_U16String);

static void Compare_Str(benchmark::State &state) {
  std::vector<std::u16string> src = Names();
  std::vector<Str> names;
  for (auto &n : src) names.push_back(Str(n.c_str()));
  Int sum = 0;
  for (auto _ : state) {
    // The last argument asks for case to count, as it does in the std::u16string comparison;
    // CompareNoCase_Str passes false.
    for (size_t i = 1; i < names.size(); i++) sum += CompareText(names[i - 1].text(), names[i].text(), true);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(Compare_Str);

static void Compare_U16String(benchmark::State &state) {
  std::vector<std::u16string> names = Names();
  Int sum = 0;
  for (auto _ : state) {
    // The sum has no meaning of its own; it keeps the results in use so that the calls aren't
    // removed.
    for (size_t i = 1; i < names.size(); i++) sum += names[i - 1].compare(names[i]);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(Compare_U16String);

// Without case (no standard counterpart): the sort-key walk, for reference.
static void CompareNoCase_Str(benchmark::State &state) {
  std::vector<std::u16string> src = Names();
  std::vector<Str> names;
  for (auto &n : src) names.push_back(Str(n.c_str()));
  Int sum = 0;
  for (auto _ : state) {
    for (size_t i = 1; i < names.size(); i++) sum += CompareText(names[i - 1].text(), names[i].text(), false);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(CompareNoCase_Str);

// A word near the end of a 1000-character text whose characters often start a false match.
static std::u16string Haystack() {
  // The repeated piece is 27 characters long and holds "the" four times, once inside "other".
  // After 37 copies the text has 999 characters, so a 38th is added and the word sought starts at
  // index 1,026, its only occurrence.
  std::u16string s;
  while (s.size() < 1000) s += u"the other thing then there ";
  return s + u"theorem";
}

static void Find_Str(benchmark::State &state) {
  Str text(Haystack().c_str());
  Int at = 0;
  for (auto _ : state) {
    // Searches from the start with case counting, so each pass walks the whole text before the
    // match.
    at += TextFindIndex(text.text(), u"theorem", 0, true);
    benchmark::DoNotOptimize(at);
  }
}
BENCHMARK(Find_Str);

static void Find_U16String(benchmark::State &state) {
  std::u16string text = Haystack();
  Int at = 0;
  for (auto _ : state) {
    // The word is always there, so the result is a real index and the cast to Int never meets
    // npos.
    at += Int(text.find(u"theorem"));
    benchmark::DoNotOptimize(at);
  }
}
BENCHMARK(Find_U16String);
