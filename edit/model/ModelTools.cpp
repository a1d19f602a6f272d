// The Model Editor's small tool windows.
// Sections: globals, leaf attachment, fur length, texture mapping, destructible generation,
// animation length.
#include "edit/model/ModelTools.h"
#include "edit/model/ModelEditor.h"
#include "gui/Gui.h"
#include "input/Mouse.h"
#include "math/Scalar.h"
#include "mesh/MeshClip.h"
#include "misc/NumberText.h"
#include "misc/Text.h"
#include "physics/PhysBody.h"
#include "physics/Physics.h"

#include <cmath>
#include <memory>
#include <vector>

namespace KV {
namespace Edit {

// --- globals ---

MaterialLeaf MaterialLeafWin;
// The captureless callbacks below are registered with a null user pointer and reach their window
// through these globals, so each window exists exactly once.
FurLength FurLengthWin;
TexMap TexMapWin;
DestructSettingsRecord DestructSettings;
DestructGenerate DestructGenerateWin;
AnimationLength AnimationLengthWin;

namespace {
// A selPart of -1 stands for no single selection and lets every part through, so the tools then
// work on the whole model.
Bool PartSelected(Int part) { return ModelEditorObj.selPart == -1 || ModelEditorObj.selPart == part; }
} // namespace

// --- leaf attachment ---

namespace {

// Projects p on the line through a and b and clamps the parameter t to the segment. With a =
// (0,0), b = (1,0), p = (2,1), t comes out as 2, is clamped to 1, and the result is 1 + 1 = 2. A
// segment of zero length uses t = 0, which gives the distance to a.
Flt SegmentDistance2(const Vec2 &p, const Vec2 &a, const Vec2 &b) {
  Vec2 ab = b - a, ap = p - a;
  Flt len2 = Dot(ab, ab);
  Flt t = len2 > 0 ? Dot(ap, ab) / len2 : 0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  Vec2 d = ap - ab * t;
  return Dot(d, d);
}

Flt Cross2(const Vec2 &a, const Vec2 &b) { return a.x * b.y - a.y * b.x; }

// Checks on which side of each edge p lies. Mixed signs mean outside; testing for both signs
// rather than one makes either winding work, and a zero, p on an edge line, counts for neither
// side.
Bool InsideTriangle2(const Vec2 &p, const Vec2 &a, const Vec2 &b, const Vec2 &c) {
  Flt d0 = Cross2(b - a, p - a), d1 = Cross2(c - b, p - b), d2 = Cross2(a - c, p - c);
  Bool neg = d0 < 0 || d1 < 0 || d2 < 0, pos = d0 > 0 || d1 > 0 || d2 > 0;
  return !(neg && pos);
}

// Squared distance from p to a polygon of 3 or 4 corners in texture space (0 inside).
Flt PolygonDistance2(const Vec2 &p, const Vec2 *t, Int n) {
  // A quad is tested as the two triangles 0, 1, 2 and 0, 2, 3. The n == 4 test comes first because
  // t[3] is not filled for a triangle.
  if (InsideTriangle2(p, t[0], t[1], t[2]) || (n == 4 && InsideTriangle2(p, t[0], t[2], t[3]))) return 0;
  // Starts with the closing edge from the last corner to the first; the loop then covers the
  // remaining n - 1 edges.
  Flt best = SegmentDistance2(p, t[n - 1], t[0]);
  for (Int i = 0; i + 1 < n; i++) best = Min(best, SegmentDistance2(p, t[i], t[i + 1]));
  return best;
}

} // namespace

// Gathers faces connected through adjacency into leaves, finds in each leaf the face nearest to uv
// in texture space, turns uv into a position on that face, and writes this one point to hlp of all
// the leaf's vertices.
void AttachLeaves(MeshGeometry &g, const Vec2 &uv) {
  if (!g.vtx.tex0 || !g.vtx.pos) return;
  // Merging has to come before the adjacency, the face counts and nv are taken, because all of
  // them must describe the merged vertices.
  g.mergeVertexes(0, 0.000035f, false);
  g.computeAdjacency();
  g.addComponents(VTX_HLP);
  // Checked again because the arrays may have changed since the first test, and hlp, requested
  // just above, is written through below.
  if (!g.vtx.tex0 || !g.vtx.pos || !g.vtx.hlp) return;
  // A missing index array counts as zero faces, so the helpers below never read through a null
  // one.
  const Int tris = g.tri.ind ? g.tri.count : 0, quads = g.quad.ind ? g.quad.count : 0;
  const Int nv = g.vtx.count;
  // Faces as one index space: triangles first, then quads.
  auto corners = [&](Int f, Int out[4]) {
    if (f < tris) {
      const VecI &t = g.tri.ind[f];
      out[0] = t.x, out[1] = t.y, out[2] = t.z;
      return 3;
    }
    const VecI4 &q = g.quad.ind[f - tris];
    out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
    return 4;
  };
  // Turns an adjacency reference into the common face index, or -1 for no neighbour or one out of
  // range. With 10 triangles, quad reference 2 becomes face 12. The -1 test must come first, since
  // -1 has all bits set and would pass for a quad.
  auto faceOf = [&](Int ref) -> Int {
    if (ref == -1) return -1;
    UInt r = UInt(ref);
    if (r & FACE_QUAD) {
      Int q = Int(r & ~FACE_QUAD);
      return q < quads ? tris + q : -1;
    }
    return ref < tris ? ref : -1;
  };
  std::vector<Byte> visited(size_t(tris + quads), 0);
  std::vector<Int> leaf;
  for (Int start = 0; start < tris + quads; start++) {
    if (visited[size_t(start)]) continue;
    leaf.clear();
    leaf.push_back(start);
    // Faces are marked when queued, not when processed, so one reached from two neighbours enters
    // the leaf only once.
    visited[size_t(start)] = 1;
    // The list grows while it is walked, which makes this a breadth-first flood. Indexing and
    // rereading size() are needed, as push_back may move the storage and would invalidate
    // iterators.
    for (size_t i = 0; i < leaf.size(); i++) {
      Int f = leaf[i];
      const Int *adj = f < tris ? &g.tri.adjFace[f].x : &g.quad.adjFace[f - tris].x;
      Int sides = f < tris ? 3 : 4;
      for (Int k = 0; k < sides; k++) {
        Int o = faceOf(adj[k]);
        if (o >= 0 && !visited[size_t(o)]) {
          visited[size_t(o)] = 1;
          leaf.push_back(o);
        }
      }
    }
    // The face nearest to uv in texture space, the last collected first; a later one wins only
    // when strictly nearer.
    Int chosen = -1;
    Flt best = 0;
    // The unsigned counter is tested before it is decremented, so the body sees size - 1 down to 0
    // and the loop ends without running below zero.
    for (size_t i = leaf.size(); i-- > 0;) {
      Int c[4], n = corners(leaf[i], c);
      Bool valid = true;
      Vec2 t[4];
      for (Int k = 0; k < n; k++) {
        // The unsigned comparison rejects negative indices along with those past the end. Once a
        // corner fails, valid stays false and no further texture coordinates are read.
        valid &= UInt(c[k]) < UInt(nv);
        if (valid) t[k] = g.vtx.tex0[c[k]];
      }
      if (!valid) continue;
      Flt d = PolygonDistance2(uv, t, n);
      // chosen < 0 admits the first usable face whatever its distance, so the starting value of
      // best is never compared.
      if (chosen < 0 || d < best) chosen = leaf[i], best = d;
    }
    // Reached when every face of the leaf has a bad index; its vertices are then left as they are.
    if (chosen < 0) continue;
    Int c[4], n = corners(chosen, c);
    Int i0 = c[0], i1 = c[1], i2 = n == 4 ? c[3] : c[2]; // a quad's texture triangle is corners 0, 1, 3
    const Vec2 t0 = g.vtx.tex0[i0], t1 = g.vtx.tex0[i1], t2 = g.vtx.tex0[i2];
    const Vec p0 = g.vtx.pos[i0], p1 = g.vtx.pos[i1], p2 = g.vtx.pos[i2];
    Flt b = 0, cc = 0;
    // Expresses uv - t0 as b times the first texture edge plus cc times the second. With t0 =
    // (0,0), t1 = (1,0), t2 = (0,1) and uv = (0.25,0.5), b is 0.25 and cc 0.5, and the same
    // weights applied to the position edges give the point. They are not clamped, so a uv outside
    // the triangle lands beyond it in the same plane. A result of 0 falls back to the average of
    // the three corners.
    Int solved = LineIntersect2(t1.x - t0.x, t1.y - t0.y, t2.x - t0.x, t2.y - t0.y, uv.x - t0.x, uv.y - t0.y, b, cc);
    // -1: uv is t0 itself, the solution (0, 0).
    Vec point = solved ? p0 + (p1 - p0) * b + (p2 - p0) * cc : (p0 + p1 + p2) / 3;
    // Includes the faces skipped above, whose valid corners still get the point. A vertex used by
    // two leaves ends with the point of the later one.
    for (Int f : leaf) {
      Int fc[4], fn = corners(f, fc);
      for (Int k = 0; k < fn; k++)
        if (UInt(fc[k]) < UInt(nv)) g.vtx.hlp[fc[k]] = point;
    }
  }
}

void MaterialLeaf::create() {
  ClosableWindow::create(Rectangle(0.3f, -0.4f, 1.0f, 0.4f), u"Leaf Attachment");
  closeButton().show();
  image.create(Rectangle(0.02f, -0.7f, 0.66f, -0.02f), ImageRef());
  image.color = Color(255, 255, 255, 255);
  add(image);
  Window::hide();
}

// Looks for a picture in falling priority: the selected part, the first part that has a base0,
// then the material editor's material. Only material slot 0 of a part is considered, and an empty
// reference comes back when nothing has one.
ImageRef MaterialLeaf::chosenImage() const {
  const ModelEditor &e = ModelEditorObj;
  const MeshParts &parts = e.mesh.parts;
  if (e.selPart >= 0 && e.selPart < parts.count) {
    const MaterialRef &m = parts[e.selPart].materials[0];
    if (m && m->base0) return m->base0;
  }
  for (Int i = 0; i < parts.count; i++) {
    const MaterialRef &m = parts[i].materials[0];
    if (m && m->base0) return m->base0;
  }
  if (e.materialEditorMaterial)
    if (const Material *m = e.materialEditorMaterial())
      if (m->base0) return m->base0;
  return ImageRef();
}

void MaterialLeaf::update(const GuiContext &c) {
  ClosableWindow::update(c);
  if (hidden || c.hidden) return;
  image.setImage(ImageRef());
  image.setImage(chosenImage());
  // Goes on for as long as the button is held over the image, so dragging moves the attachment
  // point continuously.
  if (Gui.mouseFocus != &image || !(Mouse.buttons[0] & BUTTON_ON)) return;
  ModelEditor &e = ModelEditorObj;
  // Stored only in the update where the button goes down, which makes a whole drag one undo step.
  if (Mouse.buttons[0] & BUTTON_PUSHED) ModelUndo.store();
  Vec2 corner = image.screenPos();
  Flt w = image.rect.width(), h = image.rect.height();
  if (w <= 0 || h <= 0) return;
  // Screen y grows upwards while the picture's v grows downwards, hence the minus. With the corner
  // at y = 0.3, a height of 0.68 and the mouse at y = -0.04, v is 0.34 / 0.68 = 0.5.
  Vec2 uv(Sat((Mouse.pos.x - corner.x) / w), Sat(-(Mouse.pos.y - corner.y) / h));
  for (Int i = e.mesh.parts.count - 1; i >= 0; i--) {
    if (!PartSelected(i)) continue;
    MeshPart &p = e.mesh.parts[i];
    AttachLeaves(p.geometry, uv);
    // The render data is built from the geometry and has to be rebuilt after hlp or the vertex
    // count changes.
    p.buildRender(true);
    e.changed[ModelEditor::CHANGED_MESH] = 1;
  }
}

// --- fur length ---

void FurLength::create() {
  ClosableWindow::create(Rectangle(0.3f, -0.2f, 1.0f, 0.2f), u"Fur Length");
  closeButton().show();
  static CChar *const targets[2] = {u"Parts", u"Vertexes"};
  target.create(targets, 2, false);
  target.setRect(Rectangle(0.02f, -0.08f, 0.66f, -0.02f));
  target.select(0, true);
  add(target);
  length.create();
  length.setRect(Rectangle(0.02f, -0.17f, 0.66f, -0.11f));
  length.setValue(1, true);
  length.setCallback([](Ptr) { FurLengthWin.apply(FurLengthWin.length.value); }, nullptr);
  add(length);
  Window::hide();
}

void FurLength::update(const GuiContext &c) {
  ClosableWindow::update(c);
  if (Mouse.buttons[0] & BUTTON_PUSHED) editing = false; // each press is a new undo step
}

// Runs for each slider change. The editing flag lets only the first change after a mouse press
// store an undo state, so a drag is undone as a whole.
void FurLength::apply(Flt value) {
  ModelEditor &e = ModelEditorObj;
  if (!editing) {
    ModelUndo.store();
    editing = true;
  }
  value = Sat(value);
  MeshLevel &level = e.currentLevel();
  for (Int i = 0; i < level.parts.count; i++) {
    if (!PartSelected(i)) continue;
    MeshGeometry &g = level.parts[i].geometry;
    // The selected vertex indices belong to one part, so in vertex mode a selPart of -1 changes no
    // part at all.
    if (!g.vtx.count || (target.selected == 1 && i != e.selPart)) continue; // vertexes: of the one selected part
    // Must be read before addComponents, after which size exists either way and a new array could
    // not be told from an old one.
    Bool had = g.vtx.size != nullptr;
    g.addComponents(VTX_SIZE); // not initialised
    if (target.selected == 1) {
      if (!had)
        for (Int v = 0; v < g.vtx.count; v++) g.vtx.size[v] = 1;
      // Indices that no longer fit the part are skipped. Unselected vertices keep their earlier
      // length, or 1 if the array is new.
      for (Int k = 0; k < e.selVertices.count; k++) {
        Int v = e.selVertices[k];
        if (v >= 0 && v < g.vtx.count) g.vtx.size[v] = value;
      }
    } else {
      for (Int v = 0; v < g.vtx.count; v++) g.vtx.size[v] = value;
    }
    level.parts[i].buildRender(true);
    e.changed[ModelEditor::CHANGED_MESH] = 1;
  }
}

// --- texture mapping ---

void TexMap::create() {
  ClosableWindow::create(Rectangle(0.3f, -0.2f, 1.0f, 0.2f), u"Texture Mapping");
  closeButton().show();
  static CChar *const axes[3] = {u"X", u"Y", u"Z"};
  axis.create(axes, 3, false);
  axis.setRect(Rectangle(0.02f, -0.08f, 0.5f, -0.02f));
  axis.select(2, true);
  add(axis);
  map.create(Rectangle(0.02f, -0.17f, 0.5f, -0.11f), u"Map");
  map.setCallback([](Ptr) { TexMapWin.apply(); }, nullptr);
  add(map);
  Window::hide();
}

// Projects each selected part flat along the chosen axis and stretches the result over 0 to 1.
// Every part uses its own box, so each shows the full picture.
void TexMap::apply() {
  ModelEditor &e = ModelEditorObj;
  // An axis choice outside 0 to 2 falls back to Z, the same one the window starts with.
  Int a = axis.selected < 0 || axis.selected > 2 ? 2 : axis.selected;
  // The two axes the picture spreads over, looking along a (u right, v up in the view).
  static const Int U[3] = {2, 0, 0}, V[3] = {1, 2, 1};
  ModelUndo.store();
  MeshLevel &level = e.currentLevel();
  for (Int i = 0; i < level.parts.count; i++) {
    if (!PartSelected(i)) continue;
    MeshPart &p = level.parts[i];
    MeshGeometry &g = p.geometry;
    Box box;
    if (!g.vtx.pos || !g.computeBox(box)) continue;
    g.addComponents(VTX_TEX0);
    Vec size = box.size();
    // The components of a vector are addressed as an array starting at x, so the tables can pick
    // the axes by number.
    Flt su = (&size.x)[U[a]], sv = (&size.x)[V[a]];
    for (Int v = 0; v < g.vtx.count; v++) {
      const Vec &pos = g.vtx.pos[v];
      // v is measured down from the top of the box. Along Z, with a box from (0,0,0) to (2,4,1),
      // the vertex (0.5,3,0) gives x = 0.5 and y = 1, so its coordinates are (0.25,0.25).
      Flt x = (&pos.x)[U[a]] - (&box.min.x)[U[a]], y = (&box.max.x)[V[a]] - (&pos.x)[V[a]];
      // A part that is flat along one of the axes gets 0 there instead of a division by zero.
      g.vtx.tex0[v] = Vec2(su > 0 ? x / su : 0, sv > 0 ? y / sv : 0);
    }
    p.buildRender(true);
    e.changed[ModelEditor::CHANGED_MESH] = 1;
  }
}

// --- destructible generation ---

namespace {

Str InteriorName(CPtr record) {
  const DestructSettingsRecord &s = *static_cast<const DestructSettingsRecord *>(record);
  if (!s.interior) return Str();
  CChar *name = MaterialStore.fileName(s.interior.resource());
  return name ? Str(name) : Str();
}

// Unchanged text returns early, so writing the rows back does not drop a material that has no file
// name to show. Empty text therefore clears the interior only when a named material was there.
void SetInterior(Ptr record, const Str &text) {
  DestructSettingsRecord &s = *static_cast<DestructSettingsRecord *>(record);
  // The row shows what it holds: a material without a file shows as nothing and stays.
  if (EqualText(text.text(), InteriorName(record).text())) return;
  if (!text.length()) s.interior.clear();
  else s.interior.get(text);
}

// A small generator of its own, so that a seed always gives the same pieces.
struct Lcg {
  UInt state;
  // Advances the state with wrapping unsigned arithmetic and uses its upper 24 bits, giving a
  // value from 0 up to but not including 1. From state 0 the first result is about 0.236.
  Flt next() {
    state = state * 1664525u + 1013904223u;
    return Flt(state >> 8) / Flt(1u << 24);
  }
};

// The faces of hull lying on one plane within eps: the caps of that cut.
Bool OnPlane(const Vec &p, const Plane &plane, Flt eps) { return std::fabs(Dot(p - plane.pos, plane.normal)) <= eps; }

} // namespace

void DestructGenerate::create() {
  Window::create(Rectangle(0.3f, -0.3f, 1.2f, 0.25f), u"Destructible");
  rows.add().create(u"Convex", MemberDesc(MEMBER_BOOL, Int(offsetof(DestructSettingsRecord, convex)), 1));
  rows.add().create(u"Hull Physics", MemberDesc(MEMBER_BOOL, Int(offsetof(DestructSettingsRecord, hullPhysics)), 1));
  Property &seed = rows.add().create(u"Seed", MemberDesc(MEMBER_INT, Int(offsetof(DestructSettingsRecord, seed)), 4));
  Property &pieces = rows.add().create(u"Pieces", MemberDesc(MEMBER_INT, Int(offsetof(DestructSettingsRecord, pieces)), 4));
  Property &tex = rows.add().create(u"Texture Scale", MemberDesc(MEMBER_REAL, Int(offsetof(DestructSettingsRecord, texScale)), 4));
  // This row goes through text functions instead of a plain member. Both cast their pointer to the
  // whole record, which matches the offset of 0.
  MemberDesc material(MEMBER_STR, 0, 0);
  material.toTextFunc = InteriorName;
  material.fromTextFunc = SetInterior;
  rows.add().create(u"Interior Material", material).makeFile(u"mtrl");
  // Only pieces has an upper limit; its range of 1 to 64 is the one GenerateDestructible clamps
  // to.
  seed.minEnabled = pieces.minEnabled = pieces.maxEnabled = tex.minEnabled = true;
  seed.min = 0;
  pieces.min = 1;
  pieces.max = 64;
  tex.min = 0;
  Rectangle covered;
  AddPropertyRows(covered, rows, *this, Vec2(0.02f, -0.03f), nullptr, nullptr, 0.4f);
  for (Int i = 0; i < rows.count(); i++) rows.elm(i).setTarget(&DestructSettings);
  generate.create(Rectangle(0.02f, covered.min.y - 0.09f, 0.4f, covered.min.y - 0.02f), u"Generate");
  generate.setCallback([](Ptr) { DestructGenerateWin.generatePieces(); }, nullptr);
  add(generate);
  Window::hide();
}

void DestructGenerate::del() {
  rows.clear();
  Window::del();
}

// The rows are read into the record first so that pending edits survive, then the material is set,
// then the rows are refreshed. Setting the material before the read would let the old text in its
// row replace it.
void DestructGenerate::setInteriorMaterial(Material *material) {
  for (Int i = 0; i < rows.count(); i++) rows.elm(i).toData(&DestructSettings);
  DestructSettings.interior = MaterialRef::Of(material);
  for (Int i = 0; i < rows.count(); i++) rows.elm(i).fromData(&DestructSettings);
}

void DestructGenerate::generatePieces() {
  ModelEditor &e = ModelEditorObj;
  for (Int i = 0; i < rows.count(); i++) rows.elm(i).toData(&DestructSettings);
  // The pieces are built into a separate object, so a failed generation leaves both the model and
  // the undo history untouched.
  DestructibleMesh fresh;
  if (!GenerateDestructible(e.mesh, DestructSettings, fresh)) return;
  ModelUndo.store();
  ModelUndo.keepDestructible(e.destructible);
  // Swapping pointers together with their counts hands over ownership without copying; whatever
  // the editor still held ends up in fresh and goes with it.
  std::swap(e.destructible.pieces.data, fresh.pieces.data);
  std::swap(e.destructible.pieces.count, fresh.pieces.count);
  std::swap(e.destructible.links.data, fresh.links.data);
  std::swap(e.destructible.links.count, fresh.links.count);
}

// Scatters points in the mesh's box and cuts out for each the region closer to it than to any
// other point, a Voronoi cell. Cut faces are optionally capped, and each piece gets a physical
// part. out is emptied first, even when the result is false.
Bool GenerateDestructible(const Mesh &mesh, const DestructSettingsRecord &s, DestructibleMesh &out) {
  out.del();
  Box box;
  if (!mesh.faceCount() || !static_cast<const MeshLevel &>(mesh).computeBox(box)) return false;
  InstallDestructibleReaders(); // pieces free their physical parts through them
  const Int n = s.pieces < 1 ? 1 : s.pieces > 64 ? 64 : s.pieces;
  // The odd multiplier with wrapping maps different seeds to different states; seed 0 starts at 1.
  Lcg rng{UInt(s.seed) * 2654435761u + 1};
  std::vector<Vec> points{size_t(n)};
  Vec size = box.size();
  for (Vec &p : points) p = box.min + Vec(size.x * rng.next(), size.y * rng.next(), size.z * rng.next());
  // The tolerance follows the model's size: a box diagonal of 100 gives 0.001, while anything
  // under 10 uses the floor of 0.0001.
  const Flt eps = Max(0.0001f, size.length() * 0.00001f);
  std::vector<std::unique_ptr<Mesh>> cells;
  std::vector<std::vector<Plane>> cuts;
  for (Int i = 0; i < n; i++) {
    std::vector<Plane> planes;
    for (Int j = 0; j < n; j++) {
      Vec d = points[size_t(j)] - points[size_t(i)];
      // Coinciding points have no direction between them, and normalising would divide by zero.
      if (j == i || d.length() <= 0) continue;
      // The plane stands halfway between the two points and faces away from point i. Points at x =
      // 0 and x = 4 give a plane at x = 2 with normal +x.
      planes.push_back(Plane((points[size_t(i)] + points[size_t(j)]) / 2, d / d.length()));
    }
    auto cell = std::make_unique<Mesh>();
    ClipMesh(mesh, nullptr, *cell, planes.data(), Int(planes.size()), ~0u, eps);
    // A region that holds none of the surface is dropped, so there may be fewer pieces than asked
    // for. cells and cuts are filled together so that one index serves both.
    if (!cell->faceCount()) continue;
    cells.push_back(std::move(cell));
    cuts.push_back(std::move(planes));
  }
  out.pieces.setNum(Int(cells.size()));
  for (size_t c = 0; c < cells.size(); c++) {
    DestructiblePiece &piece = out.pieces[Int(c)];
    Mesh &m = *cells[c];
    MeshGeometry joined;
    // Taken before the cap part is added; this positions-only copy feeds both the cap hull and the
    // physics hull.
    joined.createFromParts(m, VTX_POS, false);
    if (s.convex && joined.vtx.count >= 4) {
      // The hull's faces on a cut close the piece there, in the interior material.
      MeshGeometry hull;
      hull.createConvex(joined.vtx.pos, joined.vtx.count);
      std::vector<Byte> keep(size_t(hull.tri.count), 0);
      // A hull triangle is a cap only if all three corners lie on the same cut plane. The others
      // span the outer surface, which the piece already has.
      for (Int t = 0; t < hull.tri.count; t++) {
        const VecI &ind = hull.tri.ind[t];
        for (const Plane &pl : cuts[c])
          if (OnPlane(hull.vtx.pos[ind.x], pl, eps * 10) && OnPlane(hull.vtx.pos[ind.y], pl, eps * 10) &&
              OnPlane(hull.vtx.pos[ind.z], pl, eps * 10)) {
            keep[size_t(t)] = 1;
            break;
          }
      }
      if (Int caps = CountMask(keep.data(), hull.tri.count)) {
        // Corners of their own per face, mapped flat along the face's main axis.
        MeshPart &cap = m.parts.add();
        MeshGeometry &g = cap.geometry;
        g.create(caps * 3, 0, caps, 0, VTX_POS | VTX_TEX0 | TRI_IND);
        Int f = 0;
        for (Int t = 0; t < hull.tri.count; t++) {
          if (!keep[size_t(t)]) continue;
          const VecI &ind = hull.tri.ind[t];
          const Vec p[3] = {hull.vtx.pos[ind.x], hull.vtx.pos[ind.y], hull.vtx.pos[ind.z]};
          Vec n = Cross(p[1] - p[0], p[2] - p[0]);
          Vec a(std::fabs(n.x), std::fabs(n.y), std::fabs(n.z));
          static const Int U[3] = {2, 0, 0}, V[3] = {1, 2, 1}; // the other two axes of each
          // Picks the axis with the largest normal component and maps over the other two. A normal
          // of (0.2,-3,1) selects y, so u comes from x and v from z.
          Int d = a.x >= a.y && a.x >= a.z ? 0 : a.y >= a.z ? 1 : 2, u = U[d], v = V[d];
          for (Int k = 0; k < 3; k++) {
            g.vtx.pos[f * 3 + k] = p[k];
            // Coordinates come from model positions, not from the triangle's size, so the interior
            // texture has the same density on all caps.
            g.vtx.tex0[f * 3 + k] = Vec2((&p[k].x)[u], (&p[k].x)[v]) * s.texScale;
          }
          g.tri.ind[f] = VecI(f * 3, f * 3 + 1, f * 3 + 2);
          f++;
        }
        cap.setName("interior");
        if (s.interior) cap.setMaterial(s.interior, 0);
      }
    }
    // Runs after the caps were added so that they get normals and count in the box and render data
    // as well.
    m.computeNormals();
    m.computeBox();
    m.buildRender(true);
    m.pickTechniques();
    // Moves the finished parts into the piece; what it held before is released with cells.
    std::swap(piece.mesh.parts.data, m.parts.data);
    std::swap(piece.mesh.parts.count, m.parts.count);
    piece.mesh.box = m.box;
    piece.mesh.computeBox();
    PhysPart *phys = static_cast<PhysPart *>(DestructibleReaders.physNew());
    Box pieceBox = piece.mesh.box;
    // Cooking a hull needs the physics engine; without it the piece gets its box.
    Bool hull = s.hullPhysics && Physics.isCreated() && phys->createConvex(joined, 1, false) && phys->type != PHYS_NONE;
    // Also taken when the hull was switched off or could not be built, so every piece ends up with
    // a shape.
    if (!hull) phys->create(pieceBox, 1);
    piece.phys = phys;
  }
  return out.pieces.count > 0;
}

// --- animation length ---

void AnimationLength::create() {
  ClosableWindow::create(Rectangle(0.3f, -0.2f, 1.1f, 0.2f), u"Animation Length");
  closeButton().show();
  lengthText.create(Rectangle(0.02f, -0.08f, 0.25f, -0.02f), Str(u"Length"));
  add(lengthText);
  length.create(Rectangle(0.27f, -0.08f, 0.55f, -0.02f), Str());
  add(length);
  hint.create(Rectangle(0.57f, -0.08f, 0.75f, -0.02f), Str(u"seconds"));
  add(hint);
  scaleKeys.create(true);
  scaleKeys.setRect(Rectangle(0.02f, -0.15f, 0.07f, -0.1f));
  scaleKeys.desc = u"Scale the keys' times with the length";
  add(scaleKeys);
  apply.create(Rectangle(0.02f, -0.25f, 0.25f, -0.18f), u"Apply");
  apply.setCallback([](Ptr) { AnimationLengthWin.applyLength(); }, nullptr);
  add(apply);
  reset.create(Rectangle(0.27f, -0.25f, 0.5f, -0.18f), u"Reset");
  // Only rewrites the text from the animation's current length; the animation itself is not
  // changed.
  reset.setCallback([](Ptr) { AnimationLengthWin.length.setText(Str() + ModelEditorObj.animation.length, true); }, nullptr);
  add(reset);
  close.create(Rectangle(0.52f, -0.25f, 0.75f, -0.18f), u"Close");
  close.setCallback([](Ptr) { AnimationLengthWin.hide(); }, nullptr);
  add(close);
  Window::hide();
}

void AnimationLength::show() {
  // The text is refreshed only when the window was hidden, so showing an open window again keeps
  // what was typed.
  if (hidden) length.setText(Str() + ModelEditorObj.animation.length, true);
  ClosableWindow::show();
}

void AnimationLength::applyLength() {
  ModelEditor &e = ModelEditorObj;
  Flt l = ParseFlt(length.text.text());
  // Zero, negative and unusable lengths are refused before an undo state is stored.
  if (!(l > 0)) return; // NaN too
  ModelUndo.store();
  e.animation.rescaleLength(l, scaleKeys.on);
  e.changed[ModelEditor::CHANGED_ANIMATION] = 1;
  // The skeleton's animation is built from the edited one, so it is created again after rescaling,
  // and only then is the current time set anew.
  e.skelAnim.create(e.skeleton, &e.animation);
  e.setAnimTime(e.animTime);
}

} // namespace Edit
} // namespace KV
