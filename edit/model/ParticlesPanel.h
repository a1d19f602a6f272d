// The Model Editor's particles panel (Particle mode): three sub-windows of property rows bound to
// the edited Particles record, the emission source, the list of colour pairs and the particle
// image. One instance, ParticlesPanelWin; the host adds the panel and its sub-windows to the
// desktop.
//
// Threads: the Gui thread only; nothing here is guarded.
#pragma once
#include "edit/EditWidgets.h"
#include "graphics/TextStyle.h"
#include "gui/Region.h"
#include "gui/Viewport.h"
#include "math/Shape.h"
#include "mesh/Particles.h"
#include "misc/Memc.h"

namespace KV {
namespace Edit {

struct ParticlesPanel : Window {
  // Source kinds of the entries, as Particles counts them.
  enum SourceKind : Int { SOURCE_SHAPE = 1, SOURCE_SHAPE_PTR = 2, SOURCE_BONES = 5, SOURCE_MESH = 6 };
  struct Source {
    Str name;
    Shape shape; // the emission description of kinds 1 and 2
    Int kind = SOURCE_SHAPE;
  };
  // A colour pair: its "Begin" and "End" rows and the "Remove" button, in the colour region.
  struct ColorRow {
    ParticlesPanel *panel = nullptr;
    Color begin = Color(255, 255, 255, 255), end = Color(255, 255, 255, 0);
    MemvOf<Property> props{32};
    Button remove;
  };

  Window subs[3]; // emission, look, image and frames
  MemvOf<Property> rows[3] = {MemvOf<Property>(32), MemvOf<Property>(32), MemvOf<Property>(32)};
  CheckBox useColors;
  ComboBox source;
  Text sourceText, colorsText;
  Button addColor, clearImage, restart;
  Viewport preview; // the particle image with its frame grid
  Region colorRegion;
  TextStyle style;
  ImageRef image;
  Memc<Source> sources;
  MemvOf<ColorRow> colorRows{32};

  ~ParticlesPanel() override;
  void create();
  void del() override;
  void setVisible(Bool on); // the panel and its sub-windows
  const Shape *selectedShape() const;
  void toParticles(Particles &p);
  void fromParticles(const Particles &p);
  void removeColor(ColorRow &row);
  // A colour pair added after the others (the "Add Color" button), the particles updated.
  void addColorPair();

 private:
  ColorRow &newColorRow(const Color &begin, const Color &end, Flt &y);
};
extern ParticlesPanel ParticlesPanelWin;

// The particles' changed flag raised; the rows' change callback.
void ParticlesChanged();

} // namespace Edit
} // namespace KV
