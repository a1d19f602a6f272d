// The PSA reader: any bytes import or fail with their targets cleared.
// Seeds: two bones and two animations of three frames, written by the importer tests' writer.
#include "tools/fuzz/ImportFuzz.h"

#include "tests/import/ImportPskFixture.h"

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  using namespace KV::Test;
  std::vector<PskBoneRecord> bones = {{"Root", 0, {0, 0, 0, 1}, {0, 0, 0}}, {"ArmNub", 0, {0, 0, 0.7f, 0.7f}, {0, 0, 1}}};
  std::vector<PsaKey> keys;
  for (Int i = 0; i < 12; i++) keys.push_back({KV::Vec(0, 0, Flt(i)), {0, 0.1f * i, 0, 1}, 1});
  std::string a = PsaBytes(bones, {{"Walk", 2, 0, 3, 30}, {"Run", 2, 3, 3, 0}}, keys);
  SaveSeed(folder, "two", a.data(), a.size());
}

FUZZ_TARGET(data, size) {
  Serve(data, size);
  ImportTargets t;
  Bool ok = ImportDispatch(Str(INPUT_NAME) + u".psa", nullptr, &t.skel, &t.anims, nullptr, nullptr);
  if (!ok && (t.skel.bones.count || t.anims.count)) Finding("a failed import left targets");
  return 0;
}
