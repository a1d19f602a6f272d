// OGRE XML scene import: the scene's nodes and entities, the XML meshes and skeleton they name,
// and the material scripts of its externals. Sections: attributes, materials, vertex data, meshes,
// skeleton, scene.
#include "import/ImportText.h"

#include "misc/NumberText.h"
#include "misc/System.h"
#include "misc/Text.h"
#include "misc/Xml.h"

#include <cstring>
#include <vector>

namespace KV {

namespace {

// --- attributes ---

Bool Named(const XmlElem &e, CChar *name) { return EqualText(e.name.text(), name); }
// Accepts a null element, so a findElem result can be passed straight in and a missing element
// reads like a missing attribute.
const XmlAttr *Attr(const XmlElem *e, CChar *name) { return e ? e->findAttr(name) : nullptr; }
Flt AttrFlt(const XmlElem *e, CChar *name, Flt fallback = 0) {
  const XmlAttr *a = Attr(e, name);
  return a ? FiniteOr0(ParseFlt(a->value.text())) : fallback;
}
Int AttrInt(const XmlElem *e, CChar *name) {
  const XmlAttr *a = Attr(e, name);
  return a ? ParseInt(a->value.text()) : 0;
}
Bool AttrBool(const XmlAttr *a) { return a && (ParseInt(a->value.text()) != 0 || EqualText(a->value.text(), u"true")); }
// The fallback stands in for a missing element only. An element that is present but lacks a
// component gets 0 there: x="5" alone gives (5, 0, 0) whatever the fallback.
Vec AttrVec(const XmlElem *e, Vec fallback = Vec(0, 0, 0)) {
  if (!e) return fallback;
  return Vec(AttrFlt(e, u"x"), AttrFlt(e, u"y"), AttrFlt(e, u"z"));
}
// Visits direct children only. A return inside f merely moves on to the next child, so callers
// that must stop early test a counter or flag at the top of f.
template <typename F> void EachChild(const XmlElem *e, CChar *name, F f) {
  if (!e) return;
  for (Int i = 0; i < e->children.count; i++)
    if (Named(e->children[i], name)) f(e->children[i]);
}
Int CountChildren(const XmlElem *e, CChar *name) {
  Int n = 0;
  EachChild(e, name, [&](const XmlElem &) { n++; });
  return n;
}
// A document of exactly one root element of that name.
const XmlElem *Root(const XmlTree &tree, CChar *name) {
  return tree.roots.count == 1 && Named(tree.roots[0], name) ? &tree.roots[0] : nullptr;
}
// A file named by a document, beside it; empty for a name outside the document's folder tree.
Str Beside(const Str &folder, const Str &name, CChar *ext = u"") {
  if (!ImportNameStaysInside(name)) return Str();
  return folder + name + ext;
}

// --- materials ---

void OgreMaterialScript(const Str &path, Memc<ImportMaterialDesc> &materials) {
  ImportText text;
  if (!text.open(path)) return;
  ImportWords words(text, false);
  Str folder = ImportFolderOf(path);
  ImportWords::Word w;
  for (;;) {
    // nextItem also returns false before the end of the text, so here only atEnd leaves the loop;
    // the inner loops take that false as the end of their block.
    if (!words.nextItem(w)) {
      if (words.atEnd()) break;
      continue;
    }
    if (!w.is("material")) continue;
    ImportWords::Word n;
    // Peeking leaves a '{' unread, so a material without a name adds no entry and does not swallow
    // its own brace.
    if (!words.peek(n) || n.first() == '{') continue;
    words.next(n);
    ImportMaterialDesc &d = materials.New();
    d.name = words.toStr(n);
    if (!words.enterBlock()) continue;
    while (words.nextItem(w)) {
      if (!w.is("technique")) continue;
      if (!words.enterBlock()) continue;
      while (words.nextItem(w)) {
        if (!w.is("pass") || !words.enterBlock()) continue;
        while (words.nextItem(w)) {
          // Every pass of every technique writes to the same description, so the last diffuse and
          // the last texture in the material win.
          if (w.is("diffuse")) {
            Flt r = words.number(), g = words.number(), b = words.number(), a = 1;
            words.numberIf(a); // a fourth number only when one is written
            d.color = Vec4(r, g, b, a);
          } else if (w.is("texture_unit")) {
            if (!words.enterBlock()) continue;
            while (words.nextItem(w))
              if (w.is("texture")) d.colorMap = folder + words.restOfLine();
          }
        }
      }
    }
  }
}

// --- vertex data ---

void OgreVertexData(const XmlElem *e, MeshGeometry &g) {
  g.del();
  const XmlAttr *countAttr = Attr(e, u"vertexcount");
  if (!countAttr) return;
  Int count = ParseInt(countAttr->value.text());
  // Bounded by the vertexes the document holds, before anything is allocated.
  Int written = 0;
  // Buffers run in parallel: one may hold positions and another texture coordinates of the same
  // vertexes. The longest buffer is therefore the bound, not their sum. With vertexcount 1000 and
  // buffers of 8 and 6 vertexes, count becomes 8.
  EachChild(e, u"vertexbuffer", [&](const XmlElem &b) { written = Max(written, CountChildren(&b, u"vertex")); });
  count = Min(count, Max(written, 1));
  if (count < 1) return;
  g.create(count, 0, 0, 0, VTX_POS);
  // Zeroed up front because a buffer may be shorter than count and a vertex may have no position
  // element.
  ZeroVecs(g.vtx.pos, count);
  EachChild(e, u"vertexbuffer", [&](const XmlElem &b) {
    Bool normals = AttrBool(b.findAttr(u"normals")), tex = AttrBool(b.findAttr(u"texture_coords"));
    if (normals && !g.vtx.nrm) {
      g.addComponents(VTX_NRM);
      ZeroVecs(g.vtx.nrm, count);
    }
    if (tex && !g.vtx.tex0) {
      g.addComponents(VTX_TEX0);
      for (Int i = 0; i < count; i++) g.vtx.tex0[i] = Vec2(0, 0);
    }
    // Restarts for each buffer, so the nth vertex element of any buffer fills the same vertex n.
    // It also advances past elements with missing data, which keeps the buffers aligned.
    Int v = 0;
    EachChild(&b, u"vertex", [&](const XmlElem &x) {
      if (v >= count) return;
      if (const XmlElem *p = x.findElem(u"position")) g.vtx.pos[v] = AttrVec(p);
      if (normals)
        if (const XmlElem *n = x.findElem(u"normal")) g.vtx.nrm[v] = AttrVec(n);
      if (tex)
        if (const XmlElem *t = x.findElem(u"texcoord")) g.vtx.tex0[v] = Vec2(AttrFlt(t, u"u"), AttrFlt(t, u"v"));
      v++;
    });
  });
}

// Needs the vertexes made by OgreVertexData. Pairs are gathered per vertex first because
// assignments may come in any order and the reduction takes a vertex's whole list.
void OgreBoneAssignments(MeshGeometry &g, const XmlElem *e) {
  if (!e || !g.vtx.count) return;
  std::vector<Memc<BoneWeight>> pairs(size_t(g.vtx.count));
  EachChild(e, u"vertexboneassignment", [&](const XmlElem &a) {
    // A missing index would read as 0 and tie the weight to vertex 0 or bone 0, so incomplete
    // assignments are dropped. Those out of range are dropped below too, without failing the
    // import.
    if (!a.findAttr(u"vertexindex") || !a.findAttr(u"boneindex") || !a.findAttr(u"weight")) return;
    Int v = AttrInt(&a, u"vertexindex"), bone = AttrInt(&a, u"boneindex");
    Flt weight = AttrFlt(&a, u"weight");
    // Bone bytes hold bone + 1.
    if (v >= 0 && v < g.vtx.count && bone >= 0 && bone < 254 && weight > 0) pairs[size_t(v)].add(BoneWeight{bone + 1, weight});
  });
  g.addComponents(VTX_MATRIX | VTX_BLEND);
  for (Int v = 0; v < g.vtx.count; v++) ReduceBoneWeights(pairs[size_t(v)], g.vtx.matrix[v].c, g.vtx.blend[v]);
}

// --- meshes ---

struct OgreImport {
  Mesh *mesh;
  Memc<ImportMaterialDesc> *materials;
  // One entry per part added to the mesh: an index into materials, or -1 for no match.
  Memc<Int> *partMaterials;
  Str skeletonPath;
  Bool failed = false; // a face index past its vertexes

