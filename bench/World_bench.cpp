// The world on a generated 16 x 16-area world: each area 65 x 65 heights and a material image, its
// terrain as a mesh (the 64 x 64-quad grid of the heights, its render in GL buffers), the same
// triangles as a cooked physics mesh, a path tile built from them, 20 objects and a 32 x 32 path
// grid. The areas are made once per process on a headless 320 x 180 display with physics created.
// Cases: readAreaFile on an area's file with its GL buffers made and its physics BVH built, against
// a raw loader in the benchmark doing the same steps directly (the file read whole, the chunk frames
// and records parsed by hand, glBufferData of the same vertex and index bytes, the BVH built by the
// physics layer from the same cooked bytes, the path tile's and the records' bytes copied); the
// visible areas at stream radius 22 against a plane test of every active area; the main thread's
// frame times while the centre crosses the world at 10 m/s with each frame rendered at 320 x 180 and
// finished, with the loader reading ahead and without it (max_ms, p99_ms and p50_ms counters; the
// same for the world's update alone but the median; the longest frame's index, and the longest
// after the first, which loads the areas around the start; the longest update after the first in
// the main thread's CPU time too).
#include "game/PathMesh.h"
#include "game/PathSettings.h"
#include "game/World.h"
#include "game/WorldObj.h"

#include "BenchDisplay.h"
#include "ObjTypes.h"
#include "RawGL.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Frustum.h"
#include "graphics/Renderer.h"
#include "mesh/MaterialTech.h"
#include "misc/ChunkFile.h"
#include "misc/FileSystem.h"
#include "physics/Cooking.h"
#include "physics/PhysBody.h"
#include "physics/Physics.h"
#include "port/physics/Sdk.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

using namespace KV;

