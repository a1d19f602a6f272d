// The data server: confined paths, the server, its clients, the disk operations.
#include "edit/server/FileServer.h"

#include "misc/File.h"
#include "misc/FileSystem.h"
#include "misc/Pak.h"
#include "misc/PakCreate.h"
#include "misc/System.h"
#include "misc/compress/Compress.h"
#include "port/os/Time.h"
#include "port/os/Utf8.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

namespace KV {
namespace Edit {

// --- confined paths ---

static std::string Utf8(const Str &s) { return OS::Utf8FromText(s.text(), s.length()); }
static Str TextOf(const std::string &s) { return Str(OS::TextFromUtf8(s.c_str()).c_str()); }

// Turns a request into a path relative to the root, with forward slashes, working on the text
// alone and never asking the disk. "Maps\.\Old/../New" becomes "Maps/New". An empty request
// succeeds and gives an empty path, which stands for the root itself; resolve decides whether that
// is acceptable.
Bool FileServerRequestPath(const Str &request, std::string &relative) {
  relative.clear();
  std::string text = Utf8(request);
  for (char &c : text)
    if (c == '\\') c = '/';
  if (!text.empty() && text[0] == '/') return false;                       // absolute, or UNC
  if (text.size() >= 2 && text[1] == ':') return false;                    // a drive
  std::vector<std::string> parts;
  size_t start = 0;
  // The bound is inclusive so that the last component, which has no slash behind it, goes through
  // the same code: end becomes the text's size and start then passes it, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    if (part == "..") {
      // Climbing is refused at the moment it would leave the root, so "a/../b" gives "b", while
      // "a/../../b" fails at the second "..", even though its text goes on downwards.
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  for (size_t i = 0; i < parts.size(); i++) relative += (i ? "/" : "") + parts[i];
  return true;
}

// Succeeds when the whole path exists, and gives it with its links followed. On failure errno is
// left as realpath set it; resolve reads it to tell a missing component from other errors.
static Bool RealPath(const std::string &path, std::string &real) {
  char buffer[PATH_MAX];
  if (!::realpath(path.c_str(), buffer)) return false;
  real = buffer;
  return true;
}

// Compares text, so both paths must already be resolved. The character after the root's length has
// to be a slash: with the root "/srv/data", "/srv/data/x" is inside and "/srv/data2" is not.
static Bool InsideOrRoot(const std::string &root, const std::string &path, Bool strictlyInside) {
  if (path == root) return !strictlyInside;
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// Maps a request to a full path that may not exist yet. The parent is resolved through its links
// but the last name is kept as given, so that a caller which renames or deletes acts on the item
// named and not on what a link points to. On false, full is empty.
Bool FileServer::resolve(const Str &request, Bool strictlyInside, std::string &full) const {
  full.clear();
  std::string rel;
  if (root_.empty() || !FileServerRequestPath(request, rel)) return false;
  // The stored versions are the server's own: reached only through FS_GET_VERSION.
  if (rel == FILE_SERVER_VERSIONS || rel.compare(0, sizeof(FILE_SERVER_VERSIONS), FILE_SERVER_VERSIONS "/") == 0)
    return false;
  if (rel.empty()) {
    if (strictlyInside) return false;
    full = root_;
    return true;
  }
  // The parent's existing part resolved, then the rest as named.
  size_t slash = rel.rfind('/');
  std::string parent = slash == std::string::npos ? std::string() : rel.substr(0, slash);
  std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
  std::string existing = parent, missing;
  std::string real;
  // Shortens the parent from the right until what remains exists, collecting the rest in missing.
  // For the request "a/b/c/f" with just "a" present, "a/b/c" and "a/b" fail, missing grows to "c"
  // and then "b/c", "a" resolves, and full becomes the real path of "a" followed by "/b/c/f".
  for (;;) {
    std::string probe = existing.empty() ? root_ : root_ + "/" + existing;
    if (RealPath(probe, real)) break;
    // Other errors, such as a denied search or a loop of links, say nothing about whether the
    // component exists, so where the path leads cannot be judged.
    if (errno != ENOENT && errno != ENOTDIR) return false;
    // Even the root could not be resolved, for instance because its folder was removed while the
    // server ran.
    if (existing.empty()) return false;
    size_t s = existing.rfind('/');
    std::string last = s == std::string::npos ? existing : existing.substr(s + 1);
    missing = missing.empty() ? last : last + "/" + missing;
    existing = s == std::string::npos ? std::string() : existing.substr(0, s);
  }
  // The resolved parent is tested, not the requested text, because a link in the middle of the
  // path can lead out of the root although the request has no "..".
  if (!InsideOrRoot(root_, real, false)) return false;
  full = real + (missing.empty() ? "" : "/" + missing) + "/" + name;
  // The item itself: a link must stay inside too (and never name the root when strictly inside).
  struct stat st;
  // With components missing above it the item cannot exist, so there is no link to examine. A link
  // whose target is absent fails in RealPath and is refused as well.
  if (missing.empty() && ::lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::string target;
    if (!RealPath(full, target) || !InsideOrRoot(root_, target, strictlyInside)) {
      full.clear();
      return false;
    }
  }
  return true;
}

// Opens a file for reading without leaving the root: the kernel checks every step when it can.
static Int OpenBeneath(const FileServer &server, const std::string &full) {
  const std::string &root = server.root();
  if (!InsideOrRoot(root, full, true)) return -1;
  std::string rel = full.substr(root.size() + 1);
#ifdef SYS_openat2
  struct open_how how;
  std::memset(&how, 0, sizeof(how));
  how.flags = O_RDONLY | O_CLOEXEC;
  // With this flag the kernel fails the open with EXDEV when any step of the path, links included,
  // would leave the root's handle.
  how.resolve = RESOLVE_BENEATH;
  long fd = ::syscall(SYS_openat2, server.rootHandle(), rel.c_str(), &how, sizeof(how));
  // These three errors lead on to the checks below: a kernel without the call, a call that is not
  // permitted, and a step the kernel refused. Any other outcome, an opened file or a failure such
  // as a missing one, is the answer.
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != EXDEV)) return Int(fd);
  // Taken here because RealPath below may change errno. True means that the call works on this
  // kernel and refused a step, so it can be asked again with the resolved path.
  Bool kernelChecks = errno == EXDEV;
#endif
  // A link with an absolute target inside the root: its real path, opened with no link at all.
  std::string real;
  if (!RealPath(full, real) || !InsideOrRoot(root, real, true)) return -1;
#ifdef SYS_openat2
  if (kernelChecks) {
    rel = real.substr(root.size() + 1);
    // The real path had no link when it was resolved, so no link is allowed now: if a component
    // has become one since, the open fails instead of following it.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    return Int(::syscall(SYS_openat2, server.rootHandle(), rel.c_str(), &how, sizeof(how)));
  }
#endif
  return ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
}

// Breaks the seconds down in UTC. The C structure counts months from 0 and years from 1900, hence
// the corrections: second 0 gives month 0 + 1 and year 70 + 1900, which is 1 January 1970. When
// the conversion fails the default DateTime is returned.
static DateTime DateTimeOfSeconds(time_t seconds) {
  struct tm t;
  DateTime d;
  if (!::gmtime_r(&seconds, &t)) return d;
  d.second = Byte(t.tm_sec);
  d.minute = Byte(t.tm_min);
  d.hour = Byte(t.tm_hour);
  d.day = Byte(t.tm_mday);
  d.month = Byte(t.tm_mon + 1);
  d.year = t.tm_year + 1900;
  return d;
}

// The inverse of DateTimeOfSeconds: timegm reads the fields as UTC, so the server's time zone does
// not shift the comparisons with file times. False means the date is not valid, and out is then
// left untouched.
Bool SecondsOf(const DateTime &d, time_t &out) {
  if (!d.isValid()) return false;
  struct tm t;
  std::memset(&t, 0, sizeof(t));
  t.tm_sec = d.second;
  t.tm_min = d.minute;
  t.tm_hour = d.hour;
  t.tm_mday = d.day;
  t.tm_mon = d.month - 1;
  t.tm_year = d.year - 1900;
  out = ::timegm(&t);
  return true;
}

// --- the server ---

FileServer::FileServer() { clientType<Client>(); }

FileServer::~FileServer() {
  del(); // the clients' threads end before the settings they read go
  if (rootFd_ >= 0) ::close(rootFd_);
}

// The old root is dropped first, so a call that fails leaves the server without one, and listen
// and resolve then refuse. The real path is stored because InsideOrRoot compares it with resolved
// paths.
Bool FileServer::root(const Str &folder) {
  root_.clear();
  if (rootFd_ >= 0) ::close(rootFd_);
  rootFd_ = -1;
  std::string real;
  struct stat st;
  if (!folder.length() || !RealPath(Utf8(folder), real) || ::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  // An O_PATH handle reads nothing; it serves as the starting directory for the openat2 calls in
  // OpenBeneath.
  rootFd_ = ::open(real.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (rootFd_ < 0) return false;
  root_ = real == "/" ? std::string() : real; // the whole disk is no root to serve
  return !root_.empty();
}

// One text serves both as the connection's secret and as the password that passwordMatches
// compares with, in UTF-8 in both places. It must be set before listen, which refuses an empty
// one.
void FileServer::secret(const Str &secret) {
  secret_ = Utf8(secret);
  ConnectionServer::secret(secret_.data(), Int(secret_.size()));
}

Bool FileServer::listen(const SocketAddress &address) {
  if (root_.empty() || secret_.empty()) return false;
  return ConnectionServer::listen(address);
}

// Differences are gathered in diff instead of returning at the first one. It starts from the two
// lengths, since a position past the end counts as 0: for lengths 2 and 3 it starts as 2 ^ 3 = 1,
// so the texts can no longer match. The user name plays no part in the login.
Bool FileServer::passwordMatches(const Str &password) const {
  std::string given = Utf8(password);
  // Every byte of the longer text is looked at, whatever matches.
  size_t n = given.size() > secret_.size() ? given.size() : secret_.size();
  unsigned diff = unsigned(given.size() ^ secret_.size());
  for (size_t i = 0; i < n; i++) {
    unsigned a = i < given.size() ? Byte(given[i]) : 0u, b = i < secret_.size() ? Byte(secret_[i]) : 0u;
    diff |= a ^ b;
  }
  return !secret_.empty() && diff == 0;
}

// The count is kept by address and not by connection, so connecting again does not reset it. Each
// client has its own thread, hence the lock around the map.
Int FileServer::failuresOf(UInt address) {
  std::lock_guard<std::mutex> guard(failuresLock_);
  auto it = failures_.find(address);
  return it == failures_.end() ? 0 : it->second;
}

void FileServer::loginFailed(UInt address) {
  std::lock_guard<std::mutex> guard(failuresLock_);
  // Bounded: past the bound the record of some other address is forgotten first.
  if (failures_.size() >= FILE_SERVER_MAX_FAILED_ADDRESSES && !failures_.count(address)) failures_.erase(failures_.begin());
  failures_[address]++;
}

// One good login forgets the address's earlier failures, so its next mistake counts as the first.
void FileServer::loginSucceeded(UInt address) {
  std::lock_guard<std::mutex> guard(failuresLock_);
  failures_.erase(address);
}

// Hands out the mutex of one path, created at its first use, without locking it. The caller locks
// it after the map's own lock has been released, so waiting for one path does not hold up users of
// others. users counts waiting callers too, which keeps the entry in the map while anyone needs
// it; each call must be matched by pathUnlocked.
std::shared_ptr<std::mutex> FileServer::pathLock(const std::string &full) {
  std::lock_guard<std::mutex> guard(pathLocksLock_);
  PathLock &l = pathLocks_[full];
  if (!l.lock) l.lock = std::make_shared<std::mutex>();
  l.users++;
  return l.lock;
}

// The last user removes the entry, so the map holds just the paths in use. The mutex itself lives
// on until the last shared pointer to it goes.
void FileServer::pathUnlocked(const std::string &full) {
  std::lock_guard<std::mutex> guard(pathLocksLock_);
  auto it = pathLocks_.find(full);
  if (it != pathLocks_.end() && --it->second.users <= 0) pathLocks_.erase(it);
}

// Holds a path's lock for a scope.
struct PathGuard {
  // The mutex is not recursive: a thread that holds the guard of a path must not make a second one
  // for the same path, or it waits for itself. Locks are told apart by the text of the path, so
  // callers must spell one file the same way.
  FileServer &server;
  std::string path;
  std::shared_ptr<std::mutex> lock;
  PathGuard(FileServer &s, const std::string &p) : server(s), path(p), lock(s.pathLock(p)) { lock->lock(); }
  // The mutex is released before the use is given back. The member lock still owns it at that
  // point, so it exists even if the map entry goes.
  ~PathGuard() {
    lock->unlock();
    server.pathUnlocked(path);
  }
};

// --- its clients ---

static Bool ServeStep(Thread &thread) {
  auto *client = static_cast<FileServer::Client *>(thread.user());
  return client->serve();
}

// The thread works on this object's connection and flags, so it has to end before they are
// destroyed.
FileServer::Client::~Client() { thread.del(); }

// The message limit is set before the thread starts and can receive anything. With an owner that
// is not a FileServer no thread is made, and alive then reports false.
void FileServer::Client::attach(ConnectionServer *owner) {
  server = dynamic_cast<FileServer *>(owner);
  connection.maxMessage = FILE_SERVER_MAX_MESSAGE;
  if (server) thread.create(ServeStep, 0, 0, 0, this);
}

Bool FileServer::Client::alive() { return ConnectionServer::Client::alive() && server && thread.active(); }

// The wait grows by one step with each failure: with failures equal to FILE_SERVER_BACKOFF_AFTER
// extra is 1, with two more it is 3, and below the threshold there is no wait. False means that
// the thread is stopping or the connection is no longer secure, so the login should be given up.
Bool FileServer::Client::waitBackoff(Int failures) {
  Int extra = failures - FILE_SERVER_BACKOFF_AFTER + 1;
  if (extra <= 0) return true;
  UInt start = OS::TimerMs();
  while (OS::TimerMs() - start < UInt(extra * FILE_SERVER_BACKOFF_STEP)) {
    if (thread.stopping() || connection.state() != CONNECTION_SECURE) return false;
    // Short sleeps instead of one long one, so that a stop or a lost connection is noticed within
    // about 10 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// One turn of the client's thread, handling at most one message; false ends the thread. The order
// is enforced here: an accepted version comes first, then a login, and then the requests go to
// serveRequest.
Bool FileServer::Client::serve() {
  if (!server) return false;
  if (connection.state() == CONNECTION_NONE || connection.state() == CONNECTION_VERSION_REFUSED) return false;
  // Nothing came within the wait: the turn ends normally, so the next one looks at the
  // connection's state again.
  if (!connection.receive(FILE_SERVER_RECEIVE_WAIT)) return true;
  Byte code = connection.getByte();
  if (code == FS_VERSION) {
    UInt version = 0;
    ReadVersion(connection, version);
    versionOk = version == FILE_SERVER_PROTOCOL;
    SendVersionAnswer(connection, versionOk);
    server->logRequest(connection.address(), code, Str(), versionOk);
  }
  // Covers two cases: a first message that is not a version, and a version that differs from the
  // server's, whose refusal has already been sent above.
  if (!versionOk) return false;
  if (code == FS_VERSION) return true;
  if (code == FS_LOGIN) {
    Str user, password;
    ReadLogin(connection, user, password);
    UInt address = connection.address().address();
    // The delay comes before the password is looked at, so a right password waits too. It holds up
    // this client's thread and no other.
    if (!waitBackoff(server->failuresOf(address))) return false;
    // Assigned on each attempt: a failed login on a connection that was logged in takes its access
    // away, while the connection stays open for another try.
    loggedIn = server->passwordMatches(password);
    if (loggedIn)
      server->loginSucceeded(address);
    else
      server->loginFailed(address);
    SendLoginResult(connection, loggedIn ? 1 : 0);
    server->logRequest(connection.address(), code, user, loggedIn);
    return true;
  }
  // A request before the login is dropped without an answer, and the connection stays open.
  if (!loggedIn) return true;
  serveRequest(code);
  return true;
}

// Creates the missing folders of full (inside the root, exact names).
static Bool MakeFolders(const std::string &full) {
  struct stat st;
  // stat follows links, so a link to a folder counts as an existing folder. A file standing where
  // a folder is needed makes the whole call fail.
  if (::stat(full.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = full.rfind('/');
  if (slash == std::string::npos || slash == 0) return false;
  // The parent comes first, since mkdir creates a single level.
  if (!MakeFolders(full.substr(0, slash))) return false;
  // Another client's thread may create the same folder between the stat above and this call; that
  // counts as success.
  return ::mkdir(full.c_str(), 0777) == 0 || errno == EEXIST;
}

// Reads a file whole into memory, within the file limit.
static Bool ReadWhole(Int fd, File &out, struct stat &st) {
  // The facts come from the open handle, so the size and time belong to the very file that is
  // read, even if its name is given to another one meanwhile. Folders and devices are refused.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > FILE_SERVER_MAX_FILE) return false;
  out.writeMemory(FILE_SERVER_BLOCK);
  Byte buffer[FILE_SERVER_BLOCK];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    // The size is tested again with every block, because the file can grow after fstat looked at
    // it.
    if (n < 0 || out.size() + n > FILE_SERVER_MAX_FILE) return false;
    if (n == 0) break;
    if (!out.put(buffer, Int(n))) return false;
  }
  // Rewound so that the caller reads from the first byte.
  out.pos(0);
  return true;
}

// A pak of the root, read whole through the confined open: data holds its bytes, pak reads them.
static Bool ReadServedPak(const FileServer &server, const std::string &full, std::vector<Byte> &bytes, Pak &pak,
                          struct stat &st) {
  File data;
  Int fd = OpenBeneath(server, full);
  Bool ok = fd >= 0 && ReadWhole(fd, data, st) && S_ISREG(st.st_mode) && data.size() > 0;
  if (fd >= 0) ::close(fd);
  if (!ok) return false;
  // The bytes move to the caller's vector because pak reads from them after this function returns;
  // the vector must outlive the pak and must not be resized while the pak is used.
  bytes.resize(size_t(data.size()));
  return data.get(bytes.data(), Int(bytes.size())) && pak.loadMem(bytes.data(), Long(bytes.size()));
}

// A name inside a pak as a peer gives it: components that are not empty, ".", ".." or a drive.
static Bool PakEntryNameSafe(const Str &name) {
  // The loop runs one step past the end and takes a slash there, so the last component is checked
  // like the others. For "a/" the slash at 1 ends "a", and the assumed one at 2 ends an empty
  // component, so the name is refused, as are "/a" and "a//b".
  Int start = 0;
  for (Int i = 0; i <= name.length(); i++) {
    Char c = i < name.length() ? name.charAt(i) : Char('/');
    // A colon is refused anywhere in the name, not just behind a drive letter.
    if (c == ':' || c == 0) return false;
    if (c != '/' && c != '\\') continue;
    Int n = i - start;
    if (n == 0 || (n == 1 && name.charAt(start) == '.') ||
        (n == 2 && name.charAt(start) == '.' && name.charAt(start + 1) == '.'))
      return false;
    start = i + 1;
  }
  return name.length() > 0;
}

// The batch's entries put into the pak at full (made when missing), rebuilt beside it and moved
// over it under the path's lock: a reader sees the old pak or the new one, whole.
static Bool MergeIntoPak(FileServer &server, const std::string &full, std::vector<FileServerFile> &files) {
  // The names are checked before anything on the disk changes, so one bad name rejects the whole
  // batch instead of leaving it half applied.
  for (const FileServerFile &f : files)
    if (!PakEntryNameSafe(f.name)) return false;
  size_t slash = full.rfind('/');
  if (slash == std::string::npos || !MakeFolders(full.substr(0, slash))) return false;
  // Held from reading the old pak to the rename. Otherwise two batches for one pak could start
  // from the same old content, and the later rename would lose the entries of the earlier.
  PathGuard guard(server, full);
  // Declared before pak, and so destroyed after it, because pak reads these bytes.
  std::vector<Byte> old;
  Pak pak;
  struct stat st;
  struct stat exists;
  // A missing pak starts empty, but one that exists and cannot be read ends the merge: going on
  // would replace it with a pak holding nothing but this batch.
  if (::lstat(full.c_str(), &exists) == 0 && !ReadServedPak(server, full, old, pak, st)) return false;
  PakSourceList changes;
  for (FileServerFile &f : files) {
    PakSource &c = changes.New();
    c.path = f.name;
    c.modifyTime = f.modified;
    // The three kinds of received entry map to a removal, a folder and a file with data. The
    // entry's time is taken over in each case.
    if (f.kind == FSF_MISSING) {
      c.kind = PAK_SOURCE_REMOVED;
    } else if (f.kind == FSF_TIME) {
      c.folder = true;
    } else {
      c.data.writeMemory(FILE_SERVER_BLOCK);
      if (!f.data.empty()) c.data.put(f.data.data(), Int(f.data.size()));
      c.data.pos(0);
    }
  }
  // The temporary file lies in the target's folder, so the rename stays within one file system and
  // swaps the name in a single step. mkostemp overwrites the X characters in this string.
  std::string temp = full + ".@new.XXXXXX";
  Int fd = ::mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  Bool ok = PakUpdate(pak, changes, TextOf(temp), nullptr, 0, 9);
  pak.del();
  ok = ok && ::rename(temp.c_str(), full.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  else server.log(TextOf(full));
  return ok;
}

// A refused path gets no answer, just a log entry. Once the path resolves an answer is sent in any
// case: a file that is missing, unreadable or too large is reported as has = false.
void FileServer::Client::answerGet(const Str &path, const Str &tag) {
  std::string full;
  if (!server->resolve(path, true, full)) {
    server->logRequest(connection.address(), FS_GET, path, false);
    return;
  }
  File data, packed;
  struct stat st;
  Int fd = OpenBeneath(*server, full);
  Bool has = fd >= 0 && ReadWhole(fd, data, st);
  if (fd >= 0) ::close(fd);
  DateTime modified;
  Bool compressed = false;
  if (has) {
    modified = DateTimeOfSeconds(st.st_mtime);
    // The extension decides whether compressing is tried. If Compress fails, the plain data is
    // sent instead, which is why data is rewound in either case after Compress has read from it.
    if (WorthCompressing(PathExtension(path))) {
      packed.writeMemory(FILE_SERVER_BLOCK);
      if (Compress(data, packed, COMPRESS_LZMA, 1, true)) {
        compressed = true;
        packed.pos(0);
      }
      data.pos(0);
    }
  }
  SendFile(connection, path, tag, has, compressed, false, modified, compressed ? &packed : &data);
  server->logRequest(connection.address(), FS_GET, path, has);
}

// Each case reads its arguments in the order they have in the message, resolves the path, acts,
// answers and breaks to the log line at the end. For most codes a path that resolve refuses gets
// no answer, but FS_INDEX, FS_GET_VERSION and FS_GET_FILES reply with a failure.
void FileServer::Client::serveRequest(Byte code) {
  FileServer &s = *server;
  Str path, tag, to;
  std::string full, fullTo;
  Bool served = false;
  switch (code) {
    case FS_LIST:
    case FS_TREE: {
      ReadPath(connection, path);
      if (code == FS_TREE) connection.getStr(tag);
      if (!s.resolve(path, false, full)) break;
      struct stat st;
      // Sent along with the entries, so that the peer can tell a missing folder from an empty one.
      // A path that names a file exists but has no entries.
      Bool exists = ::stat(full.c_str(), &st) == 0;
      std::vector<FileServerEntry> entries;
      if (exists && S_ISDIR(st.st_mode)) ListServerTree(s, full, code == FS_TREE, entries);
      served = code == FS_LIST ? SendListResult(connection, path, exists, entries)
                               : SendTreeResult(connection, path, tag, exists, entries);
      break;
    }
    case FS_INFO: {
      ReadPathTag(connection, path, tag);
      if (!s.resolve(path, false, full)) break;
      std::vector<FileServerEntry> entries;
      // An absent item leaves the list empty, and that is still sent as the answer.
      ListServerInfo(s, full, entries);
      served = SendInfoResult(connection, path, tag, entries);
      break;
    }
    case FS_GET:
      ReadPathTag(connection, path, tag);
      answerGet(path, tag);
      return;
    case FS_FILE: {
      FileServerFileHeader h;
      ReadFileHeader(connection, h);
      path = h.path;
      if (!s.resolve(path, true, full)) break;
      // A file message without data asks for a deletion. If it is conditional, its time is the
      // limit, and a file as new as that or newer stays.
      if (h.hasData) { // the data is the rest of the message
        served = WriteReceivedFile(s, full, connection, h.compressed, h.modified, h.conditional);
      } else {
        served = DeleteIfOlder(s, full, h.conditional ? &h.modified : nullptr);
      }
      break;
    }
    case FS_EXISTS:
    case FS_EXISTS2: {
      ReadPath(connection, path);
      if (!s.resolve(path, false, full)) break;
      struct stat st;
      served = SendExistsResult(connection, code == FS_EXISTS ? FS_EXISTS_RESULT : FS_EXISTS2_RESULT, path,
                                ::stat(full.c_str(), &st) == 0);
      break;
    }
    case FS_MAKE_FOLDER: {
      Byte hasTime = 0;
      DateTime time;
      ReadMakeFolder(connection, path, hasTime, time);
      if (!s.resolve(path, true, full)) break;
      served = MakeFolders(full); // exact names: the disk layer's case matching could follow a link out
      break;
    }
    case FS_DELETE: {
      Byte onlyIfEmpty = 0;
      ReadDelete(connection, path, onlyIfEmpty);
      if (!s.resolve(path, true, full)) break;
      struct stat st;
      if (::lstat(full.c_str(), &st) != 0) break;
      if (onlyIfEmpty && S_ISDIR(st.st_mode)) {
        DIR *d = ::opendir(full.c_str());
        Bool empty = true;
        while (d && empty)
          if (dirent *e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) empty = false;
          } else {
            break;
          }
        if (d) ::closedir(d);
        if (!empty) break;
      }
      served = DeleteIfOlder(s, full, nullptr);
      break;
    }
    case FS_DELETE_OLDER: {
      Byte hasTime = 0, onlyIfOlder = 0;
      DateTime time;
      ReadDeleteOlder(connection, path, hasTime, time, onlyIfOlder);
      if (!s.resolve(path, true, full)) break;
      // The time limits the deletion when both flags are set; with either one missing the item is
      // deleted whatever its age.
      served = DeleteIfOlder(s, full, hasTime && onlyIfOlder ? &time : nullptr);
      break;
    }
    case FS_MOVE: {
      ReadMove(connection, path, to);
      struct stat st;
      if (!s.resolve(path, true, full) || !s.resolve(to, true, fullTo) || ::lstat(full.c_str(), &st) != 0) break;
      // A folder never moves into itself.
      if (fullTo.compare(0, full.size(), full) == 0 && (fullTo.size() == full.size() || fullTo[full.size()] == '/'))
        break;
      // The two locks are taken in the order of their paths, not as source and target. Moving a to
      // b while another client moves b to a makes both threads lock a first, so neither holds what
      // the other waits for. Equal paths have left above, since locking one path twice would
      // block.
      PathGuard a(s, full < fullTo ? full : fullTo), b(s, full < fullTo ? fullTo : full);
      // Within the root's file system only: a copy across volumes would go through the disk
      // layer, whose letter-case matching is not confined.
      served = ::rename(full.c_str(), fullTo.c_str()) == 0;
      // A rename leaves the files' own times as they were, so the moved items are marked as
      // changed now.
      if (served) TouchTree(fullTo);
      break;
    }
    case FS_INDEX: { // a pak's table; anything else (a folder, no file) has none
      ReadPath(connection, path);
      std::vector<Byte> pakFile;
      File table;
      Pak pak;
      struct stat st;
      Bool ok = s.resolve(path, true, full) && ReadServedPak(s, full, pakFile, pak, st);
      if (ok) {
        table.writeMemory(FILE_SERVER_BLOCK);
        // Just the pak's table is sent, not its contents. The rewind belongs to the condition,
        // because SendIndexResult reads the table from its start.
        ok = pak.saveHeader(table) && table.pos(0);
      }
      served = SendIndexResult(connection, path, ok, ok ? DateTimeOfSeconds(st.st_mtime) : DateTime(),
                               ok ? &table : nullptr);
      break;
    }
    case FS_GET_VERSION: { // the version stored at that time, or an answer without data
      DateTime version, modified;
      ReadGetVersion(connection, path, tag, version);
      File data;
      Bool has = s.resolve(path, true, full) && OpenVersion(s, full, version, data, modified);
      // The answer goes out even without data; has is joined in afterwards so that the log records
      // such a request as not served.
      served = SendFile(connection, path, tag, has, false, false, modified, has ? &data : nullptr) && has;
      break;
    }
    case FS_LIST_VERSIONS: {
      ReadPath(connection, path);
      if (!s.resolve(path, false, full)) break;
      std::vector<FileServerVersions> files;
      ListStoredVersions(s, full, path, files);
      served = SendVersionList(connection, files);
      break;
    }
    case FS_GET_FILES: {
      std::vector<Str> names;
      if (!ReadGetFiles(connection, path, names)) {
        connection.del(); // a count beyond its bound
        break;
      }
      std::vector<Byte> pakFile;
      Pak pak;
      struct stat st;
      Bool ok = s.resolve(path, true, full) && ReadServedPak(s, full, pakFile, pak, st);
      std::vector<FileServerFile> files;
      // When the pak was read, each requested name gets one entry in the order asked, found or
      // not. When it was not, the loop does not run and the answer carries ok = false with no
      // entries.
      for (size_t i = 0; ok && i < names.size(); i++) {
        FileServerFile f;
        f.name = names[i];
        const PakEntry *e = pak.find(names[i]);
        File data;
        if (e && !e->folder() && data.readPak(pak.fileEntry(*e))) {
          f.kind = FSF_DATA;
          f.modified = e->modifyTime;
          f.data.resize(size_t(data.size()));
          if (!f.data.empty() && !data.get(f.data.data(), Int(f.data.size()))) f.kind = FSF_MISSING;
        } else if (e && e->folder()) {
          f.kind = FSF_TIME;
          f.modified = e->modifyTime;
        }
        // Drops the buffer that was sized before a read that failed, so an entry without data
        // carries no stray bytes.
        if (f.kind != FSF_DATA) f.data.clear();
        files.push_back(std::move(f));
      }
      served = SendFiles(connection, path, ok, files);
      break;
    }
    case FS_FILES: { // entries for a pak of the root: merged into it, the pak replaced whole
      Byte ok = 0;
      std::vector<FileServerFile> files;
      if (!ReadFiles(connection, path, ok, files)) {
        connection.del(); // a count beyond its bound
        break;
      }
      if (!ok || !s.resolve(path, true, full)) break;
      served = MergeIntoPak(s, full, files);
      break;
    }
    default:
      return;
  }
  s.logRequest(connection.address(), code, path, served);
}

// --- stored versions ---

// The folder of a file's stored versions: the root's versions folder, then the file's path from
// the root; empty for a path outside the root.
static std::string VersionFolder(const FileServer &server, const std::string &full) {
  const std::string &root = server.root();
  // Requires at least one character behind the root's slash, so the root itself has no version
  // folder. With the root "/srv", the file "/srv/a/b.txt" has a folder named "a/b.txt" below the
  // versions folder, holding one file per stored version.
  if (full.size() <= root.size() + 1 || full.compare(0, root.size(), root) != 0 || full[root.size()] != '/')
    return std::string();
  return root + "/" + FILE_SERVER_VERSIONS + "/" + full.substr(root.size() + 1);
}

// Reports no failure: the file is already in its place by then, and the write counts as done even
// if its version could not be kept.
void StoreVersion(FileServer &server, const std::string &full) {
  std::string folder = VersionFolder(server, full);
  if (folder.empty() || !MakeFolders(folder)) return;
  // A link to what was just put in place: later writes replace the name, never these bytes.
  std::string name = folder + "/" + std::to_string(Long(std::time(nullptr)));
  // link fails when the new name exists, whereas rename replaces it. Going through a temporary
  // name lets a second write within the same second take over that second's version. The name is
  // not made of digits alone, so VersionSecond leaves it out of the listings.
  std::string temp = name + ".@new";
  ::unlink(temp.c_str());
  if (::link(full.c_str(), temp.c_str()) != 0 || ::rename(temp.c_str(), name.c_str()) != 0) ::unlink(temp.c_str());
}

// A version file's name: its second, in decimal digits only.
static Bool VersionSecond(const char *name, time_t &seconds) {
  size_t n = std::strlen(name);
  // At most 18 digits keep the value below 10 to the power of 18, so the multiplication below
  // cannot overflow 64 bits.
  if (!n || n > 18) return false;
  Long v = 0;
  for (size_t i = 0; i < n; i++) {
    if (name[i] < '0' || name[i] > '9') return false;
    v = v * 10 + (name[i] - '0');
  }
  seconds = time_t(v);
  return true;
}

// The versions stored in folder (a real folder, not a link), oldest first; false when it holds none.
static Bool VersionsIn(const std::string &folder, Int &budget, std::vector<FileVersionRecord> &out) {
  // Counts regular files whose names are pure seconds and skips everything else, including
  // subfolders. budget belongs to the caller and is lowered for each version found, so one limit
  // covers several calls.
  out.clear();
  DIR *d = ::opendir(folder.c_str());
  if (!d) return false;
  std::vector<std::pair<time_t, time_t>> found; // stored second, file time
  while (dirent *e = ::readdir(d)) {
    time_t second;
    struct stat st;
    if (budget <= 0) break;
    if (!VersionSecond(e->d_name, second) || ::lstat((folder + "/" + e->d_name).c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode))
      continue;
    found.push_back({second, st.st_mtime});
    budget--;
  }
  ::closedir(d);
  // readdir gives no order. The pairs sort by the stored second first, as numbers, which puts the
  // oldest version in front.
  std::sort(found.begin(), found.end());
  for (const auto &f : found) {
    FileVersionRecord r;
    DateTimeOfSeconds(f.first).toMemoryForm(r.first);
    DateTimeOfSeconds(f.second).toMemoryForm(r.second);
    out.push_back(r);
  }
  return !out.empty();
}

void ListStoredVersions(const FileServer &server, const std::string &full, const Str &requested,
                        std::vector<FileServerVersions> &out) {
  // Tries the path as a file first: if its folder holds versions, that one record is the answer.
  // Otherwise the path is taken as a folder, and the versions of each name directly below it are
  // listed, without going deeper. For the root the result is empty, as VersionFolder has no folder
  // for it.
  out.clear();
  std::string folder = VersionFolder(server, full), real;
  const std::string top = server.root() + "/" + FILE_SERVER_VERSIONS;
  // The versions folder is the server's alone: a link anywhere in it is not followed.
  if (folder.empty() || !RealPath(folder, real) || real != folder || !InsideOrRoot(top, real, true)) return;
  Int budget = FILE_SERVER_MAX_ENTRIES;
  FileServerVersions own;
  own.path = requested;
  if (VersionsIn(folder, budget, own.records)) {
    out.push_back(std::move(own));
    return;
  }
  Str base = requested;
  // Without trailing separators "maps/" and "maps" both give "maps/x" for the child x.
  while (base.length() && (base.charAt(base.length() - 1) == '/' || base.charAt(base.length() - 1) == '\\'))
    base.truncate(base.length() - 1);
  DIR *d = ::opendir(folder.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent *e = ::readdir(d)) {
    struct stat st;
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..") &&
        ::lstat((folder + "/" + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      names.push_back(e->d_name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string &n : names) {
    FileServerVersions v;
    // The path is built on the request's own text, not on the resolved one, so the peer gets its
    // own spelling back.
    v.path = base.length() ? base + u"/" + TextOf(n) : TextOf(n);
    if (VersionsIn(folder + "/" + n, budget, v.records)) out.push_back(std::move(v));
  }
}

Bool OpenVersion(const FileServer &server, const std::string &full, const DateTime &version, File &data,
                 DateTime &modified) {
  std::string folder = VersionFolder(server, full);
  time_t seconds;
  if (folder.empty() || !SecondsOf(version, seconds)) return false;
  std::string real;
  // The version is found by its exact second: the date that ListStoredVersions sent converts back
  // to the number in the file's name. A date one second off finds nothing.
  std::string name = folder + "/" + std::to_string(Long(seconds));
  if (!RealPath(name, real) || !InsideOrRoot(server.root(), real, true)) return false;
  // real had no link when it was resolved; O_NOFOLLOW makes the open fail if its last name has
  // become one since.
  Int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat st;
  Bool ok = fd >= 0 && ReadWhole(fd, data, st);
  if (fd >= 0) ::close(fd);
  // The file time of the stored version, not the second at which it was stored; that second is in
  // its name.
  if (ok) modified = DateTimeOfSeconds(st.st_mtime);
  return ok;
}

// --- the disk operations ---

Bool WriteReceivedFile(FileServer &server, const std::string &full, File &data, Bool compressed,
                       const DateTime &modified, Bool conditional) {
  size_t slash = full.rfind('/');
  if (slash == std::string::npos) return false;
  std::string folder = full.substr(0, slash), name = full.substr(slash + 1);
  if (!MakeFolders(folder)) return false;
  std::string real;
  // The folder is resolved again after MakeFolders, which follows links, and the write goes to
  // this resolved path.
  if (!RealPath(folder, real) || !InsideOrRoot(server.root(), real, false)) return false;
  struct stat st;
  time_t want = 0;
  Bool hasTime = SecondsOf(modified, want);
  // An early refusal that saves unpacking and writing. Equal times count as not newer: with a
  // stored time of 100 seconds, a received 100 is refused and 101 goes on. Without a valid time
  // the write is unconditional.
  if (conditional && hasTime && ::stat(full.c_str(), &st) == 0 && st.st_mtime >= want) return false;

  File plain;
  File *source = &data;
  if (compressed) {
    // The size stated in the compressed data is held against the file limit before any memory is
    // spent on unpacking.
    Long size = CompressedSize(data);
    if (size < 0 || size > FILE_SERVER_MAX_FILE) return false;
    plain.writeMemory(FILE_SERVER_BLOCK);
    if (!Decompress(data, plain)) return false;
    plain.pos(0);
    source = &plain;
  }
  // A temporary file of this write alone, hidden, in the target's folder.
  std::string temp = real + "/." + name + "@new.XXXXXX";
  Int fd = ::mkstemp(&temp[0]);
  if (fd < 0) return false;
  Bool ok = true;
  Byte buffer[FILE_SERVER_BLOCK];
  while (ok && !source->end()) {
    Int n = Int(source->left() < Long(sizeof(buffer)) ? source->left() : Long(sizeof(buffer)));
    ok = source->get(buffer, n);
    for (Int done = 0; ok && done < n;) {
      // write may take fewer bytes than offered, so the rest is offered again from where it
      // stopped. A result of 0 counts as a failure, otherwise the loop might not end.
      ssize_t w = ::write(fd, buffer + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      done += Int(w > 0 ? w : 0);
    }
  }
  // mkstemp made it private: a replaced file keeps its permissions, a new one is readable by all.
  if (ok) ::fchmod(fd, ::stat(full.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
  // Set after the last write, because writing would change the time again. Later conditional
  // writes and deletions compare with this time.
  if (ok && hasTime) {
    struct timespec times[2] = {{want, 0}, {want, 0}};
    ok = ::futimens(fd, times) == 0;
  }
  // The data reaches the device before the rename. In the other order a power loss could leave the
  // name pointing at a file whose content was not yet stored.
  ok = ok && ::fsync(fd) == 0;
  ::close(fd);
  if (ok) {
    PathGuard guard(server, real + "/" + name);
    // The check again under the lock: two conditional writes of one file keep the newer.
    if (conditional && hasTime && ::stat(full.c_str(), &st) == 0 && st.st_mtime >= want)
      ok = false;
    else
      ok = ::rename(temp.c_str(), (real + "/" + name).c_str()) == 0;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // Reached after the file is in place and the path's lock is released, so logging and storing the
  // version do not hold up other writers of the file.
  server.log(TextOf(real + "/" + name));
  StoreVersion(server, real + "/" + name);
  return true;
}

// A null time deletes without a condition. With a limit of 100 seconds a file dated 100 stays and
// one dated 99 goes, so a tie keeps the file. The check and the removal share the path's lock, so
// a write through WriteReceivedFile cannot slip in between. A missing item gives false.
Bool DeleteIfOlder(FileServer &server, const std::string &full, const DateTime *time) {
  PathGuard guard(server, full);
  struct stat st;
  Bool exists = ::lstat(full.c_str(), &st) == 0;
  if (!exists) return false;
  if (time) {
    time_t limit = 0;
    if (SecondsOf(*time, limit) && st.st_mtime >= limit) return false;
  }
  return MoveToRecycleBin(TextOf(full), true);
}

void TouchTree(const std::string &full) {
  // Sets access and change time of the item and, for a folder, of everything below it. A link is
  // marked itself and not followed, so nothing outside the moved tree is touched.
  struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  ::utimensat(AT_FDCWD, full.c_str(), now, AT_SYMLINK_NOFOLLOW);
  struct stat st;
  if (::lstat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  DIR *d = ::opendir(full.c_str());
  if (!d) return;
  // The names are collected and the folder closed before the recursion, so a deep tree does not
  // keep one open handle per level.
  std::vector<std::string> names;
  while (dirent *e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
  ::closedir(d);
  for (const std::string &n : names) TouchTree(full + "/" + n);
}

// The entry of one item, its facts through links that stay inside the root; false to leave it out.
// The temporary file of a write in progress: "." + name + "@new." + six characters.
static Bool WriteInProgress(const std::string &name) {
  return name.size() > 12 && name[0] == '.' && name.compare(name.size() - 11, 5, "@new.") == 0;
}

static Bool EntryOf(const FileServer &server, const std::string &path, const std::string &name, FileServerEntry &e,
                    Bool &enter) {
  if (WriteInProgress(name)) return false; // never listed, so never fetched half-written
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  enter = S_ISDIR(st.st_mode);
  if (S_ISLNK(st.st_mode)) {
    std::string target;
    // A link that leads out of the root or to nothing is left out of the listing. Otherwise st now
    // holds the target's facts, so the kind, time and size below are the target's, under the
    // link's name.
    if (!RealPath(path, target) || !InsideOrRoot(server.root(), target, false) || ::stat(target.c_str(), &st) != 0)
      return false;
    enter = false; // a link to a folder is listed, not entered: no cycles, nothing twice
  }
  // Pipes, sockets and devices are not listed.
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return false;
  e.kind = S_ISDIR(st.st_mode) ? 0 : 1;
  e.name = TextOf(name);
  e.flags = 0;
  e.modified = e.changed = DateTimeOfSeconds(st.st_mtime);
  e.size = e.kind ? Int(UInt(ULong(st.st_size))) : 0;
  return true;
}

// budget is shared by the whole recursion, so it bounds the entries of the complete tree and not
// those of one folder. When it is used up the listing ends early, without an error.
static void ListInto(const FileServer &server, const std::string &folder, Bool tree, Int depth, Int &budget,
                     std::vector<FileServerEntry> &out) {
  DIR *d = ::opendir(folder.c_str());
  if (!d) return;
  while (dirent *de = ::readdir(d)) {
    if (!std::strcmp(de->d_name, ".") || !std::strcmp(de->d_name, "..")) continue;
    // The name is special directly below the root and nowhere else; resolve treats it the same
    // way.
    if (depth == 0 && folder == server.root() && !std::strcmp(de->d_name, FILE_SERVER_VERSIONS)) continue;
    if (budget <= 0) break;
    FileServerEntry e;
    Bool enter = false;
    std::string path = folder + "/" + de->d_name;
    if (!EntryOf(server, path, de->d_name, e, enter)) continue;
    budget--;
    // A folder at the depth limit is still listed, but without children. They are filled in before
    // the entry is moved into out.
    if (tree && enter && depth < FILE_SERVER_MAX_DEPTH) ListInto(server, path, true, depth + 1, budget, e.children);
    out.push_back(std::move(e));
  }
  ::closedir(d);
}

void ListServerTree(const FileServer &server, const std::string &folder, Bool tree, std::vector<FileServerEntry> &out) {
  out.clear();
  Int budget = FILE_SERVER_MAX_ENTRIES;
  ListInto(server, folder, tree, 0, budget, out);
}

// Gives one entry, or none when the item is absent or left out by EntryOf. A real folder brings
// its whole tree along, while a link to a folder comes without children, because enter is false
// for it.
void ListServerInfo(const FileServer &server, const std::string &full, std::vector<FileServerEntry> &out) {
  out.clear();
  size_t slash = full.rfind('/');
  FileServerEntry e;
  Bool enter = false;
  if (!EntryOf(server, full, slash == std::string::npos ? full : full.substr(slash + 1), e, enter)) return;
  Int budget = FILE_SERVER_MAX_ENTRIES;
  if (enter) ListInto(server, full, true, 0, budget, e.children);
  out.push_back(std::move(e));
}

} // namespace Edit
} // namespace KV
