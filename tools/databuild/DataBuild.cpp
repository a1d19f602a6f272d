// The data builder's run: stamps, progress, running a step into a fresh folder, the pak, the
// dependency file. Sections: hashing, small files, progress, one step, the pak, the run.
#include "tools/databuild/DataBuild.h"

#include "misc/File.h"
#include "misc/FileSystem.h"
#include "misc/PakCreate.h"
#include "misc/Secure.h"
#include "misc/Text.h"
#include "port/os/Utf8.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace KV {

namespace {

// Builds the pak from a list of steps, redoing only work that is out of date. RunDataBuild checks
// the names, writes the dependency file, then takes the steps in order: StepStamp hashes the
// inputs, and RunStep runs a step whose folder or matching stamp is absent. WritePak then merges
// the step folders into one tree of nodes. A stamp is removed before the output it describes is
// replaced and written after it, so that order must stay. CurrentProgress is shared by the
// building thread and the watcher's thread, under its mutex.
Str Text(const std::string &utf8) { return Str(OS::TextFromUtf8(utf8.c_str()).c_str()); }

// --- hashing ---
// FNV-1a, 64 bits: it only has to tell changed inputs from unchanged ones.
struct Hasher {
  unsigned long long h = 14695981039346656037ull;
  void add(const void *data, size_t size) {
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; i++) h = (h ^ p[i]) * 1099511628211ull;
  }
  // Length first, so that ("ab", "c") and ("a", "bc") differ.
  void add(const std::string &s) {
    unsigned long long n = s.size();
    add(&n, sizeof(n));
    add(s.data(), s.size());
  }
  // The byte count goes in after the contents, as it is known only once the file has been read.
  Bool addFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<char> buffer(1 << 16);
    unsigned long long total = 0;
    while (in) {
      in.read(buffer.data(), std::streamsize(buffer.size()));
      std::streamsize got = in.gcount();
      // The last read usually comes up short and ends the loop, but its bytes still count: gcount
      // gives how many arrived, and may be 0.
      add(buffer.data(), size_t(got));
      total += (unsigned long long)got;
    }
    // End of file also stops the loop, so only bad() tells a read error from a normal end.
    if (in.bad()) return false;
    add(&total, sizeof(total));
    return true;
  }
  std::string hex() const {
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", h);
    return text;
  }
};

// --- small files ---
std::string ReadSmallFile(const std::string &path) {
  // A missing file reads as empty text. For stamps that means "run again", since a real stamp has
  // 16 digits.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text;
}

// Replaces path as a whole: a builder stopped midway leaves the old text or the new one.
Bool WriteSmallFile(const std::string &path, const std::string &text) {
  File f;
  f.writeMemory();
  f.put(text.data(), Int(text.size()));
  return FileReplace(f, Text(path), nullptr, Str());
}

// A path that does not exist counts as removed: remove_all reports no error for it.
Bool RemoveTree(const std::string &path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  return !ec;
}

// Without '.' or '/' in a name, "<name>.part" and "<name>.stamp" can't clash with another step's
// folder, nor can a step write outside the work folder.
Bool ValidStepName(const std::string &name) {
  if (name.empty()) return false;
  // The cast matters: isalnum is undefined for negative values, which a plain char can hold for
  // non-ASCII bytes.
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
  return true;
}

// --- progress ---
// The running step's report; the watcher prints it each second once the step passed one.
struct Progress {
  std::mutex mutex;
  std::condition_variable wake;
  Bool running = false;
  double fraction = -1; // < 0: never reported
  std::string what;
};
Progress CurrentProgress;

// Lives as long as one step runs. There is a single CurrentProgress, so two watchers must not
// exist at once.
class ProgressWatcher {
 public:
  explicit ProgressWatcher(const std::string &step) : step_(step) {
    {
      // Reset before the thread starts, so that it can't show the previous step's fraction or
      // text.
      std::lock_guard<std::mutex> lock(CurrentProgress.mutex);
      CurrentProgress.running = true;
      CurrentProgress.fraction = -1;
      CurrentProgress.what.clear();
    }
    thread_ = std::thread([this] { watch(); });
  }
  ~ProgressWatcher() {
    {
      // Cleared under the mutex: otherwise the watcher could test the flag, miss the notification
      // and sleep on until its next deadline.
      std::lock_guard<std::mutex> lock(CurrentProgress.mutex);
      CurrentProgress.running = false;
    }
    CurrentProgress.wake.notify_all();
    // A std::thread destroyed while still joinable ends the program, so the join is needed on
    // every way out, exceptions included.
    thread_.join();
  }

