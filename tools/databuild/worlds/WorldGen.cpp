// The world generator: source, editor world, world build, the finished folder put in place.
// Sections: names and files, placements, the editor world, the build, the step.
#include "tools/databuild/worlds/WorldGen.h"

#include "edit/world/WorldBuild.h"
#include "edit/world/WorldEditor.h"
#include "game/ObjectParams.h"
#include "graphics/Shader.h"
#include "math/Random.h"
#include "misc/FileSystem.h"
#include "misc/PakCreate.h"
#include "misc/PakSet.h"
#include "misc/Text.h"
#include "misc/compress/Compress.h"
#include "physics/Physics.h"
#include "port/os/Utf8.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/worlds/ObjectsStep.h"
#include "tools/databuild/worlds/NoTechniques.h"
#include "tools/databuild/worlds/SourceText.h"
#include "tools/databuild/worlds/WorldSource.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace KV {

namespace {

// --- names and files ---
Str Text(const std::string &utf8) { return Str(OS::TextFromUtf8(utf8.c_str()).c_str()); }
std::string Utf8(const Str &text) { return OS::Utf8FromText(text.text()); }

constexpr double POLL_SECONDS = 0.041;

// Xor and multiply with unsigned wrap-around, the same on each run, as std::hash needn't be. It
// seeds the ids of a world, so another formula gives the same source other ids.
UInt HashName(const std::string &s) {
  UInt h = 2166136261u;
  for (char c : s) h = (h ^ Byte(c)) * 16777619u;
  return h;
}

UID NextId(RandomGenerator &r) {
  UID id;
  // Ids depend on the order of the calls: objects area by area, then lakes, then waypoints. An
  // object added early shifts the ids of what follows it.
  for (UInt &w : id.i) w = r.next();
  return id;
}

// --- placements ---
struct Placement {
  std::string set;
  Int line = 0;
  Flt x = 0, z = 0, yaw = 0, lift = 0;
  Vec scale = Vec(1, 1, 1);
  Bool scaled = false;
  // Below zero means not given; placeObject then leaves the base set's own value.
  Int access = -1, path = -1;
};

// The ground's bilinear height and its slope from the samples, as the editor samples its images.
Flt SampledHeight(const WorldSource &s, Flt x, Flt z) {
  // floor, not a cast, keeps tx and tz in 0..1 left of zero as well. With a step of 2, x = 5 gives
  // fx 2.5, so samples 2 and 3 are mixed half and half.
  const Flt step = s.sampleStep(), fx = x / step, fz = z / step;
  const Flt gx = std::floor(fx), gz = std::floor(fz), tx = fx - gx, tz = fz - gz;
  const Int ix = Int(gx), iz = Int(gz);
  const Flt a = s.sampleHeight(ix, iz), b = s.sampleHeight(ix + 1, iz);
  const Flt c = s.sampleHeight(ix, iz + 1), d = s.sampleHeight(ix + 1, iz + 1);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * tz;
}
Flt SlopeDegrees(const WorldSource &s, Flt x, Flt z) {
  const Flt e = s.sampleStep();
  const Flt dx = SampledHeight(s, x - e, z) - SampledHeight(s, x + e, z);
  const Flt dz = SampledHeight(s, x, z - e) - SampledHeight(s, x, z + e);
  // (dx, 2e, dz) is the ground's normal before scaling, and its unit y is the cosine of the slope.
  // Ground that rises 1 per 1 along x has dx = -2e, ny about 0.707 and a slope of 45 degrees.
  const Flt ny = 2 * e / std::sqrt(dx * dx + dz * dz + 4 * e * e);
  // Rounding may push ny just above 1, where acos gives no number.
  return std::acos(std::clamp(ny, -1.0f, 1.0f)) * 57.2957795f;
}

void Place(const WorldSource &s, std::vector<Placement> &out) {
  for (const WorldSource::Object &o : s.objects) {
    Placement p;
    p.set = o.set;
    p.line = o.line;
    p.x = o.x;
    p.z = o.z;
    p.yaw = o.yaw;
    p.lift = o.lift;
    p.scale = o.scale;
    // Marks a scale given by the placement, which placeObject then flags as an override of the
    // base.
    p.scaled = o.scale != Vec(1, 1, 1);
    p.access = o.access;
    p.path = o.path;
    out.push_back(p);
  }
  for (const WorldSource::Scatter &c : s.scatters) {
    RandomGenerator r;
    // Each scatter starts its own generator from its own seed, so editing one leaves the places of
    // the others as they were.
    r.seed(c.seed, 0x243F6A88u, 0x85A308D3u);
    // A steep place is skipped; up to ten tries per wanted object keep the count near COUNT on rough land.
    Int placed = 0;
    for (Int tries = 0; placed < c.count && tries < c.count * 10; tries++) {
      Placement p;
      p.set = c.set;
      p.line = c.line;
      // Position, turn and scale are drawn before the slope test, in this order; another order or
      // a skipped draw moves everything that follows in the scatter.
      p.x = r.range(c.x0, c.x1);
      p.z = r.range(c.z0, c.z1);
      p.yaw = r.upTo(360);
      const Flt k = r.range(c.scale0, c.scale1);
      p.scale = Vec(k, k, k);
      p.scaled = c.scale0 != 1 || c.scale1 != 1;
      if (SlopeDegrees(s, p.x, p.z) > c.slopeMax) continue;
      out.push_back(p);
      placed++;
    }
  }
}

// --- the editor world ---
Edit::GlobalType *TypeOf(const Memv &objects) {
  // Finds the type by the address of the editor's container. registerGlobalTypes() must have run
  // first; without a match the result is null.
  Edit::WorldEditor &we = Edit::WorldEditorObj;
  for (Int i = 0; i < we.globalTypes.count(); i++)
    if (we.globalTypes.elm(i).objects == &objects) return &we.globalTypes.elm(i);
  return nullptr;
}

// Writes the source into the editor's one global world, one area at a time. It holds references to
// GenerateWorld's variables and must end before them; GenerateWorld fills the members by position,
// so a new member needs its place there too.
struct EditorWorld {
  const WorldSource &src;
  WorldGenReport &report;
  std::string &error;
  const WorldGenOptions &options;
  RandomGenerator ids;
  std::vector<MaterialRef> materials;

