// The Data Browser's client connections and transfer workers: replacing files whole, one
// connection, the transfers, paks synchronised by index, the data folder's index, the workers.
#include "edit/server/FileClient.h"

#include "edit/server/FileServer.h"
#include "misc/Cpu.h"
#include "misc/FileSystem.h"
#include "misc/MsgBoxHook.h"
#include "misc/PakCreate.h"
#include "misc/System.h"
#include "misc/Text.h"
#include "misc/compress/Compress.h"
#include "port/os/Time.h"
#include "port/os/Utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

namespace KV {

static std::u16string Key(const Str &s) { return s.text(); }

// Every name must be a single path component, down through all children, because the names of an
// answer are joined to local paths. "..", "a/b" and "c:" are refused, while "..x" passes. One
// refused name is enough to reject the whole list.
Bool FileServerNamesSafe(const std::vector<FileServerEntry> &entries) {
  for (const FileServerEntry &e : entries) {
    const Str &n = e.name;
    if (!n.length() || (n.length() == 1 && n.charAt(0) == '.') ||
        (n.length() == 2 && n.charAt(0) == '.' && n.charAt(1) == '.'))
      return false;
    for (Int i = 0; i < n.length(); i++)
      if (n.charAt(i) == '/' || n.charAt(i) == '\\' || n.charAt(i) == ':') return false;
    if (!FileServerNamesSafe(e.children)) return false;
  }
  return true;
}

// --- replacing files whole ---

// Writes data to a temporary file of its own beside path, with time and the old file's
// permissions, and starts putting it on the device; the finisher waits for that and only then
// moves it over path. Whoever reads path, and whatever stops the process, finds the old file or
// the new one, whole. The device work of a burst of files overlaps, and their folders are synced
// once for the burst, not once per file.
static Bool WriteBeside(File &data, const Str &path, const DateTime &time, PendingReplace &out) {
  // data is read from its current position, so the caller rewinds it first. On success the open
  // descriptor and the temporary file pass to out, and PutInPlace closes the one and moves or
  // deletes the other. On failure both are gone and out is untouched.
  std::string full = OS::Utf8FromText(path.text(), path.length());
  size_t slash = full.rfind('/');
  // A path without a slash or without a name after it is refused. A slash at position 0 means that
  // the folder is the root.
  if (slash == std::string::npos || slash + 1 == full.size()) return false;
  std::string folder = slash ? full.substr(0, slash) : std::string("/");
  std::string name = full.substr(slash + 1);
  struct stat st;
  // lstat looks at a link itself, not at what it points to.
  Bool exists = ::lstat(full.c_str(), &st) == 0;
  // A folder, device or pipe is no file to replace (a link is replaced, not followed).
  if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
  // An existing regular file hands its permission bits on; a new file, or one that replaces a
  // link, gets 0644.
  Int mode = exists && S_ISREG(st.st_mode) ? Int(st.st_mode & 07777) : 0644;
  // The temporary file lies in the target's own folder, because rename works only within one file
  // system. For "/data/a.txt" the name is "/data/.a.txt@new." and six characters chosen by
  // mkostemp.
  std::string temp = folder + "/." + name + "@new.XXXXXX";
  Int fd = ::mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0) return false;
  Bool ok = true;
  Byte buffer[FILE_SERVER_BLOCK];
  while (ok && !data.end()) {
    Int n = Int(data.left() < Long(sizeof(buffer)) ? data.left() : Long(sizeof(buffer)));
    ok = data.get(buffer, n);
    // write may take less than it was given, so the rest is offered again. An interrupted call is
    // repeated; any other error, or no progress, ends the copy.
    for (Int done = 0; ok && done < n;) {
      ssize_t w = ::write(fd, buffer + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      done += Int(w > 0 ? w : 0);
    }
  }
  // mkostemp creates the file readable and writable by its owner alone, so the intended
  // permissions have to be set explicitly.
  ok = ok && ::fchmod(fd, mode_t(mode)) == 0;
  time_t seconds = 0;
  // The time is set after the last write, since writing would change it again. A time that has no
  // value in seconds is skipped, and the file keeps the time of writing.
  if (ok && Edit::SecondsOf(time, seconds)) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ok = ::futimens(fd, times) == 0;
  }
  // This merely starts the transfer to the device and its result is not needed: the fsync in
  // PutInPlace is what waits and reports errors.
  if (ok) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); // the data starts out now
  if (!ok) {
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  out.fd = fd;
  out.temp = temp;
  out.full = full;
  out.folder = folder;
  out.path = path;
  return true;
}

