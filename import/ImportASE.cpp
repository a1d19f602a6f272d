// ASE import: the starred items of the scene export, its material tree flattened into
// descriptions, one part per object or per sub-material of an object.
#include "import/ImportText.h"

#include "misc/System.h"

#include <algorithm>
#include <array>
#include <vector>

namespace KV {

namespace {

typedef ImportWords::Word Word;

// Groups and sub-materials nest far less deeply in real files; deeper blocks are skipped.
constexpr Int MAX_DEPTH = 64;

// One node of the material tree. flatIndex stays -1 until Flatten numbers the tree, and
// BuildObject reads it, so Flatten has to run first.
struct AseMaterial {
  ImportMaterialDesc desc;
  Int flatIndex = -1;
  std::vector<AseMaterial> subMaterials;
};

// a, b and c index the object's vertices. materialId stays 0 for a face that no *MESH_MTLID
// follows.
struct AseFace {
  Int a = 0, b = 0, c = 0, materialId = 0;
};

// Entry k of vertexNormals and of texFaces belongs to faces[k]; either list may be shorter than
// faces or empty. materialRef counts top-level materials only, not flattened ones, and -1 means
// none.
struct AseObject {
  Int materialRef = -1;
  Str name, parentName;
  Matrix nodeMatrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
  std::vector<Vec> vertices;
  std::vector<std::array<Vec, 3>> vertexNormals;
  std::vector<Vec2> texVertices;
  std::vector<AseFace> faces;
  std::vector<VecI> texFaces;
};

// The methods share one cursor, words. Each is entered just inside a block and consumes items
// until nextItem returns false, so a caller carries on after the block its callee has read.
struct AseReader {
  ImportWords &words;
  Str folder;
  std::vector<AseMaterial> materials;
  std::vector<AseObject> objects;

  Vec vec() {
    // Separate declarators are evaluated left to right. Three reads written as arguments of Vec
    // could run in any order and mix up the coordinates.
    Flt x = words.number(), y = words.number(), z = words.number();
    return Vec(x, y, z);
  }

  // "*BITMAP" items of a map block; with onlyEmpty the path is set only while it is empty.
  void mapBlock(Str &path, Bool onlyEmpty, Str *genericPath) {
    Word w;
    while (words.nextItem(w)) {
      if (w.is("*BITMAP")) {
        // The path is read even when it is dropped below, so that the cursor moves past it.
        Str p = words.quoted();
        if (!onlyEmpty || !path.length()) path = p;
      } else if (genericPath && w.is("*MAP_GENERIC") && words.enterBlock()) {
        // Passing nullptr stops the recursion after one level: a generic map inside this generic
        // map is not entered.
        mapBlock(*genericPath, true, nullptr);
      }
    }
  }

  void material(AseMaterial &m, Int depth) {
    ImportMaterialDesc &d = m.desc;
    Word w;
    while (words.nextItem(w)) {
      if (w.is("*MATERIAL_TWOSIDED")) {
        d.cull = false;
      } else if (w.is("*MATERIAL_NAME")) {
        d.name = words.quoted();
      } else if (w.is("*MATERIAL_DIFFUSE")) {
        Vec c = vec();
        // The alpha is kept, so *MATERIAL_DIFFUSE and *MATERIAL_TRANSPARENCY may come in either
        // order. A transparency of 0.25 gives an alpha of 0.75.
        d.color = Vec4(c.x, c.y, c.z, d.color.w);
      } else if (w.is("*MATERIAL_SHINE")) {
        Flt s = words.number();
        d.specular = Vec(s, s, s);
      } else if (w.is("*MATERIAL_TRANSPARENCY")) {
        d.color.w = 1 - words.number();
      } else if (w.is("*MAP_GENERIC")) {
        // A generic map fills colorMap only while it is empty, whereas a diffuse bitmap overwrites
        // it. The diffuse one therefore wins whichever comes first.
        if (words.enterBlock()) mapBlock(d.colorMap, true, nullptr);
      } else if (w.is("*MAP_DIFFUSE")) {
        if (words.enterBlock()) mapBlock(d.colorMap, false, nullptr);
      } else if (w.is("*MAP_SHINE")) {
        if (words.enterBlock()) mapBlock(d.specularMap, false, nullptr);
      } else if (w.is("*MAP_OPACITY")) {
        if (words.enterBlock()) mapBlock(d.alphaMap, false, nullptr);
      } else if (w.is("*MAP_BUMP")) {
        // Path and generic path are the same string here: a bitmap directly in the bump block
        // overwrites it, one in a nested *MAP_GENERIC only fills it while empty.
        if (words.enterBlock()) mapBlock(d.normalMap, false, &d.normalMap);
      } else if (w.is("*SUBMATERIAL")) {
        if (!words.enterBlock()) continue;
        // Top-level materials start at depth 1. The block has already been entered, so it must be
        // skipped to its end before the parent's items can go on.
        if (depth >= MAX_DEPTH) {
          words.skipBlock();
          continue;
        }
        // The position in subMaterials is what a face's material id selects later. The reference
        // passed down stays valid because the nested call grows only its own list.
        m.subMaterials.emplace_back();
        material(m.subMaterials.back(), depth + 1);
      }
    }
    // Done once the whole block is read, as the maps may come in any order. Each sub-material has
    // fixed its own paths by then.
    d.fixPaths(folder);
  }

