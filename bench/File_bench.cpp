// File reads against read(2), and the cipher.
#include "misc/File.h"
#include "misc/Secure.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace KV;

namespace {

// Measures how fast a whole file is read in small and large pieces, and how fast a memory buffer
// is enciphered and deciphered. The two read benchmarks share one file on disk and open it again
// in every iteration, so their difference is what File adds over the system calls. The cipher
// benchmarks need no file and work on vectors filled before the timed loop.
constexpr Long BIG_FILE_SIZE = 256ll << 20;

// The 256 MiB file, written into /tmp on first use and deleted when the program ends.
struct BigFile {
  std::string folder, path;
  BigFile() {
    char tmpl[] = "/tmp/kv_file_bench_XXXXXX";
    // On failure both strings stay empty, which the destructor tests before it removes anything.
    if (!mkdtemp(tmpl)) return;
    folder = tmpl;
    path = folder + "/big.bin";
    std::vector<Byte> piece(1 << 20);
    // The product is taken before the shift and only its low byte is kept: i = 0 gives 0, i = 1
    // gives 2654435761 >> 13 = 324027, stored as 187.
    for (size_t i = 0; i < piece.size(); i++) piece[i] = Byte(i * 2654435761u >> 13);
    FILE *f = std::fopen(path.c_str(), "wb");
    for (Long done = 0; f && done < BIG_FILE_SIZE; done += Long(piece.size())) std::fwrite(piece.data(), 1, piece.size(), f);
    if (f) std::fclose(f);
  }
  ~BigFile() {
    if (!path.empty()) std::remove(path.c_str());
    // Comes after the file's removal, because rmdir refuses a folder that still holds something.
    if (!folder.empty()) rmdir(folder.c_str());
  }
};

const std::string &BigFilePath() {
  static BigFile file;
  return file.path;
}

void FileRead(benchmark::State &state) {
  const std::string &path = BigFilePath();
  Int piece = Int(state.range(0));
  auto buffer = std::vector<Byte>(size_t(piece));
  for (auto _ : state) {
    File f;
    if (!f.readDisk(path.c_str())) {
      state.SkipWithError("can't open");
      return;
    }
    while (f.getPartial(buffer.data(), piece) == piece) benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * BIG_FILE_SIZE);
}
// Both piece sizes divide 256 MiB exactly, into 65,536 or 256 reads, so the loop that stops at the
// first incomplete read has by then covered the file.
BENCHMARK(FileRead)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void PosixRead(benchmark::State &state) {
  const std::string &path = BigFilePath();
  size_t piece = size_t(state.range(0));
  std::vector<Byte> buffer(piece);
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
      state.SkipWithError("can't open");
      return;
    }
    while (::read(fd, buffer.data(), piece) == ssize_t(piece)) benchmark::DoNotOptimize(buffer.data());
    ::close(fd);
  }
  state.SetBytesProcessed(state.iterations() * BIG_FILE_SIZE);
}
BENCHMARK(PosixRead)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

constexpr Int CIPHER_SIZE = 64 << 20;

Secure BenchKey() {
  return Secure(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                29, 30, 31, 32);
}

void Encipher(benchmark::State &state) {
  Secure key = BenchKey();
  std::vector<Byte> src(CIPHER_SIZE, 0x5A), dest(CIPHER_SIZE);
  for (auto _ : state) {
    key.encipher(dest.data(), src.data(), CIPHER_SIZE, 3);
    benchmark::DoNotOptimize(dest.data());
  }
  state.SetBytesProcessed(state.iterations() * Long(CIPHER_SIZE));
}
BENCHMARK(Encipher)->Unit(benchmark::kMillisecond);

// In place, as files decipher their buffers.
void DecipherInPlace(benchmark::State &state) {
  Secure key = BenchKey();
  std::vector<Byte> data(CIPHER_SIZE, 0x5A);
  for (auto _ : state) {
    // The buffer isn't refilled between iterations: each run works on the output of the one
    // before.
    key.decipher(data.data(), data.data(), CIPHER_SIZE, 3);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(state.iterations() * Long(CIPHER_SIZE));
}
BENCHMARK(DecipherInPlace)->Unit(benchmark::kMillisecond);

} // namespace
