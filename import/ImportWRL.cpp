// VRML import: the indexed face sets of the shapes inside transform blocks, placed by the composed
// transforms, one part per shape.
#include "import/ImportText.h"

#include <vector>

namespace KV {

namespace {

typedef ImportWords::Word Word;

// Transforms nest far less deeply in real files; deeper blocks are skipped.
constexpr Int MAX_DEPTH = 64;

// One shape's values as listed in the file, with positions and normals already transformed. The
// index lists run in parallel: entry f of triNormals or triTexCoords belongs to face f of
// triPositions, and the same holds for the quads.
struct WrlShape {
  std::vector<Vec> positions, normals;
  std::vector<Vec2> texCoords;
  std::vector<VecI> triPositions, triNormals, triTexCoords;
  std::vector<VecI4> quadPositions, quadNormals, quadTexCoords;
};

// Walks the text by recursion: transform composes a matrix and hands it to shape, which hands it
// to geometry. All methods move the same cursor, so each one that enters a block must read it up
// to its '}' for its caller to go on correctly.
struct WrlReader {
  ImportWords &words;
  std::vector<WrlShape> shapes;

  // The next word of an index list as a number; false at its ']' or the end, which stays unread.
  Bool index(Int &out) {
    Word w;
    if (!words.peek(w) || w.first() == ']' || w.first() == '}' || w.first() == '{') return false;
    words.next(w);
    out = 0;
    ParseInteger(w.b, w.e, out);
    return true;
  }

  void indexList(std::vector<VecI> &tris, std::vector<VecI4> &quads) {
    Word w;
    // The bracket is optional; a bare list ends at the first brace or at the end of the text.
    if (words.peek(w) && w.first() == '[') words.next(w);
    Int first;
    while (index(first)) {
      // A -1 where a face should start is an empty face and is passed over.
      if (first == -1) continue;
      Int c[3];
      Int got = 0;
      while (got < 3 && index(c[got])) got++;
      if (got < 3) break;
      // The fourth number decides the kind of face: "0 1 2 -1" is a triangle, "0 1 2 3 -1" a quad.
      if (c[2] == -1) {
        tris.push_back(VecI(first, c[0], c[1]));
      } else {
        quads.push_back(VecI4(first, c[0], c[1], c[2]));
        words.skipWord(); // its closing -1
      }
    }
    if (words.peek(w) && w.first() == ']') words.next(w);
  }

  // Points of a "coord", "normal" or "texCoord" block: each item that reads as a number starts one.
  template <typename F> void points(Int dims, F add) {
    Word w;
    while (words.nextItem(w)) {
      // This passes over the field name and the brackets, so "point [ 1 2 3, 4 5 6 ]" calls add
      // twice.
      if (!WordIsNumber(w)) continue;
      Flt v[3] = {0, 0, 0};
      ParseNumber(w.b, w.e, v[0]);
      for (Int i = 1; i < dims; i++) v[i] = words.number();
      add(v);
    }
  }

  void geometry(WrlShape &s, const Matrix &m, const Matrix3x3 &normalMatrix) {
    Word w;
    while (words.nextItem(w)) {
      if (w.is("coord")) {
        // Points are placed while they are read, so the matrix need not be kept with the shape.
        if (words.enterBlock()) points(3, [&](const Flt *v) { s.positions.push_back(FiniteOr0(Vec(v[0], v[1], v[2]) * m)); });
      } else if (w.is("normal")) {
        if (words.enterBlock())
          points(3, [&](const Flt *v) {
            // Normals take the axes alone, without the translation, and are brought back to length
            // 1.
            Vec n = Vec(v[0], v[1], v[2]) * normalMatrix;
            n.normalize();
            s.normals.push_back(FiniteOr0(n));
          });
      } else if (w.is("texCoord")) {
        if (words.enterBlock()) points(2, [&](const Flt *v) { s.texCoords.push_back(Vec2(FiniteOr0(v[0]), FiniteOr0(v[1]))); });
      } else if (w.is("coordIndex")) {
        indexList(s.triPositions, s.quadPositions);
      } else if (w.is("normalIndex")) {
        indexList(s.triNormals, s.quadNormals);
      } else if (w.is("texCoordIndex")) {
        indexList(s.triTexCoords, s.quadTexCoords);
      }
    }
  }

  void shape(const Matrix &m) {
    // The shape is added before its block is read, so one without geometry still gets a part, an
    // empty one. Nothing below adds shapes, which keeps the reference from back() valid.
    shapes.emplace_back();
    // The axes are made unit length so that the transform's scale does not weigh on the normals.
    Matrix3x3 normalMatrix = m.orn();
    normalMatrix.x.normalize();
    normalMatrix.y.normalize();
    normalMatrix.z.normalize();
    Word w;
    while (words.nextItem(w))
      if (w.is("geometry") && words.enterBlock()) geometry(shapes.back(), m, normalMatrix);
  }

  // Three numbers in file order (arguments of one call are read in no fixed order).
  Vec vec() {
    Flt x = words.number(), y = words.number(), z = words.number();
    return FiniteOr0(Vec(x, y, z));
  }

