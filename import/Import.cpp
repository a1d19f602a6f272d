// The import dispatcher, the engine's own files through it, and the texture path rules.
#include "import/Import.h"

#include "graphics/Image.h"
#include "mesh/Material.h"
#include "misc/FileSystem.h"
#include "misc/System.h"
#include "misc/Text.h"

namespace KV {

namespace {

Bool IsSep(Char c) { return c == '/' || c == '\\'; }

// A folder of that name does not count, nor does a missing path.
Bool IsDiskFile(const Str &path) {
  FileInfo info;
  return info.get(path) && info.type == FINFO_FILE;
}

// Whether the path has a ".." component left, which could lead out of a folder.
Bool HasParentStep(const Str &path) {
  CChar *t = path.text();
  Int n = path.length();
  // Only a whole component counts: "a/../b" and a trailing "/.." match, while "a..b" and "..x" do
  // not.
  for (Int i = 0; i + 1 < n; i++)
    if (t[i] == '.' && t[i + 1] == '.' && (i == 0 || IsSep(t[i - 1])) && (i + 2 == n || IsSep(t[i + 2]))) return true;
  return false;
}

// A path that lies inside the folder's tree: read there and nowhere else.
Bool InsideFolder(const Str &path, const Str &folder) {
  // The prefix test compares text, and "models/../x" starts with "models/" although it leads out
  // of it. Both paths must therefore be free of ".." before the comparison means anything.
  return !HasParentStep(path) && !HasParentStep(folder) && PathStartsWith(path.text(), folder.text());
}

Str ImageFileName(const ImageRef &image) {
  if (!image) return Str();
  CChar *name = ImageStore.fileName(image.resource());
  return name ? Str(name) : Str();
}

} // namespace

// --- texture paths ---

void FixTexturePath(Str &path, const Str &folder) {
  if (!path.length()) return;
  CChar *t = path.text();
  Int start = 0;
  // A drive letter names a disk of another machine: the rest is looked up beside the model.
  if (path.length() >= 2 && t[1] == ':' && ((t[0] >= 'a' && t[0] <= 'z') || (t[0] >= 'A' && t[0] <= 'Z'))) start = 2;
  // "C:\art\wood.png" leaves "\art\wood.png", which is rooted, so only its file name is tried
  // beside the model. "C:wood.png" leaves a relative path, which is first tried as such.
  Str rest(t + start);
  Bool rooted = IsSep(rest.firstChar());
  if (!start && rooted && IsDiskFile(path) && InsideFolder(path, folder)) return; // already beside the model
  if (!rooted) {
    // A relative path that exists under the data folder is kept as written, without the folder in
    // front. A path that had a drive letter is not looked up there.
    if (!start && IsDiskFile(DataFolder() + path) && !HasParentStep(path) && DataFolder().length()) return;
    // Dots are resolved before the folder test. With folder "m/a/", "sub/../w.png" becomes
    // "m/a/w.png" and may be taken, while "../tex/w.png" becomes "m/tex/w.png", fails the test and
    // falls through to the search by file name.
    Str candidate = PathResolveDots(folder + rest);
    if (InsideFolder(candidate, folder) && IsDiskFile(candidate)) {
      path = candidate;
      return;
    }
  }
  Str file = PathFileName(rest);
  Str candidate = folder + file;
  // The last attempt drops all folders of the path. If this fails too the path is cleared, so a
  // name that was not found does not reach the material.
  if (file.length() && !HasParentStep(file) && IsDiskFile(candidate))
    path = candidate;
  else
    path.clear();
}

void ImportMaterialDesc::fixPaths(Str folder) {
  // FixTexturePath joins folder and file name by plain concatenation, so the separator has to be
  // there. An empty folder stays empty.
  if (folder.length() && !IsSep(folder.lastChar())) folder += Char('\\');
  Str *paths[] = {&colorMap, &alphaMap, &lightMap, &bumpMap, &normalMap, &specularMap, &reflectionMap};
  for (Str *p : paths) FixTexturePath(*p, folder);
}

Str MaterialTextureFind(const ImportMaterialDesc &desc) {
  Str name = FileNameSafe(desc.name);
  if (!name.length()) name = FileNameSafe(PathFileName(desc.colorMap));
  if (!name.length()) return Str();
  return name + u".mtrl";
}

Str MaterialTextureFindAll(const ImportMaterialDesc &desc) {
  const Str *paths[] = {&desc.colorMap,  &desc.alphaMap,  &desc.bumpMap,     &desc.glowMap,
                        &desc.lightMap,  &desc.normalMap, &desc.specularMap, &desc.reflectionMap};
  for (const Str *p : paths) {
    // A bare file name has no folder part and is passed over, as is a folder that does not exist.
    Str folder = PathFolder(*p);
    FileInfo info;
    if (folder.length() && info.get(folder) && info.type == FINFO_FOLDER) return folder;
  }
  return Str();
}

// --- dispatcher ---

namespace {

Bool ExtIs(const Str &ext, CChar8 *what) { return EqualText(ext, what); }

Str NameWithoutFolder(const Str &name) { return PathWithoutExt(PathFileName(name)); }

Bool LoadMaterialDesc(const Str &name, Memc<ImportMaterialDesc> &materials) {
  Material m;
  // Loading comes before the append, so a failed load adds no description.
  if (!m.load(name)) return false;
  ImportMaterialDesc &d = materials.New();
  d.cull = m.cull != 0;
  d.technique = m.technique;
  d.color = m.color;
  d.emissive = m.lightMapColor;
  // The material's single specular value fills all three components, so their largest is again
  // that value.
  d.specular = Vec(m.specular, m.specular, m.specular);
  d.colorMap = ImageFileName(m.base0);
  d.normalMap = ImageFileName(m.base1);
  d.reflectionMap = ImageFileName(m.reflectionMap);
  d.lightMap = ImageFileName(m.lightMap);
  d.name = NameWithoutFolder(name);
  return true;
}

// The formats that hold at most one animation: its entry is appended before the import and kept
// only when the file had motion.
template <typename F> Bool ImportOneAnimation(const Str &name, Memc<ImportAnimation> *animations, F import) {
  // Without a list the importer gets a null target. Otherwise it writes straight into the new
  // entry, so the list must not grow while import runs.
  Animation *anim = animations ? &animations->New().anim : nullptr;
  if (!import(anim)) return false;
  if (animations) {
    // Index 0 is the entry added above, because ImportDispatch empties the list before it calls
    // this.
    ImportAnimation &first = (*animations)[0];
    const AnimationKeys &root = first.anim.root;
    // Tracks, events or any key of the root count as motion. With none of them the list is
    // emptied, so the caller can tell from its count that the file had no animation.
    if (first.anim.tracks.count || first.anim.events.count || root.orns.count || root.rots.count || root.poss.count ||
        root.scales.count || root.vec4s.count)
      first.name = NameWithoutFolder(name);
    else
      animations->del();
  }
  return true;
}

} // namespace

Bool ImportDispatch(Str name, Mesh *mesh, Skeleton *skel, Memc<ImportAnimation> *animations,
                    Memc<ImportMaterialDesc> *materials, Memc<Int> *partMaterials) {
  // Clearing comes before the extension is looked at, so an unknown format also leaves the targets
  // empty.
  if (mesh) mesh->del();
  if (skel) skel->del();
  if (animations) animations->del();
  if (materials) materials->del();
  if (partMaterials) partMaterials->del();

  Str ext = PathExtension(name);
  // The engine's own files hold one kind of data each, so a null pointer for that kind makes the
  // call fail, whatever other targets are given.
  if (ExtIs(ext, "mesh") || ExtIs(ext, "mshb") || ExtIs(ext, "mshr") || ExtIs(ext, "mshg"))
    return mesh && mesh->load(name);
  if (ExtIs(ext, "skel")) return skel && skel->loadFile(name);
  if (ExtIs(ext, "anim")) {
    if (!animations) return false;
    ImportAnimation &a = animations->New();
    if (!a.anim.loadFile(name)) return false;
    a.name = NameWithoutFolder(name);
    return true;
  }
  if (ExtIs(ext, "mtrl")) return materials && LoadMaterialDesc(name, *materials);
  // The lambda adapts the importer to the single Animation pointer that ImportOneAnimation
  // supplies; a is null when the caller gave no list.
  if (ExtIs(ext, "dae"))
    return ImportOneAnimation(name, animations, [&](Animation *a) { return ImportDAE(name, mesh, skel, a, materials, partMaterials); });
  if (ExtIs(ext, "b3d"))
    return ImportOneAnimation(name, animations, [&](Animation *a) { return ImportB3D(name, mesh, skel, a, materials, partMaterials); });
  if (ExtIs(ext, "ms3d"))
    return ImportOneAnimation(name, animations, [&](Animation *a) { return ImportMS3D(name, mesh, skel, a, materials, partMaterials); });
  if (ExtIs(ext, "bvh")) return ImportOneAnimation(name, animations, [&](Animation *a) { return ImportBVH(name, skel, a); });
  // These importers take the animation list itself, so entries and their names are left to them.
  if (ExtIs(ext, "fbx")) return ImportFBX(name, mesh, skel, animations, materials, partMaterials);
  if (ExtIs(ext, "x")) return ImportX(name, mesh, skel, animations, materials, partMaterials);
  // Targets that a format's importer does not take, here the skeleton and animations, simply stay
  // cleared.
  if (ExtIs(ext, "ase")) return ImportASE(name, mesh, materials, partMaterials);
  if (ExtIs(ext, "obj")) return ImportOBJ(name, mesh, materials, partMaterials);
  if (ExtIs(ext, "3ds")) return Import3DS(name, mesh, materials, partMaterials);
  if (ExtIs(ext, "psk")) return ImportPSK(name, mesh, skel, materials, partMaterials);
  if (ExtIs(ext, "psa")) return ImportPSA(name, skel, animations);
  if (ExtIs(ext, "wrl")) return ImportWRL(name, mesh);
  if (ExtIs(ext, "scene")) return ImportOgreScene(name, mesh, skel, animations, materials, partMaterials);
  return false;
}

} // namespace KV
