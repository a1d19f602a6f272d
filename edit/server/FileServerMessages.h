// The data server's message set: command codes, the listing entry, the stored-version record, the
// send operation of every message and the read operation of every message a side takes in.
// Sections: codes and limits, records, sending, reading.
//
// A message is one Connection message: the command byte, then its fields without padding
// (little-endian; Str in File::putStr form; DateTime in its 9-byte save form, UTC). Messages that
// carry file contents go out as one multi-part message in pieces of 65536 bytes. Every send
// flushes within 10 s and reports whether both queueing and flushing succeeded; it never retries.
// Reads take the fields after the code byte; fields past a message's end read as empty or zero,
// but a count beyond its bound (or beyond what the message can hold) is refused: the reader then
// returns false and its caller disconnects the peer.
#pragma once
#include "misc/Connection.h"
#include "misc/DateTime.h"
#include "misc/Str.h"

#include <vector>

namespace KV {

// --- codes and limits ---

enum FileServerCmd : Byte {
  FS_VERSION = 0,
  FS_LOGIN = 1,
  FS_LOGIN_RESULT = 2,
  FS_LIST = 3,
  FS_LIST_RESULT = 4,
  FS_TREE = 5,
  FS_TREE_RESULT = 6,
  FS_INFO = 7,
  FS_INFO_RESULT = 8,
  FS_GET = 9,
  FS_FILE = 10,
  FS_GET_VERSION = 11,
  FS_LIST_VERSIONS = 12, // Str path: the stored versions of a file, or of each file of a folder
  FS_VERSION_LIST = 13,
  FS_EXISTS = 14,
  FS_EXISTS_RESULT = 15,
  FS_EXISTS2 = 16,
  FS_EXISTS2_RESULT = 17,
  FS_MAKE_FOLDER = 18,
  FS_DELETE = 19,
  FS_DELETE_OLDER = 20,
  FS_MOVE = 21,
  FS_INDEX = 24,
  FS_INDEX_RESULT = 25,
  FS_GET_FILES = 26,
  FS_FILES = 27,
};

constexpr UInt FILE_SERVER_PROTOCOL = 3;
constexpr Int FILE_SERVER_BLOCK = 65536;        // memory file blocks and the pieces of a multi-part send
constexpr Int FILE_SERVER_FLUSH_WAIT = 10000;   // ms
constexpr Int FILE_SERVER_MAX_ENTRIES = 1 << 20; // entries of one listing, all levels together; files of one batch
constexpr Int FILE_SERVER_MAX_DEPTH = 256;      // nesting of a tree listing
constexpr Int FILE_SERVER_TEXT20 = 20;          // UTF-16 units of a note

// --- records ---

enum FileServerEntryFlag : Byte {
  FSE_ABSENT = 0x1, // clients show the item as not existing
  FSE_MARK = 0x2,   // copied into the client's list element
};

struct FileServerEntry {
  Byte kind = 0; // 1 file, 0 folder
  Str name;      // without its folder
  Byte flags = 0;
  Char note[FILE_SERVER_TEXT20] = {}; // at most 19 units, zero-ended; the server sends it empty
  DateTime modified, changed;
  Int size = 0; // the low 32 bits of the size; clients sign-extend
  std::vector<FileServerEntry> children; // the tree form only: a folder's whole content