namespace {

typedef std::vector<Byte> Bytes;

constexpr Int W = 320, H = 180, HEIGHTS = 65;
constexpr Flt AREA = 32;

struct BenchObj : Game::Obj {
  Vec p = Vec(0, 0, 0);
  void create(ObjectParams &params) override { p = params.matrix.pos; }
  void setPos(const Vec &v) override { p = v; }
  Vec pos() override { return p; }
  void setMatrix(const Matrix &m) override { p = m.pos; }
  Matrix matrix() override {
    Matrix m;
    m.identity();
    m.pos = p;
    return m;
  }
  Bool update() override { return true; }
  UInt drawMain() override { return 0; }
  void save(File &f) override {
    Game::Obj::save(f);
    f.put(p);
  }
  Bool load(File &f) override { return Game::Obj::load(f) && f.get(&p, 12); }
};
MemvOf<BenchObj> BenchObjs(256);

// Gentle hills over the whole world, so that neighbouring areas meet.
Flt HeightAt(Flt x, Flt z) { return 3 * std::sin(x * 0.05f) * std::cos(z * 0.04f) + 1.5f * std::sin((x + z) * 0.11f) + 5; }

// The headless display (its renderer drawing the world), the materials' techniques, physics, and
// the terrain's material, held for the run so that areas find it in the store.
struct Headless {
  std::string folder;
  MaterialRef terrain;
  Headless() {
    char pattern[] = "/tmp/kvworldbench_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    InstallMaterialTechHooks();
    InstallWorldDrawHooks();
    CreateBenchDisplay(W, H);
    Physics.createTry(1, false, Str(u"Bin"));
    DisplayLockScope lock;
    Display.view(RectangleI(0, 0, W, H), 0.1f, 150, Vec2(0, 1.2f), 0);
    Material m;
    m.reset();
    m.color = Vec4(0.45f, 0.55f, 0.3f, 1);
    const Str file((folder + "/terrain.mtrl").c_str());
    if (!m.save(file)) std::abort();
    terrain.load(file);
  }
};
Headless &TheHeadless() {
  static Headless *h = nullptr;
  if (!h) {
    h = new Headless;
    std::atexit([] {
      {
        DisplayLockScope lock;
        TheWorld.del();
        h->terrain.release();
      }
      Physics.del();
      Display.del();
      Paks.del();
      std::filesystem::remove_all(h->folder);
    });
  }
  return *h;
}

Bytes AreaBytes(Int cx, Int cy) {
  Headless &headless = TheHeadless();
  Game::Area area(VecI2(cx, cy));
  Game::Area::Data d(&area);
  d.heightImage.createSoft(HEIGHTS, HEIGHTS, 1, F32);
  d.materialImage.createSoft(HEIGHTS, HEIGHTS, 1, I8);
  const Flt step = AREA / Flt(HEIGHTS - 1), x0 = Flt(cx) * AREA, z0 = Flt(cy) * AREA;
  for (Int y = 0; y < HEIGHTS; y++)
    for (Int x = 0; x < HEIGHTS; x++) d.heightImage.pixelF(x, y, HeightAt(x0 + Flt(x) * step, z0 + Flt(y) * step));
  // The terrain: a vertex per height, a quad per cell, facing up.
  d.meshes.meshes.setNum(1);
  Mesh &mesh = d.meshes.meshes[0];
  MeshPart &part = mesh.createParts(1).parts[0];
  MeshGeometry &g = part.geometry;
  const Int cells = HEIGHTS - 1;
  g.create(HEIGHTS * HEIGHTS, 0, 0, cells * cells, VTX_NRM | VTX_TEX0);
  for (Int y = 0; y < HEIGHTS; y++)
    for (Int x = 0; x < HEIGHTS; x++) {
      const Int v = y * HEIGHTS + x;
      g.vtx.pos[v] = Vec(x0 + Flt(x) * step, HeightAt(x0 + Flt(x) * step, z0 + Flt(y) * step), z0 + Flt(y) * step);
      g.vtx.tex0[v] = Vec2(Flt(x) / Flt(cells), Flt(y) / Flt(cells));
    }
  for (Int y = 0; y < cells; y++)
    for (Int x = 0; x < cells; x++) {
      const Int v = y * HEIGHTS + x;
      g.quad.ind[y * cells + x] = VecI4(v, v + HEIGHTS, v + HEIGHTS + 1, v + 1);
    }
  g.computeNormals(true);
  // The same triangles for physics (cooked bytes only, as the world build keeps them) and the path
  // tile; then the render's buffers, and the geometry goes.
  if (!d.phys.newPart().createMesh(g) || !d.phys.setStorage(false, true, false)) std::abort();
  PathSettings path;
  path.setAreaSize(AREA);
  d.pathMesh = new _PathMesh;
  if (!d.pathMesh->buildFromArea(g, VecI2(cx, cy), path)) std::abort();
  part.buildRender(true);
  part.setMaterial(headless.terrain, 0);
  mesh.computeBox();
  d.meshes.delGeometry();
  d.meshes.computeBox(false);
  for (Int i = 0; i < 20; i++) {
    AreaObject &o = d.objects.New();
    o.id.generate();
    o.params.setType(true, u"OBJ_STATIC");
    o.params.matrix.pos = Vec((Flt(cx) + 0.5f) * AREA + Flt(i % 5), 0, (Flt(cy) + 0.5f) * AREA);
  }
  d.pathGrid = NewAreaPath();
  d.pathGrid->create(32);
  File f;
  f.writeMemory();
  d.save(f);
  Bytes b(size_t(f.size()));
  f.pos(0);
  f.get(b.data(), Int(b.size()));
  return b;
}

// The world folder, made once per process.
const std::string &WorldFolder() {
  static std::string folder;
  if (folder.empty()) {
    folder = TheHeadless().folder;
    std::filesystem::create_directories(folder + "/w/Game/Area");
    WriteObjTypes(folder);
    for (Int y = 0; y < 16; y++)
      for (Int x = 0; x < 16; x++) {
        const Bytes b = AreaBytes(x, y);
        std::ofstream o(folder + "/w/Game/Area/" + std::to_string(x) + ", " + std::to_string(y), std::ios::binary);
        o.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
      }
  }
  return folder;
}

// --- an area file ---

// The loader's steps as the world takes them: the file read and its data made (GL buffers
// included), then the physics BVH built from the cooked bytes as an area's activation builds it.
void BM_ReadAreaFile_World(benchmark::State &state) {
  const std::string &folder = WorldFolder();
  char cwd[4096];
  if (!getcwd(cwd, sizeof(cwd)) || chdir(folder.c_str())) std::abort();
  GameWorld world;
  world.dataPath = u"w/Game/";
  Long bytes = 0;
  Int vertices = 0, triangles = 0;
  File file;
  for (auto _ : state) {
    Game::Area area(VecI2(3, 4));
    world.readAreaFile(area, file);
    Game::Area::Data *d = area.data;
    if (!d || !d->meshes.meshes.count || !d->phys.parts.count || !d->pathMesh) {
      state.SkipWithError("the area's file did not load");
      break;
    }
    for (Int i = 0; i < d->phys.parts.count; i++) d->phys.parts[i].build();
    if (!d->phys.parts[0].mesh || !d->phys.parts[0].mesh->triangles) {
      state.SkipWithError("the area's physics mesh was not built");
      break;
    }
    const MeshRender &r = d->meshes.meshes[0].parts[0].render;
    vertices = r.vertexCount();
    triangles = Int(r.tris);
    benchmark::DoNotOptimize(d->phys.parts[0].mesh->triangles);
    world.dataAreas.clear();
  }
  {
    File f;
    if (f.read(Str((folder + "/w/Game/Area/3, 4").c_str()))) bytes = f.size();
  }
  if (chdir(cwd)) std::abort();
  state.SetBytesProcessed(Long(state.iterations()) * bytes);
  state.counters["vertices"] = vertices;
  state.counters["triangles"] = triangles;
}
BENCHMARK(BM_ReadAreaFile_World)->Unit(benchmark::kMicrosecond);

// The reference: what a hand-written loader of this file would keep, with the same GL buffers and
// the same physics mesh.
struct RawArea {
  Bytes heights, materials, cells, navTile, navField;
  std::vector<std::string> materialNames;
  std::vector<Bytes> objects;
  GLuint buffers[2] = {0, 0};
  Int vertices = 0, triangles = 0, material = -1;
  Phys::TriangleMesh *bvh = nullptr;
  ~RawArea() {
    if (buffers[0]) {
      DisplayLockScope lock;
      glDeleteBuffers(2, buffers);
    }
    if (bvh) Phys::ReleaseTriangleMesh(bvh);
  }
};

// A bounded reader over the bytes: every read checks what is left.
struct Cursor {
  const Byte *p, *end;
  Bool ok = true;
  Bool need(Long n) { return ok = ok && n >= 0 && end - p >= n; }
  template <typename T> T get() {
    T v{};
    if (need(sizeof(T))) {
      std::memcpy(&v, p, sizeof(T));
      p += sizeof(T);
    }
    return v;
  }
  UInt varUInt() {
    UInt v = 0;
    for (Int shift = 0; shift < 35 && need(1); shift += 7) {
      const Byte b = *p++;
      v |= UInt(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
    ok = false;
    return 0;
  }
  const Byte *take(Long n) {
    if (!need(n)) return nullptr;
    const Byte *at = p;
    p += n;
    return at;
  }
  // A stored text: its length (the top bit for 16-bit characters) and the characters, narrowed.
  std::string text() {
    const UInt n = get<UInt>();
    const Bool wide = (n & 0x80000000u) != 0;
    const Long count = Long(n & 0x7FFFFFFFu);
    const Byte *c = take(count * (wide ? 2 : 1));
    std::string s;
    if (c)
      for (Long i = 0; i < count; i++) s += char(wide ? c[i * 2] : c[i]);
    return s;
  }
};

Bool RawImage(Cursor &c, Bytes &pixels, Int bytesPerPixel) {
  c.take(5);
  const Int w = c.get<Int>(), h = c.get<Int>();
  c.take(4 + 3);
  const Long n = Long(w) * h * bytesPerPixel;
  const Byte *at = c.take(n);
  if (at) pixels.assign(at, at + n);
  return at != nullptr;
}

// The terrain's one mesh of one level and one part, with its render: vertexes and indexes into
// buffers of their own.
void RawMesh(Cursor &c, RawArea &a, const std::unordered_map<std::string, Int> &materials) {
  if (!c.take(4) || std::memcmp(c.p - 4, "MSHG", 4) || c.get<UShort>() != 0 || c.get<UInt>() != 1) {
    c.ok = false;
    return;
  }
  c.take(24);                    // the bundle's box
  c.varUInt();                   // the mesh's version
  c.take(36);                    // box and centre
  if (c.get<Byte>() != 0) c.ok = false; // no levels beside the first
  c.varUInt();
  if (c.get<UInt>() != 1) c.ok = false; // one part
  c.take(4);                     // the level's distance
  c.varUInt();                   // the part's version
  c.take(MESH_PART_NAME + 1 + 1 + 4);
  for (Int m = 0; m < 4; m++) {
    const std::string name = c.text();
    if (m == 0) {
      const auto it = materials.find(name);
      a.material = it == materials.end() ? -1 : it->second;
    }
  }
  // No geometry: the version, components and four counts, all zero.
  c.varUInt();
  c.take(4 + 16);
  c.varUInt(); // the render's version
  c.varUInt();
  const UInt vertexSize = c.get<UInt>(), vertexCount = c.get<UInt>();
  const Byte *vertexes = c.take(Long(vertexSize) * vertexCount);
  c.varUInt();
  const Byte b16 = c.get<Byte>();
  const UInt indexCount = c.get<UInt>();
  const Byte *indexes = c.take(Long(indexCount) * (b16 ? 2 : 4));
  c.take(1 + 4);
  if (c.get<UInt>() != 0) c.ok = false; // no split pieces
  if (!c.ok) return;
  // The display's context is current only under its lock (loader threads make buffers too).
  DisplayLockScope lock;
  glGenBuffers(2, a.buffers);
  glBindBuffer(GL_ARRAY_BUFFER, a.buffers[0]);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexSize) * vertexCount, vertexes, GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, a.buffers[1]);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(indexCount) * (b16 ? 2 : 4), indexes, GL_STATIC_DRAW);
  a.vertices = Int(vertexCount);
  a.triangles = Int(indexCount / 3);
}