  // Fills the object's lists in file order. The printed element numbers are skipped, so an index
  // means the position in the list, not the number in the file.
  void mesh(AseObject &o) {
    Word w;
    while (words.nextItem(w)) {
      if (w.is("*MESH_VERTEX_LIST")) {
        if (!words.enterBlock()) continue;
        while (words.nextItem(w))
          if (w.is("*MESH_VERTEX")) {
            words.skipWord();
            o.vertices.push_back(FiniteOr0(vec()));
          }
      } else if (w.is("*MESH_FACE_LIST")) {
        if (!words.enterBlock()) continue;
        while (words.nextItem(w)) {
          if (w.is("*MESH_FACE")) {
            AseFace f;
            // A face reads like "0: A: 5 B: 6 C: 7". The two skips pass "0:" and "A:", and the
            // single ones below pass "B:" and "C:", which gives corners 5, 6 and 7.
            words.skipWord();
            words.skipWord();
            f.a = words.integer();
            words.skipWord();
            f.b = words.integer();
            words.skipWord();
            f.c = words.integer();
            o.faces.push_back(f);
          } else if (w.is("*MESH_MTLID")) {
            Int id = words.integer();
            // The id belongs to the face pushed last. An id ahead of the first face is read and
            // dropped.
            if (!o.faces.empty()) o.faces.back().materialId = id;
          }
        }
      } else if (w.is("*MESH_TVERTLIST")) {
        if (!words.enterBlock()) continue;
        while (words.nextItem(w))
          if (w.is("*MESH_TVERT")) {
            words.skipWord();
            Flt u = words.number(), v = words.number();
            o.texVertices.push_back(Vec2(FiniteOr0(u), FiniteOr0(v)));
          }
      } else if (w.is("*MESH_TFACELIST")) {
        if (!words.enterBlock()) continue;
        while (words.nextItem(w))
          if (w.is("*MESH_TFACE")) {
            words.skipWord();
            Int a = words.integer(), b = words.integer(), c = words.integer();
            o.texFaces.push_back(VecI(a, b, c));
          }
      } else if (w.is("*MESH_NORMALS")) {
        if (!words.enterBlock()) continue;
        // Sized from the faces read so far, so the face list has to come first. Otherwise the list
        // stays empty, every normal below is dropped and BuildObject creates no normals. Faces
        // without an entry keep zero normals.
        o.vertexNormals.assign(o.faces.size(), {Vec(0, 0, 0), Vec(0, 0, 0), Vec(0, 0, 0)});
        Int face = -1, corner = 0;
        while (words.nextItem(w)) {
          if (w.is("*MESH_FACENORMAL")) {
            face = words.integer();
            corner = 0;
          } else if (w.is("*MESH_VERTEXNORMAL")) {
            // Drops normals ahead of the first *MESH_FACENORMAL, those of a face number outside
            // the list and a fourth corner of one face.
            if (face < 0 || size_t(face) >= o.vertexNormals.size() || corner > 2) continue;
            words.skipWord();
            // Corners are matched by their order within the face; the vertex number in the file
            // was skipped above.
            o.vertexNormals[size_t(face)][size_t(corner++)] = FiniteOr0(vec());
          }
        }
      }
    }
  }