  void meshXml(const Str &path, const Matrix &m, const Str &partName) {
    XmlTree doc;
    if (!doc.load(path)) return;
    const XmlElem *root = Root(doc, u"mesh");
    if (!root) return;
    // The first mesh whose link gives a usable path decides the skeleton for the whole scene. This
    // comes before the null test on mesh, so a caller asking only for the skeleton still gets it.
    if (!skeletonPath.length())
      if (const XmlAttr *link = Attr(root->findElem(u"skeletonlink"), u"name"))
        skeletonPath = Beside(ImportFolderOf(path), link->value, u".xml");
    if (!mesh) return;
    MeshGeometry shared;
    OgreVertexData(root->findElem(u"sharedgeometry"), shared);
    OgreBoneAssignments(shared, root->findElem(u"boneassignments"));
    EachChild(root->findElem(u"submeshes"), u"submesh", [&](const XmlElem &sub) {
      const XmlAttr *usesShared = sub.findAttr(u"usesharedvertices");
      if (!usesShared || failed) return;
      MeshGeometry own;
      Bool useShared = AttrBool(usesShared);
      if (!useShared) {
        OgreVertexData(sub.findElem(u"geometry"), own);
        OgreBoneAssignments(own, sub.findElem(u"boneassignments"));
      }
      const MeshGeometry &source = useShared ? shared : own;
      const XmlElem *faces = sub.findElem(u"faces");
      Int count = AttrInt(faces, u"count");
      if (count <= 0) return;
      count = Min(count, CountChildren(faces, u"face")); // the rest would be zeroed faces
      // The search runs backwards so that the latest of several materials with one name is taken;
      // -1 stays when nothing matches.
      Int material = -1;
      if (materials)
        if (const XmlAttr *name = sub.findAttr(u"material"))
          for (Int i = materials->count - 1; i >= 0; i--)
            if (EqualText((*materials)[i].name.text(), name->value.text())) {
              material = i;
              break;
            }
      // Added together with the part below, after the early returns, so that entry i keeps
      // describing part i. A return between the two would shift all later entries.
      if (partMaterials) partMaterials->add(material);
      MeshPart &part = mesh->parts.add();
      part.setName(AnsiStr(partName).text());
      MeshGeometry &g = part.geometry;
      // A copy, since other submeshes may use the same shared vertexes and the steps below drop
      // and move vertexes.
      g.copy(source, VTX_ALL);
      MeshGeometry faceList;
      faceList.create(0, 0, count, 0, 0);
      Int t = 0;
      EachChild(faces, u"face", [&](const XmlElem &f) {
        if (t >= count) return;
        VecI ind(AttrInt(&f, u"v1"), AttrInt(&f, u"v2"), AttrInt(&f, u"v3"));
        // The unsigned compare catches negative indexes too: -1 becomes 4294967295, which is past
        // any vertex count.
        if (UInt(ind.x) >= UInt(g.vtx.count) || UInt(ind.y) >= UInt(g.vtx.count) || UInt(ind.z) >= UInt(g.vtx.count))
          failed = true;
        faceList.tri.ind[t++] = ind;
      });
      if (failed) return;
      // The count goes first because addComponents is given only the flag, and the memcpy below
      // needs room for count triangles.
      g.tri.count = count;
      g.addComponents(TRI_IND);
      std::memcpy(g.tri.ind, faceList.tri.ind, sizeof(VecI) * size_t(count));
      // Must follow the indexes, which tell what is used. A submesh with 10 of 1000 shared
      // vertexes keeps those 10.
      g.removeUnusedVertexes(false);
      // The node's full matrix is baked into the vertexes, so two entities naming one mesh file
      // yield separate parts, each in its own place.
      g.transformBy(m);
    });
  }

