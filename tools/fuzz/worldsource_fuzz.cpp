// The world source's reader: any bytes give either a source (whose heights and weights are finite
// and whose weights sum to 1) or an error that names the file. Seeds: the demo land's source and a
// small one of every keyword.
#include "tools/fuzz/Fuzz.h"
#include "tools/databuild/worlds/WorldSource.h"

#include <cmath>
#include <fstream>
#include <iterator>

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  std::ifstream land(KV_LAND_SOURCE, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(land)), std::istreambuf_iterator<char>());
  if (text.empty()) std::exit(1);
  SaveSeed(folder, "land", text.data(), text.size());
  const std::string small =
      "areas 2 2\narea 16\nheights 17\npath 8\nnoise 1 2 30 2 0.5\nflat 8 8 4 1\nvalley 0 0 30 10 3 1\nrim 4 2\n"
      "material a 5 2 0.1 0.05\nmaterial b -9 -8 0.05 0.2\nobject door 4 4 yaw 10 scale 1 2 3 access 0 path 2 lift 1\n"
      "scatter tree 3 5 0 0 32 32 scale 1 2 slope 30\nwaypoint start loop 1 1 2 2\nlake 0 1 0 0 4 0 4 4\n";
  SaveSeed(folder, "small", small.data(), small.size());
}

FUZZ_TARGET(data, size) {
  const std::string path = ScratchPath(".txt");
  WriteBytes(path, data, size);
  WorldSource s;
  std::string error;
  if (!s.read(path, error)) {
    if (error.rfind(path, 0) != 0) Finding("an error that does not name the file");
    return 0;
  }
  if (s.areasX < 1 || s.areasX > 64 || s.areasZ < 1 || s.areasZ > 64 || s.materials.empty() || s.materials.size() > 3)
    Finding("a source outside its bounds");
  for (Int i = 0; i < 4; i++) {
    const Int gx = i * 7 - 3, gz = 5 - i * 3;
    if (!std::isfinite(s.sampleHeight(gx, gz))) Finding("a height that is not finite");
    Flt w[3];
    s.sampleWeights(gx, gz, w);
    if (!(std::fabs(w[0] + w[1] + w[2] - 1) < 1e-3f)) Finding("weights that do not sum to 1");
  }
  return 0;
}
