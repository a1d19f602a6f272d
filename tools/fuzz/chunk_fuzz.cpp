// Chunk files: the reader walks every chunk and reads its data, a part of it first and then all of
// it, as a loader that looks twice would. Seeds: files that ChunkFileWriter writes.
#include "tools/fuzz/Fuzz.h"
#include "misc/ChunkFile.h"

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  struct Chunk { CChar *name; UInt version; Int bytes; };
  const std::vector<std::vector<Chunk>> files = {
      {},
      {{u"Mesh", 3, 3}, {u"Tag", 1, 0}},
      {{u"Header", 0, 16}, {u"Body", 7, 300}, {u"\u00e9t\u00e9", 2, 5}, {u"", 0xFFFFFFFF, 1}},
  };
  for (size_t i = 0; i < files.size(); i++) {
    File f;
    f.writeMemory();
    ChunkFileWriter w(f);
    for (const Chunk &c : files[i]) {
      File *data = w.beginChunk(c.name, c.version);
      for (Int b = 0; b < c.bytes; b++) data->putByte(Byte(b * 7));
    }
    w.end();
    SaveSeed(folder, "chunks" + std::to_string(i), FileBytes(f));
  }
}

FUZZ_TARGET(data, size) {
  File f(data, Long(size));
  ChunkFileReader r;
  if (!r.init(f)) return 0;
  Byte buffer[256];
  size_t chunks = 0;
  while (File *c = r.next()) {
    if (++chunks > size) Finding("more chunks than bytes");
    c->getPartial(buffer, Int(r.version() % sizeof(buffer)));
    c->pos(0);
    while (!c->end())
      if (c->getPartial(buffer, Int(sizeof(buffer))) <= 0) Finding("a chunk reads nothing before its end");
  }
  return 0;
}
