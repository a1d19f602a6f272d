// Editable CPU-side geometry of one mesh part: vertexes, edges, triangles and quads as optional
// parallel arrays told by one word of MeshComponent bits, and the tools that work on it.
// Sections: components, the record, the vertex record, index utilities, bone weights, ray hits.
//
// Where the tools are: the data model, merging, face extraction and the weld in
// MeshGeometry.cpp; normals, tangents, bounds and face ids in MeshGeometryNormals.cpp; duplicate
// vertexes, adjacency, quads in MeshGeometryWeld.cpp; transforms and texture channels in
// MeshGeometryTransform.cpp; shapes in MeshGeometryShapes.cpp; ray hits in MeshGeometryRay.cpp;
// the base stream in MeshGeometryFile.cpp; geometry from polygons in Polygon.cpp; the convex hull
// in ConvexHull.cpp; edge outlines and
// strips in MeshGeometryEdges.cpp; simplification in MeshGeometrySimplify.cpp.
//
// The tools take no lock: they work on the geometry they are given, one thread at a time.
#pragma once
#include "math/Box.h"
#include "math/Color.h"
#include "math/Matrix.h"
#include "math/Rectangle.h"
#include "graphics/VertexBuffer.h"
#include "misc/Memc.h"

namespace KV {

class File;
struct Ball;
struct Capsule;
struct Tube;
struct Cone;
struct Torus;
struct Shape;
struct Mesh;
struct Skeleton;
struct MeshVertex;
struct MeshRender;
namespace GPU {
class SystemMesh;
}
struct OutlineTriangulator;

// --- components ---

// The component word (MeshComponent) is the display's, in graphics/VertexBuffer.h.

// A face reference names a triangle by its index or a quad by its index with this bit; -1 is none.
constexpr UInt FACE_QUAD = 0x80000000u;

// Four bytes per vertex: the material weights, or the bone indexes (bone + 1, 0 for none).
struct VecB4 {
  Byte c[4];
  Bool operator==(const VecB4 &v) const { return c[0] == v.c[0] && c[1] == v.c[1] && c[2] == v.c[2] && c[3] == v.c[3]; }
};
static_assert(sizeof(VecB4) == 4, "four bytes per vertex");

struct BucketIndex;

// --- the record ---

// Arrays are separate heap blocks of exactly count × element size bytes, null when absent; an
// array exists only while its group count is non-zero. Not copyable (use copy); moved by swap.
struct MeshGeometry {
  struct Vertexes {
    Int count;
    Vec *pos, *nrm, *tan, *bin, *hlp;
    Vec2 *tex0, *tex1, *tex2;
    Color *color;
    VecB4 *material, *matrix;
    Flt *blend, *size;
    Byte *flag;
    Int *dup;
  } vtx;
  struct Edges {
    Int count;
    VecI2 *ind, *adjFace;
    Vec *nrm;
    Byte *flag;
    VecI2 *id;
  } edge;
  struct Triangles {
    Int count;
    VecI *ind, *adjFace, *adjEdge;
    Vec *nrm;
    Byte *flag;
    VecI2 *id;
  } tri;
  struct Quads {
    Int count;
    VecI4 *ind, *adjFace, *adjEdge;
    Vec *nrm;
    Byte *flag;
    VecI2 *id;
  } quad;

  MeshGeometry();
  ~MeshGeometry() { del(); }
  MeshGeometry(const MeshGeometry &) = delete;
  MeshGeometry &operator=(const MeshGeometry &) = delete;
  MeshGeometry(MeshGeometry &&src) noexcept;
  MeshGeometry &operator=(MeshGeometry &&src) noexcept;
  void swap(MeshGeometry &other);

  Bool is() const { return vtx.count || edge.count || tri.count || quad.count; }

