// Writes compressed streams for streams_test.py to read with other decoders: FOLDER/NAME.bin holds
// an input, FOLDER/CODEC-LEVEL-NAME.kvc its stream through the front-end.
#include "misc/File.h"
#include "misc/Str.h"
#include "misc/compress/Compress.h"
#include "misc/compress/MixedData.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace KV;

// Stops at the first step that fails; the flush is part of the result, so a write error that shows
// up late still counts.
static Bool Save(const std::string &path, const std::vector<Byte> &bytes) {
  File f;
  return f.write(Str(path.c_str())) && f.put(bytes.data(), Int(bytes.size())) && f.flush();
}

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_streams FOLDER\n");
    return 2;
  }
  std::string folder = argv[1];
  struct Input { const char *name; std::vector<Byte> bytes; };
  std::vector<Byte> runs;
  // Lengths cycle through 1 to 9 and values through 0 to 6, so neighbouring runs always differ and
  // keep their lengths. The 5000 runs make 24990 bytes, with lengths on both sides of 3, the
  // shortest the run-length codec packs as a run.
  for (Int i = 0; i < 5000; i++) runs.insert(runs.end(), size_t(1 + i % 9), Byte(i % 7));
  const Input inputs[] = {{"empty", {}}, {"byte", {0x5A}}, {"runs", runs}, {"mixed", KVTest::MixedData(300000, 5)}};
  struct Codec { const char *name; Int codec; std::vector<Int> levels; };
  const Codec codecs[] = {{"none", COMPRESS_NONE, {0}},
                          {"zlib", COMPRESS_ZLIB, {0, 1, 6, 9}},
                          {"lzma", COMPRESS_LZMA, {0, 5, 9}},
                          {"rle", COMPRESS_RLE, {0}}};
  for (const Input &in : inputs) {
    if (!Save(folder + "/" + in.name + ".bin", in.bytes)) return 1;
    for (const Codec &c : codecs)
      for (Int level : c.levels) {
        // A fresh source for each stream, since compressing reads it through. Four inputs times
        // nine codec and level pairs give 36 streams, such as zlib-6-runs.kvc.
        File src(in.bytes.data(), Long(in.bytes.size())), dest;
        std::string path = folder + "/" + c.name + "-" + std::to_string(level) + "-" + in.name + ".kvc";
        // The last argument asks for the header, which names the codec and the size to the reader.
        if (!dest.write(Str(path.c_str())) || !Compress(src, dest, c.codec, level, true) || !dest.flush()) {
          std::fprintf(stderr, "cannot write %s\n", path.c_str());
          return 1;
        }
      }
  }
  return 0;
}
