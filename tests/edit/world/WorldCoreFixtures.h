// What the tests of the World Editor's core share: a world with its session in a temporary
// folder, little-endian byte builders for hand-made files, and a flat heightmap.
#pragma once
#include "TestUtil.h"
#include "edit/world/WorldEditor.h"
#include "misc/File.h"
#include "misc/FileSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace KV {
namespace Test {

// Bytes written by hand, little-endian.
struct ByteWriter {
  Bytes b;
  ByteWriter &u8(Byte v) { b.push_back(v); return *this; }
  ByteWriter &u32(UInt v) { for (Int i = 0; i < 4; i++) b.push_back(Byte(v >> (8 * i))); return *this; }
  ByteWriter &i32(Int v) { return u32(UInt(v)); }
  ByteWriter &f32(Flt v) { UInt u; std::memcpy(&u, &v, 4); return u32(u); }
  ByteWriter &raw(const std::string &s) { b.insert(b.end(), s.begin(), s.end()); return *this; }
  ByteWriter &raw(const Bytes &s) { b.insert(b.end(), s.begin(), s.end()); return *this; }
  ByteWriter &str(const std::string &s) { u32(UInt(s.size())); return raw(s); } // File::putStr, 8-bit
  // One chunk: the byte 1, the name, the version, the size, the data.
  ByteWriter &chunk(const std::string &name, UInt version, const Bytes &data) {
    u8(1).str(name).u32(version).u32(UInt(data.size()));
    return raw(data);
  }
};

inline Bytes FileBytes(File &f) {
  Bytes b(size_t(f.size()));
  f.pos(0);
  if (!b.empty()) f.get(b.data(), Int(b.size()));
  return b;
}

inline Bytes ReadBytes(const std::string &path) {
  File f;
  if (!f.readDisk(S(path))) return Bytes();
  return FileBytes(f);
}

inline void WriteBytes(const std::string &path, const Bytes &b) {
  File f;
  ASSERT_TRUE(f.write(S(path)));
  if (!b.empty()) f.put(b.data(), Int(b.size()));
}

// An identity ObjectParams body at pos (version 5, no overrides, no base, no params, no subs).
inline Bytes ParamsBody(const Vec &pos) {
  ByteWriter w;
  w.u8(5).u8(0);
  const Flt m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, pos.x, pos.y, pos.z};
  for (Flt v : m) w.f32(v);
  w.u32(0).u32(0).u32(0);
  return w.b;
}

inline Bytes UidBytes(Byte first) {
  Bytes b(16);
  for (Int i = 0; i < 16; i++) b[size_t(i)] = Byte(first + i);
  return b;
}

// A world at tmp/W with the session tmp/W/Temp s, area size 64, nothing loaded.
struct WorldTest : ::testing::Test {
  TempDir tmp{"kv_worldcore"};
  Edit::WorldEditor &we = Edit::WorldEditorObj;
  std::string world, edit, session;

  void SetUp() override {
    // Unsaved worlds' sessions go among the user's data: here, the test's folder.
    setenv("XDG_DATA_HOME", (tmp / "xdg").c_str(), 1);
    we.del();
    we.settings.reset();
    we.settings.world.setAreaSize(64);
    we.settings.path.setAreaSize(64);
    world = tmp / "W";
    edit = world + "/Edit";
    session = world + "/Temp s";
    FolderCreate(S(edit + "/Area"));
    we.setPaths(S(world), S(session));
    we.createFolders();
    we.worldDataPending = false;
    we.worldChanged = false;
    we.loadedCells = RectangleI(-1000, -1000, 1000, 1000);
  }
  void TearDown() override { we.del(); }

  std::string areaPath(const std::string &folder, VecI2 c) const { return folder + "/Area/" + std::to_string(c.x) + ", " + std::to_string(c.y); }
};

// A heightmap of res x res samples, each height h (area units) plus slope times the column.
inline void GiveHeightmap(Edit::Area &a, Int res, Flt h, Flt slopeX = 0) {
  delete a.heightmap;
  a.heightmap = new Edit::AreaHeightmap;
  a.heightmap->height.create(res, res, 1, F32, IMAGE_SOFT, 1);
  for (Int y = 0; y < res; y++)
    for (Int x = 0; x < res; x++) a.heightmap->height.pixelF(x, y, h + slopeX * Flt(x) / Flt(res - 1));
}

} // namespace Test
} // namespace KV
