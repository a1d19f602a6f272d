// The PSK reader: any bytes import or fail with their targets cleared, and what it makes is whole.
// Seeds: skinned grids with and without raw weights, written by the importer tests' writer.
#include "tools/fuzz/ImportFuzz.h"

#include "tests/import/ImportPskFixture.h"

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  KV::Test::PskModel m = KV::Test::PskGrid(2);
  std::string a = KV::Test::PskBytes(m);
  SaveSeed(folder, "grid", a.data(), a.size());
  m.weights.clear();
  std::string b = KV::Test::PskBytes(m);
  SaveSeed(folder, "unweighted", b.data(), b.size());
}

FUZZ_TARGET(data, size) {
  FuzzImport(data, size, u".psk", true);
  return 0;
}
