// COLLADA mesh building: every geometry instance of the scenes becomes one part per primitive
// list, its corners expanded and then welded, placed by its node or posed by its skin. Sections:
// skin, primitive lists, instances.
//
// Index data is read with the stride of its inputs' largest offset + 1 (inputs may share an
// offset), and every index is checked against its source: one outside fails the build.
#include "import/DaeDocument.h"

#include "misc/Text.h"

#include <vector>

namespace KV {

namespace {

const Matrix IDENTITY(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));

// The values per corner of index data of length count: the largest offset + 1. An offset below 0
// or at the data's end or past it is bad.
Int IndexStride(const Memc<DaeInput> &inputs, Int count, Bool &bad) {
  // Inputs that share an offset count once: offsets 0, 1, 1, 2 give a stride of 3. Starting at 1
  // lets callers divide by the result.
  Int stride = 1;
  for (Int i = 0; i < inputs.count; i++) {
    Int offset = inputs[i].offset;
    if (offset < 0 || (count > 0 && offset >= count)) {
      bad = true;
      return 1;
    }
    // With no index data an offset from 0 up passes and the stride stays 1; no corner is then read
    // with it.
    if (offset < count) stride = Max(stride, offset + 1);
  }
  return stride;
}

// A matrix that cannot be inverted gives the identity, so the build goes on instead of failing.
Matrix Inverse(const Matrix &m) {
  Matrix r;
  return m.inverseFull(r) ? r : IDENTITY;
}

struct SkinVertex {
  VecB4 bones;
  Flt weight;
};

// What one geometry instance is built with.
struct Build {
  const DaeDocument &doc;
  const Skeleton &skel;
  Mesh &mesh;
  Memc<Int> *partMaterials;
  // Once set it stays set: the loops at every level stop on it and DaeBuildMesh returns false.
  Bool bad = false;

  // --- skin ---

  // Matrix j + 1 poses joint j: the bind shape, the joint's inverse bind matrix, its bone's world.
  void skinMatrices(const DaeSkin &sk, std::vector<Matrix> &out, Bool &mirror) {
    out.clear();
    // An empty list tells part to place the vertexes by the node's world matrix instead.
    if (!sk.jointNames || !sk.invBindMatrices) return;
    Int n = sk.jointNames->nameElements();
    // Entry 0 stays the identity for index -1, the bind shape itself. A joint skipped below keeps
    // the identity too.
    out.assign(size_t(n) + 1, IDENTITY);
    Int right = 0, left = 0;
    Matrix bindInv = Inverse(sk.bindShape);
    for (Int j = 0; j < n; j++) {
      Int bone = j < sk.jointMap.count ? sk.jointMap[j] : 0;
      if (bone >= doc.bones.count) continue;
      // Twelve numbers, the first three rows, are enough: with a stride of 16, joint 2 needs
      // numbers 32 to 43.
      if (!sk.invBindMatrices->holds(j, 12)) {
        bad = true;
        return;
      }
      Matrix ibm = DaeSourceMatrix(*sk.invBindMatrices, j), chain, entry;
      // Inverting the product of the two inverses gives the bind shape followed by the inverse
      // bind matrix, as long as both can be inverted; the bone's world matrix then comes last.
      Inverse(ibm).mul(bindInv, chain);
      Inverse(chain).mul(doc.bones[bone]->world, entry);
      out[size_t(j) + 1] = entry;
      if (entry.rightHanded()) right++;
      else left++;
    }
    // One flag serves the whole skin, so the majority decides: 3 right-handed and 5 left-handed
    // joints give true, a tie gives false.
    mirror = right < left;
  }