 private:
  void watch() {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(CurrentProgress.mutex);
    for (Int seconds = 1;; seconds++) {
      // Deadlines count from start, so time spent printing does not add up. The wait releases the
      // mutex, which lets StepProgress in; it returns true once the step has ended, so a step
      // shorter than a second prints nothing here.
      if (CurrentProgress.wake.wait_until(lock, start + std::chrono::seconds(seconds),
                                          [] { return !CurrentProgress.running; }))
        return;
      if (CurrentProgress.fraction >= 0)
        std::printf("databuild: %s: %3d%%%s%s (%d s)\n", step_.c_str(),
                    Int(std::clamp(CurrentProgress.fraction, 0.0, 1.0) * 100 + 0.5),
                    CurrentProgress.what.empty() ? "" : " ", CurrentProgress.what.c_str(), seconds);
      else
        std::printf("databuild: %s: running (%d s)\n", step_.c_str(), seconds);
      std::fflush(stdout);
    }
  }

  std::string step_;
  std::thread thread_;
};

// --- one step ---
std::string StepStamp(const DataStep &step, const std::string &builderId, std::string &error) {
  Hasher h;
  h.add(std::string("databuild step 1"));
  h.add(builderId);
  h.add(step.name);
  for (const std::string &input : step.inputs) {
    h.add(input);
    if (!h.addFile(input)) {
      error = "can't read the input \"" + input + "\"";
      return std::string();
    }
  }
  return h.hex();
}

