// Path verification: loads data files with the engine's loader of their kind, asks the resource
// stores for the names of what they refer to, and reports each name with a "." or ".." component,
// a full path, or one that does not exist. The report can be saved as UTF-16 text.
// Sections: report, window.
//
// Threads: the Gui thread; message boxes go through the Gui's box queue.
#pragma once
#include "edit/EditWidgets.h"
#include "gui/List.h"
#include "gui/Progress.h"
#include "gui/Region.h"
#include "misc/Memc.h"
#include "misc/Str.h"

namespace KV {
namespace Edit {

// --- report ---

// One examined file and the problems of the paths it refers to.
struct VerifyPathsReport {
  struct Problem {
    Str text, path;
  };
  Str file;
  Memc<Problem> problems;

  // Records path once (compared as paths, without case) when it has a "." or ".." component, is
  // a full path, or does not exist; an empty path names the data folder and passes.
  void checkPath(const Str &path);
};

// The loaders of the kinds examined, in the report's order of references; false when the file
// does not load as its kind or is of no kind examined. Resources a file names but that are
// missing are kept by their stores as dummies while it loads, so their names can be reported.
Bool VerifyFilePaths(const Str &path, VerifyPathsReport &report);

// --- window ---

struct DataBrowser;

struct VerifyPaths : ClosableWindow {
  struct Invalid {
    Str text, path;
  };

  DataBrowser *owner = nullptr;
  Progress progress;
  Button button;
  Memc<Str> files; // full paths still to check
  Bool running = false;
  Int next = 0;
  Region region;
  List<Invalid> list;
  Memc<Invalid> rows;

  // Builds the hidden window on the desktop.
  void build(DataBrowser *browser); // browser: moved by row clicks; may be null
  // Starts a run over files (full paths) and shows the window.
  void start(const Memc<Str> &paths);
  void addReport(const VerifyPathsReport &report);
  // One row a line, UTF-16; an "Error" box when the file cannot be written. Replaces the file whole.
  Bool saveReport(const Str &fileName);
  // Where the save button writes: the desktop folder, else the home folder.
  static Str ReportFolder();

  void hide() override;
  void setRect(const Rectangle &r) override;
  void update(const GuiContext &c) override;
  Rectangle sizeLimits() const override;
  void del() override;

 private:
  void showRows();
};

} // namespace Edit
} // namespace KV