  void transform(const Matrix &parent, Int depth) {
    // A block without fields of its own, such as a plain Group, passes its parent's matrix on
    // unchanged.
    Matrix m = parent;
    Vec translation(0, 0, 0), axis(1, 0, 0), scale(1, 1, 1);
    Flt angle = 0;
    // The matrix is rebuilt from all the fields after each one, so their order in the file does
    // not matter: a point is scaled, then rotated, then moved, then placed by the parent. Children
    // use m as it stands when they are reached, so fields act only on the children after them.
    auto rebuild = [&]() {
      Vec a = axis;
      // A zero axis has no direction; the x axis stands in for it.
      if (!a.normalize()) a = Vec(1, 0, 0);
      Matrix local;
      local.setRotate(a, angle);
      local.x *= scale.x;
      local.y *= scale.y;
      local.z *= scale.z;
      local.pos = translation;
      local.mul(parent, m);
    };
    Word w;
    while (words.nextItem(w)) {
      if (w.is("Transform") || w.is("Group")) {
        if (!words.enterBlock()) continue;
        // The cap bounds the recursion. skipBlock still reads the block's '}', so the words after
        // it are taken at the right level.
        if (depth >= MAX_DEPTH)
          words.skipBlock();
        else
          transform(m, depth + 1);
      } else if (w.is("translation")) {
        translation = vec();
        rebuild();
      } else if (w.is("rotation")) {
        Flt x = words.number(), y = words.number(), z = words.number();
        axis = FiniteOr0(Vec(x, y, z));
        angle = FiniteOr0(words.number());
        rebuild();
      } else if (w.is("scale")) {
        scale = vec();
        rebuild();
      } else if (w.is("shape")) {
        if (words.enterBlock()) shape(m);
      }
    }
  }
};

// The corners' values of one index kind, or false for an index outside its list.
template <typename T, typename Face>
Bool Corners(const std::vector<Face> &faces, Int corners, const std::vector<T> &list, Int first, T *out, Int faceCount) {
  for (Int f = 0; f < faceCount; f++)
    for (Int k = 0; k < corners; k++) {
      T value{};
      // The position lists set the face count. A face with no entry in a shorter normal or texture
      // list gets zeros, and entries beyond the count are ignored.
      if (size_t(f) < faces.size()) {
        Int i = (&faces[size_t(f)].x)[k];
        // The indices come from the file and are checked before use; a single bad one makes the
        // whole import fail.
        if (i < 0 || size_t(i) >= list.size()) return false;
        value = list[size_t(i)];
      }
      // With 2 triangles the quads start at vertex 6, so corner 2 of quad 1 lands at 6 + 4 + 2 =
      // 12.
      out[first + f * corners + k] = value;
    }
  return true;
}

Bool BuildShape(const WrlShape &s, MeshGeometry &g) {
  Int tris = Int(s.triPositions.size()), quads = Int(s.quadPositions.size());
  Bool normals = !s.triNormals.empty() || !s.quadNormals.empty();
  Bool tex = !s.triTexCoords.empty() || !s.quadTexCoords.empty();
  // Each corner gets a vertex of its own, because positions, normals and texture coordinates are
  // indexed separately in the file. One triangle and one quad make 7 vertices, the quad using 3 to
  // 6.
  g.create(3 * tris + 4 * quads, 0, tris, quads, VTX_POS | (normals ? UInt(VTX_NRM) : 0u) | (tex ? UInt(VTX_TEX0) : 0u));
  for (Int t = 0; t < tris; t++) g.tri.ind[t] = VecI(3 * t, 3 * t + 1, 3 * t + 2);
  for (Int q = 0; q < quads; q++) {
    Int u = 3 * tris + 4 * q;
    g.quad.ind[q] = VecI4(u, u + 1, u + 2, u + 3);
  }
  Int after = 3 * tris;
  if (!Corners(s.triPositions, 3, s.positions, 0, g.vtx.pos, tris) ||
      !Corners(s.quadPositions, 4, s.positions, after, g.vtx.pos, quads))
    return false;
  if (normals && (!Corners(s.triNormals, 3, s.normals, 0, g.vtx.nrm, tris) ||
                  !Corners(s.quadNormals, 4, s.normals, after, g.vtx.nrm, quads)))
    return false;
  if (tex && (!Corners(s.triTexCoords, 3, s.texCoords, 0, g.vtx.tex0, tris) ||
              !Corners(s.quadTexCoords, 4, s.texCoords, after, g.vtx.tex0, quads)))
    return false;
  // Welding comes last, when all components are filled in, and joins corners that agree within the
  // tolerance.
  g.mergeVertexes(VTX_ALL, IMPORT_WELD_EPS, true);
  return true;
}

} // namespace

Bool ImportWRL(const Str &name, Mesh *mesh) {
  if (mesh) mesh->del();
  ImportText text;
  if (!text.open(name)) return false;
  ImportWords words(text, true);
  WrlReader r{words, {}};
  Matrix identity(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
  Word w;
  for (;;) {
    // nextItem returns false both for a '}' and at the end of the text; atEnd tells the two apart.
    if (!words.nextItem(w)) {
      if (words.atEnd()) break;
      continue; // a stray '}' at the top
    }
    // Other words at the top are ignored, and nextItem then skips their blocks.
    if (w.is("Transform") && words.enterBlock()) r.transform(identity, 0);
  }
  // Without a mesh the text is still read, but its indices are not checked, as that happens in
  // BuildShape.
  if (!mesh) return true;
  mesh->createParts(Int(r.shapes.size()));
  for (size_t i = 0; i < r.shapes.size(); i++)
    if (!BuildShape(r.shapes[i], mesh->parts[Int(i)].geometry)) {
      // Parts already built are discarded as well, so a failed import leaves no partial mesh.
      mesh->del();
      return false;
    }
  mesh->computeBox();
  ImportComputeMissingNormals(*mesh);
  return true;
}

} // namespace KV
