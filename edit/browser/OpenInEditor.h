// Opening a file in the editor that handles its kind, and the two-language text pick (an imported
// model's materials are given by ApplyImportedMaterials of edit/EditServices.h).
// Sections: openers, opening, texts.
//
// The editors that open most kinds (Model, Material, Gui, World) stand above this library: each is
// reached through a hook that its host installs. An unset hook does nothing: a kind whose editor
// the program does not install (sources: the program has no Code Editor) opens nowhere.
//
// Threads: the Gui thread.
#pragma once
#include "misc/Memc.h"
#include "misc/Str.h"

namespace KV {

struct ObjectParams;

namespace Edit {

// --- openers ---

// Each asks to save changes first where its editor does.
struct EditorOpeners {
  void (*browse)(const Str &folder, const Str &name) = nullptr; // the Data Browser's setPath
  void (*loadMesh)(const Str &path) = nullptr;
  void (*loadSkeleton)(const Str &path) = nullptr;
  void (*loadAnimation)(const Str &path) = nullptr;
  void (*loadPhysBody)(const Str &path) = nullptr;
  void (*loadParticles)(const Str &path) = nullptr;
  void (*openObject)(const ObjectParams &params, const Str &path) = nullptr;
  void (*importModel)(const Str &path) = nullptr;
  void (*openWorld)(const Str &path) = nullptr;
};
extern EditorOpeners Openers;

// What a file of no editor's kind is handed to when the caller allows it: by default the folder
// that holds it, opened in the desktop's file manager. Tests put their own here.
extern Bool (*RevealInFileManager)(const Str &path);
Bool RevealFolderOfFile(const Str &path);

// --- opening ---

// Opens path in the editor of its extension (without case). A file no editor takes is never run:
// with shellFallback its folder is shown in the file manager, else nothing happens.
void OpenInEditor(const Str &path, Bool shellFallback);

// --- texts ---

Str LanguageText2(const Str &english, Int lang1, const Str &text1, Int lang2, const Str &text2);

} // namespace Edit
} // namespace KV
