// The Data Browser: the full-screen editor panel over the local disk and the data folder, beside
// a data server. Its five lists, the path and filter lines, the filter tabs, the preview view with
// its camera, the material images, the progress bars, files dropped on the panel, the data folder
// index, its client connections and their synchronisation rules, and shutdown.
// Sections: parts, the browser, global object.
//
// Threads and locks: the panel and its lists belong to the Gui thread. client.lock ("the browser
// lock") guards the index, the pending remote and version lists with their ready flags, the
// status text and the preview path; the client thread takes it to hand lists over and to read
// the index. The folder scanner and the thumbnail queue guard their own lists.
#pragma once
#include "edit/browser/BrowserFiles.h"
#include "edit/browser/SyncCompare.h"
#include "edit/browser/Thumbnails.h"
#include "edit/browser/VerifyPaths.h"
#include "edit/server/FileClient.h"
#include "edit/server/FileServer.h"
#include "gui/Button.h"
#include "gui/CMenu.h"
#include "gui/List.h"
#include "gui/Progress.h"
#include "gui/Region.h"
#include "gui/Tabs.h"
#include "gui/Text.h"
#include "gui/TextLine.h"
#include "gui/Viewport.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "misc/FileSystem.h"
#include "misc/Pak.h"

#include <memory>

namespace KV {
namespace Edit {

struct DataBrowser {
  using File = DataBrowserFile;

  // --- parts ---

  // Right-clicking a tab selects it and switches the filter toggle on; right-clicking the selected
  // tab while the toggle is on clears both.
  struct FilterTabs : Tabs {
    DataBrowser *browser = nullptr;
    void update(const GuiContext &c) override;
  };
  // The preview: a double click opens the previewed file; a held left button turns the camera and
  // the wheel zooms; let go, the turn speeds fall to 0 and the zoom back to 1.
  struct Viewport : KV::Viewport {
    DataBrowser *browser = nullptr;
    void update(const GuiContext &c) override;
  };
  // One texture of the previewed material: a double click browses to the texture.
  struct MaterialImage : Button {
    Str caption, texturePath;
    DataBrowser *browser = nullptr;
    void update(const GuiContext &c) override;
    void draw(const GuiContext &c) override;
  };
  struct SyncProgress : Progress {
    DataBrowser *browser = nullptr;
    Int pair = 2; // 2: downloads (done2 / total2), 1: the server's side (done1 / total1)
    void update(const GuiContext &c) override;
  };
  // The browser's own data server: built with no root and no secret and never started here (the
  // standalone tools/dataserver serves folders); what it writes for a client is listed as changed.
  struct FileServer : Edit::FileServer {
    DataBrowser *browser = nullptr;
    void log(const Str &message) override;
  };
  // The connections' side: hands remote and version lists over and plans synchronisations.
  struct Client : DataBrowserTransfers {
    DataBrowser *owner = nullptr;
    void remoteListReceived(const Str &folder, std::vector<FileServerEntry> &entries) override;
    void versionListReceived(std::vector<FileServerVersions> &files) override;
    void planFolderSync(SyncPlan &plan, const std::vector<FileServerEntry> &tree) override;
    void planItemSync(SyncPlan &plan, const Str &localPath, const Str &remotePath,
                      const std::vector<FileServerEntry> &item) override;
    // A login and the end of a synchronisation's first progress pair ask for the listing again.
    void loggedIn(DataServerClient &connection) override;
    void progressDone(Int pair) override;
  };

  // Holds every control; its update runs the browser's frame.
  struct Panel : Region {
    DataBrowser *browser = nullptr;
    void update(const GuiContext &c) override;
  };

  // FOURTH holds the entries of a previewed pak, shown in the remote list's place.
  enum ListIndex { LOCAL, REMOTE, VERSIONS, FOURTH, ALL_FILES, LISTS };
  enum Command { CMD_UP = 1, CMD_FILTER = 6, CMD_VERIFY = 7, CMD_SYNC = 13, COMMANDS = 19 };

  // --- the browser ---

