// The world build's terrain stage for one area: the game area file's terrain (heightmap, mesh,
// physical body), object lists, decals and path; candidates for the later passes; the id check.
#include "edit/world/WorldBuild.h"

#include <algorithm>
#include <vector>

#include "game/AreaPath.h"
#include "graphics/Display.h"
#include "math/Random.h"
#include "misc/Map.h"
#include "misc/Text.h"
#include "physics/PhysBody.h"

namespace KV {
namespace Edit {

namespace {

// Gives an empty string both for an unset reference and for a resource the store has no name for,
// so callers can write the result without a null check.
template <typename Ref> Str NameOf(ResourceStore &store, const Ref &ref) {
  if (!ref.resource()) return Str();
  CChar *name = store.fileName(ref.resource());
  return name ? Str(name) : Str();
}

Bool HasParts(const MeshRef &m) { return m.resource() && m->parts.count > 0; }

// The first box replaces bounds instead of growing it. The callers start from a zero box at the
// origin, and including that would stretch the result to (0, 0, 0).
void IncludeBox(Box &bounds, Bool &any, const Box &b) {
  if (any) bounds.include(b);
  else bounds = b;
  any = true;
}

// A heightmap texel's material: the index whose weight is the largest of its three.
Byte MaterialAt(const AreaHeightmap &h, Int x, Int y) {
  const Flt *w = h.weightAt(x, y);
  // Weights 0.2, 0.5, 0.3 pick the second of the texel's three indexes. The index refers to the
  // palette, whose names WriteHeightmapChunk stores after the images.
  return h.indexAt(x, y)[MaxIndex3(w[0], w[1], w[2])];
}

void WriteHeightmapChunk(Area &area, ChunkFileWriter &w) {
  AreaHeightmap &h = *area.heightmap;
  // Halves the resolution d times while keeping both edge samples. With res 129 and d 2 the side
  // is (128 >> 2) + 1 = 33, and the last sample read is 32 << 2 = 128, the far edge that adjoins
  // the next area.
  const Int d = BuildTerrainDetail(), res = h.resolution(), side = ((res - 1) >> d) + 1;
  const Flt s = WorldEditorObj.areaSize();
  Image heights, materials; // software images: no locking
  heights.createSoft(side, side, 1, F32);
  materials.createSoft(side, side, 1, I8);
  // Without valid index data the material image is filled with zeros, so the chunk has the same
  // layout in both cases.
  const Bool indexes = h.valid();
  for (Int y = 0; y < side; y++)
    for (Int x = 0; x < side; x++) {
      heights.pixelF(x, y, h.heightSample(x << d, y << d) * s);
      materials.pixel(x, y, indexes ? MaterialAt(h, x << d, y << d) : 0);
    }
  if (File *c = w.beginChunk("Heightmap", 0)) {
    heights.save(*c);
    materials.save(*c);
    c->putInt(h.palette.count);
    // Names go out from the last palette entry to the first, so a reader has to fill the palette
    // backwards for the stored indexes to match.
    for (Int i = h.palette.count - 1; i >= 0; i--) c->putStr(NameOf(MaterialStore, h.palette[i]));
  }
}

// From the coarsest down: a further level that is empty or no smaller than the one before goes;
// level 1 then becomes a copy of level 0 with its own distance.
void PruneLevels(Mesh &mesh) {
  // Walking down keeps the remaining indexes valid after a removal. With face counts 1000, 400,
  // 400, 0, level 3 goes as empty, level 2 goes because 400 is not below 400, and level 1 stays.
  for (Int l = mesh.levelCount() - 1; l >= 1; l--) {
    MeshLevel &level = mesh.level(l);
    const Int faces = level.faceCount();
    if (level.parts.count && faces && faces < mesh.level(l - 1).faceCount()) continue;
    if (l > 1) {
      mesh.removeLevel(l);
    } else {
      // The copy from the mesh overwrites the level, so its switch distance is saved first and put
      // back afterwards.
      const Flt distance = level.distance;
      level.copy(mesh, ~0u);
      level.distance = distance;
    }
  }
}

void SetBodyStorage(PhysBody &body) {
  const Bool *s = WorldEditorObj.physStorage;
  // Bullet's serialised form holds addresses: only the portable forms are stored.
  body.setStorage(s[0], s[1], false);
}

// Order matters here. The mesh is moved by the area matrix before its box and the physical body
// are made, so they share one space, and the body is built from the mesh geometry before that
// geometry is deleted for the render form.
void WriteTerrain(Area &area, HeightmapBuildWork &work, ChunkFileWriter &w) {
  WorldEditor &we = WorldEditorObj;
  area.buildMesh(true, true, true, work);
  Mesh &mesh = area.heightmap->mesh;
  mesh.setGeometryFromRender(true);
  mesh.transformBy(we.areaMatrix(area.xy));
  mesh.reduceFaces(0, 0, 0.05f);
  mesh.computeBox();
  PruneLevels(mesh);

  WriteHeightmapChunk(area, w);

  PhysBody body;
  {
    MeshGeometry g;
    g.createJoined(mesh).joinTrianglesToQuads(0.999f).reduceFaces(0.999f, -1, false);
    g.simplify(0, 0, 0.05f);
    // Simplifying can leave no faces. The body then has no part, and the "Phys" chunk is left out
    // further down.
    if (g.vtx.count && (g.tri.count || g.quad.count)) body.newPart().createMeshOrExit(g);
  }
  SetBodyStorage(body);

  // Without a device the render cannot be made: the geometry stays as the saved form.
  if (D3DDevice) {
    mesh.buildRender(true);
    mesh.delGeometry();
  }
  if (File *c = w.beginChunk("Mesh", 0)) {
    c->put("MESH", 4);
    mesh.saveBody(*c, nullptr);
  }
  if (body.parts.count)
    if (File *c = w.beginChunk("Phys", 0)) body.save(*c);
}

struct GrassKey {
  const Mesh *mesh;
  const Material *material;
  const PhysBody *phys;
};

// The object's own material decides alone when it is set. Otherwise one mesh part whose first
// material is not grass is enough for true; with no materials at all the result is false.
Bool GrassFlag(const ObjectParams &p) {
  if (const Material *m = p.material.resource()) return !m->isGrass();
  if (const Mesh *mesh = p.mesh.resource())
    for (Int i = 0; i < mesh->parts.count; i++)
      if (const Material *m = mesh->parts[i].materials[0].resource())
        if (!m->isGrass()) return true;
  return false;
}

// Without-mesh entries first, the order kept otherwise.
template <typename T, typename Has> void NoneFirst(const Memc<const T *> &in, Memc<const T *> &out, Has has) {
  out.clear();
  for (Int pass = 0; pass < 2; pass++)
    for (Int i = 0; i < in.count; i++)
      if (has(*in[i]) == (pass == 1)) out.add(in[i]);
}

// The box is written as its raw 24 bytes, so the memory layout of Box is part of the file format.
void PutBox(File &f, const Box &b) { f.put(&b, 24); }

// The area's objects into the game file's lists, from the last.
void WriteObjects(Area &area, ChunkFileWriter &w, Memc<EmbedCandidate> &candidates,
                  Memc<OverlayCandidate> &overlays) {
  Memc<const Obj *> dynamicObjs, constObjs, embedObjs;
  Memc<const Decal *> decalList;
  Memc<GrassEntry> grass;
  Memc<GrassKey> keys;
  Box embedBox(Vec(0, 0, 0), Vec(0, 0, 0)), grassBox(Vec(0, 0, 0), Vec(0, 0, 0));
  Bool anyEmbed = false, anyGrass = false;

  // Decals are sorted out first, by class, and the rest by int1: 0 dynamic, 1 constant, 2
  // embedded, 3 grass. The lists hold pointers into the area, so its objects must stay in place
  // until the chunks are written.
  for (Int i = area.objectList.count - 1; i >= 0; i--) {
    const Obj *o = area.objectList[i];
    if (!o) continue;
    const ObjectParams &p = o->params;
    if (const ObjDecal *decal = dynamic_cast<const ObjDecal *>(o->classObj)) {
      // The type name separates an overlay, which waits for a later pass because it needs the
      // finished meshes, from a plain decal, which goes into this area's own chunk.
      if (EqualText(p.type, "OBJ_MESH_OVERLAY")) {
        OverlayCandidate &c = overlays.New();
        c.material = decal->decal.material;
        c.matrix = decal->decal.matrix;
        c.place = i;
      } else {
        decalList.add(&decal->decal);
      }
      continue;
    }
    switch (p.int1) {
      case 0:
      case 1: (p.int1 ? constObjs : dynamicObjs).add(o); break;
      case 2: {
        Box box;
        // An object without a mesh or body box has no extent to test and is left out of the
        // embedded list.
        if (!ObjectBox(p.mesh, p.phys, box)) break;
        // A large object is not written to this file. It becomes a candidate that BuildAreaEmbeds
        // cuts against the square of each area that lists it.
        if (IsLargeEmbed(*o, box, area)) {
          EmbedCandidate &c = candidates.New();
          c.mesh = p.mesh, c.material = p.material, c.phys = p.phys;
          c.matrix = p.alignedMatrix();
          c.place = i;
          break;
        }
        embedObjs.add(o);
        break;
      }
      case 3: {
        const GrassKey key{p.mesh.resource(), p.material.resource(), p.phys.resource()};
        Int g = 0;
        // Linear search by resource pointers. keys and grass grow together, so index g means the
        // same group in both, and objects sharing mesh, material and body become instances of one
        // entry.
        while (g < keys.count && !(keys[g].mesh == key.mesh && keys[g].material == key.material &&
                                   keys[g].phys == key.phys))
          g++;
        if (g == keys.count) {
          keys.add(key);
          GrassEntry &e = grass.New();
          e.fadeNearRange = GrassFlag(p);
          e.material = p.material, e.mesh = p.mesh, e.phys = p.phys;
        }
        GrassInstance &inst = grass[g].instances.New();
        inst.matrix = o->matrix();
        // Instances without mesh parts do not widen the box; if none has any, the zero box is what
        // gets saved.
        if (HasParts(p.mesh)) IncludeBox(grassBox, anyGrass, p.mesh->box.transformed(inst.matrix));
        break;
      }
      default: break;
    }
  }

  auto writeObjects = [&](CChar8 *name, const Memc<const Obj *> &list) {
    if (!list.count) return;
    if (File *c = w.beginChunk(name, 1))
      for (Int i = 0; i < list.count; i++) {
        // Works on a copy, because sortParams changes the parameters and the editor's object must
        // keep its own order.
        AreaObject a;
        a.params = list[i]->params;
        a.params.sortParams();
        a.id = list[i]->id;
        a.save(*c);
      }
  };
  auto hasMesh = [](const Obj &o) { return o.params.mesh.resource() != nullptr; };
  writeObjects("Object", dynamicObjs);
  {
    Memc<const Obj *> sorted;
    NoneFirst(constObjs, sorted, hasMesh);
    writeObjects("Const Object", sorted);
  }
  if (embedObjs.count) {
    Memc<const Obj *> sorted;
    NoneFirst(embedObjs, sorted, hasMesh);
    Memc<EmbedInstance> embeds;
    embeds.resize(sorted.count);
    for (Int i = 0; i < sorted.count; i++) {
      EmbedInstance &e = embeds[i];
      e.setFromParams(sorted[i]->params);
      if (HasParts(e.mesh)) IncludeBox(embedBox, anyEmbed, e.mesh->box.transformed(e.matrix));
    }
    if (File *c = w.beginChunk("Embed Object", 1)) {
      SaveEmbedList(*c, embeds);
      PutBox(*c, embedBox);
    }
  }
  if (grass.count) {
    // A generator of the area's own, seeded by its cell: the output does not depend on threads.
    RandomGenerator random;
    random.seed(UInt(area.xy.x), UInt(area.xy.y), 0x57A55u);
    for (Int g = 0; g < grass.count; g++) {
      Memc<GrassInstance> &list = grass[g].instances;
      // Fisher-Yates shuffle from the end: slot i swaps with a slot from 0 to i. The matrix is the
      // one thing WriteObjects sets in an instance, so swapping it moves the whole instance.
      for (Int i = list.count - 1; i > 0; i--) {
        const Int j = Int(random.below(UInt(i + 1)));
        if (j != i) std::swap(list[i].matrix, list[j].matrix);
      }
    }
    if (File *c = w.beginChunk("Grass Object", 0)) {
      SaveMeshList(*c, grass);
      PutBox(*c, grassBox);
    }
  }
  if (decalList.count) {
    Memc<const Decal *> sorted;
    NoneFirst(decalList, sorted, [](const Decal &d) { return d.material.resource() != nullptr; });
    Memc<Decal> decals;
    decals.resize(sorted.count);
    for (Int i = 0; i < sorted.count; i++) decals[i] = *sorted[i];
    if (File *c = w.beginChunk("Decal", 0)) SaveDecalList(*c, decals);
  }
}

// Outside the build rectangle only large embedded objects matter.
void CollectLargeEmbeds(Area &area, Memc<EmbedCandidate> &candidates) {
  for (Int i = area.objectList.count - 1; i >= 0; i--) {
    const Obj *o = area.objectList[i];
    if (!o || o->params.int1 != 2 || dynamic_cast<const ObjDecal *>(o->classObj)) continue;
    const ObjectParams &p = o->params;
    Box box;
    if (!ObjectBox(p.mesh, p.phys, box) || !IsLargeEmbed(*o, box, area)) continue;
    EmbedCandidate &c = candidates.New();
    c.mesh = p.mesh, c.material = p.material, c.phys = p.phys;
    c.matrix = p.alignedMatrix();
    c.place = i;
  }
}

// Both corners belong to the rectangle, so the default (0, 0, -1, -1) contains no cell.
Bool Inside(const RectangleI &r, VecI2 p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }

} // namespace

Bool IsLargeEmbed(const Obj &obj, const Box &box, const Area &area) {
  const Matrix m = obj.matrix();
  if (!UniformScale(m.orn())) return true;
  const Box b = box.transformed(m);
  const Flt s = WorldEditorObj.areaSize(), x0 = Flt(area.xy.x) * s, z0 = Flt(area.xy.y) * s;
  // Height is not tested. For cell (2, 0) with an area size of 100, the box may reach from x 150
  // to 350 and from z -50 to 150 before the object counts as large.
  return b.min.x < x0 - 0.5f * s || b.max.x > x0 + 1.5f * s || b.min.z < z0 - 0.5f * s || b.max.z > z0 + 1.5f * s;
}

void BuildAreaTerrain(Area &area, Int, Ptr threadData, Ptr) {
  if (!area.buildMark || WorldBuildStopping()) return;
  // Candidates are gathered in local lists first, so the lock is held for the copying and the id
  // checks but not for the mesh work or the file writes.
  Memc<EmbedCandidate> candidates;
  Memc<OverlayCandidate> overlays;
  if (Inside(WorldBuild.buildCells, area.xy)) {
    File f;
    ChunkFileWriter w;
    OpenBuildAreaFile(f, w, area.xy);
    // threadData must point to a HeightmapBuildWork belonging to this thread, since areas are
    // processed in parallel and the buffers are reused from one area to the next.
    if (area.heightmap) WriteTerrain(area, *static_cast<HeightmapBuildWork *>(threadData), w);
    if (area.objectList.count) WriteObjects(area, w, candidates, overlays);
    if (area.data) {
      if (area.data->pathMap)
        if (File *c = w.beginChunk("AreaPath", 0)) area.data->pathMap->save(*c);
      area.data->saveGameChunks(w);
    }
    w.detach(); // no end byte: the later passes append
    f.close();
  } else {
    CollectLargeEmbeds(area, candidates);
  }

  Int done, total;
  {
    ThreadLockGuard guard(WorldBuildLock);
    for (Int i = 0; i < candidates.count; i++) {
      EmbedCandidate &c = embedList.New();
      c = candidates[i];
      c.cell = area.xy;
    }
    for (Int i = 0; i < overlays.count; i++) {
      OverlayCandidate &c = overlayList.New();
      c = overlays[i];
      c.cell = area.xy;
    }
    // Runs for scanned areas outside the build rectangle too, so a duplicate there is also found.
    // Embedded and grass objects are passed over, as their ids are not written to the game file.
    for (Int i = 0; i < area.objectList.count; i++)
      if (const Obj *o = area.objectList[i])
        if ((o->params.int1 == 0 || o->params.int1 == 1) && !dynamic_cast<const ObjDecal *>(o->classObj))
          CheckBuildId(o->id);
    done = WorldBuild.progressDone.fetch_add(1) + 1;
    total = WorldBuild.progressTotal.load();
  }
  // The progress setters take the Gui lock, which comes before WorldBuildLock.
  WorldEditorObj.setProgress(done, total);
}

} // namespace Edit
} // namespace KV
