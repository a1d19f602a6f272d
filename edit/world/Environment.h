// The environment settings window the World Editor may hold as its tool window: eight groups, each
// an enable check box and property rows over a staging record, pushed into the renderer (fog,
// bloom, ambient light, the simple path's vertex fog, sky, clouds, sun, water plane) when the
// World Editor becomes active and whenever a box or a row changes. Its first values are the
// renderer's own (fromRenderer), so that showing it changes nothing on the screen.
//
// Threads: the Gui thread only (the renderer's records are the Gui thread's).
#pragma once
#include "edit/EditWidgets.h"
#include "gui/CheckBox.h"
#include "gui/Property.h"
#include "gui/Text.h"
#include "gui/Window.h"
#include "graphics/Image.h"
#include "misc/Memc.h"
#include "misc/Memv.h"

namespace KV {
namespace Edit {

enum EnvironmentGroupIndex : Int {
  ENV_FOG,        // the renderer's fog: its switch is the check box
  ENV_BLOOM,
  ENV_AMBIENT,
  ENV_VERTEX_FOG, // the simple render path's fog: only on that path
  ENV_SKY,
  ENV_CLOUDS,
  ENV_SUN,
  ENV_WATER,      // last: the water plane's switch, and its rows always
  ENV_GROUPS
};

// What the rows edit; pushEnvironment hands it to the renderer through its setters.
struct EnvironmentValues {
  Flt fogDensity = 0.02f;
  Vec fogColor = Vec(0.5f, 0.5f, 0.5f);
  Flt bloomOriginal = 1, bloomScale = 0.3f, bloomContrast = 1;
  Vec ambientColor = Vec(0.4f, 0.4f, 0.4f);
  Flt ambientContrast = 1.2f;
  Flt vertexFogStart = 0.8f, vertexFogEnd = 0.97f;
  Vec vertexFogColor = Vec(0.4f, 0.48f, 0.64f);
  Vec4 horizonColor = Vec4(0.4f, 0.48f, 0.64f, 1), skyColor = Vec4(0.27f, 0.34f, 0.49f, 0.9f);
  Flt skyFraction = 0.8f;
  Int cloudLayers = 1;
  Flt sunSize = 0.15f;
  Vec sunLight = Vec(1, 1, 1);
  Flt waterHeight = 0;
};

struct EnvironmentGroup {
  Text caption;
  CheckBox enable;
  MemvOf<Property> rows{32};
  Memc<Bool> elsewhere; // per row: bound to another group's record, never written by this one

  ~EnvironmentGroup() { rows.clear(); }
  void write(); // every row not bound elsewhere into its target
};

struct EnvironmentWindow : ClosableWindow {
  EnvironmentValues values;
  EnvironmentGroup groups[ENV_GROUPS];
  ImageRef skyBoxes[2], starMap, cloudImage;

  void create(GuiObj &parent); // hidden, the rows over `values`
  void del() override;
  // The boxes and rows from what the renderer holds now, each group on when the renderer's record
  // differs from what the push writes for it off: a push right after writes the same values.
  void fromRenderer();
  // The groups as the renderer takes them (WorldEditor::pushEnvironment calls it).
  void push();
};

} // namespace Edit
} // namespace KV
