// The World Editor's synchronisation: the comparison, the client's answers, connecting, the
// settings, the sync run, the restore run.
#include "edit/world/WorldSync.h"

#include "edit/server/FileServer.h"
#include "edit/world/WorldEditor.h"
#include "misc/FileSystem.h"
#include "misc/MsgBoxHook.h"
#include "misc/System.h"
#include "misc/Text.h"
#include "port/os/Time.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace KV {
namespace Edit {

// While this is true, syncCells is not consulted.
Bool syncAllAreas = true;
RectangleI syncCells(0, 0, -1, -1);
// The moment to go back to: restore fetches for each area file the newest version stored at or
// before it.
DateTime restoreTime;

WorldSync WorldSyncObj;

namespace {

const CChar *const NO_DATA = u"Invalid or no Data Received";

DateTime Earliest() {
  DateTime t;
  t.year = 1970, t.month = 1, t.day = 2, t.hour = 0, t.minute = 0, t.second = 0;
  return t;
}

// Both times pass through SyncTime and the tolerance, the same rule CompareAreaFiles uses, so
// restore and sync agree on when two copies are the same.
Bool SameFileTime(const DateTime &a, const DateTime &b) {
  return CompareDateTimeApprox(SyncTime(a), SyncTime(b), SYNC_TIME_TOLERANCE) == 0;
}

void Sleep10() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

} // namespace

// --- the comparison ---

DateTime SyncTime(const DateTime &t) {
  // Invalid times and times before the floor all become the floor. Two files without a usable time
  // therefore compare as equal and neither is sent.
  DateTime e = Earliest();
  return !t.isValid() || CompareDateTime(t, e) < 0 ? e : t;
}

Bool SyncAreaName(const Str &name, Bool all, const RectangleI &cells) {
  VecI2 c;
  return AreaFileCell(name, c) && (all || Cuts(c, cells));
}

// Collects one entry per cell from both folders. The server path is built from the name alone, so
// a file found in the session is still sent to the world's Area folder on the server.
void ListLocalAreas(const Str &session, const Str &edit, const Str &serverWorld, Bool all, const RectangleI &cells,
                    std::vector<SyncLocalFile> &out) {
  out.clear();
  Memc<VecI2> seen;
  for (const Str *folder : {&session, &edit}) {
    if (!folder->length()) continue;
    for (FileSearch s(*folder + u"/Area"); s.next();) {
      VecI2 c;
      if (s.type() != FINFO_FILE || !AreaFileCell(s.name(), c) || (!all && !Cuts(c, cells)) || seen.find(c) >= 0)
        continue;
      seen.add(c); // the session's copy wins over the edit folder's
      SyncLocalFile f;
      f.name = s.name();
      f.server = serverWorld + u"/Area/" + s.name();
      f.local = s.pathName();
      f.modified = s.info().modifyTime;
      out.push_back(std::move(f));
    }
  }
}

// A single name that fails the check discards the whole list; false means the answer is unusable,
// while true with an empty out means no matching areas.
Bool TakeServerAreas(const std::vector<FileServerEntry> &entries, Bool all, const RectangleI &cells,
                     std::vector<SyncServerFile> &out) {
  out.clear();
  if (!FileServerNamesSafe(entries)) return false;
  for (const FileServerEntry &e : entries)
    if (e.kind == 1 && SyncAreaName(e.name, all, cells)) out.push_back({e.name, e.changed});
  return true;
}

// Reduces both lists to work to do: what stays in local is to be sent, what stays in server is to
// be received. A name on one side only stays there.
void CompareAreaFiles(std::vector<SyncLocalFile> &local, std::vector<SyncServerFile> &server) {
  auto byName = [](const SyncServerFile &a, const SyncServerFile &b) { return CompareText(a.name.text(), b.name.text()) < 0; };
  // The binary search below needs this order, and needs it made with the same comparison.
  std::sort(server.begin(), server.end(), byName);
  // Server entries are only marked during the loop, as removing them would shift the indices the
  // marks refer to.
  std::vector<Bool> dropServer(server.size(), false);
  // Runs from the back, so that erasing an entry does not move those still to be visited.
  for (size_t i = local.size(); i-- > 0;) {
    SyncServerFile key{local[i].name, DateTime()};
    auto it = std::lower_bound(server.begin(), server.end(), key, byName);
    if (it == server.end() || CompareText(it->name.text(), key.name.text()) != 0) continue;
    size_t j = size_t(it - server.begin());
    // Positive means the local file is newer: only the server's entry goes. Negative is the
    // reverse. Zero, within the tolerance, drops both, so nothing is transferred.
    Int c = CompareDateTimeApprox(SyncTime(local[i].modified), SyncTime(it->time), SYNC_TIME_TOLERANCE);
    if (c >= 0) dropServer[j] = true;
    if (c <= 0) local.erase(local.begin() + Long(i));
  }
  size_t kept = 0;
  for (size_t j = 0; j < server.size(); j++)
    if (!dropServer[j]) server[kept++] = std::move(server[j]);
  server.resize(kept);
}

Bool ReadAreaListAnswer(File &message, const Str &folder, Bool all, const RectangleI &cells,
                        std::vector<SyncServerFile> &out) {
  out.clear();
  Str answered;
  Byte exists = 0;
  std::vector<FileServerEntry> entries;
  // An answer about another folder is refused, even if it reads well.
  if (!ReadListResult(message, answered, exists, entries) || !EqualPath(answered, folder, true)) return false;
  return TakeServerAreas(entries, all, cells, out);
}

// --- the client ---

void WorldSyncClient::error(const Str &text) {
  // The flag is tested and set under one lock, so of two connections failing together just one
  // finds itself first. The box is opened after the lock is released.
  Bool first;
  {
    ThreadLockGuard guard(lock);
    first = !failed;
    failed = true;
    errors.push_back(text);
  }
  if (first) AddMsgBox(u"Error", text); // one box for a run's failure, whichever connection saw it
}

void WorldSyncClient::remoteListReceived(const Str &folder, std::vector<FileServerEntry> &entries) {
  ThreadLockGuard guard(lock);
  // A late answer to an earlier request names another folder and is dropped, so it cannot end the
  // wait for the current one.
  if (!EqualPath(folder, listFolder, true)) return;
  list.swap(entries);
  listArrived = true;
}

void WorldSyncClient::existsReceived(const Str &path, Bool exists) {
  ThreadLockGuard guard(lock);
  if (!EqualPath(path, existsPath, true)) return;
  existsAnswer = exists;
  existsArrived = true;
}

void WorldSyncClient::versionsReceived(const Str &path, std::vector<FileServerVersions> &files) {
  ThreadLockGuard guard(lock);
  if (!EqualPath(path, versionsPath, true)) return;
  versionFiles.swap(files);
  versionsArrived = true;
}

// Does not set failed: a file that vanished is noted and reported, and the run goes on with the
// others.
void WorldSyncClient::uploadSkipped(const Str &localPath) {
  {
    ThreadLockGuard guard(lock);
    skipped.push_back(localPath);
  }
  AddMsgBox(u"Error", Str(u"File \"") + localPath + u"\" no longer exists: it was not sent");
}

// Looks up the pairs syncGlobalPaks sets before each plan. The cast is needed because the method
// is const while taking the lock changes it.
Str WorldSyncClient::indexLocal(const Str &remote) const {
  ThreadLockGuard guard(const_cast<ThreadLock &>(lock));
  for (const auto &p : paks)
    if (EqualPath(p.first, remote, true)) return p.second;
  return Str(); // no pak of this run: nothing inside the data folder
}

// --- the runs ---

WorldSync::~WorldSync() {
  // The thread goes first, because its run uses the connections closed after it.
  thread.del();
  disconnect();
}

Bool WorldSync::stopping() const { return thread.stopping(); }

// The world's path on the server is its Edit folder relative to the data folder: with data
// "/d/Data" and edit "/d/Data/World/A/Edit" it is "World/A/Edit". An empty result means the world
// cannot be synchronised.
Str WorldSync::serverWorld() const {
  Str data = dataFolder.length() ? dataFolder : DataFolder();
  const Str &edit = WorldEditorObj.worldEditFolder;
  if (!data.length() || !edit.length() || !PathStartsWith(edit.text(), data.text())) return Str();
  Str rel = RemovePathPrefix(edit, data.text());
  while (rel.length() && (rel.charAt(0) == '/' || rel.charAt(0) == '\\')) rel = Str(rel.text() + 1);
  std::string check;
  if (!rel.length() || !FileServerRequestPath(rel, check)) return Str();
  return rel;
}

void WorldSync::disconnect() {
  client.disconnect();
  // The count must return to zero, since connect waits for three logins and connected takes three
  // as proof.
  client.logins = 0;
}

Bool WorldSync::connect(const SocketAddress &where, const Str &u, const Str &p) {
  disconnect();
  // Kept for ensureConnected, which connects again with them at the start of a later run.
  address = where;
  user = u;
  password = p;
  {
    ThreadLockGuard guard(client.lock);
    // A failure left from an earlier run would end the wait below at once.
    client.failed = false;
    client.errors.clear();
    client.skipped.clear();
  }
  if (!WorldEditorObj.sessionFolder.length()) return false;
  // Everything a run writes lies in the session folder.
  client.dataFolder = WorldEditorObj.sessionFolder + u"/";
  if (!client.connect(where, u, p, false)) return false;
  UInt start = OS::TimerMs();
  while (client.logins < 3) {
    {
      ThreadLockGuard guard(client.lock);
      if (client.failed) break;
    }
    // Unsigned subtraction gives the right elapsed time even when the millisecond timer wraps
    // around in between.
    if (OS::TimerMs() - start > UInt(loginWaitMs)) {
      client.error(u"Connection timeout");
      break;
    }
    Sleep10();
  }
  if (client.logins >= 3) return true;
  disconnect();
  return false;
}

// The last condition matters after another session is opened: the logins still stand, but the
// client would write into the old session folder.
Bool WorldSync::connected() const {
  ThreadLockGuard guard(const_cast<ThreadLock &>(client.lock));
  return client.logins >= 3 && !client.failed &&
         EqualPath(client.dataFolder, WorldEditorObj.sessionFolder + u"/", true);
}

Bool WorldSync::ensureConnected() {
  if (connected()) return true;
  // A run after another session was opened, or after a failure: its own connections afresh.
  return password.length() && connect(address, user, password);
}

Bool WorldSync::fail() {
  Bool shown;
  {
    ThreadLockGuard guard(client.lock);
    shown = client.failed;
    // Leaves the client marked as failed, so the next run's ensureConnected makes new connections
    // instead of using these.
    client.failed = true;
  }
  if (!shown) AddMsgBox(u"Error", NO_DATA);
  return false;
}

// Callers clear the flag, under the lock, before they send the request; an answer left from before
// would otherwise count at once. False covers failure, stop and timeout alike.
Bool WorldSync::waitFor(Bool WorldSyncClient::*flag, Int ms) {
  UInt start = OS::TimerMs();
  for (;;) {
    {
      ThreadLockGuard guard(client.lock);
      // The answer is looked at before the failure, so one that has arrived still counts.
      if (client.*flag) return true;
      if (client.failed) return false;
    }
    if (stopping() || OS::TimerMs() - start > UInt(ms)) return false;
    Sleep10();
  }
}

// Hands the plan to the transfers and waits until they did it all; with barrier, until the
// server also carried out what was sent (its answer to a later request on the same connection).
Bool WorldSync::runPlan(SyncPlan &plan, Bool barrier) {
  plan.localRoot = client.dataFolder;
  client.applyPlan(plan);
  {
    ThreadLockGuard guard(client.lock);
    client.checkCompletion();
  }
  for (;;) {
    Int done = 0, total = 0;
    {
      ThreadLockGuard guard(client.lock);
      if (client.failed) return false;
      if (!client.planActive) break;
      done = client.done1 + client.done2;
      total = client.total1 + client.total2;
    }
    if (stopping()) return false;
    // The counts are copied under the client's lock and shown after its release, so that lock is
    // not held while the progress display is updated.
    WorldEditorObj.setProgress(done, total);
    Sleep10();
  }
  if (!barrier) return true;
  {
    ThreadLockGuard guard(client.lock);
    // Cleared before the request goes out; clearing it afterwards could erase the answer and wait
    // until the timeout.
    client.existsArrived = false;
    client.existsPath = plan.remoteRoot;
  }
  client.requestExists(plan.remoteRoot, DataServerClient::SENDING);
  return waitFor(&WorldSyncClient::existsArrived, client.requestTimeoutMs);
}

// Merges the server's settings into ours and, with send, returns the result. Restore passes false,
// so it changes nothing on the server.
Bool WorldSync::syncSettings(const Str &path, Bool send) {
  WorldEditor &we = WorldEditorObj;
  Str folder = PathFolder(path);
  Str temp = we.sessionFolder + u"/Settings@server";
  // A copy left by an interrupted run would pass below for the server's present file.
  FileDelete(temp);
  SyncPlan get;
  get.remoteRoot = folder;
  get.downloads.push_back({temp, path});
  if (!runPlan(get)) {
    if (!stopping()) client.error(Str(u"Error requesting \"") + path + u"\" file");
    return false;
  }
  EditWorldSettings server;
  // have means there are server settings to compare with, file that they came from a real file,
  // readable that this file could be loaded.
  Bool have = false, file = false, readable = true;
  if (DiskExists(temp)) {
    File f;
    have = file = true;
    readable = f.readDisk(temp) && server.load(f);
    f.close();
    FileDelete(temp);
  } else {
    {
      ThreadLockGuard guard(client.lock);
      client.existsArrived = false;
      client.existsPath = folder;
    }
    client.requestExists(folder);
    if (!waitFor(&WorldSyncClient::existsArrived, client.requestTimeoutMs)) {
      if (!stopping()) client.error(Str(u"Error checking if \"") + folder + u"\" exists");
      return false;
    }
    ThreadLockGuard guard(client.lock);
    // A world folder without a settings file counts as one with the reset settings. With no folder
    // at all, have stays false and the comparison is skipped.
    if (client.existsAnswer) {
      server.reset();
      have = true;
    }
  }
  Bool newer = false;
  if (have) {
    const WorldSettings &a = server.world, &b = we.settings.world;
    // Sizes and resolutions must agree before any area is exchanged. An unreadable server file
    // ends the run here too, before anything is merged.
    if (!readable || a.areaSize != b.areaSize || a.heightmapRes != b.heightmapRes || a.pathRes != b.pathRes) {
      client.error(Str(u"Cannot synchronize.\nClient and Server World Settings don't match:\n\nServer Settings:\n") +
                   server.world.asText() + u"\n\nClient Settings:\n" + we.settings.world.asText());
      return false;
    }
    // Both directions can apply at once. With the radius changed later here and the cell size
    // later there, merge takes the cell size, and newer then sends a file holding both changes.
    newer = we.settings.newerThan(server);
    if (we.settings.merge(server)) {
      we.saveSettings();
      we.worldChanged = true;
    }
  }
  if (send && (!file || newer)) {
    we.saveSettings(); // the file's time is now: the sent copy's time
    SyncPlan put;
    put.remoteRoot = folder;
    put.uploads.push_back({we.sessionFolder + u"/Settings", path, false});
    if (!runPlan(put, true)) {
      if (!stopping()) client.error(Str(u"Error sending to \"") + path + u"\" file");
      return false;
    }
  }
  return true;
}

// Everything in memory goes to the session's files first, as the comparison looks at files. The
// world is then closed, so no loaded area stands beside a file that is about to be replaced.
void WorldSync::flush() {
  WorldEditor &we = WorldEditorObj;
  we.setProgressText(u"Flushing Temporary Data");
  we.saveAll();
  we.closeWorld();
}

// What closing the world let go of comes back: the next save would write empty global paks.
void WorldSync::reload() {
  WorldEditor &we = WorldEditorObj;
  we.worldDataPending = true;
  we.loadWorldData();
}

// One plan per global type, each waited for with the barrier before the next starts.
Bool WorldSync::syncGlobalPaks() {
  WorldEditor &we = WorldEditorObj;
  Str world = serverWorld();
  for (Int i = 0; i < we.globalTypes.count(); i++) {
    const Str &name = we.globalTypes.elm(i).name;
    we.setProgressText(Str(u"Synchronizing ") + name);
    SyncPlan plan;
    plan.remoteRoot = world + u"/Global";
    Str remote = world + u"/Global/" + name + u".pak", local = we.sessionFolder + u"/Global/" + name + u".pak";
    plan.indexSyncs.push_back({local, remote});
    {
      ThreadLockGuard guard(client.lock);
      // Set before the plan runs, as indexLocal answers from this list; assigning replaces the
      // pair of the type before.
      client.paks.assign(1, {remote, local});
    }
    if (!runPlan(plan, true)) return false;
  }
  return true;
}

// The common start of the runs. An empty result means the run must not begin.
Str WorldSync::beginRun() {
  WorldEditor &we = WorldEditorObj;
  we.setProgressText(Str());
  we.setProgress(0);
  Str world = serverWorld();
  if (!world.length()) {
    AddMsgBox(u"Error", u"Cannot synchronize: the world does not lie inside the data folder");
    return Str();
  }
  if (ensureConnected()) return world;
  if (!password.length()) AddMsgBox(u"Error", u"Can't connect to server"); // never connected
  return Str();
}

Bool WorldSync::sync() {
  WorldEditor &we = WorldEditorObj;
  Str world = beginRun();
  if (!world.length()) return false;
  {
    ThreadLockGuard guard(client.lock);
    client.skipped.clear();
  }
  // Settings come first: if they don't match, the run ends before the world is closed or an area
  // file is sent.
  if (!syncSettings(world + u"/Settings", true)) return fail();

  we.setProgressText(u"Requesting server file list");
  Str areaFolder = world + u"/Area/";
  {
    ThreadLockGuard guard(client.lock);
    client.listArrived = false;
    client.list.clear();
    client.listFolder = areaFolder;
  }
  // Asked before the flush, so the server can answer while the world is being saved; the wait
  // comes later.
  client.requestList(areaFolder);

  flush();
  Bool ok = false;
  // Not a real loop: each break leads to the reload below, so the closed world is loaded again
  // after a failure too.
  do {
    we.setProgressText(u"Detecting Files for Synchronization");
    std::vector<SyncLocalFile> local;
    ListLocalAreas(we.sessionFolder, we.worldEditFolder, world, syncAllAreas, syncCells, local);

    we.setProgressText(u"Waiting for server file list");
    if (!waitFor(&WorldSyncClient::listArrived, client.requestTimeoutMs)) break;
    std::vector<SyncServerFile> server;
    Bool taken;
    {
      ThreadLockGuard guard(client.lock);
      taken = TakeServerAreas(client.list, syncAllAreas, syncCells, server);
    }
    if (!taken) break;

    we.setProgressText(u"Comparing file versions");
    CompareAreaFiles(local, server);

    we.setProgressText(u"Sending files");
    SyncPlan up;
    up.remoteRoot = world;
    for (const SyncLocalFile &f : local) up.uploads.push_back({f.local, f.server, false});
    if (!up.uploads.empty() && !runPlan(up, true)) break;

    we.setProgressText(u"Receiving files");
    SyncPlan down;
    down.remoteRoot = world;
    // Received areas go into the session folder, where they win over the Edit folder's copies
    // until the world is saved.
    for (const SyncServerFile &f : server)
      down.downloads.push_back({we.sessionFolder + u"/Area/" + f.name, world + u"/Area/" + f.name});
    if (!down.downloads.empty() && !runPlan(down)) break;

    if (!syncGlobalPaks()) break;
    ok = true;
  } while (false);
  reload();
  // A run that was stopped ends without an error box; other failures go through fail.
  if (!ok) return stopping() ? false : fail();
  we.worldChanged = true;
  we.setProgressText(u"Done");
  we.setProgress(1);
  return true;
}

Bool WorldSync::restore() {
  WorldEditor &we = WorldEditorObj;
  Str world = beginRun();
  if (!world.length()) return false;
  if (!syncSettings(world + u"/Settings", false)) return fail();
  flush();
  we.setProgressText(u"Receiving files");
  SyncPlan plan;
  plan.remoteRoot = world;
  // Works from the list that listVersions fetched; with none, no area is requested.
  for (const FileVersions &f : versions) {
    // Only what a world holds: an area file under "Area", one name.
    if (!TextStartsWith(f.path.text(), u"Area/", true) || !AreaFileNameValid(Str(f.path.text() + 5))) continue;
    // Finds the newest version not later than restoreTime. With versions of 10:00, 12:00 and 14:00
    // and a restoreTime of 13:00 it picks 12:00; with 9:00 it picks none.
    const Version *pick = nullptr;
    for (const Version &v : f.versions)
      if (CompareDateTime(v.time, restoreTime) <= 0 && (!pick || CompareDateTime(v.time, pick->time) > 0)) pick = &v;
    if (!pick) continue; // nothing stored by then: the file stays as it is
    FileInfo here;
    // The session's copy is asked first, as it is the one in use. If its file time matches the
    // version's, fetching it would change nothing.
    if ((here.get(we.sessionFolder + u"/" + f.path) || here.get(we.worldEditFolder + u"/" + f.path)) &&
        SameFileTime(here.modifyTime, pick->modified))
      continue;
    // The version is requested by the time it was stored, while the check above used the file's
    // own modification time.
    plan.versionFetches.push_back({we.sessionFolder + u"/" + f.path, world + u"/" + f.path, pick->time});
  }
  Bool ok = plan.versionFetches.empty() || runPlan(plan);
  reload();
  if (!ok) return stopping() ? false : fail();
  we.worldChanged = true;
  we.setProgressText(u"Done");
  we.setProgress(1);
  return true;
}

// Turns the server's answer into versions by area file and one list of times to choose from. One
// path that doesn't fit refuses the whole answer, and the outputs may then be partly filled.
Bool TakeServerVersions(const std::vector<FileServerVersions> &files, const Str &folder,
                        std::vector<WorldSync::FileVersions> &out, std::vector<DateTime> &times) {
  out.clear();
  times.clear();
  Str base = folder;
  while (base.length() && (base.charAt(base.length() - 1) == '/' || base.charAt(base.length() - 1) == '\\'))
    base.truncate(base.length() - 1);
  for (const FileServerVersions &f : files) {
    // The folder, one separator, one name of an area's form: nothing else is a file of it.
    Int n = base.length();
    // For base "W/Edit/Area", n is 11: in "W/Edit/Area/3, -2" character 11 is the separator and
    // the name "3, -2" follows. The length test demands at least one character of name.
    if (f.path.length() <= n + 1 || (f.path.charAt(n) != '/' && f.path.charAt(n) != '\\')) return false;
    Str head = f.path, name(f.path.text() + n + 1);
    head.truncate(n);
    if (!EqualPath(head, base, true) || !AreaFileNameValid(name)) return false;
    WorldSync::FileVersions v;
    v.path = Str(u"Area/") + name;
    for (const FileVersionRecord &r : f.records) {
      WorldSync::Version one;
      one.time.fromMemoryForm(r.first);
      one.modified.fromMemoryForm(r.second);
      if (!one.time.isValid()) continue; // a version nobody could ask for
      v.versions.push_back(one);
      times.push_back(one.time);
    }
    out.push_back(std::move(v));
  }
  // Newest first. The sort also brings equal times together, which the removal of duplicates
  // needs: a time shared by several files is listed once.
  std::sort(times.begin(), times.end(), [](const DateTime &a, const DateTime &b) { return CompareDateTime(a, b) > 0; });
  times.erase(std::unique(times.begin(), times.end(),
                          [](const DateTime &a, const DateTime &b) { return CompareDateTime(a, b) == 0; }),
              times.end());
  return true;
}

// Just asks and stores; unlike sync and restore it neither saves nor closes the world.
Bool WorldSync::listVersions() {
  WorldEditor &we = WorldEditorObj;
  Str world = beginRun();
  if (!world.length()) return false;
  we.setProgressText(u"Requesting server file list");
  Str folder = world + u"/Area";
  {
    ThreadLockGuard guard(client.lock);
    client.versionsArrived = false;
    client.versionFiles.clear();
    client.versionsPath = folder;
  }
  client.requestVersions(folder);
  if (!waitFor(&WorldSyncClient::versionsArrived, client.requestTimeoutMs)) return stopping() ? false : fail();
  std::vector<FileServerVersions> files;
  {
    ThreadLockGuard guard(client.lock);
    files.swap(client.versionFiles);
  }
  // Filled aside and swapped in on success, so a refused answer leaves the earlier lists as they
  // were.
  std::vector<FileVersions> taken;
  std::vector<DateTime> times;
  if (!TakeServerVersions(files, folder, taken, times)) return fail();
  versions.swap(taken);
  restoreTimes.swap(times);
  we.setProgressText(u"Done");
  we.setProgress(1);
  return true;
}

static Bool RunTurn(Thread &thread) {
  WorldSync &s = *static_cast<WorldSync *>(thread.user());
  switch (s.run.load()) {
    case WorldSync::RUN_SYNC: s.lastResult = s.sync(); break;
    case WorldSync::RUN_RESTORE: s.lastResult = s.restore(); break;
    case WorldSync::RUN_VERSIONS: s.lastResult = s.listVersions(); break;
    default: break;
  }
  return false;
}

Bool WorldSync::start(Run kind) {
  if (running()) return false;
  thread.del(); // the one that ended
  // Reset before the thread starts, so a run that never gets going does not show the result of the
  // one before.
  lastResult = false;
  // Must be set before the thread is created, because RunTurn reads it to choose the run.
  run = kind;
  WorldEditor &we = WorldEditorObj;
  we.setProgressText(Str());
  we.setProgress(0);
  we.showProgress(true);
  if (thread.create(RunTurn, 0, 0, 0, this)) return true;
  we.showProgress(false);
  return false;
}

Bool WorldSync::startSync() { return start(RUN_SYNC); }
Bool WorldSync::startRestore() { return start(RUN_RESTORE); }
Bool WorldSync::startVersionList() { return start(RUN_VERSIONS); }

// Ends the thread before hiding the window its run reports to. The return value says which run it
// was; lastResult says whether it succeeded.
WorldSync::Run WorldSync::finish() {
  thread.del();
  WorldEditorObj.showProgress(false);
  return Run(run.load());
}

} // namespace Edit
} // namespace KV