  void object(AseObject &o) {
    Word w;
    while (words.nextItem(w)) {
      if (w.is("*NODE_NAME")) {
        o.name = words.quoted();
      } else if (w.is("*NODE_PARENT")) {
        o.parentName = words.quoted();
      } else if (w.is("*NODE_TM")) {
        if (!words.enterBlock()) continue;
        while (words.nextItem(w)) {
          if (w.is("*TM_ROW0")) o.nodeMatrix.x = FiniteOr0(vec());
          else if (w.is("*TM_ROW1")) o.nodeMatrix.y = FiniteOr0(vec());
          else if (w.is("*TM_ROW2")) o.nodeMatrix.z = FiniteOr0(vec());
          else if (w.is("*TM_ROW3")) o.nodeMatrix.pos = FiniteOr0(vec());
        }
      } else if (w.is("*MESH")) {
        if (words.enterBlock()) mesh(o);
      } else if (w.is("*MATERIAL_REF")) {
        o.materialRef = words.integer();
      }
    }
  }

  // The top level, or the inside of a group; false after the block's '}'.
  void level(Int depth, Bool top) {
    Word w;
    for (;;) {
      if (!words.nextItem(w)) {
        if (top && !words.atEnd()) continue; // a stray '}' at the top
        return;
      }
      if (w.is("*MATERIAL_LIST")) {
        if (!words.enterBlock()) continue;
        while (words.nextItem(w))
          if (w.is("*MATERIAL") && words.enterBlock()) {
            materials.emplace_back();
            material(materials.back(), 1);
          }
      } else if (w.is("*GROUP")) {
        if (!words.enterBlock()) continue;
        // The group's block is already entered, so it is either skipped to its end or read by the
        // nested call. Objects inside groups land in the same flat list as the others.
        if (depth >= MAX_DEPTH)
          words.skipBlock();
        else
          level(depth + 1, false);
      } else if (w.is("*GEOMOBJECT")) {
        if (!words.enterBlock()) continue;
        objects.emplace_back();
        object(objects.back());
      }
    }
  }
};

// Numbers the tree parent first, then each sub-material with everything below it. A material with
// two plain sub-materials gets 0, 1 and 2, and the next top-level one gets 3. The numbers are
// given even without a list, so part materials don't depend on the caller asking for descriptions.
void Flatten(AseMaterial &m, Int &count, Memc<ImportMaterialDesc> *list) {
  m.flatIndex = count++;
  if (list) list->add(m.desc);
  for (AseMaterial &s : m.subMaterials) Flatten(s, count, list);
}

// Adds to mesh.parts and partMaterial together, so entry i of one belongs to entry i of the other.
// The geometry is swapped rather than copied, so geo no longer holds it afterwards.
void AppendPart(Mesh &mesh, MeshGeometry &geo, const Str &name, Int material, std::vector<Int> &partMaterial) {
  MeshPart &p = mesh.parts.add();
  p.geometry.swap(geo);
  p.setName(AnsiStr(name).text());
  partMaterial.push_back(material);
}

// One object's parts; false for a corner index outside its list.
Bool BuildObject(const AseObject &o, const std::vector<AseMaterial> &materials, Mesh &mesh, std::vector<Int> &partMaterial) {
  const size_t nv = o.vertices.size(), nt = o.texVertices.size();
  // The cast turns a negative index into a huge one, so a single comparison catches both ends: -1
  // becomes 4294967295.
  for (const AseFace &f : o.faces)
    if (UInt(f.a) >= nv || UInt(f.b) >= nv || UInt(f.c) >= nv) return false;
  // Texture faces beyond the last face are not checked, as the loop below doesn't read them
  // either.
  for (size_t k = 0; k < o.texFaces.size() && k < o.faces.size(); k++) {
    const VecI &t = o.texFaces[k];
    if (UInt(t.x) >= nt || UInt(t.y) >= nt || UInt(t.z) >= nt) return false;
  }
  const AseMaterial *m = o.materialRef >= 0 && size_t(o.materialRef) < materials.size() ? &materials[size_t(o.materialRef)] : nullptr;
  Bool ids = m && !m->subMaterials.empty();
  Int faces = Int(o.faces.size());
  UInt c = VTX_POS | (o.vertexNormals.empty() ? 0u : UInt(VTX_NRM)) | (o.texFaces.empty() ? 0u : UInt(VTX_TEX0)) | (ids ? UInt(TRI_ID) : 0u);
  MeshGeometry geo;
  // Each face gets three vertexes of its own, face 2 taking 6, 7 and 8, because faces sharing a
  // position may differ in normal or texture coordinate. mergeVertexes joins the equal ones
  // afterwards.
  geo.create(3 * faces, 0, faces, 0, c);
  Matrix3x3 axes = o.nodeMatrix.orn();
  for (Int k = 0; k < faces; k++) {
    const AseFace &f = o.faces[size_t(k)];
    geo.tri.ind[k] = VecI(3 * k, 3 * k + 1, 3 * k + 2);
    geo.vtx.pos[3 * k] = o.vertices[size_t(f.a)];
    geo.vtx.pos[3 * k + 1] = o.vertices[size_t(f.b)];
    geo.vtx.pos[3 * k + 2] = o.vertices[size_t(f.c)];
    if (geo.vtx.nrm)
      for (Int i = 0; i < 3; i++) {
        // Only the normals are turned by the node's axes; the positions above are taken as listed.
        Vec n = size_t(k) < o.vertexNormals.size() ? o.vertexNormals[size_t(k)][size_t(i)] * axes : Vec(0, 0, 0);
        n.normalize();
        geo.vtx.nrm[3 * k + i] = FiniteOr0(n);
      }
    if (geo.vtx.tex0)
      for (Int i = 0; i < 3; i++) {
        geo.vtx.tex0[3 * k + i] = Vec2(0, 0);
        // A face without a texture face keeps (0, 0). The indexing relies on x, y and z of VecI
        // lying next to each other.
        if (size_t(k) < o.texFaces.size()) geo.vtx.tex0[3 * k + i] = o.texVertices[size_t((&o.texFaces[size_t(k)].x)[i])];
      }
    if (geo.tri.id) geo.tri.id[k] = VecI2(f.materialId, f.materialId);
  }
  geo.mergeVertexes(VTX_ALL, IMPORT_WELD_EPS, true);
  if (!ids) {
    if (geo.is()) AppendPart(mesh, geo, o.name, m ? m->flatIndex : -1, partMaterial);
    return true;
  }
  // One part per material id, ascending; ids below 0 name no part.
  std::vector<Int> used;
  for (Int t = 0; t < geo.tri.count; t++)
    if (geo.tri.id[t].x >= 0) used.push_back(geo.tri.id[t].x);
  // std::unique removes only neighbouring duplicates, hence the sort: ids 2, 0, 2, 1 become 0, 1,
  // 2.
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  std::vector<Byte> mask(size_t(geo.tri.count));
  for (Int id : used) {
    for (Int t = 0; t < geo.tri.count; t++) mask[size_t(t)] = Byte(geo.tri.id[t].x == id);
    MeshGeometry part;
    geo.createFromFaces(part, nullptr, mask.data(), nullptr, ~UInt(TRI_ID));
    // An id past the last sub-material falls back to the parent. With a parent at 4 and two plain
    // sub-materials at 5 and 6, id 1 gives 6 and id 7 gives 4.
    Int material = size_t(id) < m->subMaterials.size() ? m->subMaterials[size_t(id)].flatIndex : m->flatIndex;
    if (part.is()) AppendPart(mesh, part, o.name, material, partMaterial);
  }
  return true;
}

} // namespace

Bool ImportASE(const Str &name, Mesh *mesh, Memc<ImportMaterialDesc> *materials, Memc<Int> *partMaterials) {
  ImportClear(mesh, materials, partMaterials);
  ImportText text;
  if (!text.open(name)) return false;
  ImportWords words(text, false);
  AseReader r{words, PathFolder(name), {}, {}};
  r.level(0, true);

  Int count = 0;
  // Must come before BuildObject, which copies flatIndex into the part materials.
  for (AseMaterial &m : r.materials) Flatten(m, count, materials);
  if (mesh) {
    std::vector<Int> partMaterial;
    for (const AseObject &o : r.objects)
      if (!BuildObject(o, r.materials, *mesh, partMaterial)) {
        // Earlier objects may already have added parts, and the descriptions are filled by now, so
        // a failure clears all outputs.
        ImportClear(mesh, materials, partMaterials);
        return false;
      }
    mesh->transformTexCoords(Vec2(1, -1), 0);
    ImportSwapYZ(*mesh);
    // Follows the axis swap, so that the box fits the final positions.
    mesh->computeBox();
    ImportComputeMissingNormals(*mesh);
    if (partMaterials)
      for (Int m : partMaterial) partMaterials->add(m);
  }
  return true;
}

} // namespace KV
