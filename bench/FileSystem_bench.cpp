// Listing a folder of 100,000 files with FileSearch (goal: at most 1.2x the reference's time):
// names and types against std::filesystem::directory_iterator, and with each item's size and time
// against readdir with one fstatat per file.
#include "misc/FileSystem.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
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

// std::filesystem has no call that gives size and time together (file_size and last_write_time
// stat the file once each), so the reference is the POSIX loop: one fstatat per file, relative to
// the open folder.
void BM_ReaddirFstatatWithInfo(benchmark::State &state) {
  const std::string &folder = TheFolder().path;
  for (auto _ : state) {
    Long n = 0;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir) std::abort();
    int fd = ::dirfd(dir);
    while (const dirent *e = ::readdir(dir)) {
      if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2]))) continue;
      struct stat st;
      if (::fstatat(fd, e->d_name, &st, 0) != 0) std::abort();
      n += Long(std::strlen(e->d_name)) + Long(st.st_size) + Long(st.st_mtim.tv_sec);
    }
    ::closedir(dir);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * FILES);
}
BENCHMARK(BM_ReaddirFstatatWithInfo)->Unit(benchmark::kMillisecond);

} // namespace
