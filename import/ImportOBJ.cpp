// OBJ and MTL import: lines of the model, its face groups as parts, its material libraries.
#include "import/ImportText.h"

#include "math/Triangle.h"
#include "misc/System.h"
#include "misc/Text.h"

#include <vector>

namespace KV {

namespace {

// An index written as 0 (the file's numbers start at 1); -1 is an index not written.
constexpr Int OBJ_BAD = -2;

struct ObjCorner {
  Int pos = -1, nrm = -1, tex = -1;
};

struct ObjGroup {
  std::vector<ObjCorner> tris;  // three corners each
  std::vector<ObjCorner> quads; // four corners each
  Int material = -1;
  Bool hasFaces() const { return !tris.empty() || !quads.empty(); }
};

const char *SkipBlanks(const char *p, const char *e) {
  while (p < e && (*p == ' ' || *p == '\t')) p++;
  return p;
}

// The line's text after p, without the blanks and control characters at its ends.
void Trim(const char *&b, const char *&e) {
  while (b < e && Byte(*b) <= ' ') b++;
  while (e > b && Byte(e[-1]) <= ' ') e--;
}

// Whether the line starts with the keyword followed by a blank.
Bool Starts(const char *p, const char *e, CChar8 *keyword, Bool ignoreCase) {
  for (; *keyword; keyword++, p++) {
    if (p >= e) return false;
    char a = *p, b = *keyword;
    if (ignoreCase) {
      if (a >= 'A' && a <= 'Z') a = char(a + 32);
      if (b >= 'A' && b <= 'Z') b = char(b + 32);
    }
    if (a != b) return false;
  }
  return p < e && (*p == ' ' || *p == '\t');
}

const char *Numbers(const char *p, const char *e, Flt *out, Int n) {
  for (Int i = 0; i < n; i++) {
    p = SkipBlanks(p, e);
    Flt f = 0;
    p = ParseNumber(p, e, f);
    out[i] = f;
  }
  return p;
}

// An index as the file writes it: 1-based.
const char *ObjIndex(const char *p, const char *e, Int &out, Bool &got) {
  Int v = 0;
  const char *s = ParseInteger(p, e, v);
  got = s != p;
  if (got) out = v >= 1 ? v - 1 : OBJ_BAD;
  return s;
}

Bool InList(Int i, size_t n) { return i >= 0 && size_t(i) < n; }
Bool Absent(Int i) { return i == -1; }

// Point-in-triangle tests an ear clipping may spend: a face of many reflex corners is cut on by
// the convexity test alone once they run out, so a hostile file cannot make the import quadratic
// in corners times reflex corners for long.
constexpr long long EAR_TEST_BUDGET = 1LL << 26;

// Whether p lies inside or on the triangle (a, b, c) that turns the way of normal; a corner at
// one of the triangle's own positions (the two ends of a bridge edge) does not count.
Bool InsideEar(const Vec &p, const Vec &a, const Vec &b, const Vec &c, const Vec &normal) {
  if (p == a || p == b || p == c) return false;
  return Dot(TriangleNormalRaw(a, b, p), normal) >= 0 && Dot(TriangleNormalRaw(b, c, p), normal) >= 0 &&
         Dot(TriangleNormalRaw(c, a, p), normal) >= 0;
}

// Ear clipping on the corner list; the corners' positions are known to be in range. A corner is
// cut only where its triangle turns the polygon's way and holds no other corner: a convex
// triangle that covers a notch of the outline would reach outside the face.
void Triangulate(std::vector<ObjCorner> &corners, const std::vector<Vec> &positions, ObjGroup &group) {
  Int n = Int(corners.size());
  auto P = [&](Int k) { return positions[size_t(corners[size_t(k)].pos)]; };
  Vec normal(0, 0, 0);
  for (Int k = n; k >= 1; k--) normal += TriangleNormalRaw(P(k - 1), P(k % n), P((k + 1) % n));
  long long budget = EAR_TEST_BUDGET;
  auto isEar = [&](Int j) {
    const Vec a = P(j), b = P(j + 1), c = P(j + 2);
    if (Dot(TriangleNormalRaw(a, b, c), normal) <= 0) return false;
    const Int count = Int(corners.size());
    if (budget < count) return true;
    budget -= count;
    for (Int k = 0; k < count; k++)
      if ((k < j || k > j + 2) && InsideEar(P(k), a, b, c, normal)) return false;
    return true;
  };
  while (corners.size() > 2) {
    Bool removed = false;
    for (Int j = Int(corners.size()) - 3; j >= 0; j--) {
      if (j + 2 >= Int(corners.size()) || !isEar(j)) continue;
      group.tris.push_back(corners[size_t(j)]);
      group.tris.push_back(corners[size_t(j + 1)]);
      group.tris.push_back(corners[size_t(j + 2)]);
      corners.erase(corners.begin() + j + 1);
      removed = true;
    }
    if (!removed) break;
  }
}

Str RestOfLine(const ImportText &text, const char *b, const char *e) {
  Trim(b, e);
  return text.toStr(b, e);
}

// Every written index names an element of its list.
Bool CornersInRange(const std::vector<ObjGroup> &groups, const std::vector<Vec> &positions,
                    const std::vector<Vec> &normals, const std::vector<Vec2> &texCoords) {
  for (const ObjGroup &g : groups)
    for (const std::vector<ObjCorner> *list : {&g.tris, &g.quads})
      for (const ObjCorner &c : *list)
        if (!InList(c.pos, positions.size()) || (!Absent(c.nrm) && !InList(c.nrm, normals.size())) ||
            (!Absent(c.tex) && !InList(c.tex, texCoords.size())))
          return false;
  return true;
}

void BuildObjMesh(Mesh &mesh, std::vector<ObjGroup> &groups, const std::vector<Vec> &positions,
                  const std::vector<Vec> &normals, const std::vector<Vec2> &texCoords) {
  UInt components = VTX_POS | (texCoords.empty() ? 0u : UInt(VTX_TEX0)) | (normals.empty() ? 0u : UInt(VTX_NRM));
  mesh.createParts(Int(groups.size()));
  for (size_t gi = 0; gi < groups.size(); gi++) {
    ObjGroup &g = groups[gi];
    Int tris = Int(g.tris.size() / 3), quads = Int(g.quads.size() / 4);
    MeshGeometry &geo = mesh.parts[Int(gi)].geometry;
    if (!tris && !quads) continue;
    geo.create(3 * tris + 4 * quads, 0, tris, quads, components);
    Int v = 0;
    auto put = [&](const ObjCorner &c) {
      geo.vtx.pos[v] = positions[size_t(c.pos)];
      if (geo.vtx.nrm) geo.vtx.nrm[v] = Absent(c.nrm) ? Vec(0, 0, 0) : normals[size_t(c.nrm)];
      if (geo.vtx.tex0) geo.vtx.tex0[v] = Absent(c.tex) ? Vec2(0, 0) : texCoords[size_t(c.tex)];
      v++;
    };
    for (Int t = 0; t < tris; t++) {
      geo.tri.ind[t] = VecI(v, v + 1, v + 2);
      for (Int k = 0; k < 3; k++) put(g.tris[size_t(3 * t + k)]);
    }
    for (Int q = 0; q < quads; q++) {
      geo.quad.ind[q] = VecI4(v, v + 1, v + 2, v + 3);
      for (Int k = 0; k < 4; k++) put(g.quads[size_t(4 * q + k)]);
    }
    geo.mergeVertexes(VTX_ALL, IMPORT_WELD_EPS, true);
  }
  mesh.mirrorX();
  mesh.computeBox();
  ImportComputeMissingNormals(mesh);
}

} // namespace

// --- MTL ---

void ImportMTL(const Str &name, Memc<ImportMaterialDesc> &materials) {
  ImportText text;
  if (!text.open(name)) return;
  const char *p = text.begin(), *end = text.end();
  while (p < end) {
    const char *e = p;
    while (e < end && *e != '\n') e++;
    const char *line = SkipBlanks(p, e);
    p = e < end ? e + 1 : e;
    // The value: after the first blank.
    const char *value = line;
    while (value < e && *value != ' ' && *value != '\t') value++;
    if (Starts(line, e, "newmtl", true)) {
      materials.New().name = RestOfLine(text, value, e);
      continue;
    }
    if (!materials.count) continue;
    ImportMaterialDesc &d = materials[materials.count - 1];
    Flt v[3];
    if (Starts(line, e, "Kd", true)) {
      Numbers(value, e, v, 3);
      d.color = Vec4(v[0], v[1], v[2], d.color.w);
    } else if (Starts(line, e, "Ke", true)) {
      Numbers(value, e, v, 3);
      d.emissive = Vec(v[0], v[1], v[2]);
    } else if (Starts(line, e, "Ks", true)) {
      Numbers(value, e, v, 3);
      d.specular = Vec(v[0], v[1], v[2]);
    } else if (Starts(line, e, "map_Kd", true)) {
      d.colorMap = RestOfLine(text, value, e);
    } else if (Starts(line, e, "map_Ke", true)) {
      d.lightMap = RestOfLine(text, value, e);
    } else if (Starts(line, e, "map_Ks", true)) {
      d.specularMap = RestOfLine(text, value, e);
    } else if (Starts(line, e, "map_bump", true)) {
      const char *b = SkipBlanks(value, e);
      if (e - b >= 3 && b[0] == '-' && b[1] == 'b' && b[2] == 'm') {
        for (Int word = 0; word < 2; word++) { // the option and its number
          b = SkipBlanks(b, e);
          while (b < e && *b != ' ' && *b != '\t') b++;
        }
      }
      d.normalMap = RestOfLine(text, b, e);
    }
  }
  Str folder = PathFolder(name);
  for (Int i = materials.count - 1; i >= 0; i--) materials[i].fixPaths(folder);
}

// --- OBJ ---

Bool ImportOBJ(const Str &name, Mesh *mesh, Memc<ImportMaterialDesc> *materials, Memc<Int> *partMaterials) {
  ImportClear(mesh, materials, partMaterials);
  ImportText text;
  if (!text.open(name)) return false;

  std::vector<Vec> positions, normals;
  std::vector<Vec2> texCoords;
  std::vector<ObjGroup> groups;
  std::vector<ObjCorner> corners;
  Int material = -1;
  Str folder = ImportFolderOf(name);

  const char *p = text.begin(), *end = text.end();
  while (p < end) {
    const char *e = p;
    while (e < end && *e != '\n') e++;
    const char *line = SkipBlanks(p, e);
    p = e < end ? e + 1 : e;
    if (line >= e) continue;
    Flt v[3];
    if (line[0] == 'v' && line + 1 < e) {
      if (line[1] == ' ' || line[1] == '\t') {
        Numbers(line + 2, e, v, 3);
        positions.push_back(Vec(v[0], v[1], v[2]));
      } else if (line[1] == 'n' && Starts(line, e, "vn", false)) {
        Numbers(line + 3, e, v, 3);
        Vec n(v[0], v[1], v[2]);
        n.normalize();
        normals.push_back(FiniteOr0(n));
      } else if (line[1] == 't' && Starts(line, e, "vt", false)) {
        Numbers(line + 3, e, v, 2);
        texCoords.push_back(Vec2(v[0], 1 - v[1]));
      }
    } else if (Starts(line, e, "f", false)) {
      if (groups.empty()) groups.emplace_back().material = material;
      corners.clear();
      const char *c = line + 2;
      for (;;) {
        c = SkipBlanks(c, e);
        ObjCorner corner;
        Bool got;
        c = ObjIndex(c, e, corner.pos, got);
        if (!got) break;
        if (c < e && *c == '/') {
          c = ObjIndex(c + 1, e, corner.tex, got);
          if (!got) corner.tex = -1;
          if (c < e && *c == '/') {
            c = ObjIndex(c + 1, e, corner.nrm, got);
            if (!got) corner.nrm = -1;
          }
        }
        corners.push_back(corner);
        // A corner ends at a blank; anything else stops the face.
        if (c < e && *c != ' ' && *c != '\t' && Byte(*c) > ' ') break;
      }
      ObjGroup &g = groups.back();
      if (corners.size() == 3) {
        g.tris.insert(g.tris.end(), corners.begin(), corners.end());
      } else if (corners.size() == 4) {
        g.quads.insert(g.quads.end(), corners.begin(), corners.end());
      } else if (corners.size() > 4) {
        for (const ObjCorner &k : corners)
          if (!InList(k.pos, positions.size())) { // the polygon's shape needs its positions now
            ImportClear(mesh, materials, partMaterials);
            return false;
          }
        Triangulate(corners, positions, g);
      }
    } else if (Starts(line, e, "g", false)) {
      if (!groups.empty() && groups.back().hasFaces()) groups.emplace_back().material = material;
    } else if (Starts(line, e, "mtllib", false)) {
      if (materials) {
        Str library = RestOfLine(text, line + 7, e);
        if (ImportNameStaysInside(library)) ImportMTL(folder + library, *materials);
      }
    } else if (Starts(line, e, "usemtl", false)) {
      if (!materials) continue;
      Str used = RestOfLine(text, line + 7, e);
      material = -1;
      for (Int i = materials->count - 1; i >= 0; i--)
        if (EqualText((*materials)[i].name.text(), used.text())) {
          material = i;
          break;
        }
      if (!groups.empty()) {
        if (groups.back().hasFaces())
          groups.emplace_back().material = material;
        else
          groups.back().material = material;
      }
    }
  }

  if (!CornersInRange(groups, positions, normals, texCoords)) {
    ImportClear(mesh, materials, partMaterials);
    return false;
  }
  for (Vec &pos : positions) pos = FiniteOr0(pos);
  if (mesh) BuildObjMesh(*mesh, groups, positions, normals, texCoords);
  if (partMaterials)
    for (const ObjGroup &g : groups) partMaterials->add(g.material);
  return true;
}

} // namespace KV
