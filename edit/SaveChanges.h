// The save-changes window: before an editor closes or replaces documents with unsaved changes it
// lists them here with a continuation and returns; the host's buttons save, discard or cancel and
// the continuation then runs (or is dropped) once.
//
// Threads: the Gui thread.
#pragma once
#include "edit/EditWidgets.h"
#include "gui/List.h"
#include "gui/Region.h"

namespace KV {
namespace Edit {

struct SaveChanges : ClosableWindow {
  struct Elm {
    Str name; // the document's file; empty for one never saved
    Str text; // the line shown: the kind, a dash, the name in double quotes
    Ptr user = nullptr; // the editor that owns the document
    // True once the document was saved; false when it could only ask for a name.
    Bool (*save)(Elm &elm) = nullptr;
  };

  Memc<Elm> elms;
  List<Elm> list;
  Region region;
  Button buttons[3]; // in the host's order: save, discard, cancel
  void (*continuation)(Bool proceed, Ptr user) = nullptr;
  Ptr continuationUser = nullptr;

  ~SaveChanges() override { elms.del(); }
  void ask(const Memc<Elm> &unsaved, void (*continuation)(Bool proceed, Ptr user), Ptr user);
  void setRect(const Rectangle &r) override;
  Rectangle sizeLimits() const override;

  // What the host's three buttons do. Each runs the continuation at most once.
  void saveAll();    // every entry saved: hides and proceeds; else stays open
  void discard();    // hides and proceeds without saving
  void cancel();     // hides; the continuation is dropped
 private:
  void finish(Bool proceed);
};
extern SaveChanges SaveChangesWin;

} // namespace Edit
} // namespace KV
