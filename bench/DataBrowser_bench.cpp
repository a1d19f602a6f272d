// The Data Browser's file work on a generated data folder of 100,000 files in 1,000 folders.
// Listing every folder merged with the data folder index, beside
// std::filesystem::recursive_directory_iterator collecting the same names, sizes and times (goal:
// at most 1.5x). The synchronisation comparison of two such trees with 1 % of the files newer on
// the server, beside a sorted merge of the two name lists (goal: at most 1.5x). Thumbnails per
// second for 1,000 meshes: each loaded as the queue's worker loads it, then drawn into its render
// target as the Gui thread draws it.
#include "edit/browser/BrowserFiles.h"
#include "edit/browser/SyncCompare.h"
#include "edit/browser/Thumbnails.h"
#include "math/Box.h"
#include "mesh/Mesh.h"
#include "BenchDisplay.h"
#include "graphics/Image.h"
#include "misc/FileSystem.h"
#include "misc/PakCreate.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace KV;
using namespace KV::Edit;
namespace fs = std::filesystem;

namespace {

constexpr int FOLDERS = 1000, PER_FOLDER = 100;

std::string FolderName(int f) { return "folder_" + std::to_string(f); }
std::string FileName(int i) { return "file_" + std::to_string(i) + ".mesh"; }

// The folder and its index are made on first use and removed when the program ends.
struct DataFolder {
  std::string path;
  Pak index;
  DataFolder() {
    char tmpl[] = "/tmp/kv_bench_browser_XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    path = tmpl;
    Memb<PakNode> top(32);
    for (int f = 0; f < FOLDERS; f++) {
      std::string folder = path + "/" + FolderName(f);
      if (::mkdir(folder.c_str(), 0755)) std::abort();
      PakNode &n = top.New();
      n.name = Str(FolderName(f).c_str());
      n.folder = true;
      for (int i = 0; i < PER_FOLDER; i++) {
        int fd = ::open((folder + "/" + FileName(i)).c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd < 0) std::abort();
        ::close(fd);
        PakNode &c = n.newChild();
        c.name = Str(FileName(i).c_str());
      }
      // Files deleted since the last synchronisation: known only to the index.
      n.newChild().name = Str("deleted.mesh");
    }
    if (!PakCreate(index, top, Str((path + ".index.pak").c_str()))) std::abort();
  }
  ~DataFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
    fs::remove(path + ".index.pak", ec);
  }
};
const DataFolder &TheFolder() {
  ImageStore.mode = RESOURCE_ALL_DUMMY; // the entry icons: nothing to load here
  static DataFolder f;
  return f;
}

