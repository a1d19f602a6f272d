// 3DS import: the chunk tree read from memory, triangle meshes split by their face materials,
// the material blocks into descriptions.
//
// Every chunk must lie inside its parent and the file, and every count inside its chunk; a chunk
// that breaks this fails the import. Each chunk is left by its own length, so data that a reader
// does not take (a texture coordinate list longer than the vertex list) never shifts the chunks
// after it.
#include "import/ImportText.h"

#include "misc/Char.h"
#include "misc/File.h"
#include "misc/System.h"
#include "misc/Text.h"

#include <cstring>
#include <vector>

namespace KV {

namespace {

enum Chunk3DS : UInt {
  C_MAIN = 0x4D4D,
  C_EDITOR = 0x3D3D,
  C_OBJECT = 0x4000,
  C_TRIMESH = 0x4100,
  C_VERTEXES = 0x4110,
  C_FACES = 0x4120,
  C_FACE_MATERIAL = 0x4130,
  C_TEXCOORDS = 0x4140,
  C_LOCAL_AXES = 0x4160,
  C_MATERIAL = 0xAFFF,
  C_MAT_NAME = 0xA000,
  C_MAT_DIFFUSE = 0xA020,
  C_COLOR24 = 0x0011,
  C_MAP_TEXTURE = 0xA200,
  C_MAP_SPECULAR = 0xA204,
  C_MAP_OPACITY = 0xA210,
  C_MAP_REFLECTION = 0xA220,
  C_MAP_BUMP = 0xA230,
  C_MAP_FILE = 0xA300,
};

// Chunks nest far less deeply in real files; a deeper file is damaged.
constexpr Int MAX_DEPTH = 32;

struct Geo3DS {
  std::vector<Vec> pos;
  std::vector<VecI> faces;
  std::vector<Vec2> tex;
  std::vector<Int> ids; // per face, -1 for none; empty until a face material group
  Bool posRead = false, facesRead = false, texRead = false;
};

struct Reader3DS {
  const Byte *data;
  Long size;
  Memc<ImportMaterialDesc> *materials;
  std::vector<Geo3DS> geos;
  UInt mapKind = 0;

  UShort u16(Long at) const { return UShort(data[at] | data[at + 1] << 8); }
  UInt u32(Long at) const { return UInt(data[at]) | UInt(data[at + 1]) << 8 | UInt(data[at + 2]) << 16 | UInt(data[at + 3]) << 24; }
  Flt f32(Long at) const {
    UInt u = u32(at);
    Flt f;
    std::memcpy(&f, &u, 4);
    return FiniteOr0(f);
  }
  // The zero-terminated name at at, inside end; at moves past its zero (or to end).
  Str name(Long &at, Long end) const {
    Str out;
    while (at < end && data[at]) out += WidenChar(Char8(data[at++]));
    if (at < end) at++;
    return out;
  }
  ImportMaterialDesc *lastMaterial() const {
    return materials && materials->count ? &(*materials)[materials->count - 1] : nullptr;
  }
  Int findMaterial(const Str &n) const {
    for (Int i = materials->count - 1; i >= 0; i--)
      if (EqualText((*materials)[i].name.text(), n.text())) return i;
    return -1;
  }

  // The chunks in [at, end); false for a damaged one.
  Bool chunks(Long at, Long end, Int depth) {
    if (depth > MAX_DEPTH) return false;
    while (at < end) {
      if (end - at < 6) return false; // a cut header
      UInt id = u16(at);
      Long length = u32(at + 2);
      if (length < 6 || length > end - at) return false;
      if (!chunk(id, at + 6, at + length, depth)) return false;
      at += length;
    }
    return true;
  }