  // Per control vertex: four bone bytes (joint + 1) and a weight, from the first vertex_weights.
  Bool skinData(const DaeSkin &sk, std::vector<SkinVertex> &out) {
    out.clear();
    if (!sk.vertexWeights.count) return false;
    const DaeVertexWeights &w = sk.vertexWeights[0];
    // An index from 0 up must name an input with a resolved source, since the loop below reads
    // both sources directly.
    if (w.jointInput < 0 || w.weightInput < 0) return false;
    Int stride = IndexStride(w.inputs, w.v.count, bad);
    const DaeInput &ji = w.inputs[w.jointInput], &wi = w.inputs[w.weightInput];
    out.resize(size_t(w.vcount.count));
    Memc<BoneWeight> pairs;
    Long at = 0;
    for (Int i = 0; i < w.vcount.count && !bad; i++) {
      Int influences = w.vcount[i];
      // Checked before any read, and in Long so that a huge count cannot overflow. With stride 2,
      // counts 3 and 2 need 10 values: the first vertex takes 0 to 5, the second 6 to 9.
      if (influences < 0 || at + Long(influences) * stride > w.v.count) {
        bad = true;
        break;
      }
      pairs.clear();
      for (Int k = 0; k < influences; k++, at += stride) {
        Int joint = w.v[Int(at) + ji.offset], weight = w.v[Int(at) + wi.offset];
        // -1 names the bind shape itself; a joint byte holds joint + 1.
        if (joint < -1 || joint >= ji.source->elements() || joint >= SKEL_MAX_BONES || !wi.source->holds(weight, 1)) {
          bad = true;
          break;
        }
        // Joint 4 is stored as 5 and -1 as 0, which matches the entries made by skinMatrices.
        pairs.add(BoneWeight{joint + 1, wi.source->floats[weight * wi.source->stride]});
      }
      ReduceBoneWeights(pairs, out[size_t(i)].bones.c, out[size_t(i)].weight, &skel);
    }
    return !bad;
  }

  // --- primitive lists ---

  struct Inputs {
    const DaeInput *pos = nullptr, *nrm = nullptr;
    const DaeInput *tex[3] = {};
    Int texSlots = 0;
  };

  // Inputs without a source are passed over. For position and normal lastWins settles duplicates;
  // for texture coordinates the last input of a set wins regardless.
  static Inputs Choose(const DaePrimitives &pr, Bool lastWins) {
    Inputs in;
    const DaeInput *slots[5] = {};
    for (Int i = 0; i < pr.inputs.count; i++) {
      const DaeInput &x = pr.inputs[i];
      if (!x.source) continue;
      if (x.semantic == DAE_POSITION && (lastWins || !in.pos)) in.pos = &x;
      else if (x.semantic == DAE_NORMAL && (lastWins || !in.nrm)) in.nrm = &x;
      else if (x.semantic == DAE_TEXCOORD && x.set >= 0 && x.set <= 4) slots[x.set] = &x;
    }
    // Used sets are packed in ascending order: sets 1 and 3 land in slots 0 and 1, and of sets 0,
    // 2, 3 and 4 the last is dropped.
    for (const DaeInput *s : slots)
      if (s && in.texSlots < 3) in.tex[in.texSlots++] = s;
    return in;
  }