  // --- data model (MeshGeometry.cpp) ---
  UInt components() const;
  MeshGeometry &addComponents(UInt c);  // missing arrays, sized by the counts, not initialised
  MeshGeometry &dropComponents(UInt c); // a group's count is zeroed with its last array
  MeshGeometry &keepOnly(UInt c) { return dropComponents(~c); }
  MeshGeometry &del();
  MeshGeometry &create(Int vtxs, Int edges, Int tris, Int quads, UInt c);
  MeshGeometry &createZeroed(Int vtxs, Int edges, Int tris, Int quads, UInt c); // raw storage only: nothing is freed
  MeshGeometry &copy(const MeshGeometry &src, UInt c = ~0u);
  MeshGeometry &createMerged(const MeshGeometry *src, Int n, UInt c, Bool ids);
  // The masked faces with the vertexes they use go into dest (which may be this); a null mask
  // selects nothing of its group.
  void createFromFaces(MeshGeometry &dest, const Byte *edgeMask, const Byte *triMask, const Byte *quadMask,
                       UInt c) const;
  void extractFaceId(MeshGeometry &dest, Int id, UInt c) const;
  MeshGeometry &mergeVertexes(UInt c, Flt epsilon, Bool removeDegenerate);
  MeshGeometry &remapBones(const Memc<Byte> &map);
  // Drops triangles of repeated or nearly collinear corners (Triangle::valid); a quad failing
  // Quadrangle::valid becomes the first valid of (q0, q1, q3), (q1, q2, q3), (q0, q1, q2),
  // (q2, q3, q0), appended after the kept triangles from the last quad, or goes.
  MeshGeometry &removeDegenerateFaces();

  // --- the base geometry stream (MeshGeometryFile.cpp) ---
  // Version 1; load reads 0 and 1 and leaves the geometry empty on failure (counts past the bytes
  // left, a group without its positions or indexes, vertex indexes outside the vertexes).
  Bool save(File &f) const;
  Bool load(File &f);
  // With the magic "MSHB"; loadFile also takes a ".mesh" stream, its level-0 parts merged
  // (MeshFile.cpp).
  Bool saveFile(File &f) const;
  Bool loadFile(File &f);

  // --- geometry of mesh parts (MeshGeometryParts.cpp); a part that holds only its render is read
  // back from it ---
  MeshGeometry &createFromParts(const Mesh &mesh, UInt c, Bool ids);
  MeshGeometry &createJoined(const Mesh &mesh); // positions and faces, welded, for physical bodies
  void splitToParts(Mesh &mesh, UInt c) const;  // level 0 gets one part per face id
  void toMesh(Mesh &mesh, UInt c) const;

  // --- geometry of render meshes (MeshGeometryRender.cpp) ---
  // Triangles and the vertexes of the render's components within c, packed normals and tangents
  // decoded, split pieces' local bone bytes made global again. False (and no vertexes or no
  // triangles) when a buffer cannot be read.
  Bool createFromRender(const MeshRender &render, UInt c);
  // From a system-memory mesh by its declaration (packed normals and tangents decoded, a binormal
  // rebuilt from a packed tangent's sign); faces of several attributes, or of one other than 0,
  // get TRI_ID (attribute, attribute). A null mesh gives an empty geometry and true.
  Bool createFromSystemMesh(const GPU::SystemMesh *mesh);

  // --- normals, tangents, bounds, face ids (MeshGeometryNormals.cpp) ---
  MeshGeometry &computeNormals(Bool byArea = true);
  MeshGeometry &computeTangents();
  MeshGeometry &computeBinormals();
  MeshGeometry &computeFaceNormals();
  Bool computeBox(Box &box) const;       // false (box untouched) without vertexes
  void computeRectXY(Rectangle &rect) const; // the zero rectangle without vertexes
  void boundsXY(Rectangle &rect) const { computeRectXY(rect); }
  Int maxFaceId() const;
  Bool usesFaceId(Int id) const;

  // --- duplicates, adjacency, quads (MeshGeometryWeld.cpp) ---
  MeshGeometry &findDuplicateVertexes(UInt c = 0, Flt epsilon = EPS);
  void linkVertexFaces(BucketIndex &out) const;
  MeshGeometry &computeAdjacency();
  MeshGeometry &joinTrianglesToQuads(Flt cosine = 0.999f);
  MeshGeometry &splitQuads(Flt cosine = 2);

  // --- transforms and texture channels (MeshGeometryTransform.cpp) ---
  MeshGeometry &scale(const Vec &s);
  MeshGeometry &scaleMove(const Vec &s, const Vec &move);
  MeshGeometry &transformBy(const Matrix &m);
  MeshGeometry &mirrorX();
  MeshGeometry &swapYZ();
  MeshGeometry &reverse();
  MeshGeometry &skin(const Matrix *matrices, UInt count);
  MeshGeometry &texFromXY(Flt scale, Byte channel);
  MeshGeometry &scaleTex(const Vec2 &scale, Byte channel);