  // --- scene ---

  void nodes(const Str &folder, const XmlElem &parent, const Matrix &parentMatrix) {
    // Depth first: each node's matrix is joined with its parent's before its entity is read, then
    // handed down to its children, even if it has no entity.
    EachChild(&parent, u"node", [&](const XmlElem &node) {
      if (failed) return;
      const XmlAttr *nameAttr = node.findAttr(u"name");
      Str name = nameAttr ? nameAttr->value : Str();
      Vec position = AttrVec(node.findElem(u"position"));
      Quaternion q(0, 0, 0, 1);
      if (const XmlElem *r = node.findElem(u"rotation")) {
        // Negating w alone reverses the turn: (0, 0, 0.7071, 0.7071), a quarter turn about z,
        // becomes a quarter turn the other way. A missing qw counts as 1.
        q = Quaternion(AttrFlt(r, u"qx"), AttrFlt(r, u"qy"), AttrFlt(r, u"qz"), r->findAttr(u"qw") ? -AttrFlt(r, u"qw") : 1);
      }
      Vec scale = node.findElem(u"scale") ? AttrVec(node.findElem(u"scale")) : Vec(1, 1, 1);
      Matrix3x3 rotation = Matrix3x3::fromQuaternion(q);
      Matrix local(Matrix3x3(Vec(scale.x, 0, 0), Vec(0, scale.y, 0), Vec(0, 0, scale.z)), Vec(0, 0, 0));
      Matrix3x3 orn;
      // Scale is applied first, then rotation, then position, and the parent last. A node at x = 2
      // under an unrotated parent at x = 10 with scale 3 lands at 2 * 3 + 10 = 16.
      local.orn().mul(rotation, orn);
      local = Matrix(orn, position);
      Matrix m;
      local.mul(parentMatrix, m);
      if (const XmlElem *entity = node.findElem(u"entity")) {
        if (const XmlAttr *n = entity->findAttr(u"name")) name = n->value;
        if (const XmlAttr *file = entity->findAttr(u"meshFile")) {
          Str path = Beside(folder, file->value, u".xml");
          if (path.length()) meshXml(path, m, name);
        }
      }
      nodes(folder, node, m);
    });
  }
};

// --- skeleton ---

Bool OgreSkeletonXml(const Str &path, Skeleton &skel, Mesh *mesh) {
  XmlTree doc;
  if (!doc.load(path)) return false;
  const XmlElem *root = Root(doc, u"skeleton");
  if (!root) return false;
  EachChild(root->findElem(u"bones"), u"bone", [&](const XmlElem &b) {
    const XmlAttr *id = b.findAttr(u"id"), *name = b.findAttr(u"name");
    if (!id || !name) return;
    // The id is the index that vertex assignments refer to, so a bone is stored under its id and
    // not in order of appearance.
    Int i = ParseInt(id->value.text());
    if (i < 0 || i >= 255) return;
    SkeletonBone &bone = skel.boneAt(i);
    AnsiStr narrow(name->value);
    std::strncpy(bone.name, narrow.text(), SKEL_NAME - 1);
    // strncpy writes no terminator when the name fills the space it is given.
    bone.name[SKEL_NAME - 1] = 0;
    bone.pos = AttrVec(b.findElem(u"position"));
    if (const XmlElem *r = b.findElem(u"rotation")) {
      Vec axis = AttrVec(r->findElem(u"axis"), Vec(1, 0, 0));
      if (!axis.normalize()) axis = Vec(1, 0, 0);
      Matrix3x3 m;
      m.setRotate(axis, AttrFlt(r, u"angle"));
      // Axes z and y are stored as dir and perp for the parent transforms; ImportOgreScene
      // exchanges the two once those are done.
      bone.dir = m.z;
      bone.perp = m.y;
    }
  });
  // Links name bones, so all bones must be read first. Links to unknown names are ignored, and a
  // later link for the same bone replaces the earlier one.
  EachChild(root->findElem(u"bonehierarchy"), u"boneparent", [&](const XmlElem &p) {
    const XmlAttr *bone = p.findAttr(u"bone"), *parent = p.findAttr(u"parent");
    if (!bone || !parent) return;
    Int b = skel.boneIndex(AnsiStr(bone->value).text()), a = skel.boneIndex(AnsiStr(parent->value).text());
    // With A already the parent of B, a link making B the parent of A walks up from B, meets A and
    // is dropped. A bone named as its own parent is caught at the first step.
    if (b < 0 || a < 0) return;
    // A link that would close a loop is left out.
    for (Int up = a, steps = 0; up != BONE_NONE && up < skel.bones.count && steps <= skel.bones.count; up = skel.bones[up].parent, steps++)
      if (up == b) return;
    skel.bones[b].parent = Byte(a);
  });
  Memc<Byte> map;
  skel.sortBones(&map);
  if (mesh) {
    // Sorting changes bone indexes, so the bone bytes in the vertexes must be remapped before the
    // mesh is bound to the sorted skeleton.
    mesh->remapBones(map);
    mesh->bindSkeleton(&skel);
    // The skeleton is a local of the caller and soon gone, so the mesh is not left bound to it.
    mesh->bindSkeleton(nullptr);
  }
  return true;
}

} // namespace

Bool ImportOgreScene(const Str &name, Mesh *mesh, Skeleton *skel, Memc<ImportAnimation> *animations,
                     Memc<ImportMaterialDesc> *materials, Memc<Int> *partMaterials) {
  // Outputs are emptied before anything can fail, so an early false leaves no old data. Any of
  // them may be null; animations is only cleared here.
  ImportClear(mesh, materials, partMaterials);
  if (skel) skel->del();
  if (animations) animations->del();
  XmlTree doc;
  if (!doc.load(name)) return false;
  const XmlElem *root = Root(doc, u"scene");
  if (!root) return false;
  Str folder = ImportFolderOf(name);

  // Scripts are read before the nodes because submeshes look up their material by name while they
  // are imported.
  if (materials)
    EachChild(root->findElem(u"externals"), u"item", [&](const XmlElem &item) {
      const XmlAttr *type = item.findAttr(u"type");
      const XmlAttr *file = Attr(item.findElem(u"file"), u"name");
      if (!type || !EqualText(type->value.text(), u"material") || !file) return;
      Str path = Beside(folder, file->value);
      if (path.length()) OgreMaterialScript(path, *materials);
    });

  OgreImport scene{mesh, materials, partMaterials, Str()};
  Matrix identity(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
  EachChild(root, u"nodes", [&](const XmlElem &nodes) { scene.nodes(folder, nodes, identity); });
  // Parts imported before the bad face are thrown away as well. The skeleton needs no clearing, as
  // it is read only after this test.
  if (scene.failed) {
    ImportClear(mesh, materials, partMaterials);
    return false;
  }

  if (scene.skeletonPath.length()) {
    Skeleton local;
    // The call stands before the test of skel because it also remaps the mesh's bones, which is
    // needed even when no skeleton is wanted. A skeleton that cannot be read does not fail the
    // import.
    if (OgreSkeletonXml(scene.skeletonPath, local, mesh) && skel) {
      *skel = local;
      // Parent-relative bones into model space: parents come first after sorting.
      for (Int i = 0; i < skel->bones.count; i++) {
        // Each parent is already in model space when its child is reached: unrotated bones in a
        // chain with offsets 1, 2 and 3 end at 1, 3 and 6.
        SkeletonBone &b = skel->bones[i];
        if (b.parent == BONE_NONE || b.parent >= i) continue;
        b.transform(Matrix::fromOrientation(skel->bones[b.parent]));
      }
      // Must wait until all bones are transformed, since each child is turned by its parent's axes
      // as they were before the exchange.
      for (Int i = 0; i < skel->bones.count; i++) std::swap(skel->bones[i].dir, skel->bones[i].perp);
      skel->setAutoBoneLengths();
    }
  }
  if (mesh) mesh->computeBox();
  return true;
}

} // namespace KV
