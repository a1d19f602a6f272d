// Data server messages: the input is one received message, its first byte the command. It goes
// through the reader the server uses for requests, or the one the client uses for answers, and
// every path read goes through the server's confinement of request paths; the client's name
// check runs over every listing read. Seeds: one message of each kind with real fields.
#include "tools/fuzz/Fuzz.h"
#include "edit/server/FileClient.h"
#include "edit/server/FileServer.h"
#include "misc/PakCreate.h"

using namespace KVFuzz;

// Builds one sample message per kind, then replays arbitrary bytes through the matching reader.
// WriteSeeds assembles its messages one after another in a single File, and Seed copies out the
// bytes before the next message is started. In the target the first byte selects a case, and most
// cases leave what they read in the shared strings a and b. Both strings go through Confine after
// the switch, so a new case that reads a path gets checked just by storing it there.
static void Seed(const std::string &folder, const char *name, File &f) { SaveSeed(folder, name, FileBytes(f)); }

void WriteSeeds(const std::string &folder) {
  DateTime t;
  t.setUtcNow();
  FileServerEntry file, sub;
  file.kind = 1;
  file.name = u"a.txt";
  file.size = 5;
  file.modified = file.changed = t;
  sub.name = u"sub";
  // push_back copies the entry, so the fields of file have to be set before this line; later
  // changes would not reach the child.
  sub.children.push_back(file);
  File f;
  // The count 2 has to match the entries that follow, here file and sub, both written flat. The
  // tree and info messages below carry count 1, as the child travels inside sub.
  f.writeMemory().putByte(FS_LIST_RESULT).putStr(u"dir").putByte(1).putVarUInt(2);
  file.saveFlat(f);
  sub.saveFlat(f);
  Seed(folder, "list_result", f);
  f.writeMemory().putByte(FS_TREE_RESULT).putStr(u"dir").putStr(u"tag").putByte(1).putVarUInt(1);
  sub.saveTree(f);
  Seed(folder, "tree_result", f);
  f.writeMemory().putByte(FS_INFO_RESULT).putStr(u"dir/sub").putStr(u"tag").putVarUInt(1);
  sub.saveTree(f);
  Seed(folder, "info_result", f);
  BuildFileHeader(f, u"sub/../a.txt", u"local|root", true, false, true, t);
  f.put("hello", 5);
  Seed(folder, "file", f);
  f.writeMemory().putByte(FS_VERSION_LIST).putInt(1).putStr(u"a.txt").putInt(1);
  FileVersionRecord rec;
  // The record goes out as its raw memory, so this seed follows the struct layout of the build
  // that writes it.
  f.put(&rec, Int(sizeof(rec)));
  Seed(folder, "version_list", f);
  // The first 2 counts the files a and b. The second is the length of the content "xy", which
  // follows the time; b has neither length nor content.
  f.writeMemory().putByte(FS_FILES).putStr(u"dir").putByte(1).putInt(2).putStr(u"a").putByte(0).putInt(2);
  t.save(f);
  f.put("xy", 2);
  f.putStr(u"b").putByte(2);
  t.save(f);
  Seed(folder, "files", f);
  f.writeMemory().putByte(FS_GET_FILES).putStr(u"dir").putInt(2).putStr(u"a").putStr(u"b");
  Seed(folder, "get_files", f);
  f.writeMemory().putByte(FS_DELETE_OLDER).putStr(u"../x").putByte(1);
  t.save(f);
  f.putByte(1);
  Seed(folder, "delete_older", f);
  f.writeMemory().putByte(FS_MOVE).putStr(u"C:\\a").putStr(u"b/./c");
  Seed(folder, "move", f);
  f.writeMemory().putByte(FS_INDEX_RESULT).putStr(u"dir").putByte(1);
  t.save(f);
  f.put("PAK table", 9);
  Seed(folder, "index_result", f);
  // A real table: a folder with a file, and a file at the top.
  Memb<PakNode> nodes(32);
  // Both file nodes point at this one File, so it has to stay alive until PakCreate is done.
  File bytes("abc", 3);
  PakNode &top = nodes.New();
  top.name = u"top.txt";
  top.data = &bytes;
  top.modifyTime = t;
  PakNode &dir = nodes.New();
  dir.name = u"sub";
  dir.folder = true;
  PakNode &inner = dir.newChild();
  inner.name = u"in.txt";
  inner.data = &bytes;
  Pak pak;
  if (PakCreate(pak, nodes, u"", PAK_CREATE_NO_FILE)) {
    f.writeMemory().putByte(FS_INDEX_RESULT).putStr(u"w/g.pak").putByte(1);
    t.save(f);
    pak.saveHeader(f);
    Seed(folder, "index_table", f);
  }
}