  // --- geometry from shapes (MeshGeometryShapes.cpp) ---
  MeshGeometry &makeGrid(Int x, Int y, UInt c = 0);
  MeshGeometry &createBox(const Box &box);
  MeshGeometry &createBoxGrid(const Box &box, UInt c = 0, Int a = -1);
  MeshGeometry &createOrientedBoxGrid(const OrientedBox &box, UInt c = 0, Int a = -1);
  MeshGeometry &createBall(const Ball &ball, UInt c = 0, Int sides = -1, Int rings = -1);
  MeshGeometry &createBallFromCube(const Ball &ball, UInt c = 0, Int a = -1);
  MeshGeometry &createHalfBall(const Ball &ball, UInt c = 0, Int a = -1);
  MeshGeometry &createCapsule(const Capsule &cap, UInt c = 0, Int sides = -1, Int rings = -1);
  MeshGeometry &createTube(const Tube &tube, UInt c = 0, Int sides = -1);
  MeshGeometry &createCone(const Cone &cone, UInt c = 0, Int sides = -1);
  MeshGeometry &createTorus(const Torus &torus, UInt c = 0, Int rings = -1, Int sides = -1);
  MeshGeometry &createShape(const Shape &shape, UInt c = 0, Int a = -1, Int b = -1);

  // --- geometry from polygons (Polygon.cpp) ---
  // Each polygon of 3 or more points is triangulated (convex: a fan; otherwise ear clipping, which
  // may leave a polygon short of triangles), then equal vertexes are welded within weldEps (a
  // negative one: no weld). The vertex form keeps the vertex components of c.
  MeshGeometry &createFromPolygons(const Memc<Memc<Vec>> &polys, Flt weldEps, Bool convex);
  MeshGeometry &createFromVertexPolygons(const Memc<Memc<MeshVertex>> &polys, UInt c, Flt weldEps, Bool convex);

  // --- simplification and clean-up (MeshGeometrySimplify.cpp) ---
  // One pass over the vertexes: each is removed where its faces stay flat enough (the hole
  // re-triangulated, or the vertex collapsed onto its nearest neighbour). Border vertexes and
  // vertexes of quads that survive the initial split stay. The result goes to dest (null: this);
  // this geometry is left split and with adjacency either way.
  MeshGeometry &simplify(Flt normalCos, Flt posDistance, Flt normalDistance, MeshGeometry *dest = nullptr);
  // Merges a face with the face across one of its edges where the vertexes between them lie on the
  // straight lines of their outer sides (for flat faces, cosFace; vertex normals, cosNormal, -1 for
  // none; with bordersOnly only along borders).
  MeshGeometry &reduceFaces(Flt cosFace, Flt cosNormal, Bool bordersOnly);
  MeshGeometry &removeUnusedVertexes(Bool keepEdges = false);
  MeshGeometry &removeTriangles(const Byte *keep);
  MeshGeometry &removeQuads(const Byte *keep);

  // --- edge outlines and strips (MeshGeometryEdges.cpp) ---
  // Edge flag 0x2: the region right of the walk from the edge's first vertex to its second (x to
  // the right, y up) is filled, in the outline of the edge's first id; 0x1 the same for the walk
  // the other way with the second id.
  MeshGeometry &triangulateEdges(Bool ids = false); // needs vertexes, edges and edge flags
  void buildOutlines(OutlineTriangulator &t) const;
  void linkVertexEdges(BucketIndex &out, Bool sort) const;
  void linkVertexNeighbours(BucketIndex &out, Bool sort) const;
  // A band as wide as each vertex's size (1 without) along every edge, or only its outline.
  MeshGeometry &widenEdges(Bool outline, Bool textured);

  // --- convex hull (ConvexHull.cpp) ---
  // The triangles of the points' convex hull, with at most maxVertexes vertexes (0 or less: no
  // limit; a limit below 4 counts as 4), chosen greedily as the farthest outside. Flat, collinear
  // and too small clouds give an empty geometry.
  MeshGeometry &createConvex(const Vec *points, Int count, Int maxVertexes = 0);

 private:
  void zero();
  void findExactDuplicates();
};

// Exact-size list of geometries for the joining operations.
struct MeshGeometries {
  MeshGeometry *data = nullptr;
  Int count = 0;

  MeshGeometries() = default;
  MeshGeometries(const MeshGeometries &) = delete;
  MeshGeometries &operator=(const MeshGeometries &) = delete;
  ~MeshGeometries() { del(); }
  MeshGeometry &operator[](Int i) const { return data[i]; }
  void setNum(Int n); // new elements empty, removed ones deleted
  void del();
};

// --- the vertex record ---

// One vertex gathered from the arrays (no flag, no duplicate index).
struct MeshVertex {
  Vec pos, nrm, tan, bin, hlp;
  Vec2 tex0, tex1, tex2;
  Color color;
  VecB4 material, matrix;
  Flt blend, size;