  Bool poll(double fraction, const char *stage) {
    if (!options.poll) return true;
    return options.poll(fraction, stage);
  }

  // The heights and material weights of one area from the samples of the whole grid.
  void fillTerrain(Edit::Area &area) {
    Edit::AreaHeightmap &hm = *area.heightmap;
    const Int res = hm.resolution();
    Int index[3] = {0, 0, 0};
    // The palette belongs to the area's height map, so the indices are looked up for each area
    // anew.
    for (size_t i = 0; i < materials.size(); i++) index[i] = hm.paletteIndex(materials[i]);
    for (Int j = 0; j < res; j++)
      for (Int i = 0; i < res; i++) {
        // Neighbours share their border samples, hence res - 1: with a res of 33, area 1 begins at
        // sample 32, the last one of area 0, and no gap opens between them.
        const Int gx = area.xy.x * (res - 1) + i, gz = area.xy.y * (res - 1) + j;
        // Heights are kept as a share of the area's size: 16 in an area of 64 is stored as 0.25.
        hm.h(i, j) = src.sampleHeight(gx, gz) / src.areaSize;
        Flt w[3];
        src.sampleWeights(gx, gz, w);
        // Indices packed to the front, largest weight first.
        Int order[3] = {0, 1, 2};
        // Weights 0.2, 0, 0.8 give the order 2, 0, 1, so material 2 is packed first, then 0, and
        // the empty 1 is left out. The stable sort keeps equal weights in source order, the same
        // on each run.
        std::stable_sort(order, order + 3, [&](Int a, Int b) { return w[a] > w[b]; });
        Byte *packed = hm.indexAt(i, j);
        Flt *weights = hm.weightAt(i, j);
        for (Int k = 0; k < 4; k++) packed[k] = 0;
        for (Int k = 0; k < 3; k++) weights[k] = 0;
        Int n = 0;
        // A source may name fewer than three materials; weights without one are passed over.
        for (Int k = 0; k < 3; k++)
          if (w[order[k]] > 0 && size_t(order[k]) < materials.size()) {
            packed[n] = Byte(index[order[k]]);
            weights[n] = w[order[k]];
            n++;
          }
      }
    hm.updateBox();
  }