// Runs the step into "<name>.part", then puts that in place of "<name>"; the stamp is taken away
// first and written last, so an interrupted run is never taken for a finished one.
Bool RunStep(const DataStep &step, const std::string &dir, const std::string &stamp) {
  const std::string out = dir + "/" + step.name, part = out + ".part", stampPath = out + ".stamp";
  std::error_code ec;
  // create_directories returns true only when it made a folder, so leftovers of an earlier run
  // must be gone first. This is what gives the step an empty folder.
  if (!RemoveTree(part) || !fs::create_directories(part, ec)) {
    std::fprintf(stderr, "databuild: %s: can't make the folder \"%s\"\n", step.name.c_str(), part.c_str());
    return false;
  }
  const auto start = std::chrono::steady_clock::now();
  Bool ok = false;
  {
    // The inner block ends the watcher before the results are handled, so no progress line can
    // follow the step's outcome.
    ProgressWatcher watcher(step.name);
    try {
      // An empty build function counts as a failed step instead of throwing.
      ok = step.build && step.build(part);
    } catch (const std::exception &e) {
      std::fprintf(stderr, "databuild: %s: %s\n", step.name.c_str(), e.what());
      ok = false;
    }
  }
  if (!ok) {
    std::fprintf(stderr, "databuild: step %s failed\n", step.name.c_str());
    // The old folder and its stamp have not been touched yet, so a failed step leaves the earlier
    // result in place.
    RemoveTree(part);
    return false;
  }
  fs::remove(stampPath, ec);
  // The old folder has to go first: a rename can't replace a folder that has files in it.
  Bool placed = RemoveTree(out);
  if (placed) {
    fs::rename(part, out, ec);
    placed = !ec;
  }
  if (!placed || !WriteSmallFile(stampPath, stamp)) {
    std::fprintf(stderr, "databuild: %s: can't put its files in place in \"%s\"\n", step.name.c_str(), dir.c_str());
    return false;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("databuild: %s: built in %.2f s\n", step.name.c_str(), seconds);
  std::fflush(stdout);
  return true;
}

// --- the pak ---
PakNode *FindNode(Memb<PakNode> &top, PakNode *parent, const Str &name) {
  if (parent) {
    Int i = parent->findChild(name.text());
    return i >= 0 ? &parent->child(i) : nullptr;
  }
  for (Int i = top.count - 1; i >= 0; i--)
    if (EqualText(top[i].name.text(), name.text())) return &top[i];
  return nullptr;
}

// Every entry carries this one time (2000-01-01 00:00:00): the pak then depends on the sources
// only, not on when a step wrote its files.
DateTime EntryTime() {
  DateTime t;
  t.year = 2000;
  t.month = 1;
  t.day = 1;
  return t;
}

// Adds the tree below folder, in name order so that the pak does not depend on the disk's order.
// Two steps writing one name (letter case aside) is an error: one would hide the other.
Bool AddTree(const fs::path &folder, const std::string &step, Memb<PakNode> &top, PakNode *parent) {
  std::vector<fs::directory_entry> items;
  std::error_code ec;
  // The error code is tested before the iterator is used, and a failed increment leaves it set for
  // the check below.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) items.push_back(*it);
  if (ec) {
    std::fprintf(stderr, "databuild: can't list \"%s\"\n", folder.c_str());
    return false;
  }
  std::sort(items.begin(), items.end(), [](const fs::directory_entry &a, const fs::directory_entry &b) {
    return a.path().filename() < b.path().filename();
  });
  for (const fs::directory_entry &item : items) {
    // A link to a folder is not followed and falls out at the next line, which also avoids endless
    // loops. A link to a regular file is taken like the file.
    const Bool isFolder = item.is_directory(ec) && !item.is_symlink(ec);
    if (!isFolder && !item.is_regular_file(ec)) continue;
    const std::string utf8 = item.path().filename().string();
    const Str name = Text(utf8);
    PakNode *node = FindNode(top, parent, name);
    // Only two folders may share a name; their contents are merged. If two steps both write "gui",
    // the second adds its files to the first one's node.
    if (node && !(node->folder && isFolder)) {
      std::fprintf(stderr, "databuild: \"%s\" of the step %s is written by an earlier step as well\n",
                   item.path().c_str(), step.c_str());
      return false;
    }
    if (!node) {
      node = parent ? &parent->newChild() : &top.New();
      node->name = name;
      node->folder = isFolder;
      node->modifyTime = EntryTime();
      // Only the path and size are noted here, not the contents, so the step folders must stay
      // until PakCreate is done.
      if (!isFolder) {
        FileInfo info;
        info.get(Text(item.path().string()));
        node->diskPath = Text(item.path().string());
        node->diskSize = info.size;
      }
    }
    // The recursion adds nodes below this one only, so the list that holds node does not grow
    // while node is in use as the parent.
    if (isFolder && !AddTree(item.path(), step, top, node)) return false;
  }
  return true;
}

Bool WritePak(const std::vector<DataStep> &steps, const DataBuildOptions &o) {
  Memb<PakNode> nodes(32);
  for (const DataStep &step : steps)
    if (!AddTree(fs::path(o.workDir) / step.name, step.name, nodes, nullptr)) return false;
  const std::string part = o.pakPath + ".part";
  std::error_code ec;
  if (fs::path(o.pakPath).has_parent_path()) fs::create_directories(fs::path(o.pakPath).parent_path(), ec);
  Pak pak;
  Bool ok = PakCreate(pak, nodes, Text(part), PAK_CREATE_CHECKSUMS, o.cipher, o.codec, o.level);
  pak.del();
  // Synced, then moved over the old pak; a failure removes the part.
  if (!FileReplaceWritten(Text(part), Text(o.pakPath), ok) || !ok) {
    std::fprintf(stderr, "databuild: can't write \"%s\"\n", o.pakPath.c_str());
    return false;
  }
  std::printf("databuild: wrote %s\n", o.pakPath.c_str());
  std::fflush(stdout);
  return true;
}

// stepStamps[i] belongs to steps[i], so both lists need the same length and order. Adding,
// removing, renaming or moving a step changes the result, as does another cipher key, codec or
// level.
std::string PakStamp(const std::vector<std::string> &stepStamps, const std::vector<DataStep> &steps,
                     const DataBuildOptions &o) {
  Hasher h;
  h.add(std::string("databuild pak 1"));
  h.add(o.builderId);
  h.add(&o.codec, sizeof(o.codec));
  h.add(&o.level, sizeof(o.level));
  if (o.cipher) h.add(o.cipher->key, sizeof(o.cipher->key));
  for (size_t i = 0; i < steps.size(); i++) {
    h.add(steps[i].name);
    h.add(stepStamps[i]);
  }
  return h.hex();
}

// --- the dependency file ---
std::string Escaped(const std::string &path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '\\' || c == '#') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

Bool WriteDepFile(const std::vector<DataStep> &steps, const DataBuildOptions &o) {
  // The builder's own path keeps the list from being empty, which the build takes for a missing file.
  std::string text = Escaped(o.pakPath) + ":";
  if (!o.builderPath.empty()) text += " \\\n  " + Escaped(o.builderPath);
  // An input named by two steps is listed twice, which make accepts.
  for (const DataStep &step : steps)
    for (const std::string &input : step.inputs) text += " \\\n  " + Escaped(input);
  text += "\n";
  return WriteSmallFile(o.depFile, text);
}

} // namespace

