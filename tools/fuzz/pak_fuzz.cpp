// Paks from memory: the header through Pak::loadMem, then every entry looked up by its full name
// and read whole (compressed ones decompressed). Seeds: paks that PakCreate writes with every
// codec, with folders, a removed entry, an empty file and a pre-compressed entry.
#include "tools/fuzz/Fuzz.h"
#include "misc/Pak.h"
#include "misc/PakCreate.h"
#include "misc/compress/Compress.h"

using namespace KVFuzz;

static std::string Text(Int n) {
  std::string s;
  while (Int(s.size()) < n) s += "pak entry " + std::to_string(s.size() % 13) + " ==========\n";
  s.resize(size_t(n));
  return s;
}

void WriteSeeds(const std::string &folder) {
  const std::string a = Text(3000), b = Text(200), z(5000, 'z');
  for (Int codec = COMPRESS_NONE; codec < COMPRESS_NUM; codec++) {
    File fa, fb, fz, packed;
    for (auto [f, s] : {std::pair<File *, const std::string *>{&fa, &a}, {&fb, &b}, {&fz, &z}}) {
      f->writeMemory();
      f->put(s->data(), Int(s->size()));
      f->pos(0);
    }
    // A stream compressed before it is stored: PakCreate keeps it as it is.
    packed.writeMemory();
    Compress(fz, packed, COMPRESS_RLE, 0, false);
    packed.pos(0);
    fz.pos(0);

    Memb<PakNode> nodes(32);
    PakNode &top = nodes.New();
    top.folder = true;
    top.name = u"Folder";
    PakNode &na = top.newChild();
    na.name = u"a.txt";
    na.data = &fa;
    PakNode &sub = top.newChild();
    sub.folder = true;
    sub.name = u"Sub";
    PakNode &nz = sub.newChild();
    nz.name = u"zeros.bin";
    nz.data = &fz;
    PakNode &empty = sub.newChild();
    empty.name = u"empty";
    PakNode &nb = nodes.New();
    nb.name = u"b.txt";
    nb.data = &fb;
    PakNode &pre = nodes.New();
    pre.name = u"packed.dat";
    pre.compressed = true;
    pre.data = &packed;
    PakNode &gone = nodes.New();
    gone.exists = false;
    gone.name = u"gone.txt";
    Pak pak;
    std::string path = folder + "/codec" + std::to_string(codec) + ".pak";
    if (!PakCreate(pak, nodes, Str(path.c_str()), PAK_CREATE_CHECKSUMS, nullptr, codec, 1)) {
      std::fprintf(stderr, "can't write %s\n", path.c_str());
      std::exit(1);
    }
  }
}

// Reads the entry whole, as a loader would (a compressed one decompressed in memory, unless it
// is a big stream that decodes whole: see DecodeInMemory).
static void ReadEntry(const Pak &pak, const PakEntry &e) {
  FilePakEntry fe = pak.fileEntry(e);
  File f;
  if (e.compressed()) {
    if (!f.readPakEntry(fe) || !DecodeInMemory(f)) return;
    f.close();
  }
  if (!f.readPak(fe)) return;
  Byte buffer[4096];
  while (!f.end())
    if (f.getPartial(buffer, Int(sizeof(buffer))) <= 0) Finding("a pak entry reads nothing before its end");
  f.pos(0);
  f.crc32();
}

FUZZ_TARGET(data, size) {
  Pak pak;
  if (!pak.loadMem(data, Long(size))) return 0;
  for (Int i = 0; i < pak.entryCount(); i++) {
    const PakEntry &e = pak.entry(i);
    pak.find(pak.fullName(i), true);
    if (!e.folder() && !e.removed()) ReadEntry(pak, e);
  }
  return 0;
}