// One cooked triangle-mesh part: the BVH built from its bytes.
void RawPhys(Cursor &c, RawArea &a) {
  if (!c.take(4) || std::memcmp(c.p - 4, "PHYS", 4)) {
    c.ok = false;
    return;
  }
  c.varUInt();
  c.take(1);
  const UInt parts = c.get<UInt>();
  c.take(1 + 4);
  for (UInt i = 0; i < parts && c.ok; i++) {
    c.varUInt();
    const Byte type = c.get<Byte>();
    c.take(4);
    if (type != PHYS_MESH || c.get<Byte>() != 0) { // no universal mesh stored
      c.ok = false;
      return;
    }
    const UInt n = c.get<UInt>();
    const Byte *cooked = c.take(n);
    if (c.varUInt() != 0) c.ok = false; // no Bullet bytes
    if (!c.ok) return;
    MemoryReadBuffer in(cooked, n);
    a.bvh = Phys::CreateTriangleMesh(in);
  }
}

Bool RawLoad(const char *path, RawArea &a, const std::unordered_map<std::string, Int> &materials) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return false;
  struct stat st;
  Bytes b;
  if (fstat(fd, &st) == 0) b.resize(size_t(st.st_size));
  const Bool read = !b.empty() && ::read(fd, b.data(), b.size()) == ssize_t(b.size());
  close(fd);
  if (!read || b.size() < 4 || std::memcmp(b.data(), "CHNK", 4)) return false;
  Cursor f{b.data() + 4, b.data() + b.size()};
  while (f.ok && f.need(1) && *f.p == 1) {
    f.take(1);
    const UInt n = f.get<UInt>();
    const Byte *at = f.take(n);
    if (!at) break;
    const std::string name(reinterpret_cast<const char *>(at), n);
    f.get<UInt>(); // the version
    const UInt size = f.get<UInt>();
    const Byte *body = f.take(size);
    if (!body) break;
    Cursor c{body, body + size};
    if (name == "Heightmap") {
      RawImage(c, a.heights, 4);
      RawImage(c, a.materials, 1);
      const Int count = c.get<Int>();
      for (Int i = 0; i < count && c.ok; i++) a.materialNames.push_back(c.text());
    } else if (name == "Mesh") {
      RawMesh(c, a, materials);
    } else if (name == "Phys") {
      RawPhys(c, a);
    } else if (name == "Object") {
      // Each record: varint 0, the UID, then the parameter body: varint 5, flags, matrix, the
      // base's and the type's names, the param and sub-object counts (both 0 here).
      while (c.end - c.p > 17 + 2 + 48 + 8) {
        const Byte *r = c.p + 17 + 2 + 48;
        for (Int k = 0; k < 2; k++) {
          UInt len;
          std::memcpy(&len, r, 4);
          r += 4 + len;
        }
        r += 8;
        if (r > c.end) break;
        a.objects.emplace_back(c.p, r);
        c.p = r;
      }
    } else if (name == "AreaPath") {
      c.take(2);
      RawImage(c, a.cells, 1);
    } else if (name == "PathMesh") {
      c.varUInt();
      const UInt tile = c.get<UInt>();
      if (const Byte *t = c.take(tile)) a.navTile.assign(t, t + tile);
      const UInt field = c.get<UInt>();
      if (const Byte *p = c.take(field)) a.navField.assign(p, p + field);
    }
  }
  return a.buffers[0] && a.bvh && !a.navTile.empty() && a.objects.size() == 20 && a.material == 0;
}