  Bool placeObject(Edit::Area &area, const Placement &p) {
    const std::string setName = "obj/" + p.set + ".obj";
    File probe;
    // Opened just to see that the set exists, so that a missing one is reported with the line that
    // asked for it.
    if (!probe.read(Text(setName))) {
      error = src.file + ":" + std::to_string(p.line) + ": there is no object set \"" + setName + "\"";
      return false;
    }
    probe.close();
    Edit::Obj &o = Edit::WorldEditorObj.newObject();
    ObjectParamsRef base;
    base.get(Text(setName).text());
    o.params.setBase(base);
    const ObjectParams &b = *base;
    Matrix m;
    // The lengths of the base's axes are its scale; a base at 2 placed at 1.5 comes out at 3. The
    // base's own turn isn't taken over.
    m.setScale(Vec(b.matrix.x.length() * p.scale.x, b.matrix.y.length() * p.scale.y, b.matrix.z.length() * p.scale.z));
    m.rotateY(p.yaw * 0.0174532925f);
    m.pos = Vec(p.x, area.heightAt(Vec2(p.x, p.z)) + p.lift, p.z);
    o.params.matrix = m;
    if (p.scaled) o.params.overrideFlags |= OBJ_OVR_SCALE;
    if (p.access >= 0) o.params.setInt1(true, p.access);
    if (p.path >= 0) o.params.setInt2(true, p.path);
    o.id = NextId(ids);
    o.attach(false);
    o.createClass();
    report.objects++;
    return true;
  }

  Bool write(const std::string &worldFolder, const std::vector<Placement> &placements) {
    Edit::WorldEditor &we = Edit::WorldEditorObj;
    const Str world = Text(worldFolder);
    if (!FolderCreate(world + u"/Edit")) {
      error = worldFolder + ": can't make the editor world";
      return false;
    }
    we.openSession(world, world + u"/Temp generator");
    // The editor object is global and serves the worlds one after another, so the settings of the
    // last one are cleared first.
    we.settings.reset();
    we.settings.world.setAreaSize(src.areaSize).setHeightmapRes(src.heights).setPathRes(src.pathRes);
    we.settings.path.areaSize = src.areaSize;
    we.terrainDetail = 0;
    we.gridLevel = 0;
    we.physStorage[0] = true; // the geometry and the cooked forms: Bullet's form holds addresses
    we.physStorage[1] = true;
    we.physStorage[2] = false;
    materials.clear();
    for (const WorldSource::Material &m : src.materials) {
      File probe;
      if (!probe.read(Text(m.name))) {
        error = src.file + ": there is no material \"" + m.name + "\"";
        return false;
      }
      MaterialRef ref;
      ref.get(Text(m.name).text());
      materials.push_back(ref);
    }
    we.brushMaterial = materials[0];
    we.saveSettings();

    // Placements by cell, in source order within each.
    std::vector<std::vector<const Placement *>> byCell(size_t(src.areasX * src.areasZ));
    for (const Placement &p : placements) {
      const VecI2 c = we.areaCell(Vec(p.x, 0, p.z));
      // Placements are checked before the first area is written, so a misplaced object fails early
      // and with its line.
      if (c.x < 0 || c.y < 0 || c.x >= src.areasX || c.y >= src.areasZ) {
        error = src.file + ":" + std::to_string(p.line) + ": the object at " + std::to_string(p.x) + " " +
                std::to_string(p.z) + " is outside the areas";
        return false;
      }
      byCell[size_t(c.y * src.areasX + c.x)].push_back(&p);
    }

    const Int total = src.areasX * src.areasZ;
    for (Int z = 0; z < src.areasZ; z++)
      for (Int x = 0; x < src.areasX; x++) {
        Edit::Area &area = *we.getArea(VecI2(x, z));
        // The order matters: the height map has to exist before it is filled, and be filled before
        // objects take their height from it.
        area.loadData();
        area.ensureHeightmap(false, false);
        fillTerrain(area);
        for (const Placement *p : byCell[size_t(z * src.areasX + x)])
          if (!placeObject(area, *p)) return false;
        area.setChanged(false);
        area.unloadData(); // saved into the session, then freed: memory stays one area's
        report.areas++;
        // Writing takes the first half of the bar: the third of 4 areas reports 0.375. A stop
        // leaves error empty, and GenerateWorld fills it in.
        if (!poll(0.5 * (z * src.areasX + x + 1) / total, "Writing Areas")) {
          report.stopped = true;
          return false;
        }
      }

    for (const WorldSource::Lake &l : src.lakes) {
      Edit::Lake &lake = we.lakes.add();
      lake.type = TypeOf(we.lakes);
      we.lakeList.add(&lake);
      lake.id = NextId(ids);
      lake.depth = l.depth;
      Memc<Vec> &poly = lake.polys.New();
      for (const Vec2 &p : l.points) poly.add(Vec(p.x, l.height, p.y));
      lake.changed();
    }
    for (const WorldSource::Waypoint &w : src.waypoints) {
      Edit::Waypoint &wp = we.waypoints.add();
      wp.type = TypeOf(we.waypoints);
      we.waypointList.add(&wp);
      wp.id = NextId(ids);
      wp.name = Text(w.name);
      wp.waypoint.loopMode = Byte(w.mode);
      wp.waypoint.points.setNum(Int(w.points.size()));
      // The areas are already unloaded here, so the heights come from the source's samples.
      for (size_t i = 0; i < w.points.size(); i++)
        wp.waypoint.points[Int(i)].pos = Vec(w.points[i].x, SampledHeight(src, w.points[i].x, w.points[i].y), w.points[i].y);
      wp.waypoint.updateDistances();
      wp.changed();
    }
    if (!we.saveWorld(world)) {
      error = worldFolder + ": can't save the editor world";
      return false;
    }
    return true;
  }
};

// --- the build ---
Bool AnyFile(const fs::path &folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) return true;
  return false;
}

