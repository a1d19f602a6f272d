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

} // namespace Test
} // namespace KV
