// Importers: foreign model files into the engine's Mesh, Skeleton, animations and material
// descriptions through one call. Sections: records, dispatcher, texture paths, importers.
//
// Every importer clears the targets it is given before reading and delivers left-handed, y-up
// results; a failed import leaves them cleared. Any target pointer may be null. Importers keep no
// state and take no lock: each call works on its own targets on the calling thread.
#pragma once
#include "mesh/Animation.h"
#include "mesh/Mesh.h"
#include "mesh/Skeleton.h"
#include "misc/Memc.h"
#include "misc/Str.h"

namespace KV {

// Vertexes closer than this are welded by the importers.
constexpr Flt IMPORT_WELD_EPS = 0.000035f;

// --- records ---

struct ImportAnimation {
  Str name; // a single-animation file's name without folder and extension
  Animation anim;
};

struct ImportMaterialDesc {
  Bool cull = true; // false for two-sided source materials
  Int technique = MTECH_DEFAULT;
  Vec4 color = Vec4(1, 1, 1, 1);
  Vec emissive = Vec(0, 0, 0);
  Vec specular = Vec(0, 0, 0); // the largest component becomes the material's specular value
  Str name;
  // Texture paths, in this order.
  Str colorMap, alphaMap, bumpMap, glowMap, lightMap, normalMap, specularMap, reflectionMap;

  // Resolves the texture paths (glowMap excepted) beside folder, the folder of the file that
  // named them: a path found nowhere becomes empty.
  void fixPaths(Str folder);
};

// --- dispatcher ---

// Chooses by the extension (any letter case) between the engine's own files and the importers;
// clears every given target first. partMaterials gets one entry per part of the mesh's level 0:
// an index into materials, or -1.
Bool ImportDispatch(Str name, Mesh *mesh, Skeleton *skel, Memc<ImportAnimation> *animations,
                    Memc<ImportMaterialDesc> *materials, Memc<Int> *partMaterials);

// --- texture paths ---

// One path of fixPaths: unchanged when empty or existing; else beside folder (which ends with a
// separator) with its relative folders and "..", else its file name beside folder, else empty.
// Foreign paths separate with '\\' or '/'; a drive letter is dropped; disk names ignore case.
void FixTexturePath(Str &path, const Str &folder);
// The material file name for a description: its safe name, else the safe file name of colorMap,
// followed by ".mtrl"; empty with neither.
Str MaterialTextureFind(const ImportMaterialDesc &desc);
// The first folder of the texture paths (colorMap to reflectionMap) that exists on disk.
Str MaterialTextureFindAll(const ImportMaterialDesc &desc);

// --- importers (one file each) ---

Bool ImportOBJ(const Str &name, Mesh *mesh, Memc<ImportMaterialDesc> *materials, Memc<Int> *partMaterials);
void ImportMTL(const Str &name, Memc<ImportMaterialDesc> &materials);
Bool Import3DS(const Str &name, Mesh *mesh, Memc<ImportMaterialDesc> *materials, Memc<Int> *partMaterials);
Bool ImportASE(const Str &name, Mesh *mesh, Memc<ImportMaterialDesc> *materials, Memc<Int> *partMaterials);
Bool ImportOgreScene(const Str &name, Mesh *mesh, Skeleton *skel, Memc<ImportAnimation> *animations,
                     Memc<ImportMaterialDesc> *materials, Memc<Int> *partMaterials);
Bool ImportWRL(const Str &name, Mesh *mesh);
// COLLADA (ImportDae.cpp): false when the file cannot be read, holds no COLLADA element, ends
// inside it, or has an index or count past the values it holds.
Bool ImportDAE(const Str &name, Mesh *mesh, Skeleton *skel, Animation *anim, Memc<ImportMaterialDesc> *materials,
               Memc<Int> *partMaterials);

// PSK/PSA, MS3D, BVH, B3D and X (one file each); FBX through the kvfbx library beside the program
// (ImportFBX.cpp).
Bool ImportB3D(const Str &name, Mesh *mesh, Skeleton *skel, Animation *anim, Memc<ImportMaterialDesc> *materials,
               Memc<Int> *partMaterials);
Bool ImportMS3D(const Str &name, Mesh *mesh, Skeleton *skel, Animation *anim, Memc<ImportMaterialDesc> *materials,
                Memc<Int> *partMaterials);
Bool ImportBVH(const Str &name, Skeleton *skel, Animation *anim);
Bool ImportFBX(const Str &name, Mesh *mesh, Skeleton *skel, Memc<ImportAnimation> *animations,
               Memc<ImportMaterialDesc> *materials, Memc<Int> *partMaterials);
Bool ImportX(const Str &name, Mesh *mesh, Skeleton *skel, Memc<ImportAnimation> *animations,
             Memc<ImportMaterialDesc> *materials, Memc<Int> *partMaterials);
Bool ImportPSK(const Str &name, Mesh *mesh, Skeleton *skel, Memc<ImportMaterialDesc> *materials,
               Memc<Int> *partMaterials);
Bool ImportPSA(const Str &name, Skeleton *skel, Memc<ImportAnimation> *animations);

} // namespace KV