// Starts the build, which runs beside this thread, and watches it until it is no longer active.
// The result is false for a refused start, a refused folder or a stop.
Bool RunBuild(const WorldGenOptions &o, const std::string &gameWorld, WorldGenReport &report, std::string &error) {
  Edit::WorldBuildSetup setup;
  setup.allAreas = true;
  setup.gameWorldPath = Text(gameWorld);
  setup.gameDataPath = setup.gameWorldPath + u"/Game/";
  if (!Edit::WorldBuildStart(setup)) {
    error = "can't start the world build";
    return false;
  }
  const fs::path areaFolder = fs::path(gameWorld) / "Game" / "Area";
  while (Edit::WorldBuildActive()) {
    std::this_thread::sleep_for(std::chrono::duration<double>(POLL_SECONDS));
    // SIGKILL can't be caught: no destructor or clean-up runs, and the part folder stays behind
    // for the next run to remove.
    if (o.dieAtFirstAreaFile && AnyFile(areaFolder)) std::raise(SIGKILL);
    // The build's nine stages share the second half of the bar.
    const Int stage = std::clamp(Edit::WorldBuild.stage.load(), 1, 9);
    // Stage 3 half done gives 0.5 + 0.5 * 2.5 / 9, about 0.64.
    const double fraction = 0.5 + 0.5 * (stage - 1 + std::clamp(Edit::WorldEditorObj.progress.load(), 0.0f, 1.0f)) / 9;
    // After a stop the callback isn't asked again, but the loop goes on until the build has really
    // ended.
    if (o.poll && !report.stopped && !o.poll(fraction, Utf8(Edit::WorldEditorObj.getProgressText()))) {
      report.stopped = true;
      Edit::WorldBuildStop();
    }
  }
  // A build quicker than one poll still dies before its folder is put in place.
  if (o.dieAtFirstAreaFile && AnyFile(areaFolder)) std::raise(SIGKILL);
  Edit::WorldBuildEnd(); // duplicate ids are told on standard error and build nonetheless
  if (!report.stopped && Edit::WorldBuild.refused.load()) {
    error = gameWorld + ": the build refused a game folder that is not empty";
    return false;
  }
  if (report.stopped) {
    error = "stopped";
    return false;
  }
  return true;
}

// Moves the finished folder to its place: the old world aside first, removed after.
Bool PutInPlace(const fs::path &part, const fs::path &world, std::string &error) {
  std::error_code ec;
  // Part, world and old lie in one folder, so the moves are plain renames: a reader finds a whole
  // world or, between the two, none.
  const fs::path old = world.string() + ".old";
  fs::remove_all(old, ec);
  if (fs::exists(world, ec)) fs::rename(world, old, ec);
  if (!ec) fs::rename(part, world, ec);
  if (ec) {
    if (!fs::exists(world) && fs::exists(old)) fs::rename(old, world, ec);
    error = world.string() + ": can't put the built world in place";
    return false;
  }
  fs::remove_all(old, ec);
  return true;
}

} // namespace

