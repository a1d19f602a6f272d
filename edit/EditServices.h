// Services every editor uses: texts by the application language, the tree of files edited in this
// run, pushing a saved resource into the copy its store holds, preparing a mesh for saving, the
// material files made from an importer's material descriptions, and the ".gfx" image made beside
// a foreign image.
// Sections: texts, edited files, store pushes, meshes and materials, images.
//
// Threads: the Gui thread; the store pushes take the stores' own locks.
#pragma once
#include "misc/Memc.h"
#include "misc/Str.h"

namespace KV {

struct ImportMaterialDesc;
struct Material;
struct Mesh;
struct ObjectParams;
struct PhysBody;
struct Skeleton;

namespace Edit {

// --- texts ---

// The first text whose language equals App.language, else english.
Str LanguageText3(const Str &english, Int lang1, const Str &text1, Int lang2, const Str &text2, Int lang3,
                  const Str &text3);
Str LanguageText4(const Str &english, Int lang1, const Str &text1, Int lang2, const Str &text2, Int lang3,
                  const Str &text3, Int lang4, const Str &text4);

// --- edited files ---

// One path component; folders have flag 0, files flag 1. Every list is kept sorted by flag, then
// by name without case, so folders come first.
struct EditedFile {
  Byte flag = 0;
  Str name;
  Memc<EditedFile> children;
};
extern Memc<EditedFile> EditedFiles; // only grows during a run

// Records an object, mesh, material or physical-body file that lies in the data folder. A path
// that resolves outside the data folder ("..", a full path elsewhere) is not recorded.
void MarkFileEdited(const Str &path, Bool on);
// The World Editor rebuilds its file chooser of an extension ("mesh", "mtrl", "phys", "obj") from
// EditedFiles; unset, nothing is rebuilt.
extern void (*RebuildEditedFileChooser)(CChar8 *ext);

// --- store pushes ---

// After src was saved under name: the store's loaded copy of name (if any) takes src.
void ReplaceStoredSkeleton(const Skeleton &src, const Str &name);
void ReplaceStoredMesh(const Mesh &src, const Str &name);
void ReplaceStoredMaterial(const Material &src, const Str &name);
void ReplaceStoredPhysBody(const PhysBody &src, const Str &name);
// Under the object-parameter store's lock: the loaded object of name takes src, and every loaded
// object (and the World Editor's, through ObjectPushHooks) re-applies its bases. A file that is
// not loaded is recorded in EditedFiles instead.
void ReplaceStoredObject(const ObjectParams &src, const Str &name);
// What the World Editor, a layer above, does for an object push; unset hooks do nothing.
struct ObjectPushHookSet {
  void (*updateBases)() = nullptr;     // every World Editor object's parameters re-apply their bases
  void (*recreateObjects)() = nullptr; // every World Editor object re-creates its game object
  void (*refresh)() = nullptr;         // the object properties are rebuilt
};
extern ObjectPushHookSet ObjectPushHooks;

// --- meshes and materials ---

constexpr UInt EDIT_ONLY_COMPONENTS = 0x1C77E00;
// Drops the editing-only components, rebuilds the render data and the box, and frees the editable
// geometry of every level but the first.
void PrepareMeshForSave(Mesh &mesh);
// textureFolder when it lies in the data folder or in modelFolder (empty: every folder), else
// modelFolder.
Str ChooseMaterialFolder(const Str &textureFolder, const Str &modelFolder);
// The Material Editor's texture import options; every texture a material build makes uses them.
struct TextureImportOptions {
  Bool compress = true; // DXT5, else 8-bit BGRA
  Bool pow2 = true;     // sides brought to powers of two
};
extern TextureImportOptions MaterialImportOptions;
// One material file beside the imported model (folder) per description that has a name: names
// gets its path, or empty for a description without one. A file that exists is kept as it is;
// a new one takes the description's values and textures (".gfx" found beside the sources, else
// built from them) and is pushed into the store. Every file is replaced whole or not at all;
// false when a material could not be written (its path stays in names) or a texture whose source
// is there could not be built (the material is written without it).
Bool CreateMaterialFiles(const Str &folder, const Memc<ImportMaterialDesc> &materials, Memc<Str> &names);
// After a foreign model was imported: the material files for its descriptions beside modelPath
// (CreateMaterialFiles), level 0's parts given their materials by partMaterialIndex (a part past
// the indexes, or an index past the materials, keeps its material), then the tangents again.
void ApplyImportedMaterials(const Str &modelPath, Mesh &mesh, const Memc<Int> &partMaterialIndex,
                            const Memc<ImportMaterialDesc> &materials);

// --- images ---

// The ".gfx" to use for an image file: made beside it (or brought up to date) from the source;
// the path unchanged when it is already ".gfx", missing, or cannot be imported. The ".gfx" file is
// replaced whole or not at all.
Str ConvertImageToGfx(const Str &path);

} // namespace Edit
} // namespace KV