  MeshVertex &get(const MeshGeometry &geo, Int i); // zero outside the vertex count
  void set(MeshGeometry &geo, Int i) const;        // nothing outside the vertex count
  MeshVertex &lerp(const MeshVertex &a, const MeshVertex &b, Flt s);
  // The same for the position and the fields of components c; the other fields are zero.
  MeshVertex &lerp(const MeshVertex &a, const MeshVertex &b, Flt s, UInt c);
  MeshVertex &transform(const Matrix &m, const Matrix3x3 &n);
};

// Copies every array of the group that both sides have, over src's count; a null mask copies
// all, a mask only the marked elements, packed.
void CopyVertexes(MeshGeometry &dest, const MeshGeometry &src, const Byte *mask = nullptr);
void CopyEdges(MeshGeometry &dest, const MeshGeometry &src, const Byte *mask = nullptr);
void CopyTriangles(MeshGeometry &dest, const MeshGeometry &src, const Byte *mask = nullptr);
void CopyQuads(MeshGeometry &dest, const MeshGeometry &src, const Byte *mask = nullptr);

// --- index utilities ---

Int CountMask(const Byte *mask, Int n); // masks hold 0 or 1
void MaskToRemap(Int *remap, const Byte *mask, Int n); // unmarked entries are not written
void RemapIndexes(const Int *remap, Int *indexes, Int n);
void ZeroVecs(Vec *data, Int n);
// A width byte (8, 16, 24 or 32, chosen by limit, the number of distinct values) and count values
// of that width, little-endian.
Bool SaveIndexes(File &f, const Int *data, Int count, Int limit);
// False for a width byte other than 8, 16, 24 or 32 or fewer bytes left than the values need;
// data is then left as it was.
Bool LoadIndexes(File &f, Int *data, Int count);
void ReplacePointer(Memc<Ptr> &list, Ptr from, Ptr to);
Int RemoveSwapLast(Memc<Int> &list, Int value);

// Lists of element indexes grouped by key, sharing one storage array.
struct BucketIndex {
  struct List {
    Int count;
    Int *elms;
  };
  Int lists = 0;
  List *list = nullptr;
  Int *storage = nullptr;
  Int *key = nullptr; // per element, written by the caller
  Int elements = 0, filed = 0, largest = 0;

  BucketIndex() = default;
  BucketIndex(const BucketIndex &) = delete;
  BucketIndex &operator=(const BucketIndex &) = delete;
  ~BucketIndex() { del(); }

  // Zeroed list records, a storage array and a key array of elements Ints; the caller counts
  // each list's elements into list[k].count and writes the keys.
  void create(Int lists, Int elements);
  // Slices in list order, then every element i filed under keys[i] (own keys when null).
  void build(const Int *keys = nullptr);
  // The twin without keys: zeroed lists; layout() gives slices by the counts and resets them, so
  // the caller files by list[k].elms[list[k].count++] = element.
  void createLists(Int lists);
  void layout();
  void del();

 private:
  void layOut(Bool fresh);
};

// --- bone weights ---

struct BoneWeight {
  Int bone; // 1-based, like the matrix bytes
  Flt weight;
};
// Distance of two 0-based bones in the hierarchy, 255 for unrelated ones.
typedef Int (*BoneDistanceFunc)(const void *user, Int a, Int b);
// Reduces a vertex's influences to two bones and the first one's weight. Without a distance the
// pairs after the second are ignored; with one, the lightest are shared among their nearest bones.
void ReduceBoneWeights(Memc<BoneWeight> &pairs, Byte matrix[4], Flt &blend, BoneDistanceFunc distance = nullptr,
                       const void *user = nullptr);
// With the skeleton's own distances (none: the pairs after the second are ignored).
void ReduceBoneWeights(Memc<BoneWeight> &pairs, Byte matrix[4], Flt &blend, const Skeleton *skel);

// --- ray hits ---

// The segment start..start + move against the front faces; the nearest hit wins (the first found
// among equal fractions). With a matrix the ray is brought into the geometry's space and pos is on
// the caller's segment. Outputs may be null.
Bool RayHitGeometry(const Vec &start, const Vec &move, const MeshGeometry &geo, const Matrix *matrix = nullptr,
                    Flt *frac = nullptr, Vec *pos = nullptr, Int *face = nullptr, Bool quads = false);
// The render's triangles, read from its buffers (MeshFile.cpp); false without positions or when a
// buffer cannot be read.
Bool RayHitRender(const Vec &start, const Vec &move, const MeshRender &render, const Matrix *matrix = nullptr,
                  Flt *frac = nullptr, Vec *pos = nullptr, Int *face = nullptr);

} // namespace KV
