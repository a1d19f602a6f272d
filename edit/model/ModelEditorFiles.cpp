// The Model Editor's files: what a dropped or opened file becomes, the loaders of the engine's own
// element files, import through the dispatcher, a world object's description, the saves, the
// entries of the save-changes window and the element paths.
// Sections: unsaved entries, opening, loaders, import, saving, paths.
#include "edit/model/ModelEditor.h"
#include "edit/EditServices.h"
#include "edit/EditorFrame.h"
#include "game/ObjectParams.h"
#include "gui/Gui.h"
#include "import/Import.h"
#include "input/Mouse.h"
#include "misc/FileSystem.h"
#include "misc/System.h"
#include "misc/Text.h"
#include "physics/Physics.h"

namespace KV {
namespace Edit {

// --- unsaved entries ---

namespace {

// A member save passed as a template argument makes each SaveEntry instance a plain function,
// which fits the entry's save field without a capture.
typedef Bool (ModelEditor::*SaveFunc)(const Str &path);

// The element save callbacks: an entry without a name opens the element's dialog to ask for one.
template <SaveFunc save, Int dialog> Bool SaveEntry(SaveChanges::Elm &elm) {
  // The cast holds because AddEntry stores the editor itself in the entry's user field.
  ModelEditor &e = *static_cast<ModelEditor *>(elm.user);
  // False tells the window that nothing is written yet: the dialog has only been opened, and the
  // save follows from there.
  if (!elm.name.length()) {
    e.dialogs[dialog].openSave();
    return false;
  }
  (e.*save)(elm.name);
  return true;
}

// For a path a/b.mesh and the mesh prefix the text reads Mesh - "a/b.mesh"; an element that was
// never saved shows empty quotes. The name stays the bare path, which the save callback writes to
// or compares.
void AddEntry(Memc<SaveChanges::Elm> &list, ModelEditor *e, const Str &path, CChar *prefix,
              Bool (*save)(SaveChanges::Elm &)) {
  SaveChanges::Elm &elm = list.New();
  elm.name = path;
  elm.text = Str(prefix) + u"\"" + path + u"\"";
  elm.user = e;
  elm.save = save;
}

} // namespace

// An unchanged element adds nothing, so a caller can collect several elements in one list and take
// a count of zero as nothing to ask. The 0 is the index of the mesh dialog, the one setMeshPath
// keeps on the mesh's folder and name.
void ModelEditor::addUnsavedMesh(Memc<SaveChanges::Elm> &list) {
  if (changed[CHANGED_MESH]) AddEntry(list, this, meshPath, u"Mesh - ", SaveEntry<&ModelEditor::saveMesh, 0>);
}
void ModelEditor::addUnsavedSkeleton(Memc<SaveChanges::Elm> &list) {
  if (changed[CHANGED_SKELETON]) AddEntry(list, this, skelPath, u"Skeleton - ", SaveEntry<&ModelEditor::saveSkeleton, 1>);
}
void ModelEditor::addUnsavedAnimation(Memc<SaveChanges::Elm> &list) {
  if (changed[CHANGED_ANIMATION])
    AddEntry(list, this, animPath, u"Animation - ", SaveEntry<&ModelEditor::saveAnimation, 2>);
}
void ModelEditor::addUnsavedPhysBody(Memc<SaveChanges::Elm> &list) {
  if (changed[CHANGED_PHYS]) AddEntry(list, this, physPath, u"PhysBody - ", SaveEntry<&ModelEditor::savePhysBody, 3>);
}
void ModelEditor::addUnsavedParticles(Memc<SaveChanges::Elm> &list) {
  if (changed[CHANGED_PARTICLES])
    AddEntry(list, this, particlesPath, u"Particles - ", SaveEntry<&ModelEditor::saveParticles, 4>);
}

// --- opening ---

static Bool ExtIn(const Str &ext, std::initializer_list<CChar8 *> list) {
  for (CChar8 *e : list)
    if (EqualText(ext, e)) return true;
  return false;
}

// Points alone are enough, so a skeleton without bones is still written by an import and still
// protected by saveMesh.
static Bool SkeletonIs(const Skeleton &s) { return s.bones.count || s.points.count; }

// The result says whether the kind of file was taken, not whether loading worked: the loaders
// return nothing. A load may also still be waiting for the save-changes window when this returns
// true.
Bool ModelEditor::openFile(const Str &path) {
  Str ext = PathExtension(path);
  Int kind = FileKindByExt(ext);
  if (kind == FILE_KIND_IMAGE) {
    // An image only has a meaning as the particles' picture, so in other modes it is refused and
    // nothing changes.
    if (mode != MODE_PARTICLE) return false;
    setParticlesImage(path);
    return true;
  }
  if (kind == FILE_KIND_PHYS) {
    loadPhysBody(path, true);
    return true;
  }
  // Two formats share this extension, the engine's object parameters and a foreign model. The
  // engine's loader is tried first, and its failure is what sends the file to the import.
  if (EqualText(ext, "obj")) {
    ObjectParams params;
    if (params.load(path))
      openObj(params);
    else
      importFile(path, true);
    return true;
  }
  if (ExtIn(ext, {"3ds", "ase", "wrl"})) {
    importFile(path, true);
    return true;
  }
  // The position here is also the index into importMenus, so both must change together: "dae" is 2
  // and opens importMenus[2].
  static CChar8 *const menuExts[9] = {"b3d", "ms3d", "dae", "x", "psk", "psa", "bvh", "scene", "fbx"};
  for (Int i = 0; i < 9; i++) {
    if (!EqualText(ext, menuExts[i])) continue;
    // With no skeleton in the editor the import starts at once. Otherwise the path is parked in
    // importPath and a menu opens at the mouse; nothing is loaded yet at that point.
    if (!SkeletonIs(skeleton)) {
      importFile(path, true);
    } else {
      importPath = path;
      CMenu &menu = importMenus[i];
      menu.activate();
      menu.setPos(Mouse.pos);
    }
    return true;
  }
  if (ExtIn(ext, {"mesh", "mshg"})) loadMesh(path, true);
  else if (EqualText(ext, "skel")) loadSkeleton(path, true);
  else if (EqualText(ext, "anim")) loadAnimation(path, true);
  else if (EqualText(ext, "particle")) loadParticles(path, true);
  else if (EqualText(ext, "destruct")) loadDestructible(path);
  else return false;
  return true;
}

// --- loaders ---

namespace {

// The ask step: true when the window now waits and the loader must return.
template <void (ModelEditor::*load)(const Str &, Bool), Str ModelEditor::*pending>
Bool AskFirst(ModelEditor &e, const Memc<SaveChanges::Elm> &list, const Str &path) {
  // Nothing unsaved: the caller goes on with the load in the same call.
  if (!list.count) return false;
  // The answer can come after this call has returned, when the path reference may be dead, and the
  // callback captures nothing. So the path waits in a member of the editor, a separate one for
  // each loader.
  e.*pending = path;
  SaveChangesWin.ask(
      list,
      [](Bool proceed, Ptr user) {
        ModelEditor &me = *static_cast<ModelEditor *>(user);
        // Passing false for ask keeps the second call from opening the same question again.
        // Without proceed nothing has to be undone, since the loaders ask before they change
        // anything.
        if (proceed) (me.*load)(me.*pending, false);
      },
      &e);
  return true;
}

} // namespace

// A mesh brings its own skeleton along, so unsaved changes of both are asked about. The skeleton
// then comes through loadSkeletonFile, which asks nothing itself.
void ModelEditor::loadMesh(const Str &path, Bool ask) {
  if (ask) {
    Memc<SaveChanges::Elm> list;
    addUnsavedMesh(list);
    addUnsavedSkeleton(list);
    if (AskFirst<&ModelEditor::loadMesh, &ModelEditor::pendingMesh>(*this, list, path)) return;
  }
  // Cleared only past the ask step, so a refused question leaves the history as it was.
  ModelUndo.clear();
  destructible.del();
  if (mesh.load(path)) {
    for (Int l = 0; l < mesh.levelCount(); l++) {
      MeshLevel &level = mesh.level(l);
      for (Int i = 0; i < level.parts.count; i++) {
        MeshPart &p = level.parts[i];
        // A part may come with only one of its two forms. Picking reads the geometry, so it is
        // made from the render form when absent, and the reverse; parts with both or neither are
        // left alone.
        if (!p.geometry.is() && p.render.is())
          p.ensureGeometry(true);
        else if (p.geometry.is() && !p.render.is())
          p.buildRender(true);
      }
    }
  }
  // This must come before the skeleton: with a full path setMeshPath moves the skeleton dialog to
  // the mesh's folder and clears its name, and setSkelPath then fills in the skeleton's own. The
  // other order would lose that name.
  setMeshPath(path);
  changed[CHANGED_MESH] = 0;
  // Only the file name is taken from the stored skeleton; the editor loads its own copy to edit. A
  // mesh without a skeleton gives an empty path, which empties the editor's skeleton too.
  CChar *skelName = mesh.skeleton ? SkeletonStore.fileName(mesh.skeleton) : nullptr;
  loadSkeletonFile(skelName ? Str(skelName) : Str());
  refreshAfterLoad();
  frameViews();
  setMode(MODE_MESH);
  SetActiveEditor(EDITOR_MODEL);
}

// The step shared by loadMesh and loadSkeleton. An empty path and a failed load both end with an
// empty skeleton, never with the former one.
void ModelEditor::loadSkeletonFile(const Str &path) {
  if (!path.length() || !skeleton.loadFile(path)) skeleton.del();
  // Both meshes are bound again even when the skeleton is now empty, so that neither keeps links
  // to the former bones.
  mesh.bindSkeleton(&skeleton);
  mesh2.bindSkeleton(&skeleton);
  setSkelPath(path);
  changed[CHANGED_SKELETON] = 0;
}

void ModelEditor::loadSkeleton(const Str &path, Bool ask) {
  if (ask) {
    Memc<SaveChanges::Elm> list;
    addUnsavedSkeleton(list);
    if (AskFirst<&ModelEditor::loadSkeleton, &ModelEditor::pendingSkel>(*this, list, path)) return;
  }
  ModelUndo.clear();
  // Kept for the comparison below, because loadSkeletonFile overwrites skelPath.
  Str old = skelPath;
  loadSkeletonFile(path);
  // The mesh file names its skeleton, so a different path leaves the mesh unsaved. Loading the
  // same file again does not, and an empty mesh has no link to write.
  if (mesh.parts.count && ComparePath(skelPath, old) != 0) changed[CHANGED_MESH] = 1;
  refreshAfterLoad();
  setMode(MODE_SKELETON);
  SetActiveEditor(EDITOR_MODEL);
}

void ModelEditor::loadAnimation(const Str &path, Bool ask) {
  if (ask) {
    Memc<SaveChanges::Elm> list;
    addUnsavedAnimation(list);
    if (AskFirst<&ModelEditor::loadAnimation, &ModelEditor::pendingAnim>(*this, list, path)) return;
  }
  ModelUndo.clear();
  if (animation.loadFile(path)) {
    // The flag is cleared after this, so dropping duplicates does not count as an edit.
    animation.removeDuplicateTracks();
    setAnimPath(path);
    changed[CHANGED_ANIMATION] = 0;
  }
  refreshAfterLoad();
  setAnimTime(0);
  setMode(MODE_ANIMATION);
  SetActiveEditor(EDITOR_MODEL);
}

void ModelEditor::loadPhysBody(const Str &path, Bool ask) {
  if (ask) {
    Memc<SaveChanges::Elm> list;
    addUnsavedPhysBody(list);
    if (AskFirst<&ModelEditor::loadPhysBody, &ModelEditor::pendingPhys>(*this, list, path)) return;
  }
  ModelUndo.clear();
  // The path and the flag move only with a successful load; after a failure the editor still names
  // the former file.
  if (physBody.load(path)) {
    setPhysPath(path);
    changed[CHANGED_PHYS] = 0;
  }
  refreshAfterLoad();
  setMode(MODE_PHYSICS);
  SetActiveEditor(EDITOR_MODEL);
}

void ModelEditor::loadParticles(const Str &path, Bool ask) {
  if (ask) {
    Memc<SaveChanges::Elm> list;
    addUnsavedParticles(list);
    if (AskFirst<&ModelEditor::loadParticles, &ModelEditor::pendingParticles>(*this, list, path)) return;
  }
  ModelUndo.clear();
  if (particles.load(path)) {
    setParticlesPath(path);
    changed[CHANGED_PARTICLES] = 0;
  }
  // Filled whether or not the load worked, so the panel shows what the editor really holds.
  ParticlesPanelWin.fromParticles(particles);
  setMode(MODE_PARTICLE);
  SetActiveEditor(EDITOR_MODEL);
}

void ModelEditor::loadDestructible(const Str &path) {
  ModelUndo.clear();
  destructible.del();
  destructible.load(path);
  setMode(MODE_DESTRUCTIBLE);
}

// The body goes first because each loader sets its own mode: with the mesh last the editor ends in
// Mesh mode. Neither asks, as openObj has already put all elements into one question.
static void OpenPendingObject(ModelEditor &e) {
  e.loadPhysBody(e.pendingPhys, false);
  e.loadMesh(e.pendingMesh, false);
}

void ModelEditor::openObj(const ObjectParams &params) {
  Memc<SaveChanges::Elm> list;
  addUnsavedMesh(list);
  addUnsavedSkeleton(list);
  addUnsavedPhysBody(list);
  // Paths of an earlier open must not survive: an object with a mesh but no physical body has to
  // leave pendingPhys empty.
  pendingMesh.clear();
  pendingPhys.clear();
  // A mesh without parts or without a file name in the store counts as none; the same holds for
  // the body below.
  if (const Mesh *m = params.mesh.resource())
    if (m->parts.count)
      if (CChar *name = MeshStore.fileName(m)) pendingMesh = name;
  if (const PhysBody *b = params.phys.resource())
    if (b->parts.count)
      if (CChar *name = PhysBodyStore.fileName(b)) pendingPhys = name;
  if (list.count) {
    SaveChangesWin.ask(
        list,
        [](Bool proceed, Ptr user) {
          if (proceed) OpenPendingObject(*static_cast<ModelEditor *>(user));
        },
        this);
    return;
  }
  OpenPendingObject(*this);
}

// --- import ---

Str ImportedAnimationPath(const Str &folder, const Str &name, const Str &baseName, Int index) {
  // Names come from the foreign file.
  Str safe = FileNameSafe(name);
  // Stays true for an empty name as well as for "." and "..", none of which can name a file. With
  // base name hero and index 2 such a name becomes hero_2, and the file hero_2.anim.
  Bool dots = true;
  for (Int i = 0; i < safe.length(); i++) dots = dots && safe.text()[i] == u'.';
  if (dots) safe = baseName + u"_" + index;
  // An empty folder adds no slash, which would turn a relative name into a path from the root.
  return (folder.length() ? folder + u"/" : Str()) + safe + u".anim";
}

namespace {

// The values index the prefixes in importFile, so the two orders must match.
enum ImportJobKind : Int { JOB_SKELETON, JOB_MESH, JOB_ANIMATION };

// What an import writes, kept while the save-changes window asks about files that exist. Used on
// the Gui thread only, like the editor.
struct ImportJob {
  Int kind;
  Str path;
  Int anim;            // JOB_ANIMATION: index into ImportedAnimations
  Bool exists = false; // a file of the user's is there
  Bool approved = false;
};
// One import at a time: importFile empties both lists before it fills them. Jobs refer to
// animations by index, so the two lists are also cleared together.
Memc<ImportJob> ImportJobs;
Memc<ImportAnimation> ImportedAnimations;

// Called directly by importFile when no file is in the way, else from the window's answer. An
// element whose file may not be replaced stays in the editor and is marked changed instead.
void RunImportJobs(ModelEditor &e) {
  for (Int i = 0; i < ImportJobs.count; i++) {
    ImportJob &j = ImportJobs[i];
    Bool write = !j.exists || j.approved;
    switch (j.kind) {
      case JOB_SKELETON:
        // This sets skelPath, from which the mesh job takes the link it writes. It may also mark
        // the mesh changed, which a successful mesh save clears again.
        if (write) e.saveSkeleton(j.path);
        else e.changed[ModelEditor::CHANGED_SKELETON] = 1;
        break;
      case JOB_MESH:
        if (write) e.saveMesh(j.path);
        else e.changed[ModelEditor::CHANGED_MESH] = 1;
        break;
      default: {
        ImportAnimation &a = ImportedAnimations[j.anim];
        Bool saved = write && ModelEditor::saveAnimationFile(a.anim, j.path);
        // Only the first animation is also the edited one, so only it touches the editor's path
        // and flag.
        if (j.anim == 0) {
          if (saved) e.setAnimPath(j.path);
          else e.changed[ModelEditor::CHANGED_ANIMATION] = 1;
        }
        break;
      }
    }
  }
  ImportJobs.clear();
  ImportedAnimations.del();
}

// An entry of an existing file: its save only approves the replacement, which the jobs then write
// in their order (the skeleton before the mesh that names it).
Bool ApproveJob(SaveChanges::Elm &elm) {
  // Matched by path, without stopping at the first hit: two animations with the same name share
  // one file, and one approval covers both jobs.
  for (Int i = 0; i < ImportJobs.count; i++)
    if (ImportJobs[i].exists && EqualPath(ImportJobs[i].path, elm.name)) ImportJobs[i].approved = true;
  return true;
}

} // namespace

void ModelEditor::importFile(const Str &path, Bool ask) {
  Str ext = PathExtension(path);
  // These two formats are read without a mesh: the edited one stays, is not asked about, and is
  // only bound to the new skeleton.
  Bool meshWanted = !EqualText(ext, "bvh") && !EqualText(ext, "psa");
  if (ask) {
    Memc<SaveChanges::Elm> list;
    if (meshWanted) addUnsavedMesh(list);
    addUnsavedSkeleton(list);
    addUnsavedAnimation(list);
    if (AskFirst<&ModelEditor::importFile, &ModelEditor::pendingImport>(*this, list, path)) return;
  }
  ModelUndo.clear();
  animation.del();
  ImportJobs.clear();
  ImportedAnimations.del();
  Memc<ImportMaterialDesc> materials;
  Memc<Int> partMaterials;
  Bool ok = ImportDispatch(path, meshWanted ? &mesh : nullptr, &skeleton, &ImportedAnimations, &materials, &partMaterials);
  // After a failed import the job list stays empty, so the code below writes nothing and only
  // refreshes the editor.
  if (ok) {
    Str folder = PathFolder(path), base = PathWithoutExt(path);
    if (SkeletonIs(skeleton)) {
      ImportJobs.New() = ImportJob{JOB_SKELETON, base + u".skel", -1};
    } else {
      // Without this the next saveMesh would link the new mesh to the former skeleton's file.
      setSkelPath(Str());
      changed[CHANGED_SKELETON] = 0;
    }
    if (meshWanted) {
      ApplyImportedMaterials(path, mesh, partMaterials, materials);
      mesh.buildRender(true);
      mesh.bindSkeleton(&skeleton);
      if (!mesh.parts.count) {
        setMeshPath(Str());
        changed[CHANGED_MESH] = 0;
      } else {
        ImportJobs.New() = ImportJob{JOB_MESH, base + u".mesh", -1};
      }
    } else {
      mesh.bindSkeleton(&skeleton);
    }
    mesh2.bindSkeleton(&skeleton);
    if (ImportedAnimations.count) {
      for (Int i = 0; i < ImportedAnimations.count; i++) {
        ImportAnimation &a = ImportedAnimations[i];
        // Reduced before the copy for the editor and before the save, so that both hold the same
        // keys.
        a.anim.reduceKeys(0.001f, 0.0002f, 0.0002f, 0.01f, true);
        // From here on the name is the file's path; the index keeps nameless animations apart.
        a.name = ImportedAnimationPath(folder, a.name, PathFileName(base), i);
        ImportJobs.New() = ImportJob{JOB_ANIMATION, a.name, i};
      }
      // A copy, because RunImportJobs frees the imported list when it is done.
      CopyAnimation(animation, ImportedAnimations[0].anim);
    } else {
      setAnimPath(Str());
    }
    changed[CHANGED_ANIMATION] = 0;
  }
  // Files of the user's are replaced only once the window said so.
  Memc<SaveChanges::Elm> existing;
  static CChar *const prefixes[3] = {u"Skeleton - ", u"Mesh - ", u"Animation - "};
  for (Int i = 0; i < ImportJobs.count; i++) {
    ImportJob &j = ImportJobs[i];
    // Checked for all jobs before the first one runs, so a file written by this import is not
    // taken for the user's.
    j.exists = DiskExists(j.path);
    if (j.exists) AddEntry(existing, this, j.path, prefixes[j.kind], ApproveJob);
  }
  // The window only opens here. The refresh and the mode change below do not wait for its answer.
  if (existing.count)
    SaveChangesWin.ask(
        existing,
        [](Bool proceed, Ptr user) {
          if (proceed) RunImportJobs(*static_cast<ModelEditor *>(user));
        },
        this);
  else
    RunImportJobs(*this);
  refreshAfterLoad();
  if (meshWanted) frameViews();
  // A mode that already suits the import is kept. Otherwise a model goes to Mesh mode, and a file
  // without a mesh to Skeleton mode, even from Mesh mode.
  if (meshWanted) {
    if (mode != MODE_MESH && mode != MODE_SKELETON && mode != MODE_ANIMATION) setMode(MODE_MESH);
  } else if (mode != MODE_SKELETON && mode != MODE_ANIMATION) {
    setMode(MODE_SKELETON);
  }
  SetActiveEditor(EDITOR_MODEL);
}

// --- saving ---

Bool ModelEditor::saveMesh(const Str &path) {
  ModelUndo.clear();
  // Binding and preparing change the mesh, so they work on a copy and the edited one stays bound
  // to the editor's skeleton.
  Mesh copy;
  copy.create(mesh, ~0u);
  Skeleton skelCopy = skeleton;
  // The copy's bone indexes and map follow the edited bones; the file then names the stored
  // skeleton of skelPath. The stored skeleton itself is never touched: others may be reading it.
  copy.bindSkeleton(&skelCopy);
  Skeleton *stored = nullptr;
  if (skelPath.length()) {
    // This reference is held until the release at the end; the early return below has none to give
    // back.
    stored = SkeletonStore.get(skelPath);
    // A skeleton file that is gone leaves the mesh without its link only when there are no bones
    // to lose; otherwise the save fails and the old file stays.
    if (!stored && SkeletonIs(skeleton)) return false;
  }
  // Ends the binding to the local skelCopy, which must not reach the file or the stored mesh.
  copy.skeleton = stored;
  PrepareMeshForSave(copy);
  Bool ok = copy.save(path);
  if (ok) {
    changed[CHANGED_MESH] = 0;
    // Set before the stored mesh is replaced, which is looked up by the full form of the path.
    setMeshPath(path);
    ReplaceStoredMesh(copy, meshPath);
  }
  if (stored) SkeletonStore.release(stored);
  return ok;
}

Bool ModelEditor::saveSkeleton(const Str &path) {
  ModelUndo.clear();
  if (!skeleton.save(path)) return false;
  skeleton.validate();
  changed[CHANGED_SKELETON] = 0;
  Str old = skelPath;
  setSkelPath(path);
  // Saving under another name breaks the link in the mesh's file: if that names a.skel and the
  // skeleton is now b.skel, the mesh has to be saved too.
  if (mesh.parts.count && ComparePath(old, skelPath) != 0) changed[CHANGED_MESH] = 1;
  ReplaceStoredSkeleton(skeleton, skelPath);
  return true;
}

// Works on any animation, not just the edited one, so the import uses it for its whole list. The
// path and the flag are left to the caller.
Bool ModelEditor::saveAnimationFile(Animation &anim, const Str &path) {
  anim.removeDuplicateTracks();
  if (!anim.save(path)) return false;
  // An animation already in the store gets the saved keys, so its other users see them; the check
  // against itself avoids copying an object onto itself.
  if (Animation *stored = AnimationStore.find(DataFullPath(path))) {
    if (stored != &anim) CopyAnimation(*stored, anim);
    AnimationStore.release(stored);
  }
  return true;
}

Bool ModelEditor::saveAnimation(const Str &path) {
  ModelUndo.clear();
  if (!saveAnimationFile(animation, path)) return false;
  changed[CHANGED_ANIMATION] = 0;
  setAnimPath(path);
  return true;
}

Bool ModelEditor::savePhysBody(const Str &path) {
  ModelUndo.clear();
  // The cooked form the file keeps; cooking needs the physics, which the editor may run without.
  if (Physics.isCreated()) physBody.setStorage(false, true, false);
  if (!physBody.save(path)) return false;
  changed[CHANGED_PHYS] = 0;
  setPhysPath(path);
  ReplaceStoredPhysBody(physBody, physPath);
  return true;
}

Bool ModelEditor::saveParticles(const Str &path) {
  ModelUndo.clear();
  // The run state is not a parameter: a saved system starts from its beginning.
  particles.time = 0;
  // The reset is made on the edited system itself, so it stands even when the save fails.
  particles.opacity = 0;
  if (!particles.save(path, false)) return false;
  changed[CHANGED_PARTICLES] = 0;
  setParticlesPath(path);
  if (Particles *stored = ParticlesStore.find(particlesPath)) {
    if (stored != &particles) *stored = particles;
    ParticlesStore.release(stored);
  }
  return true;
}

// --- paths ---

static void DialogFolder(WindowIO &d, const Str &path) {
  // An empty or relative path leaves the dialog in the folder it had.
  if (IsFullPath(path)) d.setPaths(PathFolder(path) + u"/", Str());
}

static Str BareName(const Str &path) { return PathWithoutExt(PathFileName(path)); }

// The mesh leads the others: the skeleton and physics dialogs follow it to its folder. Their own
// setters, called later, override that.
void ModelEditor::setMeshPath(const Str &path) {
  meshPath = DataFullPath(path);
  if (IsFullPath(meshPath)) {
    DialogFolder(dialogs[0], meshPath);
    DialogFolder(dialogs[1], meshPath);
    DialogFolder(dialogs[3], meshPath);
    dialogs[1].nameLine.clear(true);
    dialogs[3].nameLine.clear(true);
  }
  dialogs[0].nameLine.setText(BareName(meshPath), true);
  // The body is offered the mesh's name: hero.mesh suggests hero until setPhysPath puts in
  // another.
  dialogs[3].nameLine.setText(BareName(meshPath), true);
  EditorDocs.meshPath = meshPath;
  UpdateEditorTitle();
}

void ModelEditor::setSkelPath(const Str &path) {
  skelPath = DataFullPath(path);
  DialogFolder(dialogs[1], skelPath);
  dialogs[1].nameLine.setText(BareName(skelPath), true);
  EditorDocs.skeletonPath = skelPath;
  UpdateEditorTitle();
}

void ModelEditor::setAnimPath(const Str &path) {
  animPath = DataFullPath(path);
  DialogFolder(dialogs[2], animPath);
  dialogs[2].nameLine.setText(BareName(animPath), true);
  EditorDocs.animationPath = animPath;
  UpdateEditorTitle();
}

void ModelEditor::setPhysPath(const Str &path) {
  physPath = DataFullPath(path);
  DialogFolder(dialogs[3], physPath);
  dialogs[3].nameLine.setText(BareName(physPath), true);
  UpdateEditorTitle();
}

void ModelEditor::setParticlesPath(const Str &path) {
  particlesPath = DataFullPath(path);
  DialogFolder(dialogs[4], particlesPath);
  dialogs[4].nameLine.setText(BareName(particlesPath), true);
  UpdateEditorTitle();
}

} // namespace Edit
} // namespace KV
