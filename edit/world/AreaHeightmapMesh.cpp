// The terrain mesh of a heightmap: material groups, levels of detail with shared borders, normals.
//
// Every level keeps the border samples at the finest step, so two areas drawn at any two levels
// meet on the same border vertices; the coarser levels stitch their inner grid to that border with
// a ring of triangles.
#include "edit/world/AreaHeightmap.h"

#include "misc/App.h"

#include <cstring>

namespace KV {
namespace Edit {

// Turns a heightmap into drawable levels and refreshes their normals later. buildMesh computes the
// grid normals once, then runs one Builder over the levels from fine to coarse: cells and ring
// triangles are sorted into material groups by the key made here, and fill copies the groups'
// lists into the level's parts. Those lists and the work arrays are scratch shared by the levels,
// so a level must be filled before the next one clears them. Part i of a level belongs to group i
// until parts are removed. updateNormals needs only the finished parts, as a vertex's position
// leads back to its sample.
UInt MaterialGroupKey(const HeightmapCorner *corners, Int count) {
  Byte cand[12];
  Flt sum[12];
  Int n = 0;
  for (Int c = 0; c < count; c++)
    for (Int s = 2; s >= 0; s--) {
      // Index 0 marks an empty slot. Four corners with three slots give at most 12 different
      // materials, the size of cand and sum.
      Byte i = corners[c].index[s];
      if (!i) continue;
      Int k = 0;
      while (k < n && cand[k] != i) k++;
      if (k == n) cand[n] = i, sum[n++] = 0;
      sum[k] += corners[c].weight[s];
    }
  Byte top[3] = {0, 0, 0};
  Flt topSum[3] = {0, 0, 0};
  for (Int k = 0; k < n; k++)
    for (Int p = 0; p < 3; p++)
      if (sum[k] > topSum[p]) {
        // Moves the smaller entries down to make room. The comparison is strict, so a material
        // with no weight never gets in, and of two equal sums the one met first ranks higher.
        for (Int q = 2; q > p; q--) top[q] = top[q - 1], topSum[q] = topSum[q - 1];
        top[p] = cand[k], topSum[p] = sum[k];
        break;
      }
  // Weak materials are dropped so that faint traces do not open groups of their own. Sums 3.8 and
  // 0.2 leave one material, since 0.2 is below 0.055 * 3.8 = 0.209; sums 3.6, 0.3 and 0.1 leave
  // two, since 0.1 is below 0.055 * 3.9.
  if (topSum[1] <= 0.055f * topSum[0]) top[1] = top[2] = 0;
  else if (topSum[2] <= 0.055f * (topSum[0] + topSum[1])) top[2] = 0;
  // Decreasing index value; zeros are the smallest and so come last.
  if (top[0] < top[1]) std::swap(top[0], top[1]);
  if (top[1] < top[2]) std::swap(top[1], top[2]);
  if (top[0] < top[1]) std::swap(top[0], top[1]);
  // Sorting makes the key depend on the set of materials and not on their weights: 2, 7 and 5 in
  // any order give 7 | 5 << 8 | 2 << 16.
  return UInt(top[0]) | UInt(top[1]) << 8 | UInt(top[2]) << 16;
}

namespace {

// The usable side neighbours: those of this resolution with valid maps.
struct Sides {
  // Null where there is nothing to use; GridNormal then takes the slope on that side from this
  // area alone.
  const AreaHeightmap *left, *right, *down, *up;
  Sides(const AreaHeightmap &hm, const HeightmapNeighbours &nb) {
    auto use = [&](const AreaHeightmap *a) {
      return a && a != &hm && a->valid() && a->resolution() == hm.resolution() ? a : nullptr;
    };
    left = use(nb.left), right = use(nb.right), down = use(nb.down), up = use(nb.up);
  }
};

Vec GridNormal(const AreaHeightmap &hm, const Sides &s, Int x, Int y) {
  const Int n = hm.resolution() - 1;
  const Flt c = hm.h(x, y);
  Flt dx, dy;
  Bool hasL = x > 0 || s.left, hasR = x < n || s.right;
  // Adjoining areas both hold the shared border line, so the sample before x = 0 is the left
  // area's n - 1, not its n.
  Flt l = x > 0 ? hm.h(x - 1, y) : s.left ? s.left->h(n - 1, y) : c;
  Flt r = x < n ? hm.h(x + 1, y) : s.right ? s.right->h(1, y) : c;
  // With one side missing, its height is replaced by the centre's and the difference spans a
  // single step; doubling it brings it to the scale of a two-step difference.
  dx = hasL && hasR ? l - r : (l - r) * 2;
  Bool hasD = y > 0 || s.down, hasU = y < n || s.up;
  Flt d = y > 0 ? hm.h(x, y - 1) : s.down ? s.down->h(x, n - 1) : c;
  Flt u = y < n ? hm.h(x, y + 1) : s.up ? s.up->h(x, 1) : c;
  dy = hasD && hasU ? d - u : (d - u) * 2;
  Vec v(dx * n, 2, dy * n);
  v.normalize();
  return v;
}

struct Builder {
  AreaHeightmap &hm;
  HeightmapBuildWork &work;
  const Int res, n;
  // Keys use only the low 24 bits, so this value matches none and the first lookup goes through
  // the group list.
  UInt lastKey = ~0u;
  Int lastGroup = -1;