void BM_ListDataFolderWithIndex(benchmark::State &state) {
  const DataFolder &d = TheFolder();
  Str data((d.path + "/").c_str());
  std::vector<Str> folders;
  for (int f = 0; f < FOLDERS; f++) folders.push_back(Str((d.path + "/" + FolderName(f)).c_str()));
  Memb<DataBrowserFile> list(32);
  for (auto _ : state) {
    Long n = 0;
    for (const Str &folder : folders) {
      ListLocalFolder(folder, data, &d.index, list);
      n += list.count;
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * FOLDERS * PER_FOLDER);
}
BENCHMARK(BM_ListDataFolderWithIndex)->Unit(benchmark::kMillisecond);

void BM_RecursiveDirectoryIterator(benchmark::State &state) {
  const DataFolder &d = TheFolder();
  struct Row {
    std::string name;
    std::uintmax_t size;
    fs::file_time_type time;
  };
  std::vector<Row> rows;
  for (auto _ : state) {
    rows.clear();
    for (auto &e : fs::recursive_directory_iterator(d.path))
      rows.push_back({e.path().filename().string(), e.is_regular_file() ? e.file_size() : 0, e.last_write_time()});
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * FOLDERS * PER_FOLDER);
}
BENCHMARK(BM_RecursiveDirectoryIterator)->Unit(benchmark::kMillisecond);

// --- the comparison ---

DateTime Time(int second) {
  DateTime t;
  t.year = 2021;
  t.month = 1;
  t.day = 1;
  t.hour = 0;
  t.minute = second / 60;
  t.second = Byte(second % 60);
  return t;
}

// The server's copy of file i of folder f is newer for 1 % of the files.
bool ServerNewer(int f, int i) { return (f * PER_FOLDER + i) % 100 == 7; }

struct Trees {
  Memc<SyncNode> local;
  std::vector<FileServerEntry> server;
  Trees() {
    for (int f = 0; f < FOLDERS; f++) {
      SyncNode &n = local.New();
      n.name = Str(FolderName(f).c_str());
      n.hasLocal = n.localOnDisk = true;
      n.localTime = Time(0);
      FileServerEntry e;
      e.kind = 0;
      e.name = n.name;
      e.changed = Time(0);
      for (int i = 0; i < PER_FOLDER; i++) {
        SyncNode &c = n.children.New();
        c.name = Str(FileName(i).c_str());
        c.hasLocal = c.localOnDisk = c.localIsFile = true;
        c.localTime = Time(10);
        FileServerEntry s;
        s.kind = 1;
        s.name = c.name;
        s.changed = Time(ServerNewer(f, i) ? 20 : 10);
        e.children.push_back(s);
      }
      server.push_back(e);
    }
  }
};

void BM_SyncCompareTrees(benchmark::State &state) {
  static Trees t;
  size_t planned = 0;
  Memc<SyncNode> nodes;
  for (auto _ : state) {
    state.PauseTiming();
    nodes = t.local; // the local side as the disk gave it; the last turn's tree freed here
    state.ResumeTiming();
    MarkRemoteSyncTree(nodes, t.server);
    SyncPlan plan;
    plan.localRoot = u"/data/";
    PlanFolderSyncAll(nodes, plan);
    planned = plan.downloads.size();
    benchmark::DoNotOptimize(planned);
  }
  if (planned != size_t(FOLDERS * PER_FOLDER / 100)) state.SkipWithError("wrong plan");
  state.SetItemsProcessed(state.iterations() * FOLDERS * PER_FOLDER);
}
BENCHMARK(BM_SyncCompareTrees)->Unit(benchmark::kMillisecond);

void BM_SortedMergeOfNameLists(benchmark::State &state) {
  struct Item {
    std::string path;
    int time;
  };
  std::vector<Item> local, server;
  for (int f = 0; f < FOLDERS; f++)
    for (int i = 0; i < PER_FOLDER; i++) {
      std::string p = FolderName(f) + "/" + FileName(i);
      local.push_back({p, 10});
      server.push_back({p, ServerNewer(f, i) ? 20 : 10});
    }
  auto byPath = [](const Item &a, const Item &b) { return a.path < b.path; };
  std::sort(local.begin(), local.end(), byPath);
  std::sort(server.begin(), server.end(), byPath);
  size_t planned = 0;
  for (auto _ : state) {
    std::vector<std::string> downloads, uploads;
    size_t a = 0, b = 0;
    while (a < local.size() || b < server.size()) {
      int c = a == local.size() ? 1 : b == server.size() ? -1 : local[a].path.compare(server[b].path);
      if (c < 0) uploads.push_back(local[a++].path);
      else if (c > 0) downloads.push_back(server[b++].path);
      else {
        if (server[b].time > local[a].time) downloads.push_back(server[b].path);
        else if (server[b].time < local[a].time) uploads.push_back(local[a].path);
        a++, b++;
      }
    }
    planned = downloads.size();
    benchmark::DoNotOptimize(planned);
  }
  if (planned != size_t(FOLDERS * PER_FOLDER / 100)) state.SkipWithError("wrong plan");
  state.SetItemsProcessed(state.iterations() * FOLDERS * PER_FOLDER);
}
BENCHMARK(BM_SortedMergeOfNameLists)->Unit(benchmark::kMillisecond);

// --- thumbnails ---

void BM_MeshThumbnails(benchmark::State &state) {
  static Bool display = (CreateBenchDisplay(64, 64), true);
  benchmark::DoNotOptimize(display);
  char tmpl[] = "/tmp/kv_bench_thumbs_XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  const std::string folder = tmpl;
  {
    Mesh box;
    MeshPart &p = box.parts.add();
    p.geometry.createBox(Box(Vec(-0.5f, -0.5f, -0.5f), Vec(0.5f, 0.5f, 0.5f)));
    box.computeNormals();
    box.buildRender(false);
    box.box = Box(Vec(-0.5f, -0.5f, -0.5f), Vec(0.5f, 0.5f, 0.5f));
    box.pickTechniques();
    if (!box.save(Str((folder + "/box.mesh").c_str()))) std::abort();
  }
  const Str path((folder + "/box.mesh").c_str());
  constexpr int MESHES = 1000;
  Int made = 0;
  for (auto _ : state) {
    for (int i = 0; i < MESHES; i++) {
      ThumbnailRecord r;
      r.path = path;
      ThumbnailQueue::Load(r);
      FinishThumbnail(r);
      made += r.image != nullptr;
    }
  }
  if (made != Int(state.iterations()) * MESHES) state.SkipWithError("a thumbnail was not drawn");
  state.SetItemsProcessed(state.iterations() * MESHES);
  std::error_code ec;
  fs::remove_all(folder, ec);
}
BENCHMARK(BM_MeshThumbnails)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
