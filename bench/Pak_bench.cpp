// Paks: lookup against a hash map, reading entries against reading files, creation against tar.
// Sections: lookup, a folder of 256 MiB, reading, creation.
#include "misc/Pak.h"
#include "misc/PakCreate.h"
#include "misc/PakSet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using namespace KV;
namespace fs = std::filesystem;

namespace {

Str S(const fs::path &p) { return Str(p.string().c_str()); }

// mkdtemp overwrites the six X in place, so it gets the string's own writable buffer; the path
// copies the result before name goes away.
fs::path MakeTempFolder(const char *prefix) {
  std::string name = std::string("/tmp/") + prefix + "-XXXXXX";
  return mkdtemp(name.data());
}

// --- lookup ---
// 100,000 files in 50 folders of 20 sub-folders of 100 files, one byte each, and the paths in a
// random order.
struct LookupPak {
  fs::path folder = MakeTempFolder("kv-pak-lookup");
  PakSet set;
  std::vector<std::u16string> paths;
  std::unordered_map<std::u16string, Int> map;

  // Builds 50 x 20 x 100 = 100,000 nodes, writes them as one pak, and adds that pak to the set by
  // its path, so the local written is not needed afterwards. Any failure aborts, because the
  // benchmarks would otherwise time an empty set.
  LookupPak() {
    File byte;
    byte.writeMemory();
    byte.putByte(1);
    Memb<PakNode> nodes(32);
    char name[32];
    for (Int a = 0; a < 50; a++) {
      PakNode &fa = nodes.New();
      std::snprintf(name, sizeof(name), "Folder%02d", a);
      fa.name = name;
      fa.folder = true;
      for (Int b = 0; b < 20; b++) {
        PakNode &fb = fa.newChild();
        std::snprintf(name, sizeof(name), "sub%02d", b);
        fb.name = name;
        fb.folder = true;
        for (Int c = 0; c < 100; c++) {
          PakNode &fc = fb.newChild();
          std::snprintf(name, sizeof(name), "file%04d.dat", c);
          fc.name = name;
          // All the nodes point to the one in-memory byte instead of owning data, so byte has to
          // live until PakCreate has returned.
          fc.data = &byte;
          // The name buffer is reused here for the folder prefix, after fc.name was set from it;
          // the file part is then taken from fc.name. For a = 3, b = 7, c = 42 the path becomes
          // Folder03/sub07/file0042.dat. Copying char by char into UTF-16 works because the names
          // are plain ASCII.
          std::snprintf(name, sizeof(name), "Folder%02d/sub%02d/", a, b);
          std::u16string path(name, name + std::strlen(name));
          path += fc.name.text();
          paths.push_back(path);
        }
      }
    }
    Pak written;
    if (!PakCreate(written, nodes, S(folder / "lookup.pak")) || !set.add(S(folder / "lookup.pak")))
      std::abort();
    // The fixed seed gives the same order on every run. The map is filled after the shuffle, so
    // its values are positions in the shuffled list.
    std::shuffle(paths.begin(), paths.end(), std::mt19937(7));
    for (size_t i = 0; i < paths.size(); i++) map[paths[i]] = Int(i);
  }
  // This body runs before the members are destroyed, so the folder goes while the set still
  // exists.
  ~LookupPak() { fs::remove_all(folder); }

  // Built on the first call, which the benchmarks make before their timed loop, then shared by the
  // three lookups and removed at normal program exit.
  static LookupPak &get() {
    static LookupPak pak;
    return pak;
  }
};

void BM_PakFind(benchmark::State &state) {
  LookupPak &p = LookupPak::get();
  // The set holds a single pak, so finding any folder leads to it. The loop then asks that pak
  // directly, leaving out whatever the set adds on top.
  const Pak &pak = *p.set.find(u"Folder00")->pak;
  for (auto _ : state) {
    for (const std::u16string &path : p.paths) benchmark::DoNotOptimize(pak.find(path.c_str()));
  }
  // One iteration looks up every path, so the item count turns the time into lookups per second.
  state.SetItemsProcessed(state.iterations() * Long(p.paths.size()));
}
BENCHMARK(BM_PakFind)->Unit(benchmark::kMillisecond);

void BM_PakSetFind(benchmark::State &state) {
  LookupPak &p = LookupPak::get();
  for (auto _ : state) {
    for (const std::u16string &path : p.paths) benchmark::DoNotOptimize(p.set.find(path.c_str()));
  }
  state.SetItemsProcessed(state.iterations() * Long(p.paths.size()));
}
BENCHMARK(BM_PakSetFind)->Unit(benchmark::kMillisecond);

// The paths are already std::u16string, so no key is built inside the loop; the time is hashing,
// probing and comparing.
void BM_HashMapFind(benchmark::State &state) {
  LookupPak &p = LookupPak::get();
  for (auto _ : state) {
    for (const std::u16string &path : p.paths) benchmark::DoNotOptimize(p.map.find(path));
  }
  state.SetItemsProcessed(state.iterations() * Long(p.paths.size()));
}
BENCHMARK(BM_HashMapFind)->Unit(benchmark::kMillisecond);

// --- a folder of 256 MiB ---
constexpr Int BIG_FILES = 2048, BIG_FILE_SIZE = 131072; // 256 MiB in all

struct BigFolder {
  // root has to stay declared before data, which is initialised from it.
  fs::path root = MakeTempFolder("kv-pak-big");
  fs::path data = root / "data";
  std::vector<Str> files;
  Pak pak;