  Builder(AreaHeightmap &hm, HeightmapBuildWork &work) : hm(hm), work(work), res(hm.resolution()), n(res - 1) {}

  HeightmapCorner corner(Int x, Int y) const {
    HeightmapCorner c;
    const Byte *i = hm.indexAt(x, y);
    const Flt *w = hm.weightAt(x, y);
    for (Int s = 0; s < 3; s++) c.index[s] = i[s], c.weight[s] = w[s];
    return c;
  }

  Int groupFor(const Int (*p)[2], Int count) {
    HeightmapCorner c[4];
    for (Int i = 0; i < count; i++) c[i] = corner(p[i][0], p[i][1]);
    UInt key = MaterialGroupKey(c, count);
    if (key == lastKey) return lastGroup;
    Int g = 0;
    while (g < hm.groups.count && hm.groups[g].key != key) g++;
    // Groups are only appended during a build, so indices already handed out, and the cached
    // lastGroup, stay valid across the levels.
    if (g == hm.groups.count) hm.groups.New().key = key;
    lastKey = key, lastGroup = g;
    return g;
  }

  // The group's vertex at the grid vertex, made on first use.
  UInt vertex(Int g, Int x, Int y) {
    const Int v = y * res + x;
    // Parts have separate vertex arrays, so a grid vertex where groups meet is made once for each
    // of them. Its row of slots remembers the index it got in each group, and filled tells how
    // many slots of the row count.
    HeightmapBuildWork::Slot *slots = &work.slots[v * HEIGHTMAP_VERTEX_GROUPS];
    Byte &filled = work.filled[v];
    for (Int i = 0; i < filled; i++)
      if (slots[i].group == g) return UInt(slots[i].index);
    // Stops before a write would run into the slots of the next grid vertex.
    if (filled >= HEIGHTMAP_VERTEX_GROUPS) ExitWithError("VMCA");
    MaterialGroup &grp = hm.groups[g];
    slots[filled].group = g;
    slots[filled].index = grp.vertices.count;
    filled++;
    // The list holds the grid vertex number; fill splits it into x and y again.
    grp.vertices.add(v);
    grp.vertexCount = grp.vertices.count;
    return UInt(grp.vertices.count - 1);
  }

