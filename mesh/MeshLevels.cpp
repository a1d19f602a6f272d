// Tools over a mesh's levels and parts: level lists, counts, copies, joining and sorting parts,
// the every-part edits and the whole-mesh transforms.
#include "mesh/Mesh.h"
#include "mesh/MeshBundle.h"
#include "misc/Memory.h"
#include "misc/Text.h"

#include <cstring>

namespace KV {

// --- levels ---

MeshLevel &MeshLevel::copy(const MeshLevel &src, UInt c) {
  // Copying a level onto itself only filters the components in place, because create would
  // otherwise run on the very parts about to be read.
  if (&src == this) {
    for (Int i = 0; i < parts.count; i++) parts[i].keepOnly(c);
    return *this;
  }
  create(src.parts.count);
  distance = src.distance;
  for (Int i = 0; i < parts.count; i++) parts[i].create(src.parts[i], c);
  return *this;
}

Int MeshLevel::vertexCount() const {
  Int n = 0;
  for (Int i = 0; i < parts.count; i++) n += parts[i].vertexCount();
  return n;
}
Int MeshLevel::triangleCount() const {
  Int n = 0;
  for (Int i = 0; i < parts.count; i++) n += parts[i].triangleCount();
  return n;
}
Int MeshLevel::quadCount() const {
  Int n = 0;
  for (Int i = 0; i < parts.count; i++) n += parts[i].quadCount();
  return n;
}
Int MeshLevel::faceCount() const {
  Int n = 0;
  for (Int i = 0; i < parts.count; i++) n += parts[i].faceCount();
  return n;
}
// Sums each part's drawTriangleCount, the measure levelRatio compares levels by.
Int MeshLevel::triangleEquivalents() const {
  Int n = 0;
  for (Int i = 0; i < parts.count; i++) n += parts[i].drawTriangleCount();
  return n;
}

// Without a separate dest the parts are simplified in place. Otherwise this level stays as it is,
// and dest receives the distance, the part parameters and the simplified geometry.
void MeshLevel::reduceFaces(Flt normalCos, Flt posDistance, Flt normalDistance, MeshLevel *dest) {
  if (!dest || dest == this) {
    for (Int i = 0; i < parts.count; i++) parts[i].geometry.simplify(normalCos, posDistance, normalDistance);
    return;
  }
  if (dest->parts.count != parts.count) dest->parts.setNum(parts.count);
  dest->distance = distance;
  for (Int i = 0; i < parts.count; i++) {
    MeshPart &to = dest->parts[i];
    // Any render data dest held belongs to its former geometry, so it goes before the new one is
    // written.
    to.render.del();
    parts[i].copyParams(to, false);
    parts[i].geometry.simplify(normalCos, posDistance, normalDistance, &to.geometry);
  }
}

// Replaces list's content with made's; made is left empty.
static void TakeParts(MeshParts &list, MeshParts &made) {
  list.del();
  // The raw move leaves two objects naming the same storage. Zeroing made and constructing it
  // afresh, with no destructor run in between, leaves list as the sole owner when made goes out of
  // scope.
  MoveBytes(&list, &made, Int(sizeof(MeshParts)));
  FillZero(&made, Int(sizeof(MeshParts)));
  new (&made) MeshParts;
}

// Compares slot by slot, so the same materials in a different order count as different.
// MeshLevel::sortByMaterial puts the slots of multi-material parts in a common order.
static Bool SameMaterials(const MeshPart &a, const MeshPart &b) {
  for (Int i = 0; i < 4; i++)
    if (a.materials[i].resource() != b.materials[i].resource()) return false;
  return true;
}

void MeshLevel::joinParts(Bool byMaterial, Bool byName) {
  if (parts.count <= 1) return;
  MeshParts made;
  // With no criterion everything becomes one part carrying the parameters of part 0. Parts that
  // hold no geometry contribute one built from their render data.
  if (!byMaterial && !byName) {
    MeshGeometries list;
    list.setNum(parts.count);
    for (Int i = 0; i < parts.count; i++) {
      const MeshPart &p = parts[i];
      if (p.geometry.is())
        list[i].copy(p.geometry, ~0u);
      else
        list[i].createFromRender(p.render, ~0u);
    }
    MeshPart &to = made.add();
    parts[0].copyParams(to, false);
    to.geometry.createMerged(list.data, list.count, ~0u, false);
  } else {
    // Walks from the last part down, each one collecting its earlier matches. The merged part
    // takes its parameters from the highest index of its group, and the groups come out in that
    // walking order: materials A, B, A give A (parameters of part 2), then B.
    for (Int i = parts.count - 1; i >= 0; i--) {
      MeshPart &p = parts[i];
      if (!p.geometry.is()) continue;
      MeshGeometries list;
      for (Int j = i - 1; j >= 0; j--) {
        MeshPart &q = parts[j];
        if (!q.geometry.is()) continue;
        if (byMaterial && !SameMaterials(p, q)) continue;
        if (byName && !EqualText(p.name, q.name, false)) continue;
        list.setNum(list.count + 1);
        // The swap empties q's geometry, so the is() tests pass over this part later and it cannot
        // be joined twice.
        list[list.count - 1].swap(q.geometry);
        q.geometry.del();
      }
      list.setNum(list.count + 1);
      list[list.count - 1].swap(p.geometry);
      p.geometry.del();
      MeshPart &to = made.add();
      p.copyParams(to, false);
      to.geometry.createMerged(list.data, list.count, ~0u, false);
    }
  }
  TakeParts(parts, made);
}

static CChar *MaterialName(const MaterialRef &m) {
  if (!m) return nullptr;
  CChar *name = MaterialStore.fileName(m.resource());
  return name ? name : u""; // a material outside the store sorts as an empty name
}

// Works in two passes: first the slots inside each multi-material part are put in name order, then
// the parts are chained so that neighbours share as many materials as possible.
void MeshLevel::sortByMaterial() {
  for (Int i = 0; i < parts.count; i++) {
    MeshPart &p = parts[i];
    // With slots 1 to 3 empty there is nothing to reorder.
    if (!p.materials[1] && !p.materials[2] && !p.materials[3]) continue;
    Byte order[4] = {0, 1, 2, 3};
    CChar *names[4];
    for (Int k = 0; k < 4; k++) names[k] = MaterialName(p.materials[k]);
    // Insertion sort: stable, four elements. Empty slots go last, so that slot 0 keeps a material
    // and the part stays multi-material.
    auto after = [&](Int x, Int y) {
      // An empty slot comes after a filled one, and two empty slots compare as equal. For slots b,
      // empty, a, empty the order becomes 2, 0, 1, 3.
      if (!names[x] || !names[y]) return !names[x] && names[y];
      return ComparePath(names[x], names[y]) > 0;
    };
    for (Int a = 1; a < 4; a++)
      for (Int b = a; b > 0 && after(order[b - 1], order[b]); b--) {
        Byte t = order[b];
        order[b] = order[b - 1];
        order[b - 1] = t;
      }
    p.reorderMaterials(order);
  }
  // Greedy chain: part 0 stays, and each following place takes the remaining part that shares most
  // materials with the one just before it.
  for (Int j = 1; j < parts.count; j++) {
    const MeshPart &prev = parts[j - 1];
    Int best = -1, bestCount = 0;
    for (Int k = j; k < parts.count; k++) {
      Int shared = 0;
      for (Int s = 0; s < 4; s++) {
        const Material *m = prev.materials[s].resource();
        if (!m) continue;
        for (Int t = 0; t < 4; t++)
          if (parts[k].materials[t].resource() == m) {
            // The break lets each slot of prev count once at most, so shared stays within 0 to 4.
            shared++;
            break;
          }
      }
      // The strict comparison keeps the earliest part on a tie. When nothing is shared, best stays
      // -1 and part j keeps its place.
      if (shared > bestCount) best = k, bestCount = shared;
    }
    if (best > j) {
      SwapBytes(&parts[j], &parts[best], Int(sizeof(MeshPart))); // parts move as raw bytes
    }
  }
}

MeshLevel &Mesh::addLevel() {
  // The new level starts with the distance of the present last level, which is the mesh's own when
  // the list is empty. It is read before the list grows.
  const Flt d = level(levelCount() - 1).distance;
  levels.setNum(levels.count + 1);
  MeshLevel &l = levels[levels.count - 1];
  l.distance = d;
  return l;
}

void Mesh::removeLevel(Int i) {
  if (i < 0 || i >= levelCount()) return;
  // Level 0 is the mesh itself and levels holds the rest, so level i sits at index i - 1.
  if (i > 0) {
    levels.remove(i - 1);
    return;
  }
  // The mesh's own level must be released before level 1's bytes overwrite it. If no other level
  // exists, the mesh is left with this one emptied.
  MeshLevel::del();
  if (!levels.count) return;
  // Level 1 becomes the mesh's own; its bytes move and its slot is emptied before removal.
  MeshLevel &own = *this;
  MoveBytes(&own, &levels[0], Int(sizeof(MeshLevel)));
  FillZero(&levels[0], Int(sizeof(MeshLevel)));
  new (&levels[0]) MeshLevel;
  levels.remove(0);
}

// The mean of the triangle and vertex ratios of level a to level b: 500 against 1000 triangles and
// 600 against 800 vertexes give (0.5 + 0.75) / 2 = 0.625. An index out of range gives 0, and a
// zero divisor makes its ratio 1.
Flt Mesh::levelRatio(UInt a, UInt b) const {
  if (a >= UInt(levelCount()) || b >= UInt(levelCount())) return 0;
  const MeshLevel &la = level(Int(a)), &lb = level(Int(b));
  const Int ta = la.triangleEquivalents(), tb = lb.triangleEquivalents();
  const Int va = la.vertexCount(), vb = lb.vertexCount();
  const Flt rt = tb ? Flt(ta) / Flt(tb) : 1.0f;
  const Flt rv = vb ? Flt(va) / Flt(vb) : 1.0f;
  return (rt + rv) * 0.5f;
}

Mesh &Mesh::create(const Mesh &src, UInt c) {
  // On a self-copy, del below would empty the source before it is read.
  if (&src == this) {
    keepOnly(c);
    return *this;
  }
  del();
  setLevelCount(src.levelCount());
  for (Int i = 0; i < src.levelCount(); i++) level(i).copy(src.level(i), c);
  src.copyHeader(*this);
  return *this;
}

Mesh &Mesh::createFromBundle(const MeshBundle &bundle, UInt c) {
  return createFromMeshes(bundle.meshes.data, bundle.meshes.count, c);
}

// --- every part, the last level first ---

template <typename F> static void EachPart(Mesh &m, F f) {
  for (Int l = m.levelCount() - 1; l >= 0; l--) {
    MeshLevel &lev = m.level(l);
    for (Int i = 0; i < lev.parts.count; i++) f(lev.parts[i], l);
  }
}

void Mesh::dropComponents(UInt c) {
  EachPart(*this, [&](MeshPart &p, Int) { p.dropComponents(c); });
}
void Mesh::keepOnly(UInt c) {
  EachPart(*this, [&](MeshPart &p, Int) { p.keepOnly(c); });
}
void Mesh::delGeometry() {
  EachPart(*this, [](MeshPart &p, Int) { p.geometry.del(); });
}
void Mesh::setGeometryFromRender(Bool onlyWhenMissing) {
  EachPart(*this, [&](MeshPart &p, Int) { p.ensureGeometry(onlyWhenMissing); });
}
void Mesh::computeNormals(Bool byArea) {
  EachPart(*this, [&](MeshPart &p, Int) { p.geometry.computeNormals(byArea); });
}
void Mesh::computeTangents() {
  EachPart(*this, [](MeshPart &p, Int) { p.computeTangents(); });
}
void Mesh::buildRender(Bool optimize) {
  EachPart(*this, [&](MeshPart &p, Int) { p.buildRender(optimize); });
}
void Mesh::assignMaterial(const MaterialRef &m) {
  MaterialRef keep = m; // m may be held by a part
  EachPart(*this, [&](MeshPart &p, Int l) { p.setMaterial(keep, l); });
}
void Mesh::transformTexCoords(const Vec2 &scale, Byte channel) {
  EachPart(*this, [&](MeshPart &p, Int) { p.scaleTexCoords(scale, channel); });
}
void Mesh::reduceFaces(Flt normalCos, Flt posDistance, Flt normalDistance) {
  for (Int l = levelCount() - 1; l >= 0; l--) level(l).reduceFaces(normalCos, posDistance, normalDistance);
}
void Mesh::joinParts(Bool byMaterial, Bool byName) {
  for (Int l = levelCount() - 1; l >= 0; l--) level(l).joinParts(byMaterial, byName);
}
void Mesh::sortByMaterial() {
  for (Int l = levelCount() - 1; l >= 0; l--) level(l).sortByMaterial();
}
void Mesh::showAllParts() {
  EachPart(*this, [](MeshPart &p, Int) { p.flag &= Byte(~PART_HIDDEN); });
}
void Mesh::hidePartsNamed(CChar8 *name) {
  EachPart(*this, [&](MeshPart &p, Int) {
    if (EqualText(p.name, name, false)) p.flag |= PART_HIDDEN;
  });
}
void Mesh::showPartsNamed(CChar8 *name) {
  EachPart(*this, [&](MeshPart &p, Int) {
    if (EqualText(p.name, name, false)) p.flag &= Byte(~PART_HIDDEN);
  });
}

// --- transforms ---

void Mesh::scaleBy(const Vec &s) {
  // Level distances grow with the square of the largest absolute factor, as squared lengths do: s
  // = (2, -3, 1) gives m = 3 and multiplies them by 9.
  const Flt m = Max(Abs(s.x), Max(Abs(s.y), Abs(s.z)));
  EachPart(*this, [&](MeshPart &p, Int) { p.scale(s); });
  for (Int l = 0; l < levelCount(); l++) level(l).distance *= m * m;
  // A negative factor swaps that axis' ends: the box stays the bounds of the scaled level.
  const Vec a = box.min * s, b = box.max * s;
  // For example, an x range of 1 to 3 scaled by -2 gives ends -2 and -6, which are put back in
  // order as -6 to -2.
  box.min = Vec(Min(a.x, b.x), Min(a.y, b.y), Min(a.z, b.z));
  box.max = Vec(Max(a.x, b.x), Max(a.y, b.y), Max(a.z, b.z));
  center = center * s;
}

void Mesh::transformBy(const Matrix &t) {
  // The longest axis of the matrix stands for its scale. A pure rotation gives 1 and leaves
  // distances and tessellation alone; a uniform doubling multiplies distances by 4 and halves
  // tessellation.
  const Flt k = Max(t.x.length(), Max(t.y.length(), t.z.length()));
  EachPart(*this, [&](MeshPart &p, Int) {
    p.geometry.transformBy(t);
    // A matrix whose axes all have zero length would divide by zero here.
    if (k != 0) p.tessellation /= k;
  });
  for (Int l = 0; l < levelCount(); l++) level(l).distance *= k * k;
  box.transform(t);
  center = center * t;
}

void Mesh::mirrorX() {
  EachPart(*this, [](MeshPart &p, Int) { p.geometry.mirrorX(); });
  // Saved because the next line overwrites it: a range of -1 to 4 becomes -4 to 1.
  const Flt minX = box.min.x;
  box.min.x = -box.max.x;
  box.max.x = -minX;
  center.x = -center.x;
}

void Mesh::swapYZ() {
  EachPart(*this, [](MeshPart &p, Int) { p.geometry.swapYZ(); });
  center = Vec(-center.x, center.z, -center.y);
  // Both new corners draw on both old ones, so the box is copied before min is overwritten. The
  // negated axes exchange their min and max, while the old Z range moves to Y in the same order.
  const Box b = box;
  box.min = Vec(-b.max.x, b.min.z, -b.max.y);
  box.max = Vec(-b.min.x, b.max.z, -b.min.y);
}

} // namespace KV