  // Corner lists: triangles as they stand, polygons as fans (c0, c1, c2), (c0, c2, c3), ...
  void part(const DaeGeometry &geo, const DaeInstance &inst, const DaePrimitives &pr, Int kind,
            const std::vector<Matrix> &matrices, Bool mirror, const std::vector<SkinVertex> &skin, Bool skinned,
            const VecB4 *rigid) {
    Inputs in = Choose(pr, kind == 0);
    Bool noData = kind == 0 ? !pr.p.count : kind == 1 ? !pr.vcount.count || !pr.p.count : !pr.polys.count;
    // A list without positions or index data adds neither a part nor a material entry, and is no
    // failure.
    if (!in.pos || !pr.inputs.count || noData) return;
    Int data = pr.p.count;
    // For polygons the longest single list bounds the offsets, as each polygon is indexed on its
    // own.
    for (Int i = 0; i < pr.polys.count; i++) data = Max(data, pr.polys[i].count);
    Int stride = IndexStride(pr.inputs, data, bad);
    if (bad) return;

    // Polygon corner counts and where each polygon's index data starts.
    std::vector<Int> counts;
    std::vector<const Int *> starts;
    Long tris = 0;
    if (kind == 0) {
      // Values short of a whole triangle are dropped: 20 values with stride 2 are 10 corners, so 3
      // triangles.
      Int t = pr.p.count / stride / 3;
      for (Int i = 0; i < t; i++) {
        counts.push_back(3);
        starts.push_back(&pr.p[i * 3 * stride]);
      }
      tris = t;
    } else if (kind == 1) {
      Long at = 0;
      for (Int i = 0; i < pr.vcount.count; i++) {
        Int c = pr.vcount[i];
        if (c < 0 || at + Long(c) * stride > pr.p.count) {
          bad = true;
          return;
        }
        // Polygons of fewer than 3 corners are kept here although they add no triangle; their
        // indexes are still checked below.
        counts.push_back(c);
        starts.push_back(pr.p.count ? &pr.p[0] + at : nullptr);
        at += Long(c) * stride;
        if (c > 2) tris += c - 2;
      }
    } else {
      for (Int i = 0; i < pr.polys.count; i++) {
        Int c = pr.polys[i].count / stride;
        counts.push_back(c);
        starts.push_back(c ? &pr.polys[i][0] : nullptr);
        if (c > 2) tris += c - 2;
      }
    }
    // Keeps tris * 3 within 0x3FFFFFFF, so the vertex count below fits an Int.
    if (tris > 0x3FFFFFFF / 3) {
      bad = true;
      return;
    }

    // Every index of the used inputs lies in its source.
    auto check = [&](const DaeInput *x, Int width) {
      if (!x) return;
      for (size_t p = 0; p < counts.size() && !bad; p++)
        for (Int c = 0; c < counts[p]; c++)
          if (!x->source->holds(starts[p][c * stride + x->offset], width)) {
            bad = true;
            return;
          }
    };
    check(in.pos, 3);
    check(in.nrm, 3);
    for (Int s = 0; s < in.texSlots; s++) check(in.tex[s], 2);
    if (bad) return;

    MeshPart &part = mesh.parts.add();
    part.setName(AnsiStr(geo.name).text());
    if (partMaterials) {
      Int material = -1;
      // Searched from the end, so the last binding of a symbol wins. Without a match -1 is added,
      // which keeps one entry for each part.
      for (Int b = inst.bindings.count - 1; b >= 0; b--)
        if (EqualText(inst.bindings[b].symbol.text(), pr.material.text())) {
          material = doc.materialIndex(inst.bindings[b].target);
          break;
        }
      partMaterials->add(material);
    }
    Bool bones = skinned || rigid;
    UInt comps = VTX_POS;
    if (in.nrm) comps |= VTX_NRM;
    if (bones) comps |= VTX_MATRIX | VTX_BLEND;
    const UInt texComps[3] = {VTX_TEX0, VTX_TEX1, VTX_TEX2};
    for (Int s = 0; s < in.texSlots; s++) comps |= texComps[s];
    MeshGeometry &g = part.geometry;
    Int vertexes = Int(tris * 3);
    g.create(vertexes, 0, Int(tris), 0, comps);
    Vec2 *texArrays[3] = {g.vtx.tex0, g.vtx.tex1, g.vtx.tex2};

    Int v = 0, t = 0;
    // Writes one new vertex and returns its index; nothing is shared between corners until the
    // weld.
    auto corner = [&](const Int *idx) {
      const Flt *f = &in.pos->source->floats[idx[in.pos->offset] * in.pos->source->stride];
      g.vtx.pos[v] = Vec(f[0], f[1], f[2]);
      if (in.nrm) {
        const Flt *n = &in.nrm->source->floats[idx[in.nrm->offset] * in.nrm->source->stride];
        g.vtx.nrm[v] = Vec(n[0], n[1], n[2]);
      }
      for (Int s = 0; s < in.texSlots; s++) {
        const Flt *u = &in.tex[s]->source->floats[idx[in.tex[s]->offset] * in.tex[s]->source->stride];
        texArrays[s][v] = Vec2(u[0], u[1]);
      }
      if (skinned) {
        // Skin data is numbered by control vertex, which is the position index, not the expanded
        // vertex v. A control vertex past the skin data gets matrix 0 and weight 0.
        Int control = idx[in.pos->offset];
        if (control < Int(skin.size())) {
          g.vtx.matrix[v] = skin[size_t(control)].bones;
          g.vtx.blend[v] = skin[size_t(control)].weight;
        } else {
          g.vtx.matrix[v] = VecB4{{0, 0, 0, 0}};
          g.vtx.blend[v] = 0;
        }
      } else if (rigid) {
        g.vtx.matrix[v] = *rigid;
        g.vtx.blend[v] = 1;
      }
      return v++;
    };
    for (size_t p = 0; p < counts.size(); p++) {
      const Int *s = starts[p];
      // A polygon of 5 corners gives 3 triangles and 9 vertexes; the loop makes exactly the c - 2
      // triangles counted in tris.
      for (Int c = 2; c < counts[p]; c++) {
        VecI &tri = g.tri.ind[t++];
        tri.x = corner(s);
        tri.y = corner(s + (c - 1) * stride);
        tri.z = corner(s + c * stride);
        // Swapping two corners reverses the winding, which a mirroring matrix would otherwise turn
        // inside out.
        if (mirror) std::swap(tri.x, tri.z);
      }
    }

    g.removeUnusedVertexes(false);
    // Welding comes before the placement, so IMPORT_WELD_EPS applies in the geometry's own
    // coordinates.
    g.mergeVertexes(0x800000F2u, IMPORT_WELD_EPS, false);
    if (!matrices.empty())
      g.skin(matrices.data(), UInt(matrices.size()));
    else
      g.transformBy(*instanceWorld);
    // Must follow the skin call: until then the bytes are joint numbers + 1, the index into
    // matrices; now they are mapped to the skeleton's bones.
    if (skinned) g.remapBones(geo.skin->jointMap);
    // Left to the end so that the normals come from the placed positions and the final winding.
    if (!g.vtx.nrm) g.computeNormals();
  }

