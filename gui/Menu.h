// The menu bar: one text entry per top-level node across the top of its parent, each owning the
// context menu that drops down under it when clicked, hovered while another is open, or reached
// with the Alt key.
//
// Threads: main thread or under the Gui lock.
#pragma once
#include "gui/CMenu.h"

namespace KV {

struct Menu : GuiObj {
  struct Entry {
    Str name, text;
    Bool hidden = false;
    Flt x = 0, width = 0;
    CMenu menu; // disabled: the entry is disabled
  };

  Byte flags = 0; // 1: its menus' shortcut check also reaches other combo boxes and bars
  Color color = Color(0, 0, 0, 0);
  Bool altMode = false;
  Int lit = 0, openRequest = -1, opened = 0;
  Mems<Entry> entries;

  Menu() = default;
  ~Menu() override;

  Menu &create(const MenuNode &root);
  void arrange();
  Menu &setOn(const Str &path, Bool on = true, Bool quiet = false);
  Bool isOn(const Str &path) const;
  Bool exists(const Str &path) const;
  Menu &setEntry(const Str &name, Bool visible, Bool enabled);
  Menu &setEntryVisible(const Str &name, Bool on) { return setEntry(name, on, on); }
  Int entryOf(const Str &path) const; // the entry a path's first part names; -1 none

  void del() override;
  void update(const GuiContext &c) override;
  void draw(const GuiContext &c) override;
  void relayout() override;
  // Only the common fields are stored; the entries are built by code.
  Bool load(File &f) override;
};

} // namespace KV
