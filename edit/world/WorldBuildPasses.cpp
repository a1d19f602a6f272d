// The world build's passes after the terrain: large embedded objects cut per area, mesh overlays,
// lake and river water, the path geometry of each area and its path mesh.
// Sections: area files, embedding, overlays, water, path geometry, path meshes.
#include "edit/world/WorldBuild.h"

#include "game/PathMesh.h"
#include "graphics/Display.h"
#include "mesh/MeshBundle.h"
#include "mesh/MeshClip.h"
#include "misc/Map.h"
#include "misc/Text.h"
#include "physics/PhysBody.h"
#include "physics/PhysGeometry.h"

namespace KV {
namespace Edit {

Memc<MeshGeometry> lakeWater, riverWater;

namespace {

// One tolerance shared by the mesh, body and water cuts, so that pieces of neighbouring areas are
// cut alike along their common edge.
constexpr Flt CUT_EPS = 0.000035f;
constexpr UInt PATH_FLAGS = TRI_FLAG | QUAD_FLAG;

// --- area files ---

Bool ReadAreaFile(VecI2 cell, File &f) { return f.read(BuildAreaFile(cell)); }

// Opens the file, lets write add its chunks and closes it again, leaving the chunk list open for
// the next pass. The caller must have closed its own handle on the file, and two jobs must not
// append to one cell at the same time.
template <typename F> void AppendChunk(VecI2 cell, F write) {
  File f;
  ChunkFileWriter w;
  OpenBuildAreaFile(f, w, cell);
  write(w);
  w.detach();
  f.close();
}

void SetStorage(PhysBody &body) {
  const Bool *s = WorldEditorObj.physStorage;
  body.setStorage(s[0], s[1], false); // Bullet's form holds addresses: not stored
}

// The geometry of a body's parts of the given types, merged (positions and faces).
void BodyGeometry(const PhysBody &body, MeshGeometry &out, Bool shapes, Bool meshes) {
  Memc<MeshGeometry> pieces;
  for (Int i = 0; i < body.parts.count; i++) {
    const PhysPart &p = body.parts[i];
    // Shapes follow one switch, convex and mesh parts the other; a part of another type is
    // skipped.
    const Bool take = p.type == PHYS_SHAPE ? shapes : (p.type == PHYS_CONVEX || p.type == PHYS_MESH) && meshes;
    if (!take) continue;
    MeshGeometry &g = pieces.New();
    CreateFromPhysPart(g, p);
    g.keepOnly(VTX_POS | TRI_IND | QUAD_IND);
  }
  // Cleared even when no part matched, so the caller can test the result for emptiness without
  // seeing old content.
  out.del();
  if (pieces.count) out.createMerged(&pieces[0], pieces.count, VTX_POS | TRI_IND | QUAD_IND, false);
}

} // namespace

// --- embedding ---

void BuildAreaEmbeds(Area &area, Int, Ptr, Ptr) {
  // Here buildItems holds indexes into embedList. Other passes reuse the same field for their own
  // lists, which is why it is cleared at the end of the pass.
  if (!area.buildItems.count || WorldBuildStopping()) return;
  const Flt s = WorldEditorObj.areaSize();
  Plane planes[4];
  AreaSquarePlanes(area.xy, s, planes);
  Mems<Mesh> pieces;
  Memc<MeshGeometry> physPieces;
  Memc<PhysPart> shapes;
  for (Int i = area.buildItems.count - 1; i >= 0; i--) {
    const EmbedCandidate &c = embedList[area.buildItems[i]]; // the list does not change in the pass
    if (const Mesh *m = c.mesh.resource()) {
      Mesh cut;
      // The object's matrix goes into the clip, so the pieces come out in world space like the
      // planes. Skinning data is masked out, as the result is static.
      ClipMesh(*m, &c.matrix, cut, planes, 4, ~UInt(VTX_MATRIX | VTX_BLEND), CUT_EPS);
      if (cut.parts.count) {
        // A material set on the object replaces those of the mesh; otherwise the mesh keeps its
        // own.
        if (c.material) cut.assignMaterial(c.material);
        pieces.setNum(pieces.count + 1);
        // Meshes move as raw bytes: the fresh empty one holds nothing to free.
        Mesh &dest = pieces[pieces.count - 1];
        // The destination is destroyed before the bytes are moved in, and cut is constructed anew
        // afterwards. Without that second step both objects would own the same buffers and free
        // them twice.
        dest.~Mesh();
        MoveBytes(&dest, &cut, Int(sizeof(Mesh)));
        new (&cut) Mesh;
      }
    }
    if (const PhysBody *body = c.phys.resource()) {
      for (Int p = 0; p < body->parts.count; p++)
        if (body->parts[p].type == PHYS_SHAPE) {
          // Shapes are moved by the matrix but not cut by the planes: the whole shape goes into
          // each area that lists the candidate.
          PhysPart &part = shapes.New();
          part.create(body->parts[p].shape.transformed(c.matrix), body->parts[p].density);
        }
      MeshGeometry g, cut;
      // Takes convex and mesh parts alone, since the shapes were already added whole by the loop
      // above.
      BodyGeometry(*body, g, false, true);
      if (g.is()) {
        ClipGeometryPositions(g, &c.matrix, cut, planes, 4, CUT_EPS);
        if (cut.tri.count || cut.quad.count) physPieces.New().swap(cut);
      }
    }
  }

  MeshBundle bundle;
  if (pieces.count) {
    bundle.meshes.setNum(1);
    // Joins the pieces into one mesh before splitting, so that the split works on the combined
    // geometry and not on the leftovers of single objects. The pieces are freed first to keep peak
    // memory down.
    bundle.meshes[0].createFromMeshes(pieces.data, pieces.count, ~0u);
    pieces.del();
    SplitLargeMeshes(bundle.meshes, 12000, 4, 3, ~0u, CUT_EPS);
    bundle.computeBox(true);
    if (D3DDevice) bundle.buildRender().delGeometry();
  }
  PhysBody body;
  if (physPieces.count) {
    MeshGeometry g;
    g.createMerged(&physPieces[0], physPieces.count, VTX_POS | TRI_IND | QUAD_IND, false);
    physPieces.del();
    // Vertices must be merged first: triangles from separate pieces can be joined to quads or
    // reduced together once they share vertices.
    g.mergeVertexes(0, 0.01f, true).joinTrianglesToQuads(0.999f).reduceFaces(0.999f, -1, false);
    if (g.vtx.count && (g.tri.count || g.quad.count)) body.newPart().createMeshOrExit(g);
  }
  for (Int i = 0; i < shapes.count; i++) body.newPart() = shapes[i];
  SetStorage(body);

  // With neither mesh nor body the file is left untouched.
  if (bundle.meshes.count || body.parts.count)
    AppendChunk(area.xy, [&](ChunkFileWriter &w) {
      if (bundle.meshes.count)
        if (File *c = w.beginChunk("Mesh", 0)) {
          // This tag marks a mesh bundle, whereas the terrain stage puts "MESH" in front of a
          // single mesh in a chunk of the same name. A reader tells the two apart by these four
          // bytes.
          c->put("MSHG", 4);
          bundle.saveBody(*c, nullptr);
        }
      if (body.parts.count)
        if (File *c = w.beginChunk("Phys", 0)) body.save(*c);
    });
  BuildProgressStep();
  area.buildItems.clear();
}

// --- overlays ---

void BuildAreaOverlays(Area &area, Int, Ptr, Ptr) {
  // Must run after the embedding pass, because it projects onto the meshes found in the area file,
  // including the cut pieces that pass appended.
  if (!area.buildItems.count || WorldBuildStopping()) return;
  File f;
  MeshBundle meshes;
  Memc<EmbedInstance> embeds;
  if (ReadAreaFile(area.xy, f)) {
    ChunkFileReader r;
    if (r.init(f))
      while (File *c = r.next()) {
        if (r.version() != 0 && r.version() != 1) continue;
        if ((EqualText(r.name(), "Mesh") || EqualText(r.name(), "Terrain")) && r.version() == 0) meshes.load(*c, nullptr);
        else if (EqualText(r.name(), "Embed Object") && r.version() == 1) LoadEmbedList(*c, embeds);
      }
    // The read handle is closed before AppendChunk opens the same file for writing.
    f.close();

    Memc<MeshOverlay> made;
    auto add = [&](const Mesh &mesh, const OverlayCandidate &o, const Matrix *m) {
      MeshOverlay &overlay = made.New();
      // An overlay that cannot be made on this mesh, for example because it does not touch it,
      // takes its fresh entry back out, so made holds finished overlays.
      if (!overlay.create(mesh, o.material, o.matrix, m)) made.removeAt(made.count - 1);
    };
    for (Int i = area.buildItems.count - 1; i >= 0; i--) {
      const OverlayCandidate &o = overlayList[area.buildItems[i]];
      if (!o.material) continue;
      // The area's own meshes are stored in world space and need no matrix; embedded objects share
      // their mesh resource, so their instance matrix is passed along.
      for (Int k = 0; k < meshes.meshes.count; k++) add(meshes.meshes[k], o, nullptr);
      for (Int k = 0; k < embeds.count; k++)
        if (const Mesh *m = embeds[k].mesh.resource()) add(*m, o, &embeds[k].matrix);
    }
    // Every overlay made has its material: the order is already the one wanted.
    if (made.count)
      AppendChunk(area.xy, [&](ChunkFileWriter &w) {
        if (File *c = w.beginChunk("Mesh Overlay", 0)) SaveMeshOverlayList(*c, made);
      });
  }
  area.buildItems.clear();
}

// --- water ---

void BuildAreaWater(Area &area, Int, Ptr, Ptr) {
  if (!area.buildItems.count || WorldBuildStopping()) return;
  WorldEditor &we = WorldEditorObj;
  Plane planes[4];
  AreaSquarePlanes(area.xy, we.areaSize(), planes);
  Memc<WaterBody> bodies;
  for (Int i = area.buildItems.count - 1; i >= 0; i--) {
    // The top bit tells rivers from lakes and the other 31 bits are the index: 0x80000003 is river
    // 3, and 3 is lake 3.
    const UInt item = UInt(area.buildItems[i]);
    const Bool river = (item & 0x80000000u) != 0;
    const Int index = Int(item & 0x7FFFFFFFu);
    const MeshGeometry *geo = nullptr;
    Flt depth = 0;
    WaterMaterial *material = nullptr;
    if (river) {
      // The water mesh and its source are looked up by the same index in two lists, so both counts
      // are checked, and an empty slot in the editor's list is skipped.
      if (index < riverWater.count && index < we.riverList.count && we.riverList[index]) {
        geo = &riverWater[index];
        depth = we.riverList[index]->depth;
        material = we.riverList[index]->material;
      }
    } else if (index < lakeWater.count && index < we.lakeList.count && we.lakeList[index]) {
      geo = &lakeWater[index];
      depth = we.lakeList[index]->depth;
      material = we.lakeList[index]->material;
    }
    if (!geo || !geo->is()) continue;
    MeshGeometry cut;
    // No matrix is passed, since the water geometry is already in world space. Texture coordinates
    // are kept along with positions and faces.
    ClipGeometry(*geo, nullptr, cut, planes, 4, VTX_POS | VTX_TEX0 | TRI_IND | QUAD_IND, CUT_EPS);
    if (cut.tri.count || cut.quad.count) bodies.New().create(cut, !river, depth, material);
  }
  if (bodies.count)
    AppendChunk(area.xy, [&](ChunkFileWriter &w) {
      if (File *c = w.beginChunk("Water", 0)) SaveWaterList(*c, bodies);
    });
  BuildProgressStep();
  area.buildItems.clear();
}

// --- path geometry ---

namespace {

void SetFlags(MeshGeometry &g, Byte value) {
  // Flags are added for the face kinds that are present. A flag is one byte per face, so the face
  // count is also the byte count for memset.
  g.addComponents((g.tri.count ? UInt(TRI_FLAG) : 0u) | (g.quad.count ? UInt(QUAD_FLAG) : 0u));
  if (g.tri.flag) std::memset(g.tri.flag, value, size_t(g.tri.count));
  if (g.quad.flag) std::memset(g.quad.flag, value, size_t(g.quad.count));
}

Bool HasFlags(const MeshGeometry &g) { return g.tri.flag || g.quad.flag; }

// Missing face flags become 1 when any piece has flags; then one merged geometry.
void MergePath(Memc<MeshGeometry> &pieces, MeshGeometry &out) {
  out.del();
  if (!pieces.count) return;
  Bool any = false;
  for (Int i = 0; i < pieces.count && !any; i++) any = HasFlags(pieces[i]);
  if (any)
    for (Int i = 0; i < pieces.count; i++)
      if (!HasFlags(pieces[i])) SetFlags(pieces[i], 1);
  out.createMerged(&pieces[0], pieces.count, VTX_POS | TRI_IND | QUAD_IND | PATH_FLAGS, false);
}

// Mode 2 marks the faces with 0; other modes leave them unflagged, so MergePath may later give
// them 1. Callers filter out mode 1 before calling. A null matrix means the body is already in
// world space.
void AddBodyPieces(const PhysBody &body, const Matrix *m, Int mode, Memc<MeshGeometry> &pieces) {
  for (Int i = 0; i < body.parts.count; i++) {
    MeshGeometry g;
    CreateFromPhysPart(g, body.parts[i]);
    g.keepOnly(VTX_POS | TRI_IND | QUAD_IND);
    if (!g.tri.count && !g.quad.count) continue;
    if (m) g.transformBy(*m);
    if (mode == 2) SetFlags(g, 0);
    pieces.New().swap(g);
  }
}

void LoadObjects(File &c, Memc<AreaObject> &list) {
  while (!c.end()) {
    AreaObject &o = list.New();
    if (!o.load(c)) {
      // A failed load drops the half-read entry and ends the list, because the position of the
      // next object is then unknown. Objects read before it are kept.
      list.removeAt(list.count - 1);
      break;
    }
  }
}

} // namespace

void BuildAreaPathGeometry(Area &area, Int, Ptr, Ptr) {
  // buildMark is not tested here, as BuildAreaPathMesh also needs the geometry of the areas around
  // a marked one.
  if (WorldBuildStopping()) return;
  File f;
  if (!ReadAreaFile(area.xy, f)) return;
  PhysBody body;
  Memc<EmbedInstance> embeds;
  Memc<AreaObject> objects;
  Memc<WaterBody> water;
  ChunkFileReader r;
  if (r.init(f))
    while (File *c = r.next()) {
      const UInt v = r.version();
      const Str &name = r.name();
      if (EqualText(name, "Phys")) {
        if (v == 0) body.loadAdd(*c);
      } else if (EqualText(name, "Terrain")) {
        MeshBundle skip;
        // The body follows the meshes in this chunk, so the meshes are loaded and dropped just to
        // reach it.
        if (v == 0 && skip.load(*c, nullptr)) body.loadAdd(*c);
      } else if (EqualText(name, "Embed Object")) {
        Memc<EmbedInstance> more;
        if (v == 1 && LoadEmbedList(*c, more))
          for (Int i = 0; i < more.count; i++) {
            EmbedInstance &e = embeds.New();
            // Mesh and material are left behind, because path geometry comes from physical bodies.
            e.flags = more[i].flags, e.matrix = more[i].matrix, e.phys = more[i].phys;
          }
      } else if (EqualText(name, "Const Object") || EqualText(name, "Object")) {
        if (v == 1) LoadObjects(*c, objects);
      } else if (EqualText(name, "Water")) {
        Memc<WaterBody> more;
        if (v == 0 && LoadWaterList(*c, more))
          for (Int i = 0; i < more.count; i++) {
            WaterBody &b = water.New();
            b.geometry.copy(more[i].geometry, VTX_POS | TRI_IND | QUAD_IND);
          }
      }
    }
  f.close();

  Memc<MeshGeometry> pieces;
  AddBodyPieces(body, nullptr, 0, pieces);
  for (Int i = 0; i < embeds.count; i++)
    if (embeds[i].flags != 1)
      if (const PhysBody *b = embeds[i].phys.resource()) AddBodyPieces(*b, &embeds[i].matrix, embeds[i].flags, pieces);
  for (Int i = 0; i < objects.count; i++) {
    const ObjectParams &p = objects[i].params;
    if (p.int2 == 1) continue;
    if (const PhysBody *b = p.phys.resource()) {
      const Matrix m = p.alignedMatrix();
      AddBodyPieces(*b, &m, p.int2, pieces);
    }
  }
  for (Int i = 0; i < water.count; i++) {
    MeshGeometry &g = pieces.New();
    g.copy(water[i].geometry, VTX_POS | TRI_IND | QUAD_IND);
    SetFlags(g, 2);
  }
  if (Water.planeOn) {
    const Flt s = WorldEditorObj.areaSize(), x0 = Flt(area.xy.x) * s, z0 = Flt(area.xy.y) * s, y = Water.planePos.y;
    MeshGeometry &g = pieces.New();
    // One quad covering the area at the water plane's height. Cell (1, 2) with an area size of 100
    // spans x 100 to 200 and z 200 to 300.
    g.create(4, 0, 0, 1, VTX_POS | QUAD_IND);
    g.vtx.pos[0] = Vec(x0, y, z0);
    g.vtx.pos[1] = Vec(x0, y, z0 + s);
    g.vtx.pos[2] = Vec(x0 + s, y, z0 + s);
    g.vtx.pos[3] = Vec(x0 + s, y, z0);
    g.quad.ind[0] = VecI4(0, 1, 2, 3);
    SetFlags(g, 2);
  }
  MeshGeometry merged;
  MergePath(pieces, merged);
  if (!merged.is()) return;
  ThreadLockGuard guard(WorldBuildLock);
  // Reading the count and adding the entry must happen under one lock, or two threads could record
  // the same index. The merging was done before, outside the lock.
  const Int index = pathGeometry.count;
  pathGeometry.New().swap(merged);
  area.buildItems.add(index);
}

// --- path meshes ---

void BuildAreaPathMesh(Area &area, Int, Ptr, Ptr) {
  if (!area.buildMark || WorldBuildStopping()) return;
  WorldEditor &we = WorldEditorObj;
  Memc<MeshGeometry> pieces;
  // The path geometry pass of the whole grown block has finished: the lists are read unlocked.
  for (Int y = area.xy.y - 1; y <= area.xy.y + 1; y++)
    for (Int x = area.xy.x - 1; x <= area.xy.x + 1; x++)
      if (const Area *a = we.findArea(VecI2(x, y)))
        for (Int i = 0; i < a->buildItems.count; i++) {
          const Int index = a->buildItems[i];
          // Copied and not swapped out, because up to nine areas read the same entry, possibly at
          // the same time.
          if (index >= 0 && index < pathGeometry.count) pieces.New().copy(pathGeometry[index]);
        }
  MeshGeometry geo;
  MergePath(pieces, geo);
  pieces.del();
  if (geo.is()) {
    // A local copy, so that setting the tile size does not alter the editor's settings that other
    // threads are reading.
    PathSettings settings = we.settings.path;
    settings.setAreaSize(we.areaSize()); // the tile is the area
    _PathMesh mesh;
    if (mesh.buildFromArea(geo, area.xy, settings) && mesh.is())
      AppendChunk(area.xy, [&](ChunkFileWriter &w) {
        if (File *c = w.beginChunk("PathMesh", 0)) mesh.save(*c);
      });
  }
  // Counted even when no path mesh was written, so an area without geometry still moves the
  // progress forward.
  BuildProgressStep();
}

} // namespace Edit
} // namespace KV