  BigFolder() {
    std::vector<char> bytes(BIG_FILE_SIZE);
    std::mt19937 gen(3);
    char name[64];
    for (Int i = 0; i < BIG_FILES; i++) {
      // Files are dealt out over 16 folders by number: file 35 goes to dir03/file0035.bin. nodesOf
      // steps through the numbers in the same way, so the two must change together.
      std::snprintf(name, sizeof(name), "dir%02d/file%04d.bin", i % 16, i);
      fs::path p = data / name;
      fs::create_directories(p.parent_path());
      // Each file gets its own random bytes, which leave a compressor nothing to gain.
      for (char &c : bytes) c = char(gen());
      FILE *f = std::fopen(p.c_str(), "wb");
      if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
      std::fclose(f);
      // The index in files is the file number; nodesOf relies on that to find a node's disk path.
      files.push_back(S(p));
    }
    Memb<PakNode> nodes(32);
    if (!nodesOf(nodes) || !PakCreate(pak, nodes, S(root / "big.pak"))) std::abort();
  }
  ~BigFolder() { fs::remove_all(root); }

  // The tree of data, as the pak tool makes it: files are opened when they are written.
  Bool nodesOf(Memb<PakNode> &nodes) const {
    for (Int d = 0; d < 16; d++) {
      PakNode &folder = nodes.New();
      char name[32];
      std::snprintf(name, sizeof(name), "dir%02d", d);
      folder.name = name;
      folder.folder = true;
      // Folder d takes files d, d + 16, d + 32 and so on, 128 in each of the 16 folders.
      for (Int i = d; i < BIG_FILES; i += 16) {
        PakNode &n = folder.newChild();
        std::snprintf(name, sizeof(name), "file%04d.bin", i);
        n.name = name;
        n.diskPath = files[size_t(i)];
        n.diskSize = BIG_FILE_SIZE;
      }
    }
    return true;
  }

  static BigFolder &get() {
    static BigFolder folder;
    return folder;
  }
};

// --- reading ---
void BM_ReadPakEntries(benchmark::State &state) {
  BigFolder &big = BigFolder::get();
  std::vector<Byte> buffer(BIG_FILE_SIZE);
  for (auto _ : state) {
    File f; // one File over the pak: its handle serves every entry
    for (Int i = 0; i < big.pak.entryCount(); i++) {
      const PakEntry &e = big.pak.entry(i);
      // Entries without data have nothing to read. The others are at most BIG_FILE_SIZE long,
      // which is what the buffer holds.
      if (!e.size) continue;
      if (!f.readPak(big.pak.fileEntry(e)) || !f.get(buffer.data(), e.size)) state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * Long(BIG_FILES) * BIG_FILE_SIZE);
}
// Wall time is used so that waiting for the disk counts, which CPU time would leave out.
BENCHMARK(BM_ReadPakEntries)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadSeparateFiles(benchmark::State &state) {
  BigFolder &big = BigFolder::get();
  std::vector<Byte> buffer(BIG_FILE_SIZE);
  for (auto _ : state) {
    for (const Str &path : big.files) {
      // A new File for every path, so opening and closing each one is part of the measured time.
      File f;
      if (!f.readDisk(path) || !f.get(buffer.data(), BIG_FILE_SIZE)) state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * Long(BIG_FILES) * BIG_FILE_SIZE);
}
BENCHMARK(BM_ReadSeparateFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- creation ---
void BM_CreatePak(benchmark::State &state) {
  BigFolder &big = BigFolder::get();
  Str path = S(big.root / "created.pak");
  for (auto _ : state) {
    // The node tree is rebuilt in each iteration, so its cost counts as part of creation. Every
    // iteration writes to the same path.
    Memb<PakNode> nodes(32);
    Pak pak;
    if (!big.nodesOf(nodes) || !PakCreate(pak, nodes, path)) state.SkipWithError("creation failed");
  }
  state.SetBytesProcessed(state.iterations() * Long(BIG_FILES) * BIG_FILE_SIZE);
}
BENCHMARK(BM_CreatePak)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same folder through tar: tar -cf <root>/created.tar -C <root>/data .
void BM_CreateTar(benchmark::State &state) {
  BigFolder &big = BigFolder::get();
  // The archive is written to root, beside data and not inside it, so tar does not meet its own
  // output while walking the folder.
  std::string command = "tar -cf " + (big.root / "created.tar").string() + " -C " + big.data.string() + " .";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("tar failed");
  // Counts the files' contents only, without archive headers, as BM_CreatePak does, so the two
  // rates compare directly.
  state.SetBytesProcessed(state.iterations() * Long(BIG_FILES) * BIG_FILE_SIZE);
}
BENCHMARK(BM_CreateTar)->Unit(benchmark::kMillisecond)->UseRealTime(); // the work is in a child process

} // namespace
