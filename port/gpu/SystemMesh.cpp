// System-memory mesh: storage, adjacency, the attribute table, in-place optimisation, and the
// vertex-cache optimiser with its FIFO miss count.
#include "port/gpu/SystemMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace KV {
namespace GPU {

namespace {

Int ElementSize(DeclType t) {
  switch (t) {
    case DECL_FLOAT1: return 4;
    case DECL_FLOAT2: return 8;
    case DECL_FLOAT3: return 12;
    case DECL_FLOAT4: return 16;
    default: return 4;
  }
}

// --- the optimiser's scores ---

// Scores a vertex by its place in a simulated LRU cache (the last triangle's three vertexes alike)
// and by how few triangles it has left, so that nearly finished vertexes are finished first.
constexpr Int SCORE_CACHE = 16;
constexpr Int VALENCE_TABLE = 32;

struct ScoreTables {
  float cache[SCORE_CACHE];
  float valence[VALENCE_TABLE];
  ScoreTables() {
    for (Int i = 0; i < SCORE_CACHE; i++)
      cache[i] = i < 3 ? 0.75f : std::pow(1.0f - float(i - 3) / float(SCORE_CACHE - 3), 1.5f);
    valence[0] = 0;
    for (Int i = 1; i < VALENCE_TABLE; i++) valence[i] = 2.0f / std::sqrt(float(i));
  }
};
const ScoreTables Scores;

inline float VertexScore(Int cachePos, UInt live) {
  if (!live) return 0; // finished: its triangles are gone, nobody reads the score
  float s = live < UInt(VALENCE_TABLE) ? Scores.valence[live] : 2.0f / std::sqrt(float(live));
  if (cachePos >= 0) s += Scores.cache[cachePos];
  return s;
}

// The triangle order for the cache into order (triangle numbers) and, when out is given, the
// reordered indexes.
void OptimizeOrder(const UInt *indexes, Int tris, Int vertexCount, UInt *order, UInt *out) {
  if (tris <= 0) return;
  std::vector<UInt> live(size_t(vertexCount), 0), first(size_t(vertexCount) + 1, 0), adj(size_t(tris) * 3);
  for (Int i = 0; i < tris * 3; i++) live[indexes[i]]++;
  for (Int v = 0; v < vertexCount; v++) first[v + 1] = first[v] + live[v];
  {
    std::vector<UInt> fill(first.begin(), first.end() - 1);
    for (Int t = 0; t < tris; t++)
      for (Int k = 0; k < 3; k++) adj[fill[indexes[t * 3 + k]]++] = UInt(t);
  }
  std::vector<Int> cachePos(size_t(vertexCount), -1);
  std::vector<float> vscore(static_cast<size_t>(vertexCount));
  for (Int v = 0; v < vertexCount; v++) vscore[v] = VertexScore(-1, live[v]);
  std::vector<float> tscore(static_cast<size_t>(tris));
  std::vector<Byte> emitted(size_t(tris), 0);
  Int best = 0;
  for (Int t = 0; t < tris; t++) {
    const UInt *f = indexes + t * 3;
    tscore[t] = vscore[f[0]] + vscore[f[1]] + vscore[f[2]];
    if (tscore[t] > tscore[best]) best = t;
  }

  UInt cache[SCORE_CACHE + 3], next[SCORE_CACHE + 3];
  Int cacheCount = 0, cursor = 0;
  for (Int n = 0; n < tris; n++) {
    if (best < 0) { // dead end: the first triangle not yet emitted in input order
      while (emitted[cursor]) cursor++;
      best = cursor;
    }
    const UInt *f = indexes + best * 3;
    order[n] = UInt(best);
    if (out) {
      out[n * 3] = f[0];
      out[n * 3 + 1] = f[1];
      out[n * 3 + 2] = f[2];
    }
    emitted[best] = 1;
    for (Int k = 0; k < 3; k++) { // the triangle leaves its vertexes' live lists
      UInt v = f[k], *list = &adj[first[v]], end = --live[v];
      for (UInt i = 0; i <= end; i++)
        if (list[i] == UInt(best)) {
          list[i] = list[end];
          list[end] = UInt(best);
          break;
        }
    }
    // The new cache: the triangle's vertexes in front, then the old entries that remain.
    Int count = 0;
    next[count++] = f[0];
    next[count++] = f[1];
    next[count++] = f[2];
    for (Int i = 0; i < cacheCount; i++) {
      UInt v = cache[i];
      if (v != f[0] && v != f[1] && v != f[2]) next[count++] = v;
    }
    // Scores of every vertex that moved (evicted ones included) and of their live triangles.
    for (Int i = 0; i < count; i++) {
      UInt v = next[i];
      Int pos = i < SCORE_CACHE ? i : -1;
      cachePos[v] = pos;
      float s = VertexScore(pos, live[v]), delta = s - vscore[v];
      vscore[v] = s;
      if (delta != 0)
        for (UInt j = first[v], e = first[v] + live[v]; j < e; j++) tscore[adj[j]] += delta;
    }
    cacheCount = std::min(count, SCORE_CACHE);
    std::memcpy(cache, next, sizeof(UInt) * size_t(cacheCount));
    // The best live triangle of a cached vertex.
    best = -1;
    float bestScore = -1;
    for (Int i = 0; i < cacheCount; i++) {
      UInt v = cache[i];
      for (UInt j = first[v], e = first[v] + live[v]; j < e; j++) {
        UInt t = adj[j];
        if (tscore[t] > bestScore) {
          bestScore = tscore[t];
          best = Int(t);
        }
      }
    }
  }
}

} // namespace

// --- the mesh ---

Bool SystemMesh::create(Int faces, Int vertexes, const VertexElement *elements, Int elementCount) {
  del();
  if (faces < 0 || vertexes < 0 || !elements || elementCount <= 0) return false;
  Int stride = 0;
  for (Int i = 0; i < elementCount; i++) {
    if (elements[i].stream != 0) continue;
    stride = std::max(stride, elements[i].offset + ElementSize(elements[i].type));
  }
  if (stride <= 0) return false;
  elements_.assign(elements, elements + elementCount);
  stride_ = stride;
  vertexCount_ = vertexes;
  vertexes_.assign(size_t(stride) * size_t(vertexes), 0);
  indexes_.assign(size_t(faces) * 3, 0);
  attributes_.assign(size_t(faces), 0);
  return true;
}

void SystemMesh::del() {
  elements_.clear();
  stride_ = vertexCount_ = 0;
  vertexes_.clear();
  indexes_.clear();
  attributes_.clear();
  table_.clear();
  tableValid_ = false;
}

Bool SystemMesh::generateAdjacency(Flt epsilon, std::vector<UInt> &adjacency) const {
  adjacency.assign(indexes_.size(), NO_FACE);
  Int posOffset = -1;
  for (const VertexElement &e : elements_)
    if (e.stream == 0 && e.usage == USAGE_POSITION && e.usageIndex == 0 && e.type == DECL_FLOAT3) posOffset = e.offset;
  if (posOffset < 0) return false;
  auto pos = [&](UInt v, Int axis) {
    Flt f;
    std::memcpy(&f, &vertexes_[size_t(v) * size_t(stride_) + size_t(posOffset) + size_t(axis) * 4], 4);
    return f;
  };
  // Equal positions share one representative: sorted by x, each open vertex takes the later ones
  // within epsilon on every axis.
  std::vector<UInt> sorted(static_cast<size_t>(vertexCount_)), rep(static_cast<size_t>(vertexCount_));
  std::iota(sorted.begin(), sorted.end(), 0u);
  std::iota(rep.begin(), rep.end(), 0u);
  std::sort(sorted.begin(), sorted.end(), [&](UInt a, UInt b) { return pos(a, 0) < pos(b, 0); });
  for (size_t i = 0; i < sorted.size(); i++) {
    UInt a = sorted[i];
    if (rep[a] != a) continue;
    Flt ax = pos(a, 0), ay = pos(a, 1), az = pos(a, 2);
    for (size_t j = i + 1; j < sorted.size() && pos(sorted[j], 0) - ax <= epsilon; j++) {
      UInt b = sorted[j];
      if (rep[b] == b && std::fabs(pos(b, 1) - ay) <= epsilon && std::fabs(pos(b, 2) - az) <= epsilon) rep[b] = a;
    }
  }
  // Directed edges waiting for their opposite.
  std::unordered_map<unsigned long long, UInt> open;
  open.reserve(indexes_.size());
  const Int faces = faceCount();
  for (Int f = 0; f < faces; f++)
    for (Int k = 0; k < 3; k++) {
      UInt a = rep[indexes_[size_t(f) * 3 + size_t(k)]], b = rep[indexes_[size_t(f) * 3 + size_t((k + 1) % 3)]];
      if (a == b) continue;
      auto it = open.find((unsigned long long)(b) << 32 | a);
      if (it != open.end()) {
        adjacency[size_t(f) * 3 + size_t(k)] = it->second / 3;
        adjacency[it->second] = UInt(f);
        open.erase(it);
      } else {
        open.emplace((unsigned long long)(a) << 32 | b, UInt(f * 3 + k));
      }
    }
  return true;
}

Bool SystemMesh::optimizeInPlace(Bool sortAttributes) {
  const Int faces = faceCount();
  for (UInt i : indexes_)
    if (i >= UInt(vertexCount_)) return false;
  std::vector<UInt> faceOrder(static_cast<size_t>(faces));
  std::iota(faceOrder.begin(), faceOrder.end(), 0u);
  if (sortAttributes)
    std::stable_sort(faceOrder.begin(), faceOrder.end(), [&](UInt a, UInt b) { return attributes_[a] < attributes_[b]; });
  // Each group of faces (one attribute, or all) is ordered for the cache on its own.
  std::vector<UInt> groupIdx, groupOrder, newOrder(static_cast<size_t>(faces));
  for (Int start = 0; start < faces;) {
    Int end = start + 1;
    if (sortAttributes)
      while (end < faces && attributes_[faceOrder[end]] == attributes_[faceOrder[start]]) end++;
    else
      end = faces;
    Int n = end - start;
    groupIdx.resize(size_t(n) * 3);
    groupOrder.resize(static_cast<size_t>(n));
    for (Int i = 0; i < n; i++)
      std::memcpy(&groupIdx[size_t(i) * 3], &indexes_[size_t(faceOrder[start + i]) * 3], 12);
    OptimizeOrder(groupIdx.data(), n, vertexCount_, groupOrder.data(), nullptr);
    for (Int i = 0; i < n; i++) newOrder[start + i] = faceOrder[start + groupOrder[i]];
    start = end;
  }
  std::vector<UInt> idx(indexes_.size()), attr(attributes_.size());
  for (Int i = 0; i < faces; i++) {
    std::memcpy(&idx[size_t(i) * 3], &indexes_[size_t(newOrder[i]) * 3], 12);
    attr[i] = attributes_[newOrder[i]];
  }
  // Vertexes by first use, the unused ones after them.
  std::vector<UInt> remap(size_t(vertexCount_), NO_FACE);
  UInt next = 0;
  for (UInt &i : idx) {
    if (remap[i] == NO_FACE) remap[i] = next++;
    i = remap[i];
  }
  for (UInt &r : remap)
    if (r == NO_FACE) r = next++;
  std::vector<Byte> verts(vertexes_.size());
  for (Int v = 0; v < vertexCount_; v++)
    std::memcpy(&verts[size_t(remap[v]) * size_t(stride_)], &vertexes_[size_t(v) * size_t(stride_)], size_t(stride_));
  indexes_.swap(idx);
  attributes_.swap(attr);
  vertexes_.swap(verts);
  buildTable();
  return true;
}

void SystemMesh::buildTable() const {
  table_.clear();
  const Int faces = faceCount();
  UInt lo = 0, hi = 0; // vertexes of the open range, hi exclusive
  for (Int f = 0; f < faces; f++) {
    const UInt *t = &indexes_[size_t(f) * 3];
    if (table_.empty() || table_.back().attribute != attributes_[f]) {
      AttributeRange r;
      r.attribute = attributes_[f];
      r.faceStart = UInt(f);
      table_.push_back(r);
      lo = t[0];
      hi = t[0] + 1;
    }
    for (Int k = 0; k < 3; k++) {
      lo = std::min(lo, t[k]);
      hi = std::max(hi, t[k] + 1);
    }
    AttributeRange &r = table_.back();
    r.faceCount++;
    r.vertexStart = lo;
    r.vertexCount = hi - lo;
  }
  tableValid_ = true;
}

const std::vector<AttributeRange> &SystemMesh::attributeTable() const {
  if (!tableValid_) buildTable();
  return table_;
}

// --- the vertex-cache optimiser ---

void OptimizeVertexCache(UInt *indexes, Int triangleCount, Int vertexCount) {
  if (triangleCount <= 0) return;
  std::vector<UInt> out(size_t(triangleCount) * 3), order(static_cast<size_t>(triangleCount));
  OptimizeOrder(indexes, triangleCount, vertexCount, order.data(), out.data());
  std::memcpy(indexes, out.data(), out.size() * sizeof(UInt));
}

Int CountCacheMisses(const UInt *indexes, Int indexCount, Int vertexCount, Int cacheSize) {
  std::vector<UInt> stamp(size_t(vertexCount), 0);
  UInt time = UInt(cacheSize) + 1;
  Int misses = 0;
  for (Int i = 0; i < indexCount; i++) {
    UInt v = indexes[i];
    if (time - stamp[v] > UInt(cacheSize)) {
      stamp[v] = time++;
      misses++;
    }
  }
  return misses;
}

} // namespace GPU
} // namespace KV
