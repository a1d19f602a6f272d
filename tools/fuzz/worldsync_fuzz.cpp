// The World Editor synchronisation's reading of server answers: the first byte picks the answer,
// the rest is its message after the code byte. 0: the area listing; every area taken is a file
// name of one component in the "x, y" form, inside the cells asked for. 1: the server's world
// settings file. Seeds: answers as our server sends them.
#include "tools/fuzz/Fuzz.h"
#include "edit/server/FileServerMessages.h"
#include "edit/world/EditArea.h"
#include "edit/world/WorldEditor.h"
#include "edit/world/WorldSync.h"

using namespace KVFuzz;

static const char16_t *const FOLDER = u"Land/Edit/Area/";

void WriteSeeds(const std::string &folder) {
  File f;
  f.writeMemory();
  f.putByte(0);
  f.putStr(Str(FOLDER)).putByte(1).putVarUInt(3);
  for (const char16_t *name : {u"0, 0", u"-2, 7", u"Settings"}) {
    FileServerEntry e;
    e.kind = 1;
    e.name = name;
    e.modified.setUtcNow();
    e.changed = e.modified;
    e.size = 1234;
    e.saveFlat(f);
  }
  SaveSeed(folder, "list", FileBytes(f));
  Edit::EditWorldSettings s;
  s.setControllerRadius(0.5f);
  File g;
  g.writeMemory();
  g.putByte(1);
  s.save(g);
  SaveSeed(folder, "settings", FileBytes(g));
}

FUZZ_TARGET(data, size) {
  if (!size) return 0;
  File in(data + 1, Long(size - 1));
  if (data[0] == 0) {
    for (Bool all : {true, false}) {
      in.pos(0);
      RectangleI cells(-3, -3, 3, 3);
      std::vector<Edit::SyncServerFile> out;
      if (!Edit::ReadAreaListAnswer(in, Str(FOLDER), all, cells, out)) {
        if (!out.empty()) Finding("a refused listing left areas taken");
        continue;
      }
      for (const Edit::SyncServerFile &f : out) {
        VecI2 c;
        if (!Edit::AreaFileCell(f.name, c)) Finding("an area taken under a name of another form");
        if (!all && !Cuts(c, cells)) Finding("an area outside the cells taken");
      }
    }
  } else if (data[0] == 1) {
    Edit::EditWorldSettings s;
    if (s.load(in)) {
      File out;
      out.writeMemory();
      s.save(out);
      out.pos(0);
      Edit::EditWorldSettings back;
      if (!back.load(out)) Finding("saved settings do not load");
    }
  }
  return 0;
}
