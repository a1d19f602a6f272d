// COLLADA documents in memory: the records read from a file, the reader over the XML scanner,
// the lookups by id and the building steps of the importer. Sections: records, document, steps.
//
// Every record is owned by the document in block lists, so pointers between records stay valid
// while the lists grow; nested nodes and animations live in the document's own stores and their
// parents hold pointers to them. A document is built and read on one thread, by one import.
#pragma once
#include "import/Import.h"

#include "misc/Memb.h"

namespace KV {

class XmlScanner;

// --- records ---

enum DaeSemantic : Int {
  DAE_OTHER = 0,
  DAE_INPUT = 1,
  DAE_OUTPUT = 2,
  DAE_INTERPOLATION = 3,
  DAE_VERTEX = 4,
  DAE_POSITION = 5,
  DAE_NORMAL = 6,
  DAE_TEXCOORD = 7,
  DAE_JOINT = 8,
  DAE_WEIGHT = 9,
  DAE_INV_BIND_MATRIX = 10,
};

struct DaeSource {
  Str id;
  Int stride = 1; // at least 1
  Int count = -1; // the accessor's element count; -1 when it gives none
  Memc<Flt> floats;
  Memc<Str> names;

  // Elements: the values over the stride, no more than the accessor's count.
  Int elements() const {
    Int whole = (floats.count ? floats.count : names.count) / stride;
    return count >= 0 && count < whole ? count : whole;
  }
  // Elements that have their name: none for a source of numbers.
  Int nameElements() const { return names.count ? Min(elements(), names.count / stride) : 0; }
  // Whether element i is one of the source's and its first width floats are present.
  Bool holds(Int i, Int width) const {
    return i >= 0 && i < elements() && Long(i) * stride + width <= floats.count;
  }
  Flt at(Int i) const { return floats[i]; } // i checked by the caller
};

struct DaeInput {
  Int semantic = DAE_OTHER;
  DaeSource *source = nullptr; // null when unresolved
  Int offset = 0, set = 0;
};

struct DaeVertices {
  Str id;
  Memc<DaeInput> inputs;
};

// One triangles, polylist or polygons element.
struct DaePrimitives {
  Str material; // a symbol, bound by the instance
  Memc<DaeInput> inputs;
  Memc<Int> vcount, p; // polylist: vcount and p; triangles: p
  Memc<Memc<Int>> polys; // polygons: one list per p element
};

struct DaeMesh {
  Memb<DaeSource> sources{16};
  Memb<DaeVertices> vertices{2};
  Memb<DaePrimitives> triangles{4}, polylists{4}, polygons{4};
};

struct DaeSkin;

struct DaeGeometry {
  Str id, name;
  Memb<DaeMesh> meshes{2};
  DaeSkin *skin = nullptr; // the skin that names this geometry, after resolution
};

struct DaeVertexWeights {
  Memc<DaeInput> inputs;
  Memc<Int> vcount, v;
  Int jointInput = -1, weightInput = -1; // indexes into inputs, -1 when absent
};

struct DaeSkin {
  DaeGeometry *geometry = nullptr;
  Str sourceUrl;
  Matrix bindShape = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
  DaeSource *jointNames = nullptr, *invBindMatrices = nullptr;
  Memb<DaeSource> sources{8};
  Memb<Memc<DaeInput>> jointInputs{2};
  Memc<Byte> jointMap; // per joint: the bone of the node with that sid; unset entries 0
  Memb<DaeVertexWeights> vertexWeights{2};
};

struct DaeController {
  Str id;
  Memb<DaeSkin> skins{2};
};

struct DaeImage {
  Str id, name, file;
};

struct DaeEffect;

struct DaeMaterial {
  Str id, name, effectUrl;
  DaeEffect *effect = nullptr;
};

struct DaeParam {
  Str sid, image;
};

struct DaeEffect {
  Bool doubleSided = false;
  Str id, name;
  Str diffuseTexture, transparentTexture, specularLevelTexture, bumpTexture; // image ids
  Flt shininess = 0, specularLevel = -1;
  Vec ambient = Vec(0, 0, 0), diffuse = Vec(1, 1, 1), specular = Vec(0, 0, 0);
  Memc<DaeParam> params;
};

struct DaeBinding {
  Str symbol, target;
};

struct DaeInstance {
  Str url;
  Memc<DaeBinding> bindings;
};

struct DaeChannel;

struct DaeNode {
  Str id, name, sid;
  Bool isBone = false;
  Int boneIndex = -1;
  Vec4 color = Vec4(1, 1, 1, 1);
  Matrix restLocal = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
  Matrix local = restLocal, world = restLocal;
  DaeNode *parent = nullptr;
  Memc<DaeNode *> children;
  Memc<DaeChannel *> channels;
  Memb<DaeInstance> geometryInstances{2}, controllerInstances{2};
};

struct DaeVisualScene {
  Str id, name;
  Memc<DaeNode *> nodes;
};

struct DaeSampler {
  Str id;
  DaeSource *input = nullptr, *output = nullptr;
};

// The members of a node that a channel can animate.
enum DaeMember : Int {
  DAE_MATRIX,
  DAE_TRANSLATION,
  DAE_TRANSLATE_X,
  DAE_TRANSLATE_Y,
  DAE_TRANSLATE_Z,
  DAE_ROTATE_Z,
  DAE_ROTATE_Y,
  DAE_ROTATE_X,
  DAE_SCALE_AXIS_R,
  DAE_SCALE,
  DAE_SCALE_AXIS,
  DAE_TRANSPARENCY,
  DAE_MEMBERS
};

struct DaeChannel {
  Str targetId;
  DaeSource *input = nullptr; // key times
  DaeNode *node = nullptr;
  DaeSource *members[DAE_MEMBERS] = {};
};

struct DaeAnimation {
  Str id;
  Memb<DaeSource> sources{8};
  Memb<DaeSampler> samplers{4};
  Memb<DaeChannel> channels{4};
  Memc<DaeAnimation *> children;
};

// --- document ---

struct DaeDocument {
  Str version;
  Int upAxis = -1; // 0 X_UP, 1 Y_UP, 2 Z_UP, -1 none given
  Flt unit = 1;
  Flt lastKeyTime = 0;
  Flt endTime = -1;
  Memc<DaeAnimation *> animations; // top level, in file order
  Memb<DaeImage> images{16};
  Memb<DaeMaterial> materials{16};
  Memb<DaeEffect> effects{16};
  Memb<DaeGeometry> geometries{16};
  Memb<DaeController> controllers{4};
  Memb<DaeVisualScene> visualScenes{2};
  Memc<DaeNode *> bones;
  // Set when the file breaks a rule that the import cannot read around: an index or a count past
  // the values present, nesting deeper than DAE_MAX_DEPTH, a file ending inside the document.
  Bool damaged = false;

