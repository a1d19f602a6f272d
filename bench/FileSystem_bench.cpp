// Listing a folder of 100,000 files with FileSearch against std::filesystem::directory_iterator
// (goal: at most 1.2x its time): names and types alone, and with each item's size and time.
#include "misc/FileSystem.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace KV;
namespace fs = std::filesystem;

namespace {

constexpr int FILES = 100000;

// The folder is made on first use and removed when the program ends.
struct Folder {
  std::string path;
  Folder() {
    char tmpl[] = "/tmp/kv_bench_dir_XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    path = tmpl;
    for (int i = 0; i < FILES; i++) {
      int fd = ::open((path + "/file_" + std::to_string(i) + ".dat").c_str(), O_WRONLY | O_CREAT, 0644);
      if (fd < 0) std::abort();
      ::close(fd);
    }
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};
const Folder &TheFolder() {
  static Folder f;
  return f;
}

void BM_FileSearchNames(benchmark::State &state) {
  Str folder(TheFolder().path.c_str());
  for (auto _ : state) {
    Long n = 0;
    for (FileSearch search(folder); search.next();) n += search.name().length() + search.type();
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * FILES);
}
BENCHMARK(BM_FileSearchNames)->Unit(benchmark::kMillisecond);

void BM_DirectoryIteratorNames(benchmark::State &state) {
  const std::string &folder = TheFolder().path;
  for (auto _ : state) {
    Long n = 0;
    for (const fs::directory_entry &e : fs::directory_iterator(folder))
      n += Long(e.path().native().size()) + e.is_directory();
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * FILES);
}
BENCHMARK(BM_DirectoryIteratorNames)->Unit(benchmark::kMillisecond);

void BM_FileSearchWithInfo(benchmark::State &state) {
  Str folder(TheFolder().path.c_str());
  for (auto _ : state) {
    Long n = 0;
    for (FileSearch search(folder); search.next();) {
      const FileInfo &info = search.info();
      n += search.name().length() + info.size + info.modifyTime.second;
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * FILES);
}
BENCHMARK(BM_FileSearchWithInfo)->Unit(benchmark::kMillisecond);

// The standard library reads size and time with one stat each.
void BM_DirectoryIteratorWithInfo(benchmark::State &state) {
  const std::string &folder = TheFolder().path;
  for (auto _ : state) {
    Long n = 0;
    for (const fs::directory_entry &e : fs::directory_iterator(folder))
      n += Long(e.path().native().size()) + Long(e.file_size()) + e.last_write_time().time_since_epoch().count();
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * FILES);
}
BENCHMARK(BM_DirectoryIteratorWithInfo)->Unit(benchmark::kMillisecond);

} // namespace
