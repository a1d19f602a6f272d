// The Data Browser's side of the data server: its three client connections (listing, sending,
// fetching), each with its own thread, and the transfer workers (one disk worker, one compressor
// per core) with the progress counters and the completion step.
// Sections: plans and items, one connection, the transfers.
//
// What the Data Browser shows and decides (its lists, the folder and item synchronisation rules)
// comes in through the virtual operations of DataBrowserTransfers; the data folder's index (the
// record of every file at the last synchronisation, beside the data folder) is kept here, where
// the completion step rewrites it, and read by the Data Browser under the lock.
//
// Paks synchronised by index: the server's table (FS_INDEX_RESULT) is compared with the local
// pak entry by entry; entries newer here go up in one FS_FILES batch, the names newer there are
// asked for with FS_GET_FILES, and the answer's files are written into the local pak, which is
// rebuilt beside itself and then replaces the old one whole. Where the owner says so
// (indexRemovals), removal entries take part as well: a deletion travels as an entry without
// data, with the time it was made, and the newer of a deletion and a change wins.
//
// Downloads replace local files whole: each is written to a temporary file of its own beside the
// target, put on the device and only then moved over it. A finisher thread beside the disk worker
// does the waiting for the device: the files written while it waited go to the device together,
// their folders are synced once for them all, and each counts done only after that.
//
// Trust: the client acts only on answers to its own outstanding requests (lists by folder, trees
// and infos by tag, files by tag, index results and batches by folder); every entry name must be
// one path component, and every name inside a pak components of that kind; every local path it writes must resolve inside the plan's local root, which
// must lie inside the data folder; every request is dropped (and counted done) when no answer
// came within FILE_CLIENT_REQUEST_TIMEOUT.
//
// Threads and locks. DataBrowserTransfers::lock (one recursive critical section, "the Data
// Browser's lock") guards the active plan and its flag, the three item lists, the received index
// results and batches, the changed-file and created-folder lists, outstanding and the two
// progress pairs, the index, the files waiting for the finisher, and each connection's queue of
// requests to send (listQueue, treeQueue, existsQueue, versionsQueue). A connection's own outstanding-request tables are touched only by its thread (and by
// disconnect after that thread ended). File reading, writing, compression and network sends
// happen outside the lock, except the index's rewrite, which the completion step makes under it.
// The lock is the innermost lock: nothing else is taken while it is held, except that
// stopping the threads (disconnect, stopWorkers) never happens under it.
#pragma once
#include "edit/server/FileServerMessages.h"
#include "misc/Connection.h"
#include "misc/File.h"
#include "misc/Pak.h"
#include "misc/Thread.h"

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace KV {

constexpr Int FILE_CLIENT_REQUEST_TIMEOUT = 30000; // ms for an answer
constexpr Int FILE_CLIENT_GREETING_WAIT = 5000;    // ms for the connection to become secure
constexpr Int FILE_CLIENT_MAX_WAITING = 8;         // read files waiting for compression; items waiting to be sent

// --- plans and items ---

struct SyncPlan {
  struct Upload {
    Str local, remote;
    Bool onlyIfNewer = false;
  };
  struct Pair {
    Str local, remote;
  };
  struct Timed {
    Str path;
    DateTime time;
  };
  struct VersionFetch {
    Str local, remote;
    DateTime time;
  };
  Str localRoot, remoteRoot;
  std::vector<Str> remoteDeletes, localDeletes;
  std::vector<Upload> uploads;
  std::vector<Pair> downloads, indexSyncs;
  std::vector<Timed> remoteFolderCreates, localFolderCreates, remoteDeletesIfOlder;
  std::vector<VersionFetch> versionFetches;
};

struct TransferItem {
  Str localPath, remotePath;
  Int conditional = 1;
  Byte compressed = 0;
  DateTime time;
  File data; // growable memory
};

// A received file written beside its target, on its way to the device.
struct PendingReplace {
  Int fd = -1;
  std::string temp, full, folder;
  Str path;
};

// True when every name in the listing is one path component: not empty, no separator, not "." or "..".
Bool FileServerNamesSafe(const std::vector<FileServerEntry> &entries);

namespace Edit {
struct DataBrowserTransfers;
}

// --- one connection ---

struct DataServerClient {
  enum Role : Byte { LISTING, SENDING, FETCHING };

  Connection connection;
  Byte versionSent = 0;
  Int loginResult = 0;
  Str user, password;
  Thread thread;
  Edit::DataBrowserTransfers *browser = nullptr;
  Role role = LISTING;

  ~DataServerClient();
  // Stores user and password (the password is also the connection's secret), connects, starts the thread.
  Bool connect(const SocketAddress &address, const Str &user, const Str &password);
  void del(); // stops the thread (waiting without limit), deletes the connection
  Bool step(); // one turn of the thread; false ends it

 private:
  struct Outstanding {
    Byte code;
    UInt sentMs;
  };
  // Requests sent and not yet answered, keyed by folder (lists, index, batches) or by tag.
  std::multimap<std::u16string, Outstanding> outstanding_;
  // Version-list requests, oldest first: their answer names no request, and the server answers a
  // connection's requests in order.
  std::deque<std::pair<Str, UInt>> versionRequests_; // path, sent at (ms)
  UInt tagCounter_ = 0;

  Bool sendJob();
  void takeAnswer();
  void expireRequests();
  Bool fail(const Str &text);
  Bool expect(Byte code, const Str &key); // removes one outstanding request of that code and key
  friend struct Edit::DataBrowserTransfers;
};

// --- the transfers ---

namespace Edit {

struct DataBrowserTransfers {
  struct IndexResult {
    Str folder;
    DateTime time;
    std::vector<Byte> pakTable;
    Bool ok = false;
  };
  struct Batch { // FS_FILES: files of one pak
    Str folder;
    std::vector<FileServerFile> files;
  };
  struct FetchBatch { // FS_GET_FILES: names of one pak to fetch
    Str folder;
    std::vector<Str> names;
  };

  ThreadLock lock;
  DataServerClient listing, sending, fetching;
  Str dataFolder; // the local data folder, ending with a separator; set by the owner before connecting

  // Guarded by lock:
  SyncPlan plan;
  Bool planActive = false;
  Bool autoIndex = false;
  std::vector<std::unique_ptr<TransferItem>> received, waitingCompression, readyToSend;
  std::vector<IndexResult> indexResults;
  std::vector<Batch> uploadBatches, downloadBatches; // to send; received
  std::vector<FetchBatch> fetchBatches;             // to ask for
  Pak index; // the data folder's index, as loadIndex read it or the completion step wrote it
  std::vector<Str> changedFiles, createdFolders;
  Int outstanding = 0;
  Int requestTimeoutMs = FILE_CLIENT_REQUEST_TIMEOUT; // setting: read by the connection threads, set before connecting
  Int done1 = 0, total1 = 0, done2 = 0, total2 = 0;
  std::vector<Str> listQueue[3], treeQueue[3], existsQueue[3], versionsQueue[3]; // paths to request, per connection role
  Str pendingInfoLocal, pendingInfoRemote, pendingInfoTag; // the pending item synchronisation
  Bool infoQueued = false;

  DataBrowserTransfers();
  virtual ~DataBrowserTransfers();

  // Disconnects first; then the listing, sending and fetching connections in order, stopping at
  // the first failure ("Can't connect to specified address").
  Bool connect(const SocketAddress &address, const Str &user, const Str &password, Bool autoIndex);
  void disconnect(); // the three threads stopped, the workers too, every list and counter emptied
  void applyPlan(const SyncPlan &plan);
  void startWorkers();
  void stopWorkers();
  void stepDone1();
  void stepDone2();
  void checkCompletion(); // under lock
  void requestList(const Str &folder, DataServerClient::Role on = DataServerClient::LISTING);
  void requestTree(const Str &folder); // a folder synchronisation, on the listing connection
  void requestExists(const Str &path, DataServerClient::Role on = DataServerClient::LISTING);
  // The stored versions of a server file, or of each file of a server folder (FS_LIST_VERSIONS).
  void requestVersions(const Str &path, DataServerClient::Role on = DataServerClient::LISTING);
  // An item synchronisation of one local item with one server item, on the listing connection;
  // it replaces any pending one.
  void requestInfo(const Str &localPath, const Str &remotePath);

  // --- what the Data Browser supplies (called on connection and worker threads, without lock
  // unless said) ---
  virtual void error(const Str &text); // a message box titled "Error"
  virtual void loggedIn(DataServerClient &client) {}
  virtual void remoteListReceived(const Str &folder, std::vector<FileServerEntry> &entries) {}
  // The folder synchronisation rule: fills the plan's lists from the local disk, the index (loaded
  // afresh just before) and the tree.
  virtual void planFolderSync(SyncPlan &plan, const std::vector<FileServerEntry> &tree) {}
  // The item synchronisation rule: the local item against the server's (none when it is absent).
  virtual void planItemSync(SyncPlan &plan, const Str &localPath, const Str &remotePath,
                            const std::vector<FileServerEntry> &item) {}
  virtual void versionListReceived(std::vector<FileServerVersions> &files) {}
  // The answer to requestVersions(path), as the server sent it (its paths not yet checked).
  virtual void versionsReceived(const Str &path, std::vector<FileServerVersions> &files) {}
  virtual void existsReceived(const Str &path, Bool exists) {}
  // A planned upload whose local file could not be read (gone since it was listed): skipped.
  virtual void uploadSkipped(const Str &localPath) {}
  // The local pak of an index synchronisation of remote: the data folder + remote, unless the
  // owner maps it elsewhere.
  virtual Str indexLocal(const Str &remote) const { return dataFolder + remote; }
  // Whether the pak's entries without data (removal records) take part in its index
  // synchronisation, with their times; otherwise only entries with data do.
  virtual Bool indexRemovals(const Str &remote) const { return false; }
  virtual void progressDone(Int pair) {} // under lock: done1 (pair 1) or done2 (pair 2) reached its total
  virtual void indexRewritten() {}        // under lock, after the completion step wrote the index

  // The index's file: the data folder without its trailing separator, then ".index.pak".
  Str indexPath() const;
  Bool loadIndex(); // under lock; a missing index is empty
  // Under lock: the index entries below localRoot become what the disk holds there (names,
  // folders and times), the created folders are added with the current time; written beside the
  // index and then moved over it. False when nothing was collected or the write failed.
  Bool rewriteIndex(const Str &localRoot, const std::vector<Str> &createdFolders);

  Bool insideDataFolder(const Str &path) const;
  void clearJobs(); // under lock

 private:
  Thread diskWorker_;
  std::vector<std::unique_ptr<Thread>> compressors_;
  // The finisher: puts the received files that the disk worker wrote beside their targets in
  // place, all those written meanwhile at once (each synced and moved, each folder synced once),
  // and counts them done. pending_ is guarded by lock.
  Thread finisher_;
  std::vector<PendingReplace> pending_;
  Bool finishRound();
  static Bool FinishWork(Thread &thread);
  static Bool DiskWork(Thread &thread);
  static Bool CompressWork(Thread &thread);
  Bool diskRound();
  Bool compressRound();
  void compareIndex(IndexResult &result);
  void writeBatch(Batch &batch);
};

} // namespace Edit
} // namespace KV
