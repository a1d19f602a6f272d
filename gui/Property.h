// Property rows: a label and a value control bound to one member of a record (a check box, a
// text line with a "^" button that drags the number, a text line with a "..." button that browses
// for a file, a combo box, or a colour swatch), written back into the record on every change;
// AddPropertyRows lays a list of them into a parent.
//
// Threads: main thread only, like every control; the callbacks run through the Gui's queued calls.
#pragma once
#include "graphics/MemberDesc.h"
#include "gui/Button.h"
#include "gui/CheckBox.h"
#include "gui/ComboBox.h"
#include "gui/Desktop.h"
#include "gui/Text.h"
#include "gui/TextLine.h"
#include "misc/Memv.h"

namespace KV {

struct ColorPicker;
struct WindowIO;
struct TextStyle;

struct Property {
  // The colour swatch; its user pointer is the row.
  struct Color : GuiCustom {
    void update(const GuiContext &c) override;
    void draw(const GuiContext &c) override;
  };

  Bool minEnabled = false, maxEnabled = false;
  Dbl min = 0, max = 0;
  Flt mouseSpeed = 1; // per unit of mouse movement; 40 for integer members
  Int mouseMode = 0;  // 0 dragging adds, 1 it multiplies by ScaleFactor
  MemberDesc member;
  Text name;
  CheckBox checkBox;
  TextLine textLine;
  Button button; // "^" or "..."
  ComboBox comboBox;
  Int controlType = GO_NONE; // GO_CHECKBOX, GO_COMBOBOX, GO_CUSTOM (the swatch) or GO_TEXTLINE
  Flt editValue[2] = {0, 0};
  Ptr target = nullptr;
  Color swatch;
  Str fileExt;
  ColorPicker *picker = nullptr;
  WindowIO *fileDialog = nullptr;
  void (*callback)() = nullptr;

  Property() = default;
  Property(const Property &) = delete;
  Property &operator=(const Property &) = delete;
  ~Property();

  Property &create(const Str &label, const MemberDesc &m);
  Property &setColor();
  Property &makeCombo();
  Property &setComboData(CChar *const *texts, Int count);
  Property &setComboData(CChar8 *const *texts, Int count);
  Property &makeFile(const Str &ext);
  Property &setDesc(const Str &desc);
  Property &setTarget(Ptr record);
  void fromData(CPtr record);
  void toData(Ptr record);

  Bool boolValue() const;
  Flt numericValue() const;
  Vec2 vec2Value() const;
  Str valueText() const;
  Property &setValue(Flt x, Bool quiet = false);
  Property &setValue(const Vec2 &v, Bool quiet = false);

  Dbl clamp(Dbl v) const;

  static void onChange(Ptr row);
  static void onMouseEdit(Ptr row);
  static void onBrowse(Ptr row);
  static void onFileChosen(const Str &path, Ptr row);

 private:
  void deleteOwned(Bool pickerToo, Bool dialogToo);
};

// Lays the rows one under another from pos (0.045 apart), names in one column and values beside
// them; returns the rectangle covered, also written to out. style null: the Gui's text style of
// property rows.
Rectangle AddPropertyRows(Rectangle &out, MemvOf<Property> &rows, GuiObj &parent, const Vec2 &pos,
                          const TextStyle *style = nullptr, void (*callback)() = nullptr, Flt valueWidth = 0.2f);

} // namespace KV
