// The Data Browser's file model: one entry of its lists, its tooltip, icon and colour, the
// world-folder path tests, the filters of the lists, the listing of a local folder merged with the
// data folder index, and the comparison of a local with a remote list.
// Sections: entry, paths, filters, listing, comparison.
//
// Threads: entries live on the main thread; the remote lists are built privately on the client
// thread and handed over under the browser's lock. The index given to ListLocalFolder must be held
// under that lock by the caller.
#pragma once
#include "graphics/Image.h"
#include "math/Color.h"
#include "misc/DateTime.h"
#include "misc/Memb.h"
#include "misc/Pak.h"
#include "misc/Str.h"

#include <vector>

namespace KV {

struct FileServerEntry;
struct FileServerVersions;

namespace Edit {

// --- entry ---

enum DataBrowserFileType : Int { BROWSER_DRIVE = 1, BROWSER_FOLDER = 2, BROWSER_FILE = 3 };

// One file, folder or drive row. Lists hold it in block containers: rows never move, so the
// thumbnail records may name a row by its index.
struct DataBrowserFile {
  Image preview;  // thumbnail picture (empty until one arrives)
  ImageRef icon;  // "gui/drive.gfx", "gui/folder.gfx" or "gui/file.gfx"
  Str name, ext, folder, note, desc;
  DateTime modified, modifiedUtc, otherTime, otherTimeUtc;
  Bool exists = false, secondMark = false, hidden = false;
  Bool newer = false, older = false, differs = false, spare = false;
  Bool thumbRequested = false, isVersion = false;
  Int type = 0;
  Int spareInt = 0;
  Long size = -1, spareLong = -1;
  Color color = Color(0, 0, 0, 255), tint = Color(255, 255, 255, 255);
  Int thumbValue = 1;

  // ext, desc and icon from name, type, size and isVersion; then the colour.
  void describe();
  void updateColor();
  // The local modification time from the UTC one.
  void setModifiedUtc(const DateTime &utc);
};

// The icon image of an entry type, from the image store (a missing image ends the program in the
// store's exit-on-failure mode).
ImageRef FileTypeIcon(Int type);

// --- paths ---

// Not a "pak" file, and the path holds ".world/" or ".world\".
Bool IsWorldInnerPath(const Str &path);
// A folder named "Temp ..." whose parent folder's name ends with ".world".
Bool IsTempWorldFolder(const Str &path);
// a + separator + b; b alone when a is empty.
Str JoinPath(const Str &a, const Str &b);

// --- filters ---

// The Data Browser's filter tabs (-1: none selected).
enum BrowserFilterTab : Int {
  FILTER_IMAGES, FILTER_MATERIALS, FILTER_MESHES, FILTER_OBJECTS, FILTER_SKELETONS, FILTER_ANIMATIONS,
  FILTER_PHYS_BODIES, FILTER_WORLDS, FILTER_TABS
};
extern CChar8 *const BrowserFilterNames[FILTER_TABS];
// The type test of a filter tab for a lower-case extension; any tab outside the table passes.
Bool BrowserTypePasses(Int tab, const Str &ext);

// Which rows of a list show (one byte per row, in container order): every row without a filter;
// else folders and drives always (but not in the all-files list), and files whose name (or, in the
// all-files list, their folder relative to dataFolder) holds every word of text and whose type
// the tab takes.
void FilterFileList(const Memb<DataBrowserFile> &list, Int tab, const Str &text, Bool allFiles, const Str &dataFolder,
                    std::vector<Byte> &visible);

// --- listing ---

// Fills out with the items of folder (the drives when folder is empty), sorted by name. When the
// folder lies in dataFolder and index is given, every index entry of that folder that the disk
// lacks is added as not existing, dated one second after its indexed time (deleted locally
// since the last synchronisation).
void ListLocalFolder(const Str &folder, const Str &dataFolder, const Pak *index, Memb<DataBrowserFile> &out);
// The entries of a server listing of folder, sorted by name.
void ListRemoteEntries(const Str &folder, const std::vector<FileServerEntry> &entries, Memb<DataBrowserFile> &out);
// The stored versions of the one file of a version reply (none unless it holds exactly one).
void ListVersions(const std::vector<FileServerVersions> &files, Memb<DataBrowserFile> &out);
// The first row whose name equals name without case; -1 when none.
Int FindFileRow(const Memb<DataBrowserFile> &list, const Str &name);

// --- comparison ---

// Clears the flags of both lists; when compare is set, marks each file newer where the other side
// lacks it or holds an older copy (older on that other side), and inside a world folder both
// entries differ when their times differ. Recolours every entry.
void CompareFileLists(Memb<DataBrowserFile> &local, Memb<DataBrowserFile> &remote, const Str &localFolder,
                      Bool compare);

} // namespace Edit
} // namespace KV
