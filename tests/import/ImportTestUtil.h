// Helpers of the importer tests: fixture files in a temporary folder, and what a mesh holds.
#pragma once
#include "import/Import.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace KV {
namespace Test {

inline void WriteFile(const std::string &path, const std::string &bytes) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f) << path;
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

inline Int MeshTriangles(const Mesh &m) {
  Int n = 0;
  for (Int i = 0; i < m.parts.count; i++) n += m.parts[i].geometry.tri.count + 2 * m.parts[i].geometry.quad.count;
  return n;
}
inline Int MeshVertexes(const Mesh &m) {
  Int n = 0;
  for (Int i = 0; i < m.parts.count; i++) n += m.parts[i].geometry.vtx.count;
  return n;
}

// Whether the targets of an import are empty, as a failed import leaves them.
inline Bool Cleared(const Mesh &m, const Memc<ImportMaterialDesc> &mats, const Memc<Int> &parts) {
  return m.parts.count == 0 && mats.count == 0 && parts.count == 0;
}

// Asserts that the corners of every triangle (and, with quads, every quad) of every part index
// that part's vertexes; at names the case. Call it through ASSERT_NO_FATAL_FAILURE.
inline void IndexesInRange(const Mesh &m, size_t at, Bool quads) {
  for (Int i = 0; i < m.parts.count; i++) {
    const MeshGeometry &g = m.parts[i].geometry;
    for (Int t = 0; t < g.tri.count; t++)
      for (Int k = 0; k < 3; k++) ASSERT_LT(UInt((&g.tri.ind[t].x)[k]), UInt(g.vtx.count)) << at;
    if (!quads) continue;
    for (Int q = 0; q < g.quad.count; q++)
      for (Int k = 0; k < 4; k++) ASSERT_LT(UInt((&g.quad.ind[q].x)[k]), UInt(g.vtx.count)) << at;
  }
}

} // namespace Test
} // namespace KV
