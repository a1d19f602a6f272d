// Two small windows of the World Editor: the mini map settings (areas per image and image size)
// and the list of a world's left-over session folders, offered for resuming or removal before the
// world opens.
//
// Threads: the Gui thread only.
#pragma once
#include "edit/EditWidgets.h"
#include "gui/Button.h"
#include "gui/ComboBox.h"
#include "gui/Region.h"
#include "gui/Text.h"
#include "misc/Memv.h"

namespace KV {
namespace Edit {

struct MiniMapWindow : ClosableWindow {
  Text areasText, sizeText;
  ComboBox areas, size;
  Button buttons[3];

  static const Int AREAS[11];
  static const Int SIZES[8];
  // Entries nearest to the values, compared from the last entry to the first (a later-compared
  // entry wins only when strictly nearer).
  static Int NearestAreas(Int areasPerImage);
  static Int NearestSize(Int imageSize);

  void create(GuiObj &parent);
  void show() override; // reads the world's settings while hidden, then shows
  // Writes the choice as the world's "MiniMap/Settings" (version 0, areas, 0, size).
  Bool storeSettings() const;
};

struct WorldEditSessions : ClosableWindow {
  struct Row {
    Text name;
    Button resume, remove;
    Str folder;
  };
  Str world;
  Region region;
  Button buttons[2];
  MemvOf<Row> rows{32};
  // A row's button asks; update acts, since acting destroys rows and their buttons.
  Int pendingResume = -1, pendingRemove = -1;

  void create(GuiObj &parent);
  void update(const GuiContext &c) override;
  void del() override;
  // Lists world's "Temp " folders (all but the open world's session); with none, opens the world
  // at once with a new session.
  void open(const Str &world);
  void resume(Int row);
  void remove(Int row); // to the recycle bin
  void clearRows();
};
extern WorldEditSessions WorldEditSessionsWin;

} // namespace Edit
} // namespace KV