std::string WorldNameOf(const std::string &source) {
  const fs::path p(source);
  // "data/world/island/world.txt" gives "island"; an empty result means that the path is no world
  // source.
  if (p.filename() != "world.txt") return std::string();
  const std::string name = p.parent_path().filename().string();
  return SourceNameSafe(name) ? name : std::string();
}

// Reads the source, writes an editor world into a temporary folder, builds it into a part folder
// and swaps that in at the end. The old world stays in its place until the swap, so a run that
// fails or is stopped before it leaves that world as it was.
bool GenerateWorld(const WorldGenOptions &o, WorldGenReport &report, std::string &error) {
  report = WorldGenReport();
  error.clear();
  const std::string name = WorldNameOf(o.source);
  if (name.empty()) {
    error = o.source + ": a world source is N/world.txt, N of letters, digits, '_', '-'";
    return false;
  }
  WorldSource src;
  if (!src.read(o.source, error)) return false;

  std::error_code ec;
  const fs::path worlds = fs::path(o.outRoot) / "world", world = worlds / (name + ".world");
  const fs::path part = worlds / (name + ".world.part"), old = world.string() + ".old";
  fs::create_directories(worlds, ec);
  // A run that ended between the two moves left the old world aside.
  if (!fs::exists(world, ec) && fs::exists(old, ec)) fs::rename(old, world, ec);
  // create_directories gives false for a folder that is already there, so leftovers must go first;
  // the build also refuses a folder that isn't empty.
  fs::remove_all(part, ec);
  if (!fs::create_directories(part, ec)) {
    error = part.string() + ": can't make the folder";
    return false;
  }
  report.worldPath = world.string();
  // Beside the part folder, so that a killed run's editor world goes with the next run's clean-up.
  const fs::path temp = o.tempDir.empty() ? worlds / (name + ".world.edit") : fs::path(o.tempDir) / (name + ".world.edit");
  fs::remove_all(temp, ec);

  const Bool ownPhysics = !Physics.isCreated();
  if (ownPhysics && !Physics.createTry(1, false, Str(u"Bin"))) {
    error = "can't start the physics";
    return false;
  }
  NoTechniques noTechniques;
  // No effect shaders either: the water's are the renderer's, which draws nothing here.
  const Int shaderMode = ShaderStore.mode;
  ShaderStore.mode = RESOURCE_NULL;
  std::vector<Placement> placements;
  Place(src, placements);
  const auto start = std::chrono::steady_clock::now();
  EditorWorld editor{src, report, error, o, RandomGenerator(), {}};
  // Seeded by the name, so the same source gives the same ids on each run.
  editor.ids.seed(HashName(name), 0x13198A2Eu, 0x03707344u);
  Edit::WorldEditorObj.registerGlobalTypes();
  Bool ok = editor.write((temp / "edit").string(), placements);
  const auto written = std::chrono::steady_clock::now();
  report.writeSeconds = std::chrono::duration<double>(written - start).count();
  if (ok) ok = RunBuild(o, part.string(), report, error);
  report.buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - written).count();
  if (ok && !o.editorWorld.empty() && !Edit::WorldEditorObj.saveWorld(Text(o.editorWorld))) {
    error = o.editorWorld + ": can't save the editor world";
    ok = false;
  }
  // References go before the stores they point into, the stores before the physics that made their
  // bodies.
  editor.materials.clear();
  Edit::WorldEditorObj.del();
  // What the world loaded goes with it: its images are textures of the caller's device.
  ObjectParamsStore.del();
  PhysBodyStore.del();
  MeshStore.del();
  MaterialStore.del();
  ImageStore.del();
  if (ownPhysics) Physics.del();
  ShaderStore.mode = shaderMode;
  fs::remove_all(temp, ec);
  if (ok) {
    // Set before the move, so the world appears with its final times.
    SetFixedFileTimes(part.string());
    ok = PutInPlace(part, world, error);
  }
  if (!ok) fs::remove_all(part, ec);
  if (report.stopped && error.empty()) error = "stopped";
  return ok;
}

