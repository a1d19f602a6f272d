// The world's object update pass over 10,000 objects in 100 active areas (a 10 x 10 world, all
// active, 100 objects an area) against a loop calling the same virtual update on the same objects
// in the same order (goal: at most 1.2x its time), against one that also makes the dependency
// call, and against one that takes every step the world's pass takes (the object's stamp read and
// written, the dependency call, the update and its result read). The update moves the object by its velocity and turns it back at the area's edge, as a
// simple mover does.
#include "game/World.h"
#include "game/WorldObj.h"

#include "ObjTypes.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace KV;

namespace {

struct Mover : Game::Obj {
  Vec p = Vec(0, 0, 0), v = Vec(0.01f, 0, -0.01f);
  Vec lo, hi;
  void create(ObjectParams &params) override {
    p = params.matrix.pos;
    lo = Vec(Floor(p.x / 32) * 32.0f, 0, Floor(p.z / 32) * 32.0f);
    hi = lo + Vec(32, 0, 32);
  }
  void setPos(const Vec &to) override { p = to; }
  Vec pos() override { return p; }
  void setMatrix(const Matrix &m) override { p = m.pos; }
  Matrix matrix() override {
    Matrix m;
    m.identity();
    m.pos = p;
    return m;
  }
  Bool update() override {
    p += v;
    if (p.x < lo.x || p.x >= hi.x) v.x = -v.x;
    if (p.z < lo.z || p.z >= hi.z) v.z = -v.z;
    return true;
  }
  UInt drawMain() override { return 0; }
};
MemvOf<Mover> Movers(1024);

struct MoverWorld {
  std::string folder;
  MoverWorld() {
    char pattern[] = "/tmp/kvobjbench_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    std::filesystem::create_directories(folder + "/w/Game/Area");
    WriteObjTypes(folder);
    for (Int y = 0; y < 10; y++)
      for (Int x = 0; x < 10; x++) { // empty area files: the areas exist, all active in mode 1
        File f;
        if (!f.write(Str((folder + "/w/Game/Area/" + std::to_string(x) + ", " + std::to_string(y)).c_str()))) std::abort();
        f.put("CHNK", 4);
        f.putByte(0);
      }
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd)) || chdir(folder.c_str())) std::abort();
    TheWorld.setStreamingMode(1, 0);
    TheWorld.registerObjType(Movers, 0);
    if (!TheWorld.loadTry("w")) std::abort();
    TheWorld.update(Vec2(0, 0));
    ObjectParams params;
    params.setType(true, u"OBJ_STATIC");
    for (Int y = 0; y < 10; y++)
      for (Int x = 0; x < 10; x++)
        for (Int i = 0; i < 100; i++) {
          params.matrix.pos = Vec(Flt(x) * 32 + 1 + Flt(i % 10) * 3, 0, Flt(y) * 32 + 1 + Flt(i / 10) * 3);
          if (!TheWorld.spawnObject(params, params.matrix)) std::abort();
        }
    if (TheWorld.activeAreas.count != 100 || Movers.count() != 10000 || chdir(cwd)) std::abort();
  }
  ~MoverWorld() {
    TheWorld.setStreamingMode(1, 0);
    std::filesystem::remove_all(folder);
  }
};

MoverWorld &World() {
  static MoverWorld w;
  return w;
}

void BM_UpdateObjects_World(benchmark::State &state) {
  World();
  for (auto _ : state) {
    TheWorld.updateStamp++; // a new frame: every object is due once
    TheWorld.updateObjects();
  }
  state.SetItemsProcessed(Long(state.iterations()) * Movers.count());
}
BENCHMARK(BM_UpdateObjects_World);

// The reference: the same areas and objects in the same order, each object's update called.
void BM_UpdateObjects_Loop(benchmark::State &state) {
  World();
  const Memc<Game::Area *> &areas = TheWorld.activeAreas;
  for (auto _ : state) {
    for (Int a = 0; a < areas.count; a++) {
      const Memc<Game::Obj *> &list = areas[a]->objects;
      for (Int i = list.count - 1; i >= 0; i--) list[i]->update();
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(Long(state.iterations()) * Movers.count());
}
BENCHMARK(BM_UpdateObjects_Loop);

// The same loop making both virtual calls the world makes for each object: its dependency, then
// its update (no stamps: nothing depends on another here).
void BM_UpdateObjects_LoopWithDependency(benchmark::State &state) {
  World();
  const Memc<Game::Area *> &areas = TheWorld.activeAreas;
  for (auto _ : state) {
    for (Int a = 0; a < areas.count; a++) {
      const Memc<Game::Obj *> &list = areas[a]->objects;
      for (Int i = list.count - 1; i >= 0; i--) {
        Game::Obj &o = *list[i];
        if (!o.dependsOn()) o.update();
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(Long(state.iterations()) * Movers.count());
}
BENCHMARK(BM_UpdateObjects_LoopWithDependency);

// Every step of the world's pass written inline: a stamp that is this frame's skips the object,
// else the stamp is set, the dependency asked for and the update called; a false result would
// remove the object (none here does, and nothing depends on another).
void BM_UpdateObjects_LoopSameSteps(benchmark::State &state) {
  World();
  const Memc<Game::Area *> &areas = TheWorld.activeAreas;
  Long removed = 0;
  for (auto _ : state) {
    const Byte stamp = ++TheWorld.updateStamp;
    for (Int a = 0; a < areas.count; a++) {
      const Memc<Game::Obj *> &list = areas[a]->objects;
      for (Int i = list.count - 1; i >= 0; i--) {
        Game::Obj &o = *list[i];
        if (o.updateStamp == stamp) continue;
        o.updateStamp = stamp;
        if (!o.dependsOn() && !o.update()) removed++;
      }
    }
    benchmark::ClobberMemory();
  }
  if (removed) state.SkipWithError("an update asked for its removal");
  state.SetItemsProcessed(Long(state.iterations()) * Movers.count());
}
BENCHMARK(BM_UpdateObjects_LoopSameSteps);

} // namespace
