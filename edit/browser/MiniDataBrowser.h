// The Mini Data Browser: a small window for picking data files while another editor is shown. A
// folder list on top, below it every file under the chosen folder (found in the background) with
// thumbnails, filtered by tab and words; a file pressed on is dragged by name onto the editors.
// Sections: records, the window, global object.
//
// Threads: the Gui thread; the folder scanner and the thumbnail queue work on their own threads
// and are read once a frame.
#pragma once
#include "edit/EditWidgets.h"
#include "edit/browser/Thumbnails.h"
#include "gui/List.h"
#include "gui/Region.h"
#include "gui/Tabs.h"
#include "gui/TextLine.h"
#include "misc/FileSystem.h"
#include "misc/Memv.h"

#include <memory>
#include <vector>

namespace KV {
namespace Edit {

struct MiniDataBrowser : ClosableWindow {
  // --- records ---

  struct Dir {
    ImageRef icon;
    Str name;
  };
  struct Elm {
    Bool ready = false, thumbRequested = false;
    ImageRef icon;
    Image image;
    Str name, folder, relFolder, ext, desc;
    Int type = 3;
    Int value = 1;
    Color tint = Color(255, 255, 255, 255);
    Str fullPath() const;
  };

  enum Filter { MINI_IMAGES, MINI_MATERIALS, MINI_MESHES, MINI_OBJECTS, MINI_PHYS_BODIES, MINI_FILTERS };

  // --- the window ---

  Bool listed = false;
  Str path, fullPath;
  TextLine pathLine;
  Region dirRegion;
  List<Dir> dirList;
  MemvOf<Dir> dirs{32};
  Tabs filterTabs;
  TextLine filterLine;
  Region elmRegion;
  List<Elm> elmList;
  MemvOf<Elm> elms{32};
  std::vector<Byte> elmVisible;
  Flt scanTimer = 0;
  std::unique_ptr<FolderScanner> scanner;
  ThumbnailQueue thumbnails;

  ~MiniDataBrowser() override;
  // Builds the hidden window on the desktop.
  void build(Desktop &desk);
  void setPath(const Str &folder, const Str &selectName);
  // Goes one folder up, selecting the folder left.
  void goUp();
  Bool drop(const Str &path);
  void refreshElements();
  // Whether a filter tab takes a lower-case extension.
  static Bool FilterPasses(Int tab, const Str &ext);

  void show() override;
  void setRect(const Rectangle &r) override;
  void update(const GuiContext &c) override;
  Rectangle sizeLimits() const override;
  void del() override;

 private:
  void takeResults();
  void applyThumbnails();
  void requestThumbnails();
};

// --- global object ---

extern MiniDataBrowser MiniDataBrowserObj;
// Makes the Mini Data Browser the first to be offered a dropped file.
void InstallMiniDataBrowser();

} // namespace Edit
} // namespace KV