void BM_ReadAreaFile_Raw(benchmark::State &state) {
  const std::string path = WorldFolder() + "/w/Game/Area/3, 4";
  // The loader's material table: the terrain's, by the name the mesh stores.
  const std::unordered_map<std::string, Int> materials{{TheHeadless().folder + "/terrain.mtrl", 0}};
  GLint bound = 0;
  {
    DisplayLockScope lock;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  }
  Int vertices = 0, triangles = 0;
  for (auto _ : state) {
    RawArea a;
    if (!RawLoad(path.c_str(), a, materials)) {
      state.SkipWithError("the raw loader did not read the area");
      break;
    }
    vertices = a.vertices;
    triangles = a.triangles;
    benchmark::DoNotOptimize(a.bvh);
  }
  {
    DisplayLockScope lock;
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(bound)); // the device's binding as it left it
  }
  state.SetBytesProcessed(Long(state.iterations()) * Long(std::filesystem::file_size(path)));
  state.counters["vertices"] = vertices;
  state.counters["triangles"] = triangles;
}
BENCHMARK(BM_ReadAreaFile_Raw)->Unit(benchmark::kMicrosecond);

// --- visible areas ---

struct ViewWorld {
  GameWorld &world = TheWorld;
  WorldView view;
  ViewWorld() {
    // Areas without files: every cell of the ring exists and is active.
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd)) || chdir(WorldFolder().c_str())) std::abort();
    world.setStreamingMode(0, (22 - 2.2f) * 32 + 1);
    world.registerObjType(BenchObjs, 0);
    std::filesystem::create_directories("v/Game");
    if (!world.loadTry("v")) std::abort();
    world.update(Vec2(0, 0));
    if (chdir(cwd)) std::abort();
    view = WorldView::Box(Vec(-40, 10, 0), Vec(1, 0, 0.3f), Flt(22 * 32), 300);
  }
};

