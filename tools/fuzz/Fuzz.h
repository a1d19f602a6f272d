// What every fuzz target shares: its seeds, written at start by the engine's own writers, and the
// input served as a named file. Each target defines WriteSeeds and FUZZ_TARGET(input, size).
//
// Run with KV_FUZZ_SEEDS=FOLDER, a target writes its seeds into FOLDER and ends; without it, it is
// an ordinary libFuzzer program (tools/fuzz.sh runs both steps).
#pragma once
#include "misc/File.h"
#include "misc/Str.h"
#include "misc/Types.h"
#include "misc/compress/Compress.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace KVFuzz {

using namespace KV;
typedef std::vector<Byte> Bytes;

// Whether the compressed stream at f's position may be decompressed into memory here (f's
// position stays). A few bytes of run-length data legitimately give up to 2 GiB, more than the
// fuzzer's memory: a stream that records more than DECODE_LIMIT is decoded into /dev/null first,
// and goes to memory only when that fails or memory could never hold it, since then it must fail
// there too, before spending the memory.
constexpr Long DECODE_LIMIT = Long(64) << 20;
inline Bool DecodeInMemory(File &f) {
  Long recorded = CompressedSize(f);
  if (recorded <= DECODE_LIMIT || recorded > FILE_MEM_MAX) return true;
  Long at = f.pos();
  File sink;
  Bool whole = sink.write(u"/dev/null") && Decompress(f, sink);
  f.pos(at);
  return !whole;
}

// A disk file of exactly these bytes; failing ends the program.
inline void WriteBytes(const std::string &path, const void *data, size_t size) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
    std::fprintf(stderr, "can't write %s\n", path.c_str());
    std::exit(1);
  }
}
inline void SaveSeed(const std::string &folder, const std::string &name, const void *data, size_t size) {
  WriteBytes(folder + "/" + name, data, size);
}
inline void SaveSeed(const std::string &folder, const std::string &name, const Bytes &bytes) {
  SaveSeed(folder, name, bytes.data(), bytes.size());
}

// The whole content of a File (growable memory after writing), from its start.
inline Bytes FileBytes(File &f) {
  Bytes out(size_t(f.size()));
  f.pos(0);
  f.get(out.data(), Int(out.size()));
  return out;
}

// An input that the loader under test opens by name: File::read asks the pak set first, and this
// set holds one file, INPUT_NAME, with the input's bytes; it answers to INPUT_NAME with any
// extension too, for loaders that choose their reader by it.
inline constexpr CChar *INPUT_NAME = u"fuzz-input";
inline const Byte *ServedData = nullptr;
inline Long ServedSize = 0;
inline Bool FindServed(CPtr, CChar *path, FilePakEntry &e) {
  CChar *name = INPUT_NAME;
  for (; *path && *path == *name; path++) name++;
  if (*name || (*path && *path != '.')) return false;
  e = FilePakEntry();
  e.inMemory = true;
  e.memory = ServedData;
  e.memorySize = ServedSize;
  e.storedSize = ServedSize;
  return true;
}
// A disk path of this process for what a target writes: path + ext.
inline std::string ScratchPath(const char *ext) {
  const char *tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-fuzz-" + std::to_string(getpid()) + ext;
}

inline void Serve(const uint8_t *data, size_t size) {
  static Byte set;
  PakHooks.paks = &set;
  PakHooks.find = FindServed;
  ServedData = data;
  ServedSize = Long(size);
}

// A property that does not hold (a loop without progress, a round trip that changes the data):
// a crash, so that libFuzzer keeps the input.
inline void Finding(const char *what) {
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

} // namespace KVFuzz

void WriteSeeds(const std::string &folder);

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (const char *folder = std::getenv("KV_FUZZ_SEEDS")) {
    WriteSeeds(folder);
    std::exit(0);
  }
  return 0;
}

#define FUZZ_TARGET(data, size) extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