  Memb<DaeNode> nodeStore{64};
  Memb<DaeAnimation> animationStore{16};

  // With the scanner just past the start of the root element: reads it whole.
  void read(XmlScanner &s);
  // Materials to effects, channels to nodes, skins to geometries.
  void resolve();

  // Lookups by id without case, from the last element: the last of equal ids wins.
  const DaeImage *image(const Str &id) const;
  Int materialIndex(const Str &id) const; // -1 when none
  DaeGeometry *geometry(const Str &id) const;
  DaeController *controller(const Str &id) const;
  DaeNode *node(const Str &id) const;
};

// Nodes and animations nest at most this deep; deeper ones mark the document damaged, which keeps
// the reader and the passes over the tree within the stack.
constexpr Int DAE_MAX_DEPTH = 256;

// A COLLADA matrix (16 numbers, rows, column vectors) as an engine matrix; missing numbers keep the
// identity's.
Matrix DaeMatrix(const Flt *numbers, Int count);
// The matrix at element k of a source (numbers k × stride to k × stride + 11), the identity when
// they are not all present.
Matrix DaeSourceMatrix(const DaeSource &source, Int k);
// An image address as a file path: %-escapes decoded, the "file://" scheme and a leading "./"
// dropped ("file:///C:/My%20Models/tex.png" is "C:/My Models/tex.png").
Str DaeImagePath(const Str &address);

// --- steps (DaeSkeleton.cpp, DaeMesh.cpp) ---

// Bones numbered, joint maps filled, world matrices, animated locals reset; false when more nodes
// are bones than a skeleton holds.
Bool DaeNumberBones(DaeDocument &doc);
void DaeBuildSkeleton(const DaeDocument &doc, Skeleton &skel);
// One track per animated bone of the skeleton built from the document.
void DaeBuildAnimation(DaeDocument &doc, const Skeleton &skel, Animation &anim);
// False when an index of the geometry lies outside its source or index data.
Bool DaeBuildMesh(const DaeDocument &doc, const Skeleton &skel, Mesh &mesh, Memc<Int> *partMaterials);

} // namespace KV