// A rename is an entry in the folder, so the folder itself must be synced for the new name to
// outlast a power failure. A folder that does not open is passed over.
static void SyncFolder(const std::string &folder) {
  Int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Puts the files on the device, moves each over its target, then syncs each folder once.
static void PutInPlace(std::vector<PendingReplace> &files, std::vector<Str> &replaced) {
  // A set, so that a hundred files in two folders cost two folder syncs.
  std::set<std::string> folders;
  for (PendingReplace &p : files) {
    // On the device first: a moved file whose data could still be lost would not be whole.
    Bool ok = ::fsync(p.fd) == 0;
    // close can still report a failed write, and such a file must not replace the old one.
    if (::close(p.fd) != 0) ok = false;
    ok = ok && ::rename(p.temp.c_str(), p.full.c_str()) == 0;
    // The target keeps its old content, and its path is not reported as replaced.
    if (!ok) {
      ::unlink(p.temp.c_str());
      continue;
    }
    folders.insert(p.folder);
    replaced.push_back(p.path);
  }
  for (const std::string &f : folders) SyncFolder(f);
}

// The list is taken over in one swap, so the lock is free during the slow device work and files
// written meanwhile gather for the next round. False tells the worker that there was nothing to
// do.
Bool Edit::DataBrowserTransfers::finishRound() {
  std::vector<PendingReplace> files;
  {
    ThreadLockGuard guard(lock);
    files.swap(pending_);
  }
  if (files.empty()) return false;
  std::vector<Str> replaced;
  PutInPlace(files, replaced);
  {
    ThreadLockGuard guard(lock);
    changedFiles.insert(changedFiles.end(), replaced.begin(), replaced.end());
  }
  // One count per file, whether it was moved or failed; otherwise the total would not be reached
  // and the plan would not end.
  for (size_t i = 0; i < files.size(); i++) stepDone2();
  return true;
}

// --- one connection ---

static Bool ClientStep(Thread &thread) { return static_cast<DataServerClient *>(thread.user())->step(); }

DataServerClient::~DataServerClient() { del(); }

// An earlier connection is ended first. The password is set as the secret before connecting, and
// the thread starts last because its steps use the connection at once.
Bool DataServerClient::connect(const SocketAddress &address, const Str &u, const Str &p) {
  del();
  user = u;
  password = p;
  std::string secret = OS::Utf8FromText(p.text(), p.length());
  connection.secret(secret.data(), Int(secret.size()));
  connection.maxMessage = Edit::FILE_SERVER_MAX_MESSAGE;
  if (!connection.connect(address)) return false;
  return thread.create(ClientStep, 0, 0, 0, this);
}

// The thread goes first, since its steps work on the connection and on the request lists cleared
// here.
void DataServerClient::del() {
  thread.del();
  connection.del();
  versionSent = 0;
  loginResult = 0;
  outstanding_.clear();
  versionRequests_.clear();
}

// Returns false so that step() can end with it. The connection is gone and versionSent is 0
// afterwards, which is how step() recognises a failure inside takeAnswer.
Bool DataServerClient::fail(const Str &text) {
  browser->error(text);
  connection.del();
  versionSent = 0;
  loginResult = 0;
  return false;
}

// Looks for a sent request with this key and this answer code and removes one such entry. False
// means that the answer was not asked for, or came after the request had expired; takeAnswer then
// drops it. Several requests may share a key, so each answer uses up a single entry.
Bool DataServerClient::expect(Byte code, const Str &key) {
  auto range = outstanding_.equal_range(Key(key));
  for (auto it = range.first; it != range.second; ++it)
    if (it->second.code == code) {
      outstanding_.erase(it);
      return true;
    }
  return false;
}

// Takes at most one job of this connection's role and sends it; true when something was sent.
Bool DataServerClient::sendJob() {
  Edit::DataBrowserTransfers &b = *browser;
  if (loginResult < 1) return false;
  enum { NONE, LIST, TREE, EXISTS, VERSIONS, INFO, DELETE_OLDER, DELETE, FOLDER, ITEM, UPLOAD_BATCH, INDEX, DOWNLOAD, VERSION, FETCH_BATCH } kind =
      NONE;
  Str path, local;
  DateTime time;
  std::unique_ptr<TransferItem> item;
  Edit::DataBrowserTransfers::Batch upload;
  Edit::DataBrowserTransfers::FetchBatch fetch;
  {
    // The lock covers only the choice of the job. What is needed is moved or copied out, and the
    // sending happens without the lock.
    ThreadLockGuard guard(b.lock);
    std::vector<Str> &lists = b.listQueue[role], &trees = b.treeQueue[role], &exists = b.existsQueue[role],
                     &versions = b.versionsQueue[role];
    // The requests for lists, existence, versions and trees come before the role's own work, so
    // browsing does not have to wait for a long plan.
    if (!lists.empty()) {
      kind = LIST;
      path = lists.front();
      lists.erase(lists.begin());
    } else if (!exists.empty()) {
      kind = EXISTS;
      path = exists.front();
      exists.erase(exists.begin());
    } else if (!versions.empty()) {
      kind = VERSIONS;
      path = versions.front();
      versions.erase(versions.begin());
    } else if (!trees.empty()) {
      kind = TREE;
      path = trees.front();
      trees.erase(trees.begin());
    } else if (role == LISTING && b.infoQueued) {
      kind = INFO;
      path = b.pendingInfoRemote;
      // The tag is made at sending and remembered as the pending one. If "info8" has replaced
      // "info7", the late answer to "info7" no longer matches in takeAnswer.
      local = b.pendingInfoTag = Str("info") + Int(++tagCounter_);
      b.infoQueued = false;
    } else if (role == SENDING) {
      // The order matters: deletions go out before folders are made, and folders before files, so
      // that a file does not arrive ahead of its folder or fall to a deletion of the same plan.
      SyncPlan &p = b.plan;
      if (!p.remoteDeletesIfOlder.empty()) {
        kind = DELETE_OLDER;
        path = p.remoteDeletesIfOlder.back().path;
        time = p.remoteDeletesIfOlder.back().time;
        p.remoteDeletesIfOlder.pop_back();
      } else if (!p.remoteDeletes.empty()) {
        kind = DELETE;
        path = p.remoteDeletes.front();
        p.remoteDeletes.erase(p.remoteDeletes.begin());
      } else if (!p.remoteFolderCreates.empty()) {
        kind = FOLDER;
        path = p.remoteFolderCreates.back().path;
        time = p.remoteFolderCreates.back().time;
        p.remoteFolderCreates.pop_back();
      } else if (!b.readyToSend.empty()) {
        kind = ITEM;
        item = std::move(b.readyToSend.back());
        b.readyToSend.pop_back();
      } else if (!b.uploadBatches.empty()) {
        kind = UPLOAD_BATCH;
        upload = std::move(b.uploadBatches.back());
        b.uploadBatches.pop_back();
      }
    } else if (role == FETCHING) {
      SyncPlan &p = b.plan;
      // outstanding counts the unanswered requests of the plan. Up to six may be under way while
      // index requests go out, but downloads and batches start only at two or fewer, which makes
      // three at most.
      if (!p.indexSyncs.empty() && b.outstanding <= 5) {
        kind = INDEX;
        path = p.indexSyncs.back().remote;
        p.indexSyncs.pop_back();
      } else if (b.outstanding <= 2 && !p.downloads.empty()) {
        kind = DOWNLOAD;
        path = p.downloads.back().remote;
        // The tag comes back with the answer and carries the local target and the plan's remote
        // root, as in "/data/a.txt|models". takeAnswer splits it at the bar.
        local = p.downloads.back().local + "|" + p.remoteRoot;
        p.downloads.pop_back();
      } else if (b.outstanding <= 2 && !p.versionFetches.empty()) {
        kind = VERSION;
        path = p.versionFetches.back().remote;
        local = p.versionFetches.back().local + "|" + p.remoteRoot;
        time = p.versionFetches.back().time;
        p.versionFetches.pop_back();
      } else if (b.outstanding <= 2 && !b.fetchBatches.empty()) {
        kind = FETCH_BATCH;
        fetch = std::move(b.fetchBatches.back());
        b.fetchBatches.pop_back();
      }
      // Raised under the same lock that took the job, so the limits above see it at once. The
      // browsing requests were handled earlier and are not counted.
      if (kind != NONE) b.outstanding++;
    }
  }
  UInt now = OS::TimerMs();
  switch (kind) {
    case NONE: return false;
    case LIST:
      outstanding_.insert({Key(path), {FS_LIST_RESULT, now}});
      SendList(connection, path);
      break;
    case EXISTS:
      outstanding_.insert({Key(path), {FS_EXISTS_RESULT, now}});
      SendExists(connection, FS_EXISTS, path);
      break;
    case VERSIONS:
      // Version requests go into a queue of their own: their answers are matched by order and not
      // by a key.
      versionRequests_.push_back({path, now});
      SendListVersions(connection, path);
      break;
    case TREE: {
      Str tag = Str("tree") + Int(++tagCounter_);
      outstanding_.insert({Key(tag), {FS_TREE_RESULT, now}});
      SendTree(connection, path, tag);
      break;
    }
    case INFO:
      outstanding_.insert({Key(local), {FS_INFO_RESULT, now}});
      SendInfo(connection, path, local);
      break;
    case DELETE_OLDER:
      // Deletions, new folders and uploads count as done once they are sent; no entry waits for an
      // answer to them.
      SendDeleteOlder(connection, path, &time, true);
      b.stepDone1();
      break;
    case DELETE:
      SendDelete(connection, path, true);
      b.stepDone1();
      break;
    case FOLDER:
      SendMakeFolder(connection, path, &time);
      b.stepDone1();
      break;
    case ITEM:
      // Reading or compressing left the position at the end of the data.
      item->data.pos(0);
      SendFile(connection, item->remotePath, Str(), true, item->compressed, item->conditional, item->time, &item->data);
      b.stepDone1();
      break;
    case UPLOAD_BATCH:
      SendFiles(connection, upload.folder, true, upload.files);
      b.stepDone1();
      break;
    case FETCH_BATCH:
      outstanding_.insert({Key(fetch.folder), {FS_FILES, now}});
      SendGetFiles(connection, fetch.folder, fetch.names);
      break;
    case INDEX:
      outstanding_.insert({Key(path), {FS_INDEX_RESULT, now}});
      SendIndex(connection, path);
      break;
    case DOWNLOAD:
      outstanding_.insert({Key(local), {FS_FILE, now}});
      SendGet(connection, path, local);
      break;
    case VERSION:
      outstanding_.insert({Key(local), {FS_FILE, now}});
      SendGetVersion(connection, path, local, time);
      break;
  }
  return true;
}

// Requests without an answer in time are given up, and counted done.
void DataServerClient::expireRequests() {
  // The unsigned difference stays right when the millisecond timer wraps: sent at 0xFFFFFF00 and
  // checked at 0x100 gives 0x200, which is 512 ms.
  UInt now = OS::TimerMs();
  while (!versionRequests_.empty() && now - versionRequests_.front().second > UInt(browser->requestTimeoutMs))
    versionRequests_.pop_front();
  for (auto it = outstanding_.begin(); it != outstanding_.end();) {
    if (now - it->second.sentMs <= UInt(browser->requestTimeoutMs)) {
      ++it;
      continue;
    }
    Byte code = it->second.code;
    it = outstanding_.erase(it);
    // These are the answers that count in outstanding. An expired index request also gives up the
    // steps that would have followed it, so it settles two counts of the second total and one of
    // the first, as applyPlan planned them.
    if (code == FS_FILE || code == FS_INDEX_RESULT || code == FS_FILES) {
      {
        ThreadLockGuard guard(browser->lock);
        if (browser->outstanding > 0) browser->outstanding--;
      }
      browser->stepDone2();
      if (code == FS_INDEX_RESULT) {
        browser->stepDone2();
        browser->stepDone1();
      }
    }
  }
}

Bool DataServerClient::step() {
  // After sending, the check for an answer does not wait, so a full queue empties quickly. With
  // nothing sent, receive may wait a little, which keeps an idle connection from spinning.
  Bool sent = connection.state() == CONNECTION_SECURE && sendJob();
  if (connection.receive(sent ? 0 : 10)) {
    takeAnswer();
    // fail() has already reported the error and removed the connection. Going on would reach the
    // default case below and report "Connection lost" as well.
    if (connection.state() == CONNECTION_NONE && !versionSent) return false; // failed already
  }
  expireRequests();
  switch (connection.state()) {
    case CONNECTION_VERSION_REFUSED: return fail("Server uses software with different version");
    case CONNECTION_GREETED:
      if (connection.age() > UInt(FILE_CLIENT_GREETING_WAIT)) return fail("Connection timeout");
      break;
    case CONNECTION_SECURE:
      // The version goes out once, as soon as the connection is secure. The login follows in
      // takeAnswer when the version is accepted, and jobs wait for the login's result.
      if (!versionSent) {
        SendVersion(connection);
        versionSent = 1;
      }
      break;
    default: return fail("Connection lost");
  }
  return true;
}

void DataServerClient::takeAnswer() {
  Edit::DataBrowserTransfers &b = *browser;
  Byte code = connection.getByte();
  Str folder, tag, path;
  switch (code) {
    case FS_VERSION: {
      Byte accepted = 0;
      // accepted starts at 0, so an answer that cannot be read counts as a refusal.
      ReadVersionAnswer(connection, accepted);
      if (!accepted) {
        fail("Server uses software with different version");
        return;
      }
      SendLogin(connection, user, password);
      return;
    }
    case FS_LOGIN_RESULT: {
      UInt result = 0;
      ReadLoginResult(connection, result);
      loginResult = Int(result);
      if (loginResult < 1) {
        fail("Invalid user/password");
        return;
      }
      b.loggedIn(*this);
      return;
    }
    case FS_LIST_RESULT: {
      Byte exists = 0;
      std::vector<FileServerEntry> entries;
      Bool whole = ReadListResult(connection, folder, exists, entries);
      // The key is part of the answer, so the answer is read first and then matched. An unexpected
      // one is dropped, while an expected one that is cut short or holds a refused name ends the
      // connection.
      if (!expect(FS_LIST_RESULT, folder)) return;
      if (!whole || !FileServerNamesSafe(entries)) {
        fail("Connection lost");
        return;
      }
      b.remoteListReceived(folder, entries);
      return;
    }
    case FS_TREE_RESULT: {
      Byte exists = 0;
      std::vector<FileServerEntry> tree;
      Bool whole = ReadTreeResult(connection, folder, tag, exists, tree);
      if (!expect(FS_TREE_RESULT, tag)) return;
      if (!whole || !FileServerNamesSafe(tree)) {
        fail("Connection lost");
        return;
      }
      // The workers stop before the jobs are cleared, so none of them still holds an item of the
      // old plan when the new one starts counting from zero.
      b.stopWorkers();
      SyncPlan plan;
      {
        ThreadLockGuard guard(b.lock);
        b.clearJobs();
        b.loadIndex(); // the rule compares with the index as the disk holds it
      }
      plan.localRoot = b.dataFolder + folder;
      plan.remoteRoot = folder;
      if (!b.insideDataFolder(plan.localRoot)) return;
      b.planFolderSync(plan, tree);
      b.applyPlan(plan);
      ThreadLockGuard guard(b.lock);
      // A plan without any work gets no stepDone call, so its completion is checked here.
      b.checkCompletion();
      return;
    }
    case FS_INFO_RESULT: {
      std::vector<FileServerEntry> item;
      Bool whole = ReadInfoResult(connection, path, tag, item);
      if (!expect(FS_INFO_RESULT, tag)) return;
      if (!whole || !FileServerNamesSafe(item)) {
        fail("Connection lost");
        return;
      }
      b.stopWorkers();
      SyncPlan plan;
      Str local;
      {
        ThreadLockGuard guard(b.lock);
        b.clearJobs();
        // Only the answer to the pending request: a newer request replaced an older one.
        if (!EqualPath(path, b.pendingInfoRemote) || Key(tag) != Key(b.pendingInfoTag)) return;
        local = b.pendingInfoLocal;
      }
      plan.localRoot = PathFolder(local);
      plan.remoteRoot = PathFolder(path);
      if (!b.insideDataFolder(local)) return;
      b.planItemSync(plan, local, path, item);
      b.applyPlan(plan);
      ThreadLockGuard guard(b.lock);
      b.checkCompletion();
      return;
    }
    case FS_FILE: {
      FileServerFileHeader h;
      ReadFileHeader(connection, h);
      if (!expect(FS_FILE, h.tag)) return;
      // tag: the local path, '|', the plan's remote root.
      Int bar = -1, bars = 0;
      // For "/data/a.txt|models" the bar is at 11: the local path is the 11 characters before it,
      // and the root starts at 12.
      for (Int i = 0; i < h.tag.length(); i++)
        if (h.tag.charAt(i) == '|') {
          bar = i;
          bars++;
        }
      if (bars != 1) return;
      Str local = h.tag, root = Str(h.tag.text() + bar + 1);
      local.truncate(bar);
      // The answer names a file of the plan's remote folder, or it is not the file asked for.
      std::string answered, rootRel;
      // The file must lie below the remote root, with a slash right after the root's text. For the
      // root "models" the path "models/a.txt" passes and "models2/a.txt" does not; an empty root
      // lets every path through this test.
      Bool inside = Edit::FileServerRequestPath(h.path, answered) && Edit::FileServerRequestPath(root, rootRel) &&
                    (rootRel.empty() || (answered.size() > rootRel.size() && answered.compare(0, rootRel.size(), rootRel) == 0 &&
                                         answered[rootRel.size()] == '/'));
      for (Int i = 0; inside && i < h.path.length(); i++) inside = h.path.charAt(i) != ':';
      std::unique_ptr<TransferItem> item;
      {
        ThreadLockGuard guard(b.lock);
        // An answer that belongs to an earlier plan with another root is not counted in this one.
        if (!EqualPath(root, b.plan.remoteRoot)) return;
        if (b.outstanding > 0) b.outstanding--;
        Str resolved = PathResolveDots(local);
        // The target must also lie below the plan's local root and inside the data folder.
        // Otherwise no item is made, and the answer is counted as done further down.
        if (inside && h.hasData && b.planActive && PathStartsWith(resolved.text(), b.plan.localRoot.text()) &&
            b.insideDataFolder(resolved)) {
          item.reset(new TransferItem);
          item->localPath = resolved;
          item->remotePath = h.path;
          item->compressed = h.compressed;
          item->time = h.modified;
        }
      }
      // The content is copied without the lock, and the item joins the received ones only when it
      // is whole. It is counted later, when it is in place or has failed; a copy that breaks off
      // is counted here.
      if (item) {
        item->data.writeMemory(FILE_SERVER_BLOCK);
        if (connection.copy(item->data)) {
          ThreadLockGuard guard(b.lock);
          b.received.push_back(std::move(item));
          return;
        }
      }
      b.stepDone2();
      return;
    }
    case FS_EXISTS_RESULT: {
      Byte exists = 0;
      ReadExistsResult(connection, path, exists);
      if (!expect(FS_EXISTS_RESULT, path)) return;
      b.existsReceived(path, exists != 0);
      return;
    }
    case FS_VERSION_LIST: {
      std::vector<FileServerVersions> files;
      if (!ReadVersionList(connection, files)) {
        fail("Connection lost");
        return;
      }
      if (!versionRequests_.empty()) { // the answer to the oldest request
        Str asked = versionRequests_.front().first;
        versionRequests_.pop_front();
        b.versionsReceived(asked, files);
        return;
      }
      if (files.size() == 1) b.versionListReceived(files);
      return;
    }
    case FS_INDEX_RESULT: {
      Edit::DataBrowserTransfers::IndexResult r;
      Byte ok = 0;
      ReadIndexResult(connection, r.folder, ok, r.time, r.pakTable);
      if (!expect(FS_INDEX_RESULT, r.folder)) return;
      r.ok = ok;
      {
        ThreadLockGuard guard(b.lock);
        if (b.outstanding > 0) b.outstanding--;
      }
      // Each index sync has two counts in the second total: this one for the table, the other for
      // the files fetched because of it.
      b.stepDone2();
      // Without a folder there is nothing to compare, so the counts that compareIndex and its
      // batches would have made are settled here.
      if (!r.folder.length()) {
        b.stepDone2();
        b.stepDone1();
        return;
      }
      ThreadLockGuard guard(b.lock);
      b.indexResults.push_back(std::move(r));
      return;
    }
    case FS_FILES: {
      Edit::DataBrowserTransfers::Batch batch;
      Byte ok = 0;
      Bool whole = ReadFiles(connection, batch.folder, ok, batch.files);
      if (!expect(FS_FILES, batch.folder)) return;
      if (!whole) {
        fail("Connection lost");
        return;
      }
      {
        ThreadLockGuard guard(b.lock);
        if (b.outstanding > 0) b.outstanding--;
        // A good batch is counted by writeBatch once it has been dealt with, a refused one right
        // here.
        if (ok) {
          b.downloadBatches.push_back(std::move(batch));
          return;
        }
      }
      b.stepDone2();
      return;
    }
    default: return;
  }
}

// --- the transfers ---

namespace Edit {

DataBrowserTransfers::DataBrowserTransfers() {
  // The order of this array gives each client its role number, and that number selects its queues
  // in listQueue, treeQueue and the others.
  DataServerClient *clients[] = {&listing, &sending, &fetching};
  for (Int i = 0; i < 3; i++) {
    clients[i]->browser = this;
    clients[i]->role = DataServerClient::Role(i);
  }
}

DataBrowserTransfers::~DataBrowserTransfers() { disconnect(); }

void DataBrowserTransfers::error(const Str &text) { AddMsgBox("Error", text); }

Bool DataBrowserTransfers::insideDataFolder(const Str &path) const {
  // With no data folder set nothing is inside; an empty prefix must not match every path.
  if (!dataFolder.length()) return false;
  // The resolved path alone does not decide: a component that starts with ".." is refused even if
  // the result lies inside, as in "/data/x/../y". Dots within a name, as in "a..b", do no harm.
  Str resolved = PathResolveDots(path);
  // No component may climb out, whatever the text before it.
  for (Int i = 0; i + 1 < path.length(); i++)
    if (path.charAt(i) == '.' && path.charAt(i + 1) == '.' && (i == 0 || path.charAt(i - 1) == '/' || path.charAt(i - 1) == '\\'))
      return false;
  return PathStartsWith(resolved.text(), dataFolder.text());
}

Bool DataBrowserTransfers::connect(const SocketAddress &address, const Str &user, const Str &password, Bool index) {
  disconnect();
  if (listing.connect(address, user, password) && sending.connect(address, user, password) &&
      fetching.connect(address, user, password)) {
    ThreadLockGuard guard(lock);
    autoIndex = index;
    return true;
  }
  error("Can't connect to specified address");
  return false;
}

// The connections end first because their threads can start the workers through applyPlan. Then
// the workers stop, and only then are the jobs and queues emptied.
void DataBrowserTransfers::disconnect() {
  listing.del();
  sending.del();
  fetching.del();
  stopWorkers();
  ThreadLockGuard guard(lock);
  clearJobs();
  // The browsing queues are emptied here and not in clearJobs, which also runs for each new plan
  // and must not lose waiting requests.
  for (Int i = 0; i < 3; i++) {
    listQueue[i].clear();
    treeQueue[i].clear();
    existsQueue[i].clear();
    versionsQueue[i].clear();
  }
  pendingInfoLocal.clear();
  pendingInfoRemote.clear();
  pendingInfoTag.clear();
  infoQueued = false;
}

// The caller holds the lock and has stopped the workers. Files that were received but not yet
// written are dropped with the old plan.
void DataBrowserTransfers::clearJobs() {
  plan = SyncPlan();
  planActive = false;
  received.clear();
  waitingCompression.clear();
  readyToSend.clear();
  indexResults.clear();
  uploadBatches.clear();
  downloadBatches.clear();
  createdFolders.clear();
  outstanding = 0;
  done1 = total1 = done2 = total2 = 0;
}

void DataBrowserTransfers::requestList(const Str &folder, DataServerClient::Role on) {
  ThreadLockGuard guard(lock);
  listQueue[on].push_back(folder);
}

void DataBrowserTransfers::requestTree(const Str &folder) {
  ThreadLockGuard guard(lock);
  treeQueue[DataServerClient::LISTING].push_back(folder);
}

void DataBrowserTransfers::requestExists(const Str &path, DataServerClient::Role on) {
  ThreadLockGuard guard(lock);
  existsQueue[on].push_back(path);
}

void DataBrowserTransfers::requestVersions(const Str &path, DataServerClient::Role on) {
  ThreadLockGuard guard(lock);
  versionsQueue[on].push_back(path);
}

void DataBrowserTransfers::requestInfo(const Str &localPath, const Str &remotePath) {
  ThreadLockGuard guard(lock);
  pendingInfoLocal = localPath;
  pendingInfoRemote = remotePath;
  // There is one pending request, and a newer one replaces it. The empty tag makes the answer to
  // the older request stale at once, even before sendJob has made a new tag.
  pendingInfoTag.clear();
  infoQueued = true;
}

void DataBrowserTransfers::applyPlan(const SyncPlan &p) {
  for (const Str &path : p.localDeletes) {
    // What comes down replaces the old file only once it arrived whole: nothing it lands on, or
    // in, goes before that.
    Bool downloaded = false;
    Str deleted = PathResolveDots(path);
    for (const SyncPlan::Pair &d : p.downloads) {
      Str target = PathResolveDots(d.local);
      // Deleting "/data/a" is left out when "/data/a" itself or something below it, such as
      // "/data/a/b.txt", is to be downloaded.
      if (EqualPath(target, deleted) || PathStartsWith(target.text(), deleted.text())) downloaded = true;
    }
    if (!downloaded && insideDataFolder(path)) MoveToRecycleBin(path, true);
  }
  std::vector<Str> made;
  for (const SyncPlan::Timed &f : p.localFolderCreates)
    if (insideDataFolder(f.path) && FolderCreate(f.path)) {
      FileSetTime(f.path, f.time);
      // Folders made here are remembered, so that checkCompletion can pass them to rewriteIndex.
      made.push_back(f.path);
    }
  {
    ThreadLockGuard guard(lock);
    done1 = done2 = 0;
    // The totals must agree with the stepDone calls. An index sync counts once here and twice in
    // total2, so three uploads and two index syncs give a total1 of 5 and a total2 of 4.
    total1 = Int(p.remoteDeletes.size() + p.remoteDeletesIfOlder.size() + p.remoteFolderCreates.size() +
                 p.indexSyncs.size() + p.uploads.size());
    total2 = Int(p.downloads.size() + p.versionFetches.size() + 2 * p.indexSyncs.size());
    // Plan and totals change under one lock, because the connection threads may take jobs from the
    // plan as soon as it is set.
    plan = p;
    planActive = true;
    createdFolders.insert(createdFolders.end(), made.begin(), made.end());
  }
  startWorkers();
}

// Workers that already run are left alone, so this may be called for each plan. There is one
// compressor per core, and at least one if the number of cores is unknown.
void DataBrowserTransfers::startWorkers() {
  if (!diskWorker_.active()) diskWorker_.create(DiskWork, 0, 0, 0, this);
  if (!finisher_.active()) finisher_.create(FinishWork, 0, 0, 0, this);
  if (compressors_.empty()) {
    Int n = Cpu.cores > 0 ? Cpu.cores : Int(std::thread::hardware_concurrency());
    if (n < 1) n = 1;
    for (Int i = 0; i < n; i++) {
      compressors_.emplace_back(new Thread);
      compressors_.back()->create(CompressWork, 0, 0, 0, this);
    }
  }
}

void DataBrowserTransfers::stopWorkers() {
  diskWorker_.del();
  finisher_.del();
  // Files that arrived whole are put in place, though no longer counted.
  std::vector<PendingReplace> files;
  {
    // Both workers that touch pending_ have ended by now, so the list taken here is the final one.
    ThreadLockGuard guard(lock);
    files.swap(pending_);
  }
  std::vector<Str> names;
  PutInPlace(files, names);
  compressors_.clear(); // each Thread's destructor waits for it
}

void DataBrowserTransfers::stepDone1() {
  ThreadLockGuard guard(lock);
  done1++;
  // The test for a total keeps a late step, counted after clearJobs has zeroed everything, from
  // reporting progress.
  if (total1 && done1 >= total1) progressDone(1);
  checkCompletion();
}

void DataBrowserTransfers::stepDone2() {
  ThreadLockGuard guard(lock);
  done2++;
  if (total2 && done2 >= total2) progressDone(2);
  checkCompletion();
}

// The caller holds the lock. A side that has reached its total goes back to 0, and the plan is
// over when both are there: with 2 of 2 and 1 of 3 the first becomes 0 and the second still holds
// the plan open.
void DataBrowserTransfers::checkCompletion() {
  if (done1 >= total1) done1 = total1 = 0;
  if (done2 >= total2) done2 = total2 = 0;
  if (done1 || total1 || done2 || total2) return;
  if (planActive && autoIndex && insideDataFolder(plan.localRoot)) rewriteIndex(plan.localRoot, createdFolders);
  // Cleared so that a later call with zero totals does not write the index a second time.
  planActive = false;
  createdFolders.clear();
}

// --- paks synchronised by index ---

static void CreateParents(const Str &path, std::vector<Str> &made);

// A name inside a pak as a peer gives it: components that are not empty, ".", ".." or a drive.
static Bool PakNameSafe(const Str &name) {
  Int start = 0;
  // The loop runs one place past the end and takes a slash there, so the last component is checked
  // like the others. This also refuses an empty name, "/a", "a/" and "a//b".
  for (Int i = 0; i <= name.length(); i++) {
    Char c = i < name.length() ? name.charAt(i) : Char('/');
    if (c == ':') return false;
    if (c != '/' && c != '\\') continue;
    Int n = i - start;
    if (n == 0 || (n == 1 && name.charAt(start) == '.') ||
        (n == 2 && name.charAt(start) == '.' && name.charAt(start + 1) == '.'))
      return false;
    start = i + 1;
  }
  return true;
}

// The entry's path from the pak's top, components joined with '/'.
static Str PakName(const Pak &pak, const PakEntry &e) {
  // With one kind of separator, a name made from one pak can be looked up in the other and sent to
  // the server.
  Str full = pak.fullName(e), name;
  for (Int i = 0; i < full.length(); i++) name += full.charAt(i) == '\\' ? Char('/') : full.charAt(i);
  return name;
}

// A file entry that takes part in the comparison. With removals, an entry without data (a
// removal record) takes part too, as a file of size 0 with its time: a removal newer than the
// other side's copy goes over, an older one gives way to it.
static Bool Compared(const PakEntry *e, Bool removals) {
  return e && !e->folder() && !e->children && (removals || !e->removed());
}

static Bool NoData(const PakEntry &e) { return e.removed() || !e.size; }

// The same file on both sides: two entries without data always (each says the file is gone).
static Bool SameEntry(const PakEntry &a, const PakEntry &b) {
  if (NoData(a) || NoData(b)) return NoData(a) && NoData(b);
  return PakEntryEqual(&a, &b);
}

// Which of two entries that differ wins: above 0 a, below 0 b, 0 a tie (the server's copy is taken
// then). The newer one; with removals, in one second a removal wins over a change: the editor that
// made it had that change.
static Int Winner(const PakEntry &a, const PakEntry &b, Bool removals) {
  // For example, a copy changed at 10:05 wins over one from 10:00 whatever their contents; the
  // rule about removals applies only within the same second.
  Int c = CompareDateTime(a.modifyTime, b.modifyTime);
  if (c || !removals || NoData(a) == NoData(b)) return c;
  return NoData(a) ? 1 : -1;
}

void DataBrowserTransfers::compareIndex(IndexResult &r) {
  Str local = indexLocal(r.folder);
  Pak mine, theirs;
  // A table that does not read is no table: nothing is compared, nothing moves.
  if (!insideDataFolder(local) || (r.ok && !theirs.loadTable(r.pakTable.data(), Long(r.pakTable.size())))) {
    stepDone1();
    stepDone2();
    return;
  }
  if (DiskExists(local)) mine.load(local); // a missing pak is empty
  const Bool removals = indexRemovals(r.folder);
  Batch up;
  up.folder = r.folder;
  FetchBatch down;
  down.folder = r.folder;
  for (Int i = 0; i < mine.entryCount(); i++) {
    const PakEntry &e = mine.entry(i);
    if (!Compared(&e, removals)) continue;
    Str name = PakName(mine, e);
    const PakEntry *there = theirs.find(name, removals);
    // Left out when both sides agree or the server's copy wins or ties. The second loop leaves out
    // only those where the server's copy loses, so a tie is fetched and no entry goes both ways.
    if (Compared(there, removals) && (SameEntry(e, *there) || Winner(e, *there, removals) <= 0)) continue;
    FileServerFile f;
    f.kind = FSF_DATA;
    f.name = name;
    f.modified = e.modifyTime;
    if (!e.removed()) { // a removal goes as a file without data, with its time
      File data;
      if (!data.readPak(mine.fileEntry(e))) continue; // unreadable here: it stays as it is on both sides
      f.data.resize(size_t(data.size()));
      if (!f.data.empty() && !data.get(f.data.data(), Int(f.data.size()))) continue;
    }
    up.files.push_back(std::move(f));
  }
  for (Int i = 0; i < theirs.entryCount(); i++) {
    const PakEntry &e = theirs.entry(i);
    if (!Compared(&e, removals)) continue;
    Str name = PakName(theirs, e);
    const PakEntry *here = mine.find(name, removals);
    if (Compared(here, removals) && (SameEntry(e, *here) || Winner(e, *here, removals) < 0)) continue;
    // The names come from the server, so they are checked before they are asked for.
    if (PakNameSafe(name)) down.names.push_back(name);
  }
  if (up.files.empty() && down.names.empty() && mine.entryCount()) {
    // The pak is closed before its file's time is set. With nothing to move, the local pak just
    // takes the server's time.
    mine.del();
    FileSetTime(local, r.time);
  }
  // Each direction either becomes a batch, counted when it has been handled, or is counted at
  // once. So the sync reaches its planned counts either way.
  ThreadLockGuard guard(lock);
  if (up.files.empty())
    stepDone1();
  else
    uploadBatches.push_back(std::move(up));
  if (down.names.empty())
    stepDone2();
  else
    fetchBatches.push_back(std::move(down));
}

void DataBrowserTransfers::writeBatch(Batch &batch) {
  Str local = indexLocal(batch.folder);
  Bool ok = insideDataFolder(local);
  // One refused name rejects the whole batch; the pak is not updated in part.
  for (const FileServerFile &f : batch.files) ok = ok && PakNameSafe(f.name);
  // An empty batch changes nothing in an existing pak, but where there is none it still creates an
  // empty one.
  if (ok && !(batch.files.empty() && DiskExists(local))) {
    Pak mine;
    if (DiskExists(local)) ok = mine.load(local);
    PakSourceList changes;
    for (FileServerFile &f : batch.files) {
      if (f.kind == FSF_MISSING) continue; // what the server lacks is kept here
      PakSource &c = changes.New();
      c.kind = PAK_SOURCE_PUT;
      c.path = f.name;
      c.modifyTime = f.modified;
      c.folder = f.kind == FSF_TIME;
      if (!c.folder) {
        c.data.writeMemory(FILE_SERVER_BLOCK);
        if (!f.data.empty()) c.data.put(f.data.data(), Int(f.data.size()));
        // Filling the data moved the position to its end, and the pak is built by reading it from
        // the start.
        c.data.pos(0);
      }
    }
    // Rebuilt beside the old pak, which is replaced only by the whole new one.
    Str temp = local + "@new";
    std::vector<Str> made;
    if (ok) CreateParents(local, made);
    // The unchanged entries are copied out of the old pak, so mine stays open until the new file
    // is written and is closed before that file takes its place.
    ok = ok && PakUpdate(mine, changes, temp, nullptr, 0, 9);
    mine.del();
    if (ok) ok = FileReplaceWritten(temp, local);
    else FileDelete(temp);
    ThreadLockGuard guard(lock);
    if (ok) changedFiles.push_back(local);
    createdFolders.insert(createdFolders.end(), made.begin(), made.end());
  }
  // Counted on success, on failure and when nothing had to be written.
  stepDone2();
}

// --- the data folder's index ---

Str DataBrowserTransfers::indexPath() const {
  if (!dataFolder.length()) return Str();
  // The index lies beside the data folder: "/work/data/" gives "/work/data.index.pak". A scan of
  // the folder therefore does not list the index itself.
  Str path = dataFolder;
  while (path.length() > 1 && (path.charAt(path.length() - 1) == '/' || path.charAt(path.length() - 1) == '\\'))
    path.truncate(path.length() - 1);
  return path + ".index.pak";
}

// A missing file is an empty index and counts as success. False means that no data folder is set
// or that the file does not read.
Bool DataBrowserTransfers::loadIndex() {
  index.del();
  Str path = indexPath();
  return path.length() && (!DiskExists(path) || index.load(path));
}

// The items below folder (relative name rel) as index changes, depth first.
static void CollectDisk(const Str &folder, const Str &rel, PakSourceList &changes, Int depth) {
  // The depth limit ends the descent into very deep trees. A folder's own entry is added before
  // those of its content.
  if (depth > FILE_SERVER_MAX_DEPTH) return;
  for (FileSearch fs(folder); fs.next();) {
    if (fs.link()) continue; // links lead out of the tree, or to what is listed already
    Str name = rel.length() ? rel + "/" + fs.name() : fs.name();
    PakSource &c = changes.New();
    c.kind = PAK_SOURCE_PUT;
    c.path = name;
    c.folder = fs.type() == FINFO_FOLDER;
    c.modifyTime = fs.info().modifyTime;
    if (c.folder) CollectDisk(fs.pathName(), name, changes, depth + 1);
  }
}

Bool DataBrowserTransfers::rewriteIndex(const Str &localRoot, const std::vector<Str> &created) {
  Str path = indexPath();
  if (!path.length()) return false;
  // Relative names: the resolved path behind the data folder, without separators at its ends.
  auto relative = [&](const Str &p, Str &rel) {
    Str resolved = PathResolveDots(p);
    if (!PathStartsWith(resolved.text(), dataFolder.text())) return false;
    rel = Str(resolved.text() + std::min(resolved.length(), dataFolder.length()));
    while (rel.length() && (rel.charAt(0) == '/' || rel.charAt(0) == '\\')) rel = Str(rel.text() + 1);
    while (rel.length() && (rel.charAt(rel.length() - 1) == '/' || rel.charAt(rel.length() - 1) == '\\'))
      rel.truncate(rel.length() - 1);
    return true;
  };
  Str root;
  if (!relative(localRoot, root)) return false;
  // From what the disk holds: entries outside localRoot are kept as the file has them.
  if (!loadIndex()) return false;
  PakSourceList changes;
  Pak empty;
  const Pak *base = &index;
  if (root.length()) {
    // The old entries of this part are taken out first, so that files deleted from the disk vanish
    // from the index as well. What exists now is put in again; if the folder itself is gone, it is
    // not put back.
    PakSource &out = changes.New();
    out.kind = PAK_SOURCE_TAKE_OUT;
    out.path = root;
    FileInfo info;
    if (info.get(localRoot) && info.type == FINFO_FOLDER) {
      PakSource &c = changes.New();
      c.kind = PAK_SOURCE_PUT;
      c.path = root;
      c.folder = true;
      c.modifyTime = info.modifyTime;
    }
  } else {
    base = &empty; // the whole data folder: the index starts anew
  }
  CollectDisk(localRoot, root, changes, 0);
  DateTime now;
  now.setUtcNow();
  for (const Str &folder : created) {
    Str rel;
    if (!insideDataFolder(folder) || !relative(folder, rel) || !rel.length()) continue;
    PakSource &c = changes.New();
    c.kind = PAK_SOURCE_PUT;
    c.path = rel;
    c.folder = true;
    c.modifyTime = now;
  }
  if (!changes.count && base == &index) return false;
  Str temp = path + "@new";
  if (!PakUpdate(*base, changes, temp, nullptr, 0, 9)) {
    FileDelete(temp);
    return false;
  }
  // PakUpdate has read from the index by now, so it can be closed.
  index.del(); // its file is about to be replaced
  Bool ok = FileReplaceWritten(temp, path);
  // Read again even if the replacement failed, so that the index in memory matches the file on the
  // disk.
  loadIndex();
  indexRewritten();
  return ok;
}

// --- the workers ---

Bool DataBrowserTransfers::FinishWork(Thread &thread) {
  auto *b = static_cast<DataBrowserTransfers *>(thread.user());
  // The pause comes only after a round without work, so a burst is handled without delay and an
  // idle worker uses little processor time.
  if (!b->finishRound()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

Bool DataBrowserTransfers::DiskWork(Thread &thread) {
  auto *b = static_cast<DataBrowserTransfers *>(thread.user());
  if (!b->diskRound()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

Bool DataBrowserTransfers::CompressWork(Thread &thread) {
  auto *b = static_cast<DataBrowserTransfers *>(thread.user());
  if (!b->compressRound()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

// Creates the missing folders above path, adding each one made to made.
static void CreateParents(const Str &path, std::vector<Str> &made) {
  // The recursion reaches the first folder that exists and creates the missing ones on its way
  // back, outermost first. For "/d/a/b/f.txt" with "/d" present, that is "/d/a" and then "/d/a/b".
  Str folder = PathFolder(path);
  if (!folder.length() || DiskExists(folder)) return;
  CreateParents(folder, made);
  if (FolderCreateSingle(folder)) made.push_back(folder);
}

// At most one job of each kind is taken under the lock, and the disk work is done after releasing
// it, so no kind holds up the others for long.
Bool DataBrowserTransfers::diskRound() {
  std::unique_ptr<TransferItem> item;
  SyncPlan::Upload upload;
  Bool hasUpload = false;
  IndexResult index;
  Bool hasIndex = false;
  Batch batch;
  Bool hasBatch = false;
  {
    ThreadLockGuard guard(lock);
    // Compressed items are left for compressRound, which unpacks them and puts them back here.
    for (size_t i = 0; i < received.size(); i++)
      if (!received[i]->compressed) {
        item = std::move(received[i]);
        received.erase(received.begin() + Long(i));
        break;
      }
    // While too many files wait for compression no further one is read; this bounds the file data
    // held in memory when the network is slower than the disk.
    if (!plan.uploads.empty() && Int(waitingCompression.size()) <= FILE_CLIENT_MAX_WAITING) {
      upload = plan.uploads.back();
      plan.uploads.pop_back();
      hasUpload = true;
    }
    if (!indexResults.empty()) {
      index = std::move(indexResults.back());
      indexResults.pop_back();
      hasIndex = true;
    }
    if (!downloadBatches.empty()) {
      batch = std::move(downloadBatches.back());
      downloadBatches.pop_back();
      hasBatch = true;
    }
  }
  if (item) {
    std::vector<Str> made;
    CreateParents(item->localPath, made);
    item->data.pos(0);
    // The old file is replaced only with the new data whole in memory, and then on the device.
    PendingReplace p;
    Bool written = WriteBeside(item->data, item->localPath, item->time, p);
    {
      ThreadLockGuard guard(lock);
      createdFolders.insert(createdFolders.end(), made.begin(), made.end());
      // The finisher puts it in place and counts it done, with the others written meanwhile.
      if (written) pending_.push_back(std::move(p));
    }
    // A file that could not be written does not reach the finisher, so it is counted here.
    if (!written) stepDone2();
  }
  if (hasUpload) {
    std::unique_ptr<TransferItem> read(new TransferItem);
    read->localPath = upload.local;
    read->remotePath = upload.remote;
    read->conditional = upload.onlyIfNewer;
    File f;
    FileInfo info;
    // The size is tested before the file is read, so one over the limit is not loaded at all.
    Bool ok = info.get(upload.local) && info.size <= FILE_SERVER_MAX_FILE && f.readDisk(upload.local);
    if (ok) {
      read->time = info.modifyTime;
      read->data.writeMemory(FILE_SERVER_BLOCK);
      ok = f.copy(read->data);
    }
    if (ok) {
      ThreadLockGuard guard(lock);
      waitingCompression.push_back(std::move(read));
    } else {
      // A skipped file is reported and counted on the sending side, because the step in sendJob
      // will not happen for it.
      uploadSkipped(upload.local);
      stepDone1();
    }
  }
  if (hasIndex) compareIndex(index);
  if (hasBatch) writeBatch(batch);
  return item || hasUpload || hasIndex || hasBatch;
}

Bool DataBrowserTransfers::compressRound() {
  std::unique_ptr<TransferItem> packed, plain;
  {
    ThreadLockGuard guard(lock);
    for (size_t i = 0; i < received.size(); i++)
      if (received[i]->compressed) {
        packed = std::move(received[i]);
        received.erase(received.begin() + Long(i));
        break;
      }
    // The same brake one stage later: compression pauses while enough items are ready for the
    // sending connection.
    if (!waitingCompression.empty() && Int(readyToSend.size()) <= FILE_CLIENT_MAX_WAITING) {
      plain = std::move(waitingCompression.back());
      waitingCompression.pop_back();
    }
  }
  if (packed) {
    packed->data.pos(0);
    // The size the data claims to unpack to is checked against the file limit first, so that a
    // small item cannot demand a huge buffer.
    Long size = CompressedSize(packed->data);
    File out;
    out.writeMemory(FILE_SERVER_BLOCK);
    if (size >= 0 && size <= FILE_SERVER_MAX_FILE && Decompress(packed->data, out)) {
      packed->data.swap(out);
      // Now a plain item, it goes back to the received ones, where diskRound picks it up. One that
      // does not unpack is dropped and counted.
      packed->compressed = 0;
      ThreadLockGuard guard(lock);
      received.push_back(std::move(packed));
    } else {
      stepDone2();
    }
  }
  if (plain) {
    // A type that gains little from compression goes as it is. If Compress fails, the item also
    // stays plain with its flag unset, so the receiver is told correctly what it gets.
    if (WorthCompressing(PathExtension(plain->remotePath))) {
      plain->data.pos(0);
      File out;
      out.writeMemory(FILE_SERVER_BLOCK);
      if (Compress(plain->data, out, COMPRESS_LZMA, 1, false)) {
        plain->data.swap(out);
        plain->compressed = 1;
      }
    }
    ThreadLockGuard guard(lock);
    readyToSend.push_back(std::move(plain));
  }
  return packed || plain;
}

} // namespace Edit
} // namespace KV