void BM_VisibleAreas_World(benchmark::State &state) {
  static ViewWorld v;
  Memc<Game::Area *> out;
  for (auto _ : state) {
    v.world.collectVisibleAreas(out, state.range(0) != 0, v.view);
    benchmark::DoNotOptimize(out.count);
  }
  state.counters["areas"] = Flt(out.count);
  state.counters["active"] = Flt(v.world.activeAreas.count);
}
BENCHMARK(BM_VisibleAreas_World)->Arg(0)->Arg(1);

// The reference: every active area's box against the view's six planes.
void BM_VisibleAreas_EachArea(benchmark::State &state) {
  static ViewWorld v;
  const WorldView &w = v.view;
  // Planes of the box view: normal out, offset; built from its corners (0..7, bits x side, y, far).
  Vec n[6];
  Flt o[6];
  auto plane = [&](Int k, const Vec &normal, const Vec &at) {
    n[k] = normal;
    o[k] = normal.x * at.x + normal.y * at.y + normal.z * at.z;
  };
  const Vec f = w.dir * (1 / w.dir.length()), side = Vec(-f.z, 0, f.x) * (1 / Vec2(f.x, f.z).length());
  plane(0, f, w.corners[4]);
  plane(1, -f, w.corners[0]);
  plane(2, side, w.corners[1]);
  plane(3, -side, w.corners[0]);
  plane(4, Vec(0, 1, 0), w.corners[2]);
  plane(5, Vec(0, -1, 0), w.corners[0]);
  Memc<Game::Area *> out;
  const Flt size = v.world.settings.areaSize;
  for (auto _ : state) {
    out.clear();
    for (Int i = 0; i < v.world.activeAreas.count; i++) {
      Game::Area *a = v.world.activeAreas[i];
      const Vec lo(Flt(a->x) * size, -100, Flt(a->y) * size), hi = lo + Vec(size, 200, size);
      Bool in = true;
      for (Int k = 0; k < 6 && in; k++) {
        // Outside when even the box corner farthest against the normal lies beyond the plane.
        const Vec p(n[k].x > 0 ? lo.x : hi.x, n[k].y > 0 ? lo.y : hi.y, n[k].z > 0 ? lo.z : hi.z);
        in = n[k].x * p.x + n[k].y * p.y + n[k].z * p.z <= o[k];
      }
      if (in) out.add(a);
    }
    benchmark::DoNotOptimize(out.count);
  }
  state.counters["areas"] = Flt(out.count);
}
BENCHMARK(BM_VisibleAreas_EachArea);