static void Confine(const Str &path) {
  std::string relative;
  if (!Edit::FileServerRequestPath(path, relative)) return;
  if (!relative.empty() && relative[0] == '/') Finding("a confined path is absolute");
  // The bound is <= so that a trailing slash is noticed: for "a/" the second round starts at 2,
  // equal to the size, and yields an empty part. A wholly empty path also gets one round, which
  // the test below lets pass.
  for (size_t start = 0; start <= relative.size();) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    std::string part = relative.substr(start, end - start);
    if (part == ".." || part == "." || (part.empty() && !relative.empty())) Finding("a confined path keeps a dot or an empty component");
    start = end + 1;
  }
}

FUZZ_TARGET(data, size) {
  if (!size) return 0;
  File f(data, Long(size));
  Byte code = f.getByte();
  Str a, b, c;
  Byte x = 0, y = 0;
  UInt u = 0;
  DateTime t;
  std::vector<FileServerEntry> entries;
  switch (code) {
    case FS_VERSION: ReadVersion(f, u); break;
    case FS_LOGIN: ReadLogin(f, a, b); break;
    case FS_LOGIN_RESULT: ReadLoginResult(f, u); break;
    case FS_LIST: case FS_EXISTS: case FS_EXISTS2: case FS_INDEX: ReadPath(f, a); break;
    case FS_TREE: case FS_INFO: case FS_GET: ReadPathTag(f, a, b); break;
    case FS_LIST_RESULT:
      if (ReadListResult(f, a, x, entries)) FileServerNamesSafe(entries);
      break;
    case FS_TREE_RESULT:
      if (ReadTreeResult(f, a, b, x, entries)) FileServerNamesSafe(entries);
      break;
    case FS_INFO_RESULT:
      if (ReadInfoResult(f, a, b, entries)) FileServerNamesSafe(entries);
      break;
    case FS_FILE: {
      FileServerFileHeader h;
      ReadFileHeader(f, h);
      // The header dies with this block, so its path is copied to a for the check after the
      // switch.
      a = h.path;
      if (h.compressed && DecodeInMemory(f)) {
        File out;
        out.writeMemory();
        Decompress(f, out);
      }
      break;
    }
    case FS_GET_VERSION: ReadGetVersion(f, a, b, t); break;
    case FS_VERSION_LIST: {
      std::vector<FileServerVersions> v;
      ReadVersionList(f, v);
      break;
    }
    case FS_EXISTS_RESULT: case FS_EXISTS2_RESULT: ReadExistsResult(f, a, x); break;
    case FS_MAKE_FOLDER: ReadMakeFolder(f, a, x, t); break;
    case FS_DELETE: ReadDelete(f, a, x); break;
    case FS_DELETE_OLDER: ReadDeleteOlder(f, a, x, t, y); break;
    case FS_MOVE: ReadMove(f, a, b); break;
    case FS_INDEX_RESULT: {
      // The table as the client compares it: every entry's path made and looked up.
      std::vector<Byte> table;
      ReadIndexResult(f, a, x, t, table);
      Pak pak;
      if (pak.loadTable(table.data(), Long(table.size())))
        for (Int i = 0; i < pak.entryCount(); i++) pak.find(pak.fullName(i), true);
      break;
    }
    case FS_GET_FILES: {
      std::vector<Str> names;
      // Each name is confined by itself, not joined to the folder, which is checked separately
      // through a.
      if (ReadGetFiles(f, a, names))
        for (const Str &n : names) Confine(n);
      break;
    }
    case FS_FILES: {
      std::vector<FileServerFile> files;
      ReadFiles(f, a, x, files);
      break;
    }
    default: break;
  }
  // This runs even when a reader failed, so partly read messages are checked too. Kinds without
  // paths pass empty strings.
  Confine(a);
  Confine(b);
  return 0;
}
