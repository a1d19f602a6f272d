// The data server's messages: records, sending, reading.
#include "edit/server/FileServerMessages.h"

#include "misc/File.h"

#include <cstring>

namespace KV {

// --- records ---

static void PutText20(File &f, const Char (&note)[FILE_SERVER_TEXT20]) {
  // Works on a copy because note is const, and the last element must be 0 in what goes out. The
  // whole array is written whatever the text's length, which gives the fixed size MIN_ENTRY_BYTES
  // counts on.
  Char copy[FILE_SERVER_TEXT20];
  std::memcpy(copy, note, sizeof(copy));
  copy[FILE_SERVER_TEXT20 - 1] = 0;
  f.put(copy, Int(sizeof(copy)));
}

// Ends the text itself instead of relying on the sender's terminator, so note can be read as a
// string whatever bytes came in.
static void GetText20(File &f, Char (&note)[FILE_SERVER_TEXT20]) {
  f.getPartial(note, Int(sizeof(note)));
  note[FILE_SERVER_TEXT20 - 1] = 0;
}

// Fields go out without names or a total length, so loadFlat must read them in exactly this order.
// A field added here also belongs there and in MIN_ENTRY_BYTES. The children are not written.
void FileServerEntry::saveFlat(File &f) const {
  f.putByte(kind);
  f.putStr(name);
  f.putByte(flags);
  PutText20(f, note);
  modified.save(f);
  changed.save(f);
  f.putVarInt(size);
}

// Parent first, then the number of children, then each child's own subtree. A folder holding two
// files becomes: folder, 2, file, 0, file, 0.
void FileServerEntry::saveTree(File &f) const {
  saveFlat(f);
  f.putVarUInt(UInt(children.size()));
  for (const FileServerEntry &c : children) c.saveTree(f);
}

// The result is true on every path; it lets ReadEntries treat this and loadTree alike. Children
// are left as they were.
Bool FileServerEntry::loadFlat(File &f) {
  kind = f.getByte();
  f.getStr(name);
  flags = f.getByte();
  GetText20(f, note);
  modified.load(f);
  changed.load(f);
  Int s = 0;
  f.getVarInt(s);
  size = s;
  return true;
}

// The smallest flat entry: kind, an empty name's length, flags, note, two times, a 1-byte size.
constexpr Long MIN_ENTRY_BYTES = 1 + 4 + 1 + 2 * FILE_SERVER_TEXT20 + 2 * DateTime::SAVE_FORM_SIZE + 1;
// The extra byte is the shortest child count, which an entry without children carries too.
constexpr Long MIN_TREE_ENTRY_BYTES = MIN_ENTRY_BYTES + 1;

// Run before a vector is sized by a count from the message, so a false count can't cause a huge
// allocation. The parameter each is the smallest encoded size of one item: 1000 items of at least
// 8 bytes with 4000 bytes left are refused, as 8000 > 4000. Passing doesn't prove that the items
// are complete. Long keeps large counts from turning negative in the comparison.
static Bool CountFits(File &f, UInt count, Long each, Int budget) {
  return Long(count) <= Long(budget) && Long(count) * each <= f.left();
}

// The budget is one allowance for the whole message, passed by reference through the recursion,
// while depth bounds the stack used. With a budget of 10, a folder with 4 children leaves 6; a
// first child claiming 7 then fails the whole read. After false the entry may be partly filled.
Bool FileServerEntry::loadTree(File &f, Int &budget, Int depth) {
  children.clear();
  if (depth > FILE_SERVER_MAX_DEPTH) return false;
  loadFlat(f);
  UInt count = 0;
  f.getVarUInt(count);
  if (!CountFits(f, count, MIN_TREE_ENTRY_BYTES, budget)) return false;
  // Charged before descending, so the children's own counts are tested against what is really
  // left.
  budget -= Int(count);
  children.resize(count);
  for (FileServerEntry &c : children)
    if (!c.loadTree(f, budget, depth + 1)) return false;
  return true;
}

// --- sending ---

static Bool SendBuilt(Connection &c, File &f) {
  // Building leaves the position at the end, so it goes back to the code byte first. The flush is
  // waited for only when the message was taken; false covers a failure of either step.
  f.pos(0);
  Bool ok = c.sendMessage(f, Int(f.size()), true) && c.flushWait(FILE_SERVER_FLUSH_WAIT);
  f.close();
  return ok;
}

// The rest of message after its position, then data from its position, as one multi-part message.
static Bool SendInParts(Connection &c, File &header, File *data) {
  // The header is sent from its start, but data from where it stands, so a caller can send just
  // the rest of a file by positioning it first.
  header.pos(0);
  Long total = header.size() + (data ? data->left() : 0);
  // The size is compared as Long before it is narrowed to Int. A message above maxMessage is
  // refused before beginParts, so none of it goes out.
  Bool ok = total <= Long(c.maxMessage) && c.beginParts(Int(total), true) &&
            c.sendPart(header, Int(header.size()), true);
  while (ok && data && !data->end()) ok = c.sendPart(*data, Int(data->left() < FILE_SERVER_BLOCK ? data->left() : FILE_SERVER_BLOCK), true);
  ok = ok && c.endParts(true) && c.flushWait(FILE_SERVER_FLUSH_WAIT);
  // Only the header is closed, on failure too. The data file stays open for the caller, its
  // position moved by the parts sent.
  header.close();
  return ok;
}

// Every message begins with its code, but the Read functions below don't read it: the receiver
// must take that byte first and choose the reader by it. Returning f lets the fields be chained
// on.
static File &Start(File &f, Byte code) {
  f.writeMemory(FILE_SERVER_BLOCK);
  f.putByte(code);
  return f;
}

// Shares FS_VERSION with SendVersionAnswer though the bodies differ, a UInt here and one byte
// there. The receiver must know which side it is on to choose between ReadVersion and
// ReadVersionAnswer.
Bool SendVersion(Connection &c, UInt version) {
  File f;
  Start(f, FS_VERSION).putUInt(version);
  return SendBuilt(c, f);
}

Bool SendVersionAnswer(Connection &c, Bool accepted) {
  File f;
  Start(f, FS_VERSION).putByte(accepted ? 1 : 0);
  return SendBuilt(c, f);
}

Bool SendLogin(Connection &c, const Str &user, const Str &password) {
  File f;
  Start(f, FS_LOGIN).putStr(user).putStr(password);
  return SendBuilt(c, f);
}

Bool SendLoginResult(Connection &c, UInt accepted) {
  File f;
  Start(f, FS_LOGIN_RESULT).putUInt(accepted);
  return SendBuilt(c, f);
}

Bool SendList(Connection &c, const Str &folder) {
  File f;
  Start(f, FS_LIST).putStr(folder);
  return SendBuilt(c, f);
}

// A missing folder ends the message after the 0 byte, while an empty one sends 1 and a count of 0,
// so the two stay distinct. Entries go flat, without their children.
Bool SendListResult(Connection &c, const Str &folder, Bool exists, const std::vector<FileServerEntry> &entries) {
  File f;
  Start(f, FS_LIST_RESULT).putStr(folder).putByte(exists ? 1 : 0);
  if (exists) {
    f.putVarUInt(UInt(entries.size()));
    for (const FileServerEntry &e : entries) e.saveFlat(f);
  }
  return SendBuilt(c, f);
}

Bool SendTree(Connection &c, const Str &folder, const Str &tag) {
  File f;
  Start(f, FS_TREE).putStr(folder).putStr(tag);
  return SendBuilt(c, f);
}

Bool SendTreeResult(Connection &c, const Str &folder, const Str &tag, Bool exists,
                    const std::vector<FileServerEntry> &entries) {
  File f;
  Start(f, FS_TREE_RESULT).putStr(folder).putStr(tag).putByte(exists ? 1 : 0);
  if (exists) {
    f.putVarUInt(UInt(entries.size()));
    for (const FileServerEntry &e : entries) e.saveTree(f);
  }
  return SendBuilt(c, f);
}

Bool SendInfo(Connection &c, const Str &path, const Str &tag) {
  File f;
  Start(f, FS_INFO).putStr(path).putStr(tag);
  return SendBuilt(c, f);
}

// Has no exists byte: a missing item is a count of 0. Pass at most one entry, since ReadInfoResult
// refuses more.
Bool SendInfoResult(Connection &c, const Str &path, const Str &tag, const std::vector<FileServerEntry> &entries) {
  File f;
  Start(f, FS_INFO_RESULT).putStr(path).putStr(tag).putVarUInt(UInt(entries.size()));
  for (const FileServerEntry &e : entries) e.saveTree(f);
  return SendBuilt(c, f);
}

Bool SendGet(Connection &c, const Str &path, const Str &tag) {
  File f;
  Start(f, FS_GET).putStr(path).putStr(tag);
  return SendBuilt(c, f);
}

// Nothing in the header gives the length of the data, so the data is whatever remains of the
// message after modified. That time must therefore stay the last field.
void BuildFileHeader(File &out, const Str &path, const Str &tag, Bool hasData, Bool compressed, Bool conditional,
                     const DateTime &modified) {
  Start(out, FS_FILE).putStr(path).putStr(tag);
  out.putByte(hasData ? 1 : 0).putByte(compressed ? 1 : 0).putByte(conditional ? 1 : 0);
  modified.save(out);
}

// hasData decides: when it is false, a given data file is neither sent nor moved.
Bool SendFile(Connection &c, const Str &path, const Str &tag, Bool hasData, Bool compressed, Bool conditional,
              const DateTime &modified, File *data) {
  File header;
  BuildFileHeader(header, path, tag, hasData, compressed, conditional, modified);
  return SendInParts(c, header, hasData ? data : nullptr);
}

Bool SendGetVersion(Connection &c, const Str &path, const Str &tag, const DateTime &version) {
  File f;
  Start(f, FS_GET_VERSION).putStr(path).putStr(tag);
  version.save(f);
  return SendBuilt(c, f);
}

Bool SendListVersions(Connection &c, const Str &path) {
  File f;
  Start(f, FS_LIST_VERSIONS).putStr(path);
  return SendBuilt(c, f);
}

Bool SendVersionList(Connection &c, const std::vector<FileServerVersions> &files) {
  File f;
  Start(f, FS_VERSION_LIST).putInt(Int(files.size()));
  for (const FileServerVersions &v : files) {
    f.putStr(v.path).putInt(Int(v.records.size()));
    // The records go as raw memory, so both sides need the same layout of FileVersionRecord, and
    // changing that struct changes the message. An empty vector is skipped, as its data() may be
    // null.
    if (!v.records.empty()) f.put(v.records.data(), Int(v.records.size() * sizeof(FileVersionRecord)));
  }
  return SendBuilt(c, f);
}

Bool SendExists(Connection &c, Byte code, const Str &path) {
  File f;
  Start(f, code).putStr(path);
  return SendBuilt(c, f);
}

Bool SendExistsResult(Connection &c, Byte code, const Str &path, Bool exists) {
  File f;
  Start(f, code).putStr(path).putByte(exists ? 1 : 0);
  return SendBuilt(c, f);
}

Bool SendMakeFolder(Connection &c, const Str &path, const DateTime *time) {
  File f;
  Start(f, FS_MAKE_FOLDER).putStr(path).putByte(time ? 1 : 0);
  if (time) time->save(f);
  return SendBuilt(c, f);
}

Bool SendDelete(Connection &c, const Str &path, Bool onlyIfEmpty) {
  File f;
  Start(f, FS_DELETE).putStr(path).putByte(onlyIfEmpty ? 1 : 0);
  return SendBuilt(c, f);
}

// onlyIfOlder is sent only along with a time. With a null time the message ends after a 0 byte,
// and ReadDeleteOlder reports onlyIfOlder as 0.
Bool SendDeleteOlder(Connection &c, const Str &path, const DateTime *time, Bool onlyIfOlder) {
  File f;
  Start(f, FS_DELETE_OLDER).putStr(path).putByte(time ? 1 : 0);
  if (time) {
    time->save(f);
    f.putByte(onlyIfOlder ? 1 : 0);
  }
  return SendBuilt(c, f);
}

Bool SendMove(Connection &c, const Str &from, const Str &to) {
  File f;
  Start(f, FS_MOVE).putStr(from).putStr(to);
  return SendBuilt(c, f);
}

Bool SendIndex(Connection &c, const Str &folder) {
  File f;
  Start(f, FS_INDEX).putStr(folder);
  return SendBuilt(c, f);
}

Bool SendIndexResult(Connection &c, const Str &folder, Bool ok, const DateTime &time, File *pakTable) {
  File f;
  Start(f, FS_INDEX_RESULT).putStr(folder).putByte(ok ? 1 : 0);
  if (ok) {
    time.save(f);
    // The table is written without a length and must stay last, since ReadIndexResult takes all
    // remaining bytes as the table. A null table arrives as an empty one. When the copy fails,
    // nothing has been sent yet.
    if (pakTable && !pakTable->copy(f)) return false;
  }
  return SendBuilt(c, f);
}

Bool SendGetFiles(Connection &c, const Str &folder, const std::vector<Str> &names) {
  File f;
  Start(f, FS_GET_FILES).putStr(folder).putInt(Int(names.size()));
  for (const Str &n : names) f.putStr(n);
  return SendBuilt(c, f);
}

// The kind byte decides what follows each name: size, time and bytes for FSF_DATA, the time alone
// for FSF_TIME, nothing for another kind. ReadFiles branches the same way, so a new kind with
// content needs both changed.
Bool SendFiles(Connection &c, const Str &folder, Bool ok, const std::vector<FileServerFile> &files) {
  File f;
  Start(f, FS_FILES).putStr(folder).putByte(ok ? 1 : 0);
  if (ok) {
    f.putInt(Int(files.size()));
    for (const FileServerFile &r : files) {
      f.putStr(r.name).putByte(Byte(r.kind));
      if (r.kind == FSF_DATA) {
        f.putInt(Int(r.data.size()));
        r.modified.save(f);
        if (!r.data.empty() && !f.put(r.data.data(), Int(r.data.size()))) return false;
      } else if (r.kind == FSF_TIME) {
        r.modified.save(f);
      }
    }
  }
  // Going through SendInParts tests the whole answer against the connection's maxMessage before
  // any of it is sent.
  return SendInParts(c, f, nullptr);
}

// --- reading ---

Bool ReadVersion(File &f, UInt &version) {
  version = 0;
  f.get(version);
  return true;
}

Bool ReadVersionAnswer(File &f, Byte &accepted) {
  accepted = f.getByte();
  return true;
}

Bool ReadLogin(File &f, Str &user, Str &password) {
  f.getStr(user);
  f.getStr(password);
  return true;
}

Bool ReadLoginResult(File &f, UInt &accepted) {
  accepted = 0;
  f.get(accepted);
  return true;
}

Bool ReadPath(File &f, Str &path) {
  f.getStr(path);
  return true;
}

Bool ReadPathTag(File &f, Str &path, Str &tag) {
  f.getStr(path);
  f.getStr(tag);
  return true;
}

// Top-level entries are charged to the same budget as those nested in them, so
// FILE_SERVER_MAX_ENTRIES limits the whole message and not each folder. In a flat list only the
// top-level count matters.
static Bool ReadEntries(File &f, Bool tree, std::vector<FileServerEntry> &entries) {
  UInt count = 0;
  f.getVarUInt(count);
  Int budget = FILE_SERVER_MAX_ENTRIES;
  if (!CountFits(f, count, tree ? MIN_TREE_ENTRY_BYTES : MIN_ENTRY_BYTES, budget)) return false;
  budget -= Int(count);
  entries.resize(count);
  for (FileServerEntry &e : entries)
    if (tree ? !e.loadTree(f, budget) : !e.loadFlat(f)) return false;
  return true;
}

Bool ReadListResult(File &f, Str &folder, Byte &exists, std::vector<FileServerEntry> &entries) {
  entries.clear();
  f.getStr(folder);
  exists = f.getByte();
  // A missing folder is a successful read with no entries, so callers must look at exists to tell
  // it from an empty folder.
  return !exists || ReadEntries(f, false, entries);
}

Bool ReadTreeResult(File &f, Str &folder, Str &tag, Byte &exists, std::vector<FileServerEntry> &entries) {
  entries.clear();
  f.getStr(folder);
  f.getStr(tag);
  exists = f.getByte();
  return !exists || ReadEntries(f, true, entries);
}

Bool ReadInfoResult(File &f, Str &path, Str &tag, std::vector<FileServerEntry> &entries) {
  entries.clear();
  f.getStr(path);
  f.getStr(tag);
  return ReadEntries(f, true, entries) && entries.size() <= 1;
}

// Leaves f at the first byte of the data, if there is any; the caller reads on from there.
Bool ReadFileHeader(File &f, FileServerFileHeader &h) {
  f.getStr(h.path);
  f.getStr(h.tag);
  h.hasData = f.getByte();
  h.compressed = f.getByte();
  h.conditional = f.getByte();
  h.modified.load(f);
  return true;
}

Bool ReadGetVersion(File &f, Str &path, Str &tag, DateTime &version) {
  f.getStr(path);
  f.getStr(tag);
  version.load(f);
  return true;
}

Bool ReadVersionList(File &f, std::vector<FileServerVersions> &files) {
  files.clear();
  Int count = 0;
  f.get(count);
  // The sign is tested before the cast, which would turn -1 into a huge count. The 8 is the
  // smallest file item: a 4-byte length of an empty path and a 4-byte record count of 0.
  if (count < 0 || !CountFits(f, UInt(count), 8, FILE_SERVER_MAX_ENTRIES)) return false;
  files.resize(count);
  for (FileServerVersions &v : files) {
    f.getStr(v.path);
    Int records = 0;
    f.get(records);
    // Tested anew for each file against the bytes still left, so the records of earlier files no
    // longer count as available.
    if (records < 0 || !CountFits(f, UInt(records), Long(sizeof(FileVersionRecord)), FILE_SERVER_MAX_ENTRIES))
      return false;
    v.records.resize(records);
    if (records) f.get(v.records.data(), Int(records * sizeof(FileVersionRecord)));
  }
  return true;
}

Bool ReadExistsResult(File &f, Str &path, Byte &exists) {
  f.getStr(path);
  exists = f.getByte();
  return true;
}

Bool ReadMakeFolder(File &f, Str &path, Byte &hasTime, DateTime &time) {
  f.getStr(path);
  hasTime = f.getByte();
  // Without the flag, time keeps the caller's value, so hasTime must be checked before it is used.
  if (hasTime) time.load(f);
  return true;
}

Bool ReadDelete(File &f, Str &path, Byte &onlyIfEmpty) {
  f.getStr(path);
  onlyIfEmpty = f.getByte();
  return true;
}

Bool ReadDeleteOlder(File &f, Str &path, Byte &hasTime, DateTime &time, Byte &onlyIfOlder) {
  f.getStr(path);
  hasTime = f.getByte();
  onlyIfOlder = 0;
  if (hasTime) {
    time.load(f);
    onlyIfOlder = f.getByte();
  }
  return true;
}

Bool ReadMove(File &f, Str &from, Str &to) {
  f.getStr(from);
  f.getStr(to);
  return true;
}

Bool ReadIndexResult(File &f, Str &folder, Byte &ok, DateTime &time, std::vector<Byte> &pakTable) {
  pakTable.clear();
  // Cleared along with the table, so a refused answer doesn't leave values of an earlier call in
  // the caller's variables.
  time = DateTime();
  f.getStr(folder);
  ok = f.getByte();
  if (ok) {
    time.load(f);
    pakTable.resize(size_t(f.left()));
    if (!pakTable.empty()) f.get(pakTable.data(), Int(pakTable.size()));
  }
  return true;
}

Bool ReadGetFiles(File &f, Str &folder, std::vector<Str> &names) {
  names.clear();
  f.getStr(folder);
  Int count = 0;
  f.get(count);
  // An empty name still takes its 4-byte length. A count of 100 with 300 bytes left is refused,
  // since 400 are needed.
  if (count < 0 || !CountFits(f, UInt(count), 4, FILE_SERVER_MAX_ENTRIES)) return false;
  names.resize(count);
  for (Str &n : names) f.getStr(n);
  return true;
}

Bool ReadFiles(File &f, Str &folder, Byte &ok, std::vector<FileServerFile> &files) {
  files.clear();
  f.getStr(folder);
  ok = f.getByte();
  if (!ok) return true;
  Int count = 0;
  f.get(count);
  // The smallest item is 5 bytes: the length of an empty name and the kind byte, for a kind with
  // nothing after it.
  if (count < 0 || !CountFits(f, UInt(count), 5, FILE_SERVER_MAX_ENTRIES)) return false;
  files.resize(count);
  for (FileServerFile &r : files) {
    f.getStr(r.name);
    r.kind = f.getByte();
    if (r.kind == FSF_DATA) {
      Int size = 0;
      f.get(size);
      r.modified.load(f);
      // Tested after the time is read, because the time lies between the size and the bytes; only
      // now is left() what the data can come from. A size of 1000 with 200 bytes left is refused
      // before the vector grows.
      if (size < 0 || Long(size) > f.left()) return false;
      r.data.resize(size);
      if (size) f.get(r.data.data(), size);
    } else if (r.kind == FSF_TIME) {
      r.modified.load(f);
    }
  }
  return true;
}

} // namespace KV