  Panel panel;
  FilterTabs filterTabs;
  Memb<File> lists[LISTS] = {Memb<File>(32), Memb<File>(32), Memb<File>(32), Memb<File>(32), Memb<File>(32)};
  List<File> views[LISTS];
  Region regions[LISTS];
  std::vector<Byte> visible[LISTS];
  Viewport viewport;
  TextLine pathLine, filterLine;
  Button commands[COMMANDS]; // 1 .. 18; those without a caption stay uncreated
  SyncProgress progress[2];
  Str localFolder, remoteFolder, previewPath, status;
  Flt yawSpeed = 0, pitchSpeed = 0, zoom = 1;
  Flt yaw = 0, pitch = 0;
  MaterialImage materialImages[6];
  Mesh previewMesh;
  MaterialRef previewMaterial;
  Pak previewPak; // a previewed pak: its top entries fill the fourth list
  Int previewIndex[2] = {-1, -1};
  CMenu dropMenu;
  Memc<Str> dropped;
  VerifyPaths verifyWindow;
  Client client;
  FileServer server;
  Memc<Str> changedFiles; // written for the server's clients; under client.lock
  Bool remoteListCurrent = false;
  Bool remoteReady = false, versionsReady = false; // under client.lock
  Memb<File> pendingRemote{32}, pendingVersions{32}; // under client.lock
  Pak &index = client.index;                         // the client's copy, under client.lock
  // What resendRemoteList sends, for the connection threads too: under client.lock.
  Str listFolder;
  Bool listInsideData = false;
  std::unique_ptr<FolderScanner> scanner; // made on demand; shutdown ends its thread
  ThumbnailQueue thumbnails;
  Bool built = false;
  Bool itemToServer = true; // the direction of an item synchronisation; under client.lock

  DataBrowser();
  ~DataBrowser();

  // Builds the panel's controls on the desktop, hidden (the host calls it once at start-up).
  void build(Desktop &desk);
  void setActive(Bool on);
  void setPath(const Str &folder, const Str &selectName);
  // Going one folder up selects the folder that was left.
  void goUp();
  void listLocal(const Str &selectName);
  void requestRemoteList(const Str &relativeFolder);
  // Any thread: the remembered remote folder on that connection (the listing one when null).
  void resendRemoteList(DataServerClient *connection = nullptr);
  void showList(Int list, Bool resetAllFiles);
  void compareLists();
  void requestAllFiles(const Str &folder);
  Bool allFilesShown() const { return !regions[ALL_FILES].hidden; }
  void showAllFiles(Bool on);
  // The version list in the remote list's place, or the remote list again.
  void showVersions(Bool on);
  // Fetches the stored version over the data folder's copy of its file; false when not connected
  // or the file would land outside the data folder.
  Bool restoreVersion(const File &version);
  Bool dropFiles(const Str &first);
  // Copies the dropped files into the shown local folder (the dropped-files menu's entry).
  Bool copyDroppedHere();
  void previewMaterials(Memc<MaterialRef> &out);
  // Shows a file in the preview: a mesh turned by the camera, a material with its texture images.
  void preview(const Str &path);
  // Reads the data folder's index ("<data folder>.index.pak"); none when it is missing.
  void loadIndex();
  static Str IndexPath();
  // Under client.lock: the index entries below root become what the disk holds there now (the
  // index is a pak of the data folder as last synchronised), the folders created by a
  // synchronisation are added with the current time, and the index file is replaced whole and
  // read again.
  Bool writeIndex(const Str &root, const std::vector<Str> &createdFolders);
  // Starts path verification over every data file of the shown folder and its sub-folders.
  void verifyShownFolder();
  // Once a frame: the pending lists, the scanner's results, thumbnails and the rows' clicks.
  void update();
  void shutdown();
  void disconnect();
  void stopSyncWorkers();
  void clearStatus();
  void clearPreviewPath();
  Bool allConnected() const;
  Bool insideDataFolder(const Str &folder) const;
  Int typeFilter() const { return filterTabs.selected; }
  void del();

 private:
  void layout();
  void takeScannerResults();
  void applyThumbnails();
  void requestThumbnails();
};

// --- global object ---

extern DataBrowser DataBrowserObj;
// The frame's hook (ApplyActiveEditor).
void DataBrowserSetActive(Bool on);
// Installs the browser into the frame's editor hooks and the openers ("pak", "gfx" browse here).
void InstallDataBrowser();

} // namespace Edit
} // namespace KV
