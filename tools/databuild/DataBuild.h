// The data builder's steps and the run that makes "data.pak" from them.
// Sections: steps, progress, the run.
//
// A step makes one kind of data (skeletons and animations, materials, meshes...) by calling the
// engine's own writers. It is a function that writes its files below a folder it is given, with
// the paths they get in the pak ("obj/chr/figure/0.skel" under out_dir lands at that name), and
// returns false on failure. Its folder is new and empty each time it runs, so a step never needs
// to clean up after an earlier run. Adding a step: put its code in its own folder
// tools/databuild/<kind>/ (every .cpp there is compiled into the builder), declare its function
// in a header there, and add one line to the table in tools/databuild/Steps.cpp.
//
// A step runs again only when its stamp changed: a hash of the builder program itself (the
// engine's writers are linked into it), the step's name and every input file it names (path and
// contents). The same inputs go to the build system through a dependency file, so the build
// starts the builder when, and only when, some step would run. Steps run one after another on
// the calling thread; a step that takes more than a second shows its progress.
#pragma once
#include "misc/Types.h"

#include <functional>
#include <string>
#include <vector>

namespace KV {

class Secure;

// --- steps ---
struct DataStep {
  std::string name;                // its folder and stamp in the work folder: letters, digits, '-', '_'
  std::vector<std::string> inputs; // files it reads (full paths); a missing one fails the step
  std::function<bool(const std::string &out_dir)> build;
};

// --- progress ---
// What the running step has done, 0..1, and what it is at (may be null). Optional: a step that
// never calls it still gets its elapsed time shown once it runs longer than a second.
void StepProgress(double fraction, const char *what = nullptr);

// --- the run ---
struct DataBuildOptions {
  std::string workDir;   // step folders "<name>", stamps "<name>.stamp"; created when missing
  std::string pakPath;   // the pak of every step's files, replaced atomically
  std::string depFile;   // when set: the pak's dependencies (every step input) in make syntax
  std::string builderId; // what identifies the builder's code, part of every stamp
  std::string builderPath; // the builder program, listed in the dependency file when set
  Secure *cipher = nullptr; // of the pak; null writes it plain
  Int codec = 0, level = 9; // compression of the pak (misc/compress/Compress.h)
};

struct DataBuildReport {
  std::vector<std::string> built, skipped; // step names
  Bool pakWritten = false;
};

// Runs the steps whose stamps changed, then writes the pak when any step ran or the pak is missing
// or stale. Errors go to stderr; false when a step or the pak failed (earlier outputs stay as they
// were, and a failed step runs again next time). Every pak entry carries one fixed time, so the
// same sources give the same pak.
Bool RunDataBuild(const std::vector<DataStep> &steps, const DataBuildOptions &options, DataBuildReport *report = nullptr);

// 16 hexadecimal digits: a 64-bit FNV-1a hash of the file's bytes, empty when it can't be read.
std::string HashFile(const std::string &path);

} // namespace KV
