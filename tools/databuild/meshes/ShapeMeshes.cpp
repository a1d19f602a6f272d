// The shape meshes and the figure's mesh, made by the geometry builders with normals, tangents
// and compressed renders.
#include "tools/databuild/meshes/ShapeMeshes.h"

#include "graphics/Display.h"
#include "math/Ball.h"
#include "math/Random.h"
#include "math/Solids.h"
#include "mesh/MeshBundle.h"
#include "mesh/MeshClip.h"
#include "mesh/Skeleton.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "misc/System.h"
#include "port/os/Utf8.h"
#include "tools/databuild/meshes/MeshBuild.h"
#include "tools/databuild/skeletons/CharacterAnimations.h"

#include <vector>

namespace KV {

namespace {

constexpr UInt SHAPE = VTX_NRM | VTX_TAN | VTX_TEX0;
// The ball's second level is drawn from 8 metres at the default level-of-detail factor.
constexpr Flt BALL_LOW_DISTANCE = 64;

Str Text(const std::string &utf8) { return Str(OS::TextFromUtf8(utf8.c_str()).c_str()); }

struct Builder {
  Str root; // out_dir and a separator
  MaterialRef white, red;
  Skeleton *figure = nullptr; // SkeletonStore's record of "obj/chr/figure/0.skel"

  void single(Mesh &mesh, MeshGeometry &&g, CChar8 *name) {
    mesh.createParts(1);
    FinishMeshPart(mesh.parts[0], std::move(g), white, name);
    mesh.computeBox();
  }

  // Names of other resources relative to the pak folder of the file, as the game reads them.
  Bool save(const Mesh &mesh, const char *pakName) {
    File f;
    f.writeMemory();
    const Str name = Text(pakName), folder = PathFolder(name);
    return f.put("MESH", 4) && mesh.saveBody(f, folder.text()) && FileReplace(f, root + name, nullptr, Str());
  }
  Bool save(const MeshBundle &bundle, const char *pakName) {
    File f;
    f.writeMemory();
    const Str name = Text(pakName), folder = PathFolder(name);
    return f.put("MSHG", 4) && bundle.saveBody(f, folder.text()) && FileReplace(f, root + name, nullptr, Str());
  }

