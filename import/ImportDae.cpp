// COLLADA import: the document read from the XML scanner, then the skeleton, the animation, the
// mesh parts and the material descriptions built from it, and the result brought from the file's
// unit and up axis into metres, y up, left-handed. Sections: materials, the import.
#include "import/DaeDocument.h"

#include "import/ImportText.h"
#include "misc/System.h"
#include "misc/Text.h"
#include "misc/Xml.h"

namespace KV {

namespace {

// --- materials ---

Str ImageFile(const DaeDocument &doc, const Str &id) {
  if (!id.length()) return Str();
  const DaeImage *im = doc.image(id);
  return im ? im->file : Str();
}

// One description per document material, in order, so that the parts' indexes name them.
void ConvertMaterials(const DaeDocument &doc, const Str &folder, Memc<ImportMaterialDesc> &out) {
  for (Int i = 0; i < doc.materials.count; i++) {
    const DaeMaterial &m = doc.materials[i];
    ImportMaterialDesc &d = out.New();
    const DaeEffect *e = m.effect;
    if (!e) continue;
    d.name = m.name;
    d.color = Vec4(e->diffuse.x, e->diffuse.y, e->diffuse.z, 1);
    d.specular = e->specularLevel >= 0 ? Vec(e->specularLevel, e->specularLevel, e->specularLevel) : e->specular;
    d.cull = !e->doubleSided;
    d.colorMap = ImageFile(doc, e->diffuseTexture);
    d.alphaMap = ImageFile(doc, e->transparentTexture);
    d.specularMap = ImageFile(doc, e->specularLevelTexture);
    d.normalMap = ImageFile(doc, e->bumpTexture);
    d.fixPaths(folder);
  }
}

void Clear(Mesh *mesh, Skeleton *skel, Animation *anim, Memc<ImportMaterialDesc> *materials, Memc<Int> *partMaterials) {
  ImportClear(mesh, materials, partMaterials);
  if (skel) skel->del();
  if (anim) anim->del();
}

} // namespace

// --- the import ---

Bool ImportDAE(const Str &name, Mesh *mesh, Skeleton *skel, Animation *anim, Memc<ImportMaterialDesc> *materials,
               Memc<Int> *partMaterials) {
  Clear(mesh, skel, anim, materials, partMaterials);
  XmlScanner s;
  if (!s.open(name)) return false;
  for (;;) {
    if (!s.next()) {
      if (s.ended()) return false;
      continue; // a stray end tag at the top level
    }
    if (s.kind == XML_ELEM_START && EqualText(s.text.token.text(), u"COLLADA")) break;
  }
  DaeDocument doc;
  doc.read(s);
  if (doc.damaged) return false;
  doc.resolve();
  if (!DaeNumberBones(doc)) return false;

  Skeleton local;
  DaeBuildSkeleton(doc, local);
  if (anim) DaeBuildAnimation(doc, local, *anim);
  if (mesh) {
    if (!DaeBuildMesh(doc, local, *mesh, partMaterials)) {
      Clear(mesh, skel, anim, materials, partMaterials);
      return false;
    }
    mesh->bindSkeleton(&local);
    mesh->bindSkeleton(nullptr);
  }
  if (materials) ConvertMaterials(doc, PathFolder(name), *materials);
  if (skel) *skel = local;

  Flt unit = doc.unit;
  if (unit >= 0.001f && unit != 1) {
    if (mesh) mesh->scaleBy(Vec(unit, unit, unit));
    if (skel) skel->scale(Vec(unit, unit, unit));
    if (anim) anim->scalePositions(unit);
  }
  if (doc.upAxis == 1) {
    if (mesh) mesh->mirrorX();
    if (skel) {
      skel->mirrorX();
      if (anim) anim->mirrorX();
    }
  } else if (doc.upAxis == 2 || doc.upAxis == -1) {
    if (mesh) mesh->swapYZ();
    if (skel) {
      skel->swapYZ();
      // A turn of -90 degrees about x, then the mirror in x.
      if (anim) anim->rotateAndMirror(*skel, false);
    }
  }
  return true;
}

} // namespace KV
