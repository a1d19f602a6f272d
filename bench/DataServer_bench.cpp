// The data server over loopback. A folder of 1,000 files (4 KB to 4 MB, 200 MB in all) downloaded
// by the Data Browser's transfers (three connections, the disk worker, the compressors) beside
// `tar c | tar x` of the same folder through a pipe: with compression off (files of an already
// compressed kind, sent as they are) and with LZMA on (a 20 MB share of the folder, compressible
// files: time and ratio). Then 50 clients listing and fetching at once: requests per second and
// the slowest answer.
#include "edit/server/FileClient.h"
#include "edit/server/FileServer.h"
#include "misc/compress/Compress.h"
#include "port/os/Time.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace KV;
namespace fs = std::filesystem;

namespace {

// Generates folders of files, serves them from a FileServer updated on its own thread, and
// measures clients that fetch them over loopback. A download starts a Server and a Browser, waits
// for the logins, asks for the tree, lets planFolderSync() turn it into a list of downloads and
// polls until that plan is done. The tar pipe then copies the same source into a sibling folder
// for comparison. The last benchmark uses plain connections instead, one a thread, sharing atomics
// for failures and the slowest answer. Times are handed over by hand, so setup and the tar runs
// stay out of the reported time.
struct Folder {
  std::string path;
  Long bytes = 0;
  Folder(const char *name, Int files, Long total, const char *ext, Bool compressible) {
    path = std::string("/tmp/kv_dsbench_") + name;
    fs::remove_all(path);
    fs::create_directories(path + "/src/a/b");
    // Sizes from 4 KB up to 4 MB on a geometric spread, scaled to the total.
    std::vector<Long> sizes(files);
    Long sum = 0;
    // The spread repeats every 100 files: i = 0 gives 4096 bytes and i = 99 gives 4096 * 1024,
    // which is 4 MiB.
    for (Int i = 0; i < files; i++) sum += sizes[i] = Long(4096.0 * std::pow(1024.0, Dbl(i % 100) / 99));
    std::string block(4 << 20, 0);
    // A fixed seed gives the same bytes on every run. The compressible kind uses just the letters
    // a to h, the other kind the whole range of a byte.
    UInt x = 12345;
    for (char &c : block) {
      x = x * 1103515245u + 12345u;
      c = compressible ? char('a' + (x >> 16) % 8) : char(x >> 24);
    }
    for (Int i = 0; i < files; i++) {
      // Small files may be raised to the minimum, so the total is only near the one asked for. In
      // the LZMA folder f1 has 4393 bytes before scaling, about 1,490 after it, and is lifted to
      // 4096.
      Long size = std::max<Long>(4096, Long(Dbl(sizes[i]) * Dbl(total) / Dbl(sum)));
      size = std::min<Long>(size, Long(block.size()));
      std::string name = path + "/src/" + (i % 3 == 0 ? "a/" : i % 3 == 1 ? "a/b/" : "") + "f" + std::to_string(i) + ext;
      // Files start at different offsets in the block, up to 1023, so that they are not copies of
      // one beginning. Writing 1024 bytes less keeps the read inside the block; a size of 4096
      // leaves a file of 3072.
      std::ofstream(name, std::ios::binary).write(block.data() + (i * 7919) % 1024, std::streamsize(size - 1024 > 0 ? size - 1024 : size));
      bytes += size - 1024 > 0 ? size - 1024 : size;
    }
  }
  ~Folder() { fs::remove_all(path); }
};

// Runs a file server for as long as the object lives. The settings are made before listen(), and
// the updater starts last, so its thread never meets a half-configured server.
struct Server {
  Edit::FileServer server;
  std::atomic<bool> stop{false};
  std::thread updater;
  explicit Server(const std::string &root) {
    server.root(root.c_str());
    server.secret("bench");
    server.maxClients = 200;
    server.listen();
    updater = std::thread([this] {
      while (!stop) {
        server.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~Server() {
    stop = true;
    // The updater has to be finished before del(), or it could call update() on a server being
    // taken down.
    updater.join();
    server.del();
  }
};

struct Browser : Edit::DataBrowserTransfers {
  std::atomic<int> logins{0};
  std::atomic<bool> planned{false};
  // Disconnects here and not later, because once this destructor is done the counters and the
  // overrides below no longer exist for a callback to use.
  ~Browser() override { disconnect(); }
  void loggedIn(DataServerClient &) override { logins++; }
  // Plans a download for every file in the tree, with no comparison, since the destination starts
  // out empty. Folders only lead the walk on, so an empty one adds nothing.
  void planFolderSync(SyncPlan &plan, const std::vector<FileServerEntry> &tree) override {
    std::function<void(const std::vector<FileServerEntry> &, const Str &)> walk = [&](const std::vector<FileServerEntry> &es,
                                                                                      const Str &under) {
      for (const FileServerEntry &e : es) {
        // The top level has no leading slash: "a", then "a/b", then "a/b/f1.zip". The same path is
        // appended to dataFolder for the local name.
        Str remote = under.length() ? under + "/" + e.name : e.name;
        if (e.kind)
          plan.downloads.push_back({dataFolder + remote, remote});
        else
          walk(e.children, remote);
      }
    };
    walk(tree, plan.remoteRoot);
    // Set last, after the list is filled, since Download() polls it.
    planned = true;
  }
};

// One folder synchronisation into an empty folder; seconds.
Dbl Download(const std::string &src, const std::string &dst) {
  fs::remove_all(dst);
  fs::create_directories(dst);
  Server s(src);
  // Declared after the server so that it is destroyed first and disconnects while the server still
  // runs.
  Browser b;
  // The slash is needed because planFolderSync() joins dataFolder and the remote path directly.
  b.dataFolder = (dst + "/").c_str();
  // Timing starts before the connect, so logging in counts as part of the download; clearing the
  // destination and starting the server do not.
  UInt start = OS::TimerMs();
  if (!b.connect(s.server.address(), "u", "bench", false)) return -1;
  while (b.logins < 3 && OS::TimerMs() - start < 10000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  b.requestTree("");
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Taken after the sleep and released each turn, so the transfers are not held up while this
    // thread waits.
    ThreadLockGuard g(b.lock);
    // planned is needed beside planActive to tell a plan that has finished from one not made yet.
    // Ten minutes end the wait in any case.
    if ((b.planned && !b.planActive) || OS::TimerMs() - start > 600000) break;
  }
  return Dbl(OS::TimerMs() - start) / 1000;
}

// synced: then the destination's file system put on the device, as our downloads are (each file
// synced before it replaces the old one).
Dbl Tar(const std::string &src, const std::string &dst, Bool synced = false) {
  fs::remove_all(dst);
  fs::create_directories(dst);
  // The old copy is removed before the clock starts, so a second run into the same folder is not
  // charged for the deletion.
  auto t0 = std::chrono::steady_clock::now();
  std::string cmd = "tar c -C '" + src + "' . | tar x -C '" + dst + "'" + (synced ? " && sync -f '" + dst + "'" : "");
  if (std::system(cmd.c_str()) != 0) return -1;
  return std::chrono::duration<Dbl>(std::chrono::steady_clock::now() - t0).count();
}

void BM_DownloadFolderUncompressed(benchmark::State &state) {
  Folder f("plain", 1000, 200ll << 20, ".zip", false);
  Dbl ours = 0, tar = 0, tarSynced = 0;
  for (auto _ : state) {
    ours = Download(f.path + "/src", f.path + "/dst");
    tar = Tar(f.path + "/src", f.path + "/tar");
    tarSynced = Tar(f.path + "/src", f.path + "/tar", true);
    state.SetIterationTime(ours);
  }
  state.counters["MB"] = Dbl(f.bytes) / 1e6;
  state.counters["server_s"] = ours;
  state.counters["tar_s"] = tar;
  // Tar() gives -1 when the command fails, and the ratio is then reported as 0.
  state.counters["ratio_to_tar"] = tar > 0 ? ours / tar : 0;
  state.counters["tar_synced_s"] = tarSynced;
  state.counters["ratio_to_synced_tar"] = tarSynced > 0 ? ours / tarSynced : 0;
}
BENCHMARK(BM_DownloadFolderUncompressed)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DownloadFolderLzma(benchmark::State &state) {
  Folder f("lzma", 100, 20ll << 20, ".dat", true);
  Dbl ours = 0, tar = 0;
  for (auto _ : state) {
    ours = Download(f.path + "/src", f.path + "/dst");
    tar = Tar(f.path + "/src", f.path + "/tar");
    state.SetIterationTime(ours);
  }
  // The ratio of what LZMA level 1 makes of one file like those sent.
  std::ifstream in(f.path + "/src/a/b/f1.dat", std::ios::binary);
  // f1 lies in a/b because 1 % 3 is 1. The string must outlive plain, which is set up on its
  // memory.
  std::string one((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  File plain(one.data(), Long(one.size())), packed;
  packed.writeMemory();
  Compress(plain, packed, COMPRESS_LZMA, 1, false);
  state.counters["MB"] = Dbl(f.bytes) / 1e6;
  state.counters["server_s"] = ours;
  state.counters["tar_s"] = tar;
  state.counters["lzma_ratio"] = one.size() ? Dbl(packed.size()) / Dbl(one.size()) : 0;
}
BENCHMARK(BM_DownloadFolderLzma)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FiftyClientsListAndFetch(benchmark::State &state) {
  const Int clients = 50, requests = 200;
  std::string root = "/tmp/kv_dsbench_many";
  fs::remove_all(root);
  fs::create_directories(root + "/d");
  for (Int i = 0; i < 20; i++) std::ofstream(root + "/d/f" + std::to_string(i) + ".zip") << std::string(4096, char('a' + i));
  Server s(root);
  std::atomic<int> failed{0};
  std::atomic<UInt> slowest{0};
  Dbl seconds = 0;
  for (auto _ : state) {
    std::vector<std::thread> threads;
    auto t0 = std::chrono::steady_clock::now();
    for (Int c = 0; c < clients; c++)
      threads.emplace_back([&, c] {
        Connection k;
        k.secret("bench", 5);
        if (!k.connect(s.server.address()) || !SendVersion(k) || !SendLogin(k, "u", "bench")) {
          failed++;
          return;
        }
        // Reads messages until one begins with the wanted code, passing over others. It fails
        // after ten seconds, or at once when the connection is gone.
        auto wait = [&](Byte code) {
          UInt start = OS::TimerMs();
          while (OS::TimerMs() - start < 10000)
            if (k.receive(10)) {
              if (k.getByte() == code) return true;
            } else if (k.state() == CONNECTION_NONE) {
              return false;
            }
          return false;
        };
        if (!wait(FS_LOGIN_RESULT)) {
          failed++;
          return;
        }
        // Even turns fetch a file and odd turns list the folder. Adding c spreads the clients over
        // the 20 files: client 0 begins with f0, client 1 with f1.
        for (Int r = 0; r < requests; r++) {
          UInt start = OS::TimerMs();
          Bool ok = r % 2 ? SendList(k, "d") && wait(FS_LIST_RESULT)
                          : SendGet(k, ("d/f" + std::to_string((c + r) % 20) + ".zip").c_str(), "") && wait(FS_FILE);
          if (!ok) failed++;
          UInt took = OS::TimerMs() - start, was = slowest;
          // Keeps the maximum without a lock. A failed exchange reloads was: with took 12 and was
          // 9, if another thread has stored 15 in the meantime, was becomes 15 and the loop ends.
          while (took > was && !slowest.compare_exchange_weak(was, took)) {
          }
        }
      });
    for (std::thread &t : threads) t.join();
    seconds = std::chrono::duration<Dbl>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(seconds);
  }
  // Divides the 50 * 200 = 10000 requests intended by a time that includes connecting and logging
  // in, so read it together with the failed counter.
  state.counters["requests_per_s"] = Dbl(clients * requests) / seconds;
  state.counters["slowest_ms"] = Dbl(slowest.load());
  state.counters["failed"] = failed.load();
  fs::remove_all(root);
}
BENCHMARK(BM_FiftyClientsListAndFetch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