  Bool shapes();
  Bool tools(const Mesh &box, const Mesh &ball);
  Bool figureMesh();
};

MeshGeometry BallGeometry(Int sides, Int rings) {
  MeshGeometry g;
  g.createBall(Ball(0.5f, Vec(0, 0, 0)), SHAPE, sides, rings);
  return g;
}

Bool Builder::shapes() {
  const Vec up(0, 1, 0), o(0, 0, 0);
  Mesh box, ball;
  {
    MeshGeometry g;
    g.createBoxGrid(Box(Vec(-0.5f, -0.5f, -0.5f), Vec(0.5f, 0.5f, 0.5f)), SHAPE, 1);
    single(box, std::move(g), "box");
  }
  single(ball, BallGeometry(24, 12), "ball");
  ball.setLevelCount(2);
  MeshLevel &l1 = ball.levels[0];
  l1.distance = BALL_LOW_DISTANCE;
  l1.parts.setNum(1);
  FinishMeshPart(l1.parts[0], BallGeometry(12, 6), white, "ball");
  l1.parts[0].pickTechniques(1);
  if (!save(box, "obj/shape/box.mesh") || !save(ball, "obj/shape/ball.mesh")) return false;

  struct Solid {
    const char *file;
    MeshGeometry g;
  } solids[5];
  solids[0].file = "obj/shape/capsule.mesh";
  solids[0].g.createCapsule(Capsule(0.25f, 1, o, up), SHAPE);
  solids[1].file = "obj/shape/tube.mesh";
  solids[1].g.createTube(Tube(0.25f, 1, o, up), SHAPE);
  solids[2].file = "obj/shape/cone.mesh";
  solids[2].g.createCone(Cone(0.5f, 0, 1, o, up), SHAPE);
  solids[3].file = "obj/shape/torus.mesh";
  solids[3].g.createTorus(Torus(0.4f, 0.1f, o, up), SHAPE);
  solids[4].file = "obj/shape/grid.mesh";
  solids[4].g.makeGrid(16, 16, SHAPE);
  for (Solid &s : solids) {
    Mesh m;
    single(m, std::move(s.g), "shape");
    if (!save(m, s.file)) return false;
  }

  // Two parts of two materials side by side.
  Mesh pair;
  pair.createParts(2);
  {
    MeshGeometry b, s;
    b.createBoxGrid(Box(Vec(-1.5f, -0.5f, -0.5f), Vec(-0.5f, 0.5f, 0.5f)), SHAPE, 1);
    s.createBall(Ball(0.5f, Vec(1, 0, 0)), SHAPE, 24, 12);
    FinishMeshPart(pair.parts[0], std::move(b), white, "box");
    FinishMeshPart(pair.parts[1], std::move(s), red, "ball");
  }
  pair.computeBox();
  if (!save(pair, "obj/shape/pair.mesh")) return false;

  MeshBundle set;
  set.meshes.setNum(2);
  set.meshes[0].createFromMeshes(&box, 1, ~0u);
  set.meshes[1].createFromMeshes(&ball, 1, ~0u);
  set.computeBox(false);
  if (!save(set, "obj/shape/set.mshg")) return false;

  // A door leaf standing on its origin, 2 m wide, 2.1 m high, 0.1 m thick (the game hinges it on
  // its box's right side). Opened, it leaves room for the path agent beside it: narrower, the
  // leaf and the agent's margins fill the doorway.
  Mesh door;
  {
    MeshGeometry g;
    g.createBoxGrid(Box(Vec(-1, 0, -0.05f), Vec(1, 2.1f, 0.05f)), SHAPE, 1);
    single(door, std::move(g), "door");
  }
  if (!save(door, "obj/shape/door.mesh")) return false;

  File base;
  base.writeMemory();
  if (!box.parts[0].geometry.saveFile(base) || !FileReplace(base, root + u"obj/shape/box.mshb", nullptr, Str()))
    return false;
  return tools(box, ball);
}

// For the world and physics tools: a hull rock, the ball simplified, the box cut diagonally.
Bool Builder::tools(const Mesh &box, const Mesh &ball) {
  RandomGenerator random;
  random.seed(7, 11, 13);
  std::vector<Vec> points(200);
  for (Vec &p : points) p = random.pointOnBall(Ball(0.5f, Vec(0, 0, 0)), true);
  MeshGeometry hull;
  hull.createConvex(points.data(), Int(points.size()), 32);
  if (!hull.vtx.count) return false;
  Mesh rock;
  single(rock, std::move(hull), "rock");
  if (!save(rock, "obj/shape/rock.mesh")) return false;

  MeshGeometry reduced;
  reduced.copy(ball.parts[0].geometry, VTX_POS | VTX_NRM | VTX_TEX0 | TRI_IND | QUAD_IND);
  reduced.simplify(0, 0, 0.05f);
  reduced.removeUnusedVertexes();
  Mesh low;
  single(low, std::move(reduced), "ball");
  if (!save(low, "obj/shape/ball-low.mesh")) return false;

  Mesh front, back;
  SplitMesh(box, nullptr, front, back, Plane(Vec(0, 0, 0), Vec(0, 0.70710678f, -0.70710678f)), ~0u, EPS);
  if (!front.parts.count) return false;
  for (Int i = 0; i < front.parts.count; i++) {
    MeshPart &p = front.parts[i];
    p.geometry.dropComponents(VTX_TAN | VTX_BIN);
    MeshGeometry g = std::move(p.geometry);
    FinishMeshPart(p, std::move(g), white, "wedge");
  }
  front.computeBox();
  return save(front, "obj/shape/wedge.mesh");
}

// A capsule along every bone, skinned wholly to it.
Bool Builder::figureMesh() {
  const Skeleton &skel = *figure;
  MeshGeometries pieces;
  pieces.setNum(skel.bones.count);
  for (Int i = 0; i < skel.bones.count; i++) {
    const SkeletonBone &b = skel.bones[i];
    const Flt r = b.width * 0.5f;
    MeshGeometry &g = pieces[i];
    g.createCapsule(Capsule(r, b.length + 2 * r, b.pos + b.dir * (b.length * 0.5f), b.dir), VTX_NRM | VTX_TEX0, 12, 6);
    g.addComponents(VTX_MATRIX | VTX_BLEND);
    for (Int v = 0; v < g.vtx.count; v++) {
      g.vtx.matrix[v] = {{Byte(i + 1), Byte(i + 1), 0, 0}};
      g.vtx.blend[v] = 1;
    }
  }
  MeshGeometry body;
  body.createMerged(pieces.data, pieces.count, ~0u, false);
  Mesh mesh;
  single(mesh, std::move(body), "body");
  mesh.bindSkeleton(figure);
  return save(mesh, "obj/chr/figure/0.mesh");
}

} // namespace

bool BuildShapeMeshes(const std::string &out_dir) {
  const Str root = Text(out_dir + "/");
  if (!FolderCreate(root + u"obj/shape") || !FolderCreate(root + u"obj/chr/figure")) return false;

  MeshBuildDevice device;
  // The material and skeleton records stand for the files the other steps write: only their
  // names go into the meshes (and the skeleton's bones, to bind the figure).
  const Int materialMode = MaterialStore.mode, skeletonMode = SkeletonStore.mode;
  MaterialStore.mode = RESOURCE_ALL_DUMMY;
  SkeletonStore.mode = RESOURCE_ALL_DUMMY;
  Bool ok;
  {
    Builder b;
    b.root = root;
    b.white.get(u"mtrl/white.mtrl");
    b.red.get(u"mtrl/red.mtrl");
    b.figure = static_cast<Skeleton *>(SkeletonStore.get(u"obj/chr/figure/0.skel"));
    ok = b.white && b.red && b.figure;
    if (ok) MakeFigureSkeleton(*b.figure);
    ok = ok && b.shapes() && b.figureMesh();
  }
  MaterialStore.del();
  SkeletonStore.del();
  MaterialStore.mode = materialMode;
  SkeletonStore.mode = skeletonMode;
  return ok;
}

} // namespace KV