void StepProgress(double fraction, const char *what) {
  std::lock_guard<std::mutex> lock(CurrentProgress.mutex);
  CurrentProgress.fraction = fraction;
  // Copied, so the caller's text need not outlive the call; null clears the text shown before.
  CurrentProgress.what = what ? what : "";
}

// An empty file still gets a hash, so an empty result means only that the file could not be read.
std::string HashFile(const std::string &path) {
  Hasher h;
  return h.addFile(path) ? h.hex() : std::string();
}

// --- the run ---
Bool RunDataBuild(const std::vector<DataStep> &steps, const DataBuildOptions &o, DataBuildReport *report) {
  DataBuildReport local;
  DataBuildReport &r = report ? *report : local;
  // Clears a report that the caller uses again, so the lists hold this run only.
  r = DataBuildReport();
  // All names are checked before anything on disk is touched.
  for (size_t i = 0; i < steps.size(); i++) {
    if (!ValidStepName(steps[i].name)) {
      std::fprintf(stderr, "databuild: \"%s\" is no step name (letters, digits, '-', '_')\n", steps[i].name.c_str());
      return false;
    }
    for (size_t j = 0; j < i; j++)
      if (steps[j].name == steps[i].name) {
        std::fprintf(stderr, "databuild: two steps are named %s\n", steps[i].name.c_str());
        return false;
      }
  }
  std::error_code ec;
  fs::create_directories(o.workDir, ec);
  // The folder's presence decides, not the call above, which also returns false when the folder
  // was already there.
  if (!fs::is_directory(o.workDir, ec)) {
    std::fprintf(stderr, "databuild: can't make the folder \"%s\"\n", o.workDir.c_str());
    return false;
  }
  // Written first: when a step fails, the build still learns which inputs to watch.
  if (!o.depFile.empty() && !WriteDepFile(steps, o)) {
    std::fprintf(stderr, "databuild: can't write \"%s\"\n", o.depFile.c_str());
    return false;
  }

  std::vector<std::string> stamps;
  for (const DataStep &step : steps) {
    // Hashed before the step runs: an input edited during the build then differs from the stored
    // stamp, and the step runs again next time.
    std::string error, stamp = StepStamp(step, o.builderId, error);
    if (stamp.empty()) {
      std::fprintf(stderr, "databuild: %s: %s\n", step.name.c_str(), error.c_str());
      return false;
    }
    const std::string out = o.workDir + "/" + step.name;
    if (fs::is_directory(out, ec) && ReadSmallFile(out + ".stamp") == stamp) {
      r.skipped.push_back(step.name);
    } else {
      // Stops at the first failure. Steps finished before it keep their stamps and are skipped
      // next time, and the pak is not touched.
      if (!RunStep(step, o.workDir, stamp)) return false;
      r.built.push_back(step.name);
    }
    stamps.push_back(stamp);
  }

  const std::string pakStamp = PakStamp(stamps, steps, o), pakStampPath = o.workDir + "/.pak.stamp";
  // The built list is needed besides the stamp: a step whose folder was deleted is rebuilt with
  // the same stamp, so the pak's stamp alone would not show it.
  if (r.built.empty() && fs::is_regular_file(o.pakPath, ec) && ReadSmallFile(pakStampPath) == pakStamp) return true;
  fs::remove(pakStampPath, ec);
  if (!WritePak(steps, o)) return false;
  r.pakWritten = true;
  if (!WriteSmallFile(pakStampPath, pakStamp)) {
    std::fprintf(stderr, "databuild: can't write \"%s\"\n", pakStampPath.c_str());
    return false;
  }
  return true;
}

} // namespace KV
