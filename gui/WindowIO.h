// The file dialog: a resizable window that browses one folder tree on disk to pick a file to load,
// name a file to save, or pick a folder. A two-column list of drives, folders and files (filtered
// by one extension), a name line, buttons and shortcuts to confirm, cancel, create a folder,
// rename (F2), move to the trash (Del) and open the folder in the desktop's file manager (F4), and
// three small windows: rename, recycle and overwrite questions. Texts in English and Polish.
//
// Paths use '/': folder is full with a trailing '/', subFolder relative with one. The one drive is
// the root "/".
//
// Threads: main thread only, like every control.
#pragma once
#include "gui/Button.h"
#include "gui/List.h"
#include "gui/Region.h"
#include "gui/Text.h"
#include "gui/TextLine.h"
#include "gui/Window.h"

namespace KV {

// What F4 calls with the folder to open: ShellOpen (replaced by tests, which start nothing).
extern Bool (*WindowIOShellOpen)(const Str &path);

struct WindowIO : Window {
  struct File {
    // 1 drive, 2 folder, 3 file, 4 folder ending with the extension (directory mode). The list
    // groups by it as by a pointer-sized member: it takes the whole 8 bytes (an Int left padding
    // bytes in the comparison, which put folders after files).
    Long type = 0;
    Long size = 0;
    Str name;
  };
  typedef void (*Callback)(const Str &path, Ptr user);

  Int titleMode = 2;
  Button ok, cancel, makeFolder, rename, recycle, explore;
  TextLine nameLine;
  Region region;
  Window renameWindow;
  TextLine renameLine;
  Window recycleWindow;
  Text recycleText;
  Button recycleYes, recycleNo;
  Window overwriteWindow;
  Text overwriteText;
  Button overwriteYes, overwriteNo;
  Int mode = 0; // 0 load, 1 save, 2 select a directory
  Bool directoryMode = false;
  Flt margin = 0.06f;
  Ptr user = nullptr;
  Callback loadCallback = nullptr, saveCallback = nullptr;
  Str ext, dotExt, folder, subFolder, targetPath;
  Memc<File> files;
  List<File> list;

  WindowIO() = default;
  ~WindowIO() override;

  WindowIO &create(const Str &ext, const Str &folder, const Str &subFolder, Callback load, Callback save, Ptr user);
  WindowIO &createFor(const Str &ext, const Str &folder, const Str &subFolder, Callback load, Callback save, Ptr user);
  WindowIO &setCallbacks(Callback load, Callback save, Ptr user);
  WindowIO &setExtension(const Str &ext);
  WindowIO &setPaths(const Str &folder, const Str &subFolder);
  WindowIO &setLevel(Int level);
  Str fullPath() const { return pathOf(nameLine.text); }
  Str pathOf(const Str &name) const;
  void openSave();
  void openLoad();
  void refresh();
  void updateTitle();
  void enterFolder(const Str &name);
  void goUp();
  Bool selectByName(const Str &name);
  void confirm();
  Bool trySave(const Str &path);
  void finishSave();
  void doRename();
  void doRecycle();
  void recycleConfirmed();
  void createDirectory();
  // What F4 opens (folder + subFolder); empty with neither.
  Str exploreTarget() const;
  void doExplore();
  // The Size column's text: whole kilobytes rounded up, "Unknown" for type 4, else empty.
  static Str sizeText(CPtr file);

  void del() override;
  void hide() override;
  void activate() override;
  void setRect(const Rectangle &r) override;
  void update(const GuiContext &c) override;
  Rectangle sizeLimits() const override;

 private:
  Int lastCursor = -1;
  Bool listRefreshed = false;
  void closeSmall(Window &w);
  void updateSmall();
};

} // namespace KV
