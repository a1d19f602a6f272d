// The heightmap record: making one to fit its neighbours, its file content, resolution changes and
// the palette kept small.
#include "edit/world/AreaHeightmap.h"

#include "misc/File.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace KV {
namespace Edit {

namespace {

// Indices packed to the front, their weights moved with them.
void Pack(Byte *idx, Flt *w) {
  // The write position never passes the read position, so packing in place is safe and the order
  // is kept: indices {0, 7, 3} with weights {0, 0.4, 0.6} become {7, 3, 0} and {0.4, 0.6, 0}. A
  // fourth index is not touched.
  Int to = 0;
  for (Int s = 0; s < 3; s++)
    if (idx[s]) {
      idx[to] = idx[s];
      w[to] = w[s];
      to++;
    }
  for (; to < 3; to++) idx[to] = 0, w[to] = 0;
}

// An empty image's saveData: the current form with no size, type, mode or levels.
Bool ReadEmptyImage(File &f) {
  Long at = f.pos();
  UInt version;
  Int size[3];
  Byte b[3];
  if (f.getVarUInt(version) && version >= 3 && f.get(size, 12) && f.get(b, 3) && !size[0] && !size[1] && !size[2] &&
      !b[0] && !b[2])
    return true;
  // Rewinds so that the caller can read the same bytes again as an ordinary image.
  f.pos(at);
  return false;
}

// The image read as a software image of the type.
Bool ReadImage(File &f, Image &img, ImageType type) {
  if (!img.loadData(f, true)) return false;
  if (img.d != 1) return false;
  if (img.type != type || img.mode != IMAGE_SOFT || img.mips != 1)
    if (!img.copyTry(img, -1, -1, -1, type, IMAGE_SOFT, 1, 0, false)) return false;
  return img.type == type && img.mode == IMAGE_SOFT && img.data;
}

// 129 passes because 128 & 127 is 0; 100 fails because 99 & 98 is 98.
Bool PowerOfTwoPlusOne(Int res) { return res >= 3 && ((res - 1) & (res - 2)) == 0; }

} // namespace

// For 100, p starts at 64; 200 > 192 doubles it, giving 129. For 96, 192 > 192 is false, giving
// 65. Sizes that are already valid, such as 3, 65 and 129, map to themselves, so repeated calls
// change nothing.
Int HeightmapResolution(Int res) {
  res = Clamp(res, 2, HEIGHTMAP_RES_MAX);
  Int p = 1;
  while (p * 2 <= res) p *= 2;
  if (res * 2 > p * 3) p *= 2;
  return Min(p, HEIGHTMAP_RES_MAX - 1) + 1;
}

// The height image's width sets the size the others must match. The raw accessors check no bounds,
// so code that walks all the images by one resolution relies on this.
Bool AreaHeightmap::valid() const {
  Int res = height.w;
  auto fits = [res](const Image &i, ImageType t) {
    return i.type == t && i.mode == IMAGE_SOFT && i.w == res && i.h == res && i.data;
  };
  return PowerOfTwoPlusOne(res) && res <= HEIGHTMAP_RES_MAX && fits(height, F32) && fits(matIndex, B8G8R8A8) &&
         fits(matWeight, F32_3) && (!color.is() || fits(color, R8G8B8) || fits(color, F32_3));
}

void AreaHeightmap::del() {
  height.del();
  color.del();
  matIndex.del();
  matWeight.del();
  palette.del();
  groups.del();
  mesh.del();
}

Flt AreaHeightmap::heightSample(Int x, Int y) const {
  Int res = resolution();
  if (res <= 0 || !height.data) return 0;
  return h(Clamp(x, 0, res - 1), Clamp(y, 0, res - 1));
}

// --- file ---

Bool AreaHeightmap::save(File &f) const {
  f.putVarUInt(0);
  if (!height.saveData(f)) return false;
  // The file holds colour as R8G8B8 only, so the float form goes through a temporary copy and the
  // member stays as it is. Weights are narrowed the same way below, and load widens them back to
  // F32_3.
  if (color.is() && color.type != R8G8B8) {
    Image c;
    if (!color.copyTry(c, -1, -1, -1, R8G8B8, IMAGE_SOFT, 1, 0, false) || !c.saveData(f)) return false;
  } else if (!color.saveData(f)) {
    return false;
  }
  if (!matIndex.saveData(f)) return false;
  Image w;
  if (matWeight.is()) {
    if (!matWeight.copyTry(w, -1, -1, -1, R8G8B8, IMAGE_SOFT, 1, 0, false)) return false;
  }
  if (!w.saveData(f)) return false;
  f.putUInt(UInt(palette.count));
  for (Int i = 0; i < palette.count; i++) {
    // A null entry is written as an empty name to hold its place, since matIndex refers to entries
    // by position.
    CChar *name = palette[i] ? MaterialStore.fileName(palette[i].resource()) : nullptr;
    f.putStr(name ? name : u"");
  }
  return true;
}

Bool AreaHeightmap::load(File &f) {
  del();
  UInt version;
  if (!f.getVarUInt(version) || version != 0) return false;
  if (!ReadImage(f, height, F32)) return del(), false;
  if (!ReadEmptyImage(f) && !ReadImage(f, color, R8G8B8)) return del(), false;
  if (!ReadImage(f, matIndex, B8G8R8A8) || !ReadImage(f, matWeight, F32_3)) return del(), false;
  if (!valid()) return del(), false;
  UInt count;
  // The count is checked against the bytes left, at four per name, before entries are made: 200
  // names need at least 800 bytes.
  if (!f.get(&count, 4) || count > 255 || Long(count) * 4 > f.left()) return del(), false;
  for (UInt i = 0; i < count; i++) {
    Str name;
    if (!f.getStr(name)) return del(), false;
    MaterialRef &m = palette.New();
    // A material that can't be had fails the read like a damaged file would.
    if (name.length()) {
      m.get(name);
      if (!m) return del(), false;
    }
  }
  const Int res = resolution();
  for (Int y = 0; y < res; y++)
    for (Int x = 0; x < res; x++) {
      if (!std::isfinite(h(x, y))) return del(), false;
      const Byte *idx = indexAt(x, y);
      // All four indices are checked, though only three carry weights. Index 0 passes even with an
      // empty palette; with three entries, 1 and 2 pass and 3 fails the load.
      for (Int s = 0; s < 4; s++)
        if (idx[s] && idx[s] >= palette.count) return del(), false;
    }
  return true;
}

// --- resolution and palette ---

void AreaHeightmap::setResolution(Int res) {
  // Rounding comes before the comparison, so asking for 100 on a 129 grid does nothing. After a
  // real change the groups still hold grid vertices counted with the old resolution until the mesh
  // is rebuilt.
  res = HeightmapResolution(res);
  if (!height.is() || res == resolution()) return;
  height.resize(res, res, 2, true);
  // The smooth filter can overshoot huge heights past the float range: keep them finite, so the
  // heightmap saves what its own load accepts.
  for (Int y = 0; y < res; y++)
    for (Int x = 0; x < res; x++) {
      Flt &v = h(x, y);
      if (std::isnan(v)) v = 0;
      else if (std::isinf(v)) v = v > 0 ? FLT_MAX : -FLT_MAX;
    }
  if (color.is()) color.resize(res, res, 2, true);
  // Indices can't be blended: the mean of 2 and 4 would be 3, an unrelated material. Weights take
  // the same filter argument so that they stay with their indices.
  matIndex.resize(res, res, 0, true);
  matWeight.resize(res, res, 0, true);
}

// Finds the material's entry or appends it. The first real material gets index 1, because entry 0
// is made null first. Returns -1 when the material is new and 255 entries exist; callers must
// handle that before narrowing to a byte.
Int AreaHeightmap::paletteIndex(const MaterialRef &m) {
  for (Int i = palette.count - 1; i >= 0; i--)
    if (palette[i].resource() == m.resource()) return i;
  if (palette.count > 254) return -1;
  if (!palette.count) {
    palette.New();
    if (!m) return 0;
  }
  palette.add(m);
  return palette.count - 1;
}

// Only group keys decide whether the entry is in use. Samples that still name it are not a reason
// to keep it: they lose that index and its weight.
void AreaHeightmap::removeUnusedMaterial(Int index) {
  if (index <= 0 || index >= palette.count) return;
  for (Int g = 0; g < groups.count; g++)
    for (Int b = 0; b < 3; b++)
      if (Int((groups[g].key >> (8 * b)) & 0xFF) == index) return;
  palette.removeAt(index, true);
  // Closes the gap left in the palette: after removing 3, index 5 becomes 4, 2 stays and 3 becomes
  // 0.
  auto lower = [index](Byte &i) {
    if (i == index) i = 0;
    else if (i > index) i--;
  };
  for (Int g = 0; g < groups.count; g++) {
    Byte k[3];
    for (Int b = 0; b < 3; b++) k[b] = Byte(groups[g].key >> (8 * b)), lower(k[b]);
    Flt unused[3] = {};
    Pack(k, unused);
    groups[g].key = UInt(k[0]) | UInt(k[1]) << 8 | UInt(k[2]) << 16;
  }
  if (!matIndex.data || !matWeight.data) return;
  const Int res = resolution();
  for (Int y = 0; y < res; y++)
    for (Int x = 0; x < res; x++) {
      Byte *idx = indexAt(x, y);
      Flt *w = weightAt(x, y);
      // Must run before the indices shift: after removing 3, an old 4 becomes 3 and would lose its
      // weight here.
      for (Int s = 0; s < 3; s++)
        if (idx[s] == index) w[s] = 0;
      for (Int s = 0; s < 4; s++) lower(idx[s]);
      // Removing 3 from {5, 3, 1} with weights {0.5, 0.3, 0.2} leaves {4, 1, 0} with {0.5, 0.2,
      // 0}. The remaining weights are not rescaled.
      Pack(idx, w);
    }
}

void AreaHeightmap::removeUnusedGroups() {
  // Going backwards keeps the indices still to be visited valid. Part g of each level belongs to
  // group g, so both are removed together.
  for (Int g = groups.count - 1; g >= 0; g--) {
    if (groups[g].used) continue;
    groups.removeAt(g, true);
    for (Int l = 0; l < mesh.levelCount(); l++) {
      MeshParts &parts = mesh.level(l).parts;
      RemoveMeshPart(parts, g);
    }
  }
  // Runs after the groups are gone, since a remaining group key keeps its materials. Entry 0
  // stays.
  for (Int i = palette.count - 1; i > 0; i--) removeUnusedMaterial(i);
}

void AreaHeightmap::updateBox() {
  const Int res = resolution();
  if (res <= 0 || !height.data) return;
  Flt lo = h(0, 0), hi = lo;
  // Every fourth sample, and the far border lines too.
  for (Int y = 0;; y = Min(y + 4, res - 1)) {
    for (Int x = 0;; x = Min(x + 4, res - 1)) {
      Flt v = h(x, y);
      lo = Min(lo, v), hi = Max(hi, v);
      if (x == res - 1) break;
    }
    if (y == res - 1) break;
  }
  mesh.box.min.y = lo;
  mesh.box.max.y = hi;
  mesh.center = mesh.box.center();
}

// --- creation ---

namespace {

// Sample t of 0..n of a border line of a neighbour, whatever its resolution (lines along x when
// row >= 0: that row; else column col).
Flt NeighbourHeight(const AreaHeightmap &nb, Int t, Int n, Int row, Int col) {
  const Int m = nb.resolution() - 1;
  if (m == n) return row >= 0 ? nb.h(t, row) : nb.h(col, t);
  // Maps the sample to the neighbour's scale: with n = 128 and m = 64, sample 5 falls at 2.5,
  // halfway between two of its samples.
  Flt at = Flt(t) * m / n;
  return row >= 0 ? nb.height.pixelFLinear(at, Flt(row), true) : nb.height.pixelFLinear(Flt(col), at, true);
}

} // namespace

void AreaHeightmap::create(Int res, Flt level, const MaterialRef &material, Bool flatBorders,
                           const HeightmapNeighbours &nb) {
  del();
  res = HeightmapResolution(res);
  height.create(res, res, 1, F32, IMAGE_SOFT, 1);
  matIndex.create(res, res, 1, B8G8R8A8, IMAGE_SOFT, 1);
  matWeight.create(res, res, 1, F32_3, IMAGE_SOFT, 1);
  // del() emptied the palette, so this is 1 for a real material and 0 for null, which gets no
  // weight below.
  Int k = Max(0, paletteIndex(material));
  for (Int y = 0; y < res; y++)
    for (Int x = 0; x < res; x++) {
      Byte *idx = indexAt(x, y);
      Flt *w = weightAt(x, y);
      idx[0] = Byte(k), idx[1] = idx[2] = idx[3] = 0;
      w[0] = k ? 1.f : 0.f, w[1] = w[2] = 0;
      h(x, y) = level;
    }

  // A neighbour without a valid heightmap is no neighbour.
  auto use = [](const AreaHeightmap *a) { return a && a->valid() ? a : nullptr; };
  const AreaHeightmap *L = use(nb.left), *R = use(nb.right), *D = use(nb.down), *U = use(nb.up);
  const AreaHeightmap *LD = use(nb.leftDown), *LU = use(nb.leftUp), *RD = use(nb.rightDown), *RU = use(nb.rightUp);
  if (!L && !R && !D && !U && !LD && !LU && !RD && !RU) return;
  const Int n = res - 1;
  if (flatBorders)
    for (Int t = 0; t <= n; t++) h(t, 0) = h(t, n) = h(0, t) = h(n, t) = level;
  // Facing lines are shared: the left neighbour's last column is column 0 here. Sides overlap at
  // the corners, where the later write wins, so the diagonal neighbours are applied last.
  if (L) for (Int t = 0; t <= n; t++) h(0, t) = NeighbourHeight(*L, t, n, -1, L->resolution() - 1);
  if (R) for (Int t = 0; t <= n; t++) h(n, t) = NeighbourHeight(*R, t, n, -1, 0);
  if (D) for (Int t = 0; t <= n; t++) h(t, 0) = NeighbourHeight(*D, t, n, D->resolution() - 1, -1);
  if (U) for (Int t = 0; t <= n; t++) h(t, n) = NeighbourHeight(*U, t, n, 0, -1);
  if (LD) h(0, 0) = LD->h(LD->resolution() - 1, LD->resolution() - 1);
  if (LU) h(0, n) = LU->h(LU->resolution() - 1, 0);
  if (RD) h(n, 0) = RD->h(0, RD->resolution() - 1);
  if (RU) h(n, n) = RU->h(0, 0);
  auto lineX = [&](Int row) {
    Flt a = h(0, row), b = h(n, row);
    for (Int t = 1; t < n; t++) h(t, row) = a + Flt(t) / n * (b - a);
  };
  auto lineY = [&](Int col) {
    Flt a = h(col, 0), b = h(col, n);
    for (Int t = 1; t < n; t++) h(col, t) = a + Flt(t) / n * (b - a);
  };
  // Sides without a neighbour become straight lines between their corners, so the corners must be
  // final by now. With ends 2 and 6 and n = 4 the inner samples are 3, 4 and 5.
  if (!L) lineY(0);
  if (!R) lineY(n);
  if (!D) lineX(0);
  if (!U) lineX(n);
  for (Int l = 1; l < n; l++)
    for (Int m = 1; m < n; m++) {
      // Each inner sample is the mean of the four border samples in its row and column, weighted
      // by inverse squared distance. At (1, 1) with n = 4 the weights are 1, 1/9, 1 and 1/9. Only
      // border samples are read, so the visiting order doesn't matter.
      Flt w0 = 1.f / (l * l), w1 = 1.f / ((n - l) * (n - l)), w2 = 1.f / (m * m), w3 = 1.f / ((n - m) * (n - m));
      h(m, l) = (h(m, 0) * w0 + h(m, n) * w1 + h(0, l) * w2 + h(n, l) * w3) / (w0 + w1 + w2 + w3);
    }

  // Material samples along the shared sides, indices through the neighbour's palette.
  auto copyMaterial = [&](const AreaHeightmap &src, Int sx, Int sy, Int dx, Int dy) {
    const Byte *si = src.indexAt(sx, sy);
    const Flt *sw = src.weightAt(sx, sy);
    Byte *di = indexAt(dx, dy);
    Flt *dw = weightAt(dx, dy);
    for (Int s = 0; s < 4; s++) {
      Int i = 0;
      // The same material may have another number here, and paletteIndex may add it. An index
      // outside the source palette, or a full palette here, gives 0, and Pack then drops its
      // weight.
      if (si[s] && si[s] < src.palette.count) i = Max(0, paletteIndex(src.palette[si[s]]));
      di[s] = Byte(i);
    }
    for (Int s = 0; s < 3; s++) dw[s] = sw[s];
    Pack(di, dw);
  };
  auto side = [&](const AreaHeightmap *src, Bool vertical, Int srcLine, Int line) {
    if (!src) return;
    const Int m = src->resolution() - 1;
    for (Int t = 0; t <= n; t++) {
      // Indices can't be interpolated like heights, so the nearest sample is taken: with m = 32
      // and n = 128, sample 5 maps to 1.25 and reads 1.
      Int st = m == n ? t : Clamp(Round(Flt(t) * m / n), 0, m);
      if (vertical) copyMaterial(*src, srcLine, st, line, t);
      else copyMaterial(*src, st, srcLine, t, line);
    }
  };
  // At a corner shared by two sides, down or up overwrites left or right. Diagonal neighbours give
  // heights but no materials.
  if (L) side(L, true, L->resolution() - 1, 0);
  if (R) side(R, true, 0, n);
  if (D) side(D, false, D->resolution() - 1, 0);
  if (U) side(U, false, 0, n);
}

} // namespace Edit
} // namespace KV