// --- streaming ---

void DrawWorld() { TheWorld.draw(WorldView::Current()); }

// The camera behind the centre, 25 m up, looking along the diagonal and down.
void FollowCentre(const Vec2 &centre) {
  const Vec dir = Normalize(Vec(1, -0.7f, 1)), right = Normalize(Vec(dir.z, 0, -dir.x));
  Camera c;
  c.matrix = Matrix(right, Cross(dir, right), dir, Vec(centre.x - 15, 25, centre.y - 15));
  c.makeActive();
}

// The calling thread's CPU time: on a shared machine it tells the update's own work from waiting.
Dbl ThreadCpuMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return Dbl(t.tv_sec) * 1e3 + Dbl(t.tv_nsec) * 1e-6;
}

void BM_Streaming(benchmark::State &state) {
  WorldFolder(); // the display and the areas first
  char cwd[4096];
  if (!getcwd(cwd, sizeof(cwd)) || chdir(WorldFolder().c_str())) std::abort();
  std::vector<Dbl> frames, updates; // whole frames; the world's update alone
  std::vector<Dbl> updateCpu;        // the update's time on the main thread's own clock
  Int drawn = 0;
  for (auto _ : state) {
    GameWorld &world = TheWorld;
    world.setStreamingMode(0, 100);
    world.registerObjType(BenchObjs, 0);
    world.preloadAreas = state.range(0) != 0;
    if (!world.loadTry("w")) std::abort();
    frames.clear();
    updates.clear();
    updateCpu.clear();
    for (Int i = 0; i < 3600; i++) { // 60 s of 1/60 frames at 10 m/s along the world's diagonal
      const Flt t = Flt(i) / 60;
      const Vec2 centre(20 + t * 7.07f, 20 + t * 7.07f);
      const auto start = std::chrono::steady_clock::now();
      const Dbl cpuStart = ThreadCpuMs();
      world.update(centre);
      updateCpu.push_back(ThreadCpuMs() - cpuStart);
      updates.push_back(std::chrono::duration<Dbl, std::milli>(std::chrono::steady_clock::now() - start).count());
      {
        DisplayLockScope lock;
        FollowCentre(centre);
        Frustum::setFromCamera();
        Renderer.render(DrawWorld);
        glFinish();
        drawn = std::max(drawn, world.drawAreas.count);
      }
      frames.push_back(std::chrono::duration<Dbl, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    world.del();
  }
  if (chdir(cwd)) std::abort();
  // Which frames were the longest: the first one loads the areas around the start.
  state.counters["max_frame"] = Dbl(std::max_element(frames.begin(), frames.end()) - frames.begin());
  state.counters["update_max_frame"] = Dbl(std::max_element(updates.begin(), updates.end()) - updates.begin());
  state.counters["max_after_first_ms"] = frames.size() > 1 ? *std::max_element(frames.begin() + 1, frames.end()) : 0;
  state.counters["update_max_after_first_ms"] = updates.size() > 1 ? *std::max_element(updates.begin() + 1, updates.end()) : 0;
  state.counters["update_cpu_max_after_first_ms"] = updateCpu.size() > 1 ? *std::max_element(updateCpu.begin() + 1, updateCpu.end()) : 0;
  std::sort(frames.begin(), frames.end());
  std::sort(updates.begin(), updates.end());
  state.counters["drawn_areas"] = Flt(drawn);
  state.counters["update_max_ms"] = updates.back();
  state.counters["update_p99_ms"] = updates[updates.size() * 99 / 100];
  state.counters["max_ms"] = frames.back();
  state.counters["p99_ms"] = frames[frames.size() * 99 / 100];
  state.counters["p50_ms"] = frames[frames.size() / 2]; // the rendered frame without loads
}
BENCHMARK(BM_Streaming)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
