// Shared editor services: texts, the edited-files tree, store pushes, mesh preparation, material
// folders and files, and image conversion.
#include "edit/EditServices.h"
#include "game/ObjectParams.h"
#include "graphics/Image.h"
#include "import/Import.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "mesh/MeshBundle.h"
#include "mesh/Skeleton.h"
#include "misc/App.h"
#include "misc/FileSystem.h"
#include "misc/System.h"
#include "misc/Text.h"
#include "physics/PhysBody.h"

namespace KV {
namespace Edit {

// --- texts ---

Str LanguageText3(const Str &english, Int lang1, const Str &text1, Int lang2, const Str &text2, Int lang3,
                  const Str &text3) {
  // Tested in argument order, so if a language is given twice its first text wins.
  if (App.language == lang1) return text1;
  if (App.language == lang2) return text2;
  if (App.language == lang3) return text3;
  return english;
}

Str LanguageText4(const Str &english, Int lang1, const Str &text1, Int lang2, const Str &text2, Int lang3,
                  const Str &text3, Int lang4, const Str &text4) {
  if (App.language == lang1) return text1;
  if (App.language == lang2) return text2;
  if (App.language == lang3) return text3;
  if (App.language == lang4) return text4;
  return english;
}

// --- edited files ---

Memc<EditedFile> EditedFiles;
void (*RebuildEditedFileChooser)(CChar8 *ext) = nullptr;

// The flag decides before the name, so a folder and a file of the same name are two separate
// nodes.
static Int CompareNode(const EditedFile &n, Byte flag, const Str &name) {
  if (n.flag != flag) return n.flag < flag ? -1 : 1;
  return CompareText(n.name.text(), name.text(), false);
}

// The node of (flag, name) in a sorted list, inserted at its place when missing.
static EditedFile &FindOrInsert(Memc<EditedFile> &list, Byte flag, const Str &name) {
  // Binary search over [lo, hi). When nothing matches, lo ends at the first node that sorts after
  // the new one, so inserting there keeps the list sorted, which the next search depends on.
  Int lo = 0, hi = list.count;
  while (lo < hi) {
    Int mid = (lo + hi) / 2;
    Int c = CompareNode(list[mid], flag, name);
    if (c == 0) return list[mid];
    if (c < 0) lo = mid + 1;
    else hi = mid;
  }
  EditedFile &n = list.insertAt(lo);
  n.flag = flag;
  n.name = name;
  return n;
}

// The components of a relative path with "." and ".." resolved; false when ".." climbs out.
static Bool ResolvedComponents(const Str &path, Memc<Str> &parts) {
  // Backslashes become slashes first, so both styles split alike. "a/./b/../c.mesh" gives a,
  // c.mesh; "a/.." leaves nothing and returns false, as does "../c.mesh".
  Memc<Str> raw = SplitText(ReplaceChar(path, u'\\', u'/'), u'/');
  for (Int i = 0; i < raw.count; i++) {
    const Str &c = raw[i];
    if (!c.length() || EqualText(c, ".")) continue;
    if (EqualText(c, "..")) {
      if (!parts.count) return false;
      parts.popLast();
      continue;
    }
    parts.New() = c;
  }
  return parts.count > 0;
}

void MarkFileEdited(const Str &path, Bool on) {
  if (!on) return;
  Str ext = PathExtension(path);
  if (!(EqualText(ext, "obj") || EqualText(ext, "mesh") || EqualText(ext, "mtrl") || EqualText(ext, "phys"))) return;
  Str data = DataFolder();
  Str rel = data.length() ? RemovePathPrefix(path, data.text()) : path;
  // A path still full after the prefix was removed was not under the data folder.
  if (IsFullPath(rel)) return; // outside the data folder
  Memc<Str> parts;
  if (!ResolvedComponents(rel, parts)) return;
  // Walks down one list per component: "rock/big.mesh" finds or adds folder "rock", then file
  // "big.mesh" among its children. Marking the same file again adds nothing. The pointer into a
  // node stays valid because later insertions go only into lists below it.
  Memc<EditedFile> *list = &EditedFiles;
  for (Int i = 0; i < parts.count; i++) {
    Bool last = i == parts.count - 1;
    EditedFile &n = FindOrInsert(*list, last ? 1 : 0, parts[i]);
    list = &n.children;
  }
}

static void Rebuild(CChar8 *ext) {
  if (RebuildEditedFileChooser) RebuildEditedFileChooser(ext);
}

// --- store pushes ---

void ReplaceStoredSkeleton(const Skeleton &src, const Str &name) {
  // Not counted: a found entry becomes permanent.
  if (Skeleton *s = SkeletonStore.find(name, Str(), false)) *s = src;
}

// The find here is counted, so it is paired with a release. The file is marked and the chooser
// rebuilt even when no copy is loaded.
void ReplaceStoredMesh(const Mesh &src, const Str &name) {
  if (Mesh *m = MeshStore.find(name, Str(), true)) {
    // When the caller edits the store's own copy, source and target are the same object and
    // copying is skipped; the techniques are still picked again.
    if (m != &src) m->create(src, ~0u);
    m->pickTechniques();
    MeshStore.release(m);
  }
  MarkFileEdited(name, true);
  Rebuild("mesh");
}

void ReplaceStoredMaterial(const Material &src, const Str &name) {
  if (Material *m = MaterialStore.find(name, Str(), true)) {
    if (m != &src) *m = src;
    MaterialStore.release(m);
  }
  MarkFileEdited(name, true);
  Rebuild("mtrl");
}

// Only the density and the parts are carried over; the stored body's other members stay as they
// are.
void ReplaceStoredPhysBody(const PhysBody &src, const Str &name) {
  if (PhysBody *b = PhysBodyStore.find(name, Str(), true)) {
    if (b != &src) {
      b->density = src.density;
      b->parts.setNum(src.parts.count);
      for (Int i = 0; i < src.parts.count; i++) b->parts[i] = src.parts[i];
    }
    PhysBodyStore.release(b);
  }
  MarkFileEdited(name, true);
  Rebuild("phys");
}

ObjectPushHookSet ObjectPushHooks;

void ReplaceStoredObject(const ObjectParams &src, const Str &name) {
  Str data = DataFolder();
  // Store entries are compared by their path relative to the data folder, so a full path is
  // shortened first.
  Str rel = data.length() ? RemovePathPrefix(name, data.text()) : name;
  Bool found = false;
  ObjectParamsStore.lock();
  for (Int i = ObjectParamsStore.elms() - 1; i >= 0; i--) {
    if (!EqualPath(ObjectParamsStore.elm(i).name, rel)) continue;
    ObjectParams &stored = ObjectParamsStore.data(i);
    if (&stored != &src) stored = src;
    found = true;
    break;
  }
  if (found) {
    // Any loaded object may have the changed one among its bases, so all of them are refreshed,
    // not just the match. The World Editor's hooks follow, so they see bases already updated, and
    // they run with the store still locked.
    for (Int i = 0; i < ObjectParamsStore.elms(); i++) {
      ObjectParams &o = ObjectParamsStore.data(i);
      o.updateBase();
      o.updateBaseAll();
    }
    if (ObjectPushHooks.updateBases) ObjectPushHooks.updateBases();
    if (ObjectPushHooks.recreateObjects) ObjectPushHooks.recreateObjects();
  }
  ObjectParamsStore.unlock();
  if (!found) {
    MarkFileEdited(name, true);
    Rebuild("obj");
  }
  if (ObjectPushHooks.refresh) ObjectPushHooks.refresh();
}

// --- meshes and materials ---

void PrepareMeshForSave(Mesh &mesh) {
  // Render data and box are computed before the loop below frees the lower levels' geometry. The
  // mesh is changed in place, so a caller that wants to go on editing must pass a copy.
  mesh.dropComponents(EDIT_ONLY_COMPONENTS);
  mesh.buildRender(true);
  mesh.computeBox();
  for (Int l = mesh.levelCount() - 1; l >= 1; l--) {
    MeshLevel &level = mesh.level(l);
    for (Int p = 0; p < level.parts.count; p++) level.parts[p].geometry.del();
  }
}

// With data folder "D:/Game" and model folder "C:/Rock", textures in "D:/Game/tex" or
// "C:/Rock/tex" stay where they are, while "C:/Downloads" yields "C:/Rock".
Str ChooseMaterialFolder(const Str &textureFolder, const Str &modelFolder) {
  Str data = DataFolder();
  if (data.length() && PathStartsWith(textureFolder.text(), data.text())) return textureFolder;
  if (!modelFolder.length() || PathStartsWith(textureFolder.text(), modelFolder.text())) return textureFolder;
  return modelFolder;
}

TextureImportOptions MaterialImportOptions;

// folder + '/' + name; a bare name without a folder (never a path from the root).
static Str InFolder(const Str &folder, const Str &name) {
  if (!folder.length()) return name;
  Char last = folder.lastChar();
  return last == u'/' || last == u'\\' ? folder + name : folder + u"/" + name;
}

static Bool IsFile(const Str &path) {
  FileInfo fi;
  return path.length() && fi.get(path) && fi.type == FINFO_FILE;
}

static Bool IsFolder(const Str &path) {
  FileInfo fi;
  return path.length() && fi.get(path) && fi.type == FINFO_FOLDER;
}

// The ".gfx" made earlier from a texture (name without extension) in folder t, else the texture
// built from the source into t. False when a source that is there could not be built.
static Bool TakeOrBuild(Material &m, ImageRef &slot, const Str &map, const Str &materialFolder,
                        Bool (Material::*build)(const Str &, const Str &, Bool, Bool)) {
  // No map named counts as success, and the slot is left alone.
  if (!map.length()) return true;
  Str t = ChooseMaterialFolder(PathFolder(map), materialFolder);
  // "lava.png" looks for "lava.gfx". One that exists is taken as it is, without comparing its time
  // with the source's.
  Str made = InFolder(t, PathWithoutExt(PathFileName(map)) + u".gfx");
  if (IsFile(made)) {
    slot.get(made);
    return true;
  }
  // A failed build counts as an error only if the source file exists; descriptions often name
  // textures that are not on this disk.
  return (m.*build)(map, t, MaterialImportOptions.compress, MaterialImportOptions.pow2) || !IsFile(map);
}

Bool CreateMaterialFiles(const Str &folder, const Memc<ImportMaterialDesc> &materials, Memc<Str> &names) {
  names.clear();
  // Sized up front so that names stays parallel to materials; a skipped description leaves an
  // empty string at its index.
  names.resize(materials.count);
  Bool ok = true;
  const TextureImportOptions &opt = MaterialImportOptions;
  for (Int i = 0; i < materials.count; i++) {
    const ImportMaterialDesc &d = materials[i];
    Str n = MaterialTextureFind(d);
    Str f = ChooseMaterialFolder(MaterialTextureFindAll(d), folder);
    if (!n.length()) continue;
    Str p = InFolder(f, n);
    // Stored before the existence test, so a part can still be given a material that was already
    // on disk. Two descriptions resolving to one path share the file that the first one wrote.
    names[i] = p;
    if (PathExists(p)) continue; // a material file already there is never overwritten

    Material m;
    m.reset();
    m.cull = d.cull ? 1 : 0;
    // A technique number outside the enum's range falls back to the default instead of being cast.
    m.technique = (d.technique >= 0 && d.technique < MTECH_NUM) ? MaterialTechnique(d.technique) : MTECH_DEFAULT;
    m.color = d.color;
    m.lightMapColor = d.emissive;
    // The material holds one specular value, so the strongest channel is used: (0.2, 0.5, 0.3)
    // gives 0.5.
    m.specular = Max(d.specular.x, Max(d.specular.y, d.specular.z));

    // A texture that could not be built leaves its slot empty; the material is still written.
    if (!TakeOrBuild(m, m.reflectionMap, d.reflectionMap, f, &Material::importReflection)) ok = false;
    if (!TakeOrBuild(m, m.lightMap, d.lightMap, f, &Material::importLightMap)) ok = false;

    const Str *base[5] = {&d.colorMap, &d.alphaMap, &d.bumpMap, &d.normalMap, &d.specularMap};
    Bool anyBase = false;
    Str t;
    for (const Str *map : base) {
      if (!map->length()) continue;
      anyBase = true;
      // The first listed map whose folder exists decides the folder. If none does, t stays empty
      // and ChooseMaterialFolder settles it from f.
      if (!t.length() && IsFolder(PathFolder(*map))) t = PathFolder(*map);
    }
    if (anyBase) {
      t = ChooseMaterialFolder(t, f);
      // Two extensions are stripped, so "rock.c.tga" and "rock.png" both give "rock", and the
      // files looked for are "rock.gfx" and "rock.n.gfx".
      Str baseName = InFolder(t, PathWithoutExt(PathWithoutExt(PathFileName(d.colorMap))));
      if (IsFile(baseName + u".gfx")) {
        m.base0.get(baseName + u".gfx");
        if (IsFile(baseName + u".n.gfx")) m.base1.get(baseName + u".n.gfx");
        // The flags come from the maps the description names, not from what the two loaded images
        // contain.
        m.fitToImages(d.bumpMap.length() > 0, d.normalMap.length() > 0, d.specularMap.length() > 0,
                      d.glowMap.length() > 0, d.alphaMap.length() > 0, false);
      } else {
        if (!m.importBase(d.colorMap, d.alphaMap, d.bumpMap, d.normalMap, d.specularMap, Str(), t, opt.compress,
                          opt.pow2) &&
            IsFile(d.colorMap))
          ok = false;
      }
    }
    // With a light map the emissive colour set above gives way to white; without one it stays.
    if (m.lightMap) m.lightMapColor = Vec(1, 1, 1);
    // Pushed into the store only once the file is written, so a failed save leaves the loaded copy
    // untouched.
    if (m.save(p)) ReplaceStoredMaterial(m, p);
    else ok = false;
  }
  return ok;
}

void ApplyImportedMaterials(const Str &modelPath, Mesh &mesh, const Memc<Int> &partMaterialIndex,
                            const Memc<ImportMaterialDesc> &materials) {
  Memc<Str> names;
  // The result is not needed here: names holds the paths even after a failure, and a reference
  // that does not load is skipped below.
  CreateMaterialFiles(PathFolder(modelPath), materials, names);
  // The two counts may differ; only parts that have an index are visited.
  Int parts = Min(mesh.parts.count, partMaterialIndex.count);
  for (Int i = 0; i < parts; i++) {
    Int m = partMaterialIndex[i];
    if (m < 0 || m >= names.count || !names[m].length()) continue;
    MaterialRef ref;
    ref.get(names[m]);
    if (ref) mesh.parts[i].setMaterial(ref, 0);
  }
  mesh.computeTangents();
}

// --- images ---

Str ConvertImageToGfx(const Str &path) {
  if (!path.length()) return Str();
  if (EqualText(PathExtension(path), "gfx")) return path;
  FileInfo src;
  if (!src.get(path) || src.type != FINFO_FILE) return path;
  Str g = PathWithoutExt(path) + u".gfx";
  FileInfo out;
  // The ".gfx" is current when its time matches the source's within a tolerance of 1. Any larger
  // difference, older or newer, converts again.
  if (out.get(g) && out.type == FINFO_FILE && CompareDateTimeApprox(out.modifyTime, src.modifyTime, 1) == 0) return g;
  Image image;
  if (!image.import(path, -1, -1, -1)) return path;
  // saveFile writes beside the target and renames: a failed write leaves the old file.
  if (!image.saveFile(g)) return path;
  // A copy already in the store takes the new image by swapping, so users of that entry see it
  // without loading again; the old contents go with the local image.
  if (Image *stored = ImageStore.find(g, Str(), true)) {
    Image::swap(*stored, image);
    ImageStore.release(stored);
  }
  // Gives the ".gfx" the source's time, which the check above compares. Without this, the time of
  // writing would usually differ and the next call would convert again.
  FileSetTime(g, src.modifyTime);
  return g;
}

} // namespace Edit
} // namespace KV