  Bool chunk(UInt id, Long at, Long end, Int depth) {
    Long left = end - at;
    switch (id) {
      case C_MAIN:
      case C_EDITOR:
      case C_MATERIAL:
      case C_MAT_DIFFUSE: return chunks(at, end, depth + 1);
      case C_OBJECT: {
        name(at, end); // not used
        return chunks(at, end, depth + 1);
      }
      case C_TRIMESH: geos.emplace_back(); return chunks(at, end, depth + 1);
      case C_MAP_TEXTURE:
      case C_MAP_SPECULAR:
      case C_MAP_OPACITY:
      case C_MAP_REFLECTION:
      case C_MAP_BUMP: mapKind = id; return chunks(at, end, depth + 1);
      case C_VERTEXES: {
        if (left < 2) return false;
        Long n = u16(at);
        if (n * 12 > left - 2) return false;
        if (geos.empty() || geos.back().posRead) return true;
        Geo3DS &g = geos.back();
        g.posRead = true;
        g.pos.resize(size_t(n));
        for (Long i = 0; i < n; i++) {
          Long p = at + 2 + i * 12;
          g.pos[size_t(i)] = Vec(f32(p), f32(p + 4), f32(p + 8));
        }
        return true;
      }
      case C_FACES: {
        if (left < 2) return false;
        Long n = u16(at);
        if (n * 8 > left - 2) return false;
        if (!geos.empty() && !geos.back().facesRead) {
          Geo3DS &g = geos.back();
          g.facesRead = true;
          g.faces.resize(size_t(n));
          for (Long i = 0; i < n; i++) {
            Long p = at + 2 + i * 8;
            g.faces[size_t(i)] = VecI(u16(p), u16(p + 2), u16(p + 4));
          }
        }
        return chunks(at + 2 + n * 8, end, depth + 1); // its sub-chunks follow its data
      }
      case C_FACE_MATERIAL: {
        Str material = name(at, end);
        if (end - at < 2) return false;
        Long n = u16(at);
        if (n * 2 > end - at - 2) return false;
        if (!materials || geos.empty()) return true;
        Int index = findMaterial(material);
        if (index < 0) {
          index = materials->count;
          materials->New().name = material;
        }
        Geo3DS &g = geos.back();
        if (g.ids.empty()) g.ids.assign(g.faces.size(), -1);
        for (Long i = 0; i < n; i++) {
          UInt f = u16(at + 2 + i * 2);
          if (f < g.ids.size()) g.ids[f] = index;
        }
        return true;
      }
      case C_TEXCOORDS: {
        if (left < 2) return false;
        Long n = u16(at);
        if (n * 8 > left - 2) return false;
        if (geos.empty() || geos.back().texRead) return true;
        Geo3DS &g = geos.back();
        g.texRead = true;
        // One pair per vertex; a shorter list leaves the rest at zero, a longer one is cut.
        g.tex.assign(g.pos.size(), Vec2(0, 0));
        Long read = n < Long(g.pos.size()) ? n : Long(g.pos.size());
        for (Long i = 0; i < read; i++) g.tex[size_t(i)] = Vec2(f32(at + 2 + i * 8), f32(at + 6 + i * 8));
        return true;
      }
      case C_MAT_NAME: {
        Str n = name(at, end);
        if (materials && findMaterial(n) < 0) materials->New().name = n;
        return true;
      }
      case C_COLOR24: {
        if (left < 3) return false;
        if (ImportMaterialDesc *d = lastMaterial()) d->color = Vec4(data[at] / 255.0f, data[at + 1] / 255.0f, data[at + 2] / 255.0f, 1);
        return true;
      }
      case C_MAP_FILE: {
        Str n = name(at, end);
        ImportMaterialDesc *d = lastMaterial();
        if (!d) return true;
        switch (mapKind) {
          case C_MAP_TEXTURE: d->colorMap = n; break;
          case C_MAP_SPECULAR: d->specularMap = n; break;
          case C_MAP_OPACITY: d->alphaMap = n; break;
          case C_MAP_REFLECTION: d->reflectionMap = n; break;
          case C_MAP_BUMP: d->bumpMap = n; break;
          default: break; // before any map chunk
        }
        return true;
      }
      case C_LOCAL_AXES:
      default: return true; // skipped by its length
    }
  }
};

// The geometry of one triangle mesh, its faces' ids kept; false for a corner past the vertexes.
Bool BuildGeometry(const Geo3DS &g, MeshGeometry &geo) {
  for (const VecI &f : g.faces)
    if (UInt(f.x) >= g.pos.size() || UInt(f.y) >= g.pos.size() || UInt(f.z) >= g.pos.size()) return false;
  UInt c = VTX_POS | (g.texRead ? UInt(VTX_TEX0) : 0u) | (g.ids.empty() ? 0u : UInt(TRI_ID));
  geo.create(Int(g.pos.size()), 0, Int(g.faces.size()), 0, c);
  for (size_t i = 0; i < g.pos.size(); i++) {
    geo.vtx.pos[i] = g.pos[i];
    // A list read before the vertexes holds fewer pairs: the rest stay zero.
    if (geo.vtx.tex0) geo.vtx.tex0[i] = i < g.tex.size() ? g.tex[i] : Vec2(0, 0);
  }
  for (size_t i = 0; i < g.faces.size(); i++) {
    geo.tri.ind[i] = g.faces[i];
    if (geo.tri.id) geo.tri.id[i] = VecI2(g.ids[i], g.ids[i]);
  }
  return true;
}

} // namespace

Bool Import3DS(const Str &name, Mesh *mesh, Memc<ImportMaterialDesc> *materials, Memc<Int> *partMaterials) {
  ImportClear(mesh, materials, partMaterials);
  File f;
  if (!f.read(name)) return false;
  if (f.size() > Long(1) << 31) return false;
  std::vector<Byte> bytes(size_t(f.size()));
  if (!bytes.empty() && !f.get(bytes.data(), Int(bytes.size()))) return false;

  Reader3DS r{bytes.data(), Long(bytes.size()), materials, {}, 0};
  if (!r.size || !r.chunks(0, r.size, 0)) {
    ImportClear(mesh, materials, partMaterials);
    return false;
  }

  for (Geo3DS &g : r.geos)
    if (!g.ids.empty()) g.ids.resize(g.faces.size(), -1);
  if (mesh) {
    std::vector<Int> partMaterial;
    std::vector<MeshGeometry> whole(r.geos.size());
    for (size_t i = 0; i < r.geos.size(); i++)
      if (!BuildGeometry(r.geos[i], whole[i])) {
        ImportClear(mesh, materials, partMaterials);
        return false;
      }
    // The parts in order: per triangle mesh, its unassigned faces, then its materials by index.
    struct Split {
      size_t geo;
      Int id;
      Bool whole;
    };
    std::vector<Split> splits;
    for (size_t i = 0; i < r.geos.size(); i++) {
      const std::vector<Int> &ids = r.geos[i].ids;
      Int maxId = -1;
      for (Int id : ids) maxId = Max(maxId, id);
      if (maxId < 0) {
        splits.push_back({i, -1, true});
        continue;
      }
      std::vector<Byte> used(size_t(maxId) + 2, 0);
      for (Int id : ids) used[size_t(id + 1)] = 1;
      for (Int id = -1; id <= maxId; id++)
        if (used[size_t(id + 1)]) splits.push_back({i, id, false});
    }
    mesh->createParts(Int(splits.size()));
    for (size_t k = 0; k < splits.size(); k++) {
      const Split &s = splits[k];
      MeshGeometry &g = whole[s.geo];
      MeshGeometry &dest = mesh->parts[Int(k)].geometry;
      partMaterial.push_back(s.id);
      if (s.whole) {
        dest.swap(g);
        continue;
      }
      std::vector<Byte> mask(size_t(g.tri.count));
      for (Int t = 0; t < g.tri.count; t++) mask[size_t(t)] = Byte(r.geos[s.geo].ids[size_t(t)] == s.id);
      g.createFromFaces(dest, nullptr, mask.data(), nullptr, ~0u);
    }
    if (partMaterials)
      for (Int m : partMaterial) partMaterials->add(m);
    mesh->dropComponents(TRI_ID | QUAD_ID);
    ImportSwapYZ(*mesh);
    mesh->transformTexCoords(Vec2(1, -1), 0);
    mesh->computeNormals(true);
    mesh->computeBox();
  }

  if (materials) {
    Str folder = PathFolder(name);
    for (Int i = materials->count - 1; i >= 0; i--) (*materials)[i].fixPaths(folder);
  }
  return true;
}

} // namespace KV