  void quad(Int x0, Int y0, Int x1, Int y1) {
    const Int p[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    Int g = groupFor(p, 4);
    MaterialGroup &grp = hm.groups[g];
    grp.used = true;
    grp.quadCount++;
    UInt a = vertex(g, x0, y0), b = vertex(g, x1, y0), c = vertex(g, x1, y1), d = vertex(g, x0, y1);
    UInt *t = &hm.groups[g].indices[hm.groups[g].indices.addCount(6)];
    // Both triangles share the diagonal from a to c and run clockwise, the direction triangle()
    // also enforces.
    t[0] = a, t[1] = d, t[2] = c, t[3] = c, t[4] = b, t[5] = a;
  }

  // A triangle wound like the quads' (clockwise seen from above in grid x, y).
  void triangle(Int ax, Int ay, Int bx, Int by, Int cx, Int cy) {
    // A positive cross product means counter-clockwise, and swapping two corners reverses it:
    // (0,0), (1,0), (0,1) gives 1 and becomes (0,0), (0,1), (1,0). This lets ring treat its four
    // sides alike, although they are mirror images of each other.
    if ((bx - ax) * (cy - ay) - (by - ay) * (cx - ax) > 0) std::swap(bx, cx), std::swap(by, cy);
    const Int p[3][2] = {{ax, ay}, {bx, by}, {cx, cy}};
    Int g = groupFor(p, 3);
    hm.groups[g].used = true;
    UInt a = vertex(g, ax, ay), b = vertex(g, bx, by), c = vertex(g, cx, cy);
    UInt *t = &hm.groups[g].indices[hm.groups[g].indices.addCount(3)];
    t[0] = a, t[1] = b, t[2] = c;
  }

  // The ring between the border (at the fine step f) and the first inner line (at step s).
  void ring(Int f, Int s) {
    // Side k: border point at t and inner point at u, as grid positions.
    auto border = [&](Int k, Int t, Int &x, Int &y) {
      if (k == 0) x = t, y = 0;
      else if (k == 1) x = t, y = n;
      else if (k == 2) x = 0, y = t;
      else x = n, y = t;
    };
    auto inner = [&](Int k, Int u, Int &x, Int &y) {
      if (k == 0) x = u, y = s;
      else if (k == 1) x = u, y = n - s;
      else if (k == 2) x = s, y = u;
      else x = n - s, y = u;
    };
    for (Int k = 0; k < 4; k++) {
      Int prev = -1;
      for (Int t = 0; t < n; t += f) {
        // The inner vertex that border step t is joined to. For n = 8, f = 1, s = 2, t = 0..3 use
        // 2, t = 4 and 5 use 4, and t = 6 and 7 use 6. levelsFor keeps n at least 2 * s, so the
        // clamp range is never reversed.
        Int u = Clamp(t / s * s, s, n - s);
        Int ax, ay, bx, by, cx, cy;
        border(k, t, ax, ay);
        // When the inner vertex moves on, an extra triangle covers the inner edge just passed;
        // without it a gap would stay there. The example above has two such triangles beside its
        // eight border ones.
        if (prev >= 0 && u != prev) {
          inner(k, prev, bx, by);
          inner(k, u, cx, cy);
          triangle(ax, ay, bx, by, cx, cy);
        }
        border(k, t + f, bx, by);
        inner(k, u, cx, cy);
        triangle(ax, ay, bx, by, cx, cy);
        prev = u;
      }
    }
  }

  // The level's parts from the groups' lists.
  void fill(MeshLevel &level, Bool colors) {
    level.parts.setNum(hm.groups.count);
    // A colour map counts only at exactly the grid's resolution, as it is read by grid position
    // without scaling.
    const Bool colorMap = hm.color.is() && hm.color.w == res && hm.color.h == res && hm.color.data;
    for (Int g = 0; g < hm.groups.count; g++) {
      MaterialGroup &grp = hm.groups[g];
      MeshPart &part = level.parts[g];
      part.geometry.del();
      part.render.del();
      Byte m[3];
      for (Int b = 0; b < 3; b++) m[b] = Byte(grp.key >> (8 * b));
      for (Int b = 0; b < 4; b++) part.materials[b].release();
      // An index outside the palette leaves its material slot empty; the group and its geometry
      // remain.
      for (Int b = 0; b < 3; b++)
        if (m[b] && m[b] < hm.palette.count) part.materials[b] = hm.palette[m[b]];
      part.updateMultiMaterial();
      // A group without triangles in this level still keeps its part, with materials but no
      // geometry, so that part and group indices agree.
      if (!grp.vertices.count) continue;
      UInt comps = VTX_POS | VTX_NRM | TRI_IND;
      if (colorMap || colors) comps |= VTX_COLOR;
      if (m[1] || m[2]) comps |= VTX_MATERIAL;
      MeshGeometry &geo = part.geometry;
      geo.create(grp.vertices.count, 0, grp.indices.count / 3, 0, comps);
      for (Int i = 0; i < grp.vertices.count; i++) {
        const Int v = grp.vertices[i], x = v % res, y = v / res;
        // x and z run from 0 to 1 across the area. updateNormals multiplies them by n to find the
        // sample again, so changing this scale means changing it there too.
        geo.vtx.pos[i] = Vec(Flt(x) / n, hm.h(x, y), Flt(y) / n);
        geo.vtx.nrm[i] = work.normals[v];
        if (geo.vtx.color) geo.vtx.color[i] = colorMap ? hm.color.getColor(x, y) : Color(255, 255, 255, 255);
        if (geo.vtx.material) {
          const Byte *idx = hm.indexAt(x, y);
          const Flt *wt = hm.weightAt(x, y);
          Flt w[3] = {0, 0, 0};
          for (Int b = 0; b < 3; b++)
            for (Int s = 0; s < 3; s++)
              if (m[b] && idx[s] == m[b]) w[b] += wt[s];
          // Materials dropped from the key take their weight with them, so the rest is scaled back
          // to a sum of 1.
          Flt total = w[0] + w[1] + w[2];
          if (total > 0)
            for (Int b = 0; b < 3; b++) w[b] /= total;
          // The first weight is whatever the others leave, so the bytes add up to exactly 255:
          // 0.5, 0.25, 0.25 become 127, 64, 64. A vertex with none of the part's materials gets
          // 255 for the first.
          Int third = Clamp(Round(w[2] * 255), 0, 255), second = Clamp(Round(w[1] * 255), 0, 255 - third);
          geo.vtx.material[i] = {{Byte(255 - second - third), Byte(second), Byte(third), 0}};
        }
      }
      for (Int t = 0; t < geo.tri.count; t++)
        geo.tri.ind[t] = VecI(Int(grp.indices[t * 3]), Int(grp.indices[t * 3 + 1]), Int(grp.indices[t * 3 + 2]));
    }
  }

  // The normals of the four border lines, each with its neighbours at step s along the line
  // (corners belong to two lines and stay as they are, so both areas of a corner agree).
  void smoothBorders(Int f, Int s) {
    for (Int pass = 0; pass < 2; pass++) {
      // Each pass reads from a copy, so a sum never mixes normals already smoothed in this pass
      // with older ones.
      std::memcpy(work.smoothed.data, work.normals.data, sizeof(Vec) * size_t(res * res));
      for (Int k = 0; k < 4; k++)
        for (Int t = f; t < n; t += f) {
          auto at = [&](Int u) {
            return k == 0 ? u : k == 1 ? n * res + u : k == 2 ? u * res : u * res + n;
          };
          Vec sum = work.smoothed[at(t)];
          if (t - s >= 0) sum += work.smoothed[at(t - s)];
          if (t + s <= n) sum += work.smoothed[at(t + s)];
          sum.normalize();
          work.normals[at(t)] = sum;
        }
    }
  }
};

void RemovePartAt(MeshParts &parts, Int i) {
  alignas(MeshPart) Byte held[sizeof(MeshPart)];
  // The part is moved to the end as raw bytes and dropped there, which keeps the order of the
  // others without copying any. It needs a valid i and a MeshPart that holds no pointers into
  // itself.
  std::memcpy(static_cast<void *>(held), static_cast<void *>(&parts[i]), sizeof(MeshPart));
  std::memmove(static_cast<void *>(&parts[i]), static_cast<void *>(&parts[i + 1]),
               sizeof(MeshPart) * size_t(parts.count - i - 1));
  std::memcpy(static_cast<void *>(&parts[parts.count - 1]), static_cast<void *>(held), sizeof(MeshPart));
  parts.setNum(parts.count - 1);
}

// The detail as a shift: 0..2, and no coarser than the grid.
Int DetailShift(Int detail, Int n) {
  // On a small grid the shift is lowered until one cell remains: n = 2 with detail 2 gives 1.
  Int d = Clamp(detail, 0, 2);
  while (d > 0 && (n >> d) < 1) d--;
  return d;
}

} // namespace

void RemoveMeshPart(MeshParts &parts, Int i) {
  if (i >= 0 && i < parts.count) RemovePartAt(parts, i);
}

Int AreaHeightmap::levelsFor(Int detail) const {
  const Int n = resolution() - 1;
  if (n < 1) return 0;
  const Int d = DetailShift(detail, n);
  // A further level needs at least two cells a side, the least that leaves an inner line for the
  // ring. n = 8 without a detail shift allows steps 1, 2 and 4, so three levels at most.
  Int count = 1;
  while (count < HEIGHTMAP_LEVELS && (n >> (d + count)) >= 2) count++;
  return count;
}

Bool AreaHeightmap::buildMesh(Int detail, Flt skirt, Bool colors, Bool removeUnused, Bool makeBuffers,
                              HeightmapBuildWork &work, const HeightmapNeighbours &nb) {
  skirtDepth = skirt;
  const Int res = resolution();
  if (res < 2) return true;
  if (!valid()) return false;
  const Int n = res - 1, d = DetailShift(detail, n), f = 1 << d, levels = levelsFor(detail);
  const Sides sides(*this, nb);

  const Int cells = res * res;
  work.slots.resize(cells * HEIGHTMAP_VERTEX_GROUPS);
  work.filled.resize(cells);
  work.normals.resize(cells);
  work.smoothed.resize(cells);
  // Only samples at multiples of f are filled, and no level reads others.
  for (Int y = 0; y <= n; y += f)
    for (Int x = 0; x <= n; x += f) work.normals[y * res + x] = GridNormal(*this, sides, x, y);

  // Groups survive from earlier builds; quad and triangle set the flag again for those that still
  // receive cells.
  for (Int g = 0; g < groups.count; g++) groups[g].used = false;
  mesh.del();
  mesh.setLevelCount(levels);
  Builder b(*this, work);
  for (Int L = 0; L < levels; L++) {
    const Int s = f << L;
    // Vertex indices are valid for one level only. Clearing the counts is enough, as slots beyond
    // them are not read.
    std::memset(work.filled.data, 0, size_t(cells));
    for (Int g = 0; g < groups.count; g++) {
      groups[g].indices.clear();
      groups[g].vertices.clear();
      groups[g].vertexCount = groups[g].quadCount = 0;
    }
    if (L == 0) {
      for (Int y = 0; y < n; y += s)
        for (Int x = 0; x < n; x += s) b.quad(x, y, x + s, y + s);
    } else {
      // Leaves a band one step wide along the border for the ring. With n = 2 * s there are no
      // inner cells and the ring covers the whole area.
      for (Int y = s; y + s < n; y += s)
        for (Int x = s; x + s < n; x += s) b.quad(x, y, x + s, y + s);
      b.ring(f, s);
    }
    MeshLevel &level = mesh.level(L);
    b.fill(level, colors);
    // Distances are stored squared: 0, 4, 16 and, with the factor 1.5, 12 * 12 = 144 for levels 0
    // to 3.
    const Flt unit = Flt(1 << L) * (L == 3 ? 1.5f : 1.f);
    level.distance = L ? unit * unit : 0;
    // Runs after fill, so level 0 keeps the plain grid normals and each coarser level gets borders
    // smoothed once more than the level before.
    b.smoothBorders(f, s);
  }
  // A coarse level can bring in new material sets, which leaves the finer levels with fewer parts
  // than groups. They are filled up with parts that have materials but no geometry.
  for (Int L = 0; L < levels; L++) {
    MeshParts &parts = mesh.level(L).parts;
    Int had = parts.count;
    parts.setNum(groups.count);
    for (Int g = had; g < groups.count; g++) {
      for (Int k = 0; k < 3; k++) {
        Byte m = Byte(groups[g].key >> (8 * k));
        if (m && m < palette.count) parts[g].materials[k] = palette[m];
      }
      parts[g].updateMultiMaterial();
    }
  }
  for (Int g = 0; g < groups.count; g++) {
    groups[g].indices.del();
    groups[g].vertices.del();
  }

  // Comes before makeBuffers, which drops empty parts and so ends the match between part and group
  // indices.
  if (removeUnused) removeUnusedGroups();
  if (makeBuffers) return this->makeBuffers();
  mesh.computeBox();
  return true;
}

Bool AreaHeightmap::makeBuffers() {
  for (Int L = 0; L < mesh.levelCount(); L++) {
    MeshParts &parts = mesh.level(L).parts;
    // Goes backwards because a removal shifts the parts behind it.
    for (Int i = parts.count - 1; i >= 0; i--) {
      MeshPart &p = parts[i];
      if (p.geometry.vtx.count && p.geometry.tri.count) {
        if (!p.render.create(p.geometry, ~0u, false, true)) return false;
      } else {
        RemovePartAt(parts, i);
      }
    }
  }
  mesh.computeBox();
  return true;
}

void AreaHeightmap::updateNormals(Int detail, const HeightmapNeighbours &nb, Bool makeBuffers) {
  const Int res = resolution();
  if (res < 2 || !valid()) return;
  const Int n = res - 1;
  (void)DetailShift(detail, n); // every vertex lies on the grid of its level: positions tell where
  const Sides sides(*this, nb);
  for (Int L = mesh.levelCount() - 1; L >= 0; L--) {
    MeshParts &parts = mesh.level(L).parts;
    for (Int i = 0; i < parts.count; i++) {
      MeshPart &p = parts[i];
      MeshGeometry &geo = p.geometry;
      if (!geo.vtx.pos || !geo.vtx.nrm) continue;
      for (Int v = 0; v < geo.vtx.count; v++) {
        // Rounding absorbs the error of the stored fraction: with n = 128, 0.25 leads back to
        // sample 32. The result is the plain grid normal on every level, without the border
        // smoothing of buildMesh.
        Int x = Clamp(Round(geo.vtx.pos[v].x * n), 0, n), y = Clamp(Round(geo.vtx.pos[v].z * n), 0, n);
        geo.vtx.nrm[v] = GridNormal(*this, sides, x, y);
      }
      if (makeBuffers && p.render.is()) p.render.create(geo, ~0u, false, true);
    }
  }
}

} // namespace Edit
} // namespace KV