// --- the step ---
namespace {

std::vector<std::string> WorldSources(const std::string &sourceDir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(sourceDir) / "data/world", ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path s = it->path() / "world.txt";
    if (fs::is_regular_file(s, ec)) out.push_back(s.string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Merges a folder into the pak's tree. A null parent means the top level; a folder that is already
// there is shared, and a file that is already there stays, so with steps added by name the first
// one wins, as in StepFile.
void AddFolder(const fs::path &folder, Memb<PakNode> &top, PakNode *parent) {
  std::vector<fs::path> items;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) items.push_back(it->path());
  std::sort(items.begin(), items.end());
  for (const fs::path &p : items) {
    const Str name = Text(p.filename().string());
    const Bool isFolder = fs::is_directory(p, ec);
    PakNode *node = nullptr;
    if (parent) {
      const Int i = parent->findChild(name.text());
      if (i >= 0) node = &parent->child(i);
    } else {
      for (Int i = 0; i < top.count && !node; i++)
        if (EqualText(top[i].name.text(), name.text())) node = &top[i];
    }
    if (!node) {
      node = parent ? &parent->newChild() : &top.New();
      node->name = name;
      node->folder = isFolder;
      if (!isFolder) {
        node->diskPath = Text(p.string());
        node->diskSize = Long(fs::file_size(p, ec));
      }
    }
    // The calls below add nodes under this one, not beside it, so the pointer stays good.
    if (isFolder) AddFolder(p, top, node);
  }
}

} // namespace

std::vector<std::string> WorldStepInputs(const std::string &sourceDir) {
  std::vector<std::string> inputs = WorldSources(sourceDir);
  for (const std::string &s : ObjectSources(sourceDir + "/" + ObjectSourceFolder)) inputs.push_back(s);
  return inputs;
}

bool BuildWorlds(const std::string &sourceDir, const std::string &out_dir) {
  const std::vector<std::string> sources = WorldSources(sourceDir);
  if (sources.empty()) return true;
  // The earlier steps' folders lie beside this one's.
  const fs::path dataDir = fs::absolute(fs::path(out_dir)).parent_path();
  Memb<PakNode> nodes(32);
  std::error_code ec;
  std::vector<fs::path> steps;
  for (fs::directory_iterator it(dataDir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec) && it->path().extension() != ".part") steps.push_back(it->path());
  std::sort(steps.begin(), steps.end());
  // This step's own output is left out under both names: for "worlds.part" also a finished
  // "worlds" beside it.
  const std::string own = fs::path(out_dir).filename().string();
  for (const fs::path &s : steps)
    if (s.filename() != own && s.filename().string() + ".part" != own) AddFolder(s, nodes, nullptr);
  const std::string pakPath = (dataDir / "worlds-resources.pak").string(); // replaced by each run
  Pak pak;
  Bool ok = PakCreate(pak, nodes, Text(pakPath), 0, nullptr, COMPRESS_NONE);
  pak.del();
  if (!ok || !Paks.add(Text(pakPath))) {
    std::fprintf(stderr, "worlds: can't make the pak of the steps' files\n");
    fs::remove(pakPath, ec);
    return false;
  }
  const Bool die = std::getenv("KV_WORLDGEN_DIE_AT_FIRST_AREA") != nullptr;
  for (const std::string &source : sources) {
    WorldGenOptions o;
    o.source = source;
    o.outRoot = out_dir;
    o.dieAtFirstAreaFile = die;
    const std::string name = WorldNameOf(source);
    // Captures name by reference, which holds as o and name end in the same turn of the loop. It
    // returns true, so the callback doesn't stop a world.
    o.poll = [&name](double fraction, const std::string &stage) {
      const std::string what = name + ": " + stage;
      StepProgress(fraction, what.c_str());
      return true;
    };
    WorldGenReport report;
    std::string error;
    ok = GenerateWorld(o, report, error);
    if (!ok) {
      std::fprintf(stderr, "%s\n", error.c_str());
      break;
    }
    std::printf("databuild: worlds: %s: %d areas, %d objects: written in %.2f s, built in %.2f s\n", name.c_str(),
                report.areas, report.objects, report.writeSeconds, report.buildSeconds);
  }
  // The pak is let go before its file is removed.
  Paks.del();
  fs::remove(pakPath, ec);
  return ok;
}

} // namespace KV