  // The world matrix of the node being built, set by geometry before it calls part and used when
  // there are no skin matrices.
  const Matrix *instanceWorld = nullptr;

  // --- instances ---

  void geometry(const DaeGeometry &geo, const DaeNode &node, const DaeInstance &inst) {
    for (Int m = 0; m < geo.meshes.count && !bad; m++) {
      const DaeMesh &dm = geo.meshes[m];
      std::vector<Matrix> matrices;
      Bool mirror = false;
      // The skin hangs on the geometry, so a plain geometry instance of a skinned geometry is
      // posed by it too.
      if (geo.skin) skinMatrices(*geo.skin, matrices, mirror);
      // Without skin matrices the flag starts false, so a node scaled by -1 on one axis gets its
      // triangles reversed.
      if (!node.world.rightHanded()) mirror = !mirror;
      std::vector<SkinVertex> skin;
      Bool skinned = geo.skin && skinData(*geo.skin, skin);
      if (bad) return;
      VecB4 rigidBones{{0, 0, 0, 0}};
      const VecB4 *rigid = nullptr;
      // The nearest bone, from the node itself upwards, carries the whole part. Below bone 3 the
      // byte is 4, as 0 means none.
      if (!skinned)
        for (const DaeNode *n = &node; n; n = n->parent)
          if (n->boneIndex >= 0) {
            rigidBones.c[0] = Byte(n->boneIndex + 1);
            rigid = &rigidBones;
            break;
          }
      instanceWorld = &node.world;
      for (Int i = 0; i < dm.triangles.count && !bad; i++)
        part(geo, inst, dm.triangles[i], 0, matrices, mirror, skin, skinned, rigid);
      for (Int i = 0; i < dm.polylists.count && !bad; i++)
        part(geo, inst, dm.polylists[i], 1, matrices, mirror, skin, skinned, rigid);
      for (Int i = 0; i < dm.polygons.count && !bad; i++)
        part(geo, inst, dm.polygons[i], 2, matrices, mirror, skin, skinned, rigid);
    }
  }

  // Depth first: a node's own instances come before its children, which fixes the order of the
  // parts. An address that finds nothing is skipped without failing the build.
  void nodes(const Memc<DaeNode *> &list) {
    for (Int i = 0; i < list.count && !bad; i++) {
      const DaeNode &n = *list[i];
      for (Int k = 0; k < n.geometryInstances.count && !bad; k++) {
        const DaeInstance &inst = n.geometryInstances[k];
        if (const DaeGeometry *geo = doc.geometry(inst.url)) geometry(*geo, n, inst);
      }
      for (Int k = 0; k < n.controllerInstances.count && !bad; k++) {
        const DaeInstance &inst = n.controllerInstances[k];
        const DaeController *c = doc.controller(inst.url);
        // The controller's first skin only leads to the geometry; the pose comes from the skin
        // that the geometry points to.
        if (c && c->skins.count && c->skins[0].geometry) geometry(*c->skins[0].geometry, n, inst);
      }
      nodes(n.children);
    }
  }
};

} // namespace

// Needs the document resolved and DaeNumberBones run, for the world matrices, bone indexes and
// joint maps. On false, mesh and partMaterials keep what was added before the failure.
Bool DaeBuildMesh(const DaeDocument &doc, const Skeleton &skel, Mesh &mesh, Memc<Int> *partMaterials) {
  Build b{doc, skel, mesh, partMaterials};
  for (Int s = 0; s < doc.visualScenes.count && !b.bad; s++) b.nodes(doc.visualScenes[s].nodes);
  if (b.bad) return false;
  // Done once, after the last part: inside the loops it would flip earlier parts again.
  for (Byte set = 0; set < 3; set++) mesh.transformTexCoords(Vec2(1, -1), set);
  mesh.computeBox();
  return true;
}

} // namespace KV
