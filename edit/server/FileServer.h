// The data server: serves one folder (its root) to editor clients over secure connections, one
// thread per client. A client first sends protocol version 3, then logs in with the server's
// secret (the same secret that seals the connection); after that it may list, fetch, write,
// delete, create and move inside the root, and nowhere else.
// Sections: confined paths, the server, its clients, the disk operations.
//
// Confinement: a request's path is taken for what it is, not for its text. Absolute paths, drive
// and UNC prefixes are refused; "." and ".." are resolved, and a path that then climbs above the
// root is refused; the root is resolved once (realpath); every existing part of a path must
// resolve (links followed) inside the root, and files are read through openat2 with
// RESOLVE_BENEATH where the kernel has it. Deleting, moving and writing need a target strictly
// inside the root. Names are exact: the disk layer's letter-case matching is not used here, so a
// name can't be matched to another item (a link out, say) than the one checked.
//
// Threads and locks. The settings (root, secret) are written before listen and only read by the
// client threads afterwards. Shared by the client threads, each under its own lock:
//   failuresLock_ guards failures_ (failed logins per peer address);
//   pathLocksLock_ guards pathLocks_ (one lock per target path, counted by its users); a path's
//   lock orders the check and the rename of the writes, deletions and moves of that path.
// Lock order, outermost first: ConnectionServer's clients.threadLock (held by update while it
// creates and deletes client records; a record's destructor waits for its thread), then a path's
// lock, then pathLocksLock_ or failuresLock_ (each held only for a lookup, never around another
// lock). A client thread never takes clients.threadLock.
#pragma once
#include "edit/server/FileServerMessages.h"
#include "misc/Connection.h"
#include "misc/Thread.h"

#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace KV {
namespace Edit {

// A file time (UTC) as seconds since 1970; false when the date is not valid.
Bool SecondsOf(const DateTime &d, time_t &out);

constexpr Int FILE_SERVER_BACKOFF_AFTER = 5;    // failed logins from one address before answers slow down
constexpr Int FILE_SERVER_BACKOFF_STEP = 1000;  // ms more per failure past that
constexpr Long FILE_SERVER_MAX_FILE = 256 << 20; // bytes of one file, after decompression
// The largest message either side sends or takes: a file of the largest size with its header (a
// connection's default would refuse files long before that, and the request would go unanswered).
constexpr Int FILE_SERVER_MAX_MESSAGE = Int(FILE_SERVER_MAX_FILE) + (1 << 20);
constexpr Int FILE_SERVER_RECEIVE_WAIT = 10;    // ms a client thread waits for a message
constexpr size_t FILE_SERVER_MAX_FAILED_ADDRESSES = 4096; // addresses whose failed logins are remembered
// The root's folder of stored versions: every file written for a client is kept there too, under
// its path and the time (UTC seconds since 1970) it was written, for FS_GET_VERSION, and listed
// by FS_LIST_VERSIONS. No request reaches it otherwise, and no listing shows it.
#define FILE_SERVER_VERSIONS ".versions"

// --- confined paths ---

// A request's path as components joined by '/', "." and ".." resolved: "" names the root. False
// for an absolute path, a drive or UNC prefix, or one that climbs above the root.
Bool FileServerRequestPath(const Str &request, std::string &relative);

// --- the server ---

struct FileServer : ConnectionServer {
  struct Client;

  FileServer();
  ~FileServer() override;

  // The served folder, resolved now; false (and no root) when it is not a folder.
  Bool root(const Str &folder);
  const std::string &root() const { return root_; } // resolved, without a trailing '/'; "" none
  // The shared secret: seals every connection and is the password of FS_LOGIN.
  void secret(const Str &secret);
  // Refused without a root or a secret.
  Bool listen(const SocketAddress &address = SocketAddress::Loopback(0));

  // Called on client threads (an override must lock what it touches).
  virtual void log(const Str &message) {} // the full path of every file written for a client
  // One line per request: the peer, what it asked, whether it was carried out.
  virtual void logRequest(const SocketAddress &peer, Byte code, const Str &path, Bool served) {}

  // --- for the client threads ---
  // The request's path, confined: full is the path to act on (the real path of its existing
  // part, followed by the components that do not exist yet). strictlyInside refuses the root.
  Bool resolve(const Str &request, Bool strictlyInside, std::string &full) const;
  Bool passwordMatches(const Str &password) const; // constant time, exact
  Int failuresOf(UInt address);
  void loginFailed(UInt address);
  void loginSucceeded(UInt address);
  std::shared_ptr<std::mutex> pathLock(const std::string &full);
  void pathUnlocked(const std::string &full);
  Int rootHandle() const { return rootFd_; }

 private:
  std::string root_;
  Int rootFd_ = -1;
  std::string secret_; // UTF-8
  std::mutex failuresLock_;
  std::map<UInt, Int> failures_; // guarded by failuresLock_
  struct PathLock {
    std::shared_ptr<std::mutex> lock;
    Int users = 0;
  };
  std::mutex pathLocksLock_;
  std::map<std::string, PathLock> pathLocks_; // guarded by pathLocksLock_
};

// --- its clients ---

struct FileServer::Client : ConnectionServer::Client {
  Byte versionOk = 0;
  Byte loggedIn = 0;
  FileServer *server = nullptr; // set by attach, before the thread starts; read by that thread only
  Thread thread;

  ~Client() override; // stops the thread (waiting without limit) before the connection goes
  void attach(ConnectionServer *server) override;
  Bool alive() override;
  Bool serve(); // one step of the client thread

 private:
  void serveRequest(Byte code);
  void answerGet(const Str &path, const Str &tag);
  Bool waitBackoff(Int failures); // false when the thread is asked to stop meanwhile
};

// --- the disk operations (full paths from FileServer::resolve) ---

// Writes data (a compressed stream when compressed) to full through a unique temporary file in
// its folder, giving it modified; with conditional a copy at least as new is kept. The folder and
// its missing parents are made. True when full was replaced.
Bool WriteReceivedFile(FileServer &server, const std::string &full, File &data, Bool compressed,
                       const DateTime &modified, Bool conditional);
// Keeps the file just written at full as its version of now (a link: later writes replace the
// file's name, never these bytes).
void StoreVersion(FileServer &server, const std::string &full);
// The stored versions of full (a file of the root, or a folder: then those of each file directly
// in it), oldest first, under the requested path's names: requested for the file, requested + "/"
// + name for a file of the folder. Only the server's own entries count: version files named by
// their second, in real folders inside the versions folder.
void ListStoredVersions(const FileServer &server, const std::string &full, const Str &requested,
                        std::vector<FileServerVersions> &out);
// The version of full stored at version (to the second): its bytes and the file's time then.
Bool OpenVersion(const FileServer &server, const std::string &full, const DateTime &version, File &data,
                 DateTime &modified);
// Into the trash; with a time, only when the item is older than it (a missing item is older).
Bool DeleteIfOlder(FileServer &server, const std::string &full, const DateTime *time);
// The item's time and, for a folder, that of everything inside it becomes now (links untouched).
void TouchTree(const std::string &full);
// The folder's items, depth first when tree; links that leave the root are left out, links to
// folders are not entered.
void ListServerTree(const FileServer &server, const std::string &folder, Bool tree,
                    std::vector<FileServerEntry> &out);
// One entry for the item (a folder with its whole content) or none.
void ListServerInfo(const FileServer &server, const std::string &full, std::vector<FileServerEntry> &out);

} // namespace Edit
} // namespace KV
