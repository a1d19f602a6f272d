// Opening files by type (edit/browser/OpenInEditor.h): openers, opening, texts.
#include "edit/browser/OpenInEditor.h"

#include "edit/EditServices.h"
#include "edit/EditorFrame.h"
#include "game/ObjectParams.h"
#include "import/Import.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "misc/App.h"
#include "misc/FileSystem.h"
#include "misc/System.h"
#include "misc/Text.h"

namespace KV {
namespace Edit {

// --- openers ---

EditorOpeners Openers;

// Works on the full path, so a relative name also yields a folder. Returns false when there is
// none.
Bool RevealFolderOfFile(const Str &path) {
  Str folder = PathFolder(FullPath(path));
  if (!folder.length()) return false;
  // The folder alone goes to the opener: the file itself, whatever it is, is never started.
  return ShellOpen(folder);
}

Bool (*RevealInFileManager)(const Str &path) = RevealFolderOfFile;

// --- opening ---

namespace {

// Compares without regard to case, so "PAK" and "pak" reach the same editor.
Bool Ext(const Str &ext, CChar *want) { return EqualText(ext.text(), want); }

// Skips an unset hook. The arguments are evaluated either way, so they must be cheap and free of
// side effects.
template <class F, class... A> void Call(F f, A &&...args) {
  if (f) f(args...);
}

} // namespace

// The first matching extension wins, and an empty path does nothing. Extensions with a fixed
// editor come first; what is left is tried as an object, a world and an importable model before
// the fallback.
void OpenInEditor(const Str &path, Bool shellFallback) {
  if (!path.length()) return;
  Str ext = PathExtension(path);
  if (Ext(ext, u"pak") || Ext(ext, u"gfx")) {
    // The browser gets its folder and selection before it is made the active editor, and the
    // switch is skipped when it is already shown.
    Call(Openers.browse, PathFolder(path), PathFileName(path));
    if (ActiveEditor != EDITOR_DATA_BROWSER) SetActiveEditor(EDITOR_DATA_BROWSER);
  } else if (Ext(ext, u"kx") || Ext(ext, u"kxproj")) {
    Call(FrameCalls.openCode, path);
  } else if (Ext(ext, u"txds")) {
    if (ExtraEditorTxds) ExtraEditorTxds->open(path);
  } else if (Ext(ext, u"gstl")) {
    if (ExtraEditorGstl) ExtraEditorGstl->open(path);
  } else if (Ext(ext, u"gobj")) {
    Call(FrameCalls.openGuiObjects, path);
  } else if (Ext(ext, u"mtrl")) {
    Call(FrameCalls.openMaterial, path);
  } else if (Ext(ext, u"mesh") || Ext(ext, u"mshg")) {
    Call(Openers.loadMesh, path);
  } else if (Ext(ext, u"skel")) {
    Call(Openers.loadSkeleton, path);
  } else if (Ext(ext, u"anim")) {
    Call(Openers.loadAnimation, path);
  } else if (Ext(ext, u"phys")) {
    Call(Openers.loadPhysBody, path);
  } else if (Ext(ext, u"particle")) {
    Call(Openers.loadParticles, path);
  } else {
    if (Ext(ext, u"obj")) {
      // "obj" may name an object's parameters or a model format. If the parameters load, the
      // object opens and the work ends here; if not, the file goes on to the tests below and may
      // be imported as a model. The hook receives a reference to this local, so it must copy what
      // it wants to keep.
      ObjectParams params; // freed on return
      if (params.load(path)) {
        Call(Openers.openObject, params, path);
        return;
      }
    }
    if (Ext(ext, u"world")) {
      Call(Openers.openWorld, path);
      SetActiveEditor(EDITOR_WORLD);
    } else if (FileKindByExt(ext) == FILE_KIND_MESH) {
      Call(Openers.importModel, path);
    } else if (shellFallback) {
      RevealInFileManager(path);
    }
  }
}

// --- texts ---

Str LanguageText2(const Str &english, Int lang1, const Str &text1, Int lang2, const Str &text2) {
  // The first language wins if both numbers are the same; any other language gets the English
  // text.
  if (App.language == lang1) return text1;
  if (App.language == lang2) return text2;
  return english;
}

} // namespace Edit
} // namespace KV
