// The World Editor's synchronisation with a data server, and restoring a world to a time.
// Sections: inputs, the comparison, the client, the runs.
//
// A run works on the data server's three client connections and transfer workers
// (DataBrowserTransfers): it connects them, logs in with the server's secret, and then walks the
// steps on its thread, handing each step's transfers to them as a plan and waiting until the
// plan is done. What is decided here: the settings merge, which area files go up or come down
// (by their times), and which server paths are taken at all. A path from the server is taken
// only in its expected form (an area's "x, y" file name, one component); every local file the
// run writes lies inside the session folder, which is the transfers' data folder during a run.
// Besides the sync and the restore, a run lists the server's stored versions of the world's area
// files (FS_LIST_VERSIONS), which the host puts in the restore window; a version list is taken
// only for area files directly in the world's "Area" folder.
//
// Threads and locks. The Gui thread sets the inputs and starts and stops a run; the run's thread
// (WorldSync::thread) does the steps, and the World Editor is its alone while it runs (the host
// leaves the editor's areas alone while running() is true). The transfers' lock (the Data
// Browser's lock, the innermost lock) guards what the connection threads hand to the run: the
// received list, the existence answer, the version list, the error texts and the skipped files. The run takes no
// other lock while it holds that one; it sets the editor's progress through its progress lock
// (a leaf) and reads and writes the editor's files and objects without a lock of its own.
#pragma once
#include "edit/server/FileClient.h"
#include "math/Rectangle.h"
#include "misc/DateTime.h"
#include "misc/Thread.h"

#include <atomic>
#include <vector>

namespace KV {
namespace Edit {

// --- inputs (set on the Gui thread before a run starts) ---

extern Bool syncAllAreas;     // every area; otherwise only the cells inside syncCells
extern RectangleI syncCells;
extern DateTime restoreTime;  // what Edit::SyncRestore chose

constexpr Int SYNC_TIME_TOLERANCE = 1; // seconds within which two file times are equal

// --- the comparison ---

// A local area file to compare: its server path ("Area/" name under the server's world), its path
// here and its time.
struct SyncLocalFile {
  Str server, local, name;
  DateTime modified;
};
// A server area file: its name in the server's "Area" folder and its time.
struct SyncServerFile {
  Str name;
  DateTime time;
};

// The time as compared: a time before 1970-01-02 (or none) counts as 1970-01-02, the earliest the
// disk stores.
DateTime SyncTime(const DateTime &t);
// Whether a file name is an area's ("x, y" exactly) and, with cells, inside them.
Bool SyncAreaName(const Str &name, Bool all, const RectangleI &cells);
// The area files of the session's and then the edit folder's "Area" folder: the first found for
// a cell wins; unless all, cells outside cells are skipped.
void ListLocalAreas(const Str &session, const Str &edit, const Str &serverWorld, Bool all, const RectangleI &cells,
                    std::vector<SyncLocalFile> &out);
// The server's entries that are area files (files named "x, y", inside cells unless all); false,
// and nothing taken, when any entry is not one path component (a server's path is never followed
// out of its folder). Other names are left out.
Bool TakeServerAreas(const std::vector<FileServerEntry> &entries, Bool all, const RectangleI &cells,
                     std::vector<SyncServerFile> &out);
// Drops what needs no transfer: times equal within a second drop both, an older local file drops
// itself, a newer one drops the server's. What remains goes up (local) and comes down (server).
void CompareAreaFiles(std::vector<SyncLocalFile> &local, std::vector<SyncServerFile> &server);
// The server's answer to the area listing (a FS_LIST_RESULT message after its code byte): true
// with the area files to consider when it is the listing of folder and reads whole.
Bool ReadAreaListAnswer(File &message, const Str &folder, Bool all, const RectangleI &cells,
                        std::vector<SyncServerFile> &out);

// --- the client ---

struct WorldSyncClient : DataBrowserTransfers {
  std::atomic<Int> logins{0};
  // Guarded by lock:
  Bool listArrived = false, existsArrived = false, existsAnswer = false, versionsArrived = false, failed = false;
  Str listFolder, existsPath, versionsPath;
  std::vector<FileServerEntry> list;
  std::vector<FileServerVersions> versionFiles; // the answer to the version-list request of versionsPath
  std::vector<Str> errors, skipped;
  std::vector<std::pair<Str, Str>> paks; // remote pak path, local pak path

