// Three small windows of the World Editor's object mode: the position window, which moves the
// selected objects to a typed position; the grid window, which sets the object grid's steps; and
// the object list, which lists the world's objects grouped and filtered and keeps its selection in
// step with the World Editor's.
// Sections: position, grid, object list.
//
// Threads: the Gui thread only.
#pragma once
#include "edit/EditWidgets.h"
#include "gui/List.h"
#include "gui/Region.h"
#include "gui/TextLine.h"
#include "math/Vec.h"
#include "misc/Memv.h"

namespace KV {
namespace Edit {

struct Obj;

// --- position ---

struct ObjectPos : Window {
  MemvOf<Property> rows{32}; // "X", "Y", "Z": real numbers bound to no record
  TextStyle rowStyle;
  Button ok, cancel;
  Bool applying = false;
  Vec offset = Vec(0, 0, 0); // the pending move the selected objects show

  ~ObjectPos() override;
  void create(GuiObj &parent);
  void del() override;
  void show() override; // when hidden: loads, to the front
  void hide() override; // when shown: applies
  // The first selected object's stored position into the rows, the offset dropped.
  void load();
  void rowChanged();
  void apply();
  void confirm();
  void cancelMove();
};
extern ObjectPos ObjectPosWin;

// --- grid ---

struct ObjectGrid : ClosableWindow {
  Text horizontalText, verticalText;
  CheckBox horizontalOn, verticalOn;
  TextLine horizontal, vertical;
  Button ok;

  void create(GuiObj &parent);
  void activate() override;
  void update(const GuiContext &c) override;
  // The steps in metres: the field's number while its box is on and it is not negative, else 0.
  Flt stepH() const;
  Flt stepV() const;
};
extern ObjectGrid ObjectGridWin;

// --- object list ---

struct ObjList : ClosableWindow {
  struct Elm {
    Bool open = false;
    Int order = 0;
    Flt indent = 0;
    Obj *obj = nullptr; // not owned; null for a group and after its object went
    Str name;           // a group's key, shown as "<key>"
    Str type, base, mesh, phys;
    Vec pos = Vec(0, 0, 0);
    Memv children; // of Elm (the type is not complete here)

    Elm();
    ~Elm() { children.del(); }
    Elm &child(Int i) const { return *static_cast<Elm *>(children.elm(i)); }
    Elm &addChild() { return *static_cast<Elm *>(children.add()); }
  };

  Bool refreshPending = false;
  Button refreshButton;
  Text groupText, filterText;
  Tabs grouping; // -1 none, 0 type, 1 base, 2 mesh, 3 physical body
  TextLine filter;
  CheckBox includeParams, hideGrass;
  Region region;
  List<Elm> list;
  MemvOf<Elm> elms{32};
  Memc<Str> openGroups;
  Memc<Byte> visible; // per row of the list, depth first

  ~ObjList() override;
  void create(GuiObj &parent);
  void del() override;
  Rectangle sizeLimits() const override;
  void setRect(const Rectangle &r) override;
  void update(const GuiContext &c) override;
  void refresh();
  void rebuildRows();
  // The World Editor's selection becomes the objects of the list's selected rows, when they differ.
  void syncSelection();
  // A row's object's texts hold the filter (without case, '/' as '\'); with params, also a
  // parameter's name or value, inherited ones too.
  Bool matches(const Elm &e, const Str &find) const;
  void groupingChanged();
  void clearObject(const Obj &obj); // rows pointing at a destroyed object lose it
  void toggleGroup(Elm &group);
};
extern ObjList ObjListWin;

} // namespace Edit
} // namespace KV
