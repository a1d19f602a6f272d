// The World Editor synchronisation's reading of server answers: the first byte picks the answer,
// the rest is its message after the code byte. 0: the area listing; every area taken is a file
// name of one component in the "x, y" form, inside the cells asked for. 1: the server's world
// settings file. 2: the version list of the area folder; every file taken is an area's, every
// restore time once, newest first. Seeds: answers as our server sends them.
#include "tools/fuzz/Fuzz.h"
#include "edit/server/FileServerMessages.h"
#include "edit/world/EditArea.h"
#include "edit/world/WorldEditor.h"
#include "edit/world/WorldSync.h"
#include "misc/Text.h"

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
  File v;
  v.writeMemory();
  v.putByte(2);
  std::vector<FileServerVersions> files{{Str(FOLDER) + u"1, 1", {FileVersionRecord(), FileVersionRecord()}},
                                        {Str(FOLDER) + u"-3, 2", {FileVersionRecord()}}};
  DateTime now;
  now.setUtcNow();
  for (FileServerVersions &f : files)
    for (FileVersionRecord &r : f.records) {
      now.toMemoryForm(r.first);
      now.toMemoryForm(r.second);
    }
  v.putInt(Int(files.size()));
  for (const FileServerVersions &f : files) {
    v.putStr(f.path).putInt(Int(f.records.size()));
    v.put(f.records.data(), Int(f.records.size() * sizeof(FileVersionRecord)));
  }
  SaveSeed(folder, "versions", FileBytes(v));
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
  } else if (data[0] == 2) {
    std::vector<FileServerVersions> files;
    std::vector<Edit::WorldSync::FileVersions> out;
    std::vector<DateTime> times;
    if (ReadVersionList(in, files) && Edit::TakeServerVersions(files, Str(FOLDER), out, times)) {
      size_t versions = 0;
      for (const Edit::WorldSync::FileVersions &f : out) {
        versions += f.versions.size();
        if (!TextStartsWith(f.path.text(), u"Area/", true) || !Edit::AreaFileNameValid(Str(f.path.text() + 5)))
          Finding("a version list taken for a path of another form");
      }
      if (times.size() > versions) Finding("more restore times than versions");
      for (size_t i = 1; i < times.size(); i++)
        if (CompareDateTime(times[i - 1], times[i]) <= 0) Finding("restore times not newest first, or twice");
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