  Long size64() const { return Long(size); }
  void saveFlat(File &f) const;
  void saveTree(File &f) const;
  // budget: entries the message may still hold; false past it, past the depth bound, or when a
  // declared child count is more than the bytes left could hold.
  Bool loadFlat(File &f);
  Bool loadTree(File &f, Int &budget, Int depth = 0);
};

// One stored version of a file: 68 bytes, sent as it lies in memory. first: when the version was
// stored (what FS_GET_VERSION asks for); second: the file's modification time then.
struct FileVersionRecord {
  Byte flags = 0;
  Byte unused0 = 0;
  Char note[FILE_SERVER_TEXT20] = {};
  Byte unused1[2] = {};
  Byte first[DateTime::MEMORY_FORM_SIZE] = {};  // memory form
  Byte second[DateTime::MEMORY_FORM_SIZE] = {}; // memory form: the version's modification time
};
static_assert(sizeof(FileVersionRecord) == 68, "the record travels as it lies in memory");

struct FileServerVersions {
  Str path;
  std::vector<FileVersionRecord> records;
};

// One file of an FS_FILES batch.
enum FileServerFileKind : Int {
  FSF_DATA = 0,    // size, time and data
  FSF_MISSING = 1, // the file does not exist on the sender
  FSF_TIME = 2,    // the time only
};
struct FileServerFile {
  Int kind = FSF_MISSING;
  Str name;
  DateTime modified;
  std::vector<Byte> data;
};

// --- sending ---
// Each returns true when the message was queued and flushed within 10 s.

Bool SendVersion(Connection &c, UInt version = FILE_SERVER_PROTOCOL); // client to server
Bool SendVersionAnswer(Connection &c, Bool accepted);                // server to client
Bool SendLogin(Connection &c, const Str &user, const Str &password);
Bool SendLoginResult(Connection &c, UInt accepted);
Bool SendList(Connection &c, const Str &folder);
Bool SendListResult(Connection &c, const Str &folder, Bool exists, const std::vector<FileServerEntry> &entries);
Bool SendTree(Connection &c, const Str &folder, const Str &tag);
Bool SendTreeResult(Connection &c, const Str &folder, const Str &tag, Bool exists,
                    const std::vector<FileServerEntry> &entries);
Bool SendInfo(Connection &c, const Str &path, const Str &tag);
Bool SendInfoResult(Connection &c, const Str &path, const Str &tag, const std::vector<FileServerEntry> &entries);
Bool SendGet(Connection &c, const Str &path, const Str &tag);
// data (from its position to its end) follows when hasData; null data with hasData sends none.
Bool SendFile(Connection &c, const Str &path, const Str &tag, Bool hasData, Bool compressed, Bool conditional,
              const DateTime &modified, File *data);
Bool SendGetVersion(Connection &c, const Str &path, const Str &tag, const DateTime &version);
Bool SendListVersions(Connection &c, const Str &path);
Bool SendVersionList(Connection &c, const std::vector<FileServerVersions> &files);
Bool SendExists(Connection &c, Byte code, const Str &path);                      // FS_EXISTS or FS_EXISTS2
Bool SendExistsResult(Connection &c, Byte code, const Str &path, Bool exists);   // FS_EXISTS_RESULT or FS_EXISTS2_RESULT
Bool SendMakeFolder(Connection &c, const Str &path, const DateTime *time);
Bool SendDelete(Connection &c, const Str &path, Bool onlyIfEmpty);
Bool SendDeleteOlder(Connection &c, const Str &path, const DateTime *time, Bool onlyIfOlder);
Bool SendMove(Connection &c, const Str &from, const Str &to);
Bool SendIndex(Connection &c, const Str &folder);
// pakTable: the pak's header and entry tables, from its position to its end; only when ok.
Bool SendIndexResult(Connection &c, const Str &folder, Bool ok, const DateTime &time, File *pakTable);
Bool SendGetFiles(Connection &c, const Str &folder, const std::vector<Str> &names);
Bool SendFiles(Connection &c, const Str &folder, Bool ok, const std::vector<FileServerFile> &files);

// The message's bytes as a send builds them (code byte first), for tests and the fuzz target.
void BuildFileHeader(File &out, const Str &path, const Str &tag, Bool hasData, Bool compressed, Bool conditional,
                     const DateTime &modified);

// --- reading ---
// f is the received message positioned after its code byte.

struct FileServerFileHeader {
  Str path, tag;
  Byte hasData = 0, compressed = 0, conditional = 0;
  DateTime modified;
};

Bool ReadVersion(File &f, UInt &version);
Bool ReadVersionAnswer(File &f, Byte &accepted);
Bool ReadLogin(File &f, Str &user, Str &password);
Bool ReadLoginResult(File &f, UInt &accepted);
Bool ReadPath(File &f, Str &path);                 // FS_LIST, FS_EXISTS, FS_EXISTS2, FS_INDEX, FS_LIST_VERSIONS
Bool ReadPathTag(File &f, Str &path, Str &tag);    // FS_TREE, FS_INFO, FS_GET
Bool ReadListResult(File &f, Str &folder, Byte &exists, std::vector<FileServerEntry> &entries);
Bool ReadTreeResult(File &f, Str &folder, Str &tag, Byte &exists, std::vector<FileServerEntry> &entries);
Bool ReadInfoResult(File &f, Str &path, Str &tag, std::vector<FileServerEntry> &entries);
Bool ReadFileHeader(File &f, FileServerFileHeader &h); // the data, when any, is the rest of f
Bool ReadGetVersion(File &f, Str &path, Str &tag, DateTime &version);
Bool ReadVersionList(File &f, std::vector<FileServerVersions> &files);
Bool ReadExistsResult(File &f, Str &path, Byte &exists);
Bool ReadMakeFolder(File &f, Str &path, Byte &hasTime, DateTime &time);
Bool ReadDelete(File &f, Str &path, Byte &onlyIfEmpty);
Bool ReadDeleteOlder(File &f, Str &path, Byte &hasTime, DateTime &time, Byte &onlyIfOlder);
Bool ReadMove(File &f, Str &from, Str &to);
Bool ReadIndexResult(File &f, Str &folder, Byte &ok, DateTime &time, std::vector<Byte> &pakTable);
Bool ReadGetFiles(File &f, Str &folder, std::vector<Str> &names);
Bool ReadFiles(File &f, Str &folder, Byte &ok, std::vector<FileServerFile> &files);

} // namespace KV
