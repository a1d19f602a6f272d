// FBX through the FBX reader library (tools/kvfbx): the library reads the file and hands back one
// block in the engine's serialised forms, read here with every length bounded by the block.
#include "import/ImportFBX.h"
#include "misc/App.h"
#include "misc/Cpu.h"
#include "misc/Map.h"
#include "misc/System.h"
#include "misc/Thread.h"

namespace KV {

namespace {

typedef Int (*FbxVerFunc)();
typedef Ptr (*FbxDataFunc)(CChar *path, Int *size);
typedef void (*FbxFreeFunc)(Ptr block);

// Every field guarded by lock. The library is loaded once and kept for the run (the test seam
// aside); the calls into it are made outside the lock.
struct FbxLibrary {
  ThreadLock lock;
  Bool tried = false;
  Int tries = 0;
  Str folder; // empty: the executable's folder
  DynLib lib;
  FbxDataFunc data = nullptr;
  FbxFreeFunc release = nullptr;
};
FbxLibrary &Fbx() {
  static FbxLibrary l;
  return l;
}

// A full path only: never the working folder or the linker's search path.
Str LibraryPath(const Str &folderOverride) {
  Str folder = folderOverride.length() ? folderOverride : PathFolder(ExePath());
  if (folder.text()[0] != u'/') return Str();
  if (folder.lastChar() != u'/') folder += Str(u"/");
  return folder + Str(FBX_LIBRARY_NAME);
}

// The data export, once the library has been found usable; null otherwise.
FbxDataFunc LoadedData(FbxFreeFunc &release) {
  FbxLibrary &l = Fbx();
  ThreadLockGuard guard(l.lock);
  if (!l.tried) {
    l.tried = true;
    l.tries++;
    Str path = LibraryPath(l.folder);
    if (path.length() && l.lib.load(path)) {
      FbxVerFunc ver = reinterpret_cast<FbxVerFunc>(l.lib.getFunc("ImportFBXVer"));
      if (ver && ver() == 0) {
        l.release = reinterpret_cast<FbxFreeFunc>(l.lib.getFunc("ImportFBXFree"));
        if (l.release) l.data = reinterpret_cast<FbxDataFunc>(l.lib.getFunc("ImportFBXData"));
      }
      if (!l.data) {
        l.release = nullptr;
        l.lib.del();
      }
    }
  }
  release = l.release;
  return l.data;
}

Bool Version0(File &f) {
  UInt v;
  return f.getVarUInt(v) && v == 0;
}

Bool GetCount(File &f, UInt &n, Long minBytes) { return f.get(&n, 4) && Long(n) <= f.left() / minBytes; }

} // namespace

Bool ImportFBXBlock(File &f, Mesh &mesh, Skeleton &skel, Memc<ImportAnimation> &animations,
                    Memc<ImportMaterialDesc> &materials, Memc<Int> &partMaterials) {
  if (!Version0(f)) return false;
  if (!mesh.loadAny(f, nullptr)) return false;
  if (!skel.load(f)) return false;
  UInt n;
  // An animation takes at least its version, an empty name and an animation's header.
  animations.del();
  if (!GetCount(f, n, 1 + 4 + 4)) return false;
  animations.resize(Int(n));
  for (Int i = 0; i < animations.count; i++) {
    ImportAnimation &a = animations[i];
    // Made safe at once: a failure further on leaves what was read in the list.
    Bool named = Version0(f) && f.getStr(a.name);
    a.name = FileNameSafe(a.name);
    if (!named || !a.anim.load(f)) return false;
  }
  // A description's fixed fields take 45 bytes, its nine texts at least 4 each.
  materials.del();
  if (!GetCount(f, n, 1 + 1 + 4 + 40 + 9 * 4)) return false;
  materials.resize(Int(n));
  for (Int i = 0; i < materials.count; i++) {
    ImportMaterialDesc &d = materials[i];
    if (!Version0(f)) return false;
    Byte cull = 0;
    UInt technique = 0;
    Flt c[10];
    if (!f.get(&cull, 1) || !f.get(&technique, 4) || !f.get(c, Int(sizeof(c)))) return false;
    d.cull = cull != 0;
    d.technique = Int(technique);
    d.color = Vec4(c[0], c[1], c[2], c[3]);
    d.emissive = Vec(c[4], c[5], c[6]);
    d.specular = Vec(c[7], c[8], c[9]);
    Str *texts[9] = {&d.name,     &d.colorMap,  &d.alphaMap,    &d.bumpMap,      &d.glowMap,
                     &d.lightMap, &d.normalMap, &d.specularMap, &d.reflectionMap};
    Bool named = f.getStr(d.name);
    d.name = FileNameSafe(d.name);
    if (!named) return false;
    for (Int k = 1; k < 9; k++)
      if (!f.getStr(*texts[k])) return false;
  }
  return partMaterials.loadRaw(f);
}

Bool ImportFBX(const Str &name, Mesh *mesh, Skeleton *skel, Memc<ImportAnimation> *animations,
               Memc<ImportMaterialDesc> *materials, Memc<Int> *partMaterials) {
  if (mesh) mesh->del();
  if (skel) skel->del();
  if (animations) animations->del();
  if (materials) materials->del();
  if (partMaterials) partMaterials->del();
  FbxFreeFunc release = nullptr;
  FbxDataFunc data = LoadedData(release);
  if (!data || !name.length()) return false;
  Int size = 0;
  Ptr block = data(name.text(), &size);
  if (!block) return false;
  Bool ok = false;
  {
    File f;
    if (size >= 0 && f.readMemory(block, size)) {
      Mesh localMesh;
      Skeleton localSkel;
      Memc<ImportAnimation> localAnimations;
      Memc<ImportMaterialDesc> localMaterials;
      Memc<Int> localParts;
      ok = ImportFBXBlock(f, mesh ? *mesh : localMesh, skel ? *skel : localSkel,
                          animations ? *animations : localAnimations, materials ? *materials : localMaterials,
                          partMaterials ? *partMaterials : localParts);
    }
  }
  release(block);
  return ok;
}

void ImportFBXResetLibrary(const Str &folder) {
  FbxLibrary &l = Fbx();
  ThreadLockGuard guard(l.lock);
  l.data = nullptr;
  l.release = nullptr;
  l.lib.del();
  l.tried = false;
  l.tries = 0;
  l.folder = folder;
}

Int ImportFBXLoadTries() {
  FbxLibrary &l = Fbx();
  ThreadLockGuard guard(l.lock);
  return l.tries;
}

} // namespace KV