  ~WorldSyncClient() override { disconnect(); }
  void error(const Str &text) override; // recorded, and the run fails
  void loggedIn(DataServerClient &client) override { logins++; }
  void remoteListReceived(const Str &folder, std::vector<FileServerEntry> &entries) override;
  void existsReceived(const Str &path, Bool exists) override;
  void versionsReceived(const Str &path, std::vector<FileServerVersions> &files) override;
  void uploadSkipped(const Str &localPath) override;
  Str indexLocal(const Str &remote) const override;
  // The global paks' removal records travel: a deleted lake stays deleted in the other copies.
  Bool indexRemovals(const Str &remote) const override { return indexLocal(remote).length() > 0; }
};

// --- the runs ---

struct WorldSync {
  // One stored version of a file: when the server stored it, and the file's time then.
  struct Version {
    DateTime time, modified;
  };
  struct FileVersions {
    Str path; // the server path under the server's world ("Area/1, 2")
    std::vector<Version> versions;
  };

  enum Run : Byte { RUN_NONE, RUN_SYNC, RUN_RESTORE, RUN_VERSIONS };

  WorldSyncClient client;
  Thread thread;             // WorldSyncThread: the sync, the restore or the version listing
  std::atomic<Byte> run{RUN_NONE}; // what the thread does or did last
  Str dataFolder;            // what server paths are relative to; empty: the program's data folder
  Str user, password;        // the login; the password is the server's secret
  SocketAddress address;
  Int loginWaitMs = 5000;
  // Edit::SyncRestore's lists: written by the version listing, read by the restore thread and,
  // once no run is going, by the Gui thread; never while another run goes.
  std::vector<FileVersions> versions;
  std::vector<DateTime> restoreTimes; // every time a stored version was made, newest first
  std::atomic<Bool> lastResult{false}; // the last run's outcome, once it ended

  ~WorldSync();
  // Connects the three connections and waits until all are logged in; on failure a message box
  // titled "Error" and false. The session folder becomes the transfers' data folder.
  Bool connect(const SocketAddress &address, const Str &user, const Str &password);
  void disconnect();
  // The server's folder of the open world: its edit folder without the data folder; empty when
  // the world lies outside the data folder (or none is open).
  Str serverWorld() const;

  // The runs on the calling thread; true when every step succeeded.
  // A run's start: the progress cleared, the world's path on the server (a message when it has
  // none) and the connection; "" when the run can't go on.
  Str beginRun();
  Bool sync();
  Bool restore();
  // The server's stored versions of the world's area files into versions and restoreTimes.
  Bool listVersions();
  Bool syncSettings(const Str &path, Bool send);
  // The runs on the thread, the progress window shown with its text and bar cleared; false when
  // one runs already.
  Bool startSync();
  Bool startRestore();
  Bool startVersionList();
  Bool running() const { return thread.active(); }
  // After a run ended (on the Gui thread): the thread gone, the progress window hidden; what ran.
  Run finish();
  void stop() { thread.requestStop(); }
  Bool stopping() const;

 private:
  Bool fail(); // "Invalid or no Data Received"
  Bool connected() const;
  Bool runPlan(SyncPlan &plan, Bool barrier = false);
  Bool waitFor(Bool WorldSyncClient::*flag, Int ms);
  void flush();
  void reload();
  Bool ensureConnected();
  Bool syncGlobalPaks();
  Bool start(Run kind);
};
extern WorldSync WorldSyncObj;

// The server's answer to the version listing of folder (the world's "Area" folder on the
// server): true with each area file's versions (paths "Area/" + name) and every time a version
// was stored, newest first, when every path is a file directly in folder named as an area's.
Bool TakeServerVersions(const std::vector<FileServerVersions> &files, const Str &folder,
                        std::vector<WorldSync::FileVersions> &out, std::vector<DateTime> &times);

} // namespace Edit
} // namespace KV
